/*
 * Drives the auto-boot hook with made-up clock values and ROM images, then checks what it logs,
 * stores and starts. The fixture points the app folder at a temporary directory and registers a
 * game whose hash matches its own image, so a ROM can pass or fail validation without real game
 * data. A first update starts the delay and a later one makes the hook act. The last test covers
 * the environment settings on their own.
 */
#include "main/autoboot.h"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "testsupport/environment.h"
#include "testsupport/temp_dir.h"
#include "vantor/app_folder.h"
#include "vantor/games.h"

namespace vantor {
namespace {

constexpr std::uint64_t second_ns = 1'000'000'000;

// A cartridge image in console byte order with `name` in its header.
std::vector<std::uint8_t> synthetic_rom(std::string_view name, std::uint8_t fill) {
    std::vector<std::uint8_t> rom(0x2000, fill);
    const std::uint8_t order[] = {0x80, 0x37, 0x12, 0x40};
    std::copy(std::begin(order), std::end(order), rom.begin());
    // The name has to fit in the 0x20 bytes before 0x40, where the pattern below starts and would
    // overwrite the rest.
    std::copy(name.begin(), name.end(), rom.begin() + 0x20);
    for (std::size_t i = 0x40; i < rom.size(); ++i) {
        // The fill shifts the whole pattern, so images made with 0x11 and 0x22 differ in content
        // as well as in name. At 0x40 with 0x11 the byte is 465 mod 256 = 209.
        rom[i] = static_cast<std::uint8_t>(i * 7 + fill);
    }
    return rom;
}

// Works on a copy, so the fixture's image stays in console order for the later comparison. An odd
// last byte would stay in place.
std::vector<std::uint8_t> byte_swapped(std::vector<std::uint8_t> rom) {
    for (std::size_t i = 0; i + 1 < rom.size(); i += 2) {
        std::swap(rom[i], rom[i + 1]);
    }
    return rom;
}

std::string as_text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Registers a game of its own per test (the registry and the valid-ROM set last for the process)
// and captures the hook's lines.
class AutobootTest : public ::testing::Test {
protected:
    void SetUp() override {
        set_app_folder(dir.path());
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test's name makes the id unique, so a ROM found valid in one test does not count for
        // the next.
        game_id = std::string{"autoboot."} + info->name();
        GameEntry entry;
        // Hashes the console-order bytes, so a swapped file matches only once it has been put back
        // in that order.
        entry.rom_hash = XXH3_64bits(rom.data(), rom.size());
        entry.internal_name = "VXTS";
        entry.display_name = "Autoboot test game";
        entry.game_id = game_id;
        entry.save_type = 1;
        register_game(entry);
        log = std::tmpfile();
        ASSERT_NE(log, nullptr);
    }
    void TearDown() override { std::fclose(log); }

    // The hook's callback only records the id. It holds this fixture's address, so the hook must
    // not outlive the test.
    Autoboot hook(std::optional<std::filesystem::path> rom_path) {
        return Autoboot{std::move(rom_path), game_id, [this](const std::string& id) { started.push_back(id); }, log};
    }

    std::string log_text() {
        std::fflush(log);
        std::rewind(log);
        std::string text;
        // Reads to the end of the file, after which C allows writing again without a seek, so the
        // hook can go on logging. c is an int to keep EOF apart from a 0xFF byte.
        for (int c; (c = std::fgetc(log)) != EOF;) {
            text.push_back(static_cast<char>(c));
        }
        return text;
    }

    testsupport::TempDir dir;
    std::vector<std::uint8_t> rom = synthetic_rom("VXTS", 0x11);
    std::string game_id;
    std::FILE* log = nullptr;
    std::vector<std::string> started;
};

TEST_F(AutobootTest, without_a_rom_it_reports_the_skip_once_half_a_second_after_the_first_update) {
    Autoboot autoboot = hook(std::nullopt);
    // Starting at 10 s instead of 0 shows that the delay runs from the first update, not from the
    // clock's zero.
    autoboot.update(10 * second_ns);
    autoboot.update(10 * second_ns + Autoboot::delay_ns - 1);
    EXPECT_EQ(log_text(), "");
    autoboot.update(10 * second_ns + Autoboot::delay_ns);
    // A further update must not add a second line.
    autoboot.update(20 * second_ns);
    EXPECT_EQ(log_text(), "Auto-boot skipped: no valid ROM stored\n");
    EXPECT_TRUE(started.empty());
}

TEST_F(AutobootTest, a_byte_swapped_rom_is_stored_in_console_order_and_started) {
    const auto path = dir.write_file("swapped.v64", as_text(byte_swapped(rom)));
    Autoboot autoboot = hook(path);
    autoboot.update(0);
    autoboot.update(Autoboot::delay_ns);

    EXPECT_EQ(testsupport::read_file(stored_rom_path(game_id)), as_text(rom));
    EXPECT_EQ(started, std::vector<std::string>{game_id});
    EXPECT_EQ(log_text(), "Auto-booting " + game_id + "\n");
}

TEST_F(AutobootTest, a_rom_of_another_game_stops_the_autoboot_even_with_a_valid_stored_rom) {
    dir.write_file(stored_rom_path(game_id).filename(), as_text(rom));
    check_stored_roms();
    // Without this check the test could pass just because no stored ROM was available to start.
    ASSERT_TRUE(has_valid_rom(game_id));

    const auto path = dir.write_file("other.z64", as_text(synthetic_rom("OTHR", 0x22)));
    Autoboot autoboot = hook(path);
    autoboot.update(0);
    autoboot.update(Autoboot::delay_ns);

    EXPECT_EQ(log_text(), "VX_ROM validation failed (3): This ROM is not the correct game.\n");
    EXPECT_TRUE(started.empty());
}

TEST(AutobootSettings, are_absent_while_the_autoboot_is_switched_off) {
    testsupport::set_environment("VX_ROM", "some/rom.z64");
    const std::optional<AutobootSettings> on = read_autoboot_env();
    ASSERT_TRUE(on.has_value());
    EXPECT_EQ(on->rom_path, std::filesystem::current_path() / "some/rom.z64");
    // Whatever the system's code page holds.
    const std::string name = "Spiele-Ñandú/試験.z64";
    testsupport::set_environment("VX_ROM", name);
    // Built from char8_t, so the path is read as UTF-8. A plain char string would go through the
    // code page on Windows.
    const std::filesystem::path rom{std::u8string{name.begin(), name.end()}};
    EXPECT_EQ(read_autoboot_env()->rom_path, std::filesystem::current_path() / rom);

    // VX_ROM is still set here, so this shows that the switch wins over a given path.
    testsupport::set_environment("VX_NO_AUTOBOOT", "1");
    EXPECT_FALSE(read_autoboot_env().has_value());
    // The environment belongs to the whole process, so both variables are removed before other
    // tests run.
    testsupport::unset_environment("VX_NO_AUTOBOOT");
    testsupport::unset_environment("VX_ROM");
}

}  // namespace
}  // namespace vantor
