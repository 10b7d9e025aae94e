#pragma once
// The document commands' arithmetic: the rotate, opacity and auto-fit preset tables, the mirror
// and rotate angle changes, the canvas width and height edits, the opacity menu's check state and
// the status bar's selection text.
// Thread safety: the preset tables are process-wide and belong to the user-interface thread; the
// other functions are pure.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/base/command_ids.h"

inline constexpr int kRotatePresetCount = ID_EDIT_ROTATE_LAST - ID_EDIT_ROTATE_FIRST + 1;    // 17
inline constexpr int kOpacityPresetCount = ID_EDIT_OPACITY_LAST - ID_EDIT_OPACITY_FIRST + 1;  // 12
inline constexpr int kAutoFitPresetCount = ID_VIEW_FIT_OTHERS - ID_VIEW_FIT_FIRST;            // 12 (the last id asks)

// The preset values by item; the last rotate and opacity entries are the remembered custom
// values ("More..."), 0 at start.
struct DocumentPresets {
    int32_t rotate[kRotatePresetCount] = {5, 10, 15, 30, 45, 60, 75, 90, -90, -75, -60, -45, -30, -15, -10, -5, 0};
    int32_t opacity[kOpacityPresetCount] = {100, 90, 80, 70, 60, 50, 40, 30, 20, 10, 0, 0};
    int32_t autoFit[kAutoFitPresetCount] = {0, 5, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100};

    int32_t& RememberedRotate() { return rotate[kRotatePresetCount - 1]; }
    int32_t& RememberedOpacity() { return opacity[kOpacityPresetCount - 1]; }
};

// The process's tables.
DocumentPresets& GetDocumentPresets();

// The value of a preset command; false for an id outside the table (the auto-fit "More..." id
// included).
bool RotatePresetAngle(const DocumentPresets& p, int commandId, int32_t& degrees);
bool OpacityPresetPercent(const DocumentPresets& p, int commandId, int32_t& percent);
bool AutoFitPresetPadding(const DocumentPresets& p, int commandId, int32_t& padding);

// The selection's two axis angles (degrees) after Horizontal mirror, Vertical mirror, Rotate
// Clockwise or Rotate Counterclockwise; false (angles unchanged) for another command.
bool MirrorRotateAngles(int commandId, float& angleY, float& angleX);

// The "More..." dialogs' answers. Rotate: Cancel or 0 changes nothing; otherwise the angle
// (kept within -179 .. 180) becomes the remembered one and is applied. Opacity: Cancel changes
// nothing; any value (kept within 0 .. 100, 0 included) is remembered and applied. True when the
// remembered value is to be applied.
bool TakeRotateDialogValue(DocumentPresets& p, bool ok, int32_t degrees);
bool TakeOpacityDialogValue(DocumentPresets& p, bool ok, int32_t percent);

// The canvas width or height typed into the ribbon's edit: its digits in order read as one number
// (none: 0), saturating instead of overflowing, clamped to 10 .. 2880.
int32_t ParseStageSizeText(std::string_view text);

// The opacity of a placed character's colour transform: alpha multiplier × 100 + 0.5, truncated
// (saturating; NaN gives 0).
int32_t OpacityPercentOf(double alphaMultiplier);
// The opacity menu's update with one selected item at `percent`: remembers it as the custom
// value and returns the index of the checked item, the first entry equal to it or "More...".
int CheckOpacityPreset(DocumentPresets& p, int32_t percent);

// The selection info of the status bar: empty unless exactly one item is selected; positions and
// sizes in twips (shown as pixels, truncated toward zero), angles in degrees (truncated).
std::string FormatSelectionInfo(int selectedCount, int32_t xTwips, int32_t yTwips, int32_t widthTwips,
                                int32_t heightTwips, float angleY, float angleX);

// The status bar's selection pane: keeps its text (nothing to show) while a live preview runs.
struct SelectionInfoInput {
    bool previewRunning = false;
    int selectedCount = 0;
    int32_t xTwips = 0, yTwips = 0, widthTwips = 0, heightTwips = 0;
    float angleY = 0, angleX = 0;
};
std::optional<std::string> SelectionInfoText(const SelectionInfoInput& in);
