#pragma once
// The bitmap-filter fuzz input, shared by the fuzz target, the render tests and the filter
// benchmark: byte 0 and 1 give the bitmap size (1 … 24 each), byte 2 the scale, bytes 3 … 8 a
// reflection record (three signed 16-bit values), the rest an SWF filter list. Pixels repeat the
// input's bytes.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "render/filters.h"
#include "platform/errors.h"
#include "render/filterwork.h"
#include "swf/swffilter.h"
#include "swf/swfrecords.h"

namespace filtertest {

// The bounds the filters fuzz run draws at (fuzz/fuzz_filters.cpp): a list of a quarter of a
// million pixel passes keeps every input within milliseconds under the fuzzer's instrumentation.
inline constexpr FilterWorkBounds kFuzzRunBounds{int64_t{1} << 17, int64_t{1} << 18, int64_t{1} << 18, int64_t{1} << 14};

// A blur record of size x size px (a whole number) in `passes` passes.
inline std::unique_ptr<CSWFFilter> Blur(int32_t size, int32_t passes) {
    auto b = std::make_unique<CSWFFilterBlur>();
    b->blurX = b->blurY = size * 65536;
    b->flags = uint8_t(passes << 3);
    return b;
}

struct FilterInput {
    int32_t width = 0, height = 0;
    double scale = 1;
    std::vector<uint8_t> pixels;
    CSWFFilterReflection reflection;
    std::vector<std::unique_ptr<CSWFFilter>> filters;
};

// Null bytes or fewer than 9: an empty input (no pixels). Never throws for any bytes.
inline FilterInput DecodeFilterInput(const uint8_t* data, size_t size) {
    FilterInput in;
    if (data == nullptr || size < 9) return in;
    in.width = 1 + data[0] % 24, in.height = 1 + data[1] % 24;
    static const double kScales[] = {1.0, 2.0, 10.0, 0.05};
    in.scale = kScales[data[2] % 4];
    in.pixels.resize(size_t(in.width) * size_t(in.height) * 4);
    for (size_t i = 0; i < in.pixels.size(); ++i) in.pixels[i] = data[(i * 7 + 3) % size];
    in.reflection.height = int16_t(data[3] | data[4] << 8);
    in.reflection.opacity = int16_t(data[5] | data[6] << 8);
    in.reflection.distance = int16_t(data[7] | data[8] << 8);
    // As the movie parser reads a list: what its bytes cut short keeps the records read so far,
    // and a list without even its count byte (SwfOverrun, the reader's error) has none.
    SwfCursor cursor(data + 9, size - 9);
    try {
        ReadFilterList(cursor, in.filters);
    } catch (const DamagedDataError&) {
    }
    return in;
}

// One step of a list as drawn: the filter, the size it was given, whether the budget let it
// through, and the picture it left.
struct FilterStep {
    const CSWFFilter* filter = nullptr;
    int32_t inWidth = 0, inHeight = 0;
    bool admitted = false;
    int32_t width = 0, height = 0;
    const std::vector<uint8_t>* pixels = nullptr;
};

// The list, then the reflection, as the renderer draws a filtered clip: each filter only when
// the budget admits it, applied in place with buffers shared over the list (ApplyFilterInPlace).
// `step` hears every filter; the final picture is returned with its size.
inline std::vector<uint8_t> ApplyFilterInput(const FilterInput& in, FilterWorkBudget& budget, int32_t& width,
                                             int32_t& height,
                                             const std::function<void(const FilterStep&)>& step = nullptr) {
    std::vector<uint8_t> px = in.pixels;
    width = in.width, height = in.height;
    if (px.empty()) return px;
    FilterScratch scratch;
    auto apply = [&](const CSWFFilter& f) {
        FilterStep s{&f, width, height, budget.Admit(f, width, height, in.scale, in.height)};
        if (s.admitted) ApplyFilterInPlace(px, width, height, f, in.width, in.height, in.scale, scratch);
        s.width = width, s.height = height, s.pixels = &px;
        if (step) step(s);
    };
    for (const auto& f : in.filters)
        if (f) apply(*f);
    apply(in.reflection);
    return px;
}

}  // namespace filtertest
