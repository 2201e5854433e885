/*
 * Keeps one machine's input, output and receiving queues in memory and passes the user's actions
 * on to the server. load fills the three lists; afterwards onQueueEvent routes a bus event to the
 * update method of its queue, which changes that list and notifies. The action methods edit no
 * list: they send a call, and the lists follow through events. The object can be disposed or
 * destroyed while a call is pending, so load and the update methods check for that after an await,
 * before they store a result.
 */
#include "shared_dnc/queues/machine_queue.h"

#include "dncsdk/dnc/dnc_sdk_service.h"
#include "shared_dnc/files/dnc_path.h"
#include "shared_dnc/machines/machine_services.h"
#include "shared_dnc/limits.h"
#include "shared_dnc/src/permissions/permissions.h"
#include "veltraui/dialogs/delete_confirm_dialog.h"
#include "veltraui/dialogs/dialogs.h"
#include "veltraui/toast/toast.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace shared_dnc {

namespace pbfile = ::veltradnc::connect::file;

namespace {

// Removes every entry with this uuid, and does nothing when there is none, so a repeated deleted
// event is harmless to the list.
template <class E>
void removeAll(std::vector<E> &list, const pb::QueueElementId &id)
{
    std::erase_if(list, [&](const E &e) { return e.id().uuid() == id.uuid(); });
}

// Searches from the back, so with uuids a, b, a a search for a returns index 2. end() means not
// found, and an empty list gives it at once.
template <class E>
typename std::vector<E>::iterator findLast(std::vector<E> &list, const std::string &uuid)
{
    for (auto it = list.end(); it != list.begin();) {
        --it;
        if (it->id().uuid() == uuid)
            return it;
    }
    return list.end();
}

// Step 3 of an event, once the element has been read.
template <class E>
void applyRead(std::vector<E> &list, dncsdk::BusEventType event, E read)
{
    const std::string uuid = read.id().uuid();
    const auto it = findLast(list, uuid);
    switch (event) {
    case pb::BusMessage::created:
        // The element may already be here, for instance when a full reload fetched it before its
        // created event was applied. The entry in place is then kept and the one just read is
        // dropped.
        if (std::none_of(list.begin(), list.end(), [&](const E &e) { return e.id().uuid() == uuid; }))
            list.push_back(std::move(read));
        break;
    case pb::BusMessage::updated:
        // An update for an element not in the list is ignored rather than added.
        if (it != list.end())
            *it = std::move(read);
        break;
    case pb::BusMessage::reordered:
        if constexpr (requires { read.rank(); }) {
            if (it == list.end())
                break;
            // The erase must come before the clamp, which then uses the shortened size. In a list
            // of 4, rank 9 becomes 3, and inserting at begin() + 3 appends. Clamping to the old
            // size would allow 4, one past the end of the three elements left. The erase also
            // invalidates the iterator, so the position is counted from begin() again.
            list.erase(it);
            // A rank outside the list places the element at the nearer end.
            const auto rank = std::clamp<long long>(static_cast<long long>(read.rank()), 0, static_cast<long long>(list.size()));
            list.insert(list.begin() + rank, std::move(read));
        }
        break;
    default:
        break;
    }
}

// The strings are taken by value so that the coroutine frame holds its own copies while the dialog
// is open.
QCoro::Task<bool> defaultConfirmDelete(QString text, QString mainButton)
{
    veltraui::DeleteConfirmOptions options;
    options.mainButtonText = mainButton;
    const bool confirmed = co_await veltraui::showDeleteConfirmDialog(text, options);
    co_return confirmed;
}

QCoro::Task<bool> defaultConfirm(QString text)
{
    veltraui::ConfirmOptions options;
    options.mainButtonText = QStringLiteral("Oui");
    options.secondaryButtonText = QStringLiteral("Non");
    const bool confirmed = co_await veltraui::showConfirmDialog(text, options);
    co_return confirmed;
}

// nullopt means the user did not confirm, and requestReplaceInput stops on it. A confirmed answer
// without data becomes a default response instead, so the replacement still goes ahead.
QCoro::Task<std::optional<InputQueueReplaceResponse>> defaultReplaceDialog(QString source, QString name, bool removalAllowed)
{
    const auto answer = co_await showInputQueueReplaceDialog(source, name, removalAllowed);
    if (!answer.confirmed)
        co_return std::nullopt;
    InputQueueReplaceResponse response = answer.data.value_or(InputQueueReplaceResponse{});
    co_return response;
}

}  // namespace

