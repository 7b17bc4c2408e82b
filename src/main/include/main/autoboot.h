#pragma once

// The autoboot hook: half a second after the launcher first updates, it validates and stores the
// ROM named by "VX_ROM" (if any) and starts the first game when its stored ROM is valid, without
// user input. "VX_NO_AUTOBOOT" turns it off. It acts at most once per process.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace vantor {

class Autoboot {
public:
    static constexpr std::uint64_t delay_ns = 500'000'000;

    // `start` starts the game and hides the launcher; `log` receives the hook's lines.
    Autoboot(std::optional<std::filesystem::path> rom_path, std::string game_id,
             std::function<void(const std::string& game_id)> start, std::FILE* log = stderr);

    // One launcher update at `now_ns` of a steady clock.
    void update(std::uint64_t now_ns);

private:
    std::optional<std::filesystem::path> rom_path_;
    std::string game_id_;
    std::function<void(const std::string&)> start_;
    std::FILE* log_;
    std::optional<std::uint64_t> first_call_ns_;
    bool done_ = false;
};

struct AutobootSettings {
    std::optional<std::filesystem::path> rom_path;  // "VX_ROM", made absolute
};

// None when "VX_NO_AUTOBOOT" is set. Throws std::filesystem::filesystem_error ("absolute") when
// the "VX_ROM" text cannot be made an absolute path.
std::optional<AutobootSettings> read_autoboot_env();

// Installs the hook on the launcher for `game_id` unless "VX_NO_AUTOBOOT" is set; it starts the
// game with an empty game mode. Throws as `read_autoboot_env`.
void setup_autoboot(const std::string& game_id);

}  // namespace vantor
