// Text benchmarks.
// Layout: 10,000 characters as a share of a 60 Hz frame (16.7 ms): an edit text of 100 lines of
// 100 characters, and an imported static text of 10,000 glyph records, rebuilt into lines, laid
// out and turned back into glyph records; beside them the least any layout does, summing the
// font's advances of the same characters.
// Fonts: building glyph outlines cold (nothing cached) from DejaVu Sans, beside FreeType loading
// the same glyphs and walking their outlines with FT_Outline_Decompose (the floor any outline
// conversion has to pay). The goal is at most three times FreeType's time.

#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "model/library.h"
#include "text/text.h"
#include "timeline/timeline.h"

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

constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr int kLines = 100;
constexpr int kPerLine = 100;

std::u16string SampleText() {
    static const char16_t kWords[] = u"The quick brown fox jumps over the lazy dog; AV Wa To 0123456789. ";
    std::u16string text;
    for (int l = 0; l < kLines; ++l) {
        if (l) text.push_back(u'\r');
        for (int i = 0; i < kPerLine; ++i) text.push_back(kWords[(l * 7 + i) % (std::size(kWords) - 1)]);
    }
    return text;
}

struct Fixture {
    Fixture() {
        font = lib.GetFont(u"DejaVu Sans", false, false);
        text = SampleText();
    }
    kepLibrary lib;
    kepFont* font = nullptr;
    std::u16string text;
};

Fixture& Shared() {
    static Fixture f;
    return f;
}

void SetFrameShare(benchmark::State& state) {
    state.counters["frame_share"] = benchmark::Counter(kFrameSeconds, benchmark::Counter::kIsIterationInvariantRate |
                                                                                 benchmark::Counter::kInvert);
    state.SetItemsProcessed(state.iterations() * kLines * kPerLine);
}

void BM_LayoutEditText(benchmark::State& state) {
    Fixture& f = Shared();
    kepText* t = f.lib.Add(std::make_unique<kepText>());
    t->textType = kepTextEdit;
    t->editInfo.font = f.font;
    t->editInfo.height = 240;
    t->editInfo.initialText = f.text;
    t->bounds = RECT{0, 0, 20000, 20000};
    for (auto _ : state) {
        t->ClearParagraphs();
        t->layoutDirty = 1;
        t->UpdateLayout();
        t->UpdateRecords();
        benchmark::DoNotOptimize(t->glyphRecords.size());
    }
    SetFrameShare(state);
}
BENCHMARK(BM_LayoutEditText)->Unit(benchmark::kMillisecond);

void BM_LayoutImportedStaticText(benchmark::State& state) {
    Fixture& f = Shared();
    kepText* source = f.lib.Add(std::make_unique<kepText>());
    int32_t x = 0;
    for (char16_t c : f.text) {
        if (c == u'\r') continue;
        source->AddGlyphRecord(c, f.font, kepColor(0, 0, 0, 255), x, 400, 240, 0);
        x += 120;
    }
    for (auto _ : state) {
        source->ClearParagraphs();
        source->layoutDirty = 1;
        source->UpdateLayout();
        benchmark::DoNotOptimize(source->paragraphs.size());
    }
    SetFrameShare(state);
}
BENCHMARK(BM_LayoutImportedStaticText)->Unit(benchmark::kMillisecond);

// The peer: the font's advances (with kerning) of the same characters, summed.
void BM_SumAdvances(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state) {
        int64_t sum = 0;
        for (size_t i = 0; i < f.text.size(); ++i) {
            const char16_t next = i + 1 < f.text.size() ? f.text[i + 1] : 0;
            sum += int64_t(f.font->GetAdvance(f.text[i], next)) * 240 / 1024;
        }
        benchmark::DoNotOptimize(sum);
    }
    SetFrameShare(state);
}
BENCHMARK(BM_SumAdvances)->Unit(benchmark::kMillisecond);

}  // namespace
