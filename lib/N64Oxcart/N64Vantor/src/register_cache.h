#pragma once

// Copies of console registers that generated code keeps in host registers along straight-line
// code, so that a value just computed is read back without a trip through the context. Every
// write still goes to the context first (write-through): forgetting the copies is all a label,
// a jump or a call needs, and it emits nothing.

#include <array>
#include <cstdint>
#include <optional>

#include "host_abi.h"
#include "operands.h"

namespace N64Vantor {

class RegisterCache {
public:
    // The host register holding a copy of integer register `reg`, if one does.
    std::optional<x86::Gp> find(int reg) {
        for (Entry& entry : entries_) {
            if (entry.reg == reg && reg != 0) {
                entry.last_use = ++clock_;
                return host_abi::cached[&entry - entries_.data()];
            }
        }
        return std::nullopt;
    }

    // `value` was just stored in integer register `reg`'s slot: keep a copy of it, in place of the
    // copy used longest ago. Any other `reg` (-1 for HI, LO and the float condition, 0) keeps none.
    void wrote(x86::Assembler& a, int reg, const x86::Gp& value) {
        if (reg <= 0) {
            return;
        }
        Entry* target = &entries_[0];
        for (Entry& entry : entries_) {
            if (entry.reg == reg) {
                target = &entry;
                break;
            }
            if (entry.last_use < target->last_use) {
                target = &entry;
            }
        }
        target->reg = reg;
        target->last_use = ++clock_;
        a.mov(host_abi::cached[target - entries_.data()], value.r64());
    }

    // The code from here on may be reached another way, or the copies are clobbered.
    void forget() { entries_ = {}; }

    // An integer operand as the cache has it: the copy when there is one, else its slot or value.
    std::optional<Operand> read(OperandKind kind, const InstructionFields& fields) {
        const int reg = integer_register(kind, fields);
        if (reg > 0) {
            if (const std::optional<x86::Gp> copy = find(reg)) {
                return *copy;
            }
        }
        return resolve_operand(kind, fields);
    }

    // Integer register `reg` as an operand.
    Operand read(int reg) {
        if (reg == 0) {
            return std::int64_t{0};
        }
        if (const std::optional<x86::Gp> copy = find(reg)) {
            return *copy;
        }
        return gpr_slot(reg);
    }

private:
    struct Entry {
        int reg = 0;  // 0: holds nothing
        std::uint64_t last_use = 0;
    };
    std::array<Entry, std::size(host_abi::cached)> entries_{};
    std::uint64_t clock_ = 0;
};

}  // namespace N64Vantor
