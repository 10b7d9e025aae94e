// The document commands' tables and arithmetic: presets, mirror and rotate angles, the canvas size
// edits, the opacity check and the status bar's selection text.
#include <gtest/gtest.h>

#include <string>

#include "app/document/documentpresets.h"

namespace {

// Each row pairs a command id with the lookup that must answer it; the shared signature lets one
// loop cover all three tables. The rows sit at the edges: the first and last entries, the change
// of sign from 90 to -90 degrees, and the ids just outside a range, which must return false.
TEST(DocumentPresets, TablesByCommandId) {
    const DocumentPresets p;
    struct Case {
        int id;
        bool (*get)(const DocumentPresets&, int, int32_t&);
        bool ok;
        int32_t value;
    };
    const Case cases[] = {
        {ID_EDIT_ROTATE_FIRST, RotatePresetAngle, true, 5},
        {ID_EDIT_ROTATE_FIRST + 7, RotatePresetAngle, true, 90},
        {ID_EDIT_ROTATE_FIRST + 8, RotatePresetAngle, true, -90},
        {ID_EDIT_ROTATE_LAST - 1, RotatePresetAngle, true, -5},
        {ID_EDIT_ROTATE_LAST, RotatePresetAngle, true, 0},  // remembered custom value, 0 at start
        {ID_EDIT_ROTATE_FIRST - 1, RotatePresetAngle, false, 0},
        {ID_EDIT_OPACITY_FIRST, OpacityPresetPercent, true, 100},
        {ID_EDIT_OPACITY_FIRST + 10, OpacityPresetPercent, true, 0},
        {ID_EDIT_OPACITY_LAST, OpacityPresetPercent, true, 0},
        {ID_EDIT_OPACITY_LAST + 1, OpacityPresetPercent, false, 0},
        {ID_VIEW_FIT_FIRST, AutoFitPresetPadding, true, 0},
        {ID_VIEW_FIT_FIRST + 3, AutoFitPresetPadding, true, 20},
        {ID_VIEW_FIT_OTHERS - 1, AutoFitPresetPadding, true, 100},
        {ID_VIEW_FIT_OTHERS, AutoFitPresetPadding, false, 0},  // asks instead
    };
    for (const Case& c : cases) {
        // No row expects -12345, so a lookup that returns true without writing its output fails
        // the comparison below. After a false return the output is not compared.
        int32_t v = -12345;
        EXPECT_EQ(c.get(p, c.id, v), c.ok) << c.id;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.id;
        }
    }
    // The last rotate and opacity entries are the remembered values, so the 17 and 12 include
    // them. A change in a table's length stops the build here until the rows above are looked at
    // again.
    static_assert(kRotatePresetCount == 17 && kOpacityPresetCount == 12 && kAutoFitPresetCount == 12);
}

TEST(DocumentPresets, MirrorAndRotateAngles) {
    struct Case {
        int id;
        float y, x;
    };
    // From A_y = 10, A_x = 20.
    const Case cases[] = {
        {ID_EDIT_H_MIRROR, -10, 160},
        {ID_EDIT_V_MIRROR, 170, -20},
        {ID_EDIT_ROTATE_CW, 100, 110},
        {ID_EDIT_ROTATE_CCW, -80, -70},
    };
    // A horizontal mirror gives -y and 180 - x, so 10, 20 becomes -10, 160; a vertical one gives
    // 180 - y and -x. The rotations add 90 to both angles or subtract it from both.
    for (const Case& c : cases) {
        float y = 10, x = 20;
        ASSERT_TRUE(MirrorRotateAngles(c.id, y, x));
        EXPECT_FLOAT_EQ(y, c.y) << c.id;
        EXPECT_FLOAT_EQ(x, c.x) << c.id;
    }
    // An id that is neither a mirror nor a rotation returns false and leaves y at 10.
    float y = 10, x = 20;
    EXPECT_FALSE(MirrorRotateAngles(ID_EDIT_GROUP, y, x));
    EXPECT_EQ(y, 10);

    // Two mirrors of one direction give the angles back; several items start from 0, 0.
    for (int id : {ID_EDIT_H_MIRROR, ID_EDIT_V_MIRROR}) {
        float ay = 33.5f, ax = -12.25f;
        MirrorRotateAngles(id, ay, ax);
        MirrorRotateAngles(id, ay, ax);
        EXPECT_FLOAT_EQ(ay, 33.5f);
        EXPECT_FLOAT_EQ(ax, -12.25f);
    }
    float my = 0, mx = 0;
    MirrorRotateAngles(ID_EDIT_H_MIRROR, my, mx);
    EXPECT_FLOAT_EQ(my, 0);
    EXPECT_FLOAT_EQ(mx, 180);
}

