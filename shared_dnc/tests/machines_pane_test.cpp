// The machines pane over its list service: the rows it shows come from the
// service's list as it is when they come into view, and follow every change
// the service makes to it.
#include "shared_dnc/src/config/config_view.h"

#include "config_fakes.h"
#include "dncsdk/tests/sdk_test_support.h"
#include "shared_dnc/limits.h"
#include "shared_dnc/machines/machine_services.h"
#include "shared_dnc/widgets/lazy_rows.h"
#include "veltraui/inputs/inputs.h"

#include <QLabel>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <cstdio>

namespace shared_dnc {
namespace {

using dncsdk::sdktest::spinUntil;
using testing::machineId;

std::string uuidOf(int i)
{
    char id[16];
    std::snprintf(id, sizeof id, "m%05d", i);
    return id;
}

struct Pane {
    testing::CallLog log;
    testing::FakeConfigs configs{log};
    std::shared_ptr<MachineConfigListService> list;
    std::vector<std::string> opened;
    std::unique_ptr<QWidget> view;

    explicit Pane(int machines)
    {
        for (int i = 1; i <= machines; ++i) {
            auto &m = configs.machines[uuidOf(i)];
            m.mutable_id()->set_uuid(uuidOf(i));
            m.set_name("Machine " + uuidOf(i));
            m.set_enabled(true);
        }
    }
    void open()
    {
        MachinesPaneHooks hooks;
        hooks.requirePerm = [](const QString &) { return true; };
        hooks.makeList = [this] {
            list = std::make_shared<MachineConfigListService>(MachineSource{nullptr, &configs, nullptr});
            return list;
        };
        MachinesPane pane([this](pb::MachineId id) { opened.push_back(id.uuid()); }, hooks);
        view.reset(pane.build());
        view->resize(500, 600);
        view->show();
        ASSERT_TRUE(spinUntil([&] { return rows() != nullptr; }));
    }
    // The shown list: a rebuild's former one stays hidden until deleted.
    LazyRows *rows() const
    {
        for (auto *r : view->findChildren<LazyRows *>(QStringLiteral("machines")))
            if (r->isVisible())
                return r;
        return nullptr;
    }
    QStringList shownNames() const
    {
        QStringList out;
        if (auto *r = rows())
            for (QWidget *row : r->builtRows())
                out << row->objectName();
        return out;
    }
    // Waits for the pane's rebuild after a change of the service.
    bool settle(std::function<bool()> done) { return spinUntil(std::move(done)); }
};

// The list follows the service: an update of one machine changes its switch
// in place, a machine the server created arrives as a new row.
TEST(MachinesPane, FollowsTheServicesListWhenTheServiceChangesIt)
{
    Pane pane(2);
    pane.open();
    EXPECT_EQ(pane.rows()->rowCount(), 2);
    EXPECT_EQ(pane.shownNames(), (QStringList{"machine:Machine m00001", "machine:Machine m00002"}));
    auto switchOf = [&](int row) { return pane.rows()->row(row)->findChild<veltraui::ToggleSwitch *>(QStringLiteral("enabled")); };
    ASSERT_TRUE(switchOf(1));
    EXPECT_TRUE(switchOf(1)->isChecked());

    pane.configs.machines[uuidOf(2)].set_enabled(false);
    dncsdk::sdktest::run(pane.list->onMachineEvent("domain.machine", pb::BusMessage::updated, machineId(uuidOf(2))));
    ASSERT_TRUE(pane.settle([&] { return switchOf(1) && !switchOf(1)->isChecked(); }));
    EXPECT_TRUE(switchOf(0)->isChecked());

    auto &created = pane.configs.machines[uuidOf(3)];
    created.mutable_id()->set_uuid(uuidOf(3));
    created.set_name("Lathe");
    dncsdk::sdktest::run(pane.list->onMachineEvent("domain.machine", pb::BusMessage::created, machineId(uuidOf(3))));
    ASSERT_TRUE(pane.settle([&] { return pane.rows()->rowCount() == 3; }));
    EXPECT_EQ(pane.shownNames().back(), QStringLiteral("machine:Lathe"));
}

// Thousands of machines: only the rows in view exist, each shows the
// machine at its place, and a change of a machine far down the list shows
// once it is scrolled to.
TEST(MachinesPane, BuildsOnlyTheRowsInViewAndTheyShowTheirMachines)
{
    Pane pane(5000);
    pane.open();
    LazyRows *rows = pane.rows();
    EXPECT_EQ(rows->rowCount(), 5000);
    EXPECT_LE(rows->builtRows().size(), 20u);
    EXPECT_EQ(pane.shownNames().front(), QStringLiteral("machine:Machine m00001"));

    rows->verticalScrollBar()->setValue(rows->verticalScrollBar()->maximum());
    EXPECT_EQ(pane.shownNames().back(), QStringLiteral("machine:Machine m05000"));
    EXPECT_LE(rows->builtRows().size(), 20u);

    pane.configs.machines[uuidOf(4999)].set_name("Renamed");
    dncsdk::sdktest::run(pane.list->onMachineEvent("domain.machine", pb::BusMessage::updated, machineId(uuidOf(4999))));
    ASSERT_TRUE(pane.settle([&] { return pane.shownNames().contains(QStringLiteral("machine:Renamed")); }));
    const QStringList names = pane.shownNames();
    ASSERT_GE(names.size(), 2);
    EXPECT_EQ(names[names.size() - 2], QStringLiteral("machine:Renamed")) << "the scroll position is kept";
}

// A server that lists more machines than any shop runs gets a message
// above its first machines.
TEST(MachinesPane, AnAbsurdNumberOfMachinesShowsTheFirstOnesWithAMessage)
{
    const struct {
        int machines;
        bool refused;
    } cases[] = {{int(maxMachines), false}, {int(maxMachines) + 1, true}};
    for (const auto &c : cases) {
        Pane pane(c.machines);
        MachinesPaneHooks hooks;
        hooks.requirePerm = [](const QString &) { return true; };
        hooks.makeList = [&pane] {
            pane.list = std::make_shared<MachineConfigListService>(MachineSource{nullptr, &pane.configs, nullptr});
            return pane.list;
        };
        MachinesPane machinesPane([](pb::MachineId) {}, hooks);
        pane.view.reset(machinesPane.build());
        pane.view->show();
        ASSERT_TRUE(spinUntil([&] { return pane.rows(); }, 30000));
        auto *refusal = pane.view->findChild<QLabel *>(QStringLiteral("machinesRefused"));
        EXPECT_EQ(refusal != nullptr, c.refused) << c.machines;
        if (refusal) {
            EXPECT_EQ(refusal->text(), tooManyMachinesText(std::size_t(c.machines)));
        }
        EXPECT_EQ(pane.list->size(), std::min(std::size_t(c.machines), maxMachines));
    }
}

}  // namespace
}  // namespace shared_dnc
