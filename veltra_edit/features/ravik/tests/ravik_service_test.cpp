// RavikService over the stand-in libravik and a client of its own: the
// start, sign-in and stop rules, the flags and notifications of each path,
// and the failures the library's fault switches cause.
#include "veltra_edit/service/ravik_service/ravik_service.h"

#include "veltra_edit/features/ravik/ravik.h"

#include "dncsdk/dnc/dnc_sdk_service.h"
#include "dncsdk/tests/sdk_test_support.h"
#include "ravik/ravik_ffi.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

using namespace veltra_edit;
using dncsdk::sdktest::freePort;
using dncsdk::sdktest::run;

namespace {


void setFault(const char *fault) {
    if (fault) setenv("VELTRA_STANDIN_FAULT", fault, 1);
    else unsetenv("VELTRA_STANDIN_FAULT");
}

struct Flags {
    bool busy, started;
    bool operator==(const Flags &) const = default;
};

class RavikServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        dncsdk::DncSdkService::localMode = true;
        port = freePort();
        setenv("VELTRA_STANDIN_DNC_PORT", std::to_string(port).c_str(), 1);
        setFault(nullptr);
        lib = std::make_unique<ravik::LibRavik>(ravik::LibRavik::Options{{RAVIK_LIBRARY}, {}, {}});
        sdk = std::make_unique<dncsdk::DncSdkService>();
        sdk->onError = [this](const dncsdk::GrpcException &e) { reports.push_back(e.what()); };
        service = std::make_unique<RavikService>(lib.get(), sdk.get(), port);
        service->addListener([this] { seen.push_back({service->busy(), service->started()}); });
    }
    void TearDown() override {
        setFault(nullptr);
        if (sdk->token) run(sdk->signOutUser());
        run(sdk->disconnect());
        lib->stopServerSync();
    }
    std::string failure(QCoro::Task<void> task) {
        try {
            run(std::move(task));
        } catch (const std::exception &e) {
            return e.what();
        }
        return "(no failure)";
    }

    int port = 0;
    std::unique_ptr<ravik::LibRavik> lib;
    std::unique_ptr<dncsdk::DncSdkService> sdk;
    std::unique_ptr<RavikService> service;
    std::vector<Flags> seen;
    std::vector<std::string> reports;
};

}  // namespace

TEST_F(RavikServiceTest, StartSignsInWithAFreshTokenAndStopEndsTheServer) {
    run(service->start());
    EXPECT_EQ(seen, (std::vector<Flags>{{true, false}, {false, true}}));
    EXPECT_EQ(lib->getServerState(), ravik::ServerState::started);
    ASSERT_TRUE(sdk->token);
    EXPECT_EQ(*sdk->token, lib->getAuthToken());
    ASSERT_TRUE(sdk->loggedUser());
    EXPECT_TRUE(sdk->loggedUser()->administrator());
    const std::string first = *sdk->token;

    seen.clear();
    run(service->start());
    EXPECT_TRUE(seen.empty()) << "running: a second start changes nothing and tells nobody";
    EXPECT_TRUE(service->started());

    run(service->stop());
    EXPECT_EQ(seen, (std::vector<Flags>{{true, false}, {false, false}}));
    EXPECT_EQ(lib->getServerState(), ravik::ServerState::stopped);

    seen.clear();
    run(service->start());
    EXPECT_TRUE(service->started());
    EXPECT_NE(*sdk->token, first) << "the token is read after each native start, never kept";
}

TEST_F(RavikServiceTest, FailedStartsAndStopsClearBusyNotifyTwiceAndPassTheErrorOn) {
    const struct {
        const char *fault;
        const char *text;
    } starts[] = {{"start-refused", "RavikException: start failed with code: -1"},
                  {"no-token", "RavikException: the library gave no token"}};
    for (const auto &c : starts) {
        SCOPED_TRACE(c.fault);
        seen.clear();
        setFault(c.fault);
        EXPECT_EQ(failure(service->start()), c.text);
        EXPECT_EQ(seen, (std::vector<Flags>{{true, false}, {false, false}}));
        setFault(nullptr);
    }
    // The token failure came after a good native start: the server runs on,
    // and the next start only signs in again.
    EXPECT_EQ(lib->getServerState(), ravik::ServerState::started);
    run(service->start());
    EXPECT_TRUE(service->started());

    seen.clear();
    setFault("stop-refused");
    EXPECT_EQ(failure(service->stop()), "RavikException: stop failed with code: 4");
    EXPECT_EQ(seen, (std::vector<Flags>{{true, false}, {false, false}}));
    EXPECT_FALSE(service->started()) << "not started, although the server may still run";
}

