#pragma once

// The code emitter that the function translation drives: one operation per MIPS construct, in
// instruction order. `LiveGenerator` (live_generator.h) is the one implementation; it writes
// x86-64 code.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "N64Vantor/mips.h"

namespace N64Vantor {

class CodeContext;
struct JumpTableInfo;

// Where an operand lives.
enum class OperandKind : std::uint8_t {
    Rd = 0,  // integer register rd's 64-bit slot; the value 0 for $zero
    Rs = 1,
    Rt = 2,
    FdSingle = 3,  // a float register's slot as a 32-bit float (its low half)
    FsSingle = 4,
    FtSingle = 5,
    FdDouble = 6,  // the slot as a 64-bit float
    FsDouble = 7,
    FtDouble = 8,
    FdWord = 9,  // the register's 32-bit word: the slot's low half, or for an odd register the odd-single word
    FsWord = 10,
    FtWord = 11,
    FdWordHigh = 12,  // not supported
    FsWordHigh = 13,
    FtWordHigh = 14,
    FdLong = 15,  // the slot as a 64-bit integer
    FsLong = 16,
    FtLong = 17,
    ImmU16 = 18,  // the 16-bit immediate zero-extended
    ImmS16 = 19,  // sign-extended
    ShiftAmount = 20,
    ShiftAmount32 = 21,  // sa + 32
    FloatCondition = 22,
    Hi = 23,
    Lo = 24,
    Zero = 25,
};

// The operations of `unary_op`; the same values modify the operands of the binary operations and
// the branch conditions.
enum class UnaryKind : std::uint8_t {
    None = 0,
    SignExtend32 = 1,
    ZeroExtend32 = 2,
    Signed64 = 3,
    Unsigned64 = 4,
    LoadUpper = 5,
    Mask5 = 6,
    Mask6 = 7,
    ToWord = 8,
    NegateSingle = 9,
    NegateDouble = 10,
    AbsSingle = 11,
    AbsDouble = 12,
    SqrtSingle = 13,
    SqrtDouble = 14,
    SingleFromWord = 15,
    WordFromSingle = 16,
    DoubleFromWord = 17,
    WordFromDouble = 18,
    DoubleFromSingle = 19,
    SingleFromDouble = 20,
    DoubleFromLong = 21,
    LongFromDouble = 22,
    SingleFromLong = 23,
    LongFromSingle = 24,
    TruncWordFromSingle = 25,
    TruncWordFromDouble = 26,
    TruncLongFromSingle = 27,
    TruncLongFromDouble = 28,
    RoundWordFromSingle = 29,
    RoundWordFromDouble = 30,
    RoundLongFromSingle = 31,
    RoundLongFromDouble = 32,
    CeilWordFromSingle = 33,
    CeilWordFromDouble = 34,
    CeilLongFromSingle = 35,
    CeilLongFromDouble = 36,
    FloorWordFromSingle = 37,
    FloorWordFromDouble = 38,
    FloorLongFromSingle = 39,
    FloorLongFromDouble = 40,
};

enum class BinaryKind : std::uint8_t {
    Add32 = 0,
    Sub32 = 1,
    Add64 = 2,
    Sub64 = 3,
    AddSingle = 4,
    AddDouble = 5,
    SubSingle = 6,
    SubDouble = 7,
    MulSingle = 8,
    MulDouble = 9,
    DivSingle = 10,
    DivDouble = 11,
    And64 = 12,
    Or64 = 13,
    Nor64 = 14,
    Xor64 = 15,
    ShiftLeft32 = 16,
    ShiftLeft64 = 17,
    ShiftRightLogical32 = 18,
    ShiftRightLogical64 = 19,
    ShiftRightArith32 = 20,
    ShiftRightArith64 = 21,
    Equal = 22,
    NotEqual = 23,
    Less = 24,
    LessEqual = 25,
    Greater = 26,
    GreaterEqual = 27,
    EqualSingle = 28,
    LessSingle = 29,
    LessEqualSingle = 30,
    EqualDouble = 31,
    LessDouble = 32,
    LessEqualDouble = 33,
    Load64 = 34,
    Load32 = 35,
    Load32Unsigned = 36,
    Load16 = 37,
    Load16Unsigned = 38,
    Load8 = 39,
    Load8Unsigned = 40,
    Load64Left = 41,
    Load64Right = 42,
    Load32Left = 43,
    Load32Right = 44,
    ConstantFalse = 46,  // 45 is unused
    // The compares that also hold when an operand is NaN (unordered).
    UnorderedSingle = 47,
    UnorderedOrEqualSingle = 48,
    UnorderedOrLessSingle = 49,
    UnorderedOrLessEqualSingle = 50,
    UnorderedDouble = 51,
    UnorderedOrEqualDouble = 52,
    UnorderedOrLessDouble = 53,
    UnorderedOrLessEqualDouble = 54,
};

enum class StoreKind : std::uint8_t {
    Store64 = 0,
    Store64Left = 1,
    Store64Right = 2,
    Store32 = 3,
    Store32Left = 4,
    Store32Right = 5,
    Store16 = 6,
    Store8 = 7,
    StoreFloat64 = 8,
    StoreFloat32 = 9,
};

// The decoded fields of one instruction and its relocation, if any.
struct InstructionFields {
    std::int32_t rd = 0;
    std::int32_t rs = 0;
    std::int32_t rt = 0;
    std::int32_t sa = 0;
    std::int32_t fd = 0;
    std::int32_t fs = 0;
    std::int32_t ft = 0;
    std::int32_t float_control = 0;  // bits 11-15
    std::int16_t immediate = 0;
    std::uint8_t reference = 0;         // take the relocated address from the game's section table
    std::uint8_t relocation_type = 0;   // 0: none
    std::uint16_t relocation_section = 0;
    std::uint32_t relocation_target_offset = 0;
};

struct BinaryOperation {
    BinaryKind kind = BinaryKind::Add32;
    OperandKind output = OperandKind::Rd;
    UnaryKind modifiers[2] = {UnaryKind::None, UnaryKind::None};
    OperandKind operands[2] = {OperandKind::Rs, OperandKind::Rt};
};

struct UnaryOperation {
    UnaryKind kind = UnaryKind::None;
    OperandKind output = OperandKind::Rd;
    OperandKind input = OperandKind::Rs;
};

struct StoreOperation {
    StoreKind kind = StoreKind::Store32;
    OperandKind value = OperandKind::Rt;
};

// The condition of a conditional branch: `comparison` is one of the six integer comparisons.
struct BranchCondition {
    BinaryKind comparison = BinaryKind::Equal;
    UnaryKind modifiers[2] = {UnaryKind::None, UnaryKind::None};
    OperandKind operands[2] = {OperandKind::Rs, OperandKind::Rt};
};

// The register number that names the value `hold_jump_target` kept, for `call_by_register` and
// `jump_table_switch`: a jr or jalr reads its register before its delay slot runs, so a slot that
// writes that register must not change where the jump goes.
inline constexpr int held_jump_target = -1;

// Operations arrive in instruction order: for each function `begin_function`, its body, then
// `end_function`. Labels and gotos belong to the current function.
class Generator {
public:
    virtual ~Generator() = default;

