/*
 * Keeps one machine's output, receiving and input queues as local lists, and opens, saves,
 * transfers or fetches their files. Bus events for this machine lead to _reload(), the one place
 * that replaces the lists and notifies listeners. User actions go to the queue services and reach
 * the screen through replaceable hooks. Background work checks a weak copy of _alive, since bus
 * events and subscription answers can arrive after destruction.
 */
#include "veltra_edit/features/ravik/src/right_panel/ravik/machine_queue.h"

#include "dncsdk/dnc/dnc_sdk_service.h"
#include "veltra_edit/core/files/file_manager.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltraui/src/dialogs/dialogs.h"
#include "veltraui/src/toast/toast.h"

#include <QFile>

#include <iostream>

namespace veltra_edit::ravik_panel {

using i18n::t;

// Turns a stored program name into a file name: a leading ':' becomes 'O', and the first filter
// mask's extension is added when the name has none. With the mask extension ".nc", ":1234" gives
// "O1234.nc", while "part.1" has its dot at index 4 and stays as it is. The extension is appended
// as stored, so a mask without a dot adds none.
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

// Fills each empty hook on its own, so a caller can replace one and keep the defaults for the
// others. After this no hook is empty, and the methods call them without a check.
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
        // Shows the progress dialog at once and returns the function that closes it. The closer
        // holds the controller, and its task must be awaited for the dialog to be closed.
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

}  // namespace

MachineQueueRavik::MachineQueueRavik(dncsdk::pb::MachineId machine, dncsdk::DncSdkService &sdk, Hooks hooks)
    : _id(std::move(machine)), _sdk(sdk), _hooks(_defaults(std::move(hooks))) {
    std::weak_ptr<bool> alive = _alive;
    _listener = dncsdk::makeQueueListener(
        [this, alive](dncsdk::BusDataType type, dncsdk::BusEventType event,
                      const std::optional<dncsdk::pb::QueueElementId> &element, const dncsdk::pb::MachineId &m) {
            if (alive.lock()) _onData(type, event, element, m);
        });
    // Captures nothing and takes its data as parameters: those are copied into the coroutine
    // frame, while captures would live in the lambda object, which is gone once the constructor
    // returns.
    auto subscribe = [](MachineQueueRavik *self, std::weak_ptr<bool> guard) -> QCoro::Task<void> {
        try {
            auto subscribing = self->_sdk.eventBus().subscribeQueue(self->_listener);
            co_await std::move(subscribing);
            // The destructor unsubscribes only when this is set, so it must not be set before the
            // subscription has succeeded.
            if (guard.lock()) self->_subscribed = true;
        } catch (const std::exception &e) {
            std::cerr << "MachineQueueRavik: failed to subscribe to queue\n" << e.what() << "\n(no stack trace)" << std::endl;
        }
    };
    veltraui::runDetached(subscribe(this, alive), "queue subscription");
}

MachineQueueRavik::~MachineQueueRavik() {
    _alive.reset();
    // Not awaited; the last listener's removal unsubscribes the topic.
    if (_subscribed) dncsdk::detachTask(_sdk.eventBus().unsubscribeQueue(_listener), "queue unsubscription");
}

QCoro::Task<void> MachineQueueRavik::load() {
    auto reloading = _reload();
    co_await std::move(reloading);
}

void MachineQueueRavik::_onData(dncsdk::BusDataType type, dncsdk::BusEventType, const std::optional<dncsdk::pb::QueueElementId> &,
                                const dncsdk::pb::MachineId &machine) {
    if (machine.uuid() != _id.uuid()) return;
    if (type != dncsdk::pb::BusMessage::inputQueue && type != dncsdk::pb::BusMessage::outputQueue &&
        type != dncsdk::pb::BusMessage::receivingQueue)
        return;
    // Parameters instead of captures here too, as the lambda object dies when _onData() returns. A
    // failure is swallowed, unlike in load(), which passes it to its caller.
    auto quiet = [](MachineQueueRavik *self, std::weak_ptr<bool> guard) -> QCoro::Task<void> {
        try {
            auto reloading = self->_reload();
            co_await std::move(reloading);
        } catch (...) {
            (void)guard;  // dropped: the queue keeps its previous content
        }
    };
    veltraui::runDetached(quiet(this, _alive), "queue update");
}

