/*
 * Renders a laid-out document into PDF bytes in memory and, as a separate step, puts finished
 * bytes into a file. generatePdf sets up an A4 writer, has the layout measured against that same
 * writer, then paints it page by page. Header, footer and rows go to positions the layout has
 * fixed, and wrapped text is laid out again here with the same spans, width and font. A font or
 * width changed on one side must therefore change on the other, or text no longer fits its
 * rectangle.
 */
#include "veltra_edit/service/pdf_export/pdf_exporter.h"

#include "veltra_edit/i18n/strings.g.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextLine>

#include <optional>
#include <stdexcept>

namespace veltra_edit {

namespace {

// Sets font and pen on each call, so callers need not care what an earlier drawing step left on
// the shared painter.
void _drawText(QPainter &p, const QRectF &rect, const QString &text, qreal pointSize, Qt::Alignment align,
               QColor colour = Qt::black, bool wrap = false) {
    p.setFont(pdfFont(pointSize));
    p.setPen(colour);
    p.drawText(rect, int(align) | (wrap ? int(Qt::TextWordWrap) : 0), text);
}

void _drawHeader(QPainter &p, const PdfDocumentLayout &doc) {
    if (!doc.logo.isNull()) {
        // The image is scaled to the rectangle, which the layout has already given the image's
        // proportions.
        p.drawImage(doc.logoRect, doc.logo);
    } else {
        _drawText(p, doc.logoRect, doc.logoName, pdf_page::logoNameFontSize, Qt::AlignCenter, Qt::black, true);
    }
    // Same wrapping as the layout measured (word boundary, else anywhere).
    const auto title = layoutRowText({PdfSpan{doc.title, {}}}, doc.titleRect.width(), *p.device(),
                                     pdfFont(pdf_page::titleFontSize));
    title->draw(&p, doc.titleRect.topLeft());
}

// The page number is empty when page numbers are switched off, and the two text lines then stand
// alone in the footer.
void _drawFooter(QPainter &p, const PdfDocumentLayout &doc, const PdfPageLayout &page) {
    if (!page.pageNumber.isEmpty()) {
        _drawText(p, doc.pageNumberRect, page.pageNumber, pdf_page::pageNumberFontSize,
                  Qt::AlignLeft | Qt::AlignVCenter);
    }
    const QRectF &r = doc.footerLinesRect;
    // The rectangle is exactly two text lines high, so each half holds one line.
    const QRectF upper(r.left(), r.top(), r.width(), r.height() / 2);
    const QRectF lower(r.left(), r.top() + r.height() / 2, r.width(), r.height() / 2);
    _drawText(p, upper, doc.exportedWith, pdf_page::bodyFontSize, Qt::AlignRight | Qt::AlignVCenter);
    _drawText(p, lower, doc.date, pdf_page::bodyFontSize, Qt::AlignRight | Qt::AlignVCenter);
}

// Draws one row: its number, then the wrapped lines that belong to it, centred in the row's height
// and clipped to the text column. A row can be one part of a document line split over pages.
void _drawRow(QPainter &p, const PdfDocumentLayout &doc, const PdfBodyRow &row) {
    const QRectF rowRect(doc.bodyRect.left(), row.top, doc.bodyRect.width(), row.height);
    const qreal textLeft = rowRect.left() + doc.numberBoxWidth;
    const qreal textWidth = rowRect.width() - doc.numberBoxWidth;
    if (!row.number.isEmpty()) {
        const QRectF box(rowRect.left(), rowRect.top(), doc.numberBoxWidth, rowRect.height());
        _drawText(p, pdfNumberTextRect(box), row.number, pdf_page::lineNumberFontSize, Qt::AlignRight | Qt::AlignVCenter,
                  QColor::fromRgba(pdf_page::lineNumberColour));
    }
    // The whole document line is laid out even for a part of it, because firstTextLine counts
    // wrapped lines from the start of that line.
    const auto text = layoutRowText(row.spans, textWidth, *p.device());
    // The number is already drawn by now, so a row without text lines still shows it.
    if (text->lineCount() == 0) return;
    const int first = row.firstTextLine;
    // A negative count stands for all wrapped lines from the first one on.
    int count = row.textLineCount < 0 ? text->lineCount() - first : row.textLineCount;
    // A numbered row keeps its fixed height: of a line that wraps, it shows
    // the wrapped lines that fit whole (at least one, cut at the row's
    // bottom) rather than letting them run over the next row.
    qreal contentHeight = 0;
    // In a 20-point row with wrapped lines of 12 points, the first is taken, the second would make
    // 24, so one line is shown, starting 4 points below the row's top.
    int fitting = 0;
    for (int l = first; l < first + count; ++l) {
        const qreal h = text->lineAt(l).height();
        if (fitting > 0 && contentHeight + h > rowRect.height() + 1e-6) break;
        contentHeight += h;
        ++fitting;
    }
    count = fitting;
    const qreal top = contentHeight <= rowRect.height() ? rowRect.top() + (rowRect.height() - contentHeight) / 2
                                                        : rowRect.top();
    // Wrapped lines keep their offset within the full layout. Subtracting the first one's offset
    // brings it to the top: if it sits at 36, the origin moves up by 36.
    const qreal shift = text->lineAt(first).y();
    p.save();
    // The clip cuts a line taller than its row; save and restore keep it from affecting later
    // rows.
    p.setClipRect(QRectF(textLeft, rowRect.top(), textWidth, rowRect.height()));
    const QPointF origin(textLeft, top - shift);
    const QList<QTextLayout::FormatRange> formats = text->formats();
    for (int l = first; l < first + count; ++l) {
        const QTextLine line = text->lineAt(l);
        // QTextLine::draw paints the text only; the backgrounds are filled
        // here, behind it, one rectangle per run of equal colour so that
        // translucent colours do not darken where neighbouring spans meet.
        const int lineStart = line.textStart();
        const int lineEnd = lineStart + line.textLength();
        std::optional<QColor> runColour;
        int runFrom = 0, runTo = 0;
        // Fills the pending run, if it has a colour and a length. The smaller x is taken as the
        // left edge because in right-to-left text the later cursor position lies further left.
        auto fillRun = [&] {
            if (!runColour || runFrom >= runTo) return;
            const qreal x1 = line.cursorToX(runFrom);
            const qreal x2 = line.cursorToX(runTo);
            p.fillRect(QRectF(origin.x() + std::min(x1, x2), origin.y() + line.y(), std::abs(x2 - x1), line.height()),
                       *runColour);
        };
        for (const QTextLayout::FormatRange &f : formats) {
            // A span may cover several wrapped lines, so only its overlap with this one counts.
            const int from = std::max(f.start, lineStart);
            const int to = std::min(f.start + f.length, lineEnd);
            if (from >= to) continue;
            const bool filled = f.format.background().style() != Qt::NoBrush;
            const std::optional<QColor> colour =
                filled ? std::optional<QColor>(f.format.background().color()) : std::nullopt;
            // Adjoining spans of one colour extend the run: 0 to 4 and 4 to 9 become a single
            // rectangle from 0 to 9.
            if (colour == runColour && from == runTo) {
                runTo = to;
                continue;
            }
            fillRun();
            runColour = colour;
            runFrom = from;
            runTo = to;
        }
        // The loop fills a run only when another begins, so the last one is still pending here.
        fillRun();
        line.draw(&p, origin);
    }
    p.restore();
}

}  // namespace

QByteArray PdfExporter::generatePdf(const i18n::Translations &texts, const PdfExportSettings &settings,
                                    const std::vector<code_editor::FileLine> &lines, std::optional<QDateTime> now) {
    if (lines.size() > size_t(pdf_page::maxLines)) throw PdfLineLimitException(pdfLineLimitMessage(texts));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The writer lives in an inner block so that it is gone before the buffer it writes to is
        // closed.
        QPdfWriter writer(&buffer);
        // At 72 dpi one device unit is one point, so layout coordinates can be painted unscaled.
        // It has to be set before the layout measures fonts on this writer.
        writer.setResolution(72);
        // The layout includes its own margins; page margins here would shift everything a second
        // time.
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                         QPageLayout::Point));
        writer.setTitle(settings.title);
        writer.setCreator(QStringLiteral("Veltra Edit"));
        const PdfDocumentLayout layout =
            layoutPdfDocument(texts, settings, lines, writer, now.value_or(QDateTime::currentDateTime()));
        paint(layout, writer);
    }
    buffer.close();
    return bytes;
}

