// The Free Transform tool on the fake canvas: scripted drags scale, rotate, skew, move, copy and
// move the origin as one undo step each; Esc and singular matrices change nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <stdexcept>

#include "canvas/fakecanvas.h"
#include "canvas/freetransform.h"
#include "editor/shapeeditor.h"
#include "platform/vk.h"
#include "tests/editor/selection_fixture.h"
#include "timeline/frameclip.h"
#include "timeline/layer.h"
#include "timeline/mcobj.h"
#include "timeline/movieclip.h"

namespace {

// The tool, with a look at the keys' colour transforms while a drag moves.
class WatchedFreeTransform : public CToolFreeTransform {
public:
    POINT AdjustPoint(uintptr_t keys, const POINT& in) override
    {
        if (watched != nullptr && IsDragging()) alphaDuringDrag = watched->cxform.AlphaMult;
        if (throwOnMove && IsDragging()) throw std::runtime_error("failure inside the drag");
        return CToolFreeTransform::AdjustPoint(keys, in);
    }
    void SetDragMode(int32_t mode) { dragMode_ = mode; }
    kepCharacterKey* watched = nullptr;
    bool throwOnMove = false;
    float alphaDuringDrag = -1.0f;
};

class FreeTransformTest : public SelectionTest {
public:
    void SetUp() override
    {
        SelectionTest::SetUp();
        ed->GetSnapInfo().options = 0;  // the drags land exactly where the script puts them
        tool = std::make_unique<WatchedFreeTransform>();
        tool->SetWindow(&window);
    }
    void TearDown() override
    {
        tool.reset();
        SelectionTest::TearDown();
    }
    // A drag from one canvas pixel to another through a midway point.
    void Drag(POINT from, POINT to, bool escape = false)
    {
        window.QueueMove((from.x + to.x) / 2, (from.y + to.y) / 2);
        window.QueueMove(to.x, to.y);
        if (escape)
            window.Queue(CM_KEYDOWN, VK_ESCAPE);
        else
            window.Queue(CM_LBUTTONUP, 0, MakePointParam(to.x, to.y));
        window.cursor = from;
        tool->Dispatch(CM_LBUTTONDOWN, 0, MakePointParam(from.x, from.y));
    }
    // A square key at (2000, 2000) logical, selected: handles from pixel (100, 100) to (150, 150),
    // origin at (125, 125).
    kepCharacterKey* SelectedSquare()
    {
        kepCharacterKey* key = Place(0, 2000, 2000);
        ed->OnSelectionChanged();
        Select(key);
        return key;
    }
    void Select(kepCharacterKey* key) { ed->SelectKey(key, true); }
    static POINT MapPoint(const kepMatrix& m, POINT p)
    {
        m.TransformPoint(p);
        return p;
    }