QueueCalls QueueCalls::of(dncsdk::DncSdkService &sdk)
{
    return QueueCalls{sdk.inputQueue(), sdk.outputQueue(), sdk.receivingQueue(), sdk.file()};
}

QueueCalls QueueCalls::process() { return of(dncsdk::DncSdkService::instance()); }

namespace {

// Throws TooLarge above the bound; a count equal to maxQueueElements still passes. load calls it
// before it stores a list.
void refuseAbsurd(std::size_t count)
{
    if (count > maxQueueElements)
        throw TooLarge(tooManyElementsText(count));
}

// A queue read again after an event passes the bound of the first load: a
// list beyond it is refused whole, with the same message, instead of being
// built row by row.
template <class E>
void keepReloaded(std::vector<E> &kept, std::vector<E> read, QString &refusal)
{
    // Unlike refuseAbsurd this does not throw, so the update method goes on to notify, with an
    // empty list and the reason in the refusal text.
    if (read.size() > maxQueueElements) {
        kept.clear();
        refusal = tooManyElementsText(read.size());
        spdlog::warn("queue refused: {}", refusal.toStdString());
        return;
    }
    kept = std::move(read);
    refusal.clear();
}

}  // namespace

// An empty hook is filled with the real dialog or toast, so the methods below can call the hooks
// without testing them first.
MachineQueue::MachineQueue(std::shared_ptr<MachineService> machine, QueueCalls calls, QueueHooks hooks)
    : _machine(std::move(machine)), _calls(calls), _hooks(std::move(hooks))
{
    if (!_hooks.confirmDelete)
        _hooks.confirmDelete = defaultConfirmDelete;
    if (!_hooks.confirm)
        _hooks.confirm = defaultConfirm;
    if (!_hooks.info)
        _hooks.info = [](QString title, QString text) { return veltraui::showInfoDialog(title, text); };
    if (!_hooks.warn)
        _hooks.warn = [](QString text) { veltraui::showWarningToast(text); };
    if (!_hooks.replaceDialog)
        _hooks.replaceDialog = defaultReplaceDialog;
}

MachineQueue::~MachineQueue()
{
    // Skipped if dispose has already run. The qualified name calls this class's own dispose,
    // because any derived part is already destroyed at this point.
    if (!_disposed)
        MachineQueue::dispose();
}

const pb::MachineId &MachineQueue::machineId() const { return _machine->machineId(); }

// The slots are input, output, receiving, in that order. The first text that is not empty wins, so
// a refused input queue hides the message of a refused output queue.
QString MachineQueue::refusal() const
{
    for (const QString &r : _refusals)
        if (!r.isEmpty())
            return r;
    return {};
}

void MachineQueue::dispose()
{
    // A coroutine that resumes after this sees the flag and leaves without refilling the lists
    // cleared here.
    _disposed = true;
    _inputs.clear();
    _outputs.clear();
    _receivings.clear();
    _listeners = {};
}

