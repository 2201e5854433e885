#pragma once

#include "code_editor/controllers/click_data.h"
#include "code_editor/controllers/clipboard.h"
#include "code_editor/controllers/controller_params.h"
#include "code_editor/controllers/cursor_controller.h"
#include "code_editor/controllers/editor_environment.h"
#include "code_editor/controllers/focus_node.h"
#include "code_editor/controllers/row_line_numbers.h"
#include "code_editor/controllers/key_input.h"
#include "code_editor/controllers/section.h"
#include "code_editor/editor_actions.h"
#include "code_editor/file/file_service.h"
#include "code_editor/find/find_controller.h"
#include "code_editor/find/search_mode.h"
#include "code_editor/input/text_measure.h"
#include "code_editor/notifier/listener_list.h"
#include "code_editor/scroll/linked_scroll.h"

#include <QPointF>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace code_editor {

// Scroll controllers a tab controller hands to a pane so that its panes
// scroll together. Each one handed in belongs to the pane from then on: the
// pane disposes it (it leaves its group) when the pane is disposed. A pane
// that gets no vertical pair makes its own group for its text rows and line
// numbers; one that gets no horizontal controller makes and owns its own.
struct ControllerScrollers {
    LinkedScrollController* scrollController = nullptr;
    LinkedScrollController* numberScrollController = nullptr;
    LinkedScrollController* horizontalScrollController = nullptr;
};

// The model of one editor pane: one document seen through one cursor, one
// selection and a set of scroll positions; editing commands, and the key
// path. Headless: the keyboard state, the clipboard and the timers come in
// through an EditorEnvironment, so the whole pane runs without a window.
//
// Every command clamps positions into the document as it is now (another
// pane may have shortened the shared document); none throws for a stale
// position. Commands that edit do nothing on a notWritable document.
//
// Ownership: the document is shared (std::shared_ptr) with other panes and
// tabs and is never disposed by the Controller; the environment's services
// must outlive it. UI thread only.
class Controller {
public:
    explicit Controller(std::shared_ptr<FileService> fileService,
                        ControllerParamsProvider paramsProvider = &ControllerParams::def,
                        ControllerScrollers scrollers = {},
                        const EditorEnvironment& environment = editorEnvironment());
    // A pane with the default options over explicitly given services (tests,
    // tools and the features' own code that predate the environment).
    Controller(std::shared_ptr<FileService> fileService, const KeyboardState* keyboard, Clipboard* clipboard,
               TimerFactory* timers = nullptr);
    // Disposes the pane if dispose() was not called.
    ~Controller();
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    // Removes the hooks from the document and disposes the scroll controllers.
    // The pane must not be used afterwards (destroying it is still fine).
    void dispose();

    const ControllerParamsProvider& paramsProvider() const { return paramsProvider_; }
    ControllerParams params() const { return paramsProvider_(); }
    FileService& fileService() const { return *fileService_; }
    const std::shared_ptr<FileService>& sharedFileService() const { return fileService_; }
    TextManager& document() const { return fileService_->textManager(); }
    CursorController& cursor() { return cursor_; }
    const CursorController& cursor() const { return cursor_; }
    SelectionController& selection() { return selection_; }
    const SelectionController& selection() const { return selection_; }
    LinkedScrollController& scrollController() { return *scrollController_; }
    LinkedScrollController& numberScrollController() { return *numberScrollController_; }
    ItemScrollController& horizontalScrollController() { return *horizontalScrollController_; }
    bool sharedHorizontalScroll() const { return sharedHorizontalScroll_; }
    // Identities the view uses to keep the scroll state of the line-number
    // column and of the horizontal area across rebuilds; unique per process.
    quint64 numberViewKey() const { return numberViewKey_; }
    quint64 horizontalViewKey() const { return horizontalViewKey_; }
    std::vector<Section>& sections() { return sections_; }
    const std::vector<Section>& sections() const { return sections_; }
    SearchMode searchMode() const { return searchMode_; }
    FindController& findController() { return findController_; }
    const FindController& findController() const { return findController_; }
    FocusNode& findFocusNode() { return findFocusNode_; }
    FocusNode& replaceFocusNode() { return replaceFocusNode_; }
    const std::optional<QString>& pendingDeadKey() const { return pendingDeadKey_; }
    const std::optional<QString>& altCodeDigits() const { return altCodeDigits_; }
    const KeyboardState& keyboard() const { return *keyboard_; }

    // The pane's own listeners (the views): told after cursor moves and edits
    // by the commands that say so. Listener-list rules apply.
    ListenerHandle addListener(std::function<void()> listener) { return listeners_.add(std::move(listener)); }
    void removeListener(ListenerHandle h) { listeners_.remove(h); }
    void notifyListeners() const { listeners_.notify(); }

