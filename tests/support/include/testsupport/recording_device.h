#pragma once

// A brell device, queue and command list that run nothing but remember everything: every object
// they make keeps a copy of its description, and every command recorded keeps its arguments, so a
// test can check the GPU work of code that has no shaders to run, or compare it with what the
// rules say it must be.
//
// Objects follow brell's ownership: the caller owns what the device makes, and the device must
// outlive it. The device lists the objects that are still alive, in the order they were made.
// Nothing here locks but the list of pipelines, which the uber shader's threads make while the
// thread that set it up goes on: otherwise one thread uses a device and its objects at a time.
//
// The command list reuses its storage: clear() keeps the capacity of every recorded command, so a
// test that clears between rounds sees no allocation from the recording itself once warm.

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "brell/render_interface.h"

namespace testsupport {

class RecordingDevice;

// Buffers of the host-visible heaps (upload, readback, GPU upload) are host memory of their size,
// which every map gives; a GPU-local buffer has none, and mapping it fails as on a device whose
// local memory the host cannot see: null, counted in the device's failedMaps.
struct RecordingBuffer final : brell::RenderBuffer {
    RecordingBuffer(RecordingDevice* device, const brell::RenderBufferDesc& desc);
    ~RecordingBuffer() override;
    void* map(uint32_t subresource, const brell::RenderRange* readRange) override;
    void unmap(uint32_t subresource, const brell::RenderRange* writtenRange) override;
    std::unique_ptr<brell::RenderBufferFormattedView> createBufferFormattedView(brell::RenderFormat format) override;
    void setName(const std::string& newName) override { name = newName; }
    uint64_t getDeviceAddress() const override { return 0; }

    bool isHostVisible() const;
    bool isMapped() const { return mapDepth > 0; }

    RecordingDevice* device;
    brell::RenderBufferDesc desc;
    std::string name;
    std::vector<uint8_t> bytes;  // empty for a GPU-local buffer
    uint32_t mapCount = 0;
    uint32_t unmapCount = 0;
    uint32_t mapDepth = 0;  // maps not yet unmapped
    // What each unmap reported as written, in order; the whole buffer when it named no range.
    std::vector<brell::RenderRange> writtenRanges;
};

struct RecordingBufferFormattedView final : brell::RenderBufferFormattedView {
    const RecordingBuffer* buffer = nullptr;
    brell::RenderFormat format = brell::RenderFormat::UNKNOWN;
};

struct RecordingTexture final : brell::RenderTexture {
    RecordingTexture(RecordingDevice* device, const brell::RenderTextureDesc& desc);
    ~RecordingTexture() override;
    std::unique_ptr<brell::RenderTextureView> createTextureView(const brell::RenderTextureViewDesc& desc) override;
    void setName(const std::string& newName) override { name = newName; }

    RecordingDevice* device;
    // The description as given, except that the clear value it pointed at is copied into clearValue
    // and the pointer aims there.
    brell::RenderTextureDesc desc;
    brell::RenderClearValue clearValue;
    std::string name;
};

struct RecordingTextureView final : brell::RenderTextureView {
    const RecordingTexture* texture = nullptr;
    brell::RenderTextureViewDesc desc;
};

struct RecordingSampler final : brell::RenderSampler {
    brell::RenderSamplerDesc desc;
};

struct RecordingShader final : brell::RenderShader {
    std::vector<uint8_t> code;
    std::string entryPoint;  // empty for a library
    brell::RenderShaderFormat format = brell::RenderShaderFormat::UNKNOWN;
};

struct RecordingPipelineLayout final : brell::RenderPipelineLayout {
    RecordingPipelineLayout(RecordingDevice* device, const brell::RenderPipelineLayoutDesc& desc);
    ~RecordingPipelineLayout() override;

    RecordingDevice* device;
    std::vector<brell::RenderPushConstantRange> pushConstantRanges;
    // The ranges of each descriptor set, in set order.
    std::vector<std::vector<brell::RenderDescriptorRange>> descriptorSets;
    bool isLocal = false;
    bool allowInputLayout = false;
};

enum class PipelineKind : uint8_t { compute, graphics, raytracing };

struct RecordingPipeline final : brell::RenderPipeline {
    RecordingPipeline(RecordingDevice* device, PipelineKind kind, const brell::RenderPipelineLayout* layout);
    ~RecordingPipeline() override;
    void setName(const std::string& newName) const override { name = newName; }
    brell::RenderPipelineProgram getProgram(const std::string&) const override { return {}; }

