/*
 * Draws a scrollable list of equal cells and handles its mouse, wheel and keyboard input. Cell
 * arithmetic lives in m_geometry, item and selection state in m_items, and the scroll state in
 * m_scroll; a change to count, sizes or style must pass through RecalcLayout, which brings
 * m_scroll into line and calls ScrollStateChanged. Input is turned into an index by HitTest or
 * ArrowTarget, then changes the selection, repaints the cells concerned and emits FLN_SELCHANGE.
 * Scrolling by user input goes through Scroll, which moves the shown pixels and repaints only the
 * strips they cannot supply. CFlexListCtrl adds a vertical scroll bar kept in step with m_scroll,
 * while CHorizontalListCtrl shows no bar and can be handed its scroll state.
 */
#include "panels/ui/celllistctrl.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>

#include "platform/ui/modalinputloop.h"
#include "platform/ui/uiutils.h"

namespace {

QRect ToQRect(const TListRect& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

// The flex list's scroll bar. A scroll step moves its value by a line of a long list, which
// moves the thumb by a pixel or none; the plain bar repaints itself whole for it, and the
// style's tall groove and thumb cost several times the list's own step. This one repaints only
// what the new value changes: the span from the thumb as last painted to where it is now (the
// pages between them too, and a few pixels either side), and an arrow whose end of the range
// was reached or left. Anything
// else (range, page, size, style, hover) repaints as the plain bar does.
class CListScrollBar : public QScrollBar {
public:
    explicit CListScrollBar(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {}

protected:
    // m_shown is not touched here, so several value changes before the next paint are each
    // measured from the thumb still on the screen, and their regions add up.
    void sliderChange(SliderChange change) override {
        if (change != SliderValueChange || !m_painted) {
            QScrollBar::sliderChange(change);
            return;
        }
        const Look now = CurrentLook();
        QRegion dirty;
        // The style may draw the thumb's edge and shadow a little past its rectangle.
        if (now.thumb != m_shown.thumb) dirty += now.thumb.united(m_shown.thumb).adjusted(0, -kEdge, 0, kEdge);
        if (now.atMinimum != m_shown.atMinimum) dirty += now.subLine;
        if (now.atMaximum != m_shown.atMaximum) dirty += now.addLine;
        if (!dirty.isEmpty()) update(dirty);
    }
    void paintEvent(QPaintEvent* event) override {
        QScrollBar::paintEvent(event);
        // Recorded after the paint, because sliderChange needs what the screen shows and not the
        // latest value.
        m_shown = CurrentLook();
        m_painted = true;
    }

private:
    struct Look {
        QRect thumb, subLine, addLine;
        bool atMinimum = false, atMaximum = false;
    };
    // Asks the style for the parts at the present value. Painting and value changes both use it,
    // so their results can be compared directly.
    Look CurrentLook() const {
        QStyleOptionSlider option;
        initStyleOption(&option);
        Look look;
        look.thumb = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
        look.subLine = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSubLine, this);
        look.addLine = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarAddLine, this);
        look.atMinimum = value() == minimum();
        look.atMaximum = value() == maximum();
        return look;
    }

    static constexpr int kEdge = 3;
    Look m_shown;            // as last painted
    bool m_painted = false;  // painted once: m_shown holds
};

}  // namespace

// The layout is left to the derived constructors, which end with RecalcLayout: from here a virtual
// call would not yet reach the derived class.
CCellListCtrl::CCellListCtrl(ListOrientation orientation, uint32_t style, QWidget* parent)
    : QAbstractScrollArea(parent), m_style(style) {
    m_geometry.orientation = orientation;
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    // Hover needs move events while no button is held.
    viewport()->setMouseTracking(true);
    // Qt no longer clears the viewport before a paint, so paintEvent must fill every part of its
    // region itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    m_pendingTimer.setSingleShot(true);
    connect(&m_pendingTimer, &QTimer::timeout, this, [this] { OnPendingTimer(); });
}

CCellListCtrl::~CCellListCtrl() = default;

// Copies the viewport's present size; it has to run before geometry that depends on the size is
// used.
void CCellListCtrl::UpdateGeometry() {
    m_geometry.clientWidth = viewport()->width();
    m_geometry.clientHeight = viewport()->height();
}

