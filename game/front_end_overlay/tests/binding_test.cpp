// The overlay's functions are callable only while its code is in memory: not after the game's
// start, from the front-end load of the ROM-read hook on, until a read reaches into its code; and
// the list of them covers the overlay's code.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "enhancements/game_hooks.h"
#include "game/front_end_overlay.h"
#include "game/sections.h"
#include "vantor/overlays.h"

namespace {

[[maybe_unused]] const bool threadsafe_death_tests = [] {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    return true;
}();

using ::testing::ExitedWithCode;

constexpr std::uint32_t overlay_rom = 0xC7920;
constexpr std::uint32_t overlay_ram = 0x801A2520;
constexpr std::uint32_t front_end_image = 0x28BE0;

class OverlayBinding : public ::testing::Test {
protected:
    // A game start: the tables reset and the boot segment's code section placed.
    void SetUp() override {
        game::register_code_sections();
        vantor::overlays::init_overlays();
        ASSERT_TRUE(vantor::overlays::load_section(0x1000, 0x80000400));
        after_start = vantor::function_count();
    }
    void TearDown() override { vantor::overlays::init_overlays(); }

    std::size_t listed() const { return game::overlay_code_section().functions.size(); }
    void load() { hooks.rom_read(overlay_rom, overlay_ram, front_end_image); }

    vantor::GameHooks hooks{{}};
    std::size_t after_start = 0;
};

TEST_F(OverlayBinding, after_game_start_no_overlay_function_is_callable) {
    EXPECT_EXIT(vantor::get_function(0x801A2B88), ExitedWithCode(1), "^Failed to find function at 0x801A2B88\n$");
    // Nor where the boot copy holds the overlay's image.
    EXPECT_EXIT(vantor::get_function(0x800C7388), ExitedWithCode(1), "^Failed to find function at 0x800C7388\n$");
}

TEST_F(OverlayBinding, the_front_end_load_binds_exactly_the_listed_functions_once) {
    load();
    EXPECT_EQ(vantor::get_function(0x801A2B88), &start_front_end_menus);
    EXPECT_EQ(vantor::function_count(), after_start + listed());
    for (const game::FunctionEntry& entry : game::overlay_code_section().functions) {
        EXPECT_EQ(vantor::get_function(entry.address), entry.function) << entry.name;
    }
    load();
    EXPECT_EQ(hooks.frontend_overlay_load_count(), 2u);
    EXPECT_EQ(vantor::function_count(), after_start + listed());
}

TEST_F(OverlayBinding, only_reads_that_reach_into_its_code_unbind_it) {
    struct ReadCase {
        std::uint32_t rom;
        std::uint32_t ram;
        std::uint32_t size;
        bool keeps;
    };
    const ReadCase reads[] = {
        {0x200000, 0x801A2420, 0x100, true},     // ends where the code begins
        {0x200000, 0x801C03A0, 0x100, true},     // begins behind the code, in its data
        {0x200000, 0x801A2421, 0x100, false},    // one byte into the code
        {0x200000, 0x801C039F, 1, false},        // its last byte
        {0xF0500, overlay_ram, 0x39200, false},  // the race block
    };
    for (const ReadCase& read : reads) {
        SCOPED_TRACE(read.ram);
        load();
        hooks.rom_read(read.rom, read.ram, read.size);
        EXPECT_EQ(hooks.frontend_overlay_loaded(), read.keeps);
        EXPECT_EQ(vantor::function_count(), after_start + (read.keeps ? listed() : 0));
    }
    EXPECT_EXIT(vantor::get_function(0x801A2B88), ExitedWithCode(1), "^Failed to find function at 0x801A2B88\n$");
}

TEST_F(OverlayBinding, a_short_read_of_the_overlays_rom_places_nothing_and_leaves_the_next_load_to_place_it) {
    hooks.rom_read(overlay_rom, overlay_ram, 0x100);
    EXPECT_FALSE(hooks.frontend_overlay_loaded());
    EXPECT_EQ(vantor::function_count(), after_start);
    load();
    EXPECT_TRUE(hooks.frontend_overlay_loaded());
    EXPECT_EQ(vantor::get_function(0x801A2B88), &start_front_end_menus);
}

TEST(OverlayList, covers_the_overlays_code_with_padding_only_between_known_functions) {
    std::vector<game::FunctionEntry> entries(game::overlay_code_section().functions.begin(),
                                             game::overlay_code_section().functions.end());
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.address < b.address; });
    const std::map<std::uint32_t, std::uint32_t> expected_padding = {
        {0x801B0C14, 12}, {0x801B29CC, 4}, {0x801B711C, 4}, {0x801BEE88, 8}, {0x801BF6E8, 8}};
    std::map<std::uint32_t, std::uint32_t> padding;
    std::uint32_t next = overlay_ram;
    std::uint32_t total = 0;
    for (const game::FunctionEntry& entry : entries) {
        ASSERT_GE(entry.address, next) << entry.name << " overlaps the function before it";
        if (entry.address > next) {
            padding[next] = entry.address - next;
        }
        next = entry.address + entry.size;
        total += entry.size;
    }
    EXPECT_EQ(next, 0x801C03A0u);
    EXPECT_EQ(padding, expected_padding);
    EXPECT_EQ(total, 122460u);
}

}  // namespace
