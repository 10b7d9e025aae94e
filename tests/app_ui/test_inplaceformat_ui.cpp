// The Format tab's font controls while a text is edited in place, in the real program offscreen:
// they are usable while a new text is typed and while a placed text is edited after a
// double-click, they show the format at the caret or of the selected characters, and a value
// chosen goes to exactly those characters, one step of the edit that Ctrl+Z takes back; the
// commit keeps it in the edit's one document step. The Font button's dialog does the same: it
// opens on the selected characters' format, OK gives them what was changed as one step of the
// edit, Cancel leaves the edit as it was. Characters set larger and lines pasted keep every line
// inside the edit's box, the placed text's frame, its hit area and the region its file stores. A
// movie's static text whose underscore reaches below its line shows it while it is edited (a movie
// of its own, and the corpus movie whose lines overlap).

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <functional>
#include <string>

#include "app/base/command_ids.h"
#include "app/base/fileutils.h"
#include "app/base/stringids.h"
#include "app/base/ui/numberedit.h"
#include "app/document/documentfile.h"
#include "app/ribbon/ui/fontcombos.h"
#include "canvas/tooltext.h"
#include "editor/shapeeditor.h"
#include "editor/tooltable.h"
#include "geometry/shape.h"
#include "model/datakeeper.h"
#include "model/library.h"
#include "shell_fixture.h"
#include "swf/swfwriter.h"
#include "tests/swf/swf_fixtures.h"
#include "text/font.h"
#include "text/paragraph.h"
#include "text/textobj.h"
#include "text/ui/textfontdlg.h"
#include "timeline/charkey.h"
#include "timeline/frameclip.h"
#include "timeline/layer.h"
#include "timeline/movieclip.h"

namespace {

class InPlaceFormatTest : public ProgramOnHomeTest {
protected:
    // The program's own fonts, beside it: the catalogue's faces are listed.
    ProgramFolderInUse programFolder;

