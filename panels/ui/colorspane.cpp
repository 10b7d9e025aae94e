/*
 * Runs the Colors pane: a strip of colour schemes narrowed by hue or by category, beside buttons
 * that sample a screen colour and reapply the last one. A hue or category choice asks the scheme
 * library for matches and hands them to the strip, which shows a preview after a hover delay and
 * reports a clicked circle to the page for applying. Strip and advanced dialog share the page's
 * one preview, which has to be ended before the page goes. Selection notifications reach page and
 * pane through observers that enable or grey the controls. The eyedropper and the dialog block in
 * nested loops and put their provisional colours back when cancelled.
 */
#include "panels/ui/colorspane.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

#include "app/base/ui/panecolors.h"
#include "app/base/ui/uistrings.h"
#include "editor/subject.h"
#include "editor/subjectnames.h"
#include "geometry/styles.h"
#include "panels/colorapply.h"
#include "panels/ui/coloradvanced.h"
#include "platform/ui/cursorlibrary.h"
#include "platform/ui/modalinputloop.h"
#include "platform/ui/screenpicker.h"

namespace {

// The low byte is red, as in the packing in RunMoreColors: 0xF0DCCA gives red 0xCA, green 0xDC,
// blue 0xF0. A top byte is ignored and the result is opaque.
QColor Qc(ColorRef c) { return QColor(int(RedOf(c)), int(GreenOf(c)), int(BlueOf(c))); }

// Ties a callback to the selection subject for the lifetime of the object. The callback must not
// be empty, and whatever it captures must outlive the observer, which is why the owners below
// reset theirs first in their destructors.
class CFunctionObserver : public CObserver {
public:
    explicit CFunctionObserver(std::function<void()> f) : m_f(std::move(f))
    {
        // When the subject is not found nothing is attached and the callback does not run, so
        // owners also call their update function once themselves.
        if (CSubject* s = FindSubject(kSubjectSelect)) s->Attach(this);
    }
    ~CFunctionObserver() override
    {
        // The subject is looked up again instead of being remembered, so one that can no longer be
        // found is skipped.
        if (CSubject* s = FindSubject(kSubjectSelect)) s->Detach(this);
    }
    void Update(NotifyArg) override { m_f(); }

private:
    std::function<void()> m_f;
};

// The eyedropper's picture: a small pipette drawn on a transparent square.
QPixmap EyedropperIcon()
{
    QPixmap icon(14, 14);
    // A new QPixmap has undefined contents, so it is cleared before the drawing.
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 2));
    p.drawLine(QPointF(3, 11), QPointF(9, 5));
    p.setBrush(QColor(40, 40, 40));
    p.drawEllipse(QPointF(10.5, 3.5), 2.2, 2.2);
    return icon;
}

// RECT's right and bottom lie one past the last pixel, while QRect::right() is the last pixel
// itself. Left 10 and width 89 give right 99 here, where QRect::right() would say 98.
RECT ToRect(const QRect& r) { return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
}  // namespace

// ---- scheme strip -------------------------------------------------------------------------------

CColorSchemeItemListCtrl::CColorSchemeItemListCtrl(QWidget* parent) : CHorizontalListCtrl(0, parent)
{
    SetItemSize(89, 100);
    SetItemSpacing(9, 20);
    SetMargins(20, 15, 20, 10);
    SetBackgroundColor(0xFFFFFF, false);
    // Without tracking, Qt sends moves only while a button is held, and hovering would go
    // unnoticed.
    viewport()->setMouseTracking(true);
    m_hoverTimer.setSingleShot(true);
    connect(&m_hoverTimer, &QTimer::timeout, this, &CColorSchemeItemListCtrl::OnHoverTimer);
}

CColorSchemeItemListCtrl::~CColorSchemeItemListCtrl() = default;

// Takes null to detach. A bar that is attached gets the strip's present range and position at
// once, through ScrollStateChanged.
void CColorSchemeItemListCtrl::SetScrollBar(QScrollBar* bar)
{
    // Cuts the old bar's connections to this strip alone; left in place, the old bar would go on
    // scrolling it.
    if (m_bar != nullptr) disconnect(m_bar, nullptr, this, nullptr);
    m_bar = bar;
    if (m_bar == nullptr) return;
    m_bar->setOrientation(Qt::Horizontal);
    m_bar->setSingleStep(1);
    // The bar's moves (arrows, page clicks, the thumb, keys) scroll the strip.
    connect(m_bar, &QScrollBar::valueChanged, this, [this](int value) {
        // While ScrollStateChanged is writing to the bar, the value change is an echo of the
        // strip's own position and must not scroll it again.
        if (!m_syncingBar) Scroll(SB_THUMBPOSITION, value);
    });
    ScrollStateChanged();
}

