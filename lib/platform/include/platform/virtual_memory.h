#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// A block of address space reserved with no access. Parts of it are made usable with
// `commit_read_write`; touching any other part faults. Released on destruction.
class MemoryReservation {
public:
    MemoryReservation() = default;
    ~MemoryReservation();
    MemoryReservation(MemoryReservation&& other) noexcept;
    MemoryReservation& operator=(MemoryReservation&& other) noexcept;
    MemoryReservation(const MemoryReservation&) = delete;
    MemoryReservation& operator=(const MemoryReservation&) = delete;

    // Reserves `size` bytes; the result is empty (`valid()` false) when the system refuses.
    static MemoryReservation reserve(std::size_t size);

    // Makes [offset, offset + size) readable and writable. The range must lie inside the block;
    // offset and size are rounded out to whole pages. False when the system refuses.
    bool commit_read_write(std::size_t offset, std::size_t size);

    // Gives the block back to the system now.
    void release();

    bool valid() const { return base_ != nullptr; }
    std::uint8_t* data() const { return base_; }
    std::size_t size() const { return size_; }

private:
    MemoryReservation(std::uint8_t* base, std::size_t size) : base_(base), size_(size) {}

    std::uint8_t* base_ = nullptr;
    std::size_t size_ = 0;
};

std::size_t page_size();

// Gives the free pages of every thread's heap back to the system. For after a burst of big
// short-lived allocations (a driver compiling shaders on its own threads), not for steady paths:
// it walks the whole heap.
void release_free_heap_memory();

}  // namespace platform
