// The Resources pane, the SWF resources window and the keyword editor in the real program,
// offscreen: judged on the document's bytes and its history.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDockWidget>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "app/base/command_ids.h"
#include "app/base/ui/dlgprogress.h"
#include "app/document/document.h"
#include "app/document/documentfile.h"
#include "app/base/fileutils.h"
#include "app/document/resourceplace.h"
#include "editor/shapeeditor.h"
#include "geometry/shape.h"
#include "geometry/styles.h"
#include "library/resdrag.h"
#include "library/ui/respane.h"
#include "model/binstream.h"
#include "model/datakeeper.h"
#include "model/library.h"
#include "platform/ui/cursorlibrary.h"
#include "panels/colorapply.h"
#include "shell_fixture.h"
#include "tests/library/package_fixtures.h"
#include "tests/panels_ui/panels_ui_support.h"
#include "timeline/charkey.h"
#include "timeline/layer.h"
#include "timeline/mcobj.h"

namespace {

using pkgtest::Bytes;

// Two elements, green and blue: whichever replaces a red square, red stays only by its format.
Bytes GreenBlueMovie() {
    using namespace pkgtest;
    return Movie({{2, RectShape(1, 0, 0, 400, 200, SolidFill(0, 255, 0))},
                  {2, RectShape(2, -300, -300, 300, 300, SolidFill(0, 0, 255))},
                  {26, Place(1, 1)},
                  {26, Place(2, 2)},
                  {1, {}}});
}

class ResourcePaneProgramTest : public ProgramOnHomeTest {
protected:
    void SetUp() override {
        ProgramOnHomeTest::SetUp();
        std::filesystem::create_directories(Path("app/Resources/Default"));
        PutPackage("app/Resources/Default/Animals.pdv", GreenBlueMovie());
        PutPackage("app/Resources/Default/Shape Basic.pdv", pkgtest::ThreeElementMovie());
        Put("app/Resources/Default/Shape Basic.txt", "circle\r\nsquare star\r\nmoon\r\n");
        Put("app/Resources/Default/Broken.pdv", "ZVPDRF");
        SetAppFolder(Path("app"));
    }
    void TearDown() override {
        ProgramOnHomeTest::TearDown();
        SetAppFolder(std::string());
    }
    void Put(const std::string& name, std::string_view bytes) const {
        std::ofstream out(Path(name), std::ios::binary);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }
    void PutPackage(const std::string& name, const Bytes& movie) const {
        std::vector<uint8_t> file;
        ASSERT_TRUE(BuildResourcePackage(movie.data(), movie.size(), file));
        Put(name, std::string_view(reinterpret_cast<const char*>(file.data()), file.size()));
    }
    void PutSwf(const std::string& name, const Bytes& movie) const {
        Put(name, std::string_view(reinterpret_cast<const char*>(movie.data()), movie.size()));
    }

    CResourcePage* Page() { return shell->ResourcePage(); }
    void ShowPane() {
        frame->ResourcesPane()->show();
        frame->ResourcesPane()->resize(260, 500);
        Page()->resize(250, 480);
        QApplication::processEvents();
    }

    kepCharacterKey* SelectRedSquare() {
        auto s = std::make_unique<kepShape>();
        auto fill = std::make_unique<kepFillStyle>(kepFillSolid);
        fill->color = kepColor(255, 0, 0, 255);
        s->MakeRect(RECT{0, 0, 1000, 1000}, std::move(fill), nullptr);
        kepObj* square = Library()->Add(std::make_unique<kepMCObj>(std::move(s)));
        kepCharacterKey* key =
            Clip()->AddInstance(square, kepMatrix(1.0f, 1.0f, 0.0f, 0.0f, 2000, 2000), kepCxform(), 0, nullptr);
        Editor().OnSelectionChanged();
        Editor().SelectKey(key, false);
        frame->Commands().UpdateAll();
        return key;
    }
    bool UndoEnabled() {
        frame->Commands().UpdateAll();
        return frame->Commands().Action(ID_EDIT_UNDO)->isEnabled();
    }
    CUiServicesDouble services;
    ScopedUiServices scope{services};

