/*
 * Drives the runtime into its fatal errors inside child processes and matches exit status 1
 * together with the printed message. Statements that report on standard output first join it to
 * standard error, because EXPECT_EXIT matches its pattern against the child's standard error. The
 * lookup tests share a fixture that starts the game tables before the test body. What a child
 * changes never reaches the parent, so one test can make several fatal calls in a row.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

#include "game_sections.h"
#include "vantor/code_queries.h"
#include "vantor/translated_code.h"

#include "testsupport/death_tests.h"
#include "testsupport/standard_streams.h"

namespace {

// The runtime keeps threads of its own from before the tests start.
[[maybe_unused]] const bool threadsafe_death_tests = testsupport::use_threadsafe_death_tests();

using namespace game_sections;
using ::testing::ExitedWithCode;

// The faults report on standard output, which the dying child joins to standard error.
using testsupport::join_standard_output_to_error;

// FR is bit 26 of the status register, 0x04000000. Writing 0x04000001 changes bit 0 as well, and
// the message must name the leftover 0x00000001 alone.
TEST(StatusRegister, a_write_changing_fr_and_another_bit_ends_the_process_without_fr_in_the_mask) {
    vantor::RegisterContext ctx;
    vantor::reset_register_context(ctx);
    EXPECT_EXIT(
        {
            join_standard_output_to_error();
            vantor::cop0_status_write(&ctx, 0x04000001u);
        },
        ExitedWithCode(1), "^Unhandled status register bits changed: 0x00000001\n$");
}

TEST(Traps, print_their_text_and_end_the_process_with_status_1) {
    EXPECT_EXIT(
        {
            join_standard_output_to_error();
            vantor::switch_error("race_step", 0x80012345u, 0x800A0000u);
        },
        ExitedWithCode(1), "^Switch-case out of bounds in race_step at 0x80012345 for jump table at 0x800A0000\n$");
    EXPECT_EXIT(
        {
            join_standard_output_to_error();
            vantor::do_break(0x80001234u);
        },
        ExitedWithCode(1), "^Encountered break at original vram 0x80001234\n$");
}

class FatalLookup : public ::testing::Test {
protected:
    void SetUp() override { tables.start_game(); }

    GameTables tables;
};

TEST_F(FatalLookup, an_unknown_address_ends_the_process) {
    EXPECT_EXIT(vantor::get_function(0x80000404u), ExitedWithCode(1), "^Failed to find function at 0x80000404\n$");
    EXPECT_EXIT(vantor::get_function(0u), ExitedWithCode(1), "^Failed to find function at 0x00000000\n$");
}

TEST_F(FatalLookup, overlay_functions_are_unknown_before_loading_and_after_unloading) {
    // Starting the game does not bring in the overlay, so its base address is still unknown here.
    EXPECT_EXIT(vantor::get_function(overlay_ram), ExitedWithCode(1), "Failed to find function at 0x801A2520");

    tables.load_overlay();
    vantor::overlays::unload_overlays(overlay_ram, overlay_size);

    // The unload leaves the section's recorded address at overlay_ram; what goes away is the
    // function lookup.
    EXPECT_EQ(vantor::game_section_addresses()[1], static_cast<std::int32_t>(overlay_ram));
    for (const vantor::TranslatedFunction& f : tables.overlay_funcs) {
        EXPECT_EXIT(vantor::get_function(overlay_ram + f.offset), ExitedWithCode(1), "Failed to find function");
    }
    // The main section must still resolve, so the unload may not clear the whole function table.
    EXPECT_EQ(tag_of(vantor::get_function(main_ram)), 100);
}

TEST_F(FatalLookup, overlay_unload_of_a_partial_range_ends_the_program) {
    tables.load_overlay();
    // 0x1000 covers less than the section's 0x1DE80 bytes, so the call would split it.
    EXPECT_EXIT(vantor::overlays::unload_overlays(overlay_ram, 0x1000), ExitedWithCode(1),
                "^Cannot partially unload section\n"
                "  rom: 0x000C7920 size: 0x0001DE80 loaded_addr: 0x801A2520\n"
                "  unloaded_ram: 0x801A2520 unloaded_size : 0x00001000\n$");
    // A range reaching into the section from below cuts it too.
    EXPECT_EXIT(vantor::overlays::unload_overlays(overlay_ram - 0x100, 0x200), ExitedWithCode(1),
                "Cannot partially unload section");
}

}  // namespace
