// A mod export that asks about an opened-mod index no opened mod has ends the program.

#include <gtest/gtest.h>

#include <mutex>

#include "mod_fixture.h"
#include "testsupport/death_tests.h"
#include "vantor/mods.h"

namespace {

// Opens a single mod in the program's manager and then makes each query with an index past it,
// expecting exit code 1 and a message that names the query. EXPECT_EXIT runs each call in a child
// process, so the test itself lives on to make the next one.
[[maybe_unused]] const bool threadsafe_death_tests = testsupport::use_threadsafe_death_tests();

TEST(ModQueryFaults, an_index_past_the_opened_mods_ends_the_program) {
    const testsupport::TempDir folder;
    vantor::set_app_folder(folder.path());
    {
        std::lock_guard lock{vantor::mods::mod_mutex()};
        vantor::mods::manager().add_game(mod_test::game);
    }
    folder.write_file("mods/a/mod.json", mod_test::manifest("a").dump());
    vantor::mods::init_mod_system();
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(vantor::mods::refresh_mods());
    ::testing::internal::GetCapturedStdout();
    // Index 0 answers normally, which shows that the mod is open and that 1 is the first index out
    // of range.
    ASSERT_EQ(vantor::mods::get_mod_id(0), "a");

    EXPECT_EXIT(vantor::mods::get_mod_id(1), testing::ExitedWithCode(1),
                "get_mod_id: no opened mod has the index 1 \\(1 are opened\\)");
    EXPECT_EXIT(vantor::mods::get_mod_version(7), testing::ExitedWithCode(1), "get_mod_version: no opened mod");
    EXPECT_EXIT(vantor::mods::get_mod_display_name(1), testing::ExitedWithCode(1), "get_mod_display_name");
    EXPECT_EXIT(vantor::mods::get_mod_file_path(1), testing::ExitedWithCode(1), "get_mod_file_path");
    EXPECT_EXIT(vantor::mods::is_dependency_met(1, "b"), testing::ExitedWithCode(1), "is_dependency_met");
}

}  // namespace
