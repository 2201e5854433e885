#pragma once

// The state that both native servers report through their ServerState
// function, and its mapping from the native 32-bit value.

#include <cstdint>
#include <string>

namespace ravik {

enum class ServerState { stopped, starting, started, stopping, undefined };

// 0..3 map to stopped..stopping; every other value is undefined.
ServerState serverStateFromNative(std::int32_t value);

// "ServerState." followed by the value's name.
std::string toString(ServerState state);

}  // namespace ravik
