#pragma once

// The local server of the tools: started through the program's own binding
// (ravik::LibRavik, which finds the build's stand-in library), and the
// process's DNC client connected and signed in with the library's token,
// as the program's local service does. The tools block while it starts:
// they show nothing before it is up.

#include "dncsdk/dnc/dnc_sdk_service.h"
#include "ravik/ravik_ffi.h"

#include <QCoroTask>

#include <cstdlib>
#include <iostream>
#include <string>

namespace shared_dnc::tools {

// The stand-in's port (VELTRA_STANDIN_DNC_PORT), 10099 when unset.
inline int localServerPort()
{
    const char *text = std::getenv("VELTRA_STANDIN_DNC_PORT");
    return text && *text ? std::atoi(text) : 10099;
}

// False after saying on standard error what failed; a server that started
// is stopped again.
inline bool startAndSignIn()
{
    auto &native = ravik::LibRavik::instance();
    try {
        native.startServerSync();
    } catch (const std::exception &e) {
        std::cerr << "the local server did not start: " << e.what() << std::endl;
        return false;
    }
    auto &sdk = dncsdk::DncSdkService::instance();
    dncsdk::DncSdkService::localMode = true;
    try {
        QCoro::waitFor(sdk.connect(QStringLiteral("127.0.0.1"), localServerPort()));
        QCoro::waitFor(sdk.signInUser(dncsdk::pb::UserId(), native.getAuthToken()));
    } catch (const std::exception &e) {
        std::cerr << "sign-in failed: " << e.what() << std::endl;
        try {
            native.stopServerSync();
        } catch (const std::exception &) {
        }
        return false;
    }
    return true;
}

inline void stopLocalServer()
{
    try {
        ravik::LibRavik::instance().stopServerSync();
    } catch (const std::exception &e) {
        std::cerr << "the local server did not stop: " << e.what() << std::endl;
    }
}

}  // namespace shared_dnc::tools
