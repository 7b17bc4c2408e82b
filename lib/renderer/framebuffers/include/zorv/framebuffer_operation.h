#pragma once

// The records that tie texture loads and CPU writes to framebuffers: a rectangle of a framebuffer
// and one recorded framebuffer operation. Both are copied and hashed as plain blocks, so their
// layouts are fixed and their padding is zero.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Zorv {

// A rectangle of a framebuffer in its own pixels, right and bottom exclusive.
struct FramebufferTile {
    uint32_t address = 0;  // the framebuffer's start address
    uint8_t siz = 0;
    uint8_t fmt = 0;
    uint8_t padding[2] = {};
    uint32_t left = 0;
    uint32_t top = 0;
    uint32_t right = 0;
    uint32_t bottom = 0;
    uint32_t lineWidth = 0;  // texels per row of the load
    uint32_t ditherPattern = 0;

    bool isValid() const { return left < right && top < bottom; }
};

static_assert(sizeof(FramebufferTile) == 32);

enum class FramebufferOperationType : int32_t {
    WriteChanges = 1,
    CreateTileCopy = 2,
    ReinterpretTile = 3,
};

// One operation of a workload's list. Which member of the union holds depends on the type; a
// type outside the three performs nothing.
struct FramebufferOperation {
    struct WriteChanges {
        uint32_t address;  // framebuffer start
        uint64_t id;       // the change entry
    };
    struct CreateTileCopy {
        uint32_t address;  // the framebuffer copied from
        uint64_t id;       // the tile copy
        FramebufferTile tile;
    };
    struct ReinterpretTile {
        uint64_t srcId;
        uint8_t srcSiz;
        uint8_t srcFmt;
        uint64_t dstId;
        uint8_t dstSiz;
        uint8_t dstFmt;
        uint8_t ulScaleS;
        uint8_t ulScaleT;
        uint32_t texelShiftS;
        uint32_t texelShiftT;
        uint32_t texelMaskS;
        uint32_t texelMaskT;
        // A palette read from the source copy where its tile load put it in TMEM: the load's first
        // TMEM word and words a row; line 0 reads the palette of `tlutHash`.
        uint16_t paletteStart;
        uint16_t paletteLine;
        uint64_t tlutHash;  // 0 when the source uses no palette
        uint32_t tlutFormat;
        uint32_t tlutPalette;  // the palette of a 4-bit destination
    };

    FramebufferOperationType type{};
    union {
        WriteChanges writeChanges;
        CreateTileCopy createTileCopy;
        ReinterpretTile reinterpretTile;
    };

    // Zero-filled, padding included, so that records compare and copy as blocks.
    FramebufferOperation() { std::memset(static_cast<void*>(this), 0, sizeof(*this)); }

    static void makeWriteChanges(FramebufferOperation& out, uint32_t address, uint64_t id);
    static void makeTileCopy(FramebufferOperation& out, uint64_t id, const FramebufferTile& tile);
    static void makeReinterpretTile(FramebufferOperation& out, uint64_t srcId, uint8_t srcSiz, uint8_t srcFmt,
                                    uint64_t dstId, uint8_t dstSiz, uint8_t dstFmt, uint8_t ulScaleS,
                                    uint8_t ulScaleT, uint32_t texelShiftS, uint32_t texelShiftT,
                                    uint32_t texelMaskS, uint32_t texelMaskT, uint64_t tlutHash,
                                    uint32_t tlutFormat, uint32_t tlutPalette);
};

static_assert(sizeof(FramebufferOperation) == 72);
static_assert(offsetof(FramebufferOperation, writeChanges.address) == 8);
static_assert(offsetof(FramebufferOperation, writeChanges.id) == 16);
static_assert(offsetof(FramebufferOperation, createTileCopy.address) == 8);
static_assert(offsetof(FramebufferOperation, createTileCopy.id) == 16);
static_assert(offsetof(FramebufferOperation, createTileCopy.tile) == 24);
static_assert(offsetof(FramebufferOperation, reinterpretTile.srcId) == 8);
static_assert(offsetof(FramebufferOperation, reinterpretTile.srcSiz) == 16);
static_assert(offsetof(FramebufferOperation, reinterpretTile.srcFmt) == 17);
static_assert(offsetof(FramebufferOperation, reinterpretTile.dstId) == 24);
static_assert(offsetof(FramebufferOperation, reinterpretTile.dstSiz) == 32);
static_assert(offsetof(FramebufferOperation, reinterpretTile.dstFmt) == 33);
static_assert(offsetof(FramebufferOperation, reinterpretTile.ulScaleS) == 34);
static_assert(offsetof(FramebufferOperation, reinterpretTile.ulScaleT) == 35);
static_assert(offsetof(FramebufferOperation, reinterpretTile.texelShiftS) == 36);
static_assert(offsetof(FramebufferOperation, reinterpretTile.texelShiftT) == 40);
static_assert(offsetof(FramebufferOperation, reinterpretTile.texelMaskS) == 44);
static_assert(offsetof(FramebufferOperation, reinterpretTile.texelMaskT) == 48);
static_assert(offsetof(FramebufferOperation, reinterpretTile.paletteStart) == 52);
static_assert(offsetof(FramebufferOperation, reinterpretTile.paletteLine) == 54);
static_assert(offsetof(FramebufferOperation, reinterpretTile.tlutHash) == 56);
static_assert(offsetof(FramebufferOperation, reinterpretTile.tlutFormat) == 64);
static_assert(offsetof(FramebufferOperation, reinterpretTile.tlutPalette) == 68);

}  // namespace Zorv
