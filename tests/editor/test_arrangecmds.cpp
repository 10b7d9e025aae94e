// Arrange, group and transform commands: z-order, group and ungroup, the swap commands and the
// two stage commands.

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>

#include "editor/arrangecmds.h"
#include "editor/instancecmds.h"
#include "tests/editor/command_fixture.h"

namespace {

class ArrangeCmdTest : public CommandTest {
public:
    // The document's bytes with the symbol counter left out (group and ungroup advance it on
    // purpose, also across undo).
    std::vector<uint8_t> StableBytes()
    {
        // The counter is zero only while the bytes are taken. The real value goes back at once,
        // because the next group takes its name from it.
        const uint32_t counter = lib->GetSymbolCounter();
        lib->SetSymbolCounter(0);
        auto b = Bytes();
        lib->SetSymbolCounter(counter);
        return b;
    }
    // Needs at least one entry at the history's current position: GetCurrent is cast to an index
    // without a check, so a negative value would turn into a huge one.
    uint32_t LastName()
    {
        const TCommands& h = ed->GetCommands();
        return h.GetCommand(static_cast<size_t>(h.GetCurrent()))->GetNameId();
    }
};

struct ZOrderCase {
    const char* name;
    const char* selected;  // letters of the selected keys, A bottom
    int op;                // 0 Bring Forward, 1 Bring To Front, 2 Send Backward, 3 Send To Back
    const char* expected;  // the order afterwards, bottom to top
};

TEST_F(ArrangeCmdTest, ZOrderTable)
{
    // A single step moves each selected key past its neighbour, selected or not, and a key already
    // at the end stays. Forward with all four, worked from the top down: D stays, C passes D
    // (ABDC), B passes D (ADBC), A passes D (DABC). Going all the way keeps the selected keys in
    // their document order whatever order they were picked in, so D C to back gives CDAB and not
    // DCAB.
    const ZOrderCase cases[] = {
        {"forward B D", "BD", 0, "ACBD"},     {"to front B D", "BD", 1, "ACBD"},
        {"to back B D", "BD", 3, "BDAC"},     {"backward A B", "AB", 2, "BACD"},
        {"forward C D", "CD", 0, "ABDC"},     {"backward B D", "BD", 2, "BADC"},
        {"to front A", "A", 1, "BCDA"},       {"to back D C", "DC", 3, "CDAB"},
        {"forward all", "ABCD", 0, "DABC"},   {"to front all", "DCBA", 1, "ABCD"},
    };
    kepFrameClip* clip = Clip(0);
    std::vector<kepCharacterKey*> keys;
    for (int i = 0; i < 4; ++i)
        keys.push_back(Place(0, i * 100, 0));
    const auto bytes = Bytes();
    // Each letter stands for a key's place in the creation order, found by pointer, so it stays
    // with the key while the clip's order changes.
    const auto letters = [&] {
        std::string s;
        for (kepCharacterKey* k : Order(clip))
            s += static_cast<char>('A' + (std::find(keys.begin(), keys.end(), k) - keys.begin()));
        return s;
    };
    for (const ZOrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<kepCharacterKey*> sel;
        for (const char* p = c.selected; *p != '\0'; ++p)
            sel.push_back(keys[static_cast<size_t>(*p - 'A')]);
        const kepCharacterList list = KeysList(sel);
        TCommandPtr cmd;
        // The second argument picks the distance: 0 for one step, 1 for all the way.
        if (c.op < 2)
            cmd = std::make_unique<CCmdBringToFront>(list, c.op == 1 ? 1 : 0);
        else
            cmd = std::make_unique<CCmdSendToBack>(list, c.op == 3 ? 1 : 0);
        // Indexed by op. One class reports two name ids, so the id has to follow the distance flag
        // as well as the direction.
        const std::array<uint32_t, 4> names{185, 186, 183, 184};
        EXPECT_EQ(cmd->GetNameId(), names[static_cast<size_t>(c.op)]);
        ASSERT_TRUE(Do(std::move(cmd)));
        EXPECT_EQ(letters(), c.expected);
        // Kept so that redo can be held against the first run byte for byte, not just by the order
        // of the letters.
        const auto after = Bytes();
        ASSERT_TRUE(Undo());
        EXPECT_EQ(letters(), "ABCD");
        EXPECT_EQ(Bytes(), bytes);
        ASSERT_TRUE(Redo());
        EXPECT_EQ(Bytes(), after);
        // Puts the clip back to ABCD, the order from which the next case's expected string is
        // worked out.
        ASSERT_TRUE(Undo());
    }
    // Nothing but parts or an empty list: no entry.
    EXPECT_FALSE(Do(std::make_unique<CCmdBringToFront>(kepCharacterList(), 1)));
    EXPECT_FALSE(Do(std::make_unique<CCmdSendToBack>(kepCharacterList(), 0)));
}

TEST_F(ArrangeCmdTest, ZOrderGroupsPerFrameClipInAscendingOrder)
{
    kepCharacterKey* a0 = Place(0, 0, 0);
    kepCharacterKey* a1 = Place(0, 0, 0);
    kepCharacterKey* b0 = Place(1, 0, 0);
    kepCharacterKey* a2 = Place(0, 0, 0);
    // The list is out of order, mixes two clips and names a2 twice. The result must hold each
    // index once and ascending, 0, 1, 2 for a list that gives 2, 0, 2, 1, with b0 under its own
    // clip, where it has index 0.
    const TZOrderGroups groups = BuildZOrderGroups(KeysList({a2, b0, a0, a2, a1}));
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].first, Clip(0));
    EXPECT_EQ(groups[0].second, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(groups[1].first, Clip(1));
    EXPECT_EQ(groups[1].second, (std::vector<int32_t>{0}));
}

