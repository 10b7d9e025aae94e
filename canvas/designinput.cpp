/*
 * Takes the canvas window's messages, offers them to a list of handlers and deals itself with what
 * they leave: keys, scrolling, menus, double clicks and commands. The tool dispatch stands at the
 * front of the list and the current tool is appended whenever a tool switch is announced. List
 * changes asked for while handlers run are queued and applied when the outermost message is done.
 * A command goes through QueryCommand for its state before RunCommand acts on it, and file and
 * library drops enter by their own methods. Work outside the canvas goes through hooks_, where an
 * unset hook makes that action do nothing.
 */
#include "canvas/designinput.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <memory>

#include "app/base/stringids.h"
#include "app/document/resourceplace.h"
#include "canvas/messagehandler.h"
#include "canvas/tool.h"
#include "editor/editorlock.h"
#include "editor/instancecmds.h"
#include "editor/selectcmds.h"
#include "editor/shapecmds.h"
#include "editor/shapeeditor.h"
#include "editor/subjectnames.h"
#include "model/obj.h"
#include "platform/vk.h"
#include "timeline/charkey.h"

// ---- TAccelerator ---------------------------------------------------------------------------

int32_t TAccelerator::Step(uint32_t now)
{
    int32_t step = kStart;
    // A run lasts while calls come within kWindowMs of the previous one; a longer pause starts
    // again at kStart. started_ covers the first call, when last_ holds no real time. The unsigned
    // subtraction stays right when the tick count wraps round.
    if (started_ && now - last_ <= kWindowMs) {
        // Growth counts from the start of the run, not from the last call. Multiplying before
        // dividing lets part of 100 ms count: 250 ms adds two and a half times kIncreasePer100Ms,
        // rounded down. The 64-bit product cannot overflow before the cap is applied.
        const uint64_t grown = uint64_t{now - runStart_} * kIncreasePer100Ms / 100 + kStart;
        step = static_cast<int32_t>(std::min<uint64_t>(grown, kMaximum));
    } else {
        runStart_ = now;
    }
    started_ = true;
    last_ = now;
    return step;
}

// ---- context menus --------------------------------------------------------------------------

namespace {

// Drops separators that lead, trail or follow another one, in submenus too. An entry counts as a
// separator when its id is 0 and it has no children, so "separator, Copy, separator, separator,
// Delete, separator" becomes "Copy, separator, Delete".
std::vector<TMenuItem> TrimSeparators(std::vector<TMenuItem> items)
{
    std::vector<TMenuItem> out;
    for (auto& item : items) {
        if (!item.items.empty()) item.items = TrimSeparators(std::move(item.items));
        if (item.id == 0 && item.items.empty() && (out.empty() || (out.back().id == 0 && out.back().items.empty())))
            continue;
        out.push_back(std::move(item));
    }
    while (!out.empty() && out.back().id == 0 && out.back().items.empty()) out.pop_back();
    return out;
}

}  // namespace

std::vector<TMenuItem> CanvasContextMenu(int32_t menuId)
{
    // An id other than 133 and 134 leaves this empty, so the caller gets an empty menu.
    std::vector<TMenuItem> items;
    if (menuId == 134) {
        // The menu for objects. Submenu parents carry the id −1, because 0 marks a separator; the
        // separator closing the table is taken off by TrimSeparators.
        items = {{ID_EDIT_COPYEFFECTS, kStrMenuCopyFormat, {}},
                 {ID_EDIT_DUPLICATE, kStrMenuDuplicate, {}},
                 {ID_EDIT_DELETE, kStrMenuDelete, {}},
                 {0, 0, {}},
                 {ID_EDIT_H_MIRROR, kStrMenuHorizontalMirror, {}},
                 {ID_EDIT_V_MIRROR, kStrMenuVerticalMirror, {}},
                 {0, 0, {}},
                 {ID_EDIT_GROUP, kStrMenuGroup, {}},
                 {ID_EDIT_UNGROUP, kStrMenuUngroup, {}},
                 {0, 0, {}},
                 {ID_EDIT_ROTATE, kStrMenuRotate, {}},
                 {ID_EDIT_OPACITY, kStrMenuOpacity, {}},
                 {0, 0, {}},
                 {-1, kStrMenuAlign,
                  {{ID_EDIT_ALIGN_LEFT, kStrMenuAlignLeft, {}},
                   {ID_EDIT_ALIGN_CENTER, kStrMenuAlignHCenter, {}},
                   {ID_EDIT_ALIGN_RIGHT, kStrMenuAlignRight, {}},
                   {ID_EDIT_ALIGN_TOP, kStrMenuAlignTop, {}},
                   {ID_EDIT_ALIGN_MIDDLE, kStrMenuAlignVCenter, {}},
                   {ID_EDIT_ALIGN_BOTTOM, kStrMenuAlignBottom, {}}}},
                 {-1, kStrMenuArrange,
                  {{ID_EDIT_BRINGTOFRONT, kStrMenuBringToFront, {}},
                   {ID_EDIT_FORWARDONE, kStrMenuBringForward, {}},
                   {ID_EDIT_BACKONE, kStrMenuSendBackward, {}},
                   {ID_EDIT_SENDTOBACK, kStrMenuSendToBack, {}}}},
                 {0, 0, {}}};
    } else if (menuId == 133) {
        // The menu shown while text is being edited.
        items = {{ID_CANVAS_UNDO, kStrMenuUndo, {}},      {ID_CANVAS_REDO, kStrMenuRedo, {}}, {0, 0, {}},
                 {ID_EDIT_CUT, kStrMenuCut, {}},          {ID_EDIT_COPY, kStrMenuCopy, {}},   {ID_EDIT_PASTE, kStrMenuPaste, {}},
                 {ID_EDIT_DELETE, kStrMenuDelete, {}},    {0, 0, {}},                         {ID_EDIT_SELECT_ALL, kStrMenuSelectAll, {}}};
    }
    return TrimSeparators(std::move(items));
}

