// Filter records: FILTERLIST reading, clones and differences.
#include <gtest/gtest.h>

#include "swf/swffilter.h"
#include "swf/swfrecords.h"
#include "swf_fixtures.h"

using swftest::Body;
using swftest::Bytes;

TEST(SwfFilters, ReadingAFilterList) {
    {
        // A count of 0 ends the list at once. The 0xEE after it must stay unread, hence position
        // 1.
        const Bytes empty = {0, 0xEE};
        SwfCursor in(empty.data(), empty.size());
        SwfFilterList out;
        EXPECT_TRUE(ReadFilterList(in, out));
        EXPECT_EQ(in.Pos(), 1u);
        EXPECT_TRUE(out.empty());
    }
    {
        // Shadow, then id 9 (nothing more read), then the byte after it is the next id: blur.
        const Bytes list = Body().U8(3).U8(0).U32(0x80112233).U32(1).U32(2).U32(3).U32(4).U16(5).U8(0x21)
                               .U8(9).U8(1).U32(7).U32(8).U8(0x10).Get();
        SwfCursor in(list.data(), list.size());
        SwfFilterList out;
        EXPECT_TRUE(ReadFilterList(in, out));
        // The count says 3, but two filters come out: the unknown id uses up one of the three and
        // leaves no entry in the list.
        ASSERT_EQ(out.size(), 2u);
        const auto* s = dynamic_cast<const CSWFFilterShadow*>(out[0].get());
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->color, 0x80112233u);
        // The four values after the colour are 1, 2, 3 and 4, all different, so a field read too
        // early or too late shows up as a wrong number.
        EXPECT_EQ(s->distance, 4);
        EXPECT_EQ(s->strength, 5);
        EXPECT_EQ(out[1]->type, 1);
        EXPECT_EQ(in.Pos(), list.size());
    }
    {
        // Bevel colours in file order (highlight first), gradient bevel, convolution, colour matrix.
        Body b;
        // The leading 4 is the number of filters; the 3 after it is the id of the first one, the
        // bevel.
        b.U8(4).U8(3).U32(0xFFFFFFFF).U32(0xFF000000).U32(1).U32(2).U32(3).U32(4).U16(5).U8(0x21);
        // Gradient records hold a count, then all colours, then all ratios: two colours 0x11 and
        // 0x22, followed by the ratios 0 and 255.
        b.U8(7).U8(2).U32(0x11).U32(0x22).U8(0).U8(255).U32(1).U32(2).U32(3).U32(4).U16(5).U8(0xA1);
        // A 2 by 1 matrix. The floats are given by their IEEE bits: 0x3F800000 is the divisor 1.0,
        // 0x40000000 and 0x40400000 are the entries 2.0 and 3.0.
        b.U8(5).U8(2).U8(1).U32(0x3F800000).U32(0).U32(0x40000000).U32(0x40400000).U32(0xFF).U8(1);
        b.U8(6);
        // Indices 0, 6, 12 and 18 are the diagonal of four rows of five, so this is the identity,
        // and matrix[6] below is its second diagonal entry.
        for (int i = 0; i < 20; ++i) b.U32(i % 6 == 0 ? 0x3F800000 : 0);
        const Bytes list = b.Get();
        SwfCursor in(list.data(), list.size());
        SwfFilterList out;
        ASSERT_TRUE(ReadFilterList(in, out));
        ASSERT_EQ(out.size(), 4u);
        const auto* bevel = dynamic_cast<const CSWFFilterBevel*>(out[0].get());
        EXPECT_EQ(bevel->highlightColor, 0xFFFFFFFFu);
        EXPECT_EQ(bevel->shadowColor, 0xFF000000u);
        const auto* gb = dynamic_cast<const CSWFFilterGradientBevel*>(out[1].get());
        ASSERT_NE(gb, nullptr);
        EXPECT_EQ(gb->colors, (std::vector<uint32_t>{0x11, 0x22}));
        EXPECT_EQ(gb->ratios, (std::vector<uint8_t>{0, 255}));
        const auto* conv = dynamic_cast<const CSWFConvolutionFilter*>(out[2].get());
        EXPECT_EQ(conv->matrix, (std::vector<float>{2.0f, 3.0f}));
        EXPECT_FLOAT_EQ(conv->divisor, 1.0f);
        const auto* cm = dynamic_cast<const CSWFFilterAdjustColor*>(out[3].get());
        EXPECT_FLOAT_EQ(cm->matrix[6], 1.0f);
    }
    {
        // A gradient whose colour count runs past the end: the list stops, earlier records kept.
        const Bytes list = Body().U8(2).U8(1).U32(7).U32(8).U8(0x10).U8(4).U8(200).U32(1).Get();
        // The count of 200 colours would need 800 bytes, and 4 follow. The blur before it was read
        // whole, so it is the one entry left.
        SwfCursor in(list.data(), list.size());
        SwfFilterList out;
        EXPECT_FALSE(ReadFilterList(in, out));
        EXPECT_EQ(out.size(), 1u);
    }
}

