/*
 * Keeps a position within a list whose length it is told; a move past either end is cut short, and
 * an invalid fraction or token is refused with the position unchanged.
 */
#include "list_cursor.h"

#include <algorithm>

namespace mailmgr {

void ListCursor::resize(size_t size) {
    size_ = size;
    position_ = std::min(position_, size_);
}

bool ListCursor::place(uint32_t numerator, uint32_t denominator) {
    if (denominator == 0 || numerator > denominator) return false;
    // Multiplied before dividing, and rounded down: 1/3 of 10 entries gives position 3.
    position_ = static_cast<size_t>(static_cast<uint64_t>(size_) * numerator / denominator);
    return true;
}

ListCursor::Move ListCursor::seek(int32_t count) {
    // Widened so the sum cannot overflow. From position 3, a count of -5 reaches 0, with moved -3
    // and hitEnd true.
    const int64_t wanted = static_cast<int64_t>(position_) + count;
    const int64_t reached = std::clamp<int64_t>(wanted, 0, static_cast<int64_t>(size_));
    const auto moved = static_cast<int32_t>(reached - static_cast<int64_t>(position_));
    position_ = static_cast<size_t>(reached);
    return {moved, reached != wanted};
}

ListCursor::Taken ListCursor::take(size_t wanted) {
    const size_t count = std::min(wanted, size_ - position_);
    const Taken taken{position_, count};
    position_ += count;
    return taken;
}

bool ListCursor::restore(uint32_t token) {
    if (token > size_) return false;
    position_ = token;
    return true;
}

}  // namespace mailmgr
