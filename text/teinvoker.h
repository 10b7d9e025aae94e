#pragma once
// The private edit history of the in-place text editor: commands (CProtoCommand), groups of
// commands done and undone as one step (CCommandGroup), and the invoker holding the undo and
// redo stacks (CTEInvoker). The history belongs to one in-place edit; the document's own history
// never sees these commands.
//
// Ownership: the stacks own their commands; a group owns its children.
//
// Thread safety: one thread at a time (the user-interface thread).

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

class CProtoCommand {
public:
    virtual ~CProtoCommand() = default;
    virtual void Do() = 0;
    virtual void Undo() = 0;
    // Done again after an undo; by default the same as Do.
    virtual void Redo() { Do(); }
    virtual bool IsGroup() const { return false; }
};

class CCommandGroup : public CProtoCommand {
public:
    void Do() override;
    void Undo() override;
    void Redo() override;
    bool IsGroup() const override { return true; }
    // Adds a child that has already been done.
    void Append(std::unique_ptr<CProtoCommand> c) { m_children.push_back(std::move(c)); }
    void Prepend(std::unique_ptr<CProtoCommand> c) { m_children.insert(m_children.begin(), std::move(c)); }
    size_t GetCount() const { return m_children.size(); }
    CProtoCommand* GetChild(size_t i) const { return m_children[i].get(); }

private:
    std::vector<std::unique_ptr<CProtoCommand>> m_children;
};

class CTEInvoker {
public:
    CTEInvoker() = default;
    CTEInvoker(const CTEInvoker&) = delete;
    CTEInvoker& operator=(const CTEInvoker&) = delete;
    virtual ~CTEInvoker() noexcept;

    // Pushes the command, drops the redo stack, sets the changed flag, then runs Do.
    void Execute(std::unique_ptr<CProtoCommand> c);
    // The same for a command that is already done.
    void Record(std::unique_ptr<CProtoCommand> c);
    // Runs a command that must precede the command now running (the top of the undo stack): the
    // two become one group, the new command first.
    void AddCommand(std::unique_ptr<CProtoCommand> c);
    // Empties both stacks and clears the changed flag.
    virtual void ClearHistory();
    bool Undo();
    bool Redo();
    bool CanUndo() const { return !m_undo.empty(); }
    bool CanRedo() const { return !m_redo.empty(); }
    size_t GetUndoCount() const { return m_undo.size(); }
    size_t GetRedoCount() const { return m_redo.size(); }
    CProtoCommand* GetUndoTop() const { return m_undo.empty() ? nullptr : m_undo.back().get(); }
    bool IsChanged() const { return m_changed; }
    void SetChanged(bool on) { m_changed = on; }

private:
    std::deque<std::unique_ptr<CProtoCommand>> m_undo;
    std::deque<std::unique_ptr<CProtoCommand>> m_redo;
    bool m_changed = true;
    int32_t m_replaying = 0;  // nonzero while an undo or redo runs: nothing new is recorded then
};
