/*
 * Runs a colour dialog in which H, S, V, R, G, B and alpha fields, a hex edit, a hue bar and a
 * saturation/value square all edit one colour. The array m_v holds that colour, with saturation,
 * value and alpha as percentages. A change from a control is read into m_v, the other colour model
 * is derived from it, and the result is written back to the remaining controls before
 * OnColorChanged reports it. Two flags keep these updates from feeding themselves: m_ready blocks
 * the handlers until construction ends, and m_writing marks text set by the code. The derived
 * dialog replaces the reporting step with a queued preview callback.
 */
#include "panels/ui/coloradvanced.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include <cmath>

#include "app/base/ui/uistrings.h"
#include "editor/colorhsv.h"
#include "panels/pickermaps.h"
#include "panels/ui/colorpickers.h"
#include "panels/ui/colorstatics.h"
#include "app/base/ui/numberedit.h"
#include "panels/ui/popupslider.h"
#include "platform/profile.h"
#include "platform/ui/waitcursor.h"

namespace {
// What distinguishes one numeric field from another. The maximum bounds the edit, its spin button
// and the check in ReadFields; percent adds the sign beside the field.
struct FieldSpec {
    int label;  // string id
    int32_t maximum;
    bool percent;
};
// Indexed by Field, so the entries must stay in the order of that enum.
const FieldSpec kFields[CDlgColorAdvanced::kFieldCount] = {
    {kStrHueLabel, 360, false}, {kStrSaturationLabel, 100, true}, {kStrValueLabel, 100, true},
    {kStrRedLabel, 255, false}, {kStrGreenLabel, 255, false},     {kStrBlueLabel, 255, false},
    {kStrAlphaLabel, 100, true},
};

// The event that carries one coalesced preview.
QEvent::Type PreviewEventType()
{
    // registerEventType hands out a new number on each call, so the type is kept in a static:
    // posting, removing and receiving a preview must all agree on it.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// x * 100 / 255 rounded, halves away from zero.
int32_t RoundPercent(int32_t x) { return int32_t(std::lround(double(x) * 100.0 / 255.0)); }
}  // namespace

// Builds the controls at fixed positions, connects them, then loads the initial colour while
// m_ready is still false. OnColorChanged calls made from here reach this class's version, since a
// derived override isn't in effect during base construction.
CDlgColorAdvanced::CDlgColorAdvanced(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ColorAdvancedDialog"));
    setWindowTitle(Str(kStrAdvancedColorTitle));
    setFixedSize(420, 232);

    m_square = new CColorPickerSV(this);
    m_square->setGeometry(10, 10, 234, 130);
    m_hueBar = new CColorPickerH(this);
    m_hueBar->SetHorizontal(true);
    m_hueBar->setGeometry(10, 146, 234, 22);

    auto* htmlLabel = new QLabel(Str(kStrHtml), this);
    htmlLabel->setGeometry(256, 12, 44, 20);
    m_hexEdit = new CHexColorEdit(this);
    m_hexEdit->setObjectName(QStringLiteral("HexEdit"));
    m_hexEdit->setGeometry(302, 10, 80, 22);
    htmlLabel->setBuddy(m_hexEdit);

    for (int f = 0; f < kFieldCount; ++f) {
        // H S V in the first column, R G B in the second, A below H S V.
        const int column = (f >= kRed && f <= kBlue) ? 1 : 0;
        // Blue, index 5, gets column 1 and row 2, so x = 338 and y = 96; alpha gets row 3 in the
        // first column, y = 124.
        const int row = f == kAlpha ? 3 : (f % 3);
        const int x = 256 + column * 82, y = 40 + row * 28;
        auto* label = new QLabel(Str(kFields[f].label), this);
        label->setGeometry(x, y + 2, 20, 20);
        auto* edit = new CNumberEdit(this);
        edit->setObjectName(QStringLiteral("Field%1").arg(f));
        edit->setGeometry(x + 20, y, 36, 22);
        edit->SetIntRange(0, kFields[f].maximum, 0, false, false);
        label->setBuddy(edit);
        auto* spin = new CStaticSpinButton(this);
        spin->setGeometry(x + 57, y, 10, 22);
        spin->SetRange(0, kFields[f].maximum);
        spin->SetBuddy(edit);
        if (kFields[f].percent) {
            auto* sign = new QLabel(QStringLiteral("%"), this);
            sign->setGeometry(x + 68, y + 2, 12, 20);
        }
        m_edits[f] = edit;
        m_spins[f] = spin;
        // The index is captured by value because the loop variable is gone when the signal
        // arrives.
        connect(edit, &QLineEdit::textChanged, this, [this, f] { OnEdit(Field(f)); });
    }

    m_newColour = new CStaticColorAlpha(this);
    m_newColour->setObjectName(QStringLiteral("NewColour"));
    m_newColour->setGeometry(262, 156, 63, 32);
    m_initialColour = new CStaticColorAlpha(this);
    m_initialColour->setObjectName(QStringLiteral("InitialColour"));
    m_initialColour->setGeometry(334, 156, 63, 32);
    m_initialColour->setToolTip(Str(kStrRestoreInitial));
    m_initialColour->installEventFilter(this);

    m_addCustom = new QPushButton(Str(kStrAddCustom), this);
    m_addCustom->setObjectName(QStringLiteral("AddCustomColor"));
    m_addCustom->setGeometry(10, 190, 180, 28);
    auto* ok = new QPushButton(Str(kStrOk), this);
    ok->setObjectName(QStringLiteral("OK"));
    ok->setGeometry(252, 196, 76, 26);
    ok->setDefault(true);
    auto* cancel = new QPushButton(Str(kStrCancel), this);
    cancel->setObjectName(QStringLiteral("Cancel"));
    cancel->setGeometry(336, 196, 76, 26);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_addCustom, &QPushButton::clicked, this, [this] {
        const CQtWaitCursor wait;
        AddCustomColor(GetProfile(), GetRGB());
    });

