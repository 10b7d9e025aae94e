#pragma once
// The colour ramp of a linear or radial gradient fill: ordered stops, the matrix that places the
// gradient square, and the spread, interpolation and focal-point settings.

#include <cstdint>
#include <memory>
#include <vector>

#include "model/valuetypes.h"

class oBinStream;
class iBinStream;

class kepGradientRecord {
public:
    kepGradientRecord() = default;
    kepGradientRecord(uint8_t r, const kepColor& c) : ratio(r), color(c) {}
    virtual ~kepGradientRecord() = default;

    // kepColor (4 bytes), then the ratio.
    virtual void Write(oBinStream& out) const;
    virtual void Read(iBinStream& in);
    kepGradientRecord* Clone() const { return new kepGradientRecord(ratio, color); }
    bool operator==(const kepGradientRecord& o) const { return ratio == o.ratio && color == o.color; }

    uint8_t ratio = 0;
    kepColor color;
};

class kepGradient {
public:
    kepGradient() = default;
    kepGradient(const kepGradient&) = delete;
    kepGradient& operator=(const kepGradient&) = delete;
    virtual ~kepGradient() = default;

    // The gradient takes ownership.
    void AddRecord(kepGradientRecord* stop) { m_stops.emplace_back(stop); }
    size_t GetCount() const { return m_stops.size(); }
    kepGradientRecord* GetRecord(size_t i) const { return m_stops[i].get(); }
    void ClearRecords() { m_stops.clear(); }

    kepGradient* Clone() const;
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
