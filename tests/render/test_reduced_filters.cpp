// Filter lists drawn with their effects at a lower scale than the object: the layers give the
// picture the whole list gives (drawn at one scale), the plan picks the scale, a frame's lists
// share its bound, the effects made lower and scaled up match the effects made at the drawing
// scale while the object stays sharp, and what is still left out or cut is counted and logged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "render/device.h"
#include "render/filterlist.h"
#include "render/filters.h"
#include "render/filterwork.h"
#include "render/objects.h"
#include "render_test_util.h"
#include "swf/swffilter.h"
#include "tests/support/effect_documents.h"
#include "tests/support/filter_input.h"
#include "tests/support/filter_log.h"
#include "timeline/charkey.h"
#include "timeline/layer.h"
#include "timeline/mcobj.h"
#include "timeline/movieclip.h"
#include "timeline/timeline.h"

using namespace render_test;

namespace {

using LogCapture = FilterLogCapture;
std::vector<std::string>& g_log = FilterLogCapture::Lines();
using Filters = std::vector<std::unique_ptr<CSWFFilter>>;

int32_t Fixed(int32_t whole) { return whole * 65536; }

// An object of 36 x 26 px (straight colour): an opaque blue body with a green corner and a ring
// of half alpha round it (an antialiased edge).
ListBuffer Object() {
    ListBuffer b;
    b.Reset(36, 26);
    for (int32_t y = 0; y < b.height; ++y)
        for (int32_t x = 0; x < b.width; ++x) {
            uint8_t* p = &b.pixels[size_t((y * b.width + x) * 4)];
            const bool ring = x == 0 || y == 0 || x == b.width - 1 || y == b.height - 1;
            const bool corner = x < 12 && y < 9;
            p[0] = corner ? 30 : 200, p[1] = corner ? 180 : 60, p[2] = 40;
            p[3] = ring ? 128 : 255;
        }
    return b;
}

std::unique_ptr<CSWFFilter> Shadow(uint8_t flags, int32_t blur = 6, int32_t distance = 4) {
    auto f = std::make_unique<CSWFFilterShadow>();
    f->color = 0xB4102030;
    f->blurX = f->blurY = Fixed(blur);
    f->distance = Fixed(distance);
    f->angle = 51472;  // 45 degrees
    f->flags = flags;
    return f;
}

std::unique_ptr<CSWFFilter> Glow(uint8_t flags, int32_t blur = 8) {
    auto f = std::make_unique<CSWFFilterGlow>();
    f->color = 0xFF00C8FF;
    f->blurX = f->blurY = Fixed(blur);
    f->flags = flags;
    return f;
}

std::unique_ptr<CSWFFilter> Bevel(uint8_t flags) {
    auto f = std::make_unique<CSWFFilterBevel>();
    f->blurX = f->blurY = Fixed(4);
    f->distance = Fixed(3);
    f->highlightColor = 0xFFF0F0F0;
    f->shadowColor = 0xFF101060;
    f->flags = flags;
    return f;
}

std::unique_ptr<CSWFFilter> GradientGlow(uint8_t type, uint8_t flags) {
    std::unique_ptr<CSWFFilterGradientGlow> f;
    if (type == 7) {
        f = std::make_unique<CSWFFilterGradientBevel>();
    } else {
        f = std::make_unique<CSWFFilterGradientGlow>();
    }
    f->colors = {0x00FFFFFF, 0x8000FF00, 0xFF0000FF};
    f->ratios = {0, 128, 255};
    f->blurX = f->blurY = Fixed(5);
    f->distance = Fixed(2);
    f->flags = flags;
    return f;
}

using filtertest::Blur;

// Red and blue swapped, and alpha halved: a matrix that is not smooth, and moves alpha.
std::unique_ptr<CSWFFilter> SwapAndFade() {
    auto m = std::make_unique<CSWFFilterAdjustColor>();
    std::fill(std::begin(m->matrix), std::end(m->matrix), 0.0f);
    m->matrix[2] = 1, m->matrix[6] = 1, m->matrix[10] = 1, m->matrix[18] = 0.5f;
    return m;
}

std::unique_ptr<CSWFFilter> Reflection() {
    auto r = std::make_unique<CSWFFilterReflection>();
    r->height = 60, r->opacity = 50, r->distance = 4;
    return r;
}

template <typename... F>
Filters Of(F... f) {
    Filters out;
    (out.push_back(std::move(f)), ...);
    return out;
}

// The list drawn whole at the drawing scale, as a filtered clip's list is (every filter admitted
// by one budget and applied in place): the picture, its pixel (0, 0) at (x, y) of the object's grid.
struct Whole {
    std::vector<uint8_t> pixels;
    int32_t w = 0, h = 0;
    int64_t x = 0, y = 0;
};

Whole DrawWhole(const ListBuffer& object, const Filters& filters, double scale) {
    ListBuffer b = object;
    FilterWorkBudget budget;
    FilterScratch scratch;
    const int32_t ow = b.width, oh = b.height;
    for (const auto& record : filters) {
        const std::unique_ptr<CSWFFilter> f = FilterAtScale(*record, scale);
        if (budget.Admit(*f, b.width, b.height, scale, oh)) RunFilter(b, *f, ow, oh, scale, scratch);
    }
    return Whole{b.pixels, b.width, b.height, -int64_t{b.ox}, -int64_t{b.oy}};
}

// The largest difference of two straight-colour pixels, compared premultiplied (a colour under
// alpha 0 counts for nothing).
int Difference(const uint8_t* a, const uint8_t* b) {
    int d = std::abs(int(a[3]) - int(b[3]));
    for (int k = 0; k < 3; ++k) d = std::max(d, std::abs(int(a[k]) * a[3] - int(b[k]) * b[3]) / 255);
    return d;
}

}  // namespace

