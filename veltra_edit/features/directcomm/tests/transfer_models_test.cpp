// The serial dialogs' models against the stand-in server in this process:
// the configuration dialog's ports, a send and a reception with their
// progress, a cancelled transfer, a server that is down or cannot start.
#include "veltra_edit/features/directcomm/dialogs/machine_config_dialog_model.h"
#include "veltra_edit/features/directcomm/dialogs/receive_dialog_model.h"
#include "veltra_edit/features/directcomm/dialogs/send_dialog_model.h"
#include "veltra_edit/features/directcomm/dialogs/serial_parameters.h"

#include "dncsdk/tests/sdk_test_support.h"

#include <gtest/gtest.h>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <sstream>

using namespace veltra_edit::directcomm;
using dncsdk::sdktest::run;
using dncsdk::sdktest::spinUntil;
namespace pbc = ::veltradnc::connect;

namespace {

// The records logged while it lives, as "[level] message" lines.
class LogCapture {
public:
    // The logger in place is kept before the swap so that the destructor can put it back;
    // otherwise later tests would go on logging into a stream that is gone.
    LogCapture() : _previous(spdlog::default_logger()) {
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(_out);
        sink->set_pattern("[%l] %v");
        spdlog::set_default_logger(std::make_shared<spdlog::logger>("capture", sink));
    }
    ~LogCapture() { spdlog::set_default_logger(_previous); }
    std::string text() const { return _out.str(); }

private:
    // The sink refers to this stream, so it must live until the previous logger is back. Members
    // are destroyed after the destructor's body, which keeps that order.
    std::ostringstream _out;
    std::shared_ptr<spdlog::logger> _previous;
};

class SerialModels : public ::testing::Test {
protected:
    void SetUp() override { startServer(false); }
    // The client disconnects before the server goes. Two of the tests have reset the server
    // themselves by now, and resetting an empty pointer does nothing.
    void TearDown() override {
        run(sdk.disconnect());
        server.reset();
    }

    // Can also replace a running server: the new one listens on its own port, so the service has
    // to be rebuilt with it. The cancel test calls this a second time to get a paced line.
    void startServer(bool paced) {
        standin::StandinServer::Options o;
        o.dncPort = -1;
        o.serialLinePace = paced;
        server = std::make_unique<standin::StandinServer>(o);
        makeService(server->directCommPort());
    }

    void makeService(int port) {
        LibPalvo::Hooks h;
        // The hooks read startResult when they are called, not when the service is made. 0 gives a
        // start result of 0 and a state of 2; 1 gives a start result of 1 and a state of 0.
        h.start = [this] { return startResult; };
        h.serverState = [this] { return startResult == 0 ? 2 : 0; };
        library = std::make_unique<LibPalvo>(h);
        DirectCommService::Hooks s;
        s.library = library.get();
        s.sdk = &sdk;
        s.port = port;
        service = std::make_unique<DirectCommService>(s);
    }

    // The other line settings stay as empty() leaves them. The rate would be 9600, as the
    // SerialParameters test shows, so it is set to 115200 unless a test asks for another.
    MachineConfig machine(const char *name, BaudRate rate = pbc::ProtocolSerial_BaudRate_br115200) {
        MachineConfig c = MachineConfig::empty();
        c.name = QString::fromLatin1(name);
        c.port = QStringLiteral("COM1");
        c.baudRate = rate;
        return c;
    }

    int startResult = 0;
    std::unique_ptr<standin::StandinServer> server;
    dncsdk::DirectCommSdk sdk;
    std::unique_ptr<LibPalvo> library;
    std::unique_ptr<DirectCommService> service;
};

}  // namespace

