// The sizes below follow the filters' own (render/filters.cpp) step by step; the render tests
// hold the two together on a table of records, hostile ones included.

#include "render/filterwork.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <deque>
#include <limits>
#include <mutex>

#include "render/device.h"
#include "render/filters.h"
#include "swf/swffilter.h"

namespace {

int32_t BlurSize(int32_t fixed) { return std::clamp(fixed >> 16, 0, 255); }
double RoundHalfAway(double v) { return v > 0 ? std::trunc(v + 0.5) : std::trunc(v - 0.5); }

// What a filter does to the picture: the size it makes and the passes it makes over it. capped:
// the picture it would make passes the cap, so it leaves the picture as it is (an unchanged copy).
struct Plan {
    FilterSize size;
    int64_t passes = 1;
    bool capped = false;
    FilterSize wanted;  // capped: the size it would make (sides above 10^9 are given as 10^9)
};

constexpr int64_t kPlaneSteps = 4;

Plan Made(int64_t width, int64_t height, int64_t passes) { return Plan{FilterSize{width, height}, passes, false, FilterSize{}}; }
Plan Unchanged(int32_t width, int32_t height) { return Made(width, height, 1); }
Plan Capped(int32_t width, int32_t height, double wantedWidth, double wantedHeight) {
    const auto side = [](double v) { return int64_t(std::min(v, 1e9)); };
    return Plan{FilterSize{width, height}, 1, true, FilterSize{side(wantedWidth), side(wantedHeight)}};
}

// The shadows, glows and bevels: the alpha padded by the blur's reach and the distance, one blur
// pass per pass over each plane (none when the blur is a single pixel), then padding, colouring
// and placing, which cost about kPlaneSteps blur passes a plane.
Plan Padded(int32_t width, int32_t height, int32_t blurX, int32_t blurY, int32_t passes, int32_t distance,
            bool withDistance, int32_t planes, double scale) {
    const int32_t bx = BlurSize(blurX), by = BlurSize(blurY);
    const double dd = withDistance ? std::fabs(RoundHalfAway(double(distance >> 16) * scale)) : 0.0;
    const double grow = (double(bx / 2) * passes + dd) * 2, growY = (double(by / 2) * passes + dd) * 2;
    if (!(grow < 1e9 && growY < 1e9)) return Capped(width, height, width + grow, height + growY);
    const int64_t nw = width + int64_t(grow), nh = height + int64_t(growY);
    if (!FitsFilterCap(nw, nh)) return Capped(width, height, double(nw), double(nh));
    const bool blurs = std::max(bx, 1) != 1 || std::max(by, 1) != 1;
    return Made(nw, nh, int64_t{planes} * ((blurs ? passes : 0) + kPlaneSteps));
}

Plan PlanFilter(const CSWFFilter& filter, int32_t width, int32_t height, double scale, int32_t objectHeight) {
    if (width <= 0 || height <= 0 || !FitsFilterCap(width, height)) return Unchanged(width, height);
    if (!std::isfinite(scale)) scale = 1;
    switch (filter.type) {
        case 0:
            if (const auto* f = dynamic_cast<const CSWFFilterShadow*>(&filter))
                return Padded(width, height, f->blurX, f->blurY, f->flags & 0x1F, f->distance, true, 1, scale);
            break;
        case 1:
            if (const auto* f = dynamic_cast<const CSWFFilterBlur*>(&filter)) {
                const int32_t bx = BlurSize(f->blurX), by = BlurSize(f->blurY), passes = f->flags >> 3;
                const int64_t nw = width + int64_t(bx / 2) * 2 * passes, nh = height + int64_t(by / 2) * 2 * passes;
                if (passes == 0) return Unchanged(width, height);
                if (!FitsFilterCap(nw, nh)) return Capped(width, height, double(nw), double(nh));
                // Each pass makes a picture no larger than the last one.
                return Made(nw, nh, passes);
            }
            break;
        case 2:
            if (const auto* f = dynamic_cast<const CSWFFilterGlow*>(&filter))
                return Padded(width, height, f->blurX, f->blurY, f->flags & 0x1F, 0, false, 1, scale);
            break;
        case 3:
            if (const auto* f = dynamic_cast<const CSWFFilterBevel*>(&filter))
                return Padded(width, height, f->blurX, f->blurY, f->flags & 0x0F, f->distance, true, 2, scale);
            break;
        case 4:
        case 7:
            if (const auto* f = dynamic_cast<const CSWFFilterGradientGlow*>(&filter))
                return Padded(width, height, f->blurX, f->blurY, f->flags & 0x0F, f->distance, true,
                              filter.type == 7 ? 2 : 1, scale);
            break;
        case 6:
            if (dynamic_cast<const CSWFFilterAdjustColor*>(&filter)) return Made(width, height, kColourMatrixPasses);
            break;
        case 8:
            if (const auto* f = dynamic_cast<const CSWFFilterReflection*>(&filter)) {
                const double gd = RoundHalfAway(double(std::clamp(f->distance, 0, 100)) * std::fabs(scale));
                if (!(gd < 1e9)) return Capped(width, height, width, gd);
                const int64_t h0 = std::clamp<int64_t>(objectHeight, 0, height);
                const int64_t h = height + 2 * (h0 + int64_t(gd));
                if (!FitsFilterCap(width, h)) return Capped(width, height, width, double(h));
                return Made(width, h, 1);
            }
            break;
        default:
            break;
    }
    return Unchanged(width, height);
}

std::atomic<FilterLogSink> g_sink{nullptr};

// Standard error, without the lines written lately.
void WriteToStandardError(const std::string& line) {
    static std::mutex mutex;
    static std::deque<std::string> recent;
    std::lock_guard<std::mutex> lock(mutex);
    if (std::find(recent.begin(), recent.end(), line) != recent.end()) return;
    recent.push_back(line);
    if (recent.size() > 64) recent.pop_front();
    std::fprintf(stderr, "plindoria: %s\n", line.c_str());
}

}  // namespace

