/*
 * Turns points into colours and back for a hue bar, a saturation/value square and a swatch
 * palette, and works out where markers, selector cells and scheme circles go. The point and marker
 * conversions come in pairs that undo each other to within rounding. One piece of state is shared:
 * g_palette, whose rows 13 and 14 are rewritten from the profile by LoadCustomColors.
 * AddCustomColor therefore works through the profile: it reads the slots, writes the changed ones
 * and loads the rows again, and the palette lookups see the result at their next read.
 */
#include "panels/pickermaps.h"

#include <algorithm>
#include <string>

namespace {
// clang-format off
std::array<ColorRef, kPaletteColumns * kPaletteRows> g_palette = {
    0x310000, 0x480000, 0x5F0000, 0x760000, 0x8D0000, 0xA40000, 0xBB0000, 0xD20000, 0xE90000, 0xFF0000, 0xFF1616, 0xFF2D2D, 0xFF4444, 0xFF5B5B, 0xFF7272, 0xFF8989, 0xFFA0A0, 0xFFB7B7, 0xFFCECE,
    0x311800, 0x482400, 0x5F2F00, 0x763B00, 0x8D4600, 0xA45200, 0xBB5D00, 0xD26900, 0xE97400, 0xFF7F00, 0xFF8A16, 0xFF962D, 0xFFA144, 0xFFAD5B, 0xFFB872, 0xFFC489, 0xFFCFA0, 0xFFDBB7, 0xFFE6CE,
    0x313100, 0x484800, 0x5F5F00, 0x767600, 0x8C8D00, 0xA3A400, 0xBABB00, 0xD1D200, 0xE8E900, 0xFFFF00, 0xFEFF16, 0xFEFF2D, 0xFEFF44, 0xFEFF5B, 0xFEFF72, 0xFFFF89, 0xFFFFA0, 0xFFFFB7, 0xFFFFCE,
    0x193100, 0x244800, 0x305F00, 0x3B7600, 0x468D00, 0x52A400, 0x5DBB00, 0x69D200, 0x74E900, 0x80FF00, 0x8AFF16, 0x96FF2D, 0xA1FF44, 0xADFF5B, 0xB8FF72, 0xC4FF89, 0xD0FFA0, 0xDBFFB7, 0xE7FFCE,
    0x003100, 0x004800, 0x005F00, 0x007600, 0x008D00, 0x00A400, 0x00BB00, 0x00D200, 0x00E900, 0x00FF00, 0x16FF16, 0x2DFF2D, 0x44FF44, 0x5BFF5B, 0x72FF72, 0x89FF89, 0xA0FFA0, 0xB7FFB7, 0xCEFFCE,
    0x003119, 0x004824, 0x005F30, 0x00763B, 0x008D46, 0x00A452, 0x00BB5D, 0x00D269, 0x00E974, 0x00FF80, 0x16FF8A, 0x2DFF96, 0x44FFA1, 0x5BFFAD, 0x72FFB8, 0x89FFC4, 0xA0FFD0, 0xB7FFDB, 0xCEFFE7,
    0x003131, 0x004848, 0x005F5F, 0x007676, 0x008C8D, 0x00A3A4, 0x00BABB, 0x00D1D2, 0x00E8E9, 0x00FFFF, 0x16FEFF, 0x2DFEFF, 0x44FEFF, 0x5BFEFF, 0x72FEFF, 0x89FFFF, 0xA0FFFF, 0xB7FFFF, 0xCEFFFF,
    0x001931, 0x002448, 0x00305F, 0x003B76, 0x00468D, 0x0052A4, 0x005DBB, 0x0069D2, 0x0074E9, 0x0080FF, 0x168AFF, 0x2D96FF, 0x44A1FF, 0x5BADFF, 0x72B8FF, 0x89C4FF, 0xA0D0FF, 0xB7DBFF, 0xCEE7FF,
    0x000031, 0x000048, 0x00005F, 0x000076, 0x00008D, 0x0000A4, 0x0000BB, 0x0000D2, 0x0000E9, 0x0000FF, 0x1616FF, 0x2D2DFF, 0x4444FF, 0x5B5BFF, 0x7272FF, 0x8989FF, 0xA0A0FF, 0xB7B7FF, 0xCECEFF,
    0x190031, 0x240048, 0x30005F, 0x3B0076, 0x46008D, 0x5200A4, 0x5D00BB, 0x6900D2, 0x7400E9, 0x8000FF, 0x8A16FF, 0x962DFF, 0xA144FF, 0xAD5BFF, 0xB872FF, 0xC489FF, 0xD0A0FF, 0xDBB7FF, 0xE7CEFF,
    0x310031, 0x480048, 0x5F005F, 0x760076, 0x8D008C, 0xA400A3, 0xBB00BA, 0xD200D1, 0xE900E8, 0xFF00FF, 0xFF16FE, 0xFF2DFE, 0xFF44FE, 0xFF5BFE, 0xFF72FE, 0xFF89FF, 0xFFA0FF, 0xFFB7FF, 0xFFCEFF,
    0x310018, 0x480024, 0x5F002F, 0x76003B, 0x8D0046, 0xA40052, 0xBB005D, 0xD20069, 0xE90074, 0xFF007F, 0xFF168A, 0xFF2D96, 0xFF44A1, 0xFF5BAD, 0xFF72B8, 0xFF89C4, 0xFFA0CF, 0xFFB7DB, 0xFFCEE6,
    0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0,
    0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
    0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
};
// clang-format on

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return std::max(lo, std::min(v, hi)); }
}  // namespace

