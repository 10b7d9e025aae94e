// The motion tween: easing, colour steps, positions (standstill, straight, guide paths), scale
// and rotation modes, orientation along a path without NaN, colour transforms, filters, and the
// seams where a frame shows, writes and copies the in-between state.
#include "timeline/motiontween.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "model/binstream.h"
#include "model/library.h"
#include "model/objfactory.h"
#include "timeline/frameclip.h"
#include "timeline/layer.h"
#include "timeline/timeline.h"

namespace {

constexpr uint16_t kPlacedType = 0x7E13;
std::unique_ptr<kepObj> MakePlaced() { return std::make_unique<kepObj>(kPlacedType); }
constexpr double kDeg = 3.14159265358979323846 / 180.0;

kepMatrix Place(int32_t x, int32_t y, double degrees = 0, float scale = 1) {
    kepMatrix m;
    const double r = degrees * kDeg;
    m.ScaleX = static_cast<float>(std::cos(r) * scale);
    m.RotateSkew0 = static_cast<float>(std::sin(r) * scale);
    m.RotateSkew1 = static_cast<float>(-std::sin(r) * scale);
    m.ScaleY = static_cast<float>(std::cos(r) * scale);
    m.TranslateX = x, m.TranslateY = y;
    return m;
}

double AngleOf(const kepMatrix& m) { return std::atan2(m.RotateSkew0, m.ScaleX) / kDeg; }

bool Finite(const kepMatrix& m) {
    return std::isfinite(m.ScaleX) && std::isfinite(m.ScaleY) && std::isfinite(m.RotateSkew0) &&
           std::isfinite(m.RotateSkew1);
}

// A layer with a motion-tweened clip of `length` frames (key a) followed by a one-frame clip
// (key b). Both keys are centred on (0, 0), so the matrix translation is the position.
struct Tween : ::testing::Test {
    Tween() { RegisterTimelineTypes(); }
    ScopedObjectType placed{kPlacedType, &MakePlaced};
    kepLibrary lib;
    kepLayer layer{"L", 0};
    kepCharacterKey* a = nullptr;
    kepCharacterKey* b = nullptr;

    kepFrameClip& Build(uint16_t length, const kepMatrix& ma, const kepMatrix& mb, const kepCxform& ca = {},
                        const kepCxform& cb = {}) {
        auto o = MakePlaced();
        o->bounds = RECT{0, 0, 100, 100};
        kepObj* obj = lib.Add(std::move(o));
        layer.InsertFrameClip(std::make_unique<kepFrameClip>(0, length), 0, false);
        layer.InsertFrameClip(std::make_unique<kepFrameClip>(), length, false);
        kepFrameClip& first = *layer.clips[0];
        EXPECT_EQ(layer.clips.size(), 2u);
        EXPECT_EQ(first.length, length);
        first.tweenKind = kepFrameClip::kMotionTween;
        a = first.AddInstance(obj, ma, ca, 0, nullptr);
        b = layer.clips[1]->AddInstance(obj, mb, cb, 0, nullptr);
        a->centreX = a->centreY = b->centreX = b->centreY = 0;
        return first;
    }
    void AddGuide(std::initializer_list<std::array<int32_t, 3>> nodes) {
        auto ring = std::make_unique<BezierRing>();
        for (const auto& n : nodes) ring->AddNode(n[1], n[2], n[0]);
        layer.guides.push_back(std::move(ring));
    }
};

}  // namespace

