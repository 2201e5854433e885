/*
 * Carries out the calls for machines, their configuration, protocols and tools, and the ping of a
 * host. A call sends its request through the sdk, awaits the answer and turns it into vectors, ids
 * or messages. Machines and configurations pass _requireId before they are returned, and list
 * answers are emptied by _toVector. Protocols come in several shapes: reading picks a concrete
 * message from the oneof in the answer, and updating does the reverse from the message's runtime
 * type.
 */
#include "dncsdk/dnc/services/machine_services.h"

#include <google/protobuf/empty.pb.h>

#include "dncsdk/shared/service_macros.h"

namespace dncsdk {

using google::protobuf::Empty;

// The source list is left with moved-from elements, so pass only the list of an answer that is not
// read again. Protobuf swaps contents when both messages are on the heap, but copies when the
// source lives on an arena.
template <class T>
static std::vector<T> _toVector(google::protobuf::RepeatedPtrField<T> *items) {
    // Moved, not copied: a list of thousands of machines is taken over on
    // the window's thread.
    return std::vector<T>(std::make_move_iterator(items->begin()), std::make_move_iterator(items->end()));
}

// A machine (or its configuration) is known by its id: one without is no
// answer the screens can show or act on.
template <class M>
static void _requireId(BaseSdk *sdk, const M &m, const char *what) {
    // An unset id and an id with an empty uuid count the same. Both Machine and MachineConfig
    // offer these accessors, so one template serves the two.
    if (!m.has_id() || m.id().uuid().empty()) {
        sdk->refuseAnswer(std::string(what) + " without its id");
    }
}

QCoro::Task<std::vector<pb::Machine>> InternalMachineService::find() {
    auto r = co_await sdk->request(Empty(), DNC_UNARY(Empty, pb::Machines, Find));
    // The check runs before anything is moved out: with three machines and no uuid on the second,
    // refuseAnswer is called while the list is still whole. An empty list passes and gives an
    // empty vector.
    for (const auto &m : r.machines()) {
        _requireId(sdk, m, "a machine");
    }
    co_return _toVector(r.mutable_machines());
}

QCoro::Task<pb::Machine> InternalMachineService::read(pb::MachineId id) {
    auto reading = sdk->request(std::move(id), DNC_UNARY(pb::MachineId, pb::Machine, Read));
    auto machine = co_await std::move(reading);
    _requireId(sdk, machine, "a machine");
    co_return machine;
}

QCoro::Task<std::vector<pb::MachineConfig>> InternalMachineConfigService::find() {
    auto r = co_await sdk->request(Empty(), DNC_UNARY(Empty, pb::MachinesConfig, Find));
    for (const auto &m : r.machines()) {
        _requireId(sdk, m, "a machine configuration");
    }
    co_return _toVector(r.mutable_machines());
}

QCoro::Task<pb::MachineConfig> InternalMachineConfigService::read(pb::MachineId id) {
    auto reading = sdk->request(std::move(id), DNC_UNARY(pb::MachineId, pb::MachineConfig, Read));
    auto config = co_await std::move(reading);
    _requireId(sdk, config, "a machine configuration");
    co_return config;
}

QCoro::Task<void> InternalMachineConfigService::update(pb::MachineConfig config) {
    co_await sdk->request(std::move(config), DNC_UNARY(pb::MachineConfig, Empty, Update));
}

// Only the name is sent. The id that comes back is of the type that read, enable, disable and
// delete_ take.
QCoro::Task<pb::MachineId> InternalMachineConfigService::create(std::string name) {
    pb::CreateMachineRequest req;
    req.set_name(std::move(name));
    co_return co_await sdk->request(std::move(req), DNC_UNARY(pb::CreateMachineRequest, pb::MachineId, Create));
}

// The trailing underscore is needed because delete is a C++ keyword.
QCoro::Task<void> InternalMachineConfigService::delete_(pb::MachineId id) {
    co_await sdk->request(std::move(id), DNC_UNARY(pb::MachineId, Empty, Delete));
}

QCoro::Task<void> InternalMachineConfigService::enable(pb::MachineId id) {
    co_await sdk->request(std::move(id), DNC_UNARY(pb::MachineId, Empty, Enable));
}

QCoro::Task<void> InternalMachineConfigService::disable(pb::MachineId id) {
    co_await sdk->request(std::move(id), DNC_UNARY(pb::MachineId, Empty, Disable));
}

QCoro::Task<pb::MachineId> InternalMachineConfigService::legacyImport(std::string file, bool allowInvalidProtocol) {
    pb::LegacyImportRequest req;
    req.set_file(std::move(file));
    req.set_allowinvalidprotocol(allowInvalidProtocol);
    co_return co_await sdk->request(std::move(req), DNC_UNARY(pb::LegacyImportRequest, pb::MachineId, LegacyImport));
}

QCoro::Task<std::vector<pb::Illustration>> InternalMachineConfigService::findIllustrations() {
    auto r = co_await sdk->request(Empty(), DNC_UNARY(Empty, pb::Illustrations, FindIllustrations));
    // Illustrations are passed on without the id check that machines get.
    co_return _toVector(r.mutable_illustrations());
}

QCoro::Task<pb::IllustrationId> InternalMachineConfigService::uploadIllustration(pb::Illustration illustration) {
    co_return co_await sdk->request(std::move(illustration),
                                    DNC_UNARY(pb::Illustration, pb::IllustrationId, UploadIllustration));
}

QCoro::Task<void> InternalMachineConfigService::deleteIllustration(pb::IllustrationId id) {
    co_await sdk->request(std::move(id), DNC_UNARY(pb::IllustrationId, Empty, DeleteIllustration));
}

QCoro::Task<std::vector<pb::ComPort>> InternalProtocolService::findComPorts() {
    auto r = co_await sdk->request(Empty(), DNC_UNARY(Empty, pb::ComPorts, FindComPorts));
    co_return _toVector(r.mutable_ports());
}

QCoro::Task<ProtocolMessage> InternalProtocolService::readMachineProtocol(pb::MachineId id, pb::ProtocolType type) {
    // Refused before a request is built. In a coroutine the exception is stored in the task and
    // surfaces when the caller awaits it, not at the call.
    if (type == pb::ProtocolTypeUnknown) {
        throw std::invalid_argument("Invalid protocol type provided");
    }
    pb::ReadMachineProtocolRequest req;
    *req.mutable_muid() = std::move(id);
    req.set_type(type);
    auto r = co_await sdk->request(std::move(req),
                                   DNC_UNARY(pb::ReadMachineProtocolRequest, pb::ReadMachineProtocolResponse,
                                             ReadMachineProtocol));
    using R = pb::ReadMachineProtocolResponse;
    // The oneof case set in the answer decides the result, not the type asked for. There is no
    // default, so a compiler that warns about unhandled enum values points out a protocol added to
    // the oneof.
    switch (r.protocol_case()) {
    case R::kSerial: co_return std::make_unique<pb::ProtocolSerial>(r.serial());
    case R::kFocas: co_return std::make_unique<pb::ProtocolFocas>(r.focas());
    case R::kFtpsrv: co_return std::make_unique<pb::ProtocolFtpSrv>(r.ftpsrv());
    case R::kSmb: co_return std::make_unique<pb::ProtocolSmb>(r.smb());
    case R::kLsv2: co_return std::make_unique<pb::ProtocolLsv2>(r.lsv2());
    case R::kTcbrother: co_return std::make_unique<pb::ProtocolTcBrother>(r.tcbrother());
    case R::kEip700: co_return std::make_unique<pb::ProtocolEip700>(r.eip700());
    case R::PROTOCOL_NOT_SET: break;
    }
    // Reached when the answer carries no protocol. This is a normal return and not an exception,
    // so callers must be ready for an empty ProtocolMessage.
    co_return ProtocolMessage{};
}

// The protocol comes by reference, so it has to be read in full before the first suspension.
// Copying it into the request ahead of the co_await does that; keep this order.
QCoro::Task<void> InternalProtocolService::updateMachineProtocol(pb::MachineId id,
                                                                  const google::protobuf::Message &protocol) {
    pb::UpdateMachineProtocolRequest req;
    *req.mutable_muid() = std::move(id);
    // A mutable_ accessor also selects that member of the oneof: a ProtocolSmb argument sends a
    // request whose case is smb. A new protocol needs a branch here and a case in
    // readMachineProtocol.
    if (auto *m = dynamic_cast<const pb::ProtocolSerial *>(&protocol)) {
        *req.mutable_serial() = *m;
    } else if (auto *m = dynamic_cast<const pb::ProtocolFocas *>(&protocol)) {
        *req.mutable_focas() = *m;
    } else if (auto *m = dynamic_cast<const pb::ProtocolFtpSrv *>(&protocol)) {
        *req.mutable_ftpsrv() = *m;
    } else if (auto *m = dynamic_cast<const pb::ProtocolSmb *>(&protocol)) {
        *req.mutable_smb() = *m;
    } else if (auto *m = dynamic_cast<const pb::ProtocolLsv2 *>(&protocol)) {
        *req.mutable_lsv2() = *m;
    } else if (auto *m = dynamic_cast<const pb::ProtocolTcBrother *>(&protocol)) {
        *req.mutable_tcbrother() = *m;
    } else if (auto *m = dynamic_cast<const pb::ProtocolEip700 *>(&protocol)) {
        *req.mutable_eip700() = *m;
    } else {
        // The descriptor supplies the short message name: a pb::MachineId passed by mistake gives
        // "Invalid protocol type provided (MachineId)".
        throw std::invalid_argument("Invalid protocol type provided (" + protocol.GetDescriptor()->name() + ")");
    }
    co_await sdk->request(std::move(req), DNC_UNARY(pb::UpdateMachineProtocolRequest,
                                                    pb::UpdateMachineProtocolResponse, UpdateMachineProtocol));
}

QCoro::Task<std::vector<pb::MachineTool>> InternalMachineToolService::find(pb::MachineId id) {
    auto r = co_await sdk->request(std::move(id), DNC_UNARY(pb::MachineId, pb::MachineTools, Find));
    co_return _toVector(r.mutable_tools());
}

// The answer is Empty, so refreshed tool values have to be fetched by a separate call to find.
QCoro::Task<void> InternalMachineToolService::refresh(pb::MachineToolId id) {
    pb::RefreshToolRequest req;
    *req.mutable_id() = std::move(id);
    co_await sdk->request(std::move(req), DNC_UNARY(pb::RefreshToolRequest, Empty, Refresh));
}

QCoro::Task<void> InternalMachineToolService::update(pb::MachineToolId id, std::vector<pb::UpdateOffset> offsets) {
    pb::UpdateToolRequest req;
    *req.mutable_id() = std::move(id);
    // The offsets travel in one request, in the order given. Two offsets make two entries; an
    // empty vector still sends a request, with none.
    for (auto &offset : offsets) {
        *req.add_offsets() = std::move(offset);
    }
    co_await sdk->request(std::move(req), DNC_UNARY(pb::UpdateToolRequest, Empty, Update));
}

QCoro::Task<pb::SimplePingResponse> InternalNetworkService::simplePing(std::string host) {
    pb::SimplePingRequest req;
    req.set_host(std::move(host));
    co_return co_await sdk->request(std::move(req),
                                    DNC_UNARY(pb::SimplePingRequest, pb::SimplePingResponse, SimplePing));
}

// Values outside the listed states give "Inconnu". The accent forms matter when these texts are
// compared: "a" followed by U+0300 looks like the single character U+00E0, but QString's ==
// compares code units and finds them different.
QString MachineToolOffsetStateExt::stateName(pb::MachineTool::State state) {
    // The accents are written as the server's labels are: precomposed in
    // request_update, combining marks in the other three.
    switch (state) {
    case pb::MachineTool::init: return QStringLiteral("Initialisation");
    case pb::MachineTool::request_update: return QString::fromUtf8("Attente (mise \u00e0 jour)");
    case pb::MachineTool::request_refresh: return QString::fromUtf8("Attente (rafrai\u0302chissement)");
    case pb::MachineTool::updating: return QString::fromUtf8("Mise a\u0300 jour");
    case pb::MachineTool::error: return QStringLiteral("Erreur");
    case pb::MachineTool::success: return QString::fromUtf8("Succe\u0300s");
    default: return QStringLiteral("Inconnu");
    }
}

} // namespace dncsdk
