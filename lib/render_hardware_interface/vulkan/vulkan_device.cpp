/*
 * Turns a physical GPU into the renderer's logical device and hands out the objects built on it.
 * The constructor does nearly all the work in an order that matters: choose the GPU, match
 * extensions, query and enable features, request queues, create the device, load its commands,
 * then set up the allocator. What it learns ends up in the capabilities and description, which the
 * getters return. If no GPU suits, a required extension is missing or device creation fails, it
 * stops early without throwing. The create methods afterwards are thin factories that pass this
 * device to the new object.
 */
#include "vulkan_device.h"

#include <algorithm>
#include <cstdio>
#include <type_traits>

#include "vulkan_commands.h"
#include "vulkan_device_selection.h"
#include "vulkan_interface.h"
#include "vulkan_pipeline.h"
#include "vulkan_raytracing.h"
#include "vulkan_resources.h"
#include "vulkan_sampler_shader.h"

namespace brell {

namespace {

// These names are looked up as plain strings in the supported set, so a misspelling would silently
// turn the feature off. Constants keep the optional list, the dependency table and the lookups in
// agreement.
constexpr const char* presentIdExtension = "VK_KHR_present_id";
constexpr const char* presentWaitExtension = "VK_KHR_present_wait";
constexpr const char* accelerationStructureExtension = "VK_KHR_acceleration_structure";
constexpr const char* rayTracingPipelineExtension = "VK_KHR_ray_tracing_pipeline";
constexpr const char* deferredHostOperationsExtension = "VK_KHR_deferred_host_operations";
constexpr const char* dynamicStateExtension = "VK_EXT_extended_dynamic_state";
constexpr const char* dynamicState3Extension = "VK_EXT_extended_dynamic_state3";

// Extensions that Vulkan forbids enabling without another one: enabling them alone is invalid usage, so
// they are dropped when the device lacks what they depend on.
struct ExtensionDependency {
    const char* extension;
    const char* dependsOn;
};
constexpr ExtensionDependency extensionDependencies[] = {
    {presentWaitExtension, presentIdExtension},
    {rayTracingPipelineExtension, accelerationStructureExtension},
    {accelerationStructureExtension, deferredHostOperationsExtension},
};

// Links a record at the end of a Vulkan pNext chain and moves the caller's tail to it. Only the
// link is written, so feature flags already queried into the record survive. Clearing pNext first
// cuts links left from an earlier chain. Append a record at most once per chain: a second append
// would cut off what follows it or link it to itself.
void appendToChain(VkBaseOutStructure*& tail, void* record) {
    auto* base = static_cast<VkBaseOutStructure*>(record);
    base->pNext = nullptr;
    tail->pNext = base;
    tail = base;
}

// Formats not named here count as colour, which decides the limit that getSampleCounts returns.
bool isDepthFormat(RenderFormat format) {
    return format == RenderFormat::D32_FLOAT || format == RenderFormat::D32_FLOAT_S8X24_UINT ||
           format == RenderFormat::D16_UNORM;
}

}  // namespace

// Returns a reference to one static vector. The constructor depends on this when it takes begin()
// and end() from two separate calls, which must belong to the same container.
const std::vector<std::string>& requiredDeviceExtensions() {
    static const std::vector<std::string> extensions{VK_KHR_SWAPCHAIN_EXTENSION_NAME};
    return extensions;
}

// An extension listed here is enabled whenever the device offers it and its dependency is met.
// That alone does not turn on its features: those also need a record in the feature chain built by
// the constructor.
const std::set<std::string>& optionalDeviceExtensions() {
    static const std::set<std::string> extensions{
        "VK_EXT_descriptor_indexing",
        "VK_EXT_scalar_block_layout",
        "VK_EXT_robustness2",
        "VK_KHR_buffer_device_address",
        "VK_KHR_sampler_mirror_clamp_to_edge",
        accelerationStructureExtension,
        rayTracingPipelineExtension,
        "VK_KHR_pipeline_library",
        deferredHostOperationsExtension,
        "VK_EXT_sample_locations",
        "VK_EXT_load_store_op_none",
        presentIdExtension,
        presentWaitExtension,
        "VK_GOOGLE_display_timing",
        "VK_KHR_portability_subset",
        dynamicStateExtension,
        dynamicState3Extension,
    };
    return extensions;
}

// Runs to the end only if a device was created. An early return leaves the allocator and the null
// buffer unset, so a caller has to find out whether the device is usable before creating objects
// with it.
VulkanDevice::VulkanDevice(VulkanInterface* renderInterface, const std::string& preferredDeviceName)
    : renderInterface(renderInterface), instanceFn(&renderInterface->loader.functions) {
    const VulkanInstanceFunctions& ifn = *instanceFn;
    const VkInstance instance = renderInterface->instance;

    uint32_t deviceCount = 0;
    ifn.vkEnumeratePhysicalDevices(instance, &deviceCount, nullptr);
    std::vector<VkPhysicalDevice> physicalDevices(deviceCount);
    ifn.vkEnumeratePhysicalDevices(instance, &deviceCount, physicalDevices.data());
    // The second call writes back how many handles it filled in, which can be fewer than the first
    // call reported. Shrinking the vector keeps empty handles out of the loop below.
    physicalDevices.resize(deviceCount);
    std::vector<VkPhysicalDeviceProperties> candidates(deviceCount);
    for (uint32_t i = 0; i < deviceCount; i++) {
        ifn.vkGetPhysicalDeviceProperties(physicalDevices[i], &candidates[i]);
    }

    // candidates and physicalDevices run in parallel, so the chosen index is valid for both. A
    // negative index means no choice, and choice.error then holds the message.
    const PhysicalDeviceChoice choice = choosePhysicalDevice(candidates, preferredDeviceName);
    if (choice.index < 0) {
        std::fputs(choice.error, stderr);
        return;
    }
    const VkPhysicalDeviceProperties& chosen = candidates[choice.index];
    physicalDevice = physicalDevices[choice.index];
    description.name = chosen.deviceName;
    const auto deviceType = static_cast<uint32_t>(chosen.deviceType);
    // Vulkan numbers integrated, discrete, virtual and CPU devices 1 to 4, and the cast relies on
    // RenderDeviceType using the same numbers. Type 0, "other", and values above 4 become UNKNOWN.
    description.type =
        deviceType >= 1 && deviceType <= 4 ? static_cast<RenderDeviceType>(deviceType) : RenderDeviceType::UNKNOWN;
    description.driverVersion = chosen.driverVersion;
    description.vendor = chosen.vendorID;

    // Extensions.
    uint32_t extensionCount = 0;
    ifn.vkEnumerateDeviceExtensionProperties(physicalDevice, nullptr, &extensionCount, nullptr);
    std::vector<VkExtensionProperties> available(extensionCount);
    ifn.vkEnumerateDeviceExtensionProperties(physicalDevice, nullptr, &extensionCount, available.data());
    available.resize(extensionCount);
    // Starts with the required names and loses each one the device reports, so whatever is left
    // after the loop is missing. Extensions that are neither required nor optional are ignored.
    std::set<std::string> missing(requiredDeviceExtensions().begin(), requiredDeviceExtensions().end());
    std::set<std::string> supported;
    for (const VkExtensionProperties& extension : available) {
        missing.erase(extension.extensionName);
        if (optionalDeviceExtensions().count(extension.extensionName) > 0) supported.insert(extension.extensionName);
    }
    if (!missing.empty()) {
        for (const std::string& name : missing) std::fprintf(stderr, "Missing required extension: %s.\n", name.c_str());
        std::fprintf(stderr, "Unable to create device. Required extensions are missing.\n");
        return;
    }
    for (const ExtensionDependency& dependency : extensionDependencies) {
        if (supported.count(dependency.dependsOn) == 0) supported.erase(dependency.extension);
    }
    const auto has = [&](const char* name) { return supported.count(name) > 0; };

    // Kept as a member because the limits are needed later, for maxTextureSize and in
    // getSampleCounts.
    ifn.vkGetPhysicalDeviceProperties(physicalDevice, &physicalDeviceProperties);

    // Features: query every record an offered extension has, then enable those the renderer can use.
    VkPhysicalDeviceDescriptorIndexingFeatures indexingFeatures =
        vulkanStruct<VkPhysicalDeviceDescriptorIndexingFeatures>(
            VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DESCRIPTOR_INDEXING_FEATURES);
    VkPhysicalDeviceScalarBlockLayoutFeatures scalarBlockLayoutFeatures =
        vulkanStruct<VkPhysicalDeviceScalarBlockLayoutFeatures>(
            VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SCALAR_BLOCK_LAYOUT_FEATURES);
    VkPhysicalDevicePresentIdFeaturesKHR presentIdFeatures =
        vulkanStruct<VkPhysicalDevicePresentIdFeaturesKHR>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PRESENT_ID_FEATURES_KHR);
    VkPhysicalDevicePresentWaitFeaturesKHR presentWaitFeatures = vulkanStruct<VkPhysicalDevicePresentWaitFeaturesKHR>(
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PRESENT_WAIT_FEATURES_KHR);
    VkPhysicalDeviceRobustness2FeaturesEXT robustness2Features = vulkanStruct<VkPhysicalDeviceRobustness2FeaturesEXT>(
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ROBUSTNESS_2_FEATURES_EXT);
    VkPhysicalDeviceBufferDeviceAddressFeatures bufferDeviceAddressFeatures =
        vulkanStruct<VkPhysicalDeviceBufferDeviceAddressFeatures>(
            VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_BUFFER_DEVICE_ADDRESS_FEATURES);
    VkPhysicalDevicePortabilitySubsetFeaturesKHR portabilityFeatures =
        vulkanStruct<VkPhysicalDevicePortabilitySubsetFeaturesKHR>(
            VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PORTABILITY_SUBSET_FEATURES_KHR);
    VkPhysicalDeviceRayTracingPipelineFeaturesKHR rayTracingPipelineFeatures =
        vulkanStruct<VkPhysicalDeviceRayTracingPipelineFeaturesKHR>(
            VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_TRACING_PIPELINE_FEATURES_KHR);
    VkPhysicalDeviceAccelerationStructureFeaturesKHR accelerationStructureFeatures =
        vulkanStruct<VkPhysicalDeviceAccelerationStructureFeaturesKHR>(
            VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ACCELERATION_STRUCTURE_FEATURES_KHR);
    VkPhysicalDeviceExtendedDynamicStateFeaturesEXT dynamicStateFeatures =
        vulkanStruct<VkPhysicalDeviceExtendedDynamicStateFeaturesEXT>(
            VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_EXTENDED_DYNAMIC_STATE_FEATURES_EXT);
    VkPhysicalDeviceExtendedDynamicState3FeaturesEXT dynamicState3Features =
        vulkanStruct<VkPhysicalDeviceExtendedDynamicState3FeaturesEXT>(
            VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_EXTENDED_DYNAMIC_STATE_3_FEATURES_EXT);

