/*
 * Lets the user open a synchronised view of NC channels, join channels into one new document, and
 * maintain, import and export the stored configurations. The constructor fills the hooks that were
 * left empty, and the coroutines reach dialogs, files, tabs and preferences through them. A
 * typical operation builds a model, awaits a dialog, stops when the answer is empty, then changes
 * the stored section and awaits the save. Other UI work can run during an await, so a tab or
 * configuration may be gone afterwards and is checked or looked up again. File and preset imports
 * share _import.
 */
#include "veltra_edit/features/sync/sync_feature.h"

#include "veltra_edit/core/tabs/editor_tab.h"
#include "gtools/gcode_formatter.h"
#include "veltra_edit/features/format/format_feature.h"
#include "veltra_edit/features/sync/sync_config_dialog.h"
#include "veltra_edit/features/sync/sync_settings.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltra_edit/service/settings/settings_service.h"
#include "veltraui/dialogs/dialogs.h"

#include "code_editor/file/file_service.h"
#include "code_editor/file/text_manager.h"

#include <QFile>
#include <QHostInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <spdlog/spdlog.h>

// Q_INIT_RESOURCE must be used outside any namespace.
static void _initSyncPresets() { Q_INIT_RESOURCE(sync_presets); }

namespace veltra_edit::sync {

using namespace gtools;

using code_editor::FileLine;
using veltra_edit::EditorTab;
using veltra_edit::i18n::t;

namespace {

// Throws ExchangeError with the path and Qt's reason; callers turn the text into dialog lines with
// failureLines.
QByteArray _readFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw ExchangeError((path + QStringLiteral(": ") + file.errorString()).toStdString());
    QByteArray bytes = file.readAll();
    // readAll reports no failure of its own: it returns whatever was read so far. Without this
    // check a broken read would pass for a short or empty file.
    if (file.error() != QFileDevice::NoError)
        throw ExchangeError((path + QStringLiteral(": ") + file.errorString()).toStdString());
    return bytes;
}

void _writeFile(const QString &path, const QByteArray &bytes) {
    // Written aside and renamed: a failed write leaves the old file whole.
    QSaveFile file(path);
    // The order matters: commit runs only after a complete write, and a short write counts as
    // failure. When commit is not reached, the destructor of QSaveFile discards the temporary
    // file.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw ExchangeError((path + QStringLiteral(": ") + file.errorString()).toStdString());
}

// Built on each call, so the label follows the current language. The extension carries no dot.
veltra_edit::FilterSpecifications _exchangeFilter() {
    veltra_edit::FilterSpecifications f;
    f.push_back({t().features.sync.exchangeFileType, {kSyncExchangeExtension}});
    return f;
}

// Treats both separators alike on every platform, so "C:\nc\O1.mpf" and "/nc/O1.mpf" both give
// "O1.mpf". A name without a separator comes back whole.
QString _lastComponent(QString path) {
    path.replace(u'\\', u'/');
    return path.section(u'/', -1);
}

}  // namespace

// The message bytes are read as UTF-8 because ExchangeError texts are made with toStdString, which
// writes UTF-8; a path with accents survives the round trip.
QStringList failureLines(const QString &title, const std::exception &failure) {
    return {title, QString::fromUtf8(failure.what())};
}

SyncFeature::SyncFeature() : SyncFeature(SyncFeatureHooks{}) {}