TEST_F(ArrangeCmdTest, GroupOfAKeyAndAPartCentresOnTheSelection)
{
    kepShape* drawing = Drawing();
    kepCharacterKey* key = Place(0, 0, 0);  // (0, 0)-(1000, 1000)
    key->SetSelected(true);
    // A part of the frame's drawing next to the key, so the selection mixes both kinds and spans
    // (0, 0)-(3000, 1000), with its centre at (1500, 500).
    drawing->Attach(SolidRect(RECT{2000, 0, 3000, 1000}));
    ed->OnSelectionChanged();
    ASSERT_EQ(ed->GetSelection().size(), 2u);
    const auto bytes = StableBytes();
    const size_t objects = lib->GetCount();
    const uint32_t counter = lib->GetSymbolCounter();
    ClearAll();

    ASSERT_TRUE(GroupSelection());
    EXPECT_EQ(HistoryCount(), 1u);
    EXPECT_EQ(LastName(), 187u);
    ASSERT_EQ(lib->GetCount(), objects + 1);
    auto* group = dynamic_cast<kepMCObj*>(lib->GetAt(objects));
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(group->IsKindOf(kepObjGroup));
    // The name uses the advanced counter, so a counter of 4 gives "Symbol 5".
    EXPECT_EQ(group->name, "Symbol " + std::to_string(counter + 1));
    kepFrameClip* f = group->GetMovieClip()->layers[0]->GetFrameClip(0);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->keys.size(), 1u);
    // Children are stored relative to the selection's centre (1500, 500). The key at (0, 0)
    // therefore gets -1500, -500, and the part's left and right edges 2000 and 3000 become 500 and
    // 1500 below.
    EXPECT_EQ(f->keys[0]->matrix.TranslateX, -1500);
    EXPECT_EQ(f->keys[0]->matrix.TranslateY, -500);
    ASSERT_NE(f->GetShape(), nullptr);
    RECT sb{};
    kepTransformSpec spec;
    spec.mode = BoundsMode::ExactWithStrokes;
    f->GetShape()->GetBounds(sb, spec);
    EXPECT_EQ(sb.left, 500);
    EXPECT_EQ(sb.top, -500);
    EXPECT_EQ(sb.right, 1500);
    EXPECT_EQ(sb.bottom, 500);
    // The old key and the part are gone; the one new instance sits at the centre, selected.
    ASSERT_EQ(Clip(0)->keys.size(), 1u);
    kepCharacterKey* instance = Clip(0)->keys[0].get();
    EXPECT_EQ(instance->GetObject(), group);
    // The instance carries the centre that was taken off the children, so the two offsets cancel
    // and nothing moves on the stage.
    EXPECT_EQ(instance->matrix, Translate(1500, 500));
    EXPECT_TRUE(Selected(instance));
    EXPECT_TRUE(drawing->Attached().empty());
    // One "Select" for the whole edit; the editor is unlocked again.
    EXPECT_EQ(selectHeard.heard.size(), 1u);
    EXPECT_EQ(ed->GetRedrawLockCount(), 0);
    // The order matters as well as the set. These are the three kinds on which the failure test
    // further down interrupts a group, one after the other.
    EXPECT_EQ(movieHeard.Kinds(), (std::vector<int32_t>{1, 8, 7}));
    const auto grouped = StableBytes();

    ASSERT_TRUE(Undo());
    EXPECT_EQ(StableBytes(), bytes);
    EXPECT_EQ(lib->GetCount(), objects);
    ASSERT_TRUE(Redo());
    EXPECT_EQ(StableBytes(), grouped);

    // Ungroup: the children come back on top of the current frame clip, where they were.
    Place(0, 9000, 9000);  // another key, above the group's instance
    // Still the pointer taken before undo and redo, so the test relies on redo putting back the
    // same key object and not a copy. The newly placed key is deselected, and OnSelectionChanged
    // makes the editor take up the changed marks, which must leave the instance as the one
    // selected character.
    instance->flags |= 1;
    Clip(0)->keys.back()->SetSelected(false);
    ed->OnSelectionChanged();
    ASSERT_EQ(ed->GetSelection().size(), 1u);
    ClearAll();
    ASSERT_TRUE(UngroupSelection());
    EXPECT_EQ(LastName(), 152u);
    ASSERT_EQ(Clip(0)->keys.size(), 2u);  // the other key, then the former child
    // The child's offset and the instance's position add up again: -1500 + 1500 and -500 + 500. In
    // the same way the part's edges 500 and 1500 return to 2000 and 3000.
    EXPECT_EQ(Clip(0)->keys[1]->matrix, Translate(0, 0));
    EXPECT_TRUE(Selected(Clip(0)->keys[1].get()));
    ASSERT_NE(Clip(0)->GetShape(), nullptr);
    ASSERT_EQ(Clip(0)->GetShape()->Attached().size(), 1u);
    RECT pb{};
    Clip(0)->GetShape()->Attached()[0]->GetBounds(pb, spec);
    EXPECT_EQ(pb.left, 2000);
    EXPECT_EQ(pb.right, 3000);
    EXPECT_EQ(lib->GetCount(), objects + 1);  // the group object stays in the library
    EXPECT_EQ(selectHeard.heard.size(), 1u);
    ASSERT_TRUE(Undo());
    // Ungroup gave the frame a drawing to hold the part. Undo has to take that drawing away too,
    // not merely empty it.
    EXPECT_EQ(Clip(0)->GetShape(), nullptr);
    EXPECT_EQ(Clip(0)->keys.size(), 2u);
    EXPECT_EQ(Clip(0)->keys[0].get(), instance);
}

