/*
 * Does the arithmetic and the stream reading and writing of the small transform and colour values.
 * Matrices hold float coefficients but integer translations, so translations and moved points pass
 * through a saturating truncation and lose their fractions. Both Concat methods apply the object
 * itself first and the argument second. A matrix can also be split into scales and angles, which
 * are combined separately and turned back into coefficients. Write and Read of a type must keep
 * the same field order, because values are matched by position alone.
 */
#include "model/valuetypes.h"

#include <cmath>
#include <limits>

#include "model/binstream.h"

namespace {
// Angles convert with pi rounded to single precision, as the stored transforms were made.
constexpr double kPi = 3.1415927410125732;

double DegToRad(double degrees) { return degrees * kPi / 180.0; }
double RadToDeg(double radians) { return radians * 180.0 / kPi; }
}  // namespace

// Rounds toward zero, so -2.7 gives -2. NaN and values outside the range are caught first because
// casting them is undefined in C++; 1e10 gives 2147483647.
int32_t TruncToInt32(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// ---- kepMatrix ----

void kepMatrix::Write(oBinStream& out) const {
    out.WriteFloat(ScaleX).WriteFloat(RotateSkew0).WriteFloat(RotateSkew1).WriteFloat(ScaleY);
    out.WriteInt(TranslateX).WriteInt(TranslateY);
}

void kepMatrix::Read(iBinStream& in) {
    in.ReadFloat(ScaleX).ReadFloat(RotateSkew0).ReadFloat(RotateSkew1).ReadFloat(ScaleY);
    in.ReadInt(TranslateX).ReadInt(TranslateY);
}

// The comparison is exact, without tolerance, and a matrix holding a NaN coefficient is not even
// equal to itself.
bool kepMatrix::operator==(const kepMatrix& o) const {
    return ScaleX == o.ScaleX && ScaleY == o.ScaleY && RotateSkew0 == o.RotateSkew0 &&
           RotateSkew1 == o.RotateSkew1 && TranslateX == o.TranslateX && TranslateY == o.TranslateY;
}

// Points are row vectors, so the result moves a point through this matrix and then through b. The
// order matters: a translation of 10 followed by a scale of 2 gives translation 20, the reverse
// gives 10.
kepMatrix kepMatrix::Concat(const kepMatrix& b) const {
    const kepMatrix& a = *this;
    kepMatrix r;
    r.ScaleX = a.ScaleX * b.ScaleX + a.RotateSkew0 * b.RotateSkew1;
    r.RotateSkew1 = a.RotateSkew1 * b.ScaleX + a.ScaleY * b.RotateSkew1;
    r.RotateSkew0 = a.ScaleX * b.RotateSkew0 + a.RotateSkew0 * b.ScaleY;
    r.ScaleY = a.RotateSkew1 * b.RotateSkew0 + a.ScaleY * b.ScaleY;
    // The translation of a is itself a point that b must move. Going through float rounds
    // translations beyond 2^24 to the nearest representable value.
    r.TranslateX = TruncToInt32(float(a.TranslateX) * b.ScaleX + float(a.TranslateY) * b.RotateSkew1 +
                                float(b.TranslateX));
    r.TranslateY = TruncToInt32(float(a.TranslateX) * b.RotateSkew0 + float(a.TranslateY) * b.ScaleY +
                                float(b.TranslateY));
    return r;
}

// On failure out is left untouched. The result is built in a local first, so out may be this same
// matrix.
bool kepMatrix::Invert(kepMatrix& out) const {
    const float det = ScaleX * ScaleY - RotateSkew0 * RotateSkew1;
    if (det == 0.0f || !std::isfinite(det)) return false;
    kepMatrix r;
    r.ScaleX = ScaleY / det;
    r.ScaleY = ScaleX / det;
    r.RotateSkew0 = -RotateSkew0 / det;
    r.RotateSkew1 = -RotateSkew1 / det;
    // A tiny determinant passes the test above, yet dividing by it can still overflow to infinity.
    if (!std::isfinite(r.ScaleX) || !std::isfinite(r.ScaleY) || !std::isfinite(r.RotateSkew0) ||
        !std::isfinite(r.RotateSkew1)) {
        return false;
    }
    // The inverse has to bring the old translation back to the origin, so it goes through the
    // inverted coefficients and is negated below: scale 2 with translation 10 gives scale 0.5 and
    // translation -5.
    const float tx = float(TranslateX) * r.ScaleX + float(TranslateY) * r.RotateSkew1;
    const float ty = float(TranslateX) * r.RotateSkew0 + float(TranslateY) * r.ScaleY;
    if (!std::isfinite(tx) || !std::isfinite(ty)) return false;
    // Negating the truncated value; the most negative i32 saturates rather than overflowing.
    const int32_t itx = TruncToInt32(tx), ity = TruncToInt32(ty);
    r.TranslateX = itx == std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::max() : -itx;
    r.TranslateY = ity == std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::max() : -ity;
    out = r;
    return true;
}

// Both results need both old coordinates, so these are copied before p is overwritten.
void kepMatrix::TransformPoint(POINT& p) const {
    const float x = float(p.x), y = float(p.y);
    const int32_t nx = TruncToInt32(x * ScaleX + y * RotateSkew1 + float(TranslateX));
    const int32_t ny = TruncToInt32(x * RotateSkew0 + y * ScaleY + float(TranslateY));
    p.x = nx;
    p.y = ny;
}

void kepMatrix::TransformPoints(POINT* points, int32_t count) const {
    for (int32_t i = 0; i < count; ++i) TransformPoint(points[i]);
}

// Returns the upright bounding box of the moved rectangle. All four corners are needed, since
// after a rotation or skew any of them can be the outermost. The result has left <= right and top
// <= bottom even when r is reversed or the matrix mirrors.
RECT kepMatrix::TransformRect(const RECT& r) const {
    POINT pts[4] = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
    TransformPoints(pts, 4);
    RECT out{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
    for (const POINT& p : pts) {
        if (p.x < out.left) out.left = p.x;
        if (p.y < out.top) out.top = p.y;
        if (p.x > out.right) out.right = p.x;
        if (p.y > out.bottom) out.bottom = p.y;
    }
    return out;
}

// The translation keeps (cx, cy) in place: cx * sx + (1 - sx) * cx = cx. With sx 2 and cx 100 it
// is -100. A fraction is rounded up, so 2.5 becomes 3.
void kepMatrix::SetScaleAt(float sx, float sy, int32_t cx, int32_t cy) {
    ScaleX = sx;
    ScaleY = sy;
    RotateSkew0 = RotateSkew1 = 0.0f;
    TranslateX = TruncToInt32(std::ceil((1.0f - sx) * float(cx)));
    TranslateY = TruncToInt32(std::ceil((1.0f - sy) * float(cy)));
}

// Replaces the whole matrix with a turn about (cx, cy), taking (1, 0) to (cos, sin) before
// translation. For 90 degrees about (10, 0) the translation is (10, -10).
void kepMatrix::SetRotationAt(float degrees, int32_t cx, int32_t cy) {
    const double rad = DegToRad(degrees);
    const float s = float(std::sin(rad)), c = float(std::cos(rad));
    ScaleX = c;
    RotateSkew0 = s;
    RotateSkew1 = -s;
    ScaleY = c;
    TranslateX = TruncToInt32(std::ceil((1.0f - c) * float(cx) + float(cy) * s));
    TranslateY = TruncToInt32(std::ceil((1.0f - c) * float(cy) - float(cx) * s));
}

// angle0 turns the x axis and angle1 the y axis, both in degrees. Equal angles with scales of 1
// give the same coefficients as SetRotationAt; different angles skew.
void kepMatrix::SetScaleSkewAt(float sx, float sy, float angle0, float angle1, int32_t cx, int32_t cy) {
    const double a = DegToRad(angle0), b = DegToRad(angle1);
    ScaleX = float(std::cos(a)) * sx;
    RotateSkew0 = float(std::sin(a)) * sx;
    RotateSkew1 = -sy * float(std::sin(b));
    ScaleY = float(std::cos(b)) * sy;
    // Uses the coefficients just stored, so these two lines must stay after them.
    TranslateX = TruncToInt32(std::ceil((1.0f - ScaleX) * float(cx) - float(cy) * RotateSkew1));
    TranslateY = TruncToInt32(std::ceil((1.0f - ScaleY) * float(cy) - float(cx) * RotateSkew0));
}

// ---- kepCxform ----

void kepCxform::Write(oBinStream& out) const {
    out.WriteFloat(RedMult).WriteFloat(GreenMult).WriteFloat(BlueMult).WriteFloat(AlphaMult);
    out.WriteInt(RedAdd).WriteInt(GreenAdd).WriteInt(BlueAdd).WriteInt(AlphaAdd);
}

void kepCxform::Read(iBinStream& in) {
    in.ReadFloat(RedMult).ReadFloat(GreenMult).ReadFloat(BlueMult).ReadFloat(AlphaMult);
    in.ReadInt(RedAdd).ReadInt(GreenAdd).ReadInt(BlueAdd).ReadInt(AlphaAdd);
}

bool kepCxform::operator==(const kepCxform& o) const {
    return AlphaMult == o.AlphaMult && AlphaAdd == o.AlphaAdd && RedMult == o.RedMult &&
           RedAdd == o.RedAdd && GreenMult == o.GreenMult && GreenAdd == o.GreenAdd &&
           BlueMult == o.BlueMult && BlueAdd == o.BlueAdd;
}

namespace {
// Carries an offset through the next transform and holds it within -255 to 255: 200 * 1.5 + 10 =
// 310 becomes 255. NaN would slip past both comparisons and reach the cast, so it is handled
// first.
int32_t ConcatAdd(int32_t add, float nextMult, int32_t nextAdd) {
    float v = float(add) * nextMult + float(nextAdd);
    if (std::isnan(v)) return 0;
    if (v < -255.0f) v = -255.0f;
    if (v > 255.0f) v = 255.0f;
    return static_cast<int32_t>(v);
}
}  // namespace

// Follows from (c * m1 + a1) * m2 + a2: multipliers multiply, and the first offset is scaled by
// the second multiplier. Only the offsets are limited; multipliers may grow freely.
kepCxform kepCxform::Concat(const kepCxform& b) const {
    kepCxform r;
    r.AlphaMult = AlphaMult * b.AlphaMult;
    r.RedMult = RedMult * b.RedMult;
    r.GreenMult = GreenMult * b.GreenMult;
    r.BlueMult = BlueMult * b.BlueMult;
    r.AlphaAdd = ConcatAdd(AlphaAdd, b.AlphaMult, b.AlphaAdd);
    r.RedAdd = ConcatAdd(RedAdd, b.RedMult, b.RedAdd);
    r.GreenAdd = ConcatAdd(GreenAdd, b.GreenMult, b.GreenAdd);
    r.BlueAdd = ConcatAdd(BlueAdd, b.BlueMult, b.BlueAdd);
    return r;
}

// ---- kepColor ----

void kepColor::Write(oBinStream& out) const {
    out.WriteByte(red).WriteByte(green).WriteByte(blue).WriteByte(alpha);
}

void kepColor::Read(iBinStream& in) { in.ReadByte(red).ReadByte(green).ReadByte(blue).ReadByte(alpha); }

// ---- kepMatrixParts ----

namespace {
// Angle in radians of an axis with the given components. A scale near zero would spoil the
// division, so it yields a quarter turn by the sign of skew. atan covers only half the circle,
// hence the shift by pi for negative scales: scale -1 and skew -1 give pi/4 - pi = -3pi/4.
double PartAngle(double scale, double skew) {
    if (std::fabs(scale) < 1e-6) return skew > 0 ? kPi / 2 : -kPi / 2;
    double angle = std::atan(skew / scale);
    if (scale < 0) angle += skew >= 0 ? kPi : -kPi;
    return angle;
}
}  // namespace

// Scales are lengths and so never negative; a mirrored axis shows up in its angle instead. ScaleX
// -1 without skew gives scaleX 1 and angle0 pi.
void kepMatrixParts::FromMatrix(const kepMatrix& m) {
    const double a = m.ScaleX, b = m.RotateSkew0, c = m.RotateSkew1, d = m.ScaleY;
    scaleX = std::fabs(a) < 1e-6 ? std::fabs(b) : std::sqrt(a * a + b * b);
    scaleY = std::fabs(d) < 1e-6 ? std::fabs(c) : std::sqrt(d * d + c * c);
    angle0 = PartAngle(a, b);
    // The setter stores this skew as -sy * sin, so its sign is turned back here. The separate
    // branch differs from PartAngle when c is zero as well, where it picks +pi/2.
    angle1 = std::fabs(d) < 1e-6 ? (c > 0 ? -kPi / 2 : kPi / 2) : PartAngle(d, -c);
    translateX = m.TranslateX;
    translateY = m.TranslateY;
}

kepMatrix kepMatrixParts::ToMatrix() const {
    kepMatrix m;
    // Parts hold radians while the setter expects degrees.
    m.SetScaleSkewAt(float(scaleX), float(scaleY), float(RadToDeg(angle0)), float(RadToDeg(angle1)),
                     translateX, translateY);
    return m;
}

// Scales multiply and angles add part by part, which is not the matrix product once skew is
// involved. Angle sums are not wrapped to one turn, and the translations of both operands are
// dropped.
kepMatrixParts kepMatrixParts::Combine(const kepMatrixParts& other) const {
    kepMatrixParts r;
    r.scaleX = scaleX * other.scaleX;
    r.scaleY = scaleY * other.scaleY;
    r.angle0 = angle0 + other.angle0;
    r.angle1 = angle1 + other.angle1;
    r.translateX = 0;
    r.translateY = 0;
    return r;
}