    connect(m_hexEdit, &QLineEdit::textChanged, this, &CDlgColorAdvanced::OnHexEdit);
    connect(m_hueBar, &CColorPickerH::notify, this, [this](int code) {
        if (code == int(CPN_CHANGE)) OnHueBar();
    });
    connect(m_square, &CColorPickerSV::notify, this, [this](int code) {
        if (code == int(CPN_CHANGE)) OnSquare();
    });

    ResetToInitial();
    m_ready = true;
    // Brings the alpha controls in line with the flag's starting value.
    SetAlphaEnabled(m_alphaEnabled);
}

CDlgColorAdvanced::~CDlgColorAdvanced() = default;

// Also sets the colour that a click on the initial swatch restores. Bits above the low 24 are
// dropped, as alpha comes separately.
void CDlgColorAdvanced::SetColor(ColorRef colour, int32_t alpha)
{
    m_initial = colour & 0xFFFFFF;
    m_initialAlphaPercent = AlphaToPercent(alpha);
    ResetToInitial();
}

// Affects the two controls; the alpha percentage in m_v stays as it was.
void CDlgColorAdvanced::SetAlphaEnabled(bool enabled)
{
    m_alphaEnabled = enabled;
    m_edits[kAlpha]->setEnabled(enabled);
    m_spins[kAlpha]->setEnabled(enabled);
}

void CDlgColorAdvanced::ShowNewColour()
{
    m_newColour->SetColor(GetRGB());
    m_newColour->SetAlpha(GetAlpha());
}

void CDlgColorAdvanced::OnColorChanged()
{
    ShowNewColour();
    emit colorChanged();
}

