#include "code_editor/file/history.h"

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

void HistoryManager::pushUndo(History h)
{
    undoStack_.push(std::move(h));
    // Drop the oldest whole step: a record flagged combined belongs to the
    // record below it, so it goes with it. Dropping only the first record
    // of a move would leave an undo that deletes the moved text for good.
    auto& items = undoStack_.mutableItems();
    while (static_cast<int>(items.size()) > undoLimit) {
        items.pop_front();
        while (!items.empty() && items.front().combined)
            items.pop_front();
    }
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
    redoStack_.clear();
    if (tryMerge(HistoryType::insert, from, to, text))
        return;
    pushUndo(History{HistoryType::insert, text, from, to, std::nullopt, combined, nullptr, Position(), nullptr, nullptr});
}

void HistoryManager::remove(const Position& from, const Position& to, const QString& text)
{
    redoStack_.clear();
    if (tryMerge(HistoryType::remove, from, to, text))
        return;
    pushUndo(History{HistoryType::remove, text, from, to, std::nullopt, false, nullptr, Position(), nullptr, nullptr});
}

void HistoryManager::set(const Position& from, const Position& to, const QString& text, const QString& replaced)
{
    redoStack_.clear();
    pushUndo(History{HistoryType::set, text, from, to, replaced, false, nullptr, Position(), nullptr, nullptr});
}

void HistoryManager::setLines(const Position& from, const Position& to, const QString& text,
                              std::shared_ptr<const std::vector<FileLine>> replacedLines, const Position& replacedEnd)
{
    redoStack_.clear();
    pushUndo(
        History{HistoryType::set, text, from, to, std::nullopt, false, std::move(replacedLines), replacedEnd, nullptr, nullptr});
}

void HistoryManager::replaceLines(const Position& from, const Position& to,
                                  std::shared_ptr<const std::vector<FileLine>> replacedLines,
                                  const Position& replacedEnd,
                                  std::shared_ptr<const std::vector<FileLine>> replacingLines)
{
    redoStack_.clear();
    pushUndo(History{HistoryType::set, QString(), from, to, std::nullopt, false, std::move(replacedLines), replacedEnd,
                     std::move(replacingLines), nullptr});
}

void HistoryManager::swapAll(const Position& to, const Position& replacedEnd, std::shared_ptr<LineStore> swapped)
{
    redoStack_.clear();
    pushUndo(History{HistoryType::set, QString(), Position(0, 0), to, std::nullopt, false, nullptr, replacedEnd, nullptr,
                     std::move(swapped)});
}

std::vector<History> HistoryManager::undo()
{
    std::vector<History> step;
    while (auto h = undoStack_.pop()) {
        const bool combined = h->combined;
        step.push_back(*h);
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
        pushUndo(std::move(*h));
        const History* next = redoStack_.peek();
        if (!next || !next->combined)
            break;
    }
    return step;
}

void HistoryManager::reset()
{
    undoStack_.clear();
    redoStack_.clear();
}

} // namespace code_editor
