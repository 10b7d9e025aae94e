#pragma once
// The vector shape of the object model: a planar shape (paths of straight and quadratic edges in
// integer twips) with SWF-style fill and line-style tables, a local transform and the selected
// parts the editor keeps attached to it. Besides its edge lists a shape has an exchange form, a
// flat run of shape records in the manner of SWF (style changes with an absolute move-to,
// straight and curved edges as deltas): documents store it, the builders and the SWF parser
// produce it, and the record enumerator gives it back.
//
// Style indexes are 1-based, 0 meaning none. A shape read from a document or built with
// planarize set is planarized and normalized.
//
// Thread safety: kepShape's const functions may run on several threads at once while no thread
// changes the shape; they never build its planar map (see geometry/planarshape.h).

#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/hitpoint.h"
#include "geometry/planarshape.h"
#include "geometry/pointarray.h"
#include "geometry/regions.h"
#include "geometry/styles.h"
#include "model/obj.h"
#include "model/valuetypes.h"
#include "model/wintypes.h"

class oBinStream;
class iBinStream;
class kepImage;

enum ShapeRecordKind : uint32_t {
    kShapeRecordStyleChange = 1,
    kShapeRecordStraightEdge = 2,
    kShapeRecordCurvedEdge = 3,
};

// Style-change flags.
inline constexpr uint32_t kStyleMoveTo = 0x1;
inline constexpr uint32_t kStyleFill0 = 0x100;
inline constexpr uint32_t kStyleFill1 = 0x10000;
inline constexpr uint32_t kStyleLine = 0x1000000;

// One record of the exchange form. Any kind other than a straight or curved edge is taken as a
// style change.
struct kepShapeRecord {
    uint32_t kind = kShapeRecordStraightEdge;
    // Style change.
    uint32_t flags = 0;
    uint16_t fill0 = 0;
    uint16_t fill1 = 0;
    uint16_t line = 0;
    int32_t x = 0;
    int32_t y = 0;
    // Straight edge: (dx, dy). Curved edge: control = pen + (dx, dy), end = control + (ax, ay).
    int32_t dx = 0;
    int32_t dy = 0;
    int32_t ax = 0;
    int32_t ay = 0;

    bool IsStyleChange() const { return kind != kShapeRecordStraightEdge && kind != kShapeRecordCurvedEdge; }
    void InitType(uint32_t k) { *this = kepShapeRecord{}; kind = k; }
    void SetStraight(int32_t ddx, int32_t ddy) {
        InitType(kShapeRecordStraightEdge);
        dx = ddx;
        dy = ddy;
    }
    void SetCurve(int32_t cdx, int32_t cdy, int32_t adx, int32_t ady) {
        InitType(kShapeRecordCurvedEdge);
        dx = cdx;
        dy = cdy;
        ax = adx;
        ay = ady;
    }
    void SetStyleChange(uint32_t f, uint16_t f0, uint16_t f1, uint16_t l, int32_t px, int32_t py) {
        InitType(kShapeRecordStyleChange);
        flags = f;
        fill0 = f0;
        fill1 = f1;
        line = l;
        x = px;
        y = py;
    }
    static kepShapeRecord Straight(int32_t ddx, int32_t ddy) { kepShapeRecord r; r.SetStraight(ddx, ddy); return r; }
    static kepShapeRecord Curve(int32_t cdx, int32_t cdy, int32_t adx, int32_t ady) {
        kepShapeRecord r;
        r.SetCurve(cdx, cdy, adx, ady);
        return r;
    }
    static kepShapeRecord StyleChange(uint32_t f, uint16_t f0, uint16_t f1, uint16_t l, int32_t px, int32_t py) {
        kepShapeRecord r;
        r.SetStyleChange(f, f0, f1, l, px, py);
        return r;
    }
    // Style changes compare the fields their flags set.
    bool operator==(const kepShapeRecord& o) const;
};

// The hit tolerance of the canvas tools in twips (3 pixels at 100 %).
inline constexpr double kShapeHitTolerance = 60.0;

class kepShape : public v2::Shape {
public:
    // Walks the edges as shape records: a style change wherever the line, a fill or the pen
    // position differs from the previous edge, then the edge itself.
    class RecordEnumerator {
    public:
        explicit RecordEnumerator(const kepShape& shape);
        virtual ~RecordEnumerator() = default;
        bool AtEnd() const { return m_edge == nullptr; }
        // The next record, valid until the next call; null at the end.
        const kepShapeRecord* Next();

    private:
        v2::Path* m_path = nullptr;
        v2::Edge* m_edge = nullptr;
        int32_t m_x = 0, m_y = 0;
        int32_t m_fill0 = 0, m_fill1 = 0, m_line = 0;
        kepShapeRecord m_record;
    };

