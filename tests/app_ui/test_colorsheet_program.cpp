// The colour holders of the effect settings in the real program, offscreen, judged on model
// bytes and the history: the custom gradient editor, the colour mixer page and the effect sheet
// (command 32860). While any of them shows a change, Undo does nothing.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

#include "../support/modal_watchdog.h"
#include "app/base/command_ids.h"
#include "app/document/document.h"
#include "app/document/documentfile.h"
#include "editor/shapeeditor.h"
#include "geometry/shape.h"
#include "geometry/styles.h"
#include "model/binstream.h"
#include "model/datakeeper.h"
#include "model/gradient.h"
#include "model/library.h"
#include "platform/ui/underlinecheckbox.h"
#include "swf/swffilter.h"
#include "timeline/filterentry.h"
#include "editor/filtercmds.h"
#include "panels/colorapply.h"
#include "panels/colorhelpers.h"
#include "panels/gradientedit.h"
#include "panels/pickermaps.h"
#include "panels/ui/colormixerpage.h"
#include "panels/ui/flatbuttons.h"
#include "panels/ui/colorpickers.h"
#include "panels/ui/effectsheet.h"
#include "panels/ui/gradientcustomdlg.h"
#include "panels/ui/gradientfill.h"
#include "app/base/ui/numberedit.h"
#include "shell_fixture.h"
#include "tests/panels_ui/panels_ui_support.h"
#include "timeline/charkey.h"
#include "timeline/layer.h"
#include "timeline/mcobj.h"

namespace {

// Answers every message box that opens while it lives, keeping their texts.
class MessageBoxAnswerer {
public:
    // Polls rather than waits: a message box opened with exec() blocks its caller but runs its own
    // event loop, where this timer still fires. Every 20 ms the active modal widget is looked at.
    // A message box has its text kept and is then closed as if OK were pressed, while any other
    // modal window, such as the dialog under test, is left alone.
    MessageBoxAnswerer() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts.push_back(box->text());
                box->done(QMessageBox::Ok);
            }
        });
        m_timer.start(20);
    }
    // In the order the boxes were closed. A box can open after the call that caused it has
    // returned, so the tests wait for the first text and only then assert that there is exactly
    // one.
    std::vector<QString> texts;

private:
    // Declared after texts, so it is destroyed first. The timeouts, whose handler writes to texts
    // through this, have stopped by the time the list goes.
    QTimer m_timer;
};

// Adds to the Home page fixture what the colour holders need: a selected object, typed edits and a
// modal sheet driven from inside. A test calls Start(), puts its object straight into the library
// and the clip, and only then takes DocumentBytes() and History(), so the later comparisons
// concern the dialog alone and not the setup.
class ColorSheetProgramTest : public ProgramOnHomeTest {
protected:
    // The place in the history, where History() gives the number of commands in it. An undo that
    // moves back without dropping the command would leave the count alone and show only here.
    std::ptrdiff_t Position() { return Editor().GetCommands().GetCurrent(); }
    // Puts a 1000 x 1000 square with a solid fill and a 60 wide outline at (2000, 2000) and
    // selects it. It is added to the library and the clip directly, not by a drawing tool. The
    // returned pointer is not owned by the caller and serves only while the instance stays in the
    // clip.
    kepCharacterKey* SelectSquare(kepColor colour) {
        auto s = std::make_unique<kepShape>();
        auto fill = std::make_unique<kepFillStyle>(kepFillSolid);
        fill->color = colour;
        s->MakeRect(RECT{0, 0, 1000, 1000}, std::move(fill), std::make_unique<kepLineStyle>(60, kepColor(9, 9, 9, 255)));
        kepObj* square = Library()->Add(std::make_unique<kepMCObj>(std::move(s)));
        kepCharacterKey* key = Clip()->AddInstance(square, kepMatrix(1.0f, 1.0f, 0.0f, 0.0f, 2000, 2000), kepCxform(), 0, nullptr);
        Editor().OnSelectionChanged();
        Editor().SelectKey(key, false);
        frame->Commands().UpdateAll();
        return key;
    }
    // Selecting everything first makes the keys replace the old text instead of adding to it. The
    // explicit commit ends the edit without relying on a change of focus. It is also where a value
    // out of range is clamped, as with 300 becoming 255. For checks before the commit, send the
    // keys without this helper.
    static void Type(CNumberEdit* edit, const QString& text) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        edit->Commit(true);
    }
    // Updates the commands first, since the action keeps the state of the last update and would
    // not show a selection or preview changed since. A missing action counts as disabled.
    bool SheetEnabled() {
        frame->Commands().UpdateAll();
        QAction* a = frame->Commands().Action(ID_COLOR_EFFECTS);
        return a != nullptr && a->isEnabled();
    }
    // Runs command 32860 with the answer given the open sheet.
    bool RunSheet(std::function<void(CCustomSheet&)> answer) {
        // The sheet is modal, so RouteCommand returns only once it is closed, and the answer must
        // therefore be queued beforehand and must end with accept() or reject(). A failed ASSERT
        // inside the answer leaves only the answer, with the sheet still open. The watchdog then
        // rejects the sheet and the expectation below fails, instead of the test hanging.
        bool seen = false;
        ModalWatchdog watchdog([] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
        });
        watchdog.Start();
        QTimer::singleShot(0, [&] {
            auto* sheet = qobject_cast<CCustomSheet*>(QApplication::activeModalWidget());
            if (sheet == nullptr) return;
            seen = true;
            answer(*sheet);
        });
        frame->RouteCommand(ID_COLOR_EFFECTS);
        // If the command opened nothing, the queued call is still waiting. It runs here, while the
        // locals it refers to exist, finds no sheet and leaves seen false.
        QApplication::processEvents();
        EXPECT_FALSE(watchdog.Fired());
        return seen;
    }
    // The events are processed first so that a page just switched to is laid out, as a box of no
    // width could not be hit. The click goes near the left edge and not to the centre, which may
    // lie beyond the label of a wide box.
    static void ClickBox(CUnderLineCheckBox* box) {
        QApplication::processEvents();
        ASSERT_GT(box->width(), 0);
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(5, box->height() / 2));
    }
    // Keeps the order of the entries, because the tests check where a new effect is put and not
    // just that it is there.
    static std::vector<uint8_t> Types(const kepCharacterKey* k) {
        std::vector<uint8_t> out;
        for (const auto& e : k->filterEntries) out.push_back(e->type);
        return out;
    }
    // Ctrl+Z on the frame and the Undo command both.
    void TryUndo() {
        // Tries two ways in, the routed command and the key. With no holder open this could take
        // back two steps, so the tests that want a single real undo route the command themselves.
        frame->RouteCommand(ID_EDIT_UNDO);
        QTest::keyClick(frame, Qt::Key_Z, Qt::ControlModifier);
        QApplication::processEvents();
    }
};

