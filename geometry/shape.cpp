/*
 * Holds a shape's edges together with its fill and line style tables and converts the edges to and
 * from a flat list of records. SetRecords plays records into paths and edges, and the enumerator
 * walks those edges and gives the records back; writing, reading and copying all go through this
 * pair. Edges name styles by index, counted from 1 with 0 for none, so whatever changes a table
 * has to keep the counts and the indexes in step. Reading ends in a check for planarity, then
 * planarizing where needed, and Normalize, which drops unused and duplicate styles and renumbers
 * the edges.
 */
#include "geometry/shape.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "model/binstream.h"
#include "model/image.h"
#include "platform/errors.h"

namespace {

// Coordinates add with wrap-around: hostile records may push the pen anywhere, and every i32
// point is a valid planar point.
int32_t Add(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
// Undoes Add even when the difference overflows. From -2000000000 to 2000000000 the difference
// 4000000000 wraps to -294967296, and adding that to the start gives 2000000000 again.
int32_t Sub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }

// Shapes read: trusted as planar, trusted as planar and resolved, planarized.
std::atomic<uint64_t> g_readCounts[4];

// Whether a path with edges comes before the path. Each path asks it at most once, and walks
// back only over the empty paths just before it.
bool EdgesBefore(const v2::Path* path) {
    for (const v2::Path* p = path->prev; p; p = p->prev)
        if (p->first) return true;
    return false;
}

}  // namespace

bool kepShapeRecord::operator==(const kepShapeRecord& o) const {
    if (IsStyleChange() != o.IsStyleChange()) return false;
    if (IsStyleChange()) {
        // Fields whose flag is clear carry no meaning.
        if (flags != o.flags) return false;
        if ((flags & kStyleFill0) && fill0 != o.fill0) return false;
        if ((flags & kStyleFill1) && fill1 != o.fill1) return false;
        if ((flags & kStyleLine) && line != o.line) return false;
        return !(flags & kStyleMoveTo) || (x == o.x && y == o.y);
    }
    if (kind != o.kind) return false;
    // A straight edge uses only dx and dy, so ax and ay take no part in the comparison.
    if (kind == kShapeRecordStraightEdge) return dx == o.dx && dy == o.dy;
    return dx == o.dx && dy == o.dy && ax == o.ax && ay == o.ay;
}

// ---- record enumerator ----

kepShape::RecordEnumerator::RecordEnumerator(const kepShape& shape) {
    // Starts at the first path that has an edge; when there is none, nothing is enumerated.
    for (v2::Path* p = shape.firstPath; p; p = p->next) {
        if (p->first) {
            m_path = p;
            m_edge = p->first;
            break;
        }
    }
}

// Gives one record per call. If the pen, the fills or the line differ from what the next edge
// needs, the call gives a style change and stays on that edge; the following call finds them equal
// and gives the edge itself. The result points at m_record, which the next call overwrites, so a
// caller that keeps records must copy them.
const kepShapeRecord* kepShape::RecordEnumerator::Next() {
    if (!m_edge) return nullptr;
    const v2::Edge& e = *m_edge;
    uint32_t flags = 0;
    // A style change is made for the edge after it, which the next call gives.
    const bool changed = m_record.IsStyleChange();
    // Clears what the last call left, so `changed` has to be read before this.
    m_record = kepShapeRecord{};
    if (m_path->lineIndex != m_line) {
        flags |= kStyleLine;
        m_line = m_path->lineIndex;
    }
    if (e.fill0 != m_fill0) {
        flags |= kStyleFill0;
        m_fill0 = e.fill0;
    }
    if (e.fill1 != m_fill1) {
        flags |= kStyleFill1;
        m_fill1 = e.fill1;
    }
    // A path of the same line style as the one before starts with a move even where the pen
    // already stands: without it the reader would take the two paths for one.
    const bool newPath = !changed && !(flags & kStyleLine) && m_edge == m_path->first && EdgesBefore(m_path);
    // `changed` stops newPath from holding twice for one edge. Without it the next call would give
    // the same move again and the edge would never come.
    if (e.start.x != m_x || e.start.y != m_y || newPath) {
        flags |= kStyleMoveTo;
        m_x = e.start.x;
        m_y = e.start.y;
    }
    if (flags) {
        m_record.SetStyleChange(flags, static_cast<uint16_t>(m_fill0), static_cast<uint16_t>(m_fill1),
                                static_cast<uint16_t>(m_line), m_x, m_y);
        return &m_record;
    }
    if (e.straight) {
        m_record.SetStraight(Sub(e.end.x, e.start.x), Sub(e.end.y, e.start.y));
    } else {
        // The control point is stored relative to the start and the end relative to the control
        // point, the same order in which SetRecords adds them up.
        m_record.SetCurve(Sub(e.control.x, e.start.x), Sub(e.control.y, e.start.y), Sub(e.end.x, e.control.x),
                          Sub(e.end.y, e.control.y));
    }
    // The pen now stands at the edge's end, so a following edge of the path that starts there
    // needs no move.
    m_x = e.end.x;
    m_y = e.end.y;
    m_edge = e.next;
    // Passes over paths without edges. After the last path both m_path and m_edge are null, which
    // ends the enumeration.
    while (!m_edge && m_path) {
        m_path = m_path->next;
        if (m_path) m_edge = m_path->first;
    }
    return &m_record;
}