// Reads the three lists one after the other, storing each as it arrives. A list beyond the bound
// ends the load with TooLarge, and the lists behind it are not requested. Old lists and refusals
// are cleared before the first await, so the queues appear empty while the replies are pending.
QCoro::Task<void> MachineQueue::load()
{
    // The weak pointer lives in the coroutine frame and stays usable after the object is gone.
    // _disposed is a member and may be read only once expired() has returned false, so the order
    // of the two tests matters.
    std::weak_ptr<int> alive = _alive;
    _refusals = {};
    _inputs.clear();
    _outputs.clear();
    _receivings.clear();
    pb::MachineId id = machineId();
    auto inputs = co_await _calls.input->list(id);
    if (alive.expired() || _disposed)
        co_return;
    refuseAbsurd(inputs.size());
    _inputs = std::move(inputs);
    auto outputs = co_await _calls.output->list(id);
    if (alive.expired() || _disposed)
        co_return;
    // The inputs are already stored, so they are dropped before the throw below; otherwise a
    // refused load would still show part of the queues. The receiving step does the same for both
    // earlier lists.
    if (outputs.size() > maxQueueElements)
        _inputs.clear();
    refuseAbsurd(outputs.size());
    _outputs = std::move(outputs);
    auto receivings = co_await _calls.receiving->list(id);
    if (alive.expired() || _disposed)
        co_return;
    if (receivings.size() > maxQueueElements) {
        _inputs.clear();
        _outputs.clear();
    }
    refuseAbsurd(receivings.size());
    _receivings = std::move(receivings);
}

// Without an id the whole list is read again, whatever the event type. A deleted event needs no
// server call, since the id is enough to remove the entry. Other events read the single element
// first and let applyRead place it.
QCoro::Task<void> MachineQueue::updateInput(dncsdk::BusEventType event, std::optional<pb::QueueElementId> id)
{
    std::weak_ptr<int> alive = _alive;
    if (!id) {
        pb::MachineId machine = machineId();
        auto all = co_await _calls.input->list(machine);
        if (alive.expired() || _disposed)
            co_return;
        keepReloaded(_inputs, std::move(all), _refusals[0]);
    } else if (event == pb::BusMessage::deleted) {
        removeAll(_inputs, *id);
    } else {
        pb::QueueElementId wanted = *id;
        pb::InputElement read = co_await _calls.input->read(wanted);
        if (alive.expired() || _disposed)
            co_return;
        applyRead(_inputs, event, std::move(read));
    }
    // Runs even when the event changed nothing, such as an update for an unknown element. It is
    // skipped when the object is gone or a server call throws.
    notify();
}

QCoro::Task<void> MachineQueue::updateOutput(dncsdk::BusEventType event, std::optional<pb::QueueElementId> id)
{
    std::weak_ptr<int> alive = _alive;
    if (!id) {
        pb::MachineId machine = machineId();
        auto all = co_await _calls.output->list(machine);
        if (alive.expired() || _disposed)
            co_return;
        // Each queue has its own refusal slot, so a good reload of the outputs clears only their
        // message and leaves one about the inputs standing.
        keepReloaded(_outputs, std::move(all), _refusals[1]);
    } else if (event == pb::BusMessage::deleted) {
        removeAll(_outputs, *id);
    } else {
        pb::QueueElementId wanted = *id;
        pb::OutputElement read = co_await _calls.output->read(wanted);
        if (alive.expired() || _disposed)
            co_return;
        applyRead(_outputs, event, std::move(read));
    }
    notify();
}

QCoro::Task<void> MachineQueue::updateReceiving(dncsdk::BusEventType event, std::optional<pb::QueueElementId> id)
{
    std::weak_ptr<int> alive = _alive;
    if (!id) {
        pb::MachineId machine = machineId();
        auto all = co_await _calls.receiving->list(machine);
        if (alive.expired() || _disposed)
            co_return;
        keepReloaded(_receivings, std::move(all), _refusals[2]);
    } else if (event == pb::BusMessage::deleted) {
        removeAll(_receivings, *id);
    } else {
        pb::QueueElementId wanted = *id;
        pb::ReceivingElement read = co_await _calls.receiving->read(wanted);
        if (alive.expired() || _disposed)
            co_return;
        // Receiving elements have no rank: reordered changes nothing there.
        applyRead(_receivings, event, std::move(read));
    }
    notify();
}

QCoro::Task<void> MachineQueue::onQueueEvent(dncsdk::BusDataType type, dncsdk::BusEventType event,
                                             std::optional<pb::QueueElementId> id, pb::MachineId machine)
{
    // An event for another machine must never reach these lists: without
    // an id it would replace them with that machine's queue.
    if (_disposed || machine.uuid() != machineId().uuid())
        co_return;
    // A server call that fails in an update method ends up in the catch below. The list keeps its
    // previous content and later events are still handled.
    try {
        switch (type) {
        case pb::BusMessage::inputQueue: co_await updateInput(event, id); break;
        case pb::BusMessage::outputQueue: co_await updateOutput(event, id); break;
        case pb::BusMessage::receivingQueue: co_await updateReceiving(event, id); break;
        default: break;
        }
    } catch (const std::exception &e) {
        // Already shown once by the client's error toast.
        spdlog::warn("queue event not applied: {}", e.what());
    }
}

