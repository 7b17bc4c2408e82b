// A program that installs the crash handler and then faults in the way its first argument names;
// the crash handler tests run it and read what it leaves behind.

#ifdef _WIN32
#include <windows.h>
#else
#include <alloca.h>
#include <pthread.h>
#endif

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

#include "platform/code_patch.h"
#include "platform/crash_handler.h"
#include "platform/thread.h"

namespace {
volatile int sink = 0;
// Held where the compiler cannot see its value, so the faulting accesses stay in the code.
int* volatile null_pointer = nullptr;
}  // namespace

// The faults are the point here: sanitizers must let them reach the crash handler.
#define CRASH_CHILD_FAULTS [[gnu::noinline, gnu::no_sanitize("undefined", "address")]]

// Exported with C linkage, so the report can name it.
extern "C" CRASH_CHILD_FAULTS void crash_child_read_null() { sink = *static_cast<volatile int*>(null_pointer); }

namespace {

CRASH_CHILD_FAULTS void write_null() { *static_cast<volatile int*>(null_pointer) = 1; }

// Each level does work after its call, so none of them becomes a jump.
[[gnu::noinline]] int descend(int depth) {
    if (depth == 0) {
        write_null();
        return 0;
    }
    return descend(depth - 1) + sink;
}

CRASH_CHILD_FAULTS int overflow(int depth) {
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    // Always true at run time; the compiler cannot prove the recursion endless.
    if (null_pointer == nullptr) {
        return overflow(depth + 1) + frame[0];
    }
    return frame[0];
}

#ifndef _WIN32
// A frame larger than what is left of the thread's stack, as a large frame's prologue makes it:
// the stack pointer moves into the guard page below the stack, and the first store there faults.
CRASH_CHILD_FAULTS void overflow_in_frame() {
    pthread_attr_t attributes;
    void* lowest = nullptr;
    std::size_t size = 0, guard = 0;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) {
        return;
    }
    pthread_attr_getstack(&attributes, &lowest, &size);
    pthread_attr_getguardsize(&attributes, &guard);
    pthread_attr_destroy(&attributes);
    char here;
    const auto left = static_cast<std::size_t>(&here - static_cast<char*>(lowest));
    volatile char* frame = static_cast<volatile char*>(alloca(left + (guard > 0 ? guard / 2 : 2048)));
    frame[0] = 1;
}
#endif

CRASH_CHILD_FAULTS void divide_by_zero() {
    volatile int zero = 0;
    sink = 7 / zero;
}

#ifdef _WIN32
// The debug help library's dump writer made to fault at its entry, writing to address 0 (xor eax,
// eax; mov [rax], eax), as a writer that trips over the damaged heap of the crash would.
bool break_the_dump_writer() {
    HMODULE dbghelp = LoadLibraryW(L"dbghelp.dll");
    void* writer = dbghelp != nullptr ? reinterpret_cast<void*>(GetProcAddress(dbghelp, "MiniDumpWriteDump")) : nullptr;
    static constexpr std::uint8_t fault[] = {0x31, 0xC0, 0x89, 0x00};
    return writer != nullptr && platform::patch_code(writer, fault);
}
#endif

void run(std::string_view mode) {
    if (mode == "null-read") {
        crash_child_read_null();
    } else if (mode == "deep") {
        sink = descend(100);
    } else if (mode == "overflow") {
        sink = overflow(0);
#ifndef _WIN32
    } else if (mode == "overflow-in-frame") {
        overflow_in_frame();
#endif
    } else if (mode == "divide") {
        divide_by_zero();
#ifdef _WIN32
    } else if (mode == "divide-dump-writer-faults") {
        if (!break_the_dump_writer()) {
            std::fprintf(stderr, "cannot patch the dump writer\n");
            return;
        }
        divide_by_zero();
#endif
    } else if (mode == "abort") {
        std::abort();
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s MODE DUMP_PATH\n", argv[0]);
        return 2;
    }
    platform::install_crash_handler(argv[2]);
    const std::string_view mode = argv[1];
    // The fault happens on a named thread of its own, as it would in the program.
    std::thread worker([mode] {
        platform::set_current_thread_name("crash worker");
        platform::prepare_crash_stack_for_current_thread();
        run(mode);
    });
    worker.join();
    return 0;
}
