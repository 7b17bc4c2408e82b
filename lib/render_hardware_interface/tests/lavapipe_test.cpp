/*
 * Checks how the back end sets up devices, resources, samplers and shaders on a CPU Vulkan driver,
 * without submitting work. The fixture hooks device creation in the loader's table before the
 * device exists, and view and sampler creation in the device's own table afterwards. The spies
 * copy each create info into file-level vectors and forward the call, and the tests compare those
 * copies with what they asked for. TearDown frees the device before the interface and then reports
 * validation messages as failures. The last two tests build their own interfaces, one with SDL
 * video running and one with no physical devices.
 */
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "validation.h"
#include "vulkan_device.h"
#include "vulkan_interface.h"
#include "vulkan_resources.h"
#include "vulkan_sampler_shader.h"

namespace brell {
namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// What the back end handed to Vulkan, seen through the function tables.
std::vector<VkDeviceQueueCreateInfo> requestedQueues;
// The real functions are saved in SetUp for each test, before the spy takes their place, so that a
// spy never forwards to itself.
PFN_vkCreateDevice realCreateDevice = nullptr;
// Kept in creation order. A texture's default view is made along with it, so in a test with one
// texture the views asked for explicitly start at index 1. Pointers inside the copies, such as
// pNext, may be stale after the call.
std::vector<VkImageViewCreateInfo> createdViews;
PFN_vkCreateImageView realCreateImageView = nullptr;
std::vector<VkSamplerCreateInfo> createdSamplers;
PFN_vkCreateSampler realCreateSampler = nullptr;

VkResult VKAPI_CALL spyCreateDevice(VkPhysicalDevice physicalDevice, const VkDeviceCreateInfo* info,
                                    const VkAllocationCallbacks* allocator, VkDevice* device) {
    // Replaces the list instead of adding to it, so it describes the latest device only. The
    // priority pointers in the copies belong to the caller and must not be followed later.
    requestedQueues.assign(info->pQueueCreateInfos, info->pQueueCreateInfos + info->queueCreateInfoCount);
    return realCreateDevice(physicalDevice, info, allocator, device);
}

VkResult VKAPI_CALL spyCreateImageView(VkDevice device, const VkImageViewCreateInfo* info,
                                       const VkAllocationCallbacks* allocator, VkImageView* view) {
    createdViews.push_back(*info);
    return realCreateImageView(device, info, allocator, view);
}

VkResult VKAPI_CALL spyCreateSampler(VkDevice device, const VkSamplerCreateInfo* info,
                                     const VkAllocationCallbacks* allocator, VkSampler* sampler) {
    createdSamplers.push_back(*info);
    return realCreateSampler(device, info, allocator, sampler);
}

// An empty compute shader: `void main() {}` with a local size of 1.
const uint32_t emptyComputeShader[] = {
    0x07230203, 0x00010000, 0x0008000b, 0x0000000a, 0x00000000, 0x00020011, 0x00000001, 0x0006000b, 0x00000001,
    0x4c534c47, 0x6474732e, 0x3035342e, 0x00000000, 0x0003000e, 0x00000000, 0x00000001, 0x0005000f, 0x00000005,
    0x00000004, 0x6e69616d, 0x00000000, 0x00060010, 0x00000004, 0x00000011, 0x00000001, 0x00000001, 0x00000001,
    0x00030003, 0x00000002, 0x000001c2, 0x00040005, 0x00000004, 0x6e69616d, 0x00000000, 0x00040047, 0x00000009,
    0x0000000b, 0x00000019, 0x00020013, 0x00000002, 0x00030021, 0x00000003, 0x00000002, 0x00040015, 0x00000006,
    0x00000020, 0x00000000, 0x00040017, 0x00000007, 0x00000006, 0x00000003, 0x0004002b, 0x00000006, 0x00000008,
    0x00000001, 0x0006002c, 0x00000007, 0x00000009, 0x00000008, 0x00000008, 0x00000008, 0x00050036, 0x00000002,
    0x00000004, 0x00000000, 0x00000003, 0x000200f8, 0x00000005, 0x000100fd, 0x00010038,
};

class Lavapipe : public ::testing::Test {
protected:
    void SetUp() override {
        // The loader options come from the validation helper, so that wrong use of Vulkan is
        // collected and can fail the test in TearDown.
        renderInterface = createVulkanInterface(validation::validatedLoader());
        ASSERT_NE(renderInterface, nullptr);
        // Has to be replaced before createDevice runs, since the queue requests can be seen only
        // in that call.
        realCreateDevice = renderInterface->loader.functions.vkCreateDevice;
        renderInterface->loader.functions.vkCreateDevice = spyCreateDevice;
        requestedQueues.clear();
        // Ownership moves from the general device pointer to a VulkanDevice pointer, which gives
        // the tests access to the back end's members. A failed creation passes through as null and
        // is caught by the next line.
        device.reset(static_cast<VulkanDevice*>(renderInterface->createDevice("").release()));
        ASSERT_NE(device, nullptr);
        // The device's table exists only now, so views or samplers made during device creation are
        // not logged.
        realCreateImageView = device->fn.vkCreateImageView;
        device->fn.vkCreateImageView = spyCreateImageView;
        realCreateSampler = device->fn.vkCreateSampler;
        device->fn.vkCreateSampler = spyCreateSampler;
        // The lists outlive a test, so entries from the previous one must go or the exact size
        // checks would fail.
        createdViews.clear();
        createdSamplers.clear();
    }

