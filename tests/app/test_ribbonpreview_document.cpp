// The previewer's rotate and opacity commands on a real document: a preview and its cancel give
// back the stored bytes; a click on another value than the one previewed leaves one step of the
// clicked value, whose undo gives back the bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/ribbon/ribbonpreview.h"
#include "editor/arrangecmds.h"
#include "tests/editor/selection_fixture.h"

namespace {

class PreviewDocument : public SelectionTest {
public:
    void Select(std::initializer_list<kepCharacterKey*> keys) {
        for (kepCharacterKey* k : keys) k->SetSelected(true);
        ed->OnSelectionChanged();
    }
    float AngleOf() {
        float sx = 0, sy = 0, ay = 0, ax = 0;
        ed->GetSelectionTransform(sx, sy, ay, ax);
        return ax;
    }
};

TEST_F(PreviewDocument, RotatePreviewOfOneItem) {
    kepCharacterKey* a = Place(0, 2000, 1000);
    Select({a});
    CZvCmdPreViewer previewer(*ed, nullptr);
    const std::vector<uint8_t> start = Bytes();
    const size_t steps = HistoryCount();

    previewer.PreviewRotate(45);
    EXPECT_NEAR(AngleOf(), 45.0f, 1e-3);
    EXPECT_TRUE(ed->IsPreviewRunning());
    previewer.PreviewRotate(90);  // 45 undone first
    EXPECT_NEAR(AngleOf(), 90.0f, 1e-3);
    previewer.CancelRotate();
    EXPECT_EQ(Bytes(), start);

    // Previewed 45, clicked 90: one step of 90.
    previewer.PreviewRotate(45);
    previewer.ApplyRotate(90);
    EXPECT_NEAR(AngleOf(), 90.0f, 1e-3);
    EXPECT_EQ(HistoryCount(), steps + 1);
    // The step is named as a transform of several items is.
    const TCommands& history = ed->GetCommands();
    EXPECT_EQ(history.GetCommand(static_cast<size_t>(history.GetCurrent()))->GetNameId(), CCmdTransformShape::kNameId);
    ASSERT_TRUE(ed->GetCommands().Undo());
    EXPECT_EQ(Bytes(), start);
    ASSERT_TRUE(ed->GetCommands().Redo());
    EXPECT_NEAR(AngleOf(), 90.0f, 1e-3);
}

TEST_F(PreviewDocument, RotatePreviewOfSeveralItemsTurnsThemAboutOnePivot) {
    kepCharacterKey* a = Place(0, 0, 0);
    kepCharacterKey* b = Place(0, 3000, 0);
    Select({a, b});
    CZvCmdPreViewer previewer(*ed, nullptr);
    const std::vector<uint8_t> start = Bytes();
    const auto united = [&] {
        RECT u = MakeEmptyRect();
        for (kepCharacterKey* k : {a, b}) {
            RECT r{};
            kepTransformSpec spec;
            spec.mode = BoundsMode::ExactWithStrokes;
            k->GetBounds(r, spec);
            u = UnionRects(u, r);
        }
        return u;
    };
    const RECT before = united();
    previewer.PreviewRotate(90);
    // Turned as a whole about the middle of both: the 4000 x 1000 row stands 1000 x 4000 with its
    // centre kept.
    const RECT after = united();
    EXPECT_NEAR(after.right - after.left, before.bottom - before.top, 2);
    EXPECT_NEAR(after.bottom - after.top, before.right - before.left, 2);
    EXPECT_NEAR((after.left + after.right) / 2, (before.left + before.right) / 2, 2);
    EXPECT_NEAR((after.top + after.bottom) / 2, (before.top + before.bottom) / 2, 2);
    previewer.CancelRotate();
    EXPECT_EQ(Bytes(), start);
    previewer.ApplyRotate(90);
    ASSERT_TRUE(ed->GetCommands().Undo());
    EXPECT_EQ(Bytes(), start);
}

TEST_F(PreviewDocument, OpacityPreviewChangesOnlyTheFirstSelectedItem) {
    kepCharacterKey* a = Place(0, 0, 0);
    kepCharacterKey* b = Place(0, 3000, 0);
    Select({a, b});
    CZvCmdPreViewer previewer(*ed, nullptr);
    const std::vector<uint8_t> start = Bytes();
    const size_t steps = HistoryCount();

    previewer.PreviewOpacity(50);
    const kepCharacterKey* first = ed->GetSelection()[0]->key;
    const kepCharacterKey* other = first == a ? b : a;
    EXPECT_FLOAT_EQ(first->cxform.AlphaMult, 0.5f);
    EXPECT_FLOAT_EQ(other->cxform.AlphaMult, 1.0f);
    previewer.CancelOpacity();
    EXPECT_EQ(Bytes(), start);

    previewer.ApplyOpacity(100);  // unchanged: nothing recorded
    EXPECT_EQ(HistoryCount(), steps);
    previewer.PreviewOpacity(30);
    previewer.ApplyOpacity(0);  // 0 is applied, not taken as a cancel
    EXPECT_FLOAT_EQ(first->cxform.AlphaMult, 0.0f);
    EXPECT_EQ(HistoryCount(), steps + 1);
    ASSERT_TRUE(ed->GetCommands().Undo());
    EXPECT_EQ(Bytes(), start);
}

TEST_F(PreviewDocument, EmptySelectionPreviewsNothing) {
    Place(0, 0, 0);
    CZvCmdPreViewer previewer(*ed, nullptr);
    const std::vector<uint8_t> start = Bytes();
    previewer.PreviewRotate(45);
    previewer.PreviewOpacity(50);
    int32_t v = 0;
    EXPECT_FALSE(previewer.PendingValue(PreviewKind::Rotate, v));
    previewer.ApplyRotate(45);
    previewer.ApplyOpacity(50);
    previewer.ApplyAutoFit(10);  // no document settings: nothing
    EXPECT_EQ(HistoryCount(), 0u);
    EXPECT_EQ(Bytes(), start);
}

}  // namespace
