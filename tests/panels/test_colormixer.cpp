// The colour mixer page's engine: the fill and line made from the fields and the live style
// replacement on a shape clip or a text, judged on the model, the pending groups and the bytes
// after withdrawing.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "canvas/formatpainter.h"
#include "editor/command.h"
#include "editor/history.h"
#include "geometry/shape.h"
#include "geometry/styles.h"
#include "model/gradient.h"
#include "panels/colorapply.h"
#include "panels/colormixer.h"
#include "panels/gradientedit.h"
#include "tests/editor/selection_fixture.h"
#include "text/textobj.h"
#include "timeline/mcobj.h"

namespace {

// Drives the colour mixer's engine without its page: Begin reads the selection into the fields, a
// test edits them, and ApplyToSelection shows the resulting fill or line in the model as a
// preview. The change is also held as a pending group, one for fills and one for lines, while the
// history stays as it was. WithdrawPending takes the preview back out but leaves the groups to be
// taken, so they can be joined into one step and run as a command.
class ColorMixerTest : public SelectionTest {
public:
    kepCharacterKey* PlaceShape(std::unique_ptr<kepShape> shape)
    {
        kepObj* obj = lib->Add(std::make_unique<kepMCObj>(std::move(shape)));
        kepCharacterKey* k = Clip(0)->AddInstance(obj, Translate(2000, 0), kepCxform(), 0, nullptr);
        ed->OnSelectionChanged();
        // With false the key replaces the selection; a test that places a second shape then has
        // only the newest one as the mixer's target.
        ed->SelectKey(k, false);
        return k;
    }
    kepCharacterKey* PlaceRect(std::unique_ptr<kepFillStyle> fill, std::unique_ptr<kepLineStyle> line)
    {
        auto shape = std::make_unique<kepShape>();
        shape->MakeRect(RECT{0, 0, 1000, 1000}, std::move(fill), std::move(line));
        return PlaceShape(std::move(shape));
    }
    static std::unique_ptr<kepFillStyle> Solid(kepColor c)
    {
        auto f = std::make_unique<kepFillStyle>(kepFillSolid);
        f->color = c;
        return f;
    }
    std::vector<uint8_t> Settled()
    {
        // Bounds are asked for first because their cached values are part of the bytes; otherwise
        // two equal models could compare as different.
        for (const auto& obj : lib->GetObjects()) {
            RECT r{};
            obj->GetBounds(&r);
        }
        return Bytes();
    }
    // Index 0 means no fill on that side of an edge and is left out; the others count from 1, so
    // index 1 is FillStyles()[0].
    static std::vector<int32_t> FillIndexes(const kepShape& s)
    {
        std::vector<int32_t> out;
        for (v2::Path* p = s.firstPath; p != nullptr; p = p->next)
            for (v2::Edge* e = p->first; e != nullptr; e = e->next) {
                if (e->fill0 != 0) out.push_back(e->fill0);
                if (e->fill1 != 0) out.push_back(e->fill1);
            }
        return out;
    }
    // One entry for each path, zeros included, since a test has to see that 0, no line, is really
    // stored once the outline is gone.
    static std::vector<int32_t> LineIndexes(const kepShape& s)
    {
        std::vector<int32_t> out;
        for (v2::Path* p = s.firstPath; p != nullptr; p = p->next) out.push_back(p->lineIndex);
        return out;
    }
};

TEST_F(ColorMixerTest, FieldsMakeTheFillAndTheLine) {
    PlaceRect(Solid(kepColor(10, 20, 30, 255)), nullptr);
    CColorMixerCore mixer(ed);
    mixer.Begin();
    // A reference to the mixer's own fields: edits go straight into it, and what SetMode loads for
    // the line shows up here without asking again.
    TMixerFields& f = mixer.Fields();
    EXPECT_EQ(f.mode, kMixerFillMode);
    EXPECT_EQ(f.kind, 1);
    EXPECT_EQ(f.red, 10);
    EXPECT_EQ(f.alphaPercent, 100);
    f.alphaPercent = 50;
    auto fill = mixer.CreateFillFromControls();
    ASSERT_NE(fill, nullptr);
    // 50 percent of 255 is 127.5, cut to 127.
    EXPECT_EQ(fill->color, kepColor(10, 20, 30, 127));
    f.kind = 0;
    // None is a null fill at this point; the marker that a shape needs comes in only when the fill
    // is applied.
    EXPECT_EQ(mixer.CreateFillFromControls(), nullptr);
    f.kind = kepFillRadialGradient;
    f.stops = {kepGradientRecord(0, kepColor(1, 1, 1, 255)), kepGradientRecord(200, kepColor(2, 2, 2, 255))};
    fill = mixer.CreateFillFromControls();
    ASSERT_EQ(fill->type, uint32_t(kepFillRadialGradient));
    EXPECT_EQ(fill->gradient->GetCount(), 2u);
    // The line: width in pixels times 20 twips, the solid colour as the line's colour.
    mixer.SetMode(kMixerLineMode);
    EXPECT_FALSE(f.outline);
    f.outline = true;
    f.kind = 1;
    f.red = 200;
    f.outlineWidth = 7;
    auto line = mixer.CreateLineFromControls();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->width, 140u);
    EXPECT_EQ(line->color.red, 200);
    ASSERT_NE(line->fill, nullptr);
    EXPECT_EQ(line->fill->type, uint32_t(kepFillSolid));
    // The switch wins over the other fields: kind, colour and width are still set, yet no line is
    // made.
    f.outline = false;
    EXPECT_EQ(mixer.CreateLineFromControls(), nullptr);
}

