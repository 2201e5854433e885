#include "compare/src/compare/replaced_blocks.h"

#include <algorithm>
#include <atomic>
#include <chrono>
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

DiffList refineBlock(const DiffMatchPatch &dmp, QString deleted, QString inserted,
                     DiffMatchPatch::Clock::time_point deadline) {
    DiffList block;
    if (!deleted.isEmpty() && !inserted.isEmpty()) {
        for (Diff &diff : dmp.diffMain(deleted, inserted, false, deadline)) {
            appendDiff(block, diff.operation, std::move(diff.text));
        }
    } else {
        appendDiff(block, Operation::delete_, std::move(deleted));
        appendDiff(block, Operation::insert, std::move(inserted));
    }
    return block;
}

void runSpread(size_t count, const std::function<void(size_t, size_t)> &work) {
    // Blocks differ in size by orders of magnitude: threads take small runs
    // of them from a shared counter rather than a fixed share each.
    constexpr size_t kRun = 32;
    const size_t threads = std::min<size_t>(std::clamp<size_t>(std::thread::hardware_concurrency(), 1, kMaxSpread),
                                            count / (2 * kRun));
    if (threads < 2) {
        for (size_t k = 0; k < count; ++k) {
            work(k, 0);
        }
        return;
    }
    std::atomic<size_t> next{0};
    std::exception_ptr failure;
    std::mutex failureMutex;
    auto drain = [&](size_t slot) {
        try {
            for (size_t from = next.fetch_add(kRun); from < count; from = next.fetch_add(kRun)) {
                const size_t to = std::min(count, from + kRun);
                for (size_t k = from; k < to; ++k) {
                    work(k, slot);
                }
            }
        } catch (...) {
            const std::lock_guard<std::mutex> lock(failureMutex);
            if (!failure) {
                failure = std::current_exception();
            }
            next.store(count);
        }
    };
    std::vector<std::thread> helpers;
    helpers.reserve(threads - 1);
    for (size_t t = 1; t < threads; ++t) {
        helpers.emplace_back(drain, t);
    }
    drain(0);
    for (std::thread &helper : helpers) {
        helper.join();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace compare::detail
