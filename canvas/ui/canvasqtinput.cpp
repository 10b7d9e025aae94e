/*
 * Connects Qt's event delivery with the canvas's message handlers. Events reach CanvasInput from
 * the design window or arrive through the event filter; Translate turns input into messages and
 * records pointer, key and modifier state, and Send hands them to the input object, whose handlers
 * ask this class about that state. While a handler runs its own modal loop, NextLoopMessage feeds
 * it through the pending_ queue, and CanvasInput dispatches what is left once the loop is gone.
 * Keys and menu picks go through route_, which leads to OnCommand unless a router replaces it. The
 * constructor installs the hooks before the window learns of the sink, and the destructor detaches
 * first.
 */
#include "canvas/ui/canvasqtinput.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QPolygon>
#include <QScrollBar>
#include <QStyleHints>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>

#include "app/base/command_ids.h"
#include "app/base/ui/uistrings.h"
#include "app/document/document.h"
#include "app/document/imageimport.h"
#include "canvas/formatpainter.h"
#include "canvas/messagehandler.h"
#include "canvas/tooltext.h"
#include "canvas/ui/qtclipboard.h"
#include "editor/shapeeditor.h"
#include "library/resdrag.h"
#include "platform/ui/cursorlibrary.h"
#include "platform/ui/modalinputloop.h"
#include "platform/uiservices.h"
#include "platform/vk.h"
#include "text/ui/teclipboardqt.h"

namespace {

// A clipboard picture as PNG data (the form pictures are kept in), imported at the centre of the
// canvas.
bool ImportClipboardPicture(TShapeEditor& editor, IDocumentHost& host, const CDesignWnd& window,
                            const TClipboardImage& picture)
{
    // QImage reads width times height pixels from the buffer without knowing its length, so a
    // short buffer must be refused here. The product is taken in size_t because it can exceed an
    // int: 50000 by 50000 is 2.5 billion pixels.
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.pixels.size() != static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height))
        return false;
    // This constructor wraps the pixels without copying them, so picture must outlive image. The
    // stride is four bytes per pixel: a picture 10 pixels wide has rows of 40 bytes.
    QImage image(reinterpret_cast<const uchar*>(picture.pixels.data()), picture.width, picture.height,
                 static_cast<qsizetype>(picture.width) * 4, QImage::Format_ARGB32);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return false;
    const std::vector<uint8_t> bytes(png.begin(), png.end());
    // The viewport's size is used, not the window's, because the picture is centred in the area
    // that shows the canvas.
    const POINT at = CanvasCentreToLogical(editor, window.viewport()->width(), window.viewport()->height());
    return ImportImageFromMemory(editor, host, bytes, "Clipboard", at, true);
}

// A field the user types text into (outside the canvas).
bool IsTextField(const QWidget* widget)
{
    // QApplication::focusWidget() gives null when no widget of the application has the focus; that
    // counts as no text field, so the canvas keys still act.
    if (widget == nullptr) return false;
    // A combo box is decided here by itself: one that only offers a list takes no typing and
    // leaves the canvas keys working.
    if (const auto* combo = qobject_cast<const QComboBox*>(widget)) return combo->isEditable();
    // The casts also match derived classes, so spin boxes and date edits are covered by
    // QAbstractSpinBox.
    return qobject_cast<const QLineEdit*>(widget) != nullptr || qobject_cast<const QTextEdit*>(widget) != nullptr ||
           qobject_cast<const QPlainTextEdit*>(widget) != nullptr || qobject_cast<const QAbstractSpinBox*>(widget) != nullptr;
}

// Packs the held buttons and modifiers into the flag word of the mouse messages. Qt's buttons() is
// the state after the event: a left press carries MK_LBUTTON, while the release of that button no
// longer does. Ctrl with a left drag gives MK_LBUTTON | MK_CONTROL; Alt and the middle button have
// no flag here.
uintptr_t MouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    uintptr_t flags = 0;
    if (buttons & Qt::LeftButton) flags |= MK_LBUTTON;
    if (buttons & Qt::RightButton) flags |= MK_RBUTTON;
    if (modifiers & Qt::ShiftModifier) flags |= MK_SHIFT;
    if (modifiers & Qt::ControlModifier) flags |= MK_CONTROL;
    return flags;
}

QElapsedTimer& Clock()
{
    // The lambda starts the timer while the static is initialised, so time counts from the first
    // call and the first reading is close to zero.
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock;
}

}  // namespace

const std::vector<TCanvasKey>& CanvasKeys()
{
    // Two users depend on this table: the constructor makes a window shortcut per entry, and
    // IsKeyForEditedText leaves these keys to those shortcuts while a text is edited. A key added
    // here gets both behaviours. Redo appears twice because Ctrl+Y and Ctrl+Shift+Z both give it.
    static const std::vector<TCanvasKey> keys{
        {Qt::CTRL | Qt::Key_C, ID_EDIT_COPY},      {Qt::CTRL | Qt::Key_X, ID_EDIT_CUT},
        {QKeyCombination(Qt::Key_Delete), ID_EDIT_DELETE},          {Qt::CTRL | Qt::Key_V, ID_EDIT_PASTE},
        {Qt::CTRL | Qt::Key_A, ID_EDIT_SELECT_ALL}, {QKeyCombination(Qt::Key_Backspace), ID_CANVAS_BACKSPACE},
        {Qt::CTRL | Qt::Key_Home, ID_CANVAS_CTRL_HOME},   {Qt::CTRL | Qt::Key_End, ID_CANVAS_CTRL_END},
        {Qt::CTRL | Qt::Key_Y, ID_CANVAS_REDO},          {Qt::CTRL | Qt::Key_Z, ID_CANVAS_UNDO},
        {Qt::CTRL | Qt::SHIFT | Qt::Key_Z, ID_CANVAS_REDO},
    };
    return keys;
}

