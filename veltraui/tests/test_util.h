#pragma once

#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

namespace veltraui::testing {

// Turns the event loop until `done` holds; fails the test instead of hanging
// when it does not within `timeoutMs`.
template <class Pred>
bool spinUntil(Pred done, int timeoutMs = 15000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) {
            ADD_FAILURE() << "watchdog: condition not met within " << timeoutMs << " ms";
            return false;
        }
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

inline void spinFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Collects a task's result as it completes, with a watchdog on waiting.
template <class T>
struct Pending {
    std::shared_ptr<std::optional<T>> value = std::make_shared<std::optional<T>>();
    bool ready() const { return value->has_value(); }
    T wait(int timeoutMs = 15000) {
        spinUntil([this] { return ready(); }, timeoutMs);
        return value->value_or(T{});
    }
};

template <class T>
Pending<T> start(QCoro::Task<T> task) {
    Pending<T> p;
    auto slot = p.value;
    task.then([slot](T v) { *slot = std::move(v); },
              [](const std::exception &e) { ADD_FAILURE() << "task failed: " << e.what(); });
    return p;
}

inline Pending<bool> startVoid(QCoro::Task<void> task) {
    Pending<bool> p;
    auto slot = p.value;
    task.then([slot] { *slot = true; }, [](const std::exception &e) { ADD_FAILURE() << "task failed: " << e.what(); });
    return p;
}

}  // namespace veltraui::testing
