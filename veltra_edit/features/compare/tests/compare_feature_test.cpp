#include "veltra_edit/features/compare/src/compare_feature.h"

#include "code_editor/src/file/file_service.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace veltra_edit;

// A side that cannot be compared names the reason; a text file gives a
// document linked to its path, unchanged.
TEST(CompareFeature, ReadingASide) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto write = [&](const char *name, const QByteArray &bytes) {
        QFile f(dir.filePath(QLatin1String(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    const QString text = write("a.nc", "G01 X1\r\nM30\r\n");
    const QString binary = write("b.bin", QByteArray("\x7f" "ELF\x02\x01\x00\x00", 8));
    const QString large = write("c.nc", QByteArray(2048, 'x'));

    const CompareSideRead ok = readCompareSide(text, kCompareFileLimit);
    ASSERT_TRUE(ok.document);
    EXPECT_FALSE(ok.error);
    EXPECT_EQ(ok.document->linkedPath(), text);
    EXPECT_FALSE(ok.document->hasChange());
    EXPECT_EQ(ok.document->textManager().line(1).content(), QStringLiteral("M30"));

    struct Case {
        QString path;
        qint64 limit;
        QString expected;
    };
    const Case failures[] = {
        {binary, kCompareFileLimit, QStringLiteral("One of the files is not in a readable text format")},
        {large, 1024, QStringLiteral("One of the files is too large to open")},
    };
    for (const Case &c : failures) {
        const CompareSideRead read = readCompareSide(c.path, c.limit);
        EXPECT_FALSE(read.document) << c.path.toStdString();
        EXPECT_EQ(read.error, c.expected);
    }
    const CompareSideRead missing = readCompareSide(dir.filePath(QStringLiteral("none.nc")), kCompareFileLimit);
    EXPECT_FALSE(missing.document);
    ASSERT_TRUE(missing.error);
    EXPECT_TRUE(missing.error->startsWith(dir.filePath(QStringLiteral("none.nc"))));
}
