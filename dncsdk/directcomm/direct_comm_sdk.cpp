/*
 * Carries out the direct-communication calls by turning arguments into protobuf requests and
 * passing them to the shared BaseSdk helpers. Listing the ports is one awaited request, while
 * listening and sending each return a stream object that the caller then follows. The SDK object
 * at the end registers the service that makes these calls.
 */
#include "dncsdk/directcomm/direct_comm_sdk.h"

#include <google/protobuf/empty.pb.h>

namespace dncsdk {

using google::protobuf::Empty;
namespace pbc = ::veltradnc::connect;

QCoro::Task<std::vector<pbc::ComPort>> InternalDirectCommService::findComPorts() {
    auto r = co_await sdk->request(Empty(), DNC_UNARY(Empty, pbc::ComPorts, FindComPorts));
    co_return std::vector<pbc::ComPort>(r.ports().begin(), r.ports().end());
}

std::shared_ptr<DncStream<pbdc::ListenSerialResponse>> InternalDirectCommService::listenSerialStream(
    pbc::ProtocolSerial config) {
    pbdc::ListenSerialRequest req;
    *req.mutable_config() = std::move(config);
    return sdk->requestStream("DirectComm.listenSerialStream", req,
                              DNC_STREAM(pbdc::ListenSerialRequest, pbdc::ListenSerialResponse, ListenSerial));
}

std::shared_ptr<DncStream<pbdc::Progress>> InternalDirectCommService::sendSerialStream(pbc::ProtocolSerial config,
                                                                                        std::string data) {
    pbdc::SendSerialRequest req;
    *req.mutable_config() = std::move(config);
    req.set_data(std::move(data));
    return sdk->requestStream("DirectComm.sendSerialStream", req,
                              DNC_STREAM(pbdc::SendSerialRequest, pbdc::Progress, SendSerial));
}

// _directComm is built before this body runs, so the registered pointer refers to a complete
// object.
DirectCommSdk::DirectCommSdk() { registerService(&_directComm); }

DirectCommSdk &DirectCommSdk::instance() {
    // Built by the first call; since it is never deleted, no destructor runs during process exit.
    static DirectCommSdk *const sdk = new DirectCommSdk(); // lives until the process ends
    return *sdk;
}

} // namespace dncsdk
