#include "code_editor/file/text_manager.h"

#include "code_editor/controllers/row_line_numbers.h"
#include "code_editor/file/editor_error.h"
#include "code_editor/file/text_chunk.h"

#include <QThreadPool>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

namespace code_editor {
namespace {

const QString& nulText()
{
    static const QString nul(QChar(u'\0'));
    return nul;
}

QString ownLineEndSequence(FileLine::OwnLineEnd end, const QString& fallback)
{
    switch (end) {
    case FileLine::OwnLineEnd::lf: return QStringLiteral("\n");
    case FileLine::OwnLineEnd::cr: return QStringLiteral("\r");
    case FileLine::OwnLineEnd::crlf: return QStringLiteral("\r\n");
    case FileLine::OwnLineEnd::document: break;
    }
    return fallback;
}

} // namespace

Position endOfText(const Position& at, QStringView text)
{
    const qsizetype lastBreak = text.lastIndexOf(u'\n');
    if (lastBreak < 0)
        return Position(at.line(), at.column() + static_cast<int>(text.size()));
    return Position(at.line() + static_cast<int>(text.count(u'\n')), static_cast<int>(text.size() - lastBreak - 1));
}

TextManager::TextManager(TimerFactory* timers)
    : TextChangeNotifier(timers)
{
    lines_.insert(0, FileLine());
}

TextManager::~TextManager() = default;

void TextManager::checkPosition(const Position& p) const
{
    if (p.line() < 0 || p.line() >= lines_.size() || p.column() < 0 || p.column() > lines_.at(p.line()).length())
        throw std::out_of_range(("position out of range: " + p.toString()).toStdString());
}

void TextManager::lineCountChanged(int before, bool notify)
{
    if (notify && before != lines_.size())
        notifyControllerChangeListener();
}

// ---- reading ----

QString TextManager::getText(const Position& from, const Position& to, const EOL& eol) const
{
    checkPosition(from);
    checkPosition(to);
    if (from == to)
        return QString();
    const Position& a = from < to ? from : to;
    const Position& b = from < to ? to : from;
    const FileLine& first = lines_.at(a.line());
    if (a.line() == b.line())
        return first.content().mid(a.column(), b.column() - a.column());
    const QString sep = eol.sequence();
    qsizetype total = first.length() - a.column() + sep.size() + b.column();
    lines_.forEach(a.line() + 1, b.line(), [&](int, const FileLine& l) {
        if (!l.isNullLine())
            total += l.length() + sep.size();
    });
    QString out;
    out.reserve(total);
    out += QStringView(first.content()).mid(a.column());
    out += sep;
    lines_.forEach(a.line() + 1, b.line(), [&](int, const FileLine& l) {
        if (!l.isNullLine()) {
            l.appendTo(out);
            out += sep;
        }
    });
    out += QStringView(lines_.at(b.line()).content()).left(b.column());
    return out;
}

bool TextManager::leavesOnlyFillersAfter(const Position& from, const Position& to, bool wholeLines) const
{
    // An empty file is one empty line, fillers or not, as a comparison
    // lays it out: a deletion that would leave nothing but fillers keeps
    // the line it ends in as that line, the text it takes out holding that
    // line as a filler row of its own for the undo. Were it left a filler,
    // the file's end would have two forms, and a step recorded against one
    // would put a break too many back into the other.
    if (from.line() == to.line())
        return false;
    const bool keepsFiller = wholeLines && from.column() == 0 && to.column() == 0
        ? lines_.at(to.line()).isNullLine()
        : lines_.at(from.line()).isNullLine() && lines_.at(to.line()).length() == to.column();
    return keepsFiller && onlyFillersOutside(from.line(), to.line());
}

bool TextManager::onlyFillersOutside(int first, int last) const
{
    // Most documents have a line of the file at the top or the bottom.
    for (int i = 0; i < first; ++i)
        if (!lines_.at(i).isNullLine())
            return false;
    for (int i = lines_.size() - 1; i > last; --i)
        if (!lines_.at(i).isNullLine())
            return false;
    return true;
}

QString TextManager::text(const EOL& eol) const
{
    return getText(Position(0, 0), end(), eol);
}

int TextManager::length() const
{
    // Same as text().size(), without building the text.
    qsizetype n = 0;
    int counted = 0;
    const int last = lines_.size() - 1;
    lines_.forEach(0, lines_.size(), [&](int i, const FileLine& l) {
        if (i == 0 || i == last || !l.isNullLine()) {
            n += l.length();
            ++counted;
        }
    });
    return static_cast<int>(n + std::max(0, counted - 1));
}

bool TextManager::isNotEmpty() const
{
    return length() > 0;
}

Position TextManager::end() const
{
    if (lines_.empty())
        return Position(0, 0);
    const int last = lines_.size() - 1;
    return Position(last, lines_.at(last).length());
}

LinesView TextManager::getLines(int from, int to) const
{
    if (from < 0 || to > lines_.size() || from > to)
        throw std::out_of_range("line range out of range");
    return LinesView(&lines_, from, to);
}

QString TextManager::getLinesText(int from, int to) const
{
    return getText(Position(from, 0), Position(to, lineLength(to)));
}

QString TextManager::fileText(const EOL& eol) const
{
    const QString sep = eol.sequence();
    qsizetype total = 0;
    lines_.forEach(0, lines_.size(), [&](int, const FileLine& l) { total += l.length() + 2; });
    QString out;
    out.reserve(total);
    const FileLine* pending = nullptr; // last written line, its line end not yet written
    lines_.forEach(0, lines_.size(), [&](int, const FileLine& l) {
        if (l.isNullLine())
            return;
        if (pending)
            out += ownLineEndSequence(pending->ownLineEnd(), sep);
        l.appendTo(out);
        pending = &l;
    });
    return out;
}

qsizetype TextManager::fileTextLength(const EOL& eol) const
{
    const qsizetype sep = eol.sequence().size();
    qsizetype total = 0;
    const FileLine* pending = nullptr;
    lines_.forEach(0, lines_.size(), [&](int, const FileLine& l) {
        if (l.isNullLine())
            return;
        if (pending) {
            const auto own = pending->ownLineEnd();
            total += own == FileLine::OwnLineEnd::document ? sep : (own == FileLine::OwnLineEnd::crlf ? 2 : 1);
        }
        total += l.length();
        pending = &l;
    });
    return total;
}

void TextManager::fileTextBatches(const EOL& eol, qsizetype batchUnits,
                                  const std::function<void(QStringView)>& sink) const
{
    const QString sep = eol.sequence();
    QString buffer;
    buffer.reserve(batchUnits + 2);
    QString scratch;
    const FileLine* pending = nullptr;
    lines_.forEach(0, lines_.size(), [&](int, const FileLine& l) {
        if (l.isNullLine())
            return;
        if (pending)
            buffer += ownLineEndSequence(pending->ownLineEnd(), sep);
        if (buffer.size() >= batchUnits) {
            sink(buffer);
            buffer.resize(0);
        }
        if (buffer.isEmpty() && l.length() >= batchUnits)
            sink(l.text(scratch)); // a line longer than a batch goes as it is
        else
            l.appendTo(buffer);
        pending = &l;
    });
    if (!buffer.isEmpty())
        sink(buffer);
}

void TextManager::normalizeLineEnds()
{
    for (int i = 0; i < lines_.size(); ++i) {
        if (lines_.at(i).ownLineEnd() != FileLine::OwnLineEnd::document)
            lines_.mutableAt(i).setOwnLineEnd(FileLine::OwnLineEnd::document);
    }
}

void TextManager::adoptLineEnds(const std::vector<std::vector<FileLine>>& chunks)
{
    std::size_t n = 0;
    for (const auto& c : chunks)
        n += c.size();
    if (static_cast<int>(n) != lines_.size())
        return;
    int i = 0;
    for (const auto& c : chunks) {
        for (const FileLine& l : c) {
            const auto own = l.ownLineEnd();
            if (lines_.at(i).ownLineEnd() != own)
                lines_.mutableAt(i).setOwnLineEnd(own);
            ++i;
        }
    }
}

// ---- core operations ----

Position TextManager::insert(const Position& position, const QString& text)
{
    return _insert(position, text);
}

Position TextManager::_insert(const Position& position, const QString& text, bool combined, bool historyMode,
                              bool notify, bool nullLine)
{
    return insertImpl(position, text, combined, historyMode, notify, nullLine, false);
}

Position TextManager::insertImpl(const Position& position, const QString& text, bool combined, bool historyMode,
                                 bool notify, bool nullLine, bool literal, bool wholeLines)
{
    if (text.contains(u'\r'))
        throw EditorError(QStringLiteral("some characters contained in the text are not allowed"));

    if (lines_.empty()) {
        const QStringList parts = text.split(u'\n');
        std::vector<FileLine> fresh;
        fresh.reserve(parts.size());
        for (const QString& p : parts)
            fresh.emplace_back(p);
        lines_.insert(0, std::move(fresh));
        const Position e = end();
        if (historyMode)
            history_.insert(Position(0, 0), e, text, combined);
        if (notify) {
            notifyControllerChangeListener();
            notifyTextChange(TextOp::insert, false, position, e, text);
        }
        return e;
    }

    // A filler may also go after the last line (an aligned view whose
    // other side runs on), at the start of the line one past it.
    const bool fillerAfterLast = nullLine && position == Position(lines_.size(), 0);
    if (!fillerAfterLast)
        checkPosition(position);
    const int before = lines_.size();
    int L = position.line();
    int C = position.column();

    // Filler lines: made only on request or for a lone NUL typed by a caller;
    // text that re-inserts document content (undo, set, move) is literal so
    // that a real line holding U+0000 never turns into a filler.
    if (nullLine || (!literal && text == nulText())) {
        lines_.insert(L, FileLine::nullLine());
        history_.shiftRows(L, 1, lines_.size());
        if (notify) {
            notifyControllerChangeListener();
            notifyTextChange(TextOp::insert, false, position, Position(L + 1, 0));
        }
        return Position(L, 0);
    }

    if (text == QStringLiteral("\n")) {
        if (wholeLines && C == 0) {
            // An empty line before this one, which stays as it is.
            lines_.insert(L, FileLine());
        } else {
            FileLine& cur = lines_.mutableAt(L);
            const QString tail = cur.content().mid(C);
            const auto ownEnd = cur.ownLineEnd();
            cur.setContent(cur.content().left(C));
            cur.setOwnLineEnd(FileLine::OwnLineEnd::document);
            FileLine next(tail);
            next.setOwnLineEnd(ownEnd);
            lines_.insert(L + 1, std::move(next));
        }
        if (historyMode)
            history_.insert(Position(L, C), Position(L + 1, 0), text, combined);
        if (notify) {
            notifyControllerChangeListener();
            notifyTextChange(TextOp::insert, false, position, Position(L + 1, 0));
        }
        return Position(L + 1, 0);
    }

    // Typing into a run of fillers writes at its top; text put back or
    // laid over a range goes exactly where it was asked, so that its record
    // and the rows counted for it agree.
    if (!literal && L > 0 && lines_.at(L).isNullLine() && lines_.at(L - 1).isNullLine()) {
        int top = L - 1;
        while (top > 0 && lines_.at(top - 1).isNullLine())
            --top;
        L = top;
        C = 0;
    }
    const Position at(L, C);

    Position endPos;
    FileLine& cur = lines_.mutableAt(L);
    // A text written into a filler (an empty text leaves it one, and whole
    // lines go in before it).
    const bool wholeLinesBefore = wholeLines && C == 0 && text.endsWith(u'\n');
    const bool intoFiller = cur.isNullLine() && !text.isEmpty() && !wholeLinesBefore;
    // The lines of text[start, end) split at its breaks, sharing one chunk
    // (text_chunk.h): a paste or a whole document makes one allocation, not
    // one per line.
    const auto linesOf = [&](qsizetype start, qsizetype end) {
        std::vector<FileLine> fresh;
        reserveAdvised(fresh, static_cast<std::size_t>(QStringView(text).mid(start, end - start).count(u'\n') + 1));
        ChunkWriter writer(end - start);
        for (;;) {
            qsizetype stop = text.indexOf(u'\n', start);
            if (stop < 0 || stop > end)
                stop = end;
            const QStringView part = QStringView(text).mid(start, stop - start);
            if (!literal && part == nulText())
                fresh.push_back(FileLine::nullLine());
            else if (isLatin1(part))
                fresh.push_back(FileLine::fromLatin1(writer.addLatin1(part)));
            else
                fresh.emplace_back(writer.add(part));
            if (stop == end)
                break;
            start = stop + 1;
        }
        return fresh;
    };
    if (!text.contains(u'\n')) {
        const QString& content = cur.content();
        cur.setContent(concat(QStringView(content).left(C), text, QStringView(content).mid(C)));
        endPos = Position(L, C + static_cast<int>(text.size()));
    } else if (wholeLinesBefore) {
        // Whole lines put back before line L, which stays as it is: its
        // filler flag, marks and line end are its own, not the first new
        // line's.
        std::vector<FileLine> fresh = linesOf(0, text.size() - 1);
        endPos = Position(L + static_cast<int>(fresh.size()), 0);
        lines_.insert(L, std::move(fresh));
    } else {
        const QString& content = cur.content();
        const QString tail = content.mid(C);
        const auto ownEnd = cur.ownLineEnd();
        const qsizetype firstBreak = text.indexOf(u'\n');
        cur.setContent(concat(QStringView(content).left(C), QStringView(text).left(firstBreak)));
        cur.setOwnLineEnd(FileLine::OwnLineEnd::document);
        std::vector<FileLine> fresh = linesOf(firstBreak + 1, text.size());
        FileLine& last = fresh.back();
        endPos = Position(L + static_cast<int>(fresh.size()), last.length());
        if (!tail.isEmpty())
            last.setContent(concat(last.content(), tail));
        last.setOwnLineEnd(ownEnd);
        lines_.insert(L + 1, std::move(fresh));
    }
    // An empty text changes nothing to undo (and its record would stand at
    // a row a filler may take away).
    if (historyMode && !text.isEmpty())
        history_.insert(at, endPos, text, combined, intoFiller);
    if (notify) {
        lineCountChanged(before, true);
        notifyTextChange(TextOp::insert, false, at, endPos);
    }
    return endPos;
}

Position TextManager::deleteRange(const Position& from, const Position& to)
{
    return _delete(from, to);
}

Position TextManager::_delete(const Position& fromIn, const Position& toIn, bool historyMode, bool notify,
                              bool wholeLines, bool keepFileLines)
{
    checkPosition(fromIn);
    checkPosition(toIn);
    if (fromIn == toIn)
        return fromIn;
    // A reversed range (a selection made upwards) is the same range.
    const Position from = fromIn < toIn ? fromIn : toIn;
    const Position to = fromIn < toIn ? toIn : fromIn;
    const int before = lines_.size();
    const bool leavesOnlyFillers = leavesOnlyFillersAfter(from, to, wholeLines);
    if (leavesOnlyFillers)
        wholeLines = false;
    if (from.line() == to.line()) {
        FileLine& l = lines_.mutableAt(from.line());
        const QString& c = l.content();
        if (historyMode)
            history_.remove(from, to, c.mid(from.column(), to.column() - from.column()));
        l.setContent(c.left(from.column()) + c.mid(to.column()));
    } else {
        // Null lines count as empty lines of the text, and the record says
        // which they were.
        if (historyMode)
            history_.remove(from, to, textWithFillers(from, to), fillerRowsOf(from, to, wholeLines),
                            breakEndsOf(from, to, false));
        if (wholeLines && from.column() == 0 && to.column() == 0) {
            // Whole lines: the line at `to` stays as it is (a filler stays
            // one, an empty line of the file stays one).
            lines_.erase(from.line(), to.line());
        } else {
            const FileLine& last = lines_.at(to.line());
            const QString lastTail = last.content().mid(to.column());
            const bool lastIsFiller = last.isNullLine();
            // A filler's end is no part of the file: ending in one, the
            // deletion ends with the last line of the file above it, whose
            // end the line left takes (as the history has it once the
            // fillers go).
            int endingLine = to.line();
            while (endingLine > from.line() && lines_.at(endingLine).isNullLine())
                --endingLine;
            const auto ownEnd = lines_.at(lastIsFiller ? endingLine : to.line()).ownLineEnd();
            FileLine& first = lines_.mutableAt(from.line());
            // What is left of a line of the file stays one, its own end
            // with it, even when its text is gone: begun in a filler, the
            // deletion would otherwise make a filler of it, and the end it
            // carries would go with the next comparison's fillers.
            if (first.isNullLine() && ((keepFileLines && !lastIsFiller) || leavesOnlyFillers))
                first = FileLine();
            first.setContent(concat(QStringView(first.content()).left(from.column()), lastTail));
            first.setOwnLineEnd(ownEnd);
            lines_.erase(from.line() + 1, to.line() + 1);
        }
    }
    if (notify) {
        lineCountChanged(before, true);
        notifyTextChange(TextOp::remove, false, from, to);
    }
    return from;
}

Position TextManager::set(const Position& from, const Position& to, const QString& text)
{
    return _set(from, to, text);
}

Position TextManager::_set(const Position& from, const Position& to, const QString& text, bool directNotify,
                           bool historyMode, const std::vector<int>& fillers, bool fromFiller)
{
    if (text.contains(u'\r'))
        throw EditorError(QStringLiteral("some characters contained in the text are not allowed"));
    checkPosition(from);
    const int before = lines_.size();
    Position clamped = to < end() ? to : end();
    if (clamped.line() < 0)
        clamped = Position(0, 0);
    if (clamped.column() > lineLength(clamped.line()))
        clamped = Position(clamped.line(), lineLength(clamped.line()));
    if (clamped.column() < 0)
        clamped = Position(clamped.line(), 0);
    if (clamped < from)
        clamped = from;
    // Over several lines the old text is kept as the covered lines: sharing
    // them is cheap where joining a whole document into one text was not.
    std::shared_ptr<std::vector<FileLine>> oldLines;
    QString old;
    if (historyMode && clamped.line() > from.line()) {
        oldLines = std::make_shared<std::vector<FileLine>>();
        reserveAdvised(*oldLines, static_cast<std::size_t>(clamped.line() - from.line() + 1));
        lines_.forEach(from.line(), clamped.line() + 1, [&](int, const FileLine& l) { oldLines->push_back(l); });
    } else if (historyMode) {
        old = getText(from, clamped);
    }
    // The line at `from` is the one written into, annotations and all.
    // The replacement decides what its first line is (see fromFiller).
    _delete(from, clamped, false, false, false, false);
    if (fromFiller)
        markFillers(from.line(), {0});
    const bool fillerLeft = lines_.at(from.line()).isNullLine();
    const Position e = insertImpl(from, text, false, false, false, false, true, false);
    if (oldLines)
        history_.setLines(from, e, text, std::move(oldLines), clamped, fillerLeft);
    else if (historyMode)
        history_.set(from, e, text, old, fillerLeft);
    markFillers(from.line(), fillers);
    lineCountChanged(before, true);
    notifyTextChange(TextOp::set, directNotify, from, to, text);
    return e;
}

Position TextManager::setAll(const QString& text)
{
    if (lines_.empty())
        lines_.insert(0, FileLine());
    return _set(Position(0, 0), end(), text, true);
}

Position TextManager::setAllLines(const QStringList& lines)
{
    if (lines_.empty())
        lines_.insert(0, FileLine());
    std::vector<FileLine> fresh;
    reserveAdvised(fresh, static_cast<std::size_t>(lines.size()));
    for (const QString& l : lines)
        fresh.emplace_back(l);
    ReplaceLinesOptions options;
    options.directNotify = true;
    return replaceLines(0, lines_.size() - 1, std::move(fresh), options);
}

Position TextManager::setAllFileLines(const std::vector<FileLine>& lines, bool keepFileLineDetail)
{
    if (lines_.empty())
        lines_.insert(0, FileLine());
    ReplaceLinesOptions options;
    options.keepDetail = keepFileLineDetail;
    options.directNotify = true;
    std::vector<FileLine> copy;
    reserveAdvised(copy, lines.size());
    copy.insert(copy.end(), lines.begin(), lines.end());
    return replaceLines(0, lines_.size() - 1, std::move(copy), options);
}

Position TextManager::replaceLines(int first, int last, std::vector<FileLine> lines, ReplaceLinesOptions options)
{
    if (lines_.empty())
        lines_.insert(0, FileLine());
    if (first < 0 || last >= lines_.size() || first > last)
        throw std::out_of_range("replaceLines: line range out of range");
    bool breaks = false;
    QString scratch;
    for (const FileLine& l : lines) {
        // A narrow line came from a store or a decoder, and holds no break
        // only if it was cut at them; it is checked all the same.
        const QString& c = l.text(scratch);
        if (findLineBreak(reinterpret_cast<const char16_t*>(c.constData()), 0, c.size()) == c.size())
            continue;
        if (c.contains(u'\r'))
            throw EditorError(QStringLiteral("some characters contained in the text are not allowed"));
        breaks = true;
    }
    const Position from(first, 0);
    const Position to(last, lineLength(last));
    // An insertion into a run of filler lines lands at its top (insertImpl);
    // that and contents that hold line breaks keep the joined form.
    const bool fillerRun = first > 0 && lines_.at(first).isNullLine() && lines_.at(first - 1).isNullLine();
    if (breaks || fillerRun) {
        const Position e = _set(from, to, joinContents(lines), options.directNotify);
        if (options.keepDetail) {
            for (int i = 0; i < static_cast<int>(lines.size()) && first + i < lines_.size(); ++i)
                lines_.mutableAt(first + i).update(lines[i]);
        }
        return e;
    }
    if (lines.empty()) {
        // The joined text of no lines is the empty text: one empty line.
        lines.emplace_back();
        options.keepDetail = false;
    }
    const int n = static_cast<int>(lines.size());
    using OwnLineEnd = FileLine::OwnLineEnd;
    const OwnLineEnd lastEnd = lines_.at(last).ownLineEnd();
    if (!options.keepDetail) {
        // The first line is the old one edited: its annotations stay, and a
        // filler stays one when nothing is written into it.
        FileLine head = lines_.at(first);
        head.setContent(QString());
        head.setContent(lines.front().content());
        head.setOwnLineEnd(lines.front().ownLineEnd());
        lines.front() = std::move(head);
        for (int i = 1; i < n; ++i) {
            FileLine& l = lines[i];
            if (l.isNullLine() || l.hasError() || l.highlight() || l.hasDecorations()) {
                const OwnLineEnd own = l.ownLineEnd();
                l = FileLine(l.content());
                l.setOwnLineEnd(own);
            }
        }
    }
    if (!options.keepLineEnds) {
        for (int i = 0; i < n - 1; ++i)
            lines[i].setOwnLineEnd(OwnLineEnd::document);
        lines.back().setOwnLineEnd(lastEnd);
    }
    const int before = lines_.size();
    auto fresh = std::make_shared<const std::vector<FileLine>>(std::move(lines));
    // The old lines go to the history as they were, moved rather than copied.
    auto old = std::make_shared<const std::vector<FileLine>>(lines_.take(first, last + 1));
    putLines(first, *fresh);
    const Position e(first + n - 1, fresh->back().length());
    history_.replaceLines(from, e, old, to, fresh);
    lineCountChanged(before, true);
    if (hasTextChangeListeners())
        notifyTextChange(TextOp::set, options.directNotify, from, to, joinContents(*fresh));
    else
        notifyTextChange(TextOp::set, options.directNotify, from, to);
    return e;
}

void TextManager::putLines(int at, const std::vector<FileLine>& lines)
{
    // Copied straight into blocks (the copies share the texts).
    std::vector<std::vector<FileLine>> blocks;
    blocks.reserve(lines.size() / LineStore::blockSize + 1);
    for (std::size_t i = 0; i < lines.size(); i += LineStore::blockSize)
        blocks.emplace_back(lines.begin() + i, lines.begin() + std::min(lines.size(), i + LineStore::blockSize));
    lines_.insertBlocks(at, std::move(blocks));
}

template <typename TextFn>
Position TextManager::swapLines(int first, int last, const std::vector<FileLine>& lines, TextFn&& text)
{
    const int before = lines_.size();
    const Position from(first, 0);
    const Position to(last, lineLength(last));
    lines_.erase(first, last + 1);
    putLines(first, lines);
    lineCountChanged(before, true);
    if (hasTextChangeListeners())
        notifyTextChange(TextOp::set, false, from, to, text());
    else
        notifyTextChange(TextOp::set, false, from, to);
    return Position(first + static_cast<int>(lines.size()) - 1, lines.back().length());
}

std::optional<Position> TextManager::undoWholeLines(const History& h)
{
    const int first = h.from.line();
    const int last = h.to.line();
    if (h.from.column() != 0 || first < 0 || last >= lines_.size() || first > last || h.to.column() != lineLength(last)
        || h.replacedLines->empty())
        return std::nullopt;
    return swapLines(first, last, *h.replacedLines, [&] { return h.replacedText(); });
}

std::optional<Position> TextManager::redoWholeLines(const History& h)
{
    const int first = h.from.line();
    const int last = h.replacedEnd.line();
    if (h.from.column() != 0 || first < 0 || last >= lines_.size() || first > last
        || h.replacedEnd.column() != lineLength(last) || h.replacingLines->empty())
        return std::nullopt;
    return swapLines(first, last, *h.replacingLines, [&] { return joinContents(*h.replacingLines); });
}

Position TextManager::replaceAll(LineStore&& lines, bool directNotify)
{
    if (lines_.empty())
        lines_.insert(0, FileLine());
    auto other = std::make_shared<LineStore>();
    other->swap(lines);
    if (other->empty())
        other->insert(0, FileLine());
    const Position to = end();
    const int before = lines_.size();
    lines_.swap(*other);
    const Position e = end();
    history_.swapAll(e, to, std::move(other));
    lineCountChanged(before, true);
    notifyTextChange(TextOp::set, directNotify, Position(0, 0), to);
    return e;
}

Position TextManager::swapAll(const History& h, const Position& from, const Position& to)
{
    const int before = lines_.size();
    lines_.swap(*h.swappedLines);
    lineCountChanged(before, true);
    notifyTextChange(TextOp::set, false, from, to);
    return end();
}

Position TextManager::setLine(int index, const QString& text)
{
    return set(Position(index, 0), Position(index, lineLength(index)), text);
}

Position TextManager::newLine(const Position& position)
{
    return insert(position, QStringLiteral("\n"));
}

Position TextManager::deleteAtLeft(const Position& position)
{
    checkPosition(position);
    if (position.line() == 0 && position.column() == 0)
        return position;
    if (position.column() > 0)
        return _delete(Position(position.line(), position.column() - 1), position);
    const int prev = position.line() - 1;
    return _delete(Position(prev, lineLength(prev)), position);
}

Position TextManager::deleteAtRight(const Position& position)
{
    checkPosition(position);
    if (position == end())
        return position;
    if (position.column() < lineLength(position.line()))
        return _delete(position, Position(position.line(), position.column() + 1));
    return _delete(position, Position(position.line() + 1, 0));
}

Position TextManager::removeLine(int index, bool notify)
{
    if (index < 1 || index >= lines_.size())
        throw std::out_of_range("removeLine: index out of range");
    return _delete(Position(index - 1, lineLength(index - 1)), Position(index, lineLength(index)), true, notify);
}

void TextManager::removeFillerLine(int index)
{
    if (index < 0 || index >= lines_.size())
        throw std::out_of_range("removeFillerLine: index out of range");
    if (!lines_.at(index).isNullLine() || lines_.size() == 1)
        throw std::invalid_argument("removeFillerLine: not a removable filler line");
    lines_.erase(index, index + 1);
    history_.shiftRows(index, -1, lines_.size());
}

Position TextManager::removeLines(int from, int to)
{
    if (from < 0 || to > lines_.size() || from >= to)
        throw std::out_of_range("removeLines: range out of range");
    if (to == lines_.size())
        return _delete(Position(from, 0), end());
    return _delete(Position(from, 0), Position(to, 0));
}

std::pair<Position, Position> TextManager::move(const Position& fromIn, const Position& toIn, const Position& target)
{
    checkPosition(fromIn);
    checkPosition(toIn);
    checkPosition(target);
    const Position from = fromIn < toIn ? fromIn : toIn;
    const Position to = fromIn < toIn ? toIn : fromIn;
    if (target > from && target < to)
        throw std::out_of_range("move: target inside the moved range");
    const QString moved = getText(from, to);
    _delete(from, to);
    Position adjusted(target.line(), target.column());
    if (target.line() > to.line())
        adjusted = Position(target.line() - (to.line() - from.line()), target.column());
    else if (target.line() == to.line() && target.column() >= to.column())
        adjusted = Position(from.line(), from.column() + (target.column() - to.column()));
    const Position e = insertImpl(adjusted, moved, true, true, true, false, true);
    return {adjusted, e};
}

Position TextManager::restoreReplacedLines(const History& h)
{
    const auto valid = [&](const Position& p) {
        return p.line() >= 0 && p.line() < lines_.size() && p.column() >= 0 && p.column() <= lines_.at(p.line()).length();
    };
    // Edits made without history since (filler lines) may have moved the
    // range: then the text form, which clamps, is the safe undo.
    if (!valid(h.from) || !valid(h.to) || h.to < h.from)
        return _set(h.from, h.to, h.replacedText(), false, false, {}, h.fromFiller);
    const std::vector<FileLine>& old = *h.replacedLines;
    const int before = lines_.size();
    const int first = h.from.line();
    const int last = h.to.line();
    // The parts of the first and last line outside the replaced range are
    // taken from the live lines, like any deletion and insertion would; the
    // first line keeps its annotations. Lines in between come back exactly
    // as they were: annotations, null-line flags and their own line ends.
    const FileLine& liveFirst = lines_.at(first);
    FileLine head = liveFirst;
    head.setContent(
        concat(QStringView(liveFirst.content()).left(h.from.column()), QStringView(old.front().content()).mid(h.from.column())));
    head.setOwnLineEnd(old.front().ownLineEnd());
    if (old.front().isNullLine() && head.length() == 0)
        head = FileLine::nullLine();
    // Copied straight into blocks: one copy of the line table, no more.
    std::vector<std::vector<FileLine>> rest;
    rest.reserve(old.size() / LineStore::blockSize + 1);
    for (std::size_t at = 1; at < old.size(); at += LineStore::blockSize)
        rest.emplace_back(old.begin() + at, old.begin() + std::min(old.size(), at + LineStore::blockSize));
    FileLine& tail = rest.back().back();
    const QString tailText = concat(QStringView(tail.content()).left(h.replacedEnd.column()),
                                    QStringView(lines_.at(last).content()).mid(h.to.column()));
    tail.setOwnLineEnd(lines_.at(last).ownLineEnd());
    tail.setContent(tailText);
    lines_.erase(first + 1, last + 1);
    lines_.mutableAt(first) = std::move(head);
    lines_.insertBlocks(first + 1, std::move(rest));
    lineCountChanged(before, true);
    if (hasTextChangeListeners())
        notifyTextChange(TextOp::set, false, h.from, h.to, h.replacedText());
    else
        notifyTextChange(TextOp::set, false, h.from, h.to);
    return h.replacedEnd;
}

std::vector<int> TextManager::fillerRowsOf(const Position& from, const Position& to, bool wholeLines) const
{
    std::vector<int> rows;
    // Between the starts of two lines a deletion of whole lines leaves the
    // line at `to` as it is: no part of the text.
    const int last = wholeLines && from.column() == 0 && to.column() == 0 ? to.line() - 1 : to.line();
    if (to.line() > from.line()) {
        lines_.forEach(from.line(), last + 1, [&](int i, const FileLine& l) {
            if (l.isNullLine())
                rows.push_back(i - from.line());
        });
    }
    return rows;
}

QString TextManager::textWithFillers(const Position& from, const Position& to) const
{
    if (from.line() == to.line())
        return lines_.at(from.line()).content().mid(from.column(), to.column() - from.column());
    QString out = QStringView(lines_.at(from.line()).content()).mid(from.column()).toString();
    out += u'\n';
    lines_.forEach(from.line() + 1, to.line(), [&](int, const FileLine& l) {
        l.appendTo(out);
        out += u'\n';
    });
    out += QStringView(lines_.at(to.line()).content()).left(to.column());
    return out;
}

void TextManager::keepTakenFillers(const History& h, History& moved, bool undoing, bool hanging) const
{
    const auto inside = [&](const Position& p) {
        return p.line() >= 0 && p.line() < lines_.size() && p.column() >= 0 && p.column() <= lineLength(p.line());
    };
    // Whole lines, filler flags and all, as they stand in rows [first, last].
    const auto rowsOf = [&](int first, int last) {
        auto out = std::make_shared<std::vector<FileLine>>();
        reserveAdvised(*out, static_cast<std::size_t>(last - first + 1));
        lines_.forEach(first, last + 1, [&](int, const FileLine& l) { out->push_back(l); });
        return out;
    };
    const auto holdsFiller = [](const std::vector<FileLine>& lines) {
        return std::any_of(lines.begin(), lines.end(), [](const FileLine& l) { return l.isNullLine(); });
    };
    // What this application takes out: [from, end]; an insertion redone
    // and a deletion undone take nothing out.
    if ((h.type == HistoryType::insert && !undoing) || (h.type == HistoryType::remove && undoing))
        return;
    const Position& end = h.type == HistoryType::set && !undoing ? h.replacedEnd : h.to;
    if (h.swappedLines || !inside(h.from) || !inside(end) || end < h.from)
        return;
    if (h.type == HistoryType::set && (undoing ? h.replacingLines : h.replacedLines)) {
        const auto& kept = undoing ? h.replacingLines : h.replacedLines;
        const std::vector<int> rows = fillerRowsOf(Position(h.from.line(), 0), end, false);
        if (rows.empty() && !holdsFiller(*kept))
            return;
        (undoing ? moved.replacingLines : moved.replacedLines) = rowsOf(h.from.line(), end.line());
    } else if (h.type == HistoryType::set && !undoing) {
        // A replaced text without its lines lay within one line.
        return;
    } else {
        // A deletion redone, an insertion or a replacement's new text undone
        // (the replacement takes it out into the line at `from`, and so
        // does a text hanging off its end, which leaves that line alone).
        const bool whole = h.type != HistoryType::set && !hanging;
        std::vector<int> rows = fillerRowsOf(h.from, end, whole && !leavesOnlyFillersAfter(h.from, end, whole));
        if (hanging && !rows.empty() && rows.front() == 0)
            rows.erase(rows.begin());
        if (rows.empty() && h.fillerRows.empty())
            return;
        moved.text = textWithFillers(h.from, end);
        moved.fillerRows = std::move(rows);
    }
    HistoryManager::settle(moved, undoing);
}

bool TextManager::resolveLineEnd(History& h, bool undoing) const
{
    const bool hanging = h.from.column() == History::lineEnd;
    // Only positions in the document: the end of a text not there (a
    // replacement's kept lines) stands for the end of its own last line.
    const bool toInDocument = undoing ? h.type != HistoryType::remove : h.type == HistoryType::remove;
    const bool replacedInDocument = h.type == HistoryType::set && !undoing;
    for (Position* p : {&h.from, toInDocument ? &h.to : nullptr, replacedInDocument ? &h.replacedEnd : nullptr}) {
        if (p && p->column() == History::lineEnd && p->line() >= 0 && p->line() < lines_.size())
            *p = Position(p->line(), lineLength(p->line()));
    }
    return hanging;
}

std::vector<History::BreakEnd> TextManager::breakEndsOf(const Position& from, const Position& to, bool hanging) const
{
    std::vector<History::BreakEnd> ends;
    if (to.line() <= from.line())
        return ends;
    // Hanging, the line at `from` keeps its own end, and the text's last
    // line takes its end with it.
    const int first = from.line() + (hanging ? 1 : 0);
    const int last = hanging ? to.line() + 1 : to.line();
    lines_.forEach(first, std::min(last, lines_.size()), [&](int i, const FileLine& l) {
        if (l.ownLineEnd() != FileLine::OwnLineEnd::document)
            ends.push_back(History::BreakEnd{i - from.line(), l.ownLineEnd()});
    });
    return ends;
}

void TextManager::putBreakEnds(const Position& at, QStringView text, const std::vector<History::BreakEnd>& ends,
                               bool hanging, FileLine::OwnLineEnd above)
{
    const int breaks = static_cast<int>(text.count(u'\n'));
    if (hanging && breaks > 0) {
        // The text was laid off the end of this line: the line keeps its
        // own end, and the text's last line gets the end the text kept for
        // it (or the document's), not the one the line had.
        lines_.mutableAt(at.line()).setOwnLineEnd(above);
        if (at.line() + breaks < lines_.size())
            lines_.mutableAt(at.line() + breaks).setOwnLineEnd(FileLine::OwnLineEnd::document);
    }
    for (const History::BreakEnd& b : ends) {
        const int line = at.line() + b.at;
        if ((b.at < breaks || (hanging && b.at == breaks)) && line < lines_.size())
            lines_.mutableAt(line).setOwnLineEnd(b.end);
    }
}

Position TextManager::deleteRestoring(const Position& from, const Position& to, bool hanging, bool fromFiller,
                                      bool redoing)
{
    const bool keepAbove = hanging && to.line() > from.line();
    if (!fromFiller && !keepAbove)
        return _delete(from, to, false, true, !hanging, redoing && !hanging);
    // The line a text hung off keeps its own end, and a filler the text
    // was written into comes back, before anyone hears of the change.
    checkPosition(from);
    const auto above = lines_.at(from.line()).ownLineEnd();
    const int before = lines_.size();
    const Position e = _delete(from, to, false, false, !hanging, redoing && !hanging);
    if (keepAbove)
        lines_.mutableAt(from.line()).setOwnLineEnd(above);
    if (fromFiller)
        markFillers(from.line(), {0});
    lineCountChanged(before, true);
    notifyTextChange(TextOp::remove, false, from, to);
    return e;
}

void TextManager::markFillers(int first, const std::vector<int>& rows)
{
    for (const int k : rows) {
        const int row = first + k;
        if (row < lines_.size() && lines_.at(row).length() == 0)
            lines_.mutableAt(row) = FileLine::nullLine();
    }
}

Position TextManager::insertWithFillers(const Position& at, const QString& text, const std::vector<int>& fillers,
                                        const std::vector<History::BreakEnd>& ends, bool wholeLines)
{
    if (fillers.empty() && ends.empty() && wholeLines)
        return insertImpl(at, text, false, false, true, false, true, wholeLines);
    // The fillers come back as fillers and the lines with their own ends
    // before anyone hears of the change: listeners (a compare tab) see the
    // rows as they were, and may add or take out rows of their own.
    checkPosition(at);
    const auto above = lines_.at(at.line()).ownLineEnd();
    const int before = lines_.size();
    const Position e = insertImpl(at, text, false, false, false, false, true, wholeLines);
    markFillers(at.line(), fillers);
    putBreakEnds(at, text, ends, !wholeLines, above);
    lineCountChanged(before, true);
    notifyTextChange(TextOp::insert, false, at, e);
    return e;
}

Position TextManager::applyUndo(const History& h, bool hanging)
{
    switch (h.type) {
    case HistoryType::insert: return deleteRestoring(h.from, h.to, hanging, h.fromFiller, false);
    case HistoryType::remove: return insertWithFillers(h.from, h.text, h.fillerRows, h.breakEnds, !hanging);
    case HistoryType::set:
        if (h.swappedLines)
            return swapAll(h, Position(0, 0), h.to);
        if (h.replacingLines) {
            if (const auto e = undoWholeLines(h))
                return *e;
            return _set(h.from, h.to, h.replacedText(), false, false, {}, h.fromFiller);
        }
        if (h.replacedLines && h.replacedLines->size() > 1)
            return restoreReplacedLines(h);
        return _set(h.from, h.to, h.replacedText(), false, false, {}, h.fromFiller);
    }
    return h.from;
}

Position TextManager::applyRedo(const History& h, bool hanging)
{
    switch (h.type) {
    case HistoryType::insert: return insertWithFillers(h.from, h.text, h.fillerRows, h.breakEnds, !hanging);
    case HistoryType::remove: return deleteRestoring(h.from, h.to, hanging, false, true);
    case HistoryType::set:
        if (h.swappedLines)
            return swapAll(h, Position(0, 0), h.replacedEnd);
        if (h.replacingLines) {
            if (const auto e = redoWholeLines(h))
                return *e;
            return _set(h.from, h.replacedEnd, h.newText(), false, false);
        }
        if (h.replacedLines)
            return _set(h.from, h.replacedEnd, h.text, false, false, h.fillerRows, h.fromFiller);
        return _set(h.from, endOfText(h.from, h.replaced.value_or(QString())), h.text, false, false, h.fillerRows,
                    h.fromFiller);
    }
    return h.from;
}

std::optional<Position> TextManager::undo()
{
    auto step = history_.undo();
    std::optional<Position> reached;
    for (std::size_t i = 0; i < step.size(); ++i) {
        History& moved = history_.moved(true, static_cast<int>(step.size() - 1 - i));
        const bool hanging = resolveLineEnd(step[i], true);
        keepTakenFillers(step[i], moved, true, hanging);
        // The lines an insertion's undo takes out keep their own ends for
        // its redo.
        if (step[i].type == HistoryType::insert)
            moved.breakEnds = breakEndsOf(step[i].from, step[i].to, hanging);
        reached = applyUndo(step[i], hanging);
    }
    return reached;
}

std::optional<Position> TextManager::redo()
{
    auto step = history_.redo();
    std::optional<Position> reached;
    for (std::size_t i = 0; i < step.size(); ++i) {
        History& moved = history_.moved(false, static_cast<int>(step.size() - 1 - i));
        const bool hanging = resolveLineEnd(step[i], false);
        keepTakenFillers(step[i], moved, false, hanging);
        // The lines a deletion takes out again keep their own ends for its
        // next undo.
        if (step[i].type == HistoryType::remove)
            moved.breakEnds = breakEndsOf(step[i].from, step[i].to, hanging);
        reached = applyRedo(step[i], hanging);
    }
    return reached;
}

void TextManager::loadLines(std::vector<std::vector<FileLine>> chunks)
{
    std::size_t n = 0;
    for (const auto& c : chunks)
        n += c.size();
    if (n == 0) {
        loadLines(std::vector<FileLine>());
        return;
    }
    lines_.assign(std::move(chunks));
}

void TextManager::swapLines(LineStore& lines)
{
    if (lines.empty())
        throw std::invalid_argument("a document holds at least one line");
    lines_.swap(lines);
    refitHistory(lines);
}

void TextManager::loadLines(std::vector<FileLine> lines)
{
    if (lines.empty())
        lines.emplace_back();
    lines_.assign(std::move(lines));
}

// ---- annotations ----

void TextManager::setLineHighlight(int index, std::optional<Argb> colour)
{
    lines_.mutableAt(index).setHighlight(colour);
}

void TextManager::setLineDecorations(int index, QList<LineDecoration> decorations)
{
    lines_.mutableAt(index).setDecorations(std::move(decorations));
}

void TextManager::setLineError(int index, std::optional<QString> error)
{
    lines_.mutableAt(index).setError(std::move(error));
}

void TextManager::updateLine(int index, const FileLine& line)
{
    lines_.mutableAt(index).update(line);
}

namespace {

// Where the lines of `store` stand among its fillers.
RowLineNumbers rowsOf(const LineStore& store)
{
    // No filler: rows and lines are one (a cleaned store knows it without
    // a walk).
    if (store.marked())
        return RowLineNumbers::counted(store);
    RowLineNumbers plain;
    plain.addLines(store.size());
    return plain;
}

} // namespace

namespace {

// The rows of the fillers of `store`, top first.
std::vector<int> fillerRows(const LineStore& store)
{
    std::vector<int> rows;
    if (!store.marked())
        return rows;
    int row = 0;
    store.forEachFillerRun([&](int count, bool fillers) {
        for (int k = 0; fillers && k < count; ++k)
            rows.push_back(row + k);
        row += count;
    });
    return rows;
}

} // namespace

void TextManager::refitHistory(const LineStore& former)
{
    // The same lines with other fillers between them (a comparison put in
    // or taken out): each record goes to the rows of the lines it changed,
    // or its undo would edit whatever line now stands where they stood.
    if (!history_.canUndo() && !history_.canRedo())
        return;
    const std::vector<int> gone = fillerRows(former);
    const std::vector<int> come = fillerRows(lines_);
    // Each record's rows are those of the document as it will be when that
    // record is applied, which differ from the document's own where the
    // records above it added or took out lines: the fillers are taken out
    // and put in one at a time, as when a compare tab edits, each carried
    // through the records from the top (shiftRows), unless that would take
    // long (many fillers and many records): then every record moves by the
    // document's rows, exact for the records above any other.
    constexpr std::size_t carriedAtMost = 100'000;
    const std::size_t records = static_cast<std::size_t>(history_.undoStack().size() + history_.redoStack().size());
    if ((gone.size() + come.size()) * records <= carriedAtMost) {
        int lines = former.size();
        for (auto it = gone.rbegin(); it != gone.rend(); ++it)
            history_.shiftRows(*it, -1, --lines);
        for (const int row : come)
            history_.shiftRows(row, 1, ++lines);
        return;
    }
    const RowLineNumbers before = rowsOf(former);
    const RowLineNumbers after = rowsOf(lines_);
    history_.mapRows([&](int row) { return after.rowOfLineIndex(before.lineIndexAt(row)); },
                     [&](int row) { return row < before.rows() && !before.at(row); });
}

void TextManager::cleanLines()
{
    // Lines unchanged since a comparison installed them come back as the
    // lines it read, sharing their blocks: no row is walked. Otherwise the
    // plain lines are shared with the former store rather than copied, so
    // the window's thread only walks the lines.
    LineStore clean;
    if (!lines_.cleanInto(clean))
        return;
    putCleanLines(clean);
}

void TextManager::putCleanLines(LineStore& clean)
{
    lines_.swap(clean);
    refitHistory(clean);
    // Every pane over the document draws its rows again now: one in another
    // tab would go on showing the fillers and marks until something else
    // redrew it.
    notifyControllerChangeListener();
    // The lines put back are the document's alone now, bar the former
    // store's slices: none of their blocks is copied on the next edit once
    // the worker has freed those.
    clean.setCleaned(nullptr);
    // Freeing millions of line objects would take longer than the event
    // loop may wait, and is left to a worker.
    freeAside(clean);
}

namespace {

// Lets go of `held` on the worker pool: the last holder of millions of
// lines, or of a pointer to each of their blocks, takes longer to free
// them than the event loop may wait.
void releaseOnWorker(std::shared_ptr<LineStore> held)
{
    QThreadPool::globalInstance()->start([doomed = std::move(held)]() mutable { doomed.reset(); });
}

} // namespace

void TextManager::freeAside(LineStore& lines)
{
    constexpr int freeHere = 65536;
    if (lines.size() <= freeHere) {
        LineStore().swap(lines);
        return;
    }
    releaseOnWorker(std::make_shared<LineStore>(std::move(lines)));
}

std::optional<TextManager::Cleaning> TextManager::beginCleaning(int maxBlocks) const
{
    if (lines_.cleaned() || !lines_.marked())
        return std::nullopt;
    Cleaning begun{nullptr, lines_.generation(), std::make_shared<LineStore>()};
    continueCleaning(begun, maxBlocks);
    return begun;
}

bool TextManager::continueCleaning(Cleaning& begun, int maxBlocks) const
{
    if (begun.lines)
        return true;
    if (!begun.partial || lines_.generation() != begun.generation) {
        // Letting go of a pointer per block costs what taking them did.
        if (begun.partial)
            releaseOnWorker(std::move(begun.partial));
        begun.partial.reset();
        return false;
    }
    if (lines_.snapshotInto(*begun.partial, maxBlocks))
        begun.lines = std::move(begun.partial);
    return true;
}

bool TextManager::finishCleaning(const Cleaning& begun, LineStore& cleaned)
{
    if (lines_.generation() != begun.generation) {
        freeAside(cleaned);
        return false;
    }
    putCleanLines(cleaned);
    return true;
}

std::optional<Position> TextManager::removeNullLine(std::optional<Position> position)
{
    int above = 0;
    std::vector<FileLine> kept;
    kept.reserve(lines_.size());
    bool any = false;
    for (int i = 0; i < lines_.size(); ++i) {
        const FileLine& l = lines_.at(i);
        if (l.isNullLine()) {
            any = true;
            if (position && i < position->line())
                ++above;
            continue;
        }
        kept.push_back(l);
    }
    if (any) {
        const RowLineNumbers before = rowsOf(lines_);
        lines_.assign(std::move(kept));
        if (history_.canUndo() || history_.canRedo())
            history_.mapRows([&](int row) { return before.lineIndexAt(row); },
                             [&](int row) { return row < before.rows() && !before.at(row); });
    }
    if (!position)
        return std::nullopt;
    return position->copyWith(position->line() - above);
}

} // namespace code_editor
