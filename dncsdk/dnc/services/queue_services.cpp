#include "dncsdk/dnc/services/queue_services.h"

#include <google/protobuf/empty.pb.h>

#include "dncsdk/shared/service_macros.h"

namespace dncsdk {

using google::protobuf::Empty;

template <class T>
static std::vector<T> _toVector(const google::protobuf::RepeatedPtrField<T> &items) {
    return std::vector<T>(items.begin(), items.end());
}

QCoro::Task<std::string> download(BaseSdk *sdk, std::shared_ptr<DncStream<pb::Chunk>> stream) {
    // Joined while the chunks arrive: the copying overlaps the transfer, and
    // each chunk's buffer is released right away instead of the whole file
    // existing twice at the end.
    auto task = sdk->foldStream(std::move(stream), std::string(),
                                [](std::string &bytes, pb::Chunk &&c) { bytes += c.chunk(); });
    co_return co_await task;
}

// The two transfer requests read ALREADY_EXISTS themselves.
template <class Req>
static QCoro::Task<bool> _transfer(BaseSdk *sdk, Req req, UnaryMethod<Req, Empty> method) {
    const bool allowOverride = req.allowoverride();
    std::exception_ptr failure;
    try {
        co_await sdk->requestHandleException(std::move(req), std::move(method));
        co_return false;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!allowOverride && statusCodeOf(failure) == 6) {
        co_return true;
    }
    GrpcException wrapped(failure);
    sdk->throwErr(failure);
    throw wrapped;
}

QCoro::Task<std::vector<pb::InputElement>> InternalQueueInService::list(pb::MachineId id) {
    auto r = co_await sdk->request(std::move(id), DNC_UNARY(pb::MachineId, pb::ListInResponse, List));
    co_return _toVector(r.elements());
}
QCoro::Task<pb::InputElement> InternalQueueInService::read(pb::QueueElementId id) {
    auto r = co_await sdk->request(std::move(id), DNC_UNARY(pb::QueueElementId, pb::ReadInResponse, Read));
    co_return r.element();
}
QCoro::Task<void> InternalQueueInService::remove(pb::QueueElementId id) {
    co_await sdk->request(std::move(id), DNC_UNARY(pb::QueueElementId, Empty, Remove));
}
QCoro::Task<void> InternalQueueInService::replace(pb::QueueElementId id) {
    pb::QueueReplaceRequest req;
    *req.mutable_id() = std::move(id);
    co_await sdk->request(std::move(req), DNC_UNARY(pb::QueueReplaceRequest, Empty, Replace));
}
QCoro::Task<void> InternalQueueInService::clear(pb::MachineId id) {
    co_await sdk->request(std::move(id), DNC_UNARY(pb::MachineId, Empty, Clear));
}
QCoro::Task<std::string> InternalQueueInService::downloadMachineFile(pb::QueueChildId id) {
    auto stream = sdk->requestStream("QueueInput.downloadMachineFile", id,
                                     DNC_STREAM(pb::QueueChildId, pb::Chunk, DownloadMachineFile));
    co_return co_await download(sdk, stream);
}
QCoro::Task<std::string> InternalQueueInService::downloadProcessFile(pb::QueueElementId id) {
    auto stream = sdk->requestStream("QueueInput.downloadProcessFile", id,
                                     DNC_STREAM(pb::QueueElementId, pb::Chunk, DownloadProcessFile));
    co_return co_await download(sdk, stream);
}

QCoro::Task<std::vector<pb::OutputElement>> InternalQueueOutService::list(pb::MachineId id) {
    auto r = co_await sdk->request(std::move(id), DNC_UNARY(pb::MachineId, pb::ListOutResponse, List));
    co_return _toVector(r.elements());
}
QCoro::Task<pb::OutputElement> InternalQueueOutService::read(pb::QueueElementId id) {
    auto r = co_await sdk->request(std::move(id), DNC_UNARY(pb::QueueElementId, pb::ReadOutResponse, Read));
    co_return r.element();
}
QCoro::Task<void> InternalQueueOutService::append(pb::MachineId id, std::vector<std::string> vp) {
    pb::AppendRequest req;
    *req.mutable_machineid() = std::move(id);
    for (auto &path : vp) {
        req.add_vp(std::move(path));
    }
    co_await sdk->request(std::move(req), DNC_UNARY(pb::AppendRequest, Empty, Append));
}
QCoro::Task<void> InternalQueueOutService::remove(pb::QueueElementId id) {
    co_await sdk->request(std::move(id), DNC_UNARY(pb::QueueElementId, Empty, Remove));
}
QCoro::Task<void> InternalQueueOutService::clear(pb::MachineId id) {
    co_await sdk->request(std::move(id), DNC_UNARY(pb::MachineId, Empty, Clear));
}
QCoro::Task<void> InternalQueueOutService::split(pb::QueueElementId id) {
    co_await sdk->request(std::move(id), DNC_UNARY(pb::QueueElementId, Empty, Split));
}
QCoro::Task<void> InternalQueueOutService::unsplit(pb::QueueElementId id) {
    co_await sdk->request(std::move(id), DNC_UNARY(pb::QueueElementId, Empty, Unsplit));
}
QCoro::Task<bool> InternalQueueOutService::requestTransfer(pb::QueueElementId id, bool allowOverride) {
    pb::RequestTransferParam req;
    *req.mutable_id() = std::move(id);
    req.set_allowoverride(allowOverride);
    co_return co_await _transfer(sdk, std::move(req), DNC_UNARY(pb::RequestTransferParam, Empty, RequestTransfer));
}
QCoro::Task<bool> InternalQueueOutService::requestTransferChild(pb::QueueChildId id, bool allowOverride) {
    pb::RequestTransferChildParam req;
    *req.mutable_id() = std::move(id);
    req.set_allowoverride(allowOverride);
    co_return co_await _transfer(sdk, std::move(req),
                                 DNC_UNARY(pb::RequestTransferChildParam, Empty, RequestTransferChild));
}
QCoro::Task<void> InternalQueueOutService::cancelTransfer(pb::QueueElementId id) {
    co_await sdk->request(std::move(id), DNC_UNARY(pb::QueueElementId, Empty, CancelTransfer));
}
QCoro::Task<void> InternalQueueOutService::cancelTransferChild(pb::QueueChildId id) {
    co_await sdk->request(std::move(id), DNC_UNARY(pb::QueueChildId, Empty, CancelTransferChild));
}
QCoro::Task<void> InternalQueueOutService::requestProcess(pb::QueueElementId id) {
    co_await sdk->request(std::move(id), DNC_UNARY(pb::QueueElementId, Empty, RequestProcess));
}
QCoro::Task<std::string> InternalQueueOutService::downloadMachineFile(pb::QueueChildId id) {
    auto stream = sdk->requestStream("QueueOutput.downloadMachineFile", id,
                                     DNC_STREAM(pb::QueueChildId, pb::Chunk, DownloadMachineFile));
    co_return co_await download(sdk, stream);
}
QCoro::Task<std::string> InternalQueueOutService::downloadProcessFile(pb::QueueElementId id) {
    auto stream = sdk->requestStream("QueueOutput.downloadProcessFile", id,
                                     DNC_STREAM(pb::QueueElementId, pb::Chunk, DownloadProcessFile));
    co_return co_await download(sdk, stream);
}

QCoro::Task<std::vector<pb::ReceivingElement>> InternalQueueReceivingService::list(pb::MachineId id) {
    auto r = co_await sdk->request(std::move(id), DNC_UNARY(pb::MachineId, pb::ListReceivingResponse, List));
    co_return _toVector(r.elements());
}
QCoro::Task<pb::ReceivingElement> InternalQueueReceivingService::read(pb::QueueElementId id) {
    auto r = co_await sdk->request(std::move(id), DNC_UNARY(pb::QueueElementId, pb::ReadReceivingResponse, Read));
    co_return r.element();
}
QCoro::Task<void> InternalQueueReceivingService::append(pb::MachineId id, std::vector<std::string> vp) {
    pb::AppendRequest req;
    *req.mutable_machineid() = std::move(id);
    for (auto &path : vp) {
        req.add_vp(std::move(path));
    }
    co_await sdk->request(std::move(req), DNC_UNARY(pb::AppendRequest, Empty, Append));
}
QCoro::Task<void> InternalQueueReceivingService::remove(pb::QueueElementId id) {
    co_await sdk->request(std::move(id), DNC_UNARY(pb::QueueElementId, Empty, Remove));
}
QCoro::Task<void> InternalQueueReceivingService::cancelTransfer(pb::QueueElementId id) {
    co_await sdk->request(std::move(id), DNC_UNARY(pb::QueueElementId, Empty, CancelTransfer));
}

} // namespace dncsdk
