#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace dncsdk::sdktest {

// A loopback port free at the time of asking, for a stand-in server of the
// test's own.
inline int freePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &length);
    close(fd);
    return ntohs(addr.sin_port);
}

}  // namespace dncsdk::sdktest
