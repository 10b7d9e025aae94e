// The selection model: the frame and selection caches, net and lasso selection, clicks with and
// without add, Tab cycling, hit kinds, and the undo entries the operations leave.

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <utility>

#include "editor/selectcmds.h"
#include "editor/shapecmds.h"
#include "tests/editor/selection_fixture.h"
#include "tests/support/doubled_clips.h"
#include "tests/geometry/planar_oracle.h"

namespace {

size_t EdgeCount(const kepShape& s)
{
    size_t n = 0;
    for (const v2::Path* p = s.firstPath; p != nullptr; p = p->next)
        for (const v2::Edge* e = p->first; e != nullptr; e = e->next)
            ++n;
    return n;
}

TEST_F(SelectionTest, CachesFollowTheModel)
{
    kepCharacterKey* a = Place(0, 0, 0);
    Place(1, 2000, 0);
    ed->OnSelectionChanged();
    kepCharacterList& frame = ed->GetFrameCharacters();
    ASSERT_EQ(frame.size(), 2u);
    EXPECT_EQ(frame[1]->key, a);  // the top layer's character comes last
    EXPECT_TRUE(ed->GetSelection().empty());
    // A flag changed in the model shows after InvalidateSelection.
    a->flags |= 1;
    EXPECT_TRUE(ed->GetSelection().empty());  // still the cached answer
    ed->InvalidateSelection();
    ASSERT_EQ(ed->GetSelection().size(), 1u);
    EXPECT_EQ(ed->GetSelection()[0]->key, a);
    // Guides come with the frame list.
    scene->horizontalGuides = {100, 300};
    ed->SetOnionSkin(0);
    ed->GetFrameCharacters();
    EXPECT_EQ(ed->GetHorizontalGuides(), (std::vector<int32_t>{100, 300}));
}

TEST_F(SelectionTest, NetSelectionDirections)
{
    // A at (1000, 1000)-(2000, 2000), B at (3000, 1000)-(4000, 2000).
    kepCharacterKey* a = Place(0, 1000, 1000);
    kepCharacterKey* b = Place(0, 3000, 1000);
    ed->OnSelectionChanged();
    struct Case {
        const char* what;
        RECT rect;
        bool a, b;
    };
    const Case cases[] = {
        {"left to right encloses A only", RECT{500, 500, 3500, 2500}, true, false},
        {"right to left touches both", RECT{3500, 2500, 500, 500}, true, true},
        {"right to left, touching B only", RECT{4500, 1500, 3500, 1600}, false, true},
        {"left to right touching B, enclosing nothing", RECT{3500, 1500, 4500, 1600}, false, false},
        {"left to right around both", RECT{0, 0, 5000, 3000}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        a->flags &= ~1u;
        b->flags &= ~1u;
        ed->InvalidateSelection();
        ed->NetSelect(c.rect, false);
        EXPECT_EQ(Selected(a), c.a);
        EXPECT_EQ(Selected(b), c.b);
    }
}

TEST_F(SelectionTest, OperationsThatChangeNothingLeaveNoUndoEntry)
{
    Place(0, 1000, 1000);
    ed->OnSelectionChanged();
    ed->NetSelect(RECT{500, 500, 500, 2500}, false);  // zero width
    ed->NetSelect(RECT{500, 500, 2500, 500}, false);  // zero height
    ed->NetSelect(RECT{8000, 8000, 9000, 9000}, true);  // over nothing
    ed->SelectKeys(kepCharacterList());                  // an empty list
    ed->SelectAtPoint(Px(9000, 9000), true);            // a click outside everything
    ed->UnselectAll();                                   // nothing selected
    kepShape area;
    area.MakeRect(RECT{8000, 8000, 9000, 9000}, std::make_unique<kepFillStyle>(kepFillSolid), nullptr);
    ed->SelectByArea(area, true);
    EXPECT_EQ(HistoryCount(), 0u);
    EXPECT_FALSE(ed->GetCommands().IsModified());
    EXPECT_EQ(ed->GetRedrawLockCount(), 0);
    EXPECT_EQ(FindSubject(kSubjectSelect)->GetLockCount(), 0);
}

TEST_F(SelectionTest, SelectKeysSelectsOnlyWhatIsNotSelected)
{
    kepCharacterKey* a = Place(0, 0, 0);
    kepCharacterKey* b = Place(0, 2000, 0);
    a->flags |= 1;
    ed->OnSelectionChanged();
    ed->SelectKeys(ed->GetFrameCharacters());
    EXPECT_TRUE(Selected(a));
    EXPECT_TRUE(Selected(b));
    ASSERT_EQ(HistoryCount(), 1u);
    auto* group = dynamic_cast<TCommandGroup*>(ed->GetCommands().GetCommand(0));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetCount(), 5u);  // the bracket and one CCmdSelectKey
    ed->GetCommands().Undo();
    EXPECT_TRUE(Selected(a));
    EXPECT_FALSE(Selected(b));
}

TEST_F(SelectionTest, ClicksOnPartsAndInstances)
{
    kepShape* drawing = Drawing();
    kepCharacterKey* key = Place(0, 5000, 0);
    ed->OnSelectionChanged();
    const POINT left = Px(500, 4500), right = Px(2500, 4500), inst = Px(5500, 500), none = Px(7000, 7000);

    // Hit kinds before anything is selected.
    EXPECT_EQ(ed->HitTestKind(left), 2);
    EXPECT_EQ(ed->HitTestKind(inst), 1);
    EXPECT_EQ(ed->HitTestKind(none), 0);
    EXPECT_EQ(ed->HitTestKeys(inst), key);
    EXPECT_EQ(ed->HitTestKeys(left), nullptr);
    ASSERT_NE(ed->HitTestFrame(inst), nullptr);
    EXPECT_EQ(ed->HitTestFrame(inst)->key, key);
    EXPECT_EQ(ed->HitTestFrame(none), nullptr);

    ed->SelectAtPoint(left, false);
    ASSERT_EQ(SelectedParts(*drawing), 1u);
    kepShape* leftPart = drawing->Attached()[0].get();
    EXPECT_EQ(leftPart->selectedFlag, 1);
    EXPECT_EQ(ed->HitTestKind(left), 3);
    EXPECT_EQ(ed->HitTestKind(right), 2);
    EXPECT_EQ(ed->GetSelection().size(), 1u);

    // Add the right square and the instance.
    ed->SelectAtPoint(right, true);
    ed->SelectAtPoint(inst, true);
    EXPECT_EQ(SelectedParts(*drawing), 2u);
    EXPECT_TRUE(Selected(key));
    EXPECT_EQ(ed->GetSelection().size(), 3u);

    // A selected part clicked without add stays the only selection.
    ed->SelectAtPoint(left, false);
    ASSERT_EQ(SelectedParts(*drawing), 1u);
    EXPECT_EQ(drawing->Attached()[0].get(), leftPart);
    EXPECT_FALSE(Selected(key));

    // With add it is toggled off: merged back into its drawing.
    ed->SelectAtPoint(left, true);
    EXPECT_EQ(SelectedParts(*drawing), 0u);
    EXPECT_EQ(ed->HitTestKind(left), 2);
    EXPECT_DOUBLE_EQ(oracle::FilledArea(*drawing), 2.0 * 1000 * 1000);

    // An instance: selected, toggled off with add, and a click outside without add unselects.
    ed->SelectAtPoint(inst, false);
    EXPECT_TRUE(Selected(key));
    ed->SelectAtPoint(inst, true);
    EXPECT_FALSE(Selected(key));
    ed->SelectAtPoint(inst, false);
    ed->SelectAtPoint(none, false);
    EXPECT_FALSE(Selected(key));
    EXPECT_TRUE(ed->GetSelection().empty());
}

TEST_F(SelectionTest, ClicksUnderACutWalkHitWhatIsDrawn)
{
    // A clip of 2^20 copies of a 20-px square placed twice, at x = 0 and at x = 100 px: a drawing
    // of the frame spends the walk's bound on the left one and leaves the right one out.
    const std::vector<kepMCObj*> levels = doubledclips::Build(*lib, 20);
    kepCharacterKey* left = Clip(0)->AddInstance(levels.back(), Translate(0, 0), kepCxform(), 0, nullptr);
    Clip(0)->AddInstance(levels.back(), Translate(2000, 0), kepCxform(), 0, nullptr);
    ed->OnSelectionChanged();
    const POINT drawn = Px(100, 100), undrawn = Px(2100, 100);
    EXPECT_EQ(ed->HitTestKeys(drawn), left);
    EXPECT_EQ(ed->HitTestKeys(undrawn), nullptr);
    ASSERT_NE(ed->HitTestFrame(drawn), nullptr);
    EXPECT_EQ(ed->HitTestFrame(drawn)->key, left);
    EXPECT_EQ(ed->HitTestFrame(undrawn), nullptr);
    EXPECT_EQ(ed->HitTestKind(drawn), 1);
    EXPECT_EQ(ed->HitTestKind(undrawn), 0);
    ed->SelectAtPoint(undrawn, false);
    EXPECT_TRUE(ed->GetSelection().empty());
    ed->SelectAtPoint(drawn, false);
    ASSERT_EQ(ed->GetSelection().size(), 1u);
    EXPECT_EQ(ed->GetSelection()[0]->key, left);
}

TEST_F(SelectionTest, InBetweenFramesOfATweenPickNothing)
{
    // The top layer: frames 0..2 motion-tweened to a clip at frame 3, both placing the square.
    kepLayer* top = scene->layers[0].get();
    top->clips.clear();
    top->InsertFrameClipAtStart(std::make_unique<kepFrameClip>(0, 6));
    top->SplitFrameClip(3);
    kepCharacterKey* k0 = top->clips[0]->AddInstance(square, Translate(0, 0), kepCxform(), 0, nullptr);
    top->clips[1]->AddInstance(square, Translate(0, 0), kepCxform(), 0, nullptr);
    top->clips[0]->tweenKind = kepFrameClip::kMotionTween;
    scene->layers[1]->clips[0]->SetLength(6);
    scene->currentFrame = 1;
    ed->OnSelectionChanged();
    ed->SelectAtPoint(Px(500, 500), false);
    EXPECT_FALSE(Selected(k0));
    EXPECT_EQ(HistoryCount(), 0u);
    ed->NetSelect(RECT{-100, -100, 2000, 2000}, false);
    EXPECT_FALSE(Selected(k0));
    // On the clip's first frame the key is picked.
    scene->currentFrame = 0;
    ed->OnSelectionChanged();
    ed->SelectAtPoint(Px(500, 500), false);
    EXPECT_TRUE(Selected(k0));
    // A shape or image tween answers 0 over its instances.
    top->clips[0]->tweenKind = kepFrameClip::kShapeTween;
    ed->OnSelectionChanged();
    EXPECT_EQ(ed->HitTestKind(Px(500, 500)), 0);
}

TEST_F(SelectionTest, TabCyclesAndWraps)
{
    // Bottom to top in the frame list: a, b, c.
    kepCharacterKey* a = Place(0, 0, 0);
    kepCharacterKey* b = Place(0, 2000, 0);
    kepCharacterKey* c = Place(0, 4000, 0);
    ed->OnSelectionChanged();
    ed->SelectNext();  // nothing selected: the first in walking order
    EXPECT_TRUE(Selected(a));
    ed->SelectNext();
    EXPECT_TRUE(Selected(b));
    EXPECT_FALSE(Selected(a));
    ed->SelectNext();
    EXPECT_TRUE(Selected(c));
    ed->SelectNext();  // the top-most selected: wraps to the bottom-most
    EXPECT_TRUE(Selected(a));
    EXPECT_FALSE(Selected(c));
    ed->SelectPrevious();  // and back the other way round
    EXPECT_TRUE(Selected(c));
    EXPECT_FALSE(Selected(a));
}

TEST_F(SelectionTest, TabTakesAWholeDrawing)
{
    kepShape* drawing = Drawing();
    kepCharacterKey* a = Place(0, 5000, 0);
    ed->OnSelectionChanged();
    a->flags |= 1;
    ed->InvalidateSelection();
    ed->SelectNext();  // after the top-most instance: wraps to the bottom layer's drawing
    EXPECT_FALSE(Selected(a));
    ASSERT_EQ(SelectedParts(*drawing), 1u);
    EXPECT_EQ(EdgeCount(*drawing), 0u);  // cut out whole
    EXPECT_DOUBLE_EQ(oracle::FilledArea(*drawing->Attached()[0]), 2.0 * 1000 * 1000);
}

TEST_F(SelectionTest, FiftySelectUnselectCyclesKeepTheDrawing)
{
    kepShape* drawing = Drawing();
    const double area = oracle::FilledArea(*drawing);
    const size_t edges = EdgeCount(*drawing);
    const size_t fills = drawing->FillStyles().size();
    for (int i = 0; i < 50; ++i) {
        ed->SelectAtPoint(Px(500, 4500), false);
        ASSERT_EQ(SelectedParts(*drawing), 1u) << i;
        ed->UnselectAll();
        ASSERT_EQ(SelectedParts(*drawing), 0u) << i;
    }
    EXPECT_DOUBLE_EQ(oracle::FilledArea(*drawing), area);
    EXPECT_EQ(EdgeCount(*drawing), edges);
    EXPECT_EQ(drawing->FillStyles().size(), fills);
}

TEST_F(SelectionTest, NetAndLassoCutDrawings)
{
    kepShape* drawing = Drawing();
    const std::vector<uint8_t> before = Bytes();
    // The net covers the left square and half the right one.
    ed->NetSelect(RECT{-100, 3900, 2500, 5100}, false);
    ASSERT_EQ(SelectedParts(*drawing), 1u);
    EXPECT_DOUBLE_EQ(oracle::FilledArea(*drawing->Attached()[0]), 1000.0 * 1000 + 500.0 * 1000);
    EXPECT_DOUBLE_EQ(oracle::FilledArea(*drawing), 500.0 * 1000);
    ed->UnselectAll();
    EXPECT_DOUBLE_EQ(oracle::FilledArea(*drawing), 2.0 * 1000 * 1000);

    kepShape lasso;
    lasso.MakeRect(RECT{2500, 3000, 4000, 6000}, std::make_unique<kepFillStyle>(kepFillSolid), nullptr);
    ed->SelectByArea(lasso, false);
    ASSERT_EQ(SelectedParts(*drawing), 1u);
    EXPECT_DOUBLE_EQ(oracle::FilledArea(*drawing->Attached()[0]), 500.0 * 1000);
    while (ed->GetCommands().CanUndo())
        ed->GetCommands().Undo();
    EXPECT_EQ(Bytes(), before);
}

TEST_F(SelectionTest, OneBracketedEditGivesOneSelectAndOneRedraw)
{
    Place(0, 1000, 1000);
    Place(0, 3000, 1000);
    ed->OnSelectionChanged();
    ClearRecords();
    auto counts = [this] { return std::make_tuple(selectHeard.heard.size(), rendered.size(), paints); };
    ed->NetSelect(RECT{0, 0, 5000, 3000}, false);  // two CCmdSelectKey inside one group
    EXPECT_EQ(counts(), std::make_tuple(size_t{1}, size_t{1}, 1));
    ClearRecords();
    ed->GetCommands().Undo();
    EXPECT_EQ(counts(), std::make_tuple(size_t{1}, size_t{1}, 1));
    ClearRecords();
    ed->GetCommands().Redo();
    EXPECT_EQ(counts(), std::make_tuple(size_t{1}, size_t{1}, 1));
}

// An observer that fails half way through building a selection group: the group is undone, its
// opening locks with it, the failure is logged and nothing reaches the history.
TEST_F(SelectionTest, AFailingBuildReleasesTheBracketLocks)
{
    struct Thrower : CObserver {
        void Update(NotifyArg) override { throw std::runtime_error("observer failed"); }
    } thrower;
    kepCharacterKey* key = Place(1, 0, 0);
    kepCharacterKey* other = Place(0, 2000, 0);
    other->flags |= 1;
    ed->OnSelectionChanged();
    FindSubject(kSubjectChangeCurLayer)->Attach(&thrower);
    ed->SelectKey(key, false);  // unselects `other`, then selecting `key` fails
    FindSubject(kSubjectChangeCurLayer)->Detach(&thrower);
    EXPECT_EQ(HistoryCount(), 0u);
    EXPECT_EQ(ed->GetRedrawLockCount(), 0);
    EXPECT_EQ(ed->GetRepaintLockCount(), 0);
    EXPECT_EQ(FindSubject(kSubjectSelect)->GetLockCount(), 0);
    EXPECT_TRUE(Selected(other));  // the unselect done before the failure was undone
    EXPECT_FALSE(Selected(key));   // and the failed select left nothing behind
    EXPECT_EQ(scene->GetCurrentLayerIndex(), 0);
    EXPECT_EQ(faults.size(), 1u);
    EXPECT_FALSE(ed->GetCommands().IsModified());
}

// Every operation and command undoes and redoes to the same stored bytes.
// Selecting is undoable, but the document is modified only by what its file keeps: the save point
// looks past the selection steps, the cut and merge of drawing parts included.
TEST_F(SelectionTest, SelectingAfterASaveLeavesTheDocumentUnmodified)
{
    kepShape* drawing = Drawing();
    kepCharacterKey* key = Place(0, 5000, 0);
    ed->OnSelectionChanged();
    ed->GetCommands().Clear();
    ed->GetCommands().SetSavePoint();
    kepShape lasso;
    lasso.MakeRect(RECT{500, 3000, 2500, 6000}, std::make_unique<kepFillStyle>(kepFillSolid), nullptr);
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"click a region", [&] { ed->SelectAtPoint(Px(500, 4500), false); }},
        {"add an instance", [&] { ed->SelectAtPoint(Px(5500, 500), true); }},
        {"tab", [&] { ed->SelectNext(); }},
        {"net over everything", [&] { ed->NetSelect(RECT{-100, -100, 7000, 6000}, false); }},
        {"unselect all", [&] { ed->UnselectAll(); }},
        {"lasso", [&] { ed->SelectByArea(lasso, false); }},
        {"select a key", [&] { ed->SelectKey(key, false); }},
        {"select a cut part", [&] { ed->SelectShapePart(drawing, SolidRect(RECT{2000, 4000, 2500, 5000}), true, true); }},
    };
    size_t count = 0;
    for (const auto& [what, step] : steps) {
        SCOPED_TRACE(what);
        step();
        ASSERT_EQ(HistoryCount(), ++count) << "every selection is an undo step";
        EXPECT_FALSE(ed->GetCommands().IsModified());
    }
    // An edit modifies; undoing it, and the selections before it, reads unmodified again.
    ASSERT_TRUE(ed->DoCommand(std::make_unique<CCmdMoveShape>(drawing, 40, -20)));
    EXPECT_TRUE(ed->GetCommands().IsModified());
    ASSERT_TRUE(ed->GetCommands().Undo());
    EXPECT_FALSE(ed->GetCommands().IsModified());
    while (ed->GetCommands().Undo()) {
        EXPECT_FALSE(ed->GetCommands().IsModified());
    }
}

