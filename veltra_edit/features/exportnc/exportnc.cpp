/*
 * Takes a program from an editor tab to a machine's file and back. An export asks for machine and
 * path, copies the document's lines on the UI thread, then has a worker format, encode and write
 * them; when the encoding cannot hold a character, the user is asked and the finished text goes
 * through the worker again as UTF-8. Progress and cancel travel through one shared pair of
 * atomics, which the dialog polls and the worker updates. An import opens the file, puts a second
 * tab on the same document, and rewrites it in place when the machine asks for it. Each question
 * to the user goes through a hook.
 */
#include "veltra_edit/features/exportnc/exportnc.h"

#include "code_editor/controllers/editor_controller.h"
#include "veltra_edit/core/services/worker.h"
#include "veltra_edit/core/tabs/editor_tab.h"
#include "veltra_edit/core/tabs/tab_manager.h"
#include "veltra_edit/features/exportnc/dialogs/export_dialog.h"
#include "veltra_edit/features/exportnc/export_conversion.h"
#include "veltra_edit/features/exportnc/settings/exportnc_settings.h"
#include "veltra_edit/features/format/document_rewrite.h"
#include "veltra_edit/features/format/format_feature.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltra_edit/service/settings/recent.h"
#include "veltra_edit/service/settings/settings_service.h"
#include "veltra_edit/ui/workbench/dialogs/editor_encoding_dialog.h"
#include "veltraui/dialogs/dialog_route.h"
#include "veltraui/icons/icons.h"
#include "veltraui/theme/theme.h"
#include "veltraui/toast/toast.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <spdlog/spdlog.h>

