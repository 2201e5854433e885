/*
 * Runs the settings service against real files in a temporary folder and checks what it reads,
 * writes, repairs and announces. Most tests write or save a file, load a fresh service from the
 * same folder, and compare the preferences or the exact bytes on disk. Loading and saving are
 * coroutines, so the tests block on them with QCoro::waitFor before looking at the result. A few
 * tests need no service: they read Preferences straight from JSON, compute a window position, or
 * check the notice text in several languages.
 */
#include "veltra_edit/service/settings/settings_service.h"
#include "veltra_edit/service/settings/write_queue.h"
#include "veltra_edit/i18n/strings.g.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

using namespace veltra_edit::settings;

// A file that cannot be opened gives a marker text instead of empty bytes, so a failed comparison
// shows whether the file was absent or merely empty.
QByteArray _read(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Creates the parent folder first, because callers delete the whole settings folder between cases.
// The ASSERT needs a function returning void, and its failure leaves only this helper: the calling
// test goes on. The file is flushed and closed when f goes out of scope, before a service reads
// it.
void _writeFile(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// 90 000 nested arrays (about 400 KB with the spaces) in a member no reader knows.
const char *_deepSettings() {
    // Static, so that the pointer returned below stays valid for the whole run; the case table
    // keeps only that pointer.
    static const std::string text =
        R"({"theme":{"brightness":"dark"},"unknown":)" + std::string(90000, '[') + std::string(220000, ' ') + std::string(90000, ']') + "}";
    return text.c_str();
}

// The underscore in the pattern keeps the live file out of the result: settings.json does not
// match settings_*.json, only names with something added after the stem do.
QStringList _backups(const QString &folder, const QString &stem) {
    return QDir(folder).entryList({stem + "_*.json"}, QDir::Files);
}

// Each test gets its own temporary directory, removed with the fixture. The settings folder lies
// two levels below it and does not exist at first, so a first load also has to create the path.
class SettingsServiceTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString folder() const { return tmp.path() + "/veltrasorbec/veltraedit"; }
    QString settingsFile() const { return folder() + "/settings.json"; }
    QString recentFile() const { return folder() + "/recent.json"; }

    // Stands for one program start: a new service on the same folder, returned only once its load
    // has finished. Calling it again in a test shows what a restart would find on disk,
    // independent of the first service's memory.
    std::unique_ptr<SettingsService> loaded() {
        auto s = std::make_unique<SettingsService>(folder());
        QCoro::waitFor(s->load());
        return s;
    }
};

// The whole default file, byte for byte: key order, types, reals and nulls.
TEST_F(SettingsServiceTest, AMissingFileIsCreatedWithTheDefaultsInTheirOrder) {
    auto s = loaded();
    EXPECT_EQ(_read(settingsFile()),
              R"({"language":"auto","isSnowActive":"true","workingDir":null,)"
              R"("theme":{"brightness":"system","ribbonMode":"show","enableFastAccess":false},)"
              R"("editor":{"fontSize":14,"tabSize":4,"showLigature":true,"showLineNumber":true,"showTabArrow":true,)"
              R"("fullLineSelection":false,"enableZoom":false,"invertZoom":false,"alwaysShowScrollbar":false,)"
              R"("syncHorizontalScroll":true,"denySearchLoop":false,"eol":"CRLF","favUtf8":false,)"
              R"("forceReadableMode":false,"enableSelectionDragging":true},)"
              R"("sync":{"lastUsedId":null,"syncConfigs":[]},"ravik":{"enabled":false,"autoStart":false},)"
              R"("window":{"width":null,"height":null,"x":null,"y":null,"dpr":null,"maximized":null},)"
              R"("directComm":{"lastUsedId":null,"machines":[]},"exportNC":{"lastUsedId":null,"machines":[]},)"
              R"("tovel2":{"invertZoom":false,"ignoreParamNotConsumed":false,"ignoreUnknownGCode":false,"ignoreUnknownMCode":false},)"
              R"("highlight":{"association":{"gcode":[".anc"],"heidenhain":[".h"],"siemens":[".mpf"],"visualbasic":[".bas"]},"defaultFileType":"gcode"}})");
    EXPECT_EQ(_read(recentFile()), R"({"recentFiles":[]})");
    // Creating a missing file is a normal first start, so it raises no notice; only settings that
    // were there and could not be used do.
    EXPECT_FALSE(s->takeDefaultsNotice());
}

TEST_F(SettingsServiceTest, ChangesSurviveARestartWithTheFeatureSectionsAsTheirRecords) {
    {
        // The service lives only in this block. The checks after it use a second service, so the
        // values they see must have come through the file.
        auto s = loaded();
        auto &p = s->preferences();
        p.language = Language::german;
        p.isSnowActive = false;
        p.workingDir = "C:/Work";
        p.theme.brightness = ThemeBrightness::dark;
        p.theme.ribbonMode = RibbonMode::menu;
        // Out of range on purpose: the setter limits 200 to 99, which is the value expected after
        // the restart.
        p.editor.setFontSize(200);
        p.editor.eol = code_editor::EOL::lf;
        p.window.width = 1300;
        p.window.maximized = true;
        p.ravik.autoStart = true;
        p.tovel2.ignoreUnknownMCode = true;
        QCoro::waitFor(s->savePreferences());
    }
    auto s = loaded();
    const auto &p = s->preferences();
    EXPECT_EQ(p.language, Language::german);
    EXPECT_FALSE(p.isSnowActive);
    EXPECT_EQ(p.workingDir, QString("C:/Work"));
    EXPECT_EQ(p.theme.brightness, ThemeBrightness::dark);
    EXPECT_EQ(p.theme.ribbonMode, RibbonMode::menu);
    EXPECT_EQ(p.editor.fontSize(), 99);
    // The line ending is checked through defaultFileIO, which shows that the stored preference
    // reaches the defaults for file access and not just the preferences object.
    EXPECT_EQ(s->defaultFileIO().eol, code_editor::EOL::lf);
    EXPECT_EQ(p.window.width, 1300.0);
    EXPECT_EQ(p.window.maximized, true);
    EXPECT_TRUE(p.ravik.autoStart);
    EXPECT_FALSE(p.ravik.enabled);
    EXPECT_TRUE(p.tovel2.ignoreUnknownMCode);
    EXPECT_FALSE(p.tovel2.invertZoom);
    // Each section with all its keys, as its feature writes it.
    EXPECT_TRUE(_read(settingsFile()).contains(R"("ravik":{"enabled":false,"autoStart":true})"));
    EXPECT_TRUE(_read(settingsFile()).contains(R"("tovel2":{"invertZoom":false,"ignoreParamNotConsumed":false,)"
                                               R"("ignoreUnknownGCode":false,"ignoreUnknownMCode":true})"));
    // The width was assigned as the integer 1300 but is held as a real, so the file shows 1300.0.
    EXPECT_TRUE(_read(settingsFile()).contains(R"("width":1300.0)"));
}

// Files that must be backed up and replaced by defaults.
// The synchronisation section is a record: what the settings page and the
// dialogs change in place is what the file holds after a restart.
TEST_F(SettingsServiceTest, TheSyncSectionIsReadAndWrittenAsItsRecord) {
    QString id;
    {
        auto s = loaded();
        auto &sync = s->preferences().sync;
        EXPECT_FALSE(sync.lastUsedId);
        EXPECT_TRUE(sync.syncConfigs.empty());
        auto config = gtools::SyncConfig::empty();
        config.name = "Twin";
        config.splitMode = gtools::SplitMode::valueCode;
        config.splitValue = "$2";
        gtools::SyncConfigPoint point;
        point.color = gtools::SyncConfigPointColor::teal;
        config.points = {point};
        // The id is kept outside the block because the configuration and its service are gone when
        // the reloaded id is compared.
        id = config.id;
        sync.syncConfigs.push_back(config);
        sync.lastUsedId = id;
        QCoro::waitFor(s->savePreferences());
    }
    // In this raw string the two backslashes are literally in the file: JSON escapes the single
    // backslash of the mode's text. The value stands in a key of its own beside the mode.
    EXPECT_TRUE(_read(settingsFile()).contains(R"("splitMode":"\\@value","splitValue":"$2")"));
    auto s = loaded();
    const auto &sync = s->preferences().sync;
    EXPECT_EQ(sync.lastUsedId, id);
    ASSERT_EQ(sync.syncConfigs.size(), 1u);
    EXPECT_EQ(sync.syncConfigs[0].id, id);
    EXPECT_EQ(sync.syncConfigs[0].name, "Twin");
    // The two stored keys are joined again here: mode valueCode with value $2 yields the split
    // mode value("$2").
    EXPECT_EQ(sync.syncConfigs[0].cfg(), gtools::SplitMode::value("$2"));
    ASSERT_EQ(sync.syncConfigs[0].points.size(), 1u);
    EXPECT_EQ(sync.syncConfigs[0].points[0].color, gtools::SyncConfigPointColor::teal);
    EXPECT_FALSE(s->takeDefaultsNotice());
}

TEST_F(SettingsServiceTest, UnreadableSettingsAreBackedUpAndReplacedByDefaults) {
    // Each content breaks one rule: the syntax, the encoding, the nesting depth, the root type, a
    // missing brightness, or the type of a single member. Where a case is otherwise readable it
    // sets brightness to dark, so that finding the default system afterwards proves the whole file
    // was dropped and not just the faulty member.
    const struct {
        const char *name;
        const char *content;
    } cases[] = {
        {"empty object (no brightness)", "{}"},
        {"not JSON", "{\"theme\": "},
        {"nested 90 000 levels deep", _deepSettings()},
        {"not an object", "[1, 2]"},
        {"invalid UTF-8", "{\"theme\":{\"brightness\":\"\xff\"}}"},
        {"boolean isSnowActive", R"({"theme":{"brightness":"dark"},"isSnowActive":false})"},
        {"text for a boolean", R"({"theme":{"brightness":"dark"},"editor":{"showLigature":"true"}})"},
        {"real fontSize", R"({"theme":{"brightness":"dark"},"editor":{"fontSize":14.5}})"},
        {"section not an object", R"({"theme":{"brightness":"dark"},"editor":[]})"},
        {"bad window number", R"({"theme":{"brightness":"dark"},"window":{"width":"wide"}})"},
        {"association not arrays", R"({"theme":{"brightness":"dark"},"highlight":{"association":{"gcode":".anc"}}})"},
        {"number language", R"({"theme":{"brightness":"dark"},"language":3})"},
        {"sync configurations not a list", R"({"theme":{"brightness":"dark"},"sync":{"syncConfigs":{}}})"},
        {"number sync name", R"({"theme":{"brightness":"dark"},"sync":{"syncConfigs":[{"name":5}]}})"},
        {"number lastUsedId", R"({"theme":{"brightness":"dark"},"sync":{"lastUsedId":1}})"},
        {"text for a local DNC flag", R"({"theme":{"brightness":"dark"},"ravik":{"autoStart":"yes"}})"},
        {"local DNC section not an object", R"({"theme":{"brightness":"dark"},"ravik":[true]})"},
        {"number for a simulation flag", R"({"theme":{"brightness":"dark"},"tovel2":{"invertZoom":1}})"},
        {"simulation section not an object", R"({"theme":{"brightness":"dark"},"tovel2":"on"})"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Without a clean folder, the backups of earlier cases would still be there and the count
        // of exactly one would fail.
        QDir(folder()).removeRecursively();
        _writeFile(settingsFile(), c.content);
        // A valid recent file goes beside the broken settings, to show that the two files are
        // judged separately: this one must not be backed up.
        _writeFile(recentFile(), R"({"recentFiles":[]})");
        auto s = loaded();
        const QStringList backups = _backups(folder(), "settings");
        ASSERT_EQ(backups.size(), 1);
        // The backup has to hold the user's original bytes unchanged, even when they are not valid
        // JSON or UTF-8.
        EXPECT_EQ(_read(folder() + "/" + backups.front()), QByteArray(c.content));
        EXPECT_EQ(s->preferences().theme.brightness, ThemeBrightness::system);
        EXPECT_TRUE(_read(settingsFile()).startsWith(R"({"language":"auto")"));
        EXPECT_TRUE(s->takeDefaultsNotice());
        // Taking the notice clears it: the first call reports it and the second finds nothing, so
        // the user is told once per load.
        EXPECT_FALSE(s->takeDefaultsNotice());
        EXPECT_TRUE(_backups(folder(), "recent").isEmpty());
    }
}

// Files that load, with what they give.
TEST_F(SettingsServiceTest, LenientValuesLoad) {
    // Pairs a file's text with a check of its own, since each case looks at different members.
    struct Case {
        const char *content;
        std::function<void(const Preferences &)> check;
    };
    // These values are odd but must not cost the user the file. Here an unknown name or an
    // out-of-range number is replaced or limited on its own, while the neighbouring members keep
    // what the file says. An empty association object counts as a choice and stays empty instead
    // of being filled with the defaults.
    const Case cases[] = {
        {R"({"theme":{"brightness":"dark"}})",
         [](const Preferences &p) {
             EXPECT_EQ(p.theme.brightness, ThemeBrightness::dark);
             EXPECT_EQ(p.editor.fontSize(), 14);
             EXPECT_TRUE(p.isSnowActive);
         }},
        {R"({"theme":{"brightness":"neon","ribbonMode":7,"enableFastAccess":"true"},"language":"fr_FR"})",
         [](const Preferences &p) {
             // An unknown brightness name becomes light, not the system default that a new file
             // gets. The other members here fall back to their usual defaults, and the text "true"
             // is accepted for enableFastAccess, although the editor flags refuse text.
             EXPECT_EQ(p.theme.brightness, ThemeBrightness::light);
             EXPECT_EQ(p.theme.ribbonMode, RibbonMode::show);
             EXPECT_TRUE(p.theme.enableFastAccess);
             EXPECT_EQ(p.language, Language::auto_);
         }},
        {R"({"theme":{"brightness":"dark"},"isSnowActive":"false","editor":{"fontSize":2,"tabSize":0,"eol":"lf"}})",
         [](const Preferences &p) {
             EXPECT_FALSE(p.isSnowActive);
             // Limited at the low end: 2 is raised to 5, and the tab size 0 below to 1.
             EXPECT_EQ(p.editor.fontSize(), 5);
             EXPECT_EQ(p.editor.tabSize(), 1);
             // The name is matched with its case: "lf" is not "LF", so the default CRLF applies
             // and is also what would be written back.
             EXPECT_EQ(p.editor.eol, code_editor::EOL::crlf);
             EXPECT_EQ(p.editor.toJson()["eol"], "CRLF");
         }},
        {R"({"theme":{"brightness":"dark"},"window":{"width":1300,"maximized":"yes"}})",
         [](const Preferences &p) {
             // The missing height is filled with 800 while the stored width is kept. A position
             // needs stored coordinates, so there is none here. Text for maximized is ignored,
             // whereas text for the width makes the file unreadable.
             EXPECT_EQ(p.window.size(), QSizeF(1300, 800));
             EXPECT_FALSE(p.window.position(1.0).has_value());
             EXPECT_FALSE(p.window.maximized.has_value());
         }},
        {R"({"theme":{"brightness":"dark"},"highlight":{"association":{"gcode":[".nc",".anc"],"cobol":[".cbl"]},"defaultFileType":"GCode"}})",
         [](const Preferences &p) {
             // The unknown type cobol is dropped without failing the file, and the default
             // associations are not merged in, so a single entry remains. Its extensions keep
             // their order, and "GCode" is recognised whatever its case.
             ASSERT_EQ(p.highlight.association.size(), 1u);
             EXPECT_EQ(p.highlight.association[0].first, veltra_edit::FileType::gcode);
             EXPECT_EQ(p.highlight.association[0].second, (std::vector<QString>{".nc", ".anc"}));
             EXPECT_EQ(p.highlight.defaultFileType, veltra_edit::FileType::gcode);
         }},
        {R"({"theme":{"brightness":"dark"},"highlight":{"association":{}}})",
         [](const Preferences &p) { EXPECT_TRUE(p.highlight.association.empty()); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.content);
        QDir(folder()).removeRecursively();
        _writeFile(settingsFile(), c.content);
        auto s = loaded();
        // No backup means the file was accepted; without this check, a case whose expected values
        // equal the defaults could pass on a rejected file.
        EXPECT_TRUE(_backups(folder(), "settings").isEmpty());
        c.check(s->preferences());
    }
}

// A file that sets every key away from its default, read with one key left
// out (or null) at a time: that key, and only that one, takes its default.
// The defaults are those of the settings file's description, written here
// in the file's own form.
TEST(PreferencesReading, AMissingKeyTakesItsOwnDefault) {
    // Every value differs from its default, so a key that wrongly kept the file's value, or reset
    // a neighbour, shows up in the comparison. In the cases below brightness is left out, because
    // a file without it is refused altogether.
    const Json full = Json::parse(R"({"language":"de_CH","isSnowActive":"false","workingDir":"C:/W",
        "theme":{"brightness":"dark","ribbonMode":"menu","enableFastAccess":true},
        "editor":{"fontSize":20,"tabSize":2,"showLigature":false,"showLineNumber":false,"showTabArrow":false,
                  "fullLineSelection":true,"enableZoom":true,"invertZoom":true,"alwaysShowScrollbar":true,
                  "syncHorizontalScroll":false,"denySearchLoop":true,"eol":"LF","favUtf8":true,
                  "forceReadableMode":true,"enableSelectionDragging":false},
        "ravik":{"enabled":true,"autoStart":true},
        "window":{"width":1300.0,"height":700.0,"x":10.0,"y":20.0,"dpr":1.5,"maximized":true},
        "tovel2":{"invertZoom":true,"ignoreParamNotConsumed":true,"ignoreUnknownGCode":true,"ignoreUnknownMCode":true},
        "highlight":{"association":{"gcode":[".nc"]},"defaultFileType":"siemens"}})");
    // The written form after reading the full file is the full file itself
    // (the sections not set above aside).
    const Json written = Preferences::fromJson(full).toJson();
    // The path names the key from the root down, and byDefault is the value in written form, for
    // example the text "true" for isSnowActive but a real boolean for the editor flags.
    const struct {
        std::vector<std::string> path;
        Json byDefault;
    } cases[] = {
        {{"language"}, "auto"},
        {{"isSnowActive"}, "true"},
        {{"workingDir"}, nullptr},
        {{"theme", "ribbonMode"}, "show"},
        {{"theme", "enableFastAccess"}, false},
        {{"editor", "fontSize"}, 14},
        {{"editor", "tabSize"}, 4},
        {{"editor", "showLigature"}, true},
        {{"editor", "showLineNumber"}, true},
        {{"editor", "showTabArrow"}, true},
        {{"editor", "fullLineSelection"}, false},
        {{"editor", "enableZoom"}, false},
        {{"editor", "invertZoom"}, false},
        {{"editor", "alwaysShowScrollbar"}, false},
        {{"editor", "syncHorizontalScroll"}, true},
        {{"editor", "denySearchLoop"}, false},
        {{"editor", "eol"}, "CRLF"},
        {{"editor", "favUtf8"}, false},
        {{"editor", "forceReadableMode"}, false},
        {{"editor", "enableSelectionDragging"}, true},
        {{"ravik", "enabled"}, false},
        {{"ravik", "autoStart"}, false},
        {{"window", "width"}, nullptr},
        {{"window", "maximized"}, nullptr},
        {{"tovel2", "invertZoom"}, false},
        {{"tovel2", "ignoreUnknownMCode"}, false},
        {{"highlight", "association"},
         Json::parse(R"({"gcode":[".anc"],"heidenhain":[".h"],"siemens":[".mpf"],"visualbasic":[".bas"]})")},
        {{"highlight", "defaultFileType"}, "gcode"},
    };
    // Returns the object that holds the last key, not the value itself, so that the caller can
    // erase or replace the key. For {"editor", "tabSize"} the loop takes one step and returns the
    // editor object; for {"language"} it takes none and returns the root.
    auto at = [](Json &j, const std::vector<std::string> &path) -> Json & {
        Json *node = &j;
        for (size_t i = 0; i + 1 < path.size(); ++i) node = &(*node)[path[i]];
        return *node;
    };
    for (const auto &c : cases) {
        for (bool asNull : {false, true}) {
            SCOPED_TRACE(c.path.back() + (asNull ? " null" : " absent"));
            // A fresh copy for each case and form, so that one removed key is never carried into
            // the next. The parent reference points into this copy.
            Json file = full;
            Json &parent = at(file, c.path);
            if (asNull) parent[c.path.back()] = nullptr;
            else parent.erase(c.path.back());
            // Starting from the written form brings in the sections the input lacks. For tabSize,
            // expected is this text with 2 replaced by 4 and nothing else changed.
            Json expected = written;
            at(expected, c.path)[c.path.back()] = c.byDefault;
            // Comparing the dumped text also catches a changed key order or an integer turned into
            // a real, such as 4 becoming 4.0.
            EXPECT_EQ(Preferences::fromJson(file).toJson().dump(), expected.dump());
        }
    }
}

// The notice of unreadable settings speaks the user's language, from the
// text table.
TEST(SettingsNotice, TheDefaultsNoticeFollowsTheLanguage) {
    auto &locale = veltra_edit::i18n::LocaleSettings::instance();
    const struct {
        veltra_edit::i18n::AppLocale locale;
        const char *start;
    } cases[] = {
        {veltra_edit::i18n::AppLocale::en, "The settings could not be read"},
        {veltra_edit::i18n::AppLocale::de, "Die Einstellungen waren unlesbar"},
        {veltra_edit::i18n::AppLocale::fr, "Les paramètres étaient illisibles"},
        {veltra_edit::i18n::AppLocale::it, "Le impostazioni erano illeggibili"},
    };
    for (const auto &c : cases) {
        QCoro::waitFor(locale.setLocale(c.locale));
        // The start is compared with a fixed text for each language, so a table entry left in the
        // wrong language is caught; the next check ties the function to the table.
        EXPECT_TRUE(defaultsInUseText().startsWith(QString::fromUtf8(c.start))) << c.start;
        EXPECT_EQ(defaultsInUseText(), veltra_edit::i18n::t().settings.defaultsInUse);
    }
    // The locale is shared by the whole process, so it is set to English again for tests that run
    // later.
    QCoro::waitFor(locale.setLocale(veltra_edit::i18n::AppLocale::en));
}

TEST(WindowSettings, PositionFollowsTheDevicePixelRatio) {
    Window w;
    w.x = 100;
    w.y = 200;
    EXPECT_FALSE(w.position(1.0).has_value());  // no dpr stored
    w.dpr = 1.5;
    EXPECT_EQ(w.position(1.0), QPointF(150, 300));
    w.dpr = 1.0;
    EXPECT_EQ(w.position(2.0), QPointF(50, 100));
    EXPECT_EQ(w.position(1.0), QPointF(100, 200));
}

TEST_F(SettingsServiceTest, AFailedWriteIsLoggedAndNotifiesNobody) {
    auto s = loaded();
    int notified = 0;
    s->addListener([&] { ++notified; });
    // A save that works comes first, to show that the listener is attached and called once;
    // otherwise a count that stays the same later would prove nothing.
    QCoro::waitFor(s->savePreferences());
    EXPECT_EQ(notified, 1);
    // A folder where the file should be makes every write fail.
    QFile::remove(settingsFile());
    QDir().mkpath(settingsFile());
    s->preferences().language = Language::italian;
    QCoro::waitFor(s->savePreferences());
    EXPECT_EQ(notified, 1);
    // The failed write does not roll back the change: the new language stays in use in memory
    // although it is not on disk.
    EXPECT_EQ(s->preferences().language, Language::italian);
}

// Saves issued back to back without waiting end with the latest state, and
// no temporary file is left behind.
TEST_F(SettingsServiceTest, QuickSavesKeepTheirOrder) {
    auto s = loaded();
    std::vector<QCoro::Task<void>> saves;
    // Gives 51 saves with a different size each, so a late write of an older state would leave a
    // number other than 60 in the file.
    for (int size = 10; size <= 60; ++size) {
        s->preferences().editor.setFontSize(size);
        saves.push_back(s->savePreferences());
    }
    for (auto &t : saves) QCoro::waitFor(std::move(t));
    // The queue is shared by the process and must be empty before the next load, which would
    // otherwise race with writes still under way.
    WriteQueue::instance().waitForDone();
    auto again = loaded();
    EXPECT_EQ(again->preferences().editor.fontSize(), 60);
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files).size(), 2);  // settings.json, recent.json
}