    // Taken after the dependency pass, so an extension dropped there counts as absent. Features
    // that need two extensions test for both.
    const bool hasIndexing = has("VK_EXT_descriptor_indexing");
    const bool hasScalarBlockLayout = has("VK_EXT_scalar_block_layout");
    const bool hasPresentWait = has(presentIdExtension) && has(presentWaitExtension);
    const bool hasRobustness2 = has("VK_EXT_robustness2");
    const bool hasBufferDeviceAddress = has("VK_KHR_buffer_device_address");
    const bool hasPortability = has("VK_KHR_portability_subset");
    const bool hasRaytracing = has(rayTracingPipelineExtension) && has(accelerationStructureExtension);
    const bool hasDynamicState = has(dynamicStateExtension) && has(dynamicState3Extension);

    VkPhysicalDeviceFeatures2 features =
        vulkanStruct<VkPhysicalDeviceFeatures2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2);
    // Vulkan's extensible structures begin with sType and pNext, the two fields of
    // VkBaseOutStructure, so one pointer type can walk records of different types.
    auto* tail = reinterpret_cast<VkBaseOutStructure*>(&features);
    // Only records of extensions found above join the query. The rest are never filled in, which
    // is why the tests further down check the has... flag before they read a feature.
    if (hasIndexing) appendToChain(tail, &indexingFeatures);
    if (hasScalarBlockLayout) appendToChain(tail, &scalarBlockLayoutFeatures);
    if (hasPresentWait) {
        appendToChain(tail, &presentIdFeatures);
        appendToChain(tail, &presentWaitFeatures);
    }
    if (hasRobustness2) appendToChain(tail, &robustness2Features);
    if (hasBufferDeviceAddress) appendToChain(tail, &bufferDeviceAddressFeatures);
    if (hasPortability) appendToChain(tail, &portabilityFeatures);
    if (hasRaytracing) {
        appendToChain(tail, &rayTracingPipelineFeatures);
        appendToChain(tail, &accelerationStructureFeatures);
    }
    if (hasDynamicState) {
        appendToChain(tail, &dynamicStateFeatures);
        appendToChain(tail, &dynamicState3Features);
    }
    ifn.vkGetPhysicalDeviceFeatures2(physicalDevice, &features);

    // Depends on the extensions alone, since capabilities.raytracing is not worked out until
    // later. The properties can therefore be filled in on a device where ray tracing ends up
    // disabled.
    if (hasRaytracing) {
        rtPipelineProperties.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_TRACING_PIPELINE_PROPERTIES_KHR;
        VkPhysicalDeviceProperties2 properties =
            vulkanStruct<VkPhysicalDeviceProperties2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2);
        properties.pNext = &rtPipelineProperties;
        ifn.vkGetPhysicalDeviceProperties2(physicalDevice, &properties);
        // The record is a member and outlives this query, so it is left with no link to another
        // structure.
        rtPipelineProperties.pNext = nullptr;
    }
    if (has("VK_EXT_sample_locations")) {
        sampleLocationProperties.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SAMPLE_LOCATIONS_PROPERTIES_EXT;
        VkPhysicalDeviceProperties2 properties =
            vulkanStruct<VkPhysicalDeviceProperties2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2);
        properties.pNext = &sampleLocationProperties;
        ifn.vkGetPhysicalDeviceProperties2(physicalDevice, &properties);
        sampleLocationProperties.pNext = nullptr;
    }

    // The same records now serve a second purpose: chained into device creation they request
    // features instead of reporting them. The chain is emptied and rebuilt with only the records
    // whose tests pass. Their queried values go in unchanged, so a chained record enables all the
    // features the device reported in it, not just the ones tested here. The same holds for the
    // core features in features.features.
    tail = reinterpret_cast<VkBaseOutStructure*>(&features);
    features.pNext = nullptr;
    capabilities.raytracing = hasRaytracing && rayTracingPipelineFeatures.rayTracingPipeline &&
                              accelerationStructureFeatures.accelerationStructure;
    if (capabilities.raytracing) {
        appendToChain(tail, &rayTracingPipelineFeatures);
        appendToChain(tail, &accelerationStructureFeatures);
    }
    // All three flags are needed. With indexing but no runtimeDescriptorArray, for example, the
    // capability is false and the record stays out of the chain.
    capabilities.descriptorIndexing = hasIndexing && indexingFeatures.descriptorBindingPartiallyBound &&
                                      indexingFeatures.descriptorBindingVariableDescriptorCount &&
                                      indexingFeatures.runtimeDescriptorArray;
    if (capabilities.descriptorIndexing) appendToChain(tail, &indexingFeatures);
    capabilities.scalarBlockLayout = hasScalarBlockLayout && scalarBlockLayoutFeatures.scalarBlockLayout;
    if (capabilities.scalarBlockLayout) appendToChain(tail, &scalarBlockLayoutFeatures);
    // Waiting for a present relies on the id given to that present, so one feature without the
    // other is no use and both records are chained together.
    capabilities.presentWait = hasPresentWait && presentIdFeatures.presentId && presentWaitFeatures.presentWait;
    if (capabilities.presentWait) {
        appendToChain(tail, &presentIdFeatures);
        appendToChain(tail, &presentWaitFeatures);
    }
    nullDescriptorSupported = hasRobustness2 && robustness2Features.nullDescriptor;
    if (nullDescriptorSupported) appendToChain(tail, &robustness2Features);
    capabilities.bufferDeviceAddress = hasBufferDeviceAddress && bufferDeviceAddressFeatures.bufferDeviceAddress;
    if (capabilities.bufferDeviceAddress) appendToChain(tail, &bufferDeviceAddressFeatures);
    // Chained without testing a flag. Vulkan requires this extension to be enabled where a device
    // offers it, and the record then requests the portability features the device reported.
    if (hasPortability) appendToChain(tail, &portabilityFeatures);
    // Variants of a pipeline set their depth and blend state when bound, and share the pipeline's shaders.
    variantStateSupported = hasDynamicState && dynamicStateFeatures.extendedDynamicState &&
                            dynamicState3Features.extendedDynamicState3ColorBlendEnable &&
                            dynamicState3Features.extendedDynamicState3ColorBlendEquation &&
                            dynamicState3Features.extendedDynamicState3ColorWriteMask;
    // If one of the four flags is missing, neither record is chained and the matching commands
    // further down stay null, even though the extensions themselves are enabled.
    if (variantStateSupported) {
        appendToChain(tail, &dynamicStateFeatures);
        appendToChain(tail, &dynamicState3Features);
    }

    // Queue families, and up to four queues in each family that a role uses.
    uint32_t familyCount = 0;
    ifn.vkGetPhysicalDeviceQueueFamilyProperties(physicalDevice, &familyCount, nullptr);
    std::vector<VkQueueFamilyProperties> familyProperties(familyCount);
    ifn.vkGetPhysicalDeviceQueueFamilyProperties(physicalDevice, &familyCount, familyProperties.data());
    familyProperties.resize(familyCount);
    queueFamilyIndices = chooseQueueFamilies(familyProperties);

    queueFamilies.resize(familyCount);
    // One priority for each queue that can be requested. Vulkan reads queueCount entries from this
    // array, so raising the cap of four below means lengthening it too.
    static const float queuePriorities[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    std::vector<VkDeviceQueueCreateInfo> queueInfos;
    for (uint32_t role = 0; role < queueFamilyIndices.size(); role++) {
        const uint32_t family = queueFamilyIndices[role];
        // Several roles may share a family, but Vulkan accepts only one create info per family
        // here. If two roles both chose family 0, the second finds it listed and is skipped.
        const bool listed = std::any_of(queueInfos.begin(), queueInfos.end(), [&](const VkDeviceQueueCreateInfo& info) {
            return info.queueFamilyIndex == family;
        });
        // An index at or past familyCount is skipped as well, since it would read beyond
        // familyProperties.
        if (listed || family >= familyCount) continue;
        VkDeviceQueueCreateInfo info =
            vulkanStruct<VkDeviceQueueCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO);
        info.queueFamilyIndex = family;
        // A family with 16 queues gets 4, and a family with a single queue gets 1.
        info.queueCount = std::min(familyProperties[family].queueCount, 4u);
        info.pQueuePriorities = queuePriorities;
        queueInfos.push_back(info);
        // Makes room for the queue handles, which can be fetched only after the device exists.
        // queueFamilies is indexed by family number, not by role.
        queueFamilies[family].resize(info.queueCount);
    }

    // Holds bare pointers into the static required list and the supported set, so neither may
    // change before vkCreateDevice returns.
    std::vector<const char*> extensionNames;
    for (const std::string& name : requiredDeviceExtensions()) extensionNames.push_back(name.c_str());
    for (const std::string& name : supported) extensionNames.push_back(name.c_str());

    VkDeviceCreateInfo createInfo = vulkanStruct<VkDeviceCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO);
    // The core features travel in this chain as VkPhysicalDeviceFeatures2. Vulkan forbids setting
    // pEnabledFeatures at the same time.
    createInfo.pNext = &features;
    createInfo.queueCreateInfoCount = static_cast<uint32_t>(queueInfos.size());
    createInfo.pQueueCreateInfos = queueInfos.data();
    createInfo.enabledExtensionCount = static_cast<uint32_t>(extensionNames.size());
    createInfo.ppEnabledExtensionNames = extensionNames.data();
    const VkResult result = ifn.vkCreateDevice(physicalDevice, &createInfo, nullptr, &vk);
    if (result != VK_SUCCESS) {
        reportVulkanFailure("vkCreateDevice", result);
        // The handle has no dependable value after a failure. Nulling it keeps the destructor from
        // passing it to vkDestroyDevice.
        vk = VK_NULL_HANDLE;
        return;
    }
    // Fills the table of device commands. It has to come before the queue handles are fetched and
    // the allocator is created, as both rely on fn.
    renderInterface->loader.loadDevice(vk, capabilities.bufferDeviceAddress, fn);
    // Commands of optional extensions stay null unless the device enabled them, so nothing calls a command
    // the driver lacks.
    const auto load = [&](auto& function, const char* name, bool enabled) {
        using Function = std::remove_reference_t<decltype(function)>;
        // The target's own pointer type is deduced for the cast, so one lambda serves commands
        // with different signatures.
        function = enabled ? reinterpret_cast<Function>(ifn.vkGetDeviceProcAddr(vk, name)) : nullptr;
    };
    load(fn.vkWaitForPresentKHR, "vkWaitForPresentKHR", capabilities.presentWait);
    // This extension has no feature record to query, so its presence alone decides.
    load(fn.vkGetRefreshCycleDurationGOOGLE, "vkGetRefreshCycleDurationGOOGLE", has("VK_GOOGLE_display_timing"));
