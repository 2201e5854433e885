/*
 * Splits the active editor tab's document into one tab or one file for each program its analysis
 * found. The menu entry opens a dialog over a SplitProgramsViewModel: the inputs call the model's
 * setters, and the model reports each change through onChanged, on which the dialog redraws. The
 * split button awaits onSplit, which checks the folder, raises the busy flag, then opens tabs or
 * writes files and turns exceptions into the error text. Tabs, pickers and file opening are
 * reached through SplitProgramHooks, whose gaps are filled partly in the SplitProgram constructor
 * and partly where they are used.
 */
#include "veltra_edit/features/split_program/split_program_feature.h"

#include "veltra_edit/core/tabs/editor_tab.h"
#include "gtools/program_file_name.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltra_edit/service/settings/settings_service.h"
#include "veltraui/dialogs/dialog_route.h"
#include "veltraui/dialogs/dialogs.h"
#include "veltraui/icons/icons.h"
#include "veltraui/inputs/inputs.h"
#include "veltraui/theme/theme.h"
#include "veltraui/toast/toast.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QListWidget>
#include <QPushButton>
#include <QPointer>
#include <QResizeEvent>
#include <QSaveFile>
#include <QTimer>
#include <QVBoxLayout>

#include <spdlog/spdlog.h>

namespace veltra_edit {

using gtools::GCodeProgram;

namespace {

// Copies the lines from start up to, but not including, end. With 5 lines in the pane, a program
// at 3 to 9 is read as 3 to 5, and one at 7 to 9 as the empty range 5 to 5.
std::vector<code_editor::FileLine> _lines(const code_editor::Controller &pane, const GCodeProgram &p) {
    // Bounds of an outdated analysis stay inside the document.
    const int count = pane.lineCount();
    const int start = int(std::clamp<std::int64_t>(p.start, 0, count));
    // The lower bound is the clamped start, so end never comes before it, and start is at most
    // count, as std::clamp requires.
    const int end = int(std::clamp<std::int64_t>(p.end, start, count));
    std::vector<code_editor::FileLine> out;
    pane.getLines(start, end).forEach([&out](int, const code_editor::FileLine &l) { out.push_back(l); });
    return out;
}

// Used when no confirmOverwrite hook is set. The paths are taken by value because the coroutine
// frame then owns them while the dialog is open.
QCoro::Task<bool> _confirmOverwriteDialog(QStringList paths) {
    const auto &t = i18n::t().features.splitPrograms;
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    auto *message = new QLabel(t.overwriteDialog.message);
    message->setWordWrap(true);
    col->addWidget(message);
    if (paths.isEmpty()) {
        col->addWidget(new QLabel(t.overwriteDialog.noFiles));
    } else {
        auto *list = new QListWidget;
        // The cap makes a long list scroll instead of stretching the dialog.
        list->setMaximumHeight(220);
        for (const QString &p : paths) {
            const QFileInfo info(p);
            // Giving the list as parent also adds the item to it. The file name stands on the
            // first row and its folder on the second.
            auto *item = new QListWidgetItem(veltraui::glyphIcon(veltraui::glyph::document, veltraui::theme().textPrimary),
                                             info.fileName() + QLatin1Char('\n') + info.absolutePath(), list);
            item->setToolTip(p);
        }
        col->addWidget(list);
    }
    auto *count = new QLabel(t.fileCount(int(paths.size())));
    count->setStyleSheet(QStringLiteral("color: %1;").arg(veltraui::theme().textSecondary.name()));
    col->addWidget(count);
    veltraui::ConfirmWidgetOptions o;
    // A click outside must not count as an answer about replacing files.
    o.dismissible = false;
    o.mainButtonText = t.overwriteDialog.rewrite;
    auto shown = veltraui::showConfirmWidgetDialog(body, t.overwriteDialog.title, o);
    const bool yes = co_await std::move(shown);
    co_return yes;
}

// The body of the split dialog. Its toggle switches act on release and let
// the press through; in a dialog that a click outside dismisses, that press
// would reach the barrier and close the dialog, so the body keeps it.
class _PressSink : public QWidget {
protected:
    // Qt does not pass an accepted mouse event on to the parent widget.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
};


// The split dialog over a model that outlives it (the feature holds it
// until the dialog's route is gone).
class SplitProgramDialog : public veltraui::DialogWidget<std::monostate> {
public:
    explicit SplitProgramDialog(std::shared_ptr<SplitProgramsViewModel> model) : _model(std::move(model)) {}

