// The dynamics of a controller-driven car, in address order: the main dynamics step (a kinematic
// bicycle model with a separately integrated slide: the front steer, the move along the arc, the
// rear steer and cornering forces, the slide, the placement of axles and body, the skid flags and
// the body's attitude) and the dynamics frame that runs forces, gearbox, steering, pedals and the
// step in the game's order. Arithmetic is in doubles unless a cast or a float says single: each
// cast to float is a rounding the game makes.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "car_maths.h"
#include "game/addresses.h"
#include "game/call.h"
#include "game/car.h"
#include "game/host_calls.h"

using namespace game;

namespace {

constexpr double slide_limit = 80.0;
constexpr double pitch_limit = 5.0;
constexpr double roll_limit = 3.0;
// Rear slip ratios beyond which the car skids, and leaves skid marks.
constexpr double skid_slip = 18.0;
constexpr double skid_mark_slip = 30.0;
constexpr std::uint32_t skid_mark_requests = 0xC0;
constexpr std::int16_t skid_sound = 27;
// Above this road speed the axles no longer pivot toward the front.
constexpr double pivot_end_speed = 120.0;

// The counter-steer of an axle: a steer angle within the limit that the steering value points
// against is reduced by the sine of the value's size.
struct CounterSteer {
    double limit;
    GlobalF64 negative_divisor, negative_radians, positive_divisor, positive_radians;
};
constexpr CounterSteer front_counter_steer{
    30.0, front_counter_negative_divisor_f64_800AB400, front_counter_negative_radians_f64_800AB408,
    front_counter_positive_divisor_f64_800AB410, front_counter_positive_radians_f64_800AB418};
constexpr CounterSteer rear_counter_steer{
    20.0, rear_counter_negative_divisor_f64_800AB430, rear_counter_negative_radians_f64_800AB438,
    rear_counter_positive_divisor_f64_800AB440, rear_counter_positive_radians_f64_800AB448};

double counter_steer(std::uint8_t* rdram, vantor::RegisterContext* ctx, double steer, float input,
                     const CounterSteer& counter) {
    const auto reduced = [&](GlobalF64 divisor, GlobalF64 radians) {
        const auto x = static_cast<float>(std::fabs(30.0 * input) / divisor.get(rdram) * radians.get(rdram));
        return steer - steer * static_cast<double>(car_maths::sine(rdram, ctx, x));
    };
    if (std::fabs(steer) <= counter.limit) {
        if (steer < 0.0 && input > 0.0f) {
            return reduced(counter.negative_divisor, counter.negative_radians);
        }
        if (steer > 0.0 && input < 0.0f) {
            return reduced(counter.positive_divisor, counter.positive_radians);
        }
    }
    return steer;
}

// The steer angle before its clamp: the slide angle plus the steering state, weighted by the
// front axle's load over its static load.
double steer_before_clamp(const CarRecord& car) {
    const double static_front = car.parameters().static_front_load().get();
    const double weight = static_front != 0.0 ? car.front_axle().load().get() / static_front : 0.0;
    return static_cast<double>(car.slide_angle().get()) +
           static_cast<double>(static_cast<float>(weight)) * car.steering_angle().get();
}

// The slide's correction while the slide and the steering value point against each other: the
// rate decays, and once it is small the steering turns the slide back.
struct SlideCorrection {
    GlobalF64 rate_decay, rate_cutoff, divisor, radians, gain;
};
constexpr SlideCorrection negative_slide{negative_slide_rate_decay_f64_800AB488,
                                         negative_slide_rate_cutoff_f64_800AB490, negative_slide_divisor_f64_800AB498,
                                         negative_slide_radians_f64_800AB4A0, negative_slide_gain_f64_800AB4A8};
constexpr SlideCorrection positive_slide{positive_slide_rate_decay_f64_800AB4B0,
                                         positive_slide_rate_cutoff_f64_800AB4B8, positive_slide_divisor_f64_800AB4C0,
                                         positive_slide_radians_f64_800AB4C8, positive_slide_gain_f64_800AB4D0};

struct Slide {
    float angle;
    float rate;
};

// The rate decays by a factor and stops below a cut-off.
float decayed(std::uint8_t* rdram, float rate, GlobalF64 decay, GlobalF64 cutoff) {
    rate = static_cast<float>(rate * decay.get(rdram));
    return std::fabs(rate) < cutoff.get(rdram) ? 0.0f : rate;
}

void correct_slide(std::uint8_t* rdram, vantor::RegisterContext* ctx, Slide& slide, float input,
                   const SlideCorrection& correction) {
    slide.rate = decayed(rdram, slide.rate, correction.rate_decay, correction.rate_cutoff);
    if (std::fabs(slide.rate) < 1.0f) {
        const auto x = static_cast<float>(80.0 * input / correction.divisor.get(rdram) * correction.radians.get(rdram));
        slide.angle = static_cast<float>(slide.angle + static_cast<double>(car_maths::sine(rdram, ctx, x)) *
                                                           correction.gain.get(rdram));
    }
}

// The slide of a frame from the two axles' slip ratios, the steering value and this frame's turn
// of the direction of travel, held within ±80.
Slide evolve_slide(std::uint8_t* rdram, vantor::RegisterContext* ctx, const CarRecord& car, float input) {
    Slide slide{car.slide_angle().get(), car.slide_rate().get()};
    const float turn = car.travel_turn().get();
    const double front_slip = car.front_axle().slip_ratio().get();
    const double rear_slip = car.rear_axle().slip_ratio().get();
    const double ratio = front_slip == 0.0 ? 0.0 : rear_slip / front_slip;
    float extra = 0.0f;
    if (ratio > 1.0) {
        if (std::fabs(rear_slip) < 20.0) {
            slide.rate =
                decayed(rdram, slide.rate, rear_slide_rate_decay_f64_800AB450, rear_slide_rate_cutoff_f64_800AB458);
            if (std::fabs(slide.rate) < 1.0f) {
                slide.angle = static_cast<float>(slide.angle * rear_slide_angle_decay_f64_800AB460.get(rdram));
            }
        } else {
            extra = static_cast<float>(0.125 * turn);
        }
    } else {
        slide.rate = decayed(rdram, slide.rate, slide_rate_decay_f64_800AB468, slide_rate_cutoff_f64_800AB470);
        if (std::fabs(slide.rate) < slide_settle_rate_f64_800AB478.get(rdram)) {
            slide.angle = static_cast<float>(slide.angle * slide_angle_decay_f64_800AB480.get(rdram));
        }
    }
    if (slide.angle < 0.0f && input > 0.0f) {
        correct_slide(rdram, ctx, slide, input, negative_slide);
    } else if (slide.angle > 0.0f && input < 0.0f) {
        correct_slide(rdram, ctx, slide, input, positive_slide);
    } else {
        // The slide follows the turn, never faster than the turn itself.
        slide.rate = extra + slide.rate;
        if ((turn > 0.0f && slide.rate > turn) || (turn < 0.0f && slide.rate < turn)) {
            slide.rate = turn;
        }
    }
    if (std::fabs(slide.angle) <= slide_dead_zone_f64_800AB4D8.get(rdram)) {
        slide.angle = 0.0f;
    }
    slide.angle = slide.rate + slide.angle;
    if (std::fabs(slide.angle) > slide_limit) {
        slide.angle = static_cast<float>(car_maths::with_sign_of(slide_limit, slide.angle));
    }
    if (std::fabs(car.speed().get()) < slide_reset_speed_f64_800AB4E0.get(rdram)) {
        car.low_speed_reset().set(0);
        slide.angle = 0.0f;
        car.travel_direction().set(car.body_yaw().get());
    }
    return slide;
}

// Puts an axle point at a distance along the body's yaw from the car's reference point.
void place_axle(std::uint8_t* rdram, vantor::RegisterContext* ctx, const CarObject& object, const AxleState& axle,
                float distance, double body_yaw) {
    const car_maths::PlaneOffset offset = car_maths::plane_offset(rdram, ctx, static_cast<double>(distance), body_yaw);
    axle.point().x().set(object.reference().x().get() + offset.dx);
    axle.point().z().set(object.reference().z().get() + offset.dz);
}

}  // namespace

