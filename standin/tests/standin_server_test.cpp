// The stand-in server's answers to calls it must refuse, through raw gRPC
// stubs: clients show these statuses and messages as they are, so each
// must stay as the real server gives it (some name the id, some do not).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <google/protobuf/empty.pb.h>
#include <grpcpp/client_context.h>
#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>

#include "dncsdk/generated/auth.grpc.pb.h"
#include "dncsdk/generated/eventbus.grpc.pb.h"
#include "dncsdk/generated/file.grpc.pb.h"
#include "dncsdk/generated/machine.grpc.pb.h"
#include "dncsdk/generated/machine_config.grpc.pb.h"
#include "dncsdk/generated/machine_tool.grpc.pb.h"
#include "dncsdk/generated/protocol.grpc.pb.h"
#include "dncsdk/generated/queue.grpc.pb.h"
#include "standin/server/queue_transfers.h"
#include "standin/server/standin_server.h"

namespace {

namespace pb = ::veltradnc::connect;
namespace pbf = ::veltradnc::connect::file;
using google::protobuf::Empty;
using grpc::Status;
using grpc::StatusCode;

// Id appears only in the return type, so it cannot be deduced and callers name it, as in
// idOf<pb::MachineId>("nope"). The text goes in unchecked, which lets the tests send ids that
// match nothing.
template <class Id>
Id idOf(const std::string &uuid) {
    Id id;
    id.set_uuid(uuid);
    return id;
}

// Chunks of 4 bytes, so that a short file downloads in several.
standin::StandinServer::Options smallChunks() {
    standin::StandinServer::Options options;
    // The fixture's channel goes to dncPort(), so its tests need no direct communication port.
    options.directCommPort = -1;
    // The download tests count on this value: ten bytes arrive as 4 + 4 + 2, so a change here
    // changes the chunks they expect.
    options.chunkSize = 4;
    return options;
}

// GoogleTest builds a new fixture for each test, so each one starts its own server and connects
// its own channel. Machines, injected faults and call counts therefore do not carry over from one
// test to the next.
class StandinServerTest : public ::testing::Test {
protected:
    // The channel's address needs the port the server reports, so the server must be constructed
    // first. The order of the member declarations decides that, not the order of this list.
    StandinServerTest()
        : server(smallChunks()),
          channel(grpc::CreateChannel("127.0.0.1:" + std::to_string(server.dncPort()),
                                      grpc::InsecureChannelCredentials())) {}

    // A gRPC ClientContext serves a single call, so the token has to be added to each new context.
    void sign(grpc::ClientContext &ctx) const { ctx.AddMetadata("authorization", "bearer " + server.token()); }

    // Runs one unary call with a valid token and returns its status. Stub, Request and Response
    // are all deduced from the method pointer, so a caller names just the method. The request must
    // have exactly the type the method takes, because Request is deduced from both arguments.
    template <class Stub, class Request, class Response>
    Status call(Status (Stub::*method)(grpc::ClientContext *, const Request &, Response *), const Request &request,
                Response *response = nullptr) {
        Stub stub(channel);
        grpc::ClientContext ctx;
        sign(ctx);
        // gRPC needs somewhere to put the answer even when the caller passed no response. This
        // local takes it, so a test that checks the status alone can leave the last argument out.
        Response ignored;
        return (stub.*method)(&ctx, request, response ? response : &ignored);
    }

    // Creates a machine through the public service and returns the id the server gave it. The
    // check is EXPECT because ASSERT needs a function returning void; after a failed create the
    // test goes on with whatever id the response holds, normally an empty one.
    std::string createMachine(const std::string &name) {
        pb::CreateMachineRequest req;
        req.set_name(name);
        pb::MachineId id;
        EXPECT_TRUE(call(&pb::MachineConfigService::Stub::Create, req, &id).ok());
        return id.uuid();
    }

