#include "zorv/rdram_storage.h"

#include <cstring>

namespace Zorv {

void RDRAMStorage::store(int32_t kind, uint32_t address, const uint8_t* bytes, uint32_t length) {
    const uint64_t needed = used_ + length;
    if (needed > buffer_.size()) buffer_.resize(needed + needed / 2);
    if (length > 0) std::memcpy(buffer_.data() + used_, bytes, length);
    entries_.push_back({kind, address, used_, length});
    used_ = needed;
}

void RDRAMStorage::reset() {
    used_ = 0;
    entries_.clear();
}

const RDRAMStorage::Entry* RDRAMStorage::find(int32_t kind, uint32_t address) const {
    for (const Entry& entry : entries_) {
        if (entry.kind == kind && entry.address == address) return &entry;
    }
    return nullptr;
}

}  // namespace Zorv
