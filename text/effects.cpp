/*
 * Bends a line of glyphs by computing one matrix per glyph. kepTextEff::Apply drives the work: it
 * gathers the advances, lets the effect's Prepare reset its state and switch off the steps it does
 * not use, then asks for scale, rotation and position glyph by glyph. The effects carry state from
 * one glyph to the next and from one step to the following one, so glyphs must be visited in order
 * and the steps keep their sequence. The holder, kepTextTrans, stores the effect with its results
 * and reads or writes it as a kind number followed by that effect's own record.
 */
#include "text/effects.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/binstream.h"
#include "timeline/charkey.h"

namespace {

// Pi and two pi rounded to single precision, as the stored effects were designed with.
constexpr double kPi = 3.1415927410125732;
constexpr double kTwoPi = 6.2831854820251465;
// Font units (em square 1024) to twips per twip of height.
constexpr double kEmScale = 0.0009765625;

// Clamps to the 32-bit range, so that huge coordinates stick at the limit instead of wrapping to
// the other sign.
int32_t Saturate(int64_t v) {
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

int32_t SatAdd(int32_t a, int32_t b) { return Saturate(int64_t(a) + int64_t(b)); }

// Degrees to radians in single precision.
float DegreesToAngle(int64_t degrees) { return float(double(degrees) * kPi / 180.0); }

}  // namespace

// ---- applying ----

int32_t kepTextEff::Advance(int32_t i) const {
    if (i < 0 || size_t(i) >= advances.size()) return 0;
    return advances[size_t(i)];
}

kepEffectResult kepTextEff::Apply(const std::vector<kepEffectGlyph>& glyphs) {
    kepEffectResult result;
    // One advance per glyph, in glyph order.
    advances.clear();
    advances.reserve(glyphs.size());
    int64_t total = 0;
    for (const kepEffectGlyph& g : glyphs) {
        advances.push_back(g.advance);
        total += g.advance;
    }
    totalAdvance = Saturate(total);
    m_count = Saturate(int64_t(glyphs.size()));
    glyphIndex = 0;
    float sx = 1.0f, sy = 1.0f;
    int32_t px = 0, py = 0;
    bool any = false;

    // Runs after the advances and totals are set, because Arc, Radiation and Wave derive their
    // geometry from them, and before the loop, because it clears what an earlier Apply left
    // behind.
    Prepare();

    result.matrices.reserve(glyphs.size());
    for (const kepEffectGlyph& g : glyphs) {
        x = g.x;
        y = g.y;
        height = g.height;
        // Scales the outline from font units to twips: a height of 240 gives 0.234375, so 512
        // units become 120 twips.
        const float em = float(double(height) * kEmScale);
        kepMatrix m(em, em, 0.0f, 0.0f, x, y);
        if (scaleEnabled) {
            GlyphScale(sx, sy);
            kepMatrix s;
            // The glyph's own origin is the fixed point, so scaling alone does not move the glyph
            // off its place.
            s.SetScaleAt(sx, sy, x, y);
            m = m.Concat(s);
        }
        if (rotationEnabled) {
            const float r = GlyphRotation();
            // The turn is cut to whole degrees: 0.5 radians is 28.6 degrees and turns the glyph by
            // 28. Positions are worked out by the effects from their own unrounded angles.
            const int32_t degrees = TruncToInt32(double(r) * 180.0 / kPi);
            kepMatrix turn;
            turn.SetRotationAt(float(degrees), x, y);
            m = m.Concat(turn);
        }
        if (positionEnabled) {
            GlyphPosition(px, py);
            // The position is absolute and replaces the translation left by the steps above, so it
            // has to come last.
            m.TranslateX = px;
            m.TranslateY = py;
        }
        result.matrices.push_back(m);
        ++glyphIndex;
        const RECT& o = g.outline;
        // A glyph with an empty outline box adds nothing to the bounds, but it has already
        // received its matrix and index, which keeps the matrices in step with the glyphs.
        if (o.right > o.left && o.bottom > o.top) UniteBounds(result.bounds, m.TransformRect(o), any);
    }
    return result;
}

// ---- Arc ----

std::unique_ptr<kepTextEff> kepTextEffArc::Clone() const {
    // Only the settings are copied, here and in the other effects; the working fields are set up
    // again by Prepare and the first glyph.
    auto c = std::make_unique<kepTextEffArc>();
    c->parameter = parameter;
    c->reverse = reverse;
    return c;
}

// The reverse flag comes before the value here, while the other effects write the value first.
// Read must keep the same order.
void kepTextEffArc::Write(oBinStream& out) const { out.WriteBool(reverse).WriteInt(parameter); }

void kepTextEffArc::Read(iBinStream& in) { in.ReadBool(reverse).ReadInt(parameter); }

void kepTextEffArc::Prepare() {
    scaleEnabled = 0;
    // A bend beyond 0..100 (from a document) would give a radius of 0 or below.
    const int32_t bend = std::clamp(parameter, 0, 100);
    // A full bend of 100 leaves the radius whose circumference is the text's length; each step
    // less adds 50 twips. A length of 6283 with bend 20 gives about 1000 + 4000 = 5000. The lower
    // limit of 1 below keeps the later divisions by the radius away from zero.
    float r = float(totalAdvance) / float(kTwoPi) + float((100 - bend) * 50);
    if (GetGlyphCount() < 3) r = float(double(r) + 100.0);
    m_radius = std::max(r, 1.0f);
    m_slotStart = m_glyphAngle = 0.0f;
    m_cx = m_cy = 0;
}

float kepTextEffArc::GlyphRotation() {
    const float dir = reverse ? -1.0f : 1.0f;
    const float r = m_radius;
    // The first glyph fixes the circle for the whole text: its centre lies half the length along,
    // one radius below the baseline, or when reversed one radius above the glyph's top. The
    // starting angle is minus half the length over the radius, which centres the text on the arc.
    if (glyphIndex == 0) {
        m_cx = SatAdd(totalAdvance / 2, x);
        m_slotStart = -float(totalAdvance) / (2.0f * r);
        m_cy = SatAdd(TruncToInt32(double(r) * dir), y);
        if (reverse) m_cy = SatAdd(m_cy, -height);
    } else {
        // The glyph's angle is the middle of its slot, so the slot's end lies as far beyond it as
        // the start lies before it. Start -0.5 and angle -0.4 give the next start -0.3.
        m_slotStart = 2.0f * m_glyphAngle - m_slotStart;
    }
    // A glyph wider than the circle allows would leave the arc sine's domain.
    const float half = std::clamp(float(Advance(glyphIndex)) / (2.0f * r), -1.0f, 1.0f);
    m_glyphAngle = float(std::asin(double(half))) + m_slotStart;
    return m_glyphAngle * dir;
}

// Uses the centre and the two angles that GlyphRotation has just set for this glyph, so the
// rotation step must stay enabled for this effect.
void kepTextEffArc::GlyphPosition(int32_t& px, int32_t& py) {
    const double r = m_radius, a = m_slotStart, b = m_glyphAngle, h = height;
    if (!reverse) {
        px = TruncToInt32(r * std::sin(a) + double(m_cx));
        py = TruncToInt32(double(m_cy) - r * std::cos(a));
    } else {
        // Reversed, the circle runs along the glyph tops; the terms with h step from there down
        // the tilted glyph to its baseline origin.
        px = TruncToInt32(r * std::sin(a) + double(m_cx) + h * std::sin(b));
        py = TruncToInt32(r * std::cos(a) + double(m_cy) + h * std::cos(b));
    }
}

// ---- Radiation ----

std::unique_ptr<kepTextEff> kepTextEffRadiation::Clone() const {
    auto c = std::make_unique<kepTextEffRadiation>();
    c->parameter = parameter;
    c->reverse = reverse;
    return c;
}

void kepTextEffRadiation::Write(oBinStream& out) const { out.WriteInt(parameter).WriteBool(reverse); }

void kepTextEffRadiation::Read(iBinStream& in) { in.ReadInt(parameter).ReadBool(reverse); }

void kepTextEffRadiation::Prepare() {
    rotationEnabled = 0;
    m_factor = float(double(parameter) / 100.0);
    const int32_t n = GetGlyphCount();
    // Finds the middle glyph or pair: 6 glyphs give 2 and 3, 5 glyphs give 2 for both.
    if (n % 2 == 0) {
        m_lo = n / 2 - 1;
        m_hi = n / 2;
    } else {
        m_lo = m_hi = int32_t(std::ceil(double(n) * 0.5)) - 1;
    }
    m_sx = m_sy = 1.0f;
    m_prevX = m_prevY = 0;
    m_prevAdvance = m_prevHeight = 0.0f;
}

// Scale grows with the distance from the middle, or reversed from the nearer end. Five glyphs at
// factor 0.2 get 1.4, 1.2, 1, 1.2, 1.4, and reversed 1, 1.2, 1.4, 1.2, 1.
void kepTextEffRadiation::GlyphScale(float& sx, float& sy) {
    const int32_t i = glyphIndex, n = GetGlyphCount();
    int64_t steps = 0;
    if (!reverse)
        steps = i <= m_lo ? int64_t(m_lo) - i : int64_t(i) - m_hi;
    else
        steps = i <= m_lo ? int64_t(i) : int64_t(n) - i - 1;
    const float s = float(steps) * m_factor + 1.0f;
    sx = sy = s;
    m_sx = m_sy = s;
}

void kepTextEffRadiation::GlyphPosition(int32_t& px, int32_t& py) {
    const int32_t i = glyphIndex;
    const double dir = reverse ? -1.0 : 1.0;
    // m_sy is the scale GlyphScale has just chosen for this same glyph.
    const double scaledHeight = double(height) * double(m_sy);
    if (i == 0) {
        px = x;
        py = y;
    } else if (i <= m_lo) {
        px = SatAdd(TruncToInt32(m_prevAdvance), m_prevX);
        // Half the height difference goes into the baseline, so that glyphs of equal height stay
        // centred on one line: going from 280 to 240 lifts the baseline by 20. Past the middle the
        // sign flips, as the sizes then change the other way.
        py = TruncToInt32(double(m_prevY) - double(TruncToInt32(std::fabs(m_prevHeight - scaledHeight) * dir * 0.5)));
    } else {
        px = SatAdd(TruncToInt32(m_prevAdvance), m_prevX);
        py = TruncToInt32(double(m_prevY) - double(TruncToInt32(std::fabs(scaledHeight - m_prevHeight) * dir * -0.5)));
    }
    m_prevX = px;
    m_prevY = py;
    // Kept already scaled, so the next glyph starts where this one ends as drawn.
    m_prevAdvance = float(double(Advance(i)) * double(m_sx));
    m_prevHeight = float(scaledHeight);
}

// ---- Rotation ----

std::unique_ptr<kepTextEff> kepTextEffRotation::Clone() const {
    auto c = std::make_unique<kepTextEffRotation>();
    c->parameter = parameter;
    c->reverse = reverse;
    return c;
}

// The record is the value alone; the reverse flag plays no part in this effect's geometry.
void kepTextEffRotation::Write(oBinStream& out) const { out.WriteInt(parameter); }

void kepTextEffRotation::Read(iBinStream& in) { in.ReadInt(parameter); }

void kepTextEffRotation::Prepare() {
    scaleEnabled = 0;
    m_centre = m_left = 0.0f;
}

float kepTextEffRotation::GlyphRotation() { return DegreesToAngle(parameter); }

void kepTextEffRotation::GlyphPosition(int32_t& px, int32_t& py) {
    const int32_t i = glyphIndex;
    const double t = DegreesToAngle(parameter);
    const int32_t adv = Advance(i);
    if (i == 0) {
        m_left = float(x);
        // m_centre and m_left follow the unturned line. Advances of 100 and 60 put the centres at
        // x + 50 and x + 130, and the second left edge at x + 100.
        m_centre = float(int64_t(x) + adv / 2);
    } else {
        const int32_t prev = Advance(i - 1);
        m_centre = float(double(m_centre) + double(prev / 2) + double(adv / 2));
        m_left = float(double(m_left) + double(prev));
    }
    // The corners of the glyph's box turned by t about its left baseline end.
    const double l = m_left, yy = y, h = height;
    const double e = l + adv * std::cos(t);
    const double f = yy + adv * std::sin(t);
    const double g = e + h * std::sin(t);
    const double k = f - h * std::cos(t);
    // The middle of the diagonal is the turned box's centre. The origin is then moved so that this
    // centre falls on the unturned one, which makes each glyph spin in place. A box 100 wide and
    // 200 high at the origin, turned by 90 degrees, gets an origin of about (-50, -150).
    const double ci = (l + g) / 2.0;
    const double cj = (yy + k) / 2.0;
    px = TruncToInt32(double(m_centre) + l - ci);
    py = TruncToInt32(double(y - height / 2) + yy - cj);
}

// ---- Symmetry ----

std::unique_ptr<kepTextEff> kepTextEffSymmetry::Clone() const {
    auto c = std::make_unique<kepTextEffSymmetry>();
    c->parameter = parameter;
    c->reverse = reverse;
    return c;
}

void kepTextEffSymmetry::Write(oBinStream& out) const { out.WriteInt(parameter).WriteBool(reverse); }

void kepTextEffSymmetry::Read(iBinStream& in) { in.ReadInt(parameter).ReadBool(reverse); }

void kepTextEffSymmetry::Prepare() {
    scaleEnabled = 0;
    m_prevX = m_prevY = 0;
}

float kepTextEffSymmetry::GlyphRotation() {
    const bool even = glyphIndex % 2 == 0;
    // Even glyphs turn by plus the angle and odd ones by minus; reverse swaps the two.
    const int64_t degrees = even != reverse ? int64_t(parameter) : -int64_t(parameter);
    return DegreesToAngle(degrees);
}

void kepTextEffSymmetry::GlyphPosition(int32_t& px, int32_t& py) {
    const int32_t i = glyphIndex;
    if (i == 0) {
        px = x;
        py = y;
    } else {
        const double t = DegreesToAngle(parameter);
        const double a = Advance(i - 1), h = height, X = m_prevX, Y = m_prevY;
        const bool even = i % 2 == 0;
        if (!reverse) {
            if (even) {
                px = TruncToInt32(a * std::cos(t) + X);
                py = y;
            } else {
                // Here the previous glyph leans right and this one left, so their tops would meet;
                // twice h sin t pushes them apart. With 30 degrees, advance 100 and height 200 the
                // step is about 287 across and 50 down, the latter following the previous glyph's
                // sloping baseline.
                px = TruncToInt32(a * std::cos(t) + X + 2.0 * h * std::sin(t));
                py = TruncToInt32(a * std::sin(t) + Y);
            }
        } else {
            if (even) {
                // Reversed, the tops lean together before the even glyphs instead, so the extra
                // gap moves here, and the baseline returns to the glyph's own y.
                px = TruncToInt32(a * std::cos(t) + X + 2.0 * h * std::sin(t));
                py = y;
            } else {
                px = TruncToInt32(a * std::cos(t) + X);
                py = TruncToInt32(Y - a * std::sin(t));
            }
        }
    }
    m_prevX = px;
    m_prevY = py;
}

// ---- Trapezia ----

std::unique_ptr<kepTextEff> kepTextEffTrapezia::Clone() const {
    auto c = std::make_unique<kepTextEffTrapezia>();
    c->parameter = parameter;
    c->reverse = reverse;
    c->verticalMode = verticalMode;
    return c;
}

void kepTextEffTrapezia::Write(oBinStream& out) const {
    out.WriteInt(parameter).WriteInt(verticalMode).WriteBool(reverse);
}

void kepTextEffTrapezia::Read(iBinStream& in) { in.ReadInt(parameter).ReadInt(verticalMode).ReadBool(reverse); }

void kepTextEffTrapezia::Prepare() {
    rotationEnabled = 0;
    m_factor = float(double(parameter) / 100.0);
    m_scale = 1.0f;
    m_prevX = m_prevY = 0;
    m_prevAdvance = m_prevHeight = 0.0f;
}

void kepTextEffTrapezia::GlyphScale(float& sx, float& sy) {
    // Four glyphs at factor 0.2 get the scales 1, 1.2, 1.4, 1.6, and reversed 1.6, 1.4, 1.2, 1.
    const int64_t steps = reverse ? int64_t(GetGlyphCount()) - glyphIndex - 1 : int64_t(glyphIndex);
    m_scale = float(steps) * m_factor + 1.0f;
    sx = sy = m_scale;
}

void kepTextEffTrapezia::GlyphPosition(int32_t& px, int32_t& py) {
    const int32_t i = glyphIndex;
    const double s = m_scale, h = height, H = m_prevHeight;
    if (!reverse) {
        if (i == 0) {
            px = x;
            py = y;
        } else {
            px = SatAdd(TruncToInt32(m_prevAdvance), m_prevX);
            const int32_t grow = TruncToInt32(s * h - H);
            // The mode decides where growth goes. From height 200 to 240, mode 0 lowers the
            // baseline by 20 and keeps the centres level, mode 1 lowers it by 40 and keeps the
            // tops level, and mode 2 leaves the baseline alone.
            if (verticalMode == 0)
                py = SatAdd(m_prevY, grow / 2);
            else if (verticalMode == 1)
                py = SatAdd(m_prevY, grow);
            else
                py = m_prevY;
        }
    } else {
        if (i == 0) {
            // The first glyph is the largest: s is (n - 1) f + 1 here.
            const double h0 = double(float(h * s));
            px = x;
            // Lowered by half its growth in every mode, so its centre stays where the unscaled
            // glyph had it: height 200 at scale 1.6 moves down 60.
            py = TruncToInt32(double(y) + (h0 - h) * 0.5);
        } else {
            px = TruncToInt32(double(m_prevX) + double(m_prevAdvance));
            if (verticalMode == 0)
                py = TruncToInt32(double(m_prevY) - (H - s * h) * 0.5);
            else if (verticalMode == 1)
                py = TruncToInt32(double(m_prevY) - (H - s * h));
            else
                py = m_prevY;
        }
    }
    m_prevX = px;
    m_prevY = py;
    m_prevAdvance = float(s * double(Advance(i)));
    m_prevHeight = float(s * h);
}

// ---- Wave ----

std::unique_ptr<kepTextEff> kepTextEffWave::Clone() const {
    auto c = std::make_unique<kepTextEffWave>();
    c->parameter = parameter;
    c->reverse = reverse;
    return c;
}

void kepTextEffWave::Write(oBinStream& out) const { out.WriteInt(parameter).WriteBool(reverse); }

void kepTextEffWave::Read(iBinStream& in) { in.ReadInt(parameter).ReadBool(reverse); }

void kepTextEffWave::Prepare() {
    scaleEnabled = 0;
    rotationEnabled = 0;
    const int32_t n = GetGlyphCount();
    // The last advance is left out so that the last glyph's origin falls on a full period, back on
    // the baseline. Four advances of 100 give a length of 300 and phases of 0, 120, 240 and 360
    // degrees.
    m_length = n > 0 ? float(int64_t(totalAdvance) - Advance(n - 1)) : 0.0f;
    m_distance = m_offset = 0.0f;
    m_x0 = m_y0 = 0;
}

void kepTextEffWave::GlyphPosition(int32_t& px, int32_t& py) {
    const int32_t i = glyphIndex;
    if (i == 0) {
        m_distance = 0.0f;
        m_offset = 0.0f;
        m_x0 = x;
        m_y0 = y;
    } else {
        m_distance = float(double(m_distance) + double(Advance(i - 1)));
        // A text of no length (one glyph, or every advance but the last 0) stays straight.
        if (m_length != 0.0f) {
            const float phase = float(kTwoPi * double(m_distance) / double(m_length));
            // The wave's height is five twips per unit of the value: at 20 it swings by up to 100,
            // and a phase of 120 degrees gives about 86.
            m_offset = float(std::sin(double(phase)) * 5.0 * double(parameter));
        } else {
            m_offset = 0.0f;
        }
    }
    // Both coordinates start from the first glyph's origin, so spacing along the line is kept and
    // only the height changes.
    px = TruncToInt32(double(m_x0) + double(m_distance));
    py = reverse ? TruncToInt32(double(m_y0) + double(m_offset)) : TruncToInt32(double(m_y0) - double(m_offset));
}

std::vector<int32_t> CollectGlyphAdvances(const std::vector<std::vector<kepEffectCharacter>>& paragraphs,
                                          size_t glyphCount) {
    std::vector<int32_t> out;
    out.reserve(glyphCount);
    for (const auto& paragraph : paragraphs) {
        for (const kepEffectCharacter& c : paragraph) {
            // Tabs get no entry, so the widths after one stay lined up with the glyphs. Characters
            // A, tab, B with a count of 3 give A's width, B's width and a padding 0.
            if (c.code == u'\t') continue;
            if (out.size() == glyphCount) return out;
            out.push_back(c.width);
        }
    }
    out.resize(glyphCount, 0);
    return out;
}

// ---- the holder ----

std::unique_ptr<kepTextEff> CreateTextEffect(int32_t kind) {
    // Read and Write also use this switch to tell which kinds have a record, so a kind added here
    // changes what they expect in the stream.
    switch (kind) {
        case kTextEffectArc: return std::make_unique<kepTextEffArc>();
        case kTextEffectTrapezia: return std::make_unique<kepTextEffTrapezia>();
        case kTextEffectRotation: return std::make_unique<kepTextEffRotation>();
        case kTextEffectSymmetry: return std::make_unique<kepTextEffSymmetry>();
        case kTextEffectWave: return std::make_unique<kepTextEffWave>();
        case kTextEffectRadiation: return std::make_unique<kepTextEffRadiation>();
        default: return nullptr;
    }
}

void kepTextTrans::Write(oBinStream& out) const {
    if (effect) {
        // The effect's own kind is written rather than the holder's field, so the reader creates
        // the class whose record follows.
        out.WriteInt(effect->Kind());
        effect->Write(out);
        return;
    }
    // A kind naming an effect class would make the reader expect a record that is not there.
    const int32_t k = CreateTextEffect(kind) ? int32_t(kTextEffectNone) : kind;
    out.WriteInt(k);
}

bool kepTextTrans::Read(iBinStream& in) {
    int32_t k = 0;
    in.ReadInt(k);
    std::unique_ptr<kepTextEff> e = CreateTextEffect(k);
    // Without an effect class for the kind nothing more is read; the holder still takes the
    // number, drops its old effect and returns false.
    if (e) e->Read(in);
    kind = k;
    effect = std::move(e);
    return effect != nullptr;
}

std::unique_ptr<kepTextTrans> kepTextTrans::Clone() const {
    auto c = std::make_unique<kepTextTrans>();
    c->matrices = matrices;
    c->bounds = bounds;
    c->kind = kind;
    if (effect) c->effect = effect->Clone();
    return c;
}

void kepTextTrans::SetEffect(std::unique_ptr<kepTextEff> e) {
    effect = std::move(e);
    // The kind is taken from the member because the argument is empty after the move. Matrices and
    // bounds are left as they were, for the caller to clear.
    kind = effect ? effect->Kind() : int32_t(kTextEffectNone);
}
