#pragma once
// The canvas window's input glue: turns the Qt events the design window offers into canvas
// messages for the canvas input (the handler list and the canvas's own processing), gives the
// canvas handlers their window (client area, cursors, pointer and keys, capture, the modal loop
// over CModalInputLoop, invalidation, a clock), carries the canvas keys as actions of its window
// (good wherever no text field has the keyboard: the document's keys after a click in a pane), shows
// the context menus, takes dropped files and is the canvas's command target in the frame.
//
// Translation: a move gives CM_SETCURSOR, then CM_MOUSEMOVE; buttons give their down, up and
// double-click messages (a right press is followed by the context menu at that point); the plain
// wheel gives CM_MOUSEWHEEL with its angle (the canvas adds small deltas up to notches; Ctrl with
// the wheel is the frame's zoom); a key gives CM_KEYDOWN with its key code, then CM_CHAR per
// UTF-16 unit of its text; releases give CM_KEYUP, auto-repeated releases nothing; Backtab is
// Tab with Shift; an input-method event gives CM_IME_COMPOSITION with its pre-edit and committed
// strings (TImeComposition), then CM_CHAR per unit of the committed text only when no handler took
// it. The input method is enabled while the text tool edits, its window at the text's caret.
// While the text tool edits a text in place the keyboard is the text's: a key without Alt or Meta
// that is neither one of the canvas keys (which act on the text then) nor one the shell keeps
// (file, print, help) is taken from the window's shortcuts and reaches the text, which ignores
// what it does not use; so Group, Ungroup and the like never act on objects while the text is
// typed in.
// Thread safety: none; GUI thread only.

#include <QKeyCombination>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPoint>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/commands/commandrouting.h"
#include "canvas/canvaswindow.h"
#include "canvas/designinput.h"
#include "canvas/ui/designwnd.h"

class QKeyEvent;
class IDocumentHost;
class kepObj;
class QAction;
class QEvent;
class QMenu;
class QTimer;
class TShapeEditor;

// The canvas keys and their commands.
struct TCanvasKey {
    QKeyCombination key;
    int32_t command;
};
const std::vector<TCanvasKey>& CanvasKeys();

// The key code of a Qt key (0 for none we know).
uint32_t VirtualKeyFromQt(int qtKey);

class CCanvasQtInput final : public QObject, public ICanvasInputSink, public ICanvasInputWindow, public ICommandTarget {
    Q_OBJECT
public:
    // window: the design window (not owned; outlives this object). The glue becomes its input
    // sink and the window its editor's tools get; host shows messages and takes imports.
    CCanvasQtInput(CDesignWnd& window, TShapeEditor& editor, IDocumentHost& host);
    ~CCanvasQtInput() override;

    CDesignInput& Input() { return *input_; }
    CDesignWnd& DesignWnd() { return wnd_; }

    // Posts the canvas's deferred update (CM_DEFERREDUPDATE: the selection-changed refresh) to run
    // once the current events are done. Copies still queued are dropped first, so any number of
    // posts before the event loop runs give one update.
    void PostDeferredUpdate();

    // Where commands of the canvas keys and of the context menus go (the frame's router); by
    // default the canvas's own command target.
    void SetCommandRouter(std::function<bool(int)> route) { route_ = std::move(route); }
    // Opens a dropped document here (the application's open, after asking to save).
    void SetOpenDocument(std::function<bool(const std::string&)> open);
    // Resolves the token of a resource drag (library/resdrag.h) to its element; null refuses the
    // drop. Without one, resource drops are refused.
    void SetResourceResolver(std::function<const kepObj*(uint64_t token)> resolver) {
        resourceResolver_ = std::move(resolver);
    }
    // The window-wide keys that keep acting while a text is edited in place.
    void SetKeysKeptWhileEditing(QList<QKeySequence> keys) { keptWhileEditing_ = std::move(keys); }
    // Whether the key goes to the text edited in place rather than to a window shortcut.
    bool IsKeyForEditedText(const QKeyEvent& key) const;

