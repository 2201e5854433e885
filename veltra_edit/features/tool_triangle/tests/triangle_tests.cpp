/*
 * Checks the triangle code without any widget: the solver's results for pairs of given measures,
 * the model's flags and notifications, the position type, the Triangle value and the number texts.
 * Each test builds its own model, so none depends on another's state. The solver cases are a table
 * run through one loop, which sets values and flags in the order a user would.
 */
#include "veltra_edit/features/tool_triangle/triangle_widget_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <unordered_set>

using namespace veltra_edit::triangle;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

struct Given {
    int side1 = -1;     // index of a given side, or -1
    double value1 = 0;
    int side2 = -1;     // second given side, or -1
    double value2 = 0;
    int angle = -1;     // index of a given angle, or -1
    double angleValue = 0;
};

// One row of the table: the measures given, then the three sides, the two angles and the verdict
// expected from them.
struct SolveCase {
    const char *name;
    Given given;
    double A, B, C, alpha, beta;
    bool invalid;
};

TEST(TriangleSolver, CasesOfTheSolver)
{
    // The rows show alpha as the angle whose tangent is B/A: sides 3 and 5 give B = 4 and alpha =
    // 53.13. At 0 or 90 degrees a side becomes 0 or infinite, and the row expects the invalid
    // verdict.
    const SolveCase cases[] = {
        {"A, B", {0, 20, 1, 20}, 20, 20, 28.284271247461902, 45, 45, false},
        {"A, C", {0, 3, 2, 5}, 3, 4, 5, 53.13010235415598, 36.86989764584402, false},
        {"C raised to A", {2, 5, 0, 20}, 20, 0, 20, 0, 90, true},
        {"B, alpha 90", {1, 10, -1, 0, 0, 90}, 0, 10, 10, 90, 0, true},
        {"B, alpha 0", {1, 10, -1, 0, 0, 0}, kInf, 10, kInf, 0, 90, true},
        {"A, alpha 90", {0, 10, -1, 0, 0, 90}, 10, kInf, kInf, 90, 0, true},
        {"C, alpha 30", {2, 10, -1, 0, 0, 30}, 8.660254037844387, 4.999999999999998, 10, 30, 60, false},
        {"B, beta 90", {1, 10, -1, 0, 1, 90}, kInf, 10, kInf, 0, 90, true},
        {"B, beta 0", {1, 10, -1, 0, 1, 0}, 0, 10, 10, 90, 0, true},
        {"A 0 and B", {0, 0, 1, 20}, 0, 20, 20, 90, 0, true},
        // Both legs 0: the quotient is 0/0; the angles must not become NaN.
        {"A 0 and B 0", {0, 0, 1, 0}, 0, 0, 0, 0, 0, true},
    };
    for (const SolveCase &c : cases) {
        SCOPED_TRACE(c.name);
        TriangleWidgetModel m;
        // Values first, then the flags, as a user types and then ticks.
        if (c.given.side1 >= 0) m.updateSideValue(c.given.side1, c.given.value1);
        if (c.given.side2 >= 0) m.updateSideValue(c.given.side2, c.given.value2);
        if (c.given.angle >= 0) m.updateAngleValue(c.given.angle, c.given.angleValue);
        if (c.given.side1 >= 0) m.updateSide(c.given.side1, true);
        if (c.given.side2 >= 0) m.updateSide(c.given.side2, true);
        if (c.given.angle >= 0) m.updateAngle(c.given.angle, true);
        // Sides are compared exactly, so 4.999999999999998 would not pass as 5. The angles below
        // get the few units in the last place that EXPECT_DOUBLE_EQ allows.
        EXPECT_EQ(m.sides()[0], c.A);
        EXPECT_EQ(m.sides()[1], c.B);
        EXPECT_EQ(m.sides()[2], c.C);
        EXPECT_DOUBLE_EQ(m.angles()[0], c.alpha);
        EXPECT_DOUBLE_EQ(m.angles()[1], c.beta);
        EXPECT_EQ(m.dataInvalid(), c.invalid);
        EXPECT_FALSE(m.dataMissing());
    }
}

