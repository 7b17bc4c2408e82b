/*
 * Records rendering, compute, copy and ray tracing work into a D3D12 command list, casting the
 * renderer's abstract objects to their D3D12 types on the way. Recording runs between begin() and
 * end(); a pipeline layout has to be set before the push constants and descriptor sets that look
 * up root indices in it, and a graphics pipeline before a draw. Some state is held back and issued
 * late: topology, stencil reference and the framebuffer's sample positions reach the list at the
 * next draw, or for the positions also at a clear. Resource states are tracked on the buffers and
 * textures themselves, so barriers() needs no "before" state from its caller. Programmable sample
 * positions are switched around barriers, copies and resolves, then restored lazily through two
 * flags.
 */
#include <cstring>

#include "d3d12_command_rules.h"
#include "d3d12_commands.h"
#include "d3d12_descriptors.h"
#include "d3d12_device.h"
#include "d3d12_pipeline_layout.h"
#include "d3d12_pipelines.h"

namespace brell {

// Barrier steps carry their states as plain integers that toBarrier() casts straight to
// D3D12_RESOURCE_STATES, so the rules' constants must equal the D3D12 values.
static_assert(rules::STATE_ACCELERATION_STRUCTURE == D3D12_RESOURCE_STATE_RAYTRACING_ACCELERATION_STRUCTURE);
static_assert(rules::STATE_RESOLVE_SOURCE == D3D12_RESOURCE_STATE_RESOLVE_SOURCE);
static_assert(rules::STATE_DEPTH_READ == D3D12_RESOURCE_STATE_DEPTH_READ);
static_assert(rules::STATE_NON_PIXEL_SHADER_RESOURCE == D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE);
// Arrays of these three structs are handed to D3D12 by reinterpret_cast, without a conversion
// loop. Equal size is what can be checked here; the fields must also keep the same order and types
// as their D3D12 counterparts.
static_assert(sizeof(RenderViewport) == sizeof(D3D12_VIEWPORT));
static_assert(sizeof(RenderRect) == sizeof(D3D12_RECT));
static_assert(sizeof(RenderBox) == sizeof(D3D12_BOX));

namespace {

// Recording's arrays, per thread: emptied and refilled, never freed between calls.
struct RecordingScratch {
    std::vector<D3D12_RESOURCE_BARRIER> barriers;
    std::vector<D3D12_VERTEX_BUFFER_VIEW> vertexBuffers;
    std::vector<D3D12_SAMPLE_POSITION> samplePositions;
    std::vector<ID3D12CommandList*> lists;
};

// Contents are valid only within the call that filled them. A method may call another while its
// own vector is in use only if the two use different vectors, as barriers() and
// applySamplePositions() do.
thread_local RecordingScratch scratch;

// An absent buffer gives address 0, D3D12's null GPU address, and the offset is then ignored.
// Otherwise the byte offset is added to the buffer's start.
D3D12_GPU_VIRTUAL_ADDRESS addressOf(const RenderBufferReference& reference) {
    if (reference.ref == nullptr) return 0;
    return static_cast<const D3D12Buffer*>(reference.ref)->getDeviceAddress() + reference.offset;
}

ID3D12Resource* resourceOf(const RenderTexture* texture) { return static_cast<const D3D12Texture*>(texture)->d3d; }
ID3D12Resource* resourceOf(const RenderBuffer* buffer) { return static_cast<const D3D12Buffer*>(buffer)->d3d; }

// Any kind other than UAV becomes a transition, so callers must drop NONE steps first. A
// transition covers all subresources at once, which matches the tracking of one state per
// resource.
D3D12_RESOURCE_BARRIER toBarrier(ID3D12Resource* resource, const rules::BarrierStep& step) {
    D3D12_RESOURCE_BARRIER barrier{};
    if (step.kind == rules::BarrierKind::UAV) {
        barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_UAV;
        barrier.UAV.pResource = resource;
    } else {
        barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
        barrier.Transition = {resource, D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES,
                              static_cast<D3D12_RESOURCE_STATES>(step.before),
                              static_cast<D3D12_RESOURCE_STATES>(step.after)};
    }
    return barrier;
}

// True only for a depth target with more than one sample and custom locations enabled. barriers()
// uses it to pick the textures that can't go into the common batch.
bool usesSamplePositions(const D3D12Texture& texture) {
    const RenderMultisampling& multisampling = texture.desc.multisampling;
    return (texture.desc.flags & RenderTextureFlag::DEPTH_TARGET) && multisampling.sampleCount > 1 &&
           multisampling.sampleLocationsEnabled;
}

// Everything that is neither DIRECT nor COMPUTE maps to COPY, so the constructor checks the type's
// range before calling this.
D3D12_COMMAND_LIST_TYPE listType(RenderCommandListType type) {
    switch (type) {
        case RenderCommandListType::DIRECT: return D3D12_COMMAND_LIST_TYPE_DIRECT;
        case RenderCommandListType::COMPUTE: return D3D12_COMMAND_LIST_TYPE_COMPUTE;
        default: return D3D12_COMMAND_LIST_TYPE_COPY;
    }
}

}  // namespace

// On an unsupported type or a failed creation the constructor returns early, leaving the list
// pointer without an object. The allocator comes first because creating the list needs it.
D3D12CommandList::D3D12CommandList(D3D12CommandQueue* queue) : queue(queue) {
    const auto type = uint32_t(queue->type);
    if (type < 1 || type > 3) return;
    ID3D12Device8* device = queue->device->d3d.get();
    HRESULT result = device->CreateCommandAllocator(listType(queue->type), IID_ID3D12CommandAllocator, allocator.out());
    if (FAILED(result)) {
        printCallFailure("CreateCommandAllocator", result);
        allocator.reset();
        return;
    }
    result = device->CreateCommandList(0, listType(queue->type), allocator.get(), nullptr, IID_ID3D12GraphicsCommandList,
                                       d3d.out());
    if (FAILED(result)) {
        printCallFailure("CreateCommandList", result);
        d3d.reset();
        return;
    }
    // The newer interfaces are optional at creation. d3d1 serves sample positions and region
    // resolves, d3d4 serves ray tracing; those calls need the matching interface to be present.
    if (FAILED(d3d->QueryInterface(IID_ID3D12GraphicsCommandList1, d3d1.out()))) d3d1.reset();
    if (FAILED(d3d->QueryInterface(IID_ID3D12GraphicsCommandList4, d3d4.out()))) d3d4.reset();
    // D3D12 creates a command list already open for recording. Closing it here lets begin() treat
    // the first recording like later ones, since Reset needs a closed list.
    d3d->Close();
}

// Releases the extra interfaces of the list first, then the list, and last the allocator whose
// memory backs its recorded commands.
D3D12CommandList::~D3D12CommandList() {
    d3d4.reset();
    d3d1.reset();
    d3d.reset();
    allocator.reset();
}

// Resetting the allocator reclaims the memory of the previous recording, so the GPU must have
// finished executing it before begin() is called again. The list is then reopened on that
// allocator with no initial pipeline.
void D3D12CommandList::begin() {
    allocator->Reset();
    d3d->Reset(allocator.get(), nullptr);
}

void D3D12CommandList::end() {
    // Must come before Close(), because it may still record a command that restores the default
    // sample positions.
    resetSamplePositions();
    d3d->Close();
    // A reopened D3D12 list starts with default state, so the cached values have to go back to
    // match it. If a stale topology or heap flag survived, the next recording would skip a call it
    // needs.
    framebuffer = nullptr;
    computeLayout = nullptr;
    graphicsLayout = nullptr;
    graphicsPipeline = nullptr;
    currentTopology = 0;
    currentStencilReference = 0;
    descriptorHeapsSet = false;
    samplePositionsApplied = false;
}

// Moves each resource from its tracked state to the one the rules choose for the requested use,
// and gathers most transitions into one ResourceBarrier call. The tracked state changes while
// recording, not when the GPU executes, so lists that touch the same resource must be submitted in
// the order they were recorded.
void D3D12CommandList::barriers(RenderBarrierStages stages, const RenderBufferBarrier* bufferBarriers,
                                uint32_t bufferBarriersCount, const RenderTextureBarrier* textureBarriers,
                                uint32_t textureBarriersCount) {
    const bool copyQueue = queue->type == RenderCommandListType::COPY;
    std::vector<D3D12_RESOURCE_BARRIER>& batch = scratch.barriers;
    batch.clear();
    for (uint32_t i = 0; i < bufferBarriersCount; ++i) {
        auto* buffer = static_cast<D3D12Buffer*>(bufferBarriers[i].buffer);
        // The rule takes the state as an integer, so it works on a local copy that is written back
        // afterwards. Writing it back inside the loop also means a second barrier for the same
        // buffer in one call starts from the state the first one left.
        uint32_t state = buffer->resourceStates;
        const rules::BarrierStep step =
            rules::bufferBarrier(state, stages, buffer->desc.flags, bufferBarriers[i].accessBits, copyQueue);
        buffer->resourceStates = static_cast<D3D12_RESOURCE_STATES>(state);
        if (step.kind != rules::BarrierKind::NONE) batch.push_back(toBarrier(buffer->d3d, step));
    }
    bool positionedBarrier = false;
    for (uint32_t i = 0; i < textureBarriersCount; ++i) {
        auto* texture = static_cast<D3D12Texture*>(textureBarriers[i].texture);
        uint32_t state = texture->resourceStates;
        const rules::BarrierStep step = rules::textureBarrier(state, texture->layout, stages, textureBarriers[i].layout,
                                                              texture->desc.flags, copyQueue);
        texture->resourceStates = static_cast<D3D12_RESOURCE_STATES>(state);
        if (step.kind == rules::BarrierKind::NONE) continue;
        const D3D12_RESOURCE_BARRIER barrier = toBarrier(texture->d3d, step);
        if (usesSamplePositions(*texture)) {
            // A multisampled depth target's contents depend on its sample positions: they must be in force
            // while it changes state.
            applySamplePositions(texture);
            // Issued at once rather than batched, because a later texture in the loop may install
            // different sample positions. These barriers therefore come ahead of the batch in the
            // list, whatever their place in the input array.
            d3d->ResourceBarrier(1, &barrier);
            positionedBarrier = true;
        } else {
            batch.push_back(barrier);
        }
    }
    // Leaves the default positions in force for the batch and marks the framebuffer's positions as
    // not applied, so the next draw or clear installs them again.
    if (positionedBarrier) resetSamplePositions();
    if (!batch.empty()) d3d->ResourceBarrier(UINT(batch.size()), batch.data());
}

void D3D12CommandList::dispatch(uint32_t x, uint32_t y, uint32_t z) { d3d->Dispatch(x, y, z); }

// Describes the four shader groups as address ranges inside one binding table buffer and launches
// width x height x depth rays. Needs the ray tracing pipeline and its layout to be set.
void D3D12CommandList::traceRays(uint32_t width, uint32_t height, uint32_t depth,
                                 RenderBufferReference shaderBindingTable, const RenderShaderBindingGroupsInfo& groups) {
    const D3D12_GPU_VIRTUAL_ADDRESS base = addressOf(shaderBindingTable);
    const auto start = [base](const RenderShaderBindingGroupInfo& group) -> D3D12_GPU_VIRTUAL_ADDRESS {
        // An empty group gets address 0, which tells D3D12 that the table is absent. Otherwise,
        // with offset 256, start index 2 and stride 64, the group begins at base + 256 + 128 =
        // base + 384. Widening the index first keeps the product from wrapping at 32 bits.
        return group.size != 0 ? base + group.offset + uint64_t(group.startIndex) * group.stride : 0;
    };
    D3D12_DISPATCH_RAYS_DESC desc{};
    // The ray generation entry is a single record, so it has no stride, unlike the other three
    // tables.
    desc.RayGenerationShaderRecord = {start(groups.rayGen), groups.rayGen.size};
    desc.MissShaderTable = {start(groups.miss), groups.miss.size, groups.miss.stride};
    desc.HitGroupTable = {start(groups.hitGroup), groups.hitGroup.size, groups.hitGroup.stride};
    desc.CallableShaderTable = {start(groups.callable), groups.callable.size, groups.callable.stride};
    desc.Width = width;
    desc.Height = height;
    desc.Depth = depth;
    d3d4->DispatchRays(&desc);
}

// Brings the list in line with the current graphics pipeline before a draw. A D3D12 pipeline state
// object fixes neither the exact topology nor the stencil reference, so both are set on the list,
// and only when they differ from the last value recorded. A graphics pipeline must have been set
// in this recording, as end() clears the pointer.
void D3D12CommandList::preDraw() {
    if (uint32_t(graphicsPipeline->topology) != currentTopology) {
        d3d->IASetPrimitiveTopology(graphicsPipeline->topology);
        currentTopology = uint32_t(graphicsPipeline->topology);
    }
    if (graphicsPipeline->stencilReference != currentStencilReference) {
        d3d->OMSetStencilRef(graphicsPipeline->stencilReference);
        currentStencilReference = graphicsPipeline->stencilReference;
    }
    applySamplePositionsIfNeeded();
}

void D3D12CommandList::drawInstanced(uint32_t vertexCount, uint32_t instanceCount, uint32_t startVertex,
                                     uint32_t startInstance) {
    preDraw();
    d3d->DrawInstanced(vertexCount, instanceCount, startVertex, startInstance);
}

void D3D12CommandList::drawIndexedInstanced(uint32_t indexCount, uint32_t instanceCount, uint32_t startIndex,
                                            int32_t baseVertex, uint32_t startInstance) {
    preDraw();
    d3d->DrawIndexedInstanced(indexCount, instanceCount, startIndex, baseVertex, startInstance);
}

// Graphics pipelines are also remembered, because preDraw() reads their topology and stencil
// reference later; such a pipeline must stay alive until its last draw is recorded. Ray tracing
// pipelines are state objects and need the separate SetPipelineState1 call.
void D3D12CommandList::setPipeline(const RenderPipeline* pipeline) {
    const auto* d3d12Pipeline = static_cast<const D3D12Pipeline*>(pipeline);
    switch (d3d12Pipeline->type) {
        case D3D12Pipeline::Type::COMPUTE:
            d3d->SetPipelineState(static_cast<const D3D12ComputePipeline*>(pipeline)->d3d.get());
            break;
        case D3D12Pipeline::Type::GRAPHICS:
            graphicsPipeline = static_cast<const D3D12GraphicsPipeline*>(pipeline);
            d3d->SetPipelineState(graphicsPipeline->d3d.get());
            break;
        case D3D12Pipeline::Type::RAYTRACING:
            d3d4->SetPipelineState1(static_cast<const D3D12RaytracingPipeline*>(pipeline)->stateObject.get());
            break;
    }
}

// The layout is kept so that later push constants and descriptor sets can find their root indices.
// Changing the root signature invalidates the root arguments bound under the old one, so those
// must be bound again afterwards.
void D3D12CommandList::setComputePipelineLayout(const RenderPipelineLayout* pipelineLayout) {
    computeLayout = static_cast<const D3D12PipelineLayout*>(pipelineLayout);
    d3d->SetComputeRootSignature(computeLayout->rootSignature.get());
}

// The range index doubles as the root parameter index, so a layout must place its push constant
// ranges first, in order. D3D12 counts root constants in 32-bit values, and the rule supplies both
// count and destination in that unit. The offset moves only the destination: data is read from its
// first value.
void D3D12CommandList::pushConstants(const D3D12PipelineLayout* layout, uint32_t rangeIndex, const void* data,
                                     uint32_t offset, uint32_t size, bool compute) {
    const rules::PushConstantWrite write =
        rules::pushConstantWrite(layout->pushConstantRanges[rangeIndex].size, offset, size);
    if (compute) {
        d3d->SetComputeRoot32BitConstants(rangeIndex, write.valueCount, data, write.destinationOffset);
    } else {
        d3d->SetGraphicsRoot32BitConstants(rangeIndex, write.valueCount, data, write.destinationOffset);
    }
}

void D3D12CommandList::setComputePushConstants(uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size) {
    pushConstants(computeLayout, rangeIndex, data, offset, size, true);
}

// Binds the device's view and sampler heaps once per recording. Both go in one call, since
// SetDescriptorHeaps replaces the whole set of bound heaps, and a later change of heaps could
// invalidate descriptor tables already bound.
void D3D12CommandList::setDescriptorHeaps() {
    if (descriptorHeapsSet) return;
    D3D12Device* device = queue->device;
    ID3D12DescriptorHeap* heaps[2] = {device->viewHeapAllocator->heap.get(), device->samplerHeapAllocator->heap.get()};
    d3d->SetDescriptorHeaps(2, heaps);
    descriptorHeapsSet = true;
}

void D3D12CommandList::bindDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex,
                                         const D3D12PipelineLayout* layout, bool compute) {
    // The table handles below point into these heaps, so the heaps must be bound before any table
    // is.
    setDescriptorHeaps();
    const auto* set = static_cast<const D3D12DescriptorSet*>(descriptorSet);
    D3D12Device* device = queue->device;
    const auto bind = [&](uint32_t rootIndex, D3D12_GPU_DESCRIPTOR_HANDLE handle) {
        if (compute) {
            d3d->SetComputeRootDescriptorTable(rootIndex, handle);
        } else {
            d3d->SetGraphicsRootDescriptorTable(rootIndex, handle);
        }
    };
    // Views and samplers live in different D3D12 heaps, so one set can need two root tables. An
    // empty half is skipped and its root index is not looked up.
    if (set->viewAllocation.count > 0) {
        bind(layout->setViewRootIndices[setIndex], device->viewHeapAllocator->getGPUHandleAt(set->viewAllocation.offset));
    }
    if (set->samplerAllocation.count > 0) {
        bind(layout->setSamplerRootIndices[setIndex],
             device->samplerHeapAllocator->getGPUHandleAt(set->samplerAllocation.offset));
    }
}

