// The calling convention of game::call against the harness's independent reading of it, for
// words and for singles and doubles, and the harness's recording fakes.

#include "game/call.h"

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <tuple>

#include "testsupport/game_harness.h"

namespace {

// Checks that game::call and the harness's own caller put arguments and results in the same
// registers and stack words. Callees such as record_arguments and capture copy what they find into
// variables shared by the whole file, and the tests inspect those copies once the call has
// returned, so a check must come before the next call overwrites them. For float layouts,
// expect_both_ways sends one argument list through both callers and applies one check to each. The
// last tests cover the recording fakes and the pattern in unset memory.
struct Seen {
    std::uint32_t args[7];
    std::uint32_t sp;
};
Seen seen;

void record_arguments(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    // Seven reaches past the four register arguments into three stack words. After a call with
    // fewer arguments the later entries hold leftovers, so a test should check only what it
    // passed.
    for (unsigned i = 0; i < 7; ++i) {
        seen.args[i] = game::argument(rdram, ctx, i);
    }
    seen.sp = static_cast<std::uint32_t>(ctx->r29);
    ctx->r2 = -5;
    ctx->r29 -= 0x40;  // a callee that moved sp and forgot it must not move the caller's
    ctx->r29 += 0x40;
}

void add_floats(std::uint8_t*, vantor::RegisterContext* ctx) { ctx->f0.fl = ctx->f12.fl + ctx->f14.fl; }

using CallConvention = testsupport::GameCodeTest;

TEST_F(CallConvention, arguments_go_to_a0_to_a3_then_to_the_stack_words_from_sp_plus_0x10) {
    // Taken before the call because ctx is shared: the call lowers r29 to make room for the stack
    // arguments and has to put it back.
    const auto caller_sp = static_cast<std::uint32_t>(ctx.r29);
    const std::uint32_t v0 = game::call(rdram.base(), &ctx, record_arguments, 1, 2, 3, 4, 5, 6, 7u);
    // The callee's -5 comes back as the low 32 bits of v0.
    EXPECT_EQ(v0, 0xFFFFFFFBu);
    for (unsigned i = 0; i < 7; ++i) {
        EXPECT_EQ(seen.args[i], i + 1);
    }
    // Three stack words and the home area, rounded to 8.
    EXPECT_EQ(seen.sp, caller_sp - 0x20);
    // The 0x10 bytes below this word are the homes of a0 to a3. With three stack words that makes
    // 0x10 + 3 * 4 = 0x1C, which rounds up to the 0x20 checked above.
    EXPECT_EQ(rdram.read_u32(seen.sp + 0x10), 5u);
    EXPECT_EQ(static_cast<std::uint32_t>(ctx.r29), caller_sp);
}

TEST_F(CallConvention, a_call_by_address_runs_what_is_bound_there) {
    bind(0x80001000, record_arguments);
    game::call(rdram.base(), &ctx, 0x80001000u, 9);
    EXPECT_EQ(seen.args[0], 9u);
}

TEST_F(CallConvention, single_precision_arguments_travel_in_f12_and_f14_and_the_result_in_f0) {
    bind(0x80001000, add_floats);
    // 1.5, 2.25 and 3.75 are exact in binary, so plain equality is enough.
    EXPECT_EQ(game::call_f32(rdram.base(), &ctx, 0x80001000u, 1.5f, 2.25f), 3.75f);
}

TEST_F(CallConvention, the_harness_and_the_game_agree_on_stack_arguments) {
    call(record_arguments, {10, 20, 30, 40, 50, 60});
    // The harness wrote these two and game::argument read them back, so both sides must agree that
    // the fifth argument is at sp + 0x10.
    EXPECT_EQ(seen.args[4], 50u);
    EXPECT_EQ(seen.args[5], 60u);
}

// What a callee found: its registers and the argument words from sp + 0x10.
vantor::RegisterContext entry{};
// Eight words reach beyond the longest case here, where three doubles fill words 0 to 5.
std::array<std::uint32_t, 8> stack_words{};

void capture(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    // Copied before f0 is set, so entry holds the registers as the caller left them.
    entry = *ctx;
    for (unsigned i = 0; i < stack_words.size(); ++i) {
        stack_words[i] = vantor::read_u32(rdram, static_cast<std::uint32_t>(ctx->r29) + 0x10 + 4 * i);
    }
    ctx->f0.d = -0.5;
}

// Indexes from r4, so it relies on r4 to r7 lying next to each other in the context; n must be 0
// to 3.
std::uint32_t a(unsigned n) { return static_cast<std::uint32_t>((&entry.r4)[n]); }
// A double takes two argument words with the high one first: 2.5 is 0x4004000000000000, so high
// gives 0x40040000 and low gives 0.
std::uint32_t high(double value) { return static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(value) >> 32); }
std::uint32_t low(double value) { return static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(value)); }
std::uint32_t bits(float value) { return std::bit_cast<std::uint32_t>(value); }

