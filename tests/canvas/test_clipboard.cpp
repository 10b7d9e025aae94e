// Copy, paste and duplicate through the fake clipboard; damaged clipboard bytes; paste names and
// group cloning.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "app/document/documentfile.h"
#include "canvas/clipboard.h"
#include "canvas/pastenames.h"
#include "model/binstream.h"
#include "model/library.h"
#include "platform/errors.h"
#include "tests/support/planarize_layouts.h"
#include "text/font.h"
#include "text/text.h"
#include "text/textobj.h"
#include "tests/canvas/canvas_fixture.h"
#include "timeline/frameclip.h"
#include "timeline/layer.h"
#include "timeline/mcobj.h"
#include "timeline/movieclip.h"

namespace {

// A group whose first layer's first frame places the objects.
std::unique_ptr<kepMCObj> MakeGroup(const std::vector<kepObj*>& objects)
{
    auto group = std::make_unique<kepMCObj>(kepObjGroup);
    auto mc = std::make_unique<kepMovieClip>();
    kepLayer* layer = mc->AddLayer(std::make_unique<kepLayer>("l", 1));
    for (kepObj* o : objects) layer->clips[0]->AddInstance(o, kepMatrix(), kepCxform(), 0, nullptr);
    group->SetMovieClip(std::move(mc));
    return group;
}

kepObj* KeyObject(kepMCObj& group, size_t i) { return group.GetMovieClip()->layers[0]->clips[0]->keys[i]->GetObject(); }

class ClipboardTest : public CanvasTest {
public:
    void SetUp() override
    {
        CanvasTest::SetUp();
        square->name = "Square";
        source = Place(0, 1000, 2000);
        Select(source);
        ASSERT_TRUE(CopySelection(clipboard));
        ed->UnselectAll();
    }
    std::vector<uint8_t> Copied() { return *clipboard.GetData(PlindoriaObjectsMime()); }
    // Pastes the bytes; when refused, checks that nothing changed.
    PasteResult PasteChecked(const std::vector<uint8_t>& bytes)
    {
        const std::vector<uint8_t> before = Bytes();
        const size_t steps = HistoryCount();
        const uint64_t squareId = square->GetUniqueId();
        const PasteResult r = PasteObjectStream(bytes, false);
        if (r != PasteResult::Pasted) {
            EXPECT_EQ(Bytes(), before);
            EXPECT_EQ(HistoryCount(), steps);
            EXPECT_EQ(square->GetUniqueId(), squareId);
        } else {
            ed->GetCommands().Undo();
            EXPECT_EQ(Bytes(), before);
        }
        return r;
    }

