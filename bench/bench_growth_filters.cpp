// Cost growing with the size of what is drawn or checked.
//
// Filter lists: 16 blurs and 255 blurs (5 x 5, one pass each: every blur grows the picture by 4
// pixels both ways) over the same 1024 x 1024 picture, drawn as the renderer draws a filtered
// clip's list, under the work budget. The long list passes the list's bound after about 80 filters; the
// rest are left out. Goal: the 255-blur list within 10 times the 16-blur list (the bound caps
// what a list costs), and a pixel pass of a few nanoseconds (time / work admitted).
//
// A frame of many filter lists: N and 4N clips (N = 4), each a 1024 x 1024 px square with the
// 255-blur list above, drawn in one frame through the renderer (CVGDevice::DrawCharacterList).
// Every list on its own would pass its bound; the frame's bound cuts the frame after a few lists.
// Goal: 4N within 6 times N, and any frame within a few times one list at its bound
// (lists_per_frame: the frame of 4N beside a frame of one clip).
//
// Frames at the export's sizes (tests/support/effect_documents.h), drawn as the export draws a
// movie's first frame (plindoria-export: the stage scaled to the picture, the filters at the mean
// of the two scales): the hostile movie of 16 squares with 255 blurs each at 6,000 x 4,364 beside
// 400 x 400, and the logo of nine squares with a shadow and a glow each at 5,500 x 4,000 beside
// 550 x 400. Past the bounds a list's effects are made at a lower scale, so the hostile movie's
// filter work is the frame's bound at both sizes: goal, the large frame within a few times the
// small one (what is left is drawing the larger picture: the effects scaled up over the stage).
// The logo at ten times keeps every effect (refused 0), made at a lower scale where its lists
// share the frame's bound.
//
// Logos of rectangles of 511 x 366 px, each with a glow, a drop shadow and a bevel of blur 30
// (effect_docs::RectangleLogo), at 550 x 400 and at the largest export size: the logo of 41 made
// with the Effects pane (one pass) at 6,000 x 4,362, and 16 and 20 placed as a movie places them
// (three passes) at 6,000 x 4,364, each size the fastest of three runs. Goal: no filter left out
// at either size (refused 0), the large picture within 15 times the small one's time (ratio).
//
// What a pass over pixels that makes no effect (drawing into a list's buffer, compositing,
// scaling up) costs beside a blur pass, each a pixel: the weight the renderer counts them at
// (kPixelsPerDrawingPass, render/filterwork.h).
//
// Ini checks: the fuzz_ini target's checks (tests/support/ini_checks.h) on a loaded file of N and
// of 4N keys in one section (N = 16 000), and a whole fuzz_ini run (loading and checks) of a file
// of N and of 4N sections. Goal: 4N within 4.5 times N; walk_ratio shows what one plain walk over
// the keys takes at 4N beside N on the machine (the cache's part of the ratio).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/base/inifile.h"
#include "geometry/shape.h"
#include "render/device.h"
#include "render/filterlist.h"
#include "render/filters.h"
#include "render/objects.h"
#include "render/filterwork.h"
#include "swf/swffilter.h"
#include "tests/support/effect_documents.h"
#include "tests/support/filter_input.h"
#include "tests/support/ini_checks.h"
#include "timeline/charkey.h"
#include "timeline/mcobj.h"
#include "timeline/movieclip.h"

