// The Win32 crash handler, on a child that faults on purpose.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "platform/crash_handler.h"
#include "testsupport/temp_dir.h"

namespace platform {
namespace {

struct ChildRun {
    DWORD exitCode = 0;
    bool ended = false;
    std::string report;
};

// Far longer than a crash report takes on a busy machine.
constexpr DWORD child_deadline_ms = 120'000;

ChildRun runChild(const std::string& mode, const std::filesystem::path& dump, const std::filesystem::path& log) {
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    HANDLE errors = CreateFileW(log.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(errors, INVALID_HANDLE_VALUE);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdError = errors;
    std::wstring command = L"\"" + std::filesystem::path(PLATFORM_CRASH_CHILD).wstring() + L"\" " +
                           std::wstring(mode.begin(), mode.end()) + L" \"" + dump.wstring() + L"\"";
    PROCESS_INFORMATION process{};
    ChildRun run;
    if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        run.ended = WaitForSingleObject(process.hProcess, child_deadline_ms) == WAIT_OBJECT_0;
        if (!run.ended) {
            TerminateProcess(process.hProcess, 1);
            WaitForSingleObject(process.hProcess, INFINITE);
        }
        GetExitCodeProcess(process.hProcess, &run.exitCode);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    } else {
        ADD_FAILURE() << "cannot start the crash child";
    }
    CloseHandle(errors);
    run.report = testsupport::read_file(log);
    return run;
}

// The lines of the report, in the order they come.
std::vector<std::string> lines_of(const std::string& report) {
    std::vector<std::string> lines;
    std::istringstream stream(report);
    for (std::string line; std::getline(stream, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

TEST(CrashHandler, reports_the_code_the_module_the_access_the_thread_and_the_frames_and_writes_a_minidump) {
    struct Case {
        const char* mode;
        DWORD code;
        const char* access;  // the second line, when the fault is an access violation
    };
    const Case cases[] = {
        {"null-read", STATUS_ACCESS_VIOLATION, "  reading address "},
        {"deep", STATUS_ACCESS_VIOLATION, "  writing address "},
        {"divide", STATUS_INTEGER_DIVIDE_BY_ZERO, nullptr},
    };
    for (const Case& c : cases) {
        testsupport::TempDir dir;
        dir.write_file("crash.dmp", "an older dump");
        const ChildRun run = runChild(c.mode, dir / "crash.dmp", dir / "stderr.txt");
        const std::vector<std::string> lines = lines_of(run.report);
        ASSERT_GE(lines.size(), 4u) << run.report;
        char first[64];
        std::snprintf(first, sizeof(first), "Fatal exception 0x%08lX at ", c.code);
        // The module by its full path (a drive letter first), the address as an offset in it.
        EXPECT_EQ(lines[0].rfind(first, 0), 0u) << run.report;
        const size_t module = lines[0].find(" (");
        ASSERT_NE(module, std::string::npos) << run.report;
        EXPECT_EQ(lines[0].substr(module + 3, 2), ":\\") << run.report;
        EXPECT_NE(lines[0].find("\\platform_crash_child.exe + 0x", module), std::string::npos) << run.report;
        size_t next = 1;
        if (c.access != nullptr) {
            EXPECT_EQ(lines[1].rfind(c.access, 0), 0u) << run.report;
            next = 2;
        }
        EXPECT_EQ(lines[next].rfind("  thread ", 0), 0u) << run.report;
        EXPECT_NE(lines[next].find(" \"crash worker\""), std::string::npos) << run.report;
        EXPECT_EQ(lines[next + 1].rfind("  #00 platform_crash_child.exe + 0x", 0), 0u) << run.report;
        const size_t frames = static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
            return l.rfind("  #", 0) == 0;
        }));
        EXPECT_LE(frames, crash_report_max_frames);
        if (std::string(c.mode) == "deep") {
            EXPECT_EQ(frames, crash_report_max_frames) << run.report;
        }
        EXPECT_NE(run.report.find("  minidump written to " + (dir / "crash.dmp").string()), std::string::npos)
            << run.report;
        EXPECT_EQ(testsupport::read_file(dir / "crash.dmp").substr(0, 4), "MDMP") << c.mode;
        // The filter hands the exception on: the process ends by the system's handling, with a failure.
        EXPECT_TRUE(run.ended) << c.mode;
        EXPECT_NE(run.exitCode, 0u) << c.mode;
    }
}

// A fault inside the filter, here in the dump writer, ends the process with the status of the crash
// it was reporting, the report written up to the dump.
TEST(CrashHandler, a_fault_while_writing_the_dump_ends_the_process_with_the_crashs_status_and_the_report_kept) {
    testsupport::TempDir dir;
    const ChildRun run = runChild("divide-dump-writer-faults", dir / "crash.dmp", dir / "stderr.txt");
    EXPECT_TRUE(run.ended) << "still running after " << child_deadline_ms << " ms\n" << run.report;
    EXPECT_EQ(run.exitCode, static_cast<DWORD>(STATUS_INTEGER_DIVIDE_BY_ZERO)) << std::hex << run.exitCode;
    const std::vector<std::string> lines = lines_of(run.report);
    ASSERT_GE(lines.size(), 3u) << run.report;
    char first[64];
    std::snprintf(first, sizeof(first), "Fatal exception 0x%08lX at ", STATUS_INTEGER_DIVIDE_BY_ZERO);
    EXPECT_EQ(lines[0].rfind(first, 0), 0u) << run.report;
    EXPECT_NE(lines[1].find(" \"crash worker\""), std::string::npos) << run.report;
    EXPECT_EQ(lines[2].rfind("  #00 platform_crash_child.exe + 0x", 0), 0u) << run.report;
    // One report: the writer's own fault is not reported over it.
    EXPECT_EQ(run.report.find("Fatal exception", run.report.find("Fatal exception") + 1), std::string::npos)
        << run.report;
    EXPECT_EQ(run.report.find("minidump written"), std::string::npos) << run.report;
}

}  // namespace
}  // namespace platform
