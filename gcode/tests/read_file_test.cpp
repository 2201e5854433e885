#include "qt_printers.h"

#include "gcode/tools/dump.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace gcode {
namespace {

// The tool reads files in chunks; it must split them into exactly the lines
// of the whole-text decoding, also where a chunk ends inside a line or
// between the CR and the LF of one line end.
TEST(ReadProgramFileTest, GivesTheLinesOfTheWholeTextDecoding) {
    const QByteArray chunkEnd(1 << 20, 'X');  // the tool's chunk size
    const QByteArray cases[] = {
        "",
        "\n",
        "G1 X1\r\nG2 X2\rG3\n\nlast",
        "G1\r",
        "G1\n\xE2\x82",
        "\xEF\xBB\xBFG1 X1\n\xEF\xBB\xBF(mark inside)\n",
        "(Fr\xC3\xA4ser) G1\n\xE2\x82\n\xFF\xFE tail\r\n",
        QByteArray(1, '\0') + "G1\0X1\n",
        chunkEnd.left((1 << 20) - 1) + "\r\nY2\n",
        chunkEnd + chunkEnd + "\rafter a long line\r",
        chunkEnd.left((1 << 20) - 3) + "\xC3\xA4\xC3\xA4\nZ",
        chunkEnd.left((1 << 20) - 1) + "\n\xEF\xBB\xBFG1\n",
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int k = 0;
    for (const QByteArray &bytes : cases) {
        const QString path = dir.filePath(QStringLiteral("p%1.nc").arg(k++));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        QString error;
        const std::optional<tools::ProgramFile> read = tools::ProgramFile::read(path, &error);
        ASSERT_TRUE(read) << error.toStdString();
        const Program expected = Program::fromText(QString::fromUtf8(bytes));
        EXPECT_EQ(read->program().lines, expected.lines) << "case " << k - 1;
    }
    QString error;
    EXPECT_FALSE(tools::ProgramFile::read(dir.filePath(QStringLiteral("missing.nc")), &error));
    EXPECT_FALSE(error.isEmpty());
}

}  // namespace
}  // namespace gcode
