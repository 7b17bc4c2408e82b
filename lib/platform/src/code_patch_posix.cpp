/*
 * Overwrites code in place: makes its pages writable, copies the bytes, flushes the instruction
 * cache and asks for read-execute again.
 */
#include <sys/mman.h>

#include <cstring>

#include "platform/code_patch.h"
#include "platform/virtual_memory.h"

namespace platform {

bool patch_code(void* address, std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) {
        return true;
    }
    const std::size_t page = page_size();
    const auto start = reinterpret_cast<std::uintptr_t>(address);
    // mprotect works on whole pages: with 4096-byte pages, 4 bytes at 8190 round out to 4096 up to
    // 12288.
    const std::uintptr_t begin = start / page * page;
    const std::uintptr_t end = (start + bytes.size() + page - 1) / page * page;
    auto* pages = reinterpret_cast<void*>(begin);
    // Execution stays allowed meanwhile, since running code may share these pages.
    if (mprotect(pages, end - begin, PROT_READ | PROT_WRITE | PROT_EXEC) != 0) {
        return false;
    }
    std::memcpy(address, bytes.data(), bytes.size());
    __builtin___clear_cache(static_cast<char*>(address), static_cast<char*>(address) + bytes.size());
    // Program code is mapped read-execute; a failure here leaves the pages writable, not broken.
    mprotect(pages, end - begin, PROT_READ | PROT_EXEC);
    return true;
}

}  // namespace platform
