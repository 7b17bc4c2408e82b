#pragma once

// Where the back end's buffers and textures get their memory. D3D12 Memory Allocator is not at hand, so
// every resource is committed (a heap of its own) with the heap type or the pool's heap properties and
// flags; a placing allocator can take over behind these classes without changing their callers.

#include <memory>

#include "d3d12_native.h"

namespace brell {

struct D3D12MemoryPoolDesc {
    D3D12_HEAP_PROPERTIES heapProperties{};
    D3D12_HEAP_FLAGS heapFlags = D3D12_HEAP_FLAG_NONE;
    uint32_t minBlockCount = 0;
    uint32_t maxBlockCount = 0;
    bool linearAlgorithm = false;
};

// A pool keeps the heap its resources live in; with committed resources each gets a heap of that kind.
class D3D12MemoryPool {
public:
    explicit D3D12MemoryPool(const D3D12MemoryPoolDesc& desc) : desc_(desc) {}
    const D3D12MemoryPoolDesc& desc() const { return desc_; }

private:
    D3D12MemoryPoolDesc desc_;
};

struct D3D12AllocationDesc {
    bool committed = false;  // every allocation is committed for now; the flag is kept for a placing allocator
    D3D12_HEAP_TYPE heapType = D3D12_HEAP_TYPE_DEFAULT;
    const D3D12MemoryPool* pool = nullptr;  // its heap properties and flags win over heapType
};

// The memory of one resource; holds the resource's own reference.
class D3D12Allocation {
public:
    explicit D3D12Allocation(ComRef<ID3D12Resource> resource) : resource_(std::move(resource)) {}
    ID3D12Resource* resource() const { return resource_.get(); }

private:
    ComRef<ID3D12Resource> resource_;
};

// Thread-safe: it keeps no state of its own past the device.
class D3D12MemoryAllocator {
public:
    explicit D3D12MemoryAllocator(ID3D12Device* device) : device_(device) {}

    // On success `allocation` holds the resource and `resource` gets a reference of its own.
    HRESULT createResource(const D3D12AllocationDesc& allocationDesc, const D3D12_RESOURCE_DESC& resourceDesc,
                           D3D12_RESOURCE_STATES initialState, const D3D12_CLEAR_VALUE* clearValue,
                           std::unique_ptr<D3D12Allocation>& allocation, ID3D12Resource** resource) const;
    HRESULT createPool(const D3D12MemoryPoolDesc& desc, std::unique_ptr<D3D12MemoryPool>& pool) const;

private:
    ID3D12Device* device_;
};

}  // namespace brell
