/*
 * One pool pointer serves the process; its null state makes repeated starts or disposes no-ops.
 */
#include "veltra_edit/core/services/worker.h"

#include <memory>

namespace veltra_edit {

namespace {
std::unique_ptr<QThreadPool> processPool;
}

void WorkerPool::start() {
    if (processPool) return;
    processPool = std::make_unique<QThreadPool>();
    // Never below two: an ideal count of 8 gives 7, 1 gives 2.
    processPool->setMaxThreadCount(std::max(2, QThread::idealThreadCount() - 1));
}

void WorkerPool::dispose() {
    if (!processPool) return;
    processPool->waitForDone();
    // Null again, so a later start() builds a new pool.
    processPool.reset();
}

QThreadPool *WorkerPool::pool() { return processPool ? processPool.get() : QThreadPool::globalInstance(); }

}  // namespace veltra_edit
