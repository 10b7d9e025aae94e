// The effect pop-ups' tables and cells, the model side of a preset (filters written at the front,
// base colours, gradient presets) and the Effects page's row mask.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "editor/arrangecmds.h"
#include "geometry/styles.h"
#include "model/image.h"
#include "panels/colorapply.h"
#include "panels/effectpresets.h"
#include "tests/editor/selection_fixture.h"
#include "text/textobj.h"
#include "timeline/filterentry.h"
#include "timeline/mcobj.h"

namespace {

// Follows an effect preset from the pop-up's table to the object it changes. The first tests build
// cells and gradients from the tables and check which cell is selected for a given state. The
// fixture then puts styled shapes into a clip and selects them, so that writing filters, finding a
// base colour and computing the row mask run on real keys. Cells are owned by the vector that
// MakeEffectCells returns, and the selection functions work on plain pointers into it, so that
// vector must outlive them.
std::vector<EffectCell*> Raw(const std::vector<std::unique_ptr<EffectCell>>& cells)
{
    std::vector<EffectCell*> out;
    for (const auto& c : cells) out.push_back(c.get());
    return out;
}

TEST(EffectPresets, EveryPopupHasItsCellsInItsGrid)
{
    struct Case {
        EffectPopupKind kind;
        int dialog, filter;
        unsigned rows, cols;
        int presets;
        int firstPresetImage;
    };
    // The columns are kind, dialog, filter, rows, columns, preset count and first preset image. A
    // filter of -1 marks the pop-ups that have no filter id: outline, knock-out and gradient.
    const Case cases[] = {
        {EffectPopupKind::Bevel, 263, 3, 6, 2, 10, 291},   {EffectPopupKind::Glow, 264, 2, 6, 2, 5, 307},
        {EffectPopupKind::Shadow, 4230, 0, 7, 2, 13, 267}, {EffectPopupKind::Reflection, 265, 8, 3, 2, 4, 301},
        {EffectPopupKind::Outline, 305, -1, 2, 2, 3, 312}, {EffectPopupKind::KnockOut, 4231, -1, 2, 2, 3, 321},
        {EffectPopupKind::Gradient, 337, -1, 5, 2, 9, 324},
    };
    for (const Case& c : cases) {
        const EffectPopupSpec& spec = GetEffectPopupSpec(c.kind);
        SCOPED_TRACE(c.dialog);
        EXPECT_EQ(spec.dialogId, c.dialog);
        EXPECT_EQ(spec.filterId, c.filter);
        EXPECT_EQ(spec.rows, c.rows);
        EXPECT_EQ(spec.cols, c.cols);
        EXPECT_EQ(spec.presetCount, c.presets);
        const auto cells = MakeEffectCells(c.kind);
        // The two extra cells are 'no effect' in front and the custom cell at the end. Shadow
        // fills its walk exactly: 13 + 2 = 15 cells for 7 × 2 + 1 places. One more preset there
        // would need another row, or the custom cell would lose its place.
        ASSERT_EQ(cells.size(), size_t(c.presets) + 2);
        EXPECT_TRUE(cells.front()->IsNoEffect());
        EXPECT_EQ(cells.front()->imageId, kNoEffectImage);
        EXPECT_EQ(cells[1]->imageId, c.firstPresetImage);
        EXPECT_TRUE(cells.back()->IsCustom());
        // The walk covers rows × cols + 1 entries: every preset and the custom cell get a place.
        EXPECT_LE(cells.size(), size_t(c.rows * c.cols + 1));
    }
    EXPECT_EQ(GetEffectPopupSpec(EffectPopupKind::Shadow).areaHeight, 308);
    EXPECT_EQ(GetEffectPopupSpec(EffectPopupKind::Bevel).areaHeight, 264);
}

TEST(EffectPresets, GradientPresetsFollowTheBaseColourAndStayInRange)
{
    // The base is packed with red in the lowest byte: red 200, green 100, blue 20, fully opaque.
    // Every expected stop below is worked out from these numbers.
    const auto presets = MakeGradientPresets(200u | 100u << 8 | 20u << 16 | 0xFFu << 24);
    ASSERT_EQ(presets.size(), 9u);
    const GradientPreset& five = presets[4];
    // Images follow the presets in order from 324, so the fifth preset has 324 + 4.
    EXPECT_EQ(five.imageId, 328);
    EXPECT_TRUE(five.linear);
    EXPECT_EQ(five.angle, 90);
    // Stops at the neighbouring ratios 127 and 128 give a hard edge in the middle instead of a
    // blend. The darker side is the base less 50 in each channel: 200 to 150 and 100 to 50.
    const std::vector<kepGradientRecord> stops = {
        {0, kepColor(255, 255, 255, 255)},
        {127, kepColor(200, 100, 20, 255)},
        {128, kepColor(150, 50, 0, 255)},  // D: blue 20 − 50 held at 0
        {255, kepColor(200, 100, 20, 255)},
    };
    EXPECT_EQ(five.stops, stops);
    // L = B + 60 held at 255; the fading presets' light stop is clear.
    EXPECT_EQ(presets[0].stops[0].color, kepColor(255, 160, 80, 255));
    // Only alpha differs from the opaque light stop: red 200 + 60 is held at 255, green is 160 and
    // blue is 80 in both.
    EXPECT_EQ(presets[5].stops[0].color, kepColor(255, 160, 80, 0));
    EXPECT_FALSE(presets[7].linear);
    EXPECT_EQ(presets[7].stops[1].color, kepColor(255, 160, 80, 0));
    // White and black bases at the ceiling and the floor.
    EXPECT_EQ(MakeGradientPresets(0xFFFFFFFF)[0].stops[0].color, kepColor(255, 255, 255, 255));
    EXPECT_EQ(MakeGradientPresets(0xFF000000)[4].stops[2].color, kepColor(0, 0, 0, 255));

    // The conversion rounds to the nearest degree, because truncating could turn a result just
    // under 45 into 44.
    EXPECT_EQ(GradientAngleDegrees(3.1415926 / 4), 45);
    EXPECT_EQ(GradientAngleDegrees(-3.1415926 / 2), -90);
    // The half degree is built with the short constant 3.1415926. Converting back with a fuller pi
    // in double precision would give about 0.49999999 and round to 0, so the constant matters as
    // much as the rounding.
    EXPECT_EQ(GradientAngleDegrees(0.5 * 3.1415926 / 180), 1) << "a half rounds away from zero";
    EXPECT_EQ(GradientAngleDegrees(-0.5 * 3.1415926 / 180), -1);
}

TEST(EffectPresets, MatchingPicksThePresetTheCustomCellOrNoEffect)
{
    const auto owned = MakeEffectCells(EffectPopupKind::Glow);
    const std::vector<EffectCell*> cells = Raw(owned);
    EffectCell* custom = cells.back();

    // The values are angle, distance, strength, blur and the two flags. This is the first glow
    // preset, and nothing was selected before, so the returned list of changed cells holds just
    // the matched one.
    EffectFilterCell current(EffectCell::kPreset, 0, EffectValues{0, 0, 100, 10, false, false});
    auto changed = SelectCellForValues(cells, &current);
    EXPECT_EQ(GetSelectedEffectCell(cells, custom)->imageId, 307);
    EXPECT_EQ(changed.size(), 1u);

    // A differing colour makes the current state a custom one, even with a preset's numbers.
    current.cellKind = EffectCell::kCustom;
    SelectCellForValues(cells, &current);
    EXPECT_FALSE(cells[1]->IsSelected());
    EXPECT_TRUE(custom->IsSelected());
    EXPECT_EQ(static_cast<EffectFilterCell*>(custom)->values, current.values);

    // Values in no preset row: the custom cell takes them.
    EffectFilterCell odd(EffectCell::kPreset, 0, EffectValues{0, 0, 77, 3, true, false});
    SelectCellForValues(cells, &odd);
    EXPECT_EQ(GetSelectedEffectCell(cells, custom), custom);
    EXPECT_EQ(static_cast<EffectFilterCell*>(custom)->values, odd.values);

    // A match leaves a selected custom cell selected beside it; the match comes first.
    EffectFilterCell preset(EffectCell::kPreset, 0, EffectValues{0, 0, 100, 20, false, true});
    SelectCellForValues(cells, &preset);
    EXPECT_TRUE(custom->IsSelected());
    EXPECT_EQ(GetSelectedEffectCell(cells, custom)->imageId, 310);
    EXPECT_EQ(static_cast<EffectFilterCell*>(custom)->values, odd.values) << "the custom cell keeps its values";

    // No filter: the 'no effect' cell.
    EffectFilterCell none(EffectCell::kNoEffect, 0);
    SelectCellForValues(cells, &none);
    EXPECT_EQ(GetSelectedEffectCell(cells, custom), cells.front());
    // The loop stops before the last cell, so it says nothing about the custom cell; it only
    // requires that no preset remains selected.
    for (size_t i = 1; i + 1 < cells.size(); ++i) EXPECT_FALSE(cells[i]->IsSelected());

    // The gradient's custom cell never takes values.
    const auto gradients = MakeEffectCells(EffectPopupKind::Gradient);
    const std::vector<EffectCell*> g = Raw(gradients);
    // An angle of 33 with no stops fits no gradient preset. In the glow pop-up the custom cell
    // would take such values, but here it stays unselected and the lookup returns null, so callers
    // must be ready for that.
    EffectGradientCell fill(EffectCell::kPreset, 0, GradientValues{33, true, {}});
    SelectCellForValues(g, &fill);
    EXPECT_EQ(GetSelectedEffectCell(g, g.back()), nullptr);
    // Radial cells match without their angle.
    auto* radial = static_cast<EffectGradientCell*>(g[9]);
    EffectGradientCell same(EffectCell::kPreset, 0, GradientValues{123, false, radial->values.stops});
    SelectCellForValues(g, &same);
    EXPECT_EQ(GetSelectedEffectCell(g, g.back()), radial);
}

// Adds styled shapes to the clip set up by the base fixture. Styles are handed over by unique_ptr,
// so a test that needs to change one later must go through the object or its key.
class EffectModelTest : public SelectionTest {
public:
    // A null fill or line means that the shape has no such style. The new key becomes the whole
    // selection, so a test can ask for the row mask straight after the call. Shapes may overlap,
    // since selection goes by key and not by position.
    kepCharacterKey* PlaceShape(std::unique_ptr<kepFillStyle> fill, std::unique_ptr<kepLineStyle> line)
    {
        auto shape = std::make_unique<kepShape>();
        shape->MakeRect(RECT{0, 0, 1000, 1000}, std::move(fill), std::move(line));
        kepObj* obj = lib->Add(std::make_unique<kepMCObj>(std::move(shape)));
        kepCharacterKey* k = Clip(0)->AddInstance(obj, Translate(2000, 0), kepCxform(), 0, nullptr);
        SelectOnlyKey(k);
        return k;
    }
    // SelectKey with true adds to what is selected, as the two-object case relies on, so the old
    // selection has to be cleared first.
    void SelectOnlyKey(kepCharacterKey* k)
    {
        ed->UnselectAll();
        ed->OnSelectionChanged();
        ed->SelectKey(k, true);
    }
    static std::unique_ptr<kepFillStyle> Solid(kepColor c)
    {
        auto f = std::make_unique<kepFillStyle>(kepFillSolid);
        f->color = c;
        return f;
    }
    // The first colour gets ratio 0 and each later one gets 255. This suits two colours; a third
    // would land on the same ratio as the second.
    static std::unique_ptr<kepFillStyle> Gradient(uint32_t type, std::vector<kepColor> colours)
    {
        auto f = std::make_unique<kepFillStyle>(type);
        uint8_t ratio = 0;
        for (const kepColor& c : colours) {
            f->gradient->AddRecord(kepGradientRecord(ratio, c));
            ratio = 255;
        }
        return f;
    }
    static std::unique_ptr<kepLineStyle> Line(kepColor c) { return std::make_unique<kepLineStyle>(40, c); }
    // Passes true for following the selection; the row test makes its own call with false to see
    // the rows go dead.
    EffectRowState Rows() { return ComputeEffectRows(ed->GetSelection(), true); }
};

TEST_F(EffectModelTest, PresetOnAnObjectWithoutBevelMakesOneAtTheFront)
{
    kepCharacterKey* k = PlaceShape(Solid(kepColor(10, 20, 30, 255)), nullptr);
    kepFilterEntry shadow;
    shadow.type = 0;
    shadow.filter = std::make_unique<CSWFFilterShadow>();
    // The shadow is there first, so the test can tell an insertion at the front from an append.
    k->filterEntries.push_back(shadow.Clone());

    const uint32_t colours[] = {0xFFEEDDCC, 0xFF112233};
    WriteEffectFilter(k, 3, BevelPresets()[0].values, colours);
    ASSERT_EQ(k->filterEntries.size(), 2u);
    EXPECT_EQ(k->filterEntries[0]->type, 3);
    EXPECT_EQ(k->filterEntries[0]->hidden, 0u);
    const auto* bevel = dynamic_cast<const CSWFFilterBevel*>(k->filterEntries[0]->filter.get());
    ASSERT_NE(bevel, nullptr);
    // Angles are stored as radians times 65536: 45 degrees is 0.785398, which gives 51471.8 and is
    // truncated. The distance is 2 pixels times 65536, and a strength of 100 % is 0x100.
    EXPECT_EQ(bevel->angle, 51471);
    EXPECT_EQ(bevel->distance, 0x20000);
    EXPECT_EQ(bevel->strength, 0x100);
    EXPECT_EQ(bevel->blurX, 0);
    EXPECT_EQ(bevel->blurY, 0);
    // 0x21 is the flag byte with both knockout and inner off.
    EXPECT_EQ(bevel->flags, 0x21);
    // The colours are passed as an array whose order counts: highlight first, then shadow.
    EXPECT_EQ(bevel->highlightColor, 0xFFEEDDCCu);
    EXPECT_EQ(bevel->shadowColor, 0xFF112233u);

    // A second write changes the same entry.
    WriteEffectFilter(k, 3, BevelPresets()[5].values, colours);
    EXPECT_EQ(k->filterEntries.size(), 2u);
    EXPECT_EQ(dynamic_cast<const CSWFFilterBevel*>(k->filterEntries[0]->filter.get())->distance, -30 * 65536);

    WriteReflectionFilter(k, ReflectionPresets()[1].values);
    EXPECT_EQ(k->filterEntries[0]->type, 8);
    int index = -1;
    EXPECT_NE(FindEffectFilter(k, 0, &index), nullptr);
    // The reflection also goes to the front, unlike in the effect sheet, which puts it last. The
    // order is now reflection, bevel, shadow, so the shadow is found at index 2.
    EXPECT_EQ(index, 2);
    EXPECT_TRUE(RemoveEffectFilter(k, 3));
    EXPECT_FALSE(RemoveEffectFilter(k, 3));
    EXPECT_EQ(FindEffectFilter(k, 3, &index), nullptr);
    // A failed search resets the index, so the 2 left by the previous search cannot be taken for a
    // position.
    EXPECT_EQ(index, -1);
    // Without a target nothing happens.
    WriteEffectFilter(nullptr, 3, BevelPresets()[0].values, colours);
    EXPECT_FALSE(RemoveEffectFilter(nullptr, 3));
}

TEST_F(EffectModelTest, BaseColourComesFromFillLineOrGradient)
{
    kepCharacterKey* solid = PlaceShape(Solid(kepColor(10, 20, 30, 128)), Line(kepColor(1, 1, 1, 255)));
    // A visible solid fill wins over the line and keeps its alpha: 0x80 is 128, followed by blue
    // 0x1E, green 0x14 and red 0x0A.
    EXPECT_EQ(EffectBaseColor(solid, 0xFFFFFF), 0x801E140Au);
    kepCharacterKey* marker = PlaceShape(Solid(kepColor(1, 2, 3, 0)), Line(kepColor(9, 8, 7, 255)));
    // A fill with alpha 0 counts as no fill, so the line's colour is used. With no line either, as
    // for the next shape, the result is opaque black.
    EXPECT_EQ(EffectBaseColor(marker, 0xFFFFFF), 0xFF070809u);
    EXPECT_EQ(EffectTargetFill(marker), nullptr);
    kepCharacterKey* bare = PlaceShape(Solid(kepColor(1, 2, 3, 0)), nullptr);
    EXPECT_EQ(EffectBaseColor(bare, 0xFFFFFF), 0xFF000000u);
    // The last stop that differs from the stage, else the first.
    kepCharacterKey* grad = PlaceShape(
        Gradient(kepFillLinearGradient, {kepColor(0, 0, 255, 255), kepColor(255, 255, 255, 255)}), nullptr);
    // The last stop is white like the stage, so the search falls back to the blue one, which reads
    // 0xFFFF0000 in this byte order. On a black stage the last stop already differs and white is
    // returned.
    EXPECT_EQ(EffectBaseColor(grad, 0xFFFFFF), 0xFFFF0000u);
    EXPECT_EQ(EffectBaseColor(grad, 0x000000), 0xFFFFFFFFu);
    kepCharacterKey* white = PlaceShape(
        Gradient(kepFillRadialGradient, {kepColor(255, 255, 255, 10), kepColor(255, 255, 255, 20)}), nullptr);
    // Both stops match the stage because alpha is left out of the comparison. The first stop is
    // then returned with its own alpha, 10 or 0x0A.
    EXPECT_EQ(EffectBaseColor(white, 0xFFFFFF), 0x0AFFFFFFu);
}

TEST_F(EffectModelTest, RowMaskFollowsStylesFiltersAndObjectKinds)
{
    EXPECT_FALSE(Rows().live) << "nothing selected";

    PlaceShape(Solid(kepColor(1, 2, 3, 0)), Line(kepColor(0, 0, 0, 255)));
    EffectRowState s = Rows();
    EXPECT_TRUE(s.live);
    EXPECT_FALSE(s.isText);
    // The fill object exists but its alpha is 0, which is what turns a lined shape from Outline
    // into Hollow.
    EXPECT_EQ(s.mask, kEffectRowHollow) << "no fill + line: Hollow, not Outline";
    EXPECT_FALSE(ComputeEffectRows(ed->GetSelection(), false).live) << "not following";

    kepCharacterKey* radial =
        PlaceShape(Gradient(kepFillRadialGradient, {kepColor(0, 0, 0, 255), kepColor(9, 9, 9, 255)}),
                   Line(kepColor(0, 0, 0, 255)));
    EXPECT_EQ(Rows().mask, kEffectRowOutline | kEffectRowGradient);
    kepFilterEntry glow;
    glow.type = 2;
    glow.filter = std::make_unique<CSWFFilterGlow>();
    // The filter is added straight to the key, and the mask is computed anew on each call, so the
    // glow row appears without selecting again.
    radial->filterEntries.push_back(glow.Clone());
    EXPECT_EQ(Rows().mask, kEffectRowOutline | kEffectRowGradient | kEffectRowGlow);

    // Two objects: dead.
    kepCharacterKey* other = PlaceShape(Solid(kepColor(5, 5, 5, 255)), nullptr);
    // An empty mask does not mean dead rows: a plain solid shape is live with no effect on it.
    // Callers have to look at both fields.
    EXPECT_EQ(Rows().mask, 0u);
    EXPECT_TRUE(Rows().live);
    ed->SelectKey(radial, true);
    ASSERT_EQ(ed->GetSelection().size(), 2u);
    EXPECT_FALSE(Rows().live);
    EXPECT_EQ(Rows().mask, 0u);

    // A text with a solid fill, no outline and a shadow.
    kepText* text = lib->Add(std::make_unique<kepText>());
    // The line style is removed so that the outline row stays off and the shadow is the only bit
    // left in the mask.
    text->lineStyle.reset();
    text->fillStyle = Solid(kepColor(40, 50, 60, 255));
    kepCharacterKey* t = Clip(0)->AddInstance(text, Translate(6000, 0), kepCxform(), 0, nullptr);
    kepFilterEntry shadow;
    shadow.type = 0;
    shadow.filter = std::make_unique<CSWFFilterShadow>();
    t->filterEntries.push_back(shadow.Clone());
    SelectOnlyKey(t);
    s = Rows();
    EXPECT_TRUE(s.live);
    EXPECT_TRUE(s.isText);
    EXPECT_EQ(s.mask, kEffectRowShadow);

    // A picture: dead.
    auto image = std::make_unique<kepImage>();
    kepObj* picture = lib->Add(std::move(image));
    kepCharacterKey* p = Clip(0)->AddInstance(picture, Translate(0, 3000), kepCxform(), 0, nullptr);
    SelectOnlyKey(p);
    EXPECT_FALSE(Rows().live);

    // A group: dead.
    SelectOnlyKey(other);
    ed->SelectKey(t, true);
    ASSERT_TRUE(GroupSelection());
    // Grouping leaves one selected key, so the rows are dead because of the object's kind and not
    // because of the count, as they were with two objects.
    ASSERT_EQ(ed->GetSelection().size(), 1u);
    EXPECT_FALSE(Rows().live);
}

}  // namespace
