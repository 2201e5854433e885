/*
 * Renders exceptions as a class prefix followed by the message or, when that is empty, the
 * offending line itself.
 */
#include "gcode/exceptions.h"

namespace gcode {

const char *VmException::what() const noexcept {
    try {
        // Kept in a member so the returned pointer outlives this call.
        _what = toString().toUtf8();
        return _what.constData();
    } catch (...) {
        return "VmException";
    }
}

QString InstructionException::_withPrefix(const char *prefix) const {
    return QLatin1String(prefix) + (message().isEmpty() ? _info.toString() : message());
}

QString InstructionException::toString() const { return _withPrefix("InstructionError: "); }

QString InvalidParameterException::toString() const { return _withPrefix("InvalidParameterError: "); }

}  // namespace gcode
