/*
 * Brings up Direct3D 12 in two stages and then hands out the back end's objects. The interface
 * constructor switches on device-removed data, makes the DXGI factory and lists hardware adapters
 * by name; the device constructor walks the same adapters, keeps the device of the one the rules
 * accept, and then builds the allocator, descriptor heaps and shared pool the other objects draw
 * on. Constructors report failure by leaving a native pointer null, which the creating functions
 * for the interface and the device turn into a null result. The create methods are mostly thin
 * wrappers that pass this device on, so the device has to outlive what they return.
 */
#include "d3d12_device.h"

#include <cstdio>

#include "brell/d3d12.h"
#include "d3d12_commands.h"
#include "d3d12_descriptors.h"
#include "d3d12_pipeline_layout.h"
#include "d3d12_pipelines.h"
#include "d3d12_resources.h"

namespace brell {

namespace {

// d3d12.dll's device and debug entry points, taken by ordinal as the system's own loader stubs do.
struct D3D12Entry {
    // A missing library or export leaves the pointer null, so a caller has to test before calling
    // through it.
    PFN_D3D12_CREATE_DEVICE createDevice = nullptr;
    PFN_D3D12_GET_DEBUG_INTERFACE getDebugInterface = nullptr;
    PFN_D3D12_SERIALIZE_ROOT_SIGNATURE serializeRootSignature = nullptr;
};

const D3D12Entry& d3d12Entry() {
    // A function-local static runs the lookup once, on first use, and C++ makes other threads wait
    // until it has finished.
    static const D3D12Entry entry = [] {
        D3D12Entry e;
        // Kept loaded for the life of the process, like an import.
        if (HMODULE module = LoadLibraryW(L"d3d12.dll")) {
            // The cast goes through void* because GetProcAddress returns a generic function
            // pointer, and casting that straight to another signature draws compiler warnings.
            e.createDevice = reinterpret_cast<PFN_D3D12_CREATE_DEVICE>(
                reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCEA(101))));
            e.getDebugInterface = reinterpret_cast<PFN_D3D12_GET_DEBUG_INTERFACE>(
                reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCEA(102))));
            e.serializeRootSignature = reinterpret_cast<PFN_D3D12_SERIALIZE_ROOT_SIGNATURE>(
                reinterpret_cast<void*>(GetProcAddress(module, "D3D12SerializeRootSignature")));
        }
        return e;
    }();
    return entry;
}

// Automatic breadcrumbs and page-fault data must be switched on before the first device exists.
void enableDeviceRemovedData() {
    if (d3d12Entry().getDebugInterface == nullptr) return;
    ComRef<ID3D12DeviceRemovedExtendedDataSettings1> settings;
    // Windows versions without this interface fail here, and start-up simply goes on without the
    // extra diagnostics.
    if (FAILED(d3d12Entry().getDebugInterface(IID_ID3D12DeviceRemovedExtendedDataSettings1, settings.out()))) return;
    settings->SetAutoBreadcrumbsEnablement(D3D12_DRED_ENABLEMENT_FORCED_ON);
    settings->SetPageFaultEnablement(D3D12_DRED_ENABLEMENT_FORCED_ON);
}

// Shared by the name list and the adapter choice, so both treat the same adapters as unusable. A
// software rasteriser, for example, has the SOFTWARE bit set and returns true.
bool isRemoteOrSoftware(const DXGI_ADAPTER_DESC1& desc) {
    return (desc.Flags & (DXGI_ADAPTER_FLAG_REMOTE | DXGI_ADAPTER_FLAG_SOFTWARE)) != 0;
}

// Data is both input and output: some features read fields the caller filled in first, such as
// NodeIndex or Format. The size is taken from the type, since the runtime rejects a size that
// doesn't match the feature.
template <typename Data>
bool queryFeature(ID3D12Device* device, D3D12_FEATURE feature, Data& data) {
    return SUCCEEDED(device->CheckFeatureSupport(feature, &data, sizeof(data)));
}

