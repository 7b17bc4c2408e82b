// The car contacts: the contact object's start after the grid's release, the circles' overlap,
// the push apart, and which cars the frame's scan tests against each other.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ai_driving_fixture.h"

namespace race_ai_test {
namespace {

namespace address = game::address;

constexpr std::uint32_t start_flags = 0x8015FC30;
constexpr std::uint32_t car_count = 0x801608D8;
constexpr std::uint32_t frame_counter = 0x800DB240;

// Cars of class 0: circles of radius 1 touching the car's ends, 2 ahead of and behind its position.
class CarContacts : public AiDriving {
protected:
    CarContacts() {
        rdram.write_u16(0x8008EC10, 0);
        rdram.write_f32(0x80091BB0, 1.0f);
        rdram.write_f32(0x80091BB4, 2.0f);
        rdram.write_f32(0x80091BB8, 2.0f);
        for (const std::uint32_t factor : {0x800AB1B0u, 0x800AB1B8u, 0x800AB1C0u}) {
            rdram.write_f64(factor, car_test::pi);
        }
        rdram.write_u32(frame_counter, 0);
    }

    // Car entry k of the race, standing at (0, z) heading along +Z at a progress index.
    CarObject contact_car(std::uint32_t k, double z, std::uint16_t progress, bool near = true) {
        const CarObject object = car_object(static_cast<std::uint16_t>(k + 1));
        object.model_set().set(0);
        object.position().x().set(0.0);
        object.position().z().set(z);
        object.yaw().set(0.0f);
        object.track_position().set(progress);
        object.surface_and_hide_bits().set(near ? 0x40 : 0x00);
        rdram.write_u32(0x801608E0 + 4 * k, object.address());
        return object;
    }
    void scan(std::uint8_t cars) {
        rdram.write_u8(car_count, cars);
        call(address::car_contact_step);
    }
};

TEST_F(CarContacts, contacts_start_on_the_tenth_frame_after_the_release) {
    const game::GameObject contact = car_object(9);
    contact.set_callback(address::car_contact_start_step);
    rdram.write_u16(start_flags, 0x8000);
    const auto frame = [&] {
        game::current_object_u32_800DB5D0.set(rdram.base(), contact.address());
        call(contact.callback());
    };
    frame();
    EXPECT_EQ(contact.callback(), address::car_contact_start_step) << "held";
    rdram.write_u16(start_flags, 0x0001);
    std::vector<std::uint32_t> steps;
    rdram.write_u8(car_count, 0);
    for (int n = 1; n <= 11; ++n) {
        steps.push_back(contact.callback());
        frame();
    }
    EXPECT_EQ(steps.front(), address::car_contact_start_step);
    for (int n = 2; n <= 10; ++n) {
        EXPECT_EQ(steps[n - 1], address::wait_step) << n;
    }
    EXPECT_EQ(steps.back(), address::car_contact_step) << "the release seen in frame 1, the first test in frame 11";
}

TEST_F(CarContacts, circles_overlap_by_their_radii_less_their_distance_and_not_at_all_when_just_touching) {
    const struct {
        double x1, z1, x2, z2;
        float radii, overlap;
    } cases[] = {
        {0.0, 0.0, 0.0, 2.0, 2.0f, 0.0f},  // exactly the radii apart
        {0.0, 0.0, 0.0, 1.5, 2.0f, 0.5f},
        {1.0, 1.0, 4.0, 5.0, 6.0f, 1.0f},
        {0.0, 0.0, 30.0, 40.0, 6.0f, 0.0f},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(call_f32(address::circle_overlap, {c.x1, c.z1, c.x2, c.z2, c.radii}), c.overlap)
            << c.x2 << ", " << c.z2;
    }
}

TEST_F(CarContacts, a_push_moves_each_car_half_the_overlap_away_from_the_other) {
    const CarObject a = contact_car(0, 0.0, 10);
    const CarObject b = contact_car(1, 4.0, 10);
    a.position().x().set(0.0);
    b.position().x().set(3.0);
    call(address::push_cars_apart, {a.address(), b.address(), 2.0f});
    EXPECT_NEAR(a.position().x().get(), -0.6, 1e-6);
    EXPECT_NEAR(a.position().z().get(), -0.8, 1e-6);
    EXPECT_NEAR(b.position().x().get(), 3.6, 1e-6);
    EXPECT_NEAR(b.position().z().get(), 4.8, 1e-6);
    EXPECT_EQ(a.yaw().get(), 0.0f) << "only the positions change";
}

TEST_F(CarContacts, only_near_cars_within_one_progress_index_are_tested_also_across_the_lap_line) {
    const struct {
        const char* what;
        std::uint16_t a_progress, b_progress;
        bool b_near, pushed;
    } cases[] = {
        {"level", 10, 10, true, true},
        {"one ahead", 10, 11, true, true},
        {"one behind", 10, 9, true, true},
        {"two ahead", 10, 12, true, false},
        {"not near the followed car", 10, 10, false, false},
        {"B just past the lap line", 99, 0, true, true},
        // B - A = lap - 1: neither wrapped nor tested.
        {"B just before the lap line, A past it", 0, 99, true, false},
    };
    for (const auto& c : cases) {
        const CarObject a = contact_car(0, 0.0, c.a_progress);
        const CarObject b = contact_car(1, 1.5, c.b_progress, c.b_near);
        scan(2);
        if (!c.pushed) {
            EXPECT_EQ(a.position().z().get(), 0.0) << c.what;
            EXPECT_EQ(b.position().z().get(), 1.5) << c.what;
            continue;
        }
        // A's front circle 0.5 from B's back circle: an overlap of 1.5, half of it each.
        EXPECT_NEAR(a.position().z().get(), -0.75, 1e-6) << c.what;
        EXPECT_NEAR(b.position().z().get(), 2.25, 1e-6) << c.what;
    }
}

TEST_F(CarContacts, no_cars_or_an_empty_entry_are_passed_over) {
    const CarObject a = contact_car(0, 0.0, 10);
    const CarObject b = contact_car(2, 1.5, 10);
    rdram.write_u32(0x801608E4, 0);
    fakes.calls.clear();
    scan(0);
    EXPECT_EQ(b.position().z().get(), 1.5);
    EXPECT_TRUE(fakes.calls.empty());
    scan(3);
    EXPECT_NEAR(a.position().z().get(), -0.75, 1e-6);
    EXPECT_NEAR(b.position().z().get(), 2.25, 1e-6);
}

TEST_F(CarContacts, the_other_cars_are_tested_on_alternate_frames_and_only_when_car_0_is_not) {
    const struct {
        const char* what;
        std::uint32_t frame;
        bool first_near;
        double second_z, third_z;
    } cases[] = {
        // Car 1's front circle against car 2's front circle: 0.5 of overlap.
        {"even frame: car 1 against car 2", 2, false, 1.75, -0.25},
        // Car 2's front circle against car 1's back circle: 1.5.
        {"odd frame: car 2 against car 1", 3, false, 2.25, -0.75},
        // Car 0's pass leaves no pairs for the others in this frame.
        {"car 0 near the followed car", 2, true, 1.5, 0.0},
    };
    for (const auto& c : cases) {
        contact_car(0, 100.0, 50, c.first_near);
        const CarObject second = contact_car(1, 1.5, 10);
        const CarObject third = contact_car(2, 0.0, 10);
        rdram.write_u32(frame_counter, c.frame);
        scan(3);
        EXPECT_NEAR(second.position().z().get(), c.second_z, 1e-6) << c.what;
        EXPECT_NEAR(third.position().z().get(), c.third_z, 1e-6) << c.what;
    }
}

}  // namespace
}  // namespace race_ai_test
