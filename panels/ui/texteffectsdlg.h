#pragma once
// The text-effects pop-up and its setting pages.
//
// CTextEffectsDlg (dialog 232, command 32784) opens over the canvas for the selected text: a grid
// of seven picture cells (no effect, arc, trapezium, rotation, symmetry, wave, radiation) and,
// below it, the setting page of the chosen effect. Hovering a cell shows its effect on the text;
// leaving the grid shows the chosen one again; a click chooses a cell and shows its page. A page
// edits one value (and a reverse option) of the pop-up's settings record and applies it at once.
// Everything done while the pop-up is open is one pending CCmdTransformText: a click outside (or
// the application losing activation) hands it to the history as one step when a cell was chosen
// or a page edited, and otherwise takes the shown previews back; Esc takes everything back. While
// the command is pending the editor's preview flag is set, so Undo, Redo and canvas commands
// wait for the pop-up.
//
// The pop-up and pages live here, beside the pop-up base and the number edit they are built on;
// the settings record and the effect changes themselves are the text engine's
// (text/effectparams.h).
//
// Thread safety: user-interface thread only.

#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "panels/gridctrl.h"
#include "panels/ui/popdialog.h"
#include "text/effectparams.h"

class QCheckBox;
class QLabel;
class QRadioButton;
class CNumEdit;
class CStaticSpinButton;
class CTextEffectsDlg;
class TShapeEditor;
class TCommand;
class kepText;
class kepCharacterKey;

// The base of the six setting pages. A page is a child of the pop-up; a page without a window
// (never shown) only applies its effect.
class CPropTextSetDlg : public QWidget {
    Q_OBJECT
public:
    // Edits merged into one apply: the apply timer's id and interval.
    static constexpr int kApplyTimerId = 1025;
    static constexpr int kApplyTimerMs = 1;
    // A refused input's hint shows after the page tooltip's delay, as a tooltip does.
    static constexpr int kHintDelayMs = 500;

    CPropTextSetDlg(int dialogId, QWidget* parent = nullptr);
    ~CPropTextSetDlg() override;

    int DialogId() const { return m_dialogId; }
    // The pop-up that holds the record and is told of every apply (ignored when null).
    virtual void SetOwner(CTextEffectsDlg* owner);
    // Takes the record (not owned; the pop-up's) and the editor, and builds the page's controls
    // from its values.
    void Init(TextEffectParams* params, TShapeEditor* editor);
    // Puts the record's effect of this page's kind on the first selected text (the pop-up's
    // pending command records it) and asks for a canvas refresh.
    virtual void ApplyEffect();
    // Enables or disables the page's controls together.
    virtual void EnableControls(bool enable);
    // Writes the page's values into the text's effect.
    virtual void FillEffect(kepText& text);

    // The controls (null when the page has none of the kind).
    CNumEdit* ValueEdit() const { return m_edit; }
    CStaticSpinButton* Spin() const { return m_spin; }
    QCheckBox* ReverseBox() const { return m_reverse; }
    QLabel* ValueLabel() const { return m_label; }
    QRadioButton* ModeButton(int mode) const;
    bool ApplyPending() const { return m_timer.isActive(); }
    // Drops an apply the timer has not run yet.
    void StopPendingApply() { m_timer.stop(); }
    // The hint waiting for its delay (empty when none), and its timer.
    const QString& PendingHint() const { return m_hint; }
    const QTimer& HintTimer() const { return m_hintTimer; }
    int AppliedCount() const { return m_applied; }

signals:
    // The page applied a change (the pop-up's refresh message).
    void refreshRequested();

protected:
    // The reverse box shows the stored flag (the arc page the opposite).
    virtual bool ReverseShownChecked(uint8_t stored) const { return stored != 0; }

private:
    void BuildControls();
    void OnValueChanged();
    void OnReverseClicked();
    void OnModeClicked(int mode);
    void OnTimer();
    // A hint from the value edit: shown once it has waited kHintDelayMs (a new one meanwhile
    // takes its place, a shown one changes at once); an empty text hides it.
    void ShowHint(const QString& text);
    void ShowHintNow();

    int m_dialogId;
    TextEffectParams* m_params = nullptr;  // non-owning: the pop-up's record
    TShapeEditor* m_editor = nullptr;      // non-owning: the process's editor
    CTextEffectsDlg* m_owner = nullptr;    // non-owning: the pop-up holding this page
    QLabel* m_label = nullptr;             // children of the page
    CNumEdit* m_edit = nullptr;
    CStaticSpinButton* m_spin = nullptr;
    QCheckBox* m_reverse = nullptr;
    std::vector<QRadioButton*> m_modes;
    QTimer m_timer;
    QTimer m_hintTimer;
    QString m_hint;          // the hint shown or waiting
    bool m_suppress = true;  // edits are ignored until the page is initialised
    int m_applied = 0;
};

