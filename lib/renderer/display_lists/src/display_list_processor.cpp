#include "zorv/display_list_processor.h"

#include <cstdio>

#include "zorv/state.h"

namespace Zorv {

// No microcode family is known yet: every pair is unknown, and no pair is remembered.

void DisplayListProcessor::loadMicrocode(uint32_t textAddress, uint32_t dataAddress, bool) {
    const uint32_t text = textAddress & 0xFFFFF8u;
    const uint32_t data = dataAddress & 0xFFFFF8u;
    lastTextAddress = 0;
    lastDataAddress = 0;
    std::fprintf(stderr, "[zorv] unknown microcode (text 0x%06X, data 0x%06X)\n", text, data);
}

void DisplayListProcessor::processTask(uint32_t displayListAddress, const uint8_t*) {
    state->displayListTimer.start();
    state->displayListAddress = displayListAddress;
    state->displayListCounter++;
    std::fprintf(stderr, "[zorv] task 0x%08X skipped: unknown microcode\n", displayListAddress);
    state->displayListTimer.end();
}

void DisplayListProcessor::processDisplayLists(uint32_t startAddress, const uint8_t* start, const uint8_t*) {
    processTask(startAddress, start);
}

}  // namespace Zorv