    kepShape();
    ~kepShape() override;
    kepShape(const kepShape&) = delete;
    kepShape& operator=(const kepShape&) = delete;

    // Fill styles, line styles, then the records.
    virtual void Write(oBinStream& out) const;
    // Replaces edges and styles; damaged data (also a style index beyond the tables read) raises
    // DamagedDataError and leaves the shape empty. The edges end planar and normalized: edges
    // shown cheaply to be planar (and resolved) as stored are kept as they are, any others are
    // planarized, within one shape's bound and what the stream's total has left
    // (kepStreamPlanarizeBudget); past either, they are kept as stored (PlanarizeOrKeepAsGiven).
    virtual void Read(iBinStream& in);
    // How the shapes read so far (by every thread) were taken: kept as planar with the fills
    // resolved again, kept as planar and resolved, planarized, or kept as stored though not
    // planar (their planarizing refused).
    struct ReadCounts {
        uint64_t planar = 0;
        uint64_t planarResolved = 0;
        uint64_t planarized = 0;
        uint64_t asGiven = 0;
    };
    static ReadCounts GetReadCounts();
    // Appends every image shown by a bitmap fill (also a line's fill), each once.
    virtual void CollectImages(std::vector<kepObj*>& images) const;
    // Bounds. Own: the planar map's bounds; OwnWithStrokes: those grown by half the widest line;
    // Box and BoxWithStrokes: the rectangles of those two mapped through the transform followed by
    // spec.matrix; Exact: the exact bounds of the edges under that matrix, which ExactWithStrokes
    // grows by half the widest stroke as drawn. Attached parts are united in; nothing gives
    // {0, 0, 0, 0}.
    virtual void GetBounds(RECT& out, const kepTransformSpec& spec);
    using v2::Shape::GetBounds;

    // ---- edges and styles ----
    void ClearEdges();
    void ClearFillStyles();
    void ClearLineStyles();
    void ClearAll();
    // Append a style; returns its 1-based index.
    int32_t AddFillStyle(std::unique_ptr<kepFillStyle> style);
    int32_t AddLineStyle(std::unique_ptr<kepLineStyle> style);
    const std::vector<std::unique_ptr<kepFillStyle>>& FillStyles() const { return m_fills; }
    const std::vector<std::unique_ptr<kepLineStyle>>& LineStyles() const { return m_lines; }
    // Style of a 1-based index; null for 0 or an index beyond the table.
    kepFillStyle* GetFillStyle(int32_t index) const;
    kepLineStyle* GetLineStyle(int32_t index) const;

    // Replaces every edge by those the records describe; the style tables stay. With planarize,
    // the edges are planarized and the shape normalized (out-of-range indexes become 0 first),
    // within the budget (by default one shape's, kMaxPlanarizeWork): records past it leave the
    // shape without edges, and false is returned.
    bool SetRecords(const kepShapeRecord* records, int32_t count, bool planarize,
                    v2::PlanarizeBudget* budget = nullptr);
    bool SetRecords(const std::vector<kepShapeRecord>& records, bool planarize, v2::PlanarizeBudget* budget = nullptr) {
        return SetRecords(records.data(), static_cast<int32_t>(records.size()), planarize, budget);
    }
    // Planarizes the edges within the budget and normalizes the shape (as SetRecords with
    // planarize does, zero-length edges left to the caller) and returns true. When the budget
    // refuses, the edges are kept as they are given and false is returned: not cut where they
    // cross, their fills as given, the style tables as they are (an index beyond them becomes 0,
    // as Normalize takes it). Such a shape draws as a player
    // draws a movie's shape, fills toggled along their edges and strokes along their paths (the
    // renderer and the SVG writer need no planar edges), and the editor holds it as it holds a
    // path the pen drew without merging, which is not planarized either.
    bool PlanarizeOrKeepAsGiven(v2::PlanarizeBudget& budget);
    RecordEnumerator EnumRecords() const { return RecordEnumerator(*this); }
    std::vector<kepShapeRecord> GetRecords() const;

    // True when every edge's fills and every path's line index name a style of the tables.
    bool StyleIndexesValid() const;
    // Compacts the style tables (unused styles go, equal ones merge), joins paths that meet end
    // to end, and resolves the fills from the planar map. Indexes beyond the tables count as 0.
    void Normalize();
    // Bakes the transform into the points and the gradient and bitmap matrices.
    void ApplyMatrix();
    // Styles, records (rebuilt through the record form), transform and the two user values.
    void CopyFrom(const kepShape& source);
    std::unique_ptr<kepShape> Clone() const;

