/*
 * Crashes a helper program on purpose, in a process of its own, and checks what the crash handler
 * leaves behind. run_crash_child starts the helper with a mode and a dump path, waits for it to
 * end, and hands back its wait status and its standard error text. The text helpers then cut
 * frames, single lines, register values and the stack part out of the report or the dump. The dump
 * stays on disk until a test reads it, so the test's TempDir must outlive that read.
 */
#include "platform/crash_handler.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "testsupport/temp_dir.h"

extern char** environ;

namespace platform {
namespace {

// The status is the raw value from waitpid, to be read with the WIFSIGNALED and WTERMSIG macros.
// Its initial 0 reads as a normal exit, so a child that never started fails the tests that ask for
// a signal.
struct CrashRun {
    int wait_status = 0;
    std::string report;  // what the child wrote on standard error
    std::filesystem::path dump;
};

// Runs the crash child with `mode`, its standard error going to a file of the test's own folder.
CrashRun run_crash_child(const testsupport::TempDir& dir, const std::string& mode) {
    CrashRun run;
    run.dump = dir / std::string{crash_dump_file_name};
    const std::filesystem::path log = dir / "stderr.log";

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Opens the log as descriptor 2 in the child only; the test's own standard error is untouched.
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string program = PLATFORM_CRASH_CHILD;
    // The child insists on exactly two arguments after its name, the mode and the dump path. The
    // array holds bare pointers into program, mode and run.dump, so those strings must stay
    // unchanged until the spawn returns; the null ends the list.
    std::vector<char*> argv{program.data(), const_cast<char*>(mode.c_str()), const_cast<char*>(run.dump.c_str()),
                            nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // An EXPECT, because the ASSERT macros return without a value and cannot be used in a function
    // that returns one.
    EXPECT_EQ(spawned, 0);
    if (spawned == 0) {
        // Waiting first means that the child has finished writing before the log is read below.
        waitpid(pid, &run.wait_status, 0);
    }
    run.report = testsupport::read_file(log);
    return run;
}

std::vector<std::string> frame_lines(const std::string& report) {
    std::vector<std::string> frames;
    std::istringstream lines{report};
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("  #", 0) == 0) {
            frames.push_back(line);
        }
    }
    return frames;
}

// Lower-case digits only, and an empty text does not count as a number.
bool is_hex(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// "  #NN MODULE + 0xOFFSET", optionally followed by " (SYMBOL + 0xOFFSET)".
bool is_frame_line(std::string_view line, std::size_t number) {
    char prefix[32];
    // The number is padded to two digits, so frame 0 must begin with "  #00 " and frame 47 with "
    // #47 ".
    std::snprintf(prefix, sizeof prefix, "  #%02zu ", number);
    if (line.rfind(prefix, 0) != 0) {
        return false;
    }
    line.remove_prefix(std::strlen(prefix));
    const std::size_t plus = line.find(" + 0x");
    // The module name must be present and free of spaces.
    if (plus == 0 || plus == std::string_view::npos || line.substr(0, plus).find(' ') != std::string_view::npos) {
        return false;
    }
    line.remove_prefix(plus + 5);
    const std::size_t symbol = line.find(" (");
    if (symbol == std::string_view::npos) {
        return is_hex(line);
    }
    const std::string_view symbol_part = line.substr(symbol + 2);
    const std::size_t symbol_plus = symbol_part.rfind(" + 0x");
    // The last " + 0x" splits symbol from offset, and the closing bracket is left out of the
    // digits. For "main + 0x1f)" the size is 12 and symbol_plus is 4, so 12 - 4 - 6 = 2 characters
    // are taken from position 9: "1f".
    return is_hex(line.substr(0, symbol)) && symbol_part.back() == ')' && symbol_plus != std::string_view::npos &&
           is_hex(symbol_part.substr(symbol_plus + 5, symbol_part.size() - symbol_plus - 6));
}

// An empty list passes, so callers check the number of frames first.
void expect_numbered_frames(const std::vector<std::string>& frames) {
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_TRUE(is_frame_line(frames[i], i)) << frames[i];
    }
}

// The one line of `text` that begins with `prefix`, without its newline; empty when none does.
std::string line_starting(const std::string& text, const std::string& prefix) {
    // The newline in the search ties the prefix to the start of a line, so a match on the very
    // first line of the text is not found. If the last line has no newline, the length runs past
    // the end and substr cuts it there.
    const std::size_t at = text.find("\n" + prefix);
    if (at == std::string::npos) {
        return {};
    }
    return text.substr(at + 1, text.find('\n', at + 1) - at - 1);
}

// The dump's stack part: "stack from 0xSTART (raw bytes to the end of the file)" and the bytes.
struct StackDump {
    // Set only when both header texts are there with a hexadecimal address between them; start
    // means nothing otherwise.
    bool found = false;
    std::uint64_t start = 0;
    std::size_t bytes = 0;
};

StackDump stack_dump(const std::string& dump) {
    StackDump stack;
    const std::string header = "\nstack from 0x";
    const std::string header_end = " (raw bytes to the end of the file)\n";
    const std::size_t at = dump.find(header);
    // When the header is missing, at is npos and this search finds nothing either, so one check
    // afterwards covers both.
    const std::size_t end = dump.find(header_end, at);
    if (at == std::string::npos || end == std::string::npos) {
        return stack;
    }
    const std::string start = dump.substr(at + header.size(), end - at - header.size());
    stack.found = is_hex(start);
    stack.start = stack.found ? std::stoull(start, nullptr, 16) : 0;
    stack.bytes = dump.size() - (end + header_end.size());
    return stack;
}

// A register's value from the dump's "  NAME 0x..." line; 0 when there is none.
std::uint64_t register_value(const std::string& dump, const std::string& name) {
    const std::string line = line_starting(dump, "  " + name + " 0x");
    // Skips two spaces, the name and " 0x": for "rsp" that is 3 + 5 = 8 characters, leaving the
    // digits.
    return line.empty() ? 0 : std::stoull(line.substr(name.size() + 5), nullptr, 16);
}

TEST(CrashHandler, a_null_read_reports_the_fault_the_thread_and_the_stack_then_ends_the_process) {
    testsupport::TempDir dir;
    const CrashRun run = run_crash_child(dir, "null-read");

    ASSERT_TRUE(WIFSIGNALED(run.wait_status)) << run.report;
    EXPECT_EQ(WTERMSIG(run.wait_status), SIGSEGV);
    const std::string fatal = line_starting(run.report, "Fatal exception ");
    EXPECT_EQ(fatal.rfind("Fatal exception SIGSEGV (segmentation fault) at 0x", 0), 0u) << run.report;
    // The fatal line gives the module by its full path, while the frame lines below give the file
    // name alone.
    EXPECT_NE(fatal.find(" (" + std::string{PLATFORM_CRASH_CHILD} + " + 0x"), std::string::npos) << fatal;
    EXPECT_NE(run.report.find("\n  reading address 0x0\n"), std::string::npos) << run.report;
    const std::string thread = line_starting(run.report, "  thread ");
    // The prefix takes 9 characters and the quoted name with its space 15, so more than 24 means
    // that something stands between them.
    EXPECT_TRUE(thread.size() > 24 && thread.ends_with(" \"crash worker\"")) << run.report;

    const std::vector<std::string> frames = frame_lines(run.report);
    ASSERT_GE(frames.size(), 3u) << run.report;
    expect_numbered_frames(frames);
    // The first frame must be the function that faulted, not one of the handler's own.
    EXPECT_EQ(frames[0].rfind("  #00 platform_crash_child + 0x", 0), 0u) << frames[0];
    EXPECT_NE(frames[0].find(" (crash_child_read_null + 0x"), std::string::npos) << frames[0];
    EXPECT_NE(run.report.find("  crash dump written to " + run.dump.string() + "\n"), std::string::npos);
}

TEST(CrashHandler, a_deep_stack_lists_exactly_forty_eight_frames) {
    testsupport::TempDir dir;
    // The child recurses from depth 100 down to 0, which is 101 nested calls and well beyond the
    // limit on listed frames.
    const CrashRun run = run_crash_child(dir, "deep");

    EXPECT_NE(run.report.find("\n  writing address 0x0\n"), std::string::npos) << run.report;
    const std::vector<std::string> frames = frame_lines(run.report);
    ASSERT_EQ(frames.size(), crash_report_max_frames) << run.report;
    expect_numbered_frames(frames);
    EXPECT_EQ(frames.back().rfind("  #47 ", 0), 0u);
}

TEST(CrashHandler, every_fatal_kind_is_reported_by_name_and_ends_the_process_by_its_signal) {
    const struct {
        const char* mode;
        int signal_number;
        const char* kind;
    } cases[] = {
        {"overflow", SIGSEGV, "SIGSEGV (segmentation fault)"},
        {"divide", SIGFPE, "SIGFPE (arithmetic fault)"},
        {"abort", SIGABRT, "SIGABRT (abort)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // A fresh folder for each mode, so that a dump from the case before cannot satisfy the
        // check that one exists.
        testsupport::TempDir dir;
        const CrashRun run = run_crash_child(dir, c.mode);
        ASSERT_TRUE(WIFSIGNALED(run.wait_status)) << run.report;
        EXPECT_EQ(WTERMSIG(run.wait_status), c.signal_number);
        EXPECT_NE(run.report.find(std::string{"\nFatal exception "} + c.kind + " at 0x"), std::string::npos)
            << run.report;
        EXPECT_FALSE(frame_lines(run.report).empty()) << run.report;
        EXPECT_TRUE(std::filesystem::exists(run.dump));
    }
}

TEST(CrashHandler, the_dump_replaces_an_old_one_and_holds_the_report_registers_and_stack_bytes) {
    testsupport::TempDir dir;
    // 4 MiB of filler, more than the 1 MiB of stack that a dump may hold, so writing over the old
    // file without shortening it would leave a run of x at the end.
    dir.write_file(std::string{crash_dump_file_name}, std::string(1 << 22, 'x'));
    const CrashRun run = run_crash_child(dir, "null-read");

    const std::string dump = testsupport::read_file(run.dump);
    EXPECT_EQ(dump.find('x' + std::string(64, 'x')), std::string::npos) << "old dump left behind";
    const std::size_t report_start = run.report.find("\nFatal exception");
    const std::size_t report_end = run.report.find("  crash dump written");
    ASSERT_NE(report_start, std::string::npos);
    // The dump opens with the same text as the report, up to the line that announces the dump
    // itself.
    EXPECT_EQ(dump.rfind(run.report.substr(report_start, report_end - report_start), 0), 0u);
    const std::size_t registers = dump.find("\nregisters\n");
    ASSERT_NE(registers, std::string::npos);
    std::istringstream register_lines{dump.substr(registers + 11)};
    std::string line;
    // Each of the 21 register lines must end in " 0x" and 16 digits, 19 characters together, so
    // values are padded to the full 64 bits.
    for (int i = 0; i < 21; ++i) {
        std::getline(register_lines, line);
        const std::size_t value = line.find(" 0x");
        EXPECT_TRUE(line.rfind("  ", 0) == 0 && value != std::string::npos && line.size() == value + 19 &&
                    is_hex(std::string_view{line}.substr(value + 3)))
            << line;
    }

    const StackDump stack = stack_dump(dump);
    ASSERT_TRUE(stack.found);
    EXPECT_GE(stack.bytes, 128u);
    EXPECT_LE(stack.bytes, std::size_t{1} << 20);
}

// A link at the dump's name, to a file elsewhere, is replaced by the dump, never written through.
TEST(CrashHandler, the_dump_takes_the_place_of_a_link_at_its_name) {
    testsupport::TempDir dir;
    const std::filesystem::path elsewhere = dir.write_file("elsewhere/notes.txt", "kept");
    std::filesystem::create_symlink(elsewhere, dir / std::string{crash_dump_file_name});
    const CrashRun run = run_crash_child(dir, "null-read");

    // symlink_status does not follow links, so a link still standing at the dump's name would fail
    // here.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(run.dump)));
    EXPECT_NE(testsupport::read_file(run.dump).find("Fatal exception"), std::string::npos);
    EXPECT_EQ(testsupport::read_file(elsewhere), "kept");
}

// An overflow leaves the stack pointer at the end of the stack or inside the guard page below it;
// either way the dump holds the stack from the first readable page on, not nothing.
TEST(CrashHandler, the_dump_of_a_stack_overflow_holds_the_stack_above_the_guard_page) {
    for (const char* mode : {"overflow", "overflow-in-frame"}) {
        SCOPED_TRACE(mode);
        testsupport::TempDir dir;
        const CrashRun run = run_crash_child(dir, mode);
        ASSERT_TRUE(WIFSIGNALED(run.wait_status)) << run.report;
        EXPECT_EQ(WTERMSIG(run.wait_status), SIGSEGV);
        const std::string dump = testsupport::read_file(run.dump);
        const std::uint64_t stack_pointer = register_value(dump, "rsp");
        ASSERT_NE(stack_pointer, 0u) << dump.substr(0, 4096);
        const StackDump stack = stack_dump(dump);
        ASSERT_TRUE(stack.found);
        EXPECT_GE(stack.bytes, std::size_t{4096}) << "from 0x" << std::hex << stack.start;
        // At the stack pointer (with its red zone), or at the page above it in the guard.
        EXPECT_GE(stack.start + 128, stack_pointer) << std::hex << stack.start;
        // With a 4096-byte guard, the oversized frame puts the stack pointer about 2048 bytes
        // below the stack, and the dump starts about that far above it. The 64 KiB leaves room for
        // larger guards.
        EXPECT_LE(stack.start, stack_pointer + 64 * 1024) << std::hex << stack.start;
    }
}

}  // namespace
}  // namespace platform
