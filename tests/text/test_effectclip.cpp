// The text-effect builder over plain glyph sources: per-glyph shapes, placements, bounds and
// gradient fitting.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "model/binstream.h"
#include "model/obj.h"
#include "tests/support/temp_folder.h"
#include "tests/text/effect_fixtures.h"
#include "text/effectclip.h"

using effecttest::LineOfGlyphs;
using effecttest::MatrixDegrees;

namespace {

// A glyph outline: a box of the em square's units, as a font gives it (fill 1 on its left).
std::unique_ptr<kepShape> BoxGlyph(int32_t width = 500, int32_t height = 700) {
    auto g = std::make_unique<kepShape>();
    g->AddFillStyle(std::make_unique<kepFillStyle>(kepFillSolid));
    // The path starts at the origin and goes right, up, left and down. Y grows downwards, so the
    // box stands on the baseline with bounds {0, -height, width, 0}.
    const std::vector<kepShapeRecord> records = {
        kepShapeRecord::StyleChange(kStyleMoveTo | kStyleFill0, 1, 0, 0, 0, 0),
        kepShapeRecord::Straight(width, 0),
        kepShapeRecord::Straight(0, -height),
        kepShapeRecord::Straight(-width, 0),
        kepShapeRecord::Straight(0, height),
    };
    g->SetRecords(records, true);
    return g;
}

// A source of the given codes, each 500 wide, 480 twips high, all drawn with one outline.
kepEffectSource SourceOf(const std::u16string& codes, const kepShape* outline) {
    std::vector<int32_t> advances(codes.size(), 500);
    const auto layout = LineOfGlyphs(advances, 480, 200, 1000);
    kepEffectSource s;
    for (size_t i = 0; i < codes.size(); ++i) {
        kepEffectSourceGlyph g;
        g.layout = layout[i];
        // This layout box is fixed and does not follow the outline passed in. Effects measure the
        // layout, while a piece's bounds come from its shape, so a test with another outline size
        // sees the two differ.
        g.layout.outline = RECT{0, -700, 500, 0};
        g.code = codes[i];
        g.outline = outline;
        s.glyphs.push_back(g);
    }
    return s;
}

// Only the angle is set here; scale and centre are left for the builder to fit to a glyph or to
// the whole text.
std::unique_ptr<kepFillStyle> LinearGradient(float degrees) {
    auto f = std::make_unique<kepFillStyle>(kepFillLinearGradient);
    f->gradientMatrix.SetRotationAt(degrees, 0, 0);
    return f;
}

}  // namespace