uint32_t VirtualKeyFromQt(int key)
{
    // Qt numbers letters and digits by their upper-case ASCII codes, as the virtual key codes do,
    // so the value passes unchanged: Qt::Key_A is 0x41 on both sides. Function keys run in
    // sequence in both sets, so F5 becomes VK_F1 + 4.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<uint32_t>(key);
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<uint32_t>(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + static_cast<uint32_t>(key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as a key of its own. It becomes a plain Tab here, and backtab_ supplies
    // the Shift when a handler asks for it.
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return:
    // Qt tells the main Return key from the keypad's Enter; the canvas gets one code for both.
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    // Zero makes Translate leave out the key messages, but the key's text still arrives as
    // CM_CHAR, so punctuation without a code here can be typed.
    default: return 0;
    }
}

CCanvasQtInput::CCanvasQtInput(CDesignWnd& window, TShapeEditor& editor, IDocumentHost& host)
    : QObject(nullptr), wnd_(window), editor_(editor), host_(host), clipboard_(std::make_unique<CQtClipboardPort>())
{
    // The input object keeps working with this object and the clipboard port, so clipboard_ is
    // declared before input_ and is destroyed after it.
    input_ = std::make_unique<CDesignInput>(*this, *clipboard_);
    route_ = [this](int id) { return OnCommand(id); };

    TCanvasHooks& hooks = input_->Hooks();
    // The hook looks up route_ when it is called, so a router set later through SetCommandRouter
    // takes effect without installing the hook again.
    hooks.mainWindowCommand = [this](int32_t id) {
        if (route_) route_(id);
    };
    hooks.showContextMenu = [this](int32_t id, const std::vector<TMenuItem>& items, const POINT& at) {
        ShowMenu(id, items, at);
    };
    hooks.message = [this](int32_t id, const std::string& detail) {
        host_.ShowMessage(static_cast<uint32_t>(id), detail, IDocumentHost::Icon::kWarning);
    };
    // Starts another instance of this same executable with the path as its one argument. Without
    // UI services it reports failure instead of starting anything.
    hooks.startProcess = [](const std::string& path) {
        if (!HasUiServices()) return false;
        return GetUiServices().StartDetached(QCoreApplication::applicationFilePath().toStdString(), {path});
    };
    hooks.importImageAt = [this](const std::string& path, const POINT& at) {
        return ImportImageFile(editor_, host_, path, at, true);
    };
    hooks.importGifAt = [this](const std::string& path, const POINT& at) {
        return ImportGifFile(editor_, host_, path, at, true);
    };
    hooks.importImageFromMemory = [this](const TClipboardImage& picture) {
        return ImportClipboardPicture(editor_, host_, wnd_, picture);
    };
    InstallTextToolHooks(*input_);
    // The services are reached through the class, not through an object. The functions stored here
    // capture nothing, so they do not depend on the lifetime of this object.
    TTextToolServices& text = CToolText::Services();
    text.copy = [](CTextEditBase& e) { CopyTextEditSelection(e); };
    text.cut = [](CTextEditBase& e) { CutTextEditSelection(e); };
    text.paste = [](CTextEditBase& e) { PasteIntoTextEdit(e); };
    text.canPaste = [] { return CanPasteIntoTextEdit(); };
    // The composition shown in the text stays as typed; the input method drops its own.
    text.completeComposition = [] {
        if (QInputMethod* im = QGuiApplication::inputMethod()) im->reset();
    };
    // Tells Qt that the caret's place and font have changed; Qt then asks for them again, and
    // eventFilter answers from the text tool.
    text.caretMoved = [] {
        if (QInputMethod* im = QGuiApplication::inputMethod()) im->update(Qt::ImCursorRectangle | Qt::ImFont);
    };
    // Qt delivers input-method events only to widgets with this attribute. Whether composing is
    // allowed at a given moment is settled by the ImEnabled answer in eventFilter.
    wnd_.setAttribute(Qt::WA_InputMethodEnabled, true);
    wnd_.installEventFilter(this);
    hooks.runFormatPainter = [this] { RunFormatPainter(*input_); };

    // The document's keys work anywhere in the canvas's window (after a click in a pane too),
    // except where a text field takes them: Qt's text fields claim their editing keys before
    // shortcuts run.
    for (const TCanvasKey& key : CanvasKeys()) {
        auto* action = new QAction(&wnd_);
        action->setShortcut(QKeySequence(key.key));
        action->setShortcutContext(Qt::WindowShortcut);
        const int32_t id = key.command;
        connect(action, &QAction::triggered, this, [this, id] {
            // A modal loop holds the canvas in the middle of some handler's work, so a command
            // must not start underneath it.
            if (CModalInputLoop::RunningCount() > 0) return;
            // A key a text field leaves (Ctrl+Y in a line edit, say) does not reach the document.
            if (IsTextField(QApplication::focusWidget())) return;
            if (route_) route_(id);
        });
        // A shortcut works only once its action belongs to a widget; being a child of the window
        // merely settles who deletes it.
        wnd_.addAction(action);
        keyActions_.push_back(action);
    }

    // Drags are offered to the viewport, the widget under the pointer, so it must accept drops and
    // carry the filter. Drop positions therefore arrive in canvas client coordinates already.
    wnd_.viewport()->setAcceptDrops(true);
    wnd_.viewport()->installEventFilter(this);
    wnd_.SetToolsWindow(this);
    wnd_.SetInputSink(this);
    // An editor already attached to an initialised window is given this object directly, so its
    // tools do not keep using the window they had before.
    if (wnd_.Editor() == &editor_ && wnd_.IsInitialised()) editor_.SetToolsWindow(this);
    // Comes last, so that the switch finds the hooks, the tools window and the sink in place.
    input_->SwitchTool(kToolNone);
}

CCanvasQtInput::~CCanvasQtInput()
{
    // The sink goes first, so that no event can enter while the rest is taken down.
    wnd_.SetInputSink(nullptr);
    // The editor is touched only if it still points here. It falls back to the design window when
    // that still shows this editor, and otherwise to no window, so it keeps no pointer to a
    // destroyed object.
    if (editor_.GetCanvasWindow() == this) editor_.SetToolsWindow(wnd_.Editor() == &editor_ ? &wnd_ : nullptr);
    wnd_.SetToolsWindow(nullptr);
    // Done by hand because the input refers back to this object. Left to member destruction,
    // members declared after input_, such as pending_ and caretTick_, would be gone before it.
    input_.reset();
}

void CCanvasQtInput::SetOpenDocument(std::function<bool(const std::string&)> open)
{
    input_->Hooks().openDocument = std::move(open);
}

// ---- translation ----

POINT CCanvasQtInput::ToClient(QWidget* receiver, QPointF position) const
{
    QPoint p = position.toPoint();
    // Positions from another receiver go through screen coordinates. If the viewport starts 20
    // pixels below the window's top, (50, 70) in the window becomes (50, 50) in the client area.
    if (receiver != wnd_.viewport()) p = wnd_.viewport()->mapFromGlobal(receiver->mapToGlobal(p));
    return POINT{p.x(), p.y()};
}

// Besides building messages this updates modifiers_, pointer_ and keysDown_ at once, before any
// message is dispatched. Calling it twice for one event would give its messages twice. It serves
// both CanvasInput and the modal loop of NextLoopMessage.
std::vector<CanvasMsg> CCanvasQtInput::Translate(QWidget* receiver, QEvent* event)
{
    std::vector<CanvasMsg> out;
    if (event->isInputEvent()) modifiers_ = static_cast<int>(static_cast<QInputEvent*>(event)->modifiers());
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        pointer_ = ToClient(receiver, mouse->position());
        const intptr_t at = PointParam(pointer_);
        const uintptr_t flags = MouseFlags(mouse->buttons(), mouse->modifiers());
        const bool left = mouse->button() == Qt::LeftButton;
        const bool right = mouse->button() == Qt::RightButton;
        if (event->type() == QEvent::MouseMove) {
            // Goes ahead of the move so that the cursor is settled first. The parameter pairs the
            // hit area with the message that caused the request.
            out.push_back({CM_SETCURSOR, WindowParam(this), MakePointParam(static_cast<int32_t>(HT_CLIENT), CM_MOUSEMOVE)});
            out.push_back({CM_MOUSEMOVE, flags, at});
        } else if (event->type() == QEvent::MouseButtonPress) {
            if (left) out.push_back({CM_LBUTTONDOWN, flags, at});
            if (right) {
                out.push_back({CM_RBUTTONDOWN, flags, at});
                // The menu request follows the press at once, without waiting for the release.
                // CanvasInput therefore swallows the ContextMenu event Qt sends for the mouse, or
                // the menu would appear twice.
                out.push_back({CM_CONTEXTMENU, WindowParam(this), at});
            }
            if (mouse->button() == Qt::MiddleButton) out.push_back({CM_MBUTTONDOWN, flags, at});
        } else if (event->type() == QEvent::MouseButtonRelease) {
            if (left) out.push_back({CM_LBUTTONUP, flags, at});
            if (right) out.push_back({CM_RBUTTONUP, flags, at});
        } else if (left) {
            // Qt sends the double-click in place of the second press, so the canvas sees down, up,
            // double-click, up.
            out.push_back({CM_LBUTTONDBLCLK, flags, at});
        }
        break;
    }
    case QEvent::Wheel: {
        auto* wheel = static_cast<QWheelEvent*>(event);
        // Horizontal movement stands in when there is no vertical one, since some platforms turn
        // the wheel sideways while Alt is held. A usual notch gives 120.
        const int delta = wheel->angleDelta().y() != 0 ? wheel->angleDelta().y() : wheel->angleDelta().x();
        // CanvasInput already turns Ctrl with the wheel away, but a modal loop calls Translate
        // directly and needs the same rule here.
        if (delta != 0 && !(wheel->modifiers() & Qt::ControlModifier))
            out.push_back({CM_MOUSEWHEEL, MouseFlags(wheel->buttons(), wheel->modifiers()), MakePointParam(delta, 0)});
        break;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        const uint32_t vk = VirtualKeyFromQt(key->key());
        if (event->type() == QEvent::KeyRelease) {
            // Some platforms report a held key as pairs of release and press. Ignoring these
            // releases keeps the key in keysDown_ until it is really let go.
            if (key->isAutoRepeat()) break;
            keysDown_.erase(vk);
            if (vk != 0) out.push_back({CM_KEYUP, vk, MakePointParam(1, 0)});
            break;
        }
        if (vk != 0) {
            // Inserting again on auto-repeat changes nothing in the set, yet every repeat still
            // gives its own CM_KEYDOWN.
            keysDown_.insert(vk);
            out.push_back({CM_KEYDOWN, vk, MakePointParam(1, 0)});
        }
        // A key held with Ctrl (and Shift) types nothing, whatever text the platform gives it (as
        // Qt's own edits take it); Ctrl with Alt is AltGr, which types.
        const Qt::KeyboardModifiers held = key->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
        if (held == Qt::ControlModifier || held == (Qt::ControlModifier | Qt::ShiftModifier)) break;
        const QString text = key->text();
        // Pressing A without modifiers gives CM_KEYDOWN with 0x41, then CM_CHAR with 0x61. A
        // character beyond the 16-bit range takes two messages: U+1F600 arrives as 0xD83D and
        // 0xDE00, which the receiver has to join.
        for (QChar unit : text) out.push_back({CM_CHAR, unit.unicode(), MakePointParam(1, 0)});
        break;
    }
    case QEvent::InputMethod: {
        auto* ime = static_cast<QInputMethodEvent*>(event);
        const QString commit = ime->commitString();
        // The strings are not attached here, because these messages may wait in a queue longer
        // than the strings would live. CanvasInput sends its own version, with a pointer to them,
        // while they exist.
        out.push_back({CM_IME_COMPOSITION, 0, commit.isEmpty() ? 0 : kImeResultString});
        for (QChar unit : commit) out.push_back({CM_CHAR, unit.unicode(), MakePointParam(1, 0)});
        break;
    }
    default:
        break;
    }
    return out;
}