    // A resource drag entering the canvas viewport and dropped at a point; whether the canvas
    // took the drag.
    bool DropOnCanvas(const QMimeData& data, QPoint at) {
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas->viewport(), &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier, QEvent::Drop);
        QApplication::sendEvent(canvas->viewport(), &drop);
        return true;
    }
};

TEST_F(ResourcePaneProgramTest, ThePaneListsTheCategoriesAndSearches) {
    Start();
    ASSERT_NE(Page(), nullptr);
    EXPECT_EQ(frame->ResourcesPane()->widget(), Page());
    EXPECT_EQ(Page()->objectName(), QStringLiteral("ResourcesPage"));
    // "Shape ..." first; a damaged package is listed but shows nothing.
    std::vector<std::string> titles;
    for (const auto& c : Page()->Categories()) titles.push_back(c.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Shape Basic", "Animals", "Broken"}));
    EXPECT_EQ(Page()->List()->GetItemCount(), 3);
    Page()->SelectCategory(2);
    EXPECT_EQ(Page()->List()->GetItemCount(), 0);
    Page()->SelectCategory(1);
    EXPECT_EQ(Page()->List()->GetItemCount(), 2);
    EXPECT_EQ(Page()->Combo()->Caption(), QStringLiteral("Animals"));

    // A title and a keyword line: the whole package and one item of the other.
    Page()->SearchEdit()->setText(QStringLiteral(" ANIMALS "));
    Page()->Search();
    EXPECT_EQ(Page()->List()->GetItemCount(), 2);
    Page()->SearchEdit()->setText(QStringLiteral("Star"));
    Page()->Search();
    EXPECT_EQ(Page()->List()->GetItemCount(), 1);
    EXPECT_EQ(Page()->Combo()->Caption(), QStringLiteral("1 item(s) found."));
    Page()->SearchEdit()->setText(QStringLiteral("rain"));
    QTest::keyClick(Page()->SearchEdit(), Qt::Key_Return);
    EXPECT_EQ(Page()->List()->GetItemCount(), 0);
    EXPECT_EQ(Page()->Combo()->Caption(), QStringLiteral("0 item(s) found."));
    EXPECT_EQ(Page()->Combo()->currentIndex(), -1);
    EXPECT_TRUE(Page()->InSearchMode());
    // Emptying the box returns to the category.
    Page()->SearchEdit()->clear();
    EXPECT_FALSE(Page()->InSearchMode());
    EXPECT_EQ(Page()->Combo()->Caption(), QStringLiteral("Animals"));
    EXPECT_EQ(Page()->List()->GetItemCount(), 2);
}

TEST_F(ResourcePaneProgramTest, TheCategoryIsRememberedAcrossStarts) {
    Start();
    Page()->SelectCategory(1);
    shell->ExitInstance();
    shell.reset();
    Start();
    EXPECT_EQ(Page()->CurrentCategory(), 1);
    EXPECT_EQ(Page()->Combo()->Caption(), QStringLiteral("Animals"));
}

TEST_F(ResourcePaneProgramTest, HoverPreviewsKeepingTheFormatLeaveRestoresClickReplacesInOneStep) {
    Start();
    ShowPane();
    Page()->SelectCategory(1);
    CResListCtrl* list = Page()->List();
    kepCharacterKey* key = SelectRedSquare();
    const kepObj* square = key->GetObject();
    const std::vector<uint8_t> before = DocumentBytes();
    const size_t steps = History();
    const QPoint cell = list->GetItemRect(0).center();

    HoverMove(list->viewport(), cell);
    // The preview starts when the hover delay's timer fires.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Page()->Placement().IsPreviewActive(); }, 5000));
    EXPECT_NE(key->GetObject(), square);
    ASSERT_NE(GetCharacterFillStyle(key), nullptr);
    EXPECT_EQ(GetCharacterFillStyle(key)->color, kepColor(255, 0, 0, 255));
    EXPECT_FALSE(UndoEnabled());
    EXPECT_EQ(History(), steps);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(list->viewport(), &leave);
    EXPECT_FALSE(Page()->Placement().IsPreviewActive());
    EXPECT_EQ(key->GetObject(), square);
    EXPECT_EQ(DocumentBytes(), before);

    HoverMove(list->viewport(), cell);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Page()->Placement().IsPreviewActive(); }, 5000));
    Click(list->viewport(), cell);
    EXPECT_FALSE(Page()->Placement().IsPreviewActive());
    EXPECT_EQ(History(), steps + 1);
    EXPECT_NE(key->GetObject(), square);
    EXPECT_EQ(GetCharacterFillStyle(key)->color, kepColor(255, 0, 0, 255));
    ASSERT_TRUE(UndoEnabled());
    frame->Commands().Action(ID_EDIT_UNDO)->trigger();
    // The library's symbol-name counter (the document's first u32 after the settings) has moved
    // on, as with every named insertion: undo never hands a name out again. All else is back.
    std::vector<uint8_t> undone = DocumentBytes();
    ASSERT_EQ(undone.size(), before.size());
    EXPECT_EQ(undone[32], before[32] + 1);
    undone[32] = before[32];
    EXPECT_EQ(undone, before);
    EXPECT_EQ(key->GetObject(), square);
}

