/*
 * Declares a client for serial communication through a server: an abstract service, its
 * implementation on top of BaseSdk, and an SDK class that owns the implementation. Callers reach
 * the service through directComm() and see only the abstract type. Port listing is awaited,
 * whereas the two serial calls hand back shared streams.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QCoroTask>

#include "dncsdk/generated/direct_comm.grpc.pb.h"
#include "dncsdk/shared/base_sdk.h"

namespace dncsdk {

namespace pbdc = ::veltradnc::directcomm;

class SdkDirectCommService : public BaseService {
public:
    virtual QCoro::Task<std::vector<::veltradnc::connect::ComPort>> findComPorts() = 0;
    virtual std::shared_ptr<DncStream<pbdc::ListenSerialResponse>> listenSerialStream(
        ::veltradnc::connect::ProtocolSerial config) = 0;
    virtual std::shared_ptr<DncStream<pbdc::Progress>> sendSerialStream(::veltradnc::connect::ProtocolSerial config,
                                                                         std::string data) = 0;
};

class InternalDirectCommService final : public SdkDirectCommService {
public:
    explicit InternalDirectCommService(BaseSdk *sdk) : sdk(sdk) {}
    DNC_CLIENT_LIFECYCLE(pbdc::DirectCommService)
    QCoro::Task<std::vector<::veltradnc::connect::ComPort>> findComPorts() override;
    std::shared_ptr<DncStream<pbdc::ListenSerialResponse>> listenSerialStream(
        ::veltradnc::connect::ProtocolSerial config) override;
    std::shared_ptr<DncStream<pbdc::Progress>> sendSerialStream(::veltradnc::connect::ProtocolSerial config,
                                                                 std::string data) override;

    // Not owned. DirectCommSdk passes itself and holds the service as a member, so the pointer is
    // valid as long as the service exists.
    BaseSdk *sdk;
    std::shared_ptr<ServiceClient> client;
};

// The client of the direct-communication server: no sign-in, no token, no
// error callback (failures are raised, never reported). Event-loop only.
class DirectCommSdk final : public BaseSdk {
public:
    DirectCommSdk();
    static DirectCommSdk &instance();
    SdkDirectCommService *directComm() const { return getService<SdkDirectCommService>(); }

private:
    // The SDK is still under construction when it passes this, so the service constructor may only
    // store the pointer, not call through it.
    InternalDirectCommService _directComm{this};
};

} // namespace dncsdk
