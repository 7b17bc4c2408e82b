#pragma once

// A shell command run as a child process of the test, for tests that start programs: its end is
// seen without racing a clock, and a child that outlives its test is killed.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

class ChildProcess {
public:
    // Runs "exec <command>" in /bin/sh in `folder`, with standard input from /dev/null and
    // standard output and error into `output` (relative to the folder), so that the program the
    // command names keeps the child's process id.
    ChildProcess(const std::string& folder, const std::string& command, const std::string& output);
    ~ChildProcess();  // kills a child that still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool has_ended();
    pid_t pid() const { return pid_; }
    void send(int signal) const;
    // Waits until the child has ended or `deadline` has passed; whether it ended.
    bool wait_for_end(std::chrono::steady_clock::duration deadline);
    // The exit status, or 128 plus the signal that ended it; none while it runs.
    std::optional<int> status() const { return status_; }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// The processes whose parent is `parent` now, any process's (read from /proc).
std::vector<pid_t> child_processes_of(pid_t parent);
// Whether the process runs: it exists and has not ended (one that has ended but that nobody has
// reaped yet has ended).
bool process_runs(pid_t pid);

}  // namespace testsupport
