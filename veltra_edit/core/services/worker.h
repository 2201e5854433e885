#pragma once

// The background worker pool and its entry `executeWorker`.
//
// Contract: the function and its argument are values handed to a worker;
// they must not share state with the UI thread (give copies, get values
// back). Awaiting the returned future with QCoro resumes on the awaiting
// thread, so results arrive on the UI thread. `cancel()` on the future drops
// a job that has not started yet; a running job runs to its end.

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent>

#include <utility>

namespace veltra_edit {

class WorkerPool {
public:
    // Started by the start-up, disposed by the shut-down (waits for running
    // jobs). Jobs queued before start or after dispose use Qt's global pool,
    // so no caller ever waits forever.
    static void start();
    static void dispose();
    static QThreadPool *pool();
};

template <class F, class A>
auto executeWorker(F function, A args) -> QFuture<std::invoke_result_t<F, A>> {
    return QtConcurrent::run(WorkerPool::pool(), [function = std::move(function), args = std::move(args)]() mutable {
        return function(std::move(args));
    });
}

}  // namespace veltra_edit
