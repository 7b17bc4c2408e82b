#pragma once

// The low-mip cache of a texture pack ("zorv-low-mip-cache.bin"): small versions of the pack's
// images that stand in for streamed replacements until their full files arrive.

#include <memory>
#include <string>
#include <unordered_map>

#include "zorv/texture.h"

namespace Zorv {

inline constexpr const char* LowMipCacheFileName = "zorv-low-mip-cache.bin";

struct LowMipTexture {
    std::unique_ptr<Texture> texture;
    bool transitioned = false;  // moved to shader-read layout by its first use
};

// Keyed by the image's path inside the pack, with '/' separators.
using LowMipTextureMap = std::unordered_map<std::string, LowMipTexture>;

}  // namespace Zorv
