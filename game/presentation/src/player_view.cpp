// A player's view: the race view through the race camera, the finish cameras that circle the car
// or watch it from the trackside while a finish text shows, and the start cameras that fly in and
// swing behind the car before the race.

#include <algorithm>
#include <optional>

#include "presentation_steps.h"

#include "game/car.h"
#include "game/input.h"
#include "game/race.h"

namespace {

using namespace game;
using namespace game::presentation;

constexpr std::int16_t finish_camera_mode = 3;
constexpr std::int16_t orbit_widest = 1024;
// The chase finish can be skipped with A or B once its wait is below this.
constexpr std::int32_t chase_skippable_below = 150000;
constexpr std::uint16_t skip_buttons = pad_button::a | pad_button::b;
// A start camera's target stands this high, and its eye this much farther out than its distance.
constexpr double start_target_height = 106.0;
constexpr std::int16_t start_eye_reach = 325;
constexpr std::uint16_t start_camera_flying = 0x2000;
constexpr std::uint8_t start_camera_running = 0x01;

// The finish texts stand in the middle of the view.
void queue_finish_text(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t text) {
    queue_text(rdram, ctx, text, 96, 148, 6, 3);
}

struct PlacedView {
    std::int16_t section;
    ViewRecord view;
};

// The tail of every player camera: the view section and its resources, the car's section, the
// view built, its heading value, and the viewport handed to the car.
PlacedView place_view(std::uint8_t* rdram, vantor::RegisterContext* ctx, const RacePlayer& player,
                      const CarObject& car, GlobalF64 heading_offset) {
    const RaceCamera camera = player.camera();
    const auto section = static_cast<std::int16_t>(call(rdram, ctx, follow_view_record_section, camera.address()));
    call(rdram, ctx, address::request_resource, section, player.held_view_section().get());
    player.held_view_section().set(section);
    camera.car_section().set(car.track_position().get());
    const ViewRecord view{rdram, call(rdram, ctx, address::build_object_view_matrix, camera.address())};
    player.view_heading().set(static_cast<float>(static_cast<double>(view.heading()) + heading_offset.get(rdram)));
    car.lights().set(call(rdram, ctx, get_player_viewport));
    return {section, view};
}

// A circling camera's angle wrap and the factor that turns angle / 180 into radians.
struct Circle {
    GlobalF64 wrap;
    GlobalF64 radians;
};

// Places the eye on the circle of radius `distance` around the car, `angle` degrees from behind it
// (turned with the car's heading), at the height `eye_y`, aiming at the car at `target_y`.
void circle_car(std::uint8_t* rdram, vantor::RegisterContext* ctx, const RaceCamera& camera, const CarObject& car,
                float angle, double distance, double eye_y, double target_y, Circle circle) {
    float around = angle + car.yaw().get();
    if (around >= circle.wrap.get(rdram)) {
        around = static_cast<float>(static_cast<double>(around) - circle.wrap.get(rdram));
    }
    const float turn = radians(rdram, around, circle.radians);
    const double x = car.position().x().get();
    const double z = car.position().z().get();
    camera.set_eye({x - distance * sine(rdram, ctx, turn), eye_y, z - distance * cosine(rdram, ctx, turn)});
    camera.set_target({x, target_y, z});
}

// The finish sequence's wait: once it runs out the race scene learns that the player's finish
// has been shown.
void mark_finish_shown(const RacePlayer& player, const CarObject& car) {
    const RaceScene scene = make_parent_current<RaceScene>(car);
    scene.finish_shown().set(static_cast<std::uint8_t>(scene.finish_shown().get() | player.player().get()));
}
void count_down_finish(const RacePlayer& player, const CarObject& car) {
    player.finish_wait().set(player.finish_wait().get() - frame_ticks);
    if (player.finish_wait().get() < 0) {
        mark_finish_shown(player, car);
    }
}

// A swing of a start camera behind the car: the angle falls by `factor` times a sine of itself,
// distance and height sink to 0, and below the end angle the camera is done.
struct Swing {
    float factor;
    double share;
    GlobalF64 divisor;
    GlobalF64 radians;
    GlobalF64 descent;
    GlobalF64 end;
};

// A start camera's terms in the game data: the height lost each frame of its descent, its swings,
// its circle and the heights and offset of its view.
struct StartCamera {
    GlobalF64 descent;
    Swing swing;                     // state 2
    std::optional<Swing> slow_swing;  // state 3
    std::optional<GlobalF64> mirror;  // player 2 sees the angle mirrored about it
    Circle circle;
    GlobalF64 eye_height;
    GlobalF64 heading_offset;
};

constexpr StartCamera start_camera_a{
    start_camera_a_descent_f64_800AAC38,
    {4.0f, 0.5, start_camera_a_swing_divisor_f64_800AAC40, start_camera_a_swing_radians_f64_800AAC48,
     start_camera_a_swing_descent_f64_800AAC50, start_camera_a_swing_end_f64_800AAC58},
    std::nullopt,
    std::nullopt,
    {start_camera_a_angle_wrap_f64_800AAC60, start_camera_a_radians_f64_800AAC68},
    start_camera_a_eye_height_f64_800AAC70,
    start_camera_a_heading_offset_f64_800AAC78,
};

constexpr StartCamera start_camera_b{
    start_camera_b_descent_f64_800AAC88,
    {8.0f, 0.5, start_camera_b_swing_divisor_f64_800AAC90, start_camera_b_swing_radians_f64_800AAC98,
     start_camera_b_swing_descent_f64_800AACA0, start_camera_b_swing_end_f64_800AACA8},
    Swing{4.0f, 0.25, start_camera_b_slow_swing_divisor_f64_800AACB0, start_camera_b_slow_swing_radians_f64_800AACB8,
          start_camera_b_slow_swing_descent_f64_800AACC0, start_camera_b_slow_swing_end_f64_800AACC8},
    start_camera_b_mirror_f64_800AACD0,
    {start_camera_b_angle_wrap_f64_800AACD8, start_camera_b_radians_f64_800AACE0},
    start_camera_b_eye_height_f64_800AACE8,
    start_camera_b_heading_offset_f64_800AACF0,
};

void swing_behind(std::uint8_t* rdram, vantor::RegisterContext* ctx, const RacePlayer& player, const Swing& swing) {
    const float angle = player.camera_angle().get();
    const float turn = static_cast<float>(static_cast<double>(angle) * swing.share / swing.divisor.get(rdram) *
                                          swing.radians.get(rdram));
    player.camera_angle().set(angle - swing.factor * sine(rdram, ctx, turn));
    player.camera_distance().set(static_cast<std::int16_t>(std::max(player.camera_distance().get() - 2, 0)));
    const auto height = static_cast<float>(static_cast<double>(player.camera_height().get()) - swing.descent.get(rdram));
    player.camera_height().set(std::max(height, 0.0f));
    if (static_cast<double>(player.camera_angle().get()) < swing.end.get(rdram)) {
        player.camera_angle().set(0.0f);
        clear_racing_bits(rdram, start_camera_flying);
        player.start_camera_state().set(-1);
        race_start_flags_u8_801626F2.set(rdram, static_cast<std::uint8_t>(race_start_flags_u8_801626F2.get(rdram) &
                                                                          ~start_camera_running));
    }
}

void start_start_camera(std::uint8_t* rdram, std::int16_t state, std::int16_t timer, std::int16_t distance,
                        GlobalF32 height) {
    const RacePlayer player = self(rdram);
    player.start_camera_state().set(state);
    player.camera_timer().set(timer);
    player.camera_angle().set(180.0f);
    player.camera_distance().set(distance);
    player.camera_height().set(height.get(rdram));
    race_start_flags_u8_801626F2.set(rdram, race_start_flags_u8_801626F2.get(rdram) | start_camera_running);
}

// A start camera's frame: a wait (state 0), the descent (state 1), the swing behind the car
// (states 2 and 3), then the race view.
void update_start_camera(std::uint8_t* rdram, vantor::RegisterContext* ctx, const StartCamera& terms) {
    const RacePlayer player = self(rdram);
    const std::int16_t state = player.start_camera_state().get();
    if (state < 0) {
        call(rdram, ctx, update_player_view);
        return;
    }
    const CarObject car = make_parent_current(player);
    player.camera_timer().set(static_cast<std::int16_t>(player.camera_timer().get() - frame_ticks));
    const bool timer_done = player.camera_timer().get() <= 0;
    switch (state) {
        case 0:
            if (timer_done) {
                player.start_camera_state().set(1);
                player.camera_timer().set(10000);
            }
            break;
        case 1:
            if (timer_done) {
                player.start_camera_state().set(2);
            } else {
                player.camera_distance().set(static_cast<std::int16_t>(
                    vantor::trunc_to_s32(static_cast<double>(player.camera_distance().get()) - 16.0)));
                player.camera_height().set(static_cast<float>(static_cast<double>(player.camera_height().get()) -
                                                              terms.descent.get(rdram)));
            }
            break;
        case 2:
            swing_behind(rdram, ctx, player, terms.swing);
            break;
        case 3:
            if (terms.slow_swing) {
                swing_behind(rdram, ctx, player, *terms.slow_swing);
            }
            break;
        default:
            break;
    }
    float angle = player.camera_angle().get();
    if (terms.mirror && player.player().get() == 2) {
        angle = static_cast<float>(terms.mirror->get(rdram) - static_cast<double>(angle));
    }
    const auto height = static_cast<double>(player.camera_height().get());
    circle_car(rdram, ctx, player.camera(), car, angle, player.camera_distance().get() + start_eye_reach,
               height + terms.eye_height.get(rdram), height + start_target_height, terms.circle);
    place_view(rdram, ctx, player, car, terms.heading_offset);
}

}  // namespace

