/*
 * Tests the model behind one tab strip: which context menu entries it offers, and how it detaches
 * and reorders tabs. Each model is bound to a manager, a strip index and a size, while the tabs
 * live in the manager, so tests arrange them there and read the results back from it. The fixture
 * opens the fake home tab first, which puts it at position 0 of strip 0.
 */
#include "veltra_edit/ui/workbench/tab_strip/tab_strip_model.h"

#include "veltra_edit/core/tests/tabs/fake_tab.h"

#include <gtest/gtest.h>

using namespace veltra_edit;
using namespace veltra_edit::testing;

namespace {

// Searches depth first, testing an entry's own label before its children, and gives null if no
// label matches. The result points into the given entries, so it is valid only as long as they
// are; a menu passed as a temporary lasts to the end of the statement.
const TabMenuEntry *find(const std::vector<TabMenuEntry> &entries, const QString &label) {
    for (const auto &e : entries) {
        if (e.label == label) return &e;
        if (const auto *c = find(e.children, label)) return c;
    }
    return nullptr;
}

class TabStripModelTest : public ::testing::Test {
protected:
    void SetUp() override { await(manager.openPrivate(new FakeTab("tab-home"))); }
    TabManager manager;
};

TEST_F(TabStripModelTest, MoveRightIsOfferedUpToThreeStrips) {
    TabStripModel strip0(manager, 0, QSizeF(1200, 900));
    ATab *home = manager.tabs(0)[0];
    EXPECT_FALSE(find(strip0.tabMenu(home), "Move right")->enabled) << "only the home tab";
    EXPECT_FALSE(find(strip0.tabMenu(home), "Move left")->enabled);

    auto *a = new FakeTab("a");
    await(manager.openPrivate(a));
    await(manager.openPrivate(new FakeTab("b")));
    await(manager.openPrivate(new FakeTab("c")));
    EXPECT_TRUE(find(strip0.tabMenu(a), "Move right")->enabled);

    // Strip 0 holds home, a, b, c, so index 3 is c. Taking the last tab first leaves b at index 2
    // for the next move.
    awaitVoid(manager.moveTab(TabLocator{0, 3}, 1, false));
    awaitVoid(manager.moveTab(TabLocator{0, 2}, 2, false));
    TabStripModel strip2(manager, 2, QSizeF(1200, 900));
    ATab *b = manager.tabs(2)[0];
    EXPECT_FALSE(find(strip2.tabMenu(b), "Move right")->enabled) << "the third strip";
    EXPECT_TRUE(find(strip2.tabMenu(b), "Move left")->enabled);
    // The disabled entry carries no action either, so there is nothing to run by mistake.
    EXPECT_FALSE(find(strip2.tabMenu(b), "Move right")->action);
}

TEST_F(TabStripModelTest, NonEditorTabsCannotBeSavedOrDuplicated) {
    TabStripModel strip(manager, 0, QSizeF(1200, 900));
    const auto menu = strip.tabMenu(manager.tabs(0)[0]);
    EXPECT_FALSE(find(menu, "Save")->enabled);
    EXPECT_FALSE(find(menu, "Duplicate")->enabled);
    EXPECT_FALSE(find(menu, "Show in Explorer")->enabled);
    // Some duplicate entries are left out altogether for such a tab, while the plain one above
    // stays and is disabled.
    EXPECT_EQ(find(menu, "Duplicate to left"), nullptr);
    EXPECT_EQ(find(menu, "Duplicate and detach"), nullptr);
    EXPECT_EQ(find(menu, "Close")->trailing, std::optional<QString>("Ctrl+W"));
}

TEST_F(TabStripModelTest, RefusedDetachShowsTheFailureAndReorderNeverMovesHome) {
    TabStripModel strip(manager, 0, QSizeF(1200, 900));
    std::vector<std::string> shown;
    strip.showFailure = [&](std::exception_ptr e) {
        try {
            // An exception_ptr gives no access to its message, so it is thrown again to be read.
            std::rethrow_exception(e);
        } catch (const std::exception &x) {
            shown.push_back(x.what());
        }
    };
    // The refusal arrives through showFailure; the awaited task itself ends normally.
    awaitVoid(strip.detach());
    EXPECT_EQ(shown, std::vector<std::string>({"cannot detach home tab"}));
    awaitVoid(strip.detach(true)) ;
    EXPECT_EQ(shown.size(), 1u) << "duplicate of a non-editor tab does nothing";

    await(manager.openPrivate(new FakeTab("a")));
    await(manager.openPrivate(new FakeTab("b")));
    awaitVoid(strip.tabReorder(0, 2));
    EXPECT_EQ(manager.tabs(0)[0]->id(), "tab-home");
    awaitVoid(strip.tabReorder(2, 0));  // dropped before home: position 1
    // From home, a, b the drop leads to home, b, a.
    EXPECT_EQ(manager.tabs(0)[1]->id(), "b");
}

}  // namespace
