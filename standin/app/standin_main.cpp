// The stand-in DNC and direct-communication servers as one process, as the
// native libraries start it. The bearer token comes on the first line of
// standard input (never on the command line, which other users can read);
// "ready <dnc port> <direct-communication port>" on standard output tells
// the starter that both listen (a port of -1 turns that server off; 0 picks
// a free one). SIGTERM or SIGINT stop it; with --exit-with-stdin so does the
// end of standard input, the starter's lifeline.
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include <signal.h>
#include <unistd.h>

#include "standin/server/standin_server.h"

int main(int argc, char **argv) {
    standin::StandinServer::Options options;
    options.dncPort = 10099;
    options.directCommPort = 10098;
    options.protocolDefaults = true;
    bool exitWithStdin = false;
    for (int i = 1; i < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--exit-with-stdin") {
            exitWithStdin = true;
            --i;
            continue;
        }
        if (i + 1 >= argc) {
            std::cerr << "missing value of " << arg << std::endl;
            return 2;
        }
        if (arg == "--dnc-port") options.dncPort = std::atoi(argv[i + 1]);
        else if (arg == "--dc-port") options.directCommPort = std::atoi(argv[i + 1]);
        else if (arg == "--config-root") options.configRoot = argv[i + 1];
        else {
            std::cerr << "unknown argument: " << arg << std::endl;
            return 2;
        }
    }
    if (options.configRoot.empty()) {
        if (const char *root = std::getenv("VELTRA_STANDIN_CONFIG_ROOT"); root && *root) options.configRoot = root;
    }
    // Transfers take their time, as over a real machine link.
    options.transferStep = std::chrono::milliseconds(400);
    if (const char *step = std::getenv("VELTRA_STANDIN_TRANSFER_MS"); step && *step) options.transferStep = std::chrono::milliseconds(std::atoi(step));
    if (const char *pace = std::getenv("VELTRA_STANDIN_SERIAL_PACE"); pace && *pace == '1') options.serialLinePace = true;
    std::getline(std::cin, options.token);
    if (options.token.empty()) {
        std::cerr << "no token on standard input" << std::endl;
        return 2;
    }

    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    pthread_sigmask(SIG_BLOCK, &set, nullptr); // before gRPC starts its threads

    try {
        standin::StandinServer server(options);
        std::cout << "ready " << (options.dncPort < 0 ? -1 : server.dncPort()) << " "
                  << (options.directCommPort < 0 ? -1 : server.directCommPort()) << std::endl;
        if (exitWithStdin) {
            std::thread([] {
                char c;
                while (std::cin.get(c)) {
                }
                kill(getpid(), SIGTERM);
            }).detach();
        }
        int sig = 0;
        sigwait(&set, &sig);
        server.shutdown();
    } catch (const std::exception &e) {
        std::cerr << "stand-in server failed: " << e.what() << std::endl;
        return 1;
    }
    return 0;
}
