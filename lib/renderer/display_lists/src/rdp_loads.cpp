// TMEM loads. While a display list runs a load copies nothing: it stores the tile size, checks the
// RDRAM it reads against the framebuffers being drawn and records itself in the workload. The
// bytes are copied when the frame closes, by the replays here, into the console's TMEM layout:
// 64-bit words, odd rows with their 32-bit halves exchanged, 32-bit RGBA texels split between the
// two halves of TMEM, palette entries written four times.

#include <algorithm>
#include <cstring>

#include <xxhash.h>

#include "zorv/rdp.h"
#include "zorv/renderer_settings.h"
#include "zorv/state.h"
#include "zorv/user_configuration.h"

namespace Zorv {
namespace {

constexpr uint32_t rdramWrap = 0x7FFFFF;
constexpr uint32_t upperHalf = 0x800;

// What a tile descriptor and texture image make of a load's addresses and TMEM.
struct LoadGeometry {
    bool split = false;  // 32-bit RGBA: two bytes of each texel in each half of TMEM
    uint32_t rowBytes = 0;
    uint32_t startMask = 0xFF8;
    uint32_t offsetMask = 0xFFF;
    uint32_t tmemSize = 4096;
    uint32_t sourceMask = 511;  // in TMEM words, for the framebuffer manager

    LoadGeometry(const TileDescriptor& tile, const TextureImage& image)
        : split(tile.fmt == 0 && tile.siz == 3), rowBytes((uint32_t{image.width} << image.siz) >> 1) {
        if (split) {
            startMask = 0x7F8;
            offsetMask = 0x7FF;
            tmemSize = 2048;
            sourceMask = 255;
        }
    }
};

uint32_t texelAddress(const TextureImage& image, uint32_t s, uint32_t t, uint32_t rowBytes) {
    return image.address + ((s << image.siz) >> 1) + rowBytes * t;
}

// Rows of a tile or palette load; not positive when lrt lies above ult.
int32_t rowCount(uint16_t ult, uint16_t lrt) { return int32_t{lrt >> 2} - int32_t{ult >> 2} + 1; }

// Reads console bytes from RDRAM, addresses wrapped to the console's 8 MiB.
class Source {
public:
    explicit Source(const RDRAM& rdram) : rdram_(rdram), whole_(rdram.size() > rdramWrap) {}

