// The canvas window's display, offscreen: the picture equals the editor's own render of the same
// view, scroll-bar actions scroll the picture and the editor alike, resizing follows the
// editor's stage placement, zooming and unlocking repaint, overlays follow the keyboard focus
// and the input sink sees input first.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "canvas/toolfactory.h"
#include "editor/tooltable.h"
#include "canvas/ui/designwnd.h"
#include "editor/shapeeditor.h"
#include "platform/ui/overlaypainterqt.h"
#include "tests/support/canvas_document.h"
#include "tests/support/settled_grab.h"

namespace {

constexpr int32_t kStageW = 550, kStageH = 400;

std::string TestName()
{
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
        if (c == '/')
            c = '_';
    return name;
}

// Every grab goes to the screenshot folder under the test's name (and a suffix).
// (Under another platform than offscreen the names end in its name: "_xcb".)
void SaveScreenshot(const QImage& image, const std::string& suffix = "")
{
    QDir().mkpath(PLINDORIA_SCREENSHOT_DIR);
    std::string name = std::string(PLINDORIA_SCREENSHOT_DIR "/") + TestName() + suffix;
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        name.append("_").append(QGuiApplication::platformName().toStdString());
    image.save(QString::fromStdString(name + ".png"));
}

// The largest per-channel difference between the shown picture and a device's render (shown
// opaque), with the first pixel that differs by more than the tolerance; sizes must agree.
struct Difference {
    int32_t largest = 0;
    QPoint first{-1, -1};
};
Difference Compare(const QImage& shown, const CVGDevice& device, int32_t tolerance)
{
    Difference d;
    const QImage img = shown.convertToFormat(QImage::Format_RGB32);
    for (int32_t y = 0; y < device.Height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int32_t x = 0; x < device.Width(); ++x) {
            const uint32_t want = device.PixelAt(x, y);
            const QRgb got = row[x];
            const int32_t diff = std::max({std::abs(qRed(got) - int32_t((want >> 16) & 0xFF)),
                                           std::abs(qGreen(got) - int32_t((want >> 8) & 0xFF)),
                                           std::abs(qBlue(got) - int32_t(want & 0xFF))});
            if (diff > tolerance && d.first.x() < 0)
                d.first = QPoint(x, y);
            d.largest = std::max(d.largest, diff);
        }
    }
    return d;
}

class DesignWndTest : public testing::Test {
public:
    void SetUp() override
    {
        // The window alone: an editor without tools (tools reach for the process's editor).
        SetToolFactory(nullptr);
        doc = std::make_unique<test_canvas::KnownShapesDocument>(24, kStageW, kStageH);
        editor = std::make_unique<TShapeEditor>();
        editor->InitDocument();
        editor->SetStageSize(kStageW, kStageH, false);
        wnd = std::make_unique<CDesignWnd>();
        wnd->resize(800, 600);
        wnd->SetEditor(editor.get());
        wnd->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(wnd.get()));
        QApplication::processEvents();
    }
    void TearDown() override
    {
        wnd.reset();
        editor.reset();
        doc.reset();
        InstallStandardTools();  // back to the test program's own (RegisterEngine)
    }

    // The viewport as shown now (pending paints done first).
    QImage Shown(const std::string& suffix = "")
    {
        QApplication::processEvents();
        QImage img = wnd->viewport()->grab().toImage();
        SaveScreenshot(img, suffix);
        return img;
    }

    // What the screen shows of the viewport once it has settled (two grabs in a row agree; the
    // window's backing store, no paint runs).
    QImage OnScreen(const std::string& suffix)
    {
        const QPoint at = wnd->viewport()->mapTo(wnd.get(), QPoint(0, 0));
        const std::optional<QImage> img = GrabWhenSettled([&] {
            return wnd->screen()
                ->grabWindow(wnd->winId(), at.x(), at.y(), wnd->viewport()->width(), wnd->viewport()->height())
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
        });
        if (!img) {
            ADD_FAILURE() << "the screen did not settle";
            return QImage();
        }
        SaveScreenshot(*img, suffix);
        return *img;
    }

    // A second editor rendering the window editor's view on its own: same client, stage and
    // view state, drawn from scratch.
    std::unique_ptr<TShapeEditor> Reference() const
    {
        auto ref = std::make_unique<TShapeEditor>();
        ref->InitDocument();
        ref->SetClientSize(editor->GetCanvasSize().x, editor->GetCanvasSize().y);
        const POINT stage = editor->GetStageSize();
        ref->SetStageSize(stage.x, stage.y, false);
        const TViewState view = editor->GetViewState();
        ref->SetViewState(&view, false);
        ref->InvalidateView();
        return ref;
    }

    void ExpectShowsTheEditorsView(const std::string& suffix = "")
    {
        const QImage shown = Shown(suffix);
        ASSERT_EQ(shown.size(), wnd->viewport()->size());
        ASSERT_EQ(editor->GetCanvasSize().x, shown.width());
        ASSERT_EQ(editor->GetCanvasSize().y, shown.height());
        const auto ref = Reference();
        const Difference d = Compare(shown, *ref->GetDevice(), 2);
        EXPECT_LE(d.largest, 2) << "first difference at " << d.first.x() << "," << d.first.y();
    }

    std::unique_ptr<test_canvas::KnownShapesDocument> doc;
    std::unique_ptr<TShapeEditor> editor;
    std::unique_ptr<CDesignWnd> wnd;
};