    // A key as the window system delivers it: to the window, then to whatever has the focus.
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, int times = 1) {
        for (int i = 0; i < times; ++i) QTest::keyClick(frame->windowHandle(), key, modifiers);
        QApplication::processEvents();
    }
    void ShowFormatTab() {
        ribbon->SetCategory(ribbon->CategoryIndex(kStrCategoryFormat));
        canvas->setFocus();
        QApplication::processEvents();
    }
    // The controls as the command updates left them (no update forced here).
    bool Enabled(int id) { return frame->Commands().Action(id)->isEnabled(); }
    bool Checked(int id) { return frame->Commands().Action(id)->isChecked(); }
    void ExpectFontControls(bool enabled) {
        for (int id : {ID_COMBO_FONT, ID_COMBO_FONTSIZE, ID_FONT_LETTERSPACE, ID_FONT_BOLD, ID_FONT_ITALIC})
            EXPECT_EQ(Enabled(id), enabled) << "command " << id;
        EXPECT_EQ(ribbon->FaceCombo()->isEnabled(), enabled);
        EXPECT_EQ(ribbon->SizeCombo()->isEnabled(), enabled);
    }
    QString SizeShown() { return ribbon->SizeCombo()->currentText(); }
    QString FaceShown() { return ribbon->FaceCombo()->currentText(); }
    void ClickFormatButton(int id) {
        QToolButton* button = ribbon->Button(kStrCategoryFormat, id);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
        QApplication::processEvents();
    }
    // Types a size into the size box and presses Enter there.
    void TypeSize(const QString& points) {
        QLineEdit* edit = ribbon->SizeCombo()->lineEdit();
        edit->selectAll();
        QTest::keyClicks(edit, points);
        QTest::keyClick(edit, Qt::Key_Return);
        QApplication::processEvents();
    }
    // Chooses a face of the face box's list, as a click on it does.
    void ChooseFace(int index) {
        CZvFontFaceComboBox* box = ribbon->FaceCombo();
        box->setCurrentIndex(index);
        emit box->activated(index);
        QApplication::processEvents();
    }
    // Clicks the Format tab's Font button; act works in the dialog it opens and ends it. False
    // when no dialog opened.
    bool RunFontDialog(const std::function<void(CTextFontDlg&)>& act) {
        QToolButton* button = ribbon->Button(kStrCategoryFormat, ID_TEXT_FONT);
        if (button == nullptr || !button->isEnabled()) return false;
        bool ran = false;
        ModalWatchdog watchdog([] {
            if (QWidget* open = QApplication::activeModalWidget()) open->close();
        });
        watchdog.Start(20000);
        QTimer poll;  // looks for the dialog once its loop runs
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<CTextFontDlg*>(QApplication::activeModalWidget());
            if (dialog == nullptr || ran) return;
            ran = true;
            poll.stop();
            act(*dialog);
        });
        poll.start(10);
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
        poll.stop();
        QApplication::processEvents();
        EXPECT_FALSE(watchdog.Fired()) << "the font dialog did not end";
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        return ran;
    }
    static void SetNumber(CNumberEdit* edit, int value) {
        edit->setText(QString::number(value));
        edit->SetModified(true);
        edit->Commit(true);
    }

    CToolText* EditingTool() {
        CToolText* tool = CurrentTextTool();
        return tool != nullptr && tool->IsEditing() ? tool : nullptr;
    }
    // A double-click at the canvas pixel; the text tool editing, or null.
    CToolText* DoubleClick(QPoint at) {
        Mouse(QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        QApplication::processEvents();
        return EditingTool();
    }
    // One letter per character of the text's first line: what pick says of its run's format.
    static std::string PerChar(const kepText& text, const std::function<char(const TECharFormat&)>& pick) {
        std::string out;
        if (text.paragraphs.empty()) return out;
        for (const auto& run : text.paragraphs[0]->runs) out.append(run->text.size(), pick(run->format));
        return out;
    }
    static char Bold(const TECharFormat& f) { return f.bold != 0 ? 'B' : '-'; }
    static std::u16string LineText(const kepText& text) {
        return text.paragraphs.empty() ? std::u16string() : text.paragraphs[0]->GetText();
    }
    // The placed text, the first of the current frame.
    kepCharacterKey* PlacedText() {
        for (const auto& key : Clip()->keys)
            if (dynamic_cast<kepText*>(key->GetObject()) != nullptr) return key.get();
        return nullptr;
    }

    // Whether a rectangle of the text's own space (its region, its bounds, its stored region)
    // holds every line: the lines stand 40 twips below the top edge, one under the other.
    static ::testing::AssertionResult HoldsEveryLine(const kepText& text, const RECT& r) {
        for (size_t i = 0; i < text.paragraphs.size(); ++i) {
            const CParagraph& l = *text.paragraphs[i];
            const int64_t bottom = int64_t(r.top) + l.topY + l.height;
            const int64_t right = int64_t(r.left) + l.GetLineStartX() + l.GetRunsWidth();
            if (bottom > r.bottom || right > r.right)
                return ::testing::AssertionFailure()
                       << "line " << i << " of " << text.paragraphs.size() << " reaches (" << right << ", " << bottom
                       << "), the rectangle is (" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom
                       << ")";
        }
        return ::testing::AssertionSuccess();
    }
    QImage CanvasImage() {
        canvas->viewport()->repaint();
        QApplication::processEvents();
        return canvas->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    // A point of the text's space (from the top-left of its region) in canvas pixels.
    QPoint TextPixel(const kepMatrix& placement, const RECT& region, int64_t x, int64_t y) {
        POINT p{static_cast<int32_t>(region.left + x), static_cast<int32_t>(region.top + y)};
        placement.TransformPoint(p);
        const POINT screen = Editor().LogicalToScreen(p);
        return QPoint(screen.x / 20, screen.y / 20);
    }
    // The box, in canvas pixels, of the lower half of the characters [from, to) of a line above
    // their baseline: where the ink of their lower half is. It stops short of the end of the
    // last character, where a caret after it stands.
    QRect LowerHalf(const kepMatrix& placement, const RECT& region, const CParagraph& line, int32_t from, int32_t to) {
        const TERun* run = line.FindRunAt(from + 1).run;
        const int64_t baseline = int64_t(line.topY) + line.ascent;
        const int64_t half = run != nullptr ? run->ascent / 2 : 0;
        const QPoint a = TextPixel(placement, region, line.GetPositionX(from), baseline - half);
        const QPoint b = TextPixel(placement, region, line.GetPositionX(to), baseline - 20);
        return QRect(a, b - QPoint(2, 0)).normalized();
    }
    // The first dark pixel of the image in the box, or (-1, -1).
    static QPoint Ink(const QImage& image, const QRect& box) {
        for (int y = std::max(box.top(), 0); y <= box.bottom() && y < image.height(); ++y)
            for (int x = std::max(box.left(), 0); x <= box.right() && x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 96) return QPoint(x, y);
        return QPoint(-1, -1);
    }
    // The text of the document file, read back as Open reads it, checked to hold every line in
    // its region, its stored region and its bounds.
    void ExpectTheFileHoldsEveryLine(const std::string& file, size_t lines) {
        const std::string bytes = ReadFile(file);
        DocumentReadResult read = ReadDocumentBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), false);
        ASSERT_TRUE(read.ok()) << read.detail;
        const kepText* stored = nullptr;
        for (const auto& obj : read.library->GetObjects())
            if (obj->IsKindOf(kepObjText)) stored = static_cast<const kepText*>(obj.get());
        ASSERT_NE(stored, nullptr);
        ASSERT_EQ(stored->paragraphs.size(), lines);
        EXPECT_TRUE(HoldsEveryLine(*stored, stored->layoutRect)) << "the region read back";
        EXPECT_TRUE(HoldsEveryLine(*stored, stored->storedRegion)) << "the stored region";
        EXPECT_TRUE(HoldsEveryLine(*stored, stored->bounds)) << "the bounds read back";
    }
    void SaveAs(const std::string& file) {
        services.fileAnswers = {file};
        frame->Commands().UpdateAll();
        frame->Commands().Action(ID_FILE_SAVE_AS)->trigger();
        QApplication::processEvents();
        ASSERT_EQ(shell->Document()->GetPathName(), file);
    }

    CUiServicesDouble services;
    ScopedUiServices scope{services};
};

