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

namespace {

constexpr int64_t kNoLimit = std::numeric_limits<int64_t>::max() / 4;

int64_t SaturatingAdd(int64_t a, int64_t b) { return a > kNoLimit - b ? kNoLimit : a + b; }

// The bucket of a cost of at least 1: an eighth of the octave it lies in.
int BucketOf(int64_t v) {
    const int e = 63 - __builtin_clzll(uint64_t(v));
    const int sub = e >= 3 ? int((v >> (e - 3)) & 7) : int((v << (3 - e)) & 7);
    return e * 8 + sub;
}

// The smallest cost of a bucket, and the first of the next one.
int64_t BucketLow(int b) {
    const int e = b / 8, sub = b % 8;
    return e >= 3 ? (int64_t{8 + sub} << (e - 3)) : std::max<int64_t>(int64_t{8 + sub} >> (3 - e), 1);
}
int64_t BucketHigh(int b) { return b + 1 < 64 * 8 ? BucketLow(b + 1) : kNoLimit; }

}  // namespace

void CanvasCosts::Add(int64_t work) {
    if (work <= 0) return;
    work = std::min(work, kNoLimit);
    const int b = BucketOf(work);
    ++counts_[b];
    sums_[b] = SaturatingAdd(sums_[b], work);
    total_ = SaturatingAdd(total_, work);
    ++count_;
}

int64_t CanvasCosts::CappedTotal(int64_t cap) const {
    cap = std::max<int64_t>(cap, 0);
    int64_t sum = 0;
    for (int b = 0; b < kBuckets; ++b) {
        if (counts_[b] == 0) continue;
        const int64_t capped = counts_[b] > kNoLimit / std::max<int64_t>(cap, 1) ? kNoLimit : counts_[b] * cap;
        // Every cost of the bucket below the cap: their sum; above it: the cap each; across it,
        // the smaller of the two, which is never less than what the cap leaves of them.
        const int64_t part = BucketHigh(b) - 1 <= cap ? sums_[b] : BucketLow(b) >= cap ? capped : std::min(sums_[b], capped);
        sum = SaturatingAdd(sum, part);
    }
    return sum;
}

