// The document object: new, open, save, New From Template, clearing, the modified flag and the
// print options, through recording fakes of the editor and the windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "../support/temp_folder.h"
#include "app/document/document.h"
#include "app/document/documentfile.h"
#include "app_fakes.h"
#include "editor/command.h"
#include "geometry/keptmemory.h"
#include "geometry/morphshape.h"
#include "geometry/planarshape.h"
#include "model/datakeeper.h"
#include "model/layernames.h"
#include "platform/profile.h"
#include "tests/support/planarize_layout_tags.h"

using namespace apptest;

namespace {

// Sets or clears a folder's immutable flag (which binds root too); false where it cannot.
bool SetImmutable(const std::string& dir, bool on) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

// A command that changes nothing: enough to move the undo history away from its save point.
class NothingCmd : public TCommand {
public:
    NothingCmd() : TCommand(0) {}
};

// A step that only selects.
class SelectOnlyCmd : public TCommand {
public:
    SelectOnlyCmd() : TCommand(131) {}
    bool IsSelectionOnly() const override { return true; }
};

class Document : public test_files::TempFolder {
protected:
    void SetUp() override {
        TempFolder::SetUp();
        SetProfile(&profile);
    }
    void TearDown() override {
        SetProfile(nullptr);
        TempFolder::TearDown();
    }

    // A document placing one shape clip, with a property and a wider stage, saved at path.
    void MakeSavedDocument(CPlindoriaDoc& doc, const std::string& path) {
        ASSERT_TRUE(doc.OnNewDocument());
        kepLibrary* lib = kepDataKeeper::GetInstance()->GetDocumentLibrary();
        auto shape = std::make_unique<kepShape>();
        shape->MakeRect(RECT{0, 0, 100, 100}, std::make_unique<kepFillStyle>(kepFillSolid), nullptr);
        kepObj* obj = lib->Add(std::make_unique<kepMCObj>(std::move(shape)));
        doc.GetSettings()->scene->layers[0]->clips[0]->AddInstance(obj, timelinetest::Translate(5, 5), kepCxform(), 0,
                                                                   nullptr);
        doc.GetSettings()->canvasWidth = 800;
        doc.GetSettings()->properties["answer"] = 42;
        ASSERT_TRUE(doc.OnSaveDocument(path));
        // A drawing made in memory lists its style changes as it was built; once read it lists
        // them as the reader orders them. Saving the read document gives the settled bytes.
        ASSERT_TRUE(doc.OnOpenDocument(path));
        ASSERT_TRUE(doc.OnSaveDocument(path));
    }

    AppEnvironment env;
    CMemoryProfile profile;
    FakeEditor editor;
    FakeHost host;
};

}  // namespace

TEST_F(Document, NewDocumentDefaults) {
    CPlindoriaDoc doc(editor, host);
    EXPECT_EQ(CPlindoriaDoc::GetDocument(), &doc);
    EXPECT_EQ(doc.GetSettings(), nullptr);
    ASSERT_TRUE(doc.OnNewDocument());
    const DocSettings& s = *doc.GetSettings();
    EXPECT_EQ(s.canvasWidth, 550);
    EXPECT_EQ(s.canvasHeight, 400);
    EXPECT_EQ(s.background, -1);
    EXPECT_TRUE(s.properties.empty());
    ASSERT_EQ(s.scene->layers.size(), 1u);
    EXPECT_EQ(s.scene->layers[0]->name, LayerTypeName(LayerTypeNameId::Layer) + " 1");
    EXPECT_EQ(s.scene->GetCurrentLayerIndex(), 0);
    EXPECT_EQ(kepDataKeeper::GetInstance()->GetCurrentClip(), s.scene.get());
    EXPECT_EQ(kepDataKeeper::GetInstance()->CompareVersion(3, 2), 0);
    EXPECT_EQ(editor.tool, kToolFreeTransform);
    EXPECT_EQ(editor.width, 550);
    EXPECT_EQ(editor.background, -1);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.GetTitle(), "Untitled");
    EXPECT_TRUE(doc.GetPathName().empty());
    const std::vector<std::string> expected = {"InitDocument", "ShowStageBorder 1", "SetStageSize 550x400",
                                               "SetBackgroundColor -1", "SwitchTool 3", "CenterStage",
                                               "SetOnionSkin 0"};
    EXPECT_EQ(editor.calls, expected);
    EXPECT_EQ(host.viewInits, 2);
}

