// At the frame's close every texture tile is tied to a texture: the loads of the frame are
// replayed into TMEM in order, and what each tile reads there is hashed and queued for upload.

#include <xxhash.h>

#include "zorv/rdp.h"
#include "zorv/renderer_settings.h"
#include "zorv/state.h"
#include "zorv/texture_dump_source.h"
#include "zorv/texture_manager.h"

namespace Zorv {
namespace {

// What a reinterpretation is done with; equal parameters give the same copy within a frame.
struct Reinterpretation {
    uint64_t copyId = 0;
    uint64_t tlutHash = 0;
    uint8_t sourceSiz = 0;
    uint8_t sourceFmt = 0;
    uint8_t siz = 0;
    uint8_t fmt = 0;
    uint16_t tlut = 0;  // the other mode's TLUT bits: the same palette reads otherwise as IA16
    uint16_t ulsFix = 1;
    uint32_t ulsOffset = 0;
    int32_t step = -1;
    uint32_t paletteStart = 0;
    uint32_t paletteLine = 0;  // 0: the palette is TMEM's, else the copy's own load's
};

static_assert(sizeof(Reinterpretation) == 40, "hashed as a block: no padding");

bool isPowerOfTwo(uint32_t n) { return n != 0 && (n & (n - 1)) == 0; }

}  // namespace

void State::reinterpretTileCopy(Workload& workload, FramebufferPair& pair, const DrawCall& drawCall,
                                DrawCallTile& tile) {
    Reinterpretation r;
    r.copyId = tile.textureId;
    r.sourceSiz = tile.copySourceSiz;
    r.sourceFmt = tile.copySourceFmt;
    r.siz = tile.tile.siz;
    r.fmt = tile.tile.fmt;
    r.tlut = static_cast<uint16_t>(tile.tlut);
    if (tile.tlut != 0) {
        r.paletteStart = tile.paletteStart;
        r.paletteLine = tile.paletteLine;
    }
    // A texture rectangle that steps over whole texels of a wider source reads every n-th texel.
    const auto dsdx = static_cast<uint16_t>(drawCall.dsdx);
    const uint32_t n = dsdx >> 10;
    if (r.siz < r.sourceSiz && (dsdx & 0x3FF) == 0 && dsdx >= 2048 && isPowerOfTwo(n) && (tile.tile.uls & 3) == 0) {
        const uint32_t uls = tile.tile.uls / 4;
        r.step = -static_cast<int32_t>(n);
        r.ulsOffset = uls % n;
        const EnhancementConfiguration* enhancements = shared.enhancementConfig;
        if (enhancements != nullptr && enhancements->reinterpretationFixULS && (1u << (r.sourceSiz - r.siz)) >= uls) {
            r.ulsFix = 0;
        }
    }
    if (tile.tlut != 0 && shared.textureUploads != nullptr) {
        const std::span<const uint8_t, TMEMSize> tmem(rdp->tmem);
        const bool fourBit = r.siz == 0;
        const auto offset = static_cast<uint16_t>(fourBit ? 2048 + 128 * tile.tile.palette : 2048);
        r.tlutHash = textureManager.hashAndUploadRaw(tmem, *shared.textureUploads, workload.submissionFrame, offset,
                                                     fourBit ? 256 : 2048, 0, 0);
    }

    // Tile-copy ids recur every frame, so the cache lives for one frame (the full sync empties it).
    const uint64_t key = XXH3_64bits(&r, sizeof(r));
    std::unordered_map<uint64_t, uint64_t>& cache = framebufferManager.reinterpretIds();
    if (const auto found = cache.find(key); found != cache.end()) {
        tile.textureId = found->second;
        return;
    }
    const uint64_t id = framebufferManager.findTileCopyId(tile.tileCopyWidth, tile.tileCopyHeight);
    FramebufferOperation& operation = pair.startOperations.emplace_back();
    FramebufferOperation::makeReinterpretTile(operation, r.copyId, r.sourceSiz, r.sourceFmt, id, r.siz, r.fmt,
                                              static_cast<uint8_t>(r.ulsFix), 1, r.ulsOffset, 0,
                                              static_cast<uint32_t>(r.step), 0xFFFFFFFFu, r.tlutHash, tile.tlut,
                                              tile.tile.palette);
    operation.reinterpretTile.paletteStart = static_cast<uint16_t>(r.paletteStart);
    operation.reinterpretTile.paletteLine = static_cast<uint16_t>(r.paletteLine);
    cache.emplace(key, id);
    tile.textureId = id;
}

void State::resolveTextureLoads(Workload& workload, FramebufferPair& pair, uint64_t& loadCursor,
                                uint64_t& tileCursor) {
    DrawData& data = workload.drawData;
    TextureUploadQueue* uploads = shared.textureUploads;
    const std::span<const uint8_t, TMEMSize> tmem(rdp->tmem);
    // While a dump folder is set, every texture met for the first time is written there too.
    const std::optional<TextureDumpSource> dumpSource = textureDumpSource(*this);
    const TextureDumpSource* dump = dumpSource.has_value() ? &*dumpSource : nullptr;
    for (uint32_t p = 0; p < pair.projectionCount; p++) {
        const Projection& projection = pair.projections[p];
        for (uint32_t d = 0; d < projection.drawCallCount; d++) {
            const DrawCall& call = projection.drawCalls[d];
            // TMEM as it was when the draw call was drawn.
            for (; loadCursor < uint64_t{call.loadIndex} + call.loadCount; loadCursor++) {
                const LoadOperation& load = data.loadOperations[loadCursor];
                rdp->lastLoads[load.tile.tmem % RDP::lastLoadCount] = load;
                switch (load.type) {
                    case loadTypeTile:
                        rdp->replayTileLoad(load.tile, load.texture, false);
                        break;
                    case loadTypeBlock:
                        rdp->replayBlockLoad(load.tile, load.texture, false);
                        break;
                    case loadTypePalette:
                        rdp->replayTLUTLoad(load.tile, load.texture, false);
                        break;
                    default:
                        break;
                }
            }
            // A call without tiles keeps the index of the last one built, which may lie anywhere.
            if (call.tileCount == 0) continue;
            for (; tileCursor < uint64_t{call.tileIndex} + call.tileCount; tileCursor++) {
                DrawCallTile& tile = data.callTiles[tileCursor];
                if (tile.valid != 1) continue;
                if (tile.tileCopy != 0) {
                    if (tile.reinterpret != 0) reinterpretTileCopy(workload, pair, call, tile);
                    continue;
                }
                if (uploads == nullptr) continue;
                if (tile.textureId != 0) {
                    // A background image known by its hash.
                    textureManager.uploadByHash(*uploads, workload.submissionFrame, tile.sampleWidth,
                                                tile.sampleHeight, tile.textureId);
                } else if (tile.tmemOverflow != 0) {
                    // No decoded image can hold what the tile reaches: it is sampled from TMEM itself.
                    tile.textureId = textureManager.hashAndUploadRaw(tmem, *uploads, workload.submissionFrame, 0,
                                                                     TMEMSize, tile.sampleWidth, tile.sampleHeight,
                                                                     dump, tile.tile, static_cast<int32_t>(tile.tlut));
                    tile.tileFlags |= gpuTileRawTMEM;
                } else {
                    tile.textureId =
                        textureManager.hashAndUploadTile(tmem, tile.tile, *uploads, workload.submissionFrame,
                                                         tile.sampleWidth, tile.sampleHeight,
                                                         static_cast<int32_t>(tile.tlut), dump);
                }
            }
        }
    }
}

}  // namespace Zorv
