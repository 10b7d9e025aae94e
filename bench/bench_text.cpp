// Text benchmarks.
// Fonts: building glyph outlines cold (nothing cached) from DejaVu Sans, beside FreeType loading
// the same glyphs and walking their outlines with FT_Outline_Decompose (the floor any outline
// conversion has to pay). The goal is at most three times FreeType's time.

#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <sys/stat.h>

#include <vector>

#include "text/text.h"

namespace {

constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr size_t kGlyphs = 500;

bool HaveDejaVu() {
    struct stat st;
    return stat(kDejaVuSans, &st) == 0;
}

// The first 500 codes DejaVu Sans maps, from "!" on.
std::vector<uint16_t> Codes(FT_Face face) {
    std::vector<uint16_t> codes;
    FT_UInt gi = 0;
    for (FT_ULong c = FT_Get_First_Char(face, &gi); gi != 0 && codes.size() < kGlyphs; c = FT_Get_Next_Char(face, c, &gi)) {
        if (c > 0x20 && c <= 0xFFFF && (c < 0xD800 || c > 0xDFFF)) codes.push_back(uint16_t(c));
    }
    return codes;
}

struct FreeTypeFace {
    FreeTypeFace() {
        FT_Init_FreeType(&lib);
        if (FT_New_Face(lib, kDejaVuSans, 0, &face) != 0) face = nullptr;
        if (face) FT_Set_Pixel_Sizes(face, 0, 1024);
    }
    ~FreeTypeFace() {
        if (face) FT_Done_Face(face);
        FT_Done_FreeType(lib);
    }
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
};

void BM_FontGlyphsCold(benchmark::State& state) {
    if (!HaveDejaVu()) {
        state.SkipWithError("DejaVu Sans is not installed");
        return;
    }
    RegisterTextTypes();
    FreeTypeFace ft;
    const std::vector<uint16_t> codes = Codes(ft.face);
    kepFont font(u"DejaVu Sans", false, false);
    for (auto _ : state) {
        state.PauseTiming();
        font.ClearGlyphs();
        font.HasOutlines();  // opens the face again outside the timing
        state.ResumeTiming();
        for (uint16_t c : codes) benchmark::DoNotOptimize(font.GetGlyph(c));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(codes.size()));
}
BENCHMARK(BM_FontGlyphsCold)->Unit(benchmark::kMicrosecond);

// The same glyphs built again over the cached ones (each rebuild also frees the old shape):
// the building without the heap growing back after the cache was emptied.
void BM_FontGlyphsRebuild(benchmark::State& state) {
    if (!HaveDejaVu()) {
        state.SkipWithError("DejaVu Sans is not installed");
        return;
    }
    RegisterTextTypes();
    FreeTypeFace ft;
    const std::vector<uint16_t> codes = Codes(ft.face);
    kepFont font(u"DejaVu Sans", false, false);
    for (uint16_t c : codes) font.GetGlyph(c);
    for (auto _ : state) {
        for (uint16_t c : codes) benchmark::DoNotOptimize(font.GetGlyph(c, true));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(codes.size()));
}
BENCHMARK(BM_FontGlyphsRebuild)->Unit(benchmark::kMicrosecond);

// FreeType alone: load each glyph unhinted at 1024 pixels per em and walk its outline, keeping
// the points.
void BM_FreeTypeLoadDecompose(benchmark::State& state) {
    if (!HaveDejaVu()) {
        state.SkipWithError("DejaVu Sans is not installed");
        return;
    }
    FreeTypeFace ft;
    const std::vector<uint16_t> codes = Codes(ft.face);
    std::vector<FT_Vector> points;
    FT_Outline_Funcs funcs{};
    funcs.move_to = [](const FT_Vector* to, void* user) {
        static_cast<std::vector<FT_Vector>*>(user)->push_back(*to);
        return 0;
    };
    funcs.line_to = funcs.move_to;
    funcs.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* user) {
        auto* p = static_cast<std::vector<FT_Vector>*>(user);
        p->push_back(*c);
        p->push_back(*to);
        return 0;
    };
    funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
        auto* p = static_cast<std::vector<FT_Vector>*>(user);
        p->push_back(*c1);
        p->push_back(*c2);
        p->push_back(*to);
        return 0;
    };
    for (auto _ : state) {
        for (uint16_t c : codes) {
            points.clear();
            if (FT_Load_Glyph(ft.face, FT_Get_Char_Index(ft.face, c), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0)
                FT_Outline_Decompose(&ft.face->glyph->outline, &funcs, &points);
            benchmark::DoNotOptimize(points.data());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(codes.size()));
}
BENCHMARK(BM_FreeTypeLoadDecompose)->Unit(benchmark::kMicrosecond);

}  // namespace