// ---- construction and styles ----

kepShape::kepShape() = default;

kepShape::~kepShape() { ClearAll(); }

// The public counts mirror the table sizes. Call this after any change to a table, since the index
// checks compare against the counts and not the tables.
void kepShape::SyncCounts() {
    fillStyleCount = static_cast<int32_t>(m_fills.size());
    lineStyleCount = static_cast<int32_t>(m_lines.size());
}

void kepShape::ClearEdges() { Clear(); }

void kepShape::ClearFillStyles() {
    m_fills.clear();
    SyncCounts();
}

void kepShape::ClearLineStyles() {
    m_lines.clear();
    SyncCounts();
}

// The transform and the user values are left as they are.
void kepShape::ClearAll() {
    ClearEdges();
    ClearFillStyles();
    ClearLineStyles();
    m_attached.clear();
}

// Returns the new style's index for use in edges: the first style added gets 1, because 0 means no
// fill.
int32_t kepShape::AddFillStyle(std::unique_ptr<kepFillStyle> style) {
    m_fills.push_back(std::move(style));
    SyncCounts();
    return fillStyleCount;
}

int32_t kepShape::AddLineStyle(std::unique_ptr<kepLineStyle> style) {
    m_lines.push_back(std::move(style));
    SyncCounts();
    return lineStyleCount;
}

// Index 1 is m_fills[0]. Index 0, negative indexes and those past the table give null. The table
// keeps ownership of the style.
kepFillStyle* kepShape::GetFillStyle(int32_t index) const {
    if (index < 1 || static_cast<size_t>(index) > m_fills.size()) return nullptr;
    return m_fills[static_cast<size_t>(index) - 1].get();
}

kepLineStyle* kepShape::GetLineStyle(int32_t index) const {
    if (index < 1 || static_cast<size_t>(index) > m_lines.size()) return nullptr;
    return m_lines[static_cast<size_t>(index) - 1].get();
}

// Takes ownership and returns a plain pointer, which stays good until the part is detached or
// ClearAll runs; growth of m_attached moves the owning pointers, not the shapes.
kepShape* kepShape::Attach(std::unique_ptr<kepShape> part) {
    if (!part) return nullptr;
    part->m_owner = this;
    m_attached.push_back(std::move(part));
    return m_attached.back().get();
}

// Finds the part by address and hands ownership back to the caller; null when it is not attached
// directly to this shape.
std::unique_ptr<kepShape> kepShape::Detach(kepShape* part) {
    for (auto it = m_attached.begin(); it != m_attached.end(); ++it) {
        if (it->get() == part) {
            // Moved out before the erase, which would otherwise destroy the part.
            std::unique_ptr<kepShape> out = std::move(*it);
            m_attached.erase(it);
            out->m_owner = nullptr;
            return out;
        }
    }
    return nullptr;
}