    // Builds the widgets once; after that refresh alone brings them in line with the model. The
    // callbacks capture the model handle and widget pointers, not the dialog object.
    QWidget *build(Cancel cancel, Confirm confirm) override {
        const auto &t = i18n::t();
        const auto &s = t.features.splitPrograms;
        auto model = _model;
        auto *body = new _PressSink;
        body->setMinimumWidth(420);
        auto *col = new QVBoxLayout(body);
        col->setContentsMargins(0, 0, 0, 0);
        auto *autoSave = new veltraui::BoolInput(s.autoSave, model->autoSave(), [model](bool on) { model->setAutoSave(on); });
        auto *openSaved = new veltraui::BoolInput(s.openSaved, model->openSaved(), [model](bool on) { model->setOpenSaved(on); });
        // Nothing is read back here: a chosen folder goes through setFolder, whose notification
        // updates the label.
        auto *browse = new veltraui::ButtonInput(s.destination, nullptr, t.base.buttons.browse, nullptr, [model] {
            veltraui::runDetached(model->pickFolder(), "split folder picker");
        });
        auto *folder = new QLabel;
        folder->setWordWrap(true);
        auto *hint = new QLabel;
        hint->setWordWrap(true);
        // A fixed place for the error bar, so that the bar can come and go without disturbing the
        // order of the other rows.
        auto *errorHost = new QWidget;
        auto *errorLayout = new QVBoxLayout(errorHost);
        errorLayout->setContentsMargins(0, 0, 0, 0);
        for (QWidget *w : std::initializer_list<QWidget *>{autoSave, openSaved, browse, folder, hint, errorHost})
            col->addWidget(w);
        const QString dim = QStringLiteral("color: %1;").arg(veltraui::theme().textSecondary.name());
        folder->setStyleSheet(dim);
        hint->setStyleSheet(dim);

        auto *close = veltraui::makeButton(t.base.buttons.close);
        auto *split = veltraui::makeButton(s.buttons.split, QStringLiteral("filled"));
        split->setObjectName(QStringLiteral("split"));
        QObject::connect(close, &QPushButton::clicked, [cancel] { cancel(); });
        QPointer<QPushButton> splitGuard(split);
        QObject::connect(split, &QPushButton::clicked, [model, confirm] {
            // The coroutine takes the model and the callback as parameters, which are copied into
            // its frame. Captures would stay in the lambda object, which is gone once the click
            // handler returns, while the split may still be waiting.
            auto run = [](std::shared_ptr<SplitProgramsViewModel> m, Confirm done) -> QCoro::Task<void> {
                auto task = m->onSplit();
                const bool ok = co_await std::move(task);
                // A refused overwrite answers false, and a failed write also leaves an error; in
                // both cases the dialog stays open for another try.
                if (ok && !m->error() && !m->busy()) done(std::monostate{});
            };
            veltraui::runDetached(run(model, confirm), "split programs");
        });
        // errorText remembers the message now on display. It is shared because the local refresh
        // and the copy inside onChanged must see the same value.
        auto refresh = [=, errorText = std::make_shared<QString>()] {
            openSaved->setVisible(model->autoSave());
            // Read back from the model, since turning saving off also clears this choice there.
            openSaved->setValue(model->openSaved());
            autoSave->setValue(model->autoSave());
            // The folder matters only when files are written.
            browse->button()->setEnabled(model->autoSave());
            folder->setText(model->folder().isEmpty() ? s.noFolderSelected : model->folder());
            hint->setText(model->autoSave() ? s.autoSaveHint : s.openOnlyHint);
            const QString err = model->error().value_or(QString());
            // The bar is rebuilt only when the message differs, so other changes leave it in
            // place.
            if (err != *errorText) {
                *errorText = err;
                // takeAt hands the item over to the caller, and deleting a layout item does not
                // delete its widget, so both are deleted.
                while (QLayoutItem *item = errorLayout->takeAt(0)) {
                    delete item->widget();
                    delete item;
                }
                if (!err.isEmpty())
                    errorLayout->addWidget(new veltraui::InfoBar(veltraui::ToastSeverity::error, s.error.actionImpossible,
                                                                 err, false));
            }
            close->setEnabled(!model->busy());
            split->setEnabled(model->canSubmit());
            // Hidden rows, wrapped texts and the error bar change the height the body needs.
            veltraui::refitDialog(body);
        };
        // refresh holds raw widget pointers. The guard turns null when the body is destroyed, and
        // later notifications then do nothing.
        QPointer<QWidget> guard(body);
        model->onChanged = [guard, refresh] {
            if (guard) refresh();
        };
        // The model was filled before onChanged was set, so the first drawing has to be asked for.
        refresh();
        return veltraui::makeContentDialog(s.title, body, {close, split}, 500);
    }

private:
    std::shared_ptr<SplitProgramsViewModel> _model;
};

}  // namespace

// The line feed goes before each line but the first. Lines A and B give "A\nB"; A followed by an
// empty line gives "A\n", so a final line feed appears only when the last line is empty.
QByteArray programFileBytes(const std::vector<code_editor::FileLine> &lines) {
    QString text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) text += QLatin1Char('\n');
        if (!lines[i].isNullLine()) text += lines[i].content();
    }
    return text.toUtf8();
}

