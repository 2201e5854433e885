/*
 * Runs loads through LoadingTab on a real TabManager and event loop, and checks what stands in the
 * strip before and after each result arrives. A load goes from a worker function or a future to
 * the builder, which turns the value into a FakeTab that takes the loading tab's place. waitOn()
 * hands back that tab, or null when the load failed or its loading tab left the manager. The
 * fixture keeps the log of each tab its builder made, so disposal can be checked once the tab
 * itself is gone.
 */
#include "veltra_edit/core/tabs/loading_tab.h"
#include "veltra_edit/core/tests/tabs/fake_tab.h"

#include <gtest/gtest.h>

#include <QPromise>
#include <QThread>

#include <stdexcept>

using namespace veltra_edit;
using namespace veltra_edit::testing;

namespace {

class LoadingTabTest : public ::testing::Test {
protected:
    // Leaves the strip as tab-home, other, with other selected, so a loading tab opened next lands
    // at position 2.
    void SetUp() override {
        auto *home = new FakeTab("tab-home");
        home->closeAnswers = {CloseActions::cancel, CloseActions::cancel};
        await(manager.openPrivate(home));
        await(manager.openPrivate(new FakeTab("other")));
    }
    QStringList ids() const {
        QStringList out;
        for (ATab *t : manager.allTabs()) out << t->id();
        return out;
    }
    // Makes a FakeTab named after the title and the prepared value, and
    // remembers what it made.
    LoadingTab::Builder<int> builder() {
        // The lambda holds the fixture by pointer and stores the log before it returns the tab. An
        // empty built list therefore proves that the builder never ran.
        return [this](QString title, int value) -> QCoro::Task<ATab *> {
            auto *tab = new FakeTab(title + QString::number(value));
            built.push_back(tab->log);
            co_return tab;
        };
    }

    TabManager manager;
    std::vector<std::shared_ptr<TabLog>> built;
};

TEST_F(LoadingTabTest, TheWorkersResultBecomesTheRealTabInTheLoadingTabsPlace) {
    const Qt::HANDLE uiThread = QThread::currentThreadId();
    std::atomic<bool> ranOnWorker = false;
    // The worker doubles 21 to 42 and the builder appends that to the title, which gives the id
    // prog.anc42 checked below.
    auto *loading = LoadingTab::worker<int, int>(
        builder(),
        [uiThread, &ranOnWorker](int x) {
            ranOnWorker = QThread::currentThreadId() != uiThread;
            return x * 2;
        },
        21, "prog.anc", &manager);
    EXPECT_EQ(loading->id(), "loading-tab-prog.anc");
    await(manager.openPrivate(loading));
    await(manager.select(TabLocator{0, 1}));  // the user moves on while it loads

    ATab *real = await(loading->waitOn());
    ASSERT_NE(real, nullptr);
    EXPECT_TRUE(ranOnWorker);
    EXPECT_EQ(real->id(), "prog.anc42");
    EXPECT_EQ(ids(), QStringList({"tab-home", "other", "prog.anc42"}));
    EXPECT_FALSE(real->active()) << "its slot is not shown";
    EXPECT_EQ(manager.activeTab()->id(), "other");

    // A load whose tab is still the selected one becomes the active tab.
    auto *second = LoadingTab::worker<int, int>(builder(), [](int x) { return x; }, 1, "b.nc", &manager);
    await(manager.openPrivate(second));
    ATab *secondReal = await(second->waitOn());
    ASSERT_NE(secondReal, nullptr);
    EXPECT_EQ(manager.activeTab(), secondReal);
    EXPECT_TRUE(secondReal->active());
}

TEST_F(LoadingTabTest, AFailureIsReportedAndOnlyTheLoadingTabGoes) {
    auto *loading = LoadingTab::worker<int, int>(
        builder(), [](int) -> int { throw std::runtime_error("File decoding failed: bad bytes"); }, 1, "bad.nc",
        &manager);
    await(manager.openPrivate(loading));
    EXPECT_EQ(await(loading->waitOn()), nullptr);
    EXPECT_EQ(ids(), QStringList({"tab-home", "other"}));
    EXPECT_TRUE(built.empty());

    // A failing builder is handled the same way.
    auto *failing = LoadingTab::worker<int, int>(
        [](QString, int) -> QCoro::Task<ATab *> {
            // The co_return after the throw is never reached, but it makes the lambda a coroutine.
            // The exception is then held in the returned task instead of leaving the call itself.
            throw std::runtime_error("no builder today");
            co_return nullptr;
        },
        [](int x) { return x; }, 1, "b.nc", &manager);
    await(manager.openPrivate(failing));
    EXPECT_EQ(await(failing->waitOn()), nullptr);
    EXPECT_EQ(ids(), QStringList({"tab-home", "other"}));
}

TEST_F(LoadingTabTest, ClosedWhileWaitingNoTabAppearsAndTheRealOneIsDisposed) {
    // Started but not finished, the promise keeps the load pending for as long as the test needs.
    QPromise<int> promise;
    promise.start();
    auto *loading = LoadingTab::fromFuture<int>(builder(), promise.future(), "a.nc", &manager);
    await(manager.openPrivate(loading));
    auto waiting = loading->waitOn();  // awaited after the tab is gone
    EXPECT_EQ(await(manager.close(loading, false)), CloseActions::ok);

    // The value still goes through the builder after the close, so one tab, a.nc7, is made and has
    // to be disposed.
    promise.addResult(7);
    promise.finish();
    EXPECT_EQ(await(std::move(waiting)), nullptr);
    EXPECT_EQ(ids(), QStringList({"tab-home", "other"}));
    ASSERT_EQ(built.size(), 1u);
    EXPECT_EQ(built[0]->count("dispose"), 1);
}

TEST_F(LoadingTabTest, ASecondLoadOfTheSameTitleSelectsTheFirstAndDisposesItsOwnResult) {
    QPromise<int> first;
    first.start();
    auto *a = LoadingTab::fromFuture<int>(builder(), first.future(), "same.nc", &manager);
    await(manager.openPrivate(a));
    // Moves the selection away from the first loading tab, so that only the second open can bring
    // it back.
    await(manager.select(TabLocator{0, 1}));

    auto *b = LoadingTab::worker<int, int>(builder(), [](int x) { return x; }, 2, "same.nc", &manager);
    // Taken before b is handed over, because the manager keeps a for the shared loading id and
    // drops b.
    auto bWait = b->waitOn();
    EXPECT_EQ(await(manager.openPrivate(b)), a);
    EXPECT_EQ(await(std::move(bWait)), nullptr);
    ASSERT_EQ(built.size(), 1u);
    EXPECT_EQ(built[0]->count("dispose"), 1);

    first.addResult(1);
    first.finish();
    ATab *real = await(a->waitOn());
    ASSERT_NE(real, nullptr);
    EXPECT_EQ(ids(), QStringList({"tab-home", "other", "same.nc1"}));
    EXPECT_EQ(manager.activeTab(), real);
}

TEST(LoadingTabText, IndicatorIsTheFixedFrenchText) {
    EXPECT_EQ(LoadingTab::indicatorText("prog.anc"), "Chargement de prog.anc...");
}

}  // namespace