// ---- the handler list -----------------------------------------------------------------------

CDesignInput::CDesignInput(ICanvasInputWindow& window, IClipboardPort& clipboard)
    : window_(window), clipboard_(clipboard)
{
    GetToolDispatch().SetWindow(&window_);
    if (CToolDispatch::s_resizeMovie != nullptr) CToolDispatch::s_resizeMovie->SetWindow(&window_);
    // Put at the front, so it sees each message before the tools, which SwitchTool adds at the
    // end.
    AddHandler(&GetToolDispatch(), false);
    switchSubject_ = FindSubject(kSubjectSwitchTool);
    if (switchSubject_ != nullptr) switchSubject_->Attach(&switchObserver_);
}

void CDesignInput::CObserverSwitchTool::Update(NotifyArg arg)
{
    // The notification carries the id of the tool being left; SwitchTool asks the editor for the
    // new one.
    owner_.SwitchTool(static_cast<int32_t>(static_cast<intptr_t>(arg)));
}

CDesignInput::~CDesignInput()
{
    // The subject is looked up again by name, and the stored pointer is used only if it is still
    // the registered one; the subject may have gone or been replaced since the constructor ran.
    if (switchSubject_ != nullptr && FindSubject(kSubjectSwitchTool) == switchSubject_)
        switchSubject_->Detach(&switchObserver_);
    // The dispatch is shared, so its window is cleared only if it is still this one.
    if (GetToolDispatch().GetWindow() == &window_) GetToolDispatch().SetWindow(nullptr);
}

void CDesignInput::AddHandler(CMessageHandler* handler, bool atEnd)
{
    if (handler == nullptr) return;
    // The list must not change under a running dispatch. The queued op is 1 for the end, 0 for the
    // front and 0xFF for a removal.
    if (dispatching_) {
        queued_.push_back({handler, static_cast<uint8_t>(atEnd ? 1 : 0)});
        return;
    }
    // A handler is listed once: tool switches nested in another switch (a tool that commits its
    // work as it is left may switch tools itself) announce the same tool twice.
    if (std::find(handlers_.begin(), handlers_.end(), handler) != handlers_.end()) return;
    if (atEnd)
        handlers_.push_back(handler);
    else
        handlers_.insert(handlers_.begin(), handler);
}

void CDesignInput::RemoveHandler(CMessageHandler* handler)
{
    if (dispatching_) {
        queued_.push_back({handler, 0xFF});
        return;
    }
    auto it = std::find(handlers_.begin(), handlers_.end(), handler);
    if (it != handlers_.end()) handlers_.erase(it);
}

void CDesignInput::ApplyQueuedChanges()
{
    // A message sent to the canvas from inside a handler (the drag loop's click) is dispatched
    // while the outer one still is: its end leaves the queue to the outer message.
    if (dispatchDepth_ > 1) return;
    // Cleared before the replay, otherwise AddHandler and RemoveHandler would queue the same
    // changes again.
    dispatching_ = false;
    std::vector<Change> queue;
    queue.swap(queued_);
    // Replayed in the order of the requests, so a handler removed and then added again ends up
    // listed.
    for (const Change& c : queue) {
        if (c.op == 0xFF)
            RemoveHandler(c.handler);
        else
            AddHandler(c.handler, c.op == 1);
    }
}

