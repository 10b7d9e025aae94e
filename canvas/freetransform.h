#pragma once
// The Free Transform tool: a box of eight handles and a transform origin round the selection.
// Corners and sides scale, the zones just outside the corners rotate, the sides skew, the origin
// moves, a press on the selection moves it (Ctrl: a copy whose library objects are cloned inside
// the same undo step), and a press elsewhere draws a marquee. While a transform or move drag runs
// the selection is previewed: the selected keys are dimmed, the back buffer is copied into the
// tool, and every move puts that copy back and draws transformed clones over it. The dimming is
// undone by a guard on every way out of the drag (end, Esc, lost capture, tool switch, exception).
// A selection whose matrix cannot be inverted shows no handles and starts no transform drag.
// Thread safety: user-interface thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "canvas/tool.h"
#include "canvas/transformhandles.h"
#include "editor/subject.h"
#include "model/valuetypes.h"

class kepCharacterKey;
class kepCharacterList;

class CToolFreeTransform : public CToolDragDrop {
    DECLARE_EVENT_MAP()
public:
    CToolFreeTransform();
    ~CToolFreeTransform() override;

    POINT AdjustPoint(uintptr_t keyFlags, const POINT& in) override;
    int32_t CanStartDrag(const POINT& press) override;
    void DrawFeedback(IOverlayPainter& painter) override;
    void EndDrag(bool cancelled) override;
    void OnSelectionChanged();

    int32_t OnSetCursor(ICanvasInputWindow* window, uint32_t hitCode, uint32_t mouseMessage);
    int32_t OnActivate(uintptr_t active);
    int32_t OnPaint(IOverlayPainter* painter);
    int32_t OnLButtonDown(uintptr_t keys, int32_t x, int32_t y);
    int32_t OnLButtonUp(uintptr_t keys, int32_t x, int32_t y);
    // Selects the whole drawing under the point as one part.
    int32_t OnLButtonDblClk(uintptr_t keys, int32_t x, int32_t y);
    int32_t OnDragRect(uintptr_t wParam, intptr_t lParam);
    int32_t OnCapabilityQuery(uintptr_t wParam, intptr_t lParam);
    int32_t OnDragBegin(uintptr_t keys, int32_t x, int32_t y);
    int32_t OnDragMove(uintptr_t keys, int32_t x, int32_t y);
    int32_t OnDragEnd(uintptr_t keys, int32_t x, int32_t y);
    int32_t OnDragCancel(uintptr_t keys, int32_t x, int32_t y);

    // The drag code under a canvas pixel: 0 with nothing selected or no usable handle matrix.
    int32_t HitTestHandle(const POINT& pixel);
    // Recomputes the handles from the selection (what "Select" and "Transform" trigger).
    void RecomputeHandles();

    bool IsMovingSelection() const override { return dragging_ && dragMode_ == kFtCodeMove; }
    POINT GetTransformOrigin() const override;
    const FreeTransformHandles& GetHandles() const { return handles_; }
    const kepMatrix& GetHandleMatrix() const { return handleMatrix_; }
    bool HasHandles() const { return hasHandles_; }
    bool IsPreviewing() const { return preview_ != nullptr; }

private:
    class CObserverSelect;
    class CObserverTransform;
    class CPreview;

    POINT ToLogical(const POINT& pixel) const;
    POINT ToPixel(const POINT& logical) const;
    bool SelectedCharacterAt(const POINT& pixel);
    void StartPreview();
    void EndPreview();
    void DrawPreview();
    // The box, its eight squares and the origin round the selection (1 when painted).
    int32_t PaintHandles(IOverlayPainter& painter);
    // H′ for the current drag; nullopt when it cannot be had.
    std::optional<kepMatrix> DraggedHandleMatrix() const;
    void CommitTransform();
    void CommitMove(bool copy);
    void CommitOrigin();

    std::unique_ptr<CObserverSelect> selectObserver_;
    std::unique_ptr<CObserverTransform> transformObserver_;
    FreeTransformHandles handles_{};
    kepMatrix handleMatrix_;
    bool hasHandles_ = false;
    bool single_ = false;
    kepCharacterKey* singleKey_ = nullptr;  // non-owning: the one selected key of the document, or null
    bool copying_ = false;
    std::unique_ptr<CPreview> preview_;
};
