// The document's commands through a router on a real document: each command enabled exactly by
// its rule on no, one, several and a grouped selection, and each step's undo giving back the
// stored bytes; the preview flag holding undo and redo back; the settings commands, the number
// dialogs, the imports; and the font controls' text change as one undoable step.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/base/command_ids.h"
#include "app/document/document.h"
#include "app/commands/documentcommands.h"
#include "app/ribbon/ribbonpreview.h"
#include "app/document/documentpresets.h"
#include "app/ribbon/textformatcmd.h"
#include "app/ribbon/textfontsession.h"
#include "canvas/align.h"
#include "editor/arrangecmds.h"
#include "timeline/docsettings.h"
#include "tests/editor/selection_fixture.h"
#include "tests/support/large_shape_tags.h"
#include "tests/support/ui_services_double.h"
#include "tests/text/font_fixtures.h"
#include "text/font.h"
#include "text/text.h"

namespace {

// Keeps the ids of the messages shown, so a test can assert that a command stayed silent; the
// frame title and canvas calls are swallowed.
class QuietHost final : public IDocumentHost {
public:
    void ShowMessage(uint32_t id, const std::string&, Icon) override { messages.push_back(id); }
    void UpdateFrameTitle(bool) override {}
    void InitCanvasView() override {}
    std::vector<uint32_t> messages;
};

// The selections Arrange can set up; a group is one selected item but has its own value because
// some rules treat it differently from a single object.
enum class Sel { kNone, kOne, kSeveral, kGrouped };
// The expected enabling rules. kSingle and kBreakApart give the same answers for the four
// selections here, but they stand for different conditions, so they stay separate.
enum class Rule { kAny, kMulti, kSingle, kBreakApart, kGroupRoot, kAlways };

const char* Name(Sel s) {
    switch (s) {
    case Sel::kNone: return "none";
    case Sel::kOne: return "one";
    case Sel::kSeveral: return "several";
    case Sel::kGrouped: return "grouped";
    }
    // Reached just for a value outside the enum; it gives the function a result on every path.
    return "";
}

// The expected answer, worked out apart from the command code it checks. For kGroupRoot it is
// false on none and one, and true on several and grouped.
bool Allows(Rule rule, Sel s) {
    switch (rule) {
    case Rule::kAny: return s != Sel::kNone;
    // A group counts as one item, so kGrouped fails here although two squares went into it.
    case Rule::kMulti: return s == Sel::kSeveral;
    case Rule::kSingle: return s == Sel::kOne || s == Sel::kGrouped;
    case Rule::kBreakApart: return s == Sel::kOne || s == Sel::kGrouped;  // a drawn object or a group
    case Rule::kGroupRoot: return s == Sel::kSeveral || s == Sel::kGrouped;
    case Rule::kAlways: return true;
    }
    return false;
}

// Builds the commands on the selection fixture's editor, with their own settings object and
// presets put back to defaults. Tests act through Router() and compare the bytes from State(),
// which cover the document and the stage settings together.
class DocCommands : public SelectionTest {
public:
    // Also called in the middle of a test by the command table, so it has to rebuild everything a
    // command can change. The host is a plain member and keeps its recorded messages across such a
    // call.
    void SetUp() override {
        SelectionTest::SetUp();
        RegisterTextTypes();
        settings = std::make_unique<DocSettings>();
        // The commands get a function that looks the settings up at each call, not a pointer taken
        // once, so the answer follows the unique_ptr.
        cmds = std::make_unique<CDocumentCommands>(*ed, host, [this] { return settings.get(); });
        // Passes the selection and the align operation straight to AlignObjects, so the table's
        // align rows do real work on the document.
        cmds->GetHooks().align = [](const kepCharacterList& s, int32_t op) { return AlignObjects(s, op); };
        // The presets are shared state outside the fixture. Without the reset here and in
        // TearDown, an angle remembered by one test, such as 30, would be the starting value in
        // the next.
        GetDocumentPresets() = DocumentPresets();
    }
    void TearDown() override {
        // The commands go first: their settings lookup reads the fixture's pointer and they were
        // built on the editor, which the base fixture's teardown comes after.
        cmds.reset();
        settings.reset();
        GetDocumentPresets() = DocumentPresets();
        SelectionTest::TearDown();
    }

    // Made afresh for each call, so it points at the current commands even after SetUp has
    // replaced them in the middle of a test.
    CCommandRouter Router() { return CCommandRouter({&cmds->Target()}); }
    // Runs one update pass for the command and returns what its handler set. The overload without
    // an argument is unrelated: it returns the document's bytes.
    CCmdUI State(int id) {
        CCmdUI ui(id);
        Router().Update(ui);
        return ui;
    }
    // Adds to the selection and clears nothing, so an earlier Select in the same test still
    // counts. The flags are set directly on the keys, which is why the editor has to be told
    // afterwards.
    void Select(std::initializer_list<kepCharacterKey*> keys) {
        for (kepCharacterKey* k : keys) k->SetSelected(true);
        ed->OnSelectionChanged();
    }
    // Three squares on the top layer, each in z-order between the others' places, and the
    // selection asked for.
    void Arrange(Sel s) {
        // The squares differ in both coordinates, so with a and c selected each of the six
        // alignments has something to move.
        kepCharacterKey* a = Place(0, 0, 0);
        kepCharacterKey* b = Place(0, 3000, 500);
        kepCharacterKey* c = Place(0, 6000, 1500);
        switch (s) {
        case Sel::kNone: break;
        // The middle square has a neighbour on either side in the stacking order, so one step back
        // and one step forward both have somewhere to go.
        case Sel::kOne: Select({b}); break;
        case Sel::kSeveral: Select({a, c}); break;
        case Sel::kGrouped:
            Select({a, b});
            // A failed ASSERT leaves Arrange but not the test that called it, so a caller that
            // depends on the group has to check HasFatalFailure itself.
            ASSERT_TRUE(GroupSelection());
            ed->OnSelectionChanged();
            ASSERT_EQ(ed->GetSelection().size(), 1u);
            break;
        }
    }
    // The document's bytes with the stage settings.
    std::vector<uint8_t> State() {
        // The stage settings are kept outside these bytes, so they are appended; otherwise a wrong
        // undo of the stage size or colour would go unseen.
        std::vector<uint8_t> b = Bytes();
        for (int32_t v : {settings->canvasWidth, settings->canvasHeight, settings->background}) {
            // Lowest byte first, through an unsigned value so that shifting a negative setting is
            // well defined. A width of 550 (0x226) adds 26 02 00 00 in hex.
            for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
        }
        return b;
    }

