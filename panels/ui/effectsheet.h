#pragma once
// The effect settings sheet "Custom" (command 32860): the "Color" page (CPropColorMixer) and the
// "Filter" page (CPropEffectCustom), whose four dialogs edit the selected object's drop shadow,
// bevel, glow and reflection live. OK turns every change into one undo step, Cancel puts the
// object back as it was. While the sheet runs the editor's preview flag is set, so Undo, Redo and
// canvas commands wait. The values and their records are the engine's (panels/effectsheet.h).
// Thread safety: user-interface thread only.

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

#include "app/base/ui/numberedit.h"
#include "panels/effectsheet.h"
#include "platform/ui/updown.h"

class QCheckBox;
class QGroupBox;
class QTabWidget;
class QToolButton;
class CFlatColorButton;
class CPropColorMixer;
class CUnderLineCheckBox;
class TShapeEditor;

// An up-down control buddied to a number edit: its arrows (held: repeating) step the edit's value
// by one within the range, as a change of the edit's text.
class CUpDownCtrl : public CUpDown {
    Q_OBJECT
public:
    explicit CUpDownCtrl(QWidget* parent = nullptr);
    void SetRange(int32_t minimum, int32_t maximum);
    void SetBuddy(CNumberEdit* edit) { m_buddy = edit; }
    // +1 up, -1 down.
    void Step(int direction);

private:
    QPointer<CNumberEdit> m_buddy;  // owned by the dialog
    int32_t m_minimum = 0, m_maximum = 100;
};

// The effect dialogs' small interface.
class IEffectDlg {
public:
    virtual ~IEffectDlg() = default;
    // Shows (visible true) or hides the dialog; shown, its controls are enabled only when effectOn.
    virtual void ShowDlg(bool visible, bool effectOn) = 0;
    virtual void EnableEffect(bool on) = 0;
};

// One effect's dialog: its number edits, each with an up-down control and a slider of the same
// range, colour buttons and check boxes, over the engine's dialog core. Every change the user
// makes (a keystroke in an edit, a step of an up-down, each move of a slider, a check box, a
// colour) writes the filter and refreshes the canvas at once; the sheet's OK records them all as
// one step.
class CDlgEffect : public QWidget, public IEffectDlg {
    Q_OBJECT
public:
    CDlgEffect(CEffectDialogCore& core, TShapeEditor* editor, QWidget* parent);
    void ShowDlg(bool visible, bool effectOn) override;
    void EnableEffect(bool on) override;
    // Fills the controls from the core (quietly).
    void ShowValues();
    CEffectDialogCore& Core() const { return m_core; }
    // The number edits in order (shadow and bevel: angle, distance, strength, blur; glow: strength,
    // blur; reflection: height, opacity, distance).
    const std::vector<CNumberEditEx*>& Edits() const { return m_edits; }
    // The sliders and up-down controls, in the edits' order.
    const std::vector<CSliderCtrlEx*>& Sliders() const { return m_sliders; }
    const std::vector<CUpDownCtrl*>& UpDowns() const { return m_upDowns; }
    QCheckBox* KnockoutBox() const { return m_knockout; }
    QCheckBox* InnerBox() const { return m_inner; }

private:
    void AddNumber(const QString& label, const EffectRange& range);
    // An edit's text changed: its slider follows, then the values are written.
    void OnEditChanged(CNumberEditEx* edit);
    void OnChanged();

    CEffectDialogCore& m_core;
    TShapeEditor* m_editor;  // non-owning
    bool m_quiet = true;
    bool m_movingSlider = false;  // a slider is being set from its edit
    std::vector<CNumberEditEx*> m_edits;
    std::vector<CSliderCtrlEx*> m_sliders;
    std::vector<CUpDownCtrl*> m_upDowns;
    std::vector<CFlatColorButton*> m_colours;
    QCheckBox* m_knockout = nullptr;
    QCheckBox* m_inner = nullptr;
    QWidget* m_grid;
};

// The "Filter" page: a check box per effect (Shadow, Bevel, Glow, Reflection) and the dialogs.
class CPropEffectCustom : public QWidget {
    Q_OBJECT
public:
    CPropEffectCustom(CEffectSheetCore& core, TShapeEditor* editor, QWidget* parent);
    // The first showing initialises the dialogs (their pending commands are made then).
    void Activate();
    bool IsActivated() const { return m_activated; }
    void SelectEffect(int index, bool toggled);
    CUnderLineCheckBox* Box(int index) const { return m_boxes[index]; }
    CDlgEffect* Dialog(int index) const { return m_dialogs[index]; }
    int Selected() const { return m_selected; }

private:
    CEffectSheetCore& m_core;
    TShapeEditor* m_editor;  // non-owning
    CUnderLineCheckBox* m_boxes[4];
    CDlgEffect* m_dialogs[4];
    int m_selected = 0;
    bool m_activated = false;
};

class CCustomSheet : public QDialog {
    Q_OBJECT
public:
    // editor: non-owning, the application's editor; the sheet works on its selection.
    explicit CCustomSheet(TShapeEditor& editor, QWidget* parent = nullptr);
    ~CCustomSheet() override;
    // Runs the sheet; then OK records one step (when anything is pending), Cancel restores.
    int DoModal();

    QTabWidget* Tabs() const { return m_tabs; }
    CPropColorMixer* ColorPage() const { return m_color; }
    CPropEffectCustom* FilterPage() const { return m_filter; }

protected:
    void done(int result) override;

private:
    TShapeEditor& m_editor;
    bool m_flagBefore = false;
    std::unique_ptr<CEffectSheetCore> m_core;
    QTabWidget* m_tabs;
    CPropColorMixer* m_color;
    CPropEffectCustom* m_filter;
};
