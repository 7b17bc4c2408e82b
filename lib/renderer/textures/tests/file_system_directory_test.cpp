#include "zorv/file_system_directory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "file_system_listing.h"
#include "testsupport/links.h"
#include "testsupport/permissions.h"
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
    if (!testsupport::make_directory_symlink(root / "sub", root / "linked")) {
        GTEST_SKIP() << testsupport::no_symlinks;
    }
    testsupport::make_symlink(root / "top.png", root / "alias.png");
    EXPECT_EQ(listed(pack), (std::set<std::string>{"alias.png", "sub/dir/file.png", "top.png"}));
}

// The order a walk of the tree on one thread gives, and the entries whose status it cannot read.
std::pair<std::vector<std::string>, std::vector<std::filesystem::path>> walkedInOrder(
    const std::filesystem::path& root) {
    std::vector<std::string> files;
    std::vector<std::filesystem::path> unreadable;
    for (std::filesystem::recursive_directory_iterator it(root), end; it != end; ++it) {
        std::error_code error;
        const std::filesystem::file_status status = it->status(error);
        if (error && status.type() != std::filesystem::file_type::not_found) {
            unreadable.push_back(it->path());
        } else if (std::filesystem::is_regular_file(status)) {
            files.push_back(it->path().lexically_relative(root).generic_string());
        }
    }
    return {files, unreadable};
}

std::vector<std::string> listedInOrder(const FileSystem& pack) {
    std::vector<std::string> files;
    for (FileSystemIterator it = pack.begin(), end = pack.end(); !it->equal(*end); it->increment()) {
        files.push_back(it->value());
    }
    return files;
}

std::string skippedLine(const std::filesystem::path& path, std::errc reason) {
    return "Skipping " + path.string() + " in a texture pack: " + std::make_error_code(reason).message() + "\n";
}

// A pack folder is anyone's data: links that loop inside it (where a walk of one thread would
// fail) cost only their entries, each one line in walk order, and every other file is listed.
TEST_F(DirectoryPackTest, files_come_in_the_order_of_one_walk_and_entries_that_cannot_be_read_are_skipped) {
    // Folders among files, so that the system lists them in between.
    for (int folder = 0; folder < 6; folder++) {
        const std::string path = "pack/f" + std::to_string(folder) + "/";
        for (int file = 0; file < 5; file++) {
            dir.write_file(path + std::to_string(folder * 10 + file) + ".png", "");
            if (file % 2 == 0) dir.write_file(path + "d" + std::to_string(folder * 10 + file) + "/a.png", "");
        }
    }
    const auto [order, noneUnreadable] = walkedInOrder(root);
    ASSERT_TRUE(noneUnreadable.empty());
    EXPECT_EQ(listedInOrder(pack), order);

    // Links to themselves and to each other, whose status cannot be read.
    for (const auto& [target, link] : {std::pair{"loop", "pack/f1/loop"}, std::pair{"loop", "pack/f4/d42/loop"},
                                       std::pair{"b.png", "pack/a.png"}, std::pair{"a.png", "pack/b.png"}}) {
        if (!testsupport::make_symlink(target, dir / link)) {
            GTEST_SKIP() << "the walk's errors: " << testsupport::no_symlinks;
        }
    }
    const auto [files, unreadable] = walkedInOrder(root);
    ASSERT_EQ(unreadable.size(), 4u);
    testing::internal::CaptureStderr();
    EXPECT_EQ(listedInOrder(pack), files);
    const std::string log = testing::internal::GetCapturedStderr();
    std::string lines;
    for (const std::filesystem::path& path : unreadable) {
        lines += skippedLine(path, std::errc::too_many_symbolic_link_levels);
    }
    EXPECT_EQ(log, lines);
}

