/*
 * Converts between seconds held as a double and protobuf's Duration, in both directions.
 */
#include "dncsdk/pb_duration/pb_duration.h"

#include <cmath>

namespace dncsdk {

google::protobuf::Duration toPbDuration(double x) {
    auto seconds = static_cast<long long>(std::trunc(x));
    auto nanos = static_cast<long long>(std::round((x - static_cast<double>(seconds)) * 1e9));
    // For 1.9999999996 the fraction rounds to 1000000000 nanos, which the carry turns into 2
    // seconds and 0 nanos.
    if (nanos >= 1000000000LL) {
        seconds += 1;
        nanos -= 1000000000LL;
    } else if (nanos <= -1000000000LL) {
        seconds -= 1;
        nanos += 1000000000LL;
    }
    google::protobuf::Duration d;
    d.set_seconds(seconds);
    d.set_nanos(static_cast<int>(nanos));
    return d;
}

double toDouble(const google::protobuf::Duration &d) {
    return static_cast<double>(d.seconds()) + static_cast<double>(d.nanos()) / 1e9;
}

} // namespace dncsdk
