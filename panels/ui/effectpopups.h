#pragma once
// The effect pop-ups: CEffectsPopDialog, a CPopDialog that is also a CGridCtrl of preset cells with
// a value panel beside the grid, and the seven concrete pop-ups (bevel, glow, shadow, reflection,
// outline, knock-out, gradient).
//
// Hovering a cell previews its preset on the selected object, a click chooses it, an edit of the
// value panel changes the effect freely; the pop-up closing with IDOK after a click or an edit
// turns the showing into one undo step, anything else restores the object. Everything changed in a
// showing goes through one pending command made before the first change (a filter snapshot, or an
// executed group for the style pop-ups); while it exists the editor's preview flag stays set, so
// Undo, Redo and canvas commands wait and cannot break the snapshot.
//
// The value fields' and cells' data are the engine's (panels/effectpresets.h). The canvas is
// refreshed, and the custom gradient edited, through the hooks the opener hands over.
// Thread safety: user-interface thread only.

#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

#include "editor/command.h"
#include "geometry/styles.h"
#include "panels/effectpresets.h"
#include "panels/ui/flatbuttons.h"
#include "panels/ui/popdialog.h"

class QCheckBox;
class QLabel;
class CNumberEdit;
class CSeparator;
class kepCharacterKey;

// The Effects-pane row that opened a pop-up.
class IEffectPopupOwner {
public:
    virtual ~IEffectPopupOwner() = default;
    virtual bool PanelExpanded() const = 0;
    virtual void SetPanelExpanded(bool expanded) = 0;
    // The pop-up closed: the row leaves its open look, the page's hover counter goes to 3.
    virtual void OnPopupClosed() = 0;
};

// A colour button of the value panels; a press never closes its pop-up (the swatch pop-up it opens
// is not "outside").
class CEffectColorButton : public CFlatColorButton {
    Q_OBJECT
public:
    explicit CEffectColorButton(QWidget* parent = nullptr);
    void SetOwnerPopup(CPopDialog* owner) { m_owner = owner; }
    CPopDialog* OwnerPopup() const { return m_owner; }
    // Packed r | g << 8 | b << 16 | a << 24.
    void SetPacked(uint32_t colour);
    uint32_t Packed() const;

private:
    CPopDialog* m_owner = nullptr;
};

class CEffectsPopDialog : public CPopDialog, public CGridCtrl {
    Q_OBJECT
public:
    // What the opener provides.
    struct Hooks {
        // Posts the canvas's deferred update.
        std::function<void()> refreshCanvas;
        // Stands in for the custom gradient editor (CGradientCustomDlg when empty): runs on the
        // fill (null: none) modally and gives its result (IDOK or IDCANCEL), whether it previewed
        // on the canvas, and on IDOK the edited fill.
        std::function<int(const kepFillStyle* fill, bool& previewed, std::unique_ptr<kepFillStyle>& edited)>
            editGradient;
    };

    CEffectsPopDialog(int templateId, int filterId, QWidget* parent);
    ~CEffectsPopDialog() override;

    void SetHooks(Hooks hooks) { m_hooks = std::move(hooks); }
    void SetOwnerRow(IEffectPopupOwner* row) { m_ownerRow = row; }
    IEffectPopupOwner* OwnerRow() const { return m_ownerRow; }

    void ShowPopup(int x, int y, int anchorHeight) override;
    bool ClosePopup(int code) override;

    // The first entry of the target's list with the filter id; null when none or no target.
    kepFilterEntry* GetCurrentFilter(int* index = nullptr) const;
    void EnableValueControls(bool enable);
    EffectCell* GetSelectedCell() const;
    void SelectCellForValues(const EffectCell* current);

    // The refresh a setting page asks for after a change (the pages' WM_USER + 1).
    virtual void NotifyRefresh();
    bool RefreshFlag() const { return m_refreshFlag; }

    // For the opener and tests.
    int FilterId() const { return m_filterId; }
    kepCharacterKey* Target() const { return m_target; }
    bool HasPending() const { return m_pending != nullptr; }
    bool Changed() const { return m_changed; }
    EffectCell* CustomCell() const { return m_customCell; }
    EffectCell* AppliedCell() const { return m_applied; }
    const std::vector<EffectCell*>& EffectCells() const { return m_cellList; }
    QWidget* ValuePanel() const { return m_panel; }
    CSeparator* Separator() const { return m_separator; }
    // The value control with the id (null when none).
    QWidget* ValueControl(int controlId) const;
    // Widget coordinates of a cell's centre.
    QPoint CellCentre(const EffectCell* cell) const;
    const RECT& CustomFrame() const { return m_customFrame; }
    // The part of the left border left open where the pop-up joins its anchor (widget pixels).
    QRect AnchorStrip() const;

