// Fill records: ramps, spreads, gradient geometry, bitmaps and colour transforms.

#include <random>

#include "model/image.h"
#include "tests/support/image_fixtures.h"
#include "tests/render/render_test_util.h"

using namespace render;
using namespace render_test;

namespace {

FillRecord Gradient(std::vector<GradientStop> stops, uint8_t linearRgb = 0) {
    FillRecord f;
    f.kind = kFillGradient;
    f.stops = std::move(stops);
    f.linearRgb = linearRgb;
    f.Prepare();
    return f;
}

WideColour C(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) { return WideColour{b, g, r, a}; }

// A 64 x 8 picture filled with one style over its whole area.
std::unique_ptr<CVGDevice> DrawFilled(std::unique_ptr<kepFillStyle> style, const kepCxform& cx = kepCxform()) {
    auto d = std::make_unique<CVGDevice>();
    EXPECT_TRUE(d->Create(64, 8));
    d->Clear();
    kepShape s;
    s.AddFillStyle(std::move(style));
    SetPolys(s, {Rect(0, 0, 1280, 160)});
    d->DrawShape(s, cx, kepMatrix(), false);
    return d;
}

// A gradient whose square spans 256 pixels (5120 twips), centred at pixel 128 (or cx, cy).
std::unique_ptr<kepFillStyle> GradientStyle(uint32_t type, std::vector<std::pair<uint8_t, kepColor>> stops,
                                            int32_t cx = 2560, int32_t cy = 80) {
    auto f = std::make_unique<kepFillStyle>(type);
    for (auto& [r, c] : stops) f->gradient->AddRecord(kepGradientRecord(r, c));
    f->gradientMatrix = kepMatrix(0.15625f, 0.15625f, 0, 0, cx, cy);
    return f;
}

}  // namespace

TEST(Fills, RampStops) {
    // One stop fills the ramp.
    FillRecord one = Gradient({{100, C(10, 20, 30)}});
    for (int i : {0, 100, 256}) EXPECT_EQ(one.ramp[i], 0xFF0A141Eu) << i;
    // Equal ratios switch without interpolation; linear interpolation in between.
    FillRecord eq = Gradient({{0, C(0, 0, 0)}, {128, C(255, 0, 0)}, {128, C(0, 0, 255)}, {255, C(0, 0, 255)}});
    EXPECT_EQ(eq.ramp[64], 0xFF7F0000u);  // 255 * 64 / 128
    EXPECT_EQ(eq.ramp[128], 0xFFFF0000u);
    EXPECT_EQ(eq.ramp[129], 0xFF0000FFu);
    // Fifteen stops: every one is kept.
    std::vector<GradientStop> fifteen;
    for (int k = 0; k < 15; ++k) fifteen.push_back({uint8_t(k * 18), C(uint32_t(k * 17), 0, 0)});
    FillRecord f15 = Gradient(fifteen);
    for (int k = 0; k < 15; ++k) EXPECT_EQ(f15.ramp[k * 18], 0xFF000000u | uint32_t(k * 17) << 16) << k;
    EXPECT_EQ(f15.ramp[256], 0xFFEE0000u);
    // Transparent stops are premultiplied: alpha 128 gives c * 129 >> 8.
    FillRecord t = Gradient({{0, C(255, 255, 255, 128)}});
    EXPECT_EQ(t.ramp[7], 0x80808080u);
    // Linear RGB: black to white is brighter half-way than the plain ramp.
    FillRecord lin = Gradient({{0, C(0, 0, 0)}, {255, C(255, 255, 255)}}, 1);
    FillRecord plain = Gradient({{0, C(0, 0, 0)}, {255, C(255, 255, 255)}});
    EXPECT_EQ(plain.ramp[128] & 255, 128u);
    EXPECT_EQ(lin.ramp[128] & 255, uint32_t(LinearToSrgb()[128]));
    EXPECT_GT(lin.ramp[128] & 255, 180u);
    EXPECT_EQ(SrgbToLinear()[255], 255);
    EXPECT_EQ(LinearToSrgb()[0], 0);
}

