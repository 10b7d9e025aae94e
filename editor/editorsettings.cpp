/*
 * Moves the view and tool settings between plain structs and the profile. A read fetches each
 * entry with a fallback and then passes the whole struct through the matching bounding function,
 * so stored values and fallbacks are held to the same ranges. The write functions store a struct
 * as given, so a caller that fills one itself should bound it first.
 */
#include "editor/editorsettings.h"

#include <algorithm>

#include "platform/profile.h"

TViewSettings BoundViewSettings(TViewSettings s)
{
    s.gridColour &= 0xFFFFFFu;
    // Out-of-range distances move to the nearer end: 50 becomes 80 and 1000 becomes 800.
    s.gridXDistance = std::clamp(s.gridXDistance, kGridDistanceMin, kGridDistanceMax);
    s.gridYDistance = std::clamp(s.gridYDistance, kGridDistanceMin, kGridDistanceMax);
    // Not a clamp: 7 becomes 1, not the nearer limit 2.
    if (s.drawAs < 0 || s.drawAs > kDrawAsMax)
        s.drawAs = 1;
    return s;
}

TToolSettings BoundToolSettings(TToolSettings s)
{
    // Each field is bounded on its own, so one bad entry leaves the others as they were read.
    s.roundRectRadius = std::clamp(s.roundRectRadius, kRoundRectRadiusMin, kRoundRectRadiusMax);
    s.polygonVertices = std::clamp(s.polygonVertices, kVertexCountMin, kVertexCountMax);
    s.starVertices = std::clamp(s.starVertices, kVertexCountMin, kVertexCountMax);
    s.brushSize = std::clamp(s.brushSize, kTipSizeMin, kTipSizeMax);
    s.brushStyle = std::clamp(s.brushStyle, 0, kTipStyleMax);
    s.brushSmoothing = std::clamp(s.brushSmoothing, 0, kSmoothingMax);
    s.eraserSize = std::clamp(s.eraserSize, kTipSizeMin, kTipSizeMax);
    s.eraserStyle = std::clamp(s.eraserStyle, 0, kTipStyleMax);
    return s;
}

TViewSettings ReadViewSettings(const IProfile& profile)
{
    // A default-constructed struct supplies the fallbacks, which keeps the default values in one
    // place, the struct's own initialisers.
    const TViewSettings d;
    TViewSettings s;
    s.gridXDistance = profile.GetInt(kGridSection, "X-Distance", d.gridXDistance);
    s.gridYDistance = profile.GetInt(kGridSection, "Y-Distance", d.gridYDistance);
    // The profile holds signed integers, so the colour is cast both ways. A stored -1 turns into
    // 0xFFFFFFFF here and is masked to 0xFFFFFF on return.
    s.gridColour = static_cast<uint32_t>(profile.GetInt(kGridSection, "Color", int32_t(d.gridColour)));
    s.gridShown = profile.GetInt(kGridSection, "Show", d.gridShown) != 0;
    s.gridConstrain = profile.GetInt(kGridSection, "Constrain", d.gridConstrain) != 0;
    s.guidePathsShown = profile.GetInt(kGuideLineSection, "Show", d.guidePathsShown) != 0;
    s.rulerShown = profile.GetInt(kRulerSection, "Show", d.rulerShown) != 0;
    s.drawAs = profile.GetInt(kToolsSection, "Draw As", d.drawAs);
    return BoundViewSettings(s);
}

// The caller's defaults are bounded too: with no stored size, a default brush size of 500 comes
// back as 200.
TToolSettings ReadToolSettings(const IProfile& profile, const TToolSettings& defaults)
{
    TToolSettings s;
    s.roundRectRadius = profile.GetInt(kRoundRectSection, "Radius", defaults.roundRectRadius);
    s.polygonVertices = profile.GetInt(kPolygonSection, "Vertex", defaults.polygonVertices);
    s.starVertices = profile.GetInt(kStarSection, "Vertex", defaults.starVertices);
    s.brushSize = profile.GetInt(kBrushSection, "Size", defaults.brushSize);
    s.brushStyle = profile.GetInt(kBrushSection, "Style", defaults.brushStyle);
    s.brushSmoothing = profile.GetInt(kBrushSection, "Smoothing", defaults.brushSmoothing);
    s.eraserSize = profile.GetInt(kEraserSection, "Size", defaults.eraserSize);
    s.eraserStyle = profile.GetInt(kEraserSection, "Style", defaults.eraserStyle);
    return BoundToolSettings(s);
}

void WriteViewSettings(IProfile& profile, const TViewSettings& s)
{
    profile.WriteInt(kGridSection, "X-Distance", s.gridXDistance);
    profile.WriteInt(kGridSection, "Y-Distance", s.gridYDistance);
    // A bounded colour is at most 0xFFFFFF, so it is stored as a non-negative number.
    profile.WriteInt(kGridSection, "Color", static_cast<int32_t>(s.gridColour));
    profile.WriteInt(kGridSection, "Show", s.gridShown ? 1 : 0);
    profile.WriteInt(kGridSection, "Constrain", s.gridConstrain ? 1 : 0);
    profile.WriteInt(kGuideLineSection, "Show", s.guidePathsShown ? 1 : 0);
    profile.WriteInt(kRulerSection, "Show", s.rulerShown ? 1 : 0);
    profile.WriteInt(kToolsSection, "Draw As", s.drawAs);
}

// Section and key names must match those in ReadToolSettings; a name changed on one side only
// makes the entry read as its default.
void WriteToolSettings(IProfile& profile, const TToolSettings& s)
{
    profile.WriteInt(kRoundRectSection, "Radius", s.roundRectRadius);
    profile.WriteInt(kPolygonSection, "Vertex", s.polygonVertices);
    profile.WriteInt(kStarSection, "Vertex", s.starVertices);
    profile.WriteInt(kBrushSection, "Size", s.brushSize);
    profile.WriteInt(kBrushSection, "Style", s.brushStyle);
    profile.WriteInt(kBrushSection, "Smoothing", s.brushSmoothing);
    profile.WriteInt(kEraserSection, "Size", s.eraserSize);
    profile.WriteInt(kEraserSection, "Style", s.eraserStyle);
}
