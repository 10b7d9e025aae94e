// The six text effects over plain glyph lists, and the effect holder's records.

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <random>
#include <string>

#include "model/binstream.h"
#include "model/obj.h"
#include "platform/errors.h"
#include "tests/text/effect_fixtures.h"
#include "text/effects.h"

using effecttest::LineOfGlyphs;
using effecttest::MatrixDegrees;
using effecttest::MatrixFinite;

namespace {

// Runs the six text effects on glyph lists made by hand, without fonts or layout, and checks the
// record format of the holder that stores an effect. MakeEffect builds an effect by kind, Apply
// turns a list of glyphs into one matrix per glyph plus the bounds, and Degrees, Scales and
// Positions pull out the part of the matrices a test compares. Worked examples come first, then
// extreme input, then properties that must hold for random texts. The record tests write a holder
// to bytes with WriteHolder and read bytes back through StreamOf.
std::unique_ptr<kepTextEff> MakeEffect(int32_t kind, int32_t parameter, bool reverse, int32_t mode = 0) {
    auto e = CreateTextEffect(kind);
    e->parameter = parameter;
    e->reverse = reverse;
    if (auto* t = dynamic_cast<kepTextEffTrapezia*>(e.get())) t->verticalMode = mode;
    return e;
}

std::vector<int32_t> Degrees(const kepEffectResult& r) {
    std::vector<int32_t> d;
    for (const kepMatrix& m : r.matrices) d.push_back(MatrixDegrees(m));
    return d;
}

// With glyphs 1024 twips high the base matrix is the identity scale, so ScaleX is the effect's.
std::vector<float> Scales(const kepEffectResult& r) {
    std::vector<float> s;
    for (const kepMatrix& m : r.matrices) s.push_back(m.ScaleX);
    return s;
}

std::vector<POINT> Positions(const kepEffectResult& r) {
    std::vector<POINT> p;
    for (const kepMatrix& m : r.matrices) p.push_back(POINT{m.TranslateX, m.TranslateY});
    return p;
}

// An effect that uses none of its slots: what is left is the base matrix of each glyph.
class PlainEffect final : public kepTextEff {
public:
    PlainEffect() : kepTextEff(0) {}

protected:
    void Prepare() override { scaleEnabled = rotationEnabled = positionEnabled = 0; }
};

}  // namespace

// ---- worked examples ----

