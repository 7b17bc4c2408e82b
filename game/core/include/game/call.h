#pragma once

// Calls between translated game functions, following the console's calling convention: integer
// arguments in a0-a3 and from the fifth on in the stack words at sp + 0x10, sp + 0x14, ...; the
// first two single-precision arguments of a float routine in f12 and f14; results in v0 (and v1
// for 64-bit ones) or f0. The caller's 16-byte home area sits at sp + 0x00..0x0F.
//
// A call by game address goes through the function lookup, so whatever is bound there runs: the
// game's own function, a replacement of a console-library routine, a mod's patch or a test fake.

#include <array>
#include <concepts>
#include <cstdint>
#include <type_traits>

#include "vantor/overlays.h"
#include "vantor/rdram.h"
#include "vantor/register_context.h"

namespace game {

// Argument `index` of the running function: a0-a3, then the stack words from sp + 0x10.
inline std::uint32_t argument(const std::uint8_t* rdram, const vantor::RegisterContext* ctx, unsigned index) {
    if (index < 4) {
        return static_cast<std::uint32_t>((&ctx->r4)[index]);
    }
    return vantor::read_u32(rdram, static_cast<std::uint32_t>(ctx->r29) + 0x10 + 4 * (index - 4));
}

// A 32-bit result in v0, sign-extended as the console's registers keep it.
inline void set_result(vantor::RegisterContext* ctx, std::uint32_t value) {
    ctx->r2 = static_cast<std::int32_t>(value);
}
inline void set_result_f32(vantor::RegisterContext* ctx, float value) { ctx->f0.fl = value; }

inline std::uint32_t result(const vantor::RegisterContext* ctx) { return static_cast<std::uint32_t>(ctx->r2); }
// A 64-bit result: high word in v0, low word in v1.
inline std::uint64_t result_u64(const vantor::RegisterContext* ctx) {
    return (std::uint64_t{static_cast<std::uint32_t>(ctx->r2)} << 32) | static_cast<std::uint32_t>(ctx->r3);
}

// Space on the game stack for the running function's locals (a queue, a client record, a copy of
// a message), in the console's layout: sp moves down by `size` (rounded to 8) while the frame lives.
class StackFrame {
public:
    StackFrame(vantor::RegisterContext* ctx, std::uint32_t size) : ctx_(ctx), size_((size + 7u) & ~7u) {
        ctx_->r29 -= size_;
    }
    ~StackFrame() { ctx_->r29 += size_; }
    StackFrame(const StackFrame&) = delete;
    StackFrame& operator=(const StackFrame&) = delete;

    // Game address of the byte `offset` above the frame's bottom; offsets below 0x10 are the
    // home area of the calls this frame makes.
    std::uint32_t address(std::uint32_t offset) const { return static_cast<std::uint32_t>(ctx_->r29) + offset; }

private:
    vantor::RegisterContext* ctx_;
    std::uint32_t size_;
};

template <typename T>
concept GameWord = std::integral<T> || std::is_enum_v<T>;

// Calls `function` with integer arguments; returns v0 as the 32-bit word it holds. The call gets
// its own home area and stack-argument words below the caller's sp, and sp is as before afterwards.
template <GameWord... Args>
std::uint32_t call(std::uint8_t* rdram, vantor::RegisterContext* ctx, vantor::GameFunction* function, Args... args) {
    const std::array<std::uint32_t, sizeof...(Args)> words{static_cast<std::uint32_t>(args)...};
    constexpr std::uint32_t stack_words = sizeof...(Args) > 4 ? sizeof...(Args) - 4 : 0;
    StackFrame frame{ctx, 0x10 + 4 * stack_words};
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i < 4) {
            (&ctx->r4)[i] = static_cast<std::int32_t>(words[i]);
        } else {
            vantor::write_u32(rdram, frame.address(static_cast<std::uint32_t>(0x10 + 4 * (i - 4))), words[i]);
        }
    }
    function(rdram, ctx);
    return result(ctx);
}

// The same through the function lookup at game address `address`.
template <GameWord... Args>
std::uint32_t call(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t address, Args... args) {
    return call(rdram, ctx, vantor::get_function(address), args...);
}

// Calls a single-precision routine (f12, f14 in; f0 out).
inline float call_f32(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t address, float f12,
                      float f14 = 0.0f) {
    StackFrame frame{ctx, 0x10};
    ctx->f12.fl = f12;
    ctx->f14.fl = f14;
    vantor::get_function(address)(rdram, ctx);
    return ctx->f0.fl;
}

// Calls a routine that takes doubles (f12, f14 in, each in its register's whole 64-bit slot); f0
// comes back as its register slot, to be read as `.fl` for a single result or `.d` for a double.
inline vantor::FloatRegister call_doubles(std::uint8_t* rdram, vantor::RegisterContext* ctx,
                                          vantor::GameFunction* function, double f12, double f14 = 0.0) {
    StackFrame frame{ctx, 0x10};
    ctx->f12.d = f12;
    ctx->f14.d = f14;
    function(rdram, ctx);
    return ctx->f0;
}
inline vantor::FloatRegister call_doubles(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t address,
                                          double f12, double f14 = 0.0) {
    return call_doubles(rdram, ctx, vantor::get_function(address), f12, f14);
}

// Continues at `address` in place of the running function (a jump, not a call): the target runs
// with the current registers and stack, and its return ends the caller too.
inline void jump(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t address) {
    vantor::get_function(address)(rdram, ctx);
}

}  // namespace game
