#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <type_traits>
#include <unistd.h>

#include "editor/history.h"
#include "editor_fakes.h"

namespace {

// Runs a script of history operations on a TinyDoc:
//   aN  Do an append of N        mN  Do an add of N (adds merge with each other)
//   x   Do a command whose Execute fails      g  Do an empty group
//   kN  Do a selection of item N (selection steps merge with each other; they change nothing
//       that is saved)
//   eN  Do an append of N recorded already undone (an edit the user cancelled: the document stays
//       as it was, Undo makes the append, Redo takes it back)
//   u   Undo   r  Redo   s  SetSavePoint   c  Clear
// and returns the result of each operation as 'T' or 'F'.
std::string RunScript(TCommands& history, TinyDoc& doc, const std::string& script)
{
    std::vector<std::string> trace;
    std::istringstream in(script);
    std::string op, results;
    while (in >> op) {
        bool ok = true;
        const int n = op.size() > 1 ? std::stoi(op.substr(1)) : 0;
        switch (op[0]) {
        case 'a': ok = history.Do(std::make_unique<AppendCmd>(doc, n)); break;
        case 'm': ok = history.Do(std::make_unique<AddCmd>(doc, n)); break;
        case 'x': {
            auto cmd = std::make_unique<TraceCmd>(trace, "x");
            cmd->fault = TraceCmd::Fault::FalseOnExecute;
            ok = history.Do(std::move(cmd));
            break;
        }
        case 'g': ok = history.Do(std::make_unique<TCommandGroupX>(1)); break;
        case 'k': ok = history.Do(std::make_unique<SelectCmd>(doc, n)); break;
        case 'e': ok = history.Do(std::make_unique<CCmdRecordedUndone>(std::make_unique<AppendCmd>(doc, n))); break;
        case 'u': ok = history.Undo(); break;
        case 'r': ok = history.Redo(); break;
        case 's': history.SetSavePoint(); break;
        case 'c': history.Clear(); break;
        default: ADD_FAILURE() << "bad op " << op;
        }
        results += ok ? 'T' : 'F';
    }
    return results;
}

std::string Heard(const Recorder& r)
{
    std::string s;
    for (NotifyArg a : r.heard)
        s += std::to_string(a);
    return s;
}

struct HistoryCase {
    const char* name;
    const char* script;
    const char* results;
    std::vector<int> items;
    int total;
    std::size_t count;
    std::ptrdiff_t current;
    bool modified;
    const char* notes;  // the arguments "ModifyDocument" heard, in order
};
void PrintTo(const HistoryCase& c, std::ostream* os)
{
    *os << c.name;
}


class HistoryTable : public ::testing::TestWithParam<HistoryCase> {};

TEST_P(HistoryTable, EndsInExpectedState)
{
    const HistoryCase& c = GetParam();
    EditorEnvironment env;
    TCommands history;
    TinyDoc doc;
    EXPECT_EQ(RunScript(history, doc, c.script), c.results);
    EXPECT_EQ(doc.items, c.items);
    EXPECT_EQ(doc.total, c.total);
    EXPECT_EQ(history.GetCount(), c.count);
    EXPECT_EQ(history.GetCurrent(), c.current);
    EXPECT_EQ(history.IsModified(), c.modified);
    EXPECT_EQ(Heard(*env.modify), c.notes);
    EXPECT_EQ(history.CanUndo(), c.current != TCommands::kEnd);
    EXPECT_EQ(history.CanRedo(), static_cast<std::size_t>(c.current + 1) < c.count);
    // Every Undo and Redo ran inside one redraw lock that was released again.
    EXPECT_EQ(env.editor.redrawLocks, 0);
    EXPECT_EQ(env.editor.repaintLocks, 0);
}

// clang-format off
const HistoryCase kHistoryCases[] = {
    {"three_commands", "a1 a2 a3", "TTT", {1, 2, 3}, 0, 3, 2, true, "111"},
    {"undo_all_back_to_clean", "a1 a2 u u", "TTTT", {}, 0, 2, -1, false, "1110"},
    {"undo_redo_on_empty_do_nothing", "u r", "FF", {}, 0, 0, -1, false, ""},
    {"redo_past_end_fails", "a1 a2 u u r r r", "TTTTTTF", {1, 2}, 0, 2, 1, true, "111011"},
    {"new_command_drops_redo_tail", "a1 a2 a3 u u a4", "TTTTTT", {1, 4}, 0, 2, 1, true, "111111"},
    {"do_after_undoing_all_replaces_all", "a1 a2 u u a3", "TTTTT", {3}, 0, 1, 0, true, "11101"},
    {"save_undo_redo_gives_1_then_0", "a1 s u r", "TTTT", {1}, 0, 1, 0, false, "110"},
    {"saved_position_in_dropped_tail_is_lost", "a1 a2 s u a3 u", "TTTTTT", {1}, 0, 2, 0, true, "11111"},
    {"lost_save_point_stays_lost_at_end", "a1 a2 s u a3 u u", "TTTTTTT", {}, 0, 2, -1, true, "111111"},
    {"save_point_behind_a_new_command_survives", "a1 s a2 u", "TTTT", {1}, 0, 2, 0, false, "110"},
    {"clear_after_unsaved_changes_reads_modified", "a1 c", "TT", {1}, 0, 0, -1, true, "1"},
    {"clear_after_save_reads_clean", "a1 s c", "TTT", {1}, 0, 0, -1, false, "1"},
    {"save_point_after_clear_is_the_start", "a1 s c a2 u", "TTTTT", {1}, 0, 1, -1, false, "110"},
    {"set_save_point_cures_lost_state", "a1 a2 s u a3 s u r", "TTTTTTTT", {1, 3}, 0, 2, 1, false, "111110"},
    {"adds_merge_into_one_command", "m1 m2 m3", "TTT", {}, 6, 1, 0, true, "111"},
    {"merged_command_undoes_as_one", "m1 m2 m3 u", "TTTT", {}, 0, 1, -1, false, "1110"},
    {"merged_command_redoes_as_one", "m1 m2 u r", "TTTT", {}, 3, 1, 0, true, "1101"},
    {"merge_only_with_current_command", "a1 m2 m3 a4 m5", "TTTTT", {1, 4}, 10, 4, 3, true, "11111"},
    {"no_merge_after_undoing_all", "m1 u m2", "TTT", {}, 2, 1, 0, true, "101"},
    {"merge_after_undo_merges_with_new_current", "m1 a7 u m2", "TTTT", {}, 3, 1, 0, true, "1111"},
    {"merge_into_saved_command_loses_save_point", "m1 s m2 u", "TTTT", {}, 0, 1, -1, true, "111"},
    {"merge_after_save_point_keeps_it", "a1 s m2 m3 u", "TTTTT", {1}, 0, 2, 0, false, "1110"},
    {"failed_execute_records_nothing", "a1 s x", "TTF", {1}, 0, 1, 0, false, "1"},
    {"failed_execute_keeps_redo_tail", "a1 u x r", "TTFT", {1}, 0, 1, 0, true, "101"},
    {"empty_group_fails", "g", "F", {}, 0, 0, -1, false, ""},
    // Selecting is undoable but changes nothing that is saved: the save point looks past it.
    {"selecting_alone_leaves_the_document_unmodified", "k1", "T", {}, 0, 1, 0, false, "0"},
    {"selecting_after_a_save_leaves_it_unmodified", "a1 s k2", "TTT", {1}, 0, 2, 1, false, "10"},
    {"undoing_a_selection_back_past_the_save", "a1 k2 s u", "TTTT", {1}, 0, 2, 0, false, "110"},
    {"an_edit_after_selecting_modifies", "k1 a2", "TT", {2}, 0, 2, 1, true, "01"},
    {"undoing_the_edit_back_to_the_saved_selection", "a1 s k2 a3 u", "TTTTT", {1}, 0, 3, 1, false, "1010"},
    {"undoing_an_edit_made_before_the_selection", "a1 k2 s u u", "TTTTT", {}, 0, 2, -1, true, "1101"},
    {"a_selection_dropped_with_the_redo_tail_keeps_the_save", "a1 k2 s u a3 u", "TTTTTT", {1}, 0, 2, 0, false,
     "11010"},
    {"an_edit_dropped_with_the_redo_tail_still_loses_it", "k1 a2 s u k3 u", "TTTTTT", {}, 0, 1, -1, true, "01111"},
    {"a_selection_merged_into_the_saved_one_keeps_it", "k1 s k2 u", "TTTT", {}, 0, 1, -1, false, "000"},
    {"clear_after_only_selecting_reads_clean", "a1 s k2 c", "TTTT", {1}, 0, 0, -1, false, "10"},
    // A cancelled edit recorded already undone: the state after it is the document as it was, the
    // states before it hold the edit. The saved document is clean wherever it is, every other
    // state modified.
    {"a_cancel_after_a_save_reads_clean", "a1 s e2", "TTT", {1}, 0, 2, 1, false, "10"},
    {"undo_brings_the_cancelled_edit_back_modified", "a1 s e2 u", "TTTT", {1, 2}, 0, 2, 0, true, "101"},
    {"redo_cancels_it_again_clean", "a1 s e2 u r", "TTTTT", {1}, 0, 2, 1, false, "1010"},
    {"saving_the_brought_back_edit_moves_the_save", "a1 s e2 u s r u", "TTTTTTT", {1, 2}, 0, 2, 0, false,
     "10110"},
    {"two_cancels_undone_and_redone", "a1 s e2 e3 u u r r", "TTTTTTTT", {1}, 0, 3, 2, false, "1001110"},
    {"a_cancel_after_selecting_past_the_save", "a1 s k5 e2 u r", "TTTTTT", {1}, 0, 3, 2, false, "10010"},
    {"an_edit_after_the_cancel_undone_back_to_it", "a1 s e2 a4 u", "TTTTT", {1}, 0, 3, 1, false, "1010"},
    {"a_cancel_in_a_new_document", "e2 u r", "TTT", {}, 0, 1, 0, false, "010"},
    // The states before the cancel hold the edit: the saved state further back is not reached again.
    {"a_cancel_without_a_save_leaves_the_start_modified", "a1 e2 u u", "TTTT", {1}, 0, 2, -1, true, "1111"},
    {"an_edit_replacing_the_cancel_keeps_the_document_modified", "a1 s e2 u a4 u", "TTTTTT", {1, 2}, 0, 2, 0, true,
     "10111"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Scripts, HistoryTable, ::testing::ValuesIn(kHistoryCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Counts live commands, so that trimming can be checked to delete what falls out.
struct Tally {
    int live = 0;
};
class TinyCmd : public TCommand {
public:
    TinyCmd(Tally& tally, int& value, int id) : tally_(tally), value_(value), id_(id) { ++tally_.live; }
    ~TinyCmd() override { --tally_.live; }
    bool Execute() override
    {
        value_ = id_;
        return TCommand::Execute();
    }
    bool Unexecute() override
    {
        value_ = id_ - 1;
        return TCommand::Unexecute();
    }
    int id() const { return id_; }

private:
    Tally& tally_;
    int& value_;
    int id_;
};

class HistoryDepth : public ::testing::Test {
protected:
    // Does commands first..last (ids), each setting value to its id (undo: id - 1).
    void DoRange(int first, int last)
    {
        for (int id = first; id <= last; ++id)
            ASSERT_TRUE(history.Do(std::make_unique<TinyCmd>(tally, value, id)));
    }
    int OldestId() const { return static_cast<const TinyCmd*>(history.GetCommand(0))->id(); }

    EditorEnvironment env;
    TCommands history;
    Tally tally;
    int value = 0;
};

TEST_F(HistoryDepth, KeepsAtMostMaxDepthCommandsAndDeletesTheOldest)
{
    DoRange(1, TCommands::kMaxDepth);
    EXPECT_EQ(history.GetCount(), 32767u);
    EXPECT_EQ(OldestId(), 1);
    DoRange(32768, 32770);
    EXPECT_EQ(history.GetCount(), 32767u);
    EXPECT_EQ(tally.live, 32767);
    EXPECT_EQ(OldestId(), 4);
    EXPECT_EQ(history.GetCurrent(), 32766);
    // Undoing everything reaches the state after the last trimmed command, not the start.
    while (history.Undo()) {
    }
    EXPECT_EQ(value, 3);
    EXPECT_TRUE(history.IsModified());
}

TEST_F(HistoryDepth, SavePointMovesWithTrimming)
{
    DoRange(1, 10);
    history.SetSavePoint();  // after command 10
    DoRange(11, TCommands::kMaxDepth + 5);
    EXPECT_TRUE(history.IsModified());
    EXPECT_FALSE(history.IsSavedStateLost());
    while (value != 10)
        ASSERT_TRUE(history.Undo());
    EXPECT_FALSE(history.IsModified());
    EXPECT_EQ(env.modify->heard.back(), 0u);
}

TEST_F(HistoryDepth, TrimmingTheSavedCommandLosesTheSavePoint)
{
    DoRange(1, 1);
    history.SetSavePoint();
    DoRange(2, TCommands::kMaxDepth + 1);  // command 1 falls out
    EXPECT_TRUE(history.IsSavedStateLost());
    while (history.Undo()) {
    }
    EXPECT_TRUE(history.IsModified());
}

TEST_F(HistoryDepth, TrimmingBelowAnUnchangedDocumentLosesTheCleanState)
{
    // Saved at the start: once command 1 falls out, undo can no longer get back there, so undoing
    // everything must not make the document read as unchanged.
    DoRange(1, TCommands::kMaxDepth + 1);
    while (history.Undo()) {
    }
    EXPECT_EQ(value, 1);
    EXPECT_TRUE(history.IsModified());
    EXPECT_EQ(env.modify->heard.back(), 1u);
}

TEST_F(HistoryDepth, ASelectionFallingOutKeepsTheCleanStateAndAnEditLosesIt)
{
    // Saved at the start, then a selection: once it falls out, the state after it (the first one
    // undo reaches) is the same document.
    TinyDoc doc;
    ASSERT_TRUE(history.Do(std::make_unique<SelectCmd>(doc, 1)));
    DoRange(2, TCommands::kMaxDepth + 1);
    EXPECT_FALSE(history.IsSavedStateLost());
    while (history.Undo()) {
    }
    EXPECT_EQ(value, 1);
    EXPECT_FALSE(history.IsModified());
    EXPECT_EQ(env.modify->heard.back(), 0u);
}

TEST_F(HistoryDepth, TrimOldestMakesRoomForN)
{
    DoRange(1, 100);
    history.TrimOldest(TCommands::kMaxDepth - 90);  // room for 32677 more: 90 stay
    EXPECT_EQ(history.GetCount(), 90u);
    EXPECT_EQ(OldestId(), 11);
    EXPECT_EQ(history.GetCurrent(), 89);
    EXPECT_EQ(tally.live, 90);
    history.TrimOldest(0);  // already room: nothing goes
    EXPECT_EQ(history.GetCount(), 90u);
}

// ---- groups ----

TEST(CommandGroup, BuildsDoneThenUndoesInReverseAndRedoesInOrder)
{
    EditorEnvironment env;
    std::vector<std::string> trace;
    TCommands history;
    auto group = std::make_unique<TCommandGroupX>(131);
    for (const char* tag : {"A", "B", "C"})
        ASSERT_TRUE(group->Add(std::make_unique<TraceCmd>(trace, tag)));
    EXPECT_TRUE(group->IsDone());
    EXPECT_EQ(trace, (std::vector<std::string>{"A+", "B+", "C+"}));

    trace.clear();
    ASSERT_TRUE(history.Do(std::move(group)));
    EXPECT_TRUE(trace.empty()) << "a done group is not executed a second time";

    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(trace, (std::vector<std::string>{"C-", "B-", "A-"}));
    EXPECT_FALSE(history.GetCommand(0)->IsDone());
    trace.clear();
    ASSERT_TRUE(history.Redo());
    EXPECT_EQ(trace, (std::vector<std::string>{"A+", "B+", "C+"}));
    EXPECT_TRUE(history.GetCommand(0)->IsDone());

    trace.clear();
    history.Clear();
    EXPECT_EQ(trace, (std::vector<std::string>{"C~", "B~", "A~"})) << "children deleted last first";
}

TEST(CommandGroup, IsASelectionStepOnlyWhenEveryChildIs)
{
    EditorEnvironment env;
    TinyDoc doc;
    const auto group = [&](bool withEdit) {
        auto g = std::make_unique<TCommandGroupX>(131);
        EXPECT_TRUE(g->Add(std::make_unique<CCmdLockEditorUpdate>(true)));
        EXPECT_TRUE(g->Add(std::make_unique<SelectCmd>(doc, 4)));
        if (withEdit) {
            EXPECT_TRUE(g->Add(std::make_unique<AppendCmd>(doc, 9)));
        }
        EXPECT_TRUE(g->Add(std::make_unique<CCmdLockEditorUpdate>(false)));
        return g;
    };
    EXPECT_TRUE(group(false)->IsSelectionOnly());
    EXPECT_FALSE(group(true)->IsSelectionOnly());
    EXPECT_FALSE(TCommandGroupX(131).IsSelectionOnly()) << "an empty group is no step at all";
    EXPECT_FALSE(AppendCmd(doc, 1).IsSelectionOnly());

    TCommands history;
    ASSERT_TRUE(history.Do(group(false)));
    EXPECT_FALSE(history.IsModified());
    ASSERT_TRUE(history.Do(group(true)));
    EXPECT_TRUE(history.IsModified());
}

TEST(CommandGroup, ChildThatFailsIsDeletedAndTheRestStays)
{
    std::vector<std::string> trace;
    TCommandGroupX group(1);
    ASSERT_TRUE(group.Add(std::make_unique<TraceCmd>(trace, "A")));
    auto bad = std::make_unique<TraceCmd>(trace, "B");
    bad->fault = TraceCmd::Fault::FalseOnExecute;
    EXPECT_FALSE(group.Add(std::move(bad)));
    EXPECT_EQ(trace, (std::vector<std::string>{"A+", "B~"}));
    EXPECT_EQ(group.GetCount(), 1u);
    EXPECT_TRUE(group.IsDone());
}

TEST(CommandGroup, FirstFailedChildLeavesGroupEmptyAndNotDone)
{
    std::vector<std::string> trace;
    TCommandGroupX group(1);
    auto bad = std::make_unique<TraceCmd>(trace, "B");
    bad->fault = TraceCmd::Fault::FalseOnExecute;
    EXPECT_FALSE(group.Add(std::move(bad)));
    EXPECT_FALSE(group.IsDone());
    EXPECT_FALSE(group.Execute());
}

TEST(CommandGroup, AddMergesIntoTheLastChild)
{
    TinyDoc doc;
    TCommandGroupX group(1);
    ASSERT_TRUE(group.Add(std::make_unique<AppendCmd>(doc, 5)));
    ASSERT_TRUE(group.Add(std::make_unique<AddCmd>(doc, 1)));
    ASSERT_TRUE(group.Add(std::make_unique<AddCmd>(doc, 2)));
    ASSERT_TRUE(group.Add(std::make_unique<AddCmd>(doc, 4)));
    EXPECT_EQ(group.GetCount(), 2u);
    EXPECT_EQ(doc.total, 7);
    EXPECT_TRUE(group.GetChild(1)->IsDone());
    ASSERT_TRUE(group.Unexecute());
    EXPECT_EQ(doc, TinyDoc{});
}

// Merges by replacing itself with a new command, or by keeping the next one.
class ReplacingAdd : public AddCmd {
public:
    enum class Mode { NewCommand, KeepNext };
    ReplacingAdd(TinyDoc& doc, int delta, Mode mode) : AddCmd(doc, delta), doc_(doc), mode_(mode) {}
    TCommand* Merge(TCommandPtr& next) override
    {
        auto* add = dynamic_cast<ReplacingAdd*>(next.get());
        if (add == nullptr)
            return nullptr;
        if (mode_ == Mode::NewCommand)
            return new ReplacingAdd(doc_, delta() + add->delta(), mode_);
        return next.release();  // hand over `next` itself
    }

private:
    TinyDoc& doc_;
    Mode mode_;
};

TEST(CommandGroup, MergeResultOwnershipIsSound)
{
    // Under the sanitizer a double delete or leak of either merge form fails the test.
    for (auto mode : {ReplacingAdd::Mode::NewCommand, ReplacingAdd::Mode::KeepNext}) {
        EditorEnvironment env;
        TinyDoc doc;
        TCommands history;
        auto group = std::make_unique<TCommandGroupX>(1);
        ASSERT_TRUE(group->Add(std::make_unique<ReplacingAdd>(doc, 1, mode)));
        ASSERT_TRUE(group->Add(std::make_unique<ReplacingAdd>(doc, 2, mode)));
        ASSERT_TRUE(history.Do(std::move(group)));
        ASSERT_TRUE(history.Do(std::make_unique<ReplacingAdd>(doc, 4, mode)));
        ASSERT_TRUE(history.Do(std::make_unique<ReplacingAdd>(doc, 8, mode)));
        EXPECT_EQ(history.GetCount(), 1u);
        EXPECT_EQ(doc.total, 15);
        ASSERT_TRUE(history.Undo());
        EXPECT_EQ(doc.total, mode == ReplacingAdd::Mode::NewCommand ? 0 : 7)
            << "a merge that keeps `next` undoes only what that command undoes";
    }
}

TEST(CommandGroup, HistoryMergesIntoAGroupsLastChild)
{
    EditorEnvironment env;
    TinyDoc doc;
    TCommands history;
    auto group = std::make_unique<TCommandGroupX>(1);
    ASSERT_TRUE(group->Add(std::make_unique<AppendCmd>(doc, 9)));
    ASSERT_TRUE(group->Add(std::make_unique<AddCmd>(doc, 1)));
    EXPECT_TRUE(group->Query(0) == false);
    ASSERT_TRUE(history.Do(std::move(group)));
    ASSERT_TRUE(history.Do(std::make_unique<AddCmd>(doc, 10)));
    EXPECT_EQ(history.GetCount(), 1u);
    EXPECT_EQ(doc.total, 11);
    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(doc, TinyDoc{});
    ASSERT_TRUE(history.Redo());
    EXPECT_EQ(doc.total, 11);
    EXPECT_EQ(doc.items, std::vector<int>{9});
}

// ---- the lock bracket ----

TEST(LockBracket, CompoundEditNotifiesAndRedrawsOnceEachWay)
{
    EditorEnvironment env;
    Recorder select;
    CSubject* subject = FindSubject("Select");
    subject->Attach(&select);
    TCommands history;

    auto notifyTwice = [subject] {
        subject->Notify(5);
        subject->Notify(6);
    };
    auto group = std::make_unique<TCommandGroupX>(131);
    group->Add(std::make_unique<CCmdLockEditorUpdate>(true));
    group->Add(std::make_unique<CCmdLockSubjectNotify>("Select", 1));
    group->Add(std::make_unique<LambdaCmd>(notifyTwice, notifyTwice));
    EXPECT_TRUE(select.heard.empty());
    EXPECT_EQ(env.editor.redrawLocks, 1);
    group->Add(std::make_unique<CCmdLockSubjectNotify>("Select", 0));
    EXPECT_EQ(select.heard, std::vector<NotifyArg>{0});
    EXPECT_EQ(env.editor.redraws, 0);
    group->Add(std::make_unique<CCmdLockEditorUpdate>(false));
    EXPECT_EQ(env.editor.redraws, 1);
    EXPECT_EQ(env.editor.repaints, 1);

    ASSERT_TRUE(history.Do(std::move(group)));
    EXPECT_EQ(select.heard.size(), 1u);
    EXPECT_EQ(env.editor.redraws, 1);

    for (bool undo : {true, false}) {
        select.heard.clear();
        env.editor.redraws = env.editor.repaints = 0;
        ASSERT_TRUE(undo ? history.Undo() : history.Redo());
        EXPECT_EQ(select.heard, std::vector<NotifyArg>{0});
        EXPECT_EQ(env.editor.redraws, 1);
        EXPECT_EQ(env.editor.repaints, 1);
        EXPECT_EQ(env.editor.redrawLocks, 0);
        EXPECT_EQ(subject->GetLockCount(), 0);
    }
    subject->Detach(&select);
}

TEST(LockBracket, LockCommandsWithoutEditorOrSubjectDoNothing)
{
    CMySubjectManager::ReleaseInstance();
    SetEditorRedraw(nullptr);
    CCmdLockEditorUpdate lockEditor(true);
    CCmdLockSubjectNotify lockSubject(std::string(kSubjectSelect), 1);  // no registry: nothing to lock
    EXPECT_TRUE(lockEditor.Execute());
    EXPECT_TRUE(lockSubject.Execute());
    EXPECT_TRUE(lockSubject.Unexecute());
    EXPECT_FALSE(lockSubject.IsDone());
    CMySubjectManager::ReleaseInstance();
}

TEST(LockBracket, EditorLockNestsAndFlushesAtTheOutermost)
{
    FakeEditor editor;
    {
        TEditorLock outer(&editor);
        {
            TEditorLock inner(&editor);
            EXPECT_EQ(editor.redrawLocks, 2);
        }
        EXPECT_EQ(editor.redraws, 0);
    }
    EXPECT_EQ(editor.redrawLocks, 0);
    EXPECT_EQ(editor.repaintLocks, 0);
    EXPECT_EQ(editor.redraws, 1);
    EXPECT_EQ(editor.repaints, 1);
}

// ---- commands that change the edited object ----

using UpdateCmd = CCmdUpdateObj<TCommand>;
using UpdateGroup = CCmdUpdateObj<TCommandGroup>;

TEST(UpdateObj, EditedObjectCarriesTheCommandsIdWhileDone)
{
    EditorEnvironment env;
    Recorder editSymbol;
    FindSubject("EditSymbol")->Attach(&editSymbol);
    kepDataKeeper::Release();
    kepObj& object =
        *kepDataKeeper::GetInstance()->GetDocumentLibrary()->Add(std::make_unique<kepObj>(kepObjGroup));
    const std::uint64_t own = object.GetUniqueId();
    kepDataKeeper::GetInstance()->SetEditedObject(&object);

    TCommands history;
    auto cmd = std::make_unique<UpdateCmd>(140);
    const std::uint64_t fresh = cmd->GetUniqueId();
    EXPECT_EQ(cmd->GetEditedObject(), &object);
    ASSERT_TRUE(history.Do(std::move(cmd)));
    EXPECT_EQ(object.GetUniqueId(), fresh);
    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(object.GetUniqueId(), own);
    ASSERT_TRUE(history.Redo());
    EXPECT_EQ(object.GetUniqueId(), fresh);
    EXPECT_EQ(editSymbol.heard, std::vector<NotifyArg>(3, reinterpret_cast<NotifyArg>(&object)));

    // A group form that fails (empty) leaves the object's id alone.
    UpdateGroup empty(1);
    EXPECT_FALSE(empty.Execute());
    EXPECT_EQ(object.GetUniqueId(), fresh);

    history.Clear();
    kepDataKeeper::Release();
}

TEST(UpdateObj, IdsShareTheObjectCounterAndTheRootSwapsNothing)
{
    EditorEnvironment env;
    Recorder editSymbol;
    FindSubject("EditSymbol")->Attach(&editSymbol);
    UpdateCmd first;
    kepObj between(kepObjGroup);
    UpdateCmd second;
    EXPECT_EQ(first.GetEditedObject(), nullptr);
    EXPECT_EQ(UniqueIdProcess(first.GetUniqueId()), static_cast<std::uint32_t>(::getpid()));
    EXPECT_EQ(UniqueIdCounter(between.GetUniqueId()), UniqueIdCounter(first.GetUniqueId()) + 1);
    EXPECT_EQ(UniqueIdCounter(second.GetUniqueId()), UniqueIdCounter(between.GetUniqueId()) + 1);
    EXPECT_TRUE(first.Execute());
    EXPECT_TRUE(first.Unexecute());
    EXPECT_TRUE(editSymbol.heard.empty());
    kepDataKeeper::Release();
}

// An edited object that another path deletes while the command stays in the history is looked up
// by its unique id and not found: undo and redo leave it alone (under the sanitizer a touch of the
// freed object would fail the test). An object taken out and put back by a command is found again.
TEST(UpdateObj, ObjectDeletedByAnotherPathIsNotReached)
{
    EditorEnvironment env;
    kepDataKeeper::Release();
    kepLibrary& library = *kepDataKeeper::GetInstance()->GetDocumentLibrary();
    kepObj* edited = library.Add(std::make_unique<kepObj>(kepObjGroup));
    kepDataKeeper::GetInstance()->SetEditedObject(edited);

    TCommands history;
    ASSERT_TRUE(history.Do(std::make_unique<UpdateCmd>(1)));
    const std::uint64_t carried = edited->GetUniqueId();
    // Taken out and back by commands: the update command still finds it.
    ASSERT_TRUE(history.Do(std::make_unique<CCmdRemoveLibraryObject>(carried)));
    EXPECT_EQ(library.GetCount(), 0u);
    ASSERT_TRUE(history.Undo());
    ASSERT_EQ(library.GetAt(0), edited);
    ASSERT_TRUE(history.Undo());
    EXPECT_NE(edited->GetUniqueId(), carried);
    ASSERT_TRUE(history.Redo());
    EXPECT_EQ(edited->GetUniqueId(), carried);

    // Deleted behind the history's back.
    kepDataKeeper::GetInstance()->SetEditedObject(nullptr);
    library.Remove(edited).reset();
    auto* cmd = static_cast<UpdateCmd*>(history.GetCommand(0));
    EXPECT_EQ(cmd->GetEditedObject(), nullptr);
    EXPECT_TRUE(history.Undo());
    EXPECT_TRUE(history.Redo());
    history.Clear();
    kepDataKeeper::Release();
}

// The library commands own what they took out: the object lives while the command holds it and
// dies with the command; undo puts it back in its place.
TEST(LibraryCommands, RemovedObjectsAreHeldUntilUndoneOrDestroyed)
{
    EditorEnvironment env;
    kepDataKeeper::Release();
    kepLibrary& library = *kepDataKeeper::GetInstance()->GetDocumentLibrary();
    kepObj* first = library.Add(std::make_unique<kepObj>(kepObjGroup));
    kepObj* middle = library.Add(std::make_unique<kepObj>(kepObjGroup));
    library.Add(std::make_unique<kepObj>(kepObjGroup));

    TCommands history;
    EXPECT_FALSE(history.Do(std::make_unique<CCmdRemoveLibraryObject>(12345)));  // no such object
    auto remove = std::make_unique<CCmdRemoveLibraryObject>(middle->GetUniqueId());
    const CCmdRemoveLibraryObject* removeCmd = remove.get();
    ASSERT_TRUE(history.Do(std::move(remove)));
    EXPECT_EQ(library.GetCount(), 2u);
    EXPECT_EQ(removeCmd->GetHeld(), middle);
    EXPECT_EQ(middle->GetLibrary(), nullptr);
    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(removeCmd->GetHeld(), nullptr);
    EXPECT_EQ(library.GetAt(1), middle) << "back in its place";
    ASSERT_TRUE(history.Redo());

    auto added = std::make_unique<kepObj>(kepObjGroup);
    kepObj* addedObj = added.get();
    auto add = std::make_unique<CCmdAddLibraryObject>(std::move(added));
    const CCmdAddLibraryObject* addCmd = add.get();
    ASSERT_TRUE(history.Do(std::move(add)));
    EXPECT_EQ(library.GetAt(2), addedObj);
    EXPECT_EQ(addCmd->GetHeld(), nullptr);
    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(addCmd->GetHeld(), addedObj);
    EXPECT_EQ(library.GetCount(), 2u);

    // Dropping the history destroys what the commands hold (the sanitizer checks for leaks);
    // the library keeps the rest.
    history.Clear();
    EXPECT_EQ(library.GetCount(), 2u);
    EXPECT_EQ(library.GetAt(0), first);
    kepDataKeeper::Release();
}

// The editor lock's destructor never throws and always releases both counters; Release lets the
// normal end hear of a failing redraw, and the history passes that failure to its guard.
TEST(LockBracket, EditorLockReleasesWithoutThrowingFromItsDestructor)
{
    static_assert(std::is_nothrow_destructible_v<TEditorLock>);
    struct FailingEditor : FakeEditor {
        void LockRedraw(bool unlock) override
        {
            FakeEditor::LockRedraw(unlock);
            if (unlock && fail)
                throw std::runtime_error("redraw failed");
        }
        bool fail = true;
    } editor;
    {
        TEditorLock lock(&editor);
    }
    EXPECT_EQ(editor.redrawLocks, 0);
    EXPECT_EQ(editor.repaintLocks, 0);
    {
        TEditorLock lock(&editor);
        EXPECT_THROW(lock.Release(), std::runtime_error);
        EXPECT_EQ(editor.repaintLocks, 0) << "repaint released even when the redraw fails";
        lock.Release();  // once only
    }
    EXPECT_EQ(editor.redrawLocks, 0);

    EditorEnvironment env;
    SetEditorRedraw(&editor);
    TinyDoc doc;
    TCommands history;
    std::string reported;
    history.SetFatalErrorReporter([&](const std::string& message) { reported = message; });
    history.SetDataFolder(std::filesystem::temp_directory_path() / ("plindoria-lock-" + std::to_string(::getpid())));
    ASSERT_TRUE(history.Do(std::make_unique<AppendCmd>(doc, 1)));
    EXPECT_FALSE(history.SafeUndo());
    EXPECT_FALSE(reported.empty());
    EXPECT_EQ(editor.redrawLocks, 0);
    EXPECT_EQ(editor.repaintLocks, 0);
    std::filesystem::remove_all(std::filesystem::path(history.GetErrorLogPath()).parent_path());
    SetEditorRedraw(nullptr);
}

}  // namespace
