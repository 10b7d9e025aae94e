// The image-tween record: empty and full round trips, the in-between points of a read record,
// and hostile records and clips.
#include "tween/imagemorph.h"

#include "imagetween_fixtures.h"
#include "model/binstream.h"
#include "platform/errors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

using namespace imagetween_test;

namespace {

std::unique_ptr<CImageFeaturePair> Pair(int32_t sx, int32_t sy, int32_t ex, int32_t ey) {
    auto p = std::make_unique<CImageFeaturePair>();
    p->start = {sx, sy};
    p->end = {ex, ey};
    return p;
}

Bytes Written(const CImageMorph& morph) {
    oBinStream out;
    morph.Write(out);
    return out.ToVector();
}

// For records that must be read to their last byte: bytes left over fail the test. A damaged
// record throws out of Read, so tests that expect that use a stream of their own.
void ReadInto(CImageMorph& morph, const Bytes& bytes) {
    iBinStream in;
    in.SetBuffer(static_cast<uint32_t>(bytes.size()), bytes.data());
    morph.Read(in);
    EXPECT_TRUE(in.AtEnd());
}

// Builds a record byte by byte, low byte first, so the tests do not depend on the morph's own
// writer. Each call returns the record, which lets fields be chained.
struct Record {
    Bytes b;
    Record& U32(uint32_t v) {
        for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
        return *this;
    }
    // Negative values go out as two's complement: -1 becomes four bytes of 0xFF.
    Record& I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
};

// A record of the given header and pairs (start x, y, end x, y).
Bytes MakeRecord(int32_t screenW, int32_t screenH, int32_t outW, int32_t outH, int32_t kind,
                 const std::vector<std::array<int32_t, 4>>& pairs) {
    Record r;
    // The count comes first, then five header fields, then 16 bytes per pair, so n pairs take 24 +
    // 16 * n bytes. The list must not be empty: a record with count 0 ends after these four bytes
    // and has no header.
    r.U32(static_cast<uint32_t>(pairs.size()));
    r.I32(screenW).I32(screenH).I32(outW).I32(outH).I32(kind);
    for (const auto& p : pairs) r.I32(p[0]).I32(p[1]).I32(p[2]).I32(p[3]);
    return r.b;
}

}  // namespace

TEST(ImageRecord, EmptyRecordIsOneZeroAndKeepsKindAndSize) {
    CImageMorph empty;
    EXPECT_EQ(Written(empty), (Bytes{0, 0, 0, 0}));

    CImageMorph morph;
    morph.SetKind(2);
    morph.SetOutputSize(30, 20);
    ASSERT_TRUE(morph.AddFeaturePair(Pair(3200, 3200, 3200, 3200), nullptr));
    ASSERT_EQ(morph.Pairs().size(), 5u);
    // A record of count 0 carries neither kind nor size, so reading it clears the pairs and leaves
    // the other settings as they were.
    ReadInto(morph, Bytes{0, 0, 0, 0});
    EXPECT_TRUE(morph.Pairs().empty());
    EXPECT_EQ(morph.GetKind(), 2);
    EXPECT_EQ(morph.GetOutputWidth(), 30);
    EXPECT_EQ(morph.GetOutputHeight(), 20);
    EXPECT_EQ(Written(morph), (Bytes{0, 0, 0, 0}));
}

