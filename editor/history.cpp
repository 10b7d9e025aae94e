#include "editor/history.h"

#include <cxxabi.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <new>
#include <system_error>
#include <typeinfo>
#include <vector>

#include "editor/editorlock.h"
#include "platform/check.h"
#include "model/codepage.h"
#include "platform/atomicfile.h"
#include "platform/errors.h"

namespace {

constexpr std::uint32_t kFatalErrorStringId = 164;
constexpr const char* kFatalErrorFormat =
    "A fatal error occurred while %s. The error log has been written to '%s'.";
// Used when the log itself could not be written: the message must not claim it was.
constexpr const char* kFatalErrorNoLogFormat =
    "A fatal error occurred while %s. The error log could not be written to '%s'.";
constexpr const char* kSupportSentence =
    "Please send this file to support@orvessa.example so that we can find the cause.";
constexpr const char* kRestartSentence = "Please save you work now and restart this program.";

// Replaces each "%s" of format in turn by the next argument and "%%" by '%'; any other '%' is kept
// as it is, so a translated format can never read beyond the arguments.
std::string FormatStrings(const std::string& format, const std::vector<std::string>& args)
{
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's') {
            if (next < args.size())
                out += args[next++];
            ++i;
        } else if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

std::string Hex8(std::uint32_t code)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%08x", code);
    return buffer;
}

void AppendUtf16Line(std::string& bytes, const std::string& utf8)
{
    std::u16string text = Utf8ToUtf16(utf8);
    text += u"\r\n";
    for (char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
}

// The readable name of a type (the compiler's own name when it cannot be demangled).
std::string TypeName(const std::type_info& type)
{
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled != nullptr ? demangled : type.name();
    std::free(demangled);
    return name;
}

// The dynamic type of a command; null for none.
const std::type_info* TypeOf(const TCommand* command)
{
    return command != nullptr ? &typeid(*command) : nullptr;
}

// Writes the log through the atomic writer, so an earlier log stays whole until the new one is.
bool ReplaceFile(const std::string& target, const std::string& bytes)
{
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(target).parent_path(), ec);
    return WriteFileAtomically(target, bytes.data(), bytes.size());
}

}  // namespace

std::string DefaultUserDataFolder()
{
    std::filesystem::path base;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (home != nullptr && home[0] == '/')
            base = std::filesystem::path(home) / ".local" / "share";
        else
            base = std::filesystem::temp_directory_path();
    }
    return (base / "Orvessa" / "Zarvek Plindoria").string();
}

TCommands::TCommands() = default;

TCommands::~TCommands()
{
    while (!commands_.empty())
        commands_.pop_back();
}

bool TCommands::Do(TCommandPtr command)
{
    return DoOwned(command);
}

bool TCommands::DoOwned(TCommandPtr& command)
{
    if (!command)
        return false;
    if (!command->Execute()) {
        command.reset();
        RecordGeneration();
        return false;
    }
    try {
        DropRedoTail();
        // Asked before the merge, which may take the command apart.
        const bool selectionOnly = command->IsSelectionOnly();
        // A command recorded already undone changes the states before it: it never merges.
        const bool recordedUndone = command->IsRecordedUndone();
        TCommand* merged =
            current_ == kEnd || recordedUndone ? nullptr : MergeInto(*commands_[current_], command);
        if (merged != nullptr) {
            merged->SetDone(true);
            if (merged != commands_[current_].get())
                commands_[current_].reset(merged);  // the old current command is deleted
            command.reset();                         // whatever the merge left of the new one
            const std::uint64_t before = changeCounts_[static_cast<std::size_t>(current_)];
            const std::uint64_t after = ChangeCount(current_ - 1) + (merged->IsSelectionOnly() ? 0 : 1);
            changeCounts_[static_cast<std::size_t>(current_)] = after;
            // The saved state was the current one, which the merge replaced: the new state stands
            // for it when the merged-in command only selected.
            if (!savedStateLost_ && current_ == saved_ && (!selectionOnly || after != before)) {
                savedStateLost_ = true;
                saved_ = kLost;
            }
        } else {
            TrimOldest(1);
            changeCounts_.push_back(ChangeCount(static_cast<std::ptrdiff_t>(commands_.size()) - 1) +
                                    (selectionOnly ? 0 : 1));
            try {
                commands_.push_back(std::move(command));
            } catch (...) {
                changeCounts_.pop_back();
                throw;
            }
            if (recordedUndone)
                MoveSavedStatePast(static_cast<std::ptrdiff_t>(commands_.size()) - 1);
        }
    } catch (...) {
        // Recording failed (a merge threw, or memory ran out): the command's change would stay in
        // the document with nothing to undo it, so take it back before the failure goes on.
        if (command) {
            try {
                command->Unexecute();
            } catch (...) {
            }
        }
        recorded_.reset();  // the state is no longer known
        throw;
    }
    current_ = static_cast<std::ptrdiff_t>(commands_.size()) - 1;
    RecordGeneration();
    NotifyModified();
    return true;
}

