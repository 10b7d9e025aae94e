/*
 * Shows the elements of resource packages as a grid of thumbnails and turns pointer gestures on
 * them into previews, replacements and drags. A page and two dialogs each wrap one such grid: they
 * pick a package path or a set of search hits and hand it to the grid, which owns the items and
 * gives its base class their raw addresses. The page owns the drag registry and the placement
 * object and passes their addresses to its grid, so both must stay alive while gestures are
 * handled. Row numbers and line maps are cached in the dialogs and must be reset or rebuilt when
 * the content behind them changes.
 */
#include "library/ui/respane.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QDrag>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QStylePainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "app/base/fileutils.h"
#include "app/base/ui/dlgprogress.h"
#include "app/base/ui/messagebox.h"
#include "app/base/ui/panecolors.h"
#include "app/base/ui/uistrings.h"
#include "panels/ui/flatbuttons.h"
#include "model/codepage.h"
#include "platform/profile.h"
#include "platform/ui/cursorlibrary.h"
#include "platform/uiservices.h"
#include "timeline/mcobj.h"

namespace {

constexpr int kSearchBitmap = 189;
constexpr ColorRef kSearchKey = 0xFF00FF;  // magenta: transparent in the button's picture
constexpr char kSection[] = "Def Resource";

// The search button's magnifier when the program's resources have no picture for it.
QImage SearchGlyph() {
    // RGB32 carries no alpha, so the background is filled with 255, 0, 255, the same colour as
    // kSearchKey, which the button is told to treat as transparent.
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(QColor(255, 0, 255));
    QPainter p(&image);
    // Smoothed edges would blend the pen with the magenta; those mixed pixels would no longer
    // equal the key colour and would show as a fringe.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(QColor(40, 40, 40), 2));
    p.drawEllipse(QRect(2, 2, 8, 8));
    p.drawLine(QPoint(10, 10), QPoint(14, 14));
    return image;
}
// The value stored under this key is the package's path, not its title or index, so it still finds
// the category after the order changes.
constexpr char kLastItem[] = "Last Item";

// QString already holds UTF-16, so this copies code units one for one and string offsets stay
// equal to text cursor positions.
std::u16string ToU16(const QString& s) { return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), size_t(s.size())); }
QString FromU16(const std::u16string& s) { return QString::fromUtf16(s.data(), qsizetype(s.size())); }

}  // namespace

// ---- CResListCtrl ----

CResListCtrl::CResListCtrl(CResourceDragRegistry* registry, CResourcePlacement* placement, QWidget* parent)
    : CFlexListCtrl(0, parent), m_registry(registry), m_placement(placement) {
    SetMargins(0, 0, 0, 0);
    SetItemSpacing(0, 0);
    SetItemSize(kCellSize, kCellSize);
    // Single shot, and each start() begins the delay again: entering one cell at 0 ms and the next
    // at 150 ms gives one preview, at 350 ms, for the second.
    m_hoverTimer.setSingleShot(true);
    m_hoverTimer.setInterval(kHoverDelayMs);
    connect(&m_hoverTimer, &QTimer::timeout, this, &CResListCtrl::OnHoverTimer);
}

// The cells are emptied here rather than left to the base destructor, because a virtual call made
// from there would no longer reach this class's OnDeleteItem, and m_items would already be gone.
CResListCtrl::~CResListCtrl() {
    m_hoverTimer.stop();
    DeleteAllItems();
}

// Indexes kept from the old content mean nothing in the new one, so the pending hover, the press
// and the highlight are dropped first. DeleteAllItems must run before m_items is replaced: the
// base list holds raw addresses into the old vector's objects.
void CResListCtrl::SetItems(std::vector<std::shared_ptr<ResListItem>> items) {
    m_hoverTimer.stop();
    m_hoverPending = -1;
    m_pressIndex = -1;
    m_highlight = -1;
    DeleteAllItems();
    m_items = std::move(items);
    // The cell's data is the address of the item that m_items owns; Item, DrawItem and
    // OnDeleteItem cast it back.
    for (size_t i = 0; i < m_items.size(); ++i) InsertItem(int(i), reinterpret_cast<uintptr_t>(m_items[i].get()));
    viewport()->update();
}

uint32_t CResListCtrl::LoadPackage(const std::string& path) {
    ResItemList list;
    const uint32_t n = list.LoadPackage(path);
    // Handed over whatever the count, so the previous package's cells go even when this one yields
    // nothing.
    SetItems(std::move(list.items));
    return n;
}

