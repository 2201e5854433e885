/*
 * Wraps a spdlog logger around the framed file sink and drives it with two timers, one for
 * flushing and one for the size check. Messages pass through _log() to the logger and on to the
 * sink, which does the buffering and writing. The process-wide instance is created on first use
 * from the folder stored beforehand, so setLogFolder() has to come first. close() ends both timers
 * and the file, and after it the level operations throw.
 */
#include "veltralogger/log_service.h"

#include <QMutex>

#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

namespace veltralogger {

namespace {

QMutex folderMutex;
QString processFolder;
LogService *processInstance = nullptr;

}  // namespace

LogService::LogService(QString folder, bool makeDefault)
    : _sink(std::make_shared<FramedFileSink>(std::move(folder))), _default(makeDefault) {
    // The sink compares against this name to leave it out of the record header, so the two must
    // change together.
    _logger = std::make_shared<spdlog::logger>("veltra", _sink);
    // Every record passes; the file is the only place where a user's report
    // can be read back.
    _logger->set_level(spdlog::level::trace);
    // The logger never asks for a flush itself: the sink writes warnings and errors at once, and
    // the timer covers the rest.
    _logger->flush_on(spdlog::level::off);
    if (_default) spdlog::set_default_logger(_logger);
    _flushTimer.setInterval(flushIntervalMs);
    _sizeTimer.setInterval(sizeCheckIntervalMs);
    connect(&_flushTimer, &QTimer::timeout, this, &LogService::flush);
    connect(&_sizeTimer, &QTimer::timeout, this, &LogService::checkSize);
    _flushTimer.start();
    _sizeTimer.start();
}

LogService::~LogService() {
    close();
    if (processInstance == this) processInstance = nullptr;
}

// This affects only an instance not yet created; an existing one keeps writing to its own folder.
void LogService::setLogFolder(const QString &folder) {
    QMutexLocker lock(&folderMutex);
    processFolder = folder;
}

QString LogService::logFolder() {
    QMutexLocker lock(&folderMutex);
    return processFolder;
}

// The mutex covers the folder only and not the instance pointer, so the first call must not race
// with another.
LogService &LogService::instance() {
    if (!processInstance) {
        const QString folder = logFolder();
        if (folder.isEmpty()) throw std::logic_error("the log folder is not set");
        // Alive to the end of the process: records may still arrive from
        // static destructors and late workers after the event loop ended.
        processInstance = new LogService(folder, true);
    }
    return *processInstance;
}

void LogService::_log(int level, const QString &message) {
    if (_closed) throw LoggerClosedError();
    _logger->log(static_cast<spdlog::level::level_enum>(level), message.toStdString());
}

void LogService::debug(const QString &message) { _log(spdlog::level::debug, message); }
void LogService::info(const QString &message) { _log(spdlog::level::info, message); }
void LogService::warning(const QString &message) { _log(spdlog::level::warn, message); }
void LogService::error(const QString &message) { _log(spdlog::level::err, message); }

QString LogService::describe(const std::exception_ptr &error) {
    // Rethrowing a null exception pointer is undefined, so null gets a text of its own.
    if (!error) return QStringLiteral("null");
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown exception");
    }
}

void LogService::error(const QString &message, const std::exception_ptr &error) {
    // The line break puts the exception's text on its own line inside the frame.
    _log(spdlog::level::err, message + QStringLiteral("\n") + describe(error));
}

void LogService::flush() {
    // After close() this does nothing, where the level operations throw.
    if (!_closed) _logger->flush();
}

void LogService::checkSize() {
    if (!_closed) _sink->checkSize();
}

void LogService::close() {
    if (_closed) return;
    // Set first, so that a repeated call, such as the destructor's, ends at the check above.
    _closed = true;
    _flushTimer.stop();
    _sizeTimer.stop();
    _sink->closeFile();
    // The default logger is replaced only while it is still this one, so a logger that other code
    // has installed since stays in place.
    if (_default && spdlog::default_logger() == _logger)
        spdlog::set_default_logger(
            std::make_shared<spdlog::logger>("veltra-console", std::make_shared<spdlog::sinks::stderr_sink_mt>()));
}

}  // namespace veltralogger
