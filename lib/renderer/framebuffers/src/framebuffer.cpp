#include "zorv/framebuffer.h"

namespace Zorv {

uint32_t Framebuffer::mostUsedDitherPattern() const {
    uint32_t best = 0;
    for (uint32_t i = 1; i < 4; i++) {
        if (ditherCounts[i] > ditherCounts[best]) best = i;
    }
    return best;
}

void Framebuffer::clearModified() {
    lastWriteType = writeTypeNone;
    modifiedRegion.reset();
}

}  // namespace Zorv
