#include "code_editor/file/history.h"

#include <QThreadPool>

#include <algorithm>
#include <deque>
#include <memory>

#include "code_editor/file/text_chunk.h"

namespace code_editor {

QString History::toString() const
{
    static const char* const names[] = {"insert", "delete", "set"};
    return QStringLiteral("History{text: ") + text + QStringLiteral(", position: ") + from.toString()
        + QStringLiteral(", type: ") + QLatin1String(names[static_cast<int>(type)]) + QLatin1Char('}');
}

QString History::replacedText() const
{
    if (!replacedLines || replacedLines->empty())
        return replaced.value_or(QString());
    const std::vector<FileLine>& lines = *replacedLines;
    if (lines.size() == 1)
        return lines.front().content().mid(from.column(), replacedEnd.column() - from.column());
    qsizetype total = 0;
    for (const FileLine& l : lines)
        total += l.length() + 1;
    QString out;
    reserveAdvised(out, total);
    out += QStringView(lines.front().content()).mid(from.column());
    out += u'\n';
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        if (!lines[i].isNullLine()) {
            lines[i].appendTo(out);
            out += u'\n';
        }
    }
    out += QStringView(lines.back().content()).left(replacedEnd.column());
    return out;
}

QString History::newText() const
{
    return replacingLines ? joinContents(*replacingLines) : text;
}

namespace {

Position endOf(const Position& from, const QString& text)
{
    const qsizetype breaks = text.count(u'\n');
    if (breaks == 0)
        return Position(from.line(), from.column() + static_cast<int>(text.size()));
    return Position(from.line() + static_cast<int>(breaks), static_cast<int>(text.size() - text.lastIndexOf(u'\n') - 1));
}

// A record of a rewrite of a large document holds its millions of lines:
// freeing them takes longer than the window's event loop may wait (tens of
// milliseconds for 64 MiB), so such records are freed on a worker. Their
// lines share nothing a reader could see change: only reference counts move.
bool holdsManyLines(const History& h)
{
    constexpr int freeHere = 65536;
    return (h.swappedLines && h.swappedLines->size() > freeHere)
        || (h.replacedLines && h.replacedLines->size() > size_t(freeHere))
        || (h.replacingLines && h.replacingLines->size() > size_t(freeHere));
}

void release(std::deque<History>&& records)
{
    if (std::none_of(records.begin(), records.end(), holdsManyLines)) {
        records.clear();
        return;
    }
    auto doomed = std::make_shared<std::deque<History>>(std::move(records));
    records.clear();
    QThreadPool::globalInstance()->start([doomed = std::move(doomed)]() mutable { doomed.reset(); });
}

} // namespace

void HistoryManager::record(History h)
{
    h.state = ++lastState_;
    pushUndo(std::move(h));
}

void HistoryManager::pushUndo(History h)
{
    undoStack_.push(std::move(h));
    // Drop the oldest whole step: a record flagged combined belongs to the
    // record below it, so it goes with it. Dropping only the first record
    // of a move would leave an undo that deletes the moved text for good.
    auto& items = undoStack_.mutableItems();
    std::deque<History> dropped;
    while (static_cast<int>(items.size()) > undoLimit) {
        base_ = items.front().state;
        dropped.push_back(std::move(items.front()));
        items.pop_front();
        while (!items.empty() && items.front().combined) {
            base_ = items.front().state;
            dropped.push_back(std::move(items.front()));
            items.pop_front();
        }
    }
    release(std::move(dropped));
}

void HistoryManager::dropRedo()
{
    release(std::move(redoStack_.mutableItems()));
    redoStack_.clear();
}

bool HistoryManager::tryMerge(HistoryType type, const Position& from, const Position& to, const QString& text)
{
    const History* last = undoStack_.peek();
    if (!last || last->type != type || from.line() != to.line() || last->state == saved_)
        return false;
    if (last->from.line() != from.line() || last->to.line() != from.line())
        return false;
    History merged = *last;
    if (type == HistoryType::insert) {
        if (!(from == last->to))
            return false;
        merged.text = last->text + text;
        merged.to = to;
    } else {
        if (!(to == last->from))
            return false;
        merged.text = text + last->text;
        merged.from = from;
    }
    undoStack_.updateLast(std::move(merged));
    return true;
}

