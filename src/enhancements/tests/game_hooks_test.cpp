/*
 * Drives the hooks that run on ROM reads, task starts, buffer swaps and save requests, and checks
 * their effects through the function lookup and the captured log. The overlay tests replay ROM
 * reads and then call functions by address to see which are registered. The task tests lay out one
 * task record in simulated RDRAM and compare log lines for each log mode. Call counts and the time
 * passed in decide what is printed, so the order and number of calls in a test matter.
 */
#include "enhancements/game_hooks.h"

#include <gtest/gtest.h>

#include <array>

#include "log_capture.h"
#include "testsupport/rdram.h"
#include "vantor/overlays.h"
#include "vantor/register_context.h"

namespace {

using vantor::GameHooks;
using vantor::GameHookSwitches;

// In nanoseconds, the unit of the time passed to task_log.
constexpr std::int64_t second = 1'000'000'000;

// Each Tag makes a separate function that leaves its number in r2, so the result of a call tells
// which function an address led to.
template <std::int64_t Tag>
void tagged(std::uint8_t*, vantor::RegisterContext* ctx) {
    ctx->r2 = Tag;
}

// Runs the function registered at the address and returns its tag. Null memory is fine here
// because the tagged functions ignore it. An address with no function ends the process.
std::int64_t tag_at(std::uint32_t address) {
    vantor::RegisterContext ctx{};
    vantor::get_function(address)(nullptr, &ctx);
    return ctx.r2;
}

// The game's main code section and its front-end overlay, with a function at each end.
class FrontendOverlay : public ::testing::Test {
protected:
    // Only the main section is loaded here. The overlay is merely known from the table, so its
    // functions can be found only after a hook has registered them.
    void SetUp() override {
        vantor::overlays::register_section_table(sections.data(), sections.size(), 2, &overlay_index, 1);
        vantor::overlays::init_overlays();
        vantor::overlays::load_overlays(0x1000, 0x80000400, 0x5C5D0);
    }

