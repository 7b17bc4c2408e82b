/*
 * Turns 32-bit MIPS words into instruction identifiers, then into flag queries, branch and jump
 * addresses, and objdump-style text. Constructing an Instruction runs decode(), which picks a
 * table by opcode and rejects words with stray bits in the fields it checks, then
 * apply_pseudo_forms(), which may swap in a simpler mnemonic according to one shared set of
 * options. The resulting identifier indexes the descriptor table, whose row supplies the name,
 * operand format and flags used by the other methods. Options must therefore be set before an
 * Instruction is built, because later changes do not reach it.
 */
#include "N64Vantor/mips.h"

#include <fmt/format.h>

#include <array>
#include <cstddef>

namespace N64Vantor {

namespace {

// How the operands of an instruction are written.
enum class Format : std::uint8_t {
    none,
    rd,
    rs,
    rd_rs,
    rd_rt,
    rs_rt,
    zero_rs_rt,  // the divides, which objdump writes with $zero as a destination
    rd_rs_rt,
    rd_rt_rs,
    rd_rt_sa,
    rs_rt_code,
    rs_imm,
    rt_rs_simm,
    rt_rs_uimm,
    rt_uimm,
    rt_memory,
    ft_memory,
    op_memory,
    rt_cop0,
    rt_fs,
    rt_fcr,
    fd_fs_ft,
    fd_fs,
    fs_ft,
    branch,
    rs_branch,
    rs_rt_branch,
    jump,
    jalr,
    code20,
    code10_10,
};

// Single-bit values, so one descriptor can combine several: branch with likely is 1 + 8 = 9. Seven
// bits of the std::uint8_t are taken, leaving room for one more before the type and
// Descriptor::flags must widen.
enum Flag : std::uint8_t {
    branch = 1 << 0,
    jump = 1 << 1,
    jump_register = 1 << 2,
    likely = 1 << 3,
    link = 1 << 4,
    writes_rd = 1 << 5,
    writes_rt = 1 << 6,
};

struct Descriptor {
    std::string_view name;
    Format format;
    std::uint8_t flags;
};

// Indexed directly by InstrId, so the rows must stand in the order of the enumerators, with the
// invalid row last.
constexpr std::array descriptors = {
#define VX_MIPS_DESCRIPTOR(id, name, format, flags) Descriptor{name, format, static_cast<std::uint8_t>(flags)},
    VX_MIPS_INSTRUCTIONS(VX_MIPS_DESCRIPTOR)
#undef VX_MIPS_DESCRIPTOR
        Descriptor{"invalid", Format::none, 0},
};
// Catches an enumerator without a row or a row without an enumerator. It compares sizes only, so
// two rows in swapped order would still compile.
static_assert(descriptors.size() == static_cast<std::size_t>(InstrId::invalid) + 1);

// No range check: the id must be an enumerator no greater than invalid, which is what the decode
// functions return.
const Descriptor& descriptor(InstrId id) { return descriptors[static_cast<std::size_t>(id)]; }

// Shared by the whole program and read once by each Instruction constructor.
DecoderOptions options_in_force;

using enum InstrId;
// Short filler for the holes in the tables below, so that an unassigned encoding decodes to
// invalid and the columns stay readable.
constexpr InstrId x = invalid;

// Instruction tables indexed by the field that selects within each group.
constexpr std::array<InstrId, 64> special_table = {
    sll,  x,     srl,  sra,  sllv,    x,      srlv,   srav,   jr,     jalr, x,     x,    syscall, break_, x,      sync,
    mfhi, mthi,  mflo, mtlo, dsllv,   x,      dsrlv,  dsrav,  mult,   multu, div,  divu, dmult,   dmultu, ddiv,   ddivu,
    add,  addu,  sub,  subu, and_,    or_,    xor_,   nor,    x,      x,    slt,   sltu, dadd,    daddu,  dsub,   dsubu,
    tge,  tgeu,  tlt,  tltu, teq,     x,      tne,    x,      dsll,   x,    dsrl,  dsra, dsll32,  x,      dsrl32, dsra32,
};

// Indexed by the rt field, which acts as a sub-opcode here: rt 17 gives bgezal.
constexpr std::array<InstrId, 32> regimm_table = {
    bltz,   bgez,   bltzl,   bgezl,   x, x, x, x, tgei, tgeiu, tlti, tltiu, teqi, x, tnei, x,
    bltzal, bgezal, bltzall, bgezall, x, x, x, x, x,    x,     x,    x,     x,    x, x,    x,
};

// Indexed by the top six bits: opcode 35 gives lw. Slots 0, 1, 16 and 17 are placeholders because
// decode() sends those opcodes to other tables or functions, and it handles 15 itself to check the
// rs field of lui.
constexpr std::array<InstrId, 64> primary_table = {
    x,    x,    j,    jal,  beq,  bne,  blez,  bgtz,  addi, addiu, slti, sltiu, andi,  ori,  xori, lui,
    x,    x,    x,    x,    beql, bnel, blezl, bgtzl, daddi, daddiu, ldl, ldr,  x,     x,    x,    x,
    lb,   lh,   lwl,  lw,   lbu,  lhu,  lwr,   lwu,   sb,   sh,    swl,  sw,    sdl,   sdr,  swr,  cache,
    ll,   lwc1, x,    x,    lld,  ldc1, x,     ld,    sc,   swc1,  x,    x,     scd,   sdc1, x,    sd,
};

// COP1 arithmetic by function field; the single and double groups differ only in their
// conversions, which are patched in below.
constexpr std::array<InstrId, 64> cop1_single_table = {
    add_s,     sub_s,     mul_s,    div_s,     sqrt_s,    abs_s,     mov_s,    neg_s,
    round_l_s, trunc_l_s, ceil_l_s, floor_l_s, round_w_s, trunc_w_s, ceil_w_s, floor_w_s,
    x,         x,         x,        x,         x,         x,         x,        x,
    x,         x,         x,        x,         x,         x,         x,        x,
    x,         cvt_d_s,   x,        x,         cvt_w_s,   cvt_l_s,   x,        x,
    x,         x,         x,        x,         x,         x,         x,        x,
    c_f_s,     c_un_s,    c_eq_s,   c_ueq_s,   c_olt_s,   c_ult_s,   c_ole_s,  c_ule_s,
    c_sf_s,    c_ngle_s,  c_seq_s,  c_ngl_s,   c_lt_s,    c_nge_s,   c_le_s,   c_ngt_s,
};

// Must stay in step with the single table slot for slot. The conversions differ because a format
// does not convert to itself: slot 32 is filled only here, slot 33 only in the single table.
constexpr std::array<InstrId, 64> cop1_double_table = {
    add_d,     sub_d,     mul_d,    div_d,     sqrt_d,    abs_d,     mov_d,    neg_d,
    round_l_d, trunc_l_d, ceil_l_d, floor_l_d, round_w_d, trunc_w_d, ceil_w_d, floor_w_d,
    x,         x,         x,        x,         x,         x,         x,        x,
    x,         x,         x,        x,         x,         x,         x,        x,
    cvt_s_d,   x,         x,        x,         cvt_w_d,   cvt_l_d,   x,        x,
    x,         x,         x,        x,         x,         x,         x,        x,
    c_f_d,     c_un_d,    c_eq_d,   c_ueq_d,   c_olt_d,   c_ult_d,   c_ole_d,  c_ule_d,
    c_sf_d,    c_ngle_d,  c_seq_d,  c_ngl_d,   c_lt_d,    c_nge_d,   c_le_d,   c_ngt_d,
};

// The rs field separates register moves from the operations that have no operands. For example,
// 0x42000018 has rs 16 and function 24, which gives eret.
InstrId decode_cop0(std::uint32_t word) {
    const unsigned rs = (word >> 21) & 31;
    if (rs == 16) {  // CO: the TLB and exception operations, with no operand fields
        // Covers bits 6 to 24, everything between the CO bit and the function field.
        if ((word & 0x01FFFFC0) != 0) {
            return invalid;
        }
        switch (word & 63) {
            case 1: return tlbr;
            case 2: return tlbwi;
            case 6: return tlbwr;
            case 8: return tlbp;
            case 24: return eret;
            default: return invalid;
        }
    }
    // The moves use only rt and rd, so the eleven bits below rd must be clear.
    if ((word & 0x7FF) != 0) {
        return invalid;
    }
    switch (rs) {
        case 0: return mfc0;
        case 1: return dmfc0;
        case 4: return mtc0;
        case 5: return dmtc0;
        default: return invalid;
    }
}

// The rs field picks a register move, a condition branch or an operand format. The moves have
// their low eleven bits checked here, while arithmetic words still need cop1_fields_fit()
// afterwards.
InstrId decode_cop1(std::uint32_t word) {
    const unsigned rs = (word >> 21) & 31;
    const unsigned function = word & 63;
    switch (rs) {
        case 0: return (word & 0x7FF) == 0 ? mfc1 : invalid;
        case 1: return (word & 0x7FF) == 0 ? dmfc1 : invalid;
        case 2: return (word & 0x7FF) == 0 ? cfc1 : invalid;
        case 4: return (word & 0x7FF) == 0 ? mtc1 : invalid;
        case 5: return (word & 0x7FF) == 0 ? dmtc1 : invalid;
        case 6: return (word & 0x7FF) == 0 ? ctc1 : invalid;
        case 8: {
            // The R4300 has one condition flag: the cc field (bits 18-20) must be 0.
            const unsigned rt = (word >> 16) & 31;
            // Bit 0 of rt selects branch on true and bit 1 the likely form, so rt 3 is bc1tl.
            // Requiring rt < 4 is what forces the cc field to 0.
            constexpr std::array<InstrId, 4> branches = {bc1f, bc1t, bc1fl, bc1tl};
            return rt < 4 ? branches[rt] : invalid;
        }
        case 16: return cop1_single_table[function];
        case 17: return cop1_double_table[function];
        case 20:
        case 21: {
            // Format 20 has a 32-bit integer source and 21 a 64-bit one. Conversion to single (32)
            // or double (33) is all that is accepted from them.
            const bool long_source = rs == 21;
            if (function == 32) {
                return long_source ? cvt_s_l : cvt_s_w;
            }
            if (function == 33) {
                return long_source ? cvt_d_l : cvt_d_w;
            }
            return invalid;
        }
        default: return invalid;
    }
}

// A compare writes the condition flag: its fd field (the cc and two zero bits) must be 0, as
// must the ft field of one-operand arithmetic.
bool cop1_fields_fit(InstrId id, std::uint32_t word) {
    const Format format = descriptor(id).format;
    if (format == Format::fs_ft) {
        return ((word >> 6) & 31) == 0;
    }
    if (format == Format::fd_fs) {
        return ((word >> 16) & 31) == 0;
    }
    // Other formats either use these fields as operands or were already checked in decode_cop1().
    return true;
}

// Operand-field bits that an instruction requires to be zero.
bool special_fields_fit(InstrId id, std::uint32_t word) {
    const unsigned rs = (word >> 21) & 31;
    const unsigned rt = (word >> 16) & 31;
    const unsigned rd = (word >> 11) & 31;
    const unsigned sa = (word >> 6) & 31;
    // The rule follows the operand format in the descriptor, so changing an instruction's format
    // also changes which words are accepted for it.
    switch (descriptor(id).format) {
        case Format::rd_rt_sa: return rs == 0;
        case Format::rd_rs_rt:
        case Format::rd_rt_rs: return sa == 0;
        case Format::rs_rt:
        case Format::zero_rs_rt: return rd == 0 && sa == 0;
        case Format::rd: return rs == 0 && rt == 0 && sa == 0;
        case Format::rs: return rt == 0 && rd == 0 && sa == 0;
        case Format::jalr: return rt == 0 && sa == 0;
        // The mask covers bits 6 to 25, all of the word except opcode and function.
        case Format::none: return (word & 0x03FFFFC0) == 0;  // sync
        // Formats such as rs_rt_code and code20 use the remaining bits as a code that
        // disassemble() prints, so nothing has to be zero.
        default: return true;
    }
}

// Yields real instructions only; nop, move, b and the like come from apply_pseudo_forms().
// Anything unrecognised comes back as invalid, never as an error.
InstrId decode(std::uint32_t word) {
    const unsigned opcode = word >> 26;
    switch (opcode) {
        case 0: {
            const InstrId id = special_table[word & 63];
            return id != invalid && special_fields_fit(id, word) ? id : invalid;
        }
        case 1: return regimm_table[(word >> 16) & 31];
        case 16: return decode_cop0(word);
        case 17: {
            const InstrId id = decode_cop1(word);
            return id != invalid && cop1_fields_fit(id, word) ? id : invalid;
        }
        case 15: return ((word >> 21) & 31) == 0 ? lui : invalid;
        // The opcode has six bits, so it cannot run past the 64 entries.
        default: return primary_table[opcode];
    }
}

// Replacing the id also replaces the descriptor, so the pseudo form's own row decides the printed
// operands and the flags. An id without a matching case, including invalid, passes through
// unchanged.
InstrId apply_pseudo_forms(InstrId id, std::uint32_t word, const DecoderOptions& options) {
    const unsigned rs = (word >> 21) & 31;
    const unsigned rt = (word >> 16) & 31;
    switch (id) {
        // Independent of the options, and only for the all-zero word: a shift of $zero by 1 stays
        // sll.
        case sll: return word == 0 ? nop : id;
        case beq:
            // Tested before beqz because both match when rs and rt are $zero. With b switched off
            // and beqz on, such a word becomes beqz.
            if (options.b && rs == 0 && rt == 0) {
                return b;
            }
            return options.beqz && rt == 0 ? beqz : id;
        case bne: return options.bnez && rt == 0 ? bnez : id;
        case or_:
        case addu:
        // Adding or OR-ing with $zero copies the other operand, whichever side it is on;
        // disassemble() later works out which one to print.
        case daddu: return options.move && (rs == 0 || rt == 0) ? move : id;
        // Only $zero in rt qualifies; with $zero in rs alone the word stays nor.
        case nor: return options.not_ && rt == 0 ? not_ : id;
        case bgezal: return options.bal && rs == 0 ? bal : id;
        case subu: return options.negu && rs == 0 ? negu : id;
        default: return id;
    }
}

// Indexed by register number: 8 is $t0, and 30 is written $s8 rather than $fp.
constexpr std::array<std::string_view, 32> gpr_names = {
    "$zero", "$at", "$v0", "$v1", "$a0", "$a1", "$a2", "$a3", "$t0", "$t1", "$t2",
    "$t3",   "$t4", "$t5", "$t6", "$t7", "$s0", "$s1", "$s2", "$s3", "$s4", "$s5",
    "$s6",   "$s7", "$t8", "$t9", "$k0", "$k1", "$gp", "$sp", "$s8", "$ra",
};

// Only control registers 0 and 31 have names; any other is printed as its number, such as $5.
std::string fcr_name(unsigned reg) {
    if (reg == 0) {
        return "c1_fir";
    }
    if (reg == 31) {
        return "c1_fcsr";
    }
    return fmt::format("${}", reg);
}

// Hexadecimal the way objdump writes unsigned operands: "0x" and lower-case digits.
std::string hex(std::uint32_t value) { return fmt::format("{:#x}", value); }

}  // namespace

// Returns a reference to the live options, so a later set_decoder_options() shows through it. Copy
// the value to restore it afterwards.
const DecoderOptions& decoder_options() { return options_in_force; }

// Affects only instructions constructed after the call.
void set_decoder_options(const DecoderOptions& options) { options_in_force = options; }

// Starts from a default-constructed DecoderOptions, not from the current settings, so earlier
// choices for b and negu are dropped as well.
void reset_live_translator_flags() {
    DecoderOptions options;
    options.beqz = false;
    options.bnez = false;
    options.move = false;
    options.not_ = false;
    options.bal = false;
    set_decoder_options(options);
}

// The mask keeps the index within the table, so 32 wraps round to $zero.
std::string_view gpr_name(unsigned reg) { return gpr_names[reg & 31]; }

// The id is settled here once, from the options in force at this moment.
Instruction::Instruction(std::uint32_t word, std::uint32_t vram)
    : word_(word), vram_(vram), id_(apply_pseudo_forms(decode(word), word, options_in_force)) {}

std::string_view Instruction::name() const { return descriptor(id_).name; }

// The offset counts words from the instruction after the branch. At 0x80000400 an immediate of -1
// gives 0x80000404 - 4 = 0x80000400, a branch to itself. The sum is done unsigned so that negative
// offsets wrap correctly. The kind of instruction is not checked, so ask is_branch() first.
std::uint32_t Instruction::branch_target() const {
    return vram_ + 4 + (static_cast<std::uint32_t>(static_cast<std::int32_t>(immediate())) << 2);
}

// The index supplies the low 28 bits and the instruction's own address the top four: index 0x100
// at 0x80001000 gives 0x80000400. Meaningful only when is_jump() holds for an instruction that
// carries an index.
std::uint32_t Instruction::jump_target() const { return (vram_ & 0xF0000000) | (jump_index() << 2); }

// This and the queries below read the row of the final id, so a beq turned into beqz answers from
// the beqz row.
bool Instruction::is_branch() const { return (descriptor(id_).flags & Flag::branch) != 0; }
bool Instruction::is_jump() const { return (descriptor(id_).flags & Flag::jump) != 0; }
bool Instruction::is_jump_register() const { return (descriptor(id_).flags & Flag::jump_register) != 0; }
bool Instruction::is_likely() const { return (descriptor(id_).flags & Flag::likely) != 0; }
bool Instruction::does_link() const { return (descriptor(id_).flags & Flag::link) != 0; }
bool Instruction::writes_rd() const { return (descriptor(id_).flags & Flag::writes_rd) != 0; }
bool Instruction::writes_rt() const { return (descriptor(id_).flags & Flag::writes_rt) != 0; }

std::string Instruction::disassemble() const {
    if (id_ == invalid) {
        // The width of 10 includes the 0x prefix, so eight digits are printed and the word can be
        // assembled back unchanged.
        return fmt::format(".word {:#010x}", word_);
    }
    const Descriptor& entry = descriptor(id_);
    const std::string_view rs_name = gpr_name(rs());
    const std::string_view rt_name = gpr_name(rt());
    const std::string_view rd_name = gpr_name(rd());
    // Offsets are signed decimal, as in -8($sp). Only the three memory formats use this string.
    const std::string memory = fmt::format("{}({})", immediate(), rs_name);
    // The pseudo moves name the operand that is not $zero.
    const std::string_view moved = rs() == 0 ? rt_name : rs_name;

    // Stays empty when there is nothing to print, which the end of the function relies on.
    std::string operands;
    switch (entry.format) {
        case Format::none: break;
        case Format::rd: operands = rd_name; break;
        case Format::rs: operands = rs_name; break;
        // Only move needs the choice, since $zero may be in either source field: or $v0,$zero,$a0
        // prints as move $v0,$a0.
        case Format::rd_rs: operands = fmt::format("{},{}", rd_name, id_ == move ? moved : rs_name); break;
        case Format::rd_rt: operands = fmt::format("{},{}", rd_name, rt_name); break;
        case Format::rs_rt: operands = fmt::format("{},{}", rs_name, rt_name); break;
        case Format::zero_rs_rt: operands = fmt::format("$zero,{},{}", rs_name, rt_name); break;
        case Format::rd_rs_rt: operands = fmt::format("{},{},{}", rd_name, rs_name, rt_name); break;
        case Format::rd_rt_rs: operands = fmt::format("{},{},{}", rd_name, rt_name, rs_name); break;
        case Format::rd_rt_sa: operands = fmt::format("{},{},{}", rd_name, rt_name, hex(sa())); break;
        case Format::rs_rt_code: {
            // Ten bits left over in the trap encodings; a zero code is omitted.
            const unsigned code = (word_ >> 6) & 0x3FF;
            operands = code == 0 ? fmt::format("{},{}", rs_name, rt_name)
                                 : fmt::format("{},{},{}", rs_name, rt_name, hex(code));
            break;
        }
        case Format::rs_imm: operands = fmt::format("{},{}", rs_name, immediate()); break;
        case Format::rt_rs_simm: operands = fmt::format("{},{},{}", rt_name, rs_name, immediate()); break;
        // Printed as unsigned hexadecimal, so the bits 0xFFFF appear as 0xffff here but as -1 in
        // the signed form above.
        case Format::rt_rs_uimm: operands = fmt::format("{},{},{}", rt_name, rs_name, hex(immediate_unsigned())); break;
        case Format::rt_uimm: operands = fmt::format("{},{}", rt_name, hex(immediate_unsigned())); break;
        case Format::rt_memory: operands = fmt::format("{},{}", rt_name, memory); break;
        case Format::ft_memory: operands = fmt::format("$f{},{}", ft(), memory); break;
        // The rt field holds an operation number here, not a register, so it is printed in
        // hexadecimal.
        case Format::op_memory: operands = fmt::format("{},{}", hex(rt()), memory); break;
        case Format::rt_cop0: operands = fmt::format("{},${}", rt_name, rd()); break;
        case Format::rt_fs: operands = fmt::format("{},$f{}", rt_name, fs()); break;
        case Format::rt_fcr: operands = fmt::format("{},{}", rt_name, fcr_name(rd())); break;
        case Format::fd_fs_ft: operands = fmt::format("$f{},$f{},$f{}", fd(), fs(), ft()); break;
        case Format::fd_fs: operands = fmt::format("$f{},$f{}", fd(), fs()); break;
        case Format::fs_ft: operands = fmt::format("$f{},$f{}", fs(), ft()); break;
        case Format::branch: operands = hex(branch_target()); break;
        case Format::rs_branch: operands = fmt::format("{},{}", rs_name, hex(branch_target())); break;
        case Format::rs_rt_branch: operands = fmt::format("{},{},{}", rs_name, rt_name, hex(branch_target())); break;
        case Format::jump: operands = hex(jump_target()); break;
        // $ra is the implied link register, so rd is written only when it differs.
        case Format::jalr: operands = rd() == 31 ? std::string{rs_name} : fmt::format("{},{}", rd_name, rs_name); break;
        case Format::code20: {
            const unsigned code = (word_ >> 6) & 0xFFFFF;
            operands = code == 0 ? "" : hex(code);
            break;
        }
        // Splits the same 20 bits that code20 prints whole into two halves. High 7 with low 0
        // prints 0x7, while high 0 with low 5 prints 0x0,0x5, because the second value cannot be
        // shown without the first.
        case Format::code10_10: {
            const unsigned high = (word_ >> 16) & 0x3FF;
            const unsigned low = (word_ >> 6) & 0x3FF;
            if (low != 0) {
                operands = fmt::format("{},{}", hex(high), hex(low));
            } else if (high != 0) {
                operands = hex(high);
            }
            break;
        }
    }
    // Avoids a trailing space after a bare mnemonic such as nop.
    if (operands.empty()) {
        return std::string{entry.name};
    }
    return fmt::format("{} {}", entry.name, operands);
}

}  // namespace N64Vantor