FilterSize FilterResultSize(const CSWFFilter& filter, int32_t width, int32_t height, double scale, int32_t objectHeight) {
    return PlanFilter(filter, width, height, scale, objectHeight).size;
}

int64_t FilterWork(const CSWFFilter& filter, int32_t width, int32_t height, double scale, int32_t objectHeight) {
    if (width <= 0 || height <= 0) return 0;
    const Plan p = PlanFilter(filter, width, height, scale, objectHeight);
    return p.size.width * p.size.height * p.passes;  // at most 2^24 pixels x 70 passes
}

bool FilterPassesCap(const CSWFFilter& filter, int32_t width, int32_t height, double scale, int32_t objectHeight) {
    return width > 0 && height > 0 && PlanFilter(filter, width, height, scale, objectHeight).capped;
}

void FrameFilterWork::CountCut(int64_t width, int64_t height) {
    ++cut_;
    char line[200];
    std::snprintf(line, sizeof line,
                  "the effects of a nested object were cut: a %lld x %lld picture would pass the pixel cap",
                  static_cast<long long>(width), static_cast<long long>(height));
    WriteFilterLog(line);
}

FilterWorkBudget::FilterWorkBudget(const FilterWorkBounds& bounds) : own_(bounds), frame_(&own_) {}

FilterWorkBudget::FilterWorkBudget(FrameFilterWork& frame) : frame_(&frame) {}

bool FilterWorkBudget::Fits(int64_t work) const {
    const FilterWorkBounds& bounds = frame_->bounds_;
    return work >= 0 && work <= std::max<int64_t>(bounds.filter, 0) && work <= std::max<int64_t>(bounds.list, 0) - spent_ &&
           work <= std::max<int64_t>(bounds.frame, 0) - frame_->spent_;
}

bool FilterWorkBudget::Admit(const CSWFFilter& filter, int32_t width, int32_t height, double scale,
                             int32_t objectHeight, int64_t extra) {
    ++index_;
    const FilterWorkBounds& bounds = frame_->bounds_;
    const int64_t filterBound = std::max<int64_t>(bounds.filter, 0), listBound = std::max<int64_t>(bounds.list, 0),
                  frameBound = std::max<int64_t>(bounds.frame, 0);
    const int64_t work = FilterWork(filter, width, height, scale, objectHeight) + std::max<int64_t>(extra, 0);
    const char* bound = nullptr;
    int64_t spent = 0, of = 0;
    if (width > 0 && height > 0 && PlanFilter(filter, width, height, scale, objectHeight).capped) {
        bound = "the pixel cap";
        spent = spent_, of = listBound;
    } else if (work > filterBound) {
        bound = "the bound of one filter";
        spent = spent_, of = listBound;
    } else if (work > listBound - spent_) {
        bound = "the bound of its list";
        spent = spent_, of = listBound;
    } else if (work > frameBound - frame_->spent_) {
        bound = "the bound of its frame";
        spent = frame_->spent_, of = frameBound;
    }
    if (bound == nullptr) {
        spent_ += work;
        frame_->spent_ += work;
        return true;
    }
    ++refused_;
    ++frame_->refused_;
    const Plan plan = PlanFilter(filter, width, height, scale, objectHeight);
    const FilterSize size = plan.capped ? plan.wanted : plan.size;
    char line[360];
    std::snprintf(line, sizeof line,
                  "filter %d of a list (%s) left out: %lld pixel passes making a %lld x %lld picture from %d x %d "
                  "would pass %s (%lld of %lld already spent, at most %lld a filter)",
                  index_, FilterTypeName(filter.type), static_cast<long long>(work), static_cast<long long>(size.width),
                  static_cast<long long>(size.height), width, height, bound, static_cast<long long>(spent),
                  static_cast<long long>(of), static_cast<long long>(filterBound));
    WriteFilterLog(line);
    return false;
}

