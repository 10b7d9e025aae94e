// The window-free half of the program's shell: string table, zoom arithmetic, titles, looks and
// command routing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/base/command_ids.h"
#include "app/commands/commandrouting.h"
#include "app/base/frametitle.h"
#include "app/base/looks.h"
#include "app/base/strings.h"
#include "app/ribbon/zoom.h"
#include "editor/shapeeditor.h"

namespace {

// A missing id gives an empty text, not a null pointer: EXPECT_STREQ would fail on null against
// "". Among the missing ids, 182 and 61444 lie right behind the known 181 and 61443, so a lookup
// that answers with a neighbour's text is caught.
TEST(StringTable, LooksUpTextsAndAnswersEmptyForMissingIds) {
    EXPECT_STREQ(LoadString(172), "Layer");
    EXPECT_STREQ(LoadString(181), "Effect");
    EXPECT_STREQ(LoadString(198), "'%s' is not a valid Plindoria document!");
    EXPECT_STREQ(LoadString(61443), "Untitled");
    EXPECT_TRUE(HasString(57344));
    for (int missing : {-1, 0, 139, 182, 61444, 1 << 30}) {
        EXPECT_FALSE(HasString(missing)) << missing;
        EXPECT_STREQ(LoadString(missing), "") << missing;
    }
}

// The colour pickers' and the resource import's texts under their own numbers, where a table of
// translations by number finds them.
TEST(StringTable, PickerAndImportTextsHaveTheirNumbers) {
    const struct {
        int id;
        const char* text;
    } cases[] = {{243, "More Colors..."},
                 {225, "Click to apply"},
                 {226, "Drag mouse to pick color"},
                 {228, "Filter by category"},
                 {217, "SWF files (*.swf)"}};
    for (const auto& c : cases) EXPECT_STREQ(LoadString(c.id), c.text) << c.id;
}

// A command's string holds a status text and a tooltip in one entry. A text without the two parts
// comes back whole from both functions, so the caller need not look first.
TEST(StringTable, CommandStringsSplitIntoStatusAndTooltip) {
    EXPECT_EQ(TooltipPart(LoadString(ID_VIEW_ZOOMIN)), "Zoom In");
    EXPECT_EQ(StatusPart(LoadString(ID_VIEW_ZOOMIN)), "Zoom in");
    EXPECT_EQ(TooltipPart("plain"), "plain");
    EXPECT_EQ(StatusPart("plain"), "plain");
    // Every zoom preset has its caption.
    EXPECT_EQ(TooltipPart(LoadString(ID_VIEW_ZOOM_FIRST)), "10%");
    EXPECT_EQ(TooltipPart(LoadString(ID_VIEW_ZOOM_LAST)), "1000%");
}

// Only the first %s takes the argument and a later one stays as text. %% becomes a single percent
// sign, and a lone % at the end is kept rather than read past.
TEST(StringTable, OneArgumentFormatReplacesTheFirstPercentS) {
    struct Case {
        const char* format;
        const char* argument;
        const char* expected;
    };
    const Case cases[] = {
        {"Failed to save document: %s", "No space", "Failed to save document: No space"},
        {"%s and %s", "a", "a and %s"},
        {"100%% of %s", "x", "100% of x"},
        {"trailing %", "x", "trailing %"},
        {"no conversion", "x", "no conversion"},
        {"%s", "%s%%", "%s%%"},  // the argument is never re-read
    };
    for (const auto& c : cases) EXPECT_EQ(FormatOneArgument(c.format, c.argument), c.expected) << c.format;
}

TEST(ZoomFacts, StepsPresetsAndFit) {
    // The step is a tenth of the current zoom, not ten fixed points: 0.33 gives 33 * 1.1 = 36.3,
    // rounded to 36.
    EXPECT_EQ(ZoomInPercent(1.0), 110);
    EXPECT_EQ(ZoomOutPercent(1.0), 90);
    EXPECT_EQ(ZoomInPercent(0.33), 36);
    // A wheel delta of 120 moves by a twentieth of the current zoom and its sign gives the
    // direction, so 100 becomes 105 or 95.
    EXPECT_EQ(WheelZoomPercent(1.0, 120), 105);
    EXPECT_EQ(WheelZoomPercent(1.0, -120), 95);
    EXPECT_EQ(WheelZoomPercent(0.1, -120), 10);  // 9.5 + 0.5 rounds back to 10
    // Two pixels come off each window dimension and the smaller ratio wins: 1000 / 550 is about
    // 1.82, 600 / 400 is 1.5, so the height decides.
    EXPECT_EQ(FitPercent(FitScale(1002, 602, 550, 400)), 150);
    EXPECT_DOUBLE_EQ(FitScale(1002, 602, 550, 400), 1.5);
    // Sizes without area give no fit rather than a division by zero.
    EXPECT_EQ(FitScale(1002, 602, 0, 400), 0.0);
    // A width of 2 leaves nothing once the two pixels are off, so it counts as a size without
    // area.
    EXPECT_EQ(FitScale(2, 602, 550, 400), 0.0);
    // Huge scales saturate instead of overflowing.
    EXPECT_EQ(ZoomInPercent(1e300), INT32_MAX);

    EXPECT_EQ(ZoomPresetScale(ID_VIEW_ZOOM_FIRST), 0.1);
    EXPECT_EQ(ZoomPresetScale(ID_VIEW_ZOOM_100), 1.0);
    // The preset ids are consecutive. The first ten climb by 10 points up to 100%, so offset 10 is
    // the first one beyond it, 150%.
    EXPECT_EQ(ZoomPresetScale(ID_VIEW_ZOOM_FIRST + 10), 1.5);
    EXPECT_EQ(ZoomPresetScale(ID_VIEW_ZOOM_LAST), 10.0);
    // An id past the range answers 0, which stands for "not a preset", since no preset has that
    // scale.
    EXPECT_EQ(ZoomPresetScale(ID_VIEW_ZOOM_LAST + 1), 0.0);
    // Every preset reaches the editor as its own percent, none a point lower.
    const int32_t percents[kZoomPresetCount] = {10,  20,  30,  40,  50,  60,  70,  80,  90,  100,
                                                150, 200, 300, 400, 500, 600, 700, 800, 900, 1000};
    // Scales such as 0.7 have no exact binary form. A product that comes out just below a whole
    // number would lose a point if it were cut off, so each preset is checked.
    for (int i = 0; i < kZoomPresetCount; ++i)
        EXPECT_EQ(ZoomPresetPercent(ID_VIEW_ZOOM_FIRST + i), percents[i]) << i;
    EXPECT_EQ(ZoomPresetPercent(ID_VIEW_ZOOMIN), 0);
    // Two scales match while they are less than one percentage point apart: 0.0099 still matches,
    // 0.01 no longer does.
    EXPECT_TRUE(ZoomMatches(1.1, 1.1 + 0.0099));
    EXPECT_FALSE(ZoomMatches(1.1, 1.11));
}

// SetZoom takes a percentage while GetZoom returns a scale, the unit the step functions expect.
// Each step therefore reads a scale and writes a percentage; mixing them up is off by a factor of
// 100.
TEST(ZoomFacts, EditorKeepsTheStepResultsWithinItsRange) {
    TShapeEditor editor;
    editor.SetClientSize(1000, 600);
    editor.SetZoom(100);
    editor.SetZoom(ZoomInPercent(editor.GetZoom()));
    EXPECT_EQ(editor.GetZoomPercent(), 110);
    editor.SetZoom(10);
    editor.SetZoom(WheelZoomPercent(editor.GetZoom(), -120));
    EXPECT_EQ(editor.GetZoomPercent(), 10);
    editor.SetZoom(1000);
    // The step function knows no upper limit: from scale 10.0 it asks for 1100, and the editor
    // holds the zoom at 1000.
    editor.SetZoom(ZoomInPercent(editor.GetZoom()));
    EXPECT_EQ(editor.GetZoomPercent(), 1000);
}

TEST(FrameTitles, PathOrTitleWithTheModifiedMarkInsideTheBrackets) {
    EXPECT_EQ(FrameTitle(), "Zarvek Plindoria");
    EXPECT_EQ(MakeFrameTitle(FrameTitle(), "", "Untitled", false), "Zarvek Plindoria - [Untitled]");
    EXPECT_EQ(MakeFrameTitle(FrameTitle(), "", "Untitled", true), "Zarvek Plindoria - [Untitled*]");
    // Given a path, the brackets show it in full and the title argument is not used.
    EXPECT_EQ(MakeFrameTitle(FrameTitle(), "/home/u/shop.pdz", "shop.pdz", true),
              "Zarvek Plindoria - [/home/u/shop.pdz*]");
}

TEST(Looks, PaneColoursAndOutOfRangeIds) {
    EXPECT_EQ(LookPaneColors(377)[3], 0xBC7D4Au);
    EXPECT_EQ(LookPaneColors(377)[5], 0xE8CDBCu);
    EXPECT_EQ(LookPaneColors(378)[0], 0xDEDBD7u);
    EXPECT_EQ(LookPaneColors(379)[0], 0xEAE7E3u);
    EXPECT_EQ(LookPaneColors(380)[5], 0xDBCCC5u);
    for (int id : {377, 378, 379, 380}) {
        EXPECT_EQ(NormalizeLook(id), id);
        EXPECT_EQ(LookPaneColors(id)[4], 0xFFFFFFu);
    }
    // 376 and 381 lie just outside the range 377 to 380. An unknown id falls back to 377 for the
    // id and the colours alike, and -377 shows that the sign is not dropped.
    for (int id : {0, 371, 376, 381, -377, 1 << 30}) {
        EXPECT_EQ(NormalizeLook(id), 377) << id;
        EXPECT_EQ(LookPaneColors(id), LookPaneColors(377)) << id;
    }
}

// A target that records what ran and answers updates from its table.
struct Recorder {
    std::string name;
    // Shared by the recorders of a test and not owned, so one list shows which target ran and in
    // what order.
    std::vector<std::string>* log;
    bool enableDelete = true;
    void OnRun(int id) { log->push_back(name + ":" + std::to_string(id)); }
    void OnUpdateDisable(CCmdUI& ui) { ui.Enable(false); }
    // Sets the check only and leaves the enabled state alone, so the state expected for a zoom
    // preset below comes from the router.
    void OnUpdateCheck(CCmdUI& ui) { ui.SetCheck(1); }
    void OnUpdateDelete(CCmdUI& ui) { ui.Enable(enableDelete); }
};

// Running and updating are two separate searches along the same list: each takes the first row
// that has its own kind of handler and passes over rows where that handler is null.
TEST(CommandRouting, FirstHandlerRunsAndFirstUpdateHandlerDecides) {
    std::vector<std::string> log;
    Recorder canvas{"canvas", &log}, view{"view", &log}, doc{"doc", &log}, frame{"frame", &log};
    // The canvas and the document both handle Delete; only the document says how it looks.
    static const CommandEntry<Recorder> kCanvas[] = {
        {ID_EDIT_DELETE, ID_EDIT_DELETE, &Recorder::OnRun, nullptr},
    };
    static const CommandEntry<Recorder> kView[] = {
        {ID_VIEW_ZOOM_FIRST, ID_VIEW_ZOOM_LAST, &Recorder::OnRun, &Recorder::OnUpdateCheck},
        {ID_VIEW_ZOOMIN, ID_VIEW_ZOOMIN, &Recorder::OnRun, nullptr},
    };
    static const CommandEntry<Recorder> kDoc[] = {
        {ID_EDIT_DELETE, ID_EDIT_DELETE, &Recorder::OnRun, &Recorder::OnUpdateDelete},
        {ID_EDIT_GROUP, ID_EDIT_GROUP, nullptr, &Recorder::OnUpdateDisable},
        {ID_VIEW_ZOOMIN, ID_VIEW_ZOOMIN, nullptr, &Recorder::OnUpdateDisable},
    };
    static const CommandEntry<Recorder> kFrame[] = {
        {ID_EDIT_GROUP, ID_EDIT_GROUP, &Recorder::OnRun, nullptr},
    };
    CTableCommandTarget<Recorder> t1(canvas, kCanvas, std::size(kCanvas));
    CTableCommandTarget<Recorder> t2(view, kView, std::size(kView));
    CTableCommandTarget<Recorder> t3(doc, kDoc, std::size(kDoc));
    CTableCommandTarget<Recorder> t4(frame, kFrame, std::size(kFrame));
    // The order of the list is the order of the search, and a null target in it is skipped.
    CCommandRouter router({&t1, nullptr, &t2, &t3, &t4});

    EXPECT_TRUE(router.Execute(ID_EDIT_DELETE));
    EXPECT_TRUE(router.Execute(ID_VIEW_ZOOM_FIRST + 3));
    EXPECT_TRUE(router.Execute(ID_EDIT_GROUP));  // an update row alone does not take the command
    EXPECT_FALSE(router.Execute(ID_APP_ABOUT));
    // The document also handles Delete but is not reached, as the canvas took it. The view logs
    // 33081, the id that was sent, not the first id of its row's range.
    EXPECT_EQ(log, (std::vector<std::string>{"canvas:32802", "view:33081", "frame:32780"}));

    struct Case {
        int id;
        bool enabled;
        // Empty means that no handler set a check, which is different from a check set to 0.
        std::optional<int> check;
    };
    // Changed after t3 was built and still expected to take effect, so the target has to refer to
    // the recorder and not hold a copy.
    doc.enableDelete = false;
    const Case cases[] = {
        {ID_EDIT_DELETE, false, std::nullopt},   // the document's update handler decides
        {ID_VIEW_ZOOM_FIRST, true, 1},           // range update handler
        {ID_VIEW_ZOOMIN, false, std::nullopt},   // a later update handler still decides
        {ID_EDIT_GROUP, false, std::nullopt},
        {ID_APP_ABOUT, false, std::nullopt},     // nobody handles it
    };
    // Group comes out disabled here although Execute ran it above: Execute does not ask the update
    // handlers.
    for (const auto& c : cases) {
        CCmdUI ui(c.id);
        router.Update(ui);
        EXPECT_EQ(ui.IsEnabled(), c.enabled) << c.id;
        EXPECT_EQ(ui.Check(), c.check) << c.id;
    }
    // A handler without an update handler anywhere means enabled.
    static const CommandEntry<Recorder> kOnlyRun[] = {{ID_APP_ABOUT, ID_APP_ABOUT, &Recorder::OnRun, nullptr}};
    CTableCommandTarget<Recorder> t5(frame, kOnlyRun, std::size(kOnlyRun));
    CCommandRouter withAbout({&t1, &t5});
    CCmdUI about(ID_APP_ABOUT);
    // Disabled beforehand, so the test passes only if the router itself enables the command, not
    // because of a starting state.
    about.Enable(false);
    withAbout.Update(about);
    EXPECT_TRUE(about.IsEnabled());
}

TEST(CommandRouting, DynamicHandlersReplaceAndRemove) {
    CDynamicCommandTarget target;
    int runs = 0;
    target.Add(ID_APP_ABOUT, [&] { ++runs; }, [](CCmdUI& ui) { ui.SetText("About..."); });
    target.Add(ID_APP_ABOUT, [&] { runs += 10; }, nullptr);
    CCommandRouter router({&target});
    EXPECT_TRUE(router.Execute(ID_APP_ABOUT));
    // The second Add replaced the whole entry: 10 and not 11 shows that the first run handler is
    // gone, and the missing text below shows the same of its update handler.
    EXPECT_EQ(runs, 10);
    CCmdUI ui(ID_APP_ABOUT);
    router.Update(ui);
    EXPECT_TRUE(ui.IsEnabled());
    EXPECT_FALSE(ui.Text().has_value());
    // A handler that removes itself while running is safe.
    target.Add(ID_HELP_ONLINE, [&] { target.Remove(ID_HELP_ONLINE); ++runs; }, nullptr);
    // The handler still uses its captured reference to runs after Remove, so the target must keep
    // the function alive until the call returns.
    EXPECT_TRUE(router.Execute(ID_HELP_ONLINE));
    EXPECT_FALSE(router.Execute(ID_HELP_ONLINE));
    EXPECT_EQ(runs, 11);
}

}  // namespace