// Swaps the old tool's handler for the new one's. An id outside the tool table removes nothing,
// and a tool that is not a message handler is left out. During a dispatch both changes are queued,
// so the new tool does not see the message that caused the switch.
void CDesignInput::SwitchTool(int32_t previousToolId)
{
    TShapeEditor* ed = ToolEditor();
    CToolTable& tools = ed->GetTools();
    if (previousToolId >= 0 && previousToolId < tools.GetCount())
        if (auto* old = dynamic_cast<CMessageHandler*>(tools.GetAt(previousToolId))) RemoveHandler(old);
    if (auto* current = dynamic_cast<CMessageHandler*>(ed->GetCurrentTool())) AddHandler(current, true);
}

// ---- messages -------------------------------------------------------------------------------

bool CDesignInput::IsEditing() const { return hooks_.isEditingText && hooks_.isEditingText(); }

bool CDesignInput::OnWndMsg(const CanvasMsg& msg)
{
    // Paint messages skip the handlers and the queue altogether, and OwnMessage answers false for
    // them.
    if (msg.code != CM_PAINT) {
        // Eats the rest of a press, up to and including its button-up, which ends the swallowing.
        // Other messages pass as usual.
        if (swallowPress_ && (msg.code == CM_LBUTTONDOWN || msg.code == CM_LBUTTONUP)) {
            if (msg.code == CM_LBUTTONUP) swallowPress_ = false;
            return true;
        }
        ++dispatchDepth_;
        dispatching_ = true;
        // Lowers the depth on each way out of this block. ApplyQueuedChanges runs while the
        // current message is still counted, which is why it tests for a depth above 1. The block
        // ends before OwnMessage, so a tool switch made there during an outermost message takes
        // effect at once.
        struct DepthGuard {
            CDesignInput& self;
            ~DepthGuard() { --self.dispatchDepth_; }
        } depthGuard{*this};
        // While a format source is held, the cursor over the client area is decided here and the
        // handlers do not see the message.
        if (formatSource_ != nullptr && msg.code == CM_SETCURSOR && ParamLow(msg.lParam) == HT_CLIENT) {
            TShapeEditor* ed = ToolEditor();
            kepCharacterKey* key = ed->HitTestKeys(window_.GetCursorPos());
            kepObj* obj = key != nullptr ? key->GetObject() : nullptr;
            // The source itself is no target; of the other keys only text and shape clips are.
            const bool paintable = key != nullptr && key != formatSource_ && obj != nullptr &&
                                   (obj->IsKindOf(kepObjText) || obj->IsKindOf(kepObjShapeClip));
            window_.SetCursorId(paintable ? 142 : 258);
            ApplyQueuedChanges();
            return true;
        }
        // Runs ahead of the handlers, so the press already meets the font size that the hook
        // applied.
        if (msg.code == CM_LBUTTONDOWN && hooks_.applyFontSize) hooks_.applyFontSize();
        // The loop runs over a copy, and the first handler to consume the message ends it.
        const std::vector<CMessageHandler*> list = handlers_;
        for (CMessageHandler* h : list) {
            if (h->Dispatch(msg.code, msg.wParam, msg.lParam) == DispatchResult::Consumed) {
                ApplyQueuedChanges();
                return true;
            }
        }
        ApplyQueuedChanges();
    }
    // During a preview, commands that no handler took are consumed without effect.
    if (msg.code == CM_COMMAND && ToolEditor()->IsPreviewRunning()) return true;
    return OwnMessage(msg);
}

bool CDesignInput::OwnMessage(const CanvasMsg& msg)
{
    TShapeEditor* ed = ToolEditor();
    switch (msg.code) {
    case CM_KEYDOWN:
        // The low 16 bits of lParam hold the repeat count; 0 is raised to 1 so that a key press
        // has an effect.
        OnKeyDown(static_cast<uint32_t>(msg.wParam), std::max<uint32_t>(1, ParamLow(msg.lParam) & 0xFFFF));
        return true;
    case CM_MOUSEWHEEL:
        return OnMouseWheel(ParamLowSigned(msg.lParam));
    case CM_HSCROLL:
    case CM_VSCROLL:
        OnScroll(msg.code == CM_VSCROLL, static_cast<int32_t>(msg.wParam), ParamLowSigned(msg.lParam));
        return true;
    case CM_RBUTTONDOWN:
        return OnRButtonDown(PointFromParam(msg.lParam));
    case CM_CONTEXTMENU:
        return OnContextMenu(PointFromParam(msg.lParam)) != 0;
    case CM_LBUTTONDBLCLK:
        return OnLButtonDblClk(PointFromParam(msg.lParam));
    case CM_MBUTTONDOWN:
        ed->CenterStage();
        return false;
    case CM_SETFOCUS:
    case CM_KILLFOCUS:
        // Gaining or losing the focus redraws the view, but only with a document open.
        if (ed->IsDocumentOpen()) ed->UpdateView();
        return false;
    case CM_COMMAND:
        return RunCommand(static_cast<int32_t>(msg.wParam));
    case CM_DEFERREDUPDATE:
        ed->OnSelectionChanged();
        return true;
    default:
        return false;
    }
}

