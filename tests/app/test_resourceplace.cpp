// Placing resource elements: a drop is one undo step that brings the selection back, a hover
// preview leaves the document and its history as they were, a replacement is one undo step.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/document/resourceplace.h"
#include "editor/instancecmds.h"
#include "tests/editor/command_fixture.h"

namespace {

// A resource element as a package gives it: a shape clip outside any library.
std::unique_ptr<kepMCObj> Element(const RECT& r, kepColor colour = kepColor(0, 128, 0, 255)) {
    // The caller owns the clip. The tests keep it alive and expect the document to hold a copy of
    // it.
    return std::make_unique<kepMCObj>(SolidRect(r, colour));
}

// A format capture that records what it is asked and renames the key through a command.
struct FormatLog {
    int captured = 0;
    int applied = 0;
    // Not owned: the key a format was last applied to.
    kepCharacterKey* key = nullptr;
};
// Global because CaptureRecording is a plain function and the formats it makes are handed over to
// the placement, out of the tests' reach. SetUp resets it for each fixture test.
FormatLog g_log;

// Leaves a visible mark on the key, so a test can tell whether the format's command ran and
// whether it was undone with the rest.
class RenameKey : public TCommand {
public:
    explicit RenameKey(kepCharacterKey* key) : key_(key) {}
    bool Execute() override {
        // Saved on each run, so a redo remembers the name the key has at that moment.
        old_ = key_->name;
        key_->name = "formatted";
        return TCommand::Execute();
    }
    bool Unexecute() override {
        key_->name = old_;
        return TCommand::Unexecute();
    }

private:
    kepCharacterKey* key_;
    std::string old_;
};

class RecordingFormat : public IResourceFormat {
public:
    // Adds a command instead of changing the key itself, so that undoing the group takes the
    // format back too.
    void Apply(kepCharacterKey* key, TCommandGroup& group) override {
        ++g_log.applied;
        g_log.key = key;
        group.Add(std::make_unique<RenameKey>(key));
    }
};

// Does not look at the key. The count of calls is what matters: it shows whether a format is
// captured once or again for each hover.
std::unique_ptr<IResourceFormat> CaptureRecording(kepCharacterKey*) {
    ++g_log.captured;
    return std::make_unique<RecordingFormat>();
}

class ResourcePlaceTest : public CommandTest {
public:
    void SetUp() override {
        CommandTest::SetUp();
        g_log = FormatLog{};
    }
    void TearDown() override {
        // A test may stop at a failed ASSERT with a preview still running. It has to end before
        // the base class tears down, because the placement, a member, lives on after TearDown.
        placement.PreviewInSelection(nullptr, false);
        CommandTest::TearDown();
    }
    CResourcePlacement placement;
    size_t LibraryCount() const { return lib->GetCount(); }
    // The centre of the key's object bounds under the key's matrix.
    static POINT PlacedCentre(const kepCharacterKey* key) {
        RECT b{};
        kepTransformSpec spec;
        spec.mode = BoundsMode::BoxWithStrokes;
        spec.matrix = key->matrix;
        key->GetObject()->GetBoundsWith(&b, &spec);
        return POINT{(b.left + b.right) / 2, (b.top + b.bottom) / 2};
    }
};

}  // namespace

