/*
 * Computes zoom percentages and scales from commands, wheel turns and window sizes. Scales are
 * factors, with 1.0 for 100 percent, and results pass through one saturating conversion to whole
 * percents.
 */
#include "app/zoom.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Truncates toward zero, saturating at the 32-bit range (the editor clamps to 10 .. 1000 after).
int32_t Truncate(double value) {
    // Only NaN differs from itself; it and out-of-range values must be caught first, as casting
    // them is undefined behaviour.
    if (!(value == value)) return 0;
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

}  // namespace

double ZoomPresetScale(int commandId) {
    if (commandId < ID_VIEW_ZOOM_FIRST || commandId > ID_VIEW_ZOOM_LAST) return 0.0;
    return kZoomPresets[commandId - ID_VIEW_ZOOM_FIRST];
}

int32_t ZoomInPercent(double scale) { return Truncate(scale * 110.0); }

int32_t ZoomOutPercent(double scale) { return Truncate(scale * 90.0); }

int32_t WheelZoomPercent(double scale, int wheelDelta) {
    // Adding 0.5 rounds to nearest: 0.33 wheeled up gives 34.65, so 35.
    return Truncate(scale * (wheelDelta > 0 ? 105.0 : 95.0) + 0.5);
}

bool ZoomMatches(double scale, double target) { return std::fabs(scale - target) < 0.01; }

double FitScale(int32_t clientWidth, int32_t clientHeight, int32_t stageWidth, int32_t stageHeight) {
    if (stageWidth <= 0 || stageHeight <= 0 || clientWidth <= 2 || clientHeight <= 2) return 0.0;
    // The tighter direction wins: a 402 x 302 client and a 550 x 400 stage give 0.727 and 0.75, so
    // 0.727.
    return std::min(static_cast<double>(clientWidth - 2) / stageWidth, static_cast<double>(clientHeight - 2) / stageHeight);
}

int32_t FitPercent(double fitScale) { return Truncate(fitScale * 100.0); }

int32_t ZoomPresetPercent(int commandId) { return Truncate(ZoomPresetScale(commandId) * 100.0); }
