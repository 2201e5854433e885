/*
 * Turns keys and commands into cursor moves, edits, searches and clipboard transfers on the
 * document of one file service. A key enters at keyEvent(), which either runs matching shortcuts
 * through doAction() or passes the key on as typed text; doAction() then settles the selection and
 * notifies the listeners. Edits go to the document, whose change hooks come back here to keep the
 * cursor, the find matches, the scroll item count and the gutter numbers in step with the text.
 * Stored cursor and selection positions may lie outside the text after a change, so editing
 * commands clamp them before use. dispose() cuts the hooks and gives up the scroll controllers,
 * after which no command may run.
 */
#include "code_editor/controllers/controller.h"
#include "code_editor/src/controllers/surrogate_pair.h"

#include "code_editor/src/charcode/altcodes.h"
#include "code_editor/src/default_shortcuts.h"
#include "code_editor/file/text_chunk.h"
#include "code_editor/find/find_history.h"

#include <QRegularExpression>

#include <algorithm>

namespace code_editor {

namespace {

// Keys start at 1 and differ for each call in the process. The counter has no lock, so controllers
// are to be made on one thread.
quint64 nextViewKey()
{
    static quint64 last = 0;
    return ++last;
}

// The start of the last path component; '\\' counts as a separator too, so a
// Windows path names the same file on every platform.
qsizetype nameStart(const QString& path)
{
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    // With no separator both searches give -1, so the result is 0 and the whole path is the name.
    // For "a/b\c.txt" the separators are at 1 and 3, and the name starts at 4.
    return slash + 1;
}

} // namespace

// Whatever the caller leaves out is filled in: scroll controllers from this controller's own
// group, keyboard and clipboard from the global environment, and the steady clock. The file
// service must not be null, because the cursor is bound to its text manager here.
Controller::Controller(std::shared_ptr<FileService> fileService, ControllerParamsProvider paramsProvider,
                       ControllerScrollers scrollers, const EditorEnvironment& environment)
    : paramsProvider_(paramsProvider ? std::move(paramsProvider) : ControllerParamsProvider(&ControllerParams::def))
    , numberViewKey_(nextViewKey())
    , horizontalViewKey_(nextViewKey())
    , scrollGroup_(environment.timers)
    , scrollController_(scrollers.scrollController ? scrollers.scrollController : scrollGroup_.addAndGet())
    , numberScrollController_(scrollers.numberScrollController ? scrollers.numberScrollController
                                                               : scrollGroup_.addAndGet())
    , sharedHorizontalScroll_(scrollers.horizontalScrollController != nullptr)
    , horizontalScrollController_(scrollers.horizontalScrollController)
    , fileService_(std::move(fileService))
    , keyboard_(environment.keyboard ? environment.keyboard : editorEnvironment().keyboard)
    , clipboard_(environment.clipboard ? environment.clipboard : editorEnvironment().clipboard)
    , clock_(environment.clock ? environment.clock : &steadyClock())
    , cursor_(&fileService_->textManager())
    , findController_(paramsProvider_)
{
    // The own horizontal controller is held by ownHorizontal_; the raw pointer is what the other
    // methods use, whoever owns the object.
    if (!horizontalScrollController_) {
        ownHorizontal_ = std::make_unique<ItemScrollController>(environment.timers);
        horizontalScrollController_ = ownHorizontal_.get();
    }
    TextManager& doc = document();
    // The three hook handles are kept because dispose() needs them to take the callbacks off the
    // document again.
    lineCountHook_ = doc.addControllerChangeListener([this] {
        scrollController_->setItemCount(lineCount());
        notifyListeners();
    });
    textHook_ = doc.addAfterChangeListener([this] { textChanged(); });
    // This hook gets the changed range itself, so the matches can be shifted; the after-change
    // hook above carries no range and can only check the result.
    findHook_ = doc.addTextChangeListener(
        [this](TextOp kind, const Position& from, const Position& to, const std::optional<QString>& text) {
            findTextChange(kind, from, to, text);
        });
    // First on the list, so it runs before the views. A shared horizontal
    // controller is kept by the tab controller, which knows every pane.
    listeners_.add([this] {
        if (sharedHorizontalScroll_)
            return;
        // The items of the horizontal controller are text columns. The count is set before
        // showItem(), so that a cursor column beyond the former longest line is already a known
        // item.
        const int longest = document().maxLineLength();
        if (horizontalScrollController_->itemCount() != longest)
            horizontalScrollController_->setItemCount(longest);
        horizontalScrollController_->showItem(cursor_.column(), false);
    });
    // The hooks report later changes only, so the counts for the text already loaded are set here.
    scrollController_->setItemCount(lineCount());
    if (!sharedHorizontalScroll_)
        horizontalScrollController_->setItemCount(doc.maxLineLength());
}

// Shorthand without shared scrollers; the null clock makes the main constructor take
// steadyClock().
Controller::Controller(std::shared_ptr<FileService> fileService, const KeyboardState* keyboard, Clipboard* clipboard,
                       TimerFactory* timers)
    : Controller(std::move(fileService), &ControllerParams::def, ControllerScrollers{},
                 EditorEnvironment{keyboard, clipboard, timers, nullptr})
{
}

Controller::~Controller()
{
    dispose();
}

// May be called early by the owner and runs again from the destructor, where the flag makes it do
// nothing.
void Controller::dispose()
{
    if (disposed_)
        return;
    disposed_ = true;
    *alive_ = false;
    // The callbacks capture this, and the document belongs to the file service, which others can
    // share and keep alive longer. They must be gone before this object is.
    document().removeControllerChangeListener(lineCountHook_);
    document().removeAfterChangeListener(textHook_);
    document().removeTextChangeListener(findHook_);
    // Handed-in controllers belong to the pane: they leave their groups now,
    // so a tab's shared groups keep only live panes.
    scrollController_->dispose();
    numberScrollController_->dispose();
    // The cast is not checked: a horizontal controller handed to the constructor has to be a
    // LinkedScrollController. An own one is simply destroyed below.
    if (sharedHorizontalScroll_)
        static_cast<LinkedScrollController*>(horizontalScrollController_)->dispose();
    ownHorizontal_.reset();
    // Cleared so that no pointer is left to the destroyed horizontal controller or to one that has
    // left its group.
    scrollController_ = nullptr;
    numberScrollController_ = nullptr;
    horizontalScrollController_ = nullptr;
}

std::optional<QString> Controller::fileName() const
{
    if (!path())
        return std::nullopt;
    return path()->mid(nameStart(*path()));
}

// The extension includes its dot and starts at the last one: "a.tar.gz" gives ".gz". A name
// without a dot gives an empty string, while a document without a path gives nothing.
std::optional<QString> Controller::fileExtension() const
{
    const auto name = fileName();
    if (!name)
        return std::nullopt;
    const qsizetype dot = name->lastIndexOf(u'.');
    return dot < 0 ? QString() : name->mid(dot);
}

// Cuts at the same last dot as fileExtension(), so the two parts joined give the name again:
// "a.tar" and ".gz". A name that begins with its only dot, such as ".profile", gives an empty
// string.
std::optional<QString> Controller::fileNameWithoutExt() const
{
    const auto name = fileName();
    if (!name)
        return std::nullopt;
    const qsizetype dot = name->lastIndexOf(u'.');
    return dot < 0 ? *name : name->left(dot);
}

void Controller::save()
{
    fileService_->save();
    notifyListeners();
}

void Controller::saveAs(const QString& path)
{
    fileService_->saveAs(path);
    notifyListeners();
}

// The line is settled first, because the column is then normalised against that very line.
Position Controller::clamp(const Position& p) const
{
    const int line = cursor_._normalizeLine(p.line());
    return Position(line, cursor_._normalizeCol(line, p.column()));
}

// Also gives nothing when both ends clamp to the same place, so callers never get an empty range.
// selection_.hasSelection() can still be true in that case.
std::optional<std::pair<Position, Position>> Controller::clampedSelection() const
{
    if (!selection_.hasSelection())
        return std::nullopt;
    const Position a = clamp(*selection_.start());
    const Position b = clamp(*selection_.end());
    if (a == b)
        return std::nullopt;
    return std::make_pair(a, b);
}

// Counting is put off to the next gutterNumber() call; switching the mode costs nothing by itself.
void Controller::setFileLineNumbers(bool on)
{
    fileLineNumbers_ = on;
    fileNumbersStale_ = true;
}

// Takes numbers the caller has already worked out, which saves the count. They hold until the next
// text change marks them stale or the number of rows differs.
void Controller::setFileLineNumbers(RowLineNumbers numbers)
{
    fileLineNumbers_ = true;
    fileNumbers_ = std::move(numbers);
    fileNumbersStale_ = false;
}

// In plain mode row 0 shows 1. In file mode the numbers come from a cache that is filled on the
// first read after a change, hence the changes to members in a const method.
std::optional<int> Controller::gutterNumber(int index) const
{
    if (!fileLineNumbers_)
        return index + 1;
    // A change made with notifications off still shows in the line count.
    if (fileNumbersStale_ || fileNumbers_.rows() != lineCount()) {
        // After every edit of an aligned view of millions of rows: a read of
        // each line would make the aligned lines the document's own copies.
        fileNumbers_ = RowLineNumbers::counted(document());
        fileNumbersStale_ = false;
    }
    return fileNumbers_.at(index);
}

// Runs after a change to the document, whoever made it, and pulls the cursor back into the text.
void Controller::textChanged()
{
    fileNumbersStale_ = true;
    if (cursor_.line() >= lineCount())
        cursor_.moveToCoords(lineCount() - 1, lineCount() ? document().lineLength(lineCount() - 1) : 0);
    else if (cursor_.column() > document().lineLength(cursor_.line()))
        cursor_.moveEndLine();
    // The matches are already current (findTextChange); a change made while
    // the notifications were off is caught here by the line count.
    if (findController_.active() && findLineCount_ != lineCount()) {
        findController_.update(document());
        findLineCount_ = lineCount();
    }
    findController_.afterTextChange();
}

// Keeps the matches current at the cost of the edited lines alone: it works out how many lines the
// edit replaced by how many, checks that against the real line count, and searches just the new
// lines. Anything that doesn't add up leads to a full search.
void Controller::findTextChange(TextOp kind, const Position& from, const Position& to,
                                const std::optional<QString>& text)
{
    // A text typed into a filler keeps the row count and still moves every
    // file line number below it: the gutter counts again at its next read,
    // not after the debounced after-change callbacks.
    fileNumbersStale_ = true;
    const int now = lineCount();
    const int before = findLineCount_;
    // Recorded even while no search is active, so that the count is right for the first edit after
    // one starts.
    findLineCount_ = now;
    if (!findController_.active())
        return;
    // The edit replaced oldCount lines from `first` by newCount lines.
    const int first = from.line();
    int oldCount = 1;
    int newCount = 1;
    switch (kind) {
    case TextOp::insert: newCount = to.line() - from.line() + 1; break;
    case TextOp::remove: oldCount = to.line() - from.line() + 1; break;
    // The range tells how many lines went, the line breaks in the new text how many came; a
    // missing text counts as one empty line.
    case TextOp::set:
        oldCount = to.line() - from.line() + 1;
        newCount = 1 + (text ? static_cast<int>(text->count(u'\n')) : 0);
        break;
    case TextOp::none: return;
    }
    // Lines added or removed without notification (fillers of a comparison)
    // or a range given past the end leave the counts inconsistent: then the
    // whole document is searched again rather than trusting the shift.
    if (first < 0 || oldCount < 1 || newCount < 1 || before + newCount - oldCount != now || first + newCount > now) {
        findController_.update(document());
        return;
    }
    findController_.updateLines(document(), first, oldCount, newCount);
}

// Scrolls with animation and without centring, the meaning these two arguments have in moveTo() as
// well.
void Controller::showCursorLine()
{
    scrollController_->showItem(cursor_.line(), true, false);
}

// ---- cursor commands ----

void Controller::moveLeft(bool selectionMode)
{
    // Without Shift a selection collapses to its start and the cursor goes no further. The
    // selection itself is extended or cleared afterwards in doAction(), which is why the move
    // commands leave it alone.
    if (!selectionMode && selection_.hasSelection())
        cursor_.move(*selection_.start());
    else
        cursor_.moveLeft();
    showCursorLine();
}

void Controller::moveRight(bool selectionMode)
{
    // The counterpart of moveLeft(): a selection collapses to its end.
    if (!selectionMode && selection_.hasSelection())
        cursor_.move(*selection_.end());
    else
        cursor_.moveRight();
    showCursorLine();
}

void Controller::moveLeftWord(bool selectionMode)
{
    // The line is normalised before its text is read, since the cursor may still name a line that
    // no longer exists.
    if (!selectionMode && selection_.hasSelection())
        cursor_.move(*selection_.start());
    else
        cursor_.moveWordLeft(document().line(cursor_._normalizeLine(cursor_.line())));
    showCursorLine();
}

void Controller::moveRightWord(bool selectionMode)
{
    if (!selectionMode && selection_.hasSelection())
        cursor_.move(*selection_.end());
    else
        cursor_.moveWordRight(document().line(cursor_._normalizeLine(cursor_.line())));
    showCursorLine();
}

void Controller::moveUp(bool selectionMode)
{
    if (!selectionMode && selection_.hasSelection())
        cursor_.move(*selection_.start());
    cursor_.moveUp();
    showCursorLine();
}

void Controller::moveDown(bool selectionMode)
{
    // Goes on from the end of the selection, so the cursor lands below the selected text and not
    // inside it.
    if (!selectionMode && selection_.hasSelection())
        cursor_.move(*selection_.end());
    cursor_.moveDown();
    showCursorLine();
}

void Controller::moveStartDoc(bool)
{
    cursor_.moveStartDoc();
    showCursorLine();
}

void Controller::moveEndDoc(bool)
{
    cursor_.moveEndDoc();
    showCursorLine();
}

void Controller::moveStartLine()
{
    // The line does not change, so no vertical scroll is needed. An own horizontal controller
    // follows the column when the listeners are notified.
    cursor_.moveStartLine();
}

void Controller::moveEndLine()
{
    cursor_.moveEndLine();
}

void Controller::movePageUp()
{
    ItemScrollController& s = *scrollController_;
    // Scrolls without moving the cursor. One row less than a full view is passed, so a row of the
    // old page stays visible: with 40 visible rows of 20 pixels the offset changes by 39 * 20 =
    // 780.
    s.jumpTo(s.offset() - (s.visibleItems() - 1) * s.extentPerItem());
}

void Controller::movePageDown()
{
    ItemScrollController& s = *scrollController_;
    s.jumpTo(s.offset() + (s.visibleItems() - 1) * s.extentPerItem());
}

void Controller::moveOneLineUp()
{
    // Moves the view and not the cursor, and stops at the first row.
    if (!scrollController_->atStart())
        scrollController_->previousItem();
}

void Controller::moveOneLineDown()
{
    if (!scrollController_->atEnd())
        scrollController_->nextItem();
}

// Notifies by itself, unlike the plain cursor moves, as it is also meant for calls that don't come
// through doAction(). An unset animate counts as true.
void Controller::moveTo(int line, int col, std::optional<bool> animate, bool center)
{
    const int l = cursor_._normalizeLine(line);
    cursor_.moveToCoords(l, col);
    scrollController_->showItem(l, animate.value_or(true), center);
    notifyListeners();
}

void Controller::moveToEndLine(int line, std::optional<bool> animate, bool center)
{
    // Normalised here although moveTo() does it too, because the length of the line is read before
    // that call.
    const int l = cursor_._normalizeLine(line);
    moveTo(l, document().lineLength(l), animate, center);
}

// Each call takes back one thing: an open search is closed and the selection kept; with no search
// open, the selection is cleared.
void Controller::cancel(bool notify)
{
    if (searchMode_ == SearchMode::none) {
        selection_.clear();
    } else {
        // Must come before searchMode_ changes, because the height difference is taken from the
        // old mode to the new one.
        shiftForSearchMode(SearchMode::none);
        findController_.reset(true);
        searchMode_ = SearchMode::none;
    }
    if (notify)
        notifyListeners();
}

// ---- find and replace ----

void Controller::shiftForSearchMode(SearchMode next)
{
    // The find bar sits above the panes and pushes them down. Scrolling by the same amount keeps
    // the text still on the screen: if a bar 30 high opens at offset 100, the offset becomes 130,
    // and closing it takes the 30 off again.
    const int delta = searchModeHeight(next) - searchModeHeight(searchMode_);
    if (delta != 0)
        scrollController_->jumpTo(scrollController_->offset() + delta);
}

void Controller::doFind(const FindData& data, bool notify)
{
    findController_.set(data, document());
    // Remembers the line count these matches belong to; findTextChange() and textChanged() compare
    // against it.
    findLineCount_ = lineCount();
    if (notify)
        notifyListeners();
}

// Opens the find bar with the selected text, or else the last search in the history, or else
// nothing. The other settings of the previous search are kept.
void Controller::find(bool notify)
{
    QString text;
    if (const auto sel = clampedSelection())
        text = document().getText(sel->first, sel->second);
    if (text.isEmpty())
        text = FindHistory::instance().lastSearch().value_or(QString());
    FindData data = findController_.data().value_or(FindData{});
    data.text = text.trimmed();
    // Quiet, so that the listeners see the finished state once, with mode and focus already set.
    doFind(data, false);
    shiftForSearchMode(SearchMode::find);
    searchMode_ = SearchMode::find;
    findFocusNode_.requestFocus();
    if (notify)
        notifyListeners();
}

void Controller::replace(bool notify)
{
    if (!isWritable())
        return;
    // Without a selection the previous search text stays; the history is not asked, unlike in
    // find().
    FindData data = findController_.data().value_or(FindData{});
    if (const auto sel = clampedSelection())
        data.text = document().getText(sel->first, sel->second).trimmed();
    doFind(data, false);
    shiftForSearchMode(SearchMode::replace);
    searchMode_ = SearchMode::replace;
    // With no match there is nothing to replace yet, so the search text gets the focus; otherwise
    // the replacement does.
    if (findController_.resultCount() == 0)
        findFocusNode_.requestFocus();
    else
        replaceFocusNode_.requestFocus();
    if (notify)
        notifyListeners();
}

void Controller::onFindNext(bool, bool animate, bool center)
{
    if (searchMode_ == SearchMode::none) {
        // Opening the bar is all this step does; the view must show it.
        find(true);
        return;
    }
    const auto m = findController_.next(clamp(cursor_.position()));
    if (!m)
        return;
    // A text enters the history only when a search for it has found something.
    if (const auto& data = findController_.data())
        FindHistory::instance().addToHistory(data->text);
    // The cursor goes to the end of the match, which is where the next call starts looking, and
    // the match is shown as the selection.
    cursor_.move(m->to());
    selection_.setOnLine(m->line, m->start, m->end);
    scrollController_->showItem(m->line, animate, center);
    notifyListeners();
}

void Controller::onFindPrevious(bool, bool animate, bool center)
{
    // Works with the search as it stands: it neither opens the bar nor adds to the history.
    const auto m = findController_.previous(clamp(cursor_.position()));
    if (!m)
        return;
    cursor_.move(m->to());
    selection_.setOnLine(m->line, m->start, m->end);
    scrollController_->showItem(m->line, animate, center);
    notifyListeners();
}

// Replaces the match the cursor is at and moves on to the next. If the cursor is at no match, the
// call changes no text and just goes to the next one.
void Controller::onReplace(const QString& replacement)
{
    if (!isWritable())
        return;
    if (const auto m = findController_.activeMatch(clamp(cursor_.position()))) {
        // One undo step; the text hook has brought the matches up to date
        // when _set returns.
        document()._set(m->from(), m->to(), replacement);
        findController_.afterTextChange();
    }
    onFindNext();
}

void Controller::onReplaceAll(FocusNode& focusNode, const QString& replacement)
{
    // Both are needed: the search data tells which of the two ways to take, the regex does the
    // matching in the second.
    FindRegex* regex = findController_.regex();
    const auto& data = findController_.data();
    if (!data || !regex || !isWritable())
        return;
    TextManager& doc = document();
    if (!data->regex) {
        // A plain text never spans a line end, so the whole-text matches are
        // the per-line ones the find state already holds: only the lines
        // from the first to the last match are rebuilt, and the document is
        // neither copied out nor searched again.
        const std::vector<FindMatch>& matches = findController_.allMatches();
        if (matches.empty())
            return;
        const int first = matches.front().line;
        const int last = matches.back().line;
        // The lines go in as lines: those without a match share their text,
        // and no joined text is built and split again.
        std::vector<FileLine> result;
        reserveAdvised(result, static_cast<std::size_t>(last - first + 1));
        // Walks through the matches once along with the lines, so it relies on their being sorted
        // by line and then by start.
        std::size_t k = 0;
        for (int l = first; l <= last; ++l) {
            const QString& line = doc.line(l).content();
            if (k == matches.size() || matches[k].line != l) {
                result.emplace_back(line);
                continue;
            }
            QString replaced;
            qsizetype copied = 0;
            for (; k < matches.size() && matches[k].line == l; ++k) {
                // Copies the text between the previous match and this one. Replacing "-" by "+" in
                // "a-b-c" has matches at 1 to 2 and 3 to 4, so it appends "a", "+", "b", "+", and
                // the rest "c" follows after the loop.
                replaced.append(QStringView(line).mid(copied, matches[k].start - copied));
                replaced.append(replacement);
                copied = matches[k].end;
            }
            replaced.append(QStringView(line).mid(copied));
            result.emplace_back(std::move(replaced));
        }
        doc.replaceLines(first, last, std::move(result));
    } else {
        // A regular expression runs over the whole text: it may match line
        // ends, and "^" and "$" are the ends of the document.
        const QString text = doc.getText(Position(0, 0), doc.end());
        // The result is assembled from the matches: the replacement goes in
        // as it is (a regex replace function would expand "$1" and "\1").
        QString result;
        qsizetype copied = 0;
        int count = 0;
        const bool ok = regex->forEachMatch(text, [&](int start, int end) {
            // Room is reserved at the first match, so a search without one allocates nothing for
            // the result.
            if (count == 0)
                result.reserve(text.size());
            result.append(QStringView(text).mid(copied, start - copied));
            result.append(replacement);
            copied = end;
            ++count;
        });
        if (!ok) {
            // Over the budget: nothing is half-replaced.
            findController_.update(doc);
            notifyListeners();
            return;
        }
        // No match leaves the document, the selection and the focus as they are.
        if (count == 0)
            return;
        result.append(QStringView(text).mid(copied));
        doc.setAll(result);
    }
    // The selected positions refer to the text before the replacement.
    selection_.clear();
    focusNode.requestFocus();
    notifyListeners();
}

// ---- editing commands ----

void Controller::deleteSelection()
{
    if (!isWritable())
        return;
    const auto sel = clampedSelection();
    if (!sel) {
        // A selection that clamps to nothing is dropped all the same; otherwise deleteLeft() and
        // the like would keep coming here for it and never delete a character.
        if (selection_.hasSelection())
            selection_.clear();
        return;
    }
    cursor_.move(document().deleteRange(sel->first, sel->second));
    selection_.clear();
}

void Controller::deleteLeft()
{
    if (!isWritable())
        return;
    // A selection is deleted in place of the character, not in addition to it.
    if (selection_.hasSelection()) {
        deleteSelection();
        return;
    }
    const Position at = clamp(cursor_.position());
    // Both halves of a surrogate pair go together: a lone half is no
    // character and is written as "?".
    if (splitsSurrogatePair(document().line(at.line()).content(), at.column() - 1)) {
        // With the cursor at column 5 and a pair at 3 and 4, column 4 lies between the halves, so
        // 3 to 5 is deleted.
        cursor_.move(document().deleteRange(Position(at.line(), at.column() - 2), at));
        return;
    }
    cursor_.move(document().deleteAtLeft(at));
}

void Controller::deleteRight()
{
    if (!isWritable())
        return;
    if (selection_.hasSelection()) {
        deleteSelection();
        return;
    }
    const Position at = clamp(cursor_.position());
    // The mirror of deleteLeft(): with the cursor at column 3 and a pair at 3 and 4, column 4
    // splits the pair, and 3 to 5 goes.
    if (splitsSurrogatePair(document().line(at.line()).content(), at.column() + 1)) {
        cursor_.move(document().deleteRange(at, Position(at.line(), at.column() + 2)));
        return;
    }
    cursor_.move(document().deleteAtRight(at));
}

// Finds where a word delete to the left begins. The character next to the cursor is skipped, so
// the result is always left of the cursor except at the start of the document.
Position Controller::_wordLeft(const Position& pIn) const
{
    const Position p = clamp(pIn);
    const QString& text = document().line(p.line()).content();
    // From the start of a line the step goes to the end of the line above, so deleting that range
    // joins the two lines.
    if (text.isEmpty() || p.column() == 0) {
        if (p.line() == 0)
            return p;
        return Position(p.line() - 1, document().lineLength(p.line() - 1));
    }
    const int n = p.column();
    // In "foo bar" from column 7 the blank at 3 is the first separator found, so the result is 4,
    // the start of "bar". From column 4 none is found and the result is 0.
    for (int i = n - 2; i >= 1; --i) {
        if (!isWordSeparator(text[i]))
            continue;
        // A separator right behind the skipped character is taken along, with the blanks before
        // it: "foo  b" from column 6 gives 3, so "b" goes together with both blanks.
        if (i == n - 2) {
            if (text[i] == u' ') {
                while (i > 0 && text[i - 1] == u' ')
                    --i;
            }
            return Position(p.line(), i);
        }
        return Position(p.line(), i + 1);
    }
    return Position(p.line(), 0);
}

Position Controller::_wordRight(const Position& pIn) const
{
    const Position p = clamp(pIn);
    const QString& text = document().line(p.line()).content();
    // From the end of a line the step goes to the start of the next one; at the end of the
    // document the position stays.
    if (text.isEmpty() || p.column() >= text.size()) {
        if (p.line() + 1 >= lineCount())
            return p;
        return Position(p.line() + 1, 0);
    }
    const QStringView rest = QStringView(text).mid(p.column());
    const int n = static_cast<int>(rest.size());
    // Starts at 1, so a separator under the cursor itself does not stop the step.
    for (int i = 1; i < n; ++i) {
        if (!isWordSeparator(rest[i]))
            continue;
        if (rest[i] == u' ') {
            // Blanks after the word are passed too: "foo  bar" from column 0 gives 5. The bound
            // keeps i on the last character at most, so with trailing blanks the step ends before
            // the last one.
            while (rest[i] == u' ' && i < n - 1)
                ++i;
        }
        return Position(p.line(), p.column() + i);
    }
    return Position(p.line(), static_cast<int>(text.size()));
}

void Controller::deleteWordLeft()
{
    if (!isWritable())
        return;
    if (selection_.hasSelection()) {
        deleteSelection();
        return;
    }
    const Position here = clamp(cursor_.position());
    // Worked out before the delete, since it reads the text that is about to go; the cursor then
    // moves to it.
    const Position from = _wordLeft(here);
    document().deleteRange(from, here);
    cursor_.move(from);
}

void Controller::deleteWordRight()
{
    if (!isWritable())
        return;
    if (selection_.hasSelection()) {
        deleteSelection();
        return;
    }
    const Position here = clamp(cursor_.position());
    // The text before the cursor stays as it was, so the cursor need not move.
    document().deleteRange(here, _wordRight(here));
}

void Controller::deleteLine()
{
    if (!isWritable())
        return;
    const int line = cursor_._normalizeLine(cursor_.line());
    if (line == 0) {
        // The first line has no line break before it: its text and the break
        // after it go instead, or only its text in a one-line document.
        if (lineCount() > 1)
            document().deleteRange(Position(0, 0), Position(1, 0));
        else
            document().deleteRange(Position(0, 0), Position(0, document().lineLength(0)));
        return;
    }
    // The cursor is not set here: textChanged() corrects it if the last line went or the line that
    // moved up is shorter.
    document().removeLine(line);
}

void Controller::deleteLines(int first, int end)
{
    if (!isWritable())
        return;
    first = std::clamp(first, 0, lineCount() - 1);
    end = std::clamp(end, first + 1, lineCount());
    document().removeLines(first, end);
    notifyListeners();
}

void Controller::newLine()
{
    if (!isWritable())
        return;
    // Has to come first: it moves the cursor to where the selection began, and the break goes in
    // there.
    deleteSelection();
    cursor_.move(document().newLine(clamp(cursor_.position())));
    showCursorLine();
}

void Controller::tab()
{
    if (!isWritable())
        return;
    const auto sel = clampedSelection();
    // A selection over several lines is indented, not replaced. The lines are put in again as one
    // block from column 0, whatever column the selection starts at.
    if (sel && sel->first.line() != sel->second.line()) {
        const auto [s, e] = *sel;
        QStringList lines;
        for (int l = s.line(); l <= e.line(); ++l)
            lines.append(QStringLiteral("\t") + document().line(l).content());
        document().set(Position(s.line(), 0), Position(e.line(), document().lineLength(e.line())), lines.join(u'\n'));
        cursor_.moveRight();
        selection_.set(s.line(), s.column() + 1);
        selection_.update(e.line(), e.column() + 1);
        return;
    }
    const int line = cursor_._normalizeLine(cursor_.line());
    // One line selected from end to end is indented as well; a selection of part of a line is
    // replaced by the tab below.
    if (sel && sel->first == Position(line, 0) && sel->second == Position(line, document().lineLength(line))) {
        const int oldEnd = sel->second.column();
        document().insert(Position(line, 0), QStringLiteral("\t"));
        selection_.setOnLine(line, 0, oldEnd + 1);
        cursor_.moveRight();
        return;
    }
    deleteSelection();
    cursor_.move(document().insert(clamp(cursor_.position()), QStringLiteral("\t")));
}

namespace {
// Takes away one tab, which may have blanks before it but nothing else; the blanks stay, so two
// blanks, a tab and "x" become two blanks and "x". Gives nothing for a line without such a tab,
// also when it is indented by blanks alone.
std::optional<QString> removeLeadingTabFromText(const QString& text)
{
    static const QRegularExpression rx(QStringLiteral("^( *)(\\t)(.*)$"));
    const auto m = rx.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1) + m.captured(3);
}
} // namespace

