/*
 * Spreads presented frames over rendered ones by counting ticks: each interpolating plan adds the
 * target rate to a running total and returns how many frames to present, and interpolatedWeights
 * turns the gap between that total and the consumed ticks into blend weights. Plan has to run
 * first with a non-zero target, because it stores the rate and the target that the weights divide
 * by. The rest supplies fixed weights for plain frames and shared atomic counters that are zeroed
 * as they are printed.
 */
#include "zorv/frame_pacing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "zorv/workload.h"

namespace Zorv {

uint32_t FramePacer::plan(uint32_t rate, uint32_t target, bool interpolationAllowed) {
    rate_ = rate;
    target_ = target;
    interpolating_ = false;
    // Returns before the tick counters and the last rates are touched, so a running cadence
    // resumes where it stopped.
    if (target == 0) return 1;
    if (!interpolationAllowed || rate == 0 || target <= rate) {
        targetTicks = consumedTicks = 0;
        lastRate = rate;
        lastTarget = target;
        return 1;
    }
    interpolating_ = true;
    if (rate != lastRate || target != lastTarget) {
        targetTicks = consumedTicks = 0;
        lastRate = rate;
        lastTarget = target;
    }
    targetTicks += target;
    // At rate 20 and target 30 the first call has 30 ticks due and gives 1 frame; once 20 are
    // consumed, the next has 60 - 20 = 40 and gives 2. The min keeps the unsigned difference from
    // wrapping when consumption is ahead.
    uint32_t count = std::max<uint64_t>((targetTicks - std::min(consumedTicks, targetTicks)) / rate, 1);
    // A pending skip waits for a plan of at least 2, so one frame is still left to present.
    if (count >= 2 && skip) {
        consumedTicks += rate;
        count--;
        skip = false;
    }
    return count;
}

FrameWeights FramePacer::interpolatedWeights(uint64_t& consumed) const {
    const auto b = static_cast<double>(consumedTicks);
    const auto a = static_cast<double>(targetTicks);
    const auto target = static_cast<double>(target_);
    FrameWeights weights;
    // With rate 20 and both target and targetTicks at 60, consumedTicks of 0, 20 and 40 give
    // current 1/3, 2/3 and 1, and previous 0, 1/3 and 2/3: each step begins where the one before
    // ended.
    weights.current = static_cast<float>(std::clamp((b + rate_ + target - a) / target, 0.0, 1.0));
    weights.previous = static_cast<float>(std::clamp((b + target - a) / target, 0.0, 1.0));
    consumed = consumedTicks + rate_;
    return weights;
}

float parseInterpolationHalf(const char* text) {
    if (text == nullptr) return 0.0f;
    const float value = std::strtof(text, nullptr);
    // Outside [0, 1] the two weights would extrapolate past both frames.
    return std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
}

float interpolationHalf() {
    // The variable is read once, on the first call; later changes to the environment have no
    // effect.
    static const float half = parseInterpolationHalf(std::getenv("VX_INTERP_HALF"));
    return half;
}

FrameWeights plainWeights(bool screenUpdate, float debuggerWeight) {
    if (screenUpdate) return {debuggerWeight, 1.0f - debuggerWeight};
    const float half = interpolationHalf();
    return {1.0f - half, half};
}

std::string InterpolationStatistics::takeLine() {
    // Each exchange reads and zeroes its counter in one atomic step, so an increment made
    // meanwhile lands in the next line instead of being lost. Rate and target are only loaded and
    // persist.
    return formatString(
        "[interp] rate %u target %u | groups %u (%u wl) frames %u/%u timeouts %u | ms: render waiting for present "
        "%llu, for counters %llu, busy %llu (matching %llu, %llu pairs) | gfx thread waiting for workload queue %llu\n",
        lastRate.load(), lastTarget.load(), groups.exchange(0), workloads.exchange(0), frames.exchange(0),
        planned.exchange(0), timeouts.exchange(0),
        static_cast<unsigned long long>(waitingForPresent.exchange(0) / 1000),
        static_cast<unsigned long long>(waitingForCounters.exchange(0) / 1000),
        static_cast<unsigned long long>(busy.exchange(0) / 1000),
        static_cast<unsigned long long>(matching.exchange(0) / 1000),
        static_cast<unsigned long long>(matchedPairs.exchange(0)),
        static_cast<unsigned long long>(gfxWaiting.exchange(0) / 1000));
}

InterpolationStatistics& interpolationStatistics() {
    static InterpolationStatistics statistics;
    return statistics;
}

}  // namespace Zorv
