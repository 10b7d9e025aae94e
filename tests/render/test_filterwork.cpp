// The work bound of bitmap filters: the size the count foresees is the size each filter makes
// (hostile records included), the count is pixels times passes, and no list of filters, the
// hostile ones the fuzzer found among them, gets past the bounds; what is left out is logged and
// leaves the picture as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "render/filters.h"
#include "render/filterwork.h"
#include "swf/swffilter.h"
#include "tests/support/filter_input.h"
#include "tests/support/filter_log.h"

namespace {

using LogCapture = FilterLogCapture;
std::vector<std::string>& g_log = FilterLogCapture::Lines();

int32_t Fixed(int32_t whole) { return whole * 65536; }

std::vector<uint8_t> Picture(int32_t w, int32_t h) {
    std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
    for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t((i * 2654435761u) >> 13);
    return px;
}

using filtertest::Blur;

std::unique_ptr<CSWFFilter> IdentityMatrix() {
    auto m = std::make_unique<CSWFFilterAdjustColor>();
    std::fill(std::begin(m->matrix), std::end(m->matrix), 0.0f);
    for (int i = 0; i < 4; ++i) m->matrix[i * 5 + i] = 1;
    return m;
}

std::vector<uint8_t> CorpusInput(const std::string& name) {
    std::ifstream f(std::string(PLINDORIA_SOURCE_DIR) + "/fuzz/corpus/filters/" + name, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// A record of every type with random fields, from the generator.
std::unique_ptr<CSWFFilter> RandomFilter(std::mt19937& rng) {
    auto pick = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
    auto blur = [&] { return pick(0, 3) == 0 ? pick(INT32_MIN, INT32_MAX) : Fixed(pick(0, pick(0, 1) ? 12 : 300)); };
    auto distance = [&] { return pick(0, 3) == 0 ? pick(INT32_MIN, INT32_MAX) : Fixed(pick(-200, 200)); };
    const auto flags = uint8_t(pick(0, 255));
    switch (pick(0, 8)) {
        case 0: {
            auto f = std::make_unique<CSWFFilterShadow>();
            f->blurX = blur(), f->blurY = blur(), f->distance = distance(), f->flags = flags;
            return f;
        }
        case 1: {
            auto f = std::make_unique<CSWFFilterBlur>();
            f->blurX = blur(), f->blurY = blur(), f->flags = flags;
            return f;
        }
        case 2: {
            auto f = std::make_unique<CSWFFilterGlow>();
            f->blurX = blur(), f->blurY = blur(), f->flags = flags;
            return f;
        }
        case 3: {
            auto f = std::make_unique<CSWFFilterBevel>();
            f->blurX = blur(), f->blurY = blur(), f->distance = distance(), f->flags = flags;
            return f;
        }
        case 4:
        case 7: {
            std::unique_ptr<CSWFFilterGradientGlow> f;
            if (pick(0, 1) == 0) {
                f = std::make_unique<CSWFFilterGradientGlow>();
            } else {
                f = std::make_unique<CSWFFilterGradientBevel>();
            }
            f->colors = {0xFF0000FF, 0x8000FF00};
            f->ratios = {0, 255};
            f->blurX = blur(), f->blurY = blur(), f->distance = distance(), f->flags = flags;
            return f;
        }
        case 5:
            return std::make_unique<CSWFConvolutionFilter>();
        case 6:
            return IdentityMatrix();
        default: {
            auto f = std::make_unique<CSWFFilterReflection>();
            f->height = pick(-10, 120), f->opacity = pick(-10, 120), f->distance = pick(-10, 120);
            return f;
        }
    }
}

// The size the filter makes, as applied.
FilterSize Applied(const CSWFFilter& f, int32_t w, int32_t h, double scale, int32_t objectHeight) {
    const std::vector<uint8_t> px = Picture(w, h);
    const auto* r = dynamic_cast<const CSWFFilterReflection*>(&f);
    const std::vector<uint8_t> out = r ? ApplyReflectionEffect(px.data(), w, h, *r, w, objectHeight, scale)
                                       : ApplySWFFilter(px.data(), w, h, f, scale);
    EXPECT_EQ(out.size(), size_t(w) * size_t(h) * 4);
    return {w, h};
}

}  // namespace

TEST(FilterWork, CountsPixelsTimesPasses) {
    struct Case {
        const char* what;
        std::unique_ptr<CSWFFilter> filter;
        int64_t work;
    };
    auto glow3 = std::make_unique<CSWFFilterGlow>();
    glow3->flags = 0x23;
    auto sharpGlow = std::make_unique<CSWFFilterGlow>();  // a one-pixel blur makes no blur passes
    sharpGlow->blurX = sharpGlow->blurY = Fixed(1);
    sharpGlow->flags = 0x3F;
    Case cases[] = {
        {"blur, 1 pass: 104 x 54", Blur(5, 1), 104 * 54},
        {"blur, 3 passes: 112 x 62", Blur(5, 3), 112 * 62 * 3},
        {"blur past the cap: a copy", Blur(255, 31), 100 * 50},
        {"blur of 0 passes: a copy", Blur(5, 0), 100 * 50},
        {"glow, 3 passes, padding, colouring and placing", std::move(glow3), 112 * 62 * (3 + 4)},
        {"glow of one pixel", std::move(sharpGlow), 100 * 50 * 4},
        {"drop shadow: 114 x 64, 1 pass", std::make_unique<CSWFFilterShadow>(), 114 * 64 * (1 + 4)},
        {"bevel: two planes", std::make_unique<CSWFFilterBevel>(), 114 * 64 * 2 * (1 + 4)},
        {"colour matrix", IdentityMatrix(), 100 * 50 * kColourMatrixPasses},
        {"convolution: a copy", std::make_unique<CSWFConvolutionFilter>(), 100 * 50},
        {"reflection: 100 x 140", std::make_unique<CSWFFilterReflection>(), 100 * 140},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FilterWork(*c.filter, 100, 50, 1, 40), c.work);
    }
    EXPECT_EQ(FilterWork(*Blur(5, 1), 0, 50, 1), 0);
}

TEST(FilterWork, ForeseenSizeIsTheSizeEachFilterMakes) {
    std::mt19937 rng(50);
    const double scales[] = {1, 2, 10, 0.05, -3, 1e300};
    const std::pair<int32_t, int32_t> sizes[] = {{1, 1}, {7, 3}, {24, 24}, {300, 2}};
    int checked = 0, grown = 0, unchanged = 0;
    for (int i = 0; i < 600; ++i) {
        const std::unique_ptr<CSWFFilter> f = RandomFilter(rng);
        const auto [w, h] = sizes[size_t(i) % std::size(sizes)];
        const double scale = scales[size_t(i / 4) % std::size(scales)];
        const int32_t objectHeight = i % 3 == 0 ? h : h / 2;
        SCOPED_TRACE(std::to_string(i) + " " + FilterTypeName(f->type));
        const FilterSize foreseen = FilterResultSize(*f, w, h, scale, objectHeight);
        // Pictures grown near the cap take seconds under the sanitizers: their sizes are the
        // same sums, shown by the smaller ones.
        if (FilterWork(*f, w, h, scale, objectHeight) > (int64_t{1} << 21)) continue;
        const FilterSize made = Applied(*f, w, h, scale, objectHeight);
        ASSERT_EQ(foreseen.width, made.width);
        ASSERT_EQ(foreseen.height, made.height);
        ++checked;
        (made.width == w && made.height == h ? unchanged : grown) += 1;
    }
    // Both kinds of result were seen: the table reaches the growth and the refusals of the cap.
    EXPECT_GT(grown, 100);
    EXPECT_GT(unchanged, 100);
    EXPECT_GT(checked, 400);
}

// Every list, applied as the renderer applies it: no filter above its bound, no list above its
// bound, a refused filter leaves the picture exactly as it was and is named in the log.
TEST(FilterWorkBudget, NoListPassesTheBound) {
    struct Case {
        std::string what;
        filtertest::FilterInput input;
        bool refuses;
    };
    std::vector<Case> cases;
    // The lists the fuzzer found: 1 to 4 grow a tiny bitmap far (to just under the pixel cap) and
    // then make up to 31 passes; 5 stays within the bounds (a shadow of 16 passes on
    // 1 547 x 1 508: 47 M pixel passes).
    for (int n = 1; n <= 5; ++n) {
        const std::vector<uint8_t> bytes = CorpusInput("filters-" + std::to_string(n));
        ASSERT_FALSE(bytes.empty());
        cases.push_back({"filters-" + std::to_string(n), filtertest::DecodeFilterInput(bytes.data(), bytes.size()),
                         n != 5});
    }
    {
        // The first found list, then fifty identity matrices on the grown picture.
        const std::vector<uint8_t> bytes = CorpusInput("filters-1");
        filtertest::FilterInput in = filtertest::DecodeFilterInput(bytes.data(), bytes.size());
        for (int i = 0; i < 50; ++i) in.filters.push_back(IdentityMatrix());
        cases.push_back({"filters-1 and fifty colour matrices", std::move(in), true});
    }
    {
        filtertest::FilterInput in;
        in.width = 100, in.height = 60;
        in.pixels = Picture(100, 60);
        in.filters.push_back(std::make_unique<CSWFFilterShadow>());
        in.filters.push_back(Blur(10, 3));
        in.filters.push_back(IdentityMatrix());
        in.filters.push_back(std::make_unique<CSWFFilterBevel>());
        cases.push_back({"an ordinary list", std::move(in), false});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        FilterWorkBudget budget;
        int32_t w = 0, h = 0;
        std::vector<uint8_t> before = c.input.pixels;
        int32_t bw = c.input.width, bh = c.input.height;
        int64_t admitted = 0;
        filtertest::ApplyFilterInput(c.input, budget, w, h, [&](const filtertest::FilterStep& s) {
            ASSERT_EQ(s.inWidth, bw);
            ASSERT_EQ(s.inHeight, bh);
            const int64_t work = FilterWork(*s.filter, s.inWidth, s.inHeight, c.input.scale, c.input.height);
            if (s.admitted) {
                EXPECT_LE(work, kMaxFilterWork);
                admitted += work;
            } else {
                EXPECT_EQ(s.width, bw);
                EXPECT_EQ(s.height, bh);
                EXPECT_TRUE(*s.pixels == before) << "a refused filter changed the picture";
            }
            before = *s.pixels;
            bw = s.width, bh = s.height;
        });
        EXPECT_LE(budget.Spent(), kMaxFilterListWork);
        EXPECT_EQ(budget.Spent(), admitted);
        EXPECT_EQ(budget.Refused() > 0, c.refuses);
        ASSERT_EQ(g_log.size(), size_t(budget.Refused()));
        if (!g_log.empty()) {
            EXPECT_NE(g_log[0].find("left out"), std::string::npos) << g_log[0];
        }
    }
}

// A filter whose picture would pass the pixel cap leaves the picture as it is: the budget leaves
// it out, counts it and logs it with the size it would have made, rather than letting it pass as
// a copy nobody hears of. A filter that leaves the picture as it is for want of passes is no
// refusal.
TEST(FilterWorkBudget, AFilterWhosePicturePassesTheCapIsLeftOutAndLogged) {
    LogCapture log;
    FilterWorkBudget budget;
    EXPECT_FALSE(budget.Admit(*Blur(255, 31), 100, 50, 1));
    EXPECT_EQ(budget.Refused(), 1);
    EXPECT_EQ(budget.Spent(), 0);
    ASSERT_EQ(g_log.size(), 1u);
    EXPECT_NE(g_log[0].find("would pass the pixel cap"), std::string::npos) << g_log[0];
    EXPECT_NE(g_log[0].find("making a 7974 x 7924 picture from 100 x 50"), std::string::npos) << g_log[0];
    EXPECT_TRUE(budget.Admit(*Blur(5, 0), 100, 50, 1));
    EXPECT_EQ(budget.Refused(), 1);
}

// The fuzz input of nine bytes (the head, no list): the list reader's error on the missing count
// byte is caught as the movie parser catches it, and the bitmap and reflection are still drawn.
TEST(FilterInput, AnyBytesDecodeWithoutTheReadersErrorEscaping) {
    const std::vector<uint8_t> nine = CorpusInput("round2-filters-1");
    ASSERT_EQ(nine.size(), 9u);
    const std::vector<uint8_t> cut = {4, 4, 0, 0, 0, 0, 0, 0, 0, 2, 1, 0, 0};  // two blurs, the first cut short
    for (const auto* bytes : {&nine, &cut}) {
        filtertest::FilterInput in;
        ASSERT_NO_THROW(in = filtertest::DecodeFilterInput(bytes->data(), bytes->size()));
        EXPECT_TRUE(in.filters.empty());
        EXPECT_FALSE(in.pixels.empty());
        FilterWorkBudget budget;
        int32_t w = 0, h = 0;
        const std::vector<uint8_t> drawn = filtertest::ApplyFilterInput(in, budget, w, h);
        EXPECT_EQ(drawn.size(), size_t(w) * size_t(h) * 4);
    }
}

TEST(FilterWorkBudget, BoundsOfOneFilterAndOfTheListAreLoggedApart) {
    LogCapture log;
    FilterWorkBudget budget;
    // 3 978 x 3 978 (under the pixel cap) in 31 passes: past the bound of one filter.
    EXPECT_FALSE(budget.Admit(*Blur(128, 31), 10, 10, 1));
    EXPECT_EQ(budget.Spent(), 0);
    ASSERT_EQ(g_log.size(), 1u);
    EXPECT_NE(g_log[0].find("filter 1 of a list (blur)"), std::string::npos) << g_log[0];
    EXPECT_NE(g_log[0].find("3978 x 3978"), std::string::npos) << g_log[0];
    EXPECT_NE(g_log[0].find("the bound of one filter"), std::string::npos) << g_log[0];
    // Matrices on a 4 000 x 4 000 picture: 32 M pixel passes each, four fit in the list.
    const auto m = IdentityMatrix();
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(budget.Admit(*m, 4000, 4000, 1)) << i;
    EXPECT_FALSE(budget.Admit(*m, 4000, 4000, 1));
    ASSERT_EQ(g_log.size(), 2u);
    EXPECT_NE(g_log[1].find("filter 6 of a list (colour matrix)"), std::string::npos) << g_log[1];
    EXPECT_NE(g_log[1].find("the bound of its list"), std::string::npos) << g_log[1];
    // What still fits is taken.
    EXPECT_TRUE(budget.Admit(*m, 100, 100, 1));
    EXPECT_EQ(budget.Spent(), 4 * 4000 * 4000 * kColourMatrixPasses + 100 * 100 * kColourMatrixPasses);
    EXPECT_EQ(budget.Refused(), 2);
}

// A frame of many lists, each well within the bound of a list (four colour matrices on a
// 3 440 x 3 440 picture: 95 M pixel passes of the 134 M a list may take), is cut at the frame's
// bound: the lists that fit are taken whole, every filter of the others is left out and logged,
// and nothing counted outlives the frame. A list on its own is a frame of its own.
TEST(FrameFilterWork, ManyListsNearTheirBoundAreCutAtTheFramesBound) {
    const auto m = IdentityMatrix();
    const int64_t perList = 4 * int64_t{3440} * 3440 * kColourMatrixPasses;
    // What is left of the frame after the lists that fit holds no further filter of a list.
    ASSERT_LT(kMaxFrameFilterWork % perList, perList / 4);
    ASSERT_LE(perList, kMaxFilterListWork);
    const int64_t fit = kMaxFrameFilterWork / perList;
    ASSERT_GE(fit, 2) << "a frame holds a few lists at their bound";
    ASSERT_LT(fit, 16);
    LogCapture log;
    FrameFilterWork frame;
    for (int list = 0; list < 16; ++list) {
        SCOPED_TRACE(list);
        FilterWorkBudget budget(frame);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(budget.Admit(*m, 3440, 3440, 1), list < fit) << i;
        EXPECT_EQ(budget.Spent(), list < fit ? perList : 0);
        EXPECT_EQ(budget.Refused(), list < fit ? 0 : 4);
    }
    EXPECT_EQ(frame.Spent(), fit * perList);
    EXPECT_LE(frame.Spent(), kMaxFrameFilterWork);
    EXPECT_EQ(frame.Refused(), (16 - fit) * 4);
    ASSERT_EQ(g_log.size(), size_t((16 - fit) * 4));
    EXPECT_NE(g_log[0].find("filter 1 of a list (colour matrix)"), std::string::npos) << g_log[0];
    EXPECT_NE(g_log[0].find("the bound of its frame"), std::string::npos) << g_log[0];
    EXPECT_NE(g_log[0].find(std::to_string(fit * perList) + " of " + std::to_string(kMaxFrameFilterWork)),
              std::string::npos)
        << g_log[0];
    // What still fits in the frame is taken.
    FilterWorkBudget small(frame);
    EXPECT_TRUE(small.Admit(*m, 100, 100, 1));
    // Lists on their own each have the whole of a frame.
    for (int list = 0; list < 16; ++list) {
        FilterWorkBudget alone;
        for (int i = 0; i < 4; ++i) EXPECT_TRUE(alone.Admit(*m, 4000, 4000, 1)) << list << " " << i;
    }
}

namespace {

// The work of a list as the renderer counts it while drawing (each filter on the size the one
// before it made), without drawing anything; the budget keeps the count.
void CountList(const filtertest::FilterInput& in, FilterWorkBudget& budget) {
    int32_t width = in.width, height = in.height;
    auto count = [&](const CSWFFilter& f) {
        if (!budget.Admit(f, width, height, in.scale, in.height)) return;
        const FilterSize next = FilterResultSize(f, width, height, in.scale, in.height);
        width = int32_t(next.width), height = int32_t(next.height);
    };
    for (const auto& f : in.filters)
        if (f) count(*f);
    count(in.reflection);
}

}  // namespace

// The bounds are a setting of the budget: smaller ones (the fuzz run's) cut a list the program's
// bounds draw whole, each refusal logged against the bound it would pass, and bounds below 0
// admit nothing but empty work. The fuzz run's own bounds are well below the program's.
TEST(FilterWorkBudget, BoundsAreASettingOfTheBudget) {
    const FilterWorkBounds program;
    EXPECT_EQ(program.filter, kMaxFilterWork);
    EXPECT_EQ(program.list, kMaxFilterListWork);
    EXPECT_EQ(program.frame, kMaxFrameFilterWork);
    const FilterWorkBounds fuzz = filtertest::kFuzzRunBounds;
    EXPECT_LE(fuzz.filter * 64, program.filter);
    EXPECT_LE(fuzz.list * 64, program.list);
    EXPECT_LE(fuzz.list, fuzz.frame);

    // filters-5: a shadow of 16 passes on 1 547 x 1 508, 47 M pixel passes.
    const std::vector<uint8_t> bytes = CorpusInput("filters-5");
    ASSERT_FALSE(bytes.empty());
    const filtertest::FilterInput in = filtertest::DecodeFilterInput(bytes.data(), bytes.size());
    LogCapture log;
    FilterWorkBudget whole;
    CountList(in, whole);
    EXPECT_EQ(whole.Refused(), 0);
    EXPECT_GT(whole.Spent(), fuzz.list);
    EXPECT_EQ(whole.Bounds(), program);
    EXPECT_TRUE(g_log.empty());

    FilterWorkBudget cut(fuzz);
    CountList(in, cut);
    EXPECT_GT(cut.Refused(), 0);
    EXPECT_LE(cut.Spent(), fuzz.list);
    EXPECT_EQ(cut.Bounds(), fuzz);
    ASSERT_EQ(g_log.size(), size_t(cut.Refused()));
    EXPECT_NE(g_log[0].find("at most " + std::to_string(fuzz.filter) + " a filter"), std::string::npos) << g_log[0];

    // The bound of a frame given to a list on its own cuts it too.
    FilterWorkBudget frameCut(FilterWorkBounds{kMaxFilterWork, kMaxFilterListWork, whole.Spent() - 1});
    CountList(in, frameCut);
    EXPECT_GT(frameCut.Refused(), 0);
    EXPECT_LT(frameCut.Spent(), whole.Spent());
    EXPECT_NE(g_log.back().find("the bound of its frame"), std::string::npos) << g_log.back();

    FilterWorkBudget none(FilterWorkBounds{-1, -1, -1});
    EXPECT_FALSE(none.Admit(*Blur(4, 1), 10, 10, 1));
    EXPECT_TRUE(none.Admit(*Blur(4, 1), 0, 10, 1)) << "an empty picture costs nothing";
    EXPECT_EQ(none.Spent(), 0);
}

// Lists real movies and documents use, on pictures as large as a screen: none is refused.
TEST(FilterWorkBudget, OrdinaryListsOnLargePicturesAreNeverRefused) {
    auto glow = std::make_unique<CSWFFilterGlow>();
    glow->blurX = glow->blurY = Fixed(20);
    glow->flags = 0x23;  // 3 passes
    auto bevel = std::make_unique<CSWFFilterBevel>();
    bevel->flags = 0x23;
    auto gradient = std::make_unique<CSWFFilterGradientGlow>();
    gradient->flags = 0x23;
    std::vector<std::unique_ptr<CSWFFilter>> list;
    list.push_back(std::make_unique<CSWFFilterShadow>());
    list.push_back(Blur(32, 3));
    list.push_back(std::move(glow));
    list.push_back(std::move(bevel));
    list.push_back(std::move(gradient));
    list.push_back(IdentityMatrix());
    list.push_back(std::make_unique<CSWFFilterReflection>());
    LogCapture log;
    FilterWorkBudget budget;
    int32_t w = 1920, h = 1080;
    for (const auto& f : list) {
        SCOPED_TRACE(FilterTypeName(f->type));
        EXPECT_TRUE(budget.Admit(*f, w, h, 1, 1080));
        const FilterSize next = FilterResultSize(*f, w, h, 1, 1080);
        w = int32_t(next.width), h = int32_t(next.height);
    }
    EXPECT_TRUE(g_log.empty());
}

// A list drawn as the renderer draws it (each filter in place, the buffers of one filter reused by
// the next) makes the same picture, byte for byte, as the filters applied one by one, each into
// fresh memory: nothing of an earlier filter's picture, working rows or size leaks into a later
// one. The lists grow the picture, change the blur's window between filters, make odd and even
// numbers of passes, leave filters out (no passes, past the cap, past the list's bound) and mix
// in every other filter.
TEST(FilterList, DrawnInPlaceMakesThePictureOfFilterByFilter) {
    struct Case {
        std::string what;
        filtertest::FilterInput input;
    };
    auto input = [](int32_t w, int32_t h) {
        filtertest::FilterInput in;
        in.width = w, in.height = h;
        in.pixels = Picture(w, h);
        for (size_t i = 3; i < in.pixels.size(); i += 28) in.pixels[i] = 0;  // some pixels transparent
        in.reflection.height = 0;
        return in;
    };
    auto sized = [](int32_t x, int32_t y, int32_t passes) {
        auto b = std::make_unique<CSWFFilterBlur>();
        b->blurX = Fixed(x), b->blurY = Fixed(y);
        b->flags = uint8_t(passes << 3);
        return b;
    };
    std::vector<Case> cases;
    {
        filtertest::FilterInput in = input(13, 7);
        for (const auto& [x, y, passes] : std::vector<std::tuple<int32_t, int32_t, int32_t>>{
                 {5, 5, 1}, {2, 9, 2}, {1, 1, 3}, {8, 8, 0}, {40, 1, 1}, {1, 17, 3}, {3, 3, 2}, {255, 255, 31}, {6, 4, 1}})
            in.filters.push_back(sized(x, y, passes));
        cases.push_back({"blurs of changing windows and passes", std::move(in)});
    }
    {
        filtertest::FilterInput in = input(20, 11);
        auto glow = std::make_unique<CSWFFilterGlow>();
        glow->flags = 0x22;
        auto gradient = std::make_unique<CSWFFilterGradientGlow>();
        gradient->colors = {0xFF0000FF, 0x8000FF00};
        gradient->ratios = {0, 255};
        gradient->flags = 0x21;
        in.filters.push_back(sized(4, 4, 2));
        in.filters.push_back(std::make_unique<CSWFFilterShadow>());
        in.filters.push_back(IdentityMatrix());
        in.filters.push_back(sized(3, 7, 1));
        in.filters.push_back(std::move(glow));
        in.filters.push_back(std::make_unique<CSWFConvolutionFilter>());
        in.filters.push_back(std::make_unique<CSWFFilterBevel>());
        in.filters.push_back(std::move(gradient));
        in.filters.push_back(sized(9, 2, 3));
        in.reflection.height = 60, in.reflection.opacity = 80, in.reflection.distance = 5;
        cases.push_back({"every kind of filter between blurs", std::move(in)});
    }
    {
        // 255 blurs, each growing the picture by 2 pixels (every 16th in height, the others in
        // width): the bound admits them all.
        filtertest::FilterInput in = input(4, 3);
        for (int i = 0; i < 255; ++i) in.filters.push_back(i % 16 == 0 ? sized(1, 3, 1) : sized(3, 1, 1));
        cases.push_back({"255 blurs within the bound", std::move(in)});
    }
    {
        // A blur past the bound of one filter (3 978 x 3 978 in 31 passes) between two that are
        // drawn: it is left out, and the next works on the picture of the one before.
        filtertest::FilterInput in = input(10, 10);
        in.filters.push_back(sized(5, 5, 2));
        in.filters.push_back(sized(128, 128, 31));
        in.filters.push_back(sized(3, 3, 1));
        cases.push_back({"a blur left out between two drawn", std::move(in)});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        // Filter by filter, each into fresh memory, under a budget of its own.
        FilterWorkBudget alone;
        std::vector<uint8_t> expected = c.input.pixels;
        int32_t ew = c.input.width, eh = c.input.height;
        auto apply = [&](const CSWFFilter& f) {
            if (!alone.Admit(f, ew, eh, c.input.scale, c.input.height)) return;
            const auto* r = f.type == 8 ? dynamic_cast<const CSWFFilterReflection*>(&f) : nullptr;
            expected = r ? ApplyReflectionEffect(expected.data(), ew, eh, *r, c.input.width, c.input.height, c.input.scale)
                         : ApplySWFFilter(expected.data(), ew, eh, f, c.input.scale);
        };
        for (const auto& f : c.input.filters) apply(*f);
        apply(c.input.reflection);
        FilterWorkBudget budget;
        int32_t w = 0, h = 0;
        const std::vector<uint8_t> drawn = filtertest::ApplyFilterInput(c.input, budget, w, h);
        EXPECT_EQ(budget.Spent(), alone.Spent());
        EXPECT_EQ(budget.Refused(), alone.Refused());
        ASSERT_EQ(w, ew);
        ASSERT_EQ(h, eh);
        EXPECT_TRUE(drawn == expected) << "the list drawn in place differs";
    }
}
