/*
 * Tests the recent-file lines of the home page, first one line alone, then the lines of a whole
 * page. The fixture puts a RecentEntry into a FrameHost, sends it pointer events directly and
 * counts what its two callbacks report. The page test changes the recent files in the shared
 * settings and watches which line widgets outlive a hide and show. Both flush deferred deletions
 * by hand before they look at what is left.
 */
#include "veltra_edit/ui/workbench/home/home_page.h"

#include "veltra_edit/core/services/service_locator.h"
#include "veltra_edit/service/settings/settings_service.h"
#include "veltra_edit/ui/tests/workbench/test_settings.h"
#include "veltra_edit/ui/workbench/more_menu/more_menu.h"
#include "veltraui/frame/frame_host.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTemporaryDir>

using namespace veltra_edit;

namespace {

struct RecentEntryTest : ::testing::Test {
    void SetUp() override {
        host = std::make_unique<veltraui::FrameHost>(std::make_shared<veltraui::NavigatorKey>());
        host->resize(600, 400);
        entry = new RecentEntry(QStringLiteral("/programs/O1000.nc"),
                                {MoreMenuItem{0xE74D, QStringLiteral("Delete entry"), [this] { ++deleted; }}},
                                [this] { ++taps; }, host.get());
        // Much smaller than the 600 x 400 host, so that a point such as (500, 300) lies outside
        // the line.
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
        // The last button argument is the state after the event: left is down after a press, none
        // after a release, though left caused both.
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
    // No event loop runs here, so widgets given to deleteLater would otherwise still exist at the
    // checks below.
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
    // y = 80 is below the line, which is 30 high. Qt sends a release to the widget that was
    // pressed, wherever the pointer is by then, so the line does get this event and has to check
    // the position itself.
    mouse(QEvent::MouseButtonRelease, QPoint(200, 80));
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(entry->toolTip(), QStringLiteral("/programs/O1000.nc"));
}

namespace {

settings::SettingsService &_settings() { return veltra_edit::testing::testSettings(); }

}  // namespace

// Showing the home page again (the home tab selected, the first show right
// after the page was made) keeps its recent-file lines while the list is as
// shown, and makes them anew once a file joined it.
TEST(HomePageTest, ShowingAgainRemakesTheRecentLinesOnlyWhenTheListChanged) {
    auto &recent = _settings().recent().recentFiles;
    // A copy, as recent is a reference into the settings that other tests use too; it is put back
    // at the end.
    const auto saved = recent;
    recent = {settings::RecentFile{QStringLiteral("/programs/O1000.nc"), QDateTime::currentDateTime(), std::nullopt},
              settings::RecentFile{QStringLiteral("/programs/O2000.nc"), QDateTime::currentDateTime(), std::nullopt}};
    veltraui::FrameHost host(std::make_shared<veltraui::NavigatorKey>());
    host.resize(900, 700);
    auto *page = new HomePage(&host);
    page->setGeometry(0, 0, 900, 700);
    host.show();
    // Collects the lines visible in the page. A QPointer turns null when its widget is deleted,
    // which tells a kept line from a new one in its place; the count alone could not.
    auto lines = [page] {
        std::vector<QPointer<RecentEntry>> out;
        // RecentEntry has no meta-object of its own: findChildren would
        // answer every widget.
        for (auto *w : page->findChildren<QWidget *>())
            if (auto *e = dynamic_cast<RecentEntry *>(w); e && e->isVisibleTo(page)) out.emplace_back(e);
        return out;
    };
    auto showAgain = [page] {
        page->hide();
        page->show();
        QCoreApplication::processEvents();  // new lines are shown from the event loop
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    // Settles the new page first, so that the lines taken as first are the ones later rounds are
    // compared with.
    showAgain();
    const auto first = lines();
    ASSERT_EQ(first.size(), 2u);

    showAgain();
    EXPECT_EQ(lines().size(), 2u);
    for (const auto &line : first) EXPECT_TRUE(line) << "a line of an unchanged list was made anew";

    // A third file makes the list differ from the one shown. The two old lines must go as well,
    // although their files are still listed: the lines are remade together, not added to.
    recent.push_back(settings::RecentFile{QStringLiteral("/programs/O3000.nc"), QDateTime::currentDateTime(), std::nullopt});
    showAgain();
    EXPECT_EQ(lines().size(), 3u);
    for (const auto &line : first) EXPECT_FALSE(line) << "the lines of the old list are still shown";
    recent = saved;
}
