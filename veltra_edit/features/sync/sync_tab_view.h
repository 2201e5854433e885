#pragma once

// The screen of a synchronised tab: a progress ring while it activates;
// otherwise a header strip (title and, in single-file mode, the source's
// file name), then the channel-count problem in an error bar, or the
// channel headers (with a save button per channel in single-file mode)
// above the editor of all channels. It keeps no state of its own beyond the
// widgets: every change of the tab refreshes it, and the editor is made
// again whenever the tab's channel controller is a new one (each
// single-file activation), and dropped before that controller goes.

#include "code_editor/highlight/highlighter.h"

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QHBoxLayout;
class QStackedLayout;
class QVBoxLayout;

namespace code_editor {
class Editor;
class EditorController;
}  // namespace code_editor

namespace veltra_edit::sync {

class SyncTab;

class SyncTabView : public QWidget {
    Q_OBJECT
public:
    explicit SyncTabView(SyncTab &tab, QWidget *parent = nullptr);
    ~SyncTabView() override;

    void refresh();
    code_editor::Editor *editor() const { return _editor; }

private:
    void _rebuildHeaders();
    void _dropEditor();

    SyncTab &_tab;
    QStackedLayout *_stack = nullptr;
    QLabel *_fileName = nullptr;
    QLabel *_messageText = nullptr;
    QWidget *_headers = nullptr;
    QHBoxLayout *_headerRow = nullptr;
    QVBoxLayout *_editorHost = nullptr;
    code_editor::Editor *_editor = nullptr;
    const code_editor::EditorController *_shown = nullptr;
    std::unique_ptr<code_editor::Highlighter> _highlighter;
    QMetaObject::Connection _tabConnection;
};

}  // namespace veltra_edit::sync
