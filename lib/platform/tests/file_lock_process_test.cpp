// The lock against other processes: one that holds it keeps it from this one until it dies, also
// when it is killed (as a crash would end it).

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>

#include "platform/file_lock.h"
#include "testsupport/child_process.h"
#include "testsupport/temp_dir.h"
#include "testsupport/waiting.h"

namespace platform {
namespace {

TEST(FileLockProcess, a_lock_held_by_another_process_is_released_when_that_process_is_killed) {
    testsupport::TempDir dir;
    const auto path = dir / "program.lock";
    // util-linux's flock takes the same kind of lock, from a process of its own; the command it
    // runs does not share it, and says when the lock is taken. Asking before that could take the
    // lock here first.
    testsupport::ChildProcess holder{
        dir.path().string(), "flock --close '" + path.string() + "' sh -c ': > held; exec sleep 600'", "holder.txt"};
    ASSERT_TRUE(testsupport::wait_until([&] { return std::filesystem::exists(dir / "held"); }));
    FileLock lock;
    std::error_code error;
    EXPECT_EQ(lock.lock(path, error), FileLock::Result::held_elsewhere);

    holder.send(SIGKILL);
    ASSERT_TRUE(holder.wait_for_end(testsupport::event_deadline));
    EXPECT_EQ(lock.lock(path, error), FileLock::Result::locked) << error.message();
}

}  // namespace
}  // namespace platform
