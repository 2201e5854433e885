/*
 * Carries out the user's actions on a machine's queue: opening a transferred program in a tab,
 * saving one to disk, or comparing one with another file. These coroutines catch a failure, finish
 * their cleanup and pass it to _tell, which chooses between the client's report, an error dialog
 * and silence. Dialogs, tabs and pickers are reached through _hooks, where _defaults fills in the
 * program's own for those left unset. Queue events come in through a bus listener that the
 * constructor subscribes and dispose removes; the _alive token keeps late callbacks from touching
 * a queue that is gone.
 */
#include "veltra_edit/features/ravik/right_panel/machine_queue.h"

#include "dncsdk/dnc/dnc_sdk_service.h"
#include "shared_dnc/failures.h"
#include "shared_dnc/machines/machine_services.h"
#include "veltra_edit/core/files/file_manager.h"
#include "veltra_edit/core/tabs/tab_manager.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltraui/dialogs/dialogs.h"
#include "veltraui/toast/toast.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QPointer>
#include <QSaveFile>
#include <QTemporaryDir>

#include <spdlog/spdlog.h>

#include <iostream>

namespace veltra_edit::ravik_panel {

using i18n::t;

// A leading colon becomes the letter O, and the machine's first filter extension is added if the
// name has none. With the extension ".nc", ":1234" becomes "O1234.nc", "part.txt" stays as it is,
// and ".part" becomes ".part.nc" because its only dot is at index 0. The extension is appended as
// stored, so it has to bring its own dot.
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

// A download of exactly maxFileSize bytes passes, one byte more throws. downloadErrorToShow turns
// that exception into the translated text.
QByteArray openableDownload(QByteArray bytes) {
    if (bytes.size() > FileManager::maxFileSize) throw FileTooLargeException();
    return bytes;
}

namespace {

// The private folders of received programs opened for comparison, each kept
// while a tab that its comparison opened is there. The folders remove
// themselves (QTemporaryDir); those still kept when the program ends go
// with this registry.
class ReceivedCopies {
public:
    static ReceivedCopies &instance() {
        static ReceivedCopies copies;
        return copies;
    }

    // Takes over the folder and ties its life to the tabs. With two tabs, closing the first runs
    // _release, which finds the second alive and keeps the entry; closing the second erases it,
    // and the folder is deleted with it.
    void keep(std::unique_ptr<QTemporaryDir> folder, const std::vector<QObject *> &tabs) {
        auto entry = std::make_shared<Entry>();
        entry->folder = std::move(folder);
        for (QObject *tab : tabs) entry->tabs.emplace_back(tab);
        if (entry->tabs.empty()) return;  // nothing shows it: it goes now
        _entries.push_back(entry);
        // The connections hold the entry weakly; a strong pointer in them would keep the folder
        // after the entry was erased.
        std::weak_ptr<Entry> weak = entry;
        for (QObject *tab : tabs) {
            // Queued: the tab is gone (its QPointer null) when this runs.
            QObject::connect(tab, &QObject::destroyed, eventLoopContext(), [this, weak] { _release(weak); },
                             Qt::QueuedConnection);
        }
    }

    std::size_t kept() const { return _entries.size(); }

private:
    struct Entry {
        std::unique_ptr<QTemporaryDir> folder;
        std::vector<QPointer<QObject>> tabs;
    };

    // A queued connection runs its slot in the thread of the context object, which is the thread
    // that first called this function.
    static QObject *eventLoopContext() {
        static QObject *const context = new QObject();  // never deleted: queued calls may outlive statics
        return context;
    }

    // Does nothing if the entry is already gone or one of its tabs still lives. Erasing drops the
    // registry's reference, and the local one goes on return, which is when the folder is removed.
    void _release(const std::weak_ptr<Entry> &weak) {
        auto entry = weak.lock();
        if (!entry) return;
        for (const auto &tab : entry->tabs)
            if (tab) return;
        std::erase(_entries, entry);
    }