TEST_F(ResourcePaneProgramTest, OnlyALiveTokenOfThisProcessDrops) {
    Start();
    ShowPane();
    Page()->SelectCategory(1);
    const QPoint at = canvas->viewport()->rect().center();
    const std::vector<uint8_t> before = DocumentBytes();
    const size_t steps = History();
    const size_t objects = Library()->GetObjects().size();

    std::unique_ptr<QMimeData> live = Page()->List()->MakeDragData(0);
    ASSERT_NE(live, nullptr);
    const std::optional<ResourceDragData> token =
        DecodeResourceDrag(live->data(QString::fromLatin1(kResourceDragMime)).toStdString());
    ASSERT_TRUE(token.has_value());
    EXPECT_EQ(token->processId, int64_t(QCoreApplication::applicationPid()));

    // Another process's id, and damaged bytes: refused.
    QMimeData foreign;
    foreign.setData(QString::fromLatin1(kResourceDragMime),
                    QByteArray::fromStdString(EncodeResourceDrag({token->processId + 1, token->token})));
    EXPECT_FALSE(DropOnCanvas(foreign, at));
    QMimeData damaged;
    damaged.setData(QString::fromLatin1(kResourceDragMime), QByteArray("12 x"));
    EXPECT_FALSE(DropOnCanvas(damaged, at));
    EXPECT_EQ(History(), steps);
    EXPECT_EQ(DocumentBytes(), before);

    // The live token: the element is placed, selected, as one step.
    EXPECT_TRUE(DropOnCanvas(*live, at));
    EXPECT_EQ(History(), steps + 1);
    EXPECT_EQ(Library()->GetObjects().size(), objects + 1);
    EXPECT_EQ(Editor().GetSelection().size(), 1u);
    const std::vector<uint8_t> placed = DocumentBytes();

    // The list reloaded: the old token is dead.
    Page()->SelectCategory(0);
    EXPECT_FALSE(DropOnCanvas(*live, at));
    EXPECT_EQ(History(), steps + 1);
    EXPECT_EQ(DocumentBytes(), placed);
}

