/*
 * Keeps the list of search matches for a document and steps through it from a cursor position.
 * set() compiles the query and hands over to update(), which scans the whole text, while
 * updateLines() rescans an edited range and shifts the matches below it. The list stays sorted by
 * line, then by position in the line, and the binary searches in next(), previous() and
 * matchesOnLine() depend on that order. A scan that cannot finish goes through fail(), which drops
 * the regex, so later scans yield nothing until set() compiles one again.
 */
#include "code_editor/find/find_controller.h"

#include <QElapsedTimer>

#include <algorithm>

namespace code_editor {

namespace {

bool lineBefore(const FindMatch& m, int line)
{
    return m.line < line;
}

} // namespace

// An empty provider is replaced by the defaults, so params_ can be called without a test.
FindController::FindController(ControllerParamsProvider params)
    : params_(params ? std::move(params) : ControllerParamsProvider(&ControllerParams::def))
{
}

FindController::~FindController() = default;

void FindController::set(const FindData& data, const TextReader& doc)
{
    data_ = data;
    regex_.reset();
    error_.reset();
    if (!data.text.isEmpty()) {
        // An invalid pattern leaves regex_ null and error_ set; the update() below then clears the
        // results but keeps the error.
        auto regex = std::make_unique<FindRegex>(data.pattern(), data.caseSensitive);
        if (regex->isValid())
            regex_ = std::move(regex);
        else
            error_ = regex->error();
    }
    update(doc);
}

// Needs a compiled regex_, which both callers check first. Matches found before a failure stay in
// out, so on false the caller must discard it.
bool FindController::scanLine(int index, const QString& text, std::vector<FindMatch>& out)
{
    return regex_->forEachMatch(text, [&](int start, int end) { out.push_back(FindMatch{index, start, end}); });
}

void FindController::fail()
{
    // The error has to be read before regex_ is destroyed. The fallback text applies when the
    // regex itself reports nothing, that is, when the clock ran out.
    error_ = regex_->error().value_or(FindRegex::Error{FindRegex::Error::tooComplex, QStringLiteral("time limit")});
    // A search that cannot finish has no matches: half a result would
    // mislead the counter and replace-all.
    regex_.reset();
    allMatches_.clear();
    currentIndex_ = 0;
}

void FindController::update(const TextReader& doc)
{
    if (!data_ || data_->text.isEmpty() || !regex_) {
        reset(false); // keeps error()
        return;
    }
    std::vector<FindMatch> found;
    QElapsedTimer clock;
    clock.start();
    bool ok = true;
    QString scratch; // a narrow line is read through it, not widened
    doc.getAllLines().forEach([&](int i, const LineReader& line) {
        if (!ok)
            return;
        ok = scanLine(i, line.text(scratch), found);
        if (ok && (i & 1023) == 1023 && clock.elapsed() > scanBudget.count())
            ok = false;
    });
    if (!ok) {
        fail();
        firstIndex_ = -1;
        return;
    }
    allMatches_ = std::move(found);
    currentIndex_ = 0;
    firstIndex_ = -1;
}

void FindController::updateLines(const TextReader& doc, int first, int oldCount, int newCount)
{
    if (!regex_)
        return;
    std::vector<FindMatch> fresh;
    QElapsedTimer clock;
    clock.start();
    const int last = std::min(first + newCount, doc.lineCount());
    QString scratch;
    for (int i = std::max(0, first); i < last; ++i) {
        if (!scanLine(i, doc.line(i).text(scratch), fresh)
            || ((i & 1023) == 1023 && clock.elapsed() > scanBudget.count())) {
            fail();
            return;
        }
    }
    const auto lo = std::lower_bound(allMatches_.begin(), allMatches_.end(), first, lineBefore);
    const auto hi = std::lower_bound(lo, allMatches_.end(), first + oldCount, lineBefore);
    const int delta = newCount - oldCount;
    // The shift must come before erase(), which invalidates hi. Afterwards fresh fits exactly into
    // the gap and the list is still sorted.
    if (delta != 0) {
        for (auto it = hi; it != allMatches_.end(); ++it)
            it->line += delta;
    }
    const auto at = allMatches_.erase(lo, hi);
    allMatches_.insert(at, fresh.begin(), fresh.end());
    // The list may have shrunk below the current index; it is clamped to the last match, or to 0
    // when none is left.
    if (currentIndex_ >= resultCount())
        currentIndex_ = std::max(0, resultCount() - 1);
}

// Restarts stepping but leaves the matches alone. firstIndex_ is a position in the list, so after
// an edit it could name a different match.
void FindController::afterTextChange()
{
    currentIndex_ = 0;
    firstIndex_ = -1;
}

void FindController::reset(bool data)
{
    if (data) {
        data_.reset();
        regex_.reset();
        error_.reset();
    }
    allMatches_.clear();
    currentIndex_ = 0;
    firstIndex_ = -1;
    movedBackward_ = false;
    movedForward_ = false;
    loopReached_ = false;
}

// A match ending exactly at p counts as passed: with matches at columns 2 to 5 and 8 to 11 and p
// at column 5, the second is returned. firstIndex_ holds the match where stepping began, and
// reaching it again sets loopReached_. The movedForward_ test keeps a first forward step onto a
// start that previous() chose from counting as a loop.
std::optional<FindMatch> FindController::next(const Position& p)
{
    const int n = resultCount();
    if (n == 0)
        return std::nullopt;
    loopReached_ = false;
    // The first match after p: a later line, or the same line ending after p.
    const auto it = std::lower_bound(allMatches_.begin(), allMatches_.end(), p, [](const FindMatch& m, const Position& q) {
        return m.line < q.line() || (m.line == q.line() && m.end <= q.column());
    });
    int i = 0;
    if (it != allMatches_.end()) {
        i = static_cast<int>(it - allMatches_.begin());
        if (firstIndex_ == -1)
            firstIndex_ = i;
        else if (movedForward_ && i == firstIndex_)
            loopReached_ = true;
    } else {
        // Nothing lies after p, so the search either stops, leaving currentIndex_ as it was, or
        // wraps to index 0.
        if (params_().denySearchLoop)
            return std::nullopt;
        if (firstIndex_ == -1)
            firstIndex_ = 0;
        else if (movedForward_ && firstIndex_ == 0)
            loopReached_ = true;
    }
    movedForward_ = true;
    currentIndex_ = i;
    return allMatches_[i];
}

// Mirrors next() with its own direction flag. The comparison is strict here, so a match that ends
// exactly at p is skipped in this direction too, and a cursor resting at the end of the current
// match moves on.
std::optional<FindMatch> FindController::previous(const Position& p)
{
    const int n = resultCount();
    if (n == 0)
        return std::nullopt;
    loopReached_ = false;
    // One past the last match before p: an earlier line, or the same line
    // ending before p's column.
    const auto it = std::partition_point(allMatches_.begin(), allMatches_.end(), [&](const FindMatch& m) {
        return m.line < p.line() || (m.line == p.line() && m.end < p.column());
    });
    int i = n - 1;
    if (it != allMatches_.begin()) {
        i = static_cast<int>(it - allMatches_.begin()) - 1;
        if (firstIndex_ == -1)
            firstIndex_ = i;
        else if (movedBackward_ && i == firstIndex_)
            loopReached_ = true;
    } else {
        if (params_().denySearchLoop)
            return std::nullopt;
        if (firstIndex_ == -1)
            firstIndex_ = n - 1;
        else if (movedBackward_ && firstIndex_ == n - 1)
            loopReached_ = true;
    }
    movedBackward_ = true;
    currentIndex_ = i;
    return allMatches_[i];
}

// The cursor must be after the start and not past the end: for columns 2 to 5 that means 3, 4 or
// 5. An empty match can never qualify.
std::optional<FindMatch> FindController::activeMatch(const Position& cursor) const
{
    for (const FindMatch& m : matchesOnLine(cursor.line())) {
        if (m.start < cursor.column() && m.end >= cursor.column())
            return m;
    }
    return std::nullopt;
}

// The span points into allMatches_ and is stale after the next change to that list. A line without
// matches gives an empty span, because lo equals hi.
std::span<const FindMatch> FindController::matchesOnLine(int line) const
{
    const auto lo = std::lower_bound(allMatches_.begin(), allMatches_.end(), line, lineBefore);
    const auto hi = std::lower_bound(lo, allMatches_.end(), line + 1, lineBefore);
    return std::span<const FindMatch>(allMatches_.data() + (lo - allMatches_.begin()), static_cast<std::size_t>(hi - lo));
}

std::map<int, std::vector<FindMatch>> FindController::matches() const
{
    std::map<int, std::vector<FindMatch>> out;
    for (const FindMatch& m : allMatches_)
        out[m.line].push_back(m);
    return out;
}

QString FindController::toString() const
{
    QString s = QStringLiteral("FindResult{resultCount: %1, matches: {").arg(resultCount());
    bool firstLine = true;
    for (const auto& [line, list] : matches()) {
        if (!firstLine)
            s += QStringLiteral(", ");
        firstLine = false;
        s += QString::number(line) + QStringLiteral(": [");
        for (std::size_t k = 0; k < list.size(); ++k) {
            if (k)
                s += QStringLiteral(", ");
            s += list[k].toString();
        }
        s += u']';
    }
    return s + QStringLiteral("}}");
}

} // namespace code_editor
