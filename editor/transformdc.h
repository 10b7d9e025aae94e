#pragma once
// A drawing context that maps every point through a matrix before it reaches the overlay painter,
// so that callers draw in their own units (usually twips of an object or of the stage) and the
// painter receives client pixels.
// Thread safety: a plain value over a painter; user-interface thread only.

#include <cstdint>

#include "editor/canvasports.h"
#include "model/valuetypes.h"
#include "model/wintypes.h"

namespace v2 {
class Shape;
}

// True when the matrix is the identity within 1e-6 on its four factors and both translations are 0.
bool IsNearIdentity(const kepMatrix& m);

class CTransformDC {
public:
    // The painter is not owned; it outlives the context.
    explicit CTransformDC(IOverlayPainter& painter) : painter_(&painter) {}

    IOverlayPainter& Painter() const { return *painter_; }
    // Replaces the matrix; returns the previous one.
    kepMatrix SetMatrix(const kepMatrix& m);
    const kepMatrix& GetMatrix() const { return matrix_; }
    // The point mapped as MoveTo, LineTo and QuadTo map it: in floating point, truncated toward 0.
    POINT Map(int32_t x, int32_t y) const;

    void MoveTo(int32_t x, int32_t y);
    void LineTo(int32_t x, int32_t y);
    // One quadratic curve from the current point; the current point becomes the anchor.
    void QuadTo(int32_t controlX, int32_t controlY, int32_t anchorX, int32_t anchorY);
    void QuadToPoints(const POINT& control, const POINT& anchor) { QuadTo(control.x, control.y, anchor.x, anchor.y); }
    // The rectangle through the matrix as a closed four-point polygon (mapped with the model's
    // integer point transform).
    void Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom);
    // A handle of sizeTwips (÷ 20 gives its half size in pixels) centred on the mapped point:
    // kind 0 a square, 1 a circle, any other kind a cross.
    void DrawHandle(const POINT& point, int32_t kind, int32_t sizeTwips);
    // Every path with at least one edge: its straight edges as lines, its curves as quadratics.
    void DrawPaths(const v2::Shape& shape);

    POINT CurrentPoint() const { return current_; }

private:
    IOverlayPainter* painter_;  // non-owning: the caller's painter
    kepMatrix matrix_;
    POINT current_{};
};
