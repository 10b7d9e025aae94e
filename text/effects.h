#pragma once
// Text effects: the six ways a text can be bent (Arc, Radiation, Rotation, Symmetry, Trapezia,
// Wave) and kepTextTrans, the holder a text keeps its effect in.
//
// An effect (a kepTextEff subclass) walks the laid-out glyphs of a text and computes for each a
// scale, a rotation in whole degrees and a position; from these follow one kepMatrix per glyph
// (glyph outline in font units, em square 1024, to text space) and the bounds of the bent text.
// The effects see the glyphs as plain kepEffectGlyph values (layout position, height, advance
// and outline bounds), so that they know nothing of paragraphs or fonts: the text-effect builder
// (text/effectclip.h) makes that list from a text.
//
// Stored parameters are kept as read; their use is guarded so that no value, however odd, gives
// a matrix or bounds that are not finite: Arc clamps its bend to 0..100 and keeps its radius at
// least 1 twip and the argument of its arc sine within [-1, 1]; Wave leaves a text of no length
// straight; integer sums saturate at the i32 range.
//
// Records: kepTextTrans writes i32 kind, then the effect's record:
//   4211 Arc       bool reverse, i32 parameter
//   4212 Trapezia  i32 parameter, i32 vertical mode, bool reverse
//   4215 Rotation  i32 parameter
//   4216 Symmetry, 4217 Wave, 4218 Radiation  i32 parameter, bool reverse
// Any other kind (4213 and 4214 included) carries no record and means no effect.
//
// Thread safety: an effect and a holder are used by one thread at a time (Apply changes the
// effect's working state); different objects are independent.

#include <cstdint>
#include <memory>
#include <vector>

#include "model/valuetypes.h"
#include "model/wintypes.h"

class oBinStream;
class iBinStream;

enum kepTextEffectKind : int32_t {
    kTextEffectNone = 0,
    kTextEffectArc = 4211,
    kTextEffectTrapezia = 4212,
    kTextEffectRotation = 4215,
    kTextEffectSymmetry = 4216,
    kTextEffectWave = 4217,
    kTextEffectRadiation = 4218,
};

// One laid-out glyph as the effects see it.
struct kepEffectGlyph {
    int32_t x = 0;        // layout position: left end of the baseline, twips
    int32_t y = 0;
    int32_t height = 0;   // em height, twips
    int32_t advance = 0;  // width of the glyph's character (spacing included), twips
    RECT outline{};       // bounds of the glyph outline in font units; empty when it has none
};

// What applying an effect gives: one matrix per glyph and the bounds of the bent text
// ({0, 0, 0, 0} when no glyph has an outline).
struct kepEffectResult {
    std::vector<kepMatrix> matrices;
    RECT bounds{};
};

class kepTextEff {
public:
    kepTextEff(const kepTextEff&) = delete;
    kepTextEff& operator=(const kepTextEff&) = delete;
    virtual ~kepTextEff() = default;

    // A copy with the parameter, the reverse flag and (Trapezia) the vertical mode.
    virtual std::unique_ptr<kepTextEff> Clone() const { return nullptr; }
    // The record after the kind code.
    virtual void Write(oBinStream& /*out*/) const {}
    virtual void Read(iBinStream& /*in*/) {}

    // Bends the glyphs: one matrix per glyph, in order, and the united bounds of their outlines.
    kepEffectResult Apply(const std::vector<kepEffectGlyph>& glyphs);

    int32_t Kind() const { return m_kind; }
    int32_t GetGlyphCount() const { return m_count; }

    int32_t parameter = 0;
    bool reverse = false;

protected:
    explicit kepTextEff(int32_t kind) : m_kind(kind) {}

    // The per-glyph slots, called by Apply only, in this order for each glyph. GlyphScale may
    // leave sx, sy as they are (the previous glyph's values); GlyphPosition sets the translation.
    virtual void Prepare() {}
    virtual void GlyphScale(float& /*sx*/, float& /*sy*/) {}
    virtual float GlyphRotation() { return 0.0f; }
    virtual void GlyphPosition(int32_t& /*x*/, int32_t& /*y*/) {}

    // Advance of glyph i; 0 outside the list.
    int32_t Advance(int32_t i) const;

    std::vector<int32_t> advances;  // one per glyph, in glyph order
    int32_t totalAdvance = 0;       // their sum, saturated to i32
    uint8_t scaleEnabled = 1;
    uint8_t rotationEnabled = 1;
    uint8_t positionEnabled = 1;
    int32_t glyphIndex = 0;  // the glyph being processed, 0-based
    int32_t height = 0;      // the current glyph's height and layout position
    int32_t x = 0;
    int32_t y = 0;

private:
    int32_t m_kind;
    int32_t m_count = 0;
};

// Parameter 0..100 bends more as it grows (100 wraps the text round a full circle); reverse puts
// the circle's centre above the text instead of below.
class kepTextEffArc final : public kepTextEff {
public:
    kepTextEffArc() : kepTextEff(kTextEffectArc) {}
    std::unique_ptr<kepTextEff> Clone() const override;
    void Write(oBinStream& out) const override;
    void Read(iBinStream& in) override;
    // The radius of the last Apply, twips.
    float Radius() const { return m_radius; }

protected:
    void Prepare() override;
    float GlyphRotation() override;
    void GlyphPosition(int32_t& px, int32_t& py) override;

private:
    float m_radius = 0.0f;
    float m_slotStart = 0.0f;  // a: the start angle of the current glyph's slot
    float m_glyphAngle = 0.0f;  // b
    int32_t m_cx = 0;
    int32_t m_cy = 0;
};

