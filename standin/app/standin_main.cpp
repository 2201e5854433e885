// The stand-in DNC and direct-communication servers as one process, as the
// native libraries start it. The bearer token comes on the first line of
// standard input (never on the command line, which other users can read);
// "ready <dnc port> <direct-communication port>" on standard output tells
// the starter that both listen (a port of -1 turns that server off; 0 picks
// a free one). SIGTERM or SIGINT stop it; with --exit-with-stdin so does the
// end of standard input, the starter's lifeline.
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include <signal.h>
#include <unistd.h>

#include <google/protobuf/empty.pb.h>
#include <grpcpp/create_channel.h>

#include "machine_config.grpc.pb.h"
#include "standin/server/standin_server.h"

namespace {

// VELTRA_STANDIN_SEED=demo: a mill with tool management and two tools, and a
// lathe that is switched off, made through the server's own API so that the
// screens have something to show.
// Returns the mill's id (empty when the seeding failed).
std::string seedDemo(int port, const std::string &token) {
    namespace pb = veltradnc::connect;
    auto channel = grpc::CreateChannel("127.0.0.1:" + std::to_string(port), grpc::InsecureChannelCredentials());
    auto configs = pb::MachineConfigService::NewStub(channel);
    auto call = [&](auto method, const auto &request, auto *answer) {
        grpc::ClientContext context;
        context.AddMetadata("authorization", "bearer " + token);
        return ((*configs).*method)(&context, request, answer);
    };
    pb::CreateMachineRequest create;
    pb::MachineId mill, lathe;
    create.set_name("Fraiseuse 1");
    if (!call(&pb::MachineConfigService::Stub::Create, create, &mill).ok()) return {};
    create.set_name("Tour 2");
    if (!call(&pb::MachineConfigService::Stub::Create, create, &lathe).ok()) return {};
    pb::MachineConfig config;
    if (!call(&pb::MachineConfigService::Stub::Read, mill, &config).ok()) return {};
    config.set_description("FANUC 0i-MF");
    config.set_enabletoolmanagement(true);
    int n = 0;
    for (int toolNumber : {1, 12}) {
        auto *tool = config.add_tools();
        tool->mutable_id()->set_uuid("tool-" + std::to_string(toolNumber) + std::string(30, '0'));
        tool->set_toolid(toolNumber);
        tool->set_description(toolNumber == 1 ? "Fraise D10" : "Foret D6.8");
        for (const char *name : {"Longueur", "Usure"}) {
            auto *offset = tool->add_offsets();
            offset->mutable_id()->set_uuid("offset-" + std::to_string(++n) + std::string(28, '0'));
            offset->set_name(name);
            offset->set_type(n);
        }
    }
    google::protobuf::Empty empty;
    call(&pb::MachineConfigService::Stub::Update, config, &empty);
    call(&pb::MachineConfigService::Stub::Disable, lathe, &empty);
    return mill.uuid();
}

} // namespace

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
    if (const char *state = std::getenv("VELTRA_STANDIN_STATE_FILE"); state && *state) options.stateFile = state;
    // The native library's fault switch reaches the server it starts too.
    if (const char *fault = std::getenv("VELTRA_STANDIN_FAULT"); fault && std::strstr(fault, "connection-silent"))
        options.silentConnection = true;
    // VELTRA_STANDIN_MANY=machines=5000,entries=100000,queue=20000: large
    // answers for the screen steps that measure them.
    if (const char *many = std::getenv("VELTRA_STANDIN_MANY"); many && *many) {
        std::string rest = many;
        while (!rest.empty()) {
            const std::size_t comma = rest.find(',');
            const std::string item = rest.substr(0, comma);
            rest = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
            const std::size_t eq = item.find('=');
            if (eq == std::string::npos) continue;
            const std::string key = item.substr(0, eq);
            const std::size_t value = std::strtoull(item.c_str() + eq + 1, nullptr, 10);
            if (key == "machines") options.manyMachines = value;
            else if (key == "entries") options.manyEntries = value;
            else if (key == "queue") options.manyQueueElements = value;
            else std::cerr << "VELTRA_STANDIN_MANY: unknown part " << key << std::endl;
        }
    }
    // What a server may vary that the message schema leaves open, for the
    // screen steps that meet those answers: VELTRA_STANDIN_CHUNK (bytes per
    // download message), VELTRA_STANDIN_CHILD_SIZES=utf8 (a child's size
    // counts its text, not the file's bytes), and VELTRA_STANDIN_WIRE, faults
    // on the wire of every call of a method, separated by ";":
    // "QueueInService/DownloadProcessFile:replace:1:0aff01" (message 1 goes
    // out as those bytes) or "MachineService/Find:cut:0:3" (3 bytes off
    // message 0).
    if (const char *chunk = std::getenv("VELTRA_STANDIN_CHUNK"); chunk && *chunk)
        options.chunkSize = std::max<std::size_t>(1, std::strtoull(chunk, nullptr, 10));
    if (const char *sizes = std::getenv("VELTRA_STANDIN_CHILD_SIZES"); sizes && std::string(sizes) == "utf8")
        options.childSizes = standin::StandinServer::Options::ChildSizes::utf8Text;
    if (const char *wire = std::getenv("VELTRA_STANDIN_WIRE"); wire && *wire) {
        std::stringstream all(wire);
        std::string entry;
        while (std::getline(all, entry, ';')) {
            std::stringstream parts(entry);
            std::string method, kind, message, arg;
            std::getline(parts, method, ':');
            std::getline(parts, kind, ':');
            std::getline(parts, message, ':');
            std::getline(parts, arg, ':');
            standin::WireFault fault;
            fault.remaining = -1;
            fault.message = std::atoi(message.c_str());
            if (kind == "cut") {
                fault.kind = standin::WireFault::Kind::cut;
                fault.cutBytes = std::strtoull(arg.c_str(), nullptr, 10);
            } else if (kind == "replace") {
                fault.kind = standin::WireFault::Kind::replace;
                for (std::size_t i = 0; i + 1 < arg.size(); i += 2)
                    fault.bytes.push_back(static_cast<char>(std::strtoul(arg.substr(i, 2).c_str(), nullptr, 16)));
            } else {
                std::cerr << "VELTRA_STANDIN_WIRE: unknown fault " << entry << std::endl;
                continue;
            }
            options.wireFaults.emplace(method, fault);
        }
    }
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
        if (const char *seed = std::getenv("VELTRA_STANDIN_SEED"); seed && std::string(seed) == "demo" && options.dncPort >= 0) {
            const std::string mill = seedDemo(server.dncPort(), options.token);
            // VELTRA_STANDIN_RECEIVED=file1:file2: programs the mill has sent
            // on its own, waiting in its input queue under their file names.
            if (const char *received = std::getenv("VELTRA_STANDIN_RECEIVED"); received && *received && !mill.empty()) {
                std::stringstream paths(received);
                std::string path;
                while (std::getline(paths, path, ':')) {
                    std::ifstream in(path, std::ios::binary);
                    if (!in) {
                        std::cerr << "VELTRA_STANDIN_RECEIVED: cannot read " << path << std::endl;
                        continue;
                    }
                    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                    server.receiveFile(mill, path.substr(path.rfind('/') + 1), bytes);
                }
            }
        }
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
    } catch (const standin::ListenFailure &e) {
        // Told apart for the native library, which says why it cannot start.
        std::cerr << "stand-in server failed: " << e.what() << std::endl;
        return 3;
    } catch (const std::exception &e) {
        std::cerr << "stand-in server failed: " << e.what() << std::endl;
        return 1;
    }
    return 0;
}
