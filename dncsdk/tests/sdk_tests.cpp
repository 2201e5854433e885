// End-to-end tests of the SDK against the stand-in servers over loopback
// gRPC. Each test has its own server on its own free port; every wait runs
// the event loop under a watchdog that fails the run instead of hanging.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <optional>
#include <thread>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>
#include <QCoroTask>

#include <grpcpp/security/server_credentials.h>
#include <grpcpp/server_builder.h>

#include "dncsdk/directcomm/direct_comm_sdk.h"
#include "dncsdk/dnc/dnc_sdk_service.h"
#include "dncsdk/pb_duration/pb_duration.h"
#include "dncsdk/shared/debug_text.h"
#include "standin/server/standin_server.h"

#include "dncsdk/tests/sdk_test_support.h"

using namespace dncsdk;
using namespace dncsdk::sdktest;

// Wraps a failure of each listed kind in a GrpcException and compares the whole text. A status
// becomes a label, a colon and its message; a plain exception keeps its bare text. A GrpcException
// inside another adds nothing, so "inner" stays "inner" however often a failure is wrapped on its
// way up.
TEST(GrpcExceptionText, FollowsTheLabelTable) {
    struct Case {
        std::exception_ptr error;
        std::string text;
    } cases[] = {
        {std::make_exception_ptr(StatusError(grpc::Status(grpc::StatusCode::NOT_FOUND, "gone"))), "NOT_FOUND: gone"},
        {std::make_exception_ptr(StatusError(grpc::Status(grpc::StatusCode::PERMISSION_DENIED, "no"))),
         "Permission denied: no"},
        {std::make_exception_ptr(StatusError(grpc::Status(grpc::StatusCode::CANCELLED, "c"))), "Cancelled: c"},
        {std::make_exception_ptr(StatusError(grpc::Status(grpc::StatusCode::UNIMPLEMENTED, "u"))), "Unimplemented: u"},
        {std::make_exception_ptr(std::runtime_error("Channel or method is null")), "Channel or method is null"},
        {std::make_exception_ptr(GrpcException(std::make_exception_ptr(std::runtime_error("inner")))), "inner"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(GrpcException(c.error).what(), c.text);
    }
    // The prefix goes before the text of the wrapped status and does not replace its label, so a
    // reader still sees which status ended the link.
    const ConnectionLostException lost(
        std::make_exception_ptr(StatusError(grpc::Status(grpc::StatusCode::UNAVAILABLE, "down"))));
    EXPECT_STREQ(lost.what(), "Connection lost: UNAVAILABLE: down");
}

// Seconds and nanos must carry the same sign, as protobuf's Duration demands: -1.5 becomes -1 s
// and -500000000 ns, not -2 s and +500000000 ns. Rounding down instead of towards zero would break
// the negative rows.
TEST(PbDuration, ConvertsBothWays) {
    // The last two rows test the carry. 0.9999999999 s is 999999999.9 ns, which rounds to
    // 1000000000, one more than nanos may hold, so it has to become one whole second and 0 ns; the
    // negative row does the same below zero.
    struct Case {
        double x;
        long long seconds;
        int nanos;
    } cases[] = {{3, 3, 0}, {2.5, 2, 500000000}, {-1.5, -1, -500000000}, {0.9999999999, 1, 0}, {-0.9999999999, -1, 0}};
    for (const auto &c : cases) {
        const auto d = toPbDuration(c.x);
        EXPECT_EQ(d.seconds(), c.seconds) << c.x;
        EXPECT_EQ(d.nanos(), c.nanos) << c.x;
    }
    // The way back adds the parts: 1 + 500000000 / 1e9 = 1.5.
    google::protobuf::Duration d;
    d.set_seconds(1);
    d.set_nanos(500000000);
    EXPECT_DOUBLE_EQ(toDouble(d), 1.5);
}

TEST(MachineToolState, FrenchLabelsKeepTheirCharacterForms) {
    EXPECT_EQ(MachineToolOffsetStateExt::stateName(pb::MachineTool::unknown), "Inconnu");
    // An enum field can carry a number the program has no name for, so 42 must get the label of
    // the unknown state rather than an empty text or a crash.
    EXPECT_EQ(MachineToolOffsetStateExt::stateName(static_cast<pb::MachineTool::State>(42)), "Inconnu");
    const QString refresh = MachineToolOffsetStateExt::stateName(pb::MachineTool::request_refresh);
    // The label spells its accented letter as a plain i followed by the combining circumflex
    // U+0302. It looks the same as the single character U+00EE on screen, but QString compares
    // code units without normalizing, so the two texts differ. An editor or tool that normalizes
    // the label would break this test.
    EXPECT_EQ(refresh, QString::fromUtf8("Attente (rafrai\u0302chissement)"));
    EXPECT_NE(refresh, QString::fromUtf8("Attente (rafra\u00eechissement)"));
}

TEST(StandinSandbox, NoPathLeavesTheConfigRoot) {
    // The random part of the name keeps runs that share the temporary directory out of each
    // other's way.
    const auto root = std::filesystem::temp_directory_path() / ("sandbox-" + standin::randomToken().substr(0, 8));
    std::filesystem::create_directories(root / "sub");
    // Gives the root an entry that lies inside it by name but leads outside. A check that compares
    // path text alone would accept link/passwd.
    std::filesystem::create_symlink("/etc", root / "link");
    // a.nc is never created: a path must resolve before its file exists, or new files could not be
    // written.
    EXPECT_TRUE(standin::resolveConfigPath(root, "veltrafs://config/sub/a.nc"));
    // The rows leave the root in different ways: a parent step at the top, a double slash that
    // leaves an absolute path after the prefix, a climb through an existing directory, a symbolic
    // link, a foreign scheme and a foreign host. With std::filesystem, joining an absolute path to
    // the root drops the root, which is why the double slash needs its own row.
    for (const char *bad : {"veltrafs://config/../x", "veltrafs://config//etc/passwd", "veltrafs://config/sub/../../x",
                            "veltrafs://config/link/passwd", "file:///etc/passwd", "veltrafs://other/a"}) {
        EXPECT_FALSE(standin::resolveConfigPath(root, bad)) << bad;
    }
    // remove_all deletes the symbolic link itself and does not follow it into its target.
    std::filesystem::remove_all(root);
}

TEST_F(SdkTest, CallsBeforeConnectOrWithoutTokenFailAndAreReportedOnce) {
    // A second service that never connects. It counts its own errors, so the fixture's reports
    // stay empty until the unauthenticated call further down.
    DncSdkService fresh;
    int calls = 0;
    fresh.onError = [&](const GrpcException &) { ++calls; };
    EXPECT_EQ(failureText([&] { run(fresh.machine()->find()); }), "Channel or method is null");
    EXPECT_EQ(calls, 1);
    // Muting silences the callback alone: the next call still raises the same exception, while the
    // count stays at 1.
    fresh.disableOnError();
    EXPECT_EQ(failureText([&] { run(fresh.machine()->find()); }), "Channel or method is null");
    EXPECT_EQ(calls, 1);
    fresh.enableOnError();
    // watch is not passed to run because it returns a stream, not a task. Without a connection it
    // throws from the call itself, and the failure is still reported, which brings the count to 2.
    EXPECT_THROW(fresh.file()->watch("veltrafs://config/"), GrpcException);
    EXPECT_EQ(calls, 2);

    // Connected but not signed in: no bearer token, the server refuses.
    try {
        run(sdk->machine()->find());
        FAIL() << "an unauthenticated call succeeded";
    } catch (const GrpcException &e) {
        // 16 is gRPC's number for UNAUTHENTICATED.
        EXPECT_EQ(e.statusCode(), 16);
    }
    ASSERT_EQ(reports.size(), 1u);
    // rfind with start position 0 can match only at the front, so this is a starts-with test; the
    // rest of the text is the server's own wording and is left open.
    EXPECT_EQ(reports[0].rfind("UNAUTHENTICATED: ", 0), 0u);
}

TEST_F(SdkTest, LocalSignInAndUnaryCallsOfEachFamily) {
    pb::UserId id;
    id.set_uuid("u-1");
    // Signs in with a chosen id instead of the empty one signIn() sends, so that the id check
    // below can tell that it was passed through.
    run(sdk->signInUser(id, server->token()));
    ASSERT_TRUE(sdk->loggedUser());
    EXPECT_EQ(sdk->loggedUser()->name(), "ravik");
    EXPECT_TRUE(sdk->loggedUser()->administrator());
    EXPECT_EQ(sdk->loggedUser()->id().uuid(), "u-1");

    const auto machine = run(sdk->machineConfig()->create("Mill"));
    // update takes the whole configuration, so the test reads it, changes one field and sends it
    // back.
    auto config = run(sdk->machineConfig()->read(machine));
    config.set_description("five axes");
    run(sdk->machineConfig()->update(config));
    // A disabled machine stays in the list that find returns, with enabled false.
    run(sdk->machineConfig()->disable(machine));
    const auto machines = run(sdk->machine()->find());
    ASSERT_EQ(machines.size(), 1u);
    EXPECT_EQ(machines[0].description(), "five axes");
    EXPECT_FALSE(machines[0].enabled());

    pb::ProtocolLsv2 lsv2;
    lsv2.set_host("10.0.0.5");
    lsv2.set_sshpassword("secret");
    run(sdk->protocol()->updateMachineProtocol(machine, lsv2));
    // The result is a pointer to the general message type, and the type asked for decides what is
    // behind it. The cast to a reference below throws if another protocol came back.
    auto read = run(sdk->protocol()->readMachineProtocol(machine, pb::ProtocolTypeLsv2));
    ASSERT_TRUE(read);
    EXPECT_EQ(dynamic_cast<pb::ProtocolLsv2 &>(*read).host(), "10.0.0.5");
    // A protocol that was not stored for the machine is an empty result, not a failure; an unknown
    // type, as in the next check, is a failure.
    EXPECT_FALSE(run(sdk->protocol()->readMachineProtocol(machine, pb::ProtocolTypeSerial)));
    EXPECT_EQ(failureText([&] { run(sdk->protocol()->readMachineProtocol(machine, pb::ProtocolTypeUnknown)); }),
              "Invalid protocol type provided");
    // MachineConfig is a valid message but no protocol, so it is refused at run time, and the text
    // names the type that was passed.
    EXPECT_EQ(failureText([&] { run(sdk->protocol()->updateMachineProtocol(machine, config)); }),
              "Invalid protocol type provided (MachineConfig)");

    EXPECT_TRUE(run(sdk->network()->simplePing("127.0.0.1")).success());
    EXPECT_TRUE(run(sdk->machineTool()->find(machine)).empty());
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // the file before the server is asked about it.
    std::ofstream(server->configRoot() / "O1.nc") << "%\n";
    EXPECT_TRUE(run(sdk->file()->exist("veltrafs://config/O1.nc")).exist());
    EXPECT_EQ(run(sdk->file()->readDir("veltrafs://config/")).size(), 1u);
    EXPECT_EQ(run(sdk->file()->activeRemotePath(machine)), "");

    // A failing call of a signed-in client: reported once, raised.
    pb::MachineId missing;
    missing.set_uuid("nope");
    EXPECT_THROW(run(sdk->machine()->read(missing)), GrpcException);
    // The count of one covers more than the failed read: the two invalid protocol types above
    // raised their errors without going through onError.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "NOT_FOUND: machine not found: nope");

    // Signs out here so that the result can be checked. TearDown then finds no token and does not
    // sign out a second time.
    run(sdk->signOutUser());
    EXPECT_FALSE(sdk->loggedUser());
    EXPECT_FALSE(sdk->token);
    EXPECT_EQ(server->logoutCount(), 1);
    EXPECT_EQ(reports.size(), 1u);
}

TEST_F(SdkTest, EventBusDeliversMachineAndQueueEvents) {
    signIn();
    std::vector<std::string> machineEvents;
    std::vector<std::string> queueEvents;
    auto onMachine = makeMachineListener([&](const std::string &topic, BusEventType type, const pb::MachineId &id) {
        machineEvents.push_back(topic + " " + pb::BusMessage::EventType_Name(type) + " " + id.uuid());
    });
    auto onQueue = makeQueueListener(
        [&](BusDataType data, BusEventType type, const std::optional<pb::QueueElementId> &e, const pb::MachineId &m) {
            queueEvents.push_back(pb::BusMessage::DataType_Name(data) + " " + pb::BusMessage::EventType_Name(type) +
                                  " " + (e ? e->uuid() : "-") + " " + m.uuid());
        });
    // Subscribing needs the bus that sign-in opened, and it has to come before the changes below,
    // or their events could pass before anyone listens.
    run(sdk->eventBus().subscribeMachine(onMachine));
    run(sdk->eventBus().subscribeQueue(onQueue));

    const auto machine = run(sdk->machineConfig()->create("Lathe"));
    std::ofstream(server->configRoot() / "O2.nc") << "%\nO2\nM30\n%\n";
    std::vector<std::string> files{"veltrafs://config/O2.nc"};
    run(sdk->outputQueue()->append(machine, files));
    run(sdk->outputQueue()->clear(machine));

    // Events travel on the bus stream, apart from the replies to the calls, so they may still be
    // under way when the calls have returned. The assertion also guards the indexing that follows.
    ASSERT_TRUE(spinUntil([&] { return machineEvents.size() >= 1 && queueEvents.size() >= 2; }));
    EXPECT_EQ(machineEvents[0], "domain.machine created " + machine.uuid());
    // The server makes up the element's id, so the test checks the front of the text and then its
    // length: 36 characters of a UUID, one space and the machine's id.
    EXPECT_EQ(queueEvents[0].rfind("outputQueue created ", 0), 0u) << queueEvents[0];
    EXPECT_EQ(queueEvents[0].size(), std::string("outputQueue created ").size() + 36 + 1 + machine.uuid().size())
        << queueEvents[0];
    // A clear names no element: the listeners get none and the machine.
    EXPECT_EQ(queueEvents[1], "outputQueue updated - " + machine.uuid());

    run(sdk->eventBus().unsubscribeMachine(onMachine));
    run(sdk->machineConfig()->create("Drill"));
    // The condition never holds, so this just turns the loop for 200 ms. An event wrongly
    // delivered after unsubscribing gets time to arrive; without the wait the check below would
    // pass too early.
    spinUntil([] { return false; }, 200);
    EXPECT_EQ(machineEvents.size(), 1u);
    EXPECT_TRUE(reports.empty());
}

TEST_F(SdkTest, SubscriptionWithoutBusRaisesNoStream) {
    auto listener = makeMachineListener([](const std::string &, BusEventType, const pb::MachineId &) {});
    // The fixture is connected but not signed in, so no bus is open. This is raised as its own
    // exception type and does not go through onError.
    EXPECT_THROW(run(sdk->eventBus().subscribeMachine(listener)), NoStreamException);
    EXPECT_TRUE(reports.empty());
}

TEST_F(SdkTest, DownloadJoinsChunksAndTransferReadsAlreadyExists) {
    signIn();
    const auto machine = run(sdk->machineConfig()->create("Mill"));
    const std::string bytes = "%\nO1000\nM30\n%\n"; // 14 bytes: five chunks of at most 3
    pb::QueueElementId element;
    element.set_uuid(server->addOutputFile(machine.uuid(), "O1000.nc", bytes));
    // The StreamManager is one instance for the whole test program and still holds streams of
    // earlier tests, so the test compares with the count from before and not with a fixed number.
    const auto completedBefore = StreamManager::instance().completed.size();
    EXPECT_EQ(run(sdk->outputQueue()->downloadProcessFile(element)).toStdString(), bytes);
    ASSERT_EQ(StreamManager::instance().completed.size(), completedBefore + 1);
    // One message per chunk: four of 3 bytes and a last one of 2 make the 14.
    EXPECT_EQ(StreamManager::instance().completed.back().messageCount, 5);

    // The result tells whether the target already existed. False means the transfer went through;
    // with the second argument false, an existing target comes back as true and is neither raised
    // nor reported.
    EXPECT_FALSE(run(sdk->outputQueue()->requestTransfer(element, false)));
    server->setTargetExists(true);
    EXPECT_TRUE(run(sdk->outputQueue()->requestTransfer(element, false)));
    EXPECT_TRUE(reports.empty());
    // With the second argument true, the existing target no longer stops the transfer, so the
    // result is false again.
    EXPECT_FALSE(run(sdk->outputQueue()->requestTransfer(element, true)));

    // Once the second argument is true, ALREADY_EXISTS cannot be an ordinary answer, so the same
    // status is now raised and reported.
    standin::Fault exists;
    exists.status = grpc::Status(grpc::StatusCode::ALREADY_EXISTS, "O1000 exists");
    server->injectFault("QueueOutService/RequestTransfer", exists);
    EXPECT_THROW(run(sdk->outputQueue()->requestTransfer(element, true)), GrpcException);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "ALREADY_EXISTS: O1000 exists");

    pb::QueueChildId child;
    child.set_uuid("nothing");
    // Even with false as second argument, other statuses stay errors: NOT_FOUND is raised and
    // reported, not turned into a result.
    EXPECT_THROW(run(sdk->outputQueue()->requestTransferChild(child, false)), GrpcException);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].rfind("NOT_FOUND: ", 0), 0u);
}

