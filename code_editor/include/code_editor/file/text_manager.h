#pragma once

#include "code_editor/controllers/position.h"
#include "code_editor/file/eol.h"
#include "code_editor/file/file_line.h"
#include "code_editor/file/history.h"
#include "code_editor/file/line_store.h"
#include "code_editor/notifier/controller_change_notifier.h"
#include "code_editor/notifier/text_change_notifier.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace code_editor {

// A live, read-only view of a range of a document's lines. Valid until the
// next edit that inserts or removes lines; the lines seen are the live ones.
class LinesView {
public:
    LinesView(const LineStore* store, int from, int to) : store_(store), from_(from), to_(to) {}
    int size() const { return to_ - from_; }
    bool empty() const { return to_ == from_; }
    const LineReader& operator[](int i) const { return store_->at(from_ + i); }
    template <typename F>
    void forEach(F&& fn) const
    {
        store_->forEach(from_, to_, [&](int i, const FileLine& l) { fn(i - from_, l); });
    }

private:
    const LineStore* store_;
    int from_;
    int to_;
};

// The read-only face of a document handed to views.
class TextReader {
public:
    virtual ~TextReader() = default;
    virtual QString getText(const Position& from, const Position& to, const EOL& eol = EOL::lf) const = 0;
    virtual QString text(const EOL& eol = EOL::lf) const = 0;
    virtual int lineCount() const = 0;
    virtual const LineReader& line(int index) const = 0;
    virtual Position end() const = 0;
    virtual int lineLength(int index) const = 0;
    virtual LinesView getAllLines() const = 0;
    virtual int maxLineLength() const = 0;
    virtual int posSTART() const = 0;
    virtual bool hasError() const = 0;
    virtual bool changed() const = 0;
};

// One document: its lines, history and change notification.
//
// Every change goes through _insert, _delete or _set, which record history,
// notify listeners and keep the caches (longest line, last "START" line,
// error flag) current. The caches are folded from per-block values, so an
// edit never rescans the whole document.
//
// Errors: a carriage return in inserted text throws EditorError with
// "some characters contained in the text are not allowed"; a position outside
// the document throws std::out_of_range before anything changes.
//
// Threading: may be built on a worker and handed over; after that, the UI
// thread only. Listeners run synchronously inside the edit and may add or
// remove listeners; after-change callbacks run from timers on the UI thread.
class TextManager : public TextReader, public TextChangeNotifier, public ControllerChangeNotifier {
public:
    explicit TextManager(TimerFactory* timers = nullptr);
    TextManager(const TextManager&) = delete;
    TextManager& operator=(const TextManager&) = delete;
    ~TextManager() override;

    // Reading
    QString getText(const Position& from, const Position& to, const EOL& eol = EOL::lf) const override;
    QString text(const EOL& eol = EOL::lf) const override;
    int length() const;
    bool isNotEmpty() const;
    Position end() const override;
    int lineCount() const override { return lines_.size(); }
    const LineReader& line(int index) const override { return lines_.at(index); }
    int lineLength(int index) const override { return lines_.at(index).length(); }
    LinesView getAllLines() const override { return LinesView(&lines_, 0, lines_.size()); }
    // The lines as they are now, frozen and sharing their storage (see
    // LineStore::snapshot): for a worker to read while the document is edited.
    std::shared_ptr<const LineStore> snapshot() const { return lines_.snapshot(); }
    // See LineStore::forEachFillerRun: the rows' fillers without a read of
    // every line.
    template <typename F>
    void forEachFillerRun(F&& fn) const
    {
        lines_.forEachFillerRun(std::forward<F>(fn));
    }
    LinesView getLines(int from, int to) const;
    QString getLinesText(int from, int to) const;
    bool canUndo() const { return history_.canUndo(); }
    bool canRedo() const { return history_.canRedo(); }
    int maxLineLength() const override { return lines_.maxLineLength(); }
    int posSTART() const override { return lines_.lastStartLine(); }
    bool hasError() const override { return lines_.hasError(); }
    // Whether the text differs from what its file holds, as the history can
    // tell (see HistoryManager::markSaved): undoing back to the save point
    // makes it unchanged again. Fillers and edits made without a record
    // count only through forceTextChange.
    bool changed() const override { return changedBesideHistory_ || !history_.atSavePoint(); }
    const HistoryManager& history() const { return history_; }