// Adds to the list without emptying it, so one list can gather the images of several shapes with
// each image in it once. The pointers do not own the images, and attached shapes are not visited.
void kepShape::CollectImages(std::vector<kepObj*>& images) const {
    auto add = [&images](const kepFillStyle* f) {
        if (!f || !f->IsBitmap() || !f->image) return;
        if (std::find(images.begin(), images.end(), f->image) == images.end()) images.push_back(f->image);
    };
    for (const auto& f : m_fills) add(f.get());
    // A line painted with a plain colour has no fill; the lambda skips the null.
    for (const auto& l : m_lines) add(l->fill.get());
}

// ---- records ----

bool kepShape::SetRecords(const kepShapeRecord* records, int32_t count, bool planarize, v2::PlanarizeBudget* budget) {
    // Only the edges are replaced. The style tables stay, and the indexes in the records are not
    // checked against them here.
    Clear();
    // The pen and the current styles carry over from record to record, and a style change alters
    // just the fields it flags. A move to (10, 20) and a straight edge of (5, 0) make an edge to
    // (15, 20), where the next edge starts.
    int32_t x = 0, y = 0, fill0 = 0, fill1 = 0, line = 0;
    v2::Path* path = nullptr;
    for (int32_t i = 0; i < count; ++i) {
        const kepShapeRecord& r = records[i];
        if (r.IsStyleChange()) {
            if (r.flags & kStyleMoveTo) {
                x = r.x;
                y = r.y;
                // A move ends the current path even when it leads to where the pen already is; the
                // enumerator relies on this to keep neighbouring paths apart.
                path = nullptr;
            }
            if (r.flags & kStyleFill0) fill0 = r.fill0;
            if (r.flags & kStyleFill1) fill1 = r.fill1;
            if (r.flags & kStyleLine) {
                line = r.line;
                path = nullptr;
            }
            continue;
        }
        // The path is made only when an edge arrives, so several style changes in a row leave no
        // empty paths. A fill change starts no new path, because fills belong to edges and only
        // the line belongs to the path.
        if (!path) {
            path = new v2::Path(line, 0);
            InsertPath(path, nullptr);
        }
        const POINT start{x, y};
        v2::Edge* edge;
        if (r.kind == kShapeRecordStraightEdge) {
            const POINT end{Add(x, r.dx), Add(y, r.dy)};
            edge = new v2::Edge(start, end, fill0, fill1);
        } else {
            const POINT control{Add(x, r.dx), Add(y, r.dy)};
            const POINT end{Add(control.x, r.ax), Add(control.y, r.ay)};
            edge = new v2::Edge(start, control, end, fill0, fill1);
        }
        path->InsertEdge(edge, nullptr);
        x = edge->end.x;
        y = edge->end.y;
    }
    MarkDirty();
    if (planarize) {
        DropZeroLengthEdges();
        v2::PlanarizeBudget own;
        // Without a budget from the caller, this call gets a fresh one of its own.
        if (!Planarize(budget ? *budget : own)) {
            // On failure the shape is left without edges but with its styles.
            // PlanarizeOrKeepAsGiven is the variant that keeps the edges.
            ClearEdges();
            return false;
        }
        Normalize();
    }
    return true;
}

std::vector<kepShapeRecord> kepShape::GetRecords() const {
    std::vector<kepShapeRecord> out;
    RecordEnumerator en = EnumRecords();
    while (!en.AtEnd()) out.push_back(*en.Next());
    return out;
}

// The upper bound is inclusive because indexes count from 1: with 3 fills, 0 to 3 are valid.
bool kepShape::StyleIndexesValid() const {
    for (const v2::Path* p = firstPath; p; p = p->next) {
        if (p->lineIndex < 0 || p->lineIndex > lineStyleCount) return false;
        for (const v2::Edge* e = p->first; e; e = e->next) {
            if (e->fill0 < 0 || e->fill0 > fillStyleCount || e->fill1 < 0 || e->fill1 > fillStyleCount) return false;
        }
    }
    return true;
}

// ---- persistence ----

