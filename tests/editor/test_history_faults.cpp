/*
 * Makes commands throw while the edit history executes, undoes or records them, then checks that
 * document, position, editor locks, error log and user message come out right. FaultyCmd throws on
 * demand, the HistoryFaults fixture gives the history a fresh temporary folder and collects its
 * messages, and ReadLog decodes the log for comparison. A fault of one of the three standard kinds
 * makes SafeDo, SafeUndo or SafeRedo return false, and its description has to appear both in the
 * log and in the message. The last test stands apart and checks how the data folder follows from
 * the environment.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <new>
#include <optional>
#include <sstream>

#include "editor/history.h"
#include "editor_fakes.h"
#include "model/codepage.h"
#include "platform/errors.h"

namespace {

namespace fs = std::filesystem;

// The first three kinds are expected in the log as codes 0xe0000001, 0xe0000002 and 0xe0000003;
// NotStandard is thrown as an int and has to pass through the history. FaultCaseName uses these
// values as indexes, so keep the order in step with its table.
enum class ExKind { BadAlloc, Damaged, Runtime, NotStandard };

[[noreturn]] void Throw(ExKind kind)
{
    switch (kind) {
    case ExKind::BadAlloc: throw std::bad_alloc();
    case ExKind::Damaged: throw DamagedDataError("bad bytes");
    case ExKind::Runtime: throw std::runtime_error("broken");
    case ExKind::NotStandard: throw 42;
    }
    // Reached only with a value outside the enumerators: a [[noreturn]] function must not return,
    // so this path throws too.
    throw 0;
}

// Appends its value to the items (undo removes it) and throws when armed.
class FaultyCmd : public TCommand {
public:
    FaultyCmd(TinyDoc& doc, int value, std::uint32_t nameId) : TCommand(nameId), doc_(doc), value_(value) {}
    bool Execute() override
    {
        // Throws before touching the items, so a failed execute leaves nothing for the history to
        // repair and the base class's Execute is not reached.
        if (failExecute)
            Throw(kind);
        doc_.items.push_back(value_);
        return TCommand::Execute();
    }
    bool Unexecute() override
    {
        if (failUnexecute)
            Throw(kind);
        // Removes whatever is last without comparing it to value_, so commands have to be undone
        // in the reverse order of their execution.
        doc_.items.pop_back();
        return TCommand::Unexecute();
    }
    // Public so that a test can arm and disarm a command through a raw pointer after the history
    // has taken ownership of it.
    bool failExecute = false;
    bool failUnexecute = false;
    ExKind kind = ExKind::Runtime;

private:
    TinyDoc& doc_;
    int value_;
};

// The error log as UTF-8 lines; fails the test when it is not UTF-16LE text with CRLF line ends.
std::vector<std::string> ReadLog(const fs::path& path)
{
    // A file that cannot be opened reads as empty and yields no lines, so callers that index the
    // result need the log to exist.
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.size() % 2, 0u);
    std::u16string text;
    // Joins two bytes, low byte first: 0x41 0x00 becomes 0x0041, the letter A. Going through
    // unsigned char keeps bytes from 0x80 up from spreading their sign into the high half. The
    // bound i + 1 skips an odd last byte, which the size check above has already reported.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                             (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    EXPECT_TRUE(text.empty() || text[0] != 0xFEFF) << "no byte-order mark";
    std::string utf8 = Utf16ToUtf8(text);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < utf8.size()) {
        std::size_t end = utf8.find("\r\n", start);
        EXPECT_NE(end, std::string::npos) << "every line ends with CR LF";
        // npos + 2 would wrap round to 1 and send the scan back to the beginning of the text, so
        // an unterminated last line has to end the loop here.
        if (end == std::string::npos)
            break;
        lines.push_back(utf8.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// Gives every test its own history, document and folder. The callbacks capture this, so they read
// the fixture's current members whenever the history calls them.
class HistoryFaults : public ::testing::Test {
protected:
    HistoryFaults()
    {
        // mkdtemp writes the generated name over the X characters, so the pattern must be a
        // writable array and not a string literal.
        char pattern[] = "/tmp/pl_undo_XXXXXX";
        folder = ::mkdtemp(pattern);
        // Nothing creates the "data" subfolder here; a log found in it shows that the history made
        // the folder itself.
        history.SetDataFolder(folder / "data");
        // Looks names up at call time, so a test can still change or add entries after
        // construction. An id without an entry gives an empty string, the case of a missing
        // display name.
        history.SetStringLookup([this](std::uint32_t id) {
            auto it = names.find(id);
            return it == names.end() ? std::string() : it->second;
        });
        history.SetFatalErrorReporter([this](const std::string& m) { messages.push_back(m); });
    }
    ~HistoryFaults() override { fs::remove_all(folder); }

    fs::path LogPath() const { return folder / "data" / "error.log"; }

    // Two done commands "One" and "Two"; returns Two.
    FaultyCmd* DoOneAndTwo()
    {
        EXPECT_TRUE(history.SafeDo(std::make_unique<FaultyCmd>(doc, 1, 1)));
        auto two = std::make_unique<FaultyCmd>(doc, 2, 2);
        // Taken before the move, which leaves two empty. The history owns the command from then
        // on, so the pointer is good only while the command stays in its list.
        FaultyCmd* raw = two.get();
        EXPECT_TRUE(history.SafeDo(std::move(two)));
        return raw;
    }

    // A count above zero would mean that an exception skipped the release that belongs to a lock.
    void ExpectEditorReleased()
    {
        EXPECT_EQ(env.editor.redrawLocks, 0);
        EXPECT_EQ(env.editor.repaintLocks, 0);
        EXPECT_EQ(FindSubject("Select")->GetLockCount(), 0);
    }

    // Members are destroyed in reverse order, so env, declared first, outlives the history and the
    // commands stored in it.
    EditorEnvironment env;
    fs::path folder;
    TCommands history;
    TinyDoc doc;
    std::map<std::uint32_t, std::string> names{{1, "One"}, {2, "Two"}, {9, "Boom"}, {187, "Group"}};
    std::vector<std::string> messages;
};

// The values index the kWhere table in FaultCaseName, so both have to keep the same order.
enum class Where { Do, Undo, Redo };

struct FaultCase {
    Where where;
    ExKind kind;
};
// GoogleTest finds this overload by argument type and uses it to print a parameter: an undo that
// fails with Runtime shows as 1/2.
void PrintTo(const FaultCase& c, std::ostream* os)
{
    *os << static_cast<int>(c.where) << "/" << static_cast<int>(c.kind);
}


class HistoryFaultTable : public HistoryFaults, public ::testing::WithParamInterface<FaultCase> {};

// Runs for each pair from AllFaultCases. Two commands are done, one further step fails, and then
// the unchanged state, the exact log and the exact message are checked before the same history is
// used again.
TEST_P(HistoryFaultTable, LeavesHistoryConsistentAndLogsTheWholeList)
{
    const auto [where, kind] = GetParam();
    FaultyCmd* two = DoOneAndTwo();
    const char* codeText = kind == ExKind::BadAlloc  ? "0xe0000001"
                           : kind == ExKind::Damaged ? "0xe0000002"
                                                     : "0xe0000003";
    std::string description;
    std::vector<std::string> list;
    std::ptrdiff_t currentAfter = 0;
    TinyDoc before;
    switch (where) {
    case Where::Do: {
        auto boom = std::make_unique<FaultyCmd>(doc, 9, 9);
        boom->failExecute = true;
        boom->kind = kind;
        // Copied immediately before the failing call, here and in the other branches, so the
        // comparison below covers that call alone and not the setup.
        before = doc;
        EXPECT_FALSE(history.SafeDo(std::move(boom)));
        description = std::string("execute command 'Boom' (") + codeText + ")";
        // A command that failed to execute never enters the list, so "Two" at index 1 stays
        // current and "Boom" shows up only in the description.
        list = {"One", "Two\t\t\t<Current>"};
        currentAfter = 1;
        break;
    }
    case Where::Undo:
        two->failUnexecute = true;
        two->kind = kind;
        before = doc;
        EXPECT_FALSE(history.SafeUndo());
        description = std::string("unexecute command 'Two' (") + codeText + ")";
        list = {"One", "Two\t\t\t<Current>"};  // current moves back only after a good undo
        currentAfter = 1;
        break;
    case Where::Redo:
        // Puts "Two" into the redo tail first: the count stays 2 while the position drops to 0,
        // which is why the list below marks "One" as current.
        ASSERT_TRUE(history.SafeUndo());
        two->failExecute = true;
        two->kind = kind;
        before = doc;
        EXPECT_FALSE(history.SafeRedo());
        description = std::string("execute command 'Two' (") + codeText + ")";  // the one redone
        list = {"One\t\t\t<Current>", "Two"};
        currentAfter = 0;
        break;
    }

    // The history is as it was.
    EXPECT_EQ(doc, before);
    EXPECT_EQ(history.GetCount(), 2u);
    EXPECT_EQ(history.GetCurrent(), currentAfter);
    ExpectEditorReleased();

    // Compares the whole file, so a stray or repeated line fails too. For an undo failing with
    // Damaged the first line ends in: unexecute command 'Two' (0xe0000002).
    std::vector<std::string> expected = {"Exception caught while " + description, "[BEGIN COMMAND LIST]"};
    expected.insert(expected.end(), list.begin(), list.end());
    expected.push_back("[END COMMAND LIST]");
    EXPECT_EQ(ReadLog(LogPath()), expected);

    // Has to be ASSERT, because the next check indexes the first message.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "A fatal error occurred while " + description +
                               ". The error log has been written to '" + LogPath().string() +
                               "'. Please send this file to support@orvessa.example so that we can "
                               "find the cause.\n\nPlease save you work now and restart this program.");

    // The program goes on: the same command works once it stops failing.
    two->failExecute = two->failUnexecute = false;
    // The loop fits all three branches: after a failed do or undo there are two commands to take
    // back, after a failed redo only one.
    while (history.CanUndo())
        ASSERT_TRUE(history.SafeUndo());
    EXPECT_EQ(doc, TinyDoc{});
    while (history.CanRedo())
        ASSERT_TRUE(history.SafeRedo());
    EXPECT_EQ(doc.items, (std::vector<int>{1, 2}));
    ExpectEditorReleased();
}

// Three places times three kinds give nine cases. NotStandard is left out because it produces no
// log or message; OtherExceptionsPassThroughWithHistoryIntact covers it.
std::vector<FaultCase> AllFaultCases()
{
    std::vector<FaultCase> cases;
    for (Where w : {Where::Do, Where::Undo, Where::Redo})
        for (ExKind k : {ExKind::BadAlloc, ExKind::Damaged, ExKind::Runtime})
            cases.push_back({w, k});
    return cases;
}

// Builds the test name suffix, such as RedoDamaged. GoogleTest needs these names to be unique and
// free of spaces and punctuation.
std::string FaultCaseName(const ::testing::TestParamInfo<FaultCase>& info)
{
    static const char* const kWhere[] = {"Do", "Undo", "Redo"};
    static const char* const kKind[] = {"BadAlloc", "Damaged", "Runtime", "NotStandard"};
    return std::string(kWhere[static_cast<int>(info.param.where)]) + kKind[static_cast<int>(info.param.kind)];
}

INSTANTIATE_TEST_SUITE_P(AllPlaces, HistoryFaultTable, ::testing::ValuesIn(AllFaultCases()), FaultCaseName);

// An add whose merge fails after it has been executed.
class MergeFailsAdd : public AddCmd {
public:
    using AddCmd::AddCmd;
    // Throws only for another add. The null result for other commands means no merge, which lets
    // the AppendCmd in the test below become an entry of its own.
    TCommand* Merge(TCommandPtr& next) override
    {
        if (dynamic_cast<AddCmd*>(next.get()) != nullptr)
            throw std::bad_alloc();
        return nullptr;
    }
};

// The failure strikes late: the new command has already run and the redo tail is already gone when
// Merge throws. The history then has to undo the command itself, so the total reads 5 again, but
// the dropped AppendCmd does not come back and the count is 1.
TEST_F(HistoryFaults, CommandThatCannotBeRecordedIsTakenBack)
{
    ASSERT_TRUE(history.SafeDo(std::make_unique<MergeFailsAdd>(doc, 5, 1)));
    ASSERT_TRUE(history.SafeDo(std::make_unique<AppendCmd>(doc, 3, 2)));
    ASSERT_TRUE(history.SafeUndo());
    EXPECT_FALSE(history.SafeDo(std::make_unique<AddCmd>(doc, 7, 9)));
    EXPECT_EQ(doc.total, 5) << "the failed command's change is taken back";
    EXPECT_EQ(history.GetCount(), 1u) << "the redo tail was dropped before the failure";
    EXPECT_EQ(history.GetCurrent(), 0);
    EXPECT_EQ(ReadLog(LogPath()), (std::vector<std::string>{"Exception caught while execute command 'Boom' (0xe0000001)",
                                                             "[BEGIN COMMAND LIST]", "One\t\t\t<Current>",
                                                             "[END COMMAND LIST]"}));
    ASSERT_TRUE(history.SafeUndo());
    EXPECT_EQ(doc, TinyDoc{});
}

// An int is not one of the logged kinds, so it has to reach the caller unchanged. Position, items
// and locks must still be as before, and neither a log file nor a message may appear.
TEST_F(HistoryFaults, OtherExceptionsPassThroughWithHistoryIntact)
{
    FaultyCmd* two = DoOneAndTwo();
    auto boom = std::make_unique<FaultyCmd>(doc, 9, 9);
    boom->failExecute = true;
    boom->kind = ExKind::NotStandard;
    EXPECT_THROW(history.SafeDo(std::move(boom)), int);
    two->failUnexecute = true;
    two->kind = ExKind::NotStandard;
    EXPECT_THROW(history.SafeUndo(), int);
    EXPECT_EQ(history.GetCurrent(), 1);
    EXPECT_EQ(doc.items, (std::vector<int>{1, 2}));
    ExpectEditorReleased();
    EXPECT_FALSE(fs::exists(LogPath()));
    EXPECT_TRUE(messages.empty());
}

// A compound edit in the standard bracket whose third child fails.
class BracketFaults : public HistoryFaults {
protected:
    // Puts the edits between mirrored pairs of lock and unlock commands, so the middle child fails
    // while the editor and the "Select" subject are locked. Returns that child so a test can arm
    // it; it stays unarmed here because the first run has to succeed.
    FaultyCmd* BuildAndDo()
    {
        auto group = std::make_unique<TCommandGroupX>(187);
        group->Add(std::make_unique<CCmdLockEditorUpdate>(true));
        group->Add(std::make_unique<CCmdLockSubjectNotify>("Select", 1));
        group->Add(std::make_unique<AppendCmd>(doc, 1));
        auto faulty = std::make_unique<FaultyCmd>(doc, 2, 2);
        FaultyCmd* raw = faulty.get();
        group->Add(std::move(faulty));
        group->Add(std::make_unique<AppendCmd>(doc, 3));
        group->Add(std::make_unique<CCmdLockSubjectNotify>("Select", 0));
        group->Add(std::make_unique<CCmdLockEditorUpdate>(false));
        EXPECT_TRUE(history.SafeDo(std::move(group)));
        // Attached only after the group has been done, so the recorder hears nothing from building
        // it.
        FindSubject("Select")->Attach(&select);
        return raw;
    }
    // Destroyed before env, which sits in the base fixture, so each test detaches it from the
    // subject before it ends.
    Recorder select;
};

TEST_F(BracketFaults, FailedRedoRollsTheGroupBackAndReleasesItsLocks)
{
    FaultyCmd* faulty = BuildAndDo();
    ASSERT_TRUE(history.SafeUndo());
    EXPECT_EQ(doc, TinyDoc{});
    faulty->failExecute = true;
    select.heard.clear();
    // The redo appends 1, then the second edit throws before adding 2. The group has to take the 1
    // away again and release its locks, since its unlocking children at the end are never reached.
    EXPECT_FALSE(history.SafeRedo());
    EXPECT_EQ(doc, TinyDoc{}) << "the children run before the failure are undone again";
    EXPECT_EQ(history.GetCurrent(), TCommands::kEnd);
    ExpectEditorReleased();
    // The group must count as not done, or the redo that follows the repair would not start from
    // its first child.
    EXPECT_FALSE(history.GetCommand(0)->IsDone());
    // The description names the group, which is what the history ran, and not the child "Two" that
    // threw.
    EXPECT_EQ(ReadLog(LogPath())[0], "Exception caught while execute command 'Group' (0xe0000003)");

    faulty->failExecute = false;
    ASSERT_TRUE(history.SafeRedo());
    EXPECT_EQ(doc.items, (std::vector<int>{1, 2, 3}));
    ExpectEditorReleased();
    FindSubject("Select")->Detach(&select);
}

TEST_F(BracketFaults, FailedUndoRedoesTheChildrenAlreadyUndone)
{
    FaultyCmd* faulty = BuildAndDo();
    faulty->failUnexecute = true;
    // Undo runs backwards: 3 is removed, then the faulty child throws before removing 2. The 3 has
    // to be put back, which gives 1, 2, 3 again with the group still done and current.
    EXPECT_FALSE(history.SafeUndo());
    EXPECT_EQ(doc.items, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(history.GetCurrent(), 0);
    EXPECT_TRUE(history.GetCommand(0)->IsDone());
    ExpectEditorReleased();
    // Index 2 is the first command in the log, after the description and the begin marker.
    EXPECT_EQ(ReadLog(LogPath())[2], "Group\t\t\t<Current>");

    faulty->failUnexecute = false;
    ASSERT_TRUE(history.SafeUndo());
    EXPECT_EQ(doc, TinyDoc{});
    ExpectEditorReleased();
    FindSubject("Select")->Detach(&select);
}

TEST_F(HistoryFaults, NewLogReplacesTheOldOneWithoutLeavingTemporaryFiles)
{
    fs::create_directories(LogPath().parent_path());
    // Longer than the new log, so overwriting in place without truncating would leave old text
    // behind and break the exact comparison.
    std::ofstream(LogPath()) << "an older log that is much longer than the new one will be ........";
    // With an empty history and no command the text falls back to "a null command". The code is
    // padded to eight hex digits, so 5 becomes 0x00000005, and true selects the word execute,
    // where false gives unexecute.
    history.WriteErrorLog(5, nullptr, true);
    EXPECT_EQ(ReadLog(LogPath()), (std::vector<std::string>{"Exception caught while execute a null command (0x00000005)",
                                                             "[BEGIN COMMAND LIST]", "[END COMMAND LIST]"}));
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(LogPath().parent_path())) {
        (void)entry;
        ++files;
    }
    // A temporary file left beside the log would raise the count to 2.
    EXPECT_EQ(files, 1u);
}

// A log that cannot be written must not stop the report: the user still gets exactly one message,
// and it must not claim that a log exists.
TEST_F(HistoryFaults, UnwritableLogIsReportedAsNotWritten)
{
    std::ofstream(folder / "file") << "x";
    history.SetDataFolder(folder / "file" / "sub");  // a folder under a plain file
    history.WriteErrorLog(7, nullptr, false);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("could not be written"), std::string::npos) << messages[0];
    EXPECT_EQ(messages[0].find("has been written"), std::string::npos);
}

TEST_F(HistoryFaults, TranslatedMessageAndNamesAreUsedSafely)
{
    names[164] = "%d%n%%: %s -> %s %s";  // a hostile translation: only %s is filled in
    names[1] = "Größe ändern";
    ASSERT_TRUE(history.SafeDo(std::make_unique<FaultyCmd>(doc, 1, 1)));
    // No command is passed, yet the description names the one that is done, unlike the null
    // command text for an empty history.
    history.WriteErrorLog(0xDEADBEEF, nullptr, false);
    ASSERT_EQ(messages.size(), 1u);
    // %d and %n stay as they are, %% becomes a single %, and the three %s take the description,
    // the log path and the closing request. Of the two spaces before "Please send" one comes from
    // the template and one from the inserted text.
    const std::string start =
        "%d%n%: unexecute command 'Größe ändern' (0xdeadbeef) -> " + LogPath().string() + "  Please send";
    EXPECT_EQ(messages[0].substr(0, start.size()), start);
    EXPECT_EQ(ReadLog(LogPath())[2], "Größe ändern\t\t\t<Current>");
}

// A command without a display name (id 0, or an id the string table has no text for) is named
// by its type in the description, the message and the command list: never a blank line.
TEST_F(HistoryFaults, CommandWithoutTextIsLoggedByItsType)
{
    // Holds the full type name with its namespace, so renaming or moving FaultyCmd changes the
    // expected text.
    const std::string unnamed = "[unnamed (anonymous namespace)::FaultyCmd]";
    // No entry in names has the id 4711, so the lookup returns an empty string; the failing
    // command further down uses id 0 instead.
    ASSERT_TRUE(history.SafeDo(std::make_unique<FaultyCmd>(doc, 1, 4711)));
    ASSERT_TRUE(history.SafeDo(std::make_unique<FaultyCmd>(doc, 2, 1)));
    auto boom = std::make_unique<FaultyCmd>(doc, 3, 0);
    boom->failExecute = true;
    EXPECT_FALSE(history.SafeDo(std::move(boom)));
    EXPECT_EQ(ReadLog(LogPath()),
              (std::vector<std::string>{"Exception caught while execute command '" + unnamed + "' (0xe0000003)",
                                        "[BEGIN COMMAND LIST]", unnamed, "One\t\t\t<Current>",
                                        "[END COMMAND LIST]"}));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("while execute command '" + unnamed + "'"), std::string::npos) << messages[0];

    // Undoing down to the nameless one, which then fails.
    ASSERT_TRUE(history.SafeUndo());
    // The cast holds because entry 0 is the FaultyCmd added first in this test.
    auto* first = static_cast<FaultyCmd*>(history.GetCommand(0));
    first->failUnexecute = true;
    EXPECT_FALSE(history.SafeUndo());
    EXPECT_EQ(ReadLog(LogPath())[0], "Exception caught while unexecute command '" + unnamed + "' (0xe0000003)");
    EXPECT_EQ(ReadLog(LogPath())[2], unnamed + "\t\t\t<Current>");
}

TEST(UserDataFolder, FollowsXdgDataHomeOrHome)
{
    const char* oldXdg = std::getenv("XDG_DATA_HOME");
    const char* oldHome = std::getenv("HOME");
    // Copies the values, since the setenv calls below may invalidate the pointers from getenv. The
    // optional keeps an unset variable apart from one set to an empty string.
    const std::optional<std::string> savedXdg = oldXdg ? std::optional<std::string>(oldXdg) : std::nullopt;
    const std::optional<std::string> savedHome = oldHome ? std::optional<std::string>(oldHome) : std::nullopt;

    // A null xdg means the variable is unset. Only the absolute path is followed; unset, relative
    // and empty values all fall back to .local/share under HOME.
    struct Case {
        const char* xdg;
        const char* home;
        const char* expected;
    } cases[] = {
        {"/data/x", "/home/u", "/data/x/Orvessa/Zarvek Plindoria"},
        {nullptr, "/home/u", "/home/u/.local/share/Orvessa/Zarvek Plindoria"},
        {"relative/dir", "/home/u", "/home/u/.local/share/Orvessa/Zarvek Plindoria"},
        {"", "/home/u", "/home/u/.local/share/Orvessa/Zarvek Plindoria"},
    };
    for (const Case& c : cases) {
        if (c.xdg)
            ::setenv("XDG_DATA_HOME", c.xdg, 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        ::setenv("HOME", c.home, 1);
        EXPECT_EQ(DefaultUserDataFolder(), fs::path(c.expected)) << (c.xdg ? c.xdg : "(unset)");
    }
    TCommands history;
    // Relies on the environment left by the last pass of the loop, so a case added at the end
    // changes the index needed here.
    EXPECT_EQ(history.GetErrorLogPath(), fs::path(cases[3].expected) / "error.log");

    // Puts the environment back for the tests that run later in this process. The checks above are
    // EXPECT and not ASSERT, so a failure still reaches this point.
    if (savedXdg)
        ::setenv("XDG_DATA_HOME", savedXdg->c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
    if (savedHome)
        ::setenv("HOME", savedHome->c_str(), 1);
    else
        ::unsetenv("HOME");
}

}  // namespace
