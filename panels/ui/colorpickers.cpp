/*
 * Colour-choosing widgets that paint themselves and report through signals. The hue bar and the
 * saturation/value square share a drag base, which turns presses and moves into SetFromPoint calls
 * and paints the image from Render. The palette swatch works in cells: a point becomes a cell, and
 * a cell other than the chosen one is announced. The hue selector lays out a grid of cells with a
 * "more" button after them, and the hex edit corrects its text as it changes. Setters of the
 * pickers and the swatch repaint but do not notify, so an owner may call them from a notification
 * without a loop.
 */
#include "panels/ui/colorpickers.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

#include "app/base/ui/panecolors.h"
#include "app/base/ui/uistrings.h"
#include "editor/colorhsv.h"
#include "platform/ui/cursorlibrary.h"

namespace {

QColor Qc(ColorRef c) { return QColor(int(RedOf(c)), int(GreenOf(c)), int(BlueOf(c))); }

// Takes hue in 0 .. 360 and saturation and value in 0 .. 255, the ranges the picker setters clamp
// to.
QRgb HsvPixel(int32_t hue, int32_t saturation, int32_t value)
{
    const RgbTriple rgb = HsvToRgb(HsvColor{hue, saturation, value});
    return qRgb(rgb.red, rgb.green, rgb.blue);
}

// The black pixels are drawn over the white bars, so the marker stands out on light and dark
// colours alike. The right and bottom of a RECT are exclusive: a bar from 3 to 5 covers pixels 3
// and 4.
void DrawMarker(QPainter& p, int32_t x, int32_t y)
{
    const MarkerShape m = PickerMarker(x, y);
    for (const RECT& r : m.whiteBars) p.fillRect(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top), Qt::white);
    p.setPen(Qt::black);
    for (const POINT& pt : m.blackPixels) p.drawPoint(pt.x, pt.y);
}

// Lets grid cells, which know only CGridPainter, draw with Qt. It keeps a reference, so the
// QPainter must outlive it.
class QtGridPainter : public CGridPainter {
public:
    explicit QtGridPainter(QPainter& p) : m_p(p) {}
    void FillRect(const RECT& r, uint32_t c) override
    {
        m_p.fillRect(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top), Qc(c));
    }
    QPainter& m_p;
};

// Asks for the colour at each call, so a changed pane colour shows with the next repaint.
uint32_t PaneColor0() { return CPaneColors::GetInstance().GetColor(0); }
}  // namespace

// ---- the draggable pickers ----------------------------------------------------------------------

CColorDragPicker::CColorDragPicker(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

// The widget is marked as painting itself fully, so Qt does not clear it beforehand; the image
// from Render has to cover all of it.
void CColorDragPicker::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, Render());
}

// The start of the drag is announced while the old value still stands. A plain click thus sends
// CPN_BEGINDRAG, CPN_CHANGE for the pressed point and CPN_CHANGE again on release.
void CColorDragPicker::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    emit notify(int(CPN_BEGINDRAG));
    m_dragging = true;
    SetFromPoint(event->position().toPoint());
}

void CColorDragPicker::mouseMoveEvent(QMouseEvent* event)
{
    // While the button is down Qt also reports moves outside the widget, so SetFromPoint must cope
    // with negative coordinates and ones beyond the size.
    if (m_dragging) SetFromPoint(event->position().toPoint());
}

void CColorDragPicker::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_dragging || event->button() != Qt::LeftButton) return;
    // Cleared before the notification, so that an owner which holds back its work during a drag
    // sees the drag as over and does it now. The value stays that of the last press or move.
    m_dragging = false;
    emit notify(int(CPN_CHANGE));  // the drag ended
    update();
}

// ---- hue bar ------------------------------------------------------------------------------------

CColorPickerH::CColorPickerH(QWidget* parent) : CColorDragPicker(parent) {}

void CColorPickerH::SetHue(int32_t hue)
{
    // Both ends are valid: 360 is kept and not folded back to 0.
    m_hue = std::clamp(hue, 0, 360);
    update();
}

