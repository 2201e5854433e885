#pragma once

#include <google/protobuf/duration.pb.h>

namespace dncsdk {

// Seconds (real) to a Duration: seconds truncated toward zero, the fraction
// rounded to nanoseconds, halves away from zero. A fraction that rounds to a
// whole second is carried into seconds so that nanos stays within the
// Duration range (|nanos| <= 999999999).
google::protobuf::Duration toPbDuration(double seconds);

// A Duration to seconds (real).
double toDouble(const google::protobuf::Duration &duration);

} // namespace dncsdk
