// A controller-driven car's controls and steering, in address order: the pad read into the
// controls record (pedals, shift request, smoothed steering, view requests), the copy of a pad's
// buttons, and the steering state: the steering angle that follows the steering value with the
// car's grip and speed, and the steering-wheel angle. Arithmetic is in doubles unless a cast or a
// float says single: each cast to float is a rounding the game makes.

#include <cmath>
#include <cstdint>

#include "car_maths.h"
#include "game/addresses.h"
#include "game/call.h"
#include "game/car.h"
#include "game/race.h"
#include "game/flow.h"
#include "game/flow_chains.h"
#include "game/host_calls.h"
#include "game/input.h"

using namespace game;

namespace {

constexpr std::int16_t pedal_pressed = 256;
constexpr std::int16_t shift_up = 256;
constexpr std::int16_t shift_down = -256;
// The steering input's dead zone around the stick's centre.
constexpr float dead_zone = 4.0f;
constexpr double steering_angle_limit = 30.0;

// The view request latch: idle until a view button is pressed, then the request for one frame
// and 0 while the button stays held.
constexpr std::int16_t view_idle = static_cast<std::int16_t>(0x8000);
constexpr std::int16_t view_back = 1;
constexpr std::int16_t view_next = 2;
constexpr std::int16_t view_mode = 3;
// Game modes below this one let C-left and C-right ask to look around.
constexpr std::int16_t look_around_modes = 8;
constexpr std::uint16_t look_around_blocked = 0x2000;

std::int16_t latch(std::int16_t latch_value, std::int16_t request) { return latch_value < 0 ? request : 0; }

// The steering input of a pad: the D-pad at full lock over the stick, less the dead zone, within
// the game's limits.
float steering_input(std::uint8_t* rdram, const PadRecord& pad) {
    float input = static_cast<float>(pad.stick_x());
    if ((pad.buttons() & pad_button::d_right) != 0) {
        input = 100.0f;
    } else if ((pad.buttons() & pad_button::d_left) != 0) {
        input = -100.0f;
    }
    if (static_cast<double>(std::fabs(input)) < static_cast<double>(dead_zone)) {
        input = 0.0f;
    } else {
        input = input >= 0.0f ? input - dead_zone : input + dead_zone;
    }
    if (static_cast<double>(std::fabs(input)) > steering_input_limit_f64_800AB750.get(rdram)) {
        input = static_cast<float>(input >= 0.0f ? steering_input_limit_f64_800AB750.get(rdram)
                                                 : steering_input_negative_limit_f64_800AB758.get(rdram));
    }
    return input;
}

// The view buttons: C-up and C-down ask for the previous and next view, C-right for the camera
// mode (outside the look-around modes) and, like C-left, to look around.
void read_view_buttons(std::uint8_t* rdram, const CarControls& controls, std::uint16_t buttons) {
    const Field<std::uint32_t> state = car_maths::current_car_object(rdram).state();
    const Field<std::int16_t> view = controls.view_request();
    const bool look_around_mode = game_mode_s16_800E884C.get(rdram) < look_around_modes;
    const auto ask_to_look_around = [&] {
        if (look_around_mode && (pause_mask_u16_8015FC30.get(rdram) & look_around_blocked) == 0) {
            car_maths::set_bits(state, car_state::look_around);
        }
    };
    if ((buttons & pad_button::c_up) != 0) {
        view.set(latch(view.get(), view_back));
    } else if ((buttons & pad_button::c_down) != 0) {
        view.set(latch(view.get(), view_next));
    } else if ((buttons & pad_button::c_right) != 0) {
        ask_to_look_around();
        if (view.get() >= 0) {
            view.set(0);
        } else if (!look_around_mode) {
            view.set(view_mode);
        }
    } else if ((buttons & pad_button::c_left) != 0) {
        ask_to_look_around();
    } else {
        view.set(view_idle);
        car_maths::clear_bits(state, car_state::look_around);
    }
}

}  // namespace

// Reads a pad into a car's controls: the pedals (then the port's pedal hook), the shift request,
// the steering value smoothed toward the stick's target at the car's steering rate, and the view
// buttons.
GAME_FUNCTION(read_car_controls) {
    const auto [controls_address, pad_number, rate_row] =
        arguments<std::uint32_t, std::uint32_t, std::uint32_t>(rdram, ctx);
    const CarControls controls{rdram, controls_address};
    const PadRecord pad = race_pad(rdram, pad_number);
    controls.accelerator().set((pad.buttons() & pad_button::a) != 0 ? pedal_pressed : std::int16_t{0});
    controls.brake().set((pad.buttons() & pad_button::b) != 0 ? pedal_pressed : std::int16_t{0});
    host_calls().apply_pedal_input(rdram, controls_address, pad.address());

    const std::uint16_t buttons = pad.buttons();
    std::int16_t shift = 0;
    if ((buttons & pad_button::r) != 0) {
        shift = shift_up;
    } else if ((buttons & (pad_button::z | pad_button::l)) != 0) {
        shift = shift_down;
    }
    controls.shift_request().set(shift);

    const auto degrees =
        static_cast<float>(static_cast<double>(steering_input(rdram, pad)) * steering_degrees_f64_800AB760.get(rdram));
    const float target =
        -car_maths::sine(rdram, ctx, car_maths::radians(degrees, steering_radians_f64_800AB768.get(rdram)));
    const float previous = controls.steering().get();
    controls.steering_step().set(target - previous);
    controls.steering().set(previous + steering_rate_f32_80092BA0[rate_row].get(rdram) * (target - previous));
    controls.steering().set(static_cast<float>(call_f64(rdram, ctx, address::clamp_symmetric,
                                                        static_cast<double>(controls.steering().get()),
                                                        static_cast<double>(std::fabs(target)))));

    if ((race_start_flags_u8_801626F2.get(rdram) & 1) == 0) {
        read_view_buttons(rdram, controls, pad.buttons());
    }
}

