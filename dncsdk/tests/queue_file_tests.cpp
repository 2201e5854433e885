// The input and receiving queues, file watching and the legacy machine
// import, end to end against the stand-in DNC server.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <google/protobuf/util/message_differencer.h>

#include "dncsdk/tests/sdk_test_support.h"
#include "standin/server/legacy_machine.h"

using namespace dncsdk;
using namespace dncsdk::sdktest;
using google::protobuf::util::MessageDifferencer;

namespace {

// Two programs; the leading "%" belongs to the first.
const std::string kPart = "%\nO1 (FIRST)\nG0 X0\nM30\nO2 (SECOND)\nG1 X5\nM30\n%\n";

// Binary mode keeps line ends as given, which matters because the tests compare bytes. An existing
// file is replaced, and the temporary stream closes at the end of the statement, so the content is
// complete when the function returns.
void writeFile(const std::filesystem::path &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Returns the bytes unchanged, without line end conversion. A file that cannot be opened gives an
// empty string, not an error.
std::string readFile(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Turns each queue event into one line of text: data type, event type, element and machine, with
// "-" where the event names no element. A cleared queue thus reads "inputQueue updated - " and the
// machine's uuid. The listener keeps a reference to the vector, so the vector must outlive it.
QueueListener recordQueue(std::vector<std::string> &events) {
    return makeQueueListener(
        [&events](BusDataType data, BusEventType type, const std::optional<pb::QueueElementId> &e, const pb::MachineId &m) {
            events.push_back(pb::BusMessage::DataType_Name(data) + " " + pb::BusMessage::EventType_Name(type) + " " +
                             (e ? e->uuid() : "-") + " " + m.uuid());
        });
}

} // namespace

// Follows one request for two files, one present and one missing, from the receiving queue into
// the input queue, and then checks the same course as told by the bus events.
TEST_F(SdkTest, RequestedFilesArriveInTheInputQueueSplitIntoPrograms) {
    signIn();
    std::vector<std::string> events;
    auto listener = recordQueue(events);
    run(sdk->eventBus().subscribeQueue(listener));
    const auto machine = run(sdk->machineConfig()->create("Lathe"));
    writeFile(server->configRoot() / "part.nc", kPart);
    const std::string part = "veltrafs://config/part.nc";
    const std::string missing = "veltrafs://config/missing.nc";
    // The lists below are read without waiting, so both fetches must have reached their final
    // state when append completes.
    run(sdk->receivingQueue()->append(machine, {part, missing}));

    const auto receiving = run(sdk->receivingQueue()->list(machine));
    ASSERT_EQ(receiving.size(), 2u);
    EXPECT_EQ(receiving[0].defaultname(), "part.nc");
    EXPECT_EQ(receiving[0].state(), pb::QueueStateSuccess);
    // A file that cannot be fetched does not fail the append call. Its element stays in the
    // receiving queue and carries the error state and text.
    EXPECT_EQ(receiving[1].state(), pb::QueueStateErrorTransfer);
    EXPECT_EQ(receiving[1].errortext(), "file not found: " + missing);

    const auto inputs = run(sdk->inputQueue()->list(machine));
    ASSERT_EQ(inputs.size(), 1u) << "the missing file brings nothing";
    const auto &in = inputs[0];
    EXPECT_EQ(in.name(), "part.nc");
    EXPECT_EQ(in.machineuuid(), machine.uuid());
    ASSERT_TRUE(in.has_source());
    EXPECT_EQ(in.source(), part);
    EXPECT_TRUE(in.has_inputfileuuid());
    EXPECT_EQ(in.state(), pb::QueueStateSuccess);
    ASSERT_EQ(in.children_size(), 2);
    struct Child {
        const char *header;
        const char *description;
        int startLine;
        std::string machineFile;
    } children[] = {{"O1 (FIRST)", "FIRST", 1, "%\nO1 (FIRST)\nG0 X0\nM30\n"},
                    {"O2 (SECOND)", "SECOND", 4, "O2 (SECOND)\nG1 X5\nM30\n%\n"}};
    for (int i = 0; i < 2; ++i) {
        const auto &c = in.children(i);
        EXPECT_EQ(c.header(), children[i].header);
        EXPECT_EQ(c.description(), children[i].description);
        EXPECT_EQ(c.startline(), children[i].startLine);
        EXPECT_EQ(c.size(), static_cast<long long>(children[i].machineFile.size()));
        EXPECT_TRUE(MessageDifferencer::Equals(c.parent(), in.id()));
        EXPECT_EQ(run(sdk->inputQueue()->downloadMachineFile(c.id())).toStdString(), children[i].machineFile);
    }
    // A single read must give the same message as the list did, children included.
    EXPECT_TRUE(MessageDifferencer::Equals(run(sdk->inputQueue()->read(in.id())), in));
    // The process file is the whole file as fetched, whereas each child above downloads only its
    // own program.
    EXPECT_EQ(run(sdk->inputQueue()->downloadProcessFile(in.id())).toStdString(), kPart);

    // The fetch, step by step on the bus: queued, transferring, the new
    // input element, done.
    const std::string r = receiving[0].id().uuid();
    const std::string m = machine.uuid();
    // The order is part of the check: the input element is announced before the receiving
    // element's last update, so whoever reacts to that update can already find the input.
    const std::vector<std::string> expected{
        "receivingQueue created " + r + " " + m, "receivingQueue updated " + r + " " + m,
        "inputQueue created " + in.id().uuid() + " " + m, "receivingQueue updated " + r + " " + m};
    // Seven events in all: the four above for part.nc, which leaves three for missing.nc, since
    // that file brings no input element.
    ASSERT_TRUE(spinUntil([&] { return events.size() >= 7; })) << events.size();
    std::vector<std::string> forPart;
    for (const auto &e : events) {
        // Receiving events are picked by the part's own element id. Input events carry the id of
        // the new input element instead, so they are picked by their prefix. What drops out are
        // the events of the missing file, which may lie in between.
        if (e.find(r) != std::string::npos || e.rfind("inputQueue", 0) == 0) forPart.push_back(e);
    }
    EXPECT_EQ(forPart, expected);

    run(sdk->inputQueue()->remove(in.id()));
    EXPECT_TRUE(run(sdk->inputQueue()->list(machine)).empty());
    // The deletion event may come after the call has returned. Reading back() is valid here
    // because at least seven events were asserted above.
    ASSERT_TRUE(spinUntil([&] { return events.back() == "inputQueue deleted " + in.id().uuid() + " " + m; }));
    EXPECT_TRUE(reports.empty());
}

// Covers an element with a source, which can be written back, and one without, which is refused,
// and then empties the queue that holds both.
TEST_F(SdkTest, ReceivedProgramReplacesItsSourceFileAndQueueClears) {
    signIn();
    std::vector<std::string> events;
    auto listener = recordQueue(events);
    run(sdk->eventBus().subscribeQueue(listener));
    const auto machine = run(sdk->machineConfig()->create("Mill"));
    const auto file = server->configRoot() / "part.nc";
    writeFile(file, kPart);
    run(sdk->receivingQueue()->append(machine, {"veltrafs://config/part.nc"}));
    // The source is changed after the fetch. Finding kPart in it again after replace then proves
    // that the stored copy was written back; without this edit the file would match even if
    // replace did nothing.
    writeFile(file, "edited since\n");
    // at() throws on an empty list, so a fetch that brought nothing fails the test here and not
    // through an invalid access.
    const auto fetched = run(sdk->inputQueue()->list(machine)).at(0);
    run(sdk->inputQueue()->replace(fetched.id()));
    EXPECT_EQ(readFile(file), kPart);

    // A program the machine sent on its own has no source to replace.
    pb::QueueElementId pushed;
    // Called on the server object directly, in place of a machine that sends a program without
    // being asked. It returns the uuid of the new input element.
    pushed.set_uuid(server->receiveFile(machine.uuid(), "O5.nc", "%\nO5\nM30\n%\n"));
    const auto element = run(sdk->inputQueue()->read(pushed));
    EXPECT_FALSE(element.has_source());
    // The fetched part.nc is still in the queue ahead of this element.
    EXPECT_EQ(element.rank(), 1);
    // The refusal reaches the test twice: thrown to the caller, and as a line in the reports,
    // which are checked next.
    EXPECT_THROW(run(sdk->inputQueue()->replace(pushed)), GrpcException);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "FAILED_PRECONDITION: the element has no source file: O5.nc");

    run(sdk->inputQueue()->clear(machine));
    EXPECT_TRUE(run(sdk->inputQueue()->list(machine)).empty());
    // A clear names no element: the whole queue is to be read again.
    ASSERT_TRUE(spinUntil([&] { return !events.empty() && events.back() == "inputQueue updated - " + machine.uuid(); }));
}

// Makes one change at a time in a watched directory and waits for its event before the next. Each
// index into the list of changes then belongs to one known action, and events of two actions
// cannot run together.
TEST_F(SdkTest, WatchReportsChangesOfTheWatchedDirectory) {
    signIn();
    // The directory is made before the watch starts, so its own creation is not among the changes.
    std::filesystem::create_directories(server->configRoot() / "progs");
    auto stream = sdk->file()->watch("veltrafs://config/progs");
    std::vector<std::string> changes;
    bool failed = false;
    stream->listen(
        [&](const pbfile::WatchEvent &event) {
            for (const auto &change : event.entities()) {
                changes.push_back(pbfile::FsEvent_Name(change.event()) + " " + change.entity().path().path() +
                                  (change.entity().has_file() ? " file" : " directory"));
            }
        },
        [] {}, [&](std::exception_ptr) { failed = true; });
    // The server sets up the watch some time after listen. A file written before that could go
    // unnoticed, so the test waits until the watch is counted as active.
    ASSERT_TRUE(spinUntil([&] { return server->activeWatches() == 1; }));

    const auto file = server->configRoot() / "progs" / "a.nc";
    writeFile(file, "%\n");
    ASSERT_TRUE(spinUntil([&] { return changes.size() == 1; }));
    EXPECT_EQ(changes[0], "created veltrafs://config/progs/a.nc file");
    writeFile(file, "%\nO1\nM30\n%\n");
    ASSERT_TRUE(spinUntil([&] { return changes.size() == 2; }));
    EXPECT_EQ(changes[1], "updated veltrafs://config/progs/a.nc file");
    std::filesystem::create_directories(server->configRoot() / "progs" / "sub");
    ASSERT_TRUE(spinUntil([&] { return changes.size() == 3; }));
    EXPECT_EQ(changes[2], "created veltrafs://config/progs/sub directory");
    // Deleted through the file service, unlike the changes above, which were made straight on
    // disk. The watch must report both kinds.
    run(sdk->file()->remove(false, "veltrafs://config/progs/a.nc"));
    ASSERT_TRUE(spinUntil([&] { return changes.size() == 4; }));
    EXPECT_EQ(changes[3], "removed veltrafs://config/progs/a.nc file");

    // Cancelling the stream oneself is no failure, so the error callback must stay silent. The
    // server may learn of it a little later, hence the wait for its watch count to return to zero.
    run(stream->cancel());
    EXPECT_FALSE(failed);
    EXPECT_TRUE(spinUntil([&] { return server->activeWatches() == 0; }));
    EXPECT_TRUE(reports.empty());
}

namespace {

// A legacy file as Windows wrote it: byte-order mark, CRLF, Latin-1.
const std::string kLegacySerial =
    "\xEF\xBB\xBF; exported machine\r\n"
    "[machine]\r\n"
    "name=Mill 1\r\n"
    "description=Five axes\r\n"
    "autoSend=true\r\n"
    "obsoleteSetting=42\r\n"
    "[protocol]\r\n"
    "type=serial\r\n"
    "serialPort=COM3\r\n"
    "baudRate=br9600\r\n"
    "parity=none\r\n"
    "receptionTimeout=2.5\r\n"
    "[filter]\r\n"
    "name=ISO\r\n"
    "mask=*.nc\r\n"
    "extension=nc\r\n"
    "eolOut=EolCRLF\r\n";

} // namespace

// One parse yields the machine's settings, its protocol and its filters, along with two separate
// error texts that are empty on success. The sample also shows what the parser must pass over: the
// byte-order mark, the comment line, the carriage returns and the unknown key obsoleteSetting.
TEST(LegacyMachineFile, ReadsMachineProtocolAndFilters) {
    const auto m = standin::parseLegacyMachine(kLegacySerial);
    ASSERT_EQ(m.error, "");
    EXPECT_EQ(m.protocolError, "");
    EXPECT_EQ(m.config.name(), "Mill 1");
    EXPECT_EQ(m.config.description(), "Five axes");
    EXPECT_TRUE(m.config.autosend());
    EXPECT_EQ(m.config.protocoltype(), pb::ProtocolTypeSerial);
    ASSERT_TRUE(m.protocol.has_serial());
    EXPECT_EQ(m.protocol.serial().serialport(), "COM3");
    EXPECT_EQ(m.protocol.serial().baudrate(), pb::ProtocolSerial::br9600);
    EXPECT_EQ(m.protocol.serial().parity(), pb::ProtocolSerial::none);
    EXPECT_EQ(m.protocol.serial().receptiontimeout().seconds(), 2);
    // The file's 2.5 seconds are split into 2 whole seconds and 500000000 nanoseconds.
    EXPECT_EQ(m.protocol.serial().receptiontimeout().nanos(), 500000000);
    ASSERT_EQ(m.config.filter_size(), 1);
    EXPECT_EQ(m.config.filter(0).mask(), "*.nc");
    EXPECT_EQ(m.config.filter(0).eolout(), pb::MachineFilter::EolCRLF);

    // The byte E9 is é in Latin-1 but is not valid UTF-8 in this place, so the parser has to
    // convert it to the two bytes C3 A9. This sample also has plain line feeds and no byte-order
    // mark, which must be accepted as well.
    const auto latin1 = standin::parseLegacyMachine("[machine]\nname=Fraiseuse \xE9t\xE9\n");
    EXPECT_EQ(latin1.config.name(), "Fraiseuse \u00e9t\u00e9");
}

TEST(LegacyMachineFile, TellsUnreadableFilesFromInvalidProtocols) {
    struct Case {
        const char *file;
        const char *error;         // the file cannot be read as a machine
        const char *protocolError; // the machine is read, its protocol is not valid
    } cases[] = {
        {"[machine]\ndescription=x\n[protocol]\ntype=smb\ninputDir=in\n", "legacy machine file without a machine name", ""},
        {"[machine]\nname=A\njust text\n", "legacy machine file, line 3: expected key=value", ""},
        {"name=A\n", "legacy machine file, line 1: setting outside of a section", ""},
        {"[machine]\nname=A\nautoSend=perhaps\n", "legacy machine file, line 3: invalid value for autoSend: perhaps", ""},
        {"[machine]\nname=A\n", "", "no protocol section"},
        {"[machine]\nname=A\n[protocol]\ntype=telex\n", "", "unknown protocol type \"telex\""},
        {"[machine]\nname=A\n[protocol]\ntype=serial\nbaudRate=br9601\nserialPort=COM1\n", "",
         "invalid value for baudRate: br9601"},
        {"[machine]\nname=A\n[protocol]\ntype=serial\nbaudRate=br9600\n", "", "serialPort is missing"},
        {"[machine]\nname=A\n[protocol]\ntype=focas\nip=10.0.0.7\nport=70000\n", "", "port out of range: 70000"},
        {"[machine]\nname=A\n[protocol]\ntype=lsv2\nhost=tnc\nsshPort=0\n", "", "sshPort out of range: 0"},
        {"[machine]\nname=A\n[protocol]\ntype=focas\nip=10.0.0.7\nport=8193\n", "", ""},
    };
    for (const auto &c : cases) {
        const auto m = standin::parseLegacyMachine(c.file);
        EXPECT_EQ(m.error, c.error) << c.file;
        // An unreadable file has no protocol to judge, so the protocol column counts only where no
        // file error is expected.
        if (!*c.error) {
            EXPECT_EQ(m.protocolError, c.protocolError) << c.file;
        }
    }
}

// Imports four times: a valid file, one with an incomplete protocol refused and then allowed, and
// text that is no machine file at all. Only the first and third may create a machine.
TEST_F(SdkTest, LegacyImportCreatesTheMachineOrRefusesItsProtocol) {
    signIn();
    std::vector<std::string> created;
    // Other kinds of machine events are ignored, so that the list holds exactly one uuid for each
    // machine created.
    auto listener = makeMachineListener([&](const std::string &, BusEventType type, const pb::MachineId &id) {
        if (type == pb::BusMessage::created) created.push_back(id.uuid());
    });
    run(sdk->eventBus().subscribeMachine(listener));

    const auto id = run(sdk->machineConfig()->legacyImport(kLegacySerial, false));
    const auto config = run(sdk->machineConfig()->read(id));
    EXPECT_EQ(config.name(), "Mill 1");
    EXPECT_TRUE(config.enabled());
    EXPECT_EQ(config.protocoltype(), pb::ProtocolTypeSerial);
    ASSERT_EQ(config.filter_size(), 1);
    // The legacy file holds no id for its filter, so the import has to give it one.
    EXPECT_FALSE(config.filter(0).id().uuid().empty());
    auto protocol = run(sdk->protocol()->readMachineProtocol(id, pb::ProtocolTypeSerial));
    ASSERT_TRUE(protocol);
    // The protocol comes back as a general message. The cast to a reference throws if it is of
    // another type, which fails the test.
    EXPECT_EQ(dynamic_cast<pb::ProtocolSerial &>(*protocol).serialport(), "COM3");

    const std::string noPort = "[machine]\nname=Old lathe\n[protocol]\ntype=serial\n";
    // Written out as try and catch, because the status code is checked as well as the throw. Code
    // 9 is FAILED_PRECONDITION, the label seen in the report below.
    try {
        run(sdk->machineConfig()->legacyImport(noPort, false));
        FAIL() << "an invalid protocol was imported";
    } catch (const GrpcException &e) {
        EXPECT_EQ(e.statusCode(), 9);
    }
    // Allowed, it comes in disabled, with what could be read.
    const auto lathe = run(sdk->machineConfig()->legacyImport(noPort, true));
    EXPECT_FALSE(run(sdk->machineConfig()->read(lathe)).enabled());
    // The flag lets through an invalid protocol only. Text that cannot be read as a machine is
    // refused even with it set.
    EXPECT_THROW(run(sdk->machineConfig()->legacyImport("not a machine file", true)), GrpcException);

    // Two events for four imports: the refused ones must leave no machine behind. The uuids are
    // then compared in the order of creation.
    ASSERT_TRUE(spinUntil([&] { return created.size() == 2; }));
    EXPECT_EQ(created, (std::vector<std::string>{id.uuid(), lathe.uuid()}));
    // One report for each refused import, in the order of the calls. The import that was allowed
    // in disabled reports nothing.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], "FAILED_PRECONDITION: invalid protocol settings: serialPort is missing");
    EXPECT_EQ(reports[1], "INVALID_ARGUMENT: legacy machine file, line 1: expected key=value");
}
