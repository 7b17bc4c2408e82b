// Fuel, tyre wear and the wheels' surfaces, in address order: the tank by fuel class and its
// gauge, the fuel a frame burns; the surface factors, contact requests and wheel jitter of each
// surface kind; tyre wear and the axles' grip from tyres, condition and surfaces; the tyre sets;
// the wheels' surface summary, the body's surface sound and the body's attitude on its wheels.
// Arithmetic is in doubles unless a cast or a float says single: each cast to float is a
// rounding the game makes.

#include <array>
#include <cmath>
#include <cstdint>

#include "car_maths.h"
#include "game/addresses.h"
#include "game/call.h"
#include "game/car.h"
#include "vantor/console_math.h"

using namespace game;

namespace {

// Surface kinds with effects of their own.
constexpr std::uint32_t surface_kinds = 6;  // the surface tables' jumps cover 0..5
constexpr std::uint32_t contact_surface_2 = 2;
constexpr std::uint32_t contact_surface_4 = 4;
constexpr std::int16_t contact_sound = 6;
constexpr std::int16_t condition_sound = 24;
constexpr std::int16_t attitude_sound = 5;
constexpr std::uint32_t condition_requests = 0xF0000;
constexpr std::uint32_t surface_summary_bits = 0x7;
// The body's surface kinds on which the car's surface sound changes (5 and 7).
constexpr std::int32_t loud_surface_a = 5;
constexpr std::int32_t loud_surface_b = 7;

std::uint32_t surface_kind(const TrackProbe& probe) {
    return (probe.state().get() >> track_probe_state::surface_kind_shift) & 0xF;
}
std::uint32_t wheel_surface(const CarRecord& car, unsigned wheel) { return surface_kind(car.wheel(wheel).probe()); }

std::int16_t condition_level(const std::uint8_t* rdram) { return race_condition_s16_8015FD60.get(rdram); }

// The factor of the surface under a wheel for one use.
float wheel_factor(std::uint8_t* rdram, vantor::RegisterContext* ctx, const CarRecord& car, unsigned wheel,
                   std::uint32_t use) {
    return call_f32(rdram, ctx, address::func_8003BEB0, wheel_surface(car, wheel), use);
}

// A wheel's jitter on its surface from its last value.
void jitter_wheel(std::uint8_t* rdram, vantor::RegisterContext* ctx, const CarRecord& car, unsigned wheel) {
    const WheelStepState state = car.wheel(wheel);
    state.jitter().set(call_f32(rdram, ctx, address::func_8003C048, wheel_surface(car, wheel), state.jitter().get()));
}

// The row of surface factors of a kind: kinds 4, 2, 1 and 5 have their own, in that order.
std::uint32_t surface_row(std::uint32_t kind) {
    constexpr std::array<std::uint32_t, surface_kinds> rows{4, 2, 1, 4, 0, 3};
    return kind < surface_kinds ? rows[kind] : 4;
}

// A surface's jitter: a random draw of `range` steps centred on zero, each `scale` apart.
struct Jitter {
    std::int32_t range;
    GlobalF64 scale;
};
constexpr std::array<Jitter, surface_kinds> surface_jitter{{
    {50, jitter_scale_kind_0_f64_800ABC88},
    {10, jitter_scale_kind_1_f64_800ABC78},
    {20, jitter_scale_kind_2_f64_800ABC70},
    {0, {}},  // kind 3 does not jitter
    {40, jitter_scale_kind_4_f64_800ABC68},
    {10, jitter_scale_kind_5_f64_800ABC80},
}};

// The body's pitch and roll over four wheel heights (0 and 1 front, 2 and 3 rear), as the
// directions of the front-to-rear and side-to-side height differences.
struct Attitude {
    float pitch, roll;
};
Attitude attitude(std::uint8_t* rdram, vantor::RegisterContext* ctx, const std::array<double, 4>& h, double spacing,
                  double width) {
    const auto middle = [](double a, double b) { return a + (b - a) * 0.5; };
    const double front = middle(h[0], h[1]);
    const double right = middle(h[1], h[2]);
    const double rear = middle(h[2], h[3]);
    const double left = middle(h[3], h[0]);
    return {static_cast<float>(car_maths::direction_of(rdram, ctx, spacing, front - rear) - 90.0),
            static_cast<float>(car_maths::direction_of(rdram, ctx, width, right - left) - 90.0)};
}

}  // namespace

