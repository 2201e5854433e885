/*
 * Draws the visible rows and line numbers of one controller's document and repaints as little as
 * it can. setInputs binds the controller, lays out the scroll ranges and calls refresh; scroll and
 * text listeners call refresh too. refresh describes each visible row as a plain value, compares
 * it with what was last scheduled, and marks the differing rows dirty. Painting builds the same
 * descriptions again and takes highlighted spans from a cache keyed by line. The bound controller
 * must outlive the binding, since unbinding still calls into it.
 */
#include "code_editor/view/controller_view.h"

#include "code_editor/i18n/strings.g.h"
#include "code_editor/src/theme/editor_colors.h"
#include "code_editor/theme/editor_fonts.h"
#include "code_editor/src/view/scroll_binding.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace code_editor {

using namespace editor_colors;

namespace {

// The row cache is a window onto what was recently on screen; past this
// many lines it is simply started again (a full screen is ~60 rows).
constexpr int kCacheLimit = 4096;

// Numbers below 10, zero included, count as one digit; 1234 takes three divisions and gives 4.
int digitCount(int n)
{
    int digits = 1;
    while (n >= 10) {
        n /= 10;
        ++digits;
    }
    return digits;
}

std::shared_ptr<const EditorTheme> defaultTheme()
{
    static const auto theme = std::make_shared<const EditorTheme>(
        Brightness::light, 0xFF0078D4, false, true, false, std::nullopt, 4, false, ligatureCodeStyle(),
        EditorTheme::defaultNumberTextStyle());
    return theme;
}

const Highlighter& plainHighlighter()
{
    static const Highlighter plain;
    return plain;
}

} // namespace

double _numberPaneWidth(const EditorTheme& theme, int lineCount, bool hasError)
{
    if (!theme.showLineNumber())
        return 0;
    const QFontMetricsF metrics(fontForStyle(theme.numberStyle()));
    // Measured as a run of zeros, so the width depends on the number of digits and not on which
    // digits they are: 1234 lines measure "0000".
    const double digits = metrics.horizontalAdvance(QString(digitCount(std::max(0, lineCount)), u'0'));
    return digits + 10 + (hasError ? 15 : 0);
}

double _numberPaneWidth(const EditorTheme& theme, const Controller& controller)
{
    return _numberPaneWidth(theme, controller.lineCount(), controller.document().hasError());
}

namespace rows {
namespace {

// The view row of a document line, nothing when it is hidden.
std::optional<int> rowOfLine(Controller& controller, int line)
{
    const auto& sections = controller.sections();
    if (sections.empty())
        return line;
    int row = 0;
    for (const Section& s : sections) {
        if (line >= s.start && line < s.end)
            return row + line - s.start;
        row += std::max(0, s.end - s.start) + 1;
    }
    return std::nullopt;
}

} // namespace
} // namespace rows

// ---- ControllerView

ControllerView::ControllerView(QWidget* parent) : QWidget(parent)
{
    // Qt does not clear the background of an opaque widget, so paintRect has to fill the whole
    // dirty rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::IBeamCursor);
    // A theme must be in place from the start: the fonts below are built from it, and setInputs
    // dereferences the old theme to compare it with the new one.
    inputs_.theme = defaultTheme();
    measure_ = std::make_unique<TextMeasurer>(inputs_.theme->codeStyle(), inputs_.theme->tabSize());
    fonts_ = std::make_unique<FontSet>(inputs_.theme->codeStyle());
    numberFont_ = fontForStyle(inputs_.theme->numberStyle());
}

ControllerView::~ControllerView()
{
    // The registered listeners capture this, so they have to be gone before the view is.
    unbindController();
}