// ---- the picture ----

TEST_F(DesignWndTest, ShowsTheEditorsRenderOfTheSameView)
{
    EXPECT_TRUE(wnd->IsInitialised());
    EXPECT_EQ(editor->GetCanvasWindow(), static_cast<ICanvasWindow*>(wnd.get()));
    EXPECT_EQ(editor->GetCanvasSize().x, wnd->viewport()->width());
    EXPECT_EQ(editor->GetCanvasSize().y, wnd->viewport()->height());
    ExpectShowsTheEditorsView();
    // The picture is not empty: the stage and several shape colours are on it.
    const QImage shown = Shown("_colours");
    std::set<QRgb> colours;
    for (int32_t y = 0; y < shown.height(); y += 7)
        for (int32_t x = 0; x < shown.width(); x += 7)
            colours.insert(shown.pixel(x, y));
    EXPECT_GE(colours.size(), 10u);
}

TEST_F(DesignWndTest, ZoomingRepaintsWithTheNewView)
{
    for (int32_t percent : {200, 37, 100}) {
        SCOPED_TRACE(percent);
        const int64_t paints = wnd->PaintCount();
        editor->SetZoom(percent);
        ASSERT_EQ(editor->GetZoomPercent(), percent);
        ExpectShowsTheEditorsView(std::string("_").append(std::to_string(percent)));
        EXPECT_GT(wnd->PaintCount(), paints);
    }
}

TEST_F(DesignWndTest, TheScreenKeepsItsPictureWhileRepaintingIsLockedAndCatchesUpOnUnlock)
{
    const QImage before = OnScreen("_before");
    ASSERT_EQ(before.size(), wnd->viewport()->size());
    editor->LockRepaint(false);
    editor->SetZoom(300);
    wnd->viewport()->update();  // a paint for any other reason draws nothing half made
    EXPECT_EQ(OnScreen("_locked"), before);
    editor->LockRepaint(true);
    const QImage after = OnScreen("_after");
    EXPECT_NE(after, before);
    const Difference d = Compare(after, *Reference()->GetDevice(), 2);
    EXPECT_LE(d.largest, 2) << "first difference at " << d.first.x() << "," << d.first.y();
}

// ---- scroll bars ----

TEST_F(DesignWndTest, ScrollBarsShowTheEditorsRangeAndPosition)
{
    for (bool vertical : {false, true}) {
        SCOPED_TRACE(vertical ? "vertical" : "horizontal");
        const QScrollBar* bar = vertical ? wnd->verticalScrollBar() : wnd->horizontalScrollBar();
        const POINT extent = editor->GetScrollExtent();
        const int32_t client = vertical ? editor->GetCanvasSize().y : editor->GetCanvasSize().x;
        const int32_t e = vertical ? extent.y : extent.x;
        EXPECT_EQ(bar->minimum(), 0);
        // Range 0 .. extent − 1 with a page of client − 1: the last position is extent − client + 1.
        EXPECT_EQ(bar->maximum(), e - client + 1);
        EXPECT_EQ(bar->pageStep(), client - 1);
        EXPECT_EQ(bar->singleStep(), CDesignWnd::kLineStep);
        EXPECT_EQ(bar->value(), editor->GetScrollPosition(!vertical));
    }
}

