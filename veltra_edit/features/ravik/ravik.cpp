/*
 * Ties the local DNC server service to the editor through a settings page, a side pane and toasts
 * for failed server calls. RavikFeature::init has to run before the pane can get its content,
 * because it creates the notifier the panel is built with, along with the error reports and the
 * service listener; dispose takes these down again. A change in the service runs that listener,
 * which rearms the reports on a fresh start and notifies the right pane's listener. Failed calls
 * travel from the client's callbacks into RavikErrorReports, which toasts them and drops repeats
 * of a lost connection.
 */
#include "veltra_edit/features/ravik/ravik.h"

#include "dncsdk/dnc/dnc_sdk_service.h"
#include "ravik/ravik_ffi.h"
#include "shared_dnc/failures.h"
#include "veltra_edit/features/ravik/dialogs/clean_dialog.h"
#include "veltra_edit/features/ravik/dialogs/machine_dialog.h"
#include "veltra_edit/features/ravik/right_panel/ravik.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltra_edit/service/ravik_service/ravik_service.h"
#include "veltra_edit/service/settings/settings_service.h"
#include "veltraui/dialogs/dialogs.h"
#include "veltraui/icons/icons.h"
#include "veltraui/inputs/inputs.h"
#include "veltraui/theme/theme.h"
#include "veltraui/toast/toast.h"

#include <QUuid>
#include <QVBoxLayout>

#include <spdlog/spdlog.h>