// Goes from index to stored address to the owning pointer, by a linear search. The returned share
// keeps the element alive even if the list is refilled meanwhile. An index out of range, such as
// the -1 used for "none", gives null.
std::shared_ptr<ResListItem> CResListCtrl::Item(int index) const {
    if (index < 0 || index >= GetItemCount()) return nullptr;
    const auto* raw = reinterpret_cast<const ResListItem*>(GetItem(index));
    for (const auto& item : m_items)
        if (item.get() == raw) return item;
    return nullptr;
}

std::unique_ptr<QMimeData> CResListCtrl::MakeDragData(int index) {
    const std::shared_ptr<ResListItem> item = Item(index);
    // These tests come before Register, so a refused drag leaves no entry behind in the registry.
    if (!item || m_registry == nullptr || item->GetObject() == nullptr) return nullptr;
    const ResourceDragData data{int64_t(QCoreApplication::applicationPid()), m_registry->Register(item)};
    auto mime = std::make_unique<QMimeData>();
    mime->setData(QString::fromLatin1(kResourceDragMime), QByteArray::fromStdString(EncodeResourceDrag(data)));
    return mime;
}

// The index is not checked against the item count; DrawItem merely compares it with the cell being
// painted, so -1 matches no cell.
void CResListCtrl::SetHighlight(int index) {
    if (index == m_highlight) return;
    m_highlight = index;
    viewport()->update();
}

QColor CResListCtrl::CellColor(int slot) { return CPaneColors::GetInstance().Color(slot); }

// The frame is made by two fills, the second inset by one pixel on each side: a 40 x 40 cell keeps
// a 38 x 38 interior. The thumbnail is then stretched over the whole cell, so its opaque pixels
// also cover the frame.
void CResListCtrl::DrawItem(QPainter& painter, int index, const QRect& cell) {
    const bool hovered = (m_hoverPreview && index == GetHoverItem()) || index == m_highlight;
    painter.fillRect(cell, CellColor(hovered ? 3 : 5));
    painter.fillRect(cell.adjusted(1, 1, -1, -1), CellColor(hovered ? 4 : 2));
    const auto* item = reinterpret_cast<const ResListItem*>(GetItem(index));
    const uint8_t* band = item != nullptr ? item->Thumbnail() : nullptr;
    if (band == nullptr) return;
    // Four bytes per pixel give the row stride passed below: a band 40 pixels wide has rows of 160
    // bytes. QImage wraps that memory without copying it, so the item must live until the picture
    // is drawn.
    const int w = item->Strip()->Width(), h = item->Strip()->ThumbHeight();
    // The band is bottom-up BGRA with premultiplied alpha, as the drawing surface leaves it.
    const QImage picture = QImage(band, w, h, w * 4, QImage::Format_ARGB32_Premultiplied).mirrored(false, true);
    painter.drawImage(cell, picture);
}

// Needs the cell to be still present in the base list, since the address is read through GetItem.
// Erasing drops just this list's share; an element held elsewhere lives on.
void CResListCtrl::OnDeleteItem(int index) {
    const auto* raw = reinterpret_cast<const ResListItem*>(GetItem(index));
    for (auto it = m_items.begin(); it != m_items.end(); ++it)
        if (it->get() == raw) {
            // erase invalidates the iterator, so the loop has to end here.
            m_items.erase(it);
            break;
        }
    if (index == m_hoverPending) {
        m_hoverTimer.stop();
        m_hoverPending = -1;
    }
}

// Entering a cell only starts the delay; leaving it cancels the delay. A preview already shown is
// kept when the pointer goes straight to another cell, so the clip does not flip back to its
// original shape in between. Going from cell 3 to cell 4, m_nextHover is 4 and the old preview
// stays until the new one replaces it.
void CResListCtrl::OnHoverItem(bool enter, int index) {
    if (!m_hoverPreview) return;
    if (enter) {
        m_hoverPending = index;
        m_hoverTimer.start();
        return;
    }
    m_hoverTimer.stop();
    m_hoverPending = -1;
    if (m_nextHover >= 0) return;  // the pointer moves on to another element
    if (m_placement != nullptr && m_placement->IsPreviewActive()) m_placement->PreviewInSelection(nullptr, true);
}

