#pragma once

// FNV-1a-64, the hash of every runtime map keyed by a console address (its four bytes, least
// significant first) or by a name (its bytes in order).

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vantor {

inline constexpr std::uint64_t fnv1a_offset_basis = 0xCBF29CE484222325ull;
inline constexpr std::uint64_t fnv1a_prime = 0x100000001B3ull;

constexpr std::uint64_t fnv1a64(std::uint32_t address) {
    std::uint64_t hash = fnv1a_offset_basis;
    for (int shift = 0; shift < 32; shift += 8) {
        hash ^= (address >> shift) & 0xFFu;
        hash *= fnv1a_prime;
    }
    return hash;
}

constexpr std::uint64_t fnv1a64(std::string_view text) {
    std::uint64_t hash = fnv1a_offset_basis;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= fnv1a_prime;
    }
    return hash;
}

// Hasher for standard unordered containers; transparent so names can be looked up by view.
struct Fnv1aHash {
    using is_transparent = void;
    std::size_t operator()(std::uint32_t address) const { return fnv1a64(address); }
    std::size_t operator()(std::string_view text) const { return fnv1a64(text); }
};

}  // namespace vantor