// Takes a complete new set of inputs and rebuilds just what depends on the changed ones. The
// comparisons must come before the move into inputs_, which overwrites the old values.
void ControllerView::setInputs(Inputs inputs)
{
    if (!inputs.theme)
        inputs.theme = defaultTheme();
    const bool themeChanged = !(*inputs.theme == *inputs_.theme);
    const bool highlighterChanged = inputs.highlighter != inputs_.highlighter;
    const bool controllerChanged = inputs.controller != bound_;
    const bool barsChanged = inputs.ownVerticalScrollbar != inputs_.ownVerticalScrollbar ||
                             inputs.ownHorizontalScrollbar != inputs_.ownHorizontalScrollbar;
    // Runs while the previous controller is still needed: unbinding removes listeners from it, so
    // it must be alive at this point.
    if (controllerChanged || barsChanged)
        unbindController();
    inputs_ = std::move(inputs);
    if (themeChanged) {
        measure_ = std::make_unique<TextMeasurer>(inputs_.theme->codeStyle(), inputs_.theme->tabSize());
        fonts_ = std::make_unique<FontSet>(inputs_.theme->codeStyle());
        numberFont_ = fontForStyle(inputs_.theme->numberStyle());
        // The cached width is keyed by digit count and error flag alone, so a change of number
        // font would go unnoticed without this reset.
        gutterWidth_ = GutterWidth{};
    }
    if (themeChanged || highlighterChanged || controllerChanged) {
        // Cached spans are checked against the line's content on lookup, but not against the theme
        // or highlighter they were built with; a change of either has to empty the cache.
        cache_.clear();
        shown_.reset();
    }
    if (controllerChanged || barsChanged)
        bindController();
    setCursor(inputs_.dragging ? Qt::ArrowCursor : Qt::IBeamCursor);
    // Layout first: it may pull the offsets back into range, and refresh reads those offsets to
    // find the visible rows.
    updateScrollLayout();
    refresh();
}

void ControllerView::bindController()
{
    Controller* c = inputs_.controller;
    bound_ = c;
    caret_.reset();
    caretLine_ = -1;
    if (!c)
        return;
    // Binding precedes the listeners, so an offset taken over here does not yet call refresh on a
    // view that is half set up; setInputs refreshes at the end.
    c->scrollController().bind();
    c->numberScrollController().bind();
    c->horizontalScrollController().attach();
    vListener_ = c->scrollController().addListener([this] { refresh(); });
    hListener_ = c->horizontalScrollController().addListener([this] { refresh(); });
    // An edit through another pane or tab over the same document tells this
    // pane's controller nothing; the document tells every view. refresh()
    // only marks rows dirty, so a burst of changes costs one paint.
    document_ = c->sharedFileService();
    textListener_ = document_->textManager().addTextChangeListener(
        [this](TextOp, const Position&, const Position&, const std::optional<QString>&) { refresh(); });
    if (inputs_.ownVerticalScrollbar) {
        vbar_ = new QScrollBar(Qt::Vertical, this);
        vbinding_ = std::make_unique<ScrollBarBinding>(vbar_, &c->scrollController());
        vbar_->show();
    }
    if (inputs_.ownHorizontalScrollbar) {
        hbar_ = new QScrollBar(Qt::Horizontal, this);
        hbinding_ = std::make_unique<ScrollBarBinding>(hbar_, &c->horizontalScrollController());
        hbar_->show();
    }
    placeBars();
}

void ControllerView::unbindController()
{
    // The bindings were given pointers to the bars, so they are dropped before the bars are
    // deleted.
    vbinding_.reset();
    hbinding_.reset();
    delete vbar_;
    vbar_ = nullptr;
    delete hbar_;
    hbar_ = nullptr;
    if (!bound_)
        return;
    bound_->scrollController().removeListener(vListener_);
    bound_->horizontalScrollController().removeListener(hListener_);
    // Removed through the stored document_, which is the object the listener was registered with,
    // and released afterwards.
    document_->textManager().removeTextChangeListener(textListener_);
    document_.reset();
    bound_->scrollController().unbind();
    bound_->numberScrollController().unbind();
    bound_->horizontalScrollController().detach();
    bound_ = nullptr;
}