// Works out the scroll state from the item count and geometry, passing in the old position. It
// does not repaint, so the setters follow it with an update.
void CCellListCtrl::RecalcLayout() {
    UpdateGeometry();
    m_scroll = m_geometry.ScrollInfo(m_items.Count(), m_scroll.position, (m_style & FLS_DISABLENOSCROLL) != 0);
    ScrollStateChanged();
}

// Empty defaults of the hooks: a list that overrides none of them shows plain background in its
// cells and no tips.
void CCellListCtrl::DrawItem(QPainter&, int, const QRect&) {}
void CCellListCtrl::OnDeleteItem(int) {}
bool CCellListCtrl::GetItemTipText(int, QString&) { return false; }
void CCellListCtrl::OnHoverItem(bool, int) {}

// A refused insertion returns -1 before layout or screen are touched.
int CCellListCtrl::InsertItem(int index, uintptr_t value) {
    if (m_items.Insert(index, value) < 0) return -1;
    RecalcLayout();
    viewport()->update();
    return index;
}

bool CCellListCtrl::DeleteItem(int index) {
    if (index < 0 || index >= m_items.Count()) return false;
    // Called while the item is still in m_items, so an override can read its value. The
    // notification goes out last, when items and layout agree again.
    OnDeleteItem(index);
    bool selectionChanged = false;
    m_items.Remove(index, &selectionChanged);
    RecalcLayout();
    viewport()->update();
    if (selectionChanged) emit notify(FLN_SELCHANGE);
    return true;
}

void CCellListCtrl::DeleteAllItems() {
    if (m_items.Count() > 0)
        for (int i = 0; i < m_items.Count(); ++i) OnDeleteItem(i);
    m_items.Clear();
    // A click may have left an index to scroll to, which means nothing once the items are gone.
    // Clearing the list sends no FLN_SELCHANGE.
    m_pendingTimer.stop();
    RecalcLayout();
    viewport()->update();
}

void CCellListCtrl::SetItemSize(int width, int height) {
    m_geometry.itemWidth = std::max(width, 0);
    m_geometry.itemHeight = std::max(height, 0);
    RecalcLayout();
    viewport()->update();
}

void CCellListCtrl::SetItemSpacing(int x, int y) {
    m_geometry.spacingX = x;
    m_geometry.spacingY = y;
    RecalcLayout();
    viewport()->update();
}

void CCellListCtrl::SetMargins(int left, int top, int right, int bottom) {
    m_geometry.marginLeft = left;
    m_geometry.marginTop = top;
    m_geometry.marginRight = right;
    m_geometry.marginBottom = bottom;
    RecalcLayout();
    viewport()->update();
}

void CCellListCtrl::SetBackgroundColor(uint32_t value, bool isSystemColorIndex) {
    m_background = value;
    m_backgroundIsSystem = isSystemColorIndex;
}

QColor CCellListCtrl::BackgroundColor() const {
    // A system index is looked up in the widget's palette at each call, so the colour follows
    // palette changes; an index not listed takes the window role.
    if (!m_backgroundIsSystem) return ColorFromRef(m_background);
    switch (m_background) {
    case 5: return palette().color(QPalette::Base);        // window
    case 15: return palette().color(QPalette::Button);     // button face
    case 16: return palette().color(QPalette::Dark);       // button shadow
    case 20: return palette().color(QPalette::Light);      // button highlight
    default: return palette().color(QPalette::Window);
    }
}

void CCellListCtrl::SetListStyle(uint32_t style) {
    m_style = style;
    // FLS_DISABLENOSCROLL is an input of the scroll state, so a new style needs a new layout as
    // well as a repaint.
    RecalcLayout();
    viewport()->update();
}

// Takes viewport coordinates. Callers treat a negative result as a point on no cell.
int CCellListCtrl::HitTest(const QPoint& point) const {
    return m_geometry.HitTest(point.x(), point.y(), m_scroll.position, m_items.Count());
}

QRect CCellListCtrl::GetItemRect(int index) const { return ToQRect(m_geometry.ItemRect(index, m_scroll.position)); }