    QuietHost host;
    std::unique_ptr<DocSettings> settings;
    std::unique_ptr<CDocumentCommands> cmds;
};

// One command with the rule that should enable it.
struct TableRow {
    int id;
    Rule rule;
    bool mayBeNoOp;  // on a grouped selection the one item may already stand where it goes
};

// Runs each row on each of the four selections. A case ends in one of three ways: not allowed and
// nothing changed, allowed but nothing recorded, or exactly one step whose undo and redo give back
// the exact bytes.
TEST_F(DocCommands, EveryCommandIsEnabledByItsRuleAndItsUndoGivesBackTheBytes) {
    const TableRow rows[] = {
        {ID_EDIT_BACKONE, Rule::kAny, true},          {ID_EDIT_FORWARDONE, Rule::kAny, true},
        {ID_EDIT_SENDTOBACK, Rule::kAny, true},       {ID_EDIT_BRINGTOFRONT, Rule::kAny, true},
        {ID_EDIT_GROUP, Rule::kMulti, false},         {ID_EDIT_UNGROUP, Rule::kBreakApart, false},
        {IDC_GROUP_ROOT, Rule::kGroupRoot, false},    {ID_EDIT_H_MIRROR, Rule::kAny, false},
        {ID_EDIT_V_MIRROR, Rule::kAny, false},        {ID_EDIT_ROTATE_CW, Rule::kAny, false},
        {ID_EDIT_ROTATE_CCW, Rule::kAny, false},      {ID_EDIT_ROTATE_FIRST, Rule::kAny, false},
        {ID_EDIT_ROTATE_FIRST + 7, Rule::kAny, false}, {ID_EDIT_ROTATE_LAST - 1, Rule::kAny, false},
        {ID_EDIT_OPACITY_FIRST + 5, Rule::kSingle, false}, {ID_EDIT_OPACITY_FIRST + 10, Rule::kSingle, false},
        {ID_EDIT_ALIGN_LEFT, Rule::kMulti, false},    {ID_EDIT_ALIGN_CENTER, Rule::kMulti, false},
        {ID_EDIT_ALIGN_RIGHT, Rule::kMulti, false},   {ID_EDIT_ALIGN_TOP, Rule::kMulti, false},
        {ID_EDIT_ALIGN_MIDDLE, Rule::kMulti, false},  {ID_EDIT_ALIGN_BOTTOM, Rule::kMulti, false},
    };
    for (const TableRow& row : rows) {
        for (Sel s : {Sel::kNone, Sel::kOne, Sel::kSeveral, Sel::kGrouped}) {
            SCOPED_TRACE(std::to_string(row.id) + " on " + Name(s));
            // A new document for each case keeps one command's result out of the next. The
            // framework's own SetUp came before the body and its TearDown comes after it, so the
            // calls stay paired.
            TearDown();
            SetUp();
            Arrange(s);
            // Stops the whole table when Arrange failed, since a fatal failure there just returns
            // from Arrange.
            if (HasFatalFailure()) return;
            const std::vector<uint8_t> start = State();
            // Counted after Arrange, so a step recorded while grouping is not taken for the
            // command's own.
            const size_t steps = HistoryCount();
            const bool allowed = Allows(row.rule, s);
            EXPECT_EQ(State(row.id).IsEnabled(), allowed);
            // Execute returns true for a disabled command too: the target claims the id and does
            // nothing. That nothing happened is shown by the history and the bytes below, not by
            // this result.
            EXPECT_TRUE(Router().Execute(row.id));
            if (!allowed) {
                EXPECT_EQ(HistoryCount(), steps);
                EXPECT_EQ(State(), start);
                continue;
            }
            // An allowed command may record nothing in one case: a stacking-order command on a
            // group that already stands where it would go.
            if (HistoryCount() == steps) {
                EXPECT_TRUE(row.mayBeNoOp && s == Sel::kGrouped) << "nothing recorded";
                EXPECT_EQ(State(), start);
                continue;
            }
            EXPECT_EQ(HistoryCount(), steps + 1);
            const std::vector<uint8_t> after = State();
            // A stacking-order step recorded for a group is not required to change the bytes; any
            // other recorded step is.
            if (!(row.mayBeNoOp && s == Sel::kGrouped)) {
                EXPECT_NE(after, start);
            }
            ASSERT_TRUE(ed->GetCommands().Undo());
            EXPECT_EQ(State(), start);
            // The redo is compared as well, because an undo that restores the start could still
            // leave the step unable to repeat its result.
            ASSERT_TRUE(ed->GetCommands().Redo());
            EXPECT_EQ(State(), after);
        }
    }
}

// The preview flag has to block both the enabled state and the execution, since a command can
// arrive without its button being updated first.
TEST_F(DocCommands, UndoAndRedoWaitWhileAPreviewRuns) {
    Arrange(Sel::kOne);
    const std::vector<uint8_t> start = State();
    // Gives the history one step, so that just the preview flag can be what disables undo below.
    ASSERT_TRUE(Router().Execute(ID_EDIT_H_MIRROR));
    const std::vector<uint8_t> mirrored = State();
    std::vector<std::string> calls;
    // Both hooks write to one list, so their order can be checked as well as their number.
    cmds->GetHooks().commitFocusedEdit = [&] { calls.push_back("commit"); };
    cmds->GetHooks().endToolEdit = [&] { calls.push_back("end tool edit"); };

    ed->SetPreviewRunning(true);
    EXPECT_FALSE(State(ID_EDIT_UNDO).IsEnabled());
    Router().Execute(ID_EDIT_UNDO);
    EXPECT_EQ(State(), mirrored);
    // A refused undo must not end the user's running edit either, so neither hook may have been
    // called.
    EXPECT_TRUE(calls.empty());
    ed->SetPreviewRunning(false);
    EXPECT_TRUE(State(ID_EDIT_UNDO).IsEnabled());
    // Nothing has been undone yet, so redo is disabled without any help from the flag.
    EXPECT_FALSE(State(ID_EDIT_REDO).IsEnabled());
    Router().Execute(ID_EDIT_UNDO);
    EXPECT_EQ(State(), start);
    // A focused edit is committed before the tool's edit is ended, once each for the one undo that
    // ran.
    EXPECT_EQ(calls, (std::vector<std::string>{"commit", "end tool edit"}));

    ed->SetPreviewRunning(true);
    // The undo above left a step to redo, so here the flag alone accounts for the disabled state.
    EXPECT_FALSE(State(ID_EDIT_REDO).IsEnabled());
    Router().Execute(ID_EDIT_REDO);
    EXPECT_EQ(State(), start);
    ed->SetPreviewRunning(false);
    Router().Execute(ID_EDIT_REDO);
    EXPECT_EQ(State(), mirrored);
    EXPECT_EQ(calls.size(), 2u);  // redo ends no edit
}

TEST_F(DocCommands, MirrorTwiceGivesBackTheAngles) {
    Arrange(Sel::kOne);
    // Starts from a slanted object: at an angle of 0 a mirror that lost or doubled the angle could
    // go unnoticed.
    Router().Execute(ID_EDIT_ROTATE_FIRST + 4);  // 45
    float sx, sy, ay0, ax0, ay, ax;
    // Angles are compared within 0.001, not as bytes, because they are worked out in floating
    // point.
    ed->GetSelectionTransform(sx, sy, ay0, ax0);
    Router().Execute(ID_EDIT_H_MIRROR);
    Router().Execute(ID_EDIT_H_MIRROR);
    ed->GetSelectionTransform(sx, sy, ay, ax);
    EXPECT_NEAR(ay, ay0, 1e-3);
    EXPECT_NEAR(ax, ax0, 1e-3);
}

// Replaces the number dialog with a hook that records each question and returns the current
// answer. An empty answer stands for Cancel, which has to be told apart from the number 0.
TEST_F(DocCommands, NumberDialogs) {
    Arrange(Sel::kOne);
    std::vector<NumberQuestion> asked;
    std::optional<int32_t> answer;
    // Captures by reference, so the test can change the answer between commands without installing
    // the hook again.
    cmds->GetHooks().askNumber = [&](const NumberQuestion& q) {
        asked.push_back(q);
        return answer;
    };
    const std::vector<uint8_t> start = State();
    const size_t steps = HistoryCount();

    // Rotate: Cancel and 0 change nothing.
    for (std::optional<int32_t> a : {std::optional<int32_t>(), std::optional<int32_t>(0)}) {
        answer = a;
        // The two answers are refused for different reasons, one because nothing was entered and
        // the other because a turn of 0 changes nothing, but neither may leave a step in the
        // history.
        Router().Execute(ID_EDIT_ROTATE);
        EXPECT_EQ(State(), start);
        EXPECT_EQ(HistoryCount(), steps);
    }
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].stringId, kStrRotateSetting);
    EXPECT_EQ(asked[0].low, -179);
    EXPECT_EQ(asked[0].high, 180);
    answer = 30;
    // The last id of the rotate menu's range asks for a number just as ID_EDIT_ROTATE does, and
    // the answer is both applied and remembered.
    Router().Execute(ID_EDIT_ROTATE_LAST);
    EXPECT_EQ(GetDocumentPresets().RememberedRotate(), 30);
    float sx, sy, ay, ax;
    ed->GetSelectionTransform(sx, sy, ay, ax);
    EXPECT_NEAR(ax, 30.0f, 1e-3);
    Router().Execute(ID_EDIT_ROTATE);  // asks again, starting at the remembered angle
    EXPECT_EQ(asked.back().initial, 30);

    // Opacity: 0 is applied.
    answer = 0;
    // Unlike a turn by 0, an opacity of 0 is a real change, so an answer of 0 must not be treated
    // like Cancel.
    Router().Execute(ID_EDIT_OPACITY_LAST);
    EXPECT_EQ(asked.back().stringId, kStrOpacitySetting);
    EXPECT_FLOAT_EQ(ed->GetSelection()[0]->key->cxform.AlphaMult, 0.0f);
    // Cancel after that keeps the applied 0; a handler that read the missing answer as a default
    // value would show here.
    answer.reset();
    Router().Execute(ID_EDIT_OPACITY);
    EXPECT_FLOAT_EQ(ed->GetSelection()[0]->key->cxform.AlphaMult, 0.0f);
}