TEST_F(SerialModels, TheConfigurationDialogOffersTheServersPorts) {
    auto model = std::make_shared<MachineConfigDialogModel>(std::nullopt, *service);
    EXPECT_FALSE(model->canSave()) << "no port list yet";
    // The port list arrives with start(), and with it the right to save: canSave() turns true
    // although the name is still empty.
    run(model->start());
    EXPECT_FALSE(model->error());
    ASSERT_EQ(model->ports().size(), 1u);
    EXPECT_EQ(model->defaultPort(), QStringLiteral("COM1"));
    EXPECT_EQ(MachineConfigDialogModel::portLabel(model->ports()[0]), QStringLiteral("COM1 - Standin serial port"));
    ASSERT_TRUE(model->canSave());

    std::vector<MachineConfig> answers;
    auto confirm = [&](std::optional<MachineConfig> c) { answers.push_back(*c); };
    // The name is checked inside save(), not by canSave(). This first call gives no answer, so the
    // vector stays empty and the second call must leave exactly one entry.
    model->save(confirm);
    EXPECT_TRUE(answers.empty()) << "an empty name keeps the dialog open";
    model->setNameField(QStringLiteral("Lathe"));
    // Clearing a number field does not leave it without a value: the answer below still carries
    // 100 and 10.0.
    model->updateReadBufferSize(std::nullopt);
    model->updateXOffTimeoutDouble(std::nullopt);
    model->updateParity(pbc::ProtocolSerial_Parity_mark);
    model->save(confirm);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].name, QStringLiteral("Lathe"));
    EXPECT_EQ(answers[0].port, QString()) << "no port chosen: none stored";
    EXPECT_EQ(answers[0].readBufferSize, 100);
    EXPECT_EQ(answers[0].xoffTimeout, 10.0);
    EXPECT_EQ(parityText(answers[0].parity), QStringLiteral("Mark"));
    // Setting the port to none differs from leaving it alone. Untouched, the saved port was empty;
    // after this call the config names COM1.
    model->updatePort(std::nullopt);
    EXPECT_EQ(model->config().port, QStringLiteral("COM1")) << "none chosen: the default port";
}

TEST_F(SerialModels, WithTheServerDownTheConfigurationDialogCannotSave) {
    // The start hook still answers 0, so the failure comes from asking a port without a listener
    // for its list, not from starting the library.
    server.reset();
    makeService(1);  // nothing listens there
    auto model = std::make_shared<MachineConfigDialogModel>(machine("Old"), *service);
    run(model->start());
    EXPECT_TRUE(model->ports().empty());
    EXPECT_FALSE(model->canSave());
    EXPECT_TRUE(model->error()) << "kept, not shown";
    EXPECT_EQ(model->config().name, QStringLiteral("Old"));
}

TEST_F(SerialModels, ASendReportsProgressAndTheReceptionAnswersWhatWasSent) {
    DirectComm section;
    section.machines = {machine("Mill"), machine("Lathe")};
    // The last used machine wins over the first in the list, so Lathe is selected and not Mill.
    section.lastUsedId = section.machines[1].id;
    // The byte E9 followed by a bracket is not valid UTF-8, so a detour through UTF-8 text would
    // change it. The program has 23 bytes, the count the reception must report at the end.
    const QByteArray program("%\nO1000\nG0 X0 (\xE9)\nM30\n%");
    auto send = std::make_shared<SendDialogModel>(program, section, *service);
    ASSERT_EQ(send->selected()->name, QStringLiteral("Lathe"));
    run(send->start());
    ASSERT_FALSE(send->error()) << send->error()->toStdString();
    int answers = 0;
    std::vector<QString> shown;
    send->addListener([&] {
        // Without progress there is no text, and such notifications are skipped, so back() is the
        // last progress that could be shown.
        if (auto text = send->progressText()) shown.push_back(*text);
    });
    run(send->send([&] { ++answers; }));
    EXPECT_EQ(answers, 1);
    EXPECT_FALSE(send->error());
    EXPECT_FALSE(send->sending());
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), QStringLiteral("100.00%"));

    // The reception has to follow the send on the same server, which hands back the program it was
    // sent.
    auto receive = std::make_shared<ReceiveDialogModel>(section, *service);
    run(receive->start());
    std::optional<QByteArray> received;
    run(receive->listen([&](QByteArray bytes) { received = bytes; }));
    ASSERT_TRUE(received);
    EXPECT_EQ(*received, program);
    EXPECT_EQ(receive->receivedBytes(), program.size());
}

// SetUp made a new server that was sent nothing, so listening ends without bytes. That is an error
// and not an empty program: the callback stays silent.
TEST_F(SerialModels, AReceptionWithoutDataIsAnError) {
    DirectComm section;
    section.machines = {machine("Mill")};
    auto receive = std::make_shared<ReceiveDialogModel>(section, *service);
    run(receive->start());
    bool answered = false;
    // Created after start(), so the text holds what is logged while listening and nothing earlier.
    LogCapture log;
    run(receive->listen([&](QByteArray) { answered = true; }));
    EXPECT_FALSE(answered);
    ASSERT_TRUE(receive->error());
    EXPECT_EQ(*receive->error(), QStringLiteral("Exception: No data received"));
    EXPECT_NE(log.text().find("[error] serial reception: Exception: No data received"), std::string::npos) << log.text();
}

