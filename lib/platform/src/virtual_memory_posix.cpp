/*
 * Reserves address space with no access, opens parts of it for reading and writing on request, and
 * unmaps the whole range on release. A null base_ means nothing is held, so releasing twice does
 * nothing more.
 */
#include "platform/virtual_memory.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cassert>
#include <utility>

namespace platform {

std::size_t page_size() {
    static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

void release_free_heap_memory() { malloc_trim(0); }

MemoryReservation MemoryReservation::reserve(std::size_t size) {
    // No access and no swap reserved: only the committed part counts against memory.
    void* base = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED) {
        return {};
    }
    return MemoryReservation(static_cast<std::uint8_t*>(base), size);
}

bool MemoryReservation::commit_read_write(std::size_t offset, std::size_t size) {
    // Subtracting instead of adding keeps a huge size from wrapping past the check.
    if (!valid() || offset > size_ || size > size_ - offset) {
        return false;
    }
    const std::size_t page = page_size();
    // mprotect needs a page-aligned start. With 4096-byte pages, offset 5000 and size 100 open
    // bytes 4096 to 8192.
    const std::size_t begin = offset / page * page;
    const std::size_t end = (offset + size + page - 1) / page * page;
    return mprotect(base_ + begin, end - begin, PROT_READ | PROT_WRITE) == 0;
}

void MemoryReservation::release() {
    if (base_ != nullptr) {
        munmap(base_, size_);
        base_ = nullptr;
        size_ = 0;
    }
}

}  // namespace platform