// Loads the stored colour with RGB as the source and HSV derived from it, then brings every
// control into line. The alpha goes back too.
void CDlgColorAdvanced::ResetToInitial()
{
    m_v[kRed] = int32_t(RedOf(m_initial));
    m_v[kGreen] = int32_t(GreenOf(m_initial));
    m_v[kBlue] = int32_t(BlueOf(m_initial));
    m_v[kAlpha] = m_initialAlphaPercent;
    FromRgb();
    WriteFields();
    m_hueBar->SetHue(m_v[kHue]);
    m_square->SetHue(m_v[kHue]);
    OnColorChanged();
    // The square takes 0 to 255 values, so they are computed afresh from RGB. Going through the
    // percentages would lose precision: 128 becomes 50 percent, and 50 * 255 / 100 gives 127.
    const HsvColor hsv = RgbToHsv({m_v[kRed], m_v[kGreen], m_v[kBlue]});
    m_square->SetSaturation(hsv.saturation, false);
    m_square->SetValue(hsv.value);
    OnColorChanged();
    m_initialColour->SetColor(m_initial);
    m_initialColour->SetAlpha(m_initialAlphaPercent * 255 / 100);
    OnColorChanged();
}

// Hue passes through in degrees, while saturation and value are scaled from percent to 0..255 with
// the fraction cut off. Alpha is untouched.
void CDlgColorAdvanced::FromHsv()
{
    const RgbTriple rgb = HsvToRgb({m_v[kHue], m_v[kSaturation] * 255 / 100, m_v[kValue] * 255 / 100});
    m_v[kRed] = rgb.red;
    m_v[kGreen] = rgb.green;
    m_v[kBlue] = rgb.blue;
}

// Percentages are truncated here, unlike in SquareToFields: a saturation of 254 gives 99, where
// RoundPercent gives 100.
void CDlgColorAdvanced::FromRgb()
{
    const HsvColor hsv = RgbToHsv({m_v[kRed], m_v[kGreen], m_v[kBlue]});
    m_v[kHue] = hsv.hue;
    m_v[kSaturation] = hsv.saturation * 100 / 255;
    m_v[kValue] = hsv.value * 100 / 255;
}

// All or nothing: values collect in a local array and reach m_v after the last field has passed.
// An empty, non-numeric or out-of-range field returns false and leaves m_v unchanged.
bool CDlgColorAdvanced::ReadFields()
{
    int32_t read[kFieldCount];
    for (int f = 0; f < kFieldCount; ++f) {
        bool ok = false;
        const int value = m_edits[f]->text().trimmed().toInt(&ok);
        if (!ok || value < 0 || value > kFields[f].maximum) return false;
        read[f] = value;
    }
    for (int f = 0; f < kFieldCount; ++f) m_v[f] = read[f];
    return true;
}

void CDlgColorAdvanced::WriteFields()
{
    // setText fires textChanged, which would re-enter OnEdit or OnHexEdit halfway through the
    // update; both return at once while this is set.
    m_writing = true;
    for (int f = 0; f < kFieldCount; ++f) {
        const QString text = QString::number(m_v[f]);
        // An edit that already shows the right text is left alone, because setText would move the
        // cursor to the end while the user types.
        if (m_edits[f]->text() != text) m_edits[f]->setText(text);
    }
    const QString hex = QString::fromStdU16String(FormatHexColor(GetRGB()));
    if (m_hexEdit->text() != hex) m_hexEdit->SetText(hex);
    m_writing = false;
}

// Handles a change in one field, but reads all seven, so an invalid entry in another field also
// holds the update back. The edited field decides which colour model is the source and which is
// derived.
void CDlgColorAdvanced::OnEdit(Field f)
{
    if (!m_ready || m_writing) return;
    if (!ReadFields()) return;
    switch (f) {
    case kHue:
        FromHsv();
        WriteFields();
        m_hueBar->SetHue(m_v[kHue]);
        m_square->SetHue(m_v[kHue]);
        OnColorChanged();
        break;
    case kSaturation:
    case kValue:
        FromHsv();
        WriteFields();
        m_square->SetSaturation(m_v[kSaturation] * 255 / 100, false);
        m_square->SetValue(m_v[kValue] * 255 / 100);
        OnColorChanged();
        break;
    // Alpha takes no part in either conversion, and ReadFields has already stored it, so reporting
    // is enough.
    case kAlpha:
        OnColorChanged();
        break;
    default: {
        FromRgb();
        WriteFields();
        m_hueBar->SetHue(m_v[kHue]);
        m_square->SetHue(m_v[kHue]);
        OnColorChanged();
        // Taken from RGB again because m_v holds truncated percentages, too coarse for the
        // square's position.
        const HsvColor hsv = RgbToHsv({m_v[kRed], m_v[kGreen], m_v[kBlue]});
        m_square->SetSaturation(hsv.saturation, false);
        m_square->SetValue(hsv.value);
        OnColorChanged();
        break;
    }
    }
}