void Controller::removeTab()
{
    if (!isWritable())
        return;
    const auto sel = clampedSelection();
    if (sel && sel->first.line() != sel->second.line()) {
        const auto [s, e] = *sel;
        QStringList lines;
        bool startChanged = false;
        bool endChanged = false;
        for (int l = s.line(); l <= e.line(); ++l) {
            const QString& text = document().line(l).content();
            const auto changed = removeLeadingTabFromText(text);
            lines.append(changed.value_or(text));
            if (changed) {
                // The cursor moves left only if its own line has lost a tab.
                if (l == cursor_.line())
                    cursor_.moveToCoords(l, std::max(0, cursor_.column() - 1));
                startChanged |= l == s.line();
                endChanged |= l == e.line();
            }
        }
        document().set(Position(s.line(), 0), Position(e.line(), document().lineLength(e.line())), lines.join(u'\n'));
        // Each end shifts on its own, because the first line may have had a tab and the last none.
        // The limit of 0 serves an end that was at the start of its line.
        selection_.set(s.line(), std::max(0, s.column() - (startChanged ? 1 : 0)));
        selection_.update(e.line(), std::max(0, e.column() - (endChanged ? 1 : 0)));
        return;
    }
    const int line = cursor_._normalizeLine(cursor_.line());
    const QString& text = document().line(line).content();
    const auto changed = removeLeadingTabFromText(text);
    if (!changed || changed->size() >= text.size())
        return;
    document().setLine(line, *changed);
    cursor_.moveToCoords(line, std::max(0, cursor_.column() - 1));
    // Both ends are on this one line, so both move left by the removed tab.
    if (sel) {
        selection_.set(sel->first.line(), std::max(0, sel->first.column() - 1));
        selection_.update(sel->first.line(), std::max(0, sel->second.column() - 1));
    }
}

