#pragma once

// The RSP's command state as the display lists set it. So far its segment table; matrices,
// viewports, lights and vertices come with their command handlers.

#include <cstdint>

namespace Zorv {

class State;

class RSP {
public:
    explicit RSP(State* state) : state(state) {}

    // The state at the start of every graphics task.
    void reset();

    State* const state;
    // The base of each of the 16 segments, as an RDRAM offset.
    uint32_t segments[16] = {};
};

}  // namespace Zorv
