#include "veltra_edit/ui/workbench/editor_tab_view.h"

#include "code_editor/src/controllers/key_input.h"
#include "code_editor/src/highlight/highlighter.h"
#include "code_editor/src/theme/editor_fonts.h"
#include "code_editor/src/view/controller_view.h"
#include "veltra_edit/core/services/service_locator.h"
#include "veltra_edit/core/tabs/editor_tab.h"
#include "veltra_edit/service/settings/settings_service.h"
#include "veltra_edit/ui/workbench/workbench_services.h"
#include "veltraui/src/theme/theme.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>

#include <algorithm>

namespace veltra_edit {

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

// --- view model -------------------------------------------------------------

EditorTabViewModel::EditorTabViewModel(EditorTab &tab, std::function<void()> rebuild)
    : _tab(tab), _rebuild(std::move(rebuild)) {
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
    editor.setFontSize(zoomedFontSize(editor.fontSize(), delta, editor.invertZoom));
    veltraui::runDetached(s->savePreferences(), "saving the zoomed font size");
}

// --- view -------------------------------------------------------------------

EditorTabView::EditorTabView(EditorTab &tab, QWidget *parent) : QWidget(parent), _tab(tab) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _model = std::make_unique<EditorTabViewModel>(tab, [this] { rebuild(); });
    _controllerHook = tab.controller().addListener([this] { _refreshPanes(); });
    _focusHook = tab.editorFocusNode().addFocusRequestListener([this] {
        if (isVisible()) setFocus(Qt::OtherFocusReason);
    });
    connect(&veltraui::ThemeManager::instance(), &veltraui::ThemeManager::changed, this, [this] { rebuild(); });
    rebuild();
}

EditorTabView::~EditorTabView() {
    // The tab outlives its body (it deletes the body when it is disposed),
    // but the controller may already be released then.
    if (!_tab.controller().controllers().empty()) _tab.controller().removeListener(_controllerHook);
    _tab.editorFocusNode().removeFocusRequestListener(_focusHook);
}

void EditorTabView::rebuild() {
    const bool dark = veltraui::theme().dark;
    settings::Editor editorSettings;
    if (auto *s = settingsServiceOrNull()) editorSettings = s->preferences().editor;
    _theme = std::make_shared<const code_editor::EditorTheme>(editorThemeFrom(editorSettings, dark));
    _highlighter = _tab.fileType().createHighlighter(dark);

    if (_content) {
        layout()->removeWidget(_content);
        delete _content.data();
    }
    _panes.clear();
    auto *editor = new QWidget;
    auto *row = new QHBoxLayout(editor);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1);
    for (code_editor::Controller *pane : _tab.controller().controllers()) {
        auto *view = new code_editor::ControllerView(editor);
        view->setFocusPolicy(Qt::NoFocus);
        _panes.emplace_back(view);
        row->addWidget(view, 1);
        (void)pane;
    }
    QWidget *shown = editor;
    if (const auto &extra = _tab.extra()) {
        if (QWidget *wrapped = extra->build(editor, _tab)) shown = wrapped;
    }
    _content = shown;
    layout()->addWidget(shown);
    _refreshPanes();
}

void EditorTabView::_refreshPanes() {
    const auto panes = _tab.controller().controllers();
    const int active = _tab.controller().activeIdx();
    const bool focused = hasFocus();
    for (std::size_t i = 0; i < _panes.size() && i < panes.size(); ++i) {
        if (!_panes[i]) continue;
        code_editor::ControllerView::Inputs in;
        in.controller = panes[i];
        in.theme = _theme;
        in.highlighter = _highlighter.get();
        in.active = static_cast<int>(i) == active;
        in.focused = focused;
        in.primary = focused && in.active;
        in.sharedMaxLineLength = _tab.controller().maxLineLength();
        _panes[i]->setInputs(std::move(in));
    }
}

void EditorTabView::keyPressEvent(QKeyEvent *event) {
    code_editor::Controller *pane = _tab.activePane();
    if (!pane || !pane->keyEvent(code_editor::keyInputFromQt(*event))) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void EditorTabView::focusInEvent(QFocusEvent *event) {
    QWidget::focusInEvent(event);
    _tab.editorFocusNode().setHasFocus(true);
    _refreshPanes();
}

void EditorTabView::focusOutEvent(QFocusEvent *event) {
    QWidget::focusOutEvent(event);
    _tab.editorFocusNode().setHasFocus(false);
    _refreshPanes();
}

QWidget *makeEditorTabView(EditorTab &tab) { return new EditorTabView(tab); }

}  // namespace veltra_edit
