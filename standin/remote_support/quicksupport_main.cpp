// Stand-in for the remote-support tool that the Windows program ships beside
// its executable and starts from the Support panel. The real tool opens a
// remote session; this one only lets the program's side be exercised end
// to end: it is found beside the executable, started without arguments and
// waited for, and how it ends can be chosen.
//
// Without arguments (as the program starts it) it prints one line and ends
// with exit code 0, after VELTRA_STANDIN_SUPPORT_MS milliseconds when that is
// set, with the exit code VELTRA_STANDIN_SUPPORT_EXIT when that is set. With
// --help it prints its usage; any other argument is refused with exit code 2,
// since the program never passes one.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

const char *const usage =
    "usage: veltraedit_quicksupport.exe\n"
    "Stand-in for the remote-support tool: prints one line and ends.\n"
    "  VELTRA_STANDIN_SUPPORT_MS    milliseconds to stay before ending (default 0)\n"
    "  VELTRA_STANDIN_SUPPORT_EXIT  exit code to end with (default 0)\n";

// A whole non-negative decimal number, or `fallback`.
long numberFrom(const char *name, long fallback) {
    const char *text = std::getenv(name);
    if (!text || !*text) return fallback;
    char *end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return (*end == 0 && value >= 0) ? value : fallback;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (argc > 1) {
        std::fprintf(stderr, "veltraedit_quicksupport.exe: unexpected argument %s\n%s", argv[1], usage);
        return 2;
    }
    std::puts("Remote support stand-in: no session is opened on this system.");
    std::fflush(stdout);
    const long stay = numberFrom("VELTRA_STANDIN_SUPPORT_MS", 0);
    if (stay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(stay));
    return int(numberFrom("VELTRA_STANDIN_SUPPORT_EXIT", 0) & 0xff);
}
