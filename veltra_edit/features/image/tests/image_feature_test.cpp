#include "veltra_edit/features/image/image_feature.h"

#include "code_editor/i18n/strings.g.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QTemporaryDir>

#include <thread>

#ifndef _WIN32
#include "testing/closing_fifo.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace veltra_edit;

TEST(ImageViewer, HandledExtensions) {
    const std::pair<const char *, bool> cases[] = {
        {"/p/photo.png", true}, {"C:\\p\\PHOTO.JPG", true}, {"a.jpeg", true}, {"a.webp", true},
        {"a.ico", true},        {"a.gif", true},            {"a.svg", true},  {"a.bmp", true},
        {"a.nc", false},        {"png", false},             {"/p.png/a", false}, {"a.png.bak", false},
    };
    for (const auto &[path, expected] : cases) EXPECT_EQ(isImagePath(QString::fromUtf8(path)), expected) << path;
}

// The limit is the file's size, tested before reading: at the limit the
// bytes come back, one byte more is refused; a missing file names itself.
TEST(ImageViewer, ReadingAndDecoding) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "PNG"));
    const QString path = dir.filePath(QStringLiteral("a.png"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(png);
    file.close();

    const ImageRead atLimit = readImageFile(path, png.size());
    ASSERT_TRUE(atLimit.bytes);
    EXPECT_EQ(*atLimit.bytes, png);
    const ImageRead over = readImageFile(path, png.size() - 1);
    EXPECT_TRUE(over.tooLarge);
    EXPECT_FALSE(over.bytes);
    // Past the editor's own limit a file is refused whatever the limit
    // asked for: it is never given cut where the editor's reader stopped.
    const QString huge = dir.filePath(QStringLiteral("huge.png"));
    QFile sparse(huge);
    ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
    ASSERT_TRUE(sparse.resize(qint64(64) * 1024 * 1024 + 10));
    sparse.close();
    const ImageRead cut = readImageFile(huge, qint64(128) * 1024 * 1024);
    EXPECT_TRUE(cut.tooLarge);
    EXPECT_FALSE(cut.bytes);
    const ImageRead missing = readImageFile(dir.filePath(QStringLiteral("none.png")));
    ASSERT_TRUE(missing.error);
    EXPECT_FALSE(missing.bytes);

    const DecodedImage good = decodeImage(png);
    EXPECT_FALSE(good.error);
    EXPECT_EQ(good.image.size(), QSize(4, 3));
    // Text behind an image extension: the decoder's error, no image.
    const DecodedImage bad = decodeImage(QByteArray("G01 X10\nM30\n"));
    EXPECT_TRUE(bad.image.isNull());
    ASSERT_TRUE(bad.error);
    EXPECT_FALSE(bad.error->isEmpty());
}

#ifndef _WIN32
namespace {

using veltra_testing::ClosingFifo;

}  // namespace

// Only a regular file is read: a device or a pipe in the image's place (put
// there after it was chosen) is refused at once with the editor's reason,
// where it would be read as the image, for ever from /dev/zero.
TEST(ImageViewer, OnlyRegularFilesAreRead) {
    QTemporaryDir dir;
    const QString notRegular = code_editor::i18n::t().notRegularFile;
    const QString fifo = dir.filePath(QStringLiteral("pipe.png"));
    ClosingFifo writer(fifo);
    ASSERT_TRUE(writer.made());
    std::vector<QString> paths{fifo};
    if (QFileInfo::exists(QStringLiteral("/dev/null"))) {
        const QString link = dir.filePath(QStringLiteral("device.png"));
        ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), link));
        paths.push_back(link);
    }
    for (const QString &path : paths) {
        SCOPED_TRACE(path.toStdString());
        const ImageRead read = readImageFile(path);
        EXPECT_FALSE(read.bytes);
        EXPECT_FALSE(read.tooLarge);
        EXPECT_EQ(read.error.value_or(QString()).toStdString(), (path + QStringLiteral(": ") + notRegular).toStdString());
    }
}
#endif

// WebP needs Qt's image-formats plug-in; without it the tab shows the
// error bar, so this only checks the round trip where the plug-in exists.
TEST(ImageViewer, WebPWhenThePluginIsInstalled) {
    if (!QImageWriter::supportedImageFormats().contains("webp")) GTEST_SKIP() << "no WebP plug-in";
    QImage picture(5, 5, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QByteArray webp;
    QBuffer buffer(&webp);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "WEBP"));
    const DecodedImage decoded = decodeImage(webp);
    EXPECT_FALSE(decoded.error);
    EXPECT_EQ(decoded.image.size(), QSize(5, 5));
}