    RecordingDevice* device;
    PipelineKind kind;
    const brell::RenderPipelineLayout* layout;
    // The compute shader, or the vertex and pixel shaders.
    const brell::RenderShader* shaders[2] = {};
    // Graphics pipelines: the first colour target's format, the depth target's and the sample count.
    brell::RenderFormat colorFormat = brell::RenderFormat::UNKNOWN;
    brell::RenderFormat depthFormat = brell::RenderFormat::UNKNOWN;
    uint32_t sampleCount = 0;
    mutable std::string name;
};

// One descriptor as the last write left it.
struct RecordedDescriptor {
    enum class Kind : uint8_t { none, buffer, texture, sampler, accelerationStructure };
    Kind kind = Kind::none;
    const brell::RenderBuffer* buffer = nullptr;
    uint64_t bufferSize = 0;
    bool structured = false;
    brell::RenderBufferStructuredView structuredView;
    const brell::RenderBufferFormattedView* formattedView = nullptr;
    const brell::RenderTexture* texture = nullptr;
    brell::RenderTextureLayout textureLayout = brell::RenderTextureLayout::UNKNOWN;
    const brell::RenderTextureView* textureView = nullptr;
    const brell::RenderSampler* sampler = nullptr;
    const brell::RenderAccelerationStructure* accelerationStructure = nullptr;
};

struct RecordingDescriptorSet final : brell::RenderDescriptorSet {
    RecordingDescriptorSet(RecordingDevice* device, const brell::RenderDescriptorSetDesc& desc);
    ~RecordingDescriptorSet() override;
    void setBuffer(uint32_t descriptorIndex, const brell::RenderBuffer* buffer, uint64_t bufferSize,
                   const brell::RenderBufferStructuredView* bufferStructuredView,
                   const brell::RenderBufferFormattedView* bufferFormattedView) override;
    void setTexture(uint32_t descriptorIndex, const brell::RenderTexture* texture,
                    brell::RenderTextureLayout textureLayout, const brell::RenderTextureView* textureView) override;
    void setSampler(uint32_t descriptorIndex, const brell::RenderSampler* sampler) override;
    void setAccelerationStructure(uint32_t descriptorIndex,
                                  const brell::RenderAccelerationStructure* accelerationStructure) override;

    // The descriptor at an index; one that was never written is of kind none.
    const RecordedDescriptor& descriptor(uint32_t descriptorIndex) const;

    RecordingDevice* device;
    std::vector<brell::RenderDescriptorRange> ranges;
    bool lastRangeIsBoundless = false;
    uint32_t boundlessRangeSize = 0;
    // One entry per descriptor of the ranges (a boundless last range counts its reserved size).
    std::vector<RecordedDescriptor> descriptors;
    uint32_t writeCount = 0;

private:
    RecordedDescriptor& write(uint32_t descriptorIndex);
};

struct RecordingFramebuffer final : brell::RenderFramebuffer {
    RecordingFramebuffer(RecordingDevice* device, const brell::RenderFramebufferDesc& desc);
    ~RecordingFramebuffer() override;
    uint32_t getWidth() const override { return width; }
    uint32_t getHeight() const override { return height; }

    RecordingDevice* device;
    std::vector<const brell::RenderTexture*> colorAttachments;
    std::vector<const brell::RenderTextureView*> colorAttachmentViews;  // empty when none were given
    const brell::RenderTexture* depthAttachment = nullptr;
    const brell::RenderTextureView* depthAttachmentView = nullptr;
    bool depthAttachmentReadOnly = false;
    // Of the first colour attachment, else of the depth attachment, when it is a recording texture.
    uint32_t width = 0;
    uint32_t height = 0;
};

struct RecordingQueryPool final : brell::RenderQueryPool {
    explicit RecordingQueryPool(uint32_t count) : results(count) {}
    void queryResults() override {}
    const uint64_t* getResults() const override { return results.data(); }
    uint32_t getCount() const override { return static_cast<uint32_t>(results.size()); }

