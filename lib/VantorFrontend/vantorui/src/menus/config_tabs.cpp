/*
 * Creates the general, sound and controls tabs and offers getters for the option values in effect.
 * The general and sound tabs each get a store from create_config_tab, and most of their options
 * are mirrored in an OptionCopy, which a change callback on the store keeps current. The getters
 * read these atomic copies and not the store, and throw when their tab has not been created. The
 * controls tab has no store and saves input profiles when it closes.
 */
#include "vantorui/config_tabs.h"

#include <atomic>
#include <stdexcept>
#include <variant>
#include <vector>

#include "config_tabs_state.h"
#include "vantor/app_folder.h"
#include "vantorinput/controls_file.h"
#include "vantorui/controls_page.h"

namespace vantorui::config {

namespace {

using vantor::config::EnumChoice;
using vantor::config::OptionChangeContext;

// Copies of the values in effect, for the threads that read them (the stores belong to the UI
// thread). An option the page does not have reads as absent.
class OptionCopy {
public:
    // The value is stored before the flag, so a reader that sees the option as present after this
    // call made it so also sees the new value.
    void reset(double value) {
        value_.store(value);
        present_.store(true);
    }
    // The old number stays behind, but value() refuses to return it until reset marks the copy
    // present again.
    void forget() { present_.store(false); }
    bool present() const { return present_.load(); }
    double value() const {
        if (!present()) {
            // A missing option is an error, not a zero. Callers that may run without rumble or
            // mouse options should ask the matching has_ function first.
            throw std::bad_variant_access{};
        }
        return value_.load();
    }

