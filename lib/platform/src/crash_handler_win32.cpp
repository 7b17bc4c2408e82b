#include <cstdio>
#include <cstring>
#include <string>

#include "platform/crash_handler.h"
#include "platform/dynamic_library.h"
#include "platform/thread.h"
#include "win32.h"

#include <dbghelp.h>

// The unhandled-exception filter prints the report on standard error and writes a minidump with the
// debug help library, loaded at run time; the process then ends with the exception's code.

namespace platform {

namespace {

std::wstring dump_file;
LPTOP_LEVEL_EXCEPTION_FILTER previous_filter = nullptr;
volatile LONG crashing = 0;

const char* exception_name(DWORD code) {
    switch (code) {
        case EXCEPTION_ACCESS_VIOLATION: return "EXCEPTION_ACCESS_VIOLATION (segmentation fault)";
        case EXCEPTION_IN_PAGE_ERROR: return "EXCEPTION_IN_PAGE_ERROR (bus error)";
        case EXCEPTION_STACK_OVERFLOW: return "EXCEPTION_STACK_OVERFLOW (stack overflow)";
        case EXCEPTION_INT_DIVIDE_BY_ZERO:
        case EXCEPTION_INT_OVERFLOW:
        case EXCEPTION_FLT_DIVIDE_BY_ZERO:
        case EXCEPTION_FLT_INVALID_OPERATION: return "arithmetic fault";
        case EXCEPTION_ILLEGAL_INSTRUCTION:
        case EXCEPTION_PRIV_INSTRUCTION: return "illegal instruction";
        default: return "exception";
    }
}

void print_place(DWORD64 address) {
    const std::filesystem::path module = module_path_of(reinterpret_cast<const void*>(address));
    HMODULE base = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(address), &base);
    std::fprintf(stderr, "%s + 0x%llx", module.empty() ? "?" : module.filename().string().c_str(),
                 static_cast<unsigned long long>(address - reinterpret_cast<DWORD64>(base)));
}

// Unwinds from the faulting context through the functions' unwind tables.
void print_frames(CONTEXT context) {
    for (std::size_t frame = 0; frame < crash_report_max_frames && context.Rip != 0; ++frame) {
        std::fprintf(stderr, "  #%02zu ", frame);
        print_place(context.Rip);
        std::fputc('\n', stderr);
        DWORD64 image_base = 0;
        PRUNTIME_FUNCTION function = RtlLookupFunctionEntry(context.Rip, &image_base, nullptr);
        if (function == nullptr) {
            // A leaf function: the return address is on top of the stack.
            context.Rip = *reinterpret_cast<DWORD64*>(context.Rsp);
            context.Rsp += 8;
            continue;
        }
        void* handler_data = nullptr;
        DWORD64 establisher = 0;
        RtlVirtualUnwind(UNW_FLAG_NHANDLER, image_base, context.Rip, function, &context, &handler_data, &establisher,
                         nullptr);
    }
}

using WriteDump = BOOL(WINAPI*)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE, PMINIDUMP_EXCEPTION_INFORMATION,
                                PMINIDUMP_USER_STREAM_INFORMATION, PMINIDUMP_CALLBACK_INFORMATION);

bool write_dump(EXCEPTION_POINTERS* pointers) {
    if (dump_file.empty()) return false;
    HMODULE dbghelp = LoadLibraryW(L"dbghelp.dll");
    auto write = dbghelp != nullptr
                     ? reinterpret_cast<WriteDump>(reinterpret_cast<void*>(GetProcAddress(dbghelp, "MiniDumpWriteDump")))
                     : nullptr;
    if (write == nullptr) return false;
    HANDLE file = CreateFileW(dump_file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    MINIDUMP_EXCEPTION_INFORMATION exception{GetCurrentThreadId(), pointers, FALSE};
    const BOOL written = write(GetCurrentProcess(), GetCurrentProcessId(), file, MiniDumpWithThreadInfo, &exception,
                               nullptr, nullptr);
    CloseHandle(file);
    return written != FALSE;
}

LONG WINAPI report_crash(EXCEPTION_POINTERS* pointers) {
    // Only the first faulting thread reports; the others wait for the process to end.
    if (InterlockedExchange(&crashing, 1) != 0) {
        Sleep(INFINITE);
    }
    const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
    std::fprintf(stderr, "\nFatal exception %s at 0x%llx (", exception_name(record.ExceptionCode),
                 reinterpret_cast<unsigned long long>(record.ExceptionAddress));
    print_place(reinterpret_cast<DWORD64>(record.ExceptionAddress));
    std::fprintf(stderr, ")\n");
    if (record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record.NumberParameters >= 2) {
        std::fprintf(stderr, "  %s address 0x%llx\n", record.ExceptionInformation[0] == 1 ? "writing" : "reading",
                     static_cast<unsigned long long>(record.ExceptionInformation[1]));
    }
    const std::string thread_name = current_thread_name();
    std::fprintf(stderr, "  thread %lu", GetCurrentThreadId());
    if (!thread_name.empty()) std::fprintf(stderr, " \"%s\"", thread_name.c_str());
    std::fputc('\n', stderr);
    print_frames(*pointers->ContextRecord);
    if (write_dump(pointers)) {
        std::fprintf(stderr, "  crash dump written to %s\n", std::filesystem::path(dump_file).string().c_str());
    }
    std::fflush(stderr);
    // The report and the dump are written: the process ends now with the exception's code, rather than
    // being held open by the system's fault box (or, under Wine, a debugger).
    if (previous_filter != nullptr) {
        const LONG previous = previous_filter(pointers);
        if (previous != EXCEPTION_CONTINUE_SEARCH) return previous;
    }
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

void install_crash_handler(std::string_view dump_path) {
    const std::filesystem::path path = dump_path.empty()
                                           ? executable_path().parent_path() / crash_dump_file_name
                                           : std::filesystem::path(std::u8string(dump_path.begin(), dump_path.end()));
    dump_file = path.wstring();
    static bool installed = false;
    if (!installed) {
        installed = true;
        previous_filter = SetUnhandledExceptionFilter(report_crash);
        prepare_crash_stack_for_current_thread();
    }
}

void prepare_crash_stack_for_current_thread() {
    // Stack kept back for the filter after a stack overflow, the role the alternate signal stack plays
    // on Linux.
    ULONG guarantee = 64 * 1024;
    SetThreadStackGuarantee(&guarantee);
}

}  // namespace platform