void CColorPickerH::SetHorizontal(bool horizontal)
{
    m_horizontal = horizontal;
    update();
}

QImage CColorPickerH::Render() const
{
    // An image without width or height cannot be painted on, so each side is at least 1.
    QImage image(std::max(width(), 1), std::max(height(), 1), QImage::Format_RGB32);
    const int32_t extent = m_horizontal ? width() : height();
    const std::vector<int32_t> hues = HueBarLineHues(extent);
    // One hue for each pixel along the bar: i is a column when the bar is horizontal and a row
    // when it is vertical.
    for (int32_t i = 0; i < int32_t(hues.size()); ++i) {
        const QRgb c = HsvPixel(hues[size_t(i)], 255, 255);
        if (m_horizontal)
            for (int y = 0; y < image.height(); ++y) image.setPixel(i, y, c);
        else
            for (int x = 0; x < image.width(); ++x) image.setPixel(x, i, c);
    }
    QPainter p(&image);
    // The marker comes last, over the colours, and is centred across the bar: at x = 10 on a
    // vertical bar 20 wide.
    const int32_t pos = HueMarkerPosition(m_hue, extent);
    if (m_horizontal)
        DrawMarker(p, pos, height() / 2);
    else
        DrawMarker(p, width() / 2, pos);
    return image;
}

void CColorPickerH::SetFromPoint(QPoint pt)
{
    // Only the coordinate along the bar counts, so the pointer may stray sideways during a drag.
    m_hue = m_horizontal ? HueFromPoint(pt.x(), width()) : HueFromPoint(pt.y(), height());
    emit notify(int(CPN_CHANGE));
    update();
}

// ---- saturation / value square ------------------------------------------------------------------

CColorPickerSV::CColorPickerSV(QWidget* parent) : CColorDragPicker(parent) {}

// With redraw false the value is stored without a repaint, so a caller that sets hue, saturation
// and value together can leave the repaint to its last call.
void CColorPickerSV::SetHue(int32_t hue, bool redraw)
{
    m_hue = std::clamp(hue, 0, 360);
    if (redraw) update();
}
void CColorPickerSV::SetSaturation(int32_t s, bool redraw)
{
    m_saturation = std::clamp(s, 0, 255);
    if (redraw) update();
}
void CColorPickerSV::SetValue(int32_t v, bool redraw)
{
    m_value = std::clamp(v, 0, 255);
    if (redraw) update();
}

QImage CColorPickerSV::Render() const
{
    const int w = std::max(width(), 1), h = std::max(height(), 1);
    QImage image(w, h, QImage::Format_RGB32);
    // Saturation depends on the column alone and value on the row alone, so both are worked out
    // once per line. A 75 by 64 square needs 75 and 64 steps for its 4800 pixels.
    const std::vector<int32_t> sats = SquareSteps(w), vals = SquareSteps(h);
    for (int y = 0; y < h; ++y) {
        // Format_RGB32 keeps one QRgb per pixel, so a row can be written directly, which is faster
        // than setPixel.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) line[x] = HsvPixel(m_hue, sats[size_t(x)], vals[size_t(y)]);
    }
    QPainter p(&image);
    const POINT m = SatValMarkerPosition(m_saturation, m_value, width(), height());
    DrawMarker(p, m.x, m.y);
    return image;
}

void CColorPickerSV::SetFromPoint(QPoint pt)
{
    const SatVal sv = SatValFromPoint(pt.x(), pt.y(), width(), height());
    // Both values are stored before the notification, so the owner reads a matching pair.
    m_saturation = sv.saturation;
    m_value = sv.value;
    emit notify(int(CPN_CHANGE));
    update();
}

// ---- swatch -------------------------------------------------------------------------------------

