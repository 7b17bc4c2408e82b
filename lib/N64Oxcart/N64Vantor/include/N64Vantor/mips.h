/*
 * Turns a 32-bit instruction word and its console address into an id, operand fields, branch and
 * jump targets and text. One macro table lists the instructions with their mnemonic, operand
 * format and flags; the enum here takes only the ids from it, and other expansions can take the
 * other columns. An `Instruction` keeps the word, the address and the id settled at construction,
 * and its accessors cut fields out of the word on demand. The decoder options are shared by the
 * whole process, so they must be in place before the first `Instruction` is made: later changes
 * leave existing ids as they were.
 */
#pragma once

// Decoding of the console CPU's instructions (the R4300: the MIPS III CPU set, COP0 and COP1):
// identities, fields, branch and jump targets, register-write flags and disassembly text.
//
// The decoder can report a few instructions under their pseudo forms (b, beqz, bnez, move, not,
// bal, negu). Which ones is a process-wide setting; the translator wants the underlying forms
// for all but b and negu, which `reset_live_translator_flags` selects once at start-up, before
// any decoding.

#include <cstdint>
#include <string>
#include <string_view>

namespace N64Vantor {

// X(id, mnemonic, operand format, flags). The order is the enum's; pseudo forms come last.
#define VX_MIPS_INSTRUCTIONS(X)                                              \
    /* SPECIAL */                                                            \
    X(sll, "sll", Format::rd_rt_sa, writes_rd)                               \
    X(srl, "srl", Format::rd_rt_sa, writes_rd)                               \
    X(sra, "sra", Format::rd_rt_sa, writes_rd)                               \
    X(sllv, "sllv", Format::rd_rt_rs, writes_rd)                             \
    X(srlv, "srlv", Format::rd_rt_rs, writes_rd)                             \
    X(srav, "srav", Format::rd_rt_rs, writes_rd)                             \
    X(jr, "jr", Format::rs, jump_register)                                   \
    X(jalr, "jalr", Format::jalr, jump_register | link | writes_rd)         \
    X(syscall, "syscall", Format::code20, 0)                                 \
    X(break_, "break", Format::code10_10, 0)                                 \
    X(sync, "sync", Format::none, 0)                                         \
    X(mfhi, "mfhi", Format::rd, writes_rd)                                   \
    X(mthi, "mthi", Format::rs, 0)                                           \
    X(mflo, "mflo", Format::rd, writes_rd)                                   \
    X(mtlo, "mtlo", Format::rs, 0)                                           \
    X(dsllv, "dsllv", Format::rd_rt_rs, writes_rd)                           \
    X(dsrlv, "dsrlv", Format::rd_rt_rs, writes_rd)                           \
    X(dsrav, "dsrav", Format::rd_rt_rs, writes_rd)                           \
    X(mult, "mult", Format::rs_rt, 0)                                        \
    X(multu, "multu", Format::rs_rt, 0)                                      \
    X(div, "div", Format::zero_rs_rt, 0)                                          \
    X(divu, "divu", Format::zero_rs_rt, 0)                                        \
    X(dmult, "dmult", Format::rs_rt, 0)                                      \
    X(dmultu, "dmultu", Format::rs_rt, 0)                                    \
    X(ddiv, "ddiv", Format::zero_rs_rt, 0)                                        \
    X(ddivu, "ddivu", Format::zero_rs_rt, 0)                                      \
    X(add, "add", Format::rd_rs_rt, writes_rd)                               \
    X(addu, "addu", Format::rd_rs_rt, writes_rd)                             \
    X(sub, "sub", Format::rd_rs_rt, writes_rd)                               \
    X(subu, "subu", Format::rd_rs_rt, writes_rd)                             \
    X(and_, "and", Format::rd_rs_rt, writes_rd)                              \
    X(or_, "or", Format::rd_rs_rt, writes_rd)                                \
    X(xor_, "xor", Format::rd_rs_rt, writes_rd)                              \
    X(nor, "nor", Format::rd_rs_rt, writes_rd)                               \
    X(slt, "slt", Format::rd_rs_rt, writes_rd)                               \
    X(sltu, "sltu", Format::rd_rs_rt, writes_rd)                             \
    X(dadd, "dadd", Format::rd_rs_rt, writes_rd)                             \
    X(daddu, "daddu", Format::rd_rs_rt, writes_rd)                           \
    X(dsub, "dsub", Format::rd_rs_rt, writes_rd)                             \
    X(dsubu, "dsubu", Format::rd_rs_rt, writes_rd)                           \
    X(tge, "tge", Format::rs_rt_code, 0)                                     \
    X(tgeu, "tgeu", Format::rs_rt_code, 0)                                   \
    X(tlt, "tlt", Format::rs_rt_code, 0)                                     \
    X(tltu, "tltu", Format::rs_rt_code, 0)                                   \
    X(teq, "teq", Format::rs_rt_code, 0)                                     \
    X(tne, "tne", Format::rs_rt_code, 0)                                     \
    X(dsll, "dsll", Format::rd_rt_sa, writes_rd)                             \
    X(dsrl, "dsrl", Format::rd_rt_sa, writes_rd)                             \
    X(dsra, "dsra", Format::rd_rt_sa, writes_rd)                             \
    X(dsll32, "dsll32", Format::rd_rt_sa, writes_rd)                         \
    X(dsrl32, "dsrl32", Format::rd_rt_sa, writes_rd)                         \
    X(dsra32, "dsra32", Format::rd_rt_sa, writes_rd)                         \
    /* REGIMM */                                                             \
    X(bltz, "bltz", Format::rs_branch, branch)                               \
    X(bgez, "bgez", Format::rs_branch, branch)                               \
    X(bltzl, "bltzl", Format::rs_branch, branch | likely)                    \
    X(bgezl, "bgezl", Format::rs_branch, branch | likely)                    \
    X(tgei, "tgei", Format::rs_imm, 0)                                       \
    X(tgeiu, "tgeiu", Format::rs_imm, 0)                                     \
    X(tlti, "tlti", Format::rs_imm, 0)                                       \
    X(tltiu, "tltiu", Format::rs_imm, 0)                                     \
    X(teqi, "teqi", Format::rs_imm, 0)                                       \
    X(tnei, "tnei", Format::rs_imm, 0)                                       \
    X(bltzal, "bltzal", Format::rs_branch, branch | link)                    \
    X(bgezal, "bgezal", Format::rs_branch, branch | link)                    \
    X(bltzall, "bltzall", Format::rs_branch, branch | link | likely)         \
    X(bgezall, "bgezall", Format::rs_branch, branch | link | likely)         \
    /* primary opcodes */                                                    \
    X(j, "j", Format::jump, jump)                                            \
    X(jal, "jal", Format::jump, jump | link)                                 \
    X(beq, "beq", Format::rs_rt_branch, branch)                              \
    X(bne, "bne", Format::rs_rt_branch, branch)                              \
    X(blez, "blez", Format::rs_branch, branch)                               \
    X(bgtz, "bgtz", Format::rs_branch, branch)                               \
    X(addi, "addi", Format::rt_rs_simm, writes_rt)                           \
    X(addiu, "addiu", Format::rt_rs_simm, writes_rt)                         \
    X(slti, "slti", Format::rt_rs_simm, writes_rt)                           \
    X(sltiu, "sltiu", Format::rt_rs_simm, writes_rt)                         \
    X(andi, "andi", Format::rt_rs_uimm, writes_rt)                           \
    X(ori, "ori", Format::rt_rs_uimm, writes_rt)                             \
    X(xori, "xori", Format::rt_rs_uimm, writes_rt)                           \
    X(lui, "lui", Format::rt_uimm, writes_rt)                                \
    X(beql, "beql", Format::rs_rt_branch, branch | likely)                   \
    X(bnel, "bnel", Format::rs_rt_branch, branch | likely)                   \
    X(blezl, "blezl", Format::rs_branch, branch | likely)                    \
    X(bgtzl, "bgtzl", Format::rs_branch, branch | likely)                    \
    X(daddi, "daddi", Format::rt_rs_simm, writes_rt)                         \
    X(daddiu, "daddiu", Format::rt_rs_simm, writes_rt)                       \
    X(ldl, "ldl", Format::rt_memory, writes_rt)                              \
    X(ldr, "ldr", Format::rt_memory, writes_rt)                              \
    X(lb, "lb", Format::rt_memory, writes_rt)                                \
    X(lh, "lh", Format::rt_memory, writes_rt)                                \
    X(lwl, "lwl", Format::rt_memory, writes_rt)                              \
    X(lw, "lw", Format::rt_memory, writes_rt)                                \
    X(lbu, "lbu", Format::rt_memory, writes_rt)                              \
    X(lhu, "lhu", Format::rt_memory, writes_rt)                              \
    X(lwr, "lwr", Format::rt_memory, writes_rt)                              \
    X(lwu, "lwu", Format::rt_memory, writes_rt)                              \
    X(sb, "sb", Format::rt_memory, 0)                                        \
    X(sh, "sh", Format::rt_memory, 0)                                        \
    X(swl, "swl", Format::rt_memory, 0)                                      \
    X(sw, "sw", Format::rt_memory, 0)                                        \
    X(sdl, "sdl", Format::rt_memory, 0)                                      \
    X(sdr, "sdr", Format::rt_memory, 0)                                      \
    X(swr, "swr", Format::rt_memory, 0)                                      \
    X(cache, "cache", Format::op_memory, 0)                                  \
    X(ll, "ll", Format::rt_memory, writes_rt)                                \
    X(lwc1, "lwc1", Format::ft_memory, 0)                                    \
    X(lld, "lld", Format::rt_memory, writes_rt)                              \
    X(ldc1, "ldc1", Format::ft_memory, 0)                                    \
    X(ld, "ld", Format::rt_memory, writes_rt)                                \
    X(sc, "sc", Format::rt_memory, writes_rt)                                \
    X(swc1, "swc1", Format::ft_memory, 0)                                    \
    X(scd, "scd", Format::rt_memory, writes_rt)                              \
    X(sdc1, "sdc1", Format::ft_memory, 0)                                    \
    X(sd, "sd", Format::rt_memory, 0)                                        \
    /* COP0 */                                                               \
    X(mfc0, "mfc0", Format::rt_cop0, writes_rt)                              \
    X(dmfc0, "dmfc0", Format::rt_cop0, writes_rt)                            \
    X(mtc0, "mtc0", Format::rt_cop0, 0)                                      \
    X(dmtc0, "dmtc0", Format::rt_cop0, 0)                                    \
    X(tlbr, "tlbr", Format::none, 0)                                         \
    X(tlbwi, "tlbwi", Format::none, 0)                                       \
    X(tlbwr, "tlbwr", Format::none, 0)                                       \
    X(tlbp, "tlbp", Format::none, 0)                                         \
    X(eret, "eret", Format::none, 0)                                         \
    /* COP1 moves and branches */                                            \
    X(mfc1, "mfc1", Format::rt_fs, writes_rt)                                \
    X(dmfc1, "dmfc1", Format::rt_fs, writes_rt)                              \
    X(cfc1, "cfc1", Format::rt_fcr, writes_rt)                               \
    X(mtc1, "mtc1", Format::rt_fs, 0)                                        \
    X(dmtc1, "dmtc1", Format::rt_fs, 0)                                      \
    X(ctc1, "ctc1", Format::rt_fcr, 0)                                       \
    X(bc1f, "bc1f", Format::branch, branch)                                  \
    X(bc1t, "bc1t", Format::branch, branch)                                  \
    X(bc1fl, "bc1fl", Format::branch, branch | likely)                       \
    X(bc1tl, "bc1tl", Format::branch, branch | likely)                       \
    /* COP1 single */                                                        \
    X(add_s, "add.s", Format::fd_fs_ft, 0)                                   \
    X(sub_s, "sub.s", Format::fd_fs_ft, 0)                                   \
    X(mul_s, "mul.s", Format::fd_fs_ft, 0)                                   \
    X(div_s, "div.s", Format::fd_fs_ft, 0)                                   \
    X(sqrt_s, "sqrt.s", Format::fd_fs, 0)                                    \
    X(abs_s, "abs.s", Format::fd_fs, 0)                                      \
    X(mov_s, "mov.s", Format::fd_fs, 0)                                      \
    X(neg_s, "neg.s", Format::fd_fs, 0)                                      \
    X(round_l_s, "round.l.s", Format::fd_fs, 0)                              \
    X(trunc_l_s, "trunc.l.s", Format::fd_fs, 0)                              \
    X(ceil_l_s, "ceil.l.s", Format::fd_fs, 0)                                \
    X(floor_l_s, "floor.l.s", Format::fd_fs, 0)                              \
    X(round_w_s, "round.w.s", Format::fd_fs, 0)                              \
    X(trunc_w_s, "trunc.w.s", Format::fd_fs, 0)                              \
    X(ceil_w_s, "ceil.w.s", Format::fd_fs, 0)                                \
    X(floor_w_s, "floor.w.s", Format::fd_fs, 0)                              \
    X(cvt_d_s, "cvt.d.s", Format::fd_fs, 0)                                  \
    X(cvt_w_s, "cvt.w.s", Format::fd_fs, 0)                                  \
    X(cvt_l_s, "cvt.l.s", Format::fd_fs, 0)                                  \
    X(c_f_s, "c.f.s", Format::fs_ft, 0)                                      \
    X(c_un_s, "c.un.s", Format::fs_ft, 0)                                    \
    X(c_eq_s, "c.eq.s", Format::fs_ft, 0)                                    \
    X(c_ueq_s, "c.ueq.s", Format::fs_ft, 0)                                  \
    X(c_olt_s, "c.olt.s", Format::fs_ft, 0)                                  \
    X(c_ult_s, "c.ult.s", Format::fs_ft, 0)                                  \
    X(c_ole_s, "c.ole.s", Format::fs_ft, 0)                                  \
    X(c_ule_s, "c.ule.s", Format::fs_ft, 0)                                  \
    X(c_sf_s, "c.sf.s", Format::fs_ft, 0)                                    \
    X(c_ngle_s, "c.ngle.s", Format::fs_ft, 0)                                \
    X(c_seq_s, "c.seq.s", Format::fs_ft, 0)                                  \
    X(c_ngl_s, "c.ngl.s", Format::fs_ft, 0)                                  \
    X(c_lt_s, "c.lt.s", Format::fs_ft, 0)                                    \
    X(c_nge_s, "c.nge.s", Format::fs_ft, 0)                                  \
    X(c_le_s, "c.le.s", Format::fs_ft, 0)                                    \
    X(c_ngt_s, "c.ngt.s", Format::fs_ft, 0)                                  \
    /* COP1 double */                                                        \
    X(add_d, "add.d", Format::fd_fs_ft, 0)                                   \
    X(sub_d, "sub.d", Format::fd_fs_ft, 0)                                   \
    X(mul_d, "mul.d", Format::fd_fs_ft, 0)                                   \
    X(div_d, "div.d", Format::fd_fs_ft, 0)                                   \
    X(sqrt_d, "sqrt.d", Format::fd_fs, 0)                                    \
    X(abs_d, "abs.d", Format::fd_fs, 0)                                      \
    X(mov_d, "mov.d", Format::fd_fs, 0)                                      \
    X(neg_d, "neg.d", Format::fd_fs, 0)                                      \
    X(round_l_d, "round.l.d", Format::fd_fs, 0)                              \
    X(trunc_l_d, "trunc.l.d", Format::fd_fs, 0)                              \
    X(ceil_l_d, "ceil.l.d", Format::fd_fs, 0)                                \
    X(floor_l_d, "floor.l.d", Format::fd_fs, 0)                              \
    X(round_w_d, "round.w.d", Format::fd_fs, 0)                              \
    X(trunc_w_d, "trunc.w.d", Format::fd_fs, 0)                              \
    X(ceil_w_d, "ceil.w.d", Format::fd_fs, 0)                                \
    X(floor_w_d, "floor.w.d", Format::fd_fs, 0)                              \
    X(cvt_s_d, "cvt.s.d", Format::fd_fs, 0)                                  \
    X(cvt_w_d, "cvt.w.d", Format::fd_fs, 0)                                  \
    X(cvt_l_d, "cvt.l.d", Format::fd_fs, 0)                                  \
    X(c_f_d, "c.f.d", Format::fs_ft, 0)                                      \
    X(c_un_d, "c.un.d", Format::fs_ft, 0)                                    \
    X(c_eq_d, "c.eq.d", Format::fs_ft, 0)                                    \
    X(c_ueq_d, "c.ueq.d", Format::fs_ft, 0)                                  \
    X(c_olt_d, "c.olt.d", Format::fs_ft, 0)                                  \
    X(c_ult_d, "c.ult.d", Format::fs_ft, 0)                                  \
    X(c_ole_d, "c.ole.d", Format::fs_ft, 0)                                  \
    X(c_ule_d, "c.ule.d", Format::fs_ft, 0)                                  \
    X(c_sf_d, "c.sf.d", Format::fs_ft, 0)                                    \
    X(c_ngle_d, "c.ngle.d", Format::fs_ft, 0)                                \
    X(c_seq_d, "c.seq.d", Format::fs_ft, 0)                                  \
    X(c_ngl_d, "c.ngl.d", Format::fs_ft, 0)                                  \
    X(c_lt_d, "c.lt.d", Format::fs_ft, 0)                                    \
    X(c_nge_d, "c.nge.d", Format::fs_ft, 0)                                  \
    X(c_le_d, "c.le.d", Format::fs_ft, 0)                                    \
    X(c_ngt_d, "c.ngt.d", Format::fs_ft, 0)                                  \
    /* COP1 word and long */                                                 \
    X(cvt_s_w, "cvt.s.w", Format::fd_fs, 0)                                  \
    X(cvt_d_w, "cvt.d.w", Format::fd_fs, 0)                                  \
    X(cvt_s_l, "cvt.s.l", Format::fd_fs, 0)                                  \
    X(cvt_d_l, "cvt.d.l", Format::fd_fs, 0)                                  \
    /* pseudo forms */                                                       \
    X(nop, "nop", Format::none, 0)                                           \
    X(b, "b", Format::branch, branch)                                        \
    X(beqz, "beqz", Format::rs_branch, branch)                               \
    X(bnez, "bnez", Format::rs_branch, branch)                               \
    X(bal, "bal", Format::branch, branch | link)                             \
    X(move, "move", Format::rd_rs, writes_rd)                                \
    X(not_, "not", Format::rd_rs, writes_rd)                                 \
    X(negu, "negu", Format::rd_rt, writes_rd)

// Values count up from `sll` = 0 in table order, so adding or moving a table entry renumbers those
// after it, and any array indexed by id must be built from the same table. `invalid` follows the
// last entry, which makes its value the number of table entries. The trailing underscore in
// `break_`, `and_`, `or_`, `xor_` and `not_` is there because the bare words are reserved in C++;
// the mnemonic column holds the real spelling.
enum class InstrId : std::uint16_t {
// Keeps the first column and drops the rest, so the `jalr` entry becomes just `jalr,`. The dropped
// arguments are never compiled, which is why `Format` and the flag names need no declaration in
// this header. An expansion that uses those columns must have the names in scope.
#define VX_MIPS_ENUM(id, name, format, flags) id,
    // Each expanded entry brings its own trailing comma, so `invalid` can follow directly.
    VX_MIPS_INSTRUCTIONS(VX_MIPS_ENUM)
#undef VX_MIPS_ENUM
        invalid,  // a word no instruction of the console's CPU encodes
};

// Which pseudo forms the decoder reports in place of the underlying instruction.
struct DecoderOptions {
    // Both registers are $zero, so the comparison always holds and the branch is unconditional.
    // While this is on, code that looks only for `InstrId::beq` misses such words: 0x1000FFFF
    // comes out as `b`.
    bool b = true;     // beq $zero, $zero
    // Applies to words such as 0x11000003, which is beq $t0, $zero with offset 3. The `beqz` entry
    // has the `rs_branch` format, so its text leaves out the second register, while `rt()` still
    // gives 0. A beq with both registers zero fits this pattern as well as that of `b`.
    bool beqz = true;  // beq rs, $zero
    // The bne counterpart, as in 0x15000003 for $t0. The table has no pseudo forms for the likely
    // variants, so beql and bnel against $zero keep their own ids.
    bool bnez = true;  // bne rs, $zero
    // Three instructions share this one id, which hides a difference in width: addu sign-extends a
    // 32-bit result, while or and daddu carry all 64 bits. A consumer that computes values needs
    // the underlying ids, or has to look at `word()` again.
    bool move = true;  // or, addu or daddu with $zero as one operand
    // nor with $zero leaves ~(rs | 0), which is ~rs over 64 bits: 0x0F becomes 0xFFFFFFFFFFFFFFF0.
    bool not_ = true;  // nor rs, $zero
    // Zero is always greater than or equal to zero, so this bgezal is an unconditional call
    // relative to its own address. The table gives `bal` and `bgezal` the same branch and link
    // flags, so only the id and the printed operands differ.
    bool bal = true;   // bgezal $zero
    // The operand sits in rt, since subu computes rs - rt and rs is $zero here; `move` and `not_`
    // have the `rd_rs` format instead. Code handling `negu` must therefore read `rt()`: with 5 in
    // that register, rd receives -5.
    bool negu = true;  // subu from $zero
};

// The options in force; changed only before any decoding (start-up, tests).
const DecoderOptions& decoder_options();
// Replaces the whole set at once. A freshly made `DecoderOptions` has all seven switches on, so to
// change a single one, copy `decoder_options()`, alter the copy and pass that.
void set_decoder_options(const DecoderOptions& options);

// The translator's forms: beqz, bnez, move, not and bal off; b and negu on.
void reset_live_translator_flags();

// One decoded instruction word at a console address.
class Instruction {
public:
    // `word` is the numeric value with the opcode in its top six bits, so bytes from a big-endian
    // image must be put into host order first. `vram` is the address of this very instruction, not
    // of its delay slot; a wrong one leaves the register fields intact but moves the branch
    // targets.
    Instruction(std::uint32_t word, std::uint32_t vram);

