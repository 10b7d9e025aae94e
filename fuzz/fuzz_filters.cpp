// Bitmap filters and the reflection on a small bitmap, with filter records from arbitrary bytes
// (tests/support/filter_input.h says how the bytes are taken), drawn as the renderer draws a
// filtered clip: each filter only when the work budget admits it. Every result stays inside the
// buffer cap and has the size the work count foresaw, and the work admitted stays inside its
// bounds.
//
// An input whose admitted work would pass kFuzzListWork is passed over before anything is
// drawn: a list near the renderer's own bounds takes seconds under the fuzzer's instrumentation,
// and the fuzzer would spend its time on a few such inputs instead of many small ones. What the
// renderer refuses costs nothing and still runs, so the refusals are fuzzed too.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "render/filters.h"
#include "render/filterwork.h"
#include "tests/support/filter_input.h"

namespace {

void Quiet(const std::string&) {}

// The admitted work (pixel passes) one input may ask for: about a hundred thousand keeps every
// input within milliseconds in the fuzzing build.
constexpr int64_t kFuzzListWork = int64_t{1} << 17;

// The work the renderer would admit for the list and the reflection, counted as it counts it
// while drawing (each filter on the size the one before it made), without drawing anything.
int64_t AdmittedWork(const filtertest::FilterInput& in) {
    FilterWorkBudget probe;
    int32_t width = in.width, height = in.height;
    auto count = [&](const CSWFFilter& f) {
        if (!probe.Admit(f, width, height, in.scale, in.height)) return;
        const FilterSize next = FilterResultSize(f, width, height, in.scale, in.height);
        width = int32_t(next.width), height = int32_t(next.height);
    };
    for (const auto& f : in.filters)
        if (f) count(*f);
    count(in.reflection);
    return probe.Spent();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 9) return 0;
    SetFilterLogSink(&Quiet);
    const filtertest::FilterInput in = filtertest::DecodeFilterInput(data, size);
    if (in.pixels.empty() || AdmittedWork(in) > kFuzzListWork) return 0;
    FilterWorkBudget budget;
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
        if (FilterWork(*s.filter, s.inWidth, s.inHeight, in.scale, in.height) > kMaxFilterWork) __builtin_trap();
    });
    if (budget.Spent() > kMaxFilterListWork) __builtin_trap();
    return 0;
}