class CPropTextSetArc final : public CPropTextSetDlg {
    Q_OBJECT
public:
    explicit CPropTextSetArc(QWidget* parent = nullptr);

protected:
    // The arc's box reads the other way round: ticked while the stored flag is clear.
    bool ReverseShownChecked(uint8_t stored) const override { return stored == 0; }
};
class CPropTextSetTrapezia final : public CPropTextSetDlg {
    Q_OBJECT
public:
    explicit CPropTextSetTrapezia(QWidget* parent = nullptr);
};
class CPropTextSetRotate final : public CPropTextSetDlg {
    Q_OBJECT
public:
    explicit CPropTextSetRotate(QWidget* parent = nullptr);
};
class CPropTextSetSymmetry final : public CPropTextSetDlg {
    Q_OBJECT
public:
    explicit CPropTextSetSymmetry(QWidget* parent = nullptr);
};
class CPropTextSetWave final : public CPropTextSetDlg {
    Q_OBJECT
public:
    explicit CPropTextSetWave(QWidget* parent = nullptr);
};
class CPropTextSetRadiation final : public CPropTextSetDlg {
    Q_OBJECT
public:
    explicit CPropTextSetRadiation(QWidget* parent = nullptr);
};

// The page of an effect kind; null for a kind without one.
std::unique_ptr<CPropTextSetDlg> MakeTextSetPage(int kind, QWidget* parent);

class CTextEffectsDlg final : public CPopDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 232;
    static constexpr int kNoEffectCell = 1;  // the kind of the no-effect cell
    // The grid's rectangle at the client area's top left, and its layout.
    static constexpr int kGridWidth = 88;
    static constexpr int kGridHeight = 308;

    // refreshCanvas: asks the canvas for its deferred update (may be empty).
    CTextEffectsDlg(TShapeEditor& editor, QWidget* parent, std::function<void()> refreshCanvas);
    ~CTextEffectsDlg() override;

    // Finds the text (the object of the first selected character when it is a text), resets the
    // record to its defaults and loads it from the text's effect, lays the grid out, selects the
    // matching cell and shows its page. False when there is no text.
    bool Init();
    // Shows the pop-up beside the anchor (a global rectangle: the pane row or the ribbon button
    // that opened it; see PlacePopup) and runs it until it closes; the close code.
    int Run(const QRect& anchor, PopupSide side);

    bool ClosePopup(int code) override;

    // The kinds of the cells in grid order (kNoEffectCell first).
    static const std::vector<int>& CellKinds();
    // The cell's rectangle in the grid widget's coordinates (empty for an unknown kind).
    QRect CellRect(int kind) const;
    QWidget* Grid() const;
    // The kind of the selected cell (kNoEffectCell for none).
    int SelectedKind() const;
    // The kind under the pointer (0 when none).
    int HotKind() const;
    CPropTextSetDlg* Page() const { return m_page.get(); }
    const TextEffectParams& Params() const { return m_params; }
    kepText* Text() const { return m_text; }
    bool HasPendingCommand() const { return m_pending != nullptr; }

    // The grid's actions (the grid widget calls them; tests may too).
    void OnCellHover(int kind);  // 0: the pointer left the cells
    void OnCellClick(int kind);
    // A page is about to change the text: the pending command is made when there is none, and
    // the pop-up will commit.
    void OnPageWillApply();
    // A page applied a change (WM_USER + 1).
    void OnPageRefresh();

protected:
    void OnDeactivateApp() override;

private:
    class CellGrid;
    void EnsurePending();
    void RestoreOriginal();
    void DropPending();
    // The text as it was, then bent by the kind (or straight for the no-effect cell).
    void ShowKind(int kind);
    // The chosen state again after hovering (or the text as it was when nothing was chosen).
    void ShowChosen();
    void ShowPage(int kind);
    void SelectCell(int kind);
    void RefreshCanvas();

    TShapeEditor& m_editor;
    std::function<void()> m_refresh;
    kepText* m_text = nullptr;           // non-owning: a library text
    kepCharacterKey* m_key = nullptr;    // non-owning: the selected key showing it
    TextEffectParams m_params;
    std::unique_ptr<TCommand> m_pending;  // the CCmdTransformText not yet in the history
    bool m_chosen = false;                // a cell was chosen or a page edited
    int m_previewKind = 0;                // the kind a hover shows, 0 when none
    std::unique_ptr<CellGrid> m_grid;
    std::unique_ptr<CPropTextSetDlg> m_page;
};
