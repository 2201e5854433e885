#pragma once

// The generated program pairs of the whole-file benchmarks: written once by
// make_compare_pair.py into $VELTRA_COMPARE_PAIRS (by default
// /tmp/veltra_compare_pairs), where compare_dump_vs_diff.sh finds the same
// files; and the measures the benchmarks over them share.

#include "code_editor/file/file_service.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

namespace compare::bench {

// The pair for a size ("50000", "1M", "64MiB") and a share of edited lines
// ("7", "1%", "10%"); empty paths when python3 or the script cannot make it.
inline std::pair<std::string, std::string> wholeFilePair(const std::string &size, const std::string &changes,
                                                         bool crlf = false) {
    const char *env = std::getenv("VELTRA_COMPARE_PAIRS");
    const std::filesystem::path dir = env && *env ? env : "/tmp/veltra_compare_pairs";
    std::string tag = size + "_" + changes;
    if (!tag.empty() && tag.back() == '%') {
        tag.back() = 'p';
    }
    if (crlf) {
        tag += "_crlf";
    }
    const std::string left = (dir / ("left_" + tag + ".nc")).string();
    const std::string right = (dir / ("right_" + tag + ".nc")).string();
    std::error_code error;
    // Made again when the script that makes them changed since.
    const auto script = std::filesystem::last_write_time(VELTRA_COMPARE_BENCH_DIR "/make_compare_pair.py", error);
    const auto made = std::filesystem::last_write_time(left, error);
    if (!std::filesystem::exists(left) || !std::filesystem::exists(right) || made < script) {
        std::filesystem::create_directories(dir, error);
        const std::string command = "python3 '" VELTRA_COMPARE_BENCH_DIR "/make_compare_pair.py' '" + left + "' '"
            + right + "' " + size + " " + changes + (crlf ? " --crlf" : "") + " 2>/dev/null";
        if (std::system(command.c_str()) != 0) {
            return {};
        }
    }
    return {left, right};
}

// wholeFilePair, or empty paths with the benchmark told why it is skipped.
inline std::pair<std::string, std::string> pairOrSkip(benchmark::State &state, const std::string &size,
                                                      const std::string &changes, bool crlf = false) {
    auto pair = wholeFilePair(size, changes, crlf);
    if (pair.first.empty()) {
        state.SkipWithError("cannot generate the pair (python3 and make_compare_pair.py)");
    }
    return pair;
}

inline QByteArray readFile(const std::string &path) {
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A document of the file at `path`, read and decoded as the program opens
// one; it holds the file's bytes, as the program's documents do.
inline std::shared_ptr<code_editor::FileService> openDocument(const std::string &path) {
    return std::shared_ptr<code_editor::FileService>(code_editor::FileService::openContentSync(
        readFile(path), std::nullopt, code_editor::FileIOState::writable, false, QString::fromStdString(path)));
}

// A field of /proc/self/status in KiB (VmRSS, VmHWM), 0 when missing.
inline qint64 statusKiB(const char *field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0) {
            return std::stoll(line.substr(key.size()));
        }
    }
    return 0;
}

// Starts a new peak of the resident memory (VmHWM) from the current size.
inline void resetPeakResident() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

// CPU time of the calling thread: what the wall time cannot tell on a
// shared machine.
inline double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

inline const char *const kWholeFileSizes[] = {"50000", "200000", "1M", "64MiB"};
inline const char *const kWholeFileShares[] = {"7", "1%", "10%"};

} // namespace compare::bench