struct ScrollCase {
    const char* name;
    bool vertical;
    QAbstractSlider::SliderAction action;
    int32_t lines;  // expected move in lines and pages; an end action: 0, 0
    int32_t pages;
};

class DesignWndScrollTest : public DesignWndTest, public testing::WithParamInterface<ScrollCase> {};

TEST_P(DesignWndScrollTest, ABarActionScrollsTheEditorAndMovesThePicture)
{
    const ScrollCase& c = GetParam();
    QScrollBar* bar = c.vertical ? wnd->verticalScrollBar() : wnd->horizontalScrollBar();
    const QImage before = Shown("_before");
    const int32_t from = bar->value();
    bar->triggerAction(c.action);
    QApplication::processEvents();
    const int32_t to = bar->value();
    EXPECT_EQ(editor->GetScrollPosition(!c.vertical), to);
    if (c.lines != 0 || c.pages != 0) {
        EXPECT_EQ(to, from + c.lines * CDesignWnd::kLineStep + c.pages * bar->pageStep());
    } else {
        // At the end the bar and the editor stay put when asked to go further.
        const bool up = c.action == QAbstractSlider::SliderToMinimum;
        EXPECT_LE(up ? to - bar->minimum() : bar->maximum() - to, 1);
        bar->triggerAction(up ? QAbstractSlider::SliderSingleStepSub : QAbstractSlider::SliderSingleStepAdd);
        QApplication::processEvents();
        EXPECT_EQ(bar->value(), to);
        EXPECT_EQ(editor->GetScrollPosition(!c.vertical), to);
    }
    ASSERT_NE(to, from) << "the fixture leaves room to scroll";
    ExpectShowsTheEditorsView("_after");

    // What stays in view moved by the scrolled distance (the picture, not only a new render).
    const QImage after = Shown("_moved");
    const int32_t d = to - from;
    const int32_t w = before.width(), h = before.height();
    int32_t compared = 0, equal = 0;
    for (int32_t y = 0; y < h; y += 3)
        for (int32_t x = 0; x < w; x += 3) {
            const int32_t sx = c.vertical ? x : x + d, sy = c.vertical ? y + d : y;
            if (sx < 0 || sy < 0 || sx >= w || sy >= h)
                continue;
            ++compared;
            equal += before.pixel(sx, sy) == after.pixel(x, y);
        }
    if (c.lines != 0 || c.pages != 0) {
        EXPECT_GT(compared, 0);  // a line or page keeps part of the picture in view
    }
    EXPECT_EQ(equal, compared);
}

INSTANTIATE_TEST_SUITE_P(Actions, DesignWndScrollTest,
                         testing::Values(ScrollCase{"LineRight", false, QAbstractSlider::SliderSingleStepAdd, 1, 0},
                                         ScrollCase{"LineLeft", false, QAbstractSlider::SliderSingleStepSub, -1, 0},
                                         ScrollCase{"LineDown", true, QAbstractSlider::SliderSingleStepAdd, 1, 0},
                                         ScrollCase{"PageUp", true, QAbstractSlider::SliderPageStepSub, 0, -1},
                                         ScrollCase{"Top", true, QAbstractSlider::SliderToMinimum, 0, 0},
                                         ScrollCase{"RightEnd", false, QAbstractSlider::SliderToMaximum, 0, 0}),
                         [](const testing::TestParamInfo<ScrollCase>& i) { return std::string(i.param.name); });

TEST_F(DesignWndTest, TheEditorsOwnScrollsMoveTheBarsWithoutScrollingTwice)
{
    const int32_t h = wnd->horizontalScrollBar()->value(), v = wnd->verticalScrollBar()->value();
    editor->ScrollBy(37, -21);
    QApplication::processEvents();
    EXPECT_EQ(wnd->horizontalScrollBar()->value(), h + 37);
    EXPECT_EQ(wnd->verticalScrollBar()->value(), v - 21);
    EXPECT_EQ(editor->GetScrollPosition(true), h + 37);
    EXPECT_EQ(editor->GetScrollPosition(false), v - 21);
    ExpectShowsTheEditorsView();
}