TEST_F(DocCommands, OpacityMenuChecksTheSelectionsValue) {
    kepCharacterKey* a = Place(0, 0, 0);
    // 35 percent matches none of the fixed menu entries, so the check has to land on the last one,
    // which stands for any other value.
    a->cxform.AlphaMult = 0.35f;
    Select({a});
    for (int id = ID_EDIT_OPACITY_FIRST; id <= ID_EDIT_OPACITY_LAST; ++id) {
        const CCmdUI ui = State(id);
        EXPECT_TRUE(ui.IsEnabled());
        // value_or(-1) keeps a check that was never set apart from one set to 0, so the other
        // entries must be unchecked explicitly.
        EXPECT_EQ(ui.Check().value_or(-1), id == ID_EDIT_OPACITY_LAST ? 1 : 0) << id;
    }
    // No command has run in this test: updating the menu is what stores the selection's 35 as the
    // remembered value.
    EXPECT_EQ(GetDocumentPresets().RememberedOpacity(), 35);
    // Changed on the key without notifying the editor, so the next update has to read the value
    // from the selection itself. At 0.5 the check moves to the entry five after the first.
    a->cxform.AlphaMult = 0.5f;
    EXPECT_EQ(State(ID_EDIT_OPACITY_FIRST + 5).Check().value_or(-1), 1);
    EXPECT_EQ(State(ID_EDIT_OPACITY_LAST).Check().value_or(-1), 0);
}

