// The mod manager: its registries and games, scanning the "mods" folder, closing, the checks at
// the start of loading, and the program's one manager behind the free functions.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "mod_fixture.h"
#include "testsupport/links.h"
#include "testsupport/permissions.h"
#include "vantor/mods.h"
#include "vantor/runtime.h"

namespace {

namespace fs = std::filesystem;
using mod_test::manifest;
using mod_test::ModFolderTest;
using ::testing::HasSubstr;
using vantor::mods::ModManager;
using vantor::mods::ModOpenError;
using ziptest::Member;

TEST(ModManagerRegistries, hold_the_three_content_types_and_the_packed_mod_extension) {
    ModManager manager;
    // This must be an ASSERT: the lines below index the container with the manager's own content
    // type numbers, and with fewer entries they would read past its end.
    ASSERT_EQ(manager.content_types.size(), 3u);
    EXPECT_EQ(manager.content_types[manager.symbol_file_content_type].name, "mod_syms.bin");
    EXPECT_EQ(manager.content_types[manager.rom_patch_content_type].name, "patch.bps");
    EXPECT_EQ(manager.content_types[manager.texture_pack_content_type].name, "zorv.json");
    // Code and ROM patches stay until the game ends; a texture pack switches at any time.
    for (const auto& type : manager.content_types) {
        EXPECT_EQ(type.allow_runtime_toggle, type.name == "zorv.json") << type.name;
    }
    // The registry's keys carry the leading dot, although register_container_extension takes the
    // name without it.
    ASSERT_TRUE(manager.container_extensions.contains(".nvm"));
    EXPECT_TRUE(manager.container_extensions.at(".nvm").content_types.empty());
    EXPECT_TRUE(manager.container_extensions.at(".nvm").requires_manifest);
    // -1 stands for no running game. Game numbers start at 0, so it can never be mistaken for one.
    EXPECT_EQ(manager.active_game, -1);
}

TEST(ModManagerRegistries, refuse_a_second_extension_a_dotted_one_and_unknown_content_types) {
    ModManager manager;
    // The new manager already holds ".nvm". A second registration under that key is refused,
    // whatever its other arguments are.
    EXPECT_FALSE(manager.register_container_extension("nvm", {}, false));
    EXPECT_FALSE(manager.register_container_extension(".pak", {}, true));
    // std::filesystem's extension() gives only the part from the last dot, so "x.a.b" has the
    // extension ".b" and no file could ever have ".a.b".
    EXPECT_FALSE(manager.register_container_extension("a.b", {}, true));
    // With three content types the valid indices are 0 to 2. The 3 is one past the end, and that
    // alone refuses the whole registration although 0 is valid. The next call then succeeds with
    // the same name, so a refused call leaves no entry behind.
    EXPECT_FALSE(manager.register_container_extension("pak", {0, 3}, true));
    EXPECT_TRUE(manager.register_container_extension("pak", {1}, false));
    // The refused call must not touch the first entry. Had it replaced it, the checks below would
    // find an empty type list and requires_manifest set, instead of {1} and false.
    EXPECT_FALSE(manager.register_container_extension("pak", {}, true));
    EXPECT_TRUE(manager.register_container_extension("PAK", {}, true));  // letter case counts
    EXPECT_EQ(manager.container_extensions.at(".pak").content_types, std::vector<std::size_t>{1});
    EXPECT_FALSE(manager.container_extensions.at(".pak").requires_manifest);
}

TEST(ModManagerGames, are_numbered_in_the_order_they_are_added) {
    ModManager manager;
    manager.add_game("one");
    manager.add_game("two");
    // Adding a known game again keeps its number and uses up no new one: "one" stays 0, "two"
    // stays 1 and the count stays 2.
    manager.add_game("one");
    EXPECT_EQ(manager.game_indices.size(), 2u);
    EXPECT_EQ(manager.game_indices.at("one"), 0u);
    EXPECT_EQ(manager.game_indices.at("two"), 1u);
}

using ModScan = ModFolderTest;

TEST_F(ModScan, of_an_empty_or_missing_folder_opens_nothing) {
    EXPECT_TRUE(manager.scan_mods_folder(mods_folder()).empty());
    EXPECT_TRUE(manager.opened_mods.empty());
    EXPECT_TRUE(manager.mod_order.empty());
    // A folder that does not exist counts as one without mods, so it yields no failure either.
    EXPECT_TRUE(manager.scan_mods_folder(folder / "nothing here").empty());
}

// A mod held in memory gives way to a folder mod of the same id without a word: "a" is in both
// places, yet the only failure expected is the one for "junk". The folder's mods are opened first,
// which is what settles who wins.
TEST_F(ModScan, reopens_everything_with_new_indices_and_opens_mods_held_in_memory_last) {
    write_folder_mod("a", {{"mod.json", manifest("a").dump()}});
    const std::vector<std::uint8_t> memory = ziptest::write_archive({Member{"mod.json", manifest("mem").dump()}});
    const std::vector<std::uint8_t> shadowed = ziptest::write_archive({Member{"mod.json", manifest("a").dump()}});
    const std::vector<std::uint8_t> junk{0};
    manager.memory_mods.emplace("mem", memory);
    manager.memory_mods.emplace("a", shadowed);  // a folder mod has that id already
    manager.memory_mods.emplace("junk", junk);

    // Nothing changes between the two passes, so both must give the same result. If a scan did not
    // first drop what the last one opened, the second pass would meet "a" and "mem" as duplicates
    // or number them from 2.
    for (int scan = 0; scan < 2; ++scan) {
        ::testing::internal::CaptureStdout();
        const std::vector<vantor::mods::ModOpenFailure> failures = manager.scan_mods_folder(mods_folder());
        ::testing::internal::GetCapturedStdout();
        ASSERT_EQ(failures.size(), 1u);
        // A mod in memory has no file, so its failure carries its key in memory_mods as the path,
        // with no folder before it.
        EXPECT_EQ(failures[0].path, fs::path{"junk"});
        EXPECT_EQ(failures[0].error, ModOpenError::InvalidZip);

        ASSERT_EQ(manager.opened_mods.size(), 2u) << scan;
        EXPECT_EQ(manager.opened_mods[0].manifest.mod_id, "a");
        EXPECT_EQ(manager.opened_mods[1].manifest.mod_id, "mem");
        EXPECT_EQ(manager.mod_order, (std::vector<std::size_t>{0, 1}));
    }
}

// What is a mod is decided by kind and name before any content is read. The files holding "zip"
// and "nvm" are no archives and would fail if they were opened, so the empty failure list shows
// that they were passed over. Opened entries are printed without their extension, skipped ones
// with their full name.
TEST_F(ModScan, lines_name_each_entry_and_skip_what_is_no_mod) {
    write_folder_mod("my.mod", {{"mod.json", manifest("m").dump()}});
    write_packed_mod("b.nvm", {Member{"mod.json", manifest("b").dump()}});
    folder.write_file("mods/c.zip", "zip");
    folder.write_file("mods/D.NVM", "nvm");
    // std::filesystem takes a name that only starts with a dot as all stem and no extension, so
    // this file does not match the registered ".nvm".
    folder.write_file("mods/.nvm", "a name with no extension");
    // Where the system makes symbolic links.
    const bool dangling = testsupport::make_symlink(mods_folder() / "gone", mods_folder() / "dangling.nvm");

    ::testing::internal::CaptureStdout();
    const auto failures = manager.scan_mods_folder(mods_folder());
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(failures.empty());
    EXPECT_THAT(out, HasSubstr("Opening mod my\n"));
    EXPECT_THAT(out, HasSubstr("Opening mod b\n"));
    EXPECT_THAT(out, HasSubstr("Skipping non-mod c.zip\n"));
    EXPECT_THAT(out, HasSubstr("Skipping non-mod D.NVM\n"));
    EXPECT_THAT(out, HasSubstr("Skipping non-mod .nvm\n"));
    if (dangling) {
        EXPECT_THAT(out, HasSubstr("Skipping non-mod dangling.nvm\n"));
    }
    EXPECT_EQ(manager.opened_mods.size(), 2u);
}

// A scan's failures by the entry's name, for a comparison that does not depend on the listing's
// order.
using FailuresByName = std::map<fs::path, std::pair<ModOpenError, std::string>>;
// The key is the last part of the path. emplace keeps the first of two equal names, so this suits
// failures from a single folder, where names are unique.
FailuresByName by_name(const std::vector<vantor::mods::ModOpenFailure>& failures) {
    FailuresByName failed;
    for (const auto& failure : failures) {
        failed.emplace(failure.path.filename(), std::pair{failure.error, failure.error_param});
    }
    return failed;
}

// Nothing the folder holds ends the scan: an entry that cannot be read at all is one failure with
// the system's reason, what is no mod is skipped, and the mods beside them open.
TEST_F(ModScan, links_that_loop_or_lead_to_a_device_or_the_folder_itself_cost_only_their_entry) {
    write_folder_mod("good", {{"mod.json", manifest("good").dump()}});
    // The target is relative to the link's own folder, so this link leads to itself. It also
    // serves as the probe: if it cannot be made the test is skipped, and once it can, the links
    // below are required to work.
    if (!testsupport::make_symlink("loop", mods_folder() / "loop")) {
        GTEST_SKIP() << testsupport::no_symlinks;
    }
    ASSERT_TRUE(testsupport::make_symlink("b.nvm", mods_folder() / "a.nvm"));
    ASSERT_TRUE(testsupport::make_symlink("a.nvm", mods_folder() / "b.nvm"));
    // This link shows the mods folder inside itself. It counts as a mod folder without a mod.json
    // at its top, hence NoManifest with no detail, and the scan does not go down into it, which
    // would never end.
    ASSERT_TRUE(testsupport::make_directory_symlink(".", mods_folder() / "self"));
    // The target exists but is neither a regular file nor a folder, so the entry is skipped in
    // spite of its .nvm extension.
    const bool device = fs::exists("/dev/null") && testsupport::make_symlink("/dev/null", mods_folder() / "null.nvm");

    ::testing::internal::CaptureStdout();
    const std::vector<vantor::mods::ModOpenFailure> failures = manager.scan_mods_folder(mods_folder());
    const std::string out = ::testing::internal::GetCapturedStdout();

    // The text comes from the standard library rather than from a literal, because its wording
    // differs between systems.
    const std::string loops = std::make_error_code(std::errc::too_many_symbolic_link_levels).message();
    EXPECT_EQ(by_name(failures), (FailuresByName{
                                     {"loop", {ModOpenError::FileError, loops}},
                                     {"a.nvm", {ModOpenError::FileError, loops}},
                                     {"b.nvm", {ModOpenError::FileError, loops}},
                                     {"self", {ModOpenError::NoManifest, ""}},
                                 }));
    if (device) {
        EXPECT_THAT(out, HasSubstr("Skipping non-mod null.nvm\n"));
    }
    ASSERT_EQ(manager.opened_mods.size(), 1u);
    EXPECT_EQ(manager.opened_mods[0].manifest.mod_id, "good");
}

// Links to folders as any user makes them, junctions on Windows (where std::filesystem takes a
// junction for the folder it leads to): the folder itself, a loop of two and a folder that is
// gone each cost one failure, and the mod beside them opens.
TEST_F(ModScan, links_to_folders_that_loop_or_lead_nowhere_cost_only_their_entry) {
    write_folder_mod("good", {{"mod.json", manifest("good").dump()}});
    if (!testsupport::make_directory_link(mods_folder(), mods_folder() / "self")) {
        GTEST_SKIP() << testsupport::no_symlinks;
    }
    // At this point "b" does not exist yet, so the first link is made to a missing target. The
    // second one closes the loop.
    ASSERT_TRUE(testsupport::make_directory_link(mods_folder() / "b", mods_folder() / "a"));
    ASSERT_TRUE(testsupport::make_directory_link(mods_folder() / "a", mods_folder() / "b"));
    // The target is the missing "gone" beside the mods folder, not the entry of the same name
    // inside it.
    ASSERT_TRUE(testsupport::make_directory_link(folder / "gone", mods_folder() / "gone"));

    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const std::vector<vantor::mods::ModOpenFailure> failures = manager.scan_mods_folder(mods_folder());
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string log = ::testing::internal::GetCapturedStderr();

    FailuresByName failed = by_name(failures);
    // Each failure once; Good where an entry has none.
    const auto take = [&failed](const char* name) {
        // extract removes the entry from the map, so whatever is left after the takes is a failure
        // nobody expected. The check for an empty map near the end relies on this, and on POSIX it
        // also proves that "gone" caused no failure.
        const auto entry = failed.extract(name);
        return entry.empty() ? std::pair{ModOpenError::Good, std::string{}} : entry.mapped();
    };
    EXPECT_EQ(take("self"), (std::pair{ModOpenError::NoManifest, std::string{}}));
#if defined(_WIN32)
    // A junction reads as a folder whatever it leads to; one that leads nowhere or round cannot be
    // listed, or lists nothing, as the C runtime says: either way one failure.
    for (const char* name : {"a", "b", "gone"}) {
        const ModOpenError error = take(name).first;
        EXPECT_TRUE(error == ModOpenError::FileError || error == ModOpenError::NoManifest) << name;
    }
#else
    const std::string loops = std::make_error_code(std::errc::too_many_symbolic_link_levels).message();
    EXPECT_EQ(take("a"), (std::pair{ModOpenError::FileError, loops}));
    EXPECT_EQ(take("b"), (std::pair{ModOpenError::FileError, loops}));
    EXPECT_THAT(out, HasSubstr("Skipping non-mod gone\n"));  // a dangling link, as any
#endif
    EXPECT_TRUE(failed.empty());
    ASSERT_EQ(manager.opened_mods.size(), 1u);
    EXPECT_EQ(manager.opened_mods[0].manifest.mod_id, "good");
    EXPECT_EQ(log, "") << "the scan's own failures are printed by its caller";
}

// Names as each system allows them: bytes that are not UTF-8 on POSIX, an unpaired surrogate on
// Windows, which no conversion to text takes.
TEST_F(ModScan, names_that_are_not_text_open_or_fail_alone_and_print_whole) {
    write_folder_mod("good", {{"mod.json", manifest("good").dump()}});
    fs::path odd;
    // Paths are made of 16-bit units on Windows and of bytes on POSIX. This is no template, so the
    // branch not taken must still compile on every system.
    if constexpr (sizeof(fs::path::value_type) == sizeof(char16_t)) {
        odd = mods_folder() / std::wstring{L'm', wchar_t(0xD800), L'.', L'n', L'v', L'm'};
    } else {
        odd = mods_folder() / "m\xFF.nvm";
    }
    const std::vector<std::uint8_t> archive = ziptest::write_archive({Member{"mod.json", manifest("odd").dump()}});
    // The stream is a temporary and closes at the end of this statement, so the archive is
    // complete on disk before the scan reads it. A refused name raises no exception here, which is
    // why the next line looks for the file.
    std::ofstream{odd, std::ios::binary} << ziptest::as_text(archive);
    if (!fs::exists(odd)) {
        GTEST_SKIP() << "the file system takes no such name";
    }

    ::testing::internal::CaptureStdout();
    const std::vector<vantor::mods::ModOpenFailure> failures = manager.scan_mods_folder(mods_folder());
    const std::string out = ::testing::internal::GetCapturedStdout();

    if constexpr (sizeof(fs::path::value_type) == sizeof(char16_t)) {
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0].path, odd);
        EXPECT_EQ(failures[0].error, ModOpenError::FileError);
        EXPECT_EQ(manager.opened_mods.size(), 1u);
    } else {
        EXPECT_TRUE(failures.empty());
        // The byte 0xFF goes out as it is, neither escaped nor replaced.
        EXPECT_THAT(out, HasSubstr("Opening mod m\xFF\n"));
        EXPECT_EQ(manager.opened_mods.size(), 2u);
    }
}

