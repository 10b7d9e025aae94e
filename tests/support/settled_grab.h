#pragma once
// Grabs of what the window system shows, taken once it has settled: no fixed wait, so a loaded
// machine only takes more rounds.

#include <QGuiApplication>
#include <QImage>
#include <QTest>

#include <optional>

// grab() (a grab of the screen) is called, events handled between calls, until two grabs in a row
// agree; that grab. Nothing when they still differ after ceilingMs (a generous bound that only a
// broken display reaches).
template <class Grab>
std::optional<QImage> GrabWhenSettled(Grab grab, int ceilingMs = 20000) {
    QGuiApplication::processEvents();
    QImage last = grab();
    QImage now;
    const bool settled = QTest::qWaitFor(
        [&] {
            now = grab();
            if (now == last) return true;
            last = now;
            return false;
        },
        ceilingMs);
    if (!settled) return std::nullopt;
    return now;
}