TEST_F(Document, ModifiedFlagFollowsTheHistoryAndRefreshesTheTitleOnChange) {
    CPlindoriaDoc doc(editor, host);
    ASSERT_TRUE(doc.OnNewDocument());
    const int before = host.titleNow;
    doc.SetModifiedFlag(false);
    EXPECT_EQ(host.titleNow, before);  // same value: nothing
    NotifySubject(kSubjectModifyDocument, 1);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(host.titleNow, before + 1);
    doc.SetModifiedFlag(true);
    EXPECT_EQ(host.titleNow, before + 1);
    NotifySubject(kSubjectModifyDocument, 0);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(host.titleNow, before + 2);
}

namespace {

// Two overlapping squares merged: the planar passes keep their arrays for the next operation.
void RunShapeOperation() {
    const auto square = [](v2::Shape& s, int32_t at) {
        s.fillStyleCount = 1;
        auto* p = new v2::Path(0, 0);
        const POINT c[4] = {{at, at}, {at + 100, at}, {at + 100, at + 100}, {at, at + 100}};
        for (int i = 0; i < 4; ++i) p->InsertEdge(new v2::Edge(c[i], c[(i + 1) % 4], 0, 1), nullptr);
        s.InsertPath(p, nullptr);
    };
    v2::Shape a, b;
    square(a, 0);
    square(b, 50);
    a.Merge(b);
}

}  // namespace

// The memory the shape operations keep warm goes back when the user leaves the document alone
// (the host is asked after every change the history reports) and whenever a document goes.
TEST_F(Document, KeptShapeMemoryGoesWhenIdleAndWithTheDocument) {
    CPlindoriaDoc doc(editor, host);
    ASSERT_TRUE(doc.OnNewDocument());
    host.keptReleaseRequests = 0;
    ASSERT_TRUE(editor.commands.Do(std::make_unique<NothingCmd>()));
    EXPECT_EQ(host.keptReleaseRequests, 1);
    NotifySubject(kSubjectModifyDocument, 0);
    EXPECT_EQ(host.keptReleaseRequests, 2);

    const std::vector<std::pair<const char*, std::function<void()>>> ends = {
        {"idle turn", [&] { doc.ReleaseReplacedDocument(); }},
        {"new document", [&] { ASSERT_TRUE(doc.OnNewDocument()); }},
        {"delete contents", [&] { doc.DeleteContents(); }},
    };
    for (const auto& [what, end] : ends) {
        RunShapeOperation();
        ASSERT_GT(v2::KeptShapeMemoryNow().scratchBytes, 0u) << what;
        end();
        EXPECT_EQ(v2::KeptShapeMemoryNow().scratchBytes, 0u) << what;
        EXPECT_EQ(v2::KeptShapeMemoryNow().poolBytes, 0u) << what;
    }
}

TEST_F(Document, KeptShapeMemoryGoesAtTheDocumentsEnd) {
    auto doc = std::make_unique<CPlindoriaDoc>(editor, host);
    ASSERT_TRUE(doc->OnNewDocument());
    RunShapeOperation();
    ASSERT_GT(v2::KeptShapeMemoryNow().scratchBytes, 0u);
    doc.reset();
    EXPECT_EQ(v2::KeptShapeMemoryNow().scratchBytes, 0u);
}