// What we may not read inside the folder is a failure with the reason (a folder so would read as
// a mod without a manifest), and the mods beside it open.
TEST_F(ModScan, a_mod_folder_or_file_that_cannot_be_read_fails_with_the_systems_reason) {
    write_folder_mod("good", {{"mod.json", manifest("good").dump()}});
    const fs::path locked = write_folder_mod("locked", {{"mod.json", manifest("locked").dump()}});
    const fs::path packed = write_packed_mod("packed.nvm", {Member{"mod.json", manifest("packed").dump()}});
    // Rights are taken away only after both mods have been written, since writing into them would
    // fail afterwards.
    fs::permissions(locked, fs::perms::none);
    fs::permissions(packed, fs::perms::none);

    std::vector<vantor::mods::ModOpenFailure> failures;
    bool applied = false;
    {
        const testsupport::PermissionsApply permissions;
        // Permission bits do not stop every user (root, for one), so the scan runs only where they
        // take effect. The result is kept outside the block so that the skip can wait until the
        // rights are back.
        if ((applied = permissions.apply())) {
            ::testing::internal::CaptureStdout();
            failures = manager.scan_mods_folder(mods_folder());
            ::testing::internal::GetCapturedStdout();
        }
    }
    // The rights must be restored before any skip or failed ASSERT can leave the test, or the
    // temporary folder could not be emptied.
    fs::permissions(locked, fs::perms::owner_all);
    fs::permissions(packed, fs::perms::owner_read | fs::perms::owner_write);
    if (!applied) {
        GTEST_SKIP() << testsupport::permissions_do_not_apply;
    }

    const std::string denied = std::make_error_code(std::errc::permission_denied).message();
    // The two details differ: the folder gives only the system's reason, while the packed file's
    // text also names the path that could not be opened.
    EXPECT_EQ(by_name(failures),
              (FailuresByName{
                  {"locked", {ModOpenError::FileError, denied}},
                  {"packed.nvm", {ModOpenError::FileError, "cannot open " + packed.string() + ": " + denied}},
              }));
    ASSERT_EQ(manager.opened_mods.size(), 1u);
    EXPECT_EQ(manager.opened_mods[0].manifest.mod_id, "good");
}

