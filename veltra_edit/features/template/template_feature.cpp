/*
 * Connects the template language to the editor: menu entries, the library pane and opened template
 * files all end in a few coroutines that ask through a dialog and then act on the manager or open
 * a tab. For an insertion the dialog hands an evaluator to placeProgram or placeComponent, which
 * waits for the computed lines and puts them into a new editor or at the cursor. Menu and pane
 * callbacks start these coroutines detached and return at once. The manager's change listener, set
 * in init and removed in dispose, refreshes the pane and announces skipped files. The sink for
 * requests made by running templates is one static slot of the evaluator, set and cleared by the
 * same pair.
 */
#include "veltra_edit/features/template/template_feature.h"

#include "code_editor/file/file_service.h"
#include "veltra_edit/core/files/file_manager.h"
#include "veltra_edit/core/tabs/tab_manager.h"
#include "veltra_edit/service/settings/app_paths.h"
#include "templating/jinja/error.h"
#include "templating/template_evaluator.h"
#include "veltra_edit/features/template/template_dialogs.h"
#include "veltra_edit/features/template/template_panel.h"
#include "veltra_edit/features/template/template_tab.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltraui/dialogs/delete_confirm_dialog.h"
#include "veltraui/dialogs/dialogs.h"
#include "veltraui/icons/icons.h"
#include "veltraui/theme/theme.h"
#include "veltraui/toast/toast.h"

#include <QCursor>
#include <QMenu>
#include <QUuid>

#include <spdlog/spdlog.h>