    std::vector<std::shared_ptr<Entry>> _entries;
};

}  // namespace

std::size_t MachineQueueRavik::receivedCopiesKept() { return ReceivedCopies::instance().kept(); }

// Sorts a stored exception by rethrowing it and catching it by type. A null result means there is
// nothing left to show; a type not listed here comes back as it was.
std::exception_ptr downloadErrorToShow(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const dncsdk::GrpcException &) {
        return nullptr;  // the DNC client's error callback has shown it
    } catch (const dncsdk::IncompleteDownloadException &e) {
        spdlog::error("machine file download: {}", e.what());
        return std::make_exception_ptr(std::runtime_error(t().features.ravik.errors.downloadIncomplete.toStdString()));
    } catch (const dncsdk::StatusError &e) {
        // A failure on the open stream: its raw transport text goes to the
        // log. A server that went away is told in the table's words; a live
        // server's refusal says what the server said.
        spdlog::error("machine file download failed: {}", e.what());
        if (shared_dnc::failureKind(failure) == shared_dnc::FailureKind::connectionLost)
            return std::make_exception_ptr(std::runtime_error(t().features.ravik.errors.connectionLost.toStdString()));
        // The failure is wrapped in a GrpcException only to get its message text; the result is a
        // plain runtime_error.
        return std::make_exception_ptr(std::runtime_error(dncsdk::GrpcException(failure).what()));
    } catch (const FileTooLargeException &) {
        return std::make_exception_ptr(std::runtime_error(t().base.error.fileTooBig.toStdString()));
    } catch (...) {
        return std::current_exception();
    }
}

// Accepts only paths that start with the prefix and have something after it; the rest is returned
// without any decoding. The prefix followed by "C:/jobs/a.nc" gives "C:/jobs/a.nc", while the bare
// prefix or another scheme gives no value.
std::optional<QString> localPathOfSource(const std::string &virtualPath) {
    static const std::string prefix = "veltrafs://config/";
    if (virtualPath.rfind(prefix, 0) != 0 || virtualPath.size() == prefix.size()) return std::nullopt;
    return QString::fromStdString(virtualPath.substr(prefix.size()));
}

// One hook shared by the whole program, returned by reference so that it can be assigned. While it
// is empty, the default compareFiles throws, and compareInput reports that like any other failure.
std::function<QCoro::Task<void>(QString, QString)> &MachineQueueRavik::compareFilesHook() {
    static std::function<QCoro::Task<void>(QString, QString)> hook;
    return hook;
}

namespace {

// Fills in only the hooks that are empty, so a caller can replace a single one and keep the
// others. An unset reportToClient is left unset, and _tell checks for that.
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
        // The progress dialog opens as soon as this hook is called. The returned function shares
        // the controller and closes the dialog, so the caller has to run it on every path.
        h.progress = [](QString title) -> std::function<QCoro::Task<void>()> {
            auto controller = veltraui::showProgressDialog(title);
            return [controller]() -> QCoro::Task<void> {
                auto closing = controller->closeMinimumDuration();
                co_await std::move(closing);
            };
        };
    }
    if (!h.compareFiles) {
        h.compareFiles = [](QString left, QString right) -> QCoro::Task<void> {
            auto &hook = MachineQueueRavik::compareFilesHook();
            if (!hook) throw std::runtime_error("no comparison in this program");
            auto comparing = hook(left, right);
            co_await std::move(comparing);
        };
    }
    if (!h.openTabs) {
        h.openTabs = [] {
            std::vector<QObject *> tabs;
            for (ATab *tab : TabManager::instance().allTabs()) tabs.push_back(tab);
            return tabs;
        };
    }
    if (!h.pickFile) {
        h.pickFile = []() -> QCoro::Task<std::optional<QString>> {
            OpenRequest request;
            request.allowMultiple = false;
            auto asking = FileManager::instance().openRequest(request);
            auto chosen = co_await std::move(asking);
            std::optional<QString> out;
            // A cancelled picker and an empty selection both give no value, on which compareInput
            // ends without a message.
            if (chosen && !chosen->isEmpty()) out = chosen->first();
            co_return out;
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
        // After a failed subscription the flag stays false, so dispose does not try to
        // unsubscribe.
        std::cerr << "MachineQueueRavik: failed to subscribe to queue\n" << e.what() << "\n(no stack trace)" << std::endl;
        co_return;
    }
    // The flag is a member of the queue, so it may be written only while the token shows that the
    // queue still exists.
    if (alive.lock()) *subscribed = true;
    else dncsdk::detachTask(bus->unsubscribeQueue(listener), "queue unsubscription");
}

}  // namespace