TEST_F(Document, SaveThenOpenGivesTitlePathToolAndTheUnmodifiedState) {
    const std::string path = Path("shop.pdz");
    std::vector<uint8_t> saved;
    {
        CPlindoriaDoc doc(editor, host);
        MakeSavedDocument(doc, path);
        EXPECT_FALSE(doc.IsModified());
        const std::string bytes = ReadFile(path);
        saved.assign(bytes.begin(), bytes.end());
    }
    FakeEditor editor2;
    FakeHost host2;
    CPlindoriaDoc doc(editor2, host2);
    ASSERT_TRUE(doc.OnNewDocument());
    doc.SetModifiedFlag(true);
    editor2.calls.clear();
    ASSERT_TRUE(doc.OnOpenDocument(path));
    EXPECT_TRUE(host2.messages.empty());
    EXPECT_EQ(doc.GetPathName(), path);
    EXPECT_EQ(doc.GetTitle(), "shop.pdz");
    EXPECT_FALSE(doc.IsModified());
    EXPECT_FALSE(editor2.commands.IsModified());
    EXPECT_EQ(editor2.tool, kToolFreeTransform);
    EXPECT_EQ(editor2.width, 800);
    EXPECT_EQ(editor2.height, 400);
    EXPECT_EQ(doc.GetSettings()->properties.at("answer"), 42);
    kepDataKeeper* keeper = kepDataKeeper::GetInstance();
    EXPECT_EQ(keeper->GetCurrentClip(), doc.GetSettings()->scene.get());
    EXPECT_EQ(keeper->CompareVersion(3, 2), 0);
    ASSERT_EQ(keeper->GetDocumentLibrary()->GetCount(), 1u);
    EXPECT_EQ(doc.GetSettings()->scene->layers[0]->clips[0]->keys[0]->GetObject(),
              keeper->GetDocumentLibrary()->GetAt(0));
    // The old document's editor settings were saved before the new one started.
    const std::vector<std::string> expected = {
        "InvalidateSelection", "SaveSettings",          "InitDocument",        "SetStageSize 800x400",
        "SetBackgroundColor -1", "SwitchTool 3",        "CenterStage",         "InvalidateSelection",
        "InvalidateView",        "UpdateView"};
    EXPECT_EQ(editor2.calls, expected);
    EXPECT_GE(host2.titleLater, 1);
    // Save, open, save: the same bytes.
    ASSERT_TRUE(doc.OnSaveDocument(Path("again.pdz")));
    EXPECT_EQ(ReadFile(Path("again.pdz")), std::string(saved.begin(), saved.end()));
}

TEST_F(Document, FailedOpensLeaveTheDocumentAsItWas) {
    CPlindoriaDoc doc(editor, host);
    const std::string path = Path("good.pdz");
    MakeSavedDocument(doc, path);
    ASSERT_TRUE(doc.OnOpenDocument(path));
    doc.SetModifiedFlag(true);
    const std::string good = ReadFile(path);
    const std::string probe = Path("probe.pdz");
    auto expectUnchanged = [&](const std::string& what) {
        EXPECT_EQ(doc.GetPathName(), path) << what;
        EXPECT_EQ(doc.GetTitle(), "good.pdz") << what;
        EXPECT_TRUE(doc.IsModified()) << what;
        ASSERT_TRUE(doc.OnSaveDocument(probe)) << what;
        EXPECT_EQ(ReadFile(probe), good) << what;
        doc.SetModifiedFlag(true);
    };
    // Unreadable: message 199 with the system's error text.
    for (const std::string& bad : {Path("missing.pdz"), dir_.string()}) {
        host.messages.clear();
        EXPECT_FALSE(doc.OnOpenDocument(bad));
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].id, kMsgOpenFailed);
        EXPECT_EQ(host.messages[0].icon, IDocumentHost::Icon::kError);
        EXPECT_FALSE(host.messages[0].argument.empty());
        expectUnchanged(bad);
    }
    // Not a document, or damaged anywhere: message 198 with the path. Every truncation, and every
    // byte of the file flipped in turn (those that still read are other documents).
    const std::string damaged = Path("damaged.pdz");
    for (size_t n = 0; n < good.size(); n += (n < 64 ? 1 : 5)) {
        Put(damaged, good.substr(0, n));
        host.messages.clear();
        EXPECT_FALSE(doc.OnOpenDocument(damaged)) << n;
        ASSERT_EQ(host.messages.size(), 1u) << n;
        EXPECT_EQ(host.messages[0].id, kMsgNotADocument);
        EXPECT_EQ(host.messages[0].argument, damaged);
        EXPECT_EQ(host.messages[0].icon, IDocumentHost::Icon::kWarning);
        if (n % 50 == 0) expectUnchanged("prefix " + std::to_string(n));
    }
    for (size_t i = 0; i < good.size(); ++i) {
        std::string flipped = good;
        flipped[i] = static_cast<char>(flipped[i] ^ 0xA5);
        Put(damaged, flipped);
        host.messages.clear();
        if (doc.OnOpenDocument(damaged)) {
            // Another valid document: go back to the good one.
            ASSERT_TRUE(doc.OnOpenDocument(path));
            doc.SetModifiedFlag(true);
            continue;
        }
        EXPECT_EQ(host.messages.at(0).id, kMsgNotADocument);
        EXPECT_EQ(doc.GetPathName(), path);
        EXPECT_TRUE(doc.IsModified());
    }
    expectUnchanged("after the sweep");
}

