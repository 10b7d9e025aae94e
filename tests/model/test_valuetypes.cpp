/*
 * Pins the byte layout and arithmetic of the matrix, colour transform, colour and gradient types.
 * Values are written to a stream, compared with bytes spelled out by hand, then read back and
 * compared with the original. The arithmetic tests use small inputs whose results can be worked
 * out on paper, with a tolerance where float rounding or whole-number translations get in the way.
 * Reads from short or damaged buffers must end in DamagedDataError. A change to field order or
 * rounding therefore shows here before it reaches stored documents.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/binstream.h"
#include "model/gradient.h"
#include "model/valuetypes.h"
#include "platform/errors.h"
#include "tests/model/test_objects.h"

using modeltest::Bytes;
using V = std::vector<uint8_t>;

namespace {
template <typename T>
V Record(const T& value) {
    oBinStream out;
    value.Write(out);
    return out.ToVector();
}
// The version is set before Read because the gradient layout depends on it. The AtEnd check
// catches a reader that gets the right values but leaves bytes behind, which would shift whatever
// follows in a real document.
template <typename T>
T ReadBack(const V& bytes, uint8_t major = 3, uint8_t minor = 2) {
    iBinStream in;
    in.SetBuffer(uint32_t(bytes.size()), bytes.data());
    in.SetVersion(major, minor);
    T value;
    value.Read(in);
    EXPECT_TRUE(in.AtEnd());
    return value;
}
}  // namespace

TEST(ValueTypes, RecordBytes) {
    // 1.0f is stored low byte first as 00 00 80 3F. The two scales are the first and fourth
    // fields, and the translations are 32-bit integers, giving 24 bytes.
    EXPECT_EQ(Record(kepMatrix()), V({0, 0, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3F,
                                      0, 0, 0, 0, 0, 0, 0, 0}));
    // Record order a, b, c, d, tx, ty.
    const kepMatrix m(2, 3, 0.5f, -0.25f, -7, 9);
    // The constructor takes both scales first, the record does not: ScaleY, here 3, is the second
    // argument but the fourth field.
    EXPECT_EQ(Record(m), Bytes().f32(2).f32(0.5f).f32(-0.25f).f32(3).i32(-7).i32(9).b);
    EXPECT_EQ(ReadBack<kepMatrix>(Record(m)), m);

    // Record order red, green, blue, alpha.
    kepCxform c;
    // The values differ from field to field, so two swapped channels cannot cancel out in the
    // comparison.
    c.AlphaMult = 0.25f;
    c.RedMult = 0.5f;
    c.GreenMult = 0.75f;
    c.BlueMult = 2;
    c.AlphaAdd = -4;
    c.RedAdd = 1;
    c.GreenAdd = 2;
    c.BlueAdd = 3;
    EXPECT_EQ(Record(c), Bytes().f32(0.5f).f32(0.75f).f32(2).f32(0.25f).i32(1).i32(2).i32(3).i32(-4).b);
    EXPECT_EQ(ReadBack<kepCxform>(Record(c)), c);

    const kepColor col(0x12, 0x34, 0x56, 0x78);
    EXPECT_EQ(Record(col), V({0x12, 0x34, 0x56, 0x78}));
    EXPECT_EQ(ReadBack<kepColor>(Record(col)), col);
    // ToARGB puts alpha in the top byte, while the record above stores it last. A default colour
    // is opaque black.
    EXPECT_EQ(col.ToARGB(), 0x78123456u);
    EXPECT_EQ(kepColor().ToARGB(), 0xFF000000u);
    EXPECT_EQ(kepColor(1, 2, 3).alpha, 255);

    for (size_t n = 0; n < 24; ++n) {
        iBinStream in;
        in.SetBuffer(uint32_t(n), Record(m).data());
        kepMatrix r;
        EXPECT_THROW(r.Read(in), DamagedDataError);
    }
}

// Concat applies a first, then b: the addend is a.add * b.mult + b.add, limited to -255..255. For
// the third case 100 * 0.5 + 20 = 70; the opposite order would give 120. In the last case the
// product is far outside int32 range, so the limit has to hold before any conversion to an
// integer.
TEST(ValueTypes, CxformConcatClampsAddends) {
    struct Case {
        int32_t a, b;
        float mult;
        int32_t expected;
    };
    const Case cases[] = {{200, 200, 1, 255}, {-200, -200, 1, -255}, {100, 20, 0.5f, 70}, {10, 0, -3, -30},
                          {255, 0, 1e30f, 255}};
    for (const Case& c : cases) {
        kepCxform a, b;
        a.RedAdd = a.AlphaAdd = c.a;
        b.RedAdd = b.AlphaAdd = c.b;
        b.RedMult = b.AlphaMult = c.mult;
        const kepCxform r = a.Concat(b);
        EXPECT_EQ(r.RedAdd, c.expected) << c.a << " " << c.b;
        EXPECT_EQ(r.AlphaAdd, c.expected);
        EXPECT_EQ(r.GreenAdd, 0);
    }
    kepCxform a, b;
    a.GreenMult = 2;
    b.GreenMult = 3;
    EXPECT_EQ(a.Concat(b).GreenMult, 6.0f);  // multipliers are not clamped
}

// Point (3, 4) goes through a to (16, 4) and through b to (-4, 21); r must give the same in one
// step. The coefficients are whole numbers, so exact comparison is fine. The move of 10 is turned
// by b as well, hence 10 + 5 = 15 in TranslateY.
TEST(ValueTypes, MatrixConcatAppliesThisFirst) {
    const kepMatrix a(2, 1, 0, 0, 10, 0);     // scale x by 2, move right 10
    const kepMatrix b(0, 0, 1, -1, 0, 5);     // rotate a quarter turn, move down 5
    const kepMatrix r = a.Concat(b);
    for (POINT p : {POINT{0, 0}, POINT{3, 4}, POINT{-7, 11}}) {
        POINT viaBoth = p, viaR = p;
        a.TransformPoint(viaBoth);
        b.TransformPoint(viaBoth);
        r.TransformPoint(viaR);
        EXPECT_EQ(viaR, viaBoth);
    }
    EXPECT_EQ(r, kepMatrix(0, 0, 2, -1, 0, 15));
}

TEST(ValueTypes, InvertRoundTripsAndRefusesSingular) {
    const kepMatrix m(1.5f, 0.75f, 0.3f, -0.2f, 1234, -567);
    kepMatrix inv;
    ASSERT_TRUE(m.Invert(inv));
    const kepMatrix id = m.Concat(inv);
    EXPECT_NEAR(id.ScaleX, 1, 1e-6);
    EXPECT_NEAR(id.ScaleY, 1, 1e-6);
    EXPECT_NEAR(id.RotateSkew0, 0, 1e-6);
    EXPECT_NEAR(id.RotateSkew1, 0, 1e-6);
    // Translations are integers, so the inverse's are rounded and the product may miss zero by
    // one.
    EXPECT_LE(std::abs(id.TranslateX), 1);
    EXPECT_LE(std::abs(id.TranslateY), 1);

    const kepMatrix singular[] = {
        kepMatrix(0, 0, 0, 0, 5, 5),
        kepMatrix(1, 4, 2, 2, 0, 0),                // rows proportional
        kepMatrix(1e-30f, 1e-30f, 0, 0, 0, 0),      // determinant underflows
        kepMatrix(std::numeric_limits<float>::quiet_NaN(), 1, 0, 0, 0, 0),
        kepMatrix(1e-39f, 1, 0, 0, 0, 0),           // finite determinant, infinite inverse
    };
    for (const kepMatrix& s : singular) {
        // The sevens are a marker: a refused Invert must not have written even part of its result.
        kepMatrix out(7, 7, 7, 7, 7, 7);
        EXPECT_FALSE(s.Invert(out));
        EXPECT_EQ(out, kepMatrix(7, 7, 7, 7, 7, 7));  // untouched, no NaN
    }
}

TEST(ValueTypes, TransformsAboutACentre) {
    kepMatrix m;
    m.SetRotationAt(90, 0, 0);
    POINT p{100, 0};
    m.TransformPoint(p);
    EXPECT_EQ(p, (POINT{0, 100}));

    m.SetScaleAt(2, 3, 10, 20);
    // The translation is centre minus scale times centre: 10 - 2 * 10 = -10 and 20 - 3 * 20 = -40.
    // Nothing of the earlier rotation remains, so the setter replaces the matrix.
    EXPECT_EQ(m, kepMatrix(2, 3, 0, 0, -10, -40));
    POINT c{10, 20};
    m.TransformPoint(c);
    EXPECT_EQ(c, (POINT{10, 20}));

    m.SetScaleSkewAt(1.5f, 0.5f, 30, -20, 400, -300);
    POINT fixed{400, -300};
    m.TransformPoint(fixed);
    EXPECT_LE(std::abs(fixed.x - 400), 1);
    EXPECT_LE(std::abs(fixed.y + 300), 1);

    m.SetRotationAt(45, 0, 0);
    // The turned corners are (0, 0), about (70.7, 70.7), (-70.7, 70.7) and (0, 141.4), and the
    // result is the box around them. Coordinates are cut toward zero, so left is -70, not -71.
    const RECT r = m.TransformRect(RECT{0, 0, 100, 100});
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.bottom, 141);
    EXPECT_EQ(r.left, -70);
    EXPECT_EQ(r.right, 70);

    // Far-out translations saturate rather than overflow.
    const kepMatrix huge(1e30f, 1, 0, 0, 0, 0);
    POINT q{5, 5};
    huge.TransformPoint(q);
    EXPECT_EQ(q.x, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(TruncToInt32(std::nan("")), 0);
    EXPECT_EQ(TruncToInt32(-1e12), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(TruncToInt32(-2.9), -2);
}

TEST(ValueTypes, MatrixPartsDecomposeAndRebuild) {
    kepMatrix m;
    m.SetScaleSkewAt(2, 0.5f, 30, 10, 0, 0);
    m.TranslateX = 100;
    m.TranslateY = -40;
    kepMatrixParts parts;
    parts.FromMatrix(m);
    // Scales are the lengths of the matrix columns. Angles go in as degrees but are held in
    // radians.
    EXPECT_NEAR(parts.scaleX, 2, 1e-6);
    EXPECT_NEAR(parts.scaleY, 0.5, 1e-6);
    EXPECT_NEAR(parts.angle0 * 180 / M_PI, 30, 1e-4);
    EXPECT_NEAR(parts.angle1 * 180 / M_PI, 10, 1e-4);
    EXPECT_EQ(parts.translateX, 100);

    // Quadrants of the angles, and the degenerate columns.
    struct Case {
        kepMatrix m;
        double angle0, angle1;
    };
    // RotateSkew1 counts with its sign reversed: 3 gives angle1 = -pi/2. In the first case both
    // angles must be +pi; a bare atan2 on a negated zero skew would return -pi for the second.
    const Case cases[] = {
        {kepMatrix(-1, -1, 0, 0, 0, 0), M_PI, M_PI},
        {kepMatrix(-1, 1, -0.5f, 0, 0, 0), -M_PI + std::atan(0.5), 0},
        {kepMatrix(0, 0, 2, 3, 0, 0), M_PI / 2, -M_PI / 2},
        {kepMatrix(0, 0, -2, -3, 0, 0), -M_PI / 2, M_PI / 2},
    };
    for (const Case& c : cases) {
        parts.FromMatrix(c.m);
        EXPECT_NEAR(parts.angle0, c.angle0, 1e-6);
        EXPECT_NEAR(parts.angle1, c.angle1, 1e-6);
    }
    parts.FromMatrix(kepMatrix(0, 0, 2, 3, 0, 0));
    EXPECT_NEAR(parts.scaleX, 2, 1e-6);
    EXPECT_NEAR(parts.scaleY, 3, 1e-6);

    kepMatrixParts a, b;
    a.scaleX = 2;
    a.angle0 = 0.5;
    a.translateX = 9;
    b.scaleX = 3;
    b.angle0 = 0.25;
    // Combine multiplies scales (2 * 3) and adds angles (0.5 + 0.25). The translation of 9 in a is
    // not carried over.
    const kepMatrixParts c = a.Combine(b);
    EXPECT_EQ(c.scaleX, 6);
    EXPECT_EQ(c.angle0, 0.75);
    EXPECT_EQ(c.translateX, 0);

    kepMatrixParts rebuilt;
    rebuilt.FromMatrix(m);
    rebuilt.translateX = rebuilt.translateY = 0;
    const kepMatrix back = rebuilt.ToMatrix();
    EXPECT_NEAR(back.ScaleX, m.ScaleX, 1e-5);
    EXPECT_NEAR(back.RotateSkew0, m.RotateSkew0, 1e-5);
    EXPECT_NEAR(back.RotateSkew1, m.RotateSkew1, 1e-5);
    EXPECT_NEAR(back.ScaleY, m.ScaleY, 1e-5);
}

// ---- gradients ----

namespace {
// Red at ratio 0 and blue at 255, added once through a unique_ptr and once by value so that both
// forms of AddRecord are exercised.
std::unique_ptr<kepGradient> TwoStops() {
    auto g = std::make_unique<kepGradient>();
    g->AddRecord(std::make_unique<kepGradientRecord>(0, kepColor(255, 0, 0)));
    g->AddRecord(kepGradientRecord(255, kepColor(0, 0, 255)));
    return g;
}
}  // namespace

TEST(Gradient, CurrentAndOldLayouts) {
    std::unique_ptr<kepGradient> g(TwoStops());
    g->spreadMode = 2;
    g->linearRGB = true;
    g->focalPoint = 0xFF80;
    const V bytes = Record(*g);
    // A stop count comes first, then five bytes per stop: red, green, blue, alpha and last the
    // ratio, although the constructor takes the ratio first. The total is 4 + 2 * 5 + 24 + 6 = 44.
    const V expected = Bytes()
                           .u32(2)
                           .u8(255).u8(0).u8(0).u8(255).u8(0)
                           .u8(0).u8(0).u8(255).u8(255).u8(255)
                           .identityMatrix()
                           .u8(2).u8(1).i32(0xFF80)
                           .b;
    EXPECT_EQ(bytes.size(), 44u);
    EXPECT_EQ(bytes, expected);

    iBinStream in;
    in.SetBuffer(uint32_t(bytes.size()), bytes.data());
    in.SetVersion(3, 2);
    kepGradient back;
    back.Read(in);
    EXPECT_TRUE(back == *g);

    // Documents up to 2.92 hold stops and matrix only; the settings stay as they were.
    iBinStream old;
    // The same 44 bytes are read under the older version, which must stop at 4 + 10 + 24 = 38. The
    // preset spreadMode of 1 differs from the 2 in the unread tail, so reading too far would show.
    // The preset stop has to be replaced, not added to.
    old.SetBuffer(uint32_t(bytes.size()), bytes.data());
    old.SetVersion(2, 92);
    kepGradient oldBack;
    oldBack.spreadMode = 1;
    oldBack.AddRecord(kepGradientRecord(9, kepColor()));
    oldBack.Read(old);
    EXPECT_EQ(old.GetPosition(), 38u);
    EXPECT_EQ(oldBack.spreadMode, 1);
    EXPECT_FALSE(oldBack.linearRGB);
    ASSERT_EQ(oldBack.GetCount(), 2u);
    EXPECT_EQ(oldBack.GetRecord(1)->ratio, 255);
    EXPECT_EQ(oldBack.GetRecord(1)->color, kepColor(0, 0, 255));
}

TEST(Gradient, EqualityComparesStopValues) {
    std::unique_ptr<kepGradient> a(TwoStops());
    std::unique_ptr<kepGradient> clone(a->Clone());
    EXPECT_TRUE(*clone == *a);
    // The clone owns separate records, so equality has to compare their contents and not the
    // pointers.
    EXPECT_NE(clone->GetRecord(0), a->GetRecord(0));

    clone->GetRecord(1)->color.alpha = 254;
    EXPECT_FALSE(*clone == *a);

    auto reversed = std::make_unique<kepGradient>();
    reversed->AddRecord(a->GetRecord(1)->Clone());
    reversed->AddRecord(a->GetRecord(0)->Clone());
    EXPECT_FALSE(*reversed == *a);  // stops keep their order; nothing is sorted

    std::unique_ptr<kepGradient> settings(a->Clone());
    settings->focalPoint = 1;
    EXPECT_FALSE(*settings == *a);
    EXPECT_TRUE(kepGradient() == kepGradient());
}

TEST(Gradient, DamagedRecords) {
    const V bytes = Record(*TwoStops());
    // No version is set, so the stream's initial one must select the full layout. Under the older
    // layout, lengths 38 to 43 would read without an error.
    for (size_t n = 0; n < bytes.size(); ++n) {
        iBinStream in;
        in.SetBuffer(uint32_t(n), bytes.data());
        kepGradient g;
        EXPECT_THROW(g.Read(in), DamagedDataError) << n;
    }
    // The count claims over four billion stops, but the 40 zero bytes hold eight. The parentheses
    // in V(40, 0) matter: braces would make a vector of two elements.
    const V huge = Bytes().u32(0xFFFFFFFFu).raw(V(40, 0)).b;
    iBinStream in;
    in.SetBuffer(uint32_t(huge.size()), huge.data());
    kepGradient g;
    g.AddRecord(std::make_unique<kepGradientRecord>());
    EXPECT_THROW(g.Read(in), DamagedDataError);
    EXPECT_EQ(g.GetCount(), 1u);  // a failed read leaves the stops as they were
}