TEST_F(SdkTest, DownloadFailingAfterSomeChunksRaisesTheRawFailureAndNoBytes) {
    signIn();
    const auto machine = run(sdk->machineConfig()->create("Mill"));
    const std::string bytes = "%\nO1000\nM30\n%\n";
    pb::QueueElementId element;
    element.set_uuid(server->addOutputFile(machine.uuid(), "O1000.nc", bytes));
    standin::Fault lost;
    lost.status = grpc::Status(grpc::StatusCode::DATA_LOSS, "disk gone");
    // Two chunks, 6 of the 14 bytes, arrive before the failure, so the client holds a partial file
    // when the status comes.
    lost.afterMessages = 2;
    server->injectFault("QueueOutService/DownloadProcessFile", lost);
    try {
        run(sdk->outputQueue()->downloadProcessFile(element));
        ADD_FAILURE() << "the download succeeded";
    } catch (const StatusError &e) {
        EXPECT_EQ(e.code(), grpc::StatusCode::DATA_LOSS);
    }
    EXPECT_TRUE(reports.empty()) << "a failure on the open stream is the caller's, not reported";
    // The next download on the same client starts from nothing of the failed one.
    EXPECT_EQ(run(sdk->outputQueue()->downloadProcessFile(element)).toStdString(), bytes);
}