double ControllerView::gutterWidth() const
{
    if (!inputs_.controller || !inputs_.theme->showLineNumber())
        return 0;
    const int lines = inputs_.controller->lineCount();
    const bool error = inputs_.controller->document().hasError();
    const int digits = digitCount(std::max(0, lines));
    // Font measuring is repeated when the digit count or the error flag changes: going from 99 to
    // 100 lines measures again, going from 100 to 999 does not.
    if (digits != gutterWidth_.digits || error != gutterWidth_.error)
        gutterWidth_ = GutterWidth{digits, error, _numberPaneWidth(*inputs_.theme, lines, error)};
    return gutterWidth_.width;
}

// The area right of the gutter, less the space kept for the view's own scroll bars. In a widget
// too small for them its size becomes zero rather than negative.
QRectF ControllerView::textArea() const
{
    const double left = gutterWidth();
    const double right = width() - (inputs_.ownVerticalScrollbar ? verticalBarSpace : 0);
    const double bottom = height() - (inputs_.ownHorizontalScrollbar ? horizontalBarSpace : 0);
    return QRectF(left, 0, std::max(0.0, right - left), std::max(0.0, bottom));
}

void ControllerView::updateScrollLayout()
{
    Controller* c = inputs_.controller;
    if (!c)
        return;
    const int rowCount = c->renderLineCount();
    const int lh = lineHeight();
    const QRectF area = textArea();
    c->scrollController().setLayout(rowCount, double(rowCount) * lh, area.height());
    c->numberScrollController().setLayout(rowCount, double(rowCount) * lh, area.height());
    // A shared length, when given, replaces the document's own, so that views handed the same
    // value lay out the same number of columns.
    const int longest = inputs_.sharedMaxLineLength.value_or(c->document().maxLineLength());
    // The text width is estimated as the longest length times the advance of "H": 200 columns of 8
    // make 1600 plus the margin. Content is at least as wide as the area, so short text leaves
    // nothing to scroll.
    const double content = std::max(area.width(), kRowMargin + longest * measure_->advance(u"H", 0));
    // The longest length goes in as the item count, and contentWidth reads it back from there; the
    // two have to agree on that meaning.
    c->horizontalScrollController().setLayout(longest, content, area.width());
    // The bars are synced after the layouts above, so that they pick up the new ranges.
    if (vbinding_)
        vbinding_->sync();
    if (hbinding_)
        hbinding_->sync();
}

void ControllerView::placeBars()
{
    const QRectF area = textArea();
    if (vbar_)
        vbar_->setGeometry(width() - verticalBarSpace + 2, 0, barThickness, int(area.height()));
    if (hbar_)
        hbar_->setGeometry(int(area.left()), height() - horizontalBarSpace + 2, int(area.width()), barThickness);
}

void ControllerView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeBars();
    updateScrollLayout();
}

void ControllerView::wheelEvent(QWheelEvent* event)
{
    // The hook sees the event first; when it returns true, the view does no scrolling of its own.
    if (inputs_.wheelHook && inputs_.wheelHook(event)) {
        event->accept();
        return;
    }
    Controller* c = inputs_.controller;
    if (!c) {
        event->ignore();
        return;
    }
    QPoint delta = event->pixelDelta();
    // Without pixel deltas, one wheel notch of 120 moves three rows: with rows of 20 that is 120 *
    // 60 / 120 = 60 pixels. Multiplying first keeps the fractions of finer wheels, so 30 gives 15.
    if (delta.isNull())
        delta = event->angleDelta() * (3 * lineHeight()) / 120;
    // Shift turns vertical movement into horizontal, unless the device already reports a
    // horizontal part.
    if (event->modifiers() & Qt::ShiftModifier && delta.x() == 0)
        delta = QPoint(delta.y(), 0);
    if (delta.y() != 0) {
        // hold() also stops animations on linked peers. jumpTo alone would not reach them when the
        // offset is already at its limit, because it returns before moving anything.
        c->scrollController().hold();
        c->scrollController().jumpTo(c->scrollController().offset() - delta.y());
    }
    if (delta.x() != 0) {
        c->horizontalScrollController().hold();
        c->horizontalScrollController().jumpTo(c->horizontalScrollController().offset() - delta.x());
    }
    event->accept();
}