// Fetches the three queues, with one run at a time. A call during a run only asks for another
// pass, so if two more events arrive during the first pass, one further pass serves both: two
// passes, not three. Such a call returns at once, before the new content is there.
QCoro::Task<void> MachineQueueRavik::_reload() {
    if (_reloading) {
        _reloadAgain = true;
        co_return;
    }
    _reloading = true;
    std::weak_ptr<bool> alive = _alive;
    std::exception_ptr failure;
    do {
        // Cleared before the requests, so a change reported while they are under way leads to
        // another pass.
        _reloadAgain = false;
        try {
            auto out = _sdk.outputQueue()->list(_id);
            auto outList = co_await std::move(out);
            if (!alive.lock()) co_return;
            auto rec = _sdk.receivingQueue()->list(_id);
            auto recList = co_await std::move(rec);
            if (!alive.lock()) co_return;
            auto in = _sdk.inputQueue()->list(_id);
            auto inList = co_await std::move(in);
            if (!alive.lock()) co_return;
            // The lists are replaced together, after all three answers and with no await in
            // between. Listeners never see a mix of passes, and a failed request leaves all the
            // previous lists in place.
            _output = std::move(outList);
            _receiving = std::move(recList);
            _input = std::move(inList);
            ++_reloads;
            _listeners.notify();
        } catch (...) {
            failure = std::current_exception();
            _reloadAgain = false;
        }
    } while (_reloadAgain);
    // Must come before the rethrow; otherwise later calls would find a run in progress and never
    // fetch again.
    _reloading = false;
    if (failure) std::rethrow_exception(failure);
}

// Downloads and opens one file behind a progress dialog. A failure is held until the dialog has
// been closed, as co_await is not allowed in a catch handler, and is then rethrown to the caller.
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
    dncsdk::DncSdkService *sdk = &_sdk;
    const dncsdk::pb::QueueElementId id = element.id();
    // The prefix differs from that of the output queue, so an input and an output element with
    // equal uuids still get different tab ids.
    auto loading = _loader(QStringLiteral("tab-ravik-process-input-") + QString::fromStdString(id.uuid()),
                           QString::fromStdString(element.name()), [sdk, id] { return sdk->inputQueue()->downloadProcessFile(id); },
                           hex);
    co_await std::move(loading);
}

QCoro::Task<void> MachineQueueRavik::downloadProcessOutput(dncsdk::pb::OutputElement element, bool hex) {
    // The download closure holds the service pointer and a copy of the element id, not `this` or a
    // reference to `element`.
    dncsdk::DncSdkService *sdk = &_sdk;
    const dncsdk::pb::QueueElementId id = element.id();
    auto loading = _loader(QStringLiteral("tab-ravik-process-output-") + QString::fromStdString(id.uuid()),
                           QString::fromStdString(element.name()), [sdk, id] { return sdk->outputQueue()->downloadProcessFile(id); },
                           hex);
    co_await std::move(loading);
}

// Asks for the path before downloading, so a cancelled picker costs no transfer. Failures of the
// download or of writing the file end in the error dialog and are not thrown to the caller.
QCoro::Task<void> MachineQueueRavik::requestSaveInput(dncsdk::pb::InputElement element) {
    const QString name = proposedSaveName(element.name(), _machine);
    auto asking = _hooks.savePicker(name);
    const std::optional<QString> path = co_await std::move(asking);
    if (!path) co_return;
    std::exception_ptr failure;
    try {
        auto downloading = _sdk.inputQueue()->downloadProcessFile(element.id());
        const QByteArray bytes = co_await std::move(downloading);
        QFile file(*path);
        // Truncate replaces the content of an existing file. File errors are thrown so that they
        // share the dialog path with a failed download.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw std::runtime_error(file.errorString().toStdString());
        // QFile buffers its writes, so a full disk may show only at the flush; without this check
        // the success toast could appear for an incomplete file.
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

// Passes the service's answer on unchanged. An exception goes to the caller, as no dialog is shown
// here.
QCoro::Task<bool> MachineQueueRavik::requestTransfer(dncsdk::pb::OutputElement element) {
    auto requesting = _sdk.outputQueue()->requestTransfer(element.id(), false);
    const bool exists = co_await std::move(requesting);
    co_return exists;
}

// Only appends the paths to this machine's receiving queue. The local lists stay as they are until
// a bus event or load() runs _reload().
QCoro::Task<void> MachineQueueRavik::fetch(std::vector<std::string> remotePaths) {
    auto appending = _sdk.receivingQueue()->append(_id, std::move(remotePaths));
    co_await std::move(appending);
}

}  // namespace veltra_edit::ravik_panel
