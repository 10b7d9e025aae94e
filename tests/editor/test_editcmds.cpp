// The selection commands (CCmdSelectKey, CCmdSelectShape) and the shape edit commands
// (CCmdInsertShape, CCmdMoveShape, CCmdChangeShapeFromMemo with CShapeSnapshot), and the bounds of
// clips holding a drawing those commands change.

#include <gtest/gtest.h>

#include <string>

#include "editor/selectcmds.h"
#include "editor/shapecmds.h"
#include "tests/editor/selection_fixture.h"
#include "tests/geometry/planar_oracle.h"

namespace {

using EditCmdTest = SelectionTest;

TEST_F(EditCmdTest, SelectingAKeyMakesItsLayerCurrentAndUndoRestoresIt)
{
    kepCharacterKey* key = Place(1, 0, 0);
    ASSERT_EQ(scene->GetCurrentLayerIndex(), 0);
    CCmdSelectKey select(key, true);
    ASSERT_TRUE(select.Execute());
    EXPECT_TRUE(Selected(key));
    EXPECT_EQ(scene->GetCurrentLayerIndex(), 1);
    EXPECT_EQ(layerHeard.heard.size(), 1u);
    EXPECT_EQ(selectHeard.heard.size(), 1u);
    EXPECT_EQ(rendered.size(), 1u);
    EXPECT_EQ(paints, 1);
    EXPECT_TRUE(ed->IsSelectionDirty());
    ASSERT_TRUE(select.Unexecute());
    EXPECT_FALSE(Selected(key));
    EXPECT_EQ(scene->GetCurrentLayerIndex(), 0);
    EXPECT_EQ(layerHeard.heard.size(), 2u);
    EXPECT_EQ(selectHeard.heard.size(), 2u);

    // Unselecting leaves the current layer alone both ways.
    key->SetSelected(true);
    ClearRecords();
    CCmdSelectKey unselect(key, false);
    unselect.Execute();
    EXPECT_FALSE(Selected(key));
    unselect.Unexecute();
    EXPECT_TRUE(Selected(key));
    EXPECT_EQ(scene->GetCurrentLayerIndex(), 0);
    EXPECT_TRUE(layerHeard.heard.empty());
    EXPECT_EQ(selectHeard.heard.size(), 2u);
}

TEST_F(EditCmdTest, SelectKeyUndoGivesBackTheBitItFound)
{
    // Selecting a key that is already selected (a Shift-marquee over it) or unselecting one that
    // is not: undo leaves the bit as it was before, not its opposite.
    kepCharacterKey* key = Place(0, 0, 0);
    struct Case {
        bool before, select;
    } cases[] = {{false, true}, {true, true}, {false, false}, {true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.before) + " " + std::to_string(c.select));
        key->SetSelected(c.before);
        const auto before = Bytes();
        CCmdSelectKey cmd(key, c.select);
        ASSERT_TRUE(cmd.Execute());
        EXPECT_EQ(Selected(key), c.select);
        ASSERT_TRUE(cmd.Unexecute());
        EXPECT_EQ(Selected(key), c.before);
        EXPECT_EQ(Bytes(), before);
        ASSERT_TRUE(cmd.Execute());  // redo
        EXPECT_EQ(Selected(key), c.select);
    }
}

TEST_F(EditCmdTest, SelectShapeAttachesDetachesAndOwnsTheDetachedPart)
{
    kepShape* drawing = Drawing();
    {
        // Select: attached while done; destroyed after undo it frees the part (the leak checker
        // would tell otherwise).
        CCmdSelectShape cmd(drawing, SolidRect(RECT{0, 0, 10, 10}), 131);
        EXPECT_TRUE(cmd.HoldsPart());
        ASSERT_TRUE(cmd.Execute());
        ASSERT_EQ(drawing->Attached().size(), 1u);
        EXPECT_EQ(drawing->Attached()[0].get(), cmd.GetPart());
        EXPECT_EQ(cmd.GetPart()->GetOwner(), drawing);
        EXPECT_EQ(scene->GetCurrentLayerIndex(), 1);  // the drawing's layer
        EXPECT_FALSE(cmd.HoldsPart());
        ASSERT_TRUE(cmd.Unexecute());
        EXPECT_TRUE(drawing->Attached().empty());
        EXPECT_EQ(scene->GetCurrentLayerIndex(), 0);
        EXPECT_TRUE(cmd.HoldsPart());
    }
    {
        // Unselect: destroyed while done it frees the detached part.
        kepShape* part = drawing->Attach(SolidRect(RECT{0, 0, 10, 10}));
        CCmdSelectShape cmd(drawing, part, 131);
        ASSERT_TRUE(cmd.Execute());
        EXPECT_TRUE(drawing->Attached().empty());
        EXPECT_TRUE(cmd.HoldsPart());
        EXPECT_EQ(scene->GetCurrentLayerIndex(), 0);
    }
    EXPECT_TRUE(drawing->Attached().empty());
}