// Parameter in percent per glyph: the glyphs grow towards the ends (reversed: towards the middle).
class kepTextEffRadiation final : public kepTextEff {
public:
    kepTextEffRadiation() : kepTextEff(kTextEffectRadiation) {}
    std::unique_ptr<kepTextEff> Clone() const override;
    void Write(oBinStream& out) const override;
    void Read(iBinStream& in) override;

protected:
    void Prepare() override;
    void GlyphScale(float& sx, float& sy) override;
    void GlyphPosition(int32_t& px, int32_t& py) override;

private:
    float m_factor = 0.0f;
    int32_t m_lo = 0;
    int32_t m_hi = 0;
    float m_sx = 1.0f;
    float m_sy = 1.0f;
    int32_t m_prevX = 0;
    int32_t m_prevY = 0;
    float m_prevAdvance = 0.0f;  // the previous glyph's scaled advance and height
    float m_prevHeight = 0.0f;
};

// Parameter in degrees: every glyph turns about its own centre.
class kepTextEffRotation final : public kepTextEff {
public:
    kepTextEffRotation() : kepTextEff(kTextEffectRotation) {}
    std::unique_ptr<kepTextEff> Clone() const override;
    void Write(oBinStream& out) const override;
    void Read(iBinStream& in) override;

protected:
    void Prepare() override;
    float GlyphRotation() override;
    void GlyphPosition(int32_t& px, int32_t& py) override;

private:
    float m_centre = 0.0f;  // running centre and left edge of the current glyph
    float m_left = 0.0f;
};

// Parameter in degrees: the glyphs turn alternately one way and the other.
class kepTextEffSymmetry final : public kepTextEff {
public:
    kepTextEffSymmetry() : kepTextEff(kTextEffectSymmetry) {}
    std::unique_ptr<kepTextEff> Clone() const override;
    void Write(oBinStream& out) const override;
    void Read(iBinStream& in) override;

protected:
    void Prepare() override;
    float GlyphRotation() override;
    void GlyphPosition(int32_t& px, int32_t& py) override;

private:
    int32_t m_prevX = 0;
    int32_t m_prevY = 0;
};

// Parameter in percent per glyph: each glyph is larger than the one before (reversed: smaller);
// the vertical mode places them: 0 centred, 1 tops aligned, 2 on the baseline.
class kepTextEffTrapezia final : public kepTextEff {
public:
    kepTextEffTrapezia() : kepTextEff(kTextEffectTrapezia) {}
    std::unique_ptr<kepTextEff> Clone() const override;
    void Write(oBinStream& out) const override;
    void Read(iBinStream& in) override;

    int32_t verticalMode = 0;  // stored as read; any value but 0 and 1 keeps the baseline

protected:
    void Prepare() override;
    void GlyphScale(float& sx, float& sy) override;
    void GlyphPosition(int32_t& px, int32_t& py) override;

private:
    float m_factor = 0.0f;
    float m_scale = 1.0f;
    int32_t m_prevX = 0;
    int32_t m_prevY = 0;
    float m_prevAdvance = 0.0f;
    float m_prevHeight = 0.0f;
};

// Parameter: amplitude in units of 5 twips; one sine period spans the text.
class kepTextEffWave final : public kepTextEff {
public:
    kepTextEffWave() : kepTextEff(kTextEffectWave) {}
    std::unique_ptr<kepTextEff> Clone() const override;
    void Write(oBinStream& out) const override;
    void Read(iBinStream& in) override;

protected:
    void Prepare() override;
    void GlyphPosition(int32_t& px, int32_t& py) override;

private:
    float m_distance = 0.0f;
    float m_offset = 0.0f;
    float m_length = 0.0f;
    int32_t m_x0 = 0;
    int32_t m_y0 = 0;
};

// One character of a text's paragraphs, as laid out: its code and width in twips.
struct kepEffectCharacter {
    char16_t code = 0;
    int32_t width = 0;
};

// The advances of a text's glyphs: the widths of the characters of every paragraph in reading
// order, skipping TAB (which moves the pen but makes no glyph), so that glyph i gets the width of
// its own character; cut or padded with 0 to glyphCount when the glyph list differs.
std::vector<int32_t> CollectGlyphAdvances(const std::vector<std::vector<kepEffectCharacter>>& paragraphs,
                                          size_t glyphCount);

// A new effect of the kind; null for a kind without an effect class.
std::unique_ptr<kepTextEff> CreateTextEffect(int32_t kind);

// The effect a text carries and the result of its last application.
class kepTextTrans {
public:
    kepTextTrans() = default;
    kepTextTrans(const kepTextTrans&) = delete;
    kepTextTrans& operator=(const kepTextTrans&) = delete;
    virtual ~kepTextTrans() = default;

    // The kind, then the effect's record. A holder without an effect writes its kind unless that
    // names an effect class (then 0), so that the record always reads back.
    virtual void Write(oBinStream& out) const;
    // Reads the kind and the record of the effect it names; true when an effect was read. A kind
    // without an effect class leaves the holder without one. Damaged data raises DamagedDataError
    // and leaves the holder as it was.
    virtual bool Read(iBinStream& in);

    // Matrices, bounds and kind copied, the effect cloned.
    std::unique_ptr<kepTextTrans> Clone() const;

    void ClearMatrices() { matrices.clear(); }
    void SetMatrices(std::vector<kepMatrix> m) { matrices = std::move(m); }
    // Holds the effect (or none); the kind follows it.
    void SetEffect(std::unique_ptr<kepTextEff> e);

    std::vector<kepMatrix> matrices;  // one per glyph, from the last application
    RECT bounds{};                    // of the bent text
    std::unique_ptr<kepTextEff> effect;
    int32_t kind = kTextEffectNone;
};
