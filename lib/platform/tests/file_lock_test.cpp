/*
 * Checks platform::FileLock within one process: two lock objects on one path exclude each other, a
 * move carries the hold along, and unlock gives the file up. Each test works in a TempDir of its
 * own and passes one error through its calls. A file held elsewhere is an ordinary result that
 * leaves that error clear, while a failure sets it.
 */
#include "platform/file_lock.h"

#include <gtest/gtest.h>

#include <string>

#include "testsupport/links.h"
#include "testsupport/temp_dir.h"

namespace platform {
namespace {

TEST(FileLock, is_held_by_one_lock_at_a_time_and_taken_again_once_released) {
    testsupport::TempDir dir;
    // The contents put here are read back at the end, which would show a lock that empties or
    // rewrites its file.
    const auto path = dir.write_file("program.lock", "kept");
    std::error_code error;
    FileLock first;
    ASSERT_EQ(first.lock(path, error), FileLock::Result::locked) << error.message();
    EXPECT_TRUE(first.is_locked());

    FileLock second;
    EXPECT_EQ(second.lock(path, error), FileLock::Result::held_elsewhere);
    EXPECT_FALSE(error);
    EXPECT_FALSE(second.is_locked());

    // A lock moved keeps holding; released, the file can be locked again.
    FileLock moved = std::move(first);
    EXPECT_FALSE(first.is_locked());
    EXPECT_EQ(second.lock(path, error), FileLock::Result::held_elsewhere);
    moved.unlock();
    EXPECT_EQ(second.lock(path, error), FileLock::Result::locked);
    EXPECT_EQ(testsupport::read_file(path), "kept");
}

TEST(FileLock, makes_a_missing_file_and_reports_what_the_system_refuses) {
    testsupport::TempDir dir;
    std::error_code error;
    FileLock lock;
    EXPECT_EQ(lock.lock(dir / "program.lock", error), FileLock::Result::locked);
    EXPECT_EQ(testsupport::read_file(dir / "program.lock"), "");

    FileLock elsewhere;
    // The folder itself is absent here: lock makes a missing file, but not the folders above it.
    EXPECT_EQ(elsewhere.lock(dir / "missing" / "program.lock", error), FileLock::Result::failed);
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
}

// A link at the name is none of the program's: the file it leads to is neither opened nor locked.
TEST(FileLock, a_link_at_the_name_locks_nothing_it_leads_to) {
    testsupport::TempDir dir;
    const auto elsewhere = dir.write_file("elsewhere/notes.txt", "kept");
    if (!testsupport::make_symlink(elsewhere, dir / "program.lock")) {
        GTEST_SKIP() << testsupport::no_symlinks;
    }
    std::error_code error;
    FileLock lock;
    ASSERT_EQ(lock.lock(dir / "program.lock", error), FileLock::Result::locked) << error.message();
    FileLock again;
    // The name still excludes a second lock, so both objects settle on the same file although a
    // link lay there at first.
    EXPECT_EQ(again.lock(dir / "program.lock", error), FileLock::Result::held_elsewhere);

    FileLock other;
    EXPECT_EQ(other.lock(elsewhere, error), FileLock::Result::locked) << "the file the link led to is free";
    EXPECT_EQ(testsupport::read_file(elsewhere), "kept");
}

}  // namespace
}  // namespace platform
