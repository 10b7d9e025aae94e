/*
 * Builds the controls of the mixer page and keeps three things in step: the controls, the field
 * record held by m_core and the edited object. A user action runs a handler that usually writes
 * the fields, calls Show to redraw the controls from them and calls Apply to pass them on to the
 * object. Setting a control from code can raise the same signals as the user does, so Show and
 * PushStops hold m_quiet up meanwhile and the handlers that test it return at once. Gradient stops
 * exist twice, in the fields and in the gradient bar; PushStops and PullStops copy them one way
 * and the other.
 */
#include "panels/ui/colormixerpage.h"

#include <QMouseEvent>
#include <QPainter>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/base/ui/uistrings.h"
#include "geometry/styles.h"
#include "panels/colorhelpers.h"
#include "panels/gradientedit.h"
#include "panels/pickermaps.h"
#include "panels/ui/colorpickers.h"
#include "panels/ui/colorstatics.h"
#include "panels/ui/flatbuttons.h"
#include "panels/ui/gradientfill.h"
#include "app/base/ui/numberedit.h"
#include "panels/ui/popupslider.h"

namespace {

// Fills three neighbouring columns of one grid row, from column on: caption, edit, spin button.
// Only the edit is returned; the other two belong to parent and are reached through their buddy
// link to the edit.
CNumberEdit* NumberEdit(QWidget* parent, int minimum, int maximum, int value, QGridLayout* grid, int row, int column,
                        const QString& label)
{
    auto* caption = new QLabel(label, parent);
    grid->addWidget(caption, row, column);
    auto* edit = new CNumberEdit(parent);
    // With the buddy set, an ampersand in the label, as in "&R:", becomes a keyboard shortcut that
    // moves the focus to the edit.
    caption->setBuddy(edit);
    edit->SetIntRange(minimum, maximum, value, false, true);
    edit->setFixedWidth(44);
    grid->addWidget(edit, row, column + 1);
    auto* spin = new CStaticSpinButton(parent);
    // The spin button has a range of its own, so it must get the same limits as the edit above.
    spin->SetRange(minimum, maximum);
    spin->SetBuddy(edit);
    spin->setFixedSize(14, 20);
    grid->addWidget(spin, row, column + 2);
    return edit;
}

// The length is passed along, so the text is not searched for a terminating null.
QString FromU16(const std::u16string& text) { return QString::fromUtf16(text.data(), qsizetype(text.size())); }
}  // namespace

