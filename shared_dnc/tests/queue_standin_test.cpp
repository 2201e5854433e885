#include "shared_dnc/machines/machine_services.h"
#include "shared_dnc/src/queues/element_state.h"
#include "shared_dnc/queues/machine_queue.h"

#include "dncsdk/tests/sdk_test_support.h"
#include "shared_dnc/tests/quiet_queue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace shared_dnc {
namespace {

using dncsdk::sdktest::run;
using dncsdk::sdktest::spinUntil;

using HostQueue = fake::QuietQueue;

// Binary mode keeps the line ends as stored, so the result can be compared byte for byte. A file
// that cannot be opened gives an empty string.
std::string readAll(const std::filesystem::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A program goes to the machine and one comes back, through the stand-in
// server's queues and its event bus, with a machine that stops answering
// in between.
TEST(QueueStandin, AFailedTransferShowsItsErrorAndLosesNothing)
{
    dncsdk::DncSdkService::localMode = true;
    standin::StandinServer::Options options;
    options.transferStep = std::chrono::milliseconds(20);
    standin::StandinServer server(options);
    dncsdk::DncSdkService sdk;
    std::vector<std::string> reports;
    // Errors given to this handler are collected, and the list must still be empty at the end: the
    // failed transfer shows on its element instead.
    sdk.onError = [&](const dncsdk::GrpcException &e) { reports.push_back(e.what()); };
    run(sdk.connect("127.0.0.1", server.dncPort()));
    run(sdk.signInUser(pb::UserId(), server.token()));
    const pb::MachineId machine = run(sdk.machineConfig()->create("Mill"));
    const pb::MachineId other = run(sdk.machineConfig()->create("Lathe"));
    const std::string program = "%\nO1000 (FACE)\nG0 X0\nM30\n%\n";
    std::filesystem::create_directories(server.configRoot() / "NC");
    std::ofstream(server.configRoot() / "NC" / "O1000.nc") << program;

    auto service = std::make_shared<MachineService>(machine, MachineSource::of(sdk));
    run(service->load());
    ASSERT_TRUE(service->connected());
    HostQueue queue(service, QueueCalls::of(sdk));
    // The listener starts the handling of an event without waiting for it, so the queue's lists
    // may change only later.
    auto listener = dncsdk::makeQueueListener(
        [&](dncsdk::BusDataType type, dncsdk::BusEventType event, const std::optional<pb::QueueElementId> &id, const pb::MachineId &m) {
            dncsdk::detachTask(queue.onQueueEvent(type, event, id, m), "queue event");
        });
    // Subscribing before the first load leaves no gap in which a change could be missed.
    run(sdk.eventBus().subscribeQueue(listener));
    run(queue.load());

    run(queue.appendOutputQueue({"veltrafs://config/NC/O1000.nc"}));
    ASSERT_TRUE(spinUntil([&] { return queue.outputs().size() == 1; }));
    const pb::QueueElementId id = queue.outputs()[0].id();
    EXPECT_EQ(queue.outputs()[0].state(), pb::QueueStateReady);

    // Another machine's queue changes; this one does not follow it.
    run(sdk.outputQueue()->append(other, {"veltrafs://config/NC/O1000.nc"}));
    run(sdk.outputQueue()->clear(other));

    server.setMachineOffline(machine.uuid(), true);
    run(queue.requestTransferOutput(id));
    ASSERT_TRUE(spinUntil([&] { return queue.outputs().at(0).state() == pb::QueueStateErrorTransfer; }));
    // A copy, because later events may replace the entry in the queue's list.
    const pb::OutputElement failed = queue.outputs().at(0);
    EXPECT_EQ(failed.errorcode(), 14);
    EXPECT_EQ(errorSummary(failed).text, QStringLiteral("the machine does not answer"));
    // The error state permits another request, which the retry below relies on.
    EXPECT_TRUE(ElementState::canRequestTransfer(failed.state()));
    // Neither the queued file nor the user's document is lost.
    EXPECT_EQ(run(sdk.outputQueue()->downloadProcessFile(id)).toStdString(), program);
    EXPECT_EQ(readAll(server.configRoot() / "NC" / "O1000.nc"), program);
    EXPECT_EQ(queue.outputs().size(), 1u);

    // The machine answers again: the retry goes through to the end.
    server.setMachineOffline(machine.uuid(), false);
    run(queue.requestTransferOutput(id));
    ASSERT_TRUE(spinUntil([&] { return queue.outputs().at(0).state() == pb::QueueStateSuccess; }));
    EXPECT_EQ(queue.outputs()[0].errorcode(), 0);
    // The machines' files lie beside the configuration folder: a root named cfg gives
    // cfg-machines, then the machine's uuid, then remote.
    const auto machineFiles = server.configRoot().parent_path() / (server.configRoot().filename().string() + "-machines") / machine.uuid();
    EXPECT_EQ(readAll(machineFiles / "remote" / "O1000.nc"), program);

    // A machine file fetched through the receiving queue arrives in the
    // input queue.
    const std::string remote = "veltrafs://machine-rmt." + machine.uuid() + "/O1000.nc";
    run(queue.removeDownload({remote}));
    // The input element and the receiving state can change in separate events, so both are
    // awaited; the empty check guards the index.
    ASSERT_TRUE(spinUntil([&] { return queue.inputs().size() == 1 && !queue.receivings().empty() &&
                                       queue.receivings()[0].state() == pb::QueueStateSuccess; }));
    EXPECT_EQ(queue.inputs()[0].source(), remote);
    EXPECT_EQ(run(sdk.inputQueue()->downloadProcessFile(queue.inputs()[0].id())).toStdString(), program);
    EXPECT_EQ(queue.outputs().size(), 1u);
    // The message is evaluated only when the check fails, and then front() has an element.
    EXPECT_TRUE(reports.empty()) << reports.front();

    // The listener refers to queue, so it is unsubscribed before the queue is disposed.
    run(sdk.eventBus().unsubscribeQueue(listener));
    queue.dispose();
    service->dispose();
    run(sdk.signOutUser());
    run(sdk.disconnect());
}

}  // namespace
}  // namespace shared_dnc

