#pragma once

// Identifies a task's microcode from its two segments and owns the GBI record of each family,
// built the first time a microcode of that family is identified. It also holds the table of the
// extended commands. Identification allocates nothing and hashes each segment once.

#include <array>
#include <cstdint>

#include "zorv/gbi.h"
#include "zorv/rdram.h"

namespace Zorv {

class GBIManager {
public:
    static constexpr uint32_t extendedCommandCount = 52;
    // Filled by every manager's construction; the same handlers each time.
    static std::array<DisplayListHandler, extendedCommandCount> extendedCommands;

    GBIManager();
    GBIManager(const GBIManager&) = delete;
    GBIManager& operator=(const GBIManager&) = delete;

    // The record of the microcode whose segments lie at these 8-byte aligned offsets, with its
    // flags; null, after the messages, when the database does not know it.
    GBI* identify(const RDRAM& rdram, uint32_t textAddress, uint32_t dataAddress);
    // A family's record, built when it is needed first. A family-0 record only ever has the RDP
    // commands, so it is written again each time.
    GBI& record(GBIFamily family);

    // Runs the extended command that w0's low 24 bits index; an index past the table does nothing.
    static void dispatchExtended(State& state, DisplayListCommand*& cursor);
    DisplayListHandler getExtendedCommandDispatcher() const { return &dispatchExtended; }

    std::array<GBI, gbiFamilyCount> gbis;
};

}  // namespace Zorv
