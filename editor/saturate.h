#pragma once
// Conversions into the model's 32-bit coordinates that never overflow: out-of-range values stick
// at the nearest bound and NaN gives 0.
// Thread safety: pure functions.

#include <algorithm>
#include <cmath>
#include <cstdint>

inline int32_t SaturateI32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Toward zero.
inline int32_t TruncI32(double v)
{
    if (std::isnan(v))
        return 0;
    return static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

// Half away from zero.
inline int32_t RoundI32(double v) { return std::isnan(v) ? 0 : TruncI32(std::round(v)); }