// The macro uses one name both as the member of fn and as the string to look up, so the two cannot
// drift apart.
#define BRELL_LOAD_RAYTRACING(name) load(fn.name, #name, capabilities.raytracing);
    BRELL_LOAD_RAYTRACING(vkCreateAccelerationStructureKHR)
    BRELL_LOAD_RAYTRACING(vkDestroyAccelerationStructureKHR)
    BRELL_LOAD_RAYTRACING(vkGetAccelerationStructureBuildSizesKHR)
    BRELL_LOAD_RAYTRACING(vkCmdBuildAccelerationStructuresKHR)
    BRELL_LOAD_RAYTRACING(vkCreateRayTracingPipelinesKHR)
    BRELL_LOAD_RAYTRACING(vkGetRayTracingShaderGroupHandlesKHR)
    BRELL_LOAD_RAYTRACING(vkCmdTraceRaysKHR)
#undef BRELL_LOAD_RAYTRACING
#define BRELL_LOAD_VARIANT_STATE(name) load(fn.name, #name, variantStateSupported);
    BRELL_LOAD_VARIANT_STATE(vkCmdSetDepthTestEnableEXT)
    BRELL_LOAD_VARIANT_STATE(vkCmdSetDepthWriteEnableEXT)
    BRELL_LOAD_VARIANT_STATE(vkCmdSetDepthCompareOpEXT)
    BRELL_LOAD_VARIANT_STATE(vkCmdSetColorBlendEnableEXT)
    BRELL_LOAD_VARIANT_STATE(vkCmdSetColorBlendEquationEXT)
    BRELL_LOAD_VARIANT_STATE(vkCmdSetColorWriteMaskEXT)
