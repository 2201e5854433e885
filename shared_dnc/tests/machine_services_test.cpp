/*
 * Runs MachineListService, MachineConfigListService and MachineService against in-memory servers.
 * The tests change the server's data directly, send an event, and then check both the service's
 * copy and the calls it made, which tells a read of one machine from a reload of the list. The
 * lists are also checked for a failed find and for more machines than maxMachines. The service for
 * a single machine is checked for what it ignores and for the error it keeps once its machine is
 * disabled or deleted.
 */
#include "shared_dnc/machines/machine_services.h"

#include "dncsdk/tests/sdk_test_support.h"
#include "shared_dnc/limits.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <stdexcept>

namespace shared_dnc {
namespace {

using dncsdk::sdktest::run;
using Event = pb::BusMessage;

pb::MachineId mid(const std::string &uuid)
{
    pb::MachineId id;
    id.set_uuid(uuid);
    return id;
}

// Builds either kind of machine message. The status is set only where the type has one, so for the
// others the connected argument has no effect. The name is "M" plus the uuid, so "a" is called
// "Ma", which a later test relies on.
template <class M>
M machine(const std::string &uuid, bool enabled = true, bool connected = false)
{
    M m;
    *m.mutable_id() = mid(uuid);
    m.set_name("M" + uuid);
    m.set_enabled(enabled);
    if constexpr (requires { m.mutable_status(); })
        m.mutable_status()->set_connected(connected);
    return m;
}

// The server's machines in memory; every call is recorded.
struct Machines final : dncsdk::SdkMachineService {
    std::vector<pb::Machine> server;
    std::vector<std::string> calls;
    void connect(const std::shared_ptr<grpc::Channel> &) override {}
    void disconnect() override {}
    QCoro::Task<std::vector<pb::Machine>> find() override
    {
        calls.push_back("find");
        auto out = server;
        co_return out;
    }
    QCoro::Task<pb::Machine> read(pb::MachineId id) override
    {
        calls.push_back("read " + id.uuid());
        for (const auto &m : server)
            if (m.id().uuid() == id.uuid()) {
                pb::Machine out = m;
                co_return out;
            }
        // Since this is a coroutine, the exception reaches the service when it awaits the task.
        throw std::runtime_error("machine not found");
    }
};

// Records find, read, enable and disable. The remaining calls do nothing or return empty values,
// and leave no record.
struct Configs final : dncsdk::SdkMachineConfigService {
    std::vector<pb::MachineConfig> server;
    std::vector<std::string> calls;
    void connect(const std::shared_ptr<grpc::Channel> &) override {}
    void disconnect() override {}
    QCoro::Task<std::vector<pb::MachineConfig>> find() override
    {
        calls.push_back("find");
        auto out = server;
        co_return out;
    }
    QCoro::Task<pb::MachineConfig> read(pb::MachineId id) override
    {
        calls.push_back("read " + id.uuid());
        for (const auto &m : server)
            if (m.id().uuid() == id.uuid()) {
                pb::MachineConfig out = m;
                co_return out;
            }
        throw std::runtime_error("machine not found");
    }
    QCoro::Task<void> update(pb::MachineConfig) override { co_return; }
    QCoro::Task<pb::MachineId> create(std::string) override { co_return pb::MachineId(); }
    QCoro::Task<void> delete_(pb::MachineId) override { co_return; }
    // Only the call is recorded; the enabled flag in server stays as it was, here and in disable.
    QCoro::Task<void> enable(pb::MachineId id) override { calls.push_back("enable " + id.uuid()); co_return; }
    QCoro::Task<void> disable(pb::MachineId id) override { calls.push_back("disable " + id.uuid()); co_return; }
    QCoro::Task<pb::MachineId> legacyImport(std::string, bool) override { co_return pb::MachineId(); }
    QCoro::Task<std::vector<pb::Illustration>> findIllustrations() override { co_return std::vector<pb::Illustration>(); }
    QCoro::Task<pb::IllustrationId> uploadIllustration(pb::Illustration) override { co_return pb::IllustrationId(); }
    QCoro::Task<void> deleteIllustration(pb::IllustrationId) override { co_return; }
};

// Joins the uuids, not the names, with spaces: "a b c". The order is that of the list, so a
// comparison checks it too.
template <class M>
std::string names(const std::vector<M> &list)
{
    std::string out;
    for (const auto &m : list)
        out += (out.empty() ? "" : " ") + m.id().uuid();
    return out;
}

// The two lists get the same events but treat a disabled machine differently. The steps build on
// each other: the machine disabled first decides what the later reload and the activation calls
// should give.
TEST(MachineListServices, UpdatesReadOneMachineAndStructuralEventsReload)
{
    Machines machines;
    Configs configs;
    MachineListService list(MachineSource{&machines, &configs, nullptr});
    MachineConfigListService configList(MachineSource{&machines, &configs, nullptr});
    machines.server = {machine<pb::Machine>("a"), machine<pb::Machine>("b")};
    configs.server = {machine<pb::MachineConfig>("a"), machine<pb::MachineConfig>("b")};
    run(list.load());
    run(configList.load());

    // Disabled: the panel's list drops it, the configuration list keeps it.
    machines.server[0].set_enabled(false);
    configs.server[0].set_enabled(false);
    machines.calls.clear();
    run(list.onMachineEvent("domain.machine", Event::updated, mid("a")));
    run(configList.onMachineEvent("domain.machine", Event::updated, mid("a")));
    EXPECT_EQ(names(list.machines()), "b");
    // One read of a and no find: a machine already in the list is refreshed alone.
    EXPECT_EQ(machines.calls, (std::vector<std::string>{"read a"}));
    EXPECT_EQ(names(configList.machines()), "a b");
    EXPECT_FALSE(configList.machines()[0].enabled());

    // Not in the list: the whole list is read again.
    machines.server.push_back(machine<pb::Machine>("c"));
    machines.calls.clear();
    run(list.onMachineEvent("domain.machine", Event::updated, mid("c")));
    EXPECT_EQ(machines.calls, (std::vector<std::string>{"find"}));
    // The fake's find also returns disabled machines and the reload keeps what it gets, so a is
    // back in the list although the update had dropped it.
    EXPECT_EQ(names(list.machines()), "a b c");
    // A deletion leads to a reload even when the id is not in the list.
    run(list.onMachineEvent("domain.machine", Event::deleted, mid("zz")));
    EXPECT_EQ(machines.calls.back(), "find");
    run(list.onMachineEvent("domain.machine", Event::other, mid("b")));
    // The two finds are those for c and zz, so the event of kind "other" made no call.
    EXPECT_EQ(machines.calls.size(), 2u);

    // A copy: changing it changes nothing in the service.
    auto copy = list.machines();
    copy.clear();
    EXPECT_EQ(list.machines().size(), 3u);

    // The direction comes from the service's own list. There a is disabled since its update, so it
    // gets enabled, and b is enabled, so it gets disabled. An id the list does not hold makes no
    // call at all.
    configs.calls.clear();
    run(configList.toggleMachineActivation(mid("nope")));
    run(configList.toggleMachineActivation(mid("a")));
    run(configList.toggleMachineActivation(mid("b")));
    EXPECT_EQ(configs.calls, (std::vector<std::string>{"enable a", "disable b"}));
}

// load() keeps the exception to itself and leaves an empty list. Listeners still hear of it: one
// failed load is expected to notify twice.
TEST(MachineListServices, AFailedFindLeavesAnEmptyList)
{
    struct Failing final : dncsdk::SdkMachineService {
        void connect(const std::shared_ptr<grpc::Channel> &) override {}
        void disconnect() override {}
        QCoro::Task<std::vector<pb::Machine>> find() override
        {
            throw std::runtime_error("refused");
            // Never reached, but the co_return makes this function a coroutine. Without it the
            // exception would leave the call itself instead of arriving through the task.
            co_return std::vector<pb::Machine>();
        }
        QCoro::Task<pb::Machine> read(pb::MachineId) override { co_return pb::Machine(); }
    } failing;
    MachineListService list(MachineSource{&failing, nullptr, nullptr});
    int notified = 0;
    list.addListener([&] { ++notified; });
    EXPECT_NO_THROW(run(list.load()));
    EXPECT_TRUE(list.machines().empty());
    EXPECT_EQ(notified, 2);
}

// A list beyond any shop's size keeps its first machines, in the server's
// order, with a message; the next load that fits shows its list and drops
// the message.
TEST(MachineListServices, AListOfAnAbsurdSizeKeepsItsFirstMachinesWithAMessage)
{
    Machines machines;
    Configs configs;
    MachineListService list(MachineSource{&machines, &configs, nullptr});
    MachineConfigListService configList(MachineSource{&machines, &configs, nullptr});
    // The order of the cases matters, because the same two services go through all of them: too
    // many, exactly the bound, too many again, then 3. Each switch shows that the message appears
    // and goes away with the list just loaded. maxMachines itself still fits; one more does not.
    const struct {
        std::size_t count;
        bool refused;
    } cases[] = {{maxMachines + 1, true}, {maxMachines, false}, {maxMachines * 5, true}, {3, false}};
    for (const auto &c : cases) {
        // All the entries share the uuid "a", so the sizes below also show that the lists do not
        // merge entries with equal ids.
        machines.server.assign(c.count, machine<pb::Machine>("a"));
        configs.server.assign(c.count, machine<pb::MachineConfig>("a"));
        run(list.load());
        run(configList.load());
        EXPECT_EQ(list.size(), std::min(c.count, maxMachines)) << c.count;
        EXPECT_EQ(configList.size(), std::min(c.count, maxMachines)) << c.count;
        // An empty string stands for a list that was taken whole.
        const QString message = c.refused ? tooManyMachinesText(c.count) : QString();
        EXPECT_EQ(list.refusal(), message) << c.count;
        EXPECT_EQ(configList.refusal(), message) << c.count;
    }
    // The message names what came and where the bound lies.
    const QString text = tooManyMachinesText(12345);
    // The number is written in the current locale's form, with separators where it has them, so
    // the expected text is made through QLocale too.
    EXPECT_TRUE(text.contains(QLocale().toString(12345))) << text.toStdString();
    EXPECT_TRUE(text.contains(QLocale().toString(qulonglong(maxMachines)))) << text.toStdString();
}

// Follows one service from holding no machine, through a load and a status change, to the errors
// for a disabled and then a deleted machine. Only events carrying its own id may have an effect.
TEST(MachineService, FollowsOnlyItsOwnMachine)
{
    Machines machines;
    machines.server = {machine<pb::Machine>("a", true, false), machine<pb::Machine>("b")};
    MachineService service(mid("a"), MachineSource{&machines, nullptr, nullptr});
    int notified = 0;
    service.addListener([&] { ++notified; });

    // No machine held yet: a status event only notifies.
    run(service.onMachineEvent("domain.machine.status.updated", Event::updated, mid("a")));
    EXPECT_FALSE(service.machine());
    EXPECT_EQ(notified, 1);

    run(service.load());
    ASSERT_TRUE(service.machine());
    EXPECT_FALSE(service.connected());
    EXPECT_FALSE(service.lastError());

    // A status change reaches only the status; other fields stay.
    machines.server[0].mutable_status()->set_connected(true);
    machines.server[0].set_name("renamed");
    run(service.onMachineEvent("domain.machine.status.updated", Event::updated, mid("a")));
    EXPECT_TRUE(service.connected());
    // The server's name is already "renamed", so the old "Ma" shows that the status event did not
    // take over the whole machine.
    EXPECT_EQ(service.machine()->name(), "Ma");

    machines.calls.clear();
    run(service.onMachineEvent("domain.machine", Event::updated, mid("b")));
    run(service.onMachineEvent("domain.machine", Event::deleted, mid("b")));
    // Neither event for b caused a read, and the deletion of b did not count as the loss of this
    // service's machine.
    EXPECT_TRUE(machines.calls.empty());
    EXPECT_FALSE(service.lastError());

    machines.server[0].set_enabled(false);
    run(service.onMachineEvent("domain.machine", Event::updated, mid("a")));
    // std::rethrow_exception needs a pointer that is not null, so the test has to stop here if no
    // error was kept.
    ASSERT_TRUE(service.lastError());
    EXPECT_THROW(std::rethrow_exception(service.lastError()), std::runtime_error);
    // The kept exception can be thrown again as often as needed. The check above covers its type,
    // this one its text.
    try {
        std::rethrow_exception(service.lastError());
    } catch (const std::exception &e) {
        EXPECT_STREQ(e.what(), "machine has been disabled");
    }
    // The deletion replaces the error kept since the machine was disabled, as the new text shows.
    run(service.onMachineEvent("domain.machine", Event::deleted, mid("a")));
    try {
        std::rethrow_exception(service.lastError());
    } catch (const std::exception &e) {
        EXPECT_STREQ(e.what(), "machine has been deleted");
    }
}

}  // namespace
}  // namespace shared_dnc