TEST_F(DesignWndTest, PlainWheelScrollsCtrlWheelGoesToTheParent)
{
    const int32_t v = wnd->verticalScrollBar()->value();
    const QPoint at(100, 100);
    QWheelEvent down(at, wnd->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(wnd->viewport(), &down);
    EXPECT_GT(wnd->verticalScrollBar()->value(), v);
    EXPECT_EQ(editor->GetScrollPosition(false), wnd->verticalScrollBar()->value());

    const int32_t zoom = editor->GetZoomPercent(), now = wnd->verticalScrollBar()->value();
    QWheelEvent ctrl(at, wnd->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::ControlModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(wnd->viewport(), &ctrl);
    EXPECT_FALSE(ctrl.isAccepted());
    EXPECT_EQ(wnd->verticalScrollBar()->value(), now);
    EXPECT_EQ(editor->GetZoomPercent(), zoom);
}

// ---- sizes ----

TEST_F(DesignWndTest, ResizingGivesTheEditorTheViewportAndKeepsItsStagePlacement)
{
    // The editor alone, given the same sizes in the same order, places the stage the same way:
    // until the view is scrolled every size centres the stage (a window manager gives the window
    // its final size after it was shown); once scrolled, sizes keep the origin (within the scroll
    // ranges).
    TShapeEditor alone;
    alone.InitDocument();
    alone.SetStageSize(kStageW, kStageH, false);
    auto follow = [&] {
        alone.SetClientSize(wnd->viewport()->width(), wnd->viewport()->height());
    };
    // What the window did so far: the view started, then the first size centred the stage.
    const TViewState shown = editor->GetViewState();
    follow();
    alone.CenterStage();
    EXPECT_EQ(alone.GetViewState(), shown);

    for (QSize size : {QSize(1000, 700), QSize(640, 480), QSize(300, 900)}) {
        SCOPED_TRACE(size.width());
        wnd->resize(size);
        QApplication::processEvents();
        follow();
        alone.CenterStage();
        EXPECT_EQ(editor->GetCanvasSize().x, wnd->viewport()->width());
        EXPECT_EQ(editor->GetCanvasSize().y, wnd->viewport()->height());
        EXPECT_EQ(editor->GetViewState(), alone.GetViewState());
        EXPECT_EQ(editor->GetDevice()->Width(), wnd->viewport()->width());
        ExpectShowsTheEditorsView(std::string("_").append(std::to_string(size.width())));
    }

    editor->ScrollBy(40, 30);
    alone.ScrollBy(40, 30);
    ASSERT_EQ(editor->GetViewState(), alone.GetViewState());
    for (QSize size : {QSize(1000, 700), QSize(640, 480)}) {
        SCOPED_TRACE(size.width());
        wnd->resize(size);
        QApplication::processEvents();
        follow();
        EXPECT_EQ(editor->GetViewState(), alone.GetViewState());
    }
}

TEST_F(DesignWndTest, AViewStartedAgainCentresOnItsNextSize)
{
    editor->ScrollBy(50, 50);
    wnd->InitView();  // a new document in the same window
    wnd->resize(900, 650);
    QApplication::processEvents();
    TShapeEditor alone;
    alone.InitDocument();
    alone.SetStageSize(kStageW, kStageH, false);
    alone.SetClientSize(wnd->viewport()->width(), wnd->viewport()->height());
    alone.CenterStage();
    EXPECT_EQ(editor->GetViewState(), alone.GetViewState());
}

TEST(DesignWndAlone, WithoutAnEditorOrBeforeTheViewItPaintsThePlainBackground)
{
    CDesignWnd wnd;
    wnd.resize(300, 200);
    wnd.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wnd));
    const QImage img = wnd.viewport()->grab().toImage();
    SaveScreenshot(img);
    const QRgb background = wnd.palette().color(QPalette::Window).rgb();
    EXPECT_EQ(img.pixel(5, 5), background);
    EXPECT_EQ(img.pixel(img.width() - 1, img.height() - 1), background);
    EXPECT_EQ(wnd.BeginPaint(), nullptr);  // outside a paint event: nothing to draw with
    EXPECT_EQ(wnd.PaintCount(), 0);
}