// Only empty hooks are replaced, so a caller can override some and keep the rest. Afterwards each
// function hook is callable and the methods use them without checks. Most defaults look their
// service up when called, not here.
SyncFeature::SyncFeature(SyncFeatureHooks hooks) : _hooks(std::move(hooks)) {
    using veltra_edit::FileManager;
    using veltra_edit::settings::SettingsService;
    // The explicit reference return type is needed: a deduced one would be a value, and changes
    // have to reach the stored section itself.
    if (!_hooks.sync) _hooks.sync = []() -> Sync & { return SettingsService::instance().preferences().sync; };
    if (!_hooks.savePreferences) _hooks.savePreferences = [] { return SettingsService::instance().savePreferences(); };
    if (!_hooks.syncDialog) _hooks.syncDialog = showSyncDialog;
    if (!_hooks.assembleDialog) _hooks.assembleDialog = showAssembleDialog;
    if (!_hooks.configDialog) {
        // A captureless lambda as a plain function pointer: the section is looked up when the
        // dialog is requested, and the dialog gets a pointer to the live list.
        Sync *(*stored)() = [] { return &SettingsService::instance().preferences().sync; };
        _hooks.configDialog = [stored](std::optional<SyncConfig> config) {
            return showSyncConfigDialog(std::move(config), &stored()->syncConfigs);
        };
    }
    if (!_hooks.importDialog) _hooks.importDialog = showImportConfigDialog;
    if (!_hooks.exportDialog)
        _hooks.exportDialog = [](std::shared_ptr<ExportConfigDialogModel> model) {
            // A coroutine lambda keeps its captures in the closure, not in the coroutine frame.
            // This one has none, so it can suspend even if the closure goes away; anything
            // captured here would lose that.
            PathPicker pick = []() -> QCoro::Task<std::optional<QString>> {
                veltra_edit::SaveRequest request;
                request.fileName = kSyncExchangeFileName;
                request.filters = _exchangeFilter();
                auto picked = FileManager::instance().saveRequest(request);
                auto chosen = co_await picked;
                co_return chosen;
            };
            // An empty host name becomes none, which the exchange data understands as a source
            // that is not identified.
            std::function<std::optional<QString>()> host = []() -> std::optional<QString> {
                const QString name = QHostInfo::localHostName();
                if (name.isEmpty()) return std::nullopt;
                return name;
            };
            return showExportConfigDialog(std::move(model), pick, host, [] { return QDateTime::currentDateTime(); });
        };
    if (!_hooks.openExchangeFile)
        _hooks.openExchangeFile = []() -> QCoro::Task<std::optional<QString>> {
            veltra_edit::OpenRequest request;
            request.allowMultiple = false;
            request.filters = _exchangeFilter();
            auto picked = FileManager::instance().openRequest(request);
            const std::optional<QStringList> files = co_await picked;
            // A cancelled picker and an empty selection are the same to the caller: none.
            if (!files || files->isEmpty()) co_return std::nullopt;
            co_return files->front();
        };
    if (!_hooks.errorDialog)
        _hooks.errorDialog = [](QStringList lines) -> QCoro::Task<void> {
            auto shown = veltraui::showErrorDialog(veltraui::ErrorValue::fromTexts(std::move(lines)));
            co_await std::move(shown);
        };
    if (!_hooks.readAsset)
        _hooks.readAsset = [](const QString &asset) {
            // Paths beginning with ":/" are found only once the resource is registered, and a
            // resource linked from a static library is not registered without this call.
            _initSyncPresets();
            QFile file(asset);
            if (!file.open(QIODevice::ReadOnly)) throw ExchangeError(("cannot read " + asset).toStdString());
            return file.readAll();
        };
    if (!_hooks.openTab) _hooks.openTab = [](veltra_edit::ATab *tab) { return FileManager::instance().openTab(tab); };
    if (!_hooks.newEditorTab)
        _hooks.newEditorTab = [](veltra_edit::NewEditorOptions o) { return FileManager::instance().newEditorTab(std::move(o)); };
    if (!_hooks.tabEnvironment) _hooks.tabEnvironment = SyncTabEnvironment::shared();
}

// The one hook that may stay null. The process-wide manager is resolved on each call, so code here
// should go through this method rather than read the hook.
veltra_edit::TabManager &SyncFeature::_tabs() const {
    return _hooks.tabs ? *_hooks.tabs : veltra_edit::TabManager::instance();
}

void SyncFeature::init() {
    notifySettingsListener();
    notifyMenuListener();
}

void SyncFeature::dispose() {
    notifySettingsListener();
    notifyMenuListener();
    Feature::dispose();
}

veltra_edit::FeatureShortcutMap SyncFeature::actions() const {
    // The method is const but the actions start non-const coroutines. The map keeps a raw pointer
    // to the feature, so the feature must outlive it.
    auto *self = const_cast<SyncFeature *>(this);
    using S = code_editor::ShortcutModiferState;
    veltra_edit::FeatureShortcutMap map;
    map[Qt::Key_H] = {veltra_edit::ctrlShortcut(S::up, S::up, [self] {
        veltraui::runDetached(self->sync(), "synchronised display");
    })};
    return map;
}