// Covers the switches that act on the editor's snap and grid state, and a window command that
// depends on one of them.
TEST_F(DocCommands, SnappingAndGridSwitches) {
    TSnapInfo& snap = ed->GetSnapInfo();
    struct Case {
        bool h, v;
        bool after;
    };
    // The two centre flags act as one switch: unless both are on, the command turns both on, and
    // with both on it turns both off. A mixed state therefore takes two clicks to reach off.
    for (const Case c : {Case{true, false, true}, Case{false, true, true}, Case{false, false, true},
                         Case{true, true, false}}) {
        snap.hcenter = c.h;
        snap.vcenter = c.v;
        EXPECT_EQ(State(ID_SNAPTOOBJECT_CENTERALIGNMENT).Check(), std::optional<int>(c.h && c.v ? 1 : 0));
        Router().Execute(ID_SNAPTOOBJECT_CENTERALIGNMENT);
        EXPECT_EQ(snap.hcenter, c.after);
        EXPECT_EQ(snap.vcenter, c.after);
    }
    // Starts with another option set, to show that the grid command flips its own bit and leaves
    // the rest alone.
    snap.options = kSnapObjects;
    Router().Execute(ID_SNAPPING_SNAPTOGRID);
    EXPECT_EQ(snap.options, kSnapObjects | kSnapGrid);
    EXPECT_EQ(State(ID_SNAPPING_SNAPTOGRID).Check(), std::optional<int>(1));
    Router().Execute(ID_SNAPPING_SNAPTOGRID);
    EXPECT_EQ(snap.options, kSnapObjects);
    // Read first and compared with its opposite, so the test does not depend on the default.
    const bool edge = snap.edge;
    Router().Execute(ID_SNAPTOOBJECT_EDGEALIGNMENT);
    EXPECT_EQ(snap.edge, !edge);

    // The grid setting is another window's: not claimed until that window is installed, and
    // enabled only while the grid shows.
    EXPECT_FALSE(cmds->Target().HasCommand(ID_VIEW_GRIDSETTING));
    int opened = 0;
    // Installing the hook is what makes the target claim the id; no new target or router
    // registration is needed.
    cmds->GetHooks().windows[ID_VIEW_GRIDSETTING] = [&] { ++opened; };
    ed->ShowGrid(false);
    EXPECT_FALSE(State(ID_VIEW_GRIDSETTING).IsEnabled());
    // Executed while disabled, so the window must stay closed even when the command arrives
    // anyway.
    Router().Execute(ID_VIEW_GRIDSETTING);
    EXPECT_EQ(opened, 0);
    Router().Execute(ID_VIEW_SHOWGRID);
    EXPECT_TRUE(ed->IsGridShown());
    EXPECT_EQ(State(ID_VIEW_SHOWGRID).Check(), std::optional<int>(1));
    EXPECT_TRUE(State(ID_VIEW_GRIDSETTING).IsEnabled());
    Router().Execute(ID_VIEW_GRIDSETTING);
    EXPECT_EQ(opened, 1);
}

// A command whose window or font hook is not installed has to pass through to the next target
// instead of being swallowed, and must be taken over once the hook is there.
TEST_F(DocCommands, UnclaimedWindowCommandsGoOnToTheNextTarget) {
    CDynamicCommandTarget later;
    std::vector<int> reached;
    // The later target claims the same ids, so its list shows exactly which commands the
    // document's target let through.
    for (int id : {ID_FILE_PRINT1, ID_FILE_EXPORTSVG, ID_COMBO_FONT, ID_FONT_BOLD})
        later.Add(id, [&reached, id] { reached.push_back(id); }, nullptr);
    // Targets are asked in list order, so the document's commands come first and this one sees
    // what they leave.
    CCommandRouter router({&cmds->Target(), &later});
    for (int id : {ID_FILE_PRINT1, ID_FILE_EXPORTSVG, ID_COMBO_FONT, ID_FONT_BOLD}) EXPECT_TRUE(router.Execute(id));
    EXPECT_EQ(reached.size(), 4u);

    bool bold = true;
    std::vector<int> applied;
    cmds->GetHooks().applyFont = [&](int id) { applied.push_back(id); };
    cmds->GetHooks().fontEnabled = [] { return true; };
    cmds->GetHooks().fontBold = [&] { return bold; };
    cmds->GetHooks().fontItalic = [] { return false; };
    // The same router as before now stops at the document's target, since the claim is decided at
    // the time of the call.
    EXPECT_TRUE(router.Execute(ID_FONT_BOLD));
    EXPECT_EQ(applied, std::vector<int>{ID_FONT_BOLD});
    CCmdUI ui(ID_FONT_BOLD);
    router.Update(ui);
    EXPECT_TRUE(ui.IsEnabled());
    EXPECT_EQ(ui.Check(), std::optional<int>(1));
    cmds->GetHooks().fontEnabled = [] { return false; };
    CCmdUI off(ID_FONT_BOLD);
    router.Update(off);
    EXPECT_FALSE(off.IsEnabled());
    // The bold hook still returns true here, so a disabled font button is expected to be unchecked
    // whatever the selection's format is.
    EXPECT_EQ(off.Check(), std::optional<int>(0));
}

