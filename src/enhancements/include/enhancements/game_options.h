#pragma once

// The port's game options: five on the General page (pedals, gearbox, rumble, AI, traction) and
// five on the Graphics page (frame rate, draw distance, wheels, depth of field, motion blur), all
// enum options of the pages' stores. `register_game_options` builds every configuration tab in
// its fixed order, adds these options, installs the port's default bindings and input help texts,
// loads the stored settings and keeps the HUD placement at "Expand".
//
// The hooks read an option only through a `GameOptionSource`, which answers the applied value at
// every call, so a change applied on a page takes effect at the next call. The getters below read
// the process's stores; the hooks' tests give their own source.

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string_view>

namespace vantorinput {
class DefaultMappings;
class InputStore;
}  // namespace vantorinput

namespace vantor {

class ConfigTabs;

enum class GameOption : std::uint32_t {
    analog_triggers,
    auto_gearbox,
    slip_rumble,
    reduce_ai_aggression,
    traction_control,
    frame_rate,
    draw_distance,
    hd_wheels,
    depth_of_field,
    motion_blur,
};
inline constexpr std::size_t game_option_count = 10;

enum class OptionStore { general, graphics };

struct GameOptionChoice {
    std::uint32_t value;
    std::string_view key;
    std::string_view label;
};

struct GameOptionDefinition {
    std::string_view id;
    OptionStore store;
    std::string_view label;
    std::string_view description;
    std::span<const GameOptionChoice> choices;
    std::uint32_t default_value;
    bool hidden;
};

// In the order the options are added, which is the enum's order.
const GameOptionDefinition& game_option_definition(GameOption option);

// "draw_distance" choices.
inline constexpr std::uint32_t draw_distance_original = 0;
inline constexpr std::uint32_t draw_distance_extended = 1;
inline constexpr std::uint32_t draw_distance_maximum = 2;

class GameOptionSource {
public:
    virtual ~GameOptionSource() = default;
    // The option's applied value.
    virtual std::uint32_t value(GameOption option) const = 0;
};

// The options as the tabs' stores hold them. A store that does not exist yet, or a value that
// holds no choice, reads as the option's default, with one line on `log` per option.
class StoredGameOptions final : public GameOptionSource {
public:
    explicit StoredGameOptions(const ConfigTabs& tabs, std::FILE* log = stderr) : tabs_(tabs), log_(log) {}
    std::uint32_t value(GameOption option) const override;

private:
    const ConfigTabs& tabs_;
    std::FILE* log_;
    mutable std::array<std::atomic<bool>, game_option_count> reported_{};
};

// The process's options, over `config_tabs()`.
const GameOptionSource& process_game_options();

std::uint32_t get_analog_triggers();
std::uint32_t get_auto_gearbox();
std::uint32_t get_slip_rumble();
std::uint32_t get_reduce_ai_aggression();
std::uint32_t get_traction_control();
std::uint32_t get_frame_rate();
std::uint32_t get_draw_distance();
std::uint32_t get_hd_wheels();
std::uint32_t get_depth_of_field();
std::uint32_t get_motion_blur();

// Start-up, once, on the main thread, after single-player mode is set and before the autoboot
// hook: the tabs, the options, the default bindings and help texts, the stored settings. The
// application folder is created first; a failure there propagates (std::filesystem_error).
void register_game_options();
// The same on given tabs and input tables (tests).
void register_game_options(ConfigTabs& tabs, vantorinput::DefaultMappings& mappings, vantorinput::InputStore& inputs);

}  // namespace vantor
