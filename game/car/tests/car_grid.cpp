#include "car_grid.h"

#include <cmath>
#include <string>

#include "game/addresses.h"
#include "game/call.h"
#include "game/flow.h"
#include "game/host_calls.h"
#include "game/input.h"
#include "game/loader.h"
#include "game/race.h"

namespace car_test {

using namespace game;

namespace {

// Where the grid keeps its planted tables, clear of the game's memory.
constexpr std::uint32_t start_records = 0x80500000;
// The start records end here at the latest: eight cars share 0x200 bytes, so a record may take up
// to 64.
constexpr std::uint32_t route_points = 0x80500200;
constexpr std::uint32_t request_ring = 0x80500300;
// An address the grid picks for its own step; the constructor binds preview_step there so that
// created objects can use it as a callback.
constexpr std::uint32_t preview_step_address = 0x80700000;
constexpr std::uint32_t preview_id = 0x0100;

// The preview screen's object step: spawns its car, then runs the car's frame from the next frame on.
void preview_step(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    call(rdram, ctx, address::spawn_car);
    // Replacing the callback makes this step run once per object. Left in place, it would spawn
    // another car on the next frame.
    GameObject{rdram, current_object_u32_800DB5D0.get(rdram)}.set_callback(address::player_car_frame);
}

// The flat track: every probe placed at progress index 0 of section 0.
void place_on_flat_track(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    const auto [set_address, first, count, slot] =
        arguments<std::uint32_t, std::uint32_t, std::int16_t, std::int16_t>(rdram, ctx);
    const TrackProbeSet set{rdram, set_address};
    set.count().set(count);
    set.section_table().set(0);
    set.first_probe().set(first);
    for (std::int16_t k = 0; k < count; ++k) {
        const TrackProbe probe = set.probe(static_cast<std::uint32_t>(k));
        // The whole state word is replaced, so the bits outside the slot field become zero.
        // Masking before the shift keeps a negative or large slot from spilling into them.
        probe.state().set((static_cast<std::uint32_t>(slot) & track_probe_state::slot_mask)
                          << track_probe_state::slot_shift);
        // The contact lies at the probe's own x and z with height 0, so the caller must have
        // placed the probe before this runs.
        probe.contact_x().set(probe.x().get());
        probe.contact_z().set(probe.z().get());
        probe.contact_y().set(0.0);
    }
}

// Sets no result register, so it suits routines whose callers need nothing back.
void quiet_routine(std::uint8_t*, vantor::RegisterContext*) {}

// The dynamics frame of a car whose pedals rest on a flat track: it stays where it stands.
void stand_still(std::uint8_t*, vantor::RegisterContext*) {}
// Unlike quiet_routine this has to return something: it takes two doubles in f12 and f14 and
// leaves the angle as a float in f0.
void quiet_direction(std::uint8_t*, vantor::RegisterContext* ctx) {
    ctx->f0.fl = direction_degrees(ctx->f12.d, ctx->f14.d);
}

// Three floats take 12 bytes, which is why the callers step by 12 from one triple to the next.
void write_triple(testsupport::Rdram& rdram, std::uint32_t address, const std::array<float, 3>& v) {
    for (unsigned i = 0; i < 3; ++i) {
        rdram.write_f32(address + 4 * i, v[i]);
    }
}

}  // namespace

// Adding the model index makes the models differ, so a mixed-up row shows in a test. Index 1 gives
// 8.5, 3.5, 15 in front and 9, 3, -13 at the rear; these values are exact in a float.
std::array<float, 3> CarGrid::wheel_offset(std::uint32_t model, bool rear) {
    const auto m = static_cast<float>(model);
    return rear ? std::array<float, 3>{8.0f + m, 3.0f, -12.0f - m} : std::array<float, 3>{7.5f + m, 3.5f, 14.0f + m};
}

// The corners go round the rectangle. Model index 1 has x 11 and z 22, giving (11, 22), (-11, 22),
// (-11, -22) and (11, -22). The corner must be below 4, as the lookup is unchecked.
std::array<float, 3> CarGrid::outline_corner(std::uint32_t model, unsigned corner) {
    const float x = 10.0f + static_cast<float>(model);
    const float z = 20.0f + 2.0f * static_cast<float>(model);
    const std::array<std::array<float, 2>, 4> signs{{{1, 1}, {-1, 1}, {-1, -1}, {1, -1}}};
    return {signs[corner][0] * x, 0.0f, signs[corner][1] * z};
}

CarGrid::CarGrid() {
    bind(preview_step_address, preview_step);
    fakes.bind(address::locate_track_section, "locate_track_section", place_on_flat_track);
    // A car that does not drive off keeps its start slot, so tests can compare positions exactly.
    bind(address::car_dynamics_frame, stand_still);
    plant_models();
    plant_grid();
    plant_race();
}

void CarGrid::plant_models() {
    // Names.
    rdram.write_string(car_name_format_800ABCD0, "car");
    for (unsigned wheel = 0; wheel < CarRecord::wheels; ++wheel) {
        rdram.write_string(wheel_name_formats_800AB8A0 + wheel_name_format_size * wheel,
                           "wheel" + std::to_string(wheel));
    }
    rdram.write_string(ground_part_name_format_800AB9B0, "ground");
    rdram.write_string(body_name_format_800AB9C0, "body");
    rdram.write_string(extra_part_name_format_800AB9D0, "extra");

    // Three models.
    for (std::uint32_t model = 0; model < 3; ++model) {
        // Two tables are looked up by the one-based number and the others by the zero-based index.
        // For index 1 the number is 2: entry 2 of model_indices holds 1, while the parameters go
        // in row 1.
        const auto number = static_cast<std::int16_t>(model + 1);
        rdram.write_u8(model_indices_80093780 + static_cast<std::uint32_t>(number), static_cast<std::uint8_t>(model));
        rdram.write_u8(extra_part_models_80093230 + static_cast<std::uint32_t>(number), has_extra_part(number) ? 1 : 0);
        const CarParameters parameters{rdram.base(), car_parameters_80093660 + CarParameters::size * model};
        // The figures agree with each other and should be changed together: the loads 400 and 600
        // add up to the mass, and the axle distances 14 and 12 to the wheelbase of 26.
        parameters.mass().set(1000.0f);
        parameters.wheelbase().set(26.0f);
        parameters.static_front_load().set(400.0f);
        parameters.static_rear_load().set(600.0f);
        parameters.front_axle_distance().set(14.0f);
        parameters.rear_axle_distance().set(12.0f);
        parameters.axle_spacing().set(26.0f);
        parameters.track_width().set(16.0f);
        const std::uint32_t row = wheel_offsets_80092DF0 + wheel_offset_row_size * model;
        write_triple(rdram, row, wheel_offset(model, false));
        // The rear triple follows the front one directly within the model's row.
        write_triple(rdram, row + 12, wheel_offset(model, true));
        for (unsigned corner = 0; corner < 4; ++corner) {
            write_triple(rdram, outline_models_80093380 + outline_model_size * model + 12 * corner,
                         outline_corner(model, corner));
        }
    }

    // The effects: two anchored codes, a receding code and the wheel codes of every model, rows
    // of offsets, and the thresholds and spreads.
    for (std::uint32_t model = 0; model < 3; ++model) {
        for (unsigned k = 0; k < 4; ++k) {
            // Each model's row reads 1, 2, 0xFF, 0xFF, in line with the two effects the test
            // expects from an anchored request.
            rdram.write_u8(anchored_codes_80094E18 + 4 * model + k, k < 2 ? static_cast<std::uint8_t>(k + 1) : 0xFF);
            // The row alternates 0x01 and 0x41, so odd entries differ from even ones in bit 0x40.
            rdram.write_u8(wheel_codes_80094E38 + 4 * model + k,
                           static_cast<std::uint8_t>((k % 2 == 1 ? 0x40 : 0) | 1));
        }
        rdram.write_u8(receding_codes_80094E30 + model, 1);
    }
    for (std::uint32_t row = 0; row < 3; ++row) {
        write_triple(rdram, anchored_offsets_80094D70 + 12 * row, {0.0f, 5.0f, 10.0f + static_cast<float>(row)});
        write_triple(rdram, receding_offsets_80094DD0 + 12 * row, {0.0f, 5.0f, -30.0f});
    }
    plant({{corner_follow_threshold_f64_800AD4D0, 10.0},
           {corner_follow_next_threshold_f64_800AD4D8, 20.0},
           {backward_rear_shift_f64_800AD4E0, 25.0},
           {scatter_y_shift_f64_800AD4E8, 1.0},
           {scatter_x_spread_f64_800AD4F0, 0.01},
           {scatter_z_spread_f64_800AD4F8, 0.01},
           {scatter_rise_f64_800AD500, 0.5}});
}

// Points the first start table and the first route entry at the grid's own memory. A loaded image
// overwrites both of these, so this has to be called again after loading one.
void CarGrid::plant_grid() {
    rdram.write_u32(start_tables_80091C68, start_records);
    for (unsigned k = 0; k < cars; ++k) {
        const StartRecord start{rdram.base(), start_records + StartRecord::size * k};
        // Slots run from x 0 to 700. The widest outline reaches 12 from its centre, so
        // neighbouring outlines start well apart.
        start.x().set(100.0 * k);
        start.z().set(0.0);
        start.heading().set(0.0f);
    }
    const RouteEntry route{rdram.base(), route_entries_80092B60};
    route.points().set(route_points);
    route.count().set(1);
    RoutePoint{rdram.base(), route_points}.track_position().set(40);
}

// Must come after anything that clears or overwrites the race's memory, such as the object boot in
// the test on game data.
void CarGrid::plant_race() {
    game_mode_s16_800E884C.set(rdram.base(), 2);
    game_sub_mode_s16_800E884E.set(rdram.base(), 0);
    track_number_s16_800E8868.set(rdram.base(), 1);
    for (unsigned k = 0; k < cars; ++k) {
        // This takes the one-based model number, not the index: car index 4 gets 4 % 3 + 1 = 2.
        player_model_u16_800E8850[k].set(rdram.base(), static_cast<std::uint16_t>(model_number(k)));
        const CarSpecification specification{rdram.base(), car_specifications_8015FD98 + CarSpecification::size * k};
        specification.gearbox().set(1);
        specification.fuel_class().set(1);
    }
    // The controller thread's request queue has room for every car's request.
    rdram.write_u32(save_request_queue_800F1330 + 0x10, 16);
    // The word at 0x10 gives the number of slots and the one at 0x14 the ring's address; sixteen
    // slots leave two for each car.
    rdram.write_u32(save_request_queue_800F1330 + 0x14, request_ring);
}

void CarGrid::spawn_grid() {
    for (unsigned k = 0; k < cars; ++k) {
        const CarObject object{rdram.base(), create(preview_step_address, preview_id + k + 1).address()};
        // Written before frame(), because the object's first step already spawns the car.
        object.car_number().set(static_cast<std::uint16_t>(k + 1));
        car_objects_[k] = object.address();
        race_car_objects_u32_801608E0[k].set(rdram.base(), object.address());
    }
    // Created last so that the pass runs after the cars have stepped.
    create(address::run_car_pass, pass_id);
    frame();
}

// The entries are zero until spawn_grid fills them, and the index is not checked against the grid
// size.
CarObject CarGrid::car_object_of(unsigned car_index) { return {rdram.base(), car_objects_[car_index]}; }

void CarGrid::stop_recording() {
    for (const std::uint32_t routine :
         {address::update_sprite_animation, address::add_model_to_render_list, address::play_sound_effect,
          address::stop_sound_effect, address::update_car_engine_sound, address::update_car_sound_state,
          address::update_car_surface_sound, address::update_car_effect_sound, address::request_rumble,
          address::request_rumble_pattern, address::update_player_controls_and_camera,
          address::update_car_track_section}) {
        bind(routine, quiet_routine);
    }
    bind(address::atan2_degrees, quiet_direction);
    // Starting from the defaults keeps every hook that is not replaced below as it was.
    HostCalls hooks = default_host_calls();
    hooks.apply_pedal_input = [](std::uint8_t*, std::uint32_t, std::uint32_t) {};
    hooks.set_pedal_car = [](std::uint32_t) {};
    hooks.apply_pedal_caps = [](std::uint8_t*, std::uint32_t) {};
    hooks.apply_auto_gearbox = [](std::uint8_t*, std::uint32_t) {};
    hooks.log_gear_shift = [](std::uint8_t*, vantor::RegisterContext*) {};
    hooks.apply_slip_rumble = [](std::uint8_t*, std::uint32_t) {};
    hooks.wall_test_hold = [](std::uint8_t*, std::uint32_t) {};
    hooks.wall_test_harness = [](std::uint8_t*, std::uint32_t) {};
    // The flags come back unchanged, so the collision result is neither widened nor cleared.
    hooks.extend_car_collision_flags = [](std::uint32_t flags) { return flags; };
    hooks.wall_pushout = [](std::uint8_t*, vantor::RegisterContext*, std::uint32_t) {};
    hooks.drop_repeated_part_draw = [](std::uint8_t*) {};
    host_calls() = hooks;
}

}  // namespace car_test
