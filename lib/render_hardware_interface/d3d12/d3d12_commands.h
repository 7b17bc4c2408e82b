/*
 * Ties recording, submission and presentation together around a command queue: the queue, built on
 * a device, creates lists and swap chains, and both keep a plain pointer back to it. A list
 * remembers what is bound while it records, such as framebuffer, layouts, pipeline and topology,
 * so later calls can build on earlier ones. Framebuffers hold ready CPU descriptor handles, and
 * query pools pair a query heap with a readback buffer. The back pointers own nothing, so a device
 * or queue has to outlive what was made from it.
 */
#pragma once

// Recording and submission: command lists, the queue that makes and runs them, the swap chain it
// presents through, framebuffers of render-target and depth-stencil descriptors, and timestamp queries.

#include <memory>
#include <vector>

#include "brell/render_interface.h"
#include "d3d12_native.h"
#include "d3d12_resources.h"

namespace brell {

class D3D12Device;
class D3D12CommandQueue;
class D3D12Framebuffer;
class D3D12GraphicsPipeline;
class D3D12PipelineLayout;
class D3D12Texture;

// A D3D12 list holds no references to the resources it names, so buffers, textures and
// acceleration structures have to stay alive until the GPU has finished the recorded work.
class D3D12CommandList : public RenderCommandList {
public:
    explicit D3D12CommandList(D3D12CommandQueue* queue);
    ~D3D12CommandList() override;

    void begin() override;
    void end() override;
    void barriers(RenderBarrierStages stages, const RenderBufferBarrier* bufferBarriers, uint32_t bufferBarriersCount,
                  const RenderTextureBarrier* textureBarriers, uint32_t textureBarriersCount) override;
    void dispatch(uint32_t threadGroupCountX, uint32_t threadGroupCountY, uint32_t threadGroupCountZ) override;
    void traceRays(uint32_t width, uint32_t height, uint32_t depth, RenderBufferReference shaderBindingTable,
                   const RenderShaderBindingGroupsInfo& shaderBindingGroupsInfo) override;
    void drawInstanced(uint32_t vertexCountPerInstance, uint32_t instanceCount, uint32_t startVertexLocation,
                       uint32_t startInstanceLocation) override;
    void drawIndexedInstanced(uint32_t indexCountPerInstance, uint32_t instanceCount, uint32_t startIndexLocation,
                              int32_t baseVertexLocation, uint32_t startInstanceLocation) override;
    void setPipeline(const RenderPipeline* pipeline) override;
    void setComputePipelineLayout(const RenderPipelineLayout* pipelineLayout) override;
    void setComputePushConstants(uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size) override;
    void setComputeDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) override;
    void setGraphicsPipelineLayout(const RenderPipelineLayout* pipelineLayout) override;
    void setGraphicsPushConstants(uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size) override;
    void setGraphicsDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) override;
    // A D3D12 root descriptor is a bare GPU address stored in the root arguments: it takes no heap
    // position and carries no size to bound shader reads.
    void setGraphicsRootDescriptor(RenderBufferReference bufferReference, uint32_t rootDescriptorIndex) override;
    // Direct3D 12 dispatches rays with the compute root signature, so compute and ray-tracing
    // bindings displace one another; the class accordingly has a compute and a graphics layout
    // field and none for ray tracing.
    void setRaytracingPipelineLayout(const RenderPipelineLayout* pipelineLayout) override;
    void setRaytracingPushConstants(uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size) override;
    void setRaytracingDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) override;
    void setIndexBuffer(const RenderIndexBufferView* view) override;
    void setVertexBuffers(uint32_t startSlot, const RenderVertexBufferView* views, uint32_t viewCount,
                          const RenderInputSlot* inputSlots) override;
    void setViewports(const RenderViewport* viewports, uint32_t count) override;
    void setScissors(const RenderRect* scissorRects, uint32_t count) override;
    void setFramebuffer(const RenderFramebuffer* framebuffer) override;
    void setDepthBias(float depthBias, float depthBiasClamp, float slopeScaledDepthBias) override;
    void clearColor(uint32_t attachmentIndex, RenderColor colorValue, const RenderRect* clearRects,
                    uint32_t clearRectsCount) override;
    void clearDepth(bool clearDepth, bool clearStencil, float depthValue, uint32_t stencilValue,
                    const RenderRect* clearRects, uint32_t clearRectsCount) override;
    void copyBufferRegion(RenderBufferReference dstBuffer, RenderBufferReference srcBuffer, uint64_t size) override;
    void copyTextureRegion(const RenderTextureCopyLocation& dstLocation, const RenderTextureCopyLocation& srcLocation,
                           uint32_t dstX, uint32_t dstY, uint32_t dstZ, const RenderBox* srcBox) override;
    void copyBuffer(const RenderBuffer* dstBuffer, const RenderBuffer* srcBuffer) override;
    void copyTexture(const RenderTexture* dstTexture, const RenderTexture* srcTexture) override;
    void resolveTexture(const RenderTexture* dstTexture, const RenderTexture* srcTexture) override;
    void resolveTextureRegion(const RenderTexture* dstTexture, uint32_t dstX, uint32_t dstY,
                              const RenderTexture* srcTexture, const RenderRect* srcRect,
                              RenderResolveMode resolveMode) override;
    void buildBottomLevelAS(const RenderAccelerationStructure* dstAccelerationStructure,
                            RenderBufferReference scratchBuffer, const RenderBottomLevelASBuildInfo& buildInfo) override;
    // D3D12 reads the instances from GPU memory when the build runs, not while it is recorded, so
    // their contents must not change in between.
    void buildTopLevelAS(const RenderAccelerationStructure* dstAccelerationStructure, RenderBufferReference scratchBuffer,
                         RenderBufferReference instancesBuffer, const RenderTopLevelASBuildInfo& buildInfo) override;
    void discardTexture(const RenderTexture* texture) override;
    void resetQueryPool(const RenderQueryPool* queryPool, uint32_t queryFirstIndex, uint32_t queryCount) override;
    void writeTimestamp(const RenderQueryPool* queryPool, uint32_t queryIndex) override;

    // Binds the device's shader-visible heaps once per recording; the inspector's overlay needs them too.
    void setDescriptorHeaps();

    ComRef<ID3D12GraphicsCommandList> d3d;
    ComRef<ID3D12GraphicsCommandList1> d3d1;  // sample positions, region resolves
    ComRef<ID3D12GraphicsCommandList4> d3d4;  // ray tracing
    // Holds the memory of the recorded commands; D3D12 allows its reset only once the GPU has
    // finished executing them.
    ComRef<ID3D12CommandAllocator> allocator;
    D3D12CommandQueue* queue = nullptr;
    const D3D12Framebuffer* framebuffer = nullptr;
    bool samplePositionsApplied = false;
    const D3D12PipelineLayout* computeLayout = nullptr;
    const D3D12PipelineLayout* graphicsLayout = nullptr;
    const D3D12GraphicsPipeline* graphicsPipeline = nullptr;
    // Resetting a D3D12 list unbinds its heaps, so a true value carried over from an earlier
    // recording would suppress a bind that is needed.
    bool descriptorHeapsSet = false;
    uint32_t currentTopology = 0;
    // D3D12 keeps the stencil reference on the list rather than in the pipeline state, and 0 is
    // its value on a fresh list.
    uint32_t currentStencilReference = 0;
    bool samplePositionsSet = false;