namespace {

// The work of the list drawn with its effects at scale / factor over an object of width x height
// pixels at the drawing scale, as render/filterlist.h draws it, filter by filter, against the
// bounds left to it; -1 when one filter would pass a bound or the cap. sharpPixelwise: colour
// matrices and reflections are also applied to the sharp object (while it is kept apart and its
// picture stays within the cap), at the drawing scale; `sharp` then tells which.
struct ListRun {
    const std::vector<std::unique_ptr<CSWFFilter>>& records;
    int64_t width, height;
    double scale;
    int64_t filterBound, listBound, frameLeft;
};

int64_t ListWorkAt(const ListRun& run, double factor, bool sharpPixelwise, std::vector<uint8_t>* sharp) {
    const double low = run.scale / factor;
    const int64_t w0 = int64_t(std::ceil(double(run.width) / factor)) + 1;
    const int64_t h0 = int64_t(std::ceil(double(run.height) / factor)) + 1;
    if (!FitsFilterCap(w0, h0)) return -1;
    int32_t w = int32_t(w0), h = int32_t(h0);
    // The object kept apart at the drawing scale, and the picture it stands for there.
    bool shown = true;
    const bool kept = FitsFilterCap(run.width, run.height);
    int64_t fullW = run.width, fullH = run.height;
    int64_t sum = 0;
    if (sharp) sharp->assign(run.records.size(), 0);
    for (size_t i = 0; i < run.records.size(); ++i) {
        if (!run.records[i]) continue;
        const std::unique_ptr<CSWFFilter> f = FilterAtScale(*run.records[i], low);
        if (FilterPassesCap(*f, w, h, low, int32_t(h0))) return -1;
        int64_t work = FilterWork(*f, w, h, low, int32_t(h0));
        const FilterSize next = FilterResultSize(*f, w, h, low, int32_t(h0));
        if (shown) {
            switch (RoleOf(*f)) {
                case FilterRole::kUnder:
                case FilterRole::kInside:
                case FilterRole::kAbove:
                    work += kLayerPasses * next.width * next.height;
                    break;
                case FilterRole::kReplace:
                    work += int64_t{w} * h;  // the layers put together
                    shown = false;
                    break;
                case FilterRole::kPixelwise: {
                    work += int64_t{w} * h;
                    // The whole picture at the drawing scale: the object's and the effects' extent.
                    fullW = std::max<int64_t>(fullW, int64_t(std::ceil(double(w + 1) * factor)));
                    fullH = std::max<int64_t>(fullH, int64_t(std::ceil(double(h + 1) * factor)));
                    bool atFull = sharpPixelwise && kept && FitsFilterCap(fullW, fullH);
                    int64_t fullWork = 0;
                    FilterSize fullNext{};
                    if (atFull) {
                        const std::unique_ptr<CSWFFilter> g = FilterAtScale(*run.records[i], run.scale);
                        const int32_t fw = int32_t(fullW), fh = int32_t(fullH), oh = int32_t(run.height);
                        atFull = !FilterPassesCap(*g, fw, fh, run.scale, oh);
                        fullWork = FilterWork(*g, fw, fh, run.scale, oh) + fullW * fullH;
                        fullNext = FilterResultSize(*g, fw, fh, run.scale, oh);
                    }
                    if (atFull) {
                        work += fullWork;
                        fullW = fullNext.width, fullH = fullNext.height;
                        if (sharp) (*sharp)[i] = 1;
                    } else {
                        shown = false;
                    }
                    break;
                }
                case FilterRole::kNone:
                    break;
            }
        }
        if (work > run.filterBound || work > run.listBound - sum || work > run.frameLeft - sum) return -1;
        sum += work;
        w = int32_t(next.width), h = int32_t(next.height);
    }
    return sum;
}

// The factor of the canvas's 100 % (or 1 when the drawing scale is lower).
double CanvasFactor(double scale) { return std::max(1.0, scale); }

}  // namespace

