#pragma once

// LogService: the one logger of the program. Records of every level go to
// "latest.log" in the log folder through FramedFileSink; spdlog's default
// logger is pointed at the same output, so `spdlog::error(...)` anywhere in
// the program lands in the file too.
//
// Lifecycle: the start-up sets the folder (setLogFolder) before anything
// logs; `instance()` creates the logger on first use, on the UI thread (its
// flush and size-check timers live there). `close()` at shut-down flushes
// and closes; afterwards the level operations throw LoggerClosedError and
// spdlog's default logger falls back to the console.

#include "veltralogger/framed_file_sink.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

namespace spdlog {
class logger;
}

namespace veltralogger {

class LoggerClosedError : public std::logic_error {
public:
    LoggerClosedError() : std::logic_error("Logger has already been closed.") {}
};

class LogService : public QObject {
    Q_OBJECT
public:
    // Once a second rather than every two: a crash or a kill loses at most
    // that much of the buffered records.
    static constexpr int flushIntervalMs = 1000;
    static constexpr int sizeCheckIntervalMs = 60000;

    // A logger writing into `folder`; `makeDefault` also routes spdlog's
    // default logger to it (the process instance does, tests usually not).
    explicit LogService(QString folder, bool makeDefault = false);
    ~LogService() override;

    // Set before the first use of instance(); an empty folder is refused.
    static void setLogFolder(const QString &folder);
    static QString logFolder();
    static LogService &instance();

    void debug(const QString &message);
    void info(const QString &message);
    void warning(const QString &message);
    void error(const QString &message);
    // The exception's text form ("what()"), or "Unknown exception".
    void error(const QString &message, const std::exception_ptr &error);
    static QString describe(const std::exception_ptr &error);

    void flush();
    void checkSize();
    void close();
    bool closed() const { return _closed; }

    FramedFileSink &sink() { return *_sink; }

private:
    void _log(int level, const QString &message);

    std::shared_ptr<FramedFileSink> _sink;
    std::shared_ptr<spdlog::logger> _logger;
    QTimer _flushTimer;
    QTimer _sizeTimer;
    bool _default = false;
    bool _closed = false;
};

}  // namespace veltralogger
