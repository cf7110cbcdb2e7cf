// An open entry: its fields as read when it was opened, the changes made since (kept until
// NSCLOSEENTRY stores them in one transaction or discards them), and the blocks handed out
// for it, which stay valid until the entry closes.
#pragma once

#include "kernel_block.h"
#include "workspace.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace mailmgr {

// Longest field data accepted from a caller.
inline constexpr size_t maxFieldSize = 64 * 1024;

class OpenEntry {
public:
    enum class Origin { stored, account, entryClass, created };

    // An existing entry (stored, account or class template), found by findEntryToOpen.
    OpenEntry(std::shared_ptr<Workspace> workspace, EntryTarget target, bool readOnly);
    // A new entry of a book, not stored before NSCLOSEENTRY with 1.
    OpenEntry(std::shared_ptr<Workspace> workspace, int64_t book, bool isGroup, postoffice::Fields fields);

    // The field record of one field; null when the entry has no such field.
    uint8_t* fieldRecord(uint32_t fieldId);
    // Every field as one field block.
    uint8_t* allFields();
    NSSTATUS setField(uint32_t fieldId, uint32_t size, const void* data);
    // Writes the changes to the directory.
    NSSTATUS store();

private:
    // A field's data: kept in fields_, or made in made. Null when the entry has no such field.
    const Bytes* fieldData(uint32_t fieldId, Bytes& made) const;
    std::vector<uint32_t> fieldIds() const;
    void retire(KernelBlock& block);

    std::shared_ptr<Workspace> workspace_;
    Origin origin_;
    Identifier identifier_;
    int64_t book_ = 0;
    bool isGroup_ = false;
    bool readOnly_ = false;
    postoffice::Fields fields_;
    std::set<uint32_t> changed_;
    std::map<uint32_t, KernelBlock> records_;
    KernelBlock allFields_;
    std::vector<KernelBlock> retired_;
};

// The fields of a template block handed to NSCREATEENTRY, and whether it makes a group;
// null for a malformed block.
struct TemplateFields {
    postoffice::Fields fields;
    bool isGroup = false;
};
std::optional<TemplateFields> readTemplate(const void* block);

}  // namespace mailmgr