#undef BRELL_LOAD_VARIANT_STATE

    for (const VkDeviceQueueCreateInfo& info : queueInfos) {
        // Uses the same counts the device was created with. Asking Vulkan for a queue that was not
        // requested at creation is invalid.
        for (uint32_t i = 0; i < info.queueCount; i++) {
            fn.vkGetDeviceQueue(vk, info.queueFamilyIndex, i, &queueFamilies[info.queueFamilyIndex][i].vk);
        }
    }

    VulkanMemoryAllocator::CreateInfo allocatorInfo;
    allocatorInfo.bufferDeviceAddress = capabilities.bufferDeviceAddress;
    allocatorInfo.physicalDevice = physicalDevice;
    allocatorInfo.device = vk;
    allocatorInfo.instance = instance;
    allocatorInfo.vulkanApiVersion = renderInterface->appInfo.apiVersion;
    allocatorInfo.instanceFunctions = instanceFn;
    // The allocator is given the address of this object's own table, so fn has to stay in place
    // and keep its contents for as long as the allocator exists.
    allocatorInfo.deviceFunctions = &fn;
    allocator = std::make_unique<VulkanMemoryAllocator>(allocatorInfo);

    const VkPhysicalDeviceMemoryProperties& memory = allocator->memoryProperties();
    // Set if at least one memory type is both local to the device and visible to the CPU. Discrete
    // cards can have such a type too, so this alone does not prove shared memory.
    bool unifiedMemory = false;
    for (uint32_t i = 0; i < memory.memoryTypeCount; i++) {
        const VkMemoryPropertyFlags both = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT | VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
        if ((memory.memoryTypes[i].propertyFlags & both) == both) unifiedMemory = true;
    }
    for (uint32_t i = 0; i < memory.memoryHeapCount; i++) {
        if (memory.memoryHeaps[i].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT) {
            // Keeps the largest device-local heap, not the sum: heaps of 8 GiB and 256 MiB give 8
            // GiB.
            description.dedicatedVideoMemory =
                std::max<uint64_t>(description.dedicatedVideoMemory, memory.memoryHeaps[i].size);
        }
    }

    // Read from the structure that was passed to vkCreateDevice, so true means the feature is
    // enabled and not merely supported.
    capabilities.geometryShader = features.features.geometryShader;
    capabilities.raytracingStateUpdate = false;
    capabilities.sampleLocations = sampleLocationProperties.sampleLocationSampleCounts != 0;
    capabilities.resolveModes = true;
    capabilities.samplerMirrorClampToEdge = has("VK_KHR_sampler_mirror_clamp_to_edge");
    capabilities.displayTiming = has("VK_GOOGLE_display_timing");
    capabilities.maxTextureSize = physicalDeviceProperties.limits.maxImageDimension2D;
    // The threshold is 512 MiB, and the comparison is strict: a device whose largest local heap is
    // exactly that size does not prefer HDR.
    capabilities.preferHDR = description.dedicatedVideoMemory > 0x20000000ull;
    // Needs both conditions. A discrete card with CPU-visible video memory passes the memory test
    // but is still not reported as uma.
    capabilities.uma = description.type == RenderDeviceType::INTEGRATED && unifiedMemory;
    loadStoreOpNoneSupported = has("VK_EXT_load_store_op_none");

    // Without the nullDescriptor feature, Vulkan does not accept a null handle as a vertex buffer,
    // so a real 16-byte buffer is kept for that case. This comes last because createBuffer needs
    // the finished device and its allocator.
    if (!nullDescriptorSupported) {
        RenderBufferDesc nullBufferDesc;
        nullBufferDesc.size = 16;
        nullBufferDesc.heapType = RenderHeapType::DEFAULT;
        nullBufferDesc.flags = RenderBufferFlag::VERTEX;
        nullBuffer = createBuffer(nullBufferDesc);
    }
}