TEST(MotionEase, WorkedValues) {
    struct Case { float from, to; int32_t n, ease, i; float want; };
    const Case cases[] = {
        {0, 100, 10, 0, 5, 50},     {0, 100, 10, 100, 5, 75},  {0, 100, 10, -100, 5, 25},
        {0, 100, 10, 0, 10, 0},     {0, 100, 10, 0, -1, 0},    {7, 100, 0, 0, 0, 7},
        {0, 100, 10, 100, 0, 0},    {0, 100, 10, 100, 9, 99},  {100, 0, 4, 0, 1, 75},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(EaseValue(c.from, c.to, c.n, c.ease, c.i), c.want)
            << c.from << "->" << c.to << " n " << c.n << " ease " << c.ease << " i " << c.i;
}

TEST(MotionEase, ColourStepsByteByByte) {
    EXPECT_EQ(ColorLerp(0xFF000000, 0xFFFFFFFF, 1, 2), 0xFF7F7F7Fu);
    EXPECT_EQ(ColorLerp(0x00FF0080, 0xFF00FF80, 1, 4), 0x3FC03F80u);
    EXPECT_EQ(ColorLerp(0x12345678, 0, 3, 0), 0x12345678u);  // no frames: the start colour
}

TEST_F(Tween, PositionsStandStillWithinTwentyTwipsAndEaseBeyond) {
    struct Case { int32_t dx, dy, ease, i; int32_t wantX, wantY; };
    const Case cases[] = {
        {20, 15, 0, 5, 0, 0},  {20, 15, 0, 9, 0, 0},  {-20, 20, 0, 5, 0, 0},
        {21, 0, 0, 5, 10, 0},  {0, -21, 0, 5, 0, -10}, {1000, 200, 0, 5, 500, 100},
        {1000, 0, 100, 5, 750, 0}, {1000, 0, -100, 5, 250, 0},
    };
    for (const auto& c : cases) {
        layer.clips.clear();
        kepFrameClip& clip = Build(10, Place(0, 0), Place(c.dx, c.dy));
        clip.motion.positionEase = c.ease;
        const kepMatrix m = TweenMatrix(clip, a, b, c.i);
        EXPECT_EQ(m.TranslateX, c.wantX) << c.dx << "," << c.dy << " i " << c.i;
        EXPECT_EQ(m.TranslateY, c.wantY) << c.dx << "," << c.dy << " i " << c.i;
    }
    layer.clips.clear();
    kepFrameClip& still = Build(10, Place(0, 0), Place(1000, 0));
    still.motion.tweenPosition = 0;
    EXPECT_EQ(TweenMatrix(still, a, b, 5).TranslateX, 0);
}

TEST_F(Tween, ScalesAndRotationModes) {
    struct Case { uint8_t mode; int32_t turns; double fromDeg, toDeg; double wantDeg; };
    // Angles at frame 5 of 10, halfway through the turn each mode takes.
    const Case cases[] = {
        {1, 0, 170, -170, 180},  // shortest way: through 20 degrees, not 340
        {1, 0, 10, 50, 30},
        {2, 1, 0, 90, 225},      // increasing with one extra turn: 450 degrees
        {3, 0, 0, 90, -135},     // decreasing: -270 degrees
        {0, 0, 30, 90, 30},      // no rotation: the first key's angle
    };
    for (const auto& c : cases) {
        layer.clips.clear();
        kepFrameClip& clip = Build(10, Place(0, 0, c.fromDeg), Place(0, 0, c.toDeg));
        clip.motion.rotationMode = c.mode;
        clip.motion.extraTurns = c.turns;
        const kepMatrix m = TweenMatrix(clip, a, b, 5);
        double got = AngleOf(m) - c.wantDeg;
        got = std::remainder(got, 360.0);
        EXPECT_NEAR(got, 0.0, 0.01) << "mode " << int(c.mode) << " " << c.fromDeg << "->" << c.toDeg;
        // The y axis turns with the x axis: no skew appears.
        EXPECT_NEAR(m.ScaleY, m.ScaleX, 1e-5);
        EXPECT_NEAR(m.RotateSkew1, -m.RotateSkew0, 1e-5);
    }
    // The in-between angle at frame 1 of the shortest turn from 170 to -170 is 172.
    layer.clips.clear();
    kepFrameClip& clip = Build(10, Place(0, 0, 170), Place(0, 0, -170));
    EXPECT_NEAR(AngleOf(TweenMatrix(clip, a, b, 1)), 172.0, 0.01);

    layer.clips.clear();
    kepFrameClip& scaled = Build(10, Place(0, 0, 0, 1), Place(0, 0, 0, 3));
    EXPECT_NEAR(TweenMatrix(scaled, a, b, 5).ScaleX, 2.0f, 1e-5);
    scaled.motion.tweenScale = 0;
    EXPECT_NEAR(TweenMatrix(scaled, a, b, 5).ScaleX, 1.0f, 1e-5);
}

TEST_F(Tween, GuidePathsWithinReachAreFollowed) {
    // An arch from (0, 0) over (500, 250) to (1000, 0), closed by a mirrored arch below.
    kepFrameClip& clip = Build(10, Place(0, 0), Place(1000, 0));
    AddGuide({{3, 0, 0}, {4, 500, 500}, {3, 1000, 0}, {4, 500, -500}});
    float x = 0, y = 0;
    EXPECT_TRUE(TweenPosition(clip, a, b, x, y, 5));
    EXPECT_NEAR(x, 500.0f, 3.0f);
    EXPECT_GT(y, 240.0f);
    EXPECT_LE(y, 250.0f);
    // Backwards along the same ring: the partner is the start, so the walk runs the other way.
    auto route = FindGuidePath(clip, 1000, 0, 0, 0);
    ASSERT_TRUE(route.has_value());
    EXPECT_TRUE(route->reverse);
    EXPECT_FALSE(FindGuidePath(clip, 0, 0, 0, 0).has_value());  // both ends on one point

    clip.motion.followGuide = false;
    EXPECT_FALSE(TweenPosition(clip, a, b, x, y, 5));
    EXPECT_FLOAT_EQ(y, 0.0f);
}

TEST_F(Tween, GuidePathReachIsThirtyNineTwips) {
    struct Case { int32_t offset; bool follows; float wantY; };
    const Case cases[] = {{39, true, 39.0f}, {40, false, 0.0f}, {-39, true, -39.0f}};
    for (const auto& c : cases) {
        layer.clips.clear();
        layer.guides.clear();
        kepFrameClip& clip = Build(10, Place(0, 0), Place(1000, 0));
        // A straight guide line at the given distance (its closing segment runs back over it).
        AddGuide({{3, -100, c.offset}, {4, 500, c.offset}, {3, 1100, c.offset}, {4, 500, c.offset}});
        float x = 0, y = 0;
        EXPECT_EQ(TweenPosition(clip, a, b, x, y, 5), c.follows) << c.offset;
        EXPECT_NEAR(y, c.wantY, 0.5f) << c.offset;
    }
}

TEST_F(Tween, OrientationFollowsThePathWithoutNaN) {
    {
        kepFrameClip& clip = Build(10, Place(0, 0), Place(1000, 0));
        AddGuide({{3, 0, 0}, {4, 500, 500}, {3, 1000, 0}, {4, 500, -500}});
        clip.motion.orientToPath = true;
        clip.motion.rotationMode = 0;
        // Up the arch, the key starts turned as it started; at the top it has turned clockwise
        // (down in twips, y growing downwards) by about the start slope of 45 degrees.
        const kepMatrix top = TweenMatrix(clip, a, b, 5);
        EXPECT_TRUE(Finite(top));
        EXPECT_NEAR(AngleOf(top), -45.0, 6.0);
        const kepMatrix last = TweenMatrix(clip, a, b, 9);
        EXPECT_TRUE(Finite(last));
        EXPECT_LT(AngleOf(last), -60.0);  // still turning the same way on the last frame
    }
    // Far from the origin and eased in from rest over many frames, the first tweened frame does
    // not move in single precision: its direction is undefined, yet every matrix stays finite.
    layer.clips.clear();
    layer.guides.clear();
    kepFrameClip& clip = Build(1000, Place(100000, 100000), Place(101000, 100000));
    AddGuide({{3, 100000, 100000}, {4, 100500, 100500}, {3, 101000, 100000}, {4, 100500, 99500}});
    clip.motion.orientToPath = true;
    clip.motion.positionEase = -100;
    float x1 = 0, y1 = 0;
    ASSERT_TRUE(TweenPosition(clip, a, b, x1, y1, 1));
    EXPECT_EQ(x1, 100000.0f);
    EXPECT_EQ(y1, 100000.0f);
    for (int32_t i : {1, 2, 3, 500, 999}) {
        const kepMatrix m = TweenMatrix(clip, a, b, i);
        EXPECT_TRUE(Finite(m)) << "frame " << i;
        EXPECT_NEAR(std::hypot(m.ScaleX, m.RotateSkew0), 1.0, 1e-5) << "frame " << i;
    }
    kepCharacterList chars;
    clip.GetCharactersAt(chars, 1);
    ASSERT_EQ(chars.size(), 1u);
    EXPECT_TRUE(Finite(chars[0]->matrix));
}

TEST_F(Tween, ColourTransformsEaseAndRoundAddends) {
    kepCxform ca, cb;
    cb.RedMult = 0, cb.AlphaMult = 0.5f;
    cb.RedAdd = 255, cb.GreenAdd = -255, cb.BlueAdd = 3;
    kepFrameClip& clip = Build(10, Place(0, 0), Place(0, 0), ca, cb);
    const kepCxform c = TweenCxform(clip, a, b, 5);
    EXPECT_FLOAT_EQ(c.RedMult, 0.5f);
    EXPECT_FLOAT_EQ(c.AlphaMult, 0.75f);
    EXPECT_FLOAT_EQ(c.GreenMult, 1.0f);
    EXPECT_EQ(c.RedAdd, 128);     // 127.5 + 0.5
    EXPECT_EQ(c.GreenAdd, -127);  // -127.5 + 0.5, truncated toward zero
    EXPECT_EQ(c.BlueAdd, 2);      // 1.5 + 0.5
    clip.motion.colorEase = 100;
    EXPECT_EQ(TweenCxform(clip, a, b, 5).RedAdd, 191);  // 191.25 + 0.5
    clip.motion.tweenColor = 0;
    EXPECT_EQ(TweenCxform(clip, a, b, 5), ca);
}

namespace {
kepFilterEntries Entries(std::vector<std::pair<std::unique_ptr<CSWFFilter>, uint32_t>> list) {
    kepFilterEntries out;
    for (auto& [f, hidden] : list) out.push_back(std::make_unique<kepFilterEntry>(*f, hidden));
    return out;
}
template <class T>
std::unique_ptr<CSWFFilter> Own(T f) { return f.Clone(); }
}  // namespace

TEST(MotionFilters, InterpolateFieldByFieldInTheSameLayout) {
    CSWFFilterBlur blurA, blurB;
    blurA.blurX = 0, blurB.blurX = 0xA0000, blurB.blurY = 0x50000 + 10;
    blurB.flags = 0x10;
    CSWFFilterGlow glowA, glowB;
    glowA.color = 0xFF000000, glowB.color = 0xFFFFFFFF, glowB.strength = 0x300;
    CSWFFilterGradientGlow gA, gB;
    gA.colors = {0xFF000000, 0xFF000000, 0xFF000000};
    gA.ratios = {0, 100, 255};
    gB.colors = {0xFFFFFFFF, 0xFFFFFFFF};
    gB.ratios = {100, 255};
    CSWFFilterAdjustColor mA, mB;
    mB.matrix[0] = 3.0f;
    CSWFConvolutionFilter convA, convB;
    convA.divisor = 2.0f, convB.divisor = 8.0f;

    std::vector<std::pair<std::unique_ptr<CSWFFilter>, uint32_t>> la, lb;
    la.emplace_back(Own(blurA), 0), lb.emplace_back(Own(blurB), 0);
    la.emplace_back(Own(glowA), 0), lb.emplace_back(Own(glowB), 0);
    la.emplace_back(Own(gA), 0), lb.emplace_back(Own(gB), 0);
    la.emplace_back(Own(mA), 0), lb.emplace_back(Own(mB), 0);
    la.emplace_back(Own(convA), 0), lb.emplace_back(Own(convB), 0);
    la.emplace_back(Own(blurA), 1), lb.emplace_back(Own(blurB), 1);  // hidden: yields nothing
    const kepFilterEntries a = Entries(std::move(la)), b = Entries(std::move(lb));
    ASSERT_TRUE(SameFilterLayout(a, b));

    SwfFilterList out;
    TweenFilters(a, b, 1, 2, out);
    ASSERT_EQ(out.size(), 5u);
    const auto& blur = static_cast<const CSWFFilterBlur&>(*out[0]);
    EXPECT_EQ(blur.blurX, 0x50000);
    EXPECT_EQ(blur.blurY, 0x50005);
    EXPECT_EQ(blur.flags, blurA.flags);  // flags come from the first filter
    const auto& glow = static_cast<const CSWFFilterGlow&>(*out[1]);
    EXPECT_EQ(glow.color, 0xFF7F7F7Fu);
    EXPECT_EQ(glow.strength, 0x200);
    const auto& grad = static_cast<const CSWFFilterGradientGlow&>(*out[2]);
    ASSERT_EQ(grad.colors.size(), 2u);  // the smaller stop count
    ASSERT_EQ(grad.ratios.size(), 2u);
    EXPECT_EQ(grad.colors[0], 0xFF7F7F7Fu);
    EXPECT_EQ(grad.ratios[0], 50);
    EXPECT_EQ(grad.ratios[1], 177);
    EXPECT_EQ(out[2]->type, 4);
    const auto& cm = static_cast<const CSWFFilterAdjustColor&>(*out[3]);
    EXPECT_FLOAT_EQ(cm.matrix[0], 2.0f);
    EXPECT_FLOAT_EQ(static_cast<const CSWFConvolutionFilter&>(*out[4]).divisor, 2.0f);  // a's as it is

    // Frame 0: the first key's visible filters unchanged.
    SwfFilterList atStart;
    TweenFilters(a, b, 0, 2, atStart);
    ASSERT_EQ(atStart.size(), 5u);
    EXPECT_EQ(static_cast<const CSWFFilterBlur&>(*atStart[0]).blurX, 0);
}

TEST(MotionFilters, DifferentLayoutsKeepTheFirstKeysVisibleFilters) {
    CSWFFilterBlur blurA, blurB;
    blurB.blurX = 0xA0000;
    CSWFFilterGlow glow;
    std::vector<std::pair<std::unique_ptr<CSWFFilter>, uint32_t>> la, lb, lc;
    la.emplace_back(Own(blurA), 0), la.emplace_back(Own(glow), 1);
    lb.emplace_back(Own(blurB), 0), lb.emplace_back(Own(glow), 0);  // differs only in a hidden flag
    lc.emplace_back(Own(blurB), 0), lc.emplace_back(Own(blurB), 1);  // differs in a type
    const kepFilterEntries a = Entries(std::move(la)), b = Entries(std::move(lb)), c = Entries(std::move(lc));
    for (const kepFilterEntries* other : {&b, &c}) {
        EXPECT_FALSE(SameFilterLayout(a, *other));
        SwfFilterList out;
        TweenFilters(a, *other, 1, 2, out);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0]->type, 1);
        EXPECT_EQ(static_cast<const CSWFFilterBlur&>(*out[0]).blurX, blurA.blurX);
    }
    EXPECT_FALSE(SameFilterLayout(a, kepFilterEntries{}));
}