namespace {

// The field order is the stored format, and ReadRecord must match it exactly. A style change
// writes only its flagged fields, always as move, line, fill0, fill1.
void WriteRecord(oBinStream& out, const kepShapeRecord& r) {
    out.WriteU32(r.IsStyleChange() ? uint32_t{kShapeRecordStyleChange} : r.kind);
    if (r.kind == kShapeRecordStraightEdge) {
        out.WriteInt(r.dx).WriteInt(r.dy);
    } else if (r.kind == kShapeRecordCurvedEdge) {
        // The end's offset (ax, ay) goes before the control point's (dx, dy), the reverse of the
        // order SetCurve takes.
        out.WriteInt(r.ax).WriteInt(r.ay).WriteInt(r.dx).WriteInt(r.dy);
    } else {
        out.WriteU32(r.flags);
        if (r.flags & kStyleMoveTo) out.WriteInt(r.x).WriteInt(r.y);
        if (r.flags & kStyleLine) out.WriteU16(r.line);
        if (r.flags & kStyleFill0) out.WriteU16(r.fill0);
        if (r.flags & kStyleFill1) out.WriteU16(r.fill1);
    }
}

void ReadRecord(iBinStream& in, kepShapeRecord& r) {
    uint32_t kind = 0;
    in.ReadU32(kind);
    if (kind == kShapeRecordStraightEdge) {
        int32_t dx, dy;
        in.ReadInt(dx).ReadInt(dy);
        r.SetStraight(dx, dy);
    } else if (kind == kShapeRecordCurvedEdge) {
        int32_t ax, ay, cx, cy;
        in.ReadInt(ax).ReadInt(ay).ReadInt(cx).ReadInt(cy);
        r.SetCurve(cx, cy, ax, ay);
    } else {
        // Every kind other than the two edges is read in the layout of a style change.
        r.InitType(kind);
        in.ReadU32(r.flags);
        if (r.flags & kStyleMoveTo) in.ReadInt(r.x).ReadInt(r.y);
        if (r.flags & kStyleLine) in.ReadU16(r.line);
        if (r.flags & kStyleFill0) in.ReadU16(r.fill0);
        if (r.flags & kStyleFill1) in.ReadU16(r.fill1);
    }
}

}  // namespace

// Stores the fills, the lines and then the records, each list after its count. The records are
// made from the edges on the spot. The transform, the user values and the attached shapes are not
// stored.
void kepShape::Write(oBinStream& out) const {
    out.WriteU32(static_cast<uint32_t>(m_fills.size()));
    for (const auto& f : m_fills) f->Write(out);
    out.WriteU32(static_cast<uint32_t>(m_lines.size()));
    for (const auto& l : m_lines) l->Write(out);
    const std::vector<kepShapeRecord> records = GetRecords();
    out.WriteU32(static_cast<uint32_t>(records.size()));
    for (const kepShapeRecord& r : records) WriteRecord(out, r);
}

// The old edges and styles go first and the new tables are built in locals, so an exception on the
// way leaves a shape without edges and styles, not one that is half filled.
void kepShape::Read(iBinStream& in) {
    ClearEdges();
    ClearFillStyles();
    ClearLineStyles();
    std::vector<std::unique_ptr<kepFillStyle>> fills;
    std::vector<std::unique_ptr<kepLineStyle>> lines;
    const uint32_t n = in.ReadCount(4);
    fills.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        auto f = std::make_unique<kepFillStyle>();
        f->Read(in);
        fills.push_back(std::move(f));
    }
    const uint32_t m = in.ReadCount(8);
    lines.reserve(m);
    for (uint32_t i = 0; i < m; ++i) {
        auto l = std::make_unique<kepLineStyle>();
        l->Read(in);
        lines.push_back(std::move(l));
    }
    const uint32_t r = in.ReadCount(4);
    std::vector<kepShapeRecord> records(r);
    for (uint32_t i = 0; i < r; ++i) {
        ReadRecord(in, records[i]);
        const kepShapeRecord& rec = records[i];
        // Checked against the counts just read, as the member tables are still empty here. With n
        // fills, 0 and n pass and n + 1 is refused.
        if (rec.IsStyleChange() && (((rec.flags & kStyleFill0) && rec.fill0 > n) ||
                                    ((rec.flags & kStyleFill1) && rec.fill1 > n) ||
                                    ((rec.flags & kStyleLine) && rec.line > m))) {
            throw DamagedDataError("shape record names a style beyond the style tables");
        }
    }
    m_fills = std::move(fills);
    m_lines = std::move(lines);
    SyncCounts();
    SetRecords(records.data(), static_cast<int32_t>(r), false);
    // What this program saved is planar and resolved already; that is checked far more cheaply
    // than planarizing. Anything else (damaged, foreign or hand-made) is planarized.
    bool resolved = false, planar = false;
    // When the first check returns false its answer is not used, and CheckStoredPlanar decides.
    if (!CheckSmallStoredPlanar(&planar, &resolved)) planar = CheckStoredPlanar(&resolved);
    if (planar) {
        // Relaxed order is enough, since the counters are mere tallies and no other data depends
        // on them.
        g_readCounts[resolved ? 1 : 0].fetch_add(1, std::memory_order_relaxed);
    } else {
        DropZeroLengthEdges();
        kepStreamPlanarizeBudget budget(in);
        // Edges that cross too often to planarize are kept as stored (a movie's strokes that
        // crossed too often on import were kept so): the shape draws as it did.
        const bool planarized = PlanarizeOrKeepAsGiven(budget.Get());
        g_readCounts[planarized ? 2 : 3].fetch_add(1, std::memory_order_relaxed);
        // Normalize has already run if planarizing worked; if it did not, the edges must stay as
        // given, so the call below is skipped.
        return;
    }
    Normalize();
}

