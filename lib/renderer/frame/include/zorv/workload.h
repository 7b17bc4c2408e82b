#pragma once

// One frame of game graphics as the State closes it at a full sync and the workload thread
// renders it. So far a workload holds its framebuffer pairs (the colour images drawn and the area
// drawn in each), the game's measured frame rate and its hand-off ids; draw calls, their draw data
// and the transforms of frame interpolation come with the display-list interpretation.

#include <cstdint>
#include <vector>

#include "zorv/fixed_rect.h"

namespace Zorv {

// The images one run of draws targets.
struct FramebufferPair {
    uint32_t colorImageAddress = 0;
    uint8_t colorFormat = 0;
    uint8_t colorSiz = 0;
    uint16_t colorWidth = 0;
    // What the draws of the pair covered, in quarter pixels.
    FixedRect drawColorRect;
};

struct Workload {
    // Empties the workload for the frame `submissionFrame` of the State.
    void begin(uint64_t frame);
    // A new pair, last in the list.
    FramebufferPair& addFramebufferPair(uint32_t address, uint8_t format, uint8_t siz, uint16_t width);

    // Only the first fbPairCount entries are in use; the others keep their storage for later frames.
    std::vector<FramebufferPair> fbPairs;
    uint32_t fbPairCount = 0;
    uint64_t submissionFrame = 0;
    // The game's frame rate in frames per second, 0 when unknown.
    uint32_t refreshRate = 0;
    uint32_t viOutputWidth = 0;
    uint32_t viOutputHeight = 0;
    uint64_t workloadId = 0;
    // The present this workload's drawing waits for before the thread renders it.
    uint64_t presentId = 0;
    // Recorded again by a screen update (the paused debugger), not by a full sync.
    bool screenUpdate = false;
    // The last workload of a group the workload thread renders as one game frame.
    bool batchEnd = false;
};

}  // namespace Zorv