void CResListCtrl::OnHoverTimer() {
    const int index = m_hoverPending;
    m_hoverPending = -1;
    // Holding the shared pointer keeps the element alive for the length of the preview call. If
    // the pending index was cleared, Item(-1) gives null and nothing happens.
    const std::shared_ptr<ResListItem> item = Item(index);
    if (!item) return;
    if (const kepMCObj* object = item->GetObject(); object != nullptr && m_placement != nullptr)
        m_placement->PreviewInSelection(object, true);
}

void CResListCtrl::mousePressEvent(QMouseEvent* event) {
    CFlexListCtrl::mousePressEvent(event);
    // Cleared before the button is tested, so pressing another button while the left one is held
    // cancels the click in progress.
    m_pressIndex = -1;
    if (event->button() != Qt::LeftButton) return;
    const int hit = HitTest(event->position().toPoint());
    if (hit < 0) return;
    m_pressIndex = hit;
    m_pressPoint = event->position().toPoint();
}

// With the left button held on an element, a move of one pixel is enough to make the gesture a
// drag: pressed at (10, 10), a move to (11, 10) starts it. Otherwise the move is plain hovering.
void CResListCtrl::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (m_pressIndex >= 0 && (event->buttons() & Qt::LeftButton) && p != m_pressPoint) {
        // A drag: the preview ends and the element travels as a token.
        const int index = m_pressIndex;
        // Cleared before exec, which runs its own event loop until the drop; a release handled
        // afterwards then finds no press and does not also replace the clip. If no drag data can
        // be made, the press is used up all the same.
        m_pressIndex = -1;
        if (m_placement != nullptr && m_placement->IsPreviewActive()) m_placement->PreviewInSelection(nullptr, true);
        std::unique_ptr<QMimeData> mime = MakeDragData(index);
        if (!mime) return;
        auto* drag = new QDrag(this);
        // QDrag takes ownership of the data, hence the release().
        drag->setMimeData(mime.release());
        drag->exec(Qt::CopyAction);
        return;
    }
    // Set only around the base handler, so that a hover change it reports can tell OnHoverItem
    // where the pointer is going.
    m_nextHover = HitTest(p);
    CFlexListCtrl::mouseMoveEvent(event);
    m_nextHover = -1;
}

// Acts on the element recorded at the press, not on the one under the pointer now. The signal goes
// out last and does not depend on a replacement having been made, so an owner hears of the click
// even without a placement object.
void CResListCtrl::mouseReleaseEvent(QMouseEvent* event) {
    const int index = m_pressIndex;
    m_pressIndex = -1;
    if (event->button() != Qt::LeftButton || index < 0) return;
    if (const std::shared_ptr<ResListItem> item = Item(index)) {
        if (const kepMCObj* object = item->GetObject(); object != nullptr && m_placement != nullptr)
            m_placement->ReplaceSelection(object);
    }
    emit itemClicked(index);
}

void CResListCtrl::UpdateCursor() {
    // Over the list a click replaces the one selected shape clip: the list's own cursor says so.
    if (m_placement != nullptr && m_placement->CanReplaceSelection())
        viewport()->setCursor(CCursorLibrary::Instance().ProgramCursor(CCursorLibrary::kResourceListId));
    else
        viewport()->unsetCursor();
}

// Refreshing the cursor on each move lets it follow selection changes made elsewhere. The state is
// updated before the base class sees the event: on Leave, m_nextHover must already be -1 for
// OnHoverItem to end the preview.
bool CResListCtrl::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Enter || event->type() == QEvent::MouseMove || event->type() == QEvent::HoverMove)
        UpdateCursor();
    if (event->type() == QEvent::Leave) m_nextHover = -1;
    if (event->type() == QEvent::KeyPress) m_pressIndex = -1;
    return CFlexListCtrl::viewportEvent(event);
}

// ---- CResComboBox ----

CResComboBox::CResComboBox(QWidget* parent) : QComboBox(parent) {}

// The caption is independent of the current entry, so it remains when the page sets the index to
// -1 to show a search result.
void CResComboBox::SetCaption(const QString& caption) {
    m_caption = caption;
    update();
}

// Replaces the base painting, which would draw the current entry's text. The complex control
// supplies the frame and arrow, and the caption is drawn separately, centred in the edit field.
void CResComboBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText = m_caption;
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    // Must follow the drawing of the frame: the field's rectangle is computed from the full one,
    // which is overwritten here.
    option.rect = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    painter.drawItemText(option.rect, Qt::AlignCenter, palette(), isEnabled(), m_caption);
}