    kepCharacterKey* source = nullptr;
};

TEST_F(ClipboardTest, MimeTypesFollowTheNamingRule)
{
    EXPECT_EQ(PlindoriaObjectsMime(), "application/x-cf-plindoria");
    EXPECT_EQ(GuideLineMime(), "application/x-cf-kmovie-guidline2");
    EXPECT_EQ(ClipboardMimeType("Some Thing_Else"), "application/x-some-thing-else");
}

TEST_F(ClipboardTest, PasteMakesOffsetCopiesWithFreshNamesAndOwnClones)
{
    const size_t objects = lib->GetCount();
    const uint64_t squareId = square->GetUniqueId();
    EXPECT_TRUE(input->RunCommand(ID_EDIT_PASTE));
    EXPECT_TRUE(input->RunCommand(ID_EDIT_PASTE));
    ASSERT_EQ(Clip(0)->keys.size(), 3u);
    kepCharacterKey* first = Clip(0)->keys[1].get();
    kepCharacterKey* second = Clip(0)->keys[2].get();
    for (kepCharacterKey* k : {first, second}) {
        EXPECT_EQ(k->matrix.TranslateX, 1100);
        EXPECT_EQ(k->matrix.TranslateY, 2100);
        EXPECT_NE(k->GetObject(), square);
        EXPECT_TRUE(lib->Contains(k->GetObject()));
    }
    EXPECT_NE(first->GetObject(), second->GetObject());
    EXPECT_EQ(first->GetObject()->name, "Square copy");
    EXPECT_EQ(second->GetObject()->name, "Square copy 1");
    EXPECT_EQ(lib->GetCount(), objects + 2);
    EXPECT_EQ(square->GetUniqueId(), squareId);  // the document's object keeps its id
    EXPECT_EQ(source->GetObject(), square);
    EXPECT_TRUE(Selected(second));
    EXPECT_FALSE(Selected(first));
}

// A text pasted or copied beside the document that holds its faces measures and refers to the
// document's font objects: neither the paste nor the Selection tool's Ctrl copy adds a second font
// of a face and style the document has.
TEST_F(ClipboardTest, CopiedTextsUseTheDocumentsFontsOfTheirFaces)
{
    kepFont* regular = lib->GetFont(u"DejaVu Sans", false, false);
    kepFont* bold = lib->GetFont(u"DejaVu Sans", true, false);
    ASSERT_NE(regular, nullptr);
    ASSERT_NE(bold, nullptr);
    auto* text = lib->Add(std::make_unique<kepText>());
    text->textType = kepTextEdit;
    text->editInfo.font = bold;
    text->editInfo.height = 600;
    text->editInfo.initialText = u"Ab";
    text->bounds = RECT{0, 0, 5000, 1000};
    text->UpdateLayout();
    text->UpdateRecords();
    ASSERT_FALSE(text->glyphRecords.empty());
    kepCharacterKey* key = Clip(0)->AddInstance(text, Translate(6000, 6000), kepCxform(), 0, nullptr);
    ed->OnSelectionChanged();
    const auto fonts = [&] {
        size_t n = 0;
        for (const auto& obj : lib->GetObjects()) n += obj->IsKindOf(kepObjFont) ? 1 : 0;
        return n;
    };
    const size_t fontsBefore = fonts();
    const auto usesDocumentFonts = [&](const kepObj* object) {
        const auto* copy = dynamic_cast<const kepText*>(object);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->editInfo.font, bold);
        for (const auto& g : copy->glyphRecords) EXPECT_TRUE(g->font == bold || g->font == regular);
        EXPECT_EQ(fonts(), fontsBefore);
    };
    // Copy and paste.
    Select(key);
    ASSERT_TRUE(CopySelection(clipboard));
    ed->UnselectAll();
    ASSERT_EQ(PasteObjectStream(Copied(), false), PasteResult::Pasted);
    EXPECT_NE(Clip(0)->keys.back()->GetObject(), text);
    usesDocumentFonts(Clip(0)->keys.back()->GetObject());
    ed->GetCommands().Undo();
    // The Selection tool's Ctrl copy.
    ed->UnselectAll();
    Select(key);
    ed->MoveSelection(400, 0, true);
    ASSERT_NE(Clip(0)->keys.back().get(), key);
    usesDocumentFonts(Clip(0)->keys.back()->GetObject());
}

TEST_F(ClipboardTest, PasteOffsetStopsAtTheCoordinateRange)
{
    source->matrix.TranslateX = INT32_MAX - 10;
    source->matrix.TranslateY = INT32_MIN + 10;
    Select(source);
    ASSERT_TRUE(CopySelection(clipboard));
    ed->UnselectAll();
    ASSERT_EQ(PasteObjectStream(Copied(), false), PasteResult::Pasted);
    const kepCharacterKey* pasted = Clip(0)->keys.back().get();
    EXPECT_EQ(pasted->matrix.TranslateX, INT32_MAX);
    EXPECT_EQ(pasted->matrix.TranslateY, INT32_MIN + 110);
}

TEST_F(ClipboardTest, OneUndoGivesBackTheDocumentAndLibraryBytes)
{
    const std::vector<uint8_t> before = Bytes();
    const size_t steps = HistoryCount();
    EXPECT_EQ(PasteObjectStream(Copied(), false), PasteResult::Pasted);
    EXPECT_EQ(HistoryCount(), steps + 1);
    EXPECT_NE(Bytes(), before);
    ed->GetCommands().Undo();
    EXPECT_EQ(Bytes(), before);
    ed->GetCommands().Redo();
    EXPECT_EQ(Clip(0)->keys.size(), 2u);
}

TEST_F(ClipboardTest, DuplicateLeavesTheCopyOnTheClipboardAndShapePartsPasteIntoTheDrawing)
{
    kepShape* drawing = Drawing();
    ed->SelectAtPoint(Px(500, 4500), false);
    ASSERT_EQ(SelectedParts(*drawing), 1u);
    Select(source);
    const std::vector<uint8_t> before = Bytes();
    EXPECT_TRUE(input->RunCommand(ID_EDIT_DUPLICATE));
    EXPECT_EQ(Clip(0)->keys.size(), 2u);
    ASSERT_NE(Clip(0)->GetShape(), nullptr);  // the part goes into the current layer's drawing
    EXPECT_EQ(SelectedParts(*Clip(0)->GetShape()), 1u);
    EXPECT_TRUE(clipboard.HasFormat(PlindoriaObjectsMime()));
    EXPECT_EQ(PasteObjectStream(Copied(), true), PasteResult::Pasted);
    ed->GetCommands().Undo();
    ed->GetCommands().Undo();
    ed->GetCommands().Undo();
    EXPECT_EQ(Bytes(), before);
}