QCoro::Task<void> MachineQueue::compareInput(pb::InputElement element, bool withSourceFile)
{
    spdlog::info("no comparison for {} (with source file: {})", element.name(), withSourceFile);
    co_return;
}

bool MachineQueue::comparesWithSource(const pb::InputElement &) const { return false; }

QCoro::Task<void> MachineQueue::removeInput(pb::QueueElementId id) { co_await _calls.input->remove(id); }

// The number in the question is the size of the local list when the dialog opens. The clear call
// names only the machine, not the counted elements, so the two can differ if the queue changes
// meanwhile.
QCoro::Task<void> MachineQueue::clearInput()
{
    const QString text = QStringLiteral("Voulez-vous vraiment vider la file de réception ?\n%1 élements seront supprimé définitivement.")
                             .arg(_inputs.size());
    const bool confirmed = co_await _hooks.confirmDelete(text, QStringLiteral("Vider"));
    if (!confirmed || _disposed)
        co_return;
    pb::MachineId id = machineId();
    co_await _calls.input->clear(id);
}

// Goes from the cheapest refusal to the question: the source must still exist, be a file and not
// be extracted. Each failed check warns and ends before the dialog, so the user is not asked about
// a replacement that would be refused.
QCoro::Task<void> MachineQueue::requestReplaceInput(pb::InputElement element)
{
    std::string source = element.source();
    const pbfile::FsEntityExist exist = co_await _calls.file->exist(source);
    if (!exist.exist()) {
        _hooks.warn(QStringLiteral("Le fichier source original n'existe plus"));
        co_return;
    }
    if (exist.type() != pbfile::file) {
        _hooks.warn(QStringLiteral("Le fichier source original ne semble plus être un fichier"));
        co_return;
    }
    const pbfile::FsEntity entity = co_await _calls.file->read(source);
    if (entity.has_file() && entity.file().has_extraction()) {
        _hooks.warn(QStringLiteral("Le fichier source est extrait, il n'est pas possible de le remplacer"));
        co_return;
    }
    // Read once, before the dialog. The same value greys the choice and guards the removal, so a
    // right that changes while the dialog is open does not count for this request.
    const bool mayRemove = requirePerm(QStringLiteral("root.manager.queue.input.remove"));
    const QString pretty = vpPretty(QString::fromStdString(source));
    const QString name = QString::fromStdString(element.name());
    const auto answer = co_await _hooks.replaceDialog(pretty, name, mayRemove);
    if (!answer)
        co_return;
    pb::QueueElementId id = element.id();
    // The replacement must finish before the removal. If it throws, the removal is not reached and
    // the queue element is kept.
    co_await _calls.input->replace(id);
    // The dialog greys the removal without the right; checked again here so
    // that no answer can remove what the user may not.
    if (answer->deleteAfterReplace && mayRemove)
        co_await _calls.input->remove(id);
}

QCoro::Task<void> MachineQueue::removeOutput(pb::QueueElementId id) { co_await _calls.output->remove(id); }

QCoro::Task<void> MachineQueue::clearOutput()
{
    const QString text = QStringLiteral("Voulez-vous vraiment vider la file d'envoi ?\n%1 élements seront supprimé définitivement.")
                             .arg(_outputs.size());
    const bool confirmed = co_await _hooks.confirmDelete(text, QStringLiteral("Vider"));
    if (!confirmed || _disposed)
        co_return;
    pb::MachineId id = machineId();
    co_await _calls.output->clear(id);
}

