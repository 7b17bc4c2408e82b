/*
 * Checks a bounds-checked view of a block of memory, where bytes and halfwords are reached by
 * flipping low address bits. Reads outside give zero and writes outside are dropped, with guard
 * bytes on both sides to show stray writes. The last test swaps the process-wide port values for a
 * fake and back.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "enhancements/renderer_shared_state.h"
#include "testsupport/display_list_harness.h"
#include "zorv/port_values.h"
#include "zorv/rdram.h"

namespace Zorv {
namespace {

// A 16-byte memory inside a larger buffer, so that a stray access would land on the guards.
struct GuardedMemory {
    // Bytes 0 to 15 and 32 to 47 are guards of 0xEE; the view covers the 16 between, where byte i
    // holds i.
    std::array<uint8_t, 48> buffer = {};
    RDRAM rdram{buffer.data() + 16, 16};

    bool guardsUntouched() const {
        for (size_t i = 0; i < 16; i++) {
            if (buffer[i] != 0xEE || buffer[32 + i] != 0xEE) return false;
        }
        return true;
    }

    GuardedMemory() {
        buffer.fill(0xEE);
        for (uint8_t i = 0; i < 16; i++) buffer[16 + i] = i;
    }
};

TEST(RDRAM, reads_follow_the_addressing_rule_and_give_zeros_outside) {
    GuardedMemory memory;
    const RDRAM& rdram = memory.rdram;
    EXPECT_EQ(rdram.readWord(4), 0x07060504u);
    EXPECT_EQ(rdram.readHalf(0), 0x0302u);  // the halfword at XOR 2
    EXPECT_EQ(rdram.readByte(1), 0x02u);    // the byte at XOR 3
    EXPECT_EQ(rdram.readWord(12), 0x0F0E0D0Cu);
    EXPECT_EQ(rdram.readWord(13), 0u);  // would run one byte past the end
    EXPECT_EQ(rdram.readWord(0xFFFFFFFF), 0u);
    // 16 ^ 3 is 19, which the XOR turns back into 16, the first byte past the end: the bound
    // applies to the flipped address.
    EXPECT_EQ(rdram.readByte(16 ^ 3), 0u);
}

TEST(RDRAM, writes_outside_are_dropped) {
    GuardedMemory memory;
    memory.rdram.writeWord(12, 0x11223344);
    memory.rdram.writeWord(13, 0x55667788);
    // This address plus 4 wraps round to 2, which a check on the sum alone would let through.
    memory.rdram.writeWord(~uint64_t{0} - 1, 1);
    EXPECT_EQ(memory.rdram.readWord(12), 0x11223344u);
    EXPECT_TRUE(memory.guardsUntouched());
}

TEST(RDRAM, byte_ranges_are_clipped_at_the_end_and_copies_filled_with_zeros) {
    GuardedMemory memory;
    EXPECT_EQ(memory.rdram.bytes(10, 4).size(), 4u);
    EXPECT_EQ(memory.rdram.bytes(10, 100).size(), 6u);
    EXPECT_TRUE(memory.rdram.bytes(16, 1).empty());
    // Cut to 32 bits, this address would be 0 and look valid.
    EXPECT_TRUE(memory.rdram.bytes(uint64_t{1} << 40, 8).empty());

    // The 0xAA fill shows that the tail is written with zeros, not left as it was.
    std::vector<uint8_t> copy(8, 0xAA);
    memory.rdram.copy(12, copy.data(), copy.size());
    EXPECT_EQ(copy, (std::vector<uint8_t>{12, 13, 14, 15, 0, 0, 0, 0}));
    EXPECT_TRUE(RDRAM().bytes(0, 8).empty());
}

// The port's values as its hooks set them; a test's own when one is bound.
TEST(PortValues, the_process_reads_the_port_unless_other_values_are_bound) {
    vantor::set_view_flag(true);
    vantor::set_draw_distance_factor(2.5f);
    EXPECT_TRUE(port().get_view_flag());
    EXPECT_EQ(port().get_draw_distance_factor(), 2.5f);
    port().publish_draw_distance_values(-1.5f, -20.0f);
    std::array<float, 5> view{};
    port().get_view_values(view);
    EXPECT_EQ(view[1], -1.5f);

    {
        testsupport::FakePort fake;
        fake.blendAmount = 0.0f;
        // Declared after fake, so it is destroyed first and port() is back on the real values
        // before fake goes.
        const testsupport::PortBinding binding(fake);
        EXPECT_EQ(&port(), &fake);
        EXPECT_FALSE(port().get_view_flag());
        EXPECT_EQ(port().get_blend_amount(), 0.0f);
    }
    EXPECT_TRUE(port().get_view_flag());
    // These values belong to the process, so they are set back for the tests that follow.
    vantor::set_view_flag(false);
    vantor::set_draw_distance_factor(1.0f);
}

}  // namespace
}  // namespace Zorv
