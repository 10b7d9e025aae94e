/*
 * Supplies the message plumbing shared by the canvas tools: virtual calls become dispatched
 * messages, and a press becomes a begin, move and end or cancel sequence. CToolDragDrop keeps the
 * start and current points in pixels, passing them through AdjustPoint and, except on cancel, the
 * editor's snapping; subclasses decide whether a drag starts, draw its feedback and finish it.
 * CToolDispatch looks at a press or cursor request and either hands it to the movie-resize handler
 * or lets it go on to the current tool.
 */
#include "canvas/tool.h"

#include <algorithm>

#include "editor/shapeeditor.h"
#include "model/datakeeper.h"
#include "platform/vk.h"
#include "timeline/charkey.h"
#include "timeline/frameclip.h"
#include "timeline/layer.h"
#include "timeline/movieclip.h"

namespace {
TShapeEditor* g_toolEditor = nullptr;
}

// An editor set with SetToolEditor takes precedence; setting null brings back the shared instance.
// The pointer is only borrowed.
TShapeEditor* ToolEditor() { return g_toolEditor != nullptr ? g_toolEditor : TShapeEditor::GetInstance(); }
void SetToolEditor(TShapeEditor* editor) { g_toolEditor = editor; }

// ---- CTool ----------------------------------------------------------------------------------

void CTool::SetCanvasWindow(ICanvasWindow* window)
{
    IEditorTool::SetCanvasWindow(window);
    // Yields null for a window without the input interface, which is why the handlers test
    // GetWindow before using it.
    SetWindow(dynamic_cast<ICanvasInputWindow*>(window));
}

void CTool::QueryCapabilities(uint32_t& flags)
{
    // The address of flags travels in the message, so a handler answers by writing through it. If
    // none does, the caller's value stands.
    Dispatch(CapabilityQueryMessage(), 0, reinterpret_cast<intptr_t>(&flags));
}

void CTool::Activate(bool active) { Dispatch(CM_ACTIVATE, active ? 1 : 0, 0); }

void CTool::Paint(IOverlayPainter& painter) { Dispatch(CM_PAINT, reinterpret_cast<uintptr_t>(&painter), 0); }

// ---- CToolDragDrop --------------------------------------------------------------------------

namespace {
constexpr EventMapEntry kDragDropEntries[] = {
    EVENT_ENTRY(CM_LBUTTONDOWN, &CToolDragDrop::OnLButtonDown),
    EVENT_ENTRY(CM_DRAGBEGIN, &CToolDragDrop::OnDragBegin),
    EVENT_ENTRY(CM_DRAGMOVE, &CToolDragDrop::OnDragMove),
    EVENT_ENTRY(CM_DRAGEND, &CToolDragDrop::OnDragEnd),
    EVENT_ENTRY(CM_DRAGCANCEL, &CToolDragDrop::OnDragCancel),
};
constexpr int32_t kDragSnapMask = 0x38;
}  // namespace

const EventMap CToolDragDrop::s_eventMap{&CMessageHandler::s_eventMap, kDragDropEntries};

POINT CToolDragDrop::ViewPoint(const POINT& pixel) const
{
    // Scales to twips before the view matrix is applied: pixel 5 enters the matrix as 100.
    POINT p{pixel.x * 20, pixel.y * 20};
    GetViewMatrix().TransformPoint(p);
    return p;
}

void CToolDragDrop::InvalidateFeedback()
{
    if (GetWindow() != nullptr) GetWindow()->Invalidate(nullptr);
}

int32_t CToolDragDrop::OnLButtonDown(uintptr_t, int32_t x, int32_t y)
{
    // The mode is stored before the loop starts because the handlers and the feedback read it
    // during the drag. A mode of 0 returns the press unhandled.
    dragMode_ = CanStartDrag(POINT{x, y});
    if (dragMode_ == 0) return 0;
    return RunDragLoop(POINT{x, y}) ? 1 : 0;
}

int32_t CToolDragDrop::OnDragBegin(uintptr_t keys, int32_t x, int32_t y)
{
    TShapeEditor* ed = ToolEditor();
    TSnapInfo& snap = ed->GetSnapInfo();
    // AdjustPoint runs while start_ still holds the previous drag's value, so an override must not
    // measure from it on this first call.
    start_ = AdjustPoint(keys, POINT{x, y});
    snap.ClearSplitRecord(true);
    snap.ClearSplitRecord(false);
    // Both records are emptied first, then the flag is set so that this snap is recorded as the
    // start. OnDragMove clears the flag and from then on renews only the other record.
    snap.recordingStart = true;
    start_ = ed->SnapPoint(start_, kDragSnapMask);
    current_ = start_;
    snap.splitPointStart = ViewPoint(start_);
    dragging_ = true;
    InvalidateFeedback();
    return 1;
}

