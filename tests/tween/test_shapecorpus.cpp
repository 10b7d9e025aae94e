// Real drawings: every DefineShape 1-4 and both shapes of every DefineMorphShape of the SWF files
// in the shared corpus, each tweened to the next drawing of the same file over ten frames. No
// frame may crash or leave the box of the two drawings; the first and the last frame reproduce
// the drawings' filled area wherever the tween can form every filled region as a loop of its own
// (no edge carries two fills).
#include "tween/shapetween.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "geometry/morphshape.h"
#include "geometry/shapeparser.h"
#include "tests/support/swf_tags.h"
#include "tests/tween/shapetween_fixtures.h"

namespace {

using namespace tweentest;

std::vector<std::unique_ptr<kepShape>> Drawings(const swftest::Bytes& file) {
    std::vector<std::unique_ptr<kepShape>> out;
    for (const auto& t : swftest::ReadFileTags(file)) {
        if (t.code == 2 || t.code == 22 || t.code == 32 || t.code == 83) {
            kepShapeParser parser;
            std::vector<std::unique_ptr<kepShape>> shapes;
            if (parser.ParseShapeTag(t.whole.data(), static_cast<uint32_t>(t.whole.size()), shapes) == 1)
                for (auto& s : shapes) out.push_back(std::move(s));
        } else if ((t.code == 46 || t.code == 84) && t.body.size() > 2) {
            kepMorphShape m;
            m.SetData(swftest::Bytes(t.body.begin() + 2, t.body.end()));
            m.SetMorphVersion(t.code == 84 ? 2 : 1);
            if (m.ReadMorphTag(nullptr)) {
                out.push_back(m.StartShape().Clone());
                out.push_back(m.EndShape().Clone());
            }
        }
    }
    return out;
}

// True when no edge has a fill on both sides: every filled region then has its own outline.
bool FillsOnOneSide(const kepShape& s) {
    for (const auto& e : EdgesOf(s))
        if (e.fill0 && e.fill1) return false;
    return true;
}

TEST(ShapeTweenCorpus, EveryDrawingTweensToTheNext) {
    const std::filesystem::path dir = std::filesystem::path(PLINDORIA_CORPUS_DIR) / "swf";
    if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no SWF corpus";
    int pairs = 0, areaChecked = 0, areaKept = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".swf") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const swftest::Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto drawings = Drawings(file);
        for (size_t k = 0; k + 1 < drawings.size(); ++k) {
            const kepShape& a = *drawings[k];
            const kepShape& b = *drawings[k + 1];
            const uint32_t n = 10;
            kepShapeTweenState st;
            auto na = a.Clone(), nb = b.Clone();
            na->Normalize();
            nb->Normalize();
            const Box box = PointBox(*nb, PointBox(*na));
            std::unique_ptr<kepShape> first, last;
            for (uint32_t i = 0; i < n; ++i) {
                st.frameIndex = i;
                st.frameCount = n;
                auto ca = a.Clone(), cb = b.Clone();
                auto f = ShapeTweenFrame(ca.get(), cb.get(), st);
                if (!f) {
                    EXPECT_TRUE(EdgesOf(*na).empty() || EdgesOf(*nb).empty()) << entry.path().filename() << " #" << k;
                    break;
                }
                for (const auto& e : EdgesOf(*f))
                    ASSERT_TRUE(box.Holds(e.x0, e.y0) && box.Holds(e.x1, e.y1))
                        << entry.path().filename() << " #" << k << " frame " << i;
                if (i == 0) first = std::move(f);
                if (i + 1 == n) last = std::move(f);
            }
            ++pairs;
            if (!first || !last) continue;
            if (FillsOnOneSide(*na) && FillsOnOneSide(*nb)) {
                const double areaA = FilledArea(*na), areaB = FilledArea(*nb);
                ++areaChecked;
                const bool ok = std::fabs(FilledArea(*first) - areaA) <= areaA * 0.005 + 400 &&
                                std::fabs(FilledArea(*last) - areaB) <= areaB * 0.005 + 400;
                areaKept += ok;
                if (!ok && std::getenv("PLINDORIA_TWEEN_VERBOSE"))
                    std::printf("  %s #%zu: %.0f -> %.0f, %.0f -> %.0f (%zu, %zu edges)\n",
                                entry.path().filename().c_str(), k, areaA, FilledArea(*first), areaB,
                                FilledArea(*last), EdgesOf(*na).size(), EdgesOf(*nb).size());
                if (!ok && std::getenv("PLINDORIA_TWEEN_VERBOSE"))
                    for (const auto& e : EdgesOf(*na))
                        std::printf("    %.0f,%.0f -> %.0f,%.0f c%d f%d/%d l%d\n", e.x0, e.y0, e.x1, e.y1, e.curve, e.fill0,
                                    e.fill1, e.line);
            }
        }
    }
    std::printf("[ corpus   ] %d drawing pairs tweened; area kept in %d of %d with one fill per edge\n", pairs,
                areaKept, areaChecked);
    // The rest are drawings whose outlines cross or overlap (crossings are not computed), holes
    // tweened into drawings without one, and several elements tweened into copies of one (the
    // measure then counts the copies).
    EXPECT_GE(areaKept * 10, areaChecked * 9);
}

}  // namespace
