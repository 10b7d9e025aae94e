// What a desktop user expects of the program's names and of its modified mark, in the real
// program offscreen: selecting leaves the document unmodified (no "*", no save prompt) while it
// stays one undo step; Save As and print to a file propose the document's name (a template's
// for a document made from one) in the document's folder or the one last used; every window the
// user opens says in its title what it is, each title its own.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDockWidget>
#include <QMouseEvent>
#include <QPrinter>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../support/modal_watchdog.h"
#include "../support/template_fixtures.h"
#include "app/base/command_ids.h"
#include "app/base/fileutils.h"
#include "app/document/document.h"
#include "editor/shapeeditor.h"
#include "editor/tooltable.h"
#include "geometry/shape.h"
#include "geometry/styles.h"
#include "library/ui/respane.h"
#include "model/library.h"
#include "panels/ui/effectspage.h"
#include "platform/ui/appprinter.h"
#include "shell_fixture.h"
#include "timeline/charkey.h"
#include "timeline/layer.h"
#include "timeline/mcobj.h"

namespace {

class DesktopNamesTest : public ProgramOnHomeTest {
protected:
    std::string Title() const { return frame->windowTitle().toStdString(); }
    CPlindoriaDoc* Document() { return shell->Document(); }
    // The path the last file dialog of the kind opened at.
    std::string LastInitial(const char* kind) const {
        const auto calls = services.CallsOf(kind);
        return calls.empty() ? std::string("(none)") : calls.back().initial;
    }
    // A placed square shape clip, selected.
    kepCharacterKey* SelectSquare() {
        auto s = std::make_unique<kepShape>();
        auto fill = std::make_unique<kepFillStyle>(kepFillSolid);
        fill->color = kepColor(200, 60, 20, 255);
        s->MakeRect(RECT{0, 0, 1000, 1000}, std::move(fill), std::make_unique<kepLineStyle>(60, kepColor(9, 9, 9, 255)));
        kepObj* square = Library()->Add(std::make_unique<kepMCObj>(std::move(s)));
        kepCharacterKey* key =
            Clip()->AddInstance(square, kepMatrix(1.0f, 1.0f, 0.0f, 0.0f, 2000, 2000), kepCxform(), 0, nullptr);
        Editor().OnSelectionChanged();
        Editor().SelectKey(key, false);
        frame->Commands().UpdateAll();
        return key;
    }
    // Runs `open`, which shows a modal dialog; once it is up its title is kept and it is rejected.
    // The title, or "" when nothing came up.
    QString TitleOfModal(const std::function<void()>& open) {
        ModalWatchdog watchdog([] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
        });
        watchdog.Start();
        QString title;
        bool seen = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (seen) return;
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                seen = true;
                title = dialog->windowTitle();
                dialog->reject();
            }
        });
        poll.start(5);
        open();
        (void)QTest::qWaitFor([&] { return seen; }, 20000);
        poll.stop();
        watchdog.Stop();
        EXPECT_FALSE(watchdog.Fired());
        QApplication::processEvents();
        return title;
    }

    CUiServicesDouble services;
    ScopedUiServices scope{services};
    const QPoint from{140, 110}, to{240, 180};
};

// Clicking objects selects them, an undo step as ever, but nothing the file keeps changes: the
// title gets no "*" and closing asks nothing.
TEST_F(DesktopNamesTest, SelectingLeavesTheTitleUnmarkedAndClosingAsksNothing) {
    Start();
    ASSERT_FALSE(HasFailure());
    ChooseTool(kToolRect);
    Drag(from, {(from + to) / 2, to});
    ASSERT_NE(Title().find('*'), std::string::npos) << "drawing modifies";
    std::filesystem::create_directories(Path("work"));
    services.fileAnswers = {Path("work/logo.pdz")};
    frame->Commands().Action(ID_FILE_SAVE_AS)->trigger();
    ASSERT_EQ(Title(), "Zarvek Plindoria - [" + Path("work/logo.pdz") + "]");

    ChooseTool(kToolSelection);
    const size_t steps = History();
    ClickCanvas(QPoint(40, 40));           // off the drawing: everything unselected
    ClickCanvas((from + to) / 2);         // on it: selected
    ASSERT_TRUE(HasFailure() || History() >= steps + 2) << "each selection is an undo step";
    ASSERT_FALSE(Editor().GetSelection().empty());
    EXPECT_EQ(Title().find('*'), std::string::npos) << Title();
    EXPECT_FALSE(Document()->IsModified());

    // The history keeps the selection: Ctrl+Z takes it back, and still nothing is modified.
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame->Commands().Action(ID_EDIT_UNDO)->isEnabled(); }, 20000));
    QTest::keyClick(frame->windowHandle(), Qt::Key_Z, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_TRUE(Editor().GetSelection().empty());
    EXPECT_EQ(Title().find('*'), std::string::npos) << Title();

    // Quitting asks nothing (a question would be answered Cancel and keep the window).
    EXPECT_TRUE(frame->close());
    EXPECT_TRUE(services.CallsOf("MessageBox").empty());
}