    // Depends on the options in force when the object was made. Under the translator's forms a
    // register copy appears as `or_`, `addu` or `daddu` and never as `move`, so a switch over ids
    // must cover the forms its caller selected.
    InstrId id() const { return id_; }
    // The encoded word stays available when the id is a pseudo form, so details the id hides, such
    // as which instruction a `move` stands for, can still be read from it.
    std::uint32_t word() const { return word_; }
    // Branch offsets count from the delay slot at `vram() + 4`. For 0x1000FFFF at 0x80000400 the
    // offset is -1 word, so the target is 0x80000404 - 4 = 0x80000400, a branch to itself.
    std::uint32_t vram() const { return vram_; }
    std::string_view name() const;  // the mnemonic; "invalid" for an unknown word

    // Bits 25 to 21. The field accessors cut bits without looking at the id, so the caller must
    // know that the instruction has the field. In 0x8C2E3450, which is lw $t6,13392($at), this
    // gives 1, the base register $at.
    unsigned rs() const { return (word_ >> 21) & 31; }
    // Bits 20 to 16; 14, that is $t6, in 0x8C2E3450. Loads and immediate arithmetic write this
    // register, while stores and branches such as beq read it. In the REGIMM group these bits
    // select the instruction and name no register.
    unsigned rt() const { return (word_ >> 16) & 31; }
    // Bits 15 to 11, which overlap the immediate. For the load 0x8C2E3450 this returns 6, a piece
    // of the offset 0x3450 and not a register.
    unsigned rd() const { return (word_ >> 11) & 31; }
    // Bits 10 to 6, a shift amount from 0 to 31. dsll32, dsrl32 and dsra32 shift by 32 more than
    // the field says: with 4 encoded this returns 4, and the caller must add the 32 to get 36.
    unsigned sa() const { return (word_ >> 6) & 31; }
    // The COP1 formats reuse the integer field positions under other names. In 0x46083100, which
    // is add.s $f4,$f6,$f8, this gives 6.
    unsigned fs() const { return rd(); }
    // Gives 8 in 0x46083100. For lwc1, ldc1, swc1 and sdc1 it is the float register loaded or
    // stored, while the base address register is still `rs()`.
    unsigned ft() const { return rt(); }
    // The destination of COP1 arithmetic and conversions, 4 in 0x46083100. Compares have no
    // destination register, as they set the float condition instead.
    unsigned fd() const { return sa(); }
    // The signed return type makes widening extend the sign: 0xFFFC is -4. Needed for addiu, slti,
    // memory offsets and branch offsets, and also for sltiu, which extends the sign before
    // comparing unsigned.
    std::int16_t immediate() const { return static_cast<std::int16_t>(word_ & 0xFFFF); }
    // For andi, ori and xori, which extend with zeros, and for lui. The same 0xFFFC is 65532 here.
    // Using the signed reading for ori with 0x8000 would also set every bit above bit 15.
    std::uint16_t immediate_unsigned() const { return static_cast<std::uint16_t>(word_ & 0xFFFF); }
    // Counts instructions, not bytes, and the mask removes the opcode. For 0x0C000100 this is
    // 0x100, a byte offset of 0x400, so at address 0x80001000 the jump goes to 0x80000400.
    std::uint32_t jump_index() const { return word_ & 0x03FFFFFF; }