bool CCanvasQtInput::Send(const CanvasMsg& msg)
{
    // A handler may run a loop or cause a nested CanvasInput, which clears backtab_ when it ends.
    // Restoring the value keeps Shift down for the remaining messages of the same Shift+Tab.
    const bool backtab = backtab_;
    const bool handled = input_->OnWndMsg(msg);
    backtab_ = backtab;
    // When no handler chose a cursor the default one is set, so a shape left from an earlier
    // position does not linger.
    if (msg.code == CM_SETCURSOR && !handled) SetCursorId(0);
    return handled;
}

// Answers for a key about to be matched against shortcuts. While a text is edited, Ctrl+G goes to
// the text unless it is in the kept list; Ctrl+C stays a shortcut and reaches the text as a
// command. Without an edited text the answer is false.
bool CCanvasQtInput::IsKeyForEditedText(const QKeyEvent& key) const
{
    CToolText* tool = editor_.GetCurrentToolId() == kToolText ? CurrentTextTool() : nullptr;
    if (tool == nullptr || !tool->IsEditing()) return false;
    // Alt and Meta keys stay the window's (its menus' and buttons' mnemonics).
    if (key.modifiers() & (Qt::AltModifier | Qt::MetaModifier)) return false;
    const QKeySequence pressed(key.keyCombination());
    for (const TCanvasKey& own : CanvasKeys())
        if (QKeySequence(own.key) == pressed) return false;  // acts on the text through its command
    for (const QKeySequence& kept : keptWhileEditing_)
        if (kept == pressed) return false;
    return true;
}