TEST(DocumentPresets, StageSizeTextKeepsDigitsAndSaturates) {
    struct Case {
        const char* text;
        int32_t size;
    };
    // Digits are joined across other characters, so "1,200 px" reads as 1200, and the result is
    // held to 10..2880. Text without digits ends at the lower bound.
    const Case cases[] = {
        {"1,200 px", 1200},
        {"5", 10},
        {"", 10},
        {"px", 10},
        {"2880", 2880},
        {"2881", 2880},
        {"99999", 2880},
        {"99999999999", 2880},         // past 32 bits: must not wrap into range
        {"4294968296", 2880},          // 2^32 + 1000 would wrap to 1000 in 32 bits
        {"18446744073709552616", 2880},  // 2^64 + 1000 would wrap to 1000 in 64 bits
        {"-640", 640},                 // the sign is not a digit
        {"0000640", 640},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseStageSizeText(c.text), c.size) << '"' << c.text << '"';
}

TEST(DocumentPresets, OpacityCheckRemembersAndChecksOneItem) {
    DocumentPresets p;
    // 35 % is no preset: only "More..." is checked and it remembers 35.
    EXPECT_EQ(CheckOpacityPreset(p, OpacityPercentOf(0.35)), kOpacityPresetCount - 1);
    EXPECT_EQ(p.RememberedOpacity(), 35);
    // The check and the lookup meet only in p: the 35 stored by the check comes back through the
    // last opacity id.
    int32_t more = 0;
    ASSERT_TRUE(OpacityPresetPercent(p, ID_EDIT_OPACITY_LAST, more));
    EXPECT_EQ(more, 35);

    // Item 5 is the 50 % preset, and a match with a preset replaces the remembered 35 too.
    EXPECT_EQ(CheckOpacityPreset(p, OpacityPercentOf(0.5)), 5);
    EXPECT_EQ(p.RememberedOpacity(), 50);
    // 0 % checks the preset "0", not the remembered "More..." entry.
    EXPECT_EQ(CheckOpacityPreset(p, OpacityPercentOf(0.0)), 10);

    struct Case {
        double alpha;
        int32_t percent;
    };
    // Percentages round to nearest, so 99.4 gives 99 and 99.5 gives 100. There is no cap at 100,
    // but a product too large for 32 bits saturates.
    const Case cases[] = {{1.0, 100}, {0.994, 99}, {0.995, 100}, {0.0, 0}, {2.0, 200}, {1e300, INT32_MAX}};
    for (const Case& c : cases) EXPECT_EQ(OpacityPercentOf(c.alpha), c.percent) << c.alpha;
}

TEST(DocumentPresets, MoreDialogsRotateTreatsZeroAsCancelOpacityAppliesIt) {
    DocumentPresets p;
    // The accessors return references, so the test can seed them; two different values would
    // reveal a dialog writing to the wrong one.
    p.RememberedRotate() = 33;
    p.RememberedOpacity() = 44;
    EXPECT_FALSE(TakeRotateDialogValue(p, true, 0));
    EXPECT_FALSE(TakeRotateDialogValue(p, false, 20));
    EXPECT_EQ(p.RememberedRotate(), 33);
    EXPECT_TRUE(TakeRotateDialogValue(p, true, -179));
    EXPECT_EQ(p.RememberedRotate(), -179);
    // An angle past the range is accepted and clamped, 500 to 180, not refused or wrapped to 140.
    EXPECT_TRUE(TakeRotateDialogValue(p, true, 500));
    EXPECT_EQ(p.RememberedRotate(), 180);

    EXPECT_FALSE(TakeOpacityDialogValue(p, false, 20));
    EXPECT_EQ(p.RememberedOpacity(), 44);
    EXPECT_TRUE(TakeOpacityDialogValue(p, true, 0));
    // Starting from -1 shows that the 0 was really written by the lookup.
    int32_t v = -1;
    ASSERT_TRUE(OpacityPresetPercent(p, ID_EDIT_OPACITY_LAST, v));
    EXPECT_EQ(v, 0);
    // Here 250 is cut to 100, while OpacityPercentOf lets 200 through.
    EXPECT_TRUE(TakeOpacityDialogValue(p, true, 250));
    EXPECT_EQ(p.RememberedOpacity(), 100);
}

TEST(DocumentPresets, SelectionInfoText) {
    // 2019 twips is 100.95 pixels: shown as 100; angles truncated toward zero.
    SelectionInfoInput in{false, 1, 2019, -39, 4000, 1999, 45.9f, -10.5f};
    // At 20 twips to the pixel, -39 is -1.95 and shows as -1, where rounding down would give -2;
    // likewise 1999 is 99.95 and shows as 99.
    EXPECT_EQ(SelectionInfoText(in), std::string("X: 100   Y: -1   Width: 200   Height: 99   Skew H: 45   Skew V: -10"));
    in.selectedCount = 0;
    // An empty string is still a value and differs from the missing one expected at the end, so
    // callers must tell the two apart.
    EXPECT_EQ(SelectionInfoText(in), std::string());
    in.selectedCount = 2;
    EXPECT_EQ(SelectionInfoText(in), std::string());
    in.previewRunning = true;  // frozen: the pane keeps what it showed
    EXPECT_FALSE(SelectionInfoText(in).has_value());
}

}  // namespace
