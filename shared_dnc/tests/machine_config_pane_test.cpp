/*
 * Shows the whole configuration pane on a fake server and drives it as a user would: edit, save,
 * leave, switch between sub-panes. Edits are made directly on the service's working configuration,
 * and leaving compares that with what was loaded to decide whether the question has to be asked.
 * The answer then leads to staying, dropping the edits or saving them, and a failed save counts as
 * staying. Checks read the close count, the toasts, the fake's call log and the widgets
 * themselves.
 */
#include "shared_dnc/src/config/machine_config_pane.h"
#include "shared_dnc/src/config/machine_panes.h"

#include "config_fakes.h"
#include "dncsdk/tests/sdk_test_support.h"
#include "veltraui/inputs/inputs.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTabWidget>
#include <QToolButton>

namespace shared_dnc {
namespace {

using dncsdk::sdktest::spinUntil;
using testing::FakeServer;
using testing::machineId;

// A pane that is shown and loaded, with what it did to the outside recorded next to it. The pane
// comes last so that it is destroyed first, while the server and the lists its hooks write to
// still exist. Those hooks capture this, so a Screen has to stay where it was built.
struct Screen {
    FakeServer server;
    std::vector<CancelResponse> answers;
    int asked = 0;
    int closed = 0;
    std::vector<QString> toasts;
    std::unique_ptr<MachineConfigPane> pane;

