#pragma once

// What goes on which page of an exported PDF, worked out before anything is
// painted: the page areas, which document lines go on which page, the texts
// and colour spans of each row, and the header and footer texts. The painter
// (pdf_exporter.cpp) only draws this; tests check it without reading PDF
// bytes.
//
// Units: PDF points (1/72 inch), origin at the top left of the page. Text is
// measured on the device given to the layout, which must be the PDF writer
// at 72 dots per inch (or a device with the same metrics) so that measuring
// and painting agree on every line break.
//
// Threading: runs on the export worker; touches only its arguments.

#include "code_editor/file/file_line.h"
#include "code_editor/highlight/highlighter.h"
#include "veltra_edit/service/pdf_export/pdf_line.h"

#include <QByteArray>
#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QList>
#include <QLocale>
#include <QRectF>
#include <QString>
#include <QTextLayout>

#include <memory>
#include <vector>

class QPaintDevice;

namespace veltra_edit {

namespace i18n {
class Translations;
}

// What the document builder receives.
struct PdfExportSettings {
    QString title;
    bool showLineNumber = true;
    bool showPageNumber = true;
    QByteArray logo;  // PNG bytes; empty or undecodable: the product name instead
    // Null: no colouring. Shared only to hand it to the worker: while an
    // export runs, nobody else uses it.
    std::shared_ptr<const code_editor::Highlighter> highlighter;
    bool showHeader = true;
    bool showFooter = true;
};

namespace pdf_page {
// A4 portrait.
inline constexpr qreal width = 595.28;
inline constexpr qreal height = 841.89;
inline constexpr qreal marginX = 40;
inline constexpr qreal marginY = 30;
inline constexpr qreal contentWidth = width - 2 * marginX;
inline constexpr qreal contentHeight = height - 2 * marginY;

inline constexpr qreal logoWidth = 40;
inline constexpr qreal logoGap = 10;
inline constexpr qreal titleFontSize = 16;
inline constexpr qreal headerSpacing = 5;  // below the header
inline constexpr qreal footerSpacing = 5;  // above the footer
inline constexpr qreal pageNumberFontSize = 10;
// The body's font size, also used for the footer's two lines. Small enough
// that a line fits the fixed height of a numbered row.
inline constexpr qreal bodyFontSize = 10;
inline constexpr qreal numberedRowHeight = 15;
inline constexpr qreal numberDigitWidth = 7;
inline constexpr qreal lineNumberFontSize = 6;
inline constexpr qreal numberGap = 3;
inline constexpr code_editor::Argb lineNumberColour = 0xFF9E9E9E;  // grey 158, 158, 158
// Shown in the logo's place when the logo cannot be read.
inline constexpr qreal logoNameFontSize = 8;

inline constexpr int maxLines = 5000;
}  // namespace pdf_page

// The font of every text on the pages at `pointSize`: a fixed-pitch face,
// since NC programs are often aligned in columns.
QFont pdfFont(qreal pointSize, bool bold = false, bool italic = false);

// The box width of the line numbers: 7 points per decimal digit of the line
// count.
qreal pdfNumberBoxWidth(int lineCount);
// Where a line number is drawn, right-aligned, inside its box: the box less
// a gap at its right, so that the number never touches the line's text
// ("1 N10", not "1N10"). A 6-point digit is about half of its 7 points of
// box, so the gap costs no width.
QRectF pdfNumberTextRect(const QRectF &box);

// The footer's date: the date as year, full month name and day, then hour,
// minute and second, in the conventions of `locale`.
QString formatFooterDate(const QDateTime &when, const QLocale &locale);

// The content of a row laid out `width` wide with word wrapping (anywhere
// inside a word longer than the width). Measuring and painting both use it,
// so both see the same line breaks.
std::unique_ptr<QTextLayout> layoutRowText(const QList<PdfSpan> &spans, qreal width, const QPaintDevice &device,
                                           const QFont &font = pdfFont(pdf_page::bodyFontSize));

// One document line on one page.
struct PdfBodyRow {
    int line = 0;                // 0-based index in the document
    QString number;              // the line number printed, empty without numbers
    QList<PdfSpan> spans;        // the content; an uncoloured row is one black span
    qreal top = 0;               // page coordinates
    qreal height = 0;
    // A row too tall for one page is split between wrapped lines: this part
    // shows `textLineCount` of them from `firstTextLine`. -1: all.
    int firstTextLine = 0;
    int textLineCount = -1;
};

struct PdfPageLayout {
    std::vector<PdfBodyRow> rows;
    QString pageNumber;  // "Page 1 / 3"; empty when not printed
};

struct PdfDocumentLayout {
    bool showHeader = true;
    bool showFooter = true;
    QRectF headerRect, bodyRect, footerRect;  // empty rects for a part not shown

    // Header: the logo (or, without one, `logoName`) then the title.
    QImage logo;
    QRectF logoRect;
    QString logoName;
    QString title;
    QRectF titleRect;

    // Footer: the page number at the left (when printed), the two lines at
    // the right, right-aligned; without the page number the lines stand at
    // the left end.
    QRectF pageNumberRect;
    QString exportedWith;
    QString date;
    QRectF footerLinesRect;

    qreal numberBoxWidth = 0;  // 0 without line numbers
    std::vector<PdfPageLayout> pages;  // at least one
};

// Lays out the document. Throws PdfLineLimitException above the line limit.
PdfDocumentLayout layoutPdfDocument(const i18n::Translations &texts, const PdfExportSettings &settings,
                                    const std::vector<code_editor::FileLine> &lines, const QPaintDevice &device,
                                    const QDateTime &now, const QLocale &locale = QLocale());

// More lines than the export takes; the message is the table's limit text.
class PdfLineLimitException : public std::runtime_error {
public:
    explicit PdfLineLimitException(const QString &message)
        : std::runtime_error(message.toStdString()), _message(message) {}
    const QString &message() const { return _message; }

private:
    QString _message;
};

// The limit text of the table, with the limit filled in.
QString pdfLineLimitMessage(const i18n::Translations &texts);

}  // namespace veltra_edit
