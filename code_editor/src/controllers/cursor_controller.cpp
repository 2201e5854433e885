/*
 * Moves a caret through a document and keeps a selection as two optional endpoints. Relative moves
 * first pull the stored position back into the document's present bounds, then compute the target,
 * so a caret left beyond shortened text still gives a usable result. Word moves find a distance in
 * the line passed in and mostly hand it to the plain left and right moves, which deal with
 * surrogate pairs and line changes. The selection code never consults the document: it orders and
 * compares the positions it was given.
 */
#include "code_editor/controllers/cursor_controller.h"
#include "code_editor/src/controllers/surrogate_pair.h"

#include <algorithm>

namespace code_editor {

bool isWordSeparator(QChar c)
{
    // Characters not listed count as part of a word, so "a_b" and "a+b" are each crossed in one
    // word move.
    static const QString separators = QStringLiteral(" ()[]{},:/\\'\";#.-\t");
    return separators.contains(c);
}

namespace {
bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}
} // namespace

int CursorController::_normalizeLine(int line) const
{
    const int count = document_->lineCount();
    if (line < 0 || count == 0)
        return 0;
    return std::min(line, count - 1);
}

int CursorController::_normalizeCol(int line, int column) const
{
    if (document_->lineCount() == 0 || column < 0)
        return 0;
    const int l = _normalizeLine(line);
    const int c = std::min(column, document_->lineLength(l));
    // The caret stands before or after a character, never inside one: a
    // column between the halves of a surrogate pair goes to its start.
    return splitsSurrogatePair(document_->line(l).content(), c) ? c - 1 : c;
}

void CursorController::moveToCoords(int line, int column)
{
    const int l = _normalizeLine(line);
    position_ = Position(l, _normalizeCol(l, column));
}

void CursorController::moveRight(int len)
{
    const int l = _normalizeLine(position_.line());
    const int c = _normalizeCol(l, position_.column());
    // Steps beyond the line end are dropped, not carried into the next line; only a caret already
    // at the end crosses over, to column 0.
    int target = std::min(c + len, document_->lineLength(l));
    // Moving right over a character takes both halves of a pair.
    if (splitsSurrogatePair(document_->line(l).content(), target))
        ++target;
    if (target == c) {
        if (l + 1 < document_->lineCount())
            position_ = Position(l + 1, 0);
        else
            position_ = Position(l, c);
        return;
    }
    position_ = Position(l, target);
}

void CursorController::moveLeft(int len)
{
    const int l = _normalizeLine(position_.line());
    const int c = _normalizeCol(l, position_.column());
    // With a pair in columns 4 and 5, one step left from 6 gives 5, which normalizing turns into
    // 4. A negative result becomes 0, so the previous line is reached only from column 0.
    const int target = _normalizeCol(l, c - len);
    if (target == c) {
        if (l > 0)
            position_ = Position(l - 1, document_->lineLength(l - 1));
        else
            position_ = Position(l, c);
        return;
    }
    position_ = Position(l, target);
}

void CursorController::vertical(int delta)
{
    // The wanted column survives short lines: from column 8 through a line of length 3, the caret
    // stands at 3 but remembers 8, and returns to 8 on the next line that is long enough.
    const int e = position_.expectedColumn().value_or(position_.column());
    const int target = _normalizeLine(_normalizeLine(position_.line()) + delta);
    const int column = _normalizeCol(target, e);
    position_ = column == e ? Position(target, column) : Position(target, column).copyWith(std::nullopt, std::nullopt, e);
}

void CursorController::moveUp()
{
    vertical(-1);
}

void CursorController::moveDown()
{
    vertical(1);
}

void CursorController::moveWordRight(const LineReader& line)
{
    if (line.isNullLine())
        return;
    const int c = _normalizeCol(position_.line(), position_.column());
    const QStringView rest = QStringView(line.content()).mid(std::min<qsizetype>(c, line.length()));
    const int n = static_cast<int>(rest.size());
    // Starting at 1 skips a separator right at the caret, so the move always advances. In "foo
    // bar" from 0, the blank at 3 is passed and the caret lands on 4; in "foo.bar" it stops at 3,
    // before the dot.
    for (int i = 1; i < n; ++i) {
        if (!isWordSeparator(rest[i]))
            continue;
        if (isBlank(rest[i])) {
            while (i < n - 1 && isBlank(rest[i]))
                ++i;
        }
        moveRight(i);
        return;
    }
    if (c < line.length())
        position_ = Position(_normalizeLine(position_.line()), line.length());
    else
        moveRight();
}

