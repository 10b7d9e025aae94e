#pragma once
// The template chooser's arithmetic and listing, without a window: the category folders of the
// templates folder and their labels, the sizes of the label strip and the template grid, and how
// a template's stage is fitted into a thumbnail (normal and hovered).
//
// Categories are the sub-folders of the templates folder in byte order of their names (a
// numbering prefix orders them); a label is the folder's name after its first "_" ("01_Logo" is
// "Logo"). The current directory is never changed.
//
// Thread safety: every function here may run on several threads at once.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The label of a category folder (a full path or a name): the last path element, after its
// first "_" when it has one.
std::string TemplateLabel(std::string_view folder);

// The full paths of the sub-folders of templatesFolder (no files, no dot entries, no symbolic
// links to folders), sorted by name. A missing or unreadable folder gives none.
std::vector<std::string> ListTemplateCategories(const std::string& templatesFolder);

// The places in the chooser's area of areaWidth x areaHeight pixels for categories labels: the
// strip of labels on top (labels overlap their neighbours by one pixel and fill the width), the
// grids of three columns beside a scroll bar below, cells with the area's aspect ratio.
struct TemplateLayout {
    static constexpr int kLabelHeight = 28;
    static constexpr int kScrollBarWidth = 17;
    static constexpr int kColumns = 3;
    int labelWidth = 0;  // area width / categories + 1
    int labelHeight = kLabelHeight;
    int gridTop = kLabelHeight;
    int gridHeight = 0;
    int cellWidth = 0;   // (area width - scroll bar) / 3
    int cellHeight = 0;  // grid height x cell width / (area width - scroll bar)
};
TemplateLayout ComputeTemplateLayout(int areaWidth, int areaHeight, int categories);

// The matrix (scale and translation in twips) that draws a stage of canvasWidth x canvasHeight
// pixels centred in a width x height thumbnail; hovered: 20 % larger about the centre.
struct TemplateView {
    float scale = 0;
    int32_t translateX = 0;
    int32_t translateY = 0;
};
TemplateView TemplateThumbnailView(int width, int height, int32_t canvasWidth, int32_t canvasHeight, bool hovered);

// The hovered thumbnail's background: red, green and blue (0x00BBGGRR) each 30 lighter when
// below 30, else 30 darker.
uint32_t HoveredTemplateBackground(uint32_t background);
