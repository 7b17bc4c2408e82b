// The UI's render interface on lavapipe under the validation layer: geometry drawn into a 256 x
// 256 target whose pixels are read back and compared with the colours the blending rules give.

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "png_bytes.h"
#include "presented_frame.h"
#include "validation.h"
#include "vantordoc/render_interface.h"
#include "vantorui/document.h"
#include "vantorui/element.h"
#include "vantorui/program_config.h"
#include "vantorui/render_interface.h"
#include "vantorui/ui_state.h"
#include "vulkan_commands.h"
#include "vulkan_device.h"
#include "vulkan_interface.h"
#include "vulkan_resources.h"
#include "zorv/render_hooks.h"

#include "testsupport/environment.h"

namespace vantorui {
namespace {

constexpr std::uint32_t size = 256;

// Four bytes in r, g, b, a order without padding, so a value can be copied straight into RGBA
// texel data.
struct Rgba {
    std::uint8_t r, g, b, a;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

// The channels are widened to int because a stream prints a std::uint8_t as a character.
std::ostream& operator<<(std::ostream& out, const Rgba& c) {
    return out << '(' << int{c.r} << ", " << int{c.g} << ", " << int{c.b} << ", " << int{c.a} << ')';
}

// Every channel within one step of the expected value: the blend rounds on the device.
::testing::AssertionResult near(const Rgba& actual, const Rgba& expected) {
    // The bytes arrive as ints, so the difference can go below zero and does not wrap round.
    const auto close = [](int a, int b) { return std::abs(a - b) <= 1; };
    if (close(actual.r, expected.r) && close(actual.g, expected.g) && close(actual.b, expected.b) &&
        close(actual.a, expected.a)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << actual << " instead of " << expected;
}

// What the device was asked for, seen through its function table; every spy forwards.
struct Recorded {
    std::vector<VkRect2D> scissors;
    std::vector<VkDeviceSize> vertex_buffer_sizes;
    std::vector<VkBufferImageCopy> uploads;
};
// Vulkan's function pointers carry no user data, so the spies can reach their record and the real
// functions only through globals. SetUp empties the record for each test.
Recorded recorded;
brell::VulkanDeviceFunctions real;

void VKAPI_CALL spy_set_scissor(VkCommandBuffer buffer, uint32_t first, uint32_t count, const VkRect2D* rects) {
    recorded.scissors.insert(recorded.scissors.end(), rects, rects + count);
    real.vkCmdSetScissor(buffer, first, count, rects);
}

VkResult VKAPI_CALL spy_create_buffer(VkDevice device, const VkBufferCreateInfo* info,
                                      const VkAllocationCallbacks* allocator, VkBuffer* buffer) {
    // Index, upload and readback buffers pass through unrecorded, so a test can compare the whole
    // list with the vertex buffer sizes it expects.
    if ((info->usage & VK_BUFFER_USAGE_VERTEX_BUFFER_BIT) != 0) {
        recorded.vertex_buffer_sizes.push_back(info->size);
    }
    return real.vkCreateBuffer(device, info, allocator, buffer);
}

void VKAPI_CALL spy_copy_buffer_to_image(VkCommandBuffer buffer, VkBuffer source, VkImage image, VkImageLayout layout,
                                         uint32_t count, const VkBufferImageCopy* regions) {
    recorded.uploads.insert(recorded.uploads.end(), regions, regions + count);
    real.vkCmdCopyBufferToImage(buffer, source, image, layout, count, regions);
}

vantordoc::Colour colour(Rgba c) { return {c.r, c.g, c.b, c.a}; }

// Two triangles over a rectangle, texture coordinates 0 to 1.
struct Quad {
    // The corners run clockwise on screen from the top left, with y pointing down. The two
    // triangles share the diagonal from corner 0 to corner 2.
    std::array<vantordoc::Vertex, 4> vertices;
    std::array<int, 6> indices{0, 1, 2, 0, 2, 3};

    Quad(float x0, float y0, float x1, float y1, Rgba c)
        : vertices{{{x0, y0, colour(c), 0, 0},
                    {x1, y0, colour(c), 1, 0},
                    {x1, y1, colour(c), 1, 1},
                    {x0, y1, colour(c), 0, 1}}} {}
};

// A test calls init() with a sample count, then frame() with its draws, and probes the pixels that
// come back. The parameter is the target's format, so the same expectations hold for both channel
// orders.
class UiRenderInterface : public ::testing::TestWithParam<brell::RenderFormat> {
protected:
    void SetUp() override {
        interface = brell::createVulkanInterface(brell::validation::validatedLoader());
        ASSERT_NE(interface, nullptr);
        // The device is held as its Vulkan type because the tests replace entries in its function
        // table and use its raw handle. A failed creation passes null through and is caught by the
        // assertion below.
        device.reset(static_cast<brell::VulkanDevice*>(interface->createDevice("").release()));
        ASSERT_NE(device, nullptr);
        recorded = {};
        // The table is copied before its entries are replaced; the other way round, each spy would
        // forward to itself without end. Buffers and commands made from here on go through the
        // spies.
        real = device->fn;
        device->fn.vkCmdSetScissor = spy_set_scissor;
        device->fn.vkCreateBuffer = spy_create_buffer;
        device->fn.vkCmdCopyBufferToImage = spy_copy_buffer_to_image;

        ASSERT_TRUE(presented.create(*device, size, size, format()));
        brell::RenderBufferDesc readback_desc;
        // Four bytes a pixel, rows packed without gaps: 256 x 256 x 4 = 262,144 bytes.
        readback_desc.size = size * size * 4;
        readback_desc.heapType = brell::RenderHeapType::READBACK;
        readback = device->createBuffer(readback_desc);
    }

    void TearDown() override {
        // What was made from the device goes before the device, and the device before its
        // interface. The messages are taken last, so an object destroyed wrongly or left behind
        // fails the test too.
        ui.reset();
        readback.reset();
        presented.reset();
        device.reset();
        interface.reset();
        for (const std::string& message : brell::validation::takeValidationMessages()) {
            ADD_FAILURE() << "validation: " << message;
        }
    }

    // Virtual so that a fixture without a test parameter can name its format itself.
    virtual brell::RenderFormat format() const { return GetParam(); }

    void init(std::uint32_t sample_count = 0) {
        // A second call replaces the render interface while the device and the target stay, so one
        // test can draw the same scene with two sample counts.
        ui = std::make_unique<RmlRenderInterface_Zorv>();
        ui->init(interface.get(), device.get(), sample_count);
        ASSERT_NE(ui->get_rml_interface(), nullptr);
    }

    vantordoc::RenderInterface& engine() { return *ui->get_rml_interface(); }

    // One frame of the render interface over a target cleared to `background`, as the renderer
    // hands it over: bound, in colour-write layout. Returns the target's pixels afterwards.
    template <typename Draw>
    std::vector<Rgba> frame(Rgba background, Draw&& draw) {
        // The test's draws fall between start and end, so textures made, loaded or released in
        // them belong to that frame. The framebuffer is handed over at the end because a
        // multisampled UI is composited into it there.
        return capture(background, [&] {
            ui->start(presented.list.get(), size, size, format());
            draw(engine());
            ui->end(presented.list.get(), presented.framebuffer.get());
        });
    }

    // The target cleared, bound and in colour-write layout, then what `record` adds to the list.
    template <typename Record>
    std::vector<Rgba> capture(Rgba background, Record&& record) {
        // The clear colour is given as floats from 0 to 1, so a channel of 64 becomes about 0.251.
        presented.begin({background.r / 255.0f, background.g / 255.0f, background.b / 255.0f, background.a / 255.0f});
        record();

        brell::RenderCommandList& list = *presented.list;
        // The copy below names the transfer source layout, and the image must be in it by then, or
        // the validation layer reports an error.
        const brell::RenderTextureBarrier to_copy{presented.target.get(), brell::RenderTextureLayout::COPY_SOURCE};
        list.barriers(brell::RenderBarrierStage::COPY, nullptr, 0, &to_copy, 1);
        // The row length left at zero means tightly packed rows, here 1024 bytes each, which is
        // what the indexing of the mapped bytes counts on.
        VkBufferImageCopy region{};
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.imageExtent = {size, size, 1};
        // The back end makes no texture-to-buffer copies; the test asks the driver itself.
        const auto copy_image_to_buffer = reinterpret_cast<PFN_vkCmdCopyImageToBuffer>(
            interface->loader.functions.vkGetDeviceProcAddr(device->vk, "vkCmdCopyImageToBuffer"));
        copy_image_to_buffer(static_cast<brell::VulkanCommandList&>(list).vk,
                             static_cast<brell::VulkanTexture*>(presented.target.get())->vk,
                             VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                             static_cast<brell::VulkanBuffer*>(readback.get())->vk, 1, &region);
        // Makes the copied bytes visible to reads by the host.
        brell::RenderBufferBarrier to_host{readback.get(), brell::RenderBufferAccess::READ};
        list.barriers(brell::RenderBarrierStage::COPY, &to_host, 1, nullptr, 0);
        presented.submit();

        std::vector<Rgba> pixels(size * size);
        const auto* bytes = static_cast<const std::uint8_t*>(readback->map());
        // The readback holds the bytes in the target's own order, so blue and red are swapped back
        // for the BGRA format.
        const bool bgra = format() == brell::RenderFormat::B8G8R8A8_UNORM;
        // If mapping fails, the pixels stay all zero. Their alpha of 0 then misses the opaque
        // colours the tests expect, so the failure shows.
        for (std::size_t i = 0; bytes != nullptr && i < pixels.size(); ++i) {
            const std::uint8_t* p = bytes + i * 4;
            pixels[i] = bgra ? Rgba{p[2], p[1], p[0], p[3]} : Rgba{p[0], p[1], p[2], p[3]};
        }
        readback->unmap();
        return pixels;
    }

    // No bounds check: x and y must both lie in 0 to 255.
    static Rgba at(const std::vector<Rgba>& pixels, int x, int y) { return pixels[y * size + x]; }

    struct Probe {
        int x;
        int y;
        Rgba expected;
    };
    static void expect_pixels(const std::vector<Rgba>& pixels, std::initializer_list<Probe> probes) {
        for (const Probe& probe : probes) {
            // An expectation and not an assertion, so one wrong pixel does not hide the results of
            // the probes after it.
            EXPECT_TRUE(near(at(pixels, probe.x, probe.y), probe.expected)) << probe.x << ", " << probe.y;
        }
    }

    // Texture 0 is the built-in one that leaves the vertex colour as it is, so a quad drawn
    // without a texture shows its plain colour.
    static void draw(vantordoc::RenderInterface& render, const Quad& quad, vantordoc::TextureHandle texture = 0,
                     vantordoc::Vector2f translation = {}) {
        render.render_geometry(quad.vertices, quad.indices, texture, translation);
    }

    // Declared in the order they depend on each other: destruction runs backwards, so even without
    // TearDown the UI would go first and the interface last.
    std::unique_ptr<brell::VulkanInterface> interface;
    std::unique_ptr<brell::VulkanDevice> device;
    testing::PresentedFrame presented;
    std::unique_ptr<brell::RenderBuffer> readback;
    std::unique_ptr<RmlRenderInterface_Zorv> ui;
};

constexpr Rgba black{0, 0, 0, 255};
constexpr Rgba grey{64, 64, 64, 255};
constexpr Rgba red{255, 0, 0, 255};
constexpr Rgba blue{0, 0, 255, 255};

TEST_P(UiRenderInterface, an_untextured_quad_fills_its_pixels_and_nothing_else) {
    init(1);
    const std::vector<Rgba> pixels = frame(black, [](auto& render) { draw(render, Quad{10, 20, 110, 70, red}); });
    // The right and bottom edges are exclusive. Pixel 109 has its centre at 109.5, inside the quad
    // that ends at 110, while the centre of pixel 110 lies outside.
    expect_pixels(pixels, {{15, 25, red}, {109, 69, red}, {5, 5, black}, {110, 70, black}});
}

TEST_P(UiRenderInterface, translation_and_transform_move_the_geometry) {
    init(1);
    const std::vector<Rgba> pixels = frame(black, [](auto& render) {
        // The translation moves the quad to 100 to 110 across and 50 to 60 down. The black probe
        // at 5, 5 shows that nothing was left at the untranslated place.
        draw(render, Quad{0, 0, 10, 10, red}, 0, {100, 50});
        vantordoc::Matrix4 shift;  // 20 pixels right, 200 down
        // In column-major order elements 12 and 13 are the x and y translation. They move the quad
        // to 20 to 30 across and 200 to 210 down, around the blue probe.
        shift.m[12] = 20.0f;
        shift.m[13] = 200.0f;
        render.set_transform(&shift);
        draw(render, Quad{0, 0, 10, 10, blue});
        // A null transform ends the previous one, so later geometry is drawn unshifted.
        render.set_transform(nullptr);
    });
    expect_pixels(pixels, {{105, 55, red}, {5, 5, black}, {25, 205, blue}});
}

TEST_P(UiRenderInterface, the_scissor_is_its_position_and_size_as_a_rectangle) {
    init(1);
    const std::vector<Rgba> pixels = frame(black, [](auto& render) {
        render.enable_scissor_region(true);
        render.set_scissor_region(10, 20, 30, 40);
        // The quad covers the whole target, so the edges found below come from the scissor alone.
        draw(render, Quad{0, 0, 256, 256, red});
        render.enable_scissor_region(false);
    });
    ASSERT_FALSE(recorded.scissors.empty());
    // Taking the last entry relies on no scissor being set after this draw, neither when the
    // region is turned off nor when the frame ends.
    const VkRect2D scissor = recorded.scissors.back();
    EXPECT_EQ(scissor.offset.x, 10);
    EXPECT_EQ(scissor.offset.y, 20);
    EXPECT_EQ(scissor.offset.x + static_cast<int>(scissor.extent.width), 40);
    EXPECT_EQ(scissor.offset.y + static_cast<int>(scissor.extent.height), 60);
    expect_pixels(pixels, {{10, 20, red}, {39, 59, red}, {40, 25, black}, {15, 60, black}});
}

TEST_P(UiRenderInterface, translucent_colours_blend_over_the_frame_with_their_alpha) {
    init(1);
    const Rgba half_red{255, 0, 0, 128};
    const std::vector<Rgba> pixels = frame(grey, [&](auto& render) { draw(render, Quad{0, 0, 64, 64, half_red}); });
    // colour = source x alpha + destination x (1 - alpha); alpha = alpha + destination alpha x (1 - alpha)
    const float a = 128 / 255.0f;
    const auto mix = [&](int source, int destination) {
        return static_cast<std::uint8_t>(source * a + destination * (1 - a) + 0.5f);
    };
    EXPECT_TRUE(near(at(pixels, 32, 32), Rgba{mix(255, 64), mix(0, 64), mix(0, 64), 255}));
}

// 300 vertices a draw: 75 quads of 8 x 8 pixels in rows of 15 from (0, top).
std::pair<std::vector<vantordoc::Vertex>, std::vector<int>> quad_grid(float top, Rgba c) {
    std::vector<vantordoc::Vertex> vertices;
    std::vector<int> indices;
    for (int i = 0; i < 75; ++i) {
        // The last quad, i = 74, is in column 14 of row 4: 112 to 120 across and 32 to 40 below
        // top. The probes at 116, 36 and 116, 136 fall in the last quad of each grid.
        const Quad quad{static_cast<float>(i % 15 * 8), top + static_cast<float>(i / 15 * 8),
                        static_cast<float>(i % 15 * 8 + 8), top + static_cast<float>(i / 15 * 8 + 8), c};
        for (const int index : quad.indices) {
            // Each quad counts its indices from 0, so they are offset by the vertices already
            // stored. This has to come before the quad's own vertices are added.
            indices.push_back(static_cast<int>(vertices.size()) + index);
        }
        vertices.insert(vertices.end(), quad.vertices.begin(), quad.vertices.end());
    }
    return {vertices, indices};
}

TEST_P(UiRenderInterface, a_frame_that_outgrows_the_vertex_buffer_grows_it_by_half_and_draws_everything) {
    init(1);
    const auto [first_vertices, first_indices] = quad_grid(0, red);
    const auto [second_vertices, second_indices] = quad_grid(100, blue);
    // Drops the buffers made during init, so that only growth within the frame is recorded.
    recorded.vertex_buffer_sizes.clear();
    const std::vector<Rgba> pixels = frame(black, [&](auto& render) {
        render.render_geometry(first_vertices, first_indices, 0, {});
        // The first draw's 6,000 bytes fit; this one passes the end of the buffer. Growth
        // therefore happens with a draw already in the frame, and the red probes show that its
        // vertices survive it. The new size is one and a half times the need: 12,000 x 1.5 =
        // 18,000.
        render.render_geometry(second_vertices, second_indices, 0, {});
    });
    // 12,000 bytes needed, 10,240 there: 18,000.
    EXPECT_EQ(recorded.vertex_buffer_sizes, std::vector<VkDeviceSize>{18'000});
    expect_pixels(pixels, {{4, 4, red}, {116, 36, red}, {4, 104, blue}, {116, 136, blue}, {4, 60, black}});

    // The grown buffer is kept: the same frame again grows nothing.
    recorded.vertex_buffer_sizes.clear();
    frame(black, [&](auto& render) {
        render.render_geometry(first_vertices, first_indices, 0, {});
        render.render_geometry(second_vertices, second_indices, 0, {});
    });
    EXPECT_TRUE(recorded.vertex_buffer_sizes.empty());
}

TEST_P(UiRenderInterface, a_65_pixel_wide_texture_is_uploaded_row_by_row_at_a_512_byte_pitch) {
    init(1);
    // Column x of row y is (x, y x 100, 7): every texel its own.
    std::vector<std::uint8_t> texels(65 * 2 * 4);
    for (std::size_t i = 0; i < 65 * 2; ++i) {
        // The integer division gives the row: i = 129 is column 64 of row 1 and becomes (64, 100,
        // 7). The values fit a byte, and a texel read from the wrong place shows up as a different
        // colour.
        const Rgba texel{static_cast<std::uint8_t>(i % 65), static_cast<std::uint8_t>(i / 65 * 100), 7, 255};
        std::memcpy(&texels[i * 4], &texel, 4);
    }
    const std::vector<Rgba> pixels = frame(black, [&](auto& render) {
        vantordoc::TextureHandle handle = 0;
        ASSERT_TRUE(render.generate_texture(handle, texels, {65, 2}));
        // Handles 0 and 1 are the built-in textures, so a generated one starts at 2 or above.
        EXPECT_GE(handle, 2u);
        // One pixel a texel: pixel centres sample texel centres.
        draw(render, Quad{0, 0, 65, 2, {255, 255, 255, 255}}, handle);
    });
    ASSERT_FALSE(recorded.uploads.empty());
    // The row length is counted in texels: 128 x 4 bytes = 512. A row's own data is 65 x 4 = 260
    // bytes, so the rows have to be copied one at a time with a gap between them.
    EXPECT_EQ(recorded.uploads.back().bufferRowLength * 4, 512u);
    // The four corners are enough: a wrong pitch would shift the second row, and a cut row would
    // lose column 64.
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{64, 0}, std::pair{0, 1}, std::pair{64, 1}}) {
        EXPECT_TRUE(
            near(at(pixels, x, y), Rgba{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y * 100), 7, 255}))
            << x << ", " << y;
    }
}

TEST_P(UiRenderInterface, draws_with_a_released_or_unknown_handle_are_skipped_and_an_empty_texture_is_transparent) {
    init(1);
    const std::vector<std::uint8_t> white_pixel{255, 255, 255, 255};
    vantordoc::TextureHandle released = 0;
    // Made in a frame of its own, so the release below meets a texture that earlier work has
    // already uploaded.
    frame(black, [&](auto& render) { ASSERT_TRUE(render.generate_texture(released, white_pixel, {1, 1})); });
    const std::vector<Rgba> pixels = frame(black, [&](auto& render) {
        render.release_texture(released);
        draw(render, Quad{0, 0, 50, 50, red}, released);  // released this frame
        draw(render, Quad{50, 0, 100, 50, red}, 987);     // never made
        vantordoc::TextureHandle empty = 0;
        // A size with a zero side makes no texture of its own: the call succeeds and gives the
        // transparent built-in one. Drawing with it adds nothing, so the black background remains.
        ASSERT_TRUE(render.generate_texture(empty, {}, {0, 4}));
        EXPECT_EQ(empty, 1u);
        draw(render, Quad{100, 0, 150, 50, red}, empty);
        render.release_texture(0);  // the built-in ones stay
        // Still red after the release above: releasing a built-in handle has no effect.
        draw(render, Quad{150, 0, 200, 50, red}, 0);
    });
    expect_pixels(pixels, {{25, 25, black}, {75, 25, black}, {125, 25, black}, {175, 25, red}});
}

// Gives tightly packed RGBA bytes, the same texel count times over; a count of 4 fills a 2 x 2
// image.
std::vector<std::uint8_t> image_of(Rgba texel, std::size_t count) {
    std::vector<std::uint8_t> rgba(count * 4);
    for (std::size_t i = 0; i < count; ++i) {
        std::memcpy(&rgba[i * 4], &texel, 4);
    }
    return rgba;
}

using testing::png_of;

TEST_P(UiRenderInterface, images_from_bytes_load_by_name_until_released_and_a_name_queued_again_takes_new_bytes) {
    init(1);
    const std::vector<std::uint8_t> blue_image = image_of(blue, 4);
    const std::vector<std::uint8_t> red_image = image_of(red, 4);
    queue_image_from_bytes_rgba32("?/mod_api/1", red_image, 2, 2);
    queue_image_from_bytes_rgba32("?/mod_api/1", blue_image, 2, 2);  // replaces the red bytes
    // No size is passed for file bytes: it comes from decoding the PNG, and load_texture reports
    // it below.
    queue_image_from_bytes_file("?/game/velorix/thumb", png_of(red_image, 2, 2));
    const std::vector<Rgba> pixels = frame(black, [&](auto& render) {
        vantordoc::TextureHandle raw = 0;
        vantordoc::TextureHandle file = 0;
        vantordoc::Vector2i raw_size;
        vantordoc::Vector2i file_size;
        ASSERT_TRUE(render.load_texture(raw, raw_size, "?/mod_api/1"));
        ASSERT_TRUE(render.load_texture(file, file_size, "?/game/velorix/thumb"));
        EXPECT_EQ(raw_size, (vantordoc::Vector2i{2, 2}));
        EXPECT_EQ(file_size, (vantordoc::Vector2i{2, 2}));
        EXPECT_NE(raw, file);
        draw(render, Quad{0, 0, 50, 50, {255, 255, 255, 255}}, raw);
        draw(render, Quad{50, 0, 100, 50, {255, 255, 255, 255}}, file);
    });
    expect_pixels(pixels, {{25, 25, blue}, {75, 25, red}});

    // Released from any thread: gone at the next frame, and reported so the engine forgets it.
    release_image("?/mod_api/1");
    frame(black, [&](auto& render) {
        // Starts at a value no check expects, so the 1 below must have been written by the call.
        vantordoc::TextureHandle handle = 99;
        vantordoc::Vector2i image_size;
        ASSERT_TRUE(render.load_texture(handle, image_size, "?/mod_api/1"));
        EXPECT_EQ(handle, 1u) << "a name that is not queued shows the transparent texture";
        EXPECT_EQ(image_size, (vantordoc::Vector2i{1, 1}));
    });
    // The render interface reports the name so that its caller can make the engine drop its own
    // cached texture; otherwise the old handle would stay in use there.
    EXPECT_EQ(ui->take_released_images(), std::vector<std::string>{"?/mod_api/1"});

    // Queuing accepts any bytes, and the decoding fails at load. That gives false, unlike a name
    // that is not queued, which loads as the transparent texture.
    queue_image_from_bytes_file("?/broken", std::vector<std::uint8_t>{1, 2, 3});
    frame(black, [&](auto& render) {
        vantordoc::TextureHandle handle = 0;
        vantordoc::Vector2i image_size;
        EXPECT_FALSE(render.load_texture(handle, image_size, "?/broken"));
    });
}

// Each parameterised test runs once for each format, and the name at the end tells the two apart
// in the results.
INSTANTIATE_TEST_SUITE_P(FrameFormats, UiRenderInterface,
                         ::testing::Values(brell::RenderFormat::B8G8R8A8_UNORM, brell::RenderFormat::R8G8B8A8_UNORM),
                         [](const auto& info) {
                             return info.param == brell::RenderFormat::B8G8R8A8_UNORM ? "bgra8" : "rgba8";
                         });

// Lavapipe has no 8 samples: 4 stand in for the UI's own multisampled target.
class UiMultisampled : public UiRenderInterface {
protected:
    // These tests use TEST_F, which supplies no parameter, so GetParam() cannot be called here.
    brell::RenderFormat format() const override { return brell::RenderFormat::B8G8R8A8_UNORM; }
};

TEST_F(UiMultisampled, an_empty_frame_resolves_and_composites_without_changing_the_target) {
    init(4);
    const Rgba background{12, 34, 56, 255};
    const std::vector<Rgba> pixels = frame(background, [](auto&) {});
    EXPECT_EQ(ui->get_sample_count(), 4u);
    // The UI's own target starts out transparent, so compositing it must leave the background
    // alone. All 65,536 pixels are compared, not just a few probes.
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [&](const Rgba& p) { return near(p, background); }));
}

TEST_F(UiMultisampled, geometry_composites_as_it_blends_straight_into_the_frame) {
    const Rgba half_red{255, 0, 0, 128};
    // The same draws go through both paths, and the direct result serves as the expected one. The
    // translucent quad is the telling part: if its alpha were applied once when drawn and again
    // when composited, the pixel at 32, 132 would come out different.
    const auto scene = [&](auto& render) {
        draw(render, Quad{10, 20, 110, 70, red});
        draw(render, Quad{0, 100, 64, 164, half_red});
    };
    init(1);
    const std::vector<Rgba> direct = frame(grey, scene);
    init(4);
    const std::vector<Rgba> multisampled = frame(grey, scene);
    for (const auto& [x, y] : {std::pair{15, 25}, std::pair{5, 5}, std::pair{32, 132}, std::pair{200, 200}}) {
        EXPECT_TRUE(near(at(multisampled, x, y), at(direct, x, y))) << x << ", " << y;
    }
}

// The renderer's view: the hooks it finds in its store, over a framebuffer of the swap chain's
// format, with the UI's whole frame (documents laid out and painted) in between.
class UiHooks : public UiMultisampled {
protected:
    void SetUp() override {
        UiMultisampled::SetUp();
        // SDL reads the driver's name when the video subsystem starts, so it has to be set before
        // that. The dummy driver needs no display.
        testsupport::set_environment("SDL_VIDEODRIVER", "dummy");
        SDL_InitSubSystem(SDL_INIT_VIDEO);
        window = SDL_CreateWindow("ui", 0, 0, size, size, SDL_WINDOW_HIDDEN);
        // The window and the font are registered before a test calls the init hook, which starts
        // the UI.
        register_ui_window(window);
        register_primary_font("InterVariable.ttf", "Inter Variable");
        register_ui_hooks();
    }
    void TearDown() override {
        // The UI is shut down while the device still exists; the base class destroys the device at
        // the end. The window is unregistered before it is destroyed, so the UI is not left with a
        // dangling pointer.
        if (Zorv::RenderDeinitHook deinit = Zorv::getRenderDeinitHook()) {
            deinit();
        }
        register_ui_window(nullptr);
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        UiMultisampled::TearDown();
    }