TEST_F(ResourcePlaceTest, DropWithASelectionIsOneUndoThatRestoresTheSelection) {
    kepCharacterKey* a = Place(0, 0, 0);
    kepCharacterKey* b = Place(0, 3000, 0);
    SelectOnly({a, b});
    const auto element = Element(RECT{0, 0, 400, 200});
    // Taken after the two keys are placed, so the checks count only what the drop adds.
    const size_t history = HistoryCount(), objects = LibraryCount();
    InsertLibraryObjectAt(element.get(), 5000, 3000);
    // The library copy, the new key and the changed selection must share this one entry, or a
    // single undo would leave part of the drop behind.
    ASSERT_EQ(HistoryCount(), history + 1);
    ASSERT_EQ(Clip(0)->keys.size(), 3u);
    kepCharacterKey* placed = Clip(0)->keys.back().get();
    kepObj* copy = placed->GetObject();
    ASSERT_NE(copy, nullptr);
    // The library gets a copy; the element stays with its owner and can be dropped again.
    EXPECT_NE(copy, element.get());
    EXPECT_EQ(copy->GetLibrary(), lib);
    EXPECT_EQ(LibraryCount(), objects + 1);
    EXPECT_FALSE(copy->name.empty());
    // The element's centre (200, 100) lands on the drop point, which gives a translation of (4800,
    // 2900).
    EXPECT_EQ(placed->matrix, Translate(5000 - 200, 3000 - 100));
    EXPECT_TRUE(Selected(placed));
    EXPECT_FALSE(Selected(a));
    EXPECT_FALSE(Selected(b));
    EXPECT_EQ(ed->GetCurrentToolId(), 3);
    // The drop has to release as many redraw locks as it takes. The undo is held to the same rule
    // below.
    EXPECT_EQ(ed->GetRedrawLockCount(), 0);

    ASSERT_TRUE(Undo());
    EXPECT_EQ(Clip(0)->keys.size(), 2u);
    EXPECT_EQ(LibraryCount(), objects);
    EXPECT_TRUE(Selected(a));
    EXPECT_TRUE(Selected(b));
    EXPECT_EQ(ed->GetRedrawLockCount(), 0);
    ASSERT_TRUE(Redo());
    EXPECT_EQ(Clip(0)->keys.size(), 3u);
    // Redo repeats the change of selection as well as the new key.
    EXPECT_FALSE(Selected(a));
}

TEST_F(ResourcePlaceTest, DropWithoutSelectionOrFrameClip) {
    const auto element = Element(RECT{-100, -100, 101, 301});
    InsertLibraryObjectAt(element.get(), 0, 0);
    ASSERT_EQ(Clip(0)->keys.size(), 1u);
    // Centres in integer halves: (−100 + 101) / 2 = 0, (−100 + 301) / 2 = 100.
    EXPECT_EQ(Clip(0)->keys[0]->matrix, Translate(0, -100));
    EXPECT_EQ(HistoryCount(), 1u);
    // A null element, and then a missing current clip, must each be ignored: no key and no history
    // entry.
    InsertLibraryObjectAt(nullptr, 0, 0);
    keeper->SetCurrentClip(nullptr);
    InsertLibraryObjectAt(element.get(), 0, 0);
    keeper->SetCurrentClip(scene.get());
    EXPECT_EQ(HistoryCount(), 1u);
    EXPECT_EQ(Clip(0)->keys.size(), 1u);
}

TEST_F(ResourcePlaceTest, HoveringThreeAndLeavingRestoresTheModelAndHistory) {
    kepCharacterKey* key = Place(0, 2000, 1000);
    // Uneven scale, skew and the half alpha below make the comparison strict: a preview that
    // rebuilt the key from defaults could not give the same bytes back.
    key->matrix = kepMatrix(1.5f, 0.5f, 0.25f, -0.25f, 2000, 1000);
    key->cxform.AlphaMult = 0.5f;
    SelectOnly({key});
    placement.GetHooks().captureFormat = CaptureRecording;
    const std::vector<uint8_t> before = Bytes();
    const size_t history = HistoryCount(), objects = LibraryCount();
    const POINT centre = PlacedCentre(key);
    // One wide, one centred on its origin, one tall. They need different scales, so a fit that
    // started from the previous clone instead of the original would drift.
    const std::unique_ptr<kepMCObj> elements[] = {Element(RECT{0, 0, 400, 200}), Element(RECT{-50, -50, 50, 50}),
                                                  Element(RECT{0, 0, 10, 3000})};
    for (const auto& element : elements) {
        placement.PreviewInSelection(element.get(), true);
        EXPECT_TRUE(placement.IsPreviewActive());
        EXPECT_TRUE(ed->IsPreviewRunning());
        kepObj* shown = key->GetObject();
        ASSERT_NE(shown, nullptr);
        EXPECT_NE(shown, square);
        EXPECT_NE(shown, element.get());
        EXPECT_EQ(shown->GetLibrary(), lib);
        EXPECT_EQ(LibraryCount(), objects + 1);  // the earlier clone went
        EXPECT_EQ(key->cxform.AlphaMult, 0.5f);
        // Fitted on the remembered place.
        const POINT c = PlacedCentre(key);
        // Two units of play, since the bounds are whole numbers under a skewed matrix and the
        // centre is halved in integers.
        EXPECT_NEAR(c.x, centre.x, 2);
        EXPECT_NEAR(c.y, centre.y, 2);
        EXPECT_EQ(HistoryCount(), history);
    }
    // The format is captured once for the whole hover and applied to each of the three clones.
    // Capturing again at the second element would read a key that already shows a preview.
    EXPECT_EQ(g_log.captured, 1);
    EXPECT_EQ(g_log.applied, 3);
    EXPECT_EQ(g_log.key, key);
    placement.PreviewInSelection(nullptr, true);
    EXPECT_FALSE(placement.IsPreviewActive());
    EXPECT_FALSE(ed->IsPreviewRunning());
    // The very same object, not an equal one, so it has to stay alive while clones take its place.
    EXPECT_EQ(key->GetObject(), square);
    EXPECT_EQ(LibraryCount(), objects);
    EXPECT_EQ(HistoryCount(), history);
    key->name.clear();  // the stand-in format's own mark
    EXPECT_EQ(Bytes(), before);
    EXPECT_EQ(ed->GetRedrawLockCount(), 0);
}