// The folder itself may be a file, a link that loops or one we may not read: no mod, one line on
// either stream.
TEST_F(ModScan, a_mods_folder_that_cannot_be_listed_opens_nothing_and_says_why) {
    const fs::path file = folder.write_file("not a folder", "x");
    const fs::path locked = folder / "locked";
    // There is a real mod inside, so a scan that did get in would open "hidden" and fail the check
    // on opened_mods.
    fs::create_directories(locked / "mod");
    folder.write_file("locked/mod/mod.json", manifest("hidden").dump());
    fs::permissions(locked, fs::perms::none);
    // Each folder is paired with the error whose message its line must end with. The plain file
    // can be tested everywhere, while the other two are added only where the system supports them.
    std::vector<std::pair<fs::path, std::errc>> folders{{file, std::errc::not_a_directory}};
    if (testsupport::make_symlink("loop", folder / "loop")) {
        folders.emplace_back(folder / "loop", std::errc::too_many_symbolic_link_levels);
    }
    // Where permission bits cannot stop this thread (Windows), that case is left out.
    if (testsupport::PermissionsApply{}.apply()) {
        folders.emplace_back(locked, std::errc::permission_denied);
    }

    for (const auto& [mods, reason] : folders) {
        SCOPED_TRACE(mods.string());
        std::string out;
        std::string log;
        {
            const testsupport::PermissionsApply permissions;
            ::testing::internal::CaptureStdout();
            ::testing::internal::CaptureStderr();
            // The returned list covers entries only. A folder that cannot be listed gives an empty
            // list, just as an empty folder does, and the printed line is what tells them apart.
            EXPECT_TRUE(manager.scan_mods_folder(mods).empty());
            out = ::testing::internal::GetCapturedStdout();
            log = ::testing::internal::GetCapturedStderr();
        }
        const std::string line =
            "Cannot read the mods folder " + mods.string() + ": " + std::make_error_code(reason).message() + "\n";
        // Comparing the whole output, not a part of it, also shows that the line is printed once
        // and that nothing else is.
        EXPECT_EQ(out, line);
        EXPECT_EQ(log, line);
        EXPECT_TRUE(manager.opened_mods.empty());
    }
    fs::permissions(locked, fs::perms::owner_all);
}

