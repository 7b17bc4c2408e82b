// The RSP runner: data memory, lookup tables and the loading of a task.

#include <gtest/gtest.h>

#include <cstring>

#include "audio_task_fixture.h"
#include "testsupport/rdram.h"
#include "vantor/rsp.h"

namespace {

using namespace rsp_test;
using testsupport::kseg0_base;

// The expected reciprocals equal 2^26 / (512 + i) without its top bit: entry 1 is 0x1FF00 and
// entry 511 is 0x10040. Entry 0 would give 0x20000, whose low half is zero, and holds 0xFFFF
// instead.
TEST(RspTables, match_their_formulas_at_first_and_last_entries) {
    vantor::rsp::init();
    const auto& reciprocal = vantor::rsp::reciprocal_table();
    const auto& inverse_sqrt = vantor::rsp::inverse_sqrt_table();
    EXPECT_EQ(reciprocal[0], 0xFFFF);
    EXPECT_EQ(reciprocal[1], 0xFF00);
    EXPECT_EQ(reciprocal[511], 0x0040);
    EXPECT_EQ(inverse_sqrt[0], 0x6A09);
    EXPECT_EQ(inverse_sqrt[1], 0xFFFF);
    EXPECT_EQ(inverse_sqrt[2], 0x6955);
    EXPECT_EQ(inverse_sqrt[511], 0x6A64);
}

TEST(RspDataMemory, keeps_the_byte_rule_and_wraps_at_4096) {
    // The wrapped read below also takes in bytes that no write touches, so they have to be zero.
    std::memset(vantor::rsp::dmem, 0, sizeof vantor::rsp::dmem);
    vantor::rsp::dmem_write_u32(0x100, 0x11223344);
    EXPECT_EQ(dmem_byte(0x100), 0x11);
    EXPECT_EQ(dmem_byte(0x103), 0x44);
    EXPECT_EQ(vantor::rsp::dmem_read_u16(0x102), 0x3344);

    vantor::rsp::dmem_write_u16(0xFFF, 0xABCD);  // straddles the end of memory
    EXPECT_EQ(dmem_byte(0xFFF), 0xAB);
    EXPECT_EQ(dmem_byte(0x000), 0xCD);
    // Reads 00 at 0xFFE, AB at 0xFFF, then CD and 00 at 0x000 and 0x001.
    EXPECT_EQ(vantor::rsp::dmem_read_u32(0xFFE), 0x00ABCD00u);

    // Only the low 12 address bits count: 0x1105 lands at 0x105, and 0x2107 reads its third byte.
    vantor::rsp::dmem_write_u32(0x1105, 0xCAFEF00D);  // past 0xFFF and unaligned
    EXPECT_EQ(dmem_word(0x105), 0xCAFEF00Du);
    EXPECT_EQ(vantor::rsp::dmem_read_u8(0x2107), 0xF0);
}

// Runs `run_task` against a fake microcode that records the address it gets and returns a chosen
// exit reason. The members are static because the callbacks are plain functions without an object.
class RspRunnerTest : public testsupport::RdramTest {
protected:
    static inline std::uint32_t seen_ucode_address = 0;
    // With 1 the runner reports success; the last test sets -4 to make it fail.
    static inline std::int32_t exit_reason = 1;

    static std::int32_t fake_microcode(std::uint8_t*, std::uint32_t ucode_address) {
        seen_ucode_address = ucode_address;
        return exit_reason;
    }
    static vantor::rsp::Microcode* choose_fake(const vantor::OSTask* task) {
        return task->type == 2 ? &fake_microcode : nullptr;
    }

    // Static members and DMEM outlive a test, so each starts from known values. The 0xEE fill
    // shows which bytes the runner left alone.
    void SetUp() override {
        vantor::rsp::set_callbacks({&choose_fake});
        exit_reason = 1;
        seen_ucode_address = 0;
        std::memset(vantor::rsp::dmem, 0xEE, sizeof vantor::rsp::dmem);
    }
    // The callbacks are shared by the whole process, so the fake must not stay registered for
    // later tests.
    void TearDown() override { vantor::rsp::set_callbacks({}); }

    static vantor::OSTask audio_task(std::uint32_t ucode_data) {
        vantor::OSTask task{};
        task.type = 2;
        task.ucode = 0x00123450;
        task.ucode_data = ucode_data;
        task.data_ptr = 0x00200000;
        task.data_size = 0x40;
        return task;
    }
};

TEST_F(RspRunnerTest, loads_task_and_data_from_the_address_rounded_down_to_8) {
    std::vector<std::uint8_t> data(0xF88);
    for (std::size_t i = 0; i < data.size(); ++i) {
        // Neighbouring bytes differ and the pattern repeats only every 256, so data loaded from
        // 0x30005 or 0x30008 instead of 0x30000 would not match.
        data[i] = static_cast<std::uint8_t>(i * 7 + 1);
    }
    write_rdram_bytes(rdram, 0x30000, data);
    const vantor::OSTask task = audio_task(0x30005);

    ASSERT_TRUE(vantor::rsp::run_task(rdram.base(), &task));

    EXPECT_EQ(seen_ucode_address, 0x00123450u);
    EXPECT_EQ(dmem_bytes(0x000, 0xF80), std::vector<std::uint8_t>(data.begin(), data.begin() + 0xF80));
    EXPECT_EQ(dmem_bytes(0xF80, 0x40), std::vector<std::uint8_t>(0x40, 0xEE)) << "0xF80-0xFBF keep their bytes";
    // The task header is copied to 0xFC0, with its type first, ucode_data at +0x18, and the list's
    // address and size at +0x30 and +0x34.
    EXPECT_EQ(dmem_word(0xFC0), 2u);
    // Rounding applies to the load alone; the header keeps the address as given.
    EXPECT_EQ(dmem_word(0xFC0 + 0x18), 0x30005u);
    EXPECT_EQ(dmem_word(0xFF0), 0x00200000u);
    EXPECT_EQ(dmem_word(0xFF4), 0x40u);
}

// Covers both ways of having no microcode: a callback that returns null for type 7, and no
// callback at all. Both give the same message.
TEST_F(RspRunnerTest, reports_a_task_without_microcode) {
    vantor::OSTask task = audio_task(0);
    task.type = 7;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(vantor::rsp::run_task(rdram.base(), &task));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "No registered RSP ucode for 7 (returned `nullptr`)\n");

    vantor::rsp::set_callbacks({});
    task.type = 2;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(vantor::rsp::run_task(rdram.base(), &task));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "No registered RSP ucode for 2 (returned `nullptr`)\n");
}

TEST_F(RspRunnerTest, reports_an_abnormal_exit_reason) {
    exit_reason = -4;
    const vantor::OSTask task = audio_task(0);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(vantor::rsp::run_task(rdram.base(), &task));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "RSP ucode 2 exited unexpectedly. exit_reason: -4\n");
}

}  // namespace
