#pragma once
// Elements of the shape tween. One key-frame drawing becomes a CKPEdgeSet (its edges in double
// twips), the set is joined at shared end points into a CKPPlanarMap (no crossings are computed)
// whose closed loops and open paths are traced, and those become the CKPMorphLoop and
// CKPMorphPath elements of a CKPMorphShape, each holding its own CKPMorphEdge copies. Pairing
// the elements of the two sides and making their edges correspond lives in
// tween/shapetween_pairing.cpp (declared here with the classes it works on).
//
// Thread safety: the objects belong to one tween state and are used by one thread at a time.
// Element ids come from one atomic process-wide counter, so tweens of different states may run
// on several threads at once.

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tween/shapetween_edge.h"

class kepShape;
class kepFillStyle;
class kepLineStyle;
class CKPMorphEdge;
class CKPMorphElement;
class CKPMorphShape;

// One hint pair: a point on the start drawing and the point of the end drawing it travels to.
class CKPTweenHint {
public:
    uint8_t number = 0;  // 1 to 255
    bool startFound = false, endFound = false;
    bool startMoved = true, endMoved = true;
    bool common = false;  // working flag of element matching
    std::vector<CKPMorphEdge*> startEdges, endEdges;  // not owned
    CKPPoint startPoint, endPoint;

    CKPPoint& Point(bool start) { return start ? startPoint : endPoint; }
    bool& Found(bool start) { return start ? startFound : endFound; }
    bool& Moved(bool start) { return start ? startMoved : endMoved; }
    std::vector<CKPMorphEdge*>& Edges(bool start) { return start ? startEdges : endEdges; }
};

// Orders hints by number (then address, for automatic hints that share a number).
struct CKPHintLess {
    bool operator()(const CKPTweenHint* a, const CKPTweenHint* b) const {
        return a->number != b->number ? a->number < b->number : a < b;
    }
};
using CKPHintSet = std::set<CKPTweenHint*, CKPHintLess>;

// One key-frame drawing as tween edges, in the order of the drawing's records.
class CKPEdgeSet {
public:
    // The drawing is normalized in place first.
    explicit CKPEdgeSet(kepShape& shape);
    ~CKPEdgeSet();
    CKPEdgeSet(const CKPEdgeSet&) = delete;
    CKPEdgeSet& operator=(const CKPEdgeSet&) = delete;

    size_t EdgeCount() const { return edges.size(); }
    std::vector<const CKPEdge*> EdgeList() const;

    // A later request brings a fresh, un-normalized copy of the same drawing. Its styles are
    // those the set was built with when its style tables equal the ones seen then (the edges'
    // style indexes then name the same styles); otherwise the copy is normalized and its styles
    // taken. Normalizing every copy would give the same indexes at far greater cost.
    void UseStylesOf(kepShape& shape);
    // Styles of the normalized drawing by 1-based index; null for 0 or beyond the tables.
    const kepFillStyle* FillStyle(int32_t index) const;
    const kepLineStyle* LineStyle(int32_t index) const;

    std::vector<std::unique_ptr<CKPEdge>> edges;
    const kepShape* source = nullptr;  // not owned: the drawing of the current request
    bool geometryChanged = true;
    bool elementsChanged = true;

private:
    void TakeStyles(kepShape& shape);

    std::vector<std::unique_ptr<kepFillStyle>> m_fills, m_rawFills;
    std::vector<std::unique_ptr<kepLineStyle>> m_lines, m_rawLines;
};

// Loops and paths of one edge set, traced through the graph of its shared end points.
class CKPPlanarMap {
public:
    CKPPlanarMap(CKPEdgeSet& set, uint8_t loopMode = 1, uint8_t traceMode = 1);

    std::vector<std::vector<CKPEdge*>> loops;  // edges owned by the edge set
    std::vector<std::vector<CKPEdge*>> paths;
    uint8_t loopMode = 1;
    uint8_t traceMode = 1;
};

class CKPMorphEdge : public CKPQuadraticBezier {
public:
    CKPMorphEdge(const CKPEdge& edge, CKPMorphElement* owner);
    CKPMorphEdge(const CKPMorphEdge& edge, CKPMorphElement* owner, bool copyHints);

