#pragma once
// The Resources pane and the windows built on its thumbnail list:
//   CResListCtrl   the thumbnail list of package elements (40 x 40 cells): resting 200 ms on an
//                  element previews it in place of the selected shape clip, a click replaces the
//                  shape clip by it, a drag carries it to the canvas (application/x-plindoria-
//                  resource: this process's id and a token of the pane's registry);
//   CResourcePage  the pane's page: the built-in categories, the list and the keyword search;
//   CDlgExResource the user's packages made from SWF files (command 32864);
//   CSearchKeyDlg  the keyword editor of a package (command 32918).
// Package elements come from the engine (library/respackage.h, library/reslibrary.h); their
// thumbnails are stored in the package, so nothing is drawn on another thread.
// Thread safety: GUI thread only.

#include <QComboBox>
#include <QDialog>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/document/resourceplace.h"
#include "library/resdrag.h"
#include "library/reslibrary.h"
#include "library/respackage.h"
#include "panels/ui/celllistctrl.h"

class QAbstractButton;
class QLabel;
class QLineEdit;
class QListWidget;
class QMimeData;
class QPlainTextEdit;
class QPushButton;

class CResListCtrl : public CFlexListCtrl {
    Q_OBJECT
public:
    static constexpr int kHoverDelayMs = 200;
    static constexpr int kCellSize = 40;

    // registry: where drags register their items (not owned; null: no drags). placement: where
    // hovering previews and a click replaces (not owned: the Resources page's; null: neither).
    CResListCtrl(CResourceDragRegistry* registry, CResourcePlacement* placement, QWidget* parent);
    ~CResListCtrl() override;

    // Shows these items in place of the old ones.
    void SetItems(std::vector<std::shared_ptr<ResListItem>> items);
    // Shows every item of the package; the count (0 for a missing or damaged package).
    uint32_t LoadPackage(const std::string& path);
    std::shared_ptr<ResListItem> Item(int index) const;
    // The drag's data for an item (null for none): registers the item.
    std::unique_ptr<QMimeData> MakeDragData(int index);
    // The highlighted element (drawn as hovered), set by an owner; -1 for none.
    void SetHighlight(int index);
    int Highlight() const { return m_highlight; }
    // Whether resting on an element previews it (the keyword editor's list does not).
    void SetHoverPreview(bool on) { m_hoverPreview = on; }
    // The colour of a cell's pixel as painted (frame or interior), for tests: slot 2..5.
    static QColor CellColor(int slot);

signals:
    // After the press handling of a left press on an item (selection, and on release the
    // replacement).
    void itemClicked(int index);

protected:
    void DrawItem(QPainter& painter, int index, const QRect& cell) override;
    void OnDeleteItem(int index) override;
    void OnHoverItem(bool enter, int index) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void OnHoverTimer();
    // The list's cursor while exactly one shape clip is selected (a click replaces it), else the
    // arrow.
    void UpdateCursor();

    CResourceDragRegistry* m_registry;
    CResourcePlacement* m_placement;  // non-owning: see the constructor
    std::vector<std::shared_ptr<ResListItem>> m_items;
    QTimer m_hoverTimer;
    int m_hoverPending = -1;
    int m_nextHover = -1;
    int m_highlight = -1;
    bool m_hoverPreview = true;
    int m_pressIndex = -1;
    QPoint m_pressPoint;
};

// A drop-down list whose closed face shows a caption of the page's choosing.
class CResComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit CResComboBox(QWidget* parent);
    void SetCaption(const QString& caption);
    QString Caption() const { return m_caption; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_caption;
};

class CResourcePage : public QWidget {
    Q_OBJECT
public:
    // Reads the categories of folder (GetAppFolder() + "/Resources/Default" in the program).
    CResourcePage(const std::string& folder, QWidget* parent);
    // The category shown is remembered ("Def Resource"/"Last Item") as it is chosen.
    ~CResourcePage() override;

