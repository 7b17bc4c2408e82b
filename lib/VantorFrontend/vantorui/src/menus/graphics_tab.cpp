/*
 * Builds the graphics page of the configuration and carries its values to the renderer.
 * create_graphics_tab() has to run first: the functions that touch the page go through graphics(),
 * which throws before that and again after clear_graphics_tab(). Saving or loading the page ends
 * in apply_graphics_options(), which copies the values in effect into one renderer struct. News
 * from outside, such as a fullscreen switch, the GPU's MSAA limits or the display's refresh rate,
 * is not written to the page at once but queued with queue_config_change() and applied when the
 * queue runs.
 */
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "config_tabs_state.h"
#include "halvane/renderer_context.h"
#include "platform/utf.h"
#include "vantorui/config_tabs.h"

namespace vantorui::config {

namespace {

using vantor::config::EnumChoice;
using vantor::config::OptionChangeContext;

// Raised by create_graphics_tab() and lowered by clear_graphics_tab(). It is atomic because the
// functions that queue a change test it on their caller's thread, and the queued change tests it
// again when it runs.
std::atomic<bool> graphics_created{false};
// The window's fullscreen state as the window last reported it.
std::atomic<bool> window_fullscreen{false};

// The one way to the page in this code. The id has to be the one create_graphics_tab() registers,
// "graphics", whatever name the tab shows.
Config& graphics() {
    if (!graphics_created.load()) {
        throw std::runtime_error("Graphics config has not been created yet. Call create_graphics_tab() first.");
    }
    return get_config("graphics");
}

// In each choice list the number is what the code compares and hands to the renderer, so
// renumbering an entry also means changing the constants below and the bare default values in
// create_graphics_tab().
const std::vector<EnumChoice> resolution_choices{
    {0, "Original", "Original"}, {1, "Original2x", "Original 2x"}, {2, "Auto", "Auto"}};
// The numbers here are the factors themselves, 0, 2 and 4, and not positions in the list:
// read_downsampling() matches the file's number against them. The MSAA list differs, as its 1
// stands for 2X and its 2 for 4X.
const std::vector<EnumChoice> downsampling_choices{{0, "Off", "Off"}, {2, "2x", "2x"}, {4, "4x", "4x"}};
const std::vector<EnumChoice> window_mode_choices{{0, "Windowed", "Windowed"}, {1, "Fullscreen", "Fullscreen"}};
const std::vector<EnumChoice> graphics_api_choices{{0, "Auto", "Auto"}, {1, "D3D12", "D3D12"}, {2, "Vulkan", "Vulkan"}};
const std::vector<EnumChoice> aspect_ratio_choices{{0, "Original", "Original"}, {1, "Expand", "Expand"}};
const std::vector<EnumChoice> msaa_choices{{0, "None", "None"}, {1, "MSAA2X", "2X"}, {2, "MSAA4X", "4X"}};
const std::vector<EnumChoice> frame_rate_choices{
    {0, "Original", "Original"}, {1, "Display", "Display"}, {2, "Manual", "Manual"}};
const std::vector<EnumChoice> high_precision_choices{{0, "Auto", "Auto"}, {1, "On", "On"}, {2, "Off", "Off"}};
const std::vector<EnumChoice> hud_placement_choices{
    {0, "Original", "Original"}, {1, "Clamp16x9", "16:9"}, {2, "Expand", "Expand"}};

constexpr std::uint32_t resolution_original = 0;
constexpr std::uint32_t resolution_original_2x = 1;
constexpr std::uint32_t resolution_auto = 2;
constexpr std::uint32_t downsampling_off = 0;
constexpr std::uint32_t msaa_2x = 1;
constexpr std::uint32_t msaa_4x = 2;
constexpr std::uint32_t default_refresh_rate = 60;
constexpr std::uint32_t windowed = 0;
constexpr std::uint32_t fullscreen = 1;

// The file keeps the downsampling factor as a bare number. A value that is no factor (a hand
// edit such as "2x") would stop the whole start-up, or reach the renderer as an absurd scale: it
// takes the default instead, with a line in the log. An absent value does so silently.
ConfigValue read_downsampling(const nlohmann::json& stored, std::string_view shown) {
    // The number is compared as a double, so a huge one is never cast to an integer; it just
    // matches nothing. The fraction is dropped first: 2.9 becomes 2 and is taken as 2x, while 3
    // matches no entry and falls through to the log line. Of the booleans, false counts as 0 and
    // gives Off, and true counts as 1 and is refused.
    if (stored.is_number() || stored.is_boolean()) {
        const double number = stored.is_boolean() ? (stored.get<bool>() ? 1.0 : 0.0) : stored.get<double>();
        for (const EnumChoice& choice : downsampling_choices) {
            if (std::trunc(number) == static_cast<double>(choice.value)) {
                return choice.value;
            }
        }
    }
    // Reached by strings, arrays and objects as well as by numbers that matched no entry. Null is
    // the absent value, which gets the default without a message.
    if (!stored.is_null()) {
        std::fprintf(stderr, "[config] graphics: \"ds_option\" holds %s, which is no downsampling factor: using 0\n",
                     platform::log_text(shown).c_str());
    }
    return downsampling_off;
}

// Writes the chosen number as it is, so 4x is stored as 4 and read_downsampling() finds the same
// entry on the next load.
nlohmann::json write_downsampling(const ConfigValue& value) { return std::get<std::uint32_t>(value); }

// Toward zero; a stored number beyond the 32-bit range saturates, NaN gives 0.
std::int32_t truncate_to_int32(double value) {
    // NaN has to go first: std::clamp would hand it on unchanged, and casting it to an integer is
    // undefined behaviour.
    if (std::isnan(value)) {
        return 0;
    }
    // Both limits fit a double exactly, so the cast after the clamp is in range. 59.94 gives 59,
    // -0.5 gives 0 and 1e12 gives 2147483647.
    constexpr double lowest = std::numeric_limits<std::int32_t>::min();
    constexpr double highest = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::trunc(std::clamp(value, lowest, highest)));
}

// Reads the value in effect, not a pending edit. The option has to be an enum: std::get throws
// std::bad_variant_access for an option that holds a bool or a double.
std::uint32_t choice(Config& config, std::string_view id) {
    return std::get<std::uint32_t>(config.get_option_value(id));
}

// The window mode alone takes effect (other pending edits of the page stay pending); its row is
// redrawn, as the change did not come from it, and the file keeps it. Saving hands the options to
// the renderer.
void store_window_mode(Config& config, std::uint32_t mode) {
    config.set_option_value("wm_option", mode);
    // Has to come before the save: apply_graphics_options(), which the save runs, reads the values
    // in effect and would otherwise send the renderer the old window mode.
    config.apply_option_change("wm_option");
    config.queue_ui_update(config.get_schema().id_to_index.at("wm_option"), vantor::config::OptionUpdateKind::Value);
    config.save_config(config.to_json());
}

}  // namespace

