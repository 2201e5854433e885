// Sign-in in local mode against a server that refuses it in each of the ways
// a real one does (a wrong token, a restart under way, a server that is
// gone), and the order in which its two streams reach the server.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "dncsdk/tests/sdk_test_support.h"

using namespace dncsdk;
using namespace dncsdk::sdktest;

namespace {

grpc::Status restarting() { return grpc::Status(grpc::StatusCode::UNAVAILABLE, "server restarting"); }

}  // namespace

TEST(SdkSignIn, AFailedLocalSignInIsReportedOnceAndRaisedAsGrpcException) {
    DncSdkService::localMode = true;
    const struct {
        const char *name;
        std::function<void(standin::StandinServer &)> prepare;
        bool wrongToken;
        const char *text;  // the start of the report
    } cases[] = {
        {"wrong token", [](standin::StandinServer &) {}, true, "UNAUTHENTICATED"},
        {"connection refused while restarting",
         [](standin::StandinServer &s) {
             standin::Fault f;
             f.status = restarting();
             s.injectFault("ServerService/Connection", f);
         },
         false, "UNAVAILABLE"},
        {"bus refused while restarting",
         [](standin::StandinServer &s) {
             standin::Fault f;
             f.status = restarting();
             s.injectFault("EventBusService/Listen", f);
         },
         false, "UNAVAILABLE"},
        {"server gone", [](standin::StandinServer &s) { s.shutdown(); }, false, "UNAVAILABLE"},
    };
    // The old fault depended on timing: each case runs a few times.
    for (const auto &c : cases) {
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(std::string(c.name) + " round " + std::to_string(round));
            standin::StandinServer server({});
            DncSdkService sdk;
            std::vector<std::string> reports;
            sdk.onError = [&](const GrpcException &e) { reports.push_back(e.what()); };
            run(sdk.connect("127.0.0.1", server.dncPort()));
            const std::string token = c.wrongToken ? std::string("not-the-token") : server.token();
            c.prepare(server);
            std::string raised = "(nothing raised)";
            try {
                run(sdk.signInUser(pb::UserId(), token));
            } catch (const GrpcException &e) {
                raised = e.what();
            } catch (const std::exception &e) {
                ADD_FAILURE() << "raised as another error: " << e.what();
            }
            spinUntil([] { return false; }, 300);  // a late second report would land here
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_EQ(reports[0], raised);
            EXPECT_EQ(reports[0].rfind(c.text, 0), 0u) << reports[0];
            EXPECT_FALSE(sdk.token);
            EXPECT_FALSE(sdk.loggedUser());
            EXPECT_TRUE(StreamManager::instance().streams.empty());
            run(sdk.disconnect());
        }
    }
}

TEST_F(SdkTest, TheConnectionStreamReachesTheServerBeforeTheBus) {
    for (int round = 0; round < 8; ++round) {
        signIn();
        run(sdk->signOutUser());
    }
    std::vector<std::string> streams;
    for (const auto &method : server->callsInOrder()) {
        if (method == "ServerService/Connection" || method == "EventBusService/Listen") streams.push_back(method);
    }
    ASSERT_EQ(streams.size(), 16u);
    for (std::size_t i = 0; i < streams.size(); i += 2) {
        EXPECT_EQ(streams[i], "ServerService/Connection") << "sign-in " << i / 2;
        EXPECT_EQ(streams[i + 1], "EventBusService/Listen") << "sign-in " << i / 2;
    }
    EXPECT_TRUE(reports.empty());
}

// A server that takes the connection and then says nothing: the sign-in
// ends at its limit as a server that does not answer, reported once, and
// leaves nothing open behind it.
TEST(SdkSignIn, ASilentServerEndsTheSignInAtItsLimit) {
    DncSdkService::localMode = true;
    standin::StandinServer::Options options;
    options.silentConnection = true;
    standin::StandinServer server(options);
    DncSdkService sdk;
    sdk.signInAnswerLimit = std::chrono::milliseconds(300);
    std::vector<std::string> reports;
    sdk.onError = [&](const GrpcException &e) { reports.push_back(e.what()); };
    run(sdk.connect("127.0.0.1", server.dncPort()));
    std::optional<int> code;
    try {
        run(sdk.signInUser(pb::UserId(), server.token()));
        ADD_FAILURE() << "signed in without an answer";
    } catch (const GrpcException &e) {
        code = e.statusCode();
    }
    EXPECT_EQ(code, int(grpc::StatusCode::DEADLINE_EXCEEDED));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].rfind("DEADLINE_EXCEEDED", 0), 0u) << reports[0];
    EXPECT_FALSE(sdk.token);
    EXPECT_TRUE(StreamManager::instance().streams.empty());
    EXPECT_EQ(server.callCount("EventBusService/Listen"), 0) << "the bus waits for the connection";
    run(sdk.disconnect());
}
