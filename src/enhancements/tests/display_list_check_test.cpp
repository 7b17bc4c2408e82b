/*
 * Writes small display lists into emulated RDRAM, submits them as graphics tasks and checks
 * whether they pass or are emptied, and what the log says. A submission fills in the task record
 * and runs the check with the fixture's frame state, which the tests alter to play through builds
 * and overlay loads. Faults are seen in two places: the log line, and the list's first command,
 * which is replaced by an end command.
 */
#include "enhancements/display_list_check.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "log_capture.h"
#include "testsupport/rdram.h"

namespace {

constexpr std::uint32_t task = 0x80300000;
constexpr std::uint32_t list = 0x80200000;
constexpr std::uint32_t end_w0 = 0xB8000000;

class DisplayListCheck : public testsupport::RdramTest {
protected:
    // This frame number appears as f7 in the expected log lines.
    DisplayListCheck() { state.frame = 7; }

    void put(std::uint32_t at, std::initializer_list<std::uint32_t> words) {
        for (const std::uint32_t word : words) {
            rdram.write_u32(at, word);
            at += 4;
        }
    }
    void submit(std::uint32_t data) {
        rdram.write_u32(task, 1);
        rdram.write_u32(task + 0x30, data);
        check.check_display_list(rdram.base(), task, state);
    }
    // A list counts as emptied when its first command is a plain end, so whoever runs it does
    // nothing. A list that starts with an end anyway cannot be told apart from an emptied one.
    bool emptied(std::uint32_t at) const { return rdram.read_u32(at) == end_w0 && rdram.read_u32(at + 4) == 0; }