// True means planarized and normalized. False means the edges may still cross and the tables are
// not compacted, so unused and duplicate styles remain.
bool kepShape::PlanarizeOrKeepAsGiven(v2::PlanarizeBudget& budget) {
    if (Planarize(budget)) {
        Normalize();
        return true;
    }
    // The edges as they were; an index beyond the tables names no style, as Normalize takes it.
    SyncCounts();
    for (v2::Path* p = firstPath; p; p = p->next) {
        if (p->lineIndex < 0 || p->lineIndex > lineStyleCount) p->lineIndex = 0;
        for (v2::Edge* e = p->first; e; e = e->next) {
            if (e->fill0 < 0 || e->fill0 > fillStyleCount) e->fill0 = 0;
            if (e->fill1 < 0 || e->fill1 > fillStyleCount) e->fill1 = 0;
        }
    }
    MarkDirty();
    return false;
}

// Takes the work the stream has left, and the destructor puts the remainder back, so the shapes
// read from one stream draw on one common limit. Two of these alive on the same stream would start
// from the same amount, and the last one destroyed would overwrite the other's result.
kepStreamPlanarizeBudget::kepStreamPlanarizeBudget(iBinStream& in) : m_in(in) { m_budget.left = in.GetShapeWorkLeft(); }

// Runs during an exception too, so work already spent stays counted.
kepStreamPlanarizeBudget::~kepStreamPlanarizeBudget() { m_in.SetShapeWorkLeft(m_budget.left); }

// The four counters are loaded one after another, so while other threads read shapes the numbers
// need not belong to one moment.
kepShape::ReadCounts kepShape::GetReadCounts() {
    return ReadCounts{g_readCounts[0].load(std::memory_order_relaxed), g_readCounts[1].load(std::memory_order_relaxed),
                      g_readCounts[2].load(std::memory_order_relaxed), g_readCounts[3].load(std::memory_order_relaxed)};
}

// ---- normalization ----

