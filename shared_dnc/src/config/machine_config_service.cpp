/*
 * Keeps a working copy and a server copy of one machine's configuration and protocol message, and
 * moves data between them and the server. Loading fills both pairs, editing methods change the
 * working pair and notify listeners, and saving sends a snapshot, reads the result back and
 * refreshes the server pair. Coroutines here hold a shared pointer to the service while they wait,
 * and those that go on to use the copies check the disposed flag first, because disposal frees
 * them. The synchronous editing methods ignore calls made without a configuration or with an index
 * out of range. Filter ranks are rewritten from list positions after a deletion or move.
 */
#include "shared_dnc/src/config/machine_config_service.h"

#include "dncsdk/dnc/dnc_sdk_service.h"
#include "shared_dnc/src/config/illustration_dialog.h"
#include "veltraui/dialogs/delete_confirm_dialog.h"
#include "veltraui/toast/toast.h"

#include <spdlog/spdlog.h>

namespace shared_dnc {

MachineConfigHooks MachineConfigHooks::standard()
{
    auto &sdk = dncsdk::DncSdkService::instance();
    MachineConfigHooks h;
    h.config = sdk.machineConfig();
    h.protocol = sdk.protocol();
    h.network = sdk.network();
    h.createFilterDialog = [] { return showCreateFilterDialog(); };
    h.deleteConfirm = [](QString text) { return veltraui::showDeleteConfirmDialog(std::move(text)); };
    // The pointer is copied out so that the lambda captures it by value; capturing the local h by
    // reference would leave it dangling after the return.
    auto *service = h.config;
    h.illustrationDialog = [service](std::optional<pb::Illustration> current) {
        return showModifyIllustrationDialog(std::move(current), service);
    };
    h.infoToast = [](QString title, QString description) { veltraui::showInfoToast(title, description); };
    return h;
}

// Fields a preset does not mention stay at their protobuf defaults. The empty preset, for example,
// sets no name, mask or extension and leaves the sendable flags unset.
pb::MachineFilter filterPreset(FilterType type)
{
    pb::MachineFilter f;
    const auto eols = [&f] {
        f.set_eolin(pb::MachineFilter::EolCRLF);
        f.set_eolout(pb::MachineFilter::EolCRLF);
        f.set_formatin(pb::MachineFilter::FormatNone);
        f.set_formatout(pb::MachineFilter::FormatNone);
    };
    const auto sendable = [&f] {
        f.set_canbesend(true);
        f.set_useidentifier(true);
        f.set_treatfile(true);
    };
    switch (type) {
    case FilterType::standard:
        f.set_name("Alphacam");
        f.set_mask("*.anc");
        f.set_extension(".anc");
        sendable();
        f.set_headerfinder(pb::MachineFilter::HeaderStandard);
        f.set_commentformat(pb::MachineFilter::CommentParanthesis);
        f.set_editorcommentformat(pb::MachineFilter::CommentApostrophe);
        eols();
        f.set_alphacamin(true);
        f.set_alphacamout(true);
        f.set_transmission(pb::MachineFilter::TransmissionPercent);
        break;
    case FilterType::heidenhain:
        f.set_name("Heidenhain");
        f.set_mask("*.H");
        f.set_extension(".H");
        sendable();
        f.set_headerfinder(pb::MachineFilter::HeaderHeidenhain);
        f.set_commentformat(pb::MachineFilter::CommentSemicolon);
        f.set_editorcommentformat(pb::MachineFilter::CommentPound);
        eols();
        f.set_alphacamout(true);
        f.set_transmission(pb::MachineFilter::TransmissionNone);
        break;
    case FilterType::eip700:
        f.set_name("EIP700");
        f.set_mask("*.E7I");
        f.set_extension(".E7I");
        sendable();
        f.set_headerfinder(pb::MachineFilter::HeaderEip700);
        f.set_commentformat(pb::MachineFilter::CommentParanthesis);
        f.set_editorcommentformat(pb::MachineFilter::CommentApostrophe);
        eols();
        f.set_alphacamout(true);
        // The custom transmission mode goes together with the end text set on the next line; the
        // other presets leave that text unset.
        f.set_transmission(pb::MachineFilter::TransmissionCustom);
        f.set_transmissioncustomend("%");
        break;
    case FilterType::empty:
        f.set_headerfinder(pb::MachineFilter::HeaderNone);
        f.set_commentformat(pb::MachineFilter::CommentNone);
        f.set_editorcommentformat(pb::MachineFilter::CommentNone);
        eols();
        f.set_transmission(pb::MachineFilter::TransmissionNone);
        break;
    }
    return f;
}

// The two flags are opposites in both results: SMB gives autoSend true and autoRemoveQueue false,
// LSV2 gives false and true. A protocol type not listed here falls into the second group.
TransferDefaults transferDefaults(pb::ProtocolType type)
{
    switch (type) {
    case pb::ProtocolTypeFtpSrv:
    case pb::ProtocolTypeSmb:
    case pb::ProtocolTypeSerial: return {true, false};
    default: return {false, true};
    }
}

// Takes a plain int, so a number outside the known types is accepted and gives "Unknown".
QString protocolName(int type)
{
    switch (type) {
    case pb::ProtocolTypeSerial: return QStringLiteral("Serial");
    case pb::ProtocolTypeFocas: return QStringLiteral("Focas");
    case pb::ProtocolTypeFtpSrv: return QStringLiteral("FTP Server");
    case pb::ProtocolTypeSmb: return QStringLiteral("SMB");
    case pb::ProtocolTypeLsv2: return QStringLiteral("LSV2");
    case pb::ProtocolTypeTcBrother: return QStringLiteral("TC-Brother");
    case pb::ProtocolTypeEip700: return QStringLiteral("EIP700");
    default: return QStringLiteral("Unknown");
    }
}

MachineConfigService::MachineConfigService(pb::MachineId machineId, MachineConfigHooks hooks)
    : _machineId(std::move(machineId)), _hooks(std::move(hooks))
{
}

MachineConfigService::~MachineConfigService() = default;

QCoro::Task<std::unique_ptr<google::protobuf::Message>> MachineConfigService::_readProtocol(pb::ProtocolType type)
{
    auto message = co_await _hooks.protocol->readMachineProtocol(_machineId, type);
    co_return message;
}

QCoro::Task<void> MachineConfigService::load()
{
    // Keeps the service alive across the waits even if the screen lets go of it meanwhile.
    auto keep = shared_from_this();
    auto config = co_await _hooks.config->read(_machineId);
    if (_disposed)
        co_return;
    // Both answers are collected in locals and stored only after the last wait, so a failed
    // protocol read does not leave a new configuration beside an old protocol message.
    std::unique_ptr<google::protobuf::Message> protocol;
    const auto type = config.protocoltype();
    if (type != pb::ProtocolTypeUnknown) {
        protocol = co_await _readProtocol(type);
        if (_disposed)
            co_return;
    }
    _config = std::make_unique<pb::MachineConfig>(config);
    _serverConfig = std::make_unique<pb::MachineConfig>(config);
    _protocol = std::move(protocol);
    // The server copy must be a separate object: panes edit the working message in place, and a
    // shared one would never show a difference.
    _serverProtocol = _protocol ? deepCopy(*_protocol) : nullptr;
    if (type != pb::ProtocolTypeUnknown)
        _loadedType = type;
}

bool MachineConfigService::hasEdit() const
{
    if (!_config || !_serverConfig)
        return false;
    if (!messageEquals(*_config, *_serverConfig))
        return true;
    // One message present and the other missing is itself an edit, for example after the protocol
    // type was set to unknown.
    if (bool(_protocol) != bool(_serverProtocol))
        return true;
    // Both are present or both are null here; two nulls give false.
    return _protocol && !messageEquals(*_protocol, *_serverProtocol);
}

QCoro::Task<bool> MachineConfigService::save()
{
    auto keep = shared_from_this();
    if (!hasEdit())
        co_return false;
    // What goes out; edits made while the requests run are kept over the
    // server's answer instead of being replaced by it.
    const pb::MachineConfig sentConfig = *_config;
    // A deep copy, because the working message can be edited or replaced while the requests run,
    // and the comparison below needs exactly what was sent.
    std::unique_ptr<google::protobuf::Message> sentProtocol = _protocol ? deepCopy(*_protocol) : nullptr;

    if (sentProtocol) {
        co_await _hooks.protocol->updateMachineProtocol(_machineId, *sentProtocol);
        if (_disposed)
            co_return true;
        // Uses the type that was sent, not the current one, since the user may have picked another
        // protocol during the update.
        auto reread = co_await _readProtocol(sentConfig.protocoltype());
        if (_disposed)
            co_return true;
        // A missing working message counts as edited too: the type was set to unknown while the
        // requests ran.
        const bool editedMeanwhile = !_protocol || !messageEquals(*_protocol, *sentProtocol);
        // Copied before the move below, which would leave reread empty.
        _serverProtocol = reread ? deepCopy(*reread) : nullptr;
        if (!editedMeanwhile)
            _protocol = std::move(reread);
    } else {
        // With no protocol message to send, the server copy goes as well; otherwise hasEdit would
        // still see one side present and report an edit after the save.
        _serverProtocol.reset();
    }

    co_await _hooks.config->update(sentConfig);
    if (_disposed)
        co_return true;
    // Reads the configuration back so that the server copy holds the server's own version and not
    // merely what was sent.
    auto config = co_await _hooks.config->read(_machineId);
    if (_disposed)
        co_return true;
    // If the user renames the machine while the update runs, the working copy differs from the
    // snapshot and is kept. Only the server copy takes the answer, so hasEdit stays true and the
    // rename can be saved next.
    const bool editedMeanwhile = !messageEquals(*_config, sentConfig);
    *_serverConfig = config;
    if (!editedMeanwhile)
        *_config = config;
    notify();
    co_return true;
}

void MachineConfigService::notify()
{
    if (_disposed)
        return;
    // Iterates over a copy because a listener may add or remove listeners, which would invalidate
    // iterators into the member vector. A listener removed during the round is still called in it.
    const auto listeners = _listeners;
    for (const auto &[handle, listener] : listeners)
        listener();
}

// Expects the new type to be in the working configuration already. It brings the protocol message
// and the transfer flags in line with that type.
QCoro::Task<void> MachineConfigService::protocolChanged()
{
    auto keep = shared_from_this();
    if (!_config)
        co_return;
    const auto type = _config->protocoltype();
    if (type == pb::ProtocolTypeUnknown) {
        // The loaded type is left as it is. Going from serial to unknown and back to serial still
        // reads again, because the missing message alone triggers the read below.
        _protocol.reset();
        notify();
        co_return;
    }
    if (!_protocol || _loadedType != type) {
        auto read = co_await _readProtocol(type);
        // Disposal during the read frees the configuration, so this has to come before the type
        // comparison.
        if (_disposed || !_config)
            co_return;
        // The user may have chosen again while the read ran; the last choice wins.
        if (_config->protocoltype() != type)
            co_return;
        _protocol = std::move(read);
        _loadedType = type;
    }
    // Switching to SMB with autosend false and autoremovequeue true flips both and shows one
    // notice. If the flags already match, nothing is changed and no notice appears.
    const TransferDefaults wanted = transferDefaults(type);
    bool changed = false;
    if (_config->autosend() != wanted.autoSend) {
        _config->set_autosend(wanted.autoSend);
        changed = true;
    }
    if (_config->autoremovequeue() != wanted.autoRemoveQueue) {
        _config->set_autoremovequeue(wanted.autoRemoveQueue);
        changed = true;
    }
    if (changed && _hooks.infoToast)
        _hooks.infoToast(QStringLiteral("Des paramètres ont été automatiquement modifié"),
                         QStringLiteral("Envoi automatique et suppression automatique de la file d'attente"));
    notify();
}

// Makes rank equal to position, starting at 0. Callers must have checked that the configuration
// exists.
void MachineConfigService::_renumberFilters()
{
    auto *filters = _config->mutable_filter();
    for (int i = 0; i < filters->size(); ++i)
        filters->Mutable(i)->set_rank(i);
}

QCoro::Task<void> MachineConfigService::createFilter()
{
    auto keep = shared_from_this();
    if (!_config || !_hooks.createFilterDialog)
        co_return;
    const auto type = co_await _hooks.createFilterDialog();
    // No type means the dialog was cancelled. The configuration is checked again because the
    // screen may have gone while the dialog was open.
    if (!type || _disposed || !_config)
        co_return;
    auto *filters = _config->mutable_filter();
    pb::MachineFilter filter = filterPreset(*type);
    // The first filter of an empty list becomes the default input filter. This and the rank are
    // computed before the add: with three filters present, the new one gets rank 3.
    filter.set_defaultinfilter(filters->empty());
    filter.set_rank(filters->size());
    *filters->Add() = std::move(filter);
    notify();
}

void MachineConfigService::deleteFilter(int index)
{
    if (!_config || index < 0 || index >= _config->filter_size())
        return;
    auto *filters = _config->mutable_filter();
    filters->erase(filters->begin() + index);
    // Closes the gap: removing index 1 from ranks 0, 1, 2 leaves 0 and 2, which become 0 and 1.
    _renumberFilters();
    // If the deleted filter was the default input filter, the first remaining one takes over, so a
    // non-empty list keeps a default. An emptied list has none.
    const bool anyDefault = std::any_of(filters->begin(), filters->end(), [](const auto &f) { return f.defaultinfilter(); });
    if (!filters->empty() && !anyDefault)
        filters->Mutable(0)->set_defaultinfilter(true);
    notify();
}

// Ranks are taken from the positions before a move: a list read from the
// server with ranks that do not follow the positions (all 0, gaps) would
// otherwise be sorted into a wrong order by the swap of two ranks.
void MachineConfigService::reorderFilterUp(int index)
{
    // Index 0 is refused as well, since there is no filter above it to swap with.
    if (!_config || index <= 0 || index >= _config->filter_size())
        return;
    _config->mutable_filter()->SwapElements(index, index - 1);
    _renumberFilters();
    notify();
}

void MachineConfigService::reorderFilterDown(int index)
{
    // The last filter cannot move down: with three filters, indexes 0 and 1 pass and 2 is refused.
    // For an empty list the limit is -1, which refuses any index.
    if (!_config || index < 0 || index >= _config->filter_size() - 1)
        return;
    _config->mutable_filter()->SwapElements(index, index + 1);
    _renumberFilters();
    notify();
}

void MachineConfigService::setDefaultInputFilter(int index)
{
    if (!_config || index < 0 || index >= _config->filter_size())
        return;
    // Clearing the flag on all filters first leaves exactly one default, even if the list came
    // with several.
    for (auto &f : *_config->mutable_filter())
        f.set_defaultinfilter(false);
    _config->mutable_filter(index)->set_defaultinfilter(true);
    notify();
}

void MachineConfigService::createTool()
{
    if (!_config)
        return;
    // Appends a tool with protobuf default values; its fields are filled in later through the
    // working copy.
    _config->add_tools();
    notify();
}

void MachineConfigService::deleteTool(int index)
{
    if (!_config || index < 0 || index >= _config->tools_size())
        return;
    _config->mutable_tools()->erase(_config->mutable_tools()->begin() + index);
    notify();
}

void MachineConfigService::createToolOffset(int toolIndex)
{
    // The tool index must be checked first, because mutable_tools does not tolerate an index out
    // of range.
    if (!_config || toolIndex < 0 || toolIndex >= _config->tools_size())
        return;
    _config->mutable_tools(toolIndex)->add_offsets();
    notify();
}

void MachineConfigService::deleteToolOffset(int toolIndex, int offsetIndex)
{
    if (!_config || toolIndex < 0 || toolIndex >= _config->tools_size())
        return;
    auto *offsets = _config->mutable_tools(toolIndex)->mutable_offsets();
    // Checked against the offsets of this one tool, so the same offset index can be valid for one
    // tool and refused for another.
    if (offsetIndex < 0 || offsetIndex >= offsets->size())
        return;
    offsets->erase(offsets->begin() + offsetIndex);
    notify();
}

// The data handle is taken by value so that it lives in the coroutine frame while the dialog is
// open.
QCoro::Task<void> MachineConfigService::updateIllustration(GrpcData data)
{
    auto keep = shared_from_this();
    if (!_hooks.illustrationDialog)
        co_return;
    std::optional<pb::Illustration> current;
    const auto *field = data.field(QStringLiteral("illustration"));
    // Presence is tested first, so an unset illustration reaches the dialog as no value and not as
    // an empty message.
    if (field && data.message().GetReflection()->HasField(data.message(), field)) {
        if (auto v = data.get(QStringLiteral("illustration")))
            if (const auto *m = std::get_if<const google::protobuf::Message *>(&*v))
                current = static_cast<const pb::Illustration &>(**m);
    }
    const auto response = co_await _hooks.illustrationDialog(current);
    // Has to come before data is used again, since disposal frees the working configuration it
    // writes to.
    if (_disposed || !response.confirmed)
        co_return;
    if (!response.data) {
        data.clear(QStringLiteral("illustration"));
    } else {
        // Converted to a base Message pointer, the same form in which message values are read from
        // the field above.
        const google::protobuf::Message *picked = &*response.data;
        data.set(QStringLiteral("illustration"), picked);
    }
    notify();
}

QCoro::Task<void> MachineConfigService::delete_(std::function<void()> onDeleted)
{
    auto keep = shared_from_this();
    if (!_config || !_hooks.deleteConfirm)
        co_return;
    const QString text = QStringLiteral("Veuillez confirmer la suppression de la machine ") + QString::fromStdString(_config->name()) +
                         QStringLiteral(".");
    const bool confirmed = co_await _hooks.deleteConfirm(text);
    // Nothing is sent to the server unless the user confirmed and the screen is still there.
    if (!confirmed || _disposed)
        co_return;
    // If the request throws, the exception goes to the caller and onDeleted is not called.
    co_await _hooks.config->delete_(_machineId);
    if (onDeleted)
        onDeleted();
}

QCoro::Task<std::vector<pb::ComPort>> MachineConfigService::findComPorts()
{
    auto keep = shared_from_this();
    auto ports = co_await _hooks.protocol->findComPorts();
    co_return ports;
}

QCoro::Task<bool> MachineConfigService::testPing(QString host)
{
    auto keep = shared_from_this();
    bool ok = false;
    // An unreachable service is logged at debug level and gives false, so the caller needs no
    // handler for standard exceptions.
    try {
        const auto answer = co_await _hooks.network->simplePing(host.toStdString());
        ok = answer.success();
    } catch (const std::exception &e) {
        spdlog::debug("ping of {} failed: {}", host.toStdString(), e.what());
    }
    co_return ok;
}

int MachineConfigService::addListener(std::function<void()> listener)
{
    // Handles start at 1 and only count up, so a removed handle is not given to a later listener.
    const int handle = _nextListener++;
    _listeners.emplace_back(handle, std::move(listener));
    return handle;
}

void MachineConfigService::removeListener(int handle)
{
    // An unknown handle matches nothing and is ignored, so removing twice does no harm.
    std::erase_if(_listeners, [handle](const auto &l) { return l.first == handle; });
}

void MachineConfigService::dispose()
{
    // Requests still waiting check this flag when they return, and stop before using the copies
    // freed below. Clearing the listeners also ends callbacks into a screen that is being
    // destroyed. A second call changes nothing.
    _disposed = true;
    _listeners.clear();
    _config.reset();
    _serverConfig.reset();
    _protocol.reset();
    _serverProtocol.reset();
}

}  // namespace shared_dnc
