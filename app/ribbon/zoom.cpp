/*
 * Computes the view's zoom steps, presets and fit as factors or whole percents, with 0 from the
 * preset and fit functions meaning no usable scale.
 */
#include "app/ribbon/zoom.h"

#include <algorithm>
#include <cmath>

#include "editor/saturate.h"

double ZoomPresetScale(int commandId) {
    if (commandId < ID_VIEW_ZOOM_FIRST || commandId > ID_VIEW_ZOOM_LAST) return 0.0;
    return kZoomPresets[commandId - ID_VIEW_ZOOM_FIRST];
}

int32_t ZoomInPercent(double scale) { return TruncI32(scale * 110.0); }

int32_t ZoomOutPercent(double scale) { return TruncI32(scale * 90.0); }

int32_t WheelZoomPercent(double scale, int wheelDelta) {
    // The added 0.5 rounds: at scale 0.1 a step up gives 10.5 + 0.5 = 11, where truncation alone
    // would stay at 10.
    return TruncI32(scale * (wheelDelta > 0 ? 105.0 : 95.0) + 0.5);
}

bool ZoomMatches(double scale, double target) { return std::fabs(scale - target) < 0.01; }

double FitScale(int32_t clientWidth, int32_t clientHeight, int32_t stageWidth, int32_t stageHeight) {
    if (stageWidth <= 0 || stageHeight <= 0 || clientWidth <= 2 || clientHeight <= 2) return 0.0;
    // The tighter side decides: client 802 × 602 and stage 400 × 400 give min(2.0, 1.5) = 1.5.
    return std::min(static_cast<double>(clientWidth - 2) / stageWidth, static_cast<double>(clientHeight - 2) / stageHeight);
}

int32_t FitPercent(double fitScale) { return TruncI32(fitScale * 100.0); }

int32_t ZoomPresetPercent(int commandId) { return TruncI32(ZoomPresetScale(commandId) * 100.0); }