    // The text as written to a file: null (filler) lines are left out, and
    // each line ends with the line end it had in its file when that differed
    // from the document's (mixed files save byte-identical), else `eol`.
    QString fileText(const EOL& eol) const;
    // fileText(eol).size(), without building it.
    qsizetype fileTextLength(const EOL& eol) const;
    // fileText(eol) in order, in pieces of about `batchUnits` units that end
    // at line ends (so no surrogate pair is ever cut), through one reused
    // buffer: a save never holds the whole text twice.
    void fileTextBatches(const EOL& eol, qsizetype batchUnits, const std::function<void(QStringView)>& sink) const;
    // Forgets the per-line line ends, so that every line is written with the
    // document's line end (after the user chose one).
    void normalizeLineEnds();
    // Takes the per-line line ends of freshly decoded lines (same count).
    void adoptLineEnds(const std::vector<std::vector<FileLine>>& chunks);

    // Changing the text
    Position insert(const Position& position, const QString& text);
    // `nullLine`: a filler line goes in before the line at `position`, or
    // after the last line at Position(lineCount(), 0); `text` is not used.
    Position _insert(const Position& position, const QString& text, bool combined = false,
                     bool historyMode = true, bool notify = true, bool nullLine = false);
    Position deleteRange(const Position& from, const Position& to);
    // `wholeLines`: between the starts of two lines, the lines before the
    // one at `to` go and that one stays as it is (its filler flag and marks
    // with it); otherwise the line at `from` takes the rest of it.
    // `keepFileLines`: a line of the file whose rest is joined to a filler
    // before it stays a line of the file (an edit and its redo); an undo
    // joins them as the step it takes back split them, and a text laid off
    // the end of a line leaves that line as it was.
    Position _delete(const Position& from, const Position& to, bool historyMode = true, bool notify = true,
                     bool wholeLines = true, bool keepFileLines = true);
    // Whether every line before `first` and after `last` is a filler.
    bool onlyFillersOutside(int first, int last) const;
    // Whether deleting [from, to) would leave nothing but fillers.
    bool leavesOnlyFillersAfter(const Position& from, const Position& to, bool wholeLines) const;
    Position set(const Position& from, const Position& to, const QString& text);
    // `fillers`: rows of `text`, counted from `from`'s, that become filler
    // lines before anyone hears of the change; `fromFiller`: the line at
    // `from` is a filler once the old text is out, when left empty (undo
    // and redo).
    Position _set(const Position& from, const Position& to, const QString& text, bool directNotify = false,
                  bool historyMode = true, const std::vector<int>& fillers = {}, bool fromFiller = false);
    Position setAll(const QString& text);
    Position setAllLines(const QStringList& lines);
    Position setAllFileLines(const std::vector<FileLine>& lines, bool keepFileLineDetail = false);
    // What replaceLines keeps of the given lines beyond their contents.
    struct ReplaceLinesOptions {
        // Annotations and null-line flags as given; otherwise only the
        // contents count and the first line keeps the annotations of the
        // line it replaces, as an edit inside a line does.
        bool keepDetail = false;
        // Each line's own line end as given (lines freshly read from a file);
        // otherwise the last line takes that of the last replaced line and
        // the others the document's.
        bool keepLineEnds = false;
        // As for _set: every after-change callback runs at once.
        bool directNotify = false;
    };
    // Replaces lines [first, last] whole by `lines`, with the result, the
    // history and the notification of
    //   _set(Position(first, 0), Position(last, lineLength(last)), contents joined by "\n")
    // but without joining them into one text and splitting it again: the
    // path of whole-document rewrites (replace all, reload, tools), which
    // share the given strings. One undo step; undo puts the old lines back
    // exactly (contents, annotations, own line ends) and redo the new ones.
    // A content holding a CR throws EditorError like _set; one holding a LF
    // goes the joined way (it stands for several lines). No lines stand for
    // one empty line. Returns the end of the new text.
    Position replaceLines(int first, int last, std::vector<FileLine> lines, ReplaceLinesOptions options);
    Position replaceLines(int first, int last, std::vector<FileLine> lines)
    {
        return replaceLines(first, last, std::move(lines), ReplaceLinesOptions{});
    }
    // Replaces the whole text by `lines`, taken as they are (contents,
    // annotations, own line ends): the path of whole-document rewrites built
    // elsewhere (on a worker) into a store of their own. One undo step, whose
    // record keeps the old store itself: undo and redo swap the stores, so
    // neither the old nor the new lines are ever copied or joined. Listeners
    // are told of a set over the whole old text, without the new text (they
    // read the document). None of the lines may hold a line break; no lines
    // stand for one empty line. `lines` is left empty. Returns the end of the
    // new text.
    Position replaceAll(LineStore&& lines, bool directNotify = true);
    Position setLine(int index, const QString& text);
    Position newLine(const Position& position);
    Position deleteAtLeft(const Position& position);
    Position deleteAtRight(const Position& position);
    Position removeLine(int index, bool notify = true);
    // Takes out the null (filler) line at `index`: no undo step, no
    // notification, the lines around it untouched, and the document not
    // counted as changed (a filler is never saved).
    // Throws std::out_of_range for an index past the lines and
    // std::invalid_argument for a line that is no filler or the only line.
    void removeFillerLine(int index);
    Position removeLines(int from, int to);
    // Returns the adjusted target and the end of the moved text; one undo step.
    std::pair<Position, Position> move(const Position& from, const Position& to, const Position& target);
    std::optional<Position> undo();
    std::optional<Position> redo();

