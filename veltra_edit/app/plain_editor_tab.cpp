/*
 * Shows the panes of one EditorController side by side in a tab. The tab owns the controller and
 * the highlighter that its pane views use, and builds its widget once, on the first call of build.
 * From construction until dispose a listener repaints that widget when the controller reports a
 * change.
 */
#include "veltra_edit/app/plain_editor_tab.h"

#include "code_editor/src/view/controller_view.h"

#include <QHBoxLayout>

namespace veltra_edit {

PlainEditorTab::PlainEditorTab(std::unique_ptr<code_editor::EditorController> controller, QString id, QString title,
                               FileType fileType)
    : ATab(std::move(id), true, std::move(title)), _controller(std::move(controller)), _fileType(fileType),
      _highlighter(fileType.createHighlighter(false)) {
    // The listener may run before build or after the widget is gone, hence the test of _view.
    _listener = _controller->addListener([this] {
        if (_view) _view->update();
    });
}

PlainEditorTab::~PlainEditorTab() {
    // If a parent widget has already deleted the view, the QPointer is null and this does nothing.
    delete _view.data();
}

void PlainEditorTab::dispose() {
    if (_controller) _controller->removeListener(_listener);
    ATab::dispose();
}

QWidget *PlainEditorTab::build() {
    // A second call returns the same widget, so the pane views are not made twice.
    if (_view) return _view;
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (code_editor::Controller *pane : _controller->controllers()) {
        auto *view = new code_editor::ControllerView(row);
        code_editor::ControllerView::Inputs inputs;
        inputs.controller = pane;
        inputs.highlighter = _highlighter.get();
        inputs.active = pane == _controller->activeController();
        view->setInputs(inputs);
        layout->addWidget(view, 1);
    }
    _view = row;
    return _view;
}

std::optional<QString> PlainEditorTab::path() const {
    const auto panes = _controller->controllers();
    // With two panes there is no single file that could stand for the tab.
    if (panes.size() != 1) return std::nullopt;
    return panes.front()->path();
}

}  // namespace veltra_edit