MachineQueueRavik::MachineQueueRavik(std::shared_ptr<shared_dnc::MachineService> machine, shared_dnc::QueueCalls calls,
                                     dncsdk::InternalDncEventBus *bus, Hooks hooks, shared_dnc::QueueHooks queueHooks)
    : MachineQueue(std::move(machine), calls, std::move(queueHooks)), _hooks(_defaults(std::move(hooks))), _bus(bus) {
    // Without a bus the queue works but receives no events, and _subscribed stays false, so
    // dispose does not touch the null pointer.
    if (!_bus) return;
    // The callbacks test this weak copy before they use the captured this. The bus may still hold
    // the listener after the queue has gone, since the removal is not awaited.
    std::weak_ptr<bool> alive = _alive;
    _listener = dncsdk::makeQueueListener(
        [this, alive](dncsdk::BusDataType type, dncsdk::BusEventType event,
                      const std::optional<dncsdk::pb::QueueElementId> &element, const dncsdk::pb::MachineId &m) {
            if (alive.lock()) _onData(type, event, element, m);
        });
    veltraui::runDetached(_subscribe(_bus, _listener, alive, &_subscribed), "queue subscription");
}

// Covers an owner that did not call dispose; the check keeps the disposal from running twice.
MachineQueueRavik::~MachineQueueRavik() {
    if (!disposed()) MachineQueueRavik::dispose();
}

