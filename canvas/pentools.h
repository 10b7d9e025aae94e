#pragma once
// The pencil and the pen. The pencil draws a freehand stroke and, when the button is released,
// turns it into a shape: smoothed into curves, kept close to the hand (ink), or recognised into
// clean lines, curves, rectangles and ellipses. The pen builds a path point by point: a click adds
// a corner, a drag adds a point whose incoming curve follows the drag direction; Enter, a
// double-click, a right click or leaving the tool commits it.
// Thread safety: user-interface thread only.

#include <cstdint>
#include <string_view>
#include <vector>

#include "canvas/shapecreator.h"
#include "editor/canvasports.h"

class IProfile;

// How the pencil treats a stroke, kept in the profile ("Tools\Pencil" "Mode") by the pencil's
// menu and read at the start of every stroke.
inline constexpr std::string_view kPencilSection = "Tools\\Pencil";
inline constexpr std::string_view kPencilModeEntry = "Mode";
enum TPencilMode : int32_t {
    kPencilRecognise = 0,
    kPencilSmooth = 1,
    kPencilInk = 2,
};
// The stored mode; a missing or unknown value is Smooth.
int32_t ReadPencilMode(const IProfile& profile);

class CToolPencil : public CToolFreehandCreator {
    DECLARE_EVENT_MAP()
public:
    int32_t OnLButtonDown(uintptr_t keys, int32_t x, int32_t y);
    int32_t OnDragBegin(uintptr_t keys, int32_t x, int32_t y);
    int32_t OnDragMove(uintptr_t keys, int32_t x, int32_t y);
    int32_t OnDragEnd(uintptr_t keys, int32_t x, int32_t y);
    int32_t OnDragCancel(uintptr_t keys, int32_t x, int32_t y);
    int32_t OnSetCursor(ICanvasInputWindow* window, uint32_t hitCode, uint32_t mouseMessage);

    // Draws the stroke while it runs.
    void Paint(IOverlayPainter& painter) override;

    int32_t GetMode() const { return mode_; }
    bool IsStroking() const { return stroking_; }
    // The stroke in canvas pixels while it runs.
    const std::vector<POINT>& GetTrack() const { return track_; }
    // The pen the running stroke is drawn with.
    const TPenSpec& GetStrokePen() const { return strokePen_; }

private:
    void InvalidateSegment(const POINT& a, const POINT& b);

    std::vector<POINT> track_;
    bool stroking_ = false;
    TPenSpec strokePen_;
    int32_t mode_ = kPencilSmooth;
};

class CToolPen : public CToolFreehandCreator {
    DECLARE_EVENT_MAP()
public:
    // Point kinds: a point of the path, or the control of the curve that ends at the next point.
    static constexpr int32_t kAnchor = 0;
    static constexpr int32_t kControl = 1;

    int32_t OnLButtonDown(uintptr_t keys, int32_t x, int32_t y);
    int32_t OnLButtonUp(uintptr_t keys, int32_t x, int32_t y);
    int32_t OnDragBegin(uintptr_t keys, int32_t x, int32_t y);
    int32_t OnDragMove(uintptr_t keys, int32_t x, int32_t y);
    int32_t OnDragEnd(uintptr_t keys, int32_t x, int32_t y);
    int32_t OnDragCancel(uintptr_t keys, int32_t x, int32_t y);
    int32_t OnSetCursor(ICanvasInputWindow* window, uint32_t hitCode, uint32_t mouseMessage);
    // A right click and a double-click both commit the path.
    int32_t OnRButtonDown(uintptr_t keys, int32_t x, int32_t y);
    int32_t OnLButtonDblClk(uintptr_t keys, int32_t x, int32_t y);
    // Enter commits the path.
    int32_t OnKeyDown(uintptr_t key, uint32_t repeat, uint32_t flags);
    int32_t OnPaint(IOverlayPainter* painter);
    int32_t OnActivate(uintptr_t active);

    // Turns the path into a shape and hands it to the editor (a path of one point is dropped);
    // the path is empty afterwards. With switchTool, the tool switch after drawing follows.
    void Commit(bool switchTool = true);

    // The path in canvas pixels of the view as it is now, and the kind of each point. The path is
    // kept in logical twips, so scrolling or zooming between clicks keeps the points where they
    // were put.
    std::vector<POINT> GetPoints() const;
    const std::vector<POINT>& GetLogicalPoints() const { return points_; }
    const std::vector<int32_t>& GetKinds() const { return kinds_; }
    bool IsDragging() const { return dragging_; }
    // The control of the running drag: the drag point mirrored through the press point.
    POINT GetDragControl() const;

private:
    bool CommitFromUser();
    void Invalidate();
    static POINT LogicalToPixel(const POINT& logical);

    std::vector<POINT> points_;  // logical twips
    std::vector<int32_t> kinds_;
    bool dragging_ = false;
    POINT anchor_{};
    POINT handle_{};
};