// Types text into the stage size boxes. Each case that changes the size is undone, so the next one
// starts again from 550 by 400, which the expected values rely on.
TEST_F(DocCommands, StageSizeEdits) {
    std::string typed;
    std::vector<std::string> written;
    // The first function supplies the box's text and the second receives a value to write back;
    // together they stand in for the ribbon's edit controls.
    SetRibbonSizeEdits({[&](int, std::string& text) {
                            text = typed;
                            return true;
                        },
                        [&](int, int32_t value) { written.push_back(std::to_string(value)); }});
    struct Case {
        int id;
        const char* text;
        int32_t width, height;
        bool rewritten;
    };
    // Covers separators and units ("1,200 px" gives 1200), the limits (5 becomes 10, 99999 becomes
    // 2880) and a number too large for 32 bits, which must end at the upper limit and not wrap
    // round.
    const Case cases[] = {
        {IDC_VIEW_WIDTH, "1,200 px", 1200, 400, false}, {IDC_VIEW_WIDTH, "5", 10, 400, false},
        {IDC_VIEW_WIDTH, "99999", 2880, 400, false},    {IDC_VIEW_WIDTH, "99999999999", 2880, 400, false},
        {IDC_VIEW_WIDTH, "550", 550, 400, true},         {IDC_VIEW_HEIGHT, "300", 550, 300, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        written.clear();
        typed = c.text;
        const std::vector<uint8_t> start = State();
        const size_t steps = HistoryCount();
        Router().Execute(c.id);
        EXPECT_EQ(settings->canvasWidth, c.width);
        EXPECT_EQ(settings->canvasHeight, c.height);
        EXPECT_EQ(written.empty(), !c.rewritten);
        // Typing the current size records no step, but the box is still rewritten with the plain
        // number.
        if (c.rewritten) {
            EXPECT_EQ(written, std::vector<std::string>{"550"});
            EXPECT_EQ(HistoryCount(), steps);
            continue;
        }
        // The editor's own stage size has to follow the setting, not just the setting itself.
        EXPECT_EQ(ed->GetStageSize().x, c.width);
        ASSERT_TRUE(ed->GetCommands().Undo());
        EXPECT_EQ(State(), start);
    }
    // Without the edit nothing happens.
    SetRibbonSizeEdits({});
    Router().Execute(IDC_VIEW_WIDTH);
    EXPECT_EQ(settings->canvasWidth, 550);
}

TEST_F(DocCommands, StageColourFromTheColourDialog) {
    CUiServicesDouble ui;
    ScopedUiServices scoped(ui);
    const std::vector<uint8_t> start = State();
    // An empty answer stands for Cancel and must leave the stage as it was.
    ui.colourAnswers.push_back(std::nullopt);
    Router().Execute(ID_VIEW_BGCOLOR);
    EXPECT_EQ(State(), start);
    ui.colourAnswers.push_back(0x123456u);
    Router().Execute(ID_VIEW_BGCOLOR);
    // Setting and editor hold the same number, with no swap of the colour's bytes between them.
    EXPECT_EQ(settings->background, 0x123456);
    EXPECT_EQ(ed->GetReferenceColor(), 0x123456u);
    ASSERT_TRUE(ed->GetCommands().Undo());
    EXPECT_EQ(State(), start);
}

// The extension is compared without regard to case and taken from the file name alone: the dot in
// "dir.png/a" belongs to a directory, and "png" has no dot at all.
TEST_F(DocCommands, ImportChoosesTheImporterByExtension) {
    const struct {
        const char* path;
        ImageImportKind kind;
    } cases[] = {
        {"a.PNG", ImageImportKind::kPicture}, {"a.jpe", ImageImportKind::kPicture},
        {"a.Jpeg", ImageImportKind::kPicture}, {"a.bmp", ImageImportKind::kPicture},
        {"a.gif", ImageImportKind::kGif},      {"a.tif", ImageImportKind::kNone},
        {"dir.png/a", ImageImportKind::kNone}, {"png", ImageImportKind::kNone},
    };
    for (const auto& c : cases) EXPECT_EQ(ImageImportKindOf(c.path), c.kind) << c.path;

    // A file of another kind is not read at all.
    CUiServicesDouble ui;
    ScopedUiServices scoped(ui);
    // No file is written under this name; the command has to turn it down from the name, without a
    // change or a message.
    ui.fileAnswers.push_back(Path("picture.tif"));
    const std::vector<uint8_t> start = State();
    Router().Execute(ID_RESOURCE_IMPORTIMAGE);
    EXPECT_EQ(State(), start);
    EXPECT_TRUE(host.messages.empty());
}

// Binary mode matters: a text stream on Windows would turn a byte of value 10, which the movie
// below contains, into two bytes. The stream closes on return, so the file is complete before the
// import opens it.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST_F(DocCommands, ImportSwfReadsTheFileBeforeTouchingTheDocument) {
    CUiServicesDouble ui;
    ScopedUiServices scoped(ui);
    int resets = 0;
    bool allowReset = true;
    // Stands for closing the current document. The count shows when the import asks for it, and a
    // result of false stops the import.
    cmds->GetHooks().resetDocument = [&] {
        ++resets;
        return allowReset;
    };
    // Not a movie: said so, and the document stays.
    WriteFile(Path("junk.swf"), {'J', 'U', 'N', 'K', 0, 0, 0, 0, 0});
    ui.fileAnswers.push_back(Path("junk.swf"));
    // The command counts as handled even when the file is refused; the refusal shows in the
    // message box.
    EXPECT_TRUE(Router().Execute(ID_FILE_IMPORTSWF));
    ASSERT_EQ(ui.CallsOf("MessageBox").size(), 1u);
    EXPECT_EQ(ui.CallsOf("MessageBox")[0].text, "Not a swf!");
    EXPECT_EQ(ui.CallsOf("MessageBox")[0].caption, "Import SWF");
    // No reset was asked for, which shows that the file is checked before the document is given
    // up.
    EXPECT_EQ(resets, 0);

    // A movie of one empty frame: the document is replaced by it.
    const std::vector<uint8_t> movie = {'F', 'W', 'S', 10, 22, 0, 0, 0, 0x00, 0,    12,   1,    0,   0x43,
                                        0x02, 0xFF, 0xFF, 0xFF, 0x40, 0, 0, 0};
    WriteFile(Path("empty.swf"), movie);
    // The file is good this time, so the reset is asked for once, and refusing it ends the import
    // without a message.
    allowReset = false;  // the save prompt cancelled
    ui.fileAnswers.push_back(Path("empty.swf"));
    Router().Execute(ID_FILE_IMPORTSWF);
    EXPECT_EQ(resets, 1);
    allowReset = true;
    ui.fileAnswers.push_back(Path("empty.swf"));
    Router().Execute(ID_FILE_IMPORTSWF);
    EXPECT_EQ(resets, 2);
    // Still the one message from the junk file: neither the cancelled nor the completed import
    // adds another.
    EXPECT_EQ(ui.CallsOf("MessageBox").size(), 1u);
    EXPECT_EQ(ed->GetCurrentToolId(), kToolFreeTransform);
    // No file holds the imported movie: the history starts empty and reads modified.
    EXPECT_FALSE(ed->GetCommands().CanUndo());
    EXPECT_TRUE(ed->GetCommands().IsModified());
}