private:
    void applySamplePositions(const D3D12Texture* texture);
    void applySamplePositionsIfNeeded();
    void resetSamplePositions();
    void preDraw();
    // Compute and graphics root arguments are separate in D3D12, so a set has to be bound on the
    // side that the next dispatch or draw reads; compute selects it.
    void bindDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex, const D3D12PipelineLayout* layout,
                           bool compute);
    void pushConstants(const D3D12PipelineLayout* layout, uint32_t rangeIndex, const void* data, uint32_t offset,
                       uint32_t size, bool compute);
    void buildAccelerationStructure(const RenderAccelerationStructure* destination, RenderBufferReference scratch,
                                    const D3D12_BUILD_RAYTRACING_ACCELERATION_STRUCTURE_INPUTS& inputs);
};

class D3D12CommandQueue : public RenderCommandQueue {
public:
    D3D12CommandQueue(D3D12Device* device, RenderCommandListType type);
    std::unique_ptr<RenderCommandList> createCommandList() override;
    std::unique_ptr<RenderSwapChain> createSwapChain(const RenderSwapChainDesc& desc) override;
    // A D3D12 queue handles waits, executions and signals in the order they are issued, so waits
    // belong before the lists and signals after them.
    void executeCommandLists(const RenderCommandList* const* commandLists, uint32_t commandListCount,
                             RenderCommandSemaphore* const* waitSemaphores, uint32_t waitSemaphoreCount,
                             RenderCommandSemaphore* const* signalSemaphores, uint32_t signalSemaphoreCount,
                             RenderCommandFence* signalFence) override;
    void waitForCommandFence(RenderCommandFence* fence) override;

    ComRef<ID3D12CommandQueue> d3d;  // null for an unknown type
    D3D12Device* device = nullptr;
    // D3D12 runs a list only on a queue of the same type, so a list must match the queue it is
    // submitted to.
    RenderCommandListType type = RenderCommandListType::UNKNOWN;
};