    void TearDown() override {
        // Vulkan requires a device to be destroyed before its instance. Messages are read after
        // both are gone, so that errors raised by destruction count too.
        device.reset();
        renderInterface.reset();
        for (const std::string& message : validation::takeValidationMessages()) {
            ADD_FAILURE() << "validation: " << message;
        }
    }

    // A square RGBA8 texture. For cubes the layer count is in faces: 12 layers are two cubes.
    std::unique_ptr<RenderTexture> texture(uint32_t size, uint32_t mipLevels, uint32_t layers,
                                           RenderTextureFlags flags) {
        RenderTextureDesc desc;
        desc.dimension = RenderTextureDimension::TEXTURE_2D;
        desc.width = desc.height = size;
        desc.mipLevels = mipLevels;
        desc.arraySize = layers;
        desc.format = RenderFormat::R8G8B8A8_UNORM;
        desc.flags = flags;
        return device->createTexture(desc);
    }

    // Declared before the device because members are destroyed in reverse order, which keeps the
    // interface alive longer than the device.
    std::unique_ptr<VulkanInterface> renderInterface;
    std::unique_ptr<VulkanDevice> device;
};

TEST_F(Lavapipe, is_the_one_device_and_reports_what_it_lacks) {
    EXPECT_EQ(renderInterface->getCapabilities().shaderFormat, RenderShaderFormat::SPIRV);
    ASSERT_EQ(renderInterface->getDeviceNames().size(), 1u);
    EXPECT_EQ(device->getDescription().name, renderInterface->getDeviceNames()[0]);
    // The driver's device name contains the name of its rasteriser, llvmpipe, and this is searched
    // for because the rest of the name can vary.
    EXPECT_NE(device->getDescription().name.find("llvmpipe"), std::string::npos);
    EXPECT_EQ(device->getDescription().type, RenderDeviceType::CPU);

    const RenderDeviceCapabilities& capabilities = device->getCapabilities();
    EXPECT_FALSE(capabilities.descriptorIndexing);
    EXPECT_FALSE(capabilities.sampleLocations);
    EXPECT_FALSE(capabilities.presentWait);
    EXPECT_FALSE(capabilities.raytracing);
    EXPECT_FALSE(capabilities.raytracingStateUpdate);
    EXPECT_TRUE(capabilities.resolveModes);
    EXPECT_FALSE(capabilities.uma) << "a CPU device is not an integrated GPU";
    EXPECT_EQ(capabilities.maxTextureSize, device->physicalDeviceProperties.limits.maxImageDimension2D);
    // Ties the two together both ways: without null descriptor support the device must have a
    // nullBuffer, and with it there must be none.
    EXPECT_EQ(device->nullBuffer != nullptr, !device->nullDescriptorSupported);

    const VkPhysicalDeviceLimits& limits = device->physicalDeviceProperties.limits;
    // The format selects which Vulkan limit applies: depth formats take the depth counts and
    // colour formats the colour counts. The direct comparison works because the interface's sample
    // count bits have the same values as Vulkan's.
    EXPECT_EQ(device->getSampleCounts(RenderFormat::D16_UNORM), limits.framebufferDepthSampleCounts);
    EXPECT_EQ(device->getSampleCounts(RenderFormat::R8G8B8A8_UNORM), limits.framebufferColorSampleCounts);
    EXPECT_EQ(device->getSampleCounts(RenderFormat::R8G8B8A8_UNORM),
              RenderSampleCount::COUNT_1 | RenderSampleCount::COUNT_4);
}

TEST_F(Lavapipe, its_single_queue_family_serves_every_role_and_is_requested_once) {
    // The three roles all resolve to family 0. Naming one family twice in a device's creation info
    // is a validation error, so the three equal indices have to be merged into a single request.
    EXPECT_EQ(device->queueFamilyIndices, (std::array<uint32_t, 3>{0, 0, 0}));
    ASSERT_EQ(requestedQueues.size(), 1u);
    EXPECT_EQ(requestedQueues[0].queueFamilyIndex, 0u);
    EXPECT_GE(requestedQueues[0].queueCount, 1u);
    // The number of queues depends on the driver, so only the range 1 to 4 is fixed. The device's
    // list must then hold one entry for each queue requested.
    EXPECT_LE(requestedQueues[0].queueCount, 4u);
    ASSERT_EQ(device->queueFamilies[0].size(), requestedQueues[0].queueCount);
    for (const VulkanQueue& queue : device->queueFamilies[0]) {
        EXPECT_NE(queue.vk, VK_NULL_HANDLE);
    }
}

TEST_F(Lavapipe, a_cube_texture_gets_a_2d_array_default_view_and_cube_views_on_request) {
    auto cube = texture(16, 1, 12, RenderTextureFlag::CUBE);
    ASSERT_NE(static_cast<VulkanTexture*>(cube.get())->vk, VK_NULL_HANDLE);
    ASSERT_EQ(createdViews.size(), 1u);
    // The default view treats the 12 faces as plain array layers; cube views exist only when asked
    // for.
    EXPECT_EQ(createdViews[0].viewType, VK_IMAGE_VIEW_TYPE_2D_ARRAY);
    EXPECT_EQ(createdViews[0].subresourceRange.layerCount, 12u);

    RenderTextureViewDesc viewDesc;
    viewDesc.dimension = RenderTextureViewDimension::TEXTURE_CUBE;
    // Exactly 6 layers make one cube, so the view type is CUBE and not CUBE_ARRAY.
    viewDesc.arraySize = 6;
    auto oneCube = cube->createTextureView(viewDesc);
    // The same value as VK_REMAINING_ARRAY_LAYERS. From layer 0 of 12 it leaves two cubes, so the
    // type has to be chosen from the layers that remain and not from the raw number.
    viewDesc.arraySize = 0xFFFFFFFF;
    auto twoCubes = cube->createTextureView(viewDesc);
    ASSERT_EQ(createdViews.size(), 3u);
    EXPECT_EQ(createdViews[1].viewType, VK_IMAGE_VIEW_TYPE_CUBE);
    EXPECT_EQ(createdViews[2].viewType, VK_IMAGE_VIEW_TYPE_CUBE_ARRAY);
    EXPECT_EQ(createdViews[2].format, VK_FORMAT_R8G8B8A8_UNORM) << "a view without a format sees the texture's";
    EXPECT_NE(static_cast<VulkanTextureView*>(twoCubes.get())->vk, VK_NULL_HANDLE);
}

TEST_F(Lavapipe, a_view_from_a_later_mip_covers_the_levels_that_remain) {
    auto mipped = texture(32, 5, 1, RenderTextureFlag::RENDER_TARGET);
    RenderTextureViewDesc viewDesc;
    viewDesc.format = RenderFormat::R8G8B8A8_UNORM;
    viewDesc.dimension = RenderTextureViewDimension::TEXTURE_2D;
    // No level count is given, so the view has to stop at the last level: 5 levels from level 2 on
    // leave 5 - 2 = 3, which are levels 2, 3 and 4.
    viewDesc.mipSlice = 2;
    viewDesc.componentMapping.a = RenderSwizzle::ONE;
    auto view = mipped->createTextureView(viewDesc);
    // Two views: index 0 is the texture's default view and index 1 is the one made here.
    ASSERT_EQ(createdViews.size(), 2u);
    EXPECT_EQ(createdViews[1].viewType, VK_IMAGE_VIEW_TYPE_2D);
    EXPECT_EQ(createdViews[1].subresourceRange.baseMipLevel, 2u);
    EXPECT_EQ(createdViews[1].subresourceRange.levelCount, 3u);
    EXPECT_EQ(createdViews[1].components.a, VK_COMPONENT_SWIZZLE_ONE);
    EXPECT_NE(static_cast<VulkanTextureView*>(view.get())->vk, VK_NULL_HANDLE);
}

TEST_F(Lavapipe, depth_and_typeless_textures_are_made_with_their_views) {
    RenderTextureDesc depth;
    depth.width = depth.height = 64;
    depth.format = RenderFormat::D32_FLOAT;
    depth.flags = RenderTextureFlag::DEPTH_TARGET;
    depth.multisampling.sampleCount = 4;
    depth.committed = true;
    auto depthTexture = device->createTexture(depth);
    EXPECT_NE(static_cast<VulkanTexture*>(depthTexture.get())->imageView, VK_NULL_HANDLE);
    ASSERT_EQ(createdViews.size(), 1u);
    // D32_FLOAT has no stencil part, so the view may name the depth aspect only.
    EXPECT_EQ(createdViews[0].subresourceRange.aspectMask, VK_IMAGE_ASPECT_DEPTH_BIT);

    RenderTextureDesc typeless;
    typeless.width = typeless.height = 8;
    // Vulkan has no typeless formats, so the image is made with a concrete one. A view in a
    // different format is allowed only if the image was created as mutable; if that flag were
    // missing, validation would fail the test.
    typeless.format = RenderFormat::R8G8B8A8_TYPELESS;
    auto typelessTexture = device->createTexture(typeless);
    RenderTextureViewDesc asUint;
    asUint.format = RenderFormat::R8G8B8A8_UINT;
    asUint.dimension = RenderTextureViewDimension::TEXTURE_2D;
    auto uintView = typelessTexture->createTextureView(asUint);
    EXPECT_NE(static_cast<VulkanTextureView*>(uintView.get())->vk, VK_NULL_HANDLE);
}

TEST_F(Lavapipe, buffers_map_in_nested_pairs_and_keep_what_was_written) {
    // Covers the heaps the host is meant to reach. DEFAULT is left out because mapping it depends
    // on the device's memory types.
    for (RenderHeapType heapType : {RenderHeapType::UPLOAD, RenderHeapType::READBACK, RenderHeapType::GPU_UPLOAD}) {
        SCOPED_TRACE(static_cast<uint32_t>(heapType));
        RenderBufferDesc desc;
        desc.size = 1024;
        desc.heapType = heapType;
        desc.flags = RenderBufferFlag::CONSTANT;
        auto buffer = device->createBuffer(desc);
        ASSERT_NE(static_cast<VulkanBuffer*>(buffer.get())->vk, VK_NULL_HANDLE);

        auto* outer = static_cast<uint8_t*>(buffer->map());
        // A second map while the first is open must return the same address. Each map needs its
        // own unmap, and only the last one ends the mapping.
        auto* inner = static_cast<uint8_t*>(buffer->map());
        ASSERT_NE(outer, nullptr);
        EXPECT_EQ(inner, outer);
        std::memset(outer, 0x5A, 1024);
        buffer->unmap();
        inner[1023] = 0x33;  // still mapped by the outer map
        buffer->unmap();

        // Maps again after the count has dropped to zero, to show that the contents survive a full
        // unmap. Byte 0 still has the fill value, and the last byte, 1024 - 1 = 1023, has the one
        // written between the two unmaps.
        const auto* again = static_cast<const uint8_t*>(buffer->map());
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again[0], 0x5A);
        EXPECT_EQ(again[1023], 0x33);
        buffer->unmap();
    }
}