// Second half of a transfer request. exists is the answer to a first attempt made without
// override; false means there is nothing to ask. Otherwise a user with the override right can
// confirm and the request is sent again with true, while a user without it only gets a notice.
QCoro::Task<void> MachineQueue::_confirmOverride(bool exists, bool child, std::string id)
{
    if (!exists)
        co_return;
    if (requirePerm(QStringLiteral("root.manager.queue.output.transfer.override"))) {
        const QString text = child ? QStringLiteral("Le sous-programme existe déjà sur la machine, souhaitez-vous le remplacer ?")
                                   : QStringLiteral("Le programme ou l'un des sous-programmes existe déjà sur la machine. "
                                                    "Souhaitez-vous le remplacer ?");
        const bool confirmed = co_await _hooks.confirm(text);
        if (!confirmed)
            co_return;
        // The uuid arrives as a plain string because programs and sub-programs use different id
        // messages. It is wrapped in the matching type here.
        if (child) {
            pb::QueueChildId childId;
            childId.set_uuid(id);
            co_await _calls.output->requestTransferChild(childId, true);
        } else {
            pb::QueueElementId elementId;
            elementId.set_uuid(id);
            co_await _calls.output->requestTransfer(elementId, true);
        }
        co_return;
    }
    const QString title = child ? QStringLiteral("Le sous-programme existe déjà") : QStringLiteral("Le programme existe déjà");
    const QString text = child ? QStringLiteral("Le sous-programme existe déjà sur la machine et vous n'avez pas les "
                                                "permissions requise pour le remplacer.")
                               : QStringLiteral("Le programme ou l'un des sous-programmes existe déjà sur la machine et vous "
                                                "n'avez pas les permissions requise pour le remplacer.");
    co_await _hooks.info(title, text);
}

QCoro::Task<void> MachineQueue::requestTransferOutput(pb::QueueElementId id)
{
    // false asks for a transfer that does not override. The answer tells whether the program is
    // already on the machine, and only _confirmOverride sends true.
    const bool exists = co_await _calls.output->requestTransfer(id, false);
    co_await _confirmOverride(exists, false, id.uuid());
}

// Same two steps for a single sub-program. The true passed on selects both the wording and the
// child request.
QCoro::Task<void> MachineQueue::requestTransferChildOutput(pb::QueueChildId id)
{
    const bool exists = co_await _calls.output->requestTransferChild(id, false);
    co_await _confirmOverride(exists, true, id.uuid());
}

// Like the other plain actions, this lets an exception from the call reach its caller; only
// onQueueEvent catches here.
QCoro::Task<void> MachineQueue::cancelTransferOutput(pb::QueueElementId id) { co_await _calls.output->cancelTransfer(id); }

QCoro::Task<void> MachineQueue::cancelTransferChildOutput(pb::QueueChildId id)
{
    co_await _calls.output->cancelTransferChild(id);
}

QCoro::Task<void> MachineQueue::requestProcessOutput(pb::QueueElementId id) { co_await _calls.output->requestProcess(id); }

// The direction comes from the element passed in, as the caller last saw it, not from a fresh
// read. A stale copy can therefore ask for the state the server already has.
QCoro::Task<void> MachineQueue::toggleSplitOutput(pb::OutputElement element)
{
    pb::QueueElementId id = element.id();
    if (element.split())
        co_await _calls.output->unsplit(id);
    else
        co_await _calls.output->split(id);
}

QCoro::Task<void> MachineQueue::appendOutputQueue(std::vector<std::string> paths)
{
    pb::MachineId id = machineId();
    co_await _calls.output->append(id, std::move(paths));
}

QCoro::Task<void> MachineQueue::removeDownload(std::vector<std::string> paths)
{
    pb::MachineId id = machineId();
    co_await _calls.receiving->append(id, std::move(paths));
}

// _receivings is left alone here; the entry goes when a deleted event or a full reload reaches
// updateReceiving.
QCoro::Task<void> MachineQueue::removeReceiving(pb::QueueElementId id) { co_await _calls.receiving->remove(id); }

QCoro::Task<void> MachineQueue::cancelTransferReceiving(pb::QueueElementId id)
{
    co_await _calls.receiving->cancelTransfer(id);
}

}  // namespace shared_dnc