    // ---- attached parts ----
    // Takes the part over and returns it.
    kepShape* Attach(std::unique_ptr<kepShape> part);
    // Gives the part back to the caller; null when it is not attached here.
    std::unique_ptr<kepShape> Detach(kepShape* part);
    const std::vector<std::unique_ptr<kepShape>>& Attached() const { return m_attached; }
    kepShape* GetOwner() const { return m_owner; }

    // ---- builders (meant for a new, empty shape; each replaces the edges) ----
    void MakeRect(const RECT& r, std::unique_ptr<kepFillStyle> fill, std::unique_ptr<kepLineStyle> line);
    void MakeOval(const RECT& r, std::unique_ptr<kepFillStyle> fill, std::unique_ptr<kepLineStyle> line);
    // Outline b[0], a[0], b[1], a[1], ..., b[n-1], a[n-1], closing at b[0].
    void MakeStar(const POINT* a, const POINT* b, int32_t n, std::unique_ptr<kepFillStyle> fill,
                  std::unique_ptr<kepLineStyle> line);
    void MakePolygon(const POINT* p, int32_t n, std::unique_ptr<kepFillStyle> fill,
                     std::unique_ptr<kepLineStyle> line);
    void MakeLine(const POINT& p0, const POINT& p1, std::unique_ptr<kepLineStyle> line);
    // A rectangle of the image's size centred on (0, 0) with a clipped bitmap fill.
    void MakeImageRect(kepImage* image);
    void MakeFromFreehand(const POINT* p, int32_t n, std::unique_ptr<kepFillStyle> fill,
                          std::unique_ptr<kepLineStyle> line, double error, bool planarize);

    // ---- queries and edits ----
    v2::Edge* HitTestStroke(const THitPoint& hit);
    v2::Path* HitTestStrokePath(const THitPoint& hit);
    bool FindPointNear(const THitPoint& hit, v2::EdgePointHit& result);
    using v2::Shape::FindPointNear;
    bool HitTest(const THitPoint& hit);
    bool FindRegionAt(const THitPoint& hit, v2::Region& out);
    kepFillStyle* GetFirstFillStyle() const;
    kepLineStyle* GetFirstLineStyle() const;
    void ExtractPartAt(const THitPoint& hit, kepShape& dest);
    void ExtractConnectedStrokeAt(const THitPoint& hit, kepShape& dest);
    void Merge(kepShape& other);
    void Subtract(kepShape& other);
    void Intersect(kepShape& other);
    using v2::Shape::Merge;
    using v2::Shape::Subtract;
    using v2::Shape::Intersect;
    void AppendFillStyles(const kepShape& other);
    void AppendLineStyles(const kepShape& other);

    kepMatrix transform;
    uint8_t morphFlag = 0;     // set on the two shapes of a morph shape
    uint8_t selectedFlag = 0;  // set by the editor on a selected part
    uint8_t userFlag = 0;
    int32_t userValue1 = 0;  // copied by CopyFrom, otherwise free for the owner
    int32_t userValue2 = 0;

private:
    void SyncCounts();
    // Appends a builder's style and returns its index (0 for none).
    int32_t TakeFill(std::unique_ptr<kepFillStyle> fill);
    int32_t TakeLine(std::unique_ptr<kepLineStyle> line);
    // Appends a path with the given line index and a copy of the edge's geometry, fills 0.
    void CopyEdgeInto(const v2::Edge& e, v2::Path& path);
    void ExtractRegion(const THitPoint& hit, kepShape& dest, bool keepLines);

    std::vector<std::unique_ptr<kepFillStyle>> m_fills;
    std::vector<std::unique_ptr<kepLineStyle>> m_lines;
    std::vector<std::unique_ptr<kepShape>> m_attached;
    kepShape* m_owner = nullptr;  // the holder this part is attached to (it owns this shape)
};

// The planarizing budget of the shapes one stream reads (kepShape::Read, the morph shape's read,
// the old shape lists of clips): one shape's bound each (kMaxPlanarizeWork), and together what the
// stream's total has left (iBinStream::GetShapeWorkLeft), which takes back what is left when the
// budget ends. Thread safety: used on the stream's thread only.
class kepStreamPlanarizeBudget {
public:
    explicit kepStreamPlanarizeBudget(iBinStream& in);
    ~kepStreamPlanarizeBudget();
    kepStreamPlanarizeBudget(const kepStreamPlanarizeBudget&) = delete;
    kepStreamPlanarizeBudget& operator=(const kepStreamPlanarizeBudget&) = delete;
    v2::PlanarizeBudget& Get() { return m_budget; }

private:
    iBinStream& m_in;
    v2::PlanarizeBudget m_budget;
};

// The eight quadratic segments of the ellipse inscribed in the box: 17 points (start, then
// control and anchor per segment), count 8.
void MakeEllipseQuadPoints(int32_t left, int32_t top, int32_t right, int32_t bottom, PointArray& out);
