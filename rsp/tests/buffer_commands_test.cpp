// Buffer, state and memory commands of the audio microcode.

#include <gtest/gtest.h>

#include "audio_task_fixture.h"

namespace {

using namespace rsp_test;
using testsupport::kseg0_base;

// Runs short command lists through the microcode and compares the variables, buffers and RDRAM
// they leave with values worked out by hand. DMEM is reset before each test but not between runs
// within one, so a later list can rely on buffers and segments set by an earlier one. Buffer
// offsets in the commands count from DMEM 0x5C0, which is why a command's 0x0040 is checked at
// 0x600. Many checks also look at the bytes just outside the expected range, filled beforehand or
// known to be zero, to catch a write that goes too far.
class BufferCommandsTest : public AudioTaskTest {
protected:
    // Neighbouring bytes differ by one, wrapping after 0xFF, so a copy that is shifted or starts
    // at the wrong place does not compare equal.
    std::vector<std::uint8_t> pattern(std::size_t count, std::uint8_t start) {
        std::vector<std::uint8_t> bytes(count);
        for (std::size_t i = 0; i < count; ++i) {
            bytes[i] = static_cast<std::uint8_t>(start + i);
        }
        return bytes;
    }
    void set_dmem_bytes(std::uint32_t address, const std::vector<std::uint8_t>& bytes) {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            set_dmem_byte(address + static_cast<std::uint32_t>(i), bytes[i]);
        }
    }
};

TEST_F(BufferCommandsTest, setbuff_sets_main_or_aux_buffers_and_stores_the_count_as_given) {
    // Marks both sets of variables, so that the check of 0x36A-0x36F can tell that the main form
    // leaves the auxiliary ones alone.
    fill_dmem(0x360, 0x10, 0x77);
    run({setbuff(0x0010, 0x0020, 0x0170)});
    EXPECT_EQ(dmem_half(0x360), 0x05D0);
    EXPECT_EQ(dmem_half(0x362), 0x05E0);
    // Unlike the two offsets, the count is stored without 0x5C0 added.
    EXPECT_EQ(dmem_half(0x364), 0x0170);
    EXPECT_EQ(dmem_bytes(0x36A, 6), std::vector<std::uint8_t>(6, 0x77));

    run({setbuff_aux(0x0100, 0xFA50, 0x0300)});
    // All three auxiliary values are offsets and get 0x5C0 added: 0x0100 gives 0x06C0, 0xFA50
    // gives 0x10010, cut to 0x0010, and 0x0300 gives 0x08C0.
    EXPECT_EQ(dmem_half(0x36A), 0x06C0);
    EXPECT_EQ(dmem_half(0x36C), 0x0010) << "offsets are added in 16 bits";
    EXPECT_EQ(dmem_half(0x36E), 0x08C0);
    EXPECT_EQ(dmem_half(0x364), 0x0170);
}

// One flag value and the halfwords it must change. Any address in the checked range that is not
// listed is expected to stay zero, so the list has to be complete.
struct SetvolCase {
    std::uint8_t flags;
    std::vector<std::pair<std::uint32_t, std::uint16_t>> halfwords;  // every variable it changes
};

class SetvolTest : public BufferCommandsTest, public testing::WithParamInterface<SetvolCase> {};

TEST_P(SetvolTest, routes_level_and_rate_by_the_flags) {
    const SetvolCase& c = GetParam();
    // Zeroes the 13 halfwords from 0x366 to 0x37E that the loop below reads, so that a nonzero
    // value can only come from the command.
    fill_dmem(0x366, 0x1A, 0);
    run({command(op_setvol, c.flags, 0x1234, 0x00056789)});
    for (std::uint32_t address = 0x366; address < 0x380; address += 2) {
        std::uint16_t expected = 0;
        for (const auto& [changed, value] : c.halfwords) {
            if (changed == address) {
                expected = value;
            }
        }
        EXPECT_EQ(dmem_half(address), expected) << std::hex << "flags 0x" << int{c.flags} << " at 0x" << address;
    }
}