bool CCanvasQtInput::CanvasInput(QWidget* receiver, QEvent* event)
{
    // Must come before the usual handling: dispatching here would run a handler inside the one
    // whose loop is just ending. The queued messages are picked up by the next NextLoopMessage
    // call, which then returns without starting a loop.
    if (loopsClosing_ > 0 && CModalInputLoop::IsInputEvent(event)) {
        // The loop that ended has not returned yet: its successor takes this input, in order.
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();  // no shortcut runs while the loop holds the canvas
            return true;
        }
        for (const CanvasMsg& msg : Translate(receiver, event)) pending_.push_back(msg);
        return true;
    }
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // The canvas keys and the frame's keys stay shortcuts, except while a text is edited in
        // place: then the text takes the keys that are not the canvas's own or kept.
        if (IsKeyForEditedText(*static_cast<QKeyEvent*>(event))) {
            // Accepting a ShortcutOverride makes Qt deliver the key as an ordinary KeyPress to the
            // focus widget instead of triggering a shortcut.
            event->accept();
            return true;
        }
        return false;
    case QEvent::ContextMenu:
        // A right press has shown the menu already; the menu key shows it at the pointer.
        if (static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard)
            Send({CM_CONTEXTMENU, WindowParam(this), PointParam(pointer_)});
        return true;
    case QEvent::Wheel:
        if (static_cast<QWheelEvent*>(event)->modifiers() & Qt::ControlModifier) return false;  // the frame zooms
        break;
    default:
        break;
    }
    if (event->type() == QEvent::InputMethod) {
        // The composition's strings travel with the message; a result the canvas takes is not
        // typed again as characters.
        auto* ime = static_cast<QInputMethodEvent*>(event);
        // Lives on the stack and travels as a pointer, so it is valid only during the Send below;
        // a handler must copy what it wants to keep.
        TImeComposition strings{ime->preeditString().toStdU16String(), ime->commitString().toStdU16String()};
        // A commit takes precedence: an event with both committed and pre-edit text is flagged as
        // a result, while the pre-edit string still travels in the structure.
        const intptr_t flags = strings.result.empty() ? kImeCompositionString : kImeResultString;
        // Marks the dispatch as running, so a CanvasInput call nested inside it finds a depth
        // above one and leaves pending_ alone.
        ++inputDepth_;
        const bool taken = Send({CM_IME_COMPOSITION, reinterpret_cast<uintptr_t>(&strings), flags});
        if (!taken)
            for (char16_t unit : strings.result) Send({CM_CHAR, unit, MakePointParam(1, 0)});
        --inputDepth_;
        event->accept();
        return true;
    }
    // Set before translating and sending, so that IsKeyDown(VK_SHIFT) is true for the handlers
    // even if the platform leaves Shift out of the event's modifiers.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Backtab) backtab_ = true;
    const std::vector<CanvasMsg> messages = Translate(receiver, event);
    ++inputDepth_;
    for (const CanvasMsg& msg : messages) Send(msg);
    // What a modal loop took from Qt but left when it ended gets the usual processing now.
    while (inputDepth_ == 1 && !pending_.empty() && CModalInputLoop::RunningCount() == 0) {
        // Copied and removed before Send, since a loop started by the handler reads the same queue
        // and would otherwise get this message again.
        const CanvasMsg msg = pending_.front();
        pending_.pop_front();
        Send(msg);
    }
    --inputDepth_;
    backtab_ = false;
    // Everything the canvas translates is its own: Tab does not move the focus, the wheel does
    // not scroll twice.
    return !messages.empty() || event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease ||
           event->type() == QEvent::Wheel || event->type() == QEvent::InputMethod;
}