// Creates all controls first, connects them next and loads the fields last. Children get this page
// or one of its boxes as parent, so Qt deletes them with the page.
CPropColorMixer::CPropColorMixer(TShapeEditor* editor, QWidget* parent) : QWidget(parent), m_core(editor)
{
    setObjectName(QStringLiteral("ColorMixerPage"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* buttons = new QVBoxLayout;
    m_fillButton = new CFillStyleButton(this);
    m_fillButton->setObjectName(QStringLiteral("FillColor"));
    m_fillButton->setToolTip(Str(kStrFillColor));
    m_lineButton = new CFillStyleButton(this);
    m_lineButton->setObjectName(QStringLiteral("LineColor"));
    m_lineButton->setToolTip(Str(kStrLineColor));
    for (CFillStyleButton* b : {m_fillButton, m_lineButton}) {
        b->setFixedSize(52, 26);
        b->SetSwatchMode(0);
        b->SetAlphaEditing(false);
    }
    // Each button sits in its white area, after the area's 16-pixel icon (painted by the page).
    buttons->setContentsMargins(kAreaIndent, kAreaPad, kAreaPad, kAreaPad);
    // Each white area reaches kAreaPad beyond its button, above and below. The spacing is 2 * 3 +
    // 2 = 8 pixels, of which the two areas take 6, so 2 pixels remain between them.
    buttons->setSpacing(2 * kAreaPad + 2);
    buttons->addWidget(m_fillButton);
    buttons->addWidget(m_lineButton);
    top->addLayout(buttons);
    auto* kinds = new QGridLayout;
    m_typeLabel = new QLabel(Str(kStrTypeLabel), this);
    m_type = new QComboBox(this);
    // The string holds one entry per line, and the index of an entry is stored as the fill kind,
    // so the order of the lines must follow the kind values from 0 up. Adding the first entry
    // selects it, which runs no handler because the signal is connected further down.
    for (const QString& entry : Str(kStrFillTypes).split(QLatin1Char('\n'))) m_type->addItem(entry);
    kinds->addWidget(m_typeLabel, 0, 0);
    kinds->addWidget(m_type, 0, 1);
    m_outline = new QCheckBox(Str(kStrOutline), this);
    kinds->addWidget(m_outline, 1, 0, 1, 2);
    // Caption, edit and spin button sit in a widget of their own so that ShowKind can hide the
    // three with one call. The angle row works the same way.
    m_widthRow = new QWidget(this);
    auto* widthGrid = new QGridLayout(m_widthRow);
    widthGrid->setContentsMargins(0, 0, 0, 0);
    m_width = NumberEdit(m_widthRow, 1, 10, 1, widthGrid, 0, 0, Str(kStrWidthLabel));
    kinds->addWidget(m_widthRow, 2, 0, 1, 2);
    m_angleRow = new QWidget(this);
    auto* angleGrid = new QGridLayout(m_angleRow);
    angleGrid->setContentsMargins(0, 0, 0, 0);
    // The range from -179 to 180 names each whole degree once; -180 would be a second name for
    // 180.
    m_angle = NumberEdit(m_angleRow, -179, 180, 0, angleGrid, 0, 0, Str(kStrAngleLabel));
    kinds->addWidget(m_angleRow, 3, 0, 1, 2);
    top->addLayout(kinds);
    m_preview = new CStaticFillStyle(this);
    m_preview->setFixedSize(48, 48);
    top->addWidget(m_preview);
    top->addStretch(1);
    layout->addLayout(top);

    m_colourBox = new QWidget(this);
    auto* colours = new QGridLayout(m_colourBox);
    colours->setContentsMargins(0, 0, 0, 0);
    auto* numbers = new QGridLayout;
    const char* labels[3] = {"&R:", "&G:", "&B:"};
    // The index is both the grid row and the place in m_rgb: 0 red, 1 green, 2 blue. Show and
    // OnRgbCommitted rely on this order.
    for (int i = 0; i < 3; ++i) m_rgb[i] = NumberEdit(m_colourBox, 0, 255, 0, numbers, i, 0, tr(labels[i]));
    m_alpha = NumberEdit(m_colourBox, 0, 100, 100, numbers, 3, 0, Str(kStrAlphaLabel));
    // NumberEdit has taken columns 0 to 2 of this row, so the percent sign goes into column 3.
    numbers->addWidget(new QLabel(QStringLiteral("%"), m_colourBox), 3, 3);
    colours->addLayout(numbers, 0, 0, 2, 1);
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
    colours->addWidget(m_sv, 0, 1);
    colours->addWidget(m_hue, 0, 2);
    colours->addWidget(m_hex, 1, 1, 1, 2);
    colours->addWidget(m_swatch, 0, 3, 2, 1);
    layout->addWidget(m_colourBox);
    m_stops = new CStaticLinearGradientFill(this);
    m_stops->setMinimumSize(237, 24);
    layout->addWidget(m_stops);
    layout->addStretch(1);

    connect(m_fillButton, &CFlatColorButton::notify, this, [this](int code) {
        if (code == FCN_DROPDOWN) {
            if (m_core.Fields().mode != kMixerFillMode) SetMode(kMixerFillMode);
        } else if (code == FCN_COLORCHANGE) {
            // kNoColor is a marker and has no red, green and blue to split, so it leaves by a path
            // of its own, as a null style.
            if (m_fillButton->GetColor() == kNoColor) {
                m_core.ApplyFill(nullptr);
                return;
            }
            m_core.SetColor(m_fillButton->GetColor(), uint8_t(m_fillButton->GetAlpha()));
            // Kind 0 is "no fill", for which ShowKind hides the colour box. Picking a colour
            // therefore turns it into a solid fill, while other kinds stay as they are.
            if (m_core.Fields().kind == 0) m_core.Fields().kind = kepFillSolid;
            Show();
            Apply();
        }
    });
    connect(m_lineButton, &CFlatColorButton::notify, this, [this](int code) {
        if (code == FCN_DROPDOWN) {
            if (m_core.Fields().mode != kMixerLineMode) SetMode(kMixerLineMode);
        } else if (code == FCN_COLORCHANGE) {
            if (m_lineButton->GetColor() == kNoColor) {
                m_core.ApplyLine(nullptr);
                return;
            }
            // The line colour goes straight to the core and not through the fields, which is why
            // no Apply follows here as it does for the fill button.
            m_core.ApplyLineColor(m_lineButton->GetColor(), uint8_t(m_lineButton->GetAlpha()));
            Show();
        }
    });
    connect(m_outline, &QCheckBox::clicked, this, [this](bool on) {
        if (m_quiet) return;
        m_core.Fields().outline = on;
        Apply();
        m_core.ShowLine(m_core.LineCopy());
        Show();
    });
    connect(m_type, &QComboBox::currentIndexChanged, this, [this](int index) {
        // This signal also fires when Show sets the index. Without the test, Show would run this
        // handler, which calls Apply and Show again.
        if (m_quiet) return;
        TMixerFields& f = m_core.Fields();
        f.kind = index;
        // A gradient needs two stops. A list that already has them is kept, so a change from
        // linear to radial leaves the stops alone.
        if ((index == kepFillLinearGradient || index == kepFillRadialGradient) && f.stops.size() < 2) {
            // A new gradient runs from the current colour to opaque white.
            f.stops = {kepGradientRecord(0, kepColor(uint8_t(f.red), uint8_t(f.green), uint8_t(f.blue), 255)),
                       kepGradientRecord(255, kepColor(255, 255, 255, 255))};
            f.selectedStop = 0;
            // The new stops must reach the bar before Apply, because Apply reads the stops back
            // from the bar and would replace them with the old ones.
            PushStops();
        }
        Apply();
        m_core.ShowFill(m_core.FillCopy());
        Show();
    });
    connect(m_hue, &CColorPickerH::notify, this, [this](int code) {
        // The start-of-drag code is ignored. Each move of a drag sends CPN_CHANGE, and the release
        // sends it once more with the drag already over.
        if (code == int(CPN_CHANGE)) OnPicker(true);
    });
    connect(m_sv, &CColorPickerSV::notify, this, [this](int code) {
        if (code == int(CPN_CHANGE)) OnPicker(false);
    });
    for (CNumberEdit* e : m_rgb) connect(e, &CSmartEdit::committed, this, &CPropColorMixer::OnRgbCommitted);
    connect(m_swatch, &CColorSwatch::notify, this, [this](int code) {
        if (m_quiet || code != int(CPN_CHANGE) || m_swatch->GetColor() == kNoColor) return;
        const ColorRef c = m_swatch->GetColor();
        TMixerFields& f = m_core.Fields();
        f.red = int(RedOf(c));
        f.green = int(GreenOf(c));
        f.blue = int(BlueOf(c));
        // The hue bar and the square are set from hue, saturation and value, so these have to be
        // worked out again whenever red, green and blue are written directly.
        m_core.HsvFromRgb();
        Show();
        // A drag over the palette changes the object once, when it ends.
        if (!m_swatch->IsDragging()) Apply();
    });
    connect(m_hex, &CSmartEdit::committed, this, [this] {
        // Committing an empty field leaves the colour as it was.
        if (m_quiet || m_hex->text().isEmpty()) return;
        const QString text = m_hex->text();
        // The view points into the buffer of text, so the string is kept in a local variable that
        // outlives the call.
        const ColorRef c = ParseHexColor(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size())));
        TMixerFields& f = m_core.Fields();
        f.red = int(RedOf(c));
        f.green = int(GreenOf(c));
        f.blue = int(BlueOf(c));
        m_core.HsvFromRgb();
        Show();
        Apply();
    });
    connect(m_alpha, &CSmartEdit::committed, this, [this] {
        if (m_quiet) return;
        TMixerFields& f = m_core.Fields();
        f.alphaPercent = m_alpha->GetInt();
        const int s = f.selectedStop;
        // Only the alpha of the selected stop changes, from percent to the stop's own scale. The
        // range test also covers an empty list: with selectedStop 0 and no stops, 0 < 0 is false
        // and nothing is written.
        if (s >= 0 && size_t(s) < f.stops.size()) f.stops[size_t(s)].color.alpha = AlphaFromOpacity(f.alphaPercent);
        Show();
        Apply();
    });
    connect(m_width, &CSmartEdit::committed, this, [this] {
        if (m_quiet) return;
        m_core.Fields().outlineWidth = m_width->GetInt();
        Show();
        Apply();
    });
    connect(m_angle, &CSmartEdit::committed, this, [this] {
        if (m_quiet) return;
        m_core.Fields().angle = m_angle->GetInt();
        Show();
        Apply();
    });
    connect(m_stops, &CStaticLinearGradientFill::notify, this, [this](int code) {
        if (m_quiet) return;
        // The stops are pulled before Show runs, since Show writes the field's colour for the
        // selected stop back into the bar and would undo what the user just did there.
        PullStops();
        const kepColor c = m_stops->GetSelectedStopColor();
        // Packs red lowest and blue highest: red 0x11, green 0x22 and blue 0x33 give 0x332211.
        m_core.SetColor(uint32_t(c.red) | uint32_t(c.green) << 8 | uint32_t(c.blue) << 16, c.alpha);
        Show();
        // Other codes, unlike GCN_CHANGE, refresh the fields and controls but leave the object
        // alone.
        if (code == GCN_CHANGE) Apply();
    });

    // Begin has to come first because PushStops and Show both read the core's fields.
    m_core.Begin();
    PushStops();
    Show();
}

