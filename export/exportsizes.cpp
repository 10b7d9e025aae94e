/*
 * Works out the size limits, pixel counts and file types for web and print export, and loads and
 * stores the chosen settings. In the limits, the canvas aspect ties the two sides together: fixed
 * bounds are scaled by it to give the matching bounds of the other side. Print sizes are doubles
 * in inches unless the unit is kExportCm, and dpi turns them into pixels. The settings are brought
 * into range on Read, while Write stores the fields as they stand.
 */
#include "export/exportsizes.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/profile.h"

namespace {

int32_t Clamp(int32_t v, int32_t low, int32_t high) { return std::min(std::max(v, low), high); }

// Saturates, so a scaled side too large for 32 bits does not wrap.
int32_t ToInt32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

}  // namespace

WebSizeRanges ComputeWebSizeRanges(int32_t canvasWidth, int32_t canvasHeight) {
    WebSizeRanges r;
    if (canvasWidth <= 0 || canvasHeight <= 0) {
        r.width = {1, kWebMaxSide};
        r.height = {1, kWebMaxSide};
        return r;
    }
    const int64_t w = canvasWidth, h = canvasHeight;
    // The shorter side takes the fixed minimum and the longer side the fixed maximum; the other
    // two bounds follow the aspect. A 400 × 200 canvas gives a width from 2 × kWebMinSide and a
    // height up to kWebMaxSide / 2. The scaled maximum is raised to kWebMinSide so that a narrow
    // canvas cannot turn that range upside down.
    if (w > h) {
        r.width = {ToInt32(std::max<int64_t>(w * kWebMinSide / h, 1)), kWebMaxSide};
        r.height = {kWebMinSide, ToInt32(std::max<int64_t>(h * kWebMaxSide / w, kWebMinSide))};
    } else {
        r.width = {kWebMinSide, ToInt32(std::max<int64_t>(w * kWebMaxSide / h, kWebMinSide))};
        r.height = {ToInt32(std::max<int64_t>(h * kWebMinSide / w, 1)), kWebMaxSide};
    }
    return r;
}

int32_t FollowAspect(int32_t value, int32_t canvasSide, int32_t otherCanvasSide) {
    if (canvasSide <= 0 || otherCanvasSide <= 0) return 0;
    // Multiplies in 64 bits before dividing, and drops the fraction: value 301 on a side of 400
    // against 200 gives 150.
    return ToInt32(int64_t{otherCanvasSide} * value / canvasSide);
}

int32_t ClampResolutionIndex(int32_t index) {
    if (index < 1) return 0;
    if (index > 1) return 2;
    return 1;
}

int32_t PublishDpi(int32_t index) {
    static constexpr int32_t kDpi[] = {150, 300, 600};
    // Clamping first keeps the subscript within the three entries: index 7 gives 600 and -4 gives
    // 150.
    return kDpi[ClampResolutionIndex(index)];
}

PublishLimits ComputePublishLimits(int32_t canvasWidth, int32_t canvasHeight, int32_t dpi, int32_t unit) {
    PublishLimits l;
    const double maxSide = dpi > 0 ? double(kPublishMaxPixels) / dpi : 0.1;
    // The upper end is never below 0.1, so a very high dpi narrows the range to a single value
    // instead of inverting it.
    const ExportDoubleRange longer{0.1, std::max(maxSide, 0.1)};
    if (canvasWidth <= 0 || canvasHeight <= 0) {
        l.width = l.height = longer;
    } else if (canvasWidth > canvasHeight) {
        l.width = longer;
        // Scales both ends by the aspect, so the shorter side may go below 0.1: a 400 × 200 canvas
        // gives a lower end of 0.05.
        l.height = {canvasHeight * 0.1 / canvasWidth, canvasHeight * longer.high / canvasWidth};
    } else {
        l.height = longer;
        l.width = {canvasWidth * 0.1 / canvasHeight, canvasWidth * longer.high / canvasHeight};
    }
    l.step = 0.5;
    // The limits above are in inches, so both ranges are converted here once, after the aspect has
    // been applied.
    if (unit == kExportCm) {
        for (ExportDoubleRange* r : {&l.width, &l.height}) {
            r->low *= 2.54;
            r->high *= 2.54;
        }
        l.step = 1.0;
    }
    return l;
}

double RoundTwoDecimals(double value) {
    if (!std::isfinite(value)) return 0;
    return std::round(value * 100.0) / 100.0;
}

