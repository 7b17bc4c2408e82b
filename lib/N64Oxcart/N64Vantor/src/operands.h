#pragma once

// Where the operands of generated operations live: slots of the register context, the saved
// host registers that hold HI, LO and the float condition, or values.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>

#include "N64Vantor/generator.h"
#include "host_abi.h"
#include "vantor/register_context.h"

namespace N64Vantor {

namespace x86 = asmjit::x86;

inline x86::Mem gpr_slot(int reg) {
    return x86::qword_ptr(host_abi::S1, static_cast<std::int32_t>(offsetof(vantor::RegisterContext, r0) + 8 * reg));
}

inline x86::Mem fpr_slot(int reg) {
    return x86::qword_ptr(host_abi::S1, static_cast<std::int32_t>(offsetof(vantor::RegisterContext, f0) + 8 * reg));
}

// HI, LO and the float condition as they stand in the context between functions.
inline x86::Mem hi_slot() {
    return x86::qword_ptr(host_abi::S1, static_cast<std::int32_t>(offsetof(vantor::RegisterContext, hi)));
}
inline x86::Mem lo_slot() {
    return x86::qword_ptr(host_abi::S1, static_cast<std::int32_t>(offsetof(vantor::RegisterContext, lo)));
}
inline x86::Mem condition_slot() {
    return x86::byte_ptr(host_abi::S1, static_cast<std::int32_t>(offsetof(vantor::RegisterContext, fp_condition)));
}

// An operand: a context slot, a host register or a value.
using Operand = std::variant<x86::Mem, x86::Gp, std::int64_t>;

// dst = operand, 64-bit.
inline void load_operand(x86::Assembler& a, const x86::Gp& dst, const Operand& operand) {
    if (const x86::Mem* slot = std::get_if<x86::Mem>(&operand)) {
        a.mov(dst, *slot);
    } else if (const x86::Gp* reg = std::get_if<x86::Gp>(&operand)) {
        if (reg->id() != dst.id()) {
            a.mov(dst, *reg);
        }
    } else {
        a.mov(dst, asmjit::imm(std::get<std::int64_t>(operand)));
    }
}

// Empty for the kinds that need an operation's own scratch register (the word-sized float
// operands) and for the high-word kinds, which are not supported.
inline std::optional<Operand> resolve_operand(OperandKind kind, const InstructionFields& fields) {
    const auto integer_register = [](int reg) -> Operand {
        if (reg == 0) {
            return std::int64_t{0};
        }
        return gpr_slot(reg);
    };
    switch (kind) {
        case OperandKind::Rd: return integer_register(fields.rd);
        case OperandKind::Rs: return integer_register(fields.rs);
        case OperandKind::Rt: return integer_register(fields.rt);
        case OperandKind::FdSingle:
        case OperandKind::FdDouble:
        case OperandKind::FdLong: return fpr_slot(fields.fd);
        case OperandKind::FsSingle:
        case OperandKind::FsDouble:
        case OperandKind::FsLong: return fpr_slot(fields.fs);
        case OperandKind::FtSingle:
        case OperandKind::FtDouble:
        case OperandKind::FtLong: return fpr_slot(fields.ft);
        case OperandKind::ImmU16: return std::int64_t{static_cast<std::uint16_t>(fields.immediate)};
        case OperandKind::ImmS16: return std::int64_t{fields.immediate};
        case OperandKind::ShiftAmount: return std::int64_t{fields.sa};
        case OperandKind::ShiftAmount32: return std::int64_t{fields.sa} + 32;
        case OperandKind::FloatCondition: return host_abi::S2;
        case OperandKind::Hi: return host_abi::S3;
        case OperandKind::Lo: return host_abi::S4;
        case OperandKind::Zero: return std::int64_t{0};
        default: return std::nullopt;
    }
}

// The integer register an operand kind names, or -1 for any other kind.
inline int integer_register(OperandKind kind, const InstructionFields& fields) {
    switch (kind) {
        case OperandKind::Rd: return fields.rd;
        case OperandKind::Rs: return fields.rs;
        case OperandKind::Rt: return fields.rt;
        default: return -1;
    }
}

// The float register number a float operand kind names.
inline int float_register(OperandKind kind, const InstructionFields& fields) {
    switch (kind) {
        case OperandKind::FdSingle:
        case OperandKind::FdDouble:
        case OperandKind::FdWord:
        case OperandKind::FdWordHigh:
        case OperandKind::FdLong: return fields.fd;
        case OperandKind::FsSingle:
        case OperandKind::FsDouble:
        case OperandKind::FsWord:
        case OperandKind::FsWordHigh:
        case OperandKind::FsLong: return fields.fs;
        default: return fields.ft;
    }
}

inline bool is_word_float(OperandKind kind) {
    return kind == OperandKind::FdWord || kind == OperandKind::FsWord || kind == OperandKind::FtWord;
}

}  // namespace N64Vantor
