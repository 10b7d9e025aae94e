// Filter entries of character keys: the record of every filter type, hidden entries, unknown
// types and truncated records.
#include "timeline/filterentry.h"

#include <gtest/gtest.h>

#include "model/binstream.h"
#include "platform/errors.h"
#include "timeline_bytes.h"

using namespace timelinetest;

namespace {

// Serialises the entry into a fresh stream, so tests can compare whole records byte for byte
// instead of field by field.
std::vector<uint8_t> Written(const kepFilterEntry& e) {
    oBinStream out;
    WriteFilterEntry(e, out);
    return out.ToVector();
}

// Reads one entry and also expects the record to be used up exactly: a reader that stops early
// fails here even when the fields it did read are right.
kepFilterEntry ReadBack(const std::vector<uint8_t>& bytes) {
    kepFilterEntry e;
    auto in = Reader(bytes);
    ReadFilterEntry(e, in);
    EXPECT_TRUE(in.AtEnd());
    return e;
}

// The position in this list is the filter's type number: the round trip test compares the index
// with the entry's type and with the first byte written. A new filter therefore goes at the index
// equal to its type, not just anywhere.
std::vector<std::unique_ptr<CSWFFilter>> EveryFilter() {
    std::vector<std::unique_ptr<CSWFFilter>> v;
    auto shadow = std::make_unique<CSWFFilterShadow>();
    shadow->color = 0x80112233, shadow->blurX = 0x18000, shadow->angle = -3, shadow->strength = -2, shadow->flags = 0xC3;
    v.push_back(std::move(shadow));
    auto blur = std::make_unique<CSWFFilterBlur>();
    blur->blurX = 7, blur->blurY = 9, blur->flags = 0x18;
    v.push_back(std::move(blur));
    auto glow = std::make_unique<CSWFFilterGlow>();
    glow->color = 0x12345678, glow->strength = 0x280;
    v.push_back(std::move(glow));
    auto bevel = std::make_unique<CSWFFilterBevel>();
    bevel->highlightColor = 0xAABBCCDD, bevel->shadowColor = 0x11223344, bevel->distance = -0x10000;
    v.push_back(std::move(bevel));
    auto gglow = std::make_unique<CSWFFilterGradientGlow>();
    gglow->colors = {1, 2, 3}, gglow->ratios = {0, 128, 255};
    v.push_back(std::move(gglow));
    auto conv = std::make_unique<CSWFConvolutionFilter>();
    // The matrix holds width times height values, here 3 * 2 = 6.
    conv->width = 3, conv->height = 2, conv->matrix = {1, 2, 3, 4, 5, 6.5f}, conv->divisor = 2, conv->bias = 0.25f;
    conv->defaultColor = 0xFF00FF00, conv->flags = 3;
    v.push_back(std::move(conv));
    auto adjust = std::make_unique<CSWFFilterAdjustColor>();
    adjust->matrix[4] = 12.5f, adjust->matrix[19] = -1;
    v.push_back(std::move(adjust));
    auto gbevel = std::make_unique<CSWFFilterGradientBevel>();
    gbevel->colors = {9}, gbevel->ratios = {7};
    v.push_back(std::move(gbevel));
    auto refl = std::make_unique<CSWFFilterReflection>();
    refl->height = 30, refl->opacity = 40, refl->distance = -5;
    v.push_back(std::move(refl));
    return v;
}

}  // namespace

TEST(FilterEntry, EveryTypeRoundTrips) {
    auto filters = EveryFilter();
    for (size_t i = 0; i < filters.size(); ++i) {
        SCOPED_TRACE(i);
        // Odd entries are hidden with 5 rather than 1, to show that any nonzero value is written
        // as 1 and reads back as 1.
        kepFilterEntry e(*filters[i], i % 2 ? 5u : 0u);
        EXPECT_EQ(e.type, i);
        const auto bytes = Written(e);
        ASSERT_GE(bytes.size(), 2u);
        EXPECT_EQ(bytes[0], i);
        EXPECT_EQ(bytes[1], i % 2 ? 1 : 0);  // hidden is stored as 0 or 1
        kepFilterEntry back = ReadBack(bytes);
        ASSERT_TRUE(back.filter);
        EXPECT_EQ(back.type, i);
        EXPECT_EQ(back.hidden, i % 2 ? 1u : 0u);
        // Writing the read entry again covers every stored field of every type without a
        // comparison per class; the clone must give the same bytes too.
        EXPECT_EQ(Written(back), bytes);
        EXPECT_EQ(Written(*back.Clone()), bytes);
    }
}

TEST(FilterEntry, ByteLayouts) {
    // A bevel stores the highlight colour first, then the shadow colour.
    CSWFFilterBevel bevel;
    bevel.highlightColor = 0x01020304, bevel.shadowColor = 0x05060708;
    // Only the two colours are set, so the other expected values also pin the defaults a new bevel
    // starts with.
    EXPECT_EQ(Written(kepFilterEntry(bevel, 0)),
              Bytes().u8(3).u8(0).u32(0x01020304).u32(0x05060708).i32(0x50000).i32(0x50000).i32(0xC910).i32(0x50000)
                  .u16(0x100).u8(0x21).b);
    // A gradient glow with no stops: a zero count, then directly the blur values.
    CSWFFilterGradientGlow g;
    g.colors.clear(), g.ratios.clear();
    EXPECT_EQ(Written(kepFilterEntry(g, 1)),
              Bytes().u8(4).u8(1).u8(0).i32(0x50000).i32(0x50000).i32(0xC910).i32(0x50000).u16(0x100).u8(0x21).b);
    // Stops are interleaved (colour, ratio).
    CSWFFilterGradientBevel gb;
    gb.colors = {0xAA, 0xBB}, gb.ratios = {1, 2};
    const auto bytes = Written(kepFilterEntry(gb, 0));
    // Two stops take 13 bytes: type, hidden and count, then 2 * (4 for the colour + 1 for the
    // ratio). The fields after the stops are not compared here.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 13),
              Bytes().u8(7).u8(0).u8(2).u32(0xAA).u8(1).u32(0xBB).u8(2).b);
}

TEST(FilterEntry, UnknownTypeKeepsItsTypeWithoutFilter) {
    // An unknown type consists of the two header bytes alone, and writing it again gives both
    // back.
    kepFilterEntry e = ReadBack(Bytes().u8(12).u8(1).b);
    EXPECT_FALSE(e.filter);
    EXPECT_EQ(e.type, 12);
    EXPECT_EQ(Written(e), Bytes().u8(12).u8(1).b);
    // Reading replaces a present filter.
    kepFilterEntry blur(CSWFFilterBlur(), 0);
    auto in = Reader(Bytes().u8(9).u8(0).b);
    // The entry holds a blur beforehand; type 9, one past the last known type 8, must clear it
    // rather than leave the old filter under a new type.
    ReadFilterEntry(blur, in);
    EXPECT_FALSE(blur.filter);
}

TEST(FilterEntry, TruncatedRecordsAreDamaged) {
    for (const auto& f : EveryFilter()) {
        const auto bytes = Written(kepFilterEntry(*f, 0));
        // Tries every proper prefix, from no bytes at all to one byte short, so a cut inside any
        // field must throw.
        for (size_t n = 0; n < bytes.size(); ++n) {
            kepFilterEntry e;
            auto in = Reader(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(n)));
            EXPECT_THROW(ReadFilterEntry(e, in), DamagedDataError) << int(f->type) << " cut at " << n;
        }
    }
}
