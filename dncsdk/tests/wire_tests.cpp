// Answers that pass the server's status but not the wire: messages cut
// short or garbled on their way, in downloads, streams and unary answers.
// The stand-in sends them on request (standin::WireFault).
#include <gtest/gtest.h>

#include <google/protobuf/empty.pb.h>

#include "dncsdk/tests/sdk_test_support.h"

using namespace dncsdk;
using namespace dncsdk::sdktest;

namespace {

// A message that does not parse: field 1, length-delimited, announcing 255
// bytes where none follow.
const std::string kGarbage("\x0a\xff\x01", 3);

bool isMalformed(const GrpcException &e) {
    try {
        std::rethrow_exception(e.error());
    } catch (const MalformedAnswerException &) {
        return true;
    } catch (...) {
        return false;
    }
}

standin::WireFault replaceMessage(int message, std::string bytes) {
    standin::WireFault fault;
    fault.kind = standin::WireFault::Kind::replace;
    fault.message = message;
    fault.bytes = std::move(bytes);
    return fault;
}

standin::WireFault cutMessage(int message, std::size_t bytes) {
    standin::WireFault fault;
    fault.kind = standin::WireFault::Kind::cut;
    fault.message = message;
    fault.cutBytes = bytes;
    return fault;
}

// A 65-byte program: the chunk sizes below cut it in every way.
std::string program() {
    std::string bytes = "%\nO1234 (DEMO)\nG0 X0 Y0\nG1 X10 F200\nG1 Y10\nG1 X0\nG1 Y0\nM30\n%\n";
    bytes.resize(65, ' ');
    return bytes;
}

} // namespace

// Whatever the chunk size, a whole download arrives byte for byte, and one
// whose chunk does not parse (garbled, or cut short) is refused: the bytes
// before it are no file, even though the server ends with OK.
TEST(SdkWire, DownloadIsWholeOrRefusedForEveryChunkSize) {
    DncSdkService::localMode = true;
    struct Case {
        const char *name;
        std::size_t chunkSize;
        std::optional<standin::WireFault> fault;
    };
    const std::vector<Case> cases = {
        {"1-byte chunks, whole", 1, std::nullopt},
        {"8-byte chunks, whole", 8, std::nullopt},
        {"1 MiB chunk, whole", std::size_t(1) << 20, std::nullopt},
        {"8-byte chunks, the second garbled", 8, replaceMessage(1, kGarbage)},
        {"1-byte chunks, the last garbled", 1, replaceMessage(64, kGarbage)},
        {"1 MiB chunk, garbled", std::size_t(1) << 20, replaceMessage(0, kGarbage)},
        {"8-byte chunks, the third cut short", 8, cutMessage(2, 1)},
        {"1 MiB chunk, cut short", std::size_t(1) << 20, cutMessage(0, 3)},
    };
    const std::string bytes = program();
    for (const auto &c : cases) {
        standin::StandinServer::Options options;
        options.chunkSize = c.chunkSize;
        standin::StandinServer server(options);
        DncSdkService sdk;
        std::vector<std::string> reports;
        sdk.onError = [&](const GrpcException &e) { reports.push_back(e.what()); };
        run(sdk.connect("127.0.0.1", server.dncPort()));
        run(sdk.signInUser(pb::UserId(), server.token()));
        const auto machine = run(sdk.machineConfig()->create("Mill"));
        pb::QueueElementId element;
        element.set_uuid(server.receiveFile(machine.uuid(), "O1234.nc", bytes));
        if (c.fault) server.injectWireFault("QueueInService/DownloadProcessFile", *c.fault);
        try {
            const std::string got = run(sdk.inputQueue()->downloadProcessFile(element)).toStdString();
            EXPECT_FALSE(c.fault) << c.name << ": " << got.size() << " bytes taken for the file";
            EXPECT_EQ(got, bytes) << c.name;
        } catch (const IncompleteDownloadException &) {
            EXPECT_TRUE(c.fault) << c.name << ": a whole file refused";
        }
        EXPECT_TRUE(reports.empty()) << c.name << ": the caller reports it";
        EXPECT_TRUE(sdk.token) << c.name << ": a broken download is no reason to sign out";
        run(sdk.signOutUser());
        run(sdk.disconnect());
    }
}

