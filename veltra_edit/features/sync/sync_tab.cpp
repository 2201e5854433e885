/*
 * Runs the tab that shows several program channels side by side and keeps them aligned. In
 * multi-file mode the controller is given at construction; in single-file mode each activation
 * splits the source into channels and each deactivation joins them back. _hook() attaches
 * listeners to the controller and its active pane, so that an edit leads to _updateSync(), which
 * aligns the documents and emits changed() for the view. Before channel text is joined, _clean()
 * must take the filler lines out, and _unhook() must run while the controller still exists.
 * Coroutines hold their own copy of _alive, because the tab can be destroyed while they wait.
 */
#include "veltra_edit/features/sync/sync_tab.h"

#include "veltra_edit/core/files/file_manager.h"
#include "veltra_edit/core/services/worker.h"
#include "gtools/gcode_synchronizer.h"
#include "veltra_edit/features/sync/sync_tab_view.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltra_edit/service/settings/settings_service.h"
#include "veltra_edit/ui/workbench/editor_tab_view.h"
#include "veltra_edit/ui/workbench/workbench_services.h"
#include "veltraui/dialogs/dialogs.h"
#include "veltraui/icons/icons.h"
#include "veltraui/theme/theme.h"
#include "veltraui/toast/toast.h"

#include "code_editor/file/file_service.h"
#include "code_editor/file/text_manager.h"

#include <QCoroFuture>
#include <QCoroSignal>

#include <spdlog/spdlog.h>

