/*
 * Drives TabManager through opening, selecting, closing, moving, detaching and replacing tabs, and
 * compares strips, the active tab and the hooks recorded by FakeTab. Tabs are addressed by their
 * present position: an instance number and an index, or no instance for a detached tab. Positions
 * shift after a close, move or detach, so the order of calls in a test matters. Tabs opened in a
 * manager are deleted by it when they close, so tests that look further keep the shared log or a
 * QPointer. Table-driven tests build a new manager for each case.
 */
#include "veltra_edit/core/tests/tabs/fake_tab.h"

#include <gtest/gtest.h>

#include <QPointer>

using namespace veltra_edit;
using namespace veltra_edit::testing;

namespace {

// A manager with the home tab at instance 0 position 0, as after start-up,
// and `n` more tabs "t1".."tn" in instance 0.
class TabManagerTest : public ::testing::Test {
protected:
    // Scripts three refusals for the home tab. Once they are used up FakeTab answers with the
    // requested action, so a test that makes the manager ask home more often than that needs a
    // longer script.
    void SetUp() override {
        home = new FakeTab("tab-home", "HOME");
        home->closeAnswers = {CloseActions::cancel, CloseActions::cancel, CloseActions::cancel};
        open(home);
    }

    // Waits until the open has ended, then returns the pointer it was given and not the manager's
    // answer. With an id that is already open, that pointer would name the tab being disposed, so
    // the equal-id test calls openPrivate itself.
    FakeTab *open(FakeTab *tab, std::optional<int> instance = std::nullopt) {
        await(manager.openPrivate(tab, instance));
        return tab;
    }
    FakeTab *open(const QString &id, std::optional<int> instance = std::nullopt) {
        return open(new FakeTab(id), instance);
    }
    // Element i of the result is tab "t(i+1)". Opened behind a lone home tab it stands at position
    // i+1, so tabs[1] is t2 at TabLocator{0, 2}. The last one opened ends up selected.
    std::vector<FakeTab *> openMany(int n) {
        std::vector<FakeTab *> out;
        for (int i = 1; i <= n; ++i) out.push_back(open(QStringLiteral("t%1").arg(i)));
        return out;
    }
    QStringList ids(int instance) const {
        QStringList out;
        for (ATab *t : manager.tabs(instance)) out << t->id();
        return out;
    }
    QString activeId() const { return manager.activeTab()->id(); }
    int activeIndex(int instance) const { return manager.tabInstance(instance).activeIndex(); }
    // Lets deleteLater and zero timers run.
    static void settle() { veltraui::testing::spinFor(20); }

