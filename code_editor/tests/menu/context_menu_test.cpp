/*
 * Checks where a context menu is placed, when its controller asks for a redraw, when tiles and
 * actions run their callbacks, and how long a hover sub-menu lives. The SubMenu fixture shows a
 * flyout holding one group tile; its tests send hover events straight to the widgets and poll with
 * waitFor until the sub-menu appears.
 */
#include "code_editor/menu/context_menu.h"
#include "code_editor/menu/menu_data.h"
#include "code_editor/tests/view/view_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QWindow>

using namespace code_editor;
using namespace code_editor::test;

namespace {

TEST(ContextMenuPlacement, MovesLeftByItsWidthAtTheRightEdgeAndNeverPastZero)
{
    struct Case {
        int available;
        QPoint click;
        QPoint origin;
    } cases[] = {
        {600, {550, 40}, {350, 40}}, // 50 px from the right edge of 600
        {250, {100, 10}, {0, 10}},   // moved left, clamped
        {600, {100, 10}, {100, 10}}, // fits
        {600, {400, 0}, {400, 0}},   // ends exactly at the edge
    };
    // The menu is 200 wide. 550 + 200 passes 600, so x becomes 550 - 200 = 350; 100 - 200 would be
    // -100, so x stops at 0; 400 + 200 = 600 still fits. y is kept.
    for (const Case& c : cases)
        EXPECT_EQ(contextMenuOrigin(c.available, c.click, 200), c.origin) << c.click.x();
}

TEST(VeltraContextMenuControllerTest, ShowAlwaysRedrawsHideOnlyWhenShown)
{
    int redraws = 0;
    VeltraContextMenuController menu([&] { ++redraws; });
    EXPECT_FALSE(menu.visible());
    EXPECT_EQ(menu.position(), QPoint(0, 0));
    EXPECT_EQ(menu.groupId(), QStringLiteral("code-editor-context-menu-id"));
    menu.hide();
    EXPECT_EQ(redraws, 0);
    menu.show();
    // Showing a menu that is already visible still counts as a redraw, hence 2 below.
    menu.show();
    EXPECT_TRUE(menu.visible());
    EXPECT_EQ(redraws, 2);
    menu.hide();
    EXPECT_FALSE(menu.visible());
    EXPECT_EQ(redraws, 3);
}

TEST(MenuTiles, ATileWithoutCallbackIsInertAndOneWithItRunsOncePerPress)
{
    int runs = 0;
    VeltraMenuFlyoutItem off(std::nullopt, std::nullopt, QStringLiteral("Off"), {}, MenuPalette{});
    VeltraMenuFlyoutItem on(std::nullopt, QStringLiteral("Ctrl+K"), QStringLiteral("On"), [&] { ++runs; },
                            MenuPalette{});
    EXPECT_FALSE(off.isActive());
    EXPECT_FALSE(off.press());
    EXPECT_TRUE(on.isActive());
    // No layout sizes this tile, so it is sized by hand to contain the click at (50, 17).
    on.resize(200, 35);
    click(&on, QPoint(50, 17));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(on.height(), 35);
}

TEST(MenuModel, ADisabledActionNeverRuns)
{
    int runs = 0;
    const ActionMenuData off(QStringLiteral("Save"), [&] { ++runs; }, false);
    const ActionMenuData on(QStringLiteral("Save"), [&] { ++runs; }, true);
    EXPECT_FALSE(off.trigger());
    EXPECT_TRUE(on.trigger());
    // Both actions share the counter, so 1 means that only the enabled one ran.
    EXPECT_EQ(runs, 1);
}

// Hover is driven with real enter and leave events; waits are far longer
// than the 200-ms and 50-ms delays so a loaded machine still passes.
struct SubMenu : ::testing::Test {
    QWidget window;
    VeltraMenuFlyoutGroup* group = nullptr;
    VeltraMenuFlyout* flyout = nullptr;

    void SetUp() override
    {
        window.resize(800, 600);
        group = new VeltraMenuFlyoutGroup(QStringLiteral("More"), [] {
            return QList<QWidget*>{new VeltraMenuFlyoutItem(std::nullopt, std::nullopt, QStringLiteral("Child"), [] {},
                                                            MenuPalette{})};
        }, true, MenuPalette{});
        flyout = new VeltraMenuFlyout(VeltraContextMenuController::defaultGroupId, {group}, MenuPalette{}, 200, &window);
        flyout->move(100, 100);
        // A fatal failure in SetUp makes gtest skip the test body.
        ASSERT_TRUE(showAndWait(&window));
    }
    static void enter(QWidget* w)
    {
        QEnterEvent e(QPointF(5, 5), QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)));
        // sendEvent delivers synchronously: the handler has finished on return, but no timer has
        // fired yet.
        QApplication::sendEvent(w, &e);
    }
    static void leave(QWidget* w)
    {
        QEvent e(QEvent::Leave);
        QApplication::sendEvent(w, &e);
    }
};

TEST_F(SubMenu, OpensAfterHoverAndSurvivesTheTripIntoIt)
{
    enter(group);
    EXPECT_EQ(group->subMenu(), nullptr); // not at once
    ASSERT_TRUE(waitFor([&] { return group->subMenu() != nullptr; }));
    VeltraMenuFlyout* sub = group->subMenu();
    // Carries the enclosing menu's group, so taps on it are not outside.
    EXPECT_EQ(sub->groupId(), VeltraContextMenuController::defaultGroupId);
    EXPECT_TRUE(VeltraMenuFlyout::groupContains(sub->groupId(), sub->mapToGlobal(QPoint(10, 10))));

    // Leaving the tile and entering the sub-menu at once keeps it open.
    leave(group);
    // This must follow the leave with no wait between, or the close delay could run out first. The
    // 300 ms after it exceed both delays, so a close still pending would show.
    enter(sub);
    wait(300);
    EXPECT_NE(group->subMenu(), nullptr);

    // Leaving both closes it after the grace.
    leave(sub);
    EXPECT_TRUE(waitFor([&] { return group->subMenu() == nullptr; }));
}

TEST_F(SubMenu, NeverOutlivesTheMenuThatOpenedIt)
{
    enter(group);
    ASSERT_TRUE(waitFor([&] { return group->subMenu() != nullptr; }));
    QPointer<VeltraMenuFlyout> sub = group->subMenu();
    // The check follows without returning to the event loop, so the sub-menu must be destroyed
    // during hide() itself; a deferred delete would leave the QPointer set.
    flyout->hide();
    EXPECT_TRUE(sub.isNull());
}

} // namespace
