// The lock against other processes: one that holds it keeps it from this one until it dies, also
// when it is killed (as a crash would end it).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/file_lock.h"
#include "testsupport/temp_dir.h"

namespace platform {
namespace {

// A child process of the test that takes the same kind of lock (flock(2)) on a file of its own
// opening and holds it until it is killed, or until this process ends, when its pipe reads the
// end. It is killed and reaped with the test, whatever the test's outcome.
class LockHolder {
public:
    explicit LockHolder(const std::filesystem::path& path) {
        int held[2], release[2];
        if (::pipe2(held, O_CLOEXEC) != 0 || ::pipe2(release, O_CLOEXEC) != 0) {
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only async-signal-safe calls between fork and _exit.
            ::close(held[0]);
            ::close(release[1]);
            const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
            const char taken = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
            if (::write(held[1], &taken, 1) == 1) {
                char end;
                while (::read(release[0], &end, 1) < 0 && errno == EINTR) {
                }
            }
            ::_exit(0);
        }
        ::close(held[1]);
        ::close(release[0]);
        release_ = release[1];
        // Asking before the child has the lock could take it here first.
        char taken = 'n';
        while (pid_ > 0 && ::read(held[0], &taken, 1) < 0 && errno == EINTR) {
        }
        ::close(held[0]);
        holds_ = taken == 'y';
    }

    ~LockHolder() {
        kill();
        if (release_ >= 0) {
            ::close(release_);
        }
    }

    bool holds() const { return holds_; }

    // Kills the child and waits for its end: its lock is released by then.
    bool kill() {
        if (pid_ <= 0) {
            return false;
        }
        ::kill(pid_, SIGKILL);
        int status = 0;
        pid_t ended;
        do {
            ended = ::waitpid(pid_, &status, 0);
        } while (ended < 0 && errno == EINTR);
        pid_ = -1;
        return ended > 0 && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool holds_ = false;
};

TEST(FileLockProcess, a_lock_held_by_another_process_is_released_when_that_process_is_killed) {
    testsupport::TempDir dir;
    const auto path = dir / "program.lock";
    LockHolder holder{path};
    ASSERT_TRUE(holder.holds());
    FileLock lock;
    std::error_code error;
    EXPECT_EQ(lock.lock(path, error), FileLock::Result::held_elsewhere);

    ASSERT_TRUE(holder.kill());
    EXPECT_EQ(lock.lock(path, error), FileLock::Result::locked) << error.message();
}

}  // namespace
}  // namespace platform