void CDesignInput::OnKeyDown(uint32_t key, uint32_t repeat)
{
    TShapeEditor* ed = ToolEditor();
    // The text tool alone is not enough: only a running edit keeps the arrow and page keys from
    // the canvas.
    const bool editing = ed->GetCurrentToolId() == kToolText && IsEditing();
    if (!editing) {
        if (!ed->GetSelection().empty()) {
            const int32_t step = accelerator_.Step(window_.TickCount());
            // Held-down keys arrive as one message with a count, so a step of 10 with a repeat of
            // 3 moves by 30. The product is formed in 64 bits and capped at half the int32_t
            // range, which leaves room for negating it and adding it to a position.
            const int64_t distance = std::min<int64_t>(int64_t{step} * repeat, INT32_MAX / 2);
            const int32_t d = static_cast<int32_t>(distance);
            switch (key) {
            case VK_ESCAPE: ed->UnselectAll(); return;
            case VK_LEFT: ed->MoveSelection(-d, 0, false); return;
            case VK_RIGHT: ed->MoveSelection(d, 0, false); return;
            case VK_UP: ed->MoveSelection(0, -d, false); return;
            case VK_DOWN: ed->MoveSelection(0, d, false); return;
            default: break;
            }
        }
        // Arrow keys get here only with an empty selection and then scroll the canvas. Enter and
        // the page keys work with or without one.
        switch (key) {
        case VK_RETURN: ed->CenterStage(); return;
        case VK_PRIOR: OnScroll(true, kSbPageUp, 0); return;
        case VK_NEXT: OnScroll(true, kSbPageDown, 0); return;
        case VK_LEFT: OnScroll(false, kSbLineUp, 0); return;
        case VK_RIGHT: OnScroll(false, kSbLineDown, 0); return;
        case VK_UP: OnScroll(true, kSbLineUp, 0); return;
        case VK_DOWN: OnScroll(true, kSbLineDown, 0); return;
        default: break;
        }
    }
    if (key != VK_TAB) return;
    if (window_.IsKeyDown(VK_SHIFT))
        ed->SelectPrevious();
    else
        ed->SelectNext();
    // The newly selected object is scrolled into view, with its strokes counted in the bounds.
    kepCharacterList& selection = ed->GetSelection();
    if (selection.empty()) return;
    RECT bounds{};
    kepTransformSpec spec;
    spec.mode = BoundsMode::ExactWithStrokes;
    selection.GetBounds(&bounds, &spec);
    ed->EnsureVisible(bounds);
    // The tool follows the kind of object: a character key gets free transform, a drawing part
    // gets the selection tool.
    if (ed->GetSelection().size() == 1) {
        const kepCharacter& c = *ed->GetSelection()[0];
        if (c.kind == kepCharacter::kKey && c.key != nullptr)
            ed->SwitchTool(kToolFreeTransform);
        else if (c.kind == kepCharacter::kShape)
            ed->SwitchTool(kToolSelection);
    }
}

bool CDesignInput::OnMouseWheel(int32_t delta)
{
    // Turning the wheel the other way throws away the unfinished notch, so the new direction does
    // not have to work it off first.
    if ((wheelRest_ > 0 && delta < 0) || (wheelRest_ < 0 && delta > 0)) wheelRest_ = 0;
    const int64_t total = int64_t{wheelRest_} + delta;
    // One notch is 120 units and the remainder is carried over. Three deltas of 50 add up to 50,
    // 100 and 150; the third yields one notch and leaves 30. The division rounds towards zero, so
    // −150 gives −1 and −30.
    const int64_t notches = total / 120;
    wheelRest_ = static_cast<int32_t>(total - notches * 120);
    if (notches == 0) return false;
    const TScrollBarState bar = window_.GetScrollBar(true);
    // A positive delta scrolls up, 10 units a notch.
    const int64_t amount = std::clamp<int64_t>(notches * -10, -1000000, 1000000);
    const int32_t wanted = static_cast<int32_t>(std::clamp<int64_t>(bar.position + amount, bar.minimum, bar.maximum));
    // At the end of the range the message is not consumed and nothing is redrawn.
    if (wanted == bar.position) return false;
    TScrollBarState moved = bar;
    moved.position = wanted;
    window_.SetScrollBar(true, moved, true);
    ToolEditor()->OnVScroll(static_cast<int32_t>(amount));
    window_.Invalidate(nullptr);
    window_.UpdateNow();
    return true;
}

