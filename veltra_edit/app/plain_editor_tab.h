#pragma once

// The editor tab of this build until the workbench's editor tab takes its
// place: it owns its EditorController and shows the active pane through the
// editor library's pane view, coloured by the file type of its title. It
// has a path only with a single pane.

#include "code_editor/src/controllers/editor_controller.h"
#include "code_editor/src/highlight/highlighter.h"
#include "veltra_edit/core/files/file_type.h"
#include "veltraui/src/tabs/tab.h"

#include <QPointer>

#include <memory>

namespace veltra_edit {

class PlainEditorTab : public veltraui::ATab {
public:
    PlainEditorTab(std::unique_ptr<code_editor::EditorController> controller, QString id, QString title,
                   FileType fileType);
    ~PlainEditorTab() override;

    QWidget *build() override;
    std::optional<QString> path() const override;
    void dispose() override;

    code_editor::EditorController *controller() const { return _controller.get(); }
    FileType fileType() const { return _fileType; }

private:
    std::unique_ptr<code_editor::EditorController> _controller;
    FileType _fileType;
    std::unique_ptr<code_editor::Highlighter> _highlighter;
    QPointer<QWidget> _view;
    code_editor::ListenerHandle _listener = 0;
};

}  // namespace veltra_edit
