/*
 * Operates the synchronisation dialogs through their widgets: a test starts a dialog as a task,
 * spins until its controls appear, presses them, and takes the typed answer from the same task.
 * The lookups start from the host window's top route and go by object name, so the tests depend on
 * those names and on the order of combo box entries. Controls are looked up again after changes
 * that rebuild a card. The data behind a dialog, such as the stored configurations, is a local of
 * the test that the dialog reaches by pointer, so it has to outlive the task.
 */
#include "veltra_edit/features/sync/sync_config_dialog.h"
#include "veltra_edit/features/sync/sync_dialogs.h"

#include "veltra_edit/features/sync/tests/sync_test_support.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltraui/dialogs/dialog_route.h"
#include "veltraui/toast/toast.h"
#include "veltraui/tests/dialog_host.h"
#include "veltraui/tests/test_util.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace gtools;
using namespace veltra_edit::sync;
using namespace veltra_edit::sync::testing;
using gtools::SplitMode;
using gtools::SyncConfig;
using veltraui::testing::spinUntil;

namespace {

// The dialogs as the program shows them: through the root key, on a window
// of the kit's; the tests press their controls.
class SyncDialogsTest : public veltraui::testing::DialogHostTest {
protected:
    // A control of the open dialog, once its route is on the window; cards
    // rebuilt after a change are gone first.
    template <class W>
    W *control(const QString &name) {
        // A widget released with deleteLater() stays a child of the card, under its old name,
        // until this event is delivered. Without the flush findChild could return the outgoing
        // control instead of its replacement.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The cast is unchecked, so the top route has to be a dialog whenever there is one. A null
        // route passes through and gives nullptr, which lets spinUntil poll this method before the
        // dialog has appeared.
        auto *route = static_cast<veltraui::DialogRoute *>(host->topRoute());
        return route ? route->card()->findChild<W *>(name) : nullptr;
    }
    // Call it only while a dialog is open, because there is no null case here as there is in
    // control(). The flush keeps bars that are already on their way out from being counted.
    QStringList barTitles() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QStringList out;
        auto *route = static_cast<veltraui::DialogRoute *>(host->topRoute());
        for (auto *bar : route->card()->findChildren<veltraui::InfoBar *>())
            out << bar->findChild<QLabel *>("title")->text();
        return out;
    }
    // Gives 0 while no dialog is open. The tests compare two readings rather than expecting a
    // fixed height, which would depend on fonts and style.
    int cardHeight() {
        auto *route = static_cast<veltraui::DialogRoute *>(host->topRoute());
        return route ? route->card()->height() : 0;
    }
    // Qt emits activated only when a user picks an entry, not on setCurrentIndex(). The signal is
    // therefore sent by hand, or a dialog listening for it would not notice the choice.
    static void choose(QComboBox *box, int index) {
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
};

TEST_F(SyncDialogsTest, TheFirstRuleCannotBeMadeAdditionalTheSecondCan) {
    std::vector<SyncConfig> stored{mcodeConfig(SplitMode::fanucCode)};
    // The dialog edits a clone but also receives the stored list. The clone keeps its id, which is
    // how the saved result can still be matched to the stored configuration below.
    auto answer = veltraui::testing::start(showSyncConfigDialog(stored[0].clone(), &stored));
    ASSERT_TRUE(spinUntil([&] { return control<QCheckBox>("syncRuleAdditional0"); }));
    EXPECT_FALSE(control<QCheckBox>("syncRuleAdditional0")->isEnabled());

    // Measured before the second rule exists. The new layout may take a few turns of the event
    // loop to settle, so the comparison below spins until the card is more than 60 pixels taller.
    const int oneRule = cardHeight();
    control<QPushButton>("syncConfigAddRule")->click();
    ASSERT_TRUE(control<QCheckBox>("syncRuleAdditional1"));
    // The card grows by the new rule instead of squeezing both into its height.
    EXPECT_TRUE(spinUntil([&] { return cardHeight() > oneRule + 60; }));
    EXPECT_FALSE(control<QCheckBox>("syncRuleAdditional0")->isEnabled());
    QCheckBox *second = control<QCheckBox>("syncRuleAdditional1");
    EXPECT_TRUE(second->isEnabled());
    second->click();
    // The new rule's value starts empty and Save refuses it silently.
    control<QPushButton>("syncConfigSave")->click();
    // A refused Save leaves the task unfinished, so the same dialog can be filled in and saved
    // again below.
    EXPECT_FALSE(answer.ready());
    QLineEdit *value = control<QLineEdit>("syncRuleValue1");
    // setText() emits textChanged but not textEdited, which Qt keeps for typing. Emitting it by
    // hand makes the new text count as user input.
    value->setText("100-199");
    emit value->textEdited(value->text());
    control<QPushButton>("syncConfigSave")->click();

    const std::optional<SyncConfig> saved = answer.wait();
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->points.size(), 2u);
    EXPECT_FALSE(saved->points[0].additional);
    EXPECT_TRUE(saved->points[1].additional);
    EXPECT_EQ(saved->points[1].syncValue, "100-199");
    EXPECT_EQ(saved->id, stored[0].id);
    EXPECT_EQ(stored[0].points.size(), 1u);  // the stored one is the page's to replace
}