// ---- context menus ----

namespace {
void FillMenu(QMenu& menu, const std::vector<TMenuItem>& items, const std::function<void(int)>& run)
{
    for (const TMenuItem& item : items) {
        // Tested before the id, so an entry with children becomes a submenu even when its id is 0;
        // a childless entry with id 0 is a separator.
        if (!item.items.empty()) {
            FillMenu(*menu.addMenu(Str(item.textId)), item.items, run);
        } else if (item.id == 0) {
            menu.addSeparator();
        } else {
            QAction* action = menu.addAction(Str(item.textId));
            // The id marks the action as a command. ShowMenu's update pass skips actions without
            // data, which are the separators and the submenu titles.
            action->setData(item.id);
            const int id = item.id;
            QObject::connect(action, &QAction::triggered, &menu, [run, id] { run(id); });
        }
    }
}
}  // namespace

void CCanvasQtInput::ShowMenu(int32_t menuId, const std::vector<TMenuItem>& items, const POINT& at)
{
    lastMenuId_ = menuId;
    // Only one context menu is kept. Closing already schedules deletion through WA_DeleteOnClose,
    // and Qt allows deleteLater to be called again.
    if (menu_ != nullptr) {
        menu_->close();
        menu_->deleteLater();
    }
    menu_ = new QMenu(&wnd_);
    menu_->setAttribute(Qt::WA_DeleteOnClose);
    menu_->setObjectName(QStringLiteral("canvasMenu%1").arg(menuId));
    // A replaced menu is destroyed later, when menu_ may already point to its successor. Comparing
    // with the captured pointer keeps that late signal from clearing the new menu.
    connect(menu_, &QObject::destroyed, this, [this, m = menu_] {
        if (menu_ == m) menu_ = nullptr;
    });
    connect(menu_, &QMenu::aboutToShow, this, [this] {
        if (menu_ == nullptr) return;
        // The search is recursive, so commands inside submenus get their state as soon as the top
        // menu opens.
        for (QAction* action : menu_->findChildren<QAction*>()) {
            if (!action->data().isValid()) continue;
            CCmdUI ui(action->data().toInt());
            const CDesignInput::TCommandState state = input_->QueryCommand(ui.Id());
            // A command the canvas does not know keeps the action's default, enabled, because
            // route_ may lead to another target that handles it.
            if (state.handled) action->setEnabled(state.enabled);
        }
    });
    FillMenu(*menu_, items, [this](int id) {
        if (route_) route_(id);
    });
    // Shown without a nested loop: the command runs when the user picks it.
    menu_->popup(wnd_.viewport()->mapToGlobal(QPoint(at.x, at.y)));
}

