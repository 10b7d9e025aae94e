#pragma once
// The base of the tools that draw without a rubber band (pencil, pen, brush): a becoming-current
// tool clears the selection, the capability answer asks for the selection to be cleared on a
// press and on switching to the tool, and the steps every such tool shares when it hands its shape
// to the editor (pixels to twips, style fitting, the tool switch after drawing).
// Thread safety: user-interface thread only.

#include <cstdint>

#include "canvas/tool.h"
#include "model/wintypes.h"

class kepShape;
class TShapeEditor;

// The capability bits the drawing tools answer with: a press clears the selection, and so does
// becoming current.
inline constexpr uint32_t kCapDrawingTool = kCapClearOnPress | kCapClearOnActivate | kCapClearOnActivate2;

class CToolFreehandCreator : public CTool {
    DECLARE_EVENT_MAP()
public:
    // Becoming current (wParam 1) clears the selection; never consumed.
    int32_t OnActivate(uintptr_t active);
    // ORs the drawing tools' bits into the flags lParam points to; never consumed.
    int32_t OnCapabilityQuery(uintptr_t wParam, intptr_t lParam);

protected:
    // A canvas pixel × 20 through the view matrix: logical twips.
    POINT PixelToLogical(const POINT& pixel) const;

    // Fits the styles of a new shape to it: the first line style's fill to the shape's drawn
    // bounds, the first fill style to those bounds shrunk by the line width.
    static void FitStylesToBounds(kepShape& shape);
    // After a shape went in: Draw As 2 → Subselection, 0 → Selection, else Free Transform.
    static void SwitchAfterDrawing(TShapeEditor& ed);
};