CColorSwatch::CColorSwatch(QWidget* parent, int32_t rows) : QWidget(parent), m_rows(rows)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    // Over the cells the pointer is the eyedropper.
    setCursor(CCursorLibrary::Instance().ProgramCursor(CCursorLibrary::kProgramEyedropper));
}

ColorRef CColorSwatch::GetColor() const
{
    // A chosen row past the last row of this swatch counts as no choice.
    if (m_chosen.row >= m_rows) return kNoColor;
    return PaletteColor(m_chosen.column, m_chosen.row);
}

void CColorSwatch::SetColor(ColorRef colour)
{
    // If the palette holds a colour more than once, this keeps the cell already marked where a new
    // search could move the mark to another.
    if (colour == GetColor()) return;
    m_chosen = FindPaletteCell(colour, m_rows);
    update();
}

void CColorSwatch::FitToCells()
{
    // The division drops the remainder, and the extra pixel is the closing grid line. With 12
    // rows, a height of 86 gives cells of 86 / 12 = 7 and a new height of 12 * 7 + 1 = 85.
    const int cw = width() / kPaletteColumns, ch = height() / m_rows;
    resize(kPaletteColumns * cw + 1, m_rows * ch + 1);
}

// Capture is only a flag here; Qt itself keeps sending the moves to the widget that was pressed.
void CColorSwatch::StartCapture() { m_captured = true; }
void CColorSwatch::EndCapture() { m_captured = false; }

QImage CColorSwatch::Render() const
{
    const int w = std::max(width(), 1), h = std::max(height(), 1);
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QApplication::palette().color(QPalette::Button));
    QPainter p(&image);
    const int cw = width() / kPaletteColumns, ch = height() / std::max(m_rows, 1);
    // The full palette has 12 rows, a gap one row high in the button colour, and 2 more rows. With
    // ch = 7 the black runs from 0 to 84, the gap from 85 to 91 and the second black from 91 to
    // 105. Row 91 is painted twice, so the lower block must come after the gap to get its top
    // line.
    if (m_rows == kPaletteRows) {
        p.fillRect(0, 0, 19 * cw + 1, 12 * ch + 1, Qt::black);
        p.fillRect(0, 12 * ch + 1, 19 * cw + 1, ch, QApplication::palette().color(QPalette::Button));
        p.fillRect(0, 13 * ch, 19 * cw + 1, 2 * ch + 1, Qt::black);
    } else {
        p.fillRect(0, 0, 19 * cw + 1, m_rows * ch + 1, Qt::black);
    }
    for (int r = 0; r < m_rows; ++r) {
        // The separator row has no cells, so the gap painted above stays visible.
        if (r == kPaletteSeparatorRow) continue;
        // Each cell is filled one pixel in from its top left corner and one pixel smaller than its
        // pitch, so the black beneath shows through as grid lines.
        for (int c = 0; c < kPaletteColumns; ++c)
            p.fillRect(1 + c * cw, 1 + r * ch, cw - 1, ch - 1, Qc(PaletteColor(c, r)));
    }
    if (m_chosen.column >= 0 && m_chosen.row >= 0) {
        // With a one-pixel pen the frame is cw + 1 by ch + 1 pixels, so it falls on the grid lines
        // around the cell and leaves its colour uncovered.
        p.setPen(Qt::white);
        p.drawRect(m_chosen.column * cw, m_chosen.row * ch, cw, ch);
    }
    return image;
}

void CColorSwatch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, Render());
}

void CColorSwatch::ChooseFromPoint(QPoint pt)
{
    const auto cell = PaletteCellAt(pt.x(), pt.y(), width(), height(), m_rows);
    // Moving within one cell is silent, so a drag sends one notification for each cell it enters.
    if (!cell || *cell == m_chosen) return;
    m_chosen = *cell;
    update();
    emit notify(int(CPN_CHANGE));
}

void CColorSwatch::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) ChooseFromPoint(event->position().toPoint());
}