// Stores whether each query succeeded beside the value it returned, so the rules can tell a
// feature reported as absent from a question the runtime couldn't answer. The structures start
// zeroed, which gives the copied fields a defined value either way.
rules::FeatureQueries queryFeatures(ID3D12Device* device) {
    rules::FeatureQueries queries;
    D3D12_FEATURE_DATA_D3D12_OPTIONS2 options2{};
    queries.options2 = queryFeature(device, D3D12_FEATURE_D3D12_OPTIONS2, options2);
    queries.programmableSamplePositionsTier = options2.ProgrammableSamplePositionsTier;
    D3D12_FEATURE_DATA_D3D12_OPTIONS5 options5{};
    queries.options5 = queryFeature(device, D3D12_FEATURE_D3D12_OPTIONS5, options5);
    queries.raytracingTier = options5.RaytracingTier;
    D3D12_FEATURE_DATA_ARCHITECTURE1 architecture{};
    // Node 0 is the first GPU of the adapter; the runtime reads this field to know which node is
    // being asked about.
    architecture.NodeIndex = 0;
    queries.architecture1 = queryFeature(device, D3D12_FEATURE_ARCHITECTURE1, architecture);
    queries.uma = architecture.UMA != FALSE;
    return queries;
}

}  // namespace

PFN_D3D12_SERIALIZE_ROOT_SIGNATURE d3d12SerializeRootSignature() { return d3d12Entry().serializeRootSignature; }

// The constructor has no return value to fail with, so a null factory is the sign that nothing
// usable was made.
std::unique_ptr<RenderInterface> createD3D12Interface() {
    auto renderInterface = std::make_unique<D3D12Interface>();
    if (!renderInterface->dxgiFactory) return nullptr;
    return renderInterface;
}

D3D12Interface::D3D12Interface() {
    // Has to stay ahead of any device creation, and the interface is a point every device made
    // through it has already passed.
    enableDeviceRemovedData();
    const HRESULT result = CreateDXGIFactory2(0, IID_IDXGIFactory4, dxgiFactory.out());
    if (FAILED(result)) {
        printCallFailure("CreateDXGIFactory2", result);
        // Makes sure the pointer is null, because createD3D12Interface tests it to detect the
        // failure.
        dxgiFactory.reset();
        return;
    }
    ComRef<IDXGIFactory5> factory5;
    // Older systems lack IDXGIFactory5; tearingSupported then keeps its default of false.
    if (SUCCEEDED(dxgiFactory->QueryInterface(IID_IDXGIFactory5, factory5.out()))) {
        BOOL allowTearing = FALSE;
        // Both parts are needed: the call can succeed and still answer FALSE. The && also ensures
        // that allowTearing is read after the call has written it.
        tearingSupported = SUCCEEDED(factory5->CheckFeatureSupport(DXGI_FEATURE_PRESENT_ALLOW_TEARING, &allowTearing,
                                                                   sizeof(allowTearing))) &&
                           allowTearing != FALSE;
    }
    capabilities.shaderFormat = RenderShaderFormat::DXIL;
    // Adapters are listed without trying to create a device on them, so a name in this list can
    // still be turned down by createDevice. Two identical cards give two equal entries.
    for (UINT i = 0;; ++i) {
        ComRef<IDXGIAdapter1> adapter;
        if (dxgiFactory->EnumAdapters1(i, reinterpret_cast<IDXGIAdapter1**>(adapter.out())) == DXGI_ERROR_NOT_FOUND) break;
        DXGI_ADAPTER_DESC1 desc{};
        if (FAILED(adapter->GetDesc1(&desc)) || isRemoteOrSoftware(desc)) continue;
        deviceNames.push_back(toUtf8(desc.Description));
    }
}

D3D12Interface::~D3D12Interface() = default;

// The device keeps the raw interface pointer and enumerates through its factory. A null d3d means
// no adapter was accepted, and the half-built device is destroyed here.
std::unique_ptr<RenderDevice> D3D12Interface::createDevice(const std::string& preferredDeviceName) {
    auto device = std::make_unique<D3D12Device>(this, preferredDeviceName);
    if (!device->d3d) return nullptr;
    return device;
}

D3D12Device::D3D12Device(D3D12Interface* renderInterface, const std::string& preferredDeviceName)
    : renderInterface(renderInterface) {
    chooseAdapter(preferredDeviceName);
    // The remaining objects need a live d3d as well as the capabilities and pool choice that
    // chooseAdapter sets.
    if (d3d) createDeviceObjects();
}

