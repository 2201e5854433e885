/*
 * Puts the main view together from factories and keeps it in step with the application's state.
 * Feature changes, settings changes and pane clicks all end in AppViewModel's onChanged, on which
 * AppView builds a new right panel. Without an editor area factory, a tab page over strip 0 takes
 * its place and refills itself when the tab manager notifies it. Input is handed on: keys to
 * ActionManager, focus to the active tab, dropped local files to FileManager. The tab manager is
 * held by reference and must outlive these widgets.
 */
#include "veltra_edit/ui/app_view/app_view.h"

#include "veltra_edit/core/actions/action_manager.h"
#include "veltra_edit/core/actions/run_action.h"
#include "veltra_edit/core/files/file_manager.h"
#include "veltra_edit/core/tabs/tab_manager.h"
#include "veltra_edit/features/feature/feature_manager.h"
#include "veltra_edit/service/settings/settings_service.h"
#include "veltraui/tabs/tab_strip.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QVBoxLayout>

#include <spdlog/spdlog.h>

namespace veltra_edit {

// Both listeners look up onChanged when they fire, not now, so the view can set it after
// construction and clear it before its end.
AppViewModel::AppViewModel() {
    _rightPanelListener = FeatureManager::instance().addRightPanelListener([this] {
        if (onChanged) onChanged();
    });
    try {
        _settingsListener = settings::SettingsService::instance().addListener([this] {
            if (onChanged) onChanged();
        });
    } catch (const std::exception &) {
        // no settings service (a view made on its own); nothing to follow
    }
}

AppViewModel::~AppViewModel() {
    FeatureManager::instance().removeRightPanelListener(_rightPanelListener);
    try {
        // The handle is still 0 if the constructor could not register, and then there is nothing
        // to remove.
        if (_settingsListener) settings::SettingsService::instance().removeListener(_settingsListener);
    } catch (const std::exception &) {
    }
}

void AppViewModel::selectPane(const Pane &pane) {
    if (_selected && *_selected == pane) _selected.reset();
    else _selected = pane;
    // Called after _selected is changed, because the rebuild reads selectedPane() during this
    // call.
    if (onChanged) onChanged();
}

namespace {

// Follows the tab manager: the first strip's tabs in a kit tab page.
class FallbackEditorArea : public QWidget {
public:
    explicit FallbackEditorArea(TabManager &tabs) : _tabs(tabs) {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        veltraui::VeltraTabPage::Callbacks cb;
        cb.onChanged = [this](int index) {
            runAction(_select(index), "select tab");
        };
        cb.onCloseTab = [this](ATab *tab) { runAction(_close(tab), "close tab"); };
        cb.onReorder = [this](int from, int to) { runAction(_tabs.tabInstance(0).reorder(0, from, to), "reorder tab"); };
        _page = new veltraui::VeltraTabPage(cb, this);
        layout->addWidget(_page);
        // The page must exist by now, as _refresh writes to it. The direct call after this shows
        // the tabs already open, which no notification would report.
        _listener = _tabs.addListener([this] { _refresh(); });
        _refresh();
    }
    // The listener captures this, so it must not outlast the widget.
    ~FallbackEditorArea() override { _tabs.removeListener(_listener); }

private:
    QCoro::Task<void> _select(int index) {
        auto selected = _tabs.select(TabLocator{0, index});
        co_await std::move(selected);
    }
    QCoro::Task<void> _close(ATab *tab) {
        auto closed = _tabs.close(tab, false);
        co_await std::move(closed);
    }
    void _refresh() {
        // Without a strip there is no index 0 to read; the page keeps what it last showed.
        if (_tabs.instanceCount() == 0) return;
        auto &instance = _tabs.tabInstance(0);
        _page->setTabs(instance.tabs(), instance.activeTab(), instance.activeIndex());
    }

    TabManager &_tabs;
    veltraui::VeltraTabPage *_page;
    code_editor::ListenerHandle _listener = 0;
};

}  // namespace

QWidget *makeFallbackEditorArea(TabManager &tabs) { return new FallbackEditorArea(tabs); }

AppView::AppView(Parts parts, TabManager &tabs, QWidget *parent) : QWidget(parent), _parts(std::move(parts)), _tabs(tabs) {
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _row = new QWidget(this);
    auto *row = new QHBoxLayout(_row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    QWidget *editor = _parts.editorArea ? _parts.editorArea() : makeFallbackEditorArea(_tabs);
    QWidget *framed = _parts.ribbonBar ? _parts.ribbonBar(editor) : editor;
    row->addWidget(framed, 1);
    column->addWidget(_row, 1);
    // Added without stretch, so spare height goes to the row above.
    if (_parts.statusBar) column->addWidget(_parts.statusBar());
    _model.onChanged = [this] { _rebuildRightPanel(); };
    _rebuildRightPanel();
}

// The model and its listeners are still alive while this body runs; a notification after it finds
// no callback and cannot rebuild a half-destroyed view.
AppView::~AppView() { _model.onChanged = nullptr; }

void AppView::_rebuildRightPanel() {
    if (!_parts.rightPanel) return;
    // A pane click arrives here from inside the old panel, so the panel may only be deleted once
    // control is back in the event loop.
    if (_rightPanel) _rightPanel->deleteLater();
    _rightPanel = _parts.rightPanel(FeatureManager::instance().rightPanels(), _model.selectedPane(),
                                    [this](const Pane &p) { _model.selectPane(p); });
    if (_rightPanel) static_cast<QHBoxLayout *>(_row->layout())->addWidget(_rightPanel);
}

void AppView::keyPressEvent(QKeyEvent *event) {
    // The listener never marks an event handled: it only watches what
    // reached it.
    try {
        // An exception must not pass through Qt's event delivery, so it is logged and the key goes
        // on to the base class.
        ActionManager::instance().shortcutEvent(event->key(), true, event->modifiers());
    } catch (const std::exception &e) {
        spdlog::error("shortcut failed: {}", e.what());
    }
    QWidget::keyPressEvent(event);
}

void AppView::focusInEvent(QFocusEvent *event) {
    QWidget::focusInEvent(event);
    // Tab and Shift+Tab may stop here, as on any other control; a click or
    // the program (a dialog closing) hands the focus on.
    const Qt::FocusReason reason = event->reason();
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) return;
    ATab *tab = _tabs.activeTab();
    if (!tab) return;
    // The body the page shows, at once: a key already on its way is the
    // text's. The tab's own request follows (an editor tab's focus node).
    if (QWidget *body = tab->focusWidget(); body && body->isVisible() && isAncestorOf(body))
        body->setFocus(Qt::OtherFocusReason);
    runAction(tab->requestFocus(), "focus the active tab");
}

void AppView::dragEnterEvent(QDragEnterEvent *event) {
    // Accepts on any URL, even a web link; dropEvent sorts out the local files.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void AppView::dropEvent(QDropEvent *event) {
    QStringList paths;
    for (const QUrl &url : event->mimeData()->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    if (paths.isEmpty()) return;
    event->acceptProposedAction();
    runAction(FileManager::instance().openFiles(paths), "open dropped files");
}

}  // namespace veltra_edit