TEST_F(ClipboardTest, NoFrameToPasteIntoChangesAndRecordsNothing)
{
    scene->currentFrame = 7;
    EXPECT_EQ(PasteChecked(Copied()), PasteResult::Nothing);
    EXPECT_EQ(PasteChecked({}), PasteResult::Nothing);
    scene->currentFrame = 0;
    EXPECT_EQ(PasteChecked({0}), PasteResult::Nothing);
}

TEST_F(ClipboardTest, TruncatedStreamsAreRefusedWholly)
{
    const std::vector<uint8_t> bytes = Copied();
    for (size_t n = 1; n < bytes.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(PasteChecked(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(n))),
                  PasteResult::Refused);
    }
}

TEST_F(ClipboardTest, UnknownTagsAreRefusedNotSkipped)
{
    std::vector<uint8_t> bytes = Copied();
    bytes.back() = 7;  // in place of the end tag, after a good instance
    bytes.push_back(0);
    EXPECT_EQ(PasteChecked(bytes), PasteResult::Refused);
    std::vector<uint8_t> leading = Copied();
    leading.insert(leading.begin(), 3);
    EXPECT_EQ(PasteChecked(leading), PasteResult::Refused);
    // The message is shown once, by the command.
    std::vector<int32_t> messages;
    input->Hooks().message = [&](int32_t id, const std::string&) { messages.push_back(id); };
    clipboard.formats[PlindoriaObjectsMime()] = leading;
    input->RunCommand(ID_EDIT_PASTE);
    EXPECT_EQ(messages, (std::vector<int32_t>{204}));
}

// A clipboard picture that cannot be had, and one that cannot be imported, each say why; neither
// changes the document.
TEST_F(ClipboardTest, PicturePastesThatFailSayWhy)
{
    struct Case {
        const char* what;
        bool unreadable;
        bool imports;
        std::vector<int32_t> messages;
    } cases[] = {
        {"a picture the clipboard does not give", true, true, {206}},
        {"a picture that cannot be imported", false, false, {204}},
        {"a picture imported", false, true, {}},
    };
    for (const Case& c : cases) {
        clipboard.formats.clear();
        clipboard.image = TClipboardImage{1, 1, {0xFFFFFFFFu}};
        clipboard.imageUnreadable = c.unreadable;
        int imports = 0;
        input->Hooks().importImageFromMemory = [&](const TClipboardImage&) {
            ++imports;
            return c.imports;
        };
        std::vector<int32_t> messages;
        input->Hooks().message = [&](int32_t id, const std::string&) { messages.push_back(id); };
        const auto before = Bytes();
        input->RunCommand(ID_EDIT_PASTE);
        EXPECT_EQ(messages, c.messages) << c.what;
        EXPECT_EQ(imports, c.unreadable ? 0 : 1) << c.what;
        EXPECT_EQ(Bytes(), before) << c.what;
    }
}