TEST_F(Document, FailedSavesReportAndKeepTheOldFileAndTheModifiedState) {
    CPlindoriaDoc doc(editor, host);
    const std::string path = Path("doc.pdz");
    MakeSavedDocument(doc, path);
    const std::string old = ReadFile(path);
    doc.GetSettings()->canvasHeight = 321;
    ASSERT_TRUE(editor.commands.Do(std::make_unique<NothingCmd>()));
    doc.SetModifiedFlag(true);
    const auto savedPosition = editor.commands.GetSaved();
    const size_t full = old.size();
    // A writer that fails at byte k, for every k.
    for (size_t k = 0; k < full; ++k) {
        size_t written = 0;
        doc.SetWriteFunction([&written, k](int fd, const void* data, size_t size) -> ssize_t {
            if (written >= k) {
                errno = ENOSPC;
                return -1;
            }
            const size_t n = std::min(size, k - written);
            const ssize_t r = ::write(fd, data, n);
            if (r > 0) written += static_cast<size_t>(r);
            return r;
        });
        host.messages.clear();
        ASSERT_FALSE(doc.OnSaveDocument(path)) << k;
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].id, kMsgSaveFailed);
        EXPECT_EQ(host.messages[0].argument, std::strerror(ENOSPC)) << k;
        EXPECT_TRUE(doc.IsModified());
        EXPECT_EQ(editor.commands.GetSaved(), savedPosition);
        EXPECT_EQ(ReadFile(path), old) << k;
        EXPECT_EQ(Names(), std::vector<std::string>{"doc.pdz"}) << k;
    }
    doc.SetWriteFunction(nullptr);
    // A folder nobody may write: its permission bits, and for root (whom they do not bind) the
    // immutable flag where the file system has one; /proc binds everyone.
    std::vector<std::string> targets = {"/proc/self/plindoria-doc.pdz"};
    std::filesystem::create_directory(dir_ / "ro");
    const std::string roDir = (dir_ / "ro").string();
    const std::string roFile = roDir + "/doc.pdz";
    Put(roFile, old);
    std::filesystem::permissions(roDir, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    struct Immutable {
        std::string dir;
        bool set = false;
        ~Immutable() {
            if (set) SetImmutable(dir, false);
        }
    } immutable{roDir};
    if (::access(roDir.c_str(), W_OK) == 0) immutable.set = SetImmutable(roDir, true);
    if (::access(roDir.c_str(), W_OK) != 0 || immutable.set) targets.push_back(roFile);
    for (const std::string& target : targets) {
        host.messages.clear();
        EXPECT_FALSE(doc.OnSaveDocument(target)) << target;
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].id, kMsgSaveFailed);
        EXPECT_TRUE(doc.IsModified());
        EXPECT_EQ(editor.commands.GetSaved(), savedPosition);
    }
    EXPECT_EQ(ReadFile(roFile), old);
    EXPECT_EQ(Names("ro"), std::vector<std::string>{"doc.pdz"});
    // And then a save that works clears the flag and sets the save point.
    ASSERT_TRUE(doc.OnSaveDocument(path));
    EXPECT_FALSE(doc.IsModified());
    EXPECT_FALSE(editor.commands.IsModified());
    EXPECT_NE(ReadFile(path), old);
}

TEST_F(Document, NewFromTemplateIsUntitledAndModifiedOnlyWhenItReads) {
    CPlindoriaDoc doc(editor, host);
    const std::string templ = Path("logo.pdz");
    MakeSavedDocument(doc, templ);
    const std::string current = Path("current.pdz");
    ASSERT_TRUE(doc.OnSaveDocument(current));
    ASSERT_TRUE(doc.OnOpenDocument(current));

    ASSERT_TRUE(doc.NewFromTemplate(templ));
    EXPECT_TRUE(doc.GetPathName().empty());
    EXPECT_EQ(doc.GetTitle(), "Untitled");
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.GetSettings()->canvasWidth, 800);

    // A template that is no document: message 198, the current document and its flag stay.
    ASSERT_TRUE(doc.OnOpenDocument(current));
    const std::string bad = Path("bad.pdz");
    Put(bad, std::string(40, 'x'));
    host.messages.clear();
    EXPECT_FALSE(doc.NewFromTemplate(bad));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].id, kMsgNotADocument);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.GetPathName(), current);
}