// The viewport record of the current player's view (the default one without a viewport number).
GAME_FUNCTION(get_player_viewport) {
    const RacePlayer player = self(rdram);
    const std::uint32_t viewport = call(rdram, ctx, address::lookup_track_table, player.player().get());
    set_result(ctx, viewport == 0 ? default_viewport_8011A618 : viewport);
}

// Places the current player's race view behind its car for this frame; v0 = the view section.
GAME_FUNCTION(update_player_view) {
    const RacePlayer player = self(rdram);
    const CarObject car = make_parent_current(player);
    const RaceCamera camera = player.camera();
    call(rdram, ctx, address::update_race_camera, camera.address());
    const PlacedView placed = place_view(rdram, ctx, player, car, view_heading_offset_f64_800AABE8);
    const Vector3d eye = camera.eye();
    player.position().x().set(eye.x);
    player.position().y().set(eye.y);
    player.position().z().set(eye.z);
    car.effect_yaw().set(static_cast<float>(static_cast<double>(placed.view.heading()) +
                                              car_view_heading_offset_f64_800AABF0.get(rdram)));
    car.effect_pitch().set(static_cast<float>(car_view_elevation_base_f64_800AABF8.get(rdram) -
                                                static_cast<double>(placed.view.pitch())));
    set_result(ctx, static_cast<std::uint32_t>(placed.section));
}