TEST(ImageRecord, RoundTripKeepsPairsSizeAndKind) {
    CImageMorph morph;
    morph.SetKind(1);
    morph.SetOutputSize(33, 21);
    ASSERT_TRUE(morph.AddFeaturePair(Pair(3200, 3201, 4000, 100), nullptr));
    ASSERT_TRUE(morph.AddFeaturePair(Pair(9000, 7000, 111, 222), nullptr));
    const Bytes bytes = Written(morph);
    // Four bytes of count, 20 of header and six pairs of 16 bytes: the two added here and the four
    // corners, which are stored like the rest.
    ASSERT_EQ(bytes.size(), 4 + 20 + 6 * 16u);
    EXPECT_EQ(Get(bytes, 0, 4), 6u);
    EXPECT_EQ(Get(bytes, 4, 4), 1280u);  // the screen size the engine started from
    EXPECT_EQ(Get(bytes, 8, 4), 1024u);
    EXPECT_EQ(Get(bytes, 12, 4), 33u);
    EXPECT_EQ(Get(bytes, 16, 4), 21u);
    EXPECT_EQ(Get(bytes, 20, 4), 1u);
    EXPECT_EQ(Get(bytes, 24 + 4 * 16, 4), 3200u);  // first pair after the four corners
    EXPECT_EQ(Get(bytes, 24 + 4 * 16 + 12, 4), 100u);

    CImageMorph copy;
    ReadInto(copy, bytes);
    EXPECT_EQ(copy.GetKind(), 1);
    EXPECT_EQ(copy.GetOutputWidth(), 33);
    EXPECT_EQ(copy.GetOutputHeight(), 21);
    EXPECT_EQ(copy.GetScreenWidth(), 1280);
    // Reading only fills the list; the mesh is built when it is first needed, here by the
    // AddFeaturePair below.
    EXPECT_FALSE(copy.IsMeshed());
    ASSERT_EQ(copy.Pairs().size(), 6u);
    EXPECT_EQ(Written(copy), bytes);
    // Meshed again (the stored corners give way to new ones), the record stays the same.
    ASSERT_TRUE(copy.AddFeaturePair(Pair(5000, 5000, 5000, 5000), nullptr));
    EXPECT_EQ(copy.Pairs().size(), 7u);
    // The bare rectangle is two triangles, and each of the three inner points adds two more,
    // giving 8.
    EXPECT_EQ(copy.Meshes().AliveCount(), 2u + 2 * 3);
    CImageMorph again;
    ReadInto(again, Written(copy));
    EXPECT_EQ(again.Pairs().size(), 7u);
}

// Unlike after a frame is made, mid is here in the same units as the stored points: (10 + 30) >> 1
// = 20 and (20 + 41) >> 1 = 30. No corners are added, so the list holds just the three pairs.
TEST(ImageRecord, InBetweenPointsOfARecordLieHalfway) {
    CImageMorph morph;
    ReadInto(morph, MakeRecord(1280, 1024, 0, 0, 0, {{10, 20, 30, 41}, {-5, 3, 2, -8}, {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, -0x7FFFFFFF - 1}}));
    const ImagePairList& p = morph.Pairs();
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0]->mid, (ImagePoint{20, 30}));
    EXPECT_EQ(p[1]->mid, (ImagePoint{-2, -3}));  // arithmetic shifts of -3 and -5
    // Adding 0x7FFFFFFF to itself does not fit in 32 bits, so the sum has to be formed in a wider
    // type. In y the sum is -1, and -1 >> 1 stays -1.
    EXPECT_EQ(p[2]->mid, (ImagePoint{0x7FFFFFFF, -1}));
}

