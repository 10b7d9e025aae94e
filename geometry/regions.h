#pragma once
// Closed boundaries of the faces of a planar shape: the outline of a whole shape and the face
// around a point with its holes and the loose strokes inside it, traced through the planar map.
// Loops and regions refer to the shape's edges and own none of them; they stay meaningful while
// those edges live.
//
// Thread safety: Loop's and Region's const functions may run on several threads at once while
// nothing changes the loop, the region or the edges they name (AppendToShape writes only into
// the shape it is given, which the caller holds alone).

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "geometry/planarshape.h"
#include "model/wintypes.h"

namespace v2 {

// The edges of one closed boundary in traversal order, each edge once per run. The edges are
// held in a member vector; the loop offers the few vector operations its users need.
class Loop {
public:
    using iterator = std::vector<Edge*>::iterator;
    using const_iterator = std::vector<Edge*>::const_iterator;

    explicit Loop(Shape* owner = nullptr) : owner(owner) {}
    ~Loop() = default;

    Shape* owner = nullptr;  // non-owning link to the shape whose edges the loop names

    const std::vector<Edge*>& Edges() const { return edges_; }
    iterator begin() { return edges_.begin(); }
    iterator end() { return edges_.end(); }
    const_iterator begin() const { return edges_.begin(); }
    const_iterator end() const { return edges_.end(); }
    size_t size() const { return edges_.size(); }
    bool empty() const { return edges_.empty(); }
    Edge* operator[](size_t i) const { return edges_[i]; }
    Edge* front() const { return edges_.front(); }
    Edge* back() const { return edges_.back(); }
    void push_back(Edge* e) { edges_.push_back(e); }
    void pop_back() { edges_.pop_back(); }
    void clear() { edges_.clear(); }
    void assign(std::initializer_list<Edge*> edges) { edges_.assign(edges); }

    // Copies the edges into the shape, oriented head to tail, starting a new path (tag 0)
    // whenever the line index changes. Copies carry fill0 0 and fill1 1.
    void AppendToShape(Shape& shape) const;
    // Copies the edges, oriented head to tail, into one path. Copies carry fill0 0 and fill1 1.
    void AppendToPath(Path& path) const;
    // On every edge, the side holding oldFill takes newFill (fill0 when both hold it).
    void ReplaceFill(int32_t oldFill, int32_t newFill);

private:
    std::vector<Edge*> edges_;
};

class Region {
public:
    explicit Region(Shape* owner = nullptr) : owner(owner), outer(owner) {}
    ~Region() = default;
    Region(const Region&) = delete;
    Region& operator=(const Region&) = delete;

    Shape* owner = nullptr;
    int32_t fill = 0;                          // fill found at the query point
    Loop outer;                                // the boundary enclosing the point
    std::vector<std::unique_ptr<Loop>> holes;  // boundaries of the holes inside it
    std::vector<Edge*> strokes;                // edges inside that close no hole

    // Fill 0, outer loop emptied, holes deleted, strokes emptied.
    void Clear();
    // Outer loop and holes as paths without line (fills 0 | 1); each stroke as a path of its own
    // with its line index and fills 1 | 1.
    void AppendToShape(Shape& shape) const;
    // The same, but the loops keep the line indexes of their edges.
    void AppendToShapeKeepLines(Shape& shape) const;
    // Bounds of the region's copy in a temporary shape.
    RECT GetBounds() const;
    void GetBounds(RECT& r) const { r = GetBounds(); }
    // Repaints the region's side of every loop edge with newFill; the region's fill value stays.
    void SetFill(int32_t newFill);
};

}  // namespace v2
