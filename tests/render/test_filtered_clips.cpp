// Filtered clips as the renderer draws them: filters at the drawing scale, the drop shadow's
// hidden object, the order of colour transform and filters, and filtered clips nested in
// filtered clips, whose spill past the parent is kept (compared with the picture laid out by
// hand from the filters themselves).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "render/device.h"
#include "render/filters.h"
#include "render/filterwork.h"
#include "render/objects.h"
#include "render_test_util.h"
#include "swf/swffilter.h"
#include "timeline/charkey.h"
#include "timeline/frameclip.h"
#include "timeline/layer.h"
#include "timeline/movieclip.h"
#include "timeline/mcobj.h"
#include "timeline/timeline.h"
#include "tests/support/filter_log.h"

using namespace render_test;

namespace {

std::unique_ptr<kepShape> Square(int32_t l, int32_t t, int32_t size, uint8_t r, uint8_t g, uint8_t b) {
    auto s = std::make_unique<kepShape>();
    s->AddFillStyle(Solid(r, g, b));
    SetPolys(*s, {Rect(l, t, l + size, t + size)});
    return s;
}

// The rightmost column of the row whose alpha is not 0.
int RightmostInk(const CVGDevice& d, int row) {
    for (int x = d.Width() - 1; x >= 0; --x)
        if (At(d, x, row).a != 0) return x;
    return -1;
}

std::unique_ptr<CSWFFilterGlow> Glow(int32_t blur, uint32_t colour) {
    auto g = std::make_unique<CSWFFilterGlow>();
    g->blurX = g->blurY = blur << 16;
    g->color = colour;  // red in the low byte
    g->flags = 0x21;    // composite source, 1 pass
    return g;
}

using LogCapture = FilterLogCapture;
std::vector<std::string>& g_log = FilterLogCapture::Lines();

}  // namespace

TEST(FilteredClips, DistanceAndBlurFollowTheDrawingScale) {
    RegisterTimelineTypes();
    kepMCObj clip(Square(0, 0, 200, 255, 0, 0));  // 10 x 10 px at scale 1
    kepCharacterKey key;
    key.SetObject(&clip);
    for (const double s : {1.0, 2.0, 0.5}) {
        SCOPED_TRACE(s);
        auto shadow = std::make_unique<CSWFFilterShadow>();
        shadow->blurX = shadow->blurY = 6 << 16;
        shadow->distance = 4 << 16;
        shadow->angle = 0;  // straight to the right
        shadow->flags = 0x21;
        kepCharacterList list;
        auto ch = std::make_unique<kepCharacter>(&key, kepMatrix(1, 1, 0, 0, 800, 800), kepCxform());
        ch->filters.push_back(std::move(shadow));
        list.push_back(std::move(ch));
        CVGDevice d;
        ASSERT_TRUE(d.Create(160, 160));
        d.Clear();
        d.scale = s;
        d.DrawCharacterList(list, kepMatrix(float(s), float(s), 0, 0, 0, 0), kepCxform());
        // The object ends at column R - 1; the blur of b = round(6 s) reaches b / 2 further and the
        // shadow moves by d = |round(4 s)|.
        const int right = int(50 * s), blur = int(std::round(6 * s)), dist = int(std::round(4 * s));
        const int row = int(45 * s);
        EXPECT_EQ(RightmostInk(d, row), right - 1 + blur / 2 + dist);
        EXPECT_EQ(At(d, right - 1, row).r, 255u) << "the object stays in place";
    }
    key.SetObject(nullptr);
}

