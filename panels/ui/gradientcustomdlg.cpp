/*
 * Lets the user edit a gradient in a dialog and passes each committed change to an edit session.
 * An input handler takes the new value into the colour, opacity or angle members, writes the
 * colour into the selected stop of the stop bar where it changed, refreshes the other controls and
 * then rebuilds the session's fill from the bar. The stop bar holds the stops and the members hold
 * only the selected stop's values, so a colour has to be stored in the bar before the rebuild. The
 * m_quiet flag keeps the handlers from reacting while the code itself fills the controls.
 */
#include "panels/ui/gradientcustomdlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/base/ui/uistrings.h"
#include "canvas/tool.h"
#include "editor/colorhsv.h"
#include "geometry/styles.h"
#include "model/gradient.h"
#include "panels/colorhelpers.h"
#include "panels/ui/colorpickers.h"
#include "panels/ui/colorstatics.h"
#include "panels/ui/gradientfill.h"
#include "app/base/ui/numberedit.h"
#include "panels/ui/popupslider.h"

namespace {

constexpr int kStopMargin = 5;  // the stop bar is widened by this on each side

CNumberEdit* NumberEdit(QWidget* parent, int minimum, int maximum, int value)
{
    auto* edit = new CNumberEdit(parent);
    edit->SetIntRange(minimum, maximum, value, false, true);
    edit->setFixedWidth(48);
    return edit;
}

// The range repeats the one given to the buddy edit, and the two have to stay equal so that the
// arrows reach exactly the values that can be typed.
CStaticSpinButton* Spin(QWidget* parent, CNumberEdit* buddy, int minimum, int maximum)
{
    auto* spin = new CStaticSpinButton(parent);
    spin->SetRange(minimum, maximum);
    spin->SetBuddy(buddy);
    spin->setFixedSize(14, 20);
    return spin;
}

QString FromU16(const std::u16string& text)
{
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}
}  // namespace