void Controller::selectAll(bool notify)
{
    // The anchor is the document start and the moving end is the cursor, so a later Shift move
    // changes the selection from the document's end.
    selection_.set(0, 0);
    cursor_.moveEndDoc();
    selection_.updatePos(cursor_.position());
    if (notify)
        notifyListeners();
}

// Sets the selection alone; the cursor stays where it is.
void Controller::select(const Position& from, const Position& to)
{
    selection_.setPos(from);
    selection_.updatePos(to);
    notifyListeners();
}

void Controller::selectLines(int first, int end)
{
    const int last = cursor_._normalizeLine(end - 1);
    select(Position(cursor_._normalizeLine(first), 0), Position(last, document().lineLength(last)));
}

void Controller::copy()
{
    // With nothing selected the clipboard keeps what it has.
    const auto sel = clampedSelection();
    if (!sel)
        return;
    clipboard_->setText(document().getText(sel->first, sel->second));
}

void Controller::cut()
{
    if (!isWritable() || !clampedSelection())
        return;
    // Must come before the delete, which clears the selection that copy() reads.
    copy();
    deleteSelection();
}

void Controller::paste()
{
    if (!isWritable())
        return;
    deleteSelection();
    // The clipboard may answer later, when this object is gone. The callback therefore tests the
    // weak pointer first, before isWritable() or anything else touches this.
    std::weak_ptr<bool> alive = alive_;
    clipboard_->requestText([this, alive](std::optional<QString> text) {
        if (alive.expired() || !text || !isWritable())
            return;
        QString t = *text;
        // The pairs go first; if single returns were replaced before them, each "\r\n" would
        // become two line breaks.
        t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        t.replace(u'\r', u'\n');
        // The position is read when the text arrives, as the cursor and the document may have
        // changed since the request.
        cursor_.move(document().insert(clamp(cursor_.position()), t));
    });
}

