// Align and the format painter over the small document.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "canvas/align.h"
#include "canvas/formatpainter.h"
#include "canvas/textformat.h"
#include "geometry/styles.h"
#include "platform/vk.h"
#include "tests/canvas/canvas_fixture.h"
#include "tests/text/font_fixtures.h"
#include "text/effects.h"
#include "text/textobj.h"
#include "timeline/frameclip.h"

namespace {

class AlignTest : public CanvasTest {
public:
    kepCharacterKey* PlaceObject(kepObj* obj, int32_t x, int32_t y)
    {
        kepCharacterKey* k = Clip(0)->AddInstance(obj, Translate(x, y), kepCxform(), 0, nullptr);
        ed->OnSelectionChanged();
        return k;
    }
    // Adds the keys to the selection one by one and does not clear it first; a test that selects a
    // second set calls UnselectAll before. The key listed last, which these tests also place last,
    // is the one AlignObjects takes as reference when none is flagged.
    void SelectAll(const std::vector<kepCharacterKey*>& keys)
    {
        ed->OnSelectionChanged();
        for (kepCharacterKey* k : keys) Select(k);
    }
};

// The three instances are of equal size, so left, right and centre share one expected x: a goes
// from 0 to 6000 and b from 2000 to 6000, while their y of 0 and 500 stays. The vertical
// operations mirror this with y 3000. Undo at the end of each round brings back the starting
// bytes, so the next operation begins from the same places and again leaves the history at steps +
// 1.
TEST_F(AlignTest, EveryOtherObjectMovesToTheReferenceInOneStep)
{
    struct Case {
        int32_t op;
        POINT a, b;  // the two moved objects' translations afterwards
    } cases[] = {
        {kAlignLeft, {6000, 0}, {6000, 500}},   {kAlignRight, {6000, 0}, {6000, 500}},
        {kAlignTop, {0, 3000}, {2000, 3000}},   {kAlignBottom, {0, 3000}, {2000, 3000}},
        {kAlignHCenter, {6000, 0}, {6000, 500}}, {kAlignVCenter, {0, 3000}, {2000, 3000}},
    };
    kepCharacterKey* a = Place(0, 0, 0);
    kepCharacterKey* b = Place(0, 2000, 500);
    kepCharacterKey* ref = Place(0, 6000, 3000);
    SelectAll({a, b, ref});
    const std::vector<uint8_t> before = Bytes();
    const size_t steps = HistoryCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        EXPECT_TRUE(AlignObjects(ed->GetSelection(), c.op));
        EXPECT_EQ(HistoryCount(), steps + 1);
        EXPECT_EQ((POINT{a->matrix.TranslateX, a->matrix.TranslateY}), c.a);
        EXPECT_EQ((POINT{b->matrix.TranslateX, b->matrix.TranslateY}), c.b);
        EXPECT_EQ((POINT{ref->matrix.TranslateX, ref->matrix.TranslateY}), (POINT{6000, 3000}));
        ed->GetCommands().Undo();
        EXPECT_EQ(Bytes(), before);
    }
}

// A lone key has nothing to be aligned to, and 9 is not an operation: both calls return false, and
// the first is shown to leave no step. With flag 0x2 on a, b moves from 2000 to 100 although b was
// selected last.
TEST_F(AlignTest, FlaggedKeyIsTheReferenceAndFewerThanTwoDoNothing)
{
    kepCharacterKey* a = Place(0, 100, 0);
    kepCharacterKey* b = Place(0, 2000, 0);
    Select(a);
    const size_t steps = HistoryCount();
    EXPECT_FALSE(AlignObjects(ed->GetSelection(), kAlignLeft));
    EXPECT_EQ(HistoryCount(), steps);
    Select(b);
    EXPECT_FALSE(AlignObjects(ed->GetSelection(), 9));
    a->flags |= 0x2;
    ed->OnSelectionChanged();
    EXPECT_TRUE(AlignObjects(ed->GetSelection(), kAlignLeft));
    EXPECT_EQ(b->matrix.TranslateX, 100);
    EXPECT_EQ(a->matrix.TranslateX, 100);
}

