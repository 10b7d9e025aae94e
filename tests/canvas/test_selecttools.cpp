// The arrow, point and lasso tools driven through the canvas input with scripted mouse messages
// on a fake canvas window, over the small two-layer document of the selection tests (100 %, so
// the canvas pixel (x, y) is the logical point (20x, 20y)).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "canvas/designinput.h"
#include "canvas/fakecanvas.h"
#include "canvas/lassotool.h"
#include "canvas/selectiontool.h"
#include "canvas/subselectiontool.h"
#include "canvas/toolfactory.h"
#include "editor/shapeeditor.h"
#include "editor/subject.h"
#include "editor/subjectnames.h"
#include "geometry/bezier.h"
#include "geometry/planarshape.h"
#include "platform/vk.h"
#include "text/textobj.h"
#include "tests/editor/selection_fixture.h"
#include "timeline/layer.h"

namespace {

// Drives the selection, subselection and lasso tools with scripted gestures and checks the model,
// the history and the current tool afterwards. The fixture queues the moves and the release in the
// fake window first and then sends the press, because a drag reads its remaining messages while
// the press is still being handled. Many tests take the document's bytes and the history position
// before a gesture, then undo and compare, so a gesture has to be recorded completely. The last
// test goes around the input and dispatches the drag events to the tool itself, to look at the
// state in the middle of a drag.
std::unique_ptr<kepLineStyle> Pen() { return std::make_unique<kepLineStyle>(20, kepColor(0, 0, 0, 255)); }

// A drawing of stroked lines (each a path of its own before merging).
std::unique_ptr<kepShape> Lines(std::initializer_list<std::pair<POINT, POINT>> lines)
{
    // The first line becomes the result and the later ones are merged into it, so an empty list
    // returns null.
    std::unique_ptr<kepShape> all;
    for (const auto& [a, b] : lines) {
        auto s = std::make_unique<kepShape>();
        s->MakeLine(a, b, Pen());
        if (!all) all = std::move(s);
        else all->Merge(*s);
    }
    return all;
}

// The subselection tests need both parts of this shape: the fill gives an interior to press on
// when picking the drawing, and two edges meet at a corner, so EdgesAt gives 2 there.
std::unique_ptr<kepShape> OutlinedRect(const RECT& r)
{
    auto s = std::make_unique<kepShape>();
    auto fill = std::make_unique<kepFillStyle>(kepFillSolid);
    fill->color = kepColor(0, 200, 0, 255);
    s->MakeRect(r, std::move(fill), Pen());
    return s;
}

// The pointers are borrowed from the shape's own paths; attached parts are left out. An edit, undo
// or redo can replace the edges, so collect them again after a change instead of keeping the
// vector.
std::vector<const v2::Edge*> AllEdges(const kepShape& s)
{
    std::vector<const v2::Edge*> out;
    for (const v2::Path* p = s.firstPath; p != nullptr; p = p->next)
        for (const v2::Edge* e = p->first; e != nullptr; e = e->next) out.push_back(e);
    return out;
}

// Unlike AllEdges this also descends into the attached parts, so a curve is counted whether it
// lies in the drawing itself or in a selected part lifted out of it.
size_t CurvedEdges(const kepShape& s)
{
    size_t n = 0;
    for (const v2::Edge* e : AllEdges(s)) n += e->straight ? 0 : 1;
    for (const auto& part : s.Attached()) n += CurvedEdges(*part);
    return n;
}

// Compares coordinates exactly and counts an edge once even if both of its ends lie on p. Attached
// parts are not searched, so a corner that went into a selected part counts as 0 here.
size_t EdgesAt(const kepShape& s, const POINT& p)
{
    size_t n = 0;
    for (const v2::Edge* e : AllEdges(s)) n += (e->start == p || e->end == p) ? 1 : 0;
    return n;
}

}  // namespace

class SelectToolsTest : public SelectionTest {
public:
    void SetUp() override
    {
        SelectionTest::SetUp();
        // The factory has to be in place before CreateTools, which builds the tools from it.
        SetToolFactory(&MakeStandardTools);
        ed->SetToolsWindow(&window);
        ed->CreateTools();
        ed->SetToolsWindow(&window);
        input = std::make_unique<CDesignInput>(window, clipboard);
        // Whatever the window sends comes back into the same input, as with a real window
        // procedure. The lambda holds this and reads input when called, so it must not run after
        // TearDown has reset input.
        window.onSend = [this](const CanvasMsg& m) { input->OnWndMsg(m); };
        ed->SwitchTool(kToolSelection);
    }
    void TearDown() override
    {
        // Teardown runs from the outside in: the input goes first, then the tools while the editor
        // and the window still exist, and the base fixture last.
        input.reset();
        ed->GetTools().DeleteAll();
        InstallStandardTools();  // back to the test program's own (RegisterEngine)
        SelectionTest::TearDown();
    }