TEST_F(ArrangeCmdTest, GroupAndUngroupDoNothingOutsideTheirCases)
{
    kepCharacterKey* key = Place(0, 0, 0);
    SelectOnly({key});
    EXPECT_FALSE(GroupSelection());  // one character
    // A symbol is neither a group nor a drawn object.
    kepObj* symbol = lib->Add(std::make_unique<kepMCObj>(kepObjSymbol));
    kepCharacterKey* s = Clip(0)->AddInstance(symbol, kepMatrix(), kepCxform(), 0, nullptr);
    // The key is selected alone, so the kind of its object is the only reason left for a refusal.
    SelectOnly({s});
    EXPECT_FALSE(UngroupSelection());
    SelectOnly({});
    EXPECT_FALSE(GroupSelection());
    EXPECT_FALSE(UngroupSelection());
    // A group whose first frame clip is empty.
    kepObj* empty = lib->Add(std::make_unique<kepMCObj>(kepObjGroup));
    kepCharacterKey* g = Clip(0)->AddInstance(empty, kepMatrix(), kepCxform(), 0, nullptr);
    // There is nothing to bring out of such a group, so the call must refuse and not simply remove
    // the instance.
    SelectOnly({g});
    EXPECT_FALSE(UngroupSelection());
    // A refused call returns false without a history entry, and a redraw lock it might have taken
    // on the way must be released again, or the editor would stop drawing.
    EXPECT_EQ(HistoryCount(), 0u);
    EXPECT_EQ(ed->GetRedrawLockCount(), 0);
}

