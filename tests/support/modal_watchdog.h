#pragma once
// A watchdog for tests that drive modal loops (a tool's drag, a command's wait, the
// application's own loop): once started, it ends every running modal loop when its time runs
// out and records that it had to, so that a hang fails the test instead of stopping the run.

#include <QObject>
#include <QTimer>

#include <functional>
#include <utility>

#include "platform/ui/modalinputloop.h"

class ModalWatchdog {
public:
    // also: what else the watchdog ends when it fires (the application's loop, for one).
    explicit ModalWatchdog(std::function<void()> also = {}) {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [this, also = std::move(also)] {
            fired_ = true;
            CModalInputLoop::QuitAll(CModalInputLoop::EndReason::AboutToQuit);
            if (also) also();
        });
    }
    ModalWatchdog(const ModalWatchdog&) = delete;
    ModalWatchdog& operator=(const ModalWatchdog&) = delete;

    void Start(int milliseconds = 10000) { timer_.start(milliseconds); }
    void Stop() { timer_.stop(); }
    bool Fired() const { return fired_; }

private:
    QTimer timer_;
    bool fired_ = false;
};