// Drives the editor through a run of changes and then cancels. The bytes, the number of steps and
// the position are all compared, because a cancel done by recording a step and undoing it could
// restore the bytes and still leave a trace in the history.
TEST_F(ColorSheetProgramTest, GradientEditorCancelAfterEditsLeavesFillAndHistoryAsBefore) {
    Start();
    kepCharacterKey* key = SelectSquare(kepColor(255, 0, 0, 255));
    // One step to undo, so that an Undo during the editor would show.
    ASSERT_TRUE(ApplyColorToSelection(0xFF00FF00u, true));
    const std::vector<uint8_t> before = DocumentBytes();
    const size_t steps = History();
    const std::ptrdiff_t position = Position();
    bool seen = false;
    ModalWatchdog watchdog([] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
    });
    watchdog.Start();
    CGradientCustomDlg dialog(frame);
    // Queued before exec(), which blocks until the dialog closes, so the body runs in the dialog's
    // own event loop. Each path through it has to close the dialog. After a failed ASSERT the
    // watchdog does so.
    QTimer::singleShot(0, [&] {
        seen = true;
        // Opened on a solid green: a linear gradient green to white, already on the canvas.
        EXPECT_TRUE(dialog.LinearButton()->isChecked());
        EXPECT_EQ(dialog.GreenEdit()->text(), "255");
        EXPECT_EQ(dialog.OpacityEdit()->text(), "100");
        EXPECT_EQ(GetCharacterFillStyle(key)->type, uint32_t(kepFillLinearGradient));
        EXPECT_TRUE(Editor().IsPreviewRunning());
        Type(dialog.OpacityEdit(), "50");
        ASSERT_NE(dialog.GetFill(), nullptr);
        // Half of 255 is 127.5, and the fraction is dropped: 50 percent is stored as 127.
        EXPECT_EQ(dialog.GetFill()->gradient->GetRecord(0)->color.alpha, 127);
        Type(dialog.AngleEdit(), "-120");
        EXPECT_EQ(GradientAngleOf(dialog.GetFill()->gradientMatrix), -120);
        {
            MessageBoxAnswerer answerer;
            Type(dialog.RedEdit(), "300");  // clamped, with the range message
            EXPECT_EQ(dialog.RedEdit()->text(), "255");
            // The text is clamped at once, but the message may open only after the commit has
            // returned, so the event loop has to run until the answerer has seen it.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !answerer.texts.empty(); }, 20000));
            ASSERT_EQ(answerer.texts.size(), 1u);
            EXPECT_TRUE(answerer.texts[0].contains("between 0 and 255"));
        }
        dialog.RadialButton()->click();
        EXPECT_EQ(GetCharacterFillStyle(key)->type, uint32_t(kepFillRadialGradient));
        // Taken with the radial preview on the object. An undo that got through would change these
        // bytes or the position, even though the cancel later restores the start.
        const std::vector<uint8_t> shown = DocumentBytes();
        TryUndo();  // waits for the editor
        EXPECT_EQ(Position(), position);
        EXPECT_EQ(DocumentBytes(), shown);
        dialog.reject();
    });
    dialog.exec();
    EXPECT_TRUE(seen);
    EXPECT_FALSE(watchdog.Fired());
    // A cancelled dialog hands out no fill, so a caller can tell from the null pointer that there
    // is nothing to apply.
    EXPECT_EQ(dialog.GetFill(), nullptr);
    EXPECT_FALSE(Editor().IsPreviewRunning());
    EXPECT_EQ(DocumentBytes(), before);
    EXPECT_EQ(History(), steps);
    EXPECT_EQ(Position(), position);
}