void Controller::copyLines(int first, int last)
{
    // Here last is inclusive, unlike end in selectLines() and deleteLines(). The break after the
    // last line is not copied.
    first = cursor_._normalizeLine(first);
    last = cursor_._normalizeLine(last);
    clipboard_->setText(document().getText(Position(first, 0), Position(last, document().lineLength(last))));
}

void Controller::undo()
{
    if (!isWritable())
        return;
    // Without a position there was nothing to go back to, and the selection and cursor stay as
    // they are.
    if (const auto p = document().undo()) {
        selection_.clear();
        cursor_.move(*p);
    }
    notifyListeners();
}

void Controller::redo()
{
    if (!isWritable())
        return;
    if (const auto p = document().redo()) {
        selection_.clear();
        cursor_.move(*p);
    }
    notifyListeners();
}

void Controller::insertText(const QString& text)
{
    // Neither checks for write protection nor notifies; _char() and _altCode() do both around it.
    cursor_.move(document().insert(clamp(cursor_.position()), text));
}

// ---- keys ----

bool Controller::keyEvent(const KeyInput& key, bool childFocused)
{
    // The left Alt key arriving while it is not held is its release, which ends an Alt code. This
    // needs the keyboard state to be updated before the key is passed in.
    if (key.key == Key::altLeft && !keyboard_->isPressed(Key::altLeft)) {
        _altCode();
        return true;
    }
    // Other releases are left to the enclosing widgets; false means the key was not used.
    if (!keyboard_->isPressed(key.key))
        return false;
    if (isModifierKey(key.key))
        return false;
    bool handled = false;
    const auto& table = defaultShortcuts();
    if (const auto it = table.find(key.key); it != table.end()) {
        // The loop doesn't stop at the first hit: each shortcut of the key whose modifiers match
        // is carried out.
        for (const auto& shortcut : it->second) {
            if (!shortcut.matchModifier(*keyboard_))
                continue;
            // While a field of the find bar has the focus, only actions marked for it run here, so
            // the field gets its own keys.
            if (childFocused && !shortcut.action.inFindBar)
                continue;
            doAction(shortcut.action, keyboard_->shiftDown());
            handled = true;
        }
    }
    // An arrow key with no matching shortcut must not reach _char(), which would treat it as
    // input.
    if (!handled && (key.key == Key::left || key.key == Key::right || key.key == Key::up || key.key == Key::down))
        return false;
    if (!handled && !keyboard_->metaDown() && !childFocused)
        return _char(key);
    return handled;
}

