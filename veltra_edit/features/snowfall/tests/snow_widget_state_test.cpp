/*
 * Checks the snowfall's arithmetic without a screen, by feeding the state scripted random values
 * and comparing flakes after single frames. Draws supplies and counts the values, and Fixture
 * wires it into a state with a known area. Since the state takes its draws in a fixed order, a
 * script decides each flake's place and the count shows whether a step took more or fewer values
 * than it should. Expected positions depend on the angle, which starts at 0 and grows by 0.01 per
 * update(), so the number of frames run before a check matters.
 */
#include "veltra_edit/features/snowfall/snow_widget_state.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <random>
#include <vector>

namespace {

// Scripted values first, then a fixed-seed generator; counts every draw so a
// test can tell how many values a step took.
struct Draws {
    std::deque<double> script;
    std::mt19937 generator{12345};
    int count = 0;

    // Counts scripted and generated values alike. The upper bound stays below 1 to keep to the
    // half-open range the state expects of its source.
    double next() {
        ++count;
        if (!script.empty()) {
            const double v = script.front();
            script.pop_front();
            return v;
        }
        return std::uniform_real_distribution<double>(0.0, 0.999999)(generator);
    }
};

// The state's source holds its own shared reference to the draws, so a test can add to the script
// or read the count after construction. The draws must be declared before the state, because
// members are initialised in declaration order and the lambda copies the pointer.
struct Fixture {
    std::shared_ptr<Draws> draws = std::make_shared<Draws>();
    SnowWidgetState state;

    explicit Fixture(SnowWidget widget = {}, double width = 200, double height = 100)
        : state(widget, [d = draws] { return d->next(); }) {
        state.width = width;
        state.height = height;
    }
};

// The expected coordinates are written to nine decimals, so exact comparison would fail on
// rounding.
constexpr double kEps = 1e-6;

TEST(SnowWidgetStateTest, FirstFrameFillsTheAreaWithTotalSnowFlakes) {
    // The production source: no script, no fixed seed.
    SnowWidgetState state(SnowWidget{});
    state.width = 640;
    state.height = 480;
    // With hasInit left false this makes no flakes; the first update() does.
    state.init();
    EXPECT_TRUE(state.snowBalls.empty());

    state.update();
    ASSERT_EQ(state.snowBalls.size(), 100u);
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (const SnowBall &f : state.snowBalls) {
        // Radius is 2 + u × 4 with u below 1, hence 2 up to but not including 6; density is u ×
        // 0.3.
        EXPECT_GE(f.radius, 2.0);
        EXPECT_LT(f.radius, 6.0);
        EXPECT_GE(f.density, 0.0);
        EXPECT_LT(f.density, 0.3);
        // Placed inside, then moved once (or, rarely, respawned at the top).
        EXPECT_GE(f.x, -10.0);
        // A flake counts as gone only once it is past the edge by more than its radius, so after a
        // frame it may still lie up to one radius outside.
        EXPECT_LE(f.x, 640 + f.radius);
        EXPECT_GE(f.y, -10.0);
        EXPECT_LE(f.y, 480 + f.radius);
        minX = std::min(minX, f.x), maxX = std::max(maxX, f.x);
        minY = std::min(minY, f.y), maxY = std::max(maxY, f.y);
    }
    // Spread over the whole area, not bunched in a corner.
    EXPECT_LT(minX, 160);
    // The limits are a quarter and three quarters of each side. With 100 uniform places, the
    // chance that none falls in a given quarter is about 0.75 to the power 100, so the unseeded
    // source does not make this flaky.
    EXPECT_GT(maxX, 480);
    EXPECT_LT(minY, 120);
    EXPECT_GT(maxY, 360);

    state.update();
    EXPECT_EQ(state.snowBalls.size(), 100u);
}

TEST(SnowWidgetStateTest, FlakesAreDrawnFromFourValuesThenFallAndDrift) {
    struct Case {
        double u1, u2, u3, u4;         // radius, density, x, y draws
        double radius, density;
        double x1, y1, x2, y2;         // after the first and second frame
    };
    // Area 200 x 100, speed 0.3, radius range 4. Radius 2 drifts right,
    // 4 and 5 (above pi) drift left; the fall grows with the radius.
    const Case cases[] = {
        {0, 0, 0.5, 0.5, 2, 0, 100.545578456, 50.899985000, 101.091156912, 51.799925002},
        {0.5, 0.5, 0.25, 0.25, 4, 0.15, 49.545918503, 26.496168185, 49.091837006, 27.991843615},
        {0.75, 0.9, 0.9, 0.1, 5, 0.27, 179.424645435, 11.788316631, 178.849290870, 13.575789794},
    };
    // First row traced: x starts at 0.5 × 200 = 100 and gains sin(2) × 2 × 0.3 = 0.545578; y
    // starts at 50 and gains (cos(0.01) + 2) × 0.3 = 0.899985. In the second frame the angle is
    // 0.02, so the fall differs slightly while the drift is the same.
    Fixture fx(SnowWidget{3, 0.3, 4.0, Qt::white});
    // One flake takes its four values before the next flake takes any, so the rows can be queued
    // one after another.
    for (const Case &c : cases) {
        fx.draws->script.insert(fx.draws->script.end(), {c.u1, c.u2, c.u3, c.u4});
    }
    fx.state.update();
    EXPECT_EQ(fx.draws->count, 12);
    ASSERT_EQ(fx.state.snowBalls.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const SnowBall &f = fx.state.snowBalls[i];
        SCOPED_TRACE(i);
        EXPECT_NEAR(f.radius, cases[i].radius, kEps);
        EXPECT_NEAR(f.density, cases[i].density, kEps);
        EXPECT_NEAR(f.x, cases[i].x1, kEps);
        EXPECT_NEAR(f.y, cases[i].y1, kEps);
    }
    fx.state.update();
    EXPECT_EQ(fx.draws->count, 12) << "no flake left the area, so nothing is drawn";
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(fx.state.snowBalls[i].x, cases[i].x2, kEps);
        EXPECT_NEAR(fx.state.snowBalls[i].y, cases[i].y2, kEps);
    }
}

