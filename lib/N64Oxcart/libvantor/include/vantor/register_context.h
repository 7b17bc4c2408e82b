#pragma once

// The register file handed, with the RDRAM base, to every translated function. Its layout is a
// binary interface: native mod libraries and code generated for mods address fields by offset.

#include <cstddef>
#include <cstdint>

namespace vantor {

// One floating-point register slot: a double, a 64-bit word, or two 32-bit halves (the lower
// half holds the register's single-precision value or 32-bit word).
union FloatRegister {
    double d;
    std::uint64_t u64;
    struct {
        float fl;
        float fh;
    };
    struct {
        std::uint32_t u32l;
        std::uint32_t u32h;
    };
};
static_assert(sizeof(FloatRegister) == 8);

struct RegisterContext {
    // Integer registers; 32-bit results are kept sign-extended.
    std::int64_t r0, r1, r2, r3, r4, r5, r6, r7, r8, r9, r10, r11, r12, r13, r14, r15;
    std::int64_t r16, r17, r18, r19, r20, r21, r22, r23, r24, r25, r26, r27, r28, r29, r30, r31;
    FloatRegister f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15;
    FloatRegister f16, f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31;
    // Multiply and divide results; only code generated for mods at run time uses them, and so
    // with `fp_condition` below.
    std::uint64_t hi, lo;
    // Where odd single-precision registers live: odd register n is at f_odd + (n - 1) * 8 bytes.
    // Upper half of f0 while the status register's FR bit is clear, lower half of f1 while set.
    std::uint32_t* f_odd;
    std::uint32_t status_reg;
    std::uint8_t mips3_float_mode;
    // The result of the last float compare (0 or 1), kept in what was padding.
    std::uint8_t fp_condition;
};

static_assert(sizeof(RegisterContext) == 544);
static_assert(offsetof(RegisterContext, f0) == 256);
static_assert(offsetof(RegisterContext, hi) == 512);
static_assert(offsetof(RegisterContext, lo) == 520);
static_assert(offsetof(RegisterContext, f_odd) == 528);
static_assert(offsetof(RegisterContext, status_reg) == 536);
static_assert(offsetof(RegisterContext, mips3_float_mode) == 540);
static_assert(offsetof(RegisterContext, fp_condition) == 541);

// A translated game function, a replacement of a console-library function, or a run-time export.
using GameFunction = void(std::uint8_t* rdram, RegisterContext* ctx);

// Integer register n (0..31) by number, for code that picks registers at run time.
inline std::int64_t& gpr(RegisterContext& ctx, unsigned n) { return (&ctx.r0)[n]; }
inline FloatRegister& fpr(RegisterContext& ctx, unsigned n) { return (&ctx.f0)[n]; }

// A zero-filled context in the console's start-up float mode (FR clear).
inline void reset_register_context(RegisterContext& ctx) {
    ctx = RegisterContext{};
    ctx.f_odd = &ctx.f0.u32h;
}

}  // namespace vantor
