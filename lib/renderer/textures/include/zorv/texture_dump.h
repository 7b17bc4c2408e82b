#pragma once

// The descriptors written beside each dumped texture, for texture-pack authors: the tile
// descriptor in force and the texture image the load read, as JSON members of an object the
// caller owns. Every value is the field's plain unsigned integer.

#include <nlohmann/json_fwd.hpp>

#include "zorv/load_tile.h"

namespace Zorv::TextureDump {

// Sets "fmt", "siz", "line", "tmem", "palette", "cms", "cmt", "masks", "maskt", "shifts",
// "shiftt", "uls", "ult", "lrs" and "lrt", replacing members of those names.
void tileToJson(nlohmann::json& out, const LoadTile& tile);
// Sets "address", "fmt", "siz" and "width".
void textureImageToJson(nlohmann::json& out, const TextureImage& image);

}  // namespace Zorv::TextureDump
