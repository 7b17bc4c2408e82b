// The audio microcode's command loop: chunked fetching of the list, dispatch through the handler
// table, and the failure path.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "audio_task_fixture.h"

namespace {

using namespace rsp_test;

// The tests see which command ran last from the halfword at 0x364, where setbuff leaves its third
// argument, and read the fetched commands back from the buffer at 0x380.
class CommandLoopTest : public AudioTaskTest {};

TEST_F(CommandLoopTest, a_41_command_list_is_fetched_as_320_bytes_and_then_8) {
    std::vector<Command> list;
    // The counts differ from command to command, so a stale or misplaced slot in the buffer shows
    // by its value.
    for (std::uint16_t i = 1; i <= 41; ++i) {
        list.push_back(setbuff(0, 0, i));
    }
    list.push_back(setbuff(0, 0, 0xDEAD));  // beyond the list's length: never fetched
    write_list(list);

    // 41 commands are 328 bytes: 40 of them fill 0x380 to 0x4BF, and the last one needs a second
    // fetch.
    ASSERT_EQ(run_list_bytes(list_address, 41 * 8), 1);

    EXPECT_EQ(dmem_half(0x364), 41) << "the last command ran";
    EXPECT_EQ(dmem_word(0x384), list[40].w1) << "the second chunk starts again at 0x380";
    // Slot 1 still holds the first chunk's command. A second fetch longer than 8 bytes would have
    // put the 0xDEAD command there.
    EXPECT_EQ(dmem_word(0x38C), list[1].w1) << "and is 8 bytes long";
    EXPECT_EQ(dmem_word(0x4BC), list[39].w1);
}

TEST_F(CommandLoopTest, a_partial_last_command_runs_with_the_bytes_already_in_the_buffer) {
    // This is the second word of slot 1. The 12 bytes fetched cover slot 0 and the first word of
    // slot 1, so the count must come from this planted 0x0077 and not from the list's 0x5555.
    set_dmem_word(0x38C, 0x00010077);
    write_list({command(op_nop, 0, 0, 0), setbuff(0, 0, 0x5555)});
    ASSERT_EQ(run_list_bytes(list_address, 12), 1);
    EXPECT_EQ(dmem_half(0x364), 0x0077);
}

TEST_F(CommandLoopTest, an_empty_list_ends_at_once_without_reading_rdram) {
    // An address past the end of the test memory: any read would leave it.
    EXPECT_EQ(run_list_bytes(0x00FFFFF8, 0), 1);
    EXPECT_EQ(dmem_word(0x380), 0u);
}

struct DispatchCase {
    std::uint16_t table_entry;  // for opcode 3
    std::uint8_t opcode;
    bool runs_setbuff;
};

class DispatchTest : public AudioTaskTest, public testing::WithParamInterface<DispatchCase> {};

TEST_P(DispatchTest, picks_the_handler_by_the_low_12_bits_of_the_table_entry) {
    const DispatchCase c = GetParam();
    set_dmem_half(0x010 + 2 * 3, c.table_entry);
    // The first command leaves 0x0456, and the second replaces it with 0x0123 if its entry leads
    // to setbuff's handler. 0x12EC, 0x02EC and 0xF2EC share the low bits 0x2EC and do so; 0x0118
    // and 0xF118 do not. Opcode 0x83 goes through the same entry as 0x03.
    run({setbuff(0, 0, 0x0456), {std::uint32_t{c.opcode} << 24, 0x00000123}});
    EXPECT_EQ(dmem_half(0x364), c.runs_setbuff ? 0x0123 : 0x0456);
}

INSTANTIATE_TEST_SUITE_P(TableEntries, DispatchTest,
                         testing::Values(DispatchCase{0x12EC, 0x03, true}, DispatchCase{0x12EC, 0x83, true},
                                         DispatchCase{0x02EC, 0x03, true}, DispatchCase{0xF2EC, 0x83, true},
                                         DispatchCase{0x0118, 0x03, false}, DispatchCase{0xF118, 0x83, false}));

TEST_F(CommandLoopTest, a_table_entry_naming_no_handler_ends_the_task_with_the_register_dump) {
    const std::vector<Command> list = {setbuff(0, 0, 8), command(op_savebuff, 0, 0, 0x300000),
                                       command(op_envmixer, 0x09, 0, 0x00ABCDEF), setbuff(0, 0, 99)};
    write_list(list);
    vantor::OSTask task{};
    task.type = 2;
    task.data_ptr = list_address;
    task.data_size = 32;
    task.ucode_data = 0x200000;
    // The table is patched in a copy of the data image, which the task then loads from RDRAM at
    // 0x200000. The image is big-endian, so the high byte 0x10 goes first.
    std::vector<std::uint8_t> data = microcode_data();
    data[0x010 + 2 * 3] = 0x10;  // opcode 3's handler: 0x1000
    data[0x010 + 2 * 3 + 1] = 0x00;
    for (std::uint32_t i = 0; i < 8; ++i) {
        // Samples for the savebuff command, which runs before the failing one.
        data[buffers + i] = static_cast<std::uint8_t>(0xA0 + i);
    }
    write_rdram_bytes(rdram, 0x200000, data);
    vantor::rsp::set_callbacks({[](const vantor::OSTask*) -> vantor::rsp::Microcode* { return &rsp::n_aspMain; }});

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const bool succeeded = vantor::rsp::run_task(rdram.base(), &task);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    // The callbacks are global, so they are reset before the checks: a failing ASSERT returns from
    // the test at once.
    vantor::rsp::set_callbacks({});

    EXPECT_FALSE(succeeded);
    EXPECT_EQ(err, "RSP ucode 2 exited unexpectedly. exit_reason: 3\n");
    const std::string prefix = "Unhandled jump target 0x1000 in microcode n_aspMain, coming from [rsp/n_aspMain:";
    ASSERT_EQ(out.substr(0, prefix.size()), prefix) << out;
    const std::size_t line_end = out.find("]\n", prefix.size());
    // Without the closing bracket the substrings below would be cut at meaningless positions.
    ASSERT_NE(line_end, std::string::npos) << out;
    const std::string line = out.substr(prefix.size(), line_end - prefix.size());
    EXPECT_FALSE(line.empty());
    EXPECT_EQ(line.find_first_not_of("0123456789"), std::string::npos) << "a source line number: " << line;
    char dump[1024];
    // The third command has been read but not carried out: r26 and r25 hold its two words, and r28
    // and r29 stand 24 bytes into the list and the command buffer (0x380 + 24 = 0x398).
    std::snprintf(dump, sizeof dump,
                  "Register dump: r0  = 00000000 r1  = 00000000 r2  = 00000000 r3  = 00000000 r4  = 00000000 "
                  "r5  = 00000000 r6  = 00000000 r7  = 00000000\n"
                  "               r8  = 00000000 r9  = 00000000 r10 = 00000000 r11 = 00000000 r12 = 00000000 "
                  "r13 = 00000000 r14 = 00000000 r15 = 00000000\n"
                  "               r16 = 00000000 r17 = 00000000 r18 = 00000000 r19 = 00000000 r20 = 00000000 "
                  "r21 = 00000000 r22 = 00000000 r23 = 00000F90\n"
                  "               r24 = 00000360 r25 = %08X r26 = %08X r27 = 00000008 r28 = %08X r29 = 00000398 "
                  "r30 = 00000008 r31 = 00001280\n",
                  list[2].w1, list[2].w0, list_address + 24);
    EXPECT_EQ(out.substr(line_end + 2), dump);

    EXPECT_EQ(dmem_half(0x364), 8) << "the commands after the failure do not run";
    EXPECT_EQ(rdram.read_u8(testsupport::kseg0_base + 0x300000), 0xA0) << "samples already saved stay saved";
    EXPECT_EQ(rdram.read_u8(testsupport::kseg0_base + 0x300007), 0xA7);
}

}  // namespace
