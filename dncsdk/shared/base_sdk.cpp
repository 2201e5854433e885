#include "dncsdk/shared/base_sdk.h"

#include <climits>

#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/support/channel_arguments.h>

namespace dncsdk {

QCoro::Task<void> BaseSdk::connect(QString host, int port) {
    co_await disconnect();
    grpc::ChannelArguments args;
    args.SetInt(GRPC_ARG_CLIENT_IDLE_TIMEOUT_MS, 300 * 1000);
    // No periodic keep-alive pings, 20 s ping time-out, none without calls.
    args.SetInt(GRPC_ARG_KEEPALIVE_TIME_MS, INT_MAX);
    args.SetInt(GRPC_ARG_KEEPALIVE_TIMEOUT_MS, 20 * 1000);
    args.SetInt(GRPC_ARG_KEEPALIVE_PERMIT_WITHOUT_CALLS, 0);
    // Illustrations and 64 MiB serial data exceed the 4 MiB default.
    args.SetMaxReceiveMessageSize(-1);
    args.SetMaxSendMessageSize(-1);
    // A fixed receive window instead of the runtime's bandwidth probing. On
    // loopback the probe grows the window far beyond need, so a download is
    // read many MiB ahead of the event loop into short-lived buffers that
    // the allocator keeps handing back to the system and faulting in again:
    // a 64 MiB download took two to three times as long and twice the CPU.
    // 8 MiB still covers 160 MB/s at 50 ms round trip, more than any link
    // to a machine tool needs.
    args.SetInt(GRPC_ARG_HTTP2_BDP_PROBE, 0);
    args.SetInt(GRPC_ARG_HTTP2_STREAM_LOOKAHEAD_BYTES, 8 << 20);
    // A fresh subchannel pool per channel: a new connect must not reuse the
    // connection of the channel it replaces.
    args.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
    // The 3000 s connection age of the servers' side has no client-side
    // argument in this runtime; the server enforces it.
    const std::string target = host.toStdString() + ":" + std::to_string(port);
    channel = grpc::CreateCustomChannel(target, grpc::InsecureChannelCredentials(), args);
    for (auto *service : services) {
        service->connect(channel);
    }
}

QCoro::Task<void> BaseSdk::disconnect() {
    if (!channel) {
        co_return;
    }
    // Ending the calls that still run on the channel is its termination.
    std::vector<Completion> pending;
    for (auto &active : _active) {
        active.cancel();
        pending.push_back(active.done);
    }
    std::vector<std::shared_ptr<DncStreamBase>> open;
    for (auto &weak : _streams) {
        if (auto stream = weak.lock()) {
            open.push_back(std::move(stream));
        }
    }
    _streams.clear();
    std::vector<QCoro::Task<void>> cancels;
    for (auto &stream : open) {
        cancels.push_back(stream->cancel());
    }
    for (auto &completion : pending) {
        co_await completion;
    }
    for (auto &task : cancels) {
        co_await task;
    }
    channel.reset();
    for (auto *service : services) {
        service->disconnect();
    }
}

void BaseSdk::registerService(BaseService *service) {
    if (std::find(services.begin(), services.end(), service) != services.end()) {
        throw std::runtime_error("Service already registered");
    }
    services.push_back(service);
}

void BaseSdk::throwErr(std::exception_ptr error) {
    if (!errorsDisabled && onError) {
        onError(GrpcException(std::move(error)));
    }
}

QCoro::Task<void> BaseSdk::signInUser(std::string userId, std::string newToken) {
    (void)userId;
    token = std::move(newToken);
    co_return;
}

QCoro::Task<void> BaseSdk::signOutUser() {
    token.reset();
    co_return;
}

std::vector<std::pair<std::string, std::string>> BaseSdk::_callMetadata() const {
    if (!token) {
        return {};
    }
    return {{"authorization", "bearer " + *token}};
}

void BaseSdk::_applyMetadata(grpc::ClientContext &context) const {
    for (const auto &[key, value] : _callMetadata()) {
        context.AddMetadata(key, value);
    }
}

BaseSdk::ActiveHandle BaseSdk::_track(std::function<void()> cancel) {
    _active.push_back(ActiveCall{std::move(cancel), Completion()});
    return std::prev(_active.end());
}

void BaseSdk::_untrack(ActiveHandle handle) {
    auto done = handle->done;
    _active.erase(handle);
    done.complete();
}

void BaseSdk::_report(const GrpcException &error) {
    if (!errorsDisabled && onError) {
        onError(error);
    }
}

void BaseSdk::refuseAnswer(const std::string &what) {
    auto failure = std::make_exception_ptr(MalformedAnswerException("incomplete answer: " + what));
    throwErr(failure);
    throw GrpcException(failure);
}

} // namespace dncsdk
