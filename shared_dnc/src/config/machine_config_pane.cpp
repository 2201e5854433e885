/*
 * Runs the editing screen of one machine around four pieces of state: loading, saving, closed and
 * the last save error. Coroutines change these and ask the host to rebuild, and the build step
 * turns the current state into either a progress ring or the full frame with title, save button
 * and panes. Service notices take the same route, so an edit in a pane leads to a rebuild too. The
 * widget can be destroyed while a request or dialog is pending, so each coroutine that waits
 * re-checks a guarded pointer before touching members again. Leaving is one-way: once the closed
 * flag is set, the close callback is not called a second time.
 */
#include "shared_dnc/src/config/machine_config_pane.h"

#include "shared_dnc/failures.h"
#include "shared_dnc/i18n/strings.g.h"

#include "veltraui/dialogs/dialogs.h"
#include "veltraui/icons/icons.h"
#include "veltraui/inputs/inputs.h"
#include "veltraui/theme/theme.h"
#include "veltraui/toast/toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include <spdlog/spdlog.h>

namespace shared_dnc {

namespace {

// Arguments, not captures: a coroutine lambda's captures die with the lambda.
QCoro::Task<void> saveDetached(QPointer<MachineConfigPane> pane)
{
    // The guarded pointer is null once the pane has been destroyed, and then there is nothing to
    // save. The bool from save is dropped because the outcome is already shown by a toast or the
    // error icon.
    if (pane)
        co_await pane->save();
}

}  // namespace

MachineConfigPane::Hooks MachineConfigPane::Hooks::standard()
{
    Hooks h;
    // The service must be owned by a shared pointer, since its coroutines call shared_from_this,
    // which throws on an object without such an owner.
    h.makeService = [](const pb::MachineId &id) { return std::make_shared<MachineConfigService>(id); };
    h.cancelChangesDialog = [] { return showCancelChangesDialog(); };
    h.successToast = [](QString text) { veltraui::showSuccessToast(text); };
    h.infoToast = [](QString text) { veltraui::showInfoToast(text); };
    return h;
}

MachineConfigPane::MachineConfigPane(pb::MachineId machineId, PanesBuilder panes, std::function<void()> onClose, Hooks hooks,
                                     QWidget *parent)
    : QWidget(parent), _machineId(std::move(machineId)), _panes(std::move(panes)), _onClose(std::move(onClose)),
      _hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("machineConfig"));
    // The service has to exist before the host and the load, because both the build callback and
    // the load go through it.
    _service = _hooks.makeService(_machineId);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _host = new RebuildHost([this] { return _build(); }, this);
    layout->addWidget(_host);
    // The listener holds a raw this; that holds up because the destructor disposes the service,
    // which drops its listeners.
    _listener = _service->addListener([this] { _redraw(); });
    // Started last: the load asks for a redraw at once, and that needs the host to be set.
    veltraui::runDetached(_load(), "machine configuration load");
}

MachineConfigPane::~MachineConfigPane()
{
    // Unsaved edits go with the service; the host asked before replacing us.
    _service->dispose();
}

void MachineConfigPane::_redraw()
{
    _host->scheduleRebuild();
}

QCoro::Task<void> MachineConfigPane::_load()
{
    // Two different lifetimes are covered here: the guarded pointer tells whether the widget is
    // still there, while the local shared pointer keeps the service alive until its request
    // returns.
    QPointer<MachineConfigPane> self(this);
    auto service = _service;
    _loading = true;
    _redraw();
    bool failed = false;
    try {
        co_await service->load();
    } catch (const std::exception &e) {
        // Already reported by the client's error notice.
        spdlog::warn("machine configuration not loaded: {}", e.what());
        failed = true;
    }
    if (!self)
        co_return;
    _loading = false;
    _redraw();
    // Without a configuration there is nothing to edit, so a failed load closes the screen. The
    // closed flag may already be set, for instance when the user pressed back while the load was
    // running.
    if (failed && _onClose && !_closed) {
        _closed = true;
        _onClose();
    }
}

QCoro::Task<bool> MachineConfigPane::save()
{
    QPointer<MachineConfigPane> self(this);
    auto service = _service;
    _saving = true;
    // Clears the previous failure so that its warning icon is gone while the new attempt runs.
    _error.reset();
    _redraw();
    bool saved = false;
    std::optional<QString> failure;
    try {
        saved = co_await service->save();
    } catch (...) {
        // The text is made inside the handler because std::current_exception returns the exception
        // only while it is being handled.
        failure = failureText(std::current_exception(), i18n::t().config.saveFailed, "machine configuration not saved");
    }
    if (!self)
        co_return false;
    _saving = false;
    // A failure is kept for the next build to show, and false tells leave to keep the screen open.
    if (failure) {
        _error = failure;
        _redraw();
        co_return false;
    }
    if (saved)
        _hooks.successToast(QStringLiteral("La machine a été sauvegardé"));
    else
        _hooks.infoToast(QStringLiteral("Aucune modification enregistré"));
    _redraw();
    co_return true;
}

