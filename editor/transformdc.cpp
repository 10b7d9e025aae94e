/*
 * Keeps a pen position in the caller's units and maps it only when a segment is painted, so a
 * SetMatrix between two calls also moves the start of the next segment. Lines and curves go
 * through Map, while rectangles and handles use the matrix's own point transform and leave the pen
 * where it was.
 */
#include "editor/transformdc.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "editor/saturate.h"
#include "geometry/planarshape.h"

bool IsNearIdentity(const kepMatrix& m)
{
    // A NaN factor fails its comparison, so such a matrix is not near identity.
    return std::fabs(m.ScaleX - 1.0) < 1e-6 && std::fabs(m.ScaleY - 1.0) < 1e-6 && std::fabs(m.RotateSkew0) < 1e-6 &&
           std::fabs(m.RotateSkew1) < 1e-6 && m.TranslateX == 0 && m.TranslateY == 0;
}

kepMatrix CTransformDC::SetMatrix(const kepMatrix& m)
{
    const kepMatrix old = matrix_;
    matrix_ = m;
    return old;
}

POINT CTransformDC::Map(int32_t x, int32_t y) const
{
    // With ScaleX 0.5, no skew and TranslateX 10, x = 5 gives 2.5 + 10 = 12.5, which is cut to 12.
    const double dx = x, dy = y;
    return POINT{TruncI32(dx * matrix_.ScaleX + dy * matrix_.RotateSkew1 + matrix_.TranslateX),
                 TruncI32(dx * matrix_.RotateSkew0 + dy * matrix_.ScaleY + matrix_.TranslateY)};
}

void CTransformDC::MoveTo(int32_t x, int32_t y) { current_ = POINT{x, y}; }

void CTransformDC::LineTo(int32_t x, int32_t y)
{
    painter_->Line(Map(current_.x, current_.y), Map(x, y));
    current_ = POINT{x, y};
}

void CTransformDC::QuadTo(int32_t controlX, int32_t controlY, int32_t anchorX, int32_t anchorY)
{
    painter_->QuadCurve(Map(current_.x, current_.y), Map(controlX, controlY), Map(anchorX, anchorY));
    current_ = POINT{anchorX, anchorY};
}

void CTransformDC::Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    POINT pts[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    // For a near-identity matrix the corners reach the painter exactly as given.
    if (!IsNearIdentity(matrix_))
        matrix_.TransformPoints(pts, 4);
    painter_->Polygon(pts, 4);
}

void CTransformDC::DrawHandle(const POINT& point, int32_t kind, int32_t sizeTwips)
{
    POINT p = point;
    matrix_.TransformPoint(p);
    // The division drops the remainder: sizeTwips 70 gives h = 3, and a mapped x of 100 gives a
    // box from 97 to 104.
    const int64_t h = sizeTwips / 20;
    const RECT box{SaturateI32(p.x - h), SaturateI32(p.y - h), SaturateI32(p.x + 1 + h), SaturateI32(p.y + 1 + h)};
    if (kind == 1) {
        painter_->Ellipse(box);
    } else if (kind == 0) {
        const POINT corners[4] = {{box.left, box.top}, {box.right, box.top}, {box.right, box.bottom},
                                  {box.left, box.bottom}};
        painter_->Polygon(corners, 4);
    } else {
        const int32_t midY = MidI32(box.top, box.bottom);
        const int32_t midX = MidI32(box.left, box.right);
        painter_->Line(POINT{box.left, midY}, POINT{box.right, midY});
        painter_->Line(POINT{midX, box.top}, POINT{midX, box.bottom});
    }
}

void CTransformDC::DrawPaths(const v2::Shape& shape)
{
    for (const v2::Path* path = shape.firstPath; path != nullptr; path = path->next) {
        if (path->first == nullptr)
            continue;
        // Only the first edge's start is read; each later edge is drawn from the previous end, so
        // the edges of a path must follow one another.
        MoveTo(path->first->start.x, path->first->start.y);
        for (const v2::Edge* e = path->first; e != nullptr; e = e->next) {
            if (e->straight)
                LineTo(e->end.x, e->end.y);
            else
                QuadTo(e->control.x, e->control.y, e->end.x, e->end.y);
        }
    }
}
