// The keyed list while it scrolls: the scroll moves the rows already built,
// and every row in view stands at its own place whichever way the view went.
#include "shared_dnc/src/queues/queue_rows.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>

namespace shared_dnc {
namespace {

std::vector<KeyedRows::Entry> entries(int count, int *builds)
{
    std::vector<KeyedRows::Entry> out;
    for (int i = 0; i < count; ++i)
        out.push_back({"e" + std::to_string(i), "v", 60, [builds](RowCard &) { ++*builds; }});
    return out;
}

TEST(KeyedRows, ScrollingKeepsTheBuiltRowsAndPlacesEveryRowInView)
{
    int builds = 0;
    KeyedRows rows;
    rows.resize(300, 400);
    rows.show();
    rows.sync(entries(100, &builds));
    QCoreApplication::processEvents();
    const int step = 60 + rowHeights::spacing;
    ASSERT_NE(rows.row("e0"), nullptr);
    const int firstBuilds = builds;

    QScrollBar *bar = rows.verticalScrollBar();
    RowCard *kept = rows.row("e3");
    ASSERT_NE(kept, nullptr);
    // Down by less than a row, down by many, then back up past the start.
    for (const int value : {40, 40 + 7 * step, 13, 0}) {
        bar->setValue(value);
        QCoreApplication::processEvents();
        const int view = rows.viewport()->height();
        for (int i = 0; i < 100; ++i) {
            const int top = i * step - value;
            RowCard *card = rows.row("e" + std::to_string(i));
            const bool inView = top + 60 >= 0 && top < view;
            ASSERT_EQ(card != nullptr, inView) << "row " << i << " at scroll " << value;
            if (card)
                EXPECT_EQ(card->geometry().top(), top) << "row " << i << " at scroll " << value;
        }
        if (value == 40)
            EXPECT_EQ(rows.row("e3"), kept) << "a row that stays in view is moved, not built again";
    }
    EXPECT_GT(builds, firstBuilds) << "rows coming into view are built";
}

}  // namespace
}  // namespace shared_dnc