QMenu* CCanvasQtInput::OpenMenu() const { return menu_; }

// ---- drops ----

namespace {
// The event type of the deferred update (registered once).
QEvent::Type DeferredUpdateEventType()
{
    // Registration hands out a new number per call, so the value is kept: posting, removing and
    // recognising the event must use the same one.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}
}  // namespace

void CCanvasQtInput::PostDeferredUpdate()
{
    // At most one pending: an update already queued is dropped and posted again behind the
    // events that came after it.
    QCoreApplication::removePostedEvents(this, DeferredUpdateEventType());
    // The event queue takes ownership of the event. If this object is destroyed first, Qt discards
    // the event with it.
    QCoreApplication::postEvent(this, new QEvent(DeferredUpdateEventType()));
}

bool CCanvasQtInput::event(QEvent* event)
{
    if (event->type() == DeferredUpdateEventType()) {
        // The document may have been closed between posting and delivery; the event is then used
        // up without a message.
        if (editor_.IsDocumentOpen()) Send({CM_DEFERREDUPDATE, 0, 0});
        return true;
    }
    return QObject::event(event);
}

bool CCanvasQtInput::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &wnd_ && event->type() == QEvent::InputMethodQuery) {
        // The input method composes only into a text being edited, beside its caret.
        auto* query = static_cast<QInputMethodQueryEvent*>(event);
        CToolText* tool = editor_.GetCurrentToolId() == kToolText ? CurrentTextTool() : nullptr;
        const bool editing = tool != nullptr && tool->IsEditing();
        // Answered even when no text is edited, with false, so that the input method stays off and
        // keys arrive as plain key events.
        if (query->queries() & Qt::ImEnabled) query->setValue(Qt::ImEnabled, editing);
        if (editing && (query->queries() & Qt::ImCursorRectangle)) {
            // The caret's box, as tall as its line.
            const RECT box = tool->GetCompositionRect();
            // The query was put to the window, so the caret's box has to be moved from viewport
            // coordinates into the window's.
            const QPoint p = wnd_.viewport()->mapTo(&wnd_, QPoint(box.left, box.top));
            // A caret without width or height still gets one pixel each way: left 100 and right
            // 100 give a width of 1, since an empty rectangle would mark no place.
            query->setValue(Qt::ImCursorRectangle,
                            QRect(p, QSize(std::max(box.right - box.left, 1), std::max(box.bottom - box.top, 1))));
        }
        if (editing && (query->queries() & Qt::ImFont)) {
            // The font of what is typed next.
            const CToolText::TCompositionFont f = tool->GetCompositionFont();
            QFont font(QString::fromStdU16String(f.face));
            // The size is in pixels, not points, so the screen's resolution does not scale it
            // again.
            font.setPixelSize(f.pixelSize);
            font.setBold(f.bold);
            font.setItalic(f.italic);
            query->setValue(Qt::ImFont, font);
        }
        query->accept();
        // A filtered event does not reach the window's own handler, so properties not answered
        // above stay without a value.
        return true;
    }
    if (watched == wnd_.viewport() && (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove ||
                                       event->type() == QEvent::Drop))
        return Drop(event);
    return QObject::eventFilter(watched, event);
}

// Serves entering, moving and dropping alike: the first two only say whether the drop would be
// taken, and the work is done on the Drop event. It returns true even for a refusal, since the
// event has been answered.
bool CCanvasQtInput::Drop(QEvent* event)
{
    // Valid for the enter and move events as well, because their Qt classes derive from
    // QDropEvent.
    auto* drop = static_cast<QDropEvent*>(event);
    const QMimeData* data = drop->mimeData();
    if (data != nullptr && data->hasFormat(QString::fromLatin1(kResourceDragMime))) {
        // A resource element: only a live token of this process is taken.
        const QByteArray raw = data->data(QString::fromLatin1(kResourceDragMime));
        const std::optional<ResourceDragData> drag =
            DecodeResourceDrag(std::string_view(raw.constData(), size_t(raw.size())));
        const kepObj* object = nullptr;
        // A token means something only in the process that made it, so the process id is compared
        // before it is resolved. A failed decode or an unset resolver leaves object null, which
        // refuses the drag.
        if (drag && drag->processId == QCoreApplication::applicationPid() && resourceResolver_)
            object = resourceResolver_(drag->token);
        if (object == nullptr || CModalInputLoop::RunningCount() > 0) {
            drop->ignore();
            return true;
        }
        drop->acceptProposedAction();
        if (event->type() != QEvent::Drop) return true;
        const QPoint p = drop->position().toPoint();
        // The object was resolved again for this very event, not kept from the drag's start, so an
        // element the resolver has stopped knowing in the meantime is refused above.
        input_->OnDropResource(object, POINT{p.x(), p.y()});
        return true;
    }
    std::vector<std::string> paths;
    if (data != nullptr && data->hasUrls()) {
        // Addresses that are not local files are passed over. A mixed drag is taken for its local
        // files alone; one without any is refused.
        for (const QUrl& url : data->urls())
            if (url.isLocalFile()) paths.push_back(QDir::toNativeSeparators(url.toLocalFile()).toStdString());
    }
    if (paths.empty() || CModalInputLoop::RunningCount() > 0) {
        drop->ignore();
        return true;
    }
    drop->acceptProposedAction();
    if (event->type() != QEvent::Drop) return true;
    const QPoint p = drop->position().toPoint();
    input_->OnDropFiles(paths, POINT{p.x(), p.y()});
    return true;
}

