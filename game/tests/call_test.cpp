// The calling convention of game::call against the harness's independent reading of it.

#include "game/call.h"

#include <gtest/gtest.h>

#include "testsupport/game_harness.h"

namespace {

struct Seen {
    std::uint32_t args[7];
    std::uint32_t sp;
};
Seen seen;

void record_arguments(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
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
    const auto caller_sp = static_cast<std::uint32_t>(ctx.r29);
    const std::uint32_t v0 = game::call(rdram.base(), &ctx, record_arguments, 1, 2, 3, 4, 5, 6, 7u);
    EXPECT_EQ(v0, 0xFFFFFFFBu);
    for (unsigned i = 0; i < 7; ++i) {
        EXPECT_EQ(seen.args[i], i + 1);
    }
    // Three stack words and the home area, rounded to 8.
    EXPECT_EQ(seen.sp, caller_sp - 0x20);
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
    EXPECT_EQ(game::call_f32(rdram.base(), &ctx, 0x80001000u, 1.5f, 2.25f), 3.75f);
}

TEST_F(CallConvention, the_harness_and_the_game_agree_on_stack_arguments) {
    call(record_arguments, {10, 20, 30, 40, 50, 60});
    EXPECT_EQ(seen.args[4], 50u);
    EXPECT_EQ(seen.args[5], 60u);
}

TEST_F(CallConvention, unset_memory_reads_as_poison) {
    EXPECT_EQ(rdram.read_u32(0x80123450), testsupport::poison_word);
}

}  // namespace
