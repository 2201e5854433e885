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
    QMetaObject::invokeMethod(
        target.data(), [fn = std::move(fn)]() { fn(); }, Qt::QueuedConnection);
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