// A value scaled by a fuel class's factor (class 0 keeps it, class 5 halves it).
GAME_FUNCTION(scale_by_car_class) {
    const auto [value, class_word] = arguments<float, std::uint32_t>(rdram, ctx);
    const std::uint32_t car_class = class_word & 0xFFFF;
    if (car_class == 0) {
        set_result_f32(ctx, value);
        return;
    }
    // The game's jump covers classes 0..9; every class from 10 on takes the last factor.
    constexpr std::array<std::int32_t, 10> factor_slot{-1, 7, 6, 5, 4, -1, 3, 2, 1, 0};
    double factor = 0.0;
    if (car_class >= factor_slot.size()) {
        factor = fuel_class_factor_from_10_f64_800AB6A8.get(rdram);
    } else if (car_class == 5) {
        factor = 0.5;
    } else {
        factor = fuel_class_factors_f64_800AB668[static_cast<std::uint32_t>(factor_slot[car_class])].get(rdram);
    }
    set_result_f32(ctx, static_cast<float>(static_cast<double>(value) * factor));
}

// The fuel gauge's step 0..9 for a level of a full tank (9 for a negative step, 0 for no tank).
GAME_FUNCTION(fuel_gauge_index) {
    const auto [full, level] = arguments<float, float>(rdram, ctx);
    std::uint32_t step = 0;
    if (full != 0.0f) {
        const std::int32_t k = vantor::trunc_to_s32(10.0f * level / full);
        step = k < 0 || k >= 10 ? 9 : static_cast<std::uint32_t>(k);
    }
    set_result(ctx, step);
}

// Burns the fuel of a frame's distance; an empty tank in a race that counts fuel puts the car
// out of fuel. Shows the gauge.
GAME_FUNCTION(consume_fuel) {
    const CarRecord car{rdram, argument(rdram, ctx, 0)};
    const CarObject object = car_maths::current_car_object(rdram);
    car.fuel().set(car.fuel().get() - std::fabs(car.distance_per_frame().get()) *
                                          fuel_burn_scale_1_f64_800AB6D8.get(rdram) *
                                          fuel_burn_scale_2_f64_800AB6E0.get(rdram));
    if (car.fuel().get() <= 0.0) {
        car.fuel().set(0.0);
        if ((object.state().get() & car_state::counts_wear) != 0) {
            car_maths::set_bits(object.state(), car_state::out_of_fuel);
        }
    }
    object.fuel_gauge_step().set(static_cast<std::uint8_t>(
        call(rdram, ctx, address::fuel_gauge_index, 100.0f, static_cast<float>(car.fuel().get()))));
}

// Gives a car its specification record: its tyres for the race's condition and a full tank.
GAME_FUNCTION(set_car_curve_input) {
    const auto [car_address, specification] = arguments<std::uint32_t, std::uint32_t>(rdram, ctx);
    const CarRecord car{rdram, car_address};
    car.specification_address().set(specification);
    call(rdram, ctx, address::refresh_tyre_set, car_address);
    const std::uint32_t fuel_class = car.specification().fuel_class().get();
    car.fuel().set(call_f32(rdram, ctx, address::scale_by_car_class, 100.0f, fuel_class));
}

// A surface's factor for one use (axle grip, surface grip, wear).
GAME_FUNCTION(func_8003BEB0) {
    const auto [kind, use] = arguments<std::uint32_t, std::uint32_t>(rdram, ctx);
    const std::uint32_t row = surface_factor_rows_80093580 + surface_factor::row_size * surface_row(kind & 0xFFFF);
    const float factor = load<float>(rdram, row + 4 * (use & 0xFFFF));
    // The game's callers find the factor in f2 as well.
    ctx->f2.fl = factor;
    set_result_f32(ctx, factor);
}

// A wheel on one of the two contact surfaces requests its effects and marks the car's contact.
GAME_FUNCTION(func_8003BF7C) {
    const auto [wheel_word, kind_word] = arguments<std::uint32_t, std::uint32_t>(rdram, ctx);
    const std::uint32_t wheel = wheel_word & 0xFFFF;
    const std::uint32_t kind = kind_word & 0xFFFF;
    if (kind != contact_surface_2 && kind != contact_surface_4) {
        return;
    }
    const CarObject object = car_maths::current_car_object(rdram);
    const auto requests = kind == contact_surface_2 ? surface_2_requests_u32_800935CC : surface_4_requests_u32_800935BC;
    car_maths::set_bits(object.effect_requests(), requests[wheel].get(rdram));
    car_maths::set_bits(object.state(), car_state::on_contact_surface);
}