TEST_F(InPlaceFormatTest, ANewTextsSelectedCharactersTakeBoldAndASizeOneUndoEach) {
    Start();
    ExpectFontControls(false);  // nothing to format yet

    ChooseTool(kToolText);
    ShowFormatTab();
    Drag(QPoint(120, 120), {});
    CToolText* tool = EditingTool();
    ASSERT_NE(tool, nullptr);
    ExpectFontControls(true);
    EXPECT_EQ(SizeShown(), QStringLiteral("24"));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Logo Text"));
    QApplication::processEvents();
    kepText* text = tool->GetEditedText();
    ASSERT_EQ(LineText(*text), u"Logo Text");
    const size_t steps = History();

    Key(Qt::Key_Left, Qt::ShiftModifier, 4);  // "Text"
    EXPECT_FALSE(Checked(ID_FONT_BOLD));
    ClickFormatButton(ID_FONT_BOLD);
    ASSERT_EQ(EditingTool(), tool);
    EXPECT_EQ(PerChar(*text, Bold), "-----BBBB");
    EXPECT_TRUE(Checked(ID_FONT_BOLD));

    TypeSize(QStringLiteral("40"));
    ASSERT_EQ(EditingTool(), tool);
    const auto large = [](const TECharFormat& f) { return f.size == 800 ? 'L' : f.size == 480 ? '-' : '?'; };
    EXPECT_EQ(PerChar(*text, large), "-----LLLL");
    EXPECT_EQ(PerChar(*text, Bold), "-----BBBB");
    EXPECT_EQ(SizeShown(), QStringLiteral("40"));
    EXPECT_EQ(History(), steps);  // steps of the edit, not yet of the document

    // Each change is one step of the edit.
    canvas->setFocus();
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(PerChar(*text, large), "---------");
    EXPECT_EQ(PerChar(*text, Bold), "-----BBBB");
    EXPECT_EQ(SizeShown(), QStringLiteral("24"));
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(PerChar(*text, Bold), "---------");
    EXPECT_FALSE(Checked(ID_FONT_BOLD));
    EXPECT_EQ(LineText(*text), u"Logo Text");  // the typing stays
    Key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(PerChar(*text, Bold), "-----BBBB");

    // The controls follow the caret.
    Key(Qt::Key_Home);
    EXPECT_FALSE(Checked(ID_FONT_BOLD));
    Key(Qt::Key_End);
    EXPECT_TRUE(Checked(ID_FONT_BOLD));

    Key(Qt::Key_Return);
    EXPECT_EQ(EditingTool(), nullptr);
    EXPECT_EQ(History(), steps + 1);
    kepCharacterKey* placed = PlacedText();
    ASSERT_NE(placed, nullptr);
    const auto& kept = *static_cast<const kepText*>(placed->GetObject());
    EXPECT_EQ(LineText(kept), u"Logo Text");
    EXPECT_EQ(PerChar(kept, Bold), "-----BBBB");
}

TEST_F(InPlaceFormatTest, APlacedTextEditedAfterADoubleClickTakesAFaceOnItsSelectedCharacters) {
    Start();
    ChooseTool(kToolText);
    Drag(QPoint(120, 120), {});
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Logo Text"));
    Key(Qt::Key_Return);
    kepCharacterKey* key = PlacedText();
    ASSERT_NE(key, nullptr);
    const auto& text = *static_cast<const kepText*>(key->GetObject());
    const QString face = QString::fromStdU16String(text.paragraphs.at(0)->runs.at(0)->format.face);

    ChooseTool(kToolFreeTransform);
    ShowFormatTab();
    // A double-click on the text's ink edits it in place.
    ASSERT_GE(DoubleClickObjectIn(QRect(110, 110, 50, 50)).x(), 0);
    CToolText* tool = EditingTool();
    ASSERT_NE(tool, nullptr);
    ASSERT_EQ(tool->GetEditedKey(), key);
    ExpectFontControls(true);
    EXPECT_EQ(FaceShown(), face);
    EXPECT_EQ(SizeShown(), QStringLiteral("24"));
    const size_t steps = History();

    canvas->setFocus();
    Key(Qt::Key_Home);
    Key(Qt::Key_Right, Qt::ShiftModifier, 4);  // "Logo"
    int other = 0;
    while (other < ribbon->FaceCombo()->count() &&
           ribbon->FaceCombo()->itemText(other).compare(face, Qt::CaseInsensitive) == 0)
        ++other;
    ASSERT_LT(other, ribbon->FaceCombo()->count());
    const std::u16string otherFace = ribbon->FaceCombo()->itemText(other).toStdU16String();
    ChooseFace(other);
    ASSERT_EQ(EditingTool(), tool);
    const auto inOther = [&](const TECharFormat& f) { return f.face == otherFace ? 'F' : '-'; };
    EXPECT_EQ(PerChar(text, inOther), "FFFF-----");
    EXPECT_EQ(FaceShown(), QString::fromStdU16String(otherFace));

    canvas->setFocus();
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(PerChar(text, inOther), "---------");
    EXPECT_EQ(FaceShown(), face);
    Key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(PerChar(text, inOther), "FFFF-----");

    // The edit is one document step; its undo gives back the one face.
    Key(Qt::Key_Return);
    EXPECT_EQ(EditingTool(), nullptr);
    EXPECT_EQ(History(), steps + 1);
    EXPECT_EQ(PerChar(text, inOther), "FFFF-----");
    ASSERT_TRUE(Editor().GetCommands().SafeUndo());
    EXPECT_EQ(PerChar(text, inOther), "---------");
    EXPECT_EQ(LineText(text), u"Logo Text");
}