void CDesignInput::OnScroll(bool vertical, int32_t code, int32_t thumb)
{
    const TScrollBarState bar = window_.GetScrollBar(vertical);
    int64_t pos = bar.position;
    switch (code) {
    case kSbLineUp: pos -= std::min<int64_t>(pos, 10); break;
    // The step shrinks near the end: at position 95 of 100 a line down moves by 5. The other line
    // and page codes are limited in the same way.
    case kSbLineDown: pos += std::min<int64_t>(int64_t{bar.maximum} - pos, 10); break;
    case kSbPageUp: pos -= std::min<int64_t>(pos, bar.page); break;
    case kSbPageDown: pos += std::min<int64_t>(int64_t{bar.maximum} - pos, bar.page); break;
    case kSbThumbPosition:
    case kSbThumbTrack: pos = thumb; break;
    case kSbTop: pos = 0; break;
    case kSbBottom: pos = bar.maximum; break;
    default: return;
    }
    // std::clamp needs its low bound not above its high one; the max keeps that true for a bar
    // whose maximum lies below its minimum.
    pos = std::clamp<int64_t>(pos, bar.minimum, std::max(bar.minimum, bar.maximum));
    if (pos == bar.position) return;
    const int32_t delta = static_cast<int32_t>(pos - bar.position);
    TShapeEditor* ed = ToolEditor();
    if (vertical) {
        ed->OnVScroll(delta);
    } else {
        ed->OnHScroll(delta);
        // The bar is read again after the editor has scrolled, so a range or page size changed
        // there is kept and only the position is replaced.
        TScrollBarState moved = window_.GetScrollBar(false);
        moved.position = static_cast<int32_t>(pos);
        window_.SetScrollBar(false, moved, true);
    }
    window_.Invalidate(nullptr);
    window_.UpdateNow();
}

bool CDesignInput::OnRButtonDown(const POINT& pixel)
{
    TShapeEditor* ed = ToolEditor();
    // With the hand tool a right click only leaves the tool; clearing the flag keeps OnContextMenu
    // from opening a menu for the same click.
    if (ed->GetCurrentToolId() == kToolHand) {
        ed->SwitchTool(kToolFreeTransform);
        contextMenuAllowed_ = false;
        return true;
    }
    // An existing selection is left alone, so the menu acts on it even when the click lies
    // elsewhere. Only with nothing selected does the click pick what is under it, and the tool is
    // then matched to its kind.
    if (ed->GetSelection().empty()) {
        ed->SelectAtPoint(pixel, false);
        if (ed->GetSelection().size() == 1)
            ed->SwitchTool(ed->GetSelection()[0]->kind == kepCharacter::kShape ? kToolSelection : kToolFreeTransform);
    }
    contextMenuAllowed_ = true;
    return false;
}

// Returns the id of the menu offered, or 0 when there is none, which OnWndMsg's caller sees as not
// handled. The right and bottom edges of the client area count as outside.
int32_t CDesignInput::OnContextMenu(const POINT& pixel)
{
    const RECT client = window_.GetClientRect();
    if (!contextMenuAllowed_ || pixel.x < client.left || pixel.y < client.top || pixel.x >= client.right ||
        pixel.y >= client.bottom)
        return 0;
    const int32_t id = IsEditing() ? 133 : 134;
    if (hooks_.showContextMenu) hooks_.showContextMenu(id, CanvasContextMenu(id), pixel);
    return id;
}

