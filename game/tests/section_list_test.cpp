// The section lists against the runtime's rules: sorted, disjoint, inside their sections, real
// functions of their own, and one binding per address once the tables are registered.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "game/addresses.h"
#include "game/sections.h"
#include "game/system_library.h"
#include "halvane/replacements.h"
#include "vantor/overlays.h"

namespace {

// Checks the lists that tie console addresses to translated host functions, first as plain data
// and then through the runtime's lookup. The earlier tests read the section lists, the replacement
// table and the routine names from the included lists, and need no set-up; the last registers and
// loads the main section before it looks addresses up. This helper walks one section in list order
// and carries each entry's end to the next, so one pass finds bad order, overlap and a start below
// the section.
void expect_well_formed(const game::CodeSection& section) {
    std::uint64_t end_of_previous = section.ram;
    for (const game::FunctionEntry& entry : section.functions) {
        SCOPED_TRACE(entry.name);
        EXPECT_GE(entry.address, end_of_previous) << "unsorted or overlapping the previous entry";
        EXPECT_GT(entry.size, 0u);
        EXPECT_EQ(entry.address % 4, 0u);
        // Summed in 64 bits, so an address plus size past 2^32 fails here instead of wrapping to a
        // small value that would pass.
        EXPECT_LE(std::uint64_t{entry.address} + entry.size, std::uint64_t{section.ram} + section.size)
            << "reaches past the end of the section";
        end_of_previous = std::uint64_t{entry.address} + entry.size;
    }
}

TEST(SectionList, entries_are_sorted_disjoint_and_inside_their_section) {
    expect_well_formed(game::main_code_section());
    expect_well_formed(game::overlay_code_section());
}

TEST(SectionList, every_entry_is_a_distinct_host_function) {
    // One set spans both sections, so a host function listed once in each is caught as well as a
    // repeat within one list.
    std::set<vantor::GameFunction*> seen;
    for (const game::CodeSection& section : {game::main_code_section(), game::overlay_code_section()}) {
        for (const game::FunctionEntry& entry : section.functions) {
            EXPECT_TRUE(seen.insert(entry.function).second) << entry.name << " shares its host function";
        }
    }
}

TEST(SectionList, replaced_console_routines_fall_between_translated_functions) {
    const game::CodeSection main = game::main_code_section();
    for (const halvane::Replacement& replacement : halvane::replacement_table()) {
        for (const game::FunctionEntry& entry : main.functions) {
            // The range is half-open: for an entry at 0x80001000 of size 0x20, a replacement at
            // 0x8000101C fails and one at 0x80001020 passes.
            EXPECT_FALSE(replacement.address >= entry.address && replacement.address < entry.address + entry.size)
                << replacement.name << " lies inside " << entry.name;
        }
    }
}

TEST(SectionList, routines_not_yet_translated_fall_between_translated_functions) {
    const std::pair<std::uint32_t, const char*> main_routines[] = {
#define GAME_ROUTINE(address, name) {address, #name},
#include "game/main_section.inc"
    };
    const std::pair<std::uint32_t, const char*> overlay_routines[] = {
#define GAME_ROUTINE(address, name) {address, #name},
#include "game/overlay_section.inc"
    };
    const auto expect_between = [](const auto& routines, const game::CodeSection& section) {
        for (const auto& [address, name] : routines) {
            // Without this check an address outside the section would pass the loop below, which
            // only proves that no function covers it.
            EXPECT_TRUE(address >= section.ram && address < section.ram + section.size) << name;
            for (const game::FunctionEntry& entry : section.functions) {
                EXPECT_FALSE(address >= entry.address && address < entry.address + entry.size)
                    << name << " lies inside " << entry.name;
            }
        }
    };
    expect_between(main_routines, game::main_code_section());
    expect_between(overlay_routines, game::overlay_code_section());
}

TEST(SectionList, console_routine_names_match_the_replacement_table) {
    // A sample of the list's console routines against the runtime's table.
    const std::pair<std::uint32_t, std::string> expected[] = {
        {game::address::os_create_thread, "osThreadCreate_vantor"},
        {game::address::os_receive_message, "osMessageReceive_vantor"},
        {game::address::os_start_pi_dma, "osPiDmaStart_vantor"},
        {game::address::os_sp_task_yielded, "osReturnZero_vantor"},
        {game::address::os_set_interrupt_mask, "osNoOperation_vantor"},
        {game::address::multiply_64, "multiply_64_vantor"},
    };
    for (const auto& [address, name] : expected) {
        bool found = false;
        for (const halvane::Replacement& replacement : halvane::replacement_table()) {
            // Address and name must match in the same row; a right name at another address does
            // not count.
            found |= replacement.address == address && name == replacement.name;
        }
        EXPECT_TRUE(found) << name;
    }
}

TEST(SectionTable, loading_the_main_section_binds_every_listed_function_and_replacement) {
    game::register_code_sections();
    vantor::overlays::init_overlays();
    vantor::overlays::load_overlays(0x1000, 0x80000400, 0x5C5D0);
    for (const game::FunctionEntry& entry : game::main_code_section().functions) {
        EXPECT_EQ(vantor::get_function(entry.address), entry.function) << entry.name;
    }
    for (const halvane::Replacement& replacement : halvane::replacement_table()) {
        EXPECT_EQ(vantor::get_function(replacement.address), replacement.function) << replacement.name;
    }
    // The loops compare the lookup with the lists themselves, so they would accept a wrong
    // function listed at an address. This line names the function directly.
    EXPECT_EQ(vantor::get_function(game::address::sin_fixed), &sin_fixed);
    vantor::overlays::init_overlays();
}

}  // namespace
