/*
 * Runs a shell command as a child process with its output in a file, and looks up processes
 * through /proc. The constructor forks, and polling for the end reaps the child and stores its
 * exit status. That stored status then decides whether a signal may still be sent and whether the
 * destructor has anything left to kill.
 */
#include "testsupport/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "testsupport/waiting.h"

namespace testsupport {

ChildProcess::ChildProcess(const std::string& folder, const std::string& command, const std::string& output) {
    // With exec a simple command takes the shell's place, so the stored id is the command's own
    // and signals reach it. The string is built before the fork because allocating memory in the
    // child is not safe.
    const std::string script = "exec " + command;
    pid_ = fork();
    if (pid_ < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid_ == 0) {
        // Only what is safe after fork: the test may run threads.
        const int in = open("/dev/null", O_RDONLY);
        // The folder is entered before the output file is opened, so a relative output path is
        // taken from that folder.
        if (chdir(folder.c_str()) != 0 || in < 0 || dup2(in, STDIN_FILENO) < 0) {
            _exit(125);
        }
        const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Both streams share one open file and its position, so neither overwrites the other.
        if (out < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(out, STDERR_FILENO) < 0) {
            _exit(125);
        }
        execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
        // Reached when the shell could not be started; a failed setup ends with 125 instead.
        _exit(126);
    }
}

ChildProcess::~ChildProcess() {
    // A child still running is killed and then waited for, so that no zombie stays behind.
    if (!has_ended()) {
        send(SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

bool ChildProcess::has_ended() {
    if (status_) {
        return true;
    }
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        // A death by signal is reported as shells do: SIGKILL, 9, gives 137.
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return status_.has_value();
}

void ChildProcess::send(int signal) const {
    // Once reaped, the id may be another process's.
    if (!status_) {
        kill(pid_, signal);
    }
}

namespace {

// The state letter and the parent of a process from /proc/<pid>/stat, "pid (name) S ppid ...",
// whose name may hold spaces and parentheses of its own; none once it is gone.
struct ProcessState {
    char state = '?';
    pid_t parent = -1;
};

std::optional<ProcessState> process_state(pid_t pid) {
    std::ifstream file{"/proc/" + std::to_string(pid) + "/stat"};
    std::string line;
    if (!std::getline(file, line)) {
        return std::nullopt;
    }
    // The last parenthesis ends the name even when the name holds one: in "7 (a) b) S 1" the rest
    // is " S 1".
    const std::size_t name_end = line.rfind(')');
    if (name_end == std::string::npos) {
        return std::nullopt;
    }
    std::istringstream rest{line.substr(name_end + 1)};
    ProcessState state;
    if (!(rest >> state.state >> state.parent)) {
        return std::nullopt;
    }
    return state;
}

}  // namespace

std::vector<pid_t> child_processes_of(pid_t parent) {
    std::vector<pid_t> children;
    std::error_code error;
    // With the error code, a /proc that cannot be opened gives an empty loop.
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator{"/proc", error}) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const auto pid = static_cast<pid_t>(std::stol(name));
        if (const std::optional<ProcessState> state = process_state(pid); state && state->parent == parent) {
            children.push_back(pid);
        }
    }
    return children;
}

bool process_runs(pid_t pid) {
    const std::optional<ProcessState> state = process_state(pid);
    // A zombie keeps its /proc entry until it is reaped, so having an entry is not enough.
    return state && state->state != 'Z' && state->state != 'X';
}

bool ChildProcess::wait_for_end(std::chrono::steady_clock::duration deadline) {
    return wait_until([this] { return has_ended(); }, deadline, std::chrono::milliseconds(10));
}

}  // namespace testsupport
