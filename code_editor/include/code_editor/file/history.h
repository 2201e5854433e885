#pragma once

#include "code_editor/controllers/position.h"
#include "code_editor/file/file_line.h"
#include "code_editor/file/line_store.h"

#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace code_editor {

enum class HistoryType { insert, remove, set }; // `remove` is the delete kind

// One undo/redo record; never changed in place.
// `to`: insert - end of the inserted text; delete - end of the removed range
// before the deletion; set - end of the new text. `combined`: undo takes this
// record together with the one below it.
struct History {
    HistoryType type = HistoryType::insert;
    QString text;
    Position from;
    Position to;
    std::optional<QString> replaced;
    bool combined = false;
    // A replacement over several lines keeps, instead of `replaced`, the
    // lines it covered (whole, as they were: shared with the document, so no
    // text is copied) and the end of the replaced range; undo puts them back
    // as they were. `replaced` is then absent; replacedText() gives the text.
    std::shared_ptr<const std::vector<FileLine>> replacedLines;
    Position replacedEnd;
    // A replacement of whole lines given as lines (TextManager::replaceLines)
    // also keeps the new lines, so that redo puts them back as they were
    // without a text being joined and split again; `text` is then empty and
    // newText() gives it.
    std::shared_ptr<const std::vector<FileLine>> replacingLines;
    // A replacement of the whole document by a store of lines
    // (TextManager::replaceAll) keeps the other side of the step itself: the
    // old lines while the step can be undone, the new ones while it can be
    // redone. Each undo and redo swaps them with the document's store, so no
    // line is ever copied. `text` and `replaced` are then empty.
    std::shared_ptr<LineStore> swappedLines;
    // The lines, counted from `from`'s, of the text this record puts back
    // next (a deletion's `text` on undo, an insertion's or a replacement's on
    // redo) that were filler lines when that text last left the document;
    // `text` holds them as empty lines. They come back as fillers, so that
    // no empty line joins the file and the rows stay as the other records
    // counted them. Lines kept whole (replacedLines, replacingLines) keep
    // their filler flags themselves.
    std::vector<int> fillerRows;
    // An insertion's or a replacement's text went into a filler line at
    // `from`: taking it out again leaves a filler there, not an empty line
    // of the file.
    bool fromFiller = false;
    // The own line ends (FileLine::ownLineEnd) of the breaks of the text
    // this record puts back next (as fillerRows), by the break's number in
    // that text, where they were not the document's: break k ends the line
    // k rows after `from`'s once the text is back. Lines put back keep the
    // ends they had in their file; in a file of one line end this stays
    // empty.
    struct BreakEnd {
        int at = 0;
        FileLine::OwnLineEnd end = FileLine::OwnLineEnd::document;
        bool operator==(const BreakEnd&) const = default;
    };
    std::vector<BreakEnd> breakEnds;
    // The state of the document once this record is applied: a number no
    // other state of it ever has (see HistoryManager::markSaved). Kept as
    // the record goes from stack to stack; a merge keeps it too.
    std::uint64_t state = 0;

    // A column that stands for the end of its line, whatever its length in
    // the document the record is next applied to: where a text began or
    // ended in a filler line that has gone since (see
    // HistoryManager::shiftRows). Resolved before the record is applied.
    static constexpr int lineEnd = std::numeric_limits<int>::max();

    // `replaced`, or the text of `replacedLines` from `from` to replacedEnd
    // (null lines inside the range left out, as getText does).
    QString replacedText() const;
    // `text`, or the contents of `replacingLines` joined by "\n".
    QString newText() const;
    QString toString() const;
};

// A stack over a double-ended list, newest last. With maxLength > 0 it keeps
// at most that many elements, dropping the oldest.
template <typename T>
class Stack {
public:
    explicit Stack(int maxLength = 0) : maxLength_(maxLength) {}
    void push(T value)
    {
        items_.push_back(std::move(value));
        while (maxLength_ > 0 && static_cast<int>(items_.size()) > maxLength_)
            items_.pop_front();
    }
    std::optional<T> pop()
    {
        if (items_.empty())
            return std::nullopt;
        T v = std::move(items_.back());
        items_.pop_back();
        return v;
    }
    const T* peek() const { return items_.empty() ? nullptr : &items_.back(); }
    void updateLast(T value)
    {
        if (!items_.empty())
            items_.back() = std::move(value);
    }
    bool isEmpty() const { return items_.empty(); }
    bool isNotEmpty() const { return !items_.empty(); }
    void clear() { items_.clear(); }
    int size() const { return static_cast<int>(items_.size()); }
    int maxLength() const { return maxLength_; }
    const std::deque<T>& items() const { return items_; }
    std::deque<T>& mutableItems() { return items_; }

private:
    int maxLength_;
    std::deque<T> items_;
};