TEST_F(RavikServiceTest, ASignInThatFailsLeavesTheServerRunningForTheNextStart) {
    // A client whose server is elsewhere: the sign-in fails after the
    // native start succeeded.
    RavikService astray(lib.get(), sdk.get(), freePort());
    const std::string text = failure(astray.start());
    EXPECT_EQ(text.rfind("UNAVAILABLE", 0), 0u) << text;
    EXPECT_FALSE(astray.started());
    EXPECT_FALSE(astray.busy());
    EXPECT_EQ(reports.size(), 1u) << "reported once, by the client";
    EXPECT_EQ(lib->getServerState(), ravik::ServerState::started);
    run(service->start());
    EXPECT_TRUE(service->started());
}

TEST(RavikServicePort, FollowsTheStandinPortWhenSet) {
    unsetenv("VELTRA_STANDIN_DNC_PORT");
    EXPECT_EQ(RavikService::serverPort(), 10099);
    setenv("VELTRA_STANDIN_DNC_PORT", "12345", 1);
    EXPECT_EQ(RavikService::serverPort(), 12345);
    setenv("VELTRA_STANDIN_DNC_PORT", "junk", 1);
    EXPECT_EQ(RavikService::serverPort(), 10099);
    unsetenv("VELTRA_STANDIN_DNC_PORT");
}

TEST_F(RavikServiceTest, ACrashedServerIsReportedOnceAndLeavesTheServiceIdle) {
    run(service->start());
    seen.clear();
    auto crash = reinterpret_cast<void (*)()>(dlsym(dlopen(RAVIK_LIBRARY, RTLD_NOW | RTLD_NOLOAD), "StandinCrashServer"));
    ASSERT_NE(crash, nullptr);
    crash();
    ASSERT_TRUE(dncsdk::sdktest::spinUntil([&] { return !service->started() && !sdk->token; }));
    dncsdk::sdktest::spinUntil([] { return false; }, 300);  // a second report would land here
    EXPECT_EQ(seen, (std::vector<Flags>{{false, false}}));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].rfind("Connection lost: ", 0) == 0 || reports[0].rfind("UNAVAILABLE", 0) == 0) << reports[0];
    run(service->start());
    EXPECT_TRUE(service->started()) << "a new start brings it back";
}

// Calls sent while the server is gone fail with the transport's status, and
// the connection stream fails too: the user reads of the loss once, in the
// table's words, whichever of them comes first.
TEST_F(RavikServiceTest, ALossSeenByCallsInFlightAndTheConnectionIsOneToastInTheTablesWords) {
    std::vector<std::string> toasts;
    RavikErrorReports errors([&](QString text) { toasts.push_back(text.toStdString()); });
    sdk->onError = [&](const dncsdk::GrpcException &e) {
        reports.push_back(e.what());
        errors.report(e);
    };
    run(service->start());
    auto crash = reinterpret_cast<void (*)()>(dlsym(dlopen(RAVIK_LIBRARY, RTLD_NOW | RTLD_NOLOAD), "StandinCrashServer"));
    ASSERT_NE(crash, nullptr);
    crash();
    auto machines = sdk->machine()->find();
    auto configs = sdk->machineConfig()->find();
    EXPECT_THROW(run(std::move(machines)), dncsdk::GrpcException);
    EXPECT_THROW(run(std::move(configs)), dncsdk::GrpcException);
    ASSERT_TRUE(dncsdk::sdktest::spinUntil([&] { return !service->started() && !sdk->token; }));
    EXPECT_GE(reports.size(), 3u) << "both calls and the connection stream failed";
    const std::string lost = "The connection to the DNC server was lost.";
    EXPECT_EQ(toasts, std::vector<std::string>{lost});

    // Another failure is news, and so is the loss of a new connection.
    errors.report(dncsdk::GrpcException(
        std::make_exception_ptr(dncsdk::StatusError(grpc::Status(grpc::StatusCode::INTERNAL, "bus broken")))));
    errors.rearm();
    run(service->start());
    crash();
    ASSERT_TRUE(dncsdk::sdktest::spinUntil([&] { return !service->started() && !sdk->token; }));
    EXPECT_EQ(toasts, (std::vector<std::string>{lost, "INTERNAL: bus broken", lost}));
}