// Twice the centre offset is the difference of the edge sums: against a reference 1000 twips on a
// side, 1000 - 1001 = -1 across and 1000 - 1003 = -3 down. Halving toward zero gives 0 and -1;
// rounding down would give -1 and -2, one twip further each time.
TEST_F(AlignTest, CentreOffsetsTruncateTowardZero)
{
    kepMCObj* wide = lib->Add(std::make_unique<kepMCObj>(SolidRect(RECT{0, 0, 1001, 1003})));
    kepCharacterKey* w = PlaceObject(wide, 0, 0);
    kepCharacterKey* ref = Place(0, 0, 0);
    SelectAll({w, ref});
    EXPECT_TRUE(AlignObjects(ed->GetSelection(), kAlignHCenter));
    EXPECT_EQ(w->matrix.TranslateX, 0);  // (-1) / 2 = 0
    EXPECT_TRUE(AlignObjects(ed->GetSelection(), kAlignVCenter));
    EXPECT_EQ(w->matrix.TranslateY, -1);  // (-3) / 2 = -1

    // Centres further apart than 32 bits can count still line up.
    kepCharacterKey* far = Place(0, -2100000000, 0);
    // The centres lie 4,200,000,000 twips apart, above the signed 32-bit limit of 2,147,483,647,
    // so the difference needs a wider type even though the resulting translation fits in 32 bits.
    kepCharacterKey* farRef = Place(0, 2100000000, 0);
    // w and ref are still selected; left in, they would take part in this alignment too.
    ed->UnselectAll();
    SelectAll({far, farRef});
    EXPECT_TRUE(AlignObjects(ed->GetSelection(), kAlignHCenter));
    EXPECT_EQ(far->matrix.TranslateX, 2100000000);
}

// Two instances with different formats: the source, blue without a line and half transparent,
// covers x from 0 to 1000, and the target covers 3000 to 4000. That is why the tests press at
// (500, 500) for the one and (3500, 500) for the other.
class FormatTest : public AlignTest {
public:
    void SetUp() override
    {
        AlignTest::SetUp();
        // The target: a red square with a 40-twip green line.
        auto shape = std::make_unique<kepShape>();
        auto fill = std::make_unique<kepFillStyle>(kepFillSolid);
        fill->color = kepColor(255, 0, 0, 255);
        shape->MakeRect(RECT{0, 0, 1000, 1000}, std::move(fill), std::make_unique<kepLineStyle>(40, kepColor(0, 255, 0, 255)));
        lined = lib->Add(std::make_unique<kepMCObj>(std::move(shape)));
        source = Place(0, 0, 0);  // blue, no line
        target = PlaceObject(lined, 3000, 0);
        source->cxform.AlphaMult = 0.5f;
        source->colorMode = kepCharacterKey::kColorAlpha;
    }
    kepShape& TargetDrawing() { return *ShapeClipDrawing(target); }
    // The document bytes with every object's cached bounds taken afresh (the cache follows the
    // last bounds query, not the last change).
    std::vector<uint8_t> SettledBytes()
    {
        for (const auto& obj : lib->GetObjects()) {
            RECT r{};
            obj->GetBounds(&r);
        }
        return Bytes();
    }
    // Asks what the paths use, not what the style list holds: line index 0 stands for no line, and
    // a style that no path refers to does not count.
    static bool AnyLine(const kepShape& s)
    {
        for (const v2::Path* p = s.firstPath; p != nullptr; p = p->next)
            if (p->lineIndex != 0) return true;
        return false;
    }
    kepMCObj* lined = nullptr;
    kepCharacterKey* source = nullptr;
    kepCharacterKey* target = nullptr;
};

// RunFormatPainter takes its messages from the window's script: the move passes, the press on the
// target paints and ends the loop. The queued paint message is therefore still in the script
// afterwards, which is what the size of 1 checks.
TEST_F(FormatTest, ClickingATargetAppliesTheFormatAsOneStep)
{
    Select(source);
    const std::vector<uint8_t> before = SettledBytes();
    const size_t steps = HistoryCount();
    window.Queue(CM_MOUSEMOVE, 0, MakePointParam(10, 10));
    window.Queue(CM_LBUTTONDOWN, 0, PointParam(Px(3500, 500)));
    window.Queue(CM_PAINT);
    RunFormatPainter(*input);
    EXPECT_EQ(window.script.size(), 1u);
    EXPECT_EQ(HistoryCount(), steps + 1);
    kepShape& d = TargetDrawing();
    ASSERT_EQ(d.FillStyles().size(), 1u);
    EXPECT_EQ(d.FillStyles()[0]->color, kepColor(0, 0, 255, 255));
    EXPECT_FALSE(AnyLine(d));  // the source has no line: the target loses its own
    EXPECT_EQ(target->cxform.AlphaMult, 0.5f);
    EXPECT_TRUE(Selected(target));
    EXPECT_FALSE(Selected(source));
    EXPECT_EQ(input->GetFormatSource(), nullptr);
    ed->GetCommands().Undo();
    EXPECT_EQ(SettledBytes(), before);
}

