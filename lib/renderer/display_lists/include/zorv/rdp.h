#pragma once

// The renderer's model of the console's rasteriser (RDP) as display-list commands leave it: the
// colour image drawn into, the other-mode words and the fill colour, the fill rectangle, which the
// State records into the workload being filled, and whether the sprite microcode is installed.
// Tiles, TMEM loads, the combiner, the colour stacks and the other rectangles join it with their
// command handlers.

#include <cstdint>

namespace Zorv {

class State;

class RDP {
public:
    struct ColorImage {
        uint8_t fmt = 0;
        uint8_t siz = 0;
        uint16_t width = 0;
        uint32_t address = 0;
    };

    // Cycle type "fill" or "copy": the two bits above bit 19 of the other-mode high word.
    static constexpr uint32_t copyOrFillCycleBit = 1u << 21;

    explicit RDP(State* state) : state(state) {}

    void reset();
    // The address is an RDRAM offset, kept to the RDP's 24 bits.
    void setColorImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address);
    void setOtherMode(uint32_t high, uint32_t low);
    void setFillColor(uint32_t color) { fillColor = color; }
    // Corners in quarter pixels, lower-right exclusive; an inverted rectangle draws nothing.
    void fillRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry);

    State* const state;
    ColorImage colorImage;
    uint32_t otherModeHigh = 0;
    uint32_t otherModeLow = 0;
    uint32_t fillColor = 0;
    // 1 while the installed microcode is S2DEX or S2DEX2.
    uint8_t s2dexMicrocode = 0;
};

}  // namespace Zorv
