// In-between pictures of the image tween: exact end frames, blend weights, single-picture warps,
// the BMP the frame comes as, and one warp against an independent bilinear warp.
#include "tween/imagemorph.h"

#include "imagetween_fixtures.h"
#include "model/binstream.h"
#include "model/image.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

using namespace imagetween_test;

namespace {

// Coordinates are in 1/32 pixel, so pixel 10 is passed as 320. Only the two fixed points are
// filled in; mid is left for the morph to work out.
std::unique_ptr<CImageFeaturePair> Pair(int32_t sx, int32_t sy, int32_t ex, int32_t ey) {
    auto p = std::make_unique<CImageFeaturePair>();
    p->start = {sx, sy};
    p->end = {ex, ey};
    return p;
}

// Attaches both pictures and adds `count` random pairs inside them.
void AddRandomPairs(CImageMorph& morph, const kepImage& start, const kepImage& end, int count, uint32_t seed) {
    // The pictures go in before the pairs so that the pairs are measured against the same sizes as
    // the random ranges below. The helper has to return void, because the ASSERT macros leave a
    // function with a plain return.
    ASSERT_TRUE(morph.SetSource(&start, true));
    ASSERT_TRUE(morph.SetSource(&end, false));
    std::mt19937 rng(seed);
    int added = 0;
    // A random pair may be refused, so the loop counts accepted pairs and tries again. The limit
    // of 1000 tries keeps it from running forever, and the last check reports a shortage.
    for (int guard = 0; added < count && guard < 1000; ++guard) {
        // For a picture 40 pixels wide, x runs from 1 to 40 * 32 - 2 = 1278. That keeps the points
        // off the border at 0 and 1280, where the corners of the mesh lie.
        std::uniform_int_distribution<int32_t> sx(1, start.GetWidth() * 32 - 2), sy(1, start.GetHeight() * 32 - 2);
        std::uniform_int_distribution<int32_t> ex(1, end.GetWidth() * 32 - 2), ey(1, end.GetHeight() * 32 - 2);
        int32_t index = -1;
        // C++ leaves the order in which these four arguments are drawn open, so one seed can give
        // different pairs under different compilers. Checks built on this helper must hold for
        // whatever points come out.
        if (morph.AddFeaturePair(Pair(sx(rng), sy(rng), ex(rng), ey(rng)), &index)) ++added;
    }
    ASSERT_EQ(added, count);
}

}  // namespace

// The end frames are compared as whole files, header included. A picture drawn at weight 255 would
// not pass, since a channel of 255 comes out of that as 254.
TEST(ImageMorph, FirstAndLastFramesAreThePicturesByteForByte) {
    const Bytes a = RandomBmp(40, 30, 1), b = RandomBmp(40, 30, 2);
    const auto start = Image(a), end = Image(b);
    ASSERT_EQ(start->GetFormat(), kepImage::kBmp);
    // With no pairs only the corners hold the mesh; with eight, points move between the pictures.
    // Neither may leave a trace in the end frames.
    for (int pairs : {0, 8}) {
        SCOPED_TRACE(pairs);
        CImageMorph morph;
        AddRandomPairs(morph, *start, *end, pairs, 7);
        // A count of 5 allows the indices 0 to 5, both included: 0 is the start picture, 5 the end
        // picture, and 1 to 4 lie between.
        morph.SetFrameCount(5);
        morph.SetFrameIndex(0);
        auto first = morph.MakeFrameImage(start.get(), end.get());
        ASSERT_TRUE(first);
        EXPECT_EQ(first->GetImageData(), a);
        // After a frame is made, mid holds whole pixels while start and end stay in 1/32 pixel: a
        // start x of 100 gives 100 >> 5 = 3. The loop covers the corner pairs too, as they are in
        // the same list.
        for (const auto& p : morph.Pairs()) EXPECT_EQ(p->mid, (ImagePoint{p->start.x >> 5, p->start.y >> 5}));
        morph.SetFrameIndex(5);
        auto last = morph.MakeFrameImage(start.get(), end.get());
        ASSERT_TRUE(last);
        EXPECT_EQ(last->GetImageData(), b);
        for (const auto& p : morph.Pairs()) EXPECT_EQ(p->mid, (ImagePoint{p->end.x >> 5, p->end.y >> 5}));
        // The frames between are whole pictures of the same size.
        for (int32_t i = 1; i < 5; ++i) {
            morph.SetFrameIndex(i);
            auto frame = morph.MakeFrameImage(start.get(), end.get());
            ASSERT_TRUE(frame);
            EXPECT_EQ(frame->GetFormat(), kepImage::kBmp);
            EXPECT_EQ(frame->GetImageData().size(), a.size());
        }
    }
}

