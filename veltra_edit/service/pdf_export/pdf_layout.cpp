/*
 * Turns the lines of a document into a page plan: rectangles for header, footer and body, and the
 * rows of each page with their positions, without painting anything. Header and footer are
 * measured first because they decide how much height is left for the body. Rows are then placed
 * from top to bottom, opening pages as needed, and page numbers come last, when the total is
 * known. layoutRowText does the wrapping for measuring and is meant to be called again for
 * painting, with the same font, width and device.
 */
#include "veltra_edit/service/pdf_export/pdf_layout.h"

#include "veltra_edit/i18n/strings.g.h"

#include <QFontMetricsF>
#include <QRegularExpression>
#include <QTextLine>
#include <QTextOption>

#include <algorithm>

namespace veltra_edit {

namespace {

// Rounding of the sums of line heights must not push a row that fits onto
// the next page.
constexpr qreal _epsilon = 1e-6;

// fromRgba keeps the alpha channel, which the plain QColor constructor would drop, so translucent
// colours stay translucent.
QColor _colour(code_editor::Argb argb) { return QColor::fromRgba(argb); }

// Height of the text once wrapped to the width, with the same wrapping rules as the rows.
qreal _textHeight(const QString &text, qreal pointSize, qreal width, const QPaintDevice &device) {
    const auto layout = layoutRowText({PdfSpan{text, {}}}, width, device, pdfFont(pointSize));
    return layout->boundingRect().height();
}

// Width of the text without wrapping, used to reserve room for the footer lines.
qreal _singleLineWidth(const QString &text, qreal pointSize, const QPaintDevice &device) {
    return QFontMetricsF(pdfFont(pointSize), &device).horizontalAdvance(text);
}

qreal _lineHeight(qreal pointSize, const QPaintDevice &device) {
    return QFontMetricsF(pdfFont(pointSize), &device).height();
}

}  // namespace

QFont pdfFont(qreal pointSize, bool bold, bool italic) {
    QFont font;
    // The first that the system has; the style hint covers a system with
    // none of them.
    font.setFamilies({QStringLiteral("Consolas"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono"),
                      QStringLiteral("Courier New")});
    font.setStyleHint(QFont::TypeWriter);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    font.setItalic(italic);
    // Hinting would snap the metrics to the 72-dpi grid and make the layout
    // differ from the vector text drawn in the PDF.
    font.setHintingPreference(QFont::PreferNoHinting);
    // Without kerning a character's advance does not depend on its neighbour, which keeps columns
    // of code aligned.
    font.setKerning(false);
    return font;
}

// Sized for the highest line number, so that all rows share one text column: 999 lines need three
// digits, 1000 need four. An empty document still gets one digit.
qreal pdfNumberBoxWidth(int lineCount) {
    return pdf_page::numberDigitWidth * QString::number(std::max(lineCount, 0)).size();
}

// Takes the gap to the text off the right side. The gap is capped at the box width, so a narrow
// box gives an empty rectangle and not a negative width.
QRectF pdfNumberTextRect(const QRectF &box) {
    return box.adjusted(0, 0, -std::min(pdf_page::numberGap, box.width()), 0);
}

QString formatFooterDate(const QDateTime &when, const QLocale &locale) {
    // Qt has no date skeletons. The locale's long date without the weekday
    // gives year, full month name and day in the locale's order; its short
    // time (hour and minute in the locale's clock) with the seconds added
    // after the minutes gives hour, minute and second. The long time is no
    // base: some locales spell it with literals ("14.05:09 h").
    const QRegularExpression weekday(QStringLiteral("d{4}[,\\s]*|[,\\s]*d{4}"));
    QString dateFormat = locale.dateFormat(QLocale::LongFormat);
    dateFormat.remove(weekday);
    QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    if (!timeFormat.contains(QStringLiteral("ss"))) {
        const qsizetype minutes = timeFormat.indexOf(QStringLiteral("mm"));
        // The character before the minutes is reused as separator, so there must be one. In "h:mm
        // AP" the minutes start at 2, and ":ss" goes in at 4, giving "h:mm:ss AP".
        if (minutes > 0) {
            const QChar separator = timeFormat.at(minutes - 1);
            const QString sep = separator.isLetter() ? QStringLiteral(":") : QString(separator);
            timeFormat.insert(minutes + 2, sep + QStringLiteral("ss"));
        } else {
            timeFormat = QStringLiteral("HH:mm:ss");
        }
    }
    return locale.toString(when.date(), dateFormat.trimmed()) + u' ' + locale.toString(when.time(), timeFormat);
}

// Joins the spans into one text, so that wrapping ignores span borders, and keeps their styles as
// ranges. Spans "int" and " x" give the ranges start 0, length 3 and start 3, length 2. Line
// positions count from the top of this text, not of the page.
std::unique_ptr<QTextLayout> layoutRowText(const QList<PdfSpan> &spans, qreal width, const QPaintDevice &device,
                                           const QFont &font) {
    QString text;
    QList<QTextLayout::FormatRange> formats;
    for (const PdfSpan &span : spans) {
        QTextLayout::FormatRange range;
        range.start = int(text.size());
        range.length = int(span.text.size());
        range.format.setForeground(_colour(span.style.foreground));
        // A span without background leaves the brush unset, which the painter reads as nothing to
        // fill.
        if (span.style.background) range.format.setBackground(_colour(*span.style.background));
        if (span.style.bold) range.format.setFontWeight(QFont::Bold);
        if (span.style.italic) range.format.setFontItalic(true);
        formats.append(range);
        text += span.text;
    }
    auto layout = std::make_unique<QTextLayout>(text, font, &device);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    // Formats go in before the lines are created, since bold or italic text can have other widths
    // and so break elsewhere.
    layout->setFormats(formats);
    layout->beginLayout();
    qreal y = 0;
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        // The width must be set first: it decides which text the line takes and thus its height.
        line.setLineWidth(width);
        line.setPosition({0, y});
        y += line.height();
    }
    layout->endLayout();
    return layout;
}

QString pdfLineLimitMessage(const i18n::Translations &texts) {
    // The number comes from the constant that the check uses, so message and limit agree.
    return texts.features.pdf.limitedLineNumber(pdf_page::maxLines);
}

PdfDocumentLayout layoutPdfDocument(const i18n::Translations &texts, const PdfExportSettings &settings,
                                    const std::vector<code_editor::FileLine> &lines, const QPaintDevice &device,
                                    const QDateTime &now, const QLocale &locale) {
    using namespace pdf_page;
    if (lines.size() > size_t(maxLines)) throw PdfLineLimitException(pdfLineLimitMessage(texts));

    PdfDocumentLayout doc;
    doc.showHeader = settings.showHeader;
    doc.showFooter = settings.showFooter;
    qreal bodyTop = marginY;
    qreal bodyBottom = height - marginY;

    if (settings.showHeader) {
        doc.title = settings.title;
        QSizeF logoSize;
        // Data that is missing or unreadable leads to the text name instead. The width test also
        // guards the division below, which keeps proportions: a 400 by 100 image gets a quarter of
        // its width as height.
        if (!settings.logo.isEmpty() && doc.logo.loadFromData(settings.logo) && doc.logo.width() > 0) {
            logoSize = {logoWidth, logoWidth * doc.logo.height() / doc.logo.width()};
        } else {
            // A null image is what tells the painter to draw the name.
            doc.logo = QImage();
            doc.logoName = QStringLiteral("Veltra Edit");
            logoSize = {logoWidth, _textHeight(doc.logoName, logoNameFontSize, logoWidth, device)};
        }
        const qreal titleX = marginX + logoWidth + logoGap;
        const qreal titleWidth = contentWidth - logoWidth - logoGap;
        const qreal titleHeight = _textHeight(doc.title, titleFontSize, titleWidth, device);
        // The taller of logo and title sets the row height and the other is centred: a 30-point
        // logo beside a 50-point title starts 10 points lower.
        const qreal rowHeight = std::max(logoSize.height(), titleHeight);
        doc.headerRect = {marginX, marginY, contentWidth, rowHeight};
        doc.logoRect = {marginX, marginY + (rowHeight - logoSize.height()) / 2, logoSize.width(), logoSize.height()};
        doc.titleRect = {titleX, marginY + (rowHeight - titleHeight) / 2, titleWidth, titleHeight};
        bodyTop = doc.headerRect.bottom() + headerSpacing;
    }

    if (settings.showFooter) {
        doc.exportedWith = texts.features.pdf.exportedWith;
        doc.date = formatFooterDate(now, locale);
        const qreal linesWidth = std::max(_singleLineWidth(doc.exportedWith, bodyFontSize, device),
                                          _singleLineWidth(doc.date, bodyFontSize, device));
        const qreal linesHeight = 2 * _lineHeight(bodyFontSize, device);
        const qreal pageHeight = settings.showPageNumber ? _lineHeight(pageNumberFontSize, device) : 0;
        const qreal rowHeight = std::max(linesHeight, pageHeight);
        // The footer stands on the bottom margin and grows upwards, taking its height from the
        // body.
        const qreal top = height - marginY - rowHeight;
        doc.footerRect = {marginX, top, contentWidth, rowHeight};
        if (settings.showPageNumber) {
            // The text lines get exactly the width they need at the right, and the page number
            // gets the rest.
            doc.pageNumberRect = {marginX, top + (rowHeight - pageHeight) / 2, contentWidth - linesWidth, pageHeight};
            doc.footerLinesRect = {marginX + contentWidth - linesWidth, top + (rowHeight - linesHeight) / 2,
                                   linesWidth, linesHeight};
        } else {
            doc.footerLinesRect = {marginX, top + (rowHeight - linesHeight) / 2, linesWidth, linesHeight};
        }
        bodyBottom = top - footerSpacing;
    }
    // A very tall header can leave no body height. Zero is handled below: each page then takes one
    // row or one wrapped line.
    doc.bodyRect = {marginX, bodyTop, contentWidth, std::max<qreal>(0, bodyBottom - bodyTop)};

    const bool numbered = settings.showLineNumber;
    doc.numberBoxWidth = numbered ? pdfNumberBoxWidth(int(lines.size())) : 0;
    const qreal textWidth = contentWidth - doc.numberBoxWidth;
    const qreal bodyHeight = doc.bodyRect.height();

    // There is a page from the start, so an empty document still yields one, and place can rely on
    // a last page.
    doc.pages.emplace_back();
    qreal y = 0;  // used height of the current page's body
    auto newPage = [&] {
        doc.pages.emplace_back();
        y = 0;
    };
    // Puts a row below the previous ones in page coordinates. The caller has set its height and
    // decided that it belongs on this page.
    auto place = [&](PdfBodyRow row) {
        row.top = doc.bodyRect.top() + y;
        y += row.height;
        doc.pages.back().rows.push_back(std::move(row));
    };

    for (size_t i = 0; i < lines.size(); ++i) {
        const code_editor::FileLine &line = lines[i];
        // A null line counts as empty text but still takes up a row and a number.
        const QString text = line.isNullLine() ? QString() : line.content();
        PdfBodyRow row;
        row.line = int(i);
        if (numbered) row.number = QString::number(i + 1);
        row.spans = settings.highlighter ? parsePdfLine(*settings.highlighter, text, line.decorations())
                                         : QList<PdfSpan>{PdfSpan{text, {}}};
        if (numbered) {
            // The row keeps its fixed height whatever the content wraps to.
            row.height = numberedRowHeight;
            // With a body of 100 and rows of 20, five rows fit and the sixth, reaching 120, opens
            // a page. The test for y stops a row too tall for an empty page from leaving blank
            // pages.
            if (y > 0 && y + row.height > bodyHeight + _epsilon) newPage();
            place(std::move(row));
            continue;
        }
        const auto layout = layoutRowText(row.spans, textWidth, device);
        std::vector<qreal> heights;
        for (int l = 0; l < layout->lineCount(); ++l) heights.push_back(layout->lineAt(l).height());
        // A line that yields no wrapped lines still occupies the height of one.
        if (heights.empty()) heights.push_back(_lineHeight(bodyFontSize, device));
        qreal total = 0;
        for (qreal h : heights) total += h;
        if (y + total <= bodyHeight + _epsilon) {
            row.height = total;
            place(std::move(row));
            continue;
        }
        // A line that fits on a fresh page is moved there whole rather than split. With a body of
        // 100 and 70 used, a line of 40 goes to the next page and the remaining 30 stay blank.
        if (total <= bodyHeight + _epsilon) {
            newPage();
            row.height = total;
            place(std::move(row));
            continue;
        }
        // Taller than a whole page: split between wrapped lines, starting on
        // the current page when at least one line fits there.
        size_t next = 0;
        // For a body of 100 with 70 used, 25 wrapped lines of 10 are split into parts of 3, 10, 10
        // and 2.
        while (next < heights.size()) {
            qreal h = 0;
            size_t count = 0;
            while (next + count < heights.size() && y + h + heights[next + count] <= bodyHeight + _epsilon) {
                h += heights[next + count];
                ++count;
            }
            if (count == 0) {
                // Retrying on an empty page ends the search: there either a line fits or one is
                // forced below, so the loop always advances.
                if (y > 0) {
                    newPage();
                    continue;
                }
                // A single wrapped line taller than the body (a tiny body
                // between a huge title and the footer): place it anyway.
                h = heights[next];
                count = 1;
            }
            // Each part keeps the spans of the whole line; only the range of wrapped lines and the
            // height differ.
            PdfBodyRow part = row;
            part.firstTextLine = int(next);
            part.textLineCount = int(count);
            part.height = h;
            place(std::move(part));
            next += count;
            // No page is opened after the last part, so the next document line can continue below
            // it.
            if (next < heights.size()) newPage();
        }
    }

    if (settings.showFooter && settings.showPageNumber) {
        const int total = int(doc.pages.size());
        for (int p = 0; p < total; ++p) doc.pages[size_t(p)].pageNumber = texts.features.pdf.page(p + 1, total);
    }
    return doc;
}

}  // namespace veltra_edit