    CFakeCanvasWindow window;
    std::unique_ptr<WatchedFreeTransform> tool;
};

TEST_F(FreeTransformTest, HandlesFollowTheSelection)
{
    EXPECT_FALSE(tool->HasHandles());
    kepCharacterKey* key = SelectedSquare();
    ASSERT_TRUE(tool->HasHandles());
    EXPECT_EQ(tool->GetHandleMatrix(), key->matrix);
    EXPECT_EQ(tool->GetTransformOrigin(), (POINT{2500, 2500}));
    struct Case {
        POINT pixel;
        int32_t code;
    } cases[] = {{{150, 150}, 0x14}, {{100, 100}, 0x10}, {{125, 125}, 0x78}, {{125, 100}, 0x31},
                 {{154, 154}, 0x44}, {{150, 110}, 0x63}, {{300, 250}, 0}};
    for (const Case& c : cases) EXPECT_EQ(tool->HitTestHandle(c.pixel), c.code) << c.pixel.x << "," << c.pixel.y;
    // The cursor over a handle, over the object and over empty canvas.
    const struct {
        POINT pixel;
        int32_t cursor;
    } cursors[] = {{{150, 150}, kCursorScaleFalling}, {{150, 100}, kCursorScaleRising}, {{125, 100}, kCursorScaleVertical},
                   {{154, 154}, kCursorRotate},      {{125, 125}, kCursorOrigin},       {{110, 110}, kCursorMove},
                   {{300, 250}, kCursorMarquee}};
    for (const auto& c : cursors) {
        window.cursor = c.pixel;
        window.cursorIds.clear();
        EXPECT_EQ(tool->Dispatch(CM_SETCURSOR, WindowParam(&window), MakePointParam(HT_CLIENT, CM_MOUSEMOVE)),
                  DispatchResult::Consumed);
        ASSERT_EQ(window.cursorIds.size(), 1u);
        EXPECT_EQ(window.cursorIds[0], c.cursor) << c.pixel.x << "," << c.pixel.y;
    }
    // A second key: one box round both, identity handle matrix.
    kepCharacterKey* other = Place(0, 4000, 2000);
    ed->OnSelectionChanged();
    ed->SelectKey(other, true);
    EXPECT_TRUE(tool->GetHandleMatrix().IsIdentity());
    EXPECT_EQ(tool->GetHandles()[4], (POINT{5000, 3000}));
    ed->UnselectAll();
    EXPECT_FALSE(tool->HasHandles());
    EXPECT_EQ(tool->HitTestHandle(POINT{150, 150}), 0);
}

TEST_F(FreeTransformTest, CornerScaleDoublesAboutTheOriginInOneUndoStep)
{
    kepCharacterKey* key = SelectedSquare();
    const auto before = Bytes();
    const size_t history = HistoryCount();
    Drag(POINT{150, 150}, POINT{175, 175});
    EXPECT_EQ(key->matrix, kepMatrix(2.0f, 2.0f, 0.0f, 0.0f, 1500, 1500));
    EXPECT_EQ(HistoryCount(), history + 1);
    EXPECT_TRUE(key->cxform.IsIdentity());  // the dimming is gone
    EXPECT_FLOAT_EQ(tool->alphaDuringDrag, -1.0f);  // (not watched here)
    ed->GetCommands().Undo();
    EXPECT_EQ(Bytes(), before);
}

TEST_F(FreeTransformTest, RotateAQuarterTurnKeepsTheOrigin)
{
    kepCharacterKey* key = SelectedSquare();
    const auto before = Bytes();
    // From the rotate zone beyond the bottom-right corner, a quarter turn about (125, 125).
    Drag(POINT{154, 154}, POINT{96, 154});
    EXPECT_NEAR(key->matrix.RotateSkew0, 1.0f, 1e-5);
    EXPECT_NEAR(key->matrix.RotateSkew1, -1.0f, 1e-5);
    EXPECT_NEAR(key->matrix.ScaleX, 0.0f, 1e-5);
    EXPECT_NEAR(key->matrix.ScaleY, 0.0f, 1e-5);
    const POINT o = MapPoint(key->matrix, POINT{500, 500});
    EXPECT_NEAR(o.x, 2500, 1);
    EXPECT_NEAR(o.y, 2500, 1);
    ed->GetCommands().Undo();
    EXPECT_EQ(Bytes(), before);
}

TEST_F(FreeTransformTest, SkewAlongTheRightSideTurnsOnlyTheFirstAxis)
{
    kepCharacterKey* key = SelectedSquare();
    Drag(POINT{150, 110}, POINT{150, 135});
    EXPECT_NE(key->matrix.RotateSkew0, 0.0f);
    EXPECT_NEAR(key->matrix.RotateSkew1, 0.0f, 1e-6);
    EXPECT_NEAR(key->matrix.ScaleY, 1.0f, 1e-6);
    const POINT o = MapPoint(key->matrix, POINT{500, 500});
    EXPECT_NEAR(o.x, 2500, 1);
    EXPECT_NEAR(o.y, 2500, 1);
}

TEST_F(FreeTransformTest, EscapeRestoresTheDimmedKeysAndChangesNothing)
{
    kepCharacterKey* key = SelectedSquare();
    key->cxform.RedMult = 0.5f;
    const auto before = Bytes();
    const size_t history = HistoryCount();
    tool->watched = key;
    Drag(POINT{150, 150}, POINT{190, 170}, true);
    EXPECT_FLOAT_EQ(tool->alphaDuringDrag, 0.25f);  // dimmed while the drag ran
    EXPECT_FALSE(tool->IsPreviewing());
    EXPECT_EQ(key->cxform.AlphaMult, 1.0f);
    EXPECT_EQ(key->cxform.RedMult, 0.5f);
    EXPECT_EQ(HistoryCount(), history);
    EXPECT_EQ(Bytes(), before);
}

TEST_F(FreeTransformTest, SwitchingAwayMidDragRestoresTheKeys)
{
    kepCharacterKey* key = SelectedSquare();
    const auto before = Bytes();
    // The drag begins (the preview dims the key) and the tool is deactivated before it ends.
    window.cursor = POINT{150, 150};
    tool->SetDragMode(0x14);
    tool->Dispatch(CM_DRAGBEGIN, 0, MakePointParam(150, 150));
    EXPECT_TRUE(tool->IsPreviewing());
    EXPECT_FLOAT_EQ(key->cxform.AlphaMult, 0.25f);
    tool->Dispatch(CM_ACTIVATE, 0, 0);
    EXPECT_FALSE(tool->IsPreviewing());
    EXPECT_EQ(Bytes(), before);
}

TEST_F(FreeTransformTest, AFailureInsideTheDragRestoresTheKeys)
{
    SelectedSquare();
    const auto before = Bytes();
    tool->throwOnMove = true;
    // A move drag (AdjustPoint runs on every move) that fails half way.
    window.QueueMove(120, 112);
    window.QueueMove(130, 115);
    window.Queue(CM_LBUTTONUP, 0, MakePointParam(130, 115));
    EXPECT_THROW(tool->Dispatch(CM_LBUTTONDOWN, 0, MakePointParam(110, 110)), std::runtime_error);
    EXPECT_FALSE(tool->IsPreviewing());
    EXPECT_FALSE(tool->IsDragging());
    EXPECT_FALSE(window.capture);
    EXPECT_EQ(Bytes(), before);
}

TEST_F(FreeTransformTest, MoveAndCtrlCopyWithItsOwnLibraryObject)
{
    kepCharacterKey* key = SelectedSquare();
    const auto before = Bytes();
    const size_t objects = lib->GetCount();
    // A plain move: one step.
    Drag(POINT{110, 110}, POINT{130, 115});
    EXPECT_EQ(key->matrix, Translate(2400, 2100));
    ed->GetCommands().Undo();
    EXPECT_EQ(Bytes(), before);
    // Ctrl: a selected copy with a library object of its own, all undone in one step.
    window.keysDown.insert(VK_CONTROL);
    Drag(POINT{110, 110}, POINT{130, 115});
    window.keysDown.clear();
    EXPECT_EQ(key->matrix, Translate(2000, 2000));
    EXPECT_FALSE(Selected(key));
    ASSERT_EQ(Clip(0)->keys.size(), 2u);
    kepCharacterKey* copy = Clip(0)->keys.back().get();
    EXPECT_EQ(copy->matrix, Translate(2400, 2100));
    EXPECT_TRUE(Selected(copy));
    EXPECT_NE(copy->GetObject(), key->GetObject());
    EXPECT_EQ(lib->GetCount(), objects + 1);
    ed->GetCommands().Undo();
    EXPECT_EQ(lib->GetCount(), objects);
    EXPECT_EQ(Bytes(), before);
}

TEST_F(FreeTransformTest, CtrlCopyOfAGroupCopiesItsInnerObjectsInTheSameStep)
{
    auto inner = std::make_unique<kepMovieClip>();
    inner->AddLayer(std::make_unique<kepLayer>("inner", 1));
    inner->layers[0]->clips[0]->AddInstance(square, Translate(0, 0), kepCxform(), 0, nullptr);
    auto group = std::make_unique<kepMCObj>(kepObjGroup);
    group->SetMovieClip(std::move(inner));
    kepMCObj* groupObject = lib->Add(std::move(group));
    kepCharacterKey* key = Clip(0)->AddInstance(groupObject, Translate(2000, 2000), kepCxform(), 0, nullptr);
    ed->OnSelectionChanged();
    Select(key);
    const auto before = Bytes();
    const size_t objects = lib->GetCount();
    window.keysDown.insert(VK_CONTROL);
    Drag(POINT{110, 110}, POINT{130, 115});
    window.keysDown.clear();
    ASSERT_EQ(Clip(0)->keys.size(), 2u);
    auto* copy = dynamic_cast<kepMCObj*>(Clip(0)->keys.back()->GetObject());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, groupObject);
    const kepObj* innerCopy = copy->GetMovieClip()->layers[0]->clips[0]->keys[0]->GetObject();
    EXPECT_NE(innerCopy, square);
    EXPECT_NE(innerCopy, nullptr);
    EXPECT_EQ(lib->GetCount(), objects + 2);
    ed->GetCommands().Undo();  // one step takes both copies out of the library
    EXPECT_EQ(lib->GetCount(), objects);
    EXPECT_EQ(Bytes(), before);
}