namespace veltra_edit::templates {

using namespace templating;

using veltra_edit::FileManager;
using veltra_edit::MenuList;
using veltra_edit::i18n::t;

namespace {

code_editor::MenuDataPtr action(QString label, std::function<void()> run, std::optional<QIcon> icon = std::nullopt) {
    return std::make_shared<code_editor::ActionMenuData>(std::move(label), std::move(run), true, std::move(icon));
}

code_editor::MenuDataPtr group(std::vector<code_editor::MenuDataPtr> children) {
    return std::make_shared<code_editor::GroupMenuData>(t().features.template_.labels.templates, std::move(children));
}

// The colour is taken from the theme at the moment of the call, so the icon is built anew for each
// list of entries rather than kept.
QIcon templateIcon() {
    return veltraui::glyphIcon(veltraui::glyph::document, veltraui::theme().dark ? Qt::white : Qt::black, 16);
}

// Shows what a template asks for (msgInfo, toastError ...). Called on the UI
// thread: the evaluator posts the requests there.
void showUiRequest(const UiRequest &r) {
    // The two dialog kinds are started detached, so this function returns before the user has
    // answered and the UI thread is not held.
    switch (r.kind) {
    case UiRequest::Kind::msgInfo: veltraui::runDetached(veltraui::showInfoDialog(r.title, r.description), "template msgInfo"); break;
    case UiRequest::Kind::msgError: {
        veltraui::ErrorDialogOptions options;
        options.title = r.title;
        veltraui::runDetached(veltraui::showErrorDialog(veltraui::ErrorValue::fromText(r.description), options),
                              "template msgError");
        break;
    }
    case UiRequest::Kind::toastInfo: veltraui::showInfoToast(r.title, r.description); break;
    case UiRequest::Kind::toastWarning: veltraui::showWarningToast(r.title, r.description); break;
    case UiRequest::Kind::toastError: veltraui::showErrorToast(r.title, r.description); break;
    // Success is the one toast with a duration given here, ten seconds; the description follows it
    // as the third argument.
    case UiRequest::Kind::toastSuccess: veltraui::showSuccessToast(r.title, std::chrono::seconds(10), r.description); break;
    }
}

}  // namespace

// An empty directory selects the application's templates folder. The manager exists from here on,
// so manager() can be used before init, but this class starts the loading in init. The pane key
// gets a fresh UUID once per feature object and stays the same for each later rightPanel call.
TemplateFeature::TemplateFeature(QString templateDir)
    : _paneKey(QStringLiteral("pane-template-") + QUuid::createUuid().toString(QUuid::WithoutBraces)),
      _manager(std::make_unique<TemplateManager>(templateDir.isEmpty() ? settings::AppPaths::templatesFolder()
                                                                       : std::move(templateDir))) {}

// The panel is made without a parent, so it is deleted here unless a widget that adopted it has
// already done so; the QPointer is then null and the delete does nothing. The destructor body runs
// before the members go, so the panel, which holds a bare pointer to the manager, goes first.
TemplateFeature::~TemplateFeature() { delete _panel.data(); }

// The text from the last dot on must equal the extension exactly: "a.veltratl" passes, while
// "a.VELTRATL", "a.veltratl.bak" and a name without a dot do not.
bool TemplateFeature::isTemplateFile(const QString &path) {
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && path.mid(dot) == QLatin1String(".veltratl");
}

void TemplateFeature::init() {
    notifyRightPanelListener();
    // Registered before the load below starts, so that a change reported by the first load already
    // reaches the panel and the notice. The panel may not exist yet, as it is made on the first
    // rightPanel call.
    _managerListener = _manager->addListener([this] {
        if (_panel) _panel->refresh();
        notifyRightPanelListener();
        _noticeSkipped();
    });
    TemplateEvaluator::setUiSink(showUiRequest);
    // A failing first load reaches the application's handler through the log.
    veltraui::runDetached(_manager->load(), "template load");
}

void TemplateFeature::_noticeSkipped() {
    const std::vector<TemplateLoadError> &skipped = _manager->loadErrors();
    if (skipped == _noticed) return;
    // Stored before the test for empty, so that a clean load also clears the memory. A file that
    // fails at two reloads in a row is announced once; if it loads in between and fails again
    // later, it is announced again.
    _noticed = skipped;
    if (skipped.empty()) return;
    QStringList lines;
    for (const TemplateLoadError &e : skipped) lines << e.file + QStringLiteral(": ") + e.message;
    const QString title = t().features.template_.messages.skippedTemplates;
    if (_notice) _notice(title, lines.join(QLatin1Char('\n')));
    else veltraui::showWarningToast(title, lines.join(QLatin1Char('\n')));
}

void TemplateFeature::dispose() {
    notifyRightPanelListener();
    // The listener captures this, so it has to be gone before the feature is.
    _manager->removeListener(_managerListener);
    TemplateEvaluator::setUiSink({});
    Feature::dispose();
}

QCoro::Task<std::optional<veltra_edit::OnOpenResult>> TemplateFeature::onOpen(QString path) {
    // None means that this hook has no say in the path.
    if (!isTemplateFile(path)) co_return std::nullopt;
    veltraui::ConfirmOptions options;
    options.mainButtonText = t().base.buttons.yes;
    options.secondaryButtonText = t().base.buttons.no;
    auto asked = veltraui::showConfirmDialog(t().features.template_.dialogs.importTemplateQuestion, options);
    const bool yes = co_await std::move(asked);
    if (yes) {
        // importTemplate turns a standard exception into a toast, so after such a failure control
        // still comes back here and the result below is returned.
        auto importing = importTemplate(path);
        co_await std::move(importing);
    }
    // Never opened as text, imported or not.
    veltra_edit::OnOpenResult result;
    result.continueOpen = false;
    co_return result;
}

MenuList TemplateFeature::menuFile() const {
    // The menu getters are const but the commands they start are not, hence the cast. The
    // callbacks keep the bare pointer, so the feature must outlive the entries it hands out; the
    // same holds for the other menus and the pane.
    auto *self = const_cast<TemplateFeature *>(this);
    return {group({action(t().features.template_.buttons.newProgram,
                          [self] { veltraui::runDetached(self->createProgram(), "template new program"); })})};
}

MenuList TemplateFeature::menuNC() const {
    auto *self = const_cast<TemplateFeature *>(this);
    return {group({action(t().features.template_.buttons.insertATemplate,
                          [self] { veltraui::runDetached(self->insertTemplate(), "template insert"); })})};
}

MenuList TemplateFeature::menuTools() const {
    auto *self = const_cast<TemplateFeature *>(this);
    return {group({action(t().features.template_.buttons.newTemplateProgram,
                          [self] { veltraui::runDetached(self->createTemplate(TemplateType::program), "template create"); }),
                   action(t().features.template_.buttons.newTemplateComponent, [self] {
                       veltraui::runDetached(self->createTemplate(TemplateType::component), "template create");
                   })})};
}

MenuList TemplateFeature::newFileActions() const {
    auto *self = const_cast<TemplateFeature *>(this);
    return {action(
        t().features.template_.labels.programTemplate,
        [self] { veltraui::runDetached(self->createProgram(), "template new program"); }, templateIcon())};
}

MenuList TemplateFeature::editorContextMenu() const {
    auto *self = const_cast<TemplateFeature *>(this);
    return {action(t().features.template_.buttons.insertATemplate,
                   [self] { veltraui::runDetached(self->insertTemplate(), "template insert"); })};
}

std::vector<veltra_edit::Pane> TemplateFeature::rightPanel() const {
    auto *self = const_cast<TemplateFeature *>(this);
    // One panel serves all calls and is only refreshed later. If its parent widget destroyed it in
    // the meantime, the QPointer is null and a new one is made.
    if (!_panel) {
        _panel = new TemplatePanel(
            _manager.get(), [self](const Template &tpl) { veltraui::runDetached(self->editTemplate(tpl), "template edit"); },
            [self](const Template &tpl) { veltraui::runDetached(self->deleteTemplate(tpl), "template delete"); });
    } else {
        _panel->refresh();
    }
    veltra_edit::Pane pane;
    pane.key = _paneKey;
    pane.title = t().features.template_.labels.templateLibrary;
    pane.icon = veltraui::glyph::document;
    pane.content = _panel.data();
    pane.width = 300;
    pane.actions.push_back(veltra_edit::PaneAction{veltraui::glyph::add, [self] {
        // A popup menu, not exec(): no nested event loop.
        auto *menu = new QMenu();
        // The menu has no parent to free it, so it deletes itself when closed. Qt defers that
        // deletion to the event loop, so the handler of the chosen entry still runs.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        const auto &labels = t().features.template_.labels;
        QObject::connect(menu->addAction(labels.programSingular), &QAction::triggered, menu, [self] {
            veltraui::runDetached(self->createTemplate(TemplateType::program), "template create");
        });
        QObject::connect(menu->addAction(labels.componentSingular), &QAction::triggered, menu, [self] {
            veltraui::runDetached(self->createTemplate(TemplateType::component), "template create");
        });
        menu->popup(QCursor::pos());
    }});
    return {pane};
}

namespace {

// A mistake in the template's code is shown where it is, so that it can be
// found in a template of many lines.
QString shownError(const std::exception_ptr &error) {
    // An exception_ptr cannot be inspected directly; rethrowing it is the way to sort it by type.
    // The same is done in logFailure.
    try {
        std::rethrow_exception(error);
    } catch (const templating::jinja::TemplateError &e) {
        return QStringLiteral("Exception: ") + e.describe();
    } catch (...) {
        return veltraui::printableError(error);
    }
}

// A failed evaluation is a toast for the user and a line in the log, which
// is all that is left once the toast is gone.
void logFailure(const char *kind, const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const templating::jinja::TemplateError &e) {
        spdlog::warn("The {} template could not be placed: {}", kind, e.describe().toStdString());
    } catch (const std::exception &e) {
        spdlog::warn("The {} template could not be placed: {}", kind, e.what());
    } catch (...) {
        spdlog::warn("The {} template could not be placed", kind);
    }
}

// The two placing actions as plain coroutines: their arguments live in the
// coroutine frame (a capturing lambda coroutine keeps its captures in the
// lambda object, which may go first).
QCoro::Task<void> placeProgram(TemplateEvaluator evaluator, std::shared_ptr<const bool> cancelled) {
    // The whole body is inside the try because the dialog expects the action to report its own
    // failures; what is thrown by the evaluation or by opening the tab ends as one log line and
    // one toast.
    try {
        auto computing = evaluator.compute(std::chrono::milliseconds(TemplateFeature::programTimeoutMs));
        const TemplateResult result = co_await std::move(computing);
        // Tested after the wait, since the flag can turn true while the worker computes. A late
        // result is dropped without a message.
        if (*cancelled) co_return;
        std::vector<code_editor::FileLine> lines;
        lines.reserve(size_t(result.lines.size()));
        for (const QString &line : result.lines) lines.emplace_back(line);
        veltra_edit::NewEditorOptions options;
        options.lines = std::move(lines);
        auto opening = FileManager::instance().newEditorTab(std::move(options));
        co_await std::move(opening);
    } catch (...) {
        logFailure("program", std::current_exception());
        veltraui::showErrorToast(shownError(std::current_exception()));
    }
}

}  // namespace

