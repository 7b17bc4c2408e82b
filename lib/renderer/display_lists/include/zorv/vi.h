#pragma once

// The console's video interface as the renderer receives it once per VI: the fourteen registers
// with the quantities derived from them, and the history of the last three pictures from which
// the game's frame rate is measured.

#include <cstdint>

namespace Zorv {

struct VI {
    uint32_t status = 0;
    uint32_t origin = 0;
    uint32_t width = 0;
    uint32_t intr = 0;
    uint32_t current = 0;
    uint32_t burst = 0;
    uint32_t vSync = 0;
    uint32_t hSync = 0;
    uint32_t leap = 0;
    uint32_t hStart = 0;
    uint32_t vStart = 0;
    uint32_t vBurst = 0;
    uint32_t xScale = 0;
    uint32_t yScale = 0;

    struct Size {
        uint32_t width = 0;
        uint32_t height = 0;
    };

    // The VI scans a picture out.
    bool visible() const { return (hStart & 0x3FF0000u) != 0 && (status & 3u) != 0; }
    // The texel-size code of the pixel type: 2 for 16-bit, 3 for 32-bit, 0 for none.
    uint8_t fbSiz() const;
    // Where the framebuffer starts: the origin less the line or two that the VI reads ahead.
    uint32_t fbAddress() const;
    // The displayed width and height; (0, 0) when either is 0.
    Size outputSize() const;
    // The same picture geometry: width, scales and the visible ranges.
    bool sameOutput(const VI& other) const;
    bool differs(const VI& other) const;
    // The scale registers as the inspector shows them: 2.10 fixed-point steps per pixel, turned
    // into pixels per step, and the subpixel offsets in the upper halves.
    float xScaleFactor() const { return 1024.0f / static_cast<float>(xScale & 0xFFFu); }
    float yScaleFactor() const { return 1024.0f / static_cast<float>(yScale & 0xFFFu); }
    float xSubpixelOffset() const { return static_cast<float>((xScale >> 16) & 0xFFFu) / 1024.0f; }
    float ySubpixelOffset() const { return static_cast<float>((yScale >> 16) & 0xFFFu) / 1024.0f; }
};

static_assert(sizeof(VI) == 14 * sizeof(uint32_t));

class VIHistory {
public:
    struct Entry {
        VI vi;
        uint32_t width = 0;
    };

    void pushVI(const VI& vi, uint32_t width);
    void pushFieldPeriod(uint32_t period);
    const Entry& currentVI() const { return entries[viIndex]; }
    const Entry& entry(uint32_t index) const { return entries[index]; }
    // 60 / period when the last three periods agree, else 0 (no measured rate).
    uint32_t refreshRate() const;

private:
    Entry entries[3];
    uint32_t periods[3] = {};
    uint32_t viIndex = 0;
    uint32_t periodIndex = 0;
};

}  // namespace Zorv