int32_t CToolDragDrop::OnDragMove(uintptr_t keys, int32_t x, int32_t y)
{
    TShapeEditor* ed = ToolEditor();
    TSnapInfo& snap = ed->GetSnapInfo();
    current_ = AdjustPoint(keys, POINT{x, y});
    snap.recordingStart = false;
    snap.ClearSplitRecord(false);
    current_ = ed->SnapPoint(current_, kDragSnapMask);
    InvalidateFeedback();
    if (GetWindow() != nullptr) {
        // Ordered so that left is not greater than right, whichever way the drag goes: from
        // (50,80) to (30,90) gives 30, 80, 50, 90.
        RECT r{std::min(start_.x, current_.x), std::min(start_.y, current_.y), std::max(start_.x, current_.x),
               std::max(start_.y, current_.y)};
        Dispatch(DragRectMessage(), 0, reinterpret_cast<intptr_t>(&r));
    }
    return 1;
}

int32_t CToolDragDrop::OnDragEnd(uintptr_t keys, int32_t x, int32_t y)
{
    TShapeEditor* ed = ToolEditor();
    TSnapInfo& snap = ed->GetSnapInfo();
    // Cleared before the repaint is requested, so that repaint no longer draws feedback.
    dragging_ = false;
    InvalidateFeedback();
    current_ = AdjustPoint(keys, POINT{x, y});
    snap.ClearSplitRecord(false);
    current_ = ed->SnapPoint(current_, kDragSnapMask);
    snap.splitPointEnd = ViewPoint(current_);
    // Runs after the final point is snapped and before the split records are cleared, so an
    // override sees both in their final state.
    EndDrag(false);
    snap.ClearSplitRecord(true);
    snap.ClearSplitRecord(false);
    return 1;
}

int32_t CToolDragDrop::OnDragCancel(uintptr_t keys, int32_t x, int32_t y)
{
    TSnapInfo& snap = ToolEditor()->GetSnapInfo();
    snap.ClearSplitRecord(true);
    snap.ClearSplitRecord(false);
    dragging_ = false;
    InvalidateFeedback();
    // Adjusted but not snapped, since a cancelled drag has no result to align.
    current_ = AdjustPoint(keys, POINT{x, y});
    EndDrag(true);
    return 1;
}

void CToolDragDrop::Paint(IOverlayPainter& painter)
{
    // The tool's own paint handler goes first, so the snap hint and the feedback lie on top of it.
    CTool::Paint(painter);
    if (!dragging_) return;
    TShapeEditor* ed = ToolEditor();
    ed->GetSnapInfo().DrawHint(painter, ed->HasCanvasFocus(), TSnapView{ed->GetZoom(), ed->GetOriginX(), ed->GetOriginY()});
    DrawFeedback(painter);
}

// ---- CToolDispatch --------------------------------------------------------------------------

namespace {
constexpr EventMapEntry kDispatchEntries[] = {
    EVENT_ENTRY(CM_LBUTTONDOWN, &CToolDispatch::OnLButtonDown),
    EVENT_ENTRY(CM_SETCURSOR, &CToolDispatch::OnSetCursor),
};

bool IsUsable(const kepCharacter& c) { return !c.excluded && !c.OwnsTarget(); }
}  // namespace

const EventMap CToolDispatch::s_eventMap{&CMessageHandler::s_eventMap, kDispatchEntries};
CMessageHandler* CToolDispatch::s_resizeMovie = nullptr;
bool (*CToolDispatch::s_resizeMovieHitTest)(const POINT& pixel) = nullptr;

CToolDispatch& GetToolDispatch()
{
    static CToolDispatch dispatch;
    return dispatch;
}

// Tells whether the press belongs to something on the canvas; only when it does not may the
// movie-resize handler take it. Excluded characters and owners of a target do not count, even when
// they are hit.
bool CToolDispatch::IsObjectOrGuideAt(const POINT& pixel)
{
    TShapeEditor* ed = ToolEditor();
    const kepMatrix view = ed->GetLogicalToScreenMatrix();
    kepCharacterList& frame = ed->GetFrameCharacters();
    const std::vector<bool> hits = frame.HitEach(THitPoint(pixel, view));  // as the frame is drawn
    for (size_t i = 0; i < frame.size(); ++i)
        if (IsUsable(*frame[i]) && hits[i]) return true;
    return ed->HitTestGuide(ed->ScreenToLogical(POINT{pixel.x * 20, pixel.y * 20})) != nullptr;
}

