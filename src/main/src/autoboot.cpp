/*
 * Starts the game from the launcher without user input, at most once per process. The environment
 * is read at set-up, and the launcher's callback then calls `update`, which waits out a delay,
 * stores the given ROM if there is one and starts the game when a valid ROM exists.
 */
#include "main/autoboot.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/folders.h"
#include "vantor/games.h"
#include "vantor/runtime.h"
#include "vantorui/launcher.h"
#include "vantorui/ui_state.h"

namespace vantor {

Autoboot::Autoboot(std::optional<std::filesystem::path> rom_path, std::string game_id,
                   std::function<void(const std::string& game_id)> start, std::FILE* log)
    : rom_path_(std::move(rom_path)), game_id_(std::move(game_id)), start_(std::move(start)), log_(log) {}

void Autoboot::update(std::uint64_t now_ns) {
    // The delay counts from the first update, not from construction, so slow start-up work does
    // not use it up.
    if (!first_call_ns_) {
        first_call_ns_ = now_ns;
    }
    if (done_ || now_ns - *first_call_ns_ < delay_ns) {
        return;
    }
    // Set before the attempt, so a rejected ROM is not tried again on the next update.
    done_ = true;
    if (rom_path_) {
        const RomValidation result = select_rom(*rom_path_, game_id_);
        if (result != RomValidation::ok) {
            // The launcher's text, on one log line.
            std::string text{rom_validation_text(result)};
            std::replace(text.begin(), text.end(), '\n', ' ');
            std::fprintf(log_, "VX_ROM validation failed (%d): %s\n", static_cast<int>(result), text.c_str());
            return;
        }
        check_stored_roms();
    }
    if (has_valid_rom(game_id_)) {
        std::fprintf(log_, "Auto-booting %s\n", game_id_.c_str());
        start_(game_id_);
    } else {
        std::fprintf(log_, "Auto-boot skipped: no valid ROM stored\n");
    }
}

std::optional<AutobootSettings> read_autoboot_env() {
    // Presence alone counts: even "VX_NO_AUTOBOOT=0" turns autoboot off.
    if (std::getenv("VX_NO_AUTOBOOT") != nullptr) {
        return std::nullopt;
    }
    AutobootSettings settings;
    if (const std::optional<std::filesystem::path> rom = platform::environment_path("VX_ROM")) {
        // A relative path is resolved against the current working directory. This can throw
        // `filesystem_error`, which `install_autoboot` catches.
        settings.rom_path = std::filesystem::absolute(*rom);
    }
    return settings;
}

void setup_autoboot(const std::string& game_id) {
    std::optional<AutobootSettings> settings = read_autoboot_env();
    if (!settings) {
        return;
    }
    // Shared, because `std::function` needs a copyable callable and its copies must see the same
    // delay and done flag.
    auto hook = std::make_shared<Autoboot>(std::move(settings->rom_path), game_id, [](const std::string& id) {
        start_game(id, "");
        vantorui::hide_all_contexts();
    });
    vantorui::set_launcher_callback([hook](vantorui::LauncherMenu*) { hook->update(platform::monotonic_ns()); });
}

}  // namespace vantor