TEST_F(ColorMixerTest, NoneOnAShapeStoresTheMarkerAndOnATextRemovesTheFill) {
    kepCharacterKey* k = PlaceRect(Solid(kepColor(10, 20, 30, 255)), nullptr);
    {
        CColorMixerCore mixer(ed);
        mixer.Begin();
        mixer.Fields().kind = 0;
        mixer.ApplyToSelection();
        EXPECT_TRUE(IsNoFillMarker(GetCharacterFillStyle(k)));
        EXPECT_NE(mixer.GetPendingFillGroup(), nullptr);
        EXPECT_TRUE(ed->IsPreviewRunning());
        mixer.WithdrawPending();
        EXPECT_FALSE(ed->IsPreviewRunning());
    }
    kepText* text = lib->Add(std::make_unique<kepText>());
    text->fillStyle = Solid(kepColor(1, 2, 3, 255));
    kepCharacterKey* t = Clip(0)->AddInstance(text, Translate(6000, 0), kepCxform(), 0, nullptr);
    ed->OnSelectionChanged();
    ed->SelectKey(t, false);
    CColorMixerCore mixer(ed);
    mixer.Begin();
    EXPECT_EQ(mixer.Target(), t);
    mixer.Fields().kind = 0;
    mixer.ApplyToSelection();
    // A text can hold a null fill, so none is stored as such and not as the marker colour.
    // Withdrawing then has to bring back a whole fill, colour included.
    EXPECT_EQ(text->fillStyle, nullptr);
    mixer.WithdrawPending();
    ASSERT_NE(text->fillStyle, nullptr);
    EXPECT_EQ(text->fillStyle->color, kepColor(1, 2, 3, 255));
}

TEST_F(ColorMixerTest, SolidToLinearFitsTheGradientAndLinearToRadialKeepsItsMatrix) {
    kepCharacterKey* k = PlaceRect(Solid(kepColor(10, 20, 30, 255)), nullptr);
    const std::vector<uint8_t> before = Settled();
    const size_t steps = HistoryCount();
    CColorMixerCore mixer(ed);
    mixer.Begin();
    TMixerFields& f = mixer.Fields();
    f.kind = kepFillLinearGradient;
    f.stops = {kepGradientRecord(0, kepColor(255, 0, 0, 255)), kepGradientRecord(255, kepColor(0, 0, 255, 255))};
    f.angle = 30;
    mixer.ApplyToSelection();
    const kepFillStyle* linear = GetCharacterFillStyle(k);
    ASSERT_EQ(linear->type, uint32_t(kepFillLinearGradient));
    EXPECT_FALSE(linear->gradientMatrix.IsIdentity());  // fitted to the 1000-twip square
    EXPECT_EQ(GradientAngleOf(linear->gradientMatrix), 30);
    EXPECT_EQ(mixer.FillCopy()->gradientMatrix, linear->gradientMatrix);
    mixer.WithdrawPending();
    EXPECT_EQ(Settled(), before);
    EXPECT_EQ(HistoryCount(), steps);

    // A shape whose fill is a placed linear gradient keeps that placement as a radial one.
    auto g = std::make_unique<kepFillStyle>(kepFillLinearGradient);
    g->gradient->AddRecord(kepGradientRecord(0, kepColor(255, 0, 0, 255)));
    g->gradient->AddRecord(kepGradientRecord(255, kepColor(0, 0, 255, 255)));
    g->gradientMatrix = kepMatrix(0.03f, 0.03f, 0.01f, -0.01f, 500, 400);
    kepCharacterKey* placed = PlaceRect(std::move(g), nullptr);
    CColorMixerCore second(ed);
    second.Begin();
    EXPECT_EQ(second.Fields().kind, int32_t(kepFillLinearGradient));
    second.Fields().kind = kepFillRadialGradient;
    second.ApplyToSelection();
    const kepFillStyle* radial = GetCharacterFillStyle(placed);
    ASSERT_EQ(radial->type, uint32_t(kepFillRadialGradient));
    // Equal values mean the matrix was carried over; a new fit to the square, as in the first
    // half, would replace the placement.
    EXPECT_EQ(radial->gradientMatrix, kepMatrix(0.03f, 0.03f, 0.01f, -0.01f, 500, 400));
    second.WithdrawPending();
}

