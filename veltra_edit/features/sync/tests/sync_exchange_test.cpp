/*
 * Tests the export and import of synchronisation configurations, and the model behind the
 * configuration dialog. The exchange tests run the real feature with its dialogs, file chooser and
 * saving replaced by hooks of the Exchange struct, so a run goes from a chosen path through
 * reading, the import model and the merge to the stored list, while errors and saves are recorded.
 * Other tests call the models, readExchangeFile and mergeImported directly to pin down naming and
 * date rules. Real files are used, in temporary folders, and the expected messages come from the
 * translated strings.
 */
#include "veltra_edit/features/sync/sync_exchange.h"

#include "veltra_edit/features/sync/sync_config_dialog.h"
#include "veltra_edit/features/sync/sync_feature.h"
#include "veltra_edit/features/sync/tests/sync_test_support.h"
#include "veltra_edit/i18n/strings.g.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace veltra_edit;
using namespace gtools;
using namespace veltra_edit::sync;
using namespace veltra_edit::sync::testing;
using gtools::SplitMode;
using gtools::SyncConfig;

namespace {

// A file that cannot be opened gives an empty array instead of an error, so a missing export shows
// up when the caller parses the result.
QByteArray _read(const QString &path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// ASSERT_TRUE can only be used in a function returning void, and it leaves just this helper: the
// calling test goes on after a failure. The bytes reach the disk when the QFile is closed by its
// destructor, before the caller reads the path.
void _write(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

SyncConfig _named(const QString &name, const QString &mode = SplitMode::fanucCode) {
    SyncConfig c = mcodeConfig(mode);
    c.name = name;
    return c;
}

// Runs a coroutine to its end and hands back its result, so the tests can be written as plain
// sequential code. The task is moved because QCoro tasks cannot be copied; the overload below
// serves tasks without a result.
template <class T>
T _wait(QCoro::Task<T> task) {
    return veltraui::testing::start(std::move(task)).wait();
}
void _wait(QCoro::Task<void> task) { veltraui::testing::startVoid(std::move(task)).wait(); }

// The feature over a settings section of the test's own; the import dialog
// takes what `pick` chooses from its model.
struct Exchange {
    // The feature works on this object directly, so a test can prepare it beforehand and compare
    // it afterwards. The hooks capture the struct by pointer: an Exchange must stay where it is
    // and outlive the feature made from it.
    gtools::Sync sync;
    int saves = 0;
    QList<QStringList> errors;
    int importShown = 0;
    // By default the import dialog is confirmed untouched, so the rows that the model preselects
    // are imported.
    std::function<std::optional<std::vector<SyncConfig>>(ImportConfigDialogModel &)> pick =
        [](ImportConfigDialogModel &m) { return std::optional(m.import()); };
    // Left unset, the export dialog counts as cancelled.
    std::function<std::optional<ExportData>(ExportConfigDialogModel &)> exportAnswer;
    std::optional<QString> openAnswer;

    std::unique_ptr<SyncFeature> feature() {
        SyncFeatureHooks h;
        // The explicit reference return type matters. Without it the lambda would return a copy,
        // and the feature's changes would never reach the sync member.
        h.sync = [this]() -> gtools::Sync & { return sync; };
        // The co_return is what makes this lambda a coroutine, even though it has nothing to wait
        // for. Only the number of saves is recorded; nothing is written.
        h.savePreferences = [this]() -> QCoro::Task<void> {
            ++saves;
            co_return;
        };
        // Counting happens before pick runs, so importShown also tells whether a bad file got as
        // far as the dialog.
        h.importDialog = [this](std::shared_ptr<ImportConfigDialogModel> m)
            -> QCoro::Task<std::optional<std::vector<SyncConfig>>> {
            ++importShown;
            std::optional<std::vector<SyncConfig>> answer = pick(*m);
            co_return answer;
        };
        h.exportDialog = [this](std::shared_ptr<ExportConfigDialogModel> m) -> QCoro::Task<std::optional<ExportData>> {
            std::optional<ExportData> answer = exportAnswer ? exportAnswer(*m) : std::nullopt;
            co_return answer;
        };
        h.openExchangeFile = [this]() -> QCoro::Task<std::optional<QString>> {
            std::optional<QString> answer = openAnswer;
            co_return answer;
        };
        h.errorDialog = [this](QStringList lines) -> QCoro::Task<void> {
            errors << lines;
            co_return;
        };
        return std::make_unique<SyncFeature>(h);
    }
};

TEST(SyncExchange, ExportWritesTheChosenConfigurationsAndImportReadsThemBack) {
    QTemporaryDir dir;
    const QString path = dir.filePath("out.veltraes");
    Exchange from;
    // Only the outer two get exported, so the file shows both that the selection is honoured and
    // that the one between them is left out.
    from.sync.syncConfigs = {_named("One"), _named("Two", SplitMode::valueCode), _named("Three")};
    from.exportAnswer = [&](ExportConfigDialogModel &m) -> std::optional<ExportData> {
        EXPECT_EQ(m.allSelectedStatus(), false);
        EXPECT_FALSE(m.canExport());
        // Selected in the order 2, 0, yet the file lists "One" before "Three": the export follows
        // the stored order, not the order of clicks. Two of three selected is the mixed state,
        // reported as nullopt, while false above means none.
        m.updateSelection(2, true);
        m.updateSelection(0, true);
        EXPECT_EQ(m.allSelectedStatus(), std::nullopt);
        // A host name is still passed to exportData() below, but with this switched off the model
        // drops it and exportSource is written as null.
        m.setIdentifyHost(false);
        return ExportData{path, m.exportData(QString("host"), QDateTime(QDate(2026, 12, 16), QTime(1, 2, 3, 45)))};
    };
    // The temporary feature lives until the end of this full expression, and _wait finishes inside
    // it, so the coroutine never outlasts its feature.
    _wait(from.feature()->exportConfigs());
    const Json file = Json::parse(_read(path).toStdString());
    EXPECT_EQ(file["key"], "settings:sync");
    EXPECT_EQ(file["version"], 1);
    EXPECT_TRUE(file["data"]["exportSource"].is_null());
    // The 45 milliseconds are padded to three digits, giving .045 and not .45.
    EXPECT_EQ(file["data"]["exportDate"], "2026-12-16T01:02:03.045");
    ASSERT_EQ(file["data"]["syncConfigs"].size(), 2u);
    EXPECT_EQ(file["data"]["syncConfigs"][0]["name"], "One");
    EXPECT_EQ(file["data"]["syncConfigs"][0]["id"], from.sync.syncConfigs[0].id.toStdString());
    EXPECT_EQ(file["data"]["syncConfigs"][1]["name"], "Three");
    // This works only because none of the exported values contains a space. A name such as "Two
    // words" in the test data would break the check without the layout having changed.
    EXPECT_FALSE(_read(path).contains(' '));  // compact

    Exchange into;
    into.sync.syncConfigs = {_named("three")};
    // Taken before the import, to show afterwards that the stored configuration was neither
    // replaced nor given a new id.
    const QString storedId = into.sync.syncConfigs[0].id;
    into.openAnswer = path;
    into.pick = [](ImportConfigDialogModel &m) -> std::optional<std::vector<SyncConfig>> {
        EXPECT_EQ(m.data().exportSource, std::nullopt);
        // «Three» meets the stored «three»: unselected, and renamed when taken.
        EXPECT_TRUE(m.rows()[0].selected);
        EXPECT_FALSE(m.rows()[1].selected);
        EXPECT_EQ(m.rows()[1].action, NameAction::rename);
        m.updateSelection(1, true);
        return m.import();
    };
    // "One" meets no stored name and keeps its own; "Three" becomes "Three (1)". Both are appended
    // after the stored "three", which gives three entries.
    _wait(into.feature()->importConfigs());
    EXPECT_TRUE(into.errors.isEmpty());
    ASSERT_EQ(into.sync.syncConfigs.size(), 3u);
    EXPECT_EQ(into.sync.syncConfigs[0].id, storedId);
    EXPECT_EQ(into.sync.syncConfigs[1].name, "One");
    EXPECT_EQ(into.sync.syncConfigs[2].name, "Three (1)");
    // An imported configuration never keeps the id of its file.
    EXPECT_NE(into.sync.syncConfigs[1].id, from.sync.syncConfigs[0].id);
    // One save covers the whole import, however many configurations it brings.
    EXPECT_EQ(into.saves, 1);
}

TEST(SyncExchange, ABadFileIsRefusedWithItsReasonAndChangesNothing) {
    const auto &s = veltra_edit::i18n::t().features.sync;
    // The smallest file that is accepted, with an empty list. It is read at the end to show that
    // the refusals come from the defects and not from the common frame.
    const QByteArray good = R"({"key":"settings:sync","version":1,"data":{"exportDate":"2026-01-02T03:04:05.000","syncConfigs":[]}})";
    // Where no reason is given the wording is left open, and only a non-empty second line is
    // required. The deeply nested case is otherwise complete, with its brackets under an extra key
    // "x", so nothing but the depth can cause its refusal.
    const struct {
        const char *name;
        QByteArray bytes;
        std::optional<QString> reason;  // the second line, when fixed
    } cases[] = {
        {"not JSON", "{\"key\":", std::nullopt},
        {"not an object", "[1]", std::nullopt},
        {"90 000 levels", R"({"key":"settings:sync","version":1,"data":{"exportDate":"2026-01-02","syncConfigs":[],"x":)" + QByteArray(90000, '[') + QByteArray(90000, ']') + "}}", std::nullopt},
        {"not UTF-8", "{\"key\":\"settings:sync\xff\"}", std::nullopt},
        {"no key", R"({"version":1,"data":{}})", std::nullopt},
        {"another key", R"({"key":"settings:macro","version":1,"data":{}})", s.importInvalidKey},
        {"version 2", R"({"key":"settings:sync","version":2,"data":{}})", s.importInvalidVersion},
        {"version as text", R"({"key":"settings:sync","version":"1","data":{}})", std::nullopt},
        {"no export date", R"({"key":"settings:sync","version":1,"data":{"syncConfigs":[]}})", std::nullopt},
        {"a date that is none", R"({"key":"settings:sync","version":1,"data":{"exportDate":"soon","syncConfigs":[]}})", std::nullopt},
        {"no list", R"({"key":"settings:sync","version":1,"data":{"exportDate":"2026-01-02"}})", std::nullopt},
        {"a mistyped configuration", R"({"key":"settings:sync","version":1,"data":{"exportDate":"2026-01-02","syncConfigs":[{"name":5}]}})", std::nullopt},
        {"a host that is a number", R"({"key":"settings:sync","version":1,"data":{"exportSource":3,"exportDate":"2026-01-02","syncConfigs":[]}})", std::nullopt},
    };
    QTemporaryDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Exchange e;
        e.sync.syncConfigs = {_named("Stored")};
        // A full copy, so the comparison below covers the last used id as well as the list.
        const auto before = e.sync;
        // The same path serves all cases; opening it with WriteOnly truncates it, so nothing of a
        // longer earlier case is left behind.
        const QString path = dir.filePath("bad.veltraes");
        _write(path, c.bytes);
        e.openAnswer = path;
        _wait(e.feature()->importConfigs());
        // The lines below index into errors, so this has to stop the test when the count is wrong.
        // It also skips the remaining cases.
        ASSERT_EQ(e.errors.size(), 1);
        EXPECT_EQ(e.errors[0][0], s.settings.importFailed);
        if (c.reason) {
            EXPECT_EQ(e.errors[0][1], *c.reason);
        }
        EXPECT_FALSE(e.errors[0][1].isEmpty());
        // The file is checked completely before the dialog is shown, so the user is not offered
        // rows from a file that will be refused.
        EXPECT_EQ(e.importShown, 0);
        EXPECT_EQ(e.sync, before);
        EXPECT_EQ(e.saves, 0);
    }
    // A file that cannot be read at all; and one that is fine, for contrast.
    Exchange missing;
    missing.openAnswer = dir.filePath("none.veltraes");
    _wait(missing.feature()->importConfigs());
    ASSERT_EQ(missing.errors.size(), 1);
    EXPECT_EQ(missing.errors[0][0], s.settings.importFailed);
    EXPECT_NO_THROW(readExchangeFile(good));
}

TEST(SyncExchange, RenameOrReplaceAConfigurationOfTheSameName) {
    Exchange e;
    // "Twin" from the file collides with "twin", and the first candidate "Twin (1)" is taken too,
    // so the rename has to go on to "Twin (2)".
    e.sync.syncConfigs = {_named("twin"), _named("Twin (1)"), _named("Other")};
    const QString twinId = e.sync.syncConfigs[0].id;
    ImportExportData file;
    file.exportSource = "WS-12";
    file.exportDate = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7));
    file.syncConfigs = {_named("Twin", SplitMode::mitsubishiCode)};
    ImportConfigDialogModel m(file, e.sync.syncConfigs);
    // A conflicting row starts unselected, and with no other row there is nothing to import.
    EXPECT_FALSE(m.canImport());
    m.updateSelection(0, true);
    EXPECT_EQ(m.import()[0].name, "Twin (2)");
    EXPECT_EQ(m.replaceCount(), 0);
    // import() builds its result from the current rows, so calling it again after this change
    // gives the replacement instead of the renamed copy.
    m.updateAction(0, NameAction::replace);
    EXPECT_EQ(m.replaceCount(), 1);
    EXPECT_EQ(veltra_edit::i18n::t().features.sync.replaceCount(m.replaceCount()), "One configuration will be replaced");
    EXPECT_TRUE(m.date(QLocale(QLocale::English, QLocale::UnitedStates)).contains("2026"));
    // The replacement takes over name and mode from the file but keeps the stored id and position,
    // so an id remembered elsewhere, such as lastUsedId, still finds it.
    mergeImported(e.sync, m.import());
    ASSERT_EQ(e.sync.syncConfigs.size(), 3u);
    EXPECT_EQ(e.sync.syncConfigs[0].name, "Twin");
    EXPECT_EQ(e.sync.syncConfigs[0].id, twinId);
    EXPECT_EQ(e.sync.syncConfigs[0].splitMode, SplitMode::mitsubishiCode);