QCoro::Task<void> MachineConfigPane::leave()
{
    QPointer<MachineConfigPane> self(this);
    if (_closed)
        co_return;
    // Before the load has finished there are no copies to compare, so hasEdit is false and back
    // works at once.
    if (!_service->hasEdit()) {
        _closed = true;
        _onClose();
        co_return;
    }
    // While the dialog is open the pane may be destroyed or closed by another path, hence the
    // check of both after the wait.
    const CancelResponse answer = co_await _hooks.cancelChangesDialog();
    if (!self || _closed)
        co_return;
    switch (answer) {
    case CancelResponse::cancel: co_return;
    case CancelResponse::forceClose:
        // Set before the callback, which may destroy the pane; no member is touched after it.
        _closed = true;
        _onClose();
        co_return;
    case CancelResponse::closeAndSave: {
        // Closes only when the save succeeded. After a failure the pane stays, with the edits and
        // the error on display.
        const bool ok = co_await save();
        if (!self || !ok || _closed)
            co_return;
        _closed = true;
        _onClose();
        co_return;
    }
    }
}

QWidget *MachineConfigPane::_build()
{
    // The callbacks stored in the built widgets capture this guarded pointer instead of a raw
    // this, so a late call finds null and does nothing.
    QPointer<MachineConfigPane> self(this);
    GrpcUiBuilder::Params p;
    p.onBack = [self] {
        if (self)
            veltraui::runDetached(self->leave(), "leave machine configuration");
    };
    if (_loading || !_service->config()) {
        auto *frame = new GrpcUiBuilder(p);
        auto *ring = new veltraui::ProgressRing;
        ring->setObjectName(QStringLiteral("loading"));
        ring->setFixedSize(48, 48);
        // The body is found by object name, so this string must match the name the frame gives it.
        auto *body = frame->findChild<QWidget *>(QStringLiteral("paneBody"));
        body->layout()->addWidget(ring);
        body->layout()->setAlignment(ring, Qt::AlignCenter);
        return frame;
    }
    // Reached only with a loaded configuration, so the pane builders can rely on config() being
    // non-null.
    p.items = _panes(_service);

    auto *title = new QWidget;
    auto *titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(0, 0, 0, 0);
    auto *word = new QLabel(QStringLiteral("Machine"));
    word->setFont(veltraui::ThemeManager::uiFont(12, QFont::DemiBold));
    titleRow->addWidget(word);
    auto *name = new veltraui::Badge(QString::fromStdString(_service->config()->name()));
    name->setObjectName(QStringLiteral("machineName"));
    titleRow->addWidget(name);

    auto *actions = new QWidget;
    auto *actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    if (_error) {
        auto *warning = new QLabel;
        warning->setObjectName(QStringLiteral("saveError"));
        warning->setPixmap(veltraui::glyphPixmap(0xE7BA, QColor(0xF7, 0x63, 0x0C), 16));
        warning->setToolTip(*_error);
        actionRow->addWidget(warning);
    }
    // While saving, a disabled button with the same object name takes the place of the real one
    // and blocks a second click. The 16 pixel ring plus margins of 4 on both sides needs 24 pixels
    // and fits the fixed 28.
    if (_saving) {
        auto *ring = new veltraui::ProgressRing(2.5);
        ring->setObjectName(QStringLiteral("saving"));
        ring->setFixedSize(16, 16);
        auto *holder = new QToolButton;
        holder->setObjectName(QStringLiteral("save"));
        holder->setEnabled(false);
        holder->setAutoRaise(true);
        auto *hl = new QHBoxLayout(holder);
        hl->setContentsMargins(4, 4, 4, 4);
        hl->addWidget(ring);
        holder->setFixedSize(28, 28);
        actionRow->addWidget(holder);
    } else {
        auto *saveButton = new QToolButton;
        saveButton->setObjectName(QStringLiteral("save"));
        saveButton->setAutoRaise(true);
        saveButton->setToolTip(QStringLiteral("Enregistrer"));
        saveButton->setIcon(veltraui::glyphIcon(0xE74E, veltraui::theme().textPrimary, 16));
        saveButton->setIconSize(QSize(16, 16));
        connect(saveButton, &QToolButton::clicked, this, [self] { veltraui::runDetached(saveDetached(self), "save machine configuration"); });
        actionRow->addWidget(saveButton);
    }
    p.title = title;
    p.actions = actions;
    // This path does not go through the button, so disabling that is not enough and the saving
    // flag is checked here.
    p.onSave = [self] {
        if (self && !self->_saving)
            veltraui::runDetached(saveDetached(self), "save machine configuration");
    };
    return new GrpcUiBuilder(p);
}

}  // namespace shared_dnc
