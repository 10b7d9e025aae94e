// A shape stored with arbitrary edges and read back as a document reads it. Byte 0 chooses one to
// three fill styles, the unit of the coordinates (1, 7, 20 or 160 twips) and whether curves are
// allowed; each later group of four bytes is one record (a move with styles, a straight edge or a
// curve). Whichever check kept the stored edges (the small one for a few straight edges, or the
// general one), what was read is what planarizing the records gives and is planar: planarizing it
// again changes nothing. The two checks agree where both apply.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <tuple>
#include <vector>

#include "geometry/shape.h"
#include "model/binstream.h"
#include "platform/errors.h"

namespace {

using R = kepShapeRecord;
using EdgeView = std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, bool, int32_t, int32_t, int32_t>;

// The edges as a set, each turned to start at its lower end (fills swapped with it): the same
// drawing whichever way an edge runs.
std::vector<EdgeView> Oriented(std::vector<EdgeView> v) {
    for (auto& e : v) {
        auto& [sx, sy, cx, cy, ex, ey, straight, f0, f1, line] = e;
        if (std::tie(ex, ey) < std::tie(sx, sy)) {
            std::swap(sx, ex);
            std::swap(sy, ey);
            if (straight) cx = sx, cy = sy;
            std::swap(f0, f1);
        }
    }
    std::sort(v.begin(), v.end());
    return v;
}

std::vector<EdgeView> Edges(const v2::Shape& s) {
    std::vector<EdgeView> out;
    for (const v2::Path* p = s.firstPath; p; p = p->next)
        for (const v2::Edge* e = p->first; e; e = e->next) {
            const POINT c = e->straight ? e->start : e->control;
            out.emplace_back(e->start.x, e->start.y, c.x, c.y, e->end.x, e->end.y, e->straight, e->fill0, e->fill1,
                             p->lineIndex);
        }
    return out;
}

void AddStyles(kepShape& s, int fills) {
    for (int i = 0; i < fills; ++i) {
        auto f = std::make_unique<kepFillStyle>(kepFillSolid);
        f->color = kepColor(uint8_t(10 * (i + 1)), 0, 0, 255);
        s.AddFillStyle(std::move(f));
    }
    s.AddLineStyle(std::make_unique<kepLineStyle>(20, kepColor()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5 || size > 4 * 64 + 1) return 0;
    const int fills = 1 + data[0] % 3;
    static const int32_t kUnits[] = {1, 7, 20, 160};
    const int32_t unit = kUnits[(data[0] >> 2) & 3];
    const bool curves = (data[0] & 0x10) != 0;
    std::vector<R> records;
    for (size_t i = 1; i + 4 <= size; i += 4) {
        const uint8_t b0 = data[i];
        const int32_t v1 = int8_t(data[i + 1]) * unit, v2 = int8_t(data[i + 2]) * unit, v3 = int8_t(data[i + 3]) * unit;
        switch (b0 & 3) {
            case 0: {
                const uint16_t f0 = uint16_t((b0 >> 2) % (fills + 1)), f1 = uint16_t((b0 >> 4) % (fills + 1));
                records.push_back(R::StyleChange(kStyleMoveTo | kStyleFill0 | kStyleFill1 | kStyleLine, f0, f1,
                                                 uint16_t((b0 >> 6) & 1), v1, v2));
                break;
            }
            case 3:
                if (curves) {
                    records.push_back(R::Curve(v1, v2, v3, int8_t(b0) / 4 * unit));
                    break;
                }
                [[fallthrough]];
            default:
                records.push_back(R::Straight(v1, v2));
        }
    }
    // Stored as given (no planarizing), then read back as a document does.
    std::vector<uint8_t> raw;
    {
        kepShape s;
        AddStyles(s, fills);
        s.SetRecords(records, false);
        oBinStream out(0);
        s.Write(out);
        raw = out.ToVector();
    }
    kepShape want;
    AddStyles(want, fills);
    want.SetRecords(records, true);
    kepShape back;
    {
        iBinStream in(nullptr, 0);
        in.SetVersion(3, 2);
        in.SetBuffer(static_cast<uint32_t>(raw.size()), raw.data());
        try {
            back.Read(in);
        } catch (const DamagedDataError&) {
            return 0;
        }
    }
    const std::vector<EdgeView> read = Edges(back);
    if (Oriented(read) != Oriented(Edges(want))) std::abort();
    if (back.FillStyles().size() != want.FillStyles().size()) std::abort();
    back.Planarize();
    if (Edges(back) != read) std::abort();
    // The two checks agree on shapes of a few straight edges.
    kepShape a, b;
    AddStyles(a, fills);
    AddStyles(b, fills);
    a.SetRecords(records, false);
    b.SetRecords(records, false);
    bool planarA = false, resolvedA = false, resolvedB = false;
    if (a.CheckSmallStoredPlanar(&planarA, &resolvedA)) {
        const bool planarB = b.CheckStoredPlanar(&resolvedB);
        if (planarA != planarB || resolvedA != resolvedB || Edges(a) != Edges(b)) std::abort();
    }
    return 0;
}
