/*
 * Pins down the memory layouts and byte orders that translated code relies on. The RegisterContext
 * tests check the field offsets, then how writing the status register moves the pointer through
 * which odd float registers are reached. The RdramRule tests check where console values land in
 * host memory and which address ranges the checked accessors accept.
 */
#include "vantor/register_context.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vantor/rdram.h"
#include "vantor/translated_code.h"

namespace {

// Bit 26 of the status register, FR, selects 32 full 64-bit float registers; when clear, an odd
// register is the upper half of the even one below it.
constexpr std::uint32_t fr_bit = 0x04000000u;

std::ptrdiff_t byte_offset(const vantor::RegisterContext& ctx, const void* field) {
    return static_cast<const std::uint8_t*>(field) - reinterpret_cast<const std::uint8_t*>(&ctx);
}

TEST(RegisterContext, fields_sit_at_their_binary_offsets) {
    vantor::RegisterContext ctx{};
    // Registers take 8 bytes each: r31 is at 31 * 8 = 248, f0 at 32 * 8 = 256 and f31 at 504. The
    // fields end at 542, and alignment to 8 rounds the size up to 544.
    EXPECT_EQ(sizeof(vantor::RegisterContext), 544u);
    EXPECT_EQ(byte_offset(ctx, &ctx.r31), 248);
    EXPECT_EQ(byte_offset(ctx, &ctx.f0), 256);
    EXPECT_EQ(byte_offset(ctx, &ctx.f31), 504);
    EXPECT_EQ(byte_offset(ctx, &ctx.hi), 512);
    EXPECT_EQ(byte_offset(ctx, &ctx.lo), 520);
    EXPECT_EQ(byte_offset(ctx, &ctx.f_odd), 528);
    EXPECT_EQ(byte_offset(ctx, &ctx.status_reg), 536);
    EXPECT_EQ(byte_offset(ctx, &ctx.mips3_float_mode), 540);
    EXPECT_EQ(byte_offset(ctx, &ctx.fp_condition), 541);
}

TEST(RegisterContext, odd_register_f21_follows_the_float_mode) {
    vantor::RegisterContext ctx;
    vantor::reset_register_context(ctx);
    // Odd registers are found by stepping from f_odd, which stands for f1, so f21 is 20 slots of 8
    // bytes further. The mode switch moves just the base pointer. That pointer leads into this
    // same context, so a plain copy of the context would still point into the old one.
    const auto f21 = [&ctx] { return reinterpret_cast<std::uint8_t*>(ctx.f_odd) + 20 * 8; };

    // FR clear: the upper half of slot 20.
    EXPECT_EQ(f21(), reinterpret_cast<std::uint8_t*>(&ctx.f20.u32h));
    EXPECT_EQ(ctx.mips3_float_mode, 0);

    // FR set: the lower half of its own slot.
    vantor::cop0_status_write(&ctx, fr_bit);
    EXPECT_EQ(f21(), reinterpret_cast<std::uint8_t*>(&ctx.f21.u32l));
    EXPECT_EQ(ctx.mips3_float_mode, 1);
    EXPECT_EQ(ctx.status_reg, fr_bit);

    // The same value again changes nothing; clearing FR goes back.
    vantor::cop0_status_write(&ctx, fr_bit);
    EXPECT_EQ(f21(), reinterpret_cast<std::uint8_t*>(&ctx.f21.u32l));
    vantor::cop0_status_write(&ctx, 0);
    EXPECT_EQ(f21(), reinterpret_cast<std::uint8_t*>(&ctx.f20.u32h));
    EXPECT_EQ(ctx.mips3_float_mode, 0);
}

TEST(RegisterContext, status_read_sign_extends_the_stored_value) {
    vantor::RegisterContext ctx;
    vantor::reset_register_context(ctx);
    ctx.status_reg = 0x84000001u;
    // Bit 31 is set in the first value, so the upper 32 bits become ones; in the second it is
    // clear and they stay zero.
    EXPECT_EQ(vantor::cop0_status_read(&ctx), static_cast<std::int64_t>(0xFFFFFFFF84000001ull));
    ctx.status_reg = 0x04000001u;
    EXPECT_EQ(vantor::cop0_status_read(&ctx), 0x04000001);
}

TEST(RdramRule, values_land_at_their_console_byte_positions) {
    std::vector<std::uint8_t> memory(0x20, 0);
    std::uint8_t* rdram = memory.data();

    vantor::write_u8(rdram, 0x80000000u, 0xAB);
    EXPECT_EQ(memory[3], 0xAB);
    vantor::write_u16(rdram, 0x80000002u, 0x1234);
    EXPECT_EQ(vantor::read_u16(rdram, 0x80000002u), 0x1234);
    // The halfword at console offset 2 is at host offset 2 ^ 2 = 0, low byte first on the host.
    EXPECT_EQ(memory[0] | memory[1] << 8, 0x1234);
    vantor::write_f64(rdram, 0x80000010u, 1.0);
    // The double 1.0 is 0x3FF0000000000000, and its high word belongs at the lower address, as on
    // the big-endian console.
    EXPECT_EQ(vantor::read_u32(rdram, 0x80000010u), 0x3FF00000u);
    EXPECT_EQ(vantor::read_u32(rdram, 0x80000014u), 0u);
}

TEST(RdramRule, checked_ranges_stay_inside_committed_console_memory) {
    struct Case {
        std::uint32_t address;
        std::size_t size;
        bool valid;
    };
    // The block is 0x20000000 bytes from 0x80000000, so its end is 0xA0000000. In the wrapping
    // case, address plus size would come to 0x8000000F, which looks valid unless the size is
    // compared with the room left.
    const Case cases[] = {
        {0x80000000u, 0x20000000u, true},  // the whole block
        {0x9FFFFFFFu, 1, true},            // its last byte
        {0x9FFFFFFFu, 2, false},           // one past the end
        {0xA0000000u, 0, true},            // an empty range at the end
        {0xA0000000u, 1, false},           // beyond the committed block
        {0x7FFFFFFFu, 1, false},           // below KSEG0
        {0x80000010u, SIZE_MAX, false},    // a size that would wrap
        {0xFFFFFFF0u, 0x20, false},        // far outside
    };
    // No memory is behind this pointer: the test compares results with null and never reads
    // through them. A base other than zero keeps a valid result from being null.
    std::uint8_t* const rdram = reinterpret_cast<std::uint8_t*>(std::uintptr_t{0x100000000});
    for (const Case& c : cases) {
        EXPECT_EQ(vantor::rdram_range_valid(c.address, c.size), c.valid) << std::hex << c.address << "+" << c.size;
        EXPECT_EQ(vantor::checked_host_address(rdram, c.address, c.size) != nullptr, c.valid);
    }
}

}  // namespace
