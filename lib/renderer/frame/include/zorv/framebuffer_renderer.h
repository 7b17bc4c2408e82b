#pragma once

// Turns the framebuffer pairs of one workload into GPU commands. Per frame, in this order (the
// texture cache stays locked against deletion throughout): updateTextureCache, resetFramebuffers,
// addFramebuffer for each drawn pair, resolveTextureLoads, the draw-buffer uploads; then on the
// frame's command list upload, recordSetup, recordFramebuffer for each pair (its framebuffer
// operations before it), flushPostEffects before a presented colour target is copied out and after
// the batch's last pair; the list is ended, waitForUploaders runs, the list is submitted and waited
// for, and advanceFrame closes the frame.
//
// Preparing a pair picks each draw's pipeline (the specialised shader when the cache has it
// compiled, else the uber shader's variant of its depth and accumulation state), places it in the
// render target (the console screen anchored into a wider target by the edges' origins), and
// lists its instructions. Recording replays them, re-issuing pipelines, scissors and buffers only
// when they change, then runs crack fill and captures the pair's post-effect inputs. One instance
// is used by one thread at a time; post effects run only in the instance made with them on.

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "brell/render_interface.h"
#include "zorv/buffer_uploader.h"
#include "zorv/descriptor_sets.h"
#include "zorv/draw_data.h"
#include "zorv/fixed_rect.h"
#include "zorv/frame_texture_binding.h"
#include "zorv/matrix.h"
#include "zorv/post_effects.h"
#include "zorv/render_target_manager.h"
#include "zorv/rsp_processor.h"
#include "zorv/vertex_processing_pass.h"

namespace Zorv {

class RenderTarget;
class RenderWorker;
class ShaderCache;
class ShaderLibrary;
class TextureCacheLookup;
struct TileCopy;
struct Workload;

// The frame's constant buffer `FrParams`.
struct FrameParams {
    uint32_t frameCount = 0;
    uint32_t viewUbershaders = 0;
    float ditherNoiseStrength = 1.0f;
};
static_assert(sizeof(FrameParams) == 12);

// A pair's constant buffer `FbParams`.
struct FramebufferParams {
    float resolution[2] = {};
    float resolutionScale[2] = {};
    float horizontalMisalignment = 0.0f;
    // Render to RAM: the bits a colour channel keeps in the colour image, which its draws dither
    // into; 0 for the screen's pictures, which keep the frame's dither noise.
    uint32_t rdramColorBits = 0;
};
static_assert(sizeof(FramebufferParams) == 24);

// A rectangle in whole target pixels.
struct PixelRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    bool isEmpty() const { return left >= right || top >= bottom; }
    friend constexpr bool operator==(const PixelRect&, const PixelRect&) = default;
};

class FramebufferRenderer {
public:
    enum class InstructionType : int32_t {
        None = 0,
        IndexedTriangles = 2,
        ScreenTriangles = 3,
        Rectangles = 4,
        FillRect = 5,
        VertexTestZ = 6,
    };

    static constexpr uint8_t instructionTestedIndices = 1;
    static constexpr uint8_t instructionNoise = 2;
    static constexpr uint8_t instructionNoiseNegative = 4;

    struct Instruction {
        InstructionType type = InstructionType::None;
        // Draws: the shader's description and pipeline, the raster transform, the scissor, the first
        // index or vertex and the triangle count.
        ShaderDescription description;
        const brell::RenderPipeline* pipeline = nullptr;
        float screenScale[2] = {1.0f, 1.0f};
        float screenOffset[2] = {};
        PixelRect scissor;
        uint32_t first = 0;
        uint32_t triangles = 0;
        uint8_t flags = 0;
        // Fills: the cleared rectangle and the colour, or the depth in the first value. A 16-bit
        // colour image repeats the 32-bit fill word: where its halves differ, the pixels of the
        // low half, a range of `fillLowHalfRects()`, are cleared again in `fillLowValue`.
        PixelRect fillRect;
        float fillValue[4] = {};
        float fillLowValue[4] = {};
        uint32_t firstLowHalfRect = 0;
        uint32_t lowHalfRectCount = 0;
        // Vertex tests: the compute constants.
        RSPVertexTestZCB vertexTest{};
    };

    struct PairDescription {
        RenderWorker* worker = nullptr;
        RenderTargetPairCache::Entry* targets = nullptr;
        const Workload* workload = nullptr;
        uint32_t pairIndex = 0;
        int32_t nativeWidth = 320;
        uint32_t targetWidth = 0;
        uint32_t targetHeight = 0;
        ShaderCache* shaderCache = nullptr;
        Vector4 resolutionScale{1.0f, 1.0f, 1.0f, 1.0f};
        float sourceAspectRatio = 4.0f / 3.0f;
        float targetAspectRatio = 4.0f / 3.0f;
        float extendedPercentage = 0.0f;
        float horizontalMisalignment = 0.0f;
        bool ubershadersOnly = false;
        bool postBlendNoise = false;
        bool postBlendNoiseNegative = false;
        // The pair's image is read back into RDRAM: its draws write what the console writes.
        bool writesRDRAM = false;
        uint32_t drawLimit = UINT32_MAX;
    };