// A stream that ends before the file is whole, yet without a failure
// status, is no file: the server's CANCELLED after some chunks. (A clean
// OK end after some chunks is told by the size the queue announced, which
// the caller knows.)
TEST_F(SdkTest, DownloadCutShortByTheServerRaisesIncompleteAndNoBytes) {
    signIn();
    const auto machine = run(sdk->machineConfig()->create("Mill"));
    const std::string bytes = "%\nO1000\nM30\n%\n"; // 14 bytes: five chunks of at most 3
    pb::QueueElementId element;
    element.set_uuid(server->addOutputFile(machine.uuid(), "O1000.nc", bytes));
    struct Case {
        const char *name;
        grpc::Status status;
        int afterMessages;
    };
    const std::vector<Case> cases = {
        {"CANCELLED after two chunks", grpc::Status(grpc::StatusCode::CANCELLED, "gone"), 2},
        {"CANCELLED after four chunks", grpc::Status(grpc::StatusCode::CANCELLED, "gone"), 4},
    };
    for (const auto &c : cases) {
        standin::Fault cut;
        cut.status = c.status;
        cut.afterMessages = c.afterMessages;
        // Set anew in each round, because one call uses the fault up.
        server->injectFault("QueueOutService/DownloadProcessFile", cut);
        try {
            const QByteArray got = run(sdk->outputQueue()->downloadProcessFile(element));
            ADD_FAILURE() << c.name << ": the download returned " << got.size() << " bytes";
        } catch (const IncompleteDownloadException &e) {
            // received counts bytes, not messages: two chunks of 3 give 6 and four give 12. Both
            // are short of 14, so the second case is just one chunk away from looking whole.
            EXPECT_EQ(e.received(), 3 * c.afterMessages) << c.name;
        }
        EXPECT_TRUE(reports.empty()) << c.name << ": the caller reports it";
    }
    EXPECT_EQ(run(sdk->outputQueue()->downloadProcessFile(element)).toStdString(), bytes) << "an uncut download";
}

