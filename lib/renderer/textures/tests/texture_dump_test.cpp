#include "zorv/texture_dump.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace Zorv {
namespace {

TEST(TextureDump, a_tile_writes_its_fifteen_fields_as_plain_integers_in_key_order) {
    LoadTile tile;
    tile.fmt = 2;
    tile.siz = 1;
    tile.line = 8;
    tile.tmem = 256;
    tile.palette = 3;
    tile.cms = 2;
    tile.cmt = 1;
    tile.masks = 5;
    tile.maskt = 4;
    tile.shifts = 11;
    tile.shiftt = 15;
    tile.uls = 4;
    tile.ult = 8;
    tile.lrs = 124;
    tile.lrt = 0xFFFF;
    nlohmann::json out = {{"fmt", "stale"}, {"type", "tile"}};
    TextureDump::tileToJson(out, tile);
    EXPECT_EQ(out.dump(), R"({"cms":2,"cmt":1,"fmt":2,"line":8,"lrs":124,"lrt":65535,"masks":5,"maskt":4,"palette":3,)"
                          R"("shifts":11,"shiftt":15,"siz":1,"tmem":256,"type":"tile","uls":4,"ult":8})");
    EXPECT_TRUE(out["tmem"].is_number_unsigned());
}

TEST(TextureDump, a_game_address_stays_a_positive_integer) {
    nlohmann::json out = nlohmann::json::object();
    TextureDump::textureImageToJson(out, TextureImage{0x80123456, 0, 2, 320});
    EXPECT_EQ(out.dump(), R"({"address":2148676694,"fmt":0,"siz":2,"width":320})");
}

}  // namespace
}  // namespace Zorv