    // Two of one file both named as a stored one: the second ends in its place.
    gtools::Sync two;
    two.syncConfigs = {_named("Twin")};
    const QString id = two.syncConfigs[0].id;
    // Merged directly, without the model, so neither name was made unique beforehand. Both match
    // the stored entry, and the later one, in regex mode, wins.
    mergeImported(two, {_named("Twin", SplitMode::valueCode), _named("Twin", SplitMode::regexCode)});
    ASSERT_EQ(two.syncConfigs.size(), 1u);
    EXPECT_EQ(two.syncConfigs[0].id, id);
    EXPECT_EQ(two.syncConfigs[0].splitMode, SplitMode::regexCode);
    // Two new ones of the same name are both added, each with its own id.
    gtools::Sync fresh;
    // The second "New" does not match the first, which was only added in this same merge. Names
    // are matched with what was stored before, so neither overwrites the other.
    mergeImported(fresh, {_named("New"), _named("New")});
    ASSERT_EQ(fresh.syncConfigs.size(), 2u);
    EXPECT_NE(fresh.syncConfigs[0].id, fresh.syncConfigs[1].id);
}

// However the rows of one file meet the stored names, no two imported
// configurations come out under the same name.
TEST(SyncExchange, RenamedImportsNeverShareAName) {
    // Names kept by other rows count as taken even when those rows come later: in the second case
    // "Twin" skips "Twin (1)" because the next row keeps it. In the last case "Twin" becomes "Twin
    // (2)", which then blocks that number for "twin" regardless of case, so it becomes "twin (3)".
    // A renamed row keeps its own spelling.
    const struct {
        const char *name;
        std::vector<QString> stored;
        std::vector<QString> file;  // every row selected; conflicting ones rename
        std::vector<QString> expected;
    } cases[] = {
        {"two renamed rows of one name", {"twin"}, {"Twin", "Twin"}, {"Twin (1)", "Twin (2)"}},
        {"a kept row holds the first free name", {"twin"}, {"Twin", "Twin (1)"}, {"Twin (2)", "Twin (1)"}},
        {"the kept row comes first", {"twin"}, {"twin (1)", "TWIN"}, {"twin (1)", "TWIN (2)"}},
        {"stored names still count", {"twin", "Twin (1)"}, {"Twin", "twin"}, {"Twin (2)", "twin (3)"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SyncConfig> stored;
        for (const QString &n : c.stored) stored.push_back(_named(n));
        ImportExportData file;
        file.exportDate = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7));
        for (const QString &n : c.file) file.syncConfigs.push_back(_named(n));
        ImportConfigDialogModel m(file, stored);
        // Sets the state rather than toggling it, so rows that were already selected stay so.
        for (int i = 0; i < int(c.file.size()); ++i) m.updateSelection(i, true);
        std::vector<QString> names;
        for (const SyncConfig &imported : m.import()) names.push_back(imported.name);
        // The result keeps the order of the file, so the names can be compared position by
        // position.
        EXPECT_EQ(names, c.expected);
    }
}

