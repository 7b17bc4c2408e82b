#pragma once

// Runs the game's graphics tasks: makes sure the handlers of the task's microcode are installed,
// then walks the task's display list in RDRAM, one handler call per command. Runs on the graphics
// thread and locks nothing.

#include <cstdint>

#include "zorv/gbi_manager.h"

namespace Zorv {

class State;

class DisplayListProcessor {
public:
    // A task stops after this many commands: a display list that branches back on itself.
    static constexpr uint32_t commandBudget = 4194304;

    DisplayListProcessor();
    DisplayListProcessor(const DisplayListProcessor&) = delete;
    DisplayListProcessor& operator=(const DisplayListProcessor&) = delete;

    // Attaches the state; the state reaches the processor through its shared record.
    void setState(State* newState);
    // Makes the GBI of a microcode pair current; a pair equal to the last one hashes nothing.
    // `taskStart` is false for a switch in the middle of a display list.
    void loadMicrocode(uint32_t textAddress, uint32_t dataAddress, bool taskStart);
    // Installs a GBI record as an identified microcode would: its constants, the RDP's S2DEX flag
    // and its task-start or reload callback.
    void useGBI(GBI* gbi, bool taskStart);
    // Runs the display list at an RDRAM offset; 0 runs nothing.
    void processTask(uint32_t displayListAddress);
    // Runs a display list that is not a graphics task. Every caller so far passes a task, and no
    // end address, so it runs as a task does: up to its last G_ENDDL.
    void processDisplayLists(uint32_t startAddress, uint32_t endAddress);

    State* state = nullptr;
    GBIManager gbiManager;
    GBI* currentGBI = nullptr;  // null while the microcode is unknown
    // Commands of this opcode go to the extended dispatcher, before the GBI table; 0 is off.
    uint8_t extendedOpcode = 0;
    DisplayListHandler extendedCommandDispatcher;
    // The pair identified last; (0, 0) when none is remembered.
    uint32_t lastTextAddress = 0;
    uint32_t lastDataAddress = 0;

private:
    template <bool logging>
    void run(DisplayListCommand* start);
};

}  // namespace Zorv
