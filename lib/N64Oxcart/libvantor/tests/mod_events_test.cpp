// Events and hook slots: listeners and hooks run on the caller's registers and give them back,
// run in load order (return hooks in reverse), and hooks read the hooked function's result.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fake_save_clock.h"
#include "vantor/exports.h"
#include "vantor/mods/events.h"
#include "vantor/mods/manager.h"
#include "vantor/translated_code.h"

namespace {

namespace mods = vantor::mods;
using vantor::RegisterContext;

// Runs native callbacks through the event and hook tables and checks what they see in the
// registers, what the caller gets back and in which order they run. A callback receives nothing
// but a memory pointer and a register context, so the callbacks leave their findings in
// namespace-level variables for the tests to read. The tables are global and outlive a fixture
// object: a test sizes a table, adds callbacks, sorts them where order matters and then triggers,
// and TearDown empties both tables for the next test.
class ModCallbacks : public ::testing::Test {
protected:
    void SetUp() override {
        mods::register_hook_exports();
        vantor::reset_register_context(ctx);
    }
    void TearDown() override {
        mods::clear_event_table();
        mods::clear_hook_table();
    }

    RegisterContext ctx;
};

std::vector<std::int64_t> seen;

void record_r2_then_set_it_to_5(std::uint8_t*, RegisterContext* ctx) {
    seen.push_back(ctx->r2);
    // Would reach the next callback, or the caller, if the registers were not restored: the second
    // listener would then record 5 instead of 9.
    ctx->r2 = 5;
}

TEST_F(ModCallbacks, every_listener_starts_from_the_triggers_registers_and_the_caller_gets_them_back) {
    mods::resize_event_table(3);
    mods::add_event_callback(1, 0, record_r2_then_set_it_to_5);
    mods::add_event_callback(1, 0, record_r2_then_set_it_to_5);
    ctx.r2 = 9;
    seen.clear();

    mods::vantor_trigger_event(nullptr, &ctx, 1);
    EXPECT_EQ(seen, (std::vector<std::int64_t>{9, 9}));
    EXPECT_EQ(ctx.r2, 9);
    mods::vantor_trigger_event(nullptr, &ctx, 2);  // no listeners
    EXPECT_EQ(seen.size(), 2u);

    mods::resize_hook_table(1);
    mods::add_hook_callback(0, 0, record_r2_then_set_it_to_5);
    mods::add_hook_callback(0, 0, record_r2_then_set_it_to_5);
    mods::run_hook(nullptr, &ctx, 0);
    EXPECT_EQ(seen, (std::vector<std::int64_t>{9, 9, 9, 9}));
    EXPECT_EQ(ctx.r2, 9) << "the hooked function goes on with its own registers";
}

// Each callback records the load-order position of the mod it stands for.
std::vector<int> order;
// The position is a template argument, which gives each position a plain function of its own,
// since no parameter could carry it.
template <int Position>
void at_position(std::uint8_t*, RegisterContext*) {
    order.push_back(Position);
}

TEST_F(ModCallbacks, run_in_load_order_and_return_hooks_in_reverse) {
    mod_test::FakeSaveClock clock;
    mods::ModManager manager{clock};
    // Opened-mod indices 0, 1, 2 sit at positions 2, 0, 1; index 3 is not in the order.
    manager.mod_positions = {2, 0, 1};
    mods::resize_event_table(1);
    mods::resize_hook_table(2);
    mods::set_hook_slot_at_return(1, true);
    // Added as positions 9, 2, 1, 0, so the ascending sequences expected below come from the sort
    // and not from the order of adding.
    for (const std::uint64_t index : {3, 0, 2, 1}) {
        // Matches mod_positions entry by entry: index 0 has position 2, index 1 has 0, index 2 has
        // 1. The 9 marks index 3, which has no position and is expected last, or first in a
        // reversed slot.
        const mods::ModFunctionValue by_index[] = {at_position<2>, at_position<0>, at_position<1>,
                                                       at_position<9>};
        mods::add_event_callback(0, index, by_index[index]);
        mods::add_hook_callback(0, index, by_index[index]);
        mods::add_hook_callback(1, index, by_index[index]);
    }
    mods::order_event_callbacks(manager);
    mods::order_hook_callbacks(manager);

    order.clear();
    mods::vantor_trigger_event(nullptr, &ctx, 0);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 9}));
    order.clear();
    mods::run_hook(nullptr, &ctx, 0);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 9})) << "entry hooks";
    order.clear();
    mods::run_hook(nullptr, &ctx, 1);
    EXPECT_EQ(order, (std::vector<int>{9, 2, 1, 0})) << "return hooks";
}

