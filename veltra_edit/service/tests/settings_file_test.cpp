#include "veltra_edit/service/settings/settings_file.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace veltra_edit::settings {
namespace {

struct Names {
    std::vector<QString> names;
    static Names fromJson(const json_readers::Json &j) {
        Names n;
        n.names = json_readers::settingsToList<QString>(j.value("names", json_readers::Json()), [](const json_readers::Json &o) { return json_readers::settingsToString(o.value("n", json_readers::Json())); });
        return n;
    }
    json_readers::Json toJson() const {
        json_readers::Json arr = json_readers::Json::array();
        for (const auto &n : names) arr.push_back(json_readers::Json{{"n", n.toStdString()}});
        return json_readers::Json{{"names", arr}};
    }
};

void runTask(QCoro::Task<void> t) { QCoro::waitFor(std::move(t)); }

QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(SettingsFile, MissingFileIsCreatedWithTheDefaults) {
    QTemporaryDir dir;
    AppPaths::setRootsForTesting(dir.path(), dir.path() + QStringLiteral("/shared"));
    SettingsFile<Names> file(QStringLiteral("names.json"), Names{{QStringLiteral("a")}});
    int notified = 0;
    file.addListener([&] { ++notified; });
    EXPECT_EQ(file.file(), dir.path() + QStringLiteral("/veltrasorbec/veltraedit/names.json"));
    runTask(file.load());
    EXPECT_EQ(readAll(file.file()).toStdString(), std::string(R"({"names":[{"n":"a"}]})"));
    EXPECT_EQ(notified, 1);
    SettingsFile<Names> shared(QStringLiteral("names.json"), Names{}, true);
    EXPECT_EQ(shared.file(), dir.path() + QStringLiteral("/shared/veltrasorbec/veltraedit/names.json"));
    AppPaths::setRootsForTesting(std::nullopt, std::nullopt);
}

TEST(SettingsFile, LoadsAllOrNothing) {
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/app");
    SettingsFile<Names> file(QStringLiteral("names.json"), Names{{QStringLiteral("default")}}, false, folder);
    writeAll(file.file(), R"({"names":[{"n":"x"},{"n":2}]})");
    runTask(file.load());
    EXPECT_EQ(file.data().names, (std::vector<QString>{"x", "2"}));

    // 90 000 nested arrays where a name is read: unreadable, not a crash.
    const QByteArray deep = R"({"names":[{"n":)" + QByteArray(90000, '[') + QByteArray(90000, ']') + "}]}";
    for (const QByteArray &bad : {QByteArray("[]"), QByteArray("{broken"), QByteArray(R"({"names":[{"n":"y"},7]})"), deep}) {
        SCOPED_TRACE(bad.left(40).toStdString());
        writeAll(file.file(), bad);
        int notified = 0;
        const int id = file.addListener([&] { ++notified; });
        runTask(file.load());
        file.removeListener(id);
        EXPECT_EQ(file.data().names, (std::vector<QString>{"x", "2"}));
        EXPECT_EQ(notified, 0);
        EXPECT_EQ(readAll(file.file()), bad);  // left for the user to mend
    }
}

}  // namespace
}  // namespace veltra_edit::settings
