#include "veltra_edit/features/simulation/drawing.h"

#include "gcode/milling_machine.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace veltra_edit::simulation;

namespace {

// The moves of a small program, drawn at 10 px/mm with the origin at
// (50, 250): the rapid move runs along the row y = 250, the feed move up
// the column x = 150, the arc around (0, 10) from (10, 10) to (0, 20).
struct Geometry : ::testing::Test {
    ::gcode::ProgramMap map;
    DrawSettings settings;
    const QSize size{300, 300};

    void SetUp() override {
        ::gcode::MillingMachine machine(::gcode::MillingParam{});
        ::gcode::Program program;
        program.lines = QStringList{"G0 X0 Y0", "G0 X10 Y0", "G1 X10 Y10 F100", "G3 X0 Y20 R10", "(end)"};
        map = machine.executeProgramMap(program);
        settings.path = ToolPath::build(map);
        settings.filters = defaultFilters();
        settings.filters[Tovel2FilterType::axis] = false;
        settings.filters[Tovel2FilterType::selection] = false;
        settings.view = ViewTransform{QPointF(50, 250), 1, false, false};
        settings.activeRange = {4, 4};
    }
    QImage path() const { return Drawing::renderPath(settings, size); }
    QImage live() const {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        Drawing::paintLive(painter, settings, size);
        return image;
    }
};

// Opaque pixels are compared exactly; anti-aliased ones by their hue.
::testing::AssertionResult isColor(const QImage &image, int x, int y, QRgb expected) {
    const QRgb got = image.pixel(x, y);
    if (got == expected) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << std::hex << got << ", not "
                                         << expected;
}

bool isClear(const QImage &image, int x, int y) { return qAlpha(image.pixel(x, y)) == 0; }

}  // namespace

TEST_F(Geometry, MovesLandOnTheirPixelsInTheirColours) {
    const QImage image = path();
    EXPECT_TRUE(isColor(image, 100, 249, colors::rapid));
    EXPECT_TRUE(isColor(image, 100, 250, colors::rapid));
    EXPECT_TRUE(isColor(image, 149, 200, colors::feed));
    EXPECT_TRUE(isColor(image, 150, 200, colors::feed));
    // The arc's middle (10 cos 45°, 10 + 10 sin 45°) at about (120.7, 79.3),
    // mostly covered by the 2-pixel stroke.
    const QColor arc = QColor::fromRgba(image.pixel(120, 79));
    EXPECT_GT(arc.alpha(), 100);
    EXPECT_LT(arc.red(), 40);
    // Inside the arc and beside the lines: nothing.
    EXPECT_TRUE(isClear(image, 100, 150));
    EXPECT_TRUE(isClear(image, 100, 245));
    // The first move, from the start position, is not drawn: (0, 0) is
    // where the rapid starts, so nothing lies left of it.
    EXPECT_TRUE(isClear(image, 40, 250));
}

TEST_F(Geometry, FiltersAndInversionsMoveOrHideTheMoves) {
    settings.filters[Tovel2FilterType::fast] = false;
    QImage image = path();
    EXPECT_TRUE(isClear(image, 100, 249));
    EXPECT_TRUE(isColor(image, 150, 200, colors::feed));

    settings.filters = defaultFilters();
    settings.filters[Tovel2FilterType::axis] = false;
    settings.filters[Tovel2FilterType::mill] = false;
    image = path();
    EXPECT_TRUE(isColor(image, 100, 249, colors::rapid));
    EXPECT_TRUE(isClear(image, 150, 200));

    settings.filters[Tovel2FilterType::mill] = true;
    settings.view = ViewTransform{QPointF(250, 250), 1, true, false};
    image = path();
    EXPECT_TRUE(isColor(image, 200, 249, colors::rapid));
    EXPECT_TRUE(isColor(image, 150, 200, colors::feed));
    settings.view = ViewTransform{QPointF(50, 50), 1, false, true};
    image = path();
    EXPECT_TRUE(isColor(image, 100, 50, colors::rapid));
    EXPECT_TRUE(isColor(image, 150, 100, colors::feed));
}

TEST_F(Geometry, TheActiveRangeHoverAndSelectionPaintOverThePath) {
    settings.activeRange = {2, 2};
    settings.filters[Tovel2FilterType::selection] = true;
    QImage image = live();
    EXPECT_TRUE(isColor(image, 148, 200, colors::highlighted));  // 4 pixels wide
    EXPECT_TRUE(isColor(image, 151, 200, colors::highlighted));
    EXPECT_TRUE(isClear(image, 100, 249));

    settings.selectedHits = std::vector<int>{2};
    EXPECT_TRUE(isColor(live(), 150, 200, colors::selected));
    settings.hoveredHits = std::vector<int>{2};
    EXPECT_TRUE(isColor(live(), 150, 200, colors::hovered));

    // Only the selection: the path layer is empty, the range still shows.
    settings.onlySelection = true;
    settings.filters[Tovel2FilterType::selection] = false;
    settings.hoveredHits.reset();
    settings.selectedHits.reset();
    EXPECT_TRUE(isClear(path(), 150, 200));
    EXPECT_TRUE(isColor(live(), 150, 200, colors::highlighted));
}