class FloatConvention : public testsupport::GameCodeTest {
protected:
    // Calls `capture` through game::call and through the harness, checking what it found each time.
    template <typename... Args>
    void expect_both_ways(const std::function<void()>& check, Args... args) {
        EXPECT_EQ(game::call_f64(rdram.base(), &ctx, capture, args...), -0.5);
        // Runs after each call because capture overwrites entry and stack_words every time.
        check();
        EXPECT_EQ(call_f64(capture, {args...}), -0.5);
        check();
    }
};

TEST_F(FloatConvention, float_first_arguments_travel_in_f12_and_f14_whole) {
    expect_both_ways(
        [] {
            EXPECT_EQ(entry.f12.d, 1.5);
            EXPECT_EQ(entry.f14.d, -2.25);
        },
        1.5, -2.25);
    expect_both_ways(
        [] {
            // A single in front of a double still uses f12 and then f14: each of the two takes one
            // float register whatever its width.
            EXPECT_EQ(entry.f12.fl, 1.5f);
            EXPECT_EQ(entry.f14.d, 3.0);
        },
        1.5f, 3.0);
    // A third float has no float register: a single keeps its bits in its word, a2.
    expect_both_ways(
        [] {
            EXPECT_EQ(entry.f12.fl, 1.0f);
            EXPECT_EQ(entry.f14.fl, 2.0f);
            EXPECT_EQ(a(2), bits(3.0f));
        },
        1.0f, 2.0f, 3.0f);
}

TEST_F(FloatConvention, after_a_word_floats_take_their_words_and_doubles_an_even_pair) {
    expect_both_ways(
        [] {
            EXPECT_EQ(a(0), 0x80200000u);
            EXPECT_EQ(a(1), 0x80200008u);
            // The two words fill a0 and a1, so 2.5 starts at argument word 2, already even, and
            // -1.0 follows at word 4, the first one on the stack.
            EXPECT_EQ(a(2), high(2.5));
            EXPECT_EQ(a(3), low(2.5));
            EXPECT_EQ(stack_words[0], high(-1.0));
            EXPECT_EQ(stack_words[1], low(-1.0));
        },
        0x80200000u, 0x80200008u, 2.5, -1.0);
    // A double after one word skips a1 to start at a2.
    expect_both_ways(
        [] {
            EXPECT_EQ(a(0), 0x80162E20u);
            EXPECT_EQ(a(2), high(3.0));
            EXPECT_EQ(a(3), low(3.0));
            EXPECT_EQ(stack_words[0], high(4.0));
            EXPECT_EQ(stack_words[1], low(4.0));
        },
        0x80162E20u, 3.0, 4.0);
    expect_both_ways(
        [] {
            // With a word in front, the single no longer travels in f12; its raw bits go in a1.
            EXPECT_EQ(a(1), bits(0.5f));
            EXPECT_EQ(a(2), 0x80200100u);
        },
        0x80200000u, 0.5f, 0x80200100u);
    // Three words, then doubles from the aligned stack pair at sp + 0x10.
    expect_both_ways(
        [] {
            // 5.0 would start at argument word 3, which is odd, so a3 is skipped and it starts at
            // word 4.
            EXPECT_EQ(stack_words[0], high(5.0));
            EXPECT_EQ(stack_words[2], high(6.0));
            EXPECT_EQ(stack_words[4], high(7.0));
            EXPECT_EQ(stack_words[5], low(7.0));
        },
        1u, 2u, 3u, 5.0, 6.0, 7.0);
}

