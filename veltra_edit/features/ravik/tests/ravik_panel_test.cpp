// The Ravik panel's machine list against the stand-in server with many
// machines: tiles exist only for the machines in view, each shows the
// machine at its place, the list follows the server's changes, and a list
// beyond any shop's size is refused with a message.
#include "veltra_edit/features/ravik/right_panel/ravik.h"
#include "veltra_edit/service/ravik_service/ravik_service.h"

#include "dncsdk/dnc/dnc_sdk_service.h"
#include "dncsdk/tests/sdk_test_support.h"
#include "ravik/ravik_ffi.h"
#include "shared_dnc/limits.h"
#include "shared_dnc/widgets/lazy_rows.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>

#include <cstdlib>

using namespace veltra_edit;
using dncsdk::sdktest::freePort;
using dncsdk::sdktest::run;
using dncsdk::sdktest::spinUntil;

namespace {

// Machine calls that fail as the client raises them, with the transport's
// own text.
struct RefusingMachines final : dncsdk::SdkMachineService {
    std::exception_ptr failure;
    void connect(const std::shared_ptr<grpc::Channel> &) override {}
    void disconnect() override {}
    QCoro::Task<std::vector<dncsdk::pb::Machine>> find() override {
        std::rethrow_exception(failure);
        co_return {};
    }
    QCoro::Task<dncsdk::pb::Machine> read(dncsdk::pb::MachineId) override {
        std::rethrow_exception(failure);
        co_return {};
    }
};

std::exception_ptr refused(grpc::StatusCode code, const char *text) {
    return std::make_exception_ptr(
        dncsdk::GrpcException(std::make_exception_ptr(dncsdk::StatusError(grpc::Status(code, text)))));
}

class RavikPanelTest : public ::testing::Test {
protected:
    // With `refuse`, the panel's machine calls fail as `refusing` says in
    // place of the server's answers.
    void start(const char *many, bool refuse = false) {
        dncsdk::DncSdkService::localMode = true;
        port = freePort();
        setenv("VELTRA_STANDIN_DNC_PORT", std::to_string(port).c_str(), 1);
        setenv("VELTRA_STANDIN_MANY", many, 1);
        lib = std::make_unique<ravik::LibRavik>(ravik::LibRavik::Options{{RAVIK_LIBRARY}, {}, {}});
        sdk = std::make_unique<dncsdk::DncSdkService>();
        sdk->onError = [](const dncsdk::GrpcException &) {};
        service = std::make_unique<RavikService>(lib.get(), sdk.get(), port);
        run(service->start());
        unsetenv("VELTRA_STANDIN_MANY");
        if (refuse) sdk->services.insert(sdk->services.begin(), &refusing);
        panel = std::make_unique<ravik_panel::Ravik>(*service, notifier, [] () -> QCoro::Task<void> { co_return; });
        panel->resize(320, 700);
        panel->show();
    }
    void TearDown() override {
        unsetenv("VELTRA_STANDIN_MANY");
        panel.reset();
        std::erase(sdk->services, static_cast<dncsdk::BaseService *>(&refusing));
        if (sdk->token) run(sdk->signOutUser());
        run(sdk->disconnect());
        lib->stopServerSync();
    }
    shared_dnc::LazyRows *list() const {
        for (auto *rows : panel->findChildren<shared_dnc::LazyRows *>(QStringLiteral("machineList")))
            if (rows->isVisible()) return rows;
        return nullptr;
    }
    // The machine names of the tiles built now, top to bottom.
    QStringList shownNames() const {
        QStringList out;
        if (auto *rows = list())
            for (QWidget *tile : rows->builtRows())
                if (auto *name = tile->findChild<QLabel *>()) out << name->text();
        return out;
    }

    int port = 0;
    std::unique_ptr<ravik::LibRavik> lib;
    std::unique_ptr<dncsdk::DncSdkService> sdk;
    std::unique_ptr<RavikService> service;
    code_editor::ListenerList<> notifier;
    RefusingMachines refusing;
    std::unique_ptr<ravik_panel::Ravik> panel;
};

}  // namespace

