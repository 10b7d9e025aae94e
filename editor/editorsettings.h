#pragma once
// The editor's view and tool settings as they are kept in the per-user profile, with the bounds
// every value read is held to. The profile is a file the user can edit, so a reader never trusts
// a value: each is clamped (or masked) into its range, and what is written back is the value held.
//
// Bounds (inclusive):
//   "Views\Grid" "X-Distance", "Y-Distance"   80 … 800 twips
//   "Views\Grid" "Color"                       low 24 bits kept (0x00BBGGRR)
//   booleans                                   any non-zero value is on; written as 0 or 1
//   "Tools" "Draw As"                          0, 1 or 2; anything else reads as 1 (the default,
//                                              which every other value behaves like)
//   "Tools\Round Rect" "Radius"                1 … 1000 pixels
//   "Tools\Polygon" "Vertex", "Tools\Star" "Vertex"   3 … 100
//   "Tools\Brush" "Size", "Tools\Eraser" "Size"       1 … 200 pixels
//   "Tools\Brush" "Style", "Tools\Eraser" "Style"     0 … 6
//   "Tools\Brush" "Smoothing"                  0 … 100 percent
//   "View\Snap" "options"                      the six known bits (0x3F) kept (TSnapInfo)
// Thread safety: plain values and free functions; they may run concurrently on different profiles.

#include <cstdint>
#include <string_view>

class IProfile;

inline constexpr std::string_view kGridSection = "Views\\Grid";
inline constexpr std::string_view kGuideLineSection = "Views\\Guide Line";
inline constexpr std::string_view kRulerSection = "Views\\Ruler";
inline constexpr std::string_view kToolsSection = "Tools";
inline constexpr std::string_view kRoundRectSection = "Tools\\Round Rect";
inline constexpr std::string_view kPolygonSection = "Tools\\Polygon";
inline constexpr std::string_view kStarSection = "Tools\\Star";
inline constexpr std::string_view kBrushSection = "Tools\\Brush";
inline constexpr std::string_view kEraserSection = "Tools\\Eraser";

inline constexpr int32_t kGridDistanceMin = 80;
inline constexpr int32_t kGridDistanceMax = 800;
inline constexpr int32_t kDrawAsMax = 2;
inline constexpr int32_t kRoundRectRadiusMin = 1;
inline constexpr int32_t kRoundRectRadiusMax = 1000;
inline constexpr int32_t kVertexCountMin = 3;
inline constexpr int32_t kVertexCountMax = 100;
inline constexpr int32_t kTipSizeMin = 1;
inline constexpr int32_t kTipSizeMax = 200;
inline constexpr int32_t kTipStyleMax = 6;
inline constexpr int32_t kSmoothingMax = 100;

// The view entries the editor reads at each document start.
struct TViewSettings {
    uint32_t gridColour = 0xC0C0C0;  // COLORREF
    int32_t gridXDistance = 400;     // twips
    int32_t gridYDistance = 400;
    bool gridShown = false;
    bool gridConstrain = true;
    bool guidePathsShown = true;
    bool rulerShown = false;
    int32_t drawAs = 1;
    friend bool operator==(const TViewSettings&, const TViewSettings&) = default;
};

// The remembered options of the RoundRect, Polygon, Star, Brush and Eraser tools. The defaults
// are the tools' own initial values.
struct TToolSettings {
    int32_t roundRectRadius = 4;
    int32_t polygonVertices = 3;
    int32_t starVertices = 5;
    int32_t brushSize = 24;
    int32_t brushStyle = 0;
    int32_t brushSmoothing = 50;
    int32_t eraserSize = 24;
    int32_t eraserStyle = 0;
    friend bool operator==(const TToolSettings&, const TToolSettings&) = default;
};

// Values held to the bounds above.
TViewSettings BoundViewSettings(TViewSettings s);
TToolSettings BoundToolSettings(TToolSettings s);

// Reads the entries (missing ones give their defaults, the tool entries the given defaults), bounded.
TViewSettings ReadViewSettings(const IProfile& profile);
TToolSettings ReadToolSettings(const IProfile& profile, const TToolSettings& defaults = TToolSettings{});
// Writes every entry in the order the editor saves them: grid ("X-Distance", "Y-Distance",
// "Color", "Show", "Constrain"), guide lines, ruler, "Draw As".
void WriteViewSettings(IProfile& profile, const TViewSettings& s);
void WriteToolSettings(IProfile& profile, const TToolSettings& s);