// The counterpart of the cancel test. On OK the dialog takes its preview back and keeps the
// finished fill for its caller, so the document and the history are the same after either button.
TEST_F(ColorSheetProgramTest, GradientEditorOkHandsTheFillOutAndRecordsNothingItself) {
    Start();
    auto g = std::make_unique<kepFillStyle>(kepFillLinearGradient);
    g->gradient->AddRecord(kepGradientRecord(0, kepColor(0, 0, 0, 128)));
    g->gradient->AddRecord(kepGradientRecord(255, kepColor(255, 255, 255, 255)));
    // The same angle for both skews makes a plain rotation of -190 degrees. The angle edit is
    // expected to bring it into its own range: -190 + 360 = 170.
    g->gradientMatrix.SetScaleSkewAt(0.1f, 0.1f, -190.0f, -190.0f, 0, 0);
    auto s = std::make_unique<kepShape>();
    s->MakeRect(RECT{0, 0, 1000, 1000}, std::move(g), nullptr);
    kepObj* obj = Library()->Add(std::make_unique<kepMCObj>(std::move(s)));
    kepCharacterKey* key = Clip()->AddInstance(obj, kepMatrix(), kepCxform(), 0, nullptr);
    Editor().OnSelectionChanged();
    Editor().SelectKey(key, false);
    const std::vector<uint8_t> before = DocumentBytes();
    const size_t steps = History();
    CGradientCustomDlg dialog(frame);
    QTimer::singleShot(0, [&] {
        EXPECT_EQ(dialog.AngleEdit()->text(), "170");
        EXPECT_EQ(dialog.OpacityEdit()->text(), "50");  // alpha 128
        EXPECT_FALSE(Editor().IsPreviewRunning());      // nothing shown before a change
        Type(dialog.BlueEdit(), "200");
        EXPECT_TRUE(Editor().IsPreviewRunning());
        dialog.accept();
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_TRUE(dialog.Previewed());
    ASSERT_NE(dialog.GetFill(), nullptr);
    // Only blue was typed, yet alpha goes from 128 to 127. The opacity edit holds whole percents:
    // 128 of 255 is 50.2, shown as 50, and 50 percent is written back as 127.
    EXPECT_EQ(dialog.GetFill()->gradient->GetRecord(0)->color, kepColor(0, 0, 200, 127));
    EXPECT_FALSE(Editor().IsPreviewRunning());
    EXPECT_EQ(DocumentBytes(), before);
    EXPECT_EQ(History(), steps);
}

TEST_F(ColorSheetProgramTest, SheetIsOfferedForOneShapeOrTextOutsideAPreview) {
    Start();
    EXPECT_FALSE(SheetEnabled());
    SelectSquare(kepColor(255, 0, 0, 255));
    EXPECT_TRUE(SheetEnabled());
    // Sets the flag by hand, with no dialog open and the same selection, so that the flag alone
    // decides whether the command is offered. It is cleared again to show that the command comes
    // back.
    Editor().SetPreviewRunning(true);
    EXPECT_FALSE(SheetEnabled());
    Editor().SetPreviewRunning(false);
    EXPECT_TRUE(SheetEnabled());
}

// The order of the entries matters here: Glow goes before the shadow already there and Reflection
// after it, whatever the order of the clicks. Cancel must take both out and leave the first shadow
// as it was.
TEST_F(ColorSheetProgramTest, SheetTicksGlowFirstReflectionLastAndCancelRestores) {
    Start();
    kepCharacterKey* key = SelectSquare(kepColor(255, 0, 0, 255));
    auto shadow = std::make_unique<kepFilterEntry>();
    CreateFilterOfType(*shadow, 0);
    key->filterEntries.push_back(std::move(shadow));
    const std::vector<uint8_t> before = DocumentBytes();
    const size_t steps = History();
    ASSERT_TRUE(RunSheet([&](CCustomSheet& sheet) {
        EXPECT_TRUE(Editor().IsPreviewRunning());
        sheet.Tabs()->setCurrentIndex(1);
        CPropEffectCustom* page = sheet.FilterPage();
        EXPECT_TRUE(page->Box(0)->IsChecked());  // the shadow
        EXPECT_FALSE(page->Box(2)->IsChecked());
        // The number of a box is not the type of its filter. Boxes 0, 1, 2 and 3 stand for types
        // 0, 3, 2 and 8, so this click adds type 2 while box 3 adds type 8.
        ClickBox(page->Box(2));  // Glow
        EXPECT_EQ(Types(key), (std::vector<uint8_t>{2, 0}));
        ClickBox(page->Box(3));  // Reflection
        EXPECT_EQ(Types(key), (std::vector<uint8_t>{2, 0, 8}));
        TryUndo();
        EXPECT_EQ(Types(key), (std::vector<uint8_t>{2, 0, 8}));
        sheet.reject();
    }));
    EXPECT_FALSE(Editor().IsPreviewRunning());
    EXPECT_EQ(Types(key), (std::vector<uint8_t>{0}));
    EXPECT_EQ(DocumentBytes(), before);
    EXPECT_EQ(History(), steps);
}

// An effect dialog shows each change on the object as the user makes it: a slider's drag before
// the release, a step of the up-down, a keystroke before the edit commits. OK records it all as
// one step.
TEST_F(ColorSheetProgramTest, EffectDialogChangesTheObjectWhileTheUserMovesIt) {
    Start();
    kepCharacterKey* key = SelectSquare(kepColor(255, 0, 0, 255));
    auto entry = std::make_unique<kepFilterEntry>();
    CreateFilterOfType(*entry, 0);
    // Stays valid after the entry is moved into the key, since moving a unique_ptr leaves the
    // filter where it is. The checks during the sheet rely on the sheet editing this very filter
    // in place.
    auto* shadow = dynamic_cast<CSWFFilterShadow*>(entry->filter.get());
    ASSERT_NE(shadow, nullptr);
    key->filterEntries.push_back(std::move(entry));
    const std::vector<uint8_t> before = DocumentBytes();
    const size_t steps = History();
    ASSERT_TRUE(RunSheet([&](CCustomSheet& sheet) {
        sheet.Tabs()->setCurrentIndex(1);
        QApplication::processEvents();
        CDlgEffect* dialog = sheet.FilterPage()->Dialog(0);
        ASSERT_EQ(dialog->Sliders().size(), 4u);
        ASSERT_EQ(dialog->UpDowns().size(), 4u);
        CNumberEditEx* blur = dialog->Edits()[3];
        CSliderCtrlEx* slider = dialog->Sliders()[3];
        // Each value's edit, up-down and slider share one range.
        EXPECT_EQ(slider->minimum(), 0);
        EXPECT_EQ(slider->maximum(), 30);
        // The blur is stored with 65536 to the unit, while the slider and the edit hold whole
        // units. A slider at 12 stands for a stored 786432.
        const int32_t start = shadow->blurX;
        EXPECT_EQ(slider->value(), blur->text().toInt());

        // The handle dragged to the right: the object follows before the button is released.
        QStyleOptionSlider option;
        // QSlider::initStyleOption is protected, so the option is filled in from outside. The
        // style needs the range and the position to say where the handle is, and the press has to
        // hit the handle, since one on the groove may step the slider instead of starting a drag.
        option.initFrom(slider);
        option.orientation = slider->orientation();
        option.minimum = slider->minimum();
        option.maximum = slider->maximum();
        option.sliderPosition = option.sliderValue = slider->value();
        option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
        const QPoint handle =
            slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider).center();
        QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, handle);
        QTest::mouseMove(slider, handle + QPoint(slider->width() / 3, 0));
        EXPECT_GT(slider->value(), start / 65536);
        EXPECT_EQ(blur->text().toInt(), slider->value());
        EXPECT_EQ(shadow->blurX, slider->value() * 65536) << "the object changes during the drag";
        EXPECT_EQ(shadow->blurY, shadow->blurX);
        QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, handle + QPoint(slider->width() / 3, 0));
        // How far the drag gets depends on the style and the width of the slider, so the next step
        // is measured from the value reached and not from a fixed number. That value must be below
        // the maximum of 30 for the arrow to have room.
        const int dragged = slider->value();
        EXPECT_EQ(shadow->blurX, dragged * 65536);

        // The up-down's arrow steps the value, and the object with it.
        dialog->UpDowns()[3]->Up()->click();
        EXPECT_EQ(blur->text().toInt(), dragged + 1);
        EXPECT_EQ(slider->value(), dragged + 1);
        EXPECT_EQ(shadow->blurX, (dragged + 1) * 65536);

        // Typed, not yet committed: the object and the slider follow each keystroke.
        blur->setFocus();
        blur->selectAll();
        // Sent without Type(), which would commit. What is checked is the effect of the keystrokes
        // alone.
        QTest::keyClicks(blur, "12");
        EXPECT_EQ(slider->value(), 12);
        EXPECT_EQ(shadow->blurX, 12 * 65536);
        // The angle's edit: typed 90 stores 102943.
        CNumberEditEx* angle = dialog->Edits()[0];
        angle->setFocus();
        angle->selectAll();
        QTest::keyClicks(angle, "90");
        // The angle is stored in radians times 65536: 90 degrees is 1.5708 radians, which gives
        // 102943.7, and the fraction is dropped.
        EXPECT_EQ(shadow->angle, 102943);

        const std::vector<uint8_t> shown = DocumentBytes();
        TryUndo();  // the sheet holds the editor
        EXPECT_EQ(DocumentBytes(), shown);
        sheet.accept();
    }));
    EXPECT_EQ(History(), steps + 1) << "the whole sheet is one step";
    ASSERT_EQ(Types(key), (std::vector<uint8_t>{0}));
    // Read again from the key instead of through the earlier pointer, so the check holds for what
    // the document has after OK, whether or not the entry is still the same object.
    EXPECT_EQ(dynamic_cast<CSWFFilterShadow*>(key->filterEntries[0]->filter.get())->blurX, 12 * 65536);
    frame->RouteCommand(ID_EDIT_UNDO);
    EXPECT_EQ(DocumentBytes(), before);
}