TEST_F(RavikPanelTest, ThousandsOfMachinesShowAsTilesBuiltInViewThatFollowTheServer) {
    start("machines=5000");
    ASSERT_TRUE(spinUntil([&] { return panel->shownState() == QLatin1String("machines") && list(); }, 30000))
        << panel->shownState().toStdString();
    shared_dnc::LazyRows *rows = list();
    EXPECT_EQ(rows->rowCount(), 5000);
    EXPECT_LE(rows->builtRows().size(), 20u);
    ASSERT_FALSE(shownNames().isEmpty());
    EXPECT_EQ(shownNames().front(), QStringLiteral("Machine 00001"));

    rows->verticalScrollBar()->setValue(rows->verticalScrollBar()->maximum());
    EXPECT_EQ(shownNames().back(), QStringLiteral("Machine 05000"));
    EXPECT_LE(rows->builtRows().size(), 20u);

    // The last machine is switched off on the server: it leaves the list,
    // which keeps its place at the bottom.
    const auto configs = run(sdk->machineConfig()->find());
    run(sdk->machineConfig()->disable(configs.back().id()));
    ASSERT_TRUE(spinUntil([&] { return list() && list()->rowCount() == 4999; }, 30000));
    EXPECT_EQ(shownNames().back(), QStringLiteral("Machine 04999"));

    // A tile opens its machine.
    auto *tile = qobject_cast<QPushButton *>(list()->builtRows().back());
    ASSERT_TRUE(tile);
    tile->click();
    ASSERT_TRUE(spinUntil([&] { return panel->shownState() == QLatin1String("machine"); }));
    ASSERT_TRUE(panel->model().selected());
    EXPECT_EQ(panel->model().selected()->uuid(), configs[4998].id().uuid());
}

// The real machines are among the first ones: the pane shows those under
// the note that says how many there were.
TEST_F(RavikPanelTest, AnAbsurdNumberOfMachinesShowsTheFirstOnesWithAMessage) {
    start("machines=10001");
    ASSERT_TRUE(spinUntil([&] { return panel->shownState() == QLatin1String("refused"); }, 30000))
        << panel->shownState().toStdString();
    auto *message = panel->findChild<QLabel *>(QStringLiteral("machinesRefused"));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->text(), shared_dnc::tooManyMachinesText(10001));
    ASSERT_TRUE(spinUntil([&] { return list() && list()->rowCount() == int(shared_dnc::maxMachines); }, 30000));
    EXPECT_EQ(shownNames().front(), QStringLiteral("Machine 00001"));
}

// A machine list that cannot be read is not "No machine configured": the
// pane says why in the table's words, never the transport's text.
TEST_F(RavikPanelTest, AMachineListThatCannotBeReadSaysWhyInTheTablesWords) {
    const struct {
        const char *name;
        std::exception_ptr failure;
        QString said;
    } cases[] = {
        {"server gone", refused(grpc::StatusCode::UNAVAILABLE, "Socket closed"),
         QStringLiteral("Error: The connection to the DNC server was lost.")},
        // A live server's refusal: what it said.
        {"refused", refused(grpc::StatusCode::INTERNAL, "bus broken"), QStringLiteral("Error: INTERNAL: bus broken")},
        {"no answer in time", refused(grpc::StatusCode::DEADLINE_EXCEEDED, "Deadline Exceeded"),
         QStringLiteral("Error: The connection to the DNC server was lost.")},
    };
    refusing.failure = cases[0].failure;
    start("", true);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        refusing.failure = c.failure;
        notifier.notify();  // the panel's reload, as after the configuration dialog
        ASSERT_TRUE(spinUntil([&] {
            if (panel->shownState() != QLatin1String("error")) return false;
            for (auto *said : panel->findChildren<QLabel *>(QStringLiteral("ravikError")))
                if (said->isVisible() && said->text() == c.said) return true;
            return false;
        }, 10000)) << panel->shownState().toStdString();
    }
}