// A document whose morph shape takes more work to rebuild than a read allows (its start flattens
// into more chords than one shape's bound: 25,000 arcs, 10 twips apart, of some 64 chords each)
// opens with the morph empty, and the user is told.
TEST_F(Document, AMorphLeftEmptyOnOpeningIsTold) {
    const std::string path = Path("heavy.pdz");
    {
        std::vector<kepShapeRecord> arcs;
        for (int32_t i = 0; i < 25000; ++i) {
            arcs.push_back(planarlayouts::MoveTo(0, 10 * i));
            arcs.push_back(kepShapeRecord::Curve(32767, -65535, 32767, 65535));
        }
        const swftest::Bytes tag = planarlayouts::MorphTag(1, arcs);
        auto morph = std::make_unique<kepMorphShape>();
        morph->SetData(std::vector<uint8_t>(tag.begin() + 2, tag.end()));
        morph->SetMorphVersion(1);
        DocSettings settings;
        settings.scene->AddLayer(std::make_unique<kepLayer>("Layer 1", 1));
        kepLibrary lib;
        settings.scene->layers[0]->clips[0]->AddInstance(lib.Add(std::move(morph)), kepMatrix(), kepCxform(), 0, nullptr);
        oBinStream out;
        WriteDocumentFile(out, settings, lib);
        ASSERT_TRUE(SaveStreamToFile(out, path));
    }
    CPlindoriaDoc doc(editor, host);
    ASSERT_TRUE(doc.OnNewDocument());
    host.messages.clear();
    ASSERT_TRUE(doc.OnOpenDocument(path));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].id, kMsgShapesLeftEmpty);
    EXPECT_EQ(host.messages[0].argument, path);
    EXPECT_EQ(host.messages[0].icon, IDocumentHost::Icon::kWarning);
    EXPECT_EQ(doc.GetPathName(), path);
    kepLibrary* lib = kepDataKeeper::GetInstance()->GetDocumentLibrary();
    ASSERT_EQ(lib->GetCount(), 1u);
    const auto* morph = dynamic_cast<const kepMorphShape*>(lib->GetAt(0));
    ASSERT_NE(morph, nullptr);
    EXPECT_EQ(morph->StartShape().firstPath, nullptr);
}

// The name a file made of the document proposes: the file's, a template's, else the title. A
// document made from a template stays modified, whatever is selected or undone, until it is saved.
TEST_F(Document, ProposedNamesAndTheTemplatesModifiedState) {
    CPlindoriaDoc doc(editor, host);
    ASSERT_TRUE(doc.OnNewDocument());
    EXPECT_EQ(doc.ProposedName(), "Untitled");
    const std::string templ = Path("Sunrise Bakery.v2.pdz");
    MakeSavedDocument(doc, templ);
    EXPECT_EQ(doc.ProposedName(), "Sunrise Bakery.v2");

    ASSERT_TRUE(doc.NewFromTemplate(templ));
    EXPECT_EQ(doc.GetTitle(), "Untitled");
    EXPECT_EQ(doc.ProposedName(), "Sunrise Bakery.v2");
    ASSERT_TRUE(editor.commands.Do(std::make_unique<SelectOnlyCmd>()));
    EXPECT_TRUE(doc.IsModified());
    ASSERT_TRUE(editor.commands.Do(std::make_unique<NothingCmd>()));
    ASSERT_TRUE(editor.commands.Undo());
    ASSERT_TRUE(editor.commands.Undo());
    EXPECT_TRUE(doc.IsModified()) << "undoing everything leaves a document nothing on disk holds";

    const std::string saved = Path("bakery.pdz");
    ASSERT_TRUE(doc.OnSaveDocument(saved));
    doc.SetPathName(saved);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.ProposedName(), "bakery");
    ASSERT_TRUE(editor.commands.Do(std::make_unique<SelectOnlyCmd>()));
    EXPECT_FALSE(doc.IsModified());

    // A new document forgets the template.
    ASSERT_TRUE(doc.OnNewDocument());
    EXPECT_EQ(doc.ProposedName(), "Untitled");
}

