// Car-to-car contact on the car harness: crossing segments and outlines, the cars' outlines in
// the world, the contact pass of two cars (the touch sound, the rumble, the push chosen by where
// the other car lies, the nearest-car sound), and the pushes apart ahead and at the side.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

#include "car_harness.h"
#include "game/addresses.h"
#include "game/car.h"
#include "game/race.h"
#include "game/flow.h"

namespace {

namespace address = game::address;
namespace state = game::car_state;
using car_test::pi;

// Where a test keeps its segments and outlines.
constexpr std::uint32_t scratch = 0x80500000;

// Stands two cars with overlapping outlines on the harness and runs the game's contact routines on
// them by address. The constructor plants the constants, a rectangular outline model and the race
// slots, then places both cars and computes their outlines, so the contact pass finds a touch from
// the start. Results are read back from the car records, the object state bits and the calls the
// fakes recorded. Position and stored corners are separate data, so a test that shifts a car's
// outline computes it again before the next pass.
class CarContact : public car_test::OneCarTest {
protected:
    CarContact() {
        // The 0.5 slow-down takes a ground speed of 8.0 to 4.0, and the two spin factors differ so
        // that the yaw push shows which of them was used.
        plant({
            {game::near_distance_f64_800ABB30, 10.0},
            {game::middle_distance_f64_800ABB38, 20.0},
            {game::ahead_heading_offset_f64_800ABB80, 180.0},
            {game::head_on_divisor_f64_800ABB88, 180.0},
            {game::head_on_radians_f64_800ABB90, pi},
            {game::ahead_slow_down_f64_800ABBB8, 0.5},
            {game::side_pos_heading_offset_f64_800ABBC0, 0.0},
            {game::side_pos_upper_f64_800ABBC8, 80.0},
            {game::side_pos_lower_f64_800ABBD0, -80.0},
            {game::side_pos_radians_f64_800ABBD8, pi},
            {game::side_pos_spin_f64_800ABBE0, 0.5},
            {game::side_pos_spin_negative_f64_800ABBE8, 0.25},
        });
        // In mode 1 the contact pass updates the effect sound; in modes 8, 9 and 10 it does not.
        game::game_mode_s16_800E884C.set(rdram.base(), 1);
        // A slot holds an object address, and 0 marks it empty, so after this loop the pass meets
        // just the two cars entered below.
        for (std::uint32_t slot = 0; slot < 8; ++slot) {
            game::race_car_objects_u32_801608E0[slot].set(rdram.base(), 0);
        }
        // Outline model 0: a rectangle 2 wide and 4 long.
        const std::array<std::array<float, 3>, 4> corners{{{1, 0, 2}, {-1, 0, 2}, {-1, 0, -2}, {1, 0, -2}}};
        // Each corner takes three singles, 12 bytes, so corner 2's z lies 12 * 2 + 4 * 2 = 32
        // bytes from the start of the table.
        for (std::uint32_t k = 0; k < 4; ++k) {
            for (std::uint32_t i = 0; i < 3; ++i) {
                rdram.write_f32(game::outline_models_80093380 + 12 * k + 4 * i, corners[k][i]);
            }
        }
        // At yaw 0 this car covers x -1 to 1 and z -2 to 2, and the other covers x -0.5 to 1.5 and
        // z 1 to 5, so their edges cross.
        set_up(object, car, 1, {0.0, 0.0}, 0.0);
        set_up(other_object, other, 3, {0.5, 3.0}, 180.0);
        // The effect sound gets its kind through this table, where model set 3 gives 5. The
        // outline model is chosen separately and is 0 for both cars.
        other_object.model_set().set(3);
        rdram.write_u8(game::model_indices_80093780 + 3, 5);
        game::current_object_u32_800DB5D0.set(rdram.base(), object.address());
    }