// Save As and print to a file propose the document's own name; the file dialogs open in the
// document's folder, else in the folder last used, else in the documents folder, never in the
// working folder.
TEST_F(DesktopNamesTest, FilesProposeTheDocumentsNameInItsFolder) {
    const std::string documents = Path("Documents");
    std::filesystem::create_directories(documents);
    std::filesystem::create_directories(Path("work"));
    std::filesystem::create_directories(Path("app/Templates/01_Food"));
    services.SetFallbackFolder(documents);
    ResetApplicationPrinter();
    // What the print dialog was given: the file of a print to a file, or the job's name for a
    // system printer (whose dialog names the file after it).
    std::string printFile, printJob;
    bool toFile = false;
    services.duringPrintDialog = [&] {
        QPrinter& printer = ApplicationPrinter();
        toFile = printer.outputFormat() == QPrinter::PdfFormat;
        printFile = printer.outputFileName().toStdString();
        printJob = printer.docName().toStdString();
    };
    const auto expectPrintProposes = [&](const std::string& folder, const std::string& name) {
        frame->RouteCommand(ID_FILE_PRINT1);
        if (toFile)
            EXPECT_EQ(printFile, folder + "/" + name + ".pdf");
        else
            EXPECT_EQ(printJob, name);
    };
    Start();
    ASSERT_FALSE(HasFailure());

    // A new document: the documents folder, the title as the name.
    frame->Commands().Action(ID_FILE_OPEN)->trigger();
    EXPECT_EQ(LastInitial("GetOpenFileName"), documents);
    frame->Commands().Action(ID_FILE_SAVE_AS)->trigger();
    EXPECT_EQ(LastInitial("GetSaveFileName"), documents + "/Untitled.pdz");

    // A document made from a template proposes the template's name; it stays modified, selecting
    // included, until it is saved.
    const std::string templ = Path("app/Templates/01_Food/Sunrise Bakery.pdz");
    templatetest::WriteBytes(templ, templatetest::TemplateBytes(400, 300, 0xFFFFFF, 20, 20, 100, kepColor(255, 0, 0, 255)));
    ASSERT_TRUE(Document()->NewFromTemplate(templ));
    Editor().SelectAtPoint(POINT{60, 60}, false);
    Editor().UnselectAll();
    EXPECT_TRUE(Document()->IsModified());
    frame->Commands().Action(ID_FILE_SAVE_AS)->trigger();
    EXPECT_EQ(LastInitial("GetSaveFileName"), documents + "/Sunrise Bakery.pdz");
    expectPrintProposes(documents, "Sunrise Bakery");
    EXPECT_EQ(ApplicationPrinter().docName(), QStringLiteral("Plindoria Printing File")) << "the job keeps its name";

    // Saved in a folder: the dialogs open there, and print proposes the file's name.
    services.fileAnswers = {Path("work/shop.pdz")};
    frame->Commands().Action(ID_FILE_SAVE_AS)->trigger();
    ASSERT_EQ(Document()->GetPathName(), Path("work/shop.pdz"));
    frame->Commands().Action(ID_FILE_SAVE_AS)->trigger();
    EXPECT_EQ(LastInitial("GetSaveFileName"), Path("work/shop.pdz"));
    frame->RouteCommand(ID_RESOURCE_IMPORTIMAGE);
    EXPECT_EQ(LastInitial("GetOpenFileName"), Path("work"));
    expectPrintProposes(Path("work"), "shop");

    // A new document again: the folder last used.
    frame->Commands().Action(ID_FILE_NEW)->trigger();
    ASSERT_TRUE(Document()->GetPathName().empty());
    frame->Commands().Action(ID_FILE_OPEN)->trigger();
    EXPECT_EQ(LastInitial("GetOpenFileName"), Path("work"));
}