    // What getResults gives; a test may set them.
    std::vector<uint64_t> results;
};

struct RecordingAccelerationStructure final : brell::RenderAccelerationStructure {
    brell::RenderAccelerationStructureDesc desc;
};

struct RecordingCommandFence final : brell::RenderCommandFence {};
struct RecordingCommandSemaphore final : brell::RenderCommandSemaphore {};

// The commands of brell::RenderCommandList, in its slot order.
enum class Command : uint8_t {
    begin,
    end,
    barriers,
    dispatch,
    traceRays,
    drawInstanced,
    drawIndexedInstanced,
    setPipeline,
    setComputePipelineLayout,
    setComputePushConstants,
    setComputeDescriptorSet,
    setGraphicsPipelineLayout,
    setGraphicsPushConstants,
    setGraphicsDescriptorSet,
    setGraphicsRootDescriptor,
    setRaytracingPipelineLayout,
    setRaytracingPushConstants,
    setRaytracingDescriptorSet,
    setIndexBuffer,
    setVertexBuffers,
    setViewports,
    setScissors,
    setFramebuffer,
    setDepthBias,
    clearColor,
    clearDepth,
    copyBufferRegion,
    copyTextureRegion,
    copyBuffer,
    copyTexture,
    resolveTexture,
    resolveTextureRegion,
    buildBottomLevelAS,
    buildTopLevelAS,
    discardTexture,
    resetQueryPool,
    writeTimestamp,
};

const char* commandName(Command command);

// The single-valued arguments of a recorded command. Each command fills the fields named after
// its parameters and leaves the others at their defaults.
struct RecordedArguments {
    Command command = Command::begin;
    brell::RenderBarrierStages stages = brell::RenderBarrierStage::NONE;
    // dispatch and traceRays: x, y, z; drawInstanced: vertex count, instance count, first vertex,
    // first instance; drawIndexedInstanced: index count, instance count, first index, first
    // instance; resetQueryPool: first query, query count.
    uint32_t counts[4] = {};
    int32_t baseVertex = 0;
    // The range of push constants, the set index, the root descriptor, the colour attachment, the
    // first vertex-buffer slot or the query, as the command takes one.
    uint32_t index = 0;
    uint32_t pushConstantsOffset = 0;
    const brell::RenderPipeline* pipeline = nullptr;
    const brell::RenderPipelineLayout* pipelineLayout = nullptr;
    brell::RenderDescriptorSet* descriptorSet = nullptr;
    const brell::RenderFramebuffer* framebuffer = nullptr;
    const brell::RenderQueryPool* queryPool = nullptr;
    // Copies, resolves and discards: the destination, then the source.
    const brell::RenderTexture* destinationTexture = nullptr;
    const brell::RenderTexture* sourceTexture = nullptr;
    brell::RenderBufferReference destinationBuffer;
    brell::RenderBufferReference sourceBuffer;
    uint64_t size = 0;
    brell::RenderTextureCopyLocation destinationLocation;
    brell::RenderTextureCopyLocation sourceLocation;
    uint32_t destinationX = 0;
    uint32_t destinationY = 0;
    uint32_t destinationZ = 0;
    bool hasSourceBox = false;
    brell::RenderBox sourceBox;
    bool hasSourceRect = false;
    brell::RenderRect sourceRect;
    brell::RenderResolveMode resolveMode = brell::RenderResolveMode::AVERAGE;
    brell::RenderColor color;
    bool clearDepth = false;
    bool clearStencil = false;
    float depthValue = 0.0f;
    uint32_t stencilValue = 0;
    float depthBias = 0.0f;
    float depthBiasClamp = 0.0f;
    float slopeScaledDepthBias = 0.0f;
    bool hasIndexBuffer = false;
    brell::RenderIndexBufferView indexBuffer;
    brell::RenderBufferReference shaderBindingTable;
    brell::RenderShaderBindingGroupsInfo shaderBindingGroups;
    const brell::RenderAccelerationStructure* accelerationStructure = nullptr;
    brell::RenderBufferReference scratchBuffer;
    brell::RenderBufferReference instancesBuffer;
};

// One recorded command: its single values, and copies of the arrays it was given.
struct RecordedCommand : RecordedArguments {
    std::vector<brell::RenderBufferBarrier> bufferBarriers;
    std::vector<brell::RenderTextureBarrier> textureBarriers;
    // The bytes written; a size of 0 is resolved to the whole range of the bound layout.
    std::vector<uint8_t> pushConstants;
    std::vector<brell::RenderViewport> viewports;
    // Scissors, or the rectangles of a clear (empty for the whole framebuffer).
    std::vector<brell::RenderRect> rects;
    std::vector<brell::RenderVertexBufferView> vertexBuffers;
    std::vector<brell::RenderInputSlot> inputSlots;

