// A car's contact with the track's walls, in address order: the impact sounds of the contact
// kinds, the contact requests and the wheels' lift; placing the four wheel probes at the car's
// corners; pushing an axle back and turning an axle off a wall; the answer to a frame's contact
// pattern; and the push of the body off a wall. Arithmetic is in doubles unless a cast or a float
// says single: each cast to float is a rounding the game makes.
//
// The routines of one answer share the wall work area (game/car.h). A car whose probe
// list ends early (a zero among its four wheel slots) has no probes after the zero: they count
// as out of every wall and are neither read nor moved, where the game would take whatever an
// earlier car left in the work area's slots.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "car_maths.h"
#include "game/addresses.h"
#include "game/call.h"
#include "game/car.h"
#include "game/host_calls.h"
#include "vantor/console_math.h"

using namespace game;

namespace {

constexpr std::int16_t impact_source = 4;
constexpr std::int16_t light_impact = 58;
constexpr std::int16_t medium_impact = 59;
constexpr std::int16_t heavy_impact = 60;
// The contact kinds of the effect requests, in the order they sound.
constexpr std::array<std::uint32_t, 4> contact_kinds{0x100, 0x200, 0x800, 0x400};
// Road speeds from which a contact requests effects, and above which it lifts the wheels.
constexpr double contact_speed = 30.0;
constexpr double lift_speed = 80.0;
constexpr float max_lift_angle = 30.0f;
// Each probe lies beside its wheel along the car's local x axis.
constexpr std::array<float, CarRecord::wheels> probe_offsets{10.0f, -10.0f, -12.0f, 12.0f};
// An answer tries at most this many steps; one that stays blocked pushes its axle back by a step
// of 42 and lifts the wheels fully.
constexpr int answer_steps = 5;
constexpr double blocked_push_step = 42.0;
constexpr float blocked_lift = 90.0f;
constexpr std::uint32_t rumble_pattern = 1;
constexpr float body_push = 20.0f;
constexpr float max_body_yaw_correction = 10.0f;
constexpr std::uint8_t body_met_wall = 0x08;

WallWorkArea work_area(std::uint8_t* rdram) { return {rdram, wall_work_area_801652E0}; }
AxleState front_axle(const WallWorkArea& work) { return {work.rdram(), work.front_axle_address().get()}; }
AxleState rear_axle(const WallWorkArea& work) { return {work.rdram(), work.rear_axle_address().get()}; }
CarRecord answered_car(const WallWorkArea& work) { return {work.rdram(), work.car_address().get()}; }

// The probes a car lists: its wheels up to the first empty slot.
unsigned listed_probes(const CarRecord& car) {
    unsigned wheel = 0;
    while (wheel < CarRecord::wheels && car.wheel_address(wheel).get() != 0) {
        ++wheel;
    }
    return wheel;
}

bool in_wall(const WallWorkArea& work, unsigned wheel) {
    return wheel < listed_probes(answered_car(work)) && work.probe(wheel).probe().wall_angle().get() >= 0.0f;
}

// Moves a probe as the car's drawn point moves to the axle plus an offset, keeping the probe's
// place around it, and lets the track code follow the probe.
void place_probe(std::uint8_t* rdram, vantor::RegisterContext* ctx, const WallWorkArea& work, unsigned wheel,
                 const AxleState& axle, const car_maths::PlaneOffset& offset) {
    if (wheel >= listed_probes(answered_car(work))) {
        return;
    }
    const WheelStepState probe = work.probe(wheel);
    probe.probe().x().set(work.placed_x(wheel).get() - (work.drawn_x().get() - (axle.point().x().get() + offset.dx)));
    probe.probe().z().set(work.placed_z(wheel).get() - (work.drawn_z().get() - (axle.point().z().get() + offset.dz)));
    call(rdram, ctx, address::update_car_track_section, probe.probe_set().address());
}

// Puts an axle at another axle plus an offset.
void place_axle(const AxleState& axle, const AxleState& from, const car_maths::PlaneOffset& offset) {
    axle.point().x().set(from.point().x().get() + offset.dx);
    axle.point().z().set(from.point().z().get() + offset.dz);
}

void scale_driven_wheel_speed(const WallWorkArea& work, double factor) {
    const Field<double> speed = rear_axle(work).wheel_speed();
    speed.set(speed.get() * factor);
}

double wrap(std::uint8_t* rdram, vantor::RegisterContext* ctx, double angle) {
    return call_f64(rdram, ctx, address::wrap_angle_360, angle);
}

// The car's turn rate toward a yaw: the turn from its direction of travel, scaled.
void aim_turn_rate(std::uint8_t* rdram, vantor::RegisterContext* ctx, const WallWorkArea& work, double yaw,
                   double factor) {
    const CarRecord car = answered_car(work);
    const double turn = call_f64(rdram, ctx, address::angle_difference, car.travel_direction().get(), yaw);
    car.turn_rate().set(static_cast<float>(turn * factor));
}

// Pushes an axle back from a wall along a yaw: the anchor axle's two probes step out until both
// are free (at most five steps, the driven wheels losing speed at each); the other axle is then
// put behind the anchor at the axle spacing plus the distance stepped, and the anchor moves by
// its last step.
struct AxlePush {
    bool from_front;
    std::array<unsigned, 2> probes;
    GlobalF64 speed_loss;
};
constexpr AxlePush front_push{true, {0, 1}, front_push_speed_loss_f64_800AB9F0};
constexpr AxlePush rear_push{false, {3, 2}, rear_push_speed_loss_f64_800ABA00};

void push_axle_back(std::uint8_t* rdram, vantor::RegisterContext* ctx, const AxlePush& push, double yaw, double step) {
    const WallWorkArea work = work_area(rdram);
    const AxleState anchor = push.from_front ? front_axle(work) : rear_axle(work);
    const AxleState other = push.from_front ? rear_axle(work) : front_axle(work);
    const double distance = push.from_front ? work.front_axle_distance().get() : work.rear_axle_distance().get();
    double stepped = 0.0;
    car_maths::PlaneOffset offset{};
    for (int i = 0; i < answer_steps; ++i) {
        scale_driven_wheel_speed(work, push.speed_loss.get(rdram));
        stepped += step;
        offset = car_maths::plane_offset(rdram, ctx, distance + stepped, yaw);
        place_probe(rdram, ctx, work, push.probes[0], anchor, offset);
        place_probe(rdram, ctx, work, push.probes[1], anchor, offset);
        if (!in_wall(work, push.probes[0]) && !in_wall(work, push.probes[1])) {
            break;
        }
    }
    place_axle(other, anchor, car_maths::plane_offset(rdram, ctx, work.axle_spacing().get() + stepped, yaw));
    place_axle(anchor, anchor, offset);
}

// Turns an axle off a wall: the yaw steps on until the probe in the wall (A) is free or its axle
// partner (B) meets the wall too (at most five steps), both probes placed from the pivot axle,
// the driven wheels losing speed at each step. The lift grows with how squarely A ran into the
// wall.
struct WallTurn {
    bool pivot_on_front;
    GlobalF64 lift_base, lift_divisor, lift_radians, speed_loss;
};
constexpr WallTurn front_turn{false, front_turn_lift_base_f64_800ABA08, front_turn_lift_divisor_f64_800ABA10,
                              front_turn_lift_radians_f64_800ABA18, front_turn_speed_loss_f64_800ABA20};
constexpr WallTurn rear_turn{true, rear_turn_lift_base_f64_800ABA30, rear_turn_lift_divisor_f64_800ABA40,
                             rear_turn_lift_radians_f64_800ABA48, rear_turn_speed_loss_f64_800ABA50};

struct TurnResult {
    double yaw;
    bool blocked;  // B met the wall
    double lift;
};
TurnResult turn_off_wall(std::uint8_t* rdram, vantor::RegisterContext* ctx, const WallTurn& turn, double yaw,
                         double step, unsigned a, unsigned b) {
    const WallWorkArea work = work_area(rdram);
    const TrackProbe probe_a = work.probe(a).probe();
    const double wall = wrap(rdram, ctx, static_cast<double>(work.wall_bearing(a).get() + 180));
    const double heading = car_maths::direction_of(rdram, ctx, probe_a.x().get() - probe_a.contact_x().get(),
                                                   probe_a.z().get() - probe_a.contact_z().get());
    const double squareness = std::fabs(call_f64(rdram, ctx, address::angle_difference, wall, heading));
    const double lift = std::min(turn.lift_base.get(rdram) - squareness, 20.0) * 4.5;
    const auto lift_angle = static_cast<float>(lift / turn.lift_divisor.get(rdram) * turn.lift_radians.get(rdram));
    const AxleState pivot = turn.pivot_on_front ? front_axle(work) : rear_axle(work);
    const double distance = turn.pivot_on_front ? work.front_axle_distance().get() : work.rear_axle_distance().get();
    for (int i = 0; i < answer_steps; ++i) {
        scale_driven_wheel_speed(
            work, (static_cast<double>(car_maths::cosine(rdram, ctx, lift_angle)) + 9.0) * turn.speed_loss.get(rdram));
        yaw += step;
        const car_maths::PlaneOffset offset = car_maths::plane_offset(rdram, ctx, distance, yaw);
        place_probe(rdram, ctx, work, a, pivot, offset);
        if (!in_wall(work, a)) {
            break;
        }
        place_probe(rdram, ctx, work, b, pivot, offset);
        if (in_wall(work, b)) {
            return {yaw, true, lift};
        }
    }
    return {yaw, false, lift};
}

// A contact pattern's answer: the routine (none for two diagonal wheels or all four), whether it
// pushes an axle back (by a scale of the frame's distance) or turns it off the wall (by a step,
// with the wheel in the wall and its axle partner).
struct PatternAnswer {
    std::uint32_t routine;
    bool push;
    GlobalF64 step;
    std::uint32_t wheel_a, wheel_b;
};
constexpr std::array<PatternAnswer, 16> pattern_answers{{
    {0, false, {}, 0, 0},
    {address::turn_off_wall_front, false, turn_step_pattern_1_f64_800ABAC8, 0, 1},
    {address::turn_off_wall_front, false, turn_step_pattern_2_f64_800ABAF0, 1, 0},
    {address::push_back_front_axle, true, front_push_step_f64_800ABAB0, 0, 0},
    {address::turn_off_wall_rear, false, turn_step_pattern_4_f64_800ABB08, 2, 3},
    {0, false, {}, 0, 0},
    {address::turn_off_wall_front, false, turn_step_pattern_6_f64_800ABAF8, 1, 0},
    {address::turn_off_wall_front, false, turn_step_pattern_7_f64_800ABAE8, 1, 0},
    {address::turn_off_wall_rear, false, turn_step_pattern_8_f64_800ABAE0, 3, 2},
    {address::turn_off_wall_front, false, turn_step_pattern_9_f64_800ABAD0, 0, 1},
    {0, false, {}, 0, 0},
    {address::turn_off_wall_front, false, turn_step_pattern_11_f64_800ABAC0, 0, 1},
    {address::push_back_rear_axle, true, rear_push_step_f64_800ABAB8, 0, 0},
    {address::turn_off_wall_rear, false, turn_step_pattern_13_f64_800ABAD8, 3, 2},
    {address::turn_off_wall_rear, false, turn_step_pattern_14_f64_800ABB00, 2, 3},
    {0, false, {}, 0, 0},
}};

}  // namespace

