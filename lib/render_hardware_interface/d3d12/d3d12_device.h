/*
 * Declares the objects that own the back end's shared state. Control runs from the interface,
 * which holds the factory, to a device that keeps a raw pointer back to it, and from there to
 * objects holding a raw pointer to the device; lifetimes must therefore nest in that order.
 * Members are public because other back-end classes reach the native device, heaps and allocator
 * directly. The two synchronisation classes differ in their starting state: a new fence is
 * unsignalled, a new semaphore has already reached its value.
 */
#pragma once

// The Direct3D 12 back end's entry objects: the interface (the DXGI factory and the usable adapters) and
// the device (the chosen adapter, its capabilities and the factory of every other back-end object).

#include <memory>
#include <string>
#include <vector>

#include "brell/render_interface.h"
#include "d3d12_memory.h"
#include "d3d12_native.h"

namespace brell {

// Forward declarations suffice for the unique_ptr members below because the device's destructor is
// defined in the source file, where both types are complete.
class D3D12DescriptorHeapAllocator;
class D3D12Pool;

class D3D12Interface : public RenderInterface {
public:
    D3D12Interface();
    ~D3D12Interface() override;
    std::unique_ptr<RenderDevice> createDevice(const std::string& preferredDeviceName) override;
    const std::vector<std::string>& getDeviceNames() const override { return deviceNames; }
    const RenderInterfaceCapabilities& getCapabilities() const override { return capabilities; }

    // Null after a failed construction; createD3D12Interface then discards the object.
    ComRef<IDXGIFactory4> dxgiFactory;
    RenderInterfaceCapabilities capabilities;
    // Filled once in the constructor, in DXGI enumeration order, as UTF-8. Adapters plugged in
    // later do not appear.
    std::vector<std::string> deviceNames;
    // True only if DXGI confirmed that presents may tear, which a swap chain needs to know before
    // it uses the tearing flags.
    bool tearingSupported = false;
};

class D3D12Device : public RenderDevice {
public:
    // Can finish without a usable device; test d3d before using anything else.
    D3D12Device(D3D12Interface* renderInterface, const std::string& preferredDeviceName);
    ~D3D12Device() override;
    // Objects made by the device store its address, so it must not be copied. Deleting the copies
    // also removes the implicit moves.
    D3D12Device(const D3D12Device&) = delete;
    D3D12Device& operator=(const D3D12Device&) = delete;

    std::unique_ptr<RenderDescriptorSet> createDescriptorSet(const RenderDescriptorSetDesc& desc) override;
    std::unique_ptr<RenderShader> createShader(const void* data, uint64_t size, const char* entryPointName,
                                               RenderShaderFormat format) override;
    std::unique_ptr<RenderSampler> createSampler(const RenderSamplerDesc& desc) override;
    std::unique_ptr<RenderPipeline> createComputePipeline(const RenderComputePipelineDesc& desc) override;
    std::unique_ptr<RenderPipeline> createGraphicsPipeline(const RenderGraphicsPipelineDesc& desc) override;
    std::unique_ptr<RenderPipeline> createRaytracingPipeline(const RenderRaytracingPipelineDesc& desc,
                                                             const RenderPipeline* previousPipeline) override;
    std::unique_ptr<RenderCommandQueue> createCommandQueue(RenderCommandListType type) override;
    std::unique_ptr<RenderBuffer> createBuffer(const RenderBufferDesc& desc) override;
    std::unique_ptr<RenderTexture> createTexture(const RenderTextureDesc& desc) override;
    std::unique_ptr<RenderAccelerationStructure> createAccelerationStructure(
        const RenderAccelerationStructureDesc& desc) override;
    std::unique_ptr<RenderPool> createPool(const RenderPoolDesc& desc) override;
    std::unique_ptr<RenderPipelineLayout> createPipelineLayout(const RenderPipelineLayoutDesc& desc) override;
    std::unique_ptr<RenderCommandFence> createCommandFence() override;
    std::unique_ptr<RenderCommandSemaphore> createCommandSemaphore() override;
    std::unique_ptr<RenderFramebuffer> createFramebuffer(const RenderFramebufferDesc& desc) override;
    std::unique_ptr<RenderQueryPool> createQueryPool(uint32_t queryCount) override;
    void getBottomLevelASBuildSizes(RenderBottomLevelASBuildInfo& buildInfo, const RenderBottomLevelASMesh* meshes,
                                    uint32_t meshCount, bool preferFastBuild, bool preferFastTrace) override;
    void getTopLevelASBuildSizes(RenderTopLevelASBuildInfo& buildInfo, const RenderTopLevelASInstance* instances,
                                 uint32_t instanceCount, bool preferFastBuild, bool preferFastTrace) override;
    void getShaderBindingTableInfo(RenderShaderBindingTableInfo& tableInfo, const RenderShaderBindingGroups& groups,
                                   const RenderPipeline* pipeline, RenderDescriptorSet* const* descriptorSets,
                                   uint32_t descriptorSetCount) override;
    const RenderDeviceCapabilities& getCapabilities() const override { return capabilities; }
    const RenderDeviceDescription& getDescription() const override { return description; }
    RenderSampleCounts getSampleCounts(RenderFormat format) const override;

