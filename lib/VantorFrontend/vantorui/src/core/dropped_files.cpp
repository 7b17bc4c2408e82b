/*
 * Installs mod files dropped on the window, in two stages. `drop_files` shows the mods tab and has
 * the services stage the files into a `ModInstallState`; that state is then either committed or
 * cancelled. Errors cancel it, a set that replaces nothing is committed at once, and a set that
 * replaces installed mods waits for the user's choice.
 */
#include "vantorui/dropped_files.h"

#include <string>
#include <utility>

#include "vantorui/config_menu.h"
#include "vantorui/mod_menu.h"
#include "vantorui/mod_services.h"
#include "vantorui/prompt.h"
#include "vantorui/ui_state.h"

namespace vantorui {

namespace {

using vantor::mods::ModInstallState;

// The separator goes in front of each line once there is text, so {"a", "b"} gives "a\nb" with no
// line feed at the end, and an empty list gives an empty string.
std::string join_lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        if (!text.empty()) {
            text += '\n';
        }
        text += line;
    }
    return text;
}

void show_install_errors(const std::vector<std::string>& errors) {
    open_info_prompt("Error Installing Mods", join_lines(errors), "OK", [] {}, ButtonStyle::Tertiary);
}

// The staged files take their places; files that could not are reported rather than lost
// without a word.
void commit_and_refresh(const ModInstallState& state) {
    std::vector<std::string> errors;
    mod_menu_services().commit_mod_installation(state, errors);
    {
        // Bound to the inner braces, so it covers the list update alone and has ended before an
        // error prompt can open.
        const ContextStepOut step_out;
        update_mod_list(true);
    }
    if (!errors.empty()) {
        show_install_errors(errors);
    }
}

// "Faster Menus (1.1.0 -> 1.2.0)", or with two names "? (0.0.0) -> Faster Menus (1.2.0)".
std::string replacement_line(const vantor::mods::ModInstallEntry& entry) {
    const ModMenuServices& services = mod_menu_services();
    std::string old_name = "?";
    vantor::Version old_version;
    // The lookup uses the file name without its folder. If no mod owns that name, or its details
    // are missing, the "?" and the default version remain.
    const std::string owner = services.find_mod_id_by_path(entry.install_path.filename());
    if (!owner.empty()) {
        if (const std::optional<vantor::mods::ModDetails> details = services.get_mod_details_by_id(owner)) {
            old_name = details->display_name;
            old_version = details->version;
        }
    }
    if (old_name == entry.display_name) {
        return old_name + " (" + old_version.to_string() + " -> " + entry.version.to_string() + ")";
    }
    return old_name + " (" + old_version.to_string() + ") -> " + entry.display_name + " (" +
           entry.version.to_string() + ")";
}

}  // namespace

void drop_files(const std::vector<std::filesystem::path>& paths) {
    const ModMenuServices& services = mod_menu_services();
    // Before the UI has its modal there is nowhere to show the installation.
    if (services.is_game_started() || !config::has_config_modal()) {
        return;
    }
    config::select_config_tab("mods");
    hide_all_contexts();
    config::open_config_modal();

    // The installation below runs to its end before this function goes on, so the notice stays up
    // meanwhile and is closed before any other prompt opens.
    open_notification("Installing Mods", "Please Wait");
    ModInstallState state;
    services.install_dropped_mods(paths, state);
    close_prompt();

    // One failed file abandons the whole drop: if one of three fails, the other two are cancelled
    // as well.
    if (!state.errors.empty()) {
        show_install_errors(state.errors);
        services.cancel_mod_installation(state);
        return;
    }
    std::vector<std::string> lines;
    for (const vantor::mods::ModInstallEntry& entry : state.entries) {
        if (entry.replaces_existing) {
            lines.push_back(replacement_line(entry));
        }
    }
    // Nothing installed is replaced: the opened mods may stay open.
    if (lines.empty()) {
        commit_and_refresh(state);
        return;
    }
    // The prompt's answer can come after this function has returned, so both actions hold their
    // own copy of `state`; a reference would dangle.
    open_choice_prompt(
        "Overwrite Mods?", join_lines(lines), "Overwrite", "Cancel",
        [state] {
            // The mods are closed before the commit, so that the files about to be replaced are no
            // longer held open.
            mod_menu_services().close_mods();
            commit_and_refresh(state);
        },
        [state] { mod_menu_services().cancel_mod_installation(state); }, ButtonStyle::Success, ButtonStyle::Danger,
        true);
}

}  // namespace vantorui