// The text of both framerate rows, with the detected rate at its end. A rate of 144 ends it with
// "144hz".
std::string refresh_rate_description(std::uint32_t rate) {
    return "Sets the game's output framerate. This option does not affect gameplay.<br /><br />Note: If you have "
           "issues with <vantor-color primary>Display</vantor-color> mode while using an external frame limiter, use "
           "<vantor-color primary>Manual</vantor-color> mode instead and configure it to that same frame "
           "limit.<br /><br /><vantor-color primary>Detected display refresh rate: " +
           std::to_string(rate) + "hz</vantor-color>";
}

Config& create_graphics_tab(const std::string& tab_name) {
    // Raised before the page is filled, because update_downsampling_text() is called further down
    // while the page is still being built and reaches it through graphics().
    graphics_created.store(true);
    Config& config = create_config_tab(tab_name, "graphics", true);
    // Both events share one function, so the renderer gets the full set of values after a load
    // just as after a save.
    config.set_on_save(&apply_graphics_options);
    config.set_on_load(&apply_graphics_options);

    config.add_bool_option("developer_mode", "Dev Mode", "Enables developer features.", false, true);
    config.add_enum_option(
        "res_option", "Resolution",
        "Sets the output resolution of the game. <vantor-color primary>Original</vantor-color> matches the game's "
        "original 240p resolution. <vantor-color primary>Original 2x</vantor-color> will render at 480p. "
        "<vantor-color primary>Auto</vantor-color> will scale based on the game window's resolution.",
        resolution_choices, resolution_auto);
    // The callback passes on the new resolution it was given. The context goes with it, so that
    // the downsampling factor is read from the same side, pending or in effect.
    config.add_change_callback("res_option", [](ConfigValue value, ConfigValue, OptionChangeContext context) {
        update_downsampling_text(std::get<std::uint32_t>(value), context);
    });
    config.add_enum_option(
        "ds_option", "Downsampling Quality",
        "Renders at a higher resolution and scales it down to the output resolution for increased quality. Only "
        "available in <vantor-color primary>Original</vantor-color> and <vantor-color primary>Original "
        "2x</vantor-color> resolution.<br /><br />Note: <vantor-color primary>4x</vantor-color> downsampling quality "
        "at <vantor-color primary>Original 2x</vantor-color> resolution may cause performance issues on low end "
        "devices, as it will cause the game to render <vantor-color warning>at almost 4k internal "
        "resolution</vantor-color>.",
        downsampling_choices, downsampling_off);
    // The note depends on both options, and here the other one changed: the resolution is fetched
    // for the same context, so that a pending factor is paired with the pending resolution.
    config.add_change_callback("ds_option", [](ConfigValue, ConfigValue, OptionChangeContext context) {
        update_downsampling_text(std::get<std::uint32_t>(get_graphics_option_value("res_option", context)), context);
    });
    // Auto resolution disables the row but leaves its value alone, so a factor chosen earlier is
    // still stored and still handed to the renderer.
    config.add_disabled_from_rule("ds_option", "res_option", std::vector<ConfigValue>{resolution_auto});
    config.set_option_json_reader("ds_option", &read_downsampling);
    config.set_option_json_writer("ds_option", &write_downsampling);
    // The note of the defaults: a missing file loads no value, so no callback would set it.
    update_downsampling_text(resolution_auto, OptionChangeContext::Load);
    config.add_enum_option(
        "ar_option", "Aspect Ratio",
        "Sets the horizontal aspect ratio. <vantor-color primary>Original</vantor-color> uses the game's original "
        "4:3 aspect ratio. <vantor-color primary>Expand</vantor-color> will adjust to match the game window's aspect "
        "ratio.",
        aspect_ratio_choices, 1);
    config.add_enum_option(
        "wm_option", "Window Mode",
        "Sets whether the game should display <vantor-color primary>Windowed</vantor-color> or <vantor-color "
        "primary>Fullscreen</vantor-color>. You can also use <vantor-color primary>F11</vantor-color> or "
        "<vantor-color primary>Alt + Enter</vantor-color> to toggle this option.",
        window_mode_choices, windowed);
    // Until update_refresh_rate_description() brings the display's real rate, both rows name 60.
    const std::string rate_text = refresh_rate_description(default_refresh_rate);
    config.add_enum_option("rr_option", "Framerate", rate_text, frame_rate_choices, 1);
    config.add_number_option("rr_manual_value", "", rate_text, 20.0, 240.0, 1.0, 0, false, 60.0);
    // The manual rate shows for Manual (2) alone, being hidden for Original (0) and Display (1).
    // The values are written as unsigned because the enum options hold std::uint32_t in the
    // variant.
    config.add_hidden_from_rule("rr_manual_value", "rr_option", std::vector<ConfigValue>{0u, 1u});
    config.add_enum_option(
        "msaa_option", "MS Anti-Aliasing",
        "Sets the multisample anti-aliasing (MSAA) quality level. This reduces jagged edges in the final image at "
        "the expense of rendering performance.<br /><br /><vantor-color primary>Note: This option won't be "
        "available if your GPU does not support programmable MSAA sample positions, as it is currently required to "
        "avoid rendering glitches.</vantor-color>",
        msaa_choices, msaa_2x);
    config.add_enum_option("hr_option", "HUD Placement",
                           "Adjusts the placement of HUD elements to fit the selected aspect ratio. <vantor-color "
                           "primary>Expand</vantor-color> will use the aspect ratio of the game's output window.",
                           hud_placement_choices, 1);
    config.add_enum_option("api_option", "Graphics API", "Selects the graphics API to use.", graphics_api_choices, 0,
                           true);
    config.add_enum_option("hpfb_option", "High Precision Framebuffer",
                           "Sets whether to use a high precision framebuffer.", high_precision_choices, 2, true);
    return config;
}

