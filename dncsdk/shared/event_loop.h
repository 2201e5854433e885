#pragma once

#include <functional>
#include <string>

class QObject;

namespace dncsdk {

// The object whose thread (the thread that first asked for it: the event
// loop of the application) receives every gRPC completion of the SDK.
QObject *eventLoopContext();

// Runs fn later on the event loop. Safe from any thread; the call is
// dropped when the context object is gone (process shut-down). Whatever fn
// captures is released on the event loop after it ran, never on the posting
// thread.
void postToEventLoop(std::function<void()> fn);

// Diagnostics of the SDK go to the console; tests may capture them.
void dncConsole(const std::string &line);
void setDncConsoleSink(std::function<void(const std::string &)> sink);

} // namespace dncsdk