CGradientCustomDlg::CGradientCustomDlg(QWidget* parent) : QDialog(parent), m_session(ToolEditor())
{
    setObjectName(QStringLiteral("GradientCustomDialog"));
    setWindowTitle(Str(kStrCustom));

    m_linear = new QRadioButton(Str(kStrLinear), this);
    m_radial = new QRadioButton(Str(kStrRadial), this);
    // The caption, edit and spin button share one widget so that ShowFill can hide them together
    // for a radial gradient.
    m_angleRow = new QWidget(this);
    auto* angleLayout = new QHBoxLayout(m_angleRow);
    angleLayout->setContentsMargins(0, 0, 0, 0);
    angleLayout->addWidget(new QLabel(Str(kStrAngleLabel), m_angleRow));
    m_angle = NumberEdit(m_angleRow, -179, 180, 0);
    angleLayout->addWidget(m_angle);
    m_angleSpin = Spin(m_angleRow, m_angle, -179, 180);
    angleLayout->addWidget(m_angleSpin);
    auto* typeRow = new QHBoxLayout;
    typeRow->addWidget(m_linear);
    typeRow->addWidget(m_radial);
    typeRow->addWidget(m_angleRow);
    typeRow->addStretch(1);

    m_stops = new CStaticLinearGradientFill(this);
    m_stops->setMinimumSize(227 + 2 * kStopMargin, 24);
    m_preview = new CStaticFillStyle(this);
    m_preview->setFixedSize(48, 48);

    m_colourBox = new QWidget(this);
    auto* colours = new QGridLayout(m_colourBox);
    colours->setContentsMargins(0, 0, 0, 0);
    m_sv = new CColorPickerSV(m_colourBox);
    m_sv->setFixedSize(75, 64);
    m_hue = new CColorPickerH(m_colourBox);
    m_hue->SetHorizontal(false);
    m_hue->setFixedSize(20, 64);
    m_hex = new CHexColorEdit(m_colourBox);
    m_hex->setFixedWidth(75);
    m_swatch = new CColorSwatch2(m_colourBox);
    m_swatch->setFixedSize(143, 86);
    m_swatch->FitToCells();
    colours->addWidget(m_sv, 0, 0);
    colours->addWidget(m_hue, 0, 1);
    colours->addWidget(m_hex, 1, 0);
    colours->addWidget(m_swatch, 0, 2, 2, 1);
    auto* numbers = new QGridLayout;
    // The order red, green, blue fixes the indexes of m_rgb that ShowColour, OnRgbCommitted and
    // the header's accessors rely on.
    const int labels[3] = {kStrRedLabel, kStrGreenLabel, kStrBlueLabel};
    for (int i = 0; i < 3; ++i) {
        auto* caption = new QLabel(Str(labels[i]), m_colourBox);
        numbers->addWidget(caption, i, 0);
        m_rgb[i] = NumberEdit(m_colourBox, 0, 255, 0);
        caption->setBuddy(m_rgb[i]);
        numbers->addWidget(m_rgb[i], i, 1);
        numbers->addWidget(Spin(m_colourBox, m_rgb[i], 0, 255), i, 2);
    }
    auto* opacityCaption = new QLabel(Str(kStrAlphaLabel), m_colourBox);
    numbers->addWidget(opacityCaption, 3, 0);
    m_opacity = NumberEdit(m_colourBox, 0, 100, 100);
    opacityCaption->setBuddy(m_opacity);
    numbers->addWidget(m_opacity, 3, 1);
    numbers->addWidget(Spin(m_colourBox, m_opacity, 0, 100), 3, 2);
    numbers->addWidget(new QLabel(QStringLiteral("%"), m_colourBox), 3, 3);
    colours->addLayout(numbers, 0, 3, 2, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(typeRow);
    auto* stopRow = new QHBoxLayout;
    stopRow->addWidget(m_stops, 1);
    stopRow->addWidget(m_preview);
    layout->addLayout(stopRow);
    layout->addWidget(m_colourBox);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &CGradientCustomDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CGradientCustomDlg::reject);
    for (CNumberEdit* e : m_rgb) connect(e, &CSmartEdit::committed, this, &CGradientCustomDlg::OnRgbCommitted);
    connect(m_hex, &CSmartEdit::committed, this, &CGradientCustomDlg::OnHexCommitted);
    // The opacity has no part in the RGB, hexadecimal or picker values, so this handler skips
    // ShowColour; RebuildFill still refreshes the small preview.
    connect(m_opacity, &CSmartEdit::committed, this, [this] {
        if (m_quiet) return;
        m_opacityValue = m_opacity->GetInt();
        StoreStopColour();
        RebuildFill();
    });
    connect(m_angle, &CSmartEdit::committed, this, [this] {
        if (m_quiet) return;
        m_angleValue = m_angle->GetInt();
        RebuildFill();
    });
    connect(m_sv, &CColorPickerSV::notify, this, [this](int code) {
        if (code == int(CPN_CHANGE)) OnPickerChanged(false);
    });
    connect(m_hue, &CColorPickerH::notify, this, [this](int code) {
        if (code == int(CPN_CHANGE)) OnPickerChanged(true);
    });
    connect(m_swatch, &CColorSwatch::notify, this, [this](int code) {
        if (code != int(CPN_CHANGE) || m_quiet) return;
        const ColorRef c = m_swatch->GetColor();
        // No colour has no channels to take over, so the selected stop keeps the colour it has.
        if (c == kNoColor) return;
        m_red = int(RedOf(c));
        m_green = int(GreenOf(c));
        m_blue = int(BlueOf(c));
        StoreStopColour();
        ShowColour(true);
        RebuildFill();
    });
    // Either code can mean that another stop is selected, so the colour controls are reloaded
    // first. Only GCN_CHANGE alters the gradient and needs a rebuild.
    connect(m_stops, &CStaticLinearGradientFill::notify, this, [this](int code) {
        if (m_quiet) return;
        ShowSelectedStop();
        if (code == GCN_CHANGE) RebuildFill();
    });
    // The clicked signal comes from the user and not from setChecked, so ShowFill can set the
    // radio buttons without entering OnTypeClicked.
    connect(m_linear, &QRadioButton::clicked, this, [this] { OnTypeClicked(true); });
    connect(m_radial, &QRadioButton::clicked, this, [this] { OnTypeClicked(false); });

    // The fill to edit: the target's gradient, or a new linear one already shown on the canvas.
    m_session.Begin();
    // This needs the session begun, because it reads the session's fill, and all the controls
    // created, because it writes to them.
    ShowFill();
}

CGradientCustomDlg::~CGradientCustomDlg() = default;

// Loads the controls from the session's fill. Without a fill the dialog shows a linear type at
// angle 0 and the bar keeps its present stops. The radio buttons and the angle are set before
// ShowSelectedStop, since that call ends in UpdateFillPreview, which reads both.
void CGradientCustomDlg::ShowFill()
{
    const kepFillStyle* fill = m_session.Fill();
    const bool linear = fill == nullptr || fill->type != kepFillRadialGradient;
    m_linear->setChecked(linear);
    m_radial->setChecked(!linear);
    m_angleRow->setVisible(linear);
    if (fill != nullptr && fill->gradient != nullptr) {
        m_quiet = true;
        m_stops->SetGradient(*fill->gradient);
        m_quiet = false;
    }
    m_angleValue = linear && fill != nullptr ? GradientAngleOf(fill->gradientMatrix) : 0;
    m_angle->SetText(QString::number(m_angleValue));
    ShowSelectedStop();
}

void CGradientCustomDlg::ShowSelectedStop()
{
    const kepColor c = m_stops->GetSelectedStopColor();
    m_red = c.red;
    m_green = c.green;
    m_blue = c.blue;
    m_opacityValue = OpacityFromAlpha(c.alpha);
    ShowColour(true);
}

