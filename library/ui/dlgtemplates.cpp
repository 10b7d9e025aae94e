/*
 * Shows template categories as labels over grids of thumbnails and keeps the path of the template
 * clicked. Showing a category lists its templates into item data once, then starts a job for the
 * rows still lacking a picture. The job draws on a pool thread and reports through a promise; the
 * watcher brings the results back to the user-interface thread, where they are stored in the items
 * for the delegate to paint. Label, category and grid share one index. On closing, m_closing must
 * be set before StopJob, which waits for the worker only then.
 */
#include "library/ui/dlgtemplates.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPromise>
#include <QPushButton>
#include <QStackedWidget>
#include <QRunnable>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

#include "app/base/ui/uistrings.h"
#include "app/document/templatefile.h"
#include "library/templates.h"
#include "platform/profile.h"

namespace {

// These roles hold a cell's drawing state: a null normal image means not drawn, and the unreadable
// flag keeps the row out of later jobs.
enum Role : int {
    kPathRole = Qt::UserRole,
    kNormalRole,
    kHoveredRole,
    kUnreadableRole,
};

QImage ToImage(const TemplatePicture& picture) {
    // A picture whose pixel count does not match its sides gives a null image, which the worker
    // then reports as unreadable; the copy below relies on the match.
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.pixels.size() != size_t(picture.width) * size_t(picture.height))
        return {};
    QImage image(picture.width, picture.height, QImage::Format_RGB32);
    for (int y = 0; y < picture.height; ++y)
        std::copy_n(picture.pixels.data() + size_t(y) * size_t(picture.width), picture.width,
                    reinterpret_cast<uint32_t*>(image.scanLine(y)));
    return image;
}

struct Job {
    int row;
    std::string path;
};

// The worker: each template of the job read and drawn in turn; a cancel is seen between two.
void DrawTemplates(QPromise<TemplateThumbnail>& promise, int category, const std::vector<Job>& jobs, QSize cell) {
    for (const Job& job : jobs) {
        // A job cancelled while still queued ends here too, before its first template is read.
        if (promise.isCanceled()) return;
        TemplateThumbnail t;
        t.category = category;
        t.row = job.row;
        const DocumentReadResult document = ReadTemplateDocument(job.path);
        if (document.ok()) {
            t.normal = ToImage(DrawTemplateThumbnail(document, cell.width(), cell.height(), false));
            t.hovered = ToImage(DrawTemplateThumbnail(document, cell.width(), cell.height(), true));
            t.readable = !t.normal.isNull() && !t.hovered.isNull();
        }
        promise.addResult(std::move(t));
    }
}

// One category's drawing, handed to the pool. The pool's queue lives inside Qt, where a race
// checker built into this program sees none of its locking, so the hand-off is marked here:
// everything the job holds is written before HandOff, and run reads it only after taking it over.
class CDrawJob final : public QRunnable {
public:
    CDrawJob(QPromise<TemplateThumbnail>&& promise, int category, std::vector<Job>&& jobs, QSize cell)
        : m_promise(std::move(promise)), m_category(category), m_jobs(std::move(jobs)), m_cell(cell) {}
    void HandOff() {
#if defined(__SANITIZE_THREAD__)
        __tsan_release(this);
#endif
    }
    void run() override {
#if defined(__SANITIZE_THREAD__)
        __tsan_acquire(this);
#endif
        DrawTemplates(m_promise, m_category, m_jobs, m_cell);
        // Reached after a cancelled run too, so that a StopJob or WaitForThumbnails blocked on the
        // future can return.
        m_promise.finish();
    }

private:
    QPromise<TemplateThumbnail> m_promise;
    int m_category;
    std::vector<Job> m_jobs;
    QSize m_cell;
};

class CTemplateCellDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const bool hovered = (option.state & QStyle::State_MouseOver) != 0;
        QImage image = index.data(hovered ? kHoveredRole : kNormalRole).value<QImage>();
        // Falls back to the normal picture when the hovered one is missing; a cell with neither
        // stays unpainted.
        if (image.isNull()) image = index.data(kNormalRole).value<QImage>();
        if (!image.isNull()) painter->drawImage(option.rect.topLeft(), image);
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        return index.data(Qt::SizeHintRole).toSize();
    }
};

}  // namespace

// ---- the label strip ----

CTemplateLabelStrip::CTemplateLabelStrip(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setFixedHeight(TemplateLayout::kLabelHeight);
}

void CTemplateLabelStrip::SetLabels(QStringList labels, int cellWidth) {
    m_labels = std::move(labels);
    m_cellWidth = cellWidth;
    update();
}

void CTemplateLabelStrip::SetSelected(int index) {
    m_selected = index;
    update();
}

QRect CTemplateLabelStrip::CellRect(int index) const {
    // Neighbouring labels overlap by one pixel (spacing -1).
    return QRect(index * (m_cellWidth - 1), 0, m_cellWidth, TemplateLayout::kLabelHeight);
}

