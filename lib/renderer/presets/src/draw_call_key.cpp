#include <xxhash.h>

#include <bit>
#include <cstddef>

#include "zorv/presets.h"

namespace Zorv {

// The key's bytes are its hashing image only on a little-endian host with this layout.
static_assert(std::endian::native == std::endian::little);
static_assert(offsetof(DrawCallKey, combineL) == 64 && offsetof(DrawCallKey, geometryMode) == 80);
static_assert(offsetof(DrawCallKey, zeroTail) == 84);

uint64_t DrawCallKey::hash() const { return XXH3_64bits(this, sizeof(DrawCallKey)); }

bool DrawCallKey::hashesFoundIn(const DrawCallKey& other) const {
    for (const uint64_t hash : tmemHashes) {
        if (hash == 0) continue;
        bool found = false;
        for (const uint64_t candidate : other.tmemHashes) {
            if (candidate == 0) break;
            if (candidate == hash) {
                found = true;
                break;
            }
        }
        if (!found) return false;
    }
    return true;
}

namespace {

// The draw attribute numbers whose bits in a mask select the filter's tests.
constexpr uint32_t combineTest = 7;
constexpr uint32_t textureTest = 8;
constexpr uint32_t otherModeTest = 9;
constexpr uint32_t geometryModeTest = 11;

}  // namespace

bool PresetDrawCall::acceptsKey(const DrawCallKey& key) const {
    const auto tests = [this](uint32_t attribute) { return (mask.attribute >> attribute) & 1u; };
    if (tests(textureTest) && !(filter.hashesFoundIn(key) && key.hashesFoundIn(filter))) return false;
    // One equal combiner word is enough.
    if (tests(combineTest) && filter.combineL != key.combineL && filter.combineH != key.combineH) return false;
    if (tests(otherModeTest) && (((key.otherModeL ^ filter.otherModeL) & mask.otherModeL) != 0 ||
                                 ((key.otherModeH ^ filter.otherModeH) & mask.otherModeH) != 0)) {
        return false;
    }
    if (tests(geometryModeTest) && ((key.geometryMode ^ filter.geometryMode) & mask.geometryMode) != 0) return false;
    return true;
}

}  // namespace Zorv