TEST_F(DocCommands, ImportSwfSaysWhatItsBoundsLeftOut) {
    CUiServicesDouble ui;
    ScopedUiServices scoped(ui);
    cmds->GetHooks().resetDocument = [] { return true; };
    // A morph shape whose start crosses itself some two million times is left out of the import,
    // and the user is told once the rest of the movie is in; a movie without one is imported
    // without a word.
    const auto place = swftest::Body().U8(0x02).U16(1).U16(1).Get();
    // A star of 2000 corners joined at a step of 999 crosses itself 2000 * 998 = 1,996,000 times,
    // while the end shape, with a step of 1, does not cross at all. The start alone is thus enough
    // to leave the morph out.
    const std::vector<uint8_t> crossing = swftest::Movie(
        {{46, largeshape::Morph(1, {largeshape::StarPolygon(2000, 999, 3000)}, {largeshape::StarPolygon(2000, 1, 3000)})},
         {2, largeshape::StrokedShape(2, largeshape::ParallelStrokes(3, 100, 0, 0, 1000), 0, 300, 0, 1000)},
         {26, place},
         {1, {}}});
    // Also a morph, so the message has to depend on the work a shape takes and not on its kind.
    const std::vector<uint8_t> plain = swftest::Movie(
        {{46, largeshape::Morph(1, {largeshape::StarPolygon(40, 1, 3000)}, {largeshape::StarPolygon(40, 1, 6000)})},
         {26, place},
         {1, {}}});
    WriteFile(Path("crossing.swf"), crossing);
    WriteFile(Path("plain.swf"), plain);
    // The plain movie goes first, because the recorded calls add up and a message from the other
    // one would hide a wrong one here.
    ui.fileAnswers.push_back(Path("plain.swf"));
    Router().Execute(ID_FILE_IMPORTSWF);
    EXPECT_TRUE(ui.CallsOf("MessageBox").empty());
    ui.fileAnswers.push_back(Path("crossing.swf"));
    Router().Execute(ID_FILE_IMPORTSWF);
    ASSERT_EQ(ui.CallsOf("MessageBox").size(), 1u);
    EXPECT_EQ(ui.CallsOf("MessageBox")[0].text,
              "The movie was imported, but some of its shapes take too much work to build and are missing from it.");
    EXPECT_EQ(ui.CallsOf("MessageBox")[0].caption, "Import SWF");
}

// ---- the font controls' text change ----

class TextFormatCommand : public DocCommands {
public:
    // Adds a text of one run, "Logo" in Arial at size 240, and an instance of it on the stage.
    // Tests change that run and compare the bytes with those taken before.
    void SetUp() override {
        DocCommands::SetUp();
        auto t = std::make_unique<kepText>();
        // The library takes ownership; the raw pointer kept here is valid as long as the
        // document's library holds the text.
        text = lib->Add(std::move(t));
        TECharFormat f;
        f.face = u"Arial";
        f.size = 240;
        text->paragraphs.push_back(std::make_unique<CParagraph>(&text->GetEditor(), 1, 0, 0, 0, 0, 0));
        text->paragraphs.back()->AppendRun(std::make_unique<TERun>(f, u"Logo"));
        // Layout comes before the records, so the text is in a settled state when a test takes its
        // starting bytes.
        text->UpdateLayout();
        text->UpdateRecords();
        key = Clip(0)->AddInstance(text, Translate(100, 100), kepCxform(), 0, nullptr);
        // The format the controls showed before a change, which the command maker takes along with
        // the new one.
        old = f;
    }
    void TearDown() override {
        fontLib.reset();
        DocCommands::TearDown();
    }
    // Reads the live text, not a copy, so it shows a change as soon as it is applied; at() throws
    // if the run is gone instead of reading past the end.
    int32_t RunSize() const { return text->paragraphs.at(0)->runs.at(0)->format.size; }

    kepText* text = nullptr;
    kepCharacterKey* key = nullptr;
    TECharFormat old;
    std::unique_ptr<kepLibrary> fontLib = std::make_unique<kepLibrary>();
};

// Each way of having nothing to do gives a null command: no selection, a selection without text,
// equal formats, or no new format. The caller must therefore check for null before adding a step.
TEST_F(TextFormatCommand, NothingToChange) {
    TECharFormat next = old;
    next.size = 480;
    EXPECT_EQ(MakeTextFormatCommand(*ed, fontLib.get(), &next, &old, kTEMaskSize), nullptr);  // nothing selected
    Select({Place(0, 0, 0)});
    EXPECT_EQ(MakeTextFormatCommand(*ed, fontLib.get(), &next, &old, kTEMaskSize), nullptr);  // no text
    EXPECT_EQ(MakeTextFormatCommand(*ed, fontLib.get(), &old, &old, kTEMaskSize), nullptr);
    EXPECT_EQ(MakeTextFormatCommand(*ed, fontLib.get(), nullptr, &old, kTEMaskSize), nullptr);
    EXPECT_EQ(keeper->GetLibrary(), lib);
}