void HistoryManager::insert(const Position& from, const Position& to, const QString& text, bool combined,
                            bool fromFiller)
{
    dropRedo();
    if (!fromFiller && tryMerge(HistoryType::insert, from, to, text))
        return;
    record(History{HistoryType::insert, text, from, to, std::nullopt, combined, nullptr, Position(), nullptr, nullptr,
                   {}, fromFiller, {}});
}

void HistoryManager::remove(const Position& from, const Position& to, const QString& text, std::vector<int> fillerRows,
                            std::vector<History::BreakEnd> breakEnds)
{
    dropRedo();
    if (fillerRows.empty() && tryMerge(HistoryType::remove, from, to, text))
        return;
    record(History{HistoryType::remove, text, from, to, std::nullopt, false, nullptr, Position(), nullptr, nullptr,
                   std::move(fillerRows), false, std::move(breakEnds)});
}

void HistoryManager::set(const Position& from, const Position& to, const QString& text, const QString& replaced,
                         bool fromFiller)
{
    dropRedo();
    record(History{HistoryType::set, text, from, to, replaced, false, nullptr, endOf(from, replaced), nullptr,
                   nullptr, {}, fromFiller, {}});
}

void HistoryManager::setLines(const Position& from, const Position& to, const QString& text,
                              std::shared_ptr<const std::vector<FileLine>> replacedLines, const Position& replacedEnd,
                              bool fromFiller)
{
    dropRedo();
    record(History{HistoryType::set, text, from, to, std::nullopt, false, std::move(replacedLines), replacedEnd,
                   nullptr, nullptr, {}, fromFiller, {}});
}

void HistoryManager::replaceLines(const Position& from, const Position& to,
                                  std::shared_ptr<const std::vector<FileLine>> replacedLines,
                                  const Position& replacedEnd,
                                  std::shared_ptr<const std::vector<FileLine>> replacingLines)
{
    dropRedo();
    record(History{HistoryType::set, QString(), from, to, std::nullopt, false, std::move(replacedLines), replacedEnd,
                   std::move(replacingLines), nullptr, {}, false, {}});
}

void HistoryManager::swapAll(const Position& to, const Position& replacedEnd, std::shared_ptr<LineStore> swapped)
{
    dropRedo();
    record(History{HistoryType::set, QString(), Position(0, 0), to, std::nullopt, false, nullptr, replacedEnd, nullptr,
                   std::move(swapped), {}, false, {}});
}

void HistoryManager::settle(History& h, bool undone)
{
    switch (h.type) {
    case HistoryType::insert:
    case HistoryType::remove: h.to = endOf(h.from, h.text); break;
    case HistoryType::set:
        if (h.swappedLines)
            break;
        if (undone) {
            h.to = h.replacingLines ? Position(h.from.line() + static_cast<int>(h.replacingLines->size()) - 1,
                                               h.replacingLines->back().length())
                                    : endOf(h.from, h.text);
        } else if (h.replacedLines) {
            h.replacedEnd = Position(h.from.line() + static_cast<int>(h.replacedLines->size()) - 1, h.replacedEnd.column());
        } else if (h.replaced) {
            h.replacedEnd = endOf(h.from, *h.replaced);
        }
        break;
    }
}

std::vector<History> HistoryManager::undo()
{
    std::vector<History> step;
    while (auto h = undoStack_.pop()) {
        const bool combined = h->combined;
        step.push_back(*h);
        settle(*h, true);
        redoStack_.push(std::move(*h));
        if (!combined)
            break;
    }
    return step;
}

std::vector<History> HistoryManager::redo()
{
    std::vector<History> step;
    while (auto h = redoStack_.pop()) {
        step.push_back(*h);
        settle(*h, false);
        pushUndo(std::move(*h));
        const History* next = redoStack_.peek();
        if (!next || !next->combined)
            break;
    }
    return step;
}

