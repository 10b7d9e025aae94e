/*
 * Stores, copies and compares gradients made of an ordered list of colour stops, a matrix and
 * three settings. Writing uses one layout, while reading picks between two by the stream's
 * version.
 */
#include "model/gradient.h"

#include "model/binstream.h"

void kepGradientRecord::Write(oBinStream& out) const {
    color.Write(out);
    out.WriteByte(ratio);
}

void kepGradientRecord::Read(iBinStream& in) {
    color.Read(in);
    in.ReadByte(ratio);
}

// Each stop is cloned, so the copy shares none with the original.
std::unique_ptr<kepGradient> kepGradient::Clone() const {
    auto g = std::make_unique<kepGradient>();
    for (const auto& stop : m_stops) g->AddRecord(stop->Clone());
    g->matrix = matrix;
    g->spreadMode = spreadMode;
    g->linearRGB = linearRGB;
    g->focalPoint = focalPoint;
    return g;
}

bool kepGradient::operator==(const kepGradient& o) const {
    if (m_stops.size() != o.m_stops.size()) return false;
    for (size_t i = 0; i < m_stops.size(); ++i) {
        // Compares the stops themselves, not their pointers, and in order.
        if (!(*m_stops[i] == *o.m_stops[i])) return false;
    }
    return matrix == o.matrix && spreadMode == o.spreadMode && linearRGB == o.linearRGB &&
           focalPoint == o.focalPoint;
}

void kepGradient::Write(oBinStream& out) const {
    out.WriteU32(static_cast<uint32_t>(m_stops.size()));
    for (const auto& stop : m_stops) stop->Write(out);
    matrix.Write(out);
    out.WriteByte(spreadMode);
    out.WriteBool(linearRGB);
    out.WriteInt(focalPoint);
}

void kepGradient::Read(iBinStream& in) {
    // Version 2.92 itself still takes the old layout.
    if (in.CompareVersion(2, 92) > 0) {
        ReadNew(in);
    } else {
        ReadOld(in);
    }
}

void kepGradient::ReadStops(iBinStream& in) {
    const uint32_t n = in.ReadCount(5);
    // Collected in a local list so that an exception midway leaves the present stops untouched.
    std::vector<std::unique_ptr<kepGradientRecord>> stops;
    stops.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        auto stop = std::make_unique<kepGradientRecord>();
        stop->Read(in);
        stops.push_back(std::move(stop));
    }
    m_stops = std::move(stops);
}

// The old layout ends at the matrix; spreadMode, linearRGB and focalPoint keep the values they
// had.
void kepGradient::ReadOld(iBinStream& in) {
    ReadStops(in);
    matrix.Read(in);
}

// The field order must match Write.
void kepGradient::ReadNew(iBinStream& in) {
    ReadStops(in);
    matrix.Read(in);
    in.ReadByte(spreadMode);
    in.ReadBool(linearRGB);
    in.ReadInt(focalPoint);
}
