#include "main/program.h"

#include <SDL.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "enhancements/diagnostics.h"
#include "enhancements/game_hooks.h"
#include "enhancements/rumble.h"
#include "game/sections.h"
#include "halvane/callbacks.h"
#include "halvane/events.h"
#include "main/audio_output.h"
#include "main/autoboot.h"
#include "main/game_registration.h"
#include "main/option_tabs.h"
#include "main/platform_callbacks.h"
#include "main/startup_log.h"
#include "platform/clock.h"
#include "platform/crash_handler.h"
#include "platform/dialogs.h"
#include "platform/dynamic_library.h"
#include "platform/event_pump.h"
#include "platform/file_lock.h"
#include "platform/output_file.h"
#include "platform/utf.h"
#include "platform/window_state.h"
#include "vantor/app_folder.h"
#include "vantor/file_io.h"
#include "vantor/games.h"
#include "vantor/rsp.h"
#include "vantor/runtime.h"
#include "vantor/version.h"
#include "vantorinput/console_input.h"
#include "vantorinput/frontend_hooks.h"
#include "vantorinput/player_assignment.h"
#include "vantorui/config_tabs.h"
#include "vantorui/dropped_files.h"
#include "vantorui/launcher.h"
#include "vantorui/menus.h"
#include "vantorui/mod_menu.h"
#include "vantorui/mod_services.h"
#include "vantorui/mod_ui_exports.h"
#include "vantorui/program_config.h"
#include "vantorui/ui_input.h"
#include "vantorui/ui_state.h"
#include "zorv/texture_packs.h"
#include "zorv/zorv_context.h"