CPropColorMixer::~CPropColorMixer() = default;

// Changes which of fill and line the fields describe, then reloads the bar and the other controls.
// The callers in this page test the current mode first, so a repeated choice does not reload
// everything.
void CPropColorMixer::SetMode(int32_t mode)
{
    m_core.SetMode(mode);
    PushStops();
    Show();
    // The frame around the current area is painted by the page itself, so the page needs a repaint
    // of its own.
    update();
}

// Makes the field list an exact copy of the bar's stops, with their order and selection. Apply
// calls this for solid colours too, so the fields then carry whatever the bar holds.
void CPropColorMixer::PullStops()
{
    kepGradient g;
    m_stops->GetGradient(g);
    TMixerFields& f = m_core.Fields();
    f.stops.clear();
    for (size_t i = 0; i < g.GetCount(); ++i) f.stops.push_back(*g.GetRecord(i));
    f.selectedStop = m_stops->GetSelectedStop();
}

// Loads the bar from the fields. It must not be called while Show holds m_quiet: the flag is a
// plain bool, and clearing it here would end the protection early.
void CPropColorMixer::PushStops()
{
    const TMixerFields& f = m_core.Fields();
    // With fewer than two stops there is no gradient to show, and the bar keeps the one it has.
    if (f.stops.size() < 2) return;
    kepGradient g;
    for (const kepGradientRecord& r : f.stops) g.AddRecord(r);
    m_quiet = true;
    m_stops->SetGradient(g);
    if (f.selectedStop >= 0 && size_t(f.selectedStop) < f.stops.size()) m_stops->SelectStop(f.selectedStop);
    m_quiet = false;
}

