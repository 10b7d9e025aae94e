#pragma once
// The undo history: the commands done on the document, oldest first, with the position of the last
// one done, the save point and the depth limit. Do, Undo and Redo have guarded forms that survive a
// failing command: the failure is written to "error.log" in the user's data folder with the whole
// command list, the user is told, and the program goes on.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <typeinfo>

#include "editor/command.h"

// Codes of the failures the guard catches, as written to the error log.
inline constexpr std::uint32_t kFaultOutOfMemory = 0xE0000001u;   // std::bad_alloc
inline constexpr std::uint32_t kFaultDamagedData = 0xE0000002u;   // DamagedDataError
inline constexpr std::uint32_t kFaultException = 0xE0000003u;     // any other std::exception

// The folder where the program writes its own files (the error log):
// $XDG_DATA_HOME/Orvessa/Zarvek Plindoria, or ~/.local/share/Orvessa/Zarvek Plindoria when
// XDG_DATA_HOME is unset or not absolute. Paths here are UTF-8 strings.
std::string DefaultUserDataFolder();

// Thread safety: user-interface thread only, const functions included.
class TCommands {
public:
    static constexpr std::int32_t kMaxDepth = 32767;
    // A position: the index of a command, or this value for "before the first command".
    static constexpr std::ptrdiff_t kEnd = -1;

    // The string-table text of an id ("" when it has none).
    using StringLookup = std::function<std::string(std::uint32_t id)>;
    // Shows a fatal-error message (a modal box with the error icon in the application).
    using FatalErrorReporter = std::function<void(const std::string& message)>;

    TCommands();
    TCommands(const TCommands&) = delete;
    TCommands& operator=(const TCommands&) = delete;
    // Deletes every command.
    virtual ~TCommands();

    // Executes the command and records it: a command whose Execute fails is deleted and nothing
    // else changes; otherwise the redo tail is dropped, the command is merged into the current one
    // or appended (the oldest falling out beyond the depth limit), it becomes current and
    // "ModifyDocument" hears the modified state. A command that throws from Execute is deleted and
    // the history stays as it was. Where the saved position is dropped or merged away but only
    // selection steps lay between it and the state that stays, that state takes its place as the
    // saved one (its document is the saved document). A command recorded already undone
    // (TCommand::IsRecordedUndone) is never merged: the state after it is the document as it was,
    // and the states before it hold its change, so the saved state, when it was the document as
    // it was, moves on to the state after it, and is lost otherwise.
    bool Do(TCommandPtr command);
    // Undoes the current command inside a redraw lock; false when there is nothing to undo. When
    // the command throws, current stays on it.
    bool Undo();
    // Executes the command after current inside a redraw lock; false when there is none. When the
    // command throws, current stays where it was.
    bool Redo();

    // Do, Undo and Redo guarded against C++ exceptions (out of memory, damaged data, any standard
    // exception): on a failure the error log is written, the user told, and false returned.
    // Anything else passes through.
    bool SafeDo(TCommandPtr command, std::uint32_t unused = 0);
    bool SafeUndo();
    bool SafeRedo();

    bool CanUndo() const { return current_ != kEnd; }
    bool CanRedo() const { return static_cast<std::size_t>(current_ + 1) < commands_.size(); }

    // The document was written: the current state is the saved one.
    void SetSavePoint();
    // The document was never saved (one made from a template): it reads as modified, whatever is
    // done and undone, until its first save point.
    void SetSavedStateLost();
    // A new document starts: deletes every command. A document that differed from its saved state
    // keeps reading as modified until its next save point.
    void Clear();
    // Deletes the oldest commands until n more fit under the depth limit.
    void TrimOldest(std::int32_t n);

    // The document differs from its saved state: the saved state can no longer be reached, or a
    // command between the saved position and the current one changes more than the selection
    // (TCommand::IsSelectionOnly). Selecting after a save, or undoing a selection back past it,
    // leaves the document unmodified.
    bool IsModified() const;
    bool IsSavedStateLost() const { return savedStateLost_; }

    std::size_t GetCount() const { return commands_.size(); }
    TCommand* GetCommand(std::size_t index) const { return commands_[index].get(); }
    std::ptrdiff_t GetCurrent() const { return current_; }
    // The saved position; kLost once the saved state can no longer be reached.
    std::ptrdiff_t GetSaved() const { return saved_; }
    static constexpr std::ptrdiff_t kLost = -2;

    // Writes the error log (the whole command list) and shows the fatal-error message. Without a
    // command the current one is named. executing: the failure came from Execute, not Unexecute.
    void WriteErrorLog(std::uint32_t code, const TCommand* command, bool executing);

    // The document's change generation (the editor installs it: TShapeEditor::DocumentGeneration).
    // Every change to a document goes through the history: the history records the generation
    // after each Do, Undo and Redo, and while the consistency checks are on (platform/check.h:
    // builds without NDEBUG, and the test programs) Undo and Redo stop the program when the
    // document's generation is no longer the recorded one, that is when something changed the
    // document outside the history (its undo would work on a state it was not made for). Clear
    // forgets the recorded generation: the paths that replace the document wholesale (new, open,
    // template, SWF import) clear the history.
    using GenerationSource = std::function<std::uint64_t()>;
    void SetGenerationSource(GenerationSource source) { generation_ = std::move(source); }
    // The generation recorded after the last Do, Undo or Redo (none after Clear, or with the
    // checks off).
    std::optional<std::uint64_t> GetRecordedGeneration() const { return recorded_; }

    void SetStringLookup(StringLookup lookup) { lookup_ = std::move(lookup); }
    void SetFatalErrorReporter(FatalErrorReporter reporter) { reporter_ = std::move(reporter); }
    // The folder of the error log; DefaultUserDataFolder() until set.
    void SetDataFolder(std::string folder) { dataFolder_ = std::move(folder); }
    std::string GetErrorLogPath() const;

private:
    bool DoOwned(TCommandPtr& command);
    void DropRedoTail();
    // After the command at `recorded`, recorded already undone, the saved state follows the
    // document it was (see Do).
    void MoveSavedStatePast(std::ptrdiff_t recorded);
    void NotifyModified();
    void RecordGeneration();
    void CheckGeneration() const;
    std::string LookUp(std::uint32_t id) const;
    // The name the error log gives a command: its display name, or, for a command without one
    // (no id, or an id without text), its type, so that the log still says what failed.
    std::string LogName(std::uint32_t nameId, const std::type_info& type) const;
    // type: the command's dynamic type; null when there is no command.
    template <class Action>
    bool Guard(Action&& action, const std::type_info* type, std::uint32_t nameId, bool executing);
    void WriteErrorLogFor(std::uint32_t code, const std::type_info* type, std::uint32_t nameId,
                          bool executing) noexcept;

    // The number of commands that change more than the selection, from the start of the history
    // up to a position (kEnd: before the first command). Two positions hold the same document,
    // the selection aside, when their numbers are equal.
    std::uint64_t ChangeCount(std::ptrdiff_t position) const;

    std::deque<TCommandPtr> commands_;
    // For each command: ChangeCount of its position (a running total, so trimming the oldest keeps
    // the differences).
    std::deque<std::uint64_t> changeCounts_;
    std::uint64_t baseChangeCount_ = 0;  // ChangeCount(kEnd)
    std::ptrdiff_t current_ = kEnd;
    std::ptrdiff_t saved_ = kEnd;
    bool savedStateLost_ = false;
    StringLookup lookup_;
    FatalErrorReporter reporter_;
    GenerationSource generation_;
    std::optional<std::uint64_t> recorded_;
    std::string dataFolder_;
};