// Offers adapters to the rules in DXGI order until they report that they are finished. An accepted
// offer overwrites the result of an earlier one, so the last accepted adapter wins; with offers
// taken at indices 0 and 2, the device of index 2 is kept.
void D3D12Device::chooseAdapter(const std::string& preferredDeviceName) {
    rules::AdapterChoice choice(preferredDeviceName);
    rules::FeatureQueries takenQueries;
    const auto create = d3d12Entry().createDevice;
    for (UINT i = 0; renderInterface->dxgiFactory && !choice.finished(); ++i) {
        ComRef<IDXGIAdapter1> candidate;
        if (renderInterface->dxgiFactory->EnumAdapters1(i, reinterpret_cast<IDXGIAdapter1**>(candidate.out())) ==
            DXGI_ERROR_NOT_FOUND) {
            break;
        }
        DXGI_ADAPTER_DESC1 desc{};
        if (FAILED(candidate->GetDesc1(&desc))) continue;
        rules::AdapterFacts facts;
        facts.name = toUtf8(desc.Description);
        facts.dedicatedVideoMemory = desc.DedicatedVideoMemory;
        facts.remoteOrSoftware = isRemoteOrSoftware(desc);
        ComRef<ID3D12Device8> device;
        rules::FeatureQueries queries;
        // Remote and software adapters are still offered below, but no device is created for them.
        if (!facts.remoteOrSoftware && create != nullptr) {
            facts.deviceCreated =
                SUCCEEDED(create(candidate.get(), D3D_FEATURE_LEVEL_11_0, IID_ID3D12Device8, device.out()));
        }
        if (facts.deviceCreated) {
            // The runtime reads this field as the highest model the caller knows and lowers it to
            // what is supported. Asking with 6.0 therefore never yields more than 6.0, even on
            // newer hardware. The call's result goes along because the field alone can't show a
            // failure.
            D3D12_FEATURE_DATA_SHADER_MODEL model{D3D_SHADER_MODEL_6_0};
            facts.shaderModelResult = static_cast<uint32_t>(
                device->CheckFeatureSupport(D3D12_FEATURE_SHADER_MODEL, &model, sizeof(model)));
            facts.shaderModel = model.HighestShaderModel;
            queries = queryFeatures(device.get());
        }
        if (!choice.offer(facts)) continue;

        // From here to the end of the loop body everything is replaced together, so device,
        // adapter, queries and description describe the same GPU. The candidate is moved from
        // here, which is why the version query below goes through adapter.
        d3d = std::move(device);
        adapter = std::move(candidate);
        takenQueries = queries;
        shaderModel = facts.shaderModel;
        useUmaUploadPool = queries.architecture1 && queries.uma;
        description.name = facts.name;
        description.vendor = desc.VendorId;
        description.dedicatedVideoMemory = desc.DedicatedVideoMemory;
        LARGE_INTEGER driverVersion{};
        // DXGI returns the user-mode driver version packed into 64 bits; 0 stands for unknown.
        description.driverVersion = SUCCEEDED(adapter->CheckInterfaceSupport(IID_IDXGIDevice, &driverVersion))
                                        ? static_cast<uint64_t>(driverVersion.QuadPart)
                                        : 0;
    }
    if (!d3d) {
        std::fputs(rules::noDeviceMessage, stderr);
        return;
    }
    // Worked out once after the loop, from the queries of the adapter that was finally kept.
    capabilities = rules::deviceCapabilities(takenQueries, description.dedicatedVideoMemory);
}

