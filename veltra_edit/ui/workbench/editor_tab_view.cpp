#include "veltra_edit/ui/workbench/editor_tab_view.h"

#include "code_editor/highlight/highlighter.h"
#include "code_editor/input/qt_environment.h"
#include "code_editor/theme/editor_fonts.h"
#include "code_editor/view/editor.h"
#include "veltra_edit/core/tabs/editor_tab.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltra_edit/service/settings/settings_service.h"
#include "veltra_edit/ui/workbench/workbench_actions.h"
#include "veltra_edit/ui/workbench/workbench_services.h"
#include "veltraui/dialogs/dialogs.h"
#include "veltraui/theme/theme.h"

#include <QVBoxLayout>

#include <algorithm>

namespace veltra_edit {

using code_editor::ContextMenuEntry;
using code_editor::ContextMenuGroup;
using code_editor::ContextMenuItem;

int zoomedFontSize(int fontSize, int delta, bool invertZoom) {
    return std::clamp(invertZoom ? fontSize - delta : fontSize + delta, 5, 99);
}

code_editor::EditorTheme editorThemeFrom(const settings::Editor &s, bool dark) {
    // grey 160 (0xFF323130) at 5 % opacity
    const code_editor::Argb selection = (0x0DU << 24) | 0x323130U;
    return code_editor::EditorTheme(dark ? code_editor::Brightness::dark : code_editor::Brightness::light, selection,
                                    s.fullLineSelection, s.showLineNumber, s.alwaysShowScrollbar,
                                    static_cast<double>(s.fontSize()), s.tabSize(), s.showTabArrow,
                                    s.showLigature ? code_editor::ligatureCodeStyle()
                                                   : code_editor::noLigatureCodeStyle(),
                                    code_editor::EditorTheme::defaultNumberTextStyle());
}

// --- context menu -----------------------------------------------------------

ContextMenuEntry toContext(const code_editor::MenuDataPtr &entry) {
    if (const auto *action = dynamic_cast<const code_editor::ActionMenuData *>(entry.get())) {
        // The entry is kept alive by the item; trigger() runs nothing while
        // the entry is disabled, so the item stays pressable but inert.
        auto onPressed = [entry](const code_editor::Position &, code_editor::Controller &) {
            static_cast<const code_editor::ActionMenuData &>(*entry).trigger();
        };
        return std::make_shared<ContextMenuItem>(action->label(), std::move(onPressed), action->icon(),
                                                 action->shortcut());
    }
    if (const auto *group = dynamic_cast<const code_editor::GroupMenuData *>(entry.get())) {
        std::vector<ContextMenuEntry> children;
        children.reserve(group->children().size());
        for (const auto &child : group->children()) children.push_back(toContext(child));
        return std::make_shared<ContextMenuGroup>(group->label(), std::move(children), group->enabled());
    }
    return std::make_shared<ContextMenuGroup>(entry->label(), std::vector<ContextMenuEntry>{}, entry->enabled());
}

namespace {

// An application entry: the action when it is bound and enabled, else none
// (the menu shows it disabled).
ContextMenuEntry _appItem(const QString &label, const std::function<void()> &action, bool enabled) {
    ContextMenuItem::OnPressed onPressed;
    if (action && enabled) onPressed = [action](const code_editor::Position &, code_editor::Controller &) { action(); };
    return std::make_shared<ContextMenuItem>(label, std::move(onPressed));
}

bool _can(const std::function<bool()> &test) { return test && test(); }

}  // namespace

code_editor::ContextMenu editorContextMenu(const WorkbenchActions &a) {
    const auto &t = i18n::t();
    code_editor::ContextMenu menu;
    menu.items.push_back(std::make_shared<ContextMenuGroup>(
        t.menu.edit.selection.title,
        std::vector<ContextMenuEntry>{_appItem(t.menu.edit.selection.program, a.selectProgram, true)}));
    menu.items.push_back(std::make_shared<ContextMenuGroup>(
        t.menu.edit.goto_.title,
        std::vector<ContextMenuEntry>{
            _appItem(t.menu.edit.goto_.line, a.goToLine, true),
            _appItem(t.menu.edit.goto_.startProgram, a.goToStartProgram, _can(a.canGoToStartProgram)),
            _appItem(t.menu.edit.goto_.nextProgram, a.goToNextProgram, _can(a.canGoToNextProgram)),
            _appItem(t.features.gcodeTools.call, a.goToStartTool, _can(a.canGoToStartTool)),
            _appItem(t.features.gcodeTools.next, a.goToNextTool, _can(a.canGoToNextTool)),
        }));
    if (a.editorContextMenu) {
        for (const auto &entry : a.editorContextMenu()) menu.items.push_back(toContext(entry));
    }
    return menu;
}

// --- view model -------------------------------------------------------------

EditorTabViewModel::EditorTabViewModel(EditorTab &tab, std::function<void()> rebuild)
    : _tab(tab), _rebuild(std::move(rebuild)), _lastExtra(tab.extra()) {
    _tabConnection = QObject::connect(&tab, &ATab::changed, &tab, [this] { _checkExtra(); });
    if (auto *s = settingsServiceOrNull()) {
        _settingsHook = s->addListener([this] { _rebuild(); });
        _hasSettingsHook = true;
    }
}

EditorTabViewModel::~EditorTabViewModel() {
    QObject::disconnect(_tabConnection);
    if (_hasSettingsHook) {
        if (auto *s = settingsServiceOrNull()) s->removeListener(_settingsHook);
    }
}

void EditorTabViewModel::_checkExtra() {
    if (_tab.extra() == _lastExtra) return;
    _lastExtra = _tab.extra();
    _rebuild();
}

void EditorTabViewModel::onZoom(int delta) {
    auto *s = settingsServiceOrNull();
    if (!s) return;
    auto &editor = s->preferences().editor;
    const int size = zoomedFontSize(editor.fontSize(), delta, editor.invertZoom);
    if (size == editor.fontSize()) return;  // at a bound: nothing to save
    editor.setFontSize(size);
    veltraui::runDetached(s->savePreferences(), "saving the zoomed font size");
}

// --- view -------------------------------------------------------------------

EditorTabView::EditorTabView(EditorTab &tab, QWidget *parent) : QWidget(parent), _tab(tab) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    code_editor::Editor::Inputs first;
    first.controller = &tab.controller();
    first.focusNode = &tab.editorFocusNode();
    _editor = new code_editor::Editor(std::move(first), this);
    layout->addWidget(_editor);
    // The focus of the body is the editor's.
    setFocusProxy(_editor);

