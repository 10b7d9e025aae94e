#pragma once
// The edit controls of the program's dialogs.
//
// CSmartEdit: a line edit that keeps Enter for itself, tracks whether the user changed its text,
// and validates and commits the text on Enter or when it loses the focus; every commit of a
// changed text is announced by committed(). Esc drops what was typed and closes the dialog (it
// does nothing in an edit outside a dialog). Enter on a text that needs no commit presses
// the dialog's default button (so the first Enter in a changed number edit commits, the second
// presses the button).
// CNumberEdit: an integer or decimal number with a range; a text outside it is corrected (the
// nearer bound or the stored value) and, with the report flag, the user is told through the
// process's CUiServices message box, shown from a zero timer after the focus change finished.
// CNumberEditEx with CSliderCtrlEx: a number edit and a slider that move each other.
// CNumEdit: an integer edit that refuses, key by key (typing, input methods, paste), any text
// that would not be a number in its range, and asks for a hint instead (hintRequested()).
// Numbers are read and written in the C locale.
//
// Thread safety: user-interface thread only.

#include <QLineEdit>
#include <QPointer>
#include <QSlider>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

#include "panels/numbertext.h"
#include "app/base/ui/sliderbuddy.h"

class QPushButton;

class CSmartEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CSmartEdit(QWidget* parent = nullptr);

    bool IsModified() const { return m_modified; }
    void SetModified(bool modified) { m_modified = modified; }
    bool ReportsErrors() const { return m_report; }

    // Checks and corrects the text; true when it was acceptable.
    virtual bool Validate() { return true; }
    // After the text was set: takes it over as the current value.
    virtual void SyncValue() { m_modified = false; }
    // Validates and takes over a changed text and announces it; true when the text was valid
    // (or unchanged).
    virtual bool Commit(bool fromUser);

    // Sets the text as the program does: replaced only when it differs (texts of 256 characters
    // or more always), then the value is taken over either way.
    void SetText(const QString& text);

    // The default button Enter presses: the dialog's default push button (none outside a dialog).
    QPushButton* DefaultButton() const;

signals:
    // A changed text was committed (valid or corrected).
    void committed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // Selects the whole text, scrolls it into view and, when asked, takes the focus back.
    void SelectAllAndFocus(bool takeFocus);

    bool m_report = false;

private:
    bool m_modified = false;
};

class CNumberEdit : public CSmartEdit, public ISliderBuddy {
    Q_OBJECT
public:
    enum class Mode { kNone, kInteger, kDecimal };

    explicit CNumberEdit(QWidget* parent = nullptr);

    // Integer (decimal) mode with the range, the stored value and the flags; sets the text limit,
    // leaves the shown text.
    void SetIntRange(int32_t minimum, int32_t maximum, int32_t value, bool allowEmpty, bool report);
    void SetDoubleRange(int32_t precision, double minimum, double maximum, double value, bool allowEmpty, bool report);
    // The trimmed text's leading integer clamped to the range; empty text gives the stored value.
    int32_t GetInt() const;
    // The text as a decimal number; the stored value when the whole text is not one.
    double GetDouble() const;
    // Corrects the text without a message.
    void UpdateTextSilently();
    Mode GetMode() const { return m_mode; }
    int32_t StoredInt() const { return m_int.value; }
    double StoredDouble() const { return m_double.value; }
    // The message waiting for the zero timer (empty when none).
    const QString& PendingMessage() const { return m_pending; }

    bool Validate() override;
    void SyncValue() override;
    bool Commit(bool fromUser) override;

    // The owner's answer when a slider opens on the edit (none, or no handler: the slider reads
    // the edit's text).
    void SetSliderInitHandler(std::function<std::optional<int>()> handler) { m_sliderInit = std::move(handler); }
    // The slider's side (sliderbuddy.h): the position is shown at once as a change of the user's;
    // the end of tracking commits a changed text once.
    std::optional<int> OnSliderPosInit() override;
    bool OnSliderPosChanged(int position) override;
    void OnSliderEndTracking() override;

signals:
    // A slider opens on the edit (before the handler answers).
    void sliderInit();

private:
    void Report(const QString& message);
    void ShowPending();

    Mode m_mode = Mode::kNone;
    IntRange m_int;
    DoubleRange m_double;
    QString m_pending;
    std::function<std::optional<int>()> m_sliderInit;
};

class CSliderCtrlEx;

class CNumberEditEx : public CNumberEdit {
    Q_OBJECT
public:
    explicit CNumberEditEx(QWidget* parent = nullptr) : CNumberEdit(parent) {}
    // The slider's position becomes GetInt().
    void UpdateSlider();
    bool Commit(bool fromUser) override;
    CSliderCtrlEx* Slider() const { return m_slider; }

private:
    friend class CSliderCtrlEx;
    QPointer<CSliderCtrlEx> m_slider;  // owned by the dialog; set through CSliderCtrlEx::SetBuddy
};

class CSliderCtrlEx : public QSlider {
    Q_OBJECT
public:
    explicit CSliderCtrlEx(Qt::Orientation orientation, QWidget* parent = nullptr);
    // Pairs the slider and the edit in both directions (null: unpairs).
    void SetBuddy(CNumberEditEx* edit);
    CNumberEditEx* Buddy() const { return m_edit; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void EndTracking();

    QPointer<CNumberEditEx> m_edit;  // owned by the dialog
    bool m_dragged = false;
    bool m_pressed = false;
};

// An edit's text as a C-locale decimal number; nothing when the whole text is not one.
std::optional<double> GetEditDouble(const QLineEdit& edit);
// Sets the edit's text to the value with precision decimals, the trailing zeros optionally cut.
void SetEditDouble(QLineEdit& edit, double value, int precision, bool trimZeros);
// The same for the line edit of a dialog whose object name is the control id (nothing, and no
// change, when the dialog has none).
std::optional<double> GetDlgItemDouble(const QWidget* dialog, int controlId);
void SetDlgItemDouble(QWidget* dialog, int controlId, double value, int precision, bool trimZeros);

class CNumEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CNumEdit(QWidget* parent = nullptr);

    void SetRange(int32_t minimum, int32_t maximum);
    int32_t Minimum() const { return m_minimum; }
    int32_t Maximum() const { return m_maximum; }
    // The text read by ParseValue; nothing when it does not read.
    std::optional<int32_t> GetValue() const;
    // The edit's reading rule (see ParseNumEditValue).
    std::optional<int32_t> ParseValue(const QString& text) const;
    // Sets the text only when it reads and lies in the range; false when the text stayed.
    bool SetText(const QString& text);
    // Whether the text would be taken in place of the selection (or at the cursor).
    bool WouldAccept(const QString& inserted) const;
    // Pastes the clipboard's text when the result is taken, else asks for the hint.
    void Paste();
    // "Enter an integer between <minimum> and <maximum>."
    QString HintText() const;

signals:
    // A refused input asks the owner to show the hint; an empty text hides it.
    void hintRequested(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void OnTextChanged(const QString& text);

    int32_t m_minimum = -32768;
    int32_t m_maximum = 32767;
};

// Commits the focused CSmartEdit, if the focus is in one (Undo's first step); true when one was.
bool CommitFocusedSmartEdit();