    // The chunks a download sends before it ends, and how it ends.
    template <class Request>
    std::pair<std::vector<std::string>, Status> download(
        std::unique_ptr<grpc::ClientReader<pb::Chunk>> (pb::QueueOutService::Stub::*method)(grpc::ClientContext *,
                                                                                           const Request &),
        const Request &request) {
        pb::QueueOutService::Stub stub(channel);
        grpc::ClientContext ctx;
        sign(ctx);
        // Request is QueueElementId for DownloadProcessFile and QueueChildId for
        // DownloadMachineFile; one helper serves both because the two stream the same Chunk
        // message.
        auto reader = (stub.*method)(&ctx, request);
        std::vector<std::string> chunks;
        pb::Chunk chunk;
        while (reader->Read(&chunk)) chunks.push_back(chunk.chunk());
        // Read returns false at a normal end and at an error alike, so Finish has to follow it to
        // learn which one it was. Chunks that came before an error are returned with the error
        // status, which lets a test check how far a cut download got.
        return {chunks, reader->Finish()};
    }

    // Must stay declared before channel: members are built in this order and destroyed in reverse,
    // so the channel is made from a known port and let go before the server stops.
    standin::StandinServer server;
    std::shared_ptr<grpc::Channel> channel;
};

// One row of the refusal table: the call to make and the exact status it must end with.
struct Refusal {
    // Used only to label a failure. Rows may share a label, as the three for CancelTransferChild
    // do.
    const char *call;
    // Runs when the loop reaches the row, not when the table is built. The lambdas capture the
    // test's locals by reference, so those locals must outlive the loop.
    std::function<Status()> run;
    StatusCode code;
    std::string message;
};

// Sets up one machine with a split file, builds requests that are each wrong in one respect, then
// runs them from a table. Codes and texts are compared exactly, since similar calls differ in
// wording: QueueOutService/Read names the missing element, while Remove does not.
TEST_F(StandinServerTest, RefusesWithTheRealServersStatusesAndMessages) {
    const std::string machine = createMachine("M1");
    const std::string element = server.addOutputFile(machine, "two.nc", "%\nO1 (ONE)\nG0\nO2 (TWO)\nG1\n%\n");
    // Splitting gives the element children, so the rows with missingChild fail on the child's
    // number and not because the element was never split.
    ASSERT_TRUE(call(&pb::QueueOutService::Stub::Split, idOf<pb::QueueElementId>(element)).ok());
    // Has the form of a child id and names an existing element, but the file holds two programs,
    // so there is no ninth child.
    const std::string missingChild = element + "-child-9";
    // The id part is 36 characters long, the length of a UUID in text form. The FileService/Exist
    // row expects the same 36 characters back in its message.
    const std::string unknownMachinePath = "veltrafs://machine-rmt/" + std::string(36, '0') + "/a.nc";

    // The machine exists and the type keeps its default, so the refusal can only be about the
    // type.
    pb::ReadMachineProtocolRequest unknownType;
    *unknownType.mutable_muid() = idOf<pb::MachineId>(machine);
    // The reverse of unknownType: the type set below is a real one, which leaves the machine as
    // the thing to refuse.
    pb::ReadMachineProtocolRequest unknownMachineProtocol;
    *unknownMachineProtocol.mutable_muid() = idOf<pb::MachineId>("nope");
    unknownMachineProtocol.set_type(pb::ProtocolTypeSmb);
    // Names an existing machine but carries no settings, so the refusal is about the missing
    // settings.
    pb::UpdateMachineProtocolRequest noSettings;
    *noSettings.mutable_muid() = idOf<pb::MachineId>(machine);
    pb::AppendRequest appendUnknownMachine;
    *appendUnknownMachine.mutable_machineid() = idOf<pb::MachineId>("nope");
    pb::AppendRequest appendOutside;
    *appendOutside.mutable_machineid() = idOf<pb::MachineId>(machine);
    appendOutside.add_vp("/etc/passwd");
    pb::RequestTransferChildParam transferMissingChild;
    *transferMissingChild.mutable_id() = idOf<pb::QueueChildId>(missingChild);
    pb::RefreshToolRequest refreshUnknownTool;
    *refreshUnknownTool.mutable_id() = idOf<pb::MachineToolId>("nope");
    pb::SubscriptionRequest unknownStream;
    unknownStream.set_streamid("s1");
    pbf::VirtualPath absentFile;
    absentFile.set_path("veltrafs://config/absent.nc");
    pbf::VirtualPath outside;
    outside.set_path("elsewhere/a.nc");
    pbf::VirtualPath unknownMachineFile;
    unknownMachineFile.set_path(unknownMachinePath);
    // Stays empty: in proto3 an unset name reads as an empty string, which Create must refuse.
    pb::CreateMachineRequest unnamed;

    // Named locals, not temporaries, because many rows capture them by reference and use them
    // later.
    const auto nope = idOf<pb::MachineId>("nope");
    const auto nopeElement = idOf<pb::QueueElementId>("nope");
    // Several methods have more than one row, one for each reason to refuse. The two
    // FileService/Read rows, for example, tell a well-formed path with no file (NOT_FOUND) from a
    // path outside the file space (INVALID_ARGUMENT).
    const std::vector<Refusal> refusals = {
        {"MachineService/Read", [&] { return call(&pb::MachineService::Stub::Read, nope); }, StatusCode::NOT_FOUND,
         "machine not found: nope"},
        {"MachineConfigService/Read", [&] { return call(&pb::MachineConfigService::Stub::Read, nope); },
         StatusCode::NOT_FOUND, "machine not found: nope"},
        {"MachineConfigService/Update",
         [&] {
             // Only the id is filled in, and the expected answer is about the machine, not about
             // the name this config also lacks.
             pb::MachineConfig config;
             *config.mutable_id() = nope;
             return call(&pb::MachineConfigService::Stub::Update, config);
         },
         StatusCode::NOT_FOUND, "machine not found: nope"},
        {"MachineConfigService/Create", [&] { return call(&pb::MachineConfigService::Stub::Create, unnamed); },
         StatusCode::INVALID_ARGUMENT, "a machine needs a name"},
        {"MachineConfigService/Delete", [&] { return call(&pb::MachineConfigService::Stub::Delete, nope); },
         StatusCode::NOT_FOUND, "machine not found: nope"},
        {"MachineConfigService/Disable", [&] { return call(&pb::MachineConfigService::Stub::Disable, nope); },
         StatusCode::NOT_FOUND, "machine not found: nope"},
        {"MachineConfigService/DeleteIllustration",
         [&] { return call(&pb::MachineConfigService::Stub::DeleteIllustration, idOf<pb::IllustrationId>("nope")); },
         StatusCode::NOT_FOUND, "illustration not found"},
        {"MachineToolService/Find", [&] { return call(&pb::MachineToolService::Stub::Find, nope); },
         StatusCode::NOT_FOUND, "machine not found: nope"},
        {"MachineToolService/Refresh",
         [&] { return call(&pb::MachineToolService::Stub::Refresh, refreshUnknownTool); }, StatusCode::NOT_FOUND,
         "tool not found: nope"},
        {"ProtocolService/ReadMachineProtocol",
         [&] { return call(&pb::ProtocolService::Stub::ReadMachineProtocol, unknownType); },
         StatusCode::INVALID_ARGUMENT, "unknown protocol type"},
        {"ProtocolService/ReadMachineProtocol",
         [&] { return call(&pb::ProtocolService::Stub::ReadMachineProtocol, unknownMachineProtocol); },
         StatusCode::NOT_FOUND, "machine not found"},
        {"ProtocolService/UpdateMachineProtocol",
         [&] { return call(&pb::ProtocolService::Stub::UpdateMachineProtocol, noSettings); },
         StatusCode::INVALID_ARGUMENT, "no protocol settings given"},
        {"QueueOutService/Read", [&] { return call(&pb::QueueOutService::Stub::Read, nopeElement); },
         StatusCode::NOT_FOUND, "element not found: nope"},
        {"QueueOutService/Remove", [&] { return call(&pb::QueueOutService::Stub::Remove, nopeElement); },
         StatusCode::NOT_FOUND, "element not found"},
        {"QueueOutService/Append",
         [&] { return call(&pb::QueueOutService::Stub::Append, appendUnknownMachine); }, StatusCode::NOT_FOUND,
         "machine not found"},
        {"QueueOutService/Append", [&] { return call(&pb::QueueOutService::Stub::Append, appendOutside); },
         StatusCode::INVALID_ARGUMENT, "not a path of the file space: /etc/passwd"},
        {"QueueOutService/RequestTransferChild",
         [&] { return call(&pb::QueueOutService::Stub::RequestTransferChild, transferMissingChild); },
         StatusCode::NOT_FOUND, "child not found: " + missingChild},
        // A child id that is not one, and one of an element that is not there.
        {"QueueOutService/CancelTransferChild",
         [&] { return call(&pb::QueueOutService::Stub::CancelTransferChild, idOf<pb::QueueChildId>("nope")); },
         StatusCode::NOT_FOUND, "child not found: nope"},
        {"QueueOutService/CancelTransferChild",
         [&] {
             // The id is taken apart at its child suffix: "nope-child-1" gives element "nope", and
             // the message names that element, not the whole id. In the row above, plain "nope"
             // has no such suffix and is reported as a child.
             return call(&pb::QueueOutService::Stub::CancelTransferChild, idOf<pb::QueueChildId>("nope-child-1"));
         },
         StatusCode::NOT_FOUND, "element not found: nope"},
        {"QueueOutService/CancelTransferChild",
         [&] { return call(&pb::QueueOutService::Stub::CancelTransferChild, idOf<pb::QueueChildId>(missingChild)); },
         StatusCode::NOT_FOUND, "child not found: " + missingChild},
        {"QueueInService/List", [&] { return call(&pb::QueueInService::Stub::List, nope); }, StatusCode::NOT_FOUND,
         "machine not found: nope"},
        {"QueueInService/Remove", [&] { return call(&pb::QueueInService::Stub::Remove, nopeElement); },
         StatusCode::NOT_FOUND, "element not found: nope"},
        {"QueueReceivingService/CancelTransfer",
         [&] { return call(&pb::QueueReceivingService::Stub::CancelTransfer, nopeElement); }, StatusCode::NOT_FOUND,
         "element not found: nope"},
        {"EventBusService/Subscribe", [&] { return call(&pb::EventBusService::Stub::Subscribe, unknownStream); },
         StatusCode::NOT_FOUND, "no such stream: s1"},
        {"FileService/Read", [&] { return call(&pbf::FileService::Stub::Read, absentFile); }, StatusCode::NOT_FOUND,
         "no such file: veltrafs://config/absent.nc"},
        {"FileService/Read", [&] { return call(&pbf::FileService::Stub::Read, outside); },
         StatusCode::INVALID_ARGUMENT, "not a path of the file space: elsewhere/a.nc"},
        {"FileService/Exist", [&] { return call(&pbf::FileService::Stub::Exist, unknownMachineFile); },
         StatusCode::NOT_FOUND, "machine not found: " + std::string(36, '0')},
        {"FileService/ActiveRemotePath", [&] { return call(&pbf::FileService::Stub::ActiveRemotePath, nope); },
         StatusCode::NOT_FOUND, "machine not found"},
    };
    // EXPECT lets the loop go on after a mismatch, so one run shows all the rows that differ, and
    // the trace tells which call each belongs to.
    for (const auto &r : refusals) {
        SCOPED_TRACE(r.call);
        const Status s = r.run();
        EXPECT_EQ(s.error_code(), r.code);
        EXPECT_EQ(s.error_message(), r.message);
    }
}

// Fixes the order in which the server handles a call: the token first, then an injected fault,
// then the call's own checks. It makes three Read calls, one stopped at each of the first two
// stages and one that succeeds.
TEST_F(StandinServerTest, ChecksTheTokenAndInjectedFaultsBeforeTheCall) {
    const std::string machine = createMachine("M1");
    {
        // Uses a stub of its own because call() signs each request. The machine exists, so the
        // missing token is the one reason to refuse.
        pb::MachineService::Stub stub(channel);
        grpc::ClientContext withoutToken;
        pb::Machine resp;
        const Status s = stub.Read(&withoutToken, idOf<pb::MachineId>(machine), &resp);
        EXPECT_EQ(s.error_code(), StatusCode::UNAUTHENTICATED);
        EXPECT_EQ(s.error_message(), "missing or invalid bearer token");
    }
    // A fault comes before the call's own refusal and is used up.
    standin::Fault fault;
    fault.status = Status(StatusCode::UNAVAILABLE, "busy");
    // The key is the service and method name joined by a slash, the same form callCount takes
    // below.
    server.injectFault("MachineService/Read", fault);
    // Without the fault this id would give "machine not found: nope". Getting "busy" shows that
    // the fault is looked at before the id.
    EXPECT_EQ(call(&pb::MachineService::Stub::Read, idOf<pb::MachineId>("nope")).error_message(), "busy");
    pb::Machine read;
    // The same method now works, so the fault applied to one call only.
    EXPECT_TRUE(call(&pb::MachineService::Stub::Read, idOf<pb::MachineId>(machine), &read).ok());
    EXPECT_EQ(read.name(), "M1");
    // Refused calls count as well: one without a token, one stopped by the fault and one answered
    // make 3.
    EXPECT_EQ(server.callCount("MachineService/Read"), 3);
}

// Compares a whole download, one cut off by a fault and one refused outright. The three differ in
// how many chunks arrive before the final status.
TEST_F(StandinServerTest, DownloadsFailWhereTheFaultSays) {
    const std::string machine = createMachine("M1");
    const std::string element = server.addOutputFile(machine, "a.nc", "0123456789");
    const auto id = idOf<pb::QueueElementId>(element);

    auto [whole, ok] = download(&pb::QueueOutService::Stub::DownloadProcessFile, id);
    EXPECT_TRUE(ok.ok());
    // Ten bytes in chunks of four: two full ones and a last one of two bytes.
    EXPECT_EQ(whole, (std::vector<std::string>{"0123", "4567", "89"}));

    standin::Fault fault;
    fault.status = Status(StatusCode::UNAVAILABLE, "line lost");
    // For a stream, the fault waits until this many messages have gone out. With 2, the client
    // gets "0123" and "4567" and then the error in place of "89".
    fault.afterMessages = 2;
    server.injectFault("QueueOutService/DownloadProcessFile", fault);
    auto [cut, lost] = download(&pb::QueueOutService::Stub::DownloadProcessFile, id);
    EXPECT_EQ(cut, (std::vector<std::string>{"0123", "4567"}));
    EXPECT_EQ(lost.error_message(), "line lost");

    // This element was never split, so it has no children, and even child 1 is unknown. The
    // refusal comes before any chunk.
    auto [none, missing] = download(&pb::QueueOutService::Stub::DownloadMachineFile,
                                    idOf<pb::QueueChildId>(element + "-child-1"));
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(missing.error_code(), StatusCode::NOT_FOUND);
    EXPECT_EQ(missing.error_message(), "child not found: " + element + "-child-1");
}

// A child's machine file is its own program, not the first one.
TEST_F(StandinServerTest, AChildDownloadsItsOwnProgram) {
    const std::string machine = createMachine("M1");
    const std::string element = server.addOutputFile(machine, "two.nc", "%\nO1\nG0\nO2\nG1\n%\n");
    ASSERT_TRUE(call(&pb::QueueOutService::Stub::Split, idOf<pb::QueueElementId>(element)).ok());
    pb::ReadOutResponse read;
    ASSERT_TRUE(call(&pb::QueueOutService::Stub::Read, idOf<pb::QueueElementId>(element), &read).ok());
    // ASSERT, because the comparison at the end makes sense only with exactly one file for each of
    // the two programs.
    ASSERT_EQ(read.element().children_size(), 2);
    std::vector<std::string> files;
    for (const auto &child : read.element().children()) {
        auto [chunks, ok] = download(&pb::QueueOutService::Stub::DownloadMachineFile, child.id());
        ASSERT_TRUE(ok.ok()) << ok.error_message();
        files.emplace_back();
        // Each program is 8 bytes long and arrives in chunks of four, so the pieces must be joined
        // before they can be compared.
        for (const auto &c : chunks) files.back() += c;
    }
    // The opening % stays with the first program and the closing % with the last, so the two parts
    // put together give the original file again.
    EXPECT_EQ(files, (std::vector<std::string>{"%\nO1\nG0\n", "O2\nG1\n%\n"}));
}

// Without step time a transfer runs all its steps within the request.
TEST_F(StandinServerTest, TransferRunsThroughItsStepsWithinTheRequest) {
    const std::string machine = createMachine("M1");
    const std::string element = server.addOutputFile(machine, "a.nc", "%\nO1\nG0\n%\n");
    pb::RequestTransferParam transfer;
    *transfer.mutable_id() = idOf<pb::QueueElementId>(element);
    // An OK here means the request was accepted. How the transfer went is known only from the
    // element's state, hence the Read that follows.
    ASSERT_TRUE(call(&pb::QueueOutService::Stub::RequestTransfer, transfer).ok());
    pb::ReadOutResponse read;
    ASSERT_TRUE(call(&pb::QueueOutService::Stub::Read, idOf<pb::QueueElementId>(element), &read).ok());
    EXPECT_EQ(read.element().state(), pb::QueueStateSuccess);

    // An offline machine fails the last step; the element keeps its file.
    server.setMachineOffline(machine, true);
    // Still OK although the transfer fails: an offline machine shows in the element's state and
    // error text, not in the status of the request.
    ASSERT_TRUE(call(&pb::QueueOutService::Stub::RequestTransfer, transfer).ok());
    // Reusing read is fine, since parsing a new answer replaces what the message held before.
    ASSERT_TRUE(call(&pb::QueueOutService::Stub::Read, idOf<pb::QueueElementId>(element), &read).ok());
    EXPECT_EQ(read.element().state(), pb::QueueStateErrorTransfer);
    EXPECT_EQ(read.element().errortext(), "the machine does not answer");

    // The machine is still offline here, yet the expected answer is the existing target. Unlike
    // the offline case, this one is refused in the status of the request itself.
    server.setTargetExists(true);
    const Status exists = call(&pb::QueueOutService::Stub::RequestTransfer, transfer);
    EXPECT_EQ(exists.error_code(), StatusCode::ALREADY_EXISTS);
    EXPECT_EQ(exists.error_message(), "the machine already holds a.nc");
}

} // namespace

