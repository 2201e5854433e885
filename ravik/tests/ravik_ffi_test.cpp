// The binding against the stand-in libravik: states, token, clean, and the
// time-outs and refusals that its fault switches cause. The time-outs run on
// a clock that each poll's sleep moves on by the poll interval, so they take
// no real time; the other cases wait for the real stand-in server.
#include "ravik/ravik_ffi.h"

#include "dncsdk/tests/free_port.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

using namespace ravik;

namespace {

using dncsdk::sdktest::freePort;

// The fault travels in the process environment, so it applies to every LibRavik of the process and
// stays until the next call. Null removes the variable instead of leaving it empty.
void setFault(const char *fault) {
    if (fault) setenv("VELTRA_STANDIN_FAULT", fault, 1);
    else unsetenv("VELTRA_STANDIN_FAULT");
}

// A clock that only the poll's sleep moves on; counts the sleeps.
struct FakeTime {
    // In microseconds, the unit that nowMicros hands to the binding.
    std::int64_t now = 1'000'000;
    int sleeps = 0;
    // Both callbacks hold this object's address, so a FakeTime must stay in place and outlive the
    // LibRavik built from its options; the cases declare it first.
    LibRavik::Options options() {
        LibRavik::Options o;
        o.candidates = {RAVIK_LIBRARY};
        o.nowMicros = [this] { return now; };
        o.sleep = [this](std::chrono::milliseconds d) {
            ++sleeps;
            // A poll's sleep comes in milliseconds and the clock counts microseconds: 20 ms moves
            // it on by 20'000.
            now += std::chrono::duration_cast<std::chrono::microseconds>(d).count();
        };
        return o;
    }
};

// Without a counter the sleep is left as Options sets it up. With one, each sleep is counted and
// then really slept, so the int must outlive the LibRavik.
LibRavik::Options realTime(int *sleeps = nullptr) {
    LibRavik::Options o;
    o.candidates = {RAVIK_LIBRARY};
    if (sleeps) {
        o.sleep = [sleeps](std::chrono::milliseconds d) {
            ++*sleeps;
            std::this_thread::sleep_for(d);
        };
    }
    return o;
}

class LibRavikTest : public ::testing::Test {
protected:
    // Each case gets its own free port, put in the environment before its first start.
    void SetUp() override {
        setenv("VELTRA_STANDIN_DNC_PORT", std::to_string(freePort()).c_str(), 1);
        setFault(nullptr);
    }
    void TearDown() override {
        // Every case leaves the one stand-in server of the process stopped.
        setFault(nullptr);
        // A fresh binding is enough to stop a server that another one started, because the server
        // belongs to the process. The fault is cleared first, or a case that ended with stop-hangs
        // or stop-refused would spoil this stop too. If the server is stopped already, the call
        // does nothing.
        LibRavik cleanup(realTime());
        cleanup.stopServerSync();
    }
};

}  // namespace

// The rows 7 and -1 lie above and below the known codes 0 to 3; both must become undefined instead
// of being cast to an enum value that does not exist.
TEST(ServerStateMapping, FollowsTheNativeTable) {
    const struct {
        int native;
        ServerState state;
        const char *text;
    } cases[] = {{0, ServerState::stopped, "ServerState.stopped"},   {1, ServerState::starting, "ServerState.starting"},
                 {2, ServerState::started, "ServerState.started"},   {3, ServerState::stopping, "ServerState.stopping"},
                 {7, ServerState::undefined, "ServerState.undefined"}, {-1, ServerState::undefined, "ServerState.undefined"}};
    for (const auto &c : cases) {
        EXPECT_EQ(serverStateFromNative(c.native), c.state) << c.native;
        EXPECT_EQ(toString(serverStateFromNative(c.native)), c.text) << c.native;
    }
    EXPECT_STREQ(RavikTimeoutException("start timed out").what(), "RavikTimeoutException: start timed out");
    EXPECT_STREQ(RavikException("x").what(), "RavikException: x");
}

