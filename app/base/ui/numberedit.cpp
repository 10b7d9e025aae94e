/*
 * Checks what users enter into dialog edits, in two ways. CSmartEdit and the number edits built on
 * it let the text be typed freely and check it in Commit, reached by Enter, loss of focus or the
 * end of a slider move: Validate corrects the text, SyncValue stores it and clears the modified
 * flag, then committed() goes out. CNumEdit instead tests the text an input would produce before
 * letting it in. A slider and its edit hold pointers to each other; the slider writes positions
 * into the edit, and a user's commit moves the slider.
 */
#include "app/base/ui/numberedit.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "app/base/ui/uistrings.h"
#include "app/base/ui/windowhooks.h"
#include "platform/uiservices.h"

namespace {

std::u16string ToU16(const QString& text) { return text.toStdU16String(); }
QString FromU16(const std::u16string& text) { return QString::fromStdU16String(text); }

}  // namespace

// ---- CSmartEdit ----

CSmartEdit::CSmartEdit(QWidget* parent) : QLineEdit(parent) {
    // textEdited comes from the user's input, not from setText. Text set by the program therefore
    // leaves the flag alone, and code that acts for the user, such as OnSliderPosChanged, has to
    // call SetModified itself.
    connect(this, &QLineEdit::textEdited, this, [this] { m_modified = true; });
}

void CSmartEdit::SetText(const QString& text) {
    // Setting an equal text again would move the cursor to the end and drop the selection, so it
    // is skipped for shorter texts.
    if (text.size() >= 256 || text != this->text()) setText(text);
    SyncValue();
}

bool CSmartEdit::Commit(bool) {
    // Without a change there is no validation and no signal, so tabbing through an edit announces
    // nothing.
    if (!m_modified) return true;
    const bool valid = Validate();
    if (!valid) SelectAllAndFocus(m_report);
    // Comes after Validate, which may have replaced the text, and before the signal, so that
    // listeners find the new value stored and the flag cleared.
    SyncValue();
    emit committed();
    return valid;
}

void CSmartEdit::SelectAllAndFocus(bool takeFocus) {
    selectAll();
    if (takeFocus && !hasFocus()) {
        // The focus comes back after the change that is under way has finished.
        QPointer<CSmartEdit> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self && self->isVisible()) self->setFocus(Qt::OtherFocusReason);
        });
    }
}

QPushButton* CSmartEdit::DefaultButton() const {
    for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget()) {
        if (auto* dialog = qobject_cast<QDialog*>(w)) {
            const auto buttons = dialog->findChildren<QPushButton*>();
            for (QPushButton* b : buttons) {
                if (b->isDefault() && b->isEnabled() && b->isVisible()) return b;
            }
            // The search ends at the nearest dialog even when it has no usable default button; a
            // button of an outer dialog is not pressed instead.
            return nullptr;
        }
    }
    return nullptr;
}

