// The modal input loop: nested event loop plus application-wide filter.

#include "platform/ui/modalinputloop.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QInputEvent>
#include <QKeyEvent>
#include <QPointF>

#include <algorithm>
#include <vector>

namespace {

// The loops running now, innermost last.
std::vector<CModalInputLoop*>& Running()
{
    static std::vector<CModalInputLoop*> loops;
    return loops;
}

}  // namespace

CModalInputLoop::CModalInputLoop(QWidget* window, Rule rule, QObject* parent)
    : QObject(parent), window_(window), rule_(std::move(rule))
{
}

CModalInputLoop::~CModalInputLoop()
{
    // Destroyed while it runs (by its own rule, or a window it belongs to): the nested loop
    // ends, and Exec returns the reason without touching this object again.
    if (running_) {
        Quit(EndReason::Quit);
        if (endSlot_ != nullptr)
            *endSlot_ = reason_;
    }
    auto& loops = Running();
    loops.erase(std::remove(loops.begin(), loops.end(), this), loops.end());
}

bool CModalInputLoop::IsInputEvent(const QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
    case QEvent::NativeGesture:
    case QEvent::Gesture:
        return true;
    default:
        return false;
    }
}

int32_t CModalInputLoop::RunningCount() { return static_cast<int32_t>(Running().size()); }

void CModalInputLoop::QuitAll(EndReason reason)
{
    // A copy: quitting a loop never starts another, but stay safe against the list changing.
    const std::vector<CModalInputLoop*> loops = Running();
    for (CModalInputLoop* loop : loops)
        loop->Quit(reason);
}

CModalInputLoop::EndReason CModalInputLoop::Exec()
{
    if (running_)
        return EndReason::Running;
    reason_ = EndReason::Running;
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (app == nullptr || QCoreApplication::closingDown())
        return reason_ = EndReason::AboutToQuit;
    if (window_ == nullptr || !window_->isVisible())
        return reason_ = EndReason::WindowHidden;
    if (QGuiApplication::applicationState() != Qt::ApplicationActive)
        return reason_ = EndReason::AppInactive;

    // One connection per run, for every running loop: the first loop ever run hooks the
    // application-wide ends.
    static bool hooked = false;
    if (!hooked) {
        hooked = true;
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { QuitAll(EndReason::AboutToQuit); });
        QObject::connect(app, &QGuiApplication::applicationStateChanged, app, [](Qt::ApplicationState state) {
            if (state != Qt::ApplicationActive)
                QuitAll(EndReason::AppInactive);
        });
    }

    QEventLoop loop;
    loop_ = &loop;
    last_ = TSeen{};
    running_ = true;
    EndReason endedBy = EndReason::Running;
    endSlot_ = &endedBy;
    const QPointer<CModalInputLoop> alive(this);
    Running().push_back(this);
    app->installEventFilter(this);
    loop.exec(QEventLoop::AllEvents);
    if (alive == nullptr)
        return endedBy;  // destroyed meanwhile (its filter went with it)
    endSlot_ = nullptr;
    app->removeEventFilter(this);
    auto& loops = Running();
    loops.erase(std::remove(loops.begin(), loops.end(), this), loops.end());
    running_ = false;
    loop_ = nullptr;
    // Left without Quit: the application's exit ends every event loop (and a loop started after
    // it returns at once).
    if (reason_ == EndReason::Running)
        reason_ = EndReason::AboutToQuit;
    return reason_;
}

void CModalInputLoop::Quit(EndReason reason)
{
    if (!running_)
        return;
    if (reason_ == EndReason::Running)
        reason_ = reason;
    if (loop_ != nullptr)
        loop_->exit(0);
}

bool CModalInputLoop::IsWindowOrInside(QObject* object) const
{
    if (window_ == nullptr || object == nullptr || !object->isWidgetType())
        return false;
    const auto* w = static_cast<QWidget*>(object);
    return w == window_ || window_->isAncestorOf(w);
}

bool CModalInputLoop::eventFilter(QObject* watched, QEvent* event)
{
    if (!running_ || reason_ != EndReason::Running)
        return false;  // ended: the rest of this pass goes on as usual
    if (window_ == nullptr) {
        Quit(EndReason::WindowHidden);
        return false;
    }
    switch (event->type()) {
    case QEvent::WindowDeactivate:
        if (watched == window_->window())
            Quit(EndReason::Deactivated);
        return false;
    case QEvent::Hide:
        if (IsWindowOrInside(watched) || watched == window_->window())
            Quit(EndReason::WindowHidden);
        return false;
    case QEvent::Quit:
        Quit(EndReason::AboutToQuit);
        return false;
    default:
        break;
    }
    if (!IsInputEvent(event) || !IsWindowOrInside(watched))
        return false;
    auto* receiver = static_cast<QWidget*>(watched);
    // Qt offers an input event the receiver ignored to its parents, as a copy: the same type,
    // time and screen position (or key) going to a parent of the last receiver is the same
    // event. The rule sees it once, at the first (innermost) receiver; the parents get the
    // verdict it gave.
    TSeen seen{event, event->type(), 0, QPointF(), 0};
    if (event->isInputEvent()) {
        const auto* input = static_cast<const QInputEvent*>(event);
        seen.stamp = input->timestamp();
        if (event->isPointerEvent())
            seen.global = static_cast<const QPointerEvent*>(event)->points().isEmpty()
                              ? QPointF()
                              : static_cast<const QPointerEvent*>(event)->points().first().globalPosition();
        else if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease ||
                 event->type() == QEvent::ShortcutOverride)
            seen.key = static_cast<const QKeyEvent*>(event)->key();
    }
    const bool sameEvent = event->isInputEvent()
                               ? seen.type == last_.type && seen.stamp == last_.stamp && seen.global == last_.global &&
                                     seen.key == last_.key
                               : seen.event == last_.event && seen.type == last_.type;
    if (sameEvent && lastReceiver_ != nullptr && receiver != lastReceiver_ && receiver->isAncestorOf(lastReceiver_))
        return lastVerdict_ == Verdict::Consume;
    Verdict verdict = Verdict::Consume;
    if (rule_) {
        // The rule may end or even destroy this loop: it runs from a copy, and nothing of the
        // loop is touched afterwards when it is gone.
        const Rule rule = rule_;
        const QPointer<CModalInputLoop> alive(this);
        verdict = rule(receiver, event);
        if (alive == nullptr)
            return verdict == Verdict::Consume;
    }
    last_ = seen;
    lastReceiver_ = receiver;
    lastVerdict_ = verdict;
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
        Quit(EndReason::Escape);
    return verdict == Verdict::Consume;
}