// Each block builds one source and looks at the pieces that come back. A piece stands for one
// drawn glyph and carries its code, depth, matrix, bounds and shapes, so a piece's index falls
// behind the glyph's index once something has been left out.
TEST(TextEffectClip, PlacementsAndStyles) {
    const auto box = BoxGlyph();
    const kepShape empty;  // a glyph whose outline has no records

    {
        SCOPED_TRACE("spaces only");
        CTextEffect e(nullptr, nullptr, true);
        auto s = SourceOf(u"   ", box.get());
        EXPECT_TRUE(e.BuildCharacters(s).pieces.empty());
    }
    {
        SCOPED_TRACE("a glyph without records still gives a clip, with an empty shape");
        CTextEffect e(nullptr, nullptr, true);
        auto s = SourceOf(u"a", &empty);
        const auto b = e.BuildCharacters(s);
        ASSERT_EQ(b.pieces.size(), 1u);
        ASSERT_EQ(b.pieces[0].shapes.size(), 1u);
        EXPECT_TRUE(b.pieces[0].GlyphShape()->GetRecords().empty());
        EXPECT_EQ(b.pieces[0].bounds, RECT{});
    }
    {
        SCOPED_TRACE("no glyph for the code: nothing placed, no depth used");
        CTextEffect e(nullptr, nullptr, true);
        auto s = SourceOf(u"abc", box.get());
        // A null outline differs from the empty shape above: the empty one still gives a piece,
        // the null one gives none. With 'b' gone, 'a' takes depth 1 and 'c' depth 2, without a
        // gap.
        s.glyphs[1].outline = nullptr;
        const auto b = e.BuildCharacters(s);
        ASSERT_EQ(b.pieces.size(), 2u);
        EXPECT_EQ(b.pieces[1].depth, 2);
        EXPECT_EQ(b.pieces[1].code, u'c');
    }
    {
        SCOPED_TRACE("no fill style: transparent black; line width 0: no outline");
        CTextEffect e(nullptr, nullptr, true);
        // Width 0 means no line style at all, not a hairline, so the shape's line list stays empty
        // while its fill and edges remain.
        e.SetLineStyle(0, kepColor(0, 0, 0));
        auto s = SourceOf(u"a", box.get());
        const auto b = e.BuildCharacters(s);
        ASSERT_EQ(b.pieces.size(), 1u);
        const kepShape* shape = b.pieces[0].GlyphShape();
        // Style indices count from 1, as in the shape records, where 0 means no style.
        ASSERT_NE(shape->GetFillStyle(1), nullptr);
        EXPECT_EQ(shape->GetFillStyle(1)->type, uint32_t(kepFillSolid));
        EXPECT_EQ(shape->GetFillStyle(1)->color, kepColor(0, 0, 0, 0));
        EXPECT_TRUE(shape->LineStyles().empty());
        EXPECT_FALSE(shape->GetRecords().empty());
    }
    {
        SCOPED_TRACE("the text's fill and a line of width 40");
        kepFillStyle red(kepFillSolid);
        red.color = kepColor(255, 0, 0);
        kepLineStyle line(40, kepColor(0, 0, 255));
        CTextEffect e(&line, &red, true);
        auto s = SourceOf(u"a", box.get());
        const auto b = e.BuildCharacters(s);
        const kepShape* shape = b.pieces[0].GlyphShape();
        EXPECT_EQ(shape->GetFillStyle(1)->color, kepColor(255, 0, 0));
        ASSERT_EQ(shape->LineStyles().size(), 1u);
        EXPECT_EQ(shape->GetLineStyle(1)->width, 40u);
        // Mode-5 bounds grow by half the stroke.
        EXPECT_EQ(b.pieces[0].bounds, (RECT{-20, -720, 520, 20}));
    }
    {
        SCOPED_TRACE("depths 1, 2, 3 skip spaces; placement follows the layout and the text's matrix");
        CTextEffect e(nullptr, nullptr, true);
        // The glyph's own placement applies first and the text's matrix second. A glyph laid out
        // at (200, 1000) lands at (2 * 200 + 30, 2 * 1000 - 40) = (430, 1960), and its scale of
        // 480 / 1024 doubles to 0.9375. The reverse order would leave the offset of 30, -40 at the
        // wrong scale.
        e.matrix = kepMatrix(2.0f, 2.0f, 0.0f, 0.0f, 30, -40);
        auto s = SourceOf(u"a b c", box.get());
        const auto b = e.BuildCharacters(s);
        ASSERT_EQ(b.pieces.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(b.pieces[i].depth, int32_t(i + 1));
            // The letters of "a b c" are glyphs 0, 2 and 4, hence the doubled index.
            const auto& g = s.glyphs[i * 2].layout;
            const float em = 480.0f / 1024.0f;
            EXPECT_EQ(b.pieces[i].matrix, kepMatrix(em, em, 0, 0, g.x, g.y).Concat(e.matrix));
            EXPECT_EQ(b.pieces[i].cxform, kepCxform());
        }
        // A source without an effect holder has nothing to recompute.
        EXPECT_FALSE(b.recomputed);
    }
}