void D3D12CommandList::setComputeDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) {
    bindDescriptorSet(descriptorSet, setIndex, computeLayout, true);
}

void D3D12CommandList::setGraphicsPipelineLayout(const RenderPipelineLayout* pipelineLayout) {
    graphicsLayout = static_cast<const D3D12PipelineLayout*>(pipelineLayout);
    d3d->SetGraphicsRootSignature(graphicsLayout->rootSignature.get());
}

void D3D12CommandList::setGraphicsPushConstants(uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size) {
    pushConstants(graphicsLayout, rangeIndex, data, offset, size, false);
}

void D3D12CommandList::setGraphicsDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) {
    bindDescriptorSet(descriptorSet, setIndex, graphicsLayout, false);
}

// Binds a buffer by GPU address, without a descriptor in a heap, so the heaps need not be set for
// it. The layout supplies both the root index and the kind of view to bind, and a null reference
// binds address 0.
void D3D12CommandList::setGraphicsRootDescriptor(RenderBufferReference bufferReference, uint32_t rootDescriptorIndex) {
    const auto [rootIndex, type] = graphicsLayout->rootDescriptorRootIndicesAndTypes[rootDescriptorIndex];
    const D3D12_GPU_VIRTUAL_ADDRESS address = addressOf(bufferReference);
    switch (type) {
        case RenderRootDescriptorType::CONSTANT_BUFFER: d3d->SetGraphicsRootConstantBufferView(rootIndex, address); break;
        case RenderRootDescriptorType::SHADER_RESOURCE: d3d->SetGraphicsRootShaderResourceView(rootIndex, address); break;
        case RenderRootDescriptorType::UNORDERED_ACCESS: d3d->SetGraphicsRootUnorderedAccessView(rootIndex, address); break;
        default: break;
    }
}