// The undo and redo stacks of one document. Records hold the edited text
// only, never a copy of the document.
class HistoryManager {
public:
    static constexpr int undoLimit = 600;

    void insert(const Position& from, const Position& to, const QString& text, bool combined, bool fromFiller = false);
    void remove(const Position& from, const Position& to, const QString& text, std::vector<int> fillerRows = {},
                std::vector<History::BreakEnd> breakEnds = {});
    void set(const Position& from, const Position& to, const QString& text, const QString& replaced,
             bool fromFiller = false);
    // A replacement whose old text is kept as the covered lines (see History).
    void setLines(const Position& from, const Position& to, const QString& text,
                  std::shared_ptr<const std::vector<FileLine>> replacedLines, const Position& replacedEnd,
                  bool fromFiller = false);
    // A replacement of whole lines by whole lines (see History::replacingLines).
    void replaceLines(const Position& from, const Position& to,
                      std::shared_ptr<const std::vector<FileLine>> replacedLines, const Position& replacedEnd,
                      std::shared_ptr<const std::vector<FileLine>> replacingLines);

    // A replacement of the whole document whose other lines `swapped` holds
    // (see History::swappedLines); `to` is the end of the new text and
    // `replacedEnd` that of the old.
    void swapAll(const Position& to, const Position& replacedEnd, std::shared_ptr<LineStore> swapped);

    // The records of one step in the order taken; empty when there is none.
    std::vector<History> undo();
    std::vector<History> redo();
    // The record of the step just undone (`undone`) or redone, `fromTop`
    // records below the top of the stack it went to: the one that step's
    // record number (size - 1 - fromTop) became. Its text may be refreshed
    // before that record is applied; then settle it again.
    History& moved(bool undone, int fromTop);
    // Sets the end of the text that undoing (`undone`) or redoing `h` takes
    // out of the document from that text: while it was there, fillers put
    // in between its lines made its rows more than its text.
    static void settle(History& h, bool undone);

    bool canUndo() const { return undoStack_.isNotEmpty(); }
    bool canRedo() const { return redoStack_.isNotEmpty(); }
    // The save point: the state its file holds, marked when the document is
    // loaded and when it is saved. The state now is the top undo record's,
    // or with none the state the oldest record kept started from; each new
    // record is a new state. So the document is as saved exactly when undo
    // or redo brings the history back to that point, and a point whose step
    // is dropped (a new edit after undoing past it, the oldest steps let go)
    // is never reached again. Typing on at the save point starts a new
    // record instead of growing the one the point stands on.
    void markSaved() { saved_ = state(); }
    bool atSavePoint() const { return state() == saved_; }
    // Forgets every record; the state now stays the state now (the text is
    // as it was), so a document at its save point stays there.
    void reset();
    // Moves every record's rows to row(line): for rows that came or went
    // without a record of their own (filler lines), so that each record
    // still points at the lines it changed.
    // `goneFiller`: the rows of fillers that are no more in the document.
    void mapRows(const std::function<int(int)>& row, const std::function<bool(int)>& goneFiller = {});
    // A line put in (delta 1) or taken out (delta -1) at row `at` without a
    // record of its own (a filler line): every record's rows move, each in
    // the document as it will be when that record is undone or redone. A
    // text that began or ended in the filler taken out is moved off it (see
    // History::lineEnd); a record left no exact place is let go, with every
    // one beyond it. `lines`: the document's lines after the change.
    void shiftRows(int at, int delta, int lines);

    const Stack<History>& undoStack() const { return undoStack_; }
    const Stack<History>& redoStack() const { return redoStack_; }

private:
    std::uint64_t state() const
    {
        const History* top = undoStack_.peek();
        return top ? top->state : base_;
    }
    // A new record: a new state.
    void record(History h);
    void pushUndo(History h);
    // Empties the redo stack, a large rewrite's lines freed on a worker.
    void dropRedo();
    bool tryMerge(HistoryType type, const Position& from, const Position& to, const QString& text);

    // Unbounded here; pushUndo applies the limit by whole steps.
    Stack<History> undoStack_;
    Stack<History> redoStack_;
    std::uint64_t lastState_ = 0;
    // The state below the oldest record: the one a dropped record left.
    std::uint64_t base_ = 0;
    std::uint64_t saved_ = 0;
};

} // namespace code_editor