TEST_F(Lavapipe, buffers_give_formatted_views_and_device_addresses_when_enabled) {
    RenderBufferDesc desc;
    desc.size = 256;
    desc.heapType = RenderHeapType::DEFAULT;
    // A formatted view is a Vulkan texel buffer view, which needs the matching usage on the
    // buffer, so FORMATTED must be set at creation.
    desc.flags = RenderBufferFlag::FORMATTED | RenderBufferFlag::STORAGE;
    auto buffer = device->createBuffer(desc);
    auto view = buffer->createBufferFormattedView(RenderFormat::R32_UINT);
    EXPECT_NE(static_cast<VulkanBufferFormattedView*>(view.get())->vk, VK_NULL_HANDLE);
    // Both outcomes are right, depending on the device: a nonzero address where the feature is on,
    // and 0 where it is off.
    if (device->getCapabilities().bufferDeviceAddress) {
        EXPECT_NE(buffer->getDeviceAddress(), 0u);
    } else {
        EXPECT_EQ(buffer->getDeviceAddress(), 0u);
    }

    // Replaces the flags instead of adding to them, so this buffer has neither STORAGE nor
    // FORMATTED. The address must be 0 even where the feature is enabled.
    desc.flags = RenderBufferFlag::VERTEX;
    auto vertices = device->createBuffer(desc);
    EXPECT_EQ(vertices->getDeviceAddress(), 0u) << "vertex buffers have no device address usage";
}