bool insertComponent(code_editor::Controller &pane, const QStringList &lines) {
    if (!pane.isWritable()) return false;
    // The lines are joined without a final line break: "A" and "B" go in as "A\nB", and the text
    // that stood behind the cursor continues right after "B".
    pane.fileService().textManager().insert(pane.cursor().position(), lines.join(QLatin1Char('\n')));
    return true;
}

namespace {

QCoro::Task<void> placeComponent(QPointer<veltraui::ATab> target, TemplateEvaluator evaluator,
                                 std::shared_ptr<const bool> cancelled) {
    try {
        // No limit is passed here, so compute's own default applies instead of the ten seconds
        // given to a program.
        auto computing = evaluator.compute();
        const TemplateResult result = co_await std::move(computing);
        // The QPointer becomes null when the tab is destroyed during the evaluation; that counts
        // like a cancel and ends quietly.
        if (*cancelled || !target) co_return;
        // The tab taken when the command started, even if another is active now.
        FileManager &fm = FileManager::instance();
        // The editorController hook is a callable that may be unset, so it is tested before the
        // call. A missing hook, controller or pane all end in the one null test below, whose
        // exception is caught in this function and shown as a toast.
        code_editor::EditorController *c = fm.views().editorController ? fm.views().editorController(target) : nullptr;
        code_editor::Controller *pane = c ? c->activeController() : nullptr;
        if (!pane) throw std::runtime_error("the editor is no longer open");
        insertComponent(*pane, result.lines);
    } catch (...) {
        logFailure("component", std::current_exception());
        veltraui::showErrorToast(shownError(std::current_exception()));
    }
}

}  // namespace

