#pragma once

// Typed views of the game's globals and records in RDRAM. A global is named after what it means,
// its width and its address (`frame_counter_s32_800DB240`); every access goes through the
// runtime's accessors, so the RDRAM addressing rule lives in one place.

#include <bit>
#include <cstdint>
#include <type_traits>

#include "vantor/rdram.h"

namespace game {

template <typename T>
T load(const std::uint8_t* rdram, std::uint32_t address) {
    static_assert(std::is_arithmetic_v<T>);
    if constexpr (std::is_same_v<T, float>) {
        return vantor::read_f32(rdram, address);
    } else if constexpr (std::is_same_v<T, double>) {
        return vantor::read_f64(rdram, address);
    } else if constexpr (sizeof(T) == 1) {
        return static_cast<T>(vantor::read_u8(rdram, address));
    } else if constexpr (sizeof(T) == 2) {
        return static_cast<T>(vantor::read_u16(rdram, address));
    } else if constexpr (sizeof(T) == 4) {
        return static_cast<T>(vantor::read_u32(rdram, address));
    } else {
        return static_cast<T>(vantor::read_u64(rdram, address));
    }
}

template <typename T>
void store(std::uint8_t* rdram, std::uint32_t address, T value) {
    static_assert(std::is_arithmetic_v<T>);
    if constexpr (std::is_same_v<T, float>) {
        vantor::write_f32(rdram, address, value);
    } else if constexpr (std::is_same_v<T, double>) {
        vantor::write_f64(rdram, address, value);
    } else if constexpr (sizeof(T) == 1) {
        vantor::write_u8(rdram, address, static_cast<std::uint8_t>(value));
    } else if constexpr (sizeof(T) == 2) {
        vantor::write_u16(rdram, address, static_cast<std::uint16_t>(value));
    } else if constexpr (sizeof(T) == 4) {
        vantor::write_u32(rdram, address, static_cast<std::uint32_t>(value));
    } else {
        vantor::write_u64(rdram, address, static_cast<std::uint64_t>(value));
    }
}

// One game global of type T at a fixed address.
template <typename T>
struct Global {
    std::uint32_t address;

    T get(const std::uint8_t* rdram) const { return load<T>(rdram, address); }
    void set(std::uint8_t* rdram, T value) const { store<T>(rdram, address, value); }
};

using GlobalU8 = Global<std::uint8_t>;
using GlobalS8 = Global<std::int8_t>;
using GlobalU16 = Global<std::uint16_t>;
using GlobalS16 = Global<std::int16_t>;
using GlobalU32 = Global<std::uint32_t>;
using GlobalS32 = Global<std::int32_t>;
using GlobalU64 = Global<std::uint64_t>;
using GlobalF32 = Global<float>;
using GlobalF64 = Global<double>;

// A game table of `count` entries of type T, `stride` bytes apart (sizeof(T) unless given).
template <typename T>
struct GlobalArray {
    std::uint32_t address;
    std::uint32_t count;
    std::uint32_t stride = sizeof(T);

    Global<T> operator[](std::uint32_t index) const { return {address + index * stride}; }
    std::uint32_t end() const { return address + count * stride; }
};

// One field of an RDRAM record, bound to its place: read, written, or handed on by its address
// (to a game function that takes a pointer). Views return fields so that each offset is written
// once, in the view.
template <typename T>
class Field {
public:
    Field(std::uint8_t* rdram, std::uint32_t address) : rdram_(rdram), address_(address) {}

    T get() const { return load<T>(rdram_, address_); }
    void set(T value) const { store<T>(rdram_, address_, value); }
    std::uint32_t address() const { return address_; }

private:
    std::uint8_t* rdram_;
    std::uint32_t address_;
};

// Base of a typed view over one RDRAM record: derived views name the fields and their offsets.
class RecordView {
public:
    RecordView(std::uint8_t* rdram, std::uint32_t address) : rdram_(rdram), address_(address) {}

    std::uint32_t address() const { return address_; }
    std::uint8_t* rdram() const { return rdram_; }

protected:
    template <typename T>
    T get(std::uint32_t offset) const {
        return load<T>(rdram_, address_ + offset);
    }
    template <typename T>
    void set(std::uint32_t offset, T value) const {
        store<T>(rdram_, address_ + offset, value);
    }
    template <typename T>
    Field<T> field(std::uint32_t offset) const {
        return {rdram_, address_ + offset};
    }
    // A record embedded at `offset`, seen through its own view.
    template <typename View>
    View record(std::uint32_t offset) const {
        return {rdram_, address_ + offset};
    }

private:
    std::uint8_t* rdram_;
    std::uint32_t address_;
};

}  // namespace game