TEST_F(ModScan, closing_empties_the_mods_and_sets_but_keeps_games_registries_and_the_load_state) {
    write_folder_mod("a", {{"mod.json", manifest("a").dump()}});
    std::string param;
    ASSERT_EQ(open(mods_folder() / "a", param), ModOpenError::Good);
    manager.enabled_mods.insert("a");
    // No mod "b" was opened. Closing must clear the whole set, not just the ids of the mods it
    // closes.
    manager.auto_enabled_mods.insert("b");
    manager.mod_positions = {0};
    // The load state is filled by hand, as nothing is loaded here. It has to survive closing, as
    // the checks below show.
    manager.loaded_mod_indices.emplace("a", 0);
    manager.latest_game_mode = "mode";

    manager.close_all_mods();
    EXPECT_TRUE(manager.opened_mods.empty());
    EXPECT_TRUE(manager.opened_mod_indices.empty());
    EXPECT_TRUE(manager.opened_mod_file_names.empty());
    EXPECT_TRUE(manager.opened_mod_ids.empty());
    EXPECT_TRUE(manager.mod_order.empty());
    EXPECT_TRUE(manager.mod_positions.empty());
    EXPECT_TRUE(manager.enabled_mods.empty());
    EXPECT_TRUE(manager.auto_enabled_mods.empty());
    EXPECT_EQ(manager.loaded_mod_indices.size(), 1u);
    EXPECT_EQ(manager.latest_game_mode, "mode");
    EXPECT_EQ(manager.game_indices.size(), 1u);
    EXPECT_EQ(manager.container_extensions.size(), 1u);

    // The id is free again.
    EXPECT_EQ(open(mods_folder() / "a", param), ModOpenError::Good);
}