// The order matters: the null buffer was created through this device, the allocator works on the
// device handle, and the handle goes last. After an early return from the constructor the two
// resets do nothing and the handle test skips the destroy. Vulkan also requires the device's other
// objects to be gone and its queues to be idle by this point.
VulkanDevice::~VulkanDevice() {
    nullBuffer.reset();
    allocator.reset();
    if (vk != VK_NULL_HANDLE) {
        fn.vkDestroyDevice(vk, nullptr);
    }
}

// As with the other factories, the caller owns the result, which is given a bare pointer to this
// device and must be destroyed before it. make_unique never returns null, so a non-null result
// does not show that the Vulkan object inside was created.
std::unique_ptr<RenderDescriptorSet> VulkanDevice::createDescriptorSet(const RenderDescriptorSetDesc& desc) {
    return std::make_unique<VulkanDescriptorSet>(this, desc);
}

std::unique_ptr<RenderShader> VulkanDevice::createShader(const void* data, uint64_t size, const char* entryPointName,
                                                         RenderShaderFormat format) {
    return std::make_unique<VulkanShader>(this, data, size, entryPointName, format);
}

std::unique_ptr<RenderSampler> VulkanDevice::createSampler(const RenderSamplerDesc& desc) {
    return std::make_unique<VulkanSampler>(this, desc);
}

