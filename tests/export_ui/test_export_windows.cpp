// The export, mail and print windows in the real program offscreen: the export dialog's pages and
// the files they write, Send As Email through a fake mail helper on PATH, Page Setup's miniature
// and stored record, and Print into a PDF read back with the poppler tools.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTimer>
#include <QRadioButton>
#include <QRegularExpression>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

#include "../app_ui/shell_fixture.h"
#include "../support/doubled_clips.h"
#include "../support/picture_resolution.h"
#include "app/base/command_ids.h"
#include "app/document/document.h"
#include "app/document/printlayout.h"
#include "app/base/strings.h"
#include "timeline/docsettings.h"
#include "editor/shapeeditor.h"
#include "export/ui/exportpages.h"
#include "export/ui/exportpreviewwnd.h"
#include "export/ui/printdlg.h"
#include "app/base/ui/numberedit.h"
#include "app/base/ui/uistrings.h"
#include "model/datakeeper.h"
#include "model/library.h"
#include "platform/ui/appprinter.h"
#include "swf/swffilter.h"
#include "timeline/frameclip.h"
#include "timeline/layer.h"
#include "timeline/mcobj.h"
#include "timeline/movieclip.h"
#include "platform/ui/qtuiservices.h"

namespace {

// Runs f on the modal window the command opens, then closes that window.
template <class Dialog>
bool RunOnModal(CMainFrame* frame, int command, const std::function<void(Dialog&)>& f) {
    bool ran = false;
    // The timer is queued before the command is triggered, because the trigger does not return
    // while the modal window is open; the timer then fires inside that window's own event loop.
    // The result stays false when the active modal window is not a Dialog, so callers assert on it
    // to be sure that their checks ran.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (dialog != nullptr) {
            f(*dialog);
            ran = true;
            dialog->reject();
        }
    });
    frame->Commands().Action(command)->trigger();
    return ran;
}

// A committed typed value in a number edit, as the user's Enter gives it.
void Type(CNumberEdit* edit, const QString& text) {
    edit->setText(text);
    // Marks the field as changed before the commit, since setting the text from code is not the
    // same as typing it.
    edit->SetModified(true);
    edit->Commit(true);
}

// Width and height of a TIFF file (first directory), or (0, 0).
std::pair<uint32_t, uint32_t> TiffSize(const std::string& bytes) {
    if (bytes.size() < 8 || bytes.compare(0, 2, "II") != 0) return {0, 0};
    // Both readers take the low byte first, as the "II" mark demands, and return 0 for an offset
    // past the end, so a cut-off file gives a wrong size instead of a read outside the string.
    // Bytes 0x26 0x02 read as 38 + 2 × 256 = 550.
    auto u16 = [&](size_t o) { return o + 2 <= bytes.size() ? uint32_t(uint8_t(bytes[o]) | uint8_t(bytes[o + 1]) << 8) : 0u; };
    auto u32 = [&](size_t o) { return o + 4 <= bytes.size() ? (u16(o) | u16(o + 2) << 16) : 0u; };
    const size_t ifd = u32(4);
    const uint32_t count = u16(ifd);
    uint32_t w = 0, h = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // A directory is a two-byte count followed by entries of 12 bytes; entry 1 therefore
        // starts 14 bytes after the directory.
        const size_t e = ifd + 2 + 12 * size_t(i);
        const uint32_t tag = u16(e), type = u16(e + 2);
        // A value of type 3 is 16 bits wide and fills only the first half of the four-byte value
        // field, so reading all four bytes could pick up padding.
        const uint32_t value = type == 3 ? u16(e + 8) : u32(e + 8);
        // Tags 256 and 257 are the TIFF image width and height.
        if (tag == 256) w = value;
        if (tag == 257) h = value;
    }
    return {w, h};
}

class ExportWindowsTest : public ShellTest {
protected:
    void TearDown() override {
        // The printer is shared by the whole application, so paper, resolution and output file set
        // by one test would otherwise carry over into the next.
        ResetApplicationPrinter();
        ShellTest::TearDown();
    }
    CPlindoriaDoc& Doc() { return *CPlindoriaDoc::GetDocument(); }
    // The number of entries in the editor's undo history. Tests compare it before and after to
    // show that exporting, printing and page setup are not recorded as edits.
    size_t HistorySize() { return shell->Editor().GetCommands().GetCount(); }
};

TEST_F(ExportWindowsTest, ApplicationMenuExportsWebPngWithAlphaAndKeepsChoices) {
    Start();
    const std::string out = Path("web.png");
    // Save dialogs are answered from this queue, so the name must be in place before OnExport asks
    // for it.
    services.fileAnswers.push_back(out);
    const size_t history = HistorySize();
    ASSERT_TRUE(RunOnModal<CDlgExport>(frame, ID_FILE_EXPORTLOGO, [&](CDlgExport& dlg) {
        CPropExportWeb* web = dlg.WebPage();
        EXPECT_EQ(web->Ranges().width.low, 13);
        EXPECT_EQ(web->Ranges().height.high, 2094);
        Type(web->WidthEdit(), QStringLiteral("1100"));
        // The height follows the width in the canvas's proportion: 1100 × 400 / 550 = 800.
        EXPECT_EQ(web->HeightEdit()->text(), QStringLiteral("800"));
        EXPECT_TRUE(dlg.OnExport());
        EXPECT_TRUE(dlg.isVisible());  // the dialog stays open

        // PNG → JPEG → PNG keeps the transparency; the quality typed under JPEG comes back.
        EXPECT_TRUE(web->TransparentCheck()->isChecked());
        web->FormatCombo()->setCurrentIndex(1);
        EXPECT_FALSE(web->TransparentCheck()->isEnabled());
        EXPECT_FALSE(web->TransparentCheck()->isChecked());
        EXPECT_TRUE(web->QualityEdit()->isEnabled());
        Type(web->QualityEdit(), QStringLiteral("75"));
        // Each format remembers its own quality. After 75 is typed under JPEG, PNG still shows
        // 100, and going back to JPEG brings the 75 again.
        web->FormatCombo()->setCurrentIndex(0);
        EXPECT_TRUE(web->TransparentCheck()->isChecked());
        EXPECT_EQ(web->QualityEdit()->text(), QStringLiteral("100"));
        web->FormatCombo()->setCurrentIndex(1);
        EXPECT_EQ(web->QualityEdit()->text(), QStringLiteral("75"));
        EXPECT_EQ(web->Request().format, 2);
        EXPECT_EQ(web->Request().option, 75);
        // PNG is selected again before the window closes, because closing stores the choices: the
        // checks on the profile expect the quality typed under JPEG together with PNG's
        // transparency.
        web->FormatCombo()->setCurrentIndex(0);
    }));
    // The file was written while PNG was selected and before the format switching, so it must have
    // the typed size and an alpha channel.
    const QImage image(QString::fromStdString(out));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), 1100);
    EXPECT_EQ(image.height(), 800);
    EXPECT_TRUE(image.hasAlphaChannel());
    ASSERT_EQ(services.CallsOf("GetSaveFileName").size(), 1u);
    EXPECT_EQ(services.CallsOf("GetSaveFileName")[0].text, "Export Image");
    EXPECT_EQ(services.CallsOf("GetSaveFileName")[0].caption, "PNG (*.png)");
    EXPECT_EQ(HistorySize(), history);
    // The choices were stored when the page closed.
    EXPECT_EQ(GetProfile().GetInt("ExportWeb Settings", "Quality", 0), 75);
    EXPECT_EQ(GetProfile().GetInt("ExportWeb Settings", "Transparent", 0), 1);
}