TEST_F(ModScan, details_of_an_opened_mod_copy_its_manifest) {
    nlohmann::json document = manifest("a");
    // nlohmann/json turns braces around a single string into an array of one element, which is the
    // form a list of dependencies has.
    document["dependencies"] = {"core:1.0.0"};
    document["optional_dependencies"] = {"extra"};
    document["custom_gamemode"] = true;
    write_folder_mod("a", {{"mod.json", document.dump()}, {"patch.bps", ""}});
    std::string param;
    ASSERT_EQ(open(mods_folder() / "a", param), ModOpenError::Good);

    const std::optional<vantor::mods::ModDetails> details = manager.find_mod_details("a");
    ASSERT_TRUE(details);
    EXPECT_EQ(details->display_name, "Mod a");
    EXPECT_EQ(details->version, (vantor::Version{1, 2, 3, ""}));
    EXPECT_EQ(details->authors, std::vector<std::string>{"Me"});
    // Both manifest lists end up in one, the required dependencies first, so the optional "extra"
    // is at index 1.
    ASSERT_EQ(details->dependencies.size(), 2u);
    EXPECT_EQ(details->dependencies[1].mod_id, "extra");
    // The patch.bps file makes the mod one that cannot be switched at run time. Its presence is
    // enough, as it is empty here.
    EXPECT_FALSE(details->runtime_toggleable);
    EXPECT_TRUE(details->enabled_by_default);
    EXPECT_TRUE(details->custom_gamemode);
    EXPECT_FALSE(manager.find_mod_details("b"));
}

