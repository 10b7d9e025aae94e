// The gradient editor's engine side: the control conversions, and the edit session's preview,
// OK and Cancel judged on model bytes, the history and the editor's preview flag.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "canvas/formatpainter.h"
#include "canvas/tool.h"
#include "editor/history.h"
#include "geometry/styles.h"
#include "model/gradient.h"
#include "panels/colorapply.h"
#include "panels/gradientedit.h"
#include "tests/editor/selection_fixture.h"
#include "timeline/mcobj.h"

namespace {

// Checks the angle and opacity conversions on plain values, then runs whole edit sessions against
// a document in which the fixture has placed and selected one rectangle with a chosen fill. A
// session goes through Begin, any number of Rebuild calls, and then Accept, Cancel or plain
// destruction. While it previews, the model really holds the trial fill and the editor's preview
// flag is up. The tests therefore compare the model bytes from before Begin with those from after
// the end, and check that flag on the way.
TEST(GradientEditConversions, AngleOfAMatrixFoldsIntoItsRange) {
    // The range is -179 to 180, so -190 becomes -190 + 360 = 170, 200 becomes -160, and -180 is
    // shown as 180. Halves round away from zero: 90.5 gives 91 and -90.5 gives -91.
    struct Case {
        float degrees;
        int32_t shown;
    } cases[] = {{0, 0}, {45, 45}, {-190, 170}, {180, 180}, {-179, -179}, {-180, 180}, {90.5f, 91}, {-90.5f, -91}, {200, -160}};
    for (const Case& c : cases) {
        kepMatrix m;
        // The matrix is also scaled by 2.5, so the angle has to come out the same whatever the
        // scale is.
        m.SetScaleSkewAt(2.5f, 2.5f, c.degrees, c.degrees, 0, 0);
        EXPECT_EQ(GradientAngleOf(m), c.shown) << c.degrees;
    }
    kepMatrix scaled;
    scaled.SetScaleSkewAt(3.0f, 3.0f, 30.0f, 30.0f, 0, 0);
    // At 30 degrees a cosine term alone would be 3 * 0.866 = 2.598, so the scale must be measured
    // along the turned axis.
    EXPECT_NEAR(MatrixScaleX(scaled), 3.0f, 1e-5f);
}

TEST(GradientEditConversions, OpacityAndAlphaRoundAsTheControlsShowThem) {
    // Percent to alpha truncates: 50 * 255 / 100 = 127.5 gives 127, and 1 gives 2.55, so 2.
    // Percentages outside 0 to 100 are clamped first, hence -5 to 0 and 400 to 255.
    struct Case {
        int32_t percent;
        uint8_t alpha;
    } toAlpha[] = {{50, 127}, {0, 0}, {100, 255}, {1, 2}, {-5, 0}, {400, 255}};
    for (const Case& c : toAlpha) EXPECT_EQ(AlphaFromOpacity(c.percent), c.alpha) << c.percent;
    // The way back rounds to nearest instead: 127 * 100 / 255 = 49.8 gives 50. With truncation
    // here too, 50 percent would come back as 49 after one round trip.
    struct Back {
        uint8_t alpha;
        int32_t percent;
    } toPercent[] = {{128, 50}, {127, 50}, {255, 100}, {0, 0}, {1, 0}, {2, 1}, {64, 25}};
    for (const Back& c : toPercent) EXPECT_EQ(OpacityFromAlpha(c.alpha), c.percent) << int(c.alpha);
}

class GradientEditTest : public SelectionTest {
public:
    // The shape moves into a library object and the key on Clip(0) is an instance of it. The key
    // is left selected because a session takes its target from the editor's selection; the
    // returned pointer is not for the test to free.
    kepCharacterKey* PlaceShape(std::unique_ptr<kepFillStyle> fill)
    {
        auto shape = std::make_unique<kepShape>();
        shape->MakeRect(RECT{0, 0, 1000, 1000}, std::move(fill), nullptr);
        kepObj* obj = lib->Add(std::make_unique<kepMCObj>(std::move(shape)));
        kepCharacterKey* k = Clip(0)->AddInstance(obj, Translate(2000, 0), kepCxform(), 0, nullptr);
        ed->OnSelectionChanged();
        ed->SelectKey(k, true);
        return k;
    }
    static std::unique_ptr<kepFillStyle> Solid(kepColor c)
    {
        auto f = std::make_unique<kepFillStyle>(kepFillSolid);
        f->color = c;
        return f;
    }
    // Asks every library object for its bounds and drops the answers before taking the bytes. Both
    // sides of a comparison are then read after the same calls, so bounds worked out on demand
    // cannot show up as a difference.
    std::vector<uint8_t> Settled()
    {
        for (const auto& obj : lib->GetObjects()) {
            RECT r{};
            obj->GetBounds(&r);
        }
        return Bytes();
    }
    static std::unique_ptr<kepGradient> Stops(kepColor a, kepColor b)
    {
        auto g = std::make_unique<kepGradient>();
        g->AddRecord(kepGradientRecord(0, a));
        g->AddRecord(kepGradientRecord(255, b));
        return g;
    }
};

TEST_F(GradientEditTest, SolidFillStartsAsAPreviewedLinearGradientAndCancelGivesEverythingBack) {
    kepCharacterKey* k = PlaceShape(Solid(kepColor(255, 0, 0, 200)));
    const std::vector<uint8_t> before = Settled();
    const size_t steps = HistoryCount();
    {
        // The inner scope ends the session before the last two checks, so they also cover what the
        // destructor does after a Cancel.
        CGradientEditSession session(ed);
        session.Begin();
        EXPECT_EQ(session.Target(), k);
        ASSERT_NE(session.Fill(), nullptr);
        EXPECT_EQ(session.Fill()->type, uint32_t(kepFillLinearGradient));
        ASSERT_EQ(session.Fill()->gradient->GetCount(), 2u);
        // The solid colour becomes the first record with its alpha of 200 intact; the far end is
        // opaque white.
        EXPECT_EQ(*session.Fill()->gradient->GetRecord(0), kepGradientRecord(0, kepColor(255, 0, 0, 200)));
        EXPECT_EQ(*session.Fill()->gradient->GetRecord(1), kepGradientRecord(255, kepColor(255, 255, 255, 255)));
        EXPECT_TRUE(session.Previewed());
        EXPECT_TRUE(ed->IsPreviewRunning());  // Undo, Redo and canvas commands wait meanwhile
        EXPECT_EQ(GetCharacterFillStyle(k)->type, uint32_t(kepFillLinearGradient));
        // The first argument picks linear (true) or radial (false). With two rebuilds in a row,
        // Cancel has to get back to the solid fill and not merely to the previous trial, and
        // neither rebuild may add a history step.
        session.Rebuild(true, *Stops(kepColor(0, 0, 255, 255), kepColor(0, 255, 0, 127)), -30);
        session.Rebuild(false, *Stops(kepColor(1, 2, 3, 4), kepColor(5, 6, 7, 8)), 0);
        EXPECT_EQ(GetCharacterFillStyle(k)->type, uint32_t(kepFillRadialGradient));
        EXPECT_EQ(HistoryCount(), steps);
        session.Cancel();
        EXPECT_EQ(session.Fill(), nullptr);  // nothing to hand out after Cancel
        EXPECT_FALSE(ed->IsPreviewRunning());
        EXPECT_EQ(Settled(), before);
    }  // the destructor has nothing left to free twice
    EXPECT_EQ(Settled(), before);
    EXPECT_EQ(HistoryCount(), steps);
}

TEST_F(GradientEditTest, TheNoFillMarkerStartsFromOpaqueWhite) {
    PlaceShape(Solid(kepColor(kNoFillRed, kNoFillGreen, kNoFillBlue, kNoFillAlpha)));
    const std::vector<uint8_t> before = Settled();
    CGradientEditSession session(ed);
    session.Begin();
    ASSERT_NE(session.Fill(), nullptr);
    // An ordinary solid hands its own colour to the first record, but the four marker components
    // together mean no fill, so they must not turn up as a visible stop.
    EXPECT_EQ(*session.Fill()->gradient->GetRecord(0), kepGradientRecord(0, kepColor(255, 255, 255, 255)));
    session.Cancel();
    EXPECT_EQ(Settled(), before);
}

// Accept leaves the model as it was before Begin: the chosen fill is not written there but stays
// readable through Fill(), whereas after Cancel Fill() is null.
TEST_F(GradientEditTest, AcceptWithdrawsThePreviewAndKeepsTheRotatedFill) {
    PlaceShape(Solid(kepColor(10, 20, 30, 255)));
    const std::vector<uint8_t> before = Settled();
    CGradientEditSession session(ed);
    session.Begin();
    session.Rebuild(true, *Stops(kepColor(0, 0, 255, 255), kepColor(0, 255, 0, 255)), -45);
    session.Accept();
    EXPECT_FALSE(ed->IsPreviewRunning());
    EXPECT_EQ(Settled(), before);
    ASSERT_NE(session.Fill(), nullptr);
    EXPECT_EQ(GradientAngleOf(session.Fill()->gradientMatrix), -45);
    EXPECT_EQ(session.Fill()->gradient->GetCount(), 2u);
}

TEST_F(GradientEditTest, AnExistingGradientIsEditedWithoutAPreviewUntilAChange) {
    auto g = std::make_unique<kepFillStyle>(kepFillLinearGradient);
    // The constructor has already made the gradient for this fill type, so records can be added
    // straight away.
    g->gradient->AddRecord(kepGradientRecord(0, kepColor(9, 9, 9, 255)));
    g->gradient->AddRecord(kepGradientRecord(255, kepColor(90, 90, 90, 255)));
    // The stored angle lies outside the shown range on purpose of the check below: -190 must read
    // as 170.
    g->gradientMatrix.SetScaleSkewAt(0.5f, 0.5f, -190.0f, -190.0f, 0, 0);
    PlaceShape(std::move(g));
    CGradientEditSession session(ed);
    session.Begin();
    // A fill that is already a gradient needs no conversion, so Begin leaves the model and the
    // preview flag alone; only the Rebuild below changes the fill.
    EXPECT_FALSE(session.Previewed());
    EXPECT_FALSE(ed->IsPreviewRunning());
    EXPECT_EQ(GradientAngleOf(session.Fill()->gradientMatrix), 170);
    // A rebuild keeps the x scale of the fill it replaces.
    session.Rebuild(true, *Stops(kepColor(1, 1, 1, 255), kepColor(2, 2, 2, 255)), 10);
    EXPECT_NEAR(MatrixScaleX(session.Fill()->gradientMatrix), 0.5f, 1e-5f);
    EXPECT_EQ(GradientAngleOf(session.Fill()->gradientMatrix), 10);
    session.Accept();
}

TEST_F(GradientEditTest, AnEarlierPreviewFlagIsGivenBackAndADestroyedSessionWithdrawsItsPreview) {
    PlaceShape(Solid(kepColor(10, 20, 30, 255)));
    const std::vector<uint8_t> before = Settled();
    ed->SetPreviewRunning(true);  // an opening pop-up's own preview
    {
        // The session finds the flag already up, so at its end it must put back the value it found
        // instead of clearing it. It is destroyed here without Accept or Cancel, which has to
        // withdraw the trial fill as well.
        CGradientEditSession session(ed);
        session.Begin();
        EXPECT_TRUE(session.PreviewPending());
    }
    EXPECT_TRUE(ed->IsPreviewRunning());
    ed->SetPreviewRunning(false);
    EXPECT_EQ(Settled(), before);
}

}  // namespace