TEST_F(ArrangeCmdTest, SwapCommandsExchangeAndNotifyTransform)
{
    kepCharacterKey* key = Place(0, 0, 0);
    const auto bytes = Bytes();
    ClearAll();
    // The command takes the complete new matrix, not a change to the old one. The key starts at
    // (0, 0), so only the undo and redo comparisons below show that the old value was kept.
    ASSERT_TRUE(Do(std::make_unique<CCmdTransformCharacterKey>(key, Translate(40, 60))));
    EXPECT_EQ(key->matrix, Translate(40, 60));
    kepCxform tint;
    tint.RedMult = 0.5f;
    tint.AlphaAdd = -20;
    ASSERT_TRUE(Do(std::make_unique<CCmdChangeCxform>(key, kepCharacterKey::kColorAdvanced, tint)));
    EXPECT_EQ(key->cxform, tint);
    EXPECT_EQ(key->colorMode, kepCharacterKey::kColorAdvanced);
    ASSERT_TRUE(Do(std::make_unique<CCmdChangeTransformOrigin>(key, POINT{7, 9})));
    EXPECT_EQ(key->centreX, 7);
    EXPECT_EQ(key->centreY, 9);
    // One notification for each command, whichever of the matrix, the colour transform or the
    // origin it changed.
    EXPECT_EQ(transformHeard.heard.size(), 3u);
    const auto after = Bytes();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(Undo());
    EXPECT_EQ(Bytes(), bytes);
    // Undo notifies as well: three from the edits and three from the undos make six. Listeners
    // would otherwise go on showing the values that were taken back.
    EXPECT_EQ(transformHeard.heard.size(), 6u);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(Redo());
    EXPECT_EQ(Bytes(), after);

    kepShape* drawing = Drawing();
    ASSERT_TRUE(Do(std::make_unique<CCmdTransformShape>(drawing, Translate(5, 5))));
    EXPECT_EQ(drawing->transform, Translate(5, 5));
    ASSERT_TRUE(Undo());
    EXPECT_EQ(drawing->transform, kepMatrix());
}

TEST_F(ArrangeCmdTest, AutoSizeMovesKeysToTheMarginAndSizesTheStage)
{
    kepCharacterKey* a = Place(0, 400, 600);   // (400, 600)-(1400, 1600)
    kepCharacterKey* b = Place(1, 1400, 600);  // (1400, 600)-(2400, 1600)
    Drawing();                                  // not measured, not moved
    const auto bytes = Bytes();
    ClearAll();
    // The margin is in pixels and the bounds in twips, 20 to the pixel. The command measures the
    // content when it is built, so the bounds can be read before it runs.
    auto cmd = std::make_unique<CCmdMovieAutoSize>(*settings, 10);
    EXPECT_EQ(cmd->GetContentBounds().left, 400);
    EXPECT_EQ(cmd->GetContentBounds().right, 2400);
    ASSERT_TRUE(Do(std::move(cmd)));
    // The margin of 10 pixels is 200 twips, and the content's corner (400, 600) has to land there.
    // Every key moves by the same -200, -400, so b goes from 1400 to 1200 and the distance between
    // the two is kept.
    EXPECT_EQ(a->matrix.TranslateX, 200);
    EXPECT_EQ(a->matrix.TranslateY, 200);
    EXPECT_EQ(b->matrix.TranslateX, 1200);
    // Content of 2000 by 1000 twips is 100 by 50 pixels. A margin of 10 on both sides gives 120 by
    // 70.
    EXPECT_EQ(settings->canvasWidth, 120);
    EXPECT_EQ(settings->canvasHeight, 70);
    EXPECT_EQ(ed->GetStageSize().x, 120);
    EXPECT_EQ(ed->GetStageSize().y, 70);
    ASSERT_EQ(mainMovieHeard.heard.size(), 1u);
    // The argument is the settings object itself, so a listener can read the new size straight
    // from it.
    EXPECT_EQ(mainMovieHeard.heard[0], reinterpret_cast<NotifyArg>(settings.get()));
    ASSERT_TRUE(Undo());
    EXPECT_EQ(Bytes(), bytes);
    EXPECT_EQ(settings->canvasWidth, 550);
    EXPECT_EQ(settings->canvasHeight, 400);
}

