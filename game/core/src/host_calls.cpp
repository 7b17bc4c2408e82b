/*
 * Binds the hooks that translated game code calls to the functions that implement them in the
 * runtime and the port. One function builds a fresh table of defaults by value, and another keeps
 * a single mutable copy of it for the whole process. Game code reads a pointer from that shared
 * copy and calls through it, so a replaced entry takes effect from the next call made through the
 * table.
 */
#include "game/host_calls.h"

#include "enhancements/ai_braking.h"
#include "enhancements/diagnostics.h"
#include "enhancements/driving_aids.h"
#include "enhancements/display_list_check.h"
#include "enhancements/frame_pacing.h"
#include "enhancements/game_hooks.h"
#include "enhancements/graphics_hooks.h"
#include "enhancements/modelled_wheels.h"
#include "enhancements/object_lists.h"
#include "enhancements/part_markers.h"
#include "enhancements/pedals.h"
#include "enhancements/port_state.h"
#include "enhancements/rumble.h"
#include "enhancements/section_match.h"
#include "enhancements/track_geometry.h"
#include "enhancements/track_view.h"
#include "enhancements/walls.h"
#include "halvane/message_queues.h"

namespace game {

namespace {

// Wraps the runtime's loop so that the table entry stays local to this file. Control must not come
// back from the loop: returning from a noreturn function is undefined behaviour.
[[noreturn]] void runtime_idle_loop(std::uint8_t* rdram) { halvane::idle_thread_loop(rdram); }

}  // namespace

HostCalls default_host_calls() {
    // The initializers must keep the order in which HostCalls declares its members, or the code
    // does not compile. A member left out here would silently become a null pointer, so a new hook
    // needs its line in both places.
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
        .apply_pedal_input = vantor::apply_pedal_input,
        .set_pedal_car = vantor::set_pedal_car,
        .apply_pedal_caps = vantor::apply_pedal_caps,
        .apply_auto_gearbox = vantor::apply_auto_gearbox,
        .log_gear_shift = vantor::log_gear_shift,
        .apply_slip_rumble = vantor::apply_slip_rumble,
        .wall_test_hold = vantor::wall_test_hold,
        .wall_test_harness = vantor::wall_test_harness,
        .extend_car_collision_flags = vantor::extend_car_collision_flags,
        .wall_pushout = vantor::wall_pushout,
        .drop_repeated_part_draw = vantor::drop_repeated_part_draw,
        .record_track_point = vantor::record_track_point,
        .log_track_section_match = vantor::log_track_section_match,
        .begin_car_update = vantor::begin_car_update,
        .update_ai_heading = vantor::update_ai_heading,
        .car_update_draw_flags = vantor::car_update_draw_flags,
        .reduce_ai_speed = vantor::reduce_ai_speed,
    };
}

HostCalls& host_calls() {
    // Built on the first call, which the language makes safe between threads; later writes to
    // entries have no lock. Assigning default_host_calls() to the returned reference undoes
    // replaced entries.
    static HostCalls calls = default_host_calls();
    return calls;
}

}  // namespace game