int64_t CanvasCosts::CapFor(int64_t bound) const {
    if (total_ <= bound) return kNoLimit;
    int64_t lo = 0, hi = kNoLimit;  // CappedTotal(lo) <= bound < CappedTotal(hi)
    if (bound < 0) return 0;
    while (hi - lo > 1) {
        const int64_t mid = lo + (hi - lo) / 2;
        if (CappedTotal(mid) <= bound) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    return lo;
}

int64_t FrameFilterWork::Bound() const { return SaturatingAdd(std::max<int64_t>(bounds_.frame, 0), allowance_); }

int64_t FrameFilterWork::Left() const { return std::max<int64_t>(Bound() - spent_, 0); }

void FrameFilterWork::Charge(int64_t passes) {
    if (passes > 0) spent_ = SaturatingAdd(spent_, passes);
}

void FrameFilterWork::Measure(const CanvasCosts& costs, const std::vector<int64_t>& held) {
    measured_ = true;
    held_ = int64_t(held.size());
    allowance_ = 0;
    const int64_t per = std::max<int64_t>(bounds_.perList, 0);
    for (int64_t c : held) {
        c = std::max<int64_t>(c, 0);
        allowance_ = SaturatingAdd(allowance_, c >= per / kListAllowanceFactor ? per : c * kListAllowanceFactor);
    }
    cap_ = costs.CapFor(Bound());
    cappedTotal_ = cap_ >= kNoLimit ? costs.Total() : costs.CappedTotal(cap_);
}

int64_t FrameFilterWork::CanvasCap(int64_t canvasWork) const {
    canvasWork = std::max<int64_t>(canvasWork, 0);
    return measured_ ? std::min(canvasWork, cap_) : canvasWork;
}

int64_t FrameFilterWork::Allowance(int64_t canvasWork) const {
    const int64_t left = Left();
    if (!measured_ || cappedTotal_ <= 0) return left;
    // The bound shared out by what each list may spend at 100 %: never less than that.
    const double share = double(CanvasCap(canvasWork)) * std::max(1.0, double(Bound()) / double(cappedTotal_));
    return std::min<int64_t>(left, int64_t(std::min(share, 9e18)));
}

bool FilterAdmission::Any() const {
    return std::any_of(drawn.begin(), drawn.end(), [](uint8_t d) { return d != 0; });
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

FilterWorkBudget::FilterWorkBudget(FrameFilterWork& frame, const FilterAdmission* admission)
    : frame_(&frame), admission_(admission) {}

bool FilterWorkBudget::Fits(int64_t work) const {
    const FilterWorkBounds& bounds = frame_->bounds_;
    if (admission_ != nullptr) return work >= 0 && work <= frame_->Left();
    return work >= 0 && work <= std::max<int64_t>(bounds.filter, 0) && work <= std::max<int64_t>(bounds.list, 0) - spent_ &&
           work <= frame_->Left();
}

bool FilterWorkBudget::Draws(size_t record) const { return admission_ == nullptr || admission_->Drawn(record); }

bool FilterWorkBudget::Admit(const CSWFFilter& filter, int32_t width, int32_t height, double scale,
                             int32_t objectHeight, int64_t extra) {
    return Admit(size_t(index_), filter, width, height, scale, objectHeight, extra);
}

bool FilterWorkBudget::Admit(size_t record, const CSWFFilter& filter, int32_t width, int32_t height, double scale,
                             int32_t objectHeight, int64_t extra) {
    index_ = int32_t(std::min<size_t>(record, INT32_MAX - 1)) + 1;
    if (admission_ != nullptr && !admission_->Drawn(record)) {
        LeaveOut(record, filter);
        return false;
    }
    const FilterWorkBounds& bounds = frame_->bounds_;
    const int64_t filterBound = std::max<int64_t>(bounds.filter, 0), listBound = std::max<int64_t>(bounds.list, 0);
    const int64_t work = FilterWork(filter, width, height, scale, objectHeight) + std::max<int64_t>(extra, 0);
    const char* bound = nullptr;
    int64_t spent = 0, of = 0;
    if (width > 0 && height > 0 && PlanFilter(filter, width, height, scale, objectHeight).capped) {
        bound = "the pixel cap";
        spent = spent_, of = listBound;
    } else if (admission_ == nullptr && work > filterBound) {
        bound = "the bound of one filter";
        spent = spent_, of = listBound;
    } else if (admission_ == nullptr && work > listBound - spent_) {
        bound = "the bound of its list";
        spent = spent_, of = listBound;
    } else if (work > frame_->Left()) {
        bound = "the bound of its frame";
        spent = frame_->spent_, of = frame_->Bound();
    }
    if (bound == nullptr) {
        spent_ += work;
        frame_->spent_ = SaturatingAdd(frame_->spent_, work);
        return true;
    }
    return Refuse(index_, filter, width, height, scale, objectHeight, work, bound, spent, of);
}

void FilterWorkBudget::LeaveOut(size_t record, const CSWFFilter& filter) {
    const int32_t index = int32_t(std::min<size_t>(record, INT32_MAX - 1)) + 1;
    if (admission_ != nullptr && !admission_->Drawn(record) && record < admission_->why.size() &&
        !admission_->why[record].empty()) {
        ++refused_;
        ++frame_->refused_;
        WriteFilterLog(admission_->why[record]);
        return;
    }
    ++refused_;
    ++frame_->refused_;
    char line[240];
    std::snprintf(line, sizeof line,
                  "filter %d of a list (%s) left out: the list would pass the bound of its frame (%lld of %lld "
                  "already spent)",
                  index, FilterTypeName(filter.type), static_cast<long long>(frame_->spent_),
                  static_cast<long long>(frame_->Bound()));
    WriteFilterLog(line);
}

bool FilterWorkBudget::Refuse(int32_t index, const CSWFFilter& filter, int32_t width, int32_t height, double scale,
                              int32_t objectHeight, int64_t work, const char* bound, int64_t spent, int64_t of) {
    ++refused_;
    ++frame_->refused_;
    const Plan plan = PlanFilter(filter, width, height, scale, objectHeight);
    const FilterSize size = plan.capped ? plan.wanted : plan.size;
    char line[360];
    std::snprintf(line, sizeof line,
                  "filter %d of a list (%s) left out: %lld pixel passes making a %lld x %lld picture from %d x %d "
                  "would pass %s (%lld of %lld already spent, at most %lld a filter)",
                  index, FilterTypeName(filter.type), static_cast<long long>(work), static_cast<long long>(size.width),
                  static_cast<long long>(size.height), width, height, bound, static_cast<long long>(spent),
                  static_cast<long long>(of), static_cast<long long>(std::max<int64_t>(frame_->bounds_.filter, 0)));
    WriteFilterLog(line);
    return false;
}

namespace {

// A list drawn with its effects at scale / factor over an object of width x height pixels at the
// drawing scale (only the filters the admission draws), against the bounds left to it.
struct ListRun {
    const std::vector<std::unique_ptr<CSWFFilter>>& records;
    const FilterAdmission* admission;
    int64_t width, height;
    double scale;
    int64_t filterBound, listBound, frameLeft;
    int64_t composited;  // the most pixels a picture put onto the target covers; 0: no limit
};

bool Skipped(const ListRun& run, size_t i) {
    return !run.records[i] || (run.admission != nullptr && !run.admission->Drawn(i));
}

int64_t Composited(const ListRun& run, double pixels) {
    const int64_t p = int64_t(std::min(pixels, 1e18));
    return run.composited > 0 ? std::min(p, run.composited) : p;
}

// The work of the list drawn whole at the drawing scale, as RunFilterList draws it: its filters,
// the object drawn into the list's buffer and the result composited; -1 when a filter would pass
// the bound of one filter, the list's bound or the cap, or the whole what the frame allows it.
int64_t WholeListWork(const ListRun& run) {
    if (!FitsFilterCap(run.width, run.height)) return -1;
    int32_t w = int32_t(run.width), h = int32_t(run.height);
    int64_t sum = 0;
    for (size_t i = 0; i < run.records.size(); ++i) {
        if (Skipped(run, i)) continue;
        const std::unique_ptr<CSWFFilter> f = FilterAtScale(*run.records[i], run.scale);
        const int64_t work = FilterWork(*f, w, h, run.scale, int32_t(run.height));
        if (FilterPassesCap(*f, w, h, run.scale, int32_t(run.height)) || work > run.filterBound ||
            work > run.listBound - sum)
            return -1;
        sum += work;
        const FilterSize next = FilterResultSize(*f, w, h, run.scale, int32_t(run.height));
        w = int32_t(next.width), h = int32_t(next.height);
    }
    sum += ObjectIntoBuffer(run.width * run.height) + DrawingPasses(Composited(run, double(w) * double(h)));
    return sum <= run.frameLeft ? sum : -1;
}

// The work of the list drawn with its effects at scale / factor, as render/filterlist.h draws it,
// filter by filter, with the passes that make no effect (the object drawn at the lower scale and,
// when kept apart, at the drawing scale; the layers' premultiplied copies; the picture scaled up
// onto the target, in one part or in the parts under and over the object); -1 when one filter
// would pass a bound or the cap, or the whole what the frame allows it. sharpPixelwise: colour
// matrices and reflections are also applied to the sharp object (while it is kept apart and its
// picture stays within the cap), at the drawing scale; `sharp` then tells which.
int64_t ListWorkAt(const ListRun& run, double factor, bool sharpPixelwise, std::vector<uint8_t>* sharp) {
    const double low = run.scale / factor;
    const int64_t w0 = int64_t(std::ceil(double(run.width) / factor)) + 1;
    const int64_t h0 = int64_t(std::ceil(double(run.height) / factor)) + 1;
    if (!FitsFilterCap(w0, h0)) return -1;
    int32_t w = int32_t(w0), h = int32_t(h0);
    // The object kept apart at the drawing scale, and the picture it stands for there.
    bool shown = true, inside = false, atFullAny = false;
    const bool kept = FitsFilterCap(run.width, run.height);
    int64_t fullW = run.width, fullH = run.height;
    int64_t sum = 0;
    if (sharp) sharp->assign(run.records.size(), 0);
    for (size_t i = 0; i < run.records.size(); ++i) {
        if (Skipped(run, i)) continue;
        const std::unique_ptr<CSWFFilter> f = FilterAtScale(*run.records[i], low);
        if (FilterPassesCap(*f, w, h, low, int32_t(h0))) return -1;
        int64_t work = FilterWork(*f, w, h, low, int32_t(h0));
        const FilterSize next = FilterResultSize(*f, w, h, low, int32_t(h0));
        if (shown) {
            switch (RoleOf(*f)) {
                case FilterRole::kInside:
                case FilterRole::kAbove:
                    inside = true;
                    [[fallthrough]];
                case FilterRole::kUnder:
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
                        atFullAny = true;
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
    // The passes that make no effect.
    const bool apart = kept && (inside || atFullAny);
    int64_t drawing = ObjectIntoBuffer(w0 * h0) + 2 * DrawingPasses(int64_t{w} * h);
    if (apart) drawing += ObjectIntoBuffer(run.width * run.height);
    const int64_t picture = Composited(run, std::ceil(double(w) * factor) * std::ceil(double(h) * factor));
    drawing += DrawingPasses(picture) * (apart || !shown || !inside ? 1 : 2);
    if (drawing > run.frameLeft - sum) return -1;
    return sum + drawing;
}

// The lowest scale a list over an object of width x height pixels at the drawing scale has its
// effects made at, as a factor below the drawing scale: the canvas's 100 %, or below it as far as
// the object's picture needs to come within the cap.
double LowestFactor(int64_t width, int64_t height, double scale) {
    const double capFactor = std::max(std::sqrt(double(width) * double(height) / double(kMaxFilterPixels)),
                                      double(std::max(width, height)) / double(kMaxDeviceSide - 2)) *
                             1.01;
    return std::max({1.0, scale, capFactor > 1.0 ? capFactor : 1.0});
}

// The object's picture at 100 % (CanvasSize), and the scale it is drawn at: 1, or lower for an
// object past the cap there.
FilterSize CanvasPicture(int64_t width, int64_t height, double scale, double* at) {
    if (at) *at = 1;
    if (width <= 0 || height <= 0 || !(scale > 0) || !std::isfinite(scale)) return FilterSize{};
    double cw = std::min(std::ceil(double(width) / scale) + 1, 1e9), ch = std::min(std::ceil(double(height) / scale) + 1, 1e9);
    const double k = std::max(std::sqrt(cw * ch / double(kMaxFilterPixels)), std::max(cw, ch) / double(kMaxDeviceSide - 2)) *
                     1.01;
    if (k > 1) {
        cw = std::max(std::ceil(cw / k), 1.0), ch = std::max(std::ceil(ch / k), 1.0);
        if (at) *at = 1 / k;
    }
    return FilterSize{int64_t(cw), int64_t(ch)};
}

// A filter left out at 100 %, as the log says it.
std::string RefusedAtCanvas(size_t index, const CSWFFilter& filter, int64_t work, const FilterSize& made, int64_t width,
                            int64_t height, const char* bound, int64_t spent, int64_t of, int64_t filterBound) {
    char line[400];
    std::snprintf(line, sizeof line,
                  "filter %d of a list (%s) left out: %lld pixel passes making a %lld x %lld picture from %lld x %lld "
                  "at 100 %% would pass %s (%lld of %lld already spent, at most %lld a filter)",
                  int(std::min<size_t>(index, INT32_MAX - 1)) + 1, FilterTypeName(filter.type),
                  static_cast<long long>(work), static_cast<long long>(made.width), static_cast<long long>(made.height),
                  static_cast<long long>(width), static_cast<long long>(height), bound, static_cast<long long>(spent),
                  static_cast<long long>(of), static_cast<long long>(filterBound));
    return line;
}

// The list drawn whole at 100 %, filter by filter, each admitted while it stays within its own
// bounds, the cap and `cap` (with the passes of drawing the object and compositing what it
// made); admission (when given) says which. The work of what is admitted.
int64_t CanvasRun(const std::vector<std::unique_ptr<CSWFFilter>>& records, int64_t width, int64_t height, double scale,
                  const FilterWorkBounds& bounds, int64_t cap, FilterAdmission* admission) {
    double s100 = 1;
    const FilterSize canvas = CanvasPicture(width, height, scale, &s100);
    if (admission) {
        admission->drawn.assign(records.size(), 1);
        admission->why.assign(records.size(), std::string());
    }
    if (canvas.width <= 0 || canvas.height <= 0) return 0;
    const int64_t filterBound = std::max<int64_t>(bounds.filter, 0), listBound = std::max<int64_t>(bounds.list, 0);
    const int64_t objectPasses = ObjectIntoBuffer(canvas.width * canvas.height);
    int32_t w = int32_t(canvas.width), h = int32_t(canvas.height);
    const int32_t oh = h;
    int64_t sum = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        if (!records[i]) {
            if (admission) admission->drawn[i] = 0;
            continue;
        }
        const std::unique_ptr<CSWFFilter> f = FilterAtScale(*records[i], s100);
        const int64_t work = FilterWork(*f, w, h, s100, oh);
        const FilterSize next = FilterResultSize(*f, w, h, s100, oh);
        const char* bound = nullptr;
        int64_t spent = sum, of = listBound;
        if (FilterPassesCap(*f, w, h, s100, oh)) {
            bound = "the pixel cap";
        } else if (work > filterBound) {
            bound = "the bound of one filter";
        } else if (work > listBound - sum) {
            bound = "the bound of its list";
        } else if (objectPasses + sum + work + DrawingPasses(next.width * next.height) > cap) {
            bound = "its share of the bound of its frame";
            spent = objectPasses + sum, of = cap;
        }
        if (bound == nullptr) {
            sum += work;
            w = int32_t(next.width), h = int32_t(next.height);
            continue;
        }
        if (admission) {
            const bool capped = FilterPassesCap(*f, w, h, s100, oh);
            FilterSize made = next;
            if (capped) {
                const Plan plan = PlanFilter(*f, w, h, s100, oh);
                made = plan.wanted;
            }
            admission->drawn[i] = 0;
            admission->why[i] = RefusedAtCanvas(i, *f, work, made, w, h, bound, spent, of, filterBound);
        }
    }
    return objectPasses + sum + DrawingPasses(int64_t{w} * h);
}

}  // namespace

FilterSize CanvasSize(int64_t width, int64_t height, double scale) { return CanvasPicture(width, height, scale, nullptr); }

int64_t CanvasListWork(const std::vector<std::unique_ptr<CSWFFilter>>& records, int64_t width, int64_t height,
                       double scale, const FilterWorkBounds& bounds) {
    return CanvasRun(records, width, height, scale, bounds, kNoLimit, nullptr);
}

FilterAdmission AdmitAtCanvas(const std::vector<std::unique_ptr<CSWFFilter>>& records, int64_t width, int64_t height,
                              double scale, const FrameFilterWork& frame) {
    FilterAdmission admission;
    admission.canvasWork = CanvasListWork(records, width, height, scale, frame.Bounds());
    CanvasRun(records, width, height, scale, frame.Bounds(), frame.CanvasCap(admission.canvasWork), &admission);
    return admission;
}

FilterListPlan PlanFilterList(const std::vector<std::unique_ptr<CSWFFilter>>& records, int64_t width, int64_t height,
                              double scale, const FrameFilterWork& frame, const FilterAdmission* admission,
                              int64_t composited) {
    FilterListPlan plan;
    plan.scale = scale;
    if (width <= 0 || height <= 0 || !(scale > 0) || !std::isfinite(scale)) return plan;
    const FilterWorkBounds& b = frame.Bounds();
    const int64_t left = admission ? frame.Allowance(admission->canvasWork) : frame.Left();
    const ListRun run{records, admission, width, height, scale, std::max<int64_t>(b.filter, 0),
                      std::max<int64_t>(b.list, 0), left, std::max<int64_t>(composited, 0)};
    // The whole list at the drawing scale, as RunFilterList draws it.
    if (WholeListWork(run) >= 0) return plan;
    const double lowest = LowestFactor(width, height, scale);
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
