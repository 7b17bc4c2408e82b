/*
 * Executes MIPS machine code straight from the test's memory, one instruction at a time, so a test
 * gets a function's registers and memory effects from a plain model. call sets the host's rounding
 * mode and hands a temporary Machine the caller's memory and State; run then fetches words and
 * passes each to execute, which decodes the main opcode itself or forwards to special, regimm,
 * cop0 or cop1. Results land directly in the caller's objects. Floating-point arithmetic runs on
 * the host FPU, so the host rounding mode must stay in step with State's rounding field
 * throughout. An encoding no decoder knows returns false up the chain and fails the running
 * GoogleTest test.
 */
#include "reference_interpreter.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <limits>

namespace reference {

namespace {

// Keeps the low 32 bits and copies bit 31 upward, the form in which 32-bit results sit in 64-bit
// registers: 0x80000000 becomes 0xFFFFFFFF80000000. Anything above bit 31 in the argument is
// dropped, so callers can pass a 64-bit sum unmasked.
std::int64_t sext32(std::uint64_t value) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(value)); }

// The manual's rounding field: 0 to nearest, 1 toward zero, 2 toward +infinity, 3 toward
// -infinity; the host FPU carries it while the interpreted code runs.
void apply_rounding(std::uint32_t field) {
    constexpr int modes[4] = {FE_TONEAREST, FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD};
    // The mask keeps the index inside the table even if the caller's State carries higher bits in
    // its rounding field.
    std::fesetround(modes[field & 3]);
}

// Expects a value already rounded to an integer; an unrounded 2147483647.5 would fail the range
// test. Both bounds are exact in a double, and NaN fails every comparison, so it takes the same
// exit as an overflow.
std::uint32_t to_word(double rounded) {
    if (rounded >= -2147483648.0 && rounded <= 2147483647.0) {
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(rounded));
    }
    return 0x7FFFFFFFu;  // invalid: NaN, infinity or out of range
}
std::uint64_t to_long(double rounded) {
    // The upper bound is exclusive because 2^63 - 1 has no exact double; 2^63 itself is the first
    // value the cast could not hold.
    if (rounded >= -0x1p63 && rounded < 0x1p63) {
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(rounded));
    }
    return 0x7FFFFFFFFFFFFFFFull;
}

// round.x: to nearest, ties to even, whatever the current mode.
double round_even(double value) {
    // nearbyint obeys the host's current mode, so the mode is switched for this one call and put
    // back; otherwise later interpreted arithmetic would round wrongly. 2.5 gives 2 and 3.5 gives
    // 4.
    const int mode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double rounded = std::nearbyint(value);
    std::fesetround(mode);
    return rounded;
}

// Holds the program counter pair and decodes instructions, while registers and memory belong to
// the caller and are changed in place through references, which must outlive the object.
class Machine {
public:
    Machine(testsupport::Rdram& memory, State& state) : m_(memory), s_(state) {}

    // Runs from entry until control reaches the sentinel address, which is planted in register 31
    // so that the function's own final jump to it ends the loop. True means it returned; an
    // unknown instruction or the step limit records a test failure and gives false.
    bool run(std::uint32_t entry) {
        s_.gpr[31] = static_cast<std::int32_t>(return_sentinel);
        pc_ = entry;
        // Two addresses model the delay slot: pc_ is the instruction to run now and next_ the one
        // after it. A jump changes only next_, so the instruction following the jump still runs
        // first.
        next_ = entry + 4;
        for (int steps = 0; steps < 1'000'000; ++steps) {
            // Tested before the fetch, so nothing is ever read at the sentinel, and only after the
            // returning jump's delay slot has run.
            if (pc_ == return_sentinel) {
                return true;
            }
            const std::uint32_t word = m_.read_u32(pc_);
            const std::uint32_t address = pc_;
            // Both counters advance before execute, so inside it pc_ is already the delay slot's
            // address and next_ the one after that. Branches rely on this and overwrite next_;
            // advancing afterwards would undo their work.
            pc_ = next_;
            next_ = pc_ + 4;
            if (!execute(word, address)) {
                ADD_FAILURE() << "the reference interpreter does not know 0x" << std::hex << word << " at 0x"
                              << address;
                return false;
            }
            // Decoders may write register 0 like any other; clearing it here makes such writes
            // vanish before the next instruction reads it. The clearing comes after each
            // instruction, so the caller must supply a zero for the first one.
            s_.gpr[0] = 0;
        }
        ADD_FAILURE() << "the interpreted function never returned";
        return false;
    }

private:
    std::int64_t& r(unsigned n) { return s_.gpr[n]; }
    // Unsigned view of a register, used where arithmetic must wrap or shifts must bring in zeros,
    // since signed overflow is undefined in C++.
    std::uint64_t u(unsigned n) const { return static_cast<std::uint64_t>(s_.gpr[n]); }
    // Float registers hold raw bits, and these helpers reinterpret them without converting any
    // value. Doubles go through State's accessors, which decide how 64 bits map onto the register
    // file.
    float single(unsigned n) const { return std::bit_cast<float>(s_.fpr[n]); }
    double dbl(unsigned n) const { return std::bit_cast<double>(s_.double_bits(n)); }
    void set_single(unsigned n, float value) { s_.fpr[n] = std::bit_cast<std::uint32_t>(value); }
    void set_double(unsigned n, double value) { s_.set_double_bits(n, std::bit_cast<std::uint64_t>(value)); }

