#pragma once
// The effect pop-ups' fixed data and the model side of their cells, without any window:
// - each pop-up's dialog, filter id, grid (rows × cols and area) and preset values;
// - the cells (EffectCell and one value subclass per pop-up), with the matching that picks the
//   cell describing an object's current effect (SelectCellForValues);
// - the object's base colour the derived filter colours start from, the gradient presets built
//   from a colour, and writing or removing a filter of one kind on a character key;
// - the Effects page's row mask for a selection.
// Values are in user units (panels/effectunits.h); colours are packed r | g << 8 | b << 16 | a << 24.
// Thread safety: user-interface thread only (the functions that take a key change the document).

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "model/gradient.h"
#include "panels/effectunits.h"
#include "panels/gridctrl.h"

class kepCharacterKey;
class kepCharacterList;
class kepFillStyle;
class kepLineStyle;
struct kepFilterEntry;

enum class EffectPopupKind { Shadow, Bevel, Glow, Reflection, Outline, KnockOut, Gradient };

struct EffectPopupSpec {
    int dialogId;
    int filterId;  // -1: the pop-up edits styles, not a filter
    unsigned rows;
    unsigned cols;
    int areaWidth;  // 0: the pop-up lays its cells out itself (reflection)
    int areaHeight;
    int presetCount;  // without the 'no effect' and custom cells
    bool hasCustom;
};
const EffectPopupSpec& GetEffectPopupSpec(EffectPopupKind kind);

// Every grid call's gaps and margins.
inline constexpr int kEffectGridGapX = 5, kEffectGridGapY = 1;
inline constexpr int kEffectGridMarginLeft = 1, kEffectGridMarginTop = 2;
inline constexpr int kEffectCellSize = 40;
inline constexpr int kNoEffectImage = 278, kCustomCellImage = 277;

struct EffectPreset {
    int imageId;
    EffectValues values;
};
struct ReflectionPreset {
    int imageId;
    ReflectionValues values;
    int width;
    int height;
};
struct WidthPreset {
    int imageId;
    int width;
};
std::span<const EffectPreset> BevelPresets();
std::span<const EffectPreset> ShadowPresets();
std::span<const EffectPreset> GlowPresets();
std::span<const ReflectionPreset> ReflectionPresets();
std::span<const WidthPreset> OutlinePresets();
std::span<const WidthPreset> KnockOutPresets();

// The custom cells' values when a pop-up opens.
inline constexpr EffectValues kBevelCustomDefaults{270, 5, 100, 10, false, true};
inline constexpr EffectValues kShadowCustomDefaults{270, 3, 50, 5, false, false};
inline constexpr EffectValues kGlowCustomDefaults{0, 0, 100, 5, false, false};
inline constexpr ReflectionValues kReflectionCustomDefaults{30, 20, 0};
inline constexpr int kOutlineCustomWidth = 2;
inline constexpr int kKnockOutCustomWidth = 2;

struct GradientPreset {
    int imageId;
    bool linear;
    int angle;  // degrees, linear only
    std::vector<kepGradientRecord> stops;
};
// The nine presets from the base colour B: L = B + 60 and D = B − 50 on each channel (held inside
// 0 … 255), stops opaque unless a preset fades.
std::vector<GradientPreset> MakeGradientPresets(uint32_t base);
// The gradient pop-up's base colour when the target's gradient fill carries the no-fill marker.
inline constexpr uint32_t kGradientFallbackColor = 74u | 125u << 8 | 188u << 16 | 0xFFu << 24;
// A linear gradient's rotation (radians) in whole degrees, with π as 3.1415926, halves away from 0.
int GradientAngleDegrees(double radians);

// ---- Cells ----

class EffectCell : public CGridCtrl::GridCell {
public:
    enum Kind : int { kPreset = 0, kNoEffect = 1, kCustom = 2 };
    EffectCell(int kind, int image) : cellKind(kind), imageId(image) {}
    // Both 'no effect', or the same values; false for null.
    virtual bool IsSameValues(const EffectCell* other) const = 0;
    // Takes the other's values; false for null or a cell that cannot be copied.
    virtual bool CopyValues(const EffectCell* other) = 0;
    bool IsNoEffect() const { return cellKind == kNoEffect; }
    bool IsCustom() const { return cellKind == kCustom; }
    // Fills the cell with the grid's background; the hosts draw the picture over it.
    void Draw(CGridPainter* dc, CGridCtrl* grid) override;

    int cellKind;
    int imageId;
    int pageId = 0;  // the setting page a text-effect cell opens
};

