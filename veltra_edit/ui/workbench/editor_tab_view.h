#pragma once

// The body of an editor tab: the editor over the tab's controller with a
// theme from the editor settings, the highlighter of the tab's file type and
// the zoom handler; a feature's side view may wrap it.
//
// The view model listens to the settings and to the tab: a settings change
// (font size, theme...) or a change of the tab's side view rebuilds the body.

#include "code_editor/src/theme/editor_theme.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace code_editor {
class ControllerView;
class Highlighter;
}  // namespace code_editor

namespace veltra_edit::settings {
struct Editor;
}

namespace veltra_edit {

class EditorTab;
class EditorTabExtraController;

// The font size after a zoom step of `delta` points (inverted when
// `invertZoom`), kept within 5..99.
int zoomedFontSize(int fontSize, int delta, bool invertZoom);

// The editor theme the settings ask for.
code_editor::EditorTheme editorThemeFrom(const settings::Editor &settings, bool dark);

class EditorTabViewModel {
public:
    explicit EditorTabViewModel(EditorTab &tab, std::function<void()> rebuild);
    ~EditorTabViewModel();
    EditorTabViewModel(const EditorTabViewModel &) = delete;
    EditorTabViewModel &operator=(const EditorTabViewModel &) = delete;

    // Zoom callback: a whole number of points.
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

    void rebuild();
    // The panes shown (one per pane of the tab's controller).
    const std::vector<QPointer<code_editor::ControllerView>> &panes() const { return _panes; }
    const code_editor::Highlighter *highlighter() const { return _highlighter.get(); }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void _refreshPanes();

    EditorTab &_tab;
    std::unique_ptr<EditorTabViewModel> _model;
    std::unique_ptr<code_editor::Highlighter> _highlighter;
    std::shared_ptr<const code_editor::EditorTheme> _theme;
    QPointer<QWidget> _content;
    std::vector<QPointer<code_editor::ControllerView>> _panes;
    quint64 _controllerHook = 0;
    quint64 _focusHook = 0;
};

QWidget *makeEditorTabView(EditorTab &tab);

}  // namespace veltra_edit