    // A taken branch goes to its target after the delay slot; a likely branch not taken skips it.
    void branch(bool taken, std::uint32_t address, std::int16_t offset, bool likely) {
        if (taken) {
            // The offset counts instructions from the delay slot. A branch at 0x1000 with offset 3
            // sets next_ to 0x1000 + 4 + 12 = 0x1010, while pc_ stays at 0x1004 for the slot.
            next_ = address + 4 + (static_cast<std::int32_t>(offset) << 2);
        } else if (likely) {
            // Moving pc_ itself is what cancels the slot: for a likely branch at 0x1000 execution
            // resumes at 0x1008 with 0x100C after it.
            pc_ = address + 8;
            next_ = address + 12;
        }
    }

    // Splits the word into every field any format uses, then picks by the top six bits; each case
    // reads only the fields that its format defines. Returning false makes run stop and fail the
    // test.
    bool execute(std::uint32_t word, std::uint32_t address) {
        const unsigned op = word >> 26;
        const unsigned rs = (word >> 21) & 31;
        const unsigned rt = (word >> 16) & 31;
        const unsigned rd = (word >> 11) & 31;
        const unsigned sa = (word >> 6) & 31;
        const auto imm = static_cast<std::int16_t>(word & 0xFFFF);
        const std::uint64_t uimm = word & 0xFFFF;
        // Base plus signed offset, cut to 32 bits for the memory calls. It is computed for every
        // word but has meaning only for loads and stores.
        const std::uint32_t ea = static_cast<std::uint32_t>(s_.gpr[rs] + imm);
        switch (op) {
            case 0: return special(word, rs, rt, rd, sa, address);
            case 1: return regimm(rs, rt, imm, address);
            // The 26-bit field supplies address bits 2 to 27 and the top four come from pc_, which
            // is the delay slot's address at this point, not the jump's.
            case 2: next_ = (pc_ & 0xF0000000u) | ((word & 0x03FFFFFF) << 2); return true;
            case 3:
                // The return address skips both the call and its delay slot: a call at 0x1000
                // links 0x1008.
                r(31) = sext32(address + 8);
                next_ = (pc_ & 0xF0000000u) | ((word & 0x03FFFFFF) << 2);
                return true;
            case 4: branch(s_.gpr[rs] == s_.gpr[rt], address, imm, false); return true;
            case 5: branch(s_.gpr[rs] != s_.gpr[rt], address, imm, false); return true;
            case 6: branch(s_.gpr[rs] <= 0, address, imm, false); return true;
            case 7: branch(s_.gpr[rs] > 0, address, imm, false); return true;
            case 20: branch(s_.gpr[rs] == s_.gpr[rt], address, imm, true); return true;
            case 21: branch(s_.gpr[rs] != s_.gpr[rt], address, imm, true); return true;
            case 22: branch(s_.gpr[rs] <= 0, address, imm, true); return true;
            case 23: branch(s_.gpr[rs] > 0, address, imm, true); return true;
            case 9: r(rt) = sext32(u(rs) + static_cast<std::uint64_t>(std::int64_t{imm})); return true;
            case 10: r(rt) = s_.gpr[rs] < imm ? 1 : 0; return true;
            // The immediate is sign-extended first and only then compared as unsigned, so an
            // immediate of -1 stands for the largest 64-bit value, not for 65535.
            case 11: r(rt) = u(rs) < static_cast<std::uint64_t>(std::int64_t{imm}) ? 1 : 0; return true;
            // The logical immediates are zero-extended, unlike the arithmetic ones, so this AND
            // always clears bits 16 to 63.
            case 12: r(rt) = static_cast<std::int64_t>(u(rs) & uimm); return true;
            case 13: r(rt) = static_cast<std::int64_t>(u(rs) | uimm); return true;
            case 14: r(rt) = static_cast<std::int64_t>(u(rs) ^ uimm); return true;
            case 15: r(rt) = sext32(uimm << 16); return true;
            case 25: r(rt) = static_cast<std::int64_t>(u(rs) + static_cast<std::uint64_t>(std::int64_t{imm})); return true;
            case 16: return cop0(rs, rt, rd);
            case 17: return cop1(word, rs, rt, rd, sa, imm, address);
            case 26: load_left(rt, ea, 8); return true;
            case 27: load_right(rt, ea, 8); return true;
            case 34: load_left(rt, ea, 4); return true;
            case 38: load_right(rt, ea, 4); return true;
            case 32: r(rt) = m_.read_s8(ea); return true;
            case 33: r(rt) = m_.read_s16(ea); return true;
            case 35: r(rt) = m_.read_s32(ea); return true;
            case 36: r(rt) = m_.read_u8(ea); return true;
            case 37: r(rt) = m_.read_u16(ea); return true;
            case 39: r(rt) = m_.read_u32(ea); return true;
            case 55: r(rt) = static_cast<std::int64_t>(m_.read_u64(ea)); return true;
            case 40: m_.write_u8(ea, static_cast<std::uint8_t>(u(rt))); return true;
            case 41: m_.write_u16(ea, static_cast<std::uint16_t>(u(rt))); return true;
            case 43: m_.write_u32(ea, static_cast<std::uint32_t>(u(rt))); return true;
            case 63: m_.write_u64(ea, u(rt)); return true;
            case 42: store_left(rt, ea, 4); return true;
            case 46: store_right(rt, ea, 4); return true;
            case 44: store_left(rt, ea, 8); return true;
            case 45: store_right(rt, ea, 8); return true;
            case 49: s_.fpr[rt] = m_.read_u32(ea); return true;
            case 57: m_.write_u32(ea, s_.fpr[rt]); return true;
            case 53: s_.set_double_bits(rt, m_.read_u64(ea)); return true;
            case 61: m_.write_u64(ea, s_.double_bits(rt)); return true;
            default: return false;
        }
    }

