#include "zorv/file_system_directory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <vector>

#include "file_system_listing.h"
#include "testsupport/temp_dir.h"

namespace Zorv {
namespace {

// A pack folder inside a temporary folder, with a file beside the pack to reach out for.
class DirectoryPackTest : public testing::Test {
protected:
    DirectoryPackTest() {
        dir.write_file("outside.png", "outside");
        dir.write_file("pack/top.png", "top");
        dir.write_file("pack/sub/dir/file.png", "file data");
        std::filesystem::create_directories(dir / "pack/sub/empty");
    }

    testsupport::TempDir dir;
    std::filesystem::path root = dir / "pack";
    FileSystemDirectory pack{ReplacementDirectory{root, ""}};
};

TEST_F(DirectoryPackTest, lists_every_file_with_slashes_and_no_folders_or_linked_folders) {
    std::filesystem::create_directory_symlink(root / "sub", root / "linked");
    std::filesystem::create_symlink(root / "top.png", root / "alias.png");
    EXPECT_EQ(listed(pack), (std::set<std::string>{"alias.png", "sub/dir/file.png", "top.png"}));
}

TEST_F(DirectoryPackTest, a_root_that_is_gone_fails_to_list) {
    FileSystemDirectory missing{ReplacementDirectory{dir / "missing", ""}};
    EXPECT_THROW(missing.begin(), std::filesystem::filesystem_error);
}

TEST_F(DirectoryPackTest, canonical_paths_are_spelled_as_on_disk) {
    std::filesystem::create_symlink(root / "sub/dir/file.png", root / "alias.png");
    const std::pair<const char*, const char*> cases[] = {
        {"sub/dir/file.png", "sub/dir/file.png"},
        {"SUB/Dir/File.PNG", "sub/dir/file.png"},
        {"sub/./dir/../dir/file.png", "sub/dir/file.png"},
        {"Sub//DIR/./file.png", "sub/dir/file.png"},
        {"alias.png", "sub/dir/file.png"},
        {"ALIAS.png", "sub/dir/file.png"},
        {"missing.png", ""},
        {"SUB/dir/missing.png", ""},
        {"", ""},
    };
    for (const auto& [path, canonical] : cases) {
        EXPECT_EQ(pack.makeCanonical(path), canonical) << path;
    }
}

TEST_F(DirectoryPackTest, a_folder_is_listed_again_for_case_lookups_once_it_changes) {
    ASSERT_EQ(pack.makeCanonical("SUB/DIR/FILE.png"), "sub/dir/file.png");
    // Back-date the folder, so that its next change shows however coarse the clock.
    const std::filesystem::path folder = root / "sub/dir";
    std::filesystem::last_write_time(folder, std::filesystem::last_write_time(folder) - std::chrono::hours(1));
    ASSERT_EQ(pack.makeCanonical("SUB/DIR/FILE.png"), "sub/dir/file.png");
    dir.write_file("pack/sub/dir/New.png", "new");
    EXPECT_EQ(pack.makeCanonical("sub/dir/NEW.PNG"), "sub/dir/New.png");
}

TEST_F(DirectoryPackTest, of_names_that_differ_only_in_case_the_smallest_is_chosen) {
    dir.write_file("pack/Case.png", "upper");
    dir.write_file("pack/case.png", "lower");
    EXPECT_EQ(pack.makeCanonical("CASE.PNG"), "Case.png");
    EXPECT_EQ(pack.makeCanonical("case.png"), "case.png");
}

TEST_F(DirectoryPackTest, files_are_read_only_when_they_fill_the_destination) {
    std::vector<std::uint8_t> exact(pack.getSize("sub/dir/file.png"));
    ASSERT_EQ(exact.size(), 9u);
    ASSERT_TRUE(pack.load("sub/dir/file.png", exact));
    EXPECT_EQ(std::string(exact.begin(), exact.end()), "file data");

    std::vector<std::uint8_t> larger(10);
    EXPECT_FALSE(pack.load("sub/dir/file.png", larger));
    EXPECT_FALSE(pack.load("missing.png", larger));
    EXPECT_EQ(pack.getSize("missing.png"), 0u);
    EXPECT_EQ(pack.getSize("sub"), 0u);
}

TEST_F(DirectoryPackTest, exists_needs_a_path) {
    EXPECT_TRUE(pack.exists("top.png"));
    EXPECT_TRUE(pack.exists("sub/dir/file.png"));
    EXPECT_FALSE(pack.exists("TOP.png"));
    EXPECT_FALSE(pack.exists(""));
}

TEST_F(DirectoryPackTest, paths_that_lead_out_of_the_pack_are_refused_by_every_operation) {
    std::filesystem::create_symlink(dir / "outside.png", root / "escape.png");
    const std::string absolute = (dir / "outside.png").string();
    for (const std::string& path :
         {std::string("../outside.png"), std::string("sub/../../outside.png"), std::string("/etc/passwd"), absolute,
          std::string("escape.png"), std::string("../PACK/top.png")}) {
        SCOPED_TRACE(path);
        std::vector<std::uint8_t> buffer(7);
        EXPECT_FALSE(pack.exists(path));
        EXPECT_EQ(pack.getSize(path), 0u);
        EXPECT_FALSE(pack.load(path, buffer));
        EXPECT_EQ(pack.makeCanonical(path), "");
    }
    // Dot-dot that stays inside is no escape.
    EXPECT_TRUE(pack.exists("sub/../top.png"));
}

}  // namespace
}  // namespace Zorv
