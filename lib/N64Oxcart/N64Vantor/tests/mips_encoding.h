/*
 * Packs MIPS instructions into 32-bit words at compile time. Each mnemonic function except jal
 * hands its opcode or function code to one of two packers, one for the immediate layout and one
 * for the register layout. Arguments follow assembly order, destination first. Register numbers
 * are not masked, so one above 31 would spill into the neighbouring field.
 */
#pragma once

// Instruction words for hand-built test code, so the tests read as the MIPS they stand for.

#include <cstdint>

namespace mips {

enum Register : std::uint32_t {
    zero = 0, at = 1, v0 = 2, v1 = 3, a0 = 4, a1 = 5,
    t0 = 8, t1 = 9, t2 = 10, t3 = 11, t4 = 12, t5 = 13, t6 = 14, t7 = 15,
    sp = 29, ra = 31
};

constexpr std::uint32_t immediate_form(std::uint32_t opcode, std::uint32_t rs, std::uint32_t rt, std::int32_t imm) {
    // The mask keeps a negative immediate out of the register and opcode bits: -4 becomes 0xFFFC.
    return (opcode << 26) | (rs << 21) | (rt << 16) | (static_cast<std::uint32_t>(imm) & 0xFFFF);
}
constexpr std::uint32_t register_form(std::uint32_t function, std::uint32_t rd, std::uint32_t rs, std::uint32_t rt) {
    return (rs << 21) | (rt << 16) | (rd << 11) | function;
}

constexpr std::uint32_t lui(std::uint32_t rt, std::uint32_t imm) { return immediate_form(15, 0, rt, static_cast<std::int32_t>(imm)); }
constexpr std::uint32_t addiu(std::uint32_t rt, std::uint32_t rs, std::int32_t imm) { return immediate_form(9, rs, rt, imm); }
constexpr std::uint32_t lw(std::uint32_t rt, std::int32_t offset, std::uint32_t base) { return immediate_form(35, base, rt, offset); }
constexpr std::uint32_t sw(std::uint32_t rt, std::int32_t offset, std::uint32_t base) { return immediate_form(43, base, rt, offset); }
constexpr std::uint32_t addu(std::uint32_t rd, std::uint32_t rs, std::uint32_t rt) { return register_form(0x21, rd, rs, rt); }
constexpr std::uint32_t daddu(std::uint32_t rd, std::uint32_t rs, std::uint32_t rt) { return register_form(0x2D, rd, rs, rt); }
constexpr std::uint32_t or_(std::uint32_t rd, std::uint32_t rs, std::uint32_t rt) { return register_form(0x25, rd, rs, rt); }
constexpr std::uint32_t xor_(std::uint32_t rd, std::uint32_t rs, std::uint32_t rt) { return register_form(0x26, rd, rs, rt); }
constexpr std::uint32_t sll(std::uint32_t rd, std::uint32_t rt, std::uint32_t sa) { return register_form(0x00, rd, 0, rt) | (sa << 6); }
constexpr std::uint32_t mult(std::uint32_t rs, std::uint32_t rt) { return register_form(0x18, 0, rs, rt); }
constexpr std::uint32_t mflo(std::uint32_t rd) { return register_form(0x12, rd, 0, 0); }
// The offset counts instructions from the delay slot, so -1 branches to the branch itself.
constexpr std::uint32_t bne(std::uint32_t rs, std::uint32_t rt, std::int32_t offset) { return immediate_form(5, rs, rt, offset); }
// Keeps bits 2 to 27 of the address, so 0x80001000 gives 0x0C000400. The processor supplies the
// top four bits from its own position.
constexpr std::uint32_t jal(std::uint32_t target) { return (3u << 26) | ((target >> 2) & 0x03FFFFFF); }
constexpr std::uint32_t jr(std::uint32_t rs) { return register_form(0x08, 0, rs, 0); }
constexpr std::uint32_t nop = 0;

}  // namespace mips
