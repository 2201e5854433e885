/*
 * Exercises the log service against real files: each test that writes does so in its own temporary
 * folder, then reads the bytes back from disk. The first group covers framing, buffering, closing,
 * exception text and redaction, the second the moving aside and pruning of large files. Tests
 * share no state, only the small file helpers below. Where a test has both a folder and a logger,
 * the folder is declared first, so the logger is destroyed before the folder is removed.
 */
#include "veltralogger/log_service.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <spdlog/spdlog.h>

namespace {

using veltralogger::FramedFileSink;
using veltralogger::LogService;

// A file that cannot be opened gives an empty array, so a missing file reads the same as an empty
// one.
QByteArray _read(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// WriteOnly truncates, so an existing file is replaced by exactly size bytes. The helper returns
// void because ASSERT_TRUE leaves the function with a plain return; the calling test goes on after
// such a failure.
void _write(const QString &path, qint64 size, const QDateTime &modified = {}) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(size, 'x'));
    f.flush();  // a later flush would set the time again
    if (modified.isValid()) f.setFileTime(modified, QFileDevice::FileModificationTime);
}

// Filters with the sink's own name check, so latest.log and foreign files are not counted.
QStringList _rotated(const QString &folder) {
    QStringList out;
    for (const QString &name : QDir(folder).entryList(QDir::Files))
        if (FramedFileSink::isRotatedName(name)) out << name;
    return out;
}

TEST(LogService, CreatesTheFolderChainAndAppendsFramedRecords) {
    QTemporaryDir tmp;
    const QString folder = tmp.path() + "/veltrasorbec/veltraedit/logs";
    {
        LogService log(folder);
        log.info("first");
        // A line break inside a message stays within one record: both lines share a single frame.
        log.error("second\nline two");
        log.close();
    }
    {
        LogService log(folder);  // a later run appends
        log.warning("third");
        log.close();
    }
    const QString text = QString::fromUtf8(_read(folder + "/latest.log"));
    EXPECT_TRUE(text.contains("│ first"));
    EXPECT_TRUE(text.contains("│ line two"));
    EXPECT_TRUE(text.contains("WARNING"));
    EXPECT_LT(text.indexOf("first"), text.indexOf("third"));
    // The top border is one corner plus 119 dashes, 120 characters. It occurs once per record, so
    // two records from the first run and one from the second make 3.
    const QString top = QStringLiteral("┌") + QString(119, QChar(0x2500));
    EXPECT_TRUE(text.startsWith(top + "\n"));
    EXPECT_EQ(text.count(top), 3);
}

TEST(LogService, BuffersUntilFlushExceptWarningsAndErrors) {
    QTemporaryDir tmp;
    LogService log(tmp.path());
    log.info("buffered");
    log.debug("also buffered");
    // An info or debug record stays in memory until something flushes it.
    EXPECT_FALSE(_read(log.sink().currentFile()).contains("buffered"));
    log.flush();
    EXPECT_TRUE(_read(log.sink().currentFile()).contains("also buffered"));
    // A warning takes the records buffered before it along.
    log.info("before the warning");
    log.warning("warned at once");
    EXPECT_TRUE(_read(log.sink().currentFile()).contains("before the warning"));
    EXPECT_TRUE(_read(log.sink().currentFile()).contains("warned at once"));
    log.error("at once");
    EXPECT_TRUE(_read(log.sink().currentFile()).contains("at once"));
}

TEST(LogService, RefusesRecordsAfterClose) {
    QTemporaryDir tmp;
    LogService log(tmp.path());
    log.close();
    // The message text is checked as well as the type, hence the hand-written try block. If
    // error() returns normally, FAIL ends the test.
    try {
        log.error("late");
        FAIL() << "no exception";
    } catch (const veltralogger::LoggerClosedError &e) {
        EXPECT_STREQ(e.what(), "Logger has already been closed.");
    }
}

TEST(LogService, ExceptionsAreLoggedInTheirTextForm) {
    QTemporaryDir tmp;
    LogService log(tmp.path());
    log.error("open failed", std::make_exception_ptr(std::runtime_error("disk gone")));
    // An int is not a std::exception and has no what(), so the fixed text is expected. No flush is
    // needed before reading, since errors are written at once.
    log.error("odd", std::make_exception_ptr(42));
    const QByteArray text = _read(log.sink().currentFile());
    EXPECT_TRUE(text.contains("disk gone"));
    EXPECT_TRUE(text.contains("Unknown exception"));
}

