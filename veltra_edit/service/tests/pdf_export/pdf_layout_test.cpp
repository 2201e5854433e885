/*
 * Checks how lines of text become positioned rows on PDF pages, without drawing anything. Each
 * layout is made through one helper that fixes the device, the time and the locale, so texts and
 * positions can be compared with set values. The tests then follow the rows from page to page and
 * compare them with the body, header and footer areas. Switches for numbers, header, footer and
 * highlighting are varied through the settings object.
 */
#include "veltra_edit/service/pdf_export/pdf_layout.h"

#include "code_editor/highlight/gcode_highlighter.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltra_edit/service/tests/pdf_export/pdf_fixture.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>

#include <cmath>
#include <set>

using namespace veltra_edit;
using pdf_test::numberedLines;

namespace {

// A fixed afternoon time with one-digit day, hour (in 12-hour form), minute and second, so the
// date test can tell 12-hour from 24-hour clocks and see where zeros are padded.
const QDateTime fixedNow(QDate(2026, 3, 7), QTime(14, 5, 9));

// Lays out with the English locale, on which the expected month name "March" depends. The
// measuring device lives only for this call, so the tests use just the returned values.
PdfDocumentLayout layout(const PdfExportSettings &settings, const std::vector<code_editor::FileLine> &lines) {
    pdf_test::MeasureDevice device;
    return layoutPdfDocument(i18n::t(), settings, lines, *device, fixedNow, QLocale(QLocale::English));
}

// Every row of every page, in order.
std::vector<PdfBodyRow> allRows(const PdfDocumentLayout &doc) {
    std::vector<PdfBodyRow> rows;
    for (const auto &page : doc.pages) rows.insert(rows.end(), page.rows.begin(), page.rows.end());
    return rows;
}

// Joins the spans whatever their style, so a test can compare the text of a row without knowing
// how it was coloured.
QString rowText(const PdfBodyRow &row) {
    QString text;
    for (const PdfSpan &s : row.spans) text += s.text;
    return text;
}

TEST(PdfLayout, NumberBoxGrowsSevenPointsPerDigit) {
    // The counts sit on both sides of each step in digits: 99 has two digits and gives 2 * 7 = 14,
    // 100 has three and gives 21.
    const std::pair<int, qreal> cases[] = {{1, 7}, {9, 7}, {10, 14}, {99, 14}, {100, 21}, {999, 21}, {1000, 28}, {5000, 28}};
    for (const auto &[count, width] : cases) EXPECT_EQ(pdfNumberBoxWidth(count), width) << count;
}

// The widest number of each box ("9", "99" …) fits right-aligned and ends a
// gap before the text, which starts at the box's right edge.
TEST(PdfLayout, LineNumbersKeepAGapBeforeTheText) {
    pdf_test::MeasureDevice device;
    // The metrics are taken for the PDF device, since font widths depend on the resolution of the
    // device.
    const QFontMetricsF metrics(pdfFont(pdf_page::lineNumberFontSize), &*device);
    for (const int count : {9, 99, 999, 5000}) {
        const QRectF box(40, 100, pdfNumberBoxWidth(count), 15);
        const QRectF number = pdfNumberTextRect(box);
        // Has as many eights as the count has digits, so 999 is measured as "888".
        const QString widest(QString::number(count).size(), u'8');
        EXPECT_LE(metrics.horizontalAdvance(widest), number.width()) << count;
        EXPECT_GE(box.right() - number.right(), 2.5) << count;
        EXPECT_EQ(number.left(), box.left());
    }
}

// Numbered rows are 15 high, follow each other without gaps, fill each page
// as far as whole rows fit, and every line appears once, in order.
TEST(PdfLayout, NumberedRowsFlowFromPageToPage) {
    const auto doc = layout(PdfExportSettings{}, numberedLines(250));
    // The small addend keeps a row that fits exactly from being lost when the division comes out a
    // hair below a whole number.
    const int perPage = int(std::floor(doc.bodyRect.height() / pdf_page::numberedRowHeight + 1e-6));
    ASSERT_GT(perPage, 10);
    // Integer division rounded up. With 48 rows to a page, (250 + 47) / 48 gives 6 pages: five
    // full ones and one with the last 10 rows.
    const size_t expectedPages = size_t((250 + perPage - 1) / perPage);
    ASSERT_EQ(doc.pages.size(), expectedPages);
    // 250 has three digits, so the box is 3 * 7 = 21 wide.
    EXPECT_EQ(doc.numberBoxWidth, 21);

    // Runs on across the pages, so a line that is lost, doubled or moved at a page break shows up
    // at the next row.
    int next = 0;
    for (size_t p = 0; p < doc.pages.size(); ++p) {
        const auto &rows = doc.pages[p].rows;
        // Each page but the last must be full; the last holds what the earlier ones left over.
        EXPECT_EQ(rows.size(), p + 1 < doc.pages.size() ? size_t(perPage) : size_t(250 - perPage * int(p)));
        // The expected top starts again at the body's upper edge on each page and then grows by
        // the height of each row.
        qreal top = doc.bodyRect.top();
        for (const PdfBodyRow &row : rows) {
            // The line index counts from 0, the printed number from 1.
            EXPECT_EQ(row.line, next);
            EXPECT_EQ(row.number, QString::number(next + 1));
            EXPECT_EQ(rowText(row), QStringLiteral("line %1").arg(next + 1));
            EXPECT_DOUBLE_EQ(row.height, 15);
            EXPECT_NEAR(row.top, top, 1e-6);
            top += row.height;
            ++next;
        }
        EXPECT_LE(top, doc.bodyRect.bottom() + 1e-6);
        EXPECT_EQ(doc.pages[p].pageNumber, QStringLiteral("Page %1 / %2").arg(p + 1).arg(expectedPages));
    }
    EXPECT_EQ(next, 250);
}

// Header, footer and page-number switches decide the page areas and the
// footer texts.
TEST(PdfLayout, HeaderAndFooterSwitches) {
    struct Case {
        bool header, footer, pageNumber;
    };
    const Case cases[] = {{true, true, true}, {true, true, false}, {true, false, true}, {false, true, true},
                          {false, false, false}};
    for (const Case &c : cases) {
        // Names the failing case by its three switches, for example "101" for header and page
        // number without footer.
        SCOPED_TRACE(testing::Message() << c.header << c.footer << c.pageNumber);
        PdfExportSettings s;
        s.title = QStringLiteral("Part 12");
        s.showHeader = c.header;
        s.showFooter = c.footer;
        s.showPageNumber = c.pageNumber;
        const auto doc = layout(s, numberedLines(3));
        ASSERT_EQ(doc.pages.size(), 1u);

        if (c.header) {
            EXPECT_EQ(doc.title, QStringLiteral("Part 12"));
            EXPECT_DOUBLE_EQ(doc.logoRect.left(), pdf_page::marginX);
            EXPECT_DOUBLE_EQ(doc.logoRect.width(), 40);
            // The logo is 40 wide and starts at the margin, so a title 50 from the margin leaves a
            // gap of 10.
            EXPECT_DOUBLE_EQ(doc.titleRect.left(), pdf_page::marginX + 50);
            EXPECT_NEAR(doc.bodyRect.top(), doc.headerRect.bottom() + 5, 1e-6);
        } else {
            // Without a header the body takes over its space and begins right at the page margin.
            EXPECT_DOUBLE_EQ(doc.bodyRect.top(), pdf_page::marginY);
        }

        const QString pageText = doc.pages[0].pageNumber;
        if (c.footer) {
            EXPECT_EQ(doc.exportedWith, QStringLiteral("Exported with Veltra Edit"));
            EXPECT_TRUE(doc.date.contains(QStringLiteral("March"))) << doc.date.toStdString();
            EXPECT_NEAR(doc.bodyRect.bottom(), doc.footerRect.top() - 5, 1e-6);
            EXPECT_NEAR(doc.footerRect.bottom(), pdf_page::height - pdf_page::marginY, 1e-6);
            // The page number decides where the other footer lines stand: with it they end at the
            // right edge of the content, without it they begin at the left margin.
            if (c.pageNumber) {
                EXPECT_EQ(pageText, QStringLiteral("Page 1 / 1"));
                EXPECT_NEAR(doc.footerLinesRect.right(), pdf_page::marginX + pdf_page::contentWidth, 1e-6);
            } else {
                EXPECT_TRUE(pageText.isEmpty());
                EXPECT_DOUBLE_EQ(doc.footerLinesRect.left(), pdf_page::marginX) << "alone, the lines stand left";
            }
        } else {
            EXPECT_TRUE(pageText.isEmpty()) << "no page number without footer";
            EXPECT_TRUE(doc.exportedWith.isEmpty());
            EXPECT_NEAR(doc.bodyRect.bottom(), pdf_page::height - pdf_page::marginY, 1e-6);
        }
    }
}

TEST(PdfLayout, LogoKeepsItsProportionsAndAMissingLogoShowsTheName) {
    // The picture is four times as wide as high. Scaled to the logo width of 40 it must become 40
    // * 20 / 80 = 10 high.
    QImage image(80, 20, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "PNG"));

