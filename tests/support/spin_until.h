// Runs the Qt event loop until `done` holds or `ms` have passed; false on time-out.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <functional>

namespace quendal::testing {

inline bool SpinUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

}  // namespace quendal::testing