TEST_F(ResourcePlaceTest, PreviewNeedsExactlyOneSelectedShapeClip) {
    kepCharacterKey* a = Place(0, 0, 0);
    kepCharacterKey* b = Place(0, 3000, 0);
    const auto element = Element(RECT{0, 0, 400, 200});
    const std::vector<uint8_t> before = Bytes();
    // Nothing selected, then two keys. Preview and replacement both have to refuse, and as Place
    // records no history the count stays at 0.
    for (const std::vector<kepCharacterKey*>& selection :
         {std::vector<kepCharacterKey*>{}, std::vector<kepCharacterKey*>{a, b}}) {
        SelectOnly(selection);
        placement.PreviewInSelection(element.get(), true);
        EXPECT_FALSE(placement.IsPreviewActive());
        placement.ReplaceSelection(element.get());
        EXPECT_EQ(HistoryCount(), 0u);
    }
    // A key placing another kind of object.
    auto group = std::make_unique<kepMCObj>(kepObjGroup);
    // The library takes ownership; g is borrowed for the key and the later comparison.
    kepMCObj* g = lib->Add(std::move(group));
    kepCharacterKey* c = Clip(0)->AddInstance(g, Translate(0, 0), kepCxform(), 0, nullptr);
    // One key is selected, so only the kind of its object can make the preview refuse.
    SelectOnly({c});
    placement.PreviewInSelection(element.get(), true);
    EXPECT_FALSE(placement.IsPreviewActive());
    EXPECT_EQ(c->GetObject(), g);
    // Ending without a preview changes nothing.
    placement.PreviewInSelection(nullptr, true);
    EXPECT_FALSE(ed->IsPreviewRunning());
    (void)before;
}

TEST_F(ResourcePlaceTest, ReplaceIsOneUndoStepAndEndsAPreview) {
    kepCharacterKey* key = Place(0, 2000, 1000);
    key->matrix = kepMatrix(2.0f, 2.0f, 0, 0, 2000, 1000);
    SelectOnly({key});
    const std::vector<uint8_t> before = Bytes();
    const uint32_t counter = lib->GetSymbolCounter();
    const size_t objects = LibraryCount();
    const auto hovered = Element(RECT{0, 0, 50, 50});
    const auto element = Element(RECT{0, 0, 400, 200});
    placement.PreviewInSelection(hovered.get(), true);
    ASSERT_TRUE(placement.IsPreviewActive());
    // Set after the hover began, so the name checked below comes from the replacement's own
    // capture.
    placement.GetHooks().captureFormat = CaptureRecording;
    // The preview has to be taken back before the replacement is built. Otherwise the step would
    // start from the hovered clone, and undo would return to that clone instead of the square.
    placement.ReplaceSelection(element.get());
    EXPECT_FALSE(placement.IsPreviewActive());
    EXPECT_FALSE(ed->IsPreviewRunning());
    ASSERT_EQ(HistoryCount(), 1u);
    kepObj* copy = key->GetObject();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, square);
    EXPECT_EQ(LibraryCount(), objects + 1);  // the replacement only: no preview clone is left
    EXPECT_EQ(key->name, "formatted");
    // One step for the replacement alone: the preview that ended has not used up a number.
    EXPECT_EQ(lib->GetSymbolCounter(), counter + 1);
    const kepMatrix placed = key->matrix;

    ASSERT_TRUE(Undo());
    EXPECT_EQ(key->GetObject(), square);
    EXPECT_EQ(LibraryCount(), objects);
    EXPECT_TRUE(key->name.empty());
    // Scaled into the old place as the replace command does it.
    CCmdReplaceObj reference(key, element->Clone());
    EXPECT_EQ(reference.GetNewMatrix(), placed);
    // The test does not ask undo to wind the counter back, so it is reset by hand before the bytes
    // are compared.
    lib->SetSymbolCounter(counter);
    EXPECT_EQ(Bytes(), before);
    ASSERT_TRUE(Redo());
    // Redo brings back the object made the first time, so undo has to keep it alive rather than
    // let a new clone be made.
    EXPECT_EQ(key->GetObject(), copy);
}

