#pragma once
// The small value classes of the model: the affine transform kepMatrix (float scale and skew,
// integer translation in twips), the colour transform kepCxform, the RGBA colour kepColor, and
// kepMatrixParts, a matrix split into scales, angles and translation for the transform tools.
// They are plain values: final, without virtual functions, trivially copyable, with the sizes
// checked below. Thread safety: const functions of a value may run on several threads at once.

#include <cstdint>
#include <type_traits>

#include "model/wintypes.h"

class oBinStream;
class iBinStream;

// Float to i32, truncating toward zero; saturates at the i32 range, NaN gives 0.
int32_t TruncToInt32(double v);

class kepMatrix final {
public:
    kepMatrix() = default;
    kepMatrix(float scaleX, float scaleY, float rotateSkew0, float rotateSkew1, int32_t translateX,
              int32_t translateY)
        : ScaleX(scaleX), ScaleY(scaleY), RotateSkew0(rotateSkew0), RotateSkew1(rotateSkew1),
          TranslateX(translateX), TranslateY(translateY) {}

    // 24 bytes: ScaleX, RotateSkew0, RotateSkew1, ScaleY, TranslateX, TranslateY.
    void Write(oBinStream& out) const;
    void Read(iBinStream& in);

    bool operator==(const kepMatrix& o) const;
    bool IsIdentity() const { return *this == kepMatrix(); }

    // This transform followed by next.
    kepMatrix Concat(const kepMatrix& next) const;
    // The inverse into out; false (out unchanged) when the matrix is singular or the inverse is
    // not finite.
    bool Invert(kepMatrix& out) const;

    void TransformPoint(POINT& p) const;
    void TransformPoints(POINT* points, int32_t count) const;
    RECT TransformRect(const RECT& r) const;

    void SetScaleAt(float sx, float sy, int32_t cx, int32_t cy);
    void SetRotationAt(float degrees, int32_t cx, int32_t cy);
    void SetScaleSkewAt(float sx, float sy, float angle0, float angle1, int32_t cx, int32_t cy);

    float ScaleX = 1.0f;
    float ScaleY = 1.0f;
    float RotateSkew0 = 0.0f;
    float RotateSkew1 = 0.0f;
    int32_t TranslateX = 0;
    int32_t TranslateY = 0;
};

class kepCxform final {
public:
    kepCxform() = default;

    // 32 bytes: red, green, blue, alpha multipliers (float), then the four addends (i32).
    void Write(oBinStream& out) const;
    void Read(iBinStream& in);

    bool operator==(const kepCxform& o) const;
    bool IsIdentity() const { return *this == kepCxform(); }

    // This transform followed by next; addends are clamped to -255..255.
    kepCxform Concat(const kepCxform& next) const;

    float AlphaMult = 1.0f;
    int32_t AlphaAdd = 0;
    float RedMult = 1.0f;
    int32_t RedAdd = 0;
    float GreenMult = 1.0f;
    int32_t GreenAdd = 0;
    float BlueMult = 1.0f;
    int32_t BlueAdd = 0;
};

class kepColor final {
public:
    kepColor() = default;
    kepColor(uint8_t r, uint8_t g, uint8_t b) : red(r), green(g), blue(b) {}
    kepColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) : red(r), green(g), blue(b), alpha(a) {}

    // 4 bytes: red, green, blue, alpha.
    void Write(oBinStream& out) const;
    void Read(iBinStream& in);

    bool operator==(const kepColor& o) const { return IsEqual(o); }
    bool IsEqual(const kepColor& o) const {
        return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
    }
    uint32_t ToARGB() const {
        return uint32_t(alpha) << 24 | uint32_t(red) << 16 | uint32_t(green) << 8 | blue;
    }

    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t alpha = 255;
};

struct kepMatrixParts final {
    double scaleX = 1.0;
    double scaleY = 1.0;
    double angle0 = 0.0;  // radians
    double angle1 = 0.0;  // radians
    int32_t translateX = 0;
    int32_t translateY = 0;

    void FromMatrix(const kepMatrix& m);
    kepMatrix ToMatrix() const;
    // Scales multiplied, angles added, translation 0.
    kepMatrixParts Combine(const kepMatrixParts& other) const;
};

// The in-memory sizes match the stored records; copies are plain byte copies.
static_assert(sizeof(kepColor) == 4 && std::is_trivially_copyable_v<kepColor>);
static_assert(sizeof(kepMatrix) == 24 && std::is_trivially_copyable_v<kepMatrix>);
static_assert(sizeof(kepCxform) == 32 && std::is_trivially_copyable_v<kepCxform>);
static_assert(sizeof(kepMatrixParts) == 40 && std::is_trivially_copyable_v<kepMatrixParts>);
static_assert(std::is_standard_layout_v<kepColor> && std::is_standard_layout_v<kepMatrix> &&
              std::is_standard_layout_v<kepCxform>);
