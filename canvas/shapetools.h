#pragma once
// The shape creators: Line, Oval, Rect, Polygon, RoundRect and Star. Each drags a rubber band on
// the canvas (client pixels), and when the drag ends builds a shape in logical twips with clones
// of the editor's current styles, fits gradient and bitmap fills to it, inserts it through the
// editor and hands over to the tool the Draw As setting names. The Star takes two drags: the
// first sets the circle of its outer points, the second the inner radius and orientation.
//
// The geometry helpers (regular polygon, rounded-rectangle outline and records, star rings)
// work in whatever unit they are given: the tools call them in pixels for the feedback and in
// twips for the shape.
//
// Thread safety: the tools are user-interface thread only; the free functions are pure and may
// run concurrently.

#include <array>
#include <cstdint>
#include <vector>

#include "canvas/shapecreator.h"
#include "geometry/shape.h"

// ---- geometry --------------------------------------------------------------------------------

// n corners of the regular polygon about centre whose corner 0 is `first`; every corner is the
// centre when first equals it. n below 1 gives nothing.
std::vector<POINT> MakeRegularPolygon(int32_t n, const POINT& centre, const POINT& first);

// The 20 points of a rounded rectangle (4 corners × start, control, middle, control, end),
// starting on the right side and turning clockwise on the y-down canvas. The radius is cut to
// half the width and half the height.
std::array<POINT, 20> MakeRoundRectPoints(const POINT& p0, const POINT& p1, int32_t radius);
// The 13 records of that outline: the move-to with the given style numbers (0: none), then per
// corner two curves and the straight side to the next corner.
std::vector<kepShapeRecord> MakeRoundRectRecords(const std::array<POINT, 20>& points, uint16_t fill0, uint16_t line);

struct TStarRings {
    std::vector<POINT> a;  // on the circle through `outer`, half a step after each b
    std::vector<POINT> b;  // through `second`: b[0] is second
};
// The rings of an n-pointed star about centre: ring a on the circle through outer, ring b on the
// circle through second, alternating at 2n equal steps from second. n below 1 gives nothing.
TStarRings MakeStarPoints(int32_t n, const POINT& centre, const POINT& outer, const POINT& second);

// Sets the fill's matrix so that its gradient or bitmap covers the rectangle (twips); nothing for
// a null or solid fill. Width and height below 1 count as 1.
void FitShapeFill(kepFillStyle* fill, const RECT& r);

// ---- tools -----------------------------------------------------------------------------------

// The common part of the six: dragging only where the current frame can be edited, the cursor,
// and the commit (shape inserted, tool switched).
class CToolShapeDrag : public CToolShapeCreator<CToolDragDrop> {
public:
    int32_t CanStartDrag(const POINT& press) override;
    int32_t OnSetCursor(ICanvasInputWindow* window, uint32_t hitCode, uint32_t mouseMessage);

protected:
    // The drag's points in logical twips.
    POINT StartTwips() const { return shape_creator::PixelToTwips(GetViewMatrix(), start_); }
    POINT CurrentTwips() const { return shape_creator::PixelToTwips(GetViewMatrix(), current_); }
    // Inserts the shape and switches to the tool that follows drawing.
    void Commit(std::unique_ptr<kepShape> shape);
    // The drag spans under 4 pixels on both axes: a slip of the hand, nothing is drawn.
    bool IsTooSmall() const;
    // Sets the pen and brush of the rubber band: the editor's pen 0, no fill.
    void SelectFeedbackPen(IOverlayPainter& painter) const;
};

class CToolLine final : public CToolShapeDrag {
    DECLARE_EVENT_MAP()
public:
    POINT AdjustPoint(uintptr_t keyFlags, const POINT& in) override;
    void DrawFeedback(IOverlayPainter& painter) override;
    void EndDrag(bool cancelled) override;
    int32_t OnCapabilityQuery(uintptr_t, intptr_t flags);
};

// Shift makes a square for Rect and Oval (and RoundRect).
POINT ConstrainSquare(const POINT& start, const POINT& in);
// Shift makes a line horizontal, vertical or 45° (whichever is nearest).
POINT ConstrainLine(const POINT& start, const POINT& in);

class CToolRect : public CToolShapeDrag {
    DECLARE_EVENT_MAP()
public:
    POINT AdjustPoint(uintptr_t keyFlags, const POINT& in) override;
    void DrawFeedback(IOverlayPainter& painter) override;
    void EndDrag(bool cancelled) override;

protected:
    // The normalised rectangle of the drag in twips, with the styles fitted.
    void Build(bool oval);
};

class CToolOval final : public CToolRect {
    DECLARE_EVENT_MAP()
public:
    void DrawFeedback(IOverlayPainter& painter) override;
    void EndDrag(bool cancelled) override;
};

class CToolPolygon final : public CToolShapeDrag {
    DECLARE_EVENT_MAP()
public:
    CToolPolygon() { SetVertexCount(3); }
    POINT AdjustPoint(uintptr_t keyFlags, const POINT& in) override;
    void DrawFeedback(IOverlayPainter& painter) override;
    void EndDrag(bool cancelled) override;
    // Held to 3 … 100.
    void SetVertexCount(int32_t n);
    int32_t GetVertexCount() const { return count_; }
    std::optional<TToolSettings> GetRememberedOptions(const TToolSettings& others) const override;
    void SetRememberedOptions(const TToolSettings& settings) override;

private:
    int32_t count_ = 3;
    std::vector<POINT> corners_;  // the last feedback's corners, pixels
};

class CToolRoundRect final : public CToolShapeDrag {
    DECLARE_EVENT_MAP()
public:
    POINT AdjustPoint(uintptr_t keyFlags, const POINT& in) override;
    void DrawFeedback(IOverlayPainter& painter) override;
    void EndDrag(bool cancelled) override;
    // Pixels, held to 1 … 1000.
    void SetRadius(int32_t radius);
    int32_t GetRadius() const { return radius_; }
    std::optional<TToolSettings> GetRememberedOptions(const TToolSettings& others) const override;
    void SetRememberedOptions(const TToolSettings& settings) override;

private:
    int32_t radius_ = 4;
};

class CToolStar final : public CToolShapeDrag {
    DECLARE_EVENT_MAP()
public:
    CToolStar() { SetVertexCount(5); }
    POINT AdjustPoint(uintptr_t keyFlags, const POINT& in) override;
    void DrawFeedback(IOverlayPainter& painter) override;
    void EndDrag(bool cancelled) override;
    int32_t OnPaint(IOverlayPainter* painter);
    // Leaving the tool ends a half-made star: its circle goes, and the next drag starts anew.
    int32_t OnActivate(uintptr_t active);
    // Esc between the two drags ends the half-made star the same way.
    int32_t OnKeyDown(uintptr_t key, uint32_t repeat, uint32_t flags);
    // Held to 3 … 100.
    void SetVertexCount(int32_t n);
    int32_t GetVertexCount() const { return count_; }
    std::optional<TToolSettings> GetRememberedOptions(const TToolSettings& others) const override;
    void SetRememberedOptions(const TToolSettings& settings) override;

    // Between the two drags: the circle of the outer points is set.
    bool InSecondStage() const { return secondStage_; }
    const POINT& GetCentre() const { return centre_; }
    const POINT& GetOuter() const { return outer_; }

private:
    void EndSecondStage();

    int32_t count_ = 5;
    bool secondStage_ = false;
    POINT centre_{};  // client pixels
    POINT outer_{};
};