TEST(FilteredClips, CompositeSourceOffHidesTheObjectOfADropShadowOnly) {
    RegisterTimelineTypes();
    kepMCObj clip(Square(0, 0, 200, 255, 0, 0));
    kepCharacterKey key;
    key.SetObject(&clip);
    auto draw = [&](std::unique_ptr<CSWFFilter> filter) {
        kepCharacterList list;
        auto ch = std::make_unique<kepCharacter>(&key, kepMatrix(1, 1, 0, 0, 400, 400), kepCxform());
        ch->filters.push_back(std::move(filter));
        list.push_back(std::move(ch));
        auto d = std::make_unique<CVGDevice>();
        EXPECT_TRUE(d->Create(50, 50));
        d->Clear();
        d->DrawCharacterList(list, kepMatrix(), kepCxform());
        return d;
    };
    auto hidden = std::make_unique<CSWFFilterShadow>();
    hidden->distance = 0;
    hidden->color = 0xFF00FF00;
    hidden->flags = 0x01;  // 1 pass, composite source off
    auto d = draw(std::move(hidden));
    EXPECT_EQ(At(*d, 25, 25).r, 0u) << "the object is hidden";
    EXPECT_EQ(At(*d, 25, 25).g, 255u) << "its shadow shows in its place";
    // The glow has no hidden object: its object is drawn whatever that bit says.
    auto glow = Glow(4, 0xFF00FF00);
    glow->flags = 0x01;
    d = draw(std::move(glow));
    EXPECT_EQ(At(*d, 25, 25).r, 255u);
    EXPECT_GT(At(*d, 19, 25).g, 0u);
    key.SetObject(nullptr);
}

TEST(FilteredClips, TheColourTransformColoursTheObjectBeforeItsFilters) {
    // The clip's content is drawn with the colour transform, then filtered: the glow keeps its
    // own colour, and follows the content's transformed alpha.
    RegisterTimelineTypes();
    kepMCObj clip(Square(0, 0, 200, 255, 0, 0));
    kepCharacterKey key;
    key.SetObject(&clip);
    auto draw = [&](const kepCxform& cx) {
        kepCharacterList list;
        auto ch = std::make_unique<kepCharacter>(&key, kepMatrix(1, 1, 0, 0, 400, 400), cx);
        ch->filters.push_back(Glow(8, 0xFF00FF00));
        list.push_back(std::move(ch));
        auto d = std::make_unique<CVGDevice>();
        EXPECT_TRUE(d->Create(50, 50));
        d->Clear();
        d->DrawCharacterList(list, kepMatrix(), kepCxform());
        return d;
    };
    auto plain = draw(kepCxform());
    kepCxform blue;
    blue.RedMult = 0, blue.BlueAdd = 255;
    auto tinted = draw(blue);
    EXPECT_EQ(At(*tinted, 25, 25).r, 0u);
    EXPECT_EQ(At(*tinted, 25, 25).b, 255u) << "the object takes the transform";
    EXPECT_EQ(At(*tinted, 17, 25).g, At(*plain, 17, 25).g) << "the glow keeps its colour";
    EXPECT_EQ(At(*tinted, 17, 25).b, 0u);
    EXPECT_EQ(At(*tinted, 17, 25).a, At(*plain, 17, 25).a);
    kepCxform half;
    half.AlphaMult = 0.5f;
    auto faded = draw(half);
    EXPECT_LT(At(*faded, 17, 25).a, At(*plain, 17, 25).a) << "a fainter object glows fainter";
    EXPECT_GT(At(*faded, 17, 25).a, 0u);
    key.SetObject(nullptr);
}

