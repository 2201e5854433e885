#include "compare/src/compare/replaced_blocks.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace compare::detail {

DiffMatchPatch::Clock::time_point refineDeadline(double seconds) {
    return seconds > 0 ? DiffMatchPatch::Clock::now() + std::chrono::milliseconds(qint64(seconds * 1000))
                       : DiffMatchPatch::Clock::now() + std::chrono::hours(24 * 365);
}

void appendDiff(DiffList &diffs, Operation operation, QString text) {
    if (text.isEmpty()) {
        return;
    }
    if (!diffs.empty() && diffs.back().operation == operation) {
        diffs.back().text += text;
    } else {
        diffs.push_back(Diff{operation, std::move(text)});
    }
}

RefinedBlock refineBlock(const DiffMatchPatch &dmp, QString deleted, QString inserted,
                         DiffMatchPatch::Clock::time_point deadline) {
    RefinedBlock block{std::move(deleted), std::move(inserted), {}};
    auto append = [&block](Operation operation, int length) {
        if (length == 0) {
            return;
        }
        if (!block.spans.empty() && block.spans.back().operation == operation) {
            block.spans.back().length += length;
        } else {
            block.spans.push_back(DiffSpan{operation, length});
        }
    };
    if (!block.deleted.isEmpty() && !block.inserted.isEmpty()) {
        for (const DiffSpan &span : dmp.diffSpans(block.deleted, block.inserted, false, deadline)) {
            append(span.operation, span.length);
        }
    } else {
        append(Operation::delete_, int(block.deleted.size()));
        append(Operation::insert, int(block.inserted.size()));
    }
    return block;
}

std::vector<ReplacedBlock> replacedBlocks(const LineChanges &changes) {
    std::vector<ReplacedBlock> blocks;
    forEachBlock(
        changes, nullptr, [](size_t, size_t, size_t) {},
        [&blocks](const ReplacedBlock &block) { blocks.push_back(block); });
    return blocks;
}

namespace {

// The threads of offload: each waits for the next task, for as long as the
// process runs (so it is never joined, and never destroyed).
class HelperThreads {
public:
    static HelperThreads &instance() {
        static HelperThreads *threads = new HelperThreads;
        return *threads;
    }

    void post(std::function<void()> task) {
        std::unique_lock<std::mutex> lock(_mutex);
        _tasks.push_back(std::move(task));
        if (_tasks.size() <= _idle) {
            lock.unlock();
            _posted.notify_one();
            return;
        }
        // A thread for every task that no free thread will take; counted
        // free from now on, so that the tasks posted before it runs do not
        // start a thread each.
        ++_idle;
        lock.unlock();
        std::thread([this] { _serve(); }).detach();
    }

private:
    void _serve() {
        std::unique_lock<std::mutex> lock(_mutex);
        while (true) {
            _posted.wait(lock, [this] { return !_tasks.empty(); });
            std::function<void()> task = std::move(_tasks.front());
            _tasks.pop_front();
            --_idle;
            lock.unlock();
            task();
            task = nullptr;
            lock.lock();
            ++_idle;
        }
    }

    std::mutex _mutex;
    std::condition_variable _posted;
    std::deque<std::function<void()>> _tasks;
    // Threads waiting for a task, or about to.
    size_t _idle = 0;
};

// Blocks a thread takes at a time.
constexpr size_t kRun = 32;
// How long the ordered pass waits for a helper's block without giving up
// its core.
constexpr int kSpinMicroseconds = 2000;
// Blocks released between two wake-ups of the helpers waiting for room.
constexpr size_t kWake = BuildAhead::kWindow / 4;
static_assert(kWake >= kRun * kMaxSpread, "a wake-up makes room for a run of every helper");

} // namespace

// The counters are atomics, read without a lock on every block; the mutex
// and the conditions only serve a thread that has to wait, which a pass
// whose helpers keep ahead seldom does.
struct BuildAhead::Shared {
    size_t count = 0;
    std::function<void(size_t, size_t)> work;
    // The first block no thread has taken yet: runs are taken in order.
    std::atomic<size_t> next{0};
    // Blocks [0, released) have been taken by the ordered pass.
    std::atomic<size_t> released{0};
    // Per place of the window: k + 1 once block k is built there.
    std::unique_ptr<std::atomic<size_t>[]> built;
    // Per block: whether a thread has taken it. A run is taken block by
    // block, so that the ordered pass can build a block of a helper's run
    // that the helper has not come to (see take).
    std::unique_ptr<std::atomic<bool>[]> claimed;
    std::atomic<bool> stop{false};
    std::exception_ptr failure;

