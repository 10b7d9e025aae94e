#pragma once
// Bitmap filters of placed characters: drop shadow, blur, glow, bevel, gradient glow, gradient
// bevel and colour matrix on 32-bit bitmaps (bytes blue, green, red, alpha; straight colour; rows
// top-down like the device, so a 45-degree shadow falls right and down, and a bevel's shadow
// side lies in the direction of its angle). Each call returns a new bitmap and its size; the
// input stays the caller's.
//
// Hostile records are bounded: blur sizes are clamped to 0 … 255, sizes are computed in 64 bits,
// and a result larger than kMaxFilterPixels (or a side beyond kMaxDeviceSide) is not made: the
// filter is then skipped and the result is an unchanged copy of the input. The drawing never asks
// for one (render/filterwork.h: such a filter is made at a lower scale, or left out and counted).
//
// Thread safety: no shared state but two constant tables of the compositing, made on first use
// (by whichever thread comes first, the others waiting); calls on different bitmaps run in
// parallel.

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class CSWFFilter;
class CSWFFilterGradientGlow;

inline constexpr int64_t kMaxFilterPixels = int64_t{1} << 24;  // 64 MiB of pixels
// Whether a w x h picture is within the filters' pixel cap and the device's side limit.
bool FitsFilterCap(int64_t w, int64_t h);

// The filter as drawn at the scale: blur sizes follow the scale, rounded and clamped to
// 0 … 255 (the distance is scaled by the filter itself). Scale 1, 0, a negative or an infinite
// scale leave the record as it is.
std::unique_ptr<CSWFFilter> FilterAtScale(const CSWFFilter& filter, double scale);
// Each filter of the list at the scale; null entries are dropped.
std::vector<std::unique_ptr<CSWFFilter>> FiltersAtScale(const std::vector<std::unique_ptr<CSWFFilter>>& filters,
                                                        double scale);

// What a filter does to the picture it is given, for drawing its effect apart from the object
// (render/filterlist.h).
enum class FilterRole : uint8_t {
    kNone,       // leaves the picture as it is (the convolution filter, unknown types)
    kUnder,      // a smooth effect put under the picture: an outer drop shadow, glow, bevel,
                 // gradient glow or gradient bevel
    kInside,     // a smooth effect put over the picture and cut to it: an inner one
    kAbove,      // a smooth effect put over the whole picture: a bevel on top
    kReplace,    // a smooth picture in place of the given one: the blur, a knockout, a shadow
                 // that hides its object
    kPixelwise,  // the colour matrix and the reflection, which are not smooth
};
FilterRole RoleOf(const CSWFFilter& filter);

// For a filter of role kUnder, kInside or kAbove: the effect alone, as the filter makes it before
// it puts the picture on it or cuts it to the picture (straight colour, the picture's frame
// centred in it); width and height become its size. Empty, sizes unchanged, when the filter
// would leave the picture as it is (past the cap) or has another role.
std::vector<uint8_t> ApplyFilterEffect(const uint8_t* pixels, int32_t& width, int32_t& height,
                                       const CSWFFilter& filter, double scale);

// The filter applied to a width x height bitmap; width and height become the result's size.
// The convolution filter and unknown types give an unchanged copy.
std::vector<uint8_t> ApplySWFFilter(const uint8_t* pixels, int32_t& width, int32_t& height, const CSWFFilter& filter,
                                    double scale);

// What the filters of one list keep from one filter to the next: a spare picture buffer and the
// blurs' and effects' working rows. A list of many filters then reuses its memory: fresh memory
// (and its page faults) is taken only as the picture grows. One for each list being drawn.
class FilterScratch {
public:
    FilterScratch();
    ~FilterScratch();
    FilterScratch(const FilterScratch&) = delete;
    FilterScratch& operator=(const FilterScratch&) = delete;

    struct Parts;  // render/filters.cpp
    Parts& parts() { return *parts_; }

private:
    std::unique_ptr<Parts> parts_;
};

// The filter applied to the width x height picture in place, as ApplySWFFilter (type 8, the
// reflection: as ApplyReflectionEffect of an object of objectWidth x objectHeight) would make it:
// the same bytes, width and height become the result's size. A blur, shadow, glow or bevel makes
// its picture in the scratch's spare buffer (which then trades places with the picture's), a
// colour matrix works on the picture itself, and a filter that leaves the picture unchanged costs
// nothing. A picture whose size is not
// width x height x 4 bytes is left as it is.
void ApplyFilterInPlace(std::vector<uint8_t>& pixels, int32_t& width, int32_t& height, const CSWFFilter& filter,
                        int32_t objectWidth, int32_t objectHeight, double scale, FilterScratch& scratch);

// Gradient stops in use: colours as in the records (red in the low byte), ratios ascending.
struct GradientRamp {
    std::vector<uint32_t> colors;
    std::vector<int32_t> ratios;
};

// Sorts the stops by ratio, ascending (a stable exchange order: sorting again changes nothing).
// Only the first min(colours, ratios) stops take part.
void SortGradientStops(std::vector<uint32_t>& colors, std::vector<uint8_t>& ratios);
void SortGradientStops(CSWFFilterGradientGlow& filter);
// The record's stops sorted, as a ramp; the record stays as it is.
GradientRamp SortedStops(const CSWFFilterGradientGlow& filter);

// The gradient bevel's two ramps from its sorted stops, split at ratio 128: the first (shadow
// side) runs from the middle down to the first stop, the second (highlight side) from the middle
// up to the last; both begin at ratio 0 at the middle (a transparent black stop when no stop
// sits at 128 exactly).
std::pair<GradientRamp, GradientRamp> SplitRamp(const GradientRamp& sorted);

// The 256-entry colour table of a ramp, indexed by mask value: four bytes blue, green, red,
// alpha per entry. Pairs of stops less than 2 apart add nothing; past the last pair the last
// colour repeats up to 255; entries no stop covers are transparent black.
std::array<uint32_t, 256> BuildRampTable(const GradientRamp& ramp);

class CSWFFilterReflection;

// The reflection below the bitmap: the result keeps the width and has the height
// h + 2 x (objectHeight + gap) with the picture in the middle and the fading mirror in the bottom
// rows. objectHeight is the height before any filter of the list. Height and opacity percentages
// and the gap are clamped to 0 … 100; a result past the cap is not made (an unchanged copy).
std::vector<uint8_t> ApplyReflectionEffect(const uint8_t* pixels, int32_t& width, int32_t& height,
                                           const CSWFFilterReflection& filter, int32_t objectWidth,
                                           int32_t objectHeight, double scale);