void ControllerView::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    // Reset once per event rather than in paintRect, so the counts add up over all rectangles of
    // the region.
    lastPaintedRows_ = 0;
    lastHighlightedRows_ = 0;
    // Rectangle by rectangle: two rows far apart (the cursor's old and new
    // line) make a region whose bounding rectangle holds every row between.
    for (const QRect& r : event->region())
        paintRect(p, r);
}

// Gives the first and last row touching the band from top to bottom. With rows of 20 and a band of
// 100, offset 50 gives rows 2 to 7 and offset 40 gives 2 to 6. With no rows, last is -1 and below
// first, which the callers' loops take as empty.
std::pair<int, int> ControllerView::rowRange(double offset, double top, double bottom, int rowCount) const
{
    const int lh = lineHeight();
    const int first = std::max(0, static_cast<int>(std::floor((offset + top) / lh)));
    // A bottom edge on a row boundary belongs to the row above.
    const int last = std::min(rowCount - 1, static_cast<int>(std::ceil((offset + bottom) / lh)) - 1);
    return {first, last};
}

double ControllerView::contentWidth(Controller& c) const
{
    const QRectF area = textArea();
    const int longest = c.horizontalScrollController().itemCount();
    return std::max(area.width(), longest > 0 ? kRowMargin + longest * measure_->advance(u"H", 0) : area.width());
}

// Collects the state that concerns the view as a whole. When any of it differs from the frame last
// shown, refresh repaints everything instead of comparing rows, so state affecting all rows at
// once belongs here.
ControllerView::FrameLook ControllerView::frameLook() const
{
    FrameLook f;
    Controller* c = inputs_.controller;
    f.controller = c;
    f.theme = inputs_.theme.get();
    f.highlighter = inputs_.highlighter;
    f.find = inputs_.find;
    f.size = size();
    f.focused = inputs_.active && inputs_.focused;
    // The primary state counts just while the view is focused, so toggling it in an unfocused view
    // does not alter the frame.
    f.primary = inputs_.primary && f.focused;
    if (!c)
        return f;
    f.gutter = gutterWidth();
    f.area = textArea();
    f.vOffset = c->scrollController().offset();
    f.gOffset = c->numberScrollController().offset();
    f.hOffset = c->horizontalScrollController().offset();
    f.rowCount = c->renderLineCount();
    f.contentWidth = contentWidth(*c);
    return f;
}

// Works out once per pass what every row needs, to spare rowLook the repetition.
ControllerView::RowContext ControllerView::rowContext(Controller& c) const
{
    RowContext k;
    // The cursor may stand past the end after another pane removed lines, hence the clamp. It
    // needs at least one line, since the upper bound would otherwise fall below the lower.
    k.cursorLine = std::clamp(c.cursor().line(), 0, c.lineCount() - 1);
    k.startLine = c.document().posSTART();
    k.contentWidth = contentWidth(c);
    k.hasSelection = c.selection().hasSelection();
    return k;
}

