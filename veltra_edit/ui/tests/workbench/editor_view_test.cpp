#include "veltra_edit/ui/workbench/editor_view.h"

#include "veltra_edit/core/tests/tabs/fake_tab.h"
#include "veltra_edit/ui/workbench/detached/detached_tab_view.h"
#include "veltra_edit/ui/workbench/home/home_page.h"
#include "veltra_edit/ui/workbench/tab_strip/tab_strip_view.h"
#include "veltraui/tabs/tab_strip.h"
#include "veltraui/theme/theme.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QToolButton>

using namespace veltra_edit;
using namespace veltra_edit::testing;

namespace {

class EditorViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        await(manager.openPrivate(new FakeTab("tab-home")));
        view = std::make_unique<EditorView>(manager);
        view->resize(1200, 900);
        view->show();
    }
    TabManager manager;
    std::unique_ptr<EditorView> view;
};

TEST_F(EditorViewTest, StripsAndDetachedWindowsFollowTheManager) {
    await(manager.openPrivate(new FakeTab("a")));
    await(manager.openPrivate(new FakeTab("b")));
    EXPECT_EQ(view->strips().size(), 1u);
    awaitVoid(manager.moveTab(TabLocator{0, 2}, 1, false));
    ASSERT_EQ(view->strips().size(), 2u);
    // The moved tab's body is shown by the new strip, not lost between pages.
    QWidget *body = manager.tabs(1)[0]->build();
    EXPECT_TRUE(view->strips()[1]->page()->isAncestorOf(body));

    awaitVoid(manager.detachTab(view->size(), TabLocator{1, 0}, false));
    EXPECT_EQ(view->strips().size(), 1u);
    const auto records = manager.detachedTabs();
    ASSERT_EQ(records.size(), 1u);
    DetachedTabView *window = view->detachedView(records[0].key);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isAncestorOf(body));
    EXPECT_EQ(window->geometry(), QRect(700, 100, 400, 300));
    EXPECT_TRUE(view->strips()[0]->detachedToggle()->isVisibleTo(view.get()));

    awaitVoid(manager.attachTab(records[0]));
    EXPECT_EQ(view->detachedView(records[0].key), nullptr);
    EXPECT_FALSE(view->strips()[0]->detachedToggle()->isVisibleTo(view.get()));
    EXPECT_TRUE(view->strips()[0]->page()->isAncestorOf(manager.activeTab()->build()));
}

TEST_F(EditorViewTest, ClickingTheAttachButtonKeepsItsWindowUntilTheClickHasReturned) {
    await(manager.openPrivate(new FakeTab("a")));
    awaitVoid(manager.detachTab(view->size(), TabLocator{0, 1}, false));
    const auto records = manager.detachedTabs();
    ASSERT_EQ(records.size(), 1u);
    QPointer<DetachedTabView> window = view->detachedView(records[0].key);
    ASSERT_TRUE(window);
    auto *attach = window->findChild<QToolButton *>(QStringLiteral("detachedAttach"));
    ASSERT_NE(attach, nullptr);

    // The attach runs inside the button's click: the window leaves the view
    // at once, but Qt is still in the button's mouse handling.
    attach->click();
    EXPECT_TRUE(manager.detachedTabs().empty());
    EXPECT_EQ(view->detachedView(records[0].key), nullptr);
    ASSERT_TRUE(window);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(view->strips()[0]->page()->isAncestorOf(manager.activeTab()->build()));

    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window);
}

TEST_F(EditorViewTest, KeyboardMovesRespectTheRules) {
    // Home active: nothing moves.
    awaitVoid(view->toRight());
    EXPECT_EQ(manager.instanceCount(), 1);

    auto *a = new FakeTab("a");
    await(manager.openPrivate(a));
    // Duplicate of a tab that is not an editor tab: nothing.
    awaitVoid(view->toRight(true));
    EXPECT_EQ(manager.instanceCount(), 1);
    // One of several tabs of the last instance: a new instance holds it.
    awaitVoid(view->toRight());
    EXPECT_EQ(manager.instanceCount(), 2);
    EXPECT_EQ(manager.tabs(1)[0], a);
    // The only tab of the last instance: nothing.
    awaitVoid(view->toRight());
    EXPECT_EQ(manager.instanceCount(), 2);
    awaitVoid(view->toLeft());
    EXPECT_EQ(manager.instanceCount(), 1);
    EXPECT_EQ(manager.tabs(0)[1], a);
    // A detached tab: nothing.
    awaitVoid(manager.detachTab(view->size(), TabLocator{0, 1}, false));
    awaitVoid(view->toLeft());
    awaitVoid(view->toRight());
    EXPECT_TRUE(manager.isTabDetached(a));
}

TEST(HomePageTest, ChristmasPeriod) {
    EXPECT_FALSE(isChristmas(QDate(2026, 12, 10)));
    EXPECT_TRUE(isChristmas(QDate(2026, 12, 11)));
    EXPECT_TRUE(isChristmas(QDate(2026, 12, 31)));
    EXPECT_FALSE(isChristmas(QDate(2027, 1, 1)));
    EXPECT_FALSE(isChristmas(QDate(2026, 11, 20)));
}

// Switched live from light to dark, the page must not keep light cards
// under text that now comes in the dark palette (unreadable).
TEST(HomePageTest, CardsFollowALiveThemeSwitch) {
    auto &themes = veltraui::ThemeManager::instance();
    themes.setMode(veltraui::ThemeMode::light);
    HomePage page;
    const auto cards = page.findChildren<QWidget *>(QStringLiteral("homeCard"));
    ASSERT_FALSE(cards.isEmpty());
    const QString light = veltraui::theme().cardBackground.name(QColor::HexArgb);
    themes.setMode(veltraui::ThemeMode::dark);
    const QString dark = veltraui::theme().cardBackground.name(QColor::HexArgb);
    ASSERT_NE(light, dark);
    for (QWidget *card : cards) EXPECT_TRUE(card->styleSheet().contains(dark)) << card->styleSheet().toStdString();
    themes.setMode(veltraui::ThemeMode::light);
    for (QWidget *card : cards) EXPECT_TRUE(card->styleSheet().contains(light));
}

}  // namespace
