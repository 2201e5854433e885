#pragma once

#include "code_editor/controllers/controller_params.h"
#include "code_editor/find/find_data.h"
#include "code_editor/find/find_regex.h"
#include "code_editor/file/text_manager.h"

#include <QString>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace code_editor {

// The current search of one pane and its matches in the pane's document.
//
// Matches are kept as one list ordered by line and column; the matches of
// one line are found by binary search (matchesOnLine), so the view draws a
// line's highlights without scanning the list and without a per-line map
// to rebuild when lines move. `matches()` builds that map on request.
//
// The pane keeps the matches current as the text changes: updateLines
// recomputes only the lines an edit touched and moves the later matches by
// the change of the line count, so typing with the find bar open costs one
// line's search (plus a shift of the later matches on a line break), not a
// pass over the document.
//
// A search whose expression does not compile, or that exceeds the matching
// budget (FindRegex limits, and scanBudget for one pass over a document),
// has no matches and reports error(); editing is not affected.
// UI thread only.
class FindController {
public:
    static constexpr std::chrono::milliseconds scanBudget{3000};

    explicit FindController(ControllerParamsProvider params);
    ~FindController();

    // Makes `data` the current search and finds its matches in `doc`.
    void set(const FindData& data, const TextReader& doc);
    // Finds the matches over every line again.
    void update(const TextReader& doc);
    // After an edit: lines [first, first + oldCount) of the document before
    // it are now lines [first, first + newCount). Keeps currentIndex and
    // firstIndex (afterTextChange resets them).
    void updateLines(const TextReader& doc, int first, int oldCount, int newCount);
    // What update does to the visit state, for a change applied by updateLines.
    void afterTextChange();
    // Clears the results; with `data` also forgets the search.
    void reset(bool data = false);

    // The match after (before) a position, wrapping unless denySearchLoop;
    // records the visit (currentIndex, firstIndex, loopReached).
    std::optional<FindMatch> next(const Position& p);
    std::optional<FindMatch> previous(const Position& p);
    // The match the cursor stands in: start < column <= end on its line.
    std::optional<FindMatch> activeMatch(const Position& cursor) const;

    const std::optional<FindData>& data() const { return data_; }
    int currentIndex() const { return currentIndex_; }
    int resultCount() const { return static_cast<int>(allMatches_.size()); }
    int firstIndex() const { return firstIndex_; }
    bool movedBackward() const { return movedBackward_; }
    bool movedForward() const { return movedForward_; }
    bool loopReached() const { return loopReached_; }
    const std::vector<FindMatch>& allMatches() const { return allMatches_; }
    std::span<const FindMatch> matchesOnLine(int line) const;
    std::map<int, std::vector<FindMatch>> matches() const;
    // Set while the search cannot run (invalid pattern, budget exceeded).
    const std::optional<FindRegex::Error>& error() const { return error_; }
    // Whether edits need to be reported through updateLines.
    bool active() const { return regex_ != nullptr; }
    // The compiled expression of the current search (nullptr without one, or
    // for an empty or invalid search); replace-all runs it over the whole text.
    FindRegex* regex() const { return regex_.get(); }

    // "FindResult{resultCount: n, matches: {line: [FindMatch{...}, ...], ...}}".
    QString toString() const;

private:
    // Appends the matches of one line; false when the budget ran out.
    bool scanLine(int index, const QString& text, std::vector<FindMatch>& out);
    void fail();

    ControllerParamsProvider params_;
    std::optional<FindData> data_;
    std::unique_ptr<FindRegex> regex_;
    std::optional<FindRegex::Error> error_;
    std::vector<FindMatch> allMatches_;
    int currentIndex_ = 0;
    int firstIndex_ = -1;
    bool movedBackward_ = false;
    bool movedForward_ = false;
    bool loopReached_ = false;
};

} // namespace code_editor
