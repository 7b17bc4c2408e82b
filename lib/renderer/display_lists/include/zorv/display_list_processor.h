#pragma once

// Runs the game's graphics tasks: identifies the microcode of each task and walks its display
// list, one handler per command. The microcode database and the handler tables of the microcode
// families come with the display-list interpretation; until then no microcode is known, so every
// task is reported and skipped.

#include <cstdint>

namespace Zorv {

class State;

class DisplayListProcessor {
public:
    void setState(State* attached) { state = attached; }

    // Makes the microcode of the pair current; prints "[zorv] unknown microcode (text 0x%06X, data
    // 0x%06X)\n" when none matches, and forgets the pair so that the next task tries again.
    void loadMicrocode(uint32_t textAddress, uint32_t dataAddress, bool taskStart);
    // Runs one task's display list; `displayList` is the RDRAM base plus the address, or null.
    void processTask(uint32_t displayListAddress, const uint8_t* displayList);
    // Runs a display list up to `end` (no end when null).
    void processDisplayLists(uint32_t startAddress, const uint8_t* start, const uint8_t* end);

    State* state = nullptr;
    // The pair identified last; (0, 0) when none is remembered.
    uint32_t lastTextAddress = 0;
    uint32_t lastDataAddress = 0;
};

}  // namespace Zorv
