#pragma once
// The fill transform tool and its four sub-tools. A press on a fill region or a stroke of a
// frame's drawing picks that fill; by its kind a sub-tool (linear or radial gradient, clipped or
// tiled bitmap) shows handles that move, turn, scale, stretch or shear the fill's matrix. Each
// committed drag is one "Transform Fill Style" shape memo. The picked fill is kept as
// {shape, style kind, index} only: it is dropped when the selection changes or the document is
// changed by anything but the tool's own commit (an undo, a redo, another edit), and checked on
// every use (the shape still a drawing of the frame, the index inside its table, the fill still
// of the sub-tool's kind), so a stale target is never followed.
// Thread safety: user-interface thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "canvas/tool.h"
#include "canvas/transformhandles.h"
#include "editor/subject.h"

class kepShape;
class kepFillStyle;

struct FillTransformTarget {
    kepShape* shape = nullptr;  // non-owning: a drawing shape of the current frame
    bool isFill = true;         // false: the fill of a line style
    int32_t styleIndex = -1;    // 1-based
    RECT bounds{};              // logical twips: the picked region's bounds, or the shape's
};

class CToolGradientTransformBase : public CTool {
    DECLARE_EVENT_MAP()
public:
    virtual void SetTarget(const FillTransformTarget& target) { target_ = target; }
    // Non-zero when the press hit a handle and its drag ran.
    virtual int32_t PressAt(int32_t x, int32_t y);
    int32_t OnActivate(uintptr_t active);

    const FillTransformTarget& GetTarget() const { return target_; }
    void DropTarget() { target_ = FillTransformTarget{}; }
    // The targeted fill, checked now; null (and the target dropped) when it is gone.
    kepFillStyle* TargetFill();

protected:
    // The fill types this sub-tool edits.
    virtual bool AcceptsType(uint32_t type) const = 0;
    POINT ToLogical(const POINT& pixel) const;
    POINT ToPixel(const POINT& logical) const;
    // Runs the memo command that gives the targeted fill its new gradient or bitmap matrix.
    bool CommitMatrix(const kepMatrix& m, bool bitmap);

    FillTransformTarget target_;
};

// The linear and radial sub-tools share their drag handling; they differ in the handles.
class CToolGradientHandles : public CToolGradientTransformBase {
public:
    explicit CToolGradientHandles(bool linear) : linear_(linear) {}
    void SetTarget(const FillTransformTarget& target) override;
    int32_t PressAt(int32_t x, int32_t y) override;

    int32_t OnDragBegin(uintptr_t keys, int32_t x, int32_t y);
    int32_t OnDragMove(uintptr_t keys, int32_t x, int32_t y);
    int32_t OnDragEnd(uintptr_t keys, int32_t x, int32_t y);
    int32_t OnDragCancel(uintptr_t keys, int32_t x, int32_t y);
    int32_t OnSetCursor(ICanvasInputWindow* window, uint32_t hitCode, uint32_t mouseMessage);
    int32_t OnPaint(IOverlayPainter* painter);

    // Recomputes the handles from the targeted fill; false when there are none.
    bool ComputeHandles();
    bool HasHandles() const { return hasHandles_; }
    POINT Centre() const { return linear_ ? linear_handles_.c : radial_.centre; }
    // The handle kind under a pixel (1 centre, 2 end or circle point, 0 none) and its pixel place.
    int32_t HitTestHandle(const POINT& pixel, POINT& handlePixel);
    kepMatrix MatrixForDrag() const;

protected:
    bool AcceptsType(uint32_t type) const override;

private:
    void UpdateCurrent(const POINT& pixel, bool endOfDrag);

    bool linear_;
    bool hasHandles_ = false;
    LinearGradientHandles linear_handles_{};
    RadialGradientHandles radial_{};
    POINT press_{};
    POINT current_{};
    int32_t kind_ = 0;
    bool shift_ = false;
    bool dragging_ = false;
    bool overlayHidden_ = false;
};

class CToolLinearGradientTransform : public CToolGradientHandles {
    DECLARE_EVENT_MAP()
public:
    CToolLinearGradientTransform() : CToolGradientHandles(true) {}
};

