#pragma once

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace code_editor {

// Runs work(task) for every task in [0, count) on up to `threads` threads,
// this one among them, and returns when all are done. Each thread takes the
// next task still to do, so on a loaded machine a thread that gets little
// CPU holds up one task, not its share of them; and a thread the system
// refuses to start (a process at its limit) leaves its tasks to the others
// rather than failing the whole. `work` must not throw: the other threads
// use the caller's state until they are joined.
template <typename Work>
void runSideBySide(int count, int threads, Work work)
{
    std::atomic<int> next{0};
    const auto run = [&] {
        for (int task = next.fetch_add(1); task < count; task = next.fetch_add(1))
            work(task);
    };
    std::vector<std::thread> started;
    const int extra = std::max(0, std::min(threads, count) - 1);
    started.reserve(static_cast<std::size_t>(extra));
    for (int i = 0; i < extra; ++i) {
        try {
            started.emplace_back(run);
        } catch (const std::system_error&) {
            break;
        }
    }
    run();
    for (std::thread& t : started)
        t.join();
}

// The threads a whole-file task (a read, a decode) uses: the processor's,
// at most eight.
inline int fileWorkThreads()
{
    return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 8);
}

} // namespace code_editor