void CCellListCtrl::InvalidateItem(int index) {
    // Callers pass -1 for "no item" without testing it first.
    if (index >= 0) viewport()->update(GetItemRect(index));
}

void CCellListCtrl::EnsureVisible(int index) {
    UpdateGeometry();
    const int lines = m_geometry.LinesToShow(index, m_scroll.position);
    // The signed line count is added to the position and goes through Scroll, which corrects the
    // target and moves the scroll bar.
    if (lines != 0) Scroll(SB_THUMBPOSITION, m_scroll.position + lines);
}

void CCellListCtrl::SelectItem(int index, bool notifyOwner) {
    // A new selection cancels the delayed scroll of an earlier click, so mousePressEvent must
    // start the timer after selecting.
    m_pendingTimer.stop();
    if (index < 0 || index >= m_items.Count()) return;
    if (m_style & FLS_MULTIPLESEL) {
        if (!m_items.SelectMultiple(index)) return;
        InvalidateItem(index);
    } else {
        // Read before SelectSingle so that the cell focused until now is repainted even if the
        // call moves the focus.
        const int focusBefore = m_items.focus;
        int old = -1;
        if (!m_items.SelectSingle(index, &old)) return;
        InvalidateItem(old);
        InvalidateItem(focusBefore);
        InvalidateItem(index);
    }
    // The early returns above mean that the owner hears only of real changes, and of none when it
    // asked for silence.
    if (notifyOwner) emit notify(FLN_SELCHANGE);
}

void CCellListCtrl::DeselectItem(int index) {
    if (!m_items.Deselect(index)) return;
    InvalidateItem(index);
    emit notify(FLN_SELCHANGE);
}

void CCellListCtrl::ClearSelection() {
    if (!m_items.ClearSelection()) return;
    // Any number of cells may have been selected, so the whole viewport is repainted.
    viewport()->update();
    emit notify(FLN_SELCHANGE);
}

void CCellListCtrl::SetFocusItem(int index) {
    // -1 is allowed and removes the focus. The selection and the scroll position stay as they are.
    if (index < -1 || index >= m_items.Count() || index == m_items.focus) return;
    InvalidateItem(m_items.focus);
    m_items.focus = index;
    InvalidateItem(index);
}

void CCellListCtrl::Scroll(int code, int thumb) {
    const int32_t wanted = ScrolledPosition(m_scroll, code, thumb);
    TListScrollInfo next = m_scroll;
    next.position = wanted;
    // Corrected before the comparison, so a step beyond either end counts as no move and costs no
    // repaint.
    next.position = CorrectedScrollPosition(next);
    if (next.position == m_scroll.position) return;
    const int32_t before = m_scroll.position;
    // The new position must be stored first: ScrollStateChanged passes it to the bar and
    // ScrollViewport paints from it. Going from 4 to 7 gives lines = 3, and the cells move towards
    // the start by three steps.
    m_scroll.position = next.position;
    ScrollStateChanged();
    ScrollViewport(int64_t{m_scroll.position} - before);
}