TEST_F(Lavapipe, a_device_local_buffer_cannot_be_mapped_where_memory_is_not_host_visible) {
    // Lavapipe's only memory type is host-visible, so this maps; the refusal is the allocator's rule for
    // other devices, checked here against the chosen type.
    RenderBufferDesc desc;
    desc.size = 64;
    auto buffer = device->createBuffer(desc);
    auto* vulkanBuffer = static_cast<VulkanBuffer*>(buffer.get());
    // The allocation stores an index into the device's memory types, and that type's flags tell
    // whether the host can see the memory.
    const VkMemoryPropertyFlags flags =
        device->allocator->memoryProperties().memoryTypes[vulkanBuffer->allocationInfo.memoryType].propertyFlags;
    void* data = buffer->map();
    // Compares two conditions instead of expecting one result: map must give a pointer exactly
    // when the chosen type is host-visible, so the test holds on other kinds of device as well.
    EXPECT_EQ(data != nullptr, (flags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) != 0);
    if (data != nullptr) buffer->unmap();
}

TEST_F(Lavapipe, pools_place_buffers_and_textures_in_their_memory_type) {
    RenderPoolDesc poolDesc;
    poolDesc.heapType = RenderHeapType::UPLOAD;
    poolDesc.useLinearAlgorithm = true;
    poolDesc.allowOnlyBuffers = true;
    // Declared before the buffer, so it is destroyed after it; a pool has to outlive the
    // allocations made from it.
    auto pool = device->createPool(poolDesc);
    ASSERT_NE(static_cast<VulkanPool*>(pool.get())->pool, nullptr);

    RenderBufferDesc desc;
    desc.size = 4096;
    desc.heapType = RenderHeapType::UPLOAD;
    auto buffer = pool->createBuffer(desc);
    auto* vulkanBuffer = static_cast<VulkanBuffer*>(buffer.get());
    ASSERT_NE(vulkanBuffer->vk, VK_NULL_HANDLE);
    // Equal type indices show that the buffer's memory matches the pool it was made from.
    EXPECT_EQ(vulkanBuffer->allocationInfo.memoryType,
              static_cast<VulkanPool*>(pool.get())->pool->info.memoryTypeIndex);
    EXPECT_NE(buffer->map(), nullptr);
    buffer->unmap();
}

