/*
 * Checks when listeners are called: a plain list changed while it is being walked, and the
 * deferred callbacks that a TextManager schedules after an edit. Most of the deferred tests hand
 * the TextManager a ManualTimerFactory, so callbacks wait until the test calls runDue() or
 * advance(); the last one builds it without a factory and pumps the Qt event loop instead. The
 * callbacks write to locals captured by reference, which the expectations then read.
 */
#include "code_editor/file/text_manager.h"
#include "code_editor/notifier/listener_list.h"
#include "code_editor/notifier/manual_timer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

using namespace code_editor;
using namespace std::chrono_literals;

TEST(ListenerList, ListenersMayAddAndRemoveDuringTheWalk)
{
    ListenerList<int> list;
    std::vector<std::string> calls;
    // Declared ahead of the lambdas, which capture them by reference: a handle is known only once
    // add() has returned.
    ListenerHandle second = 0;
    ListenerHandle third = 0;
    list.add([&](int) {
        calls.push_back("first");
        list.remove(second);
        list.add([&](int) { calls.push_back("added"); });
    });
    second = list.add([&](int) { calls.push_back("second"); });
    third = list.add([&](int) {
        calls.push_back("third");
        list.remove(third); // removes itself
    });
    list.notify(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "third"}));
    calls.clear();
    // The first listener runs again, so it removes a handle already gone and adds another
    // listener. Only the one added in the first walk is heard, hence a single "added".
    list.notify(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "added"}));
}

struct AfterChangeTest : ::testing::Test {
    // Must stay above tm: members are built in order and destroyed in reverse, so the factory
    // outlives the TextManager that was given its address.
    ManualTimerFactory timers;
    TextManager tm{&timers};
};

TEST_F(AfterChangeTest, BurstRunsZeroDelayCallbackOnceAfterTheEvent)
{
    int listenerCalls = 0;
    int runs = 0;
    tm.addTextChangeListener([&](TextOp, const Position&, const Position&, const std::optional<QString>&) {
        ++listenerCalls;
    });
    tm.addAfterChangeListener([&] { ++runs; });
    tm.insert(Position(0, 0), "a");
    tm.insert(Position(0, 1), "b");
    EXPECT_EQ(listenerCalls, 2);
    EXPECT_EQ(runs, 0); // never inside the change
    timers.runDue();
    EXPECT_EQ(runs, 1);
}

TEST_F(AfterChangeTest, DelayIsCountedFromTheLastChange)
{
    std::vector<std::chrono::milliseconds> runsAt;
    tm.addAfterChangeListener([&] { runsAt.push_back(timers.now()); }, 1000ms);
    tm.insert(Position(0, 0), "a");
    timers.advance(500ms);
    tm.insert(Position(0, 1), "b");
    // The clock ends at 2500 ms, but the callback sees 1500: the edit at 500 plus the delay of
    // 1000. The run first due at 1000 is gone.
    timers.advance(2000ms);
    EXPECT_EQ(runsAt, std::vector<std::chrono::milliseconds>{1500ms});
}

TEST_F(AfterChangeTest, RemovedCallbackNeverRunsAndDisabledStartsNoTimer)
{
    int runs = 0;
    const ListenerHandle h = tm.addAfterChangeListener([&] { ++runs; });
    tm.insert(Position(0, 0), "a");
    tm.removeAfterChangeListener(h);
    timers.advance(10ms);
    EXPECT_EQ(runs, 0);

    tm.addAfterChangeListener([&] { ++runs; });
    tm.disableNotification();
    tm.insert(Position(0, 0), "b");
    EXPECT_EQ(timers.pendingCount(), 0);
    tm.enableNotification();
    EXPECT_EQ(tm.text(), QStringLiteral("ba"));
}

TEST_F(AfterChangeTest, SameCallbackTwiceRunsTwiceAndMayEditTheDocument)
{
    int runs = 0;
    auto cb = [&] {
        ++runs;
        if (runs == 1)
            tm.insert(tm.end(), "!"); // an edit from a callback schedules again
    };
    tm.addAfterChangeListener(cb);
    tm.addAfterChangeListener(cb);
    tm.insert(Position(0, 0), "a");
    timers.runDue();
    // Three runs, not four: the edit schedules both callbacks, but the one still waiting merges
    // its two runs into one.
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(tm.text(), QStringLiteral("a!"));
}

TEST(QtTimers, ZeroDelayCallbackRunsFromTheEventLoop)
{
    TextManager tm; // Qt-backed timers
    int runs = 0;
    ListenerHandle h = 0;
    h = tm.addAfterChangeListener([&] {
        ++runs;
        tm.removeAfterChangeListener(h); // removing itself while its timer fires
    });
    tm.insert(Position(0, 0), "a");
    tm.insert(Position(0, 1), "b");
    EXPECT_EQ(runs, 0);
    QElapsedTimer watchdog;
    watchdog.start();
    // The time limit turns a lost callback into a failed expectation instead of an endless loop.
    while (runs == 0 && watchdog.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(runs, 1);
}
