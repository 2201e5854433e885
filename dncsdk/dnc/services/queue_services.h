/*
 * Declares the client's access to a machine's input, output and receiving queues on the server.
 * Ordinary operations are single calls through BaseSdk::request, which reports a failure to
 * onError and raises it as GrpcException. File downloads instead open a server stream, whose
 * chunks download() joins into one array. Transfer requests bypass request, because one refusal by
 * the server counts there as a normal result. All of them need a connected BaseSdk; without a
 * channel they fail with "Channel or method is null".
 */
#pragma once

#include <string>
#include <vector>

#include <QByteArray>
#include <QCoroTask>

#include "dncsdk/generated/queue.grpc.pb.h"
#include "dncsdk/shared/base_sdk.h"

namespace dncsdk {

namespace pb = ::veltradnc::connect;

class SdkQueueInService : public BaseService {
public:
    // One element with an empty id makes the whole list fail, while an empty list is a valid
    // answer.
    virtual QCoro::Task<std::vector<pb::InputElement>> list(pb::MachineId id) = 0;
    // An answer without its element, or whose element has an empty id, is reported and raised
    // instead of returned.
    virtual QCoro::Task<pb::InputElement> read(pb::QueueElementId id) = 0;
    virtual QCoro::Task<void> remove(pb::QueueElementId id) = 0;
    virtual QCoro::Task<void> replace(pb::QueueElementId id) = 0;
    virtual QCoro::Task<void> clear(pb::MachineId id) = 0;
    // Addresses a child of an element, whereas downloadProcessFile takes the element itself. Both
    // raise IncompleteDownloadException, with the number of bytes received, if a chunk is
    // unreadable or the stream ends without the server's OK, so a partial file is never returned.
    virtual QCoro::Task<QByteArray> downloadMachineFile(pb::QueueChildId id) = 0;
    virtual QCoro::Task<QByteArray> downloadProcessFile(pb::QueueElementId id) = 0;
};

// Its methods are not coroutines themselves: they build the request and return the task of a
// shared helper, which is given the sdk pointer.
class InternalQueueInService final : public SdkQueueInService {
public:
    explicit InternalQueueInService(BaseSdk *sdk) : sdk(sdk) {}
    DNC_CLIENT_LIFECYCLE(pb::QueueInService)
    QCoro::Task<std::vector<pb::InputElement>> list(pb::MachineId id) override;
    QCoro::Task<pb::InputElement> read(pb::QueueElementId id) override;
    QCoro::Task<void> remove(pb::QueueElementId id) override;
    QCoro::Task<void> replace(pb::QueueElementId id) override;
    QCoro::Task<void> clear(pb::MachineId id) override;
    QCoro::Task<QByteArray> downloadMachineFile(pb::QueueChildId id) override;
    QCoro::Task<QByteArray> downloadProcessFile(pb::QueueElementId id) override;