// Describes what a text row shows. refresh compares these values and paintRect draws from them, so
// anything new that changes a row's appearance has to be recorded here or in the frame; otherwise
// a change to it will not trigger a repaint.
ControllerView::RowLook ControllerView::rowLook(Controller& c, int row, const RowContext& k) const
{
    RowLook look;
    const std::optional<int> li = c.renderIndexBased(row);
    // A row without a document line is a separator. look.line then keeps its initial value, which
    // paintRect recognises as negative.
    if (!li || *li >= c.lineCount()) {
        look.hiddenLines = c.betweenSectionLines(row).value_or(0);
        return look;
    }
    const FileLine& line = c.document().line(*li);
    look.line = *li;
    look.nullLine = line.isNullLine();
    if (!look.nullLine)
        look.content = line.content();
    if (!line.isPlain()) {
        look.decorations = line.decorations();
        look.error = line.error();
        look.highlight = line.highlight();
    }
    look.header = *li < k.startLine;
    look.cursorLine = *li == k.cursorLine;
    // Recording the column makes a caret move within one line count as a changed row. A cursor
    // beyond the text is treated as standing at its end.
    if (look.cursorLine)
        look.caretColumn = std::min(c.cursor().column(), static_cast<int>(look.content.size()));
    const SelectionController& selection = c.selection();
    if (k.hasSelection && selection.lineHasSelection(*li)) {
        // The selection's shape takes the lengths of both neighbouring lines; the first and last
        // lines pass nothing for the side that has none.
        const std::optional<int> prev = *li > 0 ? std::optional<int>(c.document().lineLength(*li - 1)) : std::nullopt;
        const std::optional<int> next = *li + 1 < c.lineCount()
                                            ? std::optional<int>(c.document().lineLength(*li + 1))
                                            : std::nullopt;
        look.selection = SelectionWidget::shape(*li, look.content, prev, next, selection,
                                                inputs_.theme->fullLineSelection(), k.contentWidth, *measure_);
    }
    if (inputs_.find && inputs_.find->resultCount() > 0) {
        for (const FindMatch& m : inputs_.find->matchesOnLine(*li))
            look.matches.emplace_back(m.start, m.end);
    }
    return look;
}

// The gutter's counterpart to rowLook, kept apart because the numbers scroll with a controller of
// their own and can show a different range of rows.
ControllerView::NumberLook ControllerView::numberLook(Controller& c, int row) const
{
    NumberLook look;
    const std::optional<int> li = c.renderIndexBased(row);
    if (!li || *li >= c.lineCount())
        return look;
    const FileLine& line = c.document().line(*li);
    look.line = *li;
    look.number = c.gutterNumber(*li);
    look.error = line.hasError();
    look.highlight = line.highlight();
    look.nullLine = line.isNullLine();
    return look;
}

// Schedules repaints by comparing the view's present look with shown_, the look last scheduled. It
// paints nothing itself, so calling it often costs the comparison and no more.
void ControllerView::refresh()
{
    Controller* c = inputs_.controller;
    if (!c) {
        shown_.reset();
        update();
        return;
    }
    const FrameLook frame = frameLook();
    const RowContext k = rowContext(*c);
    const int lh = lineHeight();
    const double height = frame.area.height();
    const auto [first, last] = rowRange(frame.vOffset, 0, height, frame.rowCount);
    std::vector<RowLook> rows;
    rows.reserve(static_cast<std::size_t>(std::max(0, last - first + 1)));
    for (int r = first; r <= last; ++r)
        rows.push_back(rowLook(*c, r, k));
    std::vector<NumberLook> numbers;
    // The same threshold as in paintRect; if the two differed, numbers would be drawn without
    // being tracked, or tracked without being drawn.
    const bool gutter = frame.gutter >= 5;
    const auto [firstNumber, lastNumber] = rowRange(frame.gOffset, 0, height, frame.rowCount);
    if (gutter) {
        numbers.reserve(static_cast<std::size_t>(std::max(0, lastNumber - firstNumber + 1)));
        for (int r = firstNumber; r <= lastNumber; ++r)
            numbers.push_back(numberLook(*c, r));
    }
    // Nothing to compare with, or a change that touches all rows, such as scrolling or resizing:
    // repaint the lot and remember it.
    if (!shown_ || !(shown_->frame == frame)) {
        update();
        shown_ = Shown{frame, first, std::move(rows), firstNumber, std::move(numbers)};
        return;
    }
    // The same frame: the same rows are on screen.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Indexing shown_ is sound because equal frames have equal offsets, area and row count,
        // and so the same range of rows in both lists.
        if (rows[i] == shown_->rows[i])
            continue;
        const QRectF row(frame.area.left(), (first + static_cast<int>(i)) * double(lh) - frame.vOffset,
                         frame.area.width(), lh);
        // Clipping to the text area keeps a half-visible row from dirtying its surroundings, and
        // aligning rounds outwards so that fractional offsets leave no stale edge.
        update(row.intersected(frame.area).toAlignedRect());
        // The stored look advances together with the dirty mark, so the next call compares against
        // what is about to be painted.
        shown_->rows[i] = std::move(rows[i]);
    }
    const QRectF gutterArea(0, 0, frame.gutter, height);
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (numbers[i] == shown_->numbers[i])
            continue;
        const QRectF cell(0, (firstNumber + static_cast<int>(i)) * double(lh) - frame.gOffset, frame.gutter, lh);
        update(cell.intersected(gutterArea).toAlignedRect());
        shown_->numbers[i] = std::move(numbers[i]);
    }
}

