#pragma once

// The renderer's one way into the console's RDRAM: a view bounded by the memory it was given.
// Offsets are physical (0 is game address 0x80000000). Words lie in host byte order, a halfword at
// its offset XOR 2 and a byte at its offset XOR 3, as everywhere in RDRAM. Display lists can name
// any 24-bit or 31-bit address while the console has 8 MiB, so reads outside the memory give
// zeros and writes outside it are dropped; nothing past the end is ever touched.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace Zorv {

class RDRAM {
public:
    // The console's memory size; the runtime reserves more address space, but nothing lies there.
    static constexpr uint64_t consoleSize = 0x800000;

    constexpr RDRAM() = default;
    constexpr explicit RDRAM(uint8_t* base, uint64_t size = consoleSize) : base_(base), size_(base ? size : 0) {}

    uint8_t* base() const { return base_; }
    uint64_t size() const { return size_; }

    constexpr bool contains(uint64_t offset, uint64_t length) const {
        return offset <= size_ && length <= size_ - offset;
    }

    // The part of [offset, offset + length) that lies in the memory, from its start: shorter than
    // asked, or empty, when the range runs past the end.
    std::span<const uint8_t> bytes(uint64_t offset, uint64_t length) const {
        if (offset >= size_) return {};
        return {base_ + offset, static_cast<size_t>(length < size_ - offset ? length : size_ - offset)};
    }

    uint32_t readWord(uint64_t offset) const { return load<uint32_t>(offset); }
    uint16_t readHalf(uint64_t offset) const { return load<uint16_t>(offset ^ 2); }
    uint8_t readByte(uint64_t offset) const { return load<uint8_t>(offset ^ 3); }
    void writeWord(uint64_t offset, uint32_t value) {
        if (contains(offset, sizeof value)) std::memcpy(base_ + offset, &value, sizeof value);
    }
    void writeByte(uint64_t offset, uint8_t value) {
        if (contains(offset ^ 3, 1)) base_[offset ^ 3] = value;
    }

    // The writable part of [offset, offset + length) that lies in the memory, as bytes() clips it.
    std::span<uint8_t> mutableBytes(uint64_t offset, uint64_t length) {
        if (offset >= size_) return {};
        return {base_ + offset, static_cast<size_t>(length < size_ - offset ? length : size_ - offset)};
    }

    // Host-order bytes of [offset, offset + length) into `out`, zeros for what lies outside.
    void copy(uint64_t offset, void* out, size_t length) const {
        const std::span<const uint8_t> inside = bytes(offset, length);
        if (!inside.empty()) std::memcpy(out, inside.data(), inside.size());
        std::memset(static_cast<uint8_t*>(out) + inside.size(), 0, length - inside.size());
    }

private:
    template <class T>
    T load(uint64_t offset) const {
        T value = 0;
        if (contains(offset, sizeof value)) std::memcpy(&value, base_ + offset, sizeof value);
        return value;
    }

    uint8_t* base_ = nullptr;
    uint64_t size_ = 0;
};

}  // namespace Zorv
