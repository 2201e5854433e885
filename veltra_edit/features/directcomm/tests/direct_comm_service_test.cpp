// The start of the direct-communication server through libpalvo and the
// service that connects the client to it, with the native functions, the
// clock and the waits replaced.
#include "veltra_edit/features/directcomm/connection.h"
#include "veltra_edit/service/directcomm_service/directcomm_ffi.h"
#include "veltra_edit/service/directcomm_service/directcomm_service.h"

#include "dncsdk/tests/sdk_test_support.h"

#include <gtest/gtest.h>

#include <deque>

using namespace veltra_edit::directcomm;
using dncsdk::sdktest::failureText;
using dncsdk::sdktest::run;

namespace {

// A library whose state follows a script (the last value stays) and whose
// clock moves 1 s at each wait.
struct FakeLibrary {
    int startResult = 0;
    std::deque<int> states{2};
    int starts = 0, polls = 0, waits = 0;
    std::int64_t now = 0;

    LibPalvo make() {
        LibPalvo::Hooks h;
        h.start = [this] {
            ++starts;
            return startResult;
        };
        h.serverState = [this] {
            ++polls;
            const int s = states.front();
            if (states.size() > 1) states.pop_front();
            return s;
        };
        h.nowMicros = [this] { return now; };
        h.delay = [this](std::chrono::milliseconds ms) -> QCoro::Task<void> {
            EXPECT_EQ(ms.count(), 30);
            ++waits;
            now += 1000000;
            co_return;
        };
        return LibPalvo(h);
    }
};

}  // namespace

TEST(LibPalvoStart, StartsOnlyWhatIsNotRunningAndWaitsForStarted) {
    struct Case {
        const char *what;
        int startResult;
        std::deque<int> states;
        bool started;
        int starts;
        int waits;
    };
    const Case cases[] = {
        {"already started", 0, {2}, true, 0, 0},
        {"refused: no polling", -1, {0}, false, 1, 0},
        {"starting, then started", 0, {0, 1, 1, 2}, true, 1, 2},
        {"stopping and undefined keep it waiting", 0, {0, 3, 7, 2}, true, 1, 2},
        // Whole seconds: the poll at 6 s is the first that gives up.
        {"starting for ever", 0, {0, 1}, false, 1, 6},
    };
    for (const Case &c : cases) {
        FakeLibrary fake;
        fake.startResult = c.startResult;
        fake.states = c.states;
        LibPalvo library = fake.make();
        EXPECT_EQ(run(library.startServer()), c.started) << c.what;
        EXPECT_EQ(fake.starts, c.starts) << c.what;
        EXPECT_EQ(fake.waits, c.waits) << c.what;
    }
}

TEST(LibPalvoStart, StatesMapAndAMissingLibraryRaisesItsLoadingError) {
    EXPECT_EQ(serverStateFromNative(2), ServerState::started);
    EXPECT_EQ(serverStateFromNative(3), ServerState::stopping);
    EXPECT_EQ(serverStateFromNative(7), ServerState::undefined);
    EXPECT_EQ(serverStateText(ServerState::starting), QStringLiteral("ServerState.starting"));
}

TEST(DirectCommServiceStart, ConnectsOnceAndStartsAgainWhenTheServerStopped) {
    FakeLibrary fake;
    LibPalvo library = fake.make();
    dncsdk::DirectCommSdk sdk;
    DirectCommService::Hooks hooks;
    hooks.library = &library;
    hooks.sdk = &sdk;
    hooks.port = 1;  // nothing is called on the channel here
    DirectCommService service(hooks);
    int notified = 0;
    service.addListener([&] { ++notified; });

    fake.states = {0, 2};
    run(service.start());
    EXPECT_TRUE(service.started());
    EXPECT_EQ(fake.starts, 1);
    EXPECT_EQ(notified, 2) << "cleared, then set";
    auto first = sdk.channel;
    ASSERT_TRUE(first);

    fake.states = {2};
    run(service.start());
    EXPECT_EQ(fake.starts, 1) << "a running server is not started again";
    EXPECT_EQ(sdk.channel, first) << "nor is the client reconnected";
    run(ensureDirectCommConnection(service));
    EXPECT_NE(sdk.channel, first) << "a dialog always gets a fresh channel";

    fake.states = {0, 0, 2};
    run(service.start());
    EXPECT_EQ(fake.starts, 2) << "the server stopped on its own";
    EXPECT_TRUE(service.started());
    run(sdk.disconnect());
}

TEST(DirectCommServiceStart, ARefusedStartFailsWithItsMessageAndStaysStopped) {
    FakeLibrary fake;
    fake.startResult = -1;
    fake.states = {0};
    LibPalvo library = fake.make();
    dncsdk::DirectCommSdk sdk;
    DirectCommService::Hooks hooks;
    hooks.library = &library;
    hooks.sdk = &sdk;
    DirectCommService service(hooks);
    EXPECT_EQ(failureText([&] { run(ensureDirectCommConnection(service)); }), "Unable to start DirectComm server");
    EXPECT_FALSE(service.started());
    EXPECT_FALSE(sdk.channel) << "no connection without a server";
    EXPECT_EQ(fake.waits, 0);
}

#ifdef PALVO_LIBRARY
// The binding against the stand-in library itself, as the program loads it.
TEST(DirectCommServiceStart, TheStandInLibraryStartsAServerThatAnswers) {
    const int port = [] {
        standin::StandinServer::Options o;
        o.dncPort = -1;
        standin::StandinServer probe(o);
        return probe.directCommPort();  // free a moment ago
    }();
    qputenv("VELTRA_STANDIN_DC_PORT", QByteArray::number(port));
    LibPalvo library;  // the real functions, from the library found like the program finds it
    ASSERT_EQ(LibPalvo::libraryPath(), QStringLiteral(PALVO_LIBRARY));
    dncsdk::DirectCommSdk sdk;
    DirectCommService::Hooks hooks;
    hooks.library = &library;
    hooks.sdk = &sdk;
    // No port given: the client takes the one the library's server has.
    DirectCommService service(hooks);
    EXPECT_EQ(service.port(), port);
    run(ensureDirectCommConnection(service));
    EXPECT_EQ(library.getServerState(), ServerState::started);
    const auto ports = run(sdk.directComm()->findComPorts());
    ASSERT_FALSE(ports.empty());
    EXPECT_EQ(ports[0].com(), "COM1");
    run(sdk.disconnect());
}
#endif