// The Font button while a new text is typed: enabled at the caret and on selected characters;
// the dialog shows the selection's format, OK gives a size and bold to exactly those characters
// as one step of the edit, and Cancel records nothing (the edit's redo survives it).
TEST_F(InPlaceFormatTest, TheFontDialogGivesANewTextsSelectedCharactersASizeAndBoldAsOneStep) {
    Start();
    ChooseTool(kToolText);
    ShowFormatTab();
    Drag(QPoint(120, 120), {});
    CToolText* tool = EditingTool();
    ASSERT_NE(tool, nullptr);
    EXPECT_TRUE(Enabled(ID_TEXT_FONT));  // at the caret
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Logo Text"));
    QApplication::processEvents();
    kepText* text = tool->GetEditedText();
    ASSERT_EQ(LineText(*text), u"Logo Text");
    const std::u16string face = text->paragraphs.at(0)->runs.at(0)->format.face;
    const size_t steps = History();

    Key(Qt::Key_Left, Qt::ShiftModifier, 4);  // "Text"
    EXPECT_TRUE(Enabled(ID_TEXT_FONT));
    const auto large = [](const TECharFormat& f) { return f.size == 800 ? 'L' : f.size == 480 ? '-' : '?'; };
    ASSERT_TRUE(RunFontDialog([&](CTextFontDlg& dialog) {
        EXPECT_EQ(dialog.SizeEdit()->text(), QStringLiteral("24"));
        EXPECT_EQ(dialog.FontList()->SelectedFace(), face);
        EXPECT_FALSE(dialog.BoldButton()->isChecked());
        SetNumber(dialog.SizeEdit(), 40);
        dialog.BoldButton()->click();
        dialog.accept();
    }));
    ASSERT_EQ(EditingTool(), tool);
    EXPECT_EQ(PerChar(*text, large), "-----LLLL");
    EXPECT_EQ(PerChar(*text, Bold), "-----BBBB");
    EXPECT_EQ(LineText(*text), u"Logo Text");
    EXPECT_EQ(History(), steps);  // a step of the edit, not yet of the document
    // The Format tab's controls show the new format.
    EXPECT_EQ(SizeShown(), QStringLiteral("40"));
    EXPECT_TRUE(Checked(ID_FONT_BOLD));

    // One undo of the edit takes back the size and the bold together.
    canvas->setFocus();
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(PerChar(*text, large), "---------");
    EXPECT_EQ(PerChar(*text, Bold), "---------");
    EXPECT_EQ(LineText(*text), u"Logo Text");
    EXPECT_EQ(SizeShown(), QStringLiteral("24"));

    // Cancel changes nothing and records nothing: the redo is still there.
    ASSERT_TRUE(RunFontDialog([&](CTextFontDlg& dialog) {
        SetNumber(dialog.SizeEdit(), 60);
        SetNumber(dialog.SpacingEdit(), 5);
        dialog.ItalicButton()->click();
        dialog.reject();
    }));
    ASSERT_EQ(EditingTool(), tool);
    EXPECT_EQ(PerChar(*text, large), "---------");
    EXPECT_EQ(PerChar(*text, [](const TECharFormat& f) { return f.italic != 0 || f.spacing != 0 ? 'X' : '-'; }),
              "---------");
    canvas->setFocus();
    Key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(PerChar(*text, large), "-----LLLL");
    EXPECT_EQ(PerChar(*text, Bold), "-----BBBB");

    // Characters of two sizes and weights: the dialog shows no size and no bold.
    Key(Qt::Key_End);
    Key(Qt::Key_Home, Qt::ShiftModifier);
    ASSERT_TRUE(RunFontDialog([&](CTextFontDlg& dialog) {
        EXPECT_TRUE(dialog.SizeEdit()->text().isEmpty()) << dialog.SizeEdit()->text().toStdString();
        EXPECT_FALSE(dialog.BoldButton()->isChecked());
        dialog.accept();  // nothing changed: nothing set
    }));
    EXPECT_EQ(PerChar(*text, large), "-----LLLL");
    EXPECT_EQ(PerChar(*text, Bold), "-----BBBB");

    Key(Qt::Key_Return);
    EXPECT_EQ(EditingTool(), nullptr);
    EXPECT_EQ(History(), steps + 1);
    kepCharacterKey* placed = PlacedText();
    ASSERT_NE(placed, nullptr);
    const auto& kept = *static_cast<const kepText*>(placed->GetObject());
    EXPECT_EQ(PerChar(kept, large), "-----LLLL");
    EXPECT_EQ(PerChar(kept, Bold), "-----BBBB");
}

