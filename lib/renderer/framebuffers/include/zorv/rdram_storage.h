#pragma once

// Copies of RDRAM ranges taken while a workload is built (the contents of framebuffers at given
// points of the frame), so that the frame pipeline can later upload what the game had written at
// that moment. Each copy is keyed by the framebuffer-pair index at which it was taken and the
// RDRAM address it starts at. Clearing keeps the buffer's memory; the game-side thread stores and
// the workload thread reads, kept apart by the workload ring, so there is no lock.

#include <cstdint>
#include <span>
#include <vector>

namespace Zorv {

class RDRAMStorage {
public:
    struct Entry {
        uint32_t index = 0;    // framebuffer-pair index of the workload when the copy was taken
        uint32_t address = 0;  // RDRAM address of the copied range
        uint32_t offset = 0;   // into data
        uint32_t length = 0;
    };

    // Appends a copy of the bytes; the buffer grows to one and a half times what it needs.
    void store(uint32_t index, uint32_t address, const uint8_t* bytes, uint32_t length);
    void clear();

    // The copy of the address taken last at or before the pair index, or null.
    const Entry* find(uint32_t index, uint32_t address) const;
    std::span<const uint8_t> bytes(const Entry& entry) const { return {data_.data() + entry.offset, entry.length}; }

    const std::vector<Entry>& entries() const { return entries_; }
    uint32_t usedBytes() const { return usedBytes_; }
    // The buffer's size, which only grows.
    size_t capacity() const { return data_.size(); }

private:
    uint32_t usedBytes_ = 0;
    std::vector<uint8_t> data_;
    std::vector<Entry> entries_;
};

}  // namespace Zorv