TEST_F(Geometry, TheToolStandsAtItsPoint) {
    settings.tool = QPointF(10, 10);
    settings.toolDiameter = 4;  // 20 pixels across at zoom 1
    const QImage image = live();
    EXPECT_GT(qAlpha(image.pixel(150, 150 - 20)), 0);
    EXPECT_GT(qAlpha(image.pixel(150 + 20, 150)), 0);
    EXPECT_TRUE(isClear(image, 150 + 26, 150));
}

TEST(LevelOfDetail, ACoarseLevelKeepsTheShapeWithFewerPoints) {
    ::gcode::MillingMachine machine(::gcode::MillingParam{});
    ::gcode::Program program;
    program.lines << "G0 X0 Y0" << "G1 F1000";
    // A zigzag of 0.01 mm teeth along a 100 mm line.
    for (int i = 0; i < 20000; ++i)
        program.lines << QStringLiteral("G1 X%1 Y%2").arg(i * 0.005).arg(i % 2 ? 0.01 : 0.0);
    const auto map = machine.executeProgramMap(program);
    const auto path = ToolPath::build(map);
    const auto &full = path->vertices();
    const auto &coarse = path->levelOfDetail(0.05);
    EXPECT_LT(coarse.size(), full.size() / 4);
    EXPECT_EQ(coarse.front().x, full.front().x);
    EXPECT_EQ(coarse.back().x, full.back().x);
    EXPECT_EQ(&path->levelOfDetail(0.05), &coarse);  // made once
    EXPECT_EQ(&path->levelOfDetail(0.0001), &full);
    // Every point of the full path stays within the tolerance of the
    // simplified one (checked against the nearest kept pieces).
    size_t k = 1;
    for (const PathVertex &v : full) {
        while (k + 1 < coarse.size() && coarse[k].x < v.x) ++k;
        const double d = distancePointToLine(QPointF(v.x, v.y), QPointF(coarse[k - 1].x, coarse[k - 1].y),
                                             QPointF(coarse[k].x, coarse[k].y));
        ASSERT_LE(d, 0.05 + 1e-6) << v.x;
    }
}

// A CAM program goes round the same contour level after level: the picture
// of many passes is the picture of one, not a pile of strokes whose
// anti-aliased edges darken with every pass; a pass of the other colour in
// between still shows where the next pass covers it again.
TEST(Overdraw, PassesOverPixelsAlreadyDrawnInTheirColourAreLeftOut) {
    // A ring of radius 10 mm around the origin, starting at (10, 0).
    const auto ring = [](QStringList &lines) {
        for (int k = 1; k <= 360; ++k)
            lines << QStringLiteral("G1 X%1 Y%2")
                         .arg(10 * std::cos(k * M_PI / 180), 0, 'f', 4)
                         .arg(10 * std::sin(k * M_PI / 180), 0, 'f', 4);
    };
    const auto picture = [&](int passes, bool rapidAcross) {
        ::gcode::Program program;
        program.lines << "G0 X10 Y0" << "G1 F100";
        for (int pass = 0; pass < passes; ++pass) {
            if (pass > 0 && rapidAcross) program.lines << "G0 X-12 Y0" << "G0 X10 Y0";
            ring(program.lines);
        }
        ::gcode::MillingMachine machine(::gcode::MillingParam{});
        const auto map = machine.executeProgramMap(program);
        DrawSettings s;
        s.path = ToolPath::build(map);
        s.filters = defaultFilters();
        s.view = ViewTransform{QPointF(150, 150), 1, false, false};
        return Drawing::renderPath(s, QSize(300, 300));
    };
    const QImage once = picture(1, false);
    const QImage often = picture(10, false);
    int painted = 0, darker = 0;
    for (int y = 0; y < 300; ++y) {
        for (int x = 0; x < 300; ++x) {
            const int a = qAlpha(once.pixel(x, y)), b = qAlpha(often.pixel(x, y));
            ASSERT_EQ(a == 0, b == 0) << "pixel " << x << ", " << y;
            painted += a > 0;
            darker += b - a > 16;
        }
    }
    ASSERT_GT(painted, 1000);
    // Ten strokes over an edge pixel of a third would leave it nearly opaque.
    EXPECT_LT(darker, painted / 100);

    // Where the rapid crossed the ring, the ring's next pass paints over it.
    const QImage crossed = picture(2, true);
    for (int y : {149, 150}) {
        EXPECT_TRUE(isColor(crossed, 49, y, colors::feed)) << y;  // (-10, 0) mm
        EXPECT_TRUE(isColor(crossed, 50, y, colors::feed)) << y;
        EXPECT_TRUE(isColor(crossed, 40, y, colors::rapid)) << y;  // (-11, 0) mm, beyond the ring
    }
}
