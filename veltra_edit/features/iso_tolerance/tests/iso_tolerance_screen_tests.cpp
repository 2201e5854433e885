/*
 * Checks the tolerance screen from the diagram's geometry up to the menu entry. The diagram tests
 * call the painter's static measures directly, then render into an off-screen image and probe
 * single pixels. The widget test sets the input's text and reads message, title and lines straight
 * afterwards, so it relies on the screen updating within setText. The last test opens the dialog
 * through the feature and counts the notices its menu listener gets.
 */
#include "veltra_edit/features/iso_tolerance/iso_tolerance_widget.h"
#include "veltra_edit/features/iso_tolerance/tolerance_diagram.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QCoroTask>
#include <QImage>
#include <QLineEdit>
#include <QToolButton>

using namespace veltra_edit::iso_tolerance;

namespace {
void _expectRect(const QRectF &r, double l, double t, double rr, double b) {
    EXPECT_NEAR(r.left(), l, 0.01);
    EXPECT_NEAR(r.top(), t, 0.01);
    EXPECT_NEAR(r.right(), rr, 0.01);
    EXPECT_NEAR(r.bottom(), b, 0.01);
}
}  // namespace

TEST(ToleranceDiagramTest, ZonesOfTheCalculatorsArea) {
    // The shorter side S is 159.375 here, so the margin is 0.06 * S = 9.56. That puts the shaft's
    // left edge at 15 + 9.56 = 24.56 and the upper wall's top at 9.56 - 25 = -15.44, above the
    // area.
    const auto f = TolerancePainter::figures({255, 159.375});
    {
        SCOPED_TRACE("shaft");
        _expectRect(f.shaft, 24.56, 62.95, 126.56, 107.58);
    }
    {
        SCOPED_TRACE("upper wall");
        _expectRect(f.upperWall, 158.10, -15.44, 239.70, 59.47);
    }
    {
        SCOPED_TRACE("hole");
        _expectRect(f.hole, 158.10, 58.97, 239.70, 109.97);
    }
    {
        SCOPED_TRACE("lower wall");
        _expectRect(f.lowerWall, 158.10, 109.97, 239.70, 184.88);
    }
    EXPECT_NEAR(f.centreLine.y1(), 86.06, 0.01);
    EXPECT_NEAR(f.centreLine.x1(), 9.56, 0.01);
    EXPECT_NEAR(f.centreLine.x2(), 245.44, 0.01);
    EXPECT_NEAR(f.outlineWidth, 2.87, 0.01);
    EXPECT_NEAR(f.hatchWidth, 1.43, 0.01);
    EXPECT_NEAR(f.shaftFont, 14.34, 0.01);
    EXPECT_NEAR(f.boreFont, 13.55, 0.01);

    const auto hatch = TolerancePainter::hatchLines(f.upperWall);
    // Strokes lie 0.09 * 74.91 = 6.74 apart over a run of 81.60 + 74.91 = 156.51 pixels, which
    // gives 24. The assertion stops the test before the indexing below if there are fewer.
    ASSERT_EQ(hatch.size(), 24u);
    EXPECT_NEAR(hatch[0].x1() - hatch[1].x1(), 6.74, 0.01);
    const auto dashes = TolerancePainter::dashes(f.centreLine.p1(), f.centreLine.p2(), 2.3 * f.outlineWidth,
                                                 1.5 * f.outlineWidth);
    // A dash and its gap take 6.60 + 4.30 = 10.90 of the 235.88 pixel line, so the 22nd dash
    // starts at 228.93 and a 23rd would start past the end.
    ASSERT_EQ(dashes.size(), 22u);
    EXPECT_NEAR(dashes[0].length(), 6.60, 0.01);
    EXPECT_NEAR(dashes[1].x1() - dashes[0].x2(), 4.30, 0.01);
    EXPECT_LE(dashes.back().x2(), f.centreLine.x2() + 1e-9);  // never past the end
}

