#pragma once

// The renderer's model of the console's rasteriser (RDP) while a display list runs: the images it
// draws into and reads from, TMEM and the tile descriptors, the combiner, the other modes, the
// colour registers, the scissor, and the convert and key registers. On top of the console's
// registers it keeps sixteen-level stacks for the colours, the combiner, the scissor and the fill
// colour, the alignment records of rectangles and scissors and the extended flags, all driven by
// the extended GBI. Each setter marks the draw attribute it changes, so that the draw-call state
// knows what to take again.

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "zorv/draw_call.h"
#include "zorv/fixed_rect.h"
#include "zorv/tile_records.h"

namespace Zorv {

class State;
struct TMEMEntry;

// Four floats: red, green, blue, alpha, each a byte / 255.
using Color = std::array<float, 4>;

// One of the RDP's sixteen-level stacks: push copies the top one level up, pop goes back down,
// and neither leaves levels 1 to 16.
template <class T>
struct RDPStack {
    static constexpr uint32_t levels = 16;

    std::array<T, levels> entries = {};
    uint32_t depth = 1;

    T& top() { return entries[depth - 1]; }
    const T& top() const { return entries[depth - 1]; }
    void push() {
        if (depth > levels - 1) return;
        entries[depth] = entries[depth - 1];
        depth++;
    }
    bool pop() {
        if (depth < 2) return false;
        depth--;
        return true;
    }
};

// Where rectangles and scissors are placed: an origin per edge (0 the left edge of the colour
// image, 1024 its right edge, 0x800 none), offsets and bounds, all in quarter pixels.
struct AlignmentRecord {
    uint16_t originLeft = noOrigin;
    uint16_t originRight = noOrigin;
    int32_t offsetLeft = 0;
    int32_t offsetTop = 0;
    int32_t offsetRight = 0;
    int32_t offsetBottom = 0;
    int32_t minX = INT32_MIN;
    int32_t minY = INT32_MIN;
    int32_t maxX = INT32_MAX;
    int32_t maxY = INT32_MAX;

    friend constexpr bool operator==(const AlignmentRecord&, const AlignmentRecord&) = default;
};

class RDP {
public:
    static constexpr uint32_t tmemBytes = 4096;
    static constexpr uint32_t tileCount = 8;
    static constexpr uint32_t lastLoadCount = 512;

    // Cycle type "fill" or "copy": the two bits above bit 19 of the other-mode high word.
    static constexpr uint32_t copyOrFillCycleBit = 1u << 21;

    struct ColorImage {
        uint32_t address = 0;
        uint8_t fmt = 0;
        uint8_t siz = 0;
        uint16_t width = 0;
        uint8_t changed = 0;
    };

    struct DepthImage {
        uint32_t address = 0;
        uint8_t changed = 0;
    };

    // The two combine words; the first keeps the command's opcode byte.
    struct Combine {
        uint32_t w0 = 0;
        uint32_t w1 = 0;
    };

    struct Primitive {
        Color color = {};
        float lod[2] = {};  // level fraction / 256, minimum level / 32
    };

    struct Scissor {
        FixedRect rect;
        uint8_t mode = 0;
        uint16_t originLeft = noOrigin;
        uint16_t originRight = noOrigin;
    };

    // Bits of the extended flags.
    static constexpr uint32_t forceUpscale2DBit = 1u << 0;
    static constexpr uint32_t trueBilerpShift = 1;
    static constexpr uint32_t trueBilerpMask = 3u << trueBilerpShift;
    static constexpr uint32_t forceScaleLODBit = 1u << 3;

    explicit RDP(State* state) : state(state) {}

    // As when the renderer state is built.
    void reset();
    // At every full sync: the extended GBI's settings of the frame back to their defaults.
    void resetExtended();

