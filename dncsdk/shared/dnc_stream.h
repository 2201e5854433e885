#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <QDateTime>
#include <QCoroTask>

#include <grpcpp/client_context.h>
#include <grpcpp/support/client_callback.h>

#include "dncsdk/shared/completion.h"
#include "dncsdk/shared/event_loop.h"
#include "dncsdk/shared/exceptions.h"
#include "dncsdk/shared/received.h"

namespace dncsdk {

// Type-erased part of a server stream, as the registry sees it.
class DncStreamBase {
public:
    explicit DncStreamBase(std::string name) : name(std::move(name)) {}
    virtual ~DncStreamBase() = default;
    DncStreamBase(const DncStreamBase &) = delete;
    DncStreamBase &operator=(const DncStreamBase &) = delete;

    // Cancels the gRPC call, waits until its end has been delivered (a
    // cancellation reaches the end handler), then drops the subscription.
    virtual QCoro::Task<void> cancel() = 0;

    const std::string name;
    int messageCount = 0;
    std::vector<std::string> messageTypes;
};

struct StreamInfo {
    std::shared_ptr<DncStreamBase> stream;
    QDateTime started;
};

struct CompletedStream {
    int messageCount = 0;
};

// Process-wide registry of open streams; sign-out cancels them all at once.
// Event-loop only.
class StreamManager {
public:
    static StreamManager &instance();

    void addStream(std::shared_ptr<DncStreamBase> stream);
    void removeStream(const DncStreamBase *stream);
    void updateMessageCount();
    QCoro::Task<void> closeAllStreams();

    void addListener(std::function<void()> listener) { _listeners.push_back(std::move(listener)); }

    std::vector<StreamInfo> streams;
    std::vector<CompletedStream> completed;

private:
    void _notify();
    std::vector<std::function<void()>> _listeners;
};

namespace detail {

// The callback reactor of one server-streaming call. It lives until gRPC
// reports the call done (it keeps itself alive until then) and hands every
// message and the final status to the event loop, in order.
//
// Reading follows the event loop: at most _inFlight messages are on their
// way to it at once, and the next read starts when one of them has been
// handled. Without that bound a busy event loop (a loaded machine, a large
// download being joined) would let the reader queue the whole stream in
// memory, each message in fresh memory; with it, gRPC's flow control holds
// the rest at the server.
//
// A message that does not parse ends the reading: what follows it cannot be
// trusted (a file with a piece missing, a bus with an event lost). The call
// is cancelled, and the stream is told so before its end arrives.
template <class T>
class StreamCall final : public grpc::ClientReadReactor<Received<T>> {
public:
    using MessageSink = std::function<void(std::shared_ptr<T>)>;
    using DoneSink = std::function<void(grpc::Status)>;
    using MetadataSink = std::function<void()>;
    using BrokenSink = std::function<void()>;

    grpc::ClientContext context;

    void start(std::shared_ptr<StreamCall> self, MessageSink onMessage, DoneSink onDone,
               MetadataSink onMetadata = {}, BrokenSink onBroken = {}) {
        std::weak_ptr<StreamCall> weak = self;
        _spares->resume = [weak]() {
            if (auto call = weak.lock()) {
                call->StartRead(&call->_message);
            }
        };
        _self = std::move(self);
        _onMessage = std::move(onMessage);
        _onDone = std::move(onDone);
        _onMetadata = std::move(onMetadata);
        _onBroken = std::move(onBroken);
    }

    // After the generated client bound the call to this reactor.
    void go() {
        // A held-back read is started from the event loop, outside any
        // reaction: the hold keeps the call from ending before that read
        // has seen the end of the stream.
        this->AddHold();
        this->StartRead(&_message);
        this->StartCall();
    }

    // The server's answer headers: the call has reached the server and been
    // taken. Not ok when the call ends without them (a refused call).
    void OnReadInitialMetadataDone(bool ok) override {
        if (ok && _onMetadata) {
            postToEventLoop(_onMetadata);
        }
    }

    void OnReadDone(bool ok) override {
        if (!ok) {
            this->RemoveHold(); // no read follows; OnDone brings the status
            return;
        }
        if (!_message.readable) {
            if (_onBroken) {
                postToEventLoop(_onBroken); // before the end, which OnDone posts
            }
            context.TryCancel();
            this->RemoveHold();
            return;
        }
        // The parsed message travels in a spare, and the spare's buffers
        // take the next read: the runtime reuses their capacity.
        auto message = _spares->take();
        message->Swap(&_message.message);
        postToEventLoop([sink = _onMessage, message = std::move(message)]() { sink(message); });
        if (_spares->mayReadOn()) {
            this->StartRead(&_message);
        }
    }

