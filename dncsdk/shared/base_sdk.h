#pragma once

#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QCoroTask>
#include <QString>

#include <grpcpp/channel.h>
#include <grpcpp/client_context.h>

#include "dncsdk/shared/completion.h"
#include "dncsdk/shared/dnc_stream.h"
#include "dncsdk/shared/event_loop.h"
#include "dncsdk/shared/exceptions.h"
#include "dncsdk/shared/received.h"

namespace dncsdk {

// A unary operation of a wrapper's current client: start the call; `done`
// runs on a gRPC thread. Empty when there is no client. The answer is read
// as Received (received.h), so that one that does not parse is told apart.
template <class Req, class Resp>
using UnaryMethod =
    std::function<void(grpc::ClientContext *, const Req *, Received<Resp> *, std::function<void(grpc::Status)>)>;

// A server-streaming operation of a wrapper's current client: bind the call
// to the reactor (the reactor starts it). Empty when there is no client.
template <class Req, class Resp>
using StreamMethod =
    std::function<void(grpc::ClientContext *, const Req *, grpc::ClientReadReactor<Received<Resp>> *)>;

// Base of every service wrapper: holds the generated client of its service
// over the client object's current channel.
class BaseService {
public:
    virtual ~BaseService() = default;
    virtual void connect(const std::shared_ptr<grpc::Channel> &channel) = 0;
    virtual void disconnect() = 0;
};

// One client object per server: channel, bearer token, error callback and
// the registered wrappers. Every server call goes through request,
// requestHandleException or requestStream. Event-loop only; no locks.
class BaseSdk {
public:
    using ErrorCallback = std::function<void(const GrpcException &)>;

    virtual ~BaseSdk() = default;
    BaseSdk(const BaseSdk &) = delete;
    BaseSdk &operator=(const BaseSdk &) = delete;

    std::shared_ptr<grpc::Channel> channel;
    std::optional<std::string> token;
    ErrorCallback onError;
    // Called after each unary call that the server answered with success
    // (request only); unset: nothing.
    std::function<void()> onAnswer;
    bool errorsDisabled = false;
    std::vector<BaseService *> services;

    QCoro::Task<void> connect(QString host, int port);
    QCoro::Task<void> disconnect();

    void registerService(BaseService *service);

    template <class T>
    T *getService() const {
        for (auto *service : services) {
            if (auto *typed = dynamic_cast<T *>(service)) {
                return typed;
            }
        }
        throw std::out_of_range("No such element");
    }

    // One unary call; failures are wrapped, reported once and raised as
    // GrpcException.
    template <class Req, class Resp>
    QCoro::Task<Resp> request(Req req, UnaryMethod<Req, Resp> method) {
        std::exception_ptr failure;
        try {
            auto task = requestHandleException<Req, Resp>(std::move(req), std::move(method));
            Resp answer = co_await task;
            if (onAnswer) {
                onAnswer();
            }
            co_return answer;
        } catch (...) {
            failure = std::current_exception();
        }
        GrpcException wrapped(failure);
        _report(wrapped);
        throw wrapped;
    }

    // The same call; failures reach the caller as they came (StatusError or
    // the plain "Channel or method is null" failure), neither wrapped nor
    // reported.
    template <class Req, class Resp>
    QCoro::Task<Resp> requestHandleException(Req req, UnaryMethod<Req, Resp> method) {
        if (!channel || !method) {
            throw std::runtime_error("Channel or method is null");
        }
        auto call = std::make_shared<UnaryCall<Req, Resp>>();
        call->request = std::move(req);
        _applyMetadata(call->context);
        auto active = _track([call]() { call->context.TryCancel(); });
        UnaryAwaiter<Req, Resp> awaiter{call, method};
        co_await awaiter;
        _untrack(active);
        if (!call->status.ok()) {
            throw StatusError(call->status);
        }
        // An OK without a whole answer (cut short, garbled, or none at all)
        // is no success: its fields would be taken for what the server said.
        if (!call->response.arrived || !call->response.readable) {
            throw MalformedAnswerException(call->response.arrived ? "incomplete answer: an answer that could not be read"
                                                                  : "incomplete answer: no answer");
        }
        co_return std::move(call->response.message);
    }