TEST_F(LibRavikTest, StartAndStopReachTheirStatesAndDoNothingWhenAlreadyThere) {
    int sleeps = 0;
    LibRavik lib(realTime(&sleeps));
    EXPECT_EQ(lib.getServerState(), ServerState::stopped);
    lib.startServerSync();
    EXPECT_EQ(lib.getServerState(), ServerState::started);
    const std::string first = lib.getAuthToken();
    EXPECT_EQ(first.size(), 64u);
    EXPECT_FALSE(lib.cleanServer()) << "the stand-in refuses to clean a running server";

    // The first start may have polled, so the count goes back to zero and shows the second call
    // alone.
    sleeps = 0;
    lib.startServerSync();
    EXPECT_EQ(sleeps, 0) << "already started: no start, no wait";

    lib.stopServerSync();
    EXPECT_EQ(lib.getServerState(), ServerState::stopped);
    sleeps = 0;
    lib.stopServerSync();
    EXPECT_EQ(sleeps, 0) << "already stopped: no stop, no wait";
    EXPECT_TRUE(lib.cleanServer());

    lib.startServerSync();
    EXPECT_NE(lib.getAuthToken(), first) << "each start hands out its own token";
}

// The poll count gives the exact moment of the time-out: 300 sleeps of 20 ms are 6'000'000 µs for
// a start, 200 are 4'000'000 µs for a stop. A change of the limit or of the poll interval in the
// binding breaks these numbers.
TEST_F(LibRavikTest, TimeOutsFallOnTheFirstPollPastTheWholeSecondLimit) {
    const struct {
        const char *fault;
        bool start;
        int polls;  // 20 ms each: 6 s for a start, 4 s for a stop
        const char *message;
    } cases[] = {{"start-hangs", true, 300, "RavikTimeoutException: start timed out"},
                 {"stop-hangs", false, 200, "RavikTimeoutException: stop timed out"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fault);
        // A stop waits only when there is a server to stop. It is started on the real clock,
        // before the fault is set, so that neither the fault nor the fake clock touches this
        // start.
        if (!c.start) LibRavik(realTime()).startServerSync();
        setFault(c.fault);
        FakeTime time;
        LibRavik lib(time.options());
        const std::int64_t t0 = time.now;
        try {
            c.start ? lib.startServerSync() : lib.stopServerSync();
            // Reached only when the call returns normally; it records a failure and does not
            // throw, so the checks below still run.
            ADD_FAILURE() << "no time-out";
        } catch (const RavikException &e) {  // the time-out is a RavikException
            EXPECT_NE(dynamic_cast<const RavikTimeoutException *>(&e), nullptr);
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(time.sleeps, c.polls);
        EXPECT_EQ(time.now - t0, c.polls * 20'000);
        EXPECT_EQ(lib.getServerState(), c.start ? ServerState::starting : ServerState::stopping)
            << "left in the state it reached";
        // The hanging state outlives the exception. The fault has to go before the stop, and the
        // stop must finish before the next row, which expects a stopped server.
        setFault(nullptr);
        LibRavik(realTime()).stopServerSync();
    }
}

TEST_F(LibRavikTest, RefusalsRaiseTheirCodeBeforeAnyWait) {
    FakeTime time;
    LibRavik lib(time.options());
    setFault("start-refused");
    // The time-out type derives from RavikException, so its handler must come first; the other
    // order would take a time-out for a refusal.
    try {
        lib.startServerSync();
        ADD_FAILURE() << "no failure";
    } catch (const RavikTimeoutException &) {
        ADD_FAILURE() << "not a time-out";
    } catch (const RavikException &e) {
        EXPECT_STREQ(e.what(), "RavikException: start failed with code: -1");
    }
    EXPECT_EQ(time.sleeps, 0);

    setFault(nullptr);
    // A refused stop needs a running server. Another binding with its own sleep starts it, so
    // time.sleeps remains zero and the check after the stop covers both refusals.
    LibRavik(realTime()).startServerSync();
    setFault("stop-refused");
    try {
        lib.stopServerSync();
        ADD_FAILURE() << "no failure";
    } catch (const RavikException &e) {
        EXPECT_STREQ(e.what(), "RavikException: stop failed with code: 4");
    }
    EXPECT_EQ(time.sleeps, 0);
    EXPECT_EQ(lib.getServerState(), ServerState::started);

    setFault("clean-refused");
    // The server is stopped first, since a running one refuses to clean anyway and would hide what
    // the fault does.
    LibRavik(realTime()).stopServerSync();
    EXPECT_FALSE(lib.cleanServer()) << "a negative code is a refusal too";
    setFault("no-token");
    EXPECT_THROW(lib.getAuthToken(), RavikException);
}

TEST_F(LibRavikTest, UndefinedStatesKeepTheStartWaitingAndACrashedServerStartsAgain) {
    setFault("state-undefined");
    // The sleep callback needs the LibRavik that is built from the options holding that callback.
    // The pointer closes the circle and must be set before startServerSync, which makes the first
    // poll.
    LibRavik *self = nullptr;
    std::vector<ServerState> seen;
    LibRavik::Options options = realTime();
    options.sleep = [&](std::chrono::milliseconds d) {
        seen.push_back(self->getServerState());
        std::this_thread::sleep_for(d);
    };
    LibRavik lib(options);
    self = &lib;
    lib.startServerSync();
    EXPECT_EQ(lib.getServerState(), ServerState::started);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), ServerState::undefined);

    setFault(nullptr);
    // RTLD_NOLOAD gives a handle only to a library that is already loaded, so the crash hits the
    // very copy that lib is using and not a second one with its own server.
    auto crash = reinterpret_cast<void (*)()>(dlsym(dlopen(RAVIK_LIBRARY, RTLD_NOW | RTLD_NOLOAD), "StandinCrashServer"));
    ASSERT_NE(crash, nullptr);
    crash();
    // The stopped state may show only some time after the crash call returns, so it is polled, for
    // 10 s at the most.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (lib.getServerState() != ServerState::stopped && std::chrono::steady_clock::now() < until) {
        std::this_thread::yield();
    }
    EXPECT_EQ(lib.getServerState(), ServerState::stopped);
    lib.startServerSync();
    EXPECT_EQ(lib.getServerState(), ServerState::started);
}

