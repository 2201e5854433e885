#include "veltra_edit/features/tool_triangle/expression.h"
#include "veltra_edit/features/tool_triangle/triangle_feature.h"
#include "veltra_edit/features/tool_triangle/triangle_painter.h"
#include "veltra_edit/features/tool_triangle/triangle_widget.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoroTask>
#include <QImage>
#include <QLocale>
#include <QTest>

#include <cmath>

using namespace veltra_edit::triangle;

namespace {

void _type(CalcNumberInput *input, const QString &text) {
    input->setFocus();
    input->selectAll();
    QTest::keyClicks(input, text);
    emit input->editingFinished();
}

QStringList _values(const TriangleWidget &w) {
    QStringList out;
    for (int i = 0; i < 3; ++i) out << w.sideInput(i)->text();
    for (int i = 0; i < 2; ++i) out << w.angleInput(i)->text();
    return out;
}

}  // namespace

TEST(TriangleScreen, OpensWithNothingGivenAndEveryInputDisabled) {
    TriangleWidget w;
    EXPECT_EQ(w.typeBox()->currentText(), "Size / angle");
    EXPECT_EQ(_values(w).join(','), "20.0,20.0,20.0,45.0,45.0");
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(w.sideInput(i)->isEnabled());
    for (int i = 0; i < 2; ++i) EXPECT_FALSE(w.angleInput(i)->isEnabled());
    EXPECT_EQ(w.rightArea(), TriangleWidget::RightArea::dataMissing);
}

TEST(TriangleScreen, GivenMeasuresEnableOnlyWhatMayStillBeGiven) {
    TriangleWidget w;
    w.sideCheck(0)->click();
    w.sideCheck(1)->click();
    EXPECT_FALSE(w.sideCheck(2)->isEnabled());
    EXPECT_FALSE(w.angleCheck(0)->isEnabled());
    EXPECT_FALSE(w.angleCheck(1)->isEnabled());
    w.sideCheck(1)->click();  // untick B
    EXPECT_TRUE(w.sideCheck(2)->isEnabled());
    w.angleCheck(0)->click();  // A and α
    EXPECT_FALSE(w.sideCheck(1)->isEnabled());
    EXPECT_FALSE(w.sideCheck(2)->isEnabled());
    EXPECT_FALSE(w.angleCheck(1)->isEnabled());
    EXPECT_TRUE(w.angleCheck(0)->isEnabled());
}

TEST(TriangleScreen, ComputesAsTheUserTypesAndClampsTheHypotenuseToTheLeg) {
    TriangleWidget w;
    w.sideCheck(0)->click();
    w.sideCheck(2)->click();
    _type(w.sideInput(0), "3");
    _type(w.sideInput(2), "5");
    EXPECT_EQ(_values(w).join(','), "3.0,4.0,5.0,53.13,36.87");
    EXPECT_EQ(w.rightArea(), TriangleWidget::RightArea::figure);

    // An expression counts as its value; a text below the range is clamped
    // when the box is left.
    _type(w.sideInput(0), "2*10");
    EXPECT_EQ(w.model().sides()[0], 20);
    _type(w.sideInput(2), "5");
    EXPECT_EQ(w.sideInput(2)->text(), "20.0");
    EXPECT_EQ(w.model().sides()[2], 20);
    EXPECT_EQ(w.rightArea(), TriangleWidget::RightArea::dataInvalid);  // B = 0
}

TEST(TriangleScreen, PositionTypeShowsTheSidesAndFlagsCoincidentPoints) {
    TriangleWidget w;
    w.typeBox()->setCurrentIndex(0);
    emit w.typeBox()->activated(0);
    EXPECT_EQ(w.rightArea(), TriangleWidget::RightArea::dataInvalid);  // until a point is edited
    EXPECT_EQ(w.sidesTable().join(','), "A: 20.000,B: 5.000,C: 20.616");
    _type(w.pointInput(2, 1), "6");
    EXPECT_EQ(w.rightArea(), TriangleWidget::RightArea::figure);
    _type(w.pointInput(1, 0), "0");  // P2 = P1
    EXPECT_EQ(w.rightArea(), TriangleWidget::RightArea::dataInvalid);
    // Three distinct points on one line are drawn.
    _type(w.pointInput(1, 0), "4");
    _type(w.pointInput(2, 1), "0");
    _type(w.pointInput(2, 0), "9");
    EXPECT_EQ(w.rightArea(), TriangleWidget::RightArea::figure);
}

