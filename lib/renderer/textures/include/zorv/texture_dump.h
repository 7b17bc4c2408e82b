#pragma once

// Texture dumps, for texture-pack authors: each new texture's TMEM, the RDRAM bytes its loads
// read and JSON descriptions of those loads and of its tile, in files named after its hash.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <span>

#include "zorv/load_tile.h"
#include "zorv/texture_hash.h"

namespace Zorv {

// The last load that wrote a TMEM word, as the RDP keeps it: 0 tile, 1 block, 2 TLUT.
struct TextureLoadRecord {
    uint32_t type = 0;
    LoadTile tile;
    TextureImage texture;
};

// What a dump reads of the renderer state.
struct TextureDumpSource {
    std::span<const uint8_t, TMEMSize> tmem;
    std::span<const uint8_t> rdram;  // the RDRAM image as the renderer stores it
    std::filesystem::path directory;
    // Of each of TMEM's 512 64-bit words.
    std::function<TextureLoadRecord(uint32_t tmemWord)> loadRecord;
};

}  // namespace Zorv

// The descriptors as JSON members of an object the caller owns. Every value is the field's plain
// unsigned integer.
namespace Zorv::TextureDump {

// Sets "fmt", "siz", "line", "tmem", "palette", "cms", "cmt", "masks", "maskt", "shifts",
// "shiftt", "uls", "ult", "lrs" and "lrt", replacing members of those names.
void tileToJson(nlohmann::json& out, const LoadTile& tile);
// Sets "address", "fmt", "siz" and "width".
void textureImageToJson(nlohmann::json& out, const TextureImage& image);

}  // namespace Zorv::TextureDump
