/*
 * Shows bytes in a hex viewer by two routes. Opening a path with a matching extension makes a tab
 * whose viewer is given the path, while the menu command sets a companion on the active editor
 * tab, whose build() puts a viewer over a snapshot of the text. The reload button leads from the
 * second route to the first through openFromDisk(). The hooks supply the active tab, tab opening
 * and toasts, with the application's own as defaults.
 */
#include "veltra_edit/features/hex_viewer/hex_viewer_feature.h"

#include "veltra_edit/core/actions/run_action.h"
#include "veltra_edit/core/files/file_manager.h"
#include "veltra_edit/core/tabs/tab_manager.h"
#include "veltra_edit/i18n/strings.g.h"
#include "hexviewer/hex_viewer.h"
#include "veltraui/icons/icons.h"
#include "veltraui/tabs/tab.h"
#include "veltraui/toast/toast.h"

#include "code_editor/controllers/controller.h"
#include "code_editor/file/file_service.h"
#include "code_editor/file/text_manager.h"

#include <QFileInfo>
#include <QPalette>
#include <QTimer>
#include <QVBoxLayout>

namespace veltra_edit {

namespace {

// The prefix and the normalized path form the tab id, so opening the same file again finds its
// existing tab.
const QString kTabPrefix = QStringLiteral("tab-hexviewer-");

// Backslashes are turned first, so a Windows path is split on any platform: C:\p\a.bin gives
// a.bin. A path without separators comes back whole.
QString _fileName(const QString &path) {
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return p.section(QLatin1Char('/'), -1);
}

}  // namespace

QWidget *HexViewerExtraController::build(QWidget *editor, EditorTab &tab) {
    code_editor::Controller *pane = tab.activePane();
    hexviewer::HexViewerParams params;
    if (pane) {
        // The document's lines, frozen (the snapshot shares them, nothing is
        // copied): the worker makes the bytes, so the window never waits for
        // a 64 MiB program, and no line is read as a string, which would
        // widen a narrow line in place for good (twice the document's
        // memory). The view hides the editor, so nothing edits them meanwhile.
        params.lines = pane->fileService().textManager().snapshot();
    } else {
        params.text = QString();
    }
    // The viewer's callbacks may run when the tab is already gone, so they hold a guarded pointer
    // and not the reference.
    QPointer<EditorTab> guarded(&tab);
    // Both buttons act after their click: closing deletes this very view.
    params.onClose = [guarded, close = _close] {
        // With the tab as its context, the pending call is dropped if the tab is destroyed first.
        QTimer::singleShot(0, guarded.data(), [guarded, close] {
            if (guarded) close(*guarded);
        });
    };
    params.onReload = [guarded, reload = _reload] {
        if (guarded) reload(*guarded);
    };
    auto *view = new hexviewer::HexViewer(std::move(params));
    // The editor stays alive, out of sight, until the tab takes it back.
    auto *keep = new QWidget(view);
    keep->hide();
    // The editor now belongs to the view through this holder. It must get another parent before
    // the view is deleted, or it is deleted too.
    editor->setParent(keep);
    return view;
}

HexViewerFeature::HexViewerFeature() : HexViewerFeature(Hooks{}) {}

HexViewerFeature::HexViewerFeature(Hooks hooks) : _hooks(std::move(hooks)) {
    // Each hook is filled in on its own, so a caller may replace some and keep the defaults for
    // the others.
    if (!_hooks.activeTab) _hooks.activeTab = [] { return activeEditorTab(); };
    if (!_hooks.openTab) _hooks.openTab = [](veltraui::ATab *tab) { return FileManager::instance().openTab(tab); };
    if (!_hooks.errorToast) _hooks.errorToast = [](QString text) { veltraui::showErrorToast(text); };
    if (!_hooks.warningToast) _hooks.warningToast = [](QString text) { veltraui::showWarningToast(text); };
}

// Only the last extension of the file name counts: a.bin.nc is refused, and so is /p.bin/a, whose
// dot is in the folder.
bool HexViewerFeature::isHexPath(const QString &path) {
    const QString name = _fileName(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return false;
    static const QStringList extensions{QStringLiteral(".hex"), QStringLiteral(".bin"), QStringLiteral(".exe"),
                                        QStringLiteral(".dll")};
    return extensions.contains(name.mid(dot).toLower());
}

// Returns a new tab that the caller has to hand to a tab manager or delete.
veltraui::ATab *HexViewerFeature::makeFileTab(const QString &path) {
    hexviewer::HexViewerParams params;
    params.filePath = path;
    veltraui::WidgetTab<>::Options options;
    options.refPath = path;
    options.icon = veltraui::glyphIcon(veltraui::glyph::document, QPalette().color(QPalette::WindowText));
    return new veltraui::WidgetTab<>(new hexviewer::HexViewer(std::move(params)), kTabPrefix + normalizedPathId(path),
                                     _fileName(path), std::move(options));
}

QCoro::Task<std::optional<OnOpenResult>> HexViewerFeature::onOpen(QString path) {
    if (!isHexPath(path)) co_return std::nullopt;
    OnOpenResult result;
    result.tab = makeFileTab(path);
    result.continueOpen = false;
    co_return result;
}

// The companion is built from the active pane alone, so a tab with several panes is left out.
bool HexViewerFeature::enabled() const {
    EditorTab *tab = _hooks.activeTab();
    return tab && tab->controllerLength() == 1 && !tab->extra();
}

// enabled() is read once, when the list is built, so changes must be announced with
// notifyMenuListener(). The action holds a plain pointer, so the feature must outlive the entry.
MenuList HexViewerFeature::menuTools() const {
    auto *self = const_cast<HexViewerFeature *>(this);
    return {std::make_shared<code_editor::ActionMenuData>(
        i18n::t().features.hexViewer.menu, [self] { self->hexViewer(); }, enabled(),
        veltraui::glyphIcon(veltraui::glyph::document, QPalette().color(QPalette::WindowText)))};
}

void HexViewerFeature::hexViewer() {
    EditorTab *tab = _hooks.activeTab();
    // Checked again here, since the state may have changed after the menu was built.
    if (!tab || tab->extra() || tab->controllerLength() != 1) return;
    auto close = [this](EditorTab &shown) {
        shown.setExtra(nullptr);
        notifyMenuListener();
    };
    auto reload = [this](EditorTab &shown) { runAction(openFromDisk(shown), "hex view of the file on disk"); };
    tab->setExtra(std::make_shared<HexViewerExtraController>(close, reload));
    notifyMenuListener();
}

// The missing path is tested before unsaved changes, so a new, edited document gets the error
// toast. The tab reference is used only before the co_await and should stay so, as the tab may be
// closed meanwhile.
QCoro::Task<void> HexViewerFeature::openFromDisk(EditorTab &tab) {
    code_editor::Controller *pane = tab.activePane();
    if (!pane) co_return;
    const auto &t = i18n::t().features.hexViewer;
    const std::optional<QString> path = pane->fileService().linkedPath();
    if (!path) {
        _hooks.errorToast(t.fileMustExist);
        co_return;
    }
    if (pane->fileService().hasChange()) {
        _hooks.warningToast(t.fileMustBeSaved);
        co_return;
    }
    auto opened = _hooks.openTab(makeFileTab(*path));
    co_await std::move(opened);
}

}  // namespace veltra_edit