QCoro::Task<void> TemplateFeature::createProgram() {
    auto dialog = showInsertTemplateDialog(TemplateType::program, _manager.get(), TemplateParam{}, placeProgram);
    co_await std::move(dialog);
}

QCoro::Task<void> TemplateFeature::insertTemplate() {
    FileManager &files = FileManager::instance();
    veltraui::ATab *active = veltra_edit::TabManager::instance().activeTab();
    code_editor::EditorController *controller =
        files.views().editorController ? files.views().editorController(active) : nullptr;
    // A document that takes no edits gets no component either: no dialog.
    if (!controller || !controller->activeController() || !controller->activeController()->isWritable()) co_return;
    TemplateParam param;
    const auto panes = controller->controllers();
    // With exactly one pane its linked path names the file the result is meant for. With several
    // panes filePath stays none, as no single file can be named.
    if (panes.size() == 1) param.filePath = panes.front()->fileService().linkedPath();
    // The tab can be closed while the dialog is open, so it is remembered by a guarded pointer and
    // not by the raw one.
    QPointer<veltraui::ATab> target(active);
    // This lambda is no coroutine itself: it copies the target into placeComponent's parameters
    // and returns that task, so the running action does not depend on the lambda object.
    InsertAction place = [target](TemplateEvaluator evaluator, std::shared_ptr<const bool> cancelled) {
        return placeComponent(target, std::move(evaluator), std::move(cancelled));
    };
    auto dialog = showInsertTemplateDialog(TemplateType::component, _manager.get(), param, std::move(place));
    co_await std::move(dialog);
}

// The dialog gives only identifier and name; the new template goes to a tab for further editing,
// and this function stores nothing. A cancelled dialog gives none and opens no tab.
QCoro::Task<void> TemplateFeature::createTemplate(TemplateType kind) {
    auto asked = showEditTemplateDialog(std::nullopt, kind);
    const std::optional<Template> made = co_await std::move(asked);
    if (!made) co_return;
    auto opening = FileManager::instance().openTab(new TemplateTab(_manager.get(), *made));
    co_await std::move(opening);
}

QCoro::Task<void> TemplateFeature::editTemplate(Template tpl) {
    // A tab of the same id (the same stored template) is selected instead.
    auto opening = FileManager::instance().openTab(new TemplateTab(_manager.get(), std::move(tpl)));
    co_await std::move(opening);
}

// The template is taken by value, so the coroutine keeps its own copy while the question is open,
// even if the panel rebuilds its rows meanwhile. The name is read for the question before the copy
// is moved to the manager.
QCoro::Task<void> TemplateFeature::deleteTemplate(Template tpl) {
    auto asked = veltraui::showDeleteConfirmDialog(t().features.template_.dialogs.confirmDeleteTemplate(tpl.name()));
    const bool confirmed = co_await std::move(asked);
    if (!confirmed) co_return;
    auto deleting = _manager->deleteTemplate(std::move(tpl));
    co_await std::move(deleting);
}

QCoro::Task<void> TemplateFeature::importTemplate(QString path) {
    try {
        auto importing = _manager->importTemplate(path);
        co_await std::move(importing);
    } catch (const std::exception &e) {
        veltraui::showErrorToast(t().features.template_.messages.importTemplateError, QString::fromUtf8(e.what()));
    }
}

}  // namespace veltra_edit::templates