    virtual void binary_op(const BinaryOperation& operation, const InstructionFields& fields) = 0;
    virtual void unary_op(const UnaryOperation& operation, const InstructionFields& fields) = 0;
    virtual void store_op(const StoreOperation& operation, const InstructionFields& fields) = 0;
    virtual void begin_function(std::string_view name, std::size_t function_number) = 0;
    virtual void end_function() = 0;
    virtual void call_by_lookup(std::uint32_t address) = 0;
    virtual void call_by_register(int reg) = 0;
    virtual void call_reference(const CodeContext& context, std::uint16_t section, std::size_t symbol,
                                std::uint32_t target_offset) = 0;
    virtual void call_local(const CodeContext& context, std::size_t function_number) = 0;
    virtual void call_named(std::string_view name) = 0;
    virtual void goto_label(std::string_view name) = 0;
    virtual void place_label(std::string_view name) = 0;
    virtual void table_addend(const JumpTableInfo& table, int reg) = 0;
    virtual void begin_conditional(const BranchCondition& condition, const InstructionFields& fields) = 0;
    virtual void end_conditional() = 0;
    virtual void jump_table_switch(const CodeContext& context, const JumpTableInfo& table, int reg) = 0;
    virtual void table_case(std::size_t case_number, std::string_view label) = 0;
    virtual void table_default(std::uint32_t jr_address, std::uint32_t table_address) = 0;
    virtual void table_end() = 0;
    virtual void function_return(const CodeContext& context, std::size_t function_number) = 0;
    virtual void check_float_mode(int reg) = 0;
    virtual void check_float_value(int reg, bool is_double) = 0;
    virtual void read_status(int reg) = 0;
    virtual void write_status(int reg) = 0;
    virtual void read_float_control(int reg) = 0;
    virtual void write_float_control(int reg) = 0;
    virtual void multiply_divide(InstrId instruction, int rs, int rt) = 0;
    virtual void system_call(std::uint32_t instruction_address) = 0;
    virtual void break_trap(std::uint32_t instruction_address) = 0;
    virtual void pause_thread() = 0;
    virtual void call_event(std::uint32_t event_number) = 0;
    virtual void annotate(std::string_view text) = 0;
    // Keeps the value of `reg` for the jump after the delay slot, which names it `held_jump_target`.
    virtual void hold_jump_target(int reg) = 0;
    // Whether `annotate` does anything with its text: the translation formats none otherwise.
    virtual bool wants_annotations() const = 0;
};

}  // namespace N64Vantor
