#include "code_editor/view/line_painting.h"

#include "code_editor/src/theme/editor_colors.h"
#include "code_editor/theme/editor_fonts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace code_editor {

using namespace editor_colors;

Argb withAlpha(Argb argb, int alpha)
{
    return (argb & 0x00FFFFFFu) | (static_cast<Argb>(std::clamp(alpha, 0, 255)) << 24);
}

Argb withOpacity(Argb argb, double opacity)
{
    return withAlpha(argb, static_cast<int>(std::lround(std::clamp(opacity, 0.0, 1.0) * 255)));
}

// ---- FontSet

FontSet::FontSet(const TextStyle& codeStyle) : base_(codeStyle) {}

const QFont& FontSet::font(const TextStyle& style) const
{
    // Colours do not change the font: key on what does.
    TextStyle key = base_;
    key.fontFamily = style.fontFamily;
    key.fontSize = style.fontSize;
    key.fontWeight = style.fontWeight;
    key.italic = style.italic;
    key.underline = style.underline;
    for (const auto& [k, f] : fonts_)
        if (k == key)
            return f;
    fonts_.emplace_back(key, fontForStyle(key));
    return fonts_.back().second;
}

// ---- LineWidget

DisplayLine LineWidget::buildSpans(const FileLine& line, const EditorTheme& theme, const Highlighter& highlighter,
                                   bool header, const TextMeasurer& measure)
{
    return buildSpans(line, theme, highlighter, header, measure, Window{0, line.length(), 0, 0});
}

DisplayLine LineWidget::buildSpans(const FileLine& line, const EditorTheme& theme, const Highlighter& highlighter,
                                   bool header, const TextMeasurer& measure, const Window& window)
{
    const bool whole = window.from <= 0 && window.to >= line.length();
    const QString text = line.isNullLine() ? QString()
                         : whole           ? line.content()
                                           : line.content().mid(window.from, window.to - window.from);
    const TextStyle code = theme.codeStyle();
    const Argb foreground = theme.isDark() ? withOpacity(0xFFFFFFFF, 0.9) : 0xFF000000;
    const HighlightData defaultStyle{foreground, Argb{0x00000000}, 400, FontStyle::normal, false};
    QList<LineDecoration> decorations = line.decorations();
    if (!whole) {
        // Decorations in the window's own columns.
        QList<LineDecoration> shifted;
        for (LineDecoration d : decorations) {
            if (d.end < window.from || d.start > window.to)
                continue;
            d.start = std::max(0, d.start - window.from);
            d.end = std::min(window.to - window.from, d.end - window.from);
            shifted.append(d);
        }
        decorations = shifted;
    }
    QList<StyledRun> runs = highlighter.parse(decorations, code, defaultStyle, header, text);
    if (line.hasError() && !line.isNullLine() && window.to >= line.length()) {
        TextStyle red = code;
        red.color = kRed;
        runs.append(StyledRun{QStringLiteral(" |> ") + line.error().value_or(QString()), red});
    }

    DisplayLine out;
    const int tab = measure.tabSize();
    qsizetype column = window.startColumn;
    double x = window.startX;
    for (const StyledRun& run : runs) {
        if (run.text.isEmpty())
            continue;
        qsizetype from = 0;
        while (from <= run.text.size()) {
            qsizetype at = run.text.indexOf(u'\t', from);
            const qsizetype end = at < 0 ? run.text.size() : at;
            if (end > from) {
                DisplaySpan span;
                span.text = run.text.mid(from, end - from);
                span.style = run.style;
                span.x = x;
                span.width = measure.xPos(span.text);
                x += span.width;
                column += span.text.size();
                out.spans.push_back(std::move(span));
            }
            if (at < 0)
                break;
            const qsizetype fill = tab - column % tab;
            DisplaySpan filler;
            filler.text = QString(fill, u' ');
            filler.style = run.style;
            filler.tabFiller = true;
            filler.x = x;
            filler.width = fill * measure.spaceAdvance();
            x += filler.width;
            column += fill;
            out.spans.push_back(std::move(filler));
            from = at + 1;
        }
    }
    out.width = x;
    return out;
}