// The object has Bevel (type 3) and Reflection (type 8) but no shadow. The page still opens on
// effect 0, so the dialog shown first does not depend on which effects are on. Whether its
// controls are enabled does.
TEST_F(ColorSheetProgramTest, FilterPageShowsTheObjectsEffectsWithTheShadowDialogFirst) {
    Start();
    kepCharacterKey* key = SelectSquare(kepColor(255, 0, 0, 255));
    for (uint8_t type : {uint8_t(3), uint8_t(8)}) {
        auto e = std::make_unique<kepFilterEntry>();
        CreateFilterOfType(*e, type);
        key->filterEntries.push_back(std::move(e));
    }
    ASSERT_TRUE(RunSheet([&](CCustomSheet& sheet) {
        EXPECT_EQ(sheet.Tabs()->currentIndex(), 0);  // the colour page first
        sheet.Tabs()->setCurrentIndex(1);
        CPropEffectCustom* page = sheet.FilterPage();
        const bool on[4] = {false, true, false, true};
        for (int i = 0; i < 4; ++i) EXPECT_EQ(page->Box(i)->IsChecked(), on[i]) << i;
        EXPECT_EQ(page->Selected(), 0);
        EXPECT_TRUE(page->Dialog(0)->isVisible());
        EXPECT_FALSE(page->Dialog(0)->Edits()[0]->isEnabled());  // no shadow: its controls are off
        page->SelectEffect(1, false);
        EXPECT_FALSE(page->Dialog(0)->isVisible());
        EXPECT_TRUE(page->Dialog(1)->Edits()[0]->isEnabled());
        sheet.reject();
    }));
}