// The simulated machines' folders hold the user's programs: made for the
// user only, and gone with a server that made its own configuration root.
TEST(StandinMachineFolders, AreTheUsersOnlyAndGoWithTheServer) {
    namespace fs = std::filesystem;
    // Declared outside the block so that the paths can still be checked after the server in it has
    // been destroyed.
    fs::path root, machines;
    {
        // No configuration root is set, so the server makes its own; the removal checked at the
        // end applies to that case.
        standin::StandinServer::Options options;
        options.directCommPort = -1;
        standin::StandinServer server(options);
        root = server.configRoot();
        machines = standin::machinesRoot(root);
        // No machine called m1 is created in this test, so the folders checked below have to come
        // from these two calls. The last argument selects the remote or the source folder.
        const fs::path remote = standin::machineFolder(root, "m1", true);
        const fs::path source = standin::machineFolder(root, "m1", false);
        for (const fs::path &folder : {root, machines, machines / "m1", remote, remote / "PROG", source, source / "PROG"}) {
            ASSERT_TRUE(fs::is_directory(folder)) << folder;
            // The mask drops the set-id and sticky bits, leaving the nine access bits, which must
            // be exactly 0700: everything for the owner, nothing for group or others.
            EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all) << folder;
        }
    }
    // The block has ended, so the server's destructor has run and must have removed its folders.
    EXPECT_FALSE(fs::exists(root)) << root;
    EXPECT_FALSE(fs::exists(machines)) << machines;
}

