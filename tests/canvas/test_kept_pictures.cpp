// The canvas's kept pictures of filtered placements: after every kind of edit, view change and
// document change, the back buffer the canvas shows (drawn piece by piece, composing kept
// pictures) equals a fresh drawing of the whole frame without any kept picture, pixel for pixel;
// and what is made again is only what changed.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/document/documentfile.h"
#include "editor/arrangecmds.h"
#include "editor/filtercmds.h"
#include "geometry/styles.h"
#include "render/keptpictures.h"
#include "editor/textcmds.h"
#include "tests/canvas/canvas_fixture.h"
#include "tests/support/effect_documents.h"
#include "tests/support/kept_pictures.h"
#include "tests/text/font_fixtures.h"
#include "text/textobj.h"
#include "model/binstream.h"
#include "timeline/docsettings.h"
#include "timeline/filterentry.h"
#include "timeline/frameclip.h"
#include "timeline/layer.h"

namespace {

class KeptPicturesTest : public CanvasTest {
public:
    void SetUp() override
    {
        CanvasTest::SetUp();
        ed->InitDocument();
        ed->SetStageSize(380, 280, false);
        // Four filtered squares on the top layer (two overlapping), one on the bottom layer.
        a = PlaceFiltered(0, 1200, 1000);
        b = PlaceFiltered(0, 2000, 1400);
        c = PlaceFiltered(0, 4600, 2400);
        d = PlaceFiltered(1, 3000, 3600);
        plain = Place(0, 6000, 800);
        ed->InvalidateSelection();
        ed->InvalidateView();
    }

    kepCharacterKey* PlaceFiltered(size_t layer, int32_t x, int32_t y)
    {
        kepCharacterKey* key = Place(layer, x, y);
        for (const auto& f : effect_docs::GlowShadowBevel(1, 5, 5))
            key->filterEntries.push_back(std::make_unique<kepFilterEntry>(*f, 0));
        return key;
    }

    void SelectOnly(kepCharacterKey* key)
    {
        ed->UnselectAll();
        ed->SelectKey(key, true);
    }

    // The back buffer the canvas shows beside a fresh drawing of the whole frame made without the
    // kept pictures.
    void ExpectFresh(const std::string& step)
    {
        const kept_pictures::Difference d = kept_pictures::BackBufferAgainstFresh(*ed);
        EXPECT_EQ(d.pixels, 0u) << "after " << step << ": first at (" << d.x << ", " << d.y << ")";
    }

