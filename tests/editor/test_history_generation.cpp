// Every change to a document goes through the history: the history records the document's change
// generation after each Do, Undo and Redo, and (the test programs switch the checks on) Undo and
// Redo stop the program when something changed the document behind its back.

#include <gtest/gtest.h>

#include <memory>

#include "editor/instancecmds.h"
#include "platform/check.h"
#include "tests/editor/command_fixture.h"

namespace {

using GenerationTest = CommandTest;

TEST_F(GenerationTest, TheTestProgramsRunWithTheChecksOn) { EXPECT_TRUE(ConsistencyChecksEnabled()); }

TEST_F(GenerationTest, FollowsEveryEditThroughTheHistory)
{
    kepCharacterKey* key = Place(0, 500, 500);
    SelectOnly({key});
    const uint64_t start = ed->DocumentGeneration();
    EXPECT_FALSE(ed->GetCommands().GetRecordedGeneration().has_value());  // nothing done yet
    ed->MoveSelection(100, 0, false);
    ASSERT_TRUE(ed->GetCommands().GetRecordedGeneration().has_value());
    const uint64_t moved = *ed->GetCommands().GetRecordedGeneration();
    EXPECT_NE(moved, start);
    EXPECT_EQ(moved, ed->DocumentGeneration());
    // Selecting is not an edit of the document.
    SelectOnly({});
    EXPECT_EQ(ed->DocumentGeneration(), moved);
    ASSERT_TRUE(Undo());
    EXPECT_EQ(ed->DocumentGeneration(), start);
    EXPECT_EQ(*ed->GetCommands().GetRecordedGeneration(), start);
    ASSERT_TRUE(Redo());
    EXPECT_EQ(*ed->GetCommands().GetRecordedGeneration(), moved);
    // A document replaced wholesale clears the history, and the recorded generation with it.
    ed->GetCommands().Clear();
    EXPECT_FALSE(ed->GetCommands().GetRecordedGeneration().has_value());
}

TEST_F(GenerationTest, UndoAfterAChangeOutsideTheHistoryStops)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    kepCharacterKey* key = Place(0, 500, 500);
    SelectOnly({key});
    ed->MoveSelection(100, 0, false);
    // A key's matrix changed behind the history's back: undo would work on a state it was not
    // made for.
    key->matrix.TranslateX += 20;
    EXPECT_DEATH(ed->GetCommands().Undo(), "the document changed outside the edit history");
    EXPECT_DEATH(ed->GetCommands().SafeUndo(), "the document changed outside the edit history");
    key->matrix.TranslateX -= 20;
    EXPECT_TRUE(Undo());

    // The same for redo, and for a library object added behind its back.
    lib->Add(std::make_unique<kepMCObj>(SolidRect(RECT{0, 0, 10, 10})));
    EXPECT_DEATH(ed->GetCommands().Redo(), "the document changed outside the edit history");
}

TEST_F(GenerationTest, WithTheChecksOffNothingIsRecorded)
{
    SetConsistencyChecks(false);
    kepCharacterKey* key = Place(0, 500, 500);
    SelectOnly({key});
    ed->MoveSelection(100, 0, false);
    EXPECT_FALSE(ed->GetCommands().GetRecordedGeneration().has_value());
    key->matrix.TranslateX += 20;
    EXPECT_TRUE(Undo());
    SetConsistencyChecks(true);
}

}  // namespace
