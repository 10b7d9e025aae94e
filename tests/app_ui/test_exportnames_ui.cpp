// The names Export Image and Export SVG propose, in the real program offscreen: the name Save As
// proposes (the file's name, else the template's for a document made from one, else the title),
// with the export's extension, in the folder the file dialogs open in (the one last used).

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QTabWidget>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <string>

#include "../support/template_fixtures.h"
#include "app/base/command_ids.h"
#include "app/document/document.h"
#include "export/ui/exportpages.h"
#include "shell_fixture.h"
#include "tests/support/ui_services_double.h"

namespace {

class ExportNamesTest : public ProgramOnHomeTest {
protected:
    // Where each of Save As, Export SVG and Export Image (as PNG, then as the publish page's TIFF)
    // opens its dialog; every dialog is cancelled.
    struct Proposed {
        std::string saveAs, svg, png, tif;
    };
    Proposed Proposals() {
        Proposed p;
        frame->Commands().UpdateAll();
        frame->Commands().Action(ID_FILE_SAVE_AS)->trigger();
        p.saveAs = LastInitial();
        frame->Commands().Action(ID_FILE_EXPORTSVG)->trigger();
        p.svg = LastInitial();
        bool ran = false;
        QTimer::singleShot(0, [&] {
            if (auto* dialog = qobject_cast<CDlgExport*>(QApplication::activeModalWidget())) {
                dialog->OnExport();
                p.png = LastInitial();
                dialog->Tabs()->setCurrentIndex(1);
                dialog->PrintPage()->FormatCombo()->setCurrentIndex(3);
                dialog->OnExport();
                p.tif = LastInitial();
                ran = true;
                dialog->reject();
            }
        });
        frame->Commands().Action(ID_FILE_EXPORTLOGO)->trigger();
        QApplication::processEvents();
        EXPECT_TRUE(ran);
        return p;
    }
    std::string LastInitial() const {
        const auto calls = services.CallsOf("GetSaveFileName");
        return calls.empty() ? std::string("(none)") : calls.back().initial;
    }

    CUiServicesDouble services;
    ScopedUiServices scope{services};
};

TEST_F(ExportNamesTest, ExportsProposeTheNameSaveAsProposes) {
    const std::string documents = Path("Documents");
    std::filesystem::create_directories(documents);
    std::filesystem::create_directories(Path("work"));
    std::filesystem::create_directories(Path("app/Templates/01_Food"));
    services.SetFallbackFolder(documents);
    Start();
    ASSERT_FALSE(HasFailure());

    // A new document: its title.
    Proposed p = Proposals();
    EXPECT_EQ(p.saveAs, documents + "/Untitled.pdz");
    EXPECT_EQ(p.svg, documents + "/Untitled.svg");
    EXPECT_EQ(p.png, documents + "/Untitled.png");

    // Made from a template: the template's name, not the window's "Untitled".
    const std::string templ = Path("app/Templates/01_Food/Sunrise Bakery.pdz");
    templatetest::WriteBytes(templ,
                             templatetest::TemplateBytes(400, 300, 0xFFFFFF, 20, 20, 100, kepColor(255, 0, 0, 255)));
    ASSERT_TRUE(shell->Document()->NewFromTemplate(templ));
    p = Proposals();
    EXPECT_EQ(p.saveAs, documents + "/Sunrise Bakery.pdz");
    EXPECT_EQ(p.svg, documents + "/Sunrise Bakery.svg");
    EXPECT_EQ(p.png, documents + "/Sunrise Bakery.png");
    EXPECT_EQ(p.tif, documents + "/Sunrise Bakery.tif");

    // Saved with a "." in its name: the file's name whole, in its folder.
    services.fileAnswers = {Path("work/shop.v2.pdz")};
    frame->Commands().Action(ID_FILE_SAVE_AS)->trigger();
    ASSERT_EQ(shell->Document()->GetPathName(), Path("work/shop.v2.pdz"));
    p = Proposals();
    EXPECT_EQ(p.svg, Path("work/shop.v2.svg"));
    EXPECT_EQ(p.png, Path("work/shop.v2.png"));
    EXPECT_EQ(p.tif, Path("work/shop.v2.tif"));
}

}  // namespace