    kepCharacterKey* a = nullptr;
    kepCharacterKey* b = nullptr;
    kepCharacterKey* c = nullptr;
    kepCharacterKey* d = nullptr;
    kepCharacterKey* plain = nullptr;
};

struct Step {
    const char* name;
    std::function<void(KeptPicturesTest&)> run;
};

void ChangeGlow(KeptPicturesTest& t, kepCharacterKey* key)
{
    auto cmd = std::make_unique<CCmdChangeFilterProperty>(key, 2);
    auto* glow = dynamic_cast<CSWFFilterGlow*>(cmd->FindFilter()->filter.get());
    ASSERT_NE(glow, nullptr);
    glow->color = 0xFF20FF20;
    glow->blurX = glow->blurY = 12 << 16;
    t.ed->DoCommand(std::move(cmd));
}

void RemoveEffects(KeptPicturesTest& t, kepCharacterKey* key)
{
    auto cmd = std::make_unique<CCmdChangeFilterProperty>(key, -1);
    key->filterEntries.clear();
    t.ed->DoCommand(std::move(cmd));
}

TEST_F(KeptPicturesTest, TheCanvasShowsWhatAFreshDrawingShowsAfterEveryChange)
{
    ExpectFresh("the first drawing");
    // Edits, each undone and redone in turn below.
    const std::vector<Step> edits = {
        {"a whole-pixel nudge", [](KeptPicturesTest& t) { t.SelectOnly(t.a); t.ed->MoveSelection(20, 0, false); }},
        {"a move by a part of a pixel", [](KeptPicturesTest& t) { t.SelectOnly(t.b); t.ed->MoveSelection(7, 13, false); }},
        {"a resize", [](KeptPicturesTest& t) { t.SelectOnly(t.b); t.ed->SetSelectionTransform(1.3f, 0.8f, 0, 0); }},
        {"a colour change",
         [](KeptPicturesTest& t) {
             kepCxform tint;
             tint.RedMult = 0.5f, tint.RedAdd = 100;
             t.ed->DoCommand(std::make_unique<CCmdChangeCxform>(t.c, 0, tint));
         }},
        {"an effect changed", [](KeptPicturesTest& t) { ChangeGlow(t, t.a); }},
        {"the effects removed", [](KeptPicturesTest& t) { RemoveEffects(t, t.c); }},
        {"brought to the front",
         [](KeptPicturesTest& t) {
             t.SelectOnly(t.a);
             t.ed->DoCommand(std::make_unique<CCmdBringToFront>(t.ed->GetSelection(), 1));
         }},
        {"sent to the back",
         [](KeptPicturesTest& t) {
             t.SelectOnly(t.b);
             t.ed->DoCommand(std::make_unique<CCmdSendToBack>(t.ed->GetSelection(), 1));
         }},
        {"Ctrl+D", [](KeptPicturesTest& t) { t.SelectOnly(t.a); t.input->OnDuplicate(); }},
        {"a delete", [](KeptPicturesTest& t) { t.SelectOnly(t.b); t.input->OnEditDelete(); }},
        {"a library object dropped in", [](KeptPicturesTest& t) { t.input->OnDropResource(t.square, POINT{150, 40}); }},
    };
    for (const Step& s : edits) {
        s.run(*this);
        ExpectFresh(s.name);
    }
    for (size_t i = edits.size(); i-- > 0;) {
        ASSERT_TRUE(ed->GetCommands().Undo()) << edits[i].name;
        ExpectFresh(std::string("undo of ") + edits[i].name);
    }
    for (const Step& s : edits) {
        ASSERT_TRUE(ed->GetCommands().Redo()) << s.name;
        ExpectFresh(std::string("redo of ") + s.name);
    }
    // View and document changes that are not edits.
    const std::vector<Step> views = {
        {"the bottom layer hidden",
         [](KeptPicturesTest& t) {
             t.scene->layers[1]->visible = false;
             t.ed->InvalidateSelection();
             t.ed->InvalidateView();
         }},
        {"the bottom layer shown",
         [](KeptPicturesTest& t) {
             t.scene->layers[1]->visible = true;
             t.ed->InvalidateSelection();
             t.ed->InvalidateView();
         }},
        {"a zoom in", [](KeptPicturesTest& t) { t.ed->SetZoomAt(150, 120, 90); }},
        {"a scroll right and down", [](KeptPicturesTest& t) { t.ed->ScrollBy(37, 23); }},
        {"a wheel notch up", [](KeptPicturesTest& t) { t.ed->OnVScroll(-40); }},
        {"a zoom out", [](KeptPicturesTest& t) { t.ed->SetZoom(75); }},
        {"a scroll left", [](KeptPicturesTest& t) { t.ed->OnHScroll(-11); }},
        {"the zoom back at 100 %", [](KeptPicturesTest& t) { t.ed->SetZoom(100); }},
        // The clip's own drawing recoloured in place (no new object): every placement of it changes.
        {"the placed object's drawing recoloured",
         [](KeptPicturesTest& t) {
             kepShape* shape = t.square->GetMovieClip()->layers[0]->clips[0]->GetShape();
             ASSERT_NE(shape, nullptr);
             shape->GetFillStyle(1)->color = kepColor(250, 200, 0, 255);
             t.ed->InvalidateSelection();
             t.ed->InvalidateView();
         }},
    };
    for (const Step& s : views) {
        s.run(*this);
        ExpectFresh(s.name);
    }
    EXPECT_GT(ed->GetKeptPictures().Reused(), 0u);
}

// The bytes of a document file of one filtered square of the colour at (x, y) logical.
std::vector<uint8_t> SquareDocument(kepColor colour, int32_t x, int32_t y)
{
    return kept_pictures::FilteredSquaresDocument(colour, {{x, y}});
}

TEST_F(KeptPicturesTest, ADocumentOpenedOverAnotherShowsOnlyItsOwnPictures)
{
    ExpectFresh("the first document");
    // Opening as the document does it: the open one ended and kept aside (the one kept aside
    // before it freed, so that the new document's objects may take its memory), the new one read
    // away from it, its library merged into a fresh keeper's, the editor started on its scene.
    struct Aside {
        std::unique_ptr<DocSettings> settings;
        std::unique_ptr<kepLibrary> library;
    } aside;
    std::unique_ptr<DocSettings> open;
    auto openOver = [&](const std::vector<uint8_t>& bytes, const std::string& step) {
        DocumentReadResult read = ReadDocumentBytes(bytes.data(), bytes.size(), false);
        ASSERT_TRUE(read.ok()) << read.detail;
        aside.settings.reset();
        aside.library.reset();
        ed->GetCommands().Clear();
        keeper->SetCurrentClip(nullptr);
        if (scene) {
            // The fixture's own document: its scene goes aside with its library.
            aside.settings = std::make_unique<DocSettings>();
            aside.settings->scene = std::move(scene);
        } else {
            aside.settings = std::move(open);
        }
        aside.library = keeper->TakeDocumentLibrary();
        kepDataKeeper::Release();
        keeper = kepDataKeeper::GetInstance();
        keeper->GetDocumentLibrary()->MergeFrom(*read.library);
        ed->InitDocument();
        open = std::move(read.settings);
        keeper->SetCurrentClip(open->scene.get());
        ed->SetStageSize(open->canvasWidth, open->canvasHeight, false);
        ed->InvalidateSelection();
        ed->InvalidateView();
        ExpectFresh(step);
    };
    // Each placed where the first document's squares are, one of the same colour.
    openOver(SquareDocument(kepColor(0, 0, 255, 255), 1200, 1000), "a document of a square like the first's");
    openOver(SquareDocument(kepColor(0, 160, 0, 255), 1200, 1000), "a document of a green square opened over it");
    openOver(SquareDocument(kepColor(0, 0, 255, 255), 2000, 1400), "a document of a blue square opened over that");
    keeper->SetCurrentClip(nullptr);
    open.reset();
    aside.settings.reset();
}

// A text of the given content in DejaVu Sans, laid out.
std::unique_ptr<kepText> TextOf(kepLibrary& lib, const std::u16string& content)
{
    auto t = std::make_unique<kepText>();
    t->textType = kepTextEdit;
    t->editInfo.font = lib.GetFont(u"DejaVu Sans", false, false);
    t->editInfo.height = 600;
    t->editInfo.initialText = content;
    t->bounds = RECT{0, 0, 6000, 1000};
    t->UpdateLayout();
    t->UpdateRecords();
    t->RebuildEffectClip();
    return t;
}

TEST_F(KeptPicturesTest, AFilteredTextEditedShowsItsNewWords)
{
    if (!fonttest::FileExists(fonttest::kDejaVuSans)) GTEST_SKIP() << "DejaVu Sans is not installed";
    kepText* text = lib->Add(TextOf(*lib, u"Logo words"));
    kepCharacterKey* key = Clip(0)->AddInstance(text, Translate(800, 3800), kepCxform(), 0, nullptr);
    for (const auto& f : effect_docs::GlowShadowBevel(1, 5, 5))
        key->filterEntries.push_back(std::make_unique<kepFilterEntry>(*f, 0));
    ed->InvalidateSelection();
    ed->InvalidateView();
    ExpectFresh("the text placed");
    const auto* bits = reinterpret_cast<const uint32_t*>(ed->GetDevice()->Bits());
    const size_t n = size_t(ed->GetDevice()->Width()) * size_t(ed->GetDevice()->Height());
    const std::vector<uint32_t> before(bits, bits + n);
    ASSERT_TRUE(ed->DoCommand(std::make_unique<CCmdChangeText>(text, TextOf(*lib, u"Other words!"))));
    EXPECT_NE(std::vector<uint32_t>(bits, bits + n), before);
    ExpectFresh("the text edited");
    ASSERT_TRUE(ed->GetCommands().Undo());
    ExpectFresh("the text edit undone");
    ASSERT_TRUE(ed->GetCommands().Redo());
    ExpectFresh("the text edit redone");
}

TEST_F(KeptPicturesTest, OnlyWhatChangedIsMadeAgain)
{
    KeptPictures& kept = ed->GetKeptPictures();
    // Placements that differ only by whole pixels share one picture; the unfiltered square has none.
    EXPECT_EQ(kept.Count(), 1u);
    const struct {
        const char* name;
        std::function<void(KeptPicturesTest&)> run;
        uint64_t made;
    } cases[] = {
        {"a scroll", [](KeptPicturesTest& t) { t.ed->ScrollBy(0, 40); }, 0},
        {"a whole-pixel nudge", [](KeptPicturesTest& t) { t.SelectOnly(t.a); t.ed->MoveSelection(20, 0, false); }, 0},
        {"a move by a part of a pixel", [](KeptPicturesTest& t) { t.SelectOnly(t.a); t.ed->MoveSelection(3, 0, false); }, 1},
        {"one placement's effect changed", [](KeptPicturesTest& t) { ChangeGlow(t, t.c); }, 1},
        {"Ctrl+D", [](KeptPicturesTest& t) { t.SelectOnly(t.d); t.input->OnDuplicate(); }, 0},
        {"an undo", [](KeptPicturesTest& t) { t.ed->GetCommands().Undo(); }, 0},
    };
    for (const auto& s : cases) {
        const uint64_t before = kept.Made();
        s.run(*this);
        EXPECT_EQ(kept.Made() - before, s.made) << s.name;
    }
}

TEST_F(KeptPicturesTest, ToolFeedbackIsPaintedWithoutDrawingTheFrame)
{
    KeptPictures& kept = ed->GetKeptPictures();
    SelectOnly(a);
    const uint64_t made = kept.Made(), reused = kept.Reused();
    for (int i = 0; i < 3; ++i) ed->GetViewHooks().paintView();
    EXPECT_EQ(kept.Made(), made);
    EXPECT_EQ(kept.Reused(), reused);
}

TEST(KeptPicturesStore, KeepsToItsBudgetDroppingTheLeastRecentlyUsed)
{
    KeptPictures store(1000);
    auto picture = [](size_t bytes) {
        KeptPictures::Picture p;
        p.pixels.assign(bytes, 7);
        return p;
    };
    const KeptPictureKey k1{1, 1}, k2{2, 2}, k3{3, 3}, k4{4, 4};
    EXPECT_NE(store.Keep(k1, picture(400)), nullptr);
    EXPECT_NE(store.Keep(k2, picture(400)), nullptr);
    EXPECT_NE(store.Find(k1), nullptr);  // k2 is now the least recently used
    EXPECT_NE(store.Keep(k3, picture(400)), nullptr);
    EXPECT_EQ(store.Find(k2), nullptr);
    EXPECT_NE(store.Find(k1), nullptr);
    EXPECT_NE(store.Find(k3), nullptr);
    EXPECT_LE(store.Bytes(), store.Budget());
    // Larger than half the budget: never kept.
    EXPECT_EQ(store.Keep(k4, picture(501)), nullptr);
    EXPECT_EQ(store.Find(k4), nullptr);
    // A key that differs in one half only is another picture.
    EXPECT_EQ(store.Find(KeptPictureKey{1, 2}), nullptr);
    store.SetBudget(500);
    EXPECT_EQ(store.Count(), 1u);
    EXPECT_EQ(KeptPictures::BudgetForView(100, 100), KeptPictures::kMinBudget);
    EXPECT_EQ(KeptPictures::BudgetForView(4000, 3000), int64_t{8} * 4000 * 3000 * 4);
}

}  // namespace
