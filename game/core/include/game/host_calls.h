#pragma once

// The host code that the translated game calls at fixed places: the runtime's idle loop and the
// port's hooks. One table, so that tests put recorders in place of the port and the runtime; the
// program keeps the defaults.

#include <cstdint>

namespace vantor {
struct RegisterContext;
}

namespace game {

struct HostCalls {
    // The runtime's idle loop of the game's idle thread; never returns.
    void (*idle_loop)(std::uint8_t* rdram);
    // Sees every synchronous ROM read (and loads or unloads the code overlay for its ranges).
    void (*rom_read)(std::uint32_t rom, std::uint32_t ram, std::uint32_t size);
    // Before a task starts: site 0 graphics, 1 audio, 2 a resumed graphics task.
    void (*count_gfx_task)();
    void (*task_log)(std::uint8_t* rdram, std::uint32_t task, int site);
    void (*swap_buffer)(std::uint32_t framebuffer);
    // True when the port's frame rate is 60 FPS: the game's half-rate flag is then ignored.
    bool (*use_60fps_frame_rate)();
    // Before a graphics task starts, on its OSTask record.
    void (*check_display_list)(std::uint8_t* rdram, std::uint32_t task);
    void (*replace_wheel_display_lists)(std::uint8_t* rdram, std::uint32_t task);
    // The model render lists live in expansion RAM: a game address inside them becomes the
    // address in the enlarged copy; the enlarged lists are emptied when the graphics thread starts
    // and every frame.
    std::uint32_t (*relocate_object_list_address)(std::uint32_t address);
    void (*reset_relocated_list_counts)(std::uint8_t* rdram);
    // At the start of each frame's main display list, with the display-list buffer index: counts
    // the port's frame and, with an extended draw distance, moves the display-list pointer and the
    // track-matrix cursor to expansion RAM.
    void (*check_track_drawn)(std::uint8_t* rdram, std::uint32_t buffer_index);
    // Before the 2D pass: may thin out the drawn buffer's text list.
    void (*filter_2d_draw_list)(std::uint8_t* rdram);
    // True when the game buffer's model render list has no room for another model.
    bool (*render_list_full)(std::uint8_t* rdram);
    // The draw node after `address` - 40 (a node just used): the game's pool continues in
    // expansion RAM, and past the pool's last node the answer is that node itself, which tells
    // the game that no node is free.
    std::uint32_t (*clamp_to_relocated_list)(std::uint32_t address);
    // The half-angle in degrees of the model cull's yaw window (wider with a longer draw distance).
    double (*view_cone_half_angle)();
    // First in each view set-up: may rewrite the drawn view's scissor record and viewport scale.
    void (*log_viewport)(std::uint8_t* rdram);
    // Before and after a model node's commands: may wrap a car part's commands in markers.
    void (*match_tire_part)(std::uint8_t* rdram, std::uint32_t node);
    void (*log_car_part)(std::uint8_t* rdram);
    // The track view of the drawn view: may move its start section, and turns the game's numbers
    // of sections behind and ahead into the numbers to draw (at least the game's).
    void (*choose_view_section)(std::uint8_t* rdram, std::uint32_t view);
    std::int32_t (*begin_track_view)(std::uint8_t* rdram, std::int32_t behind);
    std::int32_t (*update_view_effects)(std::uint8_t* rdram, std::int32_t ahead);
    // Adds a track section's draw node after the node cursor, unless it is too far from the eye or
    // no node is free.
    void (*cull_far_sections)(std::uint8_t* rdram, std::uint32_t section);
    // Before a section resource's segment 11 is bound, with r3 = its slot, r8 = its load address
    // and r9 = its segment offset: may copy the geometry elsewhere and put that place in r8, r9.
    void (*copy_track_geometry)(std::uint8_t* rdram, vantor::RegisterContext* ctx);

    // The car code's hooks for the port's analog pedals, traction control, gearbox, wall test,
    // draw distance and wall push-out.
    // Right after a controller's two pedals are read into a car's controls record, with the pad
    // record they came from.
    void (*apply_pedal_input)(std::uint8_t* rdram, std::uint32_t controls, std::uint32_t pad);
    // First in each pedal shaper: the car record on which the next apply_pedal_caps acts.
    void (*set_pedal_car)(std::uint32_t car);
    // Right after each pedal is shaped (which: 0 throttle, 1 brake): may lower it to a cap.
    void (*apply_pedal_caps)(std::uint8_t* rdram, std::uint32_t which);
    // Around the automatic gearbox's shift logic: may replace the model's shift points for that
    // call; then restores them, may shift a coasting car down and logs the gear.
    void (*apply_auto_gearbox)(std::uint8_t* rdram, std::uint32_t car);
    void (*log_gear_shift)(std::uint8_t* rdram, vantor::RegisterContext* ctx);
    // First in a car's wall answer: drives the slip rumble of the car's pad from the car record;
    // writes no game memory.
    void (*apply_slip_rumble)(std::uint8_t* rdram, std::uint32_t car);
    // First in the dynamics step: may hold the car's direction, yaw and speed for a wall test.
    void (*wall_test_hold)(std::uint8_t* rdram, std::uint32_t car);
    // After a front-end car's controls are read: may run the port's wall-test trials on the car.
    void (*wall_test_harness)(std::uint8_t* rdram, std::uint32_t car);
    // First in each car's frame step, on its flag word: may add bits 0x1 and 0x4 (outline and
    // wall probes) for a car the extended draw distance keeps in view; the step goes on with the
    // result.
    std::uint32_t (*extend_car_collision_flags)(std::uint32_t flags);
    // Right after a controller-driven car's wall answer: may push the car out of a wall or back
    // onto the track, moving only car and object positions.
    void (*wall_pushout)(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t car);
    // Right after a wheel part is added to the model render list: may take a repeated add of the
    // same part in one frame back out.
    void (*drop_repeated_part_draw)(std::uint8_t* rdram);
    // Around each candidate test of the track-section search, on the search's registers: s3 the
    // probe, s1 the candidate's entry of the search order, s4 the probe set, s2 the entry's byte
    // position (0 for the first). The record hook sees them before the test; the match hook
    // after it, with the result in v0, which it may turn into 1 (the probe restored) so that the
    // search goes on.
    void (*record_track_point)(std::uint8_t* rdram, vantor::RegisterContext* ctx);
    void (*log_track_section_match)(std::uint8_t* rdram, vantor::RegisterContext* ctx);
    // The race code's hooks for the port's draw distance and AI options. At the entry of a race
    // car's update, once the car has moved, in this order: the start of the car's update, then
    // the AI speed hold's heading of the car, from the current object's position.
    void (*begin_car_update)();
    void (*update_ai_heading)(std::uint8_t* rdram);
    // After the car's dynamics step: ends the car's update; may clear the car's hide bits.
    void (*car_update_draw_flags)(std::uint8_t* rdram);
    // In the AI car step, between the traffic logic and the move, with the car's RaceParticipant:
    // may lower its speed, which the move then drives with.
    void (*reduce_ai_speed)(std::uint8_t* rdram, std::uint32_t participant);
};

// The process's table, filled with the program's defaults.
HostCalls& host_calls();
HostCalls default_host_calls();

}  // namespace game
