#pragma once
// The two small integer records that the model, geometry and tools pass around: a point and a
// rectangle in twips (left/top inclusive, right/bottom as stored; no normalisation is implied).
// Plain values: final, trivially copyable. Thread safety: const use from several threads at once
// is safe.

#include <cstdint>
#include <type_traits>

struct POINT final {
    int32_t x = 0;
    int32_t y = 0;
    friend bool operator==(const POINT&, const POINT&) = default;
};

struct RECT final {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    friend bool operator==(const RECT&, const RECT&) = default;
};

static_assert(sizeof(POINT) == 8 && std::is_trivially_copyable_v<POINT>);
static_assert(sizeof(RECT) == 16 && std::is_trivially_copyable_v<RECT>);