TEST_F(ExportWindowsTest, WebSizesOutsideTheRangeAreClampedWithTheMessage) {
    Start();
    ASSERT_TRUE(RunOnModal<CDlgExport>(frame, ID_FILE_EXPORTLOGO, [&](CDlgExport& dlg) {
        CPropExportWeb* web = dlg.WebPage();
        Type(web->WidthEdit(), QStringLiteral("0"));
        EXPECT_EQ(web->WidthEdit()->text(), QStringLiteral("13"));
        // The clamped width drives the height: 13 × 400 / 550 = 9.45 is shown as 9, and further
        // down 2880 × 400 / 550 = 2094.5 as 2094.
        EXPECT_EQ(web->HeightEdit()->text(), QStringLiteral("9"));
        QApplication::processEvents();  // the message waits for a zero timer
        QApplication::processEvents();
        Type(web->WidthEdit(), QStringLiteral("99999"));
        EXPECT_EQ(web->WidthEdit()->text(), QStringLiteral("2880"));
        EXPECT_EQ(web->HeightEdit()->text(), QStringLiteral("2094"));
        QApplication::processEvents();  // the message waits for a zero timer
        QApplication::processEvents();
    }));
    const auto boxes = services.CallsOf("MessageBox");
    ASSERT_GE(boxes.size(), 2u);
    // The double lists its calls in order, so the first box belongs to the typed 0.
    EXPECT_EQ(boxes[0].text, "A number between 13 and 2880 is required. Closest value inserted.");
}

TEST_F(ExportWindowsTest, PublishPageExportsTiffAtTheExactCanvasSize) {
    Start();
    const std::string out = Path("print.tif");
    services.fileAnswers.push_back(out);
    ASSERT_TRUE(RunOnModal<CDlgExport>(frame, ID_FILE_EXPORTLOGO, [&](CDlgExport& dlg) {
        dlg.Tabs()->setCurrentIndex(1);
        CPropExportPrint* page = dlg.PrintPage();
        EXPECT_EQ(page->Dpi(), 300);
        // The canvas at 300 dpi: 550 / 300 = 1.833 and 400 / 300 = 1.333 inches, shown with two
        // decimals.
        EXPECT_EQ(page->WidthEdit()->text(), QStringLiteral("1.83"));
        EXPECT_EQ(page->HeightEdit()->text(), QStringLiteral("1.33"));
        EXPECT_EQ(page->ReferenceCombo()->count(), 1);  // "None" only
        page->UnitsCombo()->setCurrentIndex(1);
        // The conversion starts from the two decimals on show: 1.83 × 2.54 = 4.648 gives 4.65,
        // while the unrounded 1.8333 would give 4.66.
        EXPECT_EQ(page->WidthEdit()->text(), QStringLiteral("4.65"));  // 1.83 in converted
        page->UnitsCombo()->setCurrentIndex(0);
        page->FormatCombo()->setCurrentIndex(3);
        EXPECT_FALSE(page->TransparentCheck()->isEnabled());
        // Changing the units there and back must not cost a pixel. Recomputing from the shown 1.83
        // inches would give 549, so the request has to keep the exact canvas size until the user
        // types another one.
        EXPECT_EQ(page->Request().width, 550);
        EXPECT_EQ(page->Request().height, 400);
        // Exports before the resolution and width are changed, so the file checked at the end
        // still has the canvas size.
        EXPECT_TRUE(dlg.OnExport());
        // 150 → 600 dpi lowers the maximum to 10 inches and clamps a larger width.
        page->ResolutionCombo()->setCurrentIndex(0);
        Type(page->WidthEdit(), QStringLiteral("30"));
        page->ResolutionCombo()->setCurrentIndex(2);
        EXPECT_DOUBLE_EQ(page->Limits().width.high, 10.0);
        EXPECT_DOUBLE_EQ(page->WidthEdit()->GetDouble(), 10.0);
        // 30 inches at 600 dpi would be 18000 pixels; the clamped 10 inches give 6000.
        EXPECT_EQ(page->Request().width, 6000);
    }));
    EXPECT_EQ(TiffSize(ReadFile(out)), std::make_pair(550u, 400u));
    EXPECT_EQ(services.CallsOf("GetSaveFileName")[0].caption, "TIFF (*.tif)");
}

