#include "game/host_calls.h"

#include "enhancements/diagnostics.h"
#include "enhancements/display_list_check.h"
#include "enhancements/frame_pacing.h"
#include "enhancements/game_hooks.h"
#include "enhancements/graphics_hooks.h"
#include "enhancements/modelled_wheels.h"
#include "enhancements/object_lists.h"
#include "enhancements/part_markers.h"
#include "enhancements/port_state.h"
#include "enhancements/track_geometry.h"
#include "enhancements/track_view.h"
#include "halvane/message_queues.h"

namespace game {

namespace {

// The port's section-match correction is not part of the program yet: the game's first match holds.
void leave_track_search_alone(std::uint8_t*, vantor::RegisterContext*) {}

// Nor are its pedal, traction-control, gearbox and wall-test hooks: the cars drive as the game's own.
void no_pedal_input(std::uint8_t*, std::uint32_t, std::uint32_t) {}
void no_pedal_log_car(std::uint32_t) {}
void no_throttle_cap(std::uint8_t*, std::uint32_t) {}
void no_car_hook(std::uint8_t*, std::uint32_t) {}
void no_gear_log(std::uint8_t*, vantor::RegisterContext*) {}
// Nor its slip rumble: the pads rumble only as the game asks.
void no_slip_rumble(std::uint8_t*, std::uint32_t) {}
// Nor its wall push-out: a car in a wall is answered by the game's own wall code alone.
void no_wall_pushout(std::uint8_t*, vantor::RegisterContext*, std::uint32_t) {}

// Nor is its AI braking behind players: the computer drivers keep the game's speeds.
void no_ai_heading(std::uint8_t*) {}
void keep_ai_speed(std::uint8_t*, std::uint32_t) {}

[[noreturn]] void runtime_idle_loop(std::uint8_t* rdram) { halvane::idle_thread_loop(rdram); }

}  // namespace

HostCalls default_host_calls() {
    return HostCalls{
        .idle_loop = runtime_idle_loop,
        .rom_read = vantor::rom_read_hook,
        .count_gfx_task = vantor::count_gfx_task,
        .task_log = vantor::task_log_hook,
        .swap_buffer = vantor::swap_buffer_hook,
        .use_60fps_frame_rate = vantor::use_60fps_frame_rate,
        .check_display_list = vantor::check_display_list,
        .replace_wheel_display_lists = vantor::replace_wheel_display_lists,
        .relocate_object_list_address = vantor::relocate_object_list_address,
        .reset_relocated_list_counts = vantor::reset_relocated_list_counts,
        .check_track_drawn = vantor::check_track_drawn,
        .filter_2d_draw_list = vantor::filter_2d_draw_list,
        .render_list_full = vantor::render_list_full,
        .clamp_to_relocated_list = vantor::clamp_to_relocated_list,
        .view_cone_half_angle = vantor::view_cone_half_angle,
        .log_viewport = vantor::log_viewport,
        .match_tire_part = vantor::match_tire_part,
        .log_car_part = vantor::log_car_part,
        .choose_view_section = vantor::choose_view_section,
        .begin_track_view = vantor::begin_track_view,
        .update_view_effects = vantor::update_view_effects,
        .cull_far_sections = vantor::cull_far_sections,
        .copy_track_geometry = vantor::copy_track_geometry,
        .apply_pedal_input = no_pedal_input,
        .set_pedal_log_car = no_pedal_log_car,
        .cap_throttle = no_throttle_cap,
        .apply_auto_gearbox = no_car_hook,
        .log_gear_shift = no_gear_log,
        .slip_rumble = no_slip_rumble,
        .wall_test_hold = no_car_hook,
        .wall_test_harness = no_car_hook,
        .extend_car_collision_flags = vantor::extend_car_collision_flags,
        .wall_pushout = no_wall_pushout,
        .drop_repeated_part_draw = vantor::drop_repeated_part_draw,
        .record_track_point = leave_track_search_alone,
        .log_track_section_match = leave_track_search_alone,
        .begin_car_update = vantor::begin_car_update,
        .update_ai_heading = no_ai_heading,
        .car_update_draw_flags = vantor::car_update_draw_flags,
        .reduce_ai_speed = keep_ai_speed,
    };
}

HostCalls& host_calls() {
    static HostCalls calls = default_host_calls();
    return calls;
}

}  // namespace game