TEST(LibRavikLoading, AMissingLibraryIsTriedAgainAndAMissingSymbolFailsItsCalls) {
    // Construction does not fail on a missing file; the library is opened by the first call that
    // needs it, here getServerState.
    LibRavik absent(LibRavik::Options{{"/nonexistent/" + LibRavik::libraryFileName()}, {}, {}});
    EXPECT_THROW(absent.getServerState(), std::runtime_error);
    EXPECT_FALSE(absent.isLoaded());
    EXPECT_THROW(absent.load(), std::runtime_error) << "tried again";

    // libpalvo has Start and ServerState but no Clean, the first symbol looked up.
    LibRavik palvo(LibRavik::Options{{PALVO_LIBRARY}, {}, {}});
    // isLoaded tells that the library was opened, not that its symbols were found. After the
    // failed lookup a second load passes quietly, and the error comes from the calls instead.
    EXPECT_THROW(palvo.load(), std::runtime_error);
    EXPECT_TRUE(palvo.isLoaded());
    EXPECT_NO_THROW(palvo.load());
    EXPECT_THROW(palvo.getServerState(), std::runtime_error);
    EXPECT_THROW(palvo.cleanServer(), std::runtime_error);

    EXPECT_EQ(LibRavik::libraryFileName(), "libravik.so");
    const auto candidates = LibRavik::defaultCandidates();
    ASSERT_GE(candidates.size(), 2u);
    EXPECT_EQ(candidates.back(), "libravik.so") << "the system's own search comes last";
}

// A port held by another program (the server of a second instance): the
// start is refused at once with the code that says so, not left to time out.
TEST_F(LibRavikTest, AStartOnATakenPortIsRefusedAsSuchBeforeAnyWait) {
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(holder, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, which getsockname reads back. The socket stays
    // open until the end of the case, so the port remains taken during the start.
    address.sin_port = 0;
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr *>(&address), &length), 0);
    // Replaces the free port that SetUp chose; ntohs is needed because the socket address holds
    // the port in network byte order.
    setenv("VELTRA_STANDIN_DNC_PORT", std::to_string(ntohs(address.sin_port)).c_str(), 1);
    FakeTime time;
    LibRavik lib(time.options());
    try {
        lib.startServerSync();
        ADD_FAILURE() << "started on a taken port";
    } catch (const RavikPortTakenException &e) {
        // The port has its own exception type, but the text keeps the RavikException prefix of
        // other refusals. Its handler comes before the base one, which would catch it as well.
        EXPECT_STREQ(e.what(), "RavikException: start failed with code: 98");
    } catch (const RavikException &e) {
        ADD_FAILURE() << e.what();
    }
    EXPECT_EQ(time.sleeps, 0);
    EXPECT_EQ(lib.getServerState(), ServerState::stopped);
    ::close(holder);
}