// The pointer position comes from window.cursor, not from the message, whose low half is the hit
// code 1. Over the target the id is 142; over the source itself and over empty canvas it is 258.
TEST_F(FormatTest, TheCursorShowsWhereTheFormatWouldGo)
{
    input->SetFormatSource(source);
    window.cursor = Px(3500, 500);
    EXPECT_TRUE(Send(CM_SETCURSOR, 0, MakePointParam(1, 0)));
    window.cursor = Px(500, 500);
    EXPECT_TRUE(Send(CM_SETCURSOR, 0, MakePointParam(1, 0)));
    window.cursor = Px(9000, 9000);
    EXPECT_TRUE(Send(CM_SETCURSOR, 0, MakePointParam(1, 0)));
    EXPECT_EQ(window.cursorIds, (std::vector<int32_t>{142, 258, 258}));
    input->SetFormatSource(nullptr);
}

TEST_F(FormatTest, TheSourceItselfAndAMorphSourceAreOneStepEach)
{
    Select(source);
    const kepColor blue = ShapeClipDrawing(source)->FillStyles()[0]->color;
    size_t steps = HistoryCount();
    window.Queue(CM_LBUTTONDOWN, 0, PointParam(Px(500, 500)));
    RunFormatPainter(*input);
    EXPECT_EQ(HistoryCount(), steps + 1);
    EXPECT_TRUE(Selected(source));
    EXPECT_EQ(ShapeClipDrawing(source)->FillStyles()[0]->color, blue);

    // A morph-shape source hands its filters on only... and since its styles cannot be read,
    // nothing of it is applied: the target keeps its styles.
    kepObj* morph = lib->Add(std::make_unique<kepObj>(kepObjMorphShape));
    kepCharacterKey* m = PlaceObject(morph, 8000, 8000);
    ed->UnselectAll();
    Select(m);
    steps = HistoryCount();
    TObjectFormat format;
    // Capture refuses the morph, so PaintFormat gets false as its third argument where the
    // successful captures pass true. The step is still filed and the target still selected, with
    // the red fill and the line untouched.
    EXPECT_FALSE(TObjectFormat::Capture(m, format));
    EXPECT_TRUE(PaintFormat(m, &format, false, nullptr, target));
    EXPECT_EQ(HistoryCount(), steps + 1);
    EXPECT_EQ(TargetDrawing().FillStyles()[0]->color, kepColor(255, 0, 0, 255));
    EXPECT_TRUE(AnyLine(TargetDrawing()));
    EXPECT_TRUE(Selected(target));
}

// Here the red shape is the source and an empty text takes its format. The text starts without a
// line style, so after undo the pointer has to be null again.
TEST_F(FormatTest, TextTargetsTakeTheStylesAsTextCommands)
{
    kepText* text = lib->Add(std::make_unique<kepText>());
    kepCharacterKey* t = PlaceObject(text, 6000, 6000);
    TObjectFormat format;
    ASSERT_TRUE(TObjectFormat::Capture(target, format));
    ASSERT_NE(format.lineStyle, nullptr);
    const size_t steps = HistoryCount();
    EXPECT_TRUE(PaintFormat(target, &format, true, nullptr, t));
    EXPECT_EQ(HistoryCount(), steps + 1);
    ASSERT_NE(text->fillStyle, nullptr);
    EXPECT_EQ(text->fillStyle->color, kepColor(255, 0, 0, 255));
    ASSERT_NE(text->lineStyle, nullptr);
    EXPECT_EQ(text->lineStyle->width, 40u);
    ed->GetCommands().Undo();
    EXPECT_EQ(text->lineStyle, nullptr);
}

