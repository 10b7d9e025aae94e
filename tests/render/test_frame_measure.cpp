// A frame's filter lists measured at 100 % before they are drawn: every size draws the filters
// the canvas at 100 % draws, the frame's bound grows with the filter lists it holds (each
// placement once, however often a clip places it), and a filtered clip whose object takes more
// work than the frame has left is drawn whole, as it is.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "render/device.h"
#include "render/filterwork.h"
#include "render_test_util.h"
#include "swf/swffilter.h"
#include "tests/support/filter_log.h"
#include "timeline/charkey.h"
#include "timeline/frameclip.h"
#include "timeline/layer.h"
#include "timeline/mcobj.h"
#include "timeline/movieclip.h"
#include "timeline/timeline.h"

using namespace render_test;

namespace {

std::vector<std::string>& g_log = FilterLogCapture::Lines();

// A clip of a red square of `side` px, its corner at the origin.
std::unique_ptr<kepMCObj> RedSquare(int32_t side) {
    auto s = std::make_unique<kepShape>();
    s->AddFillStyle(Solid(255, 0, 0));
    SetPolys(*s, {Rect(0, 0, side * 20, side * 20)});
    return std::make_unique<kepMCObj>(std::move(s));
}

SwfFilterList GreenGlow(int32_t blur = 8) {
    auto g = std::make_unique<CSWFFilterGlow>();
    g->blurX = g->blurY = blur << 16;
    g->color = 0xFF00FF00;  // red in the low byte
    g->flags = 0x21;        // composite source, 1 pass
    SwfFilterList out;
    out.push_back(std::move(g));
    return out;
}

// Placements of clips in a frame, each with a key of its own.
struct Placements {
    std::vector<std::unique_ptr<kepCharacterKey>> keys;
    kepCharacterList list;
    void Place(kepObj* clip, int32_t x, int32_t y, SwfFilterList filters) {
        keys.push_back(std::make_unique<kepCharacterKey>());
        keys.back()->SetObject(clip);
        auto ch = std::make_unique<kepCharacter>(keys.back().get(), kepMatrix(1, 1, 0, 0, x * 20, y * 20), kepCxform());
        ch->filters = std::move(filters);
        list.push_back(std::move(ch));
    }
    ~Placements() {
        list.DeleteAll();
        for (auto& k : keys) k->SetObject(nullptr);
    }
};

// Clips that each place the one before twice with a glow: `levels` levels over a square of 6 px,
// 2^levels squares in all (2 + 4 + ... placements with a glow of 2 px), laid out on a grid of
// 20 px (each level moves its second copy right or down by twice what the level two below moved
// it), so that no glow, however many levels add theirs, reaches another square. top(): the last.
struct Doubled {
    std::unique_ptr<kepMCObj> leaf = RedSquare(6);
    std::vector<std::unique_ptr<kepMCObj>> levels;
    explicit Doubled(int count) {
        kepObj* inner = leaf.get();
        for (int i = 0; i < count; ++i) {
            auto movie = std::make_unique<kepMovieClip>();
            kepLayer* layer = movie->AddLayer(std::make_unique<kepLayer>("", 1));
            for (int k = 0; k < 2; ++k) {
                SwfFilterList glow = GreenGlow(2);
                const int32_t step = k * 400 << (i / 2);
                const kepMatrix m(1, 1, 0, 0, i % 2 == 0 ? step : 0, i % 2 == 0 ? 0 : step);
                EXPECT_NE(layer->clips.front()->AddInstance(inner, m, kepCxform(), 0, &glow), nullptr);
            }
            levels.push_back(std::make_unique<kepMCObj>(kepObjSymbol));
            levels.back()->SetMovieClip(std::move(movie));
            inner = levels.back().get();
        }
    }
    kepObj* top() const { return levels.back().get(); }
};

void Draw(CVGDevice& d, const kepCharacterList& list, int32_t width, int32_t height, double scale,
          const FilterWorkBounds& bounds) {
    ASSERT_TRUE(d.Create(int32_t(std::lround(width * scale)), int32_t(std::lround(height * scale))));
    d.Clear();
    d.scale = scale;
    d.filterBounds = bounds;
    d.DrawCharacterList(list, kepMatrix(float(scale), float(scale), 0, 0, 0, 0), kepCxform());
}

}  // namespace

