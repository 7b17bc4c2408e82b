// The Game Start Thread's wait-and-boot pass, driven on the test thread over real console memory.

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "game_sections.h"
#include "platform/virtual_memory.h"
#include "testsupport/synthetic_rom.h"
#include "testsupport/temp_dir.h"
#include "vantor/app_folder.h"
#include "vantor/code_queries.h"
#include "vantor/games.h"
#include "vantor/mods.h"
#include "vantor/overlays.h"
#include "vantor/runtime.h"
#include "vantor/save.h"

namespace {

using testsupport::SyntheticRom;

// The same address as the main code section in game_sections.h, so a boot to this entry also fills
// the RAM range that section is registered for.
constexpr std::uint32_t entry_address = 0x80000400;
// One MiB, copied from ROM 0x1000 on in the game's layout. The copy therefore reaches ROM 0x101000
// and takes in the overlay image at 0xC7920 as well as the main section.
constexpr std::uint32_t boot_size = 0x100000;
constexpr std::uint32_t kseg0 = 0x80000000;

// Under the RDRAM rule, written out here so the test does not lean on the runtime's accessors.
std::uint8_t console_byte(const std::uint8_t* rdram, std::uint32_t address) { return rdram[(address ^ 3u) - kseg0]; }
// Reads an aligned word straight from host memory: words lie in host order, and only smaller
// accesses need their address changed. The address must be a multiple of 4.
std::uint32_t console_word(const std::uint8_t* rdram, std::uint32_t address) {
    std::uint32_t word;
    std::memcpy(&word, rdram + (address - kseg0), sizeof word);
    return word;
}

// What the game's functions saw while the boot ran, kept for the test to compare afterwards. The
// defaults differ from the expected results, so a function that never ran cannot pass: float_mode
// starts at -1 where 0 is expected.
struct Observed {
    int entry_calls = 0;
    std::vector<std::uint8_t> boot_segment;  // as the entry function found it at its own address
    std::vector<std::uint32_t> boot_values;  // 0x80000300, 0x80000308, 0x8000030C, 0x80000318
    bool f_odd_at_fr0 = false;
    int float_mode = -1;
    std::optional<std::uint32_t> memory_size_at_preboot;
    std::vector<std::string> thread_calls;
};
// Slot 0 belongs to game A and slot 1 to game B. The callbacks write to slot 1 without asking,
// since game A is registered before they are set.
Observed observed[2];

// An entry point is a plain function pointer with no user data, so the slot to write is fixed by
// the template argument.
template <int game>
void entry(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    Observed& o = observed[game];
    ++o.entry_calls;
    // Byte by byte through console_byte, so the result is in ROM order and can be compared with
    // the ROM file directly.
    for (std::uint32_t i = 0; i < boot_size; ++i) {
        o.boot_segment.push_back(console_byte(rdram, entry_address + i));
    }
    for (const std::uint32_t address : {0x80000300u, 0x80000308u, 0x8000030Cu, 0x80000318u}) {
        o.boot_values.push_back(console_word(rdram, address));
    }
    o.f_odd_at_fr0 = ctx->f_odd == &ctx->f0.u32h;
    o.float_mode = ctx->mips3_float_mode;
}

// Records the memory size only while the entry function has not run. If the boot called it too
// late, the optional would stay empty and the comparison would fail.
void preboot(std::uint8_t* rdram, vantor::RegisterContext*) {
    if (observed[1].entry_calls == 0) {
        observed[1].memory_size_at_preboot = console_word(rdram, 0x80000318);
    }
}

void thread_start(std::uint8_t*, vantor::RegisterContext* ctx) {
    observed[1].thread_calls.push_back("start sp=" + std::to_string(ctx->r29));
}

// Appends to the same list as thread_start, so the list shows the order of the two calls as well
// as their arguments.
void thread_body(std::uint8_t*, vantor::RegisterContext* ctx) {
    observed[1].thread_calls.push_back("body a0=" + std::to_string(ctx->r4));
}

constexpr char game_a[] = "test.boot.a";
constexpr char game_b[] = "test.boot.b";
constexpr char game_without_rom[] = "test.boot.norom";

// Built anew for the registered hash and for the file on disk, so each call has to give the same
// bytes or select_rom would not accept the file.
SyntheticRom rom_a() { return SyntheticRom{0x3000, 21}.set_name("BOOTA"); }
// Shorter than the boot segment: the copy fills the rest with zeros.
SyntheticRom rom_b() { return SyntheticRom{0x3000, 22}.set_name("BOOTB"); }

class GameStart : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Reserves 4 GiB and commits the first 512 MiB. The object is never deleted, so rdram
        // stays valid for the rest of the process.
        static auto* memory = new platform::MemoryReservation{platform::MemoryReservation::reserve(0x100000000ull)};
        ASSERT_TRUE(memory->valid() && memory->commit_read_write(0, 0x20000000));
        rdram = memory->data();