int32_t HueFromPoint(int32_t p, int32_t extent)
{
    if (extent <= 0) return 0;
    p = Clamp(p, 0, extent);
    // The division alone would not reach 360 on a short bar: with extent 100 the last point would
    // give 36100 / 101 = 357. Point 50 there gives 18050 / 101 = 178.
    if (p == extent) return 360;
    return int32_t(int64_t(p) * 361 / (int64_t(extent) + 1));
}

int32_t HueMarkerPosition(int32_t hue, int32_t extent)
{
    if (hue >= 360) return extent;
    hue = std::max(hue, 0);
    // The fraction of HueFromPoint turned over, rounding down again, so a marker can land a pixel
    // before its point: at extent 100, hue 178 from point 50 gives 17978 / 361 = 49.
    return int32_t(int64_t(hue) * (int64_t(extent) + 1) / 361);
}

std::vector<int32_t> HueBarLineHues(int32_t extent)
{
    std::vector<int32_t> hues;
    if (extent <= 0) return hues;
    hues.reserve(size_t(extent));
    const double step = 360.0 / extent;
    double d = 0.0;
    for (int32_t i = 0; i < extent; ++i) {
        // The step is added before the line is stored, so the first line is not hue 0: extent 4
        // gives 90, 180, 270, 360.
        d += step;
        hues.push_back(std::min(int32_t(d), 360));
    }
    return hues;
}

SatVal SatValFromPoint(int32_t x, int32_t y, int32_t width, int32_t height)
{
    x = Clamp(x, 0, std::max(width, 0));
    y = Clamp(y, 0, std::max(height, 0));
    // Saturation falls from left to right and value from top to bottom, hence the subtraction from
    // 255 below. The far edge is set outright because the division stops short on a narrow square:
    // at width 100 it would give 25600 / 101 = 253.
    const int32_t sx = x == width ? 255 : int32_t(int64_t(x) * 256 / (int64_t(width) + 1));
    const int32_t sy = y == height ? 255 : int32_t(int64_t(y) * 256 / (int64_t(height) + 1));
    return {255 - sx, 255 - sy};
}