namespace shared_dnc {
namespace {

// Clearing the machine's input queue asks first: No leaves the queue on the
// server as it was, Yes empties it.
TEST(QueueStandin, ClearingTheInputQueueAnsweredNoLeavesTheServersQueue)
{
    dncsdk::DncSdkService::localMode = true;
    standin::StandinServer::Options options;
    options.directCommPort = -1;
    standin::StandinServer server(options);
    dncsdk::DncSdkService sdk;
    std::vector<std::string> reports;
    sdk.onError = [&](const dncsdk::GrpcException &e) { reports.push_back(e.what()); };
    run(sdk.connect("127.0.0.1", server.dncPort()));
    run(sdk.signInUser(pb::UserId(), server.token()));
    const pb::MachineId machine = run(sdk.machineConfig()->create("Mill"));
    std::ofstream(server.configRoot() / "O1.nc") << "%\nO1\nM30\n%\n";
    std::ofstream(server.configRoot() / "O2.nc") << "%\nO2\nM30\n%\n";
    // Going through the receiving queue puts both files into the machine's input queue, as the
    // next line confirms.
    run(sdk.receivingQueue()->append(machine, {"veltrafs://config/O1.nc", "veltrafs://config/O2.nc"}));
    ASSERT_EQ(run(sdk.inputQueue()->list(machine)).size(), 2u);

    bool answer = false;
    std::vector<QString> asked;
    QueueHooks hooks;
    // Takes the place of the dialog: it records each question and returns whatever answer holds at
    // that moment.
    hooks.confirmDelete = [&](QString text, QString) -> QCoro::Task<bool> {
        asked.push_back(text);
        const bool a = answer;
        co_return a;
    };
    auto service = std::make_shared<MachineService>(machine, MachineSource::of(sdk));
    run(service->load());
    HostQueue queue(service, QueueCalls::of(sdk), hooks);
    run(queue.load());
    ASSERT_EQ(queue.inputs().size(), 2u);

    run(queue.clearInput());
    EXPECT_EQ(asked.size(), 1u);
    // No listener is subscribed here, so the server's own list is read instead of the queue's
    // copy.
    EXPECT_EQ(run(sdk.inputQueue()->list(machine)).size(), 2u) << "No keeps the server's queue";
    // Zero calls shows that No stops the request itself, not just that the list ended up
    // unchanged.
    EXPECT_EQ(server.callCount("QueueInService/Clear"), 0);

    answer = true;
    run(queue.clearInput());
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_TRUE(run(sdk.inputQueue()->list(machine)).empty()) << "Yes empties it";
    EXPECT_TRUE(reports.empty());
    queue.dispose();
    run(sdk.signOutUser());
    run(sdk.disconnect());
}

}  // namespace
}  // namespace shared_dnc