    // Replaces every line without history or notification: the loading path
    // of a file service (the history is emptied right after). Lines are taken
    // as they are, so a line holding U+0000 stays an ordinary line.
    void loadLines(std::vector<FileLine> lines);
    void loadLines(std::vector<std::vector<FileLine>> chunks);
    // The same with lines already in a store (at least one line): the
    // document takes them in exchange for its own, which `lines` then holds.
    // The cleaned lines a store knows (LineStore::setCleaned) go with it.
    // The lines are the document's own with other fillers between them (a
    // comparison's result): the undo steps move to the rows of their lines.
    void swapLines(LineStore& lines);
    // The plain lines cleanLines would put back without walking the rows,
    // when the document's lines are unchanged since a comparison installed
    // them; else null.
    const std::shared_ptr<const LineStore>& cleanedLines() const { return lines_.cleaned(); }

    // Line annotations: no history, no notification, no change flag.
    void setLineHighlight(int index, std::optional<Argb> colour);
    void setLineDecorations(int index, QList<LineDecoration> decorations);
    void setLineError(int index, std::optional<QString> error);
    void updateLine(int index, const FileLine& line);
    void cleanLines();
    // cleanLines with its walk over the rows done elsewhere, for a window
    // that must not wait for it: beginCleaning gives a frozen view of the
    // lines for a worker to clean (LineStore::cleanInto), none when there is
    // nothing to clean or cleanLines is quick anyway (the cleaned lines
    // known). finishCleaning puts the cleaned lines in place as cleanLines
    // would, unless the lines changed since the view was taken: then false,
    // the lines left as they are. `cleaned` is left holding nothing a worker
    // would need to free.
    // With `maxBlocks`, the view is taken that many blocks at a time:
    // `lines` stays null until continueCleaning has taken the rest, turn by
    // turn of the event loop; false there when the lines changed meanwhile
    // (then nothing is left to clean aside, and cleanLines remains to do).
    struct Cleaning {
        std::shared_ptr<const LineStore> lines;
        std::uint64_t generation = 0;
        // The blocks taken so far, while the view is taken in steps.
        std::shared_ptr<LineStore> partial;
    };
    std::optional<Cleaning> beginCleaning(int maxBlocks = std::numeric_limits<int>::max()) const;
    bool continueCleaning(Cleaning& begun, int maxBlocks) const;
    bool finishCleaning(const Cleaning& begun, LineStore& cleaned);
    std::optional<Position> removeNullLine(std::optional<Position> position = std::nullopt);

