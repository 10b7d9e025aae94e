/*
 * Runs the text editor's commands and moves each between an undo and a redo stack as it is undone
 * and redone. Execute records a command before running it, so that AddCommand, called from within
 * its Do, finds it on top of the undo stack and can put another command in front of it.
 */
#include "text/teinvoker.h"

#include <cstdint>

void CCommandGroup::Do() {
    for (auto& c : m_children) c->Do();
}
void CCommandGroup::Undo() {
    for (size_t i = m_children.size(); i-- > 0;) m_children[i]->Undo();
}
void CCommandGroup::Redo() {
    for (auto& c : m_children) c->Redo();
}

// A virtual call in a destructor reaches this class's own ClearHistory; an override in a derived
// class does not run here.
CTEInvoker::~CTEInvoker() noexcept { ClearHistory(); }

void CTEInvoker::Execute(std::unique_ptr<CProtoCommand> c) {
    if (!c) return;
    CProtoCommand* raw = c.get();
    Record(std::move(c));
    raw->Do();
}

void CTEInvoker::Record(std::unique_ptr<CProtoCommand> c) {
    if (!c) return;
    m_undo.push_back(std::move(c));
    while (!m_redo.empty()) m_redo.pop_back();
    m_changed = true;
}

void CTEInvoker::AddCommand(std::unique_ptr<CProtoCommand> c) {
    if (!c) return;
    if (m_replaying != 0) {
        // A redo replays saved results; a command found again on the way is already part of them.
        c->Do();
        return;
    }
    if (m_undo.empty()) {
        Execute(std::move(c));
        return;
    }
    // With B running, adding A turns [B] into [(A, B)]; adding C then gives [(C, A, B)], which is
    // undone as B, A, C.
    if (m_undo.back()->IsGroup()) {
        auto* g = static_cast<CCommandGroup*>(m_undo.back().get());
        CProtoCommand* raw = c.get();
        g->Prepend(std::move(c));
        raw->Do();
        return;
    }
    auto g = std::make_unique<CCommandGroup>();
    CProtoCommand* raw = c.get();
    g->Append(std::move(c));
    // Only ownership moves into the group: the running command keeps its address while its Do is
    // still on the call stack.
    std::unique_ptr<CProtoCommand> top = std::move(m_undo.back());
    m_undo.pop_back();
    g->Append(std::move(top));
    raw->Do();
    m_undo.push_back(std::move(g));
}

void CTEInvoker::ClearHistory() {
    m_changed = false;
    while (!m_undo.empty()) m_undo.pop_back();
    while (!m_redo.empty()) m_redo.pop_back();
}

bool CTEInvoker::Undo() {
    if (m_undo.empty()) return false;
    std::unique_ptr<CProtoCommand> c = std::move(m_undo.back());
    m_undo.pop_back();
    ++m_replaying;
    c->Undo();
    --m_replaying;
    m_redo.push_back(std::move(c));
    return true;
}

bool CTEInvoker::Redo() {
    if (m_redo.empty()) return false;
    std::unique_ptr<CProtoCommand> c = std::move(m_redo.back());
    m_redo.pop_back();
    ++m_replaying;
    c->Redo();
    --m_replaying;
    m_undo.push_back(std::move(c));
    return true;
}
