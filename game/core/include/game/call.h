#pragma once

// Calls between translated game functions, following the console's calling convention (o32):
//
// - The arguments fill an area of words: an integer or a single takes one word, a double two
//   from an even word. Words 0-3 travel in a0-a3 (a double there as high word in a2, low word in
//   a3), the rest in the stack words from sp + 0x10; the caller's 16-byte home area of words 0-3
//   sits at sp + 0x00..0x0F.
// - A first argument that is a float travels in f12 instead, and a second one in f14 when both
//   are floats. A double fills its whole register slot (the status register's FR bit is clear, so
//   its high word is the odd register above). A single is the slot's low word. Any later float
//   keeps its words in the integer registers or on the stack, a single as its bit pattern.
// - Results come back in v0 (and v1 for 64-bit ones) or f0.
//
// A call by game address goes through the function lookup, so whatever is bound there runs: the
// game's own function, a replacement of a console-library routine, a mod's patch or a test fake.

#include <array>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

#include "game/function.h"
#include "vantor/overlays.h"
#include "vantor/rdram.h"
#include "vantor/register_context.h"

namespace game {

// Argument `index` of the running function as a word: a0-a3, then the stack words from sp + 0x10.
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
inline void set_result_f64(vantor::RegisterContext* ctx, double value) { ctx->f0.d = value; }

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

// What a game function takes: words (integers, addresses, enums), singles and doubles.
template <typename T>
concept GameArgument = GameWord<T> || std::same_as<T, float> || std::same_as<T, double>;

namespace detail {

// Where one argument travels: in f12 or f14, or in its words of the argument area.
struct ArgumentPlace {
    enum class Register : std::uint8_t { none, f12, f14 };
    Register fpr;
    std::uint32_t word;  // its first word of the area (word n at sp + 4n; 0-3 are a0-a3)
};

template <std::size_t Count>
struct ArgumentLayout {
    std::array<ArgumentPlace, Count> places;
    std::uint32_t words;  // of the argument area, at least the four home words
};

template <GameArgument... Args>
constexpr ArgumentLayout<sizeof...(Args)> argument_layout() {
    constexpr std::array<bool, sizeof...(Args)> is_float{std::is_floating_point_v<Args>...};
    constexpr std::array<bool, sizeof...(Args)> is_double{std::is_same_v<Args, double>...};
    ArgumentLayout<sizeof...(Args)> layout{};
    std::uint32_t word = 0;
    for (std::size_t i = 0; i < layout.places.size(); ++i) {
        if (is_double[i]) {
            word = (word + 1) & ~1u;
        }
        auto fpr = ArgumentPlace::Register::none;
        if (is_float[i] && is_float[0] && i < 2) {
            fpr = i == 0 ? ArgumentPlace::Register::f12 : ArgumentPlace::Register::f14;
        }
        layout.places[i] = {fpr, word};
        word += is_double[i] ? 2 : 1;
    }
    layout.words = word > 4 ? word : 4;
    return layout;
}

GAME_HELPER vantor::FloatRegister& float_register(vantor::RegisterContext* ctx, ArgumentPlace place) {
    return place.fpr == ArgumentPlace::Register::f12 ? ctx->f12 : ctx->f14;
}
GAME_HELPER const vantor::FloatRegister& float_register(const vantor::RegisterContext* ctx, ArgumentPlace place) {
    return place.fpr == ArgumentPlace::Register::f12 ? ctx->f12 : ctx->f14;
}

GAME_HELPER void set_argument_word(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t word,
                                   std::uint32_t value) {
    if (word < 4) {
        (&ctx->r4)[word] = static_cast<std::int32_t>(value);
    } else {
        vantor::write_u32(rdram, static_cast<std::uint32_t>(ctx->r29) + 4 * word, value);
    }
}

template <GameArgument T>
GAME_HELPER void place_argument(std::uint8_t* rdram, vantor::RegisterContext* ctx, ArgumentPlace place, T value) {
    if constexpr (std::is_same_v<T, double>) {
        if (place.fpr != ArgumentPlace::Register::none) {
            float_register(ctx, place).d = value;
        } else {
            const auto bits = std::bit_cast<std::uint64_t>(value);
            set_argument_word(rdram, ctx, place.word, static_cast<std::uint32_t>(bits >> 32));
            set_argument_word(rdram, ctx, place.word + 1, static_cast<std::uint32_t>(bits));
        }
    } else if constexpr (std::is_same_v<T, float>) {
        if (place.fpr != ArgumentPlace::Register::none) {
            float_register(ctx, place).fl = value;
        } else {
            set_argument_word(rdram, ctx, place.word, std::bit_cast<std::uint32_t>(value));
        }
    } else {
        set_argument_word(rdram, ctx, place.word, static_cast<std::uint32_t>(value));
    }
}

template <GameArgument T>
GAME_HELPER T read_argument(const std::uint8_t* rdram, const vantor::RegisterContext* ctx, ArgumentPlace place) {
    if constexpr (std::is_same_v<T, double>) {
        if (place.fpr != ArgumentPlace::Register::none) {
            return float_register(ctx, place).d;
        }
        const std::uint64_t high = argument(rdram, ctx, place.word);
        return std::bit_cast<double>((high << 32) | argument(rdram, ctx, place.word + 1));
    } else if constexpr (std::is_same_v<T, float>) {
        if (place.fpr != ArgumentPlace::Register::none) {
            return float_register(ctx, place).fl;
        }
        return std::bit_cast<float>(argument(rdram, ctx, place.word));
    } else {
        return static_cast<T>(argument(rdram, ctx, place.word));
    }
}

template <GameArgument... Args, std::size_t... I>
GAME_HELPER void place_arguments([[maybe_unused]] std::uint8_t* rdram, [[maybe_unused]] vantor::RegisterContext* ctx,
                                 std::index_sequence<I...>, Args... args) {
    [[maybe_unused]] constexpr auto layout = argument_layout<Args...>();
    (place_argument(rdram, ctx, layout.places[I], args), ...);
}

template <GameArgument... Args, std::size_t... I>
GAME_HELPER std::tuple<Args...> read_arguments([[maybe_unused]] const std::uint8_t* rdram,
                                               [[maybe_unused]] const vantor::RegisterContext* ctx,
                                               std::index_sequence<I...>) {
    [[maybe_unused]] constexpr auto layout = argument_layout<Args...>();
    return std::tuple<Args...>{read_argument<Args>(rdram, ctx, layout.places[I])...};
}

// Runs `function` with the arguments in place, in a frame of its own below the caller's sp.
template <GameArgument... Args>
GAME_HELPER void invoke(std::uint8_t* rdram, vantor::RegisterContext* ctx, vantor::GameFunction* function,
                        Args... args) {
    StackFrame frame{ctx, 4 * argument_layout<Args...>().words};
    place_arguments(rdram, ctx, std::index_sequence_for<Args...>{}, args...);
    function(rdram, ctx);
}

}  // namespace detail

// The running function's arguments, read by their types as the convention placed them:
//   const auto [target, current, floor, row] = arguments<double, double, double, std::int32_t>(rdram, ctx);
template <GameArgument... Args>
GAME_HELPER std::tuple<Args...> arguments(const std::uint8_t* rdram, const vantor::RegisterContext* ctx) {
    return detail::read_arguments<Args...>(rdram, ctx, std::index_sequence_for<Args...>{});
}

// Calls `function` with the arguments placed by their types; returns v0 as the 32-bit word it
// holds. sp is as before afterwards.
template <GameArgument... Args>
GAME_HELPER std::uint32_t call(std::uint8_t* rdram, vantor::RegisterContext* ctx, vantor::GameFunction* function,
                               Args... args) {
    detail::invoke(rdram, ctx, function, args...);
    return result(ctx);
}

// The same through the function lookup at game address `address`.
template <GameArgument... Args>
GAME_HELPER std::uint32_t call(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t address, Args... args) {
    return call(rdram, ctx, vantor::get_function(address), args...);
}

// Calls a routine whose result is a single in f0.
template <GameArgument... Args>
GAME_HELPER float call_f32(std::uint8_t* rdram, vantor::RegisterContext* ctx, vantor::GameFunction* function,
                           Args... args) {
    detail::invoke(rdram, ctx, function, args...);
    return ctx->f0.fl;
}
template <GameArgument... Args>
GAME_HELPER float call_f32(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t address, Args... args) {
    return call_f32(rdram, ctx, vantor::get_function(address), args...);
}

// Calls a routine whose result is a double in f0.
template <GameArgument... Args>
GAME_HELPER double call_f64(std::uint8_t* rdram, vantor::RegisterContext* ctx, vantor::GameFunction* function,
                            Args... args) {
    detail::invoke(rdram, ctx, function, args...);
    return ctx->f0.d;
}
template <GameArgument... Args>
GAME_HELPER double call_f64(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t address, Args... args) {
    return call_f64(rdram, ctx, vantor::get_function(address), args...);
}

// Continues at `address` in place of the running function (a jump, not a call): the target runs
// with the current registers and stack, and its return ends the caller too.
inline void jump(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t address) {
    vantor::get_function(address)(rdram, ctx);
}

}  // namespace game
