#pragma once

// WriteQueue: the one road by which the shell's own files (settings.json,
// recent.json, eula.json) reach the disk. Jobs run one after another on a
// single worker thread, in the order they were queued, so two quick saves
// can neither interleave nor finish out of order; each job writes a
// temporary file, flushes it and renames it over the target (QSaveFile), so
// a crash leaves either the old or the new file, never half of one.
//
// Threading: `write` is called on the UI thread with the complete bytes (a
// snapshot of the state at the time of the call); the task resumes on the
// caller's event loop. The worker touches nothing but the given path.

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QThreadPool>

namespace veltra_edit::settings {

class WriteQueue {
public:
    static WriteQueue &instance();

    // Creates the folder with its parents and replaces the file atomically.
    // Throws std::runtime_error with the reason when the write failed.
    QCoro::Task<void> write(QString path, QByteArray bytes);
    // Blocks until every queued job has run (shut-down, tests).
    void waitForDone();

    // The synchronous job; an empty answer means success.
    static QString writeNow(const QString &path, const QByteArray &bytes);

private:
    WriteQueue();
    QThreadPool _pool;
};

}  // namespace veltra_edit::settings