// ---- CResourcePage ----

std::string CResourcePage::DefaultFolder() { return GetAppFolder() + "/Resources/Default"; }

CResourcePage::CResourcePage(const std::string& folder, QWidget* parent) : QWidget(parent), m_folder(folder) {
    setObjectName(QStringLiteral("ResourcesPage"));
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(2);
    auto* row = new QHBoxLayout;
    m_edit = new QLineEdit(this);
    m_edit->setToolTip(Str(kStrInputKeyword));
    auto* button = new CFlatBitmapButton(this);
    if (!button->LoadBitmaps(kSearchBitmap, 1, kSearchKey)) button->SetBitmaps(SearchGlyph(), 1, kSearchKey);
    button->setToolTip(Str(kStrInputKeyword));
    m_button = button;
    row->addWidget(m_edit, 1);
    row->addWidget(m_button);
    column->addLayout(row);
    m_combo = new CResComboBox(this);
    m_combo->setToolTip(Str(kStrResourceList));
    column->addWidget(m_combo);
    m_list = new CResListCtrl(&m_registry, &m_placement, this);
    column->addWidget(m_list, 1);
    const QColor back = CPaneColors::GetInstance().Color(2);
    QPalette pal = palette();
    // With autoFillBackground on, the Window role is the colour that Qt fills the page with.
    pal.setColor(QPalette::Window, back);
    setPalette(pal);
    m_list->SetBackgroundColor(CPaneColors::GetInstance().GetColor(2), false);

    m_categories = OrderResourceCategories(ListResourcePackages(m_folder), Str(kStrOthers).toStdString(),
                                           Str(kStrShapePrefix).toStdString());
    // Entries are added in the order of m_categories, so a combo index can be used directly as an
    // index into that vector.
    for (const ResCategory& c : m_categories) m_combo->addItem(QString::fromStdString(c.title));
    // activated fires for the user's choices only. The setCurrentIndex calls in SelectCategory and
    // Search, and the addItem calls above, therefore do not load a package by themselves.
    connect(m_combo, qOverload<int>(&QComboBox::activated), this, &CResourcePage::SelectCategory);
    connect(m_button, &QAbstractButton::clicked, this, &CResourcePage::Search);
    connect(m_edit, &QLineEdit::returnPressed, this, &CResourcePage::Search);
    connect(m_edit, &QLineEdit::textChanged, this, &CResourcePage::OnEditChanged);
    if (!m_categories.empty()) {
        const std::string last = GetProfile().ReadString(kSection, kLastItem).value_or(std::string());
        // Stays 0, the first category, when nothing is stored or the stored path matches no
        // category. SelectCategory then writes the path actually chosen back to the profile.
        int chosen = 0;
        for (size_t i = 0; i < m_categories.size(); ++i)
            if (m_categories[i].path == last) chosen = int(i);
        SelectCategory(chosen);
    }
    resize(235, height());
}

CResourcePage::~CResourcePage() = default;

// Reloads the package even if index equals m_current; OnEditChanged depends on this to put the
// category back in place of search hits. An index out of range, -1 included, changes nothing.
void CResourcePage::SelectCategory(int index) {
    if (index < 0 || size_t(index) >= m_categories.size()) return;
    m_combo->setCurrentIndex(index);
    QString caption = QString::fromStdString(m_categories[size_t(index)].title);
    caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
    m_combo->SetCaption(caption);
    m_current = index;
    GetProfile().WriteString(kSection, kLastItem, m_categories[size_t(index)].path);
    m_list->LoadPackage(m_categories[size_t(index)].path);
    m_searchMode = false;
}

void CResourcePage::Search() {
    ResItemList found;
    // The folder is listed anew for each search rather than taken from m_categories. An absent
    // count leaves the list and caption as they were, whereas a count of 0 empties the list and is
    // announced in the caption.
    const std::optional<uint32_t> count =
        SearchResourcePackages(ListResourcePackages(m_folder), m_edit->text().toStdString(), found);
    if (!count) return;
    m_list->SetItems(std::move(found.items));
    // No entry is current while hits are shown, but m_current keeps the last category so that
    // clearing the text can return to it.
    m_combo->setCurrentIndex(-1);
    m_combo->SetCaption(FormatStr(kStrItemsFound, int(*count)));
    m_searchMode = true;
}