TEST_F(ColorMixerTest, TwoFillsBecomeOneWithEveryIndexOne) {
    auto shape = std::make_unique<kepShape>();
    shape->MakeRect(RECT{0, 0, 1000, 1000}, Solid(kepColor(255, 0, 0, 255)), nullptr);
    auto second = std::make_unique<kepShape>();
    second->MakeRect(RECT{2000, 0, 3000, 1000}, Solid(kepColor(0, 255, 0, 255)), nullptr);
    // Merging leaves one drawing with two fills, which its edges tell apart by index.
    shape->Merge(*second);
    ASSERT_EQ(shape->FillStyles().size(), 2u);
    kepCharacterKey* k = PlaceShape(std::move(shape));
    CColorMixerCore mixer(ed);
    mixer.Begin();
    mixer.Fields().kind = kepFillSolid;
    mixer.Fields().red = 7;
    mixer.ApplyToSelection();
    const kepShape* drawing = ShapeClipDrawing(k);
    ASSERT_EQ(drawing->FillStyles().size(), 1u);
    EXPECT_EQ(drawing->FillStyles()[0]->color.red, 7);
    const std::vector<int32_t> indexes = FillIndexes(*drawing);
    ASSERT_FALSE(indexes.empty());
    // With one fill left, an edge still holding 2 would point past the end of the list, so the
    // edges have to be renumbered together with it.
    for (int32_t i : indexes) EXPECT_EQ(i, 1);
    mixer.WithdrawPending();
    EXPECT_EQ(ShapeClipDrawing(k)->FillStyles().size(), 2u);
}

TEST_F(ColorMixerTest, OutlineOffRemovesEveryLineAndOnAddsOneOfTheWidth) {
    kepCharacterKey* k = PlaceRect(Solid(kepColor(10, 20, 30, 255)), std::make_unique<kepLineStyle>(60, kepColor(9, 9, 9, 255)));
    const std::vector<uint8_t> before = Settled();
    CColorMixerCore mixer(ed);
    mixer.Begin();
    mixer.SetMode(kMixerLineMode);
    TMixerFields& f = mixer.Fields();
    EXPECT_TRUE(f.outline);
    // 60 twips at 20 to the pixel.
    EXPECT_EQ(f.outlineWidth, 3);
    f.outline = false;
    mixer.ApplyToSelection();
    EXPECT_TRUE(ShapeClipDrawing(k)->LineStyles().empty());
    // The paths must let go of the line along with the list, or an index would name a style that
    // is no longer there.
    for (int32_t i : LineIndexes(*ShapeClipDrawing(k))) EXPECT_EQ(i, 0);
    f.outline = true;
    f.outlineWidth = 4;
    // Applied again without withdrawing first: the model has no line now, and the new one is 4 *
    // 20 = 80 twips wide. Withdrawing must still lead back to the original 60-twip line.
    mixer.ApplyToSelection();
    ASSERT_EQ(ShapeClipDrawing(k)->LineStyles().size(), 1u);
    EXPECT_EQ(ShapeClipDrawing(k)->LineStyles()[0]->width, 80u);
    for (int32_t i : LineIndexes(*ShapeClipDrawing(k))) EXPECT_EQ(i, 1);
    // OK: the sheet takes both groups into one history step, which undoes to the start.
    mixer.WithdrawPending();
    // Withdrawn before the step runs, so that the commands start from the original model and undo
    // ends there too.
    EXPECT_EQ(Settled(), before);
    auto step = std::make_unique<TCommandGroupX>(0);
    // Taking moves ownership out of the mixer into the step. Only the line was changed, so a group
    // can be missing and is added only if there is one.
    if (auto g = mixer.TakePendingFillGroup()) step->Add(std::move(g));
    if (auto g = mixer.TakePendingLineGroup()) step->Add(std::move(g));
    const size_t steps = HistoryCount();
    EXPECT_TRUE(ed->DoCommand(std::move(step)));
    EXPECT_EQ(HistoryCount(), steps + 1);
    EXPECT_EQ(ShapeClipDrawing(k)->LineStyles()[0]->width, 80u);
    ed->GetCommands().Undo();
    EXPECT_EQ(Settled(), before);
}

TEST_F(ColorMixerTest, ADestroyedMixerLeavesNoChangeBehind) {
    kepCharacterKey* k = PlaceRect(Solid(kepColor(10, 20, 30, 255)), nullptr);
    const std::vector<uint8_t> before = Settled();
    {
        CColorMixerCore mixer(ed);
        mixer.Begin();
        mixer.Fields().kind = kepFillSolid;
        mixer.Fields().green = 99;
        // No WithdrawPending follows; leaving the block with the change still live makes the
        // destructor put the model back and end the preview.
        mixer.ApplyToSelection();
        EXPECT_EQ(GetCharacterFillStyle(k)->color.green, 99);
    }
    EXPECT_FALSE(ed->IsPreviewRunning());
    EXPECT_EQ(Settled(), before);
}

}  // namespace
