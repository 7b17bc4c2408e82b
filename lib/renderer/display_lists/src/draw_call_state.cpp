// The draw-call state: the pending draw call, its submission into the current workload, its
// refresh from the RSP and RDP state, the close of framebuffer pairs and the check of RDRAM that
// the game's CPU wrote after a frame was rendered into it. Graphics thread only.

#include "zorv/draw_call_state.h"

#include <algorithm>
#include <cstdlib>

#include "zorv/display_list_processor.h"
#include "zorv/gbi.h"
#include "zorv/rdp.h"
#include "zorv/render_worker.h"
#include "zorv/renderer_settings.h"
#include "zorv/rsp.h"
#include "zorv/state.h"

namespace Zorv {
namespace {

// Bits 20 and 21 of omH select the cycle type, so an omH of 0x00200000 gives 2, which is
// cycleCopy.
constexpr uint32_t cycleType(uint32_t omH) { return (omH >> 20) & 3; }
constexpr uint32_t cycleOne = 0;
constexpr uint32_t cycleTwo = 1;
constexpr uint32_t cycleCopy = 2;
constexpr uint32_t cycleFill = 3;
constexpr uint32_t textureLODBit = 1u << 16;  // omH
// A nonzero result of this mask means that a palette is in use. The masked bits are kept unshifted
// and stored that way as a tile's tlut.
constexpr uint32_t tlutBits = 0xC000;         // omH
constexpr uint8_t clampBit = 2;               // of cms and cmt

// The normalised combiner codes of the texels and their alphas.
constexpr uint8_t colorTexel0 = 1;
constexpr uint8_t colorTexel1 = 2;
// The colour code of a texel's alpha is the code of its colour plus 8. combinerUsesTexel relies on
// that distance when it tests for wanted + 8, so the four colour codes must change together.
constexpr uint8_t colorTexel0Alpha = 9;
constexpr uint8_t colorTexel1Alpha = 10;
constexpr uint8_t alphaTexel0 = 1;
constexpr uint8_t alphaTexel1 = 2;

// The console's shadow blob: TEXEL0 x SHADE with TEXEL0 alpha, drawn opaque with coverage into
// depth. Drawn as it is it punches square holes into what lies beneath.
constexpr uint32_t shadowCombineL = 0xFC127E24;
constexpr uint32_t shadowCombineH = 0xFFFFF3F9;
constexpr uint32_t shadowOtherModeL = 0x00553078;
// The same colour with TEXEL0 x PRIMITIVE alpha, blended as a decal that reads but does not write
// depth.
constexpr uint32_t fixedShadowCombineL = 0xFC121624;
constexpr uint32_t fixedShadowCombineH = 0xFF2FFFFF;
constexpr uint32_t fixedShadowOtherModeL = 0x00504B50;
// The combiner multiplies this by the texel's alpha, so a fully opaque texel of the blob darkens
// at 55 percent and a transparent one leaves the ground as it was.
constexpr float fixedShadowAlpha = 0.55f;
constexpr uint32_t trueBilerpAlways = 2;

// The environment is read on the first call and the answer kept for the life of the process.
// Whether the variable exists is what counts, so setting it to 0 also turns the fix off.
bool shadowFixDisabled() {
    static const bool disabled = std::getenv("VX_NO_SHADOW_FIX") != nullptr;
    return disabled;
}

bool isShadowBlob(const DrawCall& call, const DrawData& data) {
    // A draw call refreshed in an earlier workload names tiles this one does not hold.
    if (call.textureOn == 0 || call.tileCount == 0 || call.tileIndex >= data.callTiles.size()) return false;
    // Both combiner words and the low other mode must match exactly, so a draw call that differs
    // in a single bit keeps its own state.
    if (call.ccL != shadowCombineL || call.ccH != shadowCombineH || call.omL != shadowOtherModeL) return false;
    const TileDescriptor& tile = data.callTiles[call.tileIndex].tile;
    // The tile must be a 4-bit colour-indexed one of 48 by 48 texels. Its corners are in quarter
    // texels: uls 0 and lrs 188 give 47 - 0, the distance from the first texel to the last.
    return tile.fmt == 2 && tile.siz == 0 && (tile.lrs >> 2) - (tile.uls >> 2) == 47 &&
           (tile.lrt >> 2) - (tile.ult >> 2) == 47;
}

// This rewrites the call it is given, so it must get a copy. If the pending draw call were changed
// instead, the replaced words would stay in it until the game next marked those attributes, and
// later draws would inherit them.
void applyShadowFix(DrawCall& call) {
    call.ccL = fixedShadowCombineL;
    call.ccH = fixedShadowCombineH;
    call.omL = fixedShadowOtherModeL;
    call.rdpParams.primColor[3] = fixedShadowAlpha;
    // Just the bilerp field is replaced; the other extended flags of the draw call stay as they
    // were.
    call.extendedFlags = (call.extendedFlags & ~RDP::trueBilerpMask) | (trueBilerpAlways << RDP::trueBilerpShift);
}

void copyColor(float (&out)[4], const Color& color) { std::copy(color.begin(), color.end(), out); }

// The scale a tile's shift applies: right shifts for 1 to 10, left shifts of 5 to 1 for 11 to 15.
float shiftScale(uint8_t shift) {
    if (shift == 0) return 1.0f;
    if (shift <= 10) return 1.0f / static_cast<float>(1u << shift);
    // A shift of 11 gives 1 << 5, a scale of 32, and 15 gives 1 << 1, a scale of 2. The mask keeps
    // the shift count between 0 and 15 even for a value above 16.
    return static_cast<float>(1u << ((16 - shift) & 15));
}

// Texels the tile can sample on one axis.
uint16_t sampleExtent(uint8_t mask, uint8_t cm, uint16_t ul, uint16_t lr) {
    // Without a mask there is nothing to wrap at, so the tile's corners bound the axis whatever cm
    // says.
    const bool clamping = mask == 0 || (cm & clampBit) != 0;
    int32_t extent = 0xFFFF;
    // The corners are inclusive and in quarter texels, hence the added 4: ul 0 and lr 124 give 128
    // / 4 = 32. Corners in reverse order still count as one texel.
    if (clamping) extent = std::max((int32_t{lr} - int32_t{ul} + 4) / 4, 1);
    const int32_t masked = mask != 0 ? int32_t{1} << mask : 0xFFFF;
    // The smaller bound wins. With mask 5, clamping and corners 0 and 252, the corners allow 64
    // texels but the mask repeats after 32, so the result is 32.
    return static_cast<uint16_t>(std::min(masked, extent));
}

// 0 wrap, 1 mirror, 2 clamp, in the order of the raster shaders' samplers.
uint32_t samplerMode(uint8_t cm) { return (cm & clampBit) != 0 ? 2 : cm & 1; }

// On a clamped, masked axis the native sampler only agrees with the RDP when the tile spans
// exactly its mask.
bool spansMask(uint8_t mask, uint8_t cm, uint16_t ul, uint16_t lr) {
    const bool clamping = mask == 0 || (cm & clampBit) != 0;
    if (!clamping || mask == 0) return true;
    // With mask 5, corners 0 and 124 span 31 + 1 = 32 texels and pass. Corners 0 and 252 span 64
    // and fail, because the axis would repeat at 32 before it clamps at 64.
    return (lr >> 2) + 1 - (ul >> 2) == (1 << mask);
}

}  // namespace

// Tells whether the combiner reads the given texel, 0 or 1, under the cycle type in omH. With
// general false, one-cycle mode is folded to a single texture: either texel code counts as texel
// 0, and texel 1 is reported as unused. With general true, one-cycle mode keeps the two apart and
// goes through the same loop as two-cycle mode.
bool combinerUsesTexel(uint32_t ccL, uint32_t ccH, uint32_t omH, uint32_t texel, bool general) {
    const uint32_t cycles = cycleType(omH);
    if (cycles == cycleCopy) return texel == 0;
    if (cycles == cycleFill) return false;
    const RDP::Combine words{ccL, ccH};
    if (cycles == cycleOne && !general) {
        if (texel != 0) return false;
        for (uint32_t input = 0; input < 4; input++) {
            // One-cycle mode takes its settings from the second cycle's fields, hence the cycle
            // index of 1.
            const uint8_t color = RDP::colorCombinerInput(words, input, 1);
            const uint8_t alpha = RDP::alphaCombinerInput(words, input, 1);
            if (color == colorTexel0 || color == colorTexel1 || color == colorTexel0Alpha ||
                color == colorTexel1Alpha || alpha == alphaTexel0 || alpha == alphaTexel1) {
                return true;
            }
        }
        return false;
    }
    // The second cycle reads the texels the other way round.
    for (uint32_t cycle = cycles == cycleTwo ? 0 : 1; cycle < 2; cycle++) {
        // For texel 0 this looks for the code of TEXEL0 in cycle 0 and of TEXEL1 in cycle 1; for
        // texel 1 it is the reverse.
        const uint8_t wanted = (cycle == 0) == (texel == 0) ? colorTexel0 : colorTexel1;
        for (uint32_t input = 0; input < 4; input++) {
            const uint8_t color = RDP::colorCombinerInput(words, input, cycle);
            // On this path a texel's alpha counts as a colour source at input 2 alone, where codes
            // 9 and 10 are compared as wanted + 8.
            if (color == wanted || (input == 2 && color == wanted + 8)) return true;
            if (RDP::alphaCombinerInput(words, input, cycle) == wanted) return true;
        }
    }
    return false;
}

// Turns one tile descriptor into the CPU's record, the shader's record and the range of TMEM words
// that the tile covers. Both records are cleared first, so the valid flag and nativeSampler start
// at 0.
void buildTile(TileBuild& out, const TileDescriptor& descriptor, uint32_t tlut, bool textureOn) {
    DrawCallTile& callTile = out.callTile;
    RDPTile& rdpTile = out.rdpTile;
    callTile = {};
    rdpTile = {};
    // A tile with no line length stays invalid, and tmemStart and tmemEnd are not written. A
    // caller that reuses its TileBuild must test valid before it reads that range.
    if (descriptor.line == 0) return;

    const bool split = splitsTexels(descriptor);
    callTile.valid = 1;
    callTile.tile = descriptor;
    callTile.tlut = tlut;
    // A line of split texels counts one half's words: 16-bit YUV takes a byte a texel there.
    const uint32_t lineShift = split ? 5 - descriptor.siz : descriptor.siz == 3 ? 1 : 4 - descriptor.siz;
    // line counts 64-bit words. One word holds 16 texels at siz 0, 8 at siz 1 and 4 at siz 2,
    // while siz 3 counts 2. For split texels the shift is one larger, so siz 2 gives 8 and siz 3
    // gives 4.
    callTile.lineTexels = static_cast<uint16_t>(descriptor.line << lineShift);
    callTile.sampleWidth = sampleExtent(descriptor.masks, descriptor.cms, descriptor.uls, descriptor.lrs);
    callTile.sampleHeight = sampleExtent(descriptor.maskt, descriptor.cmt, descriptor.ult, descriptor.lrt);

    const uint64_t bytes = tileTMEMBytes(descriptor, callTile.sampleWidth, callTile.sampleHeight);
    callTile.tmemOverflow = bytes > tileTMEMCapacity(descriptor, tlut);

    rdpTile.fmt = descriptor.fmt;
    rdpTile.siz = descriptor.siz;
    // Stride and address are in bytes here while the descriptor counts 8-byte words: a tmem of 256
    // becomes address 2048.
    rdpTile.stride = uint32_t{descriptor.line} * 8;
    rdpTile.address = uint32_t{descriptor.tmem} * 8;
    rdpTile.palette = descriptor.palette;
    // The shader gets the wrap size in texels, 32 for a mask of 5, with 0 kept to mean that the
    // axis has no mask.
    rdpTile.masks = descriptor.masks != 0 ? 1u << descriptor.masks : 0;
    rdpTile.maskt = descriptor.maskt != 0 ? 1u << descriptor.maskt : 0;
    rdpTile.shifts = shiftScale(descriptor.shifts);
    rdpTile.shiftt = shiftScale(descriptor.shiftt);
    rdpTile.uls = descriptor.uls;
    rdpTile.ult = descriptor.ult;
    // A tile without a mask clamps.
    const uint8_t cms = descriptor.cms | (descriptor.masks == 0 ? clampBit : 0);
    const uint8_t cmt = descriptor.cmt | (descriptor.maskt == 0 ? clampBit : 0);
    rdpTile.cms = cms;
    rdpTile.cmt = cmt;
    if (textureOn) {
        rdpTile.lrs = descriptor.lrs;
        rdpTile.lrt = descriptor.lrt;
    } else {
        // With texturing off the tile shrinks to its upper left texel and clamps on both axes, so
        // the coordinates of the draw no longer matter.
        rdpTile.lrs = rdpTile.uls;
        rdpTile.lrt = rdpTile.ult;
        rdpTile.cms |= clampBit;
        rdpTile.cmt |= clampBit;
    }
    // Both axes must agree with a native sampler, otherwise nativeSampler stays 0. The values run
    // from 1 for wrap on both axes to 9 for clamp on both; mirror on s with clamp on t gives 1 + 3
    // * 1 + 2 = 6.
    if (spansMask(descriptor.masks, descriptor.cms, descriptor.uls, descriptor.lrs) &&
        spansMask(descriptor.maskt, descriptor.cmt, descriptor.ult, descriptor.lrt)) {
        rdpTile.nativeSampler = 1 + 3 * samplerMode(cms) + samplerMode(cmt);
    }

    // A palette or the upper half of a split texture takes TMEM's upper half.
    const uint32_t words = split ? 256 : 512;
    out.tmemStart = tlut != 0 || split ? descriptor.tmem & 0xFF : descriptor.tmem;
    out.tmemEnd = out.tmemStart + static_cast<uint32_t>(bytes / 8);
    // A range past the end cannot be told as one start and end, so it widens to the whole space. A
    // start of 500 with 20 words would end at 520, and becomes 0 to 512.
    if (out.tmemEnd > words) {
        out.tmemStart = 0;
        out.tmemEnd = words;
    }
}

// Ends the pending draw call before changed state reaches it. This must run before updateDrawCall,
// which overwrites the state that the collected triangles were drawn with. The result tells
// whether attributes were marked, not whether anything was submitted: it is true even when there
// were no triangles.
bool State::flushDrawCall() {
    if (!drawAttributes.isAnySet()) return false;
    submitDrawCall();
    return true;
}

void State::submitDrawCall() {
    if (drawCall.triangleCount == 0) return;
    Workload& workload = currentWorkload();
    const uint32_t pairIndex = workload.currentFramebufferPairIndex();
    FramebufferPair& pair = workload.framebufferPairs[pairIndex];
    // Geometry is only ever drawn under a projection; without one there is nowhere to put it.
    if (pair.projectionCount == 0) return;

    // These three come straight from the RSP at submission; updateDrawCall does not refresh them.
    drawCall.noNearClipping = rsp->noNearClipping;
    drawCall.cullMask = rsp->cullBothMask;
    drawCall.smoothShadingMask = rsp->shadingSmoothMask;
    drawCall.changedAttributes = drawAttributes;
    drawCall.instanceIndex = workload.drawCallCount++;

    // The shadow fix is applied to this copy, so the pending draw call keeps the game's own
    // combiner, mode and colour for the draws that follow.
    DrawCall submitted = drawCall;
    if (!shadowFixDisabled() && !rdp->s2dexMicrocode && isShadowBlob(submitted, workload.drawData)) {
        applyShadowFix(submitted);
    }
    pair.addDrawCall(submitted);

    Projection& projection = pair.projections[pair.projectionCount - 1];
    if (s2dCommand.key != 0) {
        // The first draw call of an S2D command records where it landed, and later ones raise the
        // count. The index of the last draw call is used, so this has to come after addDrawCall.
        if (s2dCommand.drawCallCount == 0) {
            s2dCommand.pairIndex = workload.framebufferPairCount - 1;
            s2dCommand.projectionIndex = pair.projectionCount - 1;
            s2dCommand.firstDrawCall = projection.drawCallCount - 1;
        }
        s2dCommand.drawCallCount++;
    }

    if (sceneLight) {
        const GBI* gbi = shared.displayListProcessor != nullptr ? shared.displayListProcessor->currentGBI : nullptr;
        const bool skipPointLights = gbi != nullptr && (gbi->databaseExtra & 1) != 0 &&
                                     (drawCall.geometryMode & RSP::geometryPointLighting) != 0;
        // The ambient light follows the directional ones; there are eight records.
        const int32_t count = std::clamp(rsp->lightCount, 0, static_cast<int32_t>(RSP::lightRecords) - 1);
        // With a lightCount of 3, records 0 to 2 are directional and record 3 is ambient. The
        // clamp keeps lights[count] inside the array when the count is too large.
        for (int32_t i = 0; i < count; i++)
            projection.lightEstimator.addDirectionalLight(rsp->lights[i], skipPointLights);
        projection.lightEstimator.addAmbientLight(rsp->lights[count]);
    }

    // Mode 1 starts the counting of indices and mode 2 stops it, and the triangles of those two
    // draws are left out. Draws between them add three indices a triangle: 10 and then 5 triangles
    // add 45.
    if (drawCall.vertexTestZ == 2) {
        vertexTestZAccumulating = 0;
    } else if (drawCall.vertexTestZ == 1) {
        vertexTestZAccumulating = 1;
    } else if (vertexTestZAccumulating) {
        workload.vertexTestZIndexCount += drawCall.triangleCount * 3;
    }

    // What is reset here belongs to a single submission. The other state stays in the pending draw
    // call, because updateDrawCall copies marked attributes alone. The world index range restarts
    // inverted, 0xFFFF to 0, so that the first index taken in by minimum and maximum sets both
    // ends.
    drawCall.dsdx = 0;
    drawCall.dtdy = 0;
    drawCall.loadIndex = 0;
    drawCall.loadCount = 0;
    drawCall.minWorldIndex = 0xFFFF;
    drawCall.maxWorldIndex = 0;
    drawCall.triangleCount = 0;
}

// Copies the state behind each marked attribute into the pending draw call and leaves the rest as
// it was. A setter that changes RSP or RDP state without marking it therefore has no effect on
// drawing. The marks are cleared at the end, so a second call without new marks changes nothing.
void State::updateDrawCall() {
    using namespace DrawAttribute;
    const DrawAttributes marks = drawAttributes;
    DrawCall& call = drawCall;
    RDPParams& params = call.rdpParams;
    const RDP& r = *rdp;

    if (marks.isAttributeSet(Combine)) {
        call.ccL = r.combineStack.top().w0;
        call.ccH = r.combineStack.top().w1;
    }
    if (marks.isAttributeSet(OtherMode)) {
        call.omL = r.otherModeLow;
        call.omH = r.otherModeHigh;
    }
    if (marks.isAttributeSet(GeometryMode)) call.geometryMode = rsp->geometryMode();
    if (marks.isAttributeSet(PrimColor)) {
        copyColor(params.primColor, r.primitiveStack.top().color);
        params.primLOD[0] = r.primitiveStack.top().lod[0];
        params.primLOD[1] = r.primitiveStack.top().lod[1];
    }
    if (marks.isAttributeSet(PrimDepth)) {
        params.primDepth[0] = r.primDepth[0];
        params.primDepth[1] = r.primDepth[1];
    }
    if (marks.isAttributeSet(EnvColor)) copyColor(params.envColor, r.envColorStack.top());
    if (marks.isAttributeSet(FogColor)) copyColor(params.fogColor, r.fogColorStack.top());
    if (marks.isAttributeSet(FillColor)) call.fillColor = r.fillColorStack.top();
    if (marks.isAttributeSet(BlendColor)) copyColor(params.blendColor, r.blendColorStack.top());
    if (marks.isAttributeSet(Convert)) std::copy(r.convertK.begin(), r.convertK.end(), params.convertK);
    if (marks.isAttributeSet(Key)) {
        std::copy_n(r.keyCenter.begin(), 3, params.keyCenter);
        std::copy_n(r.keyScale.begin(), 3, params.keyScale);
    }
    if (marks.isAttributeSet(Scissor)) {
        const RDP::Scissor& scissor = r.scissorStack.top();
        call.scissor = scissor.rect;
        call.scissorMode = scissor.mode;
        call.scissorLeftOrigin = scissor.originLeft;
        call.scissorRightOrigin = scissor.originRight;
    }
    // The choice of tiles depends on the combiner words and on omH, so it has to follow their
    // refresh above.
    if (marks.isAttributeSet(Combine) || marks.isAttributeSet(Texture) || marks.isAttributeSet(OtherMode)) {
        updateDrawCallTiles();
    }
    // submitDrawCall reads this flag to decide whether the lights go to the projection's
    // estimator.
    if (marks.isAttributeSet(Lights)) sceneLight = rsp->lightCount > 0;
    if (marks.isAttributeSet(ObjRenderMode)) call.objRenderMode = rsp->objRenderMode;
    if (marks.isAttributeSet(Extended)) {
        call.vertexTestZ = rsp->vertexTestZMode;
        call.testedVertex = rsp->testedVertex;
    }
    if (marks.isAttributeSet(ExtendedFlags)) call.extendedFlags = r.extendedFlags;
    drawAttributes.clearAll();
}

// Appends a fresh run of tiles to the workload for the pending draw call and assigns it the new
// load operations. Earlier runs are not rewritten, since draw calls already submitted point at
// them by index.
void State::updateDrawCallTiles() {
    DrawCall& call = drawCall;
    Workload& workload = currentWorkload();
    DrawData& data = workload.drawData;

    uint32_t count = 0;
    if ((call.omH & textureLODBit) != 0) {
        // With texture LOD on, the number of levels decides the tile count and the combiner is not
        // consulted.
        count = call.textureLevels;
    } else {
        const bool texel0 = combinerUsesTexel(call.ccL, call.ccH, call.omH, 0, false);
        const bool texel1 = combinerUsesTexel(call.ccL, call.ccH, call.omH, 1, false);
        // Tiles are taken in a row from textureTile, so a combiner that reads texel 1 alone still
        // needs two.
        count = texel1 ? 2 : texel0 ? 1 : 0;
    }
    call.tileCount = count;
    if (count > 0) {
        const uint32_t first = static_cast<uint32_t>(data.rdpTiles.size());
        call.tileIndex = first;
        // Both vectors share one index and grow together. Growing them before the loop keeps the
        // references taken inside it valid.
        data.rdpTiles.resize(first + count);
        data.callTiles.resize(first + count);
        const uint32_t tlut = call.omH & tlutBits;
        const bool copyWithGPU = shared.emulatorConfig->copyWithGPU;
        TileBuild build;
        TileCopyMatch match;
        for (uint32_t i = 0; i < count; i++) {
            // Tile numbers wrap at eight: a first tile of 6 with three levels uses tiles 6, 7 and
            // 0.
            const uint32_t t = (call.textureTile + i) & 7;
            const TileDescriptor& descriptor = rdp->tiles[t];
            buildTile(build, descriptor, tlut, call.textureOn != 0);
            DrawCallTile& callTile = data.callTiles[first + i];
            RDPTile& rdpTile = data.rdpTiles[first + i];
            callTile = build.callTile;
            rdpTile = build.rdpTile;
            // The TMEM range in build is still that of an earlier tile here, so an invalid tile
            // must not reach the search for tile copies.
            if (!callTile.valid) continue;

            framebufferManager.findTileCopies(match, build.tmemStart, build.tmemEnd, callTile.lineTexels,
                                              descriptor.siz, descriptor.fmt, tlut != 0, descriptor.palette);
            callTile.readsFramebuffer = match.readsFramebuffer;
            if (copyWithGPU && match.id != 0 && match.width != 0) {
                framebufferManager.markTileCopyRead(match.id);
                callTile.tileCopy = 1;
                callTile.textureId = match.id;
                callTile.tileCopyWidth = static_cast<uint16_t>(match.width);
                callTile.tileCopyHeight = static_cast<uint16_t>(match.height);
                callTile.reinterpret = tlut != 0 || match.reinterpret;
                callTile.copySourceSiz = match.siz;
                callTile.copySourceFmt = match.fmt;
                callTile.paletteStart = match.paletteStart;
                callTile.paletteLine = match.paletteLine;
                // buildTile chose the sampler from the descriptor's mask and corners, but the
                // texture now bound is a tile copy with its own width and height.
                rdpTile.nativeSampler = 0;
                continue;
            }
            callTile.textureId = rdp->tileHashOverrides[t];
            // A tile that reads a framebuffer without taking a GPU copy makes the whole pair
            // require a sync instead.
            if (match.readsFramebuffer) {
                workload.framebufferPairs[workload.currentFramebufferPairIndex()].syncRequired = 1;
            }
        }
    }

    // The end of the load operations' upload range counts the loads already given to draw calls.
    const uint32_t loads = static_cast<uint32_t>(data.loadOperations.size());
    UploadRange& range = data.range(UploadVector::loadOperations);
    // With 4 loads already given out and 7 present, an empty draw call gets a count of 3 and index
    // 4. If it is refreshed again at 9 loads, the count grows to 5 and the index stays 4.
    call.loadCount += loads - static_cast<uint32_t>(range.end);
    call.loadIndex = loads - call.loadCount;
    range.end = loads;
}

// Closes the current framebuffer pair: hands it the pending operations and reload addresses, finds
// its framebuffers, records what it wrote and makes the next draw open a new pair. If every pair
// is already flushed it returns at once, and the pending operations wait for the next one.
void State::flushFramebufferPair(uint32_t reason) {
    Workload& workload = currentWorkload();
    if (workload.flushedPairCount >= workload.framebufferPairCount) return;
    const uint32_t pairIndex = workload.currentFramebufferPairIndex();
    FramebufferPair& pair = workload.framebufferPairs[pairIndex];
    pair.flushReason = reason;
    pair.startOperations.insert(pair.startOperations.end(), pendingFramebufferOperations.begin(),
                                pendingFramebufferOperations.end());
    pendingFramebufferOperations.clear();
    pair.reloadAddresses.insert(pair.reloadAddresses.end(), pendingReloadAddresses.begin(),
                                pendingReloadAddresses.end());
    pendingReloadAddresses.clear();

    // A pair that drew no colour touches no framebuffer, but it still takes the pending operations
    // and counts as flushed.
    if (!pair.drawColorArea.isEmpty()) {
        // A one-row pair (a clear, a line) is as wide as it drew; any other the image's width.
        const auto drawnSize = [&pair](const FixedRect& area, uint32_t& width, uint32_t& height) {
            const int32_t bottom = area.bottom(true);
            height = static_cast<uint32_t>(std::max(bottom, 0));
            width = pair.colorWidth;
            if (bottom <= 1) width = static_cast<uint32_t>(std::clamp(area.right(true), 0, int32_t{pair.colorWidth}));
        };
        uint32_t width = 0;
        uint32_t height = 0;
        drawnSize(pair.drawColorArea, width, height);
        Framebuffer& color = framebufferManager.get(pair.colorAddress, pair.colorSiz, width, height);
        // The usage flags have to be read before they are cleared, since colorChanged is the
        // pair's record of them.
        pair.colorChanged = color.hasUsageFlags();
        color.clearUsageFlags();
        color.addDitherCounts(pair.ditherCounts);

        Framebuffer* depth = nullptr;
        uint32_t depthWidth = 0;
        if (pair.depthRead || pair.depthWrite) {
            uint32_t depthHeight = 0;
            drawnSize(pair.drawDepthArea, depthWidth, depthHeight);
            // The depth framebuffer is fetched with the colour image's size. depthWidth, from the
            // area drawn in depth, serves the write record below.
            depth = &framebufferManager.get(pair.depthAddress, 2, width, height);
            pair.depthChanged = depth->hasUsageFlags();
            depth->clearUsageFlags();
            if (pairIndex > 0) {
                FramebufferPair& previous = workload.framebufferPairs[pairIndex - 1];
                // A previous pair that drew nothing but fill rectangles into this depth address,
                // as a 16-bit colour image, was clearing the depth buffer and is marked as such.
                if (previous.fillRectanglesOnly && previous.colorAddress == pair.depthAddress &&
                    previous.colorSiz == 2) {
                    previous.clearsNextDepth |= 1;
                }
            }
        }
        if (pair.colorChanged || pair.depthChanged) pair.syncRequired = 1;

        const auto recordWrite = [this](Framebuffer& framebuffer, uint32_t rowWidth, uint8_t format) {
            const uint32_t size = framebuffer.imageRowBytes(rowWidth) * framebuffer.height;
            framebuffer.maxDrawnBytes = std::max(framebuffer.maxDrawnBytes, size);
            // Bytes just drawn over no longer count as changed. With 200000 changed and 153600
            // written 46400 remain, and a larger write leaves 0 instead of wrapping below it.
            framebuffer.changedBytes = framebuffer.changedBytes > size ? framebuffer.changedBytes - size : 0;
            framebuffer.fmt = format;
            framebuffer.modificationStamp = framebufferManager.nextModificationStamp();
            framebufferManager.markOverwritten(framebuffer, framebuffer.addressStart, framebuffer.addressStart + size);
        };
        recordWrite(color, width, pair.colorFormat);
        // A depth buffer that was merely read keeps its format, stamp and byte counts.
        if (depth != nullptr && pair.depthWrite && depthWidth != 0) recordWrite(*depth, depthWidth, depthFormat);
        // syncRequired may also have been set earlier, by updateDrawCallTiles, so this tests the
        // flag and not the two changes above.
        if (pair.syncRequired) framebufferManager.clearTileCopyUsage();
    }

    pair.displayListAddress = displayListAddress;
    pair.displayListCounter = displayListCounter;
    // The next draw opens the next pair.
    rdp->colorImage.changed = 1;
    rdp->depthImage.changed = 1;
    workload.flushedPairCount++;
}

// Runs once for each time rdramCheckPending is set. The changes it finds are uploaded on the
// framebuffer worker, and the resulting operations wait in the pending list until
// flushFramebufferPair gives them to a pair.
void State::applyRDRAMChanges() {
    if (!rdramCheckPending) return;
    Workload& workload = currentWorkload();
    framebufferManager.snapshotRDRAM(workload.rdramSnapshot, rdram,
                                     static_cast<int32_t>(workload.currentFramebufferPairIndex()));
    framebufferManager.checkRDRAMChanges(rdram, changedFramebuffers, false);
    if (!changedFramebuffers.empty() && framebufferPasses != nullptr) {
        {
            // The inner scope ends this execution before the operations are queued and the
            // framebuffers destroyed.
            RenderWorkerExecution execution(shared.framebufferGraphicsWorker);
            framebufferManager.uploadRDRAM(shared.framebufferGraphicsWorker, changedFramebuffers.data(),
                                           changedFramebuffers.size(), workload.changePool, rdram, true,
                                           rdramChangeOperations, pendingReloadAddresses, *framebufferPasses);
        }
        pendingFramebufferOperations.insert(pendingFramebufferOperations.end(), rdramChangeOperations.begin(),
                                            rdramChangeOperations.end());
        // The reload addresses are used here but not cleared; they stay pending so that
        // flushFramebufferPair can pass them on.
        framebufferManager.destroyFramebuffers(pendingReloadAddresses);
    }
    rdramCheckPending = false;
}

}  // namespace Zorv
