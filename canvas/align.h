#pragma once
// Align: lines the selected objects up with one of them (left, top, right or bottom edges, or
// horizontal or vertical centres) by translating every other object, as one undo step.
// Thread safety: user-interface thread only (the process's editor).

#include <cstdint>

class kepCharacterList;

enum TAlignOp : int32_t {
    kAlignLeft = 1,
    kAlignTop = 2,
    kAlignRight = 3,
    kAlignBottom = 4,
    kAlignHCenter = 5,
    kAlignVCenter = 6,
};

// The reference is the first visible, unlocked instance whose key carries flag 0x2, else the
// last character of the list; it never moves. Nothing happens with fewer than two characters or
// an unknown operation. True when the step was recorded.
bool AlignObjects(const kepCharacterList& selection, int32_t operation);
