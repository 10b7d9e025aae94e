#pragma once
// "New From Template": a strip of category labels over a grid of template thumbnails. The
// categories are the sub-folders of the templates folder, sorted by name; a grid is listed the
// first time its category is shown. Thumbnails are drawn by one worker thread (a QThreadPool of
// one thread, a QRunnable with a QPromise), one category at a time: each job reads one
// template and draws it on its own device into two QImages (normal and hovered), and the results
// reach the grid queued on the user-interface thread. Showing another category cancels the job
// running; closing the dialog cancels it and waits for it, so no worker outlives the dialog.
//
// A click on a template whose thumbnail is drawn ends the dialog with its path; a template that
// cannot be read keeps an empty cell and cannot be chosen. The check box "Show this window at
// startup" is "Templates"/"Show at Startup" of the profile, written when the dialog ends.
//
// Thread safety: the dialog belongs to the user-interface thread; the worker touches only the
// copies of paths and sizes its job was given and the images it hands back.

#include <QDialog>
#include <QFuture>
#include <QFutureWatcher>
#include <QImage>
#include <QThreadPool>

#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QStackedWidget;
class QListWidget;
class QListWidgetItem;
class CTemplateLabelStrip;

inline constexpr const char* kTemplatesSection = "Templates";
inline constexpr const char* kShowAtStartupEntry = "Show at Startup";

// One drawn template, handed from the worker to the grid.
struct TemplateThumbnail {
    int category = -1;
    int row = -1;
    bool readable = false;
    QImage normal;
    QImage hovered;
};

class CDlgTemplates : public QDialog {
    Q_OBJECT
public:
    // templatesFolder: the folder of the category folders (the program's: TemplatesFolder()).
    explicit CDlgTemplates(std::string templatesFolder, QWidget* parent = nullptr);
    ~CDlgTemplates() override;

    // Ends at once with Rejected when there is no category.
    int exec() override;
    void done(int result) override;

    // The template chosen (empty until one is).
    const std::string& ChosenPath() const { return m_chosen; }

    // For the program's tests: the categories, the one shown, its grid, the labels and the cells.
    int CategoryCount() const { return int(m_categories.size()); }
    int CurrentCategory() const { return m_current; }
    // Lists the category's templates when first shown, shows its grid and draws what is not drawn yet
    // (a click on its label does the same).
    void ShowCategory(int index);
    QListWidget* Grid(int index) const;
    QStringList Labels() const;
    CTemplateLabelStrip* LabelStrip() const { return m_labels; }
    QCheckBox* ShowAtStartup() const { return m_showAtStartup; }
    QSize CellSize() const { return m_cell; }
    // A grid item's state: its path, whether it is drawn, whether it could not be read.
    static std::string PathOf(const QListWidgetItem* item);
    static bool IsDrawn(const QListWidgetItem* item);
    static bool IsUnreadable(const QListWidgetItem* item);
    // Chooses the item as a click on it does (nothing for an item not drawn).
    void Choose(QListWidgetItem* item);
    // Jobs started so far, and whether a worker is drawing now.
    int JobsStarted() const { return m_jobsStarted; }
    bool WorkerRunning() const { return m_job.isRunning(); }
    int MaxWorkersSeen() const { return m_maxWorkers; }
    // Waits until the job of the category shown has finished (tests).
    void WaitForThumbnails();

    static constexpr QSize kArea{600, 420};

private:
    struct Category {
        std::string folder;
        QListWidget* grid = nullptr;
        bool filled = false;
    };
    void StartJob(int index);
    void StopJob();
    void OnThumbnail(int resultIndex);

    std::string m_folder;
    std::vector<Category> m_categories;
    CTemplateLabelStrip* m_labels = nullptr;
    QStackedWidget* m_grids = nullptr;  // owned by the dialog (Qt parent); holds the categories' grids
    QCheckBox* m_showAtStartup = nullptr;
    QSize m_cell;
    int m_current = -1;
    std::string m_chosen;
    QThreadPool m_pool;  // one thread: one worker draws at a time
    QFuture<TemplateThumbnail> m_job;
    QFutureWatcher<TemplateThumbnail> m_watcher;
    int m_jobsStarted = 0;
    int m_maxWorkers = 0;
    bool m_closing = false;
};

// The strip of category labels: one cell each, neighbours overlapping by one pixel; the selected
// label in the dark text colour, a hovered one lighter. A click selects.
class CTemplateLabelStrip : public QWidget {
    Q_OBJECT
public:
    explicit CTemplateLabelStrip(QWidget* parent = nullptr);
    void SetLabels(QStringList labels, int cellWidth);
    const QStringList& Labels() const { return m_labels; }
    int Selected() const { return m_selected; }
    void SetSelected(int index);
    int CellWidth() const { return m_cellWidth; }
    QRect CellRect(int index) const;

    static constexpr QRgb kFrame = 0xFF7AA0CF;         // COLORREF 0xCFA07A
    static constexpr QRgb kSelectedText = 0xFF344E73;  // COLORREF 0x734E34
    static constexpr QRgb kText = 0xFF7E90A8;          // COLORREF 0xA8907E
    static constexpr QRgb kSelectedBack = 0xFFFFFFFF;
    static constexpr QRgb kHoveredBack = 0xFFF3F6FA;
    static constexpr QRgb kBack = 0xFFE4EAF2;

signals:
    void chosen(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int IndexAt(QPoint p) const;
    QStringList m_labels;
    int m_cellWidth = 0;
    int m_selected = -1;
    int m_hovered = -1;
};
