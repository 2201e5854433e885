#include "dncsdk/shared/dnc_stream.h"

#include <algorithm>

namespace dncsdk {

StreamManager &StreamManager::instance() {
    static StreamManager manager;
    return manager;
}

void StreamManager::addStream(std::shared_ptr<DncStreamBase> stream) {
    streams.push_back(StreamInfo{std::move(stream), QDateTime::currentDateTime()});
    _notify();
}

void StreamManager::removeStream(const DncStreamBase *stream) {
    std::vector<StreamInfo> kept;
    std::vector<StreamInfo> removed;
    for (auto &info : streams) {
        (info.stream.get() == stream ? removed : kept).push_back(std::move(info));
    }
    streams = std::move(kept);
    if (removed.empty()) {
        return;
    }
    for (const auto &info : removed) {
        completed.push_back(CompletedStream{info.stream->messageCount});
    }
    _notify();
    // `removed` may hold the last reference; it is released here, after the
    // stream's own handlers have run (they keep themselves alive).
}

void StreamManager::updateMessageCount() { _notify(); }

QCoro::Task<void> StreamManager::closeAllStreams() {
    const auto copy = streams;
    std::vector<QCoro::Task<void>> cancels;
    cancels.reserve(copy.size());
    for (const auto &info : copy) {
        cancels.push_back(info.stream->cancel()); // all started at once
    }
    for (auto &task : cancels) {
        co_await task;
    }
}

void StreamManager::_notify() {
    for (const auto &listener : _listeners) {
        listener();
    }
}

} // namespace dncsdk
