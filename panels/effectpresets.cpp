/*
 * Supplies the ready-made looks of the effect popups and carries an effect between those popups
 * and a document key. MakeEffectCells builds a popup's cells from the preset tables,
 * SelectCellForValues marks the one that fits the current values, and GetSelectedEffectCell finds
 * the marked one again. On the key's side FindEffectFilter is the shared lookup: the write
 * functions change the entry it finds or add one, RemoveEffectFilter erases it, and
 * ComputeEffectRows uses it to tell which effects the selected key has.
 */
#include "panels/effectpresets.h"

#include <algorithm>
#include <cmath>

#include "editor/filtercmds.h"
#include "geometry/styles.h"
#include "model/obj.h"
#include "panels/colorapply.h"
#include "text/effects.h"
#include "text/textobj.h"
#include "timeline/charkey.h"
#include "timeline/filterentry.h"

namespace {

// GetEffectPopupSpec uses the enum's value as index, so the rows must stand in the enumerators'
// order. The second number is the filter id that FindEffectFilter looks for, -1 where the effect
// is no filter. The seventh equals the number of presets of that kind, 13 for shadow, so a preset
// added below needs a change here too.
const EffectPopupSpec kSpecs[] = {
    {4230, 0, 7, 2, 88, 308, 13, true},   // shadow
    {263, 3, 6, 2, 88, 264, 10, true},    // bevel
    {264, 2, 6, 2, 88, 264, 5, true},     // glow
    {265, 8, 3, 2, 0, 0, 4, true},        // reflection: its own layout
    {305, -1, 2, 2, 88, 88, 3, true},     // outline
    {4231, -1, 2, 2, 88, 88, 3, true},    // knock-out
    {337, -1, 5, 2, 88, 308, 9, true},    // gradient
};

const EffectPreset kBevel[] = {
    {291, {45, 2, 100, 0, false, false}},   {292, {45, 5, 100, 10, false, true}},
    {293, {215, 13, 52, 8, false, true}},   {294, {215, 8, 200, 4, false, true}},
    {295, {215, 12, 100, 0, false, true}},  {296, {215, -30, 41, 0, false, true}},
    {297, {215, 30, 159, 30, false, true}}, {298, {215, -30, 41, 17, false, true}},
    {299, {359, 7, 100, 0, true, false}},   {300, {135, 30, 32, 0, false, false}},
};
// Row order sets the cell order in the popup, since MakeEffectCells walks the table from front to
// back; the image ids need not ascend.
const EffectPreset kShadow[] = {
    {267, {45, 3, 50, 5, false, false}},  {274, {45, 3, 60, 0, false, false}},  {276, {45, 3, 200, 3, false, false}},
    {273, {45, 10, 30, 3, false, false}}, {275, {45, 5, 65, 17, false, false}}, {272, {0, 0, 200, 5, false, true}},
    {271, {0, 0, 150, 12, false, true}},  {269, {0, 0, 159, 30, false, true}},  {268, {0, 0, 138, 5, false, false}},
    {270, {0, 0, 150, 6, true, true}},    {333, {0, 0, 150, 23, true, true}},   {334, {0, 0, 123, 10, true, false}},
    {335, {135, -4, 200, 3, true, false}},
};
const EffectPreset kGlow[] = {
    {307, {0, 0, 100, 10, false, false}}, {308, {0, 0, 100, 20, false, false}}, {309, {0, 0, 100, 10, false, true}},
    {310, {0, 0, 100, 20, false, true}},  {311, {0, 0, 100, 21, true, true}},
};
const ReflectionPreset kReflection[] = {
    {301, {30, 20, 0}, 40, 40}, {302, {60, 30, 0}, 40, 53}, {303, {75, 40, 0}, 40, 53}, {304, {90, 50, 0}, 40, 53},
};
const WidthPreset kOutline[] = {{312, 2}, {313, 4}, {314, 8}};
const WidthPreset kKnockOut[] = {{321, 2}, {322, 4}, {323, 8}};

// Red takes the lowest byte and alpha the highest: Pack(255, 128, 0, 255) is 0xFF0080FF. The low
// 24 bits thus compare directly with a ColorRef, which EffectBaseColor relies on.
constexpr uint32_t Pack(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    return r | g << 8 | b << 16 | a << 24;
}

uint32_t PackColor(const kepColor& c)
{
    return Pack(c.red, c.green, c.blue, c.alpha);
}

// Each channel plus delta, held inside 0 … 255, with the alpha given.
kepColor Shift(uint32_t base, int delta, uint8_t alpha)
{
    // The channel becomes an int before delta is added; as an unsigned value, 30 - 50 would wrap
    // to a huge number instead of being held at 0. At the other end 230 + 60 is held at 255.
    auto ch = [&](int shift) { return uint8_t(std::clamp(int((base >> shift) & 0xFF) + delta, 0, 255)); };
    return kepColor(ch(0), ch(8), ch(16), alpha);
}

uint32_t ObjectType(kepCharacterKey* key)
{
    const kepObj* obj = key != nullptr ? key->GetObject() : nullptr;
    return obj != nullptr ? obj->GetType() : 0;
}

}  // namespace