namespace veltra_edit::exportnc {

using code_editor::FileLine;
using code_editor::FileService;
using veltra_edit::FileManager;
using veltra_edit::i18n::t;

QString toString(ExportNCDialogType type) {
    switch (type) {
    case ExportNCDialogType::import: return QStringLiteral("ExportNCDialogType.import");
    // The enumerator ends in an underscore because export is a C++ keyword; the text leaves the
    // underscore out.
    case ExportNCDialogType::export_: return QStringLiteral("ExportNCDialogType.export");
    case ExportNCDialogType::machineConfig: return QStringLiteral("ExportNCDialogType.machineConfig");
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new enumerator is not handled.
    return {};
}

namespace {

// A slice of the line copy stays well under a frame.
constexpr qint64 _copySliceMs = 8;
// The clock is read only between batches, so a slice can overrun its limit by the time one batch
// takes.
constexpr int _copyBatch = 4096;

// Reads the theme on each call, so an icon has the text colour that was current when its menu was
// built.
QIcon _icon(char16_t glyph) { return veltraui::glyphIcon(glyph, veltraui::theme().textPrimary, 16); }

// Gets at the message by throwing the error again and catching it by type. The null test is needed
// because rethrowing a null exception_ptr is undefined; null and exceptions not derived from
// std::exception both give "unknown error".
std::string _what(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return e.what();
    } catch (...) {
    }
    return "unknown error";
}

// The progress of a running export, with the button that cancels it. The
// feature closes it through `close` when the work ends.
struct _ProgressState {
    // Held jointly by the dialog, the export coroutine and the worker's job, so it lives until the
    // last of them lets go.
    std::shared_ptr<ExportProgress> progress;
    // Empty until the dialog has been built, so a caller must test it first: a short export ends
    // without a dialog.
    std::function<void()> close;
    // Set when the work ends; a delay timer that fires afterwards then opens nothing.
    bool done = false;
};

// Shows the worker's progress by polling the atomic from a timer. The worker thus never touches a
// widget, which Qt allows only on the UI thread.
class _ProgressDialog : public veltraui::DialogWidget<std::monostate> {
public:
    explicit _ProgressDialog(std::shared_ptr<_ProgressState> state) : _state(std::move(state)) {}
    QWidget *build(Cancel cancel, Confirm) override {
        auto *content = new QWidget();
        content->setMinimumWidth(400);
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(new QLabel(t().features.exportnc.progress.converting));
        auto *bar = new QProgressBar();
        bar->setObjectName(QStringLiteral("exportProgress"));
        // The same scale as ExportProgress::permille, so the value goes into the bar unconverted.
        bar->setRange(0, 1000);
        bar->setTextVisible(false);
        column->addWidget(bar);
        auto progress = _state->progress;
        // A child of the bar: it is destroyed with the bar and cannot fire on a dead one. The
        // callback keeps its own reference to the progress.
        auto *timer = new QTimer(bar);
        QObject::connect(timer, &QTimer::timeout, bar, [bar, progress] { bar->setValue(progress->permille.load()); });
        timer->start(50);
        bar->setValue(progress->permille.load());
        auto *stop = veltraui::makeButton(t().base.buttons.cancel);
        stop->setObjectName(QStringLiteral("cancelExport"));
        QObject::connect(stop, &QPushButton::clicked, stop, [progress, cancel] {
            // Only a request: the copy loop and the worker look at the flag between their steps.
            // An export that is already replacing the file still finishes.
            progress->cancelled = true;
            cancel();
        });
        // The same callback as the button's, but without setting the cancelled flag: closing the
        // dialog at the end of the work does not count as a cancel by the user.
        _state->close = cancel;
        return veltraui::makeContentDialog(t().features.exportnc.dialogs.exportTitle, content, {stop}, 500);
    }

private:
    std::shared_ptr<_ProgressState> _state;
};

// The worker's answer: the text (kept for a second try in UTF-8), the
// line the encoding could not hold, or the failure.
struct _Converted {
    // Null when the conversion itself failed or was cancelled; still set when only the encoding or
    // the write failed.
    std::shared_ptr<const ExportedText> text;
    std::optional<int> unencodableLine;
    // True only after writeExport returned, and then text is set as well, which the final log line
    // of the export relies on.
    bool written = false;
    bool cancelled = false;
    std::exception_ptr error;
};

// All that the worker needs, handed over by value. Either lines or text is the input: the first
// pass converts lines, a second pass finds text set and never looks at lines.
struct _Job {
    std::shared_ptr<std::vector<FileLine>> lines;
    std::shared_ptr<const ExportedText> text;  // set: only encode and write
    MachineConfig machine;
    code_editor::FileEncoding encoding = code_editor::FileEncoding::system;
    QString path;
    // Not owned; it must outlive the worker's run.
    code_editor::FileSystem *fs = nullptr;
    std::shared_ptr<ExportProgress> progress;
};

// Runs on the worker and turns each exception into a field of the answer, so the caller tells the
// outcomes apart without a catch of its own.
_Converted _run(_Job job) {
    _Converted out;
    try {
        if (!job.text) {
            // Empties the vector that the caller's job also points to, which avoids a second copy
            // of a large program. The caller must not read those lines after starting the worker.
            auto lines = std::move(*job.lines);
            job.lines.reset();
            out.text = std::make_shared<const ExportedText>(exportText(std::move(lines), job.machine, job.progress.get()));
        } else {
            out.text = job.text;
        }
        EncodedExport bytes = encodeExport(*out.text, job.encoding);
        if (bytes.unencodableLine) {
            // Returns before the cancel check below, so cancelled stays false here even if the
            // user has cancelled; the caller therefore looks at the shared flag too.
            out.unencodableLine = bytes.unencodableLine;
            return out;
        }
        // The last point where a cancel takes effect. It also keeps a copy that was cut short by a
        // cancel from replacing the file.
        if (job.progress->cancelled) throw ExportCancelled();
        job.progress->permille = 850;
        writeExport(job.path, bytes.bytes, *job.fs);
        job.progress->permille = 1000;
        out.written = true;
    } catch (const ExportCancelled &) {
        out.cancelled = true;
    } catch (...) {
        out.error = std::current_exception();
    }
    return out;
}

// A copy of every line of the document, made a slice per event-loop turn so
// that a large program never stalls the window; made again when the text
// changes meanwhile (the copy would mix two versions). A cancel stops it
// (the lines copied so far are then of no use).
QCoro::Task<std::shared_ptr<std::vector<FileLine>>> _copyLines(std::shared_ptr<FileService> doc,
                                                              std::shared_ptr<ExportProgress> progress) {
    // Shared with the listener, which holds its own reference to the flag.
    auto changed = std::make_shared<bool>(false);
    const auto handle = doc->textManager().addTextChangeListener(
        [changed](code_editor::TextOp, const code_editor::Position &, const code_editor::Position &,
                  const std::optional<QString> &) { *changed = true; });
    auto lines = std::make_shared<std::vector<FileLine>>();
    for (;;) {
        *changed = false;
        // Starts over from the first line; clear keeps the capacity, so a restart seldom allocates
        // again.
        lines->clear();
        const int count = doc->textManager().lineCount();
        lines->reserve(std::size_t(count));
        int copied = 0;
        QElapsedTimer slice;
        slice.start();
        while (copied < count && !*changed && !progress->cancelled) {
            const int to = std::min(count, copied + _copyBatch);
            // Takes the lines from copied up to, not including, to. With 10000 lines the batches
            // are 0 to 4096, 4096 to 8192 and 8192 to 10000.
            doc->textManager().getLines(copied, to).forEach([&](int, const FileLine &l) { lines->push_back(l); });
            copied = to;
            // No wait follows the last batch: the loop ends in the same turn, so no edit can slip
            // in between the last line copied and the check of the flag.
            if (copied < count && slice.elapsed() >= _copySliceMs) {
                // Hands control to the event loop. Edits and a click on cancel arrive during this
                // wait, and the loop condition sees them before the next batch is read.
                co_await QCoro::sleepFor(std::chrono::milliseconds(0));
                slice.restart();
            }
        }
        // Leaves with a complete copy or on a cancel; otherwise the text changed and the copy
        // starts again. An empty document skips the inner loop and gives an empty vector.
        if (!*changed || progress->cancelled) break;
    }
    doc->textManager().removeTextChangeListener(handle);
    co_return lines;
}

}  // namespace

// Leaves fileSystem, tabs and files null; the constructor fills in the first, the other two are
// looked up when used.
ExportNCFeature::Hooks ExportNCFeature::Hooks::defaults() {
    Hooks h;
    h.chooseMachine = [](ExportNCDialogType type) { return showMachineChoice(type == ExportNCDialogType::import); };
    h.savePicker = [](veltra_edit::SaveRequest r) { return FileManager::instance().saveRequest(std::move(r)); };
    h.openPicker = [](veltra_edit::OpenRequest r) { return FileManager::instance().openRequest(std::move(r)); };
    h.encodingDialog = [](int line, QString encoding) {
        return veltra_edit::showEditorEncodingDialog(line, std::move(encoding));
    };
    h.showError = [](QString title, std::exception_ptr error) -> QCoro::Task<void> {
        veltraui::ErrorDialogOptions options;
        options.title = title;
        auto shown = veltraui::showErrorDialog(veltraui::ErrorValue::fromException(error), options);
        co_await std::move(shown);
    };
    h.exported = [](QString path) {
        veltraui::showSuccessToast(t().features.exportnc.toasts.exported(QDir::toNativeSeparators(path)));
    };
    return h;
}

ExportNCFeature::ExportNCFeature() : ExportNCFeature(Hooks::defaults()) {}

// After this fileSystem is never null, so the worker's job can use it unchecked. Of the function
// hooks only showError and exported may be empty: the others are called without a test, and an
// empty std::function throws.
ExportNCFeature::ExportNCFeature(Hooks hooks) : _hooks(std::move(hooks)) {
    if (!_hooks.fileSystem) _hooks.fileSystem = &code_editor::localFileSystem();
}

void ExportNCFeature::init() {
    notifySettingsListener();
    notifyMenuListener();
}

veltra_edit::TabManager &ExportNCFeature::_tabs() const {
    return _hooks.tabs ? *_hooks.tabs : veltra_edit::TabManager::instance();
}

// Null when no tab is active, when the active tab is not an editor tab, or when it is split into
// several panes.
code_editor::Controller *ExportNCFeature::_exportablePane() const {
    auto *tab = dynamic_cast<veltra_edit::EditorTab *>(_tabs().activeTabOrNull());
    if (!tab) return nullptr;
    const auto panes = tab->controller().controllers();
    return panes.size() == 1 ? panes.front() : nullptr;
}

veltra_edit::MenuList ExportNCFeature::menuTools() const {
    // The menu is built in a const method, but its actions start non-const coroutines. They hold a
    // plain pointer, so the feature must outlive the menu.
    auto *self = const_cast<ExportNCFeature *>(this);
    const auto &tt = t();
    std::vector<code_editor::MenuDataPtr> entries{
        std::make_shared<code_editor::ActionMenuData>(
            tt.base.buttons.import, [self] { veltraui::runDetached(self->importnc(), "NC import"); }, true,
            _icon(veltraui::glyph::folder)),
        std::make_shared<code_editor::ActionMenuData>(
            tt.base.buttons.export_, [self] { veltraui::runDetached(self->exportnc(), "NC export"); },
            _exportablePane() != nullptr, _icon(veltraui::glyph::save)),
    };
    return {std::make_shared<code_editor::GroupMenuData>(tt.features.exportnc.title, std::move(entries), true,
                                                         _icon(exportNCGlyph()))};
}

veltraui::SettingsPage *ExportNCFeature::settingsPage() const {
    return new ExportNCSettings(veltra_edit::settings::SettingsService::instance());
}

QCoro::Task<void> ExportNCFeature::exportnc() {
    // Asked again although the menu entry is disabled without such a pane: the active tab may have
    // changed since the menu was built.
    code_editor::Controller *pane = _exportablePane();
    if (!pane) co_return;
    QPointer<veltraui::ATab> tab = _tabs().activeTabOrNull();
    // Document, title and extension are fetched before the first wait. The user may close the tab
    // while a dialog is open; the shared pointer keeps the document alive until the export is
    // done.
    const std::shared_ptr<FileService> document = pane->sharedFileService();
    const QString title = tab->title(), extension = tab->ext();
    Hooks hooks = _hooks;

    auto asked = hooks.chooseMachine(ExportNCDialogType::export_);
    const std::optional<MachineConfig> machine = co_await std::move(asked);
    if (!machine) co_return;

    const ExportFileName name = exportFileName(title, extension, *machine, t().base.files.allFiles);
    veltra_edit::SaveRequest request;
    request.fileName = name.fileName;
    request.filters = name.filters;
    request.initialDirectory = machine->folder;
    auto picking = hooks.savePicker(request);
    const std::optional<QString> path = co_await std::move(picking);
    if (!path) co_return;
    auto exporting = exportDocument(*machine, document, *path);
    co_await std::move(exporting);
}

QCoro::Task<ExportResult> ExportNCFeature::exportDocument(MachineConfig machine, std::shared_ptr<FileService> document,
                                                           QString path) {
    // A copy in the coroutine's own frame: from here on no member is read, whatever happens during
    // the waits.
    Hooks hooks = _hooks;
    auto state = std::make_shared<_ProgressState>();
    state->progress = std::make_shared<ExportProgress>();
    // The dialog only for an export that takes a while: a flash of it after
    // every small export would only distract.
    QPointer<QTimer> delay = new QTimer();
    delay->setSingleShot(true);
    // The timer deletes itself with deleteLater because it is still inside its own signal here.
    // The QPointer then turns null, which finish checks before it stops the timer.
    QObject::connect(delay, &QTimer::timeout, delay, [state, delay] {
        if (delay) delay->deleteLater();
        if (state->done) return;
        // The state is a parameter, not a capture: parameters are copied into the coroutine's
        // frame, while captures stay in this lambda object, which is gone when the timer callback
        // returns.
        auto show = [](std::shared_ptr<_ProgressState> state) -> QCoro::Task<void> {
            auto dialog = std::make_shared<_ProgressDialog>(state);
            auto shown = veltraui::showDialog<std::monostate>(dialog);
            co_await std::move(shown);
        };
        veltraui::runDetached(show(state), "NC export progress");
    });
    // Started before the copy, so the time spent copying counts towards the delay.
    delay->start(int(hooks.progressDelay.count()));
    auto finish = [state, delay] {
        state->done = true;
        if (state->close) state->close();
        if (!delay) return;
        delay->stop();
        delay->deleteLater();
    };

    auto copying = _copyLines(document, state->progress);
    _Job job;
    job.lines = co_await std::move(copying);
    job.machine = machine;
    job.encoding = machine.encoding;
    job.path = path;
    job.fs = hooks.fileSystem;
    job.progress = state->progress;
    // The job is passed as a copy; this one stays here for a possible second pass.
    QFuture<_Converted> first = veltra_edit::executeWorker(_run, job);
    _Converted result = co_await first;
    job.lines.reset();
    // A cancel wins over the encoding question: the user who has stopped the export is not asked
    // about UTF-8.
    if (result.unencodableLine && !state->progress->cancelled) {
        // Ends the progress display before the question, so no progress dialog comes up while the
        // user thinks. The second pass runs without one.
        finish();
        auto asking = hooks.encodingDialog(*result.unencodableLine + 1, machine.encoding.label());
        const bool utf8 = co_await std::move(asking);
        if (!utf8) co_return ExportResult::cancelled;
        // The text is already formatted and joined, so the second pass only encodes and writes it.
        job.text = result.text;
        job.encoding = code_editor::FileEncoding::utf8;
        QFuture<_Converted> second = veltra_edit::executeWorker(_run, job);
        result = co_await second;
    }
    finish();
    // A cancel that came while the file was being replaced is too late to
    // undo it: the file was written, and the user is told so.
    if (!result.written && (result.cancelled || state->progress->cancelled.load())) {
        spdlog::info("NC export to {} cancelled", path.toStdString());
        co_return ExportResult::cancelled;
    }
    if (!result.written) {
        spdlog::error("NC export to {} failed: {}", path.toStdString(), _what(result.error));
        if (hooks.showError) {
            auto shown = hooks.showError(t().features.exportnc.errors.writeFailed, result.error);
            co_await std::move(shown);
        }
        co_return ExportResult::failed;
    }
    spdlog::info("NC export of {} lines to {} for {}", result.text->sourceLines.size(), path.toStdString(),
                 machine.toString().toStdString());
    if (hooks.exported) hooks.exported(path);
    co_return ExportResult::written;
}

QCoro::Task<void> ExportNCFeature::importnc() {
    Hooks hooks = _hooks;
    auto asked = hooks.chooseMachine(ExportNCDialogType::import);
    const std::optional<MachineConfig> machine = co_await std::move(asked);
    if (!machine) co_return;
    veltra_edit::OpenRequest request;
    request.allowMultiple = false;
    request.filters = {{t().base.files.allFiles, {QStringLiteral("*")}}};
    request.initialDirectory = machine->folder;
    auto picking = hooks.openPicker(request);
    const std::optional<QStringList> files = co_await std::move(picking);
    // A dismissed picker gives no list; an empty list or one with several files is dropped the
    // same way.
    if (!files || files->size() != 1) co_return;
    auto importing = importFile(*machine, files->front());
    co_await std::move(importing);
}

QCoro::Task<void> ExportNCFeature::importFile(MachineConfig machine, QString path) {
    Hooks hooks = _hooks;
    // Both managers are resolved before the first wait, and the code after the waits uses these
    // references instead of the members.
    veltra_edit::TabManager &tabs = _tabs();
    FileManager &files = hooks.files ? *hooks.files : FileManager::instance();
    std::exception_ptr failure;
    try {
        auto opening = files.mustOpenEditableFile(path, false);
        code_editor::EditorController *opened = co_await std::move(opening);
        if (!opened || !opened->activeController()) throw std::runtime_error("failed to open editable file");
        const std::shared_ptr<FileService> document = opened->activeController()->sharedFileService();
        // The import tab shows the same document through a controller of its
        // own: each tab disposes only its own controller when it closes, so
        // the document lives as long as either tab shows it.
        veltra_edit::NewEditorOptions options;
        options.controller = code_editor::EditorController::singleSync(files.controllerParam(), document);
        // Cuts only the last extension: "part.01.nc" gives the title "part.01".
        options.title = QFileInfo(path).completeBaseName();
        auto making = files.newEditorTab(std::move(options));
        const QPointer<veltraui::ATab> importTab = co_await std::move(making);

        if (machine.importFormat) {
            const gtools::HumanFormatCfg cfg{.removeTrailingDot = false, .addLeadingZero = false};
            // Any tab that still shows the document after the waits: the
            // import tab, or the reading tab when a tab of the same title
            // was already open and was selected instead.
            veltra_edit::TabManager *manager = &tabs;
            FileManager *opener = &files;
            // Looks the pane up afresh on each call, by the identity of the document and not by
            // title, because tabs can close or be replaced during the waits. Null when no tab
            // shows the document any more.
            auto locate = [document, manager, opener]() -> code_editor::Controller * {
                const auto &views = opener->views();
                if (!views.editorController) return nullptr;
                for (veltraui::ATab *tab : manager->allTabs()) {
                    code_editor::EditorController *e = views.editorController(tab);
                    code_editor::Controller *p = e ? e->activeController() : nullptr;
                    if (p && p->sharedFileService() == document) return p;
                }
                return nullptr;
            };
            auto rewrite = [cfg](gtools::LineRange lines, const gtools::Slicing &how) {
                return veltra_edit::FormatFeature::readableLines(lines, cfg, how);
            };
            auto formatting = veltra_edit::format::rewriteDocument(locate, rewrite);
            const std::optional<QString> refused = co_await std::move(formatting);
            // A set value is the reason the rewrite was refused. Thrown here, it reaches the user
            // through the same error dialog as a failed open.
            if (refused) throw std::runtime_error(refused->toStdString());
            // The reading tab, replacing its loading tab meanwhile, took the
            // selection; the user asked for the import tab.
            if (importTab && tabs.activeTabOrNull() != importTab.data())
                if (const std::optional<veltra_edit::TabLocator> where = tabs.locate(importTab.data())) {
                    auto selecting = tabs.select(*where);
                    co_await std::move(selecting);
                }
        }
        // Comes after the rewrite, so that the edits of the formatting are covered too; it also
        // runs when importFormat is off. The document is shared, so the reading tab is affected as
        // well.
        document->textManager().resetHistory();
        document->textManager().forceTextChange();
        tabs.notifyListeners();
    } catch (...) {
        // Only stored here: C++ does not allow co_await inside a catch handler, and the error
        // dialog has to be awaited.
        failure = std::current_exception();
    }
    if (!failure) co_return;
    spdlog::error("NC import of {} failed: {}", path.toStdString(), _what(failure));
    if (hooks.showError) {
        auto shown = hooks.showError(t().features.exportnc.errors.importFailed, failure);
        co_await std::move(shown);
    }
}

}  // namespace veltra_edit::exportnc
