/*
 * Drives toasts, context menus, the menu bar and the application parameters through real widgets
 * and checks what is then on screen or was called. The widget tests share HostFixture, whose
 * visible 1000 x 700 FrameHost is bound to a fresh key; the code under test finds the host through
 * that key or is reached from the host directly. QTest input takes effect within the call, while
 * expiry and hovering depend on timers and are awaited with spinUntil or spinFor. The placement,
 * model and equality tests need no window and compare plain values.
 */
#include "code_editor/menu/menu_data.h"
#include "veltraui/frame/app_params.h"
#include "veltraui/frame/frame_host.h"
#include "veltraui/src/frame/title_bar.h"
#include "veltraui/menu/context_menu.h"
#include "veltraui/toast/toast.h"
#include "veltraui/tests/test_util.h"

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QLabel>
#include <QTest>

using namespace veltraui;
using namespace veltraui::testing;
using namespace std::chrono_literals;

namespace {

struct HostFixture : ::testing::Test {
    void SetUp() override {
        key = std::make_shared<NavigatorKey>();
        host = std::make_unique<FrameHost>(key);
        host->resize(1000, 700);
        // The host must be shown: isVisible() on its children is false under a hidden parent, and
        // windowHandle() gives a window to click only once the native window exists.
        host->show();
    }
    // Declared before the host, so the host is destroyed first and the fixture's reference to the
    // key outlives it.
    NavigatorKeyPtr key;
    std::unique_ptr<FrameHost> host;
};

// Returns a shared pointer, so comparing lists of entries compares identity: two toasts with the
// same title still count as different.
ToastEntryPtr entry(const char *title, std::chrono::milliseconds after) {
    return std::make_shared<ToastEntry>(ToastEntry{QString::fromLatin1(title), std::nullopt, after, ToastSeverity::info});
}

}  // namespace

using ToastTest = HostFixture;

TEST_F(ToastTest, NewestOnTopAndEachExpiresOnItsOwnTimer) {
    // Expiries far apart, so that a loaded machine still sees them one by one.
    auto a = entry("a", 100ms), b = entry("b", 2500ms), c = entry("c", 1200ms);
    // Shown as a, b, c but due as a (100 ms), c (1200 ms), b (2500 ms). Since the due order
    // matches neither the order of showing nor the column, removing by position instead of by
    // entry would fail below.
    for (const auto &e : {a, b, c}) showCustomToast(e, key);
    EXPECT_EQ(host->toasts()->entries(), (std::vector<ToastEntryPtr>{c, b, a}));
    // The column sits at the bottom right, 20 px from the edges.
    EXPECT_EQ(host->toasts()->geometry().right(), host->width() - 21);
    // QRect::bottom() is top + height - 1, so a gap of 20 px under a 700 px host gives 679, which
    // is 700 - 21. The same holds for right() above.
    EXPECT_EQ(host->toasts()->geometry().bottom(), host->height() - 21);
    // On a timeout spinUntil records the failure itself and returns, so its result can be dropped
    // here.
    spinUntil([&] { return host->toasts()->entries().size() == 2; });
    EXPECT_EQ(host->toasts()->entries(), (std::vector<ToastEntryPtr>{c, b}));
    spinUntil([&] { return host->toasts()->entries().size() == 1; });
    EXPECT_EQ(host->toasts()->entries(), (std::vector<ToastEntryPtr>{b}));
    spinUntil([&] { return host->toasts()->entries().empty(); });
    // An empty column hides itself, not just its entries.
    EXPECT_FALSE(host->toasts()->isVisible());
}

TEST_F(ToastTest, ClosedByHandLeavesAtOnceAndItsTimerLaterDoesNothing) {
    // a's 200 ms lie within the 350 ms waited below and b's 5 s far beyond, so a's timer is the
    // only one that can fire during the test.
    auto a = entry("a", 200ms), b = entry("b", 5s);
    showCustomToast(a, key);
    showCustomToast(b, key);
    host->toasts()->remove(a);
    EXPECT_EQ(host->toasts()->entries(), (std::vector<ToastEntryPtr>{b}));
    spinFor(350);  // a's timer fired meanwhile
    EXPECT_EQ(host->toasts()->entries(), (std::vector<ToastEntryPtr>{b}));
    host->toasts()->remove(a);  // removing what is not shown is harmless
}