class D3D12SwapChain : public RenderSwapChain {
public:
    D3D12SwapChain(D3D12CommandQueue* queue, const RenderSwapChainDesc& desc);
    ~D3D12SwapChain() override;
    bool present(uint32_t textureIndex, RenderCommandSemaphore** waitSemaphores, uint32_t waitSemaphoreCount) override;
    void waitForPresent() override;
    bool waitForPresentId(uint64_t timeout) override;
    bool resize() override;
    bool needsResize() const override;
    // Storing the flag is enough: the sync interval is an argument of the DXGI present call, so
    // the chain need not be rebuilt. presentParameters turns true into interval 1, or 0 when
    // present waits do the pacing.
    void setVsyncEnabled(bool vsyncEnabled) override { this->vsyncEnabled = vsyncEnabled; }
    bool isVsyncEnabled() const override { return vsyncEnabled; }
    uint32_t getWidth() const override { return width; }
    uint32_t getHeight() const override { return height; }
    // The index is not checked, so it must be below the size of textures; the swap chain keeps
    // ownership of the result.
    RenderTexture* getTexture(uint32_t textureIndex) override { return textures[textureIndex].get(); }
    uint32_t getTextureCount() const override { return textureCount; }
    bool acquireTexture(RenderCommandSemaphore* signalSemaphore, uint32_t* textureIndex) override;
    RenderWindow getWindow() const override { return renderWindow; }
    bool isEmpty() const override;
    uint32_t getRefreshRate() const override { return 0; }
    // Only the thread that made a Win32 window can destroy it, and the program's never does first.
    bool isWindowLost() const override { return false; }

    RenderWindow renderWindow;
    RenderFormat format = RenderFormat::UNKNOWN;
    uint32_t textureCount = 0;
    bool presentWaitEnabled = false;
    uint32_t maxFrameLatency = 1;
    ComRef<IDXGISwapChain3> swapChain;
    // DXGI hands out this handle for chains created with the frame-latency waitable flag, which
    // swapChainFlags includes in every result; whoever asks for the handle has to close it.
    HANDLE waitableObject = nullptr;
    D3D12CommandQueue* queue = nullptr;
    std::vector<std::unique_ptr<D3D12Texture>> textures;
    DXGI_FORMAT dxgiFormat = DXGI_FORMAT_UNKNOWN;
    uint32_t width = 0;
    uint32_t height = 0;
    bool vsyncEnabled = true;
    // DXGI requires ResizeBuffers to be given the tearing and waitable flags the chain was created
    // with. presentParameters also tests the tearing bit before asking for a tearing present.
    uint32_t flags = 0;

private:
    HWND window() const;
    bool clientSize(uint32_t& clientWidth, uint32_t& clientHeight) const;
    // Takes the chain's buffers into the texture objects, in the present state.
    bool acquireBuffers();
    // ResizeBuffers fails while any reference to a back buffer remains, so the textures have to
    // let go of them first.
    void releaseBuffers();
};

class D3D12Framebuffer : public RenderFramebuffer {
public:
    D3D12Framebuffer(D3D12Device* device, const RenderFramebufferDesc& desc);
    ~D3D12Framebuffer() override;
    uint32_t getWidth() const override { return width; }
    uint32_t getHeight() const override { return height; }

    D3D12Device* device = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<const D3D12Texture*> colorTargets;
    std::vector<D3D12_CPU_DESCRIPTOR_HANDLE> colorHandles;
    std::vector<uint32_t> colorHandleIndices;
    const D3D12Texture* depthTarget = nullptr;
    D3D12_CPU_DESCRIPTOR_HANDLE depthHandle{};
    // Starts at the value of DescriptorRuns::NoRun, since 0 is a valid heap position and could not
    // mean that no depth descriptor is held.
    uint32_t depthHandleIndex = 0xFFFFFFFFu;
};

class D3D12QueryPool : public RenderQueryPool {
public:
    D3D12QueryPool(D3D12Device* device, uint32_t queryCount);
    void queryResults() override;
    const uint64_t* getResults() const override { return results.data(); }
    uint32_t getCount() const override { return uint32_t(results.size()); }

    D3D12Device* device = nullptr;
    ComRef<ID3D12QueryHeap> queryHeap;
    // The CPU cannot read a D3D12 query heap directly: results are resolved into a buffer first, 8
    // bytes per timestamp, and a readback buffer can be mapped.
    std::unique_ptr<RenderBuffer> readbackBuffer;
    std::vector<uint64_t> results;
};

}  // namespace brell
