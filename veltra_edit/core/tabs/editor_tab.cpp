#include "veltra_edit/core/tabs/editor_tab.h"

#include "code_editor/file/unencodable_text.h"
#include "code_editor/file/file_service.h"
#include "code_editor/file/line_store.h"
#include "code_editor/file/text_manager.h"
#include "veltra_edit/core/services/worker.h"
#include "veltra_edit/service/pdf_export/pdf_export_dialog.h"
#include "veltra_edit/service/settings/settings_service.h"
#include "veltra_edit/ui/workbench/dialogs/editor_encoding_dialog.h"
#include "veltra_edit/ui/workbench/editor_tab_view.h"
#include "veltra_edit/ui/workbench/workbench_services.h"
#include "veltraui/dialogs/dialog_route.h"
#include "veltraui/icons/icons.h"

#include <QCoroFuture>
#include <QDir>
#include <QFileDialog>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFutureInterface>
#include <QFutureWatcher>
#include <QPalette>
#include <QTimer>

#include <spdlog/spdlog.h>

#include <typeinfo>

namespace veltra_edit {

// Resumes from the future, not from the dialog's signals: a dialog that
// deletes itself on close is gone before a queued signal could reach this
// coroutine, and one destroyed unfinished (its window closed with the
// application) never signals at all.
QCoro::Task<std::optional<QString>> defaultSaveRequest(QString fileName, std::optional<QString> initialDirectory) {
    QPointer<QFileDialog> dialog = new QFileDialog(nullptr, QString(), initialDirectory.value_or(QString()));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->selectFile(fileName);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto ended = std::make_shared<QFutureInterface<std::optional<QString>>>();
    ended->reportStarted();
    auto finish = [ended](std::optional<QString> chosen) {
        if (ended->isFinished()) return;
        ended->reportResult(chosen);
        ended->reportFinished();
    };
    // The choice is read while the dialog still exists.
    QObject::connect(dialog.data(), &QDialog::finished, dialog.data(), [d = dialog.data(), finish](int result) {
        const QStringList files = d->selectedFiles();
        if (result == QDialog::Accepted && !files.isEmpty()) finish(files.front());
        else finish(std::nullopt);
    });
    QObject::connect(dialog.data(), &QObject::destroyed, [finish] { finish(std::nullopt); });
    QFuture<std::optional<QString>> future = ended->future();
    const veltraui::FocusBookmark keys;
    dialog->open();
    co_await future;
    keys.restore();
    co_return future.result();
}

namespace {

QString _defaultNormalize(const QString &path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

std::shared_ptr<EditorTabEnvironment> _makeSharedEnvironment() {
    auto env = std::make_shared<EditorTabEnvironment>();
    env->saveDialog = [](QString title, std::optional<QString> path, bool several) {
        return showEditorSaveDialog(std::move(title), std::move(path), several);
    };
    env->reloadDialog = [](QString path) { return showEditorReloadDialog(std::move(path)); };
    env->reloadNotExistDialog = [](QString path) { return showEditorReloadNotExistDialog(std::move(path)); };
    env->errorDialog = [](std::exception_ptr failure) {
        return veltraui::showErrorDialog(veltraui::ErrorValue::fromException(failure));
    };
    env->encodingDialog = [](int line, QString encoding) {
        return showEditorEncodingDialog(line, std::move(encoding));
    };
    env->saveRequest = defaultSaveRequest;
    // Without a registered settings service (tests, the demo) the defaults
    // of the highlight settings apply and nothing is recorded.
    env->recentSave = [](QString path) -> QCoro::Task<void> {
        if (auto *s = settingsServiceOrNull()) {
            auto save = s->recentSave(path);
            co_await save;
        }
    };
    env->fileTypeForTitle = [](const QString &title) {
        const settings::Highlight defaults;
        auto *s = settingsServiceOrNull();
        const settings::Highlight &h = s ? s->preferences().highlight : defaults;
        return veltra_edit::fileTypeForTitle(title, h.association, h.defaultFileType);
    };
    env->normalizePath = _defaultNormalize;
    return env;
}

QString _pathOrDash(const std::optional<QString> &path) { return path.value_or(QStringLiteral("-")); }

// Documents from this many lines on are analysed on a worker, and after
// their first analysis only on request.
constexpr int _largeDocumentLines = 10000;

// Lines copied per check of the clock, and the UI time one slice may take.

}  // namespace

std::shared_ptr<EditorTabEnvironment> &EditorTabEnvironment::shared() {
    static std::shared_ptr<EditorTabEnvironment> env = _makeSharedEnvironment();
    return env;
}

EditorTab::EditorTab(std::unique_ptr<code_editor::EditorController> controller, QString id, QString title,
                     bool reorderable, double width, std::shared_ptr<const EditorTabEnvironment> environment)
    : ATab(std::move(id), reorderable, std::move(title), true, false, width),
      _env(std::move(environment)),
      _controller(std::move(controller)) {
    if (_env->fileTypeForTitle) _fileType = _env->fileTypeForTitle(this->title());
    _controllerHook = _controller->addListener([this] { _onControllerUpdate(); });
    doAnalysis();
}

EditorTab::~EditorTab() {
    if (!_disposed) dispose();
}

TabManager &EditorTab::_manager() const { return _env->tabManager ? *_env->tabManager : TabManager::instance(); }

code_editor::Controller *EditorTab::activePane() const { return _controller->activeController(); }

int EditorTab::controllerLength() const { return static_cast<int>(_controller->controllers().size()); }

QWidget *EditorTab::build() {
    if (!_body) _body = makeEditorTabView(*this);
    return _body.data();
}

std::optional<QIcon> EditorTab::icon() const {
    return veltraui::glyphIcon(veltraui::glyph::document, QPalette().color(QPalette::WindowText));
}

char16_t EditorTab::closeIcon() const { return needSave() ? veltraui::glyph::unsaved : veltraui::glyph::close; }

std::optional<QString> EditorTab::path() const {
    if (controllerLength() != 1) return std::nullopt;
    return activePane()->path();
}

QCoro::Task<void> EditorTab::requestFocus() {
    _editorFocus.requestFocus();
    auto alive = _alive;
    QTimer::singleShot(0, this, [this, alive] {
        if (*alive) _editorFocus.requestFocus();
    });
    co_return;
}

QCoro::Task<void> EditorTab::activate() {
    _editorFocus.requestFocus();
    auto base = ATab::activate();
    co_await base;
    _attachAnalysis();
    auto check = _checkFileChange();
    co_await check;
}

QCoro::Task<void> EditorTab::deactivate() {
    _editorFocus.setHasFocus(false);
    auto base = ATab::deactivate();
    co_await base;
    _detachAnalysis();
}

QCoro::Task<void> EditorTab::gotFocus() {
    auto alive = _alive;
    _editorFocus.requestFocus();
    auto check = _checkFileChange();
    co_await check;
    if (!*alive) co_return;
    auto base = ATab::gotFocus();
    co_await base;
}

void EditorTab::_attachAnalysis() {
    _detachAnalysis();
    _analysedPane = activePane();
    if (!_analysedPane) return;
    _analysisHook = _analysedPane->addAfterChangeListener([this] { doAnalysis(); });
}

void EditorTab::_detachAnalysis() {
    if (_analysedPane && _analysisHook) _analysedPane->removeAfterChangeListener(_analysisHook);
    _analysedPane = nullptr;
    _analysisHook = 0;
}

void EditorTab::_onControllerUpdate() {
    // Working in this tab's editor (in any strip or detached window) makes
    // it the active tab.
    _manager().setActive(this);
    emit changed();
}

bool EditorTab::needSave() const {
    const code_editor::Controller *pane = activePane();
    if (!pane) return false;
    const auto &fs = pane->fileService();
    return fs.hasChange() && fs.fileIO().state != code_editor::FileIOState::notWritable;
}

QCoro::Task<void> EditorTab::_checkFileChange() {
    code_editor::Controller *pane = activePane();
    // A tab selected only to be closed is not checked: the check itself
    // marks a file changed on disk as unsaved, and closing would then ask
    // to save a tab that nobody edited.
    if (!pane || _disposed || _manager().isClosingTabs()) co_return;
    auto alive = _alive;
    auto &fs = pane->fileService();
    const std::optional<QString> formerPath = fs.linkedPath();
    const code_editor::FileChanged change = fs.checkFileDiskChanged();
    if (change == code_editor::FileChanged::notExistAnymore) {
        auto notice = _env->reloadNotExistDialog(_pathOrDash(formerPath));
        co_await notice;
        if (*alive) emit changed();
    } else if (change == code_editor::FileChanged::changed) {
        auto ask = _env->reloadDialog(_pathOrDash(fs.linkedPath()));
        const EditorReloadAction action = co_await ask;
        // The pane may have gone with the tab while the dialog was open.
        if (!*alive || activePane() != pane) co_return;
        if (action == EditorReloadAction::reload) pane->fileService().reloadContent();
        pane->notifyListeners();
    }
}

PaneSaving EditorTab::_saving(code_editor::Controller *pane) {
    auto alive = _alive;
    PaneSaving saving;
    saving.env = _env;
    saving.present = [this, alive, pane] { return *alive && activePane() == pane; };
    saving.changed = [this, alive] {
        if (*alive) emit changed();
    };
    return saving;
}

QCoro::Task<bool> EditorTab::save() {
    code_editor::Controller *pane = activePane();
    if (!pane) co_return false;
    auto alive = _alive;
    auto &fs = pane->fileService();
    if (!fs.hasChange() && fs.linkedPath()) co_return true;
    if (!fs.linkedPath() || fs.fileIO().state != code_editor::FileIOState::writable) {
        auto as = saveAs();
        const bool saved = co_await as;
        co_return saved;
    }
    const PaneSaving saving = _saving(pane);
    auto writing = savePaneToPath(pane, saving);
    const bool saved = co_await writing;
    if (saved && *alive) emit changed();
    co_return saved;
}

QCoro::Task<bool> EditorTab::saveAs() {
    code_editor::Controller *pane = activePane();
    if (!pane) co_return false;
    auto alive = _alive;
    const QString suggested = pane->fileName().value_or(titleWithExt());
    const PaneSaving saving = _saving(pane);
    auto writing = savePaneAs(pane, suggested, saving);
    const PaneSavedAs written = co_await writing;
    if (written.path && *alive) {
        setTitle(QFileInfo(*written.path).fileName());
        setId(_env->normalizePath ? _env->normalizePath(*written.path) : *written.path);
    }
    co_return written.saved;
}

QCoro::Task<CloseActions> EditorTab::onClose(bool several, CloseActions action) {
    auto alive = _alive;
    switch (action) {
    case CloseActions::saveAll: {
        // A failed or refused save keeps this tab open and stops the run:
        // closing it would lose the changes the user asked to keep.
        auto s = save();
        const bool saved = co_await s;
        co_return saved ? CloseActions::saveAll : CloseActions::cancel;
    }
    case CloseActions::saveNone: co_return CloseActions::saveNone;
    case CloseActions::cancel: co_return CloseActions::cancel;
    case CloseActions::ok: break;
    }
    code_editor::Controller *pane = activePane();
    if (!pane) co_return CloseActions::ok;
    const auto &fs = pane->fileService();
    const auto state = fs.fileIO().state;
    if (!fs.hasChange() || state == code_editor::FileIOState::notWritable) co_return CloseActions::ok;

    std::optional<QString> shownPath;
    if (fs.linkedPath() && state == code_editor::FileIOState::writable) shownPath = fs.linkedPath();
    const bool hadPath = fs.linkedPath().has_value();
    auto ask = _env->saveDialog(title(), shownPath, several);
    const std::optional<EditorSaveAction> answer = co_await ask;
    if (!*alive || !answer) co_return CloseActions::cancel;
    switch (*answer) {
    case EditorSaveAction::dontSaveAll: co_return CloseActions::saveNone;
    case EditorSaveAction::dontSave: co_return CloseActions::ok;
    case EditorSaveAction::save: break;
    }
    bool saved = false;
    if (hadPath) {
        auto s = save();
        saved = co_await s;
    } else {
        auto s = saveAs();
        saved = co_await s;
    }
    co_return saved ? CloseActions::ok : CloseActions::cancel;
}

void EditorTab::dispose() {
    if (_disposed) return;
    _disposed = true;
    *_alive = false;
    _detachAnalysis();
    _stopWatchingPending();
    if (_controllerHook) _controller->removeListener(_controllerHook);
    _controllerHook = 0;
    if (_extra) _extra->tabDisposed();
    delete _body.data();
    _controller->dispose();
    ATab::dispose();
}

bool EditorTab::isDuplicable() const { return typeid(*this) == typeid(EditorTab); }

ATab *EditorTab::duplicate() {
    return new EditorTab(_controller->duplicate(), id(), title(), reorderable(), width(), _env);
}

void EditorTab::changeFileType(FileType type) {
    _fileType = type;
    emit changed();
}

void EditorTab::setExtra(std::shared_ptr<EditorTabExtraController> extra) {
    if (extra == _extra) return;
    _extra = std::move(extra);
    emit changed();
}

void EditorTab::doAnalysis(bool force) {
    code_editor::Controller *pane = activePane();
    if (!pane || _disposed) return;
    const bool large = pane->lineCount() >= _largeDocumentLines;
    // A large document keeps its last analysis, flagged outdated, which
    // keeps typing in it fast; a running analysis notices the change itself.
    if (large && !force && (_analyse || analysisPending())) {
        if (_analyse && !_analyse->outdated) {
            _analyse->outdated = true;
            emit changed();
        }
        return;
    }
    if (!_env->analyser) {
        _analyse = GCodeAnalyse{};
        emit changed();
        return;
    }
    if (large) {
        // A forced update while one runs: the running one is current unless
        // the text changes, and then it restarts by itself.
        if (!analysisPending()) _startBackgroundAnalysis(*pane);
        return;
    }
    _analyse = _env->analyser(pane->posSTART(), pane->document().getAllLines());
    emit changed();
}

void EditorTab::_startBackgroundAnalysis(code_editor::Controller &pane) {
    _pendingDocument = pane.sharedFileService();
    _pendingStale = false;
    _pendingWatch = _pendingDocument->textManager().addTextChangeListener(
        [this](code_editor::TextOp, const code_editor::Position &, const code_editor::Position &,
               const std::optional<QString> &) { _pendingStale = true; });
    _copying = true;
    // The copy starts after the current event (the tab is usually being
    // built), so the first frame of the new tab comes first.
    QTimer::singleShot(0, this, [this] { _copyStep(); });
}

void EditorTab::_copyStep() {
    if (!_copying || !_pendingDocument || _disposed) return;
    const code_editor::TextManager &document = _pendingDocument->textManager();
    _pendingStale = false;
    // A frozen snapshot shares the lines' storage: no line is copied, and the
    // document stays editable while the worker reads (a changed block is
    // copied then, by the document).
    std::shared_ptr<const code_editor::LineStore> lines = document.snapshot();
    _copying = false;

    struct Job {
        std::function<GCodeAnalyse(std::int64_t, const code_editor::LinesView &)> analyser;
        std::shared_ptr<const code_editor::LineStore> lines;
        std::int64_t start;
    };
    Job job{_env->analyser, std::move(lines), document.posSTART()};
    // A failing analysis leaves the tab without one, as before it ran; the
    // error is logged rather than carried into the event loop.
    QFuture<std::optional<GCodeAnalyse>> future = executeWorker(
        [](Job j) -> std::optional<GCodeAnalyse> {
            try {
                return j.analyser(j.start, code_editor::LinesView(j.lines.get(), 0, j.lines->size()));
            } catch (const std::exception &e) {
                spdlog::error("G-code analysis: {}", e.what());
            } catch (...) {
                spdlog::error("G-code analysis: unknown failure");
            }
            return std::nullopt;
        },
        std::move(job));
    // The watcher is the tab's child: its signal arrives on the UI thread,
    // and never once the tab is gone. (QFuture::then with a context asserts
    // in Qt 6.4 when the context dies first.)
    auto *watcher = new QFutureWatcher<std::optional<GCodeAnalyse>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        _onBackgroundAnalysis(watcher->future().result());
    });
    watcher->setFuture(future);
}