    // lwl, ldl: the bytes from the address to the end of the aligned unit become the register's
    // most significant bytes. lwl's word is sign-extended.
    void load_left(unsigned rt, std::uint32_t ea, unsigned size) {
        // k is the address's offset within its aligned unit. For lwl at 0x1001, k is 1 and the
        // bytes at 0x1001 to 0x1003 go to shifts 24, 16 and 8, leaving the register's lowest byte
        // as it was.
        const unsigned k = ea & (size - 1);
        std::uint64_t value = size == 4 ? static_cast<std::uint32_t>(u(rt)) : u(rt);
        for (unsigned b = 0; b < size - k; ++b) {
            const unsigned shift = 8 * (size - 1 - b);
            value = (value & ~(std::uint64_t{0xFF} << shift)) | (std::uint64_t{m_.read_u8(ea + b)} << shift);
        }
        r(rt) = size == 4 ? sext32(value) : static_cast<std::int64_t>(value);
    }
    // lwr, ldr: the bytes from the start of the aligned unit to the address become the
    // register's least significant bytes. lwr sign-extends only a whole word; otherwise the upper
    // word stays.
    void load_right(unsigned rt, std::uint32_t ea, unsigned size) {
        const unsigned k = ea & (size - 1);
        std::uint64_t value = u(rt);
        // Walks downward from the address. Completing the unaligned word at 0x1001, lwr at 0x1004
        // has k = 0 and replaces just the lowest byte, keeping the upper word that lwl had
        // sign-extended.
        for (unsigned j = 0; j <= k; ++j) {
            value = (value & ~(std::uint64_t{0xFF} << (8 * j))) | (std::uint64_t{m_.read_u8(ea - j)} << (8 * j));
        }
        r(rt) = size == 4 && k == 3 ? sext32(value) : static_cast<std::int64_t>(value);
    }
    // Mirror of load_left: the register's top bytes go from the address to the end of the aligned
    // unit, and memory before the address is untouched. With size 4, "top" means bits 31 to 24,
    // since the largest shift is 24.
    void store_left(unsigned rt, std::uint32_t ea, unsigned size) {
        const unsigned k = ea & (size - 1);
        for (unsigned b = 0; b < size - k; ++b) {
            m_.write_u8(ea + b, static_cast<std::uint8_t>(u(rt) >> (8 * (size - 1 - b))));
        }
    }
    // Mirror of load_right: the register's lowest bytes go from the address back to the start of
    // the unit. Paired with store_left it writes one unaligned value, each byte exactly once.
    void store_right(unsigned rt, std::uint32_t ea, unsigned size) {
        const unsigned k = ea & (size - 1);
        for (unsigned j = 0; j <= k; ++j) {
            m_.write_u8(ea - j, static_cast<std::uint8_t>(u(rt) >> (8 * j)));
        }
    }