// Returns to the category once the text becomes blank after a search. Shortening "cat" to "ca"
// leaves the hits alone; removing the last letter restores the category. Without the m_searchMode
// test, typing blanks would reload the package needlessly.
void CResourcePage::OnEditChanged() {
    if (m_edit->text().trimmed().isEmpty() && m_searchMode && m_current >= 0) SelectCategory(m_current);
}

bool CResourcePage::eventFilter(QObject* watched, QEvent* event) { return QWidget::eventFilter(watched, event); }

// ---- CDlgExResource ----

std::string CDlgExResource::UserFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString() + "/Resources/User";
}

CDlgExResource::CDlgExResource(const std::string& folder, CResourceDragRegistry* registry,
                               CResourcePlacement* placement, QWidget* parent)
    : QDialog(parent), m_folder(folder) {
    setWindowTitle(Str(kStrSwfResource));
    // mkpath also creates missing parent folders and succeeds if the folder already exists.
    QDir().mkpath(QString::fromStdString(m_folder));
    auto* outer = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    outer->addLayout(row, 1);
    auto* left = new QVBoxLayout;
    m_packages = new QListWidget(this);
    left->addWidget(m_packages, 1);
    auto* buttons = new QHBoxLayout;
    m_add = new QPushButton(Str(kStrAdd), this);
    m_remove = new QPushButton(Str(kStrRemove), this);
    buttons->addWidget(m_add);
    buttons->addWidget(m_remove);
    left->addLayout(buttons);
    row->addLayout(left);
    m_list = new CResListCtrl(registry, placement, this);
    // Room for four columns with 20 pixels to spare and for five rows: 180 x 200.
    m_list->setMinimumSize(4 * CResListCtrl::kCellSize + 20, 5 * CResListCtrl::kCellSize);
    row->addWidget(m_list, 1);
    m_none = new QLabel(Str(kStrNoResource), this);
    m_none->setWordWrap(true);
    m_none->hide();
    // The label shares the row with the list; OnSelectPackage shows one and hides the other,
    // depending on whether the package has elements.
    row->addWidget(m_none, 1);
    // Where the packages go: the Resources pane does not list them, so the window says so.
    m_where = new QLabel(FormatStr(kStrPackagesKept, QDir::toNativeSeparators(QString::fromStdString(m_folder))), this);
    m_where->setObjectName(QStringLiteral("PackageFolder"));
    m_where->setWordWrap(true);
    m_where->setTextInteractionFlags(Qt::TextSelectableByMouse);
    outer->addWidget(m_where);
    auto* closeRow = new QHBoxLayout;
    closeRow->addStretch(1);
    m_close = new QPushButton(Str(kStrClose), this);
    // Keeps Enter from making Close the button it presses.
    m_close->setAutoDefault(false);
    closeRow->addWidget(m_close);
    outer->addLayout(closeRow);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_add, &QPushButton::clicked, this, &CDlgExResource::OnImport);
    connect(m_remove, &QPushButton::clicked, this, &CDlgExResource::OnDelete);
    connect(m_packages, &QListWidget::currentRowChanged, this, [this] {
        OnSelectPackage();
        UpdateRemove();
    });
    // Filling the list blocks its signals, so the lambda above does not run and the selection has
    // to be applied by hand.
    FillPackageList();
    OnSelectPackage();
    UpdateRemove();
}

// Rebuilds the path from the entry's text, which must therefore be the file name without its
// extension: "Birds" gives the folder plus "/Birds.pdv". A row out of range gives an empty path.
std::string CDlgExResource::PackagePath(int row) const {
    if (row < 0 || row >= m_packages->count()) return std::string();
    return m_folder + "/" + m_packages->item(row)->text().toStdString() + ".pdv";
}

void CDlgExResource::UpdateRemove() { m_remove->setEnabled(m_packages->currentRow() >= 0); }

bool CDlgExResource::FillPackageList() {
    const QSignalBlocker block(m_packages);
    m_packages->clear();
    for (const ResCategory& c : ListResourcePackages(m_folder)) m_packages->addItem(QString::fromStdString(c.title));
    if (m_packages->count() > 0) m_packages->setCurrentRow(0);
    // Row 0 may now stand for a different package, so the cached row is forgotten and the next
    // OnSelectPackage loads afresh.
    m_shown = -1;
    UpdateRemove();
    return true;
}

