#include "qt_printers.h"
#include "gcode/math_circle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace gcode {
namespace {

using Dir = ArcDirection;

TEST(MathCircleTest, CentreLiesRightOfTheChordForClockwise) {
    struct Case {
        Vec2 p1, p2;
        Dir dir;
        double r;
        Vec2 centre;
    } cases[] = {
        {{0, 0}, {10, 0}, Dir::clockwise, 5, {5, 0}},
        {{0, 0}, {10, 0}, Dir::counterclockwise, 5, {5, 0}},
        {{0, 0}, {10, 10}, Dir::clockwise, 10, {10, 0}},
        {{0, 0}, {10, 10}, Dir::counterclockwise, 10, {0, 10}},
        {{3, 3}, {3, 3}, Dir::clockwise, 4, {3, 3}},  // zero chord: the midpoint
    };
    for (const Case &c : cases) {
        const Vec2 got = MathCircle::calculateCircleCenter(c.p1, c.p2, c.dir, c.r);
        EXPECT_NEAR(got.x, c.centre.x, 1e-5);
        EXPECT_NEAR(got.y, c.centre.y, 1e-5);
    }
}

TEST(MathCircleTest, ImpossibleCircleRaisesArgumentError) {
    struct Case {
        double r;
        const char *message;
    } cases[] = {
        {5, "Invalid argument(s): No valid circle can be created with the given radius and points : 20.0 > 10.0"},
        {-5, "Invalid argument(s): No valid circle can be created with the given radius and points : 20.0 > 10.0"},
    };
    for (const Case &c : cases) {
        try {
            MathCircle::calculateCircleCenter({0, 0}, {20, 0}, Dir::clockwise, c.r);
            ADD_FAILURE() << "no error for r " << c.r;
        } catch (const ArcArgumentError &e) {
            EXPECT_EQ(e.toString(), QString::fromLatin1(c.message));
        }
    }
    // A negative radius with a zero chord is accepted (the chord is not longer).
    EXPECT_NO_THROW(MathCircle::calculateCircleCenter({1, 1}, {1, 1}, Dir::clockwise, 0));
}

TEST(MathCircleTest, ArcLengthIsTheShortArc) {
    EXPECT_NEAR(MathCircle::calculateArcLength({0, 0}, {10, 0}, 5), 5 * std::numbers::pi, 1e-9);
    EXPECT_NEAR(MathCircle::calculateArcLength({0, 0}, {10, 10}, 10), 10 * std::numbers::pi / 2, 1e-5);
    EXPECT_EQ(MathCircle::calculateArcLength({2, 2}, {2, 2}, 3), 0.0);
    // NaN geometry yields NaN, never a crash or an endless loop.
    EXPECT_TRUE(std::isnan(MathCircle::calculateArcLength({0, 0}, {HUGE_VAL, 0}, HUGE_VAL)));
}

TEST(MathCircleTest, BoxIncludesTheExtremesOnTheArc) {
    struct Case {
        Vec2 s, e, c;
        Dir dir;
        double left, right, top, bottom;
    } cases[] = {
        // clockwise semicircle over the chord, counter-clockwise below it
        {{0, 0}, {10, 0}, {5, 0}, Dir::clockwise, 0, 10, 5, 0},
        {{0, 0}, {10, 0}, {5, 0}, Dir::counterclockwise, 0, 10, 0, -5},
        // quarter arcs: no extreme point between the ends
        {{0, 0}, {10, 10}, {10, 0}, Dir::clockwise, 0, 10, 10, 0},
        // three quarters clockwise from the top round to the left
        {{0, 10}, {-10, 0}, {0, 0}, Dir::clockwise, -10, 10, 10, -10},
        // start equal to end covers only that angle, not the full circle
        {{10, 0}, {10, 0}, {0, 0}, Dir::clockwise, 10, 10, 0, 0},
    };
    for (const Case &c : cases) {
        const BoundaryBox box = MathCircle::calculateBoundaryBox(c.s, c.e, c.c, c.dir);
        EXPECT_NEAR(box.left, c.left, 1e-9);
        EXPECT_NEAR(box.right, c.right, 1e-9);
        EXPECT_NEAR(box.top, c.top, 1e-9);
        EXPECT_NEAR(box.bottom, c.bottom, 1e-9);
    }
}

TEST(BoundaryBoxTest, UnionNormaliseAndText) {
    const BoundaryBox a = BoundaryBox::fromVector({0, 25}, {40.5, -3});
    EXPECT_EQ(a.toString(), "BoundingBox(L:0.0, T:25.0, R:40.5, B:-3.0)");
    EXPECT_EQ(BoundaryBox().normalize().toString(), "BoundingBox(L:0.0, T:0.0, R:0.0, B:0.0)");
    const BoundaryBox u = a.update(BoundaryBox::fromVector({-1, 1}, {1, 30}));
    EXPECT_EQ(u.toString(), "BoundingBox(L:-1.0, T:30.0, R:40.5, B:-3.0)");
    // -0 is the smaller zero; NaN poisons the side instead of vanishing.
    EXPECT_TRUE(std::signbit(boxMin(0.0, -0.0)));
    EXPECT_FALSE(std::signbit(boxMax(-0.0, 0.0)));
    EXPECT_TRUE(std::isnan(BoundaryBox().update(BoundaryBox::fromVector({NAN, 0}, {1, 1})).left));
}

}  // namespace
}  // namespace gcode
