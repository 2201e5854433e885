#include "dncsdk/shared/event_loop.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <iostream>

namespace dncsdk {

QObject *eventLoopContext() {
    // Never deleted: completions may still arrive while statics unwind.
    // Completions may ask first, from a gRPC thread: the object must belong
    // to the application's thread whichever thread creates it.
    static QObject *const context = [] {
        auto *object = new QObject();
        if (auto *app = QCoreApplication::instance()) {
            object->moveToThread(app->thread());
        }
        return object;
    }();
    return context;
}

void postToEventLoop(std::function<void()> fn) {
    static const QPointer<QObject> guard(eventLoopContext());
    QPointer<QObject> target = guard;
    if (!target) {
        return;
    }
    // Qt may destroy the queued functor on the posting thread (when the
    // event loop has run it before invokeMethod returns). What the function
    // holds must go on the event loop: it is moved out and released there,
    // and the functor left behind is empty.
    QMetaObject::invokeMethod(
        target.data(),
        [fn = std::move(fn)]() mutable {
            auto run = std::move(fn);
            run();
        },
        Qt::QueuedConnection);
}

namespace {
std::function<void(const std::string &)> &_sink() {
    static std::function<void(const std::string &)> sink;
    return sink;
}
} // namespace

void dncConsole(const std::string &line) {
    if (_sink()) {
        _sink()(line);
        return;
    }
    std::cerr << line << std::endl;
}

void setDncConsoleSink(std::function<void(const std::string &)> sink) { _sink() = std::move(sink); }

} // namespace dncsdk