TEST_F(EditCmdTest, InsertShapeGivesAndTakesTheDrawing)
{
    kepFrameClip* clip = Clip(0);
    ASSERT_EQ(clip->GetShape(), nullptr);
    const std::vector<uint8_t> empty = Bytes();
    auto cmd = std::make_unique<CCmdInsertShape>(clip, SolidRect(RECT{0, 0, 100, 100}));
    ASSERT_TRUE(cmd->Execute());
    ASSERT_NE(clip->GetShape(), nullptr);
    EXPECT_EQ(cmd->GetHeld(), nullptr);
    EXPECT_EQ(selectHeard.heard.size(), 1u);
    ASSERT_TRUE(cmd->Unexecute());
    EXPECT_EQ(clip->GetShape(), nullptr);
    EXPECT_NE(cmd->GetHeld(), nullptr);
    EXPECT_EQ(Bytes(), empty);
    cmd.reset();  // frees the shape it held

    // A clip that had a drawing gets it back on undo rather than losing it.
    kepShape* old = Drawing();
    CCmdInsertShape over(Clip(1), SolidRect(RECT{0, 0, 100, 100}));
    ASSERT_TRUE(over.Execute());
    EXPECT_NE(Clip(1)->GetShape(), old);
    ASSERT_TRUE(over.Unexecute());
    EXPECT_EQ(Clip(1)->GetShape(), old);
}

TEST_F(EditCmdTest, MoveShapeMovesEndsAndOnlyCurvedControls)
{
    auto shape = std::make_unique<kepShape>();
    shape->AddLineStyle(std::make_unique<kepLineStyle>(20, kepColor(0, 0, 0, 255)));
    const std::vector<kepShapeRecord> records = {
        kepShapeRecord::StyleChange(kStyleMoveTo | kStyleLine, 0, 0, 1, 0, 0),
        kepShapeRecord::Straight(1000, 0),
        kepShapeRecord::Curve(500, 500, 500, -500),
    };
    shape->SetRecords(records, false);
    shape->transform = Translate(7, 9);
    kepShape* s = shape.get();
    Clip(1)->SetShape(std::move(shape));
    auto edges = [s] {
        std::vector<v2::Edge> out;
        for (v2::Path* p = s->firstPath; p; p = p->next)
            for (v2::Edge* e = p->first; e; e = e->next)
                out.emplace_back(*e);
        return out;
    };
    const auto before = edges();
    ASSERT_EQ(before.size(), 2u);
    ASSERT_TRUE(before[0].straight);
    ASSERT_FALSE(before[1].straight);

    CCmdMoveShape move(s, 40, -20);
    ASSERT_TRUE(move.Execute());
    const auto after = edges();
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(after[i].start, (POINT{before[i].start.x + 40, before[i].start.y - 20}));
        EXPECT_EQ(after[i].end, (POINT{before[i].end.x + 40, before[i].end.y - 20}));
    }
    EXPECT_EQ(after[0].control, before[0].control);
    EXPECT_EQ(after[1].control, (POINT{before[1].control.x + 40, before[1].control.y - 20}));
    EXPECT_EQ(s->transform, Translate(7, 9));
    ASSERT_TRUE(move.Unexecute());
    const auto back = edges();
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(back[i].start, before[i].start);
        EXPECT_EQ(back[i].control, before[i].control);
        EXPECT_EQ(back[i].end, before[i].end);
    }
}

TEST_F(EditCmdTest, MemoSwapsStylesAndEdgesButNotTheMatrix)
{
    kepShape* drawing = Drawing();
    drawing->transform = Translate(100, 0);
    const std::vector<kepShapeRecord> oldRecords = drawing->GetRecords();
    CCmdChangeShapeFromMemo memo(131, drawing);
    // The change: a new fill colour and one square fewer.
    drawing->GetFillStyle(1)->color = kepColor(0, 255, 0, 255);
    auto cutter = SolidRect(RECT{1500, 3000, 3500, 6000});
    drawing->Subtract(*cutter);
    const std::vector<kepShapeRecord> newRecords = drawing->GetRecords();
    ASSERT_NE(newRecords, oldRecords);

    ASSERT_TRUE(memo.Execute());  // the first time keeps the caller's change
    EXPECT_EQ(drawing->GetFillStyle(1)->color, kepColor(0, 255, 0, 255));
    ASSERT_TRUE(memo.Unexecute());
    EXPECT_EQ(drawing->GetFillStyle(1)->color, kepColor(255, 0, 0, 255));
    EXPECT_EQ(drawing->GetRecords(), oldRecords);
    EXPECT_EQ(drawing->transform, Translate(100, 0));
    ASSERT_TRUE(memo.Execute());
    EXPECT_EQ(drawing->GetFillStyle(1)->color, kepColor(0, 255, 0, 255));
    EXPECT_EQ(drawing->GetRecords(), newRecords);
    EXPECT_EQ(drawing->transform, Translate(100, 0));
}