// Without bit 0x08, bit 0x04 picks a lone level, and otherwise the 32-bit rate is stored as well,
// in halves 0x0005 and 0x6789. With bit 0x08 only the low half is stored beside the level, and
// 0x0E shows that the lower bits then make no difference.
INSTANTIATE_TEST_SUITE_P(Flags, SetvolTest,
                         testing::Values(SetvolCase{0x06, {{0x366, 0x1234}}}, SetvolCase{0x04, {{0x368, 0x1234}}},
                                         SetvolCase{0x02, {{0x370, 0x1234}, {0x372, 0x0005}, {0x374, 0x6789}}},
                                         SetvolCase{0x00, {{0x376, 0x1234}, {0x378, 0x0005}, {0x37A, 0x6789}}},
                                         SetvolCase{0x08, {{0x37C, 0x1234}, {0x37E, 0x6789}}},
                                         SetvolCase{0x0E, {{0x37C, 0x1234}, {0x37E, 0x6789}}}));

TEST_F(BufferCommandsTest, a_left_rate_overwrites_the_loop_address_it_shares_bytes_with) {
    run({command(op_setloop, 0, 0, 0x00123458), command(op_setvol, 0x02, 0x7FFF, 0xABCD0001)});
    // The level lands on the upper half of the loop address at 0x370 and the rate's high half on
    // the lower, so nothing of 0x00123458 remains.
    EXPECT_EQ(dmem_word(0x370), 0x7FFFABCDu);

    run({command(op_setloop, 0, 0, 0x00123458)});
    EXPECT_EQ(dmem_word(0x370), 0x00123458u);
}

TEST_F(BufferCommandsTest, segments_resolve_addresses_and_loads_and_saves_move_exact_bytes) {
    const auto source = pattern(64, 0x10);
    write_rdram_bytes(rdram, 0x240000, source);
    // Segment 6 based at 0x240000; the offset 0x0C is rounded down to 8 on the RDRAM side, and
    // the DMEM side is an odd address.
    run({command(op_segment, 0, 0, 0x06240000), setbuff(0x0101, 0x0101, 13),
         command(op_loadbuff, 0xFF, 0xFFFF, 0x0600000C)});
    // The top byte of the segment command's second word is the number and the rest the base; entry
    // 6 lies at 0x320 + 4 * 6 = 0x338.
    EXPECT_EQ(dmem_word(0x338), 0x00240000u);
    // 0x24000C rounds down to 0x240008, so the 13 bytes start at source byte 8, value 0x18.
    EXPECT_EQ(dmem_bytes(0x6C1, 13), std::vector<std::uint8_t>(source.begin() + 8, source.begin() + 21));
    EXPECT_EQ(dmem_byte(0x6C0), 0);
    EXPECT_EQ(dmem_byte(0x6CE), 0);

    write_rdram_bytes(rdram, 0x250000, std::vector<std::uint8_t>(32, 0x99));
    // Uses the segment and buffer settings of the first run: 0x240000 + 0x010003 rounds down to
    // 0x250000, and the 13 bytes come from DMEM 0x6C1. The 0x99 after them must survive.
    run({command(op_savebuff, 0, 0, 0x06010003)});
    EXPECT_EQ(rdram.read_bytes(kseg0_base + 0x250000, 14),
              (std::vector<std::uint8_t>{0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24,
                                         0x99}));
}

TEST_F(BufferCommandsTest, segment_numbers_above_15_read_their_base_past_the_table) {
    write_rdram_bytes(rdram, 0x2020, pattern(8, 0x40));
    // Segment 16's base is the word at 0x360, the in and out variables: here 0x0000 and 0x2000.
    run({setbuff(0xFA40, 0x1A40, 8), command(op_loadbuff, 0, 0, 0x10000020)});
    // 0x5C0 + 0xFA40 wraps to 0x0000 and 0x5C0 + 0x1A40 is 0x2000. Read as one word they form the
    // base 0x2000, and adding 0x20 reaches the pattern at 0x2020.
    EXPECT_EQ(dmem_word(0x360), 0x00002000u);
    EXPECT_EQ(dmem_bytes(0x000, 8), pattern(8, 0x40));
}

TEST_F(BufferCommandsTest, loads_and_saves_of_count_0_touch_no_rdram) {
    fill_dmem(0x5C0, 16, 0x55);
    // Addresses past the end of the test memory: any access would leave it.
    run({setbuff(0, 0, 0), command(op_loadbuff, 0, 0, 0x00FFFFF8), command(op_savebuff, 0, 0, 0x00FFFFF8),
         command(op_loadadpcm, 0, 0, 0x00FFFFF8)});
    EXPECT_EQ(dmem_bytes(0x5C0, 16), std::vector<std::uint8_t>(16, 0x55));
}

