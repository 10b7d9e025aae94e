// The settings record of the text-effect pop-up: defaults and ranges per kind, loading from a
// text's effect (odd stored values brought into range, the effect untouched), and putting an
// effect on a text and taking it off again.

#include <gtest/gtest.h>

#include <climits>

#include "model/binstream.h"
#include "model/library.h"
#include "tests/text/font_fixtures.h"
#include "text/effectparams.h"
#include "text/effects.h"
#include "text/text.h"
#include "text/textobj.h"

namespace {

// Checks the settings record behind the text-effect pop-up, which keeps the settings of the effect
// kinds side by side and finds them through Value and Reverse. Two tests need no font: one walks
// the defaults and ranges, the other loads from a hand-made effect holder. The TextEffectApply
// fixture lays out a real text in a fresh library, and its tests put an effect on that text,
// change it, replace it and take it off.
TEST(TextEffectParams, DefaultsAndRangesPerKind) {
    const TextEffectParams p;
    EXPECT_EQ(p.kind, 0);
    struct Row {
        int32_t kind;
        int32_t value;
        bool hasReverse;
        int32_t minimum, maximum;
    };
    const Row rows[] = {
        {kTextEffectArc, 20, true, 1, 100},       {kTextEffectTrapezia, 20, true, 1, 100},
        {kTextEffectRotation, 30, false, 1, 360}, {kTextEffectSymmetry, 15, true, 0, 90},
        {kTextEffectWave, 20, true, 1, 100},      {kTextEffectRadiation, 20, true, 1, 100},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.kind);
        ASSERT_NE(p.Value(r.kind), nullptr);
        EXPECT_EQ(*p.Value(r.kind), r.value);
        EXPECT_EQ(p.Reverse(r.kind) != nullptr, r.hasReverse);
        if (r.hasReverse) {
            EXPECT_EQ(*p.Reverse(r.kind), 0);
        }
        const auto range = TextEffectValueRange(r.kind);
        ASSERT_TRUE(range.has_value());
        EXPECT_EQ(range->minimum, r.minimum);
        EXPECT_EQ(range->maximum, r.maximum);
    }
    EXPECT_EQ(p.trapeziaMode, 0);
    // 4213 and 4214 follow the real kinds arc (4211) and trapezia (4212) but carry no settings, so
    // the lookups must give null and no range instead of a neighbour's field.
    for (int32_t none : {0, 4213, 4214, -1}) {
        EXPECT_EQ(p.Value(none), nullptr);
        EXPECT_EQ(p.Reverse(none), nullptr);
        EXPECT_FALSE(TextEffectValueRange(none).has_value());
    }
}

TEST(TextEffectParams, LoadingTakesTheKindsFieldsAndBringsOddValuesIntoRange) {
    struct Row {
        int32_t kind;
        int32_t stored;
        bool reverse;
        int32_t shown;
    };
    // Each stored value is clamped to its kind's range: INT_MIN for arc shows as 1, 101 for
    // radiation as 100, and -5 for symmetry as 0, because that range starts at 0 and not at 1.
    const Row rows[] = {
        {kTextEffectWave, 35, true, 35},          {kTextEffectArc, INT_MIN, true, 1},
        {kTextEffectRotation, 0x7FFFFFFF, false, 360}, {kTextEffectSymmetry, -5, true, 0},
        {kTextEffectRadiation, 101, false, 100},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.kind);
        kepTextTrans holder;
        holder.SetEffect(CreateTextEffect(r.kind));
        holder.effect->parameter = r.stored;
        holder.effect->reverse = r.reverse;
        TextEffectParams p;
        LoadTextEffectParams(p, holder);
        EXPECT_EQ(p.kind, r.kind);
        EXPECT_EQ(*p.Value(r.kind), r.shown);
        if (p.Reverse(r.kind) != nullptr) {
            EXPECT_EQ(*p.Reverse(r.kind), r.reverse ? 1 : 0);
        }
        EXPECT_EQ(holder.effect->parameter, r.stored);  // the effect keeps what it holds
        // Only the loaded kind's fields change.
        TextEffectParams expected;
        // Starts from the defaults, so the whole-record comparison also fails when loading touches
        // another kind's value or reverse flag.
        expected.kind = r.kind;
        *expected.Value(r.kind) = r.shown;
        if (expected.Reverse(r.kind) != nullptr) *expected.Reverse(r.kind) = r.reverse ? 1 : 0;
        EXPECT_EQ(p, expected);
    }
    kepTextTrans trapezium;
    trapezium.SetEffect(CreateTextEffect(kTextEffectTrapezia));
    // The mode is clamped as well: 7 loads as 2. The cast holds because the effect was created
    // with the trapezia kind.
    static_cast<kepTextEffTrapezia&>(*trapezium.effect).verticalMode = 7;
    TextEffectParams p;
    LoadTextEffectParams(p, trapezium);
    EXPECT_EQ(p.trapeziaMode, 2);
}

