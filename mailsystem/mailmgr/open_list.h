// An open list: the entry records it shows (its source keeps what it reads from alive), read again from the directory whenever the
// list is placed with NSSETFRACPOS (so it shows changes made since it was opened), its
// cursor, and the one block handed out for it, freed when the list moves or closes.
#pragma once

#include "field_block.h"
#include "kernel_block.h"
#include "list_cursor.h"

#include <functional>
#include <vector>

namespace mailmgr {

class OpenList {
public:
    using Source = std::function<std::vector<Bytes>()>;

    explicit OpenList(Source source);

    void refresh();
    ListCursor& cursor() { return cursor_; }
    // Drops the block handed out last: the list is moving.
    void releaseBlock() { block_.reset(); }
    // The field block of the next up to wanted entries (null at the end); the list passes
    // them only once the block exists.
    uint8_t* takeEntries(size_t wanted);

private:
    Source source_;
    std::vector<Bytes> records_;
    ListCursor cursor_;
    KernelBlock block_;
};

}  // namespace mailmgr
