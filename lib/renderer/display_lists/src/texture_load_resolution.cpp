// At the frame's close every texture tile is tied to a texture: the loads of the frame are
// replayed into TMEM in order, and what each tile reads there is hashed and queued for upload.

#include "zorv/rdp.h"
#include "zorv/state.h"
#include "zorv/texture_manager.h"

namespace Zorv {

void State::resolveTextureLoads(Workload& workload, const FramebufferPair& pair, uint64_t& loadCursor,
                                uint64_t& tileCursor) {
    DrawData& data = workload.drawData;
    TextureUploadQueue* uploads = shared.textureUploads;
    const std::span<const uint8_t, TMEMSize> tmem(rdp->tmem);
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
            for (; tileCursor < uint64_t{call.tileIndex} + call.tileCount; tileCursor++) {
                DrawCallTile& tile = data.callTiles[tileCursor];
                if (tile.valid != 1 || tile.tileCopy != 0 || uploads == nullptr) continue;
                if (tile.textureId != 0) {
                    // A background image known by its hash.
                    textureManager.uploadByHash(*uploads, workload.submissionFrame, tile.sampleWidth,
                                                tile.sampleHeight, tile.textureId);
                } else if (tile.tmemOverflow != 0) {
                    tile.textureId = textureManager.hashAndUploadRaw(tmem, *uploads, workload.submissionFrame, 0,
                                                                     TMEMSize, tile.sampleWidth, tile.sampleHeight);
                } else {
                    tile.textureId =
                        textureManager.hashAndUploadTile(tmem, tile.tile, *uploads, workload.submissionFrame,
                                                         tile.sampleWidth, tile.sampleHeight,
                                                         static_cast<int32_t>(tile.tlut));
                }
            }
        }
    }
}

}  // namespace Zorv
