#pragma once
// The two small integer records that the model, geometry and tools pass around: a point and a
// rectangle in twips (left/top inclusive, right/bottom as stored; no normalisation is implied).

#include <cstdint>

struct POINT {
    int32_t x = 0;
    int32_t y = 0;
    friend bool operator==(const POINT&, const POINT&) = default;
};

struct RECT {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    friend bool operator==(const RECT&, const RECT&) = default;
};