TEST(TriangleScreen, AnglesStayWithinZeroToNinety) {
    TriangleWidget w;
    w.angleCheck(0)->click();
    _type(w.angleInput(0), "120");
    EXPECT_EQ(w.model().angles()[0], 90);
    _type(w.angleInput(0), "-5");
    EXPECT_EQ(w.model().angles()[0], 0);
    _type(w.angleInput(0), "word");  // unreadable: kept as typed, shown as an error
    EXPECT_EQ(w.angleInput(0)->text(), "word");
    EXPECT_TRUE(w.angleInput(0)->unreadable());
    EXPECT_EQ(w.model().angles()[0], 0);
}

// What a machinist types under the program's number format (fr_CH) and two
// others: a point and a comma both read as the decimal point; a text that
// does not read is neither dropped nor put back, it stays with its error
// until it reads again, and the model keeps its value meanwhile.
TEST(TriangleScreen, TypedNumbersReadWithPointOrCommaOrStayAsAnError) {
    struct Case {
        const char *locale;
        const char *typed;
        std::optional<double> side;  // none: unreadable
    };
    const std::vector<Case> cases = {
        {"fr_CH", "12.5", 12.5}, {"fr_CH", "12,5", 12.5}, {"de_DE", "12.5", 12.5}, {"de_DE", "12,5", 12.5},
        {"en_US", "12.5", 12.5}, {"en_US", "12,5", 12.5}, {"fr_CH", "25/2", 12.5}, {"fr_CH", "12.5.3", {}},
        {"fr_CH", "1O", {}},     {"de_DE", "12;5", {}},   {"fr_CH", "0/0", {}},
    };
    const QLocale before;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.typed);
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        TriangleWidget w;
        w.sideCheck(0)->click();
        _type(w.sideInput(0), "3");
        _type(w.sideInput(0), QString::fromLatin1(c.typed));
        if (c.side) {
            EXPECT_DOUBLE_EQ(w.model().sides()[0], *c.side);
            EXPECT_FALSE(w.sideInput(0)->unreadable());
            EXPECT_EQ(w.sideInput(0)->text(), "12.5") << "shown formatted once finished";
            continue;
        }
        EXPECT_DOUBLE_EQ(w.model().sides()[0], 3) << "nothing reaches the model";
        EXPECT_EQ(w.sideInput(0)->text(), QString::fromLatin1(c.typed)) << "no character is dropped";
        EXPECT_TRUE(w.sideInput(0)->unreadable());
        EXPECT_FALSE(w.sideInput(0)->toolTip().isEmpty());
        // Another measure changes the model, which notifies: the text stays.
        w.sideCheck(1)->click();
        _type(w.sideInput(1), "4");
        EXPECT_EQ(w.sideInput(0)->text(), QString::fromLatin1(c.typed));
        // Typing a number again clears the error.
        _type(w.sideInput(0), "6");
        EXPECT_FALSE(w.sideInput(0)->unreadable());
        EXPECT_DOUBLE_EQ(w.model().sides()[0], 6);
    }
    QLocale::setDefault(before);
}