// Each channel, the top byte included, is multiplied by its picture's weight, divided by 256 and
// cut to a whole number before the two parts are added. For white that is 255 * 170 / 256 = 169
// and 255 * 85 / 256 = 84, so 253; adding first and cutting once would give 254.
TEST(ImageMorph, BlendWeights) {
    struct Case {
        uint32_t start, end, expected;
    };
    // Frame 1 of 3: weights 170 and 85.
    const Case cases[] = {
        {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFDFDFDFDu},  // 169 + 84 = 253
        {0xFFC86432u, 0xFF64280Au, 0xFDA54F24u},  // 132 + 33, 66 + 13, 33 + 3
        {0x00000000u, 0xFFFFFFFFu, 0x54545454u},  // 0 + 84
    };
    for (const Case& c : cases) {
        // One flat colour per picture takes the warp out of the result: wherever the mesh sends a
        // pixel, it samples the same colour, so only the weights can change the outcome.
        const auto start = Image(SolidBmp(24, 16, c.start)), end = Image(SolidBmp(24, 16, c.end));
        CImageMorph morph;
        AddRandomPairs(morph, *start, *end, 5, 3);
        morph.SetFrameCount(3);
        morph.SetFrameIndex(1);
        auto frame = morph.MakeFrameImage(start.get(), end.get());
        ASSERT_TRUE(frame);
        const Bytes& data = frame->GetImageData();
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 24; ++x) ASSERT_EQ(PixelAt(data, x, y), c.expected) << x << "," << y;
    }
}

// Kind 1 draws only the start picture and kind 2 only the end picture. No pairs are added, so
// nothing but the corners holds the mesh and each pixel stays in place, even halfway through the
// clip; what remains to check is the weight.
TEST(ImageMorph, SinglePictureKindsDrawWithWeight255) {
    const Bytes a = RandomBmp(20, 12, 5), b = RandomBmp(20, 12, 6);
    const auto start = Image(a), end = Image(b);
    for (int32_t kind : {1, 2}) {
        CImageMorph morph;
        morph.SetKind(kind);
        morph.SetFrameCount(4);
        morph.SetFrameIndex(2);
        auto frame = morph.MakeFrameImage(start.get(), end.get());
        ASSERT_TRUE(frame);
        const Bytes& picture = kind == 1 ? a : b;
        for (int32_t y = 0; y < 12; ++y)
            for (int32_t x = 0; x < 20; ++x)
                ASSERT_EQ(PixelAt(frame->GetImageData(), x, y), Weighted(PixelAt(picture, x, y), 255))
                    << kind << ": " << x << "," << y;
    }
}

