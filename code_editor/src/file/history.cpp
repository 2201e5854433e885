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

void HistoryManager::pushUndo(History h)
{
    undoStack_.push(std::move(h));
    // Drop the oldest whole step: a record flagged combined belongs to the
    // record below it, so it goes with it. Dropping only the first record
    // of a move would leave an undo that deletes the moved text for good.
    auto& items = undoStack_.mutableItems();
    std::deque<History> dropped;
    while (static_cast<int>(items.size()) > undoLimit) {
        dropped.push_back(std::move(items.front()));
        items.pop_front();
        while (!items.empty() && items.front().combined) {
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
    if (!last || last->type != type || from.line() != to.line())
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

void HistoryManager::insert(const Position& from, const Position& to, const QString& text, bool combined)
{
    dropRedo();
    if (tryMerge(HistoryType::insert, from, to, text))
        return;
    pushUndo(
        History{HistoryType::insert, text, from, to, std::nullopt, combined, nullptr, Position(), nullptr, nullptr, {}});
}

void HistoryManager::remove(const Position& from, const Position& to, const QString& text, std::vector<int> fillerRows)
{
    dropRedo();
    if (fillerRows.empty() && tryMerge(HistoryType::remove, from, to, text))
        return;
    pushUndo(History{HistoryType::remove, text, from, to, std::nullopt, false, nullptr, Position(), nullptr, nullptr,
                     std::move(fillerRows)});
}

void HistoryManager::set(const Position& from, const Position& to, const QString& text, const QString& replaced)
{
    dropRedo();
    pushUndo(History{HistoryType::set, text, from, to, replaced, false, nullptr, Position(), nullptr, nullptr, {}});
}

void HistoryManager::setLines(const Position& from, const Position& to, const QString& text,
                              std::shared_ptr<const std::vector<FileLine>> replacedLines, const Position& replacedEnd)
{
    dropRedo();
    pushUndo(
        History{HistoryType::set, text, from, to, std::nullopt, false, std::move(replacedLines), replacedEnd, nullptr,
                nullptr, {}});
}

void HistoryManager::replaceLines(const Position& from, const Position& to,
                                  std::shared_ptr<const std::vector<FileLine>> replacedLines,
                                  const Position& replacedEnd,
                                  std::shared_ptr<const std::vector<FileLine>> replacingLines)
{
    dropRedo();
    pushUndo(History{HistoryType::set, QString(), from, to, std::nullopt, false, std::move(replacedLines), replacedEnd,
                     std::move(replacingLines), nullptr, {}});
}

void HistoryManager::swapAll(const Position& to, const Position& replacedEnd, std::shared_ptr<LineStore> swapped)
{
    dropRedo();
    pushUndo(History{HistoryType::set, QString(), Position(0, 0), to, std::nullopt, false, nullptr, replacedEnd, nullptr,
                     std::move(swapped), {}});
}

namespace {

Position endOf(const Position& from, const QString& text)
{
    const qsizetype breaks = text.count(u'\n');
    if (breaks == 0)
        return Position(from.line(), from.column() + static_cast<int>(text.size()));
    return Position(from.line() + static_cast<int>(breaks), static_cast<int>(text.size() - text.lastIndexOf(u'\n') - 1));
}

// The end of the text that undoing (`undone`) or redoing `h` has just taken
// out of the document, from the text itself: while it was there, fillers put
// in between its lines made its rows more than its text.
void settle(History& h, bool undone)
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

} // namespace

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

namespace {

// The rows a record's text covers in the document now, to `last`, and
// the number of rows `after` it covers once undone (redone).
struct Span {
    int last;
    int after;
};

// Moves `h`'s rows by row(line). Its start stands in the document's rows,
// and so does the end of the text that is in the document now: what the
// edit wrote while it can be undone, what it replaced once it was undone.
// The end of the text that is not there stands where that text will come
// back, so it moves with the start.
template <typename Row>
Span moveRecord(History& h, bool undone, Row&& row)
{
    const int start = h.from.line();
    h.from = Position(row(start), h.from.column());
    const int moved = h.from.line() - start;
    auto inDocument = [&](Position& p) { p = Position(row(p.line()), p.column()); };
    auto follow = [moved](Position& p) { p = Position(p.line() + moved, p.column()); };
    Span span{h.from.line(), 0};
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

} // namespace

void HistoryManager::mapRows(const std::function<int(int)>& row)
{
    for (const bool undone : {false, true}) {
        for (History& h : (undone ? redoStack_ : undoStack_).mutableItems())
            moveRecord(h, undone, row);
    }
}

void HistoryManager::shiftRows(int at, int delta)
{
    // Each record holds the rows of the document as it is when that record
    // is undone (or redone) next: the row where the line came or went is
    // carried from record to record through what undoing (redoing) each one
    // does to the rows, and stops mattering where that takes it out.
    for (const bool undone : {false, true}) {
        auto& items = (undone ? redoStack_ : undoStack_).mutableItems();
        int row = at;
        for (auto it = items.rbegin(); it != items.rend(); ++it) {
            const Span span = moveRecord(*it, undone, [&](int line) {
                if (delta > 0)
                    return line >= row ? line + delta : line;
                return line > row ? line + delta : line;
            });
            // Undoing (redoing) the record takes rows (from, last] out and
            // puts `after` rows in their place.
            const int first = it->from.line();
            if (row > first && row <= span.last)
                break;
            if (row > span.last)
                row += span.after - (span.last - first);
        }
    }
}

void HistoryManager::reset()
{
    release(std::move(undoStack_.mutableItems()));
    undoStack_.clear();
    dropRedo();
}

} // namespace code_editor
