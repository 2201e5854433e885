#pragma once

// Splitting one large piece of work of the simulation (the tool path of a
// long program, the picture of a million moves) over a few cores.
//
// Threads of their own rather than Qt's global pool: the callers already
// run on that pool (the view's render) or on a run's worker, and waiting
// there for pool tasks could wait for a thread that never comes free.

#include <algorithm>
#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

namespace veltra_edit::simulation {

// How many parts a large job is cut into: a few, never more than the cores.
inline int parallelParts() {
    constexpr unsigned most = 4;
    return int(std::clamp(std::thread::hardware_concurrency(), 1u, most));
}

// Calls part(0) .. part(parts - 1), part 0 on the calling thread and each
// other on a thread of its own, and returns when all have returned. An
// exception of a part is raised here after all have ended; of several, the
// one of the lowest part, so a job cut in order reports what a run in one
// piece would have met first.
template <class Part>
void runParts(int parts, Part part) {
    std::vector<std::exception_ptr> errors(size_t(std::max(parts, 1)));
    auto guarded = [&](int i) {
        try {
            part(i);
        } catch (...) {
            errors[size_t(i)] = std::current_exception();
        }
    };
    std::vector<std::thread> helpers;
    helpers.reserve(errors.size());
    try {
        for (int i = 1; i < parts; ++i) helpers.emplace_back(guarded, i);
    } catch (...) {
        // No thread to be had: the parts not started run here instead.
        for (int i = int(helpers.size()) + 1; i < parts; ++i) guarded(i);
    }
    guarded(0);
    for (std::thread &t : helpers) t.join();
    for (const std::exception_ptr &e : errors)
        if (e) std::rethrow_exception(e);
}

}  // namespace veltra_edit::simulation