void EditorTab::_stopWatchingPending() {
    if (_pendingDocument) _pendingDocument->textManager().removeTextChangeListener(_pendingWatch);
    _pendingDocument.reset();
    _pendingWatch = 0;
    _copying = false;
}

void EditorTab::_onBackgroundAnalysis(std::optional<GCodeAnalyse> result) {
    if (!_pendingDocument) return;  // disposed meanwhile
    const bool current = !_pendingStale && activePane() && activePane()->sharedFileService() == _pendingDocument;
    _stopWatchingPending();
    if (_disposed) return;
    if (!current) {
        // Over a text that is gone: analyse what is there now.
        doAnalysis(true);
        return;
    }
    if (!result) return;
    _analyse = std::move(*result);
    emit changed();
}

int EditorTab::_cursorLine() const {
    const code_editor::Controller *pane = activePane();
    return pane ? pane->cursor().position().line() : 0;
}

const GCodeProgram *EditorTab::currentProgram() const {
    if (!_analyse) return nullptr;
    const int line = _cursorLine();
    const GCodeProgram *found = nullptr;
    for (const GCodeProgram &p : _analyse->programs)
        if (p.start <= line) found = &p;
    return found;
}

const GCodeProgram *EditorTab::nextProgram() const {
    if (!_analyse) return nullptr;
    const int line = _cursorLine();
    for (const GCodeProgram &p : _analyse->programs)
        if (p.start > line) return &p;
    return nullptr;
}