    void OnDone(const grpc::Status &status) override {
        // The reactor's context may hold the last reference to the channel,
        // and a channel must never be destroyed on a gRPC callback thread:
        // this runtime then deletes the completion queue that very thread is
        // still polling. So the reactor's own reference travels with the
        // posted end and is released on the event loop.
        postToEventLoop([sink = _onDone, status, keep = std::move(_self)]() { sink(status); });
    }

private:
    static constexpr std::size_t _inFlight = 4;

    // The messages on their way to the event loop, and the ones it has
    // handled: those come back here, cleared but with their buffers, so that
    // a stream of large messages (a download's chunks) does not allocate and
    // fault in fresh memory for each one. A message whose handler moved its
    // content out comes back empty, which costs nothing. Taken on a gRPC
    // thread, given back on the event loop (or wherever a dropped post is
    // destroyed).
    class Spares : public std::enable_shared_from_this<Spares> {
    public:
        // Starts the held-back read. Set by start before the call begins,
        // never changed after. Called without the lock: gRPC may run the
        // read's reaction inline. A read is never held back once the call
        // is done (the hold lasts until the last read failed), so this
        // never runs on an ended call.
        std::function<void()> resume;

        std::shared_ptr<T> take() {
            std::unique_ptr<T> spare;
            {
                std::lock_guard lock(_mutex);
                ++_out;
                if (!_spares.empty()) {
                    spare = std::move(_spares.back());
                    _spares.pop_back();
                }
            }
            if (!spare) {
                spare = std::make_unique<T>();
            }
            return std::shared_ptr<T>(spare.release(), [self = this->shared_from_this()](T *m) { self->_giveBack(m); });
        }

        // After a take: whether the next read may start now. When not, the
        // read is held back until a message comes back.
        bool mayReadOn() {
            std::lock_guard lock(_mutex);
            if (_out < _inFlight) {
                return true;
            }
            _heldBack = true;
            return false;
        }

    private:
        void _giveBack(T *m) {
            std::unique_ptr<T> owned(m);
            owned->Clear(); // keeps the capacity of its strings
            std::function<void()> go;
            {
                std::lock_guard lock(_mutex);
                --_out;
                if (_spares.size() < _inFlight) {
                    _spares.push_back(std::move(owned));
                }
                if (_heldBack && _out < _inFlight) {
                    _heldBack = false;
                    go = resume;
                }
            }
            if (go) {
                go();
            }
        }

        std::mutex _mutex;
        std::vector<std::unique_ptr<T>> _spares;
        std::size_t _out = 0;   // taken, not yet given back
        bool _heldBack = false; // a read waits for a message to come back
    };

    Received<T> _message;
    std::shared_ptr<Spares> _spares = std::make_shared<Spares>();
    MessageSink _onMessage;
    DoneSink _onDone;
    MetadataSink _onMetadata;
    BrokenSink _onBroken;
    std::shared_ptr<StreamCall> _self;
};

} // namespace detail

// A named server stream of T. Counts its messages, turns a cancellation into
// a normal end and stays in the registry until its end is reported.
// Messages that arrive before listen are kept and delivered by listen.
template <class T>
class DncStream final : public DncStreamBase, public std::enable_shared_from_this<DncStream<T>> {
public:
    // The handler receives each message as an rvalue: it may keep it
    // without a copy (a download's chunks are large); handlers taking a
    // const reference work as well.
    using DataHandler = std::function<void(T &&)>;
    using DoneHandler = std::function<void()>;
    using ErrorHandler = std::function<void(std::exception_ptr)>;

    DncStream(std::string name, std::shared_ptr<detail::StreamCall<T>> call)
        : DncStreamBase(std::move(name)), source(std::move(call)) {}