    // The push constants read as a value of type T (which must fit).
    template <class T>
    T pushConstantsAs() const {
        T value{};
        if (pushConstants.size() >= sizeof(T)) std::memcpy(&value, pushConstants.data(), sizeof(T));
        return value;
    }
};

class RecordingCommandList final : public brell::RenderCommandList {
public:
    explicit RecordingCommandList(RecordingDevice* device);
    ~RecordingCommandList() override;

    std::span<const RecordedCommand> commands() const { return {commands_.data(), size_}; }
    // The commands in order, as their kinds.
    std::vector<Command> sequence() const;
    // The recorded commands of one kind, in order.
    std::vector<const RecordedCommand*> commandsOf(Command command) const;
    size_t count(Command command) const;
    // Forgets the commands but keeps their storage.
    void clear() { size_ = 0; }
    bool isOpen() const { return open_; }

    void begin() override;
    void end() override;
    void barriers(brell::RenderBarrierStages stages, const brell::RenderBufferBarrier* bufferBarriers,
                  uint32_t bufferBarriersCount, const brell::RenderTextureBarrier* textureBarriers,
                  uint32_t textureBarriersCount) override;
    void dispatch(uint32_t threadGroupCountX, uint32_t threadGroupCountY, uint32_t threadGroupCountZ) override;
    void traceRays(uint32_t width, uint32_t height, uint32_t depth, brell::RenderBufferReference shaderBindingTable,
                   const brell::RenderShaderBindingGroupsInfo& shaderBindingGroupsInfo) override;
    void drawInstanced(uint32_t vertexCountPerInstance, uint32_t instanceCount, uint32_t startVertexLocation,
                       uint32_t startInstanceLocation) override;
    void drawIndexedInstanced(uint32_t indexCountPerInstance, uint32_t instanceCount, uint32_t startIndexLocation,
                              int32_t baseVertexLocation, uint32_t startInstanceLocation) override;
    void setPipeline(const brell::RenderPipeline* pipeline) override;
    void setComputePipelineLayout(const brell::RenderPipelineLayout* pipelineLayout) override;
    void setComputePushConstants(uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size) override;
    void setComputeDescriptorSet(brell::RenderDescriptorSet* descriptorSet, uint32_t setIndex) override;
    void setGraphicsPipelineLayout(const brell::RenderPipelineLayout* pipelineLayout) override;
    void setGraphicsPushConstants(uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size) override;
    void setGraphicsDescriptorSet(brell::RenderDescriptorSet* descriptorSet, uint32_t setIndex) override;
    void setGraphicsRootDescriptor(brell::RenderBufferReference bufferReference,
                                   uint32_t rootDescriptorIndex) override;
    void setRaytracingPipelineLayout(const brell::RenderPipelineLayout* pipelineLayout) override;
    void setRaytracingPushConstants(uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size) override;
    void setRaytracingDescriptorSet(brell::RenderDescriptorSet* descriptorSet, uint32_t setIndex) override;
    void setIndexBuffer(const brell::RenderIndexBufferView* view) override;
    void setVertexBuffers(uint32_t startSlot, const brell::RenderVertexBufferView* views, uint32_t viewCount,
                          const brell::RenderInputSlot* inputSlots) override;
    void setViewports(const brell::RenderViewport* viewports, uint32_t count) override;
    void setScissors(const brell::RenderRect* scissorRects, uint32_t count) override;
    void setFramebuffer(const brell::RenderFramebuffer* framebuffer) override;
    void setDepthBias(float depthBias, float depthBiasClamp, float slopeScaledDepthBias) override;
    void clearColor(uint32_t attachmentIndex, brell::RenderColor colorValue, const brell::RenderRect* clearRects,
                    uint32_t clearRectsCount) override;
    void clearDepth(bool clearDepth, bool clearStencil, float depthValue, uint32_t stencilValue,
                    const brell::RenderRect* clearRects, uint32_t clearRectsCount) override;
    void copyBufferRegion(brell::RenderBufferReference dstBuffer, brell::RenderBufferReference srcBuffer,
                          uint64_t size) override;
    void copyTextureRegion(const brell::RenderTextureCopyLocation& dstLocation,
                           const brell::RenderTextureCopyLocation& srcLocation, uint32_t dstX, uint32_t dstY,
                           uint32_t dstZ, const brell::RenderBox* srcBox) override;
    void copyBuffer(const brell::RenderBuffer* dstBuffer, const brell::RenderBuffer* srcBuffer) override;
    void copyTexture(const brell::RenderTexture* dstTexture, const brell::RenderTexture* srcTexture) override;
    void resolveTexture(const brell::RenderTexture* dstTexture, const brell::RenderTexture* srcTexture) override;
    void resolveTextureRegion(const brell::RenderTexture* dstTexture, uint32_t dstX, uint32_t dstY,
                              const brell::RenderTexture* srcTexture, const brell::RenderRect* srcRect,
                              brell::RenderResolveMode resolveMode) override;
    void buildBottomLevelAS(const brell::RenderAccelerationStructure* dstAccelerationStructure,
                            brell::RenderBufferReference scratchBuffer,
                            const brell::RenderBottomLevelASBuildInfo& buildInfo) override;
    void buildTopLevelAS(const brell::RenderAccelerationStructure* dstAccelerationStructure,
                         brell::RenderBufferReference scratchBuffer, brell::RenderBufferReference instancesBuffer,
                         const brell::RenderTopLevelASBuildInfo& buildInfo) override;
    void discardTexture(const brell::RenderTexture* texture) override;
    void resetQueryPool(const brell::RenderQueryPool* queryPool, uint32_t queryFirstIndex,
                        uint32_t queryCount) override;
    void writeTimestamp(const brell::RenderQueryPool* queryPool, uint32_t queryIndex) override;