namespace veltra_edit {

using i18n::t;

namespace {
constexpr char16_t kPaneGlyph = 0xE724;
}

namespace {

// What a failed call is worth telling the user; without a text no toast is shown.
struct ToastText {
    std::optional<QString> text;
    bool loss = false;  // the server or the way to it is gone
};

ToastText _toastText(const dncsdk::GrpcException &error) {
    // The transport's own texts ("UNAVAILABLE: Socket closed") say nothing to
    // a machinist: the toast has the table's words, the log the detail.
    switch (shared_dnc::failureKind(error.error())) {
    case shared_dnc::FailureKind::cancelled:
        // The client's own cancellation, or a call cancelled under way (the
        // server stopping while the panel unsubscribes its events): no
        // failure the user can act on, and a stop would otherwise end with
        // one "Cancelled" toast per call.
        return {};
    case shared_dnc::FailureKind::connectionLost:
        spdlog::warn("DNC server connection lost: {}", error.what());
        // The second value sets loss, which lets report() hold back repeats. The other branches
        // leave it false, so their failures are toasted each time.
        return {t().features.ravik.errors.connectionLost, true};
    case shared_dnc::FailureKind::malformedAnswer:
        spdlog::warn("DNC server answer refused: {}", error.what());
        return {t().features.ravik.errors.malformedAnswer};
    default: break;
    }
    // The remaining kinds show the error's own message, with a fixed text in place of an empty one
    // so that the toast is not blank.
    const QString text = QString::fromUtf8(error.what());
    return {text.isEmpty() ? QStringLiteral("Unknown error") : text};
}

}  // namespace

std::optional<QString> ravikErrorToastText(const dncsdk::GrpcException &error) { return _toastText(error).text; }

RavikErrorReports::RavikErrorReports(std::function<void(QString)> toast) : _toast(std::move(toast)) {}

// The callbacks hold only a weak pointer, so the client does not keep the reports alive, and once
// they are gone a callback does nothing. Assigning here replaces whatever callbacks the client had
// before.
void RavikErrorReports::follow(const std::shared_ptr<RavikErrorReports> &reports, dncsdk::BaseSdk &sdk) {
    std::weak_ptr<RavikErrorReports> weak = reports;
    sdk.onError = [weak](const dncsdk::GrpcException &error) {
        if (auto alive = weak.lock()) alive->report(error);
    };
    sdk.onAnswer = [weak] {
        if (auto alive = weak.lock()) alive->answered();
    };
}

// If a connection drops with three calls in flight, the first report sets _lossShown and toasts,
// and the other two return at the flag. After answered() or rearm() the next loss is toasted
// again. Failures of other kinds neither read nor change the flag.
void RavikErrorReports::report(const dncsdk::GrpcException &error) {
    const auto shown = _toastText(error);
    if (!shown.text) return;
    if (shown.loss) {
        if (_lossShown) return;
        _lossShown = true;
    }
    spdlog::error("DNC server call failed: {}", shown.text->toStdString());
    _toast(*shown.text);
}

// Returns a copy: a change to it reaches the preferences only when the section is assigned back,
// as updateRavikAutoStart does.
veltra_edit::settings::Ravik ravikSettings() { return settings::SettingsService::instance().preferences().ravik; }

// ---- settings page -------------------------------------------------------------------------

RavikSettings::RavikSettings(QWidget *parent) : SettingsPage(parent) {
    QPointer<RavikSettings> self(this);
    // A change in the settings rebuilds the page, so the switch follows values that were set
    // elsewhere.
    _listener = settings::SettingsService::instance().addListener([self] {
        if (self) self->rebuild();
    });
}

// The settings service is a shared instance that the page does not own, so the page has to take
// its listener off itself.
RavikSettings::~RavikSettings() { settings::SettingsService::instance().removeListener(_listener); }

QString RavikSettings::title() const { return t().features.ravik.settings.title; }

QIcon RavikSettings::icon() const {
    return veltraui::glyphIcon(kPaneGlyph, veltraui::theme().dark ? Qt::white : Qt::black, 16);
}

// Changes one field in a copy of the section and writes the whole section back, which keeps its
// other fields. The preferences in memory change at once, while the save runs detached and is not
// awaited.
void RavikSettings::updateRavikAutoStart(bool value) {
    auto &service = settings::SettingsService::instance();
    auto section = ravikSettings();
    section.autoStart = value;
    service.preferences().ravik = section;
    veltraui::runDetached(service.savePreferences(), "settings save");
}

// An exception from cleanServer and a plain false end in the same error toast; only the log tells
// them apart. Nothing after the first await uses a member of the page.
QCoro::Task<void> RavikSettings::removeAllData() {
    auto asking = ravik_panel::showCleanDialog();
    const bool confirmed = co_await std::move(asking);
    if (!confirmed) co_return;
    bool cleaned = false;
    try {
        cleaned = RavikService::instance().lib().cleanServer();
    } catch (const std::exception &e) {
        spdlog::error("cleaning the local DNC server's data failed: {}", e.what());
    }
    if (cleaned) veltraui::showInfoToast(t().features.ravik.toasts.dataDeletedSuccess);
    else veltraui::showErrorToast(t().features.ravik.toasts.dataDeletedError);
}

void RavikSettings::buildContent(QVBoxLayout *column) {
    const auto section = ravikSettings();
    auto *toggle = new veltraui::ToggleSwitch();
    toggle->setObjectName(QStringLiteral("ravikAutoStart"));
    // The state is set before toggled is connected, so building the page does not itself trigger a
    // save.
    toggle->setChecked(section.autoStart);
    QPointer<RavikSettings> self(this);
    connect(toggle, &veltraui::ToggleSwitch::toggled, this, [self](bool on) {
        if (self) self->updateRavikAutoStart(on);
    });
    column->addWidget(buildInput(toggle, t().features.ravik.settings.autoStart));
    auto *remove = new veltraui::DangerButton(t().base.buttons.delete_);
    remove->setObjectName(QStringLiteral("ravikDeleteData"));
    connect(remove, &QPushButton::clicked, this, [self] {
        if (self) veltraui::runDetached(self->removeAllData(), "Ravik data deletion");
    });
    column->addWidget(buildInput(remove, t().features.ravik.settings.deleteData));
}

// ---- feature -------------------------------------------------------------------------------

RavikFeature::RavikFeature(RavikService *service)
    : _serviceOverride(service),
      _paneKey(QStringLiteral("pane-ravik-") + QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

// _panel is a QPointer: if the panel has already been deleted, for instance by a parent widget, it
// reads null and the delete does nothing.
RavikFeature::~RavikFeature() { delete _panel.data(); }

// A service given to the constructor takes precedence over the shared instance; the methods of
// this class reach the service through here so that they agree on which one they use.
RavikService &RavikFeature::_service() const { return _serviceOverride ? *_serviceOverride : RavikService::instance(); }

bool RavikFeature::isStarted() const { return _service().started(); }

void RavikFeature::init() {
    _notifier = std::make_unique<code_editor::ListenerList<>>();
    _reports = std::make_shared<RavikErrorReports>([](QString text) { veltraui::showErrorToast(text); });
    // Starts from the present state, so that a server already running at init is not taken for a
    // new connection at the first notification.
    _wasStarted = _service().started();
    _serviceListener = _service().addListener([this] {
        // A new connection: its own loss is news again.
        const bool started = _service().started();
        // Only the step from stopped to started rearms the reports. A notification that finds the
        // server still started leaves an already shown loss silent.
        if (started && !_wasStarted) _reports->rearm();
        _wasStarted = started;
        notifyRightPanelListener();
    });
    RavikErrorReports::follow(_reports, _service().sdk());
    notifyRightPanelListener();
    notifySettingsListener();
}

void RavikFeature::dispose() {
    // Reading the state can throw; that is logged and the rest of the disposal still runs. The
    // stop itself is detached, so dispose does not wait for it.
    try {
        if (_service().lib().getServerState() != ravik::ServerState::stopped)
            veltraui::runDetached(_service().stop(), "Ravik stop");
    } catch (const std::exception &e) {
        spdlog::error("the local DNC server's state cannot be read: {}", e.what());
    }
    _service().removeListener(_serviceListener);
    notifyRightPanelListener();
    notifySettingsListener();
    // The panel was built with *_notifier, so it has to go before the notifier is reset.
    delete _panel.data();
    _notifier.reset();
    Feature::dispose();
}

// The panel is created on the first call after init and reused afterwards, which is why _panel is
// mutable. Before init and after dispose there is no notifier, so no panel is made and the pane's
// content is null. The settings action is present only while the server is started.
std::vector<Pane> RavikFeature::rightPanel() const {
    auto *self = const_cast<RavikFeature *>(this);
    if (!_panel && _notifier) {
        _panel = new ravik_panel::Ravik(_service(), *_notifier, [self]() { return self->startRavik(); });
    }
    Pane pane;
    pane.key = _paneKey;
    pane.title = t().features.ravik.title;
    pane.icon = kPaneGlyph;
    pane.content = _panel.data();
    pane.width = 300;
    if (_service().started()) {
        pane.actions.push_back(PaneAction{veltraui::glyph::settings, [self] {
                                              veltraui::runDetached(self->_openSettings(), "Ravik configuration");
                                          }});
    }
    return {pane};
}

// Failures reach the caller as exceptions. A taken port is logged and rethrown with a translated
// text naming the port; other exceptions from start() pass through unchanged.
QCoro::Task<void> RavikFeature::startRavik() {
    if (_service().started()) throw std::runtime_error("RAVIK is already started");
    bool portTaken = false;
    try {
        auto starting = _service().start();
        co_await std::move(starting);
    } catch (const ravik::RavikPortTakenException &e) {
        spdlog::error("local DNC server not started: {}", e.what());
        portTaken = true;
    }
    // The server of another instance holds the port. Its token is that
    // instance's own, so this one cannot use it: it says why, and the user
    // goes to the window that started it.
    if (portTaken)
        throw std::runtime_error(
            t().features.ravik.errors.portTaken(QString::number(RavikService::serverPort())).toStdString());
}

// The exception is stored and shown after the handler because C++ does not allow co_await inside a
// catch block. The failure ends in the dialog and is not passed on to the caller.
QCoro::Task<void> RavikFeature::stopRavik() {
    std::exception_ptr failure;
    try {
        auto stopping = _service().stop();
        co_await std::move(stopping);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        veltraui::ErrorDialogOptions options;
        options.title = t().features.ravik.errors.stopErrorTitle;
        auto showing = veltraui::showErrorDialog(veltraui::ErrorValue::fromException(failure), options);
        co_await std::move(showing);
    }
}

QCoro::Task<void> RavikFeature::_openSettings() {
    std::function<void()> stop = [this] { veltraui::runDetached(stopRavik(), "Ravik stop"); };
    auto showing = configDialog ? configDialog(stop) : ravik_panel::showConfigDialog(stop);
    co_await std::move(showing);
    // The panel is told once the dialog has closed. dispose may have reset the notifier while the
    // dialog was open, hence the check.
    if (_notifier) _notifier->notify();
}

}  // namespace veltra_edit
