/*
 * Maps the native state numbers to the enumeration and the enumeration to text, with undefined as
 * the catch-all on both sides: 4 or -1 becomes undefined and prints as "ServerState.undefined".
 */
#include "ravik/state.h"

namespace ravik {

ServerState serverStateFromNative(std::int32_t value) {
    switch (value) {
    case 0: return ServerState::stopped;
    case 1: return ServerState::starting;
    case 2: return ServerState::started;
    case 3: return ServerState::stopping;
    default: return ServerState::undefined;
    }
}

std::string toString(ServerState state) {
    switch (state) {
    case ServerState::stopped: return "ServerState.stopped";
    case ServerState::starting: return "ServerState.starting";
    case ServerState::started: return "ServerState.started";
    case ServerState::stopping: return "ServerState.stopping";
    // Leaves the switch to share the final return with values outside the enumeration.
    case ServerState::undefined: break;
    }
    return "ServerState.undefined";
}

}  // namespace ravik