// A return hook that clobbers the result registers, then asks the getter for the result.
const char* getter = nullptr;
// run_hook gives the caller its registers back, so what a getter wrote has to be copied while the
// hook still runs.
RegisterContext after_getter;
void read_result(std::uint8_t* rdram, RegisterContext* ctx) {
    // Overwrites the live result, so a right answer has to come from a copy kept elsewhere. 0x7777
    // also shows that the narrow getters leave r3 alone.
    ctx->r2 = ctx->r3 = 0x7777;
    ctx->f0.u64 = ctx->f1.u64 = 0;
    vantor::find_base_export(getter)(rdram, ctx);
    after_getter = *ctx;
}

TEST_F(ModCallbacks, the_getters_read_the_hooked_functions_result_in_the_width_they_name) {
    struct Case {
        const char* getter;
        std::int64_t r2;
        std::int64_t expected_r2;
        std::int64_t r3 = 0;
        std::int64_t expected_r3 = 0x7777;
    };
    // The 32-bit results are sign-extended even for the unsigned getter, as the console's
    // registers hold them: 0x180000000 is cut to 0x80000000 and read as -2147483648. The 64-bit
    // getters treat each half, r2 and r3, the same way, so 0x100000002 gives 2.
    const Case cases[] = {
        {"vantorhook_get_return_u8", 0x1FF, 0xFF},
        {"vantorhook_get_return_s8", 0x1FF, -1},
        {"vantorhook_get_return_u16", 0x8000, 0x8000},
        {"vantorhook_get_return_s16", 0x8000, -32768},
        {"vantorhook_get_return_u32", 0x180000000, -2147483648},
        {"vantorhook_get_return_s32", 0x180000000, -2147483648},
        {"vantorhook_get_return_ptr", 0x80001234, static_cast<std::int32_t>(0x80001234)},
        {"vantorhook_get_return_u64", 0x100000002, 2, 0x80000000, -2147483648},
        {"vantorhook_get_return_s64", -1, -1, 0x7FFFFFFF, 0x7FFFFFFF},
    };
    mods::resize_hook_table(1);
    mods::set_hook_slot_at_return(0, true);
    mods::add_hook_callback(0, 0, read_result);
    for (const Case& c : cases) {
        getter = c.getter;
        ctx.r2 = c.r2;
        ctx.r3 = c.r3;
        mods::run_hook(nullptr, &ctx, 0);
        EXPECT_EQ(after_getter.r2, c.expected_r2) << c.getter;
        EXPECT_EQ(after_getter.r3, c.expected_r3) << c.getter;
    }

    getter = "vantorhook_get_return_float";
    ctx.f0.fl = 2.5f;
    mods::run_hook(nullptr, &ctx, 0);
    EXPECT_EQ(after_getter.f0.fl, 2.5f);
    EXPECT_EQ(after_getter.f0.u32h, 0u) << "only the single's word";

    getter = "vantorhook_get_return_double";
    ctx.f0.d = 1.5;
    mods::run_hook(nullptr, &ctx, 0);
    EXPECT_EQ(after_getter.f0.d, 1.5);
    // With FR set the odd register has a slot of its own.
    vantor::cop0_status_write(&ctx, 0x04000000u);
    // The two words of the double now lie in f0 and f1. read_result clears both, so both have to
    // come back from the getter.
    ctx.f0.u32l = 0x11111111;
    ctx.f1.u32l = 0x22222222;
    mods::run_hook(nullptr, &ctx, 0);
    EXPECT_EQ(after_getter.f0.u32l, 0x11111111u);
    EXPECT_EQ(after_getter.f1.u32l, 0x22222222u);
}

// The outer hook calls a hooked function of its own (slot 1) between two reads of its result.
std::vector<std::int64_t> results;
void read_u32(std::uint8_t* rdram, RegisterContext* ctx) {
    vantor::find_base_export("vantorhook_get_return_u32")(rdram, ctx);
    results.push_back(ctx->r2);
}
void outer_hook(std::uint8_t* rdram, RegisterContext* ctx) {
    read_u32(rdram, ctx);
    ctx->r2 = 99;  // the inner function's result
    // Slot 1 runs with 99 as its result. Once it is done slot 0's 7 must be current again, or the
    // second read would give 99 too.
    mods::run_hook(rdram, ctx, 1);
    read_u32(rdram, ctx);
}

TEST_F(ModCallbacks, a_hook_reads_its_own_result_again_after_calling_another_hooked_function) {
    mods::resize_hook_table(2);
    mods::add_hook_callback(0, 0, outer_hook);
    mods::add_hook_callback(1, 1, read_u32);
    results.clear();
    ctx.r2 = 7;
    mods::run_hook(nullptr, &ctx, 0);
    EXPECT_EQ(results, (std::vector<std::int64_t>{7, 99, 7}));
}

}  // namespace
