// The modal input loop, offscreen: scripted loops end on Esc, on the application's end, on
// deactivation, when the application goes inactive and when the window is hidden; meanwhile
// paint events and timers go on, the window's input goes to the rule (kept from the window or
// passed to it as the rule says) and other windows' input reaches them as usual.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/modalinputloop.h"

namespace {

using Reason = CModalInputLoop::EndReason;
using Verdict = CModalInputLoop::Verdict;

// A widget that counts what reaches it.
class Probe : public QWidget {
public:
    explicit Probe(QWidget* parent = nullptr) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }
    int paints = 0, presses = 0, releases = 0, moves = 0, keys = 0;
    bool ignorePresses = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), Qt::white);
        ++paints;
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        if (ignorePresses)
            e->ignore();
        else
            ++presses;
    }
    void mouseReleaseEvent(QMouseEvent*) override { ++releases; }
    void mouseMoveEvent(QMouseEvent*) override { ++moves; }
    void keyPressEvent(QKeyEvent*) override { ++keys; }
};

// A top-level window holding the canvas-like child, shown and active.
class ModalLoopTest : public testing::Test {
public:
    void SetUp() override
    {
        top = std::make_unique<QWidget>();
        top->resize(300, 200);
        canvas = new Probe(top.get());
        canvas->setGeometry(10, 10, 200, 150);
        inner = new Probe(canvas);  // a widget inside the canvas (as its viewport)
        inner->setGeometry(0, 0, 100, 100);
        beside = new Probe(top.get());  // the same window, outside the canvas
        beside->setGeometry(220, 10, 60, 60);
        top->show();
        top->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(top.get()));
        canvas->setFocus();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        CModalInputLoop::QuitAll(Reason::Quit);
        top.reset();
    }

    // Runs a loop over the canvas whose script runs from the loop's first turn; a watchdog
    // ends it (and fails) after two seconds.
    Reason Run(const std::function<void(CModalInputLoop&)>& script, CModalInputLoop::Rule rule = {})
    {
        if (!rule)
            rule = [this](QWidget* receiver, QEvent* e) {
                seen.push_back({receiver, e->type()});
                return Verdict::Consume;
            };
        CModalInputLoop loop(canvas, rule);
        bool watchdogFired = false;
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [&] {
            watchdogFired = true;
            CModalInputLoop::QuitAll(Reason::Quit);
        });
        watchdog.start(2000);
        QTimer::singleShot(0, [&] { script(loop); });
        const Reason r = loop.Exec();
        EXPECT_FALSE(watchdogFired) << "the loop did not end by itself";
        EXPECT_FALSE(loop.IsRunning());
        EXPECT_EQ(loop.Reason(), r);
        return r;
    }

    std::unique_ptr<QWidget> top;
    Probe* canvas = nullptr;
    Probe* inner = nullptr;
    Probe* beside = nullptr;
    std::vector<std::pair<QWidget*, QEvent::Type>> seen;
};

TEST_F(ModalLoopTest, EndsForEachReasonACaptureIsLost)
{
    struct Case {
        const char* name;
        std::function<void(ModalLoopTest&, CModalInputLoop&)> act;
        Reason expected;
    };
    const std::vector<Case> cases = {
        {"Esc on the window", [](ModalLoopTest& t, CModalInputLoop&) { QTest::keyClick(t.canvas, Qt::Key_Escape); },
         Reason::Escape},
        {"the rule quits", [](ModalLoopTest&, CModalInputLoop& l) { l.Quit(); }, Reason::Quit},
        {"about to quit",
         [](ModalLoopTest&, CModalInputLoop&) {
             QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection);
         },
         Reason::AboutToQuit},
        {"window deactivated",
         [](ModalLoopTest& t, CModalInputLoop&) {
             QEvent deactivate(QEvent::WindowDeactivate);
             QApplication::sendEvent(t.top.get(), &deactivate);
         },
         Reason::Deactivated},
        {"application inactive",
         [](ModalLoopTest&, CModalInputLoop&) {
             QMetaObject::invokeMethod(QGuiApplication::instance(), "applicationStateChanged", Qt::DirectConnection,
                                       Q_ARG(Qt::ApplicationState, Qt::ApplicationInactive));
         },
         Reason::AppInactive},
        {"window hidden", [](ModalLoopTest& t, CModalInputLoop&) { t.canvas->hide(); }, Reason::WindowHidden},
        // Hiding a top-level window deactivates it first.
        {"top-level window hidden", [](ModalLoopTest& t, CModalInputLoop&) { t.top->hide(); }, Reason::Deactivated},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        EXPECT_EQ(Run([&](CModalInputLoop& l) { c.act(*this, l); }), c.expected);
        EXPECT_EQ(CModalInputLoop::RunningCount(), 0);
    }
}

