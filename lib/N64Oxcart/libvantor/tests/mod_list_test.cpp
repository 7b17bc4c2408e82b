// The mod list file "mods.json": its text, its lenient reader with the backup, and the load order
// and enabled mods it gives the opened mods.

#include "vantor/mods/mod_list.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "mod_fixture.h"
#include "testsupport/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using mod_test::manifest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;
using vantor::mods::IdSet;
using vantor::mods::read_mod_list;

// The text is compared byte for byte, so indentation, key order and the missing final line break
// are all fixed by this test. The accented letter must come out as its two raw UTF-8 bytes, not as
// a JSON escape.
TEST(ModListFile, is_written_as_three_members_in_key_order_with_no_final_line_break) {
    const testsupport::TempDir folder;
    const fs::path path = folder / "mods.json";
    // The set is given as b, a and is written sorted as a, b. The order is a sequence with a
    // meaning, so b, a, c is written just as it is passed in.
    ASSERT_TRUE(vantor::mods::write_mod_list(path, "Grand Prix \xC3\xA9", IdSet{"b", "a"}, {"b", "a", "c"}));
    EXPECT_EQ(testsupport::read_file(path),
              "{\n"
              "    \"enabled_mods\": [\n"
              "        \"a\",\n"
              "        \"b\"\n"
              "    ],\n"
              "    \"latest_game_mode\": \"Grand Prix \xC3\xA9\",\n"
              "    \"mod_order\": [\n"
              "        \"b\",\n"
              "        \"a\",\n"
              "        \"c\"\n"
              "    ]\n"
              "}");

    // Writing over an existing file is what makes the backup: the text of the first write has to
    // turn up in mods.json.bak. Empty lists are written as [] on one line.
    ASSERT_TRUE(vantor::mods::write_mod_list(path, "", {}, {}));
    EXPECT_EQ(testsupport::read_file(path),
              "{\n    \"enabled_mods\": [],\n    \"latest_game_mode\": \"\",\n    \"mod_order\": []\n}");
    // The previous contents are the backup.
    EXPECT_THAT(testsupport::read_file(folder / "mods.json.bak"), HasSubstr("Grand Prix"));
}