    // Puts the shape on layer 1, whose clip takes ownership, and tells the editor, as the model
    // changed behind its back. The returned pointer is borrowed; tests go on using it after undo
    // and redo, which swap the edges inside the drawing and not the drawing itself.
    kepShape* SetDrawing(std::unique_ptr<kepShape> s)
    {
        Clip(1)->SetShape(std::move(s));
        ed->OnSelectionChanged();
        return Clip(1)->GetShape();
    }
    // Sets a lasting state, not a keystroke: the keys stay down through all following gestures
    // until the next call, so a test releases them with Keys(false, false).
    void Keys(bool shift, bool ctrl)
    {
        window.keysDown.clear();
        if (shift) window.keysDown.insert(VK_SHIFT);
        if (ctrl) window.keysDown.insert(VK_CONTROL);
    }
    bool Send(uint32_t code, uintptr_t w = 0, intptr_t l = 0) { return input->OnWndMsg(CanvasMsg{code, w, l}); }
    // A press and release without movement.
    void Click(POINT p)
    {
        // The release is queued before the press is sent, since the press handler may enter the
        // drag loop and read the script before it returns.
        window.Queue(CM_LBUTTONUP, 0, MakePointParam(p.x, p.y));
        Send(CM_LBUTTONDOWN, MK_LBUTTON, MakePointParam(p.x, p.y));
        // A press that starts no drag leaves the release unread; without this the next gesture
        // would read it as its own.
        window.script.clear();
    }
    // A press at the first point, moves through the others, release at the last.
    void Drag(std::initializer_list<POINT> path)
    {
        // The path needs at least one point. With exactly one, no move is queued and the release
        // falls on the press, as in Click.
        const POINT first = *path.begin();
        POINT last = first;
        for (const POINT& p : path) {
            // Compares addresses, not coordinates, so a path that comes back to its starting point
            // still gets that move.
            if (&p == path.begin()) continue;
            window.QueueMove(p.x, p.y);
            last = p;
        }
        window.Queue(CM_LBUTTONUP, 0, MakePointParam(last.x, last.y));
        Send(CM_LBUTTONDOWN, MK_LBUTTON, MakePointParam(first.x, first.y));
        window.script.clear();
    }
    std::ptrdiff_t Current() { return ed->GetCommands().GetCurrent(); }
    // Gives up when Undo fails, so it cannot spin, but may then stop above the position. Callers
    // have to check Current() themselves.
    void UndoTo(std::ptrdiff_t position)
    {
        while (Current() > position && ed->GetCommands().Undo()) {
        }
    }
    // Both accessors dereference the cast unchecked, so they are valid only while the standard
    // tools exist, between SetUp and TearDown.
    CToolSubselection& Sub() { return *dynamic_cast<CToolSubselection*>(ed->GetTools().GetAt(kToolSubselection)); }
    CToolLasso& Lasso() { return *dynamic_cast<CToolLasso*>(ed->GetTools().GetAt(kToolLasso)); }

    CFakeCanvasWindow window;
    CFakeClipboard clipboard;
    // Declared after the window and the clipboard it is built on, so it is destroyed before them
    // even without TearDown.
    std::unique_ptr<CDesignInput> input;
};

// ---- the curve helpers ----------------------------------------------------------------------