// Sounds a wall impact, louder for a stronger one.
GAME_FUNCTION(play_impact_sound) {
    const auto [strength] = arguments<double>(rdram, ctx);
    const double s = std::fabs(strength);
    const std::int16_t sound = s < 15.0 ? light_impact : s < 50.0 ? medium_impact : heavy_impact;
    car_maths::play_sound_effect(rdram, ctx, impact_source, sound);
}

// Sounds each contact kind the car requests this frame and had not sounded yet, and forgets the
// kinds it no longer requests; the kinds sounded come back as a double.
GAME_FUNCTION(update_contact_sounds) {
    const auto [strength, sounded] = arguments<double, std::uint32_t>(rdram, ctx);
    const CarObject object = car_maths::current_car_object(rdram);
    std::uint32_t done = sounded;
    for (const std::uint32_t kind : contact_kinds) {
        if ((object.effect_requests().get() & kind) == 0) {
            done &= ~kind;
        } else if ((done & kind) == 0) {
            call(rdram, ctx, address::play_impact_sound, strength);
            done |= kind;
        }
    }
    set_result_f64(ctx, static_cast<double>(done));
}

// Requests a wall contact's effects when the car is fast enough.
GAME_FUNCTION(set_wall_contact_bits) {
    const auto [car_address, pattern] = arguments<std::uint32_t, std::uint32_t>(rdram, ctx);
    if (std::fabs(CarRecord{rdram, car_address}.road_speed().get()) >= contact_speed) {
        car_maths::set_bits(car_maths::current_car_object(rdram).effect_requests(),
                            wall_contact_requests_u32_80093240[pattern & 0xFFFF].get(rdram));
    }
}