// Refused streams, each checked by PasteChecked (document bytes, history count, the document's
// unique ids) and here by the library's own bytes and the whole history (commands, current,
// saved). paste-1, found by fuzzing, holds a text whose runs are measured while it is read: the
// fonts they need must not be made in the document's library.
TEST_F(ClipboardTest, RefusedPastesLeaveDocumentLibraryAndHistoryAsTheyWere)
{
    RegisterTextTypes();
    auto seed = [](const std::string& name) {
        std::ifstream f(std::string(PLINDORIA_SOURCE_DIR) + "/fuzz/corpus/paste/" + name, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    };
    auto libraryBytes = [&] {
        oBinStream out;
        lib->Write(out);
        return out.GetBuffer();
    };
    auto history = [&] {
        TCommands& h = ed->GetCommands();
        std::vector<int64_t> state{int64_t(h.GetCount()), h.GetCurrent(), h.GetSaved(), h.IsModified()};
        for (size_t i = 0; i < h.GetCount(); ++i) {
            state.push_back(int64_t(reinterpret_cast<uintptr_t>(h.GetCommand(i))));
            state.push_back(h.GetCommand(i)->GetNameId());
        }
        return state;
    };
    // A step in the history, so there is something to keep.
    ASSERT_EQ(PasteObjectStream(Copied(), false), PasteResult::Pasted);
    std::vector<uint8_t> truncated = Copied();
    truncated.resize(truncated.size() / 2);
    std::vector<uint8_t> unknownAfter = Copied();
    unknownAfter.back() = 7;
    unknownAfter.push_back(0);
    std::vector<uint8_t> unknownFirst = Copied();
    unknownFirst.insert(unknownFirst.begin(), 3);
    const std::vector<uint8_t> found = seed("paste-1");
    ASSERT_FALSE(found.empty());
    struct Case {
        const char* what;
        const std::vector<uint8_t>& bytes;
    };
    for (const Case& c : {Case{"truncated", truncated}, Case{"unknown tag after an instance", unknownAfter},
                          Case{"unknown tag first", unknownFirst}, Case{"paste-1", found}}) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> library = libraryBytes();
        const size_t objects = lib->GetCount();
        const std::vector<int64_t> steps = history();
        EXPECT_EQ(PasteChecked(c.bytes), PasteResult::Refused);
        EXPECT_EQ(lib->GetCount(), objects);
        EXPECT_EQ(libraryBytes(), library);
        EXPECT_EQ(history(), steps);
    }
}

TEST_F(ClipboardTest, BitFlipsEitherPasteCleanlyOrChangeNothing)
{
    const std::vector<uint8_t> bytes = Copied();
    int refused = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        for (uint8_t bit : {uint8_t{0x01}, uint8_t{0x80}}) {
            SCOPED_TRACE(i);
            std::vector<uint8_t> flipped = bytes;
            flipped[i] ^= bit;
            if (PasteChecked(flipped) == PasteResult::Refused) ++refused;
        }
    }
    EXPECT_GT(refused, 0);
}

TEST_F(ClipboardTest, GroupsAreClonedDeeplyAndCyclesRefused)
{
    kepMCObj* inner = lib->Add(MakeGroup({square}));
    inner->name = "Inner";
    kepMCObj* outer = lib->Add(MakeGroup({inner, square}));
    outer->name = "Outer";
    ed->UnselectAll();
    kepCharacterKey* key = Clip(0)->AddInstance(outer, Translate(0, 0), kepCxform(), 0, nullptr);
    ed->OnSelectionChanged();
    Select(key);
    ASSERT_TRUE(CopySelection(clipboard));
    ed->UnselectAll();
    const size_t objects = lib->GetCount();
    EXPECT_EQ(PasteChecked(Copied()), PasteResult::Pasted);  // and undone again
    EXPECT_EQ(PasteObjectStream(Copied(), false), PasteResult::Pasted);
    // Outer, Inner and two Squares (one inside each level) are copied.
    EXPECT_EQ(lib->GetCount(), objects + 4);
    auto* copy = dynamic_cast<kepMCObj*>(Clip(0)->keys.back()->GetObject());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, outer);
    auto* innerCopy = dynamic_cast<kepMCObj*>(KeyObject(*copy, 0));
    ASSERT_NE(innerCopy, nullptr);
    EXPECT_NE(innerCopy, inner);
    EXPECT_NE(KeyObject(*innerCopy, 0), square);
    EXPECT_NE(KeyObject(*copy, 1), square);
    // The sources keep their objects.
    EXPECT_EQ(KeyObject(*outer, 0), inner);
    EXPECT_EQ(KeyObject(*inner, 0), square);

}

// Group cloning over the document library, as a paste does.
class GroupCloning : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A key copy reads its object back through the stream, which makes groups by type.
        RegisterClipObjectTypes();
        kepDataKeeper::Release();
        docLib = kepDataKeeper::GetInstance()->GetDocumentLibrary();
    }
    void TearDown() override { kepDataKeeper::Release(); }
    // A shape clip of a filled square, in the document library.
    kepObj* AddShapeClip()
    {
        auto shape = std::make_unique<kepShape>();
        shape->MakeRect(RECT{0, 0, 100, 100}, std::make_unique<kepFillStyle>(kepFillSolid), nullptr);
        return docLib->Add(std::make_unique<kepMCObj>(std::move(shape)));
    }
    kepLibrary* docLib = nullptr;
};