void CSmartEdit::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        const bool inCombo = qobject_cast<QComboBox*>(parentWidget()) != nullptr;
        if (Commit(true)) {
            if (QPushButton* button = DefaultButton()) button->click();
        }
        if (inCombo) {
            // Inside a combo box the key also goes on to QLineEdit, whose returnPressed signal the
            // combo box relies on. Elsewhere it is accepted here, so the dialog does not handle
            // the same Enter a second time.
            QLineEdit::keyPressEvent(event);
        } else {
            event->accept();
        }
        return;
    }
    case Qt::Key_Escape:
        // In a dialog Esc closes it, as everywhere: what was typed is dropped first, so that
        // closing takes nothing over (and reports nothing). Elsewhere it does nothing.
        if (qobject_cast<QDialog*>(window()) != nullptr) {
            m_modified = false;
            event->ignore();
            return;
        }
        event->accept();
        return;
    default: break;
    }
    // In the main window Undo and Redo are the document's (Undo first commits this edit).
    if (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo)) {
        if (IUndoRouter* router = FindUndoRouter(this)) {
            // The argument is true for Redo and false for Undo. Without a router the key falls
            // through to the line edit's own undo.
            router->RouteUndo(event->matches(QKeySequence::Redo));
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void CSmartEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // A pop-up (the edit's own context menu) borrows the focus without ending the edit.
    if (event->reason() == Qt::PopupFocusReason) return;
    Commit(true);
}

// True says that an edit had the focus, not that its text was changed or valid: Commit's result is
// dropped.
bool CommitFocusedSmartEdit() {
    auto* edit = qobject_cast<CSmartEdit*>(QApplication::focusWidget());
    if (edit == nullptr) return false;
    edit->Commit(true);
    return true;
}

// ---- CNumberEdit ----

CNumberEdit::CNumberEdit(QWidget* parent) : CSmartEdit(parent) {}

// Until one of the two range setters has run, the mode is kNone, which Validate and SyncValue
// treat like kDecimal.
void CNumberEdit::SetIntRange(int32_t minimum, int32_t maximum, int32_t value, bool allowEmpty, bool report) {
    m_mode = Mode::kInteger;
    m_int = IntRange{minimum, maximum, value, allowEmpty};
    m_report = report;
    setMaxLength(IntTextLimit(minimum, maximum));
}

void CNumberEdit::SetDoubleRange(int32_t precision, double minimum, double maximum, double value, bool allowEmpty,
                                 bool report) {
    m_mode = Mode::kDecimal;
    m_double = DoubleRange{precision, minimum, maximum, value, allowEmpty};
    m_report = report;
    setMaxLength(DoubleTextLimit(precision, minimum, maximum));
}

int32_t CNumberEdit::GetInt() const { return ReadIntClamped(ToU16(text()), m_int); }

// Unlike GetInt, this does not clamp: with a range of 0 to 10 and the text 12 it returns 12. The
// stored value is used only when the text does not parse.
double CNumberEdit::GetDouble() const { return GetEditDouble(*this).value_or(m_double.value); }

// Validate looks at m_report before it queues a message, so the flag is lowered for this one call
// and then restored. The modified flag and the stored value stay as they were, since SyncValue is
// not called.
void CNumberEdit::UpdateTextSilently() {
    const bool report = m_report;
    m_report = false;
    Validate();
    m_report = report;
}

bool CNumberEdit::Validate() {
    const std::u16string current = ToU16(text());
    const NumberCheck check =
        m_mode == Mode::kInteger ? CheckIntText(current, m_int) : CheckDoubleText(current, m_double);
    // setText does not raise textEdited, so a correction does not count as a new change by the
    // user.
    if (check.replacement) setText(FromU16(*check.replacement));
    if (m_report) {
        switch (check.message) {
        case NumberMessage::kNone: break;
        case NumberMessage::kRequiredInt:
        case NumberMessage::kClampedInt:
            // The enumerator's value is itself the string-table id of the format, so the
            // NumberMessage values used here must stay equal to those ids.
            Report(FormatStr(static_cast<int>(check.message), m_int.minimum, m_int.maximum));
            break;
        case NumberMessage::kRequiredDouble:
        case NumberMessage::kClampedDouble:
            Report(FormatStr(static_cast<int>(check.message), m_double.minimum, m_double.maximum));
            break;
        case NumberMessage::kNotANumber: Report(FormatStr(kStrNotANumber, FromU16(check.messageText))); break;
        }
    }
    return check.accepted;
}

void CNumberEdit::SyncValue() {
    CSmartEdit::SyncValue();
    const std::u16string current(TrimSpaces(ToU16(text())));
    if (m_mode == Mode::kInteger) {
        // Text that does not parse leaves the old stored value in place. A parsed number beyond 32
        // bits is held at the limit: 3000000000 is stored as 2147483647.
        if (const auto v = ParseWholeInteger(current))
            m_int.value = static_cast<int32_t>(std::clamp<int64_t>(*v, INT32_MIN, INT32_MAX));
    } else if (const auto d = ParseWholeDouble(current)) {
        m_double.value = *d;
    }
}

// Returns false for any changed text, even a valid one. keyPressEvent presses the default button
// only on true, so the first Enter commits and a second one, finding nothing modified, presses the
// button.
bool CNumberEdit::Commit(bool) {
    if (!IsModified()) return true;
    if (!Validate()) SelectAllAndFocus(m_report);
    SyncValue();
    emit committed();
    return false;
}

void CNumberEdit::Report(const QString& message) {
    // A non-empty m_pending means a timer is already running. A newer message then just replaces
    // the text, and that timer shows it.
    const bool waiting = !m_pending.isEmpty();
    m_pending = message;
    if (waiting) return;  // one box for the latest message
    QPointer<CNumberEdit> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) self->ShowPending();
    });
}

void CNumberEdit::ShowPending() {
    if (m_pending.isEmpty()) return;
    const QString text = m_pending;
    // Cleared before the box opens, so a message reported while it is up finds nothing pending and
    // starts a timer of its own.
    m_pending.clear();
    GetUiServices().MessageBox(text.toStdString(), Str(kStrAppName).toStdString(), MB_OK | MB_ICONWARNING);
}

std::optional<int> CNumberEdit::OnSliderPosInit() {
    // The signal goes first, so a directly connected listener can still set the handler that is
    // asked next.
    emit sliderInit();
    return m_sliderInit ? m_sliderInit() : std::nullopt;
}