void Controller::doAction(const EditorActions& action, bool shiftDown)
{
    // Where the cursor was before the action is the fixed end of a selection started by it.
    const Position kept = cursor_.position();
    switch (action.code) {
    case 0: cancel(); break;
    case 1: moveStartDoc(shiftDown); break;
    case 2: moveStartLine(); break;
    case 3: moveEndDoc(shiftDown); break;
    case 4: moveEndLine(); break;
    case 5: moveLeft(shiftDown); break;
    case 6: moveLeftWord(shiftDown); break;
    case 7: moveRight(shiftDown); break;
    case 8: moveRightWord(shiftDown); break;
    case 9: moveUp(shiftDown); break;
    case 10: moveDown(shiftDown); break;
    case 11: movePageUp(); break;
    case 12: movePageDown(); break;
    case 13: moveOneLineUp(); break;
    case 14: moveOneLineDown(); break;
    case 16: selectAll(); break;
    case 17: tab(); break;
    case 18: newLine(); break;
    case 19: deleteLeft(); break;
    case 20: deleteWordLeft(); break;
    case 21: deleteRight(); break;
    case 22: deleteWordRight(); break;
    case 23: deleteLine(); break;
    case 24: cut(); break;
    case 25: copy(); break;
    case 26: paste(); break;
    case 31: removeTab(); break;
    case 27: find(); break;
    case 28: replace(); break;
    case 29: onFindNext(); break;
    case 30: onFindPrevious(); break;
    // An unknown code leaves the selection untouched and notifies nobody.
    default: return;
    }
    // With the cursor at column 5, Shift and a step right select 5 to 6. A selection that already
    // exists keeps its fixed end, and only the other one follows the cursor.
    if (shiftDown && action.shiftSelection) {
        if (!selection_.hasSelection())
            selection_.setPos(kept);
        selection_.updatePos(cursor_.position());
    } else if (action.clearSelection) {
        selection_.clear();
    }
    notifyListeners();
}