TEST_F(ResourcePaneProgramTest, SwfResourcesImportListsRemovesAndReports) {
    Start();
    PutSwf("a.swf", GreenBlueMovie());
    PutSwf("b.swf", pkgtest::OneElementMovie());
    PutSwf("none.swf", pkgtest::NoElementMovie());
    Put("bad.swf", "FWS\x08garbage");
    frame->RouteCommand(ID_RESOURCE_SWFRESOURCE);
    CDlgExResource* dlg = shell->SwfResources();
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->isVisible());
    const std::string user = CDlgExResource::UserFolder();
    EXPECT_TRUE(std::filesystem::is_directory(user));
    EXPECT_EQ(dlg->Packages()->count(), 0);
    EXPECT_FALSE(dlg->RemoveButton()->isEnabled());

    services.filesAnswers.push_back({Path("a.swf"), Path("b.swf")});
    dlg->OnImport();
    ASSERT_EQ(dlg->Packages()->count(), 2);
    EXPECT_EQ(dlg->Packages()->item(0)->text(), QStringLiteral("a"));
    EXPECT_EQ(dlg->Packages()->item(1)->text(), QStringLiteral("b"));
    EXPECT_EQ(dlg->Packages()->currentRow(), 0);
    EXPECT_EQ(dlg->List()->GetItemCount(), 2);
    EXPECT_TRUE(std::filesystem::exists(user + "/a.pdv"));
    EXPECT_TRUE(services.CallsOf("MessageBox").empty());

    // A damaged movie: a message, no package; a movie without elements: the "none" text.
    services.filesAnswers.push_back({Path("bad.swf"), Path("none.swf")});
    dlg->OnImport();
    EXPECT_FALSE(std::filesystem::exists(user + "/bad.pdv"));
    ASSERT_EQ(services.CallsOf("MessageBox").size(), 1u);
    EXPECT_NE(services.CallsOf("MessageBox")[0].text.find("bad.swf"), std::string::npos);
    ASSERT_EQ(dlg->Packages()->count(), 3);
    EXPECT_EQ(dlg->Packages()->currentItem()->text(), QStringLiteral("none"));
    EXPECT_FALSE(dlg->NoneLabel()->isHidden());
    EXPECT_TRUE(dlg->List()->isHidden());

    // Removing the last selects the new last.
    dlg->Packages()->setCurrentRow(2);
    dlg->OnDelete();
    ASSERT_EQ(dlg->Packages()->count(), 2);
    EXPECT_EQ(dlg->Packages()->currentRow(), 1);
    EXPECT_FALSE(std::filesystem::exists(user + "/none.pdv"));
    EXPECT_EQ(dlg->List()->GetItemCount(), 1);

    // A package that cannot be removed keeps its entry, and the failure is reported.
    std::filesystem::remove(user + "/b.pdv");
    std::filesystem::create_directories(user + "/b.pdv/keep");
    dlg->OnDelete();
    EXPECT_EQ(dlg->Packages()->count(), 2);
    EXPECT_EQ(dlg->Packages()->currentRow(), 1);
    EXPECT_EQ(services.CallsOf("MessageBox").size(), 2u);

    // The command shows the same window again.
    dlg->hide();
    frame->RouteCommand(ID_RESOURCE_SWFRESOURCE);
    EXPECT_EQ(shell->SwfResources(), dlg);
    EXPECT_TRUE(dlg->isVisible());
}

