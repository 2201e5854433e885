// dnc_cli: starts the stand-in DNC server through the native library, signs
// in with the library's token, lists the machines, creates one, appends a
// file to its output queue, transfers it, fetches it back into the input
// queue and prints the bus events seen. Exit code 1 when a step fails.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>
#include <QCoroTask>

#include "cli/tool_cli.h"

#include "dncsdk/dnc/dnc_sdk_service.h"
#include "ravik/ravik_ffi.h"

using namespace dncsdk;

namespace {

const char *eventName(BusEventType t) { return pb::BusMessage::EventType_Name(t).c_str(); }

// Waits without blocking: the timer fires from the Qt event loop, which goes on delivering bus
// events in the meantime. The lambda keeps its own copy of elapsed and is mutable because
// complete() changes it.
QCoro::Task<void> sleepMs(int ms) {
    Completion elapsed;
    QTimer::singleShot(ms, [elapsed]() mutable { elapsed.complete(); });
    co_await elapsed;
}

// Walks through the whole session in order, each step using what the one before it gave. SDK calls
// that throw are not caught here; they end the task and reach guarded().
QCoro::Task<int> run(std::string token, int port) {
    auto &sdk = DncSdkService::instance();
    sdk.onError = [](const GrpcException &e) { std::cout << "error: " << e.what() << std::endl; };
    DncSdkService::localMode = true;

    // Checked before connecting, so a missing token is reported as such and not as a failed
    // sign-in.
    if (token.empty()) {
        std::cerr << "dnc_cli: no token from the library" << std::endl;
        co_return 1;
    }
    co_await sdk.connect(QStringLiteral("127.0.0.1"), port);
    // The user id is left empty; the token is what identifies the caller.
    co_await sdk.signInUser(pb::UserId(), token);
    std::cout << "signed in as " << sdk.loggedUser()->name() << std::endl;

    auto machineListener = makeMachineListener([](const std::string &topic, BusEventType type, const pb::MachineId &id) {
        std::cout << "event: " << topic << " " << eventName(type) << " machine " << id.uuid() << std::endl;
    });
    auto queueListener = makeQueueListener(
        [](BusDataType data, BusEventType type, const std::optional<pb::QueueElementId> &element, const pb::MachineId &m) {
            std::cout << "event: " << pb::BusMessage::DataType_Name(data) << " " << eventName(type) << " element "
                      << (element ? element->uuid() : "(none)") << " machine " << m.uuid() << std::endl;
        });
    // Both subscriptions come before the first change, otherwise the events for creating the
    // machine and queueing the file could be missed.
    co_await sdk.eventBus().subscribeMachine(machineListener);
    co_await sdk.eventBus().subscribeQueue(queueListener);

    auto machines = co_await sdk.machine()->find();
    std::cout << "machines: " << machines.size() << std::endl;
    auto id = co_await sdk.machineConfig()->create("Mill 1");
    std::cout << "created machine " << id.uuid() << std::endl;
    for (const auto &m : co_await sdk.machine()->find()) {
        std::cout << "  " << m.id().uuid() << " \"" << m.name() << "\" enabled=" << m.enabled() << std::endl;
    }
    // This is the file main() wrote as O1000.nc in the configuration root, seen through the
    // server's file space.
    std::vector<std::string> files{"veltrafs://config/O1000.nc"};
    co_await sdk.outputQueue()->append(id, std::move(files));
    auto queue = co_await sdk.outputQueue()->list(id);
    for (const auto &e : queue) {
        std::cout << "queued " << e.name() << " state " << pb::State_Name(e.state()) << std::endl;
        // The result does not say whether the transfer worked: it is printed as whether the target
        // was already there.
        const bool exists = co_await sdk.outputQueue()->requestTransfer(e.id(), false);
        std::cout << "transfer requested, target existed: " << (exists ? "yes" : "no") << std::endl;
    }
    // And back: ask the server to fetch the file; it lands in the input queue.
    std::vector<std::string> wanted{"veltrafs://config/O1000.nc"};
    co_await sdk.receivingQueue()->append(id, std::move(wanted));
    for (const auto &e : co_await sdk.inputQueue()->list(id)) {
        std::cout << "received " << e.name() << " from " << e.source() << " state " << pb::State_Name(e.state())
                  << ", programs:";
        for (const auto &c : e.children()) std::cout << " \"" << c.header() << "\"";
        std::cout << std::endl;
    }
    // Events come in separately from the answers to the calls, so signing out at once could cut
    // off the last ones.
    co_await sleepMs(300); // let the last events arrive
    co_await sdk.signOutUser();
    std::cout << "signed out" << std::endl;
    co_return 0;
}

// QCoro::waitFor never returns when the task fails: catch inside the loop.
QCoro::Task<int> guarded(std::string token, int port) {
    try {
        // The co_await has to be inside the try: it is where a failure in run() is thrown again.
        // The handler then prints it, and the co_return below turns it into exit code 1.
        co_return co_await run(std::move(token), port);
    } catch (const std::exception &e) {
        std::cerr << "dnc_cli: " << e.what() << std::endl;
    }
    co_return 1;
}

} // namespace