TEST(LogService, SecretsNeverReachTheFile) {
    const struct {
        const char *in;
        const char *secret;
    } cases[] = {
        {"authorization: Bearer eyJhbGciOi.abc", "eyJhbGciOi"},
        {"sign-in with password=hunter2 failed", "hunter2"},
        {R"({"token": "s3cr3t-value"})", "s3cr3t-value"},
        {"apiKey:KEY123", "KEY123"},
    };
    for (const auto &c : cases) {
        // Calls the redaction directly, without a logger or a file.
        const std::string out = FramedFileSink::redact(c.in);
        EXPECT_EQ(out.find(c.secret), std::string::npos) << c.in << " -> " << out;
        // The mask must be present too, so a function that merely dropped the text would fail
        // here.
        EXPECT_NE(out.find("***"), std::string::npos) << c.in;
    }
    // Ordinary program text with a colon must come through unchanged.
    EXPECT_EQ(FramedFileSink::redact("G0 X1 Y2: ok"), "G0 X1 Y2: ok");
}

TEST(LogRotation, AFileOverTheLimitIsMovedAsideAtStart) {
    QTemporaryDir tmp;
    _write(tmp.path() + "/latest.log", FramedFileSink::rotationLimit + 1);
    LogService log(tmp.path());
    const QStringList rotated = _rotated(tmp.path());
    // Fatal, because front() below needs a non-empty list.
    ASSERT_EQ(rotated.size(), 1);
    EXPECT_EQ(QFileInfo(tmp.path() + "/" + rotated.front()).size(), FramedFileSink::rotationLimit + 1);
    EXPECT_EQ(QFileInfo(tmp.path() + "/latest.log").size(), 0);
}

// The boundary case: only a size strictly above the limit rotates, so limit + 1 moves and limit
// itself stays.
TEST(LogRotation, AFileAtTheLimitStays) {
    QTemporaryDir tmp;
    _write(tmp.path() + "/latest.log", FramedFileSink::rotationLimit);
    LogService log(tmp.path());
    EXPECT_TRUE(_rotated(tmp.path()).isEmpty());
    EXPECT_EQ(QFileInfo(tmp.path() + "/latest.log").size(), FramedFileSink::rotationLimit);
}

TEST(LogRotation, KeepsTheTenNewestRotatedFilesAndNothingElseIsTouched) {
    QTemporaryDir tmp;
    const QDateTime base = QDateTime::currentDateTime().addDays(-1);
    QStringList names;
    for (int i = 0; i < 12; ++i) {
        // Names and modification times disagree on purpose: age is the
        // modification time.
        const QString name = FramedFileSink::rotatedName(base.addSecs(-i * 60));
        names << name;
        // For i = 0 the name is the latest but the modification time the earliest; for i = 11 the
        // name lies 660 seconds before base and the time 660 seconds after it.
        _write(tmp.path() + "/" + name, 10, base.addSecs(i * 60));
    }
    // Older than every log here, so pruning by age without a name check would delete it.
    _write(tmp.path() + "/notes.txt", 5, base.addDays(-30));
    LogService log(tmp.path());
    _write(tmp.path() + "/latest.log", FramedFileSink::rotationLimit + 10);
    // The size is checked on demand here, not only at start. The file just written is newer than
    // the twelve others, which date from about a day ago, so its rotated copy is among those kept.
    log.checkSize();

    const QStringList left = _rotated(tmp.path());
    EXPECT_EQ(left.size(), 10);
    // The three oldest by modification time (i = 0, 1, 2) are gone: twelve
    // old ones plus the new rotation make thirteen.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(left.contains(names[i])) << names[i].toStdString();
    // Nine of the old files remain, and with the new rotation they make the ten.
    for (int i = 3; i < 12; ++i) EXPECT_TRUE(left.contains(names[i])) << names[i].toStdString();
    EXPECT_TRUE(QFileInfo::exists(tmp.path() + "/notes.txt"));
    EXPECT_TRUE(QFileInfo::exists(tmp.path() + "/latest.log"));
}

TEST(LogRotation, RotatedNamesFollowTheLocalTime) {
    const QDateTime t(QDate(2025, 3, 7), QTime(14, 5, 9, 42));
    // Each field is padded with zeros, milliseconds to three digits (42 becomes 042), so names
    // sort by time.
    EXPECT_EQ(FramedFileSink::rotatedName(t), "2025-03-07-14-05-09-042.log");
    EXPECT_TRUE(FramedFileSink::isRotatedName("2025-03-07-14-05-09-042.log"));
    EXPECT_FALSE(FramedFileSink::isRotatedName("latest.log"));
    EXPECT_FALSE(FramedFileSink::isRotatedName("2025-03-07.log"));
}

}  // namespace
