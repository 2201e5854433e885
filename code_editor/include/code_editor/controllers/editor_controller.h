#pragma once

#include "code_editor/controllers/controller.h"
#include "code_editor/controllers/controller_params.h"
#include "code_editor/controllers/editor_environment.h"
#include "code_editor/notifier/controller_change_notifier.h"
#include "code_editor/notifier/listener_list.h"
#include "code_editor/scroll/linked_scroll.h"

#include <QString>

#include <memory>
#include <vector>

namespace code_editor {

// The controller of one editor view: its panes side by side (one Controller
// per document, in display order, never empty unless built from an empty
// list), which pane is active, and the scroll groups that keep the panes
// together.
//
// Two notifications: the listener list (addListener) is told whenever any
// pane notifies, after the shared horizontal extent was updated; the
// controller-change callbacks are told when the active pane changes.
//
// Ownership: the EditorController owns its panes and its scroll groups; the
// documents are shared (a duplicate works on the same ones) and are never
// disposed here. Panes are never added or removed after construction, only
// swapped. Not copyable or movable: panes call back into it. UI thread only.
class EditorController : public ControllerChangeNotifier {
public:
    // One pane per document, in the given order. Vertical sync puts every
    // pane's text and number rows into one group; horizontal sync puts every
    // pane's horizontal controller and the shared scrollbar into another.
    static std::unique_ptr<EditorController> multi(ControllerParamsProvider params,
                                                   std::vector<std::shared_ptr<FileService>> fileServices,
                                                   bool syncVerticalScroll = false, bool syncHorizontalScroll = true,
                                                   const EditorEnvironment& environment = editorEnvironment());
    // One pane; both directions linked (text, line numbers and the shared
    // horizontal scrollbar move together).
    static std::unique_ptr<EditorController> singleSync(ControllerParamsProvider params,
                                                        std::shared_ptr<FileService> fileService,
                                                        const EditorEnvironment& environment = editorEnvironment());

    ~EditorController();
    EditorController(const EditorController&) = delete;
    EditorController& operator=(const EditorController&) = delete;

    // A copy of the pane list, in display order; the panes stay owned here.
    std::vector<Controller*> controllers() const;
    int activeIdx() const { return activeIdx_; }
    // The pane at activeIdx (nullptr only for a controller without panes).
    Controller* activeController() const;
    // Only the pointer handling sets the active pane: a different index
    // notifies the controller-change callbacks, the same one does nothing.
    void _activeIdx(int index);

    const ControllerParamsProvider& params() const { return params_; }
    LinkedScrollControllerGroup& verticalGroup() { return verticalGroup_; }
    LinkedScrollControllerGroup& horizontalGroup() { return horizontalGroup_; }
    bool syncVerticalScroll() const { return syncVerticalScroll_; }
    bool syncHorizontalScroll() const { return syncHorizontalScroll_; }
    // Unique per process; the view keeps its scroll state under it.
    quint64 storageKey() const { return storageKey_; }

    // The greatest cached maximal line length among the panes' documents.
    int maxLineLength() const;
    // SHA-1 (40 lower-case hex digits) of the panes' linked paths joined in
    // pane order, each UTF-16 unit digested as its low byte; "" when no pane
    // has a path. The identity of comparison and synchronisation tabs.
    QString allPathId() const;
    // A new controller over the same documents with new panes (cursor,
    // selection, find and scroll start afresh): one pane gives singleSync,
    // several give multi with the default flags.
    std::unique_ptr<EditorController> duplicate() const;
    // Exchanges the two panes of a two-pane controller; anything else is left
    // alone. activeIdx keeps its value and nobody is notified.
    void swapControllers();
    // The shared horizontal scrollbar's controller, made on first use.
    LinkedScrollController& horizontalScrollbarController();

    // Pointer input over the whole editor area (panes as equal-width
    // columns). Points are relative to the area, `area` is its size. The
    // line-number column's width comes from the view as a function of the
    // pane (it depends on the theme and on the pane's line count). A press in
    // the 25 px bands of the scroll bars (right and bottom) is ignored, with
    // its drag and release. Each call ends by notifying the listeners.
    using NumberPaneWidth = std::function<double(const Controller&)>;
    void panStartMulti(FocusNode& focus, QPointF point, QSizeF area, const NumberPaneWidth& numberPaneWidth,
                       const TextMeasure& measure, double rowHeight, bool secondaryClick = false);
    void panUpdateMulti(QPointF point, QSizeF area, const NumberPaneWidth& numberPaneWidth, const TextMeasure& measure,
                        double rowHeight);
    void panEndMulti(QPointF point, QSizeF area, const NumberPaneWidth& numberPaneWidth, const TextMeasure& measure,
                     double rowHeight);
    // The pane that took the last press; nothing when it was ignored.
    std::optional<int> pressedPane() const { return pressedPane_; }

    ListenerHandle addListener(std::function<void()> listener) { return listeners_.add(std::move(listener)); }
    void removeListener(ListenerHandle h) { listeners_.remove(h); }
    void notifyListeners() const { listeners_.notify(); }

    // Releases the panes (not the documents). Called by the destructor if
    // the owner did not; the controller must not be used afterwards.
    void dispose();

private:
    struct Pane {
        std::unique_ptr<Controller> controller;
        ListenerHandle hook = 0;
    };

    EditorController(ControllerParamsProvider params, bool syncVerticalScroll, bool syncHorizontalScroll,
                     const EditorEnvironment& environment);
    void _loadMulti(const std::vector<std::shared_ptr<FileService>>& fileServices);
    void _controllerNotify();
    Controller* pressed() const;

    ControllerParamsProvider params_;
    EditorEnvironment environment_;
    // The groups are declared before the panes so that they outlive them.
    LinkedScrollControllerGroup verticalGroup_;
    LinkedScrollControllerGroup horizontalGroup_;
    quint64 storageKey_;
    LinkedScrollController* horizontalScrollbarController_ = nullptr;
    std::vector<Pane> controllers_;
    bool syncVerticalScroll_;
    bool syncHorizontalScroll_;
    int activeIdx_ = 0;
    std::optional<int> pressedPane_;
    ListenerList<> listeners_;
    bool disposed_ = false;
};

} // namespace code_editor