    SDL_Window* window = nullptr;
};

TEST_F(UiHooks, the_frame_hook_draws_the_shown_contexts_over_the_presented_framebuffer) {
    EXPECT_EQ(Zorv::getRenderInitHook(), &ui_init_hook);
    EXPECT_EQ(Zorv::getRenderDrawHook(), &ui_frame_hook);
    EXPECT_EQ(Zorv::getRenderDeinitHook(), &ui_shutdown_hook);
    // The hook gets plain pointers; the fixture still owns both objects and must outlive the UI
    // built on them.
    Zorv::getRenderInitHook()(interface.get(), device.get());
    const ContextId context = create_context();
    // Elements are made while their context is open, and it is closed again before the first frame
    // is drawn.
    context.open();
    Element* box = context.create_element<Element>(context.get_root_element(), 0u, "div", false);
    // The square frame is narrower than the menus at its height's ratio: 1440 dp across it.
    box->set_width(720.0f, Unit::Dp);  // half the frame: 128 pixels
    // 360 dp x 256 / 1440 = 64 pixels, so the last red row is 63 and row 64 shows the background.
    box->set_height(360.0f, Unit::Dp);
    box->set_background_color(Color{255, 0, 0, 255});
    context.close();

    // The hook does its own start and end, so it goes through capture() and not frame(); the
    // fixture's own render interface is never created here.
    const auto draw_hook = [&] { Zorv::getRenderDrawHook()(presented.list.get(), presented.framebuffer.get()); };
    EXPECT_TRUE(near(at(capture(grey, draw_hook), 10, 10), grey)) << "nothing is shown yet";
    show_context(context);
    // The second pass draws the same contexts again without any change and must give the same
    // picture.
    for (int frame_index = 0; frame_index < 2; ++frame_index) {
        expect_pixels(capture(grey, draw_hook), {{10, 10, red}, {127, 63, red}, {128, 10, grey}, {10, 64, grey}});
    }
}

}  // namespace
}  // namespace vantorui