const EffectPopupSpec& GetEffectPopupSpec(EffectPopupKind kind)
{
    return kSpecs[static_cast<int>(kind)];
}

std::span<const EffectPreset> BevelPresets() { return kBevel; }
std::span<const EffectPreset> ShadowPresets() { return kShadow; }
std::span<const EffectPreset> GlowPresets() { return kGlow; }
std::span<const ReflectionPreset> ReflectionPresets() { return kReflection; }
std::span<const WidthPreset> OutlinePresets() { return kOutline; }
std::span<const WidthPreset> KnockOutPresets() { return kKnockOut; }

// The base is in Pack's layout and its alpha is ignored. A base of red 20, green 50, blue 100
// gives the lighter shade 80, 110, 160 and the darker one 0, 0, 50. The clear variant has the
// lighter colour with alpha 0, so it fades out without changing hue.
std::vector<GradientPreset> MakeGradientPresets(uint32_t base)
{
    const kepColor b = Shift(base, 0, 0xFF), l = Shift(base, 60, 0xFF), lClear = Shift(base, 60, 0),
                   d = Shift(base, -50, 0xFF), white(255, 255, 255, 255);
    using R = kepGradientRecord;
    // Stop positions run from 0 to 255. In preset 328 the neighbouring stops 127 and 128 put a
    // sharp edge in the middle instead of a blend.
    return {
        {324, true, 135, {R(0, l), R(255, b)}},
        {325, true, 90, {R(0, l), R(255, b)}},
        {326, true, 90, {R(0, b), R(129, l), R(255, b)}},
        {327, true, 0, {R(0, b), R(129, l), R(255, b)}},
        {328, true, 90, {R(0, white), R(127, b), R(128, d), R(255, b)}},
        {329, true, 135, {R(0, lClear), R(255, b)}},
        {330, true, 90, {R(0, lClear), R(255, b)}},
        {331, false, 0, {R(0, b), R(255, lClear)}},
        {332, false, 0, {R(0, l), R(255, b)}},
    };
}

// Rounds to the nearest degree, which also absorbs the error of the shortened pi. The result is
// not brought into any range: a full turn gives 360, not 0.
int GradientAngleDegrees(double radians)
{
    return static_cast<int>(std::round(radians * 180.0 / 3.1415926));
}

void EffectCell::Draw(CGridPainter* dc, CGridCtrl* grid)
{
    if (dc != nullptr && grid != nullptr) dc->FillRect(rect, grid->GetBackgroundColor());
}

// In list order: the custom cell is selected, holding the current values, when no cell matched
// before it (it is last, so exactly when nothing else matched; a custom cell that was selected
// stays so beside a match); a cell of current's kind is selected when its values are current's
// (the first such is the match) and deselected otherwise; any other cell is deselected.
std::vector<EffectCell*> SelectCellForValues(const std::vector<EffectCell*>& cells, const EffectCell* current)
{
    std::vector<EffectCell*> changed;
    bool matched = false;
    for (EffectCell* cell : cells) {
        if (cell == nullptr) continue;
        bool select = false;
        if (cell->IsCustom()) {
            // CopyValues runs only while nothing has matched, so beside a match the custom cell
            // keeps the values it held before.
            if (matched || !cell->CopyValues(current)) continue;
            select = true;
            matched = true;
        } else if (current != nullptr && cell->cellKind == current->cellKind && !matched &&
                   cell->IsSameValues(current)) {
            select = true;
            matched = true;
        }
        // Just the cells for which SetSelected returned true are collected for the caller.
        if (cell->SetSelected(select)) changed.push_back(cell);
    }
    return changed;
}