TEST_F(SettingsServiceTest, RecentFilesRoundTripAndCorruptionIsBackedUp) {
    // The clock is fixed to the millisecond so that the times in the file can be compared as text.
    QDateTime clock(QDate(2024, 12, 13), QTime(9, 5, 7, 250));
    {
        auto s = loaded();
        // The lambda holds clock by reference, so moving the variable forward by 60 seconds also
        // moves the service's time, from 09:05:07.250 to 09:06:07.250.
        s->setClock([&] { return clock; });
        QCoro::waitFor(s->recentOpen("C:/a/p1.anc"));
        clock = clock.addSecs(60);
        QCoro::waitFor(s->recentSave("C:/a/p2.anc"));
    }
    // The latest file comes first. Saving p2 without opening it sets both of its times, while p1
    // was only opened and has null for its save time.
    EXPECT_EQ(_read(recentFile()),
              R"({"recentFiles":[{"path":"C:/a/p2.anc","openTime":"2024-12-13T09:06:07.250","saveTime":"2024-12-13T09:06:07.250"},)"
              R"({"path":"C:/a/p1.anc","openTime":"2024-12-13T09:05:07.250","saveTime":null}]})");
    {
        auto s = loaded();
        ASSERT_EQ(s->recent().recentFiles.size(), 2u);
        EXPECT_EQ(s->recent().recentFiles[1].openTime, QDateTime(QDate(2024, 12, 13), QTime(9, 5, 7, 250)));
        EXPECT_FALSE(s->recent().recentFiles[1].saveTime.has_value());
    }
    // The four faults are a list that is an object, an entry without a path, a time that cannot be
    // parsed, and a root that is not an object. One bad entry is enough to discard the whole list.
    for (const char *bad : {R"({"recentFiles":{}})", R"({"recentFiles":[{"openTime":"2024-12-13T09:05:07.250"}]})",
                            R"({"recentFiles":[{"path":"a","openTime":"yesterday"}]})", "[]"}) {
        SCOPED_TRACE(bad);
        QDir(folder()).removeRecursively();
        // Valid settings with a value other than the default: dark still being there at the end
        // shows that the broken recent file left them alone.
        _writeFile(settingsFile(), R"({"theme":{"brightness":"dark"}})");
        _writeFile(recentFile(), bad);
        auto s = loaded();
        EXPECT_TRUE(s->recent().recentFiles.empty());
        EXPECT_EQ(_backups(folder(), "recent").size(), 1);
        EXPECT_TRUE(_backups(folder(), "settings").isEmpty());
        EXPECT_EQ(s->preferences().theme.brightness, ThemeBrightness::dark);
    }
}

}  // namespace