veltra_edit::MenuList SyncFeature::menuNC() const {
    auto *self = const_cast<SyncFeature *>(this);
    using code_editor::ActionMenuData;
    // The shortcut text in the first entry is only a label; the key itself is bound in actions(),
    // and the two must be changed together.
    std::vector<code_editor::MenuDataPtr> entries{
        std::make_shared<ActionMenuData>(
            t().menu.gcode.sync.syncView, [self] { veltraui::runDetached(self->sync(), "synchronised display"); }, true,
            veltra_edit::ncMenuIcon(0xE74C), QStringLiteral("Ctrl+H")),
        std::make_shared<ActionMenuData>(
            t().features.sync.assembleTitle, [self] { veltraui::runDetached(self->assemble(), "channel assembly"); },
            true, veltra_edit::ncMenuIcon(0xE8C8)),
    };
    return {std::make_shared<code_editor::GroupMenuData>(t().menu.gcode.sync.button, std::move(entries), true,
                                                         veltra_edit::ncMenuIcon(0xE72C), 300)};
}

// A new page without a parent on each call, so the caller takes it over. It holds a reference to
// this feature, which must live longer than the page.
veltraui::SettingsPage *SyncFeature::settingsPage() const { return new SyncSettings(*const_cast<SyncFeature *>(this)); }

// The dialogs know tabs by title alone, and equal titles are all listed. When the answer is
// resolved, sync() takes the first tab with a title while assemble() refuses an ambiguous one.
QStringList SyncFeature::_editorTabTitles() const {
    QStringList titles;
    for (veltra_edit::ATab *tab : _tabs().allTabs())
        if (veltra_edit::isExactlyEditorTab(tab)) titles << tab->title();
    return titles;
}

// Asks for a configuration and the channel layout, then opens a SyncTab over either several open
// documents or the editor that was active at the start. Without an active editor nothing happens.
QCoro::Task<void> SyncFeature::sync() {
    EditorTab *active = veltra_edit::activeEditorTab(_tabs());
    if (!active) co_return;
    // The tab can be closed while the dialog or the save is awaited; the QPointer then turns null
    // instead of dangling.
    QPointer<EditorTab> source(active);
    // The model receives a pointer to the live section, not a copy, so the section must stay in
    // place while the dialog is open.
    auto model = std::make_shared<SyncDialogModel>(&stored(), active->title(), _editorTabTitles());
    auto shown = _hooks.syncDialog(model);
    const std::optional<SyncDialogData> answer = co_await std::move(shown);
    if (!answer) co_return;
    // The last used configuration is remembered only on a confirmed answer.
    auto saving = _hooks.savePreferences();
    co_await std::move(saving);
    const QString title = t().features.sync.title;
    veltraui::ATab *tab = nullptr;
    if (answer->channelInOtherFiles) {
        std::vector<std::shared_ptr<code_editor::FileService>> documents;
        // Taken after the awaits, so tabs closed in the meantime are no longer in it. The loop
        // follows the order of the answer's channels, which becomes the order of the documents.
        const auto all = _tabs().allTabs();
        for (const QString &wanted : answer->channels) {
            // Inside this lambda t is a tab and hides the translation function of the same name.
            const auto found = std::find_if(all.begin(), all.end(), [&](veltra_edit::ATab *t) {
                return veltra_edit::isExactlyEditorTab(t) && t->title() == wanted;
            });
            if (found == all.end()) continue;
            auto *editor = static_cast<EditorTab *>(*found);
            if (editor->activePane()) documents.push_back(editor->activePane()->sharedFileService());
        }
        // Counts the documents really found, not the titles chosen: with three channels chosen and
        // two of those tabs closed since, one is left and the error is shown instead of a tab.
        if (documents.size() < 2) {
            auto shownError = _hooks.errorDialog({t().features.sync.channelSepError});
            co_await std::move(shownError);
            co_return;
        }
        const auto &env = *_hooks.tabEnvironment;
        // Horizontal scrolling is synchronised unless the environment supplies a function that
        // says no; a missing function counts as yes.
        const bool horizontal = !env.syncHorizontalScroll || env.syncHorizontalScroll();
        auto controller = code_editor::EditorController::multi(env.params, std::move(documents), true, horizontal);
        tab = new SyncTab(answer->config, std::move(controller), title, _hooks.tabEnvironment);
    } else {
        // The source editor was closed while waiting: end quietly, as there is nothing left to
        // show.
        if (!source) co_return;
        tab = SyncTab::singleController(answer->config, source->controller(), source.data(), title,
                                        _hooks.tabEnvironment);
    }
    auto opening = _hooks.openTab(tab);
    co_await std::move(opening);
}