// m_shown remembers a row number, not a package, and spares a reload when the same row is reported
// again. Code that changes what a row stands for must set it to -1 before calling this.
void CDlgExResource::OnSelectPackage() {
    const int row = m_packages->currentRow();
    if (row < 0) {
        m_list->SetItems({});
        m_shown = -1;
        return;
    }
    if (row == m_shown) return;
    const uint32_t n = m_list->LoadPackage(PackagePath(row));
    m_list->setVisible(n > 0);
    m_none->setVisible(n == 0);
    m_shown = row;
}

void CDlgExResource::OnImport() {
    const std::vector<std::string> files =
        GetUiServices().GetOpenFileNames("", Str(kStrSwfFilter).toStdString(), std::string());
    if (files.empty()) return;
    QStringList failed;
    QString firstTitle;
    std::string firstPath;
    {
        // One step per file; Cancel, once confirmed, stops after the file being imported.
        CDlgProgress progress(kStrImportingSwfResources);
        progress.Create(this);
        // The range takes an int, so the file count is capped at INT32_MAX before the cast.
        progress.SetRange(0, static_cast<int>(std::min<size_t>(files.size(), INT32_MAX)));
        progress.SetStep(1);
        for (const std::string& file : files) {
            // Only the last suffix is dropped: "a.b.swf" gives the title "a.b".
            const QString title = QFileInfo(QString::fromStdString(file)).completeBaseName();
            const std::string package = m_folder + "/" + title.toStdString() + ".pdv";
            if (!WriteResourcePackage(file, package)) {
                failed << QString::fromStdString(file);
            } else if (firstTitle.isEmpty()) {
                firstTitle = title;  // the first package made is shown
                firstPath = package;
            }
            // Failed files advance the bar too, since it counts files handled rather than packages
            // made.
            progress.StepIt();
            if (progress.CheckCancel() && MessageBoxResF(MB_YESNO | MB_ICONQUESTION, kStrReallyCancel) == IDYES) break;
        }
        progress.DestroyWindow();
    }
    if (!firstPath.empty())
        m_where->setText(FormatStr(kStrPackageSaved, firstTitle,
                                   QDir::toNativeSeparators(QString::fromStdString(firstPath))));
    FillPackageList();
    for (int i = 0; i < m_packages->count() && !firstTitle.isEmpty(); ++i)
        if (m_packages->item(i)->text().startsWith(firstTitle)) {
            const QSignalBlocker block(m_packages);
            m_packages->setCurrentRow(i);
            break;
        }
    // The row was set with signals blocked, so the package is loaded once, here, rather than also
    // by the row change.
    OnSelectPackage();
    UpdateRemove();
    // Failures are reported after the loop, one box per file, so they do not hold up the remaining
    // imports.
    for (const QString& path : failed) MessageBoxResF(MB_OK | MB_ICONWARNING, kStrImportFailed, path.toStdString());
}

void CDlgExResource::OnDelete() {
    const int row = m_packages->currentRow();
    if (row < 0) return;
    const std::string path = PackagePath(row);
    // errno is passed on at once, before another call can overwrite it.
    if (std::remove(path.c_str()) != 0) {
        ShowLastErrorBox(errno);
        return;  // the package is still there: so is its entry
    }
    {
        const QSignalBlocker block(m_packages);
        // takeItem gives up ownership, so the entry has to be deleted here.
        delete m_packages->takeItem(row);
        // Selects the entry that moved into the gap, or the new last one: of three entries,
        // deleting row 0 selects row 0 and deleting row 2 selects row 1.
        if (m_packages->count() > 0) m_packages->setCurrentRow(std::min(row, m_packages->count() - 1));
    }
    // The row number is often the same as before although the package differs; without this reset
    // OnSelectPackage would return early and leave the deleted package's elements on show.
    m_shown = -1;
    OnSelectPackage();
    UpdateRemove();
}

// ---- CSearchKeyDlg ----

