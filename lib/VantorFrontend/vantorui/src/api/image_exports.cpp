// The mod UI exports for textures and image views. A texture is known to the UI only by the image
// name of its id: the creators queue the mod's bytes under that name, and image views show it.

#include "image_exports.h"

#include <array>
#include <mutex>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "mod_call.h"
#include "vantorui/basic_elements.h"
#include "vantorui/element.h"
#include "vantorui/ui_state.h"

namespace vantorui::api {

namespace {

struct TextureRegistry {
    // Guards everything below. `release_texture` keeps it while it releases the image, so a
    // second release of the same id cannot pass its check in between.
    std::mutex texture_mutex;
    std::unordered_set<std::uint32_t> texture_ids;
    std::uint32_t next_texture_id = 0;  // ids are never reused
    ImageQueue queue = ui_image_queue();
};

TextureRegistry& registry() {
    static TextureRegistry textures;
    return textures;
}

std::uint32_t allocate_texture_id() {
    std::lock_guard lock{registry().texture_mutex};
    const std::uint32_t id = registry().next_texture_id++;
    registry().texture_ids.insert(id);
    return id;
}

ImageQueue current_queue() {
    std::lock_guard lock{registry().texture_mutex};
    return registry().queue;
}

// Per thread and kept between calls, so that creators on different threads share no buffer and
// repeated creation reallocates only for a larger image.
thread_local std::vector<std::uint8_t> image_staging_buffer;

void create_texture_rgba32(const ModCall& call) {
    const std::uint32_t width = call.u32(2);
    const std::uint32_t height = call.u32(3);
    if (width > max_texture_side || height > max_texture_side) {
        call.fail("Fatal error in mod - attempted to create a texture larger than 16384 x 16384");
    }
    const std::uint32_t id = allocate_texture_id();
    // In 64 bits: a 32-bit product of large sides would no longer match them.
    call.copy_bytes(call.u32(1), std::uint64_t{width} * height * 4, image_staging_buffer);
    current_queue().queue_rgba32(get_texture_source(id), image_staging_buffer, width, height);
    call.return_u32(id);
}

void create_texture_image_bytes(const ModCall& call) {
    const std::uint32_t id = allocate_texture_id();
    call.copy_bytes(call.u32(1), call.u32(2), image_staging_buffer);
    current_queue().queue_file(get_texture_source(id), image_staging_buffer);
    call.return_u32(id);
}

void release_texture(const ModCall& call) {
    const std::uint32_t id = call.u32(1);
    const std::string source = get_texture_source(id);
    bool known = false;
    {
        std::lock_guard lock{registry().texture_mutex};
        known = registry().texture_ids.erase(id) != 0;
        if (known) {
            registry().queue.release(source);
        }
    }
    // Reported after the lock, which a box must not be shown under.
    if (!known) {
        call.fail("Fatal error in mod - attempted to destroy texture that doesn't exist!");
    }
}

// The id is not looked up: a view may name a texture made later, or never.
void create_imageview(const ModCall& call) {
    Element* parent = call.parent(1, 2);
    const Image* image = call.context(1).create_element<Image>(parent, get_texture_source(call.u32(3)));
    call.return_u32(image->get_resource_id().value());
}

void set_imageview_texture(const ModCall& call) {
    Element* element = call.element_target(1, "Fatal error in mod - attempted to set texture of non-element");
    element->set_src(get_texture_source(call.u32(2)));
}

constexpr std::array exports{
    mod_export<"vantorui_create_texture_rgba32", &create_texture_rgba32>(),
    mod_export<"vantorui_create_texture_image_bytes", &create_texture_image_bytes>(),
    mod_export<"vantorui_destroy_texture", &release_texture, "release_texture">(),
    mod_export<"vantorui_create_imageview", &create_imageview>(),
    mod_export<"vantorui_set_imageview_texture", &set_imageview_texture>(),
};

}  // namespace

ImageQueue ui_image_queue() { return {&queue_image_from_bytes_rgba32, &queue_image_from_bytes_file, &release_image}; }

ImageQueue set_image_queue(ImageQueue queue) {
    std::lock_guard lock{registry().texture_mutex};
    return std::exchange(registry().queue, queue);
}

std::string get_texture_source(std::uint32_t id) { return "?/mod_api/" + std::to_string(id); }

std::span<const ModExport> image_exports() { return exports; }

}  // namespace vantorui::api