// A picture sized for print records the chosen resolution, so that other programs place it at the
// size the page showed (1.83 × 1.33 inches at 300 dpi); one sized in pixels records the canvas's.
TEST_F(ExportWindowsTest, ExportsRecordTheResolutionTheyWereSizedFor) {
    Start();
    const char* const names[] = {"publish.png", "publish.bmp", "publish.jpg", "publish.tif"};
    // Answers are used in the order they were queued: the four publish names match the format
    // indexes 0 to 3, and the web picture's name comes last because it is exported last.
    for (const char* name : names) services.fileAnswers.push_back(Path(name));
    services.fileAnswers.push_back(Path("web.png"));
    ASSERT_TRUE(RunOnModal<CDlgExport>(frame, ID_FILE_EXPORTLOGO, [&](CDlgExport& dlg) {
        dlg.Tabs()->setCurrentIndex(1);
        CPropExportPrint* page = dlg.PrintPage();
        page->ResolutionCombo()->setCurrentIndex(1);
        ASSERT_EQ(page->Dpi(), 300);
        for (int format = 0; format < 4; ++format) {
            page->FormatCombo()->setCurrentIndex(format);
            EXPECT_TRUE(dlg.OnExport()) << names[format];
        }
        dlg.Tabs()->setCurrentIndex(0);
        EXPECT_TRUE(dlg.OnExport());
    }));
    for (const char* name : names) {
        const std::string bytes = ReadFile(Path(name));
        // The TIFF is measured with the test's own reader, so the check does not depend on Qt
        // having a plugin for that format.
        if (std::string(name).ends_with(".tif")) {
            EXPECT_EQ(TiffSize(bytes), std::make_pair(550u, 400u));
        } else {
            const QImage image(QString::fromStdString(Path(name)));
            EXPECT_EQ(image.size(), QSize(550, 400)) << name;
            // Qt's readers see the same resolution: 300 dpi is 11811 dots per metre.
            EXPECT_NEAR(image.dotsPerMeterX(), 11811, 1) << name;
            EXPECT_NEAR(image.dotsPerMeterY(), 11811, 1) << name;
        }
        const auto ppi = picture_resolution::Of(bytes);
        ASSERT_TRUE(ppi) << name;
        // The tolerance leaves room for formats that store whole dots per metre: 11811 dots per
        // metre come back as 299.9994 dpi.
        EXPECT_NEAR(ppi->first, 300, 0.02) << name;
        EXPECT_NEAR(ppi->second, 300, 0.02) << name;
    }
    const auto web = picture_resolution::Of(ReadFile(Path("web.png")));
    ASSERT_TRUE(web);
    // 96 dpi is 3779.5 dots per metre; rounded to 3780 that reads back as 96.012, still within
    // 0.02.
    EXPECT_NEAR(web->first, 96, 0.02);
    EXPECT_NEAR(web->second, 96, 0.02);
}

// The For Web page's resolution box shows what its PNG and JPEG files record, in the export
// dialog and in the e-mail dialog that reuses the page.
TEST_F(ExportWindowsTest, TheWebPagesResolutionIsTheOneItsFilesRecord) {
    Start();
    const char* const names[] = {"web.png", "web.jpg"};
    for (const char* name : names) services.fileAnswers.push_back(Path(name));
    QString shown;
    ASSERT_TRUE(RunOnModal<CDlgExport>(frame, ID_FILE_EXPORTLOGO, [&](CDlgExport& dlg) {
        CPropExportWeb* web = dlg.WebPage();
        // The box only informs: it is disabled and has a single entry, so the user can't pick a
        // resolution that the files would not record.
        EXPECT_FALSE(web->ResolutionCombo()->isEnabled());
        EXPECT_EQ(web->ResolutionCombo()->count(), 1);
        shown = web->ResolutionCombo()->currentText();
        for (int format = 0; format < 2; ++format) {
            web->FormatCombo()->setCurrentIndex(format);
            EXPECT_TRUE(dlg.OnExport()) << names[format];
        }
    }));
    bool ok = false;
    // The text must be a plain number, without a unit, for the comparison with the files to work.
    const int shownDpi = shown.toInt(&ok);
    ASSERT_TRUE(ok) << shown.toStdString();
    for (const char* name : names) {
        const auto ppi = picture_resolution::Of(ReadFile(Path(name)));
        ASSERT_TRUE(ppi) << name;
        // Rounded before comparing, because a file that stores whole dots per metre gives back
        // 96.012 for 96.
        EXPECT_EQ(std::lround(ppi->first), shownDpi) << name;
        EXPECT_EQ(std::lround(ppi->second), shownDpi) << name;
    }
    // The mail dialog is only constructed, never shown; its page must already hold the same
    // resolution text.
    CSendMailDlg mail(550, 400, frame);
    EXPECT_EQ(mail.Page()->ResolutionCombo()->currentText(), shown);
}

TEST_F(ExportWindowsTest, DamagedReferenceFilesAreNotListed) {
    std::filesystem::create_directories(Path("Reference"));
    Put(Path("Reference/empty.ref"), "");
    // The explicit length of 13 keeps the NUL after the 12-character mark; building the string
    // from the literal alone would stop before it. This file and the next therefore begin with the
    // same mark and differ only in what follows.
    Put(Path("Reference/magic.ref"), std::string("PDZ-REF-FILE\0", 13) + std::string(28, '\xff'));
    Put(Path("Reference/huge.ref"), std::string("PDZ-REF-FILE\0", 13) + std::string(8, '\x01') +
                                        std::string(12, '\0') + std::string("\xff\xff\xff\x7f\x10\0\0\0", 8) +
                                        std::string(16, 'x'));
    Start();
    // Built directly on the folder just filled, so the list shows what this dialog found there.
    CDlgExport dlg(550, 400, frame, Path("Reference"));
    // Only the fixed "None" entry may remain: each of the three files must be passed over without
    // stopping the dialog from opening.
    EXPECT_EQ(dlg.PrintPage()->ReferenceCombo()->count(), 1);
    EXPECT_EQ(dlg.PrintPage()->ReferenceCombo()->itemText(0), QStringLiteral("None"));
}

TEST_F(ExportWindowsTest, ExportIntoAFolderThatCannotBeWrittenShowsTheMessage) {
    Start();
    // A file standing where the folder should be: no one, root included, can write there.
    Put(Path("blocked"), "x");
    const std::string out = Path("blocked") + "/logo.png";
    services.fileAnswers.push_back(out);
    bool visible = false;
    ASSERT_TRUE(RunOnModal<CDlgExport>(frame, ID_FILE_EXPORTLOGO, [&](CDlgExport& dlg) {
        EXPECT_FALSE(dlg.OnExport());
        // Noted inside the callback, because RunOnModal closes the window as soon as the callback
        // returns.
        visible = dlg.isVisible();
    }));
    EXPECT_TRUE(visible);
    const auto boxes = services.CallsOf("MessageBox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Failed to save document: " + out);
}

TEST_F(ExportWindowsTest, ExportSvgFromTheMenuWritesAFileXmllintAccepts) {
    Start();
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    if (xmllint.isEmpty()) GTEST_SKIP() << "xmllint is not installed";
    const std::string out = Path("logo.svg");
    services.fileAnswers.push_back(out);
    // Triggered directly and not through RunOnModal: the only window on the way is the save
    // dialog, which the double answers, so the file is complete when the trigger returns.
    frame->Commands().Action(ID_FILE_EXPORTSVG)->trigger();
    ASSERT_EQ(services.CallsOf("GetSaveFileName").size(), 1u);
    EXPECT_EQ(services.CallsOf("GetSaveFileName")[0].text, "Export SVG");
    EXPECT_EQ(services.CallsOf("GetSaveFileName")[0].caption, "SVG File (*.svg)");
    // xmllint exits with 0 only when the file parses as well-formed XML; --noout keeps it from
    // printing the document.
    EXPECT_EQ(QProcess::execute(xmllint, {QStringLiteral("--noout"), QString::fromStdString(out)}), 0);
}

