/*
 * Builds the ribbon from a static table and ties its buttons and menus to the actions of the
 * command registry. The constructor fills the application menu, then makes one tab and one page
 * per category in the same loop, so a single index serves the id list, the tab bar and the page
 * stack. MakePage lays out the panels and calls MakeButton for each entry, which names the button
 * after its command id so that Button can find it again. The language menu is also reached from
 * outside through a hook, which has to be cleared before the menu goes.
 */
#include "app/ui/ribbonbar.h"

#include <QAction>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <iterator>
#include <optional>

#include "app/command_ids.h"
#include "app/ui/commands.h"
#include "app/ui/toolspanel.h"
#include "app/ui/uikitcommands.h"
#include "app/ui/uistrings.h"

namespace {

// Caption string ids of the ribbon's categories and panels.
enum : int {
    kCatHome = 4000,
    kCatView = 4001,
    kCatHelp = 4002,
    kPanelClipboard = 4010,
    kPanelEdit = 4011,
    kPanelArrange = 4012,
    kPanelAlign = 4013,
    kPanelZoom = 4014,
    kPanelGrid = 4015,
    kPanelLook = 4016,
    kPanelHelp = 4017,
    kPanelUpdate = 4018,
    kPanelTools = 4019,
    kPanelLanguage = 4020,
    // Serves both as the string id of the button's text and as its object name.
    kAppButton = 4030,
};

// A button: a command, large (32-pixel, text under) or small (16-pixel, three to a column),
// with an optional drop menu of a range of commands (first to last, in either direction).
struct ButtonDef {
    int id;
    bool large;
    // Zero means no drop menu; menuLast is then not read.
    int menuFirst = 0;
    int menuLast = 0;
};

// A captioned group of buttons. Their order decides their grid places, since MakePage fills the
// grid from first to last.
struct PanelDef {
    int caption;
    std::vector<ButtonDef> buttons;
};

// One tab with its page. The position in the table is also the tab index, so reordering the
// entries reorders the tabs.
struct CategoryDef {
    int caption;
    std::vector<PanelDef> panels;
};

// One small button per drawing tool, in tool-id order.
std::vector<ButtonDef> ToolButtons() {
    std::vector<ButtonDef> buttons;
    for (int id = ID_TOOL_FIRST; id <= ID_TOOL_LAST; ++id) buttons.push_back({id, false});
    return buttons;
}

// Built once, on the first call, and kept until the program ends, so callers may hold references
// into it, as MakePage does.
const std::vector<CategoryDef>& RibbonLayout() {
    static const std::vector<CategoryDef> layout = {
        {kCatHome,
         {
             {kPanelClipboard,
              {{ID_EDIT_PASTE, true}, {ID_EDIT_CUT, false}, {ID_EDIT_COPY, false}, {ID_EDIT_DUPLICATE, false}}},
             {kPanelEdit,
              {{ID_EDIT_UNDO, false}, {ID_EDIT_REDO, false}, {ID_EDIT_DELETE, false}, {ID_EDIT_SELECT_ALL, false}}},
             {kPanelArrange,
              {{ID_EDIT_BRINGTOFRONT, false},
               {ID_EDIT_FORWARDONE, false},
               {ID_EDIT_BACKONE, false},
               {ID_EDIT_SENDTOBACK, false},
               {ID_EDIT_GROUP, false},
               {ID_EDIT_UNGROUP, false}}},
             {kPanelAlign,
              {{ID_EDIT_ALIGN_LEFT, false},
               {ID_EDIT_ALIGN_CENTER, false},
               {ID_EDIT_ALIGN_RIGHT, false},
               {ID_EDIT_ALIGN_TOP, false},
               {ID_EDIT_ALIGN_MIDDLE, false},
               {ID_EDIT_ALIGN_BOTTOM, false}}},
             {kPanelTools, ToolButtons()},
         }},
        {kCatView,
         {
             {kPanelZoom,
              {{ID_VIEW_ZOOMIN, true, ID_VIEW_ZOOM_FIRST + 10, ID_VIEW_ZOOM_LAST},
               {ID_VIEW_ZOOMOUT, true, ID_VIEW_ZOOM_100 - 1, ID_VIEW_ZOOM_FIRST},
               {ID_VIEW_ZOOM_100, true},
               {ID_VIEW_FIT, true}}},
             {kPanelGrid,
              {{ID_VIEW_SHOWGRID, false},
               {ID_SNAPPING_SNAPTOGRID, false},
               {ID_SNAPTOOBJECT_EDGEALIGNMENT, false},
               {ID_SNAPTOOBJECT_CENTERALIGNMENT, false}}},
             {kPanelLook,
              {{ID_VIEW_APPLOOK_BLUE, false},
               {ID_VIEW_APPLOOK_BLACK, false},
               {ID_VIEW_APPLOOK_SILVER, false},
               {ID_VIEW_APPLOOK_AQUA, false}}},
         }},
        {kCatHelp,
         {
             {kPanelHelp,
              {{ID_HELP_ONLINE, true}, {ID_HELP_QUICKSTART, false}, {ID_HELP_HOMEPAGE, false}, {ID_APP_ABOUT, false}}},
             {kPanelUpdate, {{ID_HELP_CHECKUPDATE, false}, {ID_HELP_UPDATESETTING, false}}},
             {kPanelLanguage, {{ID_LANGUAGE_BUTTON, true}}},
         }},
    };
    return layout;
}

}  // namespace