// Lifts the wheels of a fast car by their shares of a contact pattern's lift.
GAME_FUNCTION(set_wheel_wall_lift) {
    const auto [car_address, pattern_word, angle] = arguments<std::uint32_t, std::uint32_t, float>(rdram, ctx);
    const CarRecord car{rdram, car_address};
    if (!(std::fabs(car.road_speed().get()) > lift_speed)) {
        return;
    }
    const float a = angle >= max_lift_angle ? max_lift_angle : angle;
    const float s = car_maths::sine(
        rdram, ctx, car_maths::radians_wide(static_cast<float>(a * 3.0), wall_lift_radians_f64_800AB9E0.get(rdram)));
    const std::uint32_t pattern = pattern_word & 0xFFFF;
    const WallWorkArea work = work_area(rdram);
    for (unsigned wheel = 0; wheel < listed_probes(car); ++wheel) {
        work.probe(wheel).jitter().set(wall_lift_shares_f32_80093280[CarRecord::wheels * pattern + wheel].get(rdram) *
                                       s);
    }
}

// Places the current car's wheel probes at its corners from its drawn position and transform, on
// the car's track section, and lets the track code follow each probe there.
GAME_FUNCTION(resolve_wall_collision) {
    const auto [flags, section] = arguments<std::uint32_t, std::uint32_t>(rdram, ctx);
    const CarObject object = car_maths::current_car_object(rdram);
    const CarRecord car{
        rdram, call(rdram, ctx, address::get_car_record, static_cast<std::uint32_t>(object.car_number().get()))};
    const WallWorkArea work = work_area(rdram);
    constexpr std::uint32_t section_bits = track_probe_state::section_mask << track_probe_state::section_shift;
    constexpr std::uint32_t caller_bits = track_probe_state::no_wall_test | track_probe_state::no_contact_height;
    for (unsigned wheel = 0; wheel < CarRecord::wheels; ++wheel) {
        const std::uint32_t address = car.wheel_address(wheel).get();
        if (address == 0) {
            return;
        }
        work.probe_address(wheel).set(address);
        const WheelStepState state{rdram, address};
        const car_maths::PointF32 local{state.local_x().get() + probe_offsets[wheel], state.local_y().get(),
                                        state.local_z().get()};
        const car_maths::PointF32 turned = car_maths::transform_point(rdram, ctx, object.matrix_address(), local);
        const double x = turned.x + object.position().x().get();
        const double z = turned.z + object.position().z().get();
        work.placed_x(wheel).set(x);
        work.placed_y(wheel).set(turned.y + object.position().y().get());
        work.placed_z(wheel).set(z);
        const TrackProbe probe = state.probe();
        const std::uint32_t kept = ((probe.state().get() & ~caller_bits) | flags) & ~section_bits;
        probe.state().set(kept | ((section & track_probe_state::section_mask) << track_probe_state::section_shift));
        probe.x().set(x);
        probe.z().set(z);
        call(rdram, ctx, address::update_car_track_section, state.probe_set().address());
    }
}