// Links to folders are not entered, also on Windows, where a junction reads as the folder it leads
// to: one back to the root would make the walk endless, two of them at each level exponential.
TEST_F(DirectoryPackTest, links_back_up_the_tree_are_not_entered) {
    if (!testsupport::make_directory_link(root, root / "sub/root")) {
        GTEST_SKIP() << testsupport::no_symlinks;
    }
    ASSERT_TRUE(testsupport::make_directory_link(root / "sub", root / "sub/dir/up"));
    ASSERT_TRUE(testsupport::make_directory_link(root / "sub/loop", root / "sub/loop"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(listed(pack), (std::set<std::string>{"sub/dir/file.png", "top.png"}));
    const std::string log = testing::internal::GetCapturedStderr();
    // A link that loops cannot be read; on Windows a junction to itself reads as a folder.
    EXPECT_TRUE(log.empty() || log == skippedLine(root / "sub/loop", std::errc::too_many_symbolic_link_levels)) << log;
}

TEST_F(DirectoryPackTest, a_subfolder_that_cannot_be_listed_is_skipped_with_the_systems_reason) {
    dir.write_file("pack/sub/locked/hidden.png", "hidden");
    std::filesystem::permissions(root / "sub/locked", std::filesystem::perms::none);
    std::vector<std::string> files;
    std::string log;
    bool applied = false;
    {
        const testsupport::PermissionsApply permissions;
        if ((applied = permissions.apply())) {
            testing::internal::CaptureStderr();
            files = listedInOrder(pack);
            log = testing::internal::GetCapturedStderr();
        }
    }
    std::filesystem::permissions(root / "sub/locked", std::filesystem::perms::owner_all);
    if (!applied) {
        GTEST_SKIP() << testsupport::permissions_do_not_apply;
    }
    EXPECT_EQ(std::set<std::string>(files.begin(), files.end()),
              (std::set<std::string>{"sub/dir/file.png", "top.png"}));
    EXPECT_EQ(log, skippedLine(root / "sub/locked", std::errc::permission_denied));
}

TEST_F(DirectoryPackTest, a_root_that_is_gone_fails_to_list) {
    FileSystemDirectory missing{ReplacementDirectory{dir / "missing", ""}};
    EXPECT_THROW(missing.begin(), std::filesystem::filesystem_error);
}

// Windows' file system finds a name in any letter case itself, and holds no two that differ only in it.
#if defined(_WIN32)
#define SKIP_WHERE_FILES_IGNORE_CASE() GTEST_SKIP() << "the file system finds names in any letter case"
#else
#define SKIP_WHERE_FILES_IGNORE_CASE() static_cast<void>(0)
#endif

TEST_F(DirectoryPackTest, canonical_paths_are_spelled_as_on_disk) {
    SKIP_WHERE_FILES_IGNORE_CASE();
    if (!testsupport::make_symlink(root / "sub/dir/file.png", root / "alias.png")) {
        GTEST_SKIP() << testsupport::no_symlinks;
    }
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
    SKIP_WHERE_FILES_IGNORE_CASE();
    ASSERT_EQ(pack.makeCanonical("SUB/DIR/FILE.png"), "sub/dir/file.png");
    // Back-date the folder, so that its next change shows however coarse the clock.
    const std::filesystem::path folder = root / "sub/dir";
    std::filesystem::last_write_time(folder, std::filesystem::last_write_time(folder) - std::chrono::hours(1));
    ASSERT_EQ(pack.makeCanonical("SUB/DIR/FILE.png"), "sub/dir/file.png");
    dir.write_file("pack/sub/dir/New.png", "new");
    EXPECT_EQ(pack.makeCanonical("sub/dir/NEW.PNG"), "sub/dir/New.png");
}

TEST_F(DirectoryPackTest, of_names_that_differ_only_in_case_the_smallest_is_chosen) {
    SKIP_WHERE_FILES_IGNORE_CASE();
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
#if !defined(_WIN32)
    EXPECT_FALSE(pack.exists("TOP.png"));  // Windows finds it in any letter case
#endif
    EXPECT_FALSE(pack.exists(""));
}

TEST_F(DirectoryPackTest, paths_that_lead_out_of_the_pack_are_refused_by_every_operation) {
    if (!testsupport::make_symlink(dir / "outside.png", root / "escape.png")) {
        GTEST_SKIP() << testsupport::no_symlinks;
    }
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