    // Signed division as the console leaves it: by zero, the quotient is -1 (or 1 for a negative
    // dividend) and the remainder the dividend; the most negative value by -1 gives itself.
    template <typename T>
    void divide_signed(T a, T b) {
        T quotient;
        T remainder;
        if (b == 0) {
            quotient = a < 0 ? 1 : -1;
            remainder = a;
        } else if (b == -1) {
            // Handled apart because the most negative value divided by -1 overflows, which is
            // undefined in C++. Negating as unsigned wraps instead: the 32-bit 0x80000000 stays
            // 0x80000000.
            quotient = static_cast<T>(-static_cast<std::make_unsigned_t<T>>(a));
            remainder = 0;
        } else {
            // C++ truncates toward zero and gives the remainder the dividend's sign: -7 by 2
            // leaves -3 in lo and -1 in hi.
            quotient = a / b;
            remainder = a % b;
        }
        s_.lo = sizeof(T) == 4 ? sext32(static_cast<std::uint64_t>(quotient)) : static_cast<std::int64_t>(quotient);
        s_.hi = sizeof(T) == 4 ? sext32(static_cast<std::uint64_t>(remainder)) : static_cast<std::int64_t>(remainder);
    }
    // Division by zero yields an all-ones quotient and the dividend as remainder. The 32-bit
    // results are still sign-extended, so that quotient reads as -1 in the 64-bit lo.
    template <typename T>
    void divide_unsigned(T a, T b) {
        const T quotient = b == 0 ? std::numeric_limits<T>::max() : a / b;
        const T remainder = b == 0 ? a : a % b;
        s_.lo = sizeof(T) == 4 ? sext32(quotient) : static_cast<std::int64_t>(quotient);
        s_.hi = sizeof(T) == 4 ? sext32(remainder) : static_cast<std::int64_t>(remainder);
    }