void CursorController::moveWordLeft(const LineReader& line)
{
    if (line.isNullLine())
        return;
    const int c = _normalizeCol(position_.line(), position_.column());
    if (c == 0) {
        moveLeft();
        return;
    }
    const QStringView head = QStringView(line.content()).left(c);
    const int n = static_cast<int>(head.size());
    // The character just left of the caret is skipped. From the end of "foo bar" the blank at 3
    // gives column 4, the start of "bar".
    for (int i = n - 2; i >= 1; --i) {
        if (!isWordSeparator(head[i]))
            continue;
        int column;
        // A separator directly before the skipped character is crossed too, along with the blanks
        // that precede it: from column 4 in "a   b" the caret goes to 1.
        if (i == n - 2) {
            if (isBlank(head[i])) {
                while (i > 0 && isBlank(head[i - 1]))
                    --i;
            }
            column = i;
        } else {
            column = i + 1;
        }
        moveLeft(n - column);
        return;
    }
    position_ = Position(_normalizeLine(position_.line()), 0);
}

void CursorController::moveStartLine()
{
    position_ = Position(_normalizeLine(position_.line()), 0);
}

void CursorController::moveEndLine()
{
    const int l = _normalizeLine(position_.line());
    position_ = Position(l, document_->lineCount() ? document_->lineLength(l) : 0);
}

void CursorController::moveStartDoc()
{
    position_ = Position(0, 0);
}

void CursorController::moveEndDoc()
{
    const Position e = document_->end();
    position_ = Position(e.line(), e.column());
}

// ---- selection ----

void SelectionController::set(int line, int column)
{
    // The anchor stays put while later updates move the extent, so dropping the old extent leaves
    // nothing selected until the next update.
    anchor_ = Position(line, column);
    extent_.reset();
}

void SelectionController::update(int line, int column)
{
    const Position p(std::max(0, line), std::max(0, column));
    if (extent_ && *extent_ == p)
        return;
    extent_ = p;
}

void SelectionController::setOnLine(int line, int firstColumn, int lastColumn)
{
    set(line, firstColumn);
    update(line, lastColumn);
}

void SelectionController::clear()
{
    anchor_.reset();
    extent_.reset();
}

// The extent may lie before the anchor after a backward selection: anchor 5:1 with extent 2:3
// starts at 2:3. An anchor alone serves as both start and end.
std::optional<Position> SelectionController::start() const
{
    if (!anchor_)
        return std::nullopt;
    if (!extent_)
        return anchor_;
    if (*anchor_ == *extent_)
        return extent_;
    return *anchor_ < *extent_ ? anchor_ : extent_;
}

std::optional<Position> SelectionController::end() const
{
    if (!anchor_)
        return std::nullopt;
    if (!extent_)
        return anchor_;
    if (*anchor_ == *extent_)
        return extent_;
    return *anchor_ < *extent_ ? extent_ : anchor_;
}

bool SelectionController::hasSelection() const
{
    return anchor_ && extent_ && !(*anchor_ == *extent_);
}

int SelectionController::lineSelectionStart(int line) const
{
    // Gives -1 for lines inside the selection as well as outside it; isLineFullySelected tells
    // these apart.
    return hasSelection() && start()->line() == line ? start()->column() : -1;
}

int SelectionController::lineSelectionEnd(int line) const
{
    return hasSelection() && end()->line() == line ? end()->column() : -1;
}

bool SelectionController::lineHasSelection(int line) const
{
    return hasSelection() && start()->line() <= line && line <= end()->line();
}

bool SelectionController::isLineFullySelected(int line) const
{
    // The first and last lines never qualify, even when covered from edge to edge.
    return hasSelection() && start()->line() < line && line < end()->line();
}

bool SelectionController::isPositionInSelection(const Position& p) const
{
    // Both ends are inclusive, so the position just after the last selected character counts as
    // inside.
    return hasSelection() && *start() <= p && p <= *end();
}

QString SelectionController::toString() const
{
    auto text = [](const std::optional<Position>& p) { return p ? p->toString() : QStringLiteral("null"); };
    return QStringLiteral("Selection{start: ") + text(start()) + QStringLiteral(", end: ") + text(end())
        + QLatin1Char('}');
}

} // namespace code_editor
