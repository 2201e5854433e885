/*
 * Runs the PDF export from lines of text to a file on disk. One test generates a PDF from settings
 * and lines, saves it to a temporary folder, reads it back and compares its page count with a
 * separate layout of the same input. The others check the line limit, the replacing of an existing
 * file and the text of save errors.
 */
#include "veltra_edit/service/pdf_export/pdf_exporter.h"

#include "code_editor/highlight/gcode_highlighter.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltra_edit/service/tests/pdf_export/pdf_fixture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace veltra_edit;
using pdf_test::numberedLines;

namespace {

// Page objects, not the page tree ("/Type /Pages").
int pageObjects(const QByteArray &pdf) {
    // The blank between the two names is optional in PDF, hence \s*, and the lookahead lets
    // "/Page" pass but not "/Pages". Latin-1 turns each byte into one character, so compressed
    // streams in the file cannot upset the decoding.
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![a-zA-Z])"));
    return int(QString::fromLatin1(pdf).count(page));
}

QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A real PDF of a small coloured document, written to a file: the pages in
// the file are those of the layout.
TEST(PdfExporter, WritesARealPdfWithTheLaidOutPages) {
    PdfExportSettings settings;
    settings.title = QStringLiteral("O1000");
    settings.highlighter = std::make_shared<code_editor::GCodeHighlighter>(false);
    // 120 rows of 15 points need 1800 points, while an A4 page is about 842 high, so the document
    // must run over more than one page.
    auto lines = numberedLines(120);
    lines[0] = code_editor::FileLine(QStringLiteral("%"));
    lines[1] = code_editor::FileLine(QStringLiteral("O1000 (TEST)"));
    lines[2] = code_editor::FileLine(QStringLiteral("N10 G00 X0 Y0 Z5."));

    pdf_test::MeasureDevice device;
    // Only the page count of this layout is compared, so the time passed here need not match the
    // one in the generated file.
    const auto layout = layoutPdfDocument(i18n::t(), settings, lines, *device, QDateTime::currentDateTime());
    ASSERT_GE(layout.pages.size(), 2u);

    const QByteArray bytes = PdfExporter::generatePdf(i18n::t(), settings, lines);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("out.pdf"));
    PdfExporter::savePdf(bytes, path);

    const QByteArray written = readAll(path);
    EXPECT_EQ(written, bytes);
    EXPECT_TRUE(written.startsWith("%PDF")) << written.left(16).toStdString();
    EXPECT_EQ(pageObjects(written), int(layout.pages.size()));
}

TEST(PdfExporter, RefusesMoreThanFiveThousandLines) {
    // One line with the same default settings must pass, which ties the exception below to the
    // number of lines.
    EXPECT_NO_THROW(PdfExporter::generatePdf(i18n::t(), PdfExportSettings{}, numberedLines(1)));
    try {
        PdfExporter::generatePdf(i18n::t(), PdfExportSettings{}, numberedLines(5001));
        FAIL() << "no exception";
    } catch (const PdfLineLimitException &e) {
        EXPECT_STREQ(e.what(), "The number of lines is limited to 5000 lines for PDF export");
    }
}

TEST(PdfExporter, SaveReplacesTheWholeFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.pdf"));
    PdfExporter::savePdf(QByteArray(1000, 'a'), path);
    // Five bytes over a thousand: a write that did not cut the old content would leave 995 bytes
    // of 'a' behind.
    PdfExporter::savePdf(QByteArray("short"), path);
    EXPECT_EQ(readAll(path), QByteArray("short"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("doc.pdf")})
        << "no temporary file is left beside it";
}

TEST(PdfExporter, SaveFailuresNameThePathAndTheReason) {
    QTemporaryDir dir;
    struct Case {
        QString path;
        const char *reason;
    };
    // In the first case the parent folder does not exist; in the second the target is itself an
    // existing folder.
    const Case cases[] = {
        {dir.filePath(QStringLiteral("missing/doc.pdf")), "No such file or directory"},
        {dir.path(), "folder"},
    };
    for (const Case &c : cases) {
        try {
            PdfExporter::savePdf(QByteArray("x"), c.path);
            // ADD_FAILURE lets the loop go on to the next case, where FAIL would leave the test.
            ADD_FAILURE() << "saved to " << c.path.toStdString();
        } catch (const std::runtime_error &e) {
            const QString message = QString::fromUtf8(e.what());
            EXPECT_TRUE(message.contains(QDir::toNativeSeparators(c.path))) << e.what();
            EXPECT_TRUE(message.contains(QString::fromUtf8(c.reason), Qt::CaseInsensitive)) << e.what();
        }
    }
}

}  // namespace
