// Cartridge DMA from the ROM image and to and from the SRAM save memory.

#include "vantor/pi.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "halvane/message_queues.h"
#include "storage_fixture.h"

namespace {

// The queue's message slots begin 0x20 bytes after the queue itself; the stack lies well above
// both, so the arguments written there overlap neither.
constexpr std::uint32_t queue_address = 0x80010000;
constexpr std::uint32_t slots_address = 0x80010020;
constexpr std::uint32_t stack_pointer = 0x80020000;

class PiDmaTest : public storage_test::SavingTest {
protected:
    void SetUp() override {
        rom.resize(0x2000);
        // Multiplying by an odd number makes the bytes in any run of 256 differ from each other,
        // so a read that is off by one shows up.
        for (std::size_t i = 0; i < rom.size(); ++i) {
            rom[i] = static_cast<std::uint8_t>(i * 13 + 5);
        }
        vantor::set_rom_image(rom);
        halvane::GameMessageQueue{rdram.base(), queue_address}.initialize(slots_address, 4);
    }
    void TearDown() override {
        SavingTest::TearDown();
        // Takes the image away again so that later tests don't read this fixture's bytes.
        vantor::set_rom_image({});
    }

    // Completion messages that have reached the game's queue.
    std::int32_t delivered() {
        // A finished DMA posts its message from outside the game, and it reaches the queue when
        // drained. Nothing here receives messages, so the count adds up over a test.
        halvane::drain_external_messages(rdram.base());
        return halvane::GameMessageQueue{rdram.base(), queue_address}.valid_count();
    }

    std::vector<std::uint8_t> rom;
};

TEST_F(PiDmaTest, rom_bytes_land_under_the_byte_rule) {
    constexpr std::uint32_t ram = 0x80100000;
    vantor::do_dma(rdram.base(), queue_address, ram, vantor::pi_rom_base + 0x101, 5, 0);

    const std::size_t h = ram - vantor::kseg0_base;
    const std::uint8_t* host = rdram.base();
    // Each 32-bit word is stored with its bytes reversed, so the byte at console offset n is at
    // host offset n ^ 3: offset 0 is at 3, and the fifth byte, offset 4, at 7.
    EXPECT_EQ(host[h + 3], rom[0x101]);
    EXPECT_EQ(host[h + 2], rom[0x102]);
    EXPECT_EQ(host[h + 1], rom[0x103]);
    EXPECT_EQ(host[h + 0], rom[0x104]);
    EXPECT_EQ(host[h + 7], rom[0x105]);
    EXPECT_EQ(host[h + 6], 0) << "nothing past the length";
    EXPECT_EQ(delivered(), 1);
    EXPECT_EQ(rdram.read_u32(slots_address), 0u);
}

TEST_F(PiDmaTest, unaligned_reads_and_reads_past_the_image_end) {
    // The range ends at 0x2010, 0x10 bytes past the 0x2000-byte image, and starts at an odd RAM
    // address. The first half must be image bytes, the rest zeros.
    vantor::do_rom_read(rdram.base(), 0x80100003, vantor::pi_rom_base + 0x1FF0, 0x20);
    const std::vector<std::uint8_t> got = rdram.read_bytes(0x80100003, 0x20);
    EXPECT_EQ(std::vector<std::uint8_t>(got.begin(), got.begin() + 0x10),
              std::vector<std::uint8_t>(rom.begin() + 0x1FF0, rom.end()));
    EXPECT_EQ(std::vector<std::uint8_t>(got.begin() + 0x10, got.end()), std::vector<std::uint8_t>(0x10, 0));
    EXPECT_EQ(delivered(), 0) << "a plain ROM read posts nothing";
}

TEST_F(PiDmaTest, dma_start_forces_the_rom_region_and_reads_its_arguments_from_the_stack) {
    vantor::RegisterContext ctx;
    vantor::reset_register_context(ctx);
    ctx.r6 = 0;
    // The ROM offset has no region bits, yet the copy must come from offset 0x1000 of the
    // cartridge.
    ctx.r7 = 0x00001000;
    ctx.r29 = static_cast<std::int32_t>(stack_pointer);
    // A value other than 0 shows that the call writes its result.
    ctx.r2 = 77;
    // In the MIPS calling convention used here, the first four arguments travel in r4 to r7 and
    // the fifth starts at stack + 0x10: RAM address, length, then queue.
    rdram.write_u32(stack_pointer + 0x10, 0x80100000);
    rdram.write_u32(stack_pointer + 0x14, 8);
    rdram.write_u32(stack_pointer + 0x18, queue_address);

    osPiDmaStart_vantor(rdram.base(), &ctx);

    EXPECT_EQ(ctx.r2, 0);
    EXPECT_EQ(rdram.read_bytes(0x80100000, 8), std::vector<std::uint8_t>(rom.begin() + 0x1000, rom.begin() + 0x1008));
    EXPECT_EQ(delivered(), 1);
}

TEST_F(PiDmaTest, unknown_regions_warn_and_post_nothing) {
    struct Case {
        std::uint32_t direction;
        const char* text;
    };
    for (const Case c : {Case{0, "[WARN] PI DMA read from unknown region, phys address 0x04000000\n"},
                         Case{1, "[WARN] PI DMA write to unknown region, phys address 0x04000000\n"}}) {
        testing::internal::CaptureStderr();
        vantor::do_dma(rdram.base(), queue_address, 0x80100000, 0x04000000, 4, c.direction);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.text);
    }
    EXPECT_EQ(delivered(), 0);
    // The console maps cartridge ROM at 0x10000000. Writing there throws, while an unknown region
    // just warns.
    EXPECT_THROW(vantor::do_dma(rdram.base(), queue_address, 0x80100000, 0x10000000, 4, 1), std::runtime_error);
}

