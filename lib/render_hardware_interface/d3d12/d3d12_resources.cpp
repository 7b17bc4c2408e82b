/*
 * Turns buffer, texture, view and pool descriptions into D3D12 objects. Buffers and textures fill
 * a D3D12_RESOURCE_DESC and pass through one shared helper that calls the device's allocator; a
 * pool hands itself to the resources it creates, so that they are allocated from its heap.
 * Failures are printed instead of thrown, so an object can exist without a resource. Naming,
 * mapping and address queries therefore check the resource pointer, and the destructors check the
 * allocation.
 */
#include "d3d12_resources.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "d3d12_device.h"

namespace brell {

namespace {

// Indexed by the numeric value of RenderFormat, so the order must follow that enum exactly: 0
// gives UNKNOWN and 2 gives R32G32B32A32_FLOAT. An entry inserted in the middle shifts all later
// ones. Too few entries would still compile and leave UNKNOWN at the end.
constexpr std::array<DXGI_FORMAT, 75> dxgiFormats = {
    DXGI_FORMAT_UNKNOWN, DXGI_FORMAT_R32G32B32A32_TYPELESS, DXGI_FORMAT_R32G32B32A32_FLOAT,
    DXGI_FORMAT_R32G32B32A32_UINT, DXGI_FORMAT_R32G32B32A32_SINT, DXGI_FORMAT_R32G32B32_TYPELESS,
    DXGI_FORMAT_R32G32B32_FLOAT, DXGI_FORMAT_R32G32B32_UINT, DXGI_FORMAT_R32G32B32_SINT,
    DXGI_FORMAT_R16G16B16A16_TYPELESS, DXGI_FORMAT_R16G16B16A16_FLOAT, DXGI_FORMAT_R16G16B16A16_UNORM,
    DXGI_FORMAT_R16G16B16A16_UINT, DXGI_FORMAT_R16G16B16A16_SNORM, DXGI_FORMAT_R16G16B16A16_SINT,
    DXGI_FORMAT_R32G32_TYPELESS, DXGI_FORMAT_R32G32_FLOAT, DXGI_FORMAT_R32G32_UINT, DXGI_FORMAT_R32G32_SINT,
    DXGI_FORMAT_R8G8B8A8_TYPELESS, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UINT,
    DXGI_FORMAT_R8G8B8A8_SNORM, DXGI_FORMAT_R8G8B8A8_SINT, DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_R16G16_TYPELESS,
    DXGI_FORMAT_R16G16_FLOAT, DXGI_FORMAT_R16G16_UNORM, DXGI_FORMAT_R16G16_UINT, DXGI_FORMAT_R16G16_SNORM,
    DXGI_FORMAT_R16G16_SINT, DXGI_FORMAT_R32_TYPELESS, DXGI_FORMAT_D32_FLOAT, DXGI_FORMAT_R32G8X24_TYPELESS,
    DXGI_FORMAT_R32_FLOAT, DXGI_FORMAT_R32_UINT, DXGI_FORMAT_R32_SINT, DXGI_FORMAT_R8G8_TYPELESS,
    DXGI_FORMAT_R8G8_UNORM, DXGI_FORMAT_R8G8_UINT, DXGI_FORMAT_R8G8_SNORM, DXGI_FORMAT_R8G8_SINT,
    DXGI_FORMAT_R16_TYPELESS, DXGI_FORMAT_R16_FLOAT, DXGI_FORMAT_D16_UNORM, DXGI_FORMAT_R16_UNORM,
    DXGI_FORMAT_R16_UINT, DXGI_FORMAT_R16_SNORM, DXGI_FORMAT_R16_SINT, DXGI_FORMAT_R8_TYPELESS, DXGI_FORMAT_R8_UNORM,
    DXGI_FORMAT_R8_UINT, DXGI_FORMAT_R8_SNORM, DXGI_FORMAT_R8_SINT, DXGI_FORMAT_BC1_TYPELESS, DXGI_FORMAT_BC1_UNORM,
    DXGI_FORMAT_BC1_UNORM_SRGB, DXGI_FORMAT_BC2_TYPELESS, DXGI_FORMAT_BC2_UNORM, DXGI_FORMAT_BC2_UNORM_SRGB,
    DXGI_FORMAT_BC3_TYPELESS, DXGI_FORMAT_BC3_UNORM, DXGI_FORMAT_BC3_UNORM_SRGB, DXGI_FORMAT_BC4_TYPELESS,
    DXGI_FORMAT_BC4_UNORM, DXGI_FORMAT_BC4_SNORM, DXGI_FORMAT_BC5_TYPELESS, DXGI_FORMAT_BC5_UNORM,
    DXGI_FORMAT_BC5_SNORM, DXGI_FORMAT_BC6H_TYPELESS, DXGI_FORMAT_BC6H_UF16, DXGI_FORMAT_BC6H_SF16,
    DXGI_FORMAT_BC7_TYPELESS, DXGI_FORMAT_BC7_UNORM, DXGI_FORMAT_BC7_UNORM_SRGB,
};

// Does nothing when creation failed and there is no resource to name.
void setObjectName(ID3D12Resource* resource, const std::string& name) {
    if (resource != nullptr) resource->SetName(toWide(name).c_str());
}

// Creates the resource through the device's allocator; a failure is printed, and reported as a possible
// device loss.
void createResource(D3D12Device* device, const D3D12AllocationDesc& allocationDesc, const D3D12_RESOURCE_DESC& resourceDesc,
                    D3D12_RESOURCE_STATES state, const D3D12_CLEAR_VALUE* clearValue,
                    std::unique_ptr<D3D12Allocation>& allocation, ID3D12Resource*& resource) {
    const HRESULT result =
        device->allocator->createResource(allocationDesc, resourceDesc, state, clearValue, allocation, &resource);
    if (FAILED(result)) {
        printCallFailure("CreateResource", result);
        // The cast keeps the HRESULT's bit pattern, so 0x8007000E is still recognisable in the
        // report.
        reportDeviceRemoved(device, "CreateResource", static_cast<uint32_t>(result));
    }
}

}  // namespace

// Values from 75 up lie outside the table and give 0xFFFFFFFF, which names no usable format,
// unlike UNKNOWN, which is legitimate for buffers.
DXGI_FORMAT toDxgiFormat(RenderFormat format) {
    const auto value = static_cast<uint32_t>(format);
    return value < dxgiFormats.size() ? dxgiFormats[value] : static_cast<DXGI_FORMAT>(0xFFFFFFFF);
}

// D3D12 has no shader resource view in a depth format, so depth is read through a colour format of
// the same layout. For the combined depth-stencil format this selects the depth part. Other
// formats pass through unchanged.
DXGI_FORMAT toShaderReadFormat(DXGI_FORMAT format) {
    if (format == DXGI_FORMAT_D32_FLOAT) return DXGI_FORMAT_R32_FLOAT;
    if (format == DXGI_FORMAT_R32G8X24_TYPELESS) return DXGI_FORMAT_R32_FLOAT_X8X24_TYPELESS;
    return format;
}

// Any type without a case of its own becomes the default, GPU-local heap.
D3D12_HEAP_TYPE toD3D12HeapType(RenderHeapType type) {
    switch (type) {
        case RenderHeapType::UPLOAD: return D3D12_HEAP_TYPE_UPLOAD;
        case RenderHeapType::READBACK: return D3D12_HEAP_TYPE_READBACK;
        case RenderHeapType::GPU_UPLOAD: return VX_D3D12_HEAP_TYPE_GPU_UPLOAD;
        default: return D3D12_HEAP_TYPE_DEFAULT;
    }
}

// A null pool means the allocation is requested without a custom pool. After a failure the object
// still exists, but map returns null and the device address is 0.
D3D12Buffer::D3D12Buffer(D3D12Device* device, D3D12Pool* pool, const RenderBufferDesc& desc)
    : device(device), pool(pool), desc(desc) {
    D3D12_RESOURCE_DESC resourceDesc{};
    resourceDesc.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
    resourceDesc.Width = rules::bufferResourceWidth(desc);
    // D3D12 accepts a buffer only in this shape: one row, one layer, one mip, one sample, unknown
    // format and row-major layout.
    resourceDesc.Height = 1;
    resourceDesc.DepthOrArraySize = 1;
    resourceDesc.MipLevels = 1;
    resourceDesc.Format = DXGI_FORMAT_UNKNOWN;
    resourceDesc.SampleDesc = {1, 0};
    resourceDesc.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
    resourceDesc.Flags = rules::bufferAllowsUnorderedAccess(desc.flags) ? D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS
                                                                        : D3D12_RESOURCE_FLAG_NONE;
    // The member is set before creation and passed to it, so the recorded state matches the state
    // the resource really starts in.
    resourceStates = static_cast<D3D12_RESOURCE_STATES>(rules::bufferInitialState(desc));
    const D3D12AllocationDesc allocationDesc{desc.committed, toD3D12HeapType(desc.heapType),
                                             pool != nullptr ? pool->d3d.get() : nullptr};
    createResource(device, allocationDesc, resourceDesc, resourceStates, nullptr, allocation, d3d);
}

// The resource is released before its allocation, because the allocation stands for the memory the
// resource is placed in. Without an allocation there is nothing to release.
D3D12Buffer::~D3D12Buffer() {
    if (allocation) {
        d3d->Release();
        allocation.reset();
    }
}

// Returns null when there is no resource or mapping fails. A null readRange tells D3D12 that the
// CPU may read the whole subresource; a range whose begin equals its end says it will read
// nothing, which suits write-only use.
void* D3D12Buffer::map(uint32_t subresource, const RenderRange* readRange) {
    if (d3d == nullptr) return nullptr;
    D3D12_RANGE range{};
    if (readRange != nullptr) range = {static_cast<SIZE_T>(readRange->begin), static_cast<SIZE_T>(readRange->end)};
    void* data = nullptr;
    const HRESULT result = d3d->Map(subresource, readRange != nullptr ? &range : nullptr, &data);
    if (FAILED(result) || data == nullptr) {
        reportDeviceRemoved(device, "Map", static_cast<uint32_t>(result));
        return nullptr;
    }
    return data;
}

// The range describes what the CPU wrote. Null means that everything may have changed, while an
// empty range means nothing did.
void D3D12Buffer::unmap(uint32_t subresource, const RenderRange* writtenRange) {
    if (d3d == nullptr) return;
    D3D12_RANGE range{};
    if (writtenRange != nullptr) range = {static_cast<SIZE_T>(writtenRange->begin), static_cast<SIZE_T>(writtenRange->end)};
    d3d->Unmap(subresource, writtenRange != nullptr ? &range : nullptr);
}

std::unique_ptr<RenderBufferFormattedView> D3D12Buffer::createBufferFormattedView(RenderFormat format) {
    return std::make_unique<D3D12BufferFormattedView>(this, format);
}

void D3D12Buffer::setName(const std::string& name) { setObjectName(d3d, name); }

// Gives 0 if the resource was never created, the same value D3D12 uses for a null address.
uint64_t D3D12Buffer::getDeviceAddress() const { return d3d != nullptr ? d3d->GetGPUVirtualAddress() : 0; }

// Translates the description field by field and creates the texture in the common state, so the
// first use in another state may need a barrier.
D3D12Texture::D3D12Texture(D3D12Device* device, D3D12Pool* pool, const RenderTextureDesc& desc)
    : device(device), pool(pool), desc(desc) {
    D3D12_RESOURCE_DESC resourceDesc{};
    switch (desc.dimension) {
        case RenderTextureDimension::TEXTURE_1D: resourceDesc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE1D; break;
        case RenderTextureDimension::TEXTURE_2D: resourceDesc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D; break;
        case RenderTextureDimension::TEXTURE_3D: resourceDesc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE3D; break;
        default: resourceDesc.Dimension = D3D12_RESOURCE_DIMENSION_UNKNOWN; break;
    }
    resourceDesc.Width = desc.width;
    resourceDesc.Height = desc.height;
    // D3D12 keeps depth and layer count in one 16-bit field, and the dimension decides its
    // meaning. A 3D texture with depth 32 stores 32 and its arraySize is ignored.
    resourceDesc.DepthOrArraySize =
        static_cast<UINT16>(desc.dimension == RenderTextureDimension::TEXTURE_3D ? desc.depth : desc.arraySize);
    resourceDesc.MipLevels = static_cast<UINT16>(desc.mipLevels);
    resourceDesc.Format = toDxgiFormat(desc.format);
    resourceDesc.SampleDesc = {desc.multisampling.sampleCount, 0};
    // The unknown layout leaves the texel arrangement to the driver; row-major is chosen only on
    // request.
    resourceDesc.Layout = desc.textureArrangement == RenderTextureArrangement::ROW_MAJOR ? D3D12_TEXTURE_LAYOUT_ROW_MAJOR
                                                                                         : D3D12_TEXTURE_LAYOUT_UNKNOWN;
    if (desc.flags & RenderTextureFlag::RENDER_TARGET) resourceDesc.Flags |= D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET;
    if (desc.flags & RenderTextureFlag::DEPTH_TARGET) resourceDesc.Flags |= D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL;
    if (desc.flags & RenderTextureFlag::UNORDERED_ACCESS) resourceDesc.Flags |= D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS;

    D3D12_CLEAR_VALUE clearValue{};
    // D3D12 accepts a clear value only for render targets and depth-stencil textures, so the
    // pointer is passed only if the caller supplied one.
    if (desc.optimizedClearValue != nullptr) {
        clearValue.Format = toDxgiFormat(desc.optimizedClearValue->format);
        // Colour, or depth and stencil, as the 16 bytes lie.
        static_assert(sizeof(clearValue.Color) == sizeof(desc.optimizedClearValue->color));
        std::memcpy(clearValue.Color, &desc.optimizedClearValue->color, sizeof(clearValue.Color));
    }
    const D3D12AllocationDesc allocationDesc{desc.committed, D3D12_HEAP_TYPE_DEFAULT,
                                             pool != nullptr ? pool->d3d.get() : nullptr};
    createResource(device, allocationDesc, resourceDesc, D3D12_RESOURCE_STATE_COMMON,
                   desc.optimizedClearValue != nullptr ? &clearValue : nullptr, allocation, d3d);
}

// Follows the same order as the buffer: first the resource, then the memory behind it.
D3D12Texture::~D3D12Texture() {
    if (allocation) {
        d3d->Release();
        allocation.reset();
    }
}

std::unique_ptr<RenderTextureView> D3D12Texture::createTextureView(const RenderTextureViewDesc& desc) {
    return std::make_unique<D3D12TextureView>(this, desc);
}

void D3D12Texture::setName(const std::string& name) { setObjectName(d3d, name); }

// Resolves the request against the texture. The format is made readable by shaders, and the mip
// and layer counts are limited using the texture's totals and the view's first index. The texture
// must not be null, since its description is read here.
D3D12TextureView::D3D12TextureView(D3D12Texture* texture, const RenderTextureViewDesc& desc)
    : format(toShaderReadFormat(toDxgiFormat(desc.format))),
      texture(texture),
      desc(desc),
      dimension(desc.dimension),
      mipLevels(rules::clampedViewCount(desc.mipLevels, texture->desc.mipLevels, desc.mipSlice)),
      mipSlice(desc.mipSlice),
      arraySize(rules::clampedViewCount(desc.arraySize, texture->desc.arraySize, desc.arrayIndex)),
      arrayIndex(desc.arrayIndex),
      shader4ComponentMapping(rules::componentMapping(desc.componentMapping)) {}

// useCustomUpload matters only for GPU_UPLOAD pools; other heap types are mapped directly.
D3D12Pool::D3D12Pool(D3D12Device* device, const RenderPoolDesc& desc, bool useCustomUpload)
    : device(device), desc(desc) {
    D3D12MemoryPoolDesc poolDesc;
    if (useCustomUpload && desc.heapType == RenderHeapType::GPU_UPLOAD) {
        // On a unified-memory adapter this is an upload heap with the adapter's own page and pool properties.
        device->d3d->GetCustomHeapProperties(&poolDesc.heapProperties, 0, D3D12_HEAP_TYPE_UPLOAD);
    } else {
        poolDesc.heapProperties.Type = toD3D12HeapType(desc.heapType);
    }
    // Without this restriction one heap may hold buffers and textures together, which D3D12
    // supports only on resource heap tier 2.
    poolDesc.heapFlags = desc.allowOnlyBuffers ? D3D12_HEAP_FLAG_ALLOW_ONLY_BUFFERS : D3D12_HEAP_FLAG_NONE;
    poolDesc.minBlockCount = desc.minBlockCount;
    poolDesc.maxBlockCount = desc.maxBlockCount;
    poolDesc.linearAlgorithm = desc.useLinearAlgorithm;
    const HRESULT result = device->allocator->createPool(poolDesc, d3d);
    // The failure is only printed. While d3d is null, resources created from this pool pass a null
    // pool to the allocator, just like resources made without one.
    if (FAILED(result)) printCallFailure("CreatePool", result);
}

// The buffer keeps a plain pointer to this pool and takes its memory from it, so the pool has to
// outlive the buffer. The same holds for textures.
std::unique_ptr<RenderBuffer> D3D12Pool::createBuffer(const RenderBufferDesc& desc) {
    return std::make_unique<D3D12Buffer>(device, this, desc);
}

std::unique_ptr<RenderTexture> D3D12Pool::createTexture(const RenderTextureDesc& desc) {
    return std::make_unique<D3D12Texture>(device, this, desc);
}

}  // namespace brell
