/*
 * Describes, as data, the instructions that map onto a single generator operation: which operation
 * to emit and which instruction fields feed it. Four make_ functions fill arrays indexed by
 * InstrId at program start, and the find_ functions at the end return pointers into them, or null
 * for an instruction without a record. The records name operand kinds, not register numbers, so
 * one entry serves every use of its instruction; the numbers come from the InstructionFields that
 * the translator passes along at emission. Jumps, multiplies and other instructions held by none
 * of the tables are left to the translator itself.
 */
#include "operation_tables.h"

#include <array>
#include <cstddef>
#include <initializer_list>
#include <optional>

namespace N64Vantor {

namespace {

using enum InstrId;
using B = BinaryKind;
using U = UnaryKind;
using O = OperandKind;

// The tables are indexed by the raw enumerator value, so `invalid` has to stay the last enumerator
// of InstrId. The extra one gives `invalid` a slot of its own, which stays empty and makes its
// lookup come back null.
constexpr std::size_t instruction_count = static_cast<std::size_t>(InstrId::invalid) + 1;

template <typename Entry>
using Table = std::array<std::optional<Entry>, instruction_count>;

// The id is not range-checked: it must be an enumerator of InstrId no higher than `invalid`.
template <typename Entry>
const Entry* find(const Table<Entry>& table, InstrId id) {
    // Has to be a reference: the returned pointer leads into this element, and a local copy would
    // be gone on return.
    const std::optional<Entry>& entry = table[static_cast<std::size_t>(id)];
    return entry ? &*entry : nullptr;
}

// Both check flags keep their default of false, so an entry built here alone asks for no float
// checks. Modifiers go by position, the first to operands[0] and the second to operands[1].
BinaryEntry binary(B kind, O output, O first, O second, U first_modifier = U::None, U second_modifier = U::None) {
    BinaryEntry entry;
    entry.operation.kind = kind;
    entry.operation.output = output;
    entry.operation.operands[0] = first;
    entry.operation.operands[1] = second;
    entry.operation.modifiers[0] = first_modifier;
    entry.operation.modifiers[1] = second_modifier;
    return entry;
}

// A float entry: its registers are checked for the float mode, and with `value` its inputs too.
BinaryEntry float_binary(B kind, O output, O first, O second, bool value) {
    BinaryEntry entry = binary(kind, output, first, second);
    entry.check_float_mode = true;
    entry.check_float_value = value;
    return entry;
}

// The two flags are separate because some instructions need only the first: cvt_s_w uses float
// registers, but its input is an integer with no float value to check.
UnaryEntry unary(U kind, O output, O input, bool float_mode = false, bool float_value = false) {
    UnaryEntry entry;
    entry.operation = {kind, output, input};
    entry.check_float_mode = float_mode;
    entry.check_float_value = float_value;
    return entry;
}

// Only the first operand can carry a modifier; the second is a plain register or zero in each
// branch below. `link` and `likely` leave the comparison alone and tell the translator how to
// treat the return point and the delay slot.
BranchEntry branch(B comparison, O first, O second, U first_modifier, bool link, bool likely) {
    BranchEntry entry;
    entry.condition.comparison = comparison;
    entry.condition.operands[0] = first;
    entry.condition.operands[1] = second;
    entry.condition.modifiers[0] = first_modifier;
    entry.link = link;
    entry.likely = likely;
    return entry;
}

// Shifts take the value from rt and the amount from sa or rs, whereas the other register forms
// read rs first. The 32 variants of the doubleword shifts add 32 to the field, so dsll32 with sa 3
// shifts by 35. Logical immediates are zero-extended and the rest sign-extended: 0xFFFF reaches
// andi as 65535 and addiu as -1. sltiu sign-extends its immediate too, and only the comparison is
// unsigned. negu can share the subtract entry because its rs is register 0, which resolves to the
// value zero.
Table<BinaryEntry> make_binary_table() {
    Table<BinaryEntry> t;
    // Every id in the list gets its own copy of the entry, so add and addu both become a plain
    // Add32. An id named twice would keep the last entry.
    const auto set = [&t](std::initializer_list<InstrId> ids, const BinaryEntry& entry) {
        for (const InstrId id : ids) {
            t[static_cast<std::size_t>(id)] = entry;
        }
    };
    set({add, addu}, binary(B::Add32, O::Rd, O::Rs, O::Rt));
    set({sub, subu, negu}, binary(B::Sub32, O::Rd, O::Rs, O::Rt));
    set({dadd, daddu}, binary(B::Add64, O::Rd, O::Rs, O::Rt));
    set({dsub, dsubu}, binary(B::Sub64, O::Rd, O::Rs, O::Rt));
    set({addi, addiu}, binary(B::Add32, O::Rt, O::Rs, O::ImmS16));
    set({daddi, daddiu}, binary(B::Add64, O::Rt, O::Rs, O::ImmS16));
    set({and_}, binary(B::And64, O::Rd, O::Rs, O::Rt));
    set({or_}, binary(B::Or64, O::Rd, O::Rs, O::Rt));
    set({nor}, binary(B::Nor64, O::Rd, O::Rs, O::Rt));
    set({xor_}, binary(B::Xor64, O::Rd, O::Rs, O::Rt));
    set({andi}, binary(B::And64, O::Rt, O::Rs, O::ImmU16));
    set({ori}, binary(B::Or64, O::Rt, O::Rs, O::ImmU16));
    set({xori}, binary(B::Xor64, O::Rt, O::Rs, O::ImmU16));
    set({sll}, binary(B::ShiftLeft32, O::Rd, O::Rt, O::ShiftAmount));
    set({sllv}, binary(B::ShiftLeft32, O::Rd, O::Rt, O::Rs, U::None, U::Mask5));
    set({dsll}, binary(B::ShiftLeft64, O::Rd, O::Rt, O::ShiftAmount));
    set({dsll32}, binary(B::ShiftLeft64, O::Rd, O::Rt, O::ShiftAmount32));
    set({dsllv}, binary(B::ShiftLeft64, O::Rd, O::Rt, O::Rs, U::None, U::Mask6));
    set({srl}, binary(B::ShiftRightLogical32, O::Rd, O::Rt, O::ShiftAmount, U::ZeroExtend32));
    set({srlv}, binary(B::ShiftRightLogical32, O::Rd, O::Rt, O::Rs, U::ZeroExtend32, U::Mask5));
    set({dsrl}, binary(B::ShiftRightLogical64, O::Rd, O::Rt, O::ShiftAmount, U::Unsigned64));
    set({dsrl32}, binary(B::ShiftRightLogical64, O::Rd, O::Rt, O::ShiftAmount32, U::Unsigned64));
    set({dsrlv}, binary(B::ShiftRightLogical64, O::Rd, O::Rt, O::Rs, U::Unsigned64, U::Mask6));
    set({sra}, binary(B::ShiftRightArith32, O::Rd, O::Rt, O::ShiftAmount, U::Signed64));
    set({srav}, binary(B::ShiftRightArith32, O::Rd, O::Rt, O::Rs, U::Signed64, U::Mask5));
    set({dsra}, binary(B::ShiftRightArith64, O::Rd, O::Rt, O::ShiftAmount, U::Signed64));
    set({dsra32}, binary(B::ShiftRightArith64, O::Rd, O::Rt, O::ShiftAmount32, U::Signed64));
    set({dsrav}, binary(B::ShiftRightArith64, O::Rd, O::Rt, O::Rs, U::Signed64, U::Mask6));
    set({slt}, binary(B::Less, O::Rd, O::Rs, O::Rt, U::Signed64, U::Signed64));
    set({sltu}, binary(B::Less, O::Rd, O::Rs, O::Rt, U::Unsigned64, U::Unsigned64));
    set({slti}, binary(B::Less, O::Rt, O::Rs, O::ImmS16, U::Signed64));
    set({sltiu}, binary(B::Less, O::Rt, O::Rs, O::ImmS16, U::Unsigned64));

    set({add_s}, float_binary(B::AddSingle, O::FdSingle, O::FsSingle, O::FtSingle, true));
    set({sub_s}, float_binary(B::SubSingle, O::FdSingle, O::FsSingle, O::FtSingle, true));
    set({mul_s}, float_binary(B::MulSingle, O::FdSingle, O::FsSingle, O::FtSingle, true));
    set({div_s}, float_binary(B::DivSingle, O::FdSingle, O::FsSingle, O::FtSingle, true));
    set({add_d}, float_binary(B::AddDouble, O::FdDouble, O::FsDouble, O::FtDouble, true));
    set({sub_d}, float_binary(B::SubDouble, O::FdDouble, O::FsDouble, O::FtDouble, true));
    set({mul_d}, float_binary(B::MulDouble, O::FdDouble, O::FsDouble, O::FtDouble, true));
    set({div_d}, float_binary(B::DivDouble, O::FdDouble, O::FsDouble, O::FtDouble, true));

    // The compares that differ only in signalling on NaN share a kind; those that hold for
    // unordered operands have kinds of their own.
    const auto compare_s = [](B kind) { return float_binary(kind, O::FloatCondition, O::FsSingle, O::FtSingle, false); };
    // The result goes to the single float condition, not to a numbered register. Value checks are
    // off for both compare helpers, as a NaN is a legitimate input here: the unordered kinds exist
    // to detect it.
    const auto compare_d = [](B kind) { return float_binary(kind, O::FloatCondition, O::FsDouble, O::FtDouble, false); };
    set({c_f_s, c_sf_s}, compare_s(B::ConstantFalse));
    set({c_un_s, c_ngle_s}, compare_s(B::UnorderedSingle));
    set({c_eq_s, c_seq_s}, compare_s(B::EqualSingle));
    set({c_ueq_s, c_ngl_s}, compare_s(B::UnorderedOrEqualSingle));
    set({c_olt_s, c_lt_s}, compare_s(B::LessSingle));
    set({c_ult_s, c_nge_s}, compare_s(B::UnorderedOrLessSingle));
    set({c_ole_s, c_le_s}, compare_s(B::LessEqualSingle));
    set({c_ule_s, c_ngt_s}, compare_s(B::UnorderedOrLessEqualSingle));
    set({c_f_d, c_sf_d}, compare_d(B::ConstantFalse));
    set({c_un_d, c_ngle_d}, compare_d(B::UnorderedDouble));
    set({c_eq_d, c_seq_d}, compare_d(B::EqualDouble));
    set({c_ueq_d, c_ngl_d}, compare_d(B::UnorderedOrEqualDouble));
    set({c_olt_d, c_lt_d}, compare_d(B::LessDouble));
    set({c_ult_d, c_nge_d}, compare_d(B::UnorderedOrLessDouble));
    set({c_ole_d, c_le_d}, compare_d(B::LessEqualDouble));
    set({c_ule_d, c_ngt_d}, compare_d(B::UnorderedOrLessEqualDouble));

    set({ld}, binary(B::Load64, O::Rt, O::Rs, O::ImmS16));
    set({lw}, binary(B::Load32, O::Rt, O::Rs, O::ImmS16));
    set({lwu}, binary(B::Load32Unsigned, O::Rt, O::Rs, O::ImmS16));
    set({lh}, binary(B::Load16, O::Rt, O::Rs, O::ImmS16));
    set({lhu}, binary(B::Load16Unsigned, O::Rt, O::Rs, O::ImmS16));
    set({lb}, binary(B::Load8, O::Rt, O::Rs, O::ImmS16));
    set({lbu}, binary(B::Load8Unsigned, O::Rt, O::Rs, O::ImmS16));
    set({ldl}, binary(B::Load64Left, O::Rt, O::Rs, O::ImmS16));
    set({ldr}, binary(B::Load64Right, O::Rt, O::Rs, O::ImmS16));
    set({lwl}, binary(B::Load32Left, O::Rt, O::Rs, O::ImmS16));
    set({lwr}, binary(B::Load32Right, O::Rt, O::Rs, O::ImmS16));
    set({lwc1}, binary(B::Load32, O::FtWord, O::Rs, O::ImmS16));
    // ldc1 fills a whole 64-bit float register, so that register is checked for the float mode.
    // Its inputs are an integer base and an offset, which leaves no float value to check. lwc1
    // above is entered without the mode check.
    BinaryEntry ldc1_entry = binary(B::Load64, O::FtLong, O::Rs, O::ImmS16);
    ldc1_entry.check_float_mode = true;
    set({ldc1}, ldc1_entry);
    return t;
}

// The first nine entries ask for no float checks. Among them mtc1 and mfc1 use the word-sized kind
// of fs, and dmtc1 and dmfc1 the 64-bit one.
Table<UnaryEntry> make_unary_table() {
    Table<UnaryEntry> t;
    const auto set = [&t](InstrId id, const UnaryEntry& entry) { t[static_cast<std::size_t>(id)] = entry; };
    set(lui, unary(U::LoadUpper, O::Rt, O::ImmU16));
    set(mthi, unary(U::None, O::Hi, O::Rs));
    set(mtlo, unary(U::None, O::Lo, O::Rs));
    set(mfhi, unary(U::None, O::Rd, O::Hi));
    set(mflo, unary(U::None, O::Rd, O::Lo));
    set(mtc1, unary(U::None, O::FsWord, O::Rt));
    set(mfc1, unary(U::ToWord, O::Rt, O::FsWord));
    set(dmtc1, unary(U::None, O::FsLong, O::Rt));
    set(dmfc1, unary(U::None, O::Rt, O::FsLong));

    // (instruction, kind, output, input, whether the input value is checked)
    struct Float {
        InstrId id;
        U kind;
        O output;
        O input;
        // True for arithmetic, for conversions between single and double and for those from float
        // to a 64-bit integer; false for moves, for integer inputs and for every conversion to a
        // word.
        bool value;
    };
    // Rounding is part of the kind. trunc, round, ceil and floor each fix a direction, while the
    // cvt conversions to an integer name none, since on the console they follow the current
    // rounding mode.
    const Float floats[] = {
        {mov_s, U::None, O::FdSingle, O::FsSingle, false},
        {mov_d, U::None, O::FdDouble, O::FsDouble, false},
        {neg_s, U::NegateSingle, O::FdSingle, O::FsSingle, true},
        {abs_s, U::AbsSingle, O::FdSingle, O::FsSingle, true},
        {sqrt_s, U::SqrtSingle, O::FdSingle, O::FsSingle, true},
        {neg_d, U::NegateDouble, O::FdDouble, O::FsDouble, true},
        {abs_d, U::AbsDouble, O::FdDouble, O::FsDouble, true},
        {sqrt_d, U::SqrtDouble, O::FdDouble, O::FsDouble, true},
        {cvt_s_w, U::SingleFromWord, O::FdSingle, O::FsWord, false},
        {cvt_w_s, U::WordFromSingle, O::FdWord, O::FsSingle, false},
        {cvt_d_w, U::DoubleFromWord, O::FdDouble, O::FsWord, false},
        {cvt_w_d, U::WordFromDouble, O::FdWord, O::FsDouble, false},
        {cvt_d_s, U::DoubleFromSingle, O::FdDouble, O::FsSingle, true},
        {cvt_s_d, U::SingleFromDouble, O::FdSingle, O::FsDouble, true},
        {cvt_d_l, U::DoubleFromLong, O::FdDouble, O::FsLong, false},
        {cvt_l_d, U::LongFromDouble, O::FdLong, O::FsDouble, true},
        {cvt_s_l, U::SingleFromLong, O::FdSingle, O::FsLong, false},
        {cvt_l_s, U::LongFromSingle, O::FdLong, O::FsSingle, true},
        {trunc_w_s, U::TruncWordFromSingle, O::FdWord, O::FsSingle, false},
        {trunc_w_d, U::TruncWordFromDouble, O::FdWord, O::FsDouble, false},
        {round_w_s, U::RoundWordFromSingle, O::FdWord, O::FsSingle, false},
        {round_w_d, U::RoundWordFromDouble, O::FdWord, O::FsDouble, false},
        {ceil_w_s, U::CeilWordFromSingle, O::FdWord, O::FsSingle, false},
        {ceil_w_d, U::CeilWordFromDouble, O::FdWord, O::FsDouble, false},
        {floor_w_s, U::FloorWordFromSingle, O::FdWord, O::FsSingle, false},
        {floor_w_d, U::FloorWordFromDouble, O::FdWord, O::FsDouble, false},
        {round_l_s, U::RoundLongFromSingle, O::FdLong, O::FsSingle, true},
        {round_l_d, U::RoundLongFromDouble, O::FdLong, O::FsDouble, true},
        {trunc_l_s, U::TruncLongFromSingle, O::FdLong, O::FsSingle, true},
        {trunc_l_d, U::TruncLongFromDouble, O::FdLong, O::FsDouble, true},
        {ceil_l_s, U::CeilLongFromSingle, O::FdLong, O::FsSingle, true},
        {ceil_l_d, U::CeilLongFromDouble, O::FdLong, O::FsDouble, true},
        {floor_l_s, U::FloorLongFromSingle, O::FdLong, O::FsSingle, true},
        {floor_l_d, U::FloorLongFromDouble, O::FdLong, O::FsDouble, true},
    };
    for (const Float& f : floats) {
        set(f.id, unary(f.kind, f.output, f.input, true, f.value));
    }
    return t;
}

// The comparisons with zero carry Signed64, so bltz sees a register holding 0xFFFFFFFFFFFFFFFF as
// -1 and is taken. Equality gives the same answer for signed and unsigned values and needs no
// modifier. The float condition is tested as a number: bc1f is taken when it equals zero, bc1t
// when it differs from zero.
Table<BranchEntry> make_branch_table() {
    Table<BranchEntry> t;
    // Fills the ordinary and the likely form from one description, so the two can differ in
    // nothing but the `likely` flag.
    const auto set = [&t](InstrId ordinary, InstrId likely, B comparison, O first, O second, U modifier, bool link) {
        t[static_cast<std::size_t>(ordinary)] = branch(comparison, first, second, modifier, link, false);
        t[static_cast<std::size_t>(likely)] = branch(comparison, first, second, modifier, link, true);
    };
    set(beq, beql, B::Equal, O::Rs, O::Rt, U::None, false);
    set(bne, bnel, B::NotEqual, O::Rs, O::Rt, U::None, false);
    set(bgez, bgezl, B::GreaterEqual, O::Rs, O::Zero, U::Signed64, false);
    set(bgtz, bgtzl, B::Greater, O::Rs, O::Zero, U::Signed64, false);
    set(blez, blezl, B::LessEqual, O::Rs, O::Zero, U::Signed64, false);
    set(bltz, bltzl, B::Less, O::Rs, O::Zero, U::Signed64, false);
    set(bgezal, bgezall, B::GreaterEqual, O::Rs, O::Zero, U::Signed64, true);
    set(bltzal, bltzall, B::Less, O::Rs, O::Zero, U::Signed64, true);
    set(bc1f, bc1fl, B::Equal, O::FloatCondition, O::Zero, U::None, false);
    set(bc1t, bc1tl, B::NotEqual, O::FloatCondition, O::Zero, U::None, false);
    return t;
}

// A record names only the kind of store and the stored value; the instruction fields passed along
// with it supply the rest. Unlike the other entry types it has no check flags, so the float mode
// check for sdc1 is left to the translator.
Table<StoreOperation> make_store_table() {
    Table<StoreOperation> t;
    const auto set = [&t](InstrId id, StoreKind kind, O value) { t[static_cast<std::size_t>(id)] = StoreOperation{kind, value}; };
    set(sd, StoreKind::Store64, O::Rt);
    set(sdl, StoreKind::Store64Left, O::Rt);
    set(sdr, StoreKind::Store64Right, O::Rt);
    set(sw, StoreKind::Store32, O::Rt);
    set(swl, StoreKind::Store32Left, O::Rt);
    set(swr, StoreKind::Store32Right, O::Rt);
    set(sh, StoreKind::Store16, O::Rt);
    set(sb, StoreKind::Store8, O::Rt);
    set(sdc1, StoreKind::StoreFloat64, O::FtLong);
    set(swc1, StoreKind::StoreFloat32, O::FtWord);
    return t;
}

// Built at program start and only read afterwards.
const Table<BinaryEntry> binary_operation_table = make_binary_table();
const Table<UnaryEntry> unary_operation_table = make_unary_table();
const Table<BranchEntry> branch_condition_table = make_branch_table();
const Table<StoreOperation> store_operation_table = make_store_table();

}  // namespace

// The pointers from these four lookups can be kept, since the tables are constant once built. A
// static initialiser in another file must not call them, as the tables might not be filled yet.
const BinaryEntry* find_binary_operation(InstrId id) { return find(binary_operation_table, id); }
const UnaryEntry* find_unary_operation(InstrId id) { return find(unary_operation_table, id); }
const BranchEntry* find_branch_condition(InstrId id) { return find(branch_condition_table, id); }
const StoreOperation* find_store_operation(InstrId id) { return find(store_operation_table, id); }

}  // namespace N64Vantor