// The first selected cell in list order wins. This matters because SelectCellForValues can leave
// the custom cell selected beside a match; as the custom cell comes last, the match is returned.
// The separate customCell serves when it is not part of the list.
EffectCell* GetSelectedEffectCell(const std::vector<EffectCell*>& cells, EffectCell* customCell)
{
    for (EffectCell* cell : cells)
        if (cell != nullptr && cell->IsSelected()) return cell;
    return customCell != nullptr && customCell->IsSelected() ? customCell : nullptr;
}

// Each kind gets the no-effect cell first, then its presets, then the custom cell. The custom cell
// must stay last, because SelectCellForValues picks it when no earlier cell has matched. The
// gradient base colour matters for the gradient kind alone.
std::vector<std::unique_ptr<EffectCell>> MakeEffectCells(EffectPopupKind kind, uint32_t gradientBase)
{
    std::vector<std::unique_ptr<EffectCell>> cells;
    auto filterCells = [&](std::span<const EffectPreset> presets, const EffectValues& custom) {
        cells.push_back(std::make_unique<EffectFilterCell>(EffectCell::kNoEffect, kNoEffectImage));
        for (const EffectPreset& p : presets)
            cells.push_back(std::make_unique<EffectFilterCell>(EffectCell::kPreset, p.imageId, p.values));
        cells.push_back(std::make_unique<EffectFilterCell>(EffectCell::kCustom, kCustomCellImage, custom));
    };
    auto widthCells = [&](std::span<const WidthPreset> presets, int custom) {
        cells.push_back(std::make_unique<EffectWidthCell>(EffectCell::kNoEffect, kNoEffectImage));
        for (const WidthPreset& p : presets)
            cells.push_back(std::make_unique<EffectWidthCell>(EffectCell::kPreset, p.imageId, WidthValues{p.width}));
        cells.push_back(std::make_unique<EffectWidthCell>(EffectCell::kCustom, kCustomCellImage, WidthValues{custom}));
    };
    switch (kind) {
    case EffectPopupKind::Shadow: filterCells(kShadow, kShadowCustomDefaults); break;
    case EffectPopupKind::Bevel: filterCells(kBevel, kBevelCustomDefaults); break;
    case EffectPopupKind::Glow: filterCells(kGlow, kGlowCustomDefaults); break;
    case EffectPopupKind::Reflection:
        cells.push_back(std::make_unique<EffectReflectionCell>(EffectCell::kNoEffect, kNoEffectImage,
                                                               ReflectionValues{}, 40, 40));
        for (const ReflectionPreset& p : kReflection)
            cells.push_back(
                std::make_unique<EffectReflectionCell>(EffectCell::kPreset, p.imageId, p.values, p.width, p.height));
        cells.push_back(std::make_unique<EffectReflectionCell>(EffectCell::kCustom, kCustomCellImage,
                                                               kReflectionCustomDefaults, 61, 20));
        break;
    case EffectPopupKind::Outline: widthCells(kOutline, kOutlineCustomWidth); break;
    case EffectPopupKind::KnockOut: widthCells(kKnockOut, kKnockOutCustomWidth); break;
    case EffectPopupKind::Gradient:
        cells.push_back(std::make_unique<EffectGradientCell>(EffectCell::kNoEffect, kNoEffectImage));
        // The presets are a temporary list made for this loop, so their stops can be moved into
        // the cells instead of copied.
        for (GradientPreset& p : MakeGradientPresets(gradientBase))
            cells.push_back(std::make_unique<EffectGradientCell>(EffectCell::kPreset, p.imageId,
                                                                 GradientValues{p.angle, p.linear, std::move(p.stops)}));
        cells.push_back(std::make_unique<EffectGradientCell>(EffectCell::kCustom, kCustomCellImage));
        break;
    }
    return cells;
}

