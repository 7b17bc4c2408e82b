#include "platform/file_lock.h"

#include <gtest/gtest.h>

#include <string>

#include "testsupport/temp_dir.h"

namespace platform {
namespace {

TEST(FileLock, is_held_by_one_lock_at_a_time_and_taken_again_once_released) {
    testsupport::TempDir dir;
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
    EXPECT_EQ(elsewhere.lock(dir / "missing" / "program.lock", error), FileLock::Result::failed);
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
}

}  // namespace
}  // namespace platform