// Empty or invalid text is ignored, so the last good colour stands while a code is being typed.
// Alpha keeps its value.
void CDlgColorAdvanced::OnHexEdit()
{
    if (!m_ready || m_writing) return;
    const QString text = m_hexEdit->text();
    if (text.isEmpty() || !CHexColorEdit::IsValidHexColor(text)) return;
    const ColorRef c = ParseHexColor(text.toStdU16String());
    m_v[kRed] = int32_t(RedOf(c));
    m_v[kGreen] = int32_t(GreenOf(c));
    m_v[kBlue] = int32_t(BlueOf(c));
    FromRgb();
    // The edit keeps what is typed; the other fields follow.
    m_writing = true;
    for (int f = 0; f < kFieldCount; ++f) {
        const QString t = QString::number(m_v[f]);
        if (m_edits[f]->text() != t) m_edits[f]->setText(t);
    }
    m_writing = false;
    m_hueBar->SetHue(m_v[kHue]);
    m_square->SetHue(m_v[kHue]);
    OnColorChanged();
    const HsvColor hsv = RgbToHsv({m_v[kRed], m_v[kGreen], m_v[kBlue]});
    m_square->SetSaturation(hsv.saturation, false);
    m_square->SetValue(hsv.value);
    OnColorChanged();
}

// The hue goes into the square first, since OnSquare reads all three HSV components back from
// there.
void CDlgColorAdvanced::OnHueBar()
{
    if (!m_ready) return;
    m_square->SetHue(m_hueBar->GetHue());
    OnSquare();
}

// RGB is derived from the rounded percentages, not from the square's exact position, so it matches
// the numbers shown. A saturation of 200 becomes 78 percent and enters the conversion as 198.
void CDlgColorAdvanced::SquareToFields()
{
    m_v[kHue] = m_square->GetHue();
    m_v[kSaturation] = RoundPercent(m_square->GetSaturation());
    m_v[kValue] = RoundPercent(m_square->GetValue());
    FromHsv();
}

// Neither picker is written back here, so the rounding doesn't shift the marker being dragged.
void CDlgColorAdvanced::OnSquare()
{
    if (!m_ready) return;
    SquareToFields();
    WriteFields();
    OnColorChanged();
}

// A left press on the initial swatch restores the initial colour and is consumed; other events go
// on to the base class.
bool CDlgColorAdvanced::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_initialColour && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        ResetToInitial();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// ---- the Colors pane's "More Colors..." dialog --------------------------------------------------

CColorDialogAdvanced::CColorDialogAdvanced(std::function<void(uint32_t)> preview, QWidget* parent)
    : CDlgColorAdvanced(parent), m_preview(std::move(preview))
{
}

// Replaces the base version, so colorChanged isn't emitted from here. The swatch is updated at
// once, while the callback waits for the event loop: the three calls in ResetToInitial lead to one
// preview. Qt owns the posted event and deletes it.
void CColorDialogAdvanced::OnColorChanged()
{
    ShowNewColour();
    if (!IsReady()) return;
    // One preview per burst: a preview still queued is replaced by this one.
    QCoreApplication::removePostedEvents(this, PreviewEventType());
    QCoreApplication::postEvent(this, new QEvent(PreviewEventType()));
}

// The colour is read on delivery, not when the event was posted, so the callback gets the latest
// state. It is packed with RGB in the low 24 bits and alpha in the top byte. The counter advances
// even when no callback is set.
bool CColorDialogAdvanced::event(QEvent* event)
{
    if (event->type() == PreviewEventType()) {
        ++m_previews;
        if (m_preview) m_preview(GetRGB() | uint32_t(GetAlpha()) << 24);
        return true;
    }
    return CDlgColorAdvanced::event(event);
}