// Ray tracing binds through the compute root signature.
void D3D12CommandList::setRaytracingPipelineLayout(const RenderPipelineLayout* pipelineLayout) {
    setComputePipelineLayout(pipelineLayout);
}
void D3D12CommandList::setRaytracingPushConstants(uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size) {
    setComputePushConstants(rangeIndex, data, offset, size);
}
void D3D12CommandList::setRaytracingDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) {
    setComputeDescriptorSet(descriptorSet, setIndex);
}

// A null view unbinds the index buffer.
void D3D12CommandList::setIndexBuffer(const RenderIndexBufferView* view) {
    if (view == nullptr) {
        d3d->IASetIndexBuffer(nullptr);
        return;
    }
    const D3D12_INDEX_BUFFER_VIEW d3dView{addressOf(view->buffer), view->size, toDxgiFormat(view->format)};
    d3d->IASetIndexBuffer(&d3dView);
}

// Binds viewCount consecutive slots from startSlot; null views unbind those same slots. The stride
// isn't part of a view, so inputSlots must hold at least viewCount entries to take it from.
void D3D12CommandList::setVertexBuffers(uint32_t startSlot, const RenderVertexBufferView* views, uint32_t viewCount,
                                        const RenderInputSlot* inputSlots) {
    if (views == nullptr) {
        d3d->IASetVertexBuffers(startSlot, viewCount, nullptr);
        return;
    }
    std::vector<D3D12_VERTEX_BUFFER_VIEW>& d3dViews = scratch.vertexBuffers;
    d3dViews.clear();
    for (uint32_t i = 0; i < viewCount; ++i) {
        uint32_t stride = 0;
        for (uint32_t s = 0; s < viewCount; ++s) {
            // Slots are matched by their index, not by position, so inputSlots may be in any
            // order. With startSlot 2, the view at i = 1 looks for the entry whose index is 3. If
            // none matches, the stride stays 0 and every vertex reads the same element.
            if (inputSlots[s].index == startSlot + i) {
                stride = inputSlots[s].stride;
                break;
            }
        }
        d3dViews.push_back({addressOf(views[i].buffer), views[i].size, stride});
    }
    d3d->IASetVertexBuffers(startSlot, viewCount, d3dViews.data());
}

