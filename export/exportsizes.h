#pragma once
// The arithmetic of the export pages: the pixel ranges of the web page, the inch and centimetre
// limits of the publish page, the pixel size an export gets from the typed values, the pages'
// stored choices, and the save dialog's filter and proposed name by format.
//
// Thread safety: every function works on its arguments only and may run on several threads at
// once; the settings' Read and Write touch only the profile they are given.

#include <cstdint>
#include <string>

class IProfile;

struct ExportIntRange {
    int32_t low = 0;
    int32_t high = 0;
};

struct ExportDoubleRange {
    double low = 0;
    double high = 0;
};

// The web page keeps the canvas aspect with the shorter side at least 10 pixels and the longer
// at most 2880. A canvas side <= 0 gives 1 ... 2880 for both (nothing to keep).
struct WebSizeRanges {
    ExportIntRange width;
    ExportIntRange height;
};
inline constexpr int32_t kWebMinSide = 10;
inline constexpr int32_t kWebMaxSide = 2880;
WebSizeRanges ComputeWebSizeRanges(int32_t canvasWidth, int32_t canvasHeight);

// The other side of the canvas aspect: other = otherCanvas · value ÷ canvas (integer division);
// 0 for a canvas side <= 0.
int32_t FollowAspect(int32_t value, int32_t canvasSide, int32_t otherCanvasSide);

// The publish page's units and resolutions.
enum ExportUnit : int32_t { kExportInch = 0, kExportCm = 1 };
inline constexpr int32_t kPublishMaxPixels = 6000;
// The stored resolution index as the page reads it: below 1 → 0, above 1 → 2.
int32_t ClampResolutionIndex(int32_t index);
// 150, 300 or 600 dots per inch for the (clamped) index.
int32_t PublishDpi(int32_t index);

// The width and height limits in the unit, and the up-down step (0.5 inch, 1.0 cm). The longer
// side stays between 0.1 inch and 6000 pixels at the resolution. A canvas side <= 0 or a dpi <= 0
// gives the longer side's limits to both.
struct PublishLimits {
    ExportDoubleRange width;
    ExportDoubleRange height;
    double step = 0.5;
};
PublishLimits ComputePublishLimits(int32_t canvasWidth, int32_t canvasHeight, int32_t dpi, int32_t unit);

// A value rounded to two decimals, as the edits show it.
double RoundTwoDecimals(double value);
// The canvas side in the unit at the resolution (W ÷ dpi inches, × 2.54 for cm), rounded to two
// decimals; 0 for a dpi <= 0.
double CanvasSideInUnit(int32_t pixels, int32_t dpi, int32_t unit);
// Pixels from a typed value: trunc(v · dpi + 0.5) in inches, trunc(v · dpi ÷ 2.54 + 0.5) in cm;
// kept to 0 ... INT32_MAX (a value that is not a number gives 0).
int32_t PublishPixels(double value, int32_t dpi, int32_t unit);
// Converts a value between the units (÷ 2.54 to inch, × 2.54 to cm), rounded to two decimals.
double ConvertUnit(double value, int32_t fromUnit, int32_t toUnit);

// The pages' stored choices (sections "ExportWeb Settings" and "ExportPrint Settings"). Read
// clamps what the profile gives: format to the page's list, quality to 60 ... 100, the flags to
// 0 or 1, the unit to 0 or 1, the resolution by ClampResolutionIndex; the reference index is
// clamped against the list by ClampReferenceIndex when the list is known.
inline constexpr int32_t kMinJpegQuality = 60;
inline constexpr int32_t kMaxJpegQuality = 100;
inline constexpr const char* kExportWebSection = "ExportWeb Settings";
inline constexpr const char* kExportPrintSection = "ExportPrint Settings";

struct ExportWebSettings {
    int32_t format = 0;  // 0 PNG, 1 JPEG
    int32_t quality = 90;
    int32_t transparent = 1;
    void Read(const IProfile& profile);
    void Write(IProfile& profile) const;
};

struct ExportPrintSettings {
    int32_t unit = kExportInch;
    int32_t format = 0;  // 0 PNG, 1 BMP, 2 JPEG, 3 TIFF
    int32_t quality = 90;
    int32_t resolution = 1;
    int32_t transparent = 1;
    int32_t reference = 0;  // stored under the key "Refrence", as earlier versions spelt it
    void Read(const IProfile& profile);
    void Write(IProfile& profile) const;
};

// The reference index for a list of count entries: an index outside 0 ... count − 1 gives 0.
int32_t ClampReferenceIndex(int32_t index, int32_t count);

// The format code of the image export (ExportImageFormat) for the web page's format index: 0 PNG,
// anything else JPEG (2).
int32_t WebFormatCode(int32_t webIndex);
// The publish page's index is the code itself, clamped to 0 ... 3.
int32_t PublishFormatCode(int32_t index);

// The save dialog for a format code: the filter ("PNG (*.png)") and the extension without the dot.
struct ExportFileType {
    std::string filter;
    std::string extension;
};
ExportFileType ExportFileTypeOf(int32_t formatCode);
// The proposed file name: the document's proposed name (CPlindoriaDoc::ProposedName, already
// without extension: a "." in it stays) plus "." and the format's extension.
std::string ProposedExportName(const std::string& name, int32_t formatCode);
