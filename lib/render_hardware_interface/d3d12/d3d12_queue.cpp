// Submission and output: the queue, its swap chains, framebuffers and timestamp query pools.
#include <cstdio>
#include <cstring>

#include "d3d12_command_rules.h"
#include "d3d12_commands.h"
#include "d3d12_descriptors.h"
#include "d3d12_device.h"
#include "d3d12_pipeline_rules.h"

namespace brell {

// The rules header repeats these flags as plain numbers. A mismatch with DXGI stops the build here
// instead of creating or presenting a chain with wrong flags.
static_assert(rules::SWAP_CHAIN_FLAG_ALLOW_TEARING == DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING);
static_assert(rules::SWAP_CHAIN_FLAG_FRAME_LATENCY_WAITABLE_OBJECT == DXGI_SWAP_CHAIN_FLAG_FRAME_LATENCY_WAITABLE_OBJECT);
static_assert(rules::PRESENT_ALLOW_TEARING == DXGI_PRESENT_ALLOW_TEARING);
// The view dimensions computed by the rules functions are cast to these enums in renderTargetView
// and depthStencilView, so the numbering has to agree.
static_assert(D3D12_RTV_DIMENSION_TEXTURE2DMSARRAY == 7 && D3D12_DSV_DIMENSION_TEXTURE2DMSARRAY == 6);

namespace {

// Reused from one submission to the next to avoid allocating. Each thread has its own, so threads
// submitting at once do not overwrite each other's lists.
thread_local std::vector<ID3D12CommandList*> submittedLists;

}  // namespace

// A type outside the three leaves the queue null, as does a failed creation.
D3D12CommandQueue::D3D12CommandQueue(D3D12Device* device, RenderCommandListType type) : device(device), type(type) {
    D3D12_COMMAND_QUEUE_DESC desc{};
    switch (type) {
        case RenderCommandListType::DIRECT: desc.Type = D3D12_COMMAND_LIST_TYPE_DIRECT; break;
        case RenderCommandListType::COMPUTE: desc.Type = D3D12_COMMAND_LIST_TYPE_COMPUTE; break;
        case RenderCommandListType::COPY: desc.Type = D3D12_COMMAND_LIST_TYPE_COPY; break;
        default: return;
    }
    const HRESULT result = device->d3d->CreateCommandQueue(&desc, IID_ID3D12CommandQueue, d3d.out());
    if (FAILED(result)) {
        printCallFailure("CreateCommandQueue", result);
        d3d.reset();
    }
}

std::unique_ptr<RenderCommandList> D3D12CommandQueue::createCommandList() {
    return std::make_unique<D3D12CommandList>(this);
}

std::unique_ptr<RenderSwapChain> D3D12CommandQueue::createSwapChain(const RenderSwapChainDesc& desc) {
    return std::make_unique<D3D12SwapChain>(this, desc);
}

// The order is the contract: waits come first, then the lists, then the signals, and the queue
// runs them in that order. The waits hold up the GPU, not the calling thread.
void D3D12CommandQueue::executeCommandLists(const RenderCommandList* const* commandLists, uint32_t commandListCount,
                                            RenderCommandSemaphore* const* waitSemaphores, uint32_t waitSemaphoreCount,
                                            RenderCommandSemaphore* const* signalSemaphores,
                                            uint32_t signalSemaphoreCount, RenderCommandFence* signalFence) {
    for (uint32_t i = 0; i < waitSemaphoreCount; ++i) {
        const auto* semaphore = static_cast<const D3D12CommandSemaphore*>(waitSemaphores[i]);
        d3d->Wait(semaphore->d3d.get(), semaphore->semaphoreValue);
    }
    // A call without lists is still useful, as it can only wait, signal or reach the fence.
    if (commandListCount > 0) {
        submittedLists.clear();
        for (uint32_t i = 0; i < commandListCount; ++i) {
            // Direct3D 12 takes an array of its own interface pointers, so they are gathered from
            // the wrappers first. No references are added.
            submittedLists.push_back(static_cast<const D3D12CommandList*>(commandLists[i])->d3d.get());
        }
        d3d->ExecuteCommandLists(commandListCount, submittedLists.data());
    }
    for (uint32_t i = 0; i < signalSemaphoreCount; ++i) {
        auto* semaphore = static_cast<D3D12CommandSemaphore*>(signalSemaphores[i]);
        d3d->Signal(semaphore->d3d.get(), rules::nextSemaphoreValue(semaphore->semaphoreValue));
    }
    // Signaled last, so the fence is reached only after all the work above. With fenceValue 5, the
    // queue signals 5, the event is armed for 5, and the counter moves to 6 for the next
    // submission. The value has to grow each time, or the event would fire at once for a value
    // already reached.
    if (signalFence != nullptr) {
        auto* fence = static_cast<D3D12CommandFence*>(signalFence);
        d3d->Signal(fence->d3d.get(), fence->fenceValue);
        fence->d3d->SetEventOnCompletion(fence->fenceValue, fence->fenceEvent);
        ++fence->fenceValue;
    }
}

// Blocks the calling thread without a timeout on the event that executeCommandLists armed, so the
// fence must have been passed to a submission first.
void D3D12CommandQueue::waitForCommandFence(RenderCommandFence* fence) {
    WaitForSingleObjectEx(static_cast<D3D12CommandFence*>(fence)->fenceEvent, INFINITE, FALSE);
}

// Runs in steps that each need the one before: create the chain, take its newer interface, set the
// latency, then wrap the buffers. Any failure up to the last step leaves swapChain null, which
// isEmpty reports.
D3D12SwapChain::D3D12SwapChain(D3D12CommandQueue* queue, const RenderSwapChainDesc& desc)
    : renderWindow(desc.renderWindow),
      format(desc.format),
      textureCount(desc.textureCount),
      presentWaitEnabled(desc.presentWaitEnabled),
      maxFrameLatency(desc.maxFrameLatency),
      queue(queue),
      dxgiFormat(toDxgiFormat(desc.format)) {
    D3D12Interface* renderInterface = queue->device->renderInterface;
    // If the window's size cannot be read this gives 0 by 0, and DXGI then takes the size from the
    // window itself.
    clientSize(width, height);
    // Kept as a member because ResizeBuffers must be given the same flags again, and present
    // derives its own flags from them.
    flags = rules::swapChainFlags(renderInterface->tearingSupported);

    DXGI_SWAP_CHAIN_DESC1 chainDesc{};
    chainDesc.Width = width;
    chainDesc.Height = height;
    chainDesc.Format = dxgiFormat;
    // Flip-model chains do not support multisampled buffers. Multisampled rendering has to be
    // resolved into them.
    chainDesc.SampleDesc = {1, 0};
    chainDesc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    chainDesc.BufferCount = textureCount;
    chainDesc.Scaling = DXGI_SCALING_STRETCH;
    chainDesc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
    chainDesc.AlphaMode = DXGI_ALPHA_MODE_UNSPECIFIED;
    chainDesc.Flags = flags;
    ComRef<IDXGISwapChain1> chain1;
    // Under Direct3D 12 the first argument is the command queue, not the device, since presents
    // are queued on it behind the work already submitted.
    HRESULT result = renderInterface->dxgiFactory->CreateSwapChainForHwnd(
        queue->d3d.get(), window(), &chainDesc, nullptr, nullptr, reinterpret_cast<IDXGISwapChain1**>(chain1.out()));
    if (FAILED(result)) {
        printCallFailure("CreateSwapChainForHwnd", result);
        return;
    }
    // Stops DXGI from switching to full screen by itself on Alt+Enter. It has to follow the
    // creation of the chain and go through the factory that made it.
    result = renderInterface->dxgiFactory->MakeWindowAssociation(window(), DXGI_MWA_NO_ALT_ENTER);
    if (FAILED(result)) {
        printCallFailure("MakeWindowAssociation", result);
        return;
    }
    // The third version of the interface is needed for GetCurrentBackBufferIndex.
    if (FAILED(chain1->QueryInterface(IID_IDXGISwapChain3, swapChain.out()))) {
        swapChain.reset();
        return;
    }
    // Limits how many frames may be queued for display. The waitable object below is signaled when
    // there is room for another one.
    swapChain->SetMaximumFrameLatency(maxFrameLatency);
    // The handle belongs to this object and is closed in the destructor.
    waitableObject = swapChain->GetFrameLatencyWaitableObject();

    RenderTextureDesc textureDesc;
    textureDesc.dimension = RenderTextureDimension::TEXTURE_2D;
    textureDesc.format = format;
    textureDesc.flags = RenderTextureFlag::RENDER_TARGET;
    // One wrapper per back buffer. The wrappers stay for the life of the chain, while
    // acquireBuffers and releaseBuffers swap the resources inside them.
    for (uint32_t i = 0; i < textureCount; ++i) {
        textures.push_back(std::make_unique<D3D12Texture>(queue->device, textureDesc));
    }
    // Some buffers may have been taken before one failed, so they are given back before the chain
    // is dropped.
    if (!acquireBuffers()) {
        releaseBuffers();
        swapChain.reset();
    }
}

D3D12SwapChain::~D3D12SwapChain() {
    // The buffers go first, because their references would otherwise outlive the wrappers' use of
    // the chain.
    releaseBuffers();
    if (waitableObject != nullptr) CloseHandle(waitableObject);
    swapChain.reset();
}

HWND D3D12SwapChain::window() const { return static_cast<HWND>(renderWindow.hwnd); }

// A failure sets both sizes to 0, so callers that ignore the result treat it like a window without
// an area.
bool D3D12SwapChain::clientSize(uint32_t& clientWidth, uint32_t& clientHeight) const {
    RECT rect{};
    if (!GetClientRect(window(), &rect)) {
        clientWidth = clientHeight = 0;
        return false;
    }
    clientWidth = uint32_t(rect.right - rect.left);
    clientHeight = uint32_t(rect.bottom - rect.top);
    return true;
}

// Stops at the first failure and leaves the buffers taken so far in place for the caller to
// handle. Expects width and height to be up to date, as they are copied into each texture's
// description.
bool D3D12SwapChain::acquireBuffers() {
    for (uint32_t i = 0; i < textures.size(); ++i) {
        D3D12Texture& texture = *textures[i];
        // GetBuffer adds a reference, which releaseBuffers later drops.
        const HRESULT result = swapChain->GetBuffer(i, IID_ID3D12Resource, reinterpret_cast<void**>(&texture.d3d));
        if (FAILED(result)) {
            printCallFailure("GetBuffer", result);
            texture.d3d = nullptr;
            return false;
        }
        texture.desc.width = width;
        texture.desc.height = height;
        // The common state has the same value as the present state, which is what a back buffer
        // starts in, so it matches the layout set below.
        texture.resourceStates = D3D12_RESOURCE_STATE_COMMON;
        texture.layout = RenderTextureLayout::PRESENT;
    }
    return true;
}

void D3D12SwapChain::releaseBuffers() {
    for (const std::unique_ptr<D3D12Texture>& texture : textures) {
        // The pointer is cleared before the release, so calling this twice, or after a partly
        // failed acquireBuffers, releases nothing a second time.
        if (texture->d3d != nullptr) std::exchange(texture->d3d, nullptr)->Release();
    }
}

// The semaphores are not used: the present goes through the queue the chain was made with and so
// follows the work submitted there. Success codes such as an occluded window also count as true.
// Needs a chain that was created.
bool D3D12SwapChain::present(uint32_t, RenderCommandSemaphore**, uint32_t) {
    const rules::PresentParameters parameters = rules::presentParameters(vsyncEnabled, presentWaitEnabled, flags);
    return SUCCEEDED(swapChain->Present(parameters.syncInterval, parameters.flags));
}

// Returns at once when the chain was never fully set up and has no waitable object.
void D3D12SwapChain::waitForPresent() {
    if (waitableObject != nullptr) WaitForSingleObject(waitableObject, INFINITE);
}

// Waits for nothing and reports success for any id.
bool D3D12SwapChain::waitForPresentId(uint64_t) { return true; }

// The GPU must have finished with the back buffers before this is called, since their references
// are dropped here.
bool D3D12SwapChain::resize() {
    uint32_t newWidth = 0;
    uint32_t newHeight = 0;
    clientSize(newWidth, newHeight);
    // A minimized window has a client area of 0 by 0. Leaving before the buffers are released
    // keeps the chain as it was.
    if (newWidth == 0 || newHeight == 0 || !swapChain) return false;
    // ResizeBuffers fails while any reference to a back buffer is held.
    releaseBuffers();
    // Zeros keep the buffer count and take the size from the window, and the unknown format keeps
    // the current one. The flags must be those of the creation.
    const HRESULT result = swapChain->ResizeBuffers(0, 0, 0, DXGI_FORMAT_UNKNOWN, flags);
    if (FAILED(result)) {
        printCallFailure("ResizeBuffers", result);
        // The chain keeps its old buffers: take them back, so that it stays as it was.
        acquireBuffers();
        return false;
    }
    // Set only once the resize has succeeded, and before acquireBuffers, which copies them into
    // the textures.
    width = newWidth;
    height = newHeight;
    return acquireBuffers();
}

// Also true for a minimized window: 0 by 0 differs from, say, 1280 by 720. It stays true until a
// resize goes through, so the caller should expect resize to return false meanwhile.
bool D3D12SwapChain::needsResize() const {
    uint32_t clientWidth = 0;
    uint32_t clientHeight = 0;
    clientSize(clientWidth, clientHeight);
    return !swapChain || clientWidth != width || clientHeight != height;
}

// The semaphore is left untouched, as DXGI tells which buffer is next without signaling anything.
// Needs a chain that was created, which isEmpty can tell beforehand.
bool D3D12SwapChain::acquireTexture(RenderCommandSemaphore*, uint32_t* textureIndex) {
    *textureIndex = swapChain->GetCurrentBackBufferIndex();
    return true;
}

bool D3D12SwapChain::isEmpty() const { return !swapChain || width == 0 || height == 0; }

namespace {

// Takes a single descriptor. A full heap is reported and returned as NoRun, which callers must
// check before asking for a handle.
uint32_t takePosition(D3D12DescriptorHeapAllocator& heap) {
    const uint32_t position = heap.allocate(1);
    if (position == D3D12DescriptorHeapAllocator::NoRun) {
        std::fputs("Allocator was unable to find free space for the set.", stderr);
    }
    return position;
}

// The shape of a target view: by the view when there is one, else by the texture.
struct TargetShape {
    RenderTextureViewDimension dimension = RenderTextureViewDimension::UNKNOWN;
    DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
    uint32_t mipSlice = 0;
    uint32_t arrayIndex = 0;
    uint32_t arraySize = 1;
    bool multisampled = false;
};

// Without a view the shape covers the whole array at mip 0. The sample count is read from the
// texture in both cases.
TargetShape targetShape(const D3D12Texture& texture, const D3D12TextureView* view) {
    TargetShape shape;
    shape.multisampled = texture.desc.multisampling.sampleCount > 1;
    if (view != nullptr) {
        shape.dimension = view->dimension;
        shape.format = view->format;
        shape.mipSlice = view->mipSlice;
        shape.arrayIndex = view->arrayIndex;
        shape.arraySize = view->arraySize;
    } else {
        // The cast holds only while both enums give the same dimensions the same values.
        shape.dimension = static_cast<RenderTextureViewDimension>(texture.desc.dimension);
        shape.format = toDxgiFormat(texture.desc.format);
        shape.arraySize = texture.desc.arraySize;
    }
    return shape;
}

// The description holds a union, so only the member matching ViewDimension may be filled. For a 2D
// array at mip 2 with slices 4 and 5, the mip slice is 2, the first slice 4 and the count 2.
D3D12_RENDER_TARGET_VIEW_DESC renderTargetView(const TargetShape& shape) {
    D3D12_RENDER_TARGET_VIEW_DESC desc{};
    desc.Format = shape.format;
    desc.ViewDimension = static_cast<D3D12_RTV_DIMENSION>(
        rules::renderTargetViewDimension(shape.dimension, shape.arraySize, shape.multisampled));
    switch (desc.ViewDimension) {
        case D3D12_RTV_DIMENSION_TEXTURE1D: desc.Texture1D.MipSlice = shape.mipSlice; break;
        case D3D12_RTV_DIMENSION_TEXTURE1DARRAY:
            desc.Texture1DArray = {shape.mipSlice, shape.arrayIndex, shape.arraySize};
            break;
        case D3D12_RTV_DIMENSION_TEXTURE2D: desc.Texture2D.MipSlice = shape.mipSlice; break;
        case D3D12_RTV_DIMENSION_TEXTURE2DARRAY:
            desc.Texture2DArray = {shape.mipSlice, shape.arrayIndex, shape.arraySize, 0};
            break;
        // Multisampled textures have a single mip, so there is no mip slice to pass. The non-array
        // multisampled case has nothing to fill and falls to the default.
        case D3D12_RTV_DIMENSION_TEXTURE2DMSARRAY: desc.Texture2DMSArray = {shape.arrayIndex, shape.arraySize}; break;
        // Selects one depth slice, the first, of the chosen mip.
        case D3D12_RTV_DIMENSION_TEXTURE3D: desc.Texture3D = {shape.mipSlice, 0, 1}; break;
        default: break;
    }
    return desc;
}

// Works like renderTargetView, but without a 3D case, as Direct3D 12 has no depth views of
// volumes.
D3D12_DEPTH_STENCIL_VIEW_DESC depthStencilView(const TargetShape& shape, bool readOnly) {
    D3D12_DEPTH_STENCIL_VIEW_DESC desc{};
    desc.Format = static_cast<DXGI_FORMAT>(rules::depthStencilViewFormat(uint32_t(shape.format)));
    desc.ViewDimension = static_cast<D3D12_DSV_DIMENSION>(
        rules::depthStencilViewDimension(shape.dimension, shape.arraySize, shape.multisampled));
    // A read-only depth view lets the same texture be depth-tested and sampled in one pass.
    desc.Flags = readOnly ? D3D12_DSV_FLAG_READ_ONLY_DEPTH : D3D12_DSV_FLAG_NONE;
    switch (desc.ViewDimension) {
        case D3D12_DSV_DIMENSION_TEXTURE1D: desc.Texture1D.MipSlice = shape.mipSlice; break;
        case D3D12_DSV_DIMENSION_TEXTURE1DARRAY:
            desc.Texture1DArray = {shape.mipSlice, shape.arrayIndex, shape.arraySize};
            break;
        case D3D12_DSV_DIMENSION_TEXTURE2D: desc.Texture2D.MipSlice = shape.mipSlice; break;
        case D3D12_DSV_DIMENSION_TEXTURE2DARRAY:
            desc.Texture2DArray = {shape.mipSlice, shape.arrayIndex, shape.arraySize};
            break;
        case D3D12_DSV_DIMENSION_TEXTURE2DMSARRAY: desc.Texture2DMSArray = {shape.arrayIndex, shape.arraySize}; break;
        default: break;
    }
    return desc;
}

}  // namespace

D3D12Framebuffer::D3D12Framebuffer(D3D12Device* device, const RenderFramebufferDesc& desc) : device(device) {
    const RenderTextureDesc* firstColor = nullptr;
    for (uint32_t i = 0; i < desc.colorAttachmentsCount; ++i) {
        const auto* view = desc.colorAttachmentViews != nullptr
                               ? static_cast<const D3D12TextureView*>(desc.colorAttachmentViews[i])
                               : nullptr;
        // A view takes precedence and brings its own texture. The plain attachment array is read
        // only where there is no view.
        const auto* texture = view != nullptr ? view->texture : static_cast<const D3D12Texture*>(desc.colorAttachments[i]);
        const uint32_t position = takePosition(*device->colorTargetHeapAllocator);
        // An attachment without a descriptor is left out of all three vectors, so that the same
        // index means the same target in each.
        if (position == D3D12DescriptorHeapAllocator::NoRun) continue;
        const D3D12_RENDER_TARGET_VIEW_DESC viewDesc = renderTargetView(targetShape(*texture, view));
        const D3D12_CPU_DESCRIPTOR_HANDLE handle = device->colorTargetHeapAllocator->getCPUHandleAt(position);
        device->d3d->CreateRenderTargetView(texture->d3d, &viewDesc, handle);
        colorTargets.push_back(texture);
        colorHandles.push_back(handle);
        colorHandleIndices.push_back(position);
        // Remembers the first target that really got a descriptor, for the size below.
        if (firstColor == nullptr) firstColor = &texture->desc;
    }
    const auto* depthView = static_cast<const D3D12TextureView*>(desc.depthAttachmentView);
    const auto* depth = depthView != nullptr ? depthView->texture : static_cast<const D3D12Texture*>(desc.depthAttachment);
    if (depth != nullptr) {
        const uint32_t position = takePosition(*device->depthTargetHeapAllocator);
        if (position != D3D12DescriptorHeapAllocator::NoRun) {
            const D3D12_DEPTH_STENCIL_VIEW_DESC viewDesc =
                depthStencilView(targetShape(*depth, depthView), desc.depthAttachmentReadOnly);
            depthHandle = device->depthTargetHeapAllocator->getCPUHandleAt(position);
            device->d3d->CreateDepthStencilView(depth->d3d, &viewDesc, depthHandle);
            depthTarget = depth;
            depthHandleIndex = position;
        }
    }
    // Either argument may be null, as for a depth-only framebuffer or one without depth.
    const rules::TargetSize size = rules::framebufferSize(firstColor, depthTarget != nullptr ? &depthTarget->desc : nullptr);
    width = size.width;
    height = size.height;
}

// Gives back exactly the positions taken in the constructor. The index 0xFFFFFFFF marks that no
// depth descriptor was taken. The device must still be alive, since it owns the allocators.
D3D12Framebuffer::~D3D12Framebuffer() {
    for (uint32_t position : colorHandleIndices) device->colorTargetHeapAllocator->free(position, 1);
    if (depthHandleIndex != 0xFFFFFFFFu) device->depthTargetHeapAllocator->free(depthHandleIndex, 1);
}

D3D12QueryPool::D3D12QueryPool(D3D12Device* device, uint32_t queryCount) : device(device) {
    const D3D12_QUERY_HEAP_DESC desc{D3D12_QUERY_HEAP_TYPE_TIMESTAMP, queryCount, 0};
    const HRESULT result = device->d3d->CreateQueryHeap(&desc, IID_ID3D12QueryHeap, queryHeap.out());
    if (FAILED(result)) {
        printCallFailure("CreateQueryHeap", result);
        queryHeap.reset();
        // Leaves the buffer null and the results empty, which queryResults checks for.
        return;
    }
    RenderBufferDesc bufferDesc;
    // Widened to 64 bits before multiplying, so that a large count cannot overflow.
    bufferDesc.size = uint64_t(queryCount) * rules::QUERY_RESULT_SIZE;
    bufferDesc.heapType = RenderHeapType::READBACK;
    readbackBuffer = device->createBuffer(bufferDesc);
    results.assign(queryCount, 0);
}

// Expects the GPU to have finished writing the timestamps into the readback buffer. If mapping
// fails, the previous results stay.
void D3D12QueryPool::queryResults() {
    if (!readbackBuffer || results.empty()) return;
    const void* mapped = readbackBuffer->map(0, nullptr);
    if (mapped == nullptr) return;
    std::memcpy(results.data(), mapped, results.size() * rules::QUERY_RESULT_SIZE);
    // An empty range tells the driver that the CPU changed nothing, so nothing has to be written
    // back.
    const RenderRange nothingWritten{};
    readbackBuffer->unmap(0, &nothingWritten);
    // Converts in place from GPU ticks. Calling this again does not convert twice, because the raw
    // ticks are copied in afresh each time.
    for (uint64_t& value : results) value = rules::timestampNanoseconds(value, device->timestampFrequency);
}

}  // namespace brell
