/*
 * Holds the steps shared by tools that draw a shape directly. Becoming current clears the
 * selection, and the capability query adds its bits to flags that the sender owns. A derived tool
 * then converts its pixels, builds a shape, fits the shape's styles and, once the editor has the
 * shape, switches tools.
 */
#include "canvas/freehandbase.h"

#include <algorithm>
#include <climits>

#include "canvas/formatpainter.h"
#include "editor/shapecmds.h"
#include "editor/shapeeditor.h"
#include "geometry/shape.h"
#include "geometry/styles.h"

namespace {
constexpr EventMapEntry kFreehandCreatorEntries[] = {
    EVENT_ENTRY(CM_ACTIVATE, &CToolFreehandCreator::OnActivate),
    REGISTERED_ENTRY(&CapabilityQueryMessage, &CToolFreehandCreator::OnCapabilityQuery),
};
}  // namespace

const EventMap CToolFreehandCreator::s_eventMap{&CMessageHandler::s_eventMap, kFreehandCreatorEntries};

int32_t CToolFreehandCreator::OnActivate(uintptr_t active)
{
    if (active == 1) ToolEditor()->UnselectAll();
    return 0;
}

int32_t CToolFreehandCreator::OnCapabilityQuery(uintptr_t, intptr_t lParam)
{
    if (lParam != 0) *reinterpret_cast<uint32_t*>(lParam) |= kCapDrawingTool;
    return 0;
}

// Pixel 15 becomes 300 before the view matrix is applied. Multiplying in 64 bits and clamping
// keeps the narrowing to 32 bits in range.
POINT CToolFreehandCreator::PixelToLogical(const POINT& pixel) const
{
    // Canvas pixels are small (a window's client area); the product stays in range.
    POINT p{static_cast<int32_t>(std::clamp<int64_t>(int64_t{pixel.x} * 20, INT32_MIN, INT32_MAX)),
            static_cast<int32_t>(std::clamp<int64_t>(int64_t{pixel.y} * 20, INT32_MIN, INT32_MAX))};
    GetViewMatrix().TransformPoint(p);
    return p;
}

void CToolFreehandCreator::FitStylesToBounds(kepShape& shape)
{
    RECT bounds{};
    kepTransformSpec spec;
    spec.mode = 5;
    shape.GetBounds(bounds, spec);
    int32_t lineWidth = 0;
    if (kepLineStyle* line = shape.GetLineStyle(1)) {
        if (line->fill != nullptr) FitFillStyleToRect(*line->fill, bounds);
        // The cap keeps an unsigned width within int32_t, so it can be negated below. Without a
        // line style it stays 0 and the fill gets the full bounds.
        lineWidth = static_cast<int32_t>(std::min<uint32_t>(line->width, 0x3FFFFFFF));
    }
    auto shift = [](int32_t v, int64_t by) { return static_cast<int32_t>(std::clamp<int64_t>(v + by, INT32_MIN, INT32_MAX)); };
    // With bounds from 0 to 1000 and a width of 40, the fill is fitted to 40 through 960.
    const RECT inner{shift(bounds.left, lineWidth), shift(bounds.top, lineWidth), shift(bounds.right, -int64_t{lineWidth}),
                     shift(bounds.bottom, -int64_t{lineWidth})};
    if (kepFillStyle* fill = shape.GetFillStyle(1)) FitFillStyleToRect(*fill, inner);
}

void CToolFreehandCreator::SwitchAfterDrawing(TShapeEditor& ed)
{
    const int32_t drawAs = ed.GetDrawAs();
    ed.SwitchTool(drawAs == 2 ? kToolSubselection : drawAs == 0 ? kToolSelection : kToolFreeTransform);
}