TEST(QuadControlThroughTest, ControlPointsThroughThePointer)
{
    struct Case {
        POINT s, e;
        double t;
        POINT p, want;
    };
    // For (100, -100) at t = 0.25, x is (100 − 62.5) / 0.375 = 100 and y is −100 / 0.375 =
    // −266.67, which truncates to −266 where rounding down would give −267. The NaN row matters
    // because ordered comparisons with NaN are false: a guard asking for t <= 0 or t >= 1 would
    // let it through.
    const Case cases[] = {
        // At t = 0.5: C = 2P − (S + E) / 2.
        {{0, 0}, {1000, 0}, 0.5, {500, 400}, {500, 800}},
        {{0, 0}, {1000, 0}, 0.5, {500, 0}, {500, 0}},
        // At t = 0.25: C = (P − 0.5625 S − 0.0625 E) / 0.375, truncated toward zero.
        {{0, 0}, {1000, 0}, 0.25, {250, 300}, {500, 800}},
        {{0, 0}, {1000, 0}, 0.25, {100, -100}, {100, -266}},
        // Far outside the 32-bit range the result is held at its ends.
        {{0, 0}, {0, 0}, 1e-6, {2000000000, -2000000000}, {INT32_MAX, INT32_MIN}},
        // A parameter outside 0 .. 1 gives the chord's midpoint, never a division by zero.
        {{0, 0}, {1000, 600}, 0.0, {5, 5}, {500, 300}},
        {{0, 0}, {1000, 600}, 1.0, {5, 5}, {500, 300}},
        {{0, 0}, {1000, 600}, std::nan(""), {5, 5}, {500, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "t=" << c.t << " p=" << c.p.x << "," << c.p.y);
        const POINT got = QuadControlThrough(c.s, c.e, c.t, c.p);
        EXPECT_EQ(got.x, c.want.x);
        EXPECT_EQ(got.y, c.want.y);
    }
}

TEST(QuadControlThroughTest, BendsOnlyStrictlyInsideTheEdge)
{
    const v2::Edge line(POINT{0, 0}, POINT{1000, 0}, 0, 0);
    struct Case {
        POINT p;
        bool bends;
    };
    // On an edge 1000 long the points at x = 1 and x = 999 give about t = 0.001 and 0.999 and
    // still bend. The two ends, and points that project beyond them, do not.
    const Case cases[] = {
        {{500, 10}, true}, {{1, 0}, true}, {{999, 0}, true},
        {{0, 0}, false},   {{1000, 0}, false}, {{-40, 0}, false}, {{1040, 5}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x << "," << c.p.y);
        // Starts outside the valid range, so a call that returns true without writing t fails the
        // checks below. What t holds after a false result is left open.
        double t = -1;
        EXPECT_EQ(BendParameter(line, c.p, t), c.bends);
        if (c.bends) {
            // The margin keeps t away from 0 and 1, where the divisor 2t(1 − t) in the control
            // point formula vanishes.
            EXPECT_GE(t, 1e-6);
            EXPECT_LE(t, 1 - 1e-6);
        }
    }
    double t = 0;
    // The point lies 30 off the line, yet t comes from its projection: 250 of 1000 is 0.25.
    ASSERT_TRUE(BendParameter(line, POINT{250, 30}, t));
    EXPECT_NEAR(t, 0.25, 1e-3);
}

// ---- Selection tool -------------------------------------------------------------------------

TEST_F(SelectToolsTest, ClickShiftClickAndEmptyClick)
{
    kepCharacterKey* a = Place(0, 1000, 1000);  // pixels (50, 50)-(100, 100)
    kepCharacterKey* b = Place(0, 3000, 1000);  // pixels (150, 50)-(200, 100)
    ed->OnSelectionChanged();

    Click(POINT{75, 75});
    EXPECT_TRUE(Selected(a));
    EXPECT_FALSE(Selected(b));
    Keys(true, false);
    Click(POINT{175, 75});
    EXPECT_TRUE(Selected(a));
    EXPECT_TRUE(Selected(b));

    // A press on one of two selected objects keeps both with Shift, and only that one without.
    Click(POINT{75, 75});
    EXPECT_TRUE(Selected(a));
    EXPECT_TRUE(Selected(b));
    Keys(false, false);
    Click(POINT{175, 75});
    EXPECT_FALSE(Selected(a));
    EXPECT_TRUE(Selected(b));

    Click(POINT{300, 250});
    EXPECT_TRUE(ed->GetSelection().empty());
    EXPECT_EQ(ed->GetCurrentToolId(), kToolSelection);
}

TEST_F(SelectToolsTest, MarqueeEnclosesRightwardAndTouchesLeftward)
{
    kepCharacterKey* a = Place(0, 1000, 1000);  // pixels (50, 50)-(100, 100)
    kepCharacterKey* b = Place(0, 3000, 1000);  // pixels (150, 50)-(200, 100)
    ed->OnSelectionChanged();
    struct Case {
        const char* what;
        POINT from, to;
        bool shift, preselectA;
        bool a, b;
    };
    // The second and third rows span the same rectangle, x 90 to 160 and y 40 to 120, which cuts
    // into both objects and encloses neither. Only the horizontal direction differs, so it alone
    // decides between taking both and taking none.
    const Case cases[] = {
        {"rightward around A", {40, 40}, {120, 120}, false, false, true, false},
        {"leftward touching both", {160, 120}, {90, 40}, false, false, true, true},
        {"rightward touching B, enclosing nothing", {90, 40}, {160, 120}, false, false, false, false},
        {"rightward around B replaces A", {140, 40}, {210, 110}, false, true, false, true},
        {"rightward around B with Shift adds", {140, 40}, {210, 110}, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears Shift and the selection left by the previous case, so the rows do not depend on
        // their order.
        Keys(false, false);
        ed->UnselectAll();
        if (c.preselectA) ed->SelectKey(a, false);
        Keys(c.shift, false);
        Drag({c.from, POINT{(c.from.x + c.to.x) / 2, (c.from.y + c.to.y) / 2}, c.to});
        EXPECT_EQ(Selected(a), c.a);
        EXPECT_EQ(Selected(b), c.b);
    }
}

TEST_F(SelectToolsTest, MoveIsOneUndoStep)
{
    kepCharacterKey* a = Place(0, 1000, 1000);
    ed->OnSelectionChanged();
    Click(POINT{75, 75});
    ASSERT_TRUE(Selected(a));
    // Taken after the selecting click, so whatever that click recorded is not counted as part of
    // the move.
    const auto before = Bytes();
    const std::ptrdiff_t at = Current();

    Drag({POINT{75, 75}, POINT{80, 78}, POINT{85, 80}});
    // The pointer goes from (75, 75) to (85, 80), which is 10 and 5 pixels or 200 and 100 logical
    // units. The middle point is off the straight line and must leave no trace in the result.
    EXPECT_EQ(a->matrix.TranslateX, 1200);
    EXPECT_EQ(a->matrix.TranslateY, 1100);
    EXPECT_EQ(Current(), at + 1);
    ASSERT_TRUE(ed->GetCommands().Undo());
    EXPECT_EQ(Bytes(), before);
}

TEST_F(SelectToolsTest, MovingOneKeySnapsItsCentreNotThePointer)
{
    kepCharacterKey* a = Place(0, 1000, 1000);  // pixels (50, 50)-(100, 100), centre (75, 75)
    scene->verticalGuides.push_back(2000);      // pixel x 100
    ed->ShowRuler(true);
    ed->GetSnapInfo().options = kSnapRulerGuides;
    ed->OnSelectionChanged();
    Click(POINT{60, 60});
    ASSERT_TRUE(Selected(a));
    // The pointer ends 18 pixels from the guide, the centre 3 pixels: the centre lands on it.
    Drag({POINT{60, 60}, POINT{70, 65}, POINT{82, 70}});
    // The drag is 22 by 10 pixels, taking the centre from (75, 75) to (97, 85). The snap adds 3
    // pixels in x, so x is 1000 + 25 · 20 = 1500, while y has no guide and gets 1000 + 10 · 20 =
    // 1200.
    EXPECT_EQ(a->matrix.TranslateX, 1500);
    EXPECT_EQ(a->matrix.TranslateY, 1200);
}

TEST_F(SelectToolsTest, CtrlCopyIsOneUndoStepAndSelectsTheCopies)
{
    kepShape* drawing = SelectionTest::Drawing();  // left square at pixels (0, 200)-(50, 250)
    kepCharacterKey* a = Place(0, 1000, 1000);
    ed->OnSelectionChanged();
    Click(POINT{75, 75});
    Keys(true, false);
    Click(POINT{25, 225});
    ASSERT_TRUE(Selected(a));
    ASSERT_EQ(drawing->Attached().size(), 1u);
    // Kept for comparing addresses only; do not read through it after the drag, when the part is
    // no longer attached.
    kepShape* sourcePart = drawing->Attached()[0].get();
    const auto before = Bytes();
    const std::ptrdiff_t at = Current();

    Keys(false, true);
    Drag({POINT{75, 75}, POINT{75, 100}, POINT{75, 125}});
    Keys(false, false);

    EXPECT_EQ(Current(), at + 1);
    EXPECT_FALSE(Selected(a));
    // The copy goes to the current layer's frame (the part's layer, made current by its selection).
    std::vector<kepCharacterKey*> copies;
    for (size_t layer = 0; layer < 2; ++layer)
        for (const auto& k : Clip(layer)->keys)
            if (k.get() != a) copies.push_back(k.get());
    ASSERT_EQ(copies.size(), 1u);
    kepCharacterKey* copy = copies[0];
    EXPECT_EQ(copy->clip, keeper->GetCurrentFrameClip());
    EXPECT_TRUE(Selected(copy));
    // The drag goes straight down by 50 pixels, so the copy keeps x and gets y = 1000 + 50 · 20 =
    // 2000.
    EXPECT_EQ(copy->matrix.TranslateX, 1000);
    EXPECT_EQ(copy->matrix.TranslateY, 2000);
    // The source part went back into its drawing; the selected part is the moved copy.
    ASSERT_EQ(drawing->Attached().size(), 1u);
    EXPECT_NE(drawing->Attached()[0].get(), sourcePart);
    // The copied key and the copied part; the two originals are no longer selected.
    EXPECT_EQ(ed->GetSelection().size(), 2u);

    ASSERT_TRUE(ed->GetCommands().Undo());
    EXPECT_EQ(Bytes(), before);
    EXPECT_EQ(Clip(0)->keys.size() + Clip(1)->keys.size(), 1u);
}

TEST_F(SelectToolsTest, BendFollowsThePointerAndUndoes)
{
    // A stroke from pixel (50, 100) to (250, 100).
    kepShape* drawing = SetDrawing(Lines({{POINT{1000, 2000}, POINT{5000, 2000}}}));
    const auto before = Bytes();
    const std::ptrdiff_t at = Current();

    // Nothing is selected and the press falls on the middle of the stroke, well away from its
    // ends, so the drag bends the edge instead of moving it.
    Drag({POINT{150, 100}, POINT{150, 120}, POINT{150, 140}});
    EXPECT_EQ(Current(), at + 1);
    EXPECT_TRUE(ed->GetSelection().empty());
    ASSERT_EQ(CurvedEdges(*drawing), 1u);
    // Searches the drawing's own edges only. CurvedEdges also counts attached parts, so the null
    // check below proves that the curve stayed in the drawing.
    const v2::Edge* curve = nullptr;
    for (const v2::Edge* e : AllEdges(*drawing))
        if (!e->straight) curve = e;
    ASSERT_NE(curve, nullptr);
    // Through (3000, 2800) at t = 0.5: C = 2P − (S + E) / 2.
    EXPECT_NEAR(curve->control.x, 3000, 2);
    // With the pointer at y = 140 · 20 = 2800 this is 2 · 2800 − 2000 = 3600.
    EXPECT_NEAR(curve->control.y, 3600, 2);
    // The control point may be off by 2, but the curve must pass exactly through the pointer's
    // height: 0.25 · 2000 + 0.5 · 3600 + 0.25 · 2000 = 2800.
    EXPECT_EQ(QuadBezier(curve->start, curve->control, curve->end).PointAt(0.5).y, 2800);

    ASSERT_TRUE(ed->GetCommands().Undo());
    EXPECT_EQ(Bytes(), before);
}

TEST_F(SelectToolsTest, PressOnAnEdgeEndSelectsInsteadOfBending)
{
    kepShape* drawing = SetDrawing(Lines({{POINT{1000, 2000}, POINT{5000, 2000}}}));
    // Exactly at the stroke's start: t = 0, no bend; the press selects the stroke and moves it.
    Drag({POINT{50, 100}, POINT{50, 110}, POINT{50, 120}});
    EXPECT_EQ(CurvedEdges(*drawing), 0u);
    ASSERT_EQ(drawing->Attached().size(), 1u);
    RECT b{};
    drawing->Attached()[0]->GetBounds(b, kepTransformSpec{BoundsMode::Box, kepMatrix()});
    // Moved down 20 pixels, from 2000 to 2400. Top and bottom are equal because this box follows
    // the horizontal line itself and leaves out the pen's width.
    EXPECT_EQ(b.top, 2400);
    EXPECT_EQ(b.bottom, 2400);
}

TEST_F(SelectToolsTest, DoubleClickTakesTheConnectedStrokeRun)
{
    // Two joined strokes and a separate one.
    kepShape* drawing = SetDrawing(Lines({{POINT{1000, 2000}, POINT{3000, 2000}},
                                          {POINT{3000, 2000}, POINT{3000, 4000}},
                                          {POINT{6000, 2000}, POINT{7000, 2000}}}));
    const auto before = Bytes();
    Send(CM_LBUTTONDBLCLK, MK_LBUTTON, MakePointParam(100, 100));
    ASSERT_EQ(drawing->Attached().size(), 1u);
    const kepShape& run = *drawing->Attached()[0];
    EXPECT_EQ(AllEdges(run).size(), 2u);
    EXPECT_EQ(EdgesAt(run, POINT{3000, 2000}), 2u);
    ASSERT_EQ(AllEdges(*drawing).size(), 1u);
    // The separate stroke stays behind. Adding its two x values, 6000 + 7000, makes the check
    // independent of the edge's direction.
    EXPECT_EQ(AllEdges(*drawing)[0]->start.x + AllEdges(*drawing)[0]->end.x, 13000);
    ASSERT_TRUE(ed->GetCommands().Undo());
    EXPECT_EQ(Bytes(), before);
}

TEST_F(SelectToolsTest, DoubleClickOnAFillOnlyUnselects)
{
    kepShape* drawing = SelectionTest::Drawing();
    kepCharacterKey* a = Place(0, 6000, 1000);
    ed->OnSelectionChanged();
    // Gives the double-click something to unselect; otherwise the single history step expected
    // below would not appear.
    ed->SelectKey(a, false);
    const std::ptrdiff_t at = Current();
    Send(CM_LBUTTONDBLCLK, MK_LBUTTON, MakePointParam(25, 225));  // inside the left square, far from its edges
    EXPECT_FALSE(Selected(a));
    EXPECT_TRUE(drawing->Attached().empty());
    EXPECT_EQ(Current(), at + 1);  // the unselection only
}

// A double-click on a text starts its edit at that point (the tool leaves it to the canvas); on
// a stroke the tool still takes the run of strokes.
TEST_F(SelectToolsTest, DoubleClickOnATextEditsItAndOnAStrokeTakesTheRun)
{
    kepShape* drawing = SetDrawing(Lines({{POINT{1000, 5000}, POINT{3000, 5000}}, {POINT{3000, 5000}, POINT{3000, 5600}}}));
    auto* text = lib->Add(std::make_unique<kepText>());
    text->textType = kepTextEdit;
    text->editInfo.font = lib->GetFont(u"Arial", false, false);
    text->editInfo.height = 600;
    text->editInfo.initialText = u"MMMM";
    text->bounds = RECT{0, 0, 4000, 1200};
    text->UpdateLayout();
    text->UpdateRecords();
    kepCharacterKey* key = Clip(0)->AddInstance(text, Translate(1000, 1000), kepCxform(), 0, nullptr);
    ed->OnSelectionChanged();
    std::vector<std::pair<kepCharacterKey*, POINT>> edits;
    input->Hooks().beginEditText = [&](kepCharacterKey* k, const POINT& at) { edits.emplace_back(k, at); };
    // A pixel on a letter.
    std::optional<POINT> onLetter;
    // Scans the text's box in pixels: it is placed at (1000, 1000) and measures 4000 by 1200, so x
    // runs from 50 to 250 and y from 50 to 110. Searching for a hit avoids depending on where the
    // font's outlines fall.
    for (int32_t y = 50; y < 110 && !onLetter; ++y)
        for (int32_t x = 50; x < 250 && !onLetter; ++x) {
            const kepCharacter* hit = ed->HitTestFrame(POINT{x, y});
            if (hit != nullptr && hit->key == key) onLetter = POINT{x, y};
        }
    ASSERT_TRUE(onLetter.has_value());
    EXPECT_TRUE(Send(CM_LBUTTONDBLCLK, MK_LBUTTON, MakePointParam(onLetter->x, onLetter->y)));
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].first, key);
    // ScreenToLogical takes twentieths of a pixel, while the hit test above takes whole pixels,
    // hence the factor 20.
    EXPECT_EQ(edits[0].second, ed->ScreenToLogical(POINT{onLetter->x * 20, onLetter->y * 20}));
    EXPECT_EQ(ed->GetCurrentToolId(), kToolText);

    // Starting the edit switched to the text tool, so the selection tool has to be brought back
    // for the stroke.
    ed->SwitchTool(kToolSelection);
    Send(CM_LBUTTONDBLCLK, MK_LBUTTON, MakePointParam(100, 250));  // on the first stroke
    EXPECT_EQ(edits.size(), 1u);
    ASSERT_EQ(drawing->Attached().size(), 1u);
    EXPECT_EQ(AllEdges(*drawing->Attached()[0]).size(), 2u);
}