    // Creates the stream, starts the call and registers the stream.
    static std::shared_ptr<DncStream> open(std::string name, std::shared_ptr<detail::StreamCall<T>> call,
                                           const std::function<void(detail::StreamCall<T> *)> &begin) {
        auto stream = std::make_shared<DncStream>(std::move(name), call);
        std::weak_ptr<DncStream> weak = stream;
        call->start(
            call,
            [weak](std::shared_ptr<T> message) {
                if (auto s = weak.lock()) {
                    s->_arrived(std::move(*message)); // a handler that only reads leaves the buffers to reuse
                }
            },
            [weak](grpc::Status status) {
                if (auto s = weak.lock()) {
                    s->_ended(std::move(status));
                }
            },
            [weak]() {
                if (auto s = weak.lock()) {
                    s->_established.complete();
                }
            },
            [weak]() {
                if (auto s = weak.lock()) {
                    s->_broken = true;
                }
            });
        begin(call.get());
        call->go();
        StreamManager::instance().addStream(stream);
        return stream;
    }

    void listen(DataHandler onData, DoneHandler onDone, ErrorHandler onError, bool cancelOnError = false) {
        (void)cancelOnError; // a failed gRPC stream always ends; nothing more to cancel
        _onData = std::move(onData);
        _onDone = std::move(onDone);
        _onError = std::move(onError);
        _listening = true;
        auto self = this->shared_from_this();
        while (!_pending.empty() && _listening) {
            T message = std::move(_pending.front());
            _pending.pop_front();
            _dispatch(std::move(message));
        }
        if (_pendingStatus && _listening) {
            auto status = *std::move(_pendingStatus);
            _pendingStatus.reset();
            _finish(status);
        }
    }

    QCoro::Task<void> cancel() override {
        auto self = this->shared_from_this(); // the registry may drop us meanwhile
        _cancelRequested = true;
        if (!_callDone.isDone()) {
            source->context.TryCancel();
            co_await _callDone;
        }
        _listening = false;
    }

    bool isFinished() const { return _callDone.isDone(); }
    // The server ended the call with OK and every message parsed: all it
    // meant to send has arrived. A cancelled call (ours or the server's)
    // ends normally for the listeners but is not complete.
    bool endedComplete() const { return _endedOk && !_broken; }

    // Completes once the call is established on the wire (the server's
    // headers or first message arrived) or has ended, whichever comes
    // first; an end is told to the handlers before this completes.
    Completion whenEstablished() const { return _established; }

    const std::shared_ptr<detail::StreamCall<T>> source;

private:
    void _arrived(T &&message) {
        if (!_listening) {
            if (!_subscriptionCancelled) {
                _pending.push_back(std::move(message));
            }
            return;
        }
        _dispatch(std::move(message));
    }

    void _dispatch(T &&message) {
        ++messageCount;
        const std::string type = message.GetDescriptor()->full_name();
        if (_onData) {
            _onData(std::move(message));
        }
        if (std::find(messageTypes.begin(), messageTypes.end(), type) == messageTypes.end()) {
            messageTypes.push_back(type);
        }
        StreamManager::instance().updateMessageCount();
        _established.complete();
    }

    void _ended(grpc::Status status) {
        if (!_listening) {
            _pendingStatus = std::move(status);
            if (_cancelRequested) {
                // Nobody listens and we asked for the end: report nothing.
                _pendingStatus.reset();
                StreamManager::instance().removeStream(this);
                _callDone.complete();
                _established.complete();
            }
            return;
        }
        _finish(status);
    }

    void _finish(const grpc::Status &status) {
        auto self = this->shared_from_this();
        // After our own cancellation every end counts as a normal end: the
        // call may have failed in the same moment (a lost connection), and
        // whoever cancelled has already taken over.
        const bool normal = status.ok() || status.error_code() == grpc::StatusCode::CANCELLED || _cancelRequested;
        _endedOk = status.ok();
        if (_broken && !_cancelRequested) {
            // Whatever the status: the stream stopped at a message that could
            // not be read, which its listener must hear as a failure.
            if (_onError) {
                _onError(std::make_exception_ptr(BrokenStreamException(name)));
            }
        } else if (normal) {
            if (_onDone) {
                _onDone();
            }
        } else if (_onError) {
            _onError(std::make_exception_ptr(StatusError(status)));
        }
        StreamManager::instance().removeStream(this);
        _callDone.complete();
        _established.complete();
    }

    DataHandler _onData;
    DoneHandler _onDone;
    ErrorHandler _onError;
    bool _listening = false;
    bool _subscriptionCancelled = false;
    bool _cancelRequested = false;
    bool _endedOk = false;
    bool _broken = false; // a message did not parse; the call was cancelled there
    std::deque<T> _pending;
    std::optional<grpc::Status> _pendingStatus;
    Completion _callDone;
    Completion _established;
};

} // namespace dncsdk