// The project version is global to the process. Each test runs as version 1.2.0, and TearDown
// resets it so that later tests do not inherit it.
class ModPrepare : public ModFolderTest {
protected:
    void SetUp() override { vantor::set_project_version({1, 2, 0, ""}); }
    void TearDown() override { vantor::set_project_version({}); }

    // Ids follow the number of opened mods: "p0", "p1" and so on, unique as long as none is closed
    // in between. The reference is to the last element of opened_mods, so finish with it before
    // opening another mod.
    vantor::mods::OpenedMod& open_mod(const std::string& minimum,
                                      std::vector<std::pair<std::string, std::string>> files = {}) {
        nlohmann::json document = manifest("p" + std::to_string(manager.opened_mods.size()));
        document["minimum_vantor_version"] = minimum;
        files.emplace_back("mod.json", document.dump());
        std::string param;
        // An ASSERT would not compile here, since it returns without a value and this function
        // must return one.
        EXPECT_EQ(open(write_folder_mod(document["id"].get<std::string>(), files), param), ModOpenError::Good);
        return manager.opened_mods.back();
    }
};

TEST_F(ModPrepare, compares_versions_as_numbers_and_ignores_labels) {
    // Code 0 lets the mod go on and 2 means its minimum is above the project's 1.2.0. "1.10.0"
    // gives 2 because 10 is more than 2; compared as text it would sort before "1.2.0" and pass.
    // "0.99.99" gives 0 because the major number decides first.
    const struct {
        const char* minimum;
        std::int32_t code;
    } cases[] = {{"1.10.0", 2}, {"1.2.0", 0},      {"1.1.9", 0},  {"1.2.1", 2},
                 {"2.0.0", 2},  {"1.2.0-beta", 0}, {"0.99.99", 0}};
    for (const auto& c : cases) {
        vantor::mods::OpenedMod& mod = open_mod(c.minimum);
        // Addresses left from an earlier load must go whatever the outcome, so the list is checked
        // to be empty for refused mods too.
        mod.section_addresses = {1, 2};
        std::string text = "untouched";
        EXPECT_EQ(manager.prepare_mod_for_load(mod, text), c.code) << c.minimum;
        // The text is written only on refusal and then holds the minimum the mod asked for, for
        // example "2.0.0". On success the caller's string keeps its content.
        EXPECT_EQ(text, c.code == 0 ? "untouched" : c.minimum) << c.minimum;
        EXPECT_TRUE(mod.section_addresses.empty()) << c.minimum;
    }
}

