#include "veltraui/src/icons/icons.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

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