Config& get_graphics_config() { return graphics(); }

// Only the Pending context reads the edit that is not applied yet. Every other context, Load
// included, gets the value in effect.
ConfigValue get_graphics_option_value(std::string_view id, OptionChangeContext context) {
    Config& config = graphics();
    return context == OptionChangeContext::Pending ? config.get_temp_option_value(id) : config.get_option_value(id);
}

// Runs as the page's save and load callback. It reads only values in effect, so an edit still
// pending on the page does not reach the renderer. A new graphics option needs its own line here,
// or the renderer keeps the struct's default for it.
void apply_graphics_options() {
    Config& config = graphics();
    halvane::renderer::GraphicsConfig applied;
    applied.developer_mode = std::get<bool>(config.get_option_value("developer_mode"));
    applied.res_option = choice(config, "res_option");
    applied.wm_option = choice(config, "wm_option");
    applied.hr_option = choice(config, "hr_option");
    applied.api_option = choice(config, "api_option");
    applied.ar_option = choice(config, "ar_option");
    applied.msaa_option = choice(config, "msaa_option");
    applied.rr_option = choice(config, "rr_option");
    applied.hpfb_option = choice(config, "hpfb_option");
    // The row holds a double while the renderer takes a whole number, so a stored 75.5 is handed
    // over as 75.
    applied.rr_manual_value = truncate_to_int32(std::get<double>(config.get_option_value("rr_manual_value")));
    applied.ds_option = choice(config, "ds_option");
    halvane::renderer::apply_graphics_config(applied);
}

