#include "zorv/texture_dump.h"

#include <nlohmann/json.hpp>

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
