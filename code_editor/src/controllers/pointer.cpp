// Pointer input of a pane: rows and sections, hit testing, clicks, drags.
#include "code_editor/controllers/controller.h"
#include "code_editor/src/controllers/surrogate_pair.h"

#include <algorithm>
#include <cmath>

namespace code_editor {

namespace {

// The text of every line starts this far right of the line-number column.
constexpr double textInset = 5.0;
// Moves up to this far from the press are a shaking hand, not a drag.
constexpr double dragThreshold = 4.0;
// Share of the overshoot scrolled per move event while dragging past an edge.
constexpr double autoScrollFactor = 0.3;

bool isAsciiLetter(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

double distance(QPointF a, QPointF b)
{
    const QPointF d = a - b;
    return std::sqrt(d.x() * d.x() + d.y() * d.y());
}

} // namespace

// ---- rows and sections ----

int Controller::renderLineCount() const
{
    // Sections are half-open line ranges with one separator row between neighbours: [0, 3) and
    // [10, 12) give 3 + 2 rows plus 1 separator, 6 in all.
    if (sections_.empty())
        return lineCount();
    int rows = 0;
    for (const Section& s : sections_)
        rows += s.end - s.start;
    return rows + static_cast<int>(sections_.size()) - 1;
}

std::optional<int> Controller::renderIndexBased(int row) const
{
    if (sections_.empty())
        return row;
    int b = 0;
    for (const Section& s : sections_) {
        const int e = b + (s.end - s.start);
        if (row < e)
            return s.start + (row - b);
        if (row == e)
            return std::nullopt;
        b = e + 1;
    }
    return 0;
}

// Repeats the row walk of renderIndexBased, and the two must stay in step. On a separator it gives
// the number of lines left out: between [0, 3) and [10, 12), row 3 gives 10 - 3 = 7.
std::optional<int> Controller::betweenSectionLines(int row) const
{
    if (sections_.empty())
        return std::nullopt;
    int b = 0;
    for (std::size_t k = 0; k < sections_.size(); ++k) {
        const Section& s = sections_[k];
        const int e = b + (s.end - s.start);
        if (row < e)
            return std::nullopt;
        if (row == e)
            return k + 1 < sections_.size() ? sections_[k + 1].start - s.end : 0;
        b = e + 1;
    }
    return std::nullopt;
}

// ---- hit testing ----

int Controller::_pxToLine(double verticalOffset, double y, double rowHeight) const
{
    if (rowHeight <= 0)
        return 0;
    // With offset 100, y 45 and rows 20 high, 145 / 20 = 7.25 gives row 7. Truncation goes towards
    // zero, so slightly above the first row is still row 0.
    const double rowF = std::trunc((y + verticalOffset) / rowHeight);
    // Far outside the int range only by a view's bug; keep the cast defined.
    const int row = static_cast<int>(std::clamp(rowF, -1e9, 1e9));
    return renderIndexBased(row).value_or(0);
}

std::optional<int> Controller::_pxToCol(int lineLength, bool leftClamp, const TextMeasure& measure,
                                        QStringView lineText, double horizontalOffset, double x,
                                        double numberPaneWidth) const
{
    // px counts from the left edge of the text with the scrolling undone. Below -textInset, x +
    // horizontalOffset lies left of numberPaneWidth, and there is no column unless leftClamp makes
    // it 0. With leftClamp set the result is never empty; panUpdate and panEnd rely on that when
    // they dereference it.
    const double px = x - numberPaneWidth - textInset + horizontalOffset;
    if (px < -textInset) {
        if (leftClamp)
            return 0;
        return std::nullopt;
    }
    const int n = std::min<int>(lineLength, static_cast<int>(lineText.size()));
    if (n == 0)
        return 0;
    // widths_ is a scratch buffer that the next measurement overwrites, so keep nothing that
    // points into it. Entry k is read below as the x of column k.
    measure.prefixWidths(lineText.left(n), widths_);
    // The first i in [0, n) whose prefix is wider than px; the prefix widths
    // never decrease, so a binary search finds it.
    const auto first = widths_.begin();
    const auto it = std::upper_bound(first, first + n, px);
    if (it == first + n)
        return n;
    const int i = static_cast<int>(it - first);
    if (i == 0)
        return 0;
    // px lies between columns i - 1 and i, and the nearer one wins. With columns at 0, 10, 20 and
    // 30, px 14 gives i = 2 and a middle of 20 - 10 / 2 = 15, so column 1; px 16 gives column 2.
    const double b = widths_[i];
    const double w = widths_[i] - widths_[i - 1];
    const int column = px > b - w / 2 ? i : i - 1;
    if (!splitsSurrogatePair(lineText, column))
        return column;
    // A click on a surrogate pair lands before or after the whole character,
    // whichever edge is nearer.
    const double left = widths_[column - 1];
    const double right = widths_[column + 1];
    return px >= (left + right) / 2 ? column + 1 : column - 1;
}

Position Controller::screenToPos(QPointF offset, const TextMeasure& measure, double rowHeight,
                                 double numberPaneWidth) const
{
    const int line = cursor_._normalizeLine(_pxToLine(scrollController_->offset(), offset.y(), rowHeight));
    const QString& text = document().line(line).content();
    const int col = _pxToCol(document().lineLength(line), false, measure, text,
                             horizontalScrollController_->offset(), offset.x(), numberPaneWidth)
                        .value_or(0);
    return Position(line, col);
}

// ---- word, line and address selection ----

std::optional<std::pair<Position, Position>> Controller::_currentAxis(const Position& p, QStringView s) const
{
    // Looks for a letter followed by a number: leftwards to the letter, then rightwards to the
    // number's end. In G1 X-12.5, column 6 walks back to the X at 3 and forward to 9, so the
    // result is columns 3 to 9. A letter with nothing after it does not count.
    const int len = static_cast<int>(s.size());
    const int c = std::clamp(p.column(), 0, len);
    int a = c;
    bool dot = false;
    while (a > 0) {
        const QChar ch = s[a - 1];
        if (isAsciiDigit(ch) || ch == u'-' || ch == u'.') {
            if (ch == u'.') {
                if (dot)
                    break;
                dot = true;
            }
            --a;
        } else if (isAsciiLetter(ch)) {
            --a;
            break;
        } else {
            break;
        }
    }
    int i = c;
    bool forwardDot = false;
    while (i < len) {
        const QChar ch = s[i];
        if (isAsciiDigit(ch))
            ++i;
        else if (ch == u'-' && i == a + 1)
            ++i;
        else if (ch == u'.' && i > a + 1 && !forwardDot) {
            forwardDot = true;
            ++i;
        } else
            break;
    }
    if (a < len && isAsciiLetter(s[a]) && i > a + 1)
        return std::make_pair(Position(p.line(), a), Position(p.line(), i));
    return std::nullopt;
}

// An address around the caret wins over a plain word. Otherwise the word is bounded by the nearest
// separators or the ends of the line. At the line end both positions are equal, an empty range.
std::pair<Position, Position> Controller::_currentWord(const Position& pIn) const
{
    const Position p = clamp(pIn);
    const QString& s = document().line(p.line()).content();
    const int len = static_cast<int>(s.size());
    const int c = p.column();
    if (c >= len)
        return {p, p};
    if (auto axis = _currentAxis(p, s))
        return *axis;
    int end = len;
    for (int i = c; i < len; ++i) {
        if (isWordSeparator(s[i])) {
            end = i;
            break;
        }
    }
    int start = 0;
    for (int i = c; i >= 0; --i) {
        if (isWordSeparator(s[i])) {
            start = i + 1;
            break;
        }
    }
    return {Position(p.line(), start), Position(p.line(), end)};
}

void Controller::selectCurrentLine()
{
    const int line = cursor_._normalizeLine(cursor_.line());
    selection_.set(line, 0);
    // Ending at column 0 of the next line takes the line break into the selection; the last line
    // has no next one and stops at its own end.
    if (line + 1 < lineCount())
        selection_.update(line + 1, 0);
    else
        selection_.update(line, document().lineLength(line));
}

void Controller::selectCurrentWord()
{
    const auto [from, to] = _currentWord(cursor_.position());
    selection_.setPos(from);
    selection_.updatePos(to);
}

void Controller::selectCurrentAxis()
{
    const Position p = clamp(cursor_.position());
    if (const auto axis = _currentAxis(p, document().line(p.line()).content())) {
        selection_.setPos(axis->first);
        selection_.updatePos(axis->second);
    }
}

// ---- the gesture ----

void Controller::panStart(FocusNode& editorFocus, ItemScrollController& vertical, ItemScrollController& horizontal,
                          QPointF offset, const TextMeasure& measure, double rowHeight, double numberPaneWidth,
                          bool secondary)
{
    pressPoint_ = offset;
    const auto now = clock_->now();
    bool triple = false;
    bool dbl = false;
    // Both tests compare with the previous press, so they must run before clickData_ is replaced.
    // Triple is acted on first and wins if both hold.
    if (!secondary && clickData_) {
        triple = clickData_->isTripleClick(offset, now);
        dbl = clickData_->isDoubleClick(offset, now);
    }
    clickData_ = ClickData(dbl && !triple, offset, now);
    if (triple) {
        selectCurrentLine();
        return;
    }
    if (dbl) {
        selectCurrentWord();
        return;
    }

    const bool shift = !secondary && keyboard_->shiftDown();
    const int line = cursor_._normalizeLine(_pxToLine(vertical.offset(), offset.y(), rowHeight));
    const QString& text = document().line(line).content();
    // Without leftClamp, an empty column means a press left of the text; it selects the whole line
    // and puts panUpdate into line mode.
    const auto col = _pxToCol(document().lineLength(line), false, measure, text, horizontal.offset(), offset.x(),
                              numberPaneWidth);
    dragStart_.reset();
    if (!col) {
        lineSelectMode_ = true;
        selection_.set(line, 0);
        if (line + 1 < lineCount())
            selection_.update(line + 1, 0);
        else
            selection_.update(line, document().lineLength(line));
    } else {
        lineSelectMode_ = false;
        const Position at(line, *col);
        // A press inside the selection may be the start of moving it, so it must leave the
        // selection alone. That is why this case comes before Shift and the plain press.
        if (params().enableSelectionDragging && !secondary && selection_.isPositionInSelection(at)) {
            dragStart_ = at;
        } else if (shift) {
            selection_.updatePos(at);
        } else if (secondary) {
            if (!selection_.isPositionInSelection(at))
                selection_.setPos(at);
        } else {
            selection_.setPos(at);
        }
        // The cursor has to move before the Control check below, because selectCurrentAxis
        // searches around the cursor's position.
        cursor_.move(at);
        notifyListeners();
    }
    // Only the left Control key selects the address: the right one is kept
    // free for the application's own Control shortcuts with the pointer.
    if (!shift && keyboard_->isPressed(Key::controlLeft))
        selectCurrentAxis();
    editorFocus.requestFocus();
}

void Controller::panUpdate(ItemScrollController& vertical, ItemScrollController& horizontal, QPointF offset,
                           QSizeF area, const TextMeasure& measure, double rowHeight, double numberPaneWidth)
{
    // A move to (3, 2) from the press is about 3.6 away and ignored; (3, 3) is about 4.2 and
    // starts the drag. The point is then dropped, so later moves count even when they return close
    // to it.
    if (pressPoint_) {
        if (distance(offset, *pressPoint_) <= dragThreshold)
            return;
        pressPoint_.reset();
    }
    const int line = cursor_._normalizeLine(_pxToLine(vertical.offset(), offset.y(), rowHeight));
    const int lineLength = document().lineLength(line);
    const auto column = [&] {
        return *_pxToCol(lineLength, true, measure, document().line(line).content(), horizontal.offset(),
                         offset.x(), numberPaneWidth);
    };
    if (dragStart_) {
        cursor_.moveToCoords(line, column());
    } else if (lineSelectMode_) {
        // At or below the anchor line, the selection ends at the start of the line after the
        // pointer's, which includes that line whole. Above it, the end is the start of the
        // pointer's line.
        const int anchorLine = selection_.anchor() ? selection_.anchor()->line() : line;
        if (line >= anchorLine) {
            if (line + 1 < lineCount())
                selection_.update(line + 1, 0);
            else
                selection_.update(line, lineLength);
        } else {
            selection_.update(line, 0);
        }
    } else {
        const int col = column();
        selection_.update(line, col);
        cursor_.moveToCoords(line, col);
        notifyListeners();
    }

    // Above the pane dy is negative: offset 100 and dy -20 give 100 - 6 = 94. A pointer 30 below
    // the lower edge adds 9. The limits are 0 and maxOffset; maxOffset is negative for text
    // shorter than the pane, so an offset of 0 then stays put.
    const double dy = offset.y();
    const double h = area.height();
    const double o = vertical.offset();
    const double maxOffset = lineCount() * rowHeight - h;
    if (dy < 0 && o > 0)
        vertical.jumpTo(std::max(0.0, o + autoScrollFactor * dy));
    else if (dy > h && o < maxOffset)
        vertical.jumpTo(std::min(maxOffset, o + autoScrollFactor * (dy - h)));
}

void Controller::panEnd(ItemScrollController& vertical, ItemScrollController& horizontal, QPointF offset,
                        const TextMeasure& measure, double rowHeight, double numberPaneWidth)
{
    if (!dragStart_)
        return;
    // The start is cleared before the early returns below, so that the next gesture does not take
    // it for its own.
    const Position start = clamp(*dragStart_);
    dragStart_.reset();
    const int line = cursor_._normalizeLine(_pxToLine(vertical.offset(), offset.y(), rowHeight));
    const int col = *_pxToCol(document().lineLength(line), true, measure, document().line(line).content(),
                              horizontal.offset(), offset.x(), numberPaneWidth);
    const Position drop(line, col);
    const auto sel = clampedSelection();
    if (!sel)
        return;
    // Text is not moved into itself, and both ends count as inside. A release at the press
    // position is a plain click and clears the selection; elsewhere inside, the selection stays
    // and the cursor goes back to the start.
    if (sel->first <= drop && drop <= sel->second) {
        if (drop == start) {
            selection_.clear();
            cursor_.move(start);
        } else {
            cursor_.move(start);
        }
        return;
    }
    if (!isWritable())
        return;
    // Taking the text out can shift the drop position, so the new selection uses the range that
    // move returns instead of drop.
    const auto [from, to] = document().move(sel->first, sel->second, drop);
    selection_.setPos(from);
    selection_.updatePos(to);
    cursor_.move(to);
}

} // namespace code_editor