TEST(TextEffectClip, EffectBoundsGrowByEightyAndBecomeTheTexts) {
    const auto box = BoxGlyph();
    kepTextTrans trans;
    trans.SetEffect(CreateTextEffect(kTextEffectRotation));
    trans.effect->parameter = 30;
    auto s = SourceOf(u"ab c", box.get());
    s.trans = &trans;
    s.effectDirty = true;

    std::vector<kepEffectGlyph> layout;
    for (const auto& g : s.glyphs) layout.push_back(g.layout);
    // A second effect with the same settings, applied directly to the same layout, supplies the
    // expected matrices and bounds independently of the builder.
    auto fresh = CreateTextEffect(kTextEffectRotation);
    fresh->parameter = 30;
    const kepEffectResult expect = fresh->Apply(layout);

    CTextEffect e(nullptr, nullptr, true);
    const auto b = e.BuildCharacters(s);
    // The build clears the flag in the source it was given, which is why BuildCharacters needs a
    // source it can modify. The second build below depends on this.
    EXPECT_FALSE(s.effectDirty);
    EXPECT_TRUE(b.recomputed);
    const RECT grown{expect.bounds.left - 80, expect.bounds.top - 80, expect.bounds.right + 80,
                     expect.bounds.bottom + 80};
    EXPECT_EQ(b.effectBounds, grown);
    // The results are also written back to the holder: the grown bounds and one matrix per glyph,
    // including the space. Later builds draw on these stored matrices.
    EXPECT_EQ(trans.bounds, grown);
    EXPECT_EQ(trans.matrices, expect.matrices);
    // The space takes its matrix and draws nothing.
    ASSERT_EQ(b.pieces.size(), 3u);
    // Pieces and matrices are indexed differently. 'c' is the third piece but the fourth glyph,
    // because the space at index 2 uses up a matrix and gives no piece.
    EXPECT_EQ(b.pieces[2].matrix, expect.matrices[3]);
    for (const auto& p : b.pieces) EXPECT_EQ(MatrixDegrees(p.matrix), 30);

    // Clean: the held matrices are used as they are.
    trans.effect->parameter = 60;
    // The parameter is now 60, yet the placements still match the ones for 30. Changing an effect
    // does not trigger a recompute by itself; whoever changes it must also set effectDirty on the
    // source.
    const auto again = e.BuildCharacters(s);
    EXPECT_FALSE(again.recomputed);
    EXPECT_EQ(again.pieces[0].matrix, expect.matrices[0]);
}

// An empty text keeps its effect (nothing to place), and stale matrices never outrun the glyphs.
TEST(TextEffectClip, EffectHolderSurvivesAnEmptyTextAndStaleMatrices) {
    const auto box = BoxGlyph();
    kepTextTrans trans;
    trans.SetEffect(CreateTextEffect(kTextEffectArc));
    auto s = SourceOf(u"", box.get());
    s.trans = &trans;
    s.effectDirty = true;
    CTextEffect e(nullptr, nullptr, true);
    const auto b = e.BuildCharacters(s);
    EXPECT_TRUE(b.pieces.empty());
    // The flag was set, but with no glyphs there is nothing to compute, so the build reports no
    // recompute and leaves the effect and its kind in the holder.
    EXPECT_FALSE(b.recomputed);
    ASSERT_NE(trans.effect, nullptr);
    EXPECT_EQ(trans.kind, kTextEffectArc);

    // The text grew since the matrices were computed and nobody asked for a recompute.
    trans.SetMatrices({kepMatrix(), kepMatrix()});
    auto longer = SourceOf(u"abcd", box.get());
    longer.trans = &trans;
    // Two stored matrices against four glyphs give two pieces. Placement stops where the matrices
    // end instead of reading past them, and the remaining glyphs stay undrawn until a recompute is
    // requested.
    EXPECT_EQ(e.BuildCharacters(longer).pieces.size(), 2u);
}

