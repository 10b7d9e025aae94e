// Large imported shapes draw: a DefineShape of 8,000 parallel strokes 5 twips apart (no
// crossings, however many edges) imports and its strokes cover their band of the frame, and one of
// 1,400 long strokes crossing each other (past the planarizing bound) is drawn as the movie gives
// it.
#include <gtest/gtest.h>

#include "../import/import_fixtures.h"
#include "render/device.h"
#include "tests/support/large_shape_tags.h"
#include "timeline/charkey.h"

namespace {

// A movie of one DefineShape (id 1) of the strokes, 1 px wide, over a stage of the frame (twips),
// imported and its first frame drawn over white at w x h pixels through the matrix; whether each
// pixel is dark (its blue below `dark`), rows top-down. report: the import's report.
std::vector<bool> DarkPixels(const std::vector<largeshape::Polyline>& strokes, const FRect& stage, int32_t w,
                             int32_t h, const kepMatrix& m, uint32_t dark, SwfImportReport& report) {
    const swftest::Bytes movie =
        swftest::Movie({{2, largeshape::StrokedShape(1, strokes, stage.xmin, stage.xmax, stage.ymin, stage.ymax)},
                        {26, importtest::Place(1, 1)},
                        {1, {}}},
                       10, false, stage);
    importtest::Imported imported(movie);
    report = imported.report;
    EXPECT_TRUE(imported.imported) << report.Describe();
    EXPECT_TRUE(report.failed.empty()) << report.Describe();
    kepCharacterList frame;
    kepFrameRange range;
    imported.clip.CollectCharacters(frame, range);
    CVGDevice device;
    EXPECT_TRUE(device.Create(w, h));
    device.background = kepColor(255, 255, 255, 255);
    device.Clear();
    device.DrawCharacterList(frame, m, kepCxform());
    std::vector<bool> out;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) out.push_back((device.PixelAt(x, y) & 0xFF) < dark);
    return out;
}

TEST(RenderLargeShapes, EightThousandParallelStrokesImportAndDraw) {
    importtest::RegisterTypes();
    // From (20, 20) px: 8,000 strokes over 2,000 px, 100 px tall, 1 px wide.
    constexpr int32_t w = 2100;
    SwfImportReport report;
    const std::vector<bool> dark = DarkPixels(largeshape::ParallelStrokes(8000, 5, 400, 400, 2000),
                                              FRect(0, 42000, 0, 3000), w, 150, kepMatrix(), 64, report);
    const auto at = [&](int32_t x, int32_t y) { return dark[size_t(y * w + x)]; };
    // Inside the band, from its first stroke to its last, every pixel is dark.
    for (int32_t x = 21; x <= 2018; x += 7) {
        EXPECT_TRUE(at(x, 70)) << x;
        EXPECT_TRUE(at(x, 25)) << x;
    }
    // Above, below and right of it, none.
    for (int32_t x = 21; x <= 2018; x += 97) {
        EXPECT_FALSE(at(x, 5)) << x;
        EXPECT_FALSE(at(x, 140)) << x;
    }
    EXPECT_FALSE(at(2060, 70));
}

TEST(RenderLargeShapes, FourteenHundredCrossingStrokesDrawAsGiven) {
    importtest::RegisterTypes();
    // Over a stage of 1,000 px, each stroke 1 px wide crossing about half the others: some
    // 490,000 crossings, kept as given. Drawn at 100 x 100 px, the strokes cover most of the
    // picture; a quarter of them (planarized) cover a part of it that the whole covers too.
    const auto strokes = largeshape::CrossingStrokes(1400, 20000);
    const FRect stage(0, 20000, 0, 20000);
    const kepMatrix tenth(0.1f, 0.1f, 0, 0, 0, 0);
    SwfImportReport report;
    const std::vector<bool> all = DarkPixels(strokes, stage, 100, 100, tenth, 128, report);
    EXPECT_EQ(report.shapesAsGiven, 1u);
    const std::vector<bool> some = DarkPixels({strokes.begin(), strokes.begin() + 350}, stage, 100, 100, tenth, 128, report);
    EXPECT_EQ(report.shapesAsGiven, 0u);
    size_t covered = 0, someCovered = 0, missed = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        covered += all[i];
        someCovered += some[i];
        missed += some[i] && !all[i];
    }
    EXPECT_GT(covered, all.size() * 3 / 4);
    EXPECT_GT(someCovered, all.size() / 4);
    EXPECT_LE(missed, 10u);
}

}  // namespace