void CCellListCtrl::ScrollViewport(int64_t lines) {
    // The cells move by whole steps along the list (its margins with them), so the pixels shown
    // move as they are and only what they cannot give is painted: the strip the move uncovers,
    // and the strips at either end where lines came in or went out beside the margins (the
    // paint draws the lines from the first shown on, each cell within its grid frame).
    QWidget* view = viewport();
    UpdateGeometry();
    const bool vertical = m_geometry.IsVertical();
    const int64_t along = vertical ? view->height() : view->width();
    const int64_t step = m_geometry.StepAlong();
    const int64_t count = lines < 0 ? -lines : lines;
    // A move as long as the viewport leaves no pixels to reuse. An active band is drawn over the
    // cells, and its outline would be carried along with them.
    if (m_band.active || count * step >= along) {
        view->update();
        return;
    }
    const int pixels = static_cast<int>(count * step);
    const int shift = lines > 0 ? -pixels : pixels;
    if (vertical) view->scroll(0, shift);
    else view->scroll(shift, 0);
    const int64_t margin = vertical ? m_geometry.marginTop : m_geometry.marginLeft;
    // Half the spacing rounded up, as paintEvent widens a cell for its grid frame, plus one pixel.
    const int64_t frame = ((vertical ? m_geometry.spacingY : m_geometry.spacingX) + 1) / 2 + 1;
    const int64_t visible = m_geometry.VisibleLines();
    // Scrolling back uncovers pixels at the near end, so they join the strip there. With margin 5,
    // frame 3 and steps of 20, three lines back give 5 + 3 + 60 = 68, three lines on just 8.
    const int64_t nearEnd = margin + frame + (lines < 0 ? pixels : 0);
    // The earlier of two places counts: where the moved pixels end, and where the last line that
    // moved in whole ends. With height 200, step 20, margin 5, frame 3 and 10 visible lines, three
    // lines on give min(140, 5 + 7 * 20) - 3 = 137, so 137 to 200 is painted.
    const int64_t farStart =
        std::min(along - (lines > 0 ? pixels : 0), margin + (visible - (lines > 0 ? count : 0)) * step) - frame;
    const auto strip = [&](int64_t from, int64_t to) {
        from = std::clamp<int64_t>(from, 0, along);
        to = std::clamp<int64_t>(to, 0, along);
        if (to <= from) return;
        if (vertical) view->update(0, int(from), view->width(), int(to - from));
        else view->update(int(from), 0, int(to - from), view->height());
    };
    strip(0, nearEnd);
    strip(farStart, along);
}

void CCellListCtrl::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    // A scroll leaves strips at either end to paint: the cells are tested against the strips,
    // not against the box that holds them both.
    const QRegion& area = event->region();
    const QColor background = BackgroundColor();
    for (const QRect& r : area) painter.fillRect(r, background);
    const int32_t count = m_items.Count();
    const int64_t n = m_geometry.LineLength();
    const int64_t first = std::max(m_scroll.position, 0);
    const int64_t visible = m_geometry.VisibleLines();
    const bool grid = (m_style & FLS_GRIDLINES) != 0;
    const int gx = (m_geometry.spacingX + 1) / 2, gy = (m_geometry.spacingY + 1) / 2;
    painter.save();
    for (int64_t line = first; line < first + visible; ++line) {
        if (line * n >= count) break;
        for (int64_t place = 0; place < n; ++place) {
            const int64_t index = line * n + place;
            if (index >= count) break;
            const QRect cell = GetItemRect(static_cast<int>(index));
            // Grown by half the spacing on each side, so the frames of neighbours meet: with
            // spacing 4, each frame reaches 2 pixels into the gap.
            const QRect frame = cell.adjusted(-gx, -gy, gx, gy);
            // Tested with the frame and not the cell, or a strip that touches only the gap would
            // lose its grid lines.
            if (!area.intersects(frame)) continue;
            DrawItem(painter, static_cast<int>(index), cell);
            if (grid) {
                painter.setPen(Qt::black);
                painter.setBrush(Qt::NoBrush);
                // drawRect with a one-pixel pen covers one pixel more than the rectangle's size,
                // hence the -1.
                painter.drawRect(frame.adjusted(0, 0, -1, -1));
            }
        }
    }
    // The band is drawn after the cells, so that it lies on top, and without any painter state
    // left by DrawItem.
    painter.restore();
    if (m_band.active && m_band.drawn.isValid()) {
        painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(m_band.drawn.adjusted(0, 0, -1, -1));
    }
}

void CCellListCtrl::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    RecalcLayout();
}