TEST(TextEffectExamples, TurnsInWholeDegrees) {
    struct Case {
        const char* name;
        int32_t kind;
        int32_t parameter;
        bool reverse;
        int32_t glyphs;
        std::vector<int32_t> degrees;
    };
    // The turn read back can be a degree short, as 50 gives 49 and 1 gives 0, while 45 and 30 come
    // back whole. Symmetry alternates the sign from glyph to glyph, and reverse only changes which
    // sign comes first.
    const std::vector<Case> cases = {
        {"rotation 45", kTextEffectRotation, 45, false, 3, {45, 45, 45}},
        {"rotation 50", kTextEffectRotation, 50, false, 3, {49, 49, 49}},
        {"rotation 1", kTextEffectRotation, 1, false, 2, {0, 0}},
        {"symmetry 30", kTextEffectSymmetry, 30, false, 3, {30, -30, 30}},
        {"symmetry 30 reversed", kTextEffectSymmetry, 30, true, 3, {-30, 30, -30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = MakeEffect(c.kind, c.parameter, c.reverse);
        const auto r = e->Apply(LineOfGlyphs(std::vector<int32_t>(size_t(c.glyphs), 500), 1024));
        EXPECT_EQ(Degrees(r), c.degrees);
    }
}

TEST(TextEffectExamples, ScalesPerGlyph) {
    struct Case {
        const char* name;
        int32_t kind;
        int32_t parameter;
        bool reverse;
        int32_t glyphs;
        std::vector<float> scales;
    };
    // Radiation grows by the parameter per step away from the middle: with 5 glyphs the ends are
    // two steps out, 1 + 2 * 0.5 = 2.0. With 4 glyphs the two middle ones share step 0, so the
    // ends reach only 1.5. Trapezia grows per index, 1 + 2 * 1.0 = 3.0 for the third glyph.
    const std::vector<Case> cases = {
        {"radiation 50", kTextEffectRadiation, 50, false, 4, {1.5f, 1.0f, 1.0f, 1.5f}},
        {"radiation 50 reversed", kTextEffectRadiation, 50, true, 4, {1.0f, 1.5f, 1.5f, 1.0f}},
        {"radiation 50 odd", kTextEffectRadiation, 50, false, 5, {2.0f, 1.5f, 1.0f, 1.5f, 2.0f}},
        {"trapezia 100", kTextEffectTrapezia, 100, false, 3, {1.0f, 2.0f, 3.0f}},
        {"trapezia 100 reversed", kTextEffectTrapezia, 100, true, 3, {3.0f, 2.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = MakeEffect(c.kind, c.parameter, c.reverse);
        const auto r = e->Apply(LineOfGlyphs(std::vector<int32_t>(size_t(c.glyphs), 500), 1024));
        EXPECT_EQ(Scales(r), c.scales);
        for (const kepMatrix& m : r.matrices) {
            EXPECT_EQ(m.RotateSkew0, 0.0f);
            EXPECT_EQ(m.ScaleY, m.ScaleX);
        }
    }
}

// Three glyphs 200 twips high and 100 wide from (0, 1000), growing by 100 % per glyph.
TEST(TextEffectExamples, TrapeziaPlacesByVerticalMode) {
    struct Case {
        int32_t mode;
        bool reverse;
        std::vector<POINT> positions;
    };
    // x adds up the scaled advances: factors 1, 2 and 3 make widths 100, 200 and 300, so the
    // glyphs start at 0, 100 and 300. The height grows by 200 per glyph; mode 0 moves y by half of
    // that, mode 1 by all of it and mode 2 by nothing. Reversed, the widths run 300, 200, 100 and
    // y starts at 1200.
    const std::vector<Case> cases = {
        {0, false, {{0, 1000}, {100, 1100}, {300, 1200}}},
        {1, false, {{0, 1000}, {100, 1200}, {300, 1400}}},
        {2, false, {{0, 1000}, {100, 1000}, {300, 1000}}},
        {0, true, {{0, 1200}, {300, 1100}, {500, 1000}}},
        {1, true, {{0, 1200}, {300, 1000}, {500, 800}}},
        {2, true, {{0, 1200}, {300, 1200}, {500, 1200}}},
        {7, false, {{0, 1000}, {100, 1000}, {300, 1000}}},  // an unknown mode keeps the baseline
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + (c.reverse ? " reversed" : ""));
        auto e = MakeEffect(kTextEffectTrapezia, 100, c.reverse, c.mode);
        EXPECT_EQ(Positions(e->Apply(LineOfGlyphs({100, 100, 100}, 200, 0, 1000))), c.positions);
    }
}

TEST(TextEffectExamples, ArcWithFewGlyphsHasALargerRadius) {
    kepTextEffArc two, three;
    // Both lines are 600 twips wide in all, so the radii differ by glyph count alone: the arc of
    // two glyphs gets 100 more. Radius() depends on the advances, so it is read after Apply.
    two.parameter = three.parameter = 50;
    two.Apply(LineOfGlyphs({300, 300}, 400));
    three.Apply(LineOfGlyphs({200, 200, 200}, 400));
    // The circle whose circumference is the text width has radius 600 / 2 pi, about 95.5, and
    // parameter 50 adds 2500. The float constant matters, since the comparison is exact.
    EXPECT_EQ(three.Radius(), float(600) / 6.2831854820251465f + 2500.0f);
    EXPECT_EQ(two.Radius() - three.Radius(), 100.0f);
}

TEST(TextEffectExamples, BaseMatrixScalesTheEmSquareAtTheLayoutPosition) {
    PlainEffect e;
    std::vector<kepEffectGlyph> glyphs = LineOfGlyphs({300, 250, 400}, 240, 60, 900);
    glyphs[1].height = 1024;
    glyphs[2].height = 7;
    const auto r = e.Apply(glyphs);
    ASSERT_EQ(r.matrices.size(), 3u);
    for (size_t i = 0; i < glyphs.size(); ++i) {
        // Divides by 1024 in double and rounds to float last, because the matrices are compared
        // exactly: height 240 gives 0.234375 and 1024 gives 1.
        const float s = float(glyphs[i].height * 0.0009765625);
        EXPECT_EQ(r.matrices[i], kepMatrix(s, s, 0.0f, 0.0f, glyphs[i].x, glyphs[i].y)) << i;
    }
    // The bounds hold every glyph's outline mapped through its matrix.
    RECT expect = r.matrices[0].TransformRect(glyphs[0].outline);
    for (size_t i = 1; i < glyphs.size(); ++i) {
        const RECT b = r.matrices[i].TransformRect(glyphs[i].outline);
        expect = RECT{std::min(expect.left, b.left), std::min(expect.top, b.top), std::max(expect.right, b.right),
                      std::max(expect.bottom, b.bottom)};
    }
    EXPECT_EQ(r.bounds, expect);
}

TEST(TextEffectExamples, WavePositionsFollowOneSinePeriod) {
    kepTextEffWave wave;
    wave.parameter = 20;  // 100 twips
    // Only the advances before the last glyph count towards the period, so five glyphs of 100 give
    // 400 and not 500. The second glyph is then at a quarter period, where the sine is 1, and
    // moves from 1000 to 1000 - 100 = 900.
    const auto glyphs = LineOfGlyphs({100, 100, 100, 100, 100}, 400, 0, 1000);
    const auto p = Positions(wave.Apply(glyphs));
    // L = 400: the glyphs sit at a quarter period apart.
    const std::vector<POINT> expect = {{0, 1000}, {100, 900}, {200, 1000}, {300, 1100}, {400, 1000}};
    ASSERT_EQ(p.size(), expect.size());
    for (size_t i = 0; i < p.size(); ++i) {
        EXPECT_EQ(p[i].x, expect[i].x) << i;
        EXPECT_NEAR(p[i].y, expect[i].y, 1) << i;
    }
    wave.reverse = true;
    EXPECT_NEAR(Positions(wave.Apply(glyphs))[1].y, 1100, 1);
}

// ---- faults of the formulas, mended ----

TEST(TextEffectFaults, HostileTextsGiveFiniteResults) {
    struct Case {
        const char* name;
        int32_t kind;
        int32_t parameter;
        std::vector<int32_t> advances;
    };
    // The parameters include INT_MIN, whose negative does not fit 32 bits. The wave lines with one
    // glyph, or with only the last one wide, have a period of length 0. Three advances of INT_MAX
    // add up to about 6.4e9, beyond an int32_t.
    const std::vector<Case> cases = {
        // Every glyph is wider than the circle allows: asin(pi / 3) without the clamp.
        {"arc 100 on abc", kTextEffectArc, 100, {500, 500, 500}},
        {"arc above 100", kTextEffectArc, 250, {500, 500, 500}},
        {"arc below 0", kTextEffectArc, -40, {500, 500, 500}},
        {"arc of no width", kTextEffectArc, 100, {0, 0, 0, 0}},
        {"arc of negative width", kTextEffectArc, 100, {-900, -900, -900}},
        {"arc 2^31", kTextEffectArc, INT_MAX, {500, 500}},
        {"wave one glyph", kTextEffectWave, 50, {500}},
        {"wave last glyph only", kTextEffectWave, 50, {0, 0, 700}},
        {"wave 2^31", kTextEffectWave, INT_MAX, {300, 300, 300}},
        {"wave -2^31", kTextEffectWave, INT_MIN, {300, 300, 300}},
        {"radiation 2^31", kTextEffectRadiation, INT_MAX, {300, 300, 300, 300, 300}},
        {"radiation -2^31", kTextEffectRadiation, INT_MIN, {300, 300, 300, 300, 300}},
        {"trapezia 2^31", kTextEffectTrapezia, INT_MAX, {300, 300, 300}},
        {"trapezia -2^31", kTextEffectTrapezia, INT_MIN, {300, 300, 300}},
        {"rotation 2^31", kTextEffectRotation, INT_MAX, {300, 300}},
        {"rotation -2^31", kTextEffectRotation, INT_MIN, {300, 300}},
        {"symmetry -2^31", kTextEffectSymmetry, INT_MIN, {300, 300, 300}},
        {"huge advances", kTextEffectArc, 50, {INT_MAX, INT_MAX, INT_MAX}},
    };
    for (const Case& c : cases) {
        for (bool reverse : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (reverse ? " reversed" : ""));
            auto e = MakeEffect(c.kind, c.parameter, reverse);
            const auto r = e->Apply(LineOfGlyphs(c.advances, 480));
            ASSERT_EQ(r.matrices.size(), c.advances.size());
            for (const kepMatrix& m : r.matrices) EXPECT_TRUE(MatrixFinite(m));
            EXPECT_LE(r.bounds.left, r.bounds.right);
            EXPECT_LE(r.bounds.top, r.bounds.bottom);
        }
    }
}

TEST(TextEffectFaults, ArcWiderThanItsCircleStaysOnTheCircle) {
    kepTextEffArc arc;
    arc.parameter = 100;
    const auto r = arc.Apply(LineOfGlyphs({500, 500, 500}, 480, 0, 1000));
    // R = T / 2 pi; each glyph's slot is clamped to a half turn.
    EXPECT_EQ(arc.Radius(), 1500.0f / 6.2831854820251465f);
    const std::vector<int32_t> degrees = Degrees(r);
    // With a width of 2 pi R the first term is half a turn back, -180, and the half slot adds 90,
    // so the first glyph stands at -90 degrees.
    EXPECT_EQ(degrees[0], int32_t(std::lround(-1500.0 / (2 * arc.Radius()) * 180 / 3.141592653589793 + 90)));
    for (const kepMatrix& m : r.matrices) EXPECT_TRUE(MatrixFinite(m));
}

TEST(TextEffectFaults, WaveWithoutLengthStaysStraight) {
    // In both lists the glyphs before the last have no advance, so the period is 0 and the
    // position along it would be 0 / 0. The glyphs also share one x, which is why 40 is expected
    // for all.
    for (const std::vector<int32_t>& advances : {std::vector<int32_t>{500}, std::vector<int32_t>{0, 0, 0, 700}}) {
        kepTextEffWave wave;
        wave.parameter = 60;
        const auto glyphs = LineOfGlyphs(advances, 300, 40, 800);
        const auto r = wave.Apply(glyphs);
        ASSERT_EQ(r.matrices.size(), advances.size());
        for (const kepMatrix& m : r.matrices) {
            EXPECT_EQ(m.TranslateX, 40);
            EXPECT_EQ(m.TranslateY, 800);
        }
    }
}

TEST(TextEffectFaults, NoGlyphsGiveNoMatricesAndEmptyBounds) {
    for (int32_t kind : {kTextEffectArc, kTextEffectTrapezia, kTextEffectRotation, kTextEffectSymmetry,
                         kTextEffectWave, kTextEffectRadiation}) {
        auto e = MakeEffect(kind, 50, true);
        const auto r = e->Apply({});
        EXPECT_TRUE(r.matrices.empty());
        EXPECT_EQ(r.bounds, RECT{});
    }
}

// Advances are one per glyph: a TAB makes no glyph, and later paragraphs count too.
TEST(TextEffectFaults, AdvancesFollowTheGlyphList) {
    const std::vector<std::vector<kepEffectCharacter>> paragraphs = {
        {{u'a', 100}, {u'\t', 720}, {u'b', 110}},
        {{u'c', 120}},
        {{u'd', 130}, {u'e', 140}},
    };
    // The count fixes the length of the result: 3 stops after the second paragraph, and 7 pads
    // with zeros. Counting the TAB would give b the advance 720 and shift the ones after it.
    EXPECT_EQ(CollectGlyphAdvances(paragraphs, 5), (std::vector<int32_t>{100, 110, 120, 130, 140}));
    EXPECT_EQ(CollectGlyphAdvances(paragraphs, 3), (std::vector<int32_t>{100, 110, 120}));
    EXPECT_EQ(CollectGlyphAdvances(paragraphs, 7), (std::vector<int32_t>{100, 110, 120, 130, 140, 0, 0}));
    EXPECT_TRUE(CollectGlyphAdvances({}, 0).empty());

    // Three paragraphs bent by every effect: each glyph reads its own advance.
    for (int32_t kind : {kTextEffectArc, kTextEffectTrapezia, kTextEffectRotation, kTextEffectSymmetry,
                         kTextEffectWave, kTextEffectRadiation}) {
        auto e = MakeEffect(kind, 100, false);
        auto glyphs = LineOfGlyphs(CollectGlyphAdvances(paragraphs, 5), 300);
        const auto r = e->Apply(glyphs);
        ASSERT_EQ(r.matrices.size(), 5u);
        for (const kepMatrix& m : r.matrices) EXPECT_TRUE(MatrixFinite(m));
    }
}

// ---- properties over random texts ----

TEST(TextEffectProperties, RandomTextsAndParameters) {
    // The fixed seed repeats the same rounds on each run with one standard library; the standard
    // leaves the distribution's mapping open, so another library may draw other texts. An added or
    // removed draw shifts all that follow.
    std::mt19937 rng(20261214);
    auto pick = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
    const int32_t kinds[] = {kTextEffectArc, kTextEffectTrapezia, kTextEffectRotation, kTextEffectSymmetry,
                             kTextEffectWave, kTextEffectRadiation};
    // The draw below uses indexes 0 to 8, so its upper limit must change with this list.
    const int32_t extremes[] = {INT_MIN, INT_MIN + 1, -100000, -1, 0, 100, 101, 100000, INT_MAX};
    for (int round = 0; round < 400; ++round) {
        const int32_t n = pick(0, 24);
        std::vector<int32_t> advances;
        for (int32_t i = 0; i < n; ++i) advances.push_back(pick(0, 9) == 0 ? pick(-3000, 0) : pick(0, 2000));
        const int32_t kind = kinds[round % 6];
        const int32_t parameter = pick(0, 3) == 0 ? extremes[pick(0, 8)] : pick(-200, 200);
        const bool reverse = pick(0, 1) == 1;
        SCOPED_TRACE("round " + std::to_string(round) + " kind " + std::to_string(kind) + " parameter " +
                     std::to_string(parameter) + " glyphs " + std::to_string(n));

        // Mixed heights and baselines: finite everywhere.
        auto mixed = LineOfGlyphs(advances, 0, pick(-100000, 100000), pick(-100000, 100000));
        // Heights change after the line is laid out, so the positions stay. A height of 0 gives a
        // base scale of 0, and the matrix must still be finite.
        for (auto& g : mixed) g.height = pick(0, 6000);
        auto e = MakeEffect(kind, parameter, reverse, pick(0, 2));
        const auto r = e->Apply(mixed);
        ASSERT_EQ(r.matrices.size(), size_t(n));
        for (const kepMatrix& m : r.matrices) ASSERT_TRUE(MatrixFinite(m));
        EXPECT_LE(r.bounds.left, r.bounds.right);
        EXPECT_LE(r.bounds.top, r.bounds.bottom);

        // Glyphs of one height: the shapes of the effects.
        const auto plain = LineOfGlyphs(advances, 1024);
        const auto result = MakeEffect(kind, parameter, reverse)->Apply(plain);
        if (kind == kTextEffectSymmetry && n > 1) {
            const auto d = Degrees(result);
            for (int32_t i = 1; i < n; ++i) EXPECT_EQ(d[size_t(i)], -d[size_t(i - 1)]) << i;
        }
        if (kind == kTextEffectRotation && n > 1) {
            // The four linear parts must agree for all glyphs; the translations are left out
            // because they differ along the line.
            for (const kepMatrix& m : result.matrices) {
                EXPECT_EQ(m.ScaleX, result.matrices[0].ScaleX);
                EXPECT_EQ(m.RotateSkew0, result.matrices[0].RotateSkew0);
                EXPECT_EQ(m.RotateSkew1, result.matrices[0].RotateSkew1);
                EXPECT_EQ(m.ScaleY, result.matrices[0].ScaleY);
            }
        }
        if (kind == kTextEffectTrapezia) {
            // Both directions are built whatever reverse was drawn: read from the back, the
            // reversed scales must equal the forward ones, as 3, 2, 1 does 1, 2, 3.
            const auto forward = Scales(MakeEffect(kind, parameter, false)->Apply(plain));
            auto backward = Scales(MakeEffect(kind, parameter, true)->Apply(plain));
            std::reverse(backward.begin(), backward.end());
            EXPECT_EQ(forward, backward);
        }
        if (kind == kTextEffectRadiation) {
            const auto s = Scales(result);
            for (int32_t i = 0; i < n; ++i) EXPECT_EQ(s[size_t(i)], s[size_t(n - 1 - i)]) << i;
        }
    }
}

// ---- records ----

namespace {

std::vector<uint8_t> WriteHolder(const kepTextTrans& t) {
    oBinStream out;
    t.Write(out);
    return out.ToVector();
}

iBinStream StreamOf(const std::vector<uint8_t>& bytes) {
    iBinStream in;
    in.SetBuffer(uint32_t(bytes.size()), bytes.data());
    return in;
}

}  // namespace

TEST(TextEffectRecords, EachKindReadsBackEqual) {
    struct Case {
        int32_t kind;
        size_t recordBytes;  // after the kind
    };
    // Five bytes are a 4-byte parameter and a 1-byte reverse flag, trapezia adds a 4-byte mode,
    // and rotation has the parameter alone.
    const std::vector<Case> cases = {
        {kTextEffectArc, 5}, {kTextEffectTrapezia, 9}, {kTextEffectRotation, 4},
        {kTextEffectSymmetry, 5}, {kTextEffectWave, 5}, {kTextEffectRadiation, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        kepTextTrans t;
        // A record keeps the raw number: -1234567 must come back unclamped, though the settings
        // record would bring it into range.
        t.SetEffect(MakeEffect(c.kind, -1234567, true, 2));
        const auto bytes = WriteHolder(t);
        ASSERT_EQ(bytes.size(), 4 + c.recordBytes);

        kepTextTrans back;
        auto in = StreamOf(bytes);
        EXPECT_TRUE(back.Read(in));
        EXPECT_TRUE(in.AtEnd());
        ASSERT_NE(back.effect, nullptr);
        EXPECT_EQ(back.kind, c.kind);
        EXPECT_EQ(back.effect->Kind(), c.kind);
        EXPECT_EQ(back.effect->parameter, -1234567);
        // Rotation stores no reverse flag.
        EXPECT_EQ(back.effect->reverse, c.kind != kTextEffectRotation);
        if (auto* tr = dynamic_cast<kepTextEffTrapezia*>(back.effect.get())) {
            EXPECT_EQ(tr->verticalMode, 2);
        }
        EXPECT_EQ(WriteHolder(back), bytes);
    }
}

TEST(TextEffectRecords, FieldOrderOfTheRecords) {
    kepTextTrans arc;
    arc.SetEffect(MakeEffect(kTextEffectArc, 0x01020304, true));
    // Kind 0x1073 comes first, lowest byte first. The arc record then has its reverse flag before
    // the parameter.
    EXPECT_EQ(WriteHolder(arc), (std::vector<uint8_t>{0x73, 0x10, 0, 0, 1, 4, 3, 2, 1}));
    kepTextTrans trapezia;
    trapezia.SetEffect(MakeEffect(kTextEffectTrapezia, 5, true, 1));
    // Trapezia has another order: parameter 5, then mode 1 in four bytes, and the reverse flag
    // last. Swapping the fields would keep the size but make stored records read back with other
    // values.
    EXPECT_EQ(WriteHolder(trapezia), (std::vector<uint8_t>{0x74, 0x10, 0, 0, 5, 0, 0, 0, 1, 0, 0, 0, 1}));
}

TEST(TextEffectRecords, KindsWithoutAnEffectReadNoRecord) {
    for (int32_t kind : {4213, 4214, 0, -1, 4219}) {
        SCOPED_TRACE(kind);
        kepTextTrans t;
        // An effect is held before the read, so the null check shows that Read drops it instead of
        // leaving it beside the new kind.
        t.SetEffect(MakeEffect(kTextEffectWave, 5, false));
        // The kind in little-endian order, followed by one byte that Read must leave alone;
        // position 4 below shows that it did.
        const std::vector<uint8_t> bytes = {uint8_t(kind), uint8_t(kind >> 8), uint8_t(kind >> 16),
                                            uint8_t(kind >> 24), 0xAA};
        auto in = StreamOf(bytes);
        EXPECT_FALSE(t.Read(in));
        EXPECT_EQ(t.effect, nullptr);
        EXPECT_EQ(t.kind, kind);
        EXPECT_EQ(in.GetPosition(), 4u);
    }
}

TEST(TextEffectRecords, DamagedRecordRaisesAndKeepsTheHolder) {
    kepTextTrans t;
    t.SetEffect(MakeEffect(kTextEffectArc, 40, false));
    kepTextTrans source;
    source.SetEffect(MakeEffect(kTextEffectTrapezia, 7, true, 1));
    const auto bytes = WriteHolder(source);
    // The full record is 13 bytes, so cuts 0 to 12 all fall short. From cut 4 on the trapezia kind
    // itself is readable, yet the holder must keep its old kind and effect until the whole record
    // has been read.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        const std::vector<uint8_t> part(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut));
        auto in = StreamOf(part);
        EXPECT_THROW(t.Read(in), DamagedDataError) << cut;
        ASSERT_NE(t.effect, nullptr);
        EXPECT_EQ(t.kind, kTextEffectArc);
        EXPECT_EQ(t.effect->parameter, 40);
    }
}

TEST(TextEffectRecords, HolderWithoutEffectWritesAKindThatReadsBack) {
    kepTextTrans t;
    t.kind = kTextEffectArc;  // a kind with no effect held
    // Writing the arc kind without its record would make a reader expect five more bytes. Write
    // must therefore put down a kind that has none, so that Read returns false at the end of the
    // stream.
    auto in = StreamOf(WriteHolder(t));
    kepTextTrans back;
    EXPECT_FALSE(back.Read(in));
    EXPECT_TRUE(in.AtEnd());
    t.kind = 4213;
    EXPECT_EQ(WriteHolder(t), (std::vector<uint8_t>{0x75, 0x10, 0, 0}));
}

TEST(TextEffectRecords, CloneCopiesDeeply) {
    kepTextTrans t;
    t.SetEffect(MakeEffect(kTextEffectTrapezia, 30, true, 1));
    const auto r = t.effect->Apply(LineOfGlyphs({200, 300, 400}, 500));
    t.SetMatrices(r.matrices);
    t.bounds = r.bounds;

    auto c = t.Clone();
    ASSERT_NE(c->effect, nullptr);
    EXPECT_NE(c->effect.get(), t.effect.get());
    EXPECT_EQ(c->kind, kTextEffectTrapezia);
    EXPECT_EQ(c->matrices, t.matrices);
    EXPECT_EQ(c->bounds, t.bounds);
    // The record holds neither matrices nor bounds, so equal bytes alone would not show that Clone
    // copied them; the two checks above do.
    EXPECT_EQ(WriteHolder(*c), WriteHolder(t));

    // Changing the original afterwards shows that nothing is shared: the clone keeps 30 and its
    // three matrices.
    t.effect->parameter = 99;
    t.ClearMatrices();
    EXPECT_EQ(c->effect->parameter, 30);
    EXPECT_EQ(c->matrices.size(), 3u);
    // The reference cast throws if Clone made another type, so this checks the type along with the
    // copied mode.
    EXPECT_EQ(dynamic_cast<kepTextEffTrapezia&>(*c->effect).verticalMode, 1);
    EXPECT_TRUE(c->effect->reverse);

    kepTextTrans empty;
    empty.kind = 4213;
    auto e = empty.Clone();
    EXPECT_EQ(e->effect, nullptr);
    EXPECT_EQ(e->kind, 4213);
}