    // A standing car at a place, its outline computed there, in a race slot.
    void set_up(const game::CarObject& o, const game::CarRecord& c, std::uint32_t slot, std::pair<double, double> at,
                double travel) {
        // The race-car bit is what lets a car count in the nearest-car search; without it the
        // search comes back with no result.
        o.state().set(state::race_car | state::outline_computed);
        o.position().x().set(at.first);
        o.position().y().set(0.0);
        o.position().z().set(at.second);
        // The outline is built around the position, while the direction to the other car comes
        // from the reference, so a test can change one and keep the other.
        o.reference().x().set(at.first);
        o.reference().z().set(at.second);
        o.yaw().set(0.0f);
        c.model_index().set(0);
        c.travel_direction().set(travel);
        // Both cars stand still, which gives pushes of the fixed size 10 instead of one that
        // depends on the speeds.
        c.distance_per_frame().set(0.0);
        c.ground_speed().set(8.0);
        c.driven_wheel_speed().set(6.0);
        c.push_x().set(0.0f);
        c.push_z().set(0.0f);
        c.yaw_push().set(0.0f);
        game::race_car_objects_u32_801608E0[slot].set(rdram.base(), o.address());
        outline(o, c);
    }
    // The routine is handed the record but finds the object through the current-object word. That
    // word is therefore pointed at `o` for the call and afterwards back at the first car,
    // whichever car was outlined, because the contact pass runs for the first car.
    void outline(const game::CarObject& o, const game::CarRecord& c) {
        game::current_object_u32_800DB5D0.set(rdram.base(), o.address());
        call(address::update_car_outline, {c.address(), 1u});
        game::current_object_u32_800DB5D0.set(rdram.base(), object.address());
    }
    // The pass runs for the first car alone and reaches the other one through its race slot.
    void contacts() { call(address::resolve_car_contacts, {car.address()}); }

    // Points of the ground plane, from `first` on in scratch memory.
    std::uint32_t points(std::uint32_t first, std::initializer_list<std::pair<double, double>> xz) {
        // `first` counts points, not bytes, so four-cornered outlines kept at the same time start
        // at 0, 4 and 8 to stay clear of each other.
        std::uint32_t at = scratch + first * game::WorldPoint::size;
        const std::uint32_t start = at;
        for (const auto& [x, z] : xz) {
            const game::WorldPoint p{rdram.base(), at};
            p.x().set(x);
            p.y().set(0.0);
            p.z().set(z);
            at += game::WorldPoint::size;
        }
        return start;
    }

    // Members are initialised before the constructor's body runs, so set_up can already use both
    // of these there.
    const game::CarObject other_object = car_object(2);
    const game::CarRecord other = car_record(2);
};

// The "apart" case has lines that do meet, at (1.5, 1.5), but beyond the ends of both segments, so
// a test of the slopes alone would not be enough.
TEST_F(CarContact, segments_cross_where_they_meet_end_points_included_and_parallel_ones_never) {
    const struct {
        const char* what;
        std::pair<double, double> p1, p2, q1, q2;
        std::uint32_t crossing;
    } cases[] = {
        {"crossing", {0, 0}, {2, 2}, {0, 2}, {2, 0}, 1},
        {"parallel, overlapping on a line", {0, 0}, {2, 0}, {1, 0}, {3, 0}, 0},
        {"parallel apart", {0, 0}, {2, 0}, {0, 1}, {2, 1}, 0},
        {"touching at an end point", {0, 0}, {2, 0}, {2, 0}, {2, 5}, 1},
        {"meeting at the start of the second", {0, 0}, {2, 0}, {1, 0}, {1, 3}, 1},
        {"starting on the second", {1, 0}, {1, 3}, {0, 0}, {2, 0}, 1},
        {"apart", {0, 0}, {1, 1}, {3, 0}, {2, 1}, 0},
    };
    for (const auto& c : cases) {
        const std::uint32_t first = points(0, {c.p1, c.p2, c.q1, c.q2});
        const std::uint32_t size = game::WorldPoint::size;
        // The four points lie one after another in scratch memory: the first segment's two ends,
        // then the second's.
        EXPECT_EQ(call(address::segments_cross, {first, first + size, first + 2 * size, first + 3 * size}), c.crossing)
            << c.what;
    }
}

TEST_F(CarContact, outlines_touch_only_where_their_edges_cross) {
    const std::uint32_t outer = points(0, {{2, 2}, {-2, 2}, {-2, -2}, {2, -2}});
    const std::uint32_t inner = points(4, {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}});
    const std::uint32_t across = points(8, {{0.5, 3}, {-0.5, 3}, {-0.5, -3}, {0.5, -3}});
    // Only edges are compared, so an outline lying wholly inside another gives 0 in either order.
    EXPECT_EQ(call(address::outline_crossings, {outer, inner}), 0u);
    EXPECT_EQ(call(address::outline_crossings, {inner, outer}), 0u);
    // The long bar crosses the square's edges 0 (z = 1) and 2 (z = -1) through its own sides 1 and 3.
    EXPECT_EQ(call(address::outline_crossings, {inner, across}), 0b0101u);
    // The bits number the edges of the first argument, edge k running from corner k to the next.
    // With the bar first, its long sides 1 and 3 are the ones reported.
    EXPECT_EQ(call(address::outline_crossings, {across, inner}), 0b1010u);
}

