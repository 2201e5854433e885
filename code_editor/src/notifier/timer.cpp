#include "code_editor/notifier/timer.h"

#include <QTimer>

namespace code_editor {
namespace {

class QtOneShotTimer final : public OneShotTimer {
public:
    ~QtOneShotTimer() override
    {
        if (timer_ && *firing_) {
            // Destroyed from inside its own timeout: a QTimer must not be
            // deleted while it emits, so it goes at the next loop turn.
            timer_->disconnect();
            timer_->stop();
            timer_.release()->deleteLater();
        }
    }

    void start(std::chrono::milliseconds delay, std::function<void()> callback) override
    {
        if (!timer_) {
            timer_ = std::make_unique<QTimer>();
            timer_->setSingleShot(true);
            QObject::connect(timer_.get(), &QTimer::timeout, [this, firing = firing_] {
                auto cb = callback_;
                *firing = true;
                if (cb)
                    cb(); // may destroy this object: only the shared flag is touched after it
                *firing = false;
            });
        }
        callback_ = std::move(callback);
        timer_->start(delay);
    }
    void cancel() override
    {
        if (timer_)
            timer_->stop();
    }
    bool isActive() const override { return timer_ && timer_->isActive(); }

private:
    std::unique_ptr<QTimer> timer_;
    std::function<void()> callback_;
    std::shared_ptr<bool> firing_ = std::make_shared<bool>(false);
};

class QtTimerFactory final : public TimerFactory {
public:
    std::unique_ptr<OneShotTimer> create() override { return std::make_unique<QtOneShotTimer>(); }
};

} // namespace

TimerFactory& qtTimerFactory()
{
    static QtTimerFactory factory;
    return factory;
}

} // namespace code_editor
