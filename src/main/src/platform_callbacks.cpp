#include "main/platform_callbacks.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "enhancements/diagnostics.h"
#include "enhancements/port_state.h"
#include "enhancements/rumble.h"
#include "halvane/threads.h"
#include "main/scripted_input.h"
#include "main/startup_log.h"
#include "platform/dialogs.h"
#include "platform/event_pump.h"
#include "platform/folders.h"
#include "platform/window_state.h"
#include "rsp/n_aspMain.h"
#include "vantorinput/console_input.h"
#include "vantorinput/player_assignment.h"
#include "vantorinput/rumble.h"
#include "vantorinput/sdl_events.h"
#include "vantorui/program_config.h"
#include "vantorui/ui_state.h"
#include "zorv/zorv_context.h"

namespace vantor::callbacks {

namespace {

constexpr int window_width = 1600;
constexpr int window_height = 900;
// The menus scale with the window's height; below this their captions and choices run together.
constexpr int minimum_window_width = 640;
constexpr int minimum_window_height = 360;
constexpr std::uint32_t audio_task = 2;

// Created once on the main thread and kept until the process ends.
SDL_Window* window = nullptr;

[[noreturn]] void exit_error() { halvane::exit_program("src/main/main", __LINE__, "exit_error", 1); }

// "VX_INPUT", read once; the file itself is read at every port-0 input read.
const std::optional<std::filesystem::path>& scripted_input_path() {
    static const std::optional<std::filesystem::path> path = platform::environment_path("VX_INPUT");
    return path;
}

}  // namespace

void* create_gfx() {
    SDL_SetHint("SDL_WINDOWS_DPI_AWARENESS", "permonitorv2");
    SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
    SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI_PS4_RUMBLE, "1");
    SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI_PS5_RUMBLE, "1");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_HAPTIC | SDL_INIT_GAMECONTROLLER) < 0) {
        std::fprintf(stderr, "Failed to initialize SDL2: %s\n", SDL_GetError());
        exit_error();
    }
    std::printf("SDL Video Driver: %s\n", SDL_GetCurrentVideoDriver());
    log_startup_time("SDL video/input initialized");
    return nullptr;
}

WindowSize first_window_size(int usable_width, int usable_height) {
    if (usable_width >= window_width && usable_height >= window_height) {
        return {window_width, window_height};
    }
    const int width = std::min(usable_width, usable_height * window_width / window_height);
    return {width, width * window_height / window_width};
}

DesktopRect first_window_area(const DesktopRect& usable, const FrameBorders& borders) {
    const int room_width = std::max(usable.width - borders.left - borders.right, 1);
    const int room_height = std::max(usable.height - borders.top - borders.bottom, 1);
    const WindowSize size = first_window_size(room_width, room_height);
    return {usable.x + borders.left + (room_width - size.width) / 2,
            usable.y + borders.top + (room_height - size.height) / 2, size.width, size.height};
}

namespace {

std::optional<DesktopRect> usable_area() {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) {
        return std::nullopt;
    }
    return DesktopRect{usable.x, usable.y, usable.w, usable.h};
}

// A window manager's frame is known only once it has framed the window, which SDL learns from
// the events after the window's creation: the window then shrinks and moves, once, so that the
// whole frame, title bar included, stays off the panels. SDL places the window's own area, the
// frame goes around it. Without a window manager no frame comes, and the first placement stands.
struct PendingFit {
    DesktopRect usable;
    std::chrono::steady_clock::time_point until;
};
std::optional<PendingFit> pending_fit;  // the main thread's

constexpr std::chrono::seconds frame_wait{10};

void fit_frame_once_known() {
    if (!pending_fit) {
        return;
    }
    if (std::chrono::steady_clock::now() > pending_fit->until) {
        pending_fit.reset();
        return;
    }
    const std::lock_guard in_xlib{platform::event_pump_mutex()};
    // A window the user or the settings made fullscreen or maximised is theirs.
    if ((SDL_GetWindowFlags(window) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED)) != 0) {
        pending_fit.reset();
        return;
    }
    FrameBorders borders;
    if (SDL_GetWindowBordersSize(window, &borders.top, &borders.left, &borders.bottom, &borders.right) != 0 ||
        borders.top + borders.left + borders.bottom + borders.right == 0) {
        return;
    }
    const DesktopRect area = first_window_area(pending_fit->usable, borders);
    SDL_SetWindowSize(window, area.width, area.height);
    SDL_SetWindowPosition(window, area.x, area.y);
    pending_fit.reset();
}

}  // namespace