// Handles a press by button, cell and style. The middle button only takes the focus; a left press
// beside the cells of a multiple-selection list starts the rubber band.
void CCellListCtrl::mousePressEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::MiddleButton) {
        setFocus(Qt::MouseFocusReason);
        return;
    }
    if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton) return;
    setFocus(Qt::MouseFocusReason);
    const int hit = HitTest(point);
    if (event->button() == Qt::RightButton) {
        if (hit < 0) {
            ClearSelection();
        } else if (!m_items.IsSelected(hit)) {
            // A cell that is already selected keeps the whole selection, so a context menu can
            // apply to all of it; an unselected cell becomes the only one.
            ClearSelection();
            SelectItem(hit, true);
        }
        if (hit >= 0) {
            SetFocusItem(hit);
            m_items.pending = hit;
            m_pendingTimer.start(QApplication::doubleClickInterval() + 1);
        }
        event->ignore();  // the owner may still show its context menu
        return;
    }
    const bool toggle = (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) != 0;
    if (!(m_style & FLS_MULTIPLESEL)) {
        if (hit >= 0) {
            SetFocusItem(hit);
            SelectItem(hit, true);
        }
    } else if (hit >= 0) {
        // After clearing, the cell is always unselected and the test below selects it, so a plain
        // click leaves just that one. With Ctrl or Shift the same test flips the cell and keeps
        // the others.
        if (!toggle) ClearSelection();
        SetFocusItem(hit);
        if (m_items.IsSelected(hit))
            DeselectItem(hit);
        else
            SelectItem(hit, true);
    } else {
        // Does not return until the band's own input loop has ended.
        RunRubberBand(point, toggle);
    }
    if (hit >= 0) {
        m_items.pending = hit;
        // The scroll to the clicked cell waits one millisecond longer than a double click can
        // take, so the cell does not move away from under the second click.
        m_pendingTimer.start(QApplication::doubleClickInterval() + 1);
    }
}

// Qt delivers the second press of a double click here and not to mousePressEvent, so it does not
// flip the selection again. The notification is sent beside the cells too.
void CCellListCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    m_pendingTimer.stop();
    emit notify(FLN_DBLCLK);
}

void CCellListCtrl::OnPendingTimer() {
    if (m_items.pending >= 0) EnsureVisible(m_items.pending);
}

// The old cell is told to leave while it is still the recorded hover, and the new one to enter
// after it has been recorded, so each hook call sees its own index in m_items.hover.
void CCellListCtrl::SetHover(int index) {
    if (index == m_items.hover) return;
    const int old = m_items.hover;
    if (old >= 0) {
        OnHoverItem(false, old);
        InvalidateItem(old);
    }
    m_items.hover = index;
    if (index >= 0) {
        OnHoverItem(true, index);
        InvalidateItem(index);
    }
}

void CCellListCtrl::mouseMoveEvent(QMouseEvent* event) { SetHover(HitTest(event->position().toPoint())); }

void CCellListCtrl::wheelEvent(QWheelEvent* event) {
    int delta = event->angleDelta().y();
    // Sideways wheels report their turn in x alone.
    if (delta == 0) delta = event->angleDelta().x();
    const int32_t notches = m_wheel.Add(delta);
    TListScrollInfo next = m_scroll;
    // A positive turn moves towards the start of the list, one line for each notch.
    next.position = std::clamp<int64_t>(int64_t{m_scroll.position} - notches, m_scroll.minimum,
                                        std::max(m_scroll.minimum, m_scroll.maximum));
    next.position = CorrectedScrollPosition(next);
    // The target is worked out before scrolling so that a turn with no effect, such as one at the
    // end of the list, is ignored and can go on to the parent.
    if (notches == 0 || next.position == m_scroll.position) {
        event->ignore();
        return;
    }
    Scroll(SB_THUMBPOSITION, next.position);
    event->accept();
}

void CCellListCtrl::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // Lets DrawItem show the cells differently with and without the focus.
    viewport()->update();
}

void CCellListCtrl::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

bool CCellListCtrl::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Leave) {
        // No move event follows once the pointer is outside, so the hover has to be dropped here.
        SetHover(-1);
    } else if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int hit = HitTest(help->pos());
        QString text;
        // The cell's rectangle is given to the tip so that it closes when the pointer leaves the
        // cell.
        if (hit >= 0 && GetItemTipText(hit, text))
            QToolTip::showText(help->globalPos(), text, viewport(), GetItemRect(hit));
        else
            QToolTip::hideText();
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

