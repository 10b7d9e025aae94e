#pragma once
// The text-effect builder: turns a text's glyphs into per-glyph shape pieces, each drawn with
// the text's fill and outline and placed with its glyph's matrix (the plain layout matrix, or
// the matrix the text's effect computed, text/effects.h).
//
// CTextEffect works on plain inputs: the laid-out glyphs with their outlines (kepEffectSource),
// the effect holder, the styles and the text's placement matrix and colour transform. The text
// object reaches it through BuildTextEffectClip, which makes the source from a kepText and wraps
// each piece into a shape clip.
//
// Thread safety: a builder is used by one thread at a time; the glyph shapes it reads must not
// change meanwhile.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "geometry/shape.h"
#include "geometry/styles.h"
#include "model/valuetypes.h"
#include "model/wintypes.h"
#include "text/effects.h"

// One glyph of the source: its layout (position, height, advance, outline bounds), its character
// code and its outline from the font in font units (em square 1024); null when the font has no
// glyph for the code.
struct kepEffectSourceGlyph {
    kepEffectGlyph layout;
    uint16_t code = 0;
    const kepShape* outline = nullptr;  // non-owning: the font's glyph cache owns it
    // When set, the glyph is filled with this solid colour instead of the builder's fill (a text
    // drawn in the colours of its runs).
    std::optional<kepColor> colour;
};

// What the builder needs of a text.
struct kepEffectSource {
    std::vector<kepEffectSourceGlyph> glyphs;
    kepTextTrans* trans = nullptr;  // non-owning: the text's effect holder, or null
    bool effectDirty = false;       // the effect's layout must be recomputed
};

// One placed glyph: the shapes of its clip (the offset copy when enabled, then the glyph shape
// itself, which is last), the clip's bounds, and where the clip goes. A piece built to share
// (CTextEffect::shareEqualGlyphs) whose glyph looks like an earlier piece's names that piece in
// sameAs and has no shapes of its own; its bounds are that piece's.
struct kepGlyphPiece {
    std::vector<std::unique_ptr<kepShape>> shapes;
    RECT bounds{};
    kepMatrix matrix;
    kepCxform cxform;
    int32_t depth = 0;  // 1, 2, 3 ... in placement order
    uint16_t code = 0;
    int32_t sameAs = -1;  // index of the piece whose shapes this one shares, or -1

    kepShape* GlyphShape() const { return shapes.empty() ? nullptr : shapes.back().get(); }
};

// What building gave.
struct kepEffectBuild {
    std::vector<kepGlyphPiece> pieces;
    // Set when the effect was applied anew: the holder took its matrices and bounds, and the
    // text's effect bounds and own bounds become effectBounds (the bent bounds grown by 80 twips
    // on each side).
    bool recomputed = false;
    RECT effectBounds{};
};

// The planarizing work of the glyph shapes one build makes (BuildCharacters: one text's glyph
// clip, made when the text first draws and after each change) together, past one chord per edge:
// two shapes at one shape's bound (geometry/planarshape.h), as one SWF import's total. Each glyph
// keeps its own bound too; without the total a text of many distinct glyphs near that bound
// would cost a bound's work per glyph. Glyph shapes past it come out without edges, as one past
// its own bound does. The total belongs to the build rather than to the font: a text then looks
// the same whichever texts drew before it (on the canvas, in a thumbnail, in an export), and the
// build, which does the work, holds it on its own thread. The glyphs of the fonts in use take
// some hundreds each.
inline constexpr uint64_t kMaxTextPlanarizeWork = 2 * v2::kMaxPlanarizeWork;

// The angle of a matrix's x axis in radians (single precision): +-pi/2 when ScaleX is near 0.
float MatrixRotateX(const kepMatrix& m);

class CTextEffect {
public:
    // The outline takes the line's width and colour when one is given; the fill is set through
    // SetFillStyle.
    CTextEffect(const kepLineStyle* line, const kepFillStyle* fill, bool perGlyphGradient);
    CTextEffect(const CTextEffect&) = delete;
    CTextEffect& operator=(const CTextEffect&) = delete;
    virtual ~CTextEffect() = default;

    // Creates the outline when there is none and sets its width and colour.
    void SetLineStyle(uint32_t width, const kepColor& colour);
    // Holds a copy of the fill (or none); a linear gradient's angle is remembered so that each
    // glyph's gradient turns alike.
    void SetFillStyle(const kepFillStyle* fill);

    // The shapes of one glyph's clip; empty when there is no outline (no glyph for the code).
    // A glyph outline without records still gives an empty glyph shape. With a colour the glyph
    // is filled with it rather than with the fill. Each shape is planarized within the budget
    // (by default one shape's bound): past it, the shape has its styles and no edges.
    std::vector<std::unique_ptr<kepShape>> MakeGlyphShapes(const kepShape* outline, RECT& bounds,
                                                           const kepColor* colour = nullptr,
                                                           v2::PlanarizeBudget* budget = nullptr) const;

    // The shapes of one glyph as BuildCharacters makes them for a piece of its own: a gradient
    // fill fitted to the glyph when each glyph takes its own gradient.
    std::vector<std::unique_ptr<kepShape>> MakeFittedGlyphShapes(const kepShape* outline, RECT& bounds,
                                                                 const kepColor* colour,
                                                                 v2::PlanarizeBudget* budget) const;

    // Applies the effect when asked to, then places every glyph but the spaces. The glyph shapes
    // are planarized within one shape's bound each and kMaxTextPlanarizeWork together.
    kepEffectBuild BuildCharacters(kepEffectSource& source) const;
    // The glyph shapes depend only on the outline and the colour, except for a gradient laid
    // over the whole text (each glyph's fill then has its own matrix).
    bool CanShareGlyphs() const;

    std::unique_ptr<kepLineStyle> outline;
    std::unique_ptr<kepFillStyle> fill;
    bool perGlyphGradient = true;
    // When set (and CanShareGlyphs), a glyph with the outline and colour of an earlier one gets
    // no shapes of its own but the earlier piece's index in sameAs.
    bool shareEqualGlyphs = false;
    // A solid copy of every glyph drawn behind it at (offsetX, offsetY); off unless asked for.
    bool offsetEnabled = false;
    int32_t offsetX = 0;
    int32_t offsetY = 0;
    kepColor offsetColour;
    kepMatrix matrix;  // the text's placement, applied after each glyph's own matrix
    kepCxform cxform;
    double gradientAngle = 0.0;  // radians

private:
    void FitGradients(std::vector<kepGlyphPiece>& pieces) const;
};