void ControllerView::repaintCaret()
{
    // Blinking is not part of a row's look, so it marks its rectangle directly. The extra pixel on
    // either side covers the caret's edges.
    if (caretRect_)
        update(caretRect_->adjusted(-1, 0, 1, 0));
}

// Returns the highlighted spans of a line, building them when the cache has no matching entry. The
// reference points into the cache, and a later call may clear or extend that, so it should be used
// before the next call.
const DisplayLine& ControllerView::spansFor(int line, const FileLine& fileLine, bool header, double visibleLeft,
                                           double visibleRight)
{
    // A line longer than this is highlighted and laid out only around what
    // is on screen, in aligned stretches, so scrolling along it reuses them.
    constexpr int kLongLine = 10000;
    constexpr int kStretch = 4096;
    std::optional<LineWidget::Window> window;
    if (fileLine.length() > kLongLine && !fileLine.isNullLine()) {
        const QString& text = fileLine.content();
        LineWidget::Window w;
        // Walk the advances once: the first and last visible columns.
        double x = 0;
        qsizetype column = 0;
        qsizetype first = -1;
        qsizetype last = text.size();
        const int tab = measure_->tabSize();
        for (qsizetype i = 0; i < text.size(); ++i) {
            // The stretch begins early, by the width of four full tabs: with a tab size of 4 and
            // spaces of 8 that is 128 pixels left of the visible edge.
            if (first < 0 && x + 4 * measure_->spaceAdvance() * tab >= visibleLeft)
                first = i;
            if (x > visibleRight) {
                last = i;
                break;
            }
            if (text[i] == u'\t') {
                // A tab reaches to the next stop: at column 6 with a tab size of 4 it fills 4 - 2
                // = 2 columns.
                const qsizetype fill = tab - column % tab;
                x += fill * measure_->spaceAdvance();
                column += fill;
            } else {
                x += measure_->advance(text, i);
                ++column;
            }
        }
        // The view lies wholly beyond the end of the text.
        if (first < 0)
            first = text.size();
        // Rounded down here and up below to multiples of the stretch: in a line of 20000, first
        // 5000 and last 9000 give 4096 to 12288. Small scroll steps thus mostly ask for the same
        // window and hit the cache.
        w.from = static_cast<int>((first / kStretch) * kStretch);
        w.to = static_cast<int>(std::min<qsizetype>(text.size(), ((last + kStretch) / kStretch) * kStretch));
        // Starting between the two halves of a surrogate pair would split one character, so the
        // window takes in the first half as well.
        if (w.from > 0 && text[w.from].isLowSurrogate())
            --w.from;
        // Place of the stretch's start (tab stops count from column 0).
        qsizetype c = 0;
        double px = 0;
        for (qsizetype i = 0; i < w.from; ++i) {
            if (text[i] == u'\t') {
                const qsizetype fill = tab - c % tab;
                px += fill * measure_->spaceAdvance();
                c += fill;
            } else {
                px += measure_->advance(text, i);
                ++c;
            }
        }
        w.startColumn = c;
        w.startX = px;
        window = w;
    }
    auto it = cache_.find(line);
    if (it != cache_.end()) {
        const CacheEntry& e = *it;
        // Zero for both ends marks an entry for a whole line. A window cannot be mistaken for one,
        // since its end is above zero.
        const bool sameWindow = window ? (e.windowFrom == window->from && e.windowTo == window->to)
                                       : (e.windowFrom == 0 && e.windowTo == 0);
        // Entries are validated on lookup, so edits need no explicit invalidation: a line that
        // moved or changed fails the comparison and is built anew.
        if (sameWindow && e.header == header && e.nullLine == fileLine.isNullLine() &&
            e.content == fileLine.content() && e.error == fileLine.error() &&
            e.decorations == fileLine.decorations())
            return e.spans;
    }
    if (cache_.size() >= kCacheLimit)
        cache_.clear();
    // Counts the lines that had to be built, not those served from the cache.
    ++lastHighlightedRows_;
    CacheEntry entry;
    entry.content = fileLine.content();
    entry.decorations = fileLine.decorations();
    entry.error = fileLine.error();
    entry.header = header;
    entry.nullLine = fileLine.isNullLine();
    const Highlighter& h = inputs_.highlighter ? *inputs_.highlighter : plainHighlighter();
    if (window) {
        entry.windowFrom = window->from;
        entry.windowTo = window->to;
        entry.spans = LineWidget::buildSpans(fileLine, *inputs_.theme, h, header, *measure_, *window);
    } else {
        entry.spans = LineWidget::buildSpans(fileLine, *inputs_.theme, h, header, *measure_);
    }
    return cache_.insert(line, std::move(entry))->spans;
}