void D3D12CommandList::setViewports(const RenderViewport* viewports, uint32_t count) {
    d3d->RSSetViewports(count, reinterpret_cast<const D3D12_VIEWPORT*>(viewports));
}

void D3D12CommandList::setScissors(const RenderRect* scissorRects, uint32_t count) {
    d3d->RSSetScissorRects(count, reinterpret_cast<const D3D12_RECT*>(scissorRects));
}

// Binds the color and depth targets, or unbinds them for null. The framebuffer must outlive the
// draws and clears recorded with it, since they read its handles and depth target.
void D3D12CommandList::setFramebuffer(const RenderFramebuffer* renderFramebuffer) {
    framebuffer = static_cast<const D3D12Framebuffer*>(renderFramebuffer);
    // The new depth target may need other sample positions. They are installed at the next draw or
    // clear, so a framebuffer that is replaced before use costs no such call.
    samplePositionsApplied = false;
    if (framebuffer == nullptr) {
        d3d->OMSetRenderTargets(0, nullptr, FALSE, nullptr);
        return;
    }
    // FALSE tells D3D12 that the handles form an array of separate descriptors rather than the
    // start of one contiguous range.
    d3d->OMSetRenderTargets(UINT(framebuffer->colorHandles.size()),
                            framebuffer->colorHandles.empty() ? nullptr : framebuffer->colorHandles.data(), FALSE,
                            framebuffer->depthTarget != nullptr ? &framebuffer->depthHandle : nullptr);
}

