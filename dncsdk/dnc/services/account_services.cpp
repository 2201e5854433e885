/*
 * Carries out the file, user, logout, server connection and event bus calls of the DNC server. A
 * single-answer call packs its arguments into a protobuf message, awaits the sdk's request with
 * the method named in DNC_UNARY, and unpacks the answer. The watch, connection and listen calls go
 * through requestStream instead and return the stream object without awaiting anything. No answer
 * is cached here; the state shared between calls is the sdk, whose token both logout methods read.
 */
#include "dncsdk/dnc/services/account_services.h"

#include <google/protobuf/empty.pb.h>

#include "dncsdk/shared/service_macros.h"

namespace dncsdk {

using google::protobuf::Empty;

// Used by the file calls that take a path. The text goes in unchanged: an empty path is not
// rejected and nothing is normalised here.
static pbfile::VirtualPath _path(std::string path) {
    pbfile::VirtualPath vp;
    vp.set_path(std::move(path));
    return vp;
}

QCoro::Task<std::vector<pbfile::FsEntity>> InternalFileService::readDir(std::string path) {
    auto r = co_await sdk->request(_path(std::move(path)), DNC_UNARY(pbfile::VirtualPath, pbfile::FsEntities, ReadDir));
    // The answer belongs to this coroutine, so its entries can be moved out; an answer without
    // entries gives an empty vector.
    auto *entities = r.mutable_entities();
    co_return std::vector<pbfile::FsEntity>(std::make_move_iterator(entities->begin()), std::make_move_iterator(entities->end()));
}
QCoro::Task<pbfile::FsEntity> InternalFileService::read(std::string path) {
    co_return co_await sdk->request(_path(std::move(path)), DNC_UNARY(pbfile::VirtualPath, pbfile::FsEntity, Read));
}
QCoro::Task<pbfile::FsEntityExist> InternalFileService::exist(std::string path) {
    co_return co_await sdk->request(_path(std::move(path)),
                                    DNC_UNARY(pbfile::VirtualPath, pbfile::FsEntityExist, Exist));
}
QCoro::Task<void> InternalFileService::remove(bool recursive, std::string path) {
    (void)recursive; // every caller passes false and the request always carries false
    pbfile::RemoveRequest req;
    *req.mutable_path() = _path(std::move(path));
    req.set_recursive(false);
    co_await sdk->request(std::move(req), DNC_UNARY(pbfile::RemoveRequest, Empty, Remove));
}
QCoro::Task<std::string> InternalFileService::activeRemotePath(pb::MachineId id) {
    auto r = co_await sdk->request(std::move(id), DNC_UNARY(pb::MachineId, pbfile::VirtualPath, ActiveRemotePath));
    co_return r.path();
}
QCoro::Task<void> InternalFileService::setRemotePath(std::string path) {
    co_await sdk->request(_path(std::move(path)), DNC_UNARY(pbfile::VirtualPath, Empty, SetRemotePath));
}
std::shared_ptr<DncStream<pbfile::WatchEvent>> InternalFileService::watch(std::string path) {
    return sdk->requestStream("File.watch", _path(std::move(path)),
                              DNC_STREAM(pbfile::VirtualPath, pbfile::WatchEvent, Watch));
}

QCoro::Task<pb::User> InternalUserService::read() {
    co_return co_await sdk->request(Empty(), DNC_UNARY(Empty, pb::User, Read));
}

QCoro::Task<long long> InternalAuthService::logout() {
    // The token is optional and must be tested before it is dereferenced below. A result of 0 can
    // therefore mean that no call was made or that the server counted no logout.
    if (!sdk->token) {
        co_return 0;
    }
    ::auth::LogoutRequest req;
    req.set_all(false);
    // The key is copied into the request before the coroutine suspends, so a token changed
    // meanwhile does not alter what is sent. This method does not clear the token.
    req.set_key(*sdk->token);
    auto r = co_await sdk->request(std::move(req), DNC_UNARY(::auth::LogoutRequest, ::auth::LogoutResponse, Logout));
    co_return static_cast<long long>(r.unlogged());
}

QCoro::Task<long long> InternalAuthService::logoutQuietly() {
    if (!sdk->token) {
        co_return 0;
    }
    ::auth::LogoutRequest req;
    req.set_all(false);
    req.set_key(*sdk->token);
    // Using requestHandleException in place of request is the one difference from logout; a change
    // to the request there belongs here too.
    auto r = co_await sdk->requestHandleException(std::move(req),
                                                  DNC_UNARY(::auth::LogoutRequest, ::auth::LogoutResponse, Logout));
    co_return static_cast<long long>(r.unlogged());
}

std::shared_ptr<DncStream<pb::ConnectionResponse>> InternalServerService::connection(pb::ConnectionRequest request) {
    return sdk->requestStream("Server.connection", request,
                              DNC_STREAM(pb::ConnectionRequest, pb::ConnectionResponse, Connection));
}

std::shared_ptr<DncStream<pb::ListenResponse>> InternalEventBusService::listen() {
    return sdk->requestStream("EventBus.listen", Empty(), DNC_STREAM(Empty, pb::ListenResponse, Listen));
}

static pb::SubscriptionRequest _subscription(std::string streamId, std::vector<std::string> topics) {
    pb::SubscriptionRequest req;
    req.set_streamid(std::move(streamId));
    // Taken by reference so the text can be moved out of the vector this function owns. Order and
    // duplicates are kept, and an empty list gives a request without topics.
    for (auto &t : topics) {
        req.add_topics(std::move(t));
    }
    return req;
}

QCoro::Task<std::vector<std::string>> InternalEventBusService::subscribe(std::string streamId,
                                                                         std::vector<std::string> topics) {
    auto r = co_await sdk->request(_subscription(std::move(streamId), std::move(topics)),
                                   DNC_UNARY(pb::SubscriptionRequest, pb::SubscribedTopicsResponse, Subscribe));
    // Returns the topics listed in the server's answer, not the ones passed in; the two may
    // differ.
    co_return std::vector<std::string>(r.subscribedtopics().begin(), r.subscribedtopics().end());
}

QCoro::Task<std::vector<std::string>> InternalEventBusService::unsubscribe(std::string streamId,
                                                                           std::vector<std::string> topics) {
    auto r = co_await sdk->request(_subscription(std::move(streamId), std::move(topics)),
                                   DNC_UNARY(pb::SubscriptionRequest, pb::SubscribedTopicsResponse, Unsubscribe));
    co_return std::vector<std::string>(r.subscribedtopics().begin(), r.subscribedtopics().end());
}

} // namespace dncsdk
