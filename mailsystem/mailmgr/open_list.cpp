/*
 * Cuts the records that source_ returns into blocks, one run at a time from the cursor's position.
 * refresh compares directory versions to decide whether source_ must run again; takeEntries only
 * slices what was loaded last, so a walk never calls source_.
 */
#include "open_list.h"

#include <algorithm>

namespace mailmgr {

namespace {
// The identifier of the block NSGETENTRIES hands out; its fields are entry records.
constexpr uint32_t entriesBlockId = 0;
}  // namespace

OpenList::OpenList(std::shared_ptr<Workspace> workspace, Source source)
    : workspace_(std::move(workspace)), database_(workspace_->office->database()), source_(std::move(source)),
      entries_(entriesBlockId) {
    refresh();
}

OpenList::~OpenList() { database_.releaseRead(); }

void OpenList::refresh() {
    // The old read has to end first: holdRead does nothing inside a transaction, and the version
    // would then come from the old snapshot.
    database_.releaseRead();
    database_.holdRead();
    const postoffice::DirectoryVersion version = workspace_->directory.version();
    if (readAt_ == version) return;
    records_ = source_();
    readAt_ = version;
    cursor_.resize(records_.size());
}

uint8_t* OpenList::takeEntries(size_t wanted) {
    releaseBlock();
    const size_t first = cursor_.position();
    // With 10 records and the cursor at 8, a request for 5 yields 2; at 10 it yields 0, and the
    // caller gets null.
    const size_t count = std::min(wanted, records_.size() - first);
    if (count == 0) return nullptr;
    entries_.clear();
    for (size_t i = first; i < first + count; ++i) entries_.addBlock(records_[i].data());
    block_ = toKernelBlock(entries_);
    cursor_.take(count);
    if (cursor_.position() == cursor_.size()) database_.releaseRead();
    return block_.get();
}

}  // namespace mailmgr
