/*
 * Implements the run-time command table and the router that asks a list of targets in order. A
 * target that returns false passes the command on, so an entry lacking a handler does not block
 * later targets.
 */
#include "app/commands/commandrouting.h"

#include <algorithm>

// Removing first keeps ids unique, which Find relies on as it stops at the first match.
void CDynamicCommandTarget::Add(int id, std::function<void()> run, std::function<void(CCmdUI&)> update) {
    Remove(id);
    m_entries.push_back({id, std::move(run), std::move(update)});
}

void CDynamicCommandTarget::Remove(int id) {
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(), [id](const Entry& e) { return e.id == id; }),
                    m_entries.end());
}

const CDynamicCommandTarget::Entry* CDynamicCommandTarget::Find(int id) const {
    for (const auto& e : m_entries) {
        if (e.id == id) return &e;
    }
    return nullptr;
}

bool CDynamicCommandTarget::OnCommand(int id) {
    const Entry* e = Find(id);
    if (!e || !e->run) return false;
    // A handler may add or remove entries: run a copy.
    auto run = e->run;
    run();
    return true;
}

bool CDynamicCommandTarget::OnUpdateCommand(CCmdUI& ui) {
    const Entry* e = Find(ui.Id());
    if (!e || !e->update) return false;
    auto update = e->update;
    update(ui);
    return true;
}

bool CDynamicCommandTarget::HasCommand(int id) const {
    const Entry* e = Find(id);
    return e && e->run;
}

bool CCommandRouter::Execute(int id) const {
    for (ICommandTarget* t : m_targets) {
        if (t && t->OnCommand(id)) return true;
    }
    return false;
}

bool CCommandRouter::HasCommand(int id) const {
    for (ICommandTarget* t : m_targets) {
        if (t && t->HasCommand(id)) return true;
    }
    return false;
}

void CCommandRouter::Update(CCmdUI& ui) const {
    // Update handlers of all targets come before any HasCommand test: if the first target can only
    // run an id and the second has an update handler for it, the second decides the state.
    for (ICommandTarget* t : m_targets) {
        if (t && t->OnUpdateCommand(ui)) return;
    }
    bool handled = false;
    for (ICommandTarget* t : m_targets) {
        if (t && t->HasCommand(ui.Id())) {
            handled = true;
            break;
        }
    }
    ui.Enable(handled);
}