TEST(Fills, Spread) {
    struct Case {
        int64_t t;
        int32_t spread, want;
    };
    for (const Case& c : std::vector<Case>{{266, 1, 246}, {-10, 1, 10}, {512, 2, 256}, {-10, 2, 246}, {300, 0, 256},
                                           {-5, 0, 0}, {300, 7, 256}, {128, 1, 128}, {520, 1, 8}, {-266, 1, 246},
                                           {int64_t{1} << 40, 2, 256}, {-(int64_t{1} << 40) - 3, 1, 3}}) {
        EXPECT_EQ(ApplySpread(c.t, c.spread), c.want) << c.t << " spread " << c.spread;
    }
}

TEST(Fills, GradientDistanceIsCloseToHypot) {
    std::mt19937_64 rng(5);
    for (int i = 0; i < 20000; ++i) {
        const int shift = int(rng() % 60);
        const int64_t x = int64_t(rng() >> 4) >> shift, y = int64_t(rng() >> 4) >> (shift + rng() % 3);
        const double want = std::hypot(double(x), double(y));
        EXPECT_NEAR(double(GradientDistance(i & 1 ? -x : x, i & 2 ? -y : y)), want, want * 0.001 + 1) << x << " " << y;
    }
    EXPECT_EQ(GradientDistance(0, 0), 0);
}

TEST(Fills, LinearAndRadialGradientsOnThePicture) {
    // Black at ratio 0 to white at 255: the channel follows the ramp index.
    auto lin = DrawFilled(GradientStyle(kepFillLinearGradient, {{0, kepColor(0, 0, 0)}, {255, kepColor(255, 255, 255)}}, 0));
    // Pixel x maps to t = x * 20.00488 / 20 + 128 (twips to pixels is 3276 / 65536).
    for (int x : {0, 10, 40, 63}) {
        const int t = int(std::floor(x * (65536.0 / 3276.0) / 20.0)) + 128;
        EXPECT_NEAR(double(At(*lin, x, 3).g), std::min(t, 255), 1.0) << x;
        EXPECT_EQ(At(*lin, x, 3).a, 255u);
    }
    // Radial around pixel (32, 4) with radius 128 px: t = 2 * distance.
    auto rad = DrawFilled(GradientStyle(kepFillRadialGradient, {{0, kepColor(0, 0, 0)}, {255, kepColor(255, 255, 255)}}, 640, 80));
    EXPECT_LE(At(*rad, 32, 4).g, 1u);
    EXPECT_NEAR(double(At(*rad, 62, 4).g), 60.0, 1.5);
    EXPECT_NEAR(double(At(*rad, 2, 4).g), 60.0, 1.5);
    EXPECT_NEAR(double(At(*rad, 32, 0).g), 8.0, 1.5);
}

TEST(Fills, FocalGradientStartsAtTheFocus) {
    // Radius 32 px around pixel (32, 4); focus at +0.5 (pixel 48): t = |P - F| / |Q - F|.
    auto style = [](int16_t focus) {
        auto f = std::make_unique<kepFillStyle>(kepFillRadialGradient);
        f->gradient->AddRecord(kepGradientRecord(0, kepColor(0, 0, 0)));
        f->gradient->AddRecord(kepGradientRecord(255, kepColor(255, 255, 255)));
        f->gradient->focalPoint = uint16_t(focus);
        f->gradientMatrix = kepMatrix(0.0390625f, 0.0390625f, 0, 0, 640, 80);
        return f;
    };
    auto focal = DrawFilled(style(128));
    EXPECT_LE(At(*focal, 48, 4).g, 2u);                       // at the focus
    EXPECT_NEAR(double(At(*focal, 24, 4).g), 128.0, 4.0);     // (-0.25, 0): 0.75 / 1.5
    EXPECT_NEAR(double(At(*focal, 56, 4).g), 128.0, 4.0);     // (0.75, 0): 0.25 / 0.5
    auto plain = DrawFilled(style(0));
    auto plain2 = DrawFilled(GradientStyle(kepFillRadialGradient, {{0, kepColor(0, 0, 0)}, {255, kepColor(255, 255, 255)}}, 640, 80));
    EXPECT_NEAR(double(At(*plain, 48, 4).g), 128.0, 2.0);     // focus 0: the plain radial result
    // A focus beyond the circle is clamped to it: no crash, the far side pads.
    auto edge = DrawFilled(style(-2000));
    EXPECT_EQ(At(*edge, 63, 4).a, 255u);
    (void)plain2;
}