void MachineQueueRavik::dispose() {
    // The token goes first: from here on events are dropped, and a subscription still under way
    // finds it expired and removes its own listener.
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

// Downloads, checks the size and opens the content under a progress dialog. Because the failure is
// stored, the progress dialog is closed on success and failure alike, and before an error dialog
// appears. The failure is then rethrown, so the caller learns of it as well as the user.
QCoro::Task<void> MachineQueueRavik::_loader(QString id, QString title, std::function<QCoro::Task<QByteArray>()> download,
                                             bool hex) {
    auto close = _hooks.progress(t().features.ravik.progress.openingFile);
    std::exception_ptr failure;
    try {
        auto downloading = download();
        QByteArray bytes = co_await std::move(downloading);
        bytes = openableDownload(std::move(bytes));
        auto opening = _hooks.openContent(id, title, std::move(bytes), hex);
        co_await std::move(opening);
    } catch (...) {
        failure = std::current_exception();
    }
    auto closing = close();
    co_await std::move(closing);
    if (!failure) co_return;
    // One report for the user, unless the client's callback made it.
    auto telling = _tell(failure);
    co_await std::move(telling);
    std::rethrow_exception(failure);
}

// Sees to it that the user hears of a failure once. With reportToClient set, a failure carrying a
// status code goes there and no dialog opens. Otherwise downloadErrorToShow decides, and its null
// means the client's callback has already shown the error.
QCoro::Task<void> MachineQueueRavik::_tell(std::exception_ptr failure) {
    if (_hooks.reportToClient && dncsdk::statusCodeOf(failure)) {
        _hooks.reportToClient(failure);
        co_return;
    }
    if (std::exception_ptr shown = downloadErrorToShow(failure)) {
        auto showing = _hooks.errorDialog(shown);
        co_await std::move(showing);
    }
}

// The service pointer and the id are copied out first, so the download lambda captures neither
// this nor the element. The tab id joins a fixed prefix and the element's uuid; the four download
// methods use different prefixes, which keeps their tabs apart.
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

// Handles a single child of an input element: the file comes from downloadMachineFile, and the tab
// takes the child's header as its title.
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

// The target is asked for before the download, so cancelling the picker costs no transfer. A
// failure is told to the user but not rethrown, unlike in _loader.
QCoro::Task<void> MachineQueueRavik::requestSaveInput(dncsdk::pb::InputElement element) {
    const QString name = proposedSaveName(element.name(), machineService()->machine());
    auto asking = _hooks.savePicker(name);
    const std::optional<QString> path = co_await std::move(asking);
    if (!path) co_return;
    std::exception_ptr failure;
    try {
        auto downloading = calls().input->downloadProcessFile(element.id());
        // Any size: the editor's limit is for opening, and the file is not opened.
        const QByteArray bytes = co_await std::move(downloading);
        // Through a temporary file beside the target, synced and renamed
        // over it: a failed write leaves the old file whole.
        QSaveFile file(*path);
        if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error(file.errorString().toStdString());
        // A short write counts as a failure, as does a failed commit. Without a commit, QSaveFile
        // discards its temporary file when it goes out of scope.
        if (file.write(bytes) != bytes.size() || !file.commit()) throw std::runtime_error(file.errorString().toStdString());
        _hooks.successToast(t().features.ravik.toasts.fileSaved, *path);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    auto telling = _tell(failure);
    co_await std::move(telling);
}

// True only if the element names a source that localPathOfSource can turn into a path, the same
// test compareInput makes when withSourceFile is set.
bool MachineQueueRavik::comparesWithSource(const dncsdk::pb::InputElement &element) const {
    return element.has_source() && localPathOfSource(element.source()).has_value();
}

// Settles the other file first, then downloads the element, writes it to a temporary folder and
// opens the comparison. The folder is owned here until keep() takes it, so an exception on the way
// deletes it. Failures are told to the user and not rethrown.
QCoro::Task<void> MachineQueueRavik::compareInput(dncsdk::pb::InputElement element, bool withSourceFile) {
    std::exception_ptr failure;
    try {
        std::optional<QString> other;
        if (withSourceFile) {
            other = localPathOfSource(element.source());
            if (!other) {
                // The entry is not offered for such a source; a stale menu
                // still says why in the table's words.
                spdlog::warn("no comparison with {}: not a file of this computer", element.source());
                throw std::runtime_error(t().features.ravik.errors.sourceNotLocal.toStdString());
            }
        } else {
            auto picking = _hooks.pickFile();
            other = co_await std::move(picking);
            if (!other) co_return;
        }
        auto downloading = calls().input->downloadProcessFile(element.id());
        QByteArray received = co_await std::move(downloading);
        // The editor's size limit applies here, unlike in requestSaveInput, because the copy is
        // going to be opened.
        const QByteArray bytes = openableDownload(std::move(received));
        // A folder of the user's own per comparison, named like the element
        // so that the tab says what it shows; it stays while a tab that the
        // comparison opened is there.
        QString name = QFileInfo(QString::fromStdString(element.name())).fileName();
        // fileName() drops any directory part, so "jobs/part.nc" becomes "part.nc"; a name ending
        // in a slash leaves nothing and gets this fallback.
        if (name.isEmpty()) name = QStringLiteral("received");
        auto folder = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("veltra-received-XXXXXX")));
        if (!folder->isValid()) throw std::runtime_error(folder->errorString().toStdString());
        // Only the owner may list, change or enter the folder; a directory needs the execute
        // permission to be entered.
        QFile::setPermissions(folder->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QString path = QDir(folder->path()).filePath(name);
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            throw std::runtime_error(file.errorString().toStdString());
        // Remembers the tabs open before the comparison. A tab closed in the meantime reads null
        // here, so a new tab allocated at the same address is not mistaken for it.
        std::vector<QPointer<QObject>> before;
        for (QObject *tab : _hooks.openTabs()) before.emplace_back(tab);
        auto comparing = _hooks.compareFiles(path, *other);
        co_await std::move(comparing);  // a failed comparison takes its folder along
        // The tabs not seen before count as opened by the comparison: with A and B before and A, B
        // and C after, only C is listed, and the folder stays until C is closed. With none listed,
        // keep() lets the folder go at once.
        std::vector<QObject *> opened;
        for (QObject *tab : _hooks.openTabs())
            if (std::none_of(before.begin(), before.end(), [tab](const QPointer<QObject> &t) { return t.data() == tab; }))
                opened.push_back(tab);
        ReceivedCopies::instance().keep(std::move(folder), opened);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    auto telling = _tell(failure);
    co_await std::move(telling);
}

}  // namespace veltra_edit::ravik_panel