History& HistoryManager::moved(bool undone, int fromTop)
{
    auto& items = (undone ? redoStack_ : undoStack_).mutableItems();
    return items.at(items.size() - 1 - static_cast<std::size_t>(fromTop));
}

namespace {

// The rows a record's text covers in the document now, to `last`, and
// the number of rows `after` it covers once undone (redone). `whole`: the
// text is whole lines (see wholeLines in text_manager.h), rows [from, last)
// in the document or put back before the line at `from`; the line at its
// end is no part of it.
struct Span {
    int last;
    int after;
    bool whole = false;
};

// Moves `h`'s rows by row(line). Its start stands in the document's rows,
// and so does the end of the text that is in the document now: what the
// edit wrote while it can be undone, what it replaced once it was undone.
// The end of the text that is not there stands where that text will come
// back, so it moves with the start.
// `end` moves the end of the text in the document instead: whole lines
// (`whole`) or not.
template <typename Row, typename End>
Span moveRecord(History& h, bool undone, Row&& row, End&& end)
{
    const bool whole = h.type != HistoryType::set && h.from.column() == 0 && h.to.column() == 0
        && h.to.line() > h.from.line();
    const int start = h.from.line();
    h.from = Position(row(start), h.from.column());
    const int moved = h.from.line() - start;
    auto inDocument = [&](Position& p) { p = end(p, whole, start); };
    auto follow = [moved](Position& p) { p = Position(p.line() + moved, p.column()); };
    Span span{h.from.line(), 0, whole};
    switch (h.type) {
    case HistoryType::insert:
        if (undone) {
            follow(h.to);
            span.after = h.to.line() - h.from.line();
        } else {
            inDocument(h.to);
            span.last = h.to.line();
        }
        follow(h.replacedEnd);
        break;
    case HistoryType::remove:
        if (undone) {
            inDocument(h.to);
            span.last = h.to.line();
        } else {
            follow(h.to);
            span.after = h.to.line() - h.from.line();
        }
        follow(h.replacedEnd);
        break;
    case HistoryType::set:
        if (undone) {
            follow(h.to);
            inDocument(h.replacedEnd);
            span.last = h.replacedEnd.line();
            span.after = h.to.line() - h.from.line();
        } else {
            inDocument(h.to);
            follow(h.replacedEnd);
            span.last = h.to.line();
            span.after = h.replacedEnd.line() - h.from.line();
        }
        break;
    }
    return span;
}

// Whether the text of an insertion or a deletion begins in a filler line at
// `from`: written into it, or its first line one itself. Whole lines (a
// text at a line's start ending in a break) stand before the line at
// `from`, not in it.
bool startsInFiller(const History& h)
{
    if (h.type == HistoryType::set || h.from.column() != 0 || h.text.endsWith(u'\n'))
        return false;
    return h.fromFiller || (!h.fillerRows.empty() && h.fillerRows.front() == 0);
}

// Moves the numbers of `h`'s breaks by `shift`, dropping those that come
// before break `first` (a break taken off the text, or the new first break
// of a text laid off the line above, which keeps that line's own end). A
// break past the text's last one is the end of its last line: the break
// that text had before it was laid off the line above without it.
void shiftBreakEnds(History& h, int shift, int first)
{
    if (h.breakEnds.empty())
        return;
    std::vector<History::BreakEnd> ends;
    for (const History::BreakEnd& b : h.breakEnds) {
        if (b.at + shift >= first)
            ends.push_back(History::BreakEnd{b.at + shift, b.end});
    }
    h.breakEnds = std::move(ends);
}

// Lays `lines`, the lines of `h`'s text that begin a line, off the end of
// the line above `h`'s start (its column resolved when the record is next
// applied), for a filler at or after the start that has gone: no line of
// the file is joined to them. `h`'s filler rows move by `shift`; the line
// above is row 0 and no filler of the text. `endInDocument` is the text's
// end when the text is in the document.
void hangOffLineAbove(History& h, const QString& lines, int shift, bool inDocument, const Position& endInDocument)
{
    std::vector<int> rows;
    for (const int k : h.fillerRows) {
        if (k + shift >= 1)
            rows.push_back(k + shift);
    }
    h.fillerRows = std::move(rows);
    shiftBreakEnds(h, shift, 1);
    h.from = Position(h.from.line() - 1, History::lineEnd);
    h.text = u'\n' + lines;
    h.fromFiller = false;
    h.to = inDocument ? endInDocument : endOf(h.from, h.text);
}

// `h`'s text began in the filler line at `from`, which has gone: the text
// now hangs off the end of the line before, or, at the top, begins the line
// after as whole lines. A text whose first line was the filler's loses that
// line; any other was written into the filler and gets a break of its own:
// either way it stays lines of its own. A text in the document (`undone`
// for a deletion, not for an insertion) keeps its end where it stands,
// fillers put in between its lines included.
//
// True when the filler would have lived on once the record is applied (the
// steps beyond it then lose it too); false for a text written into it,
// which turned it into a line of the file.
bool rebaseOffFiller(History& h, bool undone)
{
    const bool inDocument = undone == (h.type == HistoryType::remove);
    const Position end = h.to;
    const bool ownFirstLine = h.text.startsWith(u'\n');
    const QString rest = ownFirstLine ? h.text.mid(1) : h.text;
    if (h.from.line() > 0) {
        hangOffLineAbove(h, rest, ownFirstLine ? 0 : 1, inDocument, Position(end.line() - 1, end.column()));
        return ownFirstLine;
    }
    std::vector<int> rows;
    for (const int k : h.fillerRows) {
        if (k - (ownFirstLine ? 1 : 0) >= 0)
            rows.push_back(k - (ownFirstLine ? 1 : 0));
    }
    h.fillerRows = std::move(rows);
    shiftBreakEnds(h, ownFirstLine ? -1 : 0, 0);
    h.from = Position(h.from.line(), 0);
    h.text = rest + u'\n';
    h.fromFiller = false;
    h.to = inDocument ? Position(end.line(), 0) : endOf(h.from, h.text);
    return ownFirstLine;
}

// The text of `h` in the document ended in the filler taken out, its line
// `last` (counted from `from`'s): that line and the break before it are no
// part of it any more.
void dropLastLine(History& h, bool undone, int last)
{
    const auto withoutLast = [](const std::shared_ptr<const std::vector<FileLine>>& lines) {
        auto fewer = std::make_shared<std::vector<FileLine>>(lines->begin(), lines->end() - 1);
        return std::shared_ptr<const std::vector<FileLine>>(std::move(fewer));
    };
    const auto chop = [&](QString& text) {
        if (text.endsWith(u'\n'))
            text.chop(1);
        h.fillerRows.erase(std::remove(h.fillerRows.begin(), h.fillerRows.end(), last), h.fillerRows.end());
    };
    if (h.type != HistoryType::set) {
        chop(h.text);
    } else if (undone) {
        if (h.replacedLines && h.replacedLines->size() > 1)
            h.replacedLines = withoutLast(h.replacedLines);
    } else if (h.replacingLines) {
        if (h.replacingLines->size() > 1)
            h.replacingLines = withoutLast(h.replacingLines);
    } else {
        chop(h.text);
    }
}

// A filler taken out of (delta < 0) or put into (delta > 0) the text of
// `h` while that text is in the document, as its line `k` (counted from
// `from`'s): the text loses or gains that empty line, so that applying the
// record takes out or puts back the rows the document now has. A
// replacement's text cannot say so, and is left as it is.
void spliceFillerLine(History& h, int k, int delta)
{
    if (h.type == HistoryType::set || k < 0)
        return;
    qsizetype pos = 0;
    for (int n = 0; n < k; ++n) {
        pos = h.text.indexOf(u'\n', pos);
        if (pos < 0)
            return;
        ++pos;
    }
    if (delta < 0) {
        if (pos < h.text.size() && h.text[pos] == u'\n')
            h.text.remove(pos, 1);
        else if (pos == h.text.size() && pos > 0)
            h.text.remove(pos - 1, 1);
        else
            return;
    } else {
        h.text.insert(pos, u'\n');
    }
    std::vector<int> rows;
    for (const int r : h.fillerRows) {
        if (delta < 0 && r == k)
            continue;
        rows.push_back(r > k || (delta > 0 && r == k) ? r + delta : r);
    }
    if (delta > 0)
        rows.insert(std::upper_bound(rows.begin(), rows.end(), k - 1), k);
    h.fillerRows = std::move(rows);
    std::vector<History::BreakEnd> ends;
    for (const History::BreakEnd& b : h.breakEnds) {
        if (delta < 0 && b.at == k)
            continue;
        ends.push_back(History::BreakEnd{b.at > k || (delta > 0 && b.at == k) ? b.at + delta : b.at, b.end});
    }
    h.breakEnds = std::move(ends);
}

} // namespace