    // Shortens this edge to end at (x, y) and returns the rest, from (x, y) to the old end.
    std::unique_ptr<CKPMorphEdge> SplitAt(double x, double y);
    void Reverse() override;

    CKPMorphEdge* partner = nullptr;  // the corresponding edge of the other side
    bool copied = false;
    std::vector<CKPTweenHint*> hints;  // not owned
    CKPMorphElement* owner = nullptr;  // the element that holds this edge
    int32_t morphFill0 = 0, morphFill1 = 0, morphLine = 0;
    int32_t wasCurve = 0;
};

class CKPMorphElement {
public:
    enum Kind : uint32_t { kLoop = 0, kPath = 1 };
    virtual uint32_t GetKind() const { return kind; }
    virtual ~CKPMorphElement() = default;

    const CKPBox& GetBounds();
    void ComputeBounds();
    // Inserts a new edge after position i; returns it.
    CKPMorphEdge* InsertEdge(size_t i, std::unique_ptr<CKPMorphEdge> edge);
    size_t IndexOf(const CKPMorphEdge* e) const;
    void RefreshHints();

    CKPMorphElement* partner = nullptr;
    std::vector<CKPMorphElement*> correspondents;
    bool prepared = true;
    std::vector<std::unique_ptr<CKPMorphEdge>> edges;
    uint32_t id = 0;
    uint32_t kind = kLoop;
    CKPBox bounds;
    CKPHintSet hints;
    uint8_t copied = 0;

protected:
    explicit CKPMorphElement(uint32_t kind);
    void CopyFrom(const CKPMorphElement& other);
    void Orient();
};

class CKPMorphLoop : public CKPMorphElement {
public:
    explicit CKPMorphLoop(const std::vector<CKPEdge*>& edges);
    explicit CKPMorphLoop(const CKPMorphElement& other);
    CKPMorphLoop() : CKPMorphElement(kLoop) {}
};

class CKPMorphPath : public CKPMorphElement {
public:
    explicit CKPMorphPath(const std::vector<CKPEdge*>& edges);
    explicit CKPMorphPath(const CKPMorphElement& other);
    CKPMorphPath() : CKPMorphElement(kPath) {}
};

std::unique_ptr<CKPMorphElement> CopyElement(const CKPMorphElement& e);

class CKPMorphShape {
public:
    explicit CKPMorphShape(const CKPPlanarMap& map);
    virtual ~CKPMorphShape() = default;

    // Cuts the hint points into the edges of every element still to prepare.
    void PrepareElements(bool start);
    // Pairs the elements with those of end and makes their edges correspond (called on the
    // start side). hints: the state's hints, in list order.
    void PairElements(CKPMorphShape& end, const std::vector<CKPTweenHint*>& hints);
    void MatchElements(CKPMorphShape& end);

    std::vector<std::unique_ptr<CKPMorphElement>> elements;
    uint32_t loopCount = 0;
    uint32_t pathCount = 0;
};

// Arc-length correspondence of two elements' edges (tolerance 1 twip). Afterwards both hold the
// same number of edges, each the partner of the one at its position in the other.
void MatchEdges(CKPMorphElement& a, CKPMorphElement& b);

// Most arc-length splits one MatchEdges call makes beyond the edge counts of the pair; past it the
// remaining edges pair without splitting.
inline constexpr size_t kMaxExtraSplitsPerPair = 64;

// Splits the element's edges at the hint points they carry (one side), each hint then on both
// sides of its cut; rebuilds the element's hint set and marks it prepared.
void SplitElementAtHints(CKPMorphElement& el, bool start);

// Moves a hint's point of one side onto that side's edges (squared tolerance) and records found
// and moved.
void SnapTweenHint(CKPTweenHint& hint, const CKPEdgeSet& set, double tolerance, bool start);
// Links a hint to the morph edges of one side on which its point lies.
void AttachTweenHint(CKPTweenHint& hint, bool start, CKPMorphShape& shape);