    // The messages a Qt event gives (receiver: the window or its viewport); updates the key
    // and pointer state. Empty for events the canvas does not take.
    std::vector<CanvasMsg> Translate(QWidget* receiver, QEvent* event);

    // The last context menu shown (null when none is open) and its id.
    QMenu* OpenMenu() const;
    int32_t LastMenuId() const { return lastMenuId_; }
    int32_t CursorId() const { return cursorId_; }
    const std::vector<QAction*>& KeyActions() const { return keyActions_; }

    // ---- ICanvasInputSink ----
    bool CanvasInput(QWidget* receiver, QEvent* event) override;

    // ---- ICanvasInputWindow ----
    void SetScrollBar(bool vertical, const TScrollBarState& state, bool redraw) override;
    bool HasKeyboardFocus() const override;
    IOverlayPainter* BeginPaint() override;
    void EndPaint(IOverlayPainter* painter) override;
    RECT GetClientRect() const override;
    TScrollBarState GetScrollBar(bool vertical) const override;
    void SetCursorId(int32_t id) override;
    // The figure outlined (black inside white) on a transparent cursor, seen on any background.
    bool SetFigureCursor(const TFigureCursor& figure) override;
    POINT GetCursorPos() const override;
    bool IsKeyDown(uint32_t vk) const override;
    bool IsAnyCaptureHeld() const override;
    bool HasCapture() const override { return capture_; }
    void SetCapture() override { capture_ = true; }
    void ReleaseCapture() override { capture_ = false; }
    void SetFocus() override;
    void ActivateTopLevel() override;
    bool NextLoopMessage(TLoopMessage& out) override;
    void DispatchNormally(const TLoopMessage& message) override;
    void SendToCanvas(const CanvasMsg& msg) override;
    void Invalidate(const RECT* rect) override;
    void UpdateNow() override;
    uint32_t TickCount() const override;
    // A repeating timer of half the desktop's cursor flash time (QStyleHints::cursorFlashTime);
    // none when the desktop does not blink.
    void StartCaretBlink(std::function<void()> tick) override;
    void StopCaretBlink() override;
    // The caret's blink timer (null before the first start), for tests.
    QTimer* CaretBlinkTimer() const { return caretTimer_; }

    // ---- ICommandTarget ----
    bool OnCommand(int id) override;
    bool OnUpdateCommand(CCmdUI& ui) override;
    bool HasCommand(int id) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool Send(const CanvasMsg& msg);
    void ShowMenu(int32_t menuId, const std::vector<TMenuItem>& items, const POINT& at);
    bool Drop(QEvent* event);
    POINT ToClient(QWidget* receiver, QPointF position) const;

    CDesignWnd& wnd_;
    TShapeEditor& editor_;
    IDocumentHost& host_;
    std::unique_ptr<IClipboardPort> clipboard_;
    std::unique_ptr<CDesignInput> input_;
    std::function<const kepObj*(uint64_t)> resourceResolver_;
    std::function<bool(int)> route_;
    std::vector<QAction*> keyActions_;  // owned by the window (Qt children)
    QList<QKeySequence> keptWhileEditing_;
    std::deque<CanvasMsg> pending_;  // messages of the event a modal loop took
    int32_t inputDepth_ = 0;  // CanvasInput calls running
    // A loop of NextLoopMessage is between its end and its return: input the window gets in that
    // gap (more events sent in the same pass as the one that ended it) still belongs to the loop.
    int32_t loopsClosing_ = 0;
    std::set<uint32_t> keysDown_;
    int modifiers_ = 0;  // Qt::KeyboardModifiers of the last input event
    bool backtab_ = false;  // a Backtab is being handled: Shift counts as down
    POINT pointer_{};
    bool capture_ = false;
    TScrollBarState bars_[2]{};
    int32_t cursorId_ = 0;
    int32_t lastMenuId_ = 0;
    QMenu* menu_ = nullptr;  // owned by the window (Qt child); the open context menu
    QTimer* caretTimer_ = nullptr;  // owned by this object (Qt child)
    std::function<void()> caretTick_;
};
