// Car spawning on the car harness: a front-end car's children (ids, callbacks, order), flags,
// model, headings and axle points, voice and controller request; a race car's effect root alone
// with the race set-up's model number kept; the record's reset, the start-slot placement, and a
// race car's record following its object. The start grid, the tyres, the object system and the
// controller request are recorded stand-ins.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "car_harness.h"
#include "game/addresses.h"
#include "game/car.h"
#include "game/flow.h"
#include "game/loader.h"

namespace {

namespace address = game::address;
namespace state = game::car_state;
using testsupport::RecordedCall;

// The model number and the model index differ (3 and 2), so an assertion can tell the number
// stored in the object from the index looked up for it.
constexpr std::int16_t model_number = 3;
constexpr std::uint32_t model_index = 2;

class Spawning : public car_test::CarTest {
protected:
    Spawning() {
        // Writes the pose into the current object. The height of -4 is off the ground and the
        // model number 1 matches no number a test expects, so results of 0 and of another model
        // show that the routine under test overwrote them after this call.
        fakes.bind(address::select_race_config, "select_race_config",
                   [this](std::uint8_t* memory, vantor::RegisterContext*) {
                       const game::GameObject placed{memory, game::current_object_u32_800DB5D0.get(memory)};
                       placed.position().x().set(100.0);
                       placed.position().y().set(-4.0);
                       placed.position().z().set(200.0);
                       placed.yaw().set(heading);
                       placed.model_set().set(1);
                   });
        // These get no behaviour, only a recording: no child object comes into being, and the
        // tests judge the calls by their arguments.
        for (const auto& [routine, name] : {std::pair{address::create_game_object, "create_game_object"},
                                            {address::init_tyre_set, "init_tyre_set"},
                                            {address::set_car_curve_input, "set_car_curve_input"},
                                            {address::post_controller_request, "post_controller_request"}}) {
            fakes.bind(routine, name);
        }
        // The format has no conversion in it, so the finished name is the same three letters for
        // every car.
        rdram.write_string(game::car_name_format_800ABCD0, "car");
        // The table holds one byte for each model number: entry 3 gives 2, and that index selects
        // the parameter record below.
        rdram.write_u8(game::model_indices_80093780 + model_number, model_index);
        const game::CarParameters parameters{rdram.base(),
                                             game::car_parameters_80093660 + game::CarParameters::size * model_index};
        // Front and rear get different distances and loads, so that swapped axles would fail the
        // assertions.
        parameters.front_axle_distance().set(6.0f);
        parameters.rear_axle_distance().set(4.0f);
        parameters.static_front_load().set(300.0f);
        parameters.static_rear_load().set(500.0f);
        // The baseline of mode 2 and sub-mode 0 adds no flag to a front-end car. The flag test
        // overrides both before each spawn.
        game::game_mode_s16_800E884C.set(rdram.base(), 2);
        game::game_sub_mode_s16_800E884E.set(rdram.base(), 0);
        // The spawned record's route index is expected to be 4, one less than this track number.
        game::track_number_s16_800E8868.set(rdram.base(), 5);
    }

    // A car object of the front end, with its id and its participant's model number, spawned.
    game::CarObject spawned(std::uint16_t number, std::uint16_t gearbox = 1) {
        const game::CarObject object = car_object(number);
        // Child ids are built from this one: 0x0123 moved up one hex digit is 0x1230, and the
        // child's number fills the last digit.
        object.set_id(0x0123);
        // Car numbers count from 1 but the tables count from 0, so the number must be at least 1;
        // a 0 would wrap round to a huge index.
        const std::uint32_t index = number - 1u;
        game::player_model_u16_800E8850[index].set(rdram.base(), model_number);
        // The gearbox is the first halfword of the car's specification record: 0 is automatic,
        // while the default of 1 adds no flag.
        rdram.write_u16(game::car_specifications_8015FD98 + game::CarSpecification::size * index, gearbox);
        // A test may spawn several times, so earlier calls are dropped; call number 0 is then the
        // first one of this spawn.
        fakes.calls.clear();
        call(address::spawn_car);
        return object;
    }