// At a factor of 1 the layers are the whole picture: every role (under, inside, above, replacing,
// colour matrix and reflection at the drawing scale or at the lower one), alone and in lists,
// gives the picture the list drawn whole gives, to the rounding of the layers' premultiplied
// compositing (2 levels). The one approximation: an inner effect over an outer one, where the
// object is half transparent (its ring of 124 px), is cut to the object and to the outer effect
// apart rather than to the two put together.
TEST(ReducedFilterList, LayersAtOneScaleGiveTheWholeListsPicture) {
    struct Case {
        const char* what;
        Filters filters;
        bool innerOverOuter = false;
    };
    std::vector<Case> cases;
    cases.push_back({"outer shadow", Of(Shadow(0x22))});
    cases.push_back({"inner shadow", Of(Shadow(0xA2))});
    cases.push_back({"shadow hiding its object", Of(Shadow(0x02))});
    cases.push_back({"outer glow", Of(Glow(0x22))});
    cases.push_back({"inner glow", Of(Glow(0xA2))});
    cases.push_back({"knockout glow", Of(Glow(0x62))});
    cases.push_back({"outer bevel", Of(Bevel(0x22))});
    cases.push_back({"inner bevel", Of(Bevel(0xA2))});
    cases.push_back({"bevel on top", Of(Bevel(0x32))});
    cases.push_back({"gradient glow", Of(GradientGlow(4, 0x22))});
    cases.push_back({"inner gradient bevel", Of(GradientGlow(7, 0xA2))});
    cases.push_back({"blur", Of(Blur(5, 2))});
    cases.push_back({"colour matrix", Of(SwapAndFade())});
    cases.push_back({"reflection", Of(Reflection())});
    cases.push_back({"shadow, inner glow, glow", Of(Shadow(0x22), Glow(0xA2), Glow(0x21, 4)), true});
    cases.push_back({"shadow, colour matrix, glow", Of(Shadow(0x22), SwapAndFade(), Glow(0x22))});
    cases.push_back({"glow, bevel on top, reflection", Of(Glow(0x22), Bevel(0x32), Reflection())});
    cases.push_back({"inner glow, blur, shadow", Of(Glow(0xA2), Blur(3, 1), Shadow(0x22))});
    const ListBuffer object = Object();
    for (const bool sharp : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (sharp ? ", pixelwise at the drawing scale" : ", pixelwise lower"));
            const Whole whole = DrawWhole(object, c.filters, 1);
            ReducedFilterList r(object, 0, 0, 1.0);
            r.KeepObject(object, 0, 0);
            FilterListPlan plan;
            plan.scale = 1, plan.reduced = true;
            plan.sharp.assign(c.filters.size(), sharp ? 1 : 0);
            FrameFilterWork frame;
            r.Run(c.filters, plan, 1, frame);
            EXPECT_EQ(frame.Refused(), 0);
            const PixelRect extent = r.Extent(ReducedFilterList::Part::kAll);
            const PixelRect wholeRect{whole.x, whole.y, whole.x + whole.w, whole.y + whole.h};
            ASSERT_FALSE(extent.Empty());
            // Nothing outside the whole picture, and every pixel of it alike.
            const PixelRect both = extent.Union(wholeRect);
            std::vector<uint8_t> rows(size_t(both.Width() * both.Height() * 4));
            r.StraightRows(ReducedFilterList::Part::kAll, both.x0, both.y0, int32_t(both.Width()),
                           int32_t(both.Height()), rows.data());
            int worst = 0;
            int64_t off = 0;
            for (int64_t y = both.y0; y < both.y1; ++y)
                for (int64_t x = both.x0; x < both.x1; ++x) {
                    const uint8_t* got = &rows[size_t(((y - both.y0) * both.Width() + (x - both.x0)) * 4)];
                    static const uint8_t kClear[4] = {0, 0, 0, 0};
                    const bool inside = x >= whole.x && y >= whole.y && x < whole.x + whole.w && y < whole.y + whole.h;
                    const uint8_t* want =
                        inside ? &whole.pixels[size_t(((y - whole.y) * whole.w + (x - whole.x)) * 4)] : kClear;
                    const int d = Difference(got, want);
                    if (d > 2) ++off;
                    worst = std::max(worst, d);
                }
            if (c.innerOverOuter) {
                EXPECT_LE(off, 124);
                EXPECT_LE(worst, 16);
            } else {
                EXPECT_EQ(off, 0) << "of " << both.Width() * both.Height() << ", worst " << worst;
            }
        }
    }
}

