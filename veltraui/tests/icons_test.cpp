#include "veltraui/icons/icons.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace veltraui;

namespace {
QByteArray encoded(const QImage &image, const char *format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}
}  // namespace

TEST(PngPixmapTest, ReadsPngAndNothingElse) {
    QImage image(7, 3, QImage::Format_ARGB32);
    image.fill(QColor(10, 20, 30));
    const QByteArray png = encoded(image, "PNG");
    const QPixmap read = pngPixmap(png);
    ASSERT_FALSE(read.isNull());
    EXPECT_EQ(read.size(), QSize(7, 3));
    EXPECT_EQ(read.toImage().pixelColor(6, 2), QColor(10, 20, 30));

    // Another format, a cut-off file and no bytes at all give a null pixmap,
    // never a guess.
    EXPECT_TRUE(pngPixmap(encoded(image, "BMP")).isNull());
    EXPECT_TRUE(pngPixmap(png.left(png.size() / 2)).isNull());
    EXPECT_TRUE(pngPixmap(QByteArray()).isNull());

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("logo.png"));
    ASSERT_TRUE(image.save(path, "PNG"));
    EXPECT_EQ(pngPixmapFromFile(path).size(), QSize(7, 3));
    EXPECT_TRUE(pngPixmapFromFile(dir.filePath(QStringLiteral("missing.png"))).isNull());
}

namespace {
// The colour of the glyph's most covered pixel: where the shape is, the
// pixmap shows the colour it was drawn in.
QColor inkOf(const QPixmap &pixmap) {
    const QImage image = pixmap.toImage();
    QColor ink(0, 0, 0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (const QColor c = image.pixelColor(x, y); c.alpha() > ink.alpha()) ink = c;
    return ink;
}
}  // namespace

TEST(GlyphPixmapTest, KeptDrawingsNeverMixColoursOrSizes) {
    // The same glyph in turns of two colours and two sizes, as rebuilds of
    // the title bar and the ribbon ask for them.
    struct Case {
        QColor colour;
        int size;
    };
    const std::vector<Case> cases{{QColor(200, 0, 0), 16},        {QColor(0, 0, 200), 16}, {QColor(200, 0, 0), 12},
                                  {QColor(0, 0, 200, 128), 16}, {QColor(200, 0, 0), 16}, {QColor(0, 0, 200), 12}};
    for (int round = 0; round < 2; ++round) {
        for (const Case &c : cases) {
            const QPixmap pixmap = glyphPixmap(glyph::save, c.colour, c.size);
            const QColor ink = inkOf(pixmap);
            EXPECT_EQ(pixmap.deviceIndependentSize().toSize(), QSize(c.size, c.size)) << c.size;
            const std::string what = c.colour.name(QColor::HexArgb).toStdString() + " at " + std::to_string(c.size);
            EXPECT_NEAR(ink.red(), c.colour.red(), 2) << what;
            EXPECT_NEAR(ink.blue(), c.colour.blue(), 2) << what;
            // Thin strokes of a small glyph never cover a whole pixel; a
            // half-transparent colour stays within its own alpha.
            EXPECT_LE(ink.alpha(), c.colour.alpha() + 2) << what;
            EXPECT_GT(ink.alpha(), c.colour.alpha() * 3 / 4) << what;
        }
    }
}