    // The document as it is now is what its file holds (loaded, saved).
    void resetTextChange()
    {
        history_.markSaved();
        changedBesideHistory_ = false;
    }
    // A change no undo takes back (a new line end or encoding, a file
    // changed on disk): changed until the next resetTextChange.
    void forceTextChange() { changedBesideHistory_ = true; }
    void resetHistory() { history_.reset(); }

private:
    // `wholeLines`: a text at a line's start that ends in a break goes in
    // as lines of its own before that line, which stays as it is (its
    // filler flag and marks are its own), as _delete takes such a text out;
    // otherwise the line is split there (a replacement writes into it).
    Position insertImpl(const Position& position, const QString& text, bool combined, bool historyMode,
                        bool notify, bool nullLine, bool literal, bool wholeLines = true);
    // Undo of a replacement recorded with its covered lines.
    Position restoreReplacedLines(const History& h);
    // Puts copies of `lines` in place of lines [first, last] and notifies a
    // set whose text is `text()` (built only when someone listens).
    void putLines(int at, const std::vector<FileLine>& lines);
    // Swaps in `clean` as the document's lines; the former ones go from
    // `clean` to a worker.
    void putCleanLines(LineStore& clean);
    // The history's rows moved from `former` to the document's lines, the
    // same lines with other fillers between them.
    void refitHistory(const LineStore& former);
    // Empties `lines`, freeing a large store on a worker.
    static void freeAside(LineStore& lines);
    template <typename TextFn>
    Position swapLines(int first, int last, const std::vector<FileLine>& lines, TextFn&& text);
    // The whole-lines undo and redo; false when the lines have moved since
    // (filler lines added without history), then the text form is used.
    std::optional<Position> undoWholeLines(const History& h);
    std::optional<Position> redoWholeLines(const History& h);
    // Undo and redo of replaceAll: the document's store and the record's
    // change places.
    Position swapAll(const History& h, const Position& from, const Position& to);
    // `hanging`: h's text hangs off the end of the line at its start (see
    // History::lineEnd), so it goes in and out of that line, never as whole
    // lines of its own.
    Position applyUndo(const History& h, bool hanging = false);
    Position applyRedo(const History& h, bool hanging = false);
    // The rows of [from, to], counted from from's, that are filler lines
    // of its text (none within one line); `wholeLines` as for _delete.
    std::vector<int> fillerRowsOf(const Position& from, const Position& to, bool wholeLines = true) const;
    // The text of [from, to] with its filler lines as empty lines.
    QString textWithFillers(const Position& from, const Position& to) const;
    // Before `h` (undoing, or redoing) takes its text out of the document,
    // gives `moved` (h as it went to the other stack) that text as it is
    // now: fillers put in between its lines since it was made come back
    // with it.
    // `hanging` as for applyUndo.
    void keepTakenFillers(const History& h, History& moved, bool undoing, bool hanging) const;
    // Inserts `text` at `at`, makes its rows `fillers` filler lines and
    // gives its breaks the line ends `ends`, then notifies; `wholeLines` as
    // for insertImpl, and without it the text hangs off the line at `at`
    // (see applyUndo).
    Position insertWithFillers(const Position& at, const QString& text, const std::vector<int>& fillers,
                               const std::vector<History::BreakEnd>& ends, bool wholeLines = true);
    // The deletion of [from, to] by an undo or a redo: `hanging` as for
    // applyUndo (the line at `from` keeps its own end); `fromFiller`: a
    // filler stays at `from`.
    Position deleteRestoring(const Position& from, const Position& to, bool hanging, bool fromFiller, bool redoing);
    // The own line ends of the breaks of [from, to] that are not the
    // document's (see History::breakEnds); `hanging` as for applyUndo.
    std::vector<History::BreakEnd> breakEndsOf(const Position& from, const Position& to, bool hanging) const;
    // Gives the breaks of `text`, just put in at `at`, the ends `ends`;
    // `hanging`: the line at `at` had the end `above`, which it keeps.
    void putBreakEnds(const Position& at, QStringView text, const std::vector<History::BreakEnd>& ends, bool hanging,
                      FileLine::OwnLineEnd above);
    void markFillers(int first, const std::vector<int>& rows);
    // Positions in the document at History::lineEnd made the ends of their
    // lines in `h`, about to be undone (`undoing`) or redone (the record
    // itself keeps them: the line may change before it is applied again);
    // true when its start was one.
    bool resolveLineEnd(History& h, bool undoing) const;
    void checkPosition(const Position& p) const;
    void lineCountChanged(int before, bool notify);

    LineStore lines_;
    HistoryManager history_;
    bool changedBesideHistory_ = false;
};

// Where a text laid down at `at` ends.
Position endOfText(const Position& at, QStringView text);

} // namespace code_editor