TEST_F(ToastTest, ErrorToastTitleIsThePrintableFailureAndDescriptionIsShown) {
    // showErrorToast takes no key and finds its host through the root key. That key is shared by
    // the whole process, so the old one is kept and put back at the end.
    auto previous = rootNavigatorKey();
    rootNavigatorKey() = key;
    showErrorToast(std::make_exception_ptr(std::runtime_error("refused")), QStringLiteral("port 10099"));
    ASSERT_EQ(host->toasts()->entries().size(), 1u);
    const auto e = host->toasts()->entries().front();
    EXPECT_EQ(e->title, QStringLiteral("Exception: refused"));
    EXPECT_EQ(e->severity, ToastSeverity::error);
    EXPECT_EQ(e->closeAfter, 10s);
    // Looks for the label by object name, which proves that the description is drawn and not
    // merely stored in the entry.
    auto *desc = host->toasts()->findChild<QLabel *>(QStringLiteral("description"));
    ASSERT_TRUE(desc);
    EXPECT_EQ(desc->text(), QStringLiteral("port 10099"));
    rootNavigatorKey() = previous;
}

// This key was never handed to a FrameHost, so there is nowhere to show the toast. Reaching the
// end of the test is the whole check.
TEST(ToastNoHost, DroppedSilently) {
    auto key = std::make_shared<NavigatorKey>();
    showCustomToast(entry("x", 1s), key);  // must not crash
    SUCCEED();
}

// ---- context menu --------------------------------------------------------

