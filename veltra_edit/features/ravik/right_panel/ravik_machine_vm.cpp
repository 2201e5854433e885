/*
 * Holds what one open machine can do: load its record, supply its queue, send the current file,
 * and open its remote files or tools in a tab. Sending is a free function that reaches the
 * workbench only through a set of hooks, so its order of checks stands apart from tabs, dialogs
 * and the server. The view model passes on the machine service's notifications and creates the
 * queue on first use with that same service. Tasks may still be waiting when the view model goes,
 * so init tests a weak reference before it touches a member again.
 */
#include "veltra_edit/features/ravik/right_panel/ravik_machine_vm.h"

#include "dncsdk/dnc/dnc_sdk_service.h"
#include "shared_dnc/files/remote_view.h"
#include "shared_dnc/machines/machine_services.h"
#include "veltra_edit/core/files/file_manager.h"
#include "veltra_edit/core/tabs/editor_tab.h"
#include "veltra_edit/core/tabs/tab_manager.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltra_edit/ui/tool_management/tool/tool.h"
#include "veltraui/dialogs/dialogs.h"
#include "veltraui/icons/icons.h"
#include "veltraui/theme/theme.h"
#include "veltraui/toast/toast.h"

#include "code_editor/controllers/editor_controller.h"

namespace veltra_edit::ravik_panel {

using i18n::t;

QString queueVirtualPath(const QString &path) {
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
#ifndef Q_OS_WIN
    // On a POSIX host the file system's root stands where a drive letter
    // stands on Windows: "/home/u/p.nc" is "home/u/p.nc" of the config
    // space, not an empty first segment.
    while (p.startsWith(QLatin1Char('/'))) p.remove(0, 1);
#endif
    return QStringLiteral("veltrafs://config/") + p;
}

// Each hook asks for the active tab anew instead of keeping one, because the user can change tabs
// while a dialog or a save is waiting. The hooks keep a plain pointer to the SDK service, which
// therefore has to outlive them.
SendHooks workbenchSendHooks(dncsdk::DncSdkService &sdk, dncsdk::pb::MachineId machine) {
    SendHooks h;
    // The pointer leaves here without its type: sendCurrentFile only compares it, to learn whether
    // the same tab is still active.
    h.activeTab = []() -> const void * { return activeEditorTab(); };
    h.paneCount = [] {
        auto *tab = activeEditorTab();
        return tab ? static_cast<int>(tab->controller().controllers().size()) : 0;
    };
    h.needSave = [] {
        auto *tab = activeEditorTab();
        return tab && tab->needSave();
    };
    h.save = []() -> QCoro::Task<bool> {
        auto *tab = activeEditorTab();
        if (!tab) co_return false;
        auto saving = tab->save();
        const bool saved = co_await std::move(saving);
        co_return saved;
    };
    h.activePath = []() -> std::optional<QString> {
        auto *tab = activeEditorTab();
        if (!tab || !tab->controller().activeController()) return std::nullopt;
        return tab->controller().activeController()->path();
    };
    h.confirmSave = []() -> QCoro::Task<bool> {
        veltraui::ConfirmOptions options;
        options.mainButtonText = t().features.ravik.dialogs.saveBeforeQueue.mainButtonText;
        options.secondaryButtonText = t().base.buttons.cancel;
        auto asking = veltraui::showConfirmDialog(t().features.ravik.dialogs.saveBeforeQueue.description, options);
        const bool yes = co_await std::move(asking);
        co_return yes;
    };
    h.errorToast = [](QString text) { veltraui::showErrorToast(text); };
    dncsdk::DncSdkService *client = &sdk;
    // This lambda is no coroutine: it hands on the task that append returns, so the task does not
    // depend on the captures of the lambda itself.
    h.append = [client, machine](std::vector<std::string> paths) -> QCoro::Task<void> {
        return client->outputQueue()->append(machine, std::move(paths));
    };
    return h;
}

// The result is true only once append has finished; a failure of append reaches the caller as an
// exception. The hooks are taken by value so that they stay in the coroutine's frame across the
// waits.
QCoro::Task<bool> sendCurrentFile(SendHooks h) {
    const void *tab = h.activeTab();
    if (!tab) co_return false;
    // Checked before any question or save: a tab with two panes ends with the toast and nothing is
    // written.
    if (h.paneCount() != 1) {
        h.errorToast(t().features.ravik.toasts.controllerLimitOne);
        co_return false;
    }
    if (h.needSave()) {
        auto asking = h.confirmSave();
        const bool yes = co_await std::move(asking);
        if (!yes) co_return false;
        auto saving = h.save();
        co_await std::move(saving);
        // Whether the save worked is judged by the tab's state, not by the returned value. The
        // toast appears only if the same tab is still active and unsaved; if the user has moved to
        // another tab, the send ends quietly at the next check.
        if (h.activeTab() == tab && h.needSave()) {
            h.errorToast(t().base.error.occurred);
            co_return false;
        }
    }
    // The version on disk is the one the server reads: the tab that was
    // asked about, with no change since.
    if (h.activeTab() != tab || h.needSave()) co_return false;
    // The path is read after the save, so that a path set by saving is the one sent.
    const std::optional<QString> path = h.activePath();
    if (!path) co_return false;
    std::vector<std::string> paths{queueVirtualPath(*path).toStdString()};
    auto appending = h.append(std::move(paths));
    co_await std::move(appending);
    co_return true;
}

// The service is built from _id, not from the moved parameter, so _id has to be declared before
// _service in the class. The listener captures a bare this and is removed in the destructor.
RavikMachineViewModel::RavikMachineViewModel(dncsdk::pb::MachineId id, dncsdk::DncSdkService &sdk)
    : _id(std::move(id)), _sdk(sdk), _service(std::make_shared<shared_dnc::MachineService>(_id, shared_dnc::MachineSource::of(sdk))) {
    _serviceListener = _service->addListener([this] { _listeners.notify(); });
}

RavikMachineViewModel::~RavikMachineViewModel() {
    // Dropped first, so that an init still waiting for its load finds the reference expired and
    // stops. The listener is then removed before dispose, so nothing the service does while
    // closing is passed on to the panel.
    _alive.reset();
    _service->removeListener(_serviceListener);
    _service->dispose();
    if (_queue) _queue->dispose();
}

const std::optional<dncsdk::pb::Machine> &RavikMachineViewModel::machine() const { return _service->machine(); }

MachineQueueRavik &RavikMachineViewModel::machineQueue() {
    // The queue is made at most once and lives as long as the view model, so the reference given
    // out stays valid until then. Only the report hook is set here; the others stay empty and take
    // their defaults.
    if (!_queue) {
        MachineQueueRavik::Hooks hooks;
        dncsdk::DncSdkService *client = &_sdk;
        hooks.reportToClient = [client](std::exception_ptr failure) { client->throwErr(failure); };
        _queue = std::make_unique<MachineQueueRavik>(_service, shared_dnc::QueueCalls::of(_sdk), &_sdk.eventBus(),
                                                     std::move(hooks));
    }
    return *_queue;
}

QCoro::Task<void> RavikMachineViewModel::init() {
    // The weak reference is a local of the coroutine, so it can still be read after the wait even
    // if the object is gone. No member may be used between the end of the load and this test.
    std::weak_ptr<bool> alive = _alive;
    _busy = true;
    _listeners.notify();
    auto loading = _service->load();
    co_await std::move(loading);
    if (!alive.lock()) co_return;
    _busy = false;
    _listeners.notify();
}

QString RavikMachineViewModel::name() const {
    // Until a record is there, the header and the tab titles show the machine's uuid.
    return machine() ? QString::fromStdString(machine()->name()) : QString::fromStdString(_id.uuid());
}

// A looser test than the one made on sending: unsaved changes, several panes or a machine without
// connection do not disable the button. The first two are dealt with in sendCurrentFile.
bool RavikMachineViewModel::canSend() const {
    auto *tab = activeEditorTab();
    return tab && tab->controller().activeController() && tab->controller().activeController()->hasPath();
}

QCoro::Task<void> RavikMachineViewModel::sendCurrentFile() {
    // The qualified name selects the free function; without it the call would find this method.
    auto sending = ravik_panel::sendCurrentFile(workbenchSendHooks(_sdk, _id));
    co_await std::move(sending);
}

namespace {
// Selects the open tab of that id, or opens the view as a new one.
QCoro::Task<void> _openOnce(QString id, std::function<QWidget *()> make, QString title, WidgetTabOptions options) {
    // The view is made only when no tab has the id, so a second click on the button costs no new
    // view. The parameters are values because the caller's temporaries may be gone after a wait.
    auto &tabs = TabManager::instance();
    if (auto found = tabs.findTabFirstWhere([&](ATab *tab) { return tab->id() == id; })) {
        auto selecting = tabs.select(*found);
        co_await std::move(selecting);
        co_return;
    }
    auto opening = FileManager::instance().openWidget(make(), id, title, std::move(options));
    co_await std::move(opening);
}
}  // namespace

QCoro::Task<void> RavikMachineViewModel::openRemote() {
    const dncsdk::pb::MachineId id = _id;
    WidgetTabOptions options;
    options.icon = veltraui::glyphIcon(0xE8AF, Qt::white, 16);
    // A function rather than a fixed colour, so the theme is looked at each time the colour is
    // asked for.
    options.backgroundColor = []() -> std::optional<QColor> {
        return veltraui::theme().dark ? QColor(0xFF004A83) : QColor(0xFF60ABE4);
    };
    // The uuid in the tab's id gives each machine a tab of its own: for uuid "m1" it is
    // "tab-ravik-rmt-m1", and asking again selects that tab. The callback holds a copy of the id
    // and does not need the view model.
    auto opening = _openOnce(QStringLiteral("tab-ravik-rmt-") + QString::fromStdString(id.uuid()),
                             [id] { return new shared_dnc::RemoteView(QString::fromStdString(id.uuid())); }, name(), std::move(options));
    co_await std::move(opening);
}

QCoro::Task<void> RavikMachineViewModel::openToolManagement() {
    // If no record has been loaded, the tool view gets an otherwise empty one. The id is written
    // in both cases, so the view can tell which machine it belongs to.
    dncsdk::pb::Machine record;
    if (machine()) record = *machine();
    *record.mutable_id() = _id;
    auto opening = _openOnce(QStringLiteral("tab-ravik-tool-") + QString::fromStdString(_id.uuid()),
                             [record] { return new Tool(record); }, QStringLiteral("Tool: ") + name(), {});
    co_await std::move(opening);
}

}  // namespace veltra_edit::ravik_panel