TEST_F(Lavapipe, samplers_reach_vulkan_as_described) {
    RenderSamplerDesc desc;
    // The border colour takes effect only where addressing clamps to the border, so that mode is
    // set along with it.
    desc.addressU = desc.addressV = desc.addressW = RenderTextureAddressMode::BORDER;
    desc.borderColor = RenderBorderColor::OPAQUE_WHITE;
    auto sampler = device->createSampler(desc);
    EXPECT_NE(static_cast<VulkanSampler*>(sampler.get())->vk, VK_NULL_HANDLE);
    ASSERT_EQ(createdSamplers.size(), 1u);
    EXPECT_EQ(createdSamplers[0].addressModeU, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER);
    EXPECT_EQ(createdSamplers[0].borderColor, VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE);
}

TEST_F(Lavapipe, shaders_keep_their_entry_point_and_refuse_what_is_not_spirv) {
    auto named =
        device->createShader(emptyComputeShader, sizeof(emptyComputeShader), "main", RenderShaderFormat::SPIRV);
    auto* vulkanNamed = static_cast<VulkanShader*>(named.get());
    EXPECT_NE(vulkanNamed->shaderModule, VK_NULL_HANDLE);
    EXPECT_EQ(vulkanNamed->entryPointName, "main");

    // A null entry point name has to become an empty string. Passing null straight to std::string
    // would be undefined behaviour.
    auto unnamed =
        device->createShader(emptyComputeShader, sizeof(emptyComputeShader), nullptr, RenderShaderFormat::SPIRV);
    EXPECT_EQ(static_cast<VulkanShader*>(unnamed.get())->entryPointName, "");

    const char dxil[] = "DXBC and more bytes";
    CaptureStderr();
    // SPIR-V is a stream of 32-bit words, so 18 bytes cannot be a module. The call still returns a
    // shader object, and only its null module shows the refusal, so callers have to check the
    // handle.
    auto refused = device->createShader(dxil, 18, "main", RenderShaderFormat::DXIL);
    EXPECT_EQ(GetCapturedStderr(), "Unable to create a shader module: the 18 bytes given are not SPIR-V.\n");
    EXPECT_EQ(static_cast<VulkanShader*>(refused.get())->shaderModule, VK_NULL_HANDLE);
}