TEST_F(BufferCommandsTest, loadadpcm_loads_the_codebook_at_0x4C0) {
    write_rdram_bytes(rdram, 0x260000, pattern(40, 1));
    // 36 is no multiple of 8, and the source goes on for four more bytes, so a rounded-up length
    // would show at 0x4E4.
    run({command(op_loadadpcm, 0, 36, 0x00260000)});
    EXPECT_EQ(dmem_bytes(0x4C0, 36), pattern(36, 1));
    EXPECT_EQ(dmem_byte(0x4C0 + 36), 0);
}

TEST_F(BufferCommandsTest, clearbuff_and_dmemmove_work_in_whole_blocks_of_16) {
    fill_dmem(0x600, 0x60, 0xAA);
    // A count of 1 is rounded up to a whole block, 0x600-0x60F.
    run({command(op_clearbuff, 0, 0x0040, 1)});
    EXPECT_EQ(dmem_bytes(0x600, 16), std::vector<std::uint8_t>(16, 0));
    EXPECT_EQ(dmem_byte(0x610), 0xAA);
    run({command(op_clearbuff, 0, 0x0060, 0)});
    EXPECT_EQ(dmem_byte(0x620), 0xAA) << "a count of 0 clears nothing";

    set_dmem_bytes(0x700, pattern(48, 1));
    run({command(op_dmemmove, 0, 0x0140, 0x01800011)});  // 17 bytes: two blocks
    EXPECT_EQ(dmem_bytes(0x740, 32), pattern(32, 1));
    // The source holds a third block of pattern, so a copy that ran on would leave nonzero bytes
    // here.
    EXPECT_EQ(dmem_bytes(0x760, 16), std::vector<std::uint8_t>(16, 0));

    // Overlapping forward: each block reads what the one before it wrote.
    set_dmem_bytes(0x800, pattern(16, 0x30));
    // Copies 0x800 to 0x810, then 0x810 to 0x820. The second block carries the pattern only
    // because the first was written before it was read.
    run({command(op_dmemmove, 0, 0x0240, 0x02500020)});
    EXPECT_EQ(dmem_bytes(0x820, 16), pattern(16, 0x30));
}

TEST_F(BufferCommandsTest, offsets_past_0xFFF_wrap_to_the_start_of_dmem) {
    fill_dmem(0xFF8, 8, 0xAA);
    fill_dmem(0x000, 0x10, 0xBB);
    run({command(op_clearbuff, 0, 0x0A38, 16)});  // 0x5C0 + 0xA38 = 0xFF8
    // The one-command list set this length to 8. The clear starts four bytes above it and must not
    // round its start down to 0xFF0.
    EXPECT_EQ(dmem_word(0xFF4), 8u) << "the list length just below stays";
    EXPECT_EQ(dmem_bytes(0xFF8, 8), std::vector<std::uint8_t>(8, 0));
    EXPECT_EQ(dmem_bytes(0x000, 8), std::vector<std::uint8_t>(8, 0));
    EXPECT_EQ(dmem_byte(0x008), 0xBB);
}

TEST_F(BufferCommandsTest, interleave_writes_32_bytes_per_started_block_of_16) {
    std::vector<std::int16_t> left(16), right(16);
    for (int i = 0; i < 16; ++i) {
        left[i] = static_cast<std::int16_t>(0x1100 + i);
        right[i] = static_cast<std::int16_t>(-0x2200 - i);
    }
    set_dmem_samples(0x603, left);  // inputs at odd addresses
    set_dmem_samples(0x681, right);
    // 16 is exactly one block and 17 starts a second, so the output grows from 32 to 64 bytes.
    for (std::uint16_t count : {16, 17}) {
        // Cleared for each count, since the check after the last block relies on finding zero
        // there.
        fill_dmem(0x800, 0x60, 0);
        // The last word holds both input offsets: 0x5C0 + 0x43 = 0x603 for the left and 0x5C0 +
        // 0xC1 = 0x681 for the right.
        run({setbuff(0, 0x0240, count), command(op_interleave, 0, 0, 0x004300C1)});
        const std::size_t blocks = count == 16 ? 1 : 2;
        const std::vector<std::int16_t> out = dmem_samples(0x800, 24 * 2);
        // Each block takes eight samples from either side and writes them in turn, left first.
        for (std::size_t i = 0; i < 8 * blocks; ++i) {
            EXPECT_EQ(out[2 * i], left[i]) << count;
            EXPECT_EQ(out[2 * i + 1], right[i]) << count;
        }
        EXPECT_EQ(out[16 * blocks], 0) << "count " << count << " writes " << 32 * blocks << " bytes";
    }
}

}  // namespace