bool CDesignInput::OnLButtonDblClk(const POINT& pixel)
{
    TShapeEditor* ed = ToolEditor();
    const int32_t tool = ed->GetCurrentToolId();
    // The drawing tools and a running text edit have their own use for a double click, so it is
    // not consumed here.
    if (tool == kToolPen || tool == kToolPencil || (tool == kToolText && IsEditing())) return false;
    kepCharacter* hit = ed->HitTestFrame(pixel);
    if (hit == nullptr || hit->excluded || hit->OwnsTarget() || hit->kind != kepCharacter::kKey || hit->key == nullptr)
        return false;
    const kepObj* obj = hit->key->GetObject();
    if (obj == nullptr || !(obj->IsKindOf(kepObjShapeClip) || obj->IsKindOf(kepObjSymbol) ||
                            obj->IsKindOf(kepObjButton) || obj->IsKindOf(kepObjText)))
        return false;
    EditTextAt(hit, &pixel);
    return true;
}

// Starts the edit of a text object at a pixel, or at the logical origin when pixel is null. A null
// hit, a hit that is no key and an object that is no text return before the tool is switched.
void CDesignInput::EditTextAt(kepCharacter* hit, const POINT* pixel)
{
    if (hit == nullptr || hit->kind != kepCharacter::kKey || hit->key == nullptr) return;
    const kepObj* obj = hit->key->GetObject();
    if (obj == nullptr || !obj->IsKindOf(kepObjText)) return;
    TShapeEditor* ed = ToolEditor();
    // The hit lies in the editor's list of the frame's characters, which a redraw may rebuild.
    kepCharacterKey* key = hit->key;
    // What the tool switch redraws (the selection going) and what the edit's start redraws are
    // drawn once, the text hidden under its edit box by then: a long text is not drawn for
    // nothing on its way into the edit.
    TEditorLock lock(ed);
    if (ed->GetCurrentToolId() != kToolText) ed->SwitchTool(kToolText);
    POINT logical{};
    // A pixel is 20 twips, so (100, 50) goes into ScreenToLogical as (2000, 1000).
    if (pixel != nullptr) logical = ed->ScreenToLogical(POINT{pixel->x * 20, pixel->y * 20});
    if (hooks_.beginEditText) hooks_.beginEditText(key, logical);
    lock.Release();
}

// ---- commands -------------------------------------------------------------------------------

void CDesignInput::OnEditCopy() { CopySelection(clipboard_); }

void CDesignInput::DeleteSelection()
{
    TShapeEditor* ed = ToolEditor();
    // The two pairs of lock calls enclose the command and are closed in reverse order; a new early
    // return between them would have to close them as well.
    ed->LockRedraw(false);
    ed->LockRepaint(false);
    if (!ed->GetSelection().empty()) ed->DoCommand(std::make_unique<CCmdRemoveInstance>(ed->GetSelection()));
    ed->LockRepaint(true);
    ed->LockRedraw(true);
}

void CDesignInput::OnEditCut()
{
    // The copy reads the selection that DeleteSelection then removes, so it has to come first.
    OnEditCopy();
    DeleteSelection();
}

void CDesignInput::OnEditPaste()
{
    ReportPaste(PasteFromClipboard(clipboard_, false, hooks_.importImageFromMemory));
}

// Only the two failures have a message; a paste that succeeded or had nothing to take stays
// silent.
void CDesignInput::ReportPaste(PasteResult result)
{
    if (!hooks_.message) return;
    if (result == PasteResult::Refused) hooks_.message(kStrIncorrectClipboardFormat, std::string());
    if (result == PasteResult::Unreadable) hooks_.message(kStrFailedGetClipboardData, std::string());
}

void CDesignInput::OnDuplicate()
{
    PasteResult result;
    {
        // The copy and the paste redraw the canvas once, when both are done (a message about a
        // failed paste comes after).
        TEditorLock lock(ToolEditor());
        // Duplicating goes through the real clipboard, so a successful copy replaces what was
        // there.
        OnEditCopy();
        result = PasteFromClipboard(clipboard_, false, hooks_.importImageFromMemory);
    }
    ReportPaste(result);
}

void CDesignInput::OnEditDelete() { DeleteSelection(); }