void D3D12CommandList::setDepthBias(float, float, float) {}

// Clears one color attachment of the current framebuffer, which must not be null. With no
// rectangles the pointer is passed as null and the whole view is cleared.
void D3D12CommandList::clearColor(uint32_t attachmentIndex, RenderColor colorValue, const RenderRect* clearRects,
                                  uint32_t clearRectsCount) {
    applySamplePositionsIfNeeded();
    const float color[4] = {colorValue.r, colorValue.g, colorValue.b, colorValue.a};
    d3d->ClearRenderTargetView(framebuffer->colorHandles[attachmentIndex], color, clearRectsCount,
                               clearRectsCount > 0 ? reinterpret_cast<const D3D12_RECT*>(clearRects) : nullptr);
}

void D3D12CommandList::clearDepth(bool clearDepth, bool clearStencil, float depthValue, uint32_t stencilValue,
                                  const RenderRect* clearRects, uint32_t clearRectsCount) {
    // A multisampled depth target must be cleared under the same sample positions that later draws
    // use.
    applySamplePositionsIfNeeded();
    D3D12_CLEAR_FLAGS flags{};
    if (clearDepth) flags |= D3D12_CLEAR_FLAG_DEPTH;
    if (clearStencil) flags |= D3D12_CLEAR_FLAG_STENCIL;
    // D3D12 stencil values have 8 bits, so only the low byte of stencilValue counts: 256 would
    // clear to 0.
    d3d->ClearDepthStencilView(framebuffer->depthHandle, flags, depthValue, UINT8(stencilValue), clearRectsCount,
                               clearRectsCount > 0 ? reinterpret_cast<const D3D12_RECT*>(clearRects) : nullptr);
}

