#pragma once
// The ribbon: the application button with its menu (New, Open, Save, Save As, the recent files,
// Exit), a tab bar of categories over a stack of pages, each page a row of captioned panels of
// buttons. Every button shows a command of the registry (setDefaultAction), so its state follows
// the command routing. The layout is the table in ribbonbar.cpp; the View and Help pages fit 900
// pixels, the Home page with its Tools panel wants about 980 (narrower, its text buttons squeeze).
// Thread safety: user-interface thread only.

#include <QWidget>

#include <vector>

class CCommandRegistry;
class QMenu;
class QStackedWidget;
class QTabBar;
class QToolButton;

class CZvRibbonBar : public QWidget {
    Q_OBJECT
public:
    CZvRibbonBar(CCommandRegistry& commands, QWidget* parent = nullptr);
    ~CZvRibbonBar() override;

    QTabBar* Categories() const { return m_tabs; }
    // The index of the category with the caption string id, or -1.
    int CategoryIndex(int captionId) const;
    void SetCategory(int index);
    QToolButton* ApplicationButton() const { return m_appButton; }
    QMenu* ApplicationMenu() const { return m_appMenu; }
    // The button of a command on the page of a category, or null.
    QToolButton* Button(int captionId, int commandId) const;
    // Puts the recent files (their full paths, newest first) into the application menu.
    void SetRecentFiles(const std::vector<QString>& paths);
    // The Languages button's menu (filled each time it is about to show).
    QMenu* LanguageMenu() const { return m_languageMenu; }

private:
    QWidget* MakePage(int category);
    QToolButton* MakeButton(int commandId, bool large, QWidget* parent);
    // Makes the button the Languages drop button: its menu lists the languages, and the ribbon
    // tells Choose Language which one is selected (SetLanguageSelection) while it lives.
    void AttachLanguageMenu(QToolButton* button);

    CCommandRegistry& m_commands;
    QToolButton* m_appButton;
    QMenu* m_appMenu;
    QTabBar* m_tabs;
    QStackedWidget* m_pages;
    std::vector<int> m_categoryIds;
    std::vector<QAction*> m_recentActions;
    QAction* m_recentSeparator = nullptr;
    QMenu* m_languageMenu = nullptr;
};