// A garbled message on the event bus or the connection stream ends that
// stream: the client says so once and signs out, instead of staying signed
// in with a stream that hears nothing any more.
TEST(SdkWire, GarbageOnALongLivedStreamIsReportedAndEndsTheSession) {
    DncSdkService::localMode = true;
    struct Case {
        const char *name;
        const char *method;
        int message;
        const char *report;
        int statuses; // announced: the link at sign-in, and its end after it
    };
    const std::vector<Case> cases = {
        {"event bus", "EventBusService/Listen", 1, "a message of EventBus.listen that could not be read", 2},
        // Broken while the sign-in waits for it: the failed sign-in is the
        // report, and the link was only ever announced once.
        {"connection stream", "ServerService/Connection", 0, "a message of Server.connection that could not be read", 1},
    };
    for (const auto &c : cases) {
        standin::StandinServer::Options options;
        standin::StandinServer server(options);
        DncSdkService sdk;
        std::vector<std::string> reports;
        sdk.onError = [&](const GrpcException &e) { reports.push_back(e.what()); };
        run(sdk.connect("127.0.0.1", server.dncPort()));
        run(sdk.signInUser(pb::UserId(), server.token()));
        const auto machine = run(sdk.machineConfig()->create("Mill"));
        run(sdk.signOutUser());
        server.injectWireFault(c.method, replaceMessage(c.message, kGarbage));
        int statuses = 0;
        const auto handle = sdk.subscribeStatus([&](const DncStatus &) { ++statuses; });
        try {
            run(sdk.signInUser(pb::UserId(), server.token()));
        } catch (const std::exception &) {
            // the connection stream may break while the sign-in still runs
        }
        std::vector<std::string> events;
        auto listener = makeQueueListener(
            [&](BusDataType, BusEventType, const std::optional<pb::QueueElementId> &, const pb::MachineId &) {
                events.push_back("queue");
            });
        if (sdk.token) {
            try {
                run(sdk.eventBus().subscribeQueue(listener));
            } catch (const NoStreamException &) {
            }
        }
        server.receiveFile(machine.uuid(), "O1.nc", "O1\nM30\n");
        EXPECT_TRUE(spinUntil([&] { return !sdk.token; })) << c.name << ": still signed in on a deaf stream";
        ASSERT_EQ(reports.size(), 1u) << c.name;
        EXPECT_NE(reports[0].find(c.report), std::string::npos) << c.name << ": " << reports[0];
        EXPECT_TRUE(spinUntil([&] { return statuses >= c.statuses; })) << c.name << ": the stop is announced (" << statuses << ")";
        sdk.unsubscribeStatus(handle);
        run(sdk.disconnect());
    }
}

