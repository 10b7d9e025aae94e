// Library and instance commands: inserting objects and keys, creating an instance at a point,
// removing keys and parts, replacing the object of a key.

#include <gtest/gtest.h>

#include <cmath>

#include "editor/instancecmds.h"
#include "editor/selectcmds.h"
#include "tests/editor/command_fixture.h"

namespace {

using InstanceCmdTest = CommandTest;

// The command owns the object while it is not executed, and the library owns it while it is. Both
// halves of that rule are exercised: one command dies after its undo, the other after its execute.
TEST_F(InstanceCmdTest, InsertObjectMovesOwnershipAndNotifies)
{
    const size_t before = lib->GetCount();
    auto cmd = std::make_unique<CCmdInsertObj>(std::make_unique<kepMCObj>(SolidRect(RECT{0, 0, 100, 100})));
    // Taken before Execute, so the same object can be recognised wherever its ownership has gone.
    kepObj* object = cmd->GetObject();
    ASSERT_TRUE(cmd->Execute());
    EXPECT_EQ(lib->GetCount(), before + 1);
    // The old count is the index of the new entry, so the object must have been appended at the
    // end.
    EXPECT_EQ(lib->GetAt(before), object);
    ASSERT_TRUE(cmd->Unexecute());
    EXPECT_EQ(lib->GetCount(), before);
    ASSERT_EQ(movieHeard.heard.size(), 2u);
    // Kind 1 reports the insertion and kind 2 the removal by undo.
    EXPECT_EQ(movieHeard.Kinds(), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(movieHeard.heard[0].values[0], reinterpret_cast<NotifyArg>(object));
    // Destroyed undone, the command frees the object (the leak checker would tell otherwise);
    // destroyed done, the library keeps it.
    cmd.reset();
    auto done = std::make_unique<CCmdInsertObj>(std::make_unique<kepMCObj>(SolidRect(RECT{0, 0, 10, 10})));
    kepObj* kept = done->GetObject();
    ASSERT_TRUE(done->Execute());
    done.reset();
    EXPECT_EQ(lib->GetAt(lib->GetCount() - 1), kept);
}

TEST_F(InstanceCmdTest, TwoInsertedInstancesUndoInReverseOrder)
{
    kepFrameClip* clip = Clip(0);
    kepCharacterKey* a = Place(0, 0, 0);
    // Taken with one key already in the clip, so two undos must lead back to a clip holding just
    // `a`, not to an empty one.
    const auto bytes = Bytes();
    ASSERT_TRUE(Do(std::make_unique<CCmdInsertInstance>(clip, square, Translate(100, 0), kepCxform())));
    ASSERT_TRUE(Do(std::make_unique<CCmdInsertInstance>(clip, square, Translate(200, 0), kepCxform())));
    ASSERT_EQ(clip->keys.size(), 3u);
    EXPECT_EQ(clip->keys[1]->matrix.TranslateX, 100);
    EXPECT_EQ(clip->keys[2]->matrix.TranslateX, 200);
    // Inserting also leaves the new key selected.
    EXPECT_TRUE(Selected(clip->keys[2].get()));
    const auto after = Bytes();
    ASSERT_EQ(movieHeard.heard.size(), 2u);
    // Entry 0 belongs to the first insertion; entry 1 describes the second and must name the key
    // at index 2.
    const MovieChange& c = movieHeard.heard[1];
    EXPECT_EQ(c.kind, 7);
    EXPECT_EQ(c.values[0], 0u);  // the scene has no owner object
    EXPECT_EQ(c.values[1], reinterpret_cast<NotifyArg>(scene->layers[0].get()));
    EXPECT_EQ(c.values[2], reinterpret_cast<NotifyArg>(clip));
    EXPECT_EQ(c.values[3], reinterpret_cast<NotifyArg>(clip->keys[2].get()));

    ASSERT_TRUE(Undo());
    ASSERT_EQ(clip->keys.size(), 2u);
    EXPECT_EQ(clip->keys[1]->matrix.TranslateX, 100);
    ASSERT_TRUE(Undo());
    EXPECT_EQ(Order(clip), (std::vector<kepCharacterKey*>{a}));
    EXPECT_EQ(Bytes(), bytes);
    // Two insertions (7, 7), then their two undos (8, 8). This is checked before the redos, which
    // would change the record.
    EXPECT_EQ(movieHeard.Kinds(), (std::vector<int32_t>{7, 7, 8, 8}));
    ASSERT_TRUE(Redo());
    ASSERT_TRUE(Redo());
    EXPECT_EQ(Bytes(), after);
}

TEST_F(InstanceCmdTest, CreateInstanceNeedsACurrentFrameClip)
{
    // Current layer 0 at frame 0: the instance lands there, translated to the point.
    ASSERT_TRUE(Do(std::make_unique<CCmdCreateInstance>(square, POINT{300, 400})));
    ASSERT_EQ(Clip(0)->keys.size(), 1u);
    EXPECT_EQ(Clip(0)->keys[0]->matrix, Translate(300, 400));
    EXPECT_EQ(HistoryCount(), 1u);

    // No current layer (index outside the layers), no object, or a frame beyond the clip: the
    // command fails and nothing is recorded.
    const auto bytes = Bytes();
    scene->SetCurrentLayerIndex(7);
    EXPECT_FALSE(Do(std::make_unique<CCmdCreateInstance>(square, POINT{0, 0})));
    // Each refusal is tested with one cause at a time, so the valid layer index comes back before
    // the null object is tried.
    scene->SetCurrentLayerIndex(0);
    EXPECT_FALSE(Do(std::make_unique<CCmdCreateInstance>(nullptr, POINT{0, 0})));
    scene->currentFrame = 5;
    EXPECT_FALSE(Do(std::make_unique<CCmdCreateInstance>(square, POINT{0, 0})));
    // The frame is put back so that the scene can be compared with the bytes taken before the
    // refused commands.
    scene->currentFrame = 0;
    EXPECT_EQ(HistoryCount(), 1u);
    EXPECT_EQ(Bytes(), bytes);
    // A refused command is an ordinary false result, not a logged failure.
    EXPECT_TRUE(faults.empty());
}

// Undo has to put every key back at its old index. Reinserting 1, 3, 4 into {0, 2, 5} gives {0, 1,
// 2, 5}, then {0, 1, 2, 3, 5}, then the full six. Starting with key 4 would not work, since a list
// of three has no index 4.
TEST_F(InstanceCmdTest, RemovingKeysOneThreeFourOfSixRestoresTheOrder)
{
    kepFrameClip* clip = Clip(0);
    for (int i = 0; i < 6; ++i)
        Place(0, i * 100, 0);
    const auto order = Order(clip);
    const auto bytes = Bytes();
    // The keys are passed as 4, 1, 3 on purpose: the result may not depend on the order of the
    // list.
    ASSERT_TRUE(Do(std::make_unique<CCmdRemoveInstance>(KeysList({order[4], order[1], order[3]}))));
    EXPECT_EQ(Order(clip), (std::vector<kepCharacterKey*>{order[0], order[2], order[5]}));
    // One removal notice goes out per key, not one for the whole command.
    EXPECT_EQ(movieHeard.Kinds(), (std::vector<int32_t>{8, 8, 8}));
    const auto after = Bytes();
    ASSERT_TRUE(Undo());
    EXPECT_EQ(Order(clip), order);
    EXPECT_EQ(Bytes(), bytes);
    ASSERT_TRUE(Redo());
    EXPECT_EQ(Bytes(), after);
    // A second undo shows that the redo left the command able to restore the positions again.
    ASSERT_TRUE(Undo());
    EXPECT_EQ(Order(clip), order);
}

TEST_F(InstanceCmdTest, RemovingACutOutPartDetachesItAndUndoAttachesItAgain)
{
    kepShape* drawing = Drawing();
    kepShape* part = drawing->Attach(SolidRect(RECT{0, 0, 100, 100}));
    kepCharacterKey* key = Place(1, 0, 0);
    kepCharacterList list = KeysList({key});
    // One list mixes a placed key with a drawing part, so a single command has to take both out
    // and bring both back.
    list.push_back(std::make_unique<kepCharacter>(part, false));
    ASSERT_TRUE(Do(std::make_unique<CCmdRemoveInstance>(list)));
    EXPECT_TRUE(drawing->Attached().empty());
    EXPECT_TRUE(Clip(1)->keys.empty());
    ASSERT_TRUE(Undo());
    ASSERT_EQ(drawing->Attached().size(), 1u);
    // The very same part returns, not a copy, so it has to stay alive while it is detached.
    EXPECT_EQ(drawing->Attached()[0].get(), part);
    EXPECT_EQ(Clip(1)->keys.size(), 1u);
    ASSERT_TRUE(Redo());
    EXPECT_TRUE(drawing->Attached().empty());
}

TEST_F(InstanceCmdTest, RemovingNothingRecordsNothing)
{
    EXPECT_FALSE(Do(std::make_unique<CCmdRemoveInstance>(kepCharacterList())));
    // A key that is in no frame clip any more.
    auto loose = NewCharacterKey(nullptr, square, kepMatrix(), kepCxform());
    EXPECT_FALSE(Do(std::make_unique<CCmdRemoveInstance>(KeysList({loose.get()}))));
    EXPECT_EQ(HistoryCount(), 0u);
    // The refused commands must leave no redraw lock behind.
    EXPECT_EQ(ed->GetRedrawLockCount(), 0);
}

// Where the bounds centre of the key's object lands on the canvas.
POINT PlacedCentre(const kepCharacterKey& key)
{
    // The bounds are in the object's own coordinates; the key's matrix is applied to their centre
    // afterwards.
    RECT b{};
    kepTransformSpec spec;
    spec.mode = BoundsMode::ExactWithStrokes;
    key.GetObject()->GetBoundsWith(&b, &spec);
    POINT c{(b.left + b.right) / 2, (b.top + b.bottom) / 2};
    key.matrix.TransformPoint(c);
    return c;
}

TEST_F(InstanceCmdTest, ReplacedObjectKeepsRotationAndTheOldCentre)
{
    kepCharacterKey* key = Place(0, 0, 0);
    // Equal skews of 30 degrees with equal scales make a plain rotation with a scale of 2.
    key->matrix.SetScaleSkewAt(2.0f, 2.0f, 30.0f, 30.0f, 0, 0);
    key->matrix.TranslateX = 5000;
    key->matrix.TranslateY = 3000;
    const POINT oldCentre = PlacedCentre(*key);
    // A 500 × 250 object: its larger side (500 · 2 · factor) must equal the old one (1000 · 2).
    auto wide = std::make_unique<kepMCObj>(SolidRect(RECT{-100, 0, 400, 250}));
    kepObj* newObject = wide.get();
    // Taken after the matrix was edited by hand, so the undo must bring back the rotated and
    // scaled placement.
    const auto bytes = Bytes();
    ASSERT_TRUE(Do(std::make_unique<CCmdReplaceObj>(key, std::move(wide))));
    EXPECT_EQ(key->GetObject(), newObject);
    EXPECT_NEAR(KeyMatrixRotateX(key->matrix) * 180 / 3.14159265, 30.0, 0.01);
    EXPECT_NEAR(KeyMatrixScaleX(key->matrix), 4.0, 0.001);
    EXPECT_NEAR(KeyMatrixScaleY(key->matrix), 4.0, 0.001);
    const POINT newCentre = PlacedCentre(*key);
    // Both centres are whole numbers after halving and transforming, so a small rounding
    // difference is allowed.
    EXPECT_NEAR(newCentre.x, oldCentre.x, 2);
    EXPECT_NEAR(newCentre.y, oldCentre.y, 2);
    ASSERT_TRUE(Undo());
    EXPECT_EQ(key->GetObject(), square);
    EXPECT_EQ(Bytes(), bytes);
}

// An empty object has no larger side to divide by. The size match has to be skipped, or the scale
// would become infinite or NaN.
TEST_F(InstanceCmdTest, ReplacingWithAnEmptyObjectKeepsTheOldScale)
{
    kepCharacterKey* key = Place(0, 100, 100);
    key->matrix.ScaleX = 3.0f;
    key->matrix.ScaleY = 3.0f;
    ASSERT_TRUE(Do(std::make_unique<CCmdReplaceObj>(key, std::make_unique<kepMCObj>(std::unique_ptr<kepShape>()))));
    EXPECT_TRUE(std::isfinite(key->matrix.ScaleX));
    EXPECT_NEAR(key->matrix.ScaleX, 3.0f, 1e-5);
    EXPECT_NEAR(key->matrix.ScaleY, 3.0f, 1e-5);
}

TEST_F(InstanceCmdTest, InsertCharacterKeyFailsWithoutAFrameClip)
{
    auto key = NewCharacterKey(nullptr, square, kepMatrix(), kepCxform());
    // With a null clip there is nowhere to put the key, so the command reports failure and stays
    // out of the history.
    EXPECT_FALSE(Do(std::make_unique<CCmdInsertCharacterKey>(nullptr, std::move(key))));
    EXPECT_EQ(HistoryCount(), 0u);
}

}  // namespace