// Writes the members to the controls and does not touch the stop bar. With pickers false the hue
// and saturation pickers stay as they are: a grey or black colour does not determine a hue, so
// converting it back from RGB would lose the hue the user had set. The flag is cleared at the end
// rather than restored, so a caller cannot count on m_quiet staying set across this call.
void CGradientCustomDlg::ShowColour(bool pickers)
{
    m_quiet = true;
    m_rgb[0]->SetText(QString::number(m_red));
    m_rgb[1]->SetText(QString::number(m_green));
    m_rgb[2]->SetText(QString::number(m_blue));
    m_opacity->SetText(QString::number(m_opacityValue));
    m_hex->SetText(FromU16(FormatHexColor(MakeColorRef(uint32_t(m_red), uint32_t(m_green), uint32_t(m_blue)))));
    if (pickers) {
        const HsvColor hsv = RgbToHsv(RgbTriple{m_red, m_green, m_blue});
        m_hue->SetHue(hsv.hue);
        m_sv->SetHue(hsv.hue, false);
        m_sv->SetSaturation(hsv.saturation, false);
        m_sv->SetValue(hsv.value);
    }
    m_quiet = false;
    UpdateFillPreview();
}

// The casts keep only the low eight bits, so the members have to lie in 0 to 255; 256 would turn
// into 0.
void CGradientCustomDlg::StoreStopColour()
{
    m_stops->SetSelectedStopColor(
        kepColor(uint8_t(m_red), uint8_t(m_green), uint8_t(m_blue), AlphaFromOpacity(m_opacityValue)));
}

// Builds the preview from the radio buttons, the bar and the angle, not from the session's fill.
// The preview takes over the new fill, and OnTypeClicked later reads its type as the type shown
// before a click. A radial fill keeps the matrix it was constructed with.
void CGradientCustomDlg::UpdateFillPreview()
{
    auto fill = std::make_unique<kepFillStyle>(m_linear->isChecked() ? kepFillLinearGradient : kepFillRadialGradient);
    m_stops->GetGradient(*fill->gradient);
    if (fill->type == kepFillLinearGradient) fill->gradientMatrix.SetScaleSkewAt(1, 1, float(m_angleValue), float(m_angleValue), 0, 0);
    m_preview->SetFillStyle(std::move(fill));
}

void CGradientCustomDlg::RebuildFill()
{
    kepGradient stops;
    m_stops->GetGradient(stops);
    m_session.Rebuild(m_linear->isChecked(), stops, m_angleValue);
    UpdateFillPreview();
}

void CGradientCustomDlg::OnRgbCommitted()
{
    if (m_quiet) return;
    m_red = m_rgb[0]->GetInt();
    m_green = m_rgb[1]->GetInt();
    m_blue = m_rgb[2]->GetInt();
    StoreStopColour();
    ShowColour(true);
    RebuildFill();
}

// The saturation picker holds all three HSV parts, so a new hue is passed to it first and the
// colour is then computed from that one control. ShowColour gets false so that the pickers are not
// moved by their own result.
void CGradientCustomDlg::OnPickerChanged(bool fromHue)
{
    if (m_quiet) return;
    if (fromHue) m_sv->SetHue(m_hue->GetHue());
    const RgbTriple rgb = HsvToRgb(HsvColor{m_sv->GetHue(), m_sv->GetSaturation(), m_sv->GetValue()});
    m_red = rgb.red;
    m_green = rgb.green;
    m_blue = rgb.blue;
    StoreStopColour();
    ShowColour(false);
    RebuildFill();
}

void CGradientCustomDlg::OnHexCommitted()
{
    if (m_quiet || m_hex->text().isEmpty()) return;
    // The local string has to outlive the parsing, because the view only points into its
    // characters.
    const QString text = m_hex->text();
    const ColorRef c = ParseHexColor(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size())));
    m_red = int(RedOf(c));
    m_green = int(GreenOf(c));
    m_blue = int(BlueOf(c));
    StoreStopColour();
    ShowColour(true);
    RebuildFill();
}

// The preview still holds the type from before the click, so the comparison has to precede
// RebuildFill, which replaces it. A click on the type already shown changes nothing. ShowFill then
// reloads the angle from the rebuilt fill, and a radial one gives 0: a linear gradient at 45
// degrees switched to radial and back to linear starts again at 0.
void CGradientCustomDlg::OnTypeClicked(bool linear)
{
    const kepFillStyle* shown = m_preview->GetFillStyle();
    const uint32_t type = linear ? kepFillLinearGradient : kepFillRadialGradient;
    m_linear->setChecked(linear);
    m_radial->setChecked(!linear);
    if (shown != nullptr && shown->type == type) return;
    RebuildFill();
    ShowFill();
}

void CGradientCustomDlg::accept()
{
    // Texts the user left uncommitted are committed first (clamped, with the range message).
    for (CNumberEdit* e : {m_rgb[0], m_rgb[1], m_rgb[2], m_opacity, m_angle})
        if (!e->Commit(true)) return;
    m_session.Accept();
    QDialog::accept();
}

// QDialog also comes here for the Escape key and the window's close button, so these end the
// session just as the Cancel button does.
void CGradientCustomDlg::reject()
{
    m_session.Cancel();
    QDialog::reject();
}