// Follows the mouse in a nested input loop until the left button is released. BandMove works out
// the selection anew from the one saved in base, so cells the band no longer covers return to
// their earlier state.
void CCellListCtrl::RunRubberBand(const QPoint& anchor, bool additive) {
    m_band = TBand();
    m_band.active = true;
    m_band.additive = additive;
    m_band.anchor = anchor;
    m_band.base = m_items.selection;
    QWidget* view = viewport();
    // The callback has to end a loop that does not exist yet when the callback is made; it holds
    // this pointer by reference, and it is set before Exec.
    CModalInputLoop* running = nullptr;
    CModalInputLoop loop(view, [this, view, &running](QWidget*, QEvent* e) {
        switch (e->type()) {
        case QEvent::MouseMove:
            // The event may be addressed to another widget, so the viewport position is taken from
            // the global one.
            BandMove(view->mapFromGlobal(static_cast<QMouseEvent*>(e)->globalPosition()).toPoint());
            return CModalInputLoop::Verdict::Consume;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton && running) running->Quit();
            return CModalInputLoop::Verdict::Consume;
        default:
            // Keys, the wheel and the other buttons are kept from the list while the band runs.
            return CModalInputLoop::Verdict::Consume;
        }
    });
    running = &loop;
    loop.Exec();
    // Cleared before the repaint, or paintEvent would draw the outline once more.
    m_band.active = false;
    viewport()->update();
    // A press and release without a move counts as a click on empty space, and clears the
    // selection even with Ctrl or Shift held.
    if (!m_band.moved && !m_items.selection.empty()) ClearSelection();
}

void CCellListCtrl::BandMove(QPoint point) {
    m_band.moved = true;
    UpdateGeometry();
    const int w = viewport()->width(), h = viewport()->height();
    const int before = m_scroll.position;
    const bool vertical = m_geometry.IsVertical();
    // These refer into point itself, so the changes below alter the position, and one piece of
    // code serves both orientations.
    int& along = vertical ? point.ry() : point.rx();
    int& across = vertical ? point.rx() : point.ry();
    const int alongEnd = vertical ? h : w;
    across = std::clamp(across, 0, vertical ? w : h);
    // At an edge the list scrolls by one line for each move event, and the point is held at that
    // edge.
    if (along <= 0) {
        along = 0;
        Scroll(SB_LINEUP);
    } else if (along >= alongEnd) {
        along = alongEnd;
        Scroll(SB_LINEDOWN);
    }
    const int moved = m_scroll.position - before;
    if (moved != 0) {
        (vertical ? m_band.anchor.ry() : m_band.anchor.rx()) -= moved * m_geometry.StepAlong();
        // Forgetting the last outline forces the selection to be worked out again, since an equal
        // rectangle now covers other cells.
        m_band.drawn = QRect();
    }
    const TListRect band{std::min(m_band.anchor.x(), point.x()), std::min(m_band.anchor.y(), point.y()),
                         std::max(m_band.anchor.x(), point.x()), std::max(m_band.anchor.y(), point.y())};
    const QRect bandRect = ToQRect(band);
    if (m_band.drawn.isValid() && bandRect == m_band.drawn) return;
    const std::vector<int32_t> collected = m_geometry.ItemsInBand(band, m_scroll.position, m_items.Count());
    std::vector<int32_t> selection = BandSelection(m_band.base, collected, m_band.additive);
    // The band repaints at each change of its outline, but the owner is told only when the members
    // differ.
    if (!SameMembers(selection, m_items.selection)) {
        m_items.selection = std::move(selection);
        emit notify(FLN_SELCHANGE);
    }
    m_band.drawn = bandRect;
    viewport()->update();
}