LineWidget::Box LineWidget::box(const FileLine& line, bool cursorLine, bool focused)
{
    Box b;
    if (line.hasError()) {
        const double opacity = cursorLine ? (focused ? 0.2 : 0.15) : 0.1;
        b.background = withOpacity(kRed, opacity);
    } else if (line.highlight()) {
        Argb c = *line.highlight();
        if (cursorLine) {
            const double opacity = qAlpha(c) / 255.0 + (focused ? 0.1 : 0.03);
            c = withOpacity(c, std::min(1.0, opacity));
        }
        b.background = c;
    } else if (cursorLine) {
        b.background = withAlpha(kBlueAccent, focused ? 50 : 8);
    }
    if (cursorLine && b.background)
        b.border = withAlpha(*b.background, focused ? 60 : 10);
    return b;
}

void LineWidget::paint(QPainter& p, const QRectF& row, double originX, double clipLeft, double clipRight,
                       const DisplayLine& line, const Box& box, const FontSet& fonts, const EditorTheme& theme,
                       const TextMeasurer& measure, bool cacheable)
{
    if (box.background)
        p.fillRect(row, argbColor(*box.background));
    if (box.border) {
        const QColor c = argbColor(*box.border);
        p.fillRect(QRectF(row.left(), row.top(), row.width(), 1), c);
        p.fillRect(QRectF(row.left(), row.bottom() - 1, row.width(), 1), c);
    }
    const double baseline = row.top() + (row.height() - 2) / 2.0 - measure.fontHeight() / 2.0 + measure.ascent() + 1;
    const QFont* lastFont = nullptr;
    for (const DisplaySpan& span : line.spans) {
        const double left = originX + span.x;
        const double right = left + span.width;
        if (right < clipLeft)
            continue;
        if (left > clipRight)
            break;
        if (qAlpha(span.style.backgroundColor) > 0)
            p.fillRect(QRectF(left, row.top(), span.width, row.height()), argbColor(span.style.backgroundColor));
        if (span.tabFiller) {
            if (theme.showTabArrow()) {
                const double h = std::min(row.height(), span.style.fontSize * 4.0 / 3.0);
                const QRectF arrowBox(left, row.top() + (row.height() - h) / 2, span.width, h);
                const bool hasColor = qAlpha(span.style.color) > 0;
                TabArrowPainter(hasColor ? std::optional<QColor>(argbColor(withAlpha(span.style.color, 80)))
                                         : std::nullopt)
                    .paint(p, arrowBox);
            }
            continue;
        }
        const QFont& font = fonts.font(span.style);
        if (&font != lastFont) {
            p.setFont(font);
            lastFont = &font;
        }
        p.setPen(argbColor(span.style.color));
        // Only the visible characters of a long span are laid out: walk the
        // advances to the first visible character and stop past the last.
        const QString& text = span.text;
        if (text.size() <= 256) {
            if (cacheable && (span.laidOut || span.paintedOnce)) {
                if (!span.laidOut) {
                    span.laidOut = std::make_shared<QStaticText>(text);
                    span.laidOut->setTextFormat(Qt::PlainText);
                    span.laidOut->setPerformanceHint(QStaticText::AggressiveCaching);
                    span.laidOut->prepare(p.transform(), font);
                }
                p.drawStaticText(QPointF(left, baseline - measure.ascent()), *span.laidOut);
            } else {
                span.paintedOnce = true;
                p.drawText(QPointF(left, baseline), text);
            }
            continue;
        }
        double x = left;
        qsizetype first = 0;
        while (first < text.size()) {
            const double w = measure.advance(text, first);
            if (x + w >= clipLeft)
                break;
            x += w;
            ++first;
        }
        if (first < text.size() && text[first].isLowSurrogate() && first > 0) {
            --first;
            x -= measure.advance(text, first);
        }
        qsizetype last = first;
        double end = x;
        while (last < text.size() && end <= clipRight) {
            end += measure.advance(text, last);
            ++last;
        }
        if (last < text.size() && text[last].isLowSurrogate())
            ++last;
        p.drawText(QPointF(x, baseline), text.mid(first, last - first));
    }
}

// ---- TabArrowPainter

void TabArrowPainter::paint(QPainter& p, const QRectF& box) const
{
    const double w = box.width();
    const double h = box.height();
    QPen pen(color_.value_or(QColor(Qt::black)));
    pen.setWidthF(h / 10);
    pen.setCapStyle(Qt::RoundCap);
    p.save();
    p.translate(box.topLeft());
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    path.moveTo(4, h / 2);
    path.lineTo(w - 4, h / 2);
    path.moveTo(w - 4, h / 2);
    path.lineTo(w - 4 - h / 4, h / 2 - 0.2 * h);
    path.moveTo(w - 4, h / 2);
    path.lineTo(w - 4 - h / 4, h / 2 + 0.2 * h);
    p.drawPath(path);
    p.restore();
}