// Files large enough that the join outgrows its first blocks and moves to
// a block of its own, in chunks that fit no power of two: every byte must
// land in order, and the result holds exactly the file.
TEST(SdkDownload, LargeFilesArriveWholeAcrossEveryGrowthOfTheJoin) {
    // This test does not use the fixture, so it has to set the mode itself before it connects.
    DncSdkService::localMode = true;
    standin::StandinServer::Options options;
    // 1048576 bytes make ten full chunks and a rest of 48546; the larger size, 3145735, makes 31
    // and a rest of 45642. Chunk borders therefore never fall on round block sizes.
    options.chunkSize = 100003;
    standin::StandinServer server(options);
    DncSdkService sdk;
    run(sdk.connect("127.0.0.1", server.dncPort()));
    run(sdk.signInUser(pb::UserId(), server.token()));
    const auto machine = run(sdk.machineConfig()->create("Mill"));
    for (const std::size_t size : {std::size_t(1) << 20, (std::size_t(3) << 20) + 7}) {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i) {
            // The pattern repeats after 251 bytes, and the second term shifts it every 4099 bytes.
            // A chunk that is dropped, doubled or swapped puts differing bytes in its place, which
            // a constant fill would hide.
            bytes[i] = static_cast<char>((i * 31 + i / 4099) % 251);
        }
        pb::QueueElementId element;
        element.set_uuid(server.addOutputFile(machine.uuid(), "big.nc", bytes));
        const QByteArray file = run(sdk.outputQueue()->downloadProcessFile(element));
        // The size has to be asserted first: std::equal reads as many bytes from the result as the
        // original has, and would run past the end of a shorter one.
        ASSERT_EQ(static_cast<std::size_t>(file.size()), size);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), file.constBegin())) << size << " bytes";
        EXPECT_EQ(file.capacity(), file.size()) << "the growth's slack is given back";
    }
    // Signing out needs the connection, so it comes before the disconnect, in the same order as in
    // TearDown.
    run(sdk.signOutUser());
    run(sdk.disconnect());
}

