// Typing into a long text in the program's window, offscreen: the program's shell (its window
// 1366 x 768) with one placed text of 73, 292 and 2,000 lines of 65 characters (the 73 lines hold
// 4,745 characters), opened for editing with a double-click, the caret in its middle line.
//   BM_KeystrokeInText  one key typed into the canvas, with its relayout, the events it leaves and
//                       the canvas's repaint: a character, then a Backspace taking it away again,
//                       each one undoable step of the edit. ms_per_key is the best of the runs of
//                       ten keys (processor time of the thread); ratio_to_73 is that time over the
//                       73-line text's (goal: at most 1.5 at 2,000 lines).
//   BM_LayoutOfText     one layout of the text's lines: every run measured, then the lines laid out
//                       (RelayoutFrom(0)); the floor the opening of an edit is set against.
//   BM_BeginEditOfText  the text tool's start of an edit of the placed text (its snapshot, the
//                       editor's start) and the canvas's repaint showing the edit box;
//                       ratio_to_layout is its time over one layout (goal: about 1).
//   BM_DoubleClickToEdit the whole double-click as the user makes it, until the edit box shows:
//                       the canvas's hit test of the pointer against the text's glyphs and the
//                       redraw of the view come on top of the start of the edit.
//   BM_EndEditOfText    the end of an edit of the placed text, from the key to the canvas's repaint:
//                       Enter after one key typed into its middle line (the edit becomes the
//                       document's step), and Esc on an edit that changed nothing (mode 1);
//                       ms_per_end is the best of the runs; ratio_to_73 is that time over the
//                       73-line text's in the same mode (goal: at most 1.5 at 2,000 lines).
//                       ms_first_end is the first run's: the text's first edit since it was made,
//                       whose records are not yet known to be its lines' (built whole, once).
// The benchmarks run in this order; the ratios need their peers run before them.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>

#include "app/base/command_ids.h"
#include "app/ui/appshell.h"
#include "app/ui/mainframe.h"
#include "app/ui/plindoriaview.h"
#include "bench/qt_bench_support.h"
#include "bench/thread_seconds.h"
#include "canvas/tooltext.h"
#include "canvas/ui/designwnd.h"
#include "editor/shapeeditor.h"
#include "editor/tooltable.h"
#include "startup/registerengine.h"
#include "text/textobj.h"
#include "timeline/charkey.h"
#include "timeline/frameclip.h"
#include "timeline/layer.h"