// Flakes leaving the 200 x 100 area come back in the band at or above the top
// edge, with a place that depends on their index; the others only move.
struct RespawnCase {
    const char *name;
    int index;
    double x, y;                   // where the flake is before the frame
    // The count is compared with this size, so both an extra draw and a skipped one fail the case.
    std::vector<double> draws;     // exactly the values the step may take
    double expectX, expectY;
};

class SnowRespawnTest : public ::testing::TestWithParam<RespawnCase> {};

TEST_P(SnowRespawnTest, RespawnsByIndex) {
    const RespawnCase &c = GetParam();
    // 21 flakes are the fewest that include index 20, the first after 0 divisible by both 4 and 5.
    // The list is filled to exactly that count, otherwise update() would create flakes and use up
    // the script.
    Fixture fx(SnowWidget{21, 0.3, 4.0, Qt::white});
    // Every other flake sits in the middle, radius 2, and stays there.
    fx.state.snowBalls.assign(21, SnowBall{100, 50, 2, 0});
    // Radius 4 moves the flake by about -0.454 in x and 1.498 in y before the edge test, so 105
    // becomes 106.498, past the limit of 100 + 4.
    fx.state.snowBalls[c.index] = SnowBall{c.x, c.y, 4, 0.1};
    fx.draws->script.assign(c.draws.begin(), c.draws.end());

    fx.state.update();

    EXPECT_EQ(fx.draws->count, static_cast<int>(c.draws.size()));
    const SnowBall &f = fx.state.snowBalls[c.index];
    EXPECT_NEAR(f.x, c.expectX, kEps);
    EXPECT_NEAR(f.y, c.expectY, kEps);
    // A respawn changes the place only; radius and density carry over.
    EXPECT_EQ(f.radius, 4);
    EXPECT_EQ(f.density, 0.1);
    for (int i = 0; i < 21; ++i) {
        if (i != c.index) {
            EXPECT_NEAR(fx.state.snowBalls[i].x, 100.545578456, kEps) << i;
            EXPECT_NEAR(fx.state.snowBalls[i].y, 50.899985000, kEps) << i;
        }
    }
}