    std::mutex mutex;
    // The ordered pass waits for a block: told when one is built.
    std::condition_variable blockBuilt;
    std::atomic<bool> passWaiting{false};
    // Helpers wait for room in the window: told when a block is released.
    std::condition_variable roomMade;
    std::atomic<int> helpersWaiting{0};
    // Helpers at work, under the mutex: one that starts after the pass
    // stopped does nothing, and the pass ends once none is at work.
    int helping = 0;
    std::condition_variable helpersDone;
};

void offload(std::function<void()> task) { HelperThreads::instance().post(std::move(task)); }

void shareOut(size_t count, size_t helpers, const std::function<void(size_t)> &work) {
    // Outlives the call: a helper that starts late reads the counters only.
    struct Parts {
        size_t count = 0;
        const std::function<void(size_t)> *work = nullptr;
        std::atomic<size_t> next{0};
        std::atomic<size_t> done{0};
        std::mutex mutex;
        std::exception_ptr failure;

        void run() {
            for (size_t k = next.fetch_add(1); k < count; k = next.fetch_add(1)) {
                try {
                    (*work)(k);
                } catch (...) {
                    const std::lock_guard<std::mutex> lock(mutex);
                    if (!failure) {
                        failure = std::current_exception();
                    }
                }
                // The caller may return as soon as the count is reached:
                // nothing of the call is touched after it.
                if (done.fetch_add(1) + 1 == count) {
                    done.notify_all();
                }
            }
        }
    };
    if (count == 0) {
        return;
    }
    const auto parts = std::make_shared<Parts>();
    parts->count = count;
    parts->work = &work;
    for (size_t h = 0; h < std::min(helpers, count - 1); ++h) {
        offload([parts] { parts->run(); });
    }
    parts->run();
    for (size_t done = parts->done.load(); done < count; done = parts->done.load()) {
        parts->done.wait(done);
    }
    if (parts->failure) {
        std::rethrow_exception(parts->failure);
    }
}

BuildAhead::BuildAhead(size_t count, std::function<void(size_t, size_t)> work) : _shared(std::make_shared<Shared>()) {
    Shared &shared = *_shared;
    shared.count = count;
    shared.work = std::move(work);
    const size_t places = std::min(count, kWindow);
    shared.built = std::make_unique<std::atomic<size_t>[]>(places);
    for (size_t k = 0; k < places; ++k) {
        shared.built[k].store(0, std::memory_order_relaxed);
    }
    shared.claimed = std::make_unique<std::atomic<bool>[]>(count);
    for (size_t k = 0; k < count; ++k) {
        shared.claimed[k].store(false, std::memory_order_relaxed);
    }
    // Too few blocks to be worth a thread: the ordered pass builds them all.
    const size_t threads =
        std::min<size_t>(std::clamp<size_t>(std::thread::hardware_concurrency(), 1, kMaxSpread), count / (2 * kRun));
    for (size_t slot = 1; slot < threads; ++slot) {
        offload([shared = _shared, slot] {
            {
                const std::lock_guard<std::mutex> lock(shared->mutex);
                if (shared->stop.load()) {
                    return;
                }
                ++shared->helping;
            }
            _help(*shared, slot);
            {
                const std::lock_guard<std::mutex> lock(shared->mutex);
                --shared->helping;
            }
            shared->helpersDone.notify_all();
        });
    }
}

BuildAhead::~BuildAhead() {
    std::unique_lock<std::mutex> lock(_shared->mutex);
    _shared->stop.store(true);
    _shared->roomMade.notify_all();
    _shared->helpersDone.wait(lock, [this] { return _shared->helping == 0; });
}