TEST_F(Tween, FramesWritesAndCopiesShowTheInBetweenState) {
    kepCxform cb;
    cb.RedAdd = 100;
    kepFrameClip& clip = Build(10, Place(0, 0), Place(1000, 500), {}, cb);
    CSWFFilterBlur blurA, blurB;
    blurB.blurX = 0x50000 * 3;
    a->filterEntries.push_back(std::make_unique<kepFilterEntry>(blurA, 0));
    b->filterEntries.push_back(std::make_unique<kepFilterEntry>(blurB, 0));

    // Frames: 0 shows the key itself, 4 the in-between state; the next clip its own key.
    struct Case { uint16_t frame; int32_t x, y, redAdd, blurX; };
    const Case cases[] = {{0, 0, 0, 0, 0x50000}, {4, 400, 200, 40, 0x50000 + 0x50000 * 2 * 4 / 10},
                          {9, 900, 450, 90, 0x50000 + 0x50000 * 2 * 9 / 10}};
    for (const auto& c : cases) {
        kepCharacterList chars;
        layer.GetFrameClip(c.frame)->GetCharactersAt(chars, c.frame);
        ASSERT_EQ(chars.size(), 1u);
        EXPECT_EQ(chars[0]->matrix.TranslateX, c.x) << c.frame;
        EXPECT_EQ(chars[0]->matrix.TranslateY, c.y) << c.frame;
        EXPECT_EQ(chars[0]->cxform.RedAdd, c.redAdd) << c.frame;
        ASSERT_EQ(chars[0]->filters.size(), 1u);
        EXPECT_EQ(static_cast<const CSWFFilterBlur&>(*chars[0]->filters[0]).blurX, c.blurX) << c.frame;
    }
    kepCharacterList next;
    layer.clips[1]->GetCharactersAt(next, 10);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0]->matrix.TranslateX, 1000);

    // Writing the frames from 4 on stores the state of frame 4 as the key's own.
    oBinStream out;
    clip.WriteRange(out, 4, 6);
    const auto bytes = out.ToVector();
    kepLibrary target;
    iBinStream in(&target);
    in.SetBuffer(static_cast<uint32_t>(bytes.size()), bytes.data());
    kepFrameClip back;
    back.Read(in);
    ASSERT_EQ(back.keys.size(), 1u);
    EXPECT_EQ(back.start, 4);
    EXPECT_EQ(back.length, 6);
    EXPECT_EQ(back.keys[0]->matrix.TranslateX, 400);
    EXPECT_EQ(back.keys[0]->cxform.RedAdd, 40);
    ASSERT_EQ(back.keys[0]->filterEntries.size(), 1u);
    EXPECT_EQ(static_cast<const CSWFFilterBlur&>(*back.keys[0]->filterEntries[0]->filter).blurX, 0x50000 + 0x50000 * 8 / 10);

    // Copying the same range does too; copying from the start keeps the key's own state.
    auto copy = clip.CopyRange(4, 6);
    ASSERT_EQ(copy->keys.size(), 1u);
    EXPECT_EQ(copy->keys[0]->matrix.TranslateY, 200);
    EXPECT_EQ(copy->keys[0]->cxform.RedAdd, 40);
    EXPECT_EQ(copy->keys[0]->clip, copy.get());
    auto whole = clip.CopyRange(0, 10);
    EXPECT_EQ(whole->keys[0]->matrix.TranslateX, 0);

    // Without the motion tween every frame shows the clip's own state.
    clip.tweenKind = kepFrameClip::kNoTween;
    kepCharacterList plain;
    clip.GetCharactersAt(plain, 4);
    EXPECT_EQ(plain[0]->matrix.TranslateX, 0);
    EXPECT_EQ(a->FindMotionPartner(), nullptr);
}