    // Stays null when no adapter was accepted, and then the allocator, heaps and pool are null
    // too.
    ComRef<ID3D12Device8> d3d;
    D3D12Interface* renderInterface = nullptr;
    ComRef<IDXGIAdapter1> adapter;
    std::unique_ptr<D3D12MemoryAllocator> allocator;
    // The raw D3D_SHADER_MODEL value, with the major version in the high four bits and the minor
    // in the low: 0x60 is 6.0.
    uint32_t shaderModel = 0;
    // Both empty layouts are null unless capabilities.raytracing is set.
    std::unique_ptr<RenderPipelineLayout> emptyGlobalRaytracingLayout;
    std::unique_ptr<RenderPipelineLayout> emptyLocalRaytracingLayout;
    std::unique_ptr<D3D12DescriptorHeapAllocator> viewHeapAllocator;
    std::unique_ptr<D3D12DescriptorHeapAllocator> samplerHeapAllocator;
    // Target descriptors are used from the CPU side when recording and are never visible to
    // shaders, so they have heaps apart from the two above.
    std::unique_ptr<D3D12DescriptorHeapAllocator> colorTargetHeapAllocator;
    std::unique_ptr<D3D12DescriptorHeapAllocator> depthTargetHeapAllocator;
    // Exists exactly when useUmaUploadPool is true and the device objects were created;
    // createBuffer relies on that pairing.
    std::unique_ptr<D3D12Pool> umaUploadPool;
    RenderDeviceCapabilities capabilities;
    RenderDeviceDescription description;
    // Ticks per second. The default of 1 keeps a division by it defined when the frequency
    // couldn't be read.
    uint64_t timestampFrequency = 1;
    // Set only if the architecture query succeeded and reported unified memory; a failed query
    // counts as separate memory.
    bool useUmaUploadPool = false;

private:
    // Fills d3d, adapter, shaderModel, description and capabilities. Must run before
    // createDeviceObjects.
    void chooseAdapter(const std::string& preferredDeviceName);
    void createDeviceObjects();
};

// A fence for the CPU to wait on: the fence and the event its completion sets.
class D3D12CommandFence : public RenderCommandFence {
public:
    explicit D3D12CommandFence(D3D12Device* device);
    ~D3D12CommandFence() override;

    D3D12Device* device;
    ComRef<ID3D12Fence> d3d;
    // Owned by this object and closed in its destructor; null if the fence couldn't be created.
    HANDLE fenceEvent = nullptr;
    // One above the fence's initial 0, because a value already reached would let a wait through at
    // once.
    uint64_t fenceValue = 1;
};

// A fence that orders queues against each other.
class D3D12CommandSemaphore : public RenderCommandSemaphore {
public:
    explicit D3D12CommandSemaphore(D3D12Device* device);

    D3D12Device* device;
    ComRef<ID3D12Fence> d3d;
    uint64_t semaphoreValue = 1;
};

// d3d12.dll's root-signature serialiser, or null when the library is missing.
PFN_D3D12_SERIALIZE_ROOT_SIGNATURE d3d12SerializeRootSignature();

// Device-removed diagnostics: once per process, after a native call failed with `result`.
void reportDeviceRemoved(const D3D12Device* device, const char* operation, uint32_t result);

}  // namespace brell
