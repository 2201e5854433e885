// The row parts on their own: the keyed list while it scrolls (the scroll
// moves the rows already built, and every row in view stands at its own
// place whichever way the view went) and the error details of a row.
#include "shared_dnc/src/queues/queue_rows.h"

#include "dncsdk/tests/sdk_test_support.h"
#include "veltraui/frame/frame_host.h"
#include "veltraui/toast/toast.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

namespace shared_dnc {
namespace {

std::string entryId(int i)
{
    // g++ 12 sees an overlapping copy in the inlined "literal" + std::string; there is none.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
    return "e" + std::to_string(i);
#pragma GCC diagnostic pop
}

std::vector<KeyedRows::Entry> entries(int count, int *builds)
{
    std::vector<KeyedRows::Entry> out;
    for (int i = 0; i < count; ++i)
        out.push_back({entryId(i), "v", 60, [builds](RowCard &) { ++*builds; }});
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
    // A guard, not the address: a row built again may land where the freed
    // one was.
    QPointer<RowCard> kept = rows.row("e3");
    ASSERT_NE(kept.data(), nullptr);
    // Down by less than a row, down by many, then back up past the start.
    for (const int value : {40, 40 + 7 * step, 13, 0}) {
        bar->setValue(value);
        QCoreApplication::processEvents();
        const int view = rows.viewport()->height();
        for (int i = 0; i < 100; ++i) {
            const int top = i * step - value;
            RowCard *card = rows.row(entryId(i));
            const bool inView = top + 60 >= 0 && top < view;
            ASSERT_EQ(card != nullptr, inView) << "row " << i << " at scroll " << value;
            if (card) {
                EXPECT_EQ(card->geometry().top(), top) << "row " << i << " at scroll " << value;
            }
        }
        if (value == 40) {
            EXPECT_EQ(rows.row("e3"), kept.data()) << "a row that stays in view is moved, not built again";
        }
    }
    EXPECT_GT(builds, firstBuilds) << "rows coming into view are built";
}

// A long chain of child errors scrolls inside a bounded body, so that the
// dialog's button stays on the screen; a short one shows whole.
TEST(RowErrorDetails, ALongChainScrollsInsideABoundedBody)
{
    auto &root = veltraui::rootNavigatorKey();
    const auto previous = root;
    root = std::make_shared<veltraui::NavigatorKey>();
    {
        veltraui::FrameHost host(root);
        host.resize(900, 700);
        host.show();
        for (const int lines : {1, 60}) {
            SCOPED_TRACE(lines);
            ErrorSummary summary;
            summary.shown = true;
            summary.text = QStringLiteral("2 erreurs");
            for (int i = 0; i < lines; ++i)
                summary.lines << QStringLiteral("Erreur %1: the machine does not answer").arg(i);
            RowCard card;
            card.addErrorStrip(summary);
            QPushButton *details = nullptr;
            for (auto *b : card.findChildren<QPushButton *>())
                if (b->text() == QStringLiteral("Détails"))
                    details = b;
            ASSERT_NE(details, nullptr);
            details->click();
            QScrollArea *body = nullptr;
            ASSERT_TRUE(dncsdk::sdktest::spinUntil([&] { return (body = host.findChild<QScrollArea *>(QStringLiteral("errorDetails"))); }));
            QCoreApplication::processEvents();
            EXPECT_EQ(body->widget()->findChildren<veltraui::InfoBar *>().size(), lines);
            EXPECT_LE(body->height(), 420);
            if (lines == 1)
                EXPECT_GE(body->viewport()->height(), body->widget()->sizeHint().height()) << "one line shows whole";
            else
                EXPECT_GT(body->widget()->height(), body->viewport()->height()) << "sixty lines scroll";
            // The dialog's one button closes it.
            const auto buttons = host.topRoute()->findChildren<QPushButton *>();
            ASSERT_EQ(buttons.size(), 1);
            buttons.front()->click();
            ASSERT_TRUE(dncsdk::sdktest::spinUntil([&] { return host.routeCount() == 0; }));
        }
    }
    root = previous;
}

}  // namespace
}  // namespace shared_dnc
