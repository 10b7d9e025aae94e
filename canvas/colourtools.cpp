/*
 * Recolours drawing shapes of the current frame from a click or drag on the canvas, and picks up a
 * colour from the rendered pixels. The bucket and the ink bottle walk the frame list from its end,
 * take the first editable drawing hit, change it inside ChangeWithMemo and hand the memo to
 * DoCommand. The bucket spreads its work over several messages: the press picks a shape, and
 * either the drag's end or the button-up fills it through ApplyFill. Between the two an observer
 * may drop the pick, so ApplyFill checks it again against the frame. The eyedropper sets the
 * current fill and switches to the bucket.
 */
#include "canvas/colourtools.h"

#include <algorithm>
#include <cmath>

#include "editor/shapecmds.h"
#include "editor/shapeeditor.h"
#include "editor/subjectnames.h"
#include "geometry/hitpoint.h"
#include "geometry/regions.h"
#include "geometry/shape.h"
#include "geometry/styles.h"
#include "render/device.h"

namespace {

constexpr uint32_t kChangeFillName = 134;
constexpr uint32_t kChangeLineName = 133;
constexpr int32_t kBucketCursor = 120;
constexpr int32_t kInkCursor = 122;
constexpr uint32_t kBucketCapabilities = 0x100;
constexpr uint32_t kInkCapabilities = 0x80;

// Casting a NaN or an out-of-range double to int32_t is undefined in C++, so NaN becomes 0 and the
// rest is held to the 32-bit range first.
int32_t SaturateToI32(double v)
{
    if (!(v == v)) return 0;
    return static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

// A drawing shape the recolouring tools may change: a frame drawing that is shown and editable.
bool IsEditableDrawing(const kepCharacter& c)
{
    // Callers go on to use c.shape without a null check of their own, so the test for it belongs
    // here.
    return c.kind == kepCharacter::kShape && c.shape != nullptr && !c.excluded && !c.OwnsTarget();
}

THitPoint DrawingHit(const kepCharacter& c, const POINT& pixel, const kepMatrix& view)
{
    // The character's matrix comes first and the view second, so the hit can be brought back from
    // canvas pixels into the shape's own coordinates.
    return THitPoint(pixel, c.matrix.Concat(view));
}

}  // namespace

kepMatrix BucketGradientMatrix(int32_t fillType, const POINT& press, const POINT& release, const RECT& bounds)
{
    const double dx = double(release.x) - press.x, dy = double(release.y) - press.y;
    const double length = std::sqrt(dx * dx + dy * dy);
    kepMatrix m;
    m.TranslateX = press.x;
    m.TranslateY = press.y;
    // A plain click has no direction, so the gradient square, 32768 units a side, is scaled to the
    // region's bounds: a region 16384 twips wide gives ScaleX 0.5. This holds for radial fills
    // too, which may become elliptical here.
    if (length == 0.0) {
        m.ScaleX = static_cast<float>((double(bounds.right) - bounds.left) * (1.0 / 32768.0));
        m.ScaleY = static_cast<float>((double(bounds.bottom) - bounds.top) * (1.0 / 32768.0));
        return m;
    }
    if (fillType == kepFillRadialGradient) {
        // The gradient's radius is 16384 units, so this scale puts its rim at the release point.
        m.ScaleX = m.ScaleY = static_cast<float>(length / 16384.0);
        return m;
    }
    // Only the gradient's own x axis is stretched to the drag; the y axis is merely turned, with
    // unit length, because a linear gradient does not vary along it.
    const double s = length / 32768.0, cosA = dx / length, sinA = dy / length;
    m.ScaleX = static_cast<float>(s * cosA);
    m.RotateSkew0 = static_cast<float>(s * sinA);
    m.RotateSkew1 = static_cast<float>(-sinA);
    m.ScaleY = static_cast<float>(cosA);
    // Moves the origin so that x = −16384 falls on the press. With the press at (1000, 2000) and
    // the release at (17384, 2000), ScaleX is 0.5 and TranslateX is 1000 − 8192 + 16384 = 9192; x
    // = −16384 then lands on 1000 and x = 16384 on 17384.
    m.TranslateX = SaturateToI32(double(press.x) - std::trunc((1.0 - double(m.ScaleX)) * 16384.0) + 16384.0);
    m.TranslateY = SaturateToI32(double(press.y) + std::trunc(16384.0 * double(m.RotateSkew0)));
    return m;
}

// ---- paint bucket ---------------------------------------------------------------------------

namespace {
constexpr EventMapEntry kBucketEntries[] = {
    EVENT_ENTRY(CM_LBUTTONDOWN, &CToolPaintBucket::OnLButtonDown),
    EVENT_ENTRY(CM_LBUTTONUP, &CToolPaintBucket::OnLButtonUp),
    EVENT_ENTRY(CM_DRAGBEGIN, &CToolPaintBucket::OnDragBegin),
    EVENT_ENTRY(CM_DRAGMOVE, &CToolPaintBucket::OnDragMove),
    EVENT_ENTRY(CM_DRAGEND, &CToolPaintBucket::OnDragEnd),
    EVENT_ENTRY(CM_DRAGCANCEL, &CToolPaintBucket::OnDragCancel),
    EVENT_ENTRY(CM_SETCURSOR, &CToolPaintBucket::OnSetCursor),
    EVENT_ENTRY(CM_ACTIVATE, &CToolPaintBucket::OnActivate),
    REGISTERED_ENTRY(&CapabilityQueryMessage, &CToolPaintBucket::OnCapabilityQuery),
};
}  // namespace

const EventMap CToolPaintBucket::s_eventMap{&CMessageHandler::s_eventMap, kBucketEntries};

// Both observers call Unpick on this tool. They are declared last in the class, so they are
// destroyed first, while the fields they touch still exist.
CToolPaintBucket::CToolPaintBucket()
    : selectObserver_(std::make_unique<CPickObserver>(std::string(kSubjectSelect), *this)),
      historyObserver_(std::make_unique<CPickObserver>(std::string(kSubjectModifyDocument), *this))
{
}

CToolPaintBucket::~CToolPaintBucket() = default;

int32_t CToolPaintBucket::OnLButtonDown(uintptr_t, int32_t x, int32_t y)
{
    TShapeEditor* ed = ToolEditor();
    const kepMatrix view = ed->GetLogicalToScreenMatrix();
    const POINT pixel{x, y};
    kepCharacterList& frame = ed->GetFrameCharacters();
    picked_ = nullptr;
    // Later list entries lie on top, hence the walk from the end. A drawing without a region under
    // the pixel is passed over, so a lower one can still be picked.
    for (size_t i = frame.size(); i-- > 0;) {
        const kepCharacter& c = *frame[i];
        if (!IsEditableDrawing(c)) continue;
        v2::Region region(c.shape);
        if (!c.shape->FindRegionAt(DrawingHit(c, pixel, view), region)) continue;
        picked_ = c.shape;
        pickedMatrix_ = c.matrix;
        break;
    }
    if (picked_ == nullptr) return 0;
    // Equal points make an undragged gradient take the zero-length case of BucketGradientMatrix.
    press_ = release_ = pixel;
    const kepFillStyle* fill = ed->GetCurrentFillStyle();
    // A completed drag ends in OnDragEnd, which fills and clears the pick, so a later button-up
    // finds nothing to do. Without a completed drag the pick stays for OnLButtonUp, as it does for
    // fills that are not gradients.
    if (fill != nullptr && fill->IsGradient()) RunDragLoop(pixel);
    return 1;
}

int32_t CToolPaintBucket::OnLButtonUp(uintptr_t, int32_t, int32_t)
{
    if (picked_ == nullptr) return 0;
    ApplyFill();
    return 1;
}

int32_t CToolPaintBucket::OnDragBegin(uintptr_t, int32_t, int32_t)
{
    release_ = press_;
    dragging_ = true;
    if (GetWindow() != nullptr) GetWindow()->Invalidate(nullptr);
    return 1;
}

int32_t CToolPaintBucket::OnDragMove(uintptr_t, int32_t x, int32_t y)
{
    release_ = POINT{x, y};
    if (GetWindow() != nullptr) GetWindow()->Invalidate(nullptr);
    return 1;
}

int32_t CToolPaintBucket::OnDragEnd(uintptr_t, int32_t x, int32_t y)
{
    dragging_ = false;
    if (GetWindow() != nullptr) GetWindow()->Invalidate(nullptr);
    // Has to be set before ApplyFill, which reads release_ as the far end of the gradient.
    release_ = POINT{x, y};
    ApplyFill();
    return 1;
}

int32_t CToolPaintBucket::OnDragCancel(uintptr_t, int32_t, int32_t)
{
    // The shape stays picked: the button-up that follows lays the fill to the last tracked point.
    dragging_ = false;
    if (GetWindow() != nullptr) GetWindow()->Invalidate(nullptr);
    return 1;
}

int32_t CToolPaintBucket::OnSetCursor(ICanvasInputWindow* window, uint32_t hitCode, uint32_t)
{
    return SetClientCursor(GetWindow(), window, hitCode, kBucketCursor);
}

int32_t CToolPaintBucket::OnActivate(uintptr_t active)
{
    UnselectOnActivate(active);
    return 0;
}

int32_t CToolPaintBucket::OnCapabilityQuery(uintptr_t, intptr_t lParam)
{
    // The bit is OR-ed in so that bits already set in the caller's word survive.
    if (lParam != 0) *reinterpret_cast<uint32_t*>(lParam) |= kBucketCapabilities;
    return 0;
}

void CToolPaintBucket::Paint(IOverlayPainter& painter)
{
    CTool::Paint(painter);
    if (!dragging_) return;
    TShapeEditor* ed = ToolEditor();
    painter.SetPen(ed->GetPen(0));
    // The line is drawn inverting, and the copy mode is put back afterwards so that later overlay
    // drawing is not inverted as well.
    painter.SetRasterOp(TRasterOp::NotXorPen);
    painter.Line(press_, release_);
    painter.SetRasterOp(TRasterOp::Copy);
}

void CToolPaintBucket::ApplyFill()
{
    kepShape* shape = picked_;
    // Cleared before the checks, so each early return below also leaves the tool unpicked and a
    // second call does nothing.
    picked_ = nullptr;
    dragging_ = false;
    if (shape == nullptr) return;
    TShapeEditor* ed = ToolEditor();
    // The pick may be stale: it counts only while the shape is still an editable drawing of the
    // frame, and the region is looked up afresh in the shape as it is now.
    const kepCharacter* owner = nullptr;
    kepCharacterList& frame = ed->GetFrameCharacters();
    for (size_t i = 0; i < frame.size(); ++i)
        if (IsEditableDrawing(*frame[i]) && frame[i]->shape == shape) owner = frame[i];
    // Until an owner is found the picked pointer is only compared, not dereferenced, since the
    // shape may be gone by now.
    if (owner == nullptr) return;
    const kepMatrix view = ed->GetLogicalToScreenMatrix();
    const THitPoint pressHit = DrawingHit(*owner, press_, view);
    const THitPoint releaseHit = DrawingHit(*owner, release_, view);
    if (!pressHit.HasLocalPoint() || !releaseHit.HasLocalPoint()) return;
    auto region = std::make_unique<v2::Region>(shape);
    // Looked up before ChangeWithMemo, so a miss leaves no undo step behind.
    if (!shape->FindRegionAt(pressHit, *region)) return;

    std::unique_ptr<kepFillStyle> fill;
    // A clone, because the gradient matrix is written into it and the shape then takes it over;
    // the editor's current fill stays as it was.
    if (const kepFillStyle* current = ed->GetCurrentFillStyle()) fill = current->Clone();
    if (fill != nullptr && fill->IsGradient()) {
        POINT p{}, q{};
        pressHit.GetLocalPoint(p);
        releaseHit.GetLocalPoint(q);
        // Both points are in the shape's local coordinates, so the gradient follows the mouse even
        // in a scaled or rotated drawing.
        fill->gradientMatrix = BucketGradientMatrix(fill->type, p, q, region->GetBounds());
    }
    auto memo = ChangeWithMemo(kChangeFillName, shape, [&] {
        // With no current fill the region gets index 0. The style has to be added first, as
        // SetFill needs its index.
        const int32_t index = fill != nullptr ? shape->AddFillStyle(std::move(fill)) : 0;
        region->SetFill(index);
        region.reset();  // its edges do not outlive the normalisation
        shape->Normalize();
    });
    ed->DoCommand(std::move(memo));
}

// ---- ink bottle -----------------------------------------------------------------------------

namespace {
constexpr EventMapEntry kInkEntries[] = {
    EVENT_ENTRY(CM_LBUTTONDOWN, &CToolInkBottle::OnLButtonDown),
    EVENT_ENTRY(CM_SETCURSOR, &CToolInkBottle::OnSetCursor),
    EVENT_ENTRY(CM_ACTIVATE, &CToolInkBottle::OnActivate),
    REGISTERED_ENTRY(&CapabilityQueryMessage, &CToolInkBottle::OnCapabilityQuery),
};
}  // namespace

const EventMap CToolInkBottle::s_eventMap{&CMessageHandler::s_eventMap, kInkEntries};

int32_t CToolInkBottle::OnLButtonDown(uintptr_t keys, int32_t x, int32_t y)
{
    // Holding Ctrl restyles the whole path instead of the clicked edge.
    return ApplyLineStyle(x, y, (keys & MK_CONTROL) != 0) ? 1 : 0;
}

int32_t CToolInkBottle::OnSetCursor(ICanvasInputWindow* window, uint32_t hitCode, uint32_t)
{
    return SetClientCursor(GetWindow(), window, hitCode, kInkCursor);
}

int32_t CToolInkBottle::OnActivate(uintptr_t active)
{
    UnselectOnActivate(active);
    return 0;
}

int32_t CToolInkBottle::OnCapabilityQuery(uintptr_t, intptr_t lParam)
{
    if (lParam != 0) *reinterpret_cast<uint32_t*>(lParam) |= kInkCapabilities;
    return 0;
}

bool CToolInkBottle::ApplyLineStyle(int32_t x, int32_t y, bool wholePath)
{
    TShapeEditor* ed = ToolEditor();
    const kepMatrix view = ed->GetLogicalToScreenMatrix();
    kepCharacterList& frame = ed->GetFrameCharacters();
    // Goes from the topmost drawing down and stops at the first stroke hit. A drawing with no
    // stroke under the pixel does not block the ones below it, even if its fill covers them.
    for (size_t i = frame.size(); i-- > 0;) {
        const kepCharacter& c = *frame[i];
        if (!IsEditableDrawing(c)) continue;
        kepShape* shape = c.shape;
        v2::Edge* edge = shape->HitTestStroke(DrawingHit(c, POINT{x, y}, view));
        // An edge without a path is skipped, because the whole-path branch writes to edge->path.
        if (edge == nullptr || edge->path == nullptr) continue;
        std::unique_ptr<kepLineStyle> line;
        if (const kepLineStyle* current = ed->GetCurrentLineStyle()) line = current->Clone();
        auto memo = ChangeWithMemo(kChangeLineName, shape, [&] {
            const int32_t index = line != nullptr ? shape->AddLineStyle(std::move(line)) : 0;
            if (wholePath) {
                edge->path->lineIndex = index;
                // The line index is written straight into the path, so the shape has to be told
                // that it changed.
                shape->MarkDirty();
            } else {
                // The edge leaves its path (a middle edge splits it, the edges after it keeping
                // their stroke) for a path of its own with the new line.
                shape->DetachEdge(edge);
                auto path = std::make_unique<v2::Path>(index);
                path->InsertEdge(edge, nullptr);
                // release() hands the new path to the shape, which owns it from here on.
                shape->InsertPath(path.release(), nullptr);
            }
            shape->Normalize();
        });
        ed->DoCommand(std::move(memo));
        return true;
    }
    return false;
}

// ---- eyedropper -----------------------------------------------------------------------------

namespace {
constexpr EventMapEntry kEyedropperEntries[] = {
    EVENT_ENTRY(CM_LBUTTONDOWN, &CToolEyedropper::OnLButtonDown),
    EVENT_ENTRY(CM_SETCURSOR, &CToolEyedropper::OnSetCursor),
    EVENT_ENTRY(CM_ACTIVATE, &CToolEyedropper::OnActivate),
};
}  // namespace

const EventMap CToolEyedropper::s_eventMap{&CMessageHandler::s_eventMap, kEyedropperEntries};

int32_t CToolEyedropper::OnLButtonDown(uintptr_t, int32_t x, int32_t y)
{
    TShapeEditor* ed = ToolEditor();
    // The canvas shows its back buffer opaque; the overlays drawn over it are not sampled.
    const CVGDevice* device = ed->GetDevice();
    // PixelAt is reached only with coordinates inside the bitmap; a press elsewhere changes
    // neither fill nor tool.
    if (device == nullptr || !device->HasBitmap() || x < 0 || y < 0 || x >= device->Width() || y >= device->Height())
        return 0;
    const uint32_t pixel = device->PixelAt(x, y);
    kepFillStyle fill(kepFillSolid);
    // Pixels are 0xAARRGGBB, so 0xFF336699 gives red 0x33, green 0x66 and blue 0x99. The alpha is
    // set to 255 whatever the pixel holds.
    fill.color = kepColor(uint8_t(pixel >> 16), uint8_t(pixel >> 8), uint8_t(pixel), 255);
    ed->ApplyFillStyle(&fill);
    NotifySubject(kSubjectSelect, 0);
    ed->SwitchTool(kToolPaintBucket);
    return 1;
}

int32_t CToolEyedropper::OnSetCursor(ICanvasInputWindow*, uint32_t, uint32_t) { return 0; }

int32_t CToolEyedropper::OnActivate(uintptr_t active)
{
    UnselectOnActivate(active);
    return 0;
}