TEST(ToleranceDiagramTest, AnotherSizeScalesAllButTheFixedOffsets) {
    const auto small = TolerancePainter::figures({255, 159.375});
    const auto large = TolerancePainter::figures({510, 318.75});
    EXPECT_NEAR(large.hole.width(), 2 * small.hole.width(), 1e-9);
    // Taking off the fixed 15 leaves the margin alone, and only that part doubles with the area.
    EXPECT_NEAR(large.shaft.left() - 15, 2 * (small.shaft.left() - 15), 1e-9);
    EXPECT_TRUE(TolerancePainter::dashes({0, 0}, {0, 0}, 1, 1).empty());
}

TEST(ToleranceDiagramTest, PaintsTheThemesColours) {
    TolerancePainter::Colors c{Qt::black, Qt::red, Qt::green, Qt::blue, Qt::transparent, Qt::yellow, Qt::yellow};
    TolerancePainter painter(c);
    QImage image(255, 160, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image's pixels are read.
        QPainter p(&image);
        painter.paint(p, {255, 159.375});
    }
    EXPECT_EQ(image.pixelColor(40, 70).rgb(), QColor(Qt::red).rgb());  // inside the shaft
    EXPECT_EQ(image.pixelColor(170, 100).alpha(), 0);  // the hole stays empty (off the line and the word)
    EXPECT_FALSE(painter.shouldRepaint(TolerancePainter(c)));
}

TEST(IsoToleranceScreen, ShowsTheMessageOrTheResultWithTheDiagram) {
    IsoToleranceWidget w;
    EXPECT_EQ(w.shownMessage(), "Insert a value");
    EXPECT_FALSE(w.resultShown());

    // The second and third inputs have the right form but name no code in the tables. ZC11 is a
    // bore code whose ranges end at 500, so 3150 fails on the diameter instead.
    const struct {
        const char *input, *message;
    } rejects[] = {{"abc", "Invalid format. Ex: 12h7, 20A13"},
                   {"25Hh7", "Code Hh7 is unknown."},
                   {"25Q7", "Code Q7 is unknown."},
                   {"3150ZC11", "The diameter is too large"},
                   {"  ", "Insert a value"}};
    for (const auto &r : rejects) {
        SCOPED_TRACE(r.input);
        w.input()->setText(QString::fromUtf8(r.input));
        EXPECT_EQ(w.shownMessage(), QString::fromUtf8(r.message));
        EXPECT_FALSE(w.resultShown());
    }

    w.input()->setText("25H7");
    // 25 falls in the range up to 30, where H7 is 21 and 0 thousandths of a millimetre: limits
    // 25.021 and 25, midpoint 25.0105.
    ASSERT_TRUE(w.resultShown());
    EXPECT_EQ(w.shownTitle(), "Bore");
    QStringList shown;
    for (auto *l : w.lines()) shown << l->label() + l->value();
    EXPECT_EQ(shown.join('|'), "Upper limit: 0.021|Lower limit: 0|Max diameter: 25.021|Min diameter: 25|"
                               "Tolerance center: 25.0105");

    // Only the letter's case differs from the bore above, and it alone selects the shaft table.
    w.input()->setText("25h7");
    EXPECT_EQ(w.shownTitle(), "Shaft");
    ToleranceLine *lower = w.lines()[1];
    lower->setHovered(true);
    lower->copyButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "-0.021");
}

TEST(IsoToleranceFeatureTest, EntryFollowsTheDialog) {
    IsoToleranceFeature feature;  // no window: completes at once
    int notices = 0;
    feature.addMenuListener([&] { ++notices; });
    ASSERT_EQ(feature.menuTools().size(), 1u);
    EXPECT_EQ(feature.menuTools()[0]->label(), "ISO tolerances");
    EXPECT_TRUE(feature.menuTools()[0]->icon().has_value());
    QCoro::waitFor(feature.openIsoToleranceDialog());
    // One run of the dialog notifies the listener twice and leaves the feature closed.
    EXPECT_EQ(notices, 2);
    EXPECT_FALSE(feature.isOpen());
}