    static std::string DefaultFolder();

    void SelectCategory(int index);
    // The search of the edit's text; nothing for an empty text.
    void Search();

    CResListCtrl* List() const { return m_list; }
    CResComboBox* Combo() const { return m_combo; }
    QLineEdit* SearchEdit() const { return m_edit; }
    QAbstractButton* SearchButton() const { return m_button; }
    bool InSearchMode() const { return m_searchMode; }
    int CurrentCategory() const { return m_current; }
    const std::vector<ResCategory>& Categories() const { return m_categories; }
    CResourceDragRegistry& Registry() { return m_registry; }
    // The previews and replacements of this page's list and of the windows that share it.
    CResourcePlacement& Placement() { return m_placement; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnEditChanged();

    std::string m_folder;
    std::vector<ResCategory> m_categories;  // in the combo's order
    CResourceDragRegistry m_registry;
    CResourcePlacement m_placement;
    QLineEdit* m_edit = nullptr;
    QAbstractButton* m_button = nullptr;
    CResComboBox* m_combo = nullptr;
    CResListCtrl* m_list = nullptr;
    bool m_searchMode = false;
    int m_current = -1;
};

class CDlgExResource : public QDialog {
    Q_OBJECT
public:
    // folder: the user's packages (created when missing).
    // registry, placement: the Resources page's (see CResListCtrl).
    CDlgExResource(const std::string& folder, CResourceDragRegistry* registry, CResourcePlacement* placement,
                   QWidget* parent);

    // QStandardPaths::AppDataLocation + "/Resources/User".
    static std::string UserFolder();

    bool FillPackageList();
    void OnSelectPackage();
    // Imports the SWF files the several-file open dialog gives (a package of the same title is
    // replaced), shows the first package made and says where its file went; each file that
    // cannot be read is reported. A progress window counts the files; its Cancel, confirmed,
    // stops the import after the file being imported.
    void OnImport();
    // Removes the selected package; a file that cannot be removed is reported and its entry stays.
    void OnDelete();

    QListWidget* Packages() const { return m_packages; }
    CResListCtrl* List() const { return m_list; }
    QLabel* NoneLabel() const { return m_none; }
    QPushButton* RemoveButton() const { return m_remove; }
    // The line that says where the packages are kept (and, after an import, where it went).
    QLabel* FolderLabel() const { return m_where; }
    QPushButton* CloseButton() const { return m_close; }

private:
    std::string PackagePath(int row) const;
    void UpdateRemove();

    std::string m_folder;
    QListWidget* m_packages = nullptr;
    CResListCtrl* m_list = nullptr;
    QLabel* m_none = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_remove = nullptr;
    QLabel* m_where = nullptr;
    QPushButton* m_close = nullptr;
    int m_shown = -1;
};

class CSearchKeyDlg : public QDialog {
    Q_OBJECT
public:
    // registry, placement: the Resources page's (see CResListCtrl).
    CSearchKeyDlg(CResourceDragRegistry* registry, CResourcePlacement* placement, QWidget* parent);

    // The Load button: a package from the open dialog.
    void OnLoad();
    // Shows the package and its keyword file (KeywordFileOf); a package without one clears the
    // edit and the line map.
    void LoadPackage(const std::string& path);
    // Writes the keyword file (nothing without a package or without a line holding text).
    void OnSave();
    // A caret (selection start) in the edit highlights its line's element.
    void OnKeysCaret(int start);
    // A click on an element selects its line.
    void OnKeysItemClick();

    const std::string& KeywordPath() const { return m_keyPath; }
    QPlainTextEdit* Edit() const { return m_edit; }
    CResListCtrl* List() const { return m_list; }
    const KeyLineMap& LineMap() const { return m_map; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RefreshLineMap();

    CResListCtrl* m_list = nullptr;
    QPlainTextEdit* m_edit = nullptr;
    KeyLineMap m_map;
    bool m_dirty = false;
    std::string m_keyPath;
};
