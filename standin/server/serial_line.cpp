/*
 * Models line speed as plain waiting: a baud rate number becomes bytes per second, which sets a
 * deadline that the wait reaches in short, cancellable sleeps.
 */
#include "standin/server/serial_line.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <thread>

namespace standin {

double serialBytesPerSecond(int baudRate) {
    static const int rates[] = {110, 300, 600, 1200, 1800, 2000, 2400, 3600,
                                4800, 7200, 9600, 14400, 19200, 38400, 57600, 115200};
    if (baudRate < 0 || baudRate >= int(std::size(rates))) return 0;
    return rates[baudRate] / 10.0;
}

bool waitLineTime(grpc::ServerContext *ctx, std::size_t bytes, double bytesPerSecond) {
    // Without a rate there is no wait. Otherwise 1920 bytes at 960 bytes per second take two
    // seconds.
    if (bytesPerSecond <= 0) return !ctx->IsCancelled();
    using namespace std::chrono;
    const auto until = steady_clock::now() + duration_cast<steady_clock::duration>(duration<double>(bytes / bytesPerSecond));
    while (steady_clock::now() < until) {
        if (ctx->IsCancelled()) return false;
        std::this_thread::sleep_for(std::min<steady_clock::duration>(milliseconds(50), until - steady_clock::now()));
    }
    return !ctx->IsCancelled();
}

} // namespace standin
