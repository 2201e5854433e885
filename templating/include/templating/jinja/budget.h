#pragma once

// What bounds one render besides its time: the stop token, the memory its
// values and buffers hold, and the stack its recursion uses. A render runs
// on one thread; Environment::render installs a RenderGuard for that thread,
// and everything the engine does on it (printing a value, building a list,
// a filter's loop) reaches the guard through RenderGuard::current() without
// the renderer being passed along. Outside a render (a caller building the
// context) there is no guard: nothing is counted and nothing is stopped.

#include <atomic>
#include <cstdint>
#include <memory>

namespace templating::jinja {

// Bytes held by the values and buffers of one render. Containers charge it
// when they are made and release it when they die, so it counts what is held
// now, not what was ever allocated. Shared by the values it counts, so a
// value that outlives its render releases into a live counter.
class MemoryBudget {
public:
    explicit MemoryBudget(std::int64_t cap) : _cap(cap) {}

    // Throws TemplateError ("memory limit exceeded ...") when the render
    // would hold more than the cap; nothing is charged then.
    void charge(std::int64_t bytes);
    void release(std::int64_t bytes) { _used.fetch_sub(bytes, std::memory_order_relaxed); }
    // Throws as charge() would, without charging: for work that knows its
    // size before it allocates.
    void require(std::int64_t bytes) const;
    std::int64_t used() const { return _used.load(std::memory_order_relaxed); }
    std::int64_t cap() const { return _cap; }

private:
    std::atomic<std::int64_t> _used{0};
    std::int64_t _cap;
};

class RenderGuard {
public:
    // `stop` may be null. `maxText` bounds a text made in one piece (a value
    // printed). `stackBytes` is how much of the thread's stack the render may
    // use (0: a share of what the thread has, measured now).
    RenderGuard(const std::atomic<bool> *stop, std::int64_t memoryCap, std::int64_t maxText, std::int64_t stackBytes = 0);
    ~RenderGuard();
    RenderGuard(const RenderGuard &) = delete;
    RenderGuard &operator=(const RenderGuard &) = delete;

    // The guard of the render running on this thread, or null.
    static RenderGuard *current();

    // Throws RenderCancelled once the stop token is set.
    void checkStop() const {
        if (_stop && _stop->load(std::memory_order_relaxed)) throwCancelled();
    }
    // Throws TemplateError("maximum recursion depth exceeded") when the
    // stack in use passes the render's share; called by every recursion.
    void checkStack() const;
    const std::shared_ptr<MemoryBudget> &budget() const { return _budget; }
    std::int64_t maxText() const { return _maxText; }

private:
    [[noreturn]] static void throwCancelled();
    const std::atomic<bool> *_stop;
    std::shared_ptr<MemoryBudget> _budget;
    std::int64_t _maxText;
    std::uintptr_t _stackBase;
    std::uintptr_t _stackLimit;
    RenderGuard *_previous;
};

// Shorthands that do nothing outside a render.
inline void pollStop() {
    if (RenderGuard *g = RenderGuard::current()) g->checkStop();
}
inline void checkStack() {
    if (RenderGuard *g = RenderGuard::current()) g->checkStack();
}
inline void requireMemory(std::int64_t bytes) {
    if (RenderGuard *g = RenderGuard::current()) g->budget()->require(bytes);
}
// Before a built-in makes a text of `units` UTF-16 code units: sees the
// stop, and fails as the text cap ("output too large") or the memory cap
// would once the text were made, so that nothing allocates a text the render
// could never keep.
void requireText(std::int64_t units);

// While alive, nothing made on this thread is counted or stopped: for work
// whose results outlive the render (templates parsed for the loader's cache).
class WithoutRenderGuard {
public:
    WithoutRenderGuard();
    ~WithoutRenderGuard();
    WithoutRenderGuard(const WithoutRenderGuard &) = delete;
    WithoutRenderGuard &operator=(const WithoutRenderGuard &) = delete;

private:
    RenderGuard *_saved;
};

}  // namespace templating::jinja