// The header is checked field by field at its byte offsets. The two pictures differ in size on
// purpose, so that a frame sized after the end picture, or after a mix of both, would fail.
TEST(ImageMorph, FrameIsABottomUp32BitBmp) {
    const auto start = Image(RandomBmp(40, 30, 1)), end = Image(RandomBmp(50, 20, 2));
    CImageMorph morph;
    morph.SetFrameCount(2);
    morph.SetFrameIndex(1);
    auto frame = morph.MakeFrameImage(start.get(), end.get());
    ASSERT_TRUE(frame);
    const Bytes& d = frame->GetImageData();
    // Rows of 32-bit pixels need no padding, so the size is 40 * 30 * 4 = 4800 bytes of pixels
    // after 54 bytes of headers, 4854 in all.
    ASSERT_EQ(d.size(), 40u * 30 * 4 + 54);  // the start picture's size
    EXPECT_EQ(d[0], 'B');
    EXPECT_EQ(d[1], 'M');
    EXPECT_EQ(Get(d, 2, 4), d.size());
    EXPECT_EQ(Get(d, 6, 4), 0u);
    // The pixels begin right after the 14-byte file header and the 40-byte info header.
    EXPECT_EQ(Get(d, 10, 4), 54u);
    EXPECT_EQ(Get(d, 14, 4), 40u);
    EXPECT_EQ(static_cast<int32_t>(Get(d, 18, 4)), 40);
    EXPECT_EQ(static_cast<int32_t>(Get(d, 22, 4)), 30);  // positive: bottom-up
    EXPECT_EQ(Get(d, 26, 2), 1u);
    EXPECT_EQ(Get(d, 28, 2), 32u);
    // Six fields of four bytes, from compression to the count of important colours. Zero
    // compression means plain pixels, and for those a BMP may leave its image size field at zero.
    for (size_t at = 30; at < 54; at += 4) EXPECT_EQ(Get(d, at, 4), 0u) << at;
    EXPECT_EQ(frame->GetFormat(), kepImage::kBmp);
    EXPECT_EQ(frame->GetWidth(), 40);
    EXPECT_EQ(frame->GetHeight(), 30);
    EXPECT_EQ(frame->GetBitDepth(), 32);
    EXPECT_TRUE(frame->DecodeBitmap(false));
}

// Half the size in both directions puts output pixel (x, y) exactly on picture pixel (2x, 2y), so
// (19, 14) reads (38, 28). The values must match without averaging, and without loss from a
// weight, because this is frame 0.
TEST(ImageMorph, OutputSizeScalesTheFrame) {
    const Bytes a = RandomBmp(40, 30, 9);
    const auto start = Image(a), end = Image(a);
    CImageMorph morph;
    morph.SetOutputSize(20, 15);
    morph.SetFrameCount(1);
    morph.SetFrameIndex(0);
    auto frame = morph.MakeFrameImage(start.get(), end.get());
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->GetWidth(), 20);
    ASSERT_EQ(frame->GetHeight(), 15);
    for (int32_t y = 0; y < 15; ++y)
        for (int32_t x = 0; x < 20; ++x)
            ASSERT_EQ(PixelAt(frame->GetImageData(), x, y), PixelAt(a, 2 * x, 2 * y)) << x << "," << y;
}

