// Moving mods in the load order, the queries of the menus and the mod exports on the program's
// manager, and the checks of code versions and stored ROMs.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "file_faults.h"
#include "mod_fixture.h"
#include "testsupport/temp_dir.h"
#include "vantor/mods.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using mod_test::manifest;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using vantor::config::ConfigValue;
namespace mods = vantor::mods;

using ModOrder = mod_test::ModFolderTest;

TEST_F(ModOrder, a_move_puts_the_mod_before_the_one_at_its_new_place) {
    // Each case starts from p, q, r, s. The position counts in the list without the moved mod:
    // taking p out leaves q, r, s, so place 2 is before s and gives q, r, p, s. A position past
    // the end, such as 10, puts the mod last.
    const struct {
        const char* mod;
        std::uint64_t position;
        std::vector<std::string> order;
    } cases[] = {
        {"p", 2, {"q", "r", "p", "s"}}, {"s", 1, {"p", "s", "q", "r"}}, {"p", 10, {"q", "r", "s", "p"}},
        {"q", 1, {"p", "q", "r", "s"}}, {"s", 0, {"s", "p", "q", "r"}},
    };
    for (const char* id : {"p", "q", "r", "s"}) {
        add_mod(id);
    }
    manager.apply_mod_list();
    for (const auto& c : cases) {
        manager.set_mod_position(mod_test::game, c.mod, c.position);
        EXPECT_THAT(load_order(), ElementsAreArray(c.order)) << c.mod << " to " << c.position;
        for (std::size_t position = 0; position < manager.mod_order.size(); ++position) {
            EXPECT_EQ(manager.get_mod_position(manager.mod_order[position]), position);
        }
        // Restores the first order for the next case: with p, q and r at places 0, 1 and 2, s is
        // left last.
        manager.set_mod_position("", "p", 0);
        manager.set_mod_position("", "q", 1);
        manager.set_mod_position("", "r", 2);
    }
}

// Outlives the test, so it is cleared after the mods are applied; only calls caused by the moves
// are then counted.
std::vector<std::string> reordered;
void record_reorder(mods::ModManager&) { reordered.push_back("reordered"); }

TEST_F(ModOrder, counts_only_the_mods_of_the_game_and_asks_for_a_save) {
    manager.add_game("other");
    manager.content_types.push_back({"hooked.bin", true, nullptr, nullptr, record_reorder});
    add_mod("p");
    add_manifest_mod(manifest("x", "other"));
    add_mod("q");
    add_manifest_mod(manifest("y", "other"), {{"hooked.bin", ""}});
    add_mod("r");
    manager.apply_mod_list();
    reordered.clear();

    // Among p, q and r, place 1 is q's; x and y keep their places.
    manager.set_mod_position(mod_test::game, "r", 1);
    // The order was p, x, q, y, r. Taken out and put in just before q, r pushes y from the fourth
    // place to the fifth.
    EXPECT_THAT(load_order(), ElementsAre("p", "x", "r", "q", "y"));
    manager.set_mod_position("unknown game", "p", 0);
    // A game with no mods offers no place to count to, so p goes to the end of the whole list.
    EXPECT_THAT(load_order(), ElementsAre("x", "r", "q", "y", "p"));
    // Both moves shifted y, the one mod with hooked.bin, but neither was a move of y itself.
    // Moving y below does bring the callback.
    EXPECT_TRUE(reordered.empty());
    manager.set_mod_position("other", "y", 0);
    EXPECT_THAT(load_order(), ElementsAre("y", "x", "r", "q", "p"));
    EXPECT_EQ(reordered.size(), 1u);

    manager.set_mod_position("", "nobody", 0);
    // Moving the fixture's clock on by 1000 ms is enough for the order to be in mods.json. The
    // unknown mod above has left that order unchanged.
    clock.advance(1000ms);
    const nlohmann::json written = nlohmann::json::parse(testsupport::read_file(folder / "mods.json"));
    EXPECT_EQ(written["mod_order"], (nlohmann::json{"y", "x", "r", "q", "p"}));
}

