/*
 * Dumps textures into a temporary folder and checks which files appear for a hash and what they
 * hold. The fixture gives a filled TMEM, an RDRAM with a known pattern and a map of load records;
 * source() joins them into what a TextureManager dumps from, and files() reads the results back by
 * suffix. A test sets its load records, dumps under a hash, then compares. The manager dumps a
 * hash once, so the looped cases take a fresh hash every time.
 */
#include "zorv/texture_dump.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <vector>

#include "testsupport/temp_dir.h"
#include "zorv/texture_manager.h"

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
    // The largest 16-bit value has to come out as 65535; a signed 16-bit conversion would give -1.
    tile.lrt = 0xFFFF;
    // The stale value must be overwritten and the unrelated key kept, so the tile is written into
    // the object it is given.
    nlohmann::json out = {{"fmt", "stale"}, {"type", "tile"}};
    TextureDump::tileToJson(out, tile);
    EXPECT_EQ(out.dump(), R"({"cms":2,"cmt":1,"fmt":2,"line":8,"lrs":124,"lrt":65535,"masks":5,"maskt":4,"palette":3,)"
                          R"("shifts":11,"shiftt":15,"siz":1,"tmem":256,"type":"tile","uls":4,"ult":8})");
    // Signed and unsigned numbers print alike, so the stored type is checked apart from the text.
    EXPECT_TRUE(out["tmem"].is_number_unsigned());
}

TEST(TextureDump, a_game_address_stays_a_positive_integer) {
    nlohmann::json out = nlohmann::json::object();
    // The top bit is set: read as a signed 32-bit number the address would print as -2146290602.
    TextureDump::textureImageToJson(out, TextureImage{0x80123456, 0, 2, 320});
    EXPECT_EQ(out.dump(), R"({"address":2148676694,"fmt":0,"siz":2,"width":320})");
}

// A renderer state in miniature: TMEM, an RDRAM image whose bytes count up, and the load records
// the RDP left, by TMEM word.
class TextureDumping : public ::testing::Test {
protected:
    TextureDumping() {
        // Cut to 8 bits, the pattern repeats every 256 bytes, so a copy that starts a few bytes
        // off differs.
        for (size_t i = 0; i < rdram.size(); i++) rdram[i] = uint8_t(i * 7);
        tmem.fill(0x5A);
    }

    TextureDumpSource source() {
        // The lambda looks in loads when it is called, so records set after source() still count.
        // It holds this, so the source must not outlive the fixture. A word without a record gives
        // a default one.
        return {tmem, rdram, folder.path(), [this](uint32_t word) {
                    const auto found = loads.find(word);
                    return found == loads.end() ? TextureLoadRecord{} : found->second;
                }};
    }

    // The dump files of the hash, by suffix.
    std::map<std::string, std::string> files(uint64_t hash) {
        char base[32];
        // The name begins with the hash as 16 hex digits: 0xABC gives 0000000000000abc.v5, and
        // what follows, such as .tmem, becomes the key.
        std::snprintf(base, sizeof(base), "%016llx.v5", static_cast<unsigned long long>(hash));
        std::map<std::string, std::string> found;
        for (const auto& file : std::filesystem::directory_iterator(folder.path())) {
            const std::string name = file.path().filename().string();
            if (name.starts_with(base)) found[name.substr(std::strlen(base))] = testsupport::read_file(file.path());
        }
        return found;
    }

    std::array<uint8_t, TMEMSize> tmem;
    // 64 KiB, so an address of 0x10000 or more lies outside.
    std::vector<uint8_t> rdram = std::vector<uint8_t>(0x10000);
    std::map<uint32_t, TextureLoadRecord> loads;
    testsupport::TempDir folder;
    TextureManager manager;
};

// A block load of 64 bytes (32 16-bit texels) from 0x1000.
TextureLoadRecord blockLoad(uint32_t address) {
    TextureLoadRecord load{1, {}, {address, 0, 2, 32}};
    load.tile.siz = 2;
    // The last texel is inclusive: 0 to 31 makes 32 texels.
    load.tile.lrs = 31;
    return load;
}

TEST_F(TextureDumping, a_texture_is_dumped_once_with_its_rows_of_rdram_and_sorted_json) {
    loads[0] = blockLoad(0x1000);
    const LoadTile tile{0, 2, 8, 0, 0};  // RGBA16, 64-byte rows
    const TextureDumpSource dump = source();
    manager.dumpTexture(0xABC, dump, tile, 32, 32, 0);
    std::map<std::string, std::string> written = files(0xABC);
    // The palette files are absent because the TLUT mode is 0.
    ASSERT_EQ(written.size(), 4u);
    EXPECT_EQ(written[".tmem"], std::string(TMEMSize, '\x5A'));
    // The texture's own 32 rows, though the block covered one.
    ASSERT_EQ(written[".rice.rdram"].size(), 2048u);
    EXPECT_EQ(written[".rice.rdram"], std::string(reinterpret_cast<const char*>(rdram.data()) + 0x1000, 2048));
    EXPECT_EQ(written[".tile.json"],
              "{\n    \"height\": 32,\n    \"tile\": {\n        \"cms\": 0,\n        \"cmt\": 0,\n"
              "        \"fmt\": 0,\n        \"line\": 8,\n        \"lrs\": 0,\n        \"lrt\": 0,\n"
              "        \"masks\": 0,\n        \"maskt\": 0,\n        \"palette\": 0,\n"
              "        \"shifts\": 0,\n        \"shiftt\": 0,\n        \"siz\": 2,\n        \"tmem\": 0,\n"
              "        \"uls\": 0,\n        \"ult\": 0\n    },\n    \"tlut\": \"None\",\n    \"width\": 32\n}");
    const nlohmann::json rice = nlohmann::json::parse(written[".rice.json"]);
    EXPECT_EQ(rice["type"], "Block");
    EXPECT_EQ(rice["texture"]["address"], 0x1000);

    // A second dump of the hash writes nothing, even with the files gone.
    std::filesystem::remove_all(folder.path());
    // files() walks the folder, and directory_iterator throws when it is missing.
    std::filesystem::create_directories(folder.path());
    manager.dumpTexture(0xABC, dump, tile, 32, 32, 0);
    EXPECT_TRUE(files(0xABC).empty());
}