TEST(FilteredClips, AGlowInsideAGlowingClipKeepsWhatSpillsPastItsParent) {
    RegisterTimelineTypes();
    // Inner: a red 10 x 10 px square with a green glow of 10 px a side. Parent: the inner clip
    // alone (so its bounds are the square's), with a blue glow of 2 px a side.
    kepMCObj inner(Square(0, 0, 200, 255, 0, 0));
    kepCharacterKey innerKey;
    innerKey.SetObject(&inner);
    auto parentMovie = std::make_unique<kepMovieClip>();
    kepLayer* layer = parentMovie->AddLayer(std::make_unique<kepLayer>("", 1));
    ASSERT_FALSE(layer->clips.empty());
    SwfFilterList innerFilters;
    innerFilters.push_back(Glow(20, 0xFF00FF00));
    ASSERT_NE(layer->clips.front()->AddInstance(&inner, kepMatrix(), kepCxform(), 0, &innerFilters), nullptr);
    kepMCObj parent(kepObjSymbol);
    parent.SetMovieClip(std::move(parentMovie));
    kepCharacterKey parentKey;
    parentKey.SetObject(&parent);
    kepCharacterList list;
    auto ch = std::make_unique<kepCharacter>(&parentKey, kepMatrix(1, 1, 0, 0, 800, 800), kepCxform());
    ch->filters.push_back(Glow(4, 0xFFFF0000));
    list.push_back(std::move(ch));
    CVGDevice d;
    ASSERT_TRUE(d.Create(100, 100));
    d.Clear();
    d.DrawCharacterList(list, kepMatrix(), kepCxform());

    // By hand: the square, its green glow, the blue glow over both, put centred on (40, 40).
    int32_t w = 10, h = 10;
    std::vector<uint8_t> square(size_t(w * h * 4));
    for (size_t i = 0; i < square.size(); i += 4) square[i + 2] = 255, square[i + 3] = 255;
    const auto green = Glow(20, 0xFF00FF00);
    std::vector<uint8_t> a = ApplySWFFilter(square.data(), w, h, *green, 1.0);
    const auto blue = Glow(4, 0xFFFF0000);
    std::vector<uint8_t> b = ApplySWFFilter(a.data(), w, h, *blue, 1.0);
    ASSERT_EQ(w, 34);
    CVGDevice byHand;
    ASSERT_TRUE(byHand.Create(100, 100));
    byHand.Clear();
    byHand.CompositeBuffer(b.data(), w, h, 40 - 12, 40 - 12);
    int differ = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            const Px p = At(d, x, y), q = At(byHand, x, y);
            if (std::abs(int(p.r) - int(q.r)) > 2 || std::abs(int(p.g) - int(q.g)) > 2 ||
                std::abs(int(p.b) - int(q.b)) > 2 || std::abs(int(p.a) - int(q.a)) > 2)
                ++differ;
        }
    EXPECT_EQ(differ, 0);
    // The inner glow spills 10 px past the parent's square and shows there.
    EXPECT_GT(At(d, 33, 45).g, 0u);
    EXPECT_GT(At(d, 33, 45).a, 0u);
    innerKey.SetObject(nullptr);
    parentKey.SetObject(nullptr);
}

