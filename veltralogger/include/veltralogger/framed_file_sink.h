#pragma once

// The file output of the program's log: records framed by box lines, kept in
// a buffer and written to "latest.log" on flush, and a size check that moves
// a grown file aside under a time-stamped name.
//
// Threading: an spdlog sink, so every entry point (records, flush, size
// check) takes the sink's mutex; workers may log while the UI thread's
// timers flush. Console reports go to stderr; nothing is ever shown to the
// user.

#include <spdlog/sinks/base_sink.h>

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

namespace veltralogger {

class FramedFileSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    static constexpr std::int64_t rotationLimit = 1024 * 1024;  // bytes; a larger file is rotated
    static constexpr int keptRotatedFiles = 10;
    static constexpr int lineWidth = 120;  // characters of the frame lines
    // Records beyond this many buffered bytes are written at once, so that a
    // logging loop between two flushes cannot grow the buffer without bound.
    static constexpr std::size_t maxBufferedBytes = 256 * 1024;

    // Creates `folder` with its parents, opens latest.log for appending and
    // runs the size check once.
    explicit FramedFileSink(QString folder);
    ~FramedFileSink() override;

    // Rotation when latest.log is over the limit; failures go to the console
    // and latest.log is reopened.
    void checkSize();
    // Flushes and closes the file; later records are dropped.
    void closeFile();

    QString folder() const { return _folder; }
    QString currentFile() const;

    // The frame of one record, as written (tests and the console fallback).
    static std::string frame(const std::string &header, const std::string &message);
    // Masks what looks like a secret (bearer tokens, password=..., token: ...)
    // so that no caller can leak one into the file by accident.
    static std::string redact(const std::string &text);
    // "2025-03-07-14-05-09-042.log": the local time of a rotation.
    static QString rotatedName(const QDateTime &localTime);
    static bool isRotatedName(const QString &fileName);

protected:
    void sink_it_(const spdlog::details::log_msg &msg) override;
    void flush_() override;

private:
    void _open();
    void _writeBuffer();
    void _rotate();
    void _deleteOldRotated();

    QString _folder;
    std::FILE *_file = nullptr;
    std::string _buffer;
    bool _closed = false;
};

}  // namespace veltralogger
