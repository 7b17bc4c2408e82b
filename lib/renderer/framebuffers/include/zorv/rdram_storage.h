#pragma once

// Copies of RDRAM taken while a workload is built, so that the frame pipeline can later upload
// what the game had written at that moment. Entries are keyed by a kind (the framebuffer pair
// they were taken for) and the RDRAM address they start at. Reset keeps the buffer's memory.

#include <cstdint>
#include <span>
#include <vector>

namespace Zorv {

class RDRAMStorage {
public:
    struct Entry {
        int32_t kind = 0;
        uint32_t address = 0;
        uint64_t offset = 0;  // into the storage's buffer
        uint32_t length = 0;
    };

    // Appends a copy of the bytes; the buffer grows to one and a half times what it needs.
    void store(int32_t kind, uint32_t address, const uint8_t* bytes, uint32_t length);
    void reset();

    // The first snapshot stored under (kind, address), or null.
    const Entry* find(int32_t kind, uint32_t address) const;
    std::span<const uint8_t> bytes(const Entry& entry) const { return {buffer_.data() + entry.offset, entry.length}; }

    const std::vector<Entry>& entries() const { return entries_; }

private:
    std::vector<uint8_t> buffer_;
    uint64_t used_ = 0;
    std::vector<Entry> entries_;
};

}  // namespace Zorv