    TabManager manager;
    FakeTab *home = nullptr;
};

TEST_F(TabManagerTest, OpenSelectsTheNewTabAndTheWindowTitleFollows) {
    EXPECT_EQ(manager.windowTitle(), "Veltra Edit");
    auto tabs = openMany(2);
    EXPECT_EQ(ids(0), QStringList({"tab-home", "t1", "t2"}));
    EXPECT_EQ(activeIndex(0), 2);
    EXPECT_EQ(manager.activeTab(), tabs[1]);

    // The id and the title differ here, to show that the window title is built from the title. The
    // home tab, though titled HOME, adds nothing to it.
    FakeTab *prog = open(new FakeTab("path/prog.anc", "prog.anc"));
    EXPECT_EQ(manager.windowTitle(), "prog.anc - Veltra Edit");
    await(manager.select(TabLocator{0, 0}));
    EXPECT_EQ(manager.windowTitle(), "Veltra Edit");
    EXPECT_EQ(prog->log->count("deactivate"), 1);
}

TEST_F(TabManagerTest, OpeningAnEqualIdSelectsTheOpenTabAndOpeningTheSameObjectFails) {
    FakeTab *first = open("same");
    open("other");
    auto *second = new FakeTab("same");
    // The guard and the copied log are taken before the open, since the manager deletes the second
    // tab. The guard turns null on deletion and the log still tells how often dispose ran.
    QPointer<FakeTab> secondGuard(second);
    auto log = second->log;
    EXPECT_EQ(await(manager.openPrivate(second)), first);
    EXPECT_EQ(manager.activeTab(), first);
    EXPECT_EQ(ids(0), QStringList({"tab-home", "same", "other"}));
    settle();
    EXPECT_TRUE(secondGuard.isNull());
    EXPECT_EQ(log->count("dispose"), 1);

    // Equal ids on two objects fold into the open tab, but the same object handed in twice is an
    // error. Treating it as a duplicate would dispose the tab that is on show.
    EXPECT_EQ(failureOf(manager.openPrivate(first)), "cannot open an already opened tab");
}

TEST_F(TabManagerTest, NewTabGoesToTheActiveTabsInstanceOrToInstanceZeroWhenADetachedTabIsActive) {
    openMany(2);
    // t2 becomes the active tab in the new instance 1, so x opens beside it there. Detaching x at
    // {1, 1} then makes a detached tab active, and y has no strip to follow but instance 0.
    awaitVoid(manager.moveTab(TabLocator{0, 2}, 1, false));
    open("x");
    EXPECT_EQ(ids(1), QStringList({"t2", "x"}));

    awaitVoid(manager.detachTab(QSizeF(1200, 900), TabLocator{1, 1}, false));
    open("y");
    EXPECT_EQ(ids(0), QStringList({"tab-home", "t1", "y"}));
}

TEST_F(TabManagerTest, SelectOutOfRangeFailsWithTheIndexRange) {
    openMany(2);
    // Three tabs are in the strip, so the valid positions, and the range in the message, are 0 to
    // 2.
    EXPECT_EQ(failureOf(manager.select(TabLocator{0, 5})), "invalid index 0..2");
    EXPECT_EQ(failureOf(manager.select(TabLocator{0, -1})), "invalid index 0..2");
}

TEST_F(TabManagerTest, SelectDeactivatesOnlyThePreviousTabOfTheSameStrip) {
    auto tabs = openMany(3);
    awaitVoid(manager.moveTab(TabLocator{0, 3}, 1, false));  // t3 alone in instance 1, selected there
    EXPECT_EQ(activeIndex(0), 2);
    // Empties the logs of the set-up calls, so that the comparisons below can demand the exact
    // list of hooks and not just a count.
    tabs[0]->log->calls.clear();
    tabs[1]->log->calls.clear();
    tabs[2]->log->calls.clear();

    // Selecting the selected tab of strip 0 from strip 1 only makes it active.
    await(manager.select(TabLocator{0, 2}));
    EXPECT_EQ(manager.activeTab(), tabs[1]);
    EXPECT_TRUE(tabs[2]->log->calls.empty());
    EXPECT_TRUE(tabs[2]->active()) << "each strip keeps its own activated tab";

    // Now the selection inside strip 0 changes from t2 to t1, so exactly one tab is deactivated
    // and one activated. Compare the step before, where only the active strip changed and t3 heard
    // nothing.
    await(manager.select(TabLocator{0, 1}));
    EXPECT_EQ(tabs[1]->log->calls, std::vector<std::string>({"deactivate"}));
    EXPECT_EQ(tabs[0]->log->calls, std::vector<std::string>({"activate"}));

    // Re-selecting the current tab changes nothing and notifies only when asked.
    int notified = 0;
    manager.addListener([&] { ++notified; });
    await(manager.select(TabLocator{0, 1}, false));
    EXPECT_EQ(notified, 0);
    await(manager.select(TabLocator{0, 1}, true));
    EXPECT_EQ(notified, 1);
}

TEST_F(TabManagerTest, ClosingKeepsOrMovesTheSelectionByTheStripRule) {
    // Positions count the home tab as 0. Example for the third case: t3 is selected at 3, closing
    // t1 at 1 shifts it to 2, and the selected index must follow so that t3 stays selected.
    struct Case {
        const char *name;
        int selected;  // position selected before the close
        int closed;    // position closed
        QStringList left;
        QString selectedAfter;
    };
    const Case cases[] = {
        {"selected in the middle: right neighbour", 2, 2, {"tab-home", "t1", "t3", "t4"}, "t3"},
        {"selected last: new last", 4, 4, {"tab-home", "t1", "t2", "t3"}, "t3"},
        {"one before the selected: same tab", 3, 1, {"tab-home", "t2", "t3", "t4"}, "t3"},
        {"one after the selected: same tab", 1, 3, {"tab-home", "t1", "t2", "t4"}, "t1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TabManager m;
        auto *h = new FakeTab("tab-home");
        await(m.openPrivate(h));
        // Home goes in first, so the index in this vector equals the position in the strip and
        // c.closed can be used for both.
        std::vector<ATab *> tabs{h};
        for (int i = 1; i <= 4; ++i) tabs.push_back(await(m.openPrivate(new FakeTab(QStringLiteral("t%1").arg(i)))));
        await(m.select(TabLocator{0, c.selected}));
        EXPECT_EQ(await(m.close(tabs[c.closed], false)), CloseActions::ok);
        QStringList left;
        for (ATab *t : m.tabs(0)) left << t->id();
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(m.tabInstance(0).activeTab()->id(), c.selectedAfter);
        EXPECT_EQ(m.activeTab()->id(), c.selectedAfter);
        EXPECT_TRUE(m.activeTab()->active());
    }
}

TEST_F(TabManagerTest, ARefusedCloseChangesNothingAndTheHomeTabIsNeverAsked) {
    auto tabs = openMany(2);
    tabs[0]->closeAnswers = {CloseActions::cancel};
    EXPECT_EQ(await(manager.close(tabs[0], false)), CloseActions::cancel);
    EXPECT_EQ(ids(0), QStringList({"tab-home", "t1", "t2"}));
    EXPECT_EQ(tabs[0]->log->count("dispose"), 0);

    home->log->calls.clear();
    // The home tab's script would also refuse, so the answer alone proves little. The empty
    // onClose record is what shows that the manager decides this without asking.
    EXPECT_EQ(await(manager.close(home, false)), CloseActions::cancel);
    EXPECT_EQ(home->log->count("onClose"), 0);
}

TEST_F(TabManagerTest, ATabLeavesInClosingWhileTheLoopTurnsAndIsDisposedOnce) {
    auto tabs = openMany(2);
    awaitVoid(manager.detachTab(QSizeF(1200, 900), TabLocator{0, 2}, false));
    FakeTab *inStrip = tabs[0];
    FakeTab *detached = tabs[1];
    // The same steps run for a tab in a strip and for a detached one, because the tab is taken
    // from a different list in each case and both must withstand a second close.
    for (FakeTab *tab : {inStrip, detached}) {
        SCOPED_TRACE(tab->id().toStdString());
        tab->closingTakesATurn = true;
        auto log = tab->log;
        QPointer<FakeTab> guard(tab);
        log->calls.clear();
        // A second close while the first one waits in closing() must not
        // dispose the tab again.
        auto first = veltraui::testing::start(manager.close(tab, false));
        // Begun before the first close is waited for, while that one is held by the zero timer in
        // closing(). Both callers must get ok, yet dispose may run only once.
        auto second = veltraui::testing::start(manager.close(tab, false));
        EXPECT_EQ(first.wait(), CloseActions::ok);
        EXPECT_EQ(second.wait(), CloseActions::ok);
        settle();
        EXPECT_TRUE(guard.isNull());
        EXPECT_EQ(log->count("dispose"), 1);
        // Checks the first two hooks and the last. What comes between them, such as hooks from the
        // second close, is left open.
        ASSERT_GE(log->calls.size(), 3u);
        EXPECT_EQ(log->calls[0], "onClose(single,ok)");
        EXPECT_EQ(log->calls[1], "closing");
        EXPECT_EQ(log->calls.back(), "dispose");
    }
    EXPECT_EQ(ids(0), QStringList({"tab-home"}));
    EXPECT_TRUE(manager.detachedTabs().empty());
}

TEST_F(TabManagerTest, ClosingTheOnlyTabOfAnInstanceDeletesItAndSelectsANeighbourStrip) {
    // The two moves below give the strips [tab-home, t1] [t3] [t2]. t2 is at position 2 when it
    // moves, since t3 has already left the strip.
    auto tabs = openMany(3);
    awaitVoid(manager.moveTab(TabLocator{0, 3}, 1, false));
    awaitVoid(manager.moveTab(TabLocator{0, 2}, 2, false));
    ASSERT_EQ(manager.instanceCount(), 3);

    // Instance 1 (t3) is not the last: the instance now at index 1 takes over.
    await(manager.select(TabLocator{1, 0}));
    await(manager.close(tabs[2], false));
    EXPECT_EQ(manager.instanceCount(), 2);
    EXPECT_EQ(manager.activeTab(), tabs[1]);

    // Instance 1 (t2) is now the last: the selected tab of instance 0 takes over.
    await(manager.close(tabs[1], false));
    EXPECT_EQ(manager.instanceCount(), 1);
    EXPECT_EQ(manager.activeTab(), tabs[0]);
}

TEST_F(TabManagerTest, CloseAllClosesEverythingButHomeStartingWithTheDetachedTabs) {
    auto tabs = openMany(3);
    awaitVoid(manager.detachTab(QSizeF(1200, 900), TabLocator{0, 1}, false));
    // False because the home tab stays open, even though all the other tabs were closed.
    EXPECT_FALSE(await(manager.closeAll()));
    EXPECT_EQ(ids(0), QStringList({"tab-home"}));
    EXPECT_TRUE(manager.detachedTabs().empty());
    EXPECT_EQ(manager.activeTab(), home);
    for (FakeTab *t : tabs) EXPECT_EQ(t->log->count("dispose"), 1);

    // A refusal stops the run: later tabs are not asked.
    auto more = openMany(3);
    // The strip is closed from its right end: t3 goes, t2 refuses, and t1 is never reached. That
    // leaves home, t1 and t2.
    more[1]->closeAnswers = {CloseActions::cancel};
    EXPECT_FALSE(await(manager.closeAll()));
    EXPECT_EQ(ids(0), QStringList({"tab-home", "t1", "t2"}));
    EXPECT_EQ(more[0]->log->count("onClose"), 0);
}

TEST_F(TabManagerTest, CloseAllDetachedTabsPassesEachAnswerOn) {
    auto tabs = openMany(3);
    // The same locator serves three times, because the tabs to the right move up to position 1
    // after each detach. The records therefore stand in the order t1, t2, t3.
    for (int i = 0; i < 3; ++i) awaitVoid(manager.detachTab(QSizeF(1200, 900), TabLocator{0, 1}, false));
    tabs[0]->closeAnswers = {CloseActions::cancel};
    // The answer of one tab is the action offered to the next. t1 answers cancel, t2 has no script
    // and so repeats the cancel it receives, and t3 is given the same.
    awaitVoid(manager.closeAllDetachedTabs());
    EXPECT_EQ(tabs[0]->log->calls.back(), "onClose(several,ok)");
    EXPECT_EQ(tabs[1]->log->calls.back(), "onClose(several,cancel)");
    EXPECT_EQ(manager.detachedTabs().size(), 3u) << "after a refusal the later tabs receive cancel and stay";
}

TEST_F(TabManagerTest, CloseOthersKeepsTheTabAndHomeAndStopsAtARefusal) {
    auto tabs = openMany(4);
    // closeOthers also works from the right: t4 closes, t2 refuses, t1 is not asked. The single
    // scripted answer is then used up, so the second call below finds t2 willing and closes both.
    tabs[1]->closeAnswers = {CloseActions::cancel};
    awaitVoid(manager.tabInstance(0).closeOthers(tabs[2]));
    EXPECT_EQ(ids(0), QStringList({"tab-home", "t1", "t2", "t3"}));
    EXPECT_EQ(tabs[0]->log->count("onClose"), 0);

    awaitVoid(manager.tabInstance(0).closeOthers(tabs[2]));
    EXPECT_EQ(ids(0), QStringList({"tab-home", "t3"}));
}

TEST_F(TabManagerTest, CloseAppAsksEveryTabPassesSaveNoneAndStopsAtCancel) {
    auto tabs = openMany(3);
    awaitVoid(manager.detachTab(QSizeF(1200, 900), TabLocator{0, 3}, false));
    // t3 is detached and therefore asked first. Its saveNone replaces the ok that the run started
    // with, and t1 and t2 have to receive it.
    tabs[2]->closeAnswers = {CloseActions::saveNone};
    EXPECT_TRUE(await(manager.closeApp()));
    EXPECT_EQ(tabs[2]->log->calls.back(), "onClose(several,ok)") << "detached tabs are asked first";
    EXPECT_EQ(tabs[0]->log->count("onClose(several,saveNone)"), 1);
    EXPECT_EQ(tabs[1]->log->count("onClose(several,saveNone)"), 1);
    EXPECT_EQ(home->log->count("onClose"), 0);
    EXPECT_EQ(manager.allTabs().size(), 4u) << "closeApp closes nothing";

    // t3 has no script left and agrees this time, so the refusal comes from t1. t2 is not asked,
    // which shows that this walk goes through the strip from the left, unlike closeAll.
    tabs[0]->closeAnswers = {CloseActions::cancel};
    tabs[1]->log->calls.clear();
    EXPECT_FALSE(await(manager.closeApp()));
    EXPECT_EQ(tabs[1]->log->count("onClose"), 0);
}

TEST_F(TabManagerTest, CloseAppOffersSeveralOnlyWithTwoTabsBesideHome) {
    auto tabs = openMany(1);
    EXPECT_TRUE(await(manager.closeApp()));
    EXPECT_EQ(tabs[0]->log->calls.back(), "onClose(single,ok)");
}

// Records whether the manager said "closing" when the tab was activated,
// the moment an editor tab checks its file on disk. The record outlives the tab.
class ClosingAwareTab : public FakeTab {
public:
    // Keeps a reference to the manager, which must outlive the tab because activate() asks it for
    // its state.
    ClosingAwareTab(QString id, TabManager &m) : FakeTab(std::move(id)), _m(m) {}
    std::shared_ptr<std::vector<bool>> activatedWhileClosing = std::make_shared<std::vector<bool>>();
    // Reads the flag before the base class runs, so the record holds the manager's state at the
    // moment it called the hook.
    QCoro::Task<void> activate() override {
        activatedWhileClosing->push_back(_m.isClosingTabs());
        auto base = FakeTab::activate();
        co_await base;
    }

private:
    TabManager &_m;
};

TEST_F(TabManagerTest, TabsSelectedByTheShutDownOrCloseAllKnowTheyAreBeingClosed) {
    auto *a = new ClosingAwareTab("a", manager);
    auto *b = new ClosingAwareTab("b", manager);
    open(a);
    open(b);
    // A copy of the shared pointer, because the closeAll at the end deletes the tab while its
    // record is still needed.
    const auto aSeen = a->activatedWhileClosing;
    ASSERT_EQ(*aSeen, std::vector<bool>({false}));
    EXPECT_FALSE(manager.isClosingTabs());

    // closeApp selects each tab before asking it; a refusal ends the walk
    // and the flag drops with it.
    b->closeAnswers = {CloseActions::cancel};
    EXPECT_FALSE(await(manager.closeApp()));
    // The first entry comes from opening a, the second from closeApp selecting it before asking.
    // The refusal by b then ends the walk.
    EXPECT_EQ(*aSeen, std::vector<bool>({false, true}));
    EXPECT_FALSE(manager.isClosingTabs());

    // An ordinary selection afterwards is not part of a shut-down.
    await(manager.select(TabLocator{0, 2}));
    // The step through b just before makes this a real change of selection. Selecting a tab that
    // is already selected calls no hook and would add no entry.
    await(manager.select(TabLocator{0, 1}));
    EXPECT_EQ(aSeen->back(), false);

    // closeAll from the right end: closing the selected b selects a on the
    // way, though a is the next to go.
    await(manager.select(TabLocator{0, 2}));
    EXPECT_FALSE(await(manager.closeAll())) << "the home tab refuses";
    EXPECT_EQ(aSeen->back(), true);
    EXPECT_EQ(manager.allTabs().size(), 1u);
    EXPECT_FALSE(manager.isClosingTabs());
}

TEST_F(TabManagerTest, MoveTabRules) {
    // The strip is home, t1, t2, and the three refused calls below must leave it so, as the moves
    // after them rely on t2 at position 2.
    auto tabs = openMany(2);
    EXPECT_EQ(failureOf(manager.moveTab(TabLocator{0, 0}, 1, false)), "cannot move home tab");
    EXPECT_EQ(failureOf(manager.moveTab(TabLocator{0, 1}, 1, true)), "tab is not duplicable");
    EXPECT_EQ(failureOf(manager.moveTab(TabLocator{0, -1}, 1, false)), "invalid index 0..2");

    // The only tab of instance 1 moved to instance 2 (not there yet): instance
    // 2 is made, then instance 1 deleted, so the tab ends at index 1.
    awaitVoid(manager.moveTab(TabLocator{0, 2}, 1, false));
    ASSERT_EQ(manager.instanceCount(), 2);
    awaitVoid(manager.moveTab(TabLocator{1, 0}, 2, false));
    EXPECT_EQ(manager.instanceCount(), 2);
    EXPECT_EQ(ids(1), QStringList({"t2"}));
    EXPECT_EQ(manager.activeTab(), tabs[1]);

    awaitVoid(manager.detachTab(QSizeF(1200, 900), TabLocator{1, 0}, false));
    // After the detach t2 is addressed without an instance, as detached tab 0. Only attachTab
    // brings such a tab back into a strip; moveTab refuses it.
    EXPECT_EQ(failureOf(manager.moveTab(TabLocator{std::nullopt, 0}, 0, false)), "cannot move a detached tab");
}

TEST_F(TabManagerTest, MovingATabBeforeTheSelectedOneKeepsThatOneSelected) {
    auto tabs = openMany(4);
    await(manager.select(TabLocator{0, 3}));
    // t1 leaves from the left of the selected t3, which slides from position 3 to 2. An index left
    // unchanged would point at t4.
    awaitVoid(manager.moveTab(TabLocator{0, 1}, 1, false));
    EXPECT_EQ(manager.tabInstance(0).activeTab(), tabs[2]);

    // The selected tab leaving: its left neighbour is selected and activated.
    await(manager.select(TabLocator{0, 2}));  // t3
    // Moving away selects the left neighbour, here t2 at position 1. Closing a selected tab in the
    // middle takes the right neighbour instead, which would be t4.
    awaitVoid(manager.moveTab(TabLocator{0, 2}, 1, false));
    EXPECT_EQ(manager.tabInstance(0).activeTab(), tabs[1]);
    EXPECT_TRUE(tabs[1]->active());
}

TEST_F(TabManagerTest, DuplicateLeavesTheSourceAndOpensTheCopyInTheTarget) {
    auto *ed = open(new FakeTab("ed", "ed", true));
    // The copy carries the same id as its source, so the two strips each hold an "ed". The
    // equal-id rule of openPrivate must not fold the copy back into the source.
    awaitVoid(manager.moveTab(TabLocator{0, 1}, 1, true));
    EXPECT_EQ(ids(0), QStringList({"tab-home", "ed"}));
    EXPECT_EQ(ids(1), QStringList({"ed"}));
    EXPECT_NE(manager.tabs(1)[0], ed);
    EXPECT_EQ(manager.activeTab(), manager.tabs(1)[0]);
}

TEST_F(TabManagerTest, DetachedWindowsCascadeWithinTheArea) {
    // The expected size is a third of the area but at least 400 by 300. For 1200 by 900 that is
    // 400 by 300, and the first window starts at x = 1200 - 400 - 100 = 700, y = 100. The second
    // is shifted by 40 both ways. In the 300 by 200 area the window does not fit, so both offsets
    // stop at 0.
    struct Case {
        QSizeF area;
        QSizeF size;
        QPointF first, second;
    };
    const Case cases[] = {
        {QSizeF(1200, 900), QSizeF(400, 300), QPointF(700, 100), QPointF(740, 140)},
        {QSizeF(3000, 1500), QSizeF(1000, 500), QPointF(1900, 100), QPointF(1940, 140)},
        {QSizeF(300, 200), QSizeF(400, 300), QPointF(0, 0), QPointF(0, 0)},
    };
    for (const Case &c : cases) {
        TabManager m;
        await(m.openPrivate(new FakeTab("tab-home")));
        await(m.openPrivate(new FakeTab("a")));
        await(m.openPrivate(new FakeTab("b")));
        awaitVoid(m.detachTab(c.area, TabLocator{0, 1}, false));
        // The same locator again: after a has left, b stands at position 1.
        awaitVoid(m.detachTab(c.area, TabLocator{0, 1}, false));
        const auto d = m.detachedTabs();
        ASSERT_EQ(d.size(), 2u);
        EXPECT_EQ(d[0].size, c.size);
        EXPECT_EQ(d[0].offset, c.first);
        EXPECT_EQ(d[1].offset, c.second);
        EXPECT_EQ(m.activeTab()->id(), "b");
        EXPECT_NE(d[0].key, d[1].key);
    }
}

TEST_F(TabManagerTest, DetachRulesAndSelectingADetachedTab) {
    auto tabs = openMany(2);
    EXPECT_EQ(failureOf(manager.detachTab(QSizeF(1200, 900), TabLocator{0, 0}, false)), "cannot detach home tab");
    awaitVoid(manager.detachTab(QSizeF(1200, 900), TabLocator{0, 1}, false));
    awaitVoid(manager.detachTab(QSizeF(1200, 900), TabLocator{0, 1}, false));
    EXPECT_EQ(failureOf(manager.detachTab(QSizeF(1200, 900), TabLocator{std::nullopt, 0}, false)),
              "cannot detach a detached tab");
    EXPECT_TRUE(manager.isTabDetached(tabs[0]));
    EXPECT_EQ(ids(0), QStringList({"tab-home"}));

    // Hides the detached tabs first, so that the check below proves that selecting one shows them
    // again.
    manager.setShowDetachedTabs(false);
    await(manager.select(TabLocator{std::nullopt, 0}));
    EXPECT_EQ(manager.activeTab(), tabs[0]);
    // Selecting reorders the records: t1 was the first of two and is now the last. A position in
    // the detached list is therefore not stable across a select.
    EXPECT_EQ(manager.detachedTabs().back().tab, tabs[0]) << "selected record goes on top";
    EXPECT_TRUE(manager.showDetachedTabs());
    EXPECT_EQ(manager.windowTitle(), "t1 - Veltra Edit");

    // Keyboard cycling does nothing while a detached tab is active.
    awaitVoid(manager.selectNextTab());
    EXPECT_EQ(manager.activeTab(), tabs[0]);

    // Closing the active detached tab selects the next detached one.
    await(manager.close(tabs[0], false));
    EXPECT_EQ(manager.activeTab(), tabs[1]);
    // No detached tab is left after this one, so the selection returns to the strip, where only
    // home remains.
    await(manager.close(tabs[1], false));
    EXPECT_EQ(manager.activeTab(), home);
}

TEST_F(TabManagerTest, AttachPutsTheTabBackOrAtTheEndOfInstanceZero) {
    auto tabs = openMany(3);
    await(manager.select(TabLocator{0, 3}));
    // Takes t2 out from between t1 and t3 while t3 is the strip's selected tab. The attach must
    // restore position 2 and move the selection from t3 to t2.
    awaitVoid(manager.detachTab(QSizeF(1200, 900), TabLocator{0, 2}, false));
    awaitVoid(manager.attachTab(manager.detachedTabs()[0]));
    EXPECT_EQ(ids(0), QStringList({"tab-home", "t1", "t2", "t3"}));
    EXPECT_EQ(manager.activeTab(), tabs[1]);
    EXPECT_TRUE(manager.detachedTabs().empty());
    EXPECT_FALSE(tabs[2]->active()) << "the strip's previous selection is released";

    // Its instance is gone meanwhile: the end of instance 0.
    awaitVoid(manager.moveTab(TabLocator{0, 3}, 1, false));
    // t3 was alone in instance 1, so detaching it deletes that instance and its recorded place no
    // longer exists.
    awaitVoid(manager.detachTab(QSizeF(1200, 900), TabLocator{1, 0}, false));
    ASSERT_EQ(manager.instanceCount(), 1);
    awaitVoid(manager.attachTab(manager.detachedTabs()[0]));
    EXPECT_EQ(ids(0), QStringList({"tab-home", "t1", "t2", "t3"}));
}

TEST_F(TabManagerTest, ReorderKeepsTheSameTabSelected) {
    // The target index is counted before the tab is taken out. Moving 1 to 4 in a strip of four
    // thus means the end, final position 3, and 1 to 2 leaves the order as it was.
    struct Case {
        const char *name;
        int selected, from, to;
        QStringList order;
        int selectedAfter;
    };
    // Strip of four: home, t1, t2, t3; indices as a drag gives them.
    const Case cases[] = {
        {"selected tab to the end", 1, 1, 4, {"tab-home", "t2", "t3", "t1"}, 3},
        {"a later tab onto the selected one", 1, 3, 1, {"tab-home", "t3", "t1", "t2"}, 2},
        {"an earlier tab past the selected one", 2, 1, 4, {"tab-home", "t2", "t3", "t1"}, 1},
        {"tabs on one side only", 3, 1, 2, {"tab-home", "t1", "t2", "t3"}, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TabManager m;
        await(m.openPrivate(new FakeTab("tab-home")));
        for (int i = 1; i <= 3; ++i) await(m.openPrivate(new FakeTab(QStringLiteral("t%1").arg(i))));
        await(m.select(TabLocator{0, c.selected}));
        // The expected selection is kept as a pointer, since the position of the selected tab is
        // what changes.
        ATab *selected = m.activeTab();
        awaitVoid(m.tabInstance(0).reorder(0, c.from, c.to));
        QStringList order;
        for (ATab *t : m.tabs(0)) order << t->id();
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(m.tabInstance(0).activeIndex(), c.selectedAfter);
        EXPECT_EQ(m.tabInstance(0).activeTab(), selected);
    }
}

TEST_F(TabManagerTest, KeyboardCyclingSkipsHomeAndWraps) {
    auto tabs = openMany(2);
    awaitVoid(manager.moveTab(TabLocator{0, 2}, 1, false));  // [home, t1] [t2]
    struct Step {
        bool next;
        ATab *expected;
    };
    const Step steps[] = {{true, tabs[0]}, {true, tabs[1]}, {true, tabs[0]}, {false, tabs[1]}, {false, tabs[0]},
                          {false, tabs[1]}};
    // Starts on t2 in the last strip, so the first step forward already has to wrap round, and it
    // passes over home to reach t1. The backward steps wrap the same way from t1 to t2.
    await(manager.select(TabLocator{1, 0}));
    for (const Step &s : steps) {
        awaitVoid(s.next ? manager.selectNextTab() : manager.selectPreviousTab());
        EXPECT_EQ(manager.activeTab(), s.expected);
    }

    // With only the home tab there is nothing else to go to.
    TabManager m;
    auto *h = new FakeTab("tab-home");
    await(m.openPrivate(h));
    awaitVoid(m.selectNextTab());
    EXPECT_EQ(m.activeTab(), h);
}

TEST_F(TabManagerTest, ReplaceWithPutsTheRealTabInPlaceOrDisposesIt) {
    auto tabs = openMany(1);
    auto *loading = open("loading-tab-a");
    open("t9");
    // Opening t9 moved the selection, so the loading tab is selected again. Only then does the
    // real tab have to come up active in its place.
    await(manager.select(TabLocator{0, 2}));
    auto *real = new FakeTab("a");
    awaitVoid(manager.replaceWith(loading, real));
    EXPECT_EQ(ids(0), QStringList({"tab-home", "t1", "a", "t9"}));
    EXPECT_EQ(manager.activeTab(), real);
    EXPECT_TRUE(real->active());
    EXPECT_EQ(loading->log->count("dispose"), 1);

    // Replacing a tab that was closed meanwhile disposes the real one.
    auto *late = open("loading-tab-b");
    await(manager.close(late, false));
    auto *unseen = new FakeTab("b");
    auto unseenLog = unseen->log;
    awaitVoid(manager.replaceWith(late, unseen));
    EXPECT_EQ(unseenLog->count("dispose"), 1);
    // Home, t1, a and t9: the late result added nothing to the strip.
    EXPECT_EQ(manager.allTabs().size(), 4u);
    (void)tabs;
}

TEST_F(TabManagerTest, ReplacingADetachedLoadingTabGivesItANewRecordKey) {
    auto *loading = open("loading-tab-a");
    awaitVoid(manager.detachTab(QSizeF(1200, 900), TabLocator{0, 1}, false));
    // A copy of the record, taken before the replacement changes the one in the manager.
    const DetachedTabData before = manager.detachedTabs()[0];
    auto *real = new FakeTab("a");
    awaitVoid(manager.replaceWith(loading, real));
    const DetachedTabData after = manager.detachedTabs()[0];
    EXPECT_EQ(after.tab, real);
    // The key is renewed with the tab, while the offset and the remembered place in the strip are
    // carried over.
    EXPECT_NE(after.key, before.key);
    EXPECT_EQ(after.offset, before.offset);
    EXPECT_EQ(after.locator, before.locator);
}

// A tab that becomes the active one while it activates, as an editor tab
// does when its file check reloads the file from disk.
class ActivatingTab : public FakeTab {
public:
    ActivatingTab(TabManager &m, QString id) : FakeTab(id), _m(m) {}
    QCoro::Task<void> activate() override {
        auto base = FakeTab::activate();
        co_await base;
        // Runs inside the manager's own select, after the base activation. The tab is then already
        // the active one when control returns to the manager.
        _m.setActive(this);
    }

private:
    TabManager &_m;
};

TEST_F(TabManagerTest, TheWindowTitleFollowsATabThatBecameActiveWhileItActivated) {
    auto tabs = openMany(1);
    auto *reloading = open(new ActivatingTab(manager, "reloaded.nc"));
    // Selects t1 first, so that the window title has an older value that the next select must
    // replace.
    await(manager.select(TabLocator{0, 1}));
    ASSERT_EQ(manager.windowTitle(), "t1 - Veltra Edit");
    await(manager.select(TabLocator{0, 2}));
    EXPECT_EQ(manager.activeTab(), reloading);
    EXPECT_EQ(manager.windowTitle(), "reloaded.nc - Veltra Edit");
    (void)tabs;
}

// A view one notification behind, as the kit's tab page is when a theme
// change makes it show again the tabs it last saw: on every notification it
// first asks those tabs for their bodies, then takes the new list. No tab may
// be disposed while such a view still lists it, or it builds a body that
// outlives the tab.
TEST_F(TabManagerTest, NoViewIsLeftListingATabThatIsDisposed) {
    // QPointer turns null when a tab is deleted, so the listener skips tabs that are gone and
    // still catches those that are disposed but not yet deleted.
    std::vector<QPointer<FakeTab>> lastSeen;
    std::vector<std::string> builtAfterDispose;
    manager.addListener([&] {
        for (const QPointer<FakeTab> &t : lastSeen) {
            if (!t) continue;
            if (t->log->count("dispose") > 0) builtAfterDispose.push_back(t->id().toStdString());
            t->build();
        }
        lastSeen.clear();
        // The cast is valid because this test opens nothing but FakeTab objects in the manager.
        for (ATab *t : manager.allTabs()) lastSeen.emplace_back(static_cast<FakeTab *>(t));
    });

    // The steps below take tabs away along different paths: from the end of a strip, with their
    // whole instance, from the detached list and by replacement. The listener is already
    // registered, so it sees the notifications of each.
    auto tabs = openMany(3);
    await(manager.close(tabs[2], false));  // the selected last tab of its strip
    awaitVoid(manager.moveTab(TabLocator{0, 2}, 1, false));
    await(manager.close(tabs[1], false));  // the only tab of instance 1
    awaitVoid(manager.detachTab(QSizeF(1200, 900), TabLocator{0, 1}, false));
    await(manager.close(tabs[0], false));  // a detached tab
    auto *loading = open("loading-tab-a");
    awaitVoid(manager.replaceWith(loading, new FakeTab("a")));
    settle();
    // front() is evaluated only when the expectation fails, and then the list has at least one
    // entry.
    EXPECT_TRUE(builtAfterDispose.empty()) << builtAfterDispose.front();
}

TEST_F(TabManagerTest, ATabsOwnNotificationReachesTheManagersListenersWhileItIsCurrent) {
    auto tabs = openMany(2);
    int notified = 0;
    manager.addListener([&] { ++notified; });
    tabs[1]->setTitle("renamed");
    EXPECT_EQ(notified, 1);
    // Moves on to t1 without notifying, then the counter is reset, so that any further count could
    // only come from the title change on t2.
    await(manager.select(TabLocator{0, 1}, false));
    notified = 0;
    tabs[1]->setTitle("again");
    EXPECT_EQ(notified, 0) << "a tab left within its strip is no longer listened to";
}

TEST(TabLocatorTest, TextForm) {
    EXPECT_EQ(TabLocator({1, 2}).toString(), "TabLocator{instance: 1, tab: 2}");
    EXPECT_EQ(TabLocator({std::nullopt, 0}).toString(), "TabLocator{instance: null, tab: 0}");
}

}  // namespace
