#pragma once
// The "Advanced color" dialog: a hue bar, a saturation/value square, hue/saturation/value,
// red/green/blue, alpha and "#rrggbb" fields, the new and the initial colour (a click on the
// initial colour brings it back) and "Add to Custom Colors". Every change runs OnColorChanged,
// which here tells the owner (colorChanged). CColorDialogAdvanced is the Colors pane's "More
// Colors..." dialog: its changes are previewed on the selected object, a burst of changes
// giving one preview.
// Alpha travels as 0 .. 255 at the interfaces and is shown in percent.
// Thread safety: user-interface thread only.

#include <QDialog>

#include <cstdint>
#include <functional>

#include "panels/colorhelpers.h"

class CColorPickerH;
class CColorPickerSV;
class CHexColorEdit;
class CNumberEdit;
class CStaticColorAlpha;
class CStaticSpinButton;
class QPushButton;

class CDlgColorAdvanced : public QDialog {
    Q_OBJECT
public:
    enum Field { kHue, kSaturation, kValue, kRed, kGreen, kBlue, kAlpha, kFieldCount };

    explicit CDlgColorAdvanced(QWidget* parent = nullptr);
    ~CDlgColorAdvanced() override;

    // The initial colour and alpha (0 .. 255); the dialog shows them.
    void SetColor(ColorRef colour, int32_t alpha);
    ColorRef GetRGB() const { return MakeColorRef(uint32_t(m_v[kRed]), uint32_t(m_v[kGreen]), uint32_t(m_v[kBlue])); }
    // 0 .. 255 from the percentage.
    int32_t GetAlpha() const { return m_v[kAlpha] * 255 / 100; }
    void SetAlphaEnabled(bool enabled);
    // Puts the initial colour back.
    void ResetToInitial();

    int32_t FieldValue(Field f) const { return m_v[f]; }
    CNumberEdit* Edit(Field f) const { return m_edits[f]; }
    CHexColorEdit* HexEdit() const { return m_hexEdit; }
    CColorPickerH* HueBar() const { return m_hueBar; }
    CColorPickerSV* Square() const { return m_square; }
    CStaticColorAlpha* NewColour() const { return m_newColour; }
    CStaticColorAlpha* InitialColour() const { return m_initialColour; }
    QPushButton* AddCustomButton() const { return m_addCustom; }

signals:
    // The colour changed (read it back with GetRGB and GetAlpha).
    void colorChanged();

protected:
    // Shows the new colour; tells the owner.
    virtual void OnColorChanged();
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool IsReady() const { return m_ready; }
    void ShowNewColour();

private:
    void OnEdit(Field f);
    void OnHexEdit();
    void OnHueBar();
    void OnSquare();
    // Reads the seven edits; false (nothing changed) when one is not a number in its range.
    bool ReadFields();
    void WriteFields();
    void FromHsv();
    void FromRgb();
    void SquareToFields();

    int32_t m_v[kFieldCount] = {0, 0, 0, 0, 0, 0, 100};
    ColorRef m_initial = 0;
    int32_t m_initialAlphaPercent = 100;
    bool m_alphaEnabled = true;
    bool m_ready = false;
    bool m_writing = false;
    CNumberEdit* m_edits[kFieldCount] = {};
    CStaticSpinButton* m_spins[kFieldCount] = {};
    CHexColorEdit* m_hexEdit = nullptr;
    CColorPickerH* m_hueBar = nullptr;
    CColorPickerSV* m_square = nullptr;
    CStaticColorAlpha* m_newColour = nullptr;
    CStaticColorAlpha* m_initialColour = nullptr;
    QPushButton* m_addCustom = nullptr;
};

class CColorDialogAdvanced : public CDlgColorAdvanced {
    Q_OBJECT
public:
    // preview gets the packed colour (r | g << 8 | b << 16 | a << 24) of each burst of changes.
    explicit CColorDialogAdvanced(std::function<void(uint32_t packed)> preview, QWidget* parent = nullptr);
    // Previews shown so far.
    int PreviewCount() const { return m_previews; }

protected:
    void OnColorChanged() override;
    bool event(QEvent* event) override;

private:
    std::function<void(uint32_t)> m_preview;
    int m_previews = 0;
};
