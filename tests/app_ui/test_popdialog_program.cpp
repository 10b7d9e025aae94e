// A pop-up over the real program, offscreen: a press on the canvas closes it with IDOK and never
// reaches the tool (the selection stays); F1's help id is the pop-up's while it shows.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "../support/modal_watchdog.h"
#include "app/base/ui/onlinehelp.h"
#include "canvas/ui/designwnd.h"
#include "editor/shapeeditor.h"
#include "geometry/shape.h"
#include "geometry/styles.h"
#include "model/datakeeper.h"
#include "model/library.h"
#include "panels/ui/popdialog.h"
#include "shell_fixture.h"
#include "timeline/charkey.h"
#include "timeline/layer.h"
#include "timeline/mcobj.h"

namespace {

class PopDialogProgramTest : public ProgramOnHomeTest {};

TEST_F(PopDialogProgramTest, CanvasPressClosesThePopupUnseenByTheTool) {
    Start();
    auto s = std::make_unique<kepShape>();
    auto fill = std::make_unique<kepFillStyle>(kepFillSolid);
    fill->color = kepColor(0, 0, 255, 255);
    s->MakeRect(RECT{0, 0, 1000, 1000}, std::move(fill), nullptr);
    kepObj* square = kepDataKeeper::GetInstance()->GetDocumentLibrary()->Add(std::make_unique<kepMCObj>(std::move(s)));
    kepCharacterKey* key = Editor().GetCurrentLayer()->clips[0]->AddInstance(
        square, kepMatrix(1.0f, 1.0f, 0.0f, 0.0f, 2000, 2000), kepCxform(), 0, nullptr);
    Editor().OnSelectionChanged();
    Editor().SelectKey(key, false);
    ASSERT_EQ(Editor().GetSelection().size(), 1u);

    CPopDialog popup(4242, frame);
    popup.resize(100, 60);
    const QPoint anchor = frame->mapToGlobal(QPoint(20, 200));
    popup.ShowPopup(anchor.x(), anchor.y(), 20);
    ASSERT_EQ(CPopDialog::GetActivePopup(), &popup);
    EXPECT_EQ(HelpIdForFocus(canvas), 4242);

    ModalWatchdog watchdog;
    watchdog.Start();
    // A press on an empty part of the canvas would clear the selection.
    const QPoint empty(canvas->viewport()->width() - 5, canvas->viewport()->height() - 5);
    Mouse(QEvent::MouseButtonPress, empty, Qt::LeftButton, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, empty, Qt::LeftButton, Qt::NoButton);
    QApplication::processEvents();
    EXPECT_FALSE(popup.isVisible());
    EXPECT_EQ(popup.LastResult(), IDOK);
    EXPECT_EQ(Editor().GetSelection().size(), 1u);
    EXPECT_NE(HelpIdForFocus(canvas), 4242);
    EXPECT_FALSE(watchdog.Fired());

}

}  // namespace