TEST(LavapipeInstance, with_a_window_system_the_instance_asks_for_its_surface_extensions) {
    // SDL's video system must be running before the interface is created, because the surface
    // extensions are requested while the instance is being made.
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    {
        // The inner scope destroys the interface before SDL_Quit shuts the window system down and
        // before the validation messages are read.
        auto renderInterface = createVulkanInterface(validation::validatedLoader());
        ASSERT_NE(renderInterface, nullptr);
        const std::vector<std::string>& requested = validation::lastRequestedInstanceExtensions();
        ASSERT_FALSE(requested.empty());
        // The platform surface extensions build on this one. The check also fixes its place at the
        // front of the list.
        EXPECT_EQ(requested[0], "VK_KHR_surface");
        // SDL decides which of the two X11 extensions it asks for, so either one passes.
        const bool x11 = std::any_of(requested.begin(), requested.end(), [](const std::string& name) {
            return name == "VK_KHR_xlib_surface" || name == "VK_KHR_xcb_surface";
        });
        EXPECT_TRUE(x11);
    }
    SDL_Quit();
    // This test has no fixture and so no TearDown, which is why the messages are collected by
    // hand.
    for (const std::string& message : validation::takeValidationMessages()) ADD_FAILURE() << "validation: " << message;
}

TEST(LavapipeInstance, an_instance_without_physical_devices_is_usable_but_makes_no_device) {
    VulkanLoaderOptions options = validation::validatedLoader();
    // Kept because the next statement overwrites the hook. Without calling the old one from inside
    // the new one, validation would not be patched in.
    auto validate = options.patchInstanceFunctions;
    options.patchInstanceFunctions = [validate](VulkanInstanceFunctions& functions) {
        // Runs first, so that the replacement below has the last word on
        // vkEnumeratePhysicalDevices.
        validate(functions);
        // The lambda captures nothing, so it converts to a plain function pointer. A count of 0
        // with VK_SUCCESS is Vulkan's normal way of saying that there are no devices, so this is
        // an empty result and not an error.
        functions.vkEnumeratePhysicalDevices = [](VkInstance, uint32_t* count, VkPhysicalDevice*) {
            *count = 0;
            return VK_SUCCESS;
        };
    };
    {
        auto renderInterface = createVulkanInterface(options);
        ASSERT_NE(renderInterface, nullptr);
        EXPECT_TRUE(renderInterface->getDeviceNames().empty());
        CaptureStderr();
        // Asking for a device must give null and one message, while the interface itself stays
        // valid and can be destroyed normally at the end of the scope.
        EXPECT_EQ(renderInterface->createDevice("anything"), nullptr);
        EXPECT_EQ(GetCapturedStderr(), "Unable to find devices that support Vulkan.\n");
    }
    for (const std::string& message : validation::takeValidationMessages()) ADD_FAILURE() << "validation: " << message;
}

}  // namespace
}  // namespace brell
