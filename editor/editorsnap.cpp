// The editor's snapping: SnapPoint tries guide paths, ruler guides, the grid, other objects, the
// frame's drawing and whole pixels in that order, under the enabled options and the caller's mask.

#include <algorithm>
#include <climits>
#include <cmath>

#include "editor/saturate.h"
#include "editor/shapeeditor.h"
#include "geometry/bezier.h"
#include "timeline/layer.h"

namespace {

// Edges are inclusive: left 100, right 200 and d 10 accept x from 90 to 210. The sums are 64-bit
// so that growing a rectangle near the 32-bit limits cannot overflow.
bool GrownContains(const RECT& r, int64_t d, const POINT& p)
{
    return int64_t(r.left) - d <= p.x && p.x <= int64_t(r.right) + d && int64_t(r.top) - d <= p.y &&
           p.y <= int64_t(r.bottom) + d;
}

bool IsShapeCreationTool(int32_t id)
{
    return id == kToolLine || id == kToolOval || id == kToolRect || id == kToolPolygon || id == kToolRoundRect ||
           id == kToolStar;
}

// Returns either v itself or scratch, so both must outlive the returned reference. The copy is
// made only for an unsorted list, and the caller's list keeps its order.
const std::vector<int32_t>& Sorted(const std::vector<int32_t>& v, std::vector<int32_t>& scratch)
{
    if (std::is_sorted(v.begin(), v.end()))
        return v;
    scratch = v;
    std::sort(scratch.begin(), scratch.end());
    return scratch;
}

}  // namespace

void TShapeEditor::SetSnapToGrid(bool on)
{
    if (on)
        snap_.options |= kSnapGrid;
    else
        snap_.options &= ~kSnapGrid;
}

// The first source that snaps ends the search, even if a later one would lie closer. Sources work
// in logical coordinates, and toPixels brings their result back to canvas pixels.
POINT TShapeEditor::SnapPoint(const POINT& pixel, int32_t mask)
{
    const POINT p = ScreenToLogical(POINT{SaturateI32(int64_t(pixel.x) * 20), SaturateI32(int64_t(pixel.y) * 20)});
    // Has to precede the sources: SnapToDrawing stores its hint in snap_, and clearing afterwards
    // would lose it.
    snap_.Clear();
    const int32_t m = snap_.options & mask;
    const auto toPixels = [this](const POINT& logical) {
        const POINT s = LogicalToScreen(logical);
        return POINT{s.x / 20, s.y / 20};
    };
    IEditorTool* tool = GetCurrentTool();
    const int32_t id = GetCurrentToolId();
    // False without a tool, which is what lets the object branch below use the tool pointer
    // directly.
    const bool dragging = tool != nullptr && tool->GetDragMode() != 0;

    if ((m & kSnapGuidePaths) != 0 && guidePathsShown_) {
        const TGuidePointResult g = NearestGuidePoint(p);
        if (g.path != nullptr)
            return toPixels(g.point);
    }
    if ((m & kSnapRulerGuides) != 0 && rulerShown_) {
        const TSnapResult r = SnapToRulerGuides(p);
        if (r.snapped)
            return toPixels(r.point);
    }
    // Unlike the two guide sources above, the grid does not have to be shown to snap.
    if ((m & kSnapGrid) != 0) {
        const TSnapResult r = SnapToGrid(p);
        if (r.snapped)
            return toPixels(r.point);
    }
    if ((m & kSnapObjects) != 0 && dragging && (id == kToolSelection || id == kToolFreeTransform) &&
        tool->IsMovingSelection() && !GetSelection().empty()) {
        const TSnapResult r = SnapToObjects(p);
        if (r.snapped)
            return toPixels(r.point);
    }
    if ((m & kSnapDrawing) != 0 && drawAs_ == 0 && dragging && IsShapeCreationTool(id)) {
        const TDrawingSnapResult d = SnapToDrawing(p);
        if (d.shape != nullptr)
            return toPixels(d.point);
    }
    if ((m & kSnapPixels) != 0)
        return toPixels(RoundToPixel(p.x, p.y));
    // Nothing snapped: the caller's pixel is returned as it came, free of rounding from a trip
    // through logical coordinates.
    return pixel;
}

TSnapResult TShapeEditor::SnapToGrid(const POINT& logical) const
{
    return SnapToGridLines(logical, grid_.xDistance, grid_.yDistance, SnapReach(zoom_));
}

// The two scratch vectors live until the call has returned, as the sorted lists may refer to them.
TSnapResult TShapeEditor::SnapToRulerGuides(const POINT& logical) const
{
    std::vector<int32_t> h, v;
    return SnapToGuideLines(logical, Sorted(horizontalGuides_, h), Sorted(verticalGuides_, v), SnapReach(zoom_));
}

