#include "veltra_edit/core/app/window_geometry.h"

#include <gtest/gtest.h>

namespace {

using namespace veltra_edit;

const std::vector<QRectF> oneDisplay{QRectF(0, 0, 1920, 1040)};

TEST(WindowGeometry, Placement) {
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
    EXPECT_EQ(placeWindow(scaled, 1.0, oneDisplay).moveTo, QPointF(150, 300));

    settings::Window away = scaled;
    away.x = 5000;
    p = placeWindow(away, 1.5, oneDisplay);
    EXPECT_FALSE(p.moveTo.has_value());
    EXPECT_TRUE(p.centre);
    EXPECT_TRUE(placeWindow(scaled, 1.0, {}).centre);  // no display reports an area

    settings::Window small;
    small.width = 800;
    small.height = 600;
    small.maximized = true;
    p = placeWindow(small, 1.0, oneDisplay);
    EXPECT_EQ(p.size, QSizeF(1000, 650));
    EXPECT_TRUE(p.maximized);
}

TEST(WindowGeometry, ScreenPositionTouchingEdgesCounts) {
    EXPECT_TRUE(validateScreenPos({-1100, 0}, {1100, 800}, oneDisplay));
    EXPECT_FALSE(validateScreenPos({-1101, 0}, {1100, 800}, oneDisplay));
    EXPECT_TRUE(validateScreenPos({1920, 1040}, {10, 10}, oneDisplay));
    EXPECT_TRUE(validateScreenPos({2000, 0}, {10, 10}, {QRectF(0, 0, 100, 100), QRectF(1920, 0, 1920, 1080)}));
}

TEST(WindowGeometry, StoringAMaximisedWindowKeepsItsSize) {
    settings::Window w;
    w.width = 1200;
    w.height = 900;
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