TEST(TextEffectClip, LinearGradientTurnsWithEachGlyph) {
    const auto box = BoxGlyph(600, 800);
    const auto gradient = LinearGradient(30.0f);
    CTextEffect e(nullptr, gradient.get(), true);
    // The angle is taken from the fill's matrix at construction and kept in radians: 30 degrees is
    // about 0.5236.
    EXPECT_NEAR(e.gradientAngle, 30.0 * 3.14159265358979 / 180.0, 1e-6);
    auto s = SourceOf(u"ab", box.get());
    const auto b = e.BuildCharacters(s);
    ASSERT_EQ(b.pieces.size(), 2u);
    for (const auto& p : b.pieces) {
        const kepFillStyle* f = p.GlyphShape()->GetFillStyle(1);
        ASSERT_NE(f, nullptr);
        const kepMatrix& g = f->gradientMatrix;
        EXPECT_EQ(p.bounds, (RECT{0, -800, 600, 0}));
        EXPECT_EQ(MatrixDegrees(g), 30);
        // The factor 3.0517578e-05 is 1 / 32768, and the SWF gradient square is 32768 units wide,
        // so a scale of 600 / 32768 stretches it over a box 600 wide. Width goes into ScaleX and
        // RotateSkew0, height into RotateSkew1 and ScaleY. The comparisons are exact, so the
        // expected values must keep this order of float and double arithmetic; regrouping the
        // factors could change the last bit.
        const double q = e.gradientAngle;
        EXPECT_EQ(g.ScaleX, float(std::cos(q) * (600 * 3.0517578e-05f)));
        EXPECT_EQ(g.RotateSkew0, float(std::sin(q) * (600 * 3.0517578e-05f)));
        EXPECT_EQ(g.RotateSkew1, -float(std::sin(q) * (800 * 3.0517578e-05f)));
        EXPECT_EQ(g.ScaleY, float(std::cos(q) * (800 * 3.0517578e-05f)));
        // The gradient is centred on the glyph's box {0, -800, 600, 0}: (0 + 600) / 2 = 300 and
        // (-800 + 0) / 2 = -400.
        EXPECT_EQ(g.TranslateX, 300);
        EXPECT_EQ(g.TranslateY, -400);
    }
    // The source fill is untouched.
    EXPECT_EQ(gradient->gradientMatrix.TranslateX, 0);
}

TEST(TextEffectClip, OneGradientSpansTheWholeTextWithoutPerGlyphFitting) {
    const auto box = BoxGlyph(1024, 1024);
    const auto gradient = LinearGradient(0.0f);
    CTextEffect e(nullptr, gradient.get(), false);
    auto s = SourceOf(u"abcd", box.get());
    // A height of 1024 makes the placement scale 1024 / 1024 = 1, so glyph units and text units
    // have the same size and only the positions differ.
    for (auto& g : s.glyphs) g.layout.height = 1024;  // the em square is the glyph box
    const auto b = e.BuildCharacters(s);
    ASSERT_EQ(b.pieces.size(), 4u);
    // Text space: glyphs from x 200 to 2248 (four boxes of 1024 at 500-twip advances overlap).
    RECT all = b.pieces[0].matrix.TransformRect(b.pieces[0].bounds);
    // Each piece's bounds are in glyph coordinates and must pass through its matrix before they
    // can be joined into one box for the whole text.
    for (const auto& p : b.pieces) {
        const RECT r = p.matrix.TransformRect(p.bounds);
        all = RECT{std::min(all.left, r.left), std::min(all.top, r.top), std::max(all.right, r.right),
                   std::max(all.bottom, r.bottom)};
    }
    // All glyphs must show parts of one gradient, although each shape stores its fill in its own
    // coordinates. The stored matrix therefore has to undo the glyph's placement, and applying
    // that placement again must give the same result for every piece.
    for (const auto& p : b.pieces) {
        // The clip's gradient, carried into text space, is the one over the whole text.
        const kepMatrix inText = p.GlyphShape()->GetFillStyle(1)->gradientMatrix.Concat(p.matrix);
        EXPECT_NEAR(inText.ScaleX, float(all.right - all.left) * 3.0517578e-05f, 1e-6);
        EXPECT_NEAR(inText.ScaleY, float(all.bottom - all.top) * 3.0517578e-05f, 1e-6);
        // Translations are whole numbers, so the trip into glyph space and back may be off by one
        // unit.
        EXPECT_NEAR(inText.TranslateX, (all.left + all.right) / 2, 1);
        EXPECT_NEAR(inText.TranslateY, (all.top + all.bottom) / 2, 1);
    }
}