// ---- Send As Email ----

// The scripted services, but programs really run.
class CRunningServices final : public CUiServices {
public:
    explicit CRunningServices(CUiServicesDouble& d) : m_double(d) {}
    int MessageBox(const std::string& t, const std::string& c, int type) override { return m_double.MessageBox(t, c, type); }
    std::string GetOpenFileName(const std::string& a, const std::string& b, const std::string& c) override {
        return m_double.GetOpenFileName(a, b, c);
    }
    std::string GetSaveFileName(const std::string& a, const std::string& b, const std::string& c) override {
        return m_double.GetSaveFileName(a, b, c);
    }
    std::optional<uint32_t> ChooseColor(uint32_t c) override { return m_double.ChooseColor(c); }
    bool PrintDialog() override { return m_double.PrintDialog(); }
    bool StartDetached(const std::string& p, const std::vector<std::string>& a) override {
        return m_double.StartDetached(p, a);
    }
    void RunProcess(const std::string& p, const std::vector<std::string>& a,
                    std::function<void(const ProcessOutcome&)> done) override {
        // Counted before the start, while the other counter rises when the outcome arrives. The
        // two are equal exactly when no helper is still outstanding, which is what Send waits for.
        // The call is not passed to the double, so its own list shows no RunProcess here.
        ++runs;
        // The callback uses this object's counter, so the object has to live until every started
        // program has reported; Send guarantees that by waiting before it returns.
        m_real.RunProcess(p, a, [this, done](const ProcessOutcome& o) {
            ++ended;
            if (done) done(o);
        });
    }
    int runs = 0;
    int ended = 0;

protected:
    bool OpenWebAddress(const std::string& url) override { return m_double.OpenUrl(url); }

private:
    // Only referred to, so message boxes and file questions land in the fixture's own record,
    // where the tests look for them.
    CUiServicesDouble& m_double;
    CQtUiServices m_real;
};

class SendMailTest : public ExportWindowsTest {
protected:
    void SetUp() override {
        ExportWindowsTest::SetUp();
        // Saved before a test changes PATH. The environment belongs to the whole process, so
        // TearDown has to put it back for the tests that follow.
        m_oldPath = qgetenv("PATH");
        std::filesystem::create_directories(Path("bin"));
    }
    void TearDown() override {
        qputenv("PATH", m_oldPath);
        ExportWindowsTest::TearDown();
    }
    // A fake mail helper first on PATH: records its arguments NUL-separated, copies the
    // attachment it was given, and exits with the status given.
    void InstallFakeMailer(int status) {
        // The first command empties the record, so a second run doesn't append to the first one's
        // arguments. The quoted "$@" keeps each argument whole, and NUL is a separator that no
        // argument can contain.
        const std::string script = "#!/bin/sh\n: > '" + Path("args") + "'\nfor a in \"$@\"; do printf '%s\\0' \"$a\" >> '" +
                                   Path("args") + "'; done\nexit " + std::to_string(status) + "\n";
        Put(Path("bin/xdg-email"), script);
        // Without the execute permission the helper would count as one that can't be started.
        std::filesystem::permissions(Path("bin/xdg-email"), std::filesystem::perms::owner_all);
        // The test's folder goes in front of the old PATH, so the fake is found before an
        // installed xdg-email.
        qputenv("PATH", QByteArray::fromStdString(Path("bin")) + ":" + m_oldPath);
    }
    void NoMailerOnPath() {
        std::filesystem::remove(Path("bin/xdg-email"));
        // PATH is reduced to the now empty folder, so that an xdg-email installed on the machine
        // can't be found either.
        qputenv("PATH", QByteArray::fromStdString(Path("bin")));
    }

    // Sends from the dialog and waits until the helper has ended.
    bool Send(CRunningServices& running) {
        const DocSettings& s = *Doc().GetSettings();
        CSendMailDlg dialog(s.canvasWidth, s.canvasHeight, frame);
        const bool sent = dialog.OnSend();
        // A true result means that the picture was written and the helper handed over, not that it
        // succeeded; its exit status arrives later through the event loop. When nothing was sent
        // there is nothing to wait for.
        if (sent) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return running.ended == running.runs; }, 10000));
        }
        return sent;
    }

    // Splits the record at each NUL. Empty arguments are kept, so the bytes a, NUL, NUL, b, NUL
    // give "a", "" and "b"; bytes after the last NUL are dropped as an unfinished argument.
    std::vector<std::string> RecordedArgs() {
        std::vector<std::string> args;
        const std::string bytes = ReadFile(Path("args"));
        size_t start = 0;
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] == '\0') {
                args.push_back(bytes.substr(start, i - start));
                start = i + 1;
            }
        }
        return args;
    }

    QByteArray m_oldPath;
};

TEST_F(SendMailTest, TheHelperGetsExactlyTheArgumentListAndAValidAttachment) {
    Start();
    CRunningServices running(services);
    // Declared after the services it installs, so it is destroyed first and the replaced services
    // are back before running goes away.
    ScopedUiServices scope2(running);
    InstallFakeMailer(0);
    // The attachment takes its name from the document's path, with the picture's extension in
    // place of .pdz. The document itself is not saved there.
    Doc().SetPathName(Path("Logo1.pdz"));
    ASSERT_TRUE(Send(running));
    const std::vector<std::string> args = RecordedArgs();
    // Three options, each followed by its value as an argument of its own.
    ASSERT_EQ(args.size(), 6u);
    EXPECT_EQ(args[0], "--subject");
    EXPECT_EQ(args[1], "Send Attachment \"Logo1.png\"");
    EXPECT_EQ(args[2], "--body");
    EXPECT_EQ(args[3], LoadString(255));
    EXPECT_EQ(args[4], "--attach");
    const std::string attachment = args[5];
    // "/Logo1.png" has 10 characters. The length is tested first because the subtraction would
    // wrap round for a shorter string.
    EXPECT_TRUE(attachment.size() > 10 && attachment.compare(attachment.size() - 10, 10, "/Logo1.png") == 0) << attachment;
    // The file outlives the dialog: the mail program reads it later.
    const QImage image(QString::fromStdString(attachment));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), 550);
    // A helper that exits with 0 must leave the user undisturbed.
    EXPECT_EQ(services.CallsOf("MessageBox").size(), 0u);
}

