#pragma once
// The view's zoom arithmetic: Zoom In and Out, the Ctrl+wheel steps, the zoom presets and Fit.
// Scales are factors (1.0 is 100 %); the percent results are what the editor's SetZoom gets
// (it keeps them within 10 .. 1000).
// Thread safety: pure functions.

#include <cstdint>

#include "app/base/command_ids.h"

inline constexpr int kZoomPresetCount = ID_VIEW_ZOOM_LAST - ID_VIEW_ZOOM_FIRST + 1;
inline constexpr double kZoomPresets[kZoomPresetCount] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0,
                                                          1.5, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 10.0};

// The scale of a preset command (ID_VIEW_ZOOM_FIRST .. ID_VIEW_ZOOM_LAST); 0 for another id.
double ZoomPresetScale(int commandId);
// Zoom In: scale × 110, truncated.
int32_t ZoomInPercent(double scale);
// Zoom Out: scale × 90, truncated.
int32_t ZoomOutPercent(double scale);
// Ctrl+wheel: scale × 105 for a wheel turned away from the user (positive delta), × 95
// otherwise, rounded.
int32_t WheelZoomPercent(double scale, int wheelDelta);
// The preset (or Fit) shows checked when the scale is within 0.01 of it.
bool ZoomMatches(double scale, double target);
// The scale at which the stage fits a client area, one pixel kept free on each side; 0 when a
// size is not positive.
double FitScale(int32_t clientWidth, int32_t clientHeight, int32_t stageWidth, int32_t stageHeight);
// Fit's percent: the fit scale × 100, truncated.
int32_t FitPercent(double fitScale);

// A preset's percent for the editor's SetZoom: scale × 100, truncated; 0 for another id.
int32_t ZoomPresetPercent(int commandId);