halvane::WindowHandle create_window(void*) {
    const std::string title = vantorui::programconfig::get_program_name();
    // A window larger than the display would hide its own lower part, and the menus with it.
    const std::optional<DesktopRect> usable = usable_area();
    const DesktopRect area = usable ? first_window_area(*usable, {})
                                    : DesktopRect{static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(0)),
                                                  static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(0)), window_width,
                                                  window_height};
    const auto create = [&title, area](Uint32 flags) {
        return SDL_CreateWindow(title.c_str(), area.x, area.y, area.width, area.height, SDL_WINDOW_RESIZABLE | flags);
    };
    // The renderer makes its Vulkan surface on this window, which SDL allows only for a Vulkan
    // window. Without a Vulkan loader SDL refuses such a window: a plain one lets the renderer
    // report why it cannot start.
    window = create(SDL_WINDOW_VULKAN);
    if (window == nullptr) {
        std::fprintf(stderr, "Failed to create a Vulkan window: %s\n", SDL_GetError());
        window = create(0);
    }
    if (window == nullptr) {
        std::fprintf(stderr, "Failed to create window: %s\n", SDL_GetError());
        exit_error();
    }
    SDL_SetWindowMinimumSize(window, minimum_window_width, minimum_window_height);
    {
        const std::lock_guard in_xlib{platform::event_pump_mutex()};
        platform::publish_window_title(window);
    }
    if (usable) {
        pending_fit = PendingFit{*usable, std::chrono::steady_clock::now() + frame_wait};
    }
    log_startup_time("window created");
    platform::set_event_thread();
    platform::set_error_box_parent(window);
    platform::set_file_dialog_parent(window);
    vantorui::register_ui_window(window);
    // On this platform the renderer draws into the SDL window itself.
    return {window, std::hash<std::thread::id>{}(std::this_thread::get_id())};
}

// The pump goes on while an error box is open: the window keeps answering.
void update_gfx(void*) {
    fit_frame_once_known();
    vantorinput::handle_events();
}

bool get_input(int port, std::uint16_t* buttons, float* x, float* y) {
    const bool mapped = vantorinput::get_n64_input(port, buttons, x, y);
    if (port != 0 || !scripted_input_path()) {
        return mapped;
    }
    std::ifstream file{*scripted_input_path(), std::ios::binary};
    if (!file) {
        return mapped;
    }
    const std::string text{std::istreambuf_iterator<char>{file}, std::istreambuf_iterator<char>{}};
    apply_scripted_input(text, buttons, x, y);
    return true;
}

halvane::ConnectedDeviceInfo get_connected_device_info(int port) {
    constexpr halvane::ConnectedDeviceInfo present{1, 1};
    constexpr halvane::ConnectedDeviceInfo absent{0, 0};
    if (vantorinput::is_single_player_mode()) {
        return port == 0 ? present : absent;
    }
    if (port < 0) {
        return absent;
    }
    return vantorinput::is_player_index_assigned(static_cast<std::size_t>(port), false) ? present : absent;
}

rsp::Microcode* get_rsp_microcode(const OSTask* task) {
    if (task->type == audio_task) {
        return &::rsp::n_aspMain;
    }
    std::fprintf(stderr, "Unknown task: %u\n", task->type);
    return nullptr;
}

void create_render_context(std::unique_ptr<halvane::renderer::RendererContext>& out, std::uint8_t* rdram,
                           halvane::WindowHandle window, bool developer_mode) {
    set_port_rdram(rdram);
    constexpr std::uint32_t console_presentation = 0;
    out = vantorui::renderer::create_zorv_context(rdram, window, console_presentation, developer_mode);
}

std::string get_game_thread_name(const halvane::GameThread& thread) { return "[Game] " + std::to_string(thread.id()); }

void vi_callback() {
    rumble_timeout();
    vantorinput::update_rumble();
    diagnostics_per_vi();
    update_port_state_per_vi();
}

}  // namespace vantor::callbacks
