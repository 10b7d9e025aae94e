// The effect sheet's engine: the dialogs' reading and writing in the sheet's rounding, ticking an
// effect on and off, and the sheet's close (OK one undo step, Cancel everything as before).

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "editor/filtercmds.h"
#include "editor/history.h"
#include "geometry/styles.h"
#include "panels/colormixer.h"
#include "panels/effectsheet.h"
#include "swf/swffilter.h"
#include "tests/editor/selection_fixture.h"
#include "timeline/filterentry.h"
#include "timeline/mcobj.h"

namespace {

// Drives the effect sheet without its window and watches the selected key's filter list, the
// document's bytes and the undo history. Each test selects a square, opens a sheet core on the
// editor and calls InitDialogs before touching a dialog. Dialog edits reach the model at once
// through EnableEffect or WriteValues. Finish then either keeps them all as one undo step or puts
// everything back. Snapshots taken before the sheet opens are compared with the state after it
// closes.
class EffectSheetTest : public SelectionTest {
public:
    kepCharacterKey* PlaceSquare()
    {
        kepCharacterKey* k = Place(0, 2000, 0);
        ed->OnSelectionChanged();
        ed->SelectKey(k, false);
        return k;
    }
    // Appends a filter with its default values behind those already there, standing for an effect
    // that the object had before the sheet was opened.
    static void AddFilter(kepCharacterKey* k, uint8_t type)
    {
        auto e = std::make_unique<kepFilterEntry>();
        CreateFilterOfType(*e, type);
        k->filterEntries.push_back(std::move(e));
    }
    static std::vector<uint8_t> Types(const kepCharacterKey* k)
    {
        std::vector<uint8_t> out;
        for (const auto& e : k->filterEntries) out.push_back(e->type);
        return out;
    }
    // Asks every object for its bounds and drops the answers before taking the bytes. Bounds
    // worked out between two snapshots would otherwise count as a change to the document.
    std::vector<uint8_t> Settled()
    {
        for (const auto& obj : lib->GetObjects()) {
            RECT r{};
            obj->GetBounds(&r);
        }
        return Bytes();
    }
};

TEST_F(EffectSheetTest, DefaultsShowWithoutChangingTheModel) {
    kepCharacterKey* k = PlaceSquare();
    const std::vector<uint8_t> before = Settled();
    CEffectSheetCore sheet(ed, nullptr);
    sheet.InitDialogs();
    const EffectValues shadow = sheet.Dialog(kSheetShadow).values;
    // With no shadow on the key the dialog offers the defaults: angle 45, distance 5, strength 100
    // and blur 5. They exist only in the dialog until the effect is ticked.
    EXPECT_EQ(shadow, (EffectValues{45, 5, 100, 5, false, false}));
    EXPECT_EQ(sheet.Dialog(kSheetReflection).reflection, (ReflectionValues{50, 100, 5}));
    EXPECT_EQ(sheet.Dialog(kSheetBevel).colors.size(), 2u);
    EXPECT_FALSE(sheet.Dialog(kSheetGlow).IsOn());
    // A value change of an effect that is off writes nothing.
    sheet.Dialog(kSheetGlow).values.blur = 20;
    EXPECT_FALSE(sheet.Dialog(kSheetGlow).WriteValues());
    EXPECT_TRUE(k->filterEntries.empty());
    EXPECT_EQ(Settled(), before);
}

TEST_F(EffectSheetTest, GlowGoesFirstReflectionLastAndCancelRestores) {
    kepCharacterKey* k = PlaceSquare();
    AddFilter(k, kSheetShadow);
    const std::vector<uint8_t> before = Settled();
    const size_t steps = HistoryCount();
    {
        // The inner block destroys the sheet before the final checks, so they see the state that
        // it leaves behind.
        CEffectSheetCore sheet(ed, nullptr);
        sheet.InitDialogs();
        // Set while the glow is still off, this value is kept by the dialog and goes into the
        // filter that EnableEffect creates.
        sheet.Dialog(kSheetGlow).values.strength = 150;
        sheet.Dialog(kSheetGlow).EnableEffect(true);
        EXPECT_EQ(Types(k), (std::vector<uint8_t>{kSheetGlow, kSheetShadow}));
        auto* glow = dynamic_cast<CSWFFilterGlow*>(k->filterEntries[0]->filter.get());
        ASSERT_NE(glow, nullptr);
        EXPECT_EQ(glow->strength, 384);  // 150 * 256 / 100
        sheet.Dialog(kSheetReflection).EnableEffect(true);
        // The glow went in front of the existing shadow and the reflection behind it. Ticking the
        // glow off again removes that entry alone and leaves the others in order.
        EXPECT_EQ(Types(k), (std::vector<uint8_t>{kSheetGlow, kSheetShadow, kSheetReflection}));
        sheet.Dialog(kSheetGlow).EnableEffect(false);
        EXPECT_EQ(Types(k), (std::vector<uint8_t>{kSheetShadow, kSheetReflection}));
        // Cancel returns false because no undo step was made, which the unchanged history count
        // confirms below.
        EXPECT_FALSE(sheet.Finish(false));
    }
    EXPECT_EQ(Types(k), (std::vector<uint8_t>{kSheetShadow}));
    EXPECT_EQ(Settled(), before);
    EXPECT_EQ(HistoryCount(), steps);
}

TEST_F(EffectSheetTest, OkIsOneStepEvenWithoutChangesAndUndoesToTheStart) {
    kepCharacterKey* k = PlaceSquare();
    const std::vector<uint8_t> before = Settled();
    const size_t steps = HistoryCount();
    {
        CEffectSheetCore sheet(ed, nullptr);
        sheet.InitDialogs();
        EXPECT_TRUE(sheet.Finish(true));  // the page was shown: its pending commands make a step
    }
    EXPECT_EQ(HistoryCount(), steps + 1);
    CColorMixerCore mixer(ed);
    mixer.Begin();
    mixer.Fields().kind = 1;
    mixer.Fields().red = 250;
    // The colour change is still a running preview when the sheet opens. The sheet is given the
    // mixer, so its OK has to close that preview too and put both changes into a single step.
    mixer.ApplyToSelection();
    {
        CEffectSheetCore sheet(ed, &mixer);
        sheet.InitDialogs();
        sheet.Dialog(kSheetBevel).values.angle = 90;
        sheet.Dialog(kSheetBevel).EnableEffect(true);
        EXPECT_TRUE(sheet.Finish(true));
    }
    EXPECT_FALSE(ed->IsPreviewRunning());
    // One step from the unchanged OK above and one for colour and bevel together.
    EXPECT_EQ(HistoryCount(), steps + 2);
    auto* bevel = dynamic_cast<CSWFFilterBevel*>(k->filterEntries.at(0)->filter.get());
    ASSERT_NE(bevel, nullptr);
    EXPECT_EQ(bevel->angle, 102943);
    // The first undo takes back the bevel step and the second the empty one, after which the bytes
    // must match the very first snapshot.
    ed->GetCommands().Undo();
    EXPECT_TRUE(k->filterEntries.empty());
    ed->GetCommands().Undo();
    EXPECT_EQ(Settled(), before);
}

TEST_F(EffectSheetTest, SheetRoundingReadsBackWhatItWrote) {
    kepCharacterKey* k = PlaceSquare();
    AddFilter(k, kSheetBevel);
    CEffectSheetCore sheet(ed, nullptr);
    sheet.InitDialogs();
    CEffectDialogCore& bevel = sheet.Dialog(kSheetBevel);
    ASSERT_TRUE(bevel.IsOn());
    // The sheet truncates in both directions, so a strength can come back lower: 41 × 256 / 100 is
    // stored as 104, and 104 × 100 / 256 is shown as 40. Angles do come back as entered; 90
    // degrees is stored as 102943.
    struct Case {
        int angle, strength;
        int32_t storedAngle;
        int16_t storedStrength;
        int shownAngle, shownStrength;
    } cases[] = {{90, 41, 102943, 104, 90, 40}, {45, 50, 51471, 128, 45, 50}, {0, 200, 0, 512, 0, 200}, {359, 0, EffectAngleToRecord(359), 0, 359, 0}};
    for (const Case& c : cases) {
        bevel.values.angle = c.angle;
        bevel.values.strength = c.strength;
        ASSERT_TRUE(bevel.WriteValues());
        auto* f = dynamic_cast<CSWFFilterBevel*>(k->filterEntries[0]->filter.get());
        EXPECT_EQ(f->angle, c.storedAngle) << c.angle;
        EXPECT_EQ(f->strength, c.storedStrength) << c.strength;
        // A second dialog core on the same key reads the stored record afresh, whereas the first
        // still holds the numbers typed into it. Its pending work is reverted before the next case
        // writes through the first one again.
        CEffectDialogCore reread(kSheetBevel, k, 0xFFFFFF);
        reread.Init();
        EXPECT_EQ(reread.values.angle, c.shownAngle);
        EXPECT_EQ(reread.values.strength, c.shownStrength);
        reread.RevertPending();
    }
    sheet.Finish(false);
}

TEST_F(EffectSheetTest, ExtremeRecordsOpenClampedAndStayUntilAnEdit) {
    kepCharacterKey* k = PlaceSquare();
    AddFilter(k, kSheetShadow);
    AddFilter(k, kSheetReflection);
    auto* s = dynamic_cast<CSWFFilterShadow*>(k->filterEntries[0]->filter.get());
    // Distance and blur are in 1/65536 pixel, so this is almost 32768 pixels, far beyond the 30
    // that the controls can show.
    s->blurX = s->blurY = 0x7FFFFFFF;
    s->distance = 0x7FFFFFFF;
    s->strength = int16_t(0xFFFF);
    s->angle = INT32_MIN;
    auto* r = dynamic_cast<CSWFFilterReflection*>(k->filterEntries[1]->filter.get());
    r->height = INT32_MIN;
    r->opacity = 0x7FFFFFFF;
    const std::vector<uint8_t> before = Settled();
    CEffectSheetCore sheet(ed, nullptr);
    sheet.InitDialogs();
    const EffectValues v = sheet.Dialog(kSheetShadow).values;
    EXPECT_TRUE(kEffectAngleRange.Contains(v.angle));
    EXPECT_EQ(v.distance, 30);
    EXPECT_EQ(v.blur, 30);
    EXPECT_TRUE(kEffectStrengthRange.Contains(v.strength));
    // Height and opacity are held to 0 and 100, while the distance was left alone and shows its
    // default of 5.
    EXPECT_EQ(sheet.Dialog(kSheetReflection).reflection, (ReflectionValues{0, 100, 5}));
    EXPECT_EQ(Settled(), before);
    sheet.Dialog(kSheetShadow).values.blur = 3;
    ASSERT_TRUE(sheet.Dialog(kSheetShadow).WriteValues());
    EXPECT_EQ(s->blurX, 3 * 65536);
    // Only the blur was edited, but a write stores all the dialog's values, so the distance is now
    // the clamped 30 and no longer the extreme one. Cancel must still bring the original record
    // back, which the last comparison checks.
    EXPECT_EQ(s->distance, 30 * 65536);
    sheet.Finish(false);
    EXPECT_EQ(Settled(), before);
}

}  // namespace