TEST(SwfFilters, ClonesAndDifferences) {
    // Each byte wraps on its own, with no borrow from its neighbour: 0x10 - 0x20 = 0xF0 four
    // times, where a plain 32-bit subtraction would give 0xEFEFEFF0.
    EXPECT_EQ(SubtractColor(0x10101010, 0x20202020), 0xF0F0F0F0u);
    EXPECT_EQ(SubtractColor(0x80000001, 0x7F000000), 0x01000001u);

    CSWFFilterShadow a, b;
    a.blurX = 0x90000;
    a.color = 0xFF102030;
    b.color = 0xFF101010;
    auto d = a.Difference(b);
    ASSERT_NE(d, nullptr);
    const auto* ds = dynamic_cast<const CSWFFilterShadow*>(d.get());
    // 0x90000 less the default blur of 0x50000. The colours go byte by byte: FF - FF, 10 - 10, 20
    // - 10, 30 - 10.
    EXPECT_EQ(ds->blurX, 0x40000);
    EXPECT_EQ(ds->color, 0x00001020u);
    // Filters whose flags differ have no difference; null is the answer, as for two filters of
    // different types below.
    b.flags = 0x22;
    EXPECT_EQ(a.Difference(b), nullptr);
    CSWFFilterGlow glow;
    EXPECT_EQ(a.Difference(glow), nullptr);

    CSWFFilterGradientGlow g3, g4;
    // One more colour and ratio on one side: arrays of unequal length cannot be subtracted entry
    // by entry, so the result is null.
    g4.colors.push_back(1);
    g4.ratios.push_back(2);
    EXPECT_EQ(g3.Difference(g4), nullptr);
    CSWFFilterGradientBevel gb1, gb2;
    gb1.ratios[1] = 130;
    auto gd = gb1.Difference(gb2);
    ASSERT_NE(dynamic_cast<CSWFFilterGradientBevel*>(gd.get()), nullptr);
    // 130 less the default ratio of 128.
    EXPECT_EQ(dynamic_cast<CSWFFilterGradientBevel*>(gd.get())->ratios[1], 2);

    // Null even for two filters in the same default state: these two types offer no difference at
    // all.
    CSWFConvolutionFilter c1, c2;
    EXPECT_EQ(c1.Difference(c2), nullptr);
    CSWFFilterReflection r1, r2;
    EXPECT_EQ(r1.Difference(r2), nullptr);
    CSWFFilterAdjustColor m1, m2;
    m1.matrix[4] = 30.0f;  // brightness 30 against the identity
    auto md = m1.Difference(m2);
    ASSERT_NE(md, nullptr);
    EXPECT_FLOAT_EQ(dynamic_cast<CSWFFilterAdjustColor*>(md.get())->matrix[4], 30.0f);

    CSWFFilterGradientGlow orig;
    auto copy = orig.Clone();
    auto* cg = dynamic_cast<CSWFFilterGradientGlow*>(copy.get());
    cg->colors[0] = 5;
    EXPECT_EQ(orig.colors[0], 0x00FFFFFFu);  // arrays are copied, not shared
    // Clone must return the derived type through the base pointer, not a bare base object.
    EXPECT_NE(dynamic_cast<CSWFFilterBevel*>(CSWFFilterBevel().Clone().get()), nullptr);
}