void PdfExporter::paint(const PdfDocumentLayout &layout, QPdfWriter &writer) {
    QPainter p(&writer);
    for (size_t i = 0; i < layout.pages.size(); ++i) {
        // A new writer already stands on its first page, so only later pages are requested.
        if (i > 0) writer.newPage();
        const PdfPageLayout &page = layout.pages[i];
        if (layout.showHeader) _drawHeader(p, layout);
        for (const PdfBodyRow &row : page.rows) _drawRow(p, layout, row);
        if (layout.showFooter) _drawFooter(p, layout, page);
    }
    p.end();
}

void PdfExporter::savePdf(const QByteArray &bytes, const QString &path) {
    const QString shown = QDir::toNativeSeparators(path);
    if (path.isEmpty()) throw std::runtime_error("No output file given");
    if (QFileInfo(path).isDir()) {
        throw std::runtime_error(QStringLiteral("Cannot write %1: it is a folder").arg(shown).toStdString());
    }
    // No direct-write fallback: a folder where the temporary file cannot be
    // made fails the export instead of risking a half-written file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw std::runtime_error(QStringLiteral("Cannot open %1: %2").arg(shown, file.errorString()).toStdString());
    }
    // On any failure the destructor removes the temporary file and the
    // target keeps its previous content.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        throw std::runtime_error(QStringLiteral("Cannot write %1: %2").arg(shown, file.errorString()).toStdString());
    }
}

}  // namespace veltra_edit
