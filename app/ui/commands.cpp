/*
 * Turns command ids into shared QAction objects and keeps their look in step with the program's
 * state. A triggered action sends its id through the routing, then queues a refresh in which the
 * routing fills a CCmdUI per action and the result is copied onto it. Handlers registered at run
 * time sit in one process-wide target, apart from the registry.
 */
#include "app/ui/commands.h"

#include <QAction>

#include "app/strings.h"
#include "app/ui/uistrings.h"

CCommandRegistry::CCommandRegistry(ICommandRouting& routing, QObject* parent) : QObject(parent), m_routing(routing) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &CCommandRegistry::UpdateAll);
}

CCommandRegistry::~CCommandRegistry() = default;

QAction* CCommandRegistry::Find(int id) const {
    const auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

QAction* CCommandRegistry::Action(int id) {
    if (QAction* existing = Find(id)) return existing;
    const std::string text = Str(id).toStdString();
    // Both parts are views into text, which must therefore outlive the conversions below.
    const std::string_view tooltip = TooltipPart(text);
    const std::string_view status = StatusPart(text);
    auto* action = new QAction(this);
    action->setObjectName(QString::number(id));
    action->setText(QString::fromUtf8(tooltip.data(), static_cast<qsizetype>(tooltip.size())));
    action->setStatusTip(QString::fromUtf8(status.data(), static_cast<qsizetype>(status.size())));
    action->setToolTip(action->text());
    connect(action, &QAction::triggered, this, [this, id] {
        if (m_blocked) return;
        m_routing.RouteCommand(id);
        // Qt flips a checkable action by itself when clicked; the refresh puts back the state the
        // routing reports.
        ScheduleUpdate();
    });
    // Must come before UpdateAction, which finds the action through this map.
    m_actions.emplace(id, action);
    UpdateAction(id);
    return action;
}

void CCommandRegistry::ScheduleUpdate() {
    if (!m_timer.isActive()) m_timer.start();
}

void CCommandRegistry::UpdateAction(int id) {
    QAction* action = Find(id);
    if (!action) return;
    CCmdUI ui(id);
    m_routing.UpdateCommand(ui);
    action->setEnabled(ui.IsEnabled());
    // No check state given (a preview runs, say): the item keeps the one it shows.
    if (ui.Check()) {
        // Any nonzero state shows as checked, so 2 looks the same as 1.
        action->setCheckable(true);
        action->setChecked(*ui.Check() != 0);
    }
    if (ui.Text()) action->setText(QString::fromStdString(*ui.Text()));
}

void CCommandRegistry::UpdateAll() {
    for (const auto& [id, action] : m_actions) UpdateAction(id);
}

CDynamicCommandTarget& RegisteredUiCommands() {
    // Built on the first call, so registration works however early it happens.
    static CDynamicCommandTarget target;
    return target;
}

void RegisterUiCommand(int id, std::function<void()> run, std::function<void(CCmdUI&)> update) {
    if (!run) {
        RegisteredUiCommands().Remove(id);
        return;
    }
    RegisteredUiCommands().Add(id, std::move(run), std::move(update));
}
