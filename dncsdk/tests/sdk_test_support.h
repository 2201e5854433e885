#pragma once

// Helpers of the SDK tests: running tasks on the event loop under a
// watchdog, turning the loop until a condition holds, and a fixture with
// its own stand-in server on a free port and a connected client.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QCoroTask>

#include "dncsdk/dnc/dnc_sdk_service.h"
#include "standin/server/standin_server.h"
#include "dncsdk/tests/free_port.h"

namespace dncsdk::sdktest {

// QCoro::waitFor never returns when the task fails; this wrapper catches the
// failure inside the loop and raises it after.
template <class T>
QCoro::Task<void> _capture(QCoro::Task<T> task, std::optional<T> &out, std::exception_ptr &error) {
    try {
        out.emplace(co_await task);
    } catch (...) {
        error = std::current_exception();
    }
}
inline QCoro::Task<void> _captureVoid(QCoro::Task<void> task, std::exception_ptr &error) {
    try {
        co_await task;
    } catch (...) {
        error = std::current_exception();
    }
}

// Runs the event loop until the task ends; aborts the test program after
// 30 s so that a lost completion shows as a failure, not a hang.
template <class T>
T run(QCoro::Task<T> task) {
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] {
        std::fprintf(stderr, "watchdog: the awaited task did not finish\n");
        std::abort();
    });
    watchdog.start(30000);
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        QCoro::waitFor(_captureVoid(std::move(task), error));
        if (error) std::rethrow_exception(error);
    } else {
        std::optional<T> out;
        QCoro::waitFor(_capture(std::move(task), out, error));
        if (error) std::rethrow_exception(error);
        return std::move(*out);
    }
}

// Turns the event loop until pred holds or the time is up.
template <class Pred>
bool spinUntil(Pred pred, int ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return pred();
}

class SdkTest : public ::testing::Test {
protected:
    void SetUp() override {
        DncSdkService::localMode = true;
        standin::StandinServer::Options options;
        options.chunkSize = 3;
        server = std::make_unique<standin::StandinServer>(options);
        sdk = std::make_unique<DncSdkService>();
        sdk->onError = [this](const GrpcException &e) { reports.push_back(e.what()); };
        run(sdk->connect("127.0.0.1", server->dncPort()));
    }
    void TearDown() override {
        if (sdk->token) {
            run(sdk->signOutUser());
        }
        run(sdk->disconnect());
        sdk.reset();
        server.reset();
    }
    void signIn() { run(sdk->signInUser(pb::UserId(), server->token())); }

    std::unique_ptr<standin::StandinServer> server;
    std::unique_ptr<DncSdkService> sdk;
    std::vector<std::string> reports;
};

template <class F>
std::string failureText(F f) {
    try {
        f();
    } catch (const std::exception &e) {
        return e.what();
    }
    return "(no failure)";
}


} // namespace dncsdk::sdktest