namespace {

// Room for the style tables of almost every shape without touching the heap; larger tables take
// it from the heap.
template <typename T, size_t kInline = 32>
class StyleScratch {
public:
    // Callers that add a slot for index 0 stay off the heap with up to 31 styles. Inline places
    // from n on are left unset.
    StyleScratch(size_t n, T fill) : m_n(n) {
        if (n > kInline) m_heap.assign(n, fill);
        else std::fill_n(m_inline, n, fill);
        m_data = n > kInline ? m_heap.data() : m_inline;
    }
    // m_data may point into the object's own m_inline, so a memberwise copy would point at the
    // array of the object it was copied from.
    StyleScratch(const StyleScratch&) = delete;
    StyleScratch& operator=(const StyleScratch&) = delete;
    T& operator[](size_t i) { return m_data[i]; }
    size_t size() const { return m_n; }

private:
    size_t m_n;
    T m_inline[kInline];
    std::vector<T> m_heap;
    T* m_data;
};

// Old index (1-based, 0 none) to new index of a style table from which unused styles and
// duplicates go; the table is rebuilt only when something goes.
// A value that styles equal by IsEqual share, so that a style's duplicates are looked for only
// among the styles of its value.
uint64_t EqualityKey(const kepFillStyle& f) {
    uint64_t key = uint64_t{f.type} << 40;
    if (f.type == kepFillSolid) return key | f.color.ToARGB();
    // Gradients of one type share a key, and IsEqual tells them apart.
    if (f.IsGradient()) return key;
    return key ^ static_cast<uint64_t>(reinterpret_cast<uintptr_t>(f.image));
}

// Unequal lines with the same key cost only an extra IsEqual, but equal lines with different keys
// would both be kept. A change to what IsEqual accepts must therefore be matched here.
uint64_t EqualityKey(const kepLineStyle& l) {
    // A solid paint is one colour whether it is held as the colour or as a solid fill.
    const uint64_t paint = !l.fill ? uint64_t{l.color.ToARGB()}
                           : l.fill->type == kepFillSolid ? l.fill->color.ToARGB()
                                                          : EqualityKey(*l.fill) * 0x9E3779B97F4A7C15ull + 1;
    return paint ^ (uint64_t{l.width} << 32 | uint64_t{l.cap} << 24 | uint64_t{l.join} << 16 |
                    uint64_t{l.pixelHinting} << 8 | uint64_t{l.scaleMode}) * 0xC2B2AE3D27D4EB4Full;
}

// `use` and `map` are indexed from 1 and the table from 0. For styles A, B, A, C with B unused, A
// is kept as 1, B keeps map 0, the second A maps to 1 and C becomes 2; the table ends as A, C.
// Kept styles stay in their order.
template <typename Table>
void CompactStyles(Table& table, StyleScratch<int64_t>& use, StyleScratch<int32_t>& map) {
    StyleScratch<uint32_t> keptAt(table.size(), 0);
    size_t kept = 0;
    bool changed = false;
    // The kept styles (places in keptAt, in order) by their key: the first kept style equal to a
    // style is the first equal one of its key.
    std::unordered_map<uint64_t, std::vector<uint32_t>> byKey;
    for (size_t k = 1; k <= table.size(); ++k) {
        if (use[k] == 0) {
            changed = true;
            continue;
        }
        std::vector<uint32_t>& same = byKey[EqualityKey(*table[k - 1])];
        // j == kept stands for no equal style found, as places in keptAt are below kept.
        size_t j = kept;
        for (const uint32_t at : same) {
            if (table[keptAt[at]]->IsEqual(*table[k - 1])) {
                j = at;
                break;
            }
        }
        if (j < kept) {
            map[k] = static_cast<int32_t>(j + 1);
            changed = true;
        } else {
            same.push_back(static_cast<uint32_t>(kept));
            keptAt[kept++] = static_cast<uint32_t>(k - 1);
            map[k] = static_cast<int32_t>(kept);
        }
    }
    // Nothing was dropped, so the map gives each index itself and the table can stay.
    if (!changed) return;
    Table rebuilt;
    rebuilt.reserve(kept);
    for (size_t j = 0; j < kept; ++j) rebuilt.push_back(std::move(table[keptAt[j]]));
    table = std::move(rebuilt);
}

}  // namespace

