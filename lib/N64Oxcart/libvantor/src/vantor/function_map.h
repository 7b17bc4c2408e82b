#pragma once

// The console address -> host function map behind `get_function`: open addressing with linear
// probing over a multiplicative hash, so a lookup is one short probe sequence with no lock and no
// allocation.
// A slot whose function is null is empty; deletion shifts the following run back, so no
// tombstones build up across overlay loads and unloads.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vantor/register_context.h"

namespace vantor::detail {

class FunctionMap {
public:
    FunctionMap() { resize(initial_capacity); }

    GameFunction* find(std::uint32_t address) const {
        for (std::size_t i = home(address);; i = (i + 1) & mask_) {
            const Slot& slot = slots_[i];
            if (slot.function == nullptr || slot.address == address) {
                return slot.function;
            }
        }
    }

    // Binds or rebinds `address`; a null function removes it.
    void assign(std::uint32_t address, GameFunction* function) {
        if (function == nullptr) {
            erase(address);
            return;
        }
        if ((count_ + 1) * 2 > slots_.size()) {
            resize(slots_.size() * 2);
        }
        std::size_t i = home(address);
        while (slots_[i].function != nullptr && slots_[i].address != address) {
            i = (i + 1) & mask_;
        }
        if (slots_[i].function == nullptr) {
            ++count_;
        }
        slots_[i] = Slot{address, function};
    }

    void erase(std::uint32_t address) {
        std::size_t hole = home(address);
        while (slots_[hole].address != address || slots_[hole].function == nullptr) {
            if (slots_[hole].function == nullptr) {
                return;
            }
            hole = (hole + 1) & mask_;
        }
        // Pull back every later entry of the run that may not sit past the hole.
        for (std::size_t next = (hole + 1) & mask_; slots_[next].function != nullptr; next = (next + 1) & mask_) {
            const std::size_t wanted = home(slots_[next].address);
            const bool stays = hole <= next ? (hole < wanted && wanted <= next) : (hole < wanted || wanted <= next);
            if (!stays) {
                slots_[hole] = slots_[next];
                hole = next;
            }
        }
        slots_[hole] = Slot{};
        --count_;
    }

    void clear() {
        slots_.assign(slots_.size(), Slot{});
        count_ = 0;
    }

    std::size_t size() const { return count_; }

private:
    struct Slot {
        std::uint32_t address = 0;
        GameFunction* function = nullptr;
    };

    static constexpr std::size_t initial_capacity = 64;

    // One multiply by 2^64 / golden ratio: its top bits mix every bit of the address (word-aligned
    // addresses spread as well as any), where FNV-1a's four dependent multiplies cost a lookup its
    // latency. The low bits would not mix, hence the shift.
    static constexpr std::uint64_t golden_ratio = 0x9E3779B97F4A7C15ull;
    std::size_t home(std::uint32_t address) const {
        return static_cast<std::size_t>((std::uint64_t{address} * golden_ratio) >> shift_);
    }

    void resize(std::size_t capacity) {
        std::vector<Slot> old(capacity);
        old.swap(slots_);
        mask_ = capacity - 1;
        shift_ = 64;
        for (std::size_t c = capacity; c > 1; c >>= 1) {
            --shift_;
        }
        count_ = 0;
        for (const Slot& slot : old) {
            if (slot.function != nullptr) {
                assign(slot.address, slot.function);
            }
        }
    }

    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    unsigned shift_ = 64;
    std::size_t count_ = 0;
};

}  // namespace vantor::detail