TEST_F(ArrangeCmdTest, AutoSizeStoresTheSizeTheStageCanShow)
{
    struct Case {
        int32_t margin;
        int32_t x;  // one key at (x, 0) when >= 0
        int32_t width, height;
    } const cases[] = {
        {3, -1, 10, 10},               // no keys: 2 · margin, at least 10
        {20, -1, 40, 40},              // no keys, a wider margin
        {0, 0, 50, 50},                // the 1000-twip square alone
        {10, 5000000, 2880, 70},       // wider than the stage can be
        {100000, 0, 2880, 2880},       // an absurd margin
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.margin);
        // Keys left by the previous case would count towards the content bounds, so every layer is
        // emptied first.
        for (auto& layer : scene->layers)
            layer->clips[0]->keys.clear();
        if (c.x >= 0) {
            kepCharacterKey* k = Place(0, 0, 0);
            // x acts as a width here: the key stays at (0, 0) and its 1000-twip square is
            // stretched to x twips. 5000000 gives a scale of 5000 and 250000 pixels, far beyond
            // the limit of 2880, while the height stays 50 + 2 · 10 = 70. For x = 0 the scale is
            // 1, not a key without width.
            k->matrix.ScaleX = c.x > 0 ? float(c.x) / 1000.0f : 1.0f;
        }
        ASSERT_TRUE(Do(std::make_unique<CCmdMovieAutoSize>(*settings, c.margin)));
        EXPECT_EQ(settings->canvasWidth, c.width);
        EXPECT_EQ(settings->canvasHeight, c.height);
        EXPECT_EQ(ed->GetStageSize().x, c.width);
        ASSERT_TRUE(Undo());
        // The undone command could still be redone, yet the next round destroys the keys directly.
        // Emptying the history keeps no entry that refers to them.
        ed->GetCommands().Clear();
    }
}

TEST_F(ArrangeCmdTest, MoviePropertiesSwapBackgroundAndSize)
{
    ASSERT_TRUE(Do(std::make_unique<CCmdChangeMovieProp>(*settings, 0x00FF00, 300, 200)));
    EXPECT_EQ(settings->background, 0x00FF00);
    EXPECT_EQ(settings->canvasWidth, 300);
    // The editor holds its own reference colour and stage size, so both must follow the settings
    // and not just the stored fields.
    EXPECT_EQ(ed->GetReferenceColor(), 0x00FF00u);
    EXPECT_EQ(ed->GetStageSize().y, 200);
    EXPECT_EQ(mainMovieHeard.heard.size(), 1u);
    ASSERT_TRUE(Undo());
    EXPECT_EQ(settings->background, -1);
    EXPECT_EQ(settings->canvasWidth, 550);
    EXPECT_EQ(settings->canvasHeight, 400);
}

}  // namespace