void D3D12Device::createDeviceObjects() {
    // Comes first so that it exists before any pool or resource is made on this device.
    allocator = std::make_unique<D3D12MemoryAllocator>(d3d.get());
    if (capabilities.raytracing) {
        // The global root signature of every ray-tracing pipeline, and the local one of exports without
        // a layout of their own.
        emptyGlobalRaytracingLayout = createPipelineLayout(RenderPipelineLayoutDesc{});
        RenderPipelineLayoutDesc local;
        local.isLocal = true;
        emptyLocalRaytracingLayout = createPipelineLayout(local);
    }

    // A command list can have just one view heap and one sampler heap bound at a time, so
    // descriptor sets share these two instead of owning heaps. Capacities count descriptors, not
    // bytes, and are fixed here.
    viewHeapAllocator = std::make_unique<D3D12DescriptorHeapAllocator>(this, 65536, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    samplerHeapAllocator = std::make_unique<D3D12DescriptorHeapAllocator>(this, 1024, D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER);
    colorTargetHeapAllocator = std::make_unique<D3D12DescriptorHeapAllocator>(this, 16384, D3D12_DESCRIPTOR_HEAP_TYPE_RTV);
    depthTargetHeapAllocator = std::make_unique<D3D12DescriptorHeapAllocator>(this, 16384, D3D12_DESCRIPTOR_HEAP_TYPE_DSV);

    if (useUmaUploadPool) {
        RenderPoolDesc uploadPool;
        uploadPool.heapType = RenderHeapType::GPU_UPLOAD;
        umaUploadPool = std::make_unique<D3D12Pool>(this, uploadPool, true);
    }

    const D3D12_COMMAND_QUEUE_DESC queueDesc{};
    // A temporary queue, needed because the timestamp frequency can be read only from a queue. It
    // is released on return. Either failure leaves timestampFrequency at 1, and the device remains
    // usable.
    ComRef<ID3D12CommandQueue> queue;
    HRESULT result = d3d->CreateCommandQueue(&queueDesc, IID_ID3D12CommandQueue, queue.out());
    if (FAILED(result)) {
        printCallFailure("CreateCommandQueue", result);
        return;
    }
    UINT64 frequency = 0;
    result = queue->GetTimestampFrequency(&frequency);
    if (FAILED(result)) {
        std::fprintf(stderr, "GetTimestampFrequency failed with error code 0x%lX. Timestamps will be inaccurate.\n",
                     static_cast<unsigned long>(result));
        return;
    }
    timestampFrequency = frequency;
}

// Releases dependants before what they were built on: the pool goes before the memory allocator,
// and the allocator, which was given a raw d3d pointer, goes before the device.
D3D12Device::~D3D12Device() {
    viewHeapAllocator.reset();
    samplerHeapAllocator.reset();
    emptyGlobalRaytracingLayout.reset();
    emptyLocalRaytracingLayout.reset();
    umaUploadPool.reset();
    colorTargetHeapAllocator.reset();
    depthTargetHeapAllocator.reset();
    allocator.reset();
    d3d.reset();
    adapter.reset();
}

std::unique_ptr<RenderDescriptorSet> D3D12Device::createDescriptorSet(const RenderDescriptorSetDesc& desc) {
    return std::make_unique<D3D12DescriptorSet>(this, desc);
}

std::unique_ptr<RenderBuffer> D3D12Device::createBuffer(const RenderBufferDesc& desc) {
    // On a unified-memory adapter GPU_UPLOAD buffers come from the shared pool. Other heap types,
    // and GPU_UPLOAD on other adapters, pass a null pool.
    D3D12Pool* pool = desc.heapType == RenderHeapType::GPU_UPLOAD && useUmaUploadPool ? umaUploadPool.get() : nullptr;
    return std::make_unique<D3D12Buffer>(this, pool, desc);
}

std::unique_ptr<RenderTexture> D3D12Device::createTexture(const RenderTextureDesc& desc) {
    return std::make_unique<D3D12Texture>(this, nullptr, desc);
}

std::unique_ptr<RenderAccelerationStructure> D3D12Device::createAccelerationStructure(
    const RenderAccelerationStructureDesc& desc) {
    return std::make_unique<D3D12AccelerationStructure>(this, desc);
}

std::unique_ptr<RenderPool> D3D12Device::createPool(const RenderPoolDesc& desc) {
    return std::make_unique<D3D12Pool>(this, desc, useUmaUploadPool);
}

std::unique_ptr<RenderCommandFence> D3D12Device::createCommandFence() { return std::make_unique<D3D12CommandFence>(this); }

std::unique_ptr<RenderCommandSemaphore> D3D12Device::createCommandSemaphore() {
    return std::make_unique<D3D12CommandSemaphore>(this);
}

std::unique_ptr<RenderShader> D3D12Device::createShader(const void* data, uint64_t size, const char* entryPointName,
                                                      RenderShaderFormat format) {
    return std::make_unique<D3D12Shader>(this, data, size, entryPointName, format);
}

std::unique_ptr<RenderSampler> D3D12Device::createSampler(const RenderSamplerDesc& desc) {
    return std::make_unique<D3D12Sampler>(this, desc);
}

std::unique_ptr<RenderPipeline> D3D12Device::createComputePipeline(const RenderComputePipelineDesc& desc) {
    return std::make_unique<D3D12ComputePipeline>(this, desc);
}

std::unique_ptr<RenderPipeline> D3D12Device::createGraphicsPipeline(const RenderGraphicsPipelineDesc& desc) {
    return std::make_unique<D3D12GraphicsPipeline>(this, desc);
}

std::unique_ptr<RenderPipeline> D3D12Device::createRaytracingPipeline(const RenderRaytracingPipelineDesc& desc,
                                                                      const RenderPipeline* previousPipeline) {
    // Without ray tracing the two empty layouts were never created, so no such pipeline is
    // attempted and callers must handle null.
    if (!capabilities.raytracing) return nullptr;
    return std::make_unique<D3D12RaytracingPipeline>(this, desc, previousPipeline);
}

std::unique_ptr<RenderCommandQueue> D3D12Device::createCommandQueue(RenderCommandListType type) {
    return std::make_unique<D3D12CommandQueue>(this, type);
}

std::unique_ptr<RenderPipelineLayout> D3D12Device::createPipelineLayout(const RenderPipelineLayoutDesc& desc) {
    return std::make_unique<D3D12PipelineLayout>(this, desc);
}

std::unique_ptr<RenderFramebuffer> D3D12Device::createFramebuffer(const RenderFramebufferDesc& desc) {
    return std::make_unique<D3D12Framebuffer>(this, desc);
}

std::unique_ptr<RenderQueryPool> D3D12Device::createQueryPool(uint32_t queryCount) {
    return std::make_unique<D3D12QueryPool>(this, queryCount);
}

// Tests 1, 2, 4 and so on up to 64 and ORs in the count itself as its flag bit. A format
// supporting 1, 2 and 4 samples gives 1 | 2 | 4 = 7.
RenderSampleCounts D3D12Device::getSampleCounts(RenderFormat format) const {
    RenderSampleCounts counts = RenderSampleCount::COUNT_0;
    for (uint32_t count = 1; count <= 64; count *= 2) {
        D3D12_FEATURE_DATA_MULTISAMPLE_QUALITY_LEVELS levels{};
        levels.Format = toDxgiFormat(format);
        levels.SampleCount = count;
        levels.Flags = D3D12_MULTISAMPLE_QUALITY_LEVELS_FLAG_NONE;
        // The query can succeed for an unsupported combination and report zero quality levels, so
        // both conditions are checked.
        if (queryFeature(d3d.get(), D3D12_FEATURE_MULTISAMPLE_QUALITY_LEVELS, levels) && levels.NumQualityLevels > 0) {
            counts |= count;
        }
    }
    return counts;
}

// The fence starts at 0, below the initial fenceValue of 1, so a wait for 1 blocks until something
// signals it. If creation fails, both d3d and fenceEvent stay null.
D3D12CommandFence::D3D12CommandFence(D3D12Device* device) : device(device) {
    const HRESULT result = device->d3d->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_ID3D12Fence, d3d.out());
    if (FAILED(result)) {
        printCallFailure("CreateFence", result);
        return;
    }
    // Auto-reset and initially unset: a satisfied wait clears the event, making it ready for the
    // next use without a ResetEvent.
    fenceEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
}

D3D12CommandFence::~D3D12CommandFence() {
    d3d.reset();
    if (fenceEvent != nullptr) CloseHandle(fenceEvent);
}

// Starts at 1, equal to semaphoreValue, so unlike a new command fence it has already reached its
// recorded value. It needs no event, as queues wait on the fence directly.
D3D12CommandSemaphore::D3D12CommandSemaphore(D3D12Device* device) : device(device) {
    const HRESULT result = device->d3d->CreateFence(1, D3D12_FENCE_FLAG_NONE, IID_ID3D12Fence, d3d.out());
    if (FAILED(result)) printCallFailure("CreateFence", result);
}

}  // namespace brell