// Every Ctrl copy takes a name no object of the library uses yet: "Logo copy", then "Logo copy
// 1" (letter case does not make a name free), a group's inner copies too; a nameless object first
// takes the next symbol name, and Undo gives the symbol number back.
TEST_F(FreeTransformTest, CtrlCopiesTakeNamesNoObjectUses)
{
    square->name = "Logo";
    lib->Add(std::make_unique<kepMCObj>(SolidRect(RECT{0, 0, 10, 10})))->name = "LOGO COPY";
    SelectedSquare();
    const auto copyOnce = [&](POINT from) {
        window.keysDown.insert(VK_CONTROL);
        Drag(from, POINT{from.x + 20, from.y + 5});
        window.keysDown.clear();
        return Clip(0)->keys.back()->GetObject();
    };
    const kepObj* first = copyOnce(POINT{110, 110});
    ASSERT_NE(first, square);
    EXPECT_EQ(first->name, "Logo copy 1");
    EXPECT_EQ(square->name, "Logo");
    ed->GetCommands().Undo();

    // A group and its inner object, both named after their sources.
    auto inner = std::make_unique<kepMovieClip>();
    inner->AddLayer(std::make_unique<kepLayer>("inner", 1));
    inner->layers[0]->clips[0]->AddInstance(square, Translate(0, 0), kepCxform(), 0, nullptr);
    auto group = std::make_unique<kepMCObj>(kepObjGroup);
    group->SetMovieClip(std::move(inner));
    group->name = "Badge";
    kepMCObj* groupObject = lib->Add(std::move(group));
    kepCharacterKey* groupKey = Clip(0)->AddInstance(groupObject, Translate(6000, 6000), kepCxform(), 0, nullptr);
    ed->OnSelectionChanged();
    ed->UnselectAll();
    Select(groupKey);
    auto* groupCopy = dynamic_cast<const kepMCObj*>(copyOnce(POINT{310, 310}));
    ASSERT_NE(groupCopy, nullptr);
    EXPECT_EQ(groupCopy->name, "Badge copy");
    const kepObj* innerCopy = groupCopy->GetMovieClip()->layers[0]->clips[0]->keys[0]->GetObject();
    ASSERT_NE(innerCopy, square);
    EXPECT_EQ(innerCopy->name, "Logo copy 1");
    // The second copy of the group finds the first copy's names taken.
    ed->UnselectAll();
    Select(groupKey);
    auto* secondCopy = dynamic_cast<const kepMCObj*>(copyOnce(POINT{310, 310}));
    ASSERT_NE(secondCopy, nullptr);
    EXPECT_EQ(secondCopy->name, "Badge copy 1");
    EXPECT_EQ(secondCopy->GetMovieClip()->layers[0]->clips[0]->keys[0]->GetObject()->name, "Logo copy 2");

    // A nameless object: the next symbol name, then its copy form; Undo takes the number back.
    groupObject->name.clear();
    const uint32_t counter = lib->GetSymbolCounter();
    std::string next;
    lib->NewSymbolName(next, false);
    ed->UnselectAll();
    Select(groupKey);
    const kepObj* unnamedCopy = copyOnce(POINT{310, 310});
    EXPECT_EQ(unnamedCopy->name, next + " copy");
    EXPECT_EQ(lib->GetSymbolCounter(), counter + 1);
    ed->GetCommands().Undo();
    EXPECT_EQ(lib->GetSymbolCounter(), counter);
}