// The order matters: uses are counted with the old indexes, the tables shrink, the edges are
// renumbered, and only then are paths joined and fills recomputed.
void kepShape::Normalize() {
    SyncCounts();
    const int32_t nf = fillStyleCount, nl = lineStyleCount;
    StyleScratch<int64_t> fillUse(static_cast<size_t>(nf) + 1, 0), lineUse(static_cast<size_t>(nl) + 1, 0);
    auto inFills = [nf](int32_t k) { return k >= 0 && k <= nf; };
    auto inLines = [nl](int32_t k) { return k >= 0 && k <= nl; };
    for (v2::Path* p = firstPath; p; p = p->next) {
        // Counted per path, so a path without edges also keeps its line style in the table.
        if (inLines(p->lineIndex)) ++lineUse[static_cast<size_t>(p->lineIndex)];
        for (v2::Edge* e = p->first; e; e = e->next) {
            // An edge with the same fill on both sides counts twice, which does no harm: only zero
            // or not zero matters.
            if (inFills(e->fill0)) ++fillUse[static_cast<size_t>(e->fill0)];
            if (inFills(e->fill1)) ++fillUse[static_cast<size_t>(e->fill1)];
        }
    }
    // Old index to new index; unused styles and duplicates go.
    StyleScratch<int32_t> fillMap(m_fills.size() + 1, 0), lineMap(m_lines.size() + 1, 0);
    CompactStyles(m_fills, fillUse, fillMap);
    CompactStyles(m_lines, lineUse, lineMap);
    SyncCounts();
    // The edges still hold old indexes here, so the range tests must use nf and nl from before the
    // tables shrank. Index 0 maps to 0, and an index outside the old table becomes 0.
    for (v2::Path* p = firstPath; p; p = p->next) {
        p->lineIndex = inLines(p->lineIndex) ? lineMap[static_cast<size_t>(p->lineIndex)] : 0;
        for (v2::Edge* e = p->first; e; e = e->next) {
            e->fill0 = inFills(e->fill0) ? fillMap[static_cast<size_t>(e->fill0)] : 0;
            e->fill1 = inFills(e->fill1) ? fillMap[static_cast<size_t>(e->fill1)] : 0;
        }
    }
    // Runs after the renumbering, when paths whose line styles were duplicates already carry the
    // same index.
    v2::JoinPathsEndToEnd(firstPath);
    MarkDirty();
    RecomputeFills();
}

// ---- transform, copies ----

void kepShape::ApplyMatrix() {
    // Works the transform into the points and the paint matrices and then resets it to identity,
    // so a second call changes nothing. Line widths and attached shapes are not touched.
    if (transform.IsIdentity()) return;
    for (v2::Path* path = firstPath; path; path = path->next) {
        if (!path->first) continue;
        // Each corner is transformed once and used as the end of one edge and the start of the
        // next, so the edges stay joined exactly. This assumes that every edge in a path starts
        // where the one before it ends.
        POINT p = path->first->start;
        transform.TransformPoint(p);
        for (v2::Edge* e = path->first; e; e = e->next) {
            POINT end = e->end;
            transform.TransformPoint(end);
            if (!e->straight) transform.TransformPoint(e->control);
            e->start = p;
            e->end = end;
            p = end;
        }
    }
    // Gradients and bitmaps have matrices of their own, which must take the transform too or the
    // paint would stay behind while the outline moves.
    auto bake = [this](kepFillStyle* f) {
        if (!f) return;
        if (f->IsGradient()) f->gradientMatrix = f->gradientMatrix.Concat(transform);
        if (f->IsBitmap()) f->bitmapMatrix = f->bitmapMatrix.Concat(transform);
    };
    for (auto& f : m_fills) bake(f.get());
    for (auto& l : m_lines) bake(l->fill.get());
    transform = kepMatrix();
    MarkDirty();
}

void kepShape::CopyFrom(const kepShape& source) {
    // Without this, ClearAll would wipe the source before it is read.
    if (&source == this) return;
    ClearAll();
    for (const auto& l : source.m_lines) m_lines.push_back(l->Clone());
    for (const auto& f : source.m_fills) m_fills.push_back(f->Clone());
    SyncCounts();
    // The edges travel as records, so paths without edges are not copied. They are set without
    // planarizing, which leaves the geometry and the style indexes as the source has them.
    const std::vector<kepShapeRecord> records = source.GetRecords();
    transform = source.transform;
    userValue1 = source.userValue1;
    userValue2 = source.userValue2;
    if (!records.empty()) SetRecords(records.data(), static_cast<int32_t>(records.size()), false);
}

// The copy belongs to no other shape, and shapes attached to this one are not cloned with it.
std::unique_ptr<kepShape> kepShape::Clone() const {
    auto c = std::make_unique<kepShape>();
    c->CopyFrom(*this);
    return c;
}
