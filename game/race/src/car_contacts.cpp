// The car contacts, in address order: the contact object's wait through the start, its step that
// tests the cars near each other in progress index as circles along their headings, the overlap
// of two circles, and the push that moves two cars apart by half the overlap each.

#include <cstdint>

#include "ai_driving.h"
#include "game/boot.h"
#include "game/flow_chains.h"

using namespace game;
using namespace game::race_ai;

namespace {

// Frames the contacts wait after the release before the first test (the wait step's count).
constexpr std::int32_t release_wait = 8;

struct Centre {
    double x, z;
};

struct Direction {
    float sine, cosine;
};

ContactShape shape_of(std::uint8_t* rdram, const CarObject& car) {
    const std::uint16_t model_class =
        car_model_class_u16_8008EC10[static_cast<std::uint32_t>(car.model_set().get())].get(rdram);
    return {rdram, contact_shapes_80091BB0 + ContactShape::size * model_class};
}

Direction direction_of(std::uint8_t* rdram, vantor::RegisterContext* ctx, const CarObject& car, GlobalF64 factor) {
    const float angle = radians(rdram, car.yaw().get(), factor);
    const float s = sine(rdram, ctx, angle);
    return {s, cosine(rdram, ctx, angle)};
}

// The centres of a car's circles: each a radius inside the car's front or back, along its heading.
Centre front_centre(const CarObject& car, const ContactShape& shape, Direction direction) {
    const float reach = shape.front().get() - shape.radius().get();
    return {car.position().x().get() + widen(reach * direction.sine),
            car.position().z().get() + widen(reach * direction.cosine)};
}
Centre back_centre(const CarObject& car, const ContactShape& shape, Direction direction) {
    const float reach = shape.back().get() - shape.radius().get();
    return {car.position().x().get() - widen(reach * direction.sine),
            car.position().z().get() - widen(reach * direction.cosine)};
}

float overlap(std::uint8_t* rdram, vantor::RegisterContext* ctx, Centre a, Centre b, float radii) {
    return call_f32(rdram, ctx, circle_overlap, a.x, a.z, b.x, b.z, radii);
}

}  // namespace

// The contact object through the start: once the grid is released it waits 8 more frames and
// then tests contacts every frame.
GAME_FUNCTION(car_contact_start_step) {
    if ((pause_mask_u16_8015FC30.get(rdram) & race_start::hold) != 0) {
        return;
    }
    call(rdram, ctx, address::set_object_step, address::wait_step, address::car_contact_step);
    GameObject{rdram, current_object_u32_800DB5D0.get(rdram)}.set_wait(release_wait);
}

// Each frame: every near car (car 0 each frame, the others on alternate frames) against the near
// cars within one progress index of it, its front circle against the other's back and then front
// circle, pushing overlapping cars apart.
GAME_FUNCTION(car_contact_step) {
    const std::uint32_t cars = participant_count_u8_801608D8.get(rdram);
    const std::int32_t lap = course_record(rdram).lap_progress_indices().get();
    const auto frame = static_cast<std::uint32_t>(frame_counter_s32_800DB240.get(rdram));
    // The game starts j at 1 and resets it only for car 0, so after car 0's pass no later car
    // finds a pair in the same frame; kept as the game has it.
    std::uint32_t j = 1;
    for (std::uint32_t k = 0; k < cars; ++k) {
        if (k != 0 && ((frame ^ k) & 1) == 0) {
            continue;
        }
        // An empty entry would be read at game address 0, outside the console's memory.
        const std::uint32_t a_object = race_car_objects_u32_801608E0[k].get(rdram);
        if (a_object == 0) {
            continue;
        }
        const CarObject a{rdram, a_object};
        if ((a.surface_and_hide_bits().get() & race_car_bits::near) == 0) {
            continue;
        }
        const std::int32_t a_progress = a.track_position().get();
        const ContactShape a_shape = shape_of(rdram, a);
        bool a_stale = true;
        Centre a_front{};
        if (k == 0) {
            j = 0;
        }
        for (; j < cars; ++j) {
            if (a_stale) {
                a_front = front_centre(a, a_shape, direction_of(rdram, ctx, a, contact_radians_first_car_f64_800AB1B0));
                a_stale = false;
            }
            if (j == k) {
                continue;
            }
            const std::uint32_t b_object = race_car_objects_u32_801608E0[j].get(rdram);
            if (b_object == 0) {
                continue;
            }
            const CarObject b{rdram, b_object};
            std::int32_t ahead = b.track_position().get() - a_progress;
            if (ahead < -1) {
                ahead += lap;  // B across the lap's line from A
            }
            if ((b.surface_and_hide_bits().get() & race_car_bits::near) == 0 || ahead < -1 || ahead > 1) {
                continue;
            }
            const ContactShape b_shape = shape_of(rdram, b);
            const Direction b_direction = direction_of(rdram, ctx, b, contact_radians_second_car_f64_800AB1B8);
            const Centre b_front = front_centre(b, b_shape, b_direction);
            const Centre b_back = back_centre(b, b_shape, b_direction);
            const float radii = b_shape.radius().get() + a_shape.radius().get();
            float o = overlap(rdram, ctx, a_front, b_back, radii);
            if (o == 0.0f) {
                o = overlap(rdram, ctx, a_front, b_front, radii);
            }
            if (o != 0.0f) {
                call(rdram, ctx, push_cars_apart, a.address(), b.address(), o);
                a_stale = true;
            }
        }
    }
}

// How far two circles overlap (centres X1 in f12, Z1 in f14, X2 and Z2 on the stack, then their
// summed radius R): f0 = R minus the centres' distance, or 0.0 when they do not overlap.
GAME_FUNCTION(circle_overlap) {
    const auto [x1, z1, x2, z2, radii] = arguments<double, double, double, double, float>(rdram, ctx);
    const float dx = narrow(x2 - x1);
    const float dz = narrow(z2 - z1);
    const float distance = square_root(rdram, ctx, dz * dz + dx * dx);
    set_result_f32(ctx, radii > distance ? radii - distance : 0.0f);
}

// Moves car a0 and car a1 apart along the line between them, each by half the overlap a2.
GAME_FUNCTION(push_cars_apart) {
    const auto [a_object, b_object, o] = arguments<std::uint32_t, std::uint32_t, float>(rdram, ctx);
    const WorldPoint a = CarObject{rdram, a_object}.position();
    const WorldPoint b = CarObject{rdram, b_object}.position();
    const float away = heading_of(rdram, ctx, a.x().get() - b.x().get(), a.z().get() - b.z().get());
    const float angle = radians(rdram, away, contact_radians_push_f64_800AB1C0);
    const float half = o / 2.0f;
    const double dx = widen(sine(rdram, ctx, angle) * half);
    a.x().set(a.x().get() + dx);
    b.x().set(b.x().get() - dx);
    const double dz = widen(cosine(rdram, ctx, angle) * half);
    a.z().set(a.z().get() + dz);
    b.z().set(b.z().get() - dz);
}
