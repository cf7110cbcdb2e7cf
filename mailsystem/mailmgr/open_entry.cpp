/*
 * Holds one entry's fields in memory while a caller reads and changes them. Reads turn a field, or
 * all of them, into kernel heap blocks, which are cached and handed out again until setField makes
 * them outdated; outdated blocks are set aside, not freed. The directory sees nothing before
 * store(), which creates a new entry whole but sends only the changed fields of a stored one.
 * Template blocks for new entries are checked here too, with the same limits on size and text as
 * setField.
 */
#include "open_entry.h"

#include "classes.h"

#include <algorithm>

namespace mailmgr {

namespace {

OpenEntry::Origin originOf(EntryTarget::Kind kind) {
    switch (kind) {
        case EntryTarget::Kind::account:
            return OpenEntry::Origin::account;
        case EntryTarget::Kind::entryClass:
            return OpenEntry::Origin::entryClass;
        default:
            return OpenEntry::Origin::stored;
    }
}

// Class templates are shared by all sessions and so are copied; for other kinds the fields are
// moved out, leaving target.fields spent.
postoffice::Fields fieldsOf(EntryTarget& target) {
    if (target.kind == EntryTarget::Kind::entryClass) return entryClasses()[target.entryClass].templateFields;
    return std::move(target.fields);
}

// Fields the name service keeps itself: the identifier, the flags and nested blocks.
bool isFixedField(uint32_t fieldId) {
    return fieldId == NS_FIELD_IDENTIFIER || fieldId == NS_FIELD_PRIVATE_FLAG ||
           fieldId == NS_FIELD_GROUP_FLAG || (fieldId & NS_FIELD_NESTED_MASK) == NS_FIELD_ENTRY_RECORD;
}

bool isTextField(uint32_t fieldId) {
    return fieldId == NS_FIELD_NAME || fieldId == NS_FIELD_ADDRESS || fieldId == NS_FIELD_FREE_TEXT;
}

// A text keeps what lies before its first terminator, and the terminator.
Bytes normalisedText(const Bytes& data) {
    // Seven bytes holding "Ann", a zero and "xyz" become the four bytes of "Ann" and its zero.
    Bytes text(data.begin(), std::find(data.begin(), data.end(), 0));
    text.push_back(0);
    return text;
}

}  // namespace

// readOnly_ is worked out from the member workspace_, because the parameter has been moved from by
// then; workspace_ must therefore stay declared before it. An entry in a book the session may not
// write to still opens, but read-only.
OpenEntry::OpenEntry(std::shared_ptr<Workspace> workspace, EntryTarget target, bool readOnly)
    : workspace_(std::move(workspace)),
      origin_(originOf(target.kind)),
      identifier_(target.identifier),
      book_(target.entry.book),
      isGroup_(target.kind == EntryTarget::Kind::entryClass ? entryClasses()[target.entryClass].isGroup
                                                            : target.entry.isGroup),
      readOnly_(readOnly || (target.kind == EntryTarget::Kind::stored &&
                             !sessionMayWrite(*workspace_, target.entry.book))),
      fields_(fieldsOf(target)) {}

OpenEntry::OpenEntry(std::shared_ptr<Workspace> workspace, int64_t book, bool isGroup, postoffice::Fields fields)
    : workspace_(std::move(workspace)), origin_(Origin::created), book_(book), isGroup_(isGroup), fields_(std::move(fields)) {}

// The result points either into fields_ or at made, so it holds only until made is used again or
// the field is set.
const Bytes* OpenEntry::fieldData(uint32_t fieldId, Bytes& made) const {
    if (fieldId == NS_FIELD_GROUP_FLAG) {
        made.clear();
        appendWord(made, isGroup_ ? 1 : 0);
        return &made;
    }
    if (fieldId == NS_FIELD_IDENTIFIER) {
        // A created entry has no number yet, so there is nothing to encode.
        if (origin_ == Origin::created) return nullptr;
        made = encodeIdentifier(identifier_);
        return &made;
    }
    auto found = fields_.find(fieldId);
    return found == fields_.end() ? nullptr : &found->second;
}

std::vector<uint32_t> OpenEntry::fieldIds() const {
    // The set drops duplicates, should fields_ hold one of these ids too, and gives the ids in
    // ascending order.
    std::set<uint32_t> ids{NS_FIELD_GROUP_FLAG};
    if (origin_ != Origin::created) ids.insert(NS_FIELD_IDENTIFIER);
    for (const auto& field : fields_) ids.insert(field.first);
    return {ids.begin(), ids.end()};
}

uint8_t* OpenEntry::fieldRecord(uint32_t fieldId) {
    // Asking again for an unchanged field gives the same pointer as before.
    if (auto cached = records_.find(fieldId); cached != records_.end()) return cached->second.get();
    Bytes made;
    const Bytes* data = fieldData(fieldId, made);
    if (data == nullptr) return nullptr;
    return records_.emplace(fieldId, toKernelRecord(fieldId, *data)).first->second.get();
}

uint8_t* OpenEntry::allFields() {
    if (allFields_) return allFields_.get();
    FieldBlockWriter writer(NS_FIELD_ENTRY_RECORD);
    Bytes made;
    for (uint32_t id : fieldIds()) {
        // Never null, since fieldIds lists only ids that fieldData can answer. The writer copies
        // the data at once, so made can serve the next field.
        const Bytes& data = *fieldData(id, made);
        writer.add(id, data.data(), data.size());
    }
    allFields_ = toKernelBlock(writer);
    return allFields_.get();
}

// Callers may still hold pointers to the block, so it is kept until the entry is destroyed. The
// move leaves block null, which makes allFields() build a new one next time.
void OpenEntry::retire(KernelBlock& block) {
    if (block) retired_.push_back(std::move(block));
}

NSSTATUS OpenEntry::setField(uint32_t fieldId, uint32_t size, const void* data) {
    if (readOnly_ || origin_ == Origin::account || origin_ == Origin::entryClass) return NS_READ_ONLY;
    if (isFixedField(fieldId)) return NS_BAD_FIELD;
    // Null with size 0 sets an empty value, though a text field then fails below for want of a
    // terminator. The size is checked before anything is copied.
    if ((data == nullptr && size != 0) || size > maxFieldSize) return NS_BAD_ARGUMENT;
    const auto* bytes = static_cast<const uint8_t*>(data);
    Bytes value(bytes, bytes + size);
    if (isTextField(fieldId)) {
        if (!isTerminatedText(value)) return NS_BAD_ARGUMENT;
        value = normalisedText(value);
    }
    if (auto cached = records_.find(fieldId); cached != records_.end()) {
        retire(cached->second);
        records_.erase(cached);
    }
    retire(allFields_);
    fields_[fieldId] = std::move(value);
    changed_.insert(fieldId);
    return NS_SUCCESS;
}

NSSTATUS OpenEntry::store() {
    if (origin_ == Origin::created) {
        // Passes all the fields, whatever changed_ holds. Each call creates an entry, so a new
        // entry is to be stored once.
        workspace_->directory.create(book_, isGroup_, fields_);
        return NS_SUCCESS;
    }
    if (origin_ != Origin::stored || changed_.empty()) return NS_SUCCESS;
    postoffice::Fields changed;
    // at() finds every id, because setField puts the value in fields_ before it notes the change
    // and no field is ever removed.
    for (uint32_t id : changed_) changed[id] = fields_.at(id);
    // On failure changed_ is kept, so the changes still count as not stored.
    if (!workspace_->directory.update(identifier_.number, changed)) return NS_ENTRY_NOT_FOUND;
    changed_.clear();
    return NS_SUCCESS;
}

std::optional<TemplateFields> readTemplate(const void* block) {
    auto read = readFieldBlock(block);
    if (!read) return std::nullopt;
    TemplateFields result;
    for (const ReadField& field : *read) {
        if (field.id == NS_FIELD_GROUP_FLAG) {
            // The flag must be exactly one word, and any value but 0 means a group. A template
            // without the flag does not make one.
            if (field.data.size() != 4) return std::nullopt;
            result.isGroup = readWord(field.data.data()) != 0;
            continue;
        }
        // Skipped, not refused, so a block made by allFields(), which may carry an identifier, can
        // serve as a template.
        if (isFixedField(field.id)) continue;
        if (field.data.size() > maxFieldSize) return std::nullopt;
        if (isTextField(field.id)) {
            if (!isTerminatedText(field.data)) return std::nullopt;
            result.fields[field.id] = normalisedText(field.data);
        } else {
            result.fields[field.id] = field.data;
        }
    }
    return result;
}

}  // namespace mailmgr