    // Opens a server stream (synchronous). A failure while opening is
    // wrapped, reported and raised; later failures belong to the stream.
    template <class Req, class Resp>
    std::shared_ptr<DncStream<Resp>> requestStream(const std::string &name, const Req &req,
                                                   StreamMethod<Req, Resp> method) {
        try {
            if (!channel || !method) {
                throw std::runtime_error("Channel or method is null");
            }
            auto call = std::make_shared<detail::StreamCall<Resp>>();
            _applyMetadata(call->context);
            auto request = std::make_shared<Req>(req); // outlives StartCall
            auto stream = DncStream<Resp>::open(name, call, [&](detail::StreamCall<Resp> *reactor) {
                method(&reactor->context, request.get(), reactor);
            });
            _keepRequest(stream, request);
            std::erase_if(_streams, [](const auto &w) { return w.expired(); });
            _streams.push_back(stream);
            return stream;
        } catch (...) {
            GrpcException wrapped(std::current_exception());
            _report(wrapped);
            throw wrapped;
        }
    }

    // All messages of a finite stream, or its failure raised as it came
    // (after the stream's end).
    template <class T>
    QCoro::Task<std::vector<T>> waitStream(std::shared_ptr<DncStream<T>> stream) {
        auto task = foldStream(std::move(stream), std::vector<T>(),
                               [](std::vector<T> &messages, T &&m) { messages.push_back(std::move(m)); });
        co_return co_await task;
    }

    // waitStream for a caller that needs the messages only in combination:
    // each message is folded into the accumulator as it arrives and then
    // dropped, so a large download never holds its chunks and their join at
    // the same time. Failure handling as in waitStream: the failure is
    // raised as it came, after the end, and nothing of the accumulator is
    // returned.
    template <class T, class Acc, class Fold>
    QCoro::Task<Acc> foldStream(std::shared_ptr<DncStream<T>> stream, Acc init, Fold fold) {
        auto acc = std::make_shared<Acc>(std::move(init));
        auto error = std::make_shared<std::exception_ptr>();
        Completion done;
        stream->listen([acc, fold](T &&m) mutable { fold(*acc, std::move(m)); },
                       [done]() mutable { done.complete(); },
                       [error, done](std::exception_ptr e) mutable {
                           *error = e;
                           // gRPC ends a failed stream with this one report;
                           // complete here so the wait does not hang.
                           done.complete();
                       });
        co_await done;
        if (*error) {
            std::rethrow_exception(*error);
        }
        co_return std::move(*acc);
    }

    // Reports an error through the callback; raises nothing.
    void throwErr(std::exception_ptr error);
    // An answer that lacks what the call needs: reported once, like a failed
    // call, and raised as its GrpcException.
    [[noreturn]] void refuseAnswer(const std::string &what);

    void enableOnError() { errorsDisabled = false; }
    void disableOnError() { errorsDisabled = true; }

    // Token handling only; DncSdkService adds the rest of sign-in.
    QCoro::Task<void> signInUser(std::string userId, std::string token);
    QCoro::Task<void> signOutUser();

protected:
    BaseSdk() = default;

    // The call metadata: empty without a token.
    std::vector<std::pair<std::string, std::string>> _callMetadata() const;

private:
    template <class Req, class Resp>
    struct UnaryCall {
        grpc::ClientContext context;
        Req request;
        Received<Resp> response;
        grpc::Status status;
    };

    template <class Req, class Resp>
    struct UnaryAwaiter {
        std::shared_ptr<UnaryCall<Req, Resp>> call;
        UnaryMethod<Req, Resp> method;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) {
            auto c = call;
            // gRPC destroys this callback on its own thread after running
            // it; the call (whose context may hold the channel's last
            // reference) is moved out so that it is released on the event
            // loop, never on a gRPC thread (see StreamCall::OnDone).
            method(&c->context, &c->request, &c->response, [c, h](grpc::Status status) mutable {
                c->status = std::move(status);
                postToEventLoop([h, keep = std::move(c)]() { h.resume(); });
            });
        }
        void await_resume() const noexcept {}
    };

    struct ActiveCall {
        std::function<void()> cancel;
        Completion done;
    };
    using ActiveHandle = std::list<ActiveCall>::iterator;

    ActiveHandle _track(std::function<void()> cancel);
    void _untrack(ActiveHandle handle);
    void _applyMetadata(grpc::ClientContext &context) const;
    void _report(const GrpcException &error);
    template <class S, class R>
    void _keepRequest(const std::shared_ptr<S> &stream, const std::shared_ptr<R> &request) {
        // The request must live until the call has been started; gRPC has
        // sent it once StartCall returned, but keeping it until the stream
        // goes costs nothing.
        _requests.push_back({std::weak_ptr<void>(stream), request});
        std::erase_if(_requests, [](const auto &kept) { return kept.first.expired(); });
    }

    std::list<ActiveCall> _active;
    std::vector<std::weak_ptr<DncStreamBase>> _streams;
    std::vector<std::pair<std::weak_ptr<void>, std::shared_ptr<void>>> _requests;
};

} // namespace dncsdk
#include "dncsdk/shared/service_macros.h"