void CPropColorMixer::ShowKind()
{
    const TMixerFields& f = m_core.Fields();
    const bool lineMode = f.mode == kMixerLineMode;
    // In line mode a missing outline counts as kind 0, which hides colours, angle and stops. An
    // outline counts as at least 1, so a line whose kind is 0 still gets the colour box.
    const int kind = lineMode ? (f.outline ? std::max(f.kind, 1) : 0) : f.kind;
    m_typeLabel->setVisible(!lineMode);
    m_type->setVisible(!lineMode);
    m_outline->setVisible(lineMode);
    m_widthRow->setVisible(lineMode && f.outline);
    m_angleRow->setVisible(kind == kepFillLinearGradient);
    // Kinds 1 to 3 are edited through colours; a kind above 3 leaves the box hidden.
    m_colourBox->setVisible(kind >= 1 && kind <= 3);
    m_stops->setVisible(kind == kepFillLinearGradient || kind == kepFillRadialGradient);
}

// Writes the fields into the controls without changing the object. Call it after any change to the
// fields and before Apply, as it also carries the selected stop's colour into the bar.
void CPropColorMixer::Show()
{
    const TMixerFields& f = m_core.Fields();
    m_quiet = true;
    // In line mode the list is hidden and keeps its entry. A kind above 3 is shown as entry 3, but
    // the field keeps its real value.
    if (f.mode == kMixerFillMode) m_type->setCurrentIndex(std::clamp(f.kind, 0, 3));
    m_outline->setChecked(f.outline);
    m_width->SetText(QString::number(f.outlineWidth));
    m_angle->SetText(QString::number(f.angle));
    m_rgb[0]->SetText(QString::number(f.red));
    m_rgb[1]->SetText(QString::number(f.green));
    m_rgb[2]->SetText(QString::number(f.blue));
    m_alpha->SetText(QString::number(f.alphaPercent));
    m_hex->SetText(FromU16(FormatHexColor(MakeColorRef(uint32_t(f.red), uint32_t(f.green), uint32_t(f.blue)))));
    if (m_hue->GetHue() != f.hue) m_hue->SetHue(f.hue);
    // The square is touched only when one of its three values differs, and the first two setters
    // are told not to repaint, so one change does not ask for three redraws.
    if (m_sv->GetHue() != f.hue || m_sv->GetSaturation() != f.saturation || m_sv->GetValue() != f.value) {
        m_sv->SetHue(f.hue, false);
        m_sv->SetSaturation(f.saturation, false);
        m_sv->SetValue(f.value);
    }
    // The bar colours whichever stop it has selected, so this is done only while bar and fields
    // agree on the selection; otherwise the wrong stop would be painted.
    if (f.selectedStop >= 0 && size_t(f.selectedStop) < f.stops.size() && m_stops->GetSelectedStop() == f.selectedStop)
        m_stops->SetSelectedStopColor(f.stops[size_t(f.selectedStop)].color);
    // The style buttons: the page's fill in its own mode, the copies otherwise.
    auto colourOf = [](const kepFillStyle* fill) -> std::pair<ColorRef, int> {
        if (fill == nullptr) return {kNoColor, 255};
        // A solid fill gives its own colour and a gradient that of its first stop. A style with no
        // gradient, or one without stops, falls back to a default kepColor.
        const kepColor c = fill->type == kepFillSolid
                               ? fill->color
                               : (fill->gradient && fill->gradient->GetCount() > 0 ? fill->gradient->GetRecord(0)->color : kepColor());
        return {MakeColorRef(c.red, c.green, c.blue), c.alpha};
    };
    std::unique_ptr<kepFillStyle> shown = m_core.CreateFillFromControls();
    const auto own = colourOf(shown.get());
    const kepLineStyle* line = m_core.LineCopy();
    std::unique_ptr<kepFillStyle> lineFill;
    if (line != nullptr) {
        // The buttons show fill styles, so a line without a fill of its own is turned into a solid
        // fill of the line's colour. With no line at all lineFill stays null, and colourOf reports
        // kNoColor.
        lineFill = line->fill ? line->fill->Clone() : std::make_unique<kepFillStyle>(kepFillSolid);
        if (!line->fill) lineFill->color = line->color;
    }
    // Each button shows its fill itself; its colour starts the swatch pop-up.
    if (f.mode == kMixerFillMode) {
        m_fillButton->SetColor(own.first, own.second);
        m_fillButton->SetFillStyle(shown.get());
        const auto other = colourOf(lineFill.get());
        m_lineButton->SetColor(other.first, other.second);
        m_lineButton->SetFillStyle(lineFill.get());
    } else {
        m_lineButton->SetColor(own.first, own.second);
        m_lineButton->SetFillStyle(shown.get());
        const auto other = colourOf(m_core.FillCopy());
        m_fillButton->SetColor(other.first, other.second);
        m_fillButton->SetFillStyle(m_core.FillCopy());
    }
    // The preview takes ownership here and leaves shown null, so the buttons must have been served
    // before this line.
    m_preview->SetFillStyle(std::move(shown));
    m_quiet = false;
    ShowKind();
}