TEST_F(CarContact, the_outline_stands_around_the_drawn_position_while_the_flag_asks_for_it) {
    // The reference stays at the origin, so the expected corners show that the position is used:
    // model corner (1, 0, 2) lands on (11, 1, 22).
    object.position().x().set(10.0);
    object.position().y().set(1.0);
    object.position().z().set(20.0);
    outline(object, car);
    const double xs[] = {11.0, 9.0, 9.0, 11.0};
    const double zs[] = {22.0, 22.0, 18.0, 18.0};
    for (unsigned k = 0; k < 4; ++k) {
        EXPECT_EQ(car.outline_corner(k).x().get(), xs[k]) << k;
        EXPECT_EQ(car.outline_corner(k).y().get(), 1.0) << k;
        EXPECT_EQ(car.outline_corner(k).z().get(), zs[k]) << k;
    }
    EXPECT_EQ(object.outline_computed().get(), 1);
    // With 0 as the second argument the computed flag is cleared and the old corners are left in
    // the record, so the flag has to be checked before they are used.
    call(address::update_car_outline, {car.address(), 0u});
    EXPECT_EQ(object.outline_computed().get(), 0);
    EXPECT_EQ(car.outline_corner(0).x().get(), 11.0);
}

TEST_F(CarContact, a_head_on_touch_of_two_standing_cars_pushes_each_apart_by_10) {
    contacts();
    const float direction = car_test::direction_degrees(0.5, 3.0);
    // The direction runs from this car to the other, about 9.5 degrees off the z axis. This car is
    // pushed back along it and the other onward.
    const auto [back_x, back_z] = polar(-10.0, direction);
    const auto [on_x, on_z] = polar(10.0, direction);
    EXPECT_EQ(car.push_x().get(), static_cast<float>(back_x));
    EXPECT_EQ(car.push_z().get(), static_cast<float>(back_z));
    EXPECT_EQ(other.push_x().get(), static_cast<float>(on_x));
    EXPECT_EQ(other.push_z().get(), static_cast<float>(on_z));
    // This bound does not depend on the polar helper: 10 * 3 / sqrt(9.25) is about 9.86, so nearly
    // the whole push is along z.
    EXPECT_LT(car.push_z().get(), -9.5f);
    // Only this car slows down.
    EXPECT_EQ(car.ground_speed().get(), 4.0);
    EXPECT_EQ(car.driven_wheel_speed().get(), 3.0);
    EXPECT_EQ(other.ground_speed().get(), 8.0);
}