    RecordingDevice* device;

private:
    RecordedCommand& record(Command command);
    void recordPushConstants(Command command, const brell::RenderPipelineLayout* layout, uint32_t rangeIndex,
                             const void* data, uint32_t offset, uint32_t size);

    // Commands past size_ are spares kept for their storage.
    std::vector<RecordedCommand> commands_;
    size_t size_ = 0;
    bool open_ = false;
    const brell::RenderPipelineLayout* computeLayout_ = nullptr;
    const brell::RenderPipelineLayout* graphicsLayout_ = nullptr;
    const brell::RenderPipelineLayout* raytracingLayout_ = nullptr;
};

struct Submission {
    std::vector<const brell::RenderCommandList*> commandLists;
    std::vector<brell::RenderCommandSemaphore*> waitSemaphores;
    std::vector<brell::RenderCommandSemaphore*> signalSemaphores;
    brell::RenderCommandFence* signalFence = nullptr;
};

class RecordingCommandQueue final : public brell::RenderCommandQueue {
public:
    RecordingCommandQueue(RecordingDevice* device, brell::RenderCommandListType type);
    ~RecordingCommandQueue() override;

    std::unique_ptr<brell::RenderCommandList> createCommandList() override;
    // Swap chains are not recorded: always null.
    std::unique_ptr<brell::RenderSwapChain> createSwapChain(const brell::RenderSwapChainDesc&) override {
        return nullptr;
    }
    void executeCommandLists(const brell::RenderCommandList* const* commandLists, uint32_t commandListCount,
                             brell::RenderCommandSemaphore* const* waitSemaphores, uint32_t waitSemaphoreCount,
                             brell::RenderCommandSemaphore* const* signalSemaphores, uint32_t signalSemaphoreCount,
                             brell::RenderCommandFence* signalFence) override;
    void waitForCommandFence(brell::RenderCommandFence* fence) override { fenceWaits.push_back(fence); }

    RecordingDevice* device;
    brell::RenderCommandListType type;
    std::vector<Submission> submissions;
    std::vector<brell::RenderCommandFence*> fenceWaits;
};

class RecordingDevice final : public brell::RenderDevice {
public:
    RecordingDevice();
    ~RecordingDevice() override;