// ---- SelectionWidget

std::optional<SelectionWidget::Shape> SelectionWidget::shape(int line, const QString& text,
                                                             std::optional<int> prevLength,
                                                             std::optional<int> nextLength,
                                                             const SelectionController& selection,
                                                             bool fullLineSelection, double rowWidth,
                                                             const TextMeasurer& measure)
{
    if (!selection.hasSelection() || !selection.lineHasSelection(line))
        return std::nullopt;
    const int s = selection.lineSelectionStart(line);
    const int e = selection.lineSelectionEnd(line);
    const bool full = selection.isLineFullySelected(line);
    const auto x = [&](int col) { return measure.xPos(QStringView(text).left(std::max(0, col))); };

    Shape shape;
    if (full) {
        shape.left = kRowMargin;
        shape.width = fullLineSelection ? rowWidth : x(static_cast<int>(text.size()));
    } else if (s >= 0 && e >= 0) {
        shape.left = x(s) + kRowMargin;
        shape.width = x(e) - x(s);
    } else if (s >= 0) {
        shape.left = x(s) + kRowMargin;
        shape.width = fullLineSelection ? rowWidth - shape.left : x(static_cast<int>(text.size())) - x(s);
    } else {
        shape.left = kRowMargin;
        shape.width = x(e);
    }
    if (shape.width == 0)
        shape.width = 3;

    const Position S = *selection.start();
    const Position E = *selection.end();
    const int L = line;
    const int len = static_cast<int>(text.size());
    const int a = prevLength.value_or(0);
    const int b = nextLength.value_or(0);
    const auto fullAt = [&](int l) { return selection.isLineFullySelected(l); };

    shape.topLeft = L == S.line() || (L == S.line() + 1 && S.column() > 0);
    if (L == S.line())
        shape.topRight = true;
    else if (fullLineSelection)
        shape.topRight = false;
    else
        shape.topRight = (fullAt(L - 1) && a < len && L != E.line()) || (L == E.line() && E.column() > a + 1) ||
                         (L == S.line() + 1 && (S.column() > len || a < len));
    shape.bottomLeft = L == E.line() || (L == S.line() && E.column() < S.column() && L + 1 == E.line()) ||
                       (L == S.line() && E.line() > L + 1 && b < S.column() && !fullLineSelection);
    shape.bottomRight = L == E.line() || (fullAt(L + 1) && b < len && !fullLineSelection) ||
                        (L + 1 == E.line() && E.column() <= len);
    return shape;
}

Argb SelectionWidget::color(Argb accent, bool focused, bool dark)
{
    if (focused)
        return withAlpha(accent, 150);
    return dark ? kMaterialGrey800 : kMaterialGrey300;
}

namespace {

// A rectangle whose corners are each rounded with `r` or square.
QPainterPath cornerPath(const QRectF& r, double radius, bool tl, bool tr, bool bl, bool br)
{
    const double rad = std::min({radius, r.width() / 2, r.height() / 2});
    QPainterPath path;
    path.moveTo(r.left() + (tl ? rad : 0), r.top());
    path.lineTo(r.right() - (tr ? rad : 0), r.top());
    if (tr)
        path.quadTo(r.topRight(), QPointF(r.right(), r.top() + rad));
    path.lineTo(r.right(), r.bottom() - (br ? rad : 0));
    if (br)
        path.quadTo(r.bottomRight(), QPointF(r.right() - rad, r.bottom()));
    path.lineTo(r.left() + (bl ? rad : 0), r.bottom());
    if (bl)
        path.quadTo(r.bottomLeft(), QPointF(r.left(), r.bottom() - rad));
    path.lineTo(r.left(), r.top() + (tl ? rad : 0));
    if (tl)
        path.quadTo(r.topLeft(), QPointF(r.left() + rad, r.top()));
    path.closeSubpath();
    return path;
}

} // namespace

void SelectionWidget::paint(QPainter& p, const QRectF& rect, const Shape& s, Argb color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(argbColor(color));
    p.drawPath(cornerPath(rect, 5, s.topLeft, s.topRight, s.bottomLeft, s.bottomRight));
    p.restore();
}

// ---- FindHighlightWidget