void TCommands::DropRedoTail()
{
    const std::size_t first = static_cast<std::size_t>(current_ + 1);
    if (!savedStateLost_ && saved_ > current_) {
        // The saved state goes with the tail; the current state is the same document when only
        // selection steps lead from it to the saved one.
        if (ChangeCount(saved_) == ChangeCount(current_)) {
            saved_ = current_;
        } else {
            savedStateLost_ = true;
            saved_ = kLost;
        }
    }
    for (std::size_t i = first; i < commands_.size(); ++i)
        commands_[i].reset();
    commands_.erase(commands_.begin() + static_cast<std::ptrdiff_t>(first), commands_.end());
    changeCounts_.erase(changeCounts_.begin() + static_cast<std::ptrdiff_t>(first), changeCounts_.end());
}

void TCommands::MoveSavedStatePast(std::ptrdiff_t recorded)
{
    // The command at `recorded` left the document as it was, at current_; undoing it makes its
    // change, and every earlier state is now reached through that change. The document that was
    // current is found after the command alone. The saved state moves there when it was that
    // document (only selection steps between the two); any other saved state is one the change
    // may now be part of, and is taken as lost rather than shown clean.
    if (savedStateLost_)
        return;
    if (ChangeCount(saved_) == ChangeCount(current_)) {
        saved_ = recorded;
    } else {
        savedStateLost_ = true;
        saved_ = kLost;
    }
}

void TCommands::TrimOldest(std::int32_t n)
{
    std::ptrdiff_t count = static_cast<std::ptrdiff_t>(commands_.size()) - kMaxDepth + n;
    while (count > 0 && !commands_.empty()) {
        // The saved state is the oldest command's, or the state before it: neither can be reached
        // once that command is gone (its change stays in the document, out of undo's reach). The
        // state before a command that only selected is the same document as the state after it,
        // which becomes the first state.
        const bool onlySelects = changeCounts_.front() == baseChangeCount_;
        if (saved_ == 0 || (saved_ == kEnd && !onlySelects)) {
            savedStateLost_ = true;
            saved_ = kLost;
        } else if (saved_ > 0) {
            --saved_;
        }
        if (current_ >= 0)
            --current_;
        commands_.front().reset();
        commands_.pop_front();
        baseChangeCount_ = changeCounts_.front();
        changeCounts_.pop_front();
        --count;
    }
}

bool TCommands::Undo()
{
    if (current_ == kEnd)
        return false;
    CheckGeneration();
    TEditorLock lock;
    recorded_.reset();  // known again once the command is undone
    const bool result = commands_[current_]->Unexecute();
    --current_;
    RecordGeneration();
    NotifyModified();
    lock.Release();  // a failing redraw reaches the caller (and the command guard)
    return result;
}

bool TCommands::Redo()
{
    const std::size_t next = static_cast<std::size_t>(current_ + 1);
    if (next >= commands_.size())
        return false;
    CheckGeneration();
    TEditorLock lock;
    recorded_.reset();  // known again once the command is done
    const bool result = commands_[next]->Execute();
    current_ = static_cast<std::ptrdiff_t>(next);
    RecordGeneration();
    NotifyModified();
    lock.Release();  // a failing redraw reaches the caller (and the command guard)
    return result;
}

void TCommands::SetSavePoint()
{
    saved_ = current_;
    savedStateLost_ = false;
}

void TCommands::SetSavedStateLost()
{
    savedStateLost_ = true;
    saved_ = kLost;
    NotifyModified();
}

bool TCommands::IsModified() const
{
    return savedStateLost_ || ChangeCount(current_) != ChangeCount(saved_);
}

std::uint64_t TCommands::ChangeCount(std::ptrdiff_t position) const
{
    if (position < 0)
        return baseChangeCount_;
    return changeCounts_[static_cast<std::size_t>(position)];
}

void TCommands::Clear()
{
    savedStateLost_ = IsModified();
    for (TCommandPtr& command : commands_)
        command.reset();
    commands_.clear();
    changeCounts_.clear();
    baseChangeCount_ = 0;
    current_ = kEnd;
    saved_ = kEnd;
    recorded_.reset();
}

void TCommands::RecordGeneration()
{
    if (generation_ && ConsistencyChecksEnabled())
        recorded_ = generation_();
    else
        recorded_.reset();
}