void D3D12CommandList::copyBufferRegion(RenderBufferReference dstBuffer, RenderBufferReference srcBuffer,
                                        uint64_t size) {
    d3d->CopyBufferRegion(resourceOf(dstBuffer.ref), dstBuffer.offset, resourceOf(srcBuffer.ref), srcBuffer.offset, size);
}

namespace {

// Builds one end of a texture copy: either a subresource of a texture, or texel rows laid out in a
// buffer. Any type other than SUBRESOURCE is taken as the buffer form, so its buffer and footprint
// must be filled in.
D3D12_TEXTURE_COPY_LOCATION toCopyLocation(const RenderTextureCopyLocation& location) {
    D3D12_TEXTURE_COPY_LOCATION d3dLocation{};
    if (location.type == RenderTextureCopyType::SUBRESOURCE) {
        const auto* texture = static_cast<const D3D12Texture*>(location.texture);
        d3dLocation.pResource = texture->d3d;
        d3dLocation.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
        // D3D12 numbers the mips of one array layer consecutively, which is why the mip count is
        // needed. With 10 mips, mip 2 of layer 3 is subresource 3 * 10 + 2 = 32.
        d3dLocation.SubresourceIndex =
            rules::subresourceIndex(location.subresource.index, location.subresource.arrayIndex, texture->desc.mipLevels);
        return d3dLocation;
    }
    const auto& placed = location.placedFootprint;
    // D3D12 takes the row pitch in bytes and requires a multiple of 256, so the caller's row width
    // can't be passed on as it stands.
    const rules::Footprint footprint = rules::placedFootprint(placed.format, placed.width, placed.height,
                                                              placed.rowWidth, RenderFormatSize(placed.format));
    d3dLocation.pResource = resourceOf(location.buffer);
    d3dLocation.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
    d3dLocation.PlacedFootprint.Offset = placed.offset;
    d3dLocation.PlacedFootprint.Footprint = {toDxgiFormat(placed.format), footprint.width, footprint.height,
                                             placed.depth, footprint.rowPitch};
    return d3dLocation;
}

}  // namespace