Argb FindHighlightWidget::color(bool dark, bool focused)
{
    const Argb c = dark ? kFindMatchDark : kFindMatchLight;
    return focused ? c : withAlpha(c, qAlpha(c) - 30);
}

std::vector<std::pair<double, double>> FindHighlightWidget::boxes(const QString& text,
                                                                  const std::vector<std::pair<int, int>>& matches,
                                                                  const TextMeasurer& measure)
{
    std::vector<std::pair<double, double>> out;
    out.reserve(matches.size());
    const QStringView view(text);
    for (const auto& [start, end] : matches) {
        const qsizetype s = std::clamp<qsizetype>(start, 0, view.size());
        const qsizetype e = std::clamp<qsizetype>(end, s, view.size());
        out.emplace_back(measure.xPos(view.left(s)), measure.xPos(view.mid(s, e - s)) + 1);
    }
    return out;
}

void FindHighlightWidget::paint(QPainter& p, const QRectF& box, Argb color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor c = argbColor(color);
    QPen pen(c);
    pen.setWidthF(1);
    p.setPen(pen);
    p.setBrush(c);
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.restore();
}

// ---- LineNumberWidget

Argb LineNumberWidget::background(const FileLine& line, bool dark)
{
    if (line.hasError())
        return withAlpha(kRed, 60);
    if (line.highlight())
        return *line.highlight();
    return dark ? grey(170) : grey(30);
}

namespace {

// The error mark left of an error line's number: a red disc with a white
// exclamation mark, 12 px (the icon font's error glyph is not embedded in
// the editor library).
void paintErrorIcon(QPainter& p, const QRectF& box)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(argbColor(kRed));
    p.drawEllipse(box);
    p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
    const double cx = box.center().x();
    p.drawLine(QPointF(cx, box.top() + 3), QPointF(cx, box.top() + 7));
    p.drawPoint(QPointF(cx, box.top() + 9));
    p.restore();
}

} // namespace

void LineNumberWidget::paint(QPainter& p, const QRectF& cell, std::optional<int> number, const FileLine* line,
                             const QFont& numberFont, const EditorTheme& theme)
{
    const bool dark = theme.isDark();
    if (!line) {
        p.fillRect(cell, dark ? QColor(0, 0, 0, 26) : argbColor(grey(30)));
        p.fillRect(QRectF(cell.left(), cell.center().y() - 1, cell.width(), 2),
                   argbColor(dark ? grey(120) : grey(50)));
        return;
    }
    // Transparent 1-px top and bottom borders inside the cell, 5 px free on
    // the right.
    const QRectF inner(cell.left(), cell.top() + 1, cell.width() - 5, cell.height() - 2);
    p.fillRect(inner, argbColor(background(*line, dark)));
    if (!number)
        return;
    QFont font = numberFont;
    Argb colour = dark ? grey(90) : grey(120);
    if (line->isNullLine()) {
        font.setItalic(true);
        colour = dark ? grey(140) : grey(60);
    }
    p.setFont(font);
    p.setPen(argbColor(colour));
    const QString digits = QString::number(*number);
    p.drawText(inner, Qt::AlignRight | Qt::AlignVCenter, digits);
    if (line->hasError()) {
        const double digitsWidth = QFontMetricsF(font).horizontalAdvance(digits);
        const QRectF icon(inner.right() - digitsWidth - 2 - 12, inner.center().y() - 6 + 1, 12, 12);
        paintErrorIcon(p, icon);
    }
}

// ---- CursorWidget

CursorWidget::CursorWidget(std::function<void()> repaint, QObject* parent) : QObject(parent), repaint_(std::move(repaint))
{
    timer_.setInterval(blinkMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
        visible_ = !visible_;
        if (repaint_)
            repaint_();
    });
    timer_.start();
}

std::optional<Argb> CursorWidget::color(bool focused, bool primary, bool dark) const
{
    if (!focused)
        return dark ? kMaterialGrey800 : kMaterialGrey300;
    if (primary && !visible_)
        return std::nullopt;
    return kMaterialBlue;
}

QRectF CursorWidget::rect(double left, const QRectF& row)
{
    return QRectF(left, row.top(), 2, row.height());
}

void CursorWidget::paint(QPainter& p, const QRectF& rect, Argb color)
{
    p.save();
    QPen pen(argbColor(color));
    pen.setWidthF(1.5);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(rect.adjusted(0.75, 0.75, -0.75, -0.75));
    p.restore();
}

} // namespace code_editor
