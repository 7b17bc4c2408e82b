#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/crash_handler.h"

#if !defined(__x86_64__)
#error "the crash handler reads x86-64 register state"
#endif

// Everything reached from the signal handler works on memory prepared beforehand: it allocates
// nothing, takes none of the program's locks and writes with write(2) only.

namespace platform {

namespace {

constexpr int fatal_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

constexpr std::size_t path_capacity = 4096;
// Enough stack for a developer to follow the faulting frames; a deeper stack is cut here.
constexpr std::size_t max_dumped_stack_bytes = 1u << 20;
constexpr std::uintptr_t page_size_guess = 4096;

char dump_path[path_capacity];
bool dump_enabled = false;
char executable_file[path_capacity] = "?";
const void* executable_base = nullptr;
std::atomic<bool> crashing{false};

// Formats into a fixed buffer and sends it to standard error and, while it is open, the dump.
class ReportWriter {
public:
    void add_target(int fd) { fds_[fd_count_++] = fd; }
    void drop_last_target() { --fd_count_; }

    ReportWriter& text(const char* s) {
        while (*s != '\0') {
            put(*s++);
        }
        return *this;
    }
    ReportWriter& hex(std::uint64_t value, int min_digits = 1) { return number(value, 16, min_digits); }
    ReportWriter& address(std::uint64_t value) { return text("0x").hex(value); }
    ReportWriter& dec(std::uint64_t value, int min_digits = 1) { return number(value, 10, min_digits); }
    void flush() {
        for (int i = 0; i < fd_count_; ++i) {
            write_all(fds_[i], buffer_, length_);
        }
        length_ = 0;
    }

    // Raw system calls: a sanitizer's write() wrapper would refuse the poisoned bytes of a stack.
    static bool write_all(int fd, const void* data, std::size_t size) {
        const char* p = static_cast<const char*>(data);
        while (size > 0) {
            const auto written = static_cast<ssize_t>(syscall(SYS_write, fd, p, size));
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                return false;
            }
            p += written;
            size -= static_cast<std::size_t>(written);
        }
        return true;
    }

private:
    void put(char c) {
        if (length_ == sizeof buffer_) {
            flush();
        }
        buffer_[length_++] = c;
    }
    // Digits of `value` in `base` (10 or 16), zero-padded to `min_digits` (at most 20).
    ReportWriter& number(std::uint64_t value, unsigned base, int min_digits) {
        char digits[20];
        int n = 0;
        do {
            digits[n++] = "0123456789abcdef"[value % base];
            value /= base;
        } while (value != 0);
        for (; n < min_digits; ++n) {
            digits[n] = '0';
        }
        while (n > 0) {
            put(digits[--n]);
        }
        return *this;
    }