TEST_F(TextFormatCommand, OneUndoGivesBackTheTextAndTakesTheFontCopyAway) {
    // A face read from a font file, in the application's font library.
    fonttest::Font3Spec spec;
    spec.name = "Stored Face";
    spec.glyphs.push_back({u'L', {}, 512});
    auto stored = std::make_unique<kepFont>();
    stored->SetData(fonttest::BuildDefineFont3(spec));
    ASSERT_TRUE(stored->ReadSwfDefineFont3(true));
    ASSERT_TRUE(stored->IsStored());
    // The face is put in the application's library, not the document's, so applying it makes a
    // copy in the document necessary.
    fontLib->Add(std::move(stored));

    Select({key});
    const std::vector<uint8_t> start = Bytes();
    const size_t objects = lib->GetCount();
    TECharFormat next = old;
    next.face = u"Stored Face";
    next.size = 480;
    // The mask names the face alone, yet the size is expected to change too, since next differs
    // from old in both.
    TCommandPtr cmd = MakeTextFormatCommand(*ed, fontLib.get(), &next, &old, kTEMaskFace);
    ASSERT_NE(cmd, nullptr);
    EXPECT_EQ(keeper->GetLibrary(), lib);  // the document's library is back
    // The change is already in the document when the maker returns, before anything has gone into
    // the history.
    EXPECT_EQ(RunSize(), 480);
    ASSERT_EQ(lib->GetCount(), objects + 1);
    EXPECT_EQ(lib->GetAt(0)->GetType(), kepObjFont);  // the copy went to the front
    // Wrapped because the change has been made already; handing over the bare command would have
    // DoCommand apply it again.
    ASSERT_TRUE(ed->DoCommand(std::make_unique<CCmdAlreadyDone>(std::move(cmd))));
    ASSERT_TRUE(ed->GetCommands().Undo());
    // The font copy belongs to the same step as the text change, so one undo removes both.
    EXPECT_EQ(lib->GetCount(), objects);
    EXPECT_EQ(RunSize(), 240);
    EXPECT_EQ(Bytes(), start);
}

TEST_F(TextFormatCommand, AThrowingStepLeavesTheDocumentAndItsLibrary) {
    Select({key});
    const std::vector<uint8_t> start = Bytes();
    TECharFormat next = old;
    next.size = 480;
    // Stands for a text tool that fails while being asked for the selection's format, in the
    // middle of building the command.
    const SelectionFormatQuery throwing = [](TECharFormat&) -> uint32_t { throw std::runtime_error("tool gone"); };
    EXPECT_THROW(MakeTextFormatCommand(*ed, fontLib.get(), &next, &old, kTEMaskSize, throwing), std::runtime_error);
    EXPECT_EQ(keeper->GetLibrary(), lib);
    EXPECT_EQ(Bytes(), start);
    // A library lent before stays lent.
    kepLibrary other;
    // What has to come back after the throw is the library that was in place before the call, not
    // always the document's own.
    keeper->SetLibrary(&other);
    EXPECT_THROW(MakeTextFormatCommand(*ed, fontLib.get(), &next, &old, kTEMaskSize, throwing), std::runtime_error);
    EXPECT_EQ(keeper->GetLibrary(), &other);
    // The other library is a local variable, so the keeper must let go of it before the test
    // returns.
    keeper->SetLibrary(nullptr);
}

TEST_F(TextFormatCommand, AChangeShownOutsideTheHistoryIsUndoneWithTheStep) {
    Select({key});
    const std::vector<uint8_t> start = Bytes();
    // The text shows bold, put there outside the history; the tool reports it.
    const SelectionFormatQuery shown = [this](TECharFormat& f) {
        f = old;
        f.bold = 1;
        return kTEMaskAll;
    };
    TECharFormat next = old;
    next.size = 360;
    TCommandPtr cmd = MakeTextFormatCommand(*ed, fontLib.get(), &next, &old, kTEMaskSize, shown);
    ASSERT_NE(cmd, nullptr);
    EXPECT_EQ(RunSize(), 360);
    // Called on the command itself, without the history, to show that the command alone carries
    // what is needed to get back to the starting bytes.
    ASSERT_TRUE(cmd->Unexecute());
    EXPECT_EQ(Bytes(), start);
}

// ---- the text font dialog's changes ----

class TextFontSession : public TextFormatCommand {
public:
    // Puts a one-glyph font file face into the application's library. The ASSERT in it ends just
    // this helper, so a test goes on after a failure here.
    void AddStoredFace(const char* name, bool bold) {
        fonttest::Font3Spec spec;
        spec.name = name;
        if (bold) spec.flags |= 0x01;
        spec.glyphs.push_back({u'L', {}, 512});
        auto stored = std::make_unique<kepFont>();
        stored->SetData(fonttest::BuildDefineFont3(spec));
        ASSERT_TRUE(stored->ReadSwfDefineFont3(true));
        fontLib->Add(std::move(stored));
    }
    const TECharFormat& RunFormat(const kepText* t) const { return t->paragraphs.at(0)->runs.at(0)->format; }
    // Fills in the one field named and leaves the others at zero, with an empty face unless one is
    // given. That exposes a session reading more than the named field: the bold change below
    // carries size 0, and the text must still be at 720 afterwards.
    static TECharFormat With(uint32_t field, int32_t value, std::u16string face = {}) {
        TECharFormat f;
        f.face = std::move(face);
        f.size = f.bold = f.italic = f.spacing = 0;
        if (field == kTEMaskSize) f.size = value;
        if (field == kTEMaskBold) f.bold = value;
        if (field == kTEMaskItalic) f.italic = value;
        if (field == kTEMaskSpacing) f.spacing = value;
        return f;
    }
};