    // The document's listeners, passed through.
    ListenerHandle addTextChangeListener(TextChangeListener listener)
    {
        return document().addTextChangeListener(std::move(listener));
    }
    void removeTextChangeListener(ListenerHandle h) { document().removeTextChangeListener(h); }
    ListenerHandle addAfterChangeListener(std::function<void()> callback,
                                          std::chrono::milliseconds after = std::chrono::milliseconds(0))
    {
        return document().addAfterChangeListener(std::move(callback), after);
    }
    void removeAfterChangeListener(ListenerHandle h) { document().removeAfterChangeListener(h); }

    // Document access, read at the moment of the call.
    int posSTART() const { return document().posSTART(); }
    bool hasError() const { return document().hasError(); }
    const std::optional<QString>& path() const { return fileService_->linkedPath(); }
    bool hasPath() const { return path().has_value(); }
    // Both '/' and '\' separate components (Windows paths on any platform).
    std::optional<QString> fileName() const;
    // With its leading dot; "" when the name has no dot.
    std::optional<QString> fileExtension() const;
    std::optional<QString> fileNameWithoutExt() const;
    // The index must be valid (std::out_of_range otherwise).
    const LineReader& getLine(int index) const { return document().line(index); }
    LinesView getLines(int from, int to) const { return document().getLines(from, to); }

    // Writes the document (FileService::save / saveAs), then notifies the
    // listeners. Failures throw EditorError ("No path set for save", "File is
    // bigger than the limit", file-system errors) to the caller, before any
    // notification.
    void save();
    void saveAs(const QString& path);

    // Queries
    int lineCount() const { return document().lineCount(); }
    bool canUndo() const { return document().canUndo(); }
    bool canRedo() const { return document().canRedo(); }
    bool isWritable() const { return fileService_->fileIO().state != FileIOState::notWritable; }

    // Cursor commands
    void moveLeft(bool selectionMode = false);
    void moveRight(bool selectionMode = false);
    void moveLeftWord(bool selectionMode = false);
    void moveRightWord(bool selectionMode = false);
    void moveUp(bool selectionMode = false);
    void moveDown(bool selectionMode = false);
    void moveStartDoc(bool selectionMode = false);
    void moveEndDoc(bool selectionMode = false);
    void moveStartLine();
    void moveEndLine();
    void movePageUp();
    void movePageDown();
    void moveOneLineUp();
    void moveOneLineDown();
    // animate: nothing means the scroll controller's own animation (animated).
    void moveTo(int line, int col = 0, std::optional<bool> animate = std::nullopt, bool center = false);
    void moveToEndLine(int line, std::optional<bool> animate = std::nullopt, bool center = false);
    void cancel(bool notify = false);
    void resetSelection() { selection_.clear(); }

    // Editing commands
    void deleteSelection();
    void deleteLeft();
    void deleteRight();
    void deleteWordLeft();
    void deleteWordRight();
    void deleteLine();
    void deleteLines(int first, int end);
    void newLine();
    void tab();
    void removeTab();
    void selectAll(bool notify = false);
    void select(const Position& from, const Position& to);
    void selectLines(int first, int end);
    void copy();
    void cut();
    void paste();
    void copyLines(int first, int last);
    void undo();
    void redo();
    void insertText(const QString& text);

    Position _wordLeft(const Position& p) const;
    Position _wordRight(const Position& p) const;

    // Find and replace. The matches follow every change of the document
    // while a search is set (see FindController). The vertical offset moves
    // by the difference of the bar heights whenever the bar opens, changes
    // or closes, so the text stays where it was on screen.
    void doFind(const FindData& data, bool notify = true);
    // Opens the bar for finding, seeded with the selected text (trimmed), or
    // else the newest search of FindHistory.
    void find(bool notify = false);
    // Opens the bar for replacing; nothing on a notWritable document.
    void replace(bool notify = false);
    // With the bar closed, opens it; otherwise selects the next match
    // (wrapping unless denySearchLoop) and records the search in FindHistory.
    // requestFocus has no effect (the view decides where the focus goes).
    void onFindNext(bool requestFocus = false, bool animate = false, bool center = true);
    void onFindPrevious(bool requestFocus = false, bool animate = false, bool center = true);
    // Replaces the match at the cursor (one undo step), then goes to the next.
    void onReplace(const QString& replacement);
    // Replaces every match of the search in the whole text (matches may
    // span lines here) in one undo step. The replacement is literal: "$1" or
    // "\1" are written as they are. A search that fails (invalid, over its
    // budget) or finds nothing changes nothing.
    void onReplaceAll(FocusNode& focusNode, const QString& replacement);

    // Rows as drawn: with sections, only their lines, with one separator row
    // between two sections.
    int renderLineCount() const;
    // The line drawn in a row; nothing for a separator row. A row past the
    // last section gives line 0.
    std::optional<int> renderIndexBased(int row) const;
    // For a separator row, the number of lines hidden there (0 after the last
    // section); nothing for other rows.
    std::optional<int> betweenSectionLines(int row) const;