TSnapResult TShapeEditor::SnapToObjects(const POINT& logical)
{
    // One spec measures both the moving selection and the candidates, so their edges are
    // comparable.
    const kepTransformSpec spec{BoundsMode::ExactWithStrokes, kepMatrix()};
    RECT moving{};
    GetSelection().GetBounds(&moving, &spec);
    if (const IEditorTool* tool = GetCurrentTool()) {
        const POINT v = tool->GetDragVector();
        // The drag vector is in pixels and the bounds are logical: 10 pixels at zoom 2 move the
        // rectangle by 10 × 20 / 2 = 100 twips.
        const auto dx = static_cast<int64_t>(std::trunc(double(v.x) * 20.0 / zoom_));
        const auto dy = static_cast<int64_t>(std::trunc(double(v.y) * 20.0 / zoom_));
        moving = RECT{SaturateI32(moving.left + dx), SaturateI32(moving.top + dy), SaturateI32(moving.right + dx),
                      SaturateI32(moving.bottom + dy)};
    }
    std::vector<RECT> candidates;
    const kepCharacterList& frame = GetFrameCharacters();
    for (size_t i = 0; i < frame.size(); ++i) {
        const kepCharacter& c = *frame[i];
        // Selected characters are the ones being moved; as candidates they would make the
        // selection snap to itself.
        if (c.IsSelected())
            continue;
        const bool usable = (c.kind == kepCharacter::kShape && c.shape != nullptr) ||
                            (c.kind == kepCharacter::kKey && c.key != nullptr && c.key->GetObject() != nullptr) ||
                            (c.kind == kepCharacter::kObject && c.object != nullptr);
        if (!usable)
            continue;
        RECT r{};
        c.GetBounds(r, spec);
        candidates.push_back(r);
    }
    return SnapRectToObjects(logical, moving, candidates, SnapReach(zoom_), snap_);
}

// Takes the first shape in frame order with an edge in reach, not the nearest among all shapes. On
// a miss the shape is null and the point is the input.
TShapeEditor::TDrawingSnapResult TShapeEditor::SnapToDrawing(const POINT& logical)
{
    const int32_t reach = SnapReach(zoom_);
    const kepTransformSpec spec{BoundsMode::ExactWithStrokes, kepMatrix()};
    const kepCharacterList& frame = GetFrameCharacters();
    for (size_t i = 0; i < frame.size(); ++i) {
        const kepCharacter& c = *frame[i];
        if (c.kind != kepCharacter::kShape || c.shape == nullptr)
            continue;
        RECT b{};
        c.GetBounds(b, spec);
        // Cheap rejection before the edge search. The bounds are grown by the reach because a
        // point just outside them can still be close enough to an edge.
        if (!GrownContains(b, reach, logical))
            continue;
        const auto hit = SnapToShapeEdges(*c.shape, logical, reach);
        if (!hit)
            continue;
        snap_.hintKind = kSnapHintPoint;
        // The hint is kept in pixels, converted just as SnapPoint converts the returned point, so
        // both land on the same pixel.
        const POINT s = LogicalToScreen(hit->snap.point);
        snap_.hintPoint = POINT{s.x / 20, s.y / 20};
        // recordingStart decides which end of the new shape this split belongs to; the other
        // record is left alone.
        if (hit->snap.onMiddle)
            (snap_.recordingStart ? snap_.startSplit : snap_.endSplit) = TSplitRecord{c.shape, hit->path, hit->edge};
        return TDrawingSnapResult{hit->snap.point, c.shape};
    }
    return TDrawingSnapResult{logical, nullptr};
}

TShapeEditor::TGuidePointResult TShapeEditor::NearestGuidePoint(const POINT& logical) const
{
    const kepLayer* layer = GetCurrentLayer();
    if (layer == nullptr)
        return TGuidePointResult{logical, nullptr};
    // Dividing by the zoom keeps the reach constant on screen: 220 twips are 11 pixels, which is
    // 110 logical twips at zoom 2.
    const auto hit = NearestGuideRingPoint(layer->guides, logical, 220.0 / zoom_);
    if (!hit)
        return TGuidePointResult{logical, nullptr};
    return TGuidePointResult{hit->point, hit->ring};
}

const BezierRing* TShapeEditor::HitTestGuide(const POINT& logical) const
{
    // Must come first, as the layer is dereferenced below without a null check.
    if (!IsCurrentLayerEditable())
        return nullptr;
    // A tighter reach than for snapping, about 2 pixels at any zoom.
    const auto hit = NearestGuideRingPoint(GetCurrentLayer()->guides, logical, 41.0 / zoom_);
    return hit ? hit->ring : nullptr;
}