std::unique_ptr<RenderPipeline> VulkanDevice::createComputePipeline(const RenderComputePipelineDesc& desc) {
    return std::make_unique<VulkanComputePipeline>(this, desc);
}

std::unique_ptr<RenderPipeline> VulkanDevice::createGraphicsPipeline(const RenderGraphicsPipelineDesc& desc) {
    return std::make_unique<VulkanGraphicsPipeline>(this, desc);
}

// Builds a cheaper pipeline that shares the base's shaders where that is possible, and otherwise a
// complete one from desc. Callers get a usable type of object either way, so desc must describe
// the whole pipeline and not just the differences.
std::unique_ptr<RenderPipeline> VulkanDevice::createGraphicsPipelineVariant(const RenderPipeline& base,
                                                                          const RenderGraphicsPipelineDesc& desc) {
    const auto& vulkanBase = static_cast<const VulkanPipeline&>(base);
    // The type tag has to be tested before the second cast, because static_cast does not verify
    // that the object really is a graphics pipeline. A compute or ray tracing base falls through
    // to the full build.
    if (vulkanBase.type == VulkanPipeline::Type::GRAPHICS) {
        const auto& graphicsBase = static_cast<const VulkanGraphicsPipeline&>(vulkanBase);
        if (graphicsBase.sharesWithVariants()) return std::make_unique<VulkanGraphicsPipeline>(graphicsBase, desc);
    }
    return createGraphicsPipeline(desc);
}