// A deadline passed once while the server lives is told as a loss, but it
// does not use up the report: once a call has been answered since, a real
// loss of the server is told again.
TEST_F(RavikServiceTest, ALossAfterACallAnsweredSinceADeadlinePassedIsToldAgain) {
    std::vector<std::string> toasts;
    auto errors = std::make_shared<RavikErrorReports>([&](QString text) { toasts.push_back(text.toStdString()); });
    RavikErrorReports::follow(errors, *sdk);
    run(service->start());
    const std::string lost = "The connection to the DNC server was lost.";
    sdk->throwErr(std::make_exception_ptr(
        dncsdk::StatusError(grpc::Status(grpc::StatusCode::DEADLINE_EXCEEDED, "Deadline Exceeded"))));
    ASSERT_EQ(toasts, std::vector<std::string>{lost});
    run(sdk->machine()->find());  // the server is alive after all

    auto crash = reinterpret_cast<void (*)()>(dlsym(dlopen(RAVIK_LIBRARY, RTLD_NOW | RTLD_NOLOAD), "StandinCrashServer"));
    ASSERT_NE(crash, nullptr);
    crash();
    auto machines = sdk->machine()->find();
    EXPECT_THROW(run(std::move(machines)), dncsdk::GrpcException);
    ASSERT_TRUE(dncsdk::sdktest::spinUntil([&] { return !service->started() && !sdk->token; }));
    EXPECT_EQ(toasts, (std::vector<std::string>{lost, lost})) << "the real loss is told, once";
}

// A server that takes the connection stream and never answers: the start
// ends after its time limit with the table's words, or at once when the
// user cancels; either way the flags come back to idle and nothing stays
// signed in. (The limit is the test's own, short: 15 s in the program.)
TEST_F(RavikServiceTest, AStartThatGetsNoAnswerEndsAfterItsLimitOrWhenCancelled) {
    EXPECT_EQ(RavikService::defaultStartTimeout, std::chrono::seconds(15));
    const auto limit = std::chrono::milliseconds(2000);
    service->setStartTimeout(limit);
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "timed out");
        if (lib->getServerState() != ravik::ServerState::stopped) run(service->stop());
        setFault("connection-silent");
        seen.clear();
        std::optional<std::string> timedOut;
        bool cancelled = false;
        auto starting = service->start();
        if (cancel) {
            // Cancelled once the sign-in waits (well before the limit).
            service->setStartTimeout(std::chrono::minutes(10));
            dncsdk::sdktest::spinUntil([&] { return sdk->token.has_value(); });
            EXPECT_TRUE(service->starting());
            service->cancelStart();
        }
        try {
            run(std::move(starting));
        } catch (const StartTimeoutError &e) {
            timedOut = e.what();
        } catch (const StartCancelled &) {
            cancelled = true;
        }
        if (cancel) {
            EXPECT_TRUE(cancelled);
        } else {
            EXPECT_EQ(timedOut, "The local DNC server did not answer within 2 seconds.");
        }
        EXPECT_FALSE(service->started());
        EXPECT_FALSE(service->busy());
        EXPECT_FALSE(service->starting());
        EXPECT_FALSE(sdk->token) << "signed out again";
        EXPECT_EQ(seen.back(), (Flags{false, false}));
        setFault(nullptr);
        service->setStartTimeout(limit);
    }
    EXPECT_TRUE(reports.empty()) << "the start's error is shown by the pane, once";
}
