#pragma once

// A named pipe whose writer sends a few bytes and then closes, so that a
// reader that takes it for a file ends (with those bytes) instead of
// waiting for ever. The writer waits for a reader to open; one that refused
// the pipe at once never did, so the end opens for it. POSIX only.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veltra_testing {

class ClosingFifo {
public:
    explicit ClosingFifo(const QString &path) : _path(QFile::encodeName(path)) {
        if (::mkfifo(_path.constData(), 0600) != 0) return;
        _writer = std::thread([p = _path] {
            // A reader gone before the write gives EPIPE here, not a signal
            // that ends the test program.
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
            const int fd = ::open(p.constData(), O_WRONLY);
            if (fd < 0) return;
            [[maybe_unused]] const auto written = ::write(fd, "abc", 3);
            ::close(fd);
        });
    }
    ~ClosingFifo() {
        if (!_writer.joinable()) return;
        const int fd = ::open(_path.constData(), O_RDONLY | O_NONBLOCK);
        _writer.join();
        if (fd >= 0) ::close(fd);
    }
    ClosingFifo(const ClosingFifo &) = delete;
    ClosingFifo &operator=(const ClosingFifo &) = delete;
    bool made() const { return _writer.joinable(); }

private:
    QByteArray _path;
    std::thread _writer;
};

}  // namespace veltra_testing