TEST_F(FreeTransformTest, OriginOfAKeyMovesAsOneUndoStep)
{
    kepCharacterKey* key = SelectedSquare();
    const auto before = Bytes();
    Drag(POINT{125, 125}, POINT{140, 118});
    EXPECT_EQ(key->centreX, 800);
    EXPECT_EQ(key->centreY, 360);
    EXPECT_EQ(tool->GetTransformOrigin(), (POINT{2800, 2360}));
    ed->GetCommands().Undo();
    EXPECT_EQ(Bytes(), before);
    // A drag ending next to a handle snaps the origin onto it.
    Drag(POINT{125, 125}, POINT{149, 101});
    EXPECT_EQ(tool->GetTransformOrigin(), (POINT{3000, 2000}));
}

TEST_F(FreeTransformTest, DoubleClickSelectsTheWholeDrawingAsOnePart)
{
    kepShape* drawing = Drawing();
    const auto before = Bytes();
    EXPECT_EQ(tool->Dispatch(CM_LBUTTONDBLCLK, 0, MakePointParam(25, 225)), DispatchResult::Consumed);
    ASSERT_EQ(SelectedParts(*drawing), 1u);
    RECT b{};
    drawing->Attached()[0]->GetBounds(b, kepTransformSpec{});
    EXPECT_EQ(b.left, 0);
    EXPECT_EQ(b.right, 3000);  // both squares
    EXPECT_TRUE(tool->HasHandles());
    ed->GetCommands().Undo();
    EXPECT_EQ(Bytes(), before);
    // Empty canvas: nothing.
    EXPECT_EQ(tool->Dispatch(CM_LBUTTONDBLCLK, 0, MakePointParam(390, 20)), DispatchResult::NotConsumed);
}