TEST_F(SyncDialogsTest, ReplacingAConfigurationOfTheSameNameIsChosenAndWarnedAbout) {
    const auto &s = veltra_edit::i18n::t().features.sync;
    SyncConfig twin = mcodeConfig(SplitMode::fanucCode);
    // The stored "twin" and the incoming "Twin" differ only in case, so the conflict arises only
    // if names are compared without regard to case.
    twin.name = "twin";
    std::vector<SyncConfig> stored{twin};
    ImportExportData file;
    file.exportDate = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7));
    SyncConfig incoming = mcodeConfig(SplitMode::mitsubishiCode);
    incoming.name = "Twin";
    file.syncConfigs = {incoming};
    auto answer = veltraui::testing::start(
        showImportConfigDialog(std::make_shared<ImportConfigDialogModel>(file, stored)));
    ASSERT_TRUE(spinUntil([&] { return control<QCheckBox>("importConfig0"); }));

    // A conflicting row starts unselected, without its choice, Import disabled.
    QCheckBox *row = control<QCheckBox>("importConfig0");
    // findChild also finds hidden widgets, so the pointer is valid although the box is not visible
    // yet. The row, the box and the button are kept across the clicks below, which requires that a
    // selection change updates them in place.
    QComboBox *action = control<QComboBox>("importAction0");
    QPushButton *import = control<QPushButton>("importButton");
    EXPECT_FALSE(row->isChecked());
    EXPECT_FALSE(action->isVisible());
    EXPECT_FALSE(import->isEnabled());
    // Formatting with an empty date leaves just the fixed words, so the check does not depend on
    // how the date itself is written.
    EXPECT_TRUE(control<QLabel>("importAbout")->text().startsWith(s.exportedOnDate("").trimmed()));

    row->click();
    EXPECT_TRUE(action->isVisible());
    EXPECT_EQ(action->currentText(), s.importRename);
    EXPECT_TRUE(barTitles().isEmpty());
    // Entry 0 renames and entry 1 replaces. Switching back and forth shows that the warning
    // follows the current choice and does not pile up.
    choose(action, 1);
    EXPECT_EQ(action->currentText(), s.importReplace);
    EXPECT_EQ(barTitles(), QStringList{"One configuration will be replaced"});
    choose(action, 0);
    EXPECT_TRUE(barTitles().isEmpty());
    choose(action, 1);
    import->click();

    const auto chosen = answer.wait();
    ASSERT_TRUE(chosen);
    ASSERT_EQ(chosen->size(), 1u);
    EXPECT_EQ((*chosen)[0].name, "Twin");  // replacing keeps the file's name
    EXPECT_EQ((*chosen)[0].splitMode, SplitMode::mitsubishiCode);
}