// The reader stops a few messages ahead of a busy event loop; a sign-out
// then must still end the download, not leave it waiting for a read that
// nobody starts. What had arrived is a part of the file and no result.
TEST_F(SdkTest, DownloadHeldBackByABusyEventLoopEndsAtSignOut) {
    signIn();
    const auto machine = run(sdk->machineConfig()->create("Mill"));
    std::string bytes;
    // 200 bytes in chunks of 3 are 67 messages, far more than the few the reader takes ahead, so
    // it has to stop and wait for the event loop.
    for (int i = 0; i < 200; ++i) {
        bytes += std::to_string(i % 10);
    }
    pb::QueueElementId element;
    element.set_uuid(server->addOutputFile(machine.uuid(), "O2.nc", bytes));
    // A QCoro task starts running when it is called, so the download is already open although
    // nobody awaits it yet.
    auto download = sdk->outputQueue()->downloadProcessFile(element);
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the event loop does nothing meanwhile
    // Waiting for the sign-out turns the event loop again, so held chunks can move on while the
    // stream is being ended. How far the download gets depends on timing, which is why both
    // outcomes below are accepted.
    run(sdk->signOutUser());
    try {
        // If the sign-out left the download waiting, the watchdog in run would abort the program
        // here.
        const std::string got = run(std::move(download)).toStdString();
        EXPECT_EQ(got, bytes) << "only a whole file may come back";
    } catch (const IncompleteDownloadException &e) {
        // Strictly less: an exception that claims all 200 bytes would have thrown away a whole
        // file.
        EXPECT_LT(e.received(), static_cast<long long>(bytes.size()));
    }
    EXPECT_TRUE(reports.empty());
}