// A builder asked to share gives a glyph that looks like an earlier one (same outline, same
// colour) no shapes but that piece's index and bounds; a gradient over the whole text gives each
// glyph its own fill, so nothing is shared then.
TEST(TextEffectClip, GlyphsThatLookAlikeShareTheFirstOnesShapes) {
    // The outlines differ in both width and height, so a piece that shared the wrong shape would
    // also show the wrong bounds.
    const auto narrow = BoxGlyph(300, 700), wide = BoxGlyph(900, 500);
    const auto solid = std::make_unique<kepFillStyle>(kepFillSolid);
    const auto gradient = LinearGradient(20.0f);
    const kepColor red(255, 0, 0, 255), blue(0, 0, 255, 255);
    struct Case {
        const char* name;
        const kepFillStyle* fill;
        bool perGlyphGradient;
        std::vector<std::optional<kepColor>> colours;  // per glyph of "abab a" (empty: the fill)
        std::vector<int32_t> sameAs;                    // per piece (the space draws nothing)
    };
    // The expected indices count pieces, not glyphs. "abab a" draws a, b, a, b, a, so the third
    // piece points to 0, the fourth to 1 and the fifth to 0. In the last row the third glyph is
    // blue, which makes it the first of its look (-1), while the final red 'a' still finds piece
    // 0. The fifth colour belongs to the space and has no piece.
    const Case cases[] = {
        {"fill", solid.get(), true, {}, {-1, -1, 0, 1, 0}},
        {"gradient per glyph", gradient.get(), true, {}, {-1, -1, 0, 1, 0}},
        {"gradient over the text", gradient.get(), false, {}, {-1, -1, -1, -1, -1}},
        {"colours", solid.get(), true, {red, red, blue, red, std::nullopt, red}, {-1, -1, -1, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTextEffect e(nullptr, c.fill, c.perGlyphGradient);
        e.shareEqualGlyphs = true;
        kepEffectSource s = SourceOf(u"abab a", narrow.get());
        for (size_t i = 0; i < s.glyphs.size(); ++i) {
            if (s.glyphs[i].code == u'b') s.glyphs[i].outline = wide.get();
            // A row without colours leaves the optional unset, and the glyph then takes the
            // builder's fill.
            if (i < c.colours.size()) s.glyphs[i].colour = c.colours[i];
        }
        const kepEffectBuild b = e.BuildCharacters(s);
        ASSERT_EQ(b.pieces.size(), c.sameAs.size());
        for (size_t i = 0; i < b.pieces.size(); ++i) {
            const kepGlyphPiece& p = b.pieces[i];
            EXPECT_EQ(p.sameAs, c.sameAs[i]) << i;
            EXPECT_EQ(p.depth, int32_t(i + 1));
            // Bounds are checked before the branch on sameAs because a sharing piece must carry
            // them too, although it has no shapes to measure.
            EXPECT_EQ(p.bounds, p.code == u'a' ? (RECT{0, -700, 300, 0}) : (RECT{0, -500, 900, 0})) << i;
            if (p.sameAs < 0) {
                ASSERT_NE(p.GlyphShape(), nullptr) << i;
                continue;
            }
            EXPECT_TRUE(p.shapes.empty()) << i;
            // The index always points backwards, so a reader going through the pieces in order has
            // already met the shapes it needs.
            ASSERT_LT(size_t(p.sameAs), i);
            EXPECT_EQ(b.pieces[size_t(p.sameAs)].code, p.code);
        }
        // Built without sharing, every glyph has its own shapes, alike in bounds and placement.
        e.shareEqualGlyphs = false;
        // Built afresh with the same outlines and colours, so the only difference between the two
        // builds is the sharing flag.
        kepEffectSource again = SourceOf(u"abab a", narrow.get());
        for (size_t i = 0; i < again.glyphs.size(); ++i) {
            if (again.glyphs[i].code == u'b') again.glyphs[i].outline = wide.get();
            if (i < c.colours.size()) again.glyphs[i].colour = c.colours[i];
        }
        const kepEffectBuild own = e.BuildCharacters(again);
        ASSERT_EQ(own.pieces.size(), b.pieces.size());
        for (size_t i = 0; i < own.pieces.size(); ++i) {
            EXPECT_EQ(own.pieces[i].sameAs, -1);
            EXPECT_EQ(own.pieces[i].bounds, b.pieces[i].bounds);
            EXPECT_EQ(own.pieces[i].matrix, b.pieces[i].matrix);
        }
    }
}

TEST(TextEffectClip, OffsetCopyLiesBehindTheGlyph) {
    const auto box = BoxGlyph();
    kepLineStyle line(20, kepColor(0, 0, 255));
    CTextEffect e(&line, nullptr, true);
    e.offsetEnabled = true;
    e.offsetX = 60;
    e.offsetY = 40;
    e.offsetColour = kepColor(128, 128, 128);
    auto s = SourceOf(u"a", box.get());
    const auto b = e.BuildCharacters(s);
    // The copy comes first in the list and so lies underneath; GlyphShape() still returns the
    // glyph itself, not the copy.
    ASSERT_EQ(b.pieces[0].shapes.size(), 2u);
    const kepShape& copy = *b.pieces[0].shapes[0];
    EXPECT_EQ(copy.GetFillStyle(1)->color, kepColor(128, 128, 128));
    // The offset colour replaces the line's blue as well as the fill, so the copy is a single flat
    // colour.
    EXPECT_EQ(copy.GetLineStyle(1)->color, kepColor(128, 128, 128));
    // The line of 20 adds 10 to each side, giving {-10, -710, 510, 10} for the glyph. Moved by 60,
    // 40 the copy covers {50, -670, 570, 50}, and the piece's bounds join the two.
    EXPECT_EQ(b.pieces[0].bounds, (RECT{-10, -710, 570, 50}));
    // The glyph itself stays where it was.
    RECT own;
    b.pieces[0].GlyphShape()->GetBounds(own, kepTransformSpec{BoundsMode::ExactWithStrokes, kepMatrix()});
    EXPECT_EQ(own, (RECT{-10, -710, 510, 10}));
}

TEST(TextEffectClip, GlyphShapesShareOnePlanarizingTotalPerBuild) {
    // Three distinct glyphs, each a grid of 540 strokes each way as a damaged font might give
    // it: 875,880 of planarizing work each, within one shape's bound; two of them fit the build's
    // total, the third comes out without edges, as a glyph past its own bound does.
    ASSERT_LT(3 * 540 * 540 + 2 * 540, v2::kMaxPlanarizeWork);
    // These checks tie the grid size to the limit: two glyphs come to 1,749,600 and must fit,
    // three come to 2,624,400 and must not. If the constant changes, the 540 has to be chosen
    // again, or the test no longer reaches the limit at the third glyph.
    ASSERT_LT(2 * (3 * 540 * 540), kMaxTextPlanarizeWork);
    ASSERT_GT(3 * (3 * 540 * 540), kMaxTextPlanarizeWork);
    std::vector<std::unique_ptr<kepShape>> outlines;
    for (int32_t k = 0; k < 3; ++k) {
        std::vector<kepShapeRecord> grid;
        for (int32_t i = 0; i < 540; ++i) {
            // Strokes lie 20 units apart and run to 10820, beyond the last one at about 10790, so
            // every vertical crosses every horizontal. Adding k shifts the verticals by a unit per
            // glyph, which keeps the three outlines different.
            grid.push_back(kepShapeRecord::StyleChange(kStyleMoveTo | kStyleFill0, 1, 0, 0, 10 + 20 * i + k, 0));
            grid.push_back(kepShapeRecord::Straight(0, 10820));
            grid.push_back(kepShapeRecord::StyleChange(kStyleMoveTo, 0, 0, 0, 0, 10 + 20 * i));
            grid.push_back(kepShapeRecord::Straight(10820, 0));
        }
        auto g = std::make_unique<kepShape>();
        g->AddFillStyle(std::make_unique<kepFillStyle>(kepFillSolid));
        g->SetRecords(grid, false);  // as a font keeps its outlines
        outlines.push_back(std::move(g));
    }
    kepEffectSource source = SourceOf(u"abc", nullptr);
    for (size_t i = 0; i < 3; ++i) source.glyphs[i].outline = outlines[i].get();
    CTextEffect builder(nullptr, nullptr, true);
    // Sharing is on, but since no two outlines are alike each glyph must still be built and
    // charged to the total.
    builder.shareEqualGlyphs = true;
    const kepEffectBuild build = builder.BuildCharacters(source);
    ASSERT_EQ(build.pieces.size(), 3u);
    // The outline has only 1080 strokes, so a count above 291,600 can only come from cutting them
    // at their crossings.
    EXPECT_GT(build.pieces[0].GlyphShape()->EdgeCount(), 540 * 540);  // cut at its crossings
    EXPECT_GT(build.pieces[1].GlyphShape()->EdgeCount(), 540 * 540);
    // Running out of budget does not fail the build: the third piece still exists and has a shape,
    // only without edges.
    EXPECT_EQ(build.pieces[2].GlyphShape()->EdgeCount(), 0);
}

// The result keeps the quadrant, not just the ratio of skew to scale. With a zero x scale it is a
// quarter turn whose direction depends on the skews, and -pi/2 when both are zero. A negative x
// scale without skew gives pi; with skews of -1 and 1 it gives atan(1) - pi, about -2.356. The
// comparison is exact, so the expected values stay in float.
TEST(TextEffectClip, RotateXOfMatrices) {
    struct Case {
        kepMatrix m;
        float expect;
    };
    const float pi = 3.1415927f;
    const std::vector<Case> cases = {
        {kepMatrix(), 0.0f},
        {kepMatrix(0.0f, 1.0f, 1.0f, -1.0f, 0, 0), pi / 2},
        {kepMatrix(0.0f, 1.0f, -1.0f, 1.0f, 0, 0), -pi / 2},
        {kepMatrix(0.0f, 1.0f, 0.0f, 0.0f, 0, 0), -pi / 2},
        {kepMatrix(-1.0f, -1.0f, 0.0f, 0.0f, 0, 0), pi},
        {kepMatrix(-1.0f, -1.0f, -1.0f, 1.0f, 0, 0), std::atan(1.0f) - pi},
    };
    for (const Case& c : cases) EXPECT_EQ(MatrixRotateX(c.m), c.expect);
}

// ---- saved and reopened ----

namespace {
class TextEffectSaved : public test_files::TempFolder {};
}  // namespace

// Each effect's holder is saved to a file and read back; rebuilding gives the same placements.
TEST_F(TextEffectSaved, ReopenedEffectsRebuildTheSamePlacements) {
    const auto box = BoxGlyph();
    for (int32_t kind : {kTextEffectArc, kTextEffectTrapezia, kTextEffectRotation, kTextEffectSymmetry,
                         kTextEffectWave, kTextEffectRadiation}) {
        SCOPED_TRACE(kind);
        kepTextTrans trans;
        trans.SetEffect(CreateTextEffect(kind));
        trans.effect->parameter = 40;
        trans.effect->reverse = true;
        // Ten glyphs but nine pieces: the space has a matrix and no piece, so the comparisons
        // below cover both numberings.
        auto source = SourceOf(u"Plin doria", box.get());
        source.trans = &trans;
        source.effectDirty = true;
        // The same builder serves both builds, so a difference in placement can only come from
        // what was saved and read back.
        CTextEffect builder(nullptr, nullptr, true);
        const auto before = builder.BuildCharacters(source);

        oBinStream out;
        trans.Write(out);
        const std::string path = Path("effect.bin");
        ASSERT_TRUE(SaveStreamToFile(out, path));
        iBinStream in;
        // Binary mode matters: on Windows, text mode would translate some bytes of the stream.
        FILE* f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(in.LoadFile(f));
        std::fclose(f);
        kepTextTrans reopened;
        ASSERT_TRUE(reopened.Read(in));
        // A reopened holder has its effect but no matrices. The first build after loading must
        // therefore be marked dirty, as is done below, or there would be nothing to place the
        // glyphs with.
        EXPECT_TRUE(reopened.matrices.empty());

        auto again = SourceOf(u"Plin doria", box.get());
        again.trans = &reopened;
        again.effectDirty = true;
        const auto after = builder.BuildCharacters(again);
        ASSERT_EQ(after.pieces.size(), before.pieces.size());
        for (size_t i = 0; i < after.pieces.size(); ++i) {
            EXPECT_EQ(after.pieces[i].matrix, before.pieces[i].matrix) << i;
            EXPECT_EQ(after.pieces[i].depth, before.pieces[i].depth);
        }
        // Compares the whole stored set, including the space's matrix, which no piece shows.
        EXPECT_EQ(reopened.matrices, trans.matrices);
        EXPECT_EQ(after.effectBounds, before.effectBounds);
    }
}