// Pushes the front axle back from a wall its two probes met.
GAME_FUNCTION(push_back_front_axle) {
    const auto [yaw, step] = arguments<double, double>(rdram, ctx);
    const double pushed = wrap(rdram, ctx, yaw + front_push_yaw_offset_f64_800AB9E8.get(rdram));
    push_axle_back(rdram, ctx, front_push, pushed, step);
    aim_turn_rate(rdram, ctx, work_area(rdram),
                  wrap(rdram, ctx, pushed + front_push_turn_offset_f64_800AB9F8.get(rdram)), 0.25);
}

// Pushes the rear axle back from a wall its two probes met.
GAME_FUNCTION(push_back_rear_axle) {
    const auto [yaw, step] = arguments<double, double>(rdram, ctx);
    push_axle_back(rdram, ctx, rear_push, yaw, step);
    aim_turn_rate(rdram, ctx, work_area(rdram), yaw, 0.25);
}

// Turns the car about its rear axle until a front probe is off the wall, and sets its turn rate;
// pushes the front axle back when the other front probe meets the wall too. Returns the lift.
GAME_FUNCTION(turn_off_wall_front) {
    const auto [yaw, step, a, b] = arguments<double, double, std::uint32_t, std::uint32_t>(rdram, ctx);
    const WallWorkArea work = work_area(rdram);
    const TurnResult turn = turn_off_wall(rdram, ctx, front_turn, yaw, step, a, b);
    place_axle(front_axle(work), rear_axle(work),
               car_maths::plane_offset(rdram, ctx, work.axle_spacing().get(), turn.yaw));
    if (turn.blocked) {
        call(rdram, ctx, address::push_back_front_axle, turn.yaw, blocked_push_step);
        set_result_f32(ctx, blocked_lift);
        return;
    }
    aim_turn_rate(rdram, ctx, work, turn.yaw, front_turn_rate_factor_f64_800ABA28.get(rdram));
    set_result_f32(ctx, static_cast<float>(turn.lift));
}