TEST_F(EditCmdTest, ShapeEditsMarkTheTweensOfTheChangedDrawingStale)
{
    // The bottom layer: a shape tween from clip 0 (frames 0..2) to clip 1 (frames 3..5); the
    // top layer's clip is current. Drawing an in-between frame builds both tween sides.
    kepLayer* bottom = scene->layers[1].get();
    bottom->clips.clear();
    bottom->InsertFrameClipAtStart(std::make_unique<kepFrameClip>(0, 6));
    bottom->SplitFrameClip(3);
    scene->layers[0]->clips[0]->SetLength(6);
    kepFrameClip* first = bottom->clips[0].get();
    kepFrameClip* second = bottom->clips[1].get();
    first->SetShape(SolidRect(RECT{0, 0, 1000, 1000}));
    second->SetShape(SolidRect(RECT{0, 0, 2000, 2000}));
    first->tweenKind = kepFrameClip::kShapeTween;
    auto prime = [&] {
        kepCharacterList list;
        first->GetCharactersAt(list, 1);
        ASSERT_NE(first->shapeTween.startSet, nullptr);
        ASSERT_NE(first->shapeTween.endSet, nullptr);
        first->shapeTween.startSet->geometryChanged = false;
        first->shapeTween.endSet->geometryChanged = false;
    };
    // Frame 3 shows the second clip; the current layer (top) is another layer.
    scene->currentFrame = 3;
    prime();
    CCmdMoveShape move(second->GetShape(), 40, 0);
    move.Execute();
    EXPECT_TRUE(first->shapeTween.endSet->geometryChanged);  // the tween ends in the moved drawing
    prime();
    move.Unexecute();
    EXPECT_TRUE(first->shapeTween.endSet->geometryChanged);

    // A memo edit of the first clip's drawing marks the start side.
    scene->currentFrame = 0;
    prime();
    CCmdChangeShapeFromMemo memo(131, first->GetShape());
    first->GetShape()->GetFillStyle(1)->color = kepColor(0, 0, 255, 255);
    memo.Execute();
    EXPECT_TRUE(first->shapeTween.startSet->geometryChanged);
}

TEST_F(EditCmdTest, BoundsOfClipsHoldingAnEditedDrawingFollowItsEditUndoAndRedo)
{
    // The square's drawing placed twice by a group, the group twice by a symbol, the symbol by a
    // key of the stage: each bounds query measures each clip once. A memo edit of the drawing
    // through the history, its undo and its redo each show in the next query.
    auto group = std::make_unique<kepMCObj>(kepObjGroup);
    group->GetMovieClip()->layers[0]->GetFrameClip(0)->AddInstance(square, Translate(0, 0), kepCxform(), 0, nullptr);
    group->GetMovieClip()->layers[0]->GetFrameClip(0)->AddInstance(square, Translate(500, 500), kepCxform(), 0, nullptr);
    kepObj* inner = lib->Add(std::move(group));
    auto symbol = std::make_unique<kepMCObj>(kepObjSymbol);
    symbol->GetMovieClip()->layers[0]->GetFrameClip(0)->AddInstance(inner, Translate(0, 0), kepCxform(), 0, nullptr);
    symbol->GetMovieClip()->layers[0]->GetFrameClip(0)->AddInstance(inner, Translate(3000, 0), kepCxform(), 0, nullptr);
    kepObj* outer = lib->Add(std::move(symbol));
    kepCharacterKey* key = Clip(0)->AddInstance(outer, Translate(100, 200), kepCxform(), 0, nullptr);
    const auto placed = [&] {
        RECT r{};
        key->GetKeyCharacter()->GetBounds(r, kepTransformSpec{BoundsMode::ExactWithStrokes, kepMatrix()});
        return r;
    };
    // The drawing's own bounds at each of its four places.
    const auto expected = [&] {
        RECT own{};
        square->GetFirstShape()->GetBounds(own, kepTransformSpec{BoundsMode::ExactWithStrokes, kepMatrix()});
        return RECT{own.left + 100, own.top + 200, own.right + 3600, own.bottom + 700};
    };
    const RECT before = expected();
    ASSERT_EQ(placed(), before);

    kepShape* drawing = square->GetFirstShape();
    auto memo = std::make_unique<CCmdChangeShapeFromMemo>(131, drawing);
    auto cutter = SolidRect(RECT{600, -10, 1100, 1010});
    drawing->Subtract(*cutter);  // the right part of the square goes
    ASSERT_TRUE(ed->DoCommand(std::move(memo)));
    const RECT edited = expected();
    ASSERT_NE(edited, before);
    EXPECT_EQ(placed(), edited);
    ASSERT_TRUE(ed->GetCommands().SafeUndo());
    EXPECT_EQ(placed(), before);
    ASSERT_TRUE(ed->GetCommands().SafeRedo());
    EXPECT_EQ(placed(), edited);
}

TEST_F(EditCmdTest, InvalidateAllInstancesDrawsOnce)
{
    Place(0, 0, 0);
    Place(1, 3000, 0);
    ed->OnSelectionChanged();
    ClearRecords();
    InvalidateAllInstances();  // the free form reaches the process editor
    ASSERT_EQ(rendered.size(), 1u);
    EXPECT_EQ(rendered[0], (RECT{0, 0, 4000, 1000}));
}

}  // namespace