// Copies a pad's buttons into a car's controls (no caller in the game).
GAME_FUNCTION(copy_pad_buttons) {
    const auto [controls_address, pad_number] = arguments<std::uint32_t, std::uint32_t>(rdram, ctx);
    CarControls{rdram, controls_address}.buttons().set(pad_copy(rdram, pad_number).buttons());
}

// Moves a steering angle by a step, twice as fast back toward the centre and against the body's
// yaw, within ±30; without a step it settles toward 0.
GAME_FUNCTION(integrate_steer_angle) {
    auto [step, angle_address, yaw] = arguments<float, std::uint32_t, double>(rdram, ctx);
    double angle = load<double>(rdram, angle_address);
    if (step < 0.0f) {
        if (angle > 0.0) {
            step = 2.0f * step;
        }
        if (yaw > 0.0) {
            step = 2.0f * step;
        }
        angle += step;
        if (std::fabs(angle) > steering_angle_limit) {
            angle = -steering_angle_limit;
        }
    } else if (step > 0.0f) {
        if (angle < 0.0) {
            step = 2.0f * step;
        }
        if (yaw < 0.0) {
            step = 2.0f * step;
        }
        angle += step;
        if (std::fabs(angle) > steering_angle_limit) {
            angle = steering_angle_limit;
        }
    } else {
        angle *= wheel_angle_decay_f64_800AB810.get(rdram);
        if (std::fabs(angle) < wheel_angle_cutoff_f64_800AB818.get(rdram)) {
            angle = 0.0;
        }
    }
    store<double>(rdram, angle_address, angle);
    set_result_f64(ctx, angle);
}

// Steers back toward the centre, twice the steering value a frame, while the steering value
// points against the steering angle.
GAME_FUNCTION(counter_steer_step) {
    const CarRecord car{rdram, argument(rdram, ctx, 0)};
    const float value = car.controls().steering().get();
    const double angle = car.steering_angle().get();
    if ((value < 0.0f && angle > 0.0) || (value > 0.0f && angle < 0.0)) {
        car.steering_angle().set(
            call_f64(rdram, ctx, address::clamp_symmetric, angle + 2.0 * value, steering_angle_limit));
    }
}

// The steering angle follows a steering value of its own sign at the rate the car's grip, turn
// factor, wheelbase and speed allow (at once for a small value), up to 30 times the value; without
// a steering value it returns toward the centre along a sine.
GAME_FUNCTION(steer_rate_step) {
    const CarRecord car{rdram, argument(rdram, ctx, 0)};
    const CarParameters model = car.parameters();
    const double rate = call_f64(rdram, ctx, address::wheel_rate_ratio,
                                 car.front_axle().lateral_grip_left().get() + car.rear_axle().lateral_grip_left().get(),
                                 static_cast<double>(model.turn_factor().get()),
                                 static_cast<double>(model.wheelbase().get()), car.speed_squared().get());
    const float value = car.controls().steering().get();
    double angle = car.steering_angle().get();
    if (value == 0.0f) {
        const auto x = static_cast<float>(std::fabs(angle) / steer_return_divisor_f64_800AB820.get(rdram) *
                                          steer_return_radians_f64_800AB828.get(rdram));
        angle *= static_cast<double>(car_maths::sine(rdram, ctx, x));
        if (std::fabs(angle) < steer_return_cutoff_f64_800AB830.get(rdram)) {
            angle = 0.0;
        }
        car.steering_angle().set(angle);
        return;
    }
    const auto follow = [&](double small_input) {
        if (static_cast<double>(std::fabs(value)) < small_input) {
            angle = value * rate;
        } else {
            angle = angle + value * rate * 0.125;
        }
        car.steering_angle().set(call_f64(rdram, ctx, address::clamp_symmetric, angle, std::fabs(value * 30.0)));
    };
    if (angle <= 0.0 && value < 0.0f) {
        follow(steer_small_negative_input_f64_800AB838.get(rdram));
    } else if (angle >= 0.0 && value > 0.0f) {
        follow(steer_small_positive_input_f64_800AB840.get(rdram));
    }
}

// The steering state of a frame: the steering angle from the steering value, then the
// steering-wheel angle turned by one and a half times it.
GAME_FUNCTION(update_steering_state) {
    const std::uint32_t car_address = argument(rdram, ctx, 0);
    const CarRecord car{rdram, car_address};
    const float value = car.controls().steering().get();
    call(rdram, ctx, address::steer_rate_step, car_address);
    call(rdram, ctx, address::counter_steer_step, car_address);
    car.steering_wheel_angle().set(call_f64(rdram, ctx, address::integrate_steer_angle,
                                            static_cast<float>(static_cast<double>(value) * 1.5),
                                            car.steering_wheel_angle().address(), car.body_yaw().get()));
}