// Large answers on request: the machines, the extra entries of a machine's
// own top folder (and of no other folder) and the first machine's output
// queue, as the options ask.
TEST(StandinManyAnswers, MachinesEntriesAndQueueElementsAsAsked) {
    standin::StandinServer::Options options;
    options.directCommPort = -1;
    // Three different sizes, so an answer built from the wrong option would show up as a wrong
    // count.
    options.manyMachines = 1200;
    options.manyEntries = 3000;
    options.manyQueueElements = 2500;
    standin::StandinServer server(options);
    auto channel = grpc::CreateChannel("127.0.0.1:" + std::to_string(server.dncPort()), grpc::InsecureChannelCredentials());
    auto signedIn = [&](grpc::ClientContext &ctx) { ctx.AddMetadata("authorization", "bearer " + server.token()); };

    pb::Machines machines;
    {
        grpc::ClientContext ctx;
        signedIn(ctx);
        ASSERT_TRUE(pb::MachineService::NewStub(channel)->Find(&ctx, Empty(), &machines).ok());
    }
    ASSERT_EQ(machines.machines_size(), 1200);
    // Names count from 1 and are padded to five digits, so index 0 is 00001 and index 1199 is
    // 01200.
    EXPECT_EQ(machines.machines(0).name(), "Machine 00001");
    EXPECT_EQ(machines.machines(1199).name(), "Machine 01200");
    EXPECT_TRUE(machines.machines(1199).enabled());
    const std::string first = machines.machines(0).id().uuid();

    // Returns the number of entries in a folder. The path goes into the failure text because
    // several folders are listed through this one helper.
    auto entries = [&](const std::string &path) {
        pbf::VirtualPath vp;
        vp.set_path(path);
        pbf::FsEntities listed;
        grpc::ClientContext ctx;
        signedIn(ctx);
        EXPECT_TRUE(pbf::FileService::NewStub(channel)->ReadDir(&ctx, vp, &listed).ok()) << path;
        return listed.entities_size();
    };
    const std::string top = "veltrafs://machine-rmt." + first;
    const int own = entries(top + "/PROG");
    // At least, not exactly: the machine's folder may hold more than PROG besides the 3000 extras.
    EXPECT_GE(entries(top + "/"), 3000 + 1) << "the extras and the machine's own folder";
    // The top folder must list the same number of entries with and without the closing slash.
    EXPECT_EQ(entries(top), entries(top + "/"));
    EXPECT_LT(own, 3000) << "a sub-folder holds only its own files";

    auto queue = [&](const std::string &uuid) {
        pb::ListOutResponse listed;
        grpc::ClientContext ctx;
        signedIn(ctx);
        EXPECT_TRUE(pb::QueueOutService::NewStub(channel)->List(&ctx, idOf<pb::MachineId>(uuid), &listed).ok());
        return listed;
    };
    const auto firstQueue = queue(first);
    ASSERT_EQ(firstQueue.elements_size(), 2500);
    EXPECT_EQ(firstQueue.elements(2499).name(), "O02500.nc");
    EXPECT_EQ(firstQueue.elements(2499).state(), pb::QueueStateReady);
    // The extra elements belong to the first machine alone, so the second one's queue must be
    // empty.
    EXPECT_EQ(queue(machines.machines(1).id().uuid()).elements_size(), 0);
}

// A port belongs to one server: a second one on it fails to start instead
// of sharing the first one's clients.
TEST(StandinServerPort, ASecondServerCannotListenOnATakenPort) {
    standin::StandinServer::Options options;
    options.directCommPort = -1;
    standin::StandinServer first(options);
    // The first server is already running, so this change affects just the second one, which is
    // sent to the port the first one holds.
    options.dncPort = first.dncPort();
    EXPECT_THROW(standin::StandinServer second(options), standin::ListenFailure);
    // The same check for the direct communication port, with the DNC port set to -1 so that a
    // clash there cannot be what throws.
    standin::StandinServer::Options serial;
    serial.dncPort = -1;
    standin::StandinServer firstSerial(serial);
    serial.directCommPort = firstSerial.directCommPort();
    EXPECT_THROW(standin::StandinServer secondSerial(serial), standin::ListenFailure);
}