// Puts the player's race camera into its finish mode.
GAME_FUNCTION(select_finish_camera) {
    (void)ctx;
    const RaceCamera camera = self(rdram).camera();
    camera.mode().set(finish_camera_mode);
    camera.set_roll(0.0f);
}

// Circles the car after the finish, widening up to a distance of 1024, until the finish wait runs out.
GAME_FUNCTION(update_orbit_finish_camera) {
    const RacePlayer player = self(rdram);
    const CarObject car = make_parent_current(player);
    circle_car(rdram, ctx, player.camera(), car, player.camera_angle().get(), player.camera_distance().get(),
               player.camera_height().get(), car.position().y().get(),
               {orbit_angle_wrap_f64_800AAC00, orbit_radians_f64_800AAC08});
    player.camera_angle().set(player.camera_angle().get() + 2.0f);
    if (player.camera_distance().get() < orbit_widest) {
        player.camera_height().set(player.camera_height().get() + 2.0f);
        player.camera_distance().set(static_cast<std::int16_t>(player.camera_distance().get() + 2));
    }
    place_view(rdram, ctx, player, car, orbit_heading_offset_f64_800AAC10);
    count_down_finish(player, car);
}

// Shows the orbit camera's finish text and circles the car.
GAME_FUNCTION(show_finish_text_orbit) {
    queue_finish_text(rdram, ctx, orbit_finish_text_800AA918);
    call(rdram, ctx, update_orbit_finish_camera);
}

