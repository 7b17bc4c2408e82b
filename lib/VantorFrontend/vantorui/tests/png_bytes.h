#pragma once

// RGBA8 pixels encoded as a PNG file in memory, with stb's PNG writer.

#include <stb_image_write.h>

#include <cstdint>
#include <vector>

namespace vantorui::testing {

inline std::vector<std::uint8_t> png_of(const std::vector<std::uint8_t>& rgba, int width, int height) {
    std::vector<std::uint8_t> png;
    stbi_write_png_to_func(
        [](void* context, void* data, int count) {
            auto* out = static_cast<std::vector<std::uint8_t>*>(context);
            out->insert(out->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + count);
        },
        &png, width, height, 4, rgba.data(), width * 4);
    return png;
}

}  // namespace vantorui::testing
