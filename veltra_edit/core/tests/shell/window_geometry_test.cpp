/*
 * Checks how a stored window record becomes a size, a position and the centre and maximised flags,
 * and how a window's state is written back into that record. placeWindow gets the record, the
 * current scale and the available areas of the displays; validateScreenPos decides whether a
 * rectangle still meets one of them. All of it is plain calculation on literal rectangles, so no
 * real window or screen takes part.
 */
#include "veltra_edit/core/app/window_geometry.h"

#include <gtest/gtest.h>

namespace {

using namespace veltra_edit;

const std::vector<QRectF> oneDisplay{QRectF(0, 0, 1920, 1040)};

TEST(WindowGeometry, Placement) {
    // An empty record gives the default size and neither a position nor a request to centre.
    settings::Window none;
    auto p = placeWindow(none, 1.0, oneDisplay);
    EXPECT_EQ(p.size, QSizeF(1100, 800));
    EXPECT_FALSE(p.moveTo.has_value());
    EXPECT_FALSE(p.centre);
    EXPECT_FALSE(p.maximized);

    settings::Window scaled;
    scaled.x = 100;
    scaled.y = 200;
    scaled.dpr = 1.5;
    // Stored positions are scaled by stored over current scale: 100 * 1.5 / 1.0 = 150 and 200 *
    // 1.5 / 1.0 = 300.
    EXPECT_EQ(placeWindow(scaled, 1.0, oneDisplay).moveTo, QPointF(150, 300));

    settings::Window away = scaled;
    // At equal scales x stays 5000, far beyond the right edge at 1920, so the position is dropped
    // and centring is asked for.
    away.x = 5000;
    p = placeWindow(away, 1.5, oneDisplay);
    EXPECT_FALSE(p.moveTo.has_value());
    EXPECT_TRUE(p.centre);
    EXPECT_TRUE(placeWindow(scaled, 1.0, {}).centre);  // no display reports an area

    // 800 x 600 lies below the minimum of 1000 x 650 and is raised to it; the maximised flag is
    // passed on as well.
    settings::Window small;
    small.width = 800;
    small.height = 600;
    small.maximized = true;
    p = placeWindow(small, 1.0, oneDisplay);
    EXPECT_EQ(p.size, QSizeF(1000, 650));
    EXPECT_TRUE(p.maximized);
}

// A window stored at scale 1.0 and restored at 1.5 (or stored on a larger
// display) must not come back larger than the screen, caption buttons out of
// reach.
TEST(WindowGeometry, ASizeLargerThanTheDisplayShrinksToItsAvailableArea) {
    const std::vector<QRectF> scaledDisplay{QRectF(0, 0, 1066, 666)};  // 1600 x 1000 at 1.5
    // A coordinate moves to the display's edge only when that dimension had to shrink. In "only
    // too high" 30 + 1040 = 1070 passes the width of 1066, yet x stays 30, while y goes to 0
    // because 857 was cut to 666. On a display smaller than the minimum, the display wins.
    struct Case {
        const char *name;
        std::optional<double> x, y;
        QSizeF stored;
        std::vector<QRectF> displays;
        QSizeF size;
        std::optional<QPointF> moveTo;
    } cases[] = {
        {"fits: unchanged", 100, 50, {1040, 650}, scaledDisplay, {1040, 650}, QPointF(100, 50)},
        {"too wide and too high", 100, 50, {1343, 857}, scaledDisplay, {1066, 666}, QPointF(0, 0)},
        {"only too high: x stays", 30, 50, {1040, 857}, scaledDisplay, {1040, 666}, QPointF(30, 0)},
        {"no stored position", std::nullopt, std::nullopt, {2014, 1285}, scaledDisplay, {1066, 666}, std::nullopt},
        {"on the second display", 1700, 10, {1800, 1200},
         {QRectF(0, 0, 1600, 1000), QRectF(1600, 0, 1280, 1024)}, {1280, 1024}, QPointF(1600, 0)},
        {"below the minimum on a small display", 0, 0, {1100, 800}, {QRectF(0, 0, 800, 600)}, {800, 600},
         QPointF(0, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        settings::Window w;
        w.x = c.x;
        w.y = c.y;
        if (c.x) w.dpr = 1.0;
        w.width = c.stored.width();
        w.height = c.stored.height();
        const auto p = placeWindow(w, 1.0, c.displays);
        EXPECT_EQ(p.size, c.size);
        EXPECT_EQ(p.moveTo, c.moveTo);
    }
}

TEST(WindowGeometry, ScreenPositionTouchingEdgesCounts) {
    // At x = -1100 a window 1100 wide ends exactly at 0 and still touches the display; one unit
    // further left it ends at -1 and misses.
    EXPECT_TRUE(validateScreenPos({-1100, 0}, {1100, 800}, oneDisplay));
    EXPECT_FALSE(validateScreenPos({-1101, 0}, {1100, 800}, oneDisplay));
    EXPECT_TRUE(validateScreenPos({1920, 1040}, {10, 10}, oneDisplay));
    // Meeting one display is enough: the point is outside the first and inside the second.
    EXPECT_TRUE(validateScreenPos({2000, 0}, {10, 10}, {QRectF(0, 0, 100, 100), QRectF(1920, 0, 1920, 1080)}));
}

TEST(WindowGeometry, StoringAMaximisedWindowKeepsItsSize) {
    settings::Window w;
    w.width = 1200;
    w.height = 900;
    // While maximised, the given 1920 x 1040 is ignored so that the earlier size can be restored.
    // A y of -8 is stored as 0, but x keeps its -8.
    storeWindow(w, true, {1920, 1040}, {-8, -8}, 1.25);
    EXPECT_EQ(w.width, 1200.0);
    EXPECT_EQ(w.height, 900.0);
    EXPECT_EQ(w.x, -8.0);
    EXPECT_EQ(w.y, 0.0);
    EXPECT_EQ(w.dpr, 1.25);
    EXPECT_EQ(w.maximized, true);
    storeWindow(w, false, {1300, 700}, {10, 20}, 1.0);
    EXPECT_EQ(w.size(), QSizeF(1300, 700));
    EXPECT_EQ(w.position(1.0), QPointF(10, 20));
    EXPECT_EQ(w.maximized, false);
}

}  // namespace
