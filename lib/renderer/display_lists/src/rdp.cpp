#include "zorv/rdp.h"

#include "zorv/state.h"

namespace Zorv {

void RDP::reset() {
    colorImage = {};
    otherModeHigh = 0;
    otherModeLow = 0;
    fillColor = 0;
}

void RDP::setColorImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address) {
    colorImage = {fmt, siz, width, address & 0xFFFFFFu};
}

void RDP::setOtherMode(uint32_t high, uint32_t low) {
    otherModeHigh = high;
    otherModeLow = low;
}

void RDP::fillRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry) {
    if (lrx < ulx || lry < uly) return;
    // In fill and copy cycles the lower-right edge takes in its whole last pixel.
    if ((otherModeHigh & copyOrFillCycleBit) != 0) {
        lrx |= 3;
        lry |= 3;
    }
    state->drawRect(FixedRect(ulx, uly, lrx, lry));
}

}  // namespace Zorv