CFlexListCtrl::CFlexListCtrl(uint32_t style, QWidget* parent)
    : CCellListCtrl(ListOrientation::Vertical, style, parent) {
    // The bar must be in place before RecalcLayout, which sets its range and value. The scroll
    // area takes ownership of it.
    setVerticalScrollBar(new CListScrollBar(this));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy((style & FLS_DISABLENOSCROLL) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
    setWindowTitle(QStringLiteral("FlexListCtrl"));
    RecalcLayout();
}

void CFlexListCtrl::ScrollStateChanged() {
    // The bar shows the list's state; its own signals tell the scroll area to show or hide it.
    QScrollBar* bar = verticalScrollBar();
    // m_scroll.maximum is the last line, whereas the bar's maximum is the last position that can
    // stand first: maximum 99 with a page of 10 gives 90. A page beyond the maximum leaves nothing
    // to scroll.
    const int32_t top = m_scroll.maximum > 0 && static_cast<int64_t>(m_scroll.page) <= m_scroll.maximum
                            ? m_scroll.maximum - static_cast<int32_t>(m_scroll.page) + 1
                            : m_scroll.minimum;
    // Only what changed is set: a new range lays the scroll area out again.
    m_syncing = true;
    // While m_syncing is set, scrollContentsBy ignores the bar's changes, so that setting the
    // range or value does not come back as a scroll by the user.
    const int high = std::max(m_scroll.minimum, top);
    if (bar->minimum() != m_scroll.minimum || bar->maximum() != high) bar->setRange(m_scroll.minimum, high);
    const int page = std::max<int>(1, static_cast<int>(m_scroll.page));
    if (bar->pageStep() != page) bar->setPageStep(page);
    if (bar->value() != m_scroll.position) bar->setValue(m_scroll.position);
    if (bar->isEnabled() != (m_scroll.maximum > 0)) bar->setEnabled(m_scroll.maximum > 0);
    m_syncing = false;
}

void CFlexListCtrl::scrollContentsBy(int, int) {
    // The scroll bar was moved by the user: its value is the first row shown.
    if (m_syncing) return;
    const int value = verticalScrollBar()->value();
    // The base class is not called, because Scroll already does the repainting.
    if (value != m_scroll.position) Scroll(SB_THUMBPOSITION, value);
}

void CFlexListCtrl::keyPressEvent(QKeyEvent* event) {
    const int count = GetItemCount();
    using Arrow = TListGeometry::Arrow;
    Arrow arrow;
    switch (event->key()) {
    case Qt::Key_Left: arrow = Arrow::Left; break;
    case Qt::Key_Up: arrow = Arrow::Up; break;
    case Qt::Key_Right: arrow = Arrow::Right; break;
    case Qt::Key_Down: arrow = Arrow::Down; break;
    case Qt::Key_PageUp:
        // Paging moves the view alone; focus and selection stay on their item.
        if (count > 0) Scroll(SB_PAGEUP);
        return;
    case Qt::Key_PageDown:
        if (count > 0) Scroll(SB_PAGEDOWN);
        return;
    case Qt::Key_Home:
    // Taken without effect, so the scroll area does not act on them.
    case Qt::Key_End: return;
    default: QAbstractScrollArea::keyPressEvent(event); return;
    }
    if (count == 0) return;
    // With nothing focused yet, the first arrow key starts from item 0.
    if (GetFocusItem() < 0) SetFocusItem(0);
    const TListGeometry::TKeyMove move = Geometry().ArrowTarget(arrow, GetFocusItem(), count);
    // Done even when no target follows. In a multiple-selection list SelectItem adds to the
    // selection, so the old one has to go first.
    if (move.clearFirst) ClearSelection();
    if (move.target < 0) return;
    SetFocusItem(move.target);
    SelectItem(move.target, true);
    // Unlike after a mouse click, the item is shown at once, as no double click has to be waited
    // for.
    EnsureVisible(move.target);
}

CHorizontalListCtrl::CHorizontalListCtrl(uint32_t style, QWidget* parent)
    : CCellListCtrl(ListOrientation::Horizontal, style, parent) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWindowTitle(QStringLiteral("HorizontalListCtrl"));
    RecalcLayout();
}

void CHorizontalListCtrl::SetStripScrollInfo(const TListScrollInfo& info) {
    // Replaces the whole state, with the position corrected to fit. It lasts until the next
    // RecalcLayout, which derives the state from the items again.
    m_scroll = info;
    m_scroll.position = CorrectedScrollPosition(m_scroll);
    viewport()->update();
}

void CHorizontalListCtrl::keyPressEvent(QKeyEvent* event) {
    // The strip takes the arrow keys but moves nothing with them.
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    // Returning without the base class keeps the scroll area from acting on the arrows.
    case Qt::Key_Down: return;
    default: QAbstractScrollArea::keyPressEvent(event);
    }
}