bool CNumberEdit::OnSliderPosChanged(int position) {
    const QString shown = QString::number(position);
    // A position equal to the shown text changes nothing and does not mark the edit, so the end of
    // tracking then has nothing to commit. Otherwise the flag is set by hand, because setText does
    // not do it.
    if (shown != text()) {
        setText(shown);
        repaint();
        SetModified(true);
    }
    return true;
}

void CNumberEdit::OnSliderEndTracking() {
    // Passes false, so CNumberEditEx::Commit does not move the slider that the value has just come
    // from.
    if (IsModified()) Commit(false);
}

// ---- CNumberEditEx and CSliderCtrlEx ----

void CNumberEditEx::UpdateSlider() {
    // While the handle is not held down, setValue does not emit sliderMoved, so the new position
    // is not written back into the edit.
    if (m_slider != nullptr) m_slider->setValue(GetInt());
}

bool CNumberEditEx::Commit(bool fromUser) {
    const bool result = CNumberEdit::Commit(fromUser);
    // Runs for unchanged text too, which brings the slider back in line with the edit on each
    // Enter or loss of focus.
    if (fromUser) UpdateSlider();
    return result;
}

CSliderCtrlEx::CSliderCtrlEx(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent) {
    // sliderMoved is emitted only while the handle is held down. Arrow keys and clicks on the
    // channel do not raise it, so keyPressEvent and mouseReleaseEvent pass their positions on
    // themselves.
    connect(this, &QSlider::sliderMoved, this, [this](int position) {
        if (m_edit == nullptr) return;
        m_edit->OnSliderPosChanged(position);
        m_dragged = true;
    });
}

void CSliderCtrlEx::SetBuddy(CNumberEditEx* edit) {
    // The old edit is let go only if it still points to this slider; another slider may have been
    // paired with it since.
    if (m_edit != nullptr && m_edit->m_slider == this) m_edit->m_slider = nullptr;
    m_edit = edit;
    if (m_edit != nullptr) m_edit->m_slider = this;
}

void CSliderCtrlEx::mousePressEvent(QMouseEvent* event) {
    m_pressed = true;
    m_dragged = false;
    QSlider::mousePressEvent(event);
}

void CSliderCtrlEx::mouseReleaseEvent(QMouseEvent* event) {
    // The base class goes first, so that value() below is the final position.
    QSlider::mouseReleaseEvent(event);
    if (!m_pressed) return;
    m_pressed = false;
    if (m_edit == nullptr) return;
    // A press on the handle without moving it takes this path as well; the position then normally
    // equals the text and nothing is marked.
    if (!m_dragged) m_edit->OnSliderPosChanged(value());  // a click on the channel
    m_dragged = false;
    EndTracking();
}

// The edit gets the selection and the focus even when the value stayed the same; only the commit
// depends on a change.
void CSliderCtrlEx::EndTracking() {
    if (m_edit == nullptr) return;
    m_edit->selectAll();
    m_edit->setFocus(Qt::OtherFocusReason);
    m_edit->OnSliderEndTracking();
}

void CSliderCtrlEx::keyPressEvent(QKeyEvent* event) {
    // The base class moves the slider first, so value() is already the new position. Each key
    // press is then a complete change with its own commit, and the focus is not handed to the edit
    // as it is after a mouse move.
    QSlider::keyPressEvent(event);
    switch (event->key()) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (m_edit == nullptr) return;
        m_edit->OnSliderPosChanged(value());
        m_edit->OnSliderEndTracking();
        break;
    default: break;
    }
}

std::optional<double> GetEditDouble(const QLineEdit& edit) { return ParseWholeDouble(ToU16(edit.text())); }

void SetEditDouble(QLineEdit& edit, double value, int precision, bool trimZeros) {
    // Uses plain setText, so on a CSmartEdit neither the modified flag nor the stored value
    // follows; CSmartEdit::SetText is the call that takes the value over.
    edit.setText(FromU16(FormatDouble(value, precision, trimZeros)));
}

std::optional<double> GetDlgItemDouble(const QWidget* dialog, int controlId) {
    // Control 1001 is the line edit whose object name is "1001", at any depth below the dialog. A
    // missing edit and an unreadable text both give nothing, so the caller cannot tell them apart.
    const auto* edit = dialog ? dialog->findChild<const QLineEdit*>(QString::number(controlId)) : nullptr;
    if (edit == nullptr) return std::nullopt;
    return GetEditDouble(*edit);
}