class CToolRadialGradientTransform : public CToolGradientHandles {
    DECLARE_EVENT_MAP()
public:
    CToolRadialGradientTransform() : CToolGradientHandles(false) {}
};

class CToolBitmapFillTransform : public CToolGradientTransformBase {
    DECLARE_EVENT_MAP()
public:
    void SetTarget(const FillTransformTarget& target) override;
    int32_t PressAt(int32_t x, int32_t y) override;
    // The handle matrix and handles from the targeted fill; false when there are none.
    virtual bool RecomputeHandles() = 0;

    int32_t OnDragBegin(uintptr_t keys, int32_t x, int32_t y);
    int32_t OnDragMove(uintptr_t keys, int32_t x, int32_t y);
    int32_t OnDragEnd(uintptr_t keys, int32_t x, int32_t y);
    int32_t OnDragCancel(uintptr_t keys, int32_t x, int32_t y);
    int32_t OnSetCursor(ICanvasInputWindow* window, uint32_t hitCode, uint32_t mouseMessage);
    int32_t OnPaint(IOverlayPainter* painter);

    bool HasHandles() const { return hasHandles_; }
    const BitmapHandles& GetHandles() const { return handles_; }
    const kepMatrix& GetHandleMatrix() const { return handleMatrix_; }
    BitmapHit HitTest(const POINT& pixel) const;

protected:
    bool AcceptsType(uint32_t type) const override;
    // The image size of the targeted fill; false without an image.
    bool ImageSize(int32_t& w, int32_t& h);
    // Handles from a handle matrix.
    void PlaceHandles(const kepMatrix& m, int32_t w, int32_t h);
    bool hasHandles_ = false;

private:
    void UpdateCurrent(const POINT& pixel, bool endOfDrag);

    BitmapHandles handles_{};
    std::array<POINT, 4> feedback_{};
    kepMatrix handleMatrix_;
    int32_t w_ = 0;
    int32_t h_ = 0;
    POINT press_{};
    POINT current_{};
    int32_t code_ = 0;
    int32_t index_ = -1;
    uintptr_t keyFlags_ = 0;
    bool dragging_ = false;
    bool overlayHidden_ = false;
};

class CToolClippedBitmapTransform : public CToolBitmapFillTransform {
    DECLARE_EVENT_MAP()
public:
    bool RecomputeHandles() override;
};

class CToolTiledBitmapTransform : public CToolBitmapFillTransform {
    DECLARE_EVENT_MAP()
public:
    void SetTarget(const FillTransformTarget& target) override;
    int32_t PressAt(int32_t x, int32_t y) override;
    bool RecomputeHandles() override;
    bool HandlesPlaced() const { return placed_; }

private:
    POINT firstPress_{};
    bool placed_ = false;
};

class CToolGradientTransform : public CTool {
    DECLARE_EVENT_MAP()
public:
    CToolGradientTransform();
    ~CToolGradientTransform() override;

    // Offers every message to the current sub-tool first.
    DispatchResult Dispatch(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
    int32_t OnLButtonDown(uintptr_t keys, int32_t x, int32_t y);
    int32_t OnActivate(uintptr_t active);

    // The sub-tool of a fill type (2 linear, 3 radial, 5 clipped, 4 tiled), or -1.
    static int32_t SubToolForType(uint32_t type);
    int32_t GetCurrentIndex() const { return current_; }
    CToolGradientTransformBase* GetSubTool(int32_t index) const;
    CToolGradientTransformBase* GetCurrent() const { return GetSubTool(current_); }
    // Forgets the current sub-tool's target (selection changes, undo, redo, other edits).
    void DropTarget();

private:
    class CObserverDrop;
    void Deactivate();

    std::array<std::unique_ptr<CToolGradientTransformBase>, 4> subTools_;
    int32_t current_ = -1;
    std::unique_ptr<CObserverDrop> selectObserver_;
    std::unique_ptr<CObserverDrop> modifyObserver_;
};

// Set while a fill-transform sub-tool runs its own commit, so that the document-change
// notification of that commit keeps the target.
bool IsCommittingFillTransform();