namespace {

// The test's own warp: the pixel's triangle of the fan around the moved point, its barycentric
// coordinates in double precision, the matching point of the start triangle, and a bilinear
// sample there with the edge pixels repeated past the last row and column.
uint32_t ReferenceWarp(const Bytes& picture, int32_t w, int32_t h, std::array<double, 2> moved,
                       std::array<double, 2> original, int32_t X, int32_t Y) {
    using P = std::array<double, 2>;
    // The order runs around the rectangle, so each corner and the next one form a triangle with
    // the moved point, and % 4 closes the ring. The far corners lie at w and h, one past the last
    // pixel.
    const P corners[4] = {{0, 0}, {0, double(h)}, {double(w), double(h)}, {double(w), 0}};
    // The triangle whose smallest coordinate is largest wins. Inside a triangle that value is at
    // least 0. Taking the best one, rather than testing for >= 0, still finds a triangle when
    // rounding pushes a pixel on a shared edge slightly below 0 in both neighbours.
    double best = -1e9;
    P source{};
    for (int k = 0; k < 4; ++k) {
        const P a = moved, b = corners[k], c = corners[(k + 1) % 4];
        // Twice the signed area of the triangle. It is not zero as long as the moved point lies
        // strictly inside the rectangle, which callers must ensure. Its sign cancels in the
        // divisions below, so the winding of the corners does not matter.
        const double det = (b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]);
        const double l1 = ((X - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (Y - a[1])) / det;
        const double l2 = ((b[0] - a[0]) * (Y - a[1]) - (X - a[0]) * (b[1] - a[1])) / det;
        const double l0 = 1 - l1 - l2;
        const double worst = std::min({l0, l1, l2});
        if (worst > best) {
            best = worst;
            // The corners do not move, so only the first vertex changes between the two triangles.
            // At the moved point itself l0 is 1 and the source is exactly the original point:
            // pixel (30, 25) reads (20, 18) in the test below.
            source = {l0 * original[0] + l1 * b[0] + l2 * c[0], l0 * original[1] + l1 * b[1] + l2 * c[1]};
        }
    }
    // Because the fan reaches to w and h, a source point can fall beyond the last pixel centre.
    // With w = 64, an x of 63.6 is pulled back to 63.
    const double x = std::clamp(source[0], 0.0, double(w - 1)), y = std::clamp(source[1], 0.0, double(h - 1));
    const int32_t x0 = int32_t(x), y0 = int32_t(y);
    const int32_t x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
    const double fx = x - x0, fy = y - y0;
    uint32_t out = 0;
    for (int s = 0; s < 32; s += 8) {
        auto ch = [&](int32_t px, int32_t py) { return double((PixelAt(picture, px, py) >> s) & 255); };
        const double v = ch(x0, y0) * (1 - fx) * (1 - fy) + ch(x1, y0) * fx * (1 - fy) +
                         ch(x0, y1) * (1 - fx) * fy + ch(x1, y1) * fx * fy;
        // The blend of the four neighbours is cut to a whole number, not rounded, before the
        // weight is applied.
        out |= uint32_t(v) << s;
    }
    return Weighted(out, 255);
}

}  // namespace

TEST(ImageMorph, WarpMatchesAnIndependentBilinearWarp) {
    // A smooth picture with some noise, one pair moved from (20, 18) to (30, 25).
    std::mt19937 rng(11);
    // The slopes are gentle, 4, 5 and 2 steps per pixel, so a tiny difference in the sampling
    // position changes a channel very little. None of the sums passes 255 within 64 x 48 (the
    // largest are 252, 235 and 228), so the masks never cause a jump.
    const Bytes a = Bmp32(64, 48, [&](int32_t x, int32_t y) {
        const uint32_t r = uint32_t(x * 4) & 255, g = uint32_t(y * 5) & 255, bl = uint32_t((x + y) * 2 + rng() % 9) & 255;
        return 0xFF000000u | r << 16 | g << 8 | bl;
    });
    const auto start = Image(a), end = Image(a);
    CImageMorph morph;
    morph.SetKind(CImageMorph::kWarpStart);
    ASSERT_TRUE(morph.SetSource(start.get(), true));
    ASSERT_TRUE(morph.SetSource(end.get(), false));
    int32_t index = -1;
    // The extra 16 and 5 are fractions of a pixel that the mesh drops: 656 >> 5 = 20 and 965 >> 5
    // = 30. That is why the reference is given whole points.
    ASSERT_TRUE(morph.AddFeaturePair(Pair(20 * 32 + 16, 18 * 32, 30 * 32 + 5, 25 * 32), &index));
    morph.SetFrameCount(1);
    // Index 1 of 1 is the last frame, where the pair stands at its end point. This kind still
    // draws the start picture there, fully warped.
    morph.SetFrameIndex(1);
    auto frame = morph.MakeFrameImage(start.get(), end.get());
    ASSERT_TRUE(frame);
    for (int32_t y = 0; y < 48; ++y) {
        for (int32_t x = 0; x < 64; ++x) {
            const uint32_t got = PixelAt(frame->GetImageData(), x, y);
            const uint32_t want = ReferenceWarp(a, 64, 48, {30, 25}, {20, 18}, x, y);
            for (int s = 0; s < 32; s += 8) {
                const int diff = int((got >> s) & 255) - int((want >> s) & 255);
                // One step of difference per channel is allowed, as the two computations may round
                // differently.
                ASSERT_LE(std::abs(diff), 1) << x << "," << y << " channel " << s / 8;
            }
        }
    }
}