// Turns the car about its front axle until a rear probe is off the wall, and sets its turn rate;
// pushes the rear axle back when the other rear probe meets the wall too. Returns the lift.
GAME_FUNCTION(turn_off_wall_rear) {
    const auto [yaw, step, a, b] = arguments<double, double, std::uint32_t, std::uint32_t>(rdram, ctx);
    const WallWorkArea work = work_area(rdram);
    const double start = wrap(rdram, ctx, yaw + rear_turn_yaw_offset_f64_800ABA38.get(rdram));
    const TurnResult turn = turn_off_wall(rdram, ctx, rear_turn, start, step, a, b);
    place_axle(rear_axle(work), front_axle(work),
               car_maths::plane_offset(rdram, ctx, work.axle_spacing().get(), turn.yaw));
    if (turn.blocked) {
        call(rdram, ctx, address::push_back_rear_axle,
             wrap(rdram, ctx, turn.yaw + rear_turn_push_offset_f64_800ABA58.get(rdram)), blocked_push_step);
        set_result_f32(ctx, blocked_lift);
        return;
    }
    aim_turn_rate(rdram, ctx, work, wrap(rdram, ctx, turn.yaw + rear_turn_aim_offset_f64_800ABA60.get(rdram)), 0.125);
    set_result_f32(ctx, static_cast<float>(turn.lift));
}