CZvRibbonBar::CZvRibbonBar(CCommandRegistry& commands, QWidget* parent)
    : QWidget(parent), m_commands(commands), m_appButton(new QToolButton(this)), m_appMenu(new QMenu(this)),
      m_tabs(new QTabBar(this)), m_pages(new QStackedWidget(this)) {
    setObjectName(QStringLiteral("Ribbon"));
    setAutoFillBackground(true);

    m_appButton->setObjectName(QString::number(kAppButton));
    m_appButton->setText(Str(kAppButton));
    m_appButton->setPopupMode(QToolButton::InstantPopup);
    m_appButton->setMenu(m_appMenu);
    m_appMenu->addAction(m_commands.Action(ID_FILE_NEW));
    m_appMenu->addAction(m_commands.Action(ID_FILE_OPEN));
    m_appMenu->addAction(m_commands.Action(ID_FILE_SAVE));
    m_appMenu->addAction(m_commands.Action(ID_FILE_SAVE_AS));
    m_appMenu->addSeparator();
    // With no recent files the two separators stand next to each other, and QMenu by default shows
    // such neighbours as one line.
    m_recentSeparator = m_appMenu->addSeparator();  // the recent files go before this one
    m_appMenu->addAction(m_commands.Action(ID_APP_EXIT));
    // Brings the command states up to date just before the menu appears, so that it doesn't open
    // with stale ones.
    connect(m_appMenu, &QMenu::aboutToShow, &m_commands, &CCommandRegistry::UpdateAll);
    RegisterToolCommands();
    new CToolSwitchWatcher(m_commands, this);

    m_tabs->setObjectName(QStringLiteral("RibbonCategories"));
    m_tabs->setDrawBase(false);
    m_tabs->setExpanding(false);
    for (const CategoryDef& category : RibbonLayout()) {
        // The id goes in first: its position, size - 1, is the table index passed to MakePage. For
        // the second category the list then holds two ids and MakePage gets 1.
        m_categoryIds.push_back(category.caption);
        m_tabs->addTab(Str(category.caption));
        m_pages->addWidget(MakePage(static_cast<int>(m_categoryIds.size()) - 1));
    }
    connect(m_tabs, &QTabBar::currentChanged, m_pages, &QStackedWidget::setCurrentIndex);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(2, 2, 2, 0);
    top->setSpacing(4);
    top->addWidget(m_appButton);
    top->addWidget(m_tabs);
    top->addStretch(1);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addLayout(top);
    outer->addWidget(m_pages);
    // A fixed height keeps the ribbon from growing or shrinking when the category changes.
    m_pages->setFixedHeight(96);
    SetCategory(0);
}

