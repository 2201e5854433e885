// Stand-in native library: starts the stand-in server as a separate process
// and reports its state. One file builds both libraries: STANDIN_RAVIK
// selects libravik (the DNC server, token, stop and clean); otherwise
// libpalvo (the direct-communication server). Each starts only its own
// server, so that both can run side by side as the application needs them.
//
// Address and ports: 127.0.0.1:10099 (libravik) and 10098 (libpalvo) unless
// VELTRA_STANDIN_DNC_PORT / VELTRA_STANDIN_DC_PORT say otherwise (tests run
// in parallel). The server program is VELTRA_STANDIN_SERVER or the one
// beside this library (see serverProgram).
//
// The server ends with the process that loaded the library, or with the
// library when it is unloaded: the library holds the write end of the
// server's standard input, whose end of file tells the server that its
// starter is gone (libpalvo has no Stop, and a crashed application must not
// leave servers behind). A library loaded again starts from nothing.
// Thread-safe: the functions may be called from a worker and the event loop.
//
// Fault switches for tests of the callers: VELTRA_STANDIN_FAULT, read at each
// call, holds any of "start-refused" (Start answers -1), "start-hangs" (Start
// accepts but nothing starts: the state stays starting), "state-undefined"
// (7 instead of starting while the server comes up), "stop-refused" (Stop
// answers 4), "stop-hangs" (Stop accepts, the state stays stopping),
// "clean-refused" (Clean answers -5) and "no-token" (AuthToken answers null).
// Start answers 98 when another server listens on its port already.
// StandinCrashServer kills the server as a crash would.
#include "standin/native/standin_native.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>

extern char **environ;

namespace {

std::mutex g_mutex;
pid_t g_child = -1;
int g_stdout = -1;
int g_lifeline = -1; // write end of the child's standard input
bool g_ready = false;
bool g_stopping = false;
std::string g_token;
std::string g_line;
bool g_hangingStart = false; // "start-hangs": a start that never comes up
bool g_hangingStop = false;  // "stop-hangs": a stop that never ends

bool fault(const char *name) {
    const char *v = std::getenv("VELTRA_STANDIN_FAULT");
    return v && std::strstr(v, name) != nullptr;
}

std::string freshToken() {
    std::random_device rd;
    static const char hex[] = "0123456789abcdef";
    std::string token;
    for (int i = 0; i < 32; ++i) {
        const unsigned v = rd() & 0xff;
        token += hex[v >> 4];
        token += hex[v & 15];
    }
    return token;
}

std::string envOr(const char *name, const char *fallback) {
    const char *v = std::getenv(name);
    return v && *v ? v : fallback;
}

// The server lies beside the library in every layout: both are built into
// <build>/standin and installed into the program's private folder. The
// library finds its own file through the loader, so a moved folder still
// holds a matching pair.
std::string serverProgram() {
    if (const char *v = std::getenv("VELTRA_STANDIN_SERVER"); v && *v) return v;
    Dl_info info{};
    char resolved[PATH_MAX];
    if (dladdr(reinterpret_cast<void *>(&serverProgram), &info) && info.dli_fname &&
        realpath(info.dli_fname, resolved)) {
        const std::string self = resolved;
        return self.substr(0, self.rfind('/') + 1) + "standin_server";
    }
    return "standin_server";
}

// Reads what the child wrote so far; its "ready" line makes it ready.
// Caller holds g_mutex.
void read_ready_line() {
    if (!g_ready && g_stdout >= 0) {
        char buf[256];
        pollfd p{g_stdout, POLLIN, 0};
        while (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
            const ssize_t n = read(g_stdout, buf, sizeof buf);
            if (n <= 0) break;
            g_line.append(buf, static_cast<std::size_t>(n));
        }
        if (g_line.rfind("ready", 0) == 0) g_ready = true;
    }
}

// Collects the child's state without blocking. Caller holds g_mutex.
void poll_child() {
    if (g_child <= 0) return;
    int status = 0;
    if (waitpid(g_child, &status, WNOHANG) == g_child) {
        g_child = -1;
        g_ready = false;
        g_stopping = false;
        if (g_stdout >= 0) close(g_stdout);
        g_stdout = -1;
        if (g_lifeline >= 0) close(g_lifeline);
        g_lifeline = -1;
        return;
    }
    read_ready_line();
}

// On unload (and at a normal exit): the end of file on the lifeline ends
// the server; it is waited for a moment so that it leaves no zombie behind,
// and killed if it does not go.
__attribute__((destructor)) void _endServerWithLibrary() {
    std::lock_guard lock(g_mutex);
    if (g_child <= 0) return;
    if (g_lifeline >= 0) close(g_lifeline);
    g_lifeline = -1;
    for (int i = 0; i < 150; ++i) {
        if (waitpid(g_child, nullptr, WNOHANG) == g_child) {
            g_child = -1;
            break;
        }
        usleep(20 * 1000);
    }
    if (g_child > 0) {
        kill(g_child, SIGKILL);
        waitpid(g_child, nullptr, 0);
        g_child = -1;
    }
    if (g_stdout >= 0) close(g_stdout);
    g_stdout = -1;
}

// Start's code when another server holds the port (a second instance).
constexpr int kPortTaken = 98;

// Whether a server listens on the port already. A second server there would
// fail to bind (servers take their port alone), which a start that was
// accepted could only tell as "not started yet" until the caller's time-out
// says nothing useful: so Start refuses it with its own code. A server that
// takes the port between this look and the bind fails as before.
bool portTaken(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on); // as the server binds: a closing socket is no holder
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool taken = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 && errno == EADDRINUSE;
    ::close(fd);
    return taken;
}

} // namespace