// ---- model ----------------------------------------------------------------------------

SplitProgramsViewModel::SplitProgramsViewModel(SplitProgramHooks hooks) : _hooks(std::move(hooks)) {}

// Looks the active tab up on each call and may return null, which callers have to check.
EditorTab *SplitProgramsViewModel::_tab() const {
    return activeEditorTab(_hooks.tabs ? *_hooks.tabs : TabManager::instance());
}

QString SplitProgramsViewModel::_initialDir() const { return _hooks.workingDir ? _hooks.workingDir() : QString(); }

void SplitProgramsViewModel::init() {
    ATab *tab = (_hooks.tabs ? *_hooks.tabs : TabManager::instance()).activeTabOrNull();
    const std::optional<QString> path = tab ? tab->path() : std::nullopt;
    // A tab showing /nc/part.anc gives /nc; a tab without a path, or no tab, gives the working
    // directory.
    _folder = path && !path->isEmpty() ? QFileInfo(*path).absolutePath() : _initialDir();
    _notify();
}

void SplitProgramsViewModel::setAutoSave(bool on) {
    _autoSave = on;
    // Opening saved files makes sense only when files are saved, so the choice does not survive
    // turning saving off.
    if (!on) _openSaved = false;
    _error.reset();
    _notify();
}

void SplitProgramsViewModel::setOpenSaved(bool on) {
    _openSaved = on;
    _error.reset();
    _notify();
}

// Takes any text, even an empty one; whether the folder exists is checked in onSplit. The old
// error is dropped because it may have been about the previous folder.
void SplitProgramsViewModel::setFolder(QString folder) {
    _folder = std::move(folder);
    _error.reset();
    _notify();
}

// Starts in the current folder, or in the working directory while there is none. A cancelled
// picker leaves folder and error as they were and sends no notification.
QCoro::Task<void> SplitProgramsViewModel::pickFolder() {
    if (!_hooks.pickFolder) co_return;
    auto picked = _hooks.pickFolder(_folder.isEmpty() ? _initialDir() : _folder);
    const std::optional<QString> chosen = co_await std::move(picked);
    if (chosen) setFolder(*chosen);
}

// The source pane's path goes in along with the program number: for /nc/part.anc, O1 becomes
// O1.anc and :12 becomes _12.anc in the chosen folder.
QString SplitProgramsViewModel::_targetPath(const GCodeProgram &p) const {
    EditorTab *tab = _tab();
    code_editor::Controller *pane = tab ? tab->activePane() : nullptr;
    return gtools::programFilePath(_folder, p.number, pane ? pane->path() : std::nullopt);
}