POINT SatValMarkerPosition(int32_t saturation, int32_t value, int32_t width, int32_t height)
{
    saturation = Clamp(saturation, 0, 255);
    value = Clamp(value, 0, 255);
    POINT p;
    // Saturation 0 is pinned to the right edge, the counterpart of the far-edge case in
    // SatValFromPoint; at width 1000 the formula alone would stop at 1001 * 255 / 256 = 997.
    p.x = saturation == 0 ? width : int32_t((int64_t(width) + 1) * (255 - saturation) / 256);
    p.y = value == 0 ? height : int32_t((int64_t(height) + 1) * (255 - value) / 256);
    return p;
}

std::vector<int32_t> SquareSteps(int32_t extent)
{
    std::vector<int32_t> steps;
    if (extent <= 0) return steps;
    steps.reserve(size_t(extent));
    const double step = 255.0 / extent;
    double d = 0.0;
    for (int32_t i = 0; i < extent; ++i) {
        // As in HueBarLineHues the step comes first, so column 0 is already below 255: extent 5
        // gives 204, 153, 102, 51, 0.
        d += step;
        steps.push_back(std::max(int32_t(255.0 - d), 0));
    }
    return steps;
}

MarkerShape PickerMarker(int32_t x, int32_t y)
{
    MarkerShape m;
    // Right and bottom edges are exclusive, so each bar is 5 pixels long and 3 thick, at distances
    // 4 to 8 from the centre; the middle stays uncovered.
    m.whiteBars = {RECT{x - 8, y - 1, x - 3, y + 2}, RECT{x + 4, y - 1, x + 9, y + 2}, RECT{x - 1, y - 8, x + 2, y - 3},
                   RECT{x - 1, y + 4, x + 2, y + 9}};
    size_t n = 0;
    // Distances 5 to 7 leave a white rim one pixel wide around each black line. Three distances in
    // four directions fill the 12 places exactly, so a longer range would write past the array.
    for (int32_t d = 5; d <= 7; ++d) {
        m.blackPixels[n++] = POINT{x - d, y};
        m.blackPixels[n++] = POINT{x + d, y};
        m.blackPixels[n++] = POINT{x, y - d};
        m.blackPixels[n++] = POINT{x, y + d};
    }
    return m;
}

// The caller gets the live table: colours read through the reference change when the custom rows
// are loaded again.
const std::array<ColorRef, kPaletteColumns * kPaletteRows>& PaletteTable() { return g_palette; }

ColorRef PaletteColor(int32_t column, int32_t row)
{
    // The separator row is refused by position, not by content, because its last cell holds 0 and
    // would come back as black.
    if (column < 0 || column >= kPaletteColumns || row < 0 || row >= kPaletteRows || row == kPaletteSeparatorRow)
        return kNoColor;
    return g_palette[size_t(row * kPaletteColumns + column)];
}

PaletteCell FindPaletteCell(ColorRef colour, int32_t rows)
{
    PaletteCell found;
    if (colour == kNoColor) return found;
    // A row count above the table is cut so that the index below stays inside it; a negative one
    // searches nothing.
    rows = Clamp(rows, 0, kPaletteRows);
    for (int32_t row = 0; row < rows; ++row) {
        if (row == kPaletteSeparatorRow) continue;
        for (int32_t column = 0; column < kPaletteColumns; ++column)
            if (g_palette[size_t(row * kPaletteColumns + column)] == colour) {
                // The break ends only this row's search, and a match further down replaces this
                // one. With all custom slots free, white is found at column 0 of row 14.
                found = {column, row};
                break;
            }
    }
    return found;
}