TEST_F(SdkTest, CancelledStreamEndsNormallyAndLeavesTheRegistry) {
    signIn();
    auto stream = sdk->file()->watch("veltrafs://config/");
    bool done = false;
    bool failed = false;
    stream->listen([](const auto &) {}, [&] { done = true; }, [&](std::exception_ptr) { failed = true; });
    // A reference, not a copy, so that registered() sees the stream leave the list after the
    // cancel.
    auto &streams = StreamManager::instance().streams;
    auto registered = [&] {
        return std::any_of(streams.begin(), streams.end(), [&](const auto &i) { return i.stream == stream; });
    };
    EXPECT_TRUE(registered());
    run(stream->cancel());
    // No extra turn of the loop is needed: by the time the awaited cancel returns, the done
    // callback has run. A cancel the caller asked for counts as a normal end, so the error
    // callback stays silent.
    EXPECT_TRUE(done);
    EXPECT_FALSE(failed);
    EXPECT_FALSE(registered());
    EXPECT_TRUE(reports.empty());
}

TEST_F(SdkTest, EndOfTheBusIsReportedAndSignsOut) {
    signIn();
    server->endBus();
    // Waits for both effects, since the report and the dropped token need not come in the same
    // turn of the loop.
    ASSERT_TRUE(spinUntil([&] { return !sdk->token && !reports.empty(); }));
    // Leaves 200 ms for a second report, which would make the count below wrong.
    spinUntil([] { return false; }, 200);
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_FALSE(sdk->loggedUser());
}