TEST(Fills, ColourTransformsOnEachKind) {
    kepCxform half;
    half.RedMult = 0.5f;
    half.BlueAdd = 20;
    auto solid = DrawFilled(Solid(255, 0, 100), half);
    EXPECT_EQ(At(*solid, 5, 5).r, 127u);  // 255 * 128 >> 8
    EXPECT_EQ(At(*solid, 5, 5).b, 120u);
    auto grad = DrawFilled(GradientStyle(kepFillLinearGradient, {{0, kepColor(255, 0, 100)}}), half);
    EXPECT_EQ(At(*grad, 5, 5).r, 127u);
    EXPECT_EQ(At(*grad, 5, 5).b, 120u);
    kepCxform fade;
    fade.AlphaMult = 0.5f;
    auto faded = DrawFilled(Solid(255, 0, 0), fade);
    EXPECT_EQ(At(*faded, 5, 5).a, 127u);  // 255 * 128 >> 8
    EXPECT_EQ(At(*faded, 5, 5).r, 127u);  // premultiplied: 255 * 128 >> 8
}

TEST(Fills, BitmapsAtTheNearestTexel) {
    // 2 x 2 texels; a decoded bitmap keeps its top row first.
    kepBitmap32 bm;
    bm.width = 2;
    bm.height = 2;
    const uint32_t tl = 0xFFFF0000, tr = 0xFF00FF00, bl = 0xFF0000FF, br = 0xFFFFFFFF;
    bm.pixels = {tl, tr, bl, br};
    bm.premultiplied = true;
    auto make = [&](bool clipped, int32_t tx, ColourTransformRecord ct = {}) {
        FillRecord f;
        f.kind = kFillBitmap;
        f.clipped = clipped;
        f.bitmap = &bm;
        f.cxform = ct;
        f.transparent = true;
        f.bitmapMatrix = ToFixedMatrix(kepMatrix(20.0f, 20.0f, 0, 0, tx, 0));  // one texel a pixel
        f.ComposeFillMatrix(FixedMatrix{});
        return f;
    };
    FillRecord tiled = make(false, 100);  // texel 0 at pixel 5: pixel 0 is texel -5 = 1 (mod 2)
    EXPECT_EQ(PackPixel(tiled.ColourAt(0, 0)), tr);
    EXPECT_EQ(PackPixel(tiled.ColourAt(5, 0)), tl);
    EXPECT_EQ(PackPixel(tiled.ColourAt(6, 1)), br);
    EXPECT_EQ(PackPixel(tiled.ColourAt(3, 3)), bl);  // texel (-2, 3) = (0, 1)
    FillRecord clipped = make(true, 100);
    EXPECT_EQ(PackPixel(clipped.ColourAt(0, 0)), tl);   // left of the bitmap: the edge texel
    EXPECT_EQ(PackPixel(clipped.ColourAt(40, 9)), br);  // right and below
    EXPECT_EQ(PackPixel(clipped.ColourAt(5, 7)), bl);
    // Colour transform: alpha multiplier 0 makes every texel transparent; red halved.
    ColourTransformRecord gone;
    gone.aMul = 0;
    gone.flags = 1;
    FillRecord invisible = make(true, 0, gone);
    EXPECT_EQ(PackPixel(invisible.ColourAt(0, 0)), 0u);
    ColourTransformRecord red;
    red.rMul = 128;
    red.flags = 1;
    FillRecord halved = make(true, 0, red);
    EXPECT_EQ(PackPixel(halved.ColourAt(0, 0)), 0xFF7F0000u);
    // No pixels: opaque red.
    kepBitmap32 empty;
    FillRecord none;
    none.kind = kFillBitmap;
    none.bitmap = &empty;
    none.transparent = true;
    none.ComposeFillMatrix(FixedMatrix{});
    EXPECT_EQ(none.kind, kFillSolid);
    EXPECT_EQ(PackPixel(none.ColourAt(3, 3)), 0xFFFF0000u);
}