TEST_F(SendMailTest, HostileTitlesArriveByteForByteWithoutAShell) {
    Start();
    CRunningServices running(services);
    ScopedUiServices scope2(running);
    InstallFakeMailer(0);
    // A shell would make the marker in the working folder (the helper's too).
    const std::filesystem::path marker = std::filesystem::current_path() / "pl-mail-marker";
    // A marker left by an earlier run would look like a command executed by this one.
    std::filesystem::remove(marker);
    // Holds a leading dash, both kinds of quotes, a command substitution, a semicolon and
    // backticks, but no slash, since the title also has to serve as a file name.
    const std::string title = "-x \"q\" 'a' $(touch pl-mail-marker); `touch pl-mail-marker` b";
    Doc().SetPathName(Path(title + ".pdz"));
    ASSERT_TRUE(Send(running));
    const std::vector<std::string> args = RecordedArgs();
    ASSERT_EQ(args.size(), 6u);
    EXPECT_EQ(args[1], "Send Attachment \"" + title + ".png\"");
    EXPECT_EQ(std::filesystem::path(args[5]).filename().string(), title + ".png");
    EXPECT_TRUE(std::filesystem::exists(args[5]));
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(SendMailTest, AFailingOrMissingHelperIsReportedAndAFailedExportStartsNothing) {
    Start();
    CRunningServices running(services);
    ScopedUiServices scope2(running);
    InstallFakeMailer(3);
    // The helper starts and then fails, so sending itself reports success and the error appears as
    // a message once the exit status is known.
    ASSERT_TRUE(Send(running));
    auto boxes = services.CallsOf("MessageBox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "The e-mail program (xdg-email) ended with an error (exit status 3).");

    NoMailerOnPath();
    // Even a helper that can't be found doesn't make OnSend fail: the start is reported through
    // the same callback as an exit, which is also why the wait in Send ends.
    ASSERT_TRUE(Send(running));
    boxes = services.CallsOf("MessageBox");
    // The double's list keeps growing, so the second failure is entry 1.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[1].text.find("could not be started"), std::string::npos);

    // No document settings, no picture: the export fails and no helper starts.
    const int runs = running.runs;
    CSendMailDlg dialog(0, 0, frame);
    dialog.Page()->WidthEdit()->setText(QStringLiteral("0"));
    auto keep = Doc().GetSettings()->canvasWidth;
    // A canvas without width leaves nothing to render. The old value is put back right after the
    // attempt, so the document is whole again for the rest of the test and its teardown.
    Doc().GetSettings()->canvasWidth = 0;
    EXPECT_FALSE(dialog.OnSend());
    Doc().GetSettings()->canvasWidth = keep;
    EXPECT_EQ(running.runs, runs);
}

TEST_F(SendMailTest, TheMenuOpensTheDialogAndTheDoubleSeesTheList) {
    Start();
    // Here the plain double is in charge: the process is only recorded, never run, so no fake
    // helper is needed.
    ASSERT_TRUE(RunOnModal<CSendMailDlg>(frame, ID_FILE_EMAIL, [&](CSendMailDlg& dlg) {
        dlg.Page()->FormatCombo()->setCurrentIndex(1);
        Type(dlg.Page()->QualityEdit(), QStringLiteral("75"));
        EXPECT_TRUE(dlg.OnSend());
    }));
    const auto runs = services.CallsOf("RunProcess");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].text, "xdg-email");
    static const char kPrefix[] = "--subject\0Send Attachment \"Untitled.jpg\"\0--body\0";
    // The length is taken from the array's size, because the text contains NULs and would
    // otherwise end after "--subject". One byte is taken off for the terminator that the compiler
    // adds.
    const std::string prefix(kPrefix, sizeof kPrefix - 1);
    // Only the beginning is compared, since the attachment's path at the end differs from run to
    // run. "Untitled.jpg" comes from a document without a path and the JPEG format chosen above.
    EXPECT_EQ(runs[0].caption.compare(0, prefix.size(), prefix), 0);
}

// ---- Page Setup and Print ----

class PrintTest : public ExportWindowsTest {
protected:
    // The PDF printer on A4 at 600 dpi, no printable-area offsets, writing into the test folder.
    QPrinter& PdfPrinter() {
        // Starts from a fresh printer, so nothing set by an earlier call remains. The returned
        // reference is to the shared printer that the program itself prints with.
        ResetApplicationPrinter();
        QPrinter& printer = ApplicationPrinter();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(Path("out.pdf")));
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageOrientation(QPageLayout::Portrait);
        printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        // The placement checks turn printer dots into pixels of a 150 dpi picture, so they depend
        // on this value unless they set their own.
        printer.setResolution(600);
        // The print dialog proposes the document's name; the user names this file in it.
        services.duringPrintDialog = [this] {
            ApplicationPrinter().setOutputFileName(QString::fromStdString(Path("out.pdf")));
        };
        return printer;
    }
};

TEST_F(PrintTest, MarginsAndCentringMoveTheLogoWhereThePrintLayoutSays) {
    Start();
    PdfPrinter();
    Doc().GetSettings()->background = 0x0000FF;  // red stage
    PrintSettings& record = Doc().GetPrintSettings();
    record.printBackground = 1;
    // A copy, because the dialog gets a pointer to the live record and the test must be able to
    // tell whether cancelling wrote to it.
    const PrintSettings before = record;
    const size_t history = HistorySize();
    {
        CDlgPrint dlg(Doc(), &record, frame);
        ASSERT_TRUE(dlg.HasPaper());
        EXPECT_EQ(dlg.Paper().dpi, 600);
        EXPECT_NEAR(dlg.Paper().widthMm, 210, 0.01);
        dlg.show();
        for (int i = 0; i < 4; ++i) Type(dlg.MarginEdit(i), QStringLiteral("25"));
        dlg.HorizontalCheck()->click();
        PrintSettings s = dlg.ControlSettings();
        EXPECT_DOUBLE_EQ(s.left, 25);
        PrintLayout layout;
        // The expected place is computed from the values in the controls with the layout function
        // for printing, then scaled to the miniature's sheet. A miniature that differs from the
        // printed layout fails here.
        ASSERT_TRUE(ComputePrintLayout(dlg.Paper().ToPrintPaper(), 550, 400, s, layout));
        const RECT page = dlg.Preview()->PageRect();
        const RECT expected = MapSheetRect(page, layout.pageWidth, layout.pageHeight,
                                           RECT{layout.x, layout.y, layout.x + layout.pictureWidth,
                                                layout.y + layout.pictureHeight});
        const RECT logo = dlg.Preview()->LogoRect();
        EXPECT_EQ(logo.left, expected.left);
        EXPECT_EQ(logo.top, expected.top);
        EXPECT_EQ(logo.right, expected.right);
        // The pixels: red inside the logo, the sheet's checker just outside it.
        const QImage shot = dlg.Preview()->grab().toImage();
        EXPECT_EQ(shot.pixel(logo.left, logo.top) & 0xFFFFFF, 0xFF0000u);
        // Right and bottom are exclusive, so the last red pixel is one before them.
        EXPECT_EQ(shot.pixel(logo.right - 1, logo.bottom - 1) & 0xFFFFFF, 0xFF0000u);
        const QRgb outside = shot.pixel(logo.left - 2, logo.top) & 0xFFFFFF;
        // Which of the two checker shades lies there depends on whether x + y is even, so either
        // is accepted.
        EXPECT_TRUE(outside == 0xFFFFFFu || outside == 0xEBEBEBu) << std::hex << outside;
        dlg.reject();
    }
    EXPECT_DOUBLE_EQ(record.left, before.left);  // Cancel stores nothing
    EXPECT_EQ(record.horizontal, before.horizontal);
    {
        // The same edits as before, this time confirmed: only accepting may write them to the
        // record.
        CDlgPrint dlg(Doc(), &record, frame);
        for (int i = 0; i < 4; ++i) Type(dlg.MarginEdit(i), QStringLiteral("25"));
        dlg.HorizontalCheck()->click();
        dlg.accept();
    }
    EXPECT_DOUBLE_EQ(record.left, 25);
    EXPECT_DOUBLE_EQ(record.bottom, 25);
    EXPECT_EQ(record.horizontal, 1);
    EXPECT_EQ(HistorySize(), history);
}

