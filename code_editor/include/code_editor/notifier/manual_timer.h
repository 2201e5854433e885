#pragma once

#include "code_editor/notifier/timer.h"

#include <chrono>
#include <map>
#include <memory>

namespace code_editor {

// A deterministic clock and timer factory for headless tests and the script
// driver: time only moves through advance(), and due timers fire in order of
// their deadline (then of arming). Must outlive the timers it made.
class ManualTimerFactory final : public TimerFactory {
public:
    ManualTimerFactory();
    ~ManualTimerFactory() override;

    std::unique_ptr<OneShotTimer> create() override;

    std::chrono::milliseconds now() const { return now_; }
    // Moves time forward by `by`, firing every timer that falls due,
    // including timers armed by the callbacks themselves.
    void advance(std::chrono::milliseconds by);
    // Fires what is due now (the "end of the current event" for zero delays).
    void runDue() { advance(std::chrono::milliseconds(0)); }
    int pendingCount() const;

private:
    class Timer;
    friend class Timer;
    struct Armed {
        Timer* timer;
    };
    std::chrono::milliseconds now_{0};
    std::uint64_t sequence_ = 0;
    // key: (deadline, arming sequence)
    std::map<std::pair<std::chrono::milliseconds, std::uint64_t>, Armed> queue_;
    std::shared_ptr<bool> alive_;
};

} // namespace code_editor