// The first match wins, so the pixel column two labels share belongs to the left one: with cells
// 151 wide, x = 150 lies in labels 0 and 1 and gives 0.
int CTemplateLabelStrip::IndexAt(QPoint p) const {
    for (int i = 0; i < m_labels.size(); ++i)
        if (CellRect(i).contains(p)) return i;
    return -1;
}

void CTemplateLabelStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    for (int i = 0; i < m_labels.size(); ++i) {
        const QRect cell = CellRect(i);
        const bool selected = i == m_selected, hovered = i == m_hovered;
        p.fillRect(cell.adjusted(1, 1, -1, -1), QColor::fromRgb(selected ? kSelectedBack : hovered ? kHoveredBack : kBack));
        p.setPen(QColor::fromRgb(kFrame));
        p.drawRect(cell.adjusted(0, 0, -1, -1));
        p.setPen(QColor::fromRgb(selected ? kSelectedText : kText));
        p.drawText(cell, Qt::AlignCenter | Qt::TextSingleLine, m_labels[i]);
    }
}

void CTemplateLabelStrip::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const int index = IndexAt(event->position().toPoint());
    // The strip does not select by itself: the dialog answers the signal with ShowCategory, which
    // calls SetSelected.
    if (index >= 0 && index != m_selected) emit chosen(index);
}

void CTemplateLabelStrip::mouseMoveEvent(QMouseEvent* event) {
    const int index = IndexAt(event->position().toPoint());
    if (index == m_hovered) return;
    m_hovered = index;
    update();
}

void CTemplateLabelStrip::leaveEvent(QEvent*) {
    m_hovered = -1;
    update();
}

// ---- the dialog ----

CDlgTemplates::CDlgTemplates(std::string templatesFolder, QWidget* parent)
    : QDialog(parent), m_folder(std::move(templatesFolder)) {
    setObjectName(QStringLiteral("DlgTemplates"));
    setWindowTitle(Str(kStrNewFromTemplate));
    // Must be set before the first ShowCategory: with a single thread, a new job waits in the
    // queue until the cancelled one has returned.
    m_pool.setMaxThreadCount(1);

    std::vector<std::string> folders = ListTemplateCategories(m_folder);
    const TemplateLayout layout = ComputeTemplateLayout(kArea.width(), kArea.height(), int(folders.size()));
    m_cell = QSize(layout.cellWidth, layout.cellHeight);

    auto* column = new QVBoxLayout(this);
    column->setSpacing(0);
    m_labels = new CTemplateLabelStrip(this);
    m_labels->setFixedWidth(kArea.width());
    column->addWidget(m_labels);
    auto* grids = new QStackedWidget(this);
    grids->setFixedSize(kArea.width(), layout.gridHeight);
    column->addWidget(grids);
    m_grids = grids;

    QStringList labels;
    for (std::string& folder : folders) {
        labels << QString::fromStdString(TemplateLabel(folder));
        auto* grid = new QListWidget(grids);
        grid->setViewMode(QListView::IconMode);
        grid->setMovement(QListView::Static);
        grid->setResizeMode(QListView::Adjust);
        grid->setGridSize(m_cell);
        grid->setSpacing(0);
        grid->setUniformItemSizes(true);
        grid->setMouseTracking(true);
        grid->viewport()->setAttribute(Qt::WA_Hover);  // the hovered thumbnail under the pointer
        grid->setFrameShape(QFrame::NoFrame);
        // Always shown because the layout takes a fixed width for the bar off the area before
        // dividing it into columns.
        grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        grid->setItemDelegate(new CTemplateCellDelegate(grid));
        connect(grid, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { Choose(item); });
        grids->addWidget(grid);
        // The label was already taken from the folder, so its string can be moved. Appending in
        // the same loop as labels and grids keeps their indexes equal.
        m_categories.push_back(Category{std::move(folder), grid, false});
    }
    m_labels->SetLabels(labels, layout.labelWidth);
    connect(m_labels, &CTemplateLabelStrip::chosen, this, [this](int index) { ShowCategory(index); });

    m_showAtStartup = new QCheckBox(Str(kStrShowAtStartup), this);
    m_showAtStartup->setObjectName(QStringLiteral("1038"));
    m_showAtStartup->setChecked(GetProfile().GetInt(kTemplatesSection, kShowAtStartupEntry, 1) != 0);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_showAtStartup);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    bottom->addWidget(buttons);
    column->addLayout(bottom);

    // Connected before the first category is shown, as that may start a job whose results would
    // otherwise have no receiver.
    connect(&m_watcher, &QFutureWatcherBase::resultReadyAt, this, &CDlgTemplates::OnThumbnail);
    if (!m_categories.empty()) ShowCategory(0);
}

CDlgTemplates::~CDlgTemplates() {
    m_closing = true;
    StopJob();
    // The future can be finished while the pool is still winding up the job object, so the pool
    // itself must be idle before the members go.
    m_pool.waitForDone();
}

int CDlgTemplates::exec() {
    // With nothing to choose, done is not called, so the startup setting stays as it is.
    if (m_categories.empty()) {
        m_closing = true;
        return QDialog::Rejected;
    }
    return QDialog::exec();
}

