// The event bus's topic subscriptions as the server sees them, several
// listeners of one kind, leftovers at a new connection, and sign-in and
// sign-out as seen from the server's call counts.
#include <gtest/gtest.h>

#include <algorithm>

#include "dncsdk/tests/sdk_test_support.h"

using namespace dncsdk;
using namespace dncsdk::sdktest;

namespace {

// Searches the process-wide stream list by name. A true answer means the stream is still
// registered with the manager, so the sign-out test can use it to see that a stream was taken off
// the list.
bool hasStream(const std::string &name) {
    const auto &streams = StreamManager::instance().streams;
    return std::any_of(streams.begin(), streams.end(), [&](const auto &i) { return i.stream->name == name; });
}

} // namespace

TEST_F(SdkTest, OneTopicSubscriptionServesEveryListenerOfItsKind) {
    signIn();
    // Read through a lambda, so that each expectation sees the server's count at that moment and
    // not a copy taken here.
    auto subscribes = [&] { return server->callCount("EventBusService/Subscribe"); };
    auto unsubscribes = [&] { return server->callCount("EventBusService/Unsubscribe"); };
    // Counts the bus's own notices that its set of listeners changed. These are separate from the
    // events that the listeners receive, and the total is checked at the end.
    int busNotices = 0;
    sdk->eventBus().addListener([&] { ++busNotices; });
    std::vector<std::string> first, second;
    auto one = makeMachineListener(
        [&](const std::string &, BusEventType, const pb::MachineId &id) { first.push_back(id.uuid()); });
    auto two = makeMachineListener(
        [&](const std::string &, BusEventType, const pb::MachineId &id) { second.push_back(id.uuid()); });
    auto queue = makeQueueListener(
        [](BusDataType, BusEventType, const std::optional<pb::QueueElementId> &, const pb::MachineId &) {});

    run(sdk->eventBus().subscribeMachine(one));
    EXPECT_EQ(subscribes(), 1);
    run(sdk->eventBus().subscribeMachine(two));
    EXPECT_EQ(subscribes(), 1) << "the topic is already subscribed";
    run(sdk->eventBus().subscribeQueue(queue));
    EXPECT_EQ(subscribes(), 2) << "another kind, another topic";

    const auto lathe = run(sdk->machineConfig()->create("Lathe"));
    // The events come over the bus stream and may arrive after create has returned, hence the
    // wait. It has to be an ASSERT, because the next lines index into both vectors.
    ASSERT_TRUE(spinUntil([&] { return first.size() == 1 && second.size() == 1; }));
    EXPECT_EQ(first[0], lathe.uuid());
    EXPECT_EQ(second[0], lathe.uuid());

    run(sdk->eventBus().unsubscribeMachine(one));
    EXPECT_EQ(unsubscribes(), 0) << "one listener is left";
    run(sdk->eventBus().unsubscribeMachine(one)); // no longer there: nothing changes
    EXPECT_EQ(unsubscribes(), 0);
    const auto mill = run(sdk->machineConfig()->create("Mill"));
    ASSERT_TRUE(spinUntil([&] { return second.size() == 2; }));
    EXPECT_EQ(second[1], mill.uuid());
    // Checked only once the second listener has the Mill event, so the event is known to have come
    // through before its absence at the removed listener counts for anything.
    EXPECT_EQ(first.size(), 1u);

    run(sdk->eventBus().unsubscribeMachine(two));
    EXPECT_EQ(unsubscribes(), 1);
    // Still the two from before: one for the machine topic and one for the queue topic. The queue
    // listener is never removed here, which is why only one Unsubscribe was sent.
    EXPECT_EQ(subscribes(), 2);
    // Three additions and two removals; the removal of an absent listener
    // notifies nobody.
    EXPECT_EQ(busNotices, 5);
    EXPECT_TRUE(reports.empty());
}

TEST_F(SdkTest, FailedTopicSubscriptionIsReportedTwiceSignsOutAndKeepsTheListener) {
    signIn();
    // Injected after signIn, so that the sign-in itself runs undisturbed and only the subscription
    // below meets the refusal.
    standin::Fault refuse;
    refuse.status = grpc::Status(grpc::StatusCode::INTERNAL, "bus broken");
    server->injectFault("EventBusService/Subscribe", refuse);
    int busNotices = 0;
    sdk->eventBus().addListener([&] { ++busNotices; });
    auto listener = makeMachineListener([](const std::string &, BusEventType, const pb::MachineId &) {});
    // The refusal does not come out of this call as an exception, which would fail the test. It
    // shows only in the reports and in the sign-out that follows.
    run(sdk->eventBus().subscribeMachine(listener));
    EXPECT_EQ(busNotices, 1) << "the listener is added all the same";
    // The sign-out is not part of the awaited subscribe, so the loop has to turn until the token
    // is gone.
    ASSERT_TRUE(spinUntil([&] { return !sdk->token; }));
    ASSERT_EQ(reports.size(), 2u); // the call frame's report, then the bus's
    EXPECT_EQ(reports[0], "INTERNAL: bus broken");
    EXPECT_EQ(reports[1], "INTERNAL: bus broken");
}