// Prepares all the server needs, starts it, runs the session and stops it again. Failures before
// the start return at once, while later ones still go through the stop.
int main(int argc, char **argv) {
    // Must exist before any coroutine runs, as the timers and QCoro::waitFor need its event loop.
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Starts the stand-in DNC server through the native library, signs in, creates a machine, sends a file\n"
        "to it and fetches it back, printing each step and the bus events seen.\n"
        "VELTRA_STANDIN_DNC_PORT sets the server's port (default 10099)."));
    // Before the server: a wrong call starts nothing.
    if (const auto rc = cli::parse(parser, app.arguments(), {0, 0})) return *rc;
    // The demo file lives in the temporary folder; one that is missing (a
    // TMPDIR naming no folder) is a failure of its own, told as such.
    std::filesystem::path root;
    try {
        root = std::filesystem::temp_directory_path() / "dnc_cli_config";
        // A folder left by an earlier run is not an error here, and the demo file in it is
        // overwritten.
        std::filesystem::create_directories(root);
    } catch (const std::filesystem::filesystem_error &e) {
        const char *tmpdir = std::getenv("TMPDIR");
        std::cerr << "dnc_cli: no temporary folder for the demo file"
                  << (tmpdir ? std::string(" (TMPDIR is ") + tmpdir + ")" : std::string()) << ": "
                  << e.code().message() << std::endl;
        return 1;
    }
    std::ofstream demo(root / "O1000.nc");
    demo << "%\nO1000 (DEMO)\nG0 X0 Y0\nM30\n%\n";
    // Also catches a file that could not be opened, since the stream then stays in its failed
    // state. Flushing first makes sure the text has left the buffer before the server may read it.
    if (!demo.flush()) {
        std::cerr << "dnc_cli: the demo file could not be written in " << root.string() << std::endl;
        return 1;
    }
    demo.close();
    setenv("VELTRA_STANDIN_CONFIG_ROOT", root.c_str(), 1);
    const char *portText = std::getenv("VELTRA_STANDIN_DNC_PORT");
    // An empty variable counts as unset, so both give 10099.
    const int port = portText && *portText ? std::atoi(portText) : 10099;

    auto &native = ravik::LibRavik::instance();
    std::string token;
    try {
        native.startServerSync();
        std::cout << "server started from " << native.loadedPath() << std::endl;
        token = native.getAuthToken();
    } catch (const std::exception &e) {
        std::cerr << "the local server did not start: " << e.what() << std::endl;
        return 1;
    }

    // Starts as failure, so an exception out of waitFor leaves the exit code at 1.
    int rc = 1;
    try {
        rc = QCoro::waitFor(guarded(std::move(token), port));
    } catch (const std::exception &e) {
        std::cerr << "dnc_cli: " << e.what() << std::endl;
    }
    // Runs whether or not the session worked. A failed stop turns even a good run into exit code
    // 1.
    try {
        native.stopServerSync();
        std::cout << "server stopped" << std::endl;
    } catch (const std::exception &e) {
        std::cerr << "the local server did not stop: " << e.what() << std::endl;
        rc = 1;
    }
    return rc;
}