extern "C" int Start() {
    std::lock_guard lock(g_mutex);
    poll_child();
    if (g_child > 0) return 0;
    if (fault("start-refused")) return -1;
    if (fault("start-hangs")) {
        g_hangingStart = true;
        return 0;
    }
    const std::string program = serverProgram();
    const std::string dncPort = envOr("VELTRA_STANDIN_DNC_PORT", "10099");
    const std::string dcPort = envOr("VELTRA_STANDIN_DC_PORT", "10098");
#ifdef STANDIN_RAVIK
    if (portTaken(std::atoi(dncPort.c_str()))) return kPortTaken;
#else
    if (portTaken(std::atoi(dcPort.c_str()))) return kPortTaken;
#endif

    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0) return 1;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return 1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::string a0 = program, a1 = "--dnc-port", a3 = "--dc-port", a5 = "--exit-with-stdin";
#ifdef STANDIN_RAVIK
    std::string a2 = dncPort, a4 = "-1";
#else
    std::string a2 = "-1", a4 = dcPort;
#endif
    char *argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), a4.data(), a5.data(), nullptr};
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    if (rc != 0) {
        close(in[1]);
        close(out[0]);
        return 2;
    }
    g_token = freshToken();
    const std::string line = g_token + "\n";
    const ssize_t written = write(in[1], line.data(), line.size());
    if (written != static_cast<ssize_t>(line.size())) {
        close(in[1]);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        close(out[0]);
        return 3;
    }
    g_child = pid;
    g_stdout = out[0];
    g_lifeline = in[1];
    g_ready = false;
    g_stopping = false;
    g_line.clear();
    return 0;
}

extern "C" int ServerState() {
    std::lock_guard lock(g_mutex);
    poll_child();
    if (g_hangingStop) return 3;
    if (g_child <= 0) return g_hangingStart ? 1 : 0;
    if (g_stopping) return 3;
    if (!g_ready && fault("state-undefined")) return 7;
    return g_ready ? 2 : 1;
}

#ifdef STANDIN_RAVIK
extern "C" int Stop() {
    std::lock_guard lock(g_mutex);
    poll_child();
    if (fault("stop-refused")) return 4;
    g_hangingStart = false;
    if (fault("stop-hangs")) {
        g_hangingStop = true;
        return 0;
    }
    g_hangingStop = false;
    if (g_child <= 0) return 0;
    if (kill(g_child, SIGTERM) != 0) return 1;
    g_stopping = true;
    return 0;
}

extern "C" int Clean() {
    std::lock_guard lock(g_mutex);
    poll_child();
    if (fault("clean-refused")) return -5;
    // The stand-in keeps its data in memory: nothing to delete, but a
    // running server keeps it, so cleaning it is refused.
    return g_child > 0 ? 1 : 0;
}

extern "C" const char *AuthToken() {
    std::lock_guard lock(g_mutex);
    // The text stays valid until the next Start; callers copy it.
    if (fault("no-token")) return nullptr;
    return g_token.empty() ? nullptr : g_token.c_str();
}
extern "C" void StandinCrashServer() {
    std::lock_guard lock(g_mutex);
    if (g_child > 0) kill(g_child, SIGKILL);
}
#endif
