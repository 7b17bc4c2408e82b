/*
 * Works out pixel size, framebuffer address and output size from a set of video interface
 * registers, and compares two such sets. The history keeps the last three sets and field periods
 * in rings, and reports a refresh rate only when the periods agree.
 */
#include "zorv/vi.h"

#include <cmath>
#include <cstring>

namespace Zorv {

namespace {

constexpr uint32_t serrateBit = 0x40;

// End minus start of a start/end register, as a float (negative when the end lies first).
float span(uint32_t startEnd) {
    return static_cast<float>(static_cast<int32_t>(startEnd & 0x3FF) - static_cast<int32_t>((startEnd >> 16) & 0x3FF));
}

}  // namespace

uint8_t VI::fbSiz() const {
    switch (status & 3u) {
        case 2:
            return 2;
        case 3:
            return 3;
        default:
            return 0;
    }
}

// Steps back from the origin by one line, or by two in the odd field of a serrated picture. A
// 16-bit picture 320 wide has lines of 640 bytes, so origin 0x100280 gives 0x100000. An origin
// smaller than the step is returned unchanged.
uint32_t VI::fbAddress() const {
    if ((status & 2u) == 0) return origin;
    uint32_t lines = (status & serrateBit) != 0 && (current & 1u) != 0 ? 2 : 1;
    const uint32_t line = width << ((status & 3u) - 1);
    const uint32_t back = line * lines;
    return origin < back ? origin : origin - back;
}

VI::Size VI::outputSize() const {
    const auto fullWidth = static_cast<float>(width);
    const float xScaleValue = static_cast<float>(xScale & 0xFFF);
    uint32_t outputWidth = width;
    // Width 640 with a span of 640 at xScale 0x200 covers 320 pixels; 640 / 1.875 is about 341,
    // which is more, so the width is halved to 320.
    if ((status & serrateBit) != 0 && fullWidth / 1.875f > span(hStart) * xScaleValue / 1024.0f) {
        outputWidth = width / 2;
    }
    if (outputWidth == 0 || width == 0) return {};
    // A yScale of 0 makes the factor infinite and the height 0, which ends in the empty size
    // below.
    const float yScaleFactor = 1024.0f / static_cast<float>(yScale & 0xFFF);
    const float widthRatio = static_cast<float>(outputWidth) / fullWidth;
    const long height = std::lround(span(vStart) / (2.0f * yScaleFactor * widthRatio));
    // A span whose end lies before its start shows nothing.
    if (height <= 0) return {};
    // Rounded to a multiple of 4: 237 to 239 give 240, 240 to 243 give 244.
    return {outputWidth, 4 * static_cast<uint32_t>(std::lround(static_cast<float>(height + 2) / 4.0f))};
}

// Origin and status are left out, so flipping between buffers of one geometry still counts as the
// same output.
bool VI::sameOutput(const VI& other) const {
    return width == other.width && ((hStart ^ other.hStart) & 0x3FF03FFu) == 0 &&
           ((vStart ^ other.vStart) & 0x3FF03FFu) == 0 && ((xScale ^ other.xScale) & 0xFFF0FFFu) == 0 &&
           ((yScale ^ other.yScale) & 0xFFF0FFFu) == 0;
}

bool VI::differs(const VI& other) const { return std::memcmp(this, &other, sizeof(VI)) != 0; }

void VIHistory::pushVI(const VI& vi, uint32_t width) {
    viIndex = (viIndex + 1) % 3;
    entries[viIndex] = {vi, width};
}

void VIHistory::pushFieldPeriod(uint32_t period) {
    periodIndex = (periodIndex + 1) % 3;
    periods[periodIndex] = period;
}

// Three equal periods of 2 give 30; a period that is 0 or differs from the others gives 0.
uint32_t VIHistory::refreshRate() const {
    if (periods[0] == 0 || periods[0] != periods[1] || periods[1] != periods[2]) return 0;
    return 60 / periods[0];
}

}  // namespace Zorv