TEST_F(Document, ClearingEndsTheEditorsDocumentAndReleasesTheLibrary) {
    CPlindoriaDoc doc(editor, host);
    MakeSavedDocument(doc, Path("a.pdz"));
    ASSERT_EQ(kepDataKeeper::GetInstance()->GetDocumentLibrary()->GetCount(), 1u);
    editor.calls.clear();
    doc.OnCloseDocument();
    EXPECT_EQ(editor.calls, (std::vector<std::string>{"InvalidateSelection", "InvalidateSelection", "SaveSettings"}));
    EXPECT_EQ(doc.GetSettings(), nullptr);
    EXPECT_EQ(kepDataKeeper::GetInstance()->GetDocumentLibrary()->GetCount(), 0u);
    EXPECT_EQ(kepDataKeeper::GetInstance()->GetCurrentClip(), nullptr);
    EXPECT_EQ(doc.GetTitle(), "Untitled");
    // Without an open editor document nothing is saved twice; a save without settings fails.
    editor.calls.clear();
    doc.DeleteContents();
    EXPECT_TRUE(editor.calls.empty());
    host.messages.clear();
    EXPECT_FALSE(doc.OnSaveDocument(Path("none.pdz")));
    EXPECT_EQ(host.messages.at(0).id, kMsgSaveFailed);
}

namespace {

// Told when the object it watches dies.
struct DeathWatch : kepObjUser {
    explicit DeathWatch(kepObj* obj) { obj->AddUser(this); }
    void ObjectDestroyed(kepObj*) noexcept override { gone = true; }
    bool gone = false;
};

kepObj* FirstDocumentObject() { return kepDataKeeper::GetInstance()->GetDocumentLibrary()->GetAt(0); }

}  // namespace

TEST_F(Document, AReplacedDocumentWaitsForTheIdleTurnAndNothingPointsIntoIt) {
    const std::string path = Path("a.pdz");
    CPlindoriaDoc doc(editor, host);
    MakeSavedDocument(doc, path);
    ASSERT_TRUE(doc.OnOpenDocument(path));
    doc.ReleaseReplacedDocument();
    const std::string saved = ReadFile(path);

    kepObj* oldObject = FirstDocumentObject();
    kepCharacterKey* oldKey = doc.GetSettings()->scene->layers[0]->clips[0]->keys[0].get();
    const kepScene* oldScene = doc.GetSettings()->scene.get();
    DeathWatch oldWatch(oldObject);
    ASSERT_TRUE(editor.commands.Do(std::make_unique<NothingCmd>()));
    doc.SetModifiedFlag(false);
    host.releaseRequests = 0;

    ASSERT_TRUE(doc.OnOpenDocument(path));
    // The old document is kept, whole, and the host is asked for the idle turn once.
    EXPECT_TRUE(doc.HasReplacedDocument());
    EXPECT_EQ(host.releaseRequests, 1);
    EXPECT_FALSE(oldWatch.gone);
    EXPECT_EQ(oldKey->GetObject(), oldObject);
    // Nothing of the new document points into it: the keeper, the scene, the keys, the history.
    kepDataKeeper* keeper = kepDataKeeper::GetInstance();
    ASSERT_EQ(keeper->GetDocumentLibrary()->GetCount(), 1u);
    kepObj* newObject = FirstDocumentObject();
    EXPECT_NE(newObject, oldObject);
    EXPECT_NE(oldObject->GetLibrary(), keeper->GetDocumentLibrary());
    EXPECT_NE(doc.GetSettings()->scene.get(), oldScene);
    EXPECT_EQ(keeper->GetCurrentClip(), doc.GetSettings()->scene.get());
    EXPECT_EQ(keeper->GetEditedObject(), nullptr);
    EXPECT_EQ(doc.GetSettings()->scene->layers[0]->clips[0]->keys[0]->GetObject(), newObject);
    EXPECT_EQ(editor.commands.GetCount(), 0u);
    EXPECT_FALSE(editor.commands.CanUndo());
    EXPECT_FALSE(doc.IsModified());

    // The idle turn frees it; the new document is untouched and saves the same bytes.
    DeathWatch newWatch(newObject);
    doc.ReleaseReplacedDocument();
    EXPECT_FALSE(doc.HasReplacedDocument());
    EXPECT_TRUE(oldWatch.gone);
    EXPECT_FALSE(newWatch.gone);
    doc.ReleaseReplacedDocument();  // nothing left: nothing happens
    ASSERT_TRUE(doc.OnSaveDocument(Path("b.pdz")));
    EXPECT_EQ(ReadFile(Path("b.pdz")), saved);

    // Opened twice with no idle turn between: the first replaced document goes when the second
    // open starts, the second waits.
    ASSERT_TRUE(doc.OnOpenDocument(path));
    EXPECT_FALSE(newWatch.gone);
    DeathWatch secondWatch(FirstDocumentObject());
    ASSERT_TRUE(doc.OnOpenDocument(path));
    EXPECT_TRUE(newWatch.gone);
    EXPECT_FALSE(secondWatch.gone);
    EXPECT_TRUE(doc.HasReplacedDocument());

    // A new document replaces the opened one the same way; clearing leaves nothing of either.
    DeathWatch thirdWatch(FirstDocumentObject());
    const int requests = host.releaseRequests;
    ASSERT_TRUE(doc.OnNewDocument());
    EXPECT_EQ(host.releaseRequests, requests + 1);
    EXPECT_TRUE(secondWatch.gone);
    EXPECT_FALSE(thirdWatch.gone);
    EXPECT_TRUE(doc.HasReplacedDocument());
    ASSERT_TRUE(doc.OnOpenDocument(path));
    DeathWatch fourthWatch(FirstDocumentObject());
    EXPECT_TRUE(thirdWatch.gone);
    doc.DeleteContents();
    EXPECT_FALSE(doc.HasReplacedDocument());
    EXPECT_TRUE(fourthWatch.gone);
    EXPECT_EQ(kepDataKeeper::GetInstance()->GetDocumentLibrary()->GetCount(), 0u);
}