TEST_F(PrintTest, APrinterWithoutResolutionKeepsThePreviousPaperAndTurningSwapsMargins) {
    Start();
    PrinterReading reading;
    reading.paper = PageSetupPaper{210, 297, 0, 0, 600};
    PrintSettings& record = Doc().GetPrintSettings();
    // The function stands in for the real printer. It captures the reading by reference, so each
    // change made to it below is what the dialog gets at its next question.
    CDlgPrint dlg(Doc(), &record, frame, [&] { return reading; });
    Type(dlg.MarginEdit(0), QStringLiteral("10"));
    Type(dlg.MarginEdit(1), QStringLiteral("20"));
    dlg.HorizontalCheck()->setChecked(true);
    // A resolution of 0 makes the new reading unusable, since lengths could not be turned into
    // dots; the dialog has to go on with the 600 dpi paper.
    reading.paper.dpi = 0;
    services.printAnswers.push_back(true);
    dlg.OnPrinter();
    EXPECT_EQ(dlg.Paper().dpi, 600);
    EXPECT_TRUE(dlg.Preview()->LogoRect().right > dlg.Preview()->LogoRect().left);
    // Landscape: left with top, right with bottom, the centring checks.
    reading.paper = PageSetupPaper{297, 210, 0, 0, 600};
    reading.orientation = 2;
    services.printAnswers.push_back(true);
    dlg.OnPrinter();
    // Field 0 is the left margin and field 1 the top: 10 and 20 become 20 and 10, and the
    // horizontal check passes to the vertical one.
    EXPECT_EQ(dlg.MarginEdit(0)->text(), QStringLiteral("20"));
    EXPECT_EQ(dlg.MarginEdit(1)->text(), QStringLiteral("10"));
    EXPECT_FALSE(dlg.HorizontalCheck()->isChecked());
    EXPECT_TRUE(dlg.VerticalCheck()->isChecked());
    // The same orientation again changes no text.
    services.printAnswers.push_back(true);
    // The reading is still landscape. A second swap would bring back 10, so the swap must depend
    // on a change of orientation and not on the dialog being used.
    dlg.OnPrinter();
    EXPECT_EQ(dlg.MarginEdit(0)->text(), QStringLiteral("20"));
    dlg.reject();
}

// The bounding box of the pixels that are not white in a PPM picture (P6).
struct Box {
    // The start values are chosen so that the first pixel found replaces all four. An empty box
    // keeps right at -1, which tests use to recognise a blank page. Right and bottom are
    // inclusive, unlike those of RECT.
    int left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;
    QRgb colour = 0;
};
Box NonWhiteBox(const QImage& image) {
    Box b;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) {
                b.left = std::min(b.left, x);
                b.top = std::min(b.top, y);
                b.right = std::max(b.right, x);
                b.bottom = std::max(b.bottom, y);
                // Overwritten at each hit, so it ends up as the colour of the last non-white pixel
                // in reading order.
                b.colour = image.pixel(x, y) & 0xFFFFFF;
            }
    return b;
}

