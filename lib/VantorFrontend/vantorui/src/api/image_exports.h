#pragma once

// Where the texture exports send their images: the render interface's queue of images from
// bytes, unless a test puts a recorder in its place.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vantorui::api {

struct ImageQueue {
    void (*queue_rgba32)(std::string_view source, std::span<const std::uint8_t> rgba, std::uint32_t width,
                         std::uint32_t height);
    void (*queue_file)(std::string_view source, std::span<const std::uint8_t> bytes);
    void (*release)(std::string_view source);
};

// The render interface's queue.
ImageQueue ui_image_queue();
// Replaces the queue the exports use; returns the one it replaces.
ImageQueue set_image_queue(ImageQueue queue);

// "?/mod_api/" and the id in decimal: the queued image's name and the src of the views showing it.
std::string get_texture_source(std::uint32_t id);

// Neither side of an image may exceed this: larger ones are fatal mod errors.
inline constexpr std::uint32_t max_texture_side = 16384;

}  // namespace vantorui::api