std::optional<PaletteCell> PaletteCellAt(int32_t x, int32_t y, int32_t width, int32_t height, int32_t rows)
{
    // Cells are whole pixels, and what the division leaves over falls to the last column or row
    // through the clamp: at width 195 a cell is 10 wide, and x = 193 gives 19, cut to column 18.
    const int32_t cw = width / kPaletteColumns, ch = rows > 0 ? height / rows : 0;
    if (cw <= 0 || ch <= 0) return std::nullopt;
    PaletteCell cell{Clamp(x / cw, 0, kPaletteColumns - 1), Clamp(y / ch, 0, rows - 1)};
    if (rows == kPaletteRows && cell.row == kPaletteSeparatorRow) return std::nullopt;
    return cell;
}

CustomSlots AddCustomColorToSlots(const CustomSlots& slots, ColorRef colour)
{
    // Without the mask a colour with an alpha byte would fail the range test in ReadCustomColors
    // and its slot would read as free.
    colour &= 0xFFFFFF;
    CustomSlots next = slots;
    for (auto& slot : next)
        if (!slot) {
            slot = colour;
            return next;
        }
    // Each colour moves one place towards the front, which drops slot 0 and frees the last place.
    // Equal colours are not merged.
    for (size_t k = 0; k + 1 < next.size(); ++k) next[k] = next[k + 1];
    next.back() = colour;
    return next;
}

namespace {
void SetPaletteCustomColors(const CustomSlots& slots)
{
    for (int32_t k = 0; k < kCustomColorCount; ++k) {
        // The 38 slots fill two rows of 19 exactly: slot 20 lands in row 14, column 1.
        const int32_t row = 13 + k / kPaletteColumns, column = k % kPaletteColumns;
        g_palette[size_t(row * kPaletteColumns + column)] = slots[size_t(k)] ? (*slots[size_t(k)] & 0xFFFFFF) : 0xFFFFFF;
    }
}

constexpr const char* kCustomSection = "Color Swatch";
std::string CustomEntry(int32_t k) { return "Color #" + std::to_string(k); }
}  // namespace

CustomSlots ReadCustomColors(const IProfile& profile)
{
    CustomSlots slots;
    for (int32_t k = 0; k < kCustomColorCount; ++k) {
        // The default -1 fails the range test below, so a missing entry leaves its slot empty.
        const int32_t value = profile.GetInt(kCustomSection, CustomEntry(k), -1);
        if (value >= 0 && value <= 0xFFFFFF) slots[size_t(k)] = ColorRef(value);
    }
    return slots;
}

void LoadCustomColors(const IProfile& profile) { SetPaletteCustomColors(ReadCustomColors(profile)); }

void AddCustomColor(IProfile& profile, ColorRef colour)
{
    const CustomSlots before = ReadCustomColors(profile);
    const CustomSlots after = AddCustomColorToSlots(before, colour);
    // While a slot is free only that one entry is written; once all are full, the shift can change
    // every entry.
    for (int32_t k = 0; k < kCustomColorCount; ++k)
        if (after[size_t(k)] != before[size_t(k)])
            profile.WriteInt(kCustomSection, CustomEntry(k), after[size_t(k)] ? int32_t(*after[size_t(k)]) : -1);
    // Filled from the profile and not from the new slots, so the palette shows what a later load
    // would read.
    LoadCustomColors(profile);
}

SelectorLayout LayoutSelector(size_t count, unsigned rows, unsigned cols, int32_t gapX, int32_t gapY,
                              int32_t marginLeft, int32_t marginTop, int32_t, int32_t marginBottom, RECT area)
{
    constexpr int32_t kCell = 17;
    SelectorLayout out;
    // Also keeps the divisions by cols below from dividing by zero.
    if (rows == 0 || cols == 0) return out;
    const size_t n = std::min(count, size_t(rows) * cols);
    int32_t right = marginLeft;
    for (size_t i = 0; i < n; ++i) {
        RECT r;
        // Cells fill a row first, each step being the cell plus its gap. With gapX 3, marginLeft 5
        // and area.left 0, cell 1 starts at 20 + 5 + 3 = 28.
        r.left = (gapX + kCell) * int32_t(i % cols) + area.left + marginLeft + gapX;
        r.top = (gapY + kCell) * int32_t(i / cols) + area.top + marginTop + gapY;
        r.right = r.left + kCell;
        r.bottom = r.top + kCell;
        right = std::max(right, r.right);
        out.cells.push_back(r);
    }
    out.bounds = RECT{marginLeft, area.top, right, marginBottom + (gapY + kCell) * 5 + marginTop};
    out.moreButton = RECT{marginLeft, out.bounds.bottom + 2, right, out.bounds.bottom + 22};
    return out;
}

