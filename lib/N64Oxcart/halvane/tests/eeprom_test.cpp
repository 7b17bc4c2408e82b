// The EEPROM calls over the save buffer.

#include "halvane/eeprom.h"

#include <gtest/gtest.h>

#include "testsupport/rdram.h"
#include "testsupport/temp_dir.h"
#include "vantor/app_folder.h"
#include "vantor/runtime.h"
#include "vantor/save.h"

namespace {

constexpr std::uint32_t data_address = 0x80100000;

class EepromTest : public testsupport::RdramTest {
protected:
    void SetUp() override {
        vantor::set_app_folder(folder.path());
        vantor::init_saving(rdram.base(), 1, "eeprom.game");
        vantor::reset_register_context(ctx);
    }
    void TearDown() override { stop_saving(); }
    // The save thread ends once the flag is set and is joined before the flag is cleared again, so
    // that the next test's thread does not start with it set. A test may call this itself, and
    // TearDown then runs it a second time.
    void stop_saving() {
        vantor::exit_flag = true;
        vantor::join_save_thread();
        vantor::exit_flag = false;
    }

    std::int64_t call(vantor::GameFunction* function, std::uint32_t block, std::uint32_t address,
                      std::uint32_t count = 0) {
        // Neither 0 nor -1, so a function that leaves r2 alone fails the check. The result is
        // returned in 64 bits, which means an error must be sign-extended to compare equal to -1.
        ctx.r2 = 77;
        ctx.r4 = 0;
        ctx.r5 = block;
        ctx.r6 = static_cast<std::int32_t>(address);
        ctx.r7 = static_cast<std::int32_t>(count);
        function(rdram.base(), &ctx);
        return ctx.r2;
    }

    testsupport::TempDir folder;
    vantor::RegisterContext ctx;
};

TEST_F(EepromTest, a_long_write_is_read_back_block_by_block) {
    rdram.write_bytes(data_address, "0123456789abcdef", 16);
    // Blocks are 8 bytes, so 16 bytes from block 3 fill blocks 3 and 4, and block 4 reads back the
    // second half.
    EXPECT_EQ(call(osEepromLongWrite_vantor, 3, data_address, 16), 0);
    EXPECT_EQ(call(osEepromRead_vantor, 4, data_address + 0x100), 0);
    EXPECT_EQ(rdram.read_string(data_address + 0x100).substr(0, 8), "89abcdef");

    EXPECT_EQ(call(osEepromLongRead_vantor, 3, data_address + 0x200, 16), 0);
    EXPECT_EQ(rdram.read_bytes(data_address + 0x200, 16), rdram.read_bytes(data_address, 16));
}

TEST_F(EepromTest, only_the_low_8_bits_of_the_block_count) {
    rdram.write_bytes(data_address, "block 5!", 8);
    // 0x105 keeps its low byte, 5, and block 5 starts at byte 5 * 8 = 40.
    EXPECT_EQ(call(osEepromWrite_vantor, 0x105, data_address), 0);
    EXPECT_EQ(call(osEepromLongRead_vantor, 0, data_address + 0x100, 512), 0);
    EXPECT_EQ(rdram.read_string(data_address + 0x100 + 40).substr(0, 8), "block 5!");

    // Joining the save thread first makes sure the file is complete before it is read.
    stop_saving();
    const std::string file = testsupport::read_file(folder / "saves" / "eeprom.game.bin");
    ASSERT_EQ(file.size(), 512u);
    EXPECT_EQ(file.substr(40, 8), "block 5!");
}

TEST_F(EepromTest, transfers_outside_the_save_memory_are_range_errors) {
    struct Case {
        vantor::GameFunction* function;
        std::uint32_t block, count;
        std::int64_t result;
    };
    // The memory ends at 64 * 8 = 512 bytes. From block 62, byte 496, a count of 16 reaches
    // exactly 512 and 17 goes past it. An empty transfer at block 64 is accepted, while a
    // single-block call there is not.
    for (const Case c : {Case{osEepromWrite_vantor, 63, 0, 0}, Case{osEepromRead_vantor, 64, 0, -1},
                         Case{osEepromWrite_vantor, 255, 0, -1}, Case{osEepromLongRead_vantor, 62, 16, 0},
                         Case{osEepromLongRead_vantor, 62, 17, -1}, Case{osEepromLongWrite_vantor, 1, 0xFFFFFFFF, -1},
                         Case{osEepromLongRead_vantor, 64, 0, 0}, Case{osEepromLongRead_vantor, 0, 0, 0}}) {
        EXPECT_EQ(call(c.function, c.block, data_address + 0x100, c.count), c.result) << c.block << " " << c.count;
    }

    rdram.write_bytes(data_address + 0x100, "untouchd", 8);
    // Block 60 starts at 480, so 40 bytes would end at 520. The first 32 would fit, yet the call
    // copies nothing.
    EXPECT_EQ(call(osEepromLongRead_vantor, 60, data_address + 0x100, 40), -1);
    EXPECT_EQ(rdram.read_string(data_address + 0x100).substr(0, 8), "untouchd");
}

}  // namespace