    PdfExportSettings s;
    s.logo = png;
    auto doc = layout(s, numberedLines(1));
    EXPECT_FALSE(doc.logo.isNull());
    EXPECT_DOUBLE_EQ(doc.logoRect.height(), 10);

    // Bytes that cannot be decoded as an image must not stop the layout: the logo stays null and
    // the name is given instead.
    s.logo = QByteArray("not a png");
    doc = layout(s, numberedLines(1));
    EXPECT_TRUE(doc.logo.isNull());
    EXPECT_EQ(doc.logoName, QStringLiteral("Veltra Edit"));
}

TEST(PdfLayout, HighlightSwitchAndFillerLines) {
    auto lines = numberedLines(2);
    lines[0] = code_editor::FileLine(QStringLiteral("G01 X10"));
    lines.insert(lines.begin() + 1, code_editor::FileLine::nullLine());

    PdfExportSettings s;
    const auto plain = allRows(layout(s, lines));
    ASSERT_EQ(plain.size(), 3u);
    // The expected span has a default style and no blank at its end; the blank comes in only with
    // a highlighter, as the coloured row below shows.
    const QList<PdfSpan> black{PdfSpan{QStringLiteral("G01 X10"), {}}};
    EXPECT_EQ(plain[0].spans, black) << "no highlighter: black";
    EXPECT_EQ(plain[1].number, QStringLiteral("2"));
    EXPECT_EQ(rowText(plain[1]), QString()) << "a filler line is an empty row with its number";

    s.highlighter = std::make_shared<code_editor::GCodeHighlighter>(false);
    const auto coloured = allRows(layout(s, lines));
    // More than one span means that the line was cut into differently styled parts.
    EXPECT_GT(coloured[0].spans.size(), 1);
    EXPECT_EQ(rowText(coloured[0]), QStringLiteral("G01 X10 "));

    s.showLineNumber = false;
    const auto unnumbered = allRows(layout(s, lines));
    EXPECT_TRUE(unnumbered[1].number.isEmpty());
    EXPECT_GT(unnumbered[1].height, 0) << "an empty row keeps a line's height";
}