    // The gutter's number of a line: its 1-based index, or, with file line
    // numbers on (aligned views that hold filler lines), its line number in
    // its own file and nothing for a filler line.
    void setFileLineNumbers(bool on);
    // Turns file line numbers on with the numbers of the current lines given,
    // as whoever aligned the lines counted them; they
    // hold until the text changes. Saves a pass over every line on the UI
    // thread after a large document was aligned.
    void setFileLineNumbers(RowLineNumbers numbers);
    bool fileLineNumbers() const { return fileLineNumbers_; }
    std::optional<int> gutterNumber(int index) const;

    // Pointer input. Offsets are logical pixels relative to the pane, the
    // text of a line starting 5 px right of the line-number column; the
    // scroll controllers passed in are the pane's own (their offsets are
    // read, the vertical one is moved by the auto-scroll). Positions are
    // clamped into the document as it is now. None of these reports errors.
    Position screenToPos(QPointF offset, const TextMeasure& measure, double rowHeight, double numberPaneWidth) const;
    void panStart(FocusNode& editorFocus, ItemScrollController& vertical, ItemScrollController& horizontal,
                  QPointF offset, const TextMeasure& measure, double rowHeight, double numberPaneWidth,
                  bool secondary = false);
    // `area` is the size of the whole editor area (its height bounds the
    // auto-scroll).
    void panUpdate(ItemScrollController& vertical, ItemScrollController& horizontal, QPointF offset, QSizeF area,
                   const TextMeasure& measure, double rowHeight, double numberPaneWidth);
    void panEnd(ItemScrollController& vertical, ItemScrollController& horizontal, QPointF offset,
                const TextMeasure& measure, double rowHeight, double numberPaneWidth);
    void selectCurrentWord();
    void selectCurrentLine();
    void selectCurrentAxis();

    const std::optional<ClickData>& clickData() const { return clickData_; }
    const std::optional<QPointF>& pressPoint() const { return pressPoint_; }
    bool lineSelectMode() const { return lineSelectMode_; }
    // Set while the selected text is being dragged; the view draws the drop caret.
    const std::optional<Position>& dragStart() const { return dragStart_; }

    int _pxToLine(double verticalOffset, double y, double rowHeight) const;
    // Nothing left of the text (in the line-number column) unless leftClamp.
    std::optional<int> _pxToCol(int lineLength, bool leftClamp, const TextMeasure& measure, QStringView lineText,
                                double horizontalOffset, double x, double numberPaneWidth) const;
    // Start and end of the word at a position (may come out in reverse order
    // on a separator: the selection then covers that one character).
    std::pair<Position, Position> _currentWord(const Position& p) const;
    // An address such as or S1200 around the column.
    std::optional<std::pair<Position, Position>> _currentAxis(const Position& p, QStringView line) const;

    // Key path: answers whether the key was handled.
    bool keyEvent(const KeyInput& key, bool childFocused = false);
    void doAction(const EditorActions& action, bool shiftDown);

private:
    bool _char(const KeyInput& key);
    void _altCode();
    void textChanged();
    void findTextChange(TextOp kind, const Position& from, const Position& to, const std::optional<QString>& text);
    void shiftForSearchMode(SearchMode next);
    void showCursorLine();
    // The selection clamped into the document, or nothing without one.
    std::optional<std::pair<Position, Position>> clampedSelection() const;
    Position clamp(const Position& p) const;

    ControllerParamsProvider paramsProvider_;
    quint64 numberViewKey_;
    quint64 horizontalViewKey_;
    LinkedScrollControllerGroup scrollGroup_;
    LinkedScrollController* scrollController_;
    LinkedScrollController* numberScrollController_;
    bool sharedHorizontalScroll_;
    // Points either to ownHorizontal_ or to the handed-in linked controller.
    ItemScrollController* horizontalScrollController_;
    std::unique_ptr<ItemScrollController> ownHorizontal_;
    std::shared_ptr<FileService> fileService_;
    const KeyboardState* keyboard_;
    Clipboard* clipboard_;
    const Clock* clock_;
    CursorController cursor_;
    SelectionController selection_;
    SearchMode searchMode_ = SearchMode::none;
    FindController findController_;
    // The line count the matches were last brought up to date with.
    int findLineCount_ = 0;
    ListenerHandle findHook_ = 0;
    FocusNode findFocusNode_;
    FocusNode replaceFocusNode_;
    std::vector<Section> sections_;
    std::optional<QString> pendingDeadKey_;
    std::optional<QString> altCodeDigits_;
    std::optional<ClickData> clickData_;
    std::optional<QPointF> pressPoint_;
    bool lineSelectMode_ = false;
    std::optional<Position> dragStart_;
    // Reused by hit testing (one line's cumulative widths).
    mutable std::vector<double> widths_;
    bool fileLineNumbers_ = false;
    // Made again on the first paint after a change.
    mutable RowLineNumbers fileNumbers_;
    mutable bool fileNumbersStale_ = true;
    ListenerList<> listeners_;
    ListenerHandle lineCountHook_ = 0;
    ListenerHandle textHook_ = 0;
    bool disposed_ = false;
    // Guards late continuations (a clipboard answer after disposal).
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace code_editor