namespace {

// Throws the first time it hears the change kind it waits for.
class ThrowingMovieObserver : public CObserver {
public:
    explicit ThrowingMovieObserver(int32_t kind) : kind_(kind) {}
    void Update(NotifyArg arg) override
    {
        // The notification passes the change object's address as a plain integer argument, hence
        // the cast. It fits only the change-movie subject, so the observer must not be attached to
        // another one.
        if (!thrown_ && reinterpret_cast<CSubjectChangeMovie*>(arg)->GetKind() == kind_) {
            // Set before the throw, so that a later notification of the same kind, for instance
            // while the edit is being taken back, passes through.
            thrown_ = true;
            throw std::runtime_error("observer failed");
        }
    }

private:
    int32_t kind_;
    bool thrown_ = false;
};

TEST_F(ArrangeCmdTest, GroupThatFailsHalfWayLeavesTheDocumentAndLocksAsTheyWere)
{
    // The kinds a successful group sends, in its order, so the edit is cut off at an early, a
    // middle and a late point.
    for (int32_t failing : {1, 8, 7}) {
        SCOPED_TRACE(failing);
        for (auto& layer : scene->layers)
            layer->clips[0]->keys.clear();
        kepCharacterKey* a = Place(0, 0, 0);
        kepCharacterKey* b = Place(0, 2000, 0);
        SelectOnly({a, b});
        const auto bytes = StableBytes();
        const size_t objects = lib->GetCount();
        ThrowingMovieObserver thrower(failing);
        FindSubject(kSubjectChangeMovie)->Attach(&thrower);
        faults.clear();
        EXPECT_FALSE(GroupSelection());
        // The thrower lives on this round's stack. It has to leave the subject before the round
        // ends, or the next notification would call a dead object.
        FindSubject(kSubjectChangeMovie)->Detach(&thrower);
        EXPECT_EQ(StableBytes(), bytes);
        // The group object may already have entered the library when the observer throws, so the
        // count shows that it was taken out again.
        EXPECT_EQ(lib->GetCount(), objects);
        EXPECT_EQ(HistoryCount(), 0u);
        EXPECT_EQ(ed->GetRedrawLockCount(), 0);
        // The repaint lock is checked beside the redraw lock: either one left behind by the
        // exception would keep the view from updating after the failure.
        EXPECT_EQ(ed->GetRepaintLockCount(), 0);
        EXPECT_EQ(faults.size(), 1u);  // reported, not passed on
        // The editor works on: grouping now succeeds.
        EXPECT_TRUE(GroupSelection());
        // The successful group leaves an entry that refers to this round's keys, which the next
        // round destroys.
        ed->GetCommands().Clear();
    }
}

}  // namespace

// A drawn object (a shape clip) breaks apart into the frame's drawing: its shape, placed by the
// instance's matrix, becomes a selected part of the frame's drawing and the instance goes, in one
// step that undo takes back.
TEST_F(ArrangeCmdTest, BreakApartOfAShapeClipGivesItsDrawingToTheFrame)
{
    kepCharacterKey* key = Place(0, 3000, 1000);
    // The square of 1000 twips is doubled in width and then moved: 0 · 2 + 3000 = 3000 and 1000 ·
    // 2 + 3000 = 5000 across, 1000 to 2000 down. A result that used only the position would end at
    // 4000.
    key->matrix = kepMatrix(2.0f, 1.0f, 0.0f, 0.0f, 3000, 1000);
    SelectOnly({key});
    const auto bytes = StableBytes();
    const size_t objects = lib->GetCount();
    ClearAll();
    const size_t steps = HistoryCount();
    ASSERT_TRUE(UngroupSelection());
    // The same name id as for ungrouping, since UngroupSelection serves both cases.
    EXPECT_EQ(LastName(), 152u);
    EXPECT_EQ(HistoryCount(), steps + 1);
    EXPECT_TRUE(Clip(0)->keys.empty());
    ASSERT_NE(Clip(0)->GetShape(), nullptr);
    ASSERT_EQ(Clip(0)->GetShape()->Attached().size(), 1u);
    ASSERT_EQ(ed->GetSelection().size(), 1u);
    // The selection must now hold the new part. The key that was selected before has left the
    // frame.
    EXPECT_EQ(ed->GetSelection()[0]->kind, kepCharacter::kShape);
    RECT b{};
    kepTransformSpec spec;
    spec.mode = BoundsMode::ExactWithStrokes;
    Clip(0)->GetShape()->Attached()[0]->GetBounds(b, spec);
    EXPECT_EQ(b.left, 3000);
    EXPECT_EQ(b.right, 5000);  // twice as wide
    EXPECT_EQ(b.top, 1000);
    EXPECT_EQ(b.bottom, 2000);
    EXPECT_EQ(lib->GetCount(), objects);  // the shape clip stays in the library
    const auto broken = StableBytes();
    ASSERT_TRUE(Undo());
    EXPECT_EQ(StableBytes(), bytes);
    // The frame had no drawing before, so undo removes the one that was made for the part.
    EXPECT_EQ(Clip(0)->GetShape(), nullptr);
    ASSERT_TRUE(Redo());
    EXPECT_EQ(StableBytes(), broken);
}