void CColorSchemeItemListCtrl::RecalcLayout()
{
    CHorizontalListCtrl::RecalcLayout();  // the client size
    // Runs after the base layout because the scroll figures depend on the size it has just worked
    // out.
    SetStripScrollInfo(Geometry().BarScrollInfo(GetItemCount(), GetStripScrollPos()));
    ScrollStateChanged();
}

// Copies the strip's scroll state to the bar. With minimum 0, maximum 9 and page 4 the bar runs
// from 0 to 6; with page 10 everything fits, so the range collapses to 0..0 and the bar is
// disabled.
void CColorSchemeItemListCtrl::ScrollStateChanged()
{
    if (m_bar == nullptr) return;
    const TListScrollInfo state = GetStripScrollInfo();
    // Compared in 64 bits because the page is unsigned: in a plain comparison a negative maximum
    // would turn into a huge number.
    const bool scrolls = int64_t{state.page} <= state.maximum;
    // The bar's values are the positions the strip can take: up to maximum - page + 1.
    const int64_t last = scrolls ? int64_t{state.maximum} - state.page + 1 : state.minimum;
    // setRange and setValue can both emit valueChanged; the flag stays up until the last of them
    // is done.
    m_syncingBar = true;
    m_bar->setRange(state.minimum, int(std::max<int64_t>(state.minimum, last)));
    // The step is at least 1, and the cap of 2^30 keeps the unsigned page within int.
    m_bar->setPageStep(std::max(1, int(std::min<uint32_t>(state.page, 1u << 30))));
    m_bar->setValue(state.position);
    m_bar->setEnabled(scrolls);
    m_syncingBar = false;
}

// Replaces the whole content. An item's index is its key into both m_records and m_cache, so the
// two are emptied together with the items, and the records are in place before the first
// InsertItem.
void CColorSchemeItemListCtrl::SetSchemes(const std::vector<ColorScheme>& schemes)
{
    // Comes first, so that a pending hover timer cannot fire on an index that now means another
    // scheme, and a preview of an old colour is taken back.
    OnHoverCircle(-1, -1);
    DeleteAllItems();
    m_records.clear();
    m_cache.clear();
    m_records.reserve(schemes.size());
    for (const ColorScheme& s : schemes) m_records.push_back({s.main, s.sub1, s.sub2, s.sub3});
    for (size_t i = 0; i < m_records.size(); ++i) InsertItem(int(i), uintptr_t(i));
    m_hoverItem = m_hoverCircle = m_chosenItem = m_chosenCircle = -1;
    viewport()->update();
}

bool CColorSchemeItemListCtrl::GetItemTipText(int index, QString& text)
{
    if (index < 0 || size_t(index) >= m_records.size()) return false;
    text = Str(kStrSchemeColorTip);
    return true;
}

// Circle 0 is the main colour and 1 to 3 are the sub colours, in the order SetSchemes stores them.
// An index outside the range, including the -1 used for "none", gives kNoColor.
ColorRef CColorSchemeItemListCtrl::SchemeColor(int item, int circle) const
{
    if (item < 0 || size_t(item) >= m_records.size() || circle < 0 || circle > 3) return kNoColor;
    return m_records[size_t(item)][size_t(circle)];
}