// Takes the next run and builds it; false when there is none left or the
// pass is stopping. A helper's failure stops the pass; the caller's own
// goes to it.
bool BuildAhead::_runNext(Shared &shared, size_t slot) {
    const size_t from = shared.next.fetch_add(kRun);
    if (from >= shared.count) {
        return false;
    }
    const size_t to = std::min(shared.count, from + kRun);
    if (slot != 0 && to > shared.released.load() + kWindow) {
        // The window is full: wait for the ordered pass to release blocks.
        std::unique_lock<std::mutex> lock(shared.mutex);
        shared.helpersWaiting.fetch_add(1);
        shared.roomMade.wait(lock, [&] { return shared.stop.load() || to + kWake <= shared.released.load() + kWindow; });
        shared.helpersWaiting.fetch_sub(1);
    }
    for (size_t k = from; k < to; ++k) {
        if (shared.stop.load(std::memory_order_relaxed)) {
            return false;
        }
        _build(shared, k, slot);
    }
    return true;
}

void BuildAhead::_build(Shared &shared, size_t k, size_t slot) {
    if (shared.claimed[k].exchange(true)) {
        return;
    }
    shared.work(k, slot);
    shared.built[k % kWindow].store(k + 1);
    if (slot != 0 && shared.passWaiting.load()) {
        // Under the lock, so that the pass is either still to check the
        // block or already waiting to be told.
        const std::lock_guard<std::mutex> lock(shared.mutex);
        shared.blockBuilt.notify_one();
    }
}

void BuildAhead::_help(Shared &shared, size_t slot) {
    try {
        while (_runNext(shared, slot)) {
        }
    } catch (...) {
        {
            const std::lock_guard<std::mutex> lock(shared.mutex);
            if (!shared.failure) {
                shared.failure = std::current_exception();
            }
            shared.stop.store(true);
        }
        shared.blockBuilt.notify_one();
        shared.roomMade.notify_all();
    }
}

void BuildAhead::take(size_t k) {
    Shared &shared = *_shared;
    std::atomic<size_t> &place = shared.built[k % kWindow];
    const auto spinUntil = std::chrono::steady_clock::now() + std::chrono::microseconds(kSpinMicroseconds);
    while (place.load() != k + 1) {
        if (shared.next.load() <= k) {
            // No helper has come to the block's run: it is built here.
            _runNext(shared, 0);
            continue;
        }
        if (!shared.claimed[k].load()) {
            // A helper has the run but not yet the block: on a loaded
            // machine it may have been without a core for milliseconds,
            // and the pass waits only for a block being built.
            _build(shared, k, 0);
            continue;
        }
        // While a helper builds the block, the pass builds the next one no
        // thread has taken, if there is room for it.
        size_t ahead = shared.next.load();
        if (ahead < std::min(shared.count, k + kWindow)
            && shared.next.compare_exchange_strong(ahead, ahead + 1)) {
            _build(shared, ahead, 0);
            continue;
        }
        if (shared.stop.load()) {
            break;
        }
        if (std::chrono::steady_clock::now() < spinUntil) {
            // Keeps the core: a thread that sleeps may wait as long for one
            // again as the block takes.
            std::this_thread::yield();
            continue;
        }
        std::unique_lock<std::mutex> lock(shared.mutex);
        shared.passWaiting.store(true);
        shared.blockBuilt.wait(lock, [&] { return place.load() == k + 1 || shared.stop.load(); });
        shared.passWaiting.store(false);
        if (place.load() != k + 1) {
            break;
        }
    }
    if (place.load() != k + 1) {
        const std::lock_guard<std::mutex> lock(shared.mutex);
        if (shared.failure) {
            std::rethrow_exception(shared.failure);
        }
    }
}

void BuildAhead::release(size_t k) {
    Shared &shared = *_shared;
    shared.released.store(k + 1);
    // Helpers that found the window full are woken once a quarter of it is
    // free, which is room for a run each: waking them run by run costs the
    // ordered pass, the bound of a pair with many blocks, a wake-up per run.
    if ((k + 1) % kWake == 0 && shared.helpersWaiting.load() > 0) {
        const std::lock_guard<std::mutex> lock(shared.mutex);
        shared.roomMade.notify_all();
    }
}

} // namespace compare::detail
