// Template files: the listing of a category, the bounded read (damaged, truncated, bit-flipped,
// not a file) and the thumbnail drawing.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "app/document/templatefile.h"
#include "tests/support/temp_folder.h"
#include "tests/support/template_fixtures.h"

namespace {

class TemplateFile : public test_files::TempFolder {};

TEST_F(TemplateFile, ACategoryListsItsTemplatesReversedWithSubfoldersFirst) {
    namespace fs = std::filesystem;
    fs::create_directories(Path("cat/sub"));
    for (const char* name : {"cat/a.pdz", "cat/b.PDZ", "cat/c.txt", "cat/sub/d.pdz"}) std::ofstream(Path(name)) << "x";
    // The folder's own files come first in the search, so they are last in the grid.
    EXPECT_EQ(FindTemplates(Path("cat")),
              (std::vector<std::string>{Path("cat/sub/d.pdz"), Path("cat/b.PDZ"), Path("cat/a.pdz")}));
    EXPECT_TRUE(FindTemplates(Path("missing")).empty());
}

TEST_F(TemplateFile, ReadsAWholeTemplateAndRefusesWhatIsNone) {
    const std::vector<uint8_t> good = templatetest::TemplateBytes(400, 300, 0x00FFFF, 10, 10, 50, kepColor(255, 0, 0, 255));
    templatetest::WriteBytes(Path("good.pdz"), good);
    const DocumentReadResult r = ReadTemplateDocument(Path("good.pdz"));
    ASSERT_TRUE(r.ok()) << r.detail;
    EXPECT_EQ(r.settings->canvasWidth, 400);
    EXPECT_EQ(r.settings->background, 0x00FFFF);

    std::filesystem::create_directories(Path("folder.pdz"));
    templatetest::WriteBytes(Path("empty.pdz"), {});
    std::vector<uint8_t> hugeCount = good;
    // The property count (after magic, versions and stage: 28 bytes) claims far more than the file
    // holds.
    ASSERT_EQ(good[13], kDocumentFileVersion);
    hugeCount[28] = hugeCount[29] = hugeCount[30] = 0xFF;
    hugeCount[31] = 0x7F;
    templatetest::WriteBytes(Path("count.pdz"), hugeCount);
    for (const char* name : {"missing.pdz", "folder.pdz", "empty.pdz", "count.pdz"}) {
        const DocumentReadResult bad = ReadTemplateDocument(Path(name));
        EXPECT_FALSE(bad.ok()) << name;
        EXPECT_EQ(bad.library, nullptr);
    }
    if (std::filesystem::exists("/dev/zero")) {
        EXPECT_FALSE(ReadTemplateDocument("/dev/zero").ok());  // a device is never read
    }
}

TEST_F(TemplateFile, TruncatedAndBitFlippedTemplatesAreRefusedOrRead) {
    const std::vector<uint8_t> good = templatetest::TemplateBytes(120, 80, 0xFFFFFF, 5, 5, 20, kepColor(0, 0, 255, 255));
    for (size_t n = 0; n < good.size(); n += 5) {
        templatetest::WriteBytes(Path("cut.pdz"), std::vector<uint8_t>(good.begin(), good.begin() + long(n)));
        const DocumentReadResult r = ReadTemplateDocument(Path("cut.pdz"));
        EXPECT_FALSE(r.ok()) << "prefix of " << n;
        EXPECT_TRUE(DrawTemplateThumbnail(r, 60, 40, false).pixels.empty());  // an empty cell
    }
    for (size_t bit = 0; bit < good.size() * 8; bit += 29) {
        std::vector<uint8_t> flipped = good;
        flipped[bit / 8] ^= uint8_t(1u << (bit % 8));
        templatetest::WriteBytes(Path("flip.pdz"), flipped);
        const DocumentReadResult r = ReadTemplateDocument(Path("flip.pdz"));
        const TemplatePicture p = DrawTemplateThumbnail(r, 60, 40, false);
        EXPECT_EQ(p.pixels.empty(), !r.ok()) << "bit " << bit;
    }
}

TEST_F(TemplateFile, ThumbnailCentresTheStageOnItsColourInAFrame) {
    // A 400 x 200 stage (yellow) with a red square of 100 pixels at its left top, in 100 x 100:
    // the width limits (scale 0.25), the stage is centred down (25 pixels above and below).
    const std::vector<uint8_t> bytes = templatetest::TemplateBytes(400, 200, 0x00FFFF, 0, 0, 100, kepColor(255, 0, 0, 255));
    templatetest::WriteBytes(Path("t.pdz"), bytes);
    const DocumentReadResult doc = ReadTemplateDocument(Path("t.pdz"));
    ASSERT_TRUE(doc.ok()) << doc.detail;
    const TemplatePicture normal = DrawTemplateThumbnail(doc, 100, 100, false);
    ASSERT_EQ(normal.pixels.size(), 100u * 100u);
    const auto at = [&](const TemplatePicture& p, int x, int y) { return p.pixels[size_t(y) * 100 + size_t(x)]; };
    EXPECT_EQ(at(normal, 0, 0), 0xFFE7E8ECu);    // the frame
    EXPECT_EQ(at(normal, 99, 50), 0xFFE7E8ECu);
    EXPECT_EQ(at(normal, 12, 40), 0xFFFF0000u);  // the square: 25 x 25 from (0, 25)
    EXPECT_EQ(at(normal, 60, 40), 0xFFFFFF00u);  // the stage's yellow
    EXPECT_EQ(at(normal, 60, 10), 0xFFFFFF00u);  // outside the stage: its colour as well
    const TemplatePicture hovered = DrawTemplateThumbnail(doc, 100, 100, true);
    ASSERT_EQ(hovered.pixels.size(), 100u * 100u);
    EXPECT_EQ(at(hovered, 0, 0), 0xFF9DB1C9u);
    EXPECT_EQ(at(hovered, 60, 40), 0xFFE1E11Eu);  // 30 darker where 30 or more, 30 lighter below
    EXPECT_EQ(at(hovered, 2, 40), 0xFFFF0000u);   // the square grown to the left
    EXPECT_TRUE(DrawTemplateThumbnail(doc, 0, 100, false).pixels.empty());
}

TEST_F(TemplateFile, TemplatesAreReadAndDrawnOnSeveralThreadsAtOnce) {
    const std::vector<uint8_t> bytes = templatetest::TemplateBytes(300, 300, 0xFFFFFF, 50, 50, 100, kepColor(0, 128, 0, 255));
    templatetest::WriteBytes(Path("t.pdz"), bytes);
    const DocumentReadResult once = ReadTemplateDocument(Path("t.pdz"));
    ASSERT_TRUE(once.ok());
    const std::vector<uint32_t> expected = DrawTemplateThumbnail(once, 64, 64, false).pixels;
    std::vector<std::vector<uint32_t>> got(4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < got.size(); ++i)
        threads.emplace_back([&, i] {
            for (int k = 0; k < 5; ++k) got[i] = DrawTemplateThumbnail(ReadTemplateDocument(Path("t.pdz")), 64, 64, false).pixels;
        });
    for (std::thread& t : threads) t.join();
    for (const auto& pixels : got) EXPECT_EQ(pixels, expected);
}

}  // namespace
