#include "veltraui/icons/veltra_icons.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace veltraui;

namespace {
// Coverage in pixels' worth (an edge pixel counts by its alpha) of the
// pixels whose colour is `colour`, the opacity aside.
double _pixelsOf(const QImage &image, const QColor &colour) {
    double n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > 0 && c.rgb() == colour.rgb()) n += c.alphaF();
        }
    return n;
}
}  // namespace

TEST(VeltraIconsTest, IsoToleranceGlyphFillsItsEmSquareInTheGivenColour) {
    const QPainterPath path = veltraIconPath(veltraGlyph::isoTolerance);
    ASSERT_FALSE(path.isEmpty());
    const QRectF box = path.boundingRect();
    EXPECT_GE(box.left(), 0);
    EXPECT_GE(box.top(), 0);
    EXPECT_LE(box.right(), 1024);
    EXPECT_LE(box.bottom(), 1024);
    // Wide and tall enough to read as an icon, not a speck.
    EXPECT_GT(box.width(), 800);
    EXPECT_GT(box.height(), 600);

    // Same shape at two sizes and in two colours: only the colour differs,
    // and the larger one has proportionally more ink (vector, not scaled up).
    const QImage small = veltraIconPixmap(veltraGlyph::isoTolerance, Qt::red, 32).toImage();
    const QImage large = veltraIconPixmap(veltraGlyph::isoTolerance, Qt::blue, 128).toImage();
    const double inkSmall = _pixelsOf(small, Qt::red);
    const double inkLarge = _pixelsOf(large, Qt::blue);
    EXPECT_GT(inkSmall, 100);
    EXPECT_NEAR(inkLarge / inkSmall, 16.0, 1.5);
    EXPECT_EQ(_pixelsOf(small, Qt::blue), 0);
}

TEST(VeltraIconsTest, UnknownCodePointGivesATransparentSquare) {
    EXPECT_TRUE(veltraIconPath(0xE901).isEmpty());
    const QImage image = veltraIconPixmap(0xE901, Qt::black, 16).toImage();
    EXPECT_EQ(image.size().width(), image.size().height());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ASSERT_EQ(image.pixelColor(x, y).alpha(), 0);
}
