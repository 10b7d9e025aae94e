#pragma once
// The colour ramp of a linear or radial gradient fill: ordered stops, the matrix that places the
// gradient square, and the spread, interpolation and focal-point settings.

#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "model/valuetypes.h"

class oBinStream;
class iBinStream;

// One stop: a plain value (final, trivially copyable, 5 bytes). Thread safety: const functions may
// run on several threads at once.
class kepGradientRecord final {
public:
    kepGradientRecord() = default;
    kepGradientRecord(uint8_t r, const kepColor& c) : ratio(r), color(c) {}

    // kepColor (4 bytes), then the ratio.
    void Write(oBinStream& out) const;
    void Read(iBinStream& in);
    std::unique_ptr<kepGradientRecord> Clone() const { return std::make_unique<kepGradientRecord>(*this); }
    bool operator==(const kepGradientRecord& o) const { return ratio == o.ratio && color == o.color; }

    uint8_t ratio = 0;
    kepColor color;
};

static_assert(sizeof(kepGradientRecord) == 5 && std::is_trivially_copyable_v<kepGradientRecord>);

// Thread safety: const functions may run on several threads at once; anything that changes the
// stops or settings needs the gradient to itself.
class kepGradient {
public:
    kepGradient() = default;
    kepGradient(const kepGradient&) = delete;
    kepGradient& operator=(const kepGradient&) = delete;
    virtual ~kepGradient() = default;

    // The gradient takes ownership; a null stop is ignored.
    void AddRecord(std::unique_ptr<kepGradientRecord> stop) {
        if (stop) m_stops.push_back(std::move(stop));
    }
    void AddRecord(const kepGradientRecord& stop) { m_stops.push_back(stop.Clone()); }
    size_t GetCount() const { return m_stops.size(); }
    // A stop of the gradient (owned by it; valid until the stops are cleared or read anew).
    kepGradientRecord* GetRecord(size_t i) const { return m_stops[i].get(); }
    void ClearRecords() { m_stops.clear(); }

    std::unique_ptr<kepGradient> Clone() const;
    // Equal stops (by value, in order), matrices and settings.
    bool operator==(const kepGradient& o) const;

    virtual void Write(oBinStream& out) const;
    // Documents newer than 2.92 through ReadNew, older ones through ReadOld.
    virtual void Read(iBinStream& in);
    // Stops and matrix only; the settings stay as they are.
    virtual void ReadOld(iBinStream& in);
    virtual void ReadNew(iBinStream& in);

    kepMatrix matrix;
    uint8_t spreadMode = 0;       // 0 pad, 1 reflect, 2 repeat
    bool linearRGB = false;       // interpolation in linear RGB
    int32_t focalPoint = 0;       // 8.8 fixed point taken as an unsigned 16-bit number

private:
    void ReadStops(iBinStream& in);

    std::vector<std::unique_ptr<kepGradientRecord>> m_stops;
};
