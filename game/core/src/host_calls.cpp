#include "game/host_calls.h"

#include "enhancements/diagnostics.h"
#include "enhancements/game_hooks.h"
#include "enhancements/graphics_hooks.h"
#include "halvane/message_queues.h"

namespace game {

namespace {

// The gameplay enhancements' frame-rate option, display-list checks and modelled wheels are not
// part of the program yet: the game runs at its own rate and its display lists go out unchanged.
bool game_frame_rate() { return false; }
void leave_task_unchanged(std::uint8_t*, std::uint32_t) {}

[[noreturn]] void runtime_idle_loop(std::uint8_t* rdram) { halvane::idle_thread_loop(rdram); }

}  // namespace

HostCalls default_host_calls() {
    return HostCalls{
        .idle_loop = runtime_idle_loop,
        .rom_read = vantor::rom_read_hook,
        .count_gfx_task = vantor::count_gfx_task,
        .task_log = vantor::task_log_hook,
        .swap_buffer = vantor::swap_buffer_hook,
        .use_60fps_frame_rate = game_frame_rate,
        .check_display_list = leave_task_unchanged,
        .replace_wheel_display_lists = leave_task_unchanged,
        .relocate_object_list_address = vantor::relocate_object_list_address,
        .reset_relocated_list_counts = vantor::reset_relocated_list_counts,
        .check_track_drawn = vantor::check_track_drawn,
        .filter_2d_draw_list = vantor::filter_2d_draw_list,
        .render_list_full = vantor::render_list_full,
        .clamp_to_relocated_list = vantor::clamp_to_relocated_list,
        .model_cull_half_angle = vantor::model_cull_half_angle,
        .log_viewport = vantor::log_viewport,
        .match_tire_part = vantor::match_tire_part,
        .log_car_part = vantor::log_car_part,
        .choose_view_section = vantor::choose_view_section,
        .begin_track_view = vantor::begin_track_view,
        .update_view_effects = vantor::update_view_effects,
        .cull_far_sections = vantor::cull_far_sections,
        .copy_track_geometry = vantor::copy_track_geometry,
    };
}

HostCalls& host_calls() {
    static HostCalls calls = default_host_calls();
    return calls;
}

}  // namespace game
