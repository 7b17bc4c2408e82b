#include <cstdio>
#include <cstring>
#include <string>

#include "platform/crash_handler.h"
#include "platform/utf.h"
#include "win32.h"

#include <dbghelp.h>

// The unhandled-exception filter prints the report on standard error and writes a minidump with the
// debug help library, loaded at run time, then hands the exception on to the system's own handling
// (its error reporting, or Wine's debugger), which ends the process. It works from fixed buffers on
// its stack and the platform's own calls: the heap may be what failed. Paths are read wide and
// printed as UTF-8, so that a folder name outside the system's code page still shows and still
// takes the dump.

namespace platform {

namespace {

constexpr DWORD path_size = MAX_PATH;  // 260
// A path of `path_size` wide characters as UTF-8.
constexpr int text_size = 3 * path_size;
// Data segments and thread information.
constexpr MINIDUMP_TYPE dump_type = static_cast<MINIDUMP_TYPE>(0x1001);

std::wstring dump_file;
std::string dump_file_text;
// The thread writing the report (0 while none is) and the exception it reports.
volatile LONG reporting_thread = 0;
DWORD crash_status = 0;

// The full path of a module (the executable's for null) as UTF-8, or "?".
void module_path(HMODULE module, char (&text)[text_size]) {
    wchar_t path[path_size];
    const DWORD length = GetModuleFileNameW(module, path, path_size);
    if (length == 0 || length >= path_size ||
        WideCharToMultiByte(CP_UTF8, 0, path, static_cast<int>(length) + 1, text, text_size, nullptr, nullptr) == 0) {
        std::strcpy(text, "?");
    }
}

// The module holding `address`, with its path; "?" and a null base when there is none.
HMODULE module_at(DWORD64 address, char (&path)[text_size]) {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(address), &module)) {
        std::strcpy(path, "?");
        return nullptr;
    }
    module_path(module, path);
    return module;
}

const char* file_name_of(const char* path) {
    const char* slash = std::strrchr(path, '\\');
    return slash != nullptr ? slash + 1 : path;
}

void print_thread() {
    using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    const auto get = kernel != nullptr ? reinterpret_cast<GetDescription>(reinterpret_cast<void*>(
                                             GetProcAddress(kernel, "GetThreadDescription")))
                                       : nullptr;
    PWSTR description = nullptr;
    char name[256] = {};
    bool named = false;
    if (get != nullptr && SUCCEEDED(get(GetCurrentThread(), &description)) && description != nullptr) {
        // UTF-8 here: the C run-time's %ls would go through the console's code page.
        if (WideCharToMultiByte(CP_UTF8, 0, description, -1, name, sizeof(name), nullptr, nullptr) == 0) name[0] = 0;
        LocalFree(description);
        named = true;
    }
    if (named) {
        std::fprintf(stderr, "  thread %lu \"%s\"\n", GetCurrentThreadId(), name);
    } else {
        std::fprintf(stderr, "  thread %lu\n", GetCurrentThreadId());
    }
}

// Unwinds from the faulting context through the functions' unwind tables.
void print_frames(CONTEXT context) {
    char path[text_size];
    for (std::size_t frame = 0; frame < crash_report_max_frames && context.Rip != 0; ++frame) {
        const HMODULE module = module_at(context.Rip, path);
        std::fprintf(stderr, "  #%02zu %s + 0x%llx\n", frame, file_name_of(path),
                     static_cast<unsigned long long>(context.Rip - reinterpret_cast<DWORD64>(module)));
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
    // A new file, as every file the program writes: a link at the name is removed, never written
    // through.
    DeleteFileW(dump_file.c_str());
    HANDLE file = CreateFileW(dump_file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    MINIDUMP_EXCEPTION_INFORMATION exception{GetCurrentThreadId(), pointers, FALSE};
    const BOOL written =
        write(GetCurrentProcess(), GetCurrentProcessId(), file, dump_type, &exception, nullptr, nullptr);
    CloseHandle(file);
    return written != FALSE;
}

// What the faulting access did, from the first parameter of an access violation.
const char* access_kind(ULONG_PTR kind) { return kind != 0 ? "writing" : "reading"; }

LONG WINAPI report_crash(EXCEPTION_POINTERS* pointers) {
    const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
    // Only the first faulting thread reports; the others wait for the process to end. A fault of
    // the reporting thread itself is one inside this filter (the dump writer's, say): waiting there
    // would keep the process alive for good, so it ends with what has been written.
    const auto self = static_cast<LONG>(GetCurrentThreadId());
    const LONG reporter = InterlockedCompareExchange(&reporting_thread, self, 0);
    if (reporter == self) {
        std::fflush(stderr);
        TerminateProcess(GetCurrentProcess(), crash_status);
    }
    if (reporter != 0) {
        Sleep(INFINITE);
    }
    crash_status = record.ExceptionCode;
    const auto address = reinterpret_cast<DWORD64>(record.ExceptionAddress);
    char path[text_size];
    const HMODULE module = module_at(address, path);
    std::fprintf(stderr, "\nFatal exception 0x%08lX at %p (%s + 0x%llx)\n", record.ExceptionCode,
                 record.ExceptionAddress, path,
                 static_cast<unsigned long long>(address - reinterpret_cast<DWORD64>(module)));
    if (record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record.NumberParameters >= 2) {
        std::fprintf(stderr, "  %s address %p\n", access_kind(record.ExceptionInformation[0]),
                     reinterpret_cast<void*>(record.ExceptionInformation[1]));
    }
    print_thread();
    print_frames(*pointers->ContextRecord);
    if (write_dump(pointers)) {
        std::fprintf(stderr, "  minidump written to %s\n", dump_file_text.c_str());
    }
    std::fflush(stderr);
    return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void install_crash_handler(std::string_view dump_path) {
    if (!dump_path.empty()) {
        dump_file_text = std::string(dump_path);
    } else {
        // Beside the executable; a path too long for the handler's buffers skips the dump.
        char executable[text_size];
        module_path(nullptr, executable);
        const std::string_view path = std::strcmp(executable, "?") == 0 ? "" : executable;
        const size_t separator = path.find_last_of("\\/");
        dump_file_text = path.empty() ? std::string()
                                      : std::string(separator == path.npos ? "" : path.substr(0, separator + 1)) +
                                            std::string(crash_dump_file_name);
    }
    try {
        const std::u16string wide = utf8_to_utf16(dump_file_text);
        dump_file.assign(wide.begin(), wide.end());
    } catch (const conversion_error&) {
        dump_file.clear();
    }
    static bool installed = false;
    if (!installed) {
        installed = true;
        SetUnhandledExceptionFilter(report_crash);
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