// Folds the three forms of "no fill" (no style, type none, the marker) into null, so callers need
// one test.
const kepFillStyle* EffectTargetFill(kepCharacterKey* key)
{
    const kepFillStyle* fill = GetCharacterFillStyle(key);
    if (fill == nullptr || fill->type == kepFillNone || IsNoFillMarker(fill)) return nullptr;
    return fill;
}

const kepLineStyle* EffectTargetLine(kepCharacterKey* key)
{
    return GetCharacterLineStyle(key);
}

// A solid fill on the line takes precedence over the line's own colour; a line with a gradient
// fill falls back to that own colour.
uint32_t LineColor(const kepLineStyle& line)
{
    if (line.fill != nullptr && line.fill->type == kepFillSolid) return PackColor(line.fill->color);
    return PackColor(line.color);
}

// Without a visible fill the line's colour is used, and opaque black when there is no line either.
uint32_t EffectBaseColor(kepCharacterKey* key, uint32_t backgroundColorRef)
{
    const kepFillStyle* fill = EffectTargetFill(key);
    if (fill == nullptr) {
        const kepLineStyle* line = EffectTargetLine(key);
        return line != nullptr ? LineColor(*line) : 0xFF000000u;
    }
    if (fill->type == kepFillSolid) return PackColor(fill->color);
    if (fill->IsGradient()) {
        if (fill->gradient == nullptr || fill->gradient->GetCount() == 0) return PackColor(fill->color);
        const size_t count = fill->gradient->GetCount();
        // Searches from the last stop back for a colour that differs from the background, alpha
        // ignored. With stops red, blue, white on a white background, white is passed over and
        // blue returned; if all stops equal the background, the first one is used.
        for (size_t i = count; i-- > 0;) {
            const kepColor& c = fill->gradient->GetRecord(i)->color;
            if ((PackColor(c) & 0xFFFFFF) != (backgroundColorRef & 0xFFFFFF)) return PackColor(c);
        }
        return PackColor(fill->gradient->GetRecord(0)->color);
    }
    return 0xFF000000u;  // a bitmap
}

kepFilterEntry* FindEffectFilter(kepCharacterKey* key, int filterId, int* index)
{
    // Set before anything else, so the caller reads -1 on a null key as well as on a missing
    // filter.
    if (index != nullptr) *index = -1;
    if (key == nullptr) return nullptr;
    for (size_t i = 0; i < key->filterEntries.size(); ++i) {
        kepFilterEntry* e = key->filterEntries[i].get();
        if (e != nullptr && e->type == filterId) {
            if (index != nullptr) *index = static_cast<int>(i);
            return e;
        }
    }
    return nullptr;
}

// The bevel's order, highlight then shadow, is the one SetColors expects, so the result can be
// passed on to WriteEffectFilter unchanged.
std::vector<uint32_t> EffectFilterColors(const CSWFFilter& filter)
{
    if (auto* s = dynamic_cast<const CSWFFilterShadow*>(&filter)) return {s->color};
    if (auto* g = dynamic_cast<const CSWFFilterGlow*>(&filter)) return {g->color};
    if (auto* b = dynamic_cast<const CSWFFilterBevel*>(&filter)) return {b->highlightColor, b->shadowColor};
    return {};
}

namespace {

void SetColors(CSWFFilter& filter, std::span<const uint32_t> colors)
{
    // An empty list means keep the present colours. A single colour given to a bevel changes its
    // highlight and leaves its shadow colour alone.
    if (colors.empty()) return;
    if (auto* s = dynamic_cast<CSWFFilterShadow*>(&filter)) s->color = colors[0];
    if (auto* g = dynamic_cast<CSWFFilterGlow*>(&filter)) g->color = colors[0];
    if (auto* b = dynamic_cast<CSWFFilterBevel*>(&filter)) {
        b->highlightColor = colors[0];
        if (colors.size() > 1) b->shadowColor = colors[1];
    }
}

// The key's entry of the type, made with the type's defaults and the colours at the front of the
// list when missing; null when no filter of the type can be made.
CSWFFilter* EnsureFilter(kepCharacterKey* key, int filterId, std::span<const uint32_t> colors)
{
    if (key == nullptr) return nullptr;
    kepFilterEntry* entry = FindEffectFilter(key, filterId);
    if (entry == nullptr) {
        auto made = std::make_unique<kepFilterEntry>();
        CreateFilterOfType(*made, static_cast<uint8_t>(filterId));
        // Leaving before the insert keeps the key free of an entry without a filter.
        if (made->filter == nullptr) return nullptr;
        SetColors(*made->filter, colors);
        // The raw pointer is taken before ownership moves into the list; the entry itself stays
        // where it is on the heap, so the pointer remains valid.
        entry = made.get();
        // Inserting at the front moves the other entries up by one, so an index obtained earlier
        // from FindEffectFilter no longer fits.
        key->filterEntries.insert(key->filterEntries.begin(), std::move(made));
    }
    return entry->filter.get();
}

}  // namespace