CZvRibbonBar::~CZvRibbonBar() {
    // The hook set in AttachLanguageMenu holds a plain pointer to the menu. The menu is destroyed
    // with the child widgets after this body has run, so the hook has to go now, or a later Choose
    // Language would read a dead menu.
    if (m_languageMenu != nullptr) SetLanguageSelection(nullptr);
}

void CZvRibbonBar::AttachLanguageMenu(QToolButton* button) {
    // No command of its own: a click opens the languages, rebuilt each time with the running one
    // checked; picking one checks it and sends Choose Language, which reads the checked one here.
    m_languageMenu = new QMenu(button);
    QAction* choose = m_commands.Action(ID_LANGUAGE_CHOOSE);
    connect(m_languageMenu, &QMenu::aboutToShow, this, [this, choose] {
        FillLanguageMenu(m_languageMenu, [choose] { choose->trigger(); });
    });
    button->setMenu(m_languageMenu);
    button->setPopupMode(QToolButton::InstantPopup);
    // The check marks of the menu are the only record of the choice. The hook returns the data of
    // the first checked item as the language id, and nothing when no item is checked, for example
    // before the menu was first filled.
    SetLanguageSelection([menu = m_languageMenu]() -> std::optional<uint16_t> {
        for (QAction* item : menu->actions()) {
            if (item->isChecked()) return static_cast<uint16_t>(item->data().toUInt());
        }
        return std::nullopt;
    });
}

// The result is valid for the tab bar and the page stack too, because the constructor adds to all
// three in step.
int CZvRibbonBar::CategoryIndex(int captionId) const {
    for (size_t i = 0; i < m_categoryIds.size(); ++i) {
        if (m_categoryIds[i] == captionId) return static_cast<int>(i);
    }
    return -1;
}

void CZvRibbonBar::SetCategory(int index) {
    // An index out of range is ignored, which also covers the -1 that CategoryIndex returns for an
    // unknown caption.
    if (index < 0 || index >= m_tabs->count()) return;
    m_tabs->setCurrentIndex(index);
    // Set directly as well, because the tab bar sends currentChanged only when its index really
    // changes.
    m_pages->setCurrentIndex(index);
    m_commands.ScheduleUpdate();
}

// Looks on the page of one category only, by the object name MakeButton gave. About, command
// 57664, is found as "57664" on the Help page, but asking for it under Home gives null.
QToolButton* CZvRibbonBar::Button(int captionId, int commandId) const {
    const int index = CategoryIndex(captionId);
    if (index < 0) return nullptr;
    return m_pages->widget(index)->findChild<QToolButton*>(QString::number(commandId));
}

QToolButton* CZvRibbonBar::MakeButton(int commandId, bool large, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::number(commandId));
    // The action belongs to the registry and is shared by whatever else shows the command. The
    // tool icon set on it below therefore appears in those places too.
    button->setDefaultAction(m_commands.Action(commandId));
    button->setAutoRaise(true);
    // A negative tool number means the command is not a drawing tool. For a tool the large flag
    // has no effect, since this branch returns before it is read.
    if (const int32_t tool = ToolOfCommand(commandId); tool >= 0) {
        // A tool: its icon alone, and the drop menu of its options where it has some.
        button->defaultAction()->setIcon(ToolIcon(tool));
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setIconSize(QSize(16, 16));
        if (QMenu* options = MakeToolOptionsMenu(tool, button)) {
            button->setMenu(options);
            // Only the arrow part opens the menu; a click on the rest still triggers the command.
            // InstantPopup would open the menu on every click.
            button->setPopupMode(QToolButton::MenuButtonPopup);
        }
        return button;
    }
    if (large) {
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setIconSize(QSize(32, 32));
        button->setMinimumSize(48, 64);
        button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    } else {
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setIconSize(QSize(16, 16));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    return button;
}