QPoint CColorSchemeItemListCtrl::CircleCentre(int item, int circle) const
{
    const RECT r = SchemeCircleRect(ToRect(GetItemRect(item)), circle);
    return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// Draws one item at the origin, in logical units, on an image of size * ratio pixels: 89 x 100 at
// ratio 1.5 becomes 134 x 150. When enabled, the index must be valid, which DrawItem checks;
// emphasised is the circle to outline in black, or -1.
QImage CColorSchemeItemListCtrl::PaintItem(int index, QSize size, qreal ratio, int emphasised) const
{
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    // An empty size or a failed allocation yields a null image, on which a painter could not be
    // opened.
    if (image.isNull()) return image;
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const RECT item{0, 0, size.width(), size.height()};
    // The disabled look is the same four greys whatever the scheme, and shows no emphasis.
    if (!isEnabled()) {
        static const ColorRef greys[4] = {0x7F7F7F, 0xAAAAAA, 0xBFBFBF, 0xD4D4D4};
        painter.setPen(Qt::NoPen);
        for (int k = 0; k < 4; ++k) {
            const RECT r = SchemeCircleRect(item, k);
            painter.setBrush(Qc(greys[k]));
            painter.drawEllipse(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top));
        }
        return image;
    }
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (int k = 0; k < 4; ++k) {
        const RECT r = SchemeCircleRect(item, k);
        painter.setBrush(Qc(m_records[size_t(index)][size_t(k)]));
        painter.setPen(QPen(k == emphasised ? QColor(0, 0, 0) : QColor(0xB7, 0xB7, 0xB7), 1.0));
        painter.drawEllipse(QRectF(r.left, r.top, r.right - r.left, r.bottom - r.top));
    }
    return image;
}

void CColorSchemeItemListCtrl::DrawItem(QPainter& painter, int index, const QRect& cell)
{
    if (index < 0 || size_t(index) >= m_records.size() || cell.isEmpty()) return;
    // The circles depend on the cell only through its size: a picture made once is copied.
    const int emphasised = index == m_hoverItem ? m_hoverCircle : (index == m_chosenItem ? m_chosenCircle : -1);
    const bool enabled = isEnabled();
    const qreal ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    auto found = m_cache.find(index);
    // The key is the index alone, so everything else that shapes the picture is compared here:
    // outline, enabled state, pixel size and ratio. Moving to a screen with another ratio
    // therefore repaints the item.
    if (found == m_cache.end() || found->second.emphasised != emphasised || found->second.enabled != enabled ||
        found->second.image.size() != cell.size() * ratio || found->second.image.devicePixelRatio() != ratio) {
        constexpr size_t kMaxCached = 512;
        // The cache is emptied outright at the limit. This may invalidate found, which the next
        // line sets anew.
        if (m_cache.size() >= kMaxCached) m_cache.clear();
        found = m_cache.insert_or_assign(index, CachedItem{PaintItem(index, cell.size(), ratio, emphasised), emphasised, enabled}).first;
    }
    painter.drawImage(cell.topLeft(), found->second.image);
}

// Starts the delay for a circle, or ends the preview when either index is negative. Going straight
// from one circle to another leaves the old preview up until the timer shows the new one.
void CColorSchemeItemListCtrl::OnHoverCircle(int item, int circle)
{
    m_hoverTimer.stop();
    if (item >= 0 && circle >= 0) {
        m_timerItem = item;
        m_timerCircle = circle;
        m_hoverTimer.start(kHoverDelayMs);
    } else if (m_preview != nullptr) {
        m_preview->End();
    }
}

// Uses the circle remembered when the timer was started. The lookup checks its range again, and
// the top byte is filled in because scheme colours are shown opaque.
void CColorSchemeItemListCtrl::OnHoverTimer()
{
    const ColorRef c = SchemeColor(m_timerItem, m_timerCircle);
    if (c == kNoColor || m_preview == nullptr) return;
    m_preview->Show(c | 0xFF000000u);
}

void CColorSchemeItemListCtrl::mouseMoveEvent(QMouseEvent* event)
{
    CHorizontalListCtrl::mouseMoveEvent(event);
    const QPoint pt = event->position().toPoint();
    const int item = HitTest(pt);
    if (item >= 0) {
        const int circle = SchemeCircleAt(ToRect(GetItemRect(item)), pt.x(), pt.y());
        // Only a change of item or circle restarts the delay; otherwise small movements inside one
        // circle would keep putting the preview off.
        if (item != m_hoverItem || circle != m_hoverCircle) {
            m_hoverCircle = circle;
            m_hoverItem = item;
            OnHoverCircle(item, circle);
        }
        viewport()->update(GetItemRect(item));
    } else if (m_hoverItem >= 0) {
        // Between items the hover ends (no preview of a circle the pointer has left).
        const int old = m_hoverItem;
        m_hoverItem = m_hoverCircle = -1;
        OnHoverCircle(-1, -1);
        viewport()->update(GetItemRect(old));
    }
}

