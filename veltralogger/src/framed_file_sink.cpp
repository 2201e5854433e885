/*
 * Turns log records into framed text, collects them in a buffer and appends them to latest.log. A
 * record is masked, framed and buffered, then written at once if it is a warning or worse or if
 * the buffer has grown too large, and otherwise on the next flush. The size check writes the
 * buffer out first, then renames an oversized file, deletes the oldest rotated ones and opens a
 * new latest.log. The private helpers take no lock themselves: the mutex is not recursive, and
 * their callers already hold it once the sink is in use.
 */
#include "veltralogger/framed_file_sink.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>


#include <algorithm>
#include <vector>

namespace veltralogger {

namespace {

// The glyph is a string and not a char because the box characters take several bytes in UTF-8.
std::string _repeat(const char *glyph, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += glyph;
    return out;
}

const std::string &_top() {
    // One corner and 119 dashes make the 120 characters of lineWidth; the byte count is higher.
    static const std::string s = "┌" + _repeat("─", FramedFileSink::lineWidth - 1) + "\n";
    return s;
}
const std::string &_separator() {
    static const std::string s = "├" + _repeat("┄", FramedFileSink::lineWidth - 1) + "\n";
    return s;
}
const std::string &_bottom() {
    static const std::string s = "└" + _repeat("─", FramedFileSink::lineWidth - 1) + "\n";
    return s;
}

const char *_levelLabel(spdlog::level::level_enum level) {
    switch (level) {
    case spdlog::level::trace: return "TRACE";
    case spdlog::level::debug: return "DEBUG";
    case spdlog::level::info: return "INFO";
    case spdlog::level::warn: return "WARNING";
    case spdlog::level::err: return "ERROR";
    case spdlog::level::critical: return "FATAL";
    default: return "LOG";
    }
}

void _console(const std::string &text) { std::fprintf(stderr, "%s\n", text.c_str()); }

}  // namespace

FramedFileSink::FramedFileSink(QString folder) : _folder(std::move(folder)) {
    // A failure is only reported. The constructor goes on, and the open below then reports its own
    // failure.
    if (!QDir().mkpath(_folder)) _console("Failed to create the log folder " + _folder.toStdString());
    _open();
    // A file left over the limit by an earlier run is rotated here, before the first record
    // arrives.
    checkSize();
}

FramedFileSink::~FramedFileSink() { closeFile(); }

QString FramedFileSink::currentFile() const { return _folder + QStringLiteral("/latest.log"); }

std::string FramedFileSink::frame(const std::string &header, const std::string &message) {
    std::string out = _top();
    out += "│ " + header + "\n";
    out += _separator();
    std::size_t start = 0;
    // The comparison includes the end of the text, so an empty message still gives one blank
    // framed line. For "a\n" of size 2, start goes 0, 2, 3 and yields the lines "a" and "".
    while (start <= message.size()) {
        std::size_t end = message.find('\n', start);
        if (end == std::string::npos) end = message.size();
        std::string line = message.substr(start, end - start);
        // Text with Windows line ends would otherwise leave a carriage return inside the frame.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out += "│ " + line + "\n";
        start = end + 1;
    }
    out += _bottom();
    return out;
}

// The key and its separator are kept and only the value is replaced: "password=abc, x" becomes
// "password=***, x". A value ends at white space, a quote, a comma, a semicolon or a closing
// brace, so the text around it stays readable.
std::string FramedFileSink::redact(const std::string &text) {
    static const QRegularExpression bearer(QStringLiteral("(?i)(bearer\\s+)[^\\s\"',;]+"));
    static const QRegularExpression keyed(QStringLiteral(
        "(?i)((?:password|passwd|pwd|token|secret|api[_-]?key|authorization)\"?\\s*[=:]\\s*\"?)(?!bearer\\s)[^\\s\"',;}]+"));
    QString s = QString::fromUtf8(text.data(), qsizetype(text.size()));
    // Neither pattern can match without one of these, so most plain messages skip the two regular
    // expressions.
    if (!s.contains(QLatin1String("earer"), Qt::CaseInsensitive) && !s.contains(QLatin1Char('=')) &&
        !s.contains(QLatin1Char(':')))
        return text;
    // Bearer tokens go first. The second pattern then refuses a value that starts with "bearer",
    // so "Authorization: Bearer abc" ends as "Authorization: Bearer ***" and keeps the scheme.
    s.replace(bearer, QStringLiteral("\\1***"));
    s.replace(keyed, QStringLiteral("\\1***"));
    return s.toStdString();
}

QString FramedFileSink::rotatedName(const QDateTime &localTime) {
    return localTime.toString(QStringLiteral("yyyy-MM-dd-HH-mm-ss-zzz")) + QStringLiteral(".log");
}

// This must accept what rotatedName() produces; if the two drift apart, old files are no longer
// found for deletion.
bool FramedFileSink::isRotatedName(const QString &fileName) {
    static const QRegularExpression pattern(QStringLiteral("^\\d+-\\d\\d-\\d\\d-\\d\\d-\\d\\d-\\d\\d-\\d\\d\\d\\.log$"));
    return pattern.match(fileName).hasMatch();
}

// The spdlog base class calls this with the mutex held, so it must not call checkSize() or
// closeFile(), which lock it again.
void FramedFileSink::sink_it_(const spdlog::details::log_msg &msg) {
    if (_closed) return;
    const auto time = QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(msg.time.time_since_epoch()).count());
    std::string header = time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toStdString() + "  " +
                         _levelLabel(msg.level);
    // The program's own logger is named "veltra" and goes unmarked; another logger's name follows
    // the level in brackets.
    if (msg.logger_name.size() != 0 && std::string(msg.logger_name.data(), msg.logger_name.size()) != "veltra")
        header += "  [" + std::string(msg.logger_name.data(), msg.logger_name.size()) + "]";
    _buffer += frame(header, redact(std::string(msg.payload.data(), msg.payload.size())));
    // Warnings and errors are written at once: the record that explains a
    // crash must not wait for the next flush.
    if (msg.level >= spdlog::level::warn || _buffer.size() > maxBufferedBytes) _writeBuffer();
}