TEST(SdkProcess, KilledServerIsReportedOnceAsConnectionLost) {
    DncSdkService::localMode = true;
    // The server runs as a process of its own so that it can be killed outright. One inside the
    // test program could only be shut down, which is a different end for its streams.
    QProcess process;
    process.setProgram(QStringLiteral(STANDIN_SERVER_BIN));
    // Port 0 lets the system choose a free port; the server tells which one in its ready line.
    process.setArguments({"--dnc-port", "0", "--dc-port", "-1"});
    process.start();
    ASSERT_TRUE(process.waitForStarted(10000));
    const std::string token = standin::randomToken();
    // The server gets its token as a line on standard input, and the test signs in with the same
    // token below.
    process.write((token + "\n").c_str());
    ASSERT_TRUE(spinUntil([&] { return process.canReadLine() || process.waitForReadyRead(50); }));
    const QString ready = QString::fromUtf8(process.readLine()).trimmed();
    ASSERT_TRUE(ready.startsWith("ready ")) << ready.toStdString();
    // The port is the second word of the ready line.
    const int port = ready.split(' ')[1].toInt();

    DncSdkService sdk;
    std::vector<std::string> reports;
    int statuses = 0;
    sdk.onError = [&](const GrpcException &e) { reports.push_back(e.what()); };
    // Subscribed before connecting so that no announcement is missed. Connecting and signing in
    // together give exactly one.
    sdk.subscribeStatus([&](const DncStatus &) { ++statuses; });
    run(sdk.connect("127.0.0.1", port));
    run(sdk.signInUser(pb::UserId(), token));
    EXPECT_EQ(statuses, 1);

    process.kill();
    process.waitForFinished(10000);
    ASSERT_TRUE(spinUntil([&] { return !sdk.token && !reports.empty(); }));
    // The kill breaks both the connection stream and the bus, and the second may fail a little
    // later. The wait gives it the chance to report, so a count of one shows that the two are
    // merged.
    spinUntil([] { return false; }, 300);
    ASSERT_EQ(reports.size(), 1u);
    // Whichever of the two streams notices first reports the loss.
    const bool connectionLost = reports[0].rfind("Connection lost: ", 0) == 0;
    const bool busFailed = reports[0].rfind("UNAVAILABLE: ", 0) == 0;
    EXPECT_TRUE(connectionLost || busFailed) << reports[0];
    // The loss itself must be announced too, on top of the one status from sign-in. The number of
    // further ones is left open.
    EXPECT_GE(statuses, 2);
    EXPECT_FALSE(sdk.loggedUser());
    // Disconnecting must finish even though the server is gone.
    run(sdk.disconnect());
}

TEST(DirectComm, SerialSendReportsProgressAndListenReceivesIt) {
    standin::StandinServer::Options options;
    standin::StandinServer server(options);
    DirectCommSdk sdk;
    run(sdk.connect("127.0.0.1", server.directCommPort()));
    const auto ports = run(sdk.directComm()->findComPorts());
    ASSERT_FALSE(ports.empty());

    pb::ProtocolSerial config;
    config.set_serialport(ports[0].com());
    // 100000 bytes are meant to give more than one progress message; the checks below ask for at
    // least two.
    const std::string program(100000, 'G');
    auto send = sdk.directComm()->sendSerialStream(config, program);
    std::vector<pbdc::Progress> progress;
    bool done = false;
    send->listen([&](const pbdc::Progress &p) { progress.push_back(p); }, [&] { done = true; },
                 [&](std::exception_ptr e) { ADD_FAILURE() << errorText(e); done = true; });
    ASSERT_TRUE(spinUntil([&] { return done; }));
    ASSERT_GE(progress.size(), 2u);
    // The field is unset, which is different from a progress of 0.
    EXPECT_FALSE(progress.front().has_progress()); // waiting for the line
    EXPECT_FLOAT_EQ(progress.back().progress(), 1.0f);
    EXPECT_EQ(progress.back().byteslen(), 100000);

    auto listen = sdk.directComm()->listenSerialStream(config);
    // waitStream collects the messages until the stream ends, so the loop below works on a
    // finished list.
    const auto items = run(sdk.waitStream(listen));
    std::string received;
    for (const auto &item : items) {
        // Assigns instead of appending: the last item with data must hold the whole program by
        // itself.
        if (item.has_data()) received = item.data();
    }
    EXPECT_EQ(received, program);
    run(sdk.disconnect());
}

TEST(DebugText, RedactsSecretFieldsAtAnyDepth) {
    // The secrets sit one level down, in a message inside the request, so a filter that looks at
    // the top fields alone would print them.
    pb::UpdateMachineProtocolRequest update;
    update.mutable_lsv2()->set_host("10.0.0.5");
    update.mutable_lsv2()->set_sshpassword("hunter2");
    update.mutable_lsv2()->set_sshkey("-----BEGIN KEY-----");
    const std::string lsv2 = debugText(update);
    // The host must stay readable; without this check, printing nothing at all would pass.
    EXPECT_NE(lsv2.find("10.0.0.5"), std::string::npos);
    EXPECT_EQ(lsv2.find("hunter2"), std::string::npos);
    EXPECT_EQ(lsv2.find("BEGIN KEY"), std::string::npos);

    pb::ProtocolFtpSrv ftp;
    ftp.set_user("cnc");
    ftp.set_pass("letmein");
    EXPECT_EQ(debugText(ftp).find("letmein"), std::string::npos);
    ::auth::LogoutRequest logout;
    logout.set_key("bearer-token-value");
    // The field name stays and the value is replaced, so a log still shows that a key was sent.
    EXPECT_EQ(debugText(logout), "key: \"***\"");
}

