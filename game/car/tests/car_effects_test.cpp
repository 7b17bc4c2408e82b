// The car effect objects under the object runner: the root taking and clearing the car's
// requests, each kind's cap, slots and offsets (anchored, receding, corner spots and follows,
// fixed wheel, backward, the two scatter kinds sharing their count), effects ending after their
// animation and giving their counts back, the one draw-mask halfword of all cars, and the root's
// own end.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "game/addresses.h"
#include "game/car.h"
#include "object_stage.h"

namespace {

namespace address = game::address;
namespace request = game::effect_request;
using game::CarModelObject;

// The model number is looked up in a table that gives the model index, and the per-model lists are
// found by that index. The two differ here, so using one for the other would miss the planted
// data.
constexpr std::int16_t model_number = 3;
constexpr std::uint32_t model_index = 2;
constexpr std::array<double, 3> car_at{10.0, 0.0, 20.0};
// The wheel codes of the model by slot: rows 1 and 2, with negations.
constexpr std::array<std::uint8_t, 4> wheel_codes{0x01, 0x41, 0x02, 0x32};

// Equality is exact, so the expected values in the tests have to follow the game's order of
// operations and its rounding to single.
struct Point {
    double x, y, z;
    bool operator==(const Point&) const = default;
};
// GoogleTest finds this by argument-dependent lookup and prints readable points when a comparison
// fails.
void PrintTo(const Point& p, std::ostream* out) { *out << "(" << p.x << ", " << p.y << ", " << p.z << ")"; }
Point at(const game::GameObject& object) {
    return {object.position().x().get(), object.position().y().get(), object.position().z().get()};
}

// Puts one car and its effect root on the object stage, with planted code lists and offset tables
// small enough to work out positions by hand. A test sets request bits on the car and runs a
// frame; the root takes the bits, clears them and creates effect objects, which count themselves
// back out of the root's state when they end. The tests read the live effects, their positions and
// the root's counts and slot masks.
class CarEffects : public car_test::ObjectStage {
protected:
    CarEffects() {
        rdram.write_u8(game::model_indices_80093780 + model_number, model_index);
        // The low digit picks the row and 0x40 negates x: 0x42 takes row 2, (2, 4, 6), and gives
        // (-2, 4, 6). An entry of -1 makes no effect.
        set_anchored_codes({0x01, 0x42, -1, -1});
        rdram.write_u8(game::receding_codes_80094E30 + model_index, 0x03);
        for (unsigned slot = 0; slot < 4; ++slot) {
            rdram.write_u8(game::wheel_codes_80094E38 + 4 * model_index + slot, wheel_codes[slot]);
        }
        for (std::uint32_t row = 0; row < 4; ++row) {
            const auto r = static_cast<float>(row);
            write_triple(game::anchored_offsets_80094D70 + 12 * row, {r, 2 * r, 3 * r});
            write_triple(game::receding_offsets_80094DD0 + 12 * row, {10 * r, 0.0f, -5 * r});
            // A wheel row is 24 bytes, the front wheel's triple and then the rear's. Row 2 holds
            // (3, 22, 30) and (-3, 21, -30).
            write_triple(game::wheel_offsets_80092DF0 + 24 * row, {r + 1, 20 + r, 30});
            write_triple(game::wheel_offsets_80092DF0 + 24 * row + 12, {-(r + 1), 21, -30});
        }
        plant({{game::corner_follow_threshold_f64_800AD4D0, 10.0},
               {game::corner_follow_next_threshold_f64_800AD4D8, 20.0},
               {game::backward_rear_shift_f64_800AD4E0, 25.0},
               {game::scatter_y_shift_f64_800AD4E8, 1.0},
               {game::scatter_x_spread_f64_800AD4F0, 0.01},
               {game::scatter_z_spread_f64_800AD4F8, 0.01},
               {game::scatter_rise_f64_800AD500, 0.5}});
        // Draws in the middle of their ranges: no spread.
        fakes.bind(address::next_random, "next_random", [this](std::uint8_t*, vantor::RegisterContext* registers) {
            // The result goes in r2, the MIPS return register. The two values alternate by call
            // count, so a further caller drawing an odd number of times would swap them for the
            // effects.
            registers->r2 = (draws++ % 2) == 0 ? 900 : 500;
        });
        // Each corner gets its own place, corner 2 for example (200, 1, 201), so a position tells
        // which corner an effect took.
        for (unsigned corner = 0; corner < 4; ++corner) {
            const game::WorldPoint p = car_test::CarTest::car_record(1).outline_corner(corner);
            p.x().set(100.0 * corner);
            p.y().set(1.0);
            p.z().set(100.0 * corner + 1);
        }
        car = car_on_stage(1, 0x0101);
        // The root is given the car's address, so the car has to be created first.
        root = create(address::start_car_effects, 0x1018, car.address());
        // This frame runs the root's start routine, after which its callback is the step routine
        // and requests are taken.
        frame();
    }