// Turns one table entry into a page. The category must be a valid table index, as it is not
// checked here.
QWidget* CZvRibbonBar::MakePage(int category) {
    const CategoryDef& def = RibbonLayout()[static_cast<size_t>(category)];
    auto* page = new QWidget(m_pages);
    page->setObjectName(QStringLiteral("RibbonPage%1").arg(def.caption));
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(6);
    for (const PanelDef& panelDef : def.panels) {
        auto* panel = new QFrame(page);
        panel->setObjectName(QStringLiteral("RibbonPanel%1").arg(panelDef.caption));
        panel->setFrameShape(QFrame::StyledPanel);
        auto* column = new QVBoxLayout(panel);
        column->setContentsMargins(3, 2, 3, 1);
        column->setSpacing(1);
        auto* grid = new QGridLayout;
        grid->setSpacing(1);
        int gridColumn = 0;
        int smallRow = 0;
        // The grid has three rows. Small buttons fill a column downwards, and a large one takes a
        // whole column. In the Clipboard panel Paste covers rows 0 to 2 of column 0, and Cut, Copy
        // and Duplicate take rows 0, 1 and 2 of column 1. In the Edit panel the fourth small
        // button, Select All, starts column 1.
        for (const ButtonDef& b : panelDef.buttons) {
            QToolButton* button = MakeButton(b.id, b.large, panel);
            if (b.id == ID_LANGUAGE_BUTTON) AttachLanguageMenu(button);
            if (b.menuFirst != 0) {
                auto* menu = new QMenu(button);
                // The range may run downwards, as for Zoom Out, whose menu goes from the larger id
                // to the smaller. The end is tested after adding, so both ends are included: 5 to
                // 3 gives 5, 4, 3, and equal ends give one entry.
                const int step = b.menuLast >= b.menuFirst ? 1 : -1;
                for (int id = b.menuFirst;; id += step) {
                    menu->addAction(m_commands.Action(id));
                    if (id == b.menuLast) break;
                }
                connect(menu, &QMenu::aboutToShow, &m_commands, &CCommandRegistry::UpdateAll);
                button->setMenu(menu);
                button->setPopupMode(QToolButton::MenuButtonPopup);
            }
            if (b.large) {
                // A large button needs all three rows, so a column already begun by small buttons
                // is left as it is and the next one is taken. Otherwise the two would overlap.
                if (smallRow != 0) {
                    ++gridColumn;
                    smallRow = 0;
                }
                grid->addWidget(button, 0, gridColumn, 3, 1);
                ++gridColumn;
            } else {
                grid->addWidget(button, smallRow, gridColumn);
                if (++smallRow == 3) {
                    smallRow = 0;
                    ++gridColumn;
                }
            }
        }
        // The grid takes the spare height, which keeps the captions at the bottom of the panels.
        column->addLayout(grid, 1);
        auto* caption = new QLabel(Str(panelDef.caption), panel);
        caption->setAlignment(Qt::AlignHCenter);
        column->addWidget(caption);
        row->addWidget(panel);
    }
    row->addStretch(1);
    return page;
}

// Replaces the whole list: the old entries are taken out first, then up to kRecentFileCount new
// ones go in. Further paths are ignored, and an empty vector just clears the list.
void CZvRibbonBar::SetRecentFiles(const std::vector<QString>& paths) {
    for (QAction* action : m_recentActions) m_appMenu->removeAction(action);  // the registry keeps them
    m_recentActions.clear();
    QAction* before = m_recentSeparator;
    for (size_t i = 0; i < paths.size() && i < static_cast<size_t>(kRecentFileCount); ++i) {
        const int id = ID_FILE_MRU_FIRST + static_cast<int>(i);
        QAction* action = m_commands.Action(id);
        // An '&' of the name is shown as it is, not taken for a mnemonic.
        const QString name = QFileInfo(paths[i]).fileName().replace(u'&', QStringLiteral("&&"));
        // The name is filled in last, so a "%1" inside a file name is not taken for a placeholder.
        // A first file called "R&D.txt" becomes "&1 R&&D.txt" and shows as "1 R&D.txt" with 1 as
        // its mnemonic.
        action->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(name));
        action->setStatusTip(paths[i]);
        action->setToolTip(paths[i]);
        action->setData(id);
        // Each entry goes in directly before the same separator, so the first path ends up on top.
        m_appMenu->insertAction(before, action);
        m_recentActions.push_back(action);
    }
}