// A placed text edited after a double-click: a face chosen in the Font dialog that the document
// does not hold yet goes to the selected characters and its font into the document's library; the
// edit's commit is one document step whose undo takes both back.
TEST_F(InPlaceFormatTest, TheFontDialogGivesAPlacedTextsSelectedCharactersAFaceTheDocumentLacked) {
    Start();
    ChooseTool(kToolText);
    Drag(QPoint(120, 120), {});
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Logo Text"));
    Key(Qt::Key_Return);
    kepCharacterKey* key = PlacedText();
    ASSERT_NE(key, nullptr);
    const auto& text = *static_cast<const kepText*>(key->GetObject());
    const std::u16string face = text.paragraphs.at(0)->runs.at(0)->format.face;

    ChooseTool(kToolFreeTransform);
    ShowFormatTab();
    ASSERT_GE(DoubleClickObjectIn(QRect(110, 110, 50, 50)).x(), 0);
    CToolText* tool = EditingTool();
    ASSERT_NE(tool, nullptr);
    ASSERT_EQ(tool->GetEditedKey(), key);
    const size_t steps = History();

    canvas->setFocus();
    Key(Qt::Key_Home);
    Key(Qt::Key_Right, Qt::ShiftModifier, 4);  // "Logo"
    std::u16string other;
    ASSERT_TRUE(RunFontDialog([&](CTextFontDlg& dialog) {
        EXPECT_EQ(dialog.FontList()->SelectedFace(), face);
        EXPECT_EQ(dialog.SizeEdit()->text(), QStringLiteral("24"));
        CFontListBox* list = dialog.FontList();
        for (int i = 0; i < list->count() && other.empty(); ++i) {
            const std::u16string name = list->item(i)->text().toStdU16String();
            if (list->IsCatalogueFace(i) && name != face && Library()->FindFont(name, false, false) == nullptr)
                other = name;
        }
        if (other.empty()) {
            dialog.reject();
            return;
        }
        list->setCurrentRow(list->row(list->findItems(QString::fromStdU16String(other), Qt::MatchExactly).at(0)));
        dialog.accept();
    }));
    ASSERT_FALSE(other.empty()) << "no program face the document lacks";
    ASSERT_EQ(EditingTool(), tool);
    const auto inOther = [&](const TECharFormat& f) { return f.face == other ? 'F' : '-'; };
    EXPECT_EQ(PerChar(text, inOther), "FFFF-----");
    EXPECT_NE(Library()->FindFont(other, false, false), nullptr);
    EXPECT_EQ(FaceShown(), QString::fromStdU16String(other));
    EXPECT_EQ(History(), steps);

    canvas->setFocus();
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(PerChar(text, inOther), "---------");
    Key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(PerChar(text, inOther), "FFFF-----");

    Key(Qt::Key_Return);
    EXPECT_EQ(EditingTool(), nullptr);
    EXPECT_EQ(History(), steps + 1);
    EXPECT_EQ(PerChar(text, inOther), "FFFF-----");
    EXPECT_NE(Library()->FindFont(other, false, false), nullptr);
    ASSERT_TRUE(Editor().GetCommands().SafeUndo());
    EXPECT_EQ(PerChar(text, inOther), "---------");
    EXPECT_EQ(Library()->FindFont(other, false, false), nullptr);
}

// "Big" of "Hello Big World" set to 48 points from the Format tab while the text is typed: the
// edit's box grows to hold the taller line (the 24-point words stay in sight on the lowered
// baseline), and so do the placed text's frame and hit area after Enter, the box of a later
// edit (where typed characters show), and the region the saved file keeps.
TEST_F(InPlaceFormatTest, AWordSetLargerKeepsTheWholeLineInTheBoxTheFrameTheHitAreaAndTheFile) {
    Start();
    ChooseTool(kToolText);
    ShowFormatTab();
    Drag(QPoint(120, 120), {});
    CToolText* tool = EditingTool();
    ASSERT_NE(tool, nullptr);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Hello Big World"));
    QApplication::processEvents();
    kepText* text = tool->GetEditedText();
    CTextEditBase& edit = tool->GetEditor();
    ASSERT_EQ(LineText(*text), u"Hello Big World");
    const int32_t oneLine = text->paragraphs[0]->height;

    Key(Qt::Key_Home);
    Key(Qt::Key_Right, Qt::NoModifier, 6);
    Key(Qt::Key_Right, Qt::ShiftModifier, 3);  // "Big"
    TypeSize(QStringLiteral("48"));
    ASSERT_EQ(EditingTool(), tool);
    const auto big = [](const TECharFormat& f) { return f.size == 960 ? 'B' : f.size == 480 ? '-' : '?'; };
    ASSERT_EQ(PerChar(*text, big), "------BBB------");
    const CParagraph& line = *text->paragraphs[0];
    ASSERT_GT(line.height, oneLine);
    EXPECT_TRUE(HoldsEveryLine(*text, edit.GetRegion())) << "the edit's region";
    EXPECT_NE(Ink(CanvasImage(), LowerHalf(edit.placementMatrix, edit.GetRegion(), line, 0, 5)), QPoint(-1, -1))
        << "\"Hello\" shows in the edit's box";
    canvas->setFocus();
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(PerChar(*text, big), "---------------");
    EXPECT_TRUE(HoldsEveryLine(*text, edit.GetRegion())) << "undone";
    Key(Qt::Key_Y, Qt::ControlModifier);
    ASSERT_EQ(PerChar(*text, big), "------BBB------");
    EXPECT_TRUE(HoldsEveryLine(*text, edit.GetRegion())) << "redone";

    Key(Qt::Key_Return);
    ASSERT_EQ(EditingTool(), nullptr);
    kepCharacterKey* key = PlacedText();
    ASSERT_NE(key, nullptr);
    const auto& placed = *static_cast<const kepText*>(key->GetObject());
    ASSERT_EQ(PerChar(placed, big), "------BBB------");
    EXPECT_TRUE(HoldsEveryLine(placed, placed.layoutRect)) << "the placed text's region";
    EXPECT_TRUE(HoldsEveryLine(placed, placed.bounds)) << "the placed text's frame";

    // A click on the lower half of "Big" selects the text, with the Free Transform tool and with
    // the Selection tool, the text's box shown or nothing selected.
    ChooseTool(kToolFreeTransform);
    const QPoint onBig = Ink(CanvasImage(), LowerHalf(key->matrix, placed.layoutRect, *placed.paragraphs[0], 6, 9));
    ASSERT_NE(onBig, QPoint(-1, -1)) << "the lower half of \"Big\" is drawn";
    for (int32_t clicking : {kToolFreeTransform, kToolSelection}) {
        ChooseTool(clicking);
        for (bool selected : {true, false}) {
            if (!selected) {
                ClickCanvas(QPoint(600, 400));
                ASSERT_TRUE(Editor().GetSelection().empty());
            }
            ClickCanvas(onBig);
            ASSERT_EQ(Editor().GetSelection().size(), 1u) << "tool " << clicking << (selected ? ", selected" : "");
            EXPECT_EQ(Editor().GetSelection()[0]->key, key);
        }
    }
    ChooseTool(kToolFreeTransform);

    // A double-click there edits the text in a box holding its line; typed characters show.
    tool = DoubleClick(onBig);
    ASSERT_NE(tool, nullptr);
    ASSERT_EQ(tool->GetEditedKey(), key);
    EXPECT_TRUE(HoldsEveryLine(placed, tool->GetEditor().GetRegion())) << "the second edit's region";
    canvas->setFocus();
    Key(Qt::Key_End);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("XY"));
    QApplication::processEvents();
    ASSERT_EQ(LineText(placed), u"Hello Big WorldXY");
    CTextEditBase& again = tool->GetEditor();
    EXPECT_TRUE(HoldsEveryLine(placed, again.GetRegion())) << "typed into the second edit";
    EXPECT_NE(Ink(CanvasImage(), LowerHalf(again.placementMatrix, again.GetRegion(), *placed.paragraphs[0], 15, 17)),
              QPoint(-1, -1))
        << "\"XY\" shows in the edit's box";
    Key(Qt::Key_Return);
    ASSERT_EQ(EditingTool(), nullptr);
    EXPECT_TRUE(HoldsEveryLine(placed, placed.bounds)) << "the frame after the second edit";

    const std::string file = Path("big.pdz");
    SaveAs(file);
    ExpectTheFileHoldsEveryLine(file, 1);
}