// Indices not divisible by 4 take one draw: 0.25 × 200 = 50, at y = -10. Multiples of 4 take two
// for x: 0.5 × 200 - 0.2 × 10 = 98. Those also divisible by 5 take a third for y: -0.3 × 10 = -3,
// while the others restart at 0. The last two cases take none: being above the top is not leaving,
// and -3.454 is still within the radius of 4.
INSTANTIATE_TEST_SUITE_P(
    Table, SnowRespawnTest,
    ::testing::Values(
        RespawnCase{"Mod4BottomRestartsTenAbove", 1, 100, 105, {0.25}, 50, -10},
        RespawnCase{"Mod4RightSide", 3, 210, 50, {0.5}, 100, -10},
        RespawnCase{"Mod4LeftSide", 6, -10, 50, {0.1}, 20, -10},
        RespawnCase{"Mod20BottomInTheBand", 0, 100, 105, {0.5, 0.2, 0.3}, 98, -3},
        RespawnCase{"Mod20LeftInTheBand", 20, -10, 50, {0.0, 0.9, 0.99}, -9, -9.9},
        RespawnCase{"Mod4Not5BottomOnTheEdge", 4, 100, 105, {0.5, 0.5}, 95, 0},
        RespawnCase{"Mod4Not5RightOnTheEdge", 8, 210, 50, {0.9, 0.1}, 179, 0},
        RespawnCase{"AboveTheTopKeepsFalling", 5, 100, -50, {}, 99.545918503, -48.501813171},
        RespawnCase{"OutByLessThanItsRadiusStays", 2, -3, 50, {}, -3.454081497, 51.498186829}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SnowWidgetStateTest, ShrinkingTheAreaRespawnsOutsideFlakesAtTheNextFrame) {
    Fixture fx(SnowWidget{}, 400, 400);
    fx.state.update();
    fx.state.width = 100;
    fx.state.height = 100;
    std::vector<bool> outside;
    for (const SnowBall &f : fx.state.snowBalls) {
        // The margins make sure a marked flake is still outside once it has moved: drift is at
        // most 2 × 0.3 = 0.6 pixels a frame, and the fall only goes downwards.
        outside.push_back(f.x > 100 + f.radius + 1 || f.y > 100 + f.radius + 3);
    }
    // The small area is a sixteenth of the old one, so most flakes are outside; without this check
    // the loop below could pass having tested nothing.
    ASSERT_GT(std::count(outside.begin(), outside.end(), true), 50);

    fx.state.update();
    for (std::size_t i = 0; i < outside.size(); ++i) {
        const SnowBall &f = fx.state.snowBalls[i];
        if (outside[i]) {
            EXPECT_LT(f.x, 100) << i;
            // Negative x comes from indices divisible by 4, which subtract up to 10 from their
            // place.
            EXPECT_GE(f.x, -10) << i;
            EXPECT_LE(f.y, 0) << i;
            EXPECT_GE(f.y, -10) << i;
        }
    }
}

TEST(SnowWidgetStateTest, OnlyTheFourParametersCountAsAChange) {
    struct Case {
        const char *name;
        SnowWidget next;
        bool changed;
    };
    const SnowWidget base{};
    const Case cases[] = {
        {"same", base, false},
        {"colour", SnowWidget{100, 0.3, 4.0, Qt::white}, true},
        {"count", SnowWidget{101, 0.3, 4.0, base.snowColor}, true},
        {"speed", SnowWidget{100, 0.5, 4.0, base.snowColor}, true},
        {"radius", SnowWidget{100, 0.3, 3.0, base.snowColor}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture fx(base);
        fx.state.update();
        const std::vector<SnowBall> before = fx.state.snowBalls;
        // The first frame has to run before this, as a refresh has no flakes to change in an empty
        // list.
        EXPECT_EQ(fx.state.setWidget(c.next), c.changed);
        EXPECT_EQ(fx.state.widget(), c.next);
        if (!c.changed) {
            EXPECT_EQ(fx.state.snowBalls, before);
        }
    }
}

TEST(SnowWidgetStateTest, ColourChangeKeepsPlacesAndGivesNewRadiusAndDensity) {
    Fixture fx;
    fx.state.update();
    const std::vector<SnowBall> before = fx.state.snowBalls;
    const int drawn = fx.draws->count;
    // Two draws for each of the 100 flakes, radius then density. The count does not change, so no
    // flake is created and none of the values goes to a place. Radius becomes 2 + 0.5 × 4 = 4.
    fx.draws->script.assign(200, 0.5);

    ASSERT_TRUE(fx.state.setWidget(SnowWidget{100, 0.3, 4.0, Qt::white}));

    EXPECT_EQ(fx.draws->count - drawn, 200);
    ASSERT_EQ(fx.state.snowBalls.size(), 100u);
    for (std::size_t i = 0; i < before.size(); ++i) {
        const SnowBall &f = fx.state.snowBalls[i];
        EXPECT_EQ(f.x, before[i].x) << i;
        EXPECT_EQ(f.y, before[i].y) << i;
        EXPECT_NEAR(f.radius, 4.0, kEps) << i;
        // 0.5 x 0.3 = 0.15, below 3, so divided by 3.
        EXPECT_NEAR(f.density, 0.05, kEps) << i;
    }
}

TEST(SnowWidgetStateTest, CountChangeAddsAtTheEndAndRemovesFromTheFront) {
    struct Case {
        int to;
        std::size_t keptFrom;  // first flake of the old list still present
    };
    // Going from 100 to 60 erases the first 40, so old flake 40 becomes the new flake 0. Growing
    // to 150 keeps the old ones in front and appends 50.
    for (const Case c : {Case{150, 0}, Case{60, 40}, Case{100, 0}}) {
        SCOPED_TRACE(c.to);
        Fixture fx;
        fx.state.update();
        const std::vector<SnowBall> before = fx.state.snowBalls;
        SnowWidget next{};
        next.totalSnow = c.to;
        next.speed = 0.4;  // a change even when the count stays
        ASSERT_TRUE(fx.state.setWidget(next));

        ASSERT_EQ(fx.state.snowBalls.size(), static_cast<std::size_t>(c.to));
        const std::size_t kept = std::min<std::size_t>(c.to, before.size() - c.keptFrom);
        for (std::size_t i = 0; i < kept; ++i) {
            EXPECT_EQ(fx.state.snowBalls[i].x, before[c.keptFrom + i].x) << i;
            EXPECT_EQ(fx.state.snowBalls[i].y, before[c.keptFrom + i].y) << i;
        }
        // Appended flakes have not been through a frame yet, so they lie strictly inside the area
        // with no allowance for movement.
        for (std::size_t i = kept; i < fx.state.snowBalls.size(); ++i) {
            const SnowBall &f = fx.state.snowBalls[i];
            EXPECT_GE(f.x, 0) << i;
            EXPECT_LT(f.x, 200) << i;
            EXPECT_GE(f.y, 0) << i;
            EXPECT_LT(f.y, 100) << i;
            EXPECT_GE(f.radius, 2) << i;
            EXPECT_LT(f.radius, 6) << i;
            // New flakes keep the full density range of u × 0.4; the division by 3 applies to the
            // refreshed ones, which are handled before any are added.
            EXPECT_LT(f.density, 0.4) << i;
        }
        // A list of the wrong size would get a full set appended in each frame, so a count that
        // holds for two frames shows it was right.
        fx.state.update();
        fx.state.update();
        EXPECT_EQ(fx.state.snowBalls.size(), static_cast<std::size_t>(c.to));
    }
}

TEST(SnowWidgetStateTest, CountChangeBeforeTheFirstFrameLeavesTheCountToThatFrame) {
    // A new configuration can arrive between the first showing and the first
    // tick; the list must still end at the new count and stay there.
    for (const int to : {150, 40, 0}) {
        SCOPED_TRACE(to);
        Fixture fx;
        SnowWidget next{};
        next.totalSnow = to;
        // Answers true although there are no flakes to refresh: the result tells whether the
        // parameters differ.
        ASSERT_TRUE(fx.state.setWidget(next));
        EXPECT_TRUE(fx.state.snowBalls.empty());
        // Adding the difference early would show here: for 150 the list would start at 50, and the
        // first frame would bring it to 200. For 0 the empty list already has the right size, so
        // nothing is created.
        for (int frame = 0; frame < 3; ++frame) {
            fx.state.update();
            EXPECT_EQ(fx.state.snowBalls.size(), static_cast<std::size_t>(to));
        }
    }
}

}  // namespace