// Each row starts from outputs that already hold values, so the table shows three different
// treatments: enabled ids are added to the set, the order is replaced, and the game mode is
// overwritten only when its member is present.
TEST(ModListFile, is_read_leniently_and_from_its_backup_when_it_does_not_parse) {
    // These values differ from the starting ones "before" and "kept", so the outputs alone tell
    // whether the backup was read.
    const std::string good = R"({"enabled_mods": ["b"], "latest_game_mode": "backup", "mod_order": ["b", "a"]})";
    struct Case {
        const char* what;
        // nullopt means the file is not created at all, while "" creates an empty file. An empty
        // file counts as one that does not parse and leads to the backup.
        std::optional<std::string> file;
        std::optional<std::string> backup;
        // True when one of the copies parsed, even if nothing could be taken from it: "[1, 2]"
        // gives true with all three outputs unchanged.
        bool read;
        // The whole set after the read, compared without regard to order. One id that is no string
        // rejects the whole list: ["a", 1] adds nothing, not even a.
        std::vector<std::string> enabled;
        // The whole order after the read. A bad element empties it, as ["a", null] gives {}, but a
        // member that is no array leaves the old order in place.
        std::vector<std::string> order;
        // A member of the wrong type gives an empty string, whereas a missing member leaves
        // "before".
        std::string game_mode;
    };
    const Case cases[] = {
        {"neither copy", std::nullopt, std::nullopt, false, {"kept"}, {"kept"}, "before"},
        {"only the backup", std::nullopt, good, true, {"kept", "b"}, {"b", "a"}, "backup"},
        {"an empty file", "", good, true, {"kept", "b"}, {"b", "a"}, "backup"},
        {"a corrupt file", R"({"enabled_mods": [)", good, true, {"kept", "b"}, {"b", "a"}, "backup"},
        {"both broken", "{", "[", false, {"kept"}, {"kept"}, "before"},
        {"an array, with the backup not looked at", "[1, 2]", good, true, {"kept"}, {"kept"}, "before"},
        {"a number as game mode", R"({"latest_game_mode": 3})", std::nullopt, true, {"kept"}, {"kept"}, ""},
        {"no members", "{}", std::nullopt, true, {"kept"}, {"kept"}, "before"},
        {"an enabled id that is no string",
         R"({"enabled_mods": ["a", 1], "mod_order": ["a"]})",
         std::nullopt,
         true,
         {"kept"},
         {"a"},
         "before"},
        {"an order id that is no string",
         R"({"enabled_mods": ["a"], "mod_order": ["a", null]})",
         std::nullopt,
         true,
         {"kept", "a"},
         {},
         "before"},
        {"an order that is no array",
         R"({"mod_order": "a", "extra": 1})",
         std::nullopt,
         true,
         {"kept"},
         {"kept"},
         "before"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each row, since a mods.json or backup left by the row before would
        // change what is read.
        const testsupport::TempDir folder;
        if (c.file) {
            folder.write_file("mods.json", *c.file);
        }
        if (c.backup) {
            folder.write_file("mods.json.bak", *c.backup);
        }
        std::string game_mode = "before";
        IdSet enabled{"kept"};
        std::vector<std::string> order{"kept"};
        ::testing::internal::CaptureStderr();
        // The captured log is dropped here; the two tests below check its wording.
        EXPECT_EQ(read_mod_list(folder / "mods.json", game_mode, enabled, order), c.read);
        ::testing::internal::GetCapturedStderr();
        EXPECT_THAT(enabled, ::testing::UnorderedElementsAreArray(c.enabled));
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(game_mode, c.game_mode);
    }
}

// One read passes through both copies: mods.json does not parse, the backup does, and then a
// member of the backup has the wrong type. Each of the three steps must leave its own message, and
// the result is still true because the backup parsed.
TEST(ModListFile, says_which_copy_it_read_and_keeps_a_broken_file_aside) {
    const testsupport::TempDir folder;
    folder.write_file("mods.json", "{broken");
    folder.write_file("mods.json.bak", R"({"enabled_mods": "all"})");
    std::string game_mode;
    IdSet enabled;
    std::vector<std::string> order;
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(read_mod_list(folder / "mods.json", game_mode, enabled, order));
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(log, HasSubstr("is not valid JSON"));
    EXPECT_THAT(log, HasSubstr("read mods.json.bak instead"));
    EXPECT_THAT(log, HasSubstr("\"enabled_mods\" is not an array of strings"));
    // The unreadable text has to be found under this name, so that a later write of mods.json does
    // not lose what the player had in it.
    EXPECT_EQ(testsupport::read_file(folder / "mods.json.broken1"), "{broken");
}

// Nothing is read from it, as before, but the log says so: a list that holds null enables no mod.
TEST(ModListFile, a_top_level_that_is_no_object_reads_nothing_with_one_line_naming_its_kind) {
    // All four texts are valid JSON, which is why the read returns true and nothing is said about
    // a parse failure. The second string of a pair is the kind as the log names it.
    for (const auto& [text, kind] : std::vector<std::pair<std::string, std::string>>{
             {"null", "null"}, {"[1, 2]", "array"}, {"3", "number"}, {"\"mods\"", "string"}}) {
        SCOPED_TRACE(text);
        const testsupport::TempDir folder;
        folder.write_file("mods.json", text);
        std::string game_mode = "before";
        IdSet enabled;
        std::vector<std::string> order;
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(read_mod_list(folder / "mods.json", game_mode, enabled, order));
        const std::string log = ::testing::internal::GetCapturedStderr();
        // Equality instead of a substring search proves that this is the sole line logged, with no
        // further complaint about the members.
        EXPECT_EQ(log, "[mods] " + (folder / "mods.json").string() + " holds " + kind +
                           ", not a JSON object; no mod list is read from it\n");
        EXPECT_TRUE(enabled.empty());
        EXPECT_EQ(game_mode, "before");
    }
}

// A caller must not take false to mean that the output is unchanged. A value that is no array
// leaves it alone, but an array with a bad element leaves it empty.
TEST(ModListStringArrays, are_read_all_or_nothing) {
    std::vector<std::string> out{"old"};
    EXPECT_FALSE(vantor::mods::read_string_array(nlohmann::json("a"), out));
    EXPECT_EQ(out, std::vector<std::string>{"old"});
    // The braces build a JSON array, because the library makes an object only when every element
    // is itself a pair that starts with a string. The "a" read before the 2 must not stay in the
    // output.
    EXPECT_FALSE(vantor::mods::read_string_array(nlohmann::json{"a", 2}, out));
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(vantor::mods::read_string_array(nlohmann::json{"x", "y"}, out));
    EXPECT_EQ(out, (std::vector<std::string>{"x", "y"}));
    // An empty array is a success that clears the output, so the return value is what tells it
    // apart from the failure above.
    EXPECT_TRUE(vantor::mods::read_string_array(nlohmann::json::array(), out));
    EXPECT_TRUE(out.empty());
}

// The tests open the mods first and then write and apply mods.json, since the file only orders and
// enables mods that are already open.
class ModListApplied : public mod_test::ModFolderTest {
protected:
    // Mods a, b and c, opened in that order; only those named are enabled by default.
    void open_abc(const std::vector<std::string>& by_default = {}) {
        // The opening order is the scan order, which is the load order as long as no file says
        // otherwise.
        for (const char* id : {"a", "b", "c"}) {
            nlohmann::json document = manifest(id);
            document["enabled_by_default"] = std::ranges::find(by_default, id) != by_default.end();
            // b needs c, so enabling b also puts c into the automatically enabled mods, whatever
            // c's own default is.
            if (std::string{id} == "b") {
                document["dependencies"] = {"c"};
            }
            add_manifest_mod(document);
        }
    }

    // Can be called again within a test: the file is overwritten and applied to the same opened
    // mods.
    void apply(const std::string& file) {
        folder.write_file("mods.json", file);
        manager.apply_mod_list();
    }
};

TEST_F(ModListApplied, without_a_file_keeps_the_scan_order_and_enables_the_mods_enabled_by_default) {
    open_abc({"b"});
    manager.latest_game_mode = "kept";
    manager.apply_mod_list();
    EXPECT_THAT(load_order(), ElementsAre("a", "b", "c"));
    // Indexed by the opened mod and giving its place in the load order. Here both orders are the
    // same, so the direction of the mapping only shows in the next test.
    EXPECT_EQ(manager.mod_positions, (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_THAT(manager.enabled_mods, UnorderedElementsAre("b"));
    EXPECT_THAT(manager.auto_enabled_mods, UnorderedElementsAre("c"));
    EXPECT_EQ(manager.latest_game_mode, "kept");
}

// The id "gone" belongs to no opened mod and is skipped without leaving a hole: b is unlisted and
// takes place 0, then c gets 1 and a gets 2.
TEST_F(ModListApplied, puts_unlisted_mods_first_and_follows_the_file_for_the_rest) {
    open_abc();
    apply(R"({"mod_order": ["c", "gone", "a"], "latest_game_mode": "Time Trial"})");
    EXPECT_THAT(load_order(), ElementsAre("b", "c", "a"));
    // Read by opened mod: a is at 2, b at 0 and c at 1. The inverse list, from place to mod, would
    // be 1, 2, 0.
    EXPECT_EQ(manager.mod_positions, (std::vector<std::size_t>{2, 0, 1}));
    EXPECT_EQ(manager.latest_game_mode, "Time Trial");

    apply(R"({"mod_order": ["c", "b", "a"]})");
    EXPECT_THAT(load_order(), ElementsAre("c", "b", "a"));
    // A mod listed twice takes its last place.
    apply(R"({"mod_order": ["a", "b", "c", "a"]})");
    EXPECT_THAT(load_order(), ElementsAre("b", "c", "a"));
}

// A mod counts as known when "mod_order" names it. That is how a mod the player disabled stays off
// although its manifest enables it by default.
TEST_F(ModListApplied, enables_the_listed_mods_and_only_the_new_ones_by_default) {
    open_abc({"a", "c"});
    // a is known and was disabled; c is new.
    apply(R"({"enabled_mods": ["b", "gone"], "mod_order": ["a", "b"]})");
    EXPECT_THAT(manager.enabled_mods, UnorderedElementsAre("b", "c"));
    // c is in both sets, enabled by its own default and also needed by b.
    EXPECT_THAT(manager.auto_enabled_mods, UnorderedElementsAre("c"));

    // What the save thread then writes lists only opened mods.
    manager.enable_mod("a", false, true);
    // Moves the test clock past the quiet time that a save waits for after a change. The file is
    // read straight afterwards, so the write has to be finished by the time this returns.
    clock.advance(vantor::mods::mod_save_quiet_time);
    const nlohmann::json written = nlohmann::json::parse(testsupport::read_file(folder / "mods.json"));
    EXPECT_EQ(written["enabled_mods"], (nlohmann::json{"b", "c"}));
    // c comes first because the applied file did not list it; a and b follow in the order of that
    // file.
    EXPECT_EQ(written["mod_order"], (nlohmann::json{"c", "a", "b"}));
}

}  // namespace
