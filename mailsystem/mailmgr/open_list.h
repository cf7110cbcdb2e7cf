// An open list: the entry records it shows, read again whenever the list is placed with
// NSSETFRACPOS and the post office has changed since the last reading (so it shows changes
// made since it was opened, without reading an unchanged book again), its cursor, and the
// one block handed out for it, freed when the list moves or closes. A walk of the list, from
// its placing to its end (or its closing), and the entries opened meanwhile read one state
// of the directory in one read transaction.
#pragma once

#include "field_block.h"
#include "kernel_block.h"
#include "list_cursor.h"
#include "workspace.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace mailmgr {

class OpenList {
public:
    using Source = std::function<std::vector<Bytes>()>;

    OpenList(std::shared_ptr<Workspace> workspace, Source source);
    ~OpenList();
    OpenList(const OpenList&) = delete;
    OpenList& operator=(const OpenList&) = delete;

    void refresh();
    ListCursor& cursor() { return cursor_; }
    // Drops the block handed out last: the list is moving.
    void releaseBlock() { block_.reset(); }
    // The field block of the next up to wanted entries (null at the end); the list passes
    // them only once the block exists.
    uint8_t* takeEntries(size_t wanted);

private:
    std::shared_ptr<Workspace> workspace_;
    postoffice::Database& database_;
    Source source_;
    std::optional<postoffice::DirectoryVersion> readAt_;
    std::vector<Bytes> records_;
    ListCursor cursor_;
    KernelBlock block_;
    FieldBlockWriter entries_;  // builds every block handed out
};

}  // namespace mailmgr