    // Not owned, and used by running tasks after the method has returned, so it must outlive them.
    BaseSdk *sdk;
    std::shared_ptr<ServiceClient> client;
};

class SdkQueueOutService : public BaseService {
public:
    virtual QCoro::Task<std::vector<pb::OutputElement>> list(pb::MachineId id) = 0;
    virtual QCoro::Task<pb::OutputElement> read(pb::QueueElementId id) = 0;
    // The strings go into one request in the order given; an empty vector still sends a request.
    virtual QCoro::Task<void> append(pb::MachineId id, std::vector<std::string> vp) = 0;
    virtual QCoro::Task<void> remove(pb::QueueElementId id) = 0;
    virtual QCoro::Task<void> clear(pb::MachineId id) = 0;
    virtual QCoro::Task<void> split(pb::QueueElementId id) = 0;
    virtual QCoro::Task<void> unsplit(pb::QueueElementId id) = 0;
    // True when the target exists and overriding was not allowed.
    virtual QCoro::Task<bool> requestTransfer(pb::QueueElementId id, bool allowOverride) = 0;
    // Follows the same rule as requestTransfer. Status 6 (ALREADY_EXISTS) with allowOverride false
    // gives true and does not reach onError; with allowOverride true the same status is reported
    // and raised. False means that the server accepted the request. Success here does not run
    // onAnswer, which belongs to BaseSdk::request.
    virtual QCoro::Task<bool> requestTransferChild(pb::QueueChildId id, bool allowOverride) = 0;
    // Has no special result like requestTransfer: each failure status is reported and raised.
    virtual QCoro::Task<void> cancelTransfer(pb::QueueElementId id) = 0;
    virtual QCoro::Task<void> cancelTransferChild(pb::QueueChildId id) = 0;
    virtual QCoro::Task<void> requestProcess(pb::QueueElementId id) = 0;
    virtual QCoro::Task<QByteArray> downloadMachineFile(pb::QueueChildId id) = 0;
    virtual QCoro::Task<QByteArray> downloadProcessFile(pb::QueueElementId id) = 0;
};

class InternalQueueOutService final : public SdkQueueOutService {
public:
    explicit InternalQueueOutService(BaseSdk *sdk) : sdk(sdk) {}
    DNC_CLIENT_LIFECYCLE(pb::QueueOutService)
    QCoro::Task<std::vector<pb::OutputElement>> list(pb::MachineId id) override;
    QCoro::Task<pb::OutputElement> read(pb::QueueElementId id) override;
    QCoro::Task<void> append(pb::MachineId id, std::vector<std::string> vp) override;
    QCoro::Task<void> remove(pb::QueueElementId id) override;
    QCoro::Task<void> clear(pb::MachineId id) override;
    QCoro::Task<void> split(pb::QueueElementId id) override;
    QCoro::Task<void> unsplit(pb::QueueElementId id) override;
    QCoro::Task<bool> requestTransfer(pb::QueueElementId id, bool allowOverride) override;
    QCoro::Task<bool> requestTransferChild(pb::QueueChildId id, bool allowOverride) override;
    QCoro::Task<void> cancelTransfer(pb::QueueElementId id) override;
    QCoro::Task<void> cancelTransferChild(pb::QueueChildId id) override;
    QCoro::Task<void> requestProcess(pb::QueueElementId id) override;
    QCoro::Task<QByteArray> downloadMachineFile(pb::QueueChildId id) override;
    QCoro::Task<QByteArray> downloadProcessFile(pb::QueueElementId id) override;

    BaseSdk *sdk;
    std::shared_ptr<ServiceClient> client;
};

// Shares only BaseService with the other queue interfaces, so code for one queue cannot take
// another through a common type. It has no clear, download or transfer request.
class SdkQueueReceivingService : public BaseService {
public:
    virtual QCoro::Task<std::vector<pb::ReceivingElement>> list(pb::MachineId id) = 0;
    virtual QCoro::Task<pb::ReceivingElement> read(pb::QueueElementId id) = 0;
    virtual QCoro::Task<void> append(pb::MachineId id, std::vector<std::string> vp) = 0;
    virtual QCoro::Task<void> remove(pb::QueueElementId id) = 0;
    virtual QCoro::Task<void> cancelTransfer(pb::QueueElementId id) = 0;
};

class InternalQueueReceivingService final : public SdkQueueReceivingService {
public:
    explicit InternalQueueReceivingService(BaseSdk *sdk) : sdk(sdk) {}
    DNC_CLIENT_LIFECYCLE(pb::QueueReceivingService)
    QCoro::Task<std::vector<pb::ReceivingElement>> list(pb::MachineId id) override;
    QCoro::Task<pb::ReceivingElement> read(pb::QueueElementId id) override;
    QCoro::Task<void> append(pb::MachineId id, std::vector<std::string> vp) override;
    QCoro::Task<void> remove(pb::QueueElementId id) override;
    QCoro::Task<void> cancelTransfer(pb::QueueElementId id) override;

    // Must outlive the tasks, as in the other queue wrappers.
    BaseSdk *sdk;
    std::shared_ptr<ServiceClient> client;
};

// Joins the chunks of a download in arrival order. The file's bytes come as
// a QByteArray, the type in which the editor opens content.
QCoro::Task<QByteArray> download(BaseSdk *sdk, std::shared_ptr<DncStream<pb::Chunk>> stream);

} // namespace dncsdk
