#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <vector>

namespace dncsdk {

// A one-shot completion that any number of coroutines can await; made on the
// event loop and completed there. Waiters are resumed in the completing call,
// in the order they began to wait. Copies share one state, so a waiter never
// outlives what it waits on.
class Completion {
public:
    struct State {
        bool done = false;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
    };

    Completion() : _state(std::make_shared<State>()) {}

    bool isDone() const { return _state->done; }
    void complete() { _finish(nullptr); }
    void fail(std::exception_ptr error) { _finish(std::move(error)); }

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> h) { state->waiters.push_back(h); }
        void await_resume() const {
            if (state->error) {
                std::rethrow_exception(state->error);
            }
        }
    };
    Awaiter operator co_await() const { return Awaiter{_state}; }

private:
    void _finish(std::exception_ptr error) {
        if (_state->done) {
            return;
        }
        _state->done = true;
        _state->error = std::move(error);
        auto waiters = std::move(_state->waiters);
        auto keep = _state;
        for (auto h : waiters) {
            h.resume();
        }
    }
    std::shared_ptr<State> _state;
};

} // namespace dncsdk