// ---- the canvas window ----

void CCanvasQtInput::SetScrollBar(bool vertical, const TScrollBarState& state, bool redraw)
{
    // A copy is kept because GetScrollBar answers from bars_ rather than from the widget; index 1
    // is vertical, 0 horizontal.
    bars_[vertical ? 1 : 0] = state;
    wnd_.SetScrollBar(vertical, state, redraw);
}

bool CCanvasQtInput::HasKeyboardFocus() const { return wnd_.HasKeyboardFocus(); }
IOverlayPainter* CCanvasQtInput::BeginPaint() { return wnd_.BeginPaint(); }
void CCanvasQtInput::EndPaint(IOverlayPainter* painter) { wnd_.EndPaint(painter); }
RECT CCanvasQtInput::GetClientRect() const { return wnd_.ClientRect(); }
TScrollBarState CCanvasQtInput::GetScrollBar(bool vertical) const { return bars_[vertical ? 1 : 0]; }

void CCanvasQtInput::SetCursorId(int32_t id)
{
    // An unknown id falls back to 0, and the stored value is the one really shown.
    cursorId_ = CCursorLibrary::IsKnownId(id) ? id : 0;
    wnd_.viewport()->setCursor(CCursorLibrary::Instance().Cursor(cursorId_));
}

bool CCanvasQtInput::SetFigureCursor(const TFigureCursor& figure)
{
    QPixmap picture(kFigureCursorSize, kFigureCursorSize);
    picture.fill(Qt::transparent);
    {
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setBrush(Qt::NoBrush);
        // The box's right and bottom edges are exclusive, while QRect built from two points
        // includes both. A box from 0 to 32 becomes corners 0 and 31, still 32 wide.
        const QRect box(QPoint(figure.box.left, figure.box.top), QPoint(figure.box.right - 1, figure.box.bottom - 1));
        QPolygon corners;
        for (const POINT& c : figure.corners) corners << QPoint(c.x, c.y);
        // The order matters: the thin black line is drawn over the wide white one, leaving a white
        // pixel on either side.
        for (const auto& [colour, width] : {std::pair{Qt::white, 3}, std::pair{Qt::black, 1}}) {
            p.setPen(QPen(colour, width));
            if (figure.ellipse)
                p.drawEllipse(box);
            else
                p.drawPolygon(corners);
        }
    }
    // A drawn figure has no id in the cursor library, so the previous id must not remain.
    cursorId_ = 0;
    wnd_.viewport()->setCursor(QCursor(picture, figure.hotspot.x, figure.hotspot.y));
    return true;
}

// The position from the last translated mouse event, not the live one, so it agrees with the
// message being handled.
POINT CCanvasQtInput::GetCursorPos() const { return pointer_; }

bool CCanvasQtInput::IsKeyDown(uint32_t vk) const
{
    if (vk == VK_SHIFT && (backtab_ || (modifiers_ & Qt::ShiftModifier))) return true;
    if (vk == VK_CONTROL && (modifiers_ & Qt::ControlModifier)) return true;
    if (vk == VK_MENU && (modifiers_ & Qt::AltModifier)) return true;
    // Modifiers are judged by the last input event alone. An entry in keysDown_ could be stale,
    // for instance when Shift was released while another window had the keyboard.
    if (vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU) return false;  // the modifiers say
    if (vk == VK_LBUTTON) return (QGuiApplication::mouseButtons() & Qt::LeftButton) != 0;
    if (vk == VK_RBUTTON) return (QGuiApplication::mouseButtons() & Qt::RightButton) != 0;
    return keysDown_.count(vk) != 0;
}

bool CCanvasQtInput::IsAnyCaptureHeld() const
{
    // The capture here is a flag of this object and not a Qt mouse grab, so a grab held by another
    // widget has to be asked for separately.
    return capture_ || CModalInputLoop::RunningCount() > 0 || QWidget::mouseGrabber() != nullptr;
}

void CCanvasQtInput::SetFocus() { wnd_.setFocus(Qt::MouseFocusReason); }

void CCanvasQtInput::ActivateTopLevel()
{
    QWidget* top = wnd_.window();
    if (top == nullptr) return;
    // A minimised window must be restored first; raising it would not bring it back on screen.
    if (top->isMinimized()) top->showNormal();
    top->raise();
    top->activateWindow();
}