TEST_F(ModPrepare, lists_a_loaded_mod_with_a_symbol_file) {
    open_mod("1.0.0", {{"mod_syms.bin", "syms"}});
    open_mod("1.0.0", {{"mod_syms.bin", "syms"}});
    open_mod("1.0.0");
    // The entries are set by hand in place of a real load. Mods 1 and 2 count as loaded, and of
    // these only 1 has mod_syms.bin, so the list becomes {1}.
    manager.loaded_mod_indices = {{"p1", 1}, {"p2", 2}};

    std::string text;
    for (std::size_t index = 0; index < 3; ++index) {
        EXPECT_EQ(manager.prepare_mod_for_load(manager.opened_mods[index], text), 0);
    }
    // p0 is not loaded and p2 has no symbol file.
    EXPECT_EQ(manager.symbol_file_mods, std::vector<std::size_t>{1});

    // This mod opens as "p3" at index 3. Its minimum 9.0.0 is above 1.2.0, so it gets code 2 and
    // the list stays {1}.
    EXPECT_EQ(manager.prepare_mod_for_load(open_mod("9.0.0", {{"mod_syms.bin", "syms"}}), text), 2);
    EXPECT_EQ(manager.symbol_file_mods, std::vector<std::size_t>{1});
}

// The program's own manager, behind the free functions, over a fresh application folder.
class ModSystem : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder must be set before a test calls init_mod_system, which takes the mod paths
        // from it.
        vantor::set_app_folder(folder.path());
        std::lock_guard lock{vantor::mods::mod_mutex()};
        // The manager outlives each test, so from the second test on this adds a game it already
        // knows, which changes nothing.
        vantor::mods::manager().add_game(mod_test::game);
    }
    void TearDown() override {
        std::lock_guard lock{vantor::mods::mod_mutex()};
        // A test that stops early may leave a game marked as running, and the next test's refresh
        // would then be refused. The mods are closed on the manager itself, since the free
        // close_mods refuses while a game is active.
        vantor::mods::manager().active_game = -1;
        vantor::mods::manager().close_all_mods();
    }

    static std::size_t opened_count() {
        std::lock_guard lock{vantor::mods::mod_mutex()};
        return vantor::mods::manager().opened_mods.size();
    }

    static std::string refresh() {
        ::testing::internal::CaptureStdout();
        EXPECT_TRUE(vantor::mods::refresh_mods());
        return ::testing::internal::GetCapturedStdout();
    }

    testsupport::TempDir folder;
};