void SetDlgItemDouble(QWidget* dialog, int controlId, double value, int precision, bool trimZeros) {
    auto* edit = dialog ? dialog->findChild<QLineEdit*>(QString::number(controlId)) : nullptr;
    if (edit != nullptr) SetEditDouble(*edit, value, precision, trimZeros);
}

// ---- CNumEdit ----

CNumEdit::CNumEdit(QWidget* parent) : QLineEdit(parent) {
    // Dropped text would get in without passing WouldAccept.
    setAcceptDrops(false);
    connect(this, &QLineEdit::textChanged, this, &CNumEdit::OnTextChanged);
}

// The bounds may come in either order: 10 and 1 give the range 1 to 10. Text already in the edit
// is not checked again.
void CNumEdit::SetRange(int32_t minimum, int32_t maximum) {
    m_minimum = std::min(minimum, maximum);
    m_maximum = std::max(minimum, maximum);
}

std::optional<int32_t> CNumEdit::ParseValue(const QString& text) const { return ParseNumEditValue(ToU16(text), m_minimum); }

std::optional<int32_t> CNumEdit::GetValue() const { return ParseValue(text()); }

bool CNumEdit::SetText(const QString& text) {
    if (!NumEditAccepts(ToU16(text), m_minimum, m_maximum)) return false;
    setText(text);
    return true;
}

QString CNumEdit::HintText() const { return FormatStr(kStrIntegerRangeHint, m_minimum, m_maximum); }

// Builds the whole text as it would be after the input and judges that, not the inserted part.
// With the range 0 to 100, typing 5 after 12 gives 125 and is refused; with the 1 selected it
// gives 52 and is taken.
bool CNumEdit::WouldAccept(const QString& inserted) const {
    QString candidate = text();
    if (hasSelectedText()) {
        candidate.replace(selectionStart(), selectedText().size(), inserted);
    } else {
        candidate.insert(cursorPosition(), inserted);
    }
    // QLineEdit would cut an overlong text to fit, leaving a text that was not the one checked, so
    // the input is refused as a whole.
    if (maxLength() > 0 && candidate.size() > maxLength()) return false;
    return NumEditAccepts(ToU16(candidate), m_minimum, m_maximum);
}

void CNumEdit::Paste() {
    const QString clip = QApplication::clipboard()->text();
    if (clip.isEmpty()) return;
    if (!WouldAccept(clip)) {
        emit hintRequested(HintText());
        return;
    }
    // insert() replaces the selection or adds at the cursor, just as WouldAccept built its
    // candidate.
    insert(clip);
}

void CNumEdit::keyPressEvent(QKeyEvent* event) {
    // Handled before the printable test: the shortcut would otherwise reach QLineEdit, which
    // pastes without asking WouldAccept.
    if (event->matches(QKeySequence::Paste)) {
        if (!isReadOnly()) Paste();
        event->accept();
        return;
    }
    const QString typed = event->text();
    // Backspace (0x08) and Delete (0x7F) do not count as printable and go to QLineEdit unchecked,
    // as do Ctrl and Meta shortcuts.
    const bool printable = !typed.isEmpty() && std::all_of(typed.begin(), typed.end(), [](QChar c) {
        return c.unicode() >= 0x20 && c.unicode() != 0x7F;
    });
    if (printable && (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) == 0) {
        if (!WouldAccept(typed)) {
            emit hintRequested(HintText());
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void CNumEdit::inputMethodEvent(QInputMethodEvent* event) {
    // Only committed text is checked; a composition still in progress passes through.
    const QString commit = event->commitString();
    if (!commit.isEmpty() && !WouldAccept(commit)) {
        emit hintRequested(HintText());
        QInputMethodEvent cleared;  // the composition ends, nothing is inserted
        QLineEdit::inputMethodEvent(&cleared);
        event->accept();
        return;
    }
    QLineEdit::inputMethodEvent(event);
}

void CNumEdit::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu();
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (QAction* action : menu->actions()) {
        if (action->objectName() == QLatin1String("edit-paste")) {
            // The standard Paste action is wired to QLineEdit's own paste. That connection is cut
            // and replaced, so the menu follows the same check as the keyboard.
            action->disconnect(this);
            disconnect(action, nullptr, this, nullptr);
            connect(action, &QAction::triggered, this, &CNumEdit::Paste);
        }
    }
    menu->popup(event->globalPos());
}

void CNumEdit::OnTextChanged(const QString& text) {
    if (!text.isEmpty()) return;
    // This setText calls the slot again through textChanged, and the test above ends that call
    // because the text is no longer empty. Selecting the filler lets the next typed digit replace
    // it.
    setText(QString::fromStdU16String(NumEditEmptyText(m_minimum)));
    selectAll();
    emit hintRequested(QString());
}