// The status is announced as soon as the server's connection stream is
// open, before the event bus is asked for: listeners learn of the link
// without waiting for the rest of the sign-in.
TEST_F(SdkTest, StatusIsAnnouncedOnceRightAfterTheConnectionStreamOpens) {
    // Holds, for each announcement, how often the bus had been opened by then. Comparing with {0}
    // checks two things at once: there was one announcement, and it came before the bus.
    std::vector<int> busOpensAtStatus;
    const int handle =
        sdk->subscribeStatus([&](const DncStatus &) { busOpensAtStatus.push_back(server->callCount("EventBusService/Listen")); });
    signIn();
    // The listener writes to a local vector, and TearDown signs out after the test body has ended.
    // Left subscribed, it could write to a vector that no longer exists.
    sdk->unsubscribeStatus(handle);
    EXPECT_EQ(busOpensAtStatus, std::vector<int>{0});
    EXPECT_EQ(server->callCount("EventBusService/Listen"), 1) << "the bus opened after the announcement";
}

namespace {

// A server written for the test: its answers pass the wire but lack what
// the calls need.
class IncompleteMachines final : public pb::MachineService::Service {
public:
    grpc::Status Find(grpc::ServerContext *, const google::protobuf::Empty *, pb::Machines *resp) override {
        // The first machine is sound, so the test shows that one entry without an id fails the
        // whole list and is not just skipped.
        resp->add_machines()->mutable_id()->set_uuid("m1");
        resp->add_machines()->set_name("no id");  // the blank tile
        return grpc::Status::OK;
    }
    grpc::Status Read(grpc::ServerContext *, const pb::MachineId *, pb::Machine *) override {
        return grpc::Status::OK;  // an empty machine
    }
};

// One method leaves out the element, the other sends an element without an id; both return OK, so
// the status alone cannot reveal the fault.
class IncompleteQueue final : public pb::QueueInService::Service {
public:
    grpc::Status Read(grpc::ServerContext *, const pb::QueueElementId *, pb::ReadInResponse *) override {
        return grpc::Status::OK;  // no element
    }
    grpc::Status List(grpc::ServerContext *, const pb::MachineId *, pb::ListInResponse *resp) override {
        resp->add_elements()->set_name("O1");  // no id
        return grpc::Status::OK;
    }
};

} // namespace

// An answer missing what the call needs is an error, reported once through
// the error callback; the next sound call works as ever.
TEST(SdkAnswers, AnswersMissingWhatTheCallNeedsAreReportedOnceAndRaised) {
    // The builder keeps plain pointers to the services, so they are declared before the server and
    // outlive it.
    IncompleteMachines machines;
    IncompleteQueue queue;
    grpc::ServerBuilder builder;
    int port = 0;
    builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port);
    builder.RegisterService(&machines);
    builder.RegisterService(&queue);
    // The chosen port is written to port during this call; before it the variable is still 0.
    auto server = builder.BuildAndStart();
    ASSERT_TRUE(server);
    DncSdkService sdk;
    std::vector<std::string> reports;
    sdk.onError = [&](const GrpcException &e) { reports.push_back(e.what()); };
    run(sdk.connect("127.0.0.1", port));
    pb::MachineId id;
    id.set_uuid("m1");
    pb::QueueElementId element;
    element.set_uuid("e1");
    const std::vector<std::pair<const char *, std::function<void()>>> calls = {
        {"machine list with a machine without id", [&] { run(sdk.machine()->find()); }},
        {"machine read without id", [&] { run(sdk.machine()->read(id)); }},
        {"input queue read without element", [&] { run(sdk.inputQueue()->read(element)); }},
        {"input queue list with an element without id", [&] { run(sdk.inputQueue()->list(id)); }},
    };
    for (const auto &[name, call] : calls) {
        // The calls share one client and one list of reports, so the list starts empty for each.
        reports.clear();
        bool malformed = false;
        try {
            call();
            ADD_FAILURE() << name << ": taken as success";
        } catch (const GrpcException &e) {
            try {
                // A GrpcException alone would also fit a network failure. Rethrowing the error it
                // wraps shows its real type, and anything but a MalformedAnswerException leaves
                // the flag false.
                std::rethrow_exception(e.error());
            } catch (const MalformedAnswerException &) {
                malformed = true;
            } catch (...) {
            }
        }
        EXPECT_TRUE(malformed) << name;
        EXPECT_EQ(reports.size(), 1u) << name << ": one report";
    }
    // The client goes first: Shutdown without a deadline waits for calls still running on the
    // server.
    run(sdk.disconnect());
    server->Shutdown();
}
