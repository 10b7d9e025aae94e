#pragma once
// The gradient editor "Custom": the stops of a linear or radial gradient on a stop bar, the
// selected stop's colour (pickers, palette, hexadecimal and R, G, B edits) and opacity, and the
// angle of a linear gradient. Every change shows on the canvas at once through the engine's edit
// session (panels/gradientedit.h), which keeps the editor's preview flag set meanwhile; OK and
// Cancel both withdraw the preview. After OK GetFill() gives the edited fill (the caller copies
// it); after Cancel it gives none.
//
// Open it modally on the selection: `CGradientCustomDlg dlg(parent); if (dlg.exec() ==
// QDialog::Accepted && dlg.Previewed()) use(*dlg.GetFill());`
// Thread safety: user-interface thread only.

#include <QDialog>

#include <memory>

#include "panels/gradientedit.h"

class QRadioButton;
class CColorPickerH;
class CColorPickerSV;
class CColorSwatch2;
class CHexColorEdit;
class CNumberEdit;
class CStaticFillStyle;
class CStaticLinearGradientFill;
class CStaticSpinButton;

class CGradientCustomDlg : public QDialog {
    Q_OBJECT
public:
    explicit CGradientCustomDlg(QWidget* parent = nullptr);
    ~CGradientCustomDlg() override;

    // The edited fill (owned by the dialog); null after Cancel.
    const kepFillStyle* GetFill() const { return m_session.Fill(); }
    bool Previewed() const { return m_session.Previewed(); }
    const CGradientEditSession& Session() const { return m_session; }

    QRadioButton* LinearButton() const { return m_linear; }
    QRadioButton* RadialButton() const { return m_radial; }
    CNumberEdit* AngleEdit() const { return m_angle; }
    CNumberEdit* RedEdit() const { return m_rgb[0]; }
    CNumberEdit* GreenEdit() const { return m_rgb[1]; }
    CNumberEdit* BlueEdit() const { return m_rgb[2]; }
    CNumberEdit* OpacityEdit() const { return m_opacity; }
    CHexColorEdit* HexEdit() const { return m_hex; }
    CStaticLinearGradientFill* StopBar() const { return m_stops; }
    CColorPickerSV* SVPicker() const { return m_sv; }
    CColorPickerH* HuePicker() const { return m_hue; }

    void accept() override;
    void reject() override;

private:
    void ShowFill();
    void ShowSelectedStop();
    void ShowColour(bool pickers);
    void StoreStopColour();
    void RebuildFill();
    void UpdateFillPreview();
    void OnRgbCommitted();
    void OnPickerChanged(bool fromHue);
    void OnHexCommitted();
    void OnTypeClicked(bool linear);

    CGradientEditSession m_session;
    int m_red = 0, m_green = 0, m_blue = 0, m_opacityValue = 100, m_angleValue = 0;
    bool m_quiet = false;

    QRadioButton* m_linear;
    QRadioButton* m_radial;
    CNumberEdit* m_angle;
    CStaticSpinButton* m_angleSpin;
    CColorPickerSV* m_sv;
    CColorPickerH* m_hue;
    CColorSwatch2* m_swatch;
    CHexColorEdit* m_hex;
    CNumberEdit* m_rgb[3];
    CNumberEdit* m_opacity;
    CStaticLinearGradientFill* m_stops;
    CStaticFillStyle* m_preview;
    QWidget* m_angleRow;
    QWidget* m_colourBox;
};