// The resolution is a parameter because the callers hold it already, whereas the factor is read
// here for the given context. ds_option must therefore exist before the first call.
void update_downsampling_text(std::uint32_t resolution, OptionChangeContext context) {
    const auto downsampling = std::get<std::uint32_t>(get_graphics_option_value("ds_option", context));
    std::string text;
    // The rendered height is the output height times the factor: 240 at 2x is 480 and at 4x is
    // 960, 480 at 2x is 960 and at 4x is 1920, which the text calls 4K. With downsampling off the
    // note is empty. Any resolution that is neither of the two originals takes the last branch.
    if (resolution == resolution_original) {
        text = downsampling == 4   ? "Rendered in 960p and scaled to 240p"
               : downsampling == 2 ? "Rendered in 480p and scaled to 240p"
                                   : "";
    } else if (resolution == resolution_original_2x) {
        text = downsampling == 4   ? "Rendered in 4K and scaled to 480p"
               : downsampling == 2 ? "Rendered in 960p and scaled to 480p"
                                   : "";
    } else {
        text = "Downsampling is not available at auto resolution";
    }
    graphics().set_option_detail_text("ds_option", std::move(text));
}

void toggle_fullscreen() {
    // Called only for its check: a missing page throws here, in the caller, and not later inside
    // the queued change. The functions below that queue a change do the same.
    graphics();
    queue_config_change([] {
        Config& config = graphics();
        // From the mode in effect, which the window's state keeps; a pending edit of the row is no
        // state of the window.
        store_window_mode(config, choice(config, "wm_option") == windowed ? fullscreen : windowed);
    });
}

// The state is stored before the change is queued, so the change sees this report or a newer one.
// If the page says Fullscreen and the window reports windowed and then fullscreen before the queue
// runs, both changes read fullscreen, find it in effect and store nothing.
void window_mode_changed(bool is_fullscreen) {
    graphics();
    window_fullscreen.store(is_fullscreen);
    queue_config_change([] {
        Config& config = graphics();
        // The latest state, not this report's: one applied after the window moved on would send the
        // window back, and the report of that back again.
        const std::uint32_t mode = window_fullscreen.load() ? fullscreen : windowed;
        // The mode in effect already: the renderer's own change coming back, which is not applied again.
        if (choice(config, "wm_option") != mode) {
            store_window_mode(config, mode);
        }
    });
}

// Without sample positions the whole row is disabled and the single levels no longer matter.
// Otherwise max_msaa is compared in the numbers of the choice list: 0 or less takes away 2X and
// 4X, 1 takes away 4X only, and 2 or more leaves the row as it was.
void set_msaa_availability(bool sample_positions_supported, std::int32_t max_msaa) {
    graphics();
    queue_config_change([sample_positions_supported, max_msaa] {
        Config& config = graphics();
        if (!sample_positions_supported) {
            config.set_option_detail_text("msaa_option", "Not available (missing sample positions support)");
            config.set_option_disabled("msaa_option", true);
            return;
        }
        // The stored choice is left as it is: a disabled choice may stay selected.
        if (max_msaa <= 0) {
            config.set_enum_value_disabled("msaa_option", msaa_2x, true);
            config.set_enum_value_disabled("msaa_option", msaa_4x, true);
        } else if (max_msaa == 1) {
            config.set_enum_value_disabled("msaa_option", msaa_4x, true);
        }
    });
}

// Both rows were created with the same text, so both are given the new one and name the same rate
// whichever is looked at.
void update_refresh_rate_description(std::uint32_t rate) {
    graphics();
    queue_config_change([rate] {
        Config& config = graphics();
        const std::string text = refresh_rate_description(rate);
        config.set_option_description("rr_option", text);
        config.set_option_description("rr_manual_value", text);
    });
}

// Only lowers the flag and leaves the config itself alone. Queued changes call graphics() as well,
// so they need the flag to be still raised when they run.
void clear_graphics_tab() { graphics_created.store(false); }

}  // namespace vantorui::config
