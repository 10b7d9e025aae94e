#pragma once
// The "Color" page of the effect settings sheet: the fill and the outline of the one selected
// shape clip or text, with a fill-type list, RGB, alpha, hue and saturation/value pickers, a
// hexadecimal edit, a palette, gradient stops and a gradient angle. Every accepted change shows
// on the object at once through the engine's pending groups (panels/colormixer.h); a drag in the
// pickers changes the object only when it ends. The fill and line buttons show the fill and the
// outline as they are (solid, gradient or bitmap); a press in the white area around either button
// edits that one.
// Thread safety: user-interface thread only.

#include <QWidget>

#include "panels/colormixer.h"

class QCheckBox;
class QComboBox;
class QLabel;
class CColorPickerH;
class CColorPickerSV;
class CColorSwatch2;
class CFillStyleButton;
class CHexColorEdit;
class CNumberEdit;
class CStaticFillStyle;
class CStaticLinearGradientFill;

class CPropColorMixer : public QWidget {
    Q_OBJECT
public:
    // editor: non-owning, the application's editor.
    explicit CPropColorMixer(TShapeEditor* editor, QWidget* parent = nullptr);
    ~CPropColorMixer() override;

    CColorMixerCore& Core() { return m_core; }
    void SetMode(int32_t mode);

    QComboBox* TypeList() const { return m_type; }
    QCheckBox* OutlineBox() const { return m_outline; }
    CNumberEdit* WidthEdit() const { return m_width; }
    CNumberEdit* AngleEdit() const { return m_angle; }
    CNumberEdit* RgbEdit(int i) const { return m_rgb[i]; }
    CNumberEdit* AlphaEdit() const { return m_alpha; }
    CColorPickerSV* SVPicker() const { return m_sv; }
    CColorPickerH* HuePicker() const { return m_hue; }
    CColorSwatch2* Palette() const { return m_swatch; }
    CFillStyleButton* FillButton() const { return m_fillButton; }
    CFillStyleButton* LineButton() const { return m_lineButton; }

protected:
    void paintEvent(QPaintEvent* event) override;
    // A left press in the line or the fill area edits that one.
    void mousePressEvent(QMouseEvent* event) override;

private:
    static constexpr int kAreaPad = 3;      // white margin around a colour button
    static constexpr int kAreaIndent = 32;  // from the area's left edge to its button: room for the icon
    // The white line or fill area around one of the two colour buttons.
    QRect AreaOf(const QWidget* button) const;
    void Show();
    void ShowKind();
    void PullStops();
    void PushStops();
    void Apply();
    void OnRgbCommitted();
    void OnPicker(bool fromHue);

    CColorMixerCore m_core;
    bool m_quiet = false;
    CFillStyleButton* m_fillButton;
    CFillStyleButton* m_lineButton;
    QLabel* m_typeLabel;
    QComboBox* m_type;
    QCheckBox* m_outline;
    QWidget* m_widthRow;
    CNumberEdit* m_width;
    QWidget* m_angleRow;
    CNumberEdit* m_angle;
    QWidget* m_colourBox;
    CNumberEdit* m_rgb[3];
    CNumberEdit* m_alpha;
    CColorPickerSV* m_sv;
    CColorPickerH* m_hue;
    CHexColorEdit* m_hex;
    CColorSwatch2* m_swatch;
    CStaticFillStyle* m_preview;
    CStaticLinearGradientFill* m_stops;
};