namespace {

Filters ShadowAndGlow() { return effect_docs::ShadowAndGlow(); }

Filters Blurs(int count) {
    Filters out;
    for (int i = 0; i < count; ++i) out.push_back(Blur(5, 1));
    return out;
}

// A frame of `spent` work at the given bounds, for a list to plan in: colour matrices of at most
// 15 M pixels (2 passes each), in lists of at most 120 M passes.
FrameFilterWork FrameWith(const FilterWorkBounds& bounds, int64_t spent) {
    FrameFilterWork frame(bounds);
    while (spent > 0) {
        FilterWorkBudget budget(frame);
        for (int64_t list = 0; list < 120'000'000 && spent > 0;) {
            const int64_t work = std::min<int64_t>({spent, 30'000'000, 120'000'000 - list});
            EXPECT_TRUE(budget.Admit(*SwapAndFade(), int32_t(std::max<int64_t>(1, work / 2000)), 1000, 1));
            spent -= work, list += work;
        }
    }
    return frame;
}

}  // namespace

// The plan: at the drawing scale while the whole list fits there; past a bound or the cap, the
// largest lower scale at which it fits, never below 100 % unless the object itself passes the
// cap there; the lowest when nothing fits (the budget then leaves out what it must).
TEST(FilterListPlan, LowersTheScaleOnlyAsFarAsTheBoundsAndTheCapNeed) {
    struct Case {
        const char* what;
        Filters filters;
        int64_t w, h;
        double scale;
        int64_t spent;
        bool reduced;
        double low, high;  // the plan's scale within [low, high]
    };
    std::vector<Case> cases;
    cases.push_back({"a logo's square at 100 %", ShadowAndGlow(), 120, 120, 1, 0, false, 1, 1});
    cases.push_back({"the square at ten times: within the bounds", ShadowAndGlow(), 1200, 1200, 10, 0, false, 10, 10});
    cases.push_back({"the same in a frame with little left", ShadowAndGlow(), 1200, 1200, 10,
                     kMaxFrameFilterWork - 16'000'000, true, 4, 10 / 1.18});
    cases.push_back({"a square of 450 px at eight times: past one filter's bound", ShadowAndGlow(), 3600, 3600, 8, 0,
                     true, 4, 8 / 1.18});
    cases.push_back({"at ten times: past the pixel cap", ShadowAndGlow(), 4500, 4500, 10, 0, true, 4, 10 / 1.18});
    cases.push_back({"255 blurs at ten times: at 100 %, where they do not fit either", Blurs(255), 4000, 4000, 10, 0,
                     true, 1, 1});
    cases.push_back({"255 blurs at half size: never above the drawing scale", Blurs(255), 30, 30, 0.5, 0, false, 0.5,
                     0.5});
    cases.push_back({"an object past the cap at 100 %: below it, as far as the cap needs", ShadowAndGlow(), 5000, 5000,
                     1, 0, true, 0.75, 0.85});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FrameFilterWork frame = FrameWith(FilterWorkBounds{}, c.spent);
        ASSERT_NEAR(double(frame.Spent()), double(c.spent), 2000);
        const FilterListPlan plan = PlanFilterList(c.filters, c.w, c.h, c.scale, frame);
        EXPECT_EQ(plan.reduced, c.reduced);
        EXPECT_GE(plan.scale, c.low - 1e-9);
        EXPECT_LE(plan.scale, c.high + 1e-9);
    }
}