TEST_F(TextFontSession, SizeFaceAndBoldAreOneUndoStepWithTheFontCopy) {
    AddStoredFace("Stored Face", true);
    Select({key});
    const std::vector<uint8_t> start = Bytes();
    const size_t objects = lib->GetCount();
    const size_t steps = ed->GetCommands().GetCount();
    {
        // The block ends the session before the checks that follow, so they also show that closing
        // after a Commit takes nothing back.
        CTextFontSession session(*ed, fontLib.get(), old);
        ASSERT_TRUE(session.Change(kTEMaskSize, With(kTEMaskSize, 720)));
        ASSERT_TRUE(session.Change(kTEMaskFace, With(kTEMaskFace, 0, u"Stored Face")));
        ASSERT_TRUE(session.Change(kTEMaskBold, With(kTEMaskBold, 1)));
        // Shown at once, nothing in the history yet, the copy in the library once.
        EXPECT_EQ(RunFormat(text).size, 720);
        EXPECT_EQ(RunFormat(text).face, u"Stored Face");
        EXPECT_EQ(RunFormat(text).bold, 1);
        EXPECT_EQ(ed->GetCommands().GetCount(), steps);
        // Three changes were shown, two of them after the face was chosen or with it, but the
        // library has grown by one object.
        EXPECT_EQ(lib->GetCount(), objects + 1);
        ASSERT_TRUE(session.Commit());
        EXPECT_FALSE(session.HasPending());
    }
    EXPECT_EQ(keeper->GetLibrary(), lib);
    // The three changes become one step, so a single undo has to take back size, face and bold
    // together.
    ASSERT_EQ(ed->GetCommands().GetCount(), steps + 1);
    ASSERT_EQ(lib->GetCount(), objects + 1);
    EXPECT_EQ(lib->GetAt(0)->GetType(), kepObjFont);
    // Taken after the commit, so the redo can be compared with the exact bytes, font copy
    // included.
    const std::vector<uint8_t> changed = Bytes();

    ASSERT_TRUE(ed->GetCommands().SafeUndo());
    EXPECT_EQ(Bytes(), start);  // text and library as they were, the font copy gone
    EXPECT_EQ(lib->GetCount(), objects);
    ASSERT_TRUE(ed->GetCommands().SafeRedo());
    EXPECT_EQ(Bytes(), changed);
    EXPECT_EQ(RunFormat(text).bold, 1);
}

TEST_F(TextFontSession, CancelAndClosingGiveBackTheBytes) {
    AddStoredFace("Stored Face", true);
    Select({key});
    const std::vector<uint8_t> start = Bytes();
    const size_t steps = ed->GetCommands().GetCount();
    {
        CTextFontSession session(*ed, fontLib.get(), old);
        session.Change(kTEMaskFace, With(kTEMaskFace, 0, u"Stored Face"));
        session.Change(kTEMaskSpacing, With(kTEMaskSpacing, 200));
        session.Change(kTEMaskItalic, With(kTEMaskItalic, 1));
        EXPECT_NE(Bytes(), start);
        session.Cancel();
        EXPECT_EQ(Bytes(), start);
        // Cancel has dropped the pending changes, so a Commit after it has nothing to record and
        // says so.
        EXPECT_FALSE(session.Commit());
    }
    {
        // Closing is tried in a session of its own, since the first has already been put back by
        // Cancel.
        CTextFontSession session(*ed, fontLib.get(), old);
        session.Change(kTEMaskSize, With(kTEMaskSize, 300));
    }  // closed without OK or Cancel
    EXPECT_EQ(Bytes(), start);
    EXPECT_EQ(ed->GetCommands().GetCount(), steps);
    EXPECT_EQ(keeper->GetLibrary(), lib);
}

TEST_F(TextFontSession, OnlyTheFirstSelectedTextChanges) {
    auto second = std::make_unique<kepText>();
    kepText* other = lib->Add(std::move(second));
    other->paragraphs.push_back(std::make_unique<CParagraph>(&other->GetEditor(), 1, 0, 0, 0, 0, 0));
    other->paragraphs.back()->AppendRun(std::make_unique<TERun>(old, u"Two"));
    other->UpdateLayout();
    other->UpdateRecords();
    kepCharacterKey* otherKey = Clip(0)->AddInstance(other, Translate(3000, 100), kepCxform(), 0, nullptr);
    // Both texts start at size 240, so after the change the sizes alone tell which of them was
    // touched.
    Select({key, otherKey});
    CTextFontSession session(*ed, fontLib.get(), old);
    ASSERT_TRUE(session.Change(kTEMaskSize, With(kTEMaskSize, 500)));
    ASSERT_TRUE(session.Commit());
    // The order of the selection is looked up, not assumed: whichever text comes first must be at
    // 500 and the other still at 240.
    EXPECT_EQ(RunFormat(ed->GetSelection()[0]->key->GetObject() == text ? text : other).size, 500);
    EXPECT_EQ(RunFormat(ed->GetSelection()[0]->key->GetObject() == text ? other : text).size, 240);
}

TEST_F(TextFontSession, NoTextNoChange) {
    CTextFontSession nothing(*ed, fontLib.get(), old);
    EXPECT_FALSE(nothing.Change(kTEMaskSize, With(kTEMaskSize, 500)));
    Select({Place(0, 0, 0)});
    CTextFontSession shape(*ed, fontLib.get(), old);
    EXPECT_FALSE(shape.Change(kTEMaskBold, With(kTEMaskBold, 1)));
    // A change that names no field is refused as well, and the refused changes leave nothing for
    // Commit to record.
    EXPECT_FALSE(shape.Change(0, old));
    EXPECT_FALSE(shape.Commit());
}

}  // namespace