// The program's manager, over mods a (custom game mode, needs b), b (custom game mode), c (for
// another game) and d (a packed mod with a thumbnail and an option), opened in that order.
class ModQueries : public ::testing::Test {
protected:
    void SetUp() override {
        vantor::set_app_folder(folder.path());
        {
            // Direct use of the manager takes the mutex. The block gives it back before the mods
            // functions below, which are called without it.
            std::lock_guard lock{mods::mod_mutex()};
            mods::manager().add_game(mod_test::game);
            mods::manager().add_game("other");
        }
        mods::init_mod_system();
        nlohmann::json a = manifest("a");
        a["custom_gamemode"] = true;
        a["dependencies"] = {"b:1.2.0"};
        a["optional_dependencies"] = {"e"};
        // a and b start disabled, so b can come on by itself only through a, which depends on it.
        a["enabled_by_default"] = false;
        nlohmann::json b = manifest("b");
        b["custom_gamemode"] = true;
        b["enabled_by_default"] = false;
        nlohmann::json d = manifest("d");
        d["config_schema"] = {{"options", {{{"id", "laps"}, {"name", "Laps"}, {"type", "Number"}}}}};
        folder.write_file("mods/a/mod.json", a.dump());
        folder.write_file("mods/b/mod.json", b.dump());
        folder.write_file("mods/c/mod.json", manifest("c", "other").dump());
        folder.write_file("mods/d.nvm",
                          ziptest::as_text(ziptest::write_archive(
                              {ziptest::Member{"mod.json", d.dump()}, ziptest::Member{"thumb.png", "png"}})));
        // The mod list fixes the order whatever the folder's listing order.
        folder.write_file("mods.json", R"({"mod_order": ["a", "b", "c", "d"], "enabled_mods": ["d"]})");
        ::testing::internal::CaptureStdout();
        ASSERT_TRUE(mods::refresh_mods());
        ::testing::internal::GetCapturedStdout();
    }
    // The manager belongs to the whole program and outlives the fixture, so its mods are closed
    // before the next test. The temporary folder is a member and is removed only after this.
    void TearDown() override { mod_test::close_program_mods(); }

    static std::size_t index_of(const std::string& id) {
        std::lock_guard lock{mods::mod_mutex()};
        // Gives the place in the opened mods, which a move in the load order does not change. An
        // unknown id makes at() throw.
        return mods::manager().opened_mod_indices.at(id);
    }
    static void load(const std::string& id) {
        // index_of takes the mutex itself, so it is called before the lock below; one thread must
        // not take it twice. The mod is only entered as loaded, without going through a real load.
        const std::size_t index = index_of(id);
        std::lock_guard lock{mods::mod_mutex()};
        mods::manager().loaded_mod_indices.insert_or_assign(id, index);
    }

    testsupport::TempDir folder;
};

TEST_F(ModQueries, by_id_give_copies_of_the_opened_mods_and_empty_results_for_unknown_ids) {
    EXPECT_EQ(mods::get_mod_index("c"), 2);
    EXPECT_EQ(mods::get_mod_index("nobody"), -1);
    EXPECT_EQ(mods::get_mod_path("d"), folder / "mods/d.nvm");
    EXPECT_TRUE(mods::get_mod_path("nobody").empty());
    EXPECT_EQ(mods::find_mod_id_by_path("d.nvm"), "d");
    EXPECT_EQ(mods::find_mod_id_by_path("D.nvm"), "");
    EXPECT_EQ(mods::get_mod_thumbnail("d"), (std::vector<std::uint8_t>{'p', 'n', 'g'}));
    EXPECT_TRUE(mods::get_mod_thumbnail("nobody").empty());
    EXPECT_EQ(mods::get_mod_config_schema("d").options.size(), 1u);
    EXPECT_TRUE(mods::get_mod_config_schema("nobody").options.empty());
    ASSERT_NE(mods::get_mod_config("d"), nullptr);
    EXPECT_TRUE(mods::get_mod_config("d")->has_option("laps"));
    EXPECT_EQ(mods::get_mod_config("nobody"), nullptr);
    ASSERT_TRUE(mods::get_mod_details_by_id("a"));
    EXPECT_EQ(mods::get_mod_details_by_id("a")->dependencies.size(), 2u);
    EXPECT_FALSE(mods::get_mod_details_by_id("nobody"));
    EXPECT_TRUE(mods::is_mod_enabled("d"));
    // d is enabled by the list in its own right; auto-enabled is kept for mods that another one
    // brings in.
    EXPECT_FALSE(mods::is_mod_auto_enabled("d"));
}

TEST_F(ModQueries, list_the_mods_of_a_game_in_load_order_and_count_its_game_modes) {
    const auto ids = [](const std::vector<mods::ModDetails>& details) {
        std::vector<std::string> out;
        for (const mods::ModDetails& mod : details) {
            out.push_back(mod.mod_id);
        }
        return out;
    };
    mods::set_mod_position("", "d", 0);
    EXPECT_THAT(ids(mods::get_mod_details("")), ElementsAre("d", "a", "b", "c"));
    EXPECT_THAT(ids(mods::get_mod_details(mod_test::game)), ElementsAre("d", "a", "b"));
    EXPECT_THAT(ids(mods::get_mod_details("other")), ElementsAre("c"));
    EXPECT_TRUE(mods::get_mod_details("unknown").empty());

    // With true, disabled mods count as well, which gives a and b. With false only enabled ones
    // count, and neither is enabled yet.
    EXPECT_EQ(mods::count_custom_gamemode_mods(mod_test::game, true), 2);
    EXPECT_EQ(mods::count_custom_gamemode_mods(mod_test::game, false), 0);
    mods::set_mod_enabled("a", true);
    EXPECT_TRUE(mods::is_mod_auto_enabled("b"));
    // b counts as auto-enabled.
    EXPECT_EQ(mods::count_custom_gamemode_mods("", false), 2);
    EXPECT_EQ(mods::count_custom_gamemode_mods("other", true), 0);
    // Disabling a also releases b, which was on only for its sake, so the count falls from 2 to 0.
    mods::set_mod_enabled("a", false);
    EXPECT_EQ(mods::count_custom_gamemode_mods(mod_test::game, false), 0);
}