// A picture is drawn the way up it is stored: its first row at the top.
TEST(Fills, ImagesDrawTopRowAtTheTop) {
    const uint8_t rgb[2 * 2 * 3] = {255, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 255};  // red row over a blue row
    const std::vector<uint8_t> png = test_images::EncodePng(rgb, 2, 2, PNG_FORMAT_RGB);
    ASSERT_FALSE(png.empty());
    kepImage image;
    image.SetData(png, kepImage::kPng);
    auto f = std::make_unique<kepFillStyle>(kepFillClippedBitmap);
    f->image = &image;
    f->bitmapMatrix = kepMatrix(80.0f, 80.0f, 0, 0, 0, 0);  // a texel is 4 x 4 pixels
    auto d = DrawFilled(std::move(f));
    EXPECT_EQ(d->PixelAt(1, 1), 0xFFFF0000u);
    EXPECT_EQ(d->PixelAt(1, 6), 0xFF0000FFu);
}

TEST(Fills, UndecodableImageDrawsOpaqueRed) {
    kepImage image;
    auto f = std::make_unique<kepFillStyle>(kepFillClippedBitmap);
    f->image = &image;
    f->bitmapMatrix = kepMatrix(20.0f, 20.0f, 0, 0, 0, 0);
    auto d = DrawFilled(std::move(f));
    EXPECT_EQ(d->PixelAt(10, 3), 0xFFFF0000u);
}

TEST(Fills, SelectionHighlightPattern) {
    CVGDevice d;
    ASSERT_TRUE(d.Create(8, 8));
    d.Clear();
    kepShape s;
    s.AddFillStyle(Solid(0, 0, 0, 100));
    SetPolys(s, {Rect(0, 0, 160, 160)});
    d.DrawShape(s, kepCxform(), kepMatrix(), true);
    // Row 0 of 0xEEBB: first, first, first, inverse; odd rows the fill colour.
    EXPECT_EQ(d.PixelAt(0, 0), 0x64000000u);
    EXPECT_EQ(d.PixelAt(3, 0), 0x64FFFFFFu);
    EXPECT_EQ(d.PixelAt(1, 2), 0x64FFFFFFu);
    EXPECT_EQ(d.PixelAt(3, 1), 0x64000000u);
}

TEST(Fills, RadialSpreadPaintsTheCornersPastTheEndCircle) {
    // A 64 x 64 square filled with a radial gradient of radius 16 px centred in it: every pixel,
    // the corners far past the end circle included, takes the ramp index its spread gives.
    struct Case {
        uint8_t spread;
        const char* name;
    };
    for (const Case c : {Case{0, "pad"}, Case{1, "reflect"}, Case{2, "repeat"}}) {
        SCOPED_TRACE(c.name);
        auto style = std::make_unique<kepFillStyle>(kepFillRadialGradient);
        style->gradient->AddRecord(kepGradientRecord(0, kepColor(0, 0, 0)));
        style->gradient->AddRecord(kepGradientRecord(255, kepColor(255, 255, 255)));
        style->gradient->spreadMode = c.spread;
        style->gradientMatrix = kepMatrix(640.0f / 32768.0f, 640.0f / 32768.0f, 0, 0, 640, 640);
        CVGDevice d;
        ASSERT_TRUE(d.Create(64, 64));
        d.background = kepColor(255, 0, 0, 255);
        d.Clear();
        kepShape s;
        s.AddFillStyle(std::move(style));
        SetPolys(s, {Rect(0, 0, 1280, 1280)});
        d.DrawShape(s, kepCxform(), kepMatrix(), false);
        for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {63, 0}, {0, 63}, {63, 63}, {2, 40}, {32, 5}}) {
            const double t = 16.0 * std::hypot(x - 32.0, y - 32.0);  // pixel corner to centre, in ramp steps
            const int expected = ApplySpread(int64_t(t), c.spread);
            const Px p = At(d, x, y);
            EXPECT_EQ(p.r, p.b) << x << "," << y << ": no stage colour shows through";
            // The distance approximation's error grows with the distance (about 2 %).
            EXPECT_NEAR(double(p.g), std::min(255.0, double(expected)), 4.0 + 0.02 * t) << x << "," << y;
        }
    }
}
