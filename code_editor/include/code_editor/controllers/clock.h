#pragma once

#include <chrono>

namespace code_editor {

// A monotonic clock in milliseconds: click counting compares press times.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::chrono::milliseconds now() const = 0;
};

// std::chrono::steady_clock; process-wide and stateless.
const Clock& steadyClock();

// A clock that moves only when told (tests, the script driver).
class FakeClock final : public Clock {
public:
    std::chrono::milliseconds now() const override { return now_; }
    void advance(std::chrono::milliseconds by) { now_ += by; }

private:
    std::chrono::milliseconds now_{1'000'000};
};

} // namespace code_editor
