// The editor's drawing of the canvas: the back buffer (pasteboard, stage, grid, the frame's
// characters) re-rendered only where it changed, and the window's picture composed from it with
// the light overlays (guide paths, selection outline, tool feedback, ruler guides).

#include <algorithm>
#include <climits>
#include <cmath>

#include "editor/editordraw.h"
#include "editor/saturate.h"
#include "editor/shapeeditor.h"
#include "editor/transformdc.h"
#include "geometry/bezier.h"
#include "model/obj.h"
#include "timeline/layer.h"

namespace {

kepColor ColourOf(COLORREF c) { return kepColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, 255); }

}  // namespace

const TPenSpec* TShapeEditor::GetPen(int32_t index) const { return PickPen(index, HasCanvasFocus()); }

const TBrushSpec* TShapeEditor::GetBrush(int32_t index) const { return PickBrush(index, HasCanvasFocus()); }

bool TShapeEditor::HasCanvasFocus() const { return canvasWindow_ != nullptr && canvasWindow_->HasKeyboardFocus(); }

kepMatrix TShapeEditor::GetLogicalToPixelMatrix() const
{
    const auto s = static_cast<float>(zoom_ / 20.0);
    return kepMatrix(s, s, 0.0f, 0.0f, RoundI32(originX_ / 20.0), RoundI32(originY_ / 20.0));
}

void TShapeEditor::InstallCanvasHooks()
{
    hooks_.renderRect = [this](const RECT& r) { RenderRect(r); };
    hooks_.paintView = [this] {
        if (canvasWindow_ == nullptr)
            return;
        IOverlayPainter* painter = canvasWindow_->BeginPaint();
        if (painter == nullptr)
            return;
        struct EndPaintGuard {
            ICanvasWindow* window;
            IOverlayPainter* painter;
            ~EndPaintGuard() { window->EndPaint(painter); }
        } guard{canvasWindow_, painter};
        PaintView(*painter);
    };
    hooks_.setScrollBar = [this](bool horizontal, int32_t max, int32_t page, int32_t position, bool redraw) {
        if (canvasWindow_ != nullptr)
            canvasWindow_->SetScrollBar(!horizontal, TScrollBarState{0, max, page, position}, redraw);
    };
    hooks_.setToolMatrices = [this](const kepMatrix& m) {
        for (int32_t i = 0; i < tools_.GetCount(); ++i)
            tools_.GetAt(i)->SetViewMatrix(m);
    };
}

void TShapeEditor::RenderRect(const RECT& logical)
{
    CVGDevice& device = *device_;
    if (!device.HasBitmap())
        return;
    // Whole pixels with one pixel of margin; the logical area is what those pixels show.
    const RECT s = LogicalToScreen(logical);
    const RECT px{SaturateI32(int64_t(std::min(s.left, s.right)) / 20 - 1), SaturateI32(int64_t(std::min(s.top, s.bottom)) / 20 - 1),
                  SaturateI32(int64_t(std::max(s.left, s.right)) / 20 + 1),
                  SaturateI32(int64_t(std::max(s.top, s.bottom)) / 20 + 1)};
    const RECT area = ScreenToLogical(RECT{SaturateI32(int64_t(px.left) * 20), SaturateI32(int64_t(px.top) * 20),
                                           SaturateI32(int64_t(px.right) * 20), SaturateI32(int64_t(px.bottom) * 20)});
    const RECT saved = device.GetClipRect();
    const RECT clip = device.SetClipRect(px);
    struct ClipGuard {
        CVGDevice& device;
        RECT saved;
        ~ClipGuard() { device.SetClipRect(saved); }
    } guard{device, saved};
    if (clip.left >= clip.right || clip.top >= clip.bottom)
        return;
    // The pasteboard around the stage (the stage covers the rest, so no pixel is filled twice).
    const kepColor pasteboard = ColourOf(pasteboardColor_);
    const RECT stage = StagePixelRect(TViewMapping{zoom_, originX_, originY_}, stageWidth_, stageHeight_);
    const int32_t midTop = std::clamp(stage.top, clip.top, clip.bottom);
    const int32_t midBottom = std::clamp(stage.bottom, midTop, clip.bottom);
    device.FillRect(clip.left, clip.top, clip.right, midTop, pasteboard);
    device.FillRect(clip.left, midBottom, clip.right, clip.bottom, pasteboard);
    device.FillRect(clip.left, midTop, std::min(stage.left, clip.right), midBottom, pasteboard);
    device.FillRect(std::max(stage.right, clip.left), midTop, clip.right, midBottom, pasteboard);
    DrawStage();
    DrawScene(area);
}