std::unique_ptr<RenderPipeline> VulkanDevice::createRaytracingPipeline(const RenderRaytracingPipelineDesc& desc,
                                                                       const RenderPipeline* previousPipeline) {
    return std::make_unique<VulkanRaytracingPipeline>(this, desc, previousPipeline);
}

std::unique_ptr<RenderCommandQueue> VulkanDevice::createCommandQueue(RenderCommandListType type) {
    return std::make_unique<VulkanCommandQueue>(this, type);
}

// Also called by the constructor for the null buffer, so it may depend only on state that is set
// up before that point.
std::unique_ptr<RenderBuffer> VulkanDevice::createBuffer(const RenderBufferDesc& desc) {
    return std::make_unique<VulkanBuffer>(this, nullptr, desc);
}

std::unique_ptr<RenderTexture> VulkanDevice::createTexture(const RenderTextureDesc& desc) {
    return std::make_unique<VulkanTexture>(this, nullptr, desc);
}

std::unique_ptr<RenderAccelerationStructure> VulkanDevice::createAccelerationStructure(
    const RenderAccelerationStructureDesc& desc) {
    return std::make_unique<VulkanAccelerationStructure>(this, desc);
}

std::unique_ptr<RenderPool> VulkanDevice::createPool(const RenderPoolDesc& desc) {
    return std::make_unique<VulkanPool>(this, desc);
}

