/*
 * Turns one framebuffer pair of a workload into the state and instructions needed to draw it,
 * without recording any commands. addFramebuffer fills the parameter buffer, descriptor sets and
 * vertex views, works out the crack fill and motion blur inputs, and then calls prepareDraws,
 * which depends on the targets stored in the pair state just before. prepareDraws walks the
 * projections and turns each draw call into an instruction with its pipeline, clip-space placement
 * and pixel scissor. Instructions, render indices and low-half fill rectangles are appended to
 * arrays shared by the renderer, and the pair state keeps lists of indices into them. Console
 * coordinates reach target pixels by two routes, Placement for geometry edges and
 * scaleRectWithOrigin for fills and scissors, which round differently.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "zorv/color.h"
#include "zorv/framebuffer_renderer.h"
#include "zorv/port_values.h"
#include "zorv/render_target.h"
#include "zorv/render_worker.h"
#include "zorv/shader_cache.h"
#include "zorv/shader_library.h"
#include "zorv/workload.h"

namespace Zorv {
namespace {

// Origins below this are anchors in 1/1024 of the native width: with a width of 320, 0 is the left
// edge, 512 the middle and 1024 the right edge. From 2048 up, an edge is placed around the
// screen's centre.
constexpr int32_t noAnchor = 2048;

// Halves move away from zero on both sides: 2.5 gives 3 and -2.5 gives -3.
int32_t roundHalfAway(double value) { return static_cast<int32_t>(std::lround(value)); }

// Whole console pixels of a quarter-pixel edge, rounded up.
int32_t consolePixels(int32_t quarters) { return (quarters + 3) >> 2; }

// Bits 20 and 21 of the high other-mode word hold the RDP cycle type, where 3 is fill and 2 is
// copy.
bool isFill(uint32_t omH) { return ((omH >> 20) & 3) == 3; }
bool isCopy(uint32_t omH) { return ((omH >> 20) & 3) == 2; }
// Bits 10 and 11 of the low other-mode word hold the depth mode, 3 being decal; bits 4 and 5
// switch depth compare and depth update on separately.
bool decalDepth(uint32_t omL) { return ((omL >> 10) & 3) == 3; }
bool comparesDepth(uint32_t omL) { return (omL & (1u << 4)) != 0; }
bool updatesDepth(uint32_t omL) { return (omL & (1u << 5)) != 0; }

// The bits of a colour channel in RDRAM: five in 16-bit RGBA, eight in the other images.
uint32_t rdramColorBits(const FramebufferPair& pair) {
    constexpr uint8_t rgba = 0, sixteenBits = 2;
    return pair.colorSiz == sixteenBits && pair.colorFormat == rgba ? 5 : 8;
}

// The RSP stage writes clip positions over a console screen this many pixels high, whatever the
// height of the pair that draws them.
constexpr float consoleScreenHeight = 240.0f;

// How draws of one pair are placed in the target: the pair viewport's size, the console screen's
// margin in it, and the factor that widens the screen's content to the target's aspect.
struct Placement {
    float sx = 1.0f;
    float sy = 1.0f;
    float W = 1.0f;
    float H = 1.0f;
    // Half of the extra width in target pixels, meaning the margin on each side of a console
    // screen scaled evenly by sy.
    float E = 0.0f;
    // Blends an anchor between the screen's centre at 0 and its full position at 1.
    float t = 0.0f;
    // Stays 1 unless the pair's drawn area has roughly the source aspect ratio; see prepareDraws.
    float F = 1.0f;
    int32_t nativeWidth = 320;
    int32_t misalignment = 0;

    // The anchor of an edge in console pixels; unrounded, with the exact half width.
    float anchor(uint16_t origin) const {
        // For a width of 320 and origin 1024, the anchor is 320 when t is 1 and 240 when t is 0.5.
        if (origin >= noAnchor) return float(nativeWidth) * 0.5f;
        return float(nativeWidth * origin / 1024) * t + float(nativeWidth / 2) * (1.0f - t);
    }
    // A console x placed in target pixels.
    float place(float x, uint16_t origin, float factor) const {
        // Distances from the anchor are scaled and the anchor itself stays put. With anchor 320
        // and factor 0.75, x = 300 becomes 305 before sx is applied.
        const float a = anchor(origin);
        return ((x - a) * factor + a) * sx;
    }
    // A placed edge rounded, and pulled onto the scaled pixel grid when it is anchored.
    int32_t anchoredEdge(float x, uint16_t origin, float factor, int32_t misalign) const {
        int32_t value = roundHalfAway(place(x, origin, factor));
        if (origin < noAnchor) {
            // The lower bound of 1 keeps the remainder below from dividing by zero when sy rounds
            // to 0. With sy = 3 and no misalignment, an edge at 1000 moves to 999.
            const int32_t grid = std::max(roundHalfAway(sy), 1);
            value -= value % grid + misalign;
        }
        return value;
    }
};

Vector4 fillValue(const DrawCall& call, bool hasColor, uint8_t colorSiz) {
    // A non-zero highlight colour replaces the fill colour, with red in the top byte and alpha in
    // the lowest.
    if (call.highlightColor != 0) {
        const uint32_t c = call.highlightColor;
        return {float(c >> 24) / 255.0f, float((c >> 16) & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f,
                float(c & 0xFF) / 255.0f};
    }
    // Without a colour target the fill goes to depth, and the decoded value travels in the first
    // component alone.
    if (!hasColor) return {Color::decodeDepth16(static_cast<uint16_t>(call.fillColor)), 0.0f, 0.0f, 0.0f};
    // Pixel size 3 is 32-bit RGBA; the others fill with the low 5-5-5-1 half.
    return colorSiz == 3 ? Color::unpackRGBA32(call.fillColor) : Color::unpackRGBA16(static_cast<uint16_t>(call.fillColor));
}

}  // namespace

// Appends to the shared fillLowHalfRects_, so the caller compares its size before and after to
// find its own slice. Odd and even are judged on the unclipped console rectangle; each column is
// clipped to the filled area only after placement.
template <typename Place>
void FramebufferRenderer::addLowHalfRects(const DrawCall& call, uint32_t imageWidth, const PixelRect& filled,
                                          Place place) {
    // The fill word's halves alternate along memory: a pixel takes the low half when its index in
    // the image is odd. Rows of an even width all start on a high half, so whole columns share a
    // half; rows of an odd width alternate, so each row goes on its own.
    const int32_t left = call.rect.ulx >> 2, right = consolePixels(call.rect.lrx);
    const int32_t top = call.rect.uly >> 2, bottom = consolePixels(call.rect.lry);
    // An even width runs the loop once over the full height; an odd width runs it once per row.
    const bool rowsAlternate = (imageWidth & 1) != 0;
    for (int32_t y = top; y < bottom; y = rowsAlternate ? y + 1 : bottom) {
        const int32_t rowEnd = rowsAlternate ? y + 1 : bottom;
        // The index is y * imageWidth + x, which for an odd width has the parity of y + x. With
        // width 321, the pixel at x = 0 in row 1 has index 321 and takes the low half.
        const bool leftIsOdd = ((left + (rowsAlternate ? y : 0)) & 1) != 0;
        const int32_t firstOdd = leftIsOdd ? left : left + 1;
        for (int32_t x = firstOdd; x < right; x += 2) {
            // The far edges stop one quarter short of the next pixel, and consolePixels rounds
            // them up again: column 5 spans quarters 20 to 23, which become pixels 5 and 6.
            const PixelRect column = place(FixedRect(x * 4, y * 4, x * 4 + 3, rowEnd * 4 - 1));
            const PixelRect clipped{std::max(column.left, filled.left), std::max(column.top, filled.top),
                                    std::min(column.right, filled.right), std::min(column.bottom, filled.bottom)};
            if (!clipped.isEmpty()) fillLowHalfRects_.push_back(clipped);
        }
    }
}

// Unlike Placement, this first rounds edges up to whole console pixels and also rounds the anchor,
// so a lower right x of 1279 quarters counts as 320. A null rectangle gives an empty result, which
// callers must tell apart from "no scissor" by testing the source rectangle.
PixelRect FramebufferRenderer::scaleRectWithOrigin(const FixedRect& rect, const Vector4& scale, int32_t nativeWidth,
                                                   float factor, float extendedPercentage, int32_t misalignment,
                                                   uint16_t leftOrigin, uint16_t rightOrigin) {
    if (rect.isNull()) return {};
    const float sx = scale.x;
    const float sy = scale.y;
    const float t = extendedPercentage;
    const auto anchor = [&](uint16_t origin) -> float {
        if (origin >= noAnchor) return float(nativeWidth / 2);
        return float(roundHalfAway(float(nativeWidth * origin / 1024) * t + float(nativeWidth / 2) * (1.0f - t)));
    };
    const auto place = [&](int32_t edge, uint16_t origin) {
        const float a = anchor(origin);
        return ((float(consolePixels(edge)) - a) * factor + a) * sx;
    };
    PixelRect out;
    // Left rounds down and right rounds up, so a fractional edge covers a partly touched pixel
    // instead of leaving a gap.
    out.left = static_cast<int32_t>(std::floor(place(rect.ulx, leftOrigin)));
    out.right = static_cast<int32_t>(std::ceil(place(rect.lrx, rightOrigin)));
    out.top = roundHalfAway(float(consolePixels(rect.uly)) * sy);
    out.bottom = roundHalfAway(float(consolePixels(rect.lry)) * sy);
    // Only anchored edges are pulled onto the grid. With sy = 3 and misalignment 2, a left edge at
    // 100 becomes 100 - 2 - 1 = 97.
    const int32_t grid = std::max(roundHalfAway(sy), 1);
    if (leftOrigin < noAnchor) out.left = out.left - misalignment - out.left % grid;
    if (rightOrigin < noAnchor) out.right = out.right - misalignment - out.right % grid;
    return out;
}

// Stores a pointer to the caller's target entry in the pair state, so that entry must outlive the
// recording that later reads it. Either target may be null.
void FramebufferRenderer::addFramebuffer(const PairDescription& d) {
    PairState& state = nextPairState(d.worker);
    const Workload& workload = *d.workload;
    const FramebufferPair& pair = workload.framebufferPairs[d.pairIndex];
    RenderTargetPairCache::Entry& targets = *d.targets;
    RenderTarget* color = targets.colorTarget;
    RenderTarget* depth = targets.depthTarget;
    const float sx = d.resolutionScale.x;
    const float sy = d.resolutionScale.y;

    FramebufferParams params;
    // The resolution is given in console pixels: a target 1280 wide at scale 4 reports 320. Both
    // scales must be non-zero.
    params.resolution[0] = float(d.targetWidth) / sx;
    params.resolution[1] = float(d.targetHeight) / sy;
    params.resolutionScale[0] = sx;
    params.resolutionScale[1] = sy;
    params.horizontalMisalignment = d.horizontalMisalignment;
    if (d.writesRDRAM) params.rdramColorBits = rdramColorBits(pair);
    if (void* mapped = state.parameterBuffer->map()) {
        std::memcpy(mapped, &params, sizeof(params));
        state.parameterBuffer->unmap();
    }

    // A pair without a colour target binds the dummy, so the slot has a texture either way.
    const brell::RenderTexture* colorTexture = color != nullptr ? color->getResolvedTexture() : colorDummy_.get();
    const brell::RenderTextureView* colorView = color != nullptr ? color->getResolvedTextureView() : colorDummyView_.get();
    // The two sets share parameters and colour and differ only in the background depth bound
    // below.
    for (FramebufferRendererDescriptorFramebufferSet* set : {state.depthReadSet.get(), state.depthWriteSet.get()}) {
        brell::RenderDescriptorSet& live = *set->descriptorSet;
        live.setBuffer(set->FbParams, state.parameterBuffer.get(), sizeof(FramebufferParams), nullptr, nullptr);
        live.setTexture(set->gColor, colorTexture, brell::RenderTextureLayout::SHADER_READ, colorView);
    }
    if (depth != nullptr) {
        state.depthReadSet->descriptorSet->setTexture(state.depthReadSet->gBackgroundDepth, depth->mainTexture.get(),
                                                      brell::RenderTextureLayout::DEPTH_READ, depth->mainView.get());
    }
    // A depth texture cannot be sampled while it is attached for writing, so the set for
    // depth-writing draws gets the dummy instead.
    state.depthWriteSet->descriptorSet->setTexture(state.depthWriteSet->gBackgroundDepth, depthDummy_.get(),
                                                   brell::RenderTextureLayout::DEPTH_READ, depthDummyView_.get());

    // While there is no uber shader, the layout and noise pipelines keep their earlier values. The
    // pipelines are borrowed pointers, so the uber shader must outlive their use.
    if (const RasterShaderUber* uber = d.shaderCache->getUberShader()) {
        rasterLayout_ = uber->layout();
        for (size_t i = 0; i < noisePipelines_.size(); i++) noisePipelines_[i] = uber->postBlendNoisePipelines[i].get();
    }
    // The cast only serves to obtain non-const buffer pointers for the views; the buffers'
    // contents are not changed here.
    DrawBuffers& buffers = const_cast<DrawBuffers&>(workload.drawBuffers);
    const uint64_t vertexCount = workload.drawData.worldIndices.size();
    processedViews_ = {brell::RenderVertexBufferView{{buffers.screenPositions.buffer.get()}, uint32_t(vertexCount * 16)},
                       brell::RenderVertexBufferView{{buffers.texcoords.buffer.get()}, uint32_t(vertexCount * 8)},
                       brell::RenderVertexBufferView{{buffers.colors.buffer.get()}, uint32_t(vertexCount * 16)}};
    // Positions take four elements per vertex, so a quarter of the array's size is the vertex
    // count that also sizes the texcoord and colour views.
    const uint64_t rectVertices = workload.drawData.rectPositions.size() / 4;
    const auto rectView = [&](UploadVector vector, uint64_t bytes) {
        return brell::RenderVertexBufferView{{buffers.holder(vector)->gpuBuffer.get()}, uint32_t(bytes)};
    };
    triangleViews_ = {rectView(UploadVector::rectPositions, rectVertices * 16),
                      rectView(UploadVector::rectTexcoords, rectVertices * 8),
                      rectView(UploadVector::rectColors, rectVertices * 16)};
    faceIndexView_ = {{buffers.holder(UploadVector::faceIndices)->gpuBuffer.get()},
                      uint32_t(workload.drawData.faceIndices.size() * 4), brell::RenderFormat::R32_UINT};
    testedIndexView_ = {{buffers.testZFaceIndices.buffer.get()}, workload.vertexTestZIndexCount * 4,
                        brell::RenderFormat::R32_UINT};

    state.targets = &targets;
    // Values the pair never captured stay at their defaults.
    state.viewValues = defaultViewValues;
    // A first value above zero marks the set as captured, and it is then copied whole.
    if (pair.viewValues[0] > 0.0f) std::copy(std::begin(pair.viewValues), std::end(pair.viewValues), state.viewValues.begin());

    const DrawData& data = workload.drawData;
    if (postEffectsEnabled_ && pair.cameraCaptured != 0 && color != nullptr) {
        // Uses the first perspective projection that has draws. The break is reached even when its
        // transform index is out of range, so no later projection takes its place and the motion
        // blur history is used at most once per pair.
        for (uint32_t p = 0; p < pair.projectionCount; p++) {
            const Projection& projection = pair.projections[p];
            if (projection.type != projectionTypePerspective || projection.drawCallCount == 0) continue;
            const uint32_t i = projection.transformIndex;
            if (i < data.viewProjTransforms.size() && i < data.viewTransforms.size() && i < data.rspViewports.size()) {
                MotionBlurView view;
                view.viewProj = &data.viewProjTransforms[i];
                view.view = &data.viewTransforms[i];
                view.viewport = &data.rspViewports[i];
                view.camera = {pair.motionBlurCamera[0], pair.motionBlurCamera[1], pair.motionBlurCamera[2]};
                view.resolutionScale = sy;
                view.nativeWidth = d.nativeWidth;
                view.targetWidth = color->width;
                state.motionBlur = computeMotionBlurReprojection(motionBlurHistory_, view, switches_);
            }
            break;
        }
    }
    state.postEffects = pair.viewValues[0] > 0.0f || pair.cameraCaptured != 0;

    const bool multisampled = color != nullptr && color->multisampling.sampleCount > 1;
    // The fill pass reads depth texel by texel next to colour, so both targets must agree in size
    // and sample count. A multisampled pair also needs the multisampled pipeline to exist.
    state.crackFill = !switches_.noCrackFill && color != nullptr && depth != nullptr && pair.crackFill != 0 &&
                      color->multisampling.sampleCount == depth->multisampling.sampleCount &&
                      color->width == depth->width && color->height == depth->height &&
                      (!multisampled || library_->crackFillMS.pipeline != nullptr);
    if (state.crackFill) {
        if (state.crackFillSet == nullptr) state.crackFillSet = std::make_unique<ColorDepthDescriptorSet>(d.worker->device);
        // Held as a plain pointer until recording, when recordCrackFill checks that the cache
        // still has this same texture.
        state.snapshot = getSnapshotTexture(d.worker->device, *color);
        state.crackFillSet->descriptorSet->setTexture(state.crackFillSet->gColor, state.snapshot,
                                                      brell::RenderTextureLayout::SHADER_READ, nullptr);
        state.crackFillSet->descriptorSet->setTexture(state.crackFillSet->gDepth, depth->mainTexture.get(),
                                                      brell::RenderTextureLayout::DEPTH_READ, depth->mainView.get());
        state.depthTexture = depth->mainTexture.get();
        const PortValues& values = port();
        state.holeFill = values.get_view_flag() && values.get_race_flag();
        state.radius = crackFillRadius(sy);
        state.wideRadius = crackFillWideRadius(sy);
        // capturePostEffects passes this scale on through pending_ to the constants of both post
        // effects.
        state.scale = sy;
    }
    // The width is the scaled native width, not the target's. prepareDraws divides by the same
    // width and height, so the two must change together.
    state.viewport = {0.0f, 0.0f, sx * float(d.nativeWidth), float(d.targetHeight), 0.0f, 1.0f};
    prepareDraws(d, state);
}

// Each draw call visited adds one instruction, even a fill or an end-of-test marker, and counts
// towards drawLimit. Projections with a null scissor are skipped whole and do not count.
void FramebufferRenderer::prepareDraws(const PairDescription& d, PairState& state) {
    const Workload& workload = *d.workload;
    const FramebufferPair& pair = workload.framebufferPairs[d.pairIndex];
    const DrawData& data = workload.drawData;
    const RenderTargetPairCache::Entry& targets = *state.targets;
    const bool hasColor = targets.colorTarget != nullptr;
    const RasterShaderUber* uber = d.shaderCache->getUberShader();

    Placement at;
    at.sx = d.resolutionScale.x;
    at.sy = d.resolutionScale.y;
    at.nativeWidth = d.nativeWidth;
    at.W = at.sx * float(d.nativeWidth);
    at.H = float(d.targetHeight);
    // With a native width of 320, sx = 4 and sy = 3, W is 1280 and an evenly scaled screen is 960
    // wide, which leaves 160 on each side.
    at.E = (at.W - at.sy * float(d.nativeWidth)) / 2.0f;
    at.t = d.extendedPercentage;
    at.misalignment = static_cast<int32_t>(d.horizontalMisalignment);
    const FixedRect& drawn = pair.drawColorArea;
    if (!drawn.isNull() && drawn.height(false, true) > 0 && d.sourceAspectRatio > 0.0f) {
        const float ratio = float(drawn.width(false, true)) / float(drawn.height(false, true));
        // A drawn area within 10% of the source aspect is taken as a full screen and narrowed to
        // keep its proportions: from 4:3 to 16:9 the factor is 0.75. Other areas, such as
        // offscreen images, keep 1.
        if (std::abs(ratio / d.sourceAspectRatio - 1.0f) < 0.1f) at.F = d.sourceAspectRatio / d.targetAspectRatio;
    }
    const Vector4 scale = d.resolutionScale;
    // Clip space is two units across, so 1 / W is half a pixel to the right and -1 / H half a
    // pixel down.
    const float pixelX = 1.0f / at.W;
    const float pixelY = -1.0f / at.H;
    // Clip-space y of the console screen onto the viewport, which ends at the pair's drawn bottom:
    // the screen's top stays at the viewport's top and its rows keep their height.
    const float screenY = consoleScreenHeight * at.sy / at.H;
    // With sy = 3 and a height of 660, screenY is 720 / 660, about 1.091, and this is about
    // -0.091. Clip y = 1 then still lands on 1, the viewport's top.
    const float screenTop = 1.0f - screenY;

    // Lists left from earlier use are cleared and filled again to keep their storage. No list may
    // be added to instructionLists while this reference is in use, as growth could move it.
    std::vector<uint32_t>& list = state.instructionLists.size() > state.instructionListCount
                                      ? state.instructionLists[state.instructionListCount]
                                      : state.instructionLists.emplace_back();
    list.clear();
    uint32_t prepared = 0;
    uint32_t testedIndices = 0;
    // The index of the instruction whose depth test covers the following triangles, or -1. It is
    // an index and not a pointer because instructions_ can reallocate as it grows.
    int32_t openTest = -1;

    for (uint32_t p = 0; p < pair.projectionCount && prepared < d.drawLimit; p++) {
        const Projection& projection = pair.projections[p];
        if (projection.scissor.isNull()) continue;
        const bool triangles = projection.usesViewport();
        float xScale = 1.0f, xFactor = at.F, xOffset = pixelX;
        PixelRect viewportRect;
        if (triangles) {
            const uint32_t i = projection.transformIndex;
            const RSPViewport& vp = data.rspViewports[i];
            const int16_t* ratios = &data.clipRatios[4 * i];
            const auto corner = [](float translate, float ratio, float scaleValue) {
                return roundHalfAway((translate - ratio * scaleValue) * 4.0f);
            };
            // The corners are in quarter pixels. With translate 160 and scale 160, ratio 1 gives 0
            // and ratio -1 gives 1280, or 320 pixels. The signs decide which corner is left or
            // top, hence the min and max below.
            const int32_t xa = corner(vp.translate[0], ratios[0], vp.scale[0]);
            const int32_t xb = corner(vp.translate[0], ratios[2], vp.scale[0]);
            const int32_t ya = corner(vp.translate[1], ratios[1], vp.scale[1]);
            const int32_t yb = corner(vp.translate[1], ratios[3], vp.scale[1]);
            const FixedRect R =
                FixedRect(std::min(xa, xb), std::min(ya, yb), std::max(xa, xb), std::max(ya, yb)).intersection(projection.scissor);
            const bool fullWidth = !R.isEmpty() && R.ulx <= drawn.ulx && drawn.lrx <= R.lrx;
            const uint16_t o = i < data.viewportOrigins.size() ? data.viewportOrigins[i] : noOrigin;
            // A centred landscape viewport that spans the drawn width fills the whole target. Any
            // other one is squeezed by sy / sx, so its content keeps its proportions.
            if (!R.isEmpty() && o == noAnchor && fullWidth && (R.lry - R.uly) < (R.lrx - R.ulx)) {
                xFactor = 1.0f;
            } else {
                xScale = at.sy / at.sx;
                if (o < noAnchor) {
                    // Shifts the content by up to one margin. At t = 1, origin 0 moves it left by
                    // E, 512 leaves it centred and 1024 moves it right by E; with E = 160 and W =
                    // 1280 that is 0.25 in clip space.
                    xOffset = ((float(o) * at.E / 512.0f) * at.t + at.E * (1.0f - at.t) - at.E) / (at.W / 2.0f) + pixelX;
                }
            }
            viewportRect.left = at.anchoredEdge(float(R.ulx) / 4.0f, o, xFactor, 0);
            viewportRect.right = at.anchoredEdge(float(R.lrx) / 4.0f, o, xFactor, 0);
            viewportRect.top = roundHalfAway(float(R.uly) / 4.0f * at.sy);
            viewportRect.bottom = roundHalfAway(float(R.lry) / 4.0f * at.sy);
        }

        for (uint32_t c = 0; c < projection.drawCallCount && prepared < d.drawLimit; c++, prepared++) {
            const DrawCall& call = projection.drawCalls[c];
            const uint32_t index = static_cast<uint32_t>(instructions_.size());
            renderIndices_.push_back(
                {call.instanceIndex, call.faceIndicesStart, call.tileIndex, call.tileCount, call.highlightColor});
            // This reference stays valid because nothing else is appended to instructions_ during
            // the iteration. The render index entry above is added in the same step, so the two
            // arrays grow together.
            Instruction& in = instructions_.emplace_back();
            list.push_back(index);

            const bool reachesDrawn = call.rect.ulx <= drawn.ulx && drawn.lrx <= call.rect.lrx;
            if (isFill(call.omH)) {
                in.type = InstructionType::FillRect;
                const Vector4 value = fillValue(call, hasColor, pair.colorSiz);
                for (int k = 0; k < 4; k++) in.fillValue[k] = value[k];
                // A fill that covers the drawn width also covers the full target width; narrower
                // ones follow the aspect factor like the content around them.
                const float factor = reachesDrawn ? 1.0f : at.F;
                const int32_t misalign = reachesDrawn ? 0 : at.misalignment;
                PixelRect r = scaleRectWithOrigin(call.rect, scale, d.nativeWidth, factor, at.t, misalign,
                                                  call.rectLeftOrigin, call.rectRightOrigin);
                // The console clips fill rectangles to the scissor.
                const PixelRect s = scaleRectWithOrigin(call.scissor, scale, d.nativeWidth, factor, at.t, misalign,
                                                        call.scissorLeftOrigin, call.scissorRightOrigin);
                // A null scissor means no clipping, not an empty area, so the rectangle is then
                // left as placed.
                if (!call.scissor.isNull()) {
                    r = {std::max(r.left, std::max(s.left, 0)), std::max(r.top, std::max(s.top, 0)),
                         std::min(r.right, s.right), std::min(r.bottom, s.bottom)};
                }
                in.fillRect = r;
                const uint16_t high = static_cast<uint16_t>(call.fillColor >> 16);
                const uint16_t low = static_cast<uint16_t>(call.fillColor);
                // In a 16-bit image, unequal halves make neighbouring pixels differ: 0xFFFF0001
                // alternates two colours, while 0x00010001 is a plain fill. The whole area takes
                // the high half, and the listed rectangles take the low one.
                if (hasColor && pair.colorSiz == 2 && call.highlightColor == 0 && high != low) {
                    const Vector4 even = Color::unpackRGBA16(high), odd = Color::unpackRGBA16(low);
                    for (int k = 0; k < 4; k++) {
                        in.fillValue[k] = even[k];
                        in.fillLowValue[k] = odd[k];
                    }
                    in.firstLowHalfRect = static_cast<uint32_t>(fillLowHalfRects_.size());
                    addLowHalfRects(call, pair.colorWidth, r, [&](const FixedRect& pixels) {
                        // Both edges use the left origin, so a one-pixel column is placed from a
                        // single anchor and does not stretch when the fill's two sides have
                        // different ones.
                        return scaleRectWithOrigin(pixels, scale, d.nativeWidth, factor, at.t, misalign,
                                                   call.rectLeftOrigin, call.rectLeftOrigin);
                    });
                    in.lowHalfRectCount = static_cast<uint32_t>(fillLowHalfRects_.size()) - in.firstLowHalfRect;
                }
                continue;
            }
            // A value of 2 closes the open test and 1 opens a new one. The closing call still
            // takes an instruction, which keeps the numbering in step with the draws.
            if (call.vertexTestZ == 2) {
                in.type = InstructionType::None;
                openTest = -1;
                continue;
            }
            if (call.vertexTestZ == 1) {
                in.type = InstructionType::VertexTestZ;
                // The index count starts at 0 and grows as later triangle draws join the test.
                in.vertexTest = {{at.sx, at.sy}, call.testedVertex, call.faceIndicesStart + 3, testedIndices, 0};
                openTest = static_cast<int32_t>(index);
                continue;
            }

            in.description = call.shaderDescription;
            const uint32_t omL = call.shaderDescription.omL;
            const uint32_t omH = call.shaderDescription.omH;
            // Copy mode uses no depth at all, and decal draws compare in the shader against the
            // background depth instead of through the depth test.
            const bool depthTest = !isCopy(omH) && comparesDepth(omL) && !decalDepth(omL);
            // Decal draws run on the read-only depth attachment, which they compare through: they
            // cannot write it.
            const bool depthWrite = !isCopy(omH) && updatesDepth(omL) && !decalDepth(omL);
            const bool alphaAccumulate = (omL & (1u << 8)) != 0;
            RasterShader* compiled = d.ubershadersOnly ? nullptr : d.shaderCache->getCompiledShader(in.description);
            // A compiled shader for this exact description comes first, then the uber shader's
            // pipeline for the same depth and blend state. The pointer is null when neither is
            // available.
            in.pipeline = compiled != nullptr ? compiled->pipeline.get()
                          : uber != nullptr   ? uber->getPipeline(depthTest, depthWrite, alphaAccumulate)
                                              : nullptr;
            in.flags = openTest >= 0 ? instructionTestedIndices : 0;
            in.triangles = call.triangleCount;

            float scissorFactor = at.F;
            int32_t scissorMisalign = 0;
            if (triangles) {
                in.type = InstructionType::IndexedTriangles;
                // Tested draws read their indices from the tested index buffer. If 10 and then 4
                // triangles follow a test that begins at 0, their first indices are 0 and 30 and
                // the test's count reaches 42.
                in.first = openTest >= 0 ? testedIndices : call.faceIndicesStart;
                if (openTest >= 0) {
                    instructions_[openTest].vertexTest.indexCount += call.triangleCount * 3;
                    testedIndices += call.triangleCount * 3;
                }
                in.screenScale[0] = xScale;
                in.screenScale[1] = screenY;
                in.screenOffset[0] = xOffset;
                in.screenOffset[1] = screenTop + pixelY;
                scissorFactor = xFactor;
            } else if (projection.type == projectionTypeRectangle) {
                in.type = InstructionType::Rectangles;
                in.first = call.rectVertexStart;
                const bool wide = call.rectLeftOrigin == noAnchor && call.rectRightOrigin == noAnchor && reachesDrawn;
                bool readsFramebuffer = false;
                for (uint32_t k = 0; k < call.tileCount; k++) {
                    const uint32_t tile = call.tileIndex + k;
                    readsFramebuffer = readsFramebuffer || (tile < data.callTiles.size() && data.callTiles[tile].tileCopy != 0);
                }
                // Kind 2 is always corrected for aspect and kind 1 never is. Other kinds are
                // corrected unless they span the whole drawn width or sample a framebuffer copy,
                // which already has the target's proportions.
                const bool corrected = (wide || readsFramebuffer) ? call.rectKind == 2 : call.rectKind != 1;
                const float factor = corrected ? at.F : 1.0f;
                const int32_t misalign = corrected ? at.misalignment : 0;
                const float x0 = float(at.anchoredEdge(float(call.rect.ulx) / 4.0f, call.rectLeftOrigin, factor, misalign));
                const float x1 = float(at.anchoredEdge(float(call.rect.lrx) / 4.0f, call.rectRightOrigin, factor, misalign));
                const float y0 = float(roundHalfAway(float(call.rect.uly) / 4.0f * at.sy));
                const float y1 = float(roundHalfAway(float(call.rect.lry) / 4.0f * at.sy));
                // Scale and offset map the clip-space square onto the placed rectangle. With W =
                // 1280 and edges at 320 and 960, the scale is 0.5 and the offset 0 plus the half
                // pixel.
                in.screenScale[0] = (x1 - x0) / at.W;
                in.screenScale[1] = (y1 - y0) / at.H;
                in.screenOffset[0] = (x0 + (x1 - x0) / 2.0f - at.W / 2.0f) / (at.W / 2.0f) + pixelX;
                in.screenOffset[1] = (at.H / 2.0f - (y0 + (y1 - y0) / 2.0f)) / (at.H / 2.0f) + pixelY;
                // A value of 2 in bits 6 and 7 selects noise as the RDP's colour dither. It is
                // imitated only for rectangles that neither compare nor update depth.
                if (d.postBlendNoise && ((omH >> 6) & 3) == 2 && !comparesDepth(omL) && !updatesDepth(omL)) {
                    in.flags |= instructionNoise;
                    if (d.postBlendNoiseNegative) in.flags |= instructionNoiseNegative;
                }
                scissorFactor = factor;
                scissorMisalign = misalign;
            } else {
                in.type = InstructionType::ScreenTriangles;
                in.first = call.rectVertexStart;
                // The scissor factor still holds the same value from above, so geometry and
                // scissor narrow alike.
                in.screenScale[0] = at.F;
                in.screenScale[1] = 1.0f;
            }

            PixelRect s = scaleRectWithOrigin(call.scissor, scale, d.nativeWidth, scissorFactor, at.t, scissorMisalign,
                                              call.scissorLeftOrigin, call.scissorRightOrigin);
            // Widening around an anchor can push the left edge below zero, so left and top are
            // held inside the target.
            s.left = std::max(s.left, 0);
            s.top = std::max(s.top, 0);
            if (triangles) {
                // The console also clips triangles to their viewport, so the scissor is cut down
                // to it; the result may be empty.
                s.left = std::max(s.left, viewportRect.left);
                s.top = std::max(s.top, viewportRect.top);
                s.right = std::min(s.right, viewportRect.right);
                s.bottom = std::min(s.bottom, viewportRect.bottom);
            }
            in.scissor = s;
        }
    }
    // An empty list is not registered and the count stays, so the next call takes the same slot
    // again.
    if (!list.empty()) {
        state.listOrder.push_back(state.instructionListCount);
        state.instructionListCount++;
    }
}

}  // namespace Zorv