// Passes the fields to the object after taking the stops from the bar. A caller that changed a
// stop must have brought it to the bar first: Show does so for the selected stop's colour, a new
// list needs PushStops.
void CPropColorMixer::Apply()
{
    PullStops();
    m_core.ApplyToSelection();
}

// Serves all three edits, so it reads all three whichever was committed.
void CPropColorMixer::OnRgbCommitted()
{
    if (m_quiet) return;
    TMixerFields& f = m_core.Fields();
    f.red = m_rgb[0]->GetInt();
    f.green = m_rgb[1]->GetInt();
    f.blue = m_rgb[2]->GetInt();
    m_core.HsvFromRgb();
    const int s = f.selectedStop;
    // The selected stop takes the new colour but keeps its own alpha, which has a separate edit.
    if (s >= 0 && size_t(s) < f.stops.size())
        f.stops[size_t(s)].color = kepColor(uint8_t(f.red), uint8_t(f.green), uint8_t(f.blue), f.stops[size_t(s)].color.alpha);
    Show();
    Apply();
}

void CPropColorMixer::OnPicker(bool fromHue)
{
    if (m_quiet) return;
    TMixerFields& f = m_core.Fields();
    // The square holds hue, saturation and value together. Handing it the bar's hue first lets the
    // three lines below read one matching set, whichever picker moved.
    if (fromHue) m_sv->SetHue(m_hue->GetHue());
    f.hue = m_sv->GetHue();
    f.saturation = m_sv->GetSaturation();
    f.value = m_sv->GetValue();
    // Red, green and blue are derived from the picked values and not the reverse. At saturation 0
    // every hue gives the same grey, so going back from it would lose the chosen hue.
    m_core.RgbFromHsv();
    const int s = f.selectedStop;
    if (s >= 0 && size_t(s) < f.stops.size())
        f.stops[size_t(s)].color = kepColor(uint8_t(f.red), uint8_t(f.green), uint8_t(f.blue), f.stops[size_t(s)].color.alpha);
    Show();
    // A drag changes the object once, when it ends.
    if (!m_sv->IsDragging() && !m_hue->IsDragging()) Apply();
}