TEST_F(SerialModels, CancelEndsARunningTransferWithoutAnswerOrError) {
    startServer(true);  // 110 baud: 11 bytes a second
    DirectComm section;
    section.machines = {machine("Slow", pbc::ProtocolSerial_BaudRate_br110)};
    // At 11 bytes a second 2000 bytes need about 182 seconds, so the cancel below meets a transfer
    // that is still running.
    auto send = std::make_shared<SendDialogModel>(QByteArray(2000, 'G'), section, *service);
    run(send->start());
    int confirmed = 0, cancelled = 0;
    // The task is kept instead of being run to its end here, so that the test can act while the
    // transfer goes on.
    auto sending = send->send([&] { ++confirmed; });
    ASSERT_TRUE(spinUntil([&] { return send->progress().has_value(); })) << "the first tenth of a second";
    // A tenth of a second is about one byte, 1 / 2000 = 0.0005, so the bound leaves ample room for
    // a slow test run.
    EXPECT_LT(*send->progress(), 0.5);
    run(send->cancel([&] { ++cancelled; }));
    // The send has to end as well: its callback refers to a counter on this stack, and the checks
    // below describe the state after it has come back.
    run(std::move(sending));
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(confirmed, 0);
    EXPECT_FALSE(send->error());
    EXPECT_FALSE(send->sending());
}

TEST_F(SerialModels, AServerThatIsDownOrWillNotStartShowsTheError) {
    DirectComm section;
    section.machines = {machine("Mill")};
    server.reset();
    makeService(1);
    auto down = std::make_shared<SendDialogModel>(QByteArray("G0"), section, *service);
    run(down->start());
    EXPECT_FALSE(down->error()) << "connecting does not contact the server";
    // One capture serves both halves of the test; the two messages searched for differ, so neither
    // can stand in for the other.
    LogCapture log;
    run(down->send([] { ADD_FAILURE() << "answered"; }));
    ASSERT_TRUE(down->error());
    EXPECT_EQ(*down->error(), QStringLiteral("The serial communication server does not answer."))
        << "the transport's own words stay in the log";
    EXPECT_NE(log.text().find("[error] serial send: UNAVAILABLE"), std::string::npos) << log.text();

    // From here the start hook answers 1, so the failure comes earlier than above: already in
    // start(), with no transfer tried.
    startResult = 1;
    makeService(1);
    auto refused = std::make_shared<ReceiveDialogModel>(section, *service);
    run(refused->start());
    ASSERT_TRUE(refused->error());
    EXPECT_EQ(*refused->error(), QStringLiteral("Exception: Unable to start DirectComm server"));
    EXPECT_NE(log.text().find("[error] serial dialog start: Exception: Unable to start DirectComm server"),
              std::string::npos)
        << log.text();
    EXPECT_FALSE(refused->busy());
}

TEST(SerialParameters, TheLineGoesToTheServerWithTheFixedTimes) {
    MachineConfig c = MachineConfig::empty();
    c.port = QStringLiteral("COM4");
    c.stopBits = ::veltradnc::connect::ProtocolSerial_StopBit_sb2;
    c.xoffTimeout = 2.5;
    // The port, the stop bits and the XOFF time come from the config, and the baud rate is the one
    // empty() gives. Nothing above sets the 3 and 2 seconds expected below; the conversion
    // supplies them. The 2.5 seconds are split into 2 whole seconds and 500000000 nanoseconds.
    const auto p = protocolSerial(c);
    EXPECT_FALSE(p.has_id());
    EXPECT_EQ(p.serialport(), "COM4");
    EXPECT_EQ(p.baudrate(), ::veltradnc::connect::ProtocolSerial_BaudRate_br9600);
    EXPECT_EQ(p.stopbits(), ::veltradnc::connect::ProtocolSerial_StopBit_sb2);
    EXPECT_EQ(p.receptiontimeout().seconds(), 3);
    EXPECT_EQ(p.directionanalysisduration().seconds(), 2);
    EXPECT_EQ(p.xofftimeout().seconds(), 2);
    EXPECT_EQ(p.xofftimeout().nanos(), 500000000);
    EXPECT_EQ(baudRateText(::veltradnc::connect::ProtocolSerial_BaudRate_br115200), QStringLiteral("115200 bauds"));
    // Numbers without a named value still get a readable text instead of an empty one.
    EXPECT_EQ(baudRateText(static_cast<BaudRate>(42)), QStringLiteral("??? bauds (UNKNOWN)"));
    EXPECT_EQ(dataBitsText(static_cast<DataBit>(9)), QStringLiteral("??? bits (UNKNOWN)"));
}