void TCommands::CheckGeneration() const
{
    if (!recorded_ || !generation_ || !ConsistencyChecksEnabled())
        return;
    PL_CHECK(generation_() == *recorded_, "the document changed outside the edit history");
}

void TCommands::NotifyModified()
{
    NotifySubject(kSubjectModifyDocument, IsModified() ? 1 : 0);
}

template <class Action>
bool TCommands::Guard(Action&& action, const std::type_info* type, std::uint32_t nameId, bool executing)
{
    std::uint32_t code = 0;
    try {
        return action();
    } catch (const std::bad_alloc&) {
        code = kFaultOutOfMemory;
    } catch (const DamagedDataError&) {
        code = kFaultDamagedData;
    } catch (const std::exception&) {
        code = kFaultException;
    }
    WriteErrorLogFor(code, type, nameId, executing);
    return false;
}

bool TCommands::SafeDo(TCommandPtr command, std::uint32_t)
{
    // Taken before the run: a failed command may be gone when the log is written.
    const std::type_info* type = TypeOf(command.get());
    const std::uint32_t nameId = command != nullptr ? command->GetNameId() : 0;
    // On a failure `command` still holds the failed command (deleted when this returns) unless it
    // had already been recorded.
    return Guard([&] { return DoOwned(command); }, type, nameId, true);
}

bool TCommands::SafeUndo()
{
    const TCommand* command = current_ != kEnd ? commands_[current_].get() : nullptr;
    const std::type_info* type = TypeOf(command);
    const std::uint32_t nameId = command != nullptr ? command->GetNameId() : 0;
    return Guard([&] { return Undo(); }, type, nameId, false);
}

bool TCommands::SafeRedo()
{
    // The command being redone is the one after current: name that one, not the current one.
    const std::size_t next = static_cast<std::size_t>(current_ + 1);
    const TCommand* command = next < commands_.size() ? commands_[next].get() : nullptr;
    const std::type_info* type = TypeOf(command);
    const std::uint32_t nameId = command != nullptr ? command->GetNameId() : 0;
    return Guard([&] { return Redo(); }, type, nameId, true);
}

std::string TCommands::GetErrorLogPath() const
{
    return (std::filesystem::path(dataFolder_.empty() ? DefaultUserDataFolder() : dataFolder_) / "error.log")
        .string();
}

std::string TCommands::LookUp(std::uint32_t id) const
{
    return lookup_ ? lookup_(id) : std::string();
}

std::string TCommands::LogName(std::uint32_t nameId, const std::type_info& type) const
{
    std::string name = LookUp(nameId);
    if (name.empty())
        name = "[unnamed " + TypeName(type) + "]";
    return name;
}

void TCommands::WriteErrorLog(std::uint32_t code, const TCommand* command, bool executing)
{
    if (command == nullptr && current_ != kEnd)
        command = commands_[current_].get();
    WriteErrorLogFor(code, TypeOf(command), command != nullptr ? command->GetNameId() : 0, executing);
}

void TCommands::WriteErrorLogFor(std::uint32_t code, const std::type_info* type, std::uint32_t nameId,
                                 bool executing) noexcept
{
    try {
        std::string description;
        if (type == nullptr)
            description = "execute a null command (" + Hex8(code) + ")";
        else
            description = std::string(executing ? "execute" : "unexecute") + " command '" +
                          LogName(nameId, *type) + "' (" + Hex8(code) + ")";
        const std::string path = GetErrorLogPath();

        std::string bytes;
        AppendUtf16Line(bytes, "Exception caught while " + description);
        AppendUtf16Line(bytes, "[BEGIN COMMAND LIST]");
        for (std::size_t i = 0; i < commands_.size(); ++i) {
            const TCommand* entry = commands_[i].get();
            std::string line = entry != nullptr ? LogName(entry->GetNameId(), typeid(*entry)) : "Null command";
            if (static_cast<std::ptrdiff_t>(i) == current_)
                line += "\t\t\t<Current>";
            AppendUtf16Line(bytes, line);
        }
        AppendUtf16Line(bytes, "[END COMMAND LIST]");
        const bool written = ReplaceFile(path, bytes);

        std::string format = written ? LookUp(kFatalErrorStringId) : std::string();
        if (format.empty())
            format = written ? kFatalErrorFormat : kFatalErrorNoLogFormat;
        std::string message = FormatStrings(format, {description, path});
        if (written)
            message += std::string(" ") + kSupportSentence;
        message += std::string("\n\n") + kRestartSentence;

        if (reporter_)
            reporter_(message);
        else
            std::cerr << message << '\n';
    } catch (...) {
        // Reporting a failure must never become a second one; the program goes on.
    }
}
