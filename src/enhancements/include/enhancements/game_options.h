#pragma once

// The port's game options: five on the General page (pedals, gearbox, rumble, AI, traction) and
// five on the Graphics page (frame rate, draw distance, wheels, depth of field, motion blur), all
// enum options of the pages' stores. Start-up builds the configuration tabs, appends these
// options to the General and Graphics stores (`add_game_options`), installs the port's default
// bindings and input help texts (`install_port_input_defaults`) and loads the stored settings.
//
// The hooks read an option only through a `GameOptionSource`, which answers the applied value at
// every call, so a change applied on a page takes effect at the next call. The getters below read
// the process's stores; the hooks' tests give their own source.

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string_view>

namespace vantorinput {
class DefaultMappings;
}  // namespace vantorinput

namespace vantor {

namespace config {
class Config;
}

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

// Finds the store of a page; null while it does not exist.
using GameOptionStores = std::function<const config::Config*(OptionStore store)>;

// The options as the pages' stores hold them. A store that does not exist yet, or a value that
// holds no choice, reads as the option's default, with one line on `log` per option.
class StoredGameOptions final : public GameOptionSource {
public:
    explicit StoredGameOptions(GameOptionStores stores, std::FILE* log = stderr)
        : stores_(std::move(stores)), log_(log) {}
    std::uint32_t value(GameOption option) const override;

private:
    GameOptionStores stores_;
    std::FILE* log_;
    mutable std::array<std::atomic<bool>, game_option_count> reported_{};
};

// The process's options, over the stores start-up names (none until then).
const GameOptionSource& process_game_options();
// Start-up, once, before any game code runs.
void set_game_option_stores(const config::Config* (*stores)(OptionStore store));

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

// Appends the options of that page to its store, in the enum's order.
void add_game_options(config::Config& store, OptionStore kind);
// The port's default bindings and the help texts of its inputs.
void install_port_input_defaults(vantorinput::DefaultMappings& mappings);

}  // namespace vantor