        // One entry is reused for three registrations, and a field set for one game carries over
        // to the next. Callbacks are therefore set only after game A is registered.
        vantor::GameEntry game;
        game.display_name = "Boot Test A";
        game.game_id = game_a;
        game.rom_hash = rom_a().digest();
        game.save_type = 1;
        game.entrypoint_address = static_cast<std::int32_t>(entry_address);
        game.entrypoint = entry<0>;
        vantor::register_game(game);

        game.display_name = "Boot Test B";
        game.game_id = game_b;
        game.mod_game_id = "boot_b";
        game.rom_hash = rom_b().digest();
        game.entrypoint = entry<1>;
        game.preboot_callback = preboot;
        game.thread_start_callback = thread_start;
        vantor::register_game(game);

        // Keeps game B's hash, entry point and callbacks, but no test selects a ROM for this id,
        // so its boot has nothing to open.
        game.display_name = "Boot Test Without ROM";
        game.game_id = game_without_rom;
        vantor::register_game(game);
    }

    void SetUp() override {
        observed[0] = {};
        observed[1] = {};
        vantor::set_app_folder(folder.path());
        ASSERT_EQ(vantor::select_rom(rom_a().write_file(folder / "a.z64"), game_a), vantor::RomValidation::ok);
        ASSERT_EQ(vantor::select_rom(rom_b().write_file(folder / "b.z64"), game_b), vantor::RomValidation::ok);
        vantor::reset_register_context(ctx);
    }

    // A boot starts the save thread; a quit in the test sets the exit flag. Both end here.
    void TearDown() override {
        // The flag must be up before the join, or the save thread would have no reason to end. It
        // is lowered again afterwards so that the next test does not begin with a quit pending.
        vantor::exit_flag = true;
        vantor::join_save_thread();
        vantor::exit_flag = false;
    }

    static inline std::uint8_t* rdram = nullptr;
    testsupport::TempDir folder;
    vantor::RegisterContext ctx;
};

TEST_F(GameStart, the_entry_function_finds_the_boot_segment_and_the_boot_values) {
    // Only leaves a request; the boot itself happens inside game_start_step, on this thread.
    vantor::start_game(game_b, "");
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(vantor::game_start_step(rdram, &ctx));
    const std::string printed = ::testing::internal::GetCapturedStdout();

    ASSERT_EQ(observed[1].entry_calls, 1);
    std::vector<std::uint8_t> expected(boot_size, 0);
    const SyntheticRom rom = rom_b();
    std::copy(rom.bytes().begin() + SyntheticRom::boot_segment_offset, rom.bytes().end(), expected.begin());
    EXPECT_EQ(observed[1].boot_segment, expected);
    // In the order the entry function read them: 1 at 0x80000300, 0xB0000000 at 0x80000308, 0 at
    // 0x8000030C and the 8 MiB memory size at 0x80000318.
    EXPECT_EQ(observed[1].boot_values, (std::vector<std::uint32_t>{1, 0xB0000000, 0, 0x00800000}));
    EXPECT_EQ(observed[1].memory_size_at_preboot, 0x00800000u) << "boot values come before the pre-boot callback";
    EXPECT_TRUE(observed[1].f_odd_at_fr0);
    EXPECT_EQ(observed[1].float_mode, 0);
    // No mod is loaded, so the heap begins where the mods would.
    EXPECT_NE(printed.find("Initializing vantor heap at offset 0x01000000 with size 0x1F000000\n"), std::string::npos)
        << printed;
    EXPECT_EQ(vantor::get_save_type(), 1);
    EXPECT_EQ(vantor::get_current_game_id(), game_b);
}

