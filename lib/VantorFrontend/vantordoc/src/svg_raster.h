#pragma once

// SVG documents rasterised into RGBA8 pixels (straight alpha) at a given pixel size.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vantordoc {

// The image is scaled to fill width x height, keeping its aspect ratio and centred. False with
// `error` when the data is not a usable SVG document.
bool rasterise_svg(std::span<const std::uint8_t> svg, int width, int height, std::vector<std::uint8_t>& rgba,
                   std::string& error);

}  // namespace vantordoc