namespace {

void Quiet(const std::string&) {}

constexpr int32_t kSide = 1024;

filtertest::FilterInput Blurs(int count) {
    filtertest::FilterInput in;
    in.width = in.height = kSide;
    in.pixels.resize(size_t(kSide) * kSide * 4);
    for (size_t i = 0; i < in.pixels.size(); ++i) in.pixels[i] = uint8_t((i * 2654435761u) >> 13);
    for (int i = 0; i < count; ++i) {
        auto b = std::make_unique<CSWFFilterBlur>();
        b->blurX = b->blurY = 5 << 16;
        b->flags = 1 << 3;
        in.filters.push_back(std::move(b));
    }
    return in;
}

// The processor time of this thread, in seconds: on a busy machine the wall clock also counts the
// time other programs take.
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct ListRun {
    double seconds = 0, cpuSeconds = 0;
    int64_t work = 0;
    int32_t refused = 0;
};

// The list drawn `reps` times as the renderer draws a filtered clip's list (RunFilterList: the
// budget admits each filter, which is applied in place, the list's filters sharing one scratch)
// over a copy of the picture made beforehand, as the renderer's buffer is; the fastest run (by
// processor time).
ListRun DrawList(const filtertest::FilterInput& in, int reps) {
    ListRun best;
    for (int r = 0; r < reps; ++r) {
        std::vector<uint8_t> px = in.pixels;
        FilterWorkBudget budget;
        int32_t w = in.width, h = in.height;
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = ThreadSeconds();
        {
            FilterScratch scratch;
            for (const auto& f : in.filters)
                if (budget.Admit(*f, w, h, in.scale, in.height))
                    ApplyFilterInPlace(px, w, h, *f, in.width, in.height, in.scale, scratch);
        }
        const double cpu = ThreadSeconds() - c0;
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(px.data());
        if (r == 0 || cpu < best.cpuSeconds) best = ListRun{s, cpu, budget.Spent(), budget.Refused()};
    }
    return best;
}

void BM_BlurList(benchmark::State& state) {
    SetFilterLogSink(&Quiet);
    const filtertest::FilterInput in = Blurs(int(state.range(0)));
    ListRun run;
    for (auto _ : state) run = DrawList(in, 1);
    state.counters["work"] = double(run.work);
    state.counters["refused"] = double(run.refused);
    state.counters["ns_per_pass"] = run.cpuSeconds * 1e9 / double(std::max<int64_t>(run.work, 1));
}
BENCHMARK(BM_BlurList)->Arg(16)->Arg(255)->Unit(benchmark::kMillisecond)->Iterations(3);

// What a pass over pixels that makes no effect costs beside a blur pass (a pixel each): the
// object drawn into a list's buffer, a list's buffer composited onto the picture or into its
// parent's buffer, a layer made lower scaled up ten times and composited. Each the fastest of
// three runs over a picture of kSide x kSide (the layer: its kSide x kSide pixels at the drawing
// scale); the renderer counts them at 1 / kPixelsPerDrawingPass of a blur pass each
// (render/filterwork.h). Counters: ns a pixel, and the ratio to a blur pass.
void BM_DrawingPassBesideABlurPass(benchmark::State& state) {
    SetFilterLogSink(&Quiet);
    const int64_t pixels = int64_t{kSide} * kSide;
    auto fastest = [](auto&& run) {
        double best = 0;
        for (int r = 0; r < 3; ++r) {
            const double c0 = ThreadSeconds();
            run();
            const double t = ThreadSeconds() - c0;
            if (r == 0 || t < best) best = t;
        }
        return best;
    };
    std::vector<uint8_t> source(size_t(pixels) * 4);
    for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t((i * 2654435761u) >> 13);
    // The object: a square clip filling the buffer.
    effect_docs::Frame doc;
    effect_docs::Place(doc, effect_docs::SquareClip(doc, kSide), 0, 0, {});
    double blur = 0, object = 0, intoParent = 0, onto = 0, scaledUp = 0;
    for (auto _ : state) {
        const ListRun b = DrawList(Blurs(16), 3);
        blur = b.cpuSeconds / double(std::max<int64_t>(b.work, 1));
        object = fastest([&] {
            FrameFilterWork frame;
            ListBuffer buffer;
            buffer.Reset(kSide, kSide);
            DrawCharacterListToBuffer(doc.list, kepMatrix(), kepCxform(), buffer, 1, frame);
            benchmark::DoNotOptimize(buffer.pixels.data());
        }) / double(pixels);
        intoParent = fastest([&] {
            ListBuffer parent;
            parent.Reset(kSide, kSide);
            parent.pixels = source;
            CompositeBufferGrowing(parent, source.data(), kSide, kSide, 0, 0);
            benchmark::DoNotOptimize(parent.pixels.data());
        }) / double(pixels);
        CVGDevice device;
        device.Create(kSide, kSide);
        device.Clear();
        onto = fastest([&] { device.CompositeBuffer(source.data(), kSide, kSide, 0, 0); }) / double(pixels);
        // A glow made at a tenth, scaled up over the whole picture and put over it as the
        // renderer puts a reduced list's part (premultiplied over premultiplied).
        ListBuffer low;
        low.Reset(kSide / 10, kSide / 10);
        for (size_t i = 3; i < low.pixels.size(); i += 4) low.pixels[i] = 255;
        ReducedFilterList reduced(std::move(low), 0, 0, 10.0);
        FilterListPlan plan;
        plan.scale = 0.1, plan.reduced = true;
        std::vector<std::unique_ptr<CSWFFilter>> glow = effect_docs::ShadowAndGlow();
        FrameFilterWork frame;
        reduced.Run(glow, plan, 1, frame);
        scaledUp = fastest([&] {
            reduced.OverRows(ReducedFilterList::Part::kUnder, 0, 0, kSide, kSide, device.Bits(), device.Pitch());
            benchmark::DoNotOptimize(device.Bits());
        }) / double(pixels);
    }
    state.counters["ns_blur_pass"] = blur * 1e9;
    state.counters["ns_object_into_buffer"] = object * 1e9;
    state.counters["ns_into_parent"] = intoParent * 1e9;
    state.counters["ns_onto_picture"] = onto * 1e9;
    state.counters["ns_scaled_up"] = scaledUp * 1e9;
    state.counters["object_per_blur"] = object / blur;
    state.counters["into_parent_per_blur"] = intoParent / blur;
    state.counters["onto_picture_per_blur"] = onto / blur;
    state.counters["scaled_up_per_blur"] = scaledUp / blur;
}
BENCHMARK(BM_DrawingPassBesideABlurPass)->Unit(benchmark::kMillisecond)->Iterations(1);

// Both lists, each the fastest of three runs, and the ratio of their times.
void BM_BlurListRatio(benchmark::State& state) {
    SetFilterLogSink(&Quiet);
    const filtertest::FilterInput shortList = Blurs(16), longList = Blurs(255);
    ListRun a, b;
    for (auto _ : state) {
        a = DrawList(shortList, 3);
        b = DrawList(longList, 3);
    }
    state.counters["wall_ms_16"] = a.seconds * 1e3;
    state.counters["wall_ms_255"] = b.seconds * 1e3;
    state.counters["cpu_ms_16"] = a.cpuSeconds * 1e3;
    state.counters["cpu_ms_255"] = b.cpuSeconds * 1e3;
    state.counters["ratio"] = b.cpuSeconds / a.cpuSeconds;
    state.counters["ns_per_pass_255"] = b.cpuSeconds * 1e9 / double(std::max<int64_t>(b.work, 1));
}
BENCHMARK(BM_BlurListRatio)->Unit(benchmark::kMillisecond)->Iterations(1);

// 255 filters of one kind over the same picture, cut by the list's bound: what a pixel pass of each
// kind costs, and the processor time the whole bound would take at that cost (goal: about a
// second or less). 0 blurs, 1 glows (3 passes), 2 drop shadows, 3 bevels, 4 colour matrices.
void BM_ListOfKind(benchmark::State& state) {
    SetFilterLogSink(&Quiet);
    filtertest::FilterInput in = Blurs(0);
    for (int i = 0; i < 255; ++i) {
        switch (state.range(0)) {
            case 0: {
                auto b = std::make_unique<CSWFFilterBlur>();
                b->blurX = b->blurY = 5 << 16;
                b->flags = 1 << 3;
                in.filters.push_back(std::move(b));
                break;
            }
            case 1: {
                auto g = std::make_unique<CSWFFilterGlow>();
                g->blurX = g->blurY = 5 << 16;
                g->flags = 0x23;
                in.filters.push_back(std::move(g));
                break;
            }
            case 2:
                in.filters.push_back(std::make_unique<CSWFFilterShadow>());
                break;
            case 3:
                in.filters.push_back(std::make_unique<CSWFFilterBevel>());
                break;
            default: {
                auto m = std::make_unique<CSWFFilterAdjustColor>();
                std::fill(std::begin(m->matrix), std::end(m->matrix), 0.0f);
                for (int k = 0; k < 4; ++k) m->matrix[k * 5 + k] = 1;
                in.filters.push_back(std::move(m));
                break;
            }
        }
    }
    ListRun run;
    for (auto _ : state) run = DrawList(in, 1);
    const double perPass = run.cpuSeconds / double(std::max<int64_t>(run.work, 1));
    state.counters["work"] = double(run.work);
    state.counters["ns_per_pass"] = perPass * 1e9;
    state.counters["bound_s"] = perPass * double(kMaxFilterListWork);
}
BENCHMARK(BM_ListOfKind)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(1);

// A frame of `clips` placements of one clip (a kSide x kSide px square), each with 255 blurs.
struct FrameRun {
    double cpuSeconds = 0;
    int64_t work = 0;
    int32_t refused = 0;
};

FrameRun DrawFrame(int clips) {
    std::vector<kepShapeRecord> recs;
    const int32_t side = kSide * 20;
    recs.push_back(kepShapeRecord::StyleChange(kStyleMoveTo | kStyleFill1, 0, 1, 0, 0, 0));
    recs.push_back(kepShapeRecord::Straight(side, 0));
    recs.push_back(kepShapeRecord::Straight(0, side));
    recs.push_back(kepShapeRecord::Straight(-side, 0));
    recs.push_back(kepShapeRecord::Straight(0, -side));
    auto shape = std::make_unique<kepShape>();
    auto fill = std::make_unique<kepFillStyle>(kepFillSolid);
    fill->color = kepColor(200, 30, 30, 255);
    shape->AddFillStyle(std::move(fill));
    shape->SetRecords(recs, false);
    kepMCObj clip(std::move(shape));
    kepCharacterKey key;
    key.SetObject(&clip);
    kepCharacterList list;
    for (int i = 0; i < clips; ++i) {
        auto ch = std::make_unique<kepCharacter>(&key, kepMatrix(1, 1, 0, 0, 200 + i * 20, 200), kepCxform());
        for (int k = 0; k < 255; ++k) {
            auto b = std::make_unique<CSWFFilterBlur>();
            b->blurX = b->blurY = 5 << 16;
            b->flags = 1 << 3;
            ch->filters.push_back(std::move(b));
        }
        list.push_back(std::move(ch));
    }
    CVGDevice device;
    device.Create(kSide + 100, kSide + 40);
    device.Clear();
    const double c0 = ThreadSeconds();
    device.DrawCharacterList(list, kepMatrix(), kepCxform());
    FrameRun run{ThreadSeconds() - c0, device.FrameFilters().Spent(), device.FrameFilters().Refused()};
    benchmark::DoNotOptimize(device.Bits());
    key.SetObject(nullptr);
    return run;
}

void BM_BlurListsInOneFrameRatio(benchmark::State& state) {
    SetFilterLogSink(&Quiet);
    constexpr int kClips = 4;
    FrameRun one, a, b;
    for (auto _ : state) {
        one = DrawFrame(1);
        a = DrawFrame(kClips);
        b = DrawFrame(4 * kClips);
    }
    state.counters["ms_one_list"] = one.cpuSeconds * 1e3;
    state.counters["ms_N"] = a.cpuSeconds * 1e3;
    state.counters["ms_4N"] = b.cpuSeconds * 1e3;
    state.counters["ratio"] = b.cpuSeconds / a.cpuSeconds;
    state.counters["lists_per_frame"] = b.cpuSeconds / one.cpuSeconds;
    state.counters["work_4N"] = double(b.work);
    state.counters["refused_4N"] = double(b.refused);
}
BENCHMARK(BM_BlurListsInOneFrameRatio)->Unit(benchmark::kMillisecond)->Iterations(1);

// The frame drawn as plindoria-export draws a movie's first frame at width x height.
FrameRun DrawAtSize(const kepCharacterList& frame, int32_t width, int32_t height) {
    CVGDevice device;
    device.Create(width, height);
    device.background = kepColor(255, 255, 255, 255);
    device.Clear();
    const double sx = double(width) / effect_docs::kStageWidth, sy = double(height) / effect_docs::kStageHeight;
    device.scale = std::sqrt(sx * sy);
    const double c0 = ThreadSeconds();
    device.DrawCharacterList(frame, kepMatrix(float(sx), float(sy), 0, 0, 0, 0), kepCxform());
    FrameRun run{ThreadSeconds() - c0, device.FrameFilters().Spent(), device.FrameFilters().Refused()};
    benchmark::DoNotOptimize(device.Bits());
    return run;
}

// The frame at a small and at a large size of the export, with their times, work and refusals.
// With reps: each size the fastest of that many runs, taken in turns (on a busy machine a single
// run's time varies by more than the ratio asked for).
void AtTwoSizes(benchmark::State& state, const kepCharacterList& frame, int32_t w, int32_t h, int32_t W, int32_t H,
                int reps = 1) {
    SetFilterLogSink(&Quiet);
    FrameRun small, large;
    for (auto _ : state) {
        for (int r = 0; r < reps; ++r) {
            const FrameRun s = DrawAtSize(frame, w, h), l = DrawAtSize(frame, W, H);
            if (r == 0 || s.cpuSeconds < small.cpuSeconds) small = s;
            if (r == 0 || l.cpuSeconds < large.cpuSeconds) large = l;
        }
    }
    state.counters["ms_small"] = small.cpuSeconds * 1e3;
    state.counters["ms_large"] = large.cpuSeconds * 1e3;
    state.counters["ratio"] = large.cpuSeconds / small.cpuSeconds;
    state.counters["work_small"] = double(small.work);
    state.counters["work_large"] = double(large.work);
    state.counters["refused_small"] = double(small.refused);
    state.counters["refused_large"] = double(large.refused);
}

void BM_BlurMovieAtExportSizes(benchmark::State& state) {
    AtTwoSizes(state, effect_docs::BlurMovie()->list, 400, 400, 6000, 4364);
}
BENCHMARK(BM_BlurMovieAtExportSizes)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_NineSquareLogoAtExportSizes(benchmark::State& state) {
    AtTwoSizes(state, effect_docs::NineSquareLogo()->list, 550, 400, 5500, 4000);
}
BENCHMARK(BM_NineSquareLogoAtExportSizes)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RectangleLogoAtExportSizes(benchmark::State& state) {
    AtTwoSizes(state, effect_docs::RectangleLogo(41)->list, 550, 400, 6000, 4362, 3);
}
BENCHMARK(BM_RectangleLogoAtExportSizes)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RectangleMovieAtExportSizes(benchmark::State& state) {
    AtTwoSizes(state, effect_docs::RectangleLogo(int(state.range(0)), 3, 6, 4)->list, 550, 400, 6000, 4364, 3);
}
BENCHMARK(BM_RectangleMovieAtExportSizes)->Arg(16)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(1);

constexpr int kIniKeys = 16000;

// A language file: [main] with its entries, then [dict] with `keys` keys, or (sections) `keys`
// sections of one key each.
std::string IniText(int keys, bool sections) {
    std::string text = "[main]\r\nenabled=1\r\nlangid=0x409\r\n";
    if (!sections) text += "[dict]\r\n";
    for (int i = 0; i < keys; ++i) {
        if (sections) text += "[Section " + std::to_string(i) + "]\r\n";
        char key[16];
        std::snprintf(key, sizeof key, "Key%06d", i);  // file order is map order
        text += std::string(key) + "=the text of entry " + std::to_string(i) + "\r\n";
    }
    return text;
}

template <typename F>
double Fastest(int reps, F f) {
    double best = 0;
    for (int r = 0; r < reps; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (r == 0 || s < best) best = s;
    }
    return best;
}

// The fuzz target's checks of a loaded file of N and of 4N keys.
void BM_IniChecksRatio(benchmark::State& state) {
    const std::string small = IniText(kIniKeys, false), large = IniText(4 * kIniKeys, false);
    CIniFile a(""), b("");
    a.LoadFromBytes(small.data(), small.size());
    b.LoadFromBytes(large.data(), large.size());
    // One plain walk over the keys of each file: the floor of any check that visits every key.
    // The map's nodes are scattered over the heap, so the walk's cost per key grows as the file
    // outgrows a cache level (walk_ratio), whatever the checks do.
    auto walk = [](const CIniFile& ini) {
        size_t sum = 0;
        for (const auto& [key, value] : ini.FindSection(std::u16string_view(u"dict"), false)->values) sum += key.size();
        benchmark::DoNotOptimize(sum);
    };
    double ta = 0, tb = 0, wa = 0, wb = 0;
    bool ok = true;
    for (auto _ : state) {
        ta = Fastest(7, [&] { ok &= initest::CheckIniFile(a); });
        tb = Fastest(7, [&] { ok &= initest::CheckIniFile(b); });
        wa = Fastest(7, [&] { walk(a); });
        wb = Fastest(7, [&] { walk(b); });
    }
    if (!ok) state.SkipWithError("a check failed");
    state.counters["ms_N"] = ta * 1e3;
    state.counters["ms_4N"] = tb * 1e3;
    state.counters["ratio"] = tb / ta;
    state.counters["walk_ratio"] = wb / wa;
}
BENCHMARK(BM_IniChecksRatio)->Unit(benchmark::kMillisecond)->Iterations(1);

// A whole fuzz_ini run (loading, then the checks) of N and of 4N sections.
void BM_IniSectionsRatio(benchmark::State& state) {
    const std::string small = IniText(kIniKeys, true), large = IniText(4 * kIniKeys, true);
    auto run = [](const std::string& text) {
        CIniFile ini("");
        return ini.LoadFromBytes(text.data(), text.size()) && initest::CheckIniFile(ini);
    };
    double ta = 0, tb = 0;
    bool ok = true;
    for (auto _ : state) {
        ta = Fastest(3, [&] { ok &= run(small); });
        tb = Fastest(3, [&] { ok &= run(large); });
    }
    if (!ok) state.SkipWithError("a check failed");
    state.counters["ms_N"] = ta * 1e3;
    state.counters["ms_4N"] = tb * 1e3;
    state.counters["ratio"] = tb / ta;
}
BENCHMARK(BM_IniSectionsRatio)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