void CDesignInput::OnSelectAll()
{
    TShapeEditor* ed = ToolEditor();
    // Everything chosen is gathered into one command group, so a single undo takes back the whole
    // selection.
    ed->RunBracketedEdit(kStrUndoSelect, [ed](TCommandGroup& group) {
        // The objects are collected before any command is made, because selecting can change the
        // frame's list while it is being walked.
        kepCharacterList& frame = ed->GetFrameCharacters();
        std::vector<kepCharacterKey*> keys;
        std::vector<kepShape*> drawings;
        for (size_t i = 0; i < frame.size(); ++i) {
            const kepCharacter& c = *frame[i];
            if (c.excluded || c.OwnsTarget()) continue;
            if (c.kind == kepCharacter::kKey && c.key != nullptr) keys.push_back(c.key);
            else if (c.kind == kepCharacter::kShape && c.shape != nullptr) drawings.push_back(c.shape);
        }
        for (kepCharacterKey* key : keys) group.Add(std::make_unique<CCmdSelectKey>(key, true));
        for (kepShape* drawing : drawings) {
            // A drawing is selected as a part cut out of it. Here the part is a clone of the whole
            // shape: Subtract takes it out of the drawing, and CCmdSelectShape then receives it as
            // the selected piece.
            std::unique_ptr<kepShape> part = drawing->Clone();
            if (!part) continue;
            // Moving the unique_ptr does not move the shape it points to, so this reference
            // outlasts the move of part below.
            kepShape& cut = *part;
            group.Add(ChangeWithMemo(kStrUndoSelect, drawing, [&] { drawing->Subtract(cut); }));
            group.Add(std::make_unique<CCmdSelectShape>(drawing, std::move(part), kStrUndoSelect));
        }
    });
}

namespace {

// The commands a running text edit takes over from the canvas. QueryCommand and RunCommand both
// ask here, so a new id changes enabling and routing together.
bool IsTextCommand(int32_t id)
{
    switch (id) {
    case ID_EDIT_COPY: case ID_EDIT_CUT: case ID_EDIT_PASTE: case ID_EDIT_SELECT_ALL: case ID_EDIT_DELETE:
    case ID_EDIT_REMOVE: case ID_CANVAS_BACKSPACE: case ID_CANVAS_CTRL_HOME: case ID_CANVAS_CTRL_END: case ID_CANVAS_UNDO: case ID_CANVAS_REDO:
        return true;
    default:
        return false;
    }
}

bool IsCanvasCommand(int32_t id) { return IsTextCommand(id) || id == ID_EDIT_DUPLICATE || id == ID_EDIT_COPYEFFECTS; }

}  // namespace

CDesignInput::TCommandState CDesignInput::QueryCommand(int32_t id)
{
    TCommandState s;
    // An id that is not the canvas's own leaves handled unset, and RunCommand then returns false
    // so that the command can go elsewhere.
    if (!IsCanvasCommand(id)) return s;
    s.handled = true;
    TShapeEditor* ed = ToolEditor();
    const bool editing = IsEditing();
    const bool selected = !ed->GetSelection().empty();
    // While text is edited, the caret and deletion commands are enabled outright and the rest ask
    // the hook, being disabled without it. ID_EDIT_REMOVE is kept out and depends on the selection
    // below.
    if (editing && IsTextCommand(id) && id != ID_EDIT_REMOVE) {
        if (id == ID_EDIT_DELETE || id == ID_CANVAS_BACKSPACE || id == ID_CANVAS_CTRL_HOME || id == ID_CANVAS_CTRL_END)
            s.enabled = true;
        else
            s.enabled = hooks_.textCommandEnabled && hooks_.textCommandEnabled(id);
        return s;
    }
    switch (id) {
    case ID_EDIT_COPY: case ID_EDIT_CUT: case ID_EDIT_DELETE: case ID_EDIT_REMOVE: case ID_EDIT_DUPLICATE:
        s.enabled = selected;
        break;
    case ID_EDIT_PASTE:
        s.enabled = CanPaste(clipboard_);
        break;
    case ID_EDIT_SELECT_ALL:
        // Select All needs the free transform tool and at least one object in the frame.
        s.enabled = ed->GetCurrentToolId() == kToolFreeTransform && !ed->GetFrameCharacters().empty();
        break;
    case ID_CANVAS_BACKSPACE:
        // Backspace is for text only; outside an edit it is known but disabled, so RunCommand
        // consumes it.
        s.enabled = false;
        break;
    case ID_CANVAS_CTRL_HOME: case ID_CANVAS_CTRL_END: case ID_CANVAS_UNDO: case ID_CANVAS_REDO:
        s.enabled = true;
        break;
    case ID_EDIT_COPYEFFECTS: {
        // Shown as checked while a format source is held. It can be used only with exactly one key
        // selected whose object is text, a morph shape or a shape clip.
        s.checked = formatSource_ != nullptr;
        kepCharacterList& sel = ed->GetSelection();
        if (sel.size() == 1 && sel[0]->kind == kepCharacter::kKey && sel[0]->key != nullptr) {
            const kepObj* obj = sel[0]->key->GetObject();
            s.enabled = obj != nullptr && (obj->IsKindOf(kepObjText) || obj->IsKindOf(kepObjMorphShape) ||
                                           obj->IsKindOf(kepObjShapeClip));
        }
        break;
    }
    default:
        break;
    }
    return s;
}