namespace vantor {

namespace {

// Standard error goes, unbuffered, to the log file beside the executable. Standard error is moved
// onto the file just created, which is never opened again by its name: where the file cannot be
// made, standard error stays as it was.
void redirect_log_file() {
    std::optional<std::string> log_path;
    try {
        log_path = log_file_path_for(platform::path_to_utf8(platform::executable_path()), log_file_name);
    } catch (const platform::conversion_error&) {
        return;
    }
    if (!log_path) {
        return;
    }
    const std::filesystem::path path = platform::utf8_to_path(*log_path);
    // Made new as every file the program writes is: a link or a pipe left at the name is replaced,
    // never written through or waited on.
    platform::OutputFile log;
    if (!log.create(path) && !log.redirect(stderr)) {
        std::setvbuf(stderr, nullptr, _IONBF, 0);
    }
}

void enter_executable_folder() {
    const std::optional<std::filesystem::path> folder = working_folder_for(platform::executable_path());
    if (!folder) {
        return;
    }
    std::error_code error;
    std::filesystem::current_path(*folder, error);
}

// Read within its limit first, so that no file in its place can hold up the start or its memory.
void load_controller_mappings() {
    const std::filesystem::path path = vantorui::get_program_path() / controller_db_file_name;
    std::string mappings;
    const FileRead read = read_file_within(path, max_controller_db_size, mappings);
    // SDL refuses an empty stream with a text of its own, which names no file.
    if (read != FileRead::read || mappings.empty()) {
        std::error_code error;
        const std::filesystem::path shown = std::filesystem::absolute(path, error);
        std::fprintf(stderr, "Failed to load controller mappings: %s %s\n",
                     platform::path_text(error ? path : shown).c_str(),
                     read != FileRead::read ? file_read_problem(read, max_controller_db_size).c_str() : "is empty");
        return;
    }
    // SDL frees the stream.
    SDL_RWops* stream = SDL_RWFromConstMem(mappings.data(), static_cast<int>(mappings.size()));
    if (stream == nullptr || SDL_GameControllerAddMappingsFromRW(stream, 1) < 0) {
        std::fprintf(stderr, "Failed to load controller mappings: %s\n", SDL_GetError());
    }
}

// The input mapping's view of the game status, of the UI (the events it hands over, the input
// mode, the quit prompt) and of the general options and the window mode. After the tabs exist.
void wire_input_mapping() {
    namespace menus = vantorui::config;
    vantorinput::FrontendHooks hooks = vantorinput::frontend_hooks();
    hooks.get_joystick_deadzone = &menus::get_joystick_deadzone;
    hooks.has_mouse_sensitivity_option = &menus::has_mouse_sensitivity_option;
    hooks.get_mouse_sensitivity = &menus::get_mouse_sensitivity;
    hooks.has_rumble_strength_option = &menus::has_rumble_strength_option;
    hooks.get_rumble_strength = &menus::get_rumble_strength;
    hooks.toggle_fullscreen = &menus::toggle_fullscreen;
    hooks.window_mode_changed = &menus::window_mode_changed;
    hooks.is_game_started = [] { return vantor::is_game_started(); };
    hooks.quit = [] { vantor::quit(); };
    hooks.open_quit_game_prompt = [] { vantorui::open_quit_game_prompt(); };
    hooks.is_context_capturing_input = [] { return vantorui::is_context_capturing_input(); };
    hooks.is_mouse_active = [] { return vantorui::is_mouse_active(); };
    hooks.activate_mouse_mode = [] { vantorui::activate_mouse_mode(); };
    hooks.queue_event = [](const SDL_Event& event) { vantorui::queue_event(event); };
    hooks.drop_files = [](const std::vector<std::u16string>& files) {
        std::vector<std::filesystem::path> paths;
        for (const std::u16string& file : files) {
            paths.push_back(platform::utf8_to_path(platform::utf16_to_utf8(file)));
        }
        vantorui::drop_files(paths);
    };
    hooks.refresh_mod_menu = [] { vantorui::refresh_mod_menu(); };
    vantorinput::set_frontend_hooks(std::move(hooks));
}

void wire_diagnostics() {
    process_diagnostics().set_queued_audio_bytes_reader(&audio::get_queued_audio_bytes);
    set_vi_black_writer([](bool black) { halvane::vi_set_black(black ? 1u : 0u); });
}

void install_autoboot(const std::string& game_id) {
    try {
        setup_autoboot(game_id);
    } catch (const std::filesystem::filesystem_error& error) {
        // A "VX_ROM" that is no usable path turns autoboot off instead of ending the start-up.
        std::fprintf(stderr, "VX_ROM is not a usable path: %s\n", error.what());
    }
}

// The menus in the UI frame, the volume and the renderer's reports of the device and display in
// the option pages.
void wire_menus(const std::string& game_id) {
    audio::set_volume_reader(&vantorui::config::get_main_volume);
    vantorui::set_launcher_game(game_id);
    vantorui::install_menus();
    vantorui::ModMenuServices mod_services = vantorui::default_mod_menu_services();
    mod_services.is_texture_pack_option = [](const vantor::config::ConfigOption& option) {
        return vantorui::renderer::is_texture_pack_enable_config_option(option, true);
    };
    mod_services.enable_texture_pack = &vantorui::renderer::secondary_enable_texture_pack;
    mod_services.disable_texture_pack = &vantorui::renderer::secondary_disable_texture_pack;
    vantorui::set_mod_menu_services(std::move(mod_services));
    // Mods that hold a texture pack load it when they are loaded or enabled.
    vantorui::renderer::install_mod_texture_packs();
    vantorui::renderer::set_graphics_tab_hooks({
        [](bool sample_positions) {
            vantorui::config::set_msaa_availability(sample_positions, vantorui::renderer::get_max_msaa());
        },
        [](std::int32_t rate) { vantorui::config::update_refresh_rate_description(static_cast<std::uint32_t>(rate)); },
    });
}

void update_window(void* gfx_data) {
    callbacks::update_gfx(gfx_data);
    vantorui::run_main_thread_tasks();
}

// Start-up's end on a failure the user must see: the text in the log, then in the error box.
// The main thread waits for the box as it does once the window exists, pumping SDL's events:
// SIGTERM, which SDL's handler turns into a quit, ends the wait, even before anything else of SDL
// has started. Returns the exit status.
int fail_start_up(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    SDL_InitSubSystem(SDL_INIT_EVENTS);
    platform::set_event_thread();
    vantorui::show_error(message.c_str());
    vantorui::wait_for_error_boxes();
    return 1;
}

// The data folder is one copy's at a time. Taken before anything is opened or written, the log
// beside the executable included, so that a second copy started with the folder leaves the first
// copy's files as they are. Held until the process ends; the system drops it then, after a crash
// too. A folder that cannot be found or made is `failed` here and reported by `choose_app_folder`.
platform::FileLock::Result lock_app_folder(std::error_code& error) {
    static platform::FileLock lock;
    try {
        set_app_folder(vantorui::get_app_folder_path());
    } catch (const std::filesystem::filesystem_error& failure) {
        error = failure.code();
        return platform::FileLock::Result::failed;
    }
    const std::filesystem::path folder = get_app_folder();
    std::filesystem::create_directories(folder, error);
    return error ? platform::FileLock::Result::failed : lock.lock(folder / lock_file_name, error);
}

// The data folder, made and proven writable before anything is stored in it. Empty when it can
// be used, else why not.
std::string choose_app_folder() {
    try {
        set_app_folder(vantorui::get_app_folder_path());
    } catch (const std::filesystem::filesystem_error& error) {
        return std::string{"The data folder cannot be found: "} + error.what();
    }
    return prepare_app_folder();
}

}  // namespace

int run_program() {
    Version version;
    if (!Version::from_string(project_version_text, version)) {
        halvane::report_error("Invalid version string: " + std::string{project_version_text});
        return 1;
    }
    // Named before anything can show an error box, so that every box has its title; the data
    // folder's name and place (the executable's folder in portable mode) come before the log.
    vantorui::programconfig::set_program_name(program_display_name);
    vantorui::programconfig::set_program_id(program_id);
    enter_executable_folder();
    std::error_code lock_error;
    const platform::FileLock::Result lock = lock_app_folder(lock_error);
    if (lock == platform::FileLock::Result::held_elsewhere) {
        // Standard error is still where the program was started from: the log is the other copy's.
        return fail_start_up(std::string{program_display_name} + " is already running with the data folder " +
                             platform::path_text(get_app_folder()) + ". Close it before starting the program again.");
    }

    // The log file comes next, so that its first line is the first step.
    redirect_log_file();
    log_startup_time("main");

    platform::install_crash_handler();
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const platform::FineTimerPeriod timer_period;

#if defined(_WIN32)
    // WASAPI, unless the environment names a driver (tests name "dummy").
    SDL_setenv("SDL_AUDIODRIVER", "wasapi", 0);
#endif
    // Elsewhere SDL picks the audio driver, unless the environment names one (tests use "disk").
    SDL_InitSubSystem(SDL_INIT_AUDIO);
    if (const std::string failure = audio::init_audio_output(audio_output_rate); !failure.empty()) {
        return fail_start_up(failure);
    }
    log_startup_time("audio initialized");
    // Without a display they fail each dialog at once; the program goes on without them. Their
    // hidden window destroyed from outside ends the program as its own window's destruction does.
    platform::set_file_dialog_window_lost(&platform::report_window_destroyed);
    platform::start_file_dialogs();
    log_startup_time("file dialogs initialized");

    load_controller_mappings();
    vantorui::register_primary_font("InterVariable.ttf", "Inter Variable");
    if (const std::string failure = choose_app_folder(); !failure.empty()) {
        return fail_start_up(failure);
    }
    if (lock == platform::FileLock::Result::failed) {
        // A file system without locks must not keep the user from the program.
        std::fprintf(stderr, "The data folder %s cannot be locked (%s); a second copy is not kept from it\n",
                     platform::path_text(get_app_folder()).c_str(), lock_error.message().c_str());
    }

    for (const GameEntry& entry : game::static_games()) {
        register_game(entry);
    }
    ::game::register_code_sections();
    vantorui::register_ui_exports();
    vantorinput::set_single_player_mode(true);
    register_game_options();
    wire_input_mapping();
    wire_diagnostics();
    const std::string& game_id = game::static_games().front().game_id;
    wire_menus(game_id);
    install_autoboot(game_id);

    const rsp_callbacks rsp{&callbacks::get_rsp_microcode};
    const halvane::renderer_callbacks renderer{&callbacks::create_render_context, nullptr};
    const halvane::audio_callbacks audio{&audio::queue_samples, &audio::get_frames_remaining, &audio::set_frequency};
    const halvane::input_callbacks input{&vantorinput::poll_input, &callbacks::get_input, &set_rumble,
                                         &callbacks::get_connected_device_info};
    const halvane::gfx_callbacks window{&callbacks::create_gfx, &callbacks::create_window, &update_window};
    const halvane::events_callbacks events{&callbacks::vi_callback, nullptr};
    const halvane::error_callbacks errors{&vantorui::show_error, &vantorui::wait_for_error_boxes};
    const halvane::threads_callbacks threads{&callbacks::get_game_thread_name};

    log_startup_time("starting runtime");
    const bool ended_normally = start(version, no_window, rsp, renderer, audio, input, window, events, errors, threads);

    platform::stop_file_dialogs();
    std::fflush(nullptr);
    return ended_normally ? 0 : 1;
}

}  // namespace vantor
