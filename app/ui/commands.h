#pragma once
// The user interface's commands: one QAction per command id, triggered through the main frame's
// routing (app/commandrouting.h holds the window-free part: CCmdUI, the tables, the router).
// Thread safety: user-interface thread only.

#include <QObject>
#include <QTimer>

#include <functional>
#include <map>

#include "app/command_ids.h"
#include "app/commandrouting.h"

class QAction;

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
    // string (or the whole string), its status tip the status part; triggering it routes the id.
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