TEST_F(ModalLoopTest, PaintsAndTimersGoOnWhileTheWindowsInputIsKept)
{
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(1);
    const int paintsBefore = canvas->paints;
    const Reason r = Run([&](CModalInputLoop& loop) {
        canvas->update();
        QTest::mousePress(inner, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        QTest::mouseMove(inner, QPoint(20, 20));
        QTest::mouseRelease(inner, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
        QTest::keyClick(canvas, Qt::Key_A);
        // Let the paint and a few timer ticks through, then end.
        QTimer::singleShot(30, [&] { loop.Quit(); });
    });
    EXPECT_EQ(r, Reason::Quit);
    EXPECT_GT(canvas->paints, paintsBefore);
    EXPECT_GE(ticks, 2);
    // The input went to the rule, once each, at its own receiver, and never to the widgets.
    EXPECT_EQ(inner->presses + inner->releases + canvas->presses + canvas->releases + canvas->keys, 0);
    auto count = [&](QWidget* w, QEvent::Type type) {
        return std::count(seen.begin(), seen.end(), std::make_pair(w, type));
    };
    EXPECT_EQ(count(inner, QEvent::MouseButtonPress), 1);
    EXPECT_EQ(count(inner, QEvent::MouseButtonRelease), 1);
    EXPECT_EQ(count(canvas, QEvent::KeyPress), 1);
    EXPECT_EQ(count(canvas, QEvent::MouseButtonPress), 0);
    for (const auto& [w, type] : seen)
        EXPECT_NE(type, QEvent::Paint);
}

TEST_F(ModalLoopTest, OnlyTheWindowsInputIsFiltered)
{
    Probe other;
    other.resize(80, 80);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    const Reason r = Run([&](CModalInputLoop& loop) {
        QTest::mouseClick(beside, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));  // same window, outside
        QTest::mouseClick(&other, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));   // another window
        QTest::mouseClick(inner, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        loop.Quit();
    });
    EXPECT_EQ(r, Reason::Quit);
    EXPECT_EQ(beside->presses, 1);
    EXPECT_EQ(other.presses, 1);
    EXPECT_EQ(inner->presses, 0);
    for (const auto& [w, type] : seen)
        EXPECT_TRUE(w == canvas || w == inner);
}

TEST_F(ModalLoopTest, TheRuleMayPassInputToTheWindowAndSeesAnIgnoredEventOnce)
{
    inner->ignorePresses = true;  // its presses travel on to the canvas
    CModalInputLoop* running = nullptr;
    int judgedPresses = 0, judgedKeys = 0;
    const Reason r = Run(
        [&](CModalInputLoop& loop) {
            running = &loop;
            QTest::mouseClick(inner, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
            QTest::keyClick(canvas, Qt::Key_B);
            QTest::keyClick(canvas, Qt::Key_Q);  // the rule ends the loop on Q
        },
        [&](QWidget*, QEvent* e) {
            judgedPresses += e->type() == QEvent::MouseButtonPress;
            if (e->type() == QEvent::KeyPress) {
                ++judgedKeys;
                if (static_cast<QKeyEvent*>(e)->key() == Qt::Key_Q && running != nullptr)
                    running->Quit();
            }
            return Verdict::Pass;
        });
    EXPECT_EQ(r, Reason::Quit);
    EXPECT_EQ(judgedPresses, 1);  // judged at the inner widget, not again at the canvas
    EXPECT_EQ(canvas->presses, 1);  // passed: the ignored press reached the canvas
    EXPECT_EQ(inner->releases, 1);
    EXPECT_EQ(judgedKeys, 2);
    EXPECT_EQ(canvas->keys, 2);
}

TEST_F(ModalLoopTest, NestedLoopsAllEndWhenTheApplicationEnds)
{
    Reason innerReason = Reason::Running;
    int runningInside = 0;
    const Reason outer = Run([&](CModalInputLoop&) {
        CModalInputLoop nested(canvas, {});
        QTimer::singleShot(0, [&] {
            runningInside = CModalInputLoop::RunningCount();
            QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection);
        });
        innerReason = nested.Exec();
    });
    EXPECT_EQ(runningInside, 2);
    EXPECT_EQ(innerReason, Reason::AboutToQuit);
    EXPECT_EQ(outer, Reason::AboutToQuit);
}

TEST_F(ModalLoopTest, ALoopDestroyedByItsOwnRuleEndsCleanly)
{
    CModalInputLoop* loop = nullptr;
    loop = new CModalInputLoop(canvas, [&](QWidget*, QEvent* e) {
        if (e->type() == QEvent::KeyPress && loop != nullptr) {
            delete loop;  // the running loop goes away under its own rule
            loop = nullptr;
        }
        return Verdict::Consume;
    });
    CModalInputLoop* running = loop;
    QTimer::singleShot(0, [&] { QTest::keyClick(canvas, Qt::Key_X); });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { CModalInputLoop::QuitAll(Reason::Quit); });
    watchdog.start(2000);
    EXPECT_EQ(running->Exec(), Reason::Quit);
    EXPECT_EQ(loop, nullptr);
    EXPECT_TRUE(watchdog.isActive());
    EXPECT_EQ(CModalInputLoop::RunningCount(), 0);
    EXPECT_EQ(canvas->keys, 0);
}

TEST_F(ModalLoopTest, DoesNotStartWithoutAWindowToHold)
{
    canvas->hide();
    CModalInputLoop hidden(canvas, {});
    EXPECT_EQ(hidden.Exec(), Reason::WindowHidden);
    CModalInputLoop none(nullptr, {});
    EXPECT_EQ(none.Exec(), Reason::WindowHidden);
    EXPECT_EQ(CModalInputLoop::RunningCount(), 0);
}

}  // namespace