    // vram + 4 + (sign-extended immediate << 2), for the conditional branches and b.
    std::uint32_t branch_target() const;
    // (vram & 0xF0000000) | (index << 2), for j and jal.
    std::uint32_t jump_target() const;

    // Tells that `branch_target()` is the function to ask. The float condition branches (bc1f,
    // bc1t and their likely forms) count, as do the linking ones such as bgezal, so a true result
    // does not rule out a call.
    bool is_branch() const;         // a conditional branch, b or bal: 16-bit offset
    // Tells that `jump_target()` applies. jal is included, so pair this with `does_link()` to tell
    // a call from a plain jump.
    bool is_jump() const;           // j or jal: 26-bit index
    // The target is the value in `rs()` at run time, so neither target function gives a usable
    // address. jr covers both returns through $ra and jumps through a table, which the instruction
    // alone cannot tell apart.
    bool is_jump_register() const;  // jr or jalr
    // When the branch is not taken, the instruction at `vram() + 4` must be skipped, so a
    // translation has to place it inside the condition. After other branches and jumps it runs
    // either way.
    bool is_likely() const;         // the delay slot runs only when taken
    // The return address is that of the instruction after the delay slot, `vram() + 8`. jalr names
    // its link register in rd and so carries `writes_rd` too, while jal and the linking branches
    // have neither register-write flag: tracking of register writes must check this as well. The
    // linking branches write the register even when not taken.
    bool does_link() const;         // also a call: writes $ra
    // Covers general registers only. mult, div and their relatives carry no write flag although
    // they change HI and LO, and mthi and mtlo carry none either.
    bool writes_rd() const;
    // sc and scd count although they are stores, because they put their success result in rt. lwc1
    // and ldc1 do not, as their target is a float register. lwl, lwr, ldl and ldr write rt but
    // keep part of its old value, so they read it as well.
    bool writes_rt() const;
    // Check this before relying on the field accessors, which return bits for an unknown word just
    // the same. A valid id says only that the word was recognised, not that a translator can
    // handle it.
    bool is_valid() const { return id_ != InstrId::invalid; }

    // The instruction as objdump writes it, general registers with a "$": "lw $t6,13392($at)".
    std::string disassemble() const;

private:
    // None of the three members has an initial value of its own. The declared constructor takes
    // away the implicit default one, so an `Instruction` cannot be made without a word and an
    // address.
    std::uint32_t word_;
    // Used as the base of both target calculations: branches add an offset to it, while j and jal
    // keep only its top four bits.
    std::uint32_t vram_;
    // Declared after the word and the address, and members are initialised in declaration order,
    // so an initialiser for the id can read both. Keep that order if members are added.
    InstrId id_;
};

// "$zero", "$at", ... "$ra".
std::string_view gpr_name(unsigned reg);

}  // namespace N64Vantor
