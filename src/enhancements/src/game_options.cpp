/*
 * Holds the table of the port's options and answers which choice is in force for one of them. A
 * getter goes through stored_value to a single process-wide source, which asks the function named
 * with set_game_option_stores for the option's page and looks the choice up there by id. When the
 * page or a numeric choice is absent, the default from the table is the answer, so a read before
 * start-up has named the stores still works. Nothing read is cached here: a changed setting shows
 * at the next call.
 */
#include "enhancements/game_options.h"

#include <variant>

#include "vantor/config/config.h"

namespace vantor {

namespace {

// A choice is the number that is stored and returned, then its key, then the label the player
// sees.
constexpr GameOptionChoice off_on[] = {{0, "Off", "Off"}, {1, "On", "On"}};
// Key and label are registered apart and may differ: the choice shown as "RobotBox" goes by the
// key "Custom".
constexpr GameOptionChoice gearbox_choices[] = {{0, "Original", "Original"}, {1, "Custom", "RobotBox"}};
constexpr GameOptionChoice frame_rate_choices[] = {{0, "Original", "Original"}, {1, "60", "60 FPS"}};
constexpr GameOptionChoice draw_distance_choices[] = {
    {draw_distance_original, "Original", "Original"},
    {draw_distance_extended, "Extended", "Extended"},
    {draw_distance_maximum, "Maximum", "Maximum"},
};

// The rows are found by position, so their order must be that of the GameOption enumerators:
// frame_rate is the sixth row and needs the enumerator value 5. A row moved on its own would give
// an option another one's id, texts and default without a compile error. The id is what the option
// is registered and looked up under, so it has to stay the same in both places. The last two
// fields are the default choice's number and whether the option is hidden.
constexpr GameOptionDefinition definitions[game_option_count] = {
    {"analog_triggers", OptionStore::general, "Analog Triggers",
     "<vantor-color primary>On</vantor-color> makes the throttle and brake follow how far you press the triggers "
     "(or any analog input bound to A and B). <vantor-color primary>Off</vantor-color> is the N64's on/off buttons.",
     off_on, 1, false},
    {"auto_gearbox", OptionStore::general, "Automatic Gearbox",
     "How the automatic transmission shifts. <vantor-color primary>RobotBox</vantor-color> is custom automatic "
     "gearbox logic inspired by RobotBox for Assetto Corsa, and gave faster lap times in testing. "
     "<vantor-color primary>Original</vantor-color> keeps the game's original shift logic.",
     gearbox_choices, 0, false},
    {"slip_rumble", OptionStore::general, "Slip Rumble",
     "<vantor-color primary>On</vantor-color> adds rumble while your wheels spin or the car slides, stronger the "
     "more it slips. <vantor-color primary>Off</vantor-color> keeps the game's original rumble.",
     off_on, 1, false},
    {"reduce_ai_aggression", OptionStore::general, "Reduce AI Aggression",
     "<vantor-color primary>On</vantor-color>: Opponents still follow the racing line, but are less likely to make "
     "contact when cornering side-by-side. <vantor-color primary>Off</vantor-color>: Keeps the game's original AI.",
     off_on, 1, false},
    {"traction_control", OptionStore::general, "Traction Control",
     "<vantor-color primary>On</vantor-color>: Adjusts throttle when slip is detected to minimise wheelspin and "
     "oversteer. <vantor-color primary>Off</vantor-color>: Keeps the game's original handling.",
     off_on, 0, false},
    {"frame_rate", OptionStore::graphics, "Frame Rate",
     "<vantor-color primary>60 FPS</vantor-color> (experimental) lifts the 30 FPS cap the game uses in races and "
     "some menus. <vantor-color primary>Original</vantor-color> matches the N64.",
     frame_rate_choices, 0, true},
    {"draw_distance", OptionStore::graphics, "Draw Distance",
     "How much of the track is drawn in races. <vantor-color primary>Extended</vantor-color> draws about twice as "
     "far ahead, <vantor-color primary>Maximum</vantor-color> as far as the engine geometry can reach; both keep "
     "the most detailed models at any distance. Fog and weather are unchanged. "
     "<vantor-color primary>Original</vantor-color> matches the N64.",
     draw_distance_choices, draw_distance_maximum, false},
    {"hd_wheels", OptionStore::graphics, "HD Wheels",
     "<vantor-color primary>On</vantor-color> replaces the cars' six-sided wheels with modelled ones: round tyres "
     "and five-spoke alloy rims. <vantor-color primary>Off</vantor-color> keeps the original wheels.",
     off_on, 1, false},
    {"depth_of_field", OptionStore::graphics, "Depth of Field",
     "<vantor-color primary>On</vantor-color> blurs the distance past where the original draw distance ended "
     "(with <vantor-color primary>Extended</vantor-color> or <vantor-color primary>Maximum</vantor-color> draw "
     "distance). <vantor-color primary>Off</vantor-color> keeps it all sharp.",
     off_on, 1, false},
    {"motion_blur", OptionStore::graphics, "Motion Blur",
     "<vantor-color primary>On</vantor-color> blurs the track and scenery in races as the camera moves past them; "
     "the cars stay sharp. Only with a Framerate above <vantor-color primary>Original</vantor-color>. "
     "<vantor-color primary>Off</vantor-color> keeps it all sharp.",
     off_on, 1, false},
};

std::uint32_t stored_value(GameOption option) { return process_game_options().value(option); }

}  // namespace

// The index is not checked, so the option must be a real enumerator, never a count or a cast of an
// unknown number. The reference is to static data and stays valid.
const GameOptionDefinition& game_option_definition(GameOption option) {
    return definitions[static_cast<std::size_t>(option)];
}

std::uint32_t StoredGameOptions::value(GameOption option) const {
    const GameOptionDefinition& definition = game_option_definition(option);
    // An empty stores_ and a page that is not there yet both end as a null store, and so take the
    // same way to the default.
    const config::Config* store = stores_ ? stores_(definition.store) : nullptr;
    if (store != nullptr) {
        const config::ConfigValue value = store->get_option_value(definition.id);
        // A value of another type than the choice number gives null here and falls through to the
        // default.
        if (const auto* choice = std::get_if<std::uint32_t>(&value)) {
            return *choice;
        }
    }
    // A hook must not end the game over an option: it carries on with the default.
    if (!reported_[static_cast<std::size_t>(option)].exchange(true)) {
        // exchange hands back the old flag, so the message appears once per option, even if two
        // threads fail at the same moment; later failures return the default silently. The id is
        // printed with an explicit length because its data need not end in a zero.
        std::fprintf(log_, "[options] %.*s has no choice value%s: using %u\n", static_cast<int>(definition.id.size()),
                     definition.id.data(), store == nullptr ? " (its page does not exist yet)" : "",
                     definition.default_value);
    }
    return definition.default_value;
}

namespace {

// Start-up names it once; game threads read it.
std::atomic<const config::Config* (*)(OptionStore)> process_stores{nullptr};

}  // namespace

// May be called after options have been read: the source loads the pointer anew at each lookup, so
// the next read already uses the new function.
void set_game_option_stores(const config::Config* (*stores)(OptionStore store)) { process_stores.store(stores); }

const GameOptionSource& process_game_options() {
    static const StoredGameOptions options{[](OptionStore store) -> const config::Config* {
        // Loaded once into a local, so that the pointer tested is the pointer called, even if
        // another thread sets it in between.
        const auto stores = process_stores.load();
        return stores != nullptr ? stores(store) : nullptr;
    }};
    return options;
}

// The getters return the stored choice's number. For an on/off option that is 0 or 1; without a
// stored choice this one gives 1, its default.
std::uint32_t get_analog_triggers() { return stored_value(GameOption::analog_triggers); }
std::uint32_t get_auto_gearbox() { return stored_value(GameOption::auto_gearbox); }
std::uint32_t get_slip_rumble() { return stored_value(GameOption::slip_rumble); }
std::uint32_t get_reduce_ai_aggression() { return stored_value(GameOption::reduce_ai_aggression); }
std::uint32_t get_traction_control() { return stored_value(GameOption::traction_control); }
// The number of the choice, not a rate: 1 means 60 FPS and 0 the original.
std::uint32_t get_frame_rate() { return stored_value(GameOption::frame_rate); }
std::uint32_t get_draw_distance() { return stored_value(GameOption::draw_distance); }
std::uint32_t get_hd_wheels() { return stored_value(GameOption::hd_wheels); }
std::uint32_t get_depth_of_field() { return stored_value(GameOption::depth_of_field); }
std::uint32_t get_motion_blur() { return stored_value(GameOption::motion_blur); }

}  // namespace vantor