TEST(ContextMenuPlacement, MovesInsideTheAreaNearEdges) {
    // Without a width the menu counts as 250 wide: at x = 900 it would end at 1150, so it moves to
    // 1000 - 250 = 750. The expected heights fit 35 px an item plus 10: 4 items make 150 and 700 -
    // 150 = 550, 1 item makes 45 and gives 655. A menu larger than the area gets a negative
    // position, 1000 - 1200 = -200 and 700 - 1060 = -360.
    struct Case {
        const char *name;
        QPoint pos;
        int items;
        std::optional<int> width;
        QPoint expected;
    } cases[] = {
        {"room everywhere", {100, 100}, 4, std::nullopt, {100, 100}},
        {"100 px from the right edge", {900, 100}, 4, std::nullopt, {750, 100}},
        {"near the bottom: estimated height 150", {100, 650}, 4, std::nullopt, {100, 550}},
        {"both edges, narrow menu", {990, 690}, 1, 150, {850, 655}},
        {"larger than the area: no further clamp", {10, 10}, 30, 1200, {-200, -360}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(contextMenuPlacement(QSize(1000, 700), c.pos, c.items, c.width), c.expected);
    }
}

TEST(SubMenuPlacement, OpensLeftAtTheRightEdgeAndMovesUpAtTheBottom) {
    // Window 1000 x 700, entry 250 wide.
    EXPECT_EQ(subMenuPlacement({1000, 700}, {300, 100}, 250, 250, 3), QPoint(290, 100));
    // From x = 900 a menu 250 wide would pass the edge at 1000, so it goes to the other side of
    // the entry: 900 - 250 - 250 = 400. In the case above there is room, and it sits 10 px left of
    // the given x.
    EXPECT_EQ(subMenuPlacement({1000, 700}, {900, 100}, 250, 250, 3), QPoint(400, 100));
    // 10 entries from 200 px above the bottom: ends 5 px above it.
    EXPECT_EQ(subMenuPlacement({1000, 700}, {300, 500}, 250, 250, 10), QPoint(290, 700 - 350 - 5));
}

using ContextMenuTest = HostFixture;

TEST_F(ContextMenuTest, ChoosingRunsTheActionThenHidesDisabledEntriesDoNothing) {
    int ran = 0;
    ContextMenuData data;
    // The second item has no callback, and that alone makes its tile disabled.
    data.items = {std::make_shared<ContextMenuItem>(QStringLiteral("Run"), [&] { ++ran; }),
                  std::make_shared<ContextMenuItem>(QStringLiteral("Inert"))};
    host->contextMenu()->show(data, QPoint(50, 50));
    auto tiles = host->contextMenu()->menuWidget()->findChildren<VeltraMenuTile *>();
    ASSERT_EQ(tiles.size(), 2);
    EXPECT_FALSE(tiles[1]->tileEnabled());
    QTest::mouseClick(tiles[1], Qt::LeftButton);
    // A click on a disabled entry must not count as a choice, so the menu stays open.
    EXPECT_TRUE(host->contextMenu()->isShown());
    QTest::mouseClick(tiles[0], Qt::LeftButton);
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(host->contextMenu()->isShown());
}

TEST_F(ContextMenuTest, ReplacingAMenuIgnoresTheNextOutsideTapOnly) {
    ContextMenuData data;
    data.items = {std::make_shared<ContextMenuItem>(QStringLiteral("a"), [] {})};
    host->contextMenu()->show(data, QPoint(50, 50));
    host->contextMenu()->show(data, QPoint(300, 300));  // replaces
    ASSERT_TRUE(host->contextMenu()->isShown());
    // Clicks go to the native window so that Qt itself picks the widget under the point. Sent to a
    // chosen widget, they would bypass whatever handles taps outside the menu.
    QWindow *win = host->windowHandle();
    ASSERT_TRUE(win);
    QTest::mouseClick(win, Qt::LeftButton, {}, QPoint(900, 650));
    EXPECT_TRUE(host->contextMenu()->isShown()) << "the first outside tap after a replacement is ignored";
    QTest::mouseClick(win, Qt::LeftButton, {}, QPoint(900, 650));
    EXPECT_FALSE(host->contextMenu()->isShown());
}

TEST_F(ContextMenuTest, ASubMenuSurvivesALeaveWhileThePointerStillRestsOnItsEntry) {
    ContextMenuData data;
    data.items = {std::make_shared<ContextMenuItem>(QStringLiteral("Close"), [] {}),
                  std::make_shared<ContextMenuGroup>(
                      QStringLiteral("Groups"),
                      std::vector<ContextMenuItemPtr>{std::make_shared<ContextMenuItem>(QStringLiteral("Detach"), [] {})})};
    host->contextMenu()->show(data, QPoint(50, 50));
    auto *group = host->contextMenu()->menuWidget()->findChild<VeltraMenuFlyoutGroup *>();
    ASSERT_TRUE(group);
    // Counts the open sub-menus. The root menu is a flyout of the same type, so it is left out by
    // comparing pointers.
    auto subMenus = [&] {
        int n = 0;
        for (auto *f : host->findChildren<VeltraMenuFlyout *>(Qt::FindDirectChildrenOnly))
            if (f->isVisible() && f != host->contextMenu()->menuWidget()) ++n;
        return n;
    };
    auto sendTo = [](QWidget *w, QEvent::Type type, QPoint local) {
        if (type == QEvent::Enter) {
            // QWidget casts an Enter event to QEnterEvent, so a plain QEvent of that type would
            // not do; Leave carries no position and needs none.
            QEnterEvent e(local, w->mapTo(w->window(), local), w->mapToGlobal(local));
            QApplication::sendEvent(w, &e);
        } else {
            QEvent e(type);
            QApplication::sendEvent(w, &e);
        }
    };
    const QPoint onEntry = group->rect().center();
    // The real cursor is moved as well as the events sent, because the cursor's place decides
    // between the two leaves below: the first must keep the sub-menu, the second close it.
    QCursor::setPos(group->mapToGlobal(onEntry));
    sendTo(group, QEvent::Enter, onEntry);
    ASSERT_TRUE(spinUntil([&] { return subMenus() == 1; }, 2000)) << "hovering the entry opens its sub-menu";

    // A leave that Qt synthesises while the pointer has not moved.
    sendTo(group, QEvent::Leave, {});
    // That nothing closes can only be seen by letting time pass with the event loop running.
    spinFor(200);
    EXPECT_EQ(subMenus(), 1) << "the pointer still rests on the entry";

    // The pointer really leaves: the sub-menu closes after its grace.
    QCursor::setPos(host->mapToGlobal(QPoint(900, 650)));
    sendTo(group, QEvent::Enter, onEntry);
    sendTo(group, QEvent::Leave, {});
    EXPECT_TRUE(spinUntil([&] { return subMenus() == 0; }, 2000));
}

// The menu is asked for through a key without a host. It must be dropped and not land in the
// fixture's host, which is visible and could have taken it.
TEST_F(ContextMenuTest, NoAttachedFrameDropsTheMenu) {
    auto other = std::make_shared<NavigatorKey>();
    ContextMenuData data;
    data.items = {std::make_shared<ContextMenuItem>(QStringLiteral("a"), [] {})};
    showContextMenu(data, QPoint(10, 10), other);
    EXPECT_FALSE(host->contextMenu()->isShown());
}

// ---- menu model and menu bar ------------------------------------------------

TEST(MenuModel, DisabledActionNeverRuns) {
    int ran = 0;
    code_editor::ActionMenuData on(QStringLiteral("On"), [&] { ++ran; });
    code_editor::NoRibbonAction off(QStringLiteral("Off"), [&] { ++ran; }, false);
    // trigger() reports whether the action ran; both callbacks raise the same counter, so a final
    // 1 shows that the disabled one did not.
    EXPECT_TRUE(on.trigger());
    EXPECT_FALSE(off.trigger());
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(code_editor::DividerMenuData::instance()->label(), QStringLiteral("-"));
    // The divider is one shared object, so callers may recognise it by its pointer.
    EXPECT_EQ(code_editor::DividerMenuData::instance(), code_editor::DividerMenuData::instance());
}

using MenuBarTest = HostFixture;

TEST_F(MenuBarTest, PressSameEntryClosesAnotherSwitchesAndDisabledItemsAreInert) {
    using namespace code_editor;
    int ran = 0;
    auto file = std::make_shared<GroupMenuData>(QStringLiteral("File"), std::vector<MenuDataPtr>{
        std::make_shared<ActionMenuData>(QStringLiteral("Save"), [&] { ++ran; }, true, std::nullopt, QStringLiteral("Ctrl+S")),
        std::make_shared<ActionMenuData>(QStringLiteral("Nope"), [&] { ++ran; }, false)});
    auto edit = std::make_shared<GroupMenuData>(QStringLiteral("Edit"), std::vector<MenuDataPtr>{});
    // The host is the parent and owns the bar, so the test does not delete it.
    auto *bar = new VeltraMenuBuilderWidget({file, edit}, host.get());
    bar->setGeometry(0, 0, 300, 40);
    bar->show();
    auto buttons = bar->entryButtons();
    // The bar reacts to the press, without waiting for a release, hence mousePress and not
    // mouseClick.
    QTest::mousePress(buttons[0], Qt::LeftButton);
    EXPECT_EQ(bar->openGroup(), file);
    QTest::mousePress(buttons[0], Qt::LeftButton);
    EXPECT_FALSE(bar->openGroup());
    QTest::mousePress(buttons[0], Qt::LeftButton);
    // Pressing another entry switches in one step; the open group need not be closed first. An
    // empty group such as Edit opens too.
    QTest::mousePress(buttons[1], Qt::LeftButton);
    EXPECT_EQ(bar->openGroup(), edit);
    QTest::mousePress(buttons[1], Qt::LeftButton);
    QTest::mousePress(buttons[0], Qt::LeftButton);
    // Edit was closed and File opened again just before, so these are the tiles of File's flyout,
    // in the order of its items.
    auto tiles = bar->flyout()->findChildren<VeltraMenuTile *>();
    ASSERT_EQ(tiles.size(), 2);
    QTest::mouseClick(tiles[1], Qt::LeftButton);
    EXPECT_EQ(ran, 0);
    EXPECT_TRUE(bar->openGroup());
    QTest::mouseClick(tiles[0], Qt::LeftButton);
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(bar->openGroup()) << "choosing an action closes the flyout";
}

TEST(AppParamsEquality, MenusAndHeaderByIdentityActionsElementwiseLogoIgnored) {
    AppParams a;
    a.title = QStringLiteral("Veltra Edit");
    a.menus = std::make_shared<std::vector<std::shared_ptr<const code_editor::GroupMenuData>>>();
    a.actions = {std::make_shared<AppBarAction>()};
    // The copy shares the menu list and the action pointers with a, so both count as unchanged
    // until they are replaced below.
    AppParams b = a;
    b.logo = QPixmap(4, 4);
    EXPECT_EQ(a, b);
    // Equal values must hash alike, so the hash has to leave out the logo just as the comparison
    // does.
    EXPECT_EQ(qHash(a), qHash(b));
    b.menus = std::make_shared<std::vector<std::shared_ptr<const code_editor::GroupMenuData>>>();  // equal content, new list
    EXPECT_NE(a, b);
    // Back to a copy of a, so that the new action is the only difference. Both actions are
    // default-built, yet they differ, because elements are compared by identity.
    b = a;
    b.actions = {std::make_shared<AppBarAction>()};
    EXPECT_NE(a, b);

    ParamsHolder holder(a);
    int notified = 0;
    QObject::connect(&holder, &ParamsHolder::changed, [&] { ++notified; });
    // Setting an equal value is silent; only the differing b notifies, and does so before setValue
    // returns.
    holder.setValue(a);
    EXPECT_EQ(notified, 0);
    holder.setValue(b);
    EXPECT_EQ(notified, 1);
}

TEST(VersionTags, ChipsOfTheChannels) {
    EXPECT_EQ(toTag(VersionTag::dev)->text, QStringLiteral("DEV"));
    EXPECT_EQ(toTag(VersionTag::alpha)->colour, QColor::fromRgba(0xFF744DA9));
    EXPECT_EQ(toTag(VersionTag::beta)->text, QStringLiteral("BETA"));
    // A stable build has no chip, so callers must check the result before using it.
    EXPECT_FALSE(toTag(VersionTag::stable));
}
