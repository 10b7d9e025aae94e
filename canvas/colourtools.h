#pragma once
// The tools that recolour drawing shapes in place: the paint bucket (fills the closed region under
// the press with a copy of the current fill; a gradient can be laid by dragging from the press),
// the ink bottle (gives the stroke under the press a copy of the current line style, the clicked
// edge alone or, with Ctrl, its whole path) and the eyedropper (takes the colour the canvas shows
// at the press as the current solid fill and hands over to the paint bucket).
// Thread safety: user-interface thread only; BucketGradientMatrix is pure and may run concurrently.

#include <cstdint>
#include <memory>

#include "canvas/tool.h"
#include "editor/subject.h"
#include "model/valuetypes.h"
#include "model/wintypes.h"

class kepShape;

// The gradient matrix the paint bucket gives a gradient fill of the type (2 linear, 3 radial),
// from the press P and release Q (logical twips) and the pressed region's bounds. P = Q: a
// gradient square of the region's size centred on P. Linear: the gradient's start line (x =
// −16384) through P, its end line through Q. Radial: centred on P with radius |Q − P|.
kepMatrix BucketGradientMatrix(int32_t fillType, const POINT& press, const POINT& release, const RECT& regionBounds);

class CToolPaintBucket : public CTool {
    DECLARE_EVENT_MAP()
public:
    CToolPaintBucket();
    ~CToolPaintBucket() override;

    int32_t OnLButtonDown(uintptr_t keys, int32_t x, int32_t y);
    int32_t OnLButtonUp(uintptr_t keys, int32_t x, int32_t y);
    int32_t OnDragBegin(uintptr_t keys, int32_t x, int32_t y);
    int32_t OnDragMove(uintptr_t keys, int32_t x, int32_t y);
    int32_t OnDragEnd(uintptr_t keys, int32_t x, int32_t y);
    int32_t OnDragCancel(uintptr_t keys, int32_t x, int32_t y);
    int32_t OnSetCursor(ICanvasInputWindow* window, uint32_t hitCode, uint32_t mouseMessage);
    int32_t OnActivate(uintptr_t active);
    int32_t OnCapabilityQuery(uintptr_t wParam, intptr_t lParam);

    // The gradient line while a drag runs.
    void Paint(IOverlayPainter& painter) override;

    // Fills the picked region with the current fill as one undo step, then unpicks. Nothing
    // when no shape is picked or the picked shape is no longer a drawing of the frame.
    void ApplyFill();
    // Forgets the picked shape (the document changed under it).
    void Unpick() { picked_ = nullptr; }
    kepShape* GetPicked() const { return picked_; }

private:
    // Drops the pick whenever the selection or the history moves.
    class CPickObserver final : public CNamedObserver {
    public:
        CPickObserver(std::string subject, CToolPaintBucket& tool) : CNamedObserver(std::move(subject)), tool_(tool) {}
        void Update(NotifyArg) override { tool_.Unpick(); }

    private:
        CToolPaintBucket& tool_;
    };

    kepShape* picked_ = nullptr;  // non-owning: a drawing shape of the frame list; checked on each use
    kepMatrix pickedMatrix_;      // the picked drawing's character matrix
    POINT press_{};               // canvas pixels
    POINT release_{};
    bool dragging_ = false;
    std::unique_ptr<CPickObserver> selectObserver_;
    std::unique_ptr<CPickObserver> historyObserver_;
};

class CToolInkBottle : public CTool {
    DECLARE_EVENT_MAP()
public:
    int32_t OnLButtonDown(uintptr_t keys, int32_t x, int32_t y);
    int32_t OnSetCursor(ICanvasInputWindow* window, uint32_t hitCode, uint32_t mouseMessage);
    int32_t OnActivate(uintptr_t active);
    int32_t OnCapabilityQuery(uintptr_t wParam, intptr_t lParam);

    // Restyles the topmost stroke under the pixel: the edge alone, or its whole path. False
    // when no stroke is there.
    bool ApplyLineStyle(int32_t x, int32_t y, bool wholePath);
};

class CToolEyedropper : public CTool {
    DECLARE_EVENT_MAP()
public:
    int32_t OnLButtonDown(uintptr_t keys, int32_t x, int32_t y);
    int32_t OnSetCursor(ICanvasInputWindow* window, uint32_t hitCode, uint32_t mouseMessage);
    int32_t OnActivate(uintptr_t active);
};
