#pragma once

// A server's message as it came off the wire, with whether it could be read.
//
// The runtime parses each message into its type and, when that fails, says
// only "no message": a stream then looks ended and a unary answer looks
// empty, while the server's status is still OK. A message cut short or
// garbled on its way would so pass for a whole file, a silent event bus or
// an answer with its last field cut off. Received<T> takes the parse
// failure as data instead, so that the call frame and the streams can
// refuse the answer: the runtime always sees a message that arrived.
#include <grpcpp/impl/codegen/proto_utils.h>
#include <grpcpp/support/byte_buffer.h>
#include <grpcpp/support/status.h>

namespace dncsdk {

template <class T>
struct Received {
    T message;
    bool arrived = false;  // a message came
    bool readable = false; // and it parsed as a whole T
};

} // namespace dncsdk

namespace grpc {

// Only ever received, never sent: no Serialize.
template <class T>
class SerializationTraits<dncsdk::Received<T>, void> {
public:
    static Status Deserialize(ByteBuffer *buffer, dncsdk::Received<T> *received) {
        received->arrived = true;
        received->readable = SerializationTraits<T>::Deserialize(buffer, &received->message).ok();
        return Status::OK;
    }
};

} // namespace grpc