// A null srcBox copies the whole source. The box passes through unchanged, in the source's own
// coordinates.
void D3D12CommandList::copyTextureRegion(const RenderTextureCopyLocation& dstLocation,
                                         const RenderTextureCopyLocation& srcLocation, uint32_t dstX, uint32_t dstY,
                                         uint32_t dstZ, const RenderBox* srcBox) {
    const D3D12_TEXTURE_COPY_LOCATION destination = toCopyLocation(dstLocation);
    const D3D12_TEXTURE_COPY_LOCATION source = toCopyLocation(srcLocation);
    // A buffer destination has no sample positions, so only a texture destination installs its
    // own. The reset after the copy runs in both cases.
    if (dstLocation.type == RenderTextureCopyType::SUBRESOURCE) {
        applySamplePositions(static_cast<const D3D12Texture*>(dstLocation.texture));
    }
    d3d->CopyTextureRegion(&destination, dstX, dstY, dstZ, &source, reinterpret_cast<const D3D12_BOX*>(srcBox));
    resetSamplePositions();
}

void D3D12CommandList::copyBuffer(const RenderBuffer* dstBuffer, const RenderBuffer* srcBuffer) {
    d3d->CopyResource(resourceOf(dstBuffer), resourceOf(srcBuffer));
}

// Copies the whole resource under the destination's sample positions. The reset at the end forces
// the next draw or clear to reinstall the framebuffer's positions.
void D3D12CommandList::copyTexture(const RenderTexture* dstTexture, const RenderTexture* srcTexture) {
    applySamplePositions(static_cast<const D3D12Texture*>(dstTexture));
    d3d->CopyResource(resourceOf(dstTexture), resourceOf(srcTexture));
    resetSamplePositions();
}

// Resolves subresource 0 of the source into subresource 0 of the destination, in the destination's
// format.
void D3D12CommandList::resolveTexture(const RenderTexture* dstTexture, const RenderTexture* srcTexture) {
    const auto* destination = static_cast<const D3D12Texture*>(dstTexture);
    applySamplePositions(destination);
    d3d->ResolveSubresource(destination->d3d, 0, resourceOf(srcTexture), 0, toDxgiFormat(destination->desc.format));
    resetSamplePositions();
}

// Works like resolveTexture() but for one rectangle, a target offset and a choice of filter. It
// goes through d3d1, which a list may lack. Modes other than MIN and MAX average the samples.
void D3D12CommandList::resolveTextureRegion(const RenderTexture* dstTexture, uint32_t dstX, uint32_t dstY,
                                            const RenderTexture* srcTexture, const RenderRect* srcRect,
                                            RenderResolveMode resolveMode) {
    const auto* destination = static_cast<const D3D12Texture*>(dstTexture);
    D3D12_RESOLVE_MODE mode = D3D12_RESOLVE_MODE_AVERAGE;
    if (resolveMode == RenderResolveMode::MIN) mode = D3D12_RESOLVE_MODE_MIN;
    if (resolveMode == RenderResolveMode::MAX) mode = D3D12_RESOLVE_MODE_MAX;
    applySamplePositions(destination);
    d3d1->ResolveSubresourceRegion(destination->d3d, 0, dstX, dstY, resourceOf(srcTexture), 0,
                                   const_cast<D3D12_RECT*>(reinterpret_cast<const D3D12_RECT*>(srcRect)),
                                   toDxgiFormat(destination->desc.format), mode);
    resetSamplePositions();
}

// Common last step of both builds: adds the destination and scratch addresses to the prepared
// inputs. The structure occupies a range inside a buffer, so its address is that buffer's start
// plus the structure's offset.
void D3D12CommandList::buildAccelerationStructure(const RenderAccelerationStructure* destination,
                                                  RenderBufferReference scratchBuffer,
                                                  const D3D12_BUILD_RAYTRACING_ACCELERATION_STRUCTURE_INPUTS& inputs) {
    const auto* structure = static_cast<const D3D12AccelerationStructure*>(destination);
    D3D12_BUILD_RAYTRACING_ACCELERATION_STRUCTURE_DESC desc{};
    desc.DestAccelerationStructureData = addressOf({structure->buffer, structure->offset});
    desc.Inputs = inputs;
    desc.ScratchAccelerationStructureData = addressOf(scratchBuffer);
    // The zero count and null pointer ask for no post-build information, such as a compacted size.
    d3d4->BuildRaytracingAccelerationStructure(&desc, 0, nullptr);
}

void D3D12CommandList::buildBottomLevelAS(const RenderAccelerationStructure* dstAccelerationStructure,
                                          RenderBufferReference scratchBuffer,
                                          const RenderBottomLevelASBuildInfo& buildInfo) {
    D3D12_BUILD_RAYTRACING_ACCELERATION_STRUCTURE_INPUTS inputs =
        accelerationStructureInputs(D3D12_RAYTRACING_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL, buildInfo.meshCount,
                                    buildInfo.preferFastBuild, buildInfo.preferFastTrace);
    // buildData holds the geometry descriptions as raw bytes in CPU memory. It must contain at
    // least meshCount of them.
    inputs.pGeometryDescs = reinterpret_cast<const D3D12_RAYTRACING_GEOMETRY_DESC*>(buildInfo.buildData.data());
    buildAccelerationStructure(dstAccelerationStructure, scratchBuffer, inputs);
}

