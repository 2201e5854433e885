#pragma once

// Binds an operation of a wrapper's generated client (`client`, a
// shared_ptr to the stub) as the `method` argument of the call frame, or an
// empty method when the wrapper holds no client. The stub is shared with the
// call so that a disconnect during the call cannot free it.
// A plain function, not a conditional expression: g++ 12 destroys the
// temporaries of a conditional inside a co_await expression twice.
#define DNC_UNARY(Req, Resp, Method)                                                                    \
    ::dncsdk::bindUnary<Req, Resp>(client, [](auto *stub, grpc::ClientContext *x, const Req *q, Resp *r, \
                                              std::function<void(grpc::Status)> f) {                    \
        stub->async()->Method(x, q, r, std::move(f));                                                   \
    })

#define DNC_STREAM(Req, Resp, Method)                                                                   \
    ::dncsdk::bindStream<Req, Resp>(client, [](auto *stub, grpc::ClientContext *x, const Req *q,        \
                                               grpc::ClientReadReactor<Resp> *r) {                      \
        stub->async()->Method(x, q, r);                                                                 \
    })

namespace dncsdk {
template <class Req, class Resp, class Stub, class F>
UnaryMethod<Req, Resp> bindUnary(const std::shared_ptr<Stub> &client, F f) {
    UnaryMethod<Req, Resp> method;
    if (client) {
        method = [client, f](grpc::ClientContext *x, const Req *q, Resp *r, std::function<void(grpc::Status)> done) {
            f(client.get(), x, q, r, std::move(done));
        };
    }
    return method;
}
template <class Req, class Resp, class Stub, class F>
StreamMethod<Req, Resp> bindStream(const std::shared_ptr<Stub> &client, F f) {
    StreamMethod<Req, Resp> method;
    if (client) {
        method = [client, f](grpc::ClientContext *x, const Req *q, grpc::ClientReadReactor<Resp> *r) {
            f(client.get(), x, q, r);
        };
    }
    return method;
}
} // namespace dncsdk

// connect/disconnect of a wrapper that holds `client` of type Service::Stub.
#define DNC_CLIENT_LIFECYCLE(Service)                                                        \
    void connect(const std::shared_ptr<grpc::Channel> &channel) override {                  \
        client = std::shared_ptr<Service::Stub>(Service::NewStub(channel).release());        \
    }                                                                                        \
    void disconnect() override { client.reset(); }
