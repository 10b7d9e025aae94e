/*
 * Turns command ids, dialog answers and typed text into angles, percentages, paddings and stage
 * sizes, and formats the selection text. A preset's table index is its command id minus the first
 * id of its range. The last rotate and opacity slots are writable, so a value stored by the dialog
 * functions or by CheckOpacityPreset is later read back through the same lookup as the fixed
 * presets. One static instance holds the shared tables, while the functions work only on what they
 * are passed.
 */
#include "app/document/documentpresets.h"

#include <algorithm>
#include <limits>

#include "app/base/formatstr.h"
#include "editor/saturate.h"

DocumentPresets& GetDocumentPresets() {
    static DocumentPresets presets;
    return presets;
}

bool RotatePresetAngle(const DocumentPresets& p, int commandId, int32_t& degrees) {
    if (commandId < ID_EDIT_ROTATE_FIRST || commandId > ID_EDIT_ROTATE_LAST) return false;
    degrees = p.rotate[commandId - ID_EDIT_ROTATE_FIRST];
    return true;
}

bool OpacityPresetPercent(const DocumentPresets& p, int commandId, int32_t& percent) {
    if (commandId < ID_EDIT_OPACITY_FIRST || commandId > ID_EDIT_OPACITY_LAST) return false;
    percent = p.opacity[commandId - ID_EDIT_OPACITY_FIRST];
    return true;
}

bool AutoFitPresetPadding(const DocumentPresets& p, int commandId, int32_t& padding) {
    // The upper bound is exclusive here, unlike the two lookups above, because autoFit has no slot
    // for the last id.
    if (commandId < ID_VIEW_FIT_FIRST || commandId >= ID_VIEW_FIT_OTHERS) return false;
    padding = p.autoFit[commandId - ID_VIEW_FIT_FIRST];
    return true;
}

bool MirrorRotateAngles(int commandId, float& angleY, float& angleX) {
    switch (commandId) {
    case ID_EDIT_H_MIRROR:
        // The results are not brought back into a fixed range: with angleX at -90, this case
        // yields 270.
        angleY = -angleY;
        angleX = 180.0f - angleX;
        return true;
    case ID_EDIT_V_MIRROR:
        angleY = 180.0f - angleY;
        angleX = -angleX;
        return true;
    case ID_EDIT_ROTATE_CW:
        angleY += 90.0f;
        angleX += 90.0f;
        return true;
    case ID_EDIT_ROTATE_CCW:
        angleY -= 90.0f;
        angleX -= 90.0f;
        return true;
    default:
        return false;
    }
}

bool TakeRotateDialogValue(DocumentPresets& p, bool ok, int32_t degrees) {
    if (!ok || degrees == 0) return false;
    // The angle is clamped, not wrapped: 270 is remembered as 180, not as -90.
    p.RememberedRotate() = std::clamp<int32_t>(degrees, -179, 180);
    return true;
}

bool TakeOpacityDialogValue(DocumentPresets& p, bool ok, int32_t percent) {
    if (!ok) return false;
    p.RememberedOpacity() = std::clamp<int32_t>(percent, 0, 100);
    return true;
}

int32_t ParseStageSizeText(std::string_view text) {
    constexpr int64_t kMin = 10;
    constexpr int64_t kMax = 2880;
    int64_t value = 0;
    for (char c : text) {
        // Signs, points and letters are skipped without ending the number, so "-12.5" reads as
        // 125.
        if (c < '0' || c > '9') continue;
        // Anything past the largest size only stays there: stop growing well before overflow.
        if (value <= kMax) value = value * 10 + (c - '0');
    }
    if (value < kMin) value = kMin;
    if (value > kMax) value = kMax;
    return static_cast<int32_t>(value);
}

// The added half rounds to the nearest percent: 0.29 * 100 falls just below 29 in binary, and
// truncation alone would give 28.
int32_t OpacityPercentOf(double alphaMultiplier) { return TruncI32(alphaMultiplier * 100.0 + 0.5); }

int CheckOpacityPreset(DocumentPresets& p, int32_t percent) {
    p.RememberedOpacity() = percent;
    // The remembered slot is left out of the search, since it was just set to percent and would
    // always match. 0 finds the fixed entry at index 10, 55 falls through to index 11.
    for (int i = 0; i < kOpacityPresetCount - 1; ++i) {
        if (p.opacity[i] == percent) return i;
    }
    return kOpacityPresetCount - 1;
}

std::string FormatSelectionInfo(int selectedCount, int32_t xTwips, int32_t yTwips, int32_t widthTwips,
                                int32_t heightTwips, float angleY, float angleX) {
    if (selectedCount != 1) return {};
    const FormatValue args[] = {int64_t{xTwips / 20}, int64_t{yTwips / 20},   int64_t{widthTwips / 20},
                                int64_t{heightTwips / 20}, int64_t{TruncI32(angleY)}, int64_t{TruncI32(angleX)}};
    return FormatChecked("X: %d   Y: %d   Width: %d   Height: %d   Skew H: %d   Skew V: %d", args).value_or("");
}

std::optional<std::string> SelectionInfoText(const SelectionInfoInput& in) {
    // No value means the pane is left alone; an empty string, as for two selected items, is a text
    // to show.
    if (in.previewRunning) return std::nullopt;
    return FormatSelectionInfo(in.selectedCount, in.xTwips, in.yTwips, in.widthTwips, in.heightTwips, in.angleY,
                               in.angleX);
}