CSearchKeyDlg::CSearchKeyDlg(CResourceDragRegistry* registry, CResourcePlacement* placement, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(Str(kStrKeysEditor));
    auto* column = new QVBoxLayout(this);
    auto* buttons = new QHBoxLayout;
    auto* load = new QPushButton(Str(kStrLoad), this);
    auto* save = new QPushButton(Str(kStrSave), this);
    load->setAutoDefault(false);
    save->setAutoDefault(false);
    buttons->addWidget(load);
    buttons->addWidget(save);
    buttons->addStretch(1);
    column->addLayout(buttons);
    auto* row = new QHBoxLayout;
    m_list = new CResListCtrl(registry, placement, this);
    // Only the resting preview is turned off; a click in this list still goes through the
    // placement object as well as selecting the keyword line.
    m_list->SetHoverPreview(false);
    m_list->SetBackgroundColor(0xF0DCCA, false);
    m_list->setMinimumSize(4 * CResListCtrl::kCellSize + 20, 8 * CResListCtrl::kCellSize);
    row->addWidget(m_list);
    m_edit = new QPlainTextEdit(this);
    m_edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    row->addWidget(m_edit, 1);
    column->addLayout(row);
    connect(load, &QPushButton::clicked, this, &CSearchKeyDlg::OnLoad);
    connect(save, &QPushButton::clicked, this, &CSearchKeyDlg::OnSave);
    // Typing just raises a flag; RefreshLineMap parses the text when the map is next needed.
    connect(m_edit, &QPlainTextEdit::textChanged, this, [this] { m_dirty = true; });
    connect(m_list, &CResListCtrl::itemClicked, this, [this](int) { OnKeysItemClick(); });
    // In a scroll area mouse events arrive at the viewport, so a filter on the edit itself would
    // not see the presses.
    m_edit->viewport()->installEventFilter(this);
}

bool CSearchKeyDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_edit->viewport() && event->type() == QEvent::MouseButtonPress) {
        // After the edit has placed its caret.
        QTimer::singleShot(0, this, [this] { OnKeysCaret(m_edit->textCursor().selectionStart()); });
    }
    return QDialog::eventFilter(watched, event);
}

void CSearchKeyDlg::OnLoad() {
    const std::string path = GetUiServices().GetOpenFileName("", Str(kStrPackageFilter).toStdString(), std::string());
    if (!path.empty()) LoadPackage(path);
}

void CSearchKeyDlg::LoadPackage(const std::string& path) {
    m_list->SetHighlight(-1);
    m_list->LoadPackage(path);
    setWindowTitle(QFileInfo(QString::fromStdString(path)).completeBaseName());
    // Set whether or not the keyword file exists, so that keywords typed for a package without one
    // have a path to be saved to.
    m_keyPath = KeywordFileOf(path);
    const std::optional<std::u16string> text = LoadKeywordFile(m_keyPath);
    m_edit->setPlainText(text ? FromU16(*text) : QString());
    m_map = MapLineToItem(text ? *text : std::u16string());
    // Must come after setPlainText, whose textChanged signal raises the flag although the map has
    // just been built.
    m_dirty = false;
}

// Called by each handler before it uses m_map, so offsets are not looked up in a map of older
// text.
void CSearchKeyDlg::RefreshLineMap() {
    if (!m_dirty) return;
    m_dirty = false;
    m_map = MapLineToItem(ToU16(m_edit->toPlainText()));
}

void CSearchKeyDlg::OnSave() {
    RefreshLineMap();
    if (m_keyPath.empty()) return;
    SaveKeywordFile(m_keyPath, ToU16(m_edit->toPlainText()));
}

void CSearchKeyDlg::OnKeysCaret(int start) {
    RefreshLineMap();
    const std::optional<int32_t> item = m_map.ItemAtCaret(start);
    // No value leaves the highlight alone, while a negative one removes it without scrolling the
    // list.
    if (!item) return;
    m_list->SetHighlight(*item);
    if (*item >= 0) m_list->EnsureVisible(*item);
}

void CSearchKeyDlg::OnKeysItemClick() {
    RefreshLineMap();
    // The press has already moved the selection by the time itemClicked arrives on release, so
    // this is the clicked element.
    const int s = m_list->GetSelectedItem();
    m_list->SetHighlight(s);
    const auto range = m_map.SelectionForItem(s);
    if (!range) return;
    QTextCursor cursor(m_edit->document());
    // The first call places the anchor and the second drags the caret away from it: a range of 12
    // and 20 selects eight characters. Setting the cursor in code sends no mouse press, so
    // OnKeysCaret is not triggered in return.
    cursor.setPosition(range->first);
    cursor.setPosition(range->second, QTextCursor::KeepAnchor);
    m_edit->setTextCursor(cursor);
    m_edit->ensureCursorVisible();
    m_edit->setFocus(Qt::OtherFocusReason);
}