TEST_F(PiDmaTest, sram_round_trip_goes_through_the_save_buffer) {
    start_saving(3);
    rdram.write_bytes(0x80100000, "sram data", 9);
    // The nine bytes end at 0x7FF9, inside the 0x8000 bytes of save memory. Reading them back to
    // an odd address also tests an unaligned store.
    vantor::do_dma(rdram.base(), queue_address, 0x80100000, vantor::pi_sram_base + 0x7FF0, 9, 1);
    vantor::do_dma(rdram.base(), queue_address, 0x80200001, vantor::pi_sram_base + 0x7FF0, 9, 0);
    EXPECT_EQ(rdram.read_string(0x80200001).substr(0, 9), "sram data");
    EXPECT_EQ(delivered(), 2);

    testing::internal::CaptureStderr();
    // From 0x7FF8, nine bytes would end at 0x8001, one past the save memory. The whole write is
    // refused and no completion is posted.
    vantor::do_dma(rdram.base(), queue_address, 0x80100000, vantor::pi_sram_base + 0x7FF8, 9, 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[WARN] PI DMA write beyond the save memory, phys address 0x08007FF8\n");
    EXPECT_EQ(delivered(), 2);
    stop_saving();
    // The file must still end this text with "a" at 0x7FF8; a partial write by the refused DMA
    // would have put "s" there.
    EXPECT_EQ(testsupport::read_file(save_file()).substr(0x7FF0, 9), "sram data");
}

TEST(CartridgeInit, fills_the_handle_and_returns_its_address) {
    testsupport::Rdram memory{9u << 20};  // the handle lies just past the first 8 MiB
    vantor::RegisterContext ctx;
    vantor::reset_register_context(ctx);
    // With all bits set beforehand, the checks show which bytes the call clears: the one at +4 and
    // the one at +9, with their neighbours left alone.
    memory.write_u32(vantor::cart_handle_address + 4, 0xFFFFFFFF);
    memory.write_u32(vantor::cart_handle_address + 8, 0xFFFFFFFF);
    osCartRomInit_vantor(memory.base(), &ctx);
    EXPECT_EQ(ctx.r2, std::int64_t{-0x7F800000});  // 0x80800000 sign-extended
    EXPECT_EQ(memory.read_u32(vantor::cart_handle_address + 4), 0x00FFFFFFu);
    EXPECT_EQ(memory.read_u32(vantor::cart_handle_address + 8), 0xFF00FFFFu);
    // This is the cartridge's 0x10000000 seen through the console's uncached KSEG1 segment.
    EXPECT_EQ(memory.read_u32(vantor::cart_handle_address + 0xC), 0xB0000000u);
}

}  // namespace
