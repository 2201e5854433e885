#include "veltra_edit/ui/workbench/home/home_page.h"

#include "veltra_edit/ui/workbench/more_menu/more_menu.h"
#include "veltraui/frame/frame_host.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPointer>

using namespace veltra_edit;

namespace {

struct RecentEntryTest : ::testing::Test {
    void SetUp() override {
        host = std::make_unique<veltraui::FrameHost>(std::make_shared<veltraui::NavigatorKey>());
        host->resize(600, 400);
        entry = new RecentEntry(QStringLiteral("/programs/O1000.nc"),
                                {MoreMenuItem{0xE74D, QStringLiteral("Delete entry"), [this] { ++deleted; }}},
                                [this] { ++taps; }, host.get());
        entry->setGeometry(0, 0, 400, 30);
        host->show();
    }
    void hover(bool in) {
        if (in) {
            QEnterEvent e(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
            QCoreApplication::sendEvent(entry, &e);
        } else {
            QEvent e(QEvent::Leave);
            QCoreApplication::sendEvent(entry, &e);
        }
    }
    void mouse(QEvent::Type type, QPoint at) {
        QMouseEvent e(type, at, entry->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(entry, &e);
    }
    std::unique_ptr<veltraui::FrameHost> host;
    RecentEntry *entry = nullptr;
    int taps = 0, deleted = 0;
};

}  // namespace

TEST_F(RecentEntryTest, TheMenuButtonShowsWhileHoveredOrWhileItsListIsOpen) {
    EXPECT_FALSE(entry->menu()->isVisible());
    hover(true);
    EXPECT_TRUE(entry->menu()->isVisible());
    hover(false);
    EXPECT_FALSE(entry->menu()->isVisible());

    // Opened, then the pointer moves off the line into the list.
    hover(true);
    entry->menu()->click();
    ASSERT_TRUE(entry->menu()->isOpen());
    hover(false);
    EXPECT_TRUE(entry->menu()->isVisible());
    // Closing the list (an outside click on the barrier) takes the button away.
    QWidget *barrier = host->childAt(500, 300);
    ASSERT_NE(barrier, nullptr);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(500, 300), QPointF(500, 300), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(barrier, &press);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(entry->menu()->isOpen());
    EXPECT_FALSE(entry->menu()->isVisible());
    EXPECT_EQ(deleted, 0);
}

TEST_F(RecentEntryTest, ATapAnywhereOnTheLineOpensItAndADraggedOffPressDoesNot) {
    hover(true);
    mouse(QEvent::MouseButtonPress, QPoint(200, 15));
    mouse(QEvent::MouseButtonRelease, QPoint(200, 15));
    EXPECT_EQ(taps, 1);
    mouse(QEvent::MouseButtonPress, QPoint(200, 15));
    mouse(QEvent::MouseButtonRelease, QPoint(200, 80));
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(entry->toolTip(), QStringLiteral("/programs/O1000.nc"));
}
