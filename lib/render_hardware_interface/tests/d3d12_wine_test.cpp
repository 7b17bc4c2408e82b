#include <gtest/gtest.h>

#include "brell/d3d12.h"
#include "d3d12_device.h"
#include "d3d12_resources.h"

namespace brell {
namespace {

// Wine's DXGI lists the display's adapter, but its Direct3D 12 gives only the first device interface:
// no adapter offers the one the back end asks for, so no device is made.
TEST(D3D12Interface, lists_the_adapters_and_makes_no_device_without_the_needed_interface) {
    std::unique_ptr<RenderInterface> renderInterface = createD3D12Interface();
    ASSERT_NE(renderInterface, nullptr);
    EXPECT_FALSE(renderInterface->getDeviceNames().empty());
    EXPECT_EQ(renderInterface->getCapabilities().shaderFormat, RenderShaderFormat::DXIL);

    testing::internal::CaptureStderr();
    std::unique_ptr<RenderDevice> device = renderInterface->createDevice("");
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(errors, "Unable to create a D3D12 device with the required features.\n");
}

TEST(D3D12Formats, map_by_name_and_read_depth_as_colour) {
    EXPECT_EQ(toDxgiFormat(RenderFormat::R8G8B8A8_UNORM), DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(toDxgiFormat(RenderFormat::BC7_UNORM_SRGB), DXGI_FORMAT_BC7_UNORM_SRGB);
    EXPECT_EQ(toDxgiFormat(RenderFormat::D32_FLOAT_S8X24_UINT), DXGI_FORMAT_R32G8X24_TYPELESS);
    EXPECT_EQ(uint32_t(toDxgiFormat(static_cast<RenderFormat>(75))), 0xFFFFFFFFu);
    EXPECT_EQ(toShaderReadFormat(toDxgiFormat(RenderFormat::D32_FLOAT)), DXGI_FORMAT_R32_FLOAT);
    EXPECT_EQ(toShaderReadFormat(DXGI_FORMAT_R32G8X24_TYPELESS), DXGI_FORMAT_R32_FLOAT_X8X24_TYPELESS);
    EXPECT_EQ(toD3D12HeapType(RenderHeapType::GPU_UPLOAD), 5);
    EXPECT_EQ(toD3D12HeapType(RenderHeapType::UNKNOWN), D3D12_HEAP_TYPE_DEFAULT);
}

}  // namespace
}  // namespace brell
