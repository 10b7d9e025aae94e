#include "timeline/walkmeter.h"

#include <algorithm>

#include "model/obj.h"

namespace {

// The meter the calling thread's walks count into (non-owning: a scope's).
thread_local kepWalkMeter* t_current = nullptr;

int64_t Saturated(int64_t a, int64_t b) {
    constexpr int64_t kMax = int64_t{1} << 62;
    return a >= kMax - b ? kMax : a + b;
}

int64_t Times(int64_t perCharacter, size_t characters) {
    constexpr int64_t kMax = int64_t{1} << 62;
    if (perCharacter <= 0 || characters == 0) return 0;
    if (characters >= size_t(kMax / perCharacter)) return kMax;
    return perCharacter * int64_t(characters);
}

}  // namespace

kepWalkMeter::kepWalkMeter(const kepWalkBound& bound)
    : settings_(bound), bound_(std::max<int64_t>(bound.base, 0)), workBound_(std::max<int64_t>(bound.work, 0)) {}

void kepWalkMeter::Grow(size_t characters) {
    // The characters met at the full rate, then those at an eighth of it (visits only).
    const int64_t n = int64_t(std::min<size_t>(characters, size_t(1) << 40));
    const int64_t full = std::clamp<int64_t>(kWalkFullRateCharacters - characters_, 0, n);
    const int64_t eighth = n - full;
    characters_ = Saturated(characters_, n);
    bound_ = Saturated(bound_, Times(settings_.perCharacter, size_t(full)));
    bound_ = Saturated(bound_, Times(settings_.perCharacter / 8, size_t(eighth)));
    // Work at the full rate: a list of many characters takes its work once over whatever it holds
    // (the bytes of its SVG, a picture of it at a large size).
    workBound_ = Saturated(workBound_, Times(settings_.workPerCharacter, size_t(n)));
}

void kepWalkMeter::Begin(size_t characters) {
    if (begun_) return;
    begun_ = true;
    Grow(characters);
}

void kepWalkMeter::Charge(int64_t work) {
    if (work > 0) work_ = Saturated(work_, work);
}

void kepWalkMeter::MeetShape(const void* shape, int64_t edges) {
    if (shape == nullptr || edges <= 0) return;
    if (!shapes_.insert(shape).second) return;
    workBound_ = Saturated(workBound_, Times(kWalkCopiesPerShape * kWalkWorkPerEdge, size_t(edges)));
}

void kepWalkMeter::Rewind(const Mark& mark) {
    if (refused_ > mark.refused) cuts_ += uint64_t(refused_ - mark.refused);
    visited_ = std::min(visited_, mark.visited);
    work_ = std::min(work_, mark.work);
    refused_ = std::min(refused_, mark.refused);
}

void kepWalkMeter::Meet(const void* holder, uint16_t frame, size_t characters) {
    if (characters == 0) return;
    // A user-space address leaves the top sixteen bits free for the frame.
    const uint64_t key = uint64_t(reinterpret_cast<uintptr_t>(holder)) ^ (uint64_t{frame} << 48);
    if (!met_.insert(key).second) return;
    Grow(characters);
}

const RECT* kepWalkMeter::FindKept(const kepObj& clip, int32_t what) const {
    if (what < 0 || what >= kKeptMeasures) return nullptr;
    const auto it = kept_.find(&clip);
    if (it == kept_.end() || it->second.uniqueId != clip.GetUniqueId() || !(it->second.have & (1u << what)))
        return nullptr;
    return &it->second.bounds[what];
}

void kepWalkMeter::Keep(const kepObj& clip, int32_t what, const RECT& bounds) {
    if (what < 0 || what >= kKeptMeasures) return;
    Kept& k = kept_[&clip];
    if (k.uniqueId != clip.GetUniqueId()) k = Kept{clip.GetUniqueId(), 0, {}};
    k.have |= 1u << what;
    k.bounds[what] = bounds;
}

kepWalkScope::kepWalkScope() : m_previous(t_current) {
    if (t_current != nullptr) {
        m_meter = t_current;
        return;
    }
    m_own.emplace();
    m_meter = &*m_own;
    t_current = m_meter;
    m_installed = true;
}

kepWalkScope::kepWalkScope(kepWalkMeter& meter) : m_meter(&meter), m_previous(t_current), m_installed(true) {
    t_current = m_meter;
}

kepWalkScope::~kepWalkScope() {
    if (m_installed) t_current = m_previous;
}

kepWalkMeter* CurrentWalkMeter() { return t_current; }