TEST_F(FloatConvention, stack_doubles_and_a_following_word_come_after_the_register_floats) {
    expect_both_ways(
        [] {
            EXPECT_EQ(entry.f12.d, 1.0);
            EXPECT_EQ(entry.f14.d, 2.0);
            // The doubles in f12 and f14 still use up argument words 0 to 3. The third therefore
            // starts at word 4, sp + 0x10, and the 7 lands in word 6, sp + 0x18.
            EXPECT_EQ(stack_words[0], high(3.0));
            EXPECT_EQ(stack_words[1], low(3.0));
            EXPECT_EQ(stack_words[2], 7u);
        },
        1.0, 2.0, 3.0, 7u);
}

// A callee that reads its arguments by type and answers with them combined.
void read_typed(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    // The type list decides where each value is looked for, so it must match the caller's order
    // and widths: here a0, a1, the pair a2 and a3, then sp + 0x10 and sp + 0x18.
    const auto [x, z, radius, angle, flags] =
        game::arguments<std::uint32_t, std::uint32_t, double, double, std::int32_t>(rdram, ctx);
    // 1.5 * 4.0 + 10 - 4 - 2 = 10. The product comes first, so the rest is done in double and the
    // unsigned words cannot wrap.
    game::set_result_f64(ctx, radius * angle + x - z + flags);
}

TEST_F(FloatConvention, a_callee_reads_back_by_type_what_either_caller_placed) {
    EXPECT_EQ(game::call_f64(rdram.base(), &ctx, read_typed, 10u, 4u, 1.5, 4.0, -2), 10.0);
    EXPECT_EQ(call_f64(read_typed, {10u, 4u, 1.5, 4.0, -2}), 10.0);
    EXPECT_EQ(static_cast<std::uint32_t>(ctx.r29), testsupport::harness_stack_top);
}

using RecordingFake = testsupport::GameCodeTest;

TEST_F(RecordingFake, a_fake_keeps_each_call_and_runs_its_behaviour) {
    testsupport::RecordingFakes fakes{rdram};
    fakes.bind(0x80001000, "answer", [](std::uint8_t*, vantor::RegisterContext* ctx) { ctx->f0.fl = 4.0f; });
    fakes.bind(0x80001010, "quiet");
    EXPECT_EQ(call_f32(0x80001000, {7u, 2.0f, 3.0, 9.0}), 4.0f);
    call(0x80001010);
    ASSERT_EQ(fakes.calls.size(), 2u);
    // Both fakes log to one list in call order, so the first entry is "answer"; "quiet" is logged
    // although it has no behaviour.
    const testsupport::RecordedCall& answer = fakes.calls[0];
    EXPECT_EQ(answer.name, "answer");
    EXPECT_EQ(answer.a[0], 7u);
    EXPECT_EQ(answer.a[1], bits(2.0f));
    EXPECT_EQ(answer.a[2], high(3.0));
    EXPECT_EQ(answer.stack_f64(0x10), 9.0);
    EXPECT_EQ(fakes.count("quiet"), 1u);
}

TEST_F(CallConvention, unset_memory_reads_as_poison) {
    // An untouched word can thus be told from one that was written as zero.
    EXPECT_EQ(rdram.read_u32(0x80123450), testsupport::poison_word);
}

}  // namespace