// A wheel's jitter on a surface: a random draw, unless the last value is larger the same way.
GAME_FUNCTION(func_8003C048) {
    const auto [kind_word, floor] = arguments<std::uint32_t, float>(rdram, ctx);
    const std::uint32_t kind = kind_word & 0xFFFF;
    if (kind >= surface_kinds || surface_jitter[kind].range == 0) {
        set_result_f32(ctx, 0.0f);
        return;
    }
    const Jitter& jitter = surface_jitter[kind];
    const auto draw = static_cast<std::int32_t>(call(rdram, ctx, address::race_random));
    const double centred = static_cast<double>(vantor::rem_s32(draw, jitter.range)) - jitter.range / 2;
    const auto y = static_cast<float>(centred * jitter.scale.get(rdram));
    float result = y;
    if ((y >= 0.0f && floor >= 0.0f && floor > y) || (y <= 0.0f && floor <= 0.0f && floor < y)) {
        result = floor;
    }
    set_result_f32(ctx, result);
}

// Wears the front and rear tyres by the frame's distance and the wheels' surfaces; a tyre set
// that does not match the race's condition wears by its table's factor.
GAME_FUNCTION(wear_tyres) {
    const CarRecord car{rdram, argument(rdram, ctx, 0)};
    const CarSpecification specification = car.specification();
    const std::uint32_t model = specification.tyre_model().get();
    const bool wet = condition_level(rdram) >= wet_condition;
    // A tyre set other than 0 or 1 does not occur; it wears as a matching one.
    float k = 1.0f;
    if (specification.tyre_set().get() == 1 && !wet) {
        k = tyre_wear_set_1_f32_8009354C[model].get(rdram);
    } else if (specification.tyre_set().get() == 0 && wet) {
        k = tyre_wear_set_0_f32_80093510[model].get(rdram);
    }
    const auto wear = [&](unsigned wheel) { return wheel_factor(rdram, ctx, car, wheel, surface_factor::wear); };
    const float front = wear(0) + wear(1);
    const float rear = wear(2) + wear(3);
    const double v = std::fabs(car.distance_per_frame().get());
    const Field<double> front_life = car.front_axle().tyre_life();
    const Field<double> rear_life = car.rear_axle().tyre_life();
    front_life.set(front_life.get() - (v * k) * (static_cast<double>(front) * 0.5));
    rear_life.set(rear_life.get() - (k * v) * (static_cast<double>(rear) * 0.5));
}

// The car's surface state for the frame: the wet-condition sound and request, the contact
// surfaces' requests and sound, the wheels' jitter, tyre wear, the axles' grip from condition,
// surfaces and wear, and the surface grip product of the four wheels.
GAME_FUNCTION(update_surface_state) {
    const std::uint32_t car_address = argument(rdram, ctx, 0);
    const CarRecord car{rdram, car_address};
    const CarObject object = car_maths::current_car_object(rdram);
    const Field<std::uint32_t> state = object.state();
    const auto source = static_cast<std::int16_t>(object.car_number().get() - 1);
    const std::int16_t condition = condition_level(rdram);
    const auto has = [&](std::uint32_t bits) { return (state.get() & bits) != 0; };

    if (condition >= wet_condition && !has(car_state::body_on_kind_5_or_7)) {
        car_maths::play_sound_effect(rdram, ctx, source, condition_sound);
        car_maths::set_bits(state, car_state::condition_sound);
        if (!has(car_state::no_heavy_slide_effects) && has(car_state::moving) && !has(car_state::skid)) {
            car_maths::set_bits(object.effect_requests(), condition_requests);
        }
    }
    if (has(car_state::condition_sound) && (has(car_state::body_on_kind_5_or_7) || condition < wet_condition)) {
        car_maths::stop_sound_effect(rdram, ctx, source, condition_sound);
        car_maths::clear_bits(state, car_state::condition_sound);
    }

    const bool was_on_contact = has(car_state::on_contact_surface);
    car_maths::clear_bits(state, car_state::on_contact_surface);
    if (has(car_state::moving)) {
        for (unsigned wheel = 0; wheel < CarRecord::wheels; ++wheel) {
            call(rdram, ctx, address::func_8003BF7C, wheel, wheel_surface(car, wheel));
        }
    }
    if (has(car_state::on_contact_surface) && !was_on_contact) {
        car_maths::play_sound_effect(rdram, ctx, source, contact_sound);
    } else if (!has(car_state::on_contact_surface) && was_on_contact) {
        car_maths::stop_sound_effect(rdram, ctx, source, contact_sound);
    }
    if (has(car_state::moving)) {
        for (unsigned wheel = 0; wheel < CarRecord::wheels; ++wheel) {
            jitter_wheel(rdram, ctx, car, wheel);
        }
    }

    const CarSpecification specification = car.specification();
    float front_wear = 1.0f;
    float rear_wear = 1.0f;
    if (has(car_state::counts_wear)) {
        call(rdram, ctx, address::wear_tyres, car_address);
        // Both sets are measured against the set-0 life.
        const double life =
            static_cast<double>(tyre_life_set_0_f32_80093508[specification.tyre_model().get()].get(rdram)) *
            tyre_wear_life_scale_f64_800ABC90.get(rdram);
        front_wear = static_cast<float>(car.front_axle().tyre_life().get() / life);
        rear_wear = static_cast<float>(car.rear_axle().tyre_life().get() / life);
    }

    const float grip = condition_grip_f32_800934C8[conditions_per_tyre_set * specification.tyre_set().get() +
                                                   static_cast<std::uint32_t>(condition)]
                           .get(rdram);
    const auto axle_surface = [&](unsigned first) {
        const float sum = wheel_factor(rdram, ctx, car, first, surface_factor::axle_grip) +
                          wheel_factor(rdram, ctx, car, first + 1, surface_factor::axle_grip);
        return static_cast<float>(static_cast<double>(sum) * 0.5);
    };
    const float front_surface = axle_surface(0);
    const float rear_surface = axle_surface(2);
    const AxleState front = car.front_axle();
    const AxleState rear = car.rear_axle();
    front.grip_coefficient().set(static_cast<double>(grip) * front.base_grip().get() * front_surface * front_wear);
    rear.grip_coefficient().set(rear.base_grip().get() * grip * rear_surface * rear_wear *
                                rear_grip_factor_f64_800ABC98.get(rdram));

    float product = surface_grip_base_f32_800ABCA0.get(rdram);
    for (unsigned wheel = 0; wheel < CarRecord::wheels; ++wheel) {
        product *= wheel_factor(rdram, ctx, car, wheel, surface_factor::surface_grip);
    }
    car.surface_grip().set(product);
}