    char buffer_[512];
    std::size_t length_ = 0;
    int fds_[2] = {};
    int fd_count_ = 0;
};

const char* signal_name(int signal_number) {
    switch (signal_number) {
        case SIGSEGV:
            return "SIGSEGV (segmentation fault)";
        case SIGBUS:
            return "SIGBUS (bus error)";
        case SIGFPE:
            return "SIGFPE (arithmetic fault)";
        case SIGILL:
            return "SIGILL (illegal instruction)";
        case SIGABRT:
            return "SIGABRT (abort)";
        default:
            return "signal";
    }
}

struct ModuleInfo {
    const char* path = "?";
    std::uint64_t offset = 0;  // from the module's base, or the absolute address when unknown
    const char* symbol = nullptr;
    std::uint64_t symbol_offset = 0;
};

ModuleInfo module_of(std::uint64_t address) {
    ModuleInfo info;
    info.offset = address;
    Dl_info dl{};
    if (address == 0 || dladdr(reinterpret_cast<void*>(address), &dl) == 0) {
        return info;
    }
    if (dl.dli_fbase != nullptr) {
        info.offset = address - reinterpret_cast<std::uint64_t>(dl.dli_fbase);
    }
    // The loader names the executable after argv[0]; its real path was kept at install time.
    if (dl.dli_fbase == executable_base) {
        info.path = executable_file;
    } else if (dl.dli_fname != nullptr && dl.dli_fname[0] != '\0') {
        info.path = dl.dli_fname;
    }
    if (dl.dli_sname != nullptr && dl.dli_saddr != nullptr) {
        info.symbol = dl.dli_sname;
        info.symbol_offset = address - reinterpret_cast<std::uint64_t>(dl.dli_saddr);
    }
    return info;
}

const char* file_name_part(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

void write_frames(ReportWriter& out, std::uint64_t fault_ip) {
    // The walk starts in this handler; the faulting frame follows the kernel's signal frame.
    constexpr int handler_frames = 32;
    void* frames[crash_report_max_frames + handler_frames];
    const int count = backtrace(frames, static_cast<int>(std::size(frames)));
    int first = 0;
    while (first < count && reinterpret_cast<std::uint64_t>(frames[first]) != fault_ip) {
        ++first;
    }
    if (first == count) {
        // The unwinder could not pass the signal frame (a jump to a bad address): only the
        // faulting instruction pointer is known.
        if (fault_ip != 0) {
            const ModuleInfo module = module_of(fault_ip);
            out.text("  #00 ").text(file_name_part(module.path)).text(" + 0x").hex(module.offset).text("\n");
        }
        return;
    }
    const int end = std::min(count, first + static_cast<int>(crash_report_max_frames));
    for (int i = first; i < end; ++i) {
        const auto ip = reinterpret_cast<std::uint64_t>(frames[i]);
        if (ip == 0) {
            break;
        }
        const ModuleInfo module = module_of(ip);
        out.text("  #").dec(static_cast<std::uint64_t>(i - first), 2).text(" ");
        out.text(file_name_part(module.path)).text(" + 0x").hex(module.offset);
        if (module.symbol != nullptr) {
            out.text(" (").text(module.symbol).text(" + 0x").hex(module.symbol_offset).text(")");
        }
        out.text("\n");
    }
}

void write_registers(ReportWriter& out, const mcontext_t& context) {
    static constexpr struct {
        const char* name;
        int index;
    } registers[] = {
        {"rax", REG_RAX}, {"rbx", REG_RBX}, {"rcx", REG_RCX},    {"rdx", REG_RDX},       {"rsi", REG_RSI},
        {"rdi", REG_RDI}, {"rbp", REG_RBP}, {"rsp", REG_RSP},    {"r8", REG_R8},         {"r9", REG_R9},
        {"r10", REG_R10}, {"r11", REG_R11}, {"r12", REG_R12},    {"r13", REG_R13},       {"r14", REG_R14},
        {"r15", REG_R15}, {"rip", REG_RIP}, {"eflags", REG_EFL}, {"trapno", REG_TRAPNO}, {"err", REG_ERR},
        {"cr2", REG_CR2},
    };
    out.text("\nregisters\n");
    for (const auto& r : registers) {
        out.text("  ").text(r.name).text(" 0x").hex(static_cast<std::uint64_t>(context.gregs[r.index]), 16).text("\n");
    }
}

// Whether the page holding `address` can be read: write(2) of one byte of it into a pipe fails
// with EFAULT instead of faulting. Unknown (no pipe) counts as readable.
bool readable_page(const int probe[2], std::uint64_t address) {
    if (probe[0] < 0) {
        return true;
    }
    const auto* byte = reinterpret_cast<const void*>(address & ~(page_size_guess - 1));
    long written;
    do {
        written = syscall(SYS_write, probe[1], byte, 1);
    } while (written < 0 && errno == EINTR);
    if (written != 1) {
        return false;
    }
    char drained;
    while (syscall(SYS_read, probe[0], &drained, 1) < 0 && errno == EINTR) {
    }
    return true;
}

// Raw bytes from the stack pointer (and the red zone below it, when on the same page) upwards,
// until memory ends: write(2) reports an unmapped page as an error instead of faulting. A stack
// that overflowed has its pointer in the guard page below it; the dump then starts at the first
// readable page above, so that it still holds the frames that overflowed.
void write_stack(int fd, ReportWriter& out, std::uint64_t stack_pointer) {
    std::uint64_t page_start = stack_pointer & ~(page_size_guess - 1);
    std::uint64_t start = std::max(stack_pointer >= 128 ? stack_pointer - 128 : 0, page_start);
    int probe[2] = {-1, -1};
    if (syscall(SYS_pipe2, probe, O_CLOEXEC) != 0) {
        probe[0] = probe[1] = -1;
    }
    // Guard pages are a few at most; a pointer far from any stack ends the search here.
    for (std::uint64_t skipped = 0; !readable_page(probe, start) && skipped < max_dumped_stack_bytes;
         skipped += page_size_guess) {
        page_start += page_size_guess;
        start = page_start;
    }
    if (probe[0] >= 0) {
        ::close(probe[0]);
        ::close(probe[1]);
    }
    out.text("\nstack from ").address(start).text(" (raw bytes to the end of the file)\n");
    out.flush();
    std::uint64_t at = start;
    while (at - start < max_dumped_stack_bytes) {
        const std::uint64_t next_page = (at & ~(page_size_guess - 1)) + page_size_guess;
        const auto chunk = static_cast<std::size_t>(std::min(next_page - at, max_dumped_stack_bytes - (at - start)));
        if (!ReportWriter::write_all(fd, reinterpret_cast<const void*>(at), chunk)) {
            break;
        }
        at += chunk;
    }
}

void crash_handler(int signal_number, siginfo_t* info, void* raw_context) {
    if (crashing.exchange(true)) {
        // Another thread is already writing the report and will end the process.
        for (;;) {
            pause();
        }
    }
    const auto* context = static_cast<const ucontext_t*>(raw_context);
    const mcontext_t& machine = context->uc_mcontext;
    const auto fault_ip = static_cast<std::uint64_t>(machine.gregs[REG_RIP]);

    ReportWriter out;
    out.add_target(STDERR_FILENO);
    int dump_fd = -1;
    if (dump_enabled) {
        // A new file, as every file the program writes: nothing that lies at the name is written
        // through (a link), or waited on (a pipe).
        ::unlink(dump_path);
        dump_fd = ::open(dump_path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (dump_fd >= 0) {
            out.add_target(dump_fd);
        }
    }

    const ModuleInfo module = module_of(fault_ip);
    out.text("\nFatal exception ").text(signal_name(signal_number)).text(" at ").address(fault_ip);
    out.text(" (").text(module.path).text(" + 0x").hex(module.offset).text(")\n");

    if (signal_number == SIGSEGV || signal_number == SIGBUS) {
        // A page fault's error code tells a write (bit 1) from a read; other faults read as reads.
        constexpr long page_fault_trap = 14;
        const bool writing = machine.gregs[REG_TRAPNO] == page_fault_trap && (machine.gregs[REG_ERR] & 2) != 0;
        out.text("  ").text(writing ? "writing" : "reading");
        out.text(" address ").address(reinterpret_cast<std::uint64_t>(info->si_addr)).text("\n");
    }

    char thread_name[17] = {};
    out.text("  thread ").dec(static_cast<std::uint64_t>(gettid()));
    if (prctl(PR_GET_NAME, thread_name, 0, 0, 0) == 0 && thread_name[0] != '\0') {
        out.text(" \"").text(thread_name).text("\"");
    }
    out.text("\n");

    write_frames(out, fault_ip);
    out.flush();

    if (dump_fd >= 0) {
        out.drop_last_target();
        ReportWriter dump;
        dump.add_target(dump_fd);
        write_registers(dump, machine);
        write_stack(dump_fd, dump, static_cast<std::uint64_t>(machine.gregs[REG_RSP]));
        ::close(dump_fd);
        out.text("  crash dump written to ").text(dump_path).text("\n");
        out.flush();
    }

    // The default action ends the process once the handler returns and the signal is unblocked.
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    sigaction(signal_number, &default_action, nullptr);
    raise(signal_number);
}

bool copy_path(char* to, std::string_view from) {
    if (from.empty() || from.size() >= path_capacity) {
        return false;
    }
    from.copy(to, from.size());
    to[from.size()] = '\0';
    return true;
}

// The alternate stack of one thread, with a guard page below it.
struct AlternateStack {
    void* mapping = nullptr;
    std::size_t mapping_size = 0;

    ~AlternateStack() {
        if (mapping == nullptr) {
            return;
        }
        stack_t disable{};
        disable.ss_flags = SS_DISABLE;
        sigaltstack(&disable, nullptr);
        munmap(mapping, mapping_size);
    }
};

thread_local AlternateStack this_thread_stack;

}  // namespace

void prepare_crash_stack_for_current_thread() {
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0) {
        return;  // this thread has one already (ours, or a sanitizer's)
    }
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t wanted = std::max<std::size_t>(64 * 1024, SIGSTKSZ);
    const std::size_t stack_size = (wanted + page - 1) / page * page;
    void* mapping = mmap(nullptr, stack_size + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) {
        return;  // the thread's faults are reported on its own stack
    }
    mprotect(mapping, page, PROT_NONE);
    stack_t stack{};
    stack.ss_sp = static_cast<char*>(mapping) + page;
    stack.ss_size = stack_size;
    if (sigaltstack(&stack, nullptr) != 0) {
        munmap(mapping, stack_size + page);
        return;
    }
    this_thread_stack.mapping = mapping;
    this_thread_stack.mapping_size = stack_size + page;
}

void install_crash_handler(std::string_view path) {
    char exe[path_capacity];
    const ssize_t exe_length = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (exe_length > 0) {
        exe[exe_length] = '\0';
        copy_path(executable_file, exe);
    }
    Dl_info self{};
    if (dladdr(reinterpret_cast<void*>(&install_crash_handler), &self) != 0) {
        executable_base = self.dli_fbase;
    }

    if (!path.empty()) {
        dump_enabled = copy_path(dump_path, path);
    } else if (exe_length > 0) {
        const std::string_view exe_view{exe, static_cast<std::size_t>(exe_length)};
        const std::size_t slash = exe_view.rfind('/');
        char joined[path_capacity];
        const std::string_view folder = slash == std::string_view::npos ? "" : exe_view.substr(0, slash + 1);
        const std::size_t length = folder.size() + crash_dump_file_name.size();
        dump_enabled = length < path_capacity;
        if (dump_enabled) {
            folder.copy(joined, folder.size());
            crash_dump_file_name.copy(joined + folder.size(), crash_dump_file_name.size());
            dump_enabled = copy_path(dump_path, {joined, length});
        }
    } else {
        dump_enabled = false;
    }

    // The first backtrace() loads the unwinder, which allocates: do it now, not in the handler.
    void* primer[2];
    backtrace(primer, 2);

    prepare_crash_stack_for_current_thread();

    struct sigaction action {};
    action.sa_sigaction = crash_handler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // A second fault inside the handler then ends the process at once instead of re-entering it.
    sigemptyset(&action.sa_mask);
    for (const int signal_number : fatal_signals) {
        sigaddset(&action.sa_mask, signal_number);
    }
    for (const int signal_number : fatal_signals) {
        sigaction(signal_number, &action, nullptr);
    }
}

}  // namespace platform
