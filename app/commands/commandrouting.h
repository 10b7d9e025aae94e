#pragma once
// Command routing without a window system. A command target answers commands from a static table
// of {first id, last id, handler, update handler} rows, like the classic message maps; a router
// offers a command to its targets in order. Running: the first target with a handler for the id
// runs it. State: the first update handler met decides; when no target has one, a command that
// some target handles is enabled, and one that none handles is disabled.
// Thread safety: user-interface thread only.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The state an update handler gives a command.
class CCmdUI {
public:
    explicit CCmdUI(int id) : m_id(id) {}
    int Id() const { return m_id; }
    void Enable(bool on = true) { m_enabled = on; }
    // 0 unchecked, 1 checked (2, indeterminate, shows as checked).
    void SetCheck(int check = 1) { m_check = check; }
    void SetText(std::string text) { m_text = std::move(text); }

    bool IsEnabled() const { return m_enabled; }
    // Nothing when no handler set a check state (the command is not a check item).
    const std::optional<int>& Check() const { return m_check; }
    const std::optional<std::string>& Text() const { return m_text; }

private:
    int m_id;
    bool m_enabled = true;
    std::optional<int> m_check;
    std::optional<std::string> m_text;
};

class ICommandTarget {
public:
    virtual ~ICommandTarget() = default;
    // Runs the command when this target has a handler for it; false otherwise.
    virtual bool OnCommand(int id) = 0;
    // Fills ui when this target has an update handler for its id; false otherwise.
    virtual bool OnUpdateCommand(CCmdUI& ui) = 0;
    // Whether this target has a handler for the id.
    virtual bool HasCommand(int id) const = 0;
};

// A row of a target's table. Handlers receive the command id (a range's item is id - first).
template <class T>
struct CommandEntry {
    int first;
    int last;
    void (T::*run)(int id);
    void (T::*update)(CCmdUI& ui);
};

// A target over a static table of T's member functions.
template <class T>
class CTableCommandTarget : public ICommandTarget {
public:
    CTableCommandTarget(T& owner, const CommandEntry<T>* table, size_t count)
        : m_owner(owner), m_table(table), m_count(count) {}

    bool OnCommand(int id) override {
        for (size_t i = 0; i < m_count; ++i) {
            const auto& e = m_table[i];
            if (id >= e.first && id <= e.last && e.run) {
                (m_owner.*e.run)(id);
                return true;
            }
        }
        return false;
    }
    bool OnUpdateCommand(CCmdUI& ui) override {
        for (size_t i = 0; i < m_count; ++i) {
            const auto& e = m_table[i];
            if (ui.Id() >= e.first && ui.Id() <= e.last && e.update) {
                (m_owner.*e.update)(ui);
                return true;
            }
        }
        return false;
    }
    bool HasCommand(int id) const override {
        for (size_t i = 0; i < m_count; ++i) {
            if (id >= m_table[i].first && id <= m_table[i].last && m_table[i].run) return true;
        }
        return false;
    }

private:
    T& m_owner;
    const CommandEntry<T>* m_table;
    size_t m_count;
};

// Handlers added at run time, one per id (a later one replaces an earlier one).
class CDynamicCommandTarget final : public ICommandTarget {
public:
    void Add(int id, std::function<void()> run, std::function<void(CCmdUI&)> update);
    void Remove(int id);
    bool OnCommand(int id) override;
    bool OnUpdateCommand(CCmdUI& ui) override;
    bool HasCommand(int id) const override;

private:
    struct Entry {
        int id;
        std::function<void()> run;
        std::function<void(CCmdUI&)> update;
    };
    const Entry* Find(int id) const;
    std::vector<Entry> m_entries;
};

// Offers commands to targets in order; null targets are passed over.
class CCommandRouter {
public:
    explicit CCommandRouter(std::vector<ICommandTarget*> targets) : m_targets(std::move(targets)) {}
    // True when some target ran the command.
    bool Execute(int id) const;
    // Fills ui as described at the top of this file.
    void Update(CCmdUI& ui) const;
    // True when some target has a handler for the command (whether or not it is enabled now).
    bool HasCommand(int id) const;

private:
    std::vector<ICommandTarget*> m_targets;
};