bool CDesignInput::RunCommand(int32_t id)
{
    const TCommandState state = QueryCommand(id);
    if (!state.handled) return false;
    // A disabled command still counts as handled, so it is not passed on to someone else.
    if (!state.enabled) return true;
    if (IsEditing()) {
        // Duplicate is no text command, so inside an edit it is made up of a text copy followed by
        // a text paste.
        if (id == ID_EDIT_DUPLICATE) {
            if (hooks_.runTextCommand) {
                hooks_.runTextCommand(ID_EDIT_COPY);
                hooks_.runTextCommand(ID_EDIT_PASTE);
            }
            return true;
        }
        if (IsTextCommand(id)) {
            // The canvas selection is dropped before the text paste runs.
            if (id == ID_EDIT_PASTE) ToolEditor()->UnselectAll();
            if (hooks_.runTextCommand) hooks_.runTextCommand(id);
            return true;
        }
    }
    switch (id) {
    case ID_EDIT_COPY: OnEditCopy(); break;
    case ID_EDIT_CUT: OnEditCut(); break;
    case ID_EDIT_PASTE: OnEditPaste(); break;
    case ID_EDIT_SELECT_ALL: OnSelectAll(); break;
    case ID_EDIT_DELETE: case ID_EDIT_REMOVE: OnEditDelete(); break;
    // Undo and redo are passed to the main window under its own command ids.
    case ID_CANVAS_UNDO: if (hooks_.mainWindowCommand) hooks_.mainWindowCommand(ID_EDIT_UNDO); break;
    case ID_CANVAS_REDO: if (hooks_.mainWindowCommand) hooks_.mainWindowCommand(ID_EDIT_REDO); break;
    case ID_EDIT_DUPLICATE: OnDuplicate(); break;
    case ID_EDIT_COPYEFFECTS: if (hooks_.runFormatPainter) hooks_.runFormatPainter(); break;
    default: break;
    }
    return true;
}

// ---- drops ----------------------------------------------------------------------------------

namespace {

// Returns the extension with its dot in lower case: "/a/Photo.PNG" gives ".png". In "/a.b/readme"
// the last dot lies before the last slash and belongs to a folder, so the result is empty.
std::string LowerExtension(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
    std::string ext = path.substr(dot);
    // std::tolower is undefined for negative values other than EOF, hence the cast of possibly
    // signed chars.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// Keeps one large drop from starting a flood of processes.
constexpr int32_t kMaxStartedProcesses = 8;

}  // namespace

void CDesignInput::OnDropResource(const kepObj* object, const POINT& pixel)
{
    if (object == nullptr) return;
    TShapeEditor* ed = ToolEditor();
    // Pixels become twips, 20 to one, before the change to logical coordinates.
    const POINT at = ed->ScreenToLogical(POINT{pixel.x * 20, pixel.y * 20});
    window_.ActivateTopLevel();
    window_.SetFocus();
    InsertLibraryObjectAt(object, at.x, at.y);
}

void CDesignInput::OnDropFiles(const std::vector<std::string>& paths, const POINT& pixel)
{
    TShapeEditor* ed = ToolEditor();
    // Worked out once, so all images of one drop are imported at the same point.
    const POINT at = ed->ScreenToLogical(POINT{pixel.x * 20, pixel.y * 20});
    // Files come from another program: the main window becomes the active one, the canvas takes
    // the keyboard.
    window_.ActivateTopLevel();
    window_.SetFocus();
    bool openedHere = false;
    int32_t started = 0;
    for (const std::string& path : paths) {
        const std::string ext = LowerExtension(path);
        if (ext == ".pdz") {
            // The first document opens in this process and each further one gets a process of its
            // own, up to the limit. Of ten dropped documents one opens here, eight are started and
            // the last is ignored. Extensions not named below are passed over.
            if (!openedHere) {
                openedHere = true;
                if (hooks_.openDocument) hooks_.openDocument(path);
            } else if (started < kMaxStartedProcesses) {
                ++started;
                if (hooks_.startProcess) hooks_.startProcess(path);
            }
        } else if (ext == ".bmp" || ext == ".jpg" || ext == ".jpe" || ext == ".jpeg" || ext == ".png") {
            if (hooks_.importImageAt) hooks_.importImageAt(path, at);
        } else if (ext == ".gif") {
            if (hooks_.importGifAt) hooks_.importGifAt(path, at);
        }
    }
}