    // Addresses are RDRAM offsets: 24 bits, or 31 with extended addressing and bit 31 set.
    void setColorImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address);
    void setDepthImage(uint32_t address);
    void setTextureImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address);
    void setTile(uint8_t tile, uint8_t fmt, uint8_t siz, uint16_t line, uint16_t tmem, uint8_t palette, uint8_t cmt,
                 uint8_t cms, uint8_t maskT, uint8_t maskS, uint8_t shiftT, uint8_t shiftS);
    void setTileSize(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt);

    void setCombine(uint32_t w0, uint32_t w1);
    void setOtherMode(uint32_t high, uint32_t low);
    void setEnvColor(uint32_t rgba);
    void setPrimColor(uint8_t lodFraction, uint8_t minLevel, uint32_t rgba);
    void setBlendColor(uint32_t rgba);
    void setFogColor(uint32_t rgba);
    void setFillColor(uint32_t value);
    void setPrimDepth(uint16_t z, uint16_t deltaZ);
    void setConvert(const std::array<int32_t, 6>& k);
    void setKeyR(uint32_t centre, uint32_t scale);
    void setKeyGB(uint32_t centreG, uint32_t scaleG, uint32_t centreB, uint32_t scaleB);
    // Quarter pixels, placed by the alignment record.
    void setScissor(uint8_t mode, int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, const AlignmentRecord& alignment);

    void pushCombine() { combineStack.push(); }
    void popCombine();
    void pushEnvColor() { envColorStack.push(); }
    void popEnvColor();
    void pushPrimColor() { primitiveStack.push(); }
    void popPrimColor();
    void pushBlendColor() { blendColorStack.push(); }
    void popBlendColor();
    void pushFogColor() { fogColorStack.push(); }
    void popFogColor();
    void pushFillColor() { fillColorStack.push(); }
    void popFillColor();
    void pushScissor() { scissorStack.push(); }
    void popScissor();

    void setRectAlign(const AlignmentRecord& record) { rectAlignment = record; }
    void setScissorAlign(const AlignmentRecord& record) { scissorAlignment = record; }
    void setRectangleKind(uint8_t kind) { rectangleKind = kind; }
    void setForceUpscale2D(bool on);
    void setForceTrueBilerp(uint8_t mode);
    void setForceScaleLOD(bool on);

    // x moved by the origin: (colour-image width x origin) >> 8 for an origin below 0x800.
    int32_t applyOrigin(int32_t x, uint16_t origin) const;
    // Before a triangle is drawn: a changed colour or depth image closes the framebuffer pair and
    // opens the next.
    void applyImageChanges();
    // Widens the texel bounds of the pending draw call's tiles to take in (s, t).
    void extendTextureBounds(float s, float t);

    // The combiner input (0 a, 1 b, 2 c, 3 d) of a cycle (0 or 1), as a normalised code: colour
    // 0 combined to 20 zero, alpha 0 combined to 9 zero.
    static uint8_t colorCombinerInput(const Combine& words, uint32_t input, uint32_t cycle);
    static uint8_t alphaCombinerInput(const Combine& words, uint32_t input, uint32_t cycle);

    // TMEM loads, recorded for the frame's close (corners in 10.2; a block's first and last texel
    // and its dxt in 1.11). Each checks the RDRAM it reads against the framebuffers drawn.
    void loadTile(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt);
    void loadBlock(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t dxt);
    void loadTLUT(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt);
    // A recorded load (its tile descriptor and texture image copies) copied into `tmem`, or with
    // `check` only the framebuffer checks of the command.
    void replayTileLoad(const TileDescriptor& tile, const TextureImage& image, bool check);
    void replayBlockLoad(const TileDescriptor& tile, const TextureImage& image, bool check);
    void replayTLUTLoad(const TileDescriptor& tile, const TextureImage& image, bool check);

    // Rectangles, each a draw call of its own under a rectangle projection; corners in 10.2,
    // texture coordinates in s10.5 and steps in s5.10.
    void fillRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry);
    void fillRectWithOrigin(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, const AlignmentRecord& alignment);
    void texRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, uint8_t tile, int16_t s, int16_t t, int16_t dsdx,
                 int16_t dtdy, bool flip);
    void texRectWithOrigin(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, uint8_t tile, int16_t s, int16_t t,
                           int16_t dsdx, int16_t dtdy, bool flip, const AlignmentRecord& alignment);
    void drawRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, int16_t s, int16_t t, int16_t dsdx, int16_t dtdy,
                  bool flip, const AlignmentRecord& alignment);
    // Screen-space triangles of the sprite commands: x and y in pixels, 4 position, 2 texture
    // coordinate and 4 colour floats per vertex. Calls with unchanged state share a draw call.
    void drawScreenTriangles(uint32_t count, const float* positions, const float* texcoords, const float* colors,
                             uint8_t tile, uint8_t level);

    std::array<uint8_t, tmemBytes> tmem = {};
    TextureImage textureImage;
    std::array<TileDescriptor, tileCount> tiles = {};
    // Texture hashes that replace the computed ones; 0 for none.
    std::array<uint64_t, tileCount> tileHashOverrides = {};
    ColorImage colorImage;
    DepthImage depthImage;
    AlignmentRecord rectAlignment;
    AlignmentRecord scissorAlignment;
    uint8_t rectangleKind = 0;  // 0 to 3, copied into rectangle draw calls
    uint32_t extendedFlags = 0;
    // Per TMEM word, the load replayed there last.
    std::array<LoadOperation, lastLoadCount> lastLoads = {};
    State* const state;
    uint32_t otherModeLow = 0;
    uint32_t otherModeHigh = 0;
    RDPStack<Combine> combineStack;
    RDPStack<Color> envColorStack;
    RDPStack<Primitive> primitiveStack;
    RDPStack<Color> blendColorStack;
    RDPStack<Color> fogColorStack;
    RDPStack<uint32_t> fillColorStack;
    RDPStack<Scissor> scissorStack;
    float primDepth[2] = {};  // depth / 32767, delta / 65535
    // 1 while an S2DEX background command draws.
    uint8_t backgroundDrawing = 0;
    // 1 while the installed microcode is S2DEX or S2DEX2.
    uint8_t s2dexMicrocode = 0;
    std::array<int32_t, 6> convertK = {};
    Color keyCenter = {};  // the fourth value is not used
    Color keyScale = {};

private:
    // A copy as it was handed out for a region: it holds the region while the copy's frame marker
    // is still the one of that hand-out.
    struct RegionCopy {
        uint64_t id = 0;
        uint64_t frameMarker = 0;
    };
    struct TileCopyIds {
        uint64_t stamp = 0;  // the framebuffer's modification stamp when the ids were filled
        std::unordered_map<uint64_t, RegionCopy> ids;
    };

    void openPair();
    void storeTileSize(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt);
    bool developerMode() const;
    // The number of loads recorded in the workload so far: the next load's index.
    uint32_t loadIndex() const;
    void addLoadWarning(std::string message);
    void warnSizeMismatch(const char* command, uint8_t tileIndex);
    void recordLoad(uint32_t type, uint8_t tileIndex, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt);
    // A load that reads the image drawn in the current pair closes the pair.
    bool samplesDrawnImage(uint32_t start, uint32_t end);
    void checkFramebuffers(const TileDescriptor& tile, bool split, uint32_t tmemMask, uint32_t start, uint32_t end,
                           uint32_t tmemWords, uint32_t lineTexels, uint32_t rows, bool palette);

    // Per framebuffer address, the tile copies of the regions that loads read from it.
    std::unordered_map<uint32_t, TileCopyIds> tileCopyIds;
    std::vector<TMEMEntry*> createdSources;
};

}  // namespace Zorv
