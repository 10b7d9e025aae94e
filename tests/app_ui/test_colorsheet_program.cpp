// The colour holders of the effect settings in the real program, offscreen, judged on model
// bytes and the history: the custom gradient editor, the colour mixer page and the effect sheet
// (command 32860). While any of them shows a change, Undo does nothing.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

#include "../support/modal_watchdog.h"
#include "app/command_ids.h"
#include "app/document.h"
#include "app/documentfile.h"
#include "editor/shapeeditor.h"
#include "geometry/shape.h"
#include "geometry/styles.h"
#include "model/binstream.h"
#include "model/datakeeper.h"
#include "model/gradient.h"
#include "model/library.h"
#include "panels/colorapply.h"
#include "panels/gradientedit.h"
#include "panels/ui/gradientcustomdlg.h"
#include "panels/ui/gradientfill.h"
#include "panels/ui/numberedit.h"
#include "shell_fixture.h"
#include "tests/panels_ui/panels_ui_support.h"
#include "timeline/charkey.h"
#include "timeline/layer.h"
#include "timeline/mcobj.h"

namespace {

// Answers every message box that opens while it lives, keeping their texts.
class MessageBoxAnswerer {
public:
    MessageBoxAnswerer() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts.push_back(box->text());
                box->done(QMessageBox::Ok);
            }
        });
        m_timer.start(20);
    }
    std::vector<QString> texts;

private:
    QTimer m_timer;
};

class ColorSheetProgramTest : public ProgramOnHomeTest {
protected:
    kepLibrary* Library() { return kepDataKeeper::GetInstance()->GetDocumentLibrary(); }
    kepFrameClip* Clip() { return Editor().GetCurrentLayer()->clips[0].get(); }
    std::vector<uint8_t> Bytes() {
        for (const auto& obj : Library()->GetObjects()) {
            RECT r{};
            obj->GetBounds(&r);
        }
        oBinStream out;
        WriteDocumentFile(out, *shell->Document()->GetSettings(), *Library());
        return out.GetBuffer();
    }
    size_t Steps() { return Editor().GetCommands().GetCount(); }
    std::ptrdiff_t Position() { return Editor().GetCommands().GetCurrent(); }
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
    static void Type(CNumberEdit* edit, const QString& text) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        edit->Commit(true);
    }
    // Ctrl+Z on the frame and the Undo command both.
    void TryUndo() {
        frame->RouteCommand(ID_EDIT_UNDO);
        QTest::keyClick(frame, Qt::Key_Z, Qt::ControlModifier);
        QApplication::processEvents();
    }
};

TEST_F(ColorSheetProgramTest, GradientEditorCancelAfterEditsLeavesFillAndHistoryAsBefore) {
    Start();
    kepCharacterKey* key = SelectSquare(kepColor(255, 0, 0, 255));
    // One step to undo, so that an Undo during the editor would show.
    ASSERT_TRUE(ApplyColorToSelection(0xFF00FF00u, true));
    const std::vector<uint8_t> before = Bytes();
    const size_t steps = Steps();
    const std::ptrdiff_t position = Position();
    bool seen = false;
    ModalWatchdog watchdog([] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
    });
    watchdog.Start();
    CGradientCustomDlg dialog(frame);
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
        EXPECT_EQ(dialog.GetFill()->gradient->GetRecord(0)->color.alpha, 127);
        Type(dialog.AngleEdit(), "-120");
        EXPECT_EQ(GradientAngleOf(dialog.GetFill()->gradientMatrix), -120);
        {
            MessageBoxAnswerer answerer;
            Type(dialog.RedEdit(), "300");  // clamped, with the range message
            EXPECT_EQ(dialog.RedEdit()->text(), "255");
            QTest::qWait(200);
            ASSERT_EQ(answerer.texts.size(), 1u);
            EXPECT_TRUE(answerer.texts[0].contains("between 0 and 255"));
        }
        dialog.RadialButton()->click();
        EXPECT_EQ(GetCharacterFillStyle(key)->type, uint32_t(kepFillRadialGradient));
        const std::vector<uint8_t> shown = Bytes();
        TryUndo();  // waits for the editor
        EXPECT_EQ(Position(), position);
        EXPECT_EQ(Bytes(), shown);
        dialog.reject();
    });
    dialog.exec();
    EXPECT_TRUE(seen);
    EXPECT_FALSE(watchdog.Fired());
    EXPECT_EQ(dialog.GetFill(), nullptr);
    EXPECT_FALSE(Editor().IsPreviewRunning());
    EXPECT_EQ(Bytes(), before);
    EXPECT_EQ(Steps(), steps);
    EXPECT_EQ(Position(), position);
}

TEST_F(ColorSheetProgramTest, GradientEditorOkHandsTheFillOutAndRecordsNothingItself) {
    Start();
    auto g = std::make_unique<kepFillStyle>(kepFillLinearGradient);
    g->gradient->AddRecord(kepGradientRecord(0, kepColor(0, 0, 0, 128)));
    g->gradient->AddRecord(kepGradientRecord(255, kepColor(255, 255, 255, 255)));
    g->gradientMatrix.SetScaleSkewAt(0.1f, 0.1f, -190.0f, -190.0f, 0, 0);
    auto s = std::make_unique<kepShape>();
    s->MakeRect(RECT{0, 0, 1000, 1000}, std::move(g), nullptr);
    kepObj* obj = Library()->Add(std::make_unique<kepMCObj>(std::move(s)));
    kepCharacterKey* key = Clip()->AddInstance(obj, kepMatrix(), kepCxform(), 0, nullptr);
    Editor().OnSelectionChanged();
    Editor().SelectKey(key, false);
    const std::vector<uint8_t> before = Bytes();
    const size_t steps = Steps();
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
    EXPECT_EQ(dialog.GetFill()->gradient->GetRecord(0)->color, kepColor(0, 0, 200, 127));
    EXPECT_FALSE(Editor().IsPreviewRunning());
    EXPECT_EQ(Bytes(), before);
    EXPECT_EQ(Steps(), steps);
}

}  // namespace
