// The place of an open list: a position between entries, from 0 (before the first) to the
// number of entries (after the last).
#pragma once

#include <cstddef>
#include <cstdint>

namespace mailmgr {

class ListCursor {
public:
    struct Move {
        int32_t moved;  // entries actually passed, negative backwards
        bool hitEnd;    // the move was cut short by an end of the list
    };

    size_t position() const { return position_; }
    size_t size() const { return size_; }

    // A new length for the list (after it was read again); the position stays where it
    // was, or at the end when the list became shorter.
    void resize(size_t size);
    // Places the list numerator/denominator of the way through; false for a fraction
    // outside 0..1.
    bool place(uint32_t numerator, uint32_t denominator);
    Move seek(int32_t count);
    // Passes up to wanted entries forward; returns the first of them and how many.
    struct Taken {
        size_t first;
        size_t count;
    };
    Taken take(size_t wanted);

    uint32_t token() const { return static_cast<uint32_t>(position_); }
    bool restore(uint32_t token);

private:
    size_t size_ = 0;
    size_t position_ = 0;
};

}  // namespace mailmgr
