/*
 * Checks the list of recently used files and the text form of its times. Opening and saving update
 * the list in memory: a path already known, even in another spelling, keeps a single entry, and
 * each change cuts the list to ten. The tests pass all times in, as offsets from one fixed moment,
 * so the order does not depend on the clock.
 */
#include "veltra_edit/service/settings/recent.h"

#include <gtest/gtest.h>

namespace {

using namespace veltra_edit::settings;

const QDateTime t0(QDate(2024, 12, 13), QTime(9, 0));

QStringList _paths(const Recent &r) {
    QStringList out;
    for (const auto &f : r.recentFiles) out << f.path;
    return out;
}

TEST(RecentFiles, ElevenOpensKeepTheTenNewestNewestFirst) {
    Recent r;
    // The times rise with i, so f0 is the oldest and drops out when the eleventh file comes in.
    for (int i = 0; i < 11; ++i) r.open(QString("f%1.anc").arg(i), t0.addSecs(i));
    ASSERT_EQ(r.recentFiles.size(), 10u);
    EXPECT_EQ(r.recentFiles.front().path, "f10.anc");
    EXPECT_EQ(r.recentFiles.back().path, "f1.anc");
}

TEST(RecentFiles, TheSameFileUnderAnotherSpellingUpdatesItsEntry) {
    Recent r;
    r.open("c:/a/p1.anc", t0);
    r.open("other.anc", t0.addSecs(1));
    // Once the backslashes and ".." are resolved this is c:/a/p1.anc again. The entry keeps its
    // first spelling but takes the new time and moves to the front.
    r.open("c:\\a\\b\\..\\p1.anc", t0.addSecs(2));
    EXPECT_EQ(_paths(r), (QStringList{"c:/a/p1.anc", "other.anc"}));
    EXPECT_EQ(r.recentFiles.front().openTime, t0.addSecs(2));
    EXPECT_TRUE(samePath("C:/a/./b/../p1.anc", "C:\\a\\p1.anc"));
    EXPECT_FALSE(samePath("C:/a/p1.anc", "C:/a/p2.anc"));
}

TEST(RecentFiles, LetterCaseMakesTwoFilesExceptOnWindows) {
    Recent r;
    r.open("/w/a.nc", t0);
    r.open("/w/A.nc", t0.addSecs(1));
#ifdef Q_OS_WIN
    EXPECT_TRUE(samePath("/w/a.nc", "/W/A.NC"));
    EXPECT_EQ(_paths(r), (QStringList{"/w/a.nc"}));
#else
    EXPECT_FALSE(samePath("/w/a.nc", "/w/A.nc"));
    EXPECT_EQ(_paths(r), (QStringList{"/w/A.nc", "/w/a.nc"}));
#endif
}

TEST(RecentFiles, SavesAddWithBothTimesAndNeverMoveAnEntryUp) {
    Recent r;
    r.open("old.anc", t0);
    r.open("new.anc", t0.addSecs(10));
    // The save is later than both opens, yet the entry stays second: a known file is ordered by
    // its open time.
    r.save("old.anc", t0.addSecs(20));
    EXPECT_EQ(_paths(r), (QStringList{"new.anc", "old.anc"}));
    EXPECT_EQ(r.recentFiles[1].saveTime, t0.addSecs(20));
    EXPECT_EQ(r.recentFiles[1].openTime, t0);

    // A file not yet in the list is added with the save time as its open time too, which puts it
    // in front.
    r.save("fresh.anc", t0.addSecs(30));
    EXPECT_EQ(r.recentFiles.front().path, "fresh.anc");
    EXPECT_EQ(r.recentFiles.front().openTime, r.recentFiles.front().saveTime);
}

TEST(RecentFiles, DeleteRemovesEveryEqualPathWithoutSorting) {
    Recent r;
    // Set directly and out of order on purpose. Sorted by open time the rest would read A, c, b,
    // so the expected b, A, c shows that removing leaves the order alone.
    r.recentFiles = {{"b", t0, {}}, {"A", t0.addSecs(5), {}}, {"a", t0.addSecs(9), {}}, {"c", t0.addSecs(1), {}}};
    r.remove("a");
#ifdef Q_OS_WIN
    EXPECT_EQ(_paths(r), (QStringList{"b", "c"}));
#else
    EXPECT_EQ(_paths(r), (QStringList{"b", "A", "c"}));  // another file there
#endif
}

TEST(RecentFiles, ALongStoredListLoadsWholeAndIsCutAtTheNextChange) {
    Json list = Json::array();
    for (int i = 0; i < 25; ++i)
        list.push_back({{"path", QString("f%1").arg(i).toStdString()},
                        {"openTime", isoLocalText(t0.addSecs(-i)).toStdString()}});
    Recent r = Recent::fromJson(Json{{"recentFiles", list}});
    EXPECT_EQ(r.recentFiles.size(), 25u);  // a missing saveTime reads as none
    EXPECT_FALSE(r.recentFiles[3].saveTime.has_value());
    // f3 is already in the list, so nothing is added; the save alone makes the list shrink from 25
    // to 10.
    r.save("f3", t0.addSecs(100));
    EXPECT_EQ(r.recentFiles.size(), 10u);
}

TEST(IsoTimes, WrittenFormAndAcceptedVariants) {
    EXPECT_EQ(isoLocalText(QDateTime(QDate(2024, 12, 13), QTime(9, 5, 7, 250))), "2024-12-13T09:05:07.250");
    // Digits after the point are a fraction of a second, so ".5" is 500 ms and ".250131" is cut to
    // 250. Month 13, another date order and empty text must give an invalid time.
    const struct {
        const char *text;
        bool valid;
        int ms;
    } cases[] = {
        {"2024-12-13T09:05:07.250", true, 250},
        {"2024-12-13T09:05:07.250131", true, 250},
        {"2024-12-13T09:05:07", true, 0},
        {"2024-12-13 09:05:07.5", true, 500},
        {"2024-12-13T09:05:07.250Z", true, 250},
        {"2024-13-13T09:05:07", false, 0},
        {"13.12.2024 09:05", false, 0},
        {"", false, 0},
    };
    for (const auto &c : cases) {
        const QDateTime t = parseIsoDateTime(c.text);
        EXPECT_EQ(t.isValid(), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(t.time().msec(), c.ms) << c.text;
        }
    }
}

}  // namespace
