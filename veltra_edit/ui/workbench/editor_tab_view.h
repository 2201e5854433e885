#pragma once

// The body of an editor tab: the code editor over the tab's controller with
// a theme from the editor settings, the highlighter of the tab's file type,
// the application's context-menu entries and the zoom handler; a feature's
// side view may wrap it.
//
// The editor widget is made once per body and kept: a settings or theme
// change hands it new inputs, a side-view change moves it into the new
// wrapper. Cursor, selection and scroll offsets live in the tab's
// controllers, and since the panes are never rebuilt, the scroll bindings
// and the row cache survive too.
//
// Ownership: the body belongs to its tab (EditorTab::dispose deletes it
// before it disposes the controller, because ~Editor unbinds its panes from
// the controllers); the highlighter belongs to the body and outlives the
// editor, which reads it while painting. UI thread only.

#include "code_editor/menu/context_menu.h"
#include "code_editor/menu/menu_data.h"
#include "code_editor/theme/editor_theme.h"
#include "veltra_edit/core/files/file_type.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace code_editor {
class Editor;
class Highlighter;
}  // namespace code_editor

namespace veltra_edit::settings {
struct Editor;
}

namespace veltra_edit {

class EditorTab;
class EditorTabExtraController;
struct WorkbenchActions;

// The font size after a zoom step of `delta` points (inverted when
// `invertZoom`), kept within 5..99.
int zoomedFontSize(int fontSize, int delta, bool invertZoom);

// The editor theme the settings ask for.
code_editor::EditorTheme editorThemeFrom(const settings::Editor &settings, bool dark);

// One menu entry of the application model as an entry of the editor's
// context menu. An action item is always pressable and runs its action only
// while the entry is enabled (it never looks disabled).
code_editor::ContextMenuEntry toContext(const code_editor::MenuDataPtr &entry);

// The editor's context menu: the selection and go-to groups of the
// application, then the features' entries. Go-to entries without a target
// have no action (shown disabled). The enabled states are read now.
code_editor::ContextMenu editorContextMenu(const WorkbenchActions &actions);

class EditorTabViewModel {
public:
    // `rebuild` runs on every settings notification and whenever the tab's
    // side view changes.
    explicit EditorTabViewModel(EditorTab &tab, std::function<void()> rebuild);
    ~EditorTabViewModel();
    EditorTabViewModel(const EditorTabViewModel &) = delete;
    EditorTabViewModel &operator=(const EditorTabViewModel &) = delete;

    // Zoom callback: a whole number of points; stores and saves the new
    // font size (the settings notification then rebuilds every body).
    void onZoom(int delta);
    EditorTab &tab() const { return _tab; }

private:
    void _checkExtra();

    EditorTab &_tab;
    std::function<void()> _rebuild;
    std::shared_ptr<EditorTabExtraController> _lastExtra;
    QMetaObject::Connection _tabConnection;
    quint64 _settingsHook = 0;
    bool _hasSettingsHook = false;
};

class EditorTabView : public QWidget {
    Q_OBJECT
public:
    explicit EditorTabView(EditorTab &tab, QWidget *parent = nullptr);
    ~EditorTabView() override;

    // Brings the editor in line with the settings, the interface theme, the
    // file type and the side view.
    void rebuild();

    code_editor::Editor *editor() const { return _editor; }
    // What fills the body: the side view around the editor, or the editor.
    QWidget *content() const;
    const code_editor::Highlighter *highlighter() const { return _highlighter.get(); }
    EditorTabViewModel &model() const { return *_model; }

private:
    void _onTabChanged();
    void _placeEditor();
    std::array<bool, 4> _goToStates() const;

    EditorTab &_tab;
    std::unique_ptr<EditorTabViewModel> _model;
    std::unique_ptr<code_editor::Highlighter> _highlighter;
    code_editor::Editor *_editor = nullptr;
    // The side view that wraps the editor and the companion that built it.
    QPointer<QWidget> _wrapper;
    std::shared_ptr<EditorTabExtraController> _wrappedBy;
    bool _wrapped = false;
    // What the current inputs were made from, to rebuild only on a change.
    FileType _shownType = FileType::none;
    bool _shownDark = false;
    std::array<bool, 4> _shownGoTo{};
    QMetaObject::Connection _tabConnection;
};

QWidget *makeEditorTabView(EditorTab &tab);

}  // namespace veltra_edit