TEST(ImageRecord, HostileRecordsAreRefusedOrTamed) {
    // A count the record cannot hold, and every cut of a good record: damaged, morph unchanged.
    CImageMorph morph;
    morph.SetKind(2);
    morph.SetOutputSize(30, 20);
    ASSERT_TRUE(morph.AddFeaturePair(Pair(3200, 3200, 3200, 3200), nullptr));
    const Bytes before = Written(morph);
    Bytes huge = MakeRecord(1280, 1024, 0, 0, 0, {{100, 100, 100, 100}});
    // The count becomes 0xFFFFFFFF while only one pair follows.
    huge[0] = huge[1] = huge[2] = huge[3] = 0xFF;
    const Bytes good = MakeRecord(1280, 1024, 7, 9, 1, {{100, 100, 100, 100}, {200, 300, 400, 500}});
    std::vector<Bytes> bad = {huge};
    // The good record has 56 bytes, so the cuts are 1 to 55 bytes long. Those of 4, 24 and 40
    // bytes end cleanly between fields or pairs, yet are damaged too, since the count promises two
    // pairs.
    for (size_t n = 1; n < good.size(); ++n) bad.emplace_back(good.begin(), good.begin() + n);
    for (const Bytes& b : bad) {
        iBinStream in;
        in.SetBuffer(static_cast<uint32_t>(b.size()), b.data());
        EXPECT_THROW(morph.Read(in), DamagedDataError) << b.size();
        // The record must be checked in full before the morph takes on anything from it. The good
        // record differs in size, kind and pairs, so a half-applied read would show in these
        // bytes.
        EXPECT_EQ(Written(morph), before);
    }

    // Output sizes outside 0 ... 16384 or past 2^26 pixels read as 0; kinds other than 0 ... 2
    // read as 0.
    struct Case {
        int32_t outW, outH, kind;
        int32_t wantW, wantH, wantKind;
    };
    // One bad side clears both, as 16385 x 5 shows. 16384 x 4096 is exactly 2^26 and still
    // allowed, while 16384 x 16384 is 2^28. Kind and size are judged apart, so a bad size leaves a
    // good kind alone.
    const Case cases[] = {
        {-1, 10, 1, 0, 0, 1},
        {0x7FFFFFFF, 0x7FFFFFFF, 2, 0, 0, 2},
        {16385, 5, 0, 0, 0, 0},
        {16384, 16384, 0, 0, 0, 0},
        {16384, 4096, 0, 16384, 4096, 0},
        {20, 15, 7, 20, 15, 0},
        {20, 15, -1, 20, 15, 0},
    };
    for (const Case& c : cases) {
        CImageMorph m;
        ReadInto(m, MakeRecord(1280, 1024, c.outW, c.outH, c.kind, {{100, 100, 100, 100}}));
        EXPECT_EQ(m.GetOutputWidth(), c.wantW) << c.outW;
        EXPECT_EQ(m.GetOutputHeight(), c.wantH) << c.outH;
        EXPECT_EQ(m.GetKind(), c.wantKind) << c.kind;
    }
}

TEST(ImageRecord, HostileRecordStillRendersSmallPictures) {
    const Bytes a = RandomBmp(16, 12, 1), b = RandomBmp(12, 16, 2);
    const auto start = Image(a), end = Image(b);
    // Pairs on the border, outside, duplicated, at the extremes; a hostile screen size.
    const std::vector<std::array<int32_t, 4>> pairs = {
        {0, 0, 0, 0},          {0, 300, 0, 300},   {16 * 32, 12 * 32, 12 * 32, 16 * 32}, {300, 0, 300, 0},
        {100, 100, 100, 100},  {100, 100, 50, 50}, {-0x7FFFFFFF - 1, 5, 5, 5},           {5, 0x7FFFFFFF, 5, 5},
        {200, 150, 0x7FFFFFFF, -0x7FFFFFFF - 1},   {16 * 32 - 1, 40, 40, 40},            {250, 200, 150, 300},
    };
    for (auto [screenW, screenH] : {std::pair{-1, -1}, std::pair{0x7FFFFFFF, 0x7FFFFFFF}, std::pair{0, 7}}) {
        CImageMorph morph;
        // The output size is out of range and reads as 0, so the frame takes the start picture's
        // 16 x 12; kind 7 reads as 0, the blend of both pictures.
        ReadInto(morph, MakeRecord(screenW, screenH, -1, 0x7FFFFFFF, 7, pairs));
        morph.SetFrameCount(3);
        for (int32_t i = 0; i <= 3; ++i) {
            morph.SetFrameIndex(i);
            auto frame = morph.MakeFrameImage(start.get(), end.get());
            ASSERT_TRUE(frame);
            EXPECT_EQ(frame->GetWidth(), 16);
            EXPECT_EQ(frame->GetHeight(), 12);
        }
        // Corners and the two good pairs are meshed; the others are kept aside, inert.
        EXPECT_EQ(morph.Pairs().size(), 6u);
        EXPECT_EQ(morph.Parked().size(), 5u);
        // Going back from the last frame to the first must still give the start picture exactly,
        // so the frames made before may not leave anything behind.
        morph.SetFrameIndex(0);
        auto first = morph.MakeFrameImage(start.get(), end.get());
        EXPECT_EQ(first->GetImageData(), a);
    }
}