// A unary answer that does not parse is no answer, however much of it could
// be read: refused, reported once, and the next call works as ever. An id
// that is present but empty is no id.
TEST(SdkWire, UnreadableAnswersAndEmptyIdsAreRefusedAndReportedOnce) {
    DncSdkService::localMode = true;
    standin::StandinServer::Options options;
    standin::StandinServer server(options);
    DncSdkService sdk;
    std::vector<std::string> reports;
    sdk.onError = [&](const GrpcException &e) { reports.push_back(e.what()); };
    run(sdk.connect("127.0.0.1", server.dncPort()));
    run(sdk.signInUser(pb::UserId(), server.token()));
    const auto mill = run(sdk.machineConfig()->create("Mill-1"));
    run(sdk.machineConfig()->create("Mill-2"));
    run(sdk.machineConfig()->create("Mill-3"));
    server.receiveFile(mill.uuid(), "O1.nc", "O1\nM30\n");

    pb::Machines emptyId;
    emptyId.add_machines()->mutable_id()->set_uuid("m1");
    auto *blank = emptyId.add_machines();
    blank->mutable_id(); // present, without its uuid
    blank->set_name("Mill-2");
    pb::ListInResponse emptyElementId;
    emptyElementId.add_elements()->mutable_id();
    pb::Machine emptyMachineId;
    emptyMachineId.mutable_id();
    emptyMachineId.set_name("Mill-1");

    struct Case {
        const char *name;
        const char *method;
        standin::WireFault fault;
        std::function<void()> call;
    };
    const std::vector<Case> cases = {
        {"machine list cut 3 bytes short", "MachineService/Find", cutMessage(0, 3), [&] { run(sdk.machine()->find()); }},
        {"machine list garbled", "MachineService/Find", replaceMessage(0, kGarbage), [&] { run(sdk.machine()->find()); }},
        {"machine list with an empty id", "MachineService/Find", replaceMessage(0, emptyId.SerializeAsString()),
         [&] { run(sdk.machine()->find()); }},
        {"machine read with an empty id", "MachineService/Read", replaceMessage(0, emptyMachineId.SerializeAsString()),
         [&] { run(sdk.machine()->read(mill)); }},
        {"input queue cut 1 byte short", "QueueInService/List", cutMessage(0, 1), [&] { run(sdk.inputQueue()->list(mill)); }},
        {"input queue element with an empty id", "QueueInService/List",
         replaceMessage(0, emptyElementId.SerializeAsString()), [&] { run(sdk.inputQueue()->list(mill)); }},
    };
    for (const auto &c : cases) {
        reports.clear();
        server.injectWireFault(c.method, c.fault);
        bool refused = false;
        try {
            c.call();
            ADD_FAILURE() << c.name << ": taken as an answer";
        } catch (const GrpcException &e) {
            refused = isMalformed(e);
        }
        EXPECT_TRUE(refused) << c.name;
        EXPECT_EQ(reports.size(), 1u) << c.name << ": one report";
    }
    reports.clear();
    EXPECT_EQ(run(sdk.machine()->find()).size(), 3u) << "the next answer is read as ever";
    EXPECT_TRUE(reports.empty());
    run(sdk.signOutUser());
    run(sdk.disconnect());
}

// A program in a single-byte code page: its children's headers reach the
// client as text it can read (proto3 text is UTF-8), so its queue lists.
TEST(SdkWire, AProgramInCp1252ListsWithItsHeaderAsText) {
    DncSdkService::localMode = true;
    standin::StandinServer::Options options;
    standin::StandinServer server(options);
    DncSdkService sdk;
    std::vector<std::string> reports;
    sdk.onError = [&](const GrpcException &e) { reports.push_back(e.what()); };
    run(sdk.connect("127.0.0.1", server.dncPort()));
    run(sdk.signInUser(pb::UserId(), server.token()));
    const auto machine = run(sdk.machineConfig()->create("Mill"));
    const std::string bytes = "%\nO1234 (FA\xc7" "ADE)\nM30\n%\n";
    server.receiveFile(machine.uuid(), "O1234", bytes);
    const auto inputs = run(sdk.inputQueue()->list(machine));
    ASSERT_EQ(inputs.size(), 1u);
    ASSERT_EQ(inputs[0].children_size(), 1);
    EXPECT_EQ(inputs[0].children(0).header(), "O1234 (FA\xc3\x87" "ADE)");
    EXPECT_EQ(run(sdk.inputQueue()->downloadProcessFile(inputs[0].id())).toStdString(), bytes) << "the file keeps its bytes";
    EXPECT_TRUE(reports.empty());
    run(sdk.signOutUser());
    run(sdk.disconnect());
}
