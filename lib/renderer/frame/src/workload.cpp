#include "zorv/workload.h"

namespace Zorv {

void Workload::begin(uint64_t frame) {
    fbPairCount = 0;
    submissionFrame = frame;
    refreshRate = 0;
    viOutputWidth = 0;
    viOutputHeight = 0;
    screenUpdate = false;
    batchEnd = false;
}

FramebufferPair& Workload::addFramebufferPair(uint32_t address, uint8_t format, uint8_t siz, uint16_t width) {
    if (fbPairCount == fbPairs.size()) fbPairs.emplace_back();
    FramebufferPair& pair = fbPairs[fbPairCount++];
    pair = FramebufferPair{address, format, siz, width, FixedRect()};
    return pair;
}

}  // namespace Zorv