// The folder checks come first and return before the busy flag is raised, so they need no
// clean-up. Once it is raised, the normal path and a caught std::exception both reach the lines
// that lower it.
QCoro::Task<bool> SplitProgramsViewModel::onSplit() {
    const auto &t = i18n::t().features.splitPrograms;
    if (_autoSave) {
        if (_folder.isEmpty()) {
            _error = t.error.selectFolder;
            _notify();
            co_return false;
        }
        // Also refuses a path that exists but is a plain file.
        if (!QFileInfo(_folder).isDir()) {
            _error = t.error.missingFolder(_folder);
            _notify();
            co_return false;
        }
    }
    // An error left from an earlier try would keep the dialog open after a successful split.
    _error.reset();
    _busy = true;
    _notify();
    bool answer = true;
    try {
        if (_autoSave) {
            auto saved = _savePrograms();
            answer = co_await std::move(saved);
        } else {
            // Only starts the tabs; each opens in a detached task, so the answer stays true
            // without waiting for them.
            _openProgramsInEditor();
        }
    } catch (const std::exception &e) {
        // _savePrograms reports failed writes by throwing, with one line of text per file.
        _error = QString::fromUtf8(e.what());
        answer = false;
    }
    // Lowered before the return, because the dialog closes only if the model is no longer busy
    // when the answer arrives.
    _busy = false;
    _notify();
    co_return answer;
}

void SplitProgramsViewModel::_openProgramsInEditor() {
    EditorTab *tab = _tab();
    if (!tab || !tab->analyse() || !tab->activePane() || !_hooks.newEditorTab) return;
    code_editor::Controller *pane = tab->activePane();
    for (const GCodeProgram &p : tab->analyse()->programs) {
        NewEditorOptions o;
        // A title may keep characters that a file name may not: program :12 from part.anc is
        // titled ":12.anc".
        o.title = p.number + pane->fileExtension().value_or(QString());
        o.lines = _lines(*pane, p);
        o.fileIO = pane->fileService().fileIO();
        veltraui::runDetached(
            [](std::function<QCoro::Task<ATab *>(NewEditorOptions)> open, NewEditorOptions options) -> QCoro::Task<void> {
                // The hook is a parameter and so lives in this frame. If it is itself a coroutine
                // lambda, its captures stay alive until it has finished.
                auto opened = open(std::move(options));
                co_await std::move(opened);
            }(_hooks.newEditorTab, std::move(o)),
            "open split program");
    }
}

// Answers true when there is nothing to save or all files were written, and false when the user
// refused or the tab went away meanwhile. Failed writes are collected and thrown at the end.
QCoro::Task<bool> SplitProgramsViewModel::_savePrograms() {
    EditorTab *tab = _tab();
    if (!tab || !tab->analyse() || !tab->activePane() || tab->analyse()->programs.empty()) co_return true;
    // A copy, because the tab's analysis may be replaced while the overwrite question is open.
    const std::vector<GCodeProgram> programs = tab->analyse()->programs;
    QPointer<EditorTab> guard(tab);

    // All conflicts are gathered before the first write, so the user is asked once and a refusal
    // leaves the folder untouched.
    QStringList existing;
    for (const GCodeProgram &p : programs) {
        const QString path = _targetPath(p);
        if (QFileInfo::exists(path)) existing << path;
    }
    if (!existing.isEmpty()) {
        auto asked = _hooks.confirmOverwrite ? _hooks.confirmOverwrite(existing) : _confirmOverwriteDialog(existing);
        const bool yes = co_await std::move(asked);
        if (!yes) {
            _notify();
            co_return false;
        }
    }
    // The tab may have been closed during the question, and its active pane may have changed, so
    // the pane is fetched only now.
    if (!guard || !guard->activePane()) co_return false;
    code_editor::Controller *pane = guard->activePane();

    // In document order, so that of two programs mapping to one name the
    // later one stays; a failure does not stop the others.
    QStringList failures;
    QStringList written;
    for (const GCodeProgram &p : programs) {
        const QString path = _targetPath(p);
        // A save file writes through a link to its target, which may lie
        // anywhere the user can write: a link planted under a program's
        // name is removed, so that the program gets a file of its own.
        if (QFileInfo(path).isSymLink()) {
            // QFile::remove deletes the link itself and not the file it points to.
            QFile link(path);
            if (!link.remove()) {
                failures << QDir::toNativeSeparators(path) + QStringLiteral(": ") + link.errorString();
                spdlog::error("split: cannot replace the link {}: {}", path.toStdString(),
                              link.errorString().toStdString());
                continue;
            }
        }
        // QSaveFile writes to a temporary file and puts it in place on commit, so a failure before
        // that leaves an existing file as it was.
        QSaveFile file(path);
        const QByteArray bytes = programFileBytes(_lines(*pane, p));
        // The order counts: commit is reached only after the file opened and took every byte.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
            failures << QDir::toNativeSeparators(path) + QStringLiteral(": ") + file.errorString();
            spdlog::error("split: cannot write {}: {}", path.toStdString(), file.errorString().toStdString());
            continue;
        }
        written << path;
    }
    // Comes before the throw, so files that were written open even when others failed.
    if (_openSaved && _hooks.openFile)
        for (const QString &path : written)
            veltraui::runDetached(
                [](std::function<QCoro::Task<bool>(QString)> open, QString p) -> QCoro::Task<void> {
                    auto opened = open(std::move(p));
                    co_await std::move(opened);
                }(_hooks.openFile, path),
                "open split file");
    if (!failures.isEmpty()) throw std::runtime_error(failures.join(QLatin1Char('\n')).toStdString());
    co_return true;
}

