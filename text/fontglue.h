#pragma once
// What the text model asks of fonts, in one place: the library font of a face and style, its
// advances with kerning and its cell metrics in em units, its name and style, its code tables and
// glyphs. Thread safety: as the font and library they touch (one thread at a time).

#include <cstdint>
#include <string>
#include <vector>

class kepFont;
class kepLibrary;

// The library's font of the face and style, created and added when missing; null without a
// library.
kepFont* TextLibraryFont(kepLibrary* library, const std::u16string& face, bool bold, bool italic);
// The library's regular "Arial".
kepFont* TextDefaultFont(kepLibrary* library);
// The object of the id when it is a font; null otherwise.
kepFont* TextFontById(kepLibrary* library, uint16_t id);

// Advance of code followed by next (0: no kerning), em units of a 1024 em.
int32_t TextFontAdvance(kepFont* font, char16_t code, char16_t next);
// Cell height (ascent + descent) and ascent, em units.
void TextFontMetrics(kepFont* font, int32_t& height, int32_t& ascent);

std::u16string TextFontFace(const kepFont* font);
bool TextFontBold(const kepFont* font);
bool TextFontItalic(const kepFont* font);
bool TextFontWideCodes(const kepFont* font);
bool TextFontHasStoredGlyphs(const kepFont* font);
// Entry i of the code table (the code of SWF glyph index i of an imported font); false beyond it.
bool TextFontCodeAt(const kepFont* font, uint32_t index, uint16_t& code);
// Every code read from the font's SWF code table, in order.
std::vector<uint16_t> TextFontCodeList(const kepFont* font);
// Builds (or returns the cached) glyph of the code.
void TextFontEnsureGlyph(kepFont* font, uint16_t code);
