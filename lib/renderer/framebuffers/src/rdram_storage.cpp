/*
 * Keeps copies of byte ranges back to back in one growing buffer, with an entry for each, so that
 * the one stored last for an address at or before a given index can be found.
 */
#include "zorv/rdram_storage.h"

#include <cstring>

namespace Zorv {

void RDRAMStorage::store(uint32_t index, uint32_t address, const uint8_t* bytes, uint32_t length) {
    const uint32_t offset = usedBytes_;
    usedBytes_ += length;
    // Grows with half as much again in reserve: needing 100 bytes resizes to 150.
    if (data_.size() < usedBytes_) data_.resize(uint64_t{usedBytes_} * 3 / 2);
    if (length > 0) std::memcpy(data_.data() + offset, bytes, length);
    entries_.push_back({index, address, offset, length});
}

void RDRAMStorage::clear() {
    usedBytes_ = 0;
    entries_.clear();
}

const RDRAMStorage::Entry* RDRAMStorage::find(uint32_t index, uint32_t address) const {
    const Entry* found = nullptr;
    for (const Entry& entry : entries_) {
        if (entry.address == address && entry.index <= index) found = &entry;
    }
    return found;
}

}  // namespace Zorv
