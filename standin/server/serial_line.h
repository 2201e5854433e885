#pragma once

// The timing of the stand-in's simulated serial line: how long a transfer
// takes at the configuration's baud rate, so that progress, cancellation and
// a slow machine can be seen as on a real port.

#include <cstddef>

#include <grpcpp/server_context.h>

namespace standin {

// Bytes a second at the baud rate of a ProtocolSerial_BaudRate number: ten
// line bits a byte (start bit, eight data bits, stop bit). 0 for a number
// that names no rate.
double serialBytesPerSecond(int baudRate);

// Waits the line time of `bytes` bytes in slices of at most 50 ms; false when
// the call was cancelled meanwhile.
bool waitLineTime(grpc::ServerContext *ctx, std::size_t bytes, double bytesPerSecond);

} // namespace standin