// The colour page paints a white area behind each colour button; the one being edited is framed.
TEST_F(ColorSheetProgramTest, TheMixersEditedAreaIsFramed) {
    Start();
    SelectSquare(kepColor(255, 0, 0, 255));
    ASSERT_TRUE(RunSheet([&](CCustomSheet& sheet) {
        CPropColorMixer* mixer = sheet.ColorPage();
        // Grabs the whole page and not the button, because the area is painted by the page behind
        // it. The picture is converted to RGB32 so that its pixels compare directly with qRgb
        // values. The edge is only tested for being white or not, so the colour of the frame is
        // left open.
        auto frameOf = [&](QWidget* button) {
            const QImage page = mixer->grab().toImage().convertToFormat(QImage::Format_RGB32);
            const QRect g = button->geometry();
            // The area's top edge, above the button, and its white inside, left of the button.
            return std::pair(page.pixel(g.center().x(), g.top() - 3), page.pixel(g.left() - 2, g.center().y()));
        };
        mixer->SetMode(kMixerFillMode);
        auto [fillEdge, fillInside] = frameOf(mixer->FillButton());
        auto [lineEdge, lineInside] = frameOf(mixer->LineButton());
        EXPECT_NE(fillEdge, qRgb(255, 255, 255));
        EXPECT_EQ(lineEdge, qRgb(255, 255, 255));
        EXPECT_EQ(fillInside, qRgb(255, 255, 255));
        EXPECT_EQ(lineInside, qRgb(255, 255, 255));
        mixer->SetMode(kMixerLineMode);
        EXPECT_EQ(frameOf(mixer->FillButton()).first, qRgb(255, 255, 255));
        EXPECT_NE(frameOf(mixer->LineButton()).first, qRgb(255, 255, 255));
        sheet.reject();
    }));
}

