#pragma once
// The one seam between the SWF reader and the shape-record parser: the reader keeps shape and
// morph-shape tags (DefineShape 1 to 4, DefineMorphShape 1 and 2) as raw records and reads only
// their ids and bounds itself; what lies inside the style arrays and shape records (the bitmaps
// that fills use) comes from the walker that the shape code installs here.

#include <cstddef>
#include <cstdint>
#include <vector>

struct SwfShapeTagFacts {
    std::vector<uint16_t> bitmapIds;  // characters used by bitmap fills, in order of appearance
};

// Walks one shape or morph-shape tag body (starting with the character id) of the given code in
// a movie of the given version. Must only read within [body, body + size). False when the
// records are damaged (what was found before the damage is kept).
using SwfShapeTagWalker = bool (*)(uint16_t code, const uint8_t* body, size_t size, uint8_t version,
                                   SwfShapeTagFacts& facts);

// Installs the walker (null removes it). Without one, shape tags record no bitmap dependencies.
void SetShapeTagWalker(SwfShapeTagWalker walker);
SwfShapeTagWalker GetShapeTagWalker();