TEST_F(ModQueries, by_index_give_what_the_mod_exports_ask_for) {
    const std::size_t a = index_of("a");
    const std::size_t d = index_of("d");
    EXPECT_EQ(mods::get_mod_id(a), "a");
    EXPECT_EQ(mods::get_mod_display_name(a), "Mod a");
    EXPECT_EQ(mods::get_mod_version(a), (vantor::Version{1, 2, 3, ""}));
    EXPECT_EQ(mods::get_mod_file_path(a), folder / "mods/a");
    EXPECT_EQ(mods::get_mod_config_value(d, "laps"), ConfigValue{0.0});
    EXPECT_EQ(mods::get_mod_config_value(d, "nothing"), ConfigValue{});
    EXPECT_EQ(mods::get_mod_config_value(4, "laps"), ConfigValue{}) << "one past the opened mods";
}

TEST_F(ModQueries, a_dependency_is_met_when_it_is_declared_and_loaded_in_a_version_high_enough) {
    const std::size_t a = index_of("a");
    EXPECT_EQ(mods::is_dependency_met(a, "b"), mods::dependency_not_loaded);
    // An optional dependency counts as declared, so e, which is not even installed, is reported as
    // not loaded.
    EXPECT_EQ(mods::is_dependency_met(a, "e"), mods::dependency_not_loaded);
    load("c");
    EXPECT_EQ(mods::is_dependency_met(a, "c"), mods::dependency_not_declared);

    // a asks for b 1.2.0. The numbers are compared from the left, so 1.1.9 is too old despite its
    // higher patch number, and 2.0.0 is high enough. The suffix does not lower a version:
    // 1.2.0-beta still meets 1.2.0. Status 3 stands for a version too low.
    const struct {
        const char* loaded;
        std::int32_t status;
    } cases[] = {{"1.2.3", 0}, {"1.2.0-beta", 0}, {"1.1.9", 3}, {"0.9.0", 3}, {"2.0.0", 0}};
    const std::size_t b = index_of("b");
    load("b");
    for (const auto& c : cases) {
        {
            std::lock_guard lock{mods::mod_mutex()};
            ASSERT_TRUE(vantor::Version::from_string(c.loaded, mods::manager().opened_mods[b].manifest.version));
        }
        EXPECT_EQ(mods::is_dependency_met(a, "b"), c.status) << c.loaded;
    }
}

TEST(ModCodeVersions, only_version_1_is_accepted) {
    // -1 has a code of its own and gives no text. Other refused versions are written out as
    // unsigned 32-bit numbers, so -2 becomes 4294967296 - 2 = 4294967294.
    const struct {
        std::int32_t version;
        std::int32_t code;
        const char* text;
    } cases[] = {{1, 0, ""}, {-1, 22, ""}, {2, 23, "2"}, {0, 23, "0"}, {-2, 23, "4294967294"}};
    for (const auto& c : cases) {
        std::string text;
        EXPECT_EQ(mods::check_api_version(c.version, text), c.code) << c.version;
        EXPECT_EQ(text, c.text) << c.version;
    }
}

TEST(StoredRoms, are_checked_by_their_xxh3_digest) {
    // An empty image has a digest like any other and is not refused for being empty. One digit off
    // is a mismatch, and so is a single zero byte against the digest of no bytes.
    EXPECT_TRUE(mods::rom_digest_matches({}, 0x2D06800538D394C2));
    EXPECT_FALSE(mods::rom_digest_matches({}, 0x2D06800538D394C3));
    const std::vector<std::uint8_t> one{0};
    EXPECT_FALSE(mods::rom_digest_matches(one, 0x2D06800538D394C2));
}

TEST(StoredRoms, are_written_whole_or_not_at_all) {
    const testsupport::TempDir folder;
    const fs::path path = folder / "rom.z64";
    const std::vector<std::uint8_t> first(100'000, 1);
    ASSERT_TRUE(mods::write_file_bytes(path, first));
    EXPECT_EQ(testsupport::read_file(path), std::string(100'000, '\x01'));

    // A full disk fails the write; the old image stays.
    for (const vantor::FileStep failing : {vantor::FileStep::write, vantor::FileStep::sync}) {
        vantor::set_file_fault([failing](vantor::FileStep step) { return step == failing; });
        // The ten bytes of 2 differ from the old image in length and content, so a partial write
        // would show. A failed sync comes after the data is written, so the old file must not have
        // been replaced by then.
        EXPECT_FALSE(mods::write_file_bytes(path, std::vector<std::uint8_t>(10, 2)));
        // The fault hook is shared by the whole program and stays until it is cleared.
        vantor::set_file_fault({});
        EXPECT_EQ(testsupport::read_file(path), std::string(100'000, '\x01'));
    }
    EXPECT_FALSE(fs::exists(folder / "rom.z64.bak"));
    // A missing folder is not created; the write fails.
    EXPECT_FALSE(mods::write_file_bytes(folder / "missing/rom.z64", first));
}

}  // namespace
