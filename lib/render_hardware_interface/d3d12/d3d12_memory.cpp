/*
 * Creates each resource as a committed one and hands out pools that only carry heap settings.
 * createResource picks the heap from the pool, if one is given, or from the plain heap type, and
 * leaves both outputs untouched on failure.
 */
#include "d3d12_memory.h"

namespace brell {

HRESULT D3D12MemoryAllocator::createResource(const D3D12AllocationDesc& allocationDesc,
                                             const D3D12_RESOURCE_DESC& resourceDesc,
                                             D3D12_RESOURCE_STATES initialState, const D3D12_CLEAR_VALUE* clearValue,
                                             std::unique_ptr<D3D12Allocation>& allocation,
                                             ID3D12Resource** resource) const {
    D3D12_HEAP_PROPERTIES heap{};
    D3D12_HEAP_FLAGS heapFlags = D3D12_HEAP_FLAG_NONE;
    if (allocationDesc.pool != nullptr) {
        heap = allocationDesc.pool->desc().heapProperties;
        heapFlags = allocationDesc.pool->desc().heapFlags;
    } else {
        // The other heap properties stay zero, meaning unknown, which Direct3D 12 requires for
        // heap types that are not custom.
        heap.Type = allocationDesc.heapType;
    }
    ComRef<ID3D12Resource> created;
    const HRESULT result = device_->CreateCommittedResource(&heap, heapFlags, &resourceDesc, initialState, clearValue,
                                                            IID_ID3D12Resource, created.out());
    if (FAILED(result)) return result;
    // Two references are needed: this one goes to the caller through `resource`, while the
    // original moves into the allocation, so either can be released first.
    created->AddRef();
    *resource = created.get();
    allocation = std::make_unique<D3D12Allocation>(std::move(created));
    return result;
}

HRESULT D3D12MemoryAllocator::createPool(const D3D12MemoryPoolDesc& desc, std::unique_ptr<D3D12MemoryPool>& pool) const {
    // A custom heap needs its page and pool properties both given or both left to the type.
    const D3D12_HEAP_PROPERTIES& heap = desc.heapProperties;
    if (heap.Type == D3D12_HEAP_TYPE_CUSTOM &&
        (heap.CPUPageProperty == D3D12_CPU_PAGE_PROPERTY_UNKNOWN || heap.MemoryPoolPreference == D3D12_MEMORY_POOL_UNKNOWN)) {
        return E_INVALIDARG;
    }
    pool = std::make_unique<D3D12MemoryPool>(desc);
    return S_OK;
}

}  // namespace brell
