#pragma once

// SVG documents rasterised into RGBA8 pixels (straight alpha) at a given pixel size.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vantordoc/layout_box.h"

namespace vantordoc {

// The bytes of an SVG file; false when it cannot be read.
bool read_svg_file(const std::string& path, std::vector<std::uint8_t>& bytes);

// The image is scaled to fill width x height, keeping its aspect ratio and centred. False with
// `error` when the data is not a usable SVG document.
bool rasterise_svg(std::span<const std::uint8_t> svg, int width, int height, std::vector<std::uint8_t>& rgba,
                   std::string& error);

// The document's own size in pixels (its width and height), else the size of its view box, which
// gives at least its aspect ratio; none when it has neither or is not a usable SVG document.
std::optional<IntrinsicSize> svg_intrinsic_size(std::span<const std::uint8_t> svg);

}  // namespace vantordoc