// Texts: the text half travels through the painter's seams (installed by RegisterEngine).
class TextFormatTest : public AlignTest {
public:
    void SetUp() override
    {
        // The base SetUp runs before the skip: GoogleTest still calls TearDown for a skipped test,
        // and that needs the input and the tools to exist.
        AlignTest::SetUp();
        if (!fonttest::FileExists(fonttest::kDejaVuSans)) GTEST_SKIP() << "DejaVu Sans is not installed";
    }
    kepText* MakeText(const std::u16string& content, bool bold, int32_t height)
    {
        kepFont* font = lib->GetFont(u"DejaVu Sans", bold, false);
        kepText* t = lib->Add(std::make_unique<kepText>());
        t->textType = kepTextEdit;
        t->editInfo.font = font;
        t->editInfo.height = height;
        t->editInfo.initialText = content;
        t->bounds = RECT{0, 0, 8000, 1200};
        // The content, font and bounds have to be set before these calls, which bring the layout,
        // the records and the effect clip into line with them, in that order.
        t->UpdateLayout();
        t->UpdateRecords();
        t->RebuildEffectClip();
        return t;
    }
    static void Bend(kepText* t, int32_t kind, int32_t parameter)
    {
        kepTextTrans holder;
        holder.SetEffect(CreateTextEffect(kind));
        holder.effect->parameter = parameter;
        // holder dies when this function returns, while the tests go on reading the text's effect,
        // so the text must not keep a pointer to holder.
        t->SetTextTrans(&holder);
        t->RebuildEffectClip();
    }
    std::vector<uint8_t> SettledBytes()
    {
        for (const auto& obj : lib->GetObjects()) {
            RECT r{};
            obj->GetBounds(&r);
        }
        return Bytes();
    }
};

TEST_F(TextFormatTest, SeamsAreInstalledAndOneStepCarriesEffectAndCharacterFormat)
{
    ASSERT_EQ(g_captureTextFormat, &CaptureTextFormat);
    ASSERT_EQ(g_applyTextFormat, &ApplyTextFormat);
    kepText* from = MakeText(u"Wavy", true, 600);
    Bend(from, kTextEffectWave, 35);
    kepText* onto = MakeText(u"Plain words", false, 400);
    kepCharacterKey* source = PlaceObject(from, 0, 0);
    kepCharacterKey* target = PlaceObject(onto, 0, 3000);
    Select(source);
    const std::vector<uint8_t> before = SettledBytes();
    const size_t steps = HistoryCount();

    TObjectFormat format;
    ASSERT_TRUE(TObjectFormat::Capture(source, format));
    TTextFormat text;
    ASSERT_TRUE(g_captureTextFormat(source, text));
    ASSERT_TRUE(PaintFormat(source, &format, true, &text, target));
    EXPECT_EQ(HistoryCount(), steps + 1);
    ASSERT_NE(onto->textTrans, nullptr);
    ASSERT_NE(onto->textTrans->effect, nullptr);
    EXPECT_EQ(onto->textTrans->effect->Kind(), kTextEffectWave);
    EXPECT_EQ(onto->textTrans->effect->parameter, 35);
    EXPECT_FALSE(onto->textTrans->matrices.empty());
    ASSERT_FALSE(onto->paragraphs.empty());
    for (const auto& p : onto->paragraphs)
        for (const auto& run : p->runs) {
            EXPECT_EQ(run->format.face, u"DejaVu Sans");
            EXPECT_EQ(run->format.bold, 1);
            EXPECT_EQ(run->format.size, 600);
        }
    EXPECT_TRUE(Selected(target));
    // The source's own effect is a copy: changing the target's leaves it alone.
    EXPECT_NE(onto->textTrans->effect.get(), from->textTrans->effect.get());

    // Undo, redo and undo again: the redo must rebuild the effect from the step itself, and the
    // second undo must reach the same bytes as the first.
    ASSERT_TRUE(ed->GetCommands().Undo());
    EXPECT_EQ(onto->textTrans, nullptr);
    EXPECT_EQ(SettledBytes(), before);
    ASSERT_TRUE(ed->GetCommands().Redo());
    ASSERT_NE(onto->textTrans, nullptr);
    EXPECT_EQ(onto->textTrans->effect->Kind(), kTextEffectWave);
    ASSERT_TRUE(ed->GetCommands().Undo());
    EXPECT_EQ(SettledBytes(), before);
}

