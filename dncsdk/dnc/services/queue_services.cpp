#include "dncsdk/dnc/services/queue_services.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include <google/protobuf/empty.pb.h>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "dncsdk/shared/service_macros.h"

namespace dncsdk {

using google::protobuf::Empty;

namespace {

// What the queue operations return of their responses.
constexpr auto _elements = [](auto &response) {
    // Moved, not copied: a queue of thousands is taken over on the window's thread.
    auto *items = response.mutable_elements();
    using Element = typename std::decay_t<decltype(*items)>::value_type;
    return std::vector<Element>(std::make_move_iterator(items->begin()), std::make_move_iterator(items->end()));
};
constexpr auto _element = [](auto &response) { return std::move(*response.mutable_element()); };
constexpr auto _nothing = [](const Empty &) {};

// The shape of every ordinary queue operation: one call through the call
// frame, which wraps, reports and raises its failures, and the part of the
// response that the operation returns.
// A read must bring its element, and every element its id.
template <class Resp>
void _requireElements(BaseSdk *sdk, const Resp &response) {
    if constexpr (requires { response.has_element(); }) {
        if (!response.has_element() || response.element().id().uuid().empty()) {
            sdk->refuseAnswer("a queue read without its element");
        }
    } else if constexpr (requires { response.elements(); }) {
        for (const auto &e : response.elements()) {
            if constexpr (requires { e.id(); }) {
                if (e.id().uuid().empty()) {
                    sdk->refuseAnswer("a queue element without its id");
                }
            }
        }
    }
}

template <class Req, class Resp, class Answer>
QCoro::Task<std::invoke_result_t<Answer, Resp &>> _ask(BaseSdk *sdk, Req req, UnaryMethod<Req, Resp> method,
                                                       Answer answer) {
    auto call = sdk->request(std::move(req), std::move(method));
    auto response = co_await call;
    _requireElements(sdk, response);
    co_return answer(response);
}

// A file download: the named stream of chunks, joined. A failure while
// opening the stream is raised (and reported) by requestStream.
template <class Id>
QCoro::Task<QByteArray> _downloadFile(BaseSdk *sdk, const char *name, Id id, StreamMethod<Id, pb::Chunk> method) {
    auto stream = sdk->requestStream(name, id, std::move(method));
    auto joined = download(sdk, std::move(stream));
    co_return co_await joined;
}

// The join of a download grows geometrically. Past this size it moves at
// once to a block of at least _largeJoin: that size is above any threshold
// the allocator may move its own-mapping limit to (32 MiB by default), so
// the block is a mapping of its own from then on, which every later growth
// and the final squeeze remap in place instead of copying. The mapping is
// address space only; pages come when the chunks are written.
constexpr qsizetype _smallJoin = qsizetype(1) << 20;
constexpr qsizetype _largeJoin = qsizetype(64) << 20;

// Writing a large download into fresh memory costs one page fault per
// 4 KiB page, which dominates the join on a loaded machine; in huge pages it
// is one per 2 MiB. The advice covers the whole pages of the block: a
// mapping advised only in part would be split, and the next growth could no
// longer remap it in place but would allocate anew and copy. It is advice
// on this block alone; the allocator of the process is left as it is.
void _adviseHugePages(QByteArray &bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    static const auto pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    // Raw access: data() detaches nothing here either, but this says
    // plainly that nothing is copied.
    const auto data = reinterpret_cast<std::uintptr_t>(bytes.data_ptr().data());
    const auto begin = data & ~(pageSize - 1);
    const auto end = (data + static_cast<std::uintptr_t>(bytes.capacity()) + pageSize - 1) & ~(pageSize - 1);
    ::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE); // a refusal costs speed only
#else
    (void)bytes;
#endif
}

// Makes room for `more` bytes after the join's end.
void _growJoin(QByteArray &bytes, qsizetype more) {
    const qsizetype need = bytes.size() + more;
    if (need <= bytes.capacity()) {
        return;
    }
    const qsizetype doubled = std::max(need, 2 * bytes.capacity());
    if (doubled <= _smallJoin) {
        bytes.reserve(doubled);
        return;
    }
    bytes.reserve(std::max(doubled, _largeJoin));
    _adviseHugePages(bytes);
}

pb::AppendRequest _appendRequest(pb::MachineId id, std::vector<std::string> vp) {
    pb::AppendRequest req;
    *req.mutable_machineid() = std::move(id);
    for (auto &path : vp) {
        req.add_vp(std::move(path));
    }
    return req;
}

template <class Param, class Id>
Param _transferParam(Id id, bool allowOverride) {
    Param req;
    *req.mutable_id() = std::move(id);
    req.set_allowoverride(allowOverride);
    return req;
}

// The two transfer requests read ALREADY_EXISTS themselves.
template <class Req>
QCoro::Task<bool> _transfer(BaseSdk *sdk, Req req, UnaryMethod<Req, Empty> method) {
    const bool allowOverride = req.allowoverride();
    std::exception_ptr failure;
    try {
        auto call = sdk->requestHandleException(std::move(req), std::move(method));
        co_await call;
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

} // namespace

QCoro::Task<QByteArray> download(BaseSdk *sdk, std::shared_ptr<DncStream<pb::Chunk>> stream) {
    // Joined while the chunks arrive: the copy overlaps the transfer, and
    // each chunk's buffer goes back to the stream for the next read. The
    // total is unknown (neither the stream nor the queue element tells it),
    // so the join grows, always by an explicit reserve (_growJoin): a large
    // block is remapped, its pages moved instead of copied, so the file is
    // written into fresh memory only once. (QByteArray::append past the
    // capacity would allocate anew and copy.)
    const std::shared_ptr<DncStream<pb::Chunk>> watched = stream;
    auto received = std::make_shared<long long>(0);
    auto task = sdk->foldStream(std::move(stream), QByteArray(), [received](QByteArray &bytes, pb::Chunk &&c) {
        const auto size = static_cast<qsizetype>(c.chunk().size());
        _growJoin(bytes, size);
        bytes.append(c.chunk().data(), size);
        *received += size;
    });
    QByteArray bytes;
    bool broken = false;
    try {
        bytes = co_await task;
    } catch (const BrokenStreamException &) {
        broken = true; // a chunk that could not be read: the file has a hole
    }
    // A stream that ended without the server's OK (cut by the server, or by
    // a sign-out), or at a chunk that could not be read, leaves a part of
    // the file, which must not pass for it.
    if (broken || !watched->endedComplete()) {
        throw IncompleteDownloadException(*received, std::nullopt);
    }
    // The caller keeps the file, so the growth's slack goes: shrinking
    // reallocates in place (the large block is unmapped at its end, never
    // copied), and the slack was address space, never written.
    bytes.squeeze();
    co_return bytes;
}

QCoro::Task<std::vector<pb::InputElement>> InternalQueueInService::list(pb::MachineId id) {
    return _ask(sdk, std::move(id), DNC_UNARY(pb::MachineId, pb::ListInResponse, List), _elements);
}
QCoro::Task<pb::InputElement> InternalQueueInService::read(pb::QueueElementId id) {
    return _ask(sdk, std::move(id), DNC_UNARY(pb::QueueElementId, pb::ReadInResponse, Read), _element);
}
QCoro::Task<void> InternalQueueInService::remove(pb::QueueElementId id) {
    return _ask(sdk, std::move(id), DNC_UNARY(pb::QueueElementId, Empty, Remove), _nothing);
}
QCoro::Task<void> InternalQueueInService::replace(pb::QueueElementId id) {
    pb::QueueReplaceRequest req;
    *req.mutable_id() = std::move(id);
    return _ask(sdk, std::move(req), DNC_UNARY(pb::QueueReplaceRequest, Empty, Replace), _nothing);
}
QCoro::Task<void> InternalQueueInService::clear(pb::MachineId id) {
    return _ask(sdk, std::move(id), DNC_UNARY(pb::MachineId, Empty, Clear), _nothing);
}
QCoro::Task<QByteArray> InternalQueueInService::downloadMachineFile(pb::QueueChildId id) {
    return _downloadFile(sdk, "QueueInput.downloadMachineFile", std::move(id),
                         DNC_STREAM(pb::QueueChildId, pb::Chunk, DownloadMachineFile));
}
QCoro::Task<QByteArray> InternalQueueInService::downloadProcessFile(pb::QueueElementId id) {
    return _downloadFile(sdk, "QueueInput.downloadProcessFile", std::move(id),
                         DNC_STREAM(pb::QueueElementId, pb::Chunk, DownloadProcessFile));
}

QCoro::Task<std::vector<pb::OutputElement>> InternalQueueOutService::list(pb::MachineId id) {
    return _ask(sdk, std::move(id), DNC_UNARY(pb::MachineId, pb::ListOutResponse, List), _elements);
}
QCoro::Task<pb::OutputElement> InternalQueueOutService::read(pb::QueueElementId id) {
    return _ask(sdk, std::move(id), DNC_UNARY(pb::QueueElementId, pb::ReadOutResponse, Read), _element);
}
QCoro::Task<void> InternalQueueOutService::append(pb::MachineId id, std::vector<std::string> vp) {
    return _ask(sdk, _appendRequest(std::move(id), std::move(vp)), DNC_UNARY(pb::AppendRequest, Empty, Append),
                _nothing);
}
QCoro::Task<void> InternalQueueOutService::remove(pb::QueueElementId id) {
    return _ask(sdk, std::move(id), DNC_UNARY(pb::QueueElementId, Empty, Remove), _nothing);
}
QCoro::Task<void> InternalQueueOutService::clear(pb::MachineId id) {
    return _ask(sdk, std::move(id), DNC_UNARY(pb::MachineId, Empty, Clear), _nothing);
}
QCoro::Task<void> InternalQueueOutService::split(pb::QueueElementId id) {
    return _ask(sdk, std::move(id), DNC_UNARY(pb::QueueElementId, Empty, Split), _nothing);
}
QCoro::Task<void> InternalQueueOutService::unsplit(pb::QueueElementId id) {
    return _ask(sdk, std::move(id), DNC_UNARY(pb::QueueElementId, Empty, Unsplit), _nothing);
}
QCoro::Task<bool> InternalQueueOutService::requestTransfer(pb::QueueElementId id, bool allowOverride) {
    return _transfer(sdk, _transferParam<pb::RequestTransferParam>(std::move(id), allowOverride),
                     DNC_UNARY(pb::RequestTransferParam, Empty, RequestTransfer));
}
QCoro::Task<bool> InternalQueueOutService::requestTransferChild(pb::QueueChildId id, bool allowOverride) {
    return _transfer(sdk, _transferParam<pb::RequestTransferChildParam>(std::move(id), allowOverride),
                     DNC_UNARY(pb::RequestTransferChildParam, Empty, RequestTransferChild));
}
QCoro::Task<void> InternalQueueOutService::cancelTransfer(pb::QueueElementId id) {
    return _ask(sdk, std::move(id), DNC_UNARY(pb::QueueElementId, Empty, CancelTransfer), _nothing);
}
QCoro::Task<void> InternalQueueOutService::cancelTransferChild(pb::QueueChildId id) {
    return _ask(sdk, std::move(id), DNC_UNARY(pb::QueueChildId, Empty, CancelTransferChild), _nothing);
}
QCoro::Task<void> InternalQueueOutService::requestProcess(pb::QueueElementId id) {
    return _ask(sdk, std::move(id), DNC_UNARY(pb::QueueElementId, Empty, RequestProcess), _nothing);
}
QCoro::Task<QByteArray> InternalQueueOutService::downloadMachineFile(pb::QueueChildId id) {
    return _downloadFile(sdk, "QueueOutput.downloadMachineFile", std::move(id),
                         DNC_STREAM(pb::QueueChildId, pb::Chunk, DownloadMachineFile));
}
QCoro::Task<QByteArray> InternalQueueOutService::downloadProcessFile(pb::QueueElementId id) {
    return _downloadFile(sdk, "QueueOutput.downloadProcessFile", std::move(id),
                         DNC_STREAM(pb::QueueElementId, pb::Chunk, DownloadProcessFile));
}

QCoro::Task<std::vector<pb::ReceivingElement>> InternalQueueReceivingService::list(pb::MachineId id) {
    return _ask(sdk, std::move(id), DNC_UNARY(pb::MachineId, pb::ListReceivingResponse, List), _elements);
}
QCoro::Task<pb::ReceivingElement> InternalQueueReceivingService::read(pb::QueueElementId id) {
    return _ask(sdk, std::move(id), DNC_UNARY(pb::QueueElementId, pb::ReadReceivingResponse, Read), _element);
}
QCoro::Task<void> InternalQueueReceivingService::append(pb::MachineId id, std::vector<std::string> vp) {
    return _ask(sdk, _appendRequest(std::move(id), std::move(vp)), DNC_UNARY(pb::AppendRequest, Empty, Append),
                _nothing);
}
QCoro::Task<void> InternalQueueReceivingService::remove(pb::QueueElementId id) {
    return _ask(sdk, std::move(id), DNC_UNARY(pb::QueueElementId, Empty, Remove), _nothing);
}
QCoro::Task<void> InternalQueueReceivingService::cancelTransfer(pb::QueueElementId id) {
    return _ask(sdk, std::move(id), DNC_UNARY(pb::QueueElementId, Empty, CancelTransfer), _nothing);
}

} // namespace dncsdk