// Every window a user opens names what it is: none is empty, and no two share a title but the two
// custom editors.
TEST_F(DesktopNamesTest, EveryWindowHasATitleOfItsOwn) {
    Start();
    ASSERT_FALSE(HasFailure());
    // A template for the chooser to offer.
    std::filesystem::create_directories(Path("app/Templates/01_Food"));
    templatetest::WriteBytes(Path("app/Templates/01_Food/Bakery.pdz"),
                             templatetest::TemplateBytes(400, 300, 0xFFFFFF, 20, 20, 100, kepColor(255, 0, 0, 255)));
    SetAppFolder(Path("app"));
    struct RestoreAppFolder {
        ~RestoreAppFolder() { SetAppFolder(std::string()); }
    } restore;
    SelectSquare();
    std::vector<std::pair<std::string, QString>> titles;
    const auto route = [&](int id) { return [this, id] { frame->RouteCommand(id); }; };
    const std::vector<std::pair<std::string, std::function<void()>>> windows = {
        {"About", route(ID_APP_ABOUT)},
        {"Auto Fit", route(ID_VIEW_FIT_OTHERS)},
        {"Page Setup", route(ID_FILE_PAGE_SETUP)},
        {"Export", route(ID_FILE_EXPORTLOGO)},
        {"E-mail", route(ID_FILE_EMAIL)},
        {"Grid", [this] {
             frame->RouteCommand(ID_VIEW_SHOWGRID);
             frame->RouteCommand(ID_VIEW_GRIDSETTING);
         }},
        {"Color Effects", route(ID_COLOR_EFFECTS)},
        {"Rotate", route(ID_EDIT_ROTATE_LAST)},
        {"Opacity", route(ID_EDIT_OPACITY_LAST)},
        {"Update settings", route(ID_HELP_UPDATESETTING)},
        {"Keywords", route(ID_RESOURCE_KEYWORDS)},
        {"New From Template", route(ID_FILE_NEW_FROM_TEMPLATE)},
        {"gradient editor", [this] {
             // The Effects pane's gradient pop-up, its last cell: the custom editor.
             auto* page = frame->EffectsPane()->findChild<CPropEffctPage*>();
             ASSERT_NE(page, nullptr);
             constexpr int kGradient = 6;
             page->OpenRow(page->Row(kGradient));
             CEffectsPopDialog* p = page->Row(kGradient)->popup;
             ASSERT_NE(p, nullptr);
             const QPoint at = p->CellCentre(p->EffectCells().back());
             for (QEvent::Type type : {QEvent::MouseMove, QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                 QMouseEvent event(type, QPointF(at), QPointF(p->mapToGlobal(at)),
                                   type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                                   type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
                 QApplication::sendEvent(p, &event);
             }
             if (p->IsShown()) QTest::keyClick(p, Qt::Key_Escape);
         }},
    };
    for (const auto& [name, open] : windows) {
        SCOPED_TRACE(name);
        const QString title = TitleOfModal(open);
        EXPECT_FALSE(title.trimmed().isEmpty()) << "no window, or one without a title";
        titles.emplace_back(name, title);
    }
    // The modeless window of the user's packages.
    frame->RouteCommand(ID_RESOURCE_SWFRESOURCE);
    ASSERT_NE(shell->SwfResources(), nullptr);
    titles.emplace_back("SWF resources", shell->SwfResources()->windowTitle());
    shell->SwfResources()->hide();

    // The effect settings sheet and the gradient editor share the caption "Custom"; every other
    // window has a title of its own.
    std::map<QString, std::string> seen;
    for (const auto& [name, title] : titles) {
        if (name == "Color Effects" || name == "gradient editor") {
            EXPECT_EQ(title, QStringLiteral("Custom")) << name;
            continue;
        }
        const auto [at, fresh] = seen.emplace(title, name);
        EXPECT_TRUE(fresh) << name << " and " << at->second << " are both titled \"" << title.toStdString() << '"';
    }
    EXPECT_EQ(seen.count(QStringLiteral("Custom")), 0u) << "only the two custom editors are titled Custom";
}

}  // namespace
