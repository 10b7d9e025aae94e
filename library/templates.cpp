/*
 * Lists the category folders with their labels and computes where the chooser places cells and
 * stages. The functions share no state and need no order among themselves, but the number of
 * folders listed feeds the layout.
 */
#include "library/templates.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

std::string TemplateLabel(std::string_view folder) {
    while (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
    const size_t slash = folder.rfind('/');
    std::string_view name = slash == std::string_view::npos ? folder : folder.substr(slash + 1);
    const size_t underscore = name.find('_');
    if (underscore != std::string_view::npos) name = name.substr(underscore + 1);
    return std::string(name);
}

std::vector<std::string> ListTemplateCategories(const std::string& templatesFolder) {
    namespace fs = std::filesystem;
    std::vector<std::string> out;
    std::error_code ec;
    fs::directory_iterator it(templatesFolder, ec);
    if (ec) return out;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const fs::directory_entry& entry = *it;
        std::error_code typeError;
        // The link test comes first because is_directory follows links and would accept a link to
        // a folder.
        if (entry.is_symlink(typeError) || !entry.is_directory(typeError)) continue;
        const std::string name = entry.path().filename().string();
        if (name.empty() || name == "." || name == "..") continue;
        out.push_back(entry.path().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

TemplateLayout ComputeTemplateLayout(int areaWidth, int areaHeight, int categories) {
    TemplateLayout l;
    if (categories > 0) l.labelWidth = areaWidth / categories + 1;
    l.gridHeight = std::max(0, areaHeight - l.labelHeight);
    const int inner = areaWidth - TemplateLayout::kScrollBarWidth;
    if (inner > 0) {
        l.cellWidth = inner / TemplateLayout::kColumns;
        // A 600 x 420 area leaves a grid height of 392 and cells of 583 / 3 = 194 by 392 x 194 /
        // 583 = 130.
        l.cellHeight = static_cast<int>(int64_t{l.gridHeight} * l.cellWidth / inner);
    }
    return l;
}

TemplateView TemplateThumbnailView(int width, int height, int32_t canvasWidth, int32_t canvasHeight, bool hovered) {
    TemplateView v;
    if (width <= 0 || height <= 0 || canvasWidth <= 0 || canvasHeight <= 0) return v;
    const float sx = static_cast<float>(width) / static_cast<float>(canvasWidth);
    const float sy = static_cast<float>(height) / static_cast<float>(canvasHeight);
    v.scale = std::min(sx, sy);
    // The height limits the scale here, so the spare width is halved in whole pixels and then
    // turned into twips: a 550 x 400 stage in 194 x 130 gets scale 0.325, is 178 wide and moves
    // (194 - 178) / 2 x 20 = 160.
    if (sy <= sx) {
        v.translateX = (width - static_cast<int32_t>(std::trunc(canvasWidth * v.scale))) / 2 * 20;
    } else {
        v.translateY = (height - static_cast<int32_t>(std::trunc(canvasHeight * v.scale))) / 2 * 20;
    }
    if (hovered) {
        const float s = v.scale;
        v.scale = s * 1.2f;
        // Half of the 20 % growth goes to each side, which keeps the centre in place.
        v.translateX += static_cast<int32_t>(-0.1 * s * canvasWidth * 20);
        v.translateY += static_cast<int32_t>(-0.1 * s * canvasHeight * 20);
    }
    return v;
}

uint32_t HoveredTemplateBackground(uint32_t background) {
    uint32_t out = 0;
    for (int shift : {0, 8, 16}) {
        const uint32_t c = (background >> shift) & 0xFF;
        // Both branches stay within 0 to 255, so no channel carries into its neighbour: 10 becomes
        // 40, 200 becomes 170.
        out |= (c < 30 ? c + 30 : c - 30) << shift;
    }
    return out;
}