// Importing counts the files in a progress window; its Cancel, confirmed, stops the import after the
// file being imported, and a Cancel the user takes back lets it go on.
TEST_F(ResourcePaneProgramTest, SwfResourcesImportShowsProgressAndCancelStopsAfterTheCurrentFile) {
    Start();
    for (const char* name : {"p1.swf", "p2.swf", "p3.swf"}) PutSwf(name, GreenBlueMovie());
    frame->RouteCommand(ID_RESOURCE_SWFRESOURCE);
    CDlgExResource* dlg = shell->SwfResources();
    ASSERT_NE(dlg, nullptr);
    const std::string user = CDlgExResource::UserFolder();
    // The user folder is the program's: other tests may have left packages in it.
    for (const char* name : {"/p1.pdv", "/p2.pdv", "/p3.pdv"}) std::filesystem::remove_all(user + name);
    dlg->FillPackageList();
    const int before = dlg->Packages()->count();
    struct Seen {
        bool pressed = false;
        int lower = -1, upper = -1, step = -1, pos = -1;
        QString caption;
        bool ownerEnabled = true;
    };
    // Presses Cancel the first time the import lets events run (after its first file).
    auto pressCancel = [&](Seen& seen) {
        QTimer::singleShot(0, dlg, [&] {
            auto* progress = dlg->findChild<CDlgProgress*>();
            if (progress == nullptr || !progress->isVisible()) return;
            seen = Seen{true, progress->Lower(), progress->Upper(), progress->Step(), progress->Pos(),
                        progress->windowTitle(), dlg->isEnabled()};
            progress->CancelButton()->click();
        });
    };
    auto question = [&] {
        size_t n = 0;
        for (const auto& call : services.CallsOf("MessageBox"))
            if (call.text == "Really want to cancel this operation?") {
                EXPECT_EQ(call.type & MB_TYPEMASK, MB_YESNO);
                ++n;
            }
        return n;
    };

    Seen seen;
    pressCancel(seen);
    services.messageAnswers.push_back(IDYES);
    services.filesAnswers.push_back({Path("p1.swf"), Path("p2.swf"), Path("p3.swf")});
    dlg->OnImport();
    ASSERT_TRUE(seen.pressed) << "no progress window while importing";
    EXPECT_EQ(seen.caption, QStringLiteral("Importing SWF Resources..."));
    EXPECT_EQ(seen.lower, 0);
    EXPECT_EQ(seen.upper, 3);
    EXPECT_EQ(seen.step, 1);
    EXPECT_EQ(seen.pos, 0);
    EXPECT_FALSE(seen.ownerEnabled);
    EXPECT_EQ(question(), 1u);
    EXPECT_TRUE(std::filesystem::exists(user + "/p1.pdv"));
    EXPECT_FALSE(std::filesystem::exists(user + "/p2.pdv"));
    EXPECT_FALSE(std::filesystem::exists(user + "/p3.pdv"));
    ASSERT_EQ(dlg->Packages()->count(), before + 1);
    EXPECT_EQ(dlg->Packages()->currentItem()->text(), QStringLiteral("p1"));
    EXPECT_TRUE(dlg->isEnabled());
    EXPECT_EQ(dlg->findChild<CDlgProgress*>(), nullptr);

    // Answered No: every file is imported.
    Seen again;
    pressCancel(again);
    services.messageAnswers.push_back(IDNO);
    services.filesAnswers.push_back({Path("p1.swf"), Path("p2.swf"), Path("p3.swf")});
    dlg->OnImport();
    EXPECT_TRUE(again.pressed);
    EXPECT_EQ(question(), 2u);
    EXPECT_EQ(dlg->Packages()->count(), before + 3);
    EXPECT_TRUE(std::filesystem::exists(user + "/p3.pdv"));
}

// Over the list, the pointer says a click replaces the selection: the list's cursor while exactly
// one shape clip is selected, the arrow otherwise.
TEST_F(ResourcePaneProgramTest, TheListShowsItsCursorWhileOneShapeClipIsSelected) {
    Start();
    ShowPane();
    Page()->SelectCategory(1);
    CResListCtrl* list = Page()->List();
    const QPoint cell = list->GetItemRect(0).center();
    const qint64 listCursor =
        CCursorLibrary::Instance().ProgramCursor(CCursorLibrary::kResourceListId).pixmap().cacheKey();
    HoverMove(list->viewport(), cell);
    EXPECT_EQ(list->viewport()->cursor().shape(), Qt::ArrowCursor);
    SelectRedSquare();
    HoverMove(list->viewport(), cell + QPoint(1, 0));
    EXPECT_EQ(list->viewport()->cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(list->viewport()->cursor().pixmap().cacheKey(), listCursor);
    Editor().UnselectAll();
    HoverMove(list->viewport(), cell);
    EXPECT_EQ(list->viewport()->cursor().shape(), Qt::ArrowCursor);
}

// The Resources pane lists only the packages that come with the program; a package the user makes
// goes to the user folder, listed in the SWF resources window, which says so and where. The
// window closes with its Close button and with Esc.
TEST_F(ResourcePaneProgramTest, TheSwfResourcesWindowSaysWhereThePackageWentAndCloses) {
    Start();
    PutSwf("Stars.swf", GreenBlueMovie());
    frame->RouteCommand(ID_RESOURCE_SWFRESOURCE);
    CDlgExResource* dlg = shell->SwfResources();
    ASSERT_NE(dlg, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg));
    const std::string user = CDlgExResource::UserFolder();
    ASSERT_NE(dlg->FolderLabel(), nullptr);
    EXPECT_TRUE(dlg->FolderLabel()->isVisible());
    EXPECT_TRUE(dlg->FolderLabel()->text().contains(QString::fromStdString(user))) << dlg->FolderLabel()->text().toStdString();

    // The Add... button, as a user presses it.
    QPushButton* add = nullptr;
    for (QPushButton* b : dlg->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Add...")) add = b;
    ASSERT_NE(add, nullptr);
    services.filesAnswers.push_back({Path("Stars.swf")});
    QTest::mouseClick(add, Qt::LeftButton);
    ASSERT_TRUE(std::filesystem::exists(user + "/Stars.pdv"));
    const QString said = dlg->FolderLabel()->text();
    EXPECT_TRUE(said.contains(QString::fromStdString(user + "/Stars.pdv"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("Resources pane"))) << said.toStdString();
    // As the pane's design has it: the pane shows the built-in packages only.
    for (int i = 0; i < Page()->Combo()->count(); ++i) EXPECT_NE(Page()->Combo()->itemText(i), QStringLiteral("Stars"));

    ASSERT_NE(dlg->CloseButton(), nullptr);
    EXPECT_TRUE(dlg->CloseButton()->isVisible());
    QTest::mouseClick(dlg->CloseButton(), Qt::LeftButton);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == frame; }, 5000))
        << "the keyboard goes back to the main window";
    // Shown again, it has the keyboard, and Esc, as typed, closes it.
    frame->RouteCommand(ID_RESOURCE_SWFRESOURCE);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == dlg; }, 5000));
    ASSERT_NE(QGuiApplication::focusWindow(), nullptr);
    QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(dlg->isVisible());
}

