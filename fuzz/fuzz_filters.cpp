// Bitmap filters and the reflection on a small bitmap, with filter records from arbitrary bytes
// (tests/support/filter_input.h says how the bytes are taken), drawn as the renderer draws a
// filtered clip: each filter only when the work budget admits it. Every result stays inside the
// buffer cap and has the size the work count foresaw, and the work admitted stays inside its
// bounds. The same list is then drawn as a list past its bounds is (render/filterlist.h): its
// effects made at half the scale from the bitmap, the object kept apart at twice its size, and
// rows of the picture put together; its filters too stay inside the bounds, and the frame's count
// passes them only by the passes that put the list's layers together (render/filterwork.h).
//
// The only bounds are the renderer's own (FilterWorkBounds, render/filterwork.h), and what they
// leave out costs nothing. The fuzz run draws at a small setting of them
// (filtertest::kFuzzRunBounds): a list at the program's bounds takes seconds under the fuzzer's
// instrumentation, and the fuzzer would spend its time on a few such inputs instead of many small
// ones. Its refusals are fuzzed all the same, at the smaller bounds. The replay of the corpus in
// the tests draws each input at the program's bounds, so the findings that reach them are drawn as
// the program draws them, and then at the fuzz run's, so that what the fuzz run found at its
// bounds is found again there. An input too short to hold a bitmap draws nothing and is rejected
// (-1: libFuzzer keeps it out of the corpus, and the replay of the seed corpus fails on it).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/filterlist.h"
#include "render/filters.h"
#include "render/filterwork.h"
#include "tests/support/filter_input.h"

namespace {

void Quiet(const std::string&) {}

void Draw(const uint8_t* data, const filtertest::FilterInput& in, const FilterWorkBounds& bounds) {
    FilterWorkBudget budget(bounds);
    int32_t width = 0, height = 0;
    filtertest::ApplyFilterInput(in, budget, width, height, [&](const filtertest::FilterStep& s) {
        if (int64_t{s.width} * s.height > kMaxFilterPixels || s.pixels->size() != size_t(s.width) * size_t(s.height) * 4)
            __builtin_trap();
        if (!s.admitted) {
            if (s.width != s.inWidth || s.height != s.inHeight) __builtin_trap();
            return;
        }
        const FilterSize foreseen = FilterResultSize(*s.filter, s.inWidth, s.inHeight, in.scale, in.height);
        if (foreseen.width != s.width || foreseen.height != s.height) __builtin_trap();
        if (FilterWork(*s.filter, s.inWidth, s.inHeight, in.scale, in.height) > bounds.filter) __builtin_trap();
    });
    if (budget.Spent() > bounds.list) __builtin_trap();

    // The list with its effects at half the scale, over the bitmap as the lower scale's picture
    // and the bitmap at twice its size as the object's.
    ListBuffer low, full;
    low.Reset(in.width, in.height);
    low.pixels = in.pixels;
    full.Reset(in.width * 2, in.height * 2);
    for (int32_t y = 0; y < full.height; ++y)
        for (int32_t x = 0; x < full.width; ++x)
            for (int k = 0; k < 4; ++k)
                full.pixels[size_t((y * full.width + x) * 4 + k)] = in.pixels[size_t(((y / 2) * in.width + x / 2) * 4 + k)];
    std::vector<std::unique_ptr<CSWFFilter>> records;
    for (const auto& f : in.filters)
        if (f) records.push_back(f->Clone());
    records.push_back(in.reflection.Clone());
    FilterListPlan plan;
    plan.scale = in.scale / 2, plan.reduced = true;
    plan.sharp.assign(records.size(), uint8_t(data[2] >> 7));
    FrameFilterWork frame(bounds);
    ReducedFilterList reduced(std::move(low), 0, 0, 2.0);
    reduced.KeepObject(std::move(full), 0, 0);
    FilterWorkBudget listWork(frame);
    reduced.Run(records, plan, in.scale, listWork);
    // Its filters are admitted within the list's bound and what is left of the frame's, of which
    // nothing else has been spent.
    if (listWork.Spent() > std::min(bounds.list, frame.Bound())) __builtin_trap();
    // What the list counts after its filters, putting together the layers it made, is never
    // refused, and the frame's count may pass its bound by it: a drawing pass for every two pixels
    // of at most four layers, none larger than the object at the lower scale or the largest
    // picture a filter made (whose admitted work counted each of its pixels at least once).
    const int64_t largest = std::max<int64_t>(int64_t{in.width} * in.height, listWork.Spent());
    if (frame.Spent() - listWork.Spent() > DrawingPasses(4 * largest)) __builtin_trap();
    // A few rows of the picture, at most 4096 pixels of each.
    const PixelRect extent = reduced.Extent(ReducedFilterList::Part::kAll);
    if (!extent.Empty()) {
        const int32_t w = int32_t(std::min<int64_t>(extent.Width(), 4096));
        std::vector<uint8_t> row(size_t(w) * 4);
        for (const int64_t y : {extent.y0, (extent.y0 + extent.y1) / 2, extent.y1 - 1})
            reduced.StraightRows(ReducedFilterList::Part::kAll, extent.x0, y, w, 1, row.data());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetFilterLogSink(&Quiet);
    const filtertest::FilterInput in = filtertest::DecodeFilterInput(data, size);
    if (in.pixels.empty()) return -1;
#ifndef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION  // the replay (cmake/Plindoria.cmake)
    Draw(data, in, FilterWorkBounds{});
#endif
    Draw(data, in, filtertest::kFuzzRunBounds);
    return 0;
}