    // The codes are signed, so -1 is stored as the byte 0xFF.
    void set_anchored_codes(std::array<std::int8_t, 4> codes) {
        for (unsigned k = 0; k < 4; ++k) {
            rdram.write_u8(game::anchored_codes_80094E18 + 4 * model_index + k, static_cast<std::uint8_t>(codes[k]));
        }
    }
    void write_triple(std::uint32_t address, std::array<float, 3> v) {
        for (unsigned i = 0; i < 3; ++i) {
            rdram.write_f32(address + 4 * i, v[i]);
        }
    }

    // A car object on the stage: at `car_at`, unturned, with the model.
    game::CarObject car_on_stage(std::uint16_t number, std::uint32_t id) {
        // The car's own step does nothing, so its position and values change only when a test sets
        // them.
        const game::CarObject object{rdram.base(), create(address::empty_step, id).address()};
        object.car_number().set(number);
        object.model_set().set(model_number);
        object.position().x().set(car_at[0]);
        object.position().y().set(car_at[1]);
        object.position().z().set(car_at[2]);
        object.secondary_engine_value().set(25.0f);
        // The matrix routine works on the current object, so that word must name this car before
        // the call.
        game::current_object_u32_800DB5D0.set(rdram.base(), object.address());
        call(address::build_car_rotation_matrix, {0u});
        return object;
    }

    // One frame with the car's requests.
    void frame_with(std::uint32_t requests) {
        // The root clears the requests every frame, so they are set afresh right before the frame
        // that should see them.
        car.effect_requests().set(requests);
        frame();
    }
    // An effect that has ended stays in the object list until its kill routine runs in the next
    // frame; such an effect is left out here. Results keep the list's order, which the tests use
    // to check the order of creation.
    std::vector<CarModelObject> effects(std::uint32_t display_index) {
        std::vector<CarModelObject> found;
        for (const CarModelObject& e : live(0x1802, 0x1807)) {
            if (e.display_index().get() == display_index && e.callback() != address::kill_current_object) {
                found.push_back(e);
            }
        }
        return found;
    }
    std::vector<Point> positions(std::uint32_t display_index) {
        std::vector<Point> found;
        for (const CarModelObject& e : effects(display_index)) {
            found.push_back(at(e));
        }
        return found;
    }
    // The view is built on each call, so it follows the root's current address.
    game::EffectRootState root_state() { return {rdram.base(), root.step_state_address()}; }
    game::EffectState state_of(const CarModelObject& e) { return {rdram.base(), e.step_state_address()}; }

