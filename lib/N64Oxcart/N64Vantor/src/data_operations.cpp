// The live generator's data operations: two-operand arithmetic, compares and loads, moves and
// one-operand float operations, stores, multiply and divide, and the COP0 status and float
// control accesses. Results follow the console's arithmetic helpers (vantor/console_math.h) bit
// for bit: the conversions call them, the rest is inline code with the same results.

#include <asmjit/x86.h>

#include <cstdint>
#include <optional>
#include <variant>

#include "N64Vantor/live_generator.h"
#include "generator_assembler.h"
#include "host_abi.h"
#include "operands.h"
#include "vantor/console_math.h"
#include "vantor/register_context.h"

namespace N64Vantor {

namespace {

using namespace host_abi;
using asmjit::imm;
namespace Inst = x86::Inst;

// Variable shift counts go through cl.
const x86::Gp count = x86::rcx;
// A spare register within one operation for a constant wider than an instruction takes.
const x86::Gp wide_constant = x86::r10;

// --- operands ---

bool writes_zero_register(OperandKind output, const InstructionFields& fields) {
    return (output == OperandKind::Rd && fields.rd == 0) || (output == OperandKind::Rs && fields.rs == 0) ||
           (output == OperandKind::Rt && fields.rt == 0);
}

// The 32-bit word of float register `reg`: the slot's low half, or for an odd register the word
// behind the odd-single pointer, which `scratch` receives.
x86::Mem word_slot(x86::Assembler& a, int reg, const x86::Gp& scratch) {
    if (reg % 2 == 0) {
        return fpr_slot(reg).cloneResized(4);
    }
    a.mov(scratch, x86::qword_ptr(S1, static_cast<std::int32_t>(offsetof(vantor::RegisterContext, f_odd))));
    return x86::dword_ptr(scratch, 8 * (reg - 1));
}

const x86::Mem* as_memory(const Operand& operand) { return std::get_if<x86::Mem>(&operand); }
bool is_value(const Operand& operand) { return std::holds_alternative<std::int64_t>(operand); }

// dst = the operand's low 32 bits, zero-extended.
void load32(x86::Assembler& a, const x86::Gp& dst, const Operand& operand) {
    if (const x86::Mem* slot = as_memory(operand)) {
        a.mov(dst.r32(), slot->cloneResized(4));
    } else if (const x86::Gp* reg = std::get_if<x86::Gp>(&operand)) {
        a.mov(dst.r32(), reg->r32());
    } else {
        a.mov(dst.r32(), imm(static_cast<std::uint32_t>(std::get<std::int64_t>(operand))));
    }
}

// dst = the operand's low 32 bits, sign-extended.
void load_sign_extended32(x86::Assembler& a, const x86::Gp& dst, const Operand& operand) {
    if (const x86::Mem* slot = as_memory(operand)) {
        a.movsxd(dst, slot->cloneResized(4));
    } else if (const x86::Gp* reg = std::get_if<x86::Gp>(&operand)) {
        a.movsxd(dst, reg->r32());
    } else {
        a.mov(dst, imm(vantor::sign_extend32(static_cast<std::uint32_t>(std::get<std::int64_t>(operand)))));
    }
}

// operand = src, 64-bit; false for an operand that cannot be written.
bool store(x86::Assembler& a, const Operand& operand, const x86::Gp& src) {
    if (const x86::Mem* slot = as_memory(operand)) {
        a.mov(*slot, src);
        return true;
    }
    if (const x86::Gp* reg = std::get_if<x86::Gp>(&operand)) {
        a.mov(*reg, src);
        return true;
    }
    return false;
}

// dst = dst op operand, in `width` bytes (4 or 8). Every value here fits a 32-bit immediate.
void apply(x86::Assembler& a, asmjit::InstId id, const x86::Gp& dst, const Operand& operand, unsigned width) {
    const bool identity = id == Inst::kIdAdd || id == Inst::kIdSub || id == Inst::kIdOr || id == Inst::kIdXor;
    if (identity && is_value(operand) && std::get<std::int64_t>(operand) == 0) {
        return;  // a move (addu, or, daddu with $zero); the 32-bit forms sign-extend after it anyway
    }
    const x86::Gp d = width == 4 ? x86::Gp{dst.r32()} : x86::Gp{dst.r64()};
    if (const x86::Mem* slot = as_memory(operand)) {
        a.emit(id, d, slot->cloneResized(width));
    } else if (const x86::Gp* reg = std::get_if<x86::Gp>(&operand)) {
        a.emit(id, d, width == 4 ? x86::Gp{reg->r32()} : x86::Gp{reg->r64()});
    } else {
        a.emit(id, d, imm(std::get<std::int64_t>(operand)));
    }
}

// dst shifted by the operand: a value, or a register whose count x86 masks as the console does
// (modulo 32 for 32-bit shifts, modulo 64 for 64-bit ones).
void shift(x86::Assembler& a, asmjit::InstId id, const x86::Gp& dst, const Operand& amount, unsigned width) {
    const x86::Gp d = width == 4 ? x86::Gp{dst.r32()} : x86::Gp{dst.r64()};
    if (is_value(amount)) {
        a.emit(id, d, imm(std::get<std::int64_t>(amount) & (width * 8 - 1)));
        return;
    }
    load32(a, count, amount);
    a.emit(id, d, x86::cl);
}

// --- kinds ---

// The result of an integer operation on two known values, for the kinds that fold.
std::optional<std::int64_t> constant_result(BinaryKind kind, std::int64_t left, std::int64_t right) {
    const auto l = static_cast<std::uint64_t>(left);
    const auto r = static_cast<std::uint64_t>(right);
    switch (kind) {
        case BinaryKind::Add32: return vantor::sign_extend32(static_cast<std::uint32_t>(l + r));
        case BinaryKind::Sub32: return vantor::sign_extend32(static_cast<std::uint32_t>(l - r));
        case BinaryKind::Add64: return static_cast<std::int64_t>(l + r);
        case BinaryKind::Sub64: return static_cast<std::int64_t>(l - r);
        case BinaryKind::And64: return static_cast<std::int64_t>(l & r);
        case BinaryKind::Or64: return static_cast<std::int64_t>(l | r);
        case BinaryKind::Nor64: return static_cast<std::int64_t>(~(l | r));
        case BinaryKind::Xor64: return static_cast<std::int64_t>(l ^ r);
        default: return std::nullopt;
    }
}

bool is_single(OperandKind kind) { return kind >= OperandKind::FdSingle && kind <= OperandKind::FtSingle; }

bool is_load(BinaryKind kind) { return kind >= BinaryKind::Load64 && kind <= BinaryKind::Load32Right; }

struct FloatArithmetic {
    asmjit::InstId instruction;
    bool is_double;
};

std::optional<FloatArithmetic> float_arithmetic(BinaryKind kind) {
    switch (kind) {
        case BinaryKind::AddSingle: return FloatArithmetic{Inst::kIdAddss, false};
        case BinaryKind::AddDouble: return FloatArithmetic{Inst::kIdAddsd, true};
        case BinaryKind::SubSingle: return FloatArithmetic{Inst::kIdSubss, false};
        case BinaryKind::SubDouble: return FloatArithmetic{Inst::kIdSubsd, true};
        case BinaryKind::MulSingle: return FloatArithmetic{Inst::kIdMulss, false};
        case BinaryKind::MulDouble: return FloatArithmetic{Inst::kIdMulsd, true};
        case BinaryKind::DivSingle: return FloatArithmetic{Inst::kIdDivss, false};
        case BinaryKind::DivDouble: return FloatArithmetic{Inst::kIdDivsd, true};
        default: return std::nullopt;
    }
}

// A float compare as ucomiss/ucomisd sets the flags: unordered sets ZF, PF and CF together.
// `swapped` compares b with a, so that "above" means a < b and is false for unordered operands.
struct FloatCompare {
    bool is_double;
    bool swapped;
    asmjit::InstId set;
    bool also_ordered;  // equal needs PF clear as well
};

std::optional<FloatCompare> float_compare(BinaryKind kind) {
    switch (kind) {
        case BinaryKind::EqualSingle: return FloatCompare{false, false, Inst::kIdSete, true};
        case BinaryKind::LessSingle: return FloatCompare{false, true, Inst::kIdSeta, false};
        case BinaryKind::LessEqualSingle: return FloatCompare{false, true, Inst::kIdSetae, false};
        case BinaryKind::UnorderedSingle: return FloatCompare{false, false, Inst::kIdSetp, false};
        case BinaryKind::UnorderedOrEqualSingle: return FloatCompare{false, false, Inst::kIdSete, false};
        case BinaryKind::UnorderedOrLessSingle: return FloatCompare{false, false, Inst::kIdSetb, false};
        case BinaryKind::UnorderedOrLessEqualSingle: return FloatCompare{false, false, Inst::kIdSetbe, false};
        case BinaryKind::EqualDouble: return FloatCompare{true, false, Inst::kIdSete, true};
        case BinaryKind::LessDouble: return FloatCompare{true, true, Inst::kIdSeta, false};
        case BinaryKind::LessEqualDouble: return FloatCompare{true, true, Inst::kIdSetae, false};
        case BinaryKind::UnorderedDouble: return FloatCompare{true, false, Inst::kIdSetp, false};
        case BinaryKind::UnorderedOrEqualDouble: return FloatCompare{true, false, Inst::kIdSete, false};
        case BinaryKind::UnorderedOrLessDouble: return FloatCompare{true, false, Inst::kIdSetb, false};
        case BinaryKind::UnorderedOrLessEqualDouble: return FloatCompare{true, false, Inst::kIdSetbe, false};
        default: return std::nullopt;
    }
}

// The integer compares set R1 to 0 or 1 from a 64-bit cmp.
std::optional<asmjit::InstId> integer_compare(BinaryKind kind, bool is_signed) {
    switch (kind) {
        case BinaryKind::Equal: return Inst::kIdSete;
        case BinaryKind::NotEqual: return Inst::kIdSetne;
        case BinaryKind::Less: return is_signed ? Inst::kIdSetl : Inst::kIdSetb;
        case BinaryKind::LessEqual: return is_signed ? Inst::kIdSetle : Inst::kIdSetbe;
        case BinaryKind::Greater: return is_signed ? Inst::kIdSetg : Inst::kIdSeta;
        case BinaryKind::GreaterEqual: return is_signed ? Inst::kIdSetge : Inst::kIdSetae;
        default: return std::nullopt;
    }
}

// The conversions done by the console's helpers, which take a double (a single converts to
// one exactly).
struct Conversion {
    const void* routine;
    bool from_single;
    bool to_long;
};

template <typename Result>
const void* routine(Result (*function)(double)) {
    return reinterpret_cast<const void*>(function);
}

std::optional<Conversion> conversion(UnaryKind kind) {
    using namespace vantor;
    switch (kind) {
        case UnaryKind::WordFromSingle: return Conversion{routine(convert_to_s32), true, false};
        case UnaryKind::WordFromDouble: return Conversion{routine(convert_to_s32), false, false};
        case UnaryKind::LongFromSingle: return Conversion{routine(convert_to_s64), true, true};
        case UnaryKind::LongFromDouble: return Conversion{routine(convert_to_s64), false, true};
        case UnaryKind::TruncWordFromSingle: return Conversion{routine(trunc_to_s32), true, false};
        case UnaryKind::TruncWordFromDouble: return Conversion{routine(trunc_to_s32), false, false};
        case UnaryKind::TruncLongFromSingle: return Conversion{routine(trunc_to_s64), true, true};
        case UnaryKind::TruncLongFromDouble: return Conversion{routine(trunc_to_s64), false, true};
        case UnaryKind::RoundWordFromSingle: return Conversion{routine(round_to_s32), true, false};
        case UnaryKind::RoundWordFromDouble: return Conversion{routine(round_to_s32), false, false};
        case UnaryKind::RoundLongFromSingle: return Conversion{routine(round_to_s64), true, true};
        case UnaryKind::RoundLongFromDouble: return Conversion{routine(round_to_s64), false, true};
        case UnaryKind::CeilWordFromSingle: return Conversion{routine(ceil_to_s32), true, false};
        case UnaryKind::CeilWordFromDouble: return Conversion{routine(ceil_to_s32), false, false};
        case UnaryKind::CeilLongFromSingle: return Conversion{routine(ceil_to_s64), true, true};
        case UnaryKind::CeilLongFromDouble: return Conversion{routine(ceil_to_s64), false, true};
        case UnaryKind::FloorWordFromSingle: return Conversion{routine(floor_to_s32), true, false};
        case UnaryKind::FloorWordFromDouble: return Conversion{routine(floor_to_s32), false, false};
        case UnaryKind::FloorLongFromSingle: return Conversion{routine(floor_to_s64), true, true};
        case UnaryKind::FloorLongFromDouble: return Conversion{routine(floor_to_s64), false, true};
        default: return std::nullopt;
    }
}

// The one-instruction float operations: xmm0 = op(input) and the widths read and written.
struct FloatUnary {
    asmjit::InstId instruction;
    unsigned input_width;
    unsigned output_width;
};

std::optional<FloatUnary> float_unary(UnaryKind kind) {
    switch (kind) {
        case UnaryKind::SqrtSingle: return FloatUnary{Inst::kIdSqrtss, 4, 4};
        case UnaryKind::SqrtDouble: return FloatUnary{Inst::kIdSqrtsd, 8, 8};
        case UnaryKind::SingleFromWord: return FloatUnary{Inst::kIdCvtsi2ss, 4, 4};
        case UnaryKind::DoubleFromWord: return FloatUnary{Inst::kIdCvtsi2sd, 4, 8};
        case UnaryKind::DoubleFromSingle: return FloatUnary{Inst::kIdCvtss2sd, 4, 8};
        case UnaryKind::SingleFromDouble: return FloatUnary{Inst::kIdCvtsd2ss, 8, 4};
        case UnaryKind::DoubleFromLong: return FloatUnary{Inst::kIdCvtsi2sd, 8, 8};
        case UnaryKind::SingleFromLong: return FloatUnary{Inst::kIdCvtsi2ss, 8, 4};
        default: return std::nullopt;
    }
}

// For the unaligned accesses, from the console address in R0: R0 = the address of the aligned
// word or doubleword it lies in, `unit` = that unit (a word sign-extended), cl = the shift in
// bits, 8 x the byte offset for the left kinds and 8 x (the unit's last offset - it) for the right.
void load_aligned_unit(x86::Assembler& a, const x86::Gp& unit, bool is_double, bool is_left) {
    const int last = is_double ? 7 : 3;
    a.mov(count, R0);
    a.and_(count.r32(), last);
    a.and_(R0, ~last);
    if (is_double) {
        a.mov(unit, x86::qword_ptr(S0, R0));
        a.rol(unit, 32);
    } else {
        a.movsxd(unit, x86::dword_ptr(S0, R0));
    }
    if (!is_left) {
        a.neg(count.r32());
        a.add(count.r32(), last);
    }
    a.shl(count.r32(), 3);
}

// dst = the address a relocation names: the load address of its section, from the game's
// table or the mod's, plus its target offset. False without that table.
bool emit_relocated_address(x86::Assembler& a, const LiveGeneratorSetup& setup, const x86::Gp& dst,
                            const InstructionFields& fields) {
    const std::int32_t* table =
        fields.reference != 0 ? setup.reference_section_addresses : setup.local_section_addresses;
    if (table == nullptr) {
        return false;
    }
    a.mov(dst, imm(table + fields.relocation_section));
    a.movsxd(dst, x86::dword_ptr(dst));
    if (fields.relocation_target_offset != 0) {
        a.mov(wide_constant.r32(), imm(fields.relocation_target_offset));
        a.add(dst, wide_constant);
    }
    return true;
}

}  // namespace

void LiveGenerator::binary_op(const BinaryOperation& operation, const InstructionFields& fields) {
    if (writes_zero_register(operation.output, fields)) {
        return;
    }
    const BinaryKind kind = operation.kind;
    const bool word_output = is_word_float(operation.output);
    if (is_word_float(operation.operands[0]) || is_word_float(operation.operands[1]) ||
        (word_output && kind != BinaryKind::Load32)) {
        failed_ = true;
        return;
    }
    RegisterCache& cache = assembler_->cache;
    const std::optional<Operand> out = word_output ? Operand{std::int64_t{0}} : resolve_operand(operation.output, fields);
    const std::optional<Operand> first = cache.read(operation.operands[0], fields);
    std::optional<Operand> second = cache.read(operation.operands[1], fields);
    if (!out || !first || !second || (!word_output && is_value(*out))) {
        failed_ = true;
        return;
    }

    x86::Assembler& a = assembler_->a;
    if (fields.relocation_type != 0) {
        // Only the low half of an address, added to a base or used as a load's offset.
        const bool accepted = fields.relocation_type == 6 && is_value(*second) &&
                              (kind == BinaryKind::Add32 || kind == BinaryKind::Add64 || is_load(kind));
        if (!accepted || !emit_relocated_address(a, setup_, R3, fields)) {
            failed_ = true;
            return;
        }
        a.movsx(R3, R3.r16());
        second = R3;
    }

    const UnaryKind first_modifier = operation.modifiers[0];
    const UnaryKind second_modifier = operation.modifiers[1];
    const bool first_fits = first_modifier == UnaryKind::None || first_modifier == UnaryKind::ZeroExtend32 ||
                            first_modifier == UnaryKind::Signed64 || first_modifier == UnaryKind::Unsigned64;
    const bool second_fits = second_modifier == UnaryKind::None || second_modifier == UnaryKind::Signed64 ||
                             second_modifier == UnaryKind::Unsigned64 || second_modifier == UnaryKind::Mask5 ||
                             second_modifier == UnaryKind::Mask6;
    if (!first_fits || !second_fits) {
        failed_ = true;
        return;
    }

    const Operand& b = *second;
    const auto store_result = [&](const x86::Gp& value) {
        if (word_output) {
            a.mov(word_slot(a, float_register(operation.output, fields), R1), value.r32());
        } else {
            store(a, *out, value);
            cache.wrote(a, integer_register(operation.output, fields), value);
        }
    };

    // Both operands known, as in li and move: the result is too.
    if (is_value(*first) && is_value(b)) {
        if (const std::optional<std::int64_t> result = constant_result(kind, std::get<std::int64_t>(*first),
                                                                       std::get<std::int64_t>(b))) {
            a.mov(R0, imm(*result));
            store_result(R0);
            return;
        }
    }

    switch (kind) {
        case BinaryKind::Add32:
        case BinaryKind::Sub32:
            load_operand(a, R0, *first);
            apply(a, kind == BinaryKind::Add32 ? Inst::kIdAdd : Inst::kIdSub, R0, b, 4);
            a.movsxd(R0, R0.r32());
            store_result(R0);
            return;
        case BinaryKind::ShiftLeft32:
        case BinaryKind::ShiftRightLogical32:
            load_operand(a, R0, *first);
            shift(a, kind == BinaryKind::ShiftLeft32 ? Inst::kIdShl : Inst::kIdShr, R0, b, 4);
            a.movsxd(R0, R0.r32());
            store_result(R0);
            return;
        case BinaryKind::ShiftRightArith32:
            // The whole register shifts, so bits of the upper word come down as on the console.
            load_operand(a, R0, *first);
            if (is_value(b)) {
                a.sar(R0, imm(std::get<std::int64_t>(b) & 31));
            } else {
                load32(a, count, b);
                a.and_(count.r32(), 31);
                a.sar(R0, x86::cl);
            }
            a.movsxd(R0, R0.r32());
            store_result(R0);
            return;
        case BinaryKind::Add64:
        case BinaryKind::Sub64:
        case BinaryKind::And64:
        case BinaryKind::Or64:
        case BinaryKind::Nor64:
        case BinaryKind::Xor64: {
            const asmjit::InstId id = kind == BinaryKind::Add64   ? Inst::kIdAdd
                                      : kind == BinaryKind::Sub64 ? Inst::kIdSub
                                      : kind == BinaryKind::And64 ? Inst::kIdAnd
                                      : kind == BinaryKind::Xor64 ? Inst::kIdXor
                                                                  : Inst::kIdOr;
            load_operand(a, R0, *first);
            apply(a, id, R0, b, 8);
            if (kind == BinaryKind::Nor64) {
                a.not_(R0);
            }
            store_result(R0);
            return;
        }
        case BinaryKind::ShiftLeft64:
        case BinaryKind::ShiftRightLogical64:
        case BinaryKind::ShiftRightArith64: {
            const asmjit::InstId id = kind == BinaryKind::ShiftLeft64           ? Inst::kIdShl
                                      : kind == BinaryKind::ShiftRightLogical64 ? Inst::kIdShr
                                                                                : Inst::kIdSar;
            load_operand(a, R0, *first);
            shift(a, id, R0, b, 8);
            store_result(R0);
            return;
        }
        case BinaryKind::ConstantFalse:
            a.xor_(R0.r32(), R0.r32());
            store_result(R0);
            return;
        default: break;
    }

    if (const std::optional<asmjit::InstId> set = integer_compare(kind, first_modifier == UnaryKind::Signed64)) {
        load_operand(a, R0, *first);
        apply(a, Inst::kIdCmp, R0, b, 8);
        a.emit(*set, R1.r8());
        a.movzx(R1.r32(), R1.r8());
        store_result(R1);
        return;
    }

    if (const std::optional<FloatArithmetic> arithmetic = float_arithmetic(kind)) {
        const x86::Mem* left = as_memory(*first);
        const x86::Mem* right = as_memory(b);
        const x86::Mem* result = as_memory(*out);
        if (left == nullptr || right == nullptr || result == nullptr) {
            failed_ = true;
            return;
        }
        const unsigned width = arithmetic->is_double ? 8 : 4;
        const asmjit::InstId move = arithmetic->is_double ? Inst::kIdMovsd : Inst::kIdMovss;
        a.emit(move, F0, left->cloneResized(width));
        a.emit(arithmetic->instruction, F0, right->cloneResized(width));
        a.emit(move, result->cloneResized(width), F0);
        return;
    }

    if (const std::optional<FloatCompare> compare = float_compare(kind)) {
        const x86::Mem* left = as_memory(*first);
        const x86::Mem* right = as_memory(b);
        if (left == nullptr || right == nullptr) {
            failed_ = true;
            return;
        }
        const unsigned width = compare->is_double ? 8 : 4;
        const asmjit::InstId move = compare->is_double ? Inst::kIdMovsd : Inst::kIdMovss;
        const asmjit::InstId ucomi = compare->is_double ? Inst::kIdUcomisd : Inst::kIdUcomiss;
        a.emit(move, F0, (compare->swapped ? right : left)->cloneResized(width));
        a.emit(ucomi, F0, (compare->swapped ? left : right)->cloneResized(width));
        a.emit(compare->set, R1.r8());
        if (compare->also_ordered) {
            a.setnp(R2.r8());
            a.and_(R1.r8(), R2.r8());
        }
        a.movzx(R1.r32(), R1.r8());
        store_result(R1);
        return;
    }

    if (!is_load(kind)) {
        failed_ = true;  // 45 and anything past the last kind
        return;
    }

    // Loads: R0 = the console address, then the RDRAM rule.
    load_operand(a, R0, *first);
    apply(a, Inst::kIdAdd, R0, b, 8);
    const auto at = [](unsigned width) {
        return x86::Mem(S0, R0, 0, 0, width);
    };
    switch (kind) {
        case BinaryKind::Load64:
            a.mov(R0, at(8));
            a.rol(R0, 32);  // two words, the high one first
            break;
        case BinaryKind::Load32: a.movsxd(R0, at(4)); break;
        case BinaryKind::Load32Unsigned: a.mov(R0.r32(), at(4)); break;
        case BinaryKind::Load16:
            a.xor_(R0, 2);
            a.movsx(R0, at(2));
            break;
        case BinaryKind::Load16Unsigned:
            a.xor_(R0, 2);
            a.movzx(R0.r32(), at(2));
            break;
        case BinaryKind::Load8:
            a.xor_(R0, 3);
            a.movsx(R0, at(1));
            break;
        case BinaryKind::Load8Unsigned:
            a.xor_(R0, 3);
            a.movzx(R0.r32(), at(1));
            break;
        default: {
            // lwl, lwr, ldl, ldr: merge the part of the aligned unit that the address reaches
            // into the register, keeping the rest of it.
            const x86::Mem* merged = as_memory(*out);
            if (merged == nullptr) {
                failed_ = true;
                return;
            }
            const bool is_double = kind == BinaryKind::Load64Left || kind == BinaryKind::Load64Right;
            const bool is_left = kind == BinaryKind::Load64Left || kind == BinaryKind::Load32Left;
            load_aligned_unit(a, R0, is_double, is_left);
            const asmjit::InstId direction = is_left ? Inst::kIdShl : Inst::kIdShr;
            if (is_double) {
                a.mov(R2, -1);
                a.emit(direction, R2, x86::cl);
            } else {
                a.mov(R2.r32(), imm(0xFFFFFFFFu));
                a.emit(direction, R2.r32(), x86::cl);
                a.movsxd(R2, R2.r32());
            }
            a.emit(direction, R0, x86::cl);
            if (kind == BinaryKind::Load32Left) {
                a.movsxd(R0, R0.r32());
            }
            a.and_(R0, R2);
            a.not_(R2);
            a.and_(R2, *merged);
            a.or_(R2, R0);
            a.mov(*merged, R2);
            cache.wrote(a, integer_register(operation.output, fields), R2);
            return;
        }
    }
    store_result(R0);
}

void LiveGenerator::unary_op(const UnaryOperation& operation, const InstructionFields& fields) {
    if (writes_zero_register(operation.output, fields)) {
        return;
    }
    const bool word_output = is_word_float(operation.output);
    const bool word_input = is_word_float(operation.input);
    if (word_output && word_input) {
        failed_ = true;  // both would need R2
        return;
    }
    x86::Assembler& a = assembler_->a;
    RegisterCache& cache = assembler_->cache;
    const std::optional<Operand> out = word_output ? Operand{std::int64_t{0}} : resolve_operand(operation.output, fields);
    const std::optional<Operand> in =
        word_input ? Operand{word_slot(a, float_register(operation.input, fields), R2)}
                   : cache.read(operation.input, fields);
    if (!out || !in || (!word_output && is_value(*out))) {
        failed_ = true;
        return;
    }
    // The output's word is found only when it is written, as a call between may clobber R2.
    const auto output_word = [&] { return word_slot(a, float_register(operation.output, fields), R2); };
    // An integer output, or HI, LO or the float condition.
    const auto write_output = [&](const x86::Gp& value) {
        store(a, *out, value);
        cache.wrote(a, integer_register(operation.output, fields), value);
    };
    const UnaryKind kind = operation.kind;

    if (fields.relocation_type != 0) {
        // The high half of an address, rounded up when its low half counts as negative.
        if (kind != UnaryKind::LoadUpper || operation.input != OperandKind::ImmU16 || fields.relocation_type != 5 ||
            !emit_relocated_address(a, setup_, R0, fields)) {
            failed_ = true;
            return;
        }
        a.movsx(R1, R0.r16());
        a.sub(R0, R1);
        write_output(R0);
        return;
    }

    switch (kind) {
        case UnaryKind::None:
            // A single moves one word: in the start-up float mode the slot's upper half is the
            // odd register, which mov.s must keep.
            if (word_output || is_single(operation.output)) {
                load32(a, R0, *in);
                a.mov(word_output ? output_word() : as_memory(*out)->cloneResized(4), R0.r32());
            } else if (word_input) {
                load32(a, R0, *in);
                write_output(R0);
            } else {
                load_operand(a, R0, *in);
                write_output(R0);
            }
            return;
        case UnaryKind::SignExtend32:
        case UnaryKind::ToWord:
            load_sign_extended32(a, R0, *in);
            write_output(R0);
            return;
        case UnaryKind::LoadUpper:
            if (!is_value(*in)) {
                failed_ = true;
                return;
            }
            a.mov(R0, imm(vantor::sign_extend32(static_cast<std::uint32_t>(std::get<std::int64_t>(*in)) << 16)));
            write_output(R0);
            return;
        default: break;
    }

    // Everything below works on float slots.
    const x86::Mem* input = as_memory(*in);
    if (input == nullptr) {
        failed_ = true;
        return;
    }
    const auto output_slot = [&](unsigned width) -> std::optional<x86::Mem> {
        if (word_output) {
            return output_word();
        }
        if (const x86::Mem* slot = as_memory(*out)) {
            return slot->cloneResized(width);
        }
        return std::nullopt;
    };

    switch (kind) {
        case UnaryKind::NegateSingle:
        case UnaryKind::AbsSingle:
        case UnaryKind::NegateDouble:
        case UnaryKind::AbsDouble: {
            // The sign bit alone changes, as the console's neg and abs do.
            const bool is_double = kind == UnaryKind::NegateDouble || kind == UnaryKind::AbsDouble;
            const bool negate = kind == UnaryKind::NegateSingle || kind == UnaryKind::NegateDouble;
            const std::optional<x86::Mem> result = output_slot(is_double ? 8 : 4);
            if (!result) {
                break;
            }
            const x86::Gp value = is_double ? R0 : x86::Gp{R0.r32()};
            a.mov(value, input->cloneResized(is_double ? 8 : 4));
            if (negate) {
                a.btc(value, is_double ? 63 : 31);
            } else {
                a.btr(value, is_double ? 63 : 31);
            }
            a.mov(*result, value);
            return;
        }
        default: break;
    }

    if (const std::optional<FloatUnary> unary = float_unary(kind)) {
        const std::optional<x86::Mem> result = output_slot(unary->output_width);
        if (result) {
            a.xorps(F0, F0);  // cvtsi2ss and friends keep the rest of the register: no false dependency
            a.emit(unary->instruction, F0, input->cloneResized(unary->input_width));
            a.emit(unary->output_width == 8 ? Inst::kIdMovsd : Inst::kIdMovss, *result, F0);
            return;
        }
    } else if (const std::optional<Conversion> convert = conversion(kind)) {
        if (convert->from_single) {
            a.cvtss2sd(F0, input->cloneResized(4));
        } else {
            a.movsd(F0, input->cloneResized(8));
        }
        cache.forget();
        call_absolute(a, convert->routine);
        const std::optional<x86::Mem> result = output_slot(convert->to_long ? 8 : 4);
        if (result) {
            a.mov(*result, convert->to_long ? R0 : R0.r32());
            return;
        }
    }
    failed_ = true;  // a modifier kind, or an output that is no float slot
}

void LiveGenerator::store_op(const StoreOperation& operation, const InstructionFields& fields) {
    const bool word_value = is_word_float(operation.value);
    RegisterCache& cache = assembler_->cache;
    const std::optional<Operand> value = word_value ? Operand{std::int64_t{0}} : cache.read(operation.value, fields);
    if (!value) {
        failed_ = true;
        return;
    }
    x86::Assembler& a = assembler_->a;
    // R0 = the console address: rs (its slot, $zero's included) plus the offset.
    if (fields.relocation_type != 0) {
        if (fields.relocation_type != 6 || !emit_relocated_address(a, setup_, R0, fields)) {
            failed_ = true;
            return;
        }
        a.movsx(R0, R0.r16());
        apply(a, Inst::kIdAdd, R0, cache.read(fields.rs), 8);
    } else {
        load_operand(a, R0, cache.read(fields.rs));
        if (fields.immediate != 0) {
            a.add(R0, fields.immediate);
        }
    }
    const auto at = [](unsigned width) {
        return x86::Mem(S0, R0, 0, 0, width);
    };
    // R1 = the value's low 32 bits.
    const auto load_word = [&] {
        if (word_value) {
            a.mov(R1.r32(), word_slot(a, float_register(operation.value, fields), R1));
        } else {
            load32(a, R1, *value);
        }
    };

    const StoreKind kind = operation.kind;
    switch (kind) {
        case StoreKind::Store64:
        case StoreKind::StoreFloat64:
            load_operand(a, R1, *value);
            a.rol(R1, 32);
            a.mov(at(8), R1);
            return;
        case StoreKind::Store32:
        case StoreKind::StoreFloat32:
            load_word();
            a.mov(at(4), R1.r32());
            return;
        case StoreKind::Store16:
            load_word();
            a.xor_(R0, 2);
            a.mov(at(2), R1.r16());
            return;
        case StoreKind::Store8:
            load_word();
            a.xor_(R0, 3);
            a.mov(at(1), R1.r8());
            return;
        case StoreKind::Store64Left:
        case StoreKind::Store64Right:
        case StoreKind::Store32Left:
        case StoreKind::Store32Right: break;
        default: failed_ = true; return;
    }

    // swl, swr, sdl, sdr: merge the register's part into the aligned unit the address lies in.
    if (word_value) {
        failed_ = true;
        return;
    }
    const bool is_double = kind == StoreKind::Store64Left || kind == StoreKind::Store64Right;
    const bool is_left = kind == StoreKind::Store64Left || kind == StoreKind::Store32Left;
    load_aligned_unit(a, R2, is_double, is_left);
    const asmjit::InstId direction = is_left ? Inst::kIdShr : Inst::kIdShl;
    load_operand(a, R3, *value);
    a.emit(direction, R3, x86::cl);
    if (is_double) {
        a.mov(R1, -1);
        a.emit(direction, R1, x86::cl);
    } else {
        a.mov(R1.r32(), imm(0xFFFFFFFFu));
        a.emit(direction, R1.r32(), x86::cl);
    }
    a.and_(R3, R1);
    a.not_(R1);
    a.and_(R2, R1);
    a.or_(R3, R2);
    if (is_double) {
        a.rol(R3, 32);
        a.mov(at(8), R3);
    } else {
        a.mov(at(4), R3.r32());
    }
}

void LiveGenerator::multiply_divide(InstrId instruction, int rs, int rt) {
    x86::Assembler& a = assembler_->a;
    const Operand left = assembler_->cache.read(rs);
    const Operand right = assembler_->cache.read(rt);
    switch (instruction) {
        case InstrId::mult:
        case InstrId::multu:
            // The 64-bit product of two 32-bit values: HI its upper word, LO its lower, each
            // sign-extended.
            if (instruction == InstrId::mult) {
                load_sign_extended32(a, R0, left);
                load_sign_extended32(a, R1, right);
            } else {
                load32(a, R0, left);
                load32(a, R1, right);
            }
            a.imul(R0, R1);
            a.mov(S3, R0);
            a.sar(S3, 32);
            a.movsxd(S4, R0.r32());
            return;
        case InstrId::dmult:
        case InstrId::dmultu:
            load_operand(a, R0, left);
            load_operand(a, R2, right);
            if (instruction == InstrId::dmult) {
                a.imul(R2);
            } else {
                a.mul(R2);
            }
            a.mov(S3, R1);  // rdx: the high half
            a.mov(S4, R0);
            return;
        case InstrId::div:
        case InstrId::divu:
        case InstrId::ddiv:
        case InstrId::ddivu: break;
        default: failed_ = true; return;
    }

    // Division: R0 the dividend, R2 the divisor (rdx takes the high half of the dividend).
    const bool is_signed = instruction == InstrId::div || instruction == InstrId::ddiv;
    const bool is_word = instruction == InstrId::div || instruction == InstrId::divu;
    if (instruction == InstrId::div) {
        load_sign_extended32(a, R0, left);
        load_sign_extended32(a, R2, right);
    } else if (instruction == InstrId::divu) {
        load32(a, R0, left);
        load32(a, R2, right);
    } else {
        load_operand(a, R0, left);
        load_operand(a, R2, right);
    }
    if (instruction == InstrId::ddiv) {
        // The most negative value by -1 would fault: divide by 1 instead, which gives the
        // console's quotient (the dividend) and remainder (0).
        a.mov(R1, imm(0x8000000000000000ull));
        a.xor_(R1, R0);
        a.mov(R3, R2);
        a.not_(R3);
        a.or_(R1, R3);
        a.mov(R3.r32(), 1);
        a.cmovz(R2, R3);
    }
    const asmjit::Label by_zero = a.newLabel();
    const asmjit::Label done = a.newLabel();
    a.test(R2, R2);
    a.jz(by_zero);
    if (is_signed) {
        a.cqo();
        a.idiv(R2);  // div's sign-extended words divide in 64 bits: no overflow either
    } else if (is_word) {
        a.xor_(R1.r32(), R1.r32());
        a.div(R2.r32());
    } else {
        a.xor_(R1.r32(), R1.r32());
        a.div(R2);
    }
    if (is_word) {
        a.movsxd(S3, R1.r32());
        a.movsxd(S4, R0.r32());
    } else {
        a.mov(S3, R1);
        a.mov(S4, R0);
    }
    a.jmp(done);

    // By zero: HI the dividend; LO -1, or +1 for a negative signed dividend.
    a.bind(by_zero);
    if (is_word) {
        a.movsxd(S3, R0.r32());
    } else {
        a.mov(S3, R0);
    }
    if (is_signed) {
        a.mov(S4, S3);
        a.not_(S4);
        a.sar(S4, 63);
        a.or_(S4, 1);
    } else {
        a.mov(S4, -1);
    }
    a.bind(done);
}

void LiveGenerator::read_status(int reg) {
    if (reg == 0) {
        return;
    }
    x86::Assembler& a = assembler_->a;
    assembler_->cache.forget();
    a.mov(arguments[0], S1);
    call_absolute(a, reinterpret_cast<const void*>(setup_.status_read));
    a.mov(R0.r32(), R0.r32());
    a.mov(gpr_slot(reg), R0);
    assembler_->cache.wrote(a, reg, R0);
}

void LiveGenerator::write_status(int reg) {
    x86::Assembler& a = assembler_->a;
    load32(a, arguments[1], assembler_->cache.read(reg));  // before the copies may be clobbered
    assembler_->cache.forget();
    a.mov(arguments[0], S1);
    call_absolute(a, reinterpret_cast<const void*>(setup_.status_write));
}

void LiveGenerator::read_float_control(int reg) {
    if (reg == 0) {
        return;
    }
    x86::Assembler& a = assembler_->a;
    assembler_->cache.forget();
    call_absolute(a, reinterpret_cast<const void*>(&vantor::get_fp_rounding_mode));
    a.movsxd(R0, R0.r32());
    a.mov(gpr_slot(reg), R0);
    assembler_->cache.wrote(a, reg, R0);
}

void LiveGenerator::write_float_control(int reg) {
    x86::Assembler& a = assembler_->a;
    load32(a, arguments[0], assembler_->cache.read(reg));
    assembler_->cache.forget();
    call_absolute(a, reinterpret_cast<const void*>(&vantor::set_fp_rounding_mode));
}

}  // namespace N64Vantor