void ControllerView::paintAll(QPainter& p, const QRect& dirty)
{
    lastPaintedRows_ = 0;
    lastHighlightedRows_ = 0;
    paintRect(p, dirty);
}

// Paints one dirty rectangle, back to front: background, gutter, then for each row the selection,
// find matches, text and caret. Later steps cover earlier ones, so their order matters.
void ControllerView::paintRect(QPainter& p, const QRect& dirty)
{
    const EditorTheme& theme = *inputs_.theme;
    const bool dark = theme.isDark();
    // Comes before the controller check, so that a view without a controller is still filled
    // completely.
    p.fillRect(dirty, dark ? QColor(0x1E, 0x1E, 0x1E) : QColor(Qt::white));
    Controller* c = inputs_.controller;
    if (!c)
        return;

    const int lh = lineHeight();
    const double gutter = gutterWidth();
    const QRectF area = textArea();
    const double vOffset = c->scrollController().offset();
    const double gOffset = c->numberScrollController().offset();
    const double hOffset = c->horizontalScrollController().offset();
    const int rowCount = c->renderLineCount();
    const bool focused = inputs_.active && inputs_.focused;
    const double rowLeft = area.left() - hOffset;
    const RowContext k = rowContext(*c);
    const double contentWidth = k.contentWidth;
    const int cursorLine = k.cursorLine;

    // Caret lifetime: one per cursor row on screen; a move to another line
    // starts a new one (and so a new blink phase).
    const std::optional<int> cursorRow = rows::rowOfLine(*c, cursorLine);
    const auto [visFirst, visLast] = rowRange(vOffset, 0, area.height(), rowCount);
    // Judged by the whole visible area and not by the dirty rectangle, so repainting some other
    // row does not end the caret and restart its blinking.
    if (cursorRow && *cursorRow >= visFirst && *cursorRow <= visLast) {
        if (!caret_ || caretLine_ != cursorLine) {
            caret_ = std::make_unique<CursorWidget>([this] { repaintCaret(); });
            caretLine_ = cursorLine;
        }
    } else {
        caret_.reset();
        caretLine_ = -1;
        caretRect_.reset();
    }

    // Gutter.
    if (gutter >= 5 && dirty.left() < gutter) {
        p.save();
        p.setClipRect(QRectF(0, 0, gutter, area.height()).intersected(QRectF(dirty)));
        const auto [first, last] =
            rowRange(gOffset, dirty.top(), std::min<double>(dirty.bottom(), area.height()), rowCount);
        for (int r = first; r <= last; ++r) {
            const QRectF cell(0, r * double(lh) - gOffset, gutter, lh);
            const NumberLook look = numberLook(*c, r);
            if (look.line >= 0)
                LineNumberWidget::paint(p, cell, look.number, &c->document().line(look.line), numberFont_, theme);
            else
                LineNumberWidget::paint(p, cell, std::nullopt, nullptr, numberFont_, theme);
        }
        p.restore();
    }

    // Text rows.
    const QRectF clip = area.intersected(QRectF(dirty));
    // A rectangle lying entirely in the gutter or under the scroll bars has no text to paint.
    if (clip.isEmpty())
        return;
    p.save();
    // Scrolled sideways, a row starts left of the text area; without the clip it would be drawn
    // over the gutter.
    p.setClipRect(clip);
    const auto [first, last] = rowRange(vOffset, clip.top(), clip.bottom(), rowCount);
    const Argb selectionColor = SelectionWidget::color(kBlueAccent, focused, dark);
    const Argb findColor = FindHighlightWidget::color(dark, focused);
    for (int r = first; r <= last; ++r) {
        const QRectF row(area.left(), r * double(lh) - vOffset, area.width(), lh);
        const RowLook look = rowLook(*c, r, k);
        ++lastPaintedRows_;
        if (look.line < 0) {
            // Separator between two sections: rule, "n hidden lines", rule.
            const QColor grey = argbColor(dark ? editor_colors::grey(120) : editor_colors::grey(50));
            QFont font = fontForStyle(theme.numberStyle());
            font.setWeight(QFont::Medium);
            const QString label = i18n::t().hiddenLines(look.hiddenLines);
            const double textWidth = QFontMetricsF(font).horizontalAdvance(label) + 20;
            // The rules share what the label leaves: a row of 600 with a label of 200, padding
            // included, gets 200 on either side. When the label is wider than the row, they
            // vanish.
            const double ruleWidth = std::max(0.0, (row.width() - textWidth) / 2);
            const double mid = row.center().y() - 1;
            p.fillRect(QRectF(row.left(), mid, ruleWidth, 2), grey);
            p.fillRect(QRectF(row.left() + ruleWidth + textWidth, mid, ruleWidth, 2), grey);
            p.setFont(font);
            p.setPen(grey);
            p.drawText(QRectF(row.left() + ruleWidth, row.top(), textWidth, row.height()), Qt::AlignCenter, label);
            continue;
        }
        const FileLine& fileLine = c->document().line(look.line);
        const QString& text = look.content;
        const QRectF fullRow(rowLeft, row.top(), contentWidth, lh);

        if (look.selection)
            SelectionWidget::paint(p, QRectF(rowLeft + look.selection->left, row.top(), look.selection->width, lh),
                                   *look.selection, selectionColor);
        for (const auto& [x, w] : FindHighlightWidget::boxes(text, look.matches, *measure_))
            FindHighlightWidget::paint(p, QRectF(rowLeft + kRowMargin + x, row.top(), w, lh), findColor);
        // The visible range is passed in text coordinates, which start after the row margin: with
        // the area at 50 and scrolled by 300, rowLeft is -250, so the left edge becomes 300 less
        // the margin.
        const DisplayLine& spans = spansFor(look.line, fileLine, look.header, clip.left() - rowLeft - kRowMargin,
                                            clip.right() - rowLeft - kRowMargin);
        LineWidget::paint(p, fullRow, rowLeft + kRowMargin, clip.left(), clip.right(), spans,
                          LineWidget::box(fileLine, look.cursorLine, focused), *fonts_, theme, *measure_, true);
        if (look.cursorLine && caret_) {
            int column = c->cursor().column();
            if (column > text.size()) {
                // A cursor left beyond its line by another pane's edit.
                c->cursor().moveEndLine();
                column = static_cast<int>(text.size());
            }
            const double left = rowLeft + measure_->xPos(QStringView(text).left(column)) + kRowMargin;
            const QRectF caretBox = CursorWidget::rect(left, row);
            // Stored even in the phase when color() gives nothing to draw, so that repaintCaret
            // knows where the caret will reappear.
            caretRect_ = caretBox.toAlignedRect();
            if (const auto colour = caret_->color(focused, inputs_.primary && focused, dark))
                CursorWidget::paint(p, caretBox, *colour);
        }
    }
    p.restore();
}

} // namespace code_editor