// Steers and moves a car for a frame: the front steer from the steering state, limited by grip
// and speed; the move along its arc; the rear steer and the cornering forces; the slide; the
// axles, body and drawn position; the skid flags and sound; the body's pitch, roll and lift.
GAME_FUNCTION(car_dynamics_step) {
    const std::uint32_t car_address = argument(rdram, ctx, 0);
    host_calls().wall_test_hold(rdram, car_address);
    const CarRecord car{rdram, car_address};
    const CarParameters model = car.parameters();
    const CarObject object = car_maths::current_car_object(rdram);
    const AxleState front = car.front_axle();
    const AxleState rear = car.rear_axle();
    const float input = car.controls().steering().get();
    const double road_speed = std::fabs(car.road_speed().get());

    // The front steer.
    const double grip_limit = call_f64(rdram, ctx, address::wheel_rate_ratio,
                                       front.lateral_grip_left().get() + rear.lateral_grip_left().get(),
                                       static_cast<double>(model.turn_factor().get()),
                                       static_cast<double>(model.wheelbase().get()), car.speed_squared().get());
    double steer = call_f64(rdram, ctx, address::clamp_symmetric, steer_before_clamp(car),
                            front_steer_clamp_f64_800AB3C0.get(rdram));
    if (std::fabs(steer) > grip_limit) {
        steer = car_maths::with_sign_of(grip_limit, steer);
    }
    steer *= steer_gain_f64_800AB3C8.get(rdram);
    if ((object.state().get() & car_state::scaled_distance) != 0) {
        steer *= scaled_steer_gain_f64_800AB3D0.get(rdram);
    }
    if (road_speed > steer_curve_end_speed_f64_800AB3D8.get(rdram)) {
        steer *= fast_steer_gain_f64_800AB3F8.get(rdram);
    } else {
        const float c = car_maths::cosine(
            rdram, ctx,
            car_maths::radians_wide(static_cast<float>(road_speed * steer_curve_speed_scale_f64_800AB3E0.get(rdram)),
                                    steer_curve_radians_f64_800AB3E8.get(rdram)));
        const auto gain =
            static_cast<float>(static_cast<float>((1.0 - c) * steer_curve_gain_f64_800AB3F0.get(rdram)) + 1.0);
        steer *= gain;
    }
    steer = counter_steer(rdram, ctx, steer, input, front_counter_steer);

    // The move along the arc, and this frame's turn of the direction of travel.
    car.travel_turn().set(static_cast<float>(car.travel_direction().get()));
    call(rdram, ctx, address::advance_on_arc, object.reference().x().address(), object.reference().z().address(),
         car.travel_direction().address(), steer, car.distance_per_frame().get(),
         static_cast<double>(model.wheelbase().get()) * arc_wheelbase_factor_f64_800AB420.get(rdram));
    car.travel_turn().set(
        static_cast<float>(call_f64(rdram, ctx, address::angle_difference, static_cast<double>(car.travel_turn().get()),
                                    car.travel_direction().get())));

    // The rear steer and the cornering forces.
    double rear_steer = call_f64(rdram, ctx, address::clamp_symmetric, steer_before_clamp(car),
                                 rear_steer_clamp_f64_800AB428.get(rdram));
    rear_steer = counter_steer(rdram, ctx, rear_steer, input, rear_counter_steer);
    call(rdram, ctx, address::update_lateral_forces, car_address, rear_steer);
    double lateral = car.lateral_acceleration().get();
    const double rear_slip = rear.slip_ratio().get();

    const Slide slide = evolve_slide(rdram, ctx, car, input);
    car.slide_angle().set(slide.angle);
    car.slide_rate().set(slide.rate);

    // The axles pivot toward the front at low speed; the body turns by the slide.
    float front_distance = 0.0f;
    float rear_distance = -model.axle_spacing().get();
    if (road_speed <= pivot_end_speed) {
        const float c = car_maths::cosine(
            rdram, ctx,
            car_maths::radians_wide(static_cast<float>(0.75 * road_speed), pivot_radians_f64_800AB4E8.get(rdram)));
        const float pivot = (1.0f - c) * model.front_axle_distance().get();
        front_distance = model.front_axle_distance().get() - pivot;
        rear_distance = -model.rear_axle_distance().get() - pivot;
    }
    const double yaw = call_f64(rdram, ctx, address::wrap_angle_360, car.travel_direction().get() + slide.angle);
    const double body_yaw = call_f64(rdram, ctx, address::wrap_angle_360, yaw - car.travel_turn().get());
    car.body_yaw().set(body_yaw);
    place_axle(rdram, ctx, object, front, front_distance, body_yaw);
    place_axle(rdram, ctx, object, rear, rear_distance, body_yaw);
    call(rdram, ctx, address::place_object_at_offset, rear.point().x().get(), rear.point().z().get(), body_yaw,
         static_cast<double>(model.rear_axle_distance().get()));

    // Skidding: the flag beyond one slip ratio, skid marks beyond a second unless blocked.
    if (std::fabs(rear_slip) > skid_slip) {
        car_maths::set_bits(object.state(), car_state::skid);
        if (std::fabs(rear_slip) >= skid_mark_slip && (object.state().get() & car_state::no_heavy_slide_effects) == 0) {
            car_maths::set_bits(object.effect_requests(), skid_mark_requests);
        }
    }
    const auto source = static_cast<std::int16_t>(object.car_number().get() - 1);
    if ((object.state().get() & car_state::skid) != 0) {
        car_maths::play_sound_effect(rdram, ctx, source, skid_sound);
    } else {
        car_maths::stop_sound_effect(rdram, ctx, source, skid_sound);
    }

    // The body's attitude from the axles' loads and the lateral acceleration within the grip.
    const CarSpecification specification = car.specification();
    const double front_response =
        call_f64(rdram, ctx, address::sine_response, static_cast<double>(model.static_front_load().get()),
                 front.load().get(), static_cast<std::uint32_t>(specification.front_load_code().get()));
    const double rear_response =
        call_f64(rdram, ctx, address::sine_response, static_cast<double>(model.static_rear_load().get()),
                 rear.load().get(), static_cast<std::uint32_t>(specification.rear_load_code().get()));
    const double pitch =
        std::clamp((rear_response - front_response) * pitch_scale_f64_800AB4F0.get(rdram) /
                       static_cast<double>(model.wheelbase().get()) / pitch_divisor_f64_800AB4F8.get(rdram),
                   -pitch_limit, pitch_limit);
    const double grip = front.lateral_grip_left().get() + rear.lateral_grip_left().get();
    if (std::fabs(lateral) > grip) {
        lateral = car_maths::with_sign_of(grip, lateral);
    }
    const auto roll_angle =
        static_cast<float>(static_cast<double>(static_cast<float>(lateral)) * roll_scale_f64_800AB500.get(rdram) /
                           roll_divisor_f64_800AB508.get(rdram) * roll_radians_f64_800AB510.get(rdram));
    const double roll =
        std::clamp(2.5 * static_cast<double>(car_maths::sine(rdram, ctx, roll_angle)), -roll_limit, roll_limit);
    object.body_pitch().set(static_cast<float>(pitch));
    object.body_roll().set(static_cast<float>(roll));
    object.ride_height_offset().set(static_cast<float>((rear_response - (rear_response - front_response) * 0.5) *
                                                       ride_offset_scale_1_f64_800AB518.get(rdram) *
                                                       ride_offset_scale_2_f64_800AB520.get(rdram)));
}

// A controller-driven car's dynamics for a frame: speed terms, loads and forces; the gearbox when
// the car runs it; the steering state; the two pedals; then the dynamics step.
GAME_FUNCTION(car_dynamics_frame) {
    const std::uint32_t car_address = argument(rdram, ctx, 0);
    call(rdram, ctx, address::update_speed_terms, car_address);
    if ((car_maths::current_car_object(rdram).state().get() & car_state::runs_gearbox) != 0) {
        call(rdram, ctx, address::run_gearbox, car_address);
    }
    for (const std::uint32_t stage : {address::update_steering_state, address::throttle_pedal_step,
                                      address::brake_pedal_step, address::car_dynamics_step}) {
        call(rdram, ctx, stage, car_address);
    }
}
