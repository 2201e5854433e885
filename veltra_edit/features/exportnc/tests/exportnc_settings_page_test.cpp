/*
 * Runs the machine list of the settings page through add, edit and remove with a scripted dialog.
 * Each step goes through the page, which asks the dialog and then changes the preferences; the
 * test compares the list in memory with the one parsed back from settings.json.
 */
#include "veltra_edit/features/exportnc/settings/exportnc_settings.h"
#include "veltra_edit/service/settings/settings_service.h"

#include "veltraui/tests/test_util.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace veltra_edit::exportnc {
namespace {

using veltra_edit::settings::SettingsService;

// The page commits to the settings file only after a confirmed dialog, and
// an edit replaces the machine at its place.
TEST(ExportNCSettingsPage, AddEditDeleteAndCancelledEdits) {
    QTemporaryDir tmp;
    SettingsService settings(tmp.path());
    veltraui::testing::startVoid(settings.load()).wait();
    std::optional<MachineConfig> answer;
    std::vector<std::optional<MachineConfig>> shown;
    auto dialog = [&](std::optional<MachineConfig> m) -> QCoro::Task<std::optional<MachineConfig>> {
        shown.push_back(m);
        std::optional<MachineConfig> out = answer;
        // An edited machine goes back under the id it came with, while an added one, where m is
        // empty, keeps the id of the answer.
        if (out && m) out->id = m->id;
        co_return out;
    };
    ExportNCSettings page(settings, dialog);
    auto run = [](QCoro::Task<void> t) { veltraui::testing::startVoid(std::move(t)).wait(); };
    // Parses the file anew at each call, so it shows what reached the disk and not what is in
    // memory.
    auto saved = [&] {
        QFile f(tmp.path() + "/settings.json");
        f.open(QIODevice::ReadOnly);
        return veltra_edit::settings::Preferences::fromJson(nlohmann::ordered_json::parse(f.readAll().toStdString()))
            .exportNC.machines;
    };
    auto &machines = settings.preferences().exportNC.machines;

    run(page.add());  // cancelled
    EXPECT_TRUE(machines.empty());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_FALSE(shown[0]);
    for (const char *name : {"A", "B"}) {
        answer = MachineConfig::empty();
        answer->name = QString::fromLatin1(name);
        run(page.add());
    }
    ASSERT_EQ(saved().size(), 2u);
    EXPECT_EQ(saved()[1].name, QStringLiteral("B"));

    // A copy, because the edit below replaces the element it is read from.
    const QString idA = machines[0].id;
    answer.reset();
    run(page.edit(idA));  // cancelled: nothing changes
    ASSERT_TRUE(shown.back());
    EXPECT_EQ(shown.back()->name, QStringLiteral("A"));
    EXPECT_EQ(machines[0].name, QStringLiteral("A"));
    answer = MachineConfig::empty();
    answer->name = QStringLiteral("A2");
    run(page.edit(idA));
    EXPECT_EQ(machines[0].name, QStringLiteral("A2"));
    EXPECT_EQ(machines[0].id, idA);
    EXPECT_EQ(saved()[0].name, QStringLiteral("A2"));

    settings.preferences().exportNC.lastUsedId = idA;
    run(page.remove(idA));
    ASSERT_EQ(saved().size(), 1u);
    EXPECT_EQ(saved()[0].name, QStringLiteral("B"));
    // Removing a machine leaves the last used id alone; the choice dialog then falls back to the
    // first machine.
    EXPECT_EQ(settings.preferences().exportNC.lastUsedId, idA);
}

}  // namespace
}  // namespace veltra_edit::exportnc
