#include "zorv/rdram_storage.h"

#include <cstring>

namespace Zorv {

void RDRAMStorage::store(uint32_t index, uint32_t address, const uint8_t* bytes, uint32_t length) {
    const uint32_t offset = usedBytes;
    usedBytes += length;
    if (data.size() < usedBytes) data.resize(uint64_t{usedBytes} * 3 / 2);
    if (length > 0) std::memcpy(data.data() + offset, bytes, length);
    entries.push_back({index, address, offset, length});
}

void RDRAMStorage::clear() {
    usedBytes = 0;
    entries.clear();
}

const RDRAMStorage::Entry* RDRAMStorage::find(uint32_t index, uint32_t address) const {
    const Entry* found = nullptr;
    for (const Entry& entry : entries) {
        if (entry.address == address && entry.index <= index) found = &entry;
    }
    return found;
}

}  // namespace Zorv