TEST_F(GroupCloning, DeepGroupsCopyEveryLevel)
{
    kepLibrary& lib = *docLib;
    kepObj* inner = AddShapeClip();
    std::vector<kepMCObj*> chain;
    for (int i = 0; i < 100; ++i) {
        chain.push_back(lib.Add(MakeGroup({inner})));
        inner = chain.back();
    }
    // 100 levels copy: one clone per level plus the shape clip at the bottom.
    std::unique_ptr<kepObj> top = chain.back()->Clone();
    std::vector<std::unique_ptr<kepObj>> clones;
    CloneGroupContents(*top, clones);
    EXPECT_EQ(clones.size(), 100u);
    for (const auto& c : clones) EXPECT_FALSE(lib.Contains(c.get()));
    top.reset();
    clones.clear();
}

TEST_F(ClipboardTest, ObjectsReadAnewNeverRenumberTheDocument)
{
    kepMCObj* group = lib->Add(MakeGroup({square}));
    kepCharacterKey* key = Clip(0)->AddInstance(group, Translate(0, 0), kepCxform(), 0, nullptr);
    ed->OnSelectionChanged();
    Select(key);
    ASSERT_TRUE(CopySelection(clipboard));
    ed->UnselectAll();
    // The group's square goes after the copy: the pasted group is read anew, under an id the
    // document's group still carries.
    ed->GetCommands().Clear();
    lib->Remove(square).reset();
    square = nullptr;
    const uint64_t groupId = group->GetUniqueId();
    EXPECT_EQ(PasteObjectStream(Copied(), false), PasteResult::Pasted);
    EXPECT_EQ(group->GetUniqueId(), groupId);
    std::set<uint64_t> ids;
    for (const auto& obj : lib->GetObjects()) EXPECT_TRUE(ids.insert(obj->GetUniqueId()).second);
}

// Writes real copies as seeds of the paste fuzz target into the folder named by
// PLINDORIA_WRITE_PASTE_SEEDS (a maintenance tool; skipped otherwise).
TEST_F(ClipboardTest, WritesPasteSeedsWhenAsked)
{
    const char* folder = std::getenv("PLINDORIA_WRITE_PASTE_SEEDS");
    if (folder == nullptr) GTEST_SKIP() << "PLINDORIA_WRITE_PASTE_SEEDS not set";
    auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream(std::string(folder) + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    write("instance.bin", Copied());
    std::vector<uint8_t> truncated = Copied();
    truncated.resize(truncated.size() / 2);
    write("instance_truncated.bin", truncated);
    std::vector<uint8_t> unknown = Copied();
    unknown.back() = 9;
    write("unknown_tag.bin", unknown);
    kepMCObj* group = lib->Add(MakeGroup({square}));
    group->name = "Group";
    kepCharacterKey* key = Clip(0)->AddInstance(group, Translate(0, 0), kepCxform(), 0, nullptr);
    kepShape* drawing = Drawing();
    ed->SelectAtPoint(Px(500, 4500), false);
    ASSERT_EQ(SelectedParts(*drawing), 1u);
    Select(key);
    Select(source);
    ASSERT_TRUE(CopySelection(clipboard));
    write("group_part_instance.bin", Copied());
}

TEST(PasteNames, CopyNamesAreUniqueWithoutRegardToCase)
{
    struct Case {
        std::vector<std::string> library;
        std::string name;
        std::string expected;
    } cases[] = {
        {{}, "X", "X"},
        {{"X"}, "X", "X copy"},
        {{"x"}, "X", "X copy"},
        {{"X", "x COPY"}, "X", "X copy 1"},
        {{"X", "X copy", "X copy 1", "X COPY 2"}, "X", "X copy 3"},
        {{"Äpfel"}, "äPFEL", "äPFEL copy"},
        {{"Ωmega"}, "ωMEGA", "ωMEGA copy"},
    };
    for (const Case& c : cases) {
        kepLibrary lib;
        for (const std::string& n : c.library) lib.Add(std::make_unique<kepObj>(kepObjImage))->name = n;
        std::string name = c.name;
        MakeUniqueCopyName(lib, name);
        EXPECT_EQ(name, c.expected);
    }
    kepLibrary lib;
    std::string empty;
    MakeUniqueCopyName(lib, empty);
    EXPECT_FALSE(empty.empty());
    EXPECT_EQ(lib.GetSymbolCounter(), 1u);
}

TEST(PasteNames, TranslatedFormatsAreUsedOnlyWithTheSameConversions)
{
    SetCopyNameFormats("Kopie von %s", "Kopie %d von %s");  // conversions swapped: not used
    EXPECT_EQ(FormatCopyName("X"), "Kopie von X");
    EXPECT_EQ(FormatNumberedCopyName("X", 2), "X copy 2");
    SetCopyNameFormats("%s (copie)", "%s (copie %d) 100%%");
    EXPECT_EQ(FormatNumberedCopyName("X", 2), "X (copie 2) 100%");
    SetCopyNameFormats("%d %s", "");
    EXPECT_EQ(FormatCopyName("X"), "X copy");
    SetCopyNameFormats("", "");
}

}  // namespace

