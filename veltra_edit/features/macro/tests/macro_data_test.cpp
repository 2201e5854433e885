/*
 * Pins down how macros are read from and written to JSON, first on values in memory, then through
 * MacroSettings and a real file in a temporary folder. The in-memory tests compare the dumped text
 * exactly, so a changed field order or default shows as a failure. The file tests run the
 * asynchronous load and save to their end before looking at the disk. They separate a missing
 * file, which becomes an empty list, from an unreadable one, which is also copied aside.
 */
#include "veltra_edit/features/macro/macro_data.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace veltra_edit::macro {
namespace {

Json parse(const char *text) { return Json::parse(text); }

std::string dump(const Json &j) { return j.dump(); }

// Missing fields take their defaults and unknown ones such as "extra" are dropped. For `wait`, the
// text "true" in lower case counts as true, while "True", "yes" and the number 1 give false. For
// texts, the number 12 becomes "12" and null becomes empty.
TEST(MacroFile, ActionsReadWithDefaultsAndWriteEveryFieldInOrder) {
    struct Case {
        const char *in;
        const char *out;
    } cases[] = {
        {R"({"type":"close"})", R"({"type":"close","closeAll":false,"askForSave":false})"},
        {R"({"type":"exec"})", R"({"type":"exec","path":"","arguments":"","wait":false})"},
        {R"({"wait":true,"type":"exec","path":"a.exe","extra":1})", R"({"type":"exec","path":"a.exe","arguments":"","wait":true})"},
        {R"({"type":"exec","wait":"true"})", R"({"type":"exec","path":"","arguments":"","wait":true})"},
        {R"({"type":"exec","wait":"True"})", R"({"type":"exec","path":"","arguments":"","wait":false})"},
        {R"({"type":"exec","wait":1})", R"({"type":"exec","path":"","arguments":"","wait":false})"},
        {R"({"type":"exec","wait":"yes"})", R"({"type":"exec","path":"","arguments":"","wait":false})"},
        {R"({"type":"open","path":12})", R"({"type":"open","path":"12"})"},
        {R"({"type":"sync","configID":"c1","file":null})", R"({"type":"sync","file":"","configID":"c1"})"},
        {R"({"type":"compare","rightFile":"b","leftFile":"a"})", R"({"type":"compare","leftFile":"a","rightFile":"b"})"},
    };
    for (const auto &c : cases) EXPECT_EQ(dump(MacroAction::fromJson(parse(c.in))->toJson()), c.out) << c.in;
}

TEST(MacroFile, MacroColoursNamesAndLists) {
    const MacroData m = MacroData::fromJson(parse(R"({"name":12,"color":"#0078d4","actions":[{"type":"open","path":"a.nc"}]})"));
    EXPECT_EQ(m.name, QStringLiteral("12"));
    // Six digits mean an opaque colour: #0078d4 gains the alpha ff, which is written out in front.
    // A macro without a colour comes back fully transparent, as #00000000.
    EXPECT_EQ(m.color.rgba(), 0xFF0078D4u);
    EXPECT_EQ(dump(m.toJson()),
              R"({"name":"12","description":"","color":"#ff0078d4","actions":[{"type":"open","path":"a.nc"}]})");
    EXPECT_EQ(dump(MacroData::fromJson(parse("{}")).toJson()), R"({"name":"","description":"","color":"#00000000","actions":[]})");

    // A `macros` value that is absent or no list reads as an empty list; bad entries inside a list
    // are another matter and throw, as the next test expects.
    for (const char *empty : {"{}", R"({"macros":null})", R"({"macros":5})", R"({"macros":[]})"})
        EXPECT_TRUE(Data::fromJson(parse(empty)).macros.empty()) << empty;
}

TEST(MacroFile, OneBadEntryFailsTheWholeFile) {
    // Type names are matched by case, so "Open" fails like a missing or numeric type. In the row
    // with two macros the first is good, yet the bad colour of the second fails both.
    for (const char *bad : {R"({"macros":[{"name":"a","actions":[{"type":"Open"}]}]})",
                            R"({"macros":[{"name":"a","actions":[{"path":"x"}]}]})",
                            R"({"macros":[{"name":"a","actions":[{"type":5}]}]})",
                            R"({"macros":[{"name":"a","actions":[3]}]})",
                            R"({"macros":[{"name":"a"},{"name":"b","color":"#zz0000"}]})",
                            R"({"macros":["a"]})"})
        EXPECT_ANY_THROW(Data::fromJson(parse(bad))) << bad;
}

TEST(MacroFile, CloneSharesNothing) {
    auto original = MacroData::fromJson(parse(R"({"name":"m","actions":[{"type":"open","path":"a"}]})"));
    MacroData copy = original.clone();
    copy.name = QStringLiteral("changed");
    copy.color = QColor(Qt::red);
    // Actions are held by pointer, so a shallow copy would carry this change back into the
    // original.
    static_cast<MacroActionOpen &>(*copy.actions[0]).path = QStringLiteral("b");
    copy.actions.push_back(MacroAction::make(MacroActionType::close));
    EXPECT_EQ(dump(original.toJson()), R"({"name":"m","description":"","color":"#00000000","actions":[{"type":"open","path":"a"}]})");
}

void run(QCoro::Task<void> task) { QCoro::waitFor(std::move(task)); }

QByteArray read(const QString &path) {
    QFile f(path);
    // A file that cannot be opened reads as empty, so comparing with empty bytes would not tell
    // the two apart.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void write(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    // The assertion leaves this helper alone; the calling test goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(MacroSettingsFile, RoundTripThroughTheFile) {
    QTemporaryDir dir;
    MacroSettings settings(dir.path());
    run(settings.loadMacros());
    // Loading with no file present writes an empty list at once.
    EXPECT_EQ(read(settings.file()), QByteArray(R"({"macros":[]})"));

    auto macro = std::make_shared<MacroData>();
    macro->name = QStringLiteral("Night shift");
    macro->color = QColor::fromRgba(0xff00b294);
    for (auto type : {MacroActionType::open, MacroActionType::exec, MacroActionType::sync, MacroActionType::compare,
                      MacroActionType::close})
        macro->actions.push_back(MacroAction::make(type));
    settings.data().macros.push_back(macro);
    run(settings.save());

    // A second object on the same folder has to get its data from the disk, not from the first
    // one's memory.
    MacroSettings again(dir.path());
    int notified = 0;
    again.addListener([&] { ++notified; });
    run(again.loadMacros());
    // One load tells the listeners once.
    EXPECT_EQ(notified, 1);
    ASSERT_EQ(again.data().macros.size(), 1u);
    EXPECT_EQ(dump(again.data().toJson()), dump(settings.data().toJson()));
    EXPECT_NE(read(settings.file()).indexOf(R"("color":"#ff00b294")"), -1);
    EXPECT_FALSE(again.keptAs());
}

TEST(MacroSettingsFile, AnUnreadableFileIsKeptAsideOnceBeforeTheLoadReplacesIt) {
    const QByteArray broken = R"({"macros":[{"name":"mine","actions":[{"type":"Open"}]}]})";
    // 90 000 nested arrays where a macro's name is read.
    const QByteArray deep = R"({"macros":[{"name":)" + QByteArray(90000, '[') + QByteArray(90000, ']') + "}]}";
    // A fresh folder for each content, so no earlier copy aside can satisfy the checks.
    for (const QByteArray &content : {broken, QByteArray("not json"), QByteArray("[1]"), deep}) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("macros.json"));
        write(path, content);
        MacroSettings settings(dir.path());
        QStringList told;
        settings.onUnreadable = [&](const QString &keptAs) { told << keptAs; };
        run(settings.loadMacros());
        // The first load has already put a readable list in place, so the second must not report
        // or copy anything again.
        run(settings.loadMacros());
        ASSERT_EQ(told.size(), 1) << content.left(40).constData();
        EXPECT_EQ(read(told[0]), content);
        EXPECT_NE(read(path), content);  // the load writes the empty list in its place
        EXPECT_TRUE(settings.data().macros.empty());
        // So does the next save; the copy aside keeps what the user had.
        settings.data().macros.push_back(std::make_shared<MacroData>());
        run(settings.save());
        EXPECT_NE(read(path), content);
        EXPECT_EQ(read(told[0]), content);
    }
}

}  // namespace
}  // namespace veltra_edit::macro
