// The templates the build writes beside the program (tools/mktemplates, target shipped_templates):
// the categories in their order with the labels the chooser shows, every template read back by the
// template reader within its size cap, its texts carrying their fonts' outlines, and a thumbnail
// that shows a logo on the stage colour.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/document/templatefile.h"
#include "library/templates.h"
#include "model/library.h"
#include "text/font.h"
#include "text/textobj.h"

namespace {

#ifdef PLINDORIA_PROGRAM_FOLDER
const std::string kProgramFolder = PLINDORIA_PROGRAM_FOLDER;
#else
const std::string kProgramFolder;
#endif

class ShippedTemplates : public ::testing::Test {
protected:
    void SetUp() override {
        if (kProgramFolder.empty()) GTEST_SKIP() << "no program folder in this build";
        folder = kProgramFolder + "/Templates";
        ASSERT_TRUE(std::filesystem::is_directory(folder)) << "the shipped templates are not built: " << folder;
    }
    std::string folder;
};

TEST_F(ShippedTemplates, CategoriesInTheirOrderWithTheirLabels) {
    std::vector<std::string> labels;
    for (const std::string& category : ListTemplateCategories(folder)) {
        labels.push_back(TemplateLabel(category));
        const std::vector<std::string> files = FindTemplates(category);
        EXPECT_GE(files.size(), 3u) << category;
        EXPECT_LE(files.size(), 6u) << category;
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"Business", "Sports", "Technology", "Nature"}));
}

TEST_F(ShippedTemplates, EveryTemplateReadsBackSelfContainedAndDraws) {
    const bool shippedFonts = std::filesystem::is_directory(kProgramFolder + "/fonts/normal");
    size_t count = 0;
    for (const std::string& category : ListTemplateCategories(folder)) {
        for (const std::string& path : FindTemplates(category)) {
            SCOPED_TRACE(path);
            ++count;
            EXPECT_LT(std::filesystem::file_size(path), kMaxTemplateFileSize);
            const DocumentReadResult document = ReadTemplateDocument(path);
            ASSERT_TRUE(document.ok()) << document.detail;
            EXPECT_EQ(document.settings->canvasWidth, 550);
            EXPECT_EQ(document.settings->canvasHeight, 400);

            // Its texts name fonts of its own library; with the build's fonts those carry their
            // outlines, so the template draws alike whatever fonts the machine has.
            size_t texts = 0, fonts = 0;
            for (const auto& object : document.library->GetObjects()) {
                if (dynamic_cast<const kepText*>(object.get()) != nullptr) ++texts;
                if (const auto* font = dynamic_cast<const kepFont*>(object.get())) {
                    ++fonts;
                    EXPECT_TRUE(!shippedFonts || font->IsStored()) << "a system font";
                }
            }
            EXPECT_GE(texts, 1u);
            EXPECT_GE(fonts, 1u);

            // The thumbnail: the stage colour inside the frame, and a logo covering a fair part.
            const TemplatePicture picture = DrawTemplateThumbnail(document, 194, 130, false);
            ASSERT_EQ(picture.pixels.size(), size_t(194) * 130);
            const uint32_t stage = picture.pixels[size_t(2) * 194 + 2];
            const uint32_t ref = uint32_t(document.settings->background);
            EXPECT_EQ(stage, 0xFF000000u | (ref & 0xFF) << 16 | (ref & 0xFF00) | (ref >> 16 & 0xFF));
            size_t drawn = 0;
            for (uint32_t p : picture.pixels) drawn += p != stage;
            EXPECT_GT(drawn, picture.pixels.size() / 20);
        }
    }
    EXPECT_GE(count, 12u);
}

}  // namespace