// Shows the chase finish text while trackside cameras watch the car; A or B ends it early once
// the first quarter of the wait has passed.
GAME_FUNCTION(show_finish_text_chase) {
    queue_finish_text(rdram, ctx, chase_finish_text_800AA924);
    const RacePlayer player = self(rdram);
    const CarObject car = make_parent_current(player);
    call(rdram, ctx, update_trackside_view, car.address());
    car.lights().set(call(rdram, ctx, get_player_viewport));
    car.effect_yaw().set(player.view_heading().get());
    car.effect_pitch().set(player.view_elevation().get());
    player.finish_wait().set(player.finish_wait().get() - frame_ticks);
    const std::int32_t wait = player.finish_wait().get();
    const bool skipped = (pad_pressed_u16_800F1410[0].get(rdram) & skip_buttons) != 0;
    if (wait < chase_skippable_below && (wait < 0 || skipped)) {
        mark_finish_shown(player, car);
        player.finish_wait().set(-1);
    }
}

// Shows the spiral finish text while the camera spirals out around the car, one turn in its
// timer of 360, until the finish wait runs out.
GAME_FUNCTION(show_finish_text_spin) {
    queue_finish_text(rdram, ctx, spiral_finish_text_800AA930);
    const RacePlayer player = self(rdram);
    const CarObject car = make_parent_current(player);
    if (player.camera_timer().get() >= 0) {
        circle_car(rdram, ctx, player.camera(), car, player.camera_angle().get(), player.camera_distance().get(),
                   player.camera_height().get(), car.position().y().get(),
                   {spiral_angle_wrap_f64_800AAC18, spiral_radians_f64_800AAC20});
        player.camera_angle().set(player.camera_angle().get() + 4.0f);
        player.camera_timer().set(static_cast<std::int16_t>(player.camera_timer().get() - 4));
        player.camera_height().set(player.camera_height().get() + 1.0f);
        player.camera_distance().set(static_cast<std::int16_t>(player.camera_distance().get() + 2));
    }
    place_view(rdram, ctx, player, car, spiral_heading_offset_f64_800AAC28);
    count_down_finish(player, car);
}

// Sets start camera A up: it waits, descends from afar in front of the car and swings behind it.
GAME_FUNCTION(init_intro_camera_a) {
    (void)ctx;
    start_start_camera(rdram, 0, 15000, 720, start_camera_a_height_f32_800AAC30);
}

// Runs start camera A, then the race view.
GAME_FUNCTION(update_intro_camera_a) { update_start_camera(rdram, ctx, start_camera_a); }

// Sets start camera B up: it descends at once from farther out.
GAME_FUNCTION(init_intro_camera_b) {
    (void)ctx;
    start_start_camera(rdram, 1, 20000, 1021, start_camera_b_height_f32_800AAC80);
}

// Runs start camera B (mirrored for player 2), then the race view.
GAME_FUNCTION(update_intro_camera_b) { update_start_camera(rdram, ctx, start_camera_b); }
