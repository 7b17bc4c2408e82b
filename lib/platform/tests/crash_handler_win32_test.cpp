// The Win32 crash handler, on a child that faults on purpose.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/crash_handler.h"
#include "testsupport/temp_dir.h"

namespace platform {
namespace {

struct ChildRun {
    DWORD exitCode = 0;
    std::string report;
};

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
        WaitForSingleObject(process.hProcess, INFINITE);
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

TEST(CrashHandler, reports_the_fault_and_writes_a_minidump) {
    struct Case {
        const char* mode;
        DWORD exitCode;
        const char* line;
        const char* detail;
    };
    // Standard error is a text stream on Windows: its lines end in CR LF.
    const Case cases[] = {
        {"null-read", STATUS_ACCESS_VIOLATION, "Fatal exception EXCEPTION_ACCESS_VIOLATION (segmentation fault)",
         "  reading address 0x0\r\n"},
        {"divide", STATUS_INTEGER_DIVIDE_BY_ZERO, "Fatal exception arithmetic fault", "  thread "},
    };
    for (const Case& c : cases) {
        testsupport::TempDir dir;
        const ChildRun run = runChild(c.mode, dir / "crash.dmp", dir / "stderr.txt");
        EXPECT_EQ(run.exitCode, c.exitCode) << c.mode;
        EXPECT_NE(run.report.find(c.line), std::string::npos) << run.report;
        EXPECT_NE(run.report.find(c.detail), std::string::npos) << run.report;
        EXPECT_NE(run.report.find("\"crash worker\""), std::string::npos) << run.report;
        EXPECT_NE(run.report.find("  #00 platform_crash_child.exe + 0x"), std::string::npos) << run.report;
        EXPECT_NE(run.report.find("crash dump written to"), std::string::npos) << run.report;
        EXPECT_EQ(testsupport::read_file(dir / "crash.dmp").substr(0, 4), "MDMP") << c.mode;
    }
}

}  // namespace
}  // namespace platform