    explicit Screen(pb::ProtocolType type = pb::ProtocolTypeSerial)
    {
        server.addMachine("m1", type);
        MachineConfigPane::Hooks hooks;
        hooks.makeService = [this](const pb::MachineId &id) { return std::make_shared<MachineConfigService>(id, server.hooks()); };
        hooks.cancelChangesDialog = [this]() -> QCoro::Task<CancelResponse> {
            ++asked;
            // Answers are used up in order, and front() on an empty vector is undefined, so a test
            // queues one answer for each question it expects.
            const CancelResponse a = answers.front();
            answers.erase(answers.begin());
            co_return a;
        };
        hooks.successToast = [this](QString t) { toasts.push_back(t); };
        hooks.infoToast = [this](QString t) { toasts.push_back(t); };
        pane = std::make_unique<MachineConfigPane>(
            machineId("m1"), [](const auto &service) { return machinePanes(service, [] {}); }, [this] { ++closed; }, hooks);
        pane->resize(1000, 700);
        pane->show();
        // Loading runs through the event loop, so it is waited for. The log is cleared afterwards
        // so that it holds just the calls the test itself causes.
        EXPECT_TRUE(spinUntil([this] { return !pane->loading(); }));
        server.log.calls.clear();
    }
    void leave() { dncsdk::sdktest::run(pane->leave()); }
    bool updated() const
    {
        return std::count(server.log.calls.begin(), server.log.calls.end(), "config.update") > 0;
    }
};

TEST(MachineConfigPane, LeavingWithoutChangesClosesWithoutAsking)
{
    Screen s;
    s.leave();
    EXPECT_EQ(s.closed, 1);
    EXPECT_EQ(s.asked, 0);
}

TEST(MachineConfigPane, LeavingWithChangesAlwaysAsks)
{
    {
        Screen s;
        s.pane->service()->config()->set_name("Tour");
        // One answer is queued for one question; after "cancel" the pane stays open and the user
        // can go on editing.
        s.answers = {CancelResponse::cancel};
        s.leave();
        EXPECT_EQ(s.asked, 1);
        EXPECT_EQ(s.closed, 0);
        EXPECT_EQ(s.pane->service()->config()->name(), "Tour") << "staying keeps the change";
        EXPECT_FALSE(s.updated());
    }
    {
        Screen s;
        s.pane->service()->config()->set_name("Tour");
        s.answers = {CancelResponse::forceClose};
        s.leave();
        EXPECT_EQ(s.closed, 1);
        EXPECT_FALSE(s.updated()) << "closing without saving sends nothing";
    }
    {
        Screen s;
        s.pane->service()->config()->set_name("Tour");
        s.answers = {CancelResponse::closeAndSave};
        s.leave();
        EXPECT_EQ(s.closed, 1);
        // Read from the fake's store, not from the pane, to prove that the new name arrived before
        // the pane closed for good.
        EXPECT_EQ(s.server.configs.machines["m1"].name(), "Tour");
        EXPECT_EQ(s.toasts, (std::vector<QString>{QStringLiteral("La machine a été sauvegardé")}));
    }
}

TEST(MachineConfigPane, AFailedSaveKeepsTheEditsSaysWhyAndDoesNotLeave)
{
    // Why, in the table's words: the transport's text is for the log.
    const struct {
        const char *name;
        grpc::Status refusal;
        QString said;
    } cases[] = {
        {"server gone", grpc::Status(grpc::StatusCode::UNAVAILABLE, "Socket closed"),
         QStringLiteral("The connection to the DNC server was lost.")},
        {"no answer in time", grpc::Status(grpc::StatusCode::DEADLINE_EXCEEDED, "Deadline Exceeded"),
         QStringLiteral("The connection to the DNC server was lost.")},
        {"refused", grpc::Status(grpc::StatusCode::INVALID_ARGUMENT, "protocol settings out of range"),
         QStringLiteral("The machine could not be saved. Your changes are kept.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Screen s;
        s.pane->service()->config()->set_name("Tour");
        // The refusal applies to the next update and is then used up, which is why the second save
        // below goes through without resetting anything.
        s.server.log.refuseNext["config.update"] = c.refusal;
        s.answers = {CancelResponse::closeAndSave};
        s.leave();
        // The user chose to close and save, but closing now would lose the edit, so the failed
        // save overrides the choice.
        EXPECT_EQ(s.closed, 0);
        ASSERT_TRUE(s.pane->error());
        EXPECT_EQ(*s.pane->error(), c.said);
        EXPECT_EQ(s.pane->service()->config()->name(), "Tour");
        EXPECT_TRUE(s.pane->service()->hasEdit());
        // The label appears once the pane has redrawn itself, which takes a turn of the event
        // loop, so it is waited for before its tooltip is read.
        ASSERT_TRUE(spinUntil([&] { return s.pane->findChild<QLabel *>("saveError") != nullptr; }));
        EXPECT_EQ(s.pane->findChild<QLabel *>("saveError")->toolTip(), c.said);

        // The next save starts without the warning and succeeds.
        EXPECT_TRUE(dncsdk::sdktest::run(s.pane->save()));
        EXPECT_FALSE(s.pane->error());
        EXPECT_FALSE(s.pane->service()->hasEdit());
    }
}

TEST(MachineConfigPane, SavingWithoutChangesSendsNothing)
{
    Screen s;
    // Having nothing to save counts as success for the pane, although the service's own save()
    // returns false in that case.
    EXPECT_TRUE(dncsdk::sdktest::run(s.pane->save()));
    EXPECT_TRUE(s.server.log.calls.empty());
    EXPECT_EQ(s.toasts, (std::vector<QString>{QStringLiteral("Aucune modification enregistré")}));
}

// Every pane builds for every protocol type; the protocol pane shows the
// form of the type (or only its first tab without settings).
TEST(MachineConfigPane, EveryPaneBuildsForEveryProtocol)
{
    // An empty tab name stands for a type without a settings form: the protocol pane then has one
    // tab instead of two.
    const std::vector<std::pair<pb::ProtocolType, QString>> forms = {
        {pb::ProtocolTypeUnknown, {}},         {pb::ProtocolTypeSerial, "Serial"},      {pb::ProtocolTypeFocas, "Focas"},
        {pb::ProtocolTypeFtpSrv, "FTP Server"}, {pb::ProtocolTypeSmb, "SMB"},            {pb::ProtocolTypeLsv2, "LSV2"},
        {pb::ProtocolTypeTcBrother, "TC-Brother"}, {pb::ProtocolTypeEip700, "EIP700"}};
    for (const auto &[type, tab] : forms) {
        SCOPED_TRACE(tab.toStdString());
        Screen s(type);
        // One filter and one tool with an offset give the filter and tool panes rows to build;
        // with empty lists their fields would not be exercised.
        auto &config = *s.pane->service()->config();
        *config.add_filter() = filterPreset(FilterType::eip700);
        config.set_enabletoolmanagement(true);
        config.add_tools()->add_offsets();
        // The messages were changed behind the service's back, so the listeners have to be told
        // before the panes can show the new rows.
        s.pane->service()->notify();
        for (const char *pane : {"pane:Général", "pane:Filtres", "pane:Protocole", "pane:Gestion d'outils", "pane:Gestion"}) {
            // The button is looked up again for each pane, since a redraw may have replaced the
            // widgets found earlier.
            ASSERT_TRUE(spinUntil([&] { return s.pane->findChild<QToolButton *>(QString::fromUtf8(pane)) != nullptr; }));
            s.pane->findChild<QToolButton *>(QString::fromUtf8(pane))->click();
            QCoreApplication::processEvents();
            if (QString::fromUtf8(pane) == QStringLiteral("pane:Protocole")) {
                auto *tabs = s.pane->findChild<QTabWidget *>("tabs");
                ASSERT_NE(tabs, nullptr);
                EXPECT_EQ(tabs->tabText(0), QStringLiteral("Protocole"));
                EXPECT_EQ(tabs->count(), tab.isEmpty() ? 1 : 2);
                if (!tab.isEmpty()) {
                    EXPECT_EQ(tabs->tabText(1), tab);
                }
            }
        }
        EXPECT_FALSE(s.pane->findChildren<veltraui::ErrorInput *>().size()) << "every field name is known";
    }
}

}  // namespace
}  // namespace shared_dnc