void D3D12CommandList::buildTopLevelAS(const RenderAccelerationStructure* dstAccelerationStructure,
                                       RenderBufferReference scratchBuffer, RenderBufferReference instancesBuffer,
                                       const RenderTopLevelASBuildInfo& buildInfo) {
    D3D12_BUILD_RAYTRACING_ACCELERATION_STRUCTURE_INPUTS inputs =
        accelerationStructureInputs(D3D12_RAYTRACING_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL, buildInfo.instanceCount,
                                    buildInfo.preferFastBuild, buildInfo.preferFastTrace);
    // Instances, unlike the geometry descriptions, are read from a GPU buffer, so that buffer must
    // be filled before the GPU runs the build.
    inputs.InstanceDescs = addressOf(instancesBuffer);
    buildAccelerationStructure(dstAccelerationStructure, scratchBuffer, inputs);
}

// The null region discards the whole texture; its contents are undefined until written again.
void D3D12CommandList::discardTexture(const RenderTexture* texture) { d3d->DiscardResource(resourceOf(texture), nullptr); }

// D3D12 queries can be written again without a reset, so there is nothing to record.
void D3D12CommandList::resetQueryPool(const RenderQueryPool*, uint32_t, uint32_t) {}

// A D3D12 timestamp has no begin, just an EndQuery. The value is resolved straight away into the
// pool's readback buffer, at the query's own slot, and can be read once the GPU has finished the
// list.
void D3D12CommandList::writeTimestamp(const RenderQueryPool* queryPool, uint32_t queryIndex) {
    const auto* pool = static_cast<const D3D12QueryPool*>(queryPool);
    d3d->EndQuery(pool->queryHeap.get(), D3D12_QUERY_TYPE_TIMESTAMP, queryIndex);
    d3d->ResolveQueryData(pool->queryHeap.get(), D3D12_QUERY_TYPE_TIMESTAMP, queryIndex, 1,
                          resourceOf(pool->readbackBuffer.get()), uint64_t(queryIndex) * rules::QUERY_RESULT_SIZE);
}

// Installs a texture's custom sample positions, or the default ones if it has none enabled.
// samplePositionsApplied is left alone here, so a caller that installs positions of anything but
// the framebuffer's depth target must call resetSamplePositions() afterwards. Otherwise the next
// draw would run with the wrong ones.
void D3D12CommandList::applySamplePositions(const D3D12Texture* texture) {
    const RenderMultisampling& multisampling = texture->desc.multisampling;
    if (!multisampling.sampleLocationsEnabled) {
        resetSamplePositions();
        return;
    }
    std::vector<D3D12_SAMPLE_POSITION>& positions = scratch.samplePositions;
    positions.clear();
    // Bounded by the array as well as the sample count, so a count larger than the array can't
    // read past its end.
    for (uint32_t i = 0; i < multisampling.sampleCount && i < std::size(multisampling.sampleLocations); ++i) {
        positions.push_back({multisampling.sampleLocations[i].x, multisampling.sampleLocations[i].y});
    }
    // The 1 means that a single pixel's pattern is given and repeated for every pixel.
    d3d1->SetSamplePositions(UINT(positions.size()), 1, positions.data());
    samplePositionsSet = true;
}

void D3D12CommandList::applySamplePositionsIfNeeded() {
    // Without a framebuffer the flag stays false, so the check runs again once one is set.
    if (samplePositionsApplied || framebuffer == nullptr) return;
    if (framebuffer->depthTarget != nullptr) applySamplePositions(framebuffer->depthTarget);
    // Set after the call above, since a depth target without custom positions goes through
    // resetSamplePositions(), which may clear this flag. A framebuffer without a depth target is
    // marked too, so later draws return early.
    samplePositionsApplied = true;
}

// Returns to the default sample pattern, and does nothing if no custom one is in force, so d3d1
// isn't touched by lists that don't use the feature.
void D3D12CommandList::resetSamplePositions() {
    if (!samplePositionsSet) return;
    d3d1->SetSamplePositions(0, 0, nullptr);
    samplePositionsSet = false;
    // The framebuffer's positions are gone as well. For example, a draw installs them,
    // copyTexture() replaces and then resets them, and this flag makes the next draw install them
    // again.
    samplePositionsApplied = false;
}

}  // namespace brell
