#pragma once

// The operations this program puts into the runtime's callback records: SDL start-up and the
// window, reading a controller port, the devices of a port, the RSP microcode choice, the
// renderer's creation, game thread names and the per-VI callback. `main` fills the records.

#include <cstdint>
#include <memory>
#include <string>

#include "halvane/callbacks.h"
#include "vantor/rsp.h"

namespace vantor::callbacks {

// Window record. `create_gfx` and `create_window` end the program when SDL or the window fails.
// The window opens at 1600 x 900 where the display's usable area holds it, else at the largest
// 16:9 size that it holds.
struct WindowSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const WindowSize&, const WindowSize&) = default;
};
WindowSize first_window_size(int usable_width, int usable_height);

// A rectangle on the desktop, in SDL's coordinates.
struct DesktopRect {
    int x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const DesktopRect&, const DesktopRect&) = default;
};
// What the window manager's frame adds on each side of the window's own area.
struct FrameBorders {
    int top = 0, left = 0, bottom = 0, right = 0;
};
// The window's own area for its first size, such that the whole frame lies in `usable` (the
// display less its panels) and is centred there.
DesktopRect first_window_area(const DesktopRect& usable, const FrameBorders& borders);
void* create_gfx();
halvane::WindowHandle create_window(void* gfx_data);
void update_gfx(void* gfx_data);

// Input record (polling comes from the input mapping, rumble from the gameplay enhancements).
bool get_input(int port, std::uint16_t* buttons, float* x, float* y);
halvane::ConnectedDeviceInfo get_connected_device_info(int port);

// RSP record: the translated audio microcode for audio tasks (type 2), null for anything else.
rsp::Microcode* get_rsp_microcode(const OSTask* task);

// Renderer record: records the RDRAM base for the port and creates the renderer context.
void create_render_context(std::unique_ptr<halvane::renderer::RendererContext>& out, std::uint8_t* rdram,
                           halvane::WindowHandle window, bool developer_mode);

// Threads record: "[Game] <id>".
std::string get_game_thread_name(const halvane::GameThread& thread);

// Events record: rumble time-out, rumble smoothing, diagnostics, the per-VI port state, in this
// order.
void vi_callback();

}  // namespace vantor::callbacks