TEST_F(TextureDumping, the_palette_and_tlut_names_follow_the_index_size_and_mode) {
    struct Case {
        uint8_t siz;
        uint8_t palette;
        int32_t tlut;
        uint32_t paletteWord;
        const char* name;
    };
    // With 4-bit indices the palette number picks a block of 16 words: 256 + 3 * 16 = 304. With
    // 8-bit indices it is ignored and the palette starts at word 256. The last mode is not zero,
    // so a palette is still dumped, though its name is None.
    const Case cases[] = {{1, 3, 0x8000, 256, "RGBA16"}, {0, 3, 0xC000, 256 + 48, "IA16"}, {0, 0, 0x4000, 256, "None"}};
    uint64_t hash = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A palette record left from the case before could otherwise be found at the wrong word.
        loads.clear();
        TextureLoadRecord palette{2, {}, {0x2000, 0, 2, 16}};
        // Load coordinates count in quarters, so entry 15 is 60. The dump takes 8 bytes for each
        // entry, 128 in all.
        palette.tile.lrs = 15 * 4;  // 16 entries of one row
        loads[c.paletteWord] = palette;
        loads[0] = blockLoad(0x1000);
        const LoadTile tile{2, c.siz, 2, 0, c.palette};
        manager.dumpTexture(++hash, source(), tile, 16, 4, c.tlut);
        std::map<std::string, std::string> written = files(hash);
        EXPECT_EQ(nlohmann::json::parse(written[".tile.json"])["tlut"], c.name);
        EXPECT_EQ(nlohmann::json::parse(written[".rice.palette.json"])["type"], "TLUT");
        EXPECT_EQ(written[".rice.palette.rdram"],
                  std::string(reinterpret_cast<const char*>(rdram.data()) + 0x2000, 16 * 8));
    }
}

TEST_F(TextureDumping, loads_that_give_no_range_inside_rdram_write_no_rdram_files) {
    struct Case {
        const char* name;
        TextureLoadRecord load;
        uint32_t height;
        int32_t tlut;
        std::set<std::string> suffixes;
    };
    TextureLoadRecord backwardsPalette{2, {}, {0x2000, 0, 2, 16}};
    // Row 2 to row 0 counts as 0 - 2 + 1 = -1 rows.
    backwardsPalette.tile.ult = 8;  // its last row before its first
    // The block at 0xFFC0 ends exactly at 0x10000 with its own 64 bytes, but 32 rows of 64 bytes
    // run past it. The backwards palette still gets its JSON, as its load record is known; just
    // the bytes are left out.
    const Case cases[] = {
        {"a TLUT load and no rows", TextureLoadRecord{2, {}, {0x1000, 0, 2, 16}}, 0, 0, {".tmem", ".tile.json"}},
        {"past the end of RDRAM", blockLoad(0xFFC0), 32, 0, {".tmem", ".tile.json"}},
        {"a palette of negative length", backwardsPalette, 0, 0x8000, {".tmem", ".rice.palette.json", ".tile.json"}},
    };
    uint64_t hash = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        loads[0] = c.load;
        // Word 256 is where the palette is looked up, which happens here in the last case alone,
        // the one with a TLUT mode.
        loads[256] = c.load;
        manager.dumpTexture(++hash, source(), LoadTile{0, 2, 8, 0, 0}, 32, c.height, c.tlut);
        std::set<std::string> suffixes;
        for (const auto& [suffix, text] : files(hash)) suffixes.insert(suffix);
        EXPECT_EQ(suffixes, c.suffixes);
    }
}

TEST_F(TextureDumping, the_manager_dumps_new_and_known_hashes_while_given_a_source) {
    struct NoQueue final : TextureUploadQueue {
        void queueGPUUploadTMEM(uint64_t, uint64_t, const uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t,
                                const LoadTile&, bool) override {}
    } queue;
    const TextureDumpSource dump = source();
    const LoadTile tile{0, 2, 8, 0, 0};
    const uint64_t hash = manager.hashAndUploadTile(tmem, tile, queue, 0, 8, 8, 0);
    EXPECT_TRUE(files(hash).empty());
    // The hash is already known from the call without a source, so dumping cannot depend on the
    // texture being new to the upload queue.
    manager.hashAndUploadTile(tmem, tile, queue, 0, 8, 8, 0, &dump);
    EXPECT_TRUE(files(hash).contains(".tile.json"));
    // Palettes have no size and are not dumped.
    const uint64_t palette = manager.hashAndUploadRaw(tmem, queue, 0, 2048, 256, 0, 0, &dump);
    EXPECT_TRUE(files(palette).empty());
    // A raw range that comes with a size and a tile is dumped like a texture.
    const uint64_t whole = manager.hashAndUploadRaw(tmem, queue, 0, 0, 4096, 32, 16, &dump, tile, 0);
    EXPECT_TRUE(files(whole).contains(".tmem"));
}

}  // namespace
}  // namespace Zorv