TEST_F(ModSystem, start_up_makes_the_folders_and_a_refresh_opens_the_folders_mods) {
    vantor::mods::init_mod_system();
    EXPECT_TRUE(fs::is_directory(folder / "mods"));
    EXPECT_TRUE(fs::is_directory(folder / "mod_config"));
    EXPECT_EQ(vantor::mods::get_mods_folder(), folder / "mods");
    {
        std::lock_guard lock{vantor::mods::mod_mutex()};
        EXPECT_EQ(vantor::mods::manager().mod_list_path, folder / "mods.json");
        EXPECT_EQ(vantor::mods::manager().mod_config_folder, folder / "mod_config");
    }

    folder.write_file("mods/a/mod.json", manifest("a").dump());
    folder.write_file("mods/b.nvm",
                      ziptest::as_text(ziptest::write_archive({Member{"mod.json", manifest("b").dump()}})));
    folder.write_file("mods/c.zip", "zip");
    folder.write_file("mods/D.NVM", "nvm");
    folder.write_file("mods/my.mod/mod.json", manifest("m").dump());
    // This has the same id as mods/a under another folder name, so one of the two must fail as a
    // duplicate.
    folder.write_file("mods/dup/mod.json", manifest("a").dump());

    const std::string out = refresh();
    // Both "a" and "dup" are listed although one of them fails: the line is printed for an entry
    // before the outcome of opening it is known.
    for (const char* line : {"Opening mod a\n", "Opening mod b\n", "Skipping non-mod c.zip\n",
                             "Skipping non-mod D.NVM\n", "Opening mod my\n", "Opening mod dup\n"}) {
        EXPECT_THAT(out, HasSubstr(line));
    }
    // Which of the two mods of id "a" comes first depends on the directory's order.
    const std::string error_a = "Error opening mod " + (folder / "mods" / "a").string() + ": Duplicate mod found (a)\n";
    const std::string error_dup = "Error opening mod " + (folder / "mods" / "dup").string() + ": Duplicate mod found (a)\n";
    // Each side is true when its message is missing. They must differ, so exactly one of the two
    // errors was printed.
    EXPECT_NE(out.find(error_a) == std::string::npos, out.find(error_dup) == std::string::npos) << out;
    // One of the two mods with id "a", then "b" and "m".
    EXPECT_EQ(opened_count(), 3u);
}

// Standard output, as the program has always printed them, and the log, which a user who starts
// the program from the desktop can read.
TEST_F(ModSystem, an_error_line_gives_its_detail_escaped_in_parentheses_and_reaches_the_log_as_well) {
    vantor::mods::init_mod_system();
    folder.write_file("mods/broken/mod.json", "not JSON");
    // dump() writes the control character as a JSON escape and parsing restores the byte, so the
    // id really contains 0x07. Two folders share it, which brings the id into the duplicate
    // message, where it must appear as the four characters \x07.
    folder.write_file("mods/bell1/mod.json", manifest("bell\x07").dump());
    folder.write_file("mods/bell2/mod.json", manifest("bell\x07").dump());

    ::testing::internal::CaptureStderr();
    const std::string out = refresh();
    const std::string log = ::testing::internal::GetCapturedStderr();
    for (const std::string& printed : {out, log}) {
        EXPECT_THAT(printed,
                    HasSubstr("Error opening mod " + (folder / "mods" / "broken").string() + ": " +
                              vantor::mods::describe_mod_open_error(ModOpenError::FailedToParseManifest) + "\n"));
        EXPECT_THAT(printed, HasSubstr(": Duplicate mod found (bell\\x07)\n"));
        // The broken manifest's error has no detail, and then the parentheses are left out
        // altogether.
        EXPECT_THAT(printed, ::testing::Not(HasSubstr("()")));
    }
    // Progress lines go to standard output alone; only errors are repeated in the log.
    EXPECT_THAT(log, ::testing::Not(HasSubstr("Opening mod")));
}

TEST_F(ModSystem, refresh_and_close_leave_the_mods_of_a_running_game_in_place) {
    vantor::mods::init_mod_system();
    folder.write_file("mods/a/mod.json", manifest("a").dump());
    refresh();
    ASSERT_EQ(opened_count(), 1u);
    // This mod is added after the refresh, so a refresh that wrongly went ahead would raise the
    // count from 1 to 2.
    folder.write_file("mods/b/mod.json", manifest("b").dump());
    {
        std::lock_guard lock{vantor::mods::mod_mutex()};
        // Setting the number is enough to stand for a running game; no mod is loaded. The lock is
        // released before the free functions are called.
        vantor::mods::manager().active_game = 0;
    }

    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(vantor::mods::refresh_mods());
    EXPECT_FALSE(vantor::mods::close_mods());
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_THAT(out, HasSubstr("Cannot refresh mods while a game's mods are loaded\n"));
    EXPECT_THAT(out, HasSubstr("Cannot close mods while a game's mods are loaded\n"));
    EXPECT_EQ(opened_count(), 1u);

    {
        std::lock_guard lock{vantor::mods::mod_mutex()};
        vantor::mods::manager().active_game = -1;
    }
    // With no game active the same call goes through, and the next refresh opens both "a" and the
    // "b" added meanwhile.
    EXPECT_TRUE(vantor::mods::close_mods());
    EXPECT_EQ(opened_count(), 0u);
    refresh();
    EXPECT_EQ(opened_count(), 2u);
}

}  // namespace