    game::CarObject car{rdram.base(), 0};
    game::GameObject root{rdram.base(), 0};
    int draws = 0;
};

TEST_F(CarEffects, the_root_takes_the_models_lists_and_clears_the_requests_every_frame) {
    EXPECT_EQ(root.callback(), address::step_car_effects);
    // The root keeps the addresses of the model's lists, not copies of their codes.
    EXPECT_EQ(root_state().anchored_codes().get(), game::anchored_codes_80094E18 + 4 * model_index);
    EXPECT_EQ(root_state().receding_code().get(), game::receding_codes_80094E30 + model_index);
    EXPECT_EQ(root_state().wheel_codes().get(), game::wheel_codes_80094E38 + 4 * model_index);
    EXPECT_EQ(CarModelObject(rdram.base(), root.address()).car_number().get(), 1);
    frame_with(request::car_draw_mask);
    EXPECT_EQ(car.effect_requests().get(), 0u);
    EXPECT_EQ(root_state().engine_value().get(), 25.0f);
    EXPECT_EQ(game::effect_draw_mask_u16_801653C0.get(rdram.base()), 1);
    frame();
    // The halfword is written every frame, so it falls back to 0 as soon as no request is made.
    EXPECT_EQ(game::effect_draw_mask_u16_801653C0.get(rdram.base()), 0);
}

TEST_F(CarEffects, anchored_effects_take_the_models_codes_in_order_and_wait_until_none_is_alive) {
    frame_with(request::anchored);
    EXPECT_EQ(positions(0), (std::vector<Point>{{11.0, 2.0, 23.0}, {8.0, 4.0, 26.0}}))
        << "entries 0 and 1: rows 1 and 2, the second with x negated";
    EXPECT_EQ(root_state().anchored_alive().get(), 2);
    // The request made while two are alive is dropped, not kept for later.
    frame_with(request::anchored);
    EXPECT_EQ(effects(0).size(), 2u) << "none while any is alive";
    // Eight frames are enough for both effects to play out and give their counts back.
    for (int k = 0; k < 8; ++k) {
        frame();
    }
    EXPECT_TRUE(effects(0).empty());
    EXPECT_EQ(root_state().anchored_alive().get(), 0);
    frame_with(request::anchored);
    EXPECT_EQ(effects(0).size(), 2u);
}

TEST_F(CarEffects, an_effect_ends_drawn_once_more_in_the_frame_after_its_animation_has_played_out) {
    frame_with(request::receding);
    ASSERT_EQ(effects(1).size(), 1u);
    // The object is held directly, since effects() no longer returns it once its callback is the
    // kill routine.
    const CarModelObject receding = effects(1)[0];
    int frames = 0;
    // The limit of 20 ends the loop if the effect never finishes.
    while (receding.callback() != address::kill_current_object && frames < 20) {
        // Clearing the calls each frame leaves just the last frame's draws to be counted below.
        fakes.calls.clear();
        frame();
        ++frames;
    }
    EXPECT_EQ(frames, animation_frames + 2) << "a frame to load the animation, then its frames, then the end";
    EXPECT_EQ(fakes.count("add_model_to_render_list"), 1u) << "still drawn as it ends";
    // The count is given back as the effect ends, one frame before the object leaves the list.
    EXPECT_EQ(root_state().receding_alive().get(), 0);
    frame();
    EXPECT_TRUE(live(0x1803, 0x1803).empty()) << "the kill routine took it out";
}

TEST_F(CarEffects, at_most_two_receding_effects_live_and_each_recedes_by_the_engine_value_from_age_5) {
    // A long animation keeps effects from ending during the test, so the cap alone limits their
    // number.
    animation_frames = 50;
    for (int k = 0; k < 3; ++k) {
        frame_with(request::receding);
    }
    ASSERT_EQ(effects(1).size(), 2u);
    const CarModelObject first = effects(1)[0];
    // Row 3 is (30, 0, -15), added to the car at (10, 0, 20). Two frames after its creation the
    // first effect has not moved yet.
    EXPECT_EQ(at(first), (Point{40.0, 0.0, 5.0})) << "row 3 of the receding table";
    for (int k = 0; k < 4; ++k) {
        frame();
    }
    // The wait counter serves as the effect's age: two frames of the loop above and four more make
    // 6.
    EXPECT_EQ(first.wait(), 6);
    const double step = 25.0 / 8.5;
    // A step is about 2.94, so two take the offset from -15 to about -20.88. They are subtracted
    // one at a time to round as the game does.
    EXPECT_EQ(state_of(first).offset_z().get(), (-15.0 - step) - step) << "at ages 5 and 6";
    EXPECT_EQ(at(first).z, 20.0 + static_cast<float>((-15.0 - step) - step));
}

TEST_F(CarEffects, four_corner_bits_make_follow_and_spot_effects_with_a_higher_threshold_after_a_follow) {
    // Bits 8 to 11 stand for corners 0 to 3, and each asks for a follow and a spot. The value 25
    // passes both thresholds.
    frame_with(0x0500);
    EXPECT_EQ(positions(2), (std::vector<Point>{{0.0, 1.0, 1.0}, {200.0, 1.0, 201.0}})) << "corners 0 and 2";
    EXPECT_EQ(positions(3), (std::vector<Point>{{0.0, 1.0, 1.0}, {200.0, 1.0, 201.0}}));
    EXPECT_EQ(root_state().corner_follows_active().get(), 0b0101);

    car.secondary_engine_value().set(15.0f);
    frame_with(0x0A00);
    // The two follows already alive do not raise the threshold. Corner 1 needs 10 and gets its
    // follow; corner 3, coming after it in the same frame, then needs 20.
    EXPECT_EQ(effects(2).size(), 3u) << "15 passes the first threshold, not the one after a follow";
    EXPECT_EQ(root_state().corner_follows_active().get(), 0b0111);
    EXPECT_EQ(effects(3).size(), 3u) << "no more than three spots";

    car.secondary_engine_value().set(5.0f);
    frame_with(0x0800);
    EXPECT_EQ(effects(2).size(), 3u) << "below the threshold: no follow";
}

TEST_F(CarEffects, a_corner_that_a_follow_holds_gets_no_second_one) {
    animation_frames = 50;
    frame_with(0x0100);
    ASSERT_EQ(effects(2).size(), 1u);
    frame_with(0x0500);
    // Corner 0 is asked for again but is held, so only corner 2 gains a follow.
    EXPECT_EQ(positions(2), (std::vector<Point>{{0.0, 1.0, 1.0}, {200.0, 1.0, 201.0}}));
    EXPECT_EQ(root_state().corner_follows_pending().get(), 0) << "corner 0's bit cleared, corner 2's taken";
    // Spots are limited by their total and not by corner, so corner 0 gets a second one.
    EXPECT_EQ(effects(3).size(), 3u) << "one spot alive, two more";
    frame_with(0x0F00);
    EXPECT_EQ(effects(3).size(), 3u) << "three spots alive: none more";

    // Only the car's position changes; the corners in the record stay put, and the follows with
    // them.
    car.position().x().set(50.0);
    frame();
    EXPECT_EQ(at(effects(2)[0]), (Point{0.0, 1.0, 1.0})) << "follows stay on their corners";
}

TEST_F(CarEffects, fixed_wheel_effects_take_the_highest_wheel_slot_first) {
    // Bits 16 to 19 stand for wheel slots 0 to 3, so this asks for slots 1 and 3.
    frame_with(0x000A0000);
    // Slot 3: code 0x32, row 2's rear wheel (-3, 21, -30): y dropped by 16 and negated, z negated.
    // Slot 1: code 0x41, row 1's front wheel (2, 21, 30): x negated.
    EXPECT_EQ(positions(4), (std::vector<Point>{{7.0, -5.0, 50.0}, {8.0, 5.0, 50.0}}));
    EXPECT_EQ(root_state().wheel_effects_alive().get(), 2);
    // The root works on its own copy of the requests and clears each wheel bit there once it is
    // handled.
    EXPECT_EQ(root_state().wheel_requests().get() & 0x000F0000, 0u);
}

TEST_F(CarEffects, backward_effects_hold_their_slots_and_drift_back_a_little_each_frame) {
    animation_frames = 50;
    // Bits 20 to 23 stand for slots 0 to 3, so this asks for slots 0 and 3. The lower slot is made
    // first, unlike the fixed wheel effects.
    frame_with(0x00900000);
    // Slot 0: code 0x01, row 1's front wheel (2, 21, 30), z less 20; slot 3: code 0x32, row 2's
    // rear wheel (-3, 21, -30), z negated and less the rear shift.
    EXPECT_EQ(positions(7), (std::vector<Point>{{12.0, 5.0, 30.0}, {7.0, -5.0, 25.0}}));
    EXPECT_EQ(root_state().backward_active().get(), 0b1001);
    frame_with(0x00100000);
    EXPECT_EQ(effects(7).size(), 2u) << "slot 0 is held";
    // The bit for a held slot is dropped, so it does not create an effect later when the slot
    // comes free.
    EXPECT_EQ(root_state().backward_pending().get(), 0);
    EXPECT_EQ(at(effects(7)[0]).z, 30.0 - 3.5) << "a frame's drift";
}

TEST_F(CarEffects, scatter_g_and_h_share_their_count_and_h_gives_way_where_g_asked) {
    animation_frames = 50;
    // The low four bits are G's slots and the next four are H's: 0x6B is 0110 for H and 1011 for
    // G.
    frame_with(0x6B);  // G slots 0, 1, 3; H slots 1, 2
    ASSERT_EQ(effects(6).size(), 3u);
    ASSERT_EQ(effects(5).size(), 1u);
    EXPECT_EQ(state_of(effects(5)[0]).slot().get(), 2) << "H's slot 1 was G's";
    std::vector<unsigned> g_slots;
    for (const CarModelObject& e : effects(6)) {
        g_slots.push_back(state_of(e).slot().get());
    }
    EXPECT_EQ(g_slots, (std::vector<unsigned>{3, 1, 0})) << "highest slot first";
    EXPECT_EQ(root_state().scatter_alive().get(), 4);

    // Four G slots are asked for, but with four effects alive only two more fit under the shared
    // limit of six.
    frame_with(0x0F);
    EXPECT_EQ(effects(6).size() + effects(5).size(), 6u) << "two more fill the shared count";
    frame_with(0xFF);
    EXPECT_EQ(effects(6).size() + effects(5).size(), 6u);
    EXPECT_EQ(root_state().scatter_alive().get(), 6);
}

TEST_F(CarEffects, at_most_three_scatter_effects_share_a_slot) {
    animation_frames = 50;
    // Five requests for slot 0 leave three effects. The total is also three, below the shared
    // limit of six, so it is the limit for the slot that stops them.
    for (int k = 0; k < 5; ++k) {
        frame_with(0x01);
    }
    EXPECT_EQ(effects(6).size(), 3u);
    EXPECT_EQ(root_state().scatter_alive_in_slot(0).get(), 3);
    EXPECT_EQ(root_state().scatter_alive().get(), 3);
}

TEST_F(CarEffects, a_scatter_effect_is_left_in_the_world_where_the_car_was) {
    animation_frames = 50;
    frame_with(0x08);
    ASSERT_EQ(effects(6).size(), 1u);
    const CarModelObject scatter = effects(6)[0];
    // Slot 3: code 0x32, row 2's rear wheel (-3, 21, -30): y less 1, negated; z less 2, negated.
    EXPECT_EQ(at(scatter), (Point{7.0, -20.0, 52.0}));
    car.position().x().set(500.0);
    frame();
    // 25 / 4.5 - 10 is about -4.44, so z goes from 52 to about 47.56. The 20.0 below is the car's
    // z when the effect began.
    const double z = 32.0 + (25.0 / 4.5 - 10.0);
    EXPECT_EQ(at(scatter), (Point{7.0, -20.0 + 0.5, 20.0 + static_cast<float>(z)}))
        << "it rises and drifts about the car's position at its start";
}

TEST_F(CarEffects, the_draw_mask_halfword_is_the_last_roots_and_every_effect_draws_with_it) {
    animation_frames = 50;
    const game::CarObject second = car_on_stage(2, 0x0102);
    // This root is created after car 1's and runs after it in a frame, which the checks below
    // depend on.
    create(address::start_car_effects, 0x1028, second.address());
    frame();
    second.effect_requests().set(request::car_draw_mask);
    frame_with(request::receding);
    EXPECT_EQ(game::effect_draw_mask_u16_801653C0.get(rdram.base()), 1);
    fakes.calls.clear();
    frame_with(request::car_draw_mask);
    // Car 1's root writes 1 and then car 2's writes 0 over it, so car 1's effect draws with the
    // full value 3.
    EXPECT_EQ(game::effect_draw_mask_u16_801653C0.get(rdram.base()), 0) << "car 2's root ran last";
    ASSERT_EQ(fakes.count("add_model_to_render_list"), 1u);
    EXPECT_EQ(fakes.calls_to("add_model_to_render_list")[0].a[0], 3u);
    second.effect_requests().set(request::car_draw_mask);
    fakes.calls.clear();
    frame();
    // Car 2's request leaves 1 in the halfword, and car 1's effect loses bit 0: 3 becomes 2.
    EXPECT_EQ(fakes.calls_to("add_model_to_render_list")[0].a[0], 2u) << "car 1's own views";
}

TEST_F(CarEffects, bit_31_ends_the_root_and_nothing_else_is_done) {
    // A value that no root has written shows below whether the halfword was touched.
    game::effect_draw_mask_u16_801653C0.set(rdram.base(), 7);
    frame_with(request::end_effects | request::anchored | request::car_draw_mask);
    EXPECT_EQ(root.callback(), address::kill_current_object);
    // The requests are cleared even in the frame that ends the root.
    EXPECT_EQ(car.effect_requests().get(), 0u);
    EXPECT_TRUE(live(0x1802, 0x1807).empty());
    EXPECT_EQ(game::effect_draw_mask_u16_801653C0.get(rdram.base()), 7);
    // As with the effects, the kill routine needs one more frame to take the root out of the list.
    frame();
    EXPECT_TRUE(live(0x1018, 0x1018).empty());
}

}  // namespace
