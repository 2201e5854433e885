/*
 * Tests the synchronisation feature as a whole: its menu and shortcut, the commands that open a
 * synchronised tab or assemble channels into a new one, and the settings page. Dialogs are
 * replaced by hooks that read prepared answers from a shared Shell and record there what was
 * asked, saved, reported and opened, while documents are opened in the fixture's real tab manager.
 * A test sets the answers, waits for a command and then reads the Shell, so an answer must be in
 * place before the command starts and stays in force until it is changed.
 */
#include "veltra_edit/features/sync/sync_feature.h"

#include "veltra_edit/features/sync/sync_settings.h"
#include "veltra_edit/features/sync/tests/sync_test_support.h"
#include "veltra_edit/i18n/strings.g.h"

#include "code_editor/file/text_manager.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTemporaryDir>

using namespace veltra_edit;
using namespace veltra_edit::testing;
using namespace gtools;
using namespace veltra_edit::sync;
using namespace veltra_edit::sync::testing;
using gtools::SplitMode;
using gtools::SyncConfig;

namespace {

// What the feature's hooks were asked and what they answer.
struct Shell {
    // The settings the feature edits in place, in memory only: a save just raises the counter
    // below.
    gtools::Sync sync;
    int saves = 0;
    QList<QStringList> errors;
    // Works on the live dialog model, so a test can check what the dialog would show before
    // answering. Left unset, it counts as Cancel, and the same goes for the import and export
    // answers.
    std::function<std::optional<SyncDialogData>(SyncDialogModel &)> syncAnswer;
    std::optional<QStringList> assembleAnswer;
    std::optional<SyncConfig> configAnswer;
    // One entry per opening of the configuration dialog: empty when a new configuration was asked
    // for, otherwise the copy handed over for editing.
    std::vector<std::optional<SyncConfig>> configAsked;
    std::function<std::optional<std::vector<SyncConfig>>(ImportConfigDialogModel &)> importAnswer;
    int importShown = 0;
    std::function<std::optional<ExportData>(ExportConfigDialogModel &)> exportAnswer;
    std::optional<QString> openAnswer;
    std::vector<ATab *> opened;
    // The options of the last editor tab asked for. No such tab is created, so a test that runs a
    // second command resets this first.
    std::optional<NewEditorOptions> newTab;
};

class SyncFeatureTest : public GCodeTabFixture {
protected:
    std::unique_ptr<SyncFeature> make() {
        SyncFeatureHooks h;
        h.tabs = &manager;
        // The hooks hold their own shared reference to the Shell, so what they write to stays
        // alive as long as any of them does.
        auto s = shell;
        h.sync = [s]() -> gtools::Sync & { return s->sync; };
        h.savePreferences = [s]() -> QCoro::Task<void> {
            ++s->saves;
            co_return;
        };
        h.syncDialog = [s](std::shared_ptr<SyncDialogModel> m) -> QCoro::Task<std::optional<SyncDialogData>> {
            std::optional<SyncDialogData> answer = s->syncAnswer ? s->syncAnswer(*m) : std::nullopt;
            co_return answer;
        };
        // The model is ignored, so the prepared answer may name tabs that the dialog would not
        // have offered, which the feature then has to check itself.
        h.assembleDialog = [s](std::shared_ptr<AssembleDialogModel>) -> QCoro::Task<std::optional<QStringList>> {
            std::optional<QStringList> answer = s->assembleAnswer;
            co_return answer;
        };
        h.configDialog = [s](std::optional<SyncConfig> c) -> QCoro::Task<std::optional<SyncConfig>> {
            s->configAsked.push_back(c);
            std::optional<SyncConfig> answer = s->configAnswer;
            co_return answer;
        };
        h.importDialog = [s](std::shared_ptr<ImportConfigDialogModel> m)
            -> QCoro::Task<std::optional<std::vector<SyncConfig>>> {
            ++s->importShown;
            std::optional<std::vector<SyncConfig>> answer = s->importAnswer ? s->importAnswer(*m) : std::nullopt;
            co_return answer;
        };
        h.exportDialog = [s](std::shared_ptr<ExportConfigDialogModel> m) -> QCoro::Task<std::optional<ExportData>> {
            std::optional<ExportData> answer = s->exportAnswer ? s->exportAnswer(*m) : std::nullopt;
            co_return answer;
        };
        h.openExchangeFile = [s]() -> QCoro::Task<std::optional<QString>> {
            std::optional<QString> answer = s->openAnswer;
            co_return answer;
        };
        h.errorDialog = [s](QStringList lines) -> QCoro::Task<void> {
            s->errors << lines;
            co_return;
        };
        // The tab is recorded before it is opened, so it is listed even while opening is still
        // under way. Opening goes through the fixture's manager, reached by this, so the feature
        // must not run this hook after the fixture is gone.
        h.openTab = [this, s](ATab *tab) -> QCoro::Task<ATab *> {
            s->opened.push_back(tab);
            auto opening = manager.openPrivate(tab);
            ATab *shown = co_await std::move(opening);
            co_return shown;
        };
        // Returns no tab, so the assembly command has to cope with a null result.
        h.newEditorTab = [s](NewEditorOptions o) -> QCoro::Task<ATab *> {
            s->newTab = std::move(o);
            co_return nullptr;
        };
        h.tabEnvironment = recordingEnvironment(std::make_shared<TabRecord>());
        return std::make_unique<SyncFeature>(h);
    }
    // Returns a copy with the same id as the stored entry. Changing the copy leaves the settings
    // alone, but its id still finds the entry.
    SyncConfig stored(const QString &name, const QString &mode = SplitMode::fanucCode) {
        SyncConfig c = mcodeConfig(mode);
        c.name = name;
        shell->sync.syncConfigs.push_back(c);
        return c;
    }
    std::shared_ptr<Shell> shell = std::make_shared<Shell>();
};

TEST_F(SyncFeatureTest, TheMenuGroupAndTheShortcut) {
    auto feature = make();
    const auto menu = feature->menuNC();
    ASSERT_EQ(menu.size(), 1u);
    EXPECT_EQ(menu[0]->label(), i18n::t().menu.gcode.sync.button);
    EXPECT_EQ(entries(menu[0]), (std::vector<std::pair<QString, bool>>{
                                    {i18n::t().menu.gcode.sync.syncView, true},
                                    {i18n::t().features.sync.assembleTitle, true}}));
    const auto keys = feature->actions();
    ASSERT_EQ(keys.count(Qt::Key_H), 1u);
    const auto &h = keys.at(Qt::Key_H).front();
    // The other modifiers must be up, not merely ignored, so Ctrl+Shift+H, for example, is not
    // taken by this command.
    EXPECT_EQ(h.ctrl, code_editor::ShortcutModiferState::down);
    EXPECT_EQ(h.shift, code_editor::ShortcutModiferState::up);
    EXPECT_EQ(h.alt, code_editor::ShortcutModiferState::up);
    EXPECT_EQ(h.meta, code_editor::ShortcutModiferState::up);
    // With the home tab active the command does nothing, not even ask.
    int asked = 0;
    shell->syncAnswer = [&](SyncDialogModel &) -> std::optional<SyncDialogData> {
        ++asked;
        return std::nullopt;
    };
    wait(feature->sync());
    EXPECT_EQ(asked, 0);
}

TEST_F(SyncFeatureTest, ConfirmingOpensASingleFileTabAndRemembersTheConfiguration) {
    // No last used id is set, so the dialog has to open on the first entry. Choosing the second
    // one then makes a remembered id distinguishable from the preselection.
    stored("First");
    const SyncConfig second = stored("Second");
    auto feature = make();
    // Two programs in one file, each between its own pair of % lines. The Fanuc mode turns them
    // into two channels, hence the two controllers at the end.
    openTab("%\nO1\nM950\n%\n%\nO2\nM950\n%\n", "P.NC", "/nc/P.NC");
    // Cancelled: nothing stored, nothing opened.
    wait(feature->sync());
    EXPECT_FALSE(shell->sync.lastUsedId);
    EXPECT_EQ(shell->saves, 0);
    shell->syncAnswer = [&](SyncDialogModel &m) -> std::optional<SyncDialogData> {
        EXPECT_EQ(m.config()->name, "First");
        // The active tab fills the first channel and the second one is left empty, which is enough
        // here because the file is split by itself.
        EXPECT_EQ(m.channels(), (QStringList{"P.NC", ""}));
        m.select(second);
        return m.save();
    };
    wait(feature->sync());
    EXPECT_EQ(shell->sync.lastUsedId, second.id);
    EXPECT_EQ(shell->saves, 1);
    ASSERT_EQ(shell->opened.size(), 1u);
    auto *tab = qobject_cast<SyncTab *>(shell->opened[0]);
    ASSERT_TRUE(tab);
    EXPECT_TRUE(tab->singleFile());
    EXPECT_EQ(tab->title(), i18n::t().features.sync.title);
    EXPECT_EQ(tab->config().id, second.id);
    // The tab activates in the background after the command has returned; its controllers are
    // counted only once loading is over.
    ASSERT_TRUE(spinUntil([&] { return !tab->loading(); }));
    EXPECT_EQ(tab->controller()->controllers().size(), 2u);
}

TEST_F(SyncFeatureTest, ChannelsInOtherFilesNeedTwoOpenDocuments) {
    // This mode does not split a file, so each channel has to come from an open document of its
    // own.
    stored("Files", SplitMode::noneCode);
    auto feature = make();
    openTab("G0\nM950\n", "A.NC", "/nc/A.NC");
    openTab("M950\n", "B.NC", "/nc/B.NC");
    shell->syncAnswer = [](SyncDialogModel &m) -> std::optional<SyncDialogData> {
        // The answer is altered after save(), giving a title that no open tab has. The model alone
        // would not let this through, but the feature must still notice that only one document was
        // found.
        SyncDialogData d = m.save();
        d.channels = {"B.NC", "gone.NC"};
        return d;
    };
    wait(feature->sync());
    EXPECT_EQ(shell->errors, (QList<QStringList>{{i18n::t().features.sync.channelSepError}}));
    EXPECT_TRUE(shell->opened.empty());

    shell->syncAnswer = [](SyncDialogModel &m) -> std::optional<SyncDialogData> {
        // B.NC was opened last and is the active tab, so both channels are set explicitly to put
        // A.NC first.
        m.setChannel(0, "A.NC");
        m.setChannel(1, "B.NC");
        EXPECT_TRUE(m.canValidate());
        return m.save();
    };
    wait(feature->sync());
    ASSERT_EQ(shell->opened.size(), 1u);
    auto *tab = qobject_cast<SyncTab *>(shell->opened[0]);
    EXPECT_FALSE(tab->singleFile());
    EXPECT_EQ(tab->controller()->controllers()[1]->document().line(0).isNullLine(), true);
}

TEST(SyncDialogModel, ALockedBoxForModesThatSplitNothingAndTwoDistinctChannels) {
    gtools::Sync sync;
    sync.syncConfigs = {mcodeConfig(SplitMode::noneCode), mcodeConfig(SplitMode::fanucCode)};
    // With no last used id the model starts on the first configuration, the one that splits
    // nothing.
    SyncDialogModel m(&sync, "A.NC", {"A.NC", "B.NC"});
    EXPECT_TRUE(m.channelInOtherFiles());
    EXPECT_FALSE(m.canSetChannelOtherFiles());
    m.setChannelOtherFiles(false);  // locked: ignored
    EXPECT_TRUE(m.channelInOtherFiles());
    const struct {
        QStringList channels;
        bool valid;
    } cases[] = {{{"A.NC", ""}, false}, {{"A.NC", "A.NC"}, false}, {{"A.NC", "B.NC"}, true}, {{"A.NC"}, false}};
    for (const auto &c : cases) {
        while (m.channels().size() > 1) m.removeChannel(1);
        // The model is shared by all cases, so the extra rows have just been removed and the
        // remaining one is overwritten. Rows are then added one at a time, which puts each new one
        // at index i.
        m.setChannel(0, c.channels[0]);
        for (qsizetype i = 1; i < c.channels.size(); ++i) {
            m.addChannel();
            m.setChannel(int(i), c.channels[i]);
        }
        EXPECT_EQ(m.canValidate(), c.valid) << c.channels.join(",").toStdString();
    }
    // Fanuc unlocks the box and keeps the user's last choice of it.
    m.select(sync.syncConfigs[1]);
    EXPECT_TRUE(m.canSetChannelOtherFiles());
    EXPECT_FALSE(m.channelInOtherFiles());
    // Only "A.NC" is left from the last case, which was invalid a moment ago. It is enough now,
    // because the channels are ignored when the file itself is split.
    EXPECT_TRUE(m.canValidate());
    // No configuration at all: nothing to validate.
    gtools::Sync empty;
    SyncDialogModel none(&empty, "A.NC", {});
    EXPECT_FALSE(none.config());
    EXPECT_FALSE(none.canValidate());
}

TEST_F(SyncFeatureTest, AssemblyJoinsTheChannelsWithoutTheirStartPrefix) {
    auto feature = make();
    // Everything up to and including the START line is dropped, so "(HEAD)" goes too. What remains
    // is "G0 X1", "M30" and the empty line after the last break; PROG2.NC adds "G1 Y2" and its own
    // empty line, five in all.
    openTab("(HEAD)\nSTART\nG0 X1\nM30\n", "PROG.NC", "/nc/PROG.NC");
    openTab("START\nG1 Y2\n", "PROG2.NC", "/nc/PROG2.NC");
    shell->assembleAnswer = QStringList{"PROG.NC", "PROG2.NC"};
    wait(feature->assemble());
    ASSERT_TRUE(shell->newTab);
    // The title is built from the first channel's name, with the suffix put before the extension.
    EXPECT_EQ(shell->newTab->title, "PROG_group.NC");
    QStringList lines;
    for (const auto &l : *shell->newTab->lines) lines << l.content();
    EXPECT_EQ(lines, (QStringList{"G0 X1", "M30", "", "G1 Y2", ""}));
    EXPECT_TRUE(shell->errors.isEmpty());

    shell->newTab.reset();
    // A second document of the same title from another folder. Channels are chosen by title, so
    // "PROG.NC" now matches two tabs and the command refuses instead of picking one.
    openTab("G2\n", "PROG.NC", "/other/PROG.NC");
    std::vector<QString> titles;
    for (ATab *t : manager.allTabs()) titles.push_back(t->title());
    // Makes sure that the manager kept both titles unchanged; had it renamed one, the refusal
    // below would not be tested.
    ASSERT_EQ(std::count(titles.begin(), titles.end(), "PROG.NC"), 2);
    wait(feature->assemble());
    EXPECT_FALSE(shell->newTab);
    EXPECT_EQ(shell->errors, (QList<QStringList>{{"invalid tab length: 2 tabs got"}}));
}

TEST_F(SyncFeatureTest, AnEditorTabShowingTwoPanesCannotBeAChannel) {
    auto feature = make();
    openTab("START\nG0 X1\n", "PROG.NC", "/nc/PROG.NC");
    // One editor tab over two documents. A channel needs exactly one text, so such a tab cannot be
    // joined although its title is unambiguous.
    auto *split = new EditorTab(code_editor::EditorController::multi(&code_editor::ControllerParams::def,
                                                                     {document("G1\n"), document("G2\n")}, true, true),
                                "tab-two-panes", "TWO.NC", true, 150, environment);
    wait(manager.openPrivate(split));
    ASSERT_EQ(split->controllerLength(), 2);
    shell->assembleAnswer = QStringList{"PROG.NC", "TWO.NC"};
    wait(feature->assemble());
    EXPECT_FALSE(shell->newTab);
    EXPECT_EQ(shell->errors, (QList<QStringList>{{"invalid controller length: 2 controllers got"}}));
}

TEST_F(SyncFeatureTest, TheSettingsPageAddsEditsAndDeletesThroughTheDialog) {
    const SyncConfig kept = stored("Kept");
    auto feature = make();
    // Declared after the feature it refers to, so it is destroyed first.
    SyncSettings page(*feature);
    page.initState();
    // Rows replaced by a rebuild may still be children of the page until their deferred deletion
    // runs; without the flush they would be counted along with the new ones.
    auto rows = [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return page.findChildren<QWidget *>("syncConfigRow").size();
    };
    EXPECT_EQ(rows(), 1);

    // Cancelled: nothing changes, nothing is written.
    wait(feature->addConfig());
    EXPECT_EQ(shell->sync.syncConfigs.size(), 1u);
    EXPECT_EQ(shell->saves, 0);

    SyncConfig made = mcodeConfig(SplitMode::valueCode, "$2");
    made.name = "Made";
    shell->configAnswer = made;
    wait(feature->addConfig());
    ASSERT_EQ(shell->sync.syncConfigs.size(), 2u);
    EXPECT_EQ(shell->sync.syncConfigs[1].name, "Made");
    EXPECT_EQ(shell->saves, 1);
    // Rebuilt by hand, so that the count reflects the settings as they are now.
    page.rebuild();
    EXPECT_EQ(rows(), 2);

    // Editing hands the dialog a copy and puts the answer in the same place.
    SyncConfig renamed = kept;
    renamed.name = "Renamed";
    shell->configAnswer = renamed;
    wait(feature->editConfig(kept.id));
    // Three openings so far: the cancelled add, the confirmed add and this edit.
    ASSERT_EQ(shell->configAsked.size(), 3u);
    EXPECT_FALSE(shell->configAsked[1]);  // adding starts from a new one
    EXPECT_EQ(shell->configAsked[2]->name, "Kept");
    EXPECT_EQ(shell->sync.syncConfigs[0].name, "Renamed");
    EXPECT_EQ(shell->sync.syncConfigs[0].id, kept.id);

    wait(feature->deleteConfig(kept.id));
    ASSERT_EQ(shell->sync.syncConfigs.size(), 1u);
    EXPECT_EQ(shell->sync.syncConfigs[0].name, "Made");
    // The confirmed add, the edit and the deletion save once each; the cancelled add saved
    // nothing.
    EXPECT_EQ(shell->saves, 3);
}

}  // namespace