// Four small glowing squares and a large one, in a frame whose bound the large one's glow would
// pass at 100 %: that glow is left out at every size, half of it and two and a half times too, for
// the same reason (one log line, the same at every size), while every small square keeps its glow.
TEST(FrameMeasure, EverySizeDrawsTheFiltersTheCanvasDrawsAt100Percent) {
    RegisterTimelineTypes();
    const std::unique_ptr<kepMCObj> small = RedSquare(6), large = RedSquare(140);
    Placements frame;
    for (int i = 0; i < 4; ++i) frame.Place(small.get(), 10 + 20 * i, 10, GreenGlow());
    frame.Place(large.get(), 120, 40, GreenGlow());
    const int64_t smallCost = CanvasListWork(GreenGlow(), 6, 6, 1);
    // No base: the frame holds what its lists bring, each at most 16 small lists.
    const FilterWorkBounds bounds{kMaxFilterWork, kMaxFilterListWork, 0, 16 * smallCost};
    FilterLogCapture log;
    std::string reason;
    for (const double scale : {1.0, 0.5, 2.5}) {
        SCOPED_TRACE(scale);
        g_log.clear();
        CVGDevice d;
        Draw(d, frame.list, 300, 200, scale, bounds);
        EXPECT_EQ(d.FrameFilters().ListsHeld(), 5);
        EXPECT_EQ(d.FrameFilters().Refused(), 1);
        ASSERT_EQ(g_log.size(), 1u);
        if (reason.empty()) reason = g_log[0];
        EXPECT_EQ(g_log[0], reason);
        EXPECT_NE(reason.find("at 100 %"), std::string::npos) << reason;
        for (int i = 0; i < 4; ++i) {
            const int32_t x = int32_t((10 + 20 * i) * scale), y = int32_t(13 * scale);
            EXPECT_EQ(At(d, x + 1, y).r, 255u) << i;
            EXPECT_GT(At(d, x - 1, y).g, 0u) << i << ": the small square glows";
        }
        const int32_t y = int32_t(100 * scale);
        EXPECT_EQ(At(d, int32_t(120 * scale) + 1, y).r, 255u);
        EXPECT_EQ(At(d, int32_t(120 * scale) - 2, y).g, 0u) << "the large square's glow is left out";
    }
}

// A clip placed again and again by the clips above it adds its allowance to the frame's bound once:
// five levels of clips placing the one before twice draw 62 glowing placements, but hold 10.
TEST(FrameMeasure, CopiesOfAPlacementAddItsAllowanceOnce) {
    RegisterTimelineTypes();
    const Doubled doubled(5);
    Placements frame;
    frame.Place(doubled.top(), 20, 20, {});
    CVGDevice d;
    Draw(d, frame.list, 200, 200, 1, FilterWorkBounds{});
    EXPECT_EQ(d.FrameFilters().ListsHeld(), 10);
    EXPECT_LE(d.FrameFilters().Bound(), kMaxFrameFilterWork + 10 * kFilterListAllowance);
    EXPECT_EQ(d.FrameFilters().Refused(), 0);
    // The same squares placed one by one hold as many lists as they draw.
    const std::unique_ptr<kepMCObj> square = RedSquare(6);
    Placements flat;
    for (int i = 0; i < 62; ++i) flat.Place(square.get(), 2 * (i % 31), 20 * (i / 31), GreenGlow());
    CVGDevice f;
    Draw(f, flat.list, 80, 80, 1, FilterWorkBounds{});
    EXPECT_EQ(f.FrameFilters().ListsHeld(), 62);
}

// Eight levels of doubled glowing clips (256 squares), whose glows fit the frame at 100 % but
// whose drawing at four times takes more work than the frame holds: the frame stops drawing into
// the clips' buffers once its work is spent, and the clip is drawn again as it is. Every square
// is in the picture, each glow left out is counted once, and the work stays near the bound.
TEST(FrameMeasure, AClipTheFrameHasNoWorkLeftForIsDrawnWholeAsItIs) {
    RegisterTimelineTypes();
    const Doubled doubled(8);
    Placements frame;
    frame.Place(doubled.top(), 20, 20, {});
    FilterLogCapture log;
    CVGDevice whole;
    Draw(whole, frame.list, 360, 360, 1, FilterWorkBounds{kMaxFilterWork, kMaxFilterListWork, int64_t{1} << 40, 0});
    ASSERT_EQ(whole.FrameFilters().Refused(), 0);
    const int64_t spent = whole.FrameFilters().Spent();
    const FilterWorkBounds bounds{kMaxFilterWork, kMaxFilterListWork, 2 * spent, 0};
    CVGDevice atOne;
    Draw(atOne, frame.list, 360, 360, 1, bounds);
    EXPECT_EQ(atOne.FrameFilters().Refused(), 0) << "at 100 % the frame holds every glow";
    CVGDevice large;
    Draw(large, frame.list, 360, 360, 4, bounds);
    // Of the 510 glowing placements, those drawn without their glow are each counted once.
    EXPECT_GT(large.FrameFilters().Refused(), 0);
    EXPECT_LE(large.FrameFilters().Refused(), 510);
    EXPECT_LE(large.FrameFilters().Spent(), 3 * spent) << "the work stays near the bound";
    // The squares on their grid of 20 px from (20, 20): each one's middle red.
    for (int row = 0; row < 16; ++row)
        for (int col = 0; col < 16; ++col) {
            const int32_t x = (20 + 20 * col + 3) * 4, y = (20 + 20 * row + 3) * 4;
            EXPECT_EQ(At(large, x, y).r, 255u) << col << ", " << row;
            EXPECT_EQ(At(large, x, y).g, 0u) << col << ", " << row;
        }
}