bool Controller::_char(const KeyInput& key)
{
    if (!isWritable())
        return false;
    // A chord with Alt is a command (a menu's letter, an Alt code), never
    // text; AltGr, which comes as Control with Alt or as the right Alt key,
    // types the character it gives.
    const bool altGr = keyboard_->controlDown() || keyboard_->isPressed(Key::altRight);
    if (key.text && !(keyboard_->altDown() && !altGr)) {
        deleteSelection();
        const QString& ch = *key.text;
        // These two characters are held back the first time. A second equal one inserts the
        // character once, a different one of the two inserts both in order, and any other text
        // drops the held one and goes in as it comes.
        const bool dead = ch == QStringLiteral("^") || ch == QStringLiteral("\u00a8");
        if (dead) {
            if (!pendingDeadKey_) {
                pendingDeadKey_ = ch;
                notifyListeners();
                return true;
            }
            if (*pendingDeadKey_ == ch) {
                insertText(ch);
            } else {
                insertText(*pendingDeadKey_);
                insertText(ch);
            }
            pendingDeadKey_.reset();
        } else {
            pendingDeadKey_.reset();
            insertText(ch);
        }
        notifyListeners();
        return true;
    }
    // Alt code digits count only with Alt held alone; any other modifier makes the key a chord for
    // someone else.
    if (!keyboard_->altDown() || keyboard_->controlDown() || keyboard_->shiftDown() || keyboard_->metaDown())
        return false;
    // The digits are gathered as text, so leading zeros are kept: 0, 6, 5 gives "065" and not
    // "65". Any other key in between starts the code afresh.
    if (const auto digit = keypadDigit(key.key))
        altCodeDigits_ = altCodeDigits_.value_or(QString()) + QString::number(*digit);
    else
        altCodeDigits_.reset();
    return true;
}

void Controller::_altCode()
{
    if (!altCodeDigits_)
        return;
    const auto text = AltCodes::from(*altCodeDigits_);
    // Dropped whether or not the code stands for a character, so the next Alt code starts empty.
    altCodeDigits_.reset();
    if (text && isWritable()) {
        insertText(*text);
        notifyListeners();
    }
}

} // namespace code_editor