TEST_F(SelectToolsTest, AnswersTheCanvasQueries)
{
    IEditorTool* tool = ed->GetCurrentTool();
    // Starts with bits set, so a result of 0 shows that the tool writes the value and does not
    // merely leave it alone.
    uint32_t flags = 0xFFFF;
    tool->QueryCapabilities(flags);
    EXPECT_EQ(flags, 0u);

    kepCharacterKey* a = Place(0, 1000, 1000);
    SetDrawing(Lines({{POINT{1000, 4000}, POINT{5000, 4000}}}));
    (void)a;
    struct Case {
        POINT at;
        int32_t cursor;
    };
    // One point inside the placed object, one on the stroke at (3000, 4000), and one over empty
    // canvas.
    const Case cases[] = {{{75, 75}, 109}, {{150, 200}, 134}, {{300, 280}, 108}};
    for (const Case& c : cases) {
        // The message carries the window and the hit code but no position, so the pointer has to
        // be set on the window beforehand.
        window.cursor = c.at;
        window.cursorIds.clear();
        Send(CM_SETCURSOR, WindowParam(&window), MakePointParam(static_cast<int32_t>(HT_CLIENT), CM_MOUSEMOVE));
        ASSERT_FALSE(window.cursorIds.empty());
        EXPECT_EQ(window.cursorIds.back(), c.cursor);
    }
}

