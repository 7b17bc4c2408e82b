/*
 * Hands out positions in descriptor heaps and writes descriptors into them. An allocator owns one
 * D3D12 heap plus the record of its free runs, under a lock; a set reserves up to one run in the
 * device's view heap and one in its sampler heap when it is built, and returns them when it is
 * destroyed. Writes go through place, which turns a descriptor index into a type and CPU handle,
 * or into nothing when the set has no such position. The setters then use the type to choose a
 * view description or to drop the write.
 */
#include "d3d12_descriptors.h"

#include <cstdio>

#include "d3d12_device.h"
#include "d3d12_resources.h"

namespace brell {

D3D12DescriptorHeapAllocator::D3D12DescriptorHeapAllocator(D3D12Device* device, uint32_t capacity,
                                                           D3D12_DESCRIPTOR_HEAP_TYPE heapType)
    : capacity(capacity), device(device) {
    // The step between descriptors differs by GPU and heap type, so it has to be asked for and
    // cannot be a constant.
    increment = device->d3d->GetDescriptorHandleIncrementSize(heapType);
    // D3D12 refuses the shader-visible flag on render-target and depth-stencil heaps, so those are
    // created without it and get no GPU start address.
    const bool shaderVisible = heapType == D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV || heapType == D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER;
    D3D12_DESCRIPTOR_HEAP_DESC desc{};
    desc.Type = heapType;
    desc.NumDescriptors = capacity;
    desc.Flags = shaderVisible ? D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE : D3D12_DESCRIPTOR_HEAP_FLAG_NONE;
    const HRESULT result = device->d3d->CreateDescriptorHeap(&desc, IID_ID3D12DescriptorHeap, heap.out());
    if (FAILED(result)) {
        // No free run is recorded: every allocation fails from now on.
        printCallFailure("CreateDescriptorHeap", result);
        return;
    }
    // mingw-w64 declares methods that return a record in the form that returns it through a pointer, which
    // is how the system's own compiler passes it.
    D3D12_CPU_DESCRIPTOR_HANDLE cpu{};
    cpuStart = heap->GetCPUDescriptorHandleForHeapStart(&cpu)->ptr;
    if (shaderVisible) {
        D3D12_GPU_DESCRIPTOR_HANDLE gpu{};
        gpuStart = heap->GetGPUDescriptorHandleForHeapStart(&gpu)->ptr;
    }
    // Comes last so that positions are handed out only once the heap exists. This is a move
    // assignment, and moving the maps keeps the iterators stored in the runs valid, which copying
    // would not; a DescriptorRuns must therefore not be copied.
    runs_ = DescriptorRuns(capacity);
}

uint32_t D3D12DescriptorHeapAllocator::allocate(uint32_t count) {
    // DescriptorRuns changes two maps and a count per call and has no lock of its own, so
    // concurrent creation or destruction of sets would corrupt it without this one.
    std::lock_guard lock(runsMutex_);
    return runs_.allocate(count);
}

void D3D12DescriptorHeapAllocator::free(uint32_t offset, uint32_t count) {
    std::lock_guard lock(runsMutex_);
    runs_.free(offset, count);
}

uint32_t D3D12DescriptorHeapAllocator::freeCount() const {
    // Other threads may allocate right after this read, and the free positions may be split into
    // shorter runs, so the count is no promise that a later allocate succeeds.
    std::lock_guard lock(runsMutex_);
    return runs_.freeCount();
}

D3D12DescriptorSet::D3D12DescriptorSet(D3D12Device* device, const RenderDescriptorSetDesc& desc)
    : device(device), layout(desc) {
    constexpr const char* noSpace = "Allocator was unable to find free space for the set.";
    // A set of three textures and one non-immutable sampler asks for 3 positions here and 1 below.
    // A kind with no positions is skipped, which leaves its count at 0 for the destructor and for
    // place.
    if (layout.viewCount() > 0) {
        const uint32_t offset = device->viewHeapAllocator->allocate(layout.viewCount());
        if (offset == D3D12DescriptorHeapAllocator::NoRun) {
            std::fputs(noSpace, stderr);
            return;
        }
        viewAllocation = {offset, layout.viewCount()};
    }
    if (layout.samplerCount() > 0) {
        const uint32_t offset = device->samplerHeapAllocator->allocate(layout.samplerCount());
        if (offset == D3D12DescriptorHeapAllocator::NoRun) {
            std::fputs(noSpace, stderr);
            // The view run taken above stays with the set; its count is already stored, so the
            // destructor gives it back.
            return;
        }
        samplerAllocation = {offset, layout.samplerCount()};
    }
}

// Freed positions can go to another set at once, so the GPU must be done with work that reads this
// set before it is destroyed.
D3D12DescriptorSet::~D3D12DescriptorSet() {
    if (viewAllocation.count > 0) device->viewHeapAllocator->free(viewAllocation.offset, viewAllocation.count);
    if (samplerAllocation.count > 0) {
        device->samplerHeapAllocator->free(samplerAllocation.offset, samplerAllocation.count);
    }
}

// Resolves the index in two steps: the layout gives a type, a heap and a position inside the set's
// run, and the run's offset makes that a heap position. Position 2 of a run at offset 100 is heap
// position 102. An empty result means that the caller must write nothing.
std::optional<std::pair<RenderDescriptorRangeType, D3D12_CPU_DESCRIPTOR_HANDLE>> D3D12DescriptorSet::place(
    uint32_t descriptorIndex) const {
    const auto target = layout.target(descriptorIndex);
    if (!target) return std::nullopt;
    const bool sampler = target->heap == DescriptorHeapKind::SAMPLER;
    const D3D12DescriptorRun& run = sampler ? samplerAllocation : viewAllocation;
    // A set whose run could not be had writes nothing, rather than into positions of another set.
    if (target->position >= run.count) return std::nullopt;
    const D3D12DescriptorHeapAllocator& heap = sampler ? *device->samplerHeapAllocator : *device->viewHeapAllocator;
    return std::make_pair(target->type, heap.getCPUHandleAt(run.offset + target->position));
}

void D3D12DescriptorSet::setBuffer(uint32_t descriptorIndex, const RenderBuffer* buffer, uint64_t bufferSize,
                                   const RenderBufferStructuredView* structuredView,
                                   const RenderBufferFormattedView* formattedView) {
    const auto where = place(descriptorIndex);
    const auto* d3dBuffer = static_cast<const D3D12Buffer*>(buffer);
    // A buffer whose creation failed has no resource to describe.
    if (!where || d3dBuffer == nullptr || d3dBuffer->d3d == nullptr) return;
    ID3D12Resource* resource = d3dBuffer->d3d;
    ID3D12Device* native = device->d3d.get();
    const uint64_t size = bufferSize != 0 ? bufferSize : d3dBuffer->desc.size;
    const auto* formatted = static_cast<const D3D12BufferFormattedView*>(formattedView);
    const auto [type, handle] = *where;

    D3D12_SHADER_RESOURCE_VIEW_DESC srv{};
    srv.ViewDimension = D3D12_SRV_DIMENSION_BUFFER;
    srv.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
    D3D12_UNORDERED_ACCESS_VIEW_DESC uav{};
    uav.ViewDimension = D3D12_UAV_DIMENSION_BUFFER;
    switch (type) {
        case RenderDescriptorRangeType::CONSTANT_BUFFER: {
            // D3D12 takes constant buffer view sizes in multiples of 256 bytes, so the byte size
            // passes through a rule first.
            const D3D12_CONSTANT_BUFFER_VIEW_DESC cbv{resource->GetGPUVirtualAddress(),
                                                      static_cast<UINT>(rules::constantBufferViewSize(size))};
            native->CreateConstantBufferView(&cbv, handle);
            return;
        }
        case RenderDescriptorRangeType::FORMATTED_BUFFER:
        case RenderDescriptorRangeType::READ_WRITE_FORMATTED_BUFFER: {
            if (formatted == nullptr) return;
            const DXGI_FORMAT format = toDxgiFormat(formatted->format);
            // Rounds down to whole elements: 1000 bytes of a 16-byte format give 62, and the last
            // 8 bytes stay out of reach.
            const auto elements = static_cast<UINT>(size / RenderFormatSize(formatted->format));
            if (type == RenderDescriptorRangeType::FORMATTED_BUFFER) {
                srv.Format = format;
                srv.Buffer.NumElements = elements;
                native->CreateShaderResourceView(resource, &srv, handle);
            } else {
                uav.Format = format;
                uav.Buffer.NumElements = elements;
                native->CreateUnorderedAccessView(resource, nullptr, &uav, handle);
            }
            return;
        }
        case RenderDescriptorRangeType::STRUCTURED_BUFFER:
        case RenderDescriptorRangeType::READ_WRITE_STRUCTURED_BUFFER: {
            // A stride of 0 would divide by zero below; without a usable stride the position keeps
            // what it held.
            if (structuredView == nullptr || structuredView->structureByteStride == 0) return;
            const auto elements = static_cast<UINT>(size / structuredView->structureByteStride);
            if (type == RenderDescriptorRangeType::STRUCTURED_BUFFER) {
                // Format stays DXGI_FORMAT_UNKNOWN from the zeroed description, as D3D12 requires
                // for structured buffers, whose element size comes from the stride.
                srv.Buffer = {structuredView->firstElement, elements, structuredView->structureByteStride,
                              D3D12_BUFFER_SRV_FLAG_NONE};
                native->CreateShaderResourceView(resource, &srv, handle);
            } else {
                uav.Buffer = {structuredView->firstElement, elements, structuredView->structureByteStride, 0,
                              D3D12_BUFFER_UAV_FLAG_NONE};
                native->CreateUnorderedAccessView(resource, nullptr, &uav, handle);
            }
            return;
        }
        case RenderDescriptorRangeType::BYTE_ADDRESS_BUFFER:
            // Raw views pair this format with the RAW flag and count 4-byte words, so 1024 bytes
            // are 256 elements.
            srv.Format = DXGI_FORMAT_R32_TYPELESS;
            srv.Buffer.NumElements = static_cast<UINT>(size / 4);
            srv.Buffer.Flags = D3D12_BUFFER_SRV_FLAG_RAW;
            native->CreateShaderResourceView(resource, &srv, handle);
            return;
        case RenderDescriptorRangeType::READ_WRITE_BYTE_ADDRESS_BUFFER:
            uav.Format = DXGI_FORMAT_R32_TYPELESS;
            uav.Buffer.NumElements = static_cast<UINT>(size / 4);
            uav.Buffer.Flags = D3D12_BUFFER_UAV_FLAG_RAW;
            native->CreateUnorderedAccessView(resource, nullptr, &uav, handle);
            return;
        default: return;
    }
}

namespace {

D3D12_SHADER_RESOURCE_VIEW_DESC textureSrv(const D3D12TextureView& view) {
    D3D12_SHADER_RESOURCE_VIEW_DESC srv{};
    srv.Format = view.format;
    srv.Shader4ComponentMapping = view.shader4ComponentMapping;
    const bool multisampled = view.texture->desc.multisampling.sampleCount > 1;
    const rules::SrvShape shape = rules::textureSrvShape(view.dimension, view.arraySize, multisampled);
    srv.ViewDimension = static_cast<D3D12_SRV_DIMENSION>(shape.dimension);
    // The per-shape members share a union, so the one filled has to match ViewDimension. A
    // multisampled 2D view without an array has nothing to fill and takes the default case.
    switch (srv.ViewDimension) {
        case D3D12_SRV_DIMENSION_TEXTURE1D: srv.Texture1D = {view.mipSlice, view.mipLevels, 0.0f}; break;
        case D3D12_SRV_DIMENSION_TEXTURE1DARRAY:
            srv.Texture1DArray = {view.mipSlice, view.mipLevels, view.arrayIndex, view.arraySize, 0.0f};
            break;
        case D3D12_SRV_DIMENSION_TEXTURE2D: srv.Texture2D = {view.mipSlice, view.mipLevels, 0, 0.0f}; break;
        case D3D12_SRV_DIMENSION_TEXTURE2DARRAY:
            srv.Texture2DArray = {view.mipSlice, view.mipLevels, view.arrayIndex, view.arraySize, 0, 0.0f};
            break;
        case D3D12_SRV_DIMENSION_TEXTURE2DMSARRAY: srv.Texture2DMSArray = {view.arrayIndex, view.arraySize}; break;
        case D3D12_SRV_DIMENSION_TEXTURE3D: srv.Texture3D = {view.mipSlice, view.mipLevels, 0.0f}; break;
        case D3D12_SRV_DIMENSION_TEXTURECUBE: srv.TextureCube = {view.mipSlice, view.mipLevels, 0.0f}; break;
        case D3D12_SRV_DIMENSION_TEXTURECUBEARRAY:
            // D3D12 counts whole cubes here, not faces: 12 faces are 2 cubes, so arraySize would
            // be the wrong unit.
            srv.TextureCubeArray = {view.mipSlice, view.mipLevels, view.arrayIndex, shape.numCubes, 0.0f};
            break;
        default: break;
    }
    return srv;
}

// An unordered access view reaches a single mip level, so mipSlice is used and the view's
// mipLevels is not.
D3D12_UNORDERED_ACCESS_VIEW_DESC textureUav(const D3D12TextureView& view) {
    D3D12_UNORDERED_ACCESS_VIEW_DESC uav{};
    uav.Format = view.format;
    uav.ViewDimension = static_cast<D3D12_UAV_DIMENSION>(rules::textureUavDimension(view.dimension, view.arraySize));
    switch (uav.ViewDimension) {
        case D3D12_UAV_DIMENSION_TEXTURE1D: uav.Texture1D = {view.mipSlice}; break;
        case D3D12_UAV_DIMENSION_TEXTURE1DARRAY: uav.Texture1DArray = {view.mipSlice, view.arrayIndex, view.arraySize}; break;
        case D3D12_UAV_DIMENSION_TEXTURE2D: uav.Texture2D = {view.mipSlice, 0}; break;
        case D3D12_UAV_DIMENSION_TEXTURE2DARRAY:
            uav.Texture2DArray = {view.mipSlice, view.arrayIndex, view.arraySize, 0};
            break;
        // A depth count of -1 covers the slices from the first one to the end of the mip level.
        case D3D12_UAV_DIMENSION_TEXTURE3D: uav.Texture3D = {view.mipSlice, 0, UINT(-1)}; break;
        default: break;
    }
    return uav;
}

}  // namespace

// The layout argument is ignored because a D3D12 descriptor carries no resource state; barriers on
// the command list govern that.
void D3D12DescriptorSet::setTexture(uint32_t descriptorIndex, const RenderTexture* texture, RenderTextureLayout,
                                    const RenderTextureView* textureView) {
    const auto where = place(descriptorIndex);
    if (!where) return;
    const auto [type, handle] = *where;
    ID3D12Device* native = device->d3d.get();
    const auto* d3dTexture = static_cast<const D3D12Texture*>(texture);
    // A texture whose creation failed is written as no texture.
    if (d3dTexture != nullptr && d3dTexture->d3d == nullptr) d3dTexture = nullptr;
    const auto* view = static_cast<const D3D12TextureView*>(textureView);
    if (type == RenderDescriptorRangeType::TEXTURE) {
        if (d3dTexture == nullptr) {
            // A null descriptor, so that shaders read zeros rather than whatever the position held.
            D3D12_SHADER_RESOURCE_VIEW_DESC empty{};
            empty.Format = DXGI_FORMAT_R32_FLOAT;
            empty.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
            empty.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
            native->CreateShaderResourceView(nullptr, &empty, handle);
        } else if (view == nullptr) {
            // A null description makes D3D12 view the whole resource in its own format.
            native->CreateShaderResourceView(d3dTexture->d3d, nullptr, handle);
        } else {
            const D3D12_SHADER_RESOURCE_VIEW_DESC srv = textureSrv(*view);
            native->CreateShaderResourceView(d3dTexture->d3d, &srv, handle);
        }
    } else if (type == RenderDescriptorRangeType::READ_WRITE_TEXTURE && d3dTexture != nullptr) {
        if (view == nullptr) {
            native->CreateUnorderedAccessView(d3dTexture->d3d, nullptr, nullptr, handle);
        } else {
            const D3D12_UNORDERED_ACCESS_VIEW_DESC uav = textureUav(*view);
            native->CreateUnorderedAccessView(d3dTexture->d3d, nullptr, &uav, handle);
        }
    }
}

void D3D12DescriptorSet::setSampler(uint32_t descriptorIndex, const RenderSampler* sampler) {
    const auto where = place(descriptorIndex);
    // CreateSampler needs a handle in a sampler heap, which only SAMPLER slots have. Immutable
    // sampler slots were already turned away by place.
    if (!where || sampler == nullptr || where->first != RenderDescriptorRangeType::SAMPLER) return;
    device->d3d->CreateSampler(&static_cast<const D3D12Sampler*>(sampler)->samplerDesc, where->second);
}

void D3D12DescriptorSet::setAccelerationStructure(uint32_t descriptorIndex,
                                                  const RenderAccelerationStructure* accelerationStructure) {
    const auto where = place(descriptorIndex);
    // A sampler slot is rejected because its handle lies in the sampler heap, where a shader
    // resource view cannot be written.
    if (!where || accelerationStructure == nullptr || where->first == RenderDescriptorRangeType::SAMPLER) return;
    const auto* structure = static_cast<const D3D12AccelerationStructure*>(accelerationStructure);
    D3D12_SHADER_RESOURCE_VIEW_DESC srv{};
    srv.Format = DXGI_FORMAT_UNKNOWN;
    srv.ViewDimension = D3D12_SRV_DIMENSION_RAYTRACING_ACCELERATION_STRUCTURE;
    srv.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
    // The structure is named by GPU address: a buffer at 0x10000 with offset 0x100 gives 0x10100.
    srv.RaytracingAccelerationStructure.Location =
        (structure->buffer != nullptr ? structure->buffer->getDeviceAddress() : 0) + structure->offset;
    // D3D12 requires a null resource for this kind of view, since the address in the description
    // identifies the structure.
    device->d3d->CreateShaderResourceView(nullptr, &srv, where->second);
}

}  // namespace brell