    // The eight bytes at `address` in the console's order.
    void word(uint32_t address, uint8_t (&out)[8]) const {
        address &= rdramWrap;
        if (whole_ && (address & 3) == 0 && address + 8 <= rdramWrap + 1) {
            uint32_t halves[2];
            std::memcpy(halves, rdram_.base() + address, 8);
            halves[0] = __builtin_bswap32(halves[0]);
            halves[1] = __builtin_bswap32(halves[1]);
            std::memcpy(out, halves, 8);
            return;
        }
        for (uint32_t k = 0; k < 8; k++) out[k] = byte(address + k);
    }
    uint8_t byte(uint32_t address) const {
        address &= rdramWrap;
        return whole_ ? rdram_.base()[address ^ 3] : rdram_.readByte(address);
    }

private:
    const RDRAM& rdram_;
    bool whole_;
};

// Writes one 64-bit word at TMEM offset o (8-aligned without the split, 4-aligned with it).
void storeWord(std::array<uint8_t, RDP::tmemBytes>& tmem, const uint8_t (&bytes)[8], uint32_t o, uint32_t x,
               bool split) {
    if (!split) {
        std::memcpy(&tmem[o ^ x], bytes, 4);
        std::memcpy(&tmem[(o + 4) ^ x], bytes + 4, 4);
        return;
    }
    const uint32_t lower = o ^ x;
    const uint8_t low[4] = {bytes[0], bytes[1], bytes[4], bytes[5]};
    const uint8_t high[4] = {bytes[2], bytes[3], bytes[6], bytes[7]};
    std::memcpy(&tmem[lower], low, 4);
    std::memcpy(&tmem[lower | upperHalf], high, 4);
}

// Only the last rows that fit can stay in TMEM: the earlier ones are skipped, the rest start where
// they would have in the full sequence.
struct RowStart {
    uint32_t source;
    uint32_t offset;
    uint32_t xorValue;
    uint32_t rows;
};

RowStart skipOverflowRows(const TileDescriptor& tile, const LoadGeometry& g, uint32_t source, uint32_t rows,
                          uint32_t stride, uint32_t bytesPerRow) {
    RowStart start{source, (uint32_t{tile.tmem} * 8) & g.startMask, 0, rows};
    if (tile.line == 0 || stride < bytesPerRow) return start;
    const uint32_t fitting = (g.tmemSize + stride - 1) / stride;
    if (rows <= fitting) return start;
    const uint32_t skipped = rows - fitting;
    start.source += g.rowBytes * skipped;
    start.offset = (uint32_t{tile.tmem} * 8 + skipped * stride) & g.startMask;
    start.xorValue = (skipped & 1) != 0 ? 4 : 0;
    start.rows = fitting;
    return start;
}

}  // namespace

void RDP::storeTileSize(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) {
    TileDescriptor& t = tiles[tile];
    t.uls = uls;
    t.ult = ult;
    t.lrs = lrs;
    t.lrt = lrt;
}

void RDP::addLoadWarning(const char* command, const TileDescriptor& tile, uint8_t tileIndex) {
    const UserConfiguration* user = state->shared.userConfig;
    if (user == nullptr || !user->developerMode || tile.siz == textureImage.siz) return;
    Workload& workload = state->currentWorkload();
    const auto index = static_cast<uint32_t>(workload.drawData.loadOperations.size());
    workload.warnings.push_back({DrawWarning::kindLoadOperation,
                                 formatString("Load Operation #%u: RDP::%s called with texture image siz %u and tile "
                                              "descriptor #%u with siz %u. Pixel size mismatch might not work "
                                              "correctly.",
                                              index, command, unsigned{textureImage.siz}, unsigned{tileIndex},
                                              unsigned{tile.siz}),
                                 static_cast<int32_t>(index)});
}

void RDP::recordLoad(uint32_t type, uint8_t tileIndex, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) {
    state->currentWorkload().drawData.loadOperations.push_back(
        {type, tiles[tileIndex], textureImage, tileIndex, uls, ult, lrs, lrt});
    state->markAttribute(DrawAttribute::Texture);
}

void RDP::loadTile(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) {
    tile &= 7;
    storeTileSize(tile, uls, ult, lrs, lrt);
    // A lower-right corner above or left of the upper-left one loads nothing; rows counted
    // through it would come to about 4e9.
    if (lrs < uls || lrt < ult) return;
    addLoadWarning("loadTile", tiles[tile], tile);
    replayTileLoad(tiles[tile], textureImage, true);
    recordLoad(loadTypeTile, tile, uls, ult, lrs, lrt);
}

void RDP::loadBlock(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t dxt) {
    tile &= 7;
    storeTileSize(tile, uls, ult, lrs, dxt);
    if (lrs < uls || lrs >= 2048) return;
    addLoadWarning("loadBlock", tiles[tile], tile);
    replayBlockLoad(tiles[tile], textureImage, true);
    recordLoad(loadTypeBlock, tile, uls, ult, lrs, dxt);
}

void RDP::loadTLUT(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) {
    tile &= 7;
    storeTileSize(tile, uls, ult, lrs, lrt);
    if (lrt < ult) return;  // as for tiles
    const UserConfiguration* user = state->shared.userConfig;
    if (user != nullptr && user->developerMode) {
        Workload& workload = state->currentWorkload();
        const auto index = static_cast<uint32_t>(workload.drawData.loadOperations.size());
        if (textureImage.siz != 2) {
            workload.warnings.push_back(
                {DrawWarning::kindLoadOperation,
                 formatString("Load Operation #%u: RDP::loadTLUT called with incorrect texture image siz %u. Loading "
                              "TLUTs that don't use 16-bit formats might not work correctly.",
                              index, unsigned{textureImage.siz}),
                 static_cast<int32_t>(index)});
        }
        if (tiles[tile].siz != 0) {
            workload.warnings.push_back(
                {DrawWarning::kindLoadOperation,
                 formatString("Load Operation #%u: RDP::loadTLUT called with incorrect tile descriptor #%u with siz "
                              "%u. Loading TLUTs that don't use 4-bit formats as their tile size might not work "
                              "correctly.",
                              index, unsigned{tile}, unsigned{tiles[tile].siz}),
                 static_cast<int32_t>(index)});
        }
    }
    replayTLUTLoad(tiles[tile], textureImage, true);
    recordLoad(loadTypePalette, tile, uls, ult, lrs, lrt);
}

void RDP::replayTileLoad(const TileDescriptor& tile, const TextureImage& image, bool check) {
    const LoadGeometry g(tile, image);
    const uint32_t words = (((uint32_t{tile.lrs} >> 2) - (uint32_t{tile.uls} >> 2)) >> (4 - tile.siz)) + 1;
    const int32_t rows = rowCount(tile.ult, tile.lrt);
    if (rows <= 0) return;
    const uint32_t start = texelAddress(image, tile.uls >> 2, tile.ult >> 2, g.rowBytes);
    const uint32_t stride = uint32_t{tile.line} * 8;
    if (check) {
        const uint32_t end = start + g.rowBytes * (rows - 1) + 8 * words;
        const uint32_t tmemWords = (stride * (rows - 1) + (words << (g.split ? 2 : 3))) >> 3;
        const uint32_t lineTexels = uint32_t{tile.line} << ((g.split ? 1 : 0) + 4 - tile.siz);
        checkFramebuffers(tile, g.split, g.sourceMask, start, end, tmemWords, lineTexels,
                          static_cast<uint32_t>(rows), false);
        return;
    }

    const Source source(state->rdram);
    const uint32_t wordBytes = g.split ? 4 : 8;
    const RowStart first = skipOverflowRows(tile, g, start, static_cast<uint32_t>(rows), stride, wordBytes * words);
    uint32_t rowOffset = first.offset;
    uint32_t rowSource = first.source;
    uint32_t x = first.xorValue;
    uint8_t bytes[8];
    for (uint32_t row = 0; row < first.rows; row++) {
        uint32_t o = rowOffset;
        uint32_t address = rowSource;
        for (uint32_t w = 0; w < words; w++, address += 8) {
            source.word(address, bytes);
            storeWord(tmem, bytes, o, x, g.split);
            o = (o + wordBytes) & g.offsetMask;
        }
        rowOffset = (rowOffset + stride) & g.offsetMask;
        rowSource += g.rowBytes;
        x ^= 4;
    }
}

void RDP::replayBlockLoad(const TileDescriptor& tile, const TextureImage& image, bool check) {
    const LoadGeometry g(tile, image);
    const uint32_t start = texelAddress(image, tile.uls, tile.ult, g.rowBytes);
    const uint32_t words = ((uint32_t{tile.lrs} - uint32_t{tile.uls}) >> (4 - tile.siz)) + 1;
    if (check) {
        checkFramebuffers(tile, g.split, g.sourceMask, start, start + 8 * words, (words << (g.split ? 2 : 3)) >> 3,
                          0, 0, false);
        return;
    }

    const Source source(state->rdram);
    const uint32_t wordBytes = g.split ? 4 : 8;
    const uint32_t dxt = tile.lrt;
    const uint32_t stride = uint32_t{tile.line} * 8;
    uint32_t o = (uint32_t{tile.tmem} * 8) & g.startMask;
    uint32_t x = 0;
    uint32_t counter = 0;
    uint8_t bytes[8];
    for (uint32_t w = 0, address = start; w < words; w++, address += 8) {
        source.word(address, bytes);
        storeWord(tmem, bytes, o, x, g.split);
        counter += dxt;
        while (counter >= 2048) {
            o = (o + stride) & g.offsetMask;
            counter -= 2048;
            x ^= 4;
        }
        o = (o + wordBytes) & g.offsetMask;
    }
}

void RDP::replayTLUTLoad(const TileDescriptor& tile, const TextureImage& image, bool check) {
    const LoadGeometry g(tile, image);
    const uint32_t entries = (uint32_t{tile.lrs} >> 2) - (uint32_t{tile.uls} >> 2) + 1;
    const int32_t rows = rowCount(tile.ult, tile.lrt);
    if (rows <= 0 || entries == 0) return;
    const uint32_t start = texelAddress(image, tile.uls >> 2, tile.ult >> 2, g.rowBytes);
    const uint32_t stride = uint32_t{tile.line} * 32;
    if (check) {
        const uint32_t end = start + g.rowBytes * (rows - 1) + 8 * entries;
        const uint32_t tmemWords = (stride * (rows - 1) + (entries << (g.split ? 0 : 1))) >> 3;
        checkFramebuffers(tile, g.split, g.sourceMask, start, end, tmemWords, 0, 0, true);
        return;
    }

    const Source source(state->rdram);
    const uint32_t entryBytes = g.split ? 4 : 8;
    const RowStart first =
        skipOverflowRows(tile, g, start, static_cast<uint32_t>(rows), stride, entryBytes * entries);
    uint32_t rowOffset = first.offset;
    uint32_t rowSource = first.source;
    uint32_t x = first.xorValue;
    for (uint32_t row = 0; row < first.rows; row++) {
        uint32_t o = rowOffset;
        uint32_t address = rowSource;
        for (uint32_t e = 0; e < entries; e++, address += 2) {
            const uint8_t b0 = source.byte(address);
            const uint8_t b1 = source.byte(address + 1);
            const uint8_t four[4] = {b0, b1, b0, b1};
            std::memcpy(&tmem[o ^ x], four, 4);
            if (g.split) {
                std::memcpy(&tmem[(o ^ x) | upperHalf], four, 4);
            } else {
                std::memcpy(&tmem[(o + 4) ^ x], four, 4);
            }
            o = (o + entryBytes) & g.offsetMask;
        }
        rowOffset = (rowOffset + stride) & g.offsetMask;
        rowSource += g.rowBytes;
        x ^= 4;
    }
}

bool RDP::samplesDrawnImage(uint32_t start, uint32_t end) {
    Workload& workload = state->currentWorkload();
    if (workload.framebufferPairCount == 0) return false;
    const FramebufferPair& pair = workload.framebufferPairs[workload.currentFramebufferPairIndex()];
    const auto overlaps = [start, end](uint32_t address, const FixedRect& drawn, uint32_t rowBytes) {
        const uint64_t first = address + uint64_t{static_cast<uint32_t>(std::max(drawn.top(false), 0))} * rowBytes;
        const uint64_t last = address + uint64_t{static_cast<uint32_t>(std::max(drawn.bottom(true), 0))} * rowBytes;
        return start < last && first < end;
    };
    uint32_t reason = 0;
    if (!pair.drawColorArea.isEmpty() &&
        overlaps(pair.colorAddress, pair.drawColorArea, (uint32_t{pair.colorWidth} << pair.colorSiz) >> 1)) {
        colorImage.changed = 1;
        reason = flushReasonSamplesColor;
    } else if (pair.depthAddress != 0 && !pair.drawDepthArea.isEmpty() &&
               overlaps(pair.depthAddress, pair.drawDepthArea, 2u * pair.colorWidth)) {
        depthImage.changed = 1;
        reason = flushReasonSamplesDepth;
    }
    if (reason == 0) return false;
    state->submitDrawCall();
    state->flushFramebufferPair(reason);
    return true;
}

void RDP::checkFramebuffers(const TileDescriptor& tile, bool split, uint32_t tmemMask, uint32_t start, uint32_t end,
                            uint32_t tmemWords, uint32_t lineTexels, uint32_t rows, bool palette) {
    const bool fromDrawn = samplesDrawnImage(start, end);
    FramebufferManager& framebuffers = state->framebufferManager;
    framebuffers.discardTMEMRange(tile.tmem, tmemWords, tmemMask);

    const EmulatorConfiguration* emulator = state->shared.emulatorConfig;
    if (emulator == nullptr || !emulator->copyWithGPU) return;
    Framebuffer* framebuffer = framebuffers.findMostRecentOverlapping(start, end);
    if (framebuffer == nullptr) return;
    const uint32_t words = std::min(tmemWords, lastLoadCount);
    FramebufferTile region;
    if (palette || !framebuffers.regionFromAddress(*framebuffer, start, end, lineTexels, rows, region)) {
        framebuffers.collectLoadSources(framebuffer->addressStart, tile.tmem, words, tmemMask, split, fromDrawn);
        return;
    }

    // One copy per distinct region while the framebuffer stays as it was.
    TileCopyIds& copies = tileCopyIds[framebuffer->addressStart];
    if (copies.stamp != framebuffer->modificationStamp) {
        copies.ids.clear();
        copies.stamp = framebuffer->modificationStamp;
    }
    const uint64_t key = XXH3_64bits(&region, sizeof region);
    auto [found, added] = copies.ids.try_emplace(key, 0);
    if (added) {
        found->second = framebuffers.findTileCopyId(region.right - region.left, region.bottom - region.top);
        FramebufferOperation& operation = state->pendingFramebufferOperations.emplace_back();
        FramebufferOperation::makeTileCopy(operation, found->second, region);
    }
    framebuffers.collectLoadSources(framebuffer->addressStart, tile.tmem, words, tmemMask, split, fromDrawn,
                                    &createdSources);
    for (TMEMEntry* entry : createdSources) {
        entry->tile = region;
        entry->tileCopyId = found->second;
    }
}

}  // namespace Zorv