// ---- Subselection tool ----------------------------------------------------------------------

TEST_F(SelectToolsTest, SharedAnchorMovesEveryEdgeInOneStep)
{
    // Pixels (50, 50)-(150, 150).
    kepShape* drawing = SetDrawing(OutlinedRect(RECT{1000, 1000, 3000, 3000}));
    ed->SwitchTool(kToolSubselection);
    Click(POINT{100, 100});  // picks the drawing
    ASSERT_EQ(Sub().GetEditedShape(), drawing);
    const auto before = Bytes();
    const std::ptrdiff_t at = Current();
    ASSERT_EQ(EdgesAt(*drawing, POINT{1000, 1000}), 2u);

    Drag({POINT{50, 50}, POINT{45, 48}, POINT{40, 45}});
    EXPECT_EQ(Current(), at + 1);
    // None left at the old corner and two at the new one: both edges moved together and the
    // outline did not tear open.
    EXPECT_EQ(EdgesAt(*drawing, POINT{1000, 1000}), 0u);
    EXPECT_EQ(EdgesAt(*drawing, POINT{800, 900}), 2u);
    EXPECT_EQ(Sub().GetEditedShape(), drawing);  // stays picked after its own edit

    ASSERT_TRUE(ed->GetCommands().Undo());
    EXPECT_EQ(Bytes(), before);
}