TEST(SyncExchange, TheShippedPresetsAreExchangeFiles) {
    for (const QString &asset : {kGenericPresets, kInternalPresets}) {
        SCOPED_TRACE(asset.toStdString());
        Exchange e;
        // Stays 0 if the import dialog is never reached, so the check below also catches a preset
        // that was not read at all.
        int offered = 0;
        e.pick = [&](ImportConfigDialogModel &m) -> std::optional<std::vector<SyncConfig>> {
            offered = int(m.rows().size());
            return m.import();
        };
        auto feature = e.feature();
        _wait(asset == kGenericPresets ? feature->importGenericConfigs() : feature->importInternalConfigs());
        EXPECT_TRUE(e.errors.isEmpty());
        EXPECT_GT(offered, 0);
        // Nothing is stored, so no row conflicts and all start selected. Equal counts mean that
        // none was dropped or merged into another on the way.
        EXPECT_EQ(int(e.sync.syncConfigs.size()), offered);
    }
}

TEST(SyncExchange, AnExportThatCannotBeWrittenSaysSo) {
    Exchange e;
    e.sync.syncConfigs = {_named("One")};
    e.exportAnswer = [](ExportConfigDialogModel &m) -> std::optional<ExportData> {
        // With nothing selected, nullopt from the three-state "Select all" box selects all rows.
        m.updateAllSelection(std::nullopt);
        EXPECT_EQ(m.allSelectedStatus(), true);
        // The folder does not exist, so opening the file for writing fails after the dialog was
        // confirmed.
        return ExportData{"/nonexistent-folder/x.veltraes", m.exportData(std::nullopt, QDateTime::currentDateTime())};
    };
    _wait(e.feature()->exportConfigs());
    ASSERT_EQ(e.errors.size(), 1);
    EXPECT_EQ(e.errors[0][0], veltra_edit::i18n::t().features.sync.settings.exportFailed);
    // No stored configuration: "Select all" shows checked, Export disabled.
    ExportConfigDialogModel none({});
    // "All selected" holds trivially for an empty list, so canExport() cannot rely on it and has
    // to ask for at least one selected row.
    EXPECT_EQ(none.allSelectedStatus(), true);
    EXPECT_FALSE(none.canExport());
}