    LogCapture log;
    vantor::TaskFrameState state;
    vantor::DisplayListCheck check{{.stale_log = true}, log.file()};
};

TEST_F(DisplayListCheck, a_single_end_command_passes_with_one_command) {
    put(list, {end_w0, 0});
    submit(list);
    EXPECT_EQ(check.commands_walked(), 1u);
    EXPECT_EQ(check.errors(), 0u);
    EXPECT_EQ(log.take(), "");
}

TEST_F(DisplayListCheck, faulty_lists_are_reported_and_emptied) {
    const struct {
        const char* name;
        std::initializer_list<std::uint32_t> words;
        std::string line;
    } cases[] = {
        {"self call", {0x06000000, list}, "calls nested too deep at 0x80200000 (06000000 80200000) after 33 commands"},
        {"unknown",
         {0xE7000000, 0, 0x0C000000, 0},
         "unknown command at 0x80200008 (0C000000 00000000) after 2 commands"},
        {"wide colour image",
         {0xFF000800, 0x00100000},
         "colour image out of range at 0x80200000 (FF000800 00100000) after 1 commands"},
        {"texture past RDRAM",
         {0xFD000000, 0x00900000},
         "image outside RDRAM at 0x80200000 (FD000000 00900000) after 1 commands"},
        {"call past RDRAM",
         {0x06000000, 0x00FFFFF8},
         "call outside RDRAM at 0x80200000 (06000000 00FFFFF8) after 1 commands"},
        {"endless branch",
         {0x06010000, list},
         "display list never ends at 0x80200000 (00000000 00000000) after 400000 commands"},
        // Segment 3 points at the second half of the list, where an unknown command waits.
        {"segmented call",
         {0xBC000C06, 0x00200010, 0x06000000, 0x03000000, 0x20000000, 0},
         "unknown command at 0x80200010 (20000000 00000000) after 3 commands"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        put(list, c.words);
        submit(list);
        // The checker is shared by the cases, yet the command count in each line starts afresh
        // with its task.
        EXPECT_EQ(log.take(), "[gfxtask] f7 task 0x80200000: " + c.line + ": emptied\n");
        EXPECT_TRUE(emptied(list));
    }
}

TEST_F(DisplayListCheck, branches_take_no_return_entry) {
    // 32 nested calls fill the stack; the branch at the bottom then still goes through.
    constexpr std::uint32_t levels = 32;
    for (std::uint32_t k = 0; k < levels; ++k) {
        put(list + 16 * k, {0x06000000, list + 16 * (k + 1), end_w0, 0});
    }
    // A branch that took a return entry would be the 33rd here and fail as nested too deep. The
    // target is given without the 0x80 prefix and still resolves to 0x80250000.
    put(list + 16 * levels, {0x06010000, 0x00250000});
    put(0x80250000, {0x64000000, 0, end_w0, 0});
    submit(list);
    EXPECT_EQ(check.errors(), 0u) << log.take();
    // 32 calls on the way down, then the branch, the filler and its end, and 32 ends on the way
    // back: 67 commands.
    EXPECT_EQ(check.commands_walked(), 2 * levels + 3);
}

TEST_F(DisplayListCheck, a_list_ending_at_the_top_of_rdram_is_reported_and_a_data_pointer_past_it_never_written) {
    // The last 8 bytes of RDRAM hold a command that is no end, so the walk steps to 0x80800000 and
    // stops there.
    put(0x807FFFF8, {0xE7000000, 0});
    submit(0x807FFFF8);
    EXPECT_EQ(log.take(),
              "[gfxtask] f7 task 0x807FFFF8: display list outside RDRAM at 0x80800000 (00000000 00000000) "
              "after 1 commands: emptied\n");
    EXPECT_TRUE(emptied(0x807FFFF8));

    // Emptying takes 8 bytes. At 0x807FFFFC just 4 are left and 0x00FFFFF8 lies outside, so the
    // marker in the last word has to survive both.
    for (const std::uint32_t data : {0x807FFFFCu, 0x00FFFFF8u}) {
        put(0x807FFFF8, {0xE7000000, 0x12345678});
        submit(data);
        EXPECT_NE(log.take().find("display list outside RDRAM"), std::string::npos);
        EXPECT_EQ(rdram.read_u32(0x807FFFFC), 0x12345678u);
    }
}

TEST_F(DisplayListCheck, port_buffer_lists_run_once_per_build_and_never_across_an_overlay_load) {
    constexpr std::uint32_t buffer0 = 0x80410000;
    constexpr std::uint32_t buffer1 = 0x80428000;
    // Writes a valid list anew each time, because a refused one has been emptied; any refusal then
    // comes from the buffer's build record and not from its contents.
    const auto submit_built = [&](std::uint32_t at) {
        put(at, {0xE7000000, 0, end_w0, 0});
        submit(at);
        return !emptied(at);
    };
    // A record holds the frame it was built on, the overlay load count it was built under and a
    // flag that bars it from running.
    state.buffers[0] = {5, 2, false};
    state.buffers[1] = {6, 2, false};
    state.overlay_loads = 2;

    // A build from f5 may still run on f7. It is the second run of the same build that is refused.
    EXPECT_TRUE(submit_built(buffer0));
    EXPECT_FALSE(submit_built(buffer0));
    EXPECT_EQ(log.take(), "[gfxtask] task 0x80410000 stale (built on f5): emptied\n");
    EXPECT_TRUE(submit_built(buffer1));

    state.buffers[0].built_frame = 7;
    EXPECT_TRUE(submit_built(buffer0));

    // A new build frame would allow another run, but the record still carries load count 2 while
    // the state has moved to 3.
    state.buffers[0].built_frame = 9;
    state.overlay_loads = 3;
    EXPECT_FALSE(submit_built(buffer0));
    // Now the load count matches and the build is new, so the flag alone causes the refusal.
    state.buffers[0] = {10, 3, true};
    EXPECT_FALSE(submit_built(buffer0));
    state.buffers[0] = {11, 3, false};
    EXPECT_TRUE(submit_built(buffer0));
}

TEST_F(DisplayListCheck, other_tasks_and_records_outside_rdram_are_left_alone) {
    put(list, {0x0C000000, 0});
    rdram.write_u32(task, 2);
    rdram.write_u32(task + 0x30, list);
    check.check_display_list(rdram.base(), task, state);
    // The record starts inside RDRAM, but its list pointer at +0x30 would lie past the end.
    check.check_display_list(rdram.base(), 0x807FFFF0, state);
    EXPECT_EQ(check.tasks_checked(), 0u);
    EXPECT_FALSE(emptied(list));
}

}  // namespace