    // Decodes register-to-register instructions by their low six bits. Operands are read before rd
    // is written within each expression, so rd may name a source register.
    bool special(std::uint32_t word, unsigned rs, unsigned rt, unsigned rd, unsigned sa, std::uint32_t address) {
        const std::uint32_t low_rt = static_cast<std::uint32_t>(u(rt));
        switch (word & 63) {
            case 0: r(rd) = sext32(low_rt << sa); return true;
            case 2: r(rd) = sext32(low_rt >> sa); return true;
            // The arithmetic shift works on the whole 64-bit register and then keeps the low word,
            // so bits from the upper word move in: 0x180000000 shifted by 4 gives 0x18000000. For
            // a properly sign-extended register this equals a 32-bit shift.
            case 3: r(rd) = sext32(static_cast<std::uint64_t>(s_.gpr[rt] >> sa)); return true;
            case 4: r(rd) = sext32(low_rt << (u(rs) & 31)); return true;
            case 6: r(rd) = sext32(low_rt >> (u(rs) & 31)); return true;
            case 7: r(rd) = sext32(static_cast<std::uint64_t>(s_.gpr[rt] >> (u(rs) & 31))); return true;
            case 8: next_ = static_cast<std::uint32_t>(u(rs)); return true;
            case 9:
                // The target is read before the link is written; in the other order, an
                // instruction naming one register for both would jump to its own return address.
                next_ = static_cast<std::uint32_t>(u(rs));
                r(rd) = sext32(address + 8);
                return true;
            case 16: r(rd) = s_.hi; return true;
            case 17: s_.hi = s_.gpr[rs]; return true;
            case 18: r(rd) = s_.lo; return true;
            case 19: s_.lo = s_.gpr[rs]; return true;
            case 20: r(rd) = static_cast<std::int64_t>(u(rt) << (u(rs) & 63)); return true;
            case 22: r(rd) = static_cast<std::int64_t>(u(rt) >> (u(rs) & 63)); return true;
            case 23: r(rd) = s_.gpr[rt] >> (u(rs) & 63); return true;
            case 24: {
                // Two 32-bit factors cannot overflow the 64-bit product. The halves are
                // sign-extended separately: -2 times 3 leaves -6 in lo and -1 in hi.
                const std::int64_t product = sext32(u(rs)) * sext32(u(rt));
                s_.lo = sext32(static_cast<std::uint64_t>(product));
                s_.hi = sext32(static_cast<std::uint64_t>(product) >> 32);
                return true;
            }
            case 25: {
                // Masking drops the sign extension of the inputs: 0xFFFFFFFF times 2 is
                // 0x1FFFFFFFE, so hi is 1 and lo is 0xFFFFFFFE sign-extended, that is -2.
                const std::uint64_t product = (u(rs) & 0xFFFFFFFF) * (u(rt) & 0xFFFFFFFF);
                s_.lo = sext32(product);
                s_.hi = sext32(product >> 32);
                return true;
            }
            // The casts choose the template's width: 32-bit arguments here, full registers in the
            // 64-bit cases further down.
            case 26: divide_signed(static_cast<std::int32_t>(u(rs)), static_cast<std::int32_t>(u(rt))); return true;
            case 27: divide_unsigned(static_cast<std::uint32_t>(u(rs)), static_cast<std::uint32_t>(u(rt))); return true;
            case 28: {
                // One factor is widened before multiplying, since a 64-bit product would already
                // have lost the half that goes to hi.
                const __int128 product = static_cast<__int128>(s_.gpr[rs]) * s_.gpr[rt];
                s_.lo = static_cast<std::int64_t>(product);
                s_.hi = static_cast<std::int64_t>(product >> 64);
                return true;
            }
            case 29: {
                const unsigned __int128 product = static_cast<unsigned __int128>(u(rs)) * u(rt);
                s_.lo = static_cast<std::int64_t>(product);
                s_.hi = static_cast<std::int64_t>(product >> 64);
                return true;
            }
            case 30: divide_signed(s_.gpr[rs], s_.gpr[rt]); return true;
            case 31: divide_unsigned(u(rs), u(rt)); return true;
            case 33: r(rd) = sext32(u(rs) + u(rt)); return true;
            case 35: r(rd) = sext32(u(rs) - u(rt)); return true;
            case 36: r(rd) = static_cast<std::int64_t>(u(rs) & u(rt)); return true;
            case 37: r(rd) = static_cast<std::int64_t>(u(rs) | u(rt)); return true;
            case 38: r(rd) = static_cast<std::int64_t>(u(rs) ^ u(rt)); return true;
            case 39: r(rd) = static_cast<std::int64_t>(~(u(rs) | u(rt))); return true;
            case 42: r(rd) = s_.gpr[rs] < s_.gpr[rt] ? 1 : 0; return true;
            case 43: r(rd) = u(rs) < u(rt) ? 1 : 0; return true;
            case 45: r(rd) = static_cast<std::int64_t>(u(rs) + u(rt)); return true;
            case 47: r(rd) = static_cast<std::int64_t>(u(rs) - u(rt)); return true;
            case 56: r(rd) = static_cast<std::int64_t>(u(rt) << sa); return true;
            case 58: r(rd) = static_cast<std::int64_t>(u(rt) >> sa); return true;
            case 59: r(rd) = s_.gpr[rt] >> sa; return true;
            // The shift field has five bits, so separate function codes add 32 to reach distances
            // 32 to 63.
            case 60: r(rd) = static_cast<std::int64_t>(u(rt) << (sa + 32)); return true;
            case 62: r(rd) = static_cast<std::int64_t>(u(rt) >> (sa + 32)); return true;
            case 63: r(rd) = s_.gpr[rt] >> (sa + 32); return true;
            default: return false;
        }
    }

