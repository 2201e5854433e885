/*
 * Checks scrolling by item and groups of scroll controllers that move together. A controller gets
 * its row count, total extent and viewport from setLayout, and a group member must also be bound
 * before it takes part. The group tests move one member and read the offset on another, so the
 * group is what carries the change across. Animations run on a ManualTimerFactory, so the tests
 * move time themselves with advance instead of waiting.
 */
#include "code_editor/notifier/manual_timer.h"
#include "code_editor/scroll/linked_scroll.h"

#include <gtest/gtest.h>

using namespace code_editor;
using namespace std::chrono_literals;

namespace {
// 100 rows of 20 px in a 200 px viewport.
void layout(ItemScrollController* c)
{
    c->setLayout(100, 2000, 200);
}
} // namespace

TEST(ItemScrollController, Geometry)
{
    ManualTimerFactory timers;
    ItemScrollController c(&timers);
    layout(&c);
    EXPECT_DOUBLE_EQ(c.extentPerItem(), 20);
    EXPECT_DOUBLE_EQ(c.visibleItems(), 10);
    EXPECT_DOUBLE_EQ(c.maxOffset(), 1800);
    EXPECT_TRUE(c.atStart());
    // Jumps outside the range are clamped: 5000 lands on 1800 and -5 on 0.
    c.jumpTo(5000);
    EXPECT_TRUE(c.atEnd());
    c.jumpTo(-5);
    EXPECT_TRUE(c.atStart());

    struct Case {
        double from;
        int item;
        bool center;
        double expected;
    };
    // Row 10 spans 200 to 220, so its far edge meets the 200 px viewport at offset 20. Row 50 ends
    // at 1020; putting that at the middle, 100 px down, gives 920.
    const Case cases[] = {
        {0, 5, false, 0},       // already visible
        {0, 10, false, 20},     // far edge aligned
        {400, 3, false, 60},    // near edge aligned
        {0, 50, true, 920},     // far edge at the middle
    };
    for (const Case& k : cases) {
        c.jumpTo(k.from);
        c.showItem(k.item, false, k.center);
        EXPECT_DOUBLE_EQ(c.offset(), k.expected) << k.item;
    }
    c.jumpTo(10); // row 10 partly hidden at the far edge
    c.nextItem();
    EXPECT_DOUBLE_EQ(c.offset(), 20);
    c.nextItem(); // aligned: the next row beyond the edge
    EXPECT_DOUBLE_EQ(c.offset(), 40);
    c.previousItem();
    EXPECT_DOUBLE_EQ(c.offset(), 20);
}

TEST(ItemScrollController, AnimationEndsAtTheTargetAfter300ms)
{
    ManualTimerFactory timers;
    ItemScrollController c(&timers);
    layout(&c);
    c.animateTo(400);
    timers.advance(150ms);
    EXPECT_GT(c.offset(), 0);
    EXPECT_LT(c.offset(), 400);
    // 150 + 200 = 350 ms overshoots the 300 ms length, so the offset must stop exactly on the
    // target.
    timers.advance(200ms);
    EXPECT_DOUBLE_EQ(c.offset(), 400);
    EXPECT_FALSE(c.isAnimating());
}

TEST(LinkedScroll, MovingOneMovesAllAndLateMembersStartAtTheOffset)
{
    ManualTimerFactory timers;
    LinkedScrollControllerGroup group(&timers);
    std::vector<double> announced;
    group.addOffsetListener([&](double v) { announced.push_back(v); });
    LinkedScrollController* text = group.addAndGet();
    LinkedScrollController* gutter = group.addAndGet();
    for (auto* c : {text, gutter}) {
        layout(c);
        c->bind();
    }
    text->jumpTo(60); // three rows
    EXPECT_DOUBLE_EQ(gutter->offset(), 60);
    gutter->jumpTo(100);
    EXPECT_DOUBLE_EQ(text->offset(), 100);
    text->jumpTo(100); // no change: nobody told
    EXPECT_EQ(announced, (std::vector<double>{60, 100}));

    // A member added after the moves takes over the group's current offset, so it does not start
    // at 0 beside members at 100.
    LinkedScrollController* third = group.addAndGet();
    EXPECT_DOUBLE_EQ(third->initialScrollOffset(), 100);
    layout(third);
    third->bind();
    EXPECT_DOUBLE_EQ(third->offset(), 100);

    // A disposed member leaves the group, and the pointer is not used after this.
    gutter->dispose();
    EXPECT_EQ(group.size(), 2);
    third->jumpTo(140);
    EXPECT_DOUBLE_EQ(text->offset(), 140);
}

TEST(LinkedScroll, FlingFollowedByATouchStopsBoth)
{
    ManualTimerFactory timers;
    LinkedScrollControllerGroup group(&timers);
    LinkedScrollController* a = group.addAndGet();
    LinkedScrollController* b = group.addAndGet();
    for (auto* c : {a, b}) {
        layout(c);
        c->bind();
    }
    a->animateTo(1000);
    timers.advance(100ms);
    const double reached = a->offset();
    EXPECT_DOUBLE_EQ(b->offset(), reached);
    // Holding b must stop the animation that was started on a. Without that, the next 500 ms would
    // carry both on to 1000.
    b->hold();
    timers.advance(500ms);
    EXPECT_DOUBLE_EQ(a->offset(), reached);
    EXPECT_DOUBLE_EQ(b->offset(), reached);

    // An unbound member takes no part.
    LinkedScrollController* idle = group.addAndGet();
    layout(idle);
    a->jumpTo(0);
    EXPECT_DOUBLE_EQ(idle->offset(), reached);
}