    std::array<vantor::TranslatedFunction, 1> main_funcs{{{tagged<1>, 0, 0x40}}};
    // The second function sits in the overlay's last four bytes, so finding it shows that the
    // overlay was registered up to its end.
    std::array<vantor::TranslatedFunction, 2> overlay_funcs{{
        {tagged<2>, 0, 0x10},
        {tagged<3>, vantor::frontend_overlay_size - 4, 4},
    }};
    // The records point into the two function arrays above, which must stay in place while the
    // table is in use.
    std::array<vantor::TranslatedSection, 2> sections{{
        {0x1000, 0x80000400, 0x5C5D0, main_funcs.data(), main_funcs.size(), nullptr, 0, 0},
        {vantor::frontend_overlay_rom, vantor::frontend_overlay_ram, vantor::frontend_overlay_size,
         overlay_funcs.data(), overlay_funcs.size(), nullptr, 0, 1},
    }};
    std::uint32_t overlay_index = 0xFFFFFFFFu;
    LogCapture log;
};

TEST_F(FrontendOverlay, two_loads_in_a_row_register_the_overlay_once_and_count_both) {
    GameHooks hooks{{}, log.file()};
    hooks.rom_read(vantor::frontend_overlay_rom, vantor::frontend_overlay_ram, vantor::frontend_overlay_size);
    hooks.rom_read(vantor::frontend_overlay_rom, vantor::frontend_overlay_ram, vantor::frontend_overlay_size);

    EXPECT_TRUE(hooks.frontend_overlay_loaded());
    EXPECT_EQ(hooks.frontend_overlay_load_count(), 2u);
    EXPECT_EQ(tag_at(vantor::frontend_overlay_ram), 2);
    EXPECT_EQ(tag_at(vantor::frontend_overlay_ram + vantor::frontend_overlay_size - 4), 3);
    EXPECT_EQ(log.take(), "");
}

TEST_F(FrontendOverlay, a_read_too_short_for_the_overlay_leaves_it_unloaded_for_the_next_load) {
    GameHooks hooks{{}, log.file()};
    // A short read from the overlay's ROM address still counts as a load, but the overlay is not
    // marked as loaded. The full read that follows must therefore register it instead of taking it
    // for a repeat.
    hooks.rom_read(vantor::frontend_overlay_rom, vantor::frontend_overlay_ram, 0x100);
    EXPECT_FALSE(hooks.frontend_overlay_loaded());
    EXPECT_EQ(hooks.frontend_overlay_load_count(), 1u);
    hooks.rom_read(vantor::frontend_overlay_rom, vantor::frontend_overlay_ram, vantor::frontend_overlay_size);
    EXPECT_TRUE(hooks.frontend_overlay_loaded());
    EXPECT_EQ(tag_at(vantor::frontend_overlay_ram + vantor::frontend_overlay_size - 4), 3);
}

TEST_F(FrontendOverlay, reads_that_miss_the_overlay_range_keep_it_loaded) {
    GameHooks hooks{{}, log.file()};
    hooks.rom_read(vantor::frontend_overlay_rom, vantor::frontend_overlay_ram, vantor::frontend_overlay_size);
    // The overlay covers 0x801A2520 up to, but not including, 0x801A2520 + 0x1DE80 = 0x801C03A0.
    // Reads that only touch either end do not overlap it and must leave its functions registered.
    hooks.rom_read(0x200000, vantor::frontend_overlay_ram - 0x100, 0x100);  // ends where it begins
    hooks.rom_read(0x200000, 0x801C03A0, 0x1000);                           // begins past its end
    hooks.rom_read(0x200000, vantor::frontend_overlay_ram, 0);              // empty
    EXPECT_TRUE(hooks.frontend_overlay_loaded());
    EXPECT_EQ(tag_at(vantor::frontend_overlay_ram), 2);
}

TEST_F(FrontendOverlay, a_read_over_the_loaded_overlay_unregisters_its_functions_first) {
    GameHooks hooks{{.task_log_mode = std::nullopt, .romread_log = true}, log.file()};
    hooks.rom_read(vantor::frontend_overlay_rom, vantor::frontend_overlay_ram, vantor::frontend_overlay_size);
    // Other ROM data lands on the overlay's address and covers all of it. The load count stays at
    // 1 because this read does not come from the overlay's ROM address.
    hooks.rom_read(0xF0500, 0x801A2520, 0x39200);

    EXPECT_FALSE(hooks.frontend_overlay_loaded());
    EXPECT_EQ(hooks.frontend_overlay_load_count(), 1u);
    EXPECT_EQ(log.take(),
              "[romread] rom 000C7920 ram 801A2520 size 1DE80\n"
              "[romread] rom 000F0500 ram 801A2520 size 39200\n");
    // A failed lookup exits the process, so it runs in a death test's child process and the test
    // can go on with its own state unchanged.
    EXPECT_EXIT(tag_at(vantor::frontend_overlay_ram), ::testing::ExitedWithCode(1),
                "Failed to find function at 0x801A2520");

    // The next front-end load registers it again.
    hooks.rom_read(vantor::frontend_overlay_rom, vantor::frontend_overlay_ram, vantor::frontend_overlay_size);
    EXPECT_EQ(tag_at(vantor::frontend_overlay_ram + vantor::frontend_overlay_size - 4), 3);
}

// An OSTask record at 0x80100000 with the word 8 bytes before it, and the globals the log shows.
class TaskLog : public ::testing::Test {
protected:
    static constexpr std::uint32_t task = 0x80100000;

