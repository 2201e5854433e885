#pragma once

// Binds an operation of a wrapper's generated client (`client`, a
// shared_ptr to the stub) as the `method` argument of the call frame, or an
// empty method when the wrapper holds no client. The stub is shared with the
// call so that a disconnect during the call cannot free it.
#define DNC_UNARY(Req, Resp, Method)                                                                    \
    (client ? ::dncsdk::UnaryMethod<Req, Resp>([c = client](grpc::ClientContext *x, const Req *q, Resp *r, \
                                                            std::function<void(grpc::Status)> f) {      \
        c->async()->Method(x, q, r, std::move(f));                                                      \
    })                                                                                                  \
            : ::dncsdk::UnaryMethod<Req, Resp>{})

#define DNC_STREAM(Req, Resp, Method)                                                                   \
    (client ? ::dncsdk::StreamMethod<Req, Resp>(                                                        \
                  [c = client](grpc::ClientContext *x, const Req *q, grpc::ClientReadReactor<Resp> *r) { \
                      c->async()->Method(x, q, r);                                                      \
                  })                                                                                    \
            : ::dncsdk::StreamMethod<Req, Resp>{})

// connect/disconnect of a wrapper that holds `client` of type Service::Stub.
#define DNC_CLIENT_LIFECYCLE(Service)                                                        \
    void connect(const std::shared_ptr<grpc::Channel> &channel) override {                  \
        client = std::shared_ptr<Service::Stub>(Service::NewStub(channel).release());        \
    }                                                                                        \
    void disconnect() override { client.reset(); }
