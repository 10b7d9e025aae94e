#pragma once
// Splitting an edge of the frame's drawing at a point, so that a stroke that starts or ends on the
// middle of an existing edge gives that edge a vertex there. Undo joins the two halves again; redo
// finds the edge again by its geometry and splits it anew.
// Thread safety: user-interface thread only, like every command.

#include <cstdint>
#include <memory>

#include "editor/command.h"
#include "geometry/planarshape.h"

class kepShape;

// The geometry of an edge (points, kind, both fills), to find it again in a shape.
struct TEdgeGeometry {
    POINT start{};
    POINT control{};
    POINT end{};
    bool straight = true;
    int32_t fill0 = 0;
    int32_t fill1 = 0;
    static TEdgeGeometry Of(const v2::Edge& e);
    bool Matches(const v2::Edge& e) const;
};

class CCmdSplitEdge : public CCmdUpdateObj<TCommand> {
public:
    // shape, path and edge are non-owning links into the drawing (owned by its frame clip); the
    // edge must lie in path, which must belong to shape.
    CCmdSplitEdge(kepShape* shape, v2::Path* path, v2::Edge* edge, int32_t x, int32_t y);
    ~CCmdSplitEdge() override;

    // Replaces the edge by its two halves at the split point; the command keeps the old edge.
    // False (nothing changed) when the edge is no longer in the shape or the point is one of its
    // ends.
    bool Execute() override;
    // Puts the old edge back in place of the two halves and deletes them; the installed editor
    // (GetEditorRedraw) then hears that the selection changed.
    bool Unexecute() override;

    // The edge taken out while done (owned by the command), else null.
    const v2::Edge* GetHeldEdge() const { return held_.get(); }

private:
    // The edge to split: the first link while it is still valid, else found anew by geometry.
    v2::Edge* FindOriginal();

    kepShape* shape_;                 // non-owning: the drawing shape
    v2::Path* path_;                  // non-owning: the path holding the edge
    v2::Edge* edge_;                  // non-owning: the edge while the path owns it; null once given up
    POINT split_;
    TEdgeGeometry original_;
    TEdgeGeometry firstHalf_;
    TEdgeGeometry secondHalf_;
    std::unique_ptr<v2::Edge> held_;  // the old edge while split
};