    void SetUp() override {
        // Word 0 is the task type, word 1 the flags, word 4 the microcode address and word 12, at
        // byte offset 48, the display list pointer. That pointer is physical: 0x00345000 is the
        // memory written below at 0x80345000.
        const std::uint32_t words[16] = {1, 0x4, 0x80200000, 0x1000, 0x80210000, 0x1000, 0x80220000, 0x800,
                                         0, 0,   0,          0,      0x00345000, 0,      0,          0};
        for (std::uint32_t i = 0; i < 16; ++i) {
            rdram.write_u32(task + 4 * i, words[i]);
        }
        // The word before the record is what the log prints as fb.
        rdram.write_u32(task - 8, 0x80380000);
        rdram.write_u32(0x80345000, 0xDE000000);
        rdram.write_u32(0x80345004, 0x80346000);
        rdram.write_u32(0x80345008, 0xB8000000);
        rdram.write_u32(0x8034500C, 0);
        // This word and the byte below appear in the log as wp and idx.
        rdram.write_u32(0x8010FFC8, 0x80345010);
        rdram.write_u8(0x80119597, 1);
    }

    void set_type(std::uint32_t type) { rdram.write_u32(task, type); }

    testsupport::Rdram rdram;
    LogCapture log;
};

// Built from the values SetUp writes, so a change there needs the same change here.
constexpr const char* gfxtask_line =
    "[gfxtask] ucode=80210000 data_ptr=00345000 flags=00000004 fb=80380000 dl DE000000 80346000 B8000000 00000000 "
    "wp=80345010 idx=1\n";

TEST_F(TaskLog, mode_one_shows_every_sixtieth_graphics_task_and_a_summary_each_second) {
    GameHooks hooks{{.task_log_mode = '1'}, log.file()};
    hooks.task_log(rdram.base(), task, 0, 0);
    EXPECT_EQ(log.take(), gfxtask_line);
    // The first task is shown at once, tasks 2 to 60 are silent and the 61st is shown again.
    for (int i = 1; i < 60; ++i) {
        hooks.task_log(rdram.base(), task, 0, 0);
    }
    EXPECT_EQ(log.take(), "");
    hooks.task_log(rdram.base(), task, 0, 0);  // the 61st
    EXPECT_EQ(log.take(), gfxtask_line);

    // Of these seven tasks, aud counts the two of type 2 and other counts three, so two of the
    // remaining five types land in no count.
    const std::uint32_t types[] = {2, 2, 0, 3, 4, 5, 7};
    for (const std::uint32_t type : types) {
        set_type(type);
        hooks.task_log(rdram.base(), task, 1, second);
    }
    // Exactly one second after the first task is still too early. The summary comes one nanosecond
    // later and already includes the task of the call that prints it, hence gfx=1 for site 2.
    EXPECT_EQ(log.take(), "");
    set_type(1);
    hooks.task_log(rdram.base(), task, 2, second + 1);
    EXPECT_EQ(log.take(),
              "[task] site0 gfx=61 aud=0 other=0\n"
              "[task] site1 gfx=0 aud=2 other=3\n"
              "[task] site2 gfx=1 aud=0 other=0\n");
    // The summary restarted both the counts and the second, so the next call prints nothing.
    hooks.task_log(rdram.base(), task, 2, second + 2);
    EXPECT_EQ(log.take(), "");
}

TEST_F(TaskLog, mode_two_shows_every_graphics_task_and_marks_display_list_words_past_rdram) {
    GameHooks hooks{{.task_log_mode = '2'}, log.file()};
    hooks.task_log(rdram.base(), task, 0, 0);
    hooks.task_log(rdram.base(), task, 1, 0);  // other sites never show their tasks
    EXPECT_EQ(log.take(), gfxtask_line);

    // A word is read only if its address is below 0x007FFFF8. From 0x007FFFEC the words at EC, F0
    // and F4 are read and the one at F8 is not, giving 3; starting one byte lower, at EB, the last
    // word is at F7 and all 4 are read.
    const struct {
        std::uint32_t data_ptr;
        int words_read;
    } cases[] = {{0x007FFFEB, 4}, {0x007FFFEC, 3}, {0x007FFFF3, 2}, {0x007FFFF7, 1}, {0x007FFFF8, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data_ptr);
        rdram.write_u32(task + 48, c.data_ptr);
        hooks.task_log(rdram.base(), task, 0, 0);
        const std::string line = log.take();
        const std::size_t dl = line.find(" dl ");
        ASSERT_NE(dl, std::string::npos) << line;
        int unread = 0;
        // Each word that was not read is printed as DEADBEEF, so counting the marker gives the
        // unread words.
        for (std::size_t at = line.find("DEADBEEF"); at != std::string::npos; at = line.find("DEADBEEF", at + 1)) {
            ++unread;
        }
        EXPECT_EQ(unread, 4 - c.words_read) << line;
    }
}

TEST_F(TaskLog, mode_three_prints_each_distinct_task_once_and_no_summaries) {
    GameHooks hooks{{.task_log_mode = '3'}, log.file()};
    hooks.task_log(rdram.base(), task, 0, 0);
    // The same task at the same site stays silent, and three seconds bring no summary. The same
    // record at site 1 counts as a new task.
    hooks.task_log(rdram.base(), task, 0, 3 * second);
    hooks.task_log(rdram.base(), task, 1, 3 * second);
    EXPECT_EQ(log.take(),
              "[taskseen] site0 type 1 boot 80200000/1000 ucode 80210000/1000 data 80220000/800 dl 00345..\n"
              "[taskseen] site1 type 1 boot 80200000/1000 ucode 80210000/1000 data 80220000/800 dl 00345..\n");
}

TEST_F(TaskLog, without_the_switch_the_hooks_stay_silent) {
    GameHooks hooks{{}, log.file()};
    hooks.task_log(rdram.base(), task, 0, 0);
    hooks.task_log(rdram.base(), task, 0, 2 * second);
    hooks.swap_buffer(0x80380000);
    hooks.save_request(rdram.base(), 0x80100000);
    EXPECT_EQ(log.take(), "");
}

TEST(SwapBuffer, mode_one_logs_every_sixtieth_swap_from_the_first) {
    LogCapture log;
    GameHooks hooks{{.task_log_mode = '1'}, log.file()};
    // Swaps are numbered from 0, so 121 of them reach number 120. The logged numbers are even,
    // which is why each line shows the first of the two alternating buffers.
    for (int i = 0; i < 121; ++i) {
        hooks.swap_buffer(0x80380000 + static_cast<std::uint32_t>(i % 2) * 0x25800);
    }
    EXPECT_EQ(log.take(), "[swap] n=0 fb=0x80380000\n[swap] n=60 fb=0x80380000\n[swap] n=120 fb=0x80380000\n");
}

TEST(SwapBuffer, forcing_unblack_clears_the_black_screen_at_every_swap) {
    // Static so that the lambda below can count in it without a capture.
    static int cleared = 0;
    LogCapture log;
    GameHooks hooks{{.task_log_mode = std::nullopt, .force_unblack = true}, log.file()};
    hooks.swap_buffer(0x80380000);  // no VI state yet: nothing to clear
    // Counts only calls that pass false, so 2 means one clearing for each swap after the writer
    // was set.
    hooks.set_vi_black_writer([](bool black) { cleared += black ? 0 : 1; });
    hooks.swap_buffer(0x80380000);
    hooks.swap_buffer(0x803A5800);
    EXPECT_EQ(cleared, 2);
    EXPECT_EQ(log.take(), "");
}

TEST(SaveRequest, the_pak_log_shows_the_signed_request_and_the_flow_step) {
    testsupport::Rdram rdram;
    LogCapture log;
    // 0xFFFB is -5 as a signed halfword, which is how the log must show it.
    rdram.write_u16(0x800F1340, 0xFFFB);
    rdram.write_u32(0x800E8810, 0x80012345);
    GameHooks hooks{{.task_log_mode = std::nullopt, .pak_log = true}, log.file()};
    hooks.save_request(rdram.base(), 0x800F1340);
    EXPECT_EQ(log.take(), "[save] request -5 (mode 80012345)\n");
}

}  // namespace