std::unique_ptr<RenderPipelineLayout> VulkanDevice::createPipelineLayout(const RenderPipelineLayoutDesc& desc) {
    return std::make_unique<VulkanPipelineLayout>(this, desc);
}

std::unique_ptr<RenderCommandFence> VulkanDevice::createCommandFence() {
    return std::make_unique<VulkanCommandFence>(this);
}

std::unique_ptr<RenderCommandSemaphore> VulkanDevice::createCommandSemaphore() {
    return std::make_unique<VulkanCommandSemaphore>(this);
}

std::unique_ptr<RenderFramebuffer> VulkanDevice::createFramebuffer(const RenderFramebufferDesc& desc) {
    return std::make_unique<VulkanFramebuffer>(this, desc);
}

std::unique_ptr<RenderQueryPool> VulkanDevice::createQueryPool(uint32_t queryCount) {
    return std::make_unique<VulkanQueryPool>(this, queryCount);
}

// Results come back through buildInfo. The Vulkan command for these sizes is loaded only when
// capabilities.raytracing is set, so callers should test that capability first; the same goes for
// the top-level version.
void VulkanDevice::getBottomLevelASBuildSizes(RenderBottomLevelASBuildInfo& buildInfo,
                                              const RenderBottomLevelASMesh* meshes, uint32_t meshCount,
                                              bool preferFastBuild, bool preferFastTrace) {
    bottomLevelBuildSizes(this, buildInfo, meshes, meshCount, preferFastBuild, preferFastTrace);
}

void VulkanDevice::getTopLevelASBuildSizes(RenderTopLevelASBuildInfo& buildInfo,
                                           const RenderTopLevelASInstance* instances, uint32_t instanceCount,
                                           bool preferFastBuild, bool preferFastTrace) {
    topLevelBuildSizes(this, buildInfo, instances, instanceCount, preferFastBuild, preferFastTrace);
}

// The descriptor sets and their count are part of the interface but are left unnamed and unused
// here: the table depends only on the groups and the pipeline.
void VulkanDevice::getShaderBindingTableInfo(RenderShaderBindingTableInfo& tableInfo,
                                             const RenderShaderBindingGroups& groups, const RenderPipeline* pipeline,
                                             RenderDescriptorSet* const*, uint32_t) {
    shaderBindingTableInfo(this, tableInfo, groups, pipeline);
}

const RenderDeviceCapabilities& VulkanDevice::getCapabilities() const { return capabilities; }

const RenderDeviceDescription& VulkanDevice::getDescription() const { return description; }

// Returns Vulkan's bit mask unchanged, so RenderSampleCounts has to use the same bits: support for
// 1, 2, 4 and 8 samples gives 1 + 2 + 4 + 8 = 15. The format only selects the depth or the colour
// limit; the device is not asked about that particular format.
RenderSampleCounts VulkanDevice::getSampleCounts(RenderFormat format) const {
    const VkPhysicalDeviceLimits& limits = physicalDeviceProperties.limits;
    return isDepthFormat(format) ? limits.framebufferDepthSampleCounts : limits.framebufferColorSampleCounts;
}

}  // namespace brell