void TShapeEditor::DrawStage()
{
    const RECT stage = StagePixelRect(TViewMapping{zoom_, originX_, originY_}, stageWidth_, stageHeight_);
    device_->FillRect(stage.left, stage.top, stage.right, stage.bottom, ColourOf(backgroundColor_));
    if (stageBorderShown_)
        device_->DrawRect(stage, ColourOf(kStageOutlineColour));
}

void TShapeEditor::DrawGrid()
{
    const RECT stage = StagePixelRect(TViewMapping{zoom_, originX_, originY_}, stageWidth_, stageHeight_);
    const int32_t stepX = GridStepPixels(grid_.xDistance, zoom_);
    const int32_t stepY = GridStepPixels(grid_.yDistance, zoom_);
    const kepColor colour = ColourOf(grid_.color);
    // Grid lines are axis-aligned: each is the one-pixel-wide rectangle the line would cover
    // (its end point left out), filled directly.
    for (const TGridLine& l : ComputeGridLines(stage, stepX, stepY, stageBorderShown_, device_->GetClipRect())) {
        if (l.from.y == l.to.y)
            device_->FillRect(l.from.x, l.from.y, l.to.x, l.from.y + 1, colour);
        else
            device_->FillRect(l.from.x, l.from.y, l.from.x + 1, l.to.y, colour);
    }
}

void TShapeEditor::DrawScene(const RECT& /*logical: the back buffer is clipped to it already*/)
{
    if (gridShown_)
        DrawGrid();
    // The cached list is drawn as it is: the renderer never calls back into the editor, so the
    // cache cannot change under it and no copy of the characters is needed.
    const kepCharacterList& list = GetFrameCharacters();
    // Filters follow the zoom: their distances and blurs are drawn at the view's scale.
    device_->scale = zoom_;
    if (!list.empty())
        device_->DrawCharacterList(list, GetLogicalToScreenMatrix(), kepCxform());
}

void TShapeEditor::CopyBackBuffer(IOverlayPainter& painter, int32_t x, int32_t y)
{
    const CVGDevice& device = *device_;
    if (!device.HasBitmap())
        return;
    // The painter shows the pixels opaque whatever alpha the back buffer holds.
    painter.DrawPicture(reinterpret_cast<const uint32_t*>(device.Bits()), device.Width(), device.Height(), x, y);
}

void TShapeEditor::PaintView(IOverlayPainter& painter)
{
    if (repaintLockCount_ > 0) {
        repaintPending_ = RECT{0, 0, device_->Width(), device_->Height()};
        return;
    }
    if (!painter.BeginFrame(clientWidth_, clientHeight_))
        return;
    painter.SetRasterOp(TRasterOp::Copy);
    CopyBackBuffer(painter, 0, 0);

    IEditorTool* tool = GetCurrentTool();
    const bool textTool = tool != nullptr && GetCurrentToolId() == kToolText;
    if (guidePathsShown_ && !(textTool && tool->IsEditingInPlace())) {
        const kepLayer* layer = GetCurrentLayer();
        if (layer != nullptr && layer->visible)
            for (const auto& guide : layer->guides)
                if (guide != nullptr)
                    DrawGuidePath(painter, *guide);
    }
    painter.SetPen(GetPen(kPenMarks));
    if (tool != nullptr) {
        uint32_t flags = kCapSelectionMarks;
        tool->QueryCapabilities(flags);
        if ((flags & kCapSelectionMarks) != 0) {
            DrawSelectionOutline(painter);
            painter.SetPen(GetPen(kPenMarks));
        }
        if (!textTool)
            tool->Paint(painter);
    }
    if (rulerShown_)
        DrawRulers(painter);
    painter.EndFrame();
    if (textTool)
        tool->Paint(painter);
    repaintPending_ = MakeEmptyRect();
}

