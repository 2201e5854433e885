/*
 * Runs one-shot timers on a clock that moves only when advance is called. Starting a timer queues
 * it under its due time and a rising sequence number, so timers due together fire in the order
 * they were started. A flag shared with the factory lets a timer be cancelled after the factory is
 * gone.
 */
#include "code_editor/notifier/manual_timer.h"

namespace code_editor {

class ManualTimerFactory::Timer final : public OneShotTimer {
public:
    explicit Timer(ManualTimerFactory* owner) : owner_(owner), ownerAlive_(owner->alive_) {}
    ~Timer() override { cancel(); }

    void start(std::chrono::milliseconds delay, std::function<void()> callback) override
    {
        cancel();
        callback_ = std::move(callback);
        key_ = {owner_->now_ + delay, ++owner_->sequence_};
        owner_->queue_.emplace(key_, Armed{this});
        armed_ = true;
    }
    void cancel() override
    {
        if (armed_ && *ownerAlive_)
            owner_->queue_.erase(key_);
        armed_ = false;
    }
    bool isActive() const override { return armed_; }

    void fire()
    {
        armed_ = false;
        // Copied because the callback may restart or destroy this timer.
        auto cb = callback_;
        if (cb)
            cb();
    }

private:
    ManualTimerFactory* owner_;
    std::shared_ptr<bool> ownerAlive_;
    std::function<void()> callback_;
    std::pair<std::chrono::milliseconds, std::uint64_t> key_{};
    bool armed_ = false;
};

ManualTimerFactory::ManualTimerFactory() : alive_(std::make_shared<bool>(true)) {}

ManualTimerFactory::~ManualTimerFactory()
{
    *alive_ = false;
}

std::unique_ptr<OneShotTimer> ManualTimerFactory::create()
{
    return std::make_unique<Timer>(this);
}

void ManualTimerFactory::advance(std::chrono::milliseconds by)
{
    const auto target = now_ + by;
    // The front is read anew on each pass and now_ is set to the due time before firing, so a 10
    // ms timer that restarts itself fires three times in advance(30 ms).
    while (!queue_.empty() && queue_.begin()->first.first <= target) {
        auto it = queue_.begin();
        now_ = it->first.first;
        Timer* t = it->second.timer;
        queue_.erase(it);
        t->fire();
    }
    now_ = target;
}

int ManualTimerFactory::pendingCount() const
{
    return static_cast<int>(queue_.size());
}

} // namespace code_editor
