// The system library's small routines on a seeded console memory.

#include "game/system_library.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>

#include "game/addresses.h"
#include "game/call.h"
#include "halvane/replacements.h"
#include "testsupport/game_harness.h"

namespace {

// Runs small system routines through the test harness on emulated console memory and compares
// return values, registers and written memory with results worked out in the test. The fixture
// fills the sine table before each test, and the sine and cosine tests take their expected values
// from the same formula. Routines that are reached by console address have to be bound to a host
// function first; those passed straight to `call` do not. The formatted print tests use the same
// fixture under another name.
class SystemLibrary : public testsupport::GameCodeTest {
protected:
    SystemLibrary() {
        // Distinct table values, so that every index mistake shows.
        for (std::uint32_t i = 0; i < 1024; ++i) {
            // The largest value is 100 + 31 * 1023 = 31813, which fits a signed halfword. All
            // entries are therefore positive, and a negative result can only come from the
            // routine's own negation.
            rdram.write_u16(game::sine_table_s16_800A93B0[i].address, static_cast<std::uint16_t>(100 + 31 * i));
        }
    }
    // Must stay the same formula as the constructor's, since expected values come from here and
    // not from console memory.
    std::int16_t table(std::uint32_t i) const { return static_cast<std::int16_t>(100 + 31 * i); }
    std::int32_t sine(std::uint32_t angle) { return static_cast<std::int32_t>(call(sin_fixed, {angle})); }
};

TEST_F(SystemLibrary, sine_reads_the_quarter_table_mirrored_and_negated_by_quarter) {
    // The low four bits and those above bit 15 do not count. Bit 14 mirrors the index and bit 15
    // negates the result: 0x4010 gives index 1, mirrored to 1023 - 1 = 1022, while 0xFFF0 gives
    // index 1023, mirrored to 0 and negated.
    const struct {
        std::uint32_t angle;
        std::int32_t expected;
    } cases[] = {
        {0x0000, table(0)},    {0x0010, table(1)},  {0x3FF0, table(1023)},  {0x4000, table(1023)},
        {0x4010, table(1022)}, {0x8000, -table(0)}, {0xC000, -table(1023)}, {0x1000F, table(0)},
        {0x000F, table(0)},    {0xFFF0, -table(0)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sine(c.angle), c.expected) << std::hex << c.angle;
    }
}

TEST_F(SystemLibrary, sine_stores_its_argument_in_the_home_word_and_sign_extends_v0) {
    call(sin_fixed, {0x8000});
    EXPECT_EQ(rdram.read_u32(static_cast<std::uint32_t>(ctx.r29) - 0x10), 0x8000u);
    // Compares the whole register with -100; the `sine` helper keeps only the low 32 bits and
    // would miss a wrong upper half.
    EXPECT_EQ(ctx.r2, -table(0));
}

TEST_F(SystemLibrary, cosine_is_the_sine_a_quarter_turn_on) {
    for (const std::uint32_t angle : {0x0000u, 0x4000u, 0xC000u, 0x1234u, 0xFFFFu}) {
        // The mask wraps the sum to 16 bits, so 0xC000 + 0x4000 becomes angle 0.
        EXPECT_EQ(static_cast<std::int32_t>(call(cos_fixed, {angle})), sine((angle + 0x4000) & 0xFFFF));
    }
    // The loop only compares the two routines with each other; this pins one cosine to a known
    // table entry.
    EXPECT_EQ(static_cast<std::int32_t>(call(cos_fixed, {0xC000})), table(0));
}

TEST_F(SystemLibrary, random_sequence_from_seed_zero_is_one_then_ten_and_stays_below_2_to_the_30) {
    game::random_seed_u32_800A81E0.set(rdram.base(), 0);
    // With x = 4 * seed + 2, seed 0 gives 2 * 3 >> 2 = 1, and seed 1 gives 6 * 7 >> 2 = 10. The
    // second call relies on the first having stored its result as the new seed.
    EXPECT_EQ(call(next_random), 1u);
    EXPECT_EQ(call(next_random), 10u);
    EXPECT_EQ(game::random_seed_u32_800A81E0.get(rdram.base()), 10u);
    for (const std::uint32_t seed : {0xFFFFFFFFu, 0x3FFFFFFFu, 0x40000000u, 0x12345678u}) {
        game::random_seed_u32_800A81E0.set(rdram.base(), seed);
        // Wraps at 32 bits as the routine must: seed 0xFFFFFFFF gives x = 0xFFFFFFFE, the product
        // wraps to 2, and the result is 0.
        const std::uint32_t x = 4 * seed + 2;
        EXPECT_EQ(call(next_random), (x * (x + 1)) >> 2);
        EXPECT_EQ(ctx.r2 & ~std::int64_t{0x3FFFFFFF}, 0);
    }
}

TEST_F(SystemLibrary, pak_byte_sum_keeps_the_low_16_bits_and_adds_nothing_for_counts_of_zero_or_less) {
    for (std::uint32_t i = 0; i < 0x1FF; ++i) {
        rdram.write_u8(0x80200000 + i, 0xFF);
    }
    // 511 * 255 is 0x1FD01, so the carry above bit 15 must be dropped.
    EXPECT_EQ(call(pak_byte_sum, {0x80200000, 0x1FF}), 0xFD01u);
    EXPECT_EQ(call(pak_byte_sum, {0x80200000, 0}), 0u);
    // The count is signed: 0xFFFFFFFF is -1 and must not start a long loop.
    EXPECT_EQ(call(pak_byte_sum, {0x80200000, 0xFFFFFFFF}), 0u);
}

TEST_F(SystemLibrary, pak_id_checksum_sums_fourteen_halfwords_and_their_complements) {
    std::uint32_t sum = 0;
    for (std::uint32_t i = 0; i < 14; ++i) {
        rdram.write_u16(0x80200000 + 2 * i, static_cast<std::uint16_t>(0x1000 * i + 7));
        sum += 0x1000 * i + 7;
    }
    rdram.write_u16(0x80200000 + 28, 0xFFFF);  // the fifteenth halfword is not read
    EXPECT_EQ(call(pak_id_checksum, {0x80200000, 0x80200100, 0x80200104}), 0u);
    EXPECT_EQ(rdram.read_u16(0x80200100), static_cast<std::uint16_t>(sum));
    // Each complement is 0xFFFF minus its halfword, so fourteen of them add up to 14 * 0xFFFF -
    // sum. Here sum is 0x5B062, which stores 0xB062 and 0x4F90.
    EXPECT_EQ(rdram.read_u16(0x80200104), static_cast<std::uint16_t>(14 * 0xFFFF - sum));
}

TEST_F(SystemLibrary, task_conversion_copies_the_record_and_makes_its_nonzero_pointers_physical) {
    // The conversion reaches the address routine through its console address, so it must be bound
    // before the call.
    bind(game::address::os_virtual_to_physical, osAddressToPhysical_vantor);
    for (std::uint32_t offset = 0; offset < 64; offset += 4) {
        // Each word holds its own offset, so a word copied to the wrong place shows up.
        rdram.write_u32(0x80200000 + offset, 0x80100000 + offset);
    }
    rdram.write_u32(0x80200000 + 0x18, 0);           // a null pointer stays null
    rdram.write_u32(0x80200000 + 0x2C, 0xA0300000);  // the uncached segment too
    EXPECT_EQ(call(convert_task_addresses, {0x80200000}), 0x801A1070u);
    for (std::uint32_t offset = 0; offset < 64; offset += 4) {
        // Offsets 0x18 and 0x2C are pointers too, but have expected values of their own below. The
        // remaining words must arrive unchanged although they also look like console addresses.
        const bool pointer = offset == 0x10 || offset == 0x20 || offset == 0x28 || offset == 0x30 || offset == 0x38;
        const std::uint32_t expected = pointer          ? 0x00100000 + offset
                                       : offset == 0x18 ? 0
                                       : offset == 0x2C ? 0x00300000
                                                        : 0x80100000 + offset;
        EXPECT_EQ(rdram.read_u32(0x801A1070 + offset), expected) << offset;
    }
}

TEST_F(SystemLibrary, text_length_counts_the_bytes_before_the_nul) {
    for (const std::string text : {"", "x", "LAP 3/5", "\n\xFF"}) {
        rdram.write_string(0x80200001, text);
        // The odd start address rules out a routine that needs word alignment, and the 0xFF byte
        // must count as text.
        EXPECT_EQ(call(game_strlen, {0x80200001}), text.size()) << text;
    }
}

TEST_F(SystemLibrary, block_copy_moves_overlapping_ranges_as_through_a_buffer) {
    rdram.write_string(0x80200000, "abcdefgh");
    // The target starts inside the source, so a plain forward copy would read bytes it had already
    // overwritten. The second call overlaps the other way and would break a backward copy.
    call(block_copy, {0x80200000, 0x80200002, 6});
    EXPECT_EQ(rdram.read_string(0x80200000), "ababcdef");
    call(block_copy, {0x80200002, 0x80200000, 6});
    EXPECT_EQ(rdram.read_string(0x80200000), "abcdefef");
}

TEST_F(SystemLibrary, debug_prints_write_only_the_argument_home_words) {
    for (vantor::GameFunction* stub : {debug_printf_stub, debug_message_stub}) {
        // A marker value: the stubs must leave the return register as they found it.
        ctx.r2 = 77;
        call(stub, {1, 2, 3, 4});
        const auto home = static_cast<std::uint32_t>(ctx.r29) - 0x10;
        EXPECT_EQ(rdram.read_u32(home + 0x0), 1u);
        EXPECT_EQ(rdram.read_u32(home + 0xC), 4u);
        EXPECT_EQ(ctx.r2, 77);
    }
}

TEST_F(SystemLibrary, float_routines_follow_the_standard_contracts) {
    bind(game::address::game_sinf, game_sinf);
    bind(game::address::game_cosf, game_cosf);
    bind(game::address::game_sqrtf, game_sqrtf);
    EXPECT_FLOAT_EQ(game::call_f32(rdram.base(), &ctx, game::address::game_sinf, 0.5f), std::sin(0.5f));
    EXPECT_FLOAT_EQ(game::call_f32(rdram.base(), &ctx, game::address::game_cosf, 0.5f), std::cos(0.5f));
    // Compared exactly, since an IEEE square root is correctly rounded; sine and cosine get a
    // small tolerance.
    EXPECT_EQ(game::call_f32(rdram.base(), &ctx, game::address::game_sqrtf, 2.0f), std::sqrt(2.0f));
    EXPECT_TRUE(std::isnan(game::call_f32(rdram.base(), &ctx, game::address::game_sqrtf, -1.0f)));
}

using FormattedPrint = SystemLibrary;

TEST_F(FormattedPrint, conversions_read_32_bit_words_and_64_bit_pairs_from_even_slots) {
    rdram.write_string(0x80320000, "car");
    // The console passes a double as two words, high half first, so the case below splits these
    // bits by hand.
    const std::uint64_t half = std::bit_cast<std::uint64_t>(2.5);
    const struct {
        std::string format;
        std::vector<std::uint32_t> values;
        std::string expected;
    } cases[] = {
        {"plain", {}, "plain"},
        {"%d|%i", {0xFFFFFFFB, 7}, "-5|7"},
        {"%u %x %X %o", {0xFFFFFFFF, 0xBEEF, 0xBEEF, 8}, "4294967295 beef BEEF 10"},
        {"%04x|%-4d|%+d", {0x2A, 5, 3}, "002a|5   |+3"},
        {"%s:%5s:%-4s|", {0x80320000, 0x80320000, 0x80320000}, "car:  car:car |"},
        {"%c%c", {'o', 'k'}, "ok"},
        {"%*d", {5, 42}, "   42"},
        {"%ld %hd", {0xFFFFFFFF, 0x12}, "-1 18"},
        // a2 is an even slot: the 64-bit value takes a2:a3.
        {"%lld", {0xFFFFFFFF, 0xFFFFFFFE}, "-2"},
        // After one word, a 64-bit value skips to the next even slot (a3 is left unused).
        {"%d %lld", {1, 0x99, 0, 12}, "1 12"},
        {"%.2f", {static_cast<std::uint32_t>(half >> 32), static_cast<std::uint32_t>(half)}, "2.50"},
        {"100%%", {}, "100%"},
        {"%q", {}, "%q"},
        {"end%", {}, "end"},
    };
    for (const auto& c : cases) {
        rdram.write_string(0x80300000, c.format);
        // Destination and format take slots 0 and 1, so the values start at slot 2, an even one.
        // In the "%d %lld" case, 1 sits in slot 2, 0x99 in slot 3 is skipped, and slots 4 and 5
        // form 12.
        std::vector<std::uint32_t> args{0x80310000, 0x80300000};
        args.insert(args.end(), c.values.begin(), c.values.end());
        const std::uint32_t written = call_args(game_sprintf, args);
        EXPECT_EQ(rdram.read_string(0x80310000), c.expected) << c.format;
        // The returned count leaves out the terminating nul; for "end%" it is 3, as the lone
        // percent sign prints nothing.
        EXPECT_EQ(written, c.expected.size()) << c.format;
    }
}

}  // namespace
