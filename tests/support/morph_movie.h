#pragma once
// A movie of one morph shape placed at a ratio, on the stage or inside a sprite, for the tests
// that look at how the program shows it: a red square of 100 px at the origin (ratio 0) growing
// into a blue one of 150 px at (50, 25) px (ratio 65535), half way a purple one of 125 px at
// (25, 12.5) px.

#include <cstdint>
#include <vector>

#include "tests/import/import_fixtures.h"

namespace morphmovie {

// The DefineMorphShape body (id 1).
inline swftest::Bytes RedToBlueSquare() {
    const swftest::Bytes styles =
        swftest::Body().U8(1).U8(0x00).U8(255).U8(0).U8(0).U8(255).U8(0).U8(0).U8(255).U8(255).U8(0).Get();
    const swftest::Bytes start = importtest::SquareEdges(0, 0, 2000, 1), end = importtest::SquareEdges(1000, 500, 3000, 0);
    return swftest::Body()
        .U16(1)
        .Rect(0, 2000, 0, 2000)
        .Rect(1000, 4000, 500, 3500)
        .U32(uint32_t(styles.size() + start.size()))
        .Raw(styles)
        .Raw(start)
        .Raw(end)
        .Get();
}

// PlaceObject2 placing the character at depth 1 with the ratio.
inline swftest::Bytes PlaceAtRatio(uint16_t id, uint16_t ratio) {
    return swftest::Body().U8(0x12).U16(1).U16(id).U16(ratio).Get();
}

// The morph placed at the ratio by the movie's first frame, or by a sprite (id 2) that frame
// places.
inline std::vector<uint8_t> Movie(uint16_t ratio, bool inSprite) {
    if (!inSprite) return swftest::Movie({{46, RedToBlueSquare()}, {26, PlaceAtRatio(1, ratio)}, {1, {}}});
    const swftest::Bytes place = PlaceAtRatio(1, ratio);
    const swftest::Bytes sprite = swftest::Body()
                                      .U16(2)
                                      .U16(1)
                                      .U16(uint16_t(26 << 6 | place.size()))
                                      .Raw(place)
                                      .Raw({0x40, 0x00, 0x00, 0x00})  // ShowFrame, End
                                      .Get();
    return swftest::Movie({{46, RedToBlueSquare()}, {39, sprite}, {26, importtest::Place(1, 2)}, {1, {}}});
}

}  // namespace morphmovie