// Gives a handler's own loop one message per call and waits in a Qt modal loop only when the queue
// is empty. A mouse move queues two messages: the first call waits and returns CM_SETCURSOR, the
// next returns CM_MOUSEMOVE at once. False tells the caller to end its loop.
bool CCanvasQtInput::NextLoopMessage(TLoopMessage& out)
{
    out.forCanvas = true;
    if (pending_.empty()) {
        // The callback has to stop a loop that does not exist yet when the callback is created, so
        // it goes through a pointer filled in afterwards.
        CModalInputLoop* running = nullptr;
        CModalInputLoop loop(&wnd_, [this, &running](QWidget* receiver, QEvent* event) {
            if (event->type() == QEvent::ShortcutOverride) {
                event->accept();  // no shortcut runs while the loop holds the canvas
                return CModalInputLoop::Verdict::Consume;
            }
            for (const CanvasMsg& msg : Translate(receiver, event)) pending_.push_back(msg);
            // An event without messages, such as an auto-repeated release, leaves the queue empty
            // and the loop waiting.
            if (!pending_.empty() && running != nullptr) running->Quit();
            return CModalInputLoop::Verdict::Consume;
        });
        running = &loop;
        // Raised around the whole of Exec, so it also covers the moment after the loop has stopped
        // taking input but before control is back here.
        ++loopsClosing_;
        const CModalInputLoop::EndReason reason = loop.Exec();
        --loopsClosing_;
        // Input already queued goes first; the reason for the end matters only when there is
        // nothing to return.
        if (pending_.empty()) {
            switch (reason) {
            case CModalInputLoop::EndReason::Escape:
                // The loop ends on Escape without passing it to the callback's queue, so the key
                // is put in here for the handler to cancel on.
                pending_.push_back({CM_KEYDOWN, VK_ESCAPE, MakePointParam(1, 0)});
                break;
            case CModalInputLoop::EndReason::Deactivated:
            case CModalInputLoop::EndReason::AppInactive:
                if (!capture_) return false;
                // The capture is lost: the loop hears it and ends.
                capture_ = false;
                pending_.push_back({CM_CAPTURECHANGED, 0, 0});
                break;
            default:
                capture_ = false;
                return false;  // the application ends, the canvas went away, or a loop already runs
            }
        }
    }
    out.msg = pending_.front();
    pending_.pop_front();
    return true;
}

void CCanvasQtInput::DispatchNormally(const TLoopMessage& message)
{
    if (message.forCanvas) Send(message.msg);
}

void CCanvasQtInput::SendToCanvas(const CanvasMsg& msg) { Send(msg); }

void CCanvasQtInput::Invalidate(const RECT* rect) { wnd_.Invalidate(rect); }
void CCanvasQtInput::UpdateNow() { wnd_.viewport()->update(); }
// Milliseconds cut to 32 bits wrap after about 49.7 days; unsigned subtraction of two readings
// still gives the right interval across the wrap.
uint32_t CCanvasQtInput::TickCount() const { return static_cast<uint32_t>(Clock().elapsed()); }

void CCanvasQtInput::StartCaretBlink(std::function<void()> tick)
{
    if (caretTimer_ == nullptr) {
        // Created once and reused: the connected lambda reads caretTick_ at each timeout, so a new
        // callback needs no new connection.
        caretTimer_ = new QTimer(this);
        connect(caretTimer_, &QTimer::timeout, this, [this] {
            if (caretTick_) caretTick_();
        });
    }
    // Stopped before the callback is replaced; starting again below gives the caret a full
    // half-cycle from now.
    caretTimer_->stop();
    caretTick_ = std::move(tick);
    // The flash time is a whole cycle: shown for one half, hidden for the other.
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    // A cycle of 1060 ms gives a tick every 530 ms. Values up to 1 are left out because half of 1
    // is 0 in integers, and a zero interval would fire without pause.
    if (flash > 1 && caretTick_) caretTimer_->start(flash / 2);
}

void CCanvasQtInput::StopCaretBlink()
{
    if (caretTimer_ != nullptr) caretTimer_->stop();
    caretTick_ = nullptr;
}

// ---- commands ----

bool CCanvasQtInput::OnCommand(int id)
{
    if (id == ID_TOOL_TEXT) {
        if (CModalInputLoop::RunningCount() == 0 && !editor_.IsPreviewRunning()) RunAddTextCommand();
        // Reported as handled even when a running loop or preview prevents it, so the command does
        // not travel on to another target.
        return true;
    }
    // False lets the frame offer the command elsewhere; only commands the canvas knows become
    // messages.
    if (!input_->QueryCommand(id).handled) return false;
    return Send({CM_COMMAND, static_cast<uintptr_t>(id), 0});
}

bool CCanvasQtInput::OnUpdateCommand(CCmdUI& ui)
{
    if (ui.Id() == ID_TOOL_TEXT) {
        // The text command does not go through QueryCommand, so its state is worked out here from
        // the document and the current frame.
        ui.Enable(editor_.IsDocumentOpen() && editor_.CanEditCurrentFrame());
        return true;
    }
    const CDesignInput::TCommandState state = input_->QueryCommand(ui.Id());
    if (!state.handled) return false;
    ui.Enable(state.enabled);
    if (state.checked) ui.SetCheck(1);
    return true;
}

// Has to name the same commands as OnCommand and OnUpdateCommand, including the text tool they
// treat apart.
bool CCanvasQtInput::HasCommand(int id) const { return id == ID_TOOL_TEXT || input_->QueryCommand(id).handled; }