    // The virtual steps, in the order the machinery calls them.
    virtual void UpdateLayout();
    virtual void ShowCellValues(EffectCell* cell);
    virtual void OnCellClicked(EffectCell* cell);
    virtual int ShowCustomDialog();
    virtual void BeginPreview();
    virtual void ApplyCell(EffectCell* cell);
    virtual void CommitPreview();
    virtual void RemoveEffect();
    virtual void CancelPreview();
    virtual bool KeepsEnabled(int controlId) const;
    virtual void UpdateValueControls();
    virtual void ApplyAndRefresh(EffectCell* cell);
    virtual TCommandPtr CreatePreviewCommand();

    void Layout(unsigned rows, unsigned cols, int32_t gapX, int32_t gapY, int32_t marginLeft, int32_t marginTop,
                int32_t marginRight, int32_t marginBottom, RECT area) override;
    void OnCellHover(GridCell* left, GridCell* entered) override;
    void RedrawCell(GridCell* cell) override;

signals:
    void refreshRequested();

protected:
    // The showing's set-up (the dialog's initialisation): target, colours, controls, layout.
    virtual void OnInitDialog();
    // Lays the grid out, then places the separator and the value panel beside it.
    void LayoutPopup(unsigned rows, unsigned cols, int areaWidth, int areaHeight);
    void AddEffectCell(std::unique_ptr<EffectCell> cell);
    // Panel building: a number edit with its label (and spin button), a check box, a colour button.
    CNumberEdit* AddNumber(int controlId, const QString& label, const EffectRange& range);
    QCheckBox* AddCheck(int controlId, const QString& label);
    CEffectColorButton* AddColor(int controlId, const QString& label);
    void SetNumber(int controlId, int value);
    int Number(int controlId) const;
    bool Checked(int controlId) const;
    void SetChecked(int controlId, bool on);
    // The canvas refresh.
    void RefreshCanvas();
    // The editor's preview flag follows the pending command.
    void SyncPreviewFlag();
    // A change in the value panel (not while quiet).
    void OnValueEdited();
    // After an edit was applied and the cells matched.
    virtual void AfterValueEdit() {}

    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void OnHookKey(int key) override;
    void OnDeactivateApp() override;

    int m_filterId;
    kepCharacterKey* m_target = nullptr;
    TCommandPtr m_pending;
    EffectCell* m_applied = nullptr;
    EffectCell* m_customCell = nullptr;
    bool m_changed = false;
    bool m_quiet = false;
    bool m_refreshFlag = false;
    bool m_previewSet = false;  // this pop-up set the editor's preview flag
    CSeparator* m_separator = nullptr;
    QWidget* m_panel = nullptr;
    QRect m_fullRect;
    RECT m_customFrame{};
    IEffectPopupOwner* m_ownerRow = nullptr;
    Hooks m_hooks;
    std::vector<std::unique_ptr<EffectCell>> m_ownedCells;
    std::vector<EffectCell*> m_cellList;
    int m_panelY = 4;
};

// The three filter pop-ups with angle, distance, strength, blur and the two boxes (a glow has
// neither angle nor distance).
class CFilterPopDlg : public CEffectsPopDialog {
    Q_OBJECT
public:
    CFilterPopDlg(EffectPopupKind kind, QWidget* parent);
    EffectPopupKind Kind() const { return m_kind; }
    const std::vector<uint32_t>& CurrentColors() const { return m_current; }
    const std::vector<uint32_t>& CustomColors() const { return m_custom; }

    void ShowCellValues(EffectCell* cell) override;
    void BeginPreview() override;
    void ApplyCell(EffectCell* cell) override;
    void UpdateValueControls() override;

protected:
    void OnInitDialog() override;

private:
    EffectValues ControlValues() const;
    void SetColorButtons(const std::vector<uint32_t>& colors);
    EffectPopupKind m_kind;
    std::vector<uint32_t> m_current, m_custom;  // one colour, or the bevel's highlight and shadow
    std::vector<CEffectColorButton*> m_colorButtons;
};

class CBevelPopDlg : public CFilterPopDlg {
    Q_OBJECT
public:
    explicit CBevelPopDlg(QWidget* parent = nullptr) : CFilterPopDlg(EffectPopupKind::Bevel, parent) {}
};
class CGlowPopDlg : public CFilterPopDlg {
    Q_OBJECT
public:
    explicit CGlowPopDlg(QWidget* parent = nullptr) : CFilterPopDlg(EffectPopupKind::Glow, parent) {}
};
class CShadowPopDlg : public CFilterPopDlg {
    Q_OBJECT
public:
    explicit CShadowPopDlg(QWidget* parent = nullptr) : CFilterPopDlg(EffectPopupKind::Shadow, parent) {}
};

class CReflectionPopDlg : public CEffectsPopDialog {
    Q_OBJECT
public:
    explicit CReflectionPopDlg(QWidget* parent = nullptr);
    void ShowCellValues(EffectCell* cell) override;
    void BeginPreview() override;
    void ApplyCell(EffectCell* cell) override;
    void UpdateValueControls() override;
    // Cells left to right with their own sizes, cols to a row.
    void Layout(unsigned rows, unsigned cols, int32_t gapX, int32_t gapY, int32_t marginLeft, int32_t marginTop,
                int32_t marginRight, int32_t marginBottom, RECT area) override;

protected:
    void OnInitDialog() override;
};