// A cell with one value record V (with operator==).
template <class V>
class EffectValueCell : public EffectCell {
public:
    EffectValueCell(int kind, int image, const V& v = V{}) : EffectCell(kind, image), values(v) {}
    bool IsSameValues(const EffectCell* other) const override {
        if (other == nullptr) return false;
        if (IsNoEffect() || other->IsNoEffect()) return IsNoEffect() && other->IsNoEffect();
        const auto* o = dynamic_cast<const EffectValueCell*>(other);
        return o != nullptr && o->values == values;
    }
    bool CopyValues(const EffectCell* other) override {
        const auto* o = dynamic_cast<const EffectValueCell*>(other);
        if (o == nullptr) return false;
        values = o->values;
        return true;
    }
    V values;
};

struct WidthValues {
    int width = 0;
    bool operator==(const WidthValues&) const = default;
};
struct GradientValues {
    int angle = 0;
    bool linear = true;
    std::vector<kepGradientRecord> stops;
    // The angle only when both are linear; the stops by ratio and colour.
    bool operator==(const GradientValues& o) const {
        return linear == o.linear && (!linear || angle == o.angle) && stops == o.stops;
    }
};

using EffectFilterCell = EffectValueCell<EffectValues>;  // bevel, shadow, glow
class EffectReflectionCell : public EffectValueCell<ReflectionValues> {
public:
    EffectReflectionCell(int kind, int image, const ReflectionValues& v, int w, int h)
        : EffectValueCell(kind, image, v), width(w), height(h) {}
    int width, height;  // its own size in the layout; neither compared nor copied
};
using EffectWidthCell = EffectValueCell<WidthValues>;  // outline, knock-out
// The gradient cell never takes values: the custom gradient is chosen by its editor only.
class EffectGradientCell : public EffectValueCell<GradientValues> {
public:
    using EffectValueCell::EffectValueCell;
    bool CopyValues(const EffectCell*) override { return false; }
};

// Selects the cells that describe current (see the comment in the .cpp); returns the cells whose
// selected state changed.
std::vector<EffectCell*> SelectCellForValues(const std::vector<EffectCell*>& cells, const EffectCell* current);
// The first selected cell, else the custom cell when it is selected, else null.
EffectCell* GetSelectedEffectCell(const std::vector<EffectCell*>& cells, EffectCell* customCell);

// The cells of a pop-up in display order: 'no effect', the presets, then the custom cell (when the
// pop-up has one) last. gradientBase: the gradient pop-up's base colour.
std::vector<std::unique_ptr<EffectCell>> MakeEffectCells(EffectPopupKind kind, uint32_t gradientBase = 0xFF000000);

// ---- The model ----

// The fill and line the pop-ups read of a key: a text's own, a shape clip's first used by its
// edges; null for other objects. A fill of the no-fill marker colour counts as none.
const kepFillStyle* EffectTargetFill(kepCharacterKey* key);
const kepLineStyle* EffectTargetLine(kepCharacterKey* key);
// The line's colour (its own solid fill's when it has one).
uint32_t LineColor(const kepLineStyle& line);
// The colour a new filter's colours derive from: the solid fill; the line (or opaque black) for
// no fill or the marker; the last gradient stop whose colour differs from the background (else
// the first); black for a bitmap.
uint32_t EffectBaseColor(kepCharacterKey* key, uint32_t backgroundColorRef);

// The first entry of the key's list with the type and its index; null (index −1) when none.
kepFilterEntry* FindEffectFilter(kepCharacterKey* key, int filterId, int* index = nullptr);
// Writes the values into the key's filter of the kind (drop shadow 0, glow 2, bevel 3), making one
// at the front of the list with the colours when it has none. colors: one colour, the bevel two
// (highlight, shadow). Null key: nothing.
void WriteEffectFilter(kepCharacterKey* key, int filterId, const EffectValues& values, std::span<const uint32_t> colors);
void WriteReflectionFilter(kepCharacterKey* key, const ReflectionValues& values);
// Removes the first entry of the kind; false when there was none.
bool RemoveEffectFilter(kepCharacterKey* key, int filterId);
// The filter's colour(s) (one, or the bevel's two); empty for other records.
std::vector<uint32_t> EffectFilterColors(const CSWFFilter& filter);

// ---- The Effects page ----

inline constexpr uint32_t kEffectRowShadow = 0x01, kEffectRowBevel = 0x02, kEffectRowGlow = 0x04,
                          kEffectRowReflection = 0x08, kEffectRowOutline = 0x10, kEffectRowText = 0x20,
                          kEffectRowGradient = 0x40, kEffectRowHollow = 0x80;
struct EffectRowState {
    bool live = false;    // rows enabled
    bool isText = false;  // the TextEffect row enabled as well
    uint32_t mask = 0;    // rows selected
};
EffectRowState ComputeEffectRows(const kepCharacterList& selection, bool follow);
