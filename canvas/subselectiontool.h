#pragma once
// The point tool (tool 1): shows the anchor and control points of one drawing of the frame and
// edits them: moves an anchor (with every edge meeting there), moves a control point, bends an
// edge through the pointer, or moves the whole drawing. It also picks up the current layer's
// guide paths and shows their nodes; guide drags show feedback and change nothing.
//
// Everything the tool remembers about the document (the drawing, the point under the press, the
// guide) is a link into it, so it is dropped whenever the document may have changed under it: on
// every "Select" notification, when the history moved (undo, redo, any other edit), and it is
// checked against the current frame (and the edge against its drawing) on each use.
//
// Thread safety: user-interface thread only.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "canvas/tool.h"
#include "editor/subject.h"
#include "model/valuetypes.h"
#include "model/wintypes.h"

class kepShape;
class BezierRing;
namespace v2 {
class Edge;
}

enum SubselectionDragMode : int32_t {
    kSubNone = 0,
    kSubMovePoint = 1,
    kSubBendEdge = 2,
    kSubMoveShape = 3,
    kSubDragGuide = 4,
    kSubDragGuideNode = 5,
};

// The edges of the shape with an end at the point, each once, in path order.
std::vector<v2::Edge*> CollectEdgesAtPoint(kepShape& shape, const POINT& point);

class CToolSubselection : public CToolDragDrop {
    DECLARE_EVENT_MAP()
public:
    CToolSubselection();
    ~CToolSubselection() override;

    POINT AdjustPoint(uintptr_t keyFlags, const POINT& in) override;
    int32_t CanStartDrag(const POINT& press) override;
    void DrawFeedback(IOverlayPainter& painter) override;
    void EndDrag(bool cancelled) override;
    // Forgets the drawing and the guide path.
    virtual void OnSelectionChanged();

    int32_t OnSetCursor(ICanvasInputWindow* window, uint32_t hitCode, uint32_t mouseMessage);
    int32_t OnActivate(uintptr_t active);
    int32_t OnPaint(IOverlayPainter* painter);
    int32_t OnDragRect(uintptr_t wParam, intptr_t lParam);
    int32_t OnCapabilityQuery(uintptr_t wParam, intptr_t lParam);

    // The drag a press at the pixel would start (changes nothing).
    int32_t HitTestMode(const POINT& pixel);
    // The drawing whose points are shown, when it is still a drawing of the frame and nothing
    // changed the document since it was picked; null otherwise (and then forgotten).
    kepShape* GetEditedShape();
    const BezierRing* GetGuidePath();

private:
    class CObserverSelect : public CNamedObserver {
    public:
        explicit CObserverSelect(CToolSubselection& owner);
        void Update(NotifyArg arg) override;

    private:
        CToolSubselection& owner_;
    };

    struct HistoryStamp {
        std::ptrdiff_t current = -1;
        size_t count = 0;
        const void* command = nullptr;
        bool operator==(const HistoryStamp&) const = default;
    };
    struct Press {
        int32_t mode = kSubNone;
        v2::Edge* edge = nullptr;   // non-owning: an edge of the drawing (modes 1 and 2)
        int32_t pointKind = 0;      // mode 1: 0 start, 1 control, 2 end
        double t = 0;               // mode 2
        const void* guideNode = nullptr;  // mode 5: a node of the guide path
        POINT guideNodePoint{};
    };

    int32_t Classify(const POINT& pixel, bool commit, Press& press);
    static HistoryStamp Stamp();
    bool ShapeIsLive();
    // The drawing's twips to logical twips (its own transform, then its character's).
    bool ShapeMatrix(kepMatrix& out);
    bool ToShape(const POINT& pixel, POINT& local);
    bool PressIsLive();
    void Forget();
    void ClearHighlight();

    CObserverSelect observer_;
    kepShape* shape_ = nullptr;          // non-owning: a drawing of the frame (checked on use)
    const BezierRing* guide_ = nullptr;  // non-owning: a guide of the current layer (checked on use)
    HistoryStamp stamp_;
    Press press_;
    bool moveBegun_ = false;  // the drag's begin has passed through AdjustPoint
};