TEST_F(SelectToolsTest, DraggingAStraightEdgeMakesACurve)
{
    kepShape* drawing = SetDrawing(OutlinedRect(RECT{1000, 1000, 3000, 3000}));
    ed->SwitchTool(kToolSubselection);
    Click(POINT{100, 100});
    const auto before = Bytes();
    ASSERT_EQ(CurvedEdges(*drawing), 0u);

    Drag({POINT{100, 50}, POINT{100, 40}, POINT{100, 30}});
    ASSERT_EQ(CurvedEdges(*drawing), 1u);
    for (const v2::Edge* e : AllEdges(*drawing)) {
        if (e->straight) continue;
        EXPECT_NEAR(e->control.x, 2000, 2);
        // The edge from y = 1000 is pulled through pixel y 30, which is 600, so the control point
        // is at 2 · 600 − 1000 = 200.
        EXPECT_NEAR(e->control.y, 200, 2);
    }
    ASSERT_TRUE(ed->GetCommands().Undo());
    EXPECT_EQ(Bytes(), before);
}

TEST_F(SelectToolsTest, ControlPointMovesByTheDrag)
{
    auto oval = std::make_unique<kepShape>();
    oval->MakeOval(RECT{1000, 1000, 3000, 3000}, std::make_unique<kepFillStyle>(kepFillSolid), Pen());
    kepShape* drawing = SetDrawing(std::move(oval));
    const v2::Edge* curve = nullptr;
    for (const v2::Edge* e : AllEdges(*drawing))
        if (!e->straight && curve == nullptr) curve = e;
    ASSERT_NE(curve, nullptr);
    // Copied by value, because the drag edits the drawing and the edge pointer must not be relied
    // on afterwards.
    const POINT control = curve->control, start = curve->start, end = curve->end;
    ed->SwitchTool(kToolSubselection);
    Click(POINT{100, 100});
    const auto before = Bytes();
    const std::ptrdiff_t at = Current();

    // The division drops up to 19 units, so the press may miss the control point slightly. The
    // tool has to add the drag's distance, 5 and 4 pixels or 100 and 80 units, rather than put the
    // point under the pointer.
    const POINT press{control.x / 20, control.y / 20};
    Drag({press, POINT{press.x + 3, press.y + 3}, POINT{press.x + 5, press.y + 4}});
    EXPECT_EQ(Current(), at + 1);
    bool moved = false;
    // The ends must be unchanged, but they may come back swapped, so both directions are accepted.
    for (const v2::Edge* e : AllEdges(*drawing))
        moved |= !e->straight && e->control == POINT{control.x + 100, control.y + 80} &&
                 ((e->start == start && e->end == end) || (e->start == end && e->end == start));
    EXPECT_TRUE(moved);
    ASSERT_TRUE(ed->GetCommands().Undo());
    EXPECT_EQ(Bytes(), before);
}

TEST_F(SelectToolsTest, WholeDrawingMoves)
{
    kepShape* drawing = SetDrawing(OutlinedRect(RECT{1000, 1000, 3000, 3000}));
    ed->SwitchTool(kToolSubselection);
    const auto before = Bytes();
    // No click comes first: this one press both picks the drawing and starts moving it. The drag
    // of 20 by 10 pixels takes the corner (1000, 1000) to (1400, 1200).
    Drag({POINT{100, 100}, POINT{110, 100}, POINT{120, 110}});
    EXPECT_EQ(Sub().GetEditedShape(), drawing);
    EXPECT_EQ(EdgesAt(*drawing, POINT{1400, 1200}), 2u);
    ASSERT_TRUE(ed->GetCommands().Undo());
    EXPECT_EQ(Bytes(), before);
}

TEST_F(SelectToolsTest, GuideDragsChangeNothing)
{
    SetDrawing(OutlinedRect(RECT{1000, 1000, 3000, 3000}));
    auto guide = std::make_unique<BezierRing>();
    guide->AddNode(1000, 5000, 3);
    guide->AddNode(3000, 5000, 4);
    guide->AddNode(5000, 5000, 3);
    scene->layers[0]->guides.push_back(std::move(guide));
    ed->SwitchTool(kToolSubselection);
    const auto before = Bytes();
    const std::ptrdiff_t at = Current();

    Drag({POINT{150, 250}, POINT{150, 260}, POINT{150, 270}});  // the path
    EXPECT_NE(Sub().GetGuidePath(), nullptr);
    Drag({POINT{50, 250}, POINT{60, 260}, POINT{70, 270}});  // its first node
    EXPECT_EQ(Bytes(), before);
    EXPECT_EQ(Current(), at);
}