    struct PairState {
        std::unique_ptr<brell::RenderBuffer> parameterBuffer;
        std::unique_ptr<FramebufferRendererDescriptorFramebufferSet> depthReadSet;
        std::unique_ptr<FramebufferRendererDescriptorFramebufferSet> depthWriteSet;
        RenderTargetPairCache::Entry* targets = nullptr;
        std::vector<std::vector<uint32_t>> instructionLists;
        uint32_t instructionListCount = 0;
        std::vector<uint32_t> listOrder;
        brell::RenderViewport viewport;
        std::unique_ptr<ColorDepthDescriptorSet> crackFillSet;
        brell::RenderTexture* snapshot = nullptr;
        brell::RenderTexture* depthTexture = nullptr;
        bool crackFill = false;
        bool holeFill = false;
        uint32_t radius = 1;
        uint32_t wideRadius = 3;
        float scale = 1.0f;
        ViewValues viewValues = defaultViewValues;
        bool postEffects = false;
        MotionBlurBlock motionBlur;
    };

    // Made on the worker's device, which every later call's worker must share.
    FramebufferRenderer(RenderWorker* worker, bool postEffectsEnabled, const ShaderLibrary* shaderLibrary);
    ~FramebufferRenderer();
    FramebufferRenderer(const FramebufferRenderer&) = delete;
    FramebufferRenderer& operator=(const FramebufferRenderer&) = delete;

    // The frame's texture side.
    void updateTextureCache(TextureSlotSource& cache) { textures_.updateTextureCache(cache); }
    void resolveTextureLoads(const DrawCallTile* loads, size_t count, GPUTile* tiles,
                             const std::map<uint64_t, TileCopy>& tileCopies, TextureCacheLookup& cache,
                             uint64_t submissionFrame) {
        textures_.resolveTextureLoads(loads, count, tiles, tileCopies, cache, submissionFrame);
    }

    void resetFramebuffers(RenderWorker* worker, bool viewUbershaders, float ditherNoiseStrength,
                           const brell::RenderMultisampling& multisampling);
    void addFramebuffer(const PairDescription& description);
    // Uploads the render indices, frame parameters and the workload's GPU tiles, and binds the sets.
    void upload(RenderWorker* worker, const Workload& workload, const VertexOutputs& outputs);
    void recordSetup(RenderWorker* worker, std::span<BufferUploader* const> extraUploaders,
                     const RSPProcessor* rspProcessor, const VertexProcessingPass* vertexPass,
                     const VertexProcessingPass::Outputs* vertexPassOutputs, const VertexOutputs& outputs);
    void recordFramebuffer(RenderWorker* worker, uint32_t pairIndex);
    void flushPostEffects(RenderWorker* worker);
    void waitForUploaders();
    // After the frame's list was waited for: the frame count moves on and textures retired during
    // the frame are destroyed.
    void advanceFrame();
    void releaseDummyTextures();

    // The pixel rectangle of a quarter-pixel rectangle, its edges placed with their origins.
    static PixelRect scaleRectWithOrigin(const FixedRect& rect, const Vector4& scale, int32_t nativeWidth, float factor,
                                         float extendedPercentage, int32_t misalignment, uint16_t leftOrigin,
                                         uint16_t rightOrigin);

    // The snapshot of a colour target's shape, made (with a device) when missing; at most four are
    // kept, the least recently used giving way.
    brell::RenderTexture* getSnapshotTexture(brell::RenderDevice* device, const RenderTarget& colorTarget);

    const std::vector<Instruction>& instructions() const { return instructions_; }
    const std::vector<RenderIndices>& renderIndices() const { return renderIndices_; }
    const std::vector<PixelRect>& fillLowHalfRects() const { return fillLowHalfRects_; }
    const PairState& pairState(uint32_t index) const { return *pairStates_[index]; }
    uint32_t pairCount() const { return pairCount_; }
    uint32_t frameCount() const { return frameParams_.frameCount; }
    size_t snapshotCount() const { return snapshots_.size(); }
    size_t retiredCount() const { return retired_.size(); }
    const FrameTextureBinding& textureBinding() const { return textures_; }

private:
    struct SnapshotTexture {
        std::unique_ptr<brell::RenderTexture> texture;
        uint32_t width = 0;
        uint32_t height = 0;
        brell::RenderFormat format = brell::RenderFormat::UNKNOWN;
        uint32_t sampleCount = 1;
        uint64_t lastUse = 0;
    };
    struct RetiredTexture {
        std::unique_ptr<brell::RenderTexture> texture;
        std::unique_ptr<brell::RenderTextureView> view;
    };
    struct PendingPost {
        RenderTarget* colorTarget = nullptr;
        RenderTarget* depthTarget = nullptr;
        float scale = 1.0f;
        ViewValues viewValues = defaultViewValues;
        MotionBlurBlock motionBlur;
    };
    struct SceneDepthCopy {
        std::unique_ptr<brell::RenderTexture> texture;
        std::unique_ptr<brell::RenderTextureView> view;
        uint32_t width = 0;
        uint32_t height = 0;
        uint32_t sampleCount = 0;
        brell::RenderFormat format = brell::RenderFormat::UNKNOWN;
    };
    // What recordDrawInstructions re-issues only on change.
    struct RecordCache {
        InstructionType type = InstructionType::None;
        bool testedIndices = false;
        bool haveScissor = false;
        PixelRect scissor;
        const brell::RenderPipeline* pipeline = nullptr;
        bool depthReadOnly = false;
    };

