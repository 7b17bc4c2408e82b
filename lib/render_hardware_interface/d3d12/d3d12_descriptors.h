#pragma once

// The device-wide descriptor heaps and the descriptor sets placed in them.

#include <mutex>

#include "brell/render_interface.h"
#include "d3d12_descriptor_runs.h"
#include "d3d12_native.h"

namespace brell {

class D3D12Device;

// One descriptor heap handing out contiguous runs of positions.
class D3D12DescriptorHeapAllocator {
public:
    static constexpr uint32_t NoRun = DescriptorRuns::NoRun;

    D3D12DescriptorHeapAllocator(D3D12Device* device, uint32_t capacity, D3D12_DESCRIPTOR_HEAP_TYPE heapType);

    // The first position of a free run of `count`, or NoRun. Safe from any thread.
    uint32_t allocate(uint32_t count);
    void free(uint32_t offset, uint32_t count);

    D3D12_CPU_DESCRIPTOR_HANDLE getCPUHandleAt(uint32_t position) const {
        return {static_cast<SIZE_T>(cpuStart + uint64_t(position) * increment)};
    }
    D3D12_GPU_DESCRIPTOR_HANDLE getGPUHandleAt(uint32_t position) const {
        return {gpuStart + uint64_t(position) * increment};
    }
    uint32_t freeCount() const;

    ComRef<ID3D12DescriptorHeap> heap;
    uint32_t capacity = 0;
    D3D12Device* device = nullptr;
    uint64_t cpuStart = 0;
    uint64_t gpuStart = 0;  // 0 for heaps the shaders do not see
    uint32_t increment = 0;

private:
    // Guards the free runs; held for the whole of each allocate and free.
    mutable std::mutex runsMutex_;
    DescriptorRuns runs_;
};

// A run in a heap: first position and count; count 0 is none.
struct D3D12DescriptorRun {
    uint32_t offset = 0;
    uint32_t count = 0;
};

// The prepared sampler state a descriptor set copies into its sampler run, and what a layout needs to
// bake it in as a static sampler.
class D3D12Sampler : public RenderSampler {
public:
    D3D12Sampler(D3D12Device* device, const RenderSamplerDesc& desc);

    D3D12_SAMPLER_DESC samplerDesc{};
    D3D12Device* device = nullptr;
    RenderBorderColor borderColor = RenderBorderColor::UNKNOWN;
    RenderShaderVisibility shaderVisibility = RenderShaderVisibility::ALL;
};

class D3D12DescriptorSet : public RenderDescriptorSet {
public:
    D3D12DescriptorSet(D3D12Device* device, const RenderDescriptorSetDesc& desc);
    ~D3D12DescriptorSet() override;
    D3D12DescriptorSet(const D3D12DescriptorSet&) = delete;
    D3D12DescriptorSet& operator=(const D3D12DescriptorSet&) = delete;

    void setBuffer(uint32_t descriptorIndex, const RenderBuffer* buffer, uint64_t bufferSize,
                   const RenderBufferStructuredView* bufferStructuredView,
                   const RenderBufferFormattedView* bufferFormattedView) override;
    void setTexture(uint32_t descriptorIndex, const RenderTexture* texture, RenderTextureLayout textureLayout,
                    const RenderTextureView* textureView) override;
    void setSampler(uint32_t descriptorIndex, const RenderSampler* sampler) override;
    void setAccelerationStructure(uint32_t descriptorIndex,
                                  const RenderAccelerationStructure* accelerationStructure) override;

    D3D12Device* device = nullptr;
    D3D12DescriptorRun viewAllocation;
    D3D12DescriptorRun samplerAllocation;
    DescriptorSetLayout layout;

private:
    // The heap handle of a descriptor index, or none when the index reaches no position of this set
    // (out of its slots, or the set got no run): such writes are dropped.
    std::optional<std::pair<RenderDescriptorRangeType, D3D12_CPU_DESCRIPTOR_HANDLE>> place(uint32_t descriptorIndex) const;
};

}  // namespace brell