void FramedFileSink::flush_() { _writeBuffer(); }

void FramedFileSink::_open() {
    // Append mode keeps the records of earlier runs and of a file whose rename failed.
    _file = std::fopen(QFile::encodeName(currentFile()).constData(), "ab");
    if (!_file) _console("Failed to open " + currentFile().toStdString());
}

void FramedFileSink::_writeBuffer() {
    // Without an open file the buffer is kept, so its records can still be written after a later
    // open succeeds.
    if (_buffer.empty() || !_file) return;
    if (std::fwrite(_buffer.data(), 1, _buffer.size(), _file) != _buffer.size())
        _console("Failed to write the log file " + currentFile().toStdString());
    // This hands the bytes to the system, so they survive a crash of the process.
    std::fflush(_file);
    _buffer.clear();
}

void FramedFileSink::checkSize() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (_closed) return;
    try {
        // The buffered records are written first, so that they count towards the size and stay in
        // the file they belong to.
        _writeBuffer();
        const QFileInfo info(currentFile());
        // Exactly 1048576 bytes still stays; one byte more rotates.
        if (info.exists() && info.size() > rotationLimit) _rotate();
    } catch (const std::exception &e) {
        _console(std::string("Log rotation failed: ") + e.what());
        if (_file) std::fclose(_file);
        _file = nullptr;
        _open();
    }
}

void FramedFileSink::_rotate() {
    // The file is closed before the rename because Windows refuses to rename a file that is open
    // this way.
    if (_file) std::fclose(_file);
    _file = nullptr;
    QDateTime now = QDateTime::currentDateTime();
    // Two rotations within one millisecond would collide; the later one
    // takes the next free millisecond rather than overwriting the first.
    QString target = _folder + QLatin1Char('/') + rotatedName(now);
    while (QFileInfo::exists(target)) {
        now = now.addMSecs(1);
        target = _folder + QLatin1Char('/') + rotatedName(now);
    }
    if (!QFile::rename(currentFile(), target)) _console("Failed to rename " + currentFile().toStdString());
    _deleteOldRotated();
    // After a failed rename this reopens the old file, and logging goes on at its end.
    _open();
}

// Only files named like a rotation count and are deleted: whatever else a
// user keeps in the folder (a copied log, a note) is never touched.
void FramedFileSink::_deleteOldRotated() {
    QDir dir(_folder);
    std::vector<QFileInfo> rotated;
    for (const QFileInfo &info : dir.entryInfoList(QDir::Files))
        if (isRotatedName(info.fileName())) rotated.push_back(info);
    if (int(rotated.size()) <= keptRotatedFiles) return;
    // Oldest first, by modification time and then by name, so that the loop below deletes from the
    // front.
    std::sort(rotated.begin(), rotated.end(), [](const QFileInfo &a, const QFileInfo &b) {
        if (a.lastModified() != b.lastModified()) return a.lastModified() < b.lastModified();
        return a.fileName() < b.fileName();  // the names are times too
    });
    // With 12 rotated files, i takes the values 0 and 1, and the newest 10 remain.
    for (std::size_t i = 0; i + keptRotatedFiles < rotated.size(); ++i) {
        if (!QFile::remove(rotated[i].absoluteFilePath()))
            _console("Failed to delete file: " + rotated[i].absoluteFilePath().toStdString());
    }
}

void FramedFileSink::closeFile() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (_closed) return;
    // Set before the last write, so a second call, such as the one from the destructor, returns
    // early.
    _closed = true;
    try {
        _writeBuffer();
    } catch (const std::exception &e) {
        _console(std::string("Failed to flush buffer before closing the logger: ") + e.what());
    }
    if (_file) std::fclose(_file);
    _file = nullptr;
}

}  // namespace veltralogger