// The colour page's buttons show the fill and the outline themselves: a gradient fill as its
// ramp, not as one colour. A press in the white area beside either button edits that one.
TEST_F(ColorSheetProgramTest, MixerButtonsShowTheFillAndTheirAreasChooseWhatIsEdited) {
    Start();
    auto ramp = std::make_unique<kepFillStyle>(kepFillLinearGradient);
    ramp->gradient->AddRecord(kepGradientRecord(0, kepColor(255, 0, 0, 255)));
    ramp->gradient->AddRecord(kepGradientRecord(255, kepColor(0, 0, 255, 255)));
    auto s = std::make_unique<kepShape>();
    s->MakeRect(RECT{0, 0, 1000, 1000}, std::move(ramp), std::make_unique<kepLineStyle>(60, kepColor(0, 160, 0, 255)));
    kepObj* obj = Library()->Add(std::make_unique<kepMCObj>(std::move(s)));
    kepCharacterKey* key = Clip()->AddInstance(obj, kepMatrix(), kepCxform(), 0, nullptr);
    Editor().OnSelectionChanged();
    Editor().SelectKey(key, false);
    const std::vector<uint8_t> before = DocumentBytes();
    ASSERT_TRUE(RunSheet([&](CCustomSheet& sheet) {
        CPropColorMixer* mixer = sheet.ColorPage();
        QApplication::processEvents();
        EXPECT_EQ(mixer->Core().Fields().mode, kMixerFillMode);
        EXPECT_EQ(mixer->TypeList()->currentIndex(), int(kepFillLinearGradient));
        // Samples the middle row of the button's face. The points 0.12 and 0.85 keep clear of the
        // border. If the ramp fills the face, red and blue are about 224 and 31 at the first and
        // 38 and 217 at the second, which is why the limits of 150 and 100 leave room.
        const auto sample = [](QWidget* button, double along) {
            const QImage face = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
            return face.pixel(int(face.width() * along), face.height() / 2);
        };
        CFlatColorButton* fill = mixer->FillButton();
        const QRgb left = sample(fill, 0.12), right = sample(fill, 0.85);
        EXPECT_TRUE(qRed(left) > 150 && qBlue(left) < 100) << std::hex << left;
        EXPECT_TRUE(qBlue(right) > 150 && qRed(right) < 100) << std::hex << right;
        const QRgb line = sample(mixer->LineButton(), 0.5);
        EXPECT_TRUE(qGreen(line) > 120 && qRed(line) < 60 && qBlue(line) < 60) << std::hex << line;

        // The line's area, left of its button: line mode; the fill's: fill mode again.
        const auto pressBeside = [&](QWidget* button) {
            // In the mixer's own coordinates, 10 pixels left of the button. The childAt check
            // makes sure that the press reaches the page itself. If a control lay there, the click
            // would not test the area.
            const QPoint at(button->geometry().left() - 10, button->geometry().center().y());
            ASSERT_EQ(mixer->childAt(at), nullptr) << "the area, not a control";
            QTest::mouseClick(mixer, Qt::LeftButton, Qt::NoModifier, at);
        };
        pressBeside(mixer->LineButton());
        EXPECT_EQ(mixer->Core().Fields().mode, kMixerLineMode);
        EXPECT_TRUE(mixer->OutlineBox()->isVisible());
        EXPECT_FALSE(mixer->TypeList()->isVisible());
        pressBeside(mixer->FillButton());
        EXPECT_EQ(mixer->Core().Fields().mode, kMixerFillMode);
        EXPECT_TRUE(mixer->TypeList()->isVisible());
        sheet.reject();
    }));
    // Changing between fill and line only chooses what is edited, so after the cancel the document
    // must be as it was.
    EXPECT_EQ(DocumentBytes(), before);
}

// Changes made on both pages must end up in one history step. The sheet is opened a second time to
// read the stored values back, and then a single undo has to remove colour and bevel together.
TEST_F(ColorSheetProgramTest, SheetOkIsOneStepThatUndoesToTheStart) {
    Start();
    kepCharacterKey* key = SelectSquare(kepColor(255, 0, 0, 255));
    const std::vector<uint8_t> before = DocumentBytes();
    const size_t steps = History();
    ASSERT_TRUE(RunSheet([&](CCustomSheet& sheet) {
        // The colour page: solid blue.
        CPropColorMixer* mixer = sheet.ColorPage();
        // Each commit sets one channel of the colour: red (255, 0, 0) becomes black and then blue
        // (0, 0, 255). Green is 0 already and needs no edit.
        Type(mixer->RgbEdit(0), "0");
        Type(mixer->RgbEdit(2), "255");
        EXPECT_EQ(GetCharacterFillStyle(key)->color, kepColor(0, 0, 255, 255));
        sheet.Tabs()->setCurrentIndex(1);
        CPropEffectCustom* page = sheet.FilterPage();
        page->SelectEffect(1, false);  // Bevel, not yet on
        ClickBox(page->Box(1));
        ASSERT_EQ(Types(key), (std::vector<uint8_t>{3}));
        Type(page->Dialog(1)->Edits()[0], "90");  // angle
        Type(page->Dialog(1)->Edits()[2], "41");  // strength
        auto* bevel = dynamic_cast<CSWFFilterBevel*>(key->filterEntries[0]->filter.get());
        ASSERT_NE(bevel, nullptr);
        EXPECT_EQ(bevel->angle, 102943);
        // The strength is stored in 256ths: 41 percent is 104.96, cut to 104.
        EXPECT_EQ(bevel->strength, 104);
        sheet.accept();
    }));
    EXPECT_EQ(History(), steps + 1);
    EXPECT_EQ(GetCharacterFillStyle(key)->color, kepColor(0, 0, 255, 255));
    EXPECT_EQ(Types(key), (std::vector<uint8_t>{3}));
    // Opened again, the bevel shows what was stored.
    ASSERT_TRUE(RunSheet([&](CCustomSheet& sheet) {
        sheet.Tabs()->setCurrentIndex(1);
        EXPECT_EQ(sheet.FilterPage()->Dialog(1)->Edits()[0]->text(), "90");
        // Not the 41 that was typed: the stored 104 of 256 is 40.6 percent, and the fraction is
        // dropped again. The angle does come back as typed, its stored 102943 being 89.9994
        // degrees and shown as 90.
        EXPECT_EQ(sheet.FilterPage()->Dialog(1)->Edits()[2]->text(), "40");
        sheet.reject();
    }));
    EXPECT_EQ(History(), steps + 1);
    frame->RouteCommand(ID_EDIT_UNDO);
    EXPECT_EQ(DocumentBytes(), before);
}