TEST_F(SelectToolsTest, PointLinksAreDroppedWhenTheDocumentMovesOn)
{
    kepShape* drawing = SetDrawing(OutlinedRect(RECT{1000, 1000, 3000, 3000}));
    ed->SwitchTool(kToolSubselection);
    Click(POINT{100, 100});
    Drag({POINT{50, 50}, POINT{40, 45}});
    ASSERT_EQ(Sub().GetEditedShape(), drawing);

    // Undo swaps the drawing's edges: whatever the tool pointed at is gone.
    ASSERT_TRUE(ed->GetCommands().Undo());
    EXPECT_EQ(Sub().GetEditedShape(), nullptr);
    // Emptied first, so the check sees only what this one Paint call draws.
    window.painter.ops.clear();
    Sub().Paint(window.painter);
    EXPECT_TRUE(window.painter.ops.empty());
    // Redo as well.
    Click(POINT{100, 100});
    ASSERT_EQ(Sub().GetEditedShape(), drawing);
    ASSERT_TRUE(ed->GetCommands().Redo());
    EXPECT_EQ(Sub().GetEditedShape(), nullptr);
    // A drag from the old corner now starts from a fresh pick, never through a stale edge.
    const auto beforeDrag = Bytes();
    // Redo put the corner back at (800, 900), which is pixel (40, 45). A further 10 by 5 pixels up
    // and left brings it to (600, 800).
    Drag({POINT{40, 45}, POINT{30, 40}});
    EXPECT_EQ(EdgesAt(*drawing, POINT{600, 800}), 2u);
    ASSERT_TRUE(ed->GetCommands().Undo());
    EXPECT_EQ(Bytes(), beforeDrag);

    // "Select" drops it too, and so does a press on empty canvas.
    Click(POINT{100, 100});
    ASSERT_EQ(Sub().GetEditedShape(), drawing);
    // The pick has to be dropped inside this call, as it is checked straight afterwards with no
    // message in between.
    NotifySubject(kSubjectSelect, 0);
    EXPECT_EQ(Sub().GetEditedShape(), nullptr);
    Click(POINT{100, 100});
    ASSERT_EQ(Sub().GetEditedShape(), drawing);
    window.painter.ops.clear();
    Sub().Paint(window.painter);
    // The counterpart of the empty painting above: it shows that Paint does draw while a drawing
    // is picked.
    EXPECT_FALSE(window.painter.ops.empty());  // its handles
    Click(POINT{300, 280});
    EXPECT_EQ(Sub().GetEditedShape(), nullptr);
}

// ---- Lasso tool -----------------------------------------------------------------------------

TEST_F(SelectToolsTest, LassoClickAndSinglePointDoNothing)
{
    SelectionTest::Drawing();
    ed->SwitchTool(kToolLasso);
    const auto before = Bytes();
    const std::ptrdiff_t at = Current();
    Click(POINT{25, 225});
    // Calls the tool directly to give it a drag that begins and ends on one point with no move
    // between, which leaves too little for an area.
    Lasso().OnDragBegin(0, 25, 225);
    Lasso().OnDragEnd(0, 25, 225);
    EXPECT_TRUE(Lasso().GetPoints().empty());
    EXPECT_EQ(Bytes(), before);
    EXPECT_EQ(Current(), at);
    EXPECT_EQ(ed->GetCurrentToolId(), kToolLasso);
    EXPECT_EQ(MakeLassoArea({POINT{0, 0}}), nullptr);
}

TEST_F(SelectToolsTest, LassoSelectsInsideAndHandsOverOnlyWhenSomethingIsTaken)
{
    kepShape* drawing = SelectionTest::Drawing();  // squares at pixels (0, 200)-(50, 250) and (100, 200)-(150, 250)
    ed->SwitchTool(kToolLasso);

    // Around nothing: the tool stays.
    Drag({POINT{200, 20}, POINT{260, 20}, POINT{260, 80}, POINT{200, 80}});
    EXPECT_TRUE(ed->GetSelection().empty());
    EXPECT_EQ(ed->GetCurrentToolId(), kToolLasso);

    // An open outline around the left square (closed back to its start).
    const auto before = Bytes();
    // The closing side runs along y = 190, above the square, so the loop encloses pixels 0 to 50
    // but stays clear of the second square at x = 100. The negative x values also have to survive
    // being packed into the message.
    Drag({POINT{70, 190}, POINT{70, 270}, POINT{-10, 270}, POINT{-10, 190}});
    ASSERT_EQ(drawing->Attached().size(), 1u);
    RECT b{};
    drawing->Attached()[0]->GetBounds(b, kepTransformSpec{BoundsMode::Exact, kepMatrix()});
    EXPECT_EQ(b.left, 0);
    EXPECT_EQ(b.right, 1000);
    EXPECT_EQ(ed->GetCurrentToolId(), kToolSelection);
    ASSERT_TRUE(ed->GetCommands().Undo());
    EXPECT_EQ(Bytes(), before);
}

