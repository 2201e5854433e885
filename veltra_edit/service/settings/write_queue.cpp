/*
 * A save runs as a coroutine that hands path and bytes to the pool's worker, waits for the answer
 * and turns a non-empty error text into an exception.
 */
#include "veltra_edit/service/settings/write_queue.h"

#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QtConcurrent>

#include <stdexcept>

namespace veltra_edit::settings {

WriteQueue &WriteQueue::instance() {
    static WriteQueue queue;
    return queue;
}

WriteQueue::WriteQueue() {
    _pool.setMaxThreadCount(1);  // one worker: jobs keep their order
    // A negative expiry keeps the worker thread alive between jobs.
    _pool.setExpiryTimeout(-1);
}

QString WriteQueue::writeNow(const QString &path, const QByteArray &bytes) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return QStringLiteral("cannot create the folder of ") + path;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    // After a short write the temporary file is dropped, so the target keeps its old content.
    if (file.write(bytes) != bytes.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    if (!file.commit()) return file.errorString();
    return {};
}

QCoro::Task<void> WriteQueue::write(QString path, QByteArray bytes) {
    // The job holds its own copies of path and bytes and so does not depend on the coroutine's
    // frame.
    QFuture<QString> job = QtConcurrent::run(&_pool, [path, bytes] { return writeNow(path, bytes); });
    const QString error = co_await job;
    if (!error.isEmpty()) throw std::runtime_error(("cannot write " + path + ": " + error).toStdString());
}

void WriteQueue::waitForDone() { _pool.waitForDone(); }

}  // namespace veltra_edit::settings