void CColorSwatch::mouseMoveEvent(QMouseEvent* event)
{
    // With m_hoverSelects the choice follows the pointer with no button held.
    if (m_hoverSelects || (event->buttons() & Qt::LeftButton)) ChooseFromPoint(event->position().toPoint());
}

// The choice was made at the press. The empty body leaves the event accepted, where QWidget's own
// handler would pass it on to the parent.
void CColorSwatch::mouseReleaseEvent(QMouseEvent*) {}

CColorSwatch2::CColorSwatch2(QWidget* parent) : CColorSwatch(parent, kPaletteFixedRows) {}

void CColorSwatch2::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    // Capture starts before the first choice, so the owner already sees a drag when the
    // notification for the pressed cell arrives.
    StartCapture();
    ChooseFromPoint(event->position().toPoint());
}

void CColorSwatch2::mouseMoveEvent(QMouseEvent* event)
{
    // Unlike the base class, a move counts only after a left press on this widget.
    if (m_captured) ChooseFromPoint(event->position().toPoint());
}

void CColorSwatch2::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_captured || event->button() != Qt::LeftButton) return;
    EndCapture();
    // Forgets the chosen cell so that the one under the pointer counts as new. After a press and
    // release on the same cell, ChooseFromPoint would otherwise find it unchanged and the
    // notification that ends the drag would be missing.
    m_chosen = PaletteCell{};
    ChooseFromPoint(event->position().toPoint());  // one last change for the cell under the pointer
    // Forgotten again, so that the next press on this same cell is announced too.
    m_chosen = PaletteCell{};
    update();
}

// ---- hue selector -------------------------------------------------------------------------------

void CColorSelectorCtrl::COLOR_CELL::Draw(CGridPainter* dc, CGridCtrl*)
{
    if (dc == nullptr) return;
    if (!IsEnabled()) {
        // A disabled cell is shown in the mean of its three parts: 200, 100 and 0 give a grey of
        // 100. It gets no frame, even when selected.
        const uint32_t grey = (RedOf(color) + GreenOf(color) + BlueOf(color)) / 3;
        dc->FillRect(rect, MakeColorRef(grey, grey, grey));
        return;
    }
    // Clears one pixel around the cell in the pane colour before the cell itself is filled.
    dc->FillRect(RECT{rect.left - 1, rect.top - 1, rect.right + 1, rect.bottom + 1}, PaneColor0());
    dc->FillRect(rect, color);
    if (IsSelected() || IsHot()) {
        // The painter interface can only fill rectangles, so the black frame is made of four
        // strips one pixel thick, just inside the cell.
        dc->FillRect(RECT{rect.left, rect.top, rect.right, rect.top + 1}, 0);
        dc->FillRect(RECT{rect.left, rect.bottom - 1, rect.right, rect.bottom}, 0);
        dc->FillRect(RECT{rect.left, rect.top, rect.left + 1, rect.bottom}, 0);
        dc->FillRect(RECT{rect.right - 1, rect.top, rect.right, rect.bottom}, 0);
    }
}

CColorSelectorCtrl::CColorSelectorCtrl(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, Qt sends moves only while a button is down, and cells could not light up
    // under the pointer.
    setMouseTracking(true);
}

CColorSelectorCtrl::~CColorSelectorCtrl() = default;

// m_cells owns the cell, while cells_ of the base grid holds a plain pointer to it; moving the
// unique_ptr does not move the cell. The result is its index in cells_. Layout has to run
// afterwards to give the cell its place.
int32_t CColorSelectorCtrl::AddColor(const std::string& name, ColorRef colour)
{
    auto cell = std::make_unique<COLOR_CELL>();
    cell->color = colour;
    cell->name = name;
    AddCell(cell.get());
    m_cells.push_back(std::move(cell));
    return int32_t(cells_.size()) - 1;
}

void CColorSelectorCtrl::RemoveAllColors()
{
    // The plain pointers go before the cells they point to are destroyed.
    cells_.clear();
    m_cells.clear();
    update();
}

