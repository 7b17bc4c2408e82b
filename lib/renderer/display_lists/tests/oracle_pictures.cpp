/*
 * Writes packed RGBA8 texels as a four-channel PNG, each row w * 4 bytes long.
 */
#include "oracle_pictures.h"

#include <stb/stb_image_write.h>

namespace Zorv::oracle {

void writePng(const std::string& path, const std::vector<uint32_t>& texels, uint32_t w, uint32_t h) {
    stbi_write_png(path.c_str(), static_cast<int>(w), static_cast<int>(h), 4, texels.data(), static_cast<int>(w * 4));
}

}  // namespace Zorv::oracle
