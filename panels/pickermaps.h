#pragma once
// The arithmetic of the colour pickers: hue bar and saturation/value square (point to value,
// value to marker, painted colours), the 19 x 15 swatch palette with its two custom rows, the
// colour-selector layout, the custom-colour slots, alpha percentages and the "#rrggbb" edit rule.
// Colours are COLORREF values (0x00BBGGRR).
// Thread safety: pure functions may run concurrently; the palette table and the custom colours
// are process-wide and belong to the user-interface thread.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/wintypes.h"
#include "panels/colorhelpers.h"
#include "platform/profile.h"

// Notifications of the pickers and swatches (command codes to the parent).
inline constexpr uint32_t CPN_BEGINDRAG = 0x0880;
inline constexpr uint32_t CPN_CHANGE = 0x1000;

// ---- hue bar ------------------------------------------------------------------------------------
// extent: the client width (horizontal) or height; p is clamped to 0 .. extent.
int32_t HueFromPoint(int32_t p, int32_t extent);
int32_t HueMarkerPosition(int32_t hue, int32_t extent);
// The hue of line i (0 .. extent - 1) of the painted bar.
std::vector<int32_t> HueBarLineHues(int32_t extent);

// ---- saturation / value square ------------------------------------------------------------------
struct SatVal {
    int32_t saturation = 0, value = 0;
    bool operator==(const SatVal&) const = default;
};
SatVal SatValFromPoint(int32_t x, int32_t y, int32_t width, int32_t height);
POINT SatValMarkerPosition(int32_t saturation, int32_t value, int32_t width, int32_t height);
// Saturation of painted column i (value of row j) for a square extent pixels across.
std::vector<int32_t> SquareSteps(int32_t extent);

// The marker both pickers draw, centred on (x, y): white bars, then black pixels.
struct MarkerShape {
    std::array<RECT, 4> whiteBars;
    std::array<POINT, 12> blackPixels;
};
MarkerShape PickerMarker(int32_t x, int32_t y);

// ---- swatch palette -----------------------------------------------------------------------------
inline constexpr int32_t kPaletteColumns = 19;
inline constexpr int32_t kPaletteRows = 15;
inline constexpr int32_t kPaletteFixedRows = 12;
inline constexpr int32_t kPaletteSeparatorRow = 12;
inline constexpr int32_t kCustomColorCount = 38;
inline constexpr ColorRef kNoColor = 0xFFFFFFFF;

// The process-wide table (row-major); rows 13 and 14 hold the custom colours.
const std::array<ColorRef, kPaletteColumns * kPaletteRows>& PaletteTable();
// Colour at (column, row); kNoColor outside the table or on the separator row.
ColorRef PaletteColor(int32_t column, int32_t row);
struct PaletteCell {
    int32_t column = -1, row = -1;
    bool operator==(const PaletteCell&) const = default;
};
// SetColor's search over `rows` rows (15 or 12): the first column in each row holding exactly the
// colour, the last such row winning; kNoColor or a colour not present gives (-1, -1).
PaletteCell FindPaletteCell(ColorRef colour, int32_t rows = kPaletteRows);
// The cell under a point of a swatch width x height showing `rows` rows; clamped into the table;
// nothing on the separator row of the full palette.
std::optional<PaletteCell> PaletteCellAt(int32_t x, int32_t y, int32_t width, int32_t height,
                                         int32_t rows = kPaletteRows);

// ---- custom colours -----------------------------------------------------------------------------
// The 38 profile entries ("Color Swatch", "Color #%d"); none marks a free slot.
using CustomSlots = std::array<std::optional<ColorRef>, kCustomColorCount>;
// The first free slot takes the colour; when none is free the oldest is dropped and the colour
// goes last. The alpha byte is not stored.
CustomSlots AddCustomColorToSlots(const CustomSlots& slots, ColorRef colour);
// The slots as the profile holds them: section "Color Swatch", entries "Color #0" .. "Color #37";
// a missing entry, -1, or a value outside 0 .. 0xFFFFFF marks a free slot.
CustomSlots ReadCustomColors(const IProfile& profile);
// Reads the slots into the palette's custom rows, free slots white (start-up, and after each
// addition).
void LoadCustomColors(const IProfile& profile);
// "Add to Custom Colors": the colour (alpha dropped) goes to the first free slot, else the oldest
// is dropped and it goes last; the changed entries are written and the palette reloaded from the
// profile.
void AddCustomColor(IProfile& profile, ColorRef colour);

// ---- colour selector ----------------------------------------------------------------------------
struct SelectorLayout {
    std::vector<RECT> cells;  // one per laid-out cell (at most rows x cols)
    RECT bounds{};
    RECT moreButton{};
};
// Fixed 17 x 17 cells; `count` cells offered.
SelectorLayout LayoutSelector(size_t count, unsigned rows, unsigned cols, int32_t gapX, int32_t gapY,
                              int32_t marginLeft, int32_t marginTop, int32_t marginRight, int32_t marginBottom,
                              RECT area);

// ---- alpha and hex text -------------------------------------------------------------------------
// 0 .. 255 to percent, rounding half up; and back (integer).
int32_t AlphaToPercent(int32_t alpha);
int32_t PercentToAlpha(int32_t percent);
// Empty is valid; at most 7 characters with a leading "#", 6 without, all hexadecimal digits.
bool IsValidHexColor(std::u16string_view text);
// The hex edit's rule after a change: the text cut to its length limit; nullopt when the result is
// not valid (the edit beeps and puts its last valid text back).
std::optional<std::u16string> FilterHexColorText(std::u16string_view text);

// ---- scheme strip items -------------------------------------------------------------------------
// The circle of a scheme item under a point: 0 main, 1 .. 3 the others, -1 none. The item's left
// edge is left, its vertical centre (top + (bottom - top) / 2). Points on a rim hit.
int32_t SchemeCircleAt(const RECT& item, int32_t x, int32_t y);
// The ellipse (left, top, right, bottom) circle k is drawn in.
RECT SchemeCircleRect(const RECT& item, int32_t circle);
