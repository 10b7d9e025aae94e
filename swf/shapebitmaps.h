#pragma once
// The bitmaps a shape or morph-shape tag uses. The reader keeps these tags as raw records and
// reads only their ids and bounds itself; the fills inside the style arrays are read here by the
// shape-record parser of the geometry code, which collects the character id of every bitmap fill.
//
// Thread safety: the function may run on several threads at once (the shape parser keeps no shared
// state).

#include <cstddef>
#include <cstdint>
#include <vector>

// tag is a whole DefineShape 1 to 4 (codes 2, 22, 32, 83) or DefineMorphShape 1 or 2 (46, 84)
// tag, record header included, of size bytes; only those bytes are read. The ids of the
// bitmap characters its fills use are appended to bitmapIds in order of appearance. False when
// the records are damaged (the ids read before the damage are kept) or the code is not one of
// these.
bool ReadShapeTagBitmapIds(const uint8_t* tag, size_t size, std::vector<uint16_t>& bitmapIds);
