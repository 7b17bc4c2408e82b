#pragma once

// How many display frames one game frame becomes, and with which interpolation weights. The
// workload thread keeps two tick counters: A, the target ticks granted (target per group), and B,
// the game ticks consumed (rate per rendered or skipped frame); a group renders (A - B) / rate
// frames. Also the process-wide counters of the "[interp]" statistics line.

#include <atomic>
#include <cstdint>
#include <string>

namespace Zorv {

struct FrameWeights {
    float current = 1.0f;
    float previous = 0.0f;
};

class FramePacer {
public:
    // The frames of a group at the game's rate and the target rate. `interpolationAllowed` is
    // false for a screen update, an unknown rate, a group without a displayed framebuffer or one
    // that must run at the game's own rate; a target of 0 never interpolates and leaves the
    // counters as they are.
    uint32_t plan(uint32_t rate, uint32_t target, bool interpolationAllowed);
    bool interpolating() const { return interpolating_; }
    // The weights of the next interpolated frame; `consumed` receives B after it.
    FrameWeights interpolatedWeights(uint64_t& consumed) const;
    void setConsumed(uint64_t consumed) { consumedTicks = consumed; }
    // A frame that is not rendered still consumes its game ticks.
    void skipFrame() { consumedTicks += rate_; }
    // A present thread that lags makes the next interpolated group render one frame fewer.
    void setSkip() { skip = true; }
    uint64_t consumed() const { return consumedTicks; }

private:
    uint64_t targetTicks = 0;    // A
    uint64_t consumedTicks = 0;  // B
    uint32_t lastRate = 0;
    uint32_t lastTarget = 0;
    uint32_t rate_ = 0;
    uint32_t target_ = 0;
    bool interpolating_ = false;
    bool skip = false;
};

// The weights of a frame that is not interpolated: a screen update shows the debugger's weight,
// anything else the current frame, or the blend that "VX_INTERP_HALF" asks for.
FrameWeights plainWeights(bool screenUpdate, float debuggerWeight);
// "VX_INTERP_HALF" as a number, read once: the text as a number clamped to [0, 1], 0 when unset
// (null) or not a number.
float interpolationHalf();
float parseInterpolationHalf(const char* text);

// Counters of the "[interp]" line, for the whole process. Times are microseconds.
struct InterpolationStatistics {
    std::atomic<uint32_t> lastRate{0};
    std::atomic<uint32_t> lastTarget{0};
    std::atomic<uint32_t> groups{0};
    std::atomic<uint32_t> workloads{0};
    std::atomic<uint32_t> frames{0};
    std::atomic<uint32_t> planned{0};
    std::atomic<uint32_t> timeouts{0};
    std::atomic<uint64_t> waitingForPresent{0};
    std::atomic<uint64_t> waitingForCounters{0};
    std::atomic<uint64_t> busy{0};
    std::atomic<uint64_t> matching{0};
    std::atomic<uint64_t> matchedPairs{0};
    std::atomic<uint64_t> gfxWaiting{0};  // the graphics thread waiting for a free workload

    // The line, taking every counter but the last rate and target back to 0 as it reads them.
    std::string takeLine();
};

InterpolationStatistics& interpolationStatistics();

}  // namespace Zorv