// Records may hold values that the controls cannot show. The edits must show them within their
// ranges, and merely opening the sheet must not write the clamped values back.
TEST_F(ColorSheetProgramTest, SheetClampsExtremeRecordsLeavesTheBytesAndReportsOutOfRangeValues) {
    Start();
    kepCharacterKey* key = SelectSquare(kepColor(255, 0, 0, 255));
    auto entry = std::make_unique<kepFilterEntry>();
    CreateFilterOfType(*entry, 0);
    auto* s = dynamic_cast<CSWFFilterShadow*>(entry->filter.get());
    // Nearly 32768 units, far above the 30 that the edit allows. The strength below is -1 as a
    // signed 16-bit value, under its range, and the angle is the lowest 32-bit number, which has
    // to come out between 0 and 359.
    s->blurX = s->blurY = 0x7FFFFFFF;
    s->distance = 0x7FFFFFFF;
    s->strength = int16_t(0xFFFF);
    s->angle = INT32_MIN;
    key->filterEntries.push_back(std::move(entry));
    const std::vector<uint8_t> before = DocumentBytes();
    const size_t steps = History();
    ASSERT_TRUE(RunSheet([&](CCustomSheet& sheet) {
        sheet.Tabs()->setCurrentIndex(1);
        CDlgEffect* dialog = sheet.FilterPage()->Dialog(0);
        const auto& edits = dialog->Edits();
        const int angle = edits[0]->text().toInt();
        EXPECT_TRUE(angle >= 0 && angle <= 359);
        EXPECT_EQ(edits[1]->text(), "30");
        const int strength = edits[2]->text().toInt();
        EXPECT_TRUE(strength >= 0 && strength <= 200);
        EXPECT_EQ(edits[3]->text(), "30");
        EXPECT_EQ(DocumentBytes(), before);  // showing changes nothing
        MessageBoxAnswerer answerer;
        Type(edits[3], "99");
        EXPECT_EQ(edits[3]->text(), "30");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !answerer.texts.empty(); }, 20000));
        ASSERT_EQ(answerer.texts.size(), 1u);
        EXPECT_TRUE(answerer.texts[0].contains("between 0 and 30"));
        sheet.reject();
    }));
    // The commit of 99 put a clamped value in the edit, so this shows that Cancel brings back the
    // extreme records themselves and not their clamped form.
    EXPECT_EQ(DocumentBytes(), before);
    EXPECT_EQ(History(), steps);
}

