/*
 * Checks how a settings object is loaded from and written to a JSON file. A load either takes the
 * whole file or, if the file is missing or unreadable, writes the data in hand to its place and
 * tells the listeners. Each test works in its own temporary folder with a small settings type, and
 * reads the file back to compare it with the data in memory.
 */
#include "veltra_edit/service/settings/settings_file.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <spdlog/sinks/ostream_sink.h>

#include <sstream>

namespace veltra_edit::settings {
namespace {

// The smallest type used here as settings data: it turns itself into JSON and back through the two
// functions below.
struct Names {
    std::vector<QString> names;
    static Names fromJson(const json_readers::Json &j) {
        Names n;
        // Each entry is an object whose "n" is read as text, so a number such as 2 arrives as "2".
        n.names = json_readers::settingsToList<QString>(j.value("names", json_readers::Json()), [](const json_readers::Json &o) { return json_readers::settingsToString(o.value("n", json_readers::Json())); });
        return n;
    }
    json_readers::Json toJson() const {
        json_readers::Json arr = json_readers::Json::array();
        for (const auto &n : names) arr.push_back(json_readers::Json{{"n", n.toStdString()}});
        return json_readers::Json{{"names", arr}};
    }
};

// Blocks until the task is done, so the checks after it see the finished load.
void runTask(QCoro::Task<void> t) { QCoro::waitFor(std::move(t)); }

// Takes the default logger's records for the life of the capture.
class LogCapture {
public:
    // The former logger is saved before it is replaced, so that the destructor can put it back.
    LogCapture() : _previous(spdlog::default_logger()) {
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(_out);
        // Level and message only, without a time, so the text can be searched for set lines.
        sink->set_pattern("[%l] %v");
        auto logger = std::make_shared<spdlog::logger>("capture", sink);
        // The lowest level lets the info record through as well as the error.
        logger->set_level(spdlog::level::trace);
        spdlog::set_default_logger(logger);
    }
    ~LogCapture() { spdlog::set_default_logger(_previous); }
    std::string text() const { return _out.str(); }

private:
    std::ostringstream _out;
    std::shared_ptr<spdlog::logger> _previous;
};

QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes) {
    // The settings folder may not exist yet, and opening a file for writing does not create it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(SettingsFile, MissingFileIsCreatedWithTheDefaults) {
    QTemporaryDir dir;
    // The roots are set for the whole process, which is why the test resets them at its end.
    AppPaths::setRootsForTesting(dir.path(), dir.path() + QStringLiteral("/shared"));
    SettingsFile<Names> file(QStringLiteral("names.json"), Names{{QStringLiteral("a")}});
    int notified = 0;
    file.addListener([&] { ++notified; });
    EXPECT_EQ(file.file(), dir.path() + QStringLiteral("/veltrasorbec/veltraedit/names.json"));
    runTask(file.load());
    EXPECT_EQ(readAll(file.file()).toStdString(), std::string(R"({"names":[{"n":"a"}]})"));
    EXPECT_EQ(notified, 1);
    // The last argument selects the shared root instead of the one for the user's own files.
    SettingsFile<Names> shared(QStringLiteral("names.json"), Names{}, true);
    EXPECT_EQ(shared.file(), dir.path() + QStringLiteral("/shared/veltrasorbec/veltraedit/names.json"));
    AppPaths::setRootsForTesting(std::nullopt, std::nullopt);
}

TEST(SettingsFile, LoadsAllOrNothing) {
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/app");
    SettingsFile<Names> file(QStringLiteral("names.json"), Names{{QStringLiteral("default")}}, false, folder);
    // The number 2 is accepted and becomes the text "2"; the rewritten file further down holds it
    // in quotes.
    writeAll(file.file(), R"({"names":[{"n":"x"},{"n":2}]})");
    runTask(file.load());
    EXPECT_EQ(file.data().names, (std::vector<QString>{"x", "2"}));

    // 90 000 nested arrays where a name is read: unreadable, not a crash.
    const QByteArray deep = R"({"names":[{"n":)" + QByteArray(90000, '[') + QByteArray(90000, ']') + "}]}";
    // The cases are a list where an object belongs, broken syntax, a good entry followed by a bad
    // one, and very deep nesting. In the third, "y" could be read, but it must not reach the data
    // because the 7 after it fails.
    for (const QByteArray &bad : {QByteArray("[]"), QByteArray("{broken"), QByteArray(R"({"names":[{"n":"y"},7]})"), deep}) {
        SCOPED_TRACE(bad.left(40).toStdString());
        writeAll(file.file(), bad);
        LogCapture log;
        int notified = 0;
        const int id = file.addListener([&] { ++notified; });
        runTask(file.load());
        // A listener left in place would stay registered with the same file object through the
        // later rounds, so each round removes its own.
        file.removeListener(id);
        // Nothing of the bad file is taken; the data in hand is written in
        // its place (the write notifies), with the two log lines.
        EXPECT_EQ(file.data().names, (std::vector<QString>{"x", "2"}));
        EXPECT_EQ(notified, 1);
        EXPECT_EQ(readAll(file.file()).toStdString(), std::string(R"({"names":[{"n":"x"},{"n":"2"}]})"));
        const std::string lines = log.text();
        EXPECT_NE(lines.find("[error] Error for loading settings file names.json"), std::string::npos) << lines;
        EXPECT_NE(lines.find("[info] create new empty version of names.json (override)"), std::string::npos) << lines;
    }
}

// Before a first successful load the data in hand are the defaults, so these are what gets
// written.
TEST(SettingsFile, AnUnreadableFileBeforeAnyLoadIsReplacedByTheDefaults) {
    QTemporaryDir dir;
    SettingsFile<Names> file(QStringLiteral("names.json"), Names{{QStringLiteral("default")}}, false, dir.path());
    writeAll(file.file(), "[]");
    runTask(file.load());
    EXPECT_EQ(readAll(file.file()).toStdString(), std::string(R"({"names":[{"n":"default"}]})"));
}

}  // namespace
}  // namespace veltra_edit::settings