TEST_F(GameStart, the_boot_places_the_main_code_section_but_not_the_overlay_image_it_also_copies) {
    // Kept for the rest of the process: the runtime holds pointers into the table.
    static game_sections::GameTables tables;
    // Registers the table without loading a section, so a function found later can only have been
    // placed by the boot.
    vantor::overlays::register_section_table(tables.sections.data(), tables.sections.size(), 2,
                                             &tables.overlay_index_table, 1);
    vantor::start_game(game_a, "");
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(vantor::game_start_step(rdram, &ctx));
    ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(game_sections::tag_of(vantor::get_function(entry_address + 0x40)), 101);
    // Four functions, not eight: the overlay's bytes were copied with the boot segment, but its
    // functions are not bound until the overlay is loaded.
    EXPECT_EQ(vantor::function_count(), tables.main_funcs.size());
    EXPECT_EQ(vantor::game_section_addresses()[1], static_cast<std::int32_t>(game_sections::overlay_ram));
}

TEST_F(GameStart, two_requests_before_the_thread_wakes_boot_once_with_the_second) {
    vantor::start_game(game_a, "first mode");
    vantor::start_game(game_b, "second mode");
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(vantor::game_start_step(rdram, &ctx));
    ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(observed[0].entry_calls, 0);
    EXPECT_EQ(observed[1].entry_calls, 1);
    // The mod manager is shared state, so it is read under its mutex.
    std::lock_guard lock{vantor::mods::mod_mutex()};
    EXPECT_EQ(vantor::mods::manager().latest_game_mode, "second mode");
}

TEST_F(GameStart, a_quit_right_after_a_start_ends_the_thread_without_booting) {
    vantor::start_game(game_a, "");
    vantor::quit();

    // True means the thread is finished, whether a game ran or a quit came first. False, as after
    // a missing ROM, means it should go on waiting.
    EXPECT_TRUE(vantor::game_start_step(rdram, &ctx));
    EXPECT_EQ(observed[0].entry_calls, 0);
    EXPECT_THROW(vantor::get_current_game_id(), std::bad_optional_access);
}

TEST_F(GameStart, a_missing_stored_rom_is_reported_and_the_thread_waits_until_a_quit) {
    vantor::start_game(game_without_rom, "");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(vantor::game_start_step(rdram, &ctx));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Error opening stored ROM! Please restart this program.\n");
    EXPECT_FALSE(vantor::is_game_started());

    vantor::quit();
    EXPECT_TRUE(vantor::is_game_started()) << "a quit while idle counts as started";
    EXPECT_TRUE(vantor::game_start_step(rdram, &ctx));
}

TEST_F(GameStart, game_threads_of_the_booted_game_run_its_thread_start_callback_first) {
    vantor::start_game(game_b, "");
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(vantor::game_start_step(rdram, &ctx));
    ::testing::internal::GetCapturedStdout();
    constexpr std::uint32_t thread_entry = 0x80123400;
    // Bound by hand because no section covers this address. The binding outlives the fixture, so
    // it is removed again below.
    vantor::set_function_at(thread_entry, thread_body);

    vantor::run_thread_entry(rdram, thread_entry, 0x80200000, 42);

    vantor::set_function_at(thread_entry, nullptr);
    // Registers hold 32-bit addresses sign-extended, so 0x80200000 is printed as -2145386496.
    const std::string sp = std::to_string(static_cast<std::int32_t>(0x80200000));
    EXPECT_EQ(observed[1].thread_calls, (std::vector<std::string>{"start sp=" + sp, "body a0=42"}));
}

}  // namespace