TEST_F(CarContact, the_touch_sounds_once_while_the_rumble_repeats_every_frame) {
    contacts();
    contacts();
    // This bit outlives the pass and is what keeps the second call from sounding again.
    EXPECT_EQ(object.state().get() & state::car_contact_hit, state::car_contact_hit);
    ASSERT_EQ(fakes.count("play_sound_effect"), 1u);
    const testsupport::RecordedCall sound = fakes.calls_to("play_sound_effect")[0];
    EXPECT_EQ(sound.a[0], 4u);
    EXPECT_EQ(sound.a[1], 14u);
    EXPECT_EQ(sound.a[2], 128u);
    const auto rumbles = fakes.calls_to("request_rumble_pattern");
    ASSERT_EQ(rumbles.size(), 2u);
    EXPECT_EQ(rumbles[1].a[0], 1u);
    EXPECT_EQ(rumbles[1].a[1], 0u);

    // Close but apart, the touch ends; the next one sounds again.
    other_object.position().x().set(5.0);
    // At x 5 the other outline covers 4 to 6, clear of this car's right side at 1.
    outline(other_object, other);
    contacts();
    EXPECT_EQ(object.state().get() & state::car_contact_hit, 0u);
    other_object.position().x().set(0.5);
    outline(other_object, other);
    contacts();
    EXPECT_EQ(fakes.count("play_sound_effect"), 2u);
    // Three of the four passes found a touch, giving three rumbles, but only the first and the
    // last began one.
    EXPECT_EQ(fakes.count("request_rumble_pattern"), 3u);
}

TEST_F(CarContact, where_the_other_car_lies_chooses_the_push_and_the_boundaries_choose_none) {
    for (const auto& [push, name] :
         {std::pair{address::push_apart_ahead, "ahead"}, std::pair{address::push_apart_side_pos, "side_pos"},
          std::pair{address::push_apart_side_neg, "side_neg"}}) {
        // Recording fakes stand in for the three push routines, so the test sees which one was
        // chosen and not what it does.
        fakes.bind(push, name);
    }
    // Only the reference moves; the outlines computed earlier still cross, so there is a touch in
    // every case.
    other_object.reference().x().set(0.0);  // straight along 0 degrees
    // Travel 330 gives a turn of -330, the same as 30, which is ahead; travel 270 gives 90, the
    // positive side. Exactly 60, -60 and 180 fall between the ranges and choose no push.
    const struct {
        double travel;  // the turn to the other car is -travel
        const char* push;
    } cases[] = {{330.0, "ahead"}, {30.0, "ahead"},    {300.0, nullptr},    {270.0, "side_pos"}, {240.0, "side_pos"},
                 {180.0, nullptr}, {90.0, "side_neg"}, {150.0, "side_neg"}, {60.0, nullptr}};
    for (const auto& c : cases) {
        fakes.calls.clear();
        car.travel_direction().set(c.travel);
        contacts();
        // The names are joined, so two pushes in one pass would make a longer string and fail the
        // comparison.
        std::string pushed;
        for (const testsupport::RecordedCall& call : fakes.calls) {
            if (call.name == "ahead" || call.name == "side_pos" || call.name == "side_neg") {
                pushed += call.name;
                EXPECT_EQ(call.a[0], car.address());
                EXPECT_EQ(call.a[1], other.address());
                EXPECT_EQ(call.a[2], 0u);  // the direction 0.0 as a single
            }
        }
        EXPECT_EQ(pushed, c.push != nullptr ? c.push : "") << c.travel;
    }
}

TEST_F(CarContact, the_nearest_flagged_car_drives_the_effect_sound) {
    const auto effect = [&] {
        fakes.calls.clear();
        contacts();
        return fakes.calls_to("update_car_effect_sound");
    };
    car.effect_voice().set(0x44);  // the outline is not computed again here
    auto sounds = effect();
    ASSERT_EQ(sounds.size(), 1u);
    // 3.5 equals the two axis distances added, 0.5 + 3.0; the straight line would be about 3.04.
    EXPECT_EQ(sounds[0].f12.fl, 3.5f);
    EXPECT_EQ(sounds[0].a[1], 5u);
    EXPECT_EQ(sounds[0].a[2], 0x44u);

    // Without a car that takes part in the search: kind 0 and -1.0.
    other_object.state().set(state::outline_computed);
    sounds = effect();
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].f12.fl, -1.0f);
    EXPECT_EQ(sounds[0].a[1], 0u);

    // The other car is still out of the search here, but in mode 1 that state gave a call with
    // -1.0, so the silence comes from the mode.
    for (const std::int16_t mode : {8, 9, 10}) {
        game::game_mode_s16_800E884C.set(rdram.base(), mode);
        EXPECT_TRUE(effect().empty()) << mode;
    }
}

