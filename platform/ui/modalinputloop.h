#pragma once
// A modal loop over one window's input: a nested event loop with an application-wide event
// filter that hands the window's input (mouse, keys, wheel, touch, tablet, input method,
// context menu) to the loop's rule and passes everything else on: other windows' input,
// paint, timers and every other event. It stands in for a mouse capture: the loop ends, as a
// capture is lost, when the window's top-level window is deactivated, the application stops
// being active, the window is hidden or the application is about to quit. Esc pressed on the
// window ends it too, after the rule has seen the key.
//
// Loops nest: an inner loop's filter runs first (Qt calls the newest filter first); ending the
// application ends every running loop. No command or other input of the window runs while a
// loop holds it; the caller decides what its rule lets through.
// Thread safety: none; GUI thread only.

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>

class QEvent;
class QEventLoop;

class CModalInputLoop final : public QObject {
    Q_OBJECT
public:
    enum class EndReason : uint8_t {
        Running,        // not ended yet
        Quit,           // Quit() without a reason: the rule finished the loop
        Escape,         // Esc pressed on the window
        Deactivated,    // the window's top-level window lost activation
        AppInactive,    // the application stopped being the active one
        WindowHidden,   // the window was hidden or destroyed
        AboutToQuit,    // the application is ending
    };
    // What the rule does with one input event addressed to the window.
    enum class Verdict : uint8_t {
        Pass,     // the window receives it as usual
        Consume,  // the loop keeps it: the window never sees it
    };
    // The rule: sees the window's input events while the loop runs (the window itself or any
    // widget inside it as receiver). It may call Quit.
    using Rule = std::function<Verdict(QWidget* receiver, QEvent* event)>;

    // The loop over `window`'s input (not owned); the rule may be empty (every input consumed).
    CModalInputLoop(QWidget* window, Rule rule, QObject* parent = nullptr);
    ~CModalInputLoop() override;

    // Runs the loop until it ends; the reason it ended. Returns at once (with the reason) when
    // the window is missing or hidden, or the application is inactive or ending. Not reentrant:
    // a loop already running returns Running.
    EndReason Exec();
    // Ends the loop (when running) with the reason; later reasons do not replace the first.
    void Quit(EndReason reason = EndReason::Quit);
    bool IsRunning() const { return running_; }
    EndReason Reason() const { return reason_; }

    // Loops running now, in this process.
    static int32_t RunningCount();
    // Ends every running loop with the reason (the application's end).
    static void QuitAll(EndReason reason);

    // True for the event types the loop treats as input.
    static bool IsInputEvent(const QEvent* event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool IsWindowOrInside(QObject* object) const;

    QPointer<QWidget> window_;
    Rule rule_;
    QEventLoop* loop_ = nullptr;  // non-owning: the nested loop on Exec's stack while it runs
    EndReason* endSlot_ = nullptr;  // non-owning: Exec's result, on its stack while it runs
    bool running_ = false;
    // The input event the rule last judged (the pointer only compared, never read), against its
    // second offer on propagation to a parent.
    struct TSeen {
        const QEvent* event = nullptr;
        int type = 0;
        uint64_t stamp = 0;
        QPointF global;
        int key = 0;
    };
    TSeen last_;
    QPointer<QWidget> lastReceiver_;
    Verdict lastVerdict_ = Verdict::Pass;
    EndReason reason_ = EndReason::Running;
};