double CanvasSideInUnit(int32_t pixels, int32_t dpi, int32_t unit) {
    if (dpi <= 0) return 0;
    // 300 pixels at 150 dpi are 2 inches, or 5.08 cm.
    double v = double(pixels) / dpi;
    if (unit == kExportCm) v *= 2.54;
    return RoundTwoDecimals(v);
}

int32_t PublishPixels(double value, int32_t dpi, int32_t unit) {
    if (!std::isfinite(value) || dpi <= 0) return 0;
    // The 0.5 makes the cast below round to the nearest pixel: 5.08 cm at 150 dpi gives 300.5,
    // hence 300.
    const double px = unit == kExportCm ? value * dpi / 2.54 + 0.5 : value * dpi + 0.5;
    if (!(px > 0)) return 0;
    // Checked before the cast, since converting a double beyond the int32_t range is undefined.
    if (px >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(px);
}

double ConvertUnit(double value, int32_t fromUnit, int32_t toUnit) {
    if (fromUnit == toUnit) return RoundTwoDecimals(value);
    // Each conversion rounds, so a round trip can lose a little: 1 cm becomes 0.39 inch, which
    // becomes 0.99 cm.
    return RoundTwoDecimals(toUnit == kExportCm ? value * 2.54 : value / 2.54);
}

void ExportWebSettings::Read(const IProfile& profile) {
    format = Clamp(profile.GetInt(kExportWebSection, "Format", 0), 0, 1);
    quality = Clamp(profile.GetInt(kExportWebSection, "Quality", 90), kMinJpegQuality, kMaxJpegQuality);
    transparent = profile.GetInt(kExportWebSection, "Transparent", 1) != 0 ? 1 : 0;
}

void ExportWebSettings::Write(IProfile& profile) const {
    profile.WriteInt(kExportWebSection, "Format", format);
    profile.WriteInt(kExportWebSection, "Quality", quality);
    profile.WriteInt(kExportWebSection, "Transparent", transparent);
}

void ExportPrintSettings::Read(const IProfile& profile) {
    unit = Clamp(profile.GetInt(kExportPrintSection, "Unit", 0), 0, 1);
    format = Clamp(profile.GetInt(kExportPrintSection, "Format", 0), 0, 3);
    quality = Clamp(profile.GetInt(kExportPrintSection, "Quality", 90), kMinJpegQuality, kMaxJpegQuality);
    resolution = ClampResolutionIndex(profile.GetInt(kExportPrintSection, "Resolution", 1));
    transparent = profile.GetInt(kExportPrintSection, "Transparent", 1) != 0 ? 1 : 0;
    // Only negatives are removed here, as the number of references is not known;
    // ClampReferenceIndex applies the upper bound. The key must stay spelled as in Write, or the
    // stored choice is not found again.
    reference = std::max(profile.GetInt(kExportPrintSection, "Refrence", 0), 0);
}

void ExportPrintSettings::Write(IProfile& profile) const {
    profile.WriteInt(kExportPrintSection, "Unit", unit);
    profile.WriteInt(kExportPrintSection, "Format", format);
    profile.WriteInt(kExportPrintSection, "Quality", quality);
    profile.WriteInt(kExportPrintSection, "Resolution", resolution);
    profile.WriteInt(kExportPrintSection, "Transparent", transparent);
    profile.WriteInt(kExportPrintSection, "Refrence", reference);
}

// Also gives 0 for an empty list, so the result is a usable subscript only when count is above 0.
int32_t ClampReferenceIndex(int32_t index, int32_t count) { return index >= 0 && index < count ? index : 0; }

// Maps the two web choices to the codes of ExportFileTypeOf: 0 stays PNG, anything else becomes 2,
// JPG.
int32_t WebFormatCode(int32_t webIndex) { return webIndex == 0 ? 0 : 2; }

int32_t PublishFormatCode(int32_t index) { return Clamp(index, 0, 3); }

ExportFileType ExportFileTypeOf(int32_t formatCode) {
    switch (formatCode) {
    case 1: return {"BMP (*.bmp)", "bmp"};
    case 2: return {"JPG (*.jpg *.jpeg)", "jpg"};
    case 3: return {"TIFF (*.tif)", "tif"};
    default: return {"PNG (*.png)", "png"};
    }
}

std::string ProposedExportName(const std::string& name, int32_t formatCode) {
    return name + "." + ExportFileTypeOf(formatCode).extension;
}
