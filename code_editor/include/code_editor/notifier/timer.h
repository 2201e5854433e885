#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace code_editor {

// A one-shot timer on the owner's event loop. start() (re)arms it; a
// callback never runs after cancel() or after the timer is destroyed.
class OneShotTimer {
public:
    virtual ~OneShotTimer() = default;
    virtual void start(std::chrono::milliseconds delay, std::function<void()> callback) = 0;
    virtual void cancel() = 0;
    virtual bool isActive() const = 0;
};

class TimerFactory {
public:
    virtual ~TimerFactory() = default;
    virtual std::unique_ptr<OneShotTimer> create() = 0;
};

// QTimer-backed timers. The QTimer is made on the first start(), so it lives
// in the thread that schedules (the UI thread), not in the thread that built
// the document. Process-wide and stateless.
TimerFactory& qtTimerFactory();

} // namespace code_editor