TEST_F(SdkTest, NewBusConnectionDropsLeftoverListenersWithAWarning) {
    signIn();
    std::vector<std::string> console;
    // The sink writes into a local vector by reference. It is therefore taken out again below,
    // before the vector goes out of scope.
    setDncConsoleSink([&](const std::string &line) { console.push_back(line); });
    int busNotices = 0;
    sdk->eventBus().addListener([&] { ++busNotices; });
    int calls = 0;
    auto one = makeMachineListener([&](const std::string &, BusEventType, const pb::MachineId &) { ++calls; });
    auto two = makeMachineListener([&](const std::string &, BusEventType, const pb::MachineId &) { ++calls; });
    run(sdk->eventBus().subscribeMachine(one));
    run(sdk->eventBus().subscribeMachine(two));

    // Only the bus is closed and opened again. The user stays signed in, and neither listener is
    // unsubscribed first, so both are left over when the new connection is made.
    run(sdk->eventBus().disconnect());
    run(sdk->eventBus().connect());
    setDncConsoleSink(nullptr);
    EXPECT_NE(std::find(console.begin(), console.end(), "[WRN] 2 machine listeners during disconnect"), console.end());
    // Two notices come from the two additions, and the third covers the dropping of both leftovers
    // at once.
    EXPECT_EQ(busNotices, 3);
    // The new stream has no topic: nothing reaches the dropped listeners.
    run(sdk->machineConfig()->create("Drill"));
    // An event that must not come cannot be waited for. The condition is never true, so this turns
    // the loop until the limit of 300 runs out and gives a stray event the chance to arrive.
    spinUntil([] { return false; }, 300);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(reports.empty()) << "the bus's own cancellation is not a failure";
}

TEST_F(SdkTest, OverlappingSignOutsShareOneLogout) {
    signIn();
    ASSERT_TRUE(hasStream("Server.connection"));
    ASSERT_TRUE(hasStream("EventBus.listen"));
    // Both sign-outs are created before either is waited for, and the later one is waited for
    // first. Each must complete in that order too, with a single Logout call between them.
    auto first = sdk->signOutUser();
    auto second = sdk->signOutUser();
    run(std::move(second));
    run(std::move(first));
    EXPECT_EQ(server->callCount("AuthService/Logout"), 1);
    EXPECT_FALSE(sdk->token);
    EXPECT_FALSE(sdk->loggedUser());
    EXPECT_FALSE(hasStream("Server.connection"));
    EXPECT_FALSE(hasStream("EventBus.listen"));

    // A finished sign-out leaves the way open for the next one.
    signIn();
    run(sdk->signOutUser());
    // The count runs on from the start of the test: one Logout for the overlapping pair and one
    // for this sign-out.
    EXPECT_EQ(server->callCount("AuthService/Logout"), 2);
    EXPECT_TRUE(reports.empty());
}

TEST_F(SdkTest, SignInOutsideLocalModeReadsTheUserAndFollowsItsEvents) {
    // The three numbers are the calls that one sign-in and sign-out should add, not totals. Local
    // mode adds none, while server mode adds one user read, one topic subscription and one
    // unsubscription.
    struct Case {
        bool local;
        int reads;
        int subscribes;
        int unsubscribes;
        std::string name;
    } cases[] = {{true, 0, 0, 0, "ravik"}, {false, 1, 1, 1, "admin"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.local ? "local mode" : "server mode");
        // The mode is a static of the service, so it has to be set before signIn, which behaves
        // according to it.
        DncSdkService::localMode = c.local;
        // The server's counts run on through both cases, so each case compares against the values
        // from just before its own sign-in.
        const int reads = server->callCount("UserService/Read");
        const int subscribes = server->callCount("EventBusService/Subscribe");
        const int unsubscribes = server->callCount("EventBusService/Unsubscribe");
        signIn();
        ASSERT_TRUE(sdk->loggedUser());
        EXPECT_EQ(sdk->loggedUser()->name(), c.name);
        EXPECT_EQ(server->callCount("UserService/Read") - reads, c.reads);
        EXPECT_EQ(server->callCount("EventBusService/Subscribe") - subscribes, c.subscribes);
        // Signing out inside the loop brings about the Unsubscribe that is counted next, and lets
        // the following case start signed out.
        run(sdk->signOutUser());
        EXPECT_EQ(server->callCount("EventBusService/Unsubscribe") - unsubscribes, c.unsubscribes);
    }
    // The static outlives this test, so local mode is put back for whatever runs after it in the
    // same process.
    DncSdkService::localMode = true;
    EXPECT_TRUE(reports.empty());
}