// A source without an effect is a format too: painting it clears the target's arc, and undo brings
// the arc back.
TEST_F(TextFormatTest, AStraightSourceTakesTheTargetsEffectOffAndShapesCarryNoTextHalf)
{
    kepText* from = MakeText(u"Straight", false, 400);
    kepText* onto = MakeText(u"Bent", false, 400);
    Bend(onto, kTextEffectArc, 60);
    kepCharacterKey* source = PlaceObject(from, 0, 0);
    kepCharacterKey* target = PlaceObject(onto, 0, 3000);
    const std::vector<uint8_t> before = SettledBytes();
    TTextFormat text;
    ASSERT_TRUE(CaptureTextFormat(source, text));
    TObjectFormat format;
    ASSERT_TRUE(TObjectFormat::Capture(source, format));
    ASSERT_TRUE(PaintFormat(source, &format, true, &text, target));
    EXPECT_EQ(onto->textTrans, nullptr);
    ASSERT_TRUE(ed->GetCommands().Undo());
    ASSERT_NE(onto->textTrans, nullptr);
    EXPECT_EQ(onto->textTrans->effect->Kind(), kTextEffectArc);
    EXPECT_EQ(SettledBytes(), before);

    // A shape source has no text half; a shape target takes none.
    kepCharacterKey* shape = Place(0, 9000, 0);
    TTextFormat none;
    EXPECT_FALSE(CaptureTextFormat(shape, none));
    EXPECT_EQ(none.data, nullptr);
    auto group = std::make_unique<TCommandGroupX>(0);
    EXPECT_FALSE(ApplyTextFormat(*group, shape, text));
    EXPECT_EQ(group->GetCount(), 0u);
}

// In each case the painter stops without filing a step, consumes the script to its end and forgets
// its source. CM_QUIT differs in that it has to be the last message passed on, so that the
// painter's loop does not swallow it.
TEST_F(FormatTest, PainterEndsOnEscRightPressOutsidePressAndQuit)
{
    struct Case {
        std::vector<TLoopMessage> script;
        bool quitPassedOn;
    } cases[] = {
        {{{{CM_KEYDOWN, VK_ESCAPE}, true}}, false},
        {{{{CM_RBUTTONDOWN}, true}}, false},
        {{{{CM_NCLBUTTONDOWN}, false}}, false},
        {{{{CM_QUIT}, true}}, true},
        {{}, false},  // the application quits: no more messages
    };
    for (const Case& c : cases) {
        Select(source);
        const size_t steps = HistoryCount();
        window.script.assign(c.script.begin(), c.script.end());
        // Emptied for each round: the quit passed on in the fourth case would otherwise still be
        // there in the fifth, which expects none.
        window.passedOn.clear();
        RunFormatPainter(*input);
        EXPECT_TRUE(window.script.empty());
        EXPECT_EQ(HistoryCount(), steps);
        EXPECT_EQ(!window.passedOn.empty() && window.passedOn.back().msg.code == CM_QUIT, c.quitPassedOn);
        EXPECT_EQ(input->GetFormatSource(), nullptr);
    }
}

TEST_F(FormatTest, FillStylesByTheTargetsFillCount)
{
    // One fill: replaced in place, the map current again.
    kepShape& d = TargetDrawing();
    auto grad = std::make_unique<kepFillStyle>(kepFillLinearGradient);
    grad->gradient = std::make_unique<kepGradient>();
    {
        auto group = std::make_unique<TCommandGroupX>(0);
        // The test keeps owning grad and passes it again below, so the drawing must take a copy.
        SetShapeFillStyle(grad.get(), *group, &d);
        EXPECT_EQ(d.FillStyles().size(), 1u);
        EXPECT_EQ(d.FillStyles()[0]->type, static_cast<uint32_t>(kepFillLinearGradient));
        EXPECT_FALSE(d.IsDirty());
        // A gradient replacing a gradient keeps its placement.
        kepMatrix placed = d.FillStyles()[0]->gradientMatrix;
        SetShapeFillStyle(grad.get(), *group, &d);
        EXPECT_EQ(d.FillStyles()[0]->gradientMatrix.TranslateX, placed.TranslateX);
        // Null: the no-fill colour.
        SetShapeFillStyle(nullptr, *group, &d);
        EXPECT_EQ(d.FillStyles()[0]->color, kepColor(kNoFillRed, kNoFillGreen, kNoFillBlue, kNoFillAlpha));
        // The checks above already saw the changes, so the group's commands took effect as they
        // were added; DoCommand receives the group and ownership of it.
        ed->DoCommand(std::move(group));
    }
    // No fill at all: left alone.
    kepShape empty;
    auto group = std::make_unique<TCommandGroupX>(0);
    SetShapeFillStyle(grad.get(), *group, &empty);
    EXPECT_EQ(group->GetCount(), 0u);
    EXPECT_TRUE(empty.FillStyles().empty());
}

}  // namespace