TEST_F(CarContact, a_car_is_never_tested_against_itself_or_an_empty_slot) {
    game::race_car_objects_u32_801608E0[3].set(rdram.base(), 0);
    // The car now stands in slots 1 and 5, so it has to be recognised by its address and not by
    // one slot number.
    game::race_car_objects_u32_801608E0[5].set(rdram.base(), object.address());
    // An empty slot would read game address 0, which the test memory does not hold.
    contacts();
    EXPECT_EQ(fakes.count("play_sound_effect"), 0u);
    EXPECT_EQ(fakes.count("request_rumble_pattern"), 0u);
    EXPECT_EQ(fakes.calls_to("update_car_effect_sound").at(0).f12.fl, -1.0f);
    EXPECT_EQ(car.push_z().get(), 0.0f);
}

// The push size is the car's distance less the other's times the sine. At direction 80 the doubled
// turn of -160 is clamped to -90, the sine is 1 and the size is 20 - 4 = 16.
TEST_F(CarContact, a_car_at_the_side_is_pushed_by_the_speeds_and_the_sine_of_twice_the_turn) {
    car.distance_per_frame().set(20.0);
    other.distance_per_frame().set(4.0);
    other.travel_direction().set(0.0);
    const struct {
        float direction;
        float e;  // twice the turn from the direction to the other car's heading, clamped
        double spin;
    } cases[] = {{30.0f, -60.0f, 0.25}, {80.0f, -90.0f, 0.25}, {-50.0f, 90.0f, 0.5}};
    for (const auto& c : cases) {
        // Both records start each case without a push, so a result owes nothing to the case
        // before.
        for (const game::CarRecord& r : {car, other}) {
            r.push_x().set(0.0f);
            r.push_z().set(0.0f);
        }
        call(address::push_apart_side_pos, {car.address(), other.address(), c.direction});
        // The expected value uses the game's own sine and rounds to single at the same steps,
        // because the comparisons below are exact.
        const float s = std::fabs(call_f32(address::game_sinf, {static_cast<float>(c.e / 180.0 * pi)}));
        const float m = std::fabs(20.0f - 4.0f * s);
        EXPECT_EQ(car.push_z().get(), static_cast<float>(polar(-m, c.direction).second)) << c.direction;
        // The other car takes half the size, in the opposite direction.
        EXPECT_EQ(other.push_z().get(), static_cast<float>(polar(static_cast<float>(m * 0.5), c.direction).second))
            << c.direction;
        // The yaw push is not cleared between cases, so an exact match shows that it is replaced
        // and not added to. A negative doubled turn takes the factor 0.25: 16 * 0.25 = 4.
        EXPECT_EQ(car.yaw_push().get(), static_cast<float>(m * c.spin)) << c.direction;
    }
    // Standing cars still push by 10.
    car.distance_per_frame().set(0.0);
    other.distance_per_frame().set(0.0);
    car.push_z().set(0.0f);
    call(address::push_apart_side_pos, {car.address(), other.address(), 0.0f});
    EXPECT_EQ(car.push_z().get(), -10.0f);
}

// The larger axis distance decides, and a limit belongs to the class above it. A car 9.9 away on
// both axes is still near, though the straight line is about 14.
TEST_F(CarContact, proximity_is_near_middle_or_far_on_both_axes) {
    const struct {
        double x2, z2;
        std::uint32_t proximity;
    } cases[] = {{9.9, -9.9, 0}, {10.0, 0.0, 1}, {19.9, 5.0, 1}, {5.0, 20.0, 2}, {-25.0, 0.0, 2}};
    for (const auto& c : cases) {
        EXPECT_EQ(call(address::proximity_class, {0.0, 0.0, c.x2, c.z2}), c.proximity) << c.x2 << ", " << c.z2;
    }
    EXPECT_EQ(call_f64(address::planar_distance, {1.0, 2.0, 4.0, 6.0}), 5.0);
}

}  // namespace
