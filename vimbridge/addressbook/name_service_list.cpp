/*
 * Closes opened lists and moves a list's position to either end.
 */
#include "addressbook/name_service_list.h"

namespace vimbridge {

OpenedList::~OpenedList() { close(); }

void OpenedList::close() {
    if (handle_ != 0) NSCLOSELIST(handle_);
    // Clearing the handle keeps the destructor from closing the list again.
    handle_ = 0;
}

NSSTATUS placeBeforeFirst(NSHANDLE list) {
    const NSFraction start{0, 1};
    return NSSETFRACPOS(list, &start);
}

NSSTATUS placeAfterLast(NSHANDLE list) {
    const NSFraction end{1, 1};
    return NSSETFRACPOS(list, &end);
}

}  // namespace vimbridge