int64_t CanvasListWork(const std::vector<std::unique_ptr<CSWFFilter>>& records, int64_t width, int64_t height,
                       double scale) {
    if (width <= 0 || height <= 0 || !(scale > 0) || !std::isfinite(scale)) return 0;
    const int64_t none = std::numeric_limits<int64_t>::max() / 4;
    // Each filter counted as far as the cap lets it: a list past the cap is refused all the same.
    const ListRun run{records, width, height, scale, none, none, none};
    const int64_t work = ListWorkAt(run, CanvasFactor(scale), false, nullptr);
    return work < 0 ? kMaxFilterListWork : std::min(work, kMaxFilterListWork);
}

void FrameFilterWork::ShareOut(int64_t canvasWork) { canvasWork_ = std::max<int64_t>(canvasWork, 0); }

int64_t FrameFilterWork::Allowance(int64_t listCanvasWork) const {
    const int64_t bound = std::max<int64_t>(bounds_.frame, 0), left = bound - spent_;
    if (canvasWork_ <= 0) return left;
    const double share = double(std::max<int64_t>(listCanvasWork, 0)) * double(bound) / double(canvasWork_);
    return std::min<int64_t>(left, int64_t(std::min(share, 9e18)));
}

FilterListPlan PlanFilterList(const std::vector<std::unique_ptr<CSWFFilter>>& records, int64_t width, int64_t height,
                              double scale, const FrameFilterWork& frame) {
    FilterListPlan plan;
    plan.scale = scale;
    if (width <= 0 || height <= 0 || !(scale > 0) || !std::isfinite(scale)) return plan;
    const FilterWorkBounds& b = frame.Bounds();
    const ListRun run{records, width, height, scale, std::max<int64_t>(b.filter, 0), std::max<int64_t>(b.list, 0),
                      frame.Allowance(CanvasListWork(records, width, height, scale))};
    // The whole list at the drawing scale, as RunFilterList draws it.
    if (FitsFilterCap(width, height)) {
        bool fits = true;
        int32_t w = int32_t(width), h = int32_t(height);
        int64_t sum = 0;
        for (const auto& r : records) {
            if (!r) continue;
            const std::unique_ptr<CSWFFilter> f = FilterAtScale(*r, scale);
            const int64_t work = FilterWork(*f, w, h, scale, int32_t(height));
            if (FilterPassesCap(*f, w, h, scale, int32_t(height)) || work > run.filterBound ||
                work > run.listBound - sum || work > run.frameLeft - sum) {
                fits = false;
                break;
            }
            sum += work;
            const FilterSize next = FilterResultSize(*f, w, h, scale, int32_t(height));
            w = int32_t(next.width), h = int32_t(next.height);
        }
        if (fits) return plan;
    }
    // The lowest scale: the canvas's 100 %, or below it as far as the object's picture needs to
    // come within the cap.
    const double capFactor = std::max(std::sqrt(double(width) * double(height) / double(kMaxFilterPixels)),
                                      double(std::max(width, height)) / double(kMaxDeviceSide - 2)) *
                             1.01;
    const double lowest = std::max({1.0, scale, capFactor > 1.0 ? capFactor : 1.0});
    if (lowest <= 1.0) return plan;  // drawn at or below 100 %: the budget leaves out what it must
    std::vector<double> factors;
    for (int i = 1; std::pow(2.0, i / 4.0) < lowest; ++i) factors.push_back(std::pow(2.0, i / 4.0));
    factors.push_back(lowest);
    plan.reduced = true;
    for (bool sharpPixelwise : {true, false}) {
        for (double k : factors) {
            if (ListWorkAt(run, k, sharpPixelwise, &plan.sharp) >= 0) {
                plan.scale = scale / k;
                return plan;
            }
        }
    }
    plan.scale = scale / lowest;
    plan.sharp.assign(records.size(), 0);
    return plan;
}

const char* FilterTypeName(uint8_t type) {
    static const char* const kNames[] = {"drop shadow", "blur",        "glow",          "bevel",     "gradient glow",
                                         "convolution", "colour matrix", "gradient bevel", "reflection"};
    return type < std::size(kNames) ? kNames[type] : "unknown filter";
}

void SetFilterLogSink(FilterLogSink sink) { g_sink.store(sink); }

void WriteFilterLog(const std::string& line) {
    if (FilterLogSink sink = g_sink.load()) {
        sink(line);
    } else {
        WriteToStandardError(line);
    }
}
