// Mod containers (folders, zip archives on disk and in memory) and opening one mod from each.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "mod_fixture.h"
#include "testsupport/temp_dir.h"
#include "vantor/mods/file_handle.h"

namespace {

namespace fs = std::filesystem;
using mod_test::manifest;
using mod_test::ModFolderTest;
using vantor::mods::LooseModFileHandle;
using vantor::mods::ModOpenError;
using vantor::mods::ZipModFileHandle;
using ziptest::Member;
using enum ModOpenError;

std::string text_of(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

using ModContainer = ModFolderTest;

TEST_F(ModContainer, zip_entries_match_their_exact_name_only) {
    const fs::path path = write_packed_mod(
        "a.nvm", {Member{"mod.json", "{}"}, Member{"sub/thumb.png", "png", zip::method_deflate}, Member{"dir/"}});
    ModOpenError error = FileError;
    ZipModFileHandle handle{path, error};
    ASSERT_EQ(error, Good);

    bool found = false;
    EXPECT_EQ(text_of(handle.read_entry("sub/thumb.png", found)), "png");
    EXPECT_TRUE(found);
    for (const char* name : {"Mod.json", "MOD.JSON", "thumb.png", "/mod.json", "dir/", "missing"}) {
        EXPECT_TRUE(handle.read_entry(name, found).empty()) << name;
        EXPECT_FALSE(found) << name;
    }
    EXPECT_TRUE(handle.has_entry("mod.json"));
    EXPECT_FALSE(handle.has_entry("MOD.JSON"));
    EXPECT_FALSE(handle.has_entry("dir/"));
}

TEST_F(ModContainer, zip_entries_declaring_more_than_the_limit_read_as_not_found) {
    const fs::path path = write_packed_mod(
        "a.nvm", {ziptest::recording_size(Member{"mod_binary.bin", "code"}, vantor::mods::max_mod_entry_size + 1),
                  Member{"small.bin", "1234"}});
    ModOpenError error = FileError;
    ZipModFileHandle handle{path, error};
    ASSERT_EQ(error, Good);
    bool found = true;
    EXPECT_TRUE(handle.read_entry("mod_binary.bin", found).empty());
    EXPECT_FALSE(found);
    EXPECT_TRUE(handle.read_entry("small.bin", found, 3).empty());
    EXPECT_FALSE(found);
    EXPECT_EQ(text_of(handle.read_entry("small.bin", found, 4)), "1234");
    EXPECT_TRUE(found);
}

TEST_F(ModContainer, folder_entries_are_files_below_the_folder_and_may_be_empty) {
    const fs::path path = write_folder_mod("a", {{"empty.bin", ""}, {"sub/data.bin", "data"}, {"dir/x", "x"}});
    ModOpenError error = FileError;
    LooseModFileHandle handle{path, error};
    ASSERT_EQ(error, Good);

    bool found = false;
    EXPECT_TRUE(handle.read_entry("empty.bin", found).empty());
    EXPECT_TRUE(found);
    EXPECT_EQ(text_of(handle.read_entry("sub/data.bin", found)), "data");
    EXPECT_TRUE(found);
    EXPECT_TRUE(handle.read_entry("dir", found).empty());
    EXPECT_FALSE(found);
    EXPECT_TRUE(handle.read_entry("sub/data.bin", found, 3).empty());
    EXPECT_FALSE(found);
    EXPECT_TRUE(handle.has_entry("empty.bin"));
    EXPECT_FALSE(handle.has_entry("dir"));
    EXPECT_FALSE(handle.has_entry("missing"));

    LooseModFileHandle file_handle{path / "empty.bin", error};
    EXPECT_EQ(error, NotAFileOrFolder);
}

TEST_F(ModContainer, opening_faults_of_the_container) {
    const std::string good = manifest("a").dump();
    const struct {
        const char* name;
        fs::path path;
        ModOpenError error;
    } cases[] = {
        {"missing path", mods_folder() / "nothing.nvm", DoesNotExist},
        {"text file", folder.write_file("mods/text.nvm", "not a zip"), InvalidZip},
        {"empty file", folder.write_file("mods/empty.nvm", ""), InvalidZip},
        {"manifest in capitals", write_packed_mod("caps.nvm", {Member{"MOD.JSON", good}}), NoManifest},
        {"manifest in a sub-folder", write_packed_mod("sub.nvm", {Member{"a/mod.json", good}}), NoManifest},
        {"folder without manifest", write_folder_mod("bare", {{"readme.txt", "hi"}}), NoManifest},
        {"manifest declaring 2 GiB",
         write_packed_mod("huge.nvm", {ziptest::recording_size(Member{"mod.json", good}, std::uint64_t{2} << 30)}),
         FileError},
        {"manifest declaring more than memory holds",
         write_packed_mod("vast.nvm", {ziptest::recording_size(Member{"mod.json", good}, std::uint64_t{1} << 40)}),
         FileError},
        {"manifest above 1 MiB",
         write_packed_mod("long.nvm", {Member{"mod.json", good + std::string((1u << 20) - good.size() + 1, ' ')}}),
         FileError},
        {"damaged manifest",
         write_packed_mod("bad.nvm", {ziptest::recording_size(Member{"mod.json", good}, good.size() + 1)}), FileError},
    };
    for (const auto& c : cases) {
        std::string param = "left over";
        EXPECT_EQ(open(c.path, param), c.error) << c.name;
        EXPECT_EQ(param, "") << c.name;
    }
    EXPECT_TRUE(manager.opened_mods.empty());

    if (fs::exists("/dev/null")) {
        std::string param;
        EXPECT_EQ(open("/dev/null", param), NotAFileOrFolder);
    }
}

TEST_F(ModContainer, opening_a_packed_mod_adds_it_with_its_content_types_and_thumbnail) {
    nlohmann::json document = manifest("a");
    document["config_schema"] = {{"options", {{{"id", "fast"}, {"name", "Fast"}, {"type", "Bool"}}}}};
    const fs::path path =
        write_packed_mod("a.nvm", {Member{"mod.json", document.dump()}, Member{"thumb.png", "PNG"},
                                   Member{"thumb.dds", "DDS", zip::method_deflate}, Member{"patch.bps", "BPS1"}});
    std::string param;
    ASSERT_EQ(open(path, param), Good);
    ASSERT_EQ(manager.opened_mods.size(), 1u);
    const vantor::mods::OpenedMod& mod = manager.opened_mods[0];

    EXPECT_EQ(mod.manifest.root_path, path);
    EXPECT_EQ(mod.manifest.mod_id, "a");
    EXPECT_EQ(text_of(mod.thumbnail), "DDS");
    EXPECT_EQ(mod.content_types, std::vector<std::size_t>{manager.rom_patch_content_type});
    EXPECT_FALSE(mod.runtime_toggleable);
    EXPECT_EQ(mod.game_indices, std::vector<std::uint64_t>{0});
    EXPECT_EQ(mod.config.id(), "a");
    EXPECT_EQ(mod.config.mod_version(), "1.2.3");
    EXPECT_TRUE(mod.config.has_option("fast"));

    EXPECT_EQ(manager.opened_mod_indices.at("a"), 0u);
    EXPECT_EQ(manager.opened_mod_file_names.at(fs::path{"a.nvm"}.native()), 0u);
    EXPECT_EQ(manager.mod_order, std::vector<std::size_t>{0});
    EXPECT_TRUE(manager.mod_positions.empty());
}

TEST_F(ModContainer, a_folder_mod_probes_only_the_content_types_asked_for) {
    const fs::path path = write_folder_mod(
        "f", {{"mod.json", manifest("f").dump()}, {"mod_syms.bin", "syms"}, {"patch.bps", "p"}, {"thumb.png", "PNG"}});
    std::string param;
    ASSERT_EQ(open(path, param, {manager.symbol_file_content_type}), Good);
    ASSERT_EQ(manager.opened_mods.size(), 1u);
    EXPECT_EQ(manager.opened_mods[0].content_types, std::vector<std::size_t>{manager.symbol_file_content_type});
    EXPECT_EQ(text_of(manager.opened_mods[0].thumbnail), "PNG");

    const fs::path plain = write_folder_mod("g", {{"mod.json", manifest("g").dump()}});
    ASSERT_EQ(open(plain, param), Good);
    ASSERT_EQ(manager.opened_mods.size(), 2u);
    EXPECT_TRUE(manager.opened_mods[1].content_types.empty());
    EXPECT_TRUE(manager.opened_mods[1].runtime_toggleable);
    EXPECT_TRUE(manager.opened_mods[1].thumbnail.empty());
}

TEST_F(ModContainer, an_id_stays_taken_after_its_mod_failed_the_game_check) {
    manager.add_game("other");
    const fs::path wrong = write_folder_mod("w", {{"mod.json", manifest("x", "unknown game").dump()}});
    const fs::path right = write_folder_mod("r", {{"mod.json", manifest("x").dump()}});
    const fs::path second_game = write_folder_mod("s", {{"mod.json", manifest("y", "other").dump()}});

    std::string param;
    EXPECT_EQ(open(wrong, param), WrongGame);
    EXPECT_EQ(param, "unknown game");
    EXPECT_EQ(open(right, param), DuplicateMod);
    EXPECT_EQ(param, "x");
    ASSERT_EQ(open(second_game, param), Good);
    ASSERT_EQ(manager.opened_mods.size(), 1u);
    EXPECT_EQ(manager.opened_mods[0].game_indices, std::vector<std::uint64_t>{1});
}

TEST_F(ModContainer, manifest_faults_are_passed_on) {
    nlohmann::json document = manifest("a");
    document["version"] = "1.2";
    std::string param;
    EXPECT_EQ(open(write_folder_mod("a", {{"mod.json", document.dump()}}), param), InvalidVersionString);
    EXPECT_EQ(param, "1.2");
    EXPECT_TRUE(manager.opened_mods.empty());
}

TEST_F(ModContainer, a_container_that_needs_no_manifest_is_named_after_its_file_and_is_for_every_game) {
    manager.add_game("other");
    ASSERT_TRUE(manager.register_container_extension("pak", {}, false));
    const fs::path path = write_packed_mod("textures.hd.pak", {Member{"readme.txt", "hi"}});
    std::string param;
    ASSERT_EQ(open(path, param, {}, false), Good);
    ASSERT_EQ(manager.opened_mods.size(), 1u);
    const vantor::mods::ModManifest& made = manager.opened_mods[0].manifest;
    EXPECT_EQ(made.mod_id, "textures.hd");
    EXPECT_EQ(made.display_name, "textures.hd");
    EXPECT_EQ(made.authors, std::vector<std::string>{"Unknown"});
    EXPECT_EQ(made.version, vantor::Version{});
    EXPECT_EQ(made.game_ids, (std::vector<std::string>{"velorix", "other"}));
    EXPECT_EQ(manager.opened_mods[0].game_indices, (std::vector<std::uint64_t>{0, 1}));
}

TEST_F(ModContainer, a_mod_in_memory_has_no_path) {
    const std::vector<std::uint8_t> archive = ziptest::write_archive({Member{"mod.json", manifest("m").dump()}});
    std::string param;
    ASSERT_EQ(manager.open_mod_from_memory(archive, param, {}, true), Good);
    ASSERT_EQ(manager.opened_mods.size(), 1u);
    EXPECT_TRUE(manager.opened_mods[0].manifest.root_path.empty());

    const std::vector<std::uint8_t> junk{1, 2, 3};
    EXPECT_EQ(manager.open_mod_from_memory(junk, param, {}, true), InvalidZip);
}

TEST_F(ModContainer, stored_configuration_values_are_loaded_only_from_the_mods_own_file) {
    nlohmann::json document = manifest("a");
    document["config_schema"] = {{"options", {{{"id", "on"}, {"name", "On"}, {"type", "Bool"}}}}};
    folder.write_file("mod_config/a.json", R"({"mod_id": "a", "storage": {"on": true}})");
    folder.write_file("mod_config/b.json", R"({"mod_id": "other", "storage": {"on": true}})");
    folder.write_file("mod_config/c.json", R"({"mod_id": "c", "storage": [true]})");

    std::string param;
    for (const char* id : {"a", "b", "c"}) {
        document["id"] = id;
        ASSERT_EQ(open(write_folder_mod(id, {{"mod.json", document.dump()}}), param), Good) << id;
    }
    ASSERT_EQ(manager.opened_mods.size(), 3u);
    EXPECT_EQ(manager.opened_mods[0].config.get_option_value("on"), vantor::config::ConfigValue{true});
    EXPECT_EQ(manager.opened_mods[1].config.get_option_value("on"), vantor::config::ConfigValue{false});
    EXPECT_EQ(manager.opened_mods[2].config.get_option_value("on"), vantor::config::ConfigValue{false});
}

}  // namespace