TEST_F(SelectionTest, EveryOperationUndoesAndRedoesToTheSameBytes)
{
    struct Op {
        const char* what;
        std::function<void(SelectionTest&)> run;
    };
    const std::vector<Op> ops = {
        {"click a region", [](SelectionTest& t) { t.ed->SelectAtPoint(Px(500, 4500), false); }},
        {"click an instance", [](SelectionTest& t) { t.ed->SelectAtPoint(Px(5500, 500), false); }},
        {"net over everything", [](SelectionTest& t) { t.ed->NetSelect(RECT{-100, -100, 7000, 6000}, false); }},
        {"net right to left", [](SelectionTest& t) { t.ed->NetSelect(RECT{7000, 4500, 2500, -100}, false); }},
        {"lasso",
         [](SelectionTest& t) {
             kepShape lasso;
             lasso.MakeRect(RECT{500, 3000, 2500, 6000}, std::make_unique<kepFillStyle>(kepFillSolid), nullptr);
             t.ed->SelectByArea(lasso, false);
         }},
        {"unselect all", [](SelectionTest& t) { t.ed->UnselectAll(); }},
        {"tab", [](SelectionTest& t) { t.ed->SelectNext(); }},
        {"select key", [](SelectionTest& t) { t.ed->SelectKey(t.Clip(0)->keys[0].get(), false); }},
        {"select keys", [](SelectionTest& t) { t.ed->SelectKeys(t.ed->GetFrameCharacters()); }},
        {"select a cut part",
         [](SelectionTest& t) {
             kepShape* d = t.Clip(1)->GetShape();
             t.ed->SelectShapePart(d, SolidRect(RECT{2000, 4000, 2500, 5000}), true, true);
         }},
        {"move the drawing",
         [](SelectionTest& t) { t.ed->DoCommand(std::make_unique<CCmdMoveShape>(t.Clip(1)->GetShape(), 40, -20)); }},
        {"recolour through a memo",
         [](SelectionTest& t) {
             kepShape* d = t.Clip(1)->GetShape();
             auto memo = std::make_unique<CCmdChangeShapeFromMemo>(131, d);
             d->GetFillStyle(1)->color = kepColor(0, 255, 0, 255);
             d->transform = d->transform;  // the matrix is not part of the memo
             t.ed->DoCommand(std::move(memo));
         }},
        {"insert a drawing",
         [](SelectionTest& t) {
             t.ed->DoCommand(std::make_unique<CCmdInsertShape>(t.Clip(0), SolidRect(RECT{0, 0, 300, 300})));
         }},
    };
    for (const Op& op : ops) {
        SCOPED_TRACE(op.what);
        // A fresh document each time: a drawing, an instance and one part already selected.
        TShapeEditor::ReleaseInstance();
        ed = TShapeEditor::GetInstance();
        ed->GetCommands().SetDataFolder(Path("data"));
        keeper->SetCurrentClip(nullptr);
        scene = std::make_unique<kepScene>();
        scene->AddLayer(std::make_unique<kepLayer>("top", 1));
        scene->AddLayer(std::make_unique<kepLayer>("bottom", 1));
        scene->SetCurrentLayerIndex(0);
        keeper->SetCurrentClip(scene.get());
        Drawing();
        Place(0, 5000, 0);
        ed->OnSelectionChanged();
        ed->SelectAtPoint(Px(2500, 4500), false);
        ed->GetCommands().Clear();

        const std::vector<uint8_t> before = Bytes();
        op.run(*this);
        ASSERT_EQ(HistoryCount(), 1u);
        const std::vector<uint8_t> after = Bytes();
        EXPECT_NE(after, before);
        ASSERT_TRUE(ed->GetCommands().Undo());
        EXPECT_EQ(Bytes(), before);
        ASSERT_TRUE(ed->GetCommands().Redo());
        EXPECT_EQ(Bytes(), after);
        ASSERT_TRUE(ed->GetCommands().Undo());
        EXPECT_EQ(Bytes(), before);
        EXPECT_EQ(ed->GetRedrawLockCount(), 0);
    }
}

}  // namespace