// Fits a car with tyre set 0 or 1: its grip, its tyres' life, and the rear axle's copy of both.
GAME_FUNCTION(init_tyre_set) {
    const auto [car_address, set_word] = arguments<std::uint32_t, std::uint32_t>(rdram, ctx);
    const CarRecord car{rdram, car_address};
    const CarSpecification specification = car.specification();
    const std::uint32_t model = specification.tyre_model().get();
    const std::uint32_t set = set_word & 0xFFFF;
    const AxleState front = car.front_axle();
    if (set == 0 || set == 1) {
        specification.tyre_set().set(static_cast<std::uint16_t>(set));
        const double base_grip = tyre_base_grip_f32_800934A0[model].get(rdram);
        front.base_grip().set(base_grip);
        front.grip_coefficient().set(base_grip);
        const double life = set == 1 ? static_cast<double>(tyre_life_set_1_f32_80093548[model].get(rdram)) *
                                           tyre_life_scale_set_1_f64_800ABCB0.get(rdram)
                                     : static_cast<double>(tyre_life_set_0_f32_80093508[model].get(rdram)) *
                                           tyre_life_scale_set_0_f64_800ABCA8.get(rdram);
        front.tyre_life().set(life);
    }
    const AxleState rear = car.rear_axle();
    rear.tyre_life().set(front.tyre_life().get());
    rear.base_grip().set(front.base_grip().get());
    rear.grip_coefficient().set(front.grip_coefficient().get());
}

// Fits the tyre set that matches the race's condition (wet from level 3), for a car on set 0 or 1.
GAME_FUNCTION(refresh_tyre_set) {
    const std::uint32_t car_address = argument(rdram, ctx, 0);
    const std::uint16_t set = CarRecord{rdram, car_address}.specification().tyre_set().get();
    if (set == 0 || set == 1) {
        const std::uint32_t wanted = condition_level(rdram) >= wet_condition ? 1 : 0;
        call(rdram, ctx, address::init_tyre_set, car_address, wanted);
    }
}