// A car's answer to the walls its probes crossed this frame: it stops pushing and accelerating,
// rumbles, turns or pushes its axles off the wall by the contact pattern, is redrawn behind its
// front axle, lifts its wheels and requests the contact's effects; the impacts sound by the
// speed the driven wheels lost.
GAME_FUNCTION(respond_to_wall_contacts) {
    const std::uint32_t car_address = argument(rdram, ctx, 0);
    host_calls().apply_slip_rumble(rdram, car_address);
    const CarRecord car{rdram, car_address};
    const CarObject object = car_maths::current_car_object(rdram);
    const double speed_before = car.driven_wheel_speed().get();
    const auto distance = static_cast<float>(car.distance_per_frame().get());
    const double yaw = static_cast<float>(car.body_yaw().get());
    float lift = 0.0f;

    const WallWorkArea work = work_area(rdram);
    const CarParameters model = car.parameters();
    work.car_address().set(car_address);
    work.front_axle_address().set(car.front_axle().address());
    work.rear_axle_address().set(car.rear_axle().address());
    work.front_axle_distance().set(model.front_axle_distance().get());
    work.rear_axle_distance().set(model.rear_axle_distance().get());
    work.axle_spacing().set(model.axle_spacing().get());
    work.drawn_x().set(object.position().x().get());
    work.drawn_y().set(object.position().y().get());
    work.drawn_z().set(object.position().z().get());

    std::uint32_t pattern = 0;
    for (unsigned wheel = 0; wheel < listed_probes(car); ++wheel) {
        const float wall = work.probe(wheel).probe().wall_angle().get();
        if (wall >= 0.0f) {
            pattern |= 1u << wheel;
        }
        const double bearing = wrap(rdram, ctx, wall_bearing_base_f64_800ABA68.get(rdram) - wall);
        work.wall_bearing(wheel).set(static_cast<std::int16_t>(vantor::convert_to_s32(bearing)));
    }

    if (pattern != 0) {
        car.push_x().set(0.0f);
        car.push_z().set(0.0f);
        car.throttle().set(0.0);
        call(rdram, ctx, address::request_rumble_pattern, rumble_pattern,
             static_cast<std::uint32_t>(car.car_index().get()));
        const PatternAnswer& answer = pattern_answers[pattern];
        if (answer.routine != 0) {
            if (answer.push) {
                call(rdram, ctx, answer.routine, yaw, std::fabs(distance * answer.step.get(rdram)));
                lift = blocked_lift;
            } else {
                lift =
                    call_f32(rdram, ctx, answer.routine, yaw, answer.step.get(rdram), answer.wheel_a, answer.wheel_b);
            }
            const AxleState front = car.front_axle();
            call(rdram, ctx, address::place_object_at_offset, front.point().x().get(), front.point().z().get(),
                 car.body_yaw().get(), -work.front_axle_distance().get());
        }
        call(rdram, ctx, address::set_wheel_wall_lift, car_address, pattern, lift);
        call(rdram, ctx, address::set_wall_contact_bits, car_address, pattern);
        object.reference().x().set(object.reference().x().get() + (object.position().x().get() - work.drawn_x().get()));
        object.reference().z().set(object.reference().z().get() + (object.position().z().get() - work.drawn_z().get()));
    }

    const auto sounded_before = static_cast<std::int16_t>(car.sounded_contacts().get());
    const double sounded = call_f64(rdram, ctx, address::update_contact_sounds,
                                    speed_before - car.driven_wheel_speed().get(), sounded_before);
    car.sounded_contacts().set(static_cast<std::uint16_t>(vantor::trunc_to_s64(sounded)));
}

// Pushes a car whose body crossed a wall back off it and turns its object toward the wall's
// direction, by at most 10 degrees a frame.
GAME_FUNCTION(push_body_off_wall) {
    const std::uint32_t car_address = argument(rdram, ctx, 0);
    const CarRecord car{rdram, car_address};
    const float wall = car.body_track_record().probe().wall_angle().get();
    if (wall < 0.0f) {
        return;
    }
    car.push_x().set(0.0f);
    car.push_z().set(0.0f);
    const double away = wrap(rdram, ctx, body_push_base_f64_800ABB10.get(rdram) - wall);
    call(rdram, ctx, address::add_push_impulse, car_address, body_push, static_cast<float>(away));
    const CarObject object = car_maths::current_car_object(rdram);
    object.surface_and_hide_bits().set(object.surface_and_hide_bits().get() | body_met_wall);
    const auto aim = static_cast<float>(wrap(rdram, ctx, away + body_yaw_aim_offset_f64_800ABB18.get(rdram)));
    auto correction = static_cast<float>(call_f64(rdram, ctx, address::angle_difference, static_cast<double>(aim),
                                                  static_cast<double>(object.yaw().get())) *
                                         body_yaw_gain_f64_800ABB20.get(rdram));
    if (std::fabs(correction) > max_body_yaw_correction) {
        correction = static_cast<float>(car_maths::with_sign_of(max_body_yaw_correction, correction));
    }
    object.yaw().set(object.yaw().get() + correction);
}