// Returns null when no cell is selected. The control still owns the cell, so the pointer ends with
// RemoveAllColors.
CColorSelectorCtrl::COLOR_CELL* CColorSelectorCtrl::GetSelectedCell() const
{
    for (const auto& c : m_cells)
        if (c->IsSelected()) return c.get();
    return nullptr;
}

void CColorSelectorCtrl::SetMoreEnabled(bool enabled)
{
    if (enabled == m_moreEnabled) return;
    m_moreEnabled = enabled;
    update(QRect(m_more.left, m_more.top, m_more.right - m_more.left, m_more.bottom - m_more.top));
}

void CColorSelectorCtrl::Layout(unsigned rows, unsigned cols, int32_t gapX, int32_t gapY, int32_t marginLeft,
                                int32_t marginTop, int32_t marginRight, int32_t marginBottom, RECT area)
{
    const SelectorLayout l =
        LayoutSelector(cells_.size(), rows, cols, gapX, gapY, marginLeft, marginTop, marginRight, marginBottom, area);
    // With no rows or columns the previous places of cells and button are kept.
    if (rows == 0 || cols == 0) return;
    gapX_ = gapX;
    gapY_ = gapY;
    for (size_t i = 0; i < l.cells.size(); ++i)
        if (cells_[i] != nullptr) cells_[i]->rect = l.cells[i];
    bounds_ = l.bounds;
    // This rectangle serves both the painting of the button and the hit tests in the mouse
    // handlers.
    m_more = l.moreButton;
    update();
}

void CColorSelectorCtrl::RedrawCell(GridCell* cell)
{
    if (cell != nullptr)
        update(QRect(cell->rect.left - 1, cell->rect.top - 1, cell->rect.right - cell->rect.left + 2,
                     cell->rect.bottom - cell->rect.top + 2));
}

// Shared by the screen and by Render, so both give the same picture. The background goes first,
// since it covers the whole widget.
void CColorSelectorCtrl::PaintAll(QPainter& p) const
{
    const QColor pane = Qc(PaneColor0());
    p.fillRect(QRect(0, 0, width(), height()), pane);
    QtGridPainter gp(p);
    // DrawAll is not const: the cells only paint.
    auto* self = const_cast<CColorSelectorCtrl*>(this);
    self->SetBackgroundColor(PaneColor0());
    self->DrawAll(&gp);
    const QRect more(m_more.left, m_more.top, m_more.right - m_more.left, m_more.bottom - m_more.top);
    p.fillRect(more, m_moreHot ? QColor(Qt::white) : pane);
    p.setPen(QApplication::palette().color(m_moreEnabled ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    p.setFont(parentWidget() != nullptr ? parentWidget()->font() : font());
    p.drawText(more, Qt::AlignCenter | Qt::TextSingleLine,
               p.fontMetrics().elidedText(Str(kStrMoreColors), Qt::ElideRight, more.width()));
}

QImage CColorSelectorCtrl::Render() const
{
    QImage image(std::max(width(), 1), std::max(height(), 1), QImage::Format_RGB32);
    QPainter p(&image);
    PaintAll(p);
    return image;
}

const CColorSelectorCtrl::COLOR_CELL* CColorSelectorCtrl::CellAt(QPoint point) const
{
    // Left and top belong to the cell, right and bottom do not, so a point on the border of two
    // touching cells finds just one of them.
    for (const auto& cell : m_cells)
        if (point.x() >= cell->rect.left && point.x() < cell->rect.right && point.y() >= cell->rect.top &&
            point.y() < cell->rect.bottom)
            return cell.get();
    return nullptr;
}

QString CColorSelectorCtrl::ToolTipAt(QPoint point) const
{
    const COLOR_CELL* cell = CellAt(point);
    // The text comes from a callback that may be unset; then, as between cells, there is no tip.
    return cell != nullptr && m_cellTip ? m_cellTip(*cell) : QString();
}

bool CColorSelectorCtrl::event(QEvent* event)
{
    if (event->type() != QEvent::ToolTip) return QWidget::event(event);
    auto* help = static_cast<QHelpEvent*>(event);
    const QString text = ToolTipAt(help->pos());
    if (text.isEmpty()) {
        QToolTip::hideText();
    } else {
        // The cell cannot be null here, because ToolTipAt gives text only when it has found a cell
        // at this same point.
        const RECT r = CellAt(help->pos())->rect;
        // The tip stays while the pointer is on the cell and goes as it leaves for the next one.
        QToolTip::showText(help->globalPos(), text, this, QRect(r.left, r.top, r.right - r.left, r.bottom - r.top));
    }
    return true;
}

void CColorSelectorCtrl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    PaintAll(p);
}

void CColorSelectorCtrl::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pt = event->position().toPoint();
    HoverAt(pt.x(), pt.y());
    // The button is not a grid cell, so HoverAt does not cover it and its highlight is tracked
    // here, with a repaint only when it changes.
    if (m_moreEnabled) {
        const bool hot = pt.x() >= m_more.left && pt.x() < m_more.right && pt.y() >= m_more.top && pt.y() < m_more.bottom;
        if (hot != m_moreHot) {
            m_moreHot = hot;
            update();
        }
    }
}