TEST(ImageMorph, MissingPicturesAndFrames) {
    const Bytes b = RandomBmp(16, 12, 4);
    const auto good = Image(b);
    kepImage undecodable;  // no data
    // The signature is right, but five bytes are far too few for the headers.
    auto broken = Image(Bytes{'B', 'M', 1, 2, 3});
    CImageMorph morph;
    morph.SetFrameCount(2);
    // Even at frame 0 the picture that stands in for both comes out weighted by 255, not as a copy
    // of its file.
    morph.SetFrameIndex(0);
    // One picture missing: the other one is warped alone.
    for (const kepImage* missing : {static_cast<const kepImage*>(&undecodable), static_cast<const kepImage*>(broken.get()),
                                    static_cast<const kepImage*>(nullptr)}) {
        auto frame = morph.MakeFrameImage(missing, good.get());
        ASSERT_TRUE(frame);
        EXPECT_EQ(PixelAt(frame->GetImageData(), 3, 4), Weighted(PixelAt(b, 3, 4), 255));
        frame = morph.MakeFrameImage(good.get(), missing);
        ASSERT_TRUE(frame);
        EXPECT_EQ(PixelAt(frame->GetImageData(), 5, 6), Weighted(PixelAt(b, 5, 6), 255));
        EXPECT_FALSE(morph.MakeFrameImage(missing, missing));
    }
    // Frames outside the clip, and a clip of length 0, make nothing.
    for (auto [index, count] : {std::pair{3, 2}, std::pair{-1, 2}, std::pair{0, 0}, std::pair{0, -4}}) {
        morph.SetFrameCount(count);
        morph.SetFrameIndex(index);
        EXPECT_FALSE(morph.MakeFrameImage(good.get(), good.get())) << index << "/" << count;
    }
}

TEST(ImageMorph, WarpsStartFromTheirPictureUnchanged) {
    // Kind 1 warps the start picture, kind 2 the end picture, each standing on both sides: frame 0
    // is that picture as it is, whatever the pairs.
    const Bytes a = RandomBmp(30, 20, 21), b = RandomBmp(24, 28, 22);
    const auto start = Image(a), end = Image(b);
    for (int32_t kind : {1, 2}) {
        const Bytes& picture = kind == 1 ? a : b;
        const auto& image = kind == 1 ? start : end;
        CImageMorph morph;
        morph.SetKind(kind);
        // The same picture is attached on both sides, as the warp itself does, so the random pairs
        // fit its size at both ends.
        AddRandomPairs(morph, *image, *image, 6, 23);
        morph.SetFrameCount(3);
        morph.SetFrameIndex(0);
        auto frame = morph.MakeFrameImage(start.get(), end.get());
        ASSERT_TRUE(frame);
        // The frame takes the size of the picture being warped: for kind 2 that is 24 x 28, not
        // the start picture's 30 x 20.
        ASSERT_EQ(frame->GetWidth(), kind == 1 ? 30 : 24);
        for (int32_t y = 0; y < frame->GetHeight(); ++y)
            for (int32_t x = 0; x < frame->GetWidth(); ++x)
                ASSERT_EQ(PixelAt(frame->GetImageData(), x, y), Weighted(PixelAt(picture, x, y), 255)) << kind;
        // Six added pairs and four corners; none was lost or set aside while the frame was made.
        EXPECT_EQ(morph.Pairs().size(), 10u);
    }
}