TEST_F(Document, AReplacedDocumentGoesWithAFailedOpenAndWithTheDocument) {
    const std::string path = Path("a.pdz");
    std::unique_ptr<DeathWatch> watch;
    {
        CPlindoriaDoc doc(editor, host);
        MakeSavedDocument(doc, path);
        doc.ReleaseReplacedDocument();
        watch = std::make_unique<DeathWatch>(FirstDocumentObject());
        ASSERT_TRUE(doc.OnOpenDocument(path));
        EXPECT_FALSE(watch->gone);
        // A file that cannot be read frees the waiting document and leaves the open one as it was.
        EXPECT_FALSE(doc.OnOpenDocument(Path("missing.pdz")));
        EXPECT_TRUE(watch->gone);
        EXPECT_FALSE(doc.HasReplacedDocument());
        EXPECT_EQ(doc.GetPathName(), path);
        // The document's end frees one still waiting (the sanitizer's leak check sees the rest).
        watch = std::make_unique<DeathWatch>(FirstDocumentObject());
        ASSERT_TRUE(doc.OnNewDocument());
        EXPECT_TRUE(doc.HasReplacedDocument());
        EXPECT_FALSE(watch->gone);
    }
    EXPECT_TRUE(watch->gone);
}

TEST_F(Document, PrintSettingsComeFromTheProfileAndGoBackWithTwoDecimals) {
    // Defaults, written back at destruction.
    { CPlindoriaDoc doc(editor, host); }
    auto entry = [&](const char* name) { return profile.ReadString("Print Settings", name).value_or("<none>"); };
    EXPECT_EQ(entry("Left"), "19.10");
    EXPECT_EQ(entry("Ratio"), "100");
    EXPECT_EQ(entry("Print Background"), "0");
    // Stored texts, read in the C locale whatever the user's locale is; out-of-range values take
    // the defaults.
    profile.WriteString("Print Settings", "Left", "12.5");
    profile.WriteString("Print Settings", "Top", "  7");
    profile.WriteString("Print Settings", "Right", "-3");
    profile.WriteString("Print Settings", "Bottom", "nan");
    profile.WriteString("Print Settings", "Ratio", "0");
    profile.WriteString("Print Settings", "Fit", "1");
    profile.WriteString("Print Settings", "Horizontal", "7");
    const char* previous = std::setlocale(LC_ALL, nullptr);
    const std::string saved = previous ? previous : "C";
    const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    {
        CPlindoriaDoc doc(editor, host);
        const PrintSettings& p = doc.GetPrintSettings();
        EXPECT_EQ(p.left, 12.5);
        EXPECT_EQ(p.top, 7.0);
        EXPECT_EQ(p.right, 19.1);
        EXPECT_EQ(p.bottom, 19.1);
        EXPECT_EQ(p.ratio, 100);
        EXPECT_EQ(p.fit, 1);
        EXPECT_EQ(p.horizontal, 0);
    }
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(entry("Left"), "12.50");
    EXPECT_EQ(entry("Top"), "7.00");
    EXPECT_EQ(entry("Right"), "19.10");
    EXPECT_EQ(entry("Fit"), "1");
    if (!german) GTEST_SKIP() << "de_DE.UTF-8 is not installed (scripts/test.sh generates it)";
}