    _model = std::make_unique<EditorTabViewModel>(tab, [this] { rebuild(); });
    // Connected after the view model, so a side-view change has rebuilt
    // (and updated what was shown) before the cheaper checks run.
    _tabConnection = connect(&tab, &ATab::changed, this, [this] { _onTabChanged(); });
    connect(&veltraui::ThemeManager::instance(), &veltraui::ThemeManager::changed, this, [this] { rebuild(); });
    rebuild();
}

EditorTabView::~EditorTabView() {
    disconnect(_tabConnection);
    // The editor reads the highlighter while it exists: delete it (and a
    // wrapper holding it) before the members go.
    _model.reset();
    delete _editor;
    _editor = nullptr;
    delete _wrapper.data();
}

QWidget *EditorTabView::content() const {
    if (_wrapped && _wrapper) return _wrapper.data();
    return _editor;
}

std::array<bool, 4> EditorTabView::_goToStates() const {
    const WorkbenchActions &a = WorkbenchActions::shared();
    return {_can(a.canGoToStartProgram), _can(a.canGoToNextProgram), _can(a.canGoToStartTool),
            _can(a.canGoToNextTool)};
}

void EditorTabView::_onTabChanged() {
    // The tab notifies on every edit and cursor move: rebuild only when the
    // file type or an enabled state of the menu changed.
    if (!(_tab.fileType() == _shownType) || _goToStates() != _shownGoTo) rebuild();
}

void EditorTabView::rebuild() {
    if (!_editor) return;
    const bool dark = veltraui::theme().dark;
    settings::Editor editorSettings;
    if (auto *s = settingsServiceOrNull()) editorSettings = s->preferences().editor;

    // A new highlighter drops the panes' row caches: make one only when the
    // kind or the colour set changes.
    std::unique_ptr<code_editor::Highlighter> highlighter;
    if (!_highlighter || !(_tab.fileType() == _shownType) || dark != _shownDark)
        highlighter = _tab.fileType().createHighlighter(dark);
    code_editor::Editor::Inputs in;
    in.controller = &_tab.controller();
    in.theme = std::make_shared<const code_editor::EditorTheme>(editorThemeFrom(editorSettings, dark));
    in.highlighter = highlighter ? highlighter.get() : _highlighter.get();
    in.contextMenu = editorContextMenu(WorkbenchActions::shared());
    in.focusNode = &_tab.editorFocusNode();
    if (editorSettings.enableZoom) in.onZoom = [this](int delta) { _model->onZoom(delta); };
    in.keyboard = &code_editor::installQtEditorEnvironment();
    // The editor switches to the new highlighter before the old one goes.
    _editor->setInputs(std::move(in));
    if (highlighter) _highlighter = std::move(highlighter);
    _shownType = _tab.fileType();
    _shownDark = dark;
    _shownGoTo = _goToStates();
    _placeEditor();
}

void EditorTabView::_placeEditor() {
    const std::shared_ptr<EditorTabExtraController> &extra = _tab.extra();
    if (_wrapped && extra == _wrappedBy) return;  // the same side view holds the editor
    if (!_wrapped && !extra && _editor->parentWidget() == this) return;

    // Take the editor back before the old side view goes, so it survives.
    layout()->removeWidget(_editor);
    _editor->setParent(this);
    if (_wrapper) {
        layout()->removeWidget(_wrapper);
        delete _wrapper.data();
    }
    _wrapper = nullptr;
    _wrappedBy = extra;
    _wrapped = false;
    if (extra) {
        if (QWidget *side = extra->build(_editor, _tab)) {
            _wrapper = side;
            _wrapped = true;
            side->setParent(this);
            layout()->addWidget(side);
            side->show();
            _editor->show();
            return;
        }
    }
    layout()->addWidget(_editor);
    _editor->show();
}

QWidget *makeEditorTabView(EditorTab &tab) { return new EditorTabView(tab); }

}  // namespace veltra_edit
