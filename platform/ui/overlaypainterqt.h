#pragma once
// The editor's overlay painter on a QPainter: the canvas's picture and the light feedback the
// editor and the tools draw over it (outlines, handles, rubber bands), in client pixels, with
// the classic pixel rules kept: no antialiasing, half-open rectangles and ellipse boxes, a line
// leaves out its last pixel, and the not-xor raster operation restores what it is drawn over
// twice.
// Thread safety: none; the thread that owns the painter (the GUI thread for widgets).

#include <QPainter>

#include <cstdint>

#include "editor/canvasports.h"

class CQtOverlayPainter final : public IOverlayPainter {
public:
    // Draws with `painter` (not owned; it outlives this object and stays begun by its owner, as
    // a paint event's painter is).
    explicit CQtOverlayPainter(QPainter& painter) : painter_(painter) {}
    ~CQtOverlayPainter() override;
    CQtOverlayPainter(const CQtOverlayPainter&) = delete;
    CQtOverlayPainter& operator=(const CQtOverlayPainter&) = delete;

    // False when the painter is not active or the frame has no area. Resets pen, brush and
    // raster operation and clips to the width x height frame.
    bool BeginFrame(int32_t width, int32_t height) override;
    void EndFrame() override;
    bool InFrame() const { return inFrame_; }

    void DrawPicture(const uint32_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y) override;
    void SetPen(const TPenSpec* pen) override;
    void SetBrush(const TBrushSpec* brush) override;
    void SetRasterOp(TRasterOp op) override;
    void Line(const POINT& from, const POINT& to) override;
    void Polygon(const POINT* points, int32_t count) override;
    void QuadCurve(const POINT& start, const POINT& control, const POINT& end) override;
    void Ellipse(const RECT& box) override;
    void FillRect(const RECT& r, const TBrushSpec& brush) override;
    // Antialiased at the points' exact places with a solid pen drawn as is; the not-xor
    // operation and dotted pens keep the pixel rules.
    void Outline(const POINT* twentieths, int32_t count) override;

private:
    bool Ready() const { return painter_.isActive(); }
    // Copies the picture's part that shows at `target` (painter coordinates) straight into the
    // image the painter's engine draws on, opaque; false when the surface is not such an image.
    bool CopyIntoTargetImage(const uint32_t* pixels, int32_t width, int32_t x, int32_t y, const QRect& target);
    QPen pen_{Qt::NoPen};
    QBrush brush_{Qt::NoBrush};
    QPainter& painter_;
    bool inFrame_ = false;
    bool saved_ = false;
};

// The Qt colour of an overlay colour.
QColor OverlayColour(const kepColor& c);