// A colour matrix or a reflection is applied to the object at the drawing scale when the plan
// finds the work for it, else at the lower scale only (the object then drawn from there).
TEST(FilterListPlan, ColourMatricesAndReflectionsStaySharpWhenTheirWorkFits) {
    Filters list = ShadowAndGlow();
    list.push_back(Reflection());
    const FrameFilterWork tight = FrameWith(FilterWorkBounds{}, kMaxFrameFilterWork - 40'000'000);
    const FilterListPlan sharp = PlanFilterList(list, 1200, 1200, 10, tight);
    ASSERT_TRUE(sharp.reduced);
    ASSERT_EQ(sharp.sharp.size(), 3u);
    EXPECT_EQ(sharp.sharp[2], 1) << "the reflection at the drawing scale: about 4.5 M pixel passes";
    EXPECT_TRUE(NeedsObjectApart(list, sharp));
    const FrameFilterWork tighter = FrameWith(FilterWorkBounds{}, kMaxFrameFilterWork - 3'000'000);
    const FilterListPlan low = PlanFilterList(list, 1200, 1200, 10, tighter);
    ASSERT_TRUE(low.reduced);
    EXPECT_EQ(low.sharp[2], 0) << "no room for it at the drawing scale";
    EXPECT_FALSE(NeedsObjectApart(list, low)) << "outer effects only: the object is drawn by itself";
}

namespace {

// The 120 px square with its shadow and glow, placed at (20, 20) of a stage drawn at `scale`.
struct OneSquare {
    std::unique_ptr<effect_docs::Frame> frame = std::make_unique<effect_docs::Frame>();
    explicit OneSquare(Filters filters) {
        effect_docs::Place(*frame, effect_docs::SquareClip(*frame, 60), 20, 20, std::move(filters));
    }
    void Draw(CVGDevice& d, double scale, const FilterWorkBounds& bounds) const {
        const int32_t side = int32_t(std::lround(100 * scale));
        ASSERT_TRUE(d.Create(side, side));
        d.background = kepColor(255, 255, 255, 255);
        d.Clear();
        d.scale = scale;
        d.filterBounds = bounds;
        d.DrawCharacterList(frame->list, kepMatrix(float(scale), float(scale), 0, 0, 0, 0), kepCxform());
    }
};

FilterWorkBounds Divided(int64_t by) {
    return FilterWorkBounds{kMaxFilterWork / by, kMaxFilterListWork / by, kMaxFrameFilterWork / by,
                            kFilterListAllowance / by};
}

}  // namespace

