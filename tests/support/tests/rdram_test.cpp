/*
 * Pins down how emulated big-endian memory is laid out on a little-endian host. Words are kept in
 * host order, so narrower accesses must change the low address bits to reach the right bytes. The
 * tests write through one width and read through another, or look straight at the base pointer,
 * which catches errors that a matching read and write would hide.
 */
#include "testsupport/rdram.h"

namespace testsupport {
namespace {

using RdramRule = RdramTest;

TEST_F(RdramRule, a_byte_lives_at_its_address_xor_3) {
    rdram.write_u8(0x80000000, 0xAB);
    // Offset 0 xor 3 is 3; offset 1 would land at 2.
    EXPECT_EQ(rdram.base()[3], 0xAB);
    EXPECT_EQ(rdram.byte_offset(0x80000000), 3u);
    EXPECT_EQ(rdram.read_u8(0x80000000), 0xAB);
}

TEST_F(RdramRule, a_halfword_lives_at_its_address_xor_2) {
    rdram.write_u16(0x80000002, 0x1234);
    std::uint16_t host;
    // Offset 2 xor 2 is 0, so the halfword is copied from the very start.
    std::memcpy(&host, rdram.base() + 0, sizeof host);
    EXPECT_EQ(host, 0x1234);
    EXPECT_EQ(rdram.read_u16(0x80000002), 0x1234);
}

TEST_F(RdramRule, a_word_is_stored_in_host_order_and_its_bytes_read_big_endian) {
    rdram.write_u32(0x80000100, 0x11223344);
    // The host bytes are 44 33 22 11, and the xor finds 0x11 first.
    EXPECT_EQ(rdram.read_bytes(0x80000100, 4), (std::vector<std::uint8_t>{0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(rdram.read_u16(0x80000100), 0x1122);
    EXPECT_EQ(rdram.read_u16(0x80000102), 0x3344);
}

TEST_F(RdramRule, a_double_is_two_words_high_word_first) {
    rdram.write_f64(0x80000010, 1.0);
    // 1.0 is 0x3FF0000000000000; a plain 8-byte copy would put the low word first.
    EXPECT_EQ(rdram.read_u32(0x80000010), 0x3FF00000u);
    EXPECT_EQ(rdram.read_u32(0x80000014), 0u);
    EXPECT_EQ(rdram.read_f64(0x80000010), 1.0);
}

TEST_F(RdramRule, strings_read_back_in_game_byte_order) {
    // The odd start makes the text cross word boundaries, so each character needs its own address
    // change.
    rdram.write_string(0x80000201, "Velorix");
    EXPECT_EQ(rdram.read_string(0x80000201), "Velorix");
    EXPECT_EQ(rdram.read_u8(0x80000201), 'V');
}

TEST_F(RdramRule, signed_reads_sign_extend) {
    rdram.write_u8(0x80000300, 0xFF);
    rdram.write_u16(0x80000304, 0x8000);
    EXPECT_EQ(rdram.read_s8(0x80000300), -1);
    EXPECT_EQ(rdram.read_s16(0x80000304), -32768);
}

TEST_F(RdramRule, accesses_outside_the_memory_throw) {
    EXPECT_THROW(rdram.read_u32(0x7FFFFFFC), std::out_of_range);
    // Starts 2 bytes before the end, so only half of the word lies inside.
    EXPECT_THROW(rdram.read_u32(0x80000000 + static_cast<std::uint32_t>(rdram.size()) - 2), std::out_of_range);
    EXPECT_THROW(rdram.write_u8(0x80000000 + static_cast<std::uint32_t>(rdram.size()), 0), std::out_of_range);
    // The last whole word is still allowed.
    EXPECT_NO_THROW(rdram.read_u32(0x80000000 + static_cast<std::uint32_t>(rdram.size()) - 4));
}

}  // namespace
}  // namespace testsupport