TEST(ImageMorph, PairsOutsideNewPicturesAreKeptAside) {
    const auto big = Image(RandomBmp(40, 30, 31)), small = Image(RandomBmp(20, 15, 32));
    CImageMorph morph;
    morph.SetFrameCount(2);
    ASSERT_TRUE(morph.SetSource(big.get(), true));
    ASSERT_TRUE(morph.SetSource(big.get(), false));
    ASSERT_TRUE(morph.AddFeaturePair(Pair(5 * 32, 5 * 32, 35 * 32, 25 * 32), nullptr));  // end outside 20 x 15
    ASSERT_TRUE(morph.AddFeaturePair(Pair(10 * 32, 8 * 32, 6 * 32, 7 * 32), nullptr));   // fits both
    ASSERT_EQ(morph.Pairs().size(), 6u);
    // Only the lengths of these records are compared later. With 16 bytes per pair, an equal
    // length means that no pair was dropped.
    auto bytesOf = [&] {
        oBinStream out;
        morph.Write(out);
        return out.ToVector();
    };
    const Bytes before = bytesOf();
    // A smaller end picture: the first pair cannot be meshed, but stays in the record.
    ASSERT_TRUE(morph.MakeFrameImage(big.get(), small.get()));
    // The four corners and the pair that fits remain. The other one ends at x = 1120, beyond 20 *
    // 32 = 640.
    EXPECT_EQ(morph.Pairs().size(), 5u);
    ASSERT_EQ(morph.Parked().size(), 1u);
    EXPECT_EQ(morph.Parked()[0]->end, (ImagePoint{35 * 32, 25 * 32}));
    EXPECT_EQ(bytesOf().size(), before.size());
    // Switching to a warp of the end picture puts it on both sides; back to the big pictures,
    // every pair is meshed again.
    morph.SetKind(2);
    ASSERT_TRUE(morph.MakeFrameImage(big.get(), small.get()));
    EXPECT_EQ(morph.Pairs().size() + morph.Parked().size(), 6u);
    morph.SetKind(0);
    ASSERT_TRUE(morph.MakeFrameImage(big.get(), big.get()));
    EXPECT_EQ(morph.Pairs().size(), 6u);
    EXPECT_TRUE(morph.Parked().empty());
    EXPECT_EQ(bytesOf().size(), before.size());
}

TEST(ImageMorph, ScrambledPairsFinishAndRepeat) {
    // Two thousand pairs whose end points are shuffled: the in-between mesh folds over itself
    // many times. The frame still finishes, the same way each time, and frame 0 stays exact.
    const Bytes a = RandomBmp(64, 64, 41);
    const auto start = Image(a), end = Image(RandomBmp(64, 64, 42));
    CImageMorph morph;
    ASSERT_TRUE(morph.SetSource(start.get(), true));
    ASSERT_TRUE(morph.SetSource(end.get(), false));
    std::mt19937 rng(43);
    std::uniform_int_distribution<int32_t> c(1, 64 * 32 - 2);
    // Only accepted pairs count, so the loop goes on until 2000 are really in the mesh.
    for (int n = 0; n < 2000;) n += morph.AddFeaturePair(Pair(c(rng), c(rng), c(rng), c(rng)), nullptr) != nullptr;
    morph.SetFrameCount(2);
    morph.SetFrameIndex(2);
    auto one = morph.MakeFrameImage(start.get(), end.get());
    // The second call runs on the same morph, so anything the first one left behind that affects
    // drawing would show up as a difference.
    auto two = morph.MakeFrameImage(start.get(), end.get());
    ASSERT_TRUE(one && two);
    EXPECT_EQ(one->GetImageData(), two->GetImageData());
    morph.SetFrameIndex(0);
    auto first = morph.MakeFrameImage(start.get(), end.get());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetImageData(), a);
}

TEST(ImageMorph, PairCountIsCapped) {
    CImageMorph morph;
    // Counts accepted pairs only, without the four corners. The corners take up room under the
    // cap, so the loops run on to the end of the grid, with the late additions refused.
    int added = 0;
    for (int32_t y = 1; y < 427 * 32 - 1 && added < kMaxImagePairs; y += 97)
        for (int32_t x = 1; x < 568 * 32 - 1 && added < kMaxImagePairs; x += 89)
            added += morph.AddFeaturePair(Pair(x, y, x, y), nullptr) != nullptr;
    EXPECT_EQ(morph.Pairs().size(), size_t(kMaxImagePairs));
    // 50 lies between the grid lines at 1 and 90 in x and 1 and 98 in y, so this pair does not
    // coincide with an earlier one and the cap is what refuses it.
    EXPECT_FALSE(morph.AddFeaturePair(Pair(50, 50, 50, 50), nullptr));
}