// Accept and reject both end here. m_closing is not reset, so ShowCategory does nothing
// afterwards.
void CDlgTemplates::done(int result) {
    // No worker touches the grids once the dialog has ended.
    m_closing = true;
    StopJob();
    GetProfile().WriteInt(kTemplatesSection, kShowAtStartupEntry, m_showAtStartup->isChecked() ? 1 : 0);
    QDialog::done(result);
}

QListWidget* CDlgTemplates::Grid(int index) const {
    return index >= 0 && index < CategoryCount() ? m_categories[size_t(index)].grid : nullptr;
}

QStringList CDlgTemplates::Labels() const { return m_labels->Labels(); }

std::string CDlgTemplates::PathOf(const QListWidgetItem* item) {
    return item ? item->data(kPathRole).toString().toStdString() : std::string();
}

bool CDlgTemplates::IsDrawn(const QListWidgetItem* item) {
    return item != nullptr && !item->data(kNormalRole).value<QImage>().isNull();
}

bool CDlgTemplates::IsUnreadable(const QListWidgetItem* item) {
    return item != nullptr && item->data(kUnreadableRole).toBool();
}

void CDlgTemplates::ShowCategory(int index) {
    if (index < 0 || index >= CategoryCount() || m_closing) return;
    Category& category = m_categories[size_t(index)];
    // Listing happens once per grid, so the row numbers a job carries stay valid. The flag is set
    // for an empty folder too, which is then not searched again.
    if (!category.filled) {
        category.filled = true;
        for (const std::string& path : FindTemplates(category.folder)) {
            auto* item = new QListWidgetItem(category.grid);
            item->setData(kPathRole, QString::fromStdString(path));
            item->setSizeHint(m_cell);
            item->setToolTip(QString::fromStdString(path.substr(path.rfind('/') + 1)));
        }
    }
    m_current = index;
    m_labels->SetSelected(index);
    m_grids->setCurrentWidget(category.grid);
    category.grid->setFocus();
    StartJob(index);
}

// Draws what is left of a category: if 4 of 10 templates were drawn and 1 found unreadable before
// a switch away, coming back makes a job of 5. Rows whose results had not reached the grid count
// as undrawn and are drawn again.
void CDlgTemplates::StartJob(int index) {
    StopJob();
    std::vector<Job> jobs;
    QListWidget* grid = m_categories[size_t(index)].grid;
    for (int row = 0; row < grid->count(); ++row) {
        const QListWidgetItem* item = grid->item(row);
        if (!IsDrawn(item) && !IsUnreadable(item)) jobs.push_back(Job{row, PathOf(item)});
    }
    if (jobs.empty()) return;
    QPromise<TemplateThumbnail> promise;
    m_job = promise.future();
    // Started here rather than in the worker, so that a job still in the queue already counts as
    // running and StopJob can wait for it.
    promise.start();
    auto* job = new CDrawJob(std::move(promise), index, std::move(jobs), m_cell);  // the pool deletes it
    job->HandOff();
    // From here the job belongs to the pool and may be deleted at any moment, so it is not touched
    // again.
    m_pool.start(job);
    m_watcher.setFuture(m_job);
    ++m_jobsStarted;
    m_maxWorkers = std::max(m_maxWorkers, m_pool.activeThreadCount());
}

void CDlgTemplates::StopJob() {
    if (!m_job.isValid() || m_job.isFinished()) return;
    m_job.cancel();
    // Closing waits for the worker; a switch lets it stop at its next template (the pool's one
    // thread starts the next job only then).
    if (m_closing) m_job.waitForFinished();
}

void CDlgTemplates::WaitForThumbnails() {
    // This blocks the user-interface thread, so no result is delivered during the wait. The loop
    // after it gives up after 1000 rounds rather than hang on a watcher that does not finish.
    if (m_job.isValid()) m_job.waitForFinished();
    // The results reach the grid as queued events of the watcher.
    for (int i = 0; i < 1000 && !m_watcher.isFinished(); ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
}

void CDlgTemplates::OnThumbnail(int resultIndex) {
    m_maxWorkers = std::max(m_maxWorkers, m_pool.activeThreadCount());
    // The index counts the job's results, not grid rows, since a job skips rows already settled;
    // the row comes from the thumbnail itself.
    const TemplateThumbnail t = m_watcher.resultAt(resultIndex);
    QListWidget* grid = Grid(t.category);
    if (grid == nullptr || t.row < 0 || t.row >= grid->count()) return;
    QListWidgetItem* item = grid->item(t.row);
    if (!t.readable) {
        item->setData(kUnreadableRole, true);
        return;
    }
    item->setData(kNormalRole, t.normal);
    item->setData(kHoveredRole, t.hovered);
}

void CDlgTemplates::Choose(QListWidgetItem* item) {
    if (!IsDrawn(item)) return;
    // The path is stored first because accept ends the dialog through done.
    m_chosen = PathOf(item);
    accept();
}
