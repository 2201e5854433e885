#pragma once

#include <grpcpp/impl/rpc_method.h>
#include <grpcpp/support/client_callback.h>

#include "dncsdk/shared/received.h"

namespace dncsdk {

// The client of one server service over a channel: its full name and the
// channel, from which each method's call is made by its path
// ("/" service "/" method). The calls read their answers as Received<T>
// (received.h), which the generated stubs cannot, so the wrappers make the
// calls themselves, with the runtime's own call factories.
struct ServiceClient {
    ServiceClient(std::shared_ptr<grpc::Channel> channel, std::string service)
        : channel(std::move(channel)), service(std::move(service)) {}
    std::shared_ptr<grpc::Channel> channel;
    std::string service;

    std::shared_ptr<const std::string> path(const char *method) const {
        return std::make_shared<const std::string>("/" + service + "/" + method);
    }
};

// Binds a method of a wrapper's client as the `method` argument of the call
// frame, or an empty method when the wrapper holds no client. The client is
// shared with the call so that a disconnect during the call cannot free its
// channel.
// A plain function, not a conditional expression: g++ 12 destroys the
// temporaries of a conditional inside a co_await expression twice.
template <class Req, class Resp>
UnaryMethod<Req, Resp> bindUnary(const std::shared_ptr<ServiceClient> &client, const char *name) {
    UnaryMethod<Req, Resp> method;
    if (client) {
        method = [client, path = client->path(name)](grpc::ClientContext *x, const Req *q, Received<Resp> *r,
                                                    std::function<void(grpc::Status)> done) {
            const grpc::internal::RpcMethod rpc(path->c_str(), grpc::internal::RpcMethod::NORMAL_RPC);
            grpc::internal::CallbackUnaryCall<Req, Received<Resp>>(client->channel.get(), rpc, x, q, r, std::move(done));
        };
    }
    return method;
}

template <class Req, class Resp>
StreamMethod<Req, Resp> bindStream(const std::shared_ptr<ServiceClient> &client, const char *name) {
    StreamMethod<Req, Resp> method;
    if (client) {
        method = [client, path = client->path(name)](grpc::ClientContext *x, const Req *q,
                                                    grpc::ClientReadReactor<Received<Resp>> *r) {
            const grpc::internal::RpcMethod rpc(path->c_str(), grpc::internal::RpcMethod::SERVER_STREAMING);
            grpc::internal::ClientCallbackReaderFactory<Received<Resp>>::Create(client->channel.get(), rpc, x, q, r);
        };
    }
    return method;
}

} // namespace dncsdk

// Used inside a wrapper's operation: its `client`.
#define DNC_UNARY(Req, Resp, Method) ::dncsdk::bindUnary<Req, Resp>(client, #Method)
#define DNC_STREAM(Req, Resp, Method) ::dncsdk::bindStream<Req, Resp>(client, #Method)

// connect/disconnect of a wrapper that holds `client` (a ServiceClient) of
// the server service Service.
#define DNC_CLIENT_LIFECYCLE(Service)                                                        \
    void connect(const std::shared_ptr<grpc::Channel> &channel) override {                  \
        client = std::make_shared<::dncsdk::ServiceClient>(channel, Service::service_full_name()); \
    }                                                                                        \
    void disconnect() override { client.reset(); }