    // The rt field encodes the variant: bit 0 selects "not negative" over "negative", bit 1
    // likely, bit 4 link. So rt = 17 branches when rs is not negative and links.
    bool regimm(unsigned rs, unsigned rt, std::int16_t imm, std::uint32_t address) {
        // Read before the link below overwrites register 31, which may itself be the register
        // tested.
        const bool less = s_.gpr[rs] < 0;
        const bool link = (rt & 16) != 0;
        const bool likely = (rt & 2) != 0;
        // Other rt values share these bits but are different instructions, so they must be refused
        // rather than taken for branches.
        if (rt != 0 && rt != 1 && rt != 2 && rt != 3 && rt != 16 && rt != 17 && rt != 18 && rt != 19) {
            return false;
        }
        const bool taken = (rt & 1) != 0 ? !less : less;
        if (link) {
            // The link is written whether or not the branch is taken.
            r(31) = sext32(address + 8);
        }
        branch(taken, address, imm, likely);
        return true;
    }

    // Models register 12 alone, as a stored word that can be written and read back; its bits
    // affect nothing else in the interpreter.
    bool cop0(unsigned rs, unsigned rt, unsigned rd) {
        if (rd != 12) {
            return false;
        }
        if (rs == 0) {
            r(rt) = status_;
        } else if (rs == 4) {
            status_ = static_cast<std::uint32_t>(u(rt));
        } else {
            return false;
        }
        return true;
    }

    // The rs field selects the kind of operation: moves, control register access, branches on the
    // condition, single or double arithmetic, or conversion from an integer.
    bool cop1(std::uint32_t word, unsigned rs, unsigned rt, unsigned rd, unsigned sa, std::int16_t imm,
              std::uint32_t address) {
        const unsigned fs = rd;
        const unsigned ft = rt;
        const unsigned fd = sa;
        switch (rs) {
            case 0: r(rt) = sext32(s_.fpr[fs]); return true;
            case 1: r(rt) = static_cast<std::int64_t>(s_.double_bits(fs)); return true;
            case 2:
                if (fs != 31) {
                    return false;
                }
                r(rt) = s_.rounding;
                return true;
            case 4: s_.fpr[fs] = static_cast<std::uint32_t>(u(rt)); return true;
            case 5: s_.set_double_bits(fs, u(rt)); return true;
            case 6:
                if (fs != 31) {
                    return false;
                }
                // Only the two rounding bits are kept. The host mode changes at once, so the very
                // next interpreted operation rounds the new way.
                s_.rounding = static_cast<std::uint32_t>(u(rt)) & 3;
                apply_rounding(s_.rounding);
                return true;
            // Bit 0 of rt is the condition value that takes the branch and bit 1 marks the likely
            // form, so rt = 3 means branch likely if true.
            case 8: branch(((rt & 1) != 0) == s_.condition, address, imm, (rt & 2) != 0); return true;
            case 16: return single_operation(word & 63, fs, ft, fd);
            case 17: return double_operation(word & 63, fs, ft, fd);
            case 20:
            case 21: {
                // From a word or a long in fs.
                const double value = rs == 20 ? static_cast<double>(static_cast<std::int32_t>(s_.fpr[fs]))
                                              : static_cast<double>(static_cast<std::int64_t>(s_.double_bits(fs)));
                const unsigned function = word & 63;
                if (function == 32) {
                    // Converts from the integer directly, not from value, because passing a long
                    // through a double could round twice. To nearest, 2^62 + 2^38 + 1 must round
                    // up to 2^62 + 2^39, but the double drops the 1 and the resulting tie falls to
                    // 2^62.
                    set_single(fd, rs == 20 ? static_cast<float>(static_cast<std::int32_t>(s_.fpr[fs]))
                                            : static_cast<float>(static_cast<std::int64_t>(s_.double_bits(fs))));
                } else if (function == 33) {
                    set_double(fd, value);  // exact for a word; a long rounds in the current mode
                } else {
                    return false;
                }
                return true;
            }
            default: return false;
        }
    }

    // c.cond: bit 0 of the condition holds for unordered operands, bit 1 for equal, bit 2 for less.
    void compare(unsigned condition, double a, double b) {
        // A NaN makes the equal and less tests moot, so condition 4 is false with a NaN operand
        // and condition 5 true. Bit 3 of the condition does not influence the result.
        const bool unordered = std::isnan(a) || std::isnan(b);
        s_.condition = (unordered && (condition & 1)) || (!unordered && a == b && (condition & 2)) ||
                       (!unordered && a < b && (condition & 4));
    }