void WriteEffectFilter(kepCharacterKey* key, int filterId, const EffectValues& values, std::span<const uint32_t> colors)
{
    CSWFFilter* filter = EnsureFilter(key, filterId, colors);
    if (filter == nullptr) return;
    // EnsureFilter colours just an entry it has made itself; this call brings the colours to one
    // that already existed.
    SetColors(*filter, colors);
    WriteEffectValues(*filter, values, EffectRounding::Popup);
}

void WriteReflectionFilter(kepCharacterKey* key, const ReflectionValues& values)
{
    // The cast yields null both for a missing filter and for one of another class, so either case
    // writes nothing.
    if (auto* r = dynamic_cast<CSWFFilterReflection*>(EnsureFilter(key, 8, {}))) WriteReflectionValues(*r, values);
}

// Erases the first entry of the type; a second one of the same type would stay until the next
// call.
bool RemoveEffectFilter(kepCharacterKey* key, int filterId)
{
    int index = -1;
    if (FindEffectFilter(key, filterId, &index) == nullptr) return false;
    key->filterEntries.erase(key->filterEntries.begin() + index);
    return true;
}

// There are three outcomes: the default state when there is no single followed key with an object,
// or when it is an image or group; live with an empty mask for other types; and live with a filled
// mask for shape clips and text.
EffectRowState ComputeEffectRows(const kepCharacterList& selection, bool follow)
{
    EffectRowState state;
    if (!follow || selection.size() != 1) return state;
    const kepCharacter* c = selection[0];
    if (c == nullptr || c->kind != kepCharacter::kKey || c->key == nullptr || c->key->GetObject() == nullptr)
        return state;
    kepCharacterKey* key = c->key;
    const uint32_t type = ObjectType(key);
    if (type == kepObjImage || type == kepObjGroup) return state;
    state.live = true;
    state.isText = type == kepObjText;
    if (type != kepObjShapeClip && type != kepObjText) return state;
    uint32_t mask = 0;
    if (FindEffectFilter(key, 0)) mask |= kEffectRowShadow;
    if (FindEffectFilter(key, 3)) mask |= kEffectRowBevel;
    if (FindEffectFilter(key, 2)) mask |= kEffectRowGlow;
    if (FindEffectFilter(key, 8)) mask |= kEffectRowReflection;
    if (state.isText) {
        const auto* text = dynamic_cast<const kepText*>(key->GetObject());
        if (text != nullptr && text->textTrans != nullptr && text->textTrans->effect != nullptr) mask |= kEffectRowText;
    }
    // The outline bit must be settled before the fill is examined, because hollow converts that
    // bit.
    if (GetCharacterLineStyle(key) != nullptr) mask |= kEffectRowOutline;
    const kepFillStyle* fill = GetCharacterFillStyle(key);
    // An outline without a fill is reported as hollow instead of outline, so the two bits exclude
    // each other. With neither outline nor fill, the mask gets neither bit.
    auto hollow = [&mask] {
        if (mask & kEffectRowOutline) mask = (mask & ~kEffectRowOutline) | kEffectRowHollow;
    };
    if (fill == nullptr || fill->type == kepFillNone) hollow();
    else if (IsNoFillMarker(fill)) hollow();
    else if (fill->IsGradient()) mask |= kEffectRowGradient;
    state.mask = mask;
    return state;
}