TEST_F(PrintTest, PrintWritesOneA4PageWithTheLogoAtItsPlacement) {
    const QString pdfinfo = QStandardPaths::findExecutable(QStringLiteral("pdfinfo"));
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    // Checked before the program is started, so a machine without the tools skips the test early.
    if (pdfinfo.isEmpty() || pdftoppm.isEmpty()) GTEST_SKIP() << "poppler-utils is not installed";
    Start();
    PdfPrinter();
    Doc().GetSettings()->background = 0x0000FF;
    PrintSettings& record = Doc().GetPrintSettings();
    record.left = record.top = 25;
    record.printBackground = 1;
    const size_t history = HistorySize();
    services.printAnswers.push_back(true);
    frame->Commands().Action(ID_FILE_PRINT1)->trigger();
    ASSERT_EQ(services.CallsOf("PrintDialog").size(), 1u);
    EXPECT_EQ(HistorySize(), history);

    QProcess info;
    info.start(pdfinfo, {QString::fromStdString(Path("out.pdf"))});
    ASSERT_TRUE(info.waitForFinished(20000));
    const QString text = QString::fromUtf8(info.readAllStandardOutput());
    // The word boundary after the 1 keeps a count such as 10 from passing.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\b")))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("(A4)"))) << text.toStdString();

    // With -singlefile the tool writes page.ppm without a page number, the name read next.
    ASSERT_EQ(QProcess::execute(pdftoppm, {QStringLiteral("-r"), QStringLiteral("150"), QStringLiteral("-singlefile"),
                                           QString::fromStdString(Path("out.pdf")),
                                           QString::fromStdString(Path("page"))}),
              0);
    const QImage page(QString::fromStdString(Path("page.ppm")));
    ASSERT_FALSE(page.isNull());
    const Box box = NonWhiteBox(page);
    // 25 mm at 150 dpi = 147.6; the picture 550 × 400 dots at 600 dpi = 137.5 × 100 at 150 dpi.
    const PrintPaper paper{2100, 2970, false, 600, 0};
    PrintLayout layout;
    ASSERT_TRUE(ComputePrintLayout(paper, 550, 400, record, layout));
    // The layout counts dots at 600 dpi and the picture has 150 dpi, hence the division by 4: 25
    // mm are 590.6 dots, or 147.6 pixels.
    EXPECT_NEAR(box.left, layout.x / 4.0, 1.0);
    EXPECT_NEAR(box.top, layout.y / 4.0, 1.0);
    // The box's right edge is the last coloured pixel, the layout's is the first one after the
    // picture, so 1 is added before comparing.
    EXPECT_NEAR(box.right + 1, (layout.x + layout.pictureWidth) / 4.0, 1.0);
    EXPECT_NEAR(box.bottom + 1, (layout.y + layout.pictureHeight) / 4.0, 1.0);
    // The stage colour as our renderer drew it (the PDF path may move a channel by a level or two).
    const QColor centre = page.pixelColor((box.left + box.right) / 2, (box.top + box.bottom) / 2);
    EXPECT_GE(centre.red(), 250);
    EXPECT_LE(centre.green(), 4);
    EXPECT_LE(centre.blue(), 4);

    // Without Print Background the empty design leaves the page white: only the canvas area changed.
    record.printBackground = 0;
    services.printAnswers.push_back(true);
    frame->Commands().Action(ID_FILE_PRINT1)->trigger();
    ASSERT_EQ(QProcess::execute(pdftoppm, {QStringLiteral("-r"), QStringLiteral("150"), QStringLiteral("-singlefile"),
                                           QString::fromStdString(Path("out.pdf")),
                                           QString::fromStdString(Path("page2"))}),
              0);
    const QImage blank(QString::fromStdString(Path("page2.ppm")));
    ASSERT_FALSE(blank.isNull());
    // No pixel was found at all, so right still has its start value.
    EXPECT_EQ(NonWhiteBox(blank).right, -1);
}

// "Adjust to" 100 % prints the logo at its size on the screen, a canvas pixel 1/96 inch, whatever
// the printer's resolution; Page Setup's miniature shows the same size on the sheet.
TEST_F(PrintTest, PrintAt100PercentHasTheLogosSizeOnTheScreen) {
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (pdftoppm.isEmpty()) GTEST_SKIP() << "poppler-utils is not installed";
    Start();
    Doc().GetSettings()->background = 0x0000FF;
    ASSERT_EQ(Doc().GetSettings()->canvasWidth, 550);
    ASSERT_EQ(Doc().GetSettings()->canvasHeight, 400);
    PrintSettings& record = Doc().GetPrintSettings();
    record.left = record.top = 25;
    // Fitting is switched off so that the ratio of 100 decides the size.
    record.fit = 0;
    record.ratio = 100;
    record.printBackground = 1;
    // Two resolutions with the same expected numbers: a size counted in printer dots would come
    // out half as large at 1200 dpi as at 600.
    for (int dpi : {600, 1200}) {
        SCOPED_TRACE(dpi);
        // PdfPrinter resets everything and chooses 600 itself, so the loop's resolution has to be
        // set after it.
        PdfPrinter().setResolution(dpi);
        services.printAnswers.push_back(true);
        frame->Commands().Action(ID_FILE_PRINT1)->trigger();
        // A name for each resolution, so that a picture from the first round can't be mistaken for
        // the second one's.
        const std::string name = "page" + std::to_string(dpi);
        ASSERT_EQ(QProcess::execute(pdftoppm, {QStringLiteral("-r"), QStringLiteral("150"), QStringLiteral("-singlefile"),
                                               QString::fromStdString(Path("out.pdf")),
                                               QString::fromStdString(Path(name))}),
                  0);
        const QImage page(QString::fromStdString(Path(name + ".ppm")));
        ASSERT_FALSE(page.isNull());
        const Box box = NonWhiteBox(page);
        // 550 × 400 pixels at 96 dpi are 5.73 × 4.17 inches: 859.4 × 625 pixels at 150 dpi, from
        // 25 mm (147.6 pixels) in. The rasteriser widens a picture to whole pixels on each side,
        // so each edge is compared with where it falls.
        const double left = 25 / 25.4 * 150, top = 25 / 25.4 * 150;
        EXPECT_NEAR(box.left, left, 1.0);
        EXPECT_NEAR(box.top, top, 1.0);
        EXPECT_NEAR(box.right + 1, left + 550 * 150 / 96.0, 1.0);
        EXPECT_NEAR(box.bottom + 1, top + 400 * 150 / 96.0, 1.0);

        // The miniature: the logo takes the same share of the sheet, 5.73 of 8.27 inches across.
        PrinterReading reading;
        reading.paper = PageSetupPaper{210, 297, 0, 0, dpi};
        CDlgPrint dlg(Doc(), &record, frame, [&] { return reading; });
        const RECT sheet = dlg.Preview()->PageRect();
        const RECT logo = dlg.Preview()->LogoRect();
        // Shares of the A4 sheet: 5.73 / 8.27 = 0.69 across and 4.17 / 11.69 = 0.36 down. The
        // resolution doesn't enter, so both rounds expect the same miniature.
        const double wide = (550 / 96.0) / (210 / 25.4), tall = (400 / 96.0) / (297 / 25.4);
        EXPECT_NEAR(logo.right - logo.left, (sheet.right - sheet.left) * wide, 1.0);
        EXPECT_NEAR(logo.bottom - logo.top, (sheet.bottom - sheet.top) * tall, 1.0);
        dlg.reject();
    }
}

TEST_F(PrintTest, PrintSetupAndCancelledPrintChangeNothing) {
    Start();
    PdfPrinter();
    // A false answer is the user's Cancel. The PDF printer is ready with its file name at this
    // point, so a missing file shows that printing never began.
    services.printAnswers.push_back(false);
    frame->Commands().Action(ID_FILE_PRINT1)->trigger();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(Path("out.pdf"))));
    frame->Commands().Action(ID_FILE_PRINT_SETUP)->trigger();
    EXPECT_EQ(services.CallsOf("PrintSetupDialog").size(), 1u);
}

}  // namespace

// ---- Effects the drawing leaves out ----