TEST_F(ResourcePaneProgramTest, KeywordEditorSelectsLinesAndSaves) {
    Start();
    const std::string folder = Path("app/Resources/Default/");
    Put("app/Resources/Default/Shape Basic.txt", "  cat  dog \r\n\r\n\tbird\r\n  fish  ");
    bool ran = false;
    QTimer::singleShot(0, [&] {
        CSearchKeyDlg* dlg = shell->KeywordEditor();
        ASSERT_NE(dlg, nullptr);
        ran = true;
        dlg->LoadPackage(folder + "Shape Basic.pdv");
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Shape Basic"));
        EXPECT_EQ(dlg->KeywordPath(), folder + "Shape Basic.txt");
        EXPECT_EQ(dlg->Edit()->toPlainText(), QStringLiteral("  cat  dog \n\n bird\n  fish  "));
        CResListCtrl* list = dlg->List();
        ASSERT_EQ(list->GetItemCount(), 3);
        // The third thumbnail selects the third non-blank line, without its trailing blanks.
        Click(list->viewport(), list->GetItemRect(2).center());
        EXPECT_EQ(list->Highlight(), 2);
        EXPECT_EQ(dlg->Edit()->textCursor().selectedText(), QStringLiteral("fish"));
        // A caret in the first line highlights the first element; before it, none.
        dlg->OnKeysCaret(3);
        EXPECT_EQ(list->Highlight(), 0);
        dlg->OnKeysCaret(1);
        EXPECT_EQ(list->Highlight(), -1);
        dlg->Edit()->appendPlainText(QStringLiteral("\t \U0001F431  cat"));
        dlg->OnSave();
        EXPECT_EQ(ReadFile(folder + "Shape Basic.txt"), "cat dog\r\nbird\r\nfish\r\n\xF0\x9F\x90\xB1 cat");
        // A damaged package adds nothing; without a keyword file the edit is emptied.
        dlg->LoadPackage(folder + "Broken.pdv");
        EXPECT_EQ(list->GetItemCount(), 0);
        EXPECT_TRUE(dlg->Edit()->toPlainText().isEmpty());
        EXPECT_TRUE(dlg->LineMap().records.empty());
        // A keyword file over the cap is not loaded.
        std::string big = "cat\n";
        big.resize(kKeywordFileMaxBytes + 10, ' ');
        Put("app/Resources/Default/Animals.txt", big);
        dlg->LoadPackage(folder + "Animals.pdv");
        EXPECT_EQ(list->GetItemCount(), 2);
        EXPECT_TRUE(dlg->Edit()->toPlainText().isEmpty());
        dlg->reject();
    });
    frame->RouteCommand(ID_RESOURCE_KEYWORDS);
    EXPECT_TRUE(ran);
    EXPECT_EQ(shell->KeywordEditor(), nullptr);
}

}  // namespace
