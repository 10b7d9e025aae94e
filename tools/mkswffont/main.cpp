// mkswffont FONT.ttf OUT.swf
// Converts one TrueType (or other scalable) face into an SWF movie holding one DefineFont3: the
// face's family name and bold/italic style, the glyphs of Basic Latin, Latin-1 and the other
// characters of Windows-1252 that the face has, each outline converted as the text model converts
// system glyphs (a 1024-unit em, unhinted), scaled to the tag's 20 units per em unit, with its
// advance and bounds, and the face's ascent, descent and line gap. The file is written through a
// temporary file. Exit status 0 on success, 1 when the face cannot be read or the movie cannot be
// written (said on standard error), 2 on wrong arguments.

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "swf/swfwriter.h"
#include "text/fontoutline.h"

namespace {

constexpr int64_t kEm = 1024;
constexpr int32_t kTagUnits = 20;  // tag units per em unit

// v font units in a 1024-unit em, rounded half away from zero.
int32_t ToEm(int64_t v, int64_t unitsPerEm) {
    if (unitsPerEm <= 0) return 0;
    const int64_t n = v * kEm;
    const int64_t q = (2 * std::llabs(n) + unitsPerEm) / (2 * unitsPerEm);
    return static_cast<int32_t>(n < 0 ? -q : q);
}

// The codes written: Basic Latin, Latin-1 and the characters Windows-1252 puts at 0x80-0x9F.
std::vector<uint16_t> Repertoire() {
    std::vector<uint16_t> codes;
    for (uint16_t c = 0x20; c <= 0x7E; ++c) codes.push_back(c);
    for (uint16_t c = 0xA0; c <= 0xFF; ++c) codes.push_back(c);
    static const uint16_t k1252[] = {0x0152, 0x0153, 0x0160, 0x0161, 0x0178, 0x017D, 0x017E, 0x0192, 0x02C6,
                                     0x02DC, 0x2013, 0x2014, 0x2018, 0x2019, 0x201A, 0x201C, 0x201D, 0x201E,
                                     0x2020, 0x2021, 0x2022, 0x2026, 0x2030, 0x2039, 0x203A, 0x20AC, 0x2122};
    codes.insert(codes.end(), std::begin(k1252), std::end(k1252));
    std::sort(codes.begin(), codes.end());
    return codes;
}

// Scales the records to tag units and gives the bounds of every point they pass through (on and
// off the curve); a glyph without edges has an empty box at the origin.
FRect ScaleRecords(std::vector<kepShapeRecord>& records) {
    int64_t x = 0, y = 0;
    int64_t minX = INT64_MAX, minY = INT64_MAX, maxX = INT64_MIN, maxY = INT64_MIN;
    auto take = [&](int64_t px, int64_t py) {
        minX = std::min(minX, px), maxX = std::max(maxX, px);
        minY = std::min(minY, py), maxY = std::max(maxY, py);
    };
    for (kepShapeRecord& r : records) {
        r.x *= kTagUnits, r.y *= kTagUnits, r.dx *= kTagUnits, r.dy *= kTagUnits;
        r.ax *= kTagUnits, r.ay *= kTagUnits;
        if (r.kind == kShapeRecordStraightEdge) {
            x += r.dx, y += r.dy;
            take(x, y);
        } else if (r.kind == kShapeRecordCurvedEdge) {
            x += r.dx, y += r.dy;
            take(x, y);
            x += r.ax, y += r.ay;
            take(x, y);
        } else if (r.flags & kStyleMoveTo) {
            x = r.x, y = r.y;
            take(x, y);
        }
    }
    if (minX > maxX) return FRect(0, 0, 0, 0);
    return FRect(int32_t(minX), int32_t(maxX), int32_t(minY), int32_t(maxY));
}

struct FaceCloser {
    void operator()(FT_Face f) const { FT_Done_Face(f); }
};
struct LibraryCloser {
    void operator()(FT_Library l) const { FT_Done_FreeType(l); }
};

bool Convert(const char* source, FDTDefineFont3& font) {
    FT_Library rawLib = nullptr;
    if (FT_Init_FreeType(&rawLib) != 0) return false;
    std::unique_ptr<FT_LibraryRec_, LibraryCloser> lib(rawLib);
    FT_Face rawFace = nullptr;
    if (FT_New_Face(rawLib, source, 0, &rawFace) != 0) return false;
    std::unique_ptr<FT_FaceRec_, FaceCloser> face(rawFace);
    if (!FT_IS_SCALABLE(rawFace) || FT_Set_Pixel_Sizes(rawFace, 0, kEm) != 0) return false;
    if (rawFace->family_name == nullptr || *rawFace->family_name == '\0') return false;
    font.name = rawFace->family_name;
    font.bold = (rawFace->style_flags & FT_STYLE_FLAG_BOLD) != 0;
    font.italic = (rawFace->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    const int64_t upem = rawFace->units_per_EM;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(rawFace, FT_SFNT_OS2));
    int32_t ascent, descent;
    if (os2 && os2->version != 0xFFFF && int64_t(os2->usWinAscent) + os2->usWinDescent > 0) {
        ascent = ToEm(os2->usWinAscent, upem);
        descent = ToEm(os2->usWinDescent, upem);
    } else {
        ascent = ToEm(rawFace->ascender, upem);
        descent = ToEm(-int64_t(rawFace->descender), upem);
    }
    const int64_t gap = int64_t(rawFace->height) - rawFace->ascender + rawFace->descender;
    font.ascent = std::clamp(ascent * kTagUnits, 0, 0xFFFF);
    font.descent = std::clamp(descent * kTagUnits, 0, 0xFFFF);
    font.leading = std::clamp(ToEm(std::max<int64_t>(gap, 0), upem) * kTagUnits, 0, int32_t(INT16_MAX));
    for (uint16_t code : Repertoire()) {
        const FT_UInt index = FT_Get_Char_Index(rawFace, code);
        if (index == 0) continue;
        if (FT_Load_Glyph(rawFace, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) continue;
        if (rawFace->glyph->format != FT_GLYPH_FORMAT_OUTLINE) continue;
        FFontGlyph glyph;
        glyph.code = code;
        AppendOutlineRecords(rawFace->glyph->outline, glyph.records);
        glyph.bounds = ScaleRecords(glyph.records);
        FT_Fixed advance = 0;
        if (FT_Get_Advance(rawFace, index, FT_LOAD_NO_SCALE, &advance) != 0) advance = 0;
        glyph.advance = std::clamp(ToEm(advance, upem) * kTagUnits, 0, int32_t(INT16_MAX));
        font.glyphs.push_back(std::move(glyph));
    }
    return !font.glyphs.empty();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkswffont FONT.ttf OUT.swf\n");
        return 2;
    }
    try {
        auto font = std::make_unique<FDTDefineFont3>();
        if (!Convert(argv[1], *font)) {
            std::fprintf(stderr, "mkswffont: cannot read the glyphs of %s\n", argv[1]);
            return 1;
        }
        std::vector<uint8_t> check;
        if (!font->Build(check)) {
            std::fprintf(stderr, "mkswffont: the glyphs of %s do not fit a DefineFont3\n", argv[1]);
            return 1;
        }
        FObjCollection movie;
        movie.AddFObj(std::move(font));
        movie.AddFObj(std::make_unique<FCTShowFrame>());
        if (!movie.CreateMovie(argv[2], FRect(0, 11000, 0, 8000), 12.0, 10, true)) {
            std::fprintf(stderr, "mkswffont: cannot write %s\n", argv[2]);
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mkswffont: %s\n", e.what());
        return 1;
    }
    return 0;
}
