/*
 * Checks the paths derived from a user folder and the creation of that folder on disk. setUserPath
 * comes first and fills the other paths; createUserDirectory then works on the stored folder. The
 * tests that touch the disk stay inside a temporary folder.
 */
#include "zorv/user_paths.h"

#include <gtest/gtest.h>

#include "platform/folders.h"
#include "testsupport/links.h"
#include "testsupport/temp_dir.h"

namespace Zorv {
namespace {

namespace fs = std::filesystem;

TEST(UserPaths, the_files_are_derived_from_the_user_folder) {
    UserPaths paths;
    EXPECT_TRUE(paths.isEmpty());
    paths.setUserPath("/home/player/.local/share/zorv");
    EXPECT_FALSE(paths.isEmpty());
    EXPECT_EQ(paths.gamesPath, "/home/player/.local/share/zorv/games");
    EXPECT_EQ(paths.configurationPath, "/home/player/.local/share/zorv/zorv.json");
    EXPECT_EQ(paths.imguiPath, "/home/player/.local/share/zorv/zorv-imgui.ini");
    EXPECT_EQ(paths.logPath, "/home/player/.local/share/zorv/zorv.log");
}

TEST(UserPaths, an_empty_user_folder_derives_nothing) {
    UserPaths paths;
    // Joining onto an empty path would give relative names such as "zorv.json", which would land
    // in the current directory.
    paths.setUserPath({});
    EXPECT_TRUE(paths.isEmpty());
    EXPECT_TRUE(paths.configurationPath.empty());
    EXPECT_TRUE(paths.imguiPath.empty());
}

TEST(UserPaths, the_default_folder_is_the_platform_data_folder_and_the_id) {
    EXPECT_EQ(UserPaths::getDefaultUserPath("zorv"), platform::user_data_folder() / "zorv");
}

TEST(UserPaths, creating_the_user_folder_makes_every_missing_level) {
    testsupport::TempDir temp;
    UserPaths paths;
    paths.setUserPath(temp / "a" / "b" / "zorv");
    EXPECT_TRUE(paths.createUserDirectory());
    EXPECT_TRUE(fs::is_directory(temp / "a" / "b" / "zorv"));
    // Already there: nothing to create, still true.
    EXPECT_TRUE(paths.createUserDirectory());
}

TEST(UserPaths, a_folder_reached_through_a_link_counts_as_existing) {
    testsupport::TempDir temp;
    fs::create_directory(temp / "real");
    // Not every system lets a test create links, so the test is skipped there and not failed.
    if (!testsupport::make_directory_symlink(temp / "real", temp / "linked")) {
        GTEST_SKIP() << testsupport::no_symlinks;
    }
    UserPaths paths;
    paths.setUserPath(temp / "linked");
    EXPECT_TRUE(paths.createUserDirectory());
    // The link itself must survive and not be replaced by a real folder.
    EXPECT_TRUE(fs::is_symlink(temp / "linked"));
}

TEST(UserPaths, a_file_in_the_way_throws_with_the_path) {
    testsupport::TempDir temp;
    const fs::path file = temp.write_file("zorv", "not a folder");
    // The file blocks once as the folder itself and once as its parent.
    for (const fs::path& user : {file, file / "inside"}) {
        UserPaths paths;
        paths.setUserPath(user);
        try {
            paths.createUserDirectory();
            ADD_FAILURE() << "no exception for " << user;
        } catch (const fs::filesystem_error& error) {
            // The error names the requested folder, even when its parent is what blocks.
            EXPECT_EQ(error.path1(), user);
            EXPECT_NE(std::string(error.what()).find("create_directories"), std::string::npos) << error.what();
        }
    }
}

}  // namespace
}  // namespace Zorv
