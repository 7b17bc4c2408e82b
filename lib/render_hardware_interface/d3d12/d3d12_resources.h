#pragma once

// GPU memory objects of the Direct3D 12 back end: buffers, textures, their views, pools, and the mapping
// of the vocabulary's formats and heap types.

#include <memory>

#include "brell/render_interface.h"
#include "d3d12_memory.h"
#include "d3d12_native.h"

namespace brell {

class D3D12Device;
class D3D12Pool;

// The DXGI format of the same name; D32_FLOAT_S8X24_UINT is made typeless so that it can be read as well.
// Past the last format: 0xFFFFFFFF, which every creation refuses.
DXGI_FORMAT toDxgiFormat(RenderFormat format);
// The format a shader reads a texture in: depth formats read as their colour formats.
DXGI_FORMAT toShaderReadFormat(DXGI_FORMAT format);
D3D12_HEAP_TYPE toD3D12HeapType(RenderHeapType type);

class D3D12Buffer : public RenderBuffer {
public:
    D3D12Buffer(D3D12Device* device, D3D12Pool* pool, const RenderBufferDesc& desc);
    ~D3D12Buffer() override;
    void* map(uint32_t subresource, const RenderRange* readRange) override;
    void unmap(uint32_t subresource, const RenderRange* writtenRange) override;
    std::unique_ptr<RenderBufferFormattedView> createBufferFormattedView(RenderFormat format) override;
    void setName(const std::string& name) override;
    uint64_t getDeviceAddress() const override;

    ID3D12Resource* d3d = nullptr;
    D3D12_RESOURCE_STATES resourceStates = D3D12_RESOURCE_STATE_COMMON;
    D3D12Device* device = nullptr;
    std::unique_ptr<D3D12Allocation> allocation;
    D3D12Pool* pool = nullptr;
    RenderBufferDesc desc;
};

class D3D12BufferFormattedView : public RenderBufferFormattedView {
public:
    D3D12BufferFormattedView(D3D12Buffer* buffer, RenderFormat format) : format(format), buffer(buffer) {}

    RenderFormat format;
    D3D12Buffer* buffer;
};

class D3D12Texture : public RenderTexture {
public:
    D3D12Texture(D3D12Device* device, D3D12Pool* pool, const RenderTextureDesc& desc);
    // A texture over a resource held elsewhere (a swap chain's buffer); it takes no reference of its own.
    D3D12Texture(D3D12Device* device, const RenderTextureDesc& desc) : device(device), desc(desc) {}
    ~D3D12Texture() override;
    std::unique_ptr<RenderTextureView> createTextureView(const RenderTextureViewDesc& desc) override;
    void setName(const std::string& name) override;

    ID3D12Resource* d3d = nullptr;
    D3D12_RESOURCE_STATES resourceStates = D3D12_RESOURCE_STATE_COMMON;
    RenderTextureLayout layout = RenderTextureLayout::UNKNOWN;
    D3D12Device* device = nullptr;
    std::unique_ptr<D3D12Allocation> allocation;
    D3D12Pool* pool = nullptr;
    RenderTextureDesc desc;
};

class D3D12TextureView : public RenderTextureView {
public:
    D3D12TextureView(D3D12Texture* texture, const RenderTextureViewDesc& desc);

    DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
    D3D12Texture* texture = nullptr;
    RenderTextureViewDesc desc;
    RenderTextureViewDimension dimension = RenderTextureViewDimension::UNKNOWN;
    uint32_t mipLevels = 0;
    uint32_t mipSlice = 0;
    uint32_t arraySize = 0;
    uint32_t arrayIndex = 0;
    uint32_t shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
};

class D3D12Pool : public RenderPool {
public:
    D3D12Pool(D3D12Device* device, const RenderPoolDesc& desc, bool useCustomUpload);
    std::unique_ptr<RenderBuffer> createBuffer(const RenderBufferDesc& desc) override;
    std::unique_ptr<RenderTexture> createTexture(const RenderTextureDesc& desc) override;

    std::unique_ptr<D3D12MemoryPool> d3d;
    D3D12Device* device = nullptr;
    RenderPoolDesc desc;
};

// A place inside a buffer made for acceleration structures; a plain record.
class D3D12AccelerationStructure : public RenderAccelerationStructure {
public:
    D3D12AccelerationStructure(D3D12Device* device, const RenderAccelerationStructureDesc& desc)
        : device(device),
          buffer(static_cast<const D3D12Buffer*>(desc.buffer.ref)),
          offset(desc.buffer.offset),
          size(desc.size),
          type(desc.type) {}

    D3D12Device* device;
    const D3D12Buffer* buffer;
    uint64_t offset;
    uint64_t size;
    RenderAccelerationStructureType type;
};

}  // namespace brell