// A left press on a circle chooses it and reports its colour; a press between circles or items
// does nothing beyond the base handling.
void CColorSchemeItemListCtrl::mousePressEvent(QMouseEvent* event)
{
    CHorizontalListCtrl::mousePressEvent(event);
    if (event->button() != Qt::LeftButton) return;
    const QPoint pt = event->position().toPoint();
    const int item = HitTest(pt);
    if (item < 0) return;
    const int circle = SchemeCircleAt(ToRect(GetItemRect(item)), pt.x(), pt.y());
    if (circle < 0) return;
    // Stops a preview still waiting for its delay, which would otherwise appear after the colour
    // has been applied.
    m_hoverTimer.stop();
    m_chosenItem = item;
    m_chosenCircle = circle;
    viewport()->update();
    emit colorClicked(SchemeColor(item, circle));
}

// Leaving the viewport brings no further mouse move, so the hover is ended here. The event still
// goes on to the base class.
bool CColorSchemeItemListCtrl::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Leave && (m_hoverItem >= 0 || m_hoverCircle >= 0)) {
        m_hoverItem = m_hoverCircle = -1;
        OnHoverCircle(-1, -1);
        viewport()->update();
    }
    return CHorizontalListCtrl::viewportEvent(event);
}

void CColorSchemeItemListCtrl::changeEvent(QEvent* event)
{
    CHorizontalListCtrl::changeEvent(event);
    // The enabled state selects between greys and scheme colours, so the items have to be drawn
    // again.
    if (event->type() == QEvent::EnabledChange) viewport()->update();
}

// ---- page ---------------------------------------------------------------------------------------

CColorSchemePage::CColorSchemePage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ColorSchemePage"));
    m_selector = new CColorSelectorCtrl(this);
    m_categories = new QComboBox(this);
    m_categories->setIconSize(QSize(16, 16));
    m_categories->setToolTip(Str(kStrFilterByCategory));
    m_strip = new CColorSchemeItemListCtrl(this);
    // The strip borrows the page's preview; the destructor takes the pointer back before the
    // preview is destroyed.
    m_strip->SetPreview(&m_preview);
    m_stripBar = new QScrollBar(Qt::Horizontal, this);
    m_stripBar->setObjectName(QStringLiteral("1149"));
    m_strip->SetScrollBar(m_stripBar);
    // A hue cell filters the schemes, where a new user expects it to recolour: its tip says so.
    m_selector->SetCellToolTip([](const CColorSelectorCtrl::COLOR_CELL& cell) {
        return FormatStr(kStrHueCellTip, cell.name);
    });
    connect(m_selector, &CColorSelectorCtrl::hueClicked, this, &CColorSchemePage::OnHueClicked);
    connect(m_categories, &QComboBox::currentIndexChanged, this, &CColorSchemePage::OnCategoryChanged);
    connect(m_strip, &CColorSchemeItemListCtrl::colorClicked, this, [this](uint32_t colour) { ApplySchemeColor(m_preview, colour); });
    setMinimumHeight(150);
    FillFilters();
    // Attached once the controls exist and are filled, since UpdateControls touches them all. The
    // direct call afterwards sets the starting state without waiting for a notification.
    m_observer = std::make_unique<CFunctionObserver>([this] { UpdateControls(); });
    UpdateControls();
}

CColorSchemePage::~CColorSchemePage()
{
    // The observer goes first so that no selection change calls into a page being torn down. End
    // then takes back a colour still being previewed.
    m_observer.reset();
    m_strip->SetPreview(nullptr);  // the strip, a child, outlives the page's members
    m_preview.End();
}

// The left column is fixed and the strip takes the rest. A page of 500 x 150 with a bar 17 high
// gives a strip of 374 x 129; 4 pixels remain, so the bar spans 131 to 148 with 2 free above and
// below.
void CColorSchemePage::resizeEvent(QResizeEvent*)
{
    const int selW = 124;
    m_selector->setGeometry(0, 0, selW, 118);
    // These figures must match the Layout call in FillFilters, or the cells would move at the
    // first resize.
    m_selector->Layout(5, 6, 1, 1, 6, 6, 1, 2, RECT{0, 0, selW, 118});
    m_categories->setGeometry(7, 120, selW - 14, 24);
    // The strip stretches with the page above its scroll bar, which is centred in the room below
    // the strip.
    constexpr int kBarRoom = 4;
    const int barHeight = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_stripBar);
    const int stripWidth = std::max(width() - selW - 2, 10);
    const int stripHeight = std::max(height() - barHeight - kBarRoom, 10);
    m_strip->setGeometry(selW + 2, 0, stripWidth, stripHeight);
    const int barBottom = height() - (height() - stripHeight - barHeight) / 2;
    m_stripBar->setGeometry(selW + 2, barBottom - barHeight, stripWidth, barHeight);
}

