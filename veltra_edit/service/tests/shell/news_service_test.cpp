/*
 * Loads the news list twice and checks that the first load brings three entries and one
 * notification, while the second changes nothing and notifies nobody.
 */
#include "veltra_edit/service/news/news_service.h"

#include <gtest/gtest.h>

#include <QCoroTask>

namespace {

TEST(NewsService, TheFirstLoadFillsTheListOnceLaterLoadsFinishAtOnce) {
    veltra_edit::NewsService service;
    int notified = 0;
    service.addListener([&] { ++notified; });
    QCoro::waitFor(service.load());
    EXPECT_EQ(service.news().size(), 3u);
    EXPECT_EQ(notified, 1);
    QCoro::waitFor(service.load());
    EXPECT_EQ(service.news().size(), 3u);
    EXPECT_EQ(notified, 1);
}

}  // namespace