TEST(TriangleSolver, FreshModelAndMissingData)
{
    TriangleWidgetModel m;
    EXPECT_EQ(m.type(), TriangleWidgetType::sizeAngle);
    EXPECT_TRUE(m.dataMissing());
    EXPECT_TRUE(m.dataInvalid());
    // With nothing given, the triangle is still drawn from the default legs of 20.
    EXPECT_EQ(m.triangle(), Triangle({0, 0}, {20, 0}, {0, 20}));
    EXPECT_TRUE(m.canCheckSide());
    EXPECT_TRUE(m.canCheckAngle());

    int notified = 0;
    m.addListener([&notified] { ++notified; });
    m.updateSide(0, true);
    // With a single measure the data count as missing, not invalid, and the sides keep their
    // defaults, although 20, 20, 20 is no right triangle.
    EXPECT_TRUE(m.dataMissing());
    EXPECT_FALSE(m.dataInvalid());
    EXPECT_EQ(m.sides(), (std::array<double, 3>{20, 20, 20}));
    EXPECT_EQ(m.angles(), (std::array<double, 2>{45, 45}));
    // One side given: a second side or an angle may still be given.
    EXPECT_TRUE(m.canCheckSide());
    m.updateAngle(0, true);
    EXPECT_FALSE(m.canCheckSide());
    EXPECT_FALSE(m.canCheckAngle());
    m.updateSide(3, true); // out of range: ignored
    // The side and the angle notified once each; the ignored index must not notify.
    EXPECT_EQ(notified, 2);
}

TEST(TriangleSolver, PointsAndTypeSwitch)
{
    TriangleWidgetModel m;
    m.setType(TriangleWidgetType::position);
    EXPECT_TRUE(m.dataInvalid()); // the start verdict stays until an edit
    EXPECT_EQ(m.triangle(), Triangle({0, 0}, {20, 0}, {0, 5}));
    // The arguments are point, axis and value: this sets x of the second point to 0, which puts it
    // on the first.
    m.updatePosition(1, 0, 0);
    EXPECT_TRUE(m.dataInvalid()); // P1 = P2
    m.updatePosition(1, 1, 3);
    EXPECT_FALSE(m.dataInvalid());
    // The points are now (0,0), (0,3) and (0,6).
    m.updatePosition(2, 1, 6); // three distinct points on one line are accepted
    EXPECT_FALSE(m.dataInvalid());
    m.setType(std::nullopt);
    EXPECT_EQ(m.type(), TriangleWidgetType::sizeAngle);
}

TEST(TriangleValue, DerivedValuesEqualityAndHash)
{
    const Triangle t({0, 0}, {3, 0}, {0, -4});
    EXPECT_EQ(t.adj(), 3);
    EXPECT_EQ(t.opp(), 4);
    EXPECT_EQ(t.hyp(), 5);
    EXPECT_EQ(t.min(), (Point{0, -4}));
    EXPECT_EQ(t.max(), (Point{3, 0}));
    EXPECT_EQ(t.invertY(), Triangle({0, 0}, {3, 0}, {0, 4}));

    // -0.0 equals 0.0 but has other bits. Equal triangles must hash alike, or the set lookup below
    // would miss.
    const Triangle negativeZero({-0.0, 0}, {3, -0.0}, {0, -4});
    EXPECT_EQ(t, negativeZero);
    EXPECT_EQ(std::hash<Triangle>{}(t), std::hash<Triangle>{}(negativeZero));
    std::unordered_set<Triangle> set{t};
    EXPECT_TRUE(set.contains(negativeZero));
    EXPECT_FALSE(t == Triangle({0, 0}, {0, -4}, {3, 0})); // order matters

    TriangleWidgetModel m;
    m.setType(static_cast<TriangleWidgetType>(7));
    EXPECT_THROW((void)m.triangle(), std::logic_error);
}

// At least one and at most three decimals are shown, so 0.0004 becomes "0.0". The largest double
// shows as infinity, and an integer gets no decimals.
TEST(TriangleNumberFormat, Texts)
{
    const NumberFormat f;
    struct Case {
        double value;
        QString text;
    } cases[] = {
        {kInf, QString(QChar(0x221E))},
        {std::numeric_limits<double>::max(), QString(QChar(0x221E))},
        {std::nan(""), "NaN"},
        {20, "20.0"},
        {28.28427, "28.284"},
        {0.0004, "0.0"},
        {1.2345, "1.235"},
        {-1.5, "-1.5"},
        {4.999999999999998, "5.0"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(f.format(c.value), c.text) << c.value;
    }
    EXPECT_EQ(f.format(std::int64_t{7}), QStringLiteral("7"));
}

} // namespace