void CColorSchemePage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qc(0xF0DCCA));
    p.fillRect(QRect(0, 0, m_selector->width(), height()), Qc(CPaneColors::GetInstance().GetColor(0)));
}

// Loads hues and groups from the library and ends with the unfiltered list. The hue cells stay
// disabled until UpdateControls has looked at the selection.
void CColorSchemePage::FillFilters()
{
    const ColorSchemeLibrary* lib = ColorSchemeLibrary::Create();
    m_selector->RemoveAllColors();
    for (const ColorSchemeHue& h : lib->Hues()) m_selector->AddColor(h.desc, h.color);
    // Cells just added have no place yet, and no resize need follow, so they are laid out here.
    m_selector->Layout(5, 6, 1, 1, 6, 6, 1, 2, RECT{0, 0, 124, 118});
    m_selector->SetAllEnabled(false);
    // Clearing and refilling the box changes its current index, which would run OnCategoryChanged
    // on a half-filled list. The schemes are therefore filled explicitly at the end.
    const QSignalBlocker block(m_categories);
    m_categories->clear();
    m_categories->addItem(Str(kStrAll));
    for (const ColorSchemeGroup& g : lib->Groups()) {
        QIcon icon;
        if (auto picture = DecodeSchemeGroupImage(g.image)) {
            // This QImage only refers to the decoded pixels, which die with picture at the end of
            // the block; image.copy() below gives the icon data of its own.
            QImage image(reinterpret_cast<const uchar*>(picture->pixels.data()), int(picture->width),
                         int(picture->height), int(picture->width * 4), QImage::Format_ARGB32);
            icon = QIcon(QPixmap::fromImage(image.copy()));
        }
        m_categories->addItem(icon, QString::fromStdString(g.desc));
    }
    m_categories->setCurrentIndex(0);
    FillSchemes("All", "All");
}

// Callers narrow by hue or by category and pass "All" for the other, so the two filters are not
// combined.
void CColorSchemePage::FillSchemes(const std::string& hue, const std::string& category)
{
    std::vector<ColorScheme> schemes;
    ColorSchemeLibrary::Create()->Filter(schemes, hue, category);
    m_strip->SetSchemes(schemes);
}

// Run at construction and on selection notifications: with nothing colourable selected, the whole
// page is greyed.
void CColorSchemePage::UpdateControls()
{
    const bool on = IsSelectionColorable();
    m_strip->setEnabled(on);
    m_selector->SetMoreEnabled(on);
    m_selector->SetAllEnabled(on);
    m_categories->setEnabled(on);
}

void CColorSchemePage::OnCategoryChanged(int index)
{
    // A category replaces the hue filter, so the hue cell must no longer look chosen.
    m_selector->SetAllSelected(false);
    const QString text = m_categories->itemText(index).left(255);
    // Entry 0 carries a display string from the string table, so it is mapped by position to the
    // literal "All". An index of -1, meaning no current entry, goes the same way.
    FillSchemes("All", index <= 0 || text.isEmpty() ? std::string("All") : text.toStdString());
}

void CColorSchemePage::OnHueClicked()
{
    {
        // Without the blocker, returning to entry 0 would run OnCategoryChanged, which deselects
        // the very hue cell that is read below.
        const QSignalBlocker block(m_categories);
        m_categories->setCurrentIndex(0);
    }
    const CColorSelectorCtrl::COLOR_CELL* cell = m_selector->GetSelectedCell();
    FillSchemes(cell != nullptr ? cell->name : std::string("All"), "All");
}

// ---- pane ---------------------------------------------------------------------------------------

