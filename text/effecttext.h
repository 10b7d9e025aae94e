#pragma once
// The text effects as the text object sees them: the builder of its effect clip (the
// BuildTextEffectClip seam of text/textobj.h) and the effect holder's record operations,
// installed by InstallTextEffectHooks (RegisterTextTypes calls it).
//
// Each placed glyph's target is a shape clip (kepMCObj of type 0x201) with one layer per shape
// of the glyph (the glyph shape in the top layer).
//
// Thread safety: install before other threads use texts; building changes the text and reads its
// fonts, one thread at a time per text.

#include <memory>
#include <vector>

#include "model/obj.h"
#include "text/effectclip.h"
#include "text/textobj.h"

// The shape clip of one built glyph; it takes the piece's shapes, and its bounds are the piece's.
std::unique_ptr<kepObj> MakeGlyphClipObject(kepGlyphPiece& piece);
// The glyph shape of a shape clip (its first fill carries the glyph's gradient); null for
// anything else.
kepShape* GetGlyphClipShape(const kepObj* clip);

// The builder's view of a text: its glyph records with their outlines from their fonts (built on
// first use), one advance per glyph (the widths of the characters of all its lines, TAB
// skipped; a text without lines takes each font's advance), its effect holder and dirty flag.
kepEffectSource MakeEffectSource(kepText& text);

// The seam's builder: every glyph but the spaces becomes a placement, styled by the text's fill
// (or, for a text that draws its runs' colours and has a solid fill, by its glyph record's colour)
// and line style and bent by its effect. Glyphs of one outline and colour place one shared clip
// (unless a gradient spans the whole text). When the effect was recomputed, the text's bounds become
// the effect bounds. The text's effect-dirty flag is cleared once the effect has been applied.
void BuildTextEffectClipFor(kepText& text, const kepMatrix& matrix, const kepCxform& cxform,
                            std::vector<kepPlacement>& out);

// The seam's grouping of a text drawn without an effect (kepTextGlyphs): its records in groups of
// kGroupSize, each with the hit boxes of its glyphs united (each glyph's look made once for the
// text), an edit text's border as a group of its own, built at once, under them; false for a text
// with an effect.
bool GroupTextGlyphs(kepText& text, kepTextGlyphs& out);
// After the records changed by the splices: the groups that held none of the replaced records
// kept (moved to their records' places), groups of at most kGroupSize made over the records
// between them, the border's group anew.
void RegroupTextGlyphs(kepText& text, kepTextGlyphs& glyphs, const std::vector<kepTextSplice>& splices);
// Builds group g's glyph clip: a symbol placing each of its glyphs' looks as the whole build
// places them, and the key that places the symbol.
void BuildTextGlyphGroup(kepText& text, kepTextGlyphs& glyphs, size_t g);

// Installs the builder and the holder's record operations into the text model.
void InstallTextEffectHooks();
