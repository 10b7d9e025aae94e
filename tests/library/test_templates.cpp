// The template chooser's listing and arithmetic: labels, category order, the label strip and grid
// sizes, and how a stage is fitted into a thumbnail.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "library/templates.h"
#include "tests/support/temp_folder.h"

namespace {

TEST(TemplateLabels, NameAfterTheFirstUnderscore) {
    const std::pair<const char*, const char*> cases[] = {
        {"/t/Templates/01_Logo", "Logo"},  {"02_Text", "Text"},        {"/t/Misc", "Misc"},
        {"/t/Misc/", "Misc"},              {"3_a_b", "a_b"},           {"_x", "x"},
        {"Trailing_", ""},                 {"/t/Ünï_Cödé", "Cödé"},    {"", ""},
    };
    for (const auto& [folder, label] : cases) EXPECT_EQ(TemplateLabel(folder), label) << folder;
}

class TemplateFolders : public test_files::TempFolder {};

TEST_F(TemplateFolders, CategoriesAreTheSubfoldersSortedByName) {
    namespace fs = std::filesystem;
    const fs::path root = Path("");
    for (const char* name : {"Misc", "02_Text", "01_Logo", ".hidden"}) fs::create_directories(root / name);
    std::ofstream(root / "00_file.pdz") << "not a folder";
    fs::create_directory_symlink(root / "Misc", root / "000_link");
    const std::vector<std::string> found = ListTemplateCategories(root.string());
    std::vector<std::string> labels;
    for (const std::string& f : found) labels.push_back(TemplateLabel(f));
    EXPECT_EQ(labels, (std::vector<std::string>{".hidden", "Logo", "Text", "Misc"}));
    EXPECT_EQ(found[1], (root / "01_Logo").string());
    EXPECT_TRUE(ListTemplateCategories((root / "missing").string()).empty());
    EXPECT_TRUE(ListTemplateCategories((root / "00_file.pdz").string()).empty());
}

TEST(TemplateLayouts, LabelsFillTheWidthAndCellsKeepTheAreasShape) {
    struct Case {
        int width, height, categories;
        int labelWidth, cellWidth, cellHeight;
    };
    const Case cases[] = {
        {600, 420, 3, 201, 194, 130},  // three labels, a third of the width each (+1 overlap)
        {600, 420, 1, 601, 194, 130},
        {617, 328, 4, 155, 200, 100},
        {10, 20, 0, 0, 0, 0},          // narrower than the scroll bar: no cells
        {600, 20, 2, 301, 194, 0},     // no room below the labels
    };
    for (const Case& c : cases) {
        const TemplateLayout l = ComputeTemplateLayout(c.width, c.height, c.categories);
        EXPECT_EQ(l.labelWidth, c.labelWidth) << c.width << "x" << c.height;
        EXPECT_EQ(l.labelHeight, 28);
        EXPECT_EQ(l.cellWidth, c.cellWidth) << c.width << "x" << c.height;
        EXPECT_EQ(l.cellHeight, c.cellHeight) << c.width << "x" << c.height;
    }
}

TEST(TemplateThumbnails, StageCentredAndGrownWhenHovered) {
    struct Case {
        int w, h, cw, ch;
        bool hovered;
        float scale;
        int32_t tx, ty;
    };
    const Case cases[] = {
        {200, 100, 400, 400, false, 0.25f, 1000, 0},      // height limits: centred across
        {200, 100, 800, 200, false, 0.25f, 0, 500},       // width limits: centred down
        {200, 100, 400, 200, false, 0.5f, 0, 0},          // exact fit
        {200, 100, 400, 400, true, 0.3f, 1000 - 200, -200},  // 20 % larger about the centre
        {200, 100, 0, 400, false, 0.0f, 0, 0},            // no stage
    };
    for (const Case& c : cases) {
        const TemplateView v = TemplateThumbnailView(c.w, c.h, c.cw, c.ch, c.hovered);
        EXPECT_FLOAT_EQ(v.scale, c.scale) << c.cw << "x" << c.ch;
        EXPECT_EQ(v.translateX, c.tx) << c.cw << "x" << c.ch;
        EXPECT_EQ(v.translateY, c.ty) << c.cw << "x" << c.ch;
    }
    EXPECT_EQ(HoveredTemplateBackground(0xFFFFFF), 0xE1E1E1u);
    EXPECT_EQ(HoveredTemplateBackground(0x001D1E), 0x1E3B00u);  // below 30 lighter, 30 and above darker
}

}  // namespace