namespace veltra_edit::sync {

using namespace gtools;

using code_editor::Controller;
using code_editor::FileLine;
using code_editor::TextManager;
using veltra_edit::i18n::t;

namespace {

// Copies the lines by value, so that the split works on its own data while the document stays with
// the UI thread.
std::vector<FileLine> _copyLines(const TextManager &document) {
    std::vector<FileLine> lines;
    lines.reserve(size_t(document.lineCount()));
    document.getAllLines().forEach([&](int, const FileLine &line) { lines.push_back(line); });
    return lines;
}

// A cursor beyond the last line goes to the end of the last line, a column
// beyond its line to the end of that line.
void _keepCursorValid(Controller &pane) {
    const int count = pane.lineCount();
    const auto &at = pane.cursor().position();
    if (at.line() >= count) pane.moveToEndLine(count - 1, false);
    else if (at.column() > pane.document().lineLength(at.line())) pane.moveToEndLine(at.line(), false);
}

// Treats both separators alike: "C:\nc\PROG.NC" and "C:/nc/PROG.NC" both give "PROG.NC", and a
// path without a separator comes back whole.
QString _lastComponent(QString path) {
    path.replace(u'\\', u'/');
    return path.section(u'/', -1);
}

}  // namespace

// Built once, at the first call. The returned reference is to the pointer itself, so assigning
// another environment affects tabs constructed afterwards; existing tabs keep the one they were
// given.
std::shared_ptr<const SyncTabEnvironment> &SyncTabEnvironment::shared() {
    static std::shared_ptr<const SyncTabEnvironment> env = [] {
        auto e = std::make_shared<SyncTabEnvironment>();
        e->split = [](GCodeSplitParam param) -> QCoro::Task<std::shared_ptr<GCodeSplitResult>> {
            // A result of move-only documents travels back in a shared box.
            auto future = veltra_edit::executeWorker(
                [](GCodeSplitParam p) {
                    // Runs on the worker with the parameter moved into it, so nothing here may
                    // touch the tab or its widgets.
                    return std::make_shared<GCodeSplitResult>(GCodeSplitter::splitWithLayout(p));
                },
                std::move(param));
            auto result = co_await future;
            co_return result;
        };
        e->errorToast = [](QString title, QString description) { veltraui::showErrorToast(title, description); };
        e->saveRequest = [](QString fileName, std::optional<QString> folder) -> QCoro::Task<std::optional<QString>> {
            veltra_edit::SaveRequest request;
            request.fileName = std::move(fileName);
            request.initialDirectory = std::move(folder);
            auto picked = veltra_edit::FileManager::instance().saveRequest(request);
            auto chosen = co_await picked;
            co_return chosen;
        };
        // The settings are read at each call and not when the environment is built, so a later
        // change of preferences reaches the next caller. Without a settings service the defaults
        // stand.
        e->params = [] {
            code_editor::ControllerParams p;
            if (auto *s = veltra_edit::settingsServiceOrNull()) {
                p.denySearchLoop = s->preferences().editor.denySearchLoop;
                p.enableSelectionDragging = s->preferences().editor.enableSelectionDragging;
            }
            return p;
        };
        // Without a settings service the panes scroll horizontally together.
        e->syncHorizontalScroll = [] {
            auto *s = veltra_edit::settingsServiceOrNull();
            return !s || s->preferences().editor.syncHorizontalScroll;
        };
        e->theme = [] {
            veltra_edit::settings::Editor editor;
            if (auto *s = veltra_edit::settingsServiceOrNull()) editor = s->preferences().editor;
            return std::make_shared<const code_editor::EditorTheme>(
                veltra_edit::editorThemeFrom(editor, veltraui::theme().dark));
        };
        // Does nothing without a settings service or with zoom turned off. A size that comes back
        // unchanged is not saved, so such a zoom step writes no preferences.
        e->onZoom = [](int delta) {
            auto *s = veltra_edit::settingsServiceOrNull();
            if (!s || !s->preferences().editor.enableZoom) return;
            auto &editor = s->preferences().editor;
            const int size = veltra_edit::zoomedFontSize(editor.fontSize(), delta, editor.invertZoom);
            if (size == editor.fontSize()) return;
            editor.setFontSize(size);
            veltraui::runDetached(s->savePreferences(), "saving the zoomed font size");
        };
        return e;
    }();
    return env;
}

// The storage key stands in only when the panes have no path at all; the "unsaved-" part keeps
// such an id apart from one made of paths.
QString syncTabId(const code_editor::EditorController &controller) {
    const QString paths = controller.allPathId();
    if (!paths.isEmpty()) return QStringLiteral("tab-sync-") + paths;
    return QStringLiteral("tab-sync-unsaved-") + QString::number(controller.storageKey());
}

// The base class is initialised before the members, so syncTabId() reads the controller before it
// is moved into _controller. The channels are hooked and aligned at once, without waiting for an
// activation.
SyncTab::SyncTab(SyncConfig config, std::unique_ptr<code_editor::EditorController> controller, QString title,
                 std::shared_ptr<const SyncTabEnvironment> environment)
    : ATab(syncTabId(*controller), true, std::move(title)),
      _env(std::move(environment)),
      _config(std::move(config)),
      _controller(std::move(controller)) {
    _activePane = nullptr;
    _hook();
    _updateSync();
}

// Takes the document of the pane that is active now; a later change of the active pane in the
// source editor does not change what this tab splits. There is no controller until _split() makes
// one.
SyncTab::SyncTab(SingleFileTag, SyncConfig config, code_editor::EditorController &source, QObject *owner,
                 QString title, std::shared_ptr<const SyncTabEnvironment> environment)
    : ATab(syncTabId(source), true, std::move(title)),
      _env(std::move(environment)),
      _config(std::move(config)),
      _source(source.activeController()->sharedFileService()),
      _sourceController(&source),
      _sourceOwner(owner) {}

SyncTab *SyncTab::singleController(SyncConfig config, code_editor::EditorController &source, QObject *owner,
                                   QString title, std::shared_ptr<const SyncTabEnvironment> environment) {
    return new SyncTab(SingleFileTag{}, std::move(config), source, owner, std::move(title), std::move(environment));
}

SyncTab::~SyncTab() {
    if (!_disposed) dispose();
}

// None in multi-file mode and also for a source that was never linked to a file.
std::optional<QString> SyncTab::sourceFileName() const {
    if (!_source || !_source->linkedPath()) return std::nullopt;
    return _lastComponent(*_source->linkedPath());
}

// Inserts the channel before the last dot: "PROG.V2.NC" with channel 2 gives "PROG.V2_CANAL2.NC",
// and "PROG" gives "PROG_CANAL2". Without a source name the result is just "CANAL2".
QString SyncTab::channelFileName(int channel) const {
    const std::optional<QString> name = sourceFileName();
    if (!name || name->isEmpty()) return QStringLiteral("CANAL") + QString::number(channel);
    const qsizetype dot = name->lastIndexOf(u'.');
    const QString stem = dot < 0 ? *name : name->left(dot);
    const QString ext = dot < 0 ? QString() : name->mid(dot);
    return stem + QStringLiteral("_CANAL") + QString::number(channel) + ext;
}

// _paneHooked keeps a repeated call from adding the two controller listeners twice. The final
// _controllerChanged() puts the text listener on the pane that is active already, for which no
// change would be reported.
void SyncTab::_hook() {
    if (!_controller) return;
    if (!_paneHooked) {
        _paneHook = _controller->addControllerChangeListener([this] { _controllerChanged(); });
        // Every notification of a channel (its caret, its text) is a change
        // of the tab: the status bar follows the focused channel's caret.
        _editorHook = _controller->addListener([this] { emit changed(); });
        _paneHooked = true;
    }
    _controllerChanged();
}

// Needs the controller and the active pane alive, since it removes listeners from both. It leaves
// the handles and _activePane cleared, so that the next _hook() starts afresh.
void SyncTab::_unhook() {
    if (_controller && _paneHooked) {
        _controller->removeControllerChangeListener(_paneHook);
        _controller->removeListener(_editorHook);
    }
    _paneHooked = false;
    if (_activePane && _textHook) _activePane->removeTextChangeListener(_textHook);
    _textHook = 0;
    _activePane = nullptr;
}

// Moves the text listener along with the active pane, so that one pane at a time triggers the
// synchronisation. The second test covers a pane that is the same but has no listener on it.
void SyncTab::_controllerChanged() {
    Controller *now = _controller ? _controller->activeController() : nullptr;
    if (now != _activePane || (now && !_textHook)) {
        if (_activePane && _textHook) _activePane->removeTextChangeListener(_textHook);
        _textHook = 0;
        _activePane = now;
        if (_activePane) {
            _textHook = _activePane->addTextChangeListener(
                [this](code_editor::TextOp op, const code_editor::Position &, const code_editor::Position &,
                       const std::optional<QString> &) {
                    // Notifications marked none would otherwise run the whole alignment again
                    // without an edit behind them.
                    if (op == code_editor::TextOp::none) return;
                    _updateSync();
                });
        }
    }
    emit changed();
}

// Starts out as an error and clears it only once there is a controller with an accepted number of
// panes: 20 go on to the alignment, 21 leave a message that the view shows in place of the
// channels. A failure inside the alignment sets the error but no message, so the channels stay
// visible.
void SyncTab::_updateSync() {
    _message.reset();
    _hasError = true;
    if (!_controller) {
        emit changed();
        return;
    }
    const auto panes = _controller->controllers();
    if (int(panes.size()) > kMaxChannels) {
        _message = t().features.sync.tooManyChannels(int(panes.size()));
        emit changed();
        return;
    }
    _hasError = false;
    std::vector<TextManager *> documents;
    std::vector<bool> clean;
    // The unsaved state must be read before the alignment changes the documents. The entries
    // follow the order of panes, which the loop after the alignment relies on.
    for (Controller *pane : panes) {
        documents.push_back(&pane->document());
        clean.push_back(!pane->fileService().hasChange());
    }
    try {
        GCodeSynchronizer::sync(_config, documents, panes);
    } catch (const std::exception &failure) {
        spdlog::error("synchronisation failed: {}", failure.what());
        if (_env->errorToast) _env->errorToast(t().features.sync.syncFailed, QString::fromUtf8(failure.what()));
        _hasError = true;
    }
    // Filler lines and marks are no edit: an open file that had nothing to
    // save before still has nothing to save.
    for (size_t i = 0; i < panes.size(); ++i)
        if (clean[i]) panes[i]->document().resetTextChange();
    // The gutters count each side's file lines, not the aligned rows.
    for (Controller *pane : panes) {
        pane->setFileLineNumbers(true);
        pane->notifyListeners();
    }
    emit changed();
}

// Does nothing in multi-file mode. With 2 to 20 channels it makes a new controller; with 1 or 21
// it sets only a message and the error, and creates no controller.
QCoro::Task<void> SyncTab::_split() {
    if (!_source) co_return;
    // This copy keeps the flag itself alive, so it can be read after the wait even when the tab is
    // gone.
    auto alive = _alive;
    GCodeSplitParam param;
    param.mode = _config.cfg();
    param.lines = _copyLines(_source->textManager());
    param.fileIO = _source->fileIO();
    auto running = _env->split(std::move(param));
    std::shared_ptr<GCodeSplitResult> result = co_await running;
    if (!*alive) co_return;
    _message.reset();
    const int n = int(result->channels.size());
    if (n < kMinChannels) {
        _message = t().features.sync.channelMustBeMoreThanOne;
        _hasError = true;
    } else if (n > kMaxChannels) {
        _message = t().features.sync.tooManyChannels(n);
        _hasError = true;
    } else {
        // _join() needs this layout to put the channels back together, so it must belong to the
        // same split as the documents.
        _layout = std::move(result->layout);
        std::vector<std::shared_ptr<code_editor::FileService>> documents;
        for (auto &channel : result->channels) documents.emplace_back(std::move(channel));
        const bool horizontal = !_env->syncHorizontalScroll || _env->syncHorizontalScroll();
        _controller = code_editor::EditorController::multi(_env->params, std::move(documents), true, horizontal);
    }
}

// Without a source the split returns at once and the existing controller is used. The alignment
// comes before _hook(), so that on a tab with no listeners attached its own changes to the text do
// not trigger another run.
QCoro::Task<void> SyncTab::_activation() {
    auto alive = _alive;
    auto splitting = _split();
    co_await splitting;
    if (!*alive) co_return;
    if (!_hasError && _controller) _updateSync();
    _hook();
}

QCoro::Task<void> SyncTab::activate() {
    auto alive = _alive;
    auto base = ATab::activate();
    co_await base;
    if (!*alive) co_return;
    // A second activation during a running split ends here, so two splits never compete for
    // _controller.
    if (_loading) co_return;
    _loading = true;
    emit changed();
    std::optional<QString> failure;
    try {
        auto running = _activation();
        co_await running;
    } catch (const std::exception &e) {
        // The text goes into a local because the tab may have been destroyed during the wait;
        // members are touched only after the check that follows.
        failure = QString::fromUtf8(e.what());
    }
    if (!*alive) co_return;
    if (failure) {
        // A split that fails (an invalid pattern) ends the activation with
        // its message in place of the channels.
        spdlog::error("channel separation failed: {}", failure->toStdString());
        _message = *failure;
        _hasError = true;
    }
    // Must be cleared before the signals: the view reads it to leave the progress page, and a
    // waiting deactivate() tests it again when it wakes. Focus comes last, once the view has had
    // the chance to build its editor.
    _loading = false;
    emit changed();
    emit activationFinished();
    _focus.requestFocus();
}

// Takes the alignment out of the channels. A channel that had nothing to save stays that way,
// while one with real edits keeps its unsaved state.
void SyncTab::_clean() {
    if (!_controller) return;
    for (Controller *pane : _controller->controllers()) {
        const bool clean = !pane->fileService().hasChange();
        pane->document().cleanLines();
        if (clean) pane->document().resetTextChange();
        pane->notifyListeners();
    }
}

// Expects the channels to have been through _clean(), or filler lines would be joined too. Equal
// text ends the call before the source is touched, so no undo step arises.
void SyncTab::_join() {
    if (!_source || !_controller) return;
    std::vector<const TextManager *> channels;
    for (Controller *pane : _controller->controllers()) channels.push_back(&pane->document());
    const std::vector<FileLine> lines = GCodeSplitter::join(channels, _layout);
    QString joined;
    for (size_t i = 0; i < lines.size(); ++i) {
        // The separator goes before every line but the first, so a null line still counts as an
        // empty one: "G0", null, "M30" compare as "G0\n\nM30".
        if (i) joined += u'\n';
        if (!lines[i].isNullLine()) joined += lines[i].content();
    }
    TextManager &source = _source->textManager();
    if (joined == source.text()) return;
    source.setAllFileLines(lines);
    source.cleanLines();
    // _sourceOwner turns null when the editor tab is destroyed, and _sourceController must not be
    // used after that. The joined text can be shorter than the old one, hence the cursor
    // correction.
    if (_sourceOwner && _sourceController)
        for (Controller *pane : _sourceController->controllers()) _keepCursorValid(*pane);
}

// In multi-file mode there is no source and the controller stays for the next activation.
void SyncTab::_unsplit() {
    if (!_source || !_controller) return;
    _join();
    // The view lets go of the panes before they go.
    auto leaving = std::move(_controller);
    _activePane = nullptr;
    emit changed();
    leaving->dispose();
}

QCoro::Task<void> SyncTab::deactivate() {
    auto alive = _alive;
    auto base = ATab::deactivate();
    co_await base;
    if (!*alive) co_return;
    // Waits for a running split to finish, so that its channels are not left behind after the tab
    // was deactivated. The flag is tested again after each signal, as another activation may have
    // begun.
    while (_loading) {
        co_await qCoro(this, &SyncTab::activationFinished);
        if (!*alive) co_return;
    }
    // The order matters: fillers leave before the join, and the listeners go while the controller
    // that holds them still exists.
    _clean();
    _unhook();
    _unsplit();
    emit changed();
}

QCoro::Task<veltraui::CloseActions> SyncTab::onClose(bool several, veltraui::CloseActions action) {
    Q_UNUSED(several);
    // Closing is where the user expects the edits of the channels to go back
    // into the source; the display stays whole in case the close is refused.
    if (_source && _controller && !_loading) {
        _clean();
        _join();
        // Puts back the alignment that _clean() removed for the join.
        _updateSync();
    }
    co_return action;
}

// The pane may disappear while the picker is open, so afterwards its pointer is only compared with
// the current panes and used only when found among them. Cancelling changes nothing.
QCoro::Task<void> SyncTab::saveChannelAs(Controller *pane, int channel) {
    if (!pane || !_env->saveRequest) co_return;
    auto alive = _alive;
    std::optional<QString> folder;
    if (_source && _source->linkedPath()) {
        QString path = *_source->linkedPath();
        path.replace(u'\\', u'/');
        folder = path.section(u'/', 0, -2);
    }
    auto asked = _env->saveRequest(channelFileName(channel), folder);
    const std::optional<QString> chosen = co_await asked;
    if (!*alive || !chosen || !_controller) co_return;
    const auto panes = _controller->controllers();
    if (std::find(panes.begin(), panes.end(), pane) == panes.end()) co_return;
    try {
        pane->saveAs(*chosen);
    } catch (const std::exception &failure) {
        spdlog::error("saving a channel failed: {}", failure.what());
        if (_env->errorToast) _env->errorToast(t().features.sync.saveChannel, QString::fromUtf8(failure.what()));
    }
    emit changed();
}

QCoro::Task<void> SyncTab::requestFocus() {
    _focus.requestFocus();
    co_return;
}

// The flag is lowered first so that waiting coroutines stop when they resume. The view is deleted
// before the controller is disposed, because its editor points to that controller.
void SyncTab::dispose() {
    if (_disposed) return;
    _disposed = true;
    *_alive = false;
    _clean();
    _unhook();
    delete _body.data();
    if (_controller) _controller->dispose();
    ATab::dispose();
}

// _body turns null when the widget is destroyed elsewhere, and the next call then builds a new
// view.
QWidget *SyncTab::build() {
    if (!_body) _body = new SyncTabView(*this);
    return _body.data();
}

std::optional<QIcon> SyncTab::icon() const { return veltraui::glyphIcon(0xE74C, veltraui::theme().textPrimary); }

std::optional<QString> SyncTab::status() const {
    return _hasError ? t().features.sync.syncErr : t().features.sync.syncOk;
}

std::optional<QColor> SyncTab::backgroundColor() const {
    return QColor::fromRgba(veltraui::theme().dark ? 0xFF136060u : 0xFF69BDC8u);
}

}  // namespace veltra_edit::sync
