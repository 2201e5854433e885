#include "veltra_edit/features/snowfall/snow_layer.h"
#include "veltra_edit/features/snowfall/snow_painter.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTest>

namespace {

// Generous: the tests run offscreen under sanitizers on a loaded machine.
constexpr int kWatchdogMs = 15000;

struct Page {
    QWidget page;
    SnowLayer *layer;

    Page() : layer(new SnowLayer(SnowWidget{}, &page)) {
        page.resize(400, 300);
        layer->setGeometry(0, 0, 400, 300);
    }

    // Waits until `frames` more frames have run.
    bool waitFrames(int frames) {
        const double target = layer->state().angle + frames * 0.01 - 1e-9;
        return QTest::qWaitFor([&] { return layer->state().angle >= target; }, kWatchdogMs);
    }
};

TEST(SnowLayerTest, TicksWhileShownAndPausesWithItsWindow) {
    Page p;
    EXPECT_FALSE(p.layer->isTicking()) << "no clock before the first showing";
    p.page.show();
    ASSERT_TRUE(p.waitFrames(3));
    EXPECT_TRUE(p.layer->isTicking());
    EXPECT_EQ(p.layer->state().snowBalls.size(), 100u);
    EXPECT_EQ(p.layer->state().width, 400);
    EXPECT_EQ(p.layer->state().height, 300);

    p.page.hide();
    EXPECT_FALSE(p.layer->isTicking());
    const double angle = p.layer->state().angle;
    QTest::qWait(300);
    EXPECT_EQ(p.layer->state().angle, angle);
    EXPECT_EQ(p.layer->state().snowBalls.size(), 100u) << "hidden with its window is not removed";

    p.page.show();
    ASSERT_TRUE(p.waitFrames(2)) << "the next paint resumes the clock";
    EXPECT_TRUE(p.layer->isTicking());
}

TEST(SnowLayerTest, RemovedAndShownAgainStartsAnew) {
    // Removal is the layer itself being hidden, whether or not its window is
    // on screen at that moment.
    for (const bool whilePageHidden : {false, true}) {
        SCOPED_TRACE(whilePageHidden);
        Page p;
        p.page.show();
        ASSERT_TRUE(p.waitFrames(2));
        const std::vector<SnowBall> before = p.layer->state().snowBalls;

        if (whilePageHidden) {
            p.page.hide();
        }
        p.layer->hide();
        EXPECT_FALSE(p.layer->isTicking());
        EXPECT_TRUE(p.layer->state().snowBalls.empty());
        EXPECT_EQ(p.layer->state().angle, 0);

        p.page.show();
        p.layer->show();
        ASSERT_TRUE(p.waitFrames(1));
        const std::vector<SnowBall> &after = p.layer->state().snowBalls;
        ASSERT_EQ(after.size(), 100u);
        int samePlace = 0;
        for (std::size_t i = 0; i < after.size(); ++i) {
            samePlace += after[i].x == before[i].x && after[i].y == before[i].y;
        }
        EXPECT_EQ(samePlace, 0) << "new random places after a fresh start";
    }
}

TEST(SnowLayerTest, NewConfigurationAppliesWhileRunning) {
    Page p;
    p.page.show();
    ASSERT_TRUE(p.waitFrames(1));
    SnowWidget more{};
    more.totalSnow = 150;
    p.layer->setConfig(more);
    EXPECT_EQ(p.layer->state().snowBalls.size(), 150u);
    ASSERT_TRUE(p.waitFrames(2));
    EXPECT_EQ(p.layer->state().snowBalls.size(), 150u);
    EXPECT_EQ(p.layer->config(), more);
}

TEST(SnowLayerTest, PaintsNothingButFlakes) {
    // Not shown, so no flakes: what the page behind has drawn stays as it was.
    SnowLayer layer(SnowWidget{});
    layer.resize(60, 40);
    QImage image(60, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(10, 20, 30));
    const QImage background = image.copy();
    layer.render(&image);
    EXPECT_EQ(image, background);
}

TEST(SnowPainterTest, FlakesTakeTheMirroredDiagonalGradient) {
    // Along the diagonal the gradient runs from the full colour at (-15,-15)
    // to 0.6 opacity at (15,15) and mirrors back to full at (45,45).
    struct Case {
        double at;
        int alpha;
    };
    const Case cases[] = {{-15, 255}, {0, 204}, {15, 153}, {30, 204}, {45, 255}};
    std::vector<SnowBall> balls;
    for (const Case &c : cases) {
        balls.push_back(SnowBall{c.at, c.at, 3, 0});
    }
    const QColor snow = QColor::fromRgba(0xFFAAA9A9);
    SnowPainter painter(balls, snow);
    EXPECT_TRUE(painter.shouldRepaint());

    QImage image(80, 80, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.translate(20, 20);  // keep the flakes at negative places on the image
    painter.paint(p);
    p.end();

    for (const Case &c : cases) {
        SCOPED_TRACE(c.at);
        const QColor px = image.pixelColor(int(c.at) + 20, int(c.at) + 20);
        EXPECT_NEAR(px.alpha(), c.alpha, 4);
        EXPECT_EQ(px.red(), snow.red());
        EXPECT_EQ(px.green(), snow.green());
        EXPECT_EQ(px.blue(), snow.blue());
    }
    EXPECT_EQ(image.pixelColor(75, 5).alpha(), 0) << "nothing outside the flakes";
    // Antialiased rim: partly covered pixels on a circle's edge.
    const QColor rim = image.pixelColor(20 + 45 + 2, 20 + 45 + 2);
    EXPECT_GT(rim.alpha(), 0);
    EXPECT_LT(rim.alpha(), 255);
}

}  // namespace