    float heading = 0.0f;
};

TEST_F(Spawning, a_front_end_car_creates_its_nine_children_in_order_with_ids_from_its_own) {
    spawned(1);
    // Each pair is an id and a callback address. The last digit of the ids runs from 1 to 9 in the
    // order of creation.
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> expected{
        {0x1231, 0x80037950}, {0x1232, 0x800367A8}, {0x1233, 0x80036840}, {0x1234, 0x80036970}, {0x1235, 0x800368D8},
        {0x1236, 0x80037F1C}, {0x1237, 0x80037680}, {0x1238, 0x8003FC80}, {0x1239, 0x80044138},
    };
    std::vector<std::pair<std::uint32_t, std::uint32_t>> created;
    for (const RecordedCall& c : fakes.calls_to("create_game_object")) {
        // The routine takes the callback first and the id second, so the arguments are swapped
        // here to match the expected pairs.
        created.emplace_back(c.a[1], c.a[0]);
        EXPECT_EQ(c.a[2], 1u) << "the car is each child's parent";
    }
    // Comparing the whole lists also catches a missing child, an extra one and a wrong order.
    EXPECT_EQ(created, expected);
}

TEST_F(Spawning, a_front_end_cars_flags_come_from_its_number_the_game_mode_and_its_gearbox) {
    // The wear flag depends on the mode and the sub-mode together: sub-mode 4 sets it in mode 1
    // but not in mode 2. Sub-mode 3 is shown setting it in mode 2, and sub-mode 2 in mode 1.
    const struct {
        const char* what;
        std::uint16_t number;
        std::int16_t mode, sub_mode;
        std::uint16_t gearbox;
        std::uint32_t flags;
    } cases[] = {
        {"the first car", 1, 2, 0, 1, state::front_end_first_car},
        {"another car", 2, 2, 0, 1, state::front_end_car},
        {"sub-mode 3 counts wear", 1, 2, 3, 1, state::front_end_first_car | state::counts_wear},
        {"sub-mode 2 in game mode 1", 3, 1, 2, 1, state::front_end_car | state::counts_wear},
        {"sub-mode 4 in game mode 1", 1, 1, 4, 1, state::front_end_first_car | state::counts_wear},
        {"sub-mode 4 in another mode", 1, 2, 4, 1, state::front_end_first_car},
        {"game mode 4", 2, 4, 0, 1, state::front_end_car | state::no_heavy_slide_effects},
        {"an automatic gearbox", 1, 2, 0, 0, state::front_end_first_car | state::automatic_gearbox},
    };
    for (const auto& c : cases) {
        game::game_mode_s16_800E884C.set(rdram.base(), c.mode);
        game::game_sub_mode_s16_800E884E.set(rdram.base(), c.sub_mode);
        // The whole word is compared, so a stray flag fails too. Car 1 is spawned again and again,
        // which also shows that flags of an earlier spawn do not carry over.
        EXPECT_EQ(spawned(c.number, c.gearbox).state().get(), c.flags) << c.what;
    }
}

TEST_F(Spawning, a_front_end_car_takes_its_model_tyres_headings_and_axle_points) {
    // An oblique heading gives the axle points both an x and a z part, so a mix-up of the two axes
    // would show.
    heading = 30.0f;
    const game::CarObject object = spawned(2);
    const game::CarRecord car = car_record(2);
    // Car number 2 has index 1, and the same index selects its specification record and its
    // participant's model.
    EXPECT_EQ(car.car_index().get(), 1);
    EXPECT_EQ(object.model_set().get(), model_number) << "the participant's model number";
    EXPECT_EQ(car.model_index().get(), model_index);
    // Parameter records are 48 bytes long, so index 2 starts 96 bytes into the table.
    EXPECT_EQ(car.parameters_address().get(), game::car_parameters_80093660 + 48 * model_index);
    // Specification records are 22 bytes long, so this is the second one, for car index 1.
    const std::uint32_t specification = game::car_specifications_8015FD98 + 22;
    EXPECT_EQ(car.specification_address().get(), specification);
    EXPECT_EQ(fakes.calls_to("init_tyre_set")[0].a[0], car.address());
    // The second argument is the tyre set, so a front-end car starts by asking for set 0.
    EXPECT_EQ(fakes.calls_to("init_tyre_set")[0].a[1], 0u);
    EXPECT_EQ(fakes.calls_to("set_car_curve_input")[0].a[1], specification);

    EXPECT_EQ(car.body_yaw().get(), 30.0);
    EXPECT_EQ(car.travel_direction().get(), 30.0);
    EXPECT_EQ(car.low_speed_reset().get(), 0u);
    EXPECT_EQ(car.slide_angle().get(), 0.0f);
    // Each axle keeps two headings. Both must start at the body's heading, or the car would begin
    // with its axles turned against its body.
    for (const game::AxleState& axle : {car.front_axle(), car.rear_axle()}) {
        EXPECT_EQ(axle.heading(0).get(), 30.0);
        EXPECT_EQ(axle.heading(1).get(), 30.0);
    }
    // The offsets run along the heading from the car's position: 6 forwards to the front axle, and
    // 4 backwards to the rear one, written as a negative distance.
    const auto [front_dx, front_dz] = polar(6.0, 30.0);
    const auto [rear_dx, rear_dz] = polar(-4.0, 30.0);
    EXPECT_EQ(car.front_axle().point().x().get(), 100.0 + front_dx);
    EXPECT_EQ(car.front_axle().point().y().get(), 0.0) << "placed on the ground";
    EXPECT_EQ(car.front_axle().point().z().get(), 200.0 + front_dz);
    EXPECT_EQ(car.rear_axle().point().x().get(), 100.0 + rear_dx);
    EXPECT_EQ(car.rear_axle().point().z().get(), 200.0 + rear_dz);
    // The loads start at the static values of the parameter record, widened from float to double.
    EXPECT_EQ(car.front_axle().load().get(), 300.0);
    EXPECT_EQ(car.rear_axle().load().get(), 500.0);
    EXPECT_EQ(car.route_index().get(), 4);
    EXPECT_EQ(car.route_point().get(), 0);
}

// With no turn the expected points are plain sums, 200 - 4 = 196 and 200 + 6 = 206. They pin the
// sign and the axis without the help of the polar function.
TEST_F(Spawning, at_heading_0_the_rear_axle_lies_the_rear_distance_behind) {
    // The record is a view of the car's memory, so taking it before the spawn still shows what the
    // spawn writes.
    const game::CarRecord car = car_record(1);
    spawned(1);
    EXPECT_EQ(car.rear_axle().point().x().get(), 100.0);
    EXPECT_EQ(car.rear_axle().point().z().get(), 196.0);
    EXPECT_EQ(car.front_axle().point().z().get(), 206.0);
}

TEST_F(Spawning, a_front_end_car_starts_its_voice_resets_its_camera_and_asks_for_its_controller) {
    const game::CarRecord car = car_record(3);
    spawned(3);
    std::vector<std::string> order = called();
    // The first seven calls are kept and the children's creations cut off. If there were fewer,
    // the list would be padded with empty names and the comparison below would fail.
    order.resize(7);
    // The start slot has to come first because it delivers the position and heading that the rest
    // of the spawn builds on.
    EXPECT_EQ(order, (std::vector<std::string>{"select_race_config", "init_tyre_set", "set_car_curve_input",
                                               "reset_car_camera", "start_car_engine_sound", "reset_car_sound_slot",
                                               "post_controller_request"}))
        << "then the children";
    EXPECT_EQ(fakes.calls_to("reset_car_camera")[0].a[0], car.address());
    const RecordedCall engine = fakes.calls_to("start_car_engine_sound")[0];
    EXPECT_EQ(engine.a[0], 2u);
    EXPECT_EQ(engine.a[1], model_index) << "the model index's low halfword";
    EXPECT_EQ(fakes.calls_to("reset_car_sound_slot")[0].a[0], 2u);
    EXPECT_EQ(fakes.calls_to("post_controller_request")[0].a[0], 2u);
    EXPECT_EQ(fakes.calls_to("select_race_config")[0].a[0], 2u) << "the start slot of car index 2";
}

TEST_F(Spawning, a_race_car_creates_its_effect_root_alone_and_keeps_the_race_set_ups_model) {
    const game::CarObject object = car_object(3);
    object.set_id(0x0123);
    object.model_set().set(model_number);
    game::player_model_u16_800E8850[2].set(rdram.base(), 5);
    heading = 90.0f;
    // The shared helper is not used, as it plants a front-end car's inputs and calls the other
    // spawn routine.
    call(address::spawn_race_car);
    const game::CarRecord car = car_record(3);
    EXPECT_EQ(object.model_set().get(), model_number);
    EXPECT_EQ(object.state().get(), state::race_car);
    EXPECT_EQ(car.car_index().get(), 2);
    // In the front end, car index 2 would get the third record; a race car does not use its index
    // for this.
    EXPECT_EQ(car.specification_address().get(), game::car_specifications_8015FD98) << "the first for every car";
    EXPECT_EQ(car.model_index().get(), model_index);
    EXPECT_EQ(car.body_yaw().get(), 90.0);
    EXPECT_EQ(car.travel_direction().get(), 90.0);
    const auto created = fakes.calls_to("create_game_object");
    // A wrong count ends the test here, before the first element is read from a list that might be
    // empty.
    ASSERT_EQ(created.size(), 1u);
    // This is the same callback as the eighth child of a front-end car, and the id keeps that
    // child's digit 8 although nothing is created before it.
    EXPECT_EQ(created[0].a[0], 0x8003FC80u);
    EXPECT_EQ(created[0].a[1], 0x1238u);
    EXPECT_EQ(created[0].a[2], 1u);
    for (const char* none : {"init_tyre_set", "set_car_curve_input", "start_car_engine_sound", "reset_car_camera",
                             "post_controller_request"}) {
        EXPECT_EQ(fakes.count(none), 0u) << none;
    }
}

TEST_F(Spawning, the_start_slot_places_and_names_the_car_and_clears_its_drawing_state) {
    const game::CarObject object = car_object(2);
    const game::CarRecord car = car_record(2);
    // The routine is called without a spawn, so the index must be planted: it selects the
    // participant's model, entry 1, which holds 4.
    car.car_index().set(1);
    game::player_model_u16_800E8850[1].set(rdram.base(), 4);
    // A scale other than 1 shows that the placement really writes it.
    object.scale().set(0.5f);
    heading = 45.0f;
    call(address::place_car_at_start_slot, {car.address()});
    EXPECT_EQ(object.reference().x().get(), 100.0);
    EXPECT_EQ(object.reference().y().get(), 0.0);
    EXPECT_EQ(object.reference().z().get(), 200.0);
    EXPECT_EQ(object.position().y().get(), 0.0) << "the start places the car on the ground";
    EXPECT_EQ(object.body_pitch().get(), 0.0f);
    EXPECT_EQ(object.start_heading().get(), 45.0f);
    EXPECT_EQ(object.body_roll().get(), 0.0f);
    EXPECT_EQ(object.yaw().get(), 45.0f);
    EXPECT_EQ(object.scale().get(), 1.0f);
    EXPECT_EQ(object.model_set().get(), 4);
    EXPECT_EQ(rdram.read_string(object.name_address()), "car");
    // Placement leaves no flags at all, so a spawn has to set its own after this step or they
    // would be lost.
    EXPECT_EQ(object.state().get(), 0u);
    EXPECT_EQ(object.ride_height().get(), 0.0);
    EXPECT_EQ(object.lights().get(), 0u);
    EXPECT_EQ(object.draw_flags().get(), 0);
    EXPECT_EQ(object.shown_wheel_speed().get(), 0.0f);
    EXPECT_EQ(object.track_position().get(), 0);
    EXPECT_EQ(object.outline_computed().get(), 0);
}

TEST_F(Spawning, a_reset_clears_exactly_the_fields_of_a_new_car) {
    const game::CarRecord car = car_record(4);
    car.car_index().set(3);
    call(address::reset_car_record, {car.address()});
    // This run covers 42 doubles without a gap, from just behind the first two words up to 0x158.
    for (std::uint32_t offset = 0x08; offset < 0x158; offset += 8) {
        EXPECT_EQ(rdram.read_f64(car.address() + offset), 0.0) << std::hex << offset;
    }
    // From here on the doubles have gaps between them. The offsets left out belong to narrower
    // fields or to fields that the reset keeps.
    for (const std::uint32_t offset :
         {0x158u, 0x160u, 0x170u, 0x180u, 0x188u, 0x190u, 0x198u, 0x1A0u, 0x1B0u, 0x1B8u, 0x1C0u,
          0x1C8u, 0x1D0u, 0x1D8u, 0x1E0u, 0x1E8u, 0x1F0u, 0x1F8u, 0x2C0u, 0x2C8u, 0x3B8u}) {
        EXPECT_EQ(rdram.read_f64(car.address() + offset), 0.0) << std::hex << offset;
    }
    for (std::uint32_t offset = 0x2D8; offset < 0x398; offset += 8) {
        EXPECT_EQ(rdram.read_f64(car.address() + offset), 0.0) << std::hex << offset;
    }
    // These are single words. The one at 0x1AC shares its eight bytes with the kept word at 0x1A8,
    // so a double written there would destroy a value that must stay.
    for (const std::uint32_t offset :
         {0x1ACu, 0x208u, 0x39Cu, 0x3A0u, 0x3A4u, 0x3A8u, 0x3D4u, 0x3D8u, 0x3DCu, 0x3E0u, 0x3E4u, 0x3E8u}) {
        EXPECT_EQ(rdram.read_u32(car.address() + offset), 0u) << std::hex << offset;
    }
    for (const std::uint32_t offset : {0x200u, 0x202u, 0x204u, 0x206u, 0x210u, 0x212u, 0x3B4u}) {
        EXPECT_EQ(rdram.read_u16(car.address() + offset), 0u) << std::hex << offset;
    }
    // The gears are the exception to the zeros: a new car starts in gear 1, with the last shift
    // request equal to it.
    EXPECT_EQ(car.gear().get(), 1);
    EXPECT_EQ(car.last_shift_request().get(), 1);
    EXPECT_EQ(car.car_index().get(), 3) << "the car index stays";
    // Memory that nothing has written holds the poison word, so finding it again proves that the
    // reset left these words alone.
    for (const std::uint32_t kept : {0x000u, 0x004u, 0x168u, 0x1A8u, 0x20Cu, 0x2D0u, 0x3B0u, 0x3C0u, 0x3C8u}) {
        EXPECT_EQ(rdram.read_u32(car.address() + kept), testsupport::poison_word) << std::hex << kept;
    }
}

// The fixture starts the car in gear 5 with no flags and a yaw of 60, so each value the update
// takes from the object or from its arguments stands out.
class RecordFromObject : public car_test::OneCarTest {
protected:
    RecordFromObject() {
        // The two scales multiply to 0.5, so the speed of 8 passed by the tests becomes 4 in the
        // record.
        plant({{game::record_speed_scale_1_f64_800ABCD8, 2.0}, {game::record_speed_scale_2_f64_800ABCE0, 0.25}});
        fakes.bind(address::engine_curve_value, "engine_curve_value",
                   [](std::uint8_t* memory, vantor::RegisterContext* registers) {
                       // The registers carry addresses; they are narrowed to 32 bits before they
                       // index the emulated memory.
                       const auto input = static_cast<std::uint32_t>(registers->r5);
                       game::store<double>(memory, static_cast<std::uint32_t>(registers->r4),
                                           game::load<double>(memory, input) * 100.0 + registers->r6);
                   });
        object.yaw().set(60.0f);
        object.state().set(0);
        spec.engine_index().set(2);
        car.gear().set(5);
        car.last_shift_request().set(5);
    }
};

TEST_F(RecordFromObject, code_3_puts_the_car_in_third_and_code_0_leaves_its_gear) {
    // Code 0x103 acts like code 3, so the bit above the low byte does not matter to the gear. Code
    // 1 differs from code 0 only in the direction flag.
    const struct {
        std::uint32_t code;
        std::int16_t gear;
        std::uint32_t flag;
    } cases[] = {{3, 3, state::automatic_forward},
                 {0x103, 3, state::automatic_forward},
                 {0, 5, state::automatic_backward},
                 {1, 5, state::automatic_forward}};
    for (const auto& c : cases) {
        // State and gears are put back for each case, or the flag and the third gear of one case
        // would leak into the next.
        object.state().set(0);
        car.gear().set(5);
        car.last_shift_request().set(5);
        call(address::update_car_record_from_object, {c.code, 8.0f});
        EXPECT_EQ(car.gear().get(), c.gear) << c.code;
        EXPECT_EQ(car.last_shift_request().get(), c.gear) << c.code;
        EXPECT_EQ(object.state().get(), c.flag) << c.code;
    }
}

TEST_F(RecordFromObject, the_axles_take_the_speed_and_their_engine_speeds_from_it) {
    call(address::update_car_record_from_object, {3u, 8.0f});
    EXPECT_EQ(car.body_yaw().get(), 60.0);
    EXPECT_EQ(car.travel_direction().get(), 60.0);
    EXPECT_EQ(front.heading(1).get(), 60.0);
    EXPECT_EQ(rear.heading(0).get(), 60.0);
    EXPECT_EQ(front.ground_speed().get(), 4.0);
    EXPECT_EQ(rear.ground_speed().get(), 4.0);
    // The last digit is 3 and not the planted 5, so the gear must be stored before the curve is
    // read.
    EXPECT_EQ(front.wheel_engine_speed().get(), 403.0) << "in the gear just set";
    EXPECT_EQ(rear.wheel_engine_speed().get(), 403.0);
    EXPECT_EQ(front.wheel_speed().get(), 4.0);
    EXPECT_EQ(rear.wheel_speed().get(), 4.0);
    // The wheels are given the road speed outright, so there is no change of speed to carry over
    // as an acceleration.
    EXPECT_EQ(rear.wheel_acceleration().get(), 0.0);
    EXPECT_EQ(car.road_speed().get(), 4.0);
    EXPECT_EQ(car.free_engine_speed().get(), 403.0);
    EXPECT_EQ(car.sound_engine_speed().get(), 403.0);
    const RecordedCall curve = fakes.calls_to("engine_curve_value")[0];
    EXPECT_EQ(curve.a[0], front.wheel_engine_speed().address());
    // The curve reads the speed through this address, so the ground speed has to be stored before
    // the call.
    EXPECT_EQ(curve.a[1], front.ground_speed().address());
    EXPECT_EQ(curve.a[3], 2u);
    // The first four arguments travel in registers and the fifth on the stack, which is why it is
    // looked up separately.
    EXPECT_EQ(curve.stack[0], 10000u);
}

}  // namespace