// 73 lines pasted into a new text: the edit's region holds them all (and the one line again after
// Ctrl+Z, all of them after Ctrl+Y); after Enter so do the placed text's region and frame, and the
// region the saved file keeps.
TEST_F(InPlaceFormatTest, PastedLinesKeepEveryLineInTheBoxTheFrameAndTheFile) {
    Start();
    ChooseTool(kToolText);
    Drag(QPoint(120, 120), {});
    CToolText* tool = EditingTool();
    ASSERT_NE(tool, nullptr);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Lines: "));
    QApplication::processEvents();
    kepText* text = tool->GetEditedText();
    CTextEditBase& edit = tool->GetEditor();
    QStringList lines;
    for (int i = 1; i <= 73; ++i) lines << QStringLiteral("line %1").arg(i);
    QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
    canvas->setFocus();
    Key(Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(EditingTool(), tool);
    ASSERT_EQ(text->paragraphs.size(), 73u);
    EXPECT_EQ(text->paragraphs.back()->GetText(), u"line 73");
    EXPECT_TRUE(HoldsEveryLine(*text, edit.GetRegion())) << "the edit's region";
    Key(Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(text->paragraphs.size(), 1u);
    EXPECT_TRUE(HoldsEveryLine(*text, edit.GetRegion())) << "undone";
    Key(Qt::Key_Y, Qt::ControlModifier);
    ASSERT_EQ(text->paragraphs.size(), 73u);
    EXPECT_TRUE(HoldsEveryLine(*text, edit.GetRegion())) << "redone";

    Key(Qt::Key_Return);
    ASSERT_EQ(EditingTool(), nullptr);
    kepCharacterKey* key = PlacedText();
    ASSERT_NE(key, nullptr);
    const auto& placed = *static_cast<const kepText*>(key->GetObject());
    ASSERT_EQ(placed.paragraphs.size(), 73u);
    EXPECT_TRUE(HoldsEveryLine(placed, placed.layoutRect)) << "the placed text's region";
    EXPECT_TRUE(HoldsEveryLine(placed, placed.bounds)) << "the placed text's frame";

    const std::string file = Path("lines.pdz");
    SaveAs(file);
    ExpectTheFileHoldsEveryLine(file, 73);
}

// A movie of one static text "*()_+" at 24 points whose "_" reaches below its line: the movie's
// font draws it as a bar from 0.18 to 0.30 em under the baseline, and where the program draws the
// text with the system face of the font's name, that face's underscore lies at the bottom of its
// descent. The other characters are boxes above the baseline; each advances by one em.
std::string MovieOfUnderscoreText() {
    constexpr int32_t kEm = 20480;  // a DefineFont3 em
    FDTDefineFont3 font(1);
    font.name = "Underscore Test Face";
    font.ascent = 18000, font.descent = 4000;
    auto box = [](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        return std::vector<kepShapeRecord>{kepShapeRecord::StyleChange(kStyleMoveTo | kStyleFill1, 0, 1, 0, x0, y0),
                                           kepShapeRecord::Straight(x1 - x0, 0), kepShapeRecord::Straight(0, y1 - y0),
                                           kepShapeRecord::Straight(x0 - x1, 0), kepShapeRecord::Straight(0, y0 - y1)};
    };
    for (uint16_t code : {u'(', u')', u'*', u'+', u'_'}) {
        FFontGlyph g;
        g.code = code;
        g.advance = kEm;
        if (code == u'_') {
            g.bounds = FRect(1000, 16000, 3700, 6100);
            g.records = box(1000, 3700, 16000, 6100);
        } else {
            g.bounds = FRect(3000, 15000, -14000, 0);
            g.records = box(3000, -14000, 15000, 0);
        }
        font.glyphs.push_back(g);
    }
    std::vector<uint8_t> tag;
    EXPECT_TRUE(font.Build(tag));
    const size_t header = (tag[0] & 0x3F) == 0x3F ? 6 : 2;
    swftest::Body text;
    text.U16(2).Rect(0, 3000, 0, 1200).Matrix(FMatrix()).U8(8).U8(16);
    text.U8(0x8F).U16(1).U8(0).U8(0).U8(0).U16(600).U16(800).U16(480).U8(5);
    for (uint8_t glyph : {2, 0, 1, 4, 3}) text.U8(glyph).U16(480);
    text.U8(0);
    const swftest::Bytes movie = swftest::Movie({{75, swftest::Bytes(tag.begin() + long(header), tag.end())},
                                                 {11, text.Get()},
                                                 {26, swftest::Body().U8(0x02).U16(1).U16(2).Get()},
                                                 {1, {}}});
    return std::string(movie.begin(), movie.end());
}

// The movie's static text "*()_+", its "_" reaching below the line: a double-click edits it in a
// box that shows every dark pixel of the "_" the canvas drew before the edit (the edit's box
// clipped the "_" at its bottom edge, which lay above the line's bottom), and the canvas draws
// them again after Enter.
TEST_F(InPlaceFormatTest, AnImportedTextsUnderscoreBelowItsLineShowsWhileItIsEdited) {
    Start();
    Put(Path("underscore.swf"), MovieOfUnderscoreText());
    services.fileAnswers = {Path("underscore.swf")};
    frame->Commands().Action(ID_FILE_IMPORTSWF)->trigger();
    QApplication::processEvents();
    ChooseTool(kToolFreeTransform);
    Editor().UnselectAll();
    kepCharacterKey* key = PlacedText();
    ASSERT_NE(key, nullptr);
    const auto& text = *static_cast<const kepText*>(key->GetObject());
    ASSERT_EQ(LineText(text), u"*()_+");
    const CParagraph& line = *text.paragraphs[0];
    const TERun* run = line.FindRunAt(4).run;
    ASSERT_NE(run, nullptr);
    const int64_t em = run->format.size, baseline = int64_t(line.topY) + line.ascent;
    const RECT region = text.layoutRect;
    // At 200 %, the text's top left 20 pixels into the canvas.
    Editor().SetZoom(200);
    const QPoint corner = TextPixel(key->matrix, region, 0, 0);
    Editor().ScrollBy(corner.x() - 20, corner.y() - 20);
    QApplication::processEvents();

    // The dark pixels under the baseline in the columns of "_" (its ends and the caret's place
    // beside them left out).
    const QRect under = QRect(TextPixel(key->matrix, region, line.GetPositionX(3) + em / 10, baseline + em / 20),
                              TextPixel(key->matrix, region, line.GetPositionX(4) - em / 10,
                                        baseline + line.height + em / 2))
                            .normalized();
    const QImage before = CanvasImage();
    std::vector<QPoint> underscore;
    for (int y = under.top(); y <= under.bottom(); ++y)
        for (int x = under.left(); x <= under.right(); ++x)
            if (qGray(before.pixel(x, y)) < 96) underscore.push_back(QPoint(x, y));
    ASSERT_GT(underscore.size(), 10u) << "the canvas draws the \"_\"";
    auto missing = [&](const QImage& image) {
        size_t n = 0;
        for (const QPoint& p : underscore) n += qGray(image.pixel(p)) >= 160 ? 1 : 0;
        return n;
    };

    const QPoint plus = TextPixel(key->matrix, region, line.GetPositionX(4) + em / 2, baseline - em / 3);
    CToolText* tool = DoubleClick(plus);
    ASSERT_NE(tool, nullptr);
    ASSERT_EQ(tool->GetEditedKey(), key);
    EXPECT_EQ(missing(CanvasImage()), 0u) << "of " << underscore.size() << " dark pixels of the \"_\" in the edit's box";

    canvas->setFocus();
    Key(Qt::Key_Return);
    ASSERT_EQ(EditingTool(), nullptr);
    EXPECT_EQ(missing(CanvasImage()), 0u) << "of " << underscore.size() << " after the edit";
}

}  // namespace

namespace {

// The corpus movie's static text of four lines whose third, "*()_+{}||:", has its "_" wholly below
// the line, inside the line under it (the lines overlap: the movie gives them a negative
// leading). A double-click on its "*" opens the edit: the edit's box shows the movie's "_", and
// after End and "ab_" the typed one, as the canvas draws them before the edit and after Enter (the
// ground of the line below was painted over them).
TEST_F(InPlaceFormatTest, TheCorpusMoviesUnderscoresShowInTheEditBox) {
    const QString movie = QStringLiteral(PLINDORIA_CORPUS_DIR "/swf/from_shumway__acid__acid-text-5__test.swf");
    if (!QFile::exists(movie)) GTEST_SKIP() << "no SWF corpus";
    Start();
    services.fileAnswers = {movie.toStdString()};
    frame->Commands().Action(ID_FILE_IMPORTSWF)->trigger();
    QApplication::processEvents();
    ChooseTool(kToolFreeTransform);
    Editor().UnselectAll();
    // The text and its line, on whichever layer the import put it.
    kepCharacterKey* key = nullptr;
    size_t lineIndex = 0;
    int32_t star = -1;
    for (const auto& layer : kepDataKeeper::GetInstance()->GetCurrentClip()->layers)
        for (const auto& k : layer->clips[0]->keys) {
            const auto* t = dynamic_cast<const kepText*>(k->GetObject());
            for (size_t i = 0; t != nullptr && key == nullptr && i < t->paragraphs.size(); ++i) {
                const size_t at = t->paragraphs[i]->GetText().find(u"*()_+{}||:");
                if (at != std::u16string::npos) key = k.get(), lineIndex = i, star = int32_t(at);
            }
        }
    ASSERT_NE(key, nullptr) << "the movie's line \"*()_+{}||:\"";
    const auto& text = *static_cast<const kepText*>(key->GetObject());
    ASSERT_GT(text.paragraphs.size(), lineIndex + 1) << "a line below it";
    Editor().SetZoom(100);
    const QPoint corner = TextPixel(key->matrix, text.layoutRect, 0, 0);
    Editor().ScrollBy(corner.x() - 20, corner.y() - 20);
    QApplication::processEvents();

    // Where the glyph at a character of the line draws, in the text's space: its outline's box in
    // the font the line's run names, at the run's size, on the line's baseline.
    auto glyphBox = [&](int32_t at) {
        const CParagraph& line = *text.paragraphs[lineIndex];
        const TERun* run = line.FindRunAt(at + 1).run;
        EXPECT_NE(run, nullptr);
        if (run == nullptr) return RECT{};
        const char16_t code = line.GetText()[size_t(at)];
        kepFont* font = text.GetLibraryFont(run->format.face, run->format.bold == 1, run->format.italic == 1);
        const kepGlyphEntry* glyph = font != nullptr ? font->GetGlyph(code) : nullptr;
        EXPECT_TRUE(glyph != nullptr && glyph->shape);
        if (glyph == nullptr || !glyph->shape) return RECT{};
        RECT b{};
        glyph->shape->GetBounds(b, kepTransformSpec{BoundsMode::Exact, kepMatrix()});
        const double scale = double(run->format.size) / 1024.0;
        const int64_t x = line.GetPositionX(at), baseline = int64_t(line.topY) + line.ascent;
        return RECT{int32_t(x + b.left * scale), int32_t(baseline + b.top * scale), int32_t(x + b.right * scale),
                    int32_t(baseline + b.bottom * scale)};
    };
    // The canvas pixels of the "_" at a character, its edges left out.
    auto bar = [&](int32_t at) {
        const RECT b = glyphBox(at);
        const int32_t w = b.right - b.left, h = b.bottom - b.top;
        const CParagraph& line = *text.paragraphs[lineIndex];
        EXPECT_GT(int64_t(b.top), int64_t(line.topY) + line.height) << "below the line, in the one under it";
        const RECT region = text.layoutRect;
        return QRect(TextPixel(key->matrix, region, b.left + w / 8, b.top + h / 5),
                     TextPixel(key->matrix, region, b.right - w / 8, b.bottom - h / 5))
            .normalized();
    };
    auto dark = [](const QImage& image, const QRect& box) {
        int n = 0;
        for (int y = std::max(box.top(), 0); y <= box.bottom() && y < image.height(); ++y)
            for (int x = std::max(box.left(), 0); x <= box.right() && x < image.width(); ++x)
                n += qGray(image.pixel(x, y)) < 96 ? 1 : 0;
        return n;
    };

    const QRect movies = bar(star + 3);
    const int drawn = dark(CanvasImage(), movies);
    ASSERT_GT(drawn, 10) << "the canvas draws the movie's \"_\"";
    // A double-click at the middle of the "*", where its strokes cross.
    const RECT starBox = glyphBox(star);
    CToolText* tool = DoubleClick(TextPixel(key->matrix, text.layoutRect, (int64_t(starBox.left) + starBox.right) / 2,
                                            (int64_t(starBox.top) + starBox.bottom) / 2));
    ASSERT_NE(tool, nullptr);
    ASSERT_EQ(tool->GetEditedKey(), key);
    EXPECT_GE(dark(CanvasImage(), bar(star + 3)), drawn * 4 / 5)
        << "of " << drawn << " dark pixels of the movie's \"_\" in the edit's box";

    canvas->setFocus();
    Key(Qt::Key_End);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ab_"));
    QApplication::processEvents();
    const std::u16string typed = text.paragraphs[lineIndex]->GetText();
    ASSERT_EQ(typed.substr(size_t(star)), u"*()_+{}||:ab_");
    const int32_t last = int32_t(typed.size()) - 1;
    const int editing = dark(CanvasImage(), bar(last));
    Key(Qt::Key_Return);
    ASSERT_EQ(EditingTool(), nullptr);
    const int after = dark(CanvasImage(), bar(last));
    ASSERT_GT(after, 10) << "the canvas draws the typed \"_\"";
    EXPECT_GE(editing, after * 4 / 5) << "of " << after << " dark pixels of the typed \"_\" in the edit's box";
}

}  // namespace
