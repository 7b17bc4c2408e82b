// Mod containers (folders, zip archives on disk and in memory) and opening one mod from each.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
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

// Copies byte by byte, so zero bytes survive and an empty vector gives an empty string. That lets
// the tests compare what read_entry returns with plain literals.
std::string text_of(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// The CRC-32 of the bytes as the reader writes it in its messages.
std::string crc_text(const std::string& bytes) {
    // Eight hexadecimal digits and the terminating zero. A CRC-32 fits in 32 bits, so the
    // zero-padded number has exactly eight digits and is never cut short.
    char text[9];
    std::snprintf(text, sizeof text, "%08lX",
                  crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
    return text;
}

using ModContainer = ModFolderTest;

// The archive holds a stored member, a deflated one inside a sub-folder and a directory entry.
// Reading and has_entry have to agree on which names count as entries, since callers may ask
// either.
TEST_F(ModContainer, zip_entries_match_their_exact_name_only) {
    const fs::path path = write_packed_mod(
        "a.nvm", {Member{"mod.json", "{}"}, Member{"sub/thumb.png", "png", zip::method_deflate}, Member{"dir/"}});
    // Starts as a failure, so the check for Good passes only if the constructor itself reports
    // success.
    ModOpenError error = FileError;
    ZipModFileHandle handle{path, error};
    ASSERT_EQ(error, Good);

    bool found = false;
    EXPECT_EQ(text_of(handle.read_entry("sub/thumb.png", found)), "png");
    EXPECT_TRUE(found);
    // These are near misses of names that are in the archive: other letter case, the file name
    // without its folder, a leading slash, and the directory entry's own name. found is still true
    // from the successful read, so the first round also shows that a failed lookup resets it.
    for (const char* name : {"Mod.json", "MOD.JSON", "thumb.png", "/mod.json", "dir/", "missing"}) {
        EXPECT_TRUE(handle.read_entry(name, found).empty()) << name;
        EXPECT_FALSE(found) << name;
    }
    EXPECT_TRUE(handle.has_entry("mod.json"));
    EXPECT_FALSE(handle.has_entry("MOD.JSON"));
    EXPECT_FALSE(handle.has_entry("dir/"));
}

// Incompressible bytes: their Zstandard frame is as long as they are.
std::string noise(std::size_t size) {
    // A linear congruential generator with a fixed seed, so each run builds the same archive. The
    // arithmetic wraps at 32 bits, and the top byte is taken because the low bits of such a
    // generator repeat after short cycles. The first state is 1664525 + 1013904223 = 1015568748,
    // whose top byte is 60.
    std::string bytes(size, '\0');
    std::uint32_t state = 1;
    for (char& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

TEST_F(ModContainer, zip_entries_declaring_more_than_the_limit_read_as_not_found_with_the_reason) {
    // A Zstandard member may declare up to 32768 times its compressed size.
    const std::uint64_t declared = vantor::mods::max_mod_entry_size + 1;
    // The member has 536870913 / 32000 = 16777 bytes of noise. At 32768 times that, it could
    // declare up to 549748736 bytes, so the declared size passes the ratio check and the archive
    // opens. The refusal then comes from the entry limit when the member is read. With fewer bytes
    // or compressible ones, the archive could be rejected at opening, and the limit would go
    // untested.
    const fs::path path = write_packed_mod(
        "a.nvm", {ziptest::recording_size(Member{"mod_binary.bin", noise(declared / 32000), zip::method_zstd}, declared),
                  Member{"small.bin", "1234"}});
    ModOpenError error = FileError;
    ZipModFileHandle handle{path, error};
    ASSERT_EQ(error, Good) << handle.open_error();
    // Starts true, so the refusal must clear it.
    bool found = true;
    std::string reason;
    EXPECT_TRUE(handle.read_entry("mod_binary.bin", found, vantor::mods::max_mod_entry_size, &reason).empty());
    EXPECT_FALSE(found);
    EXPECT_EQ(reason, "\"mod_binary.bin\": 536870913 bytes, more than the 536870912 it may have");
    // The limit is inclusive: four bytes are refused under a limit of 3 and read under a limit of
    // 4. The earlier oversized member does not keep its neighbour from being read.
    EXPECT_TRUE(handle.read_entry("small.bin", found, 3).empty());
    EXPECT_FALSE(found);
    EXPECT_EQ(text_of(handle.read_entry("small.bin", found, 4)), "1234");
    EXPECT_TRUE(found);
}

// The manifest's limit at its edge, in both kinds of container: a manifest of exactly the limit
// opens its mod, one byte more is refused with the reason and the mod is not opened.
TEST_F(ModContainer, a_manifest_one_byte_past_its_limit_is_refused_in_a_folder_and_in_a_zip) {
    // JSON allows white space after the document, so the padded text still parses and only its
    // length changes. The size must be no less than the manifest's own length, because resize
    // would otherwise cut the JSON off.
    const auto padded = [](const std::string& id, std::uint64_t size) {
        std::string text = manifest(id).dump();
        text.resize(size, ' ');
        return text;
    };
    // Both kinds of container must give the very same text, so one expected string serves for the
    // folder and the archive.
    const std::string reason = "\"mod.json\": " + std::to_string(vantor::mods::max_manifest_size + 1) +
                               " bytes, more than the " + std::to_string(vantor::mods::max_manifest_size) +
                               " it may have";
    // Each of the four mods has its own id, so none can be turned away as a duplicate of another
    // and the size alone decides.
    write_folder_mod("folder_at", {{"mod.json", padded("folder_at", vantor::mods::max_manifest_size)}});
    const fs::path folder_past =
        write_folder_mod("folder_past", {{"mod.json", padded("folder_past", vantor::mods::max_manifest_size + 1)}});
    write_packed_mod("zip_at.nvm", {Member{"mod.json", padded("zip_at", vantor::mods::max_manifest_size)}});
    // Deflated, the run of spaces shrinks far below the limit. The refusal therefore shows that
    // the uncompressed size is what counts, not the bytes stored in the archive.
    const fs::path zip_past = write_packed_mod(
        "zip_past.nvm",
        {Member{"mod.json", padded("zip_past", vantor::mods::max_manifest_size + 1), zip::method_deflate}});

    ::testing::internal::CaptureStdout();
    // The scan carries on after a failure and returns one record for each mod it could not open.
    // The loop below accepts the two records in either order. What is printed meanwhile is
    // captured and dropped to keep the test output readable.
    const std::vector<vantor::mods::ModOpenFailure> failures = manager.scan_mods_folder(mods_folder());
    ::testing::internal::GetCapturedStdout();

    ASSERT_EQ(failures.size(), 2u);
    for (const auto& failure : failures) {
        EXPECT_TRUE(failure.path == folder_past || failure.path == zip_past) << failure.path;
        EXPECT_EQ(failure.error, FileError);
        EXPECT_EQ(failure.error_param, reason);
    }
    EXPECT_EQ(manager.opened_mods.size(), 2u);
}

// An empty file and a missing one both give no bytes, so found is what tells them apart. The same
// holds for a directory, which exists on disk but is not an entry.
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
    // The size limit applies to folders as it does to archives: four bytes do not fit a limit of
    // 3.
    EXPECT_TRUE(handle.read_entry("sub/data.bin", found, 3).empty());
    EXPECT_FALSE(found);
    EXPECT_TRUE(handle.has_entry("empty.bin"));
    EXPECT_FALSE(handle.has_entry("dir"));
    EXPECT_FALSE(handle.has_entry("missing"));
    // Names are UTF-8 whatever the system's code page.
    const std::string name = "textures/Ñandú-試験 🎮.bin";
    // Building the path from a u8string makes the library read the bytes as UTF-8 instead of the
    // narrow system encoding. The file is written after the handle was opened, so this also shows
    // that a folder handle looks at the disk on each request and keeps no listing from its
    // opening.
    folder.write_file(fs::path{"mods"} / "a" / fs::path{std::u8string{name.begin(), name.end()}}, "named");
    EXPECT_EQ(text_of(handle.read_entry(name, found)), "named");
    EXPECT_TRUE(found);
    EXPECT_TRUE(handle.has_entry(name));
    // The byte FF cannot occur in UTF-8, so this name has no valid conversion. The answer has to
    // be a plain false, not an exception.
    EXPECT_FALSE(handle.has_entry("textures/\xFF.bin"));

    // error still holds Good from the first handle, so the constructor must overwrite it. A
    // regular file exists but cannot serve as a mod folder.
    LooseModFileHandle file_handle{path / "empty.bin", error};
    EXPECT_EQ(error, NotAFileOrFolder);
}

// Each case names a container, the error it must give and the exact accompanying text. Faults in
// the structure of an archive give InvalidZip, while an entry that is too large or fails its
// checksum gives FileError with the entry's name.
TEST_F(ModContainer, opening_faults_of_the_container_with_their_reason) {
    const std::string good = manifest("a").dump();
    const std::string text_path = folder.write_file("mods/text.nvm", "not a zip").string();
    // The files are all created while this table is initialised, before the first one is opened.
    // Impossible sizes are caught from what the archive declares: a stored member must declare its
    // stored length, so 2 << 30 = 2147483648 is refused for a short manifest. The long manifest is
    // padded to 1048576 + 1 = 1048577 bytes, one past its limit. The last four cases show that
    // damage in a code image, patch or thumbnail fails the opening just as a damaged manifest
    // does.
    const struct {
        const char* name;
        fs::path path;
        ModOpenError error;
        std::string param;
    } cases[] = {
        {"missing path", mods_folder() / "nothing.nvm", DoesNotExist, ""},
        {"text file", text_path, InvalidZip, "not a zip archive: no end of central directory record"},
        {"empty file", folder.write_file("mods/empty.nvm", ""), InvalidZip,
         "not a zip archive: no end of central directory record"},
        {"manifest in capitals", write_packed_mod("caps.nvm", {Member{"MOD.JSON", good}}), NoManifest, ""},
        {"manifest in a sub-folder", write_packed_mod("sub.nvm", {Member{"a/mod.json", good}}), NoManifest, ""},
        {"folder without manifest", write_folder_mod("bare", {{"readme.txt", "hi"}}), NoManifest, ""},
        {"stored manifest declaring 2 GiB",
         write_packed_mod("huge.nvm", {ziptest::recording_size(Member{"mod.json", good}, std::uint64_t{2} << 30)}),
         InvalidZip, "damaged zip archive: \"mod.json\" is stored in " + std::to_string(good.size()) +
                         " bytes but declares 2147483648"},
        {"deflated manifest declaring 3 GiB",
         write_packed_mod("vast.nvm", {ziptest::recording_size(Member{"mod.json", good, zip::method_deflate},
                                                               std::uint64_t{3} << 30)}),
         InvalidZip, "damaged zip archive: \"mod.json\" declares 3221225472 bytes, more than deflate can give from its " +
                         std::to_string(ziptest::packed(Member{"mod.json", good, zip::method_deflate}).size()) +
                         " compressed bytes"},
        {"manifest above 1 MiB",
         write_packed_mod("long.nvm", {Member{"mod.json", good + std::string((1u << 20) - good.size() + 1, ' ')}}),
         FileError, "\"mod.json\": 1048577 bytes, more than the 1048576 it may have"},
        {"damaged manifest", write_packed_mod("bad.nvm", {ziptest::recording_crc(Member{"mod.json", good}, 7)}),
         FileError, "\"mod.json\": damaged zip entry: CRC-32 " + crc_text(good) + ", recorded 00000007"},
        {"damaged code image",
         write_packed_mod("code.nvm", {Member{"mod.json", good}, Member{"mod_syms.bin", "symbols"},
                                       ziptest::recording_crc(Member{"mod_binary.bin", "code", zip::method_zstd}, 7)}),
         FileError, "\"mod_binary.bin\": damaged zip entry: CRC-32 " + crc_text("code") + ", recorded 00000007"},
        {"damaged ROM patch",
         write_packed_mod("patch.nvm", {Member{"mod.json", good},
                                        ziptest::recording_crc(Member{"patch.bps", "BPS1", zip::method_deflate}, 7)}),
         FileError, "\"patch.bps\": damaged zip entry: CRC-32 " + crc_text("BPS1") + ", recorded 00000007"},
        {"damaged thumbnail",
         write_packed_mod("thumb.nvm", {Member{"mod.json", good}, ziptest::recording_crc(Member{"thumb.png", "png"}, 7)}),
         FileError, "\"thumb.png\": damaged zip entry: CRC-32 " + crc_text("png") + ", recorded 00000007"},
    };
    for (const auto& c : cases) {
        // Cases that expect an empty text prove that open clears what a previous call left in the
        // parameter.
        std::string param = "left over";
        EXPECT_EQ(open(c.path, param), c.error) << c.name;
        EXPECT_EQ(param, c.param) << c.name;
        // The archives share the id "a", and an id can stay taken after its mod failed. Without
        // this, a later case could report DuplicateMod in place of its own error.
        manager.opened_mod_ids.clear();
    }
    EXPECT_TRUE(manager.opened_mods.empty());

    // A device is neither a regular file nor a directory. The check skips systems that have no
    // such path.
    if (fs::exists("/dev/null")) {
        std::string param;
        EXPECT_EQ(open("/dev/null", param), NotAFileOrFolder);
    }
}

TEST_F(ModContainer, opening_a_packed_mod_adds_it_with_its_content_types_and_thumbnail) {
    nlohmann::json document = manifest("a");
    // The nested braces make "options" an array holding one object. With one pair of braces fewer,
    // the JSON library would build the object itself and the schema would have no list of options.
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
    // Both thumbnails are in the archive, and the DDS one is preferred over the PNG.
    EXPECT_EQ(text_of(mod.thumbnail), "DDS");
    EXPECT_EQ(mod.content_types, std::vector<std::size_t>{manager.rom_patch_content_type});
    // A ROM patch cannot be switched while a game runs, so holding one makes the whole mod fixed.
    EXPECT_FALSE(mod.runtime_toggleable);
    EXPECT_EQ(mod.game_indices, std::vector<std::uint64_t>{0});
    EXPECT_EQ(mod.config.id(), "a");
    EXPECT_EQ(mod.config.mod_version(), "1.2.3");
    EXPECT_TRUE(mod.config.has_option("fast"));

    EXPECT_EQ(manager.opened_mod_indices.at("a"), 0u);
    // The key is the file name in the platform's native path string, without the folder, and the
    // value is the index into opened_mods.
    EXPECT_EQ(manager.opened_mod_file_names.at(fs::path{"a.nvm"}.native()), 0u);
    EXPECT_EQ(manager.mod_order, std::vector<std::size_t>{0});
    // Opening appends the mod to the order but does not fill the table of positions.
    EXPECT_TRUE(manager.mod_positions.empty());
}

TEST_F(ModContainer, a_folder_mod_probes_only_the_content_types_asked_for) {
    const fs::path path = write_folder_mod(
        "f", {{"mod.json", manifest("f").dump()}, {"mod_syms.bin", "syms"}, {"patch.bps", "p"}, {"thumb.png", "PNG"}});
    std::string param;
    // The folder also holds a ROM patch, but an explicit list restricts the probing to the symbol
    // file. The thumbnail is read regardless of that list.
    ASSERT_EQ(open(path, param, {manager.symbol_file_content_type}), Good);
    ASSERT_EQ(manager.opened_mods.size(), 1u);
    EXPECT_EQ(manager.opened_mods[0].content_types, std::vector<std::size_t>{manager.symbol_file_content_type});
    EXPECT_EQ(text_of(manager.opened_mods[0].thumbnail), "PNG");

    const fs::path plain = write_folder_mod("g", {{"mod.json", manifest("g").dump()}});
    ASSERT_EQ(open(plain, param), Good);
    ASSERT_EQ(manager.opened_mods.size(), 2u);
    // A mod with a manifest alone matches no content type. Nothing in it then prevents switching,
    // so it counts as toggleable at run time.
    EXPECT_TRUE(manager.opened_mods[1].content_types.empty());
    EXPECT_TRUE(manager.opened_mods[1].runtime_toggleable);
    EXPECT_TRUE(manager.opened_mods[1].thumbnail.empty());
}

TEST_F(ModContainer, an_id_stays_taken_after_its_mod_failed_the_game_check) {
    // The fixture's own game has index 0, so this one gets index 1, which the last check relies
    // on.
    manager.add_game("other");
    const fs::path wrong = write_folder_mod("w", {{"mod.json", manifest("x", "unknown game").dump()}});
    const fs::path right = write_folder_mod("r", {{"mod.json", manifest("x").dump()}});
    const fs::path second_game = write_folder_mod("s", {{"mod.json", manifest("y", "other").dump()}});

    std::string param;
    EXPECT_EQ(open(wrong, param), WrongGame);
    EXPECT_EQ(param, "unknown game");
    // The id "x" was recorded before the game check refused the first mod. A second mod with that
    // id is therefore a duplicate although nothing was opened under it.
    EXPECT_EQ(open(right, param), DuplicateMod);
    EXPECT_EQ(param, "x");
    ASSERT_EQ(open(second_game, param), Good);
    ASSERT_EQ(manager.opened_mods.size(), 1u);
    EXPECT_EQ(manager.opened_mods[0].game_indices, std::vector<std::uint64_t>{1});
}

TEST_F(ModContainer, manifest_faults_are_passed_on) {
    nlohmann::json document = manifest("a");
    // A version needs three numbers. The offending text comes back as the parameter, so the
    // message can quote it.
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
    // Just the last extension is dropped: "textures.hd.pak" becomes "textures.hd", which serves as
    // both id and display name.
    EXPECT_EQ(made.mod_id, "textures.hd");
    EXPECT_EQ(made.display_name, "textures.hd");
    EXPECT_EQ(made.authors, std::vector<std::string>{"Unknown"});
    EXPECT_EQ(made.version, vantor::Version{});
    // With no manifest to name a game, the mod gets each registered one, in the order of
    // registration, and the indices follow that order.
    EXPECT_EQ(made.game_ids, (std::vector<std::string>{"velorix", "other"}));
    EXPECT_EQ(manager.opened_mods[0].game_indices, (std::vector<std::uint64_t>{0, 1}));
}

TEST_F(ModContainer, a_mod_in_memory_has_no_path) {
    const std::vector<std::uint8_t> archive = ziptest::write_archive({Member{"mod.json", manifest("m").dump()}});
    std::string param;
    ASSERT_EQ(manager.open_mod_from_memory(archive, param, {}, true), Good);
    ASSERT_EQ(manager.opened_mods.size(), 1u);
    EXPECT_TRUE(manager.opened_mods[0].manifest.root_path.empty());

    // Three bytes cannot hold the end record, which takes at least 22, so the search for it fails.
    // The error and text are those of a broken file on disk.
    const std::vector<std::uint8_t> junk{1, 2, 3};
    EXPECT_EQ(manager.open_mod_from_memory(junk, param, {}, true), InvalidZip);
    EXPECT_EQ(param, "not a zip archive: no end of central directory record");
}

TEST_F(ModContainer, stored_configuration_values_are_loaded_only_from_the_mods_own_file) {
    nlohmann::json document = manifest("a");
    document["config_schema"] = {{"options", {{{"id", "on"}, {"name", "On"}, {"type", "Bool"}}}}};
    // The three files differ in one respect each: the first is valid, the second names another mod
    // than its file name does, and the third stores a list where an object of values belongs.
    folder.write_file("mod_config/a.json", R"({"mod_id": "a", "storage": {"on": true}})");
    folder.write_file("mod_config/b.json", R"({"mod_id": "other", "storage": {"on": true}})");
    folder.write_file("mod_config/c.json", R"({"mod_id": "c", "storage": [true]})");

    std::string param;
    for (const char* id : {"a", "b", "c"}) {
        // The schema stays the same and the id alone changes, which selects the stored file to
        // look at.
        document["id"] = id;
        ASSERT_EQ(open(write_folder_mod(id, {{"mod.json", document.dump()}}), param), Good) << id;
    }
    ASSERT_EQ(manager.opened_mods.size(), 3u);
    EXPECT_EQ(manager.opened_mods[0].config.get_option_value("on"), vantor::config::ConfigValue{true});
    // A refused file does not fail the opening; the option falls back to false, the value a Bool
    // has here without a stored one.
    EXPECT_EQ(manager.opened_mods[1].config.get_option_value("on"), vantor::config::ConfigValue{false});
    EXPECT_EQ(manager.opened_mods[2].config.get_option_value("on"), vantor::config::ConfigValue{false});
}

}  // namespace