// The pop-ups that change styles keep an executed group as their pending command.
class CStylePopDlg : public CEffectsPopDialog {
    Q_OBJECT
public:
    CStylePopDlg(EffectPopupKind kind, QWidget* parent);
    ~CStylePopDlg() override;
    TCommandPtr CreatePreviewCommand() override { return nullptr; }
    void CancelPreview() override;
    void CommitPreview() override;
    bool ClosePopup(int code) override;
    void ApplyAndRefresh(EffectCell* cell) override;

protected:
    // Reverts the previous group, then executes the new one as the pending command.
    void RunGroup(std::unique_ptr<TCommandGroupX> group);
    void RevertPreview();
    // The group the commit hands to the history; null: nothing to record.
    virtual std::unique_ptr<TCommandGroupX> MakeCommitGroup() = 0;
    // Keeps a copy of what the target now has (after a click or an edit).
    virtual void StoreResult() = 0;
    void OnCellClicked(EffectCell* cell) override;
    void BeginPreview() override;
    void AfterValueEdit() override;

    // What the outline and knock-out pop-ups share: their width control (1011) and the fill the
    // target is given back when it had none at the opening.
    // The colour of a solid fill; for another fill the target's effect base colour, opaque.
    uint32_t FillColorOf(const kepFillStyle& fill) const;
    // Adds the given-back solid fill to the group when the target had no fill at the opening.
    void AddFillGivenBack(TCommandGroupX& group) const;
    // 'No effect': the outline goes and the fill is given back, as the pending group.
    void RemoveOutline();
    // Shows a width cell's width in the width control.
    void ShowCellWidth(EffectCell* cell);
    // The custom width cell takes the width control's value (a value was edited).
    void TakeCustomWidth();
    // Selects the cell of the target's outline width when shown, else no cell's values.
    void SelectWidthCell(const kepLineStyle* line, bool shown);

    EffectPopupKind m_kind;
    bool m_hadFill = false;         // the target had a fill when the pop-up opened
    uint32_t m_fillColor = 0;       // the colour a fill is given back
    bool m_customChosen = false;    // the custom cell was chosen or a value edited
};

class COutlinePopDlg : public CStylePopDlg {
    Q_OBJECT
public:
    explicit COutlinePopDlg(QWidget* parent = nullptr) : CStylePopDlg(EffectPopupKind::Outline, parent) {}
    void ShowCellValues(EffectCell* cell) override;
    void ApplyCell(EffectCell* cell) override;
    void RemoveEffect() override;
    void UpdateValueControls() override;
    void BeginPreview() override;
    uint32_t CurrentColor() const { return m_current; }

protected:
    void OnInitDialog() override;
    std::unique_ptr<TCommandGroupX> MakeCommitGroup() override;
    void StoreResult() override;

private:
    uint32_t m_current = 0xFF000000, m_custom = 0xFF000000;
    bool m_stored = false;
    std::unique_ptr<kepLineStyle> m_storedLine;
};

class CKnockOutPopDlg : public CStylePopDlg {
    Q_OBJECT
public:
    explicit CKnockOutPopDlg(QWidget* parent = nullptr) : CStylePopDlg(EffectPopupKind::KnockOut, parent) {}
    void ShowCellValues(EffectCell* cell) override;
    void ApplyCell(EffectCell* cell) override;
    void RemoveEffect() override;
    void UpdateValueControls() override;
    void BeginPreview() override;

protected:
    void OnInitDialog() override;
    std::unique_ptr<TCommandGroupX> MakeCommitGroup() override;
    void StoreResult() override;

private:
    uint32_t m_color = 0xFF000000;
    bool m_stored = false;
    std::unique_ptr<kepLineStyle> m_storedLine;
};

class CGradientPopDlg : public CStylePopDlg {
    Q_OBJECT
public:
    explicit CGradientPopDlg(QWidget* parent = nullptr) : CStylePopDlg(EffectPopupKind::Gradient, parent) {}
    void ApplyCell(EffectCell* cell) override;
    void RemoveEffect() override;
    void UpdateValueControls() override;
    int ShowCustomDialog() override;
    void OnCellHover(GridCell* left, GridCell* entered) override;
    uint32_t BaseColor() const { return m_base; }
    bool HadGradient() const { return m_hadGradient; }

protected:
    void OnInitDialog() override;
    std::unique_ptr<TCommandGroupX> MakeCommitGroup() override;
    void StoreResult() override;

private:
    uint32_t m_base = 0xFF000000;
    bool m_hadGradient = false;
    bool m_stored = false;
    std::unique_ptr<kepFillStyle> m_storedFill;
};

// A pop-up of the kind (the Effects page's runtime classes).
CEffectsPopDialog* CreateEffectPopup(EffectPopupKind kind, QWidget* parent);