// ---- feature --------------------------------------------------------------------------

SplitProgram::SplitProgram() : SplitProgram(SplitProgramHooks{}) {}

// Fills only the hooks left empty, so a caller can replace them one by one. tabs and
// confirmOverwrite may stay empty, since their defaults are chosen at the point of use. The
// defaults look up the shared services when called, not here.
SplitProgram::SplitProgram(SplitProgramHooks hooks) : _hooks(std::move(hooks)) {
    if (!_hooks.newEditorTab)
        _hooks.newEditorTab = [](NewEditorOptions o) { return FileManager::instance().newEditorTab(std::move(o)); };
    if (!_hooks.openFile) _hooks.openFile = [](QString path) { return FileManager::instance().openFile(path); };
    if (!_hooks.pickFolder)
        _hooks.pickFolder = [](QString start) { return FileManager::instance().pickFolder(std::move(start)); };
    if (!_hooks.workingDir)
        _hooks.workingDir = [] {
            return settings::SettingsService::instance().preferences().workingDir.value_or(QString());
        };
    if (!_hooks.showDialog)
        _hooks.showDialog = [](SplitProgramsViewModel &model) -> QCoro::Task<void> {
            // The dialog keeps its own handle on the model's state through
            // this shared copy of the hooks' model.
            std::shared_ptr<SplitProgramsViewModel> held(&model, [](SplitProgramsViewModel *) {});
            auto dialog = std::make_shared<SplitProgramDialog>(held);
            veltraui::DialogOptions o;
            o.dismissible = true;
            auto shown = veltraui::showDialog<std::monostate>(dialog, o);
            co_await std::move(shown);
            // The dialog's route is gone by now, so the redraw callback and the widget pointers it
            // holds are dropped.
            model.onChanged = nullptr;
        };
}

TabManager &SplitProgram::_tabs() const { return _hooks.tabs ? *_hooks.tabs : TabManager::instance(); }

MenuList SplitProgram::menuNC() const {
    const EditorTab *tab = activeEditorTab(_tabs());
    // One program would only give the same document again, so at least two are needed.
    const bool enabled = tab && tab->analyse() && tab->analyse()->programs.size() > 1;
    // The method is const but its action changes the feature. The entry keeps a plain pointer, so
    // the feature has to outlive it.
    auto *self = const_cast<SplitProgram *>(this);
    return {std::make_shared<code_editor::ActionMenuData>(
        i18n::t().features.splitPrograms.title,
        [self] { veltraui::runDetached(self->openSplitProgramDialog(), "split programs dialog"); }, enabled,
        veltraui::glyphIcon(veltraui::glyph::copy, veltraui::theme().textPrimary, 16))};
}

// The flag is raised before the first wait, so a second call made while the dialog is open returns
// at once.
QCoro::Task<void> SplitProgram::openSplitProgramDialog() {
    if (_dialogOpen) co_return;
    _dialogOpen = true;
    notifyMenuListener();
    // The model lives in this frame until the dialog is gone.
    SplitProgramsViewModel model(_hooks);
    // Must run before the dialog is built, as the first drawing shows the folder set here.
    model.init();
    auto shown = _hooks.showDialog(model);
    co_await std::move(shown);
    _dialogOpen = false;
    notifyMenuListener();
}

}  // namespace veltra_edit