CColorProperBar::CColorProperBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ColorsPage"));
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, CPaneColors::GetInstance().Color(0));
    setPalette(colours);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* side = new QVBoxLayout;
    side->setContentsMargins(2, 2, 2, 2);
    m_eyedropper = new QToolButton(this);
    m_eyedropper->setObjectName(QStringLiteral("EyedropperButton"));
    m_eyedropper->setFixedSize(18, 18);
    m_eyedropper->setToolTip(Str(kStrPickColor));
    m_eyedropper->setIcon(QIcon(EyedropperIcon()));
    // The filter sees the press before the button does, which lets the eyedropper start while the
    // mouse button is still down.
    m_eyedropper->installEventFilter(this);
    side->addWidget(m_eyedropper);
    m_last = new CPrevColorToolButton(this);
    m_last->setObjectName(QStringLiteral("LastColorButton"));
    m_last->setFixedSize(18, 18);
    m_last->setToolTip(Str(kStrClickToApply));
    side->addWidget(m_last);
    side->addStretch(1);
    layout->addLayout(side);
    m_page = new CColorSchemePage(this);
    layout->addWidget(m_page, 1);
    connect(m_last, &QToolButton::clicked, this, [this] {
        // The stored colour has no alpha, so an opaque one is added for applying.
        if (IsSelectionColorable()) ApplyColor(m_picked | 0xFF000000u, true);
    });
    connect(m_page->Selector(), &CColorSelectorCtrl::moreClicked, this, [this] { RunMoreColors(); });
    m_picker = std::make_unique<CQtScreenColorPicker>();
    SetPickedColor(m_picked);
    m_observer = std::make_unique<CFunctionObserver>([this] { UpdateCaptionButtons(); });
    UpdateCaptionButtons();
}

// Detached first, since a notification during destruction would reach the caption buttons.
CColorProperBar::~CColorProperBar() { m_observer.reset(); }

void CPrevColorToolButton::SetColor(ColorRef colour)
{
    m_colour = colour & 0xFFFFFF;
    update();
}

// Paints a one-pixel frame around the colour. On the 18 x 18 button the box is 14 x 14 and the
// coloured part 12 x 12; under 3 pixels there would be no inside left, so nothing is added.
void CPrevColorToolButton::paintEvent(QPaintEvent* event)
{
    QToolButton::paintEvent(event);  // the button's own face, without icon or text
    QPainter p(this);
    const QRect box = rect().adjusted(2, 2, -2, -2);
    if (box.width() < 3 || box.height() < 3) return;
    const bool enabled = isEnabled();
    p.fillRect(box, enabled ? QColor(Qt::black) : QColor(0x83, 0x83, 0x83));
    p.fillRect(box.adjusted(1, 1, -1, -1), enabled ? Qc(m_colour) : QColor(0xAF, 0xAF, 0xAF));
}

// Keeps m_picked and the button's swatch in step. The top byte is dropped here, so whoever applies
// m_picked must add the alpha.
void CColorProperBar::SetPickedColor(ColorRef colour)
{
    m_picked = colour & 0xFFFFFF;
    m_last->SetColor(m_picked);
}

// Returns false, changing nothing, when the selection cannot be coloured; otherwise the result is
// that of ApplyColorToSelection.
bool CColorProperBar::ApplyColor(uint32_t packed, bool recordUndo)
{
    if (!IsSelectionColorable()) return false;
    return ApplyColorToSelection(packed, recordUndo);
}

void CColorProperBar::UpdateCaptionButtons()
{
    const bool on = IsSelectionColorable();
    m_last->setEnabled(on);
    m_eyedropper->setEnabled(on);
}

bool CColorProperBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_eyedropper && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // The drag starts while the button is held down.
        if (m_eyedropper->isEnabled()) RunEyedropper();
        // A left press is swallowed even when the button is disabled. The button thus never
        // handles the press itself, and RunEyedropper has to set its pressed look.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Follows the mouse in a modal loop, showing the pixel under it in the last-colour button. A left