// Drawn at six times with bounds that leave the list part of what it needs there, the effects
// are made lower and scaled up: they match the effects made at the drawing scale to what rounding
// the blur windows and the distance at the lower scale (half a lower pixel, 1 to 2 px here) and
// the scaling up make (measured: 28 levels at most, 3.6 on average for the shadow and glow at a
// sixth of the work), while the object's own pixels, its edges included, are those of the drawing
// at the drawing scale (outer effects only; an inner effect lies over them). A reflection with
// the work for it at the drawing scale mirrors the sharp object.
TEST(ReducedFilterList, EffectsScaledUpMatchTheDrawingScalesAndTheObjectStaysSharp) {
    struct Case {
        const char* what;
        Filters filters;
        int64_t share;  // of 12: the bounds against the work of the whole drawing
        bool objectSharp;
    };
    std::vector<Case> cases;
    cases.push_back({"shadow and glow", ShadowAndGlow(), 2, true});
    cases.push_back({"inner glow and bevel", Of(Glow(0xA2, 6), Bevel(0xA2)), 3, false});
    cases.push_back({"shadow and reflection", Of(Shadow(0x22), Reflection()), 11, true});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const OneSquare square{[&] {
            Filters copy;
            for (const auto& f : c.filters) copy.push_back(f->Clone());
            return copy;
        }()};
        CVGDevice whole, reduced;
        square.Draw(whole, 6, FilterWorkBounds{});
        EXPECT_EQ(whole.FrameFilters().Reduced(), 0);
        const int64_t bound = whole.FrameFilters().Spent() * c.share / 12;
        ASSERT_GT(bound, 0);
        square.Draw(reduced, 6, FilterWorkBounds{bound, bound, bound, 0});
        EXPECT_EQ(reduced.FrameFilters().Reduced(), 1);
        EXPECT_EQ(reduced.FrameFilters().Refused(), 0);
        EXPECT_LE(reduced.FrameFilters().Spent(), bound);
        int worst = 0, worstObject = 0;
        int64_t sum = 0;
        for (int32_t y = 0; y < whole.Height(); ++y)
            for (int32_t x = 0; x < whole.Width(); ++x) {
                const Px a = At(whole, x, y), b = At(reduced, x, y);
                const int d = std::max({std::abs(int(a.r) - int(b.r)), std::abs(int(a.g) - int(b.g)),
                                        std::abs(int(a.b) - int(b.b))});
                // The square covers [120, 480) both ways, its mirror [520, 600) below it.
                const bool mirror = c.filters.back()->type == 8 && y >= 520;
                const bool object = x >= 120 && x < 480 && ((y >= 120 && y < 480) || mirror);
                (object ? worstObject : worst) = std::max(object ? worstObject : worst, d);
                sum += d;
            }
        EXPECT_LE(worst, 32);
        EXPECT_LE(double(sum) / double(whole.Width() * whole.Height()), 4.0);
        if (c.objectSharp) {
            EXPECT_LE(worstObject, 1) << "the object is drawn sharp";
            // Across the right edge: the last column of the square is its colour in both, the
            // next is the effects' in both.
            for (int32_t y = 150; y < 450; y += 50) {
                EXPECT_EQ(At(reduced, 479, y).b, At(whole, 479, y).b);
                EXPECT_LE(std::abs(int(At(reduced, 480, y).b) - int(At(whole, 480, y).b)), 32);
            }
        } else {
            EXPECT_LE(worstObject, 32);
        }
    }
}

// Put over a picture, what lies under the object (the common case: outer effects under an object
// drawn by itself) gives, to the byte, the part's rows put over the picture pixel by pixel
// (premultiplied over premultiplied, rounded to the nearest of 255): the one step that samples
// and puts each pixel makes no other rounding, at factors whole and not, around the layer's
// edges too.
TEST(ReducedFilterList, WhatLiesUnderPutOverAPictureIsItsRowsPutOverIt) {
    const ListBuffer object = Object();
    for (const double factor : {1.0, 3.7, 11.0}) {
        SCOPED_TRACE(factor);
        ReducedFilterList r(object, 5, 3, factor);
        FilterListPlan plan;
        plan.scale = 1, plan.reduced = true;
        const Filters filters = Of(Shadow(0x22), Glow(0x22));
        plan.sharp.assign(filters.size(), 0);
        FrameFilterWork frame;
        r.Run(filters, plan, 1, frame);
        ASSERT_TRUE(r.HasUnder());
        const PixelRect e = r.Extent(ReducedFilterList::Part::kUnder);
        const int64_t x0 = e.x0 - 3, y0 = e.y0 - 2;
        const int32_t w = int32_t(e.Width() + 6), h = int32_t(e.Height() + 4);
        // A premultiplied picture: every channel at most its alpha.
        std::vector<uint8_t> picture(size_t(w) * size_t(h) * 4);
        for (size_t i = 0; i < picture.size(); i += 4) {
            const uint32_t a = uint32_t((i * 2654435761u) >> 24);
            picture[i + 3] = uint8_t(a);
            for (size_t k = 0; k < 3; ++k) picture[i + k] = uint8_t(((i + k) * 40503u >> 5) % (a + 1));
        }
        std::vector<uint8_t> expected = picture, rows(picture.size());
        r.Rows(ReducedFilterList::Part::kUnder, x0, y0, w, h, rows.data());
        for (size_t i = 0; i < rows.size(); i += 4) {
            const uint32_t keep = 255 - rows[i + 3];
            for (size_t k = 0; k < 4; ++k)
                expected[i + k] = uint8_t(std::min<uint32_t>(255, rows[i + k] + (expected[i + k] * keep + 127) / 255));
        }
        std::vector<uint8_t> got = picture;
        r.OverRows(ReducedFilterList::Part::kUnder, x0, y0, w, h, got.data(), int64_t{w} * 4);
        size_t differ = 0;
        for (size_t i = 0; i < got.size(); ++i) differ += got[i] != expected[i];
        EXPECT_EQ(differ, 0u);
    }
}