// Holds back a press on a motion tween between its keys until the user's intention shows, with the
// selection and free transform tools only. Returns whether it waited.
bool CToolDispatch::SettlePress(const POINT& press)
{
    TShapeEditor* ed = ToolEditor();
    ICanvasInputWindow* w = GetWindow();
    const int32_t tool = ed->GetCurrentToolId();
    if (w == nullptr || (tool != kToolSelection && tool != kToolFreeTransform)) return false;
    kepMovieClip* mc = kepDataKeeper::GetInstance()->GetCurrentClip();
    const int32_t frameNo = kepDataKeeper::GetInstance()->GetCurrentFrame();
    const kepMatrix view = ed->GetLogicalToScreenMatrix();
    kepCharacterList& frame = ed->GetFrameCharacters();
    const std::vector<bool> hits = frame.HitEach(THitPoint(press, view));
    bool wait = false;
    for (size_t i = 0; i < frame.size() && mc != nullptr; ++i) {
        const kepCharacter& c = *frame[i];
        if (!IsUsable(c) || c.kind != kepCharacter::kKey || c.key == nullptr || c.key->clip == nullptr) continue;
        if (!hits[i]) continue;
        // On the first frame of its clip the key itself is under the pointer, so there is nothing
        // to wait for and the search ends.
        if (c.key->clip->start == frameNo) break;
        if (c.key->clip->tweenKind == kepFrameClip::kMotionTween) {
            wait = true;
            break;
        }
    }
    if (!wait) return false;

    w->SetCapture();
    w->SetFocus();
    bool haveReference = false;
    POINT reference{};
    TLoopMessage m;
    while (w->HasCapture() && w->NextLoopMessage(m)) {
        // Capture can be lost while waiting for the message, so it is checked again before the
        // message is acted on.
        if (!w->HasCapture()) break;
        const CanvasMsg& msg = m.msg;
        if (m.forCanvas) {
            if (msg.code == CM_LBUTTONUP || msg.code == CM_KEYDOWN || msg.code == CM_SYSKEYDOWN) break;
            if (msg.code == CM_MOUSEMOVE) {
                const POINT p = PointFromParam(msg.lParam);
                // The first move only sets the reference and does not end the wait. After (50,50),
                // another move to (50,50) is ignored and one to (51,50) ends it.
                if (!haveReference) {
                    haveReference = true;
                    reference = p;
                    continue;
                }
                if (std::abs(int64_t{p.x} - reference.x) >= 1 || std::abs(int64_t{p.y} - reference.y) >= 1) break;
                continue;
            }
            // Dropped rather than dispatched, so a right click or the wheel cannot act in the
            // middle of the held press.
            if (msg.code == CM_RBUTTONDOWN || msg.code == CM_RBUTTONUP || msg.code == CM_MOUSEWHEEL) continue;
        }
        w->DispatchNormally(m);
    }
    w->ReleaseCapture();
    return true;
}

int32_t CToolDispatch::OnLButtonDown(uintptr_t, int32_t x, int32_t y)
{
    const POINT press{x, y};
    SettlePress(press);
    TShapeEditor* ed = ToolEditor();
    // The resize handler gets the press only if nothing usable lies under it, so an object
    // overlapping the resize area keeps priority.
    if (ed->GetCurrentToolId() == kToolFreeTransform && s_resizeMovie != nullptr && s_resizeMovieHitTest != nullptr &&
        !IsObjectOrGuideAt(press) && s_resizeMovieHitTest(press)) {
        s_resizeMovie->Dispatch(CM_LBUTTONDOWN, GetKeyFlags(), PointParam(press));
        return 1;
    }
    kepLayer* layer = ed->GetCurrentLayer();
    if (layer == nullptr) return 0;
    if (IEditorTool* tool = ed->GetCurrentTool()) {
        // Starts at zero, so a tool that does not answer the query leaves the selection alone. The
        // final 0 leaves the press to be handled further.
        uint32_t flags = 0;
        tool->QueryCapabilities(flags);
        if ((flags & kCapClearOnPress) != 0) ed->UnselectAll();
    }
    return 0;
}

int32_t CToolDispatch::OnSetCursor(ICanvasInputWindow*, uint32_t hitCode, uint32_t mouseMessage)
{
    TShapeEditor* ed = ToolEditor();
    ICanvasInputWindow* w = GetWindow();
    if (w == nullptr || ed->GetCurrentToolId() != kToolFreeTransform || hitCode != HT_CLIENT || s_resizeMovie == nullptr)
        return 0;
    const POINT p = ed->SnapPoint(w->GetCursorPos(), 0);
    // Uses the same priority as the press, so the resize cursor does not appear over an object or
    // guide.
    if (IsObjectOrGuideAt(p)) return 0;
    return s_resizeMovie->Dispatch(CM_SETCURSOR, WindowParam(w), MakePointParam(static_cast<int32_t>(HT_CLIENT),
                                                                              static_cast<int32_t>(mouseMessage))) ==
                   DispatchResult::Consumed
               ? 1
               : 0;
}

void UnselectOnActivate(uintptr_t active)
{
    // Acts on activation only; a tool being left keeps the selection for the next one.
    if (active == 1) ToolEditor()->UnselectAll();
}

int32_t SetClientCursor(ICanvasInputWindow* fallback, ICanvasInputWindow* window, uint32_t hitCode, int32_t id)
{
    if (hitCode != HT_CLIENT) return 0;
    // The window named in the message wins, and the tool's own is used when there is none. Without
    // either, 0 is returned and the cursor is left to others.
    ICanvasInputWindow* w = window != nullptr ? window : fallback;
    if (w == nullptr) return 0;
    w->SetCursorId(id);
    return 1;
}
