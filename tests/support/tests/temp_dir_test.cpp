/*
 * Checks on real folders that a written file reads back, that leaving the scope deletes the
 * folder, and that two live folders differ.
 */
#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>

namespace testsupport {
namespace {

TEST(TempDir, holds_written_files_and_is_removed_with_its_contents) {
    // Declared outside the block because the path has to outlive the TempDir.
    std::filesystem::path kept;
    {
        TempDir dir;
        kept = dir.path();
        const auto file = dir.write_file("a/b.txt", "contents");
        EXPECT_EQ(read_file(file), "contents");
        EXPECT_EQ(file, dir / "a/b.txt");
    }
    EXPECT_FALSE(std::filesystem::exists(kept));
}

TEST(TempDir, two_folders_are_distinct) {
    TempDir first, second;
    EXPECT_NE(first.path(), second.path());
}

}  // namespace
}  // namespace testsupport
