#pragma once

#include "code_editor/controllers/editor_controller.h"
#include "code_editor/controllers/focus_node.h"
#include "code_editor/highlight/highlighter.h"
#include "code_editor/input/qt_keyboard_state.h"
#include "code_editor/menu/context_menu.h"
#include "code_editor/theme/editor_theme.h"
#include "code_editor/view/controller_view.h"
#include "code_editor/view/text_measure.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QScrollBar;

namespace code_editor {

class FindWidget;
class ScrollBarBinding;
class EditorInfoBar;
class PanesArea;

// The text-editing view: the panes of one EditorController side by side,
// each a line-number gutter and its text rows, with the write-protection
// bars and the active pane's find bar above them and the context menu over
// them. Keys go to the active pane's Controller (unhandled ones propagate to
// the enclosing widgets); presses, drags and right clicks go to the
// EditorController as one panes area; Ctrl+wheel with the left Control key
// calls onZoom.
//
// The view owns no document state: it repaints from the controllers at each
// notification. The caller keeps the EditorController, the highlighter and
// the focus node alive while the view shows them (or hands in new ones with
// setInputs() first). UI thread only; nothing here throws into the event
// loop.
class Editor : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        EditorController* controller = nullptr;
        std::shared_ptr<const EditorTheme> theme;
        const Highlighter* highlighter = nullptr;
        std::optional<ContextMenu> contextMenu;
        // The editor's keyboard focus, owned by the caller; nothing: the
        // view's own.
        FocusNode* focusNode = nullptr;
        // +1 or -1 per wheel step in zoom mode; nothing: the view never zooms.
        std::function<void(int)> onZoom;
        // The keyboard state the panes read, when it is the application's
        // (what installQtEditorEnvironment() returns): the view records every
        // key event in it before the pane sees the key. Nothing: the panes'
        // keyboard is kept elsewhere (tests with a fake keyboard).
        QtKeyboardState* keyboard = nullptr;
    };

    explicit Editor(Inputs inputs, QWidget* parent = nullptr);
    ~Editor() override;

    // New inputs (a rebuild by the caller): a different controller is
    // unsubscribed and the new one subscribed.
    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return inputs_; }
    void setTheme(std::shared_ptr<const EditorTheme> theme);

    // The width of a text in the theme's code style with its tab size.
    double xPos(const QString& text) const { return measure_->xPos(text); }
    int lineHeight() const { return measure_->lineHeight(); }
    const TextMeasurer& measure() const { return *measure_; }
    bool zoomMode() const { return zoomMode_; }
    FocusNode& focusNode() { return inputs_.focusNode ? *inputs_.focusNode : ownFocus_; }

    // Parts, for the embedding tab and tests.
    const std::vector<ControllerView*>& panes() const;
    QWidget* panesArea() const;
    FindWidget* findWidget() const { return find_; } // made when a search first opens
    EditorInfoBar* notWritableBar() const { return notWritableBar_; }
    EditorInfoBar* readOnlyBar() const { return readOnlyBar_; }
    VeltraContextMenuController& contextMenuController();
    // The context menu layer while it is shown.
    ContextMenuWidget* contextMenuWidget() const { return menuLayer_.data(); }
    QScrollBar* sharedVerticalBar() const;
    QScrollBar* sharedHorizontalBar() const;

public slots:
    // Brings every part in line with the controllers (what a notification does).
    void rebuild();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    friend class PanesArea;
    void subscribe();
    void unsubscribe();
    bool handleWheel(QWheelEvent* event);
    bool deliverKey(QKeyEvent* event, bool press);
    void panStart(QMouseEvent* event);
    void panUpdate(QMouseEvent* event);
    void panEnd(QMouseEvent* event);
    EditorController::NumberPaneWidth numberPaneWidthFn() const;
    void updateFindBar();
    void updateInfoBars();
    void updateContextMenu();
    bool hasEditorFocus() const;
    bool controlHeld() const;
    QWidget* buildContextMenuContent();

    Inputs inputs_;
    FocusNode ownFocus_;
    std::unique_ptr<TextMeasurer> measure_;
    EditorController* subscribed_ = nullptr;
    ListenerHandle listener_ = 0;
    ListenerHandle focusListener_ = 0;
    FocusNode* focusBound_ = nullptr;
    // Qt reports focus changes while ~QWidget clears focus, after this
    // class is gone; the destructor cuts the link first.
    QMetaObject::Connection focusWatch_;
    bool zoomMode_ = false;
    EditorInfoBar* notWritableBar_ = nullptr;
    EditorInfoBar* readOnlyBar_ = nullptr;
    FindWidget* find_ = nullptr;
    PanesArea* area_ = nullptr;
    std::unique_ptr<VeltraContextMenuController> menuController_;
    QPointer<ContextMenuWidget> menuLayer_;
    // What the shown menu was built from; rebuilt when it changes.
    struct MenuSignature {
        QPoint position;
        bool hasSelection = false, canUndo = false, canRedo = false;
        friend bool operator==(const MenuSignature&, const MenuSignature&) = default;
    };
    std::optional<MenuSignature> menuSignature_;
    Position menuPosition_;
    QPointF menuPoint_;
    bool panning_ = false;
    bool rebuilding_ = false;
};

// An information bar above the panes: severity icon, title, message and an
// information icon whose tooltip explains more. No close button.
class EditorInfoBar : public QWidget {
    Q_OBJECT
public:
    enum class Severity { information, warning };
    EditorInfoBar(Severity severity, QWidget* parent = nullptr);
    void setTexts(const QString& title, const QString& message, const QString& tooltip, bool dark);
    QString title() const;
    QString message() const;
    QString tooltip() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Severity severity_;
    bool dark_ = false;
    QLabel* title_;
    QLabel* message_;
    QLabel* info_;
};

} // namespace code_editor
