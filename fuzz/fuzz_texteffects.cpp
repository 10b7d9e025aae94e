// A text-effect holder read from arbitrary bytes (kind, then the effect's record), then a small
// text bent by it and built into per-glyph shapes: first a plain glyph list, whose shape byte 0
// chooses (glyph count, mixed heights and advances, a space, a gradient fill), then a text
// object of two lines in the system's sans-serif font, through the text model's seam.
// Invariants: a holder either reads or raises DamagedDataError; every matrix is finite, the
// held matrices are one per glyph, and every placement has a depth one above the last.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "model/binstream.h"
#include "model/library.h"
#include "platform/errors.h"
#include "text/effectclip.h"
#include "text/effects.h"
#include "text/text.h"
#include "timeline/timeline.h"

namespace {

bool Finite(const kepMatrix& m) {
    return std::isfinite(m.ScaleX) && std::isfinite(m.ScaleY) && std::isfinite(m.RotateSkew0) &&
           std::isfinite(m.RotateSkew1);
}

const kepShape& Glyph() {
    static const std::unique_ptr<kepShape> glyph = [] {
        auto g = std::make_unique<kepShape>();
        g->AddFillStyle(std::make_unique<kepFillStyle>(kepFillSolid));
        const std::vector<kepShapeRecord> records = {
            kepShapeRecord::StyleChange(kStyleMoveTo | kStyleFill0, 1, 0, 0, 0, 0),
            kepShapeRecord::Straight(500, 0), kepShapeRecord::Curve(100, -350, -100, -350),
            kepShapeRecord::Straight(-500, 0), kepShapeRecord::Straight(0, 700)};
        g->SetRecords(records, true);
        return g;
    }();
    return *glyph;
}

// Two lines of text ("Ab c" and "D\te") in a library of their own, made once.
kepText& SmallText() {
    static kepLibrary* library = [] {
        return new kepLibrary();  // lives for the process: its fonts cache their glyphs
    }();
    static kepText* text = [] {
        kepText* t = library->Add(std::make_unique<kepText>());
        t->textType = kepTextEdit;
        t->editInfo.font = library->GetFont(u"DejaVu Sans", false, false);
        t->editInfo.height = 400;
        t->editInfo.initialText = u"Ab c\rD\te";
        t->bounds = RECT{0, 0, 8000, 2000};
        t->UpdateLayout();
        t->UpdateRecords();
        return t;
    }();
    return *text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 4096) return 0;
    const uint8_t shape = data[0];
    kepTextTrans trans;
    iBinStream in;
    in.SetBuffer(static_cast<uint32_t>(size - 1), data + 1);
    try {
        trans.Read(in);
    } catch (const DamagedDataError&) {
        return 0;
    }
    if ((trans.effect != nullptr) != (CreateTextEffect(trans.kind) != nullptr)) std::abort();

    const int32_t count = shape & 7;
    kepEffectSource source;
    int32_t x = 100;
    for (int32_t i = 0; i < count; ++i) {
        kepEffectSourceGlyph g;
        g.code = (shape & 0x40) && i == 1 ? u' ' : char16_t(u'a' + i);
        g.outline = &Glyph();
        g.layout.x = x;
        g.layout.y = 900;
        g.layout.height = (shape & 0x08) ? 120 * (i + 1) : 480;
        g.layout.advance = (shape & 0x10) ? (i % 2 ? 0 : 900) : 300;
        if (shape & 0x20) g.layout.advance = -g.layout.advance;
        g.layout.outline = RECT{0, -700, 500, 0};
        source.glyphs.push_back(g);
        x += g.layout.advance;
    }
    source.trans = &trans;
    source.effectDirty = true;

    kepFillStyle fill(kepFillLinearGradient);
    fill.gradientMatrix.SetRotationAt(float(shape), 0, 0);
    CTextEffect builder(nullptr, (shape & 0x80) ? &fill : nullptr, (shape & 1) != 0);
    const kepEffectBuild build = builder.BuildCharacters(source);

    if (trans.effect && count > 0 && trans.matrices.size() != size_t(count)) std::abort();
    for (const kepMatrix& m : trans.matrices)
        if (!Finite(m)) std::abort();
    int32_t depth = 0;
    for (const kepGlyphPiece& p : build.pieces) {
        if (p.depth != ++depth || !Finite(p.matrix)) std::abort();
        if (const kepFillStyle* f = p.GlyphShape() ? p.GlyphShape()->GetFillStyle(1) : nullptr)
            if (!Finite(f->gradientMatrix)) std::abort();
    }
    // The same holder on a text object.
    kepText& text = SmallText();
    text.SetTextTrans(&trans);
    text.RebuildEffectClip();
    if (!text.textTrans || text.effectDirty != (trans.effect ? 0 : 1)) std::abort();
    if (trans.effect && text.textTrans->matrices.size() != text.glyphRecords.size()) std::abort();
    depth = 0;
    for (const kepPlacement& p : text.placements)
        if (p.depth != ++depth || !Finite(p.matrix) || !p.target) std::abort();

    // The holder writes a record that reads back to the same effect.
    oBinStream out;
    trans.Write(out);
    const std::vector<uint8_t> bytes = out.ToVector();
    iBinStream again;
    again.SetBuffer(static_cast<uint32_t>(bytes.size()), bytes.data());
    kepTextTrans back;
    try {
        back.Read(again);
    } catch (const DamagedDataError&) {
        std::abort();
    }
    if (!again.AtEnd() || (back.effect != nullptr) != (trans.effect != nullptr)) std::abort();
    return 0;
}