// For a 52 by 26 button at x = 100, y = 50 the area starts at 71, 47 and measures 84 by 32. That
// leaves 3 pixels above, below and to the right, and 29 on the left for the icon.
QRect CPropColorMixer::AreaOf(const QWidget* button) const
{
    const QRect g = button->geometry();
    return QRect(g.left() - kAreaIndent + kAreaPad, g.top() - kAreaPad, g.width() + kAreaIndent, g.height() + 2 * kAreaPad);
}

void CPropColorMixer::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const QPoint at = event->position().toPoint();
        const int32_t mode = m_core.Fields().mode;
        if (AreaOf(m_lineButton).contains(at)) {
            if (mode != kMixerLineMode) SetMode(kMixerLineMode);
            // A press in an area is used up here, even when that area is already the current one.
            return;
        }
        if (AreaOf(m_fillButton).contains(at)) {
            if (mode != kMixerFillMode) SetMode(kMixerFillMode);
            return;
        }
    }
    QWidget::mousePressEvent(event);
}

// The line and fill areas: white boxes, the one being edited framed, each with its icon 8 pixels
// from its left edge, centred vertically.
void CPropColorMixer::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter p(this);
    const bool lineMode = m_core.Fields().mode == kMixerLineMode;
    for (const QWidget* button : {static_cast<const QWidget*>(m_lineButton), static_cast<const QWidget*>(m_fillButton)}) {
        const QRect area = AreaOf(button);
        p.fillRect(area, Qt::white);
        // True for the line button in line mode and for the fill button in fill mode.
        const bool current = (button == m_lineButton) == lineMode;
        if (current) {
            p.setPen(QColor(0xD4, 0xD4, 0xD4));
            // A one-pixel pen draws the right and bottom edges one pixel past the given size, so
            // the rectangle is made one smaller to stay inside the area.
            p.drawRect(area.adjusted(0, 0, -1, -1));
            // Dark edges at the top and left with light ones at the bottom and right make the
            // current area look sunken.
            p.setPen(palette().color(QPalette::Dark));
            p.drawLine(area.topLeft(), area.topRight());
            p.drawLine(area.topLeft(), area.bottomLeft());
            p.setPen(palette().color(QPalette::Light));
            p.drawLine(area.bottomLeft(), area.bottomRight());
            p.drawLine(area.topRight(), area.bottomRight());
        }
        const QRect icon(area.left() + 8, area.top() + (area.height() - 16) / 2, 16, 16);
        // Smoothing is on for the icon only; the frame lines of the next area are to stay sharp.
        p.setRenderHint(QPainter::Antialiasing, true);
        if (button == m_lineButton) {
            p.setPen(QPen(QColor(0x40, 0x40, 0x40), 2));
            p.drawLine(icon.bottomLeft() + QPoint(2, -2), icon.topRight() + QPoint(-2, 2));
        } else {
            p.setPen(QColor(0x40, 0x40, 0x40));
            p.setBrush(QColor(0x4A, 0x7D, 0xBC));
            // The half pixel in the inset puts the one-pixel outline on pixel centres, where
            // smoothing does not blur it over two rows.
            p.drawRoundedRect(QRectF(icon).adjusted(2.5, 2.5, -2.5, -2.5), 2, 2);
            // drawRect fills with the current brush, so one left set would cover the white of an
            // area framed afterwards.
            p.setBrush(Qt::NoBrush);
        }
        p.setRenderHint(QPainter::Antialiasing, false);
    }
}