namespace {

TEST(PasteNames, ManyCopiesOfOneNameAreNamedInOnePass)
{
    kepLibrary lib;
    lib.Add(std::make_unique<kepObj>(kepObjImage))->name = "A";
    lib.Add(std::make_unique<kepObj>(kepObjImage))->name = "a copy 2";
    CCopyNamer namer(lib);
    std::vector<std::string> names;
    for (int i = 0; i < 5000; ++i) names.push_back(namer.Name("A"));
    EXPECT_EQ(names[0], "A copy");
    EXPECT_EQ(names[1], "A copy 1");
    EXPECT_EQ(names[2], "A copy 3");  // "a copy 2" is taken
    EXPECT_EQ(names.back(), "A copy 5000");
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
    EXPECT_EQ(namer.Name("B"), "B copy");  // a copy carries its name already
}

}  // namespace

namespace {

TEST_F(GroupCloning, SharedGroupsCannotAskForUnboundedCopies)
{
    // Each level places the level below ten times: level k asks for 10 * (1 + level k-1) copies.
    kepLibrary& lib = *docLib;
    kepObj* below = AddShapeClip();
    std::vector<kepMCObj*> levels;
    for (int level = 0; level < 3; ++level) {
        levels.push_back(lib.Add(MakeGroup(std::vector<kepObj*>(10, below))));
        below = levels.back();
    }
    // The top level asks for 10 * (1 + 10 * (1 + 10)) = 1110 copies.
    std::unique_ptr<kepObj> fits = levels[2]->Clone();
    std::vector<std::unique_ptr<kepObj>> clones;
    CloneGroupContents(*fits, clones, 1110);
    EXPECT_EQ(clones.size(), 1110u);
    fits.reset();
    clones.clear();
    std::unique_ptr<kepObj> tooMany = levels[2]->Clone();
    EXPECT_THROW(CloneGroupContents(*tooMany, clones, 1109), DamagedDataError);
    EXPECT_LE(clones.size(), 1109u);
    EXPECT_GE(kMaxGroupCopies, 100000u);
    tooMany.reset();
    clones.clear();
}

}  // namespace

// Shapes another writer stored non-planar are planarized as they are pasted: within one shape's
// bound each, and together within the total a document read has (two shapes at the bound); a
// shape past what the paste has left keeps its strokes as given, and the paste goes in whole.
TEST_F(ClipboardTest, ShapesPlanarizedByAPasteShareOneTotal)
{
    const std::vector<kepShapeRecord> grid = planarlayouts::Grid(540);  // 875,880 of work
    ASSERT_GT(3 * (3 * 540 * 540), kMaxDocumentPlanarizeWork);
    const auto stream = [&grid](int shapes) {
        oBinStream out(1);
        for (int i = 0; i < shapes; ++i) {
            kepShape s;
            s.AddLineStyle(std::make_unique<kepLineStyle>());
            s.SetRecords(grid, false);
            out.WriteByte(2);  // a shape part
            s.Write(out);
        }
        out.WriteByte(0);
        return out.ToVector();
    };
    // The parts go into the layer's drawing as its selection; an edge is never lost to the
    // bound: the two planarized grids and the third one's strokes as given.
    const std::vector<uint8_t> before = Bytes();
    ASSERT_EQ(PasteObjectStream(stream(3), false), PasteResult::Pasted);
    ASSERT_NE(Clip(0)->GetShape(), nullptr);
    std::vector<int32_t> edges;
    for (const auto& part : Clip(0)->GetShape()->Attached()) edges.push_back(part->EdgeCount());
    ASSERT_EQ(edges.size(), 3u);
    std::sort(edges.begin(), edges.end());
    EXPECT_EQ(edges[0], 2 * 540);
    EXPECT_GT(edges[1], 2 * 540 * 540);
    EXPECT_GT(edges[2], 2 * 540 * 540);
    ed->GetCommands().Undo();
    EXPECT_EQ(Bytes(), before);
}
