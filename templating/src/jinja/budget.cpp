#include "templating/jinja/budget.h"

#include "templating/jinja/error.h"

#include <algorithm>

#if defined(__linux__)
#include <pthread.h>
#elif defined(_WIN32)
#include <windows.h>
#endif

namespace templating::jinja {

namespace {

thread_local RenderGuard *currentGuard = nullptr;

std::uintptr_t frameAddress() {
#if defined(__GNUC__) || defined(__clang__)
    // The real frame, also when a sanitizer keeps locals on a heap stack.
    return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
#else
    volatile char marker = 0;
    return reinterpret_cast<std::uintptr_t>(&marker);
#endif
}

// Bytes of stack left below `here` on this thread (stacks grow down on every
// platform we build for); a modest guess where the system cannot tell.
std::int64_t stackRoomBelow(std::uintptr_t here) {
#if defined(__linux__)
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        void *low = nullptr;
        size_t size = 0;
        const bool ok = pthread_attr_getstack(&attr, &low, &size) == 0;
        pthread_attr_destroy(&attr);
        const auto lowAddress = reinterpret_cast<std::uintptr_t>(low);
        if (ok && here > lowAddress) return std::int64_t(here - lowAddress);
    }
#elif defined(_WIN32)
    ULONG_PTR low = 0, high = 0;
    GetCurrentThreadStackLimits(&low, &high);
    if (here > low) return std::int64_t(here - low);
#endif
    return 512 * 1024;
}

}  // namespace

static QString memoryMessage(std::int64_t cap) {
    return QStringLiteral("memory limit exceeded: the template needs more than %1 MiB").arg(cap / (1024 * 1024));
}

void MemoryBudget::charge(std::int64_t bytes) {
    const std::int64_t now = _used.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    if (bytes > 0 && now > _cap) {
        _used.fetch_sub(bytes, std::memory_order_relaxed);
        throw TemplateError(memoryMessage(_cap));
    }
}

void MemoryBudget::require(std::int64_t bytes) const {
    if (bytes > _cap - used()) throw TemplateError(memoryMessage(_cap));
}

RenderGuard::RenderGuard(const std::atomic<bool> *stop, std::int64_t memoryCap, std::int64_t maxText, std::int64_t stackBytes)
    : _stop(stop), _budget(std::make_shared<MemoryBudget>(memoryCap)), _maxText(maxText), _stackBase(frameAddress()), _previous(currentGuard) {
    // Half of what is left: the other half serves the work between two
    // checks (a filter, the sanitizers, freeing a deeply nested value).
    const std::int64_t room = stackBytes > 0 ? stackBytes : std::min<std::int64_t>(stackRoomBelow(_stackBase) / 2, 64 << 20);
    _stackLimit = _stackBase - std::uintptr_t(room);
    currentGuard = this;
}

RenderGuard::~RenderGuard() { currentGuard = _previous; }

RenderGuard *RenderGuard::current() { return currentGuard; }

void requireText(std::int64_t units) {
    RenderGuard *g = currentGuard;
    if (!g) return;
    g->checkStop();
    if (units > g->maxText()) throw TemplateError(QStringLiteral("output too large"));
    g->budget()->require(units * 2);
}

void RenderGuard::checkStack() const {
    if (frameAddress() < _stackLimit) throw TemplateError(QStringLiteral("maximum recursion depth exceeded"));
}

void RenderGuard::throwCancelled() { throw RenderCancelled(); }

WithoutRenderGuard::WithoutRenderGuard() : _saved(currentGuard) { currentGuard = nullptr; }

WithoutRenderGuard::~WithoutRenderGuard() { currentGuard = _saved; }

}  // namespace templating::jinja
