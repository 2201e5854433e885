#pragma once

#include "code_editor/src/controllers/clipboard.h"
#include "code_editor/src/controllers/cursor_controller.h"
#include "code_editor/src/controllers/key_input.h"
#include "code_editor/src/controllers/section.h"
#include "code_editor/src/editor_actions.h"
#include "code_editor/src/file/file_service.h"
#include "code_editor/src/notifier/listener_list.h"
#include "code_editor/src/scroll/linked_scroll.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace code_editor {

// The model of one editor pane: one document seen through one cursor, one
// selection and a set of scroll positions; editing commands, and the key
// path. Headless: the keyboard state, the clipboard and the timers come in
// through interfaces, so the whole pane runs without a window.
//
// Every command clamps positions into the document as it is now (another
// pane may have shortened the shared document); none throws for a stale
// position. Commands that edit do nothing on a notWritable document.
//
// Ownership: the document is shared with other panes and tabs and outlives
// the Controller; the keyboard state and clipboard must outlive it too.
// UI thread only.
class Controller {
public:
    Controller(std::shared_ptr<FileService> fileService, const KeyboardState* keyboard, Clipboard* clipboard,
               TimerFactory* timers = nullptr);
    ~Controller();
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    FileService& fileService() const { return *fileService_; }
    TextManager& document() const { return fileService_->textManager(); }
    CursorController& cursor() { return cursor_; }
    SelectionController& selection() { return selection_; }
    LinkedScrollController& scrollController() { return *scrollController_; }
    LinkedScrollController& numberScrollController() { return *numberScrollController_; }
    ItemScrollController& horizontalScrollController() { return *horizontalScrollController_; }
    std::vector<Section>& sections() { return sections_; }
    const std::optional<QString>& pendingDeadKey() const { return pendingDeadKey_; }
    const std::optional<QString>& altCodeDigits() const { return altCodeDigits_; }

    ListenerHandle addListener(std::function<void()> listener) { return listeners_.add(std::move(listener)); }
    void removeListener(ListenerHandle h) { listeners_.remove(h); }
    void notifyListeners() const { listeners_.notify(); }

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
    void moveTo(int line, int col = 0, bool center = false);
    void moveToEndLine(int line, bool center = false);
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

    // Key path: answers whether the key was handled.
    bool keyEvent(const KeyInput& key, bool childFocused = false);
    void doAction(const EditorActions& action, bool shiftDown);

private:
    bool _char(const KeyInput& key);
    void _altCode();
    void textChanged();
    void showCursorLine();
    // The selection clamped into the document, or nothing without one.
    std::optional<std::pair<Position, Position>> clampedSelection() const;
    Position clamp(const Position& p) const;

    std::shared_ptr<FileService> fileService_;
    const KeyboardState* keyboard_;
    Clipboard* clipboard_;
    LinkedScrollControllerGroup scrollGroup_;
    LinkedScrollController* scrollController_;
    LinkedScrollController* numberScrollController_;
    std::unique_ptr<ItemScrollController> horizontalScrollController_;
    CursorController cursor_;
    SelectionController selection_;
    std::vector<Section> sections_;
    std::optional<QString> pendingDeadKey_;
    std::optional<QString> altCodeDigits_;
    ListenerList<> listeners_;
    ListenerHandle lineCountHook_ = 0;
    ListenerHandle textHook_ = 0;
    // Guards late continuations (a clipboard answer after disposal).
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace code_editor