// Counts the wheels' surfaces, jitters the wheels, and marks the car's most common contact
// surface count in its surface summary.
GAME_FUNCTION(tally_wheel_surfaces) {
    const auto [car_address, evaluate] = arguments<std::uint32_t, std::uint32_t>(rdram, ctx);
    if (evaluate != 1) {
        return;
    }
    const CarRecord car{rdram, car_address};
    // Counters of kinds 4, 2, 1, 5 and of any other kind.
    std::array<std::uint16_t, 5> counts{};
    for (std::uint32_t i = 0; i < counts.size(); ++i) {
        counts[i] = surface_count_template_u16_8009360C[i].get(rdram);
    }
    constexpr std::array<std::uint32_t, 4> counted_kinds{4, 2, 1, 5};
    for (unsigned wheel = 0; wheel < CarRecord::wheels; ++wheel) {
        const std::uint32_t kind = wheel_surface(car, wheel);
        std::uint32_t counter = counted_kinds.size();
        for (std::uint32_t i = 0; i < counted_kinds.size(); ++i) {
            if (counted_kinds[i] == kind) {
                counter = i;
            }
        }
        ++counts[counter];
        jitter_wheel(rdram, ctx, car, wheel);
    }
    if (counts[4] == CarRecord::wheels) {
        return;
    }
    std::uint16_t largest = counts[0];
    for (std::uint32_t i = 1; i < counted_kinds.size(); ++i) {
        if (counts[i] > largest) {
            largest = counts[i];
        }
    }
    const CarObject object = car_maths::current_car_object(rdram);
    object.surface_and_hide_bits().set(object.surface_and_hide_bits().get() | (largest & surface_summary_bits));
}

// The car's surface sound from the surface under its body (kinds 5 and 7 sound loud).
GAME_FUNCTION(update_surface_sound_state) {
    const CarRecord car{rdram, argument(rdram, ctx, 0)};
    const CarObject object = car_maths::current_car_object(rdram);
    const auto kind = static_cast<std::int32_t>(surface_kind(car.body_track_record().probe()));
    const bool loud = kind == loud_surface_a || kind == loud_surface_b;
    if (loud) {
        car_maths::set_bits(object.state(), car_state::body_on_kind_5_or_7);
    } else {
        car_maths::clear_bits(object.state(), car_state::body_on_kind_5_or_7);
    }
    call(rdram, ctx, address::update_car_sound_state, static_cast<std::uint32_t>(object.car_number().get() - 1),
         loud ? 127u : 1u);
}

// The body's attitude on its wheels: the ground's pitch and roll and the wheels' average height;
// the body's pitch, roll and ride height on the jittered wheels, with a request (and a sound for
// a race car) on a sudden pitch; then the wheels' jitter dies away.
GAME_FUNCTION(update_body_attitude) {
    const CarRecord car{rdram, argument(rdram, ctx, 0)};
    const CarParameters model = car.parameters();
    const CarObject object = car_maths::current_car_object(rdram);
    const double width = model.track_width().get();
    const double spacing = model.axle_spacing().get();
    std::array<double, 4> heights{};
    std::array<double, 4> raised{};
    for (unsigned wheel = 0; wheel < CarRecord::wheels; ++wheel) {
        heights[wheel] = car.wheel(wheel).height().get();
        raised[wheel] = heights[wheel] + static_cast<double>(car.wheel(wheel).jitter().get());
    }

    const Attitude ground = attitude(rdram, ctx, heights, spacing, width);
    car.ground_pitch().set(ground.pitch);
    car.ground_roll().set(ground.roll);
    car.average_wheel_height().set(static_cast<float>((heights[0] + heights[1] + heights[2] + heights[3]) * 0.25));

    const Attitude body = attitude(rdram, ctx, raised, spacing, width);
    const std::uint32_t state = object.state().get();
    if (std::fabs(static_cast<double>(object.pitch().get() - body.pitch)) > 2.0 &&
        (state & car_state::condition_sound) == 0) {
        car_maths::set_bits(object.effect_requests(), effect_request::receding);
        if ((state & car_state::race_car) != 0) {
            car_maths::play_sound_effect(rdram, ctx, static_cast<std::int16_t>(object.car_number().get() - 1),
                                         attitude_sound);
        }
    }
    object.ride_height().set((raised[0] + raised[1] + raised[2] + raised[3]) * 0.25);
    object.pitch().set(body.pitch);
    object.roll().set(body.roll);

    for (unsigned wheel = 0; wheel < CarRecord::wheels; ++wheel) {
        const Field<float> jitter = car.wheel(wheel).jitter();
        jitter.set(static_cast<float>(static_cast<double>(jitter.get()) * jitter_decay_f64_800ABCB8.get(rdram)));
        if (std::fabs(jitter.get()) < jitter_cutoff_f64_800ABCC0.get(rdram)) {
            jitter.set(0.0f);
        }
    }
}