// ---- overlays and focus ----

// A tool whose feedback is one known square, with the pen and brush the keyboard focus picks.
class SquareTool final : public IEditorTool {
public:
    void Paint(IOverlayPainter& painter) override
    {
        const bool focused = GetCanvasWindow() != nullptr && GetCanvasWindow()->HasKeyboardFocus();
        painter.SetPen(PickPen(kPenSelection, focused));
        painter.SetBrush(PickBrush(0, focused));
        const POINT pts[4] = {{20, 20}, {60, 20}, {60, 60}, {20, 60}};
        painter.Polygon(pts, 4);
    }
};

QRgb Rgb(const kepColor& c) { return qRgb(c.red, c.green, c.blue); }

TEST_F(DesignWndTest, OverlaysArePaintedOverThePictureAndFollowTheKeyboardFocus)
{
    editor->GetTools().Add(std::make_unique<SquareTool>());
    editor->SetToolsWindow(wnd.get());
    editor->GetTools().SetCurrent(0);
    wnd->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(wnd.get()));
    wnd->setFocus();
    wnd->viewport()->update();
    QApplication::processEvents();
    ASSERT_TRUE(wnd->HasKeyboardFocus());
    QImage img = Shown("_focused");
    EXPECT_EQ(img.pixel(40, 40), Rgb(OverlayBrush(0)->colour));
    EXPECT_EQ(img.pixel(40, 20), Rgb(OverlayPen(kPenSelection)->colour));
    // Outside the square the picture is the editor's render.
    const auto ref = Reference();
    EXPECT_EQ(img.pixel(100, 100), ref->GetDevice()->PixelAt(100, 100) | 0xFF000000u);

    const int64_t paints = wnd->PaintCount();
    wnd->clearFocus();
    QApplication::processEvents();
    EXPECT_FALSE(wnd->HasKeyboardFocus());
    EXPECT_GT(wnd->PaintCount(), paints);  // losing the focus repaints
    img = Shown("_unfocused");
    EXPECT_EQ(img.pixel(40, 40), Rgb(PickBrush(0, false)->colour));
    editor->GetTools().SetCurrent(kToolNone);
}

// A tool that draws nothing of its own and leaves the selection marks on.
class MarksTool final : public IEditorTool {
public:
    void Paint(IOverlayPainter&) override {}
};

// What reaches the X server: the canvas with the marks of a selection equals our own render of
// it (the editor's back buffer with the overlays drawn by our painter into an image), and the
// marks are there. Only a real display path shows this; elsewhere the test has nothing to add.
TEST_F(DesignWndTest, OnAnXDisplayTheScreenShowsOurRenderWithTheSelectionMarks)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the xcb platform (scripts/screenshots.sh)";
    editor->GetTools().Add(std::make_unique<MarksTool>());
    editor->SetToolsWindow(wnd.get());
    editor->GetTools().SetCurrent(0);
    kepCharacterList& frame = editor->GetFrameCharacters();
    ASSERT_GE(frame.size(), 3u);
    for (size_t i : {size_t{0}, size_t{2}, frame.size() - 1})
        editor->SelectKey(frame[i]->key, true);
    ASSERT_EQ(editor->GetSelection().size(), 3u);
    wnd->viewport()->update();
    QApplication::processEvents();

    const QImage screen = OnScreen("_marks");
    QImage ours(wnd->viewport()->size(), QImage::Format_RGB32);
    ours.fill(Qt::black);
    {
        QPainter p(&ours);
        CQtOverlayPainter overlay(p);
        editor->PaintView(overlay);
    }
    SaveScreenshot(ours, "_marks_ours");
    ASSERT_EQ(screen.size(), ours.size());
    int32_t largest = 0;
    QPoint first(-1, -1);
    int64_t marked = 0;  // pixels where the marks cover the back buffer
    const CVGDevice& device = *editor->GetDevice();
    for (int y = 0; y < ours.height(); ++y)
        for (int x = 0; x < ours.width(); ++x) {
            const QRgb a = screen.pixel(x, y), b = ours.pixel(x, y);
            const int32_t diff = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                           std::abs(qBlue(a) - qBlue(b))});
            if (diff > 2 && first.x() < 0)
                first = QPoint(x, y);
            largest = std::max(largest, diff);
            if ((b & 0xFFFFFFu) != (device.PixelAt(x, y) & 0xFFFFFFu))
                ++marked;
        }
    EXPECT_LE(largest, 2) << "first difference at " << first.x() << "," << first.y();
    EXPECT_GT(marked, 40) << "no selection marks were drawn";
    editor->GetTools().SetCurrent(kToolNone);
}