    PairState& nextPairState(RenderWorker* worker);
    void prepareDraws(const PairDescription& description, PairState& state);
    void recordDrawInstructions(RenderWorker* worker, PairState& state, const std::vector<uint32_t>& list,
                                RecordCache& cache);
    void bindRasterSets(brell::RenderCommandList& list, PairState& state, bool depthReadOnly);
    void switchDepthReadOnly(RenderWorker* worker, PairState& state, RecordCache& cache, bool readOnly);
    void recordCrackFill(RenderWorker* worker, PairState& state);
    void capturePostEffects(RenderWorker* worker, PairState& state);
    void applyPostEffects(RenderWorker* worker);
    void applyMotionBlur(RenderWorker* worker, RenderTarget& colorTarget, RenderTarget& depthTarget, float scale,
                         const MotionBlurBlock& block, brell::RenderTexture* snapshot);
    SnapshotTexture* findSnapshot(const RenderTarget& colorTarget);
    void copyIntoSnapshot(brell::RenderCommandList& list, RenderTarget& colorTarget, brell::RenderTexture* snapshot);
    void bindColorOnlyTarget(RenderWorker* worker, RenderTarget& colorTarget);
    // The target rectangles, within `filled`, of a fill's pixels that take the fill word's low
    // half; `place` puts console pixels (quarter pixels) into the target.
    template <typename Place>
    void addLowHalfRects(const DrawCall& call, uint32_t imageWidth, const PixelRect& filled, Place place);
    void retire(std::unique_ptr<brell::RenderTexture> texture, std::unique_ptr<brell::RenderTextureView> view);

    brell::RenderDevice* device_;
    const bool postEffectsEnabled_;
    const ShaderLibrary* library_;
    const PostEffectSwitches& switches_;

    FrameTextureBinding textures_;
    std::vector<Instruction> instructions_;
    std::vector<RenderIndices> renderIndices_;
    std::vector<PixelRect> fillLowHalfRects_;
    std::vector<brell::RenderRect> lowHalfRects_;  // recording's scratch
    BufferUploader uploader_;
    std::vector<BufferUploadEntry> uploadEntries_;
    GPUBufferHolder renderIndexBuffer_;
    GPUBufferHolder frameParamsBuffer_;
    GPUBufferHolder gpuTileBuffer_;

    std::array<brell::RenderVertexBufferView, 3> processedViews_{};
    std::array<brell::RenderVertexBufferView, 3> triangleViews_{};
    brell::RenderIndexBufferView faceIndexView_;
    brell::RenderIndexBufferView testedIndexView_;
    const brell::RenderPipelineLayout* rasterLayout_ = nullptr;
    std::array<const brell::RenderPipeline*, 3> noisePipelines_{};

    FramebufferRendererDescriptorCommonSet commonSet_;
    std::unique_ptr<RSPVertexTestZDescriptorSet> vertexTestSet_;
    std::unique_ptr<brell::RenderTexture> colorDummy_, depthDummy_;
    std::unique_ptr<brell::RenderTextureView> colorDummyView_, depthDummyView_;
    bool colorDummyReady_ = false, depthDummyReady_ = false;
    uint32_t dummySampleCount_ = 1;

    FrameParams frameParams_;
    MotionBlurHistory motionBlurHistory_;
    std::unique_ptr<MotionBlurDescriptorSet> motionBlurSet_;
    SceneDepthCopy sceneDepth_;
    PendingPost pending_;
    std::unique_ptr<ColorDepthDescriptorSet> colorDepthSet_;

    uint64_t useCounter_ = 0;
    std::vector<SnapshotTexture> snapshots_;
    std::vector<RetiredTexture> retired_;
    std::vector<std::unique_ptr<PairState>> pairStates_;
    std::vector<BufferUploader*> extraUploaders_;
    uint32_t pairCount_ = 0;
};

}  // namespace Zorv
