#pragma once
// Conversions into the model's 32-bit coordinates that never overflow: out-of-range values stick
// at the nearest bound and NaN gives 0.
// Thread safety: pure functions.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "model/valuetypes.h"

inline int32_t SaturateI32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Toward zero.
inline int32_t TruncI32(double v) { return TruncToInt32(v); }

// Half away from zero.
inline int32_t RoundI32(double v) { return TruncToInt32(std::round(v)); }

// Halfway between two coordinates, toward zero (a rectangle's centre).
inline int32_t MidI32(int32_t a, int32_t b) { return static_cast<int32_t>((int64_t{a} + b) / 2); }