// Joins the chosen channels, in the order of the dialog's answer, into one new editor tab. All
// channels are checked and collected first; a failure in one shows an error and opens nothing.
QCoro::Task<void> SyncFeature::assemble() {
    EditorTab *active = veltra_edit::activeEditorTab(_tabs());
    // With no active editor the dialog still opens, with "Error" in place of the active title.
    auto model = std::make_shared<AssembleDialogModel>(active ? active->title() : QStringLiteral("Error"),
                                                       _editorTabTitles());
    auto shown = _hooks.assembleDialog(model);
    const std::optional<QStringList> titles = co_await std::move(shown);
    if (!titles) co_return;
    // C++ forbids co_await inside a catch handler, so the message is carried out of it and the
    // dialog is awaited below. The export and import methods do the same.
    std::optional<QString> failure;
    veltra_edit::NewEditorOptions options;
    try {
        std::vector<FileLine> lines;
        for (qsizetype i = 0; i < titles->size(); ++i) {
            std::vector<EditorTab *> matching;
            for (veltra_edit::ATab *tab : _tabs().allTabs())
                if (veltra_edit::isExactlyEditorTab(tab) && tab->title() == (*titles)[i])
                    matching.push_back(static_cast<EditorTab *>(tab));
            // A title must lead to exactly one tab. Closed since the dialog gives 0, two tabs of
            // the same name give 2, and either stops the assembly rather than guess.
            if (matching.size() != 1)
                throw ExchangeError("invalid tab length: " + std::to_string(matching.size()) + " tabs got");
            EditorTab *tab = matching.front();
            // A tab with several controllers would make the active pane an arbitrary choice of
            // channel.
            if (tab->controllerLength() != 1)
                throw ExchangeError("invalid controller length: " + std::to_string(tab->controllerLength()) +
                                    " controllers got");
            code_editor::Controller *pane = tab->activePane();
            // The first channel alone decides the file I/O settings and the title of the new tab.
            if (i == 0) {
                options.fileIO = pane->fileService().fileIO();
                // An unsaved first channel has no path: its tab title stands in.
                const QString name = pane->path() ? _lastComponent(*pane->path()) : tab->title();
                // The suffix goes before the last dot: "part.v2.nc" becomes "part.v2_group.nc",
                // and "O1234", which has no dot, becomes "O1234_group".
                const qsizetype dot = name.lastIndexOf(u'.');
                options.title = (dot < 0 ? name : name.left(dot)) + QStringLiteral("_group") +
                                (dot < 0 ? QString() : name.mid(dot));
            }
            // Copies the lines out, so the source document is not changed. Null lines are left
            // out, which makes the reserved count an upper estimate.
            std::vector<FileLine> own;
            own.reserve(size_t(pane->lineCount()));
            pane->document().getAllLines().forEach([&](int, const FileLine &l) {
                if (!l.isNullLine()) own.push_back(l);
            });
            // Applied to each channel by itself before joining, not once to the joined text.
            const std::vector<FileLine> kept = GCodeFormatter::removeStartOnLines(own);
            lines.insert(lines.end(), kept.begin(), kept.end());
        }
        // Reached only when each channel passed, so the options never carry a partial program.
        options.lines = std::move(lines);
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (failure) {
        spdlog::error("channel assembly failed: {}", failure->toStdString());
        auto shownError = _hooks.errorDialog({*failure});
        co_await std::move(shownError);
        co_return;
    }
    auto opening = _hooks.newEditorTab(std::move(options));
    co_await std::move(opening);
}

QCoro::Task<void> SyncFeature::exportConfigs() {
    // The model holds copies of the configurations, so changes made while the dialog is open do
    // not reach the exported file.
    auto model = std::make_shared<ExportConfigDialogModel>(stored().syncConfigs);
    auto shown = _hooks.exportDialog(model);
    const std::optional<ExportData> answer = co_await std::move(shown);
    if (!answer) co_return;
    std::optional<QStringList> failure;
    try {
        // The bytes are built before the target is opened; if that throws, the file on disk has
        // not been touched.
        _writeFile(answer->path, exchangeFileBytes(answer->data));
    } catch (const std::exception &e) {
        spdlog::error("export of synchronisation configurations failed: {}", e.what());
        failure = failureLines(t().features.sync.settings.exportFailed, e);
    }
    if (failure) {
        auto shownError = _hooks.errorDialog(*failure);
        co_await std::move(shownError);
    }
}

// Picks and reads the file, then hands the bytes to _import. Only read failures are reported here;
// _import reports those of the content.
QCoro::Task<void> SyncFeature::importConfigs() {
    auto picking = _hooks.openExchangeFile();
    const std::optional<QString> path = co_await std::move(picking);
    if (!path) co_return;
    QByteArray bytes;
    std::optional<QStringList> failure;
    try {
        bytes = _readFile(*path);
    } catch (const std::exception &e) {
        spdlog::error("import of synchronisation configurations failed: {}", e.what());
        failure = failureLines(t().features.sync.settings.importFailed, e);
    }
    if (failure) {
        auto shownError = _hooks.errorDialog(*failure);
        co_await std::move(shownError);
        co_return;
    }
    auto importing = _import(std::move(bytes));
    co_await std::move(importing);
}

// The name is taken by value because a coroutine can outlive its caller's temporaries; a reference
// parameter could dangle after the first suspension.
QCoro::Task<void> SyncFeature::_importAsset(QString asset) {
    const QByteArray bytes = _hooks.readAsset(asset);
    auto importing = _import(bytes);
    co_await std::move(importing);
}

QCoro::Task<void> SyncFeature::importGenericConfigs() {
    auto importing = _importAsset(kGenericPresets);
    co_await std::move(importing);
}

QCoro::Task<void> SyncFeature::importInternalConfigs() {
    auto importing = _importAsset(kInternalPresets);
    co_await std::move(importing);
}

// The shared end of file and preset imports: parse, let the user choose, merge, save. Parsing
// finishes before the dialog opens, so neither a bad file nor a cancelled dialog changes or saves
// anything.
QCoro::Task<void> SyncFeature::_import(QByteArray text) {
    std::optional<QStringList> failure;
    std::shared_ptr<ImportConfigDialogModel> model;
    try {
        model = std::make_shared<ImportConfigDialogModel>(readExchangeFile(text), stored().syncConfigs);
    } catch (const std::exception &e) {
        spdlog::error("import of synchronisation configurations failed: {}", e.what());
        failure = failureLines(t().features.sync.settings.importFailed, e);
    }
    if (failure) {
        auto shownError = _hooks.errorDialog(*failure);
        co_await std::move(shownError);
        co_return;
    }
    auto shown = _hooks.importDialog(model);
    std::optional<std::vector<SyncConfig>> chosen = co_await std::move(shown);
    if (!chosen) co_return;
    // The section is fetched anew, so the merge works on the list as it stands when the dialog
    // answers, not as it stood when the file was read.
    mergeImported(stored(), std::move(*chosen));
    auto saving = _hooks.savePreferences();
    co_await std::move(saving);
}

QCoro::Task<void> SyncFeature::addConfig() {
    auto shown = _hooks.configDialog(std::nullopt);
    std::optional<SyncConfig> made = co_await std::move(shown);
    if (!made) co_return;
    stored().syncConfigs.push_back(std::move(*made));
    auto saving = _hooks.savePreferences();
    co_await std::move(saving);
}

// An unknown id ends without a dialog. The id is held by value, as it is needed again after the
// await.
QCoro::Task<void> SyncFeature::editConfig(QString id) {
    const auto &list = stored().syncConfigs;
    const auto it = std::find_if(list.begin(), list.end(), [&](const SyncConfig &c) { return c.id == id; });
    if (it == list.end()) co_return;
    // The dialog gets a clone, so cancelling leaves the stored configuration as it was.
    auto shown = _hooks.configDialog(it->clone());
    std::optional<SyncConfig> edited = co_await std::move(shown);
    if (!edited) co_return;
    // In the same place; a configuration deleted meanwhile is not brought back.
    auto &now = stored().syncConfigs;
    // The first iterator cannot be reused: an addition, import or deletion during the dialog may
    // have moved the vector's elements. The id is what stays valid.
    const auto place = std::find_if(now.begin(), now.end(), [&](const SyncConfig &c) { return c.id == id; });
    if (place == now.end()) co_return;
    *place = std::move(*edited);
    auto saving = _hooks.savePreferences();
    co_await std::move(saving);
}

// Deletes without asking. An id that is not in the list removes nothing, yet the preferences are
// still saved.
QCoro::Task<void> SyncFeature::deleteConfig(QString id) {
    auto &list = stored().syncConfigs;
    std::erase_if(list, [&](const SyncConfig &c) { return c.id == id; });
    auto saving = _hooks.savePreferences();
    co_await std::move(saving);
}

}  // namespace veltra_edit::sync
