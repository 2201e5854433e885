// The stand-in native libraries, loaded as the application loads them:
// libpalvo alone for a serial send, and both side by side.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "dncsdk/directcomm/direct_comm_sdk.h"
#include "dncsdk/tests/sdk_test_support.h"

using namespace dncsdk;
using namespace dncsdk::sdktest;

namespace {

// A port that was free a moment ago, for a server that takes its port from
// the environment.

// Unloaded at the end of its test, which ends the server it started: the
// next test loads the library afresh.
struct Library {
    explicit Library(const char *path) : handle(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
    ~Library() {
        if (handle) dlclose(handle);
    }
    Library(const Library &) = delete;
    Library &operator=(const Library &) = delete;
    template <class F>
    F *symbol(const char *name) const {
        return handle ? reinterpret_cast<F *>(dlsym(handle, name)) : nullptr;
    }
    void *handle;
};

bool waitForState(int (*state)(), int wanted) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (state() != wanted) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace

TEST(NativeLibraries, PalvoAloneServesASerialSendWithProgress) {
    const int port = freePort();
    setenv("VELTRA_STANDIN_DC_PORT", std::to_string(port).c_str(), 1);
    const Library palvo(PALVO_LIBRARY);
    ASSERT_TRUE(palvo.handle) << dlerror();
    auto *start = palvo.symbol<int()>("Start");
    auto *state = palvo.symbol<int()>("ServerState");
    ASSERT_TRUE(start && state);
    EXPECT_FALSE(palvo.symbol<int()>("Stop")) << "libpalvo offers Start and ServerState only";
    EXPECT_FALSE(palvo.symbol<const char *()>("AuthToken"));

    EXPECT_EQ(state(), 0);
    ASSERT_EQ(start(), 0);
    ASSERT_TRUE(waitForState(state, 2));
    EXPECT_EQ(start(), 0) << "a running server is kept";
    EXPECT_EQ(state(), 2);

    DirectCommSdk sdk;
    run(sdk.connect("127.0.0.1", port));
    const auto ports = run(sdk.directComm()->findComPorts());
    ASSERT_FALSE(ports.empty());
    pb::ProtocolSerial config;
    config.set_serialport(ports[0].com());
    const std::string program = "%\nO1000\nG0 X0 Y0\nM30\n%\n";
    auto send = sdk.directComm()->sendSerialStream(config, program);
    std::vector<float> fractions;
    long long lastBytes = -1;
    bool done = false;
    send->listen(
        [&](const pbdc::Progress &p) {
            if (p.has_progress()) fractions.push_back(p.progress());
            lastBytes = p.byteslen();
        },
        [&] { done = true; },
        [&](std::exception_ptr e) {
            ADD_FAILURE() << errorText(e);
            done = true;
        });
    ASSERT_TRUE(spinUntil([&] { return done; }));
    ASSERT_GE(fractions.size(), 2u);
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    EXPECT_FLOAT_EQ(fractions.back(), 1.0f);
    EXPECT_EQ(lastBytes, static_cast<long long>(program.size()));
    run(sdk.disconnect());
    // No Stop: the server ends with the library, through its lifeline.
}

TEST(NativeLibraries, RavikAndPalvoRunTheirServersSideBySide) {
    const int dncPort = freePort();
    const int dcPort = freePort();
    setenv("VELTRA_STANDIN_DNC_PORT", std::to_string(dncPort).c_str(), 1);
    setenv("VELTRA_STANDIN_DC_PORT", std::to_string(dcPort).c_str(), 1);
    const Library ravik(RAVIK_LIBRARY);
    const Library palvo(PALVO_LIBRARY);
    ASSERT_TRUE(ravik.handle && palvo.handle) << dlerror();
    auto *ravikStart = ravik.symbol<int()>("Start");
    auto *ravikStop = ravik.symbol<int()>("Stop");
    auto *ravikState = ravik.symbol<int()>("ServerState");
    auto *ravikToken = ravik.symbol<const char *()>("AuthToken");
    auto *palvoStart = palvo.symbol<int()>("Start");
    auto *palvoState = palvo.symbol<int()>("ServerState");
    ASSERT_TRUE(ravikStart && ravikStop && ravikState && ravikToken && palvoStart && palvoState);

    ASSERT_EQ(ravikStart(), 0);
    ASSERT_TRUE(waitForState(ravikState, 2));
    EXPECT_EQ(palvoState(), 0) << "libpalvo starts from nothing of an earlier test";
    ASSERT_EQ(palvoStart(), 0);
    ASSERT_TRUE(waitForState(palvoState, 2)) << "the direct-communication port is its own";

    DncSdkService::localMode = true;
    DncSdkService dnc;
    std::vector<std::string> reports;
    dnc.onError = [&](const GrpcException &e) { reports.push_back(e.what()); };
    run(dnc.connect("127.0.0.1", dncPort));
    run(dnc.signInUser(pb::UserId(), ravikToken()));
    EXPECT_TRUE(run(dnc.machine()->find()).empty());
    run(dnc.signOutUser());
    run(dnc.disconnect());
    EXPECT_TRUE(reports.empty()) << reports.front();

    ASSERT_EQ(ravikStop(), 0);
    EXPECT_TRUE(waitForState(ravikState, 0));
}

// A second instance of the application starts a second server on the port
// that the first one's server holds. It must not share the port (the kernel
// would deal the clients' connections between two servers with different
// tokens): its start is refused with the code that says why, at once.
TEST(NativeLibraries, RavikStartIsRefusedWhenAnotherServerHoldsThePort) {
    standin::StandinServer::Options options;
    options.dncPort = freePort();
    options.directCommPort = -1;
    standin::StandinServer first(options);
    setenv("VELTRA_STANDIN_DNC_PORT", std::to_string(first.dncPort()).c_str(), 1);
    const Library ravik(RAVIK_LIBRARY);
    ASSERT_TRUE(ravik.handle) << dlerror();
    auto *start = ravik.symbol<int()>("Start");
    auto *state = ravik.symbol<int()>("ServerState");
    ASSERT_TRUE(start && state);
    EXPECT_EQ(start(), 98) << "the port is taken";
    EXPECT_EQ(state(), 0);

    // The first server still serves every client alone.
    DncSdkService::localMode = true;
    DncSdkService dnc;
    run(dnc.connect("127.0.0.1", first.dncPort()));
    for (int i = 0; i < 10; ++i) {
        run(dnc.signInUser(pb::UserId(), first.token()));
        run(dnc.signOutUser());
        run(dnc.disconnect());
        run(dnc.connect("127.0.0.1", first.dncPort()));
    }
    run(dnc.disconnect());
}
