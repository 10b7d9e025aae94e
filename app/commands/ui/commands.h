#pragma once
// The user interface's commands: one QAction per command id, triggered through the main frame's
// routing (app/commands/commandrouting.h holds the window-free part: CCmdUI, the tables, the router).
// Thread safety: user-interface thread only.

#include <QObject>
#include <QTimer>

#include <functional>
#include <map>

#include "app/base/command_ids.h"
#include "app/commands/commandrouting.h"

#include <QIcon>
#include <QKeySequence>
#include <QList>

class QAction;

// The keys a command answers, as the desktop names them (the standard keys of the platform where
// there are some). Keys whose command the canvas runs (the edit keys: the document's, wherever no
// text field has the keyboard) are bound by the canvas itself; the others are the command action's own shortcuts, good anywhere in
// the main window. Empty for a command without a key.
struct CommandKeys {
    QList<QKeySequence> keys;
    bool canvas = false;  // bound by the canvas (shown on the command, not its shortcut)
};
CommandKeys KeysOfCommand(int id);
// The ids of every command with keys.
QList<int> CommandsWithKeys();
// The command's icon from the desktop's icon theme (freedesktop names; the theme set by
// InstallFallbackIconTheme stands in where the desktop's lacks one). Null for a command without
// an icon of its own.
QIcon CommandIcon(int id);
// Makes the icon theme the program ships with (Adwaita) the fallback of the desktop's theme.
void InstallFallbackIconTheme();

// Where the registry sends its commands: the main frame.
class ICommandRouting {
public:
    virtual ~ICommandRouting() = default;
    // Runs the command; false when no target handles it.
    virtual bool RouteCommand(int id) = 0;
    virtual void UpdateCommand(CCmdUI& ui) = 0;
};

class CCommandRegistry final : public QObject {
    Q_OBJECT
public:
    explicit CCommandRegistry(ICommandRouting& routing, QObject* parent = nullptr);
    ~CCommandRegistry() override;

    // The command's action, made on first use: its text is the tooltip part of the command's
    // string (or the whole string), its status tip the status part, each in the language in
    // effect (StrCommand, app/base/ui/uistrings.h), its tooltip the text with
    // the command's keys, its icon the command's theme icon; a command with keys of its own has
    // them as window-wide shortcuts. Triggering it routes the id.
    QAction* Action(int id);
    // The action if it exists, else null.
    QAction* Find(int id) const;

    // Refreshes every action's state at the next turn of the event loop (a burst gives one
    // refresh).
    void ScheduleUpdate();
    // Refreshes every action's state now.
    void UpdateAll();
    void UpdateAction(int id);

    // While blocked (a canvas modal loop, a live preview), triggered actions run nothing.
    void SetBlocked(bool blocked) { m_blocked = blocked; }
    bool IsBlocked() const { return m_blocked; }

private:
    ICommandRouting& m_routing;
    std::map<int, QAction*> m_actions;
    QTimer m_timer;
    bool m_blocked = false;
};

// Adds a command handler at run time, consulted after the frame's and the application's own
// tables (later dialogs hook themselves in here). A second registration of an id replaces the
// first; a null run removes it.
void RegisterUiCommand(int id, std::function<void()> run, std::function<void(CCmdUI&)> update = {});
// The run-time handlers, as one command target.
CDynamicCommandTarget& RegisteredUiCommands();
