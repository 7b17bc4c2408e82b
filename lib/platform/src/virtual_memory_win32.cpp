/*
 * Reserves address space, commits pages of it on request and gives it all back at once. Reserved
 * pages cannot be touched until commit_read_write has covered them.
 */
#include "platform/virtual_memory.h"

#include <utility>

#include "win32.h"

namespace platform {

std::size_t page_size() {
    static const std::size_t size = [] {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        return static_cast<std::size_t>(info.dwPageSize);
    }();
    return size;
}

void release_free_heap_memory() { HeapCompact(GetProcessHeap(), 0); }

MemoryReservation MemoryReservation::reserve(std::size_t size) {
    void* base = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS);
    if (base == nullptr) return {};
    return MemoryReservation(static_cast<std::uint8_t*>(base), size);
}

bool MemoryReservation::commit_read_write(std::size_t offset, std::size_t size) {
    // The subtraction cannot wrap, because offset is already known to be within size_.
    if (!valid() || offset > size_ || size > size_ - offset) return false;
    // Committing rounds out to whole pages itself.
    return VirtualAlloc(base_ + offset, size, MEM_COMMIT, PAGE_READWRITE) != nullptr;
}

void MemoryReservation::release() {
    if (base_ != nullptr) {
        // MEM_RELEASE takes the original base and a size of 0, and frees the whole reservation,
        // committed pages included.
        VirtualFree(base_, 0, MEM_RELEASE);
        base_ = nullptr;
        size_ = 0;
    }
}

}  // namespace platform