namespace {

// Puts a square into the current frame with a blur of 255 px in 31 passes, whose picture would
// pass the pixel cap at any scale: the drawing leaves it out.
void PlaceSquareWithHostileBlur() {
    kepDataKeeper* keeper = kepDataKeeper::GetInstance();
    auto shape = std::make_unique<kepShape>();
    auto fill = std::make_unique<kepFillStyle>(kepFillSolid);
    fill->color = kepColor(40, 90, 200, 255);
    // 1200 twips are 60 pixels, so the square itself is small and it is the blur that makes the
    // picture too large.
    shape->MakeRect(RECT{0, 0, 1200, 1200}, std::move(fill), nullptr);
    kepObj* square = keeper->GetDocumentLibrary()->Add(std::make_unique<kepMCObj>(std::move(shape)));
    SwfFilterList filters;
    auto blur = std::make_unique<CSWFFilterBlur>();
    // The blur is a fixed-point number with 16 fraction bits, so 255 pixels are stored as 255 <<
    // 16.
    blur->blurX = blur->blurY = 255 << 16;
    // The number of passes sits above the three lowest flag bits; 31 is the largest value its five
    // bits can hold.
    blur->flags = 31 << 3;
    filters.push_back(std::move(blur));
    kepMovieClip* clip = keeper->GetCurrentClip();
    // A failed assertion leaves only this helper, not the calling test. Without a current clip the
    // next line would have nothing to place the square in.
    ASSERT_NE(clip, nullptr);
    // Scale 1 and an offset of 2000 twips put the square 100 pixels in from the left and the top.
    // A null result means that nothing was placed.
    ASSERT_NE(clip->layers[0]->clips[0]->AddInstance(square, kepMatrix(1, 1, 0, 0, 2000, 2000), kepCxform(), 0, &filters),
              nullptr);
    TShapeEditor::GetInstance()->OnSelectionChanged();  // the editor collects its frame anew
}

}  // namespace

// The picture export and the print tell the user when the logo's effects are missing from what
// they wrote: a message after the file is written, and after the page is printed.
TEST_F(PrintTest, ExportsAndPrintsLackingEffectsSaySo) {
    Start();
    PlaceSquareWithHostileBlur();
    const std::string out = Path("publish.png");
    services.fileAnswers.push_back(out);
    ASSERT_TRUE(RunOnModal<CDlgExport>(frame, ID_FILE_EXPORTLOGO, [&](CDlgExport& dlg) {
        dlg.Tabs()->setCurrentIndex(1);
        // The export still counts as successful: the file is written, and the missing effects are
        // only announced.
        EXPECT_TRUE(dlg.OnExport());
    }));
    ASSERT_TRUE(std::filesystem::exists(out));
    auto boxes = services.CallsOf("MessageBox");
    ASSERT_EQ(boxes.size(), 1u);
    // The message names the file, so the expected text is built from the same string with the path
    // put in.
    EXPECT_EQ(boxes[0].text, FormatStr(kStrEffectsLeftOutOfExport, out).toStdString());

    PdfPrinter();
    services.printAnswers.push_back(true);
    frame->Commands().Action(ID_FILE_PRINT1)->trigger();
    ASSERT_EQ(services.CallsOf("PrintDialog").size(), 1u);
    ASSERT_TRUE(std::filesystem::exists(Path("out.pdf")));
    boxes = services.CallsOf("MessageBox");
    // Counted together with the export's message, so entry 1 belongs to the print.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text, Str(kStrEffectsLeftOutOfPrint).toStdString());
}

// An SVG export that cannot express some of the logo's effects (here a blur) says so after the
// file is written.
TEST_F(PrintTest, AnSvgLackingEffectsSaysSo) {
    Start();
    PlaceSquareWithHostileBlur();
    const std::string out = Path("logo.svg");
    services.fileAnswers.push_back(out);
    frame->Commands().Action(ID_FILE_EXPORTSVG)->trigger();
    // The message is a notice and not a refusal: the file has to exist as well.
    ASSERT_TRUE(std::filesystem::exists(out));
    const auto boxes = services.CallsOf("MessageBox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, FormatStr(kStrEffectsLeftOutOfSvg, out).toStdString());
}

// ---- Copies the drawing leaves out ----

// The picture export, the print and the SVG export tell the user when the logo places a clip so
// many times over (here through 22 levels of clips placing the one below twice) that the walk
// over the frame left copies out.
TEST_F(PrintTest, ExportsPrintsAndSvgsLackingCopiesSaySo) {
    Start();
    kepDataKeeper* keeper = kepDataKeeper::GetInstance();
    // Each level places the one below twice, so 22 levels multiply to 2^22, over four million
    // copies, from very few objects in the library.
    const std::vector<kepMCObj*> levels = doubledclips::Build(*keeper->GetDocumentLibrary(), 22);
    kepMovieClip* clip = keeper->GetCurrentClip();
    ASSERT_NE(clip, nullptr);
    // Only the last, outermost level is placed, and once; the multiplication happens entirely
    // inside it.
    ASSERT_NE(clip->layers[0]->clips[0]->AddInstance(levels.back(), kepMatrix(1, 1, 0, 0, 2000, 2000), kepCxform(), 0,
                                                     nullptr),
              nullptr);
    TShapeEditor::GetInstance()->OnSelectionChanged();

    const std::string picture = Path("logo.png");
    services.fileAnswers.push_back(picture);
    // Uses the page the dialog opens on, whereas the effects test above exports from the publish
    // page.
    ASSERT_TRUE(RunOnModal<CDlgExport>(frame, ID_FILE_EXPORTLOGO, [&](CDlgExport& dlg) { EXPECT_TRUE(dlg.OnExport()); }));
    ASSERT_TRUE(std::filesystem::exists(picture));
    auto boxes = services.CallsOf("MessageBox");
    // The three outputs share one list of boxes, so the count must rise by exactly one at each
    // step; a message given twice would fail here or in the steps below.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, FormatStr(kStrPartsLeftOutOfExport, picture).toStdString());

    PdfPrinter();
    services.printAnswers.push_back(true);
    frame->Commands().Action(ID_FILE_PRINT1)->trigger();
    ASSERT_TRUE(std::filesystem::exists(Path("out.pdf")));
    boxes = services.CallsOf("MessageBox");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text, Str(kStrPartsLeftOutOfPrint).toStdString());

    const std::string svg = Path("logo.svg");
    services.fileAnswers.push_back(svg);
    // The SVG export reaches the copies through a walk of its own output, but must report them
    // with a text of its own, separate from those for pictures and print.
    frame->Commands().Action(ID_FILE_EXPORTSVG)->trigger();
    ASSERT_TRUE(std::filesystem::exists(svg));
    boxes = services.CallsOf("MessageBox");
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[2].text, FormatStr(kStrPartsLeftOutOfSvg, svg).toStdString());
}
