/*
 * Checks that a console address leads to the right translated function while the game's sections
 * are placed, moved and unloaded. The GameStart tests share one path: the fixture starts the game,
 * a test loads or unloads a ROM range, and then lookups by address, section index or ROM address
 * must agree with the new placement. The functions under test are free functions over program-wide
 * state, so the game start in the fixture comes before anything else. The remaining tests need no
 * started game: they cover the hash, the export registry, and the address map, which is compared
 * with a standard map.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <unordered_map>

#include "../src/vantor/function_map.h"
#include "game_sections.h"
#include "vantor/code_queries.h"
#include "vantor/exports.h"
#include "vantor/fnv1a.h"

namespace {

using namespace game_sections;

// Gives each test a freshly started game: the main section is placed, and the overlay is known but
// not loaded, so its address slot still holds its link address.
class GameStart : public ::testing::Test {
protected:
    // The function map and the section addresses outlive a fixture object. Starting the game again
    // here keeps one test's overlays and bindings out of the next test.
    void SetUp() override { tables.start_game(); }
    std::size_t main_funcs_count() const { return tables.main_funcs.size(); }

    GameTables tables;
};

// Lowest byte first, 0x64636261 gives 0x61, 0x62, 0x63, 0x64, which are the letters a, b, c, d.
// Hashing the address from its high byte would match "dcba" instead.
TEST(Fnv1a, hashes_addresses_least_significant_byte_first_and_names_byte_by_byte) {
    // The same four bytes, hashed once as an address and once as text.
    EXPECT_EQ(vantor::fnv1a64(0x64636261u), vantor::fnv1a64(std::string_view{"abcd"}));
    EXPECT_EQ(vantor::fnv1a64(std::string_view{""}), 0xCBF29CE484222325ull);
    // The byte is xored in before the multiplication by the prime; the other order would be FNV-1
    // and give a different value here.
    EXPECT_EQ(vantor::fnv1a64(std::string_view{"a"}), 0xAF63DC4C8601EC8Cull);
}

TEST_F(GameStart, main_section_is_callable_from_its_first_to_its_last_function) {
    EXPECT_EQ(tag_of(vantor::get_function(0x80000400)), 100);
    EXPECT_EQ(tag_of(vantor::get_function(0x80000440)), 101);
    // The last main function starts 8 bytes before the section's end, so a placement that stops
    // early would miss it.
    EXPECT_EQ(tag_of(vantor::get_function(main_ram + main_size - 8)), 103);
    // Section addresses are signed 32-bit values, so 0x80000000 and above are held as negative
    // numbers; hence the casts. The overlay's slot already has its link address although nothing
    // has loaded it.
    EXPECT_EQ(vantor::game_section_addresses()[0], static_cast<std::int32_t>(main_ram));
    EXPECT_EQ(vantor::game_section_addresses()[1], static_cast<std::int32_t>(overlay_ram));
}

TEST_F(GameStart, start_up_sorts_the_sections_by_rom_address) {
    const vantor::SectionRomMap& rom_map = vantor::get_section_rom_map();
    ASSERT_EQ(rom_map.size(), 2u);
    // The map leads from a section's ROM address to its index, the same index that
    // get_section_address and game_section_addresses take.
    EXPECT_EQ(rom_map.at(main_rom), 0);
    EXPECT_EQ(rom_map.at(overlay_rom), 1);
    EXPECT_EQ(vantor::get_section_address(0), static_cast<std::int32_t>(main_ram));
    EXPECT_EQ(vantor::get_section_address(1), static_cast<std::int32_t>(overlay_ram));
}

TEST_F(GameStart, loading_the_overlay_rom_range_places_every_overlay_function) {
    tables.load_overlay();

    EXPECT_EQ(tag_of(vantor::get_function(overlay_ram)), 200);
    EXPECT_EQ(tag_of(vantor::get_function(overlay_ram + 0x10)), 201);
    EXPECT_EQ(tag_of(vantor::get_function(overlay_ram + 0x10000)), 202);
    EXPECT_EQ(tag_of(vantor::get_function(overlay_ram + overlay_size - 4)), 203);
    // Placing the overlay must add to the map without disturbing the main section's entries.
    EXPECT_EQ(tag_of(vantor::get_function(0x80000400)), 100);
}

TEST_F(GameStart, an_overlay_loaded_elsewhere_is_reached_at_its_new_address_and_reset_when_unloaded) {
    constexpr std::uint32_t elsewhere = 0x80300000;
    // The ROM range begins exactly at the overlay, so the overlay's new start is the RAM address
    // itself, and its function at offset 0x10 is found at 0x80300010.
    vantor::overlays::load_overlays(overlay_rom, elsewhere, overlay_size);
    EXPECT_EQ(tag_of(vantor::get_function(elsewhere + 0x10)), 201);
    EXPECT_EQ(vantor::game_section_addresses()[1], static_cast<std::int32_t>(elsewhere));

    vantor::overlays::unload_overlays(elsewhere, overlay_size);
    // An unloaded section goes back to its link address, not to zero.
    EXPECT_EQ(vantor::game_section_addresses()[1], static_cast<std::int32_t>(overlay_ram));
}

TEST_F(GameStart, rom_ranges_that_miss_part_of_a_section_place_nothing) {
    struct Case {
        std::uint32_t rom;
        std::uint32_t size;
    };
    // One range ends 4 bytes early, one starts 4 bytes late, and one covers just the overlay's
    // first 0x100 bytes. A section has to lie wholly inside the range to be placed.
    for (const Case c :
         {Case{overlay_rom, overlay_size - 4}, Case{overlay_rom + 4, overlay_size}, Case{overlay_rom - 0x100, 0x200}}) {
        vantor::overlays::load_overlays(c.rom, 0x80300000, c.size);
        EXPECT_EQ(vantor::game_section_addresses()[1], static_cast<std::int32_t>(overlay_ram))
            << std::hex << c.rom << "+" << c.size;
    }
    // A range holding both sections places both, each at its own distance from the range start.
    vantor::overlays::load_overlays(main_rom, 0x80400000, overlay_rom + overlay_size - main_rom);
    // This is 0x80400000 read as a signed 32-bit number, -0x7FC00000, written as a subtraction in
    // 64 bits.
    EXPECT_EQ(vantor::game_section_addresses()[0], 0x80400000 - 0x100000000ll);
    EXPECT_EQ(tag_of(vantor::get_function(0x80400000 + (overlay_rom - main_rom) + 0x10)), 201);
}

TEST_F(GameStart, a_load_tells_how_many_sections_it_placed) {
    // A range of 0x100 bytes holds part of the overlay, so nothing counts as placed and the
    // function count stays as it was.
    EXPECT_EQ(vantor::overlays::load_overlays(overlay_rom, overlay_ram, 0x100), 0u);
    EXPECT_EQ(vantor::function_count(), main_funcs_count());
    EXPECT_EQ(vantor::overlays::load_overlays(overlay_rom, overlay_ram, 0x28BE0), 1u);
    EXPECT_EQ(vantor::function_count(), main_funcs_count() + tables.overlay_funcs.size());
    // Both sections are already placed by now, and loading them again at another address still
    // counts each one.
    EXPECT_EQ(vantor::overlays::load_overlays(main_rom, 0x80400000, overlay_rom + overlay_size - main_rom), 2u);
}

TEST_F(GameStart, a_section_load_places_that_section_alone) {
    vantor::overlays::init_overlays();
    // A boot copy of 1 MiB from the main section's start holds the overlay's image too.
    ASSERT_TRUE(vantor::overlays::load_section(main_rom, main_ram));
    EXPECT_EQ(tag_of(vantor::get_function(main_ram + main_size - 8)), 103);
    // A load by range would have added the overlay's functions to this count; a section load must
    // not.
    EXPECT_EQ(vantor::function_count(), main_funcs_count());
    EXPECT_EQ(vantor::game_section_addresses()[1], static_cast<std::int32_t>(overlay_ram));
    // The ROM address has to be a section's exact start. Four bytes further on the call fails and
    // leaves the map unchanged.
    EXPECT_FALSE(vantor::overlays::load_section(main_rom + 4, main_ram));
    EXPECT_EQ(vantor::function_count(), main_funcs_count());
}

// Ranges are half open, so a shared boundary is no overlap. The zero-sized range does start inside
// the overlay but holds no byte of it.
TEST_F(GameStart, unload_ranges_that_only_touch_a_section_leave_it_loaded) {
    tables.load_overlay();
    vantor::overlays::unload_overlays(overlay_ram - 0x1000, 0x1000);        // ends where it begins
    vantor::overlays::unload_overlays(overlay_ram + overlay_size, 0x1000);  // begins where it ends
    vantor::overlays::unload_overlays(overlay_ram, 0);                      // empty

    EXPECT_EQ(tag_of(vantor::get_function(overlay_ram)), 200);
    EXPECT_EQ(tag_of(vantor::get_function(overlay_ram + overlay_size - 4)), 203);
}

TEST_F(GameStart, a_new_game_start_forgets_loaded_overlays_and_mod_bindings) {
    tables.load_overlay();
    // One binding lies at an address outside the sections' own functions, the other replaces the
    // main section's first function, tag 100, which the restart has to bring back.
    vantor::set_function_at(0x80700000, tagged<900>);
    vantor::set_function_at(0x80000400, tagged<901>);
    EXPECT_EQ(tag_of(vantor::get_function(0x80000400)), 901);

    tables.start_game();
    EXPECT_EQ(tag_of(vantor::get_function(0x80000400)), 100);
    // Unloading the overlay range again finds nothing to remove: the old record is gone.
    vantor::overlays::unload_overlays(overlay_ram, 0x1000);
}

TEST_F(GameStart, section_queries_find_functions_by_offset_within_bounds) {
    vantor::TranslatedFunction entry{};
    // Offsets count from the section's start and must hit a function's first byte. On success the
    // entry is filled in and the call returns true.
    ASSERT_TRUE(vantor::get_function_entry(1, 0x10000, entry));
    EXPECT_EQ(entry.size, 8u);
    EXPECT_EQ(tag_of(entry.function), 202);
    EXPECT_FALSE(vantor::get_function_entry(1, 0x10004, entry));       // no function starts there
    EXPECT_FALSE(vantor::get_function_entry(1, overlay_size, entry));  // past the section
    EXPECT_FALSE(vantor::get_function_entry(2, 0, entry));             // no such section

    EXPECT_EQ(vantor::get_section_function(0, 0x40), &tagged<101>);
    EXPECT_EQ(vantor::get_section_function(0, 0x44), nullptr);
    EXPECT_EQ(vantor::get_section_function(7, 0), nullptr);
    // No extra functions are registered in this program.
    EXPECT_EQ(vantor::get_section_function(vantor::extra_functions_section, 0x8F000000), nullptr);

    // Through the ROM map, against the link address even while the overlay sits elsewhere.
    vantor::overlays::load_overlays(overlay_rom, 0x80300000, overlay_size);
    // The address given here is turned into an offset with the overlay's link address, so link +
    // 0x10 finds the function although the overlay is placed at 0x80300000.
    EXPECT_EQ(vantor::find_function_by_section_address(overlay_rom, overlay_ram + 0x10), &tagged<201>);
    EXPECT_EQ(vantor::find_function_by_section_address(overlay_rom + 4, overlay_ram + 0x10), nullptr);

    ASSERT_EQ(vantor::get_section_relocs(1).size(), 1u);
    EXPECT_EQ(vantor::get_section_relocs(1)[0].target_offset, 0x40u);
    EXPECT_TRUE(vantor::get_section_relocs(0).empty());
    // An index past the last section gives an empty list, just like a section without relocations.
    EXPECT_TRUE(vantor::get_section_relocs(2).empty());
}

TEST_F(GameStart, patch_section_queries_answer_empty_in_this_program) {
    vantor::TranslatedFunction entry{};
    EXPECT_EQ(vantor::get_patch_section_address(0), -1);
    EXPECT_EQ(vantor::get_patch_section_rom(0), -1);
    EXPECT_EQ(vantor::get_patch_function_entry(0, 0), nullptr);
    EXPECT_FALSE(vantor::find_patch_function_entry(0, 0, entry));
    EXPECT_TRUE(vantor::get_patch_section_relocs(0).empty());
    EXPECT_TRUE(vantor::get_patch_data().empty());
    EXPECT_TRUE(vantor::get_patch_section_vram_map().empty());

    vantor::PatchFunctionMap patched;
    vantor::build_patch_function_map(patched);
    EXPECT_TRUE(patched.empty());
}

// Empty bodies are enough, since the tests compare addresses and never call these. The ext pair
// takes one more argument, a 64-bit value, and so has a different function type.
void first_export(std::uint8_t*, vantor::RegisterContext*) {}
void second_export(std::uint8_t*, vantor::RegisterContext*) {}
void first_ext_export(std::uint8_t*, vantor::RegisterContext*, std::uint64_t) {}
void second_ext_export(std::uint8_t*, vantor::RegisterContext*, std::uint64_t) {}

TEST(ModExports, a_name_registered_twice_keeps_its_first_function) {
    vantor::register_base_export("test_export_twice", first_export);
    vantor::register_base_export("test_export_twice", second_export);
    vantor::register_ext_export("test_ext_export_twice", first_ext_export);
    vantor::register_ext_export("test_ext_export_twice", second_ext_export);

    EXPECT_EQ(vantor::find_base_export("test_export_twice"), &first_export);
    EXPECT_EQ(vantor::find_ext_export("test_ext_export_twice"), &first_ext_export);
    // The two maps are separate.
    EXPECT_EQ(vantor::find_base_export("test_ext_export_twice"), nullptr);
    EXPECT_EQ(vantor::find_ext_export("never_registered"), nullptr);
}

TEST(ModExports, the_game_declares_no_events) {
    EXPECT_EQ(vantor::count_base_events(), 0u);
    EXPECT_EQ(vantor::get_base_event_index("any_event"), -1);
}

// Overlay loads and unloads insert and erase runs of neighbouring addresses; check the map's
// probe runs against a reference over a long random sequence of both, with deliberate clustering.
TEST(FunctionMap, stays_in_step_with_a_reference_map_through_inserts_rebinds_and_erases) {
    // With three different functions, assigning to an address already in the map often changes its
    // value, which tests rebinding as well as insertion.
    vantor::GameFunction* const functions[] = {tagged<1>, tagged<2>, tagged<3>};
    vantor::detail::FunctionMap map;
    std::unordered_map<std::uint32_t, vantor::GameFunction*> reference;
    // The fixed seed makes a failure repeat with the same sequence.
    std::mt19937 random{12345};

    for (int step = 0; step < 200000; ++step) {
        // The 3000 possible addresses are 4 bytes apart, which gives many neighbours and frequent
        // repeats. About a third of the steps erase, sometimes an address that is not there.
        const std::uint32_t address = 0x80000000u + (random() % 3000) * 4;
        if (random() % 3 == 0) {
            map.erase(address);
            reference.erase(address);
        } else {
            vantor::GameFunction* function = functions[random() % 3];
            map.assign(address, function);
            reference[address] = function;
        }
        // Clearing halfway makes the second half run on a map that has been used before. The
        // 100000 steps left touch each address about 33 times.
        if (step == 100000) {
            map.clear();
            reference.clear();
        }
    }
    ASSERT_EQ(map.size(), reference.size());
    // Going through all possible addresses, not just the reference's entries, also catches erased
    // ones that can still be found.
    for (std::uint32_t i = 0; i < 3000; ++i) {
        const std::uint32_t address = 0x80000000u + i * 4;
        const auto found = reference.find(address);
        ASSERT_EQ(map.find(address), found == reference.end() ? nullptr : found->second) << std::hex << address;
    }
}

}  // namespace