    // Keeps the copy in step with the store's values in effect (pending edits do not count).
    void follow(Config& config, const std::string& id, double initial) {
        // Gives readers a valid number at once, before the store has reported any change.
        reset(initial);
        // The callback captures this object's address, so the copy must not move or go away while
        // the store can still call it. The copies here are members of objects at namespace scope.
        config.add_change_callback(id, [this](ConfigValue value, ConfigValue, OptionChangeContext context) {
            if (context == OptionChangeContext::Pending) {
                return;
            }
            // Numbers, choices and flags all end up as a double: choice 1 and true both become
            // 1.0. A value of another type leaves the copy as it was.
            if (const auto* number = std::get_if<double>(&value)) {
                value_.store(*number);
            } else if (const auto* choice = std::get_if<std::uint32_t>(&value)) {
                value_.store(*choice);
            } else if (const auto* flag = std::get_if<bool>(&value)) {
                value_.store(*flag ? 1.0 : 0.0);
            }
        });
    }

private:
    std::atomic<double> value_{0.0};
    std::atomic<bool> present_{false};
};

struct GeneralCopies {
    // Tells whether the tab exists at all, while the flag inside each copy tells whether that one
    // option was added. The getters need both to choose between their errors.
    std::atomic<bool> created{false};
    OptionCopy debug_mode;
    OptionCopy rumble_strength;
    OptionCopy mouse_sensitivity;
    OptionCopy joystick_deadzone;
    OptionCopy background_input_mode;
};
GeneralCopies general;

struct SoundCopies {
    std::atomic<bool> created{false};
    OptionCopy main_volume;
};
SoundCopies sound;

const std::vector<EnumChoice>& off_on_choices() {
    static const std::vector<EnumChoice> choices{{0, "Off", "Off"}, {1, "On", "On"}};
    return choices;
}

// Other defaults for platforms whose users expect them; none here.
constexpr bool use_alternate_defaults() { return false; }

constexpr double default_rumble_strength = 25.0;
constexpr double default_gyro_sensitivity = 25.0;
constexpr double default_joystick_deadzone = 5.0;
constexpr double default_main_volume = 100.0;
// Has to match the number given to "On" in off_on_choices, since the default and the getter both
// compare against it.
constexpr std::uint32_t background_input_on = 1;

// Gate for the general getters: it throws a message naming the missing call, where the copy alone
// would only report a bad variant access.
GeneralCopies& created_general() {
    if (!general.created.load()) {
        throw std::runtime_error("General config has not been created yet. Call create_general_tab() first.");
    }
    return general;
}

}  // namespace

// Rumble, gyro and mouse options depend on the caller's choice; the others are always added. An
// option left out is not followed either, so its copy stays absent.
Config& create_general_tab(const GeneralTabOptions& options, const std::string& tab_name) {
    general.created.store(true);
    Config& config = create_config_tab(tab_name, "general", false);
    config.add_bool_option("debug_mode", "Debug Mode", "Enables debugging features.", false, true);
    general.debug_mode.follow(config, "debug_mode", 0.0);
    if (options.rumble_option) {
        config.add_percent_option("rumble_strength", "Rumble Strength",
                                  "Controls the strength of rumble when using a controller that supports it. "
                                  "<b>Setting this to zero will disable rumble.</b>",
                                  default_rumble_strength);
        // The same default goes to the option and to its copy. If they differed, the getter would
        // disagree with the page until the first change.
        general.rumble_strength.follow(config, "rumble_strength", default_rumble_strength);
    }
    if (options.gyro_option) {
        // This option has no copy, so its value can be read only through the store that
        // get_general_config returns.
        config.add_percent_option(
            "gyro_sensitivity", "Gyro Sensitivity",
            "Controls the sensitivity of gyro aiming when using items in first person for controllers that support "
            "it.<b>Setting this to zero will disable gyro.</b><br /><br /><b>Note: To recalibrate controller gyro, "
            "set the controller down on a still, flat surface for 5 seconds.</b>",
            default_gyro_sensitivity);
    }
    if (options.mouse_option) {
        // With use_alternate_defaults returning false the default is 0.0, which the option's own
        // text describes as mouse aiming switched off.
        const double mouse_default = use_alternate_defaults() ? 50.0 : 0.0;
        config.add_percent_option(
            "mouse_sensitivity", "Mouse Sensitivity",
            "Controls the sensitivity of mouse aiming when using items in first person. <b>Setting this to zero "
            "will disable mouse aiming.</b><br /><br /><b>Note: This option does not allow mouse buttons to "
            "activate items. Mouse aiming is intended to be used with inputs that are mapped to mouse movement, "
            "such as gyro on Steam Deck.</b>",
            mouse_default);
        general.mouse_sensitivity.follow(config, "mouse_sensitivity", mouse_default);
    }
    config.add_percent_option("joystick_deadzone", "Joystick Deadzone", "Applies a deadzone to joystick inputs.",
                              default_joystick_deadzone);
    general.joystick_deadzone.follow(config, "joystick_deadzone", default_joystick_deadzone);
    config.add_enum_option("background_input_mode", "Background Input Mode",
                           "Allows the game to read controller input when out of focus.<br/><b>This setting does "
                           "not affect keyboard input.</b>",
                           off_on_choices(), background_input_on);
    general.background_input_mode.follow(config, "background_input_mode", background_input_on);
    return config;
}

Config& create_sound_tab(const std::string& tab_name) {
    sound.created.store(true);
    Config& config = create_config_tab(tab_name, "sound", false);
    config.add_percent_option("main_volume", "Main Volume", "Controls the main volume of the game.",
                              default_main_volume);
    sound.main_volume.follow(config, "main_volume", default_main_volume);
    return config;
}

// Registers the tab directly, without a store, so get_config finds nothing for it. The empty
// function means there is no check before closing, and closing writes the same controls.json that
// finalize reads.
void create_controls_tab(const std::string& tab_name) {
    register_config_tab(
        tab_name, "controls",
        [](ContextId context, Element* parent) { context.create_element<ConfigPageControls>(parent); }, {},
        [](TabCloseContext) { vantorinput::save_input_profiles(vantor::get_app_folder() / "controls.json"); });
}

Config& get_general_config() {
    // Called only for its exception; the returned copies are not used.
    created_general();
    return get_config("general");
}

// Without the general tab this throws; with the tab but no rumble option it returns false, and
// get_rumble_strength would then throw.
bool has_rumble_strength_option() { return created_general().rumble_strength.present(); }
double get_rumble_strength() { return created_general().rumble_strength.value(); }
bool has_mouse_sensitivity_option() { return created_general().mouse_sensitivity.present(); }
double get_mouse_sensitivity() { return created_general().mouse_sensitivity.value(); }
double get_joystick_deadzone() { return created_general().joystick_deadzone.value(); }
bool get_background_input_mode() { return created_general().background_input_mode.value() == background_input_on; }
bool get_debug_mode() { return created_general().debug_mode.value() != 0.0; }

double get_main_volume() {
    if (!sound.created.load()) {
        throw std::runtime_error("sound config has not been created yet. Call create_sound_tab() first.");
    }
    return sound.main_volume.value();
}

// Part of clear_config_tabs. If the copies were not forgotten, a new general tab without rumble
// would still report the strength from the previous one. A newly added OptionCopy has to join the
// list below.
void clear_general_and_sound_tabs() {
    general.created.store(false);
    sound.created.store(false);
    for (OptionCopy* copy : {&general.debug_mode, &general.rumble_strength, &general.mouse_sensitivity,
                             &general.joystick_deadzone, &general.background_input_mode, &sound.main_volume}) {
        copy->forget();
    }
}

}  // namespace vantorui::config