TEST_F(ColorSheetProgramTest, MixerSquareDragChangesTheObjectOnlyAtRelease) {
    Start();
    kepCharacterKey* key = SelectSquare(kepColor(255, 0, 0, 255));
    const std::vector<uint8_t> before = DocumentBytes();
    const size_t steps = History();
    ASSERT_TRUE(RunSheet([&](CCustomSheet& sheet) {
        CPropColorMixer* mixer = sheet.ColorPage();
        // Entry 1 of the list is the solid fill; entry 0 is no fill.
        EXPECT_EQ(mixer->TypeList()->currentIndex(), 1);
        CColorPickerSV* sv = mixer->SVPicker();
        const kepColor start = GetCharacterFillStyle(key)->color;
        QTest::mousePress(sv, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        QTest::mouseMove(sv, QPoint(20, 30));
        QTest::mouseMove(sv, QPoint(40, 40));
        // Unlike the effect sliders, which change the object during the drag, the square and the
        // palette hold the change back until the button is released.
        EXPECT_EQ(GetCharacterFillStyle(key)->color, start);  // the fields follow, the object waits
        EXPECT_NE(mixer->RgbEdit(0)->text(), "255");
        QTest::mouseRelease(sv, Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
        EXPECT_NE(GetCharacterFillStyle(key)->color, start);
        EXPECT_EQ(GetCharacterFillStyle(key)->color.red, mixer->RgbEdit(0)->text().toInt());
        const std::vector<uint8_t> shown = DocumentBytes();
        TryUndo();
        EXPECT_EQ(DocumentBytes(), shown);
        sheet.reject();
    }));
    EXPECT_EQ(DocumentBytes(), before);
    EXPECT_EQ(History(), steps);
}

// A drag over the palette's cells shows each cell's colour in the fields and changes the object
// once, to the cell under the pointer at the release.
TEST_F(ColorSheetProgramTest, MixerPaletteDragChangesTheObjectOnlyAtRelease) {
    Start();
    kepCharacterKey* key = SelectSquare(kepColor(255, 0, 0, 255));
    const std::vector<uint8_t> before = DocumentBytes();
    const size_t steps = History();
    ASSERT_TRUE(RunSheet([&](CCustomSheet& sheet) {
        CPropColorMixer* mixer = sheet.ColorPage();
        CColorSwatch2* palette = mixer->Palette();
        QApplication::processEvents();
        // Whole pixels for each cell, so the points aimed at are cell centres by the same
        // division. The asserts below guard against a palette not yet laid out, where every centre
        // would fall on one spot.
        const int cw = palette->width() / kPaletteColumns, ch = palette->height() / kPaletteFixedRows;
        ASSERT_GT(cw, 1);
        ASSERT_GT(ch, 1);
        auto centre = [&](int column, int row) { return QPoint(column * cw + cw / 2, row * ch + ch / 2); };
        const kepColor start = GetCharacterFillStyle(key)->color;
        // A change made and taken back during the drag would leave the colour equal to the start.
        // The generation number is compared as well, to catch that.
        const uint64_t generation = Editor().DocumentGeneration();
        // Three cells of the blue row, each shown in the fields as the pointer reaches it.
        const int row = 8, columns[] = {3, 6, 12};
        QTest::mousePress(palette, Qt::LeftButton, Qt::NoModifier, centre(columns[0], row));
        for (int column : columns) {
            QTest::mouseMove(palette, centre(column, row));
            EXPECT_EQ(mixer->RgbEdit(2)->text().toInt(), int(BlueOf(PaletteColor(column, row))));
        }
        EXPECT_EQ(GetCharacterFillStyle(key)->color, start) << "the object waits for the release";
        EXPECT_EQ(Editor().DocumentGeneration(), generation) << "the document changed during the drag";
        QTest::mouseRelease(palette, Qt::LeftButton, Qt::NoModifier, centre(columns[2], row));
        const ColorRef last = PaletteColor(columns[2], row);
        const kepColor now = GetCharacterFillStyle(key)->color;
        // A palette cell gives only red, green and blue, so the object must keep the alpha it had
        // before.
        EXPECT_EQ(now, kepColor(uint8_t(RedOf(last)), uint8_t(GreenOf(last)), uint8_t(BlueOf(last)), start.alpha));
        sheet.reject();
    }));
    EXPECT_EQ(DocumentBytes(), before);
    EXPECT_EQ(History(), steps);
}

// Fill and outline are switched off in different ways: no fill is a marker style that still
// exists, while no outline is a null line style. Code reading them has to test for each in its own
// way. Both changes together make one step.
TEST_F(ColorSheetProgramTest, MixerNoneAndOutlineOffOnOneStep) {
    Start();
    kepCharacterKey* key = SelectSquare(kepColor(255, 0, 0, 255));
    const std::vector<uint8_t> before = DocumentBytes();
    const size_t steps = History();
    ASSERT_TRUE(RunSheet([&](CCustomSheet& sheet) {
        CPropColorMixer* mixer = sheet.ColorPage();
        mixer->TypeList()->setCurrentIndex(0);
        EXPECT_TRUE(IsNoFillMarker(GetCharacterFillStyle(key)));
        // The outline box belongs to the line mode, so the mode is changed before the box is read
        // and clicked.
        mixer->SetMode(kMixerLineMode);
        EXPECT_TRUE(mixer->OutlineBox()->isChecked());
        mixer->OutlineBox()->click();
        EXPECT_EQ(GetCharacterLineStyle(key), nullptr);
        sheet.accept();
    }));
    EXPECT_EQ(History(), steps + 1);
    EXPECT_TRUE(IsNoFillMarker(GetCharacterFillStyle(key)));
    EXPECT_EQ(GetCharacterLineStyle(key), nullptr);
    frame->RouteCommand(ID_EDIT_UNDO);
    EXPECT_EQ(DocumentBytes(), before);
}

}  // namespace
