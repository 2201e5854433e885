#include "veltra_edit/features/ravik/right_panel/machine_queue.h"

#include "dncsdk/dnc/dnc_sdk_service.h"
#include "shared_dnc/machines/machine_services.h"
#include "veltra_edit/core/files/file_manager.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltraui/dialogs/dialogs.h"
#include "veltraui/toast/toast.h"

#include <QFile>

#include <iostream>

namespace veltra_edit::ravik_panel {

using i18n::t;

QString proposedSaveName(const std::string &stored, const std::optional<dncsdk::pb::Machine> &machine) {
    QString name = QString::fromStdString(stored);
    if (name.startsWith(QLatin1Char(':'))) name.replace(0, 1, QStringLiteral("O"));
    if (machine && machine->filtermasks_size() > 0 && !machine->filtermasks(0).extension().empty()) {
        // A dot at the very start does not make an extension.
        const bool hasExtension = name.lastIndexOf(QLatin1Char('.')) > 0;
        if (!hasExtension) name += QString::fromStdString(machine->filtermasks(0).extension());
    }
    return name;
}

namespace {

MachineQueueRavik::Hooks _defaults(MachineQueueRavik::Hooks h) {
    if (!h.openContent) {
        h.openContent = [](QString id, QString title, QByteArray bytes, bool hex) -> QCoro::Task<void> {
            auto opening = FileManager::instance().openContent(id, title, std::move(bytes), hex,
                                                               code_editor::FileIOState::notWritable);
            co_await std::move(opening);
        };
    }
    if (!h.savePicker) {
        h.savePicker = [](QString name) -> QCoro::Task<std::optional<QString>> {
            SaveRequest request;
            request.fileName = name;
            auto asking = FileManager::instance().saveRequest(request);
            auto chosen = co_await std::move(asking);
            co_return chosen;
        };
    }
    if (!h.successToast) {
        h.successToast = [](QString title, QString description) {
            veltraui::showSuccessToast(title, std::chrono::seconds(10), description);
        };
    }
    if (!h.errorDialog) {
        h.errorDialog = [](std::exception_ptr e) -> QCoro::Task<void> {
            auto showing = veltraui::showErrorDialog(veltraui::ErrorValue::fromException(e));
            co_await std::move(showing);
        };
    }
    if (!h.progress) {
        h.progress = [](QString title) -> std::function<QCoro::Task<void>()> {
            auto controller = veltraui::showProgressDialog(title);
            return [controller]() -> QCoro::Task<void> {
                auto closing = controller->closeMinimumDuration();
                co_await std::move(closing);
            };
        };
    }
    return h;
}

// Subscribes the queue's listener; a queue disposed meanwhile takes it off
// again, so that the bus keeps no listener of a queue that is gone.
QCoro::Task<void> _subscribe(dncsdk::InternalDncEventBus *bus, dncsdk::QueueListener listener, std::weak_ptr<bool> alive,
                             bool *subscribed) {
    try {
        auto subscribing = bus->subscribeQueue(listener);
        co_await std::move(subscribing);
    } catch (const std::exception &e) {
        std::cerr << "MachineQueueRavik: failed to subscribe to queue\n" << e.what() << "\n(no stack trace)" << std::endl;
        co_return;
    }
    if (alive.lock()) *subscribed = true;
    else dncsdk::detachTask(bus->unsubscribeQueue(listener), "queue unsubscription");
}

}  // namespace

MachineQueueRavik::MachineQueueRavik(std::shared_ptr<shared_dnc::MachineService> machine, shared_dnc::QueueCalls calls,
                                     dncsdk::InternalDncEventBus *bus, Hooks hooks, shared_dnc::QueueHooks queueHooks)
    : MachineQueue(std::move(machine), calls, std::move(queueHooks)), _hooks(_defaults(std::move(hooks))), _bus(bus) {
    if (!_bus) return;
    std::weak_ptr<bool> alive = _alive;
    _listener = dncsdk::makeQueueListener(
        [this, alive](dncsdk::BusDataType type, dncsdk::BusEventType event,
                      const std::optional<dncsdk::pb::QueueElementId> &element, const dncsdk::pb::MachineId &m) {
            if (alive.lock()) _onData(type, event, element, m);
        });
    veltraui::runDetached(_subscribe(_bus, _listener, alive, &_subscribed), "queue subscription");
}

MachineQueueRavik::~MachineQueueRavik() {
    if (!disposed()) MachineQueueRavik::dispose();
}

void MachineQueueRavik::dispose() {
    _alive.reset();
    // Not awaited; the last listener's removal unsubscribes the topic.
    if (_subscribed) dncsdk::detachTask(_bus->unsubscribeQueue(_listener), "queue unsubscription");
    _subscribed = false;
    MachineQueue::dispose();
}

void MachineQueueRavik::_onData(dncsdk::BusDataType type, dncsdk::BusEventType event,
                                const std::optional<dncsdk::pb::QueueElementId> &element, const dncsdk::pb::MachineId &machine) {
    // The shared part drops other machines, other data types and events
    // after dispose; a failed read has been reported by the client.
    dncsdk::detachTask(onQueueEvent(type, event, element, machine), "queue update");
}

QCoro::Task<void> MachineQueueRavik::_loader(QString id, QString title, std::function<QCoro::Task<QByteArray>()> download,
                                             bool hex) {
    auto close = _hooks.progress(t().features.ravik.progress.openingFile);
    std::exception_ptr failure;
    try {
        auto downloading = download();
        QByteArray bytes = co_await std::move(downloading);
        auto opening = _hooks.openContent(id, title, std::move(bytes), hex);
        co_await std::move(opening);
    } catch (...) {
        failure = std::current_exception();
    }
    auto closing = close();
    co_await std::move(closing);
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> MachineQueueRavik::downloadProcessInput(dncsdk::pb::InputElement element, bool hex) {
    dncsdk::SdkQueueInService *input = calls().input;
    const dncsdk::pb::QueueElementId id = element.id();
    auto loading = _loader(QStringLiteral("tab-ravik-process-input-") + QString::fromStdString(id.uuid()),
                           QString::fromStdString(element.name()), [input, id] { return input->downloadProcessFile(id); }, hex);
    co_await std::move(loading);
}

QCoro::Task<void> MachineQueueRavik::downloadProcessOutput(dncsdk::pb::OutputElement element, bool hex) {
    dncsdk::SdkQueueOutService *output = calls().output;
    const dncsdk::pb::QueueElementId id = element.id();
    auto loading = _loader(QStringLiteral("tab-ravik-process-output-") + QString::fromStdString(id.uuid()),
                           QString::fromStdString(element.name()), [output, id] { return output->downloadProcessFile(id); }, hex);
    co_await std::move(loading);
}

QCoro::Task<void> MachineQueueRavik::downloadMachineInput(dncsdk::pb::InputChild child, bool hex) {
    dncsdk::SdkQueueInService *input = calls().input;
    const dncsdk::pb::QueueChildId id = child.id();
    auto loading = _loader(QStringLiteral("tab-ravik-machine-input-") + QString::fromStdString(id.uuid()),
                           QString::fromStdString(child.header()), [input, id] { return input->downloadMachineFile(id); }, hex);
    co_await std::move(loading);
}

QCoro::Task<void> MachineQueueRavik::downloadMachineOutput(dncsdk::pb::OutputChild child, bool hex) {
    dncsdk::SdkQueueOutService *output = calls().output;
    const dncsdk::pb::QueueChildId id = child.id();
    auto loading = _loader(QStringLiteral("tab-ravik-machine-output-") + QString::fromStdString(id.uuid()),
                           QString::fromStdString(child.header()), [output, id] { return output->downloadMachineFile(id); }, hex);
    co_await std::move(loading);
}

QCoro::Task<void> MachineQueueRavik::requestSaveInput(dncsdk::pb::InputElement element) {
    const QString name = proposedSaveName(element.name(), machineService()->machine());
    auto asking = _hooks.savePicker(name);
    const std::optional<QString> path = co_await std::move(asking);
    if (!path) co_return;
    std::exception_ptr failure;
    try {
        auto downloading = calls().input->downloadProcessFile(element.id());
        const QByteArray bytes = co_await std::move(downloading);
        QFile file(*path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw std::runtime_error(file.errorString().toStdString());
        if (file.write(bytes) != bytes.size() || !file.flush()) throw std::runtime_error(file.errorString().toStdString());
        file.close();
        _hooks.successToast(t().features.ravik.toasts.fileSaved, *path);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        auto showing = _hooks.errorDialog(failure);
        co_await std::move(showing);
    }
}

}  // namespace veltra_edit::ravik_panel
