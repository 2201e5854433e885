/*
 * Wires macros into the editor: a feature supplies a side pane that runs macros and a settings
 * page that changes the list, and a shared set of hooks binds macro work to the file manager,
 * tabs, processes, dialogs and toasts. Pane and page both redraw from the shared macro settings
 * through a listener held for their lifetime. A click in the pane starts a coroutine that reports
 * the macro's name through a callback, awaits the runner, then reports no name; the feature stores
 * each report, passes it back to the pane and notifies its own listeners. Edits change the list in
 * memory first and save it afterwards.
 */
#include "veltra_edit/features/macro/macro_feature.h"

#include "veltra_edit/core/files/file_manager.h"
#include "veltra_edit/core/tabs/tab_manager.h"
#include "veltra_edit/features/macro/macro_dialog.h"
#include "veltra_edit/features/macro/macro_runner.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltra_edit/service/settings/settings_service.h"
#include "gtools/sync_config.h"
#include "veltraui/dialogs/dialogs.h"
#include "veltraui/icons/icons.h"
#include "veltraui/theme/theme.h"
#include "veltraui/toast/toast.h"

#include <QCoroProcess>
#include <QCoroSignal>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QUuid>
#include <QVBoxLayout>

#include <spdlog/spdlog.h>

namespace veltra_edit::macro {

using veltra_edit::i18n::t;

char16_t macroGlyph() { return veltraui::glyph::completed; }

namespace {

// Reads the theme at each call. An icon keeps the colour it was drawn with, so it follows a theme
// change only once it is built again.
QColor ink() { return veltraui::theme().dark ? Qt::white : Qt::black; }

// The parameters are taken by value because the coroutine outlives the caller's arguments, and the
// program name is still needed for the log after the wait. The captured output itself is dropped
// here; only the fact that it was cut is logged.
QCoro::Task<void> runAndLog(QString program, QStringList arguments) {
    auto running = runProgramAndWait(program, arguments);
    const ProgramOutput output = co_await std::move(running);
    if (output.cut)
        spdlog::warn("macro program {}: output cut after its first {} bytes", program.toStdString(), kMaxCapturedOutput);
}

}  // namespace

// Built once, on the first call, and handed out as a reference to the pointer, so a caller can
// swap the whole set as well as a single hook. The hook lambdas that are coroutines capture
// nothing and take their parameters by value, so their state lives in the coroutine frame and not
// in the lambda object.
std::shared_ptr<MacroHooks> &MacroHooks::shared() {
    static std::shared_ptr<MacroHooks> hooks = [] {
        auto h = std::make_shared<MacroHooks>();
        h->openFile = [](QString path) -> QCoro::Task<void> {
            auto opening = veltra_edit::FileManager::instance().openFile(path);
            co_await std::move(opening);
        };
        h->runAndWait = runAndLog;
        // The approvals file sits beside the macros file: with macros in /cfg/macros.json it is
        // /cfg/macro_approvals.json. The path is worked out once, with the rest of the set, so a
        // later change of the settings file does not move it.
        h->approvals = std::make_shared<ExecApprovals>(QFileInfo(MacroSettings::instance().file()).absolutePath() +
                                                       QStringLiteral("/macro_approvals.json"));
        h->askApproval = [](QString name, QStringList commands) -> QCoro::Task<bool> {
            const auto &m = t().features.macros.messages;
            veltraui::ConfirmOptions options;
            options.title = m.approveTitle(name);
            options.mainButtonText = t().base.buttons.yes;
            options.secondaryButtonText = t().base.buttons.no;
            auto asked = veltraui::showConfirmDialog(m.approveMessage(shownCommandList(commands)), options);
            const bool yes = co_await std::move(asked);
            co_return yes;
        };
        // Returns the process id of the started program. A failed start becomes an exception, so a
        // returned id belongs to a program that did start.
        h->startDetached = [](QString program, QStringList arguments) -> qint64 {
            qint64 pid = 0;
            if (!QProcess::startDetached(program, arguments, QString(), &pid))
                throw std::runtime_error(("Failed to start " + program).toStdString());
            return pid;
        };
        // Reads the preferences at each call, so configurations added or removed since the hooks
        // were built are seen, in their stored order.
        h->syncConfigIds = [] {
            QStringList ids;
            const auto &sync = veltra_edit::settings::SettingsService::instance().preferences().sync;
            for (const auto &c : sync.syncConfigs) ids << c.id;
            return ids;
        };
        // openSynchronized and compareFiles are bound by the application once
        // the synchronised tab and the compare feature are part of the build.
        h->closeAll = []() -> QCoro::Task<void> {
            auto closing = veltra_edit::TabManager::instance().closeAll();
            co_await std::move(closing);
        };
        h->closeActive = []() -> QCoro::Task<void> {
            auto closing = veltra_edit::TabManager::instance().closeActive();
            co_await std::move(closing);
        };
        // True for an existing regular file, also through a symbolic link; a directory counts as
        // not existing.
        h->fileExists = [](const QString &path) { return QFileInfo(path).isFile(); };
        h->successToast = [](QString title, std::optional<QString> d) {
            veltraui::showSuccessToast(title, std::chrono::seconds(10), d);
        };
        h->errorToast = [](QString title, std::optional<QString> d) { veltraui::showErrorToast(title, d); };
        h->infoToast = [](QString title, std::optional<QString> d) { veltraui::showInfoToast(title, d); };
        // A monotonic clock, so a change of the system time cannot distort a measured duration.
        // Only differences between two values mean anything; a single one is not a time of day.
        h->now = [] {
            return std::chrono::duration_cast<std::chrono::microseconds>(
                std::chrono::steady_clock::now().time_since_epoch());
        };
        return h;
    }();
    return hooks;
}

// ---- right panel ---------------------------------------------------------------------------

MacroRightPanel::MacroRightPanel(OnRunningChanged onRunningChanged, QWidget *parent)
    : QWidget(parent), _onRunningChanged(std::move(onRunningChanged)) {
    setObjectName(QStringLiteral("macroPanel"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *content = new QWidget();
    _col = new QVBoxLayout(content);
    _col->setContentsMargins(4, 4, 4, 4);
    auto *scroll = new QScrollArea();
    scroll->setWidget(content);
    // Lets the content follow the width of the pane; without it the rows would stay at their own
    // size hint.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    QPointer<MacroRightPanel> self(this);
    _listener = MacroSettings::instance().addListener([self] {
        if (self) self->rebuild();
    });
    // The first fill; later ones come from the listener and from setRunningMacro.
    rebuild();
}

MacroRightPanel::~MacroRightPanel() { MacroSettings::instance().removeListener(_listener); }

// No name means nothing runs. The full rebuild is what switches the rows on or off and adds or
// drops the progress ring.
void MacroRightPanel::setRunningMacro(std::optional<QString> name) {
    _running = std::move(name);
    rebuild();
}

// Empties the column and builds it anew from the current list and running name.
void MacroRightPanel::rebuild() {
    while (QLayoutItem *item = _col->takeAt(0)) {
        // Deleted later, not at once: a click on a row starts the run, which reports its name and
        // comes back here while that very button is still emitting its signal. Stretches have no
        // widget, and their items are simply deleted.
        if (QWidget *w = item->widget()) w->deleteLater();
        delete item;
    }
    const auto &macros = MacroSettings::instance().data().macros;
    if (macros.empty()) {
        auto *none = new QLabel(t().features.macros.noneDefined);
        none->setObjectName(QStringLiteral("noMacro"));
        none->setAlignment(Qt::AlignCenter);
        none->setWordWrap(true);
        _col->addStretch(1);
        _col->addWidget(none);
        _col->addStretch(1);
        return;
    }
    for (const auto &macro : macros) {
        auto *row = new QPushButton();
        row->setObjectName(QStringLiteral("macroRow"));
        row->setProperty("veltraKind", QStringLiteral("subtle"));
        row->setCursor(Qt::PointingHandCursor);
        row->setMinimumHeight(macro->description.isEmpty() ? 36 : 48);
        row->setEnabled(!_running);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(8, 4, 8, 4);
        auto *icon = new QLabel();
        icon->setPixmap(veltraui::glyphPixmap(macroGlyph(), macro->color, 20));
        icon->setFixedSize(24, 24);
        line->addWidget(icon);
        auto *texts = new QVBoxLayout();
        texts->setSpacing(0);
        auto *name = new QLabel(macro->name);
        // By default a label guesses the format, so a name like <b>x</b> would be shown as markup
        // instead of as typed.
        name->setTextFormat(Qt::PlainText);
        texts->addWidget(name);
        if (!macro->description.isEmpty()) {
            auto *description = new QLabel(macro->description);
            description->setTextFormat(Qt::PlainText);
            description->setEnabled(false);
            texts->addWidget(description);
        }
        // The labels cover most of the button. Mouse events have to pass through them, or a click
        // on the text would not reach the row.
        for (int i = 0; i < texts->count(); ++i) texts->itemAt(i)->widget()->setAttribute(Qt::WA_TransparentForMouseEvents);
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        // What a click starts on this computer, before it is clicked.
        QStringList starts;
        // Checking the type first is what makes the static cast valid. A macro with one open and
        // two execute actions gets a tooltip of two lines, one with no execute action gets none.
        for (const auto &a : macro->actions)
            if (a->type() == MacroActionType::exec)
                starts << t().features.macros.messages.command(commandLine(static_cast<const MacroActionExec &>(*a)));
        if (!starts.isEmpty()) row->setToolTip(starts.join(QLatin1Char('\n')));
        line->addLayout(texts, 1);
        QPointer<MacroRightPanel> self(this);
        // The row holds the macro by shared pointer, so it stays alive for the click even if it
        // has left the list.
        connect(row, &QPushButton::clicked, this, [self, macro] {
            // Tested again although rows are disabled during a run: replaced rows live on, still
            // enabled, until the event loop deletes them.
            if (self && !self->_running) veltraui::runDetached(self->_run(macro), "macro run");
        });
        _col->addWidget(row);
    }
    if (_running) {
        auto *running = new QLabel(QStringLiteral("Running: ") + *_running);
        running->setObjectName(QStringLiteral("runningMacro"));
        running->setAlignment(Qt::AlignCenter);
        _col->addWidget(running);
        auto *ring = new veltraui::ProgressRing(3);
        ring->setFixedSize(28, 28);
        _col->addWidget(ring, 0, Qt::AlignHCenter);
    }
    _col->addStretch(1);
}

// The callback is copied into the coroutine frame, and no member is touched after the wait,
// because the panel can be destroyed while the macro runs. The macro is held by value for the same
// reason. An edit puts a new object in the list, so a run keeps the version it started with.
QCoro::Task<void> MacroRightPanel::_run(std::shared_ptr<MacroData> macro) {
    OnRunningChanged changed = _onRunningChanged;
    changed(macro->name);
    // Lives in the coroutine frame, declared before the task that uses it, and so lasts until the
    // run has ended.
    MacroRunner runner(macro);
    auto running = runner.run();
    co_await std::move(running);
    // After every run, successful or not; the panel may be gone meanwhile.
    changed(std::nullopt);
}

// ---- settings page -------------------------------------------------------------------------

MacroSettingsPage::MacroSettingsPage(QWidget *parent) : SettingsPage(parent) {
    QPointer<MacroSettingsPage> self(this);
    _listener = MacroSettings::instance().addListener([self] {
        if (self) self->rebuild();
    });
}

MacroSettingsPage::~MacroSettingsPage() { MacroSettings::instance().removeListener(_listener); }

QIcon MacroSettingsPage::icon() const { return veltraui::glyphIcon(macroGlyph(), ink(), 16); }

void MacroSettingsPage::buildContent(QVBoxLayout *column) {
    auto *head = new QWidget();
    auto *headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(0, 0, 0, 0);
    headRow->addWidget(buildTitle(title()), 1);
    auto *add = new QPushButton();
    add->setObjectName(QStringLiteral("addMacro"));
    add->setIcon(veltraui::glyphIcon(veltraui::glyph::add, ink(), 16));
    add->setFixedSize(32, 32);
    QPointer<MacroSettingsPage> self(this);
    connect(add, &QPushButton::clicked, this, [self] {
        if (self) veltraui::runDetached(self->_add(), "macro add");
    });
    headRow->addWidget(add);
    column->addWidget(head);
    auto &macros = MacroSettings::instance().data().macros;
    for (const auto &macro : macros) {
        auto *row = new QWidget();
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(8, 4, 8, 4);
        auto *name = new QLabel(macro->name);
        name->setTextFormat(Qt::PlainText);
        line->addWidget(name, 1);
        auto *edit = new QPushButton();
        edit->setObjectName(QStringLiteral("editMacro"));
        edit->setIcon(veltraui::glyphIcon(veltraui::glyph::edit, ink(), 16));
        auto *remove = new QPushButton();
        remove->setObjectName(QStringLiteral("deleteMacro"));
        remove->setIcon(veltraui::glyphIcon(veltraui::glyph::close, ink(), 16));
        line->addWidget(edit);
        line->addWidget(remove);
        // Weak, so an open page does not keep a deleted macro alive; a click on a row whose macro
        // is gone does nothing.
        const std::weak_ptr<MacroData> weak = macro;
        connect(edit, &QPushButton::clicked, this, [self, weak] {
            if (auto m = weak.lock(); m && self) veltraui::runDetached(self->_edit(m), "macro edit");
        });
        connect(remove, &QPushButton::clicked, this, [weak] {
            auto m = weak.lock();
            if (!m) return;
            auto &list = MacroSettings::instance().data().macros;
            // Compares pointers, so of two macros with the same name only the chosen one goes. The
            // row is not touched here; redrawing is left to the listener.
            std::erase(list, m);
            veltraui::runDetached(MacroSettings::instance().save(), "macro save");
        });
        column->addWidget(row);
    }
}

// Uses only the shared settings after the wait, so the page may be closed while the dialog is
// open. A null result means nothing was confirmed, and neither list nor file changes.
QCoro::Task<void> MacroSettingsPage::_add() {
    auto asked = showMacroDialog(nullptr);
    auto made = co_await std::move(asked);
    if (!made) co_return;
    MacroSettings::instance().data().macros.push_back(std::move(made));
    auto saving = MacroSettings::instance().save();
    co_await std::move(saving);
}

QCoro::Task<void> MacroSettingsPage::_edit(std::shared_ptr<MacroData> macro) {
    // The dialog edits in place, so it gets a clone; cancelling just drops the clone and leaves
    // the listed macro as it was.
    auto copy = std::make_shared<MacroData>(macro->clone());
    auto asked = showMacroDialog(copy);
    auto edited = co_await std::move(asked);
    if (!edited) co_return;
    // Looked up only after the dialog closes, since the list may have changed and an earlier
    // iterator could be stale. The search is by object, not by name, so a macro replaced meanwhile
    // is not found either.
    auto &list = MacroSettings::instance().data().macros;
    // In the same place; a macro deleted meanwhile is not brought back.
    auto it = std::find(list.begin(), list.end(), macro);
    if (it == list.end()) co_return;
    *it = std::move(edited);
    auto saving = MacroSettings::instance().save();
    co_await std::move(saving);
}

// ---- feature -------------------------------------------------------------------------------

MacroFeature::MacroFeature() : _paneKey(QStringLiteral("pane-macro-") + QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

// The panel is created without a parent, so the feature deletes it. If a parent it was given later
// has already done so, the QPointer is null and the delete does nothing.
MacroFeature::~MacroFeature() { delete _panel.data(); }

void MacroFeature::init() {
    notifyRightPanelListener();
    notifySettingsListener();
    // Set before the load starts, so that the first load can already report an unreadable file.
    MacroSettings::instance().onUnreadable = [](const QString &keptAs) {
        // Told once: the file is kept aside only at the first failing load.
        const auto &messages = t().features.macros.messages;
        veltraui::showWarningToast(messages.unreadableFile, messages.keptAs(keptAs));
    };
    veltraui::runDetached(MacroSettings::instance().loadMacros(), "macros load");
}

void MacroFeature::dispose() {
    notifyRightPanelListener();
    notifySettingsListener();
    Feature::dispose();
}

// Creates the panel on the first call and returns the same one afterwards; if it was destroyed in
// between, the pointer is null and a new one is made.
std::vector<veltra_edit::Pane> MacroFeature::rightPanel() const {
    auto *self = const_cast<MacroFeature *>(this);
    if (!_panel) {
        _panel = new MacroRightPanel([self](std::optional<QString> name) {
            // Stored before anyone is told, so a listener that asks for runningMacro() gets the
            // new value.
            self->_runningMacro = std::move(name);
            if (self->_panel) self->_panel->setRunningMacro(self->_runningMacro);
            self->notifyRightPanelListener();
        });
    }
    veltra_edit::Pane pane;
    // Generated once per feature, so repeated calls describe the same pane, while two features
    // never share a key.
    pane.key = _paneKey;
    pane.title = QStringLiteral("Macros");
    pane.icon = macroGlyph();
    pane.content = _panel.data();
    pane.width = 300;
    return {pane};
}

}  // namespace veltra_edit::macro