// release away from the eyedropper applies that colour with undo; a release over it, a right press
// or Esc restores the earlier one. Returns true only if the colour was applied.
bool CColorProperBar::RunEyedropper()
{
    if (!m_eyedropper->isEnabled()) return false;
    IScreenColorPicker& picker = m_pickerOverride != nullptr ? *m_pickerOverride : *m_picker;
    const ColorRef saved = m_picked;
    // Both rectangles are in global coordinates, like the mouse positions they are compared with.
    const QRect lastRect(m_last->mapToGlobal(QPoint(0, 0)), m_last->size());
    const QRect dropRect(m_eyedropper->mapToGlobal(QPoint(0, 0)), m_eyedropper->size());
    bool accepted = false;
    // The nested loop dispatches other events too, and the pane may be destroyed meanwhile; this
    // pointer then becomes null.
    QPointer<CColorProperBar> self(this);
    m_eyedropper->setDown(true);
    QApplication::setOverrideCursor(CCursorLibrary::Instance().ProgramCursor(CCursorLibrary::kProgramEyedropper));
    // The handler must be able to quit the loop it is itself an argument of, so it goes through
    // this pointer, which is set after construction and before Exec.
    CModalInputLoop* running = nullptr;
    CModalInputLoop loop(window(), [&](QWidget*, QEvent* event) {
        switch (event->type()) {
        case QEvent::MouseMove: {
            const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            // The pane's own two buttons are not sampled, and where the picker returns no pixel
            // the last colour stays.
            if (!lastRect.contains(at) && !dropRect.contains(at))
                if (std::optional<uint32_t> colour = picker.PixelAt(at.x(), at.y())) SetPickedColor(*colour);
            return CModalInputLoop::Verdict::Consume;
        }
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton) return CModalInputLoop::Verdict::Consume;
            // Released over the eyedropper: no change.
            accepted = !dropRect.contains(mouse->globalPosition().toPoint());
            running->Quit();
            return CModalInputLoop::Verdict::Consume;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // A right press quits with accepted still false, which counts as a cancel.
            if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) running->Quit();
            return CModalInputLoop::Verdict::Consume;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
            // Esc ends the loop by itself; other keys are swallowed.
            return CModalInputLoop::Verdict::Consume;
        default:
            return CModalInputLoop::Verdict::Pass;
        }
    });
    running = &loop;
    const CModalInputLoop::EndReason reason = loop.Exec();
    // The override cursor belongs to the application, so it is restored before the check for a
    // destroyed pane; members may be used only after that check.
    QApplication::restoreOverrideCursor();
    if (!self) return false;
    m_eyedropper->setDown(false);
    // A right press ends with the reason Quit as well, so the reason alone does not prove
    // acceptance.
    if (reason == CModalInputLoop::EndReason::Quit && accepted) return ApplyColor(m_picked | 0xFF000000u, true);
    SetPickedColor(saved);
    return false;
}

// Opens the advanced dialog on the selection's solid fill colour or, lacking one, on the colour
// last accepted there. Returns false if nothing colourable is selected or the dialog is cancelled.
bool CColorProperBar::RunMoreColors()
{
    kepCharacterKey* key = ColorableSelectionKey();
    if (key == nullptr) return false;
    CColorSelectorCtrl* selector = m_page->Selector();
    uint32_t colour = selector->CurrentColor();
    const kepFillStyle* fill = GetCharacterFillStyle(key);
    // Packs red lowest and alpha highest: red 0x11, green 0x22, blue 0x33 and alpha 0xFF make
    // 0xFF332211. The casts come before the shifts so that a high alpha does not overflow a signed
    // int.
    if (fill != nullptr && fill->type == kepFillSolid && !IsNoFillMarker(fill))
        colour = uint32_t(fill->color.red) | uint32_t(fill->color.green) << 8 | uint32_t(fill->color.blue) << 16 |
                 uint32_t(fill->color.alpha) << 24;
    // The dialog's changes are previews: taken back when it closes, whatever the answer.
    CColorPreview& preview = m_page->Preview();
    CColorDialogAdvanced dialog([&preview](uint32_t packed) { preview.Show(packed, true); }, this);
    dialog.SetColor(colour & 0xFFFFFF, int32_t(colour >> 24));
    const bool ok = dialog.exec() == QDialog::Accepted;
    // Ends the preview before ApplyColor, so the undoable change starts from the selection's real
    // colour and not from a previewed one.
    preview.End();
    selector->update();
    if (!ok) return false;
    const uint32_t chosen = dialog.GetRGB() | uint32_t(dialog.GetAlpha()) << 24;
    // Remembered even if applying fails, so the dialog can start from it next time.
    selector->SetCurrentColor(chosen);
    return ApplyColor(chosen, true);
}