// The lists of a frame drawn above 100 % share its bound by what each costs at 100 %: nine
// squares drawn at five times, with bounds a fifth of the program's and no allowance for the
// lists the frame holds, all keep their shadow and glow; each list spends no more
// than its share, and the frame no more than its bound. Taking what is left, list after list,
// the first squares would leave the last without any.
TEST(FrameFilterWork, TheListsOfAFrameAboveOneHundredPercentShareItsBound) {
    LogCapture log;
    const auto logo = effect_docs::NineSquareLogo();
    CVGDevice d;
    const double scale = 5;
    ASSERT_TRUE(d.Create(550 * 5, 400 * 5));
    d.background = kepColor(255, 255, 255, 255);
    d.Clear();
    d.scale = scale;
    d.filterBounds = Divided(5);
    d.filterBounds.perList = 0;
    d.DrawCharacterList(logo->list, kepMatrix(float(scale), float(scale), 0, 0, 0, 0), kepCxform());
    EXPECT_EQ(d.FrameFilters().Refused(), 0);
    EXPECT_TRUE(g_log.empty()) << (g_log.empty() ? "" : g_log[0]);
    EXPECT_GT(d.FrameFilters().Reduced(), 0);
    EXPECT_LE(d.FrameFilters().Spent(), kMaxFrameFilterWork / 5);
    // Each square's glow (orange: red high, blue low) just right of it, and its shadow below.
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        const int32_t x = (85 + 140 * (i % 3) + 120) * 5, y = (15 + 125 * (i / 3) + 60) * 5;
        const Px glow = At(d, x + 4, y);
        EXPECT_GT(int(glow.r) - int(glow.b), 60) << "glow " << glow.r << " " << glow.g << " " << glow.b;
    }
}

// Nested effects that spill past the cap of the picture they are put into are cut, and the cut
// is counted and logged: a parent 32 768 px wide (the widest picture) holding a glowing square at
// its left end.
TEST(FilteredClips, ANestedEffectCutAtThePixelCapIsCountedAndLogged) {
    RegisterTimelineTypes();
    LogCapture log;
    effect_docs::Frame doc;
    kepCharacterKey& square = effect_docs::SquareClip(doc, 2);
    auto movie = std::make_unique<kepMovieClip>();
    kepLayer* layer = movie->AddLayer(std::make_unique<kepLayer>("", 1));
    ASSERT_FALSE(layer->clips.empty());
    SwfFilterList glow;
    glow.push_back(Glow(0x21, 4));
    auto bar = std::make_unique<kepShape>();
    bar->MakeRect(RECT{0, 0, kMaxDeviceSide * 20, 60}, Solid(0, 0, 255), nullptr);
    auto barClip = std::make_unique<kepMCObj>(std::move(bar));
    ASSERT_NE(layer->clips.front()->AddInstance(barClip.get(), kepMatrix(), kepCxform(), 0, nullptr), nullptr);
    ASSERT_NE(layer->clips.front()->AddInstance(square.GetObject(), kepMatrix(), kepCxform(), 0, &glow), nullptr);
    kepMCObj parent(kepObjSymbol);
    parent.SetMovieClip(std::move(movie));
    kepCharacterKey parentKey;
    parentKey.SetObject(&parent);
    kepCharacterList list;
    auto ch = std::make_unique<kepCharacter>(&parentKey, kepMatrix(), kepCxform());
    ch->filters.push_back(SwapAndFade());
    list.push_back(std::move(ch));
    CVGDevice d;
    ASSERT_TRUE(d.Create(kMaxDeviceSide, 3));
    d.Clear();
    d.DrawCharacterList(list, kepMatrix(), kepCxform());
    EXPECT_EQ(d.FrameFilters().Cut(), 1);
    EXPECT_EQ(d.FrameFilters().Refused(), 0);
    ASSERT_EQ(g_log.size(), 1u);
    EXPECT_NE(g_log[0].find("cut"), std::string::npos) << g_log[0];
    parentKey.SetObject(nullptr);
}