// Without numbers a long line wraps and its row grows; with numbers the row
// stays 15 high.
TEST(PdfLayout, WrappedLines) {
    std::vector<code_editor::FileLine> lines{code_editor::FileLine(QStringLiteral("short")),
                                             code_editor::FileLine(QString(400, u'X'))};
    PdfExportSettings s;
    s.showLineNumber = false;
    auto rows = allRows(layout(s, lines));
    ASSERT_EQ(rows.size(), 2u);
    // The first row is one text line high, so this asks for a long line wrapped onto more than
    // three.
    EXPECT_GT(rows[1].height, 3 * rows[0].height);
    // The wrapped row begins where the first one ends; its greater height reaches downwards only.
    EXPECT_NEAR(rows[1].top, rows[0].top + rows[0].height, 1e-6);

    s.showLineNumber = true;
    rows = allRows(layout(s, lines));
    EXPECT_DOUBLE_EQ(rows[1].height, 15);
}

// A line taller than a whole page is split between its wrapped lines.
TEST(PdfLayout, LineTallerThanAPageIsSplit) {
    std::vector<code_editor::FileLine> lines{code_editor::FileLine(QStringLiteral("first")),
                                             code_editor::FileLine(QString(60000, u'W'))};
    PdfExportSettings s;
    s.showLineNumber = false;
    const auto doc = layout(s, lines);
    ASSERT_GE(doc.pages.size(), 3u);
    const auto rows = allRows(doc);
    int expectedFirst = 0;
    for (size_t i = 1; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].line, 1);
        EXPECT_EQ(rows[i].firstTextLine, expectedFirst);
        EXPECT_GT(rows[i].textLineCount, 0);
        expectedFirst += rows[i].textLineCount;
    }
    for (const auto &page : doc.pages) {
        for (const auto &row : page.rows) EXPECT_LE(row.top + row.height, doc.bodyRect.bottom() + 1e-6);
    }
    EXPECT_NEAR(rows[1].top, rows[0].top + rows[0].height, 1e-6) << "the split line starts on the first page";
}

TEST(PdfLayout, AtMostFiveThousandLines) {
    // The limit itself is still allowed; the first refused count is 5001.
    EXPECT_NO_THROW(layout(PdfExportSettings{}, numberedLines(5000)));
    try {
        layout(PdfExportSettings{}, numberedLines(5001));
        FAIL() << "5001 lines were laid out";
    } catch (const PdfLineLimitException &e) {
        EXPECT_EQ(e.message(), QStringLiteral("The number of lines is limited to 5000 lines for PDF export"));
    }
}

TEST(PdfLayout, FooterDateHasFullMonthAndSecondsWithoutWeekday) {
    struct Case {
        QLocale locale;
        const char *expected;
    };
    // The same moment in three locales: they differ in the order of day and month, in the point
    // after the day and in the 12-hour or 24-hour clock.
    const Case cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), "March 7, 2026 2:05:09\u202fPM"},
        {QLocale(QLocale::German, QLocale::Germany), "7. März 2026 14:05:09"},
        {QLocale(QLocale::French, QLocale::Switzerland), "7 mars 2026 14:05:09"},
    };
    for (const Case &c : cases) {
        const QString text = formatFooterDate(fixedNow, c.locale);
        const QString expected = QString::fromUtf8(c.expected);
        // Locale data differ in the blank before AM/PM between Qt versions.
        QString normalised = text;
        normalised.replace(u'\u202f', u' ');
        QString expectedNormalised = expected;
        // Both texts get a plain blank for U+202F, so either form of the blank compares equal
        // while other differences still fail.
        expectedNormalised.replace(u'\u202f', u' ');
        EXPECT_EQ(normalised.toStdString(), expectedNormalised.toStdString()) << c.locale.name().toStdString();
    }
}

}  // namespace