namespace {

// The shell the benchmarks share (made in main, before them).
CPlindoriaAppUi* g_shell = nullptr;
// The best time per key and per layout of each text size measured so far.
std::map<int64_t, double> g_perKey;
std::map<int64_t, double> g_perLayout;
// The best time of an edit's end, by mode (0 Enter after a key, 1 Esc unchanged) and text size.
std::map<int64_t, std::map<int64_t, double>> g_perEnd;

CDesignWnd* Canvas() { return g_shell->MainFrame()->View()->DesignWnd(); }

void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QWidget* vp = Canvas()->viewport();
    QMouseEvent event(type, QPointF(at), QPointF(vp->mapToGlobal(at)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(vp, &event);
}

void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(Canvas(), key, modifiers);
    QApplication::processEvents();
}

// The repaint the window makes after a key (done at once, not on the window system's next frame).
void Repaint()
{
    Canvas()->viewport()->repaint();
    QApplication::processEvents();
}

// A line of 65 characters: words of varied letters.
QString LineOf(int i)
{
    QString s = QStringLiteral("%1 ").arg(i, 4, 10, QLatin1Char('0'));
    for (int k = 0; s.size() < 65; ++k) s.append((k + i) % 6 == 5 ? QLatin1Char(' ') : QLatin1Char(char('a' + (k * 7 + i) % 26)));
    return s;
}

// The placed text of the current frame and the pixel of its first character.
struct Placed {
    kepCharacterKey* key = nullptr;
    QPoint pixel;
};
Placed FindPlacedText()
{
    TShapeEditor& ed = g_shell->Editor();
    for (const auto& key : ed.GetCurrentLayer()->clips[0]->keys) {
        if (dynamic_cast<kepText*>(key->GetObject()) == nullptr) continue;
        const auto* text = static_cast<const kepText*>(key->GetObject());
        POINT p{text->layoutRect.left + 200, text->layoutRect.top + 200};
        key->matrix.TransformPoint(p);
        const POINT screen = ed.LogicalToScreen(p);
        return {key.get(), QPoint(screen.x / 20, screen.y / 20)};
    }
    return {};
}

// A new document holding one placed text of `lines` lines, the Selection tool current.
bool MakeDocument(int lines)
{
    g_shell->Document()->OnNewDocument();
    QApplication::processEvents();
    if (!RunAddTextCommand()) return false;
    QStringList all;
    for (int i = 0; i < lines; ++i) all << LineOf(i);
    QApplication::clipboard()->setText(all.join(QLatin1Char('\n')));
    Canvas()->setFocus();
    Key(Qt::Key_A, Qt::ControlModifier);
    Key(Qt::Key_V, Qt::ControlModifier);
    Key(Qt::Key_Return);
    g_shell->MainFrame()->RouteCommand(ID_TOOL_FIRST + int(kToolFreeTransform));
    QApplication::processEvents();
    const Placed placed = FindPlacedText();
    if (placed.key == nullptr) return false;
    return static_cast<const kepText*>(placed.key->GetObject())->paragraphs.size() == size_t(lines);
}

// The benchmark's text length, its document made; 0 (the benchmark skipped) when it could not be.
int Prepare(benchmark::State& state)
{
    const int lines = int(state.range(0));
    if (MakeDocument(lines)) return lines;
    state.SkipWithError("no text of that many lines");
    return 0;
}

// Opens the placed text's edit with a double-click on it; the text tool editing it, or null. The
// view is scrolled back to the text's first line when an earlier edit left it scrolled to the
// caret further down (a text taller than the view).
CToolText* OpenEdit()
{
    Placed placed = FindPlacedText();
    const QRect shown = Canvas()->viewport()->rect().adjusted(10, 10, -10, -10);
    if (placed.key != nullptr && !shown.contains(placed.pixel)) {
        g_shell->Editor().ScrollBy(placed.pixel.x() - shown.center().x(), placed.pixel.y() - shown.top() - 20);
        QApplication::processEvents();
        placed = FindPlacedText();
    }
    Mouse(QEvent::MouseButtonDblClick, placed.pixel, Qt::LeftButton, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, placed.pixel, Qt::LeftButton, Qt::NoButton);
    QApplication::processEvents();
    CToolText* tool = CurrentTextTool();
    return tool != nullptr && tool->IsEditing() ? tool : nullptr;
}

void BM_KeystrokeInText(benchmark::State& state)
{
    const int lines = Prepare(state);
    if (lines == 0) return;
    CToolText* tool = OpenEdit();
    if (tool == nullptr) {
        state.SkipWithError("the text did not open for editing");
        return;
    }
    // The caret in the middle of the middle line, shown.
    CTextEditBase& edit = tool->GetEditor();
    edit.SetCaret(30, lines / 2, 0);
    edit.CollapseSelection(0);
    Canvas()->setFocus();
    Key(Qt::Key_Right);
    Repaint();
    constexpr int kPairs = 5;
    double best = 1e9;
    int64_t keys = 0;
    for (auto _ : state) {
        const double seconds = ThreadSeconds([] {
            for (int i = 0; i < kPairs; ++i) {
                Key(Qt::Key_K);
                Repaint();
                Key(Qt::Key_Backspace);
                Repaint();
            }
        });
        best = std::min(best, seconds / (2 * kPairs));
        keys += 2 * kPairs;
    }
    g_perKey[lines] = best;
    state.counters["ms_per_key"] = best * 1e3;
    if (g_perKey.count(73) != 0) state.counters["ratio_to_73"] = best / g_perKey[73];
    state.SetItemsProcessed(keys);
    Key(Qt::Key_Escape);
}
BENCHMARK(BM_KeystrokeInText)->Arg(73)->Arg(292)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LayoutOfText(benchmark::State& state)
{
    const int lines = Prepare(state);
    if (lines == 0) return;
    auto* text = static_cast<kepText*>(FindPlacedText().key->GetObject());
    double best = 1e9;
    for (auto _ : state) {
        best = std::min(best, ThreadSeconds([&] {
                            for (const auto& line : text->paragraphs)
                                for (const auto& run : line->runs) {
                                    run->Measure();
                                    run->UpdateFontMetrics();
                                }
                            text->GetEditor().RelayoutFrom(0);
                        }));
    }
    g_perLayout[lines] = best;
    state.counters["ms_per_layout"] = best * 1e3;
}
BENCHMARK(BM_LayoutOfText)->Arg(73)->Arg(292)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BeginEditOfText(benchmark::State& state)
{
    const int lines = Prepare(state);
    if (lines == 0) return;
    const Placed placed = FindPlacedText();
    TShapeEditor& ed = g_shell->Editor();
    ed.SwitchTool(kToolText);
    CToolText* tool = CurrentTextTool();
    if (tool == nullptr) {
        state.SkipWithError("no text tool");
        return;
    }
    const POINT logical = ed.ScreenToLogical(POINT{placed.pixel.x() * 20, placed.pixel.y() * 20});
    double best = 1e9;
    for (auto _ : state) {
        best = std::min(best, ThreadSeconds([&] {
                            tool->BeginEditInstance(placed.key, &logical);
                            Repaint();
                        }));
        if (!tool->IsEditing()) {
            state.SkipWithError("the text did not open for editing");
            return;
        }
        tool->CommitEdit();  // an unchanged edit ends without a step
        QApplication::processEvents();
    }
    state.counters["ms_per_open"] = best * 1e3;
    if (g_perLayout.count(lines) != 0) state.counters["ratio_to_layout"] = best / g_perLayout[lines];
}
BENCHMARK(BM_BeginEditOfText)->Arg(73)->Arg(292)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DoubleClickToEdit(benchmark::State& state)
{
    const int lines = Prepare(state);
    if (lines == 0) return;
    double best = 1e9;
    for (auto _ : state) {
        CToolText* tool = nullptr;
        best = std::min(best, ThreadSeconds([&] {
                            tool = OpenEdit();
                            Repaint();
                        }));
        if (tool == nullptr) {
            state.SkipWithError("the text did not open for editing");
            return;
        }
        Key(Qt::Key_Return);  // an unchanged edit ends without a step
        g_shell->MainFrame()->RouteCommand(ID_TOOL_FIRST + int(kToolFreeTransform));
        QApplication::processEvents();
    }
    state.counters["ms_per_open"] = best * 1e3;
    if (g_perLayout.count(lines) != 0) state.counters["ratio_to_layout"] = best / g_perLayout[lines];
}
BENCHMARK(BM_DoubleClickToEdit)->Arg(73)->Arg(292)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EndEditOfText(benchmark::State& state)
{
    const int lines = Prepare(state);
    if (lines == 0) return;
    const int64_t mode = state.range(1);
    double best = 1e9, first = -1;
    for (auto _ : state) {
        CToolText* tool = OpenEdit();
        if (tool == nullptr) {
            // A double-click the window took for two clicks: once more.
            QApplication::processEvents();
            tool = OpenEdit();
        }
        if (tool == nullptr) {
            state.SkipWithError("the text did not open for editing");
            return;
        }
        Canvas()->setFocus();
        if (mode == 0) {
            CTextEditBase& edit = tool->GetEditor();
            edit.SetCaret(30, lines / 2, 0);
            edit.CollapseSelection(0);
            Key(Qt::Key_K);
            Repaint();
        }
        const double seconds = ThreadSeconds([mode] {
            Key(mode == 0 ? Qt::Key_Return : Qt::Key_Escape);
            Repaint();
        });
        best = std::min(best, seconds);
        if (first < 0) first = seconds;
        if (tool->IsEditing()) {
            state.SkipWithError("the edit did not end");
            return;
        }
        g_shell->MainFrame()->RouteCommand(ID_TOOL_FIRST + int(kToolFreeTransform));
        QApplication::processEvents();
    }
    g_perEnd[mode][lines] = best;
    state.counters["ms_per_end"] = best * 1e3;
    state.counters["ms_first_end"] = first * 1e3;
    if (g_perEnd[mode].count(73) != 0) state.counters["ratio_to_73"] = best / g_perEnd[mode][73];
}
BENCHMARK(BM_EndEditOfText)
    ->ArgsProduct({{73, 292, 2000}, {0, 1}})
    ->ArgNames({"lines", "esc"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    RegisterEngine();
    setenv("QT_SCALE_FACTOR", "1", 1);
    return bench_qt::RunWithScratchSettings(argc, argv, [] {
        CPlindoriaAppUi shell;
        if (!shell.InitInstance(QString())) return 2;
        g_shell = &shell;
        shell.MainFrame()->resize(1366, 768);
        shell.MainFrame()->activateWindow();
        const bool shown = QTest::qWaitForWindowExposed(shell.MainFrame());
        if (shown) benchmark::RunSpecifiedBenchmarks();
        g_shell = nullptr;
        shell.MainFrame()->SetCloseWithoutAsking(true);
        shell.MainFrame()->close();
        shell.ExitInstance();
        return shown ? 0 : 3;
    });
}
