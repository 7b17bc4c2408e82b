#pragma once

#include <xxhash.h>

#include <cstdint>
#include <type_traits>

namespace Zorv {

// XXH3-64, seed 0, of a record's bytes; its padding must be zeroed by the record itself.
template <class Record>
uint64_t hashBlock(const Record& record) {
    static_assert(std::is_trivially_copyable_v<Record>);
    return XXH3_64bits(&record, sizeof(Record));
}

}  // namespace Zorv