TEST(SyncExchange, ExportDatesWithMicrosecondsAndPlainDatesAreRead) {
    // Puts the date into an otherwise minimal valid file and returns what the reader makes of it.
    const auto read = [](const char *date) {
        return readExchangeFile(QByteArray(R"({"key":"settings:sync","version":1,"data":{"exportDate":")") + date +
                                R"(","syncConfigs":[]}})")
            .exportDate;
    };
    // The fraction .045678 is cut to 45 milliseconds; rounding would give 46.
    EXPECT_EQ(read("2026-12-16T01:02:03.045678"), QDateTime(QDate(2026, 12, 16), QTime(1, 2, 3, 45)));
    EXPECT_EQ(read("2026-12-16T01:02:03"), QDateTime(QDate(2026, 12, 16), QTime(1, 2, 3)));
    // A date without a time means the start of that day in local time.
    EXPECT_EQ(read("2026-12-16"), QDate(2026, 12, 16).startOfDay());
}

// ---- the configuration dialog's model ---------------------------------------

TEST(SyncConfigDialogModel, TheNameRules) {
    const auto &s = veltra_edit::i18n::t().features.sync;
    std::vector<SyncConfig> stored{_named("Twin 2")};
    // A leading "@" and a name already in use give the same error. Case is ignored in the
    // comparison but spaces are not trimmed, so " Twin 2" counts as a different name. When
    // editing, the configuration's own stored entry does not count, so it may keep its name or
    // change its case.
    const struct {
        const char *name;
        bool editing;  // of the stored «Twin 2» itself
        std::optional<QString> error;
    } cases[] = {
        {"", false, s.validationNameEmpty},
        {"@twin", false, s.validationNameNotValid},
        {"TWIN 2", false, s.validationNameNotValid},
        {" Twin 2", false, std::nullopt},
        {"Free", false, std::nullopt},
        {"TWIN 2", true, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SyncConfigDialogModel m(c.editing ? std::optional(stored[0].clone()) : std::nullopt, &stored);
        m.setName(c.name);
        EXPECT_EQ(m.nameError(), c.error);
        // Here canSave() follows the name alone; missing rule values and separation lines are
        // refused by save(), as the next test shows.
        EXPECT_EQ(m.canSave(), !c.error);
    }
    // A new configuration opens with Save disabled.
    SyncConfigDialogModel fresh(std::nullopt, &stored);
    EXPECT_FALSE(fresh.canSave());
    EXPECT_EQ(fresh.nameError(), s.validationNameEmpty);
}

TEST(SyncConfigDialogModel, SaveRefusesIncompleteRulesAndPatternsAndKeepsHiddenValues) {
    std::vector<SyncConfig> stored;
    SyncConfigDialogModel m(std::nullopt, &stored);
    m.setName("New");
    m.splitModeChange(SplitMode::valueCode);
    EXPECT_FALSE(m.save());  // the separation line is empty
    m.setSplitValue("$2");
    // A new configuration has no rules, so the added one gets index 0.
    m.add();
    EXPECT_FALSE(m.save());  // the new rule has no value yet
    m.setValue(0, "900-999");
    m.syncModeChange(0, SyncConfigPoint::regexMode);
    // The group is never closed, so the expression is invalid. It is refused only because the rule
    // was switched to regex mode just before.
    m.setValue(0, "(WAIT");
    EXPECT_TRUE(m.rulePatternError(0));
    EXPECT_FALSE(m.save());  // a pattern the engine refuses
    m.setValue(0, "WAIT (\\d+)");
    m.colorChange(0, SyncConfigPointColor::orange);
    // The two-state meaning of a rule leaves no place for nullopt, so the flag stays false, as
    // checked below.
    m.setAdditional(0, std::nullopt);  // no value: no change
    // Back to Fanuc: the separation line is kept in splitValue.
    m.splitModeChange(std::nullopt);
    // The nullopt passed just before stands for the default mode, so the result says Fanuc. Saving
    // does not use up the model, which is changed and saved again below.
    const std::optional<SyncConfig> saved = m.save();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->splitMode, SplitMode::fanucCode);
    EXPECT_EQ(saved->splitValue, "$2");
    ASSERT_EQ(saved->points.size(), 1u);
    EXPECT_EQ(saved->points[0].syncValue, "WAIT (\\d+)");
    EXPECT_EQ(saved->points[0].color, SyncConfigPointColor::orange);
    EXPECT_FALSE(saved->points[0].additional);
    // "Regex" with an empty expression is stored.
    m.splitModeChange(SplitMode::regexCode);
    // The same empty text was refused in value mode at the start of the test, so the check depends
    // on the mode.
    m.setSplitValue("");
    EXPECT_TRUE(m.save());
}

TEST(SyncConfigDialogModel, EditingACloneLeavesTheStoredConfigurationAlone) {
    std::vector<SyncConfig> stored{_named("Twin")};
    SyncConfigDialogModel m(stored[0].clone(), &stored);
    m.colorChange(0, SyncConfigPointColor::yellow);
    m.add();
    // Index 1 is the rule just added, so the count returns to one. The colour check below is
    // therefore the one that tells whether the stored rules were touched.
    m.remove(1);
    EXPECT_EQ(stored[0].points.size(), 1u);
    EXPECT_EQ(stored[0].points[0].color, SyncConfigPointColor::green);
    EXPECT_TRUE(m.canSave());
}

}  // namespace