void HistoryManager::mapRows(const std::function<int(int)>& row, const std::function<bool(int)>& goneFiller)
{
    for (const bool undone : {false, true}) {
        for (History& h : (undone ? redoStack_ : undoStack_).mutableItems()) {
            // A text to be put back into a filler that goes with the others
            // would be written into whatever line takes the filler's row and
            // joined to it: it becomes lines of its own, as when one filler
            // goes (shiftRows).
            const bool textOut = h.type != HistoryType::set && undone == (h.type == HistoryType::insert);
            if (goneFiller && textOut && startsInFiller(h) && goneFiller(h.from.line()))
                rebaseOffFiller(h, undone);
            moveRecord(h, undone, row, [&](const Position& p, bool, int) { return Position(row(p.line()), p.column()); });
        }
    }
}

void HistoryManager::shiftRows(int at, int delta, int lines)
{
    // Each record holds the rows of the document as it is when that record
    // is undone (or redone) next: the row where the line came or went is
    // carried from record to record through what undoing (redoing) each one
    // does to the rows, and stops mattering where that takes it out. So is
    // the number of lines after it, so that a record knows when the filler
    // taken out was the last line.
    for (const bool undone : {false, true}) {
        auto& items = (undone ? redoStack_ : undoStack_).mutableItems();
        int row = at;
        int linesAfter = lines - at - (delta > 0 ? 1 : 0);
        // Lets go of the record at `it` and every one beyond it.
        const auto cut = [&](auto it) {
            if (!undone)
                base_ = it->state;
            release(std::deque<History>(std::make_move_iterator(items.begin()), std::make_move_iterator(it.base())));
            items.erase(items.begin(), it.base());
        };
        for (auto it = items.rbegin(); it != items.rend(); ++it) {
            // A step that puts nothing in and takes nothing out (its text
            // went with fillers taken out before) at the last line, the
            // filler taken out: it stands at the end of the line above.
            if (delta < 0 && linesAfter == 0 && row > 0 && it->type != HistoryType::set && it->text.isEmpty()
                && it->from.line() == row) {
                it->from = it->to = Position(row - 1, History::lineEnd);
                continue;
            }
            const bool inDocument = it->type != HistoryType::set && undone == (it->type == HistoryType::remove);
            // A replacement begun in the filler taken out, or a deletion
            // put back from it whose last line may go on past the text,
            // cannot be laid anywhere that keeps its texts as they were: it
            // and the steps beyond it are let go rather than undone wrongly,
            // and the file stays as it is. So is a text in the document
            // begun in the filler at the top, which has no line before it to
            // hang off and may have none after it to begin.
            const bool inFiller = it->from == Position(row, 0) && startsInFiller(*it);
            const bool atEnd = it->from == Position(row, History::lineEnd);
            const bool lost = it->type == HistoryType::set
                ? it->from == Position(row, 0)
                : (inFiller && inDocument && it->type == HistoryType::remove)
                    || (row == 0 && inDocument && (inFiller || atEnd));
            if (delta < 0 && lost) {
                cut(it);
                break;
            }
            // Lines the record's text adds after the filler when applied.
            const auto textLines = [&] { return (inDocument ? -1 : 1) * (it->to.line() - it->from.line()); };
            // A text hanging off the end of the filler taken out hangs off
            // the line before it, or at the top begins in the line after.
            if (delta < 0 && (inFiller || (atEnd && row == 0))) {
                if (!rebaseOffFiller(*it, undone))
                    break;
                linesAfter += textLines();
                continue;
            }
            const auto rowOf = [&](int line) {
                if (delta > 0)
                    return line >= row ? line + delta : line;
                return line > row ? line + delta : line;
            };
            const auto endAt = [&](const Position& p, bool whole, int start) {
                // A line put in right after whole lines is no part of them.
                if (whole)
                    return Position(p.line() > row ? p.line() + delta : p.line(), p.column());
                // A text that ended in the filler taken out (all of which
                // it held) ends where the line before does.
                if (delta < 0 && p.line() == row && (p.column() == 0 || p.column() == History::lineEnd)
                    && p.line() > start)
                    return Position(row - 1, History::lineEnd);
                return Position(rowOf(p.line()), p.column());
            };
            if (delta < 0 && atEnd) {
                // An end in the same filler goes with the start to the end
                // of the line above.
                const auto endAbove = [&](const Position& p, bool whole, int start) {
                    if (p.line() == row && start == row)
                        return Position(row - 1, History::lineEnd);
                    return endAt(p, whole, start);
                };
                moveRecord(*it, undone, [&](int line) { return line >= row ? line - 1 : line; }, endAbove);
                linesAfter += textLines();
                continue;
            }
            const int firstBefore = it->from.line();
            // The end of the text in the document, before it moved (its
            // start when the text is out of the document).
            const bool textOut = it->type != HistoryType::set && !inDocument;
            const Position endWas = it->type == HistoryType::set && undone ? it->replacedEnd : it->to;
            const int endBefore = textOut ? firstBefore : endWas.line();
            const Span span = moveRecord(*it, undone, rowOf, endAt);
            const int first = it->from.line();
            if (delta < 0 && !span.whole && !textOut && endWas.line() == row
                && (endWas.column() == 0 || endWas.column() == History::lineEnd) && row > firstBefore)
                dropLastLine(*it, undone, row - firstBefore);
            if (span.whole) {
                // Undoing (redoing) the record takes rows [from, last) out, or
                // puts `after` rows in before the line at `from`; counted in
                // the rows that hold the line that came or went.
                const int top = delta < 0 ? firstBefore : first;
                const int end = delta < 0 ? endBefore : span.last;
                const int added = span.after - (inDocument ? end - top : 0);
                if (inDocument && row >= top && row < end) {
                    spliceFillerLine(*it, row - top, delta);
                    break;
                }
                // Whole lines that stood before the filler taken out, the
                // last line, have no line left to stand before: they hang
                // off the end of the line above them instead.
                if (delta < 0 && linesAfter == 0 && row == (inDocument ? end : top)) {
                    if (top == 0) {
                        cut(it);
                        break;
                    }
                    hangOffLineAbove(*it, it->text.chopped(1), 1, inDocument, Position(end - 1, History::lineEnd));
                }
                if (inDocument ? row >= end : row >= top)
                    row += added;
                else
                    linesAfter += added;
                continue;
            }
            // Undoing (redoing) the record takes rows (from, last] out and
            // puts `after` rows in their place; a replacement of whole lines
            // takes the line at `from` out too. A line taken out counts in
            // the rows that held it.
            if (delta < 0 ? row > firstBefore && row <= endBefore : row > first && row <= span.last) {
                // The last line was dropped above.
                if (!textOut && (delta > 0 || row < endBefore))
                    spliceFillerLine(*it, row - (delta < 0 ? firstBefore : first), delta);
                break;
            }
            if (it->replacingLines && delta < 0 && row == firstBefore)
                break;
            if (row > span.last)
                row += span.after - (span.last - first);
            else
                linesAfter += span.after - (span.last - first);
        }
    }
}

void HistoryManager::reset()
{
    base_ = state();
    release(std::move(undoStack_.mutableItems()));
    undoStack_.clear();
    dropRedo();
}

} // namespace code_editor