TEST_F(SyncDialogsTest, AssemblyKeepsTheActiveTabAsTheFirstChannel) {
    auto model = std::make_shared<AssembleDialogModel>("A.NC", QStringList{"A.NC", "B.NC", "C.NC"});
    auto answer = veltraui::testing::start(showAssembleDialog(model));
    ASSERT_TRUE(spinUntil([&] { return control<QComboBox>("syncChannel1"); }));
    EXPECT_FALSE(control<QComboBox>("syncChannel1")->isEnabled());
    EXPECT_FALSE(control<QPushButton>("syncChannelDelete1")->isEnabled());
    EXPECT_EQ(control<QComboBox>("syncChannel1")->currentText(), "A.NC");
    EXPECT_FALSE(control<QPushButton>("assembleButton")->isEnabled());

    // The entries are 0 empty, 1 A.NC, 2 B.NC and 3 C.NC, so an index is one more than the
    // position in the model's list.
    choose(control<QComboBox>("syncChannel2"), 2);  // B.NC (after the empty entry)
    control<QPushButton>("assembleAddChannel")->click();
    choose(control<QComboBox>("syncChannel3"), 1);  // A.NC again: not distinct
    EXPECT_FALSE(control<QPushButton>("assembleButton")->isEnabled());
    // Entry 3 is C.NC, which makes the three channels distinct and unlocks the button.
    choose(control<QComboBox>("syncChannel3"), 3);
    ASSERT_TRUE(control<QPushButton>("assembleButton")->isEnabled());
    control<QPushButton>("assembleButton")->click();
    EXPECT_EQ(answer.wait(), (std::optional<QStringList>{{"A.NC", "B.NC", "C.NC"}}));
}

TEST_F(SyncDialogsTest, ChannelsInOtherFilesAreChosenInTheSynchronisationDialog) {
    gtools::Sync sync;
    SyncConfig fanuc = mcodeConfig(SplitMode::fanucCode);
    fanuc.name = "Fanuc";
    SyncConfig files = mcodeConfig(SplitMode::noneCode);
    files.name = "Files";
    sync.syncConfigs = {fanuc, files};
    // Names the second configuration, so the dialog opening on "Files" cannot come from simply
    // taking the first one.
    sync.lastUsedId = files.id;
    auto model = std::make_shared<SyncDialogModel>(&sync, "A.NC", QStringList{"A.NC", "B.NC"});
    auto answer = veltraui::testing::start(showSyncDialog(model));
    ASSERT_TRUE(spinUntil([&] { return control<QComboBox>("syncConfigChoice"); }));

    // The last used configuration splits nothing: the box is ticked and locked.
    EXPECT_EQ(control<QComboBox>("syncConfigChoice")->currentText(), "Files");
    EXPECT_TRUE(control<QCheckBox>("syncOtherFiles")->isChecked());
    EXPECT_FALSE(control<QCheckBox>("syncOtherFiles")->isEnabled());
    EXPECT_TRUE(control<QPushButton>("syncAddChannel")->isVisible());
    EXPECT_EQ(control<QComboBox>("syncChannel1")->currentText(), "A.NC");
    EXPECT_FALSE(control<QPushButton>("syncChannelDelete1")->isEnabled());
    EXPECT_FALSE(control<QPushButton>("syncSelect")->isEnabled());

    // Fanuc unlocks the box and hides the rows; the card shrinks to fit.
    const int withRows = cardHeight();
    // Entry 0 is Fanuc, following the order of syncConfigs. Since this mode splits the one file by
    // itself, Select becomes available without a second channel.
    choose(control<QComboBox>("syncConfigChoice"), 0);
    EXPECT_TRUE(spinUntil([&] { return cardHeight() < withRows - 40; }));
    EXPECT_TRUE(control<QCheckBox>("syncOtherFiles")->isEnabled());
    EXPECT_FALSE(control<QCheckBox>("syncOtherFiles")->isChecked());
    EXPECT_FALSE(control<QPushButton>("syncAddChannel")->isVisible());
    EXPECT_TRUE(control<QPushButton>("syncSelect")->isEnabled());
    // Ticking the box asks for separate files again, so a second channel must be chosen before
    // Select is enabled.
    control<QCheckBox>("syncOtherFiles")->click();
    choose(control<QComboBox>("syncChannel2"), 2);
    ASSERT_TRUE(control<QPushButton>("syncSelect")->isEnabled());
    control<QPushButton>("syncSelect")->click();

    const auto data = answer.wait();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->config.id, fanuc.id);
    EXPECT_TRUE(data->channelInOtherFiles);
    EXPECT_EQ(data->channels, (QStringList{"A.NC", "B.NC"}));
    // No feature takes part in this test, so the remembered id was written by the dialog side
    // itself, through the pointer to sync.
    EXPECT_EQ(sync.lastUsedId, fanuc.id);
}

}  // namespace
