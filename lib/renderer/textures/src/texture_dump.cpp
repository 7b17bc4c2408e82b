#include "zorv/texture_dump.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "platform/output_file.h"
#include "zorv/texture_manager.h"

namespace Zorv::TextureDump {

void tileToJson(nlohmann::json& out, const LoadTile& tile) {
    out["fmt"] = tile.fmt;
    out["siz"] = tile.siz;
    out["line"] = tile.line;
    out["tmem"] = tile.tmem;
    out["palette"] = tile.palette;
    out["cms"] = tile.cms;
    out["cmt"] = tile.cmt;
    out["masks"] = tile.masks;
    out["maskt"] = tile.maskt;
    out["shifts"] = tile.shifts;
    out["shiftt"] = tile.shiftt;
    out["uls"] = tile.uls;
    out["ult"] = tile.ult;
    out["lrs"] = tile.lrs;
    out["lrt"] = tile.lrt;
}

void textureImageToJson(nlohmann::json& out, const TextureImage& image) {
    out["address"] = image.address;
    out["fmt"] = image.fmt;
    out["siz"] = image.siz;
    out["width"] = image.width;
}

}  // namespace Zorv::TextureDump

namespace Zorv {

namespace {

using nlohmann::json;

const char* loadTypeName(uint32_t type) {
    switch (type) {
        case 1:
            return "Block";
        case 2:
            return "TLUT";
        default:
            return "Tile";
    }
}

const char* tlutName(int32_t tlut) {
    switch (tlut) {
        case 0xC000:
            return "IA16";
        case 0x8000:
            return "RGBA16";
        default:
            return "None";
    }
}

// A dump is a new file in place of whatever lies at its name, never written through a link there.
// Dumps are many and can be made again, so they are not waited on to reach the disk.
void writeFile(const std::filesystem::path& path, const void* data, size_t size) {
    platform::OutputFile file;
    if (!file.create(path)) file.write(data, size);
}

void writeJson(const std::filesystem::path& path, const json& value) {
    const std::string text = value.dump(4);
    // The same bytes on every system, Windows' text mode would end its lines with CR LF.
    writeFile(path, text.data(), text.size());
}

// The bytes a load read, when the whole range lies in RDRAM; a range the game's records put
// elsewhere is not dumped rather than read out of bounds.
bool writeRDRAM(const std::filesystem::path& path, std::span<const uint8_t> rdram, int64_t offset, int64_t length) {
    if (offset < 0 || length <= 0 || offset > int64_t(rdram.size()) || length > int64_t(rdram.size()) - offset)
        return false;
    writeFile(path, rdram.data() + offset, size_t(length));
    return true;
}

json loadJson(const TextureLoadRecord& record) {
    json tile = json::object();
    TextureDump::tileToJson(tile, record.tile);
    json texture = json::object();
    TextureDump::textureImageToJson(texture, record.texture);
    return json{{"tile", std::move(tile)}, {"type", loadTypeName(record.type)}, {"texture", std::move(texture)}};
}

std::filesystem::path withSuffix(std::filesystem::path base, const char* suffix) {
    base += suffix;
    return base;
}

}  // namespace

void TextureManager::dumpTexture(uint64_t hash, const TextureDumpSource& source, const LoadTile& tile, uint32_t width32,
                                 uint32_t height32, int32_t tlut) {
    if (!dumpedHashes.insert(hash).second) return;
    const int64_t width = uint16_t(width32);
    const int64_t height = uint16_t(height32);
    char name[32];
    std::snprintf(name, sizeof(name), "%016llx.v%u", static_cast<unsigned long long>(hash), CurrentHashVersion);
    const std::filesystem::path base = source.directory / name;
    writeFile(withSuffix(base, ".tmem"), source.tmem.data(), source.tmem.size());

    // Signed 64-bit throughout: a block whose last texel lies before its first gives a negative
    // length, which is skipped, not turned into a huge one.
    const TextureLoadRecord load = source.loadRecord(tile.tmem & 511u);
    const int64_t siz = load.texture.siz & 3;
    int64_t stride = (int64_t(load.texture.width) << siz) / 2;
    const int64_t ulsBytes = ((int64_t(load.tile.uls) / 4) << siz) / 2;
    int64_t offset = load.texture.address;
    int64_t sourceLength = 0;
    if (load.type == 0) {
        offset += ulsBytes + (load.tile.ult / 4) * stride;
        sourceLength = ((load.tile.lrt / 4) - (load.tile.ult / 4) + 1) * stride;
    } else if (load.type == 1) {
        offset += ulsBytes + int64_t(load.tile.ult) * stride;
        sourceLength = ((int64_t(load.tile.lrs) - load.tile.uls) >> (4 - (load.tile.siz & 3))) * 8 + 8;
        stride = std::max<int64_t>(stride, int64_t(tile.line) * 8);
    }
    const int64_t rowBytes = (width << (tile.siz & 3)) / 2;
    const int64_t length = std::max(sourceLength, std::max(rowBytes, stride) * height);
    if (length != 0 && writeRDRAM(withSuffix(base, ".rice.rdram"), source.rdram, offset, length)) {
        writeJson(withSuffix(base, ".rice.json"), loadJson(load));
    }

    if (tlut != 0) {
        const uint32_t paletteWord = tile.siz != 0 ? 256 : 256 + 16 * (tile.palette & 15u);
        const TextureLoadRecord palette = source.loadRecord(paletteWord);
        const int64_t paletteSiz = palette.texture.siz & 3;
        const int64_t paletteStride = (int64_t(palette.texture.width) << paletteSiz) / 2;
        const int64_t paletteLength = paletteStride * ((palette.tile.lrt / 4) - (palette.tile.ult / 4)) +
                                      ((palette.tile.lrs / 4) - (palette.tile.uls / 4)) * 8 + 8;
        const int64_t paletteOffset = int64_t(palette.texture.address) +
                                      ((int64_t(palette.tile.uls) / 4) << paletteSiz) / 2 +
                                      paletteStride * (palette.tile.ult / 4);
        if (paletteLength != 0)
            writeRDRAM(withSuffix(base, ".rice.palette.rdram"), source.rdram, paletteOffset, paletteLength);
        writeJson(withSuffix(base, ".rice.palette.json"), loadJson(palette));
    }

    json tileJson = json::object();
    TextureDump::tileToJson(tileJson, tile);
    writeJson(withSuffix(base, ".tile.json"),
              json{{"tile", std::move(tileJson)}, {"width", uint16_t(width)}, {"height", uint16_t(height)}, {"tlut", tlutName(tlut)}});
}

}  // namespace Zorv