    // The conversions of function codes 8-15 and 36-37 from a value; false for other codes.
    bool convert(unsigned function, double value, unsigned fd) {
        switch (function) {
            case 8: s_.set_double_bits(fd, to_long(round_even(value))); return true;
            case 9: s_.set_double_bits(fd, to_long(std::trunc(value))); return true;
            case 10: s_.set_double_bits(fd, to_long(std::ceil(value))); return true;
            case 11: s_.set_double_bits(fd, to_long(std::floor(value))); return true;
            case 12: s_.fpr[fd] = to_word(round_even(value)); return true;
            case 13: s_.fpr[fd] = to_word(std::trunc(value)); return true;
            case 14: s_.fpr[fd] = to_word(std::ceil(value)); return true;
            case 15: s_.fpr[fd] = to_word(std::floor(value)); return true;
            // Codes 36 and 37 are the ones that follow the current rounding mode; the cases above
            // fix their direction in the function code.
            case 36: s_.fpr[fd] = to_word(std::nearbyint(value)); return true;
            case 37: s_.set_double_bits(fd, to_long(std::nearbyint(value))); return true;
            default: return false;
        }
    }

    bool single_operation(unsigned function, unsigned fs, unsigned ft, unsigned fd) {
        // Both operands are copied out first, so fd may equal fs or ft. For one-operand functions
        // b is read but unused.
        const float a = single(fs);
        const float b = single(ft);
        if (function >= 48) {
            // Codes 48 to 63 are comparisons whose low four bits are the condition. Widening to
            // double is exact, so one compare serves both formats.
            compare(function & 15, a, b);
            return true;
        }
        switch (function) {
            case 0: set_single(fd, a + b); return true;
            case 1: set_single(fd, a - b); return true;
            case 2: set_single(fd, a * b); return true;
            case 3: set_single(fd, a / b); return true;
            case 4: set_single(fd, std::sqrt(a)); return true;
            // Absolute value, move and negate act on the raw bits, so a NaN keeps its payload and
            // zero can change sign.
            case 5: s_.fpr[fd] = s_.fpr[fs] & 0x7FFFFFFFu; return true;
            case 6: s_.fpr[fd] = s_.fpr[fs]; return true;
            case 7: s_.fpr[fd] = s_.fpr[fs] ^ 0x80000000u; return true;
            case 33: set_double(fd, a); return true;
            default: return convert(function, a, fd);
        }
    }

    bool double_operation(unsigned function, unsigned fs, unsigned ft, unsigned fd) {
        const double a = dbl(fs);
        const double b = dbl(ft);
        if (function >= 48) {
            compare(function & 15, a, b);
            return true;
        }
        // The sign bit alone, letting absolute value and negate avoid floating-point arithmetic,
        // as in the single version.
        constexpr std::uint64_t sign = 0x8000000000000000ull;
        switch (function) {
            case 0: set_double(fd, a + b); return true;
            case 1: set_double(fd, a - b); return true;
            case 2: set_double(fd, a * b); return true;
            case 3: set_double(fd, a / b); return true;
            case 4: set_double(fd, std::sqrt(a)); return true;
            case 5: s_.set_double_bits(fd, s_.double_bits(fs) & ~sign); return true;
            case 6: s_.set_double_bits(fd, s_.double_bits(fs)); return true;
            case 7: s_.set_double_bits(fd, s_.double_bits(fs) ^ sign); return true;
            // Narrowing rounds in the current host mode, whereas the single version's widening to
            // double is always exact.
            case 32: set_single(fd, static_cast<float>(a)); return true;
            default: return convert(function, a, fd);
        }
    }

    testsupport::Rdram& m_;
    State& s_;
    // Always the next address to fetch, except inside execute, where it already points past the
    // current instruction.
    std::uint32_t pc_ = 0;
    std::uint32_t next_ = 0;
    std::uint32_t status_ = 0;
};

}  // namespace

// Interprets the function at entry and tells whether it returned. Arguments go in and results come
// out through state; the program counters and register 12 start afresh on each call.
bool call(testsupport::Rdram& memory, State& state, std::uint32_t entry) {
    apply_rounding(state.rounding);
    const bool returned = Machine{memory, state}.run(entry);
    // Interpreted code may have left another mode on the host, which would skew the test's own
    // arithmetic. state.rounding keeps the guest's choice, and the next call with that state
    // applies it again.
    std::fesetround(FE_TONEAREST);
    return returned;
}

}  // namespace reference