int32_t AlphaToPercent(int32_t alpha)
{
    alpha = Clamp(alpha, 0, 255);
    const int32_t scaled = alpha * 100;
    // The remainder decides the rounding; as 255 is odd, an exact half cannot occur. Alpha 127
    // gives 12700 / 255 = 49, remainder 205, so 50.
    return scaled / 255 + (scaled % 255 > 127 ? 1 : 0);
}

// Rounds down, 50 giving 127, yet each whole percent comes back unchanged through AlphaToPercent,
// since the loss is below one alpha step, about 0.4 percent.
int32_t PercentToAlpha(int32_t percent) { return Clamp(percent, 0, 100) * 255 / 100; }

namespace {
bool IsHexDigit(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}
}  // namespace

// Unfinished texts such as "#" or "#1f" pass, so a colour can be typed digit by digit.
bool IsValidHexColor(std::u16string_view text)
{
    if (text.empty()) return true;
    const bool hash = text.front() == u'#';
    if (text.size() > (hash ? 7u : 6u)) return false;
    for (size_t i = hash ? 1 : 0; i < text.size(); ++i)
        if (!IsHexDigit(text[i])) return false;
    return true;
}

std::optional<std::u16string> FilterHexColorText(std::u16string_view text)
{
    const size_t limit = !text.empty() && text.front() == u'#' ? 7 : 6;
    // The cut comes before the check, so characters past the limit cannot make a text fail:
    // "12345xyz" fails for its "x", but "123456xyz" becomes "123456".
    std::u16string cut(text.substr(0, std::min(text.size(), limit)));
    if (!IsValidHexColor(cut)) return std::nullopt;
    return cut;
}

namespace {
struct CircleGeometry {
    // Offsets from the item's left edge and vertical centre: the corner and side of the drawn
    // square, then the centre and radius of the circle that is hit.
    int32_t drawX, drawY, size, hitX, hitY, radius;
};
// The small circles are drawn 22 wide but hit within radius 13, two more than drawn. No two hit
// circles overlap, so the search order does not affect the result.
constexpr CircleGeometry kCircles[4] = {
    {3, -24, 48, 27, 0, 24}, {46, -35, 22, 56, -25, 13}, {55, -10, 22, 65, 0, 13}, {45, 15, 22, 55, 25, 13}};
}  // namespace

int32_t SchemeCircleAt(const RECT& item, int32_t x, int32_t y)
{
    const int32_t centre = item.top + (item.bottom - item.top) / 2;
    for (int32_t k = 0; k < 4; ++k) {
        const CircleGeometry& c = kCircles[k];
        // 64-bit differences keep the squares from overflowing 32 bits for points far from the
        // item.
        const int64_t dx = int64_t(x) - (item.left + c.hitX), dy = int64_t(y) - (centre + c.hitY);
        if (dx * dx + dy * dy <= int64_t(c.radius) * c.radius) return k;
    }
    return -1;
}

RECT SchemeCircleRect(const RECT& item, int32_t circle)
{
    // Tested before kCircles is indexed; an unknown circle gives an empty rectangle.
    if (circle < 0 || circle > 3) return RECT{};
    const int32_t centre = item.top + (item.bottom - item.top) / 2;
    const CircleGeometry& c = kCircles[circle];
    return RECT{item.left + c.drawX, centre + c.drawY, item.left + c.drawX + c.size, centre + c.drawY + c.size};
}