class TextEffectApply : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterTextTypes(); }
    // A skip or a failed assertion here keeps the test body from running, so the tests can use
    // text without checking it. The font, height, string and bounds must be set before
    // UpdateLayout.
    void SetUp() override {
        if (!fonttest::FileExists(fonttest::kDejaVuSans)) GTEST_SKIP() << "DejaVu Sans is not installed";
        kepFont* font = library.GetFont(u"DejaVu Sans", false, false);
        ASSERT_NE(font, nullptr);
        text = library.Add(std::make_unique<kepText>());
        text->textType = kepTextEdit;
        text->editInfo.font = font;
        text->editInfo.height = 480;
        text->editInfo.initialText = u"Bend me";
        text->bounds = RECT{0, 0, 6000, 1000};
        text->UpdateLayout();
        text->UpdateRecords();
        text->RebuildEffectClip();
    }
    std::vector<uint8_t> Bytes() {
        oBinStream out;
        text->Write(out);
        return out.GetBuffer();
    }
    kepLibrary library;
    // Points into library, which took over the object in SetUp, so it must not be deleted here.
    kepText* text = nullptr;
};

TEST_F(TextEffectApply, ApplyingCreatesTheHolderOnceThenOnlyUpdatesTheEffect) {
    TextEffectParams p;
    p.kind = kTextEffectTrapezia;
    p.trapeziaValue = 40;
    p.trapeziaReverse = 1;
    p.trapeziaMode = 1;
    ASSERT_TRUE(ApplyTextEffectParams(*text, p));
    ASSERT_NE(text->textTrans, nullptr);
    // Plain pointers are kept to compare identity after the second call, which must change the
    // effect in place and not build a new holder or effect.
    const kepTextTrans* holder = text->textTrans.get();
    const kepTextEff* effect = holder->effect.get();
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(holder->kind, kTextEffectTrapezia);
    EXPECT_EQ(effect->parameter, 40);
    EXPECT_TRUE(effect->reverse);
    EXPECT_EQ(static_cast<const kepTextEffTrapezia*>(effect)->verticalMode, 1);
    EXPECT_FALSE(holder->matrices.empty());  // the glyphs were bent
    EXPECT_EQ(text->bounds, text->effectRect);

    p.trapeziaValue = 70;
    ASSERT_TRUE(ApplyTextEffectParams(*text, p));
    EXPECT_EQ(text->textTrans.get(), holder);
    EXPECT_EQ(text->textTrans->effect.get(), effect);
    EXPECT_EQ(effect->parameter, 70);

    // Another kind replaces the effect; a record without an effect kind changes nothing.
    p.kind = kTextEffectRotation;
    // From here the old effect pointer must not be read, as its object has been replaced. Rotation
    // takes 30 because p still has that kind's default; the 70 belongs to trapezia alone.
    ASSERT_TRUE(ApplyTextEffectParams(*text, p));
    EXPECT_EQ(text->textTrans->effect->Kind(), kTextEffectRotation);
    EXPECT_EQ(text->textTrans->effect->parameter, 30);
    const auto before = Bytes();
    p.kind = 0;
    EXPECT_FALSE(ApplyTextEffectParams(*text, p));
    EXPECT_EQ(Bytes(), before);
}

TEST_F(TextEffectApply, RemovingKeepsThePlaceOfTheBentText) {
    EXPECT_FALSE(RemoveTextEffect(*text));
    TextEffectParams p;
    p.kind = kTextEffectArc;
    p.arcValue = 80;
    ASSERT_TRUE(ApplyTextEffectParams(*text, p));
    // Copied by value before the removal, since that call changes the text it is read from.
    const RECT bent = text->effectRect;
    ASSERT_TRUE(RemoveTextEffect(*text));
    EXPECT_EQ(text->textTrans, nullptr);
    EXPECT_EQ(text->layoutRect.left, bent.left);
    EXPECT_EQ(text->layoutRect.top, bent.top);
    EXPECT_EQ(text->layoutRect.right, bent.right);
    // Left, top and right must match exactly; the bottom may lie lower but must not cut into the
    // height of the bent text.
    EXPECT_GE(text->layoutRect.bottom, bent.bottom);
    // Taken off twice: the second time there is nothing to take.
    EXPECT_FALSE(RemoveTextEffect(*text));
}

}  // namespace
