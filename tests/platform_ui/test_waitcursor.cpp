// The wait cursor, offscreen: guards nest and each takes back what it put up, on every way out of
// its scope; a question the real services ask meanwhile shows the normal pointer.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QTimer>

#include <optional>
#include <stdexcept>

#include "platform/ui/qtuiservices.h"
#include "platform/ui/waitcursor.h"

namespace {

std::optional<Qt::CursorShape> Shown()
{
    const QCursor* c = QGuiApplication::overrideCursor();
    if (c == nullptr) return std::nullopt;
    return c->shape();
}

TEST(WaitCursor, GuardsNestAndEveryWayOutTakesTheirCursorBack)
{
    ASSERT_EQ(Shown(), std::nullopt);
    {
        const CQtWaitCursor outer;
        EXPECT_EQ(Shown(), Qt::WaitCursor);
        {
            const CQtWaitCursor inner;
            const CQtNormalCursorWhileAsking asking;
            EXPECT_EQ(Shown(), Qt::ArrowCursor);
            EXPECT_FALSE(IsWaitCursorShown());
        }
        EXPECT_TRUE(IsWaitCursorShown());
    }
    EXPECT_EQ(Shown(), std::nullopt);
    {
        const CQtNormalCursorWhileAsking asking;  // no wait: nothing to lift
        EXPECT_EQ(Shown(), std::nullopt);
    }
    try {
        const CQtWaitCursor wait;
        throw std::runtime_error("work failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(Shown(), std::nullopt);
}

TEST(WaitCursor, AMessageBoxDuringTheWaitHasTheNormalPointer)
{
    CQtUiServices services;
    std::optional<Qt::CursorShape> duringBox;
    const CQtWaitCursor wait;
    QTimer::singleShot(0, [&] {
        duringBox = Shown();
        if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) box->reject();
    });
    services.MessageBox("Working", "Plindoria", MB_OK);
    EXPECT_EQ(duringBox, Qt::ArrowCursor);
    EXPECT_EQ(Shown(), Qt::WaitCursor);
}

}  // namespace