// The filter lists of a frame, nested ones too, are measured at 100 % before the first is drawn,
// and share the frame's bound: while they fit it together each keeps its filters; past it, each
// list is cut to one cap, so that the cheap lists keep their filters whatever their order, while
// the filters of the costly one are left out (logged), its object drawn as it is. The next frame
// on the same device counts anew. (The device's bounds are set small here, with no allowance for
// the lists a frame holds.)
TEST(FilteredClips, TheListsOfOneFrameShareItsBoundOfWork) {
    RegisterTimelineTypes();
    kepMCObj small(Square(0, 0, 200, 255, 0, 0));  // 10 x 10 px
    kepMCObj large(Square(0, 0, 800, 255, 0, 0));  // 40 x 40 px
    std::vector<std::unique_ptr<kepCharacterKey>> keys;
    auto placed = [&](kepMCObj& clip, int32_t x, int32_t y) {
        keys.push_back(std::make_unique<kepCharacterKey>());
        keys.back()->SetObject(&clip);
        auto ch = std::make_unique<kepCharacter>(keys.back().get(), kepMatrix(1, 1, 0, 0, x * 20, y * 20), kepCxform());
        ch->filters.push_back(Glow(8, 0xFF00FF00));
        return ch;
    };
    SwfFilterList glow;
    glow.push_back(Glow(8, 0xFF00FF00));
    const int64_t smallCost = CanvasListWork(glow, 10, 10, 1), largeCost = CanvasListWork(glow, 40, 40, 1);
    ASSERT_GT(largeCost, 4 * smallCost);
    LogCapture log;
    CVGDevice d;
    ASSERT_TRUE(d.Create(340, 100));
    d.filterBounds = FilterWorkBounds{kMaxFilterWork, kMaxFilterListWork, 8 * smallCost + largeCost / 2, 0};
    for (const bool largeFirst : {true, false}) {
        SCOPED_TRACE(largeFirst ? "the large square first" : "the large square last");
        kepCharacterList row;
        if (largeFirst) row.push_back(placed(large, 280, 20));
        for (int i = 0; i < 8; ++i) row.push_back(placed(small, 20 + 30 * i, 20));
        if (!largeFirst) row.push_back(placed(large, 280, 20));
        for (int frame = 0; frame < 2; ++frame) {
            SCOPED_TRACE(frame);
            g_log.clear();
            d.Clear();
            d.DrawCharacterList(row, kepMatrix(), kepCxform());
            for (int i = 0; i < 8; ++i) {
                SCOPED_TRACE(i);
                EXPECT_EQ(At(d, 25 + 30 * i, 25).r, 255u) << "every object is drawn";
                EXPECT_GT(At(d, 18 + 30 * i, 25).g, 0u) << "every small square glows";
            }
            EXPECT_EQ(At(d, 300, 40).r, 255u);
            EXPECT_EQ(At(d, 277, 40).g, 0u) << "the large square's glow is left out";
            EXPECT_EQ(d.FrameFilters().Refused(), 1);
            EXPECT_LE(d.FrameFilters().Spent(), d.FrameFilters().Bound());
            ASSERT_EQ(g_log.size(), 1u);
            EXPECT_NE(g_log[0].find("its share of the bound of its frame"), std::string::npos) << g_log[0];
        }
    }

    // A glowing clip inside a clip with a wider glow: the inner list, the cheaper, keeps its glow
    // and the parent's is left out.
    auto parentMovie = std::make_unique<kepMovieClip>();
    kepLayer* layer = parentMovie->AddLayer(std::make_unique<kepLayer>("", 1));
    ASSERT_FALSE(layer->clips.empty());
    SwfFilterList innerFilters;
    innerFilters.push_back(Glow(8, 0xFF00FF00));
    ASSERT_NE(layer->clips.front()->AddInstance(&small, kepMatrix(), kepCxform(), 0, &innerFilters), nullptr);
    kepMCObj parent(kepObjSymbol);
    parent.SetMovieClip(std::move(parentMovie));
    kepCharacterKey parentKey;
    parentKey.SetObject(&parent);
    kepCharacterList nested;
    auto ch = std::make_unique<kepCharacter>(&parentKey, kepMatrix(1, 1, 0, 0, 400, 400), kepCxform());
    ch->filters.push_back(Glow(24, 0xFFFF0000));
    nested.push_back(std::move(ch));
    d.filterBounds = FilterWorkBounds{kMaxFilterWork, kMaxFilterListWork, 2 * smallCost, 0};
    g_log.clear();
    d.Clear();
    d.DrawCharacterList(nested, kepMatrix(), kepCxform());
    EXPECT_EQ(d.FrameFilters().Refused(), 1);
    ASSERT_EQ(g_log.size(), 1u);
    EXPECT_NE(g_log[0].find("filter 1 of a list (glow)"), std::string::npos) << g_log[0];
    EXPECT_GT(At(d, 18, 25).g, 0u) << "the inner glow is drawn";
    for (int x = 0; x < 60; ++x) EXPECT_EQ(At(d, x, 25).b, 0u) << x << ": the parent's glow is left out";
    parentKey.SetObject(nullptr);
    for (auto& k : keys) k->SetObject(nullptr);
}