TEST_F(SelectToolsTest, LassoStartsNoDragWhereTheFrameCannotBeEdited)
{
    SelectionTest::Drawing();
    struct Case {
        const char* what;
        bool visible, locked;
    };
    const Case cases[] = {{"locked", true, true}, {"hidden", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scene->layers[0]->visible = c.visible;
        scene->layers[0]->faded = c.locked;
        ed->SwitchTool(kToolLasso);
        const int32_t captures = window.captures;
        // Queued by hand because Drag empties the script at its end, and the number of messages
        // left unread is what shows that no drag loop ran.
        window.QueueMove(60, 60);
        window.Queue(CM_LBUTTONUP, 0, MakePointParam(60, 60));
        Send(CM_LBUTTONDOWN, MK_LBUTTON, MakePointParam(-10, 190));
        EXPECT_EQ(window.captures, captures);
        EXPECT_EQ(window.script.size(), 2u);  // nothing read
        window.script.clear();
    }
}

// ---- random drags ---------------------------------------------------------------------------

TEST_F(SelectToolsTest, RandomDragsUndoToTheSameBytes)
{
    SetDrawing(OutlinedRect(RECT{1000, 1000, 3000, 3000}));
    Clip(1)->GetShape()->Merge(*Lines({{POINT{500, 4000}, POINT{4000, 4500}}, {POINT{4000, 4500}, POINT{5000, 2000}}}));
    Place(0, 4000, 1000);
    // A zero matrix, and below it one with no height; neither can be inverted, so the tools have
    // to cope with objects whose points cannot be mapped back.
    Clip(0)->AddInstance(square, kepMatrix(0.0f, 0.0f, 0.0f, 0.0f, 2000, 2000), kepCxform(), 0, nullptr);  // singular
    Clip(0)->AddInstance(square, kepMatrix(1.0f, 0.0f, 0.0f, 0.0f, 6000, 1000), kepCxform(), 0, nullptr);  // a line
    ed->OnSelectionChanged();
    // The fixed seed makes a failing round repeatable with the same standard library; the
    // distributions are not specified to give the same numbers in every implementation.
    std::mt19937 rng(20261214);
    std::uniform_int_distribution<int32_t> coord(0, 320), small(0, 3);
    const int32_t tools[] = {kToolSelection, kToolSubselection, kToolLasso};
    for (int32_t i = 0; i < 60; ++i) {
        SCOPED_TRACE(i);
        // The draw is 0 to 3, and both 0 and 3 map to index 0, so the selection tool comes up
        // twice as often as either of the others.
        ed->SwitchTool(tools[small(rng) % 3]);
        Keys(small(rng) == 0, small(rng) == 0);
        const auto before = Bytes();
        const std::ptrdiff_t at = Current();
        const POINT a{coord(rng), coord(rng) % 260}, b{coord(rng), coord(rng) % 260};
        if (small(rng) == 0) Click(a);
        else Drag({a, POINT{(a.x + b.x) / 2, (a.y + b.y) / 2}, b});
        Keys(false, false);
        // A random gesture may record no step, one or several, so this goes back to the noted
        // position instead of undoing once.
        UndoTo(at);
        ASSERT_EQ(Current(), at);
        ASSERT_EQ(Bytes(), before);
        // This selection is deliberately not undone. The next round takes its bytes and position
        // afresh, so the starting states vary.
        if (small(rng) == 0) {
            // Leave a selection behind for the next drag.
            ed->SwitchTool(kToolSelection);
            Click(POINT{coord(rng), coord(rng) % 260});
        }
    }
}

// ---- feedback while dragging ----------------------------------------------------------------

namespace {
// The drag mode a press records, for driving a drag's events one by one.
struct DragModeAccess : CToolDragDrop {
    // A derived class may name a protected member through itself. The member belongs to the base,
    // so the pointer has the base's type and works on any CToolDragDrop, whatever its real class.
    static int32_t CToolDragDrop::*Member() { return &DragModeAccess::dragMode_; }
};
int32_t CToolDragDrop::*DragModeOf() { return DragModeAccess::Member(); }
}  // namespace

TEST_F(SelectToolsTest, EveryDragModeDrawsFeedbackAndCancelsCleanly)
{
    SetDrawing(OutlinedRect(RECT{1000, 1000, 3000, 3000}));  // pixels (50, 50)-(150, 150)
    kepCharacterKey* a = Place(0, 6000, 1000);                // pixels (300, 50)-(350, 100)
    auto guide = std::make_unique<BezierRing>();
    guide->AddNode(1000, 5000, 3);
    guide->AddNode(3000, 5000, 4);
    guide->AddNode(5000, 5000, 3);
    scene->layers[0]->guides.push_back(std::move(guide));
    ed->OnSelectionChanged();
    ed->SelectKey(a, false);
    struct Case {
        const char* what;
        int32_t tool;
        POINT press;
        int32_t mode;
    };
    // Cases of one tool run in order without switching it again, so what an earlier press left in
    // the tool is still there for the next: the guide comes before its node, and the drawing
    // before its anchor and edge. Keep that order when adding rows.
    const Case cases[] = {
        {"marquee", kToolSelection, {200, 200}, kSelectMarquee},
        {"move", kToolSelection, {325, 75}, kSelectMove},
        {"reline", kToolSelection, {100, 50}, kSelectReline},
        {"guide", kToolSubselection, {150, 250}, kSubDragGuide},
        {"guide node", kToolSubselection, {50, 250}, kSubDragGuideNode},
        {"drawing", kToolSubselection, {100, 100}, kSubMoveShape},
        {"anchor", kToolSubselection, {50, 50}, kSubMovePoint},
        {"edge", kToolSubselection, {100, 150}, kSubBendEdge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (ed->GetCurrentToolId() != c.tool) ed->SwitchTool(c.tool);
        // The marquee case unselects the object, and the move case after it needs the object
        // selected again.
        if (c.tool == kToolSelection && !Selected(a)) ed->SelectKey(a, false);
        auto* tool = dynamic_cast<CToolDragDrop*>(ed->GetCurrentTool());
        ASSERT_NE(tool, nullptr);
        const auto before = Bytes();
        const int32_t mode = tool->CanStartDrag(c.press);
        ASSERT_EQ(mode, c.mode);
        // Calling CanStartDrag directly skips the press handler, so the mode has to be stored by
        // hand before the begin event is dispatched.
        tool->*DragModeOf() = mode;  // as the press handler records it
        tool->SetInDragLoop(true);
        tool->Dispatch(CM_DRAGBEGIN, 0, MakePointParam(c.press.x, c.press.y));
        tool->Dispatch(CM_DRAGMOVE, 0, MakePointParam(c.press.x + 7, c.press.y + 9));
        window.painter.ops.clear();
        tool->Paint(window.painter);
        EXPECT_FALSE(window.painter.ops.empty());
        RECT r{};
        // The rectangle is passed by address and not checked; the point is that the request gets
        // through in the middle of a drag in every mode.
        tool->Dispatch(DragRectMessage(), 0, reinterpret_cast<intptr_t>(&r));
        tool->Dispatch(CM_DRAGCANCEL, 0, MakePointParam(c.press.x + 7, c.press.y + 9));
        tool->SetInDragLoop(false);
        EXPECT_FALSE(tool->IsDragging());
        // Modes are plain numbers numbered per tool, so a subselection mode may equal
        // kSelectMarquee; comparing the tool too keeps the exception to the real marquee.
        if (c.mode != kSelectMarquee || c.tool != kToolSelection) {
            EXPECT_EQ(Bytes(), before);  // the marquee's press unselected first
        }
    }
}
