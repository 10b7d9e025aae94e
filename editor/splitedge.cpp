/*
 * Replaces one edge of a shape by two that meet at a given point, and puts the old edge back on
 * undo. Execute finds the edge, builds and links the halves, and moves the old edge into the
 * command; Unexecute looks for the two halves and swaps the old edge in for them. Both directions
 * recognise edges by recorded geometry, so they don't depend on pointers that other edits may have
 * replaced.
 */
#include "editor/splitedge.h"

#include "editor/shapeeditor.h"
#include "geometry/bezier.h"
#include "geometry/shape.h"


TEdgeGeometry TEdgeGeometry::Of(const v2::Edge& e)
{
    TEdgeGeometry g;
    g.start = e.start;
    g.end = e.end;
    g.straight = e.straight;
    if (!e.straight)
        g.control = e.control;
    g.fill0 = e.fill0;
    g.fill1 = e.fill1;
    return g;
}

bool TEdgeGeometry::Matches(const v2::Edge& e) const
{
    // Direction counts: an edge from (0,0) to (10,0) does not match one from (10,0) to (0,0). The
    // control point is compared for curves only, since Of leaves it at zero for straight edges.
    return e.start == start && e.end == end && e.straight == straight && (straight || e.control == control) &&
           e.fill0 == fill0 && e.fill1 == fill1;
}

CCmdSplitEdge::CCmdSplitEdge(kepShape* shape, v2::Path* path, v2::Edge* edge, int32_t x, int32_t y)
    : shape_(shape), path_(path), edge_(edge), split_{x, y}
{
    if (edge != nullptr)
        original_ = TEdgeGeometry::Of(*edge);
}

CCmdSplitEdge::~CCmdSplitEdge() = default;

v2::Edge* CCmdSplitEdge::FindOriginal()
{
    if (shape_ == nullptr)
        return nullptr;
    // The link given at construction is trusted only while it still sits in a path of the shape.
    for (v2::Path* p = shape_->firstPath; p != nullptr; p = p->next)
        for (v2::Edge* e = p->first; e != nullptr; e = e->next)
            if (e == edge_ && original_.Matches(*e)) {
                path_ = p;
                return e;
            }
    // The first pass compares pointers before it reads an edge, so a stale edge_ is never
    // dereferenced. This pass takes the first edge with equal geometry when several exist.
    for (v2::Path* p = shape_->firstPath; p != nullptr; p = p->next)
        for (v2::Edge* e = p->first; e != nullptr; e = e->next)
            if (original_.Matches(*e)) {
                path_ = p;
                return e;
            }
    return nullptr;
}

bool CCmdSplitEdge::Execute()
{
    // A non-null held_ means the split is in effect, so a second Execute without an undo is
    // refused.
    if (held_ != nullptr || split_ == original_.start || split_ == original_.end)
        return false;
    v2::Edge* edge = FindOriginal();
    if (edge == nullptr)
        return false;
    std::unique_ptr<v2::Edge> a, b;
    if (edge->straight) {
        a = std::make_unique<v2::Edge>(edge->start, split_, edge->fill0, edge->fill1);
        b = std::make_unique<v2::Edge>(split_, edge->end, edge->fill0, edge->fill1);
    } else {
        POINT left{}, right{};
        QuadBezier(edge->start, edge->control, edge->end).SplitControlsAt(split_, left, right);
        a = std::make_unique<v2::Edge>(edge->start, left, split_, edge->fill0, edge->fill1);
        b = std::make_unique<v2::Edge>(split_, right, edge->end, edge->fill0, edge->fill1);
    }
    firstHalf_ = TEdgeGeometry::Of(*a);
    secondHalf_ = TEdgeGeometry::Of(*b);
    v2::Path* path = path_;
    // Both inserts name the old edge as their anchor, so it must stay linked until the second is
    // done. Undo needs the halves as neighbours, first then second.
    path->InsertEdge(a.release(), edge);
    path->InsertEdge(b.release(), edge);
    path->RemoveEdge(edge);
    held_.reset(edge);
    edge_ = nullptr;
    shape_->MarkDirty();
    return CCmdUpdateObj<TCommand>::Execute();
}

bool CCmdSplitEdge::Unexecute()
{
    bool joined = false;
    if (held_ != nullptr && shape_ != nullptr) {
        for (v2::Path* p = shape_->firstPath; p != nullptr && !joined; p = p->next)
            for (v2::Edge* e = p->first; e != nullptr && e->next != nullptr; e = e->next) {
                if (!firstHalf_.Matches(*e) || !secondHalf_.Matches(*e->next))
                    continue;
                v2::Edge* second = e->next;
                v2::Edge* old = held_.release();
                p->InsertEdge(old, e);
                p->RemoveEdge(e);
                p->RemoveEdge(second);
                delete e;
                delete second;
                // The path owns the old edge again; redo finds it anew.
                edge_ = nullptr;
                path_ = p;
                shape_->MarkDirty();
                joined = true;
                // The loop must end here, because its step would read e, which has just been
                // deleted.
                break;
            }
    }
    if (joined)
        if (auto* editor = dynamic_cast<TShapeEditor*>(GetEditorRedraw()))
            editor->OnSelectionChanged();
    return CCmdUpdateObj<TCommand>::Unexecute();
}