void CColorSelectorCtrl::leaveEvent(QEvent*)
{
    // No further move arrives once the pointer has left, so both highlights have to be dropped
    // here.
    SetHotCell(nullptr);
    if (m_moreHot) {
        m_moreHot = false;
        update();
    }
}

void CColorSelectorCtrl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    const QPoint pt = event->position().toPoint();
    const bool inMore = pt.x() >= m_more.left && pt.x() < m_more.right && pt.y() >= m_more.top && pt.y() < m_more.bottom;
    if (!inMore) {
        // A press between the cells selects nothing and stays silent. A press on the disabled
        // button ends here too and is not tried as a cell.
        if (SelectAt(pt.x(), pt.y(), true, false) != nullptr) emit hueClicked();
    } else if (m_moreEnabled) {
        emit moreClicked();
    }
}

// ---- hex edit -----------------------------------------------------------------------------------

CHexColorEdit::CHexColorEdit(QWidget* parent) : CSmartEdit(parent)
{
    // textChanged also fires for text set by the program, so that text is filtered like typed
    // input.
    connect(this, &QLineEdit::textChanged, this, &CHexColorEdit::OnTextEdited);
    connect(this, &QLineEdit::cursorPositionChanged, this, [this](int, int now) {
        // Cursor moves caused by the correction itself are not recorded; the remembered place is
        // where a refused change returns to.
        if (!m_inside) m_lastCursor = now;
    });
}

// The leading :: selects the free function of the same name and not this method.
bool CHexColorEdit::IsValidHexColor(const QString& text) { return ::IsValidHexColor(text.toStdU16String()); }

void CHexColorEdit::OnTextEdited(const QString& text)
{
    // The setText calls below raise textChanged again; the flag stops that second run.
    if (m_inside) return;
    m_inside = true;
    const auto filtered = FilterHexColorText(text.toStdU16String());
    if (filtered) {
        const QString cut = QString::fromStdU16String(*filtered);
        // setText clears the undo history and moves the cursor to the end, so it is called only
        // when the filter changed something. The cursor is read beforehand and limited to the new
        // length: at 9 in a text cut to 7 characters, it goes to 7.
        if (cut != text) {
            const int cursor = std::min(cursorPosition(), int(cut.size()));
            setText(cut);
            setCursorPosition(cursor);
        }
        m_lastValid = cut;
        m_lastCursor = cursorPosition();
    } else {
        ++m_beeps;
        QApplication::beep();
        // Refused text is replaced by the last accepted one, and the cursor returns to its
        // remembered place or to the end if that text is shorter.
        setText(m_lastValid);
        setCursorPosition(std::min(m_lastCursor, int(m_lastValid.size())));
    }
    m_inside = false;
}
