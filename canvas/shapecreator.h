#pragma once
// The shared base of the tools that create shapes: CToolShapeCreator<CToolDragDrop> for the
// drag tools (Line, Oval, Rect, Polygon, RoundRect, Star) and CToolFreehandCreator
// (CToolShapeCreator<CTool>) for the freehand tools (pencil, pen, brush). It answers two events: becoming current clears the selection, and the
// capability query asks the editor to clear the selection on every press and on activation.
// It also holds the helpers every creation tool shares: the cursor over the canvas, mapping a
// dragged point into logical twips, cloning the editor's current styles and the tool switch
// that follows a creation.
// Thread safety: user-interface thread only; the event maps are constant data.

#include <cstdint>
#include <memory>

#include "canvas/tool.h"
#include "editor/shapeeditor.h"
#include "geometry/styles.h"

class TShapeEditor;

namespace shape_creator {

// The capability answer of the creation tools (Line answers kLineCapabilities instead).
inline constexpr uint32_t kCapabilities = 0x1C0;
inline constexpr uint32_t kLineCapabilities = 0xC0;
// The editor's cursors over the canvas: drawing allowed, and a frame that cannot be edited.
inline constexpr int32_t kCursorDraw = 102;
inline constexpr int32_t kCursorNoDraw = 103;

// The shared set-cursor body: over the client area the drawing cursor (or the refusing one when
// the frame cannot be edited) is set on the window and the event consumed.
int32_t SetCreatorCursor(ICanvasInputWindow* window, uint32_t hitCode);
// A client pixel × 20 through the tool's view matrix, in logical twips (never overflowing).
POINT PixelToTwips(const kepMatrix& view, const POINT& pixel);
// Clones of the editor's current styles; null where there is none.
std::unique_ptr<kepFillStyle> CloneCurrentFill(TShapeEditor& ed);
std::unique_ptr<kepLineStyle> CloneCurrentLine(TShapeEditor& ed);
// The tool a creation tool hands over to after inserting its shape: Subselection for Draw As 2,
// Selection for 0, Free Transform otherwise.
int32_t ToolAfterDrawing(int32_t drawAs);
// Fits the styles of a new shape to it: the first line style's fill over the drawn bounds, the
// first fill style over those bounds less the line width.
void FitStylesToBounds(kepShape& shape);

}  // namespace shape_creator

template <class Base>
class CToolShapeCreator : public Base {
public:
    const EventMap* GetEventMap() const override { return &s_eventMap; }
    static const EventMap s_eventMap;

    // The tool becomes current (wParam 1): the selection is cleared. Never consumes.
    int32_t OnActivate(uintptr_t active)
    {
        if (active == 1) ToolEditor()->UnselectAll();
        return 0;
    }
    int32_t OnCapabilityQuery(uintptr_t, intptr_t flags)
    {
        *reinterpret_cast<uint32_t*>(flags) |= shape_creator::kCapabilities;
        return 0;
    }

    // While a drag begins the press point is taken as it is: constraints measured from the
    // previous drag's start would move it.
    DispatchResult Dispatch(uint32_t message, uintptr_t wParam, intptr_t lParam) override
    {
        if (message != CM_DRAGBEGIN) return Base::Dispatch(message, wParam, lParam);
        beginning_ = true;
        const DispatchResult r = Base::Dispatch(message, wParam, lParam);
        beginning_ = false;
        return r;
    }

protected:
    bool IsBeginningDrag() const { return beginning_; }

private:
    bool beginning_ = false;
};

template <class Base>
inline const EventMapEntry kShapeCreatorEntries[] = {
    EVENT_ENTRY(CM_ACTIVATE, &CToolShapeCreator<Base>::OnActivate),
    REGISTERED_ENTRY(&CapabilityQueryMessage, &CToolShapeCreator<Base>::OnCapabilityQuery),
};

template <class Base>
const EventMap CToolShapeCreator<Base>::s_eventMap{&Base::s_eventMap, kShapeCreatorEntries<Base>};

// The base of the tools that draw without a rubber band.
using CToolFreehandCreator = CToolShapeCreator<CTool>;