TEST(TriangleExpression, ReadsNumbersAndArithmetic) {
    const struct {
        const char *text;
        std::optional<double> value;
    } cases[] = {
        {"5", 5},     {"2,5", 2.5},  {" 1 + 2 * 3 ", 7}, {"(1+2)*3", 9}, {"-4/2", -2}, {"--3", 3},
        {"", {}},     {"abc", {}},   {"1+", {}},         {"(1", {}},     {"1..2", {}}, {"2 3", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(evaluateExpression(QString::fromUtf8(c.text)), c.value);
    }
    EXPECT_TRUE(std::isinf(*evaluateExpression("1/0")));
}

TEST(TrianglePainterTest, WorkedExampleOnA600By400Area) {
    const Triangle model({0, 0}, {4, 0}, {0, 3});
    TrianglePainter painter(model.invertY(), TriangleWidgetType::position, false);
    const auto fit = painter.fit({600, 400});
    EXPECT_DOUBLE_EQ(fit.s, 100);
    EXPECT_DOUBLE_EQ(fit.ox, 100);
    EXPECT_DOUBLE_EQ(fit.oy, 350);
    const auto labels = painter.labels({600, 400});
    ASSERT_EQ(labels.size(), 6u);
    const struct {
        const char *text;
        double x, y;
    } want[] = {{"Side A", 300, 375},          {"Side C", 315, 180},         {"Side B", 75, 200},
                {"Angle α", 518.97, 356.32}, {"Angle β", 91.06, 32.11}, {"Angle γ", 116, 362}};
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(want[i].text);
        EXPECT_EQ(labels[i].text, QString::fromUtf8(want[i].text));
        EXPECT_NEAR(labels[i].anchor.x(), want[i].x, 0.01);
        EXPECT_NEAR(labels[i].anchor.y(), want[i].y, 0.01);
    }
    // No γ in the sizeAngle type.
    EXPECT_EQ(TrianglePainter(model.invertY(), TriangleWidgetType::sizeAngle, false).labels({600, 400}).size(), 5u);
}

TEST(TrianglePainterTest, DegenerateShapesStayFinite) {
    // On one horizontal line: the scale comes from the width, the segment in
    // the vertical middle.
    TrianglePainter line(Triangle({0, 0}, {4, 0}, {10, 0}), TriangleWidgetType::position, false);
    const auto fit = line.fit({600, 400});
    EXPECT_DOUBLE_EQ(fit.s, 50);
    EXPECT_DOUBLE_EQ(line.toCanvas({0, 0}, fit).y(), 200);
    // Vertex between the other two: the angle label sits on the vertex.
    const auto labels = line.labels({600, 400});
    EXPECT_EQ(labels[3].anchor, line.toCanvas({4, 0}, fit));
    // γ with a at the middle of b and c: on the point, not NaN.
    TrianglePainter middle(Triangle({5, 0}, {0, 0}, {10, 0}), TriangleWidgetType::position, false);
    const auto gamma = middle.labels({600, 400}).back().anchor;
    EXPECT_FALSE(std::isnan(gamma.x()) || std::isnan(gamma.y()));
    EXPECT_EQ(normalize({0, 0}), QPointF(0, 0));
}

TEST(TrianglePainterTest, DrawsTheOutlineInBlueAndRepaintsOnlyForAnotherTriangle) {
    const Triangle tri = Triangle({0, 0}, {4, 0}, {0, 3}).invertY();
    TrianglePainter dark(tri, TriangleWidgetType::sizeAngle, true);
    QImage image(600, 400, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        dark.paint(p, image.size());
    }
    EXPECT_EQ(image.pixelColor(300, 350).rgb(), TrianglePainter::outlineColor().rgb());  // on a–b
    EXPECT_EQ(image.pixelColor(100, 200).rgb(), TrianglePainter::outlineColor().rgb());  // on a–c
    EXPECT_EQ(image.pixelColor(250, 250).alpha(), 0);                                     // inside: not filled
    EXPECT_EQ(dark.textColor(), QColor(Qt::white));

    EXPECT_FALSE(TrianglePainter(tri, TriangleWidgetType::position, false).shouldRepaint(dark));
    const Triangle swapped(tri.b(), tri.a(), tri.c());
    EXPECT_TRUE(TrianglePainter(swapped, TriangleWidgetType::sizeAngle, true).shouldRepaint(dark));
}

TEST(TriangleFeatureTest, EntryFollowsTheDialog) {
    ToolTriangleFeature feature;  // no window: the dialog completes at once
    int notices = 0;
    feature.addMenuListener([&] { ++notices; });
    EXPECT_EQ(feature.menuTools()[0]->label(), "Triangle");
    QCoro::waitFor(feature.calculateTriangle());
    EXPECT_EQ(notices, 2);
    EXPECT_TRUE(feature.menuTools()[0]->enabled());
}