const GCodeTool *EditorTab::currentTool() const {
    const GCodeProgram *program = currentProgram();
    if (!program || !program->data) return nullptr;
    const int line = _cursorLine();
    const GCodeTool *found = nullptr;
    for (const GCodeTool &t : program->data->tools)
        if (t.line <= line) found = &t;
    return found;
}

const GCodeTool *EditorTab::nextTool() const {
    const int line = _cursorLine();
    if (const GCodeProgram *program = currentProgram(); program && program->data) {
        for (const GCodeTool &t : program->data->tools)
            if (t.line > line) return &t;
    }
    const GCodeProgram *next = nextProgram();
    if (next && next->data && !next->data->tools.empty()) return &next->data->tools.front();
    return nullptr;
}

bool isExactlyEditorTab(const ATab *tab) { return tab && typeid(*tab) == typeid(EditorTab); }

EditorTab *activeEditorTab(const TabManager &manager) {
    ATab *tab = manager.activeTabOrNull();
    return isExactlyEditorTab(tab) ? static_cast<EditorTab *>(tab) : nullptr;
}

QCoro::Task<void> EditorTab::exportToPdf() {
    code_editor::Controller *pane = activePane();
    if (!pane) co_return;
    // The export colours on a worker, so it gets a light highlighter of its
    // own rather than the one the view paints with.
    std::unique_ptr<const code_editor::Highlighter> highlighter = _fileType.createHighlighter(false);
    const QString name = QFileInfo(title()).completeBaseName();
    auto shown = showPdfExportDialog(*pane, std::move(highlighter), name);
    co_await std::move(shown);
}

}  // namespace veltra_edit