TEST_F(FreeTransformTest, MarqueeSelects)
{
    kepCharacterKey* a = Place(0, 2000, 2000);
    kepCharacterKey* b = Place(0, 6000, 2000);
    ed->OnSelectionChanged();
    Drag(POINT{90, 90}, POINT{160, 160});
    EXPECT_TRUE(Selected(a));
    EXPECT_FALSE(Selected(b));
}

TEST_F(FreeTransformTest, SingularKeyOffersNoHandlesAndNoTransform)
{
    kepCharacterKey* key = SelectedSquare();
    key->matrix = kepMatrix(0.0f, 0.0f, 0.0f, 0.0f, 2000, 2000);
    ed->OnSelectionChanged();
    EXPECT_FALSE(tool->HasHandles());
    EXPECT_EQ(tool->HitTestHandle(POINT{100, 100}), 0);
    const auto before = Bytes();
    Drag(POINT{100, 100}, POINT{180, 190});
    Drag(POINT{150, 150}, POINT{80, 60});
    EXPECT_TRUE(std::isfinite(key->matrix.ScaleX) && std::isfinite(key->matrix.RotateSkew0));
    EXPECT_EQ(key->matrix, kepMatrix(0.0f, 0.0f, 0.0f, 0.0f, 2000, 2000));
    (void)before;
}

}  // namespace

namespace {

// Seeded random drags over random keys (some with singular matrices), with Shift and Ctrl at
// random: every drag that recorded a step is undone, and the document is then byte for byte
// what it was before the drag; no matrix ever holds a NaN.
TEST_F(FreeTransformTest, RandomDragsUndoToTheSameBytes)
{
    std::mt19937 rng(3602);
    std::uniform_int_distribution<int32_t> pos(0, 6000), px(0, 399), py(0, 299), coin(0, 3);
    std::uniform_real_distribution<float> scale(-2.0f, 2.0f);
    for (int32_t i = 0; i < 6; ++i) {
        kepCharacterKey* key = Place(0, pos(rng), pos(rng));
        if (i % 3 == 2)
            key->matrix = kepMatrix(0.0f, scale(rng), 0.0f, 0.0f, key->matrix.TranslateX, key->matrix.TranslateY);
        else
            key->matrix = kepMatrix(scale(rng), scale(rng), scale(rng) / 4, scale(rng) / 4, key->matrix.TranslateX,
                                    key->matrix.TranslateY);
    }
    ed->OnSelectionChanged();
    int32_t undone = 0;
    for (int32_t n = 0; n < 150; ++n) {
        const auto before = Bytes();
        const auto history = ed->GetCommands().GetCurrent();
        window.keysDown.clear();
        if (coin(rng) == 0) window.keysDown.insert(VK_SHIFT);
        if (coin(rng) == 0) window.keysDown.insert(VK_CONTROL);
        Drag(POINT{px(rng), py(rng)}, POINT{px(rng), py(rng)}, coin(rng) == 0);
        window.keysDown.clear();
        for (const auto& k : Clip(0)->keys) {
            ASSERT_TRUE(std::isfinite(k->matrix.ScaleX) && std::isfinite(k->matrix.ScaleY) &&
                        std::isfinite(k->matrix.RotateSkew0) && std::isfinite(k->matrix.RotateSkew1))
                << n;
        }
        // Every step of the drag (a click's selection, then the edit) is undone.
        const auto steps = ed->GetCommands().GetCurrent() - history;
        ASSERT_GE(steps, 0);
        if (steps == 0) continue;
        for (auto k = steps; k > 0; --k) ed->GetCommands().Undo();
        ASSERT_EQ(Bytes(), before) << n;
        ++undone;
        for (auto k = steps; k > 0; --k) ed->GetCommands().Redo();
    }
    EXPECT_GT(undone, 10);  // the drags did edit
}

}  // namespace