// A tool whose feedback asks for a repaint of the canvas each time it is painted.
class RepaintingTool final : public IEditorTool {
public:
    explicit RepaintingTool(TShapeEditor& editor) : editor_(editor) {}
    void Paint(IOverlayPainter&) override
    {
        ++paints;
        editor_.UpdateView();
    }
    int paints = 0;

private:
    TShapeEditor& editor_;
};

TEST_F(DesignWndTest, ARepaintAskedForDuringThePaintNeitherNestsNorRepeats)
{
    auto* tool = static_cast<RepaintingTool*>(
        editor->GetTools().GetAt(editor->GetTools().Add(std::make_unique<RepaintingTool>(*editor))));
    editor->GetTools().SetCurrent(editor->GetTools().GetCount() - 1);
    QApplication::processEvents();
    tool->paints = 0;
    const int64_t before = wnd->PaintCount();
    wnd->viewport()->repaint();
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(tool->paints, 1);
    EXPECT_EQ(wnd->PaintCount(), before + 1);
    editor->GetTools().SetCurrent(kToolNone);
}

// ---- the input seam ----

class RecordingSink final : public ICanvasInputSink {
public:
    bool CanvasInput(QWidget* receiver, QEvent* event) override
    {
        seen.push_back({receiver, event->type()});
        return take;
    }
    std::vector<std::pair<QWidget*, QEvent::Type>> seen;
    bool take = true;
};

TEST_F(DesignWndTest, InputGoesToTheSinkFirstAndOnlyWhatItLeavesReachesTheWindow)
{
    RecordingSink sink;
    wnd->SetInputSink(&sink);
    const int32_t v = wnd->verticalScrollBar()->value();
    QTest::mousePress(wnd->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 60));
    QTest::mouseRelease(wnd->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 60));
    wnd->setFocus();
    QTest::keyClick(wnd.get(), Qt::Key_PageDown);
    ASSERT_GE(sink.seen.size(), 3u);
    EXPECT_EQ(sink.seen[0], std::make_pair(wnd->viewport(), QEvent::MouseButtonPress));
    EXPECT_EQ(sink.seen[1], std::make_pair(wnd->viewport(), QEvent::MouseButtonRelease));
    bool sawKey = false;
    for (const auto& [receiver, type] : sink.seen)
        sawKey |= receiver == wnd.get() && type == QEvent::KeyPress;
    EXPECT_TRUE(sawKey);
    EXPECT_EQ(wnd->verticalScrollBar()->value(), v);  // the sink took PgDn: no scroll

    sink.take = false;
    QTest::keyClick(wnd.get(), Qt::Key_PageDown);
    EXPECT_GT(wnd->verticalScrollBar()->value(), v);  // left to the window: one page down
    EXPECT_EQ(editor->GetScrollPosition(false), wnd->verticalScrollBar()->value());

    // Paint is never input.
    sink.seen.clear();
    wnd->viewport()->repaint();
    for (const auto& [receiver, type] : sink.seen)
        EXPECT_NE(type, QEvent::Paint);
    wnd->SetInputSink(nullptr);
}

TEST_F(DesignWndTest, TheWindowLeavesTheEditorWhenDestroyed)
{
    wnd.reset();
    EXPECT_EQ(editor->GetCanvasWindow(), nullptr);
    editor->SetZoom(150);  // the editor's paint and scroll-bar hooks find no window
    EXPECT_EQ(editor->GetZoomPercent(), 150);
}

}  // namespace