TEST_F(ResourcePlaceTest, ReplacedObjectTakesTheOldPlace) {
    kepCharacterKey* key = Place(0, 2000, 1000);
    SelectOnly({key});
    const auto element = Element(RECT{0, 0, 2000, 500});  // twice as wide as the 1000-twip square
    placement.ReplaceSelection(element.get());
    ASSERT_EQ(HistoryCount(), 1u);
    // Both axes take the smaller of 1000 / 2000 and 1000 / 500, so the object fits inside the old
    // square without being distorted.
    EXPECT_FLOAT_EQ(key->matrix.ScaleX, 0.5f);
    EXPECT_FLOAT_EQ(key->matrix.ScaleY, 0.5f);
    const POINT c = PlacedCentre(key);
    // The square ran from (2000, 1000) to (3000, 2000), so its centre is (2500, 1500).
    EXPECT_NEAR(c.x, 2500, 1);
    EXPECT_NEAR(c.y, 1500, 1);
}

// Two panes' placements share neither their format capture nor their preview.
TEST_F(ResourcePlaceTest, EachPlacementHasItsOwnCaptureAndPreview) {
    kepCharacterKey* key = Place(0, 2000, 1000);
    SelectOnly({key});
    CResourcePlacement other;
    placement.GetHooks().captureFormat = CaptureRecording;
    const auto element = Element(RECT{0, 0, 400, 200});
    placement.PreviewInSelection(element.get(), true);
    ASSERT_TRUE(placement.IsPreviewActive());
    EXPECT_FALSE(other.IsPreviewActive());
    EXPECT_EQ(g_log.captured, 1);
    // Ended first, so that the other placement starts from the original key. The empty name at the
    // end also shows that the preview's format was taken back.
    placement.PreviewInSelection(nullptr, true);

    other.ReplaceSelection(element.get());
    ASSERT_EQ(HistoryCount(), 1u);
    EXPECT_EQ(g_log.captured, 1);  // the other placement has no capture
    EXPECT_TRUE(key->name.empty());
}

TEST(ResourceFit, WorkedCases) {
    struct Case {
        // The key's matrix before the replacement. By position a kepMatrix here holds the two
        // scales, the two skews and the translation.
        kepMatrix remembered;
        RECT oldBounds, newBounds;
        kepMatrix expected;
    } cases[] = {
        // Same size: the new object's centre goes on the old one's.
        {Translate(100, 200), {0, 0, 1000, 1000}, {0, 0, 1000, 1000}, Translate(100, 200)},
        // Half as large: twice the scale, centred.
        {Translate(0, 0), {0, 0, 1000, 1000}, {0, 0, 500, 250}, kepMatrix(2, 2, 0, 0, 0, 250)},
        // No extent: scale kept.
        {Translate(0, 0), {0, 0, 1000, 1000}, {10, 10, 10, 10}, Translate(490, 490)},
    };
    for (const Case& c : cases) {
        // Second row: the smaller of 1000 / 500 and 1000 / 250 is 2, the object becomes 1000 ×
        // 500, and (1000 - 500) / 2 = 250 centres it vertically. Third row: the new bounds are the
        // single point (10, 10), which gives no size to divide by, so the scale stays 1 and the
        // translation is 500 - 10 = 490.
        const kepMatrix m = FitReplacementMatrix(c.remembered, c.oldBounds, c.newBounds);
        EXPECT_FLOAT_EQ(m.ScaleX, c.expected.ScaleX);
        EXPECT_FLOAT_EQ(m.ScaleY, c.expected.ScaleY);
        // The remembered matrices have no skew, so the fit must not bring any in.
        EXPECT_NEAR(m.RotateSkew0, 0, 1e-6);
        EXPECT_NEAR(m.RotateSkew1, 0, 1e-6);
        EXPECT_EQ(m.TranslateX, c.expected.TranslateX);
        EXPECT_EQ(m.TranslateY, c.expected.TranslateY);
    }
}