    std::unique_ptr<brell::RenderDescriptorSet> createDescriptorSet(const brell::RenderDescriptorSetDesc& desc) override;
    std::unique_ptr<brell::RenderShader> createShader(const void* data, uint64_t size, const char* entryPointName,
                                                      brell::RenderShaderFormat format) override;
    std::unique_ptr<brell::RenderSampler> createSampler(const brell::RenderSamplerDesc& desc) override;
    std::unique_ptr<brell::RenderPipeline> createComputePipeline(const brell::RenderComputePipelineDesc& desc) override;
    std::unique_ptr<brell::RenderPipeline> createGraphicsPipeline(
        const brell::RenderGraphicsPipelineDesc& desc) override;
    std::unique_ptr<brell::RenderPipeline> createRaytracingPipeline(const brell::RenderRaytracingPipelineDesc& desc,
                                                                    const brell::RenderPipeline*) override;
    std::unique_ptr<brell::RenderCommandQueue> createCommandQueue(brell::RenderCommandListType type) override;
    std::unique_ptr<brell::RenderBuffer> createBuffer(const brell::RenderBufferDesc& desc) override;
    std::unique_ptr<brell::RenderTexture> createTexture(const brell::RenderTextureDesc& desc) override;
    std::unique_ptr<brell::RenderAccelerationStructure> createAccelerationStructure(
        const brell::RenderAccelerationStructureDesc& desc) override;
    std::unique_ptr<brell::RenderPool> createPool(const brell::RenderPoolDesc& desc) override;
    std::unique_ptr<brell::RenderPipelineLayout> createPipelineLayout(
        const brell::RenderPipelineLayoutDesc& desc) override;
    std::unique_ptr<brell::RenderCommandFence> createCommandFence() override;
    std::unique_ptr<brell::RenderCommandSemaphore> createCommandSemaphore() override;
    std::unique_ptr<brell::RenderFramebuffer> createFramebuffer(const brell::RenderFramebufferDesc& desc) override;
    std::unique_ptr<brell::RenderQueryPool> createQueryPool(uint32_t queryCount) override;
    // Sizes are left as they are: nothing is ever built.
    void getBottomLevelASBuildSizes(brell::RenderBottomLevelASBuildInfo&, const brell::RenderBottomLevelASMesh*,
                                    uint32_t, bool, bool) override {}
    void getTopLevelASBuildSizes(brell::RenderTopLevelASBuildInfo&, const brell::RenderTopLevelASInstance*, uint32_t,
                                 bool, bool) override {}
    void getShaderBindingTableInfo(brell::RenderShaderBindingTableInfo&, const brell::RenderShaderBindingGroups&,
                                   const brell::RenderPipeline*, brell::RenderDescriptorSet* const*,
                                   uint32_t) override {}
    const brell::RenderDeviceCapabilities& getCapabilities() const override { return capabilities; }
    const brell::RenderDeviceDescription& getDescription() const override { return description; }
    brell::RenderSampleCounts getSampleCounts(brell::RenderFormat) const override { return sampleCounts; }

    // What the device reports; a test may change them before use.
    brell::RenderDeviceCapabilities capabilities;
    brell::RenderDeviceDescription description;
    brell::RenderSampleCounts sampleCounts = brell::RenderSampleCount::COUNT_1;

    // The objects alive, in the order they were made.
    std::vector<RecordingBuffer*> buffers;
    std::vector<RecordingTexture*> textures;
    std::vector<RecordingDescriptorSet*> descriptorSets;
    std::vector<RecordingFramebuffer*> framebuffers;
    std::vector<RecordingPipelineLayout*> pipelineLayouts;
    std::vector<RecordingPipeline*> pipelines;
    std::vector<RecordingCommandQueue*> commandQueues;
    std::vector<RecordingCommandList*> commandLists;

    // Guards `pipelines` and `made.pipelines`.
    std::mutex pipelineMutex;

    // Maps of GPU-local buffers, which give null.
    uint32_t failedMaps = 0;

    // How many of each were ever made, the destroyed ones included.
    struct Counts {
        uint32_t buffers = 0;
        uint32_t textures = 0;
        uint32_t descriptorSets = 0;
        uint32_t framebuffers = 0;
        uint32_t pipelineLayouts = 0;
        uint32_t pipelines = 0;
    } made;
};

// An interface that makes no device and asks for SPIR-V: what the shader library needs to make its
// pipelines on a recording device.
class SpirvRenderInterface final : public brell::RenderInterface {
public:
    std::unique_ptr<brell::RenderDevice> createDevice(const std::string&) override { return nullptr; }
    const std::vector<std::string>& getDeviceNames() const override { return names; }
    const brell::RenderInterfaceCapabilities& getCapabilities() const override { return capabilities; }

    std::vector<std::string> names;
    brell::RenderInterfaceCapabilities capabilities{brell::RenderShaderFormat::SPIRV};
};

}  // namespace testsupport