void TShapeEditor::DrawGuidePath(IOverlayPainter& painter, const BezierRing& path)
{
    if (path.IsEmpty())
        return;
    CTransformDC dc(painter);
    dc.SetMatrix(GetLogicalToPixelMatrix());
    painter.SetPen(&path == highlightGuide_ ? GetPen(kPenGuideHighlight) : GetPen(kPenGuideOther));
    // The ring alternates anchors and middle points: a middle point of kind 1 or 2 makes its
    // segment straight, any other a quadratic curve; an even-sized ring closes over its first node.
    BezierRing::Node* first = path.First();
    BezierRing::Node* anchor = first;
    dc.MoveTo(first->x, first->y);
    for (int32_t i = 0; i + 2 <= path.Count(); i += 2) {
        BezierRing::Node* mid = path.NextOf(anchor);
        BezierRing::Node* next = path.NextOf(mid);
        if (mid->kind == 1 || mid->kind == 2)
            dc.LineTo(next->x, next->y);
        else
            dc.QuadTo(mid->x, mid->y, next->x, next->y);
        anchor = next;
    }
    const BezierRing::Node* lastAnchor = anchor;
    painter.SetBrush(GetBrush(1));
    painter.SetPen(GetPen(kPenMarks));
    dc.DrawHandle(POINT{first->x, first->y}, 0, 60);
    dc.DrawHandle(POINT{lastAnchor->x, lastAnchor->y}, 0, 60);
}

void TShapeEditor::DrawSelectionOutline(IOverlayPainter& painter)
{
    painter.SetPen(GetPen(kPenSelection));
    painter.SetBrush(nullptr);
    const kepCharacterList& selection = GetSelection();
    for (size_t i = 0; i < selection.size(); ++i) {
        const kepCharacter& c = *selection[i];
        if (c.kind == kepCharacter::kShape)
            continue;  // a selected part of the drawing shows its own pattern
        const kepObj* object = c.kind == kepCharacter::kKey ? (c.key != nullptr ? c.key->GetObject() : nullptr) : c.object;
        if (object == nullptr)
            continue;
        RECT b{};
        object->GetBounds(&b);
        const double corners[4][2] = {{double(b.left), double(b.top)},
                                      {double(b.right), double(b.top)},
                                      {double(b.right), double(b.bottom)},
                                      {double(b.left), double(b.bottom)}};
        POINT pts[4];
        const kepMatrix& m = c.matrix;
        for (int k = 0; k < 4; ++k) {
            const double x = corners[k][0] * m.ScaleX + corners[k][1] * m.RotateSkew1 + m.TranslateX;
            const double y = corners[k][0] * m.RotateSkew0 + corners[k][1] * m.ScaleY + m.TranslateY;
            pts[k] = POINT{RoundI32(x * zoom_ + originX_) / 20, RoundI32(y * zoom_ + originY_) / 20};
        }
        painter.Polygon(pts, 4);
    }
}

void TShapeEditor::DrawRulers(IOverlayPainter& painter)
{
    painter.SetPen(GetPen(kPenRulerGuides));
    for (const int32_t y : horizontalGuides_) {
        const int32_t py = LogicalToScreen(POINT{0, y}).y / 20;
        painter.Line(POINT{0, py}, POINT{clientWidth_, py});
    }
    for (const int32_t x : verticalGuides_) {
        const int32_t px = LogicalToScreen(POINT{x, 0}).x / 20;
        painter.Line(POINT{px, 0}, POINT{px, clientHeight_});
    }
}
