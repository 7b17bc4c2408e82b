// The race set-up objects: a participant's car object with its children, the player and grid
// set-ups that hand it on, and the fixed cars that place themselves once and wait for the race.

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "ai_driving_fixture.h"

namespace race_ai_test {
namespace {

namespace address = game::address;

// Four different digits show which of them reach a part's id: 0x1234 shifted is 0x12340, of which
// 0x340 is kept, so the parts count up from 0x1341.
constexpr std::uint32_t car_id = 0x1234;
constexpr std::uint32_t part_base = 0x1340;  // 0x1000 plus the id shifted by a digit, in three digits

// A created object reduced to its first step and its id. Lists of these are compared as a whole,
// so a missing, extra or reordered object fails the test.
struct Created {
    std::uint32_t step, id;
    bool operator==(const Created&) const = default;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Created; without it a failed comparison would print raw bytes.
void PrintTo(const Created& created, std::ostream* out) {
    *out << std::hex << "{step 0x" << created.step << ", id 0x" << created.id << "}";
}

// The car parts after the first, in the order they are created.
const std::vector<Created> later_parts{
    {address::start_wheel_part_0, part_base + 2}, {address::start_wheel_part_1, part_base + 3},
    {address::start_wheel_part_3, part_base + 4}, {address::start_wheel_part_2, part_base + 5},
    {address::start_extra_part, part_base + 6},   {address::start_ground_part, part_base + 7}};

// Runs the set-up steps on one car object, with the routines they call replaced by recorded fakes.
// The tests check what is written to the car and its participant, and which calls were made with
// which arguments.
class RaceSetupObjects : public AiDriving {
protected:
    RaceSetupObjects() {
        // These fakes only record their calls. As set_object_step is one of them, a step that uses
        // it shows its next step in the recorded arguments and not in the car's callback.
        for (const auto& [routine, name] :
             {std::pair{address::select_race_config, "select_race_config"},
              {address::init_race_participant, "init_race_participant"},
              {address::spawn_race_car, "spawn_race_car"},
              {address::game_sprintf, "game_sprintf"},
              {address::init_car_part_object, "init_car_part_object"},
              {address::build_car_rotation_matrix, "build_car_rotation_matrix"},
              {address::update_camera_position, "update_camera_position"},
              {address::set_object_step, "set_object_step"}}) {
            fakes.bind(routine, name);
        }
        // Register r2 carries the return value, so each creation yields the same non-null object
        // address; the tests tell the objects apart by the arguments.
        fakes.bind(address::create_game_object, "create_game_object",
                   [](std::uint8_t*, vantor::RegisterContext* registers) { registers->r2 = 0x80440000; });
        // The values from here to the word at 0x108 are leftovers that are not zero, so the tests
        // can see which of them a set-up clears.
        car.set_id(car_id);
        car.surface_and_hide_bits().set(0xF7);
        rdram.write_u8(car.address() + 0x80, 0xFF);
        rdram.write_u32(car.address() + 0x108, 0x80123456);
        rdram.write_u16(0x800E8850, 3);  // the players' car choices
        rdram.write_u16(0x800E8852, 5);
        // Each participant gets a different car choice, 10 plus its index from 0, so a model of 13
        // can only have come from entry 3.
        for (std::uint32_t i = 0; i < 8; ++i) {
            rdram.write_u16(0x800E8858 + 2 * i, static_cast<std::uint16_t>(10 + i));
        }
        // The course record holds the main line at +0x00 and its point count at +0x14; the set-ups
        // copy both into the participant.
        rdram.write_u32(course + 0x00, line);
        rdram.write_u16(course + 0x14, 8);
        follow_line({{0, 10}, {0, 20}, {0, 30}});
    }

    // What the step created, children of the car each.
    std::vector<Created> created() const {
        std::vector<Created> out;
        for (const testsupport::RecordedCall& recorded : fakes.calls_to("create_game_object")) {
            // Checked for each creation here, so the expected lists need only the step and the id.
            EXPECT_EQ(recorded.a[2], 1u) << "a child of the car";
            out.push_back({recorded.a[0], recorded.a[1]});
        }
        return out;
    }
    // The set-up steps take no arguments; they work on the current object, which is the fixture's
    // car.
    void step(std::uint32_t function) { call(function); }
};

// The game mode decides two things: mode 7 starts with another first part than modes 8 and 10, and
// mode 10 gets no marker. The other objects and their order are the same in the three cases.
TEST_F(RaceSetupObjects, a_participants_car_gets_its_parts_status_object_marker_and_name) {
    const struct {
        std::int16_t mode;
        std::uint32_t first_part;
        bool marker;
    } cases[] = {{7, address::init_car_part2_step, true},
                 {8, address::init_car_part0_step, true},
                 {10, address::init_car_part0_step, false}};
    for (const auto& c : cases) {
        rdram.write_u16(0x800E884C, static_cast<std::uint16_t>(c.mode));
        // Without this, created() would also list the objects of the cases before.
        fakes.calls.clear();
        // The argument counts from 0, so 3 selects the fourth entry both in the list of cars and
        // in the table of choices.
        call(address::spawn_race_participant, {3});
        std::vector<Created> expected{{c.first_part, part_base + 1}};
        expected.insert(expected.end(), later_parts.begin(), later_parts.end());
        // The status object and the marker do not take their ids from part_base. The marker comes
        // last, so leaving it out does not shift the others.
        expected.push_back({address::start_race_progress, 0x10E4});
        if (c.marker) {
            expected.push_back({address::init_car_marker, 0x17F3});
        }
        EXPECT_EQ(created(), expected) << "game mode " << c.mode;
    }
    // From here on the checks see the car and the calls as the last case, mode 10, left them.
    EXPECT_EQ(car.model_set().get(), 13);
    EXPECT_EQ(rdram.read_u32(0x801608E0 + 4 * 3), car.address());
    // The upper four bits are cleared and the lower ones kept: 0xF7 becomes 0x07.
    EXPECT_EQ(car.surface_and_hide_bits().get(), 0x07);
    EXPECT_EQ(rdram.read_u8(car.address() + 0x80), 0);
    EXPECT_EQ(rdram.read_u32(car.address() + 0x108), 0u);
    EXPECT_EQ(fakes.calls_to("select_race_config")[0].a[0], 3u);
    EXPECT_EQ(fakes.calls_to("init_race_participant")[0].a[0], 3u);
    const auto name = fakes.calls_to("game_sprintf");
    ASSERT_EQ(name.size(), 1u);
    // The name is written into the car object itself at +0x26, from a format that takes the
    // participant's index, 3, and its model, 13.
    EXPECT_EQ(name[0].a[0], car.address() + 0x26);
    EXPECT_EQ(name[0].a[1], 0x800AAE68u);
    EXPECT_EQ(name[0].a[2], 3u);
    EXPECT_EQ(name[0].a[3], 13u);
}

// The player's choice is copied into the table that holds a choice for each participant, so that
// the shared set-up, which reads its model there, gives the player the chosen car.
TEST_F(RaceSetupObjects, a_players_car_takes_the_players_choice_and_the_main_line_before_its_first_step) {
    const struct {
        std::uint32_t setup;
        std::uint16_t number;
        std::uint16_t model;
    } cases[] = {{address::player1_participant_setup_step, 1, 3}, {address::player2_participant_setup_step, 2, 5}};
    for (const auto& c : cases) {
        // Car numbers count from 1 and participants are 0xA8 bytes apart, so the base lies one
        // participant before car 1, which is at 0x80162758.
        const RaceParticipant own{rdram.base(), 0x801626B0u + 0xA8u * c.number};
        own.line().set(0);
        own.point_count().set(0);
        fakes.calls.clear();
        step(c.setup);
        EXPECT_EQ(car.car_number().get(), c.number);
        // Entry 0 held 10 and entry 1 held 11 before; the step has replaced them with the players'
        // 3 and 5.
        EXPECT_EQ(rdram.read_u16(0x800E8858 + 2 * (c.number - 1u)), c.model);
        // The car number counts from 1 but the configuration from 0. at() throws if no call was
        // recorded, where an index would read past the end.
        EXPECT_EQ(fakes.calls_to("select_race_config").at(0).a[0], c.number - 1u);
        EXPECT_EQ(own.line().get(), line);
        EXPECT_EQ(own.point_count().get(), 8);
        EXPECT_EQ(car.callback(), address::ai_car_first_step);
    }
}

// The seven grid steps are equally long routines, one after the other, so their addresses are
// computed: car 2 at 0x8002CEC4, car 3 at 0x8002CF18, up to car 8 at 0x8002D0BC.
TEST_F(RaceSetupObjects, each_grid_step_sets_up_its_car_number_and_joins_the_grid_line) {
    for (std::uint16_t number = 2; number <= 8; ++number) {
        fakes.calls.clear();
        step(0x8002CEC4 + 0x54 * (number - 2u));
        EXPECT_EQ(car.car_number().get(), number);
        EXPECT_EQ(fakes.calls_to("select_race_config").at(0).a[0], number - 1u);
        EXPECT_EQ(car.model_set().get(), 10 + number - 1) << "the front end's choice";
        // The grid steps set their next step through set_object_step, with ai_car_step as the
        // second argument, so both are checked on the recorded call.
        const auto next = fakes.calls_to("set_object_step");
        ASSERT_EQ(next.size(), 1u);
        EXPECT_EQ(next[0].a[0], address::join_grid_line_step);
        EXPECT_EQ(next[0].a[1], address::ai_car_step);
    }
}

// The part set-ups run here on the fixture's car as the current object, so its callback shows the
// part's next step.
TEST_F(RaceSetupObjects, the_first_car_part_is_set_up_as_its_kind_and_then_steps_as_a_part) {
    for (const auto& [setup, kind] : {std::pair{address::init_car_part2_step, 2u}, {address::init_car_part0_step, 0u}}) {
        fakes.calls.clear();
        step(setup);
        EXPECT_EQ(fakes.calls_to("init_car_part_object").at(0).a[0], kind);
        EXPECT_EQ(car.callback(), address::step_body_part);
    }
}

// The fixed ratings of the game's data: distinct values, so that each field shows its source.
class FixedCars : public RaceSetupObjects {
protected:
    FixedCars() {
        // Each float is 251 plus its offset from 0x800AB2E0: 251 at +0x00, 255 at +0x04, 259 at
        // +0x08. An expected value therefore names its address; 287 is the float at +0x24.
        for (std::uint32_t a = 0x800AB2E0; a < 0x800AB318; a += 4) {
            rdram.write_f32(a, static_cast<float>(a - 0x800AB2E0 + 1) + 250.0f);
        }
        // The doubles are written after the loop because the first two lie inside its range and
        // replace two floats each. They are the numerators of the three cars' high speed factors.
        rdram.write_f64(0x800AB2F0, 10.0);
        rdram.write_f64(0x800AB308, 20.0);
        rdram.write_f64(0x800AB318, 30.0);
        rdram.write_f32(0x800AB314, 300.0f);  // the third car's top speed
    }
};

// The first two cars take four ratings and a numerator from their own part of the table. The third
// has a fixed rating of 1.0 and starts at speed 0, so only its acceleration, top speed and
// numerator come from there.
TEST_F(FixedCars, each_fixed_car_takes_its_ratings_its_players_car_and_its_display_objects) {
    const struct {
        std::uint32_t setup, name_format;
        // The third car is also number 1, so it uses player 1's choice and the first car's entry
        // in the list; its format, ratings and display objects set it apart.
        std::uint16_t number, model;
        float rating, speed, top_speed, acceleration;
        double numerator;
        std::vector<Created> displays;
    } cases[] = {
        {address::fixed_car_setup_step_1, 0x800AAE78, 1, 3, 251.0f, 259.0f, 263.0f, 255.0f, 10.0,
         {{address::keep_car_viewport, part_base + 0xF}, {address::init_demo_camera, 0x1801}}},
        {address::fixed_car_setup_step_2, 0x800AAE84, 2, 5, 275.0f, 287.0f, 279.0f, 283.0f, 20.0,
         {{address::keep_car_viewport, part_base + 0xF}}},
        {address::fixed_car_setup_step_3, 0x800AAE90, 1, 3, 1.0f, 0.0f, 300.0f, 299.0f, 30.0,
         {{address::init_checkpoint_camera, 0x1801}}},
    };
    for (const auto& c : cases) {
        const RaceParticipant own{rdram.base(), 0x801626B0u + 0xA8u * c.number};
        // Values left from an earlier race; the set-up has to clear all three.
        own.flags().set(0xFF);
        own.current_point().set(4);
        own.stun_timer().set(100);
        fakes.calls.clear();
        step(c.setup);
        EXPECT_EQ(fakes.calls_to("game_sprintf").at(0).a[1], c.name_format);
        EXPECT_EQ(car.car_number().get(), c.number);
        EXPECT_EQ(car.model_set().get(), c.model);
        EXPECT_EQ(rdram.read_u32(0x801608E0 + 4 * (c.number - 1u)), car.address());
        EXPECT_EQ(fakes.calls_to("select_race_config").at(0).a[0], c.number - 1u);
        EXPECT_EQ(own.flags().get(), 0);
        EXPECT_EQ(own.current_point().get(), 0);
        EXPECT_EQ(own.stun_timer().get(), 0);
        EXPECT_EQ(own.brake_to_speed().get(), 0.0f);
        EXPECT_EQ(own.braking_distance().get(), 1.0f);
        // One rating fills three fields, the base rating and both cruise speeds.
        EXPECT_EQ(own.base_rating().get(), c.rating);
        EXPECT_EQ(own.cruise_speed().get(), c.rating);
        EXPECT_EQ(own.effective_cruise_speed().get(), c.rating);
        EXPECT_EQ(own.current_speed().get(), c.speed);
        EXPECT_EQ(own.top_speed().get(), c.top_speed);
        EXPECT_EQ(own.effective_acceleration().get(), c.acceleration);
        EXPECT_EQ(own.base_acceleration().get(), c.acceleration);
        // The factor is computed in double and rounded once: car 1 gets 10 / (263 - 200), about
        // 0.159, and car 3 gets 30 / (300 - 200) = 0.3. The top speed must not be 200, or the
        // divisor would be zero.
        EXPECT_EQ(own.high_speed_factor().get(),
                  static_cast<float>(c.numerator / (static_cast<double>(c.top_speed) - 200.0)));
        // The parts are those of a participant's car, starting with part 0, but no status object
        // or marker follows; the display objects take their place.
        std::vector<Created> expected{{address::init_car_part0_step, part_base + 1}};
        expected.insert(expected.end(), later_parts.begin(), later_parts.end());
        expected.insert(expected.end(), c.displays.begin(), c.displays.end());
        EXPECT_EQ(created(), expected);
        EXPECT_EQ(fakes.count("spawn_race_car"), 1u);
        EXPECT_EQ(car.callback(), address::fixed_car_first_step);
    }
}

// Placing happens in the first step alone. The wait step then only rebuilds the rotation matrix
// each frame, until bit 15 of the halfword at 0x8015FC30 releases the car to ai_car_step.
TEST_F(FixedCars, the_first_step_places_the_car_and_its_camera_once_and_the_car_waits_for_the_release) {
    // The set-up clears the flags but the first step must not, so a value that is not zero is
    // planted here.
    participant.flags().set(0x21);
    participant.previous_point().set(5);
    participant.wear_count().set(9);
    car.surface_and_hide_bits().set(0x7F);
    car.yaw().set(45.5f);
    step(address::fixed_car_first_step);
    EXPECT_EQ(participant.flags().get(), 0x21) << "kept";
    EXPECT_EQ(participant.line().get(), line);
    EXPECT_EQ(participant.point_count().get(), 8);
    EXPECT_EQ(participant.previous_point().get(), 0);
    EXPECT_EQ(participant.wear_count().get(), 1);
    // Bits 4 and 5 are cleared, bit 7 is set and the others stay: 0x7F becomes 0xCF.
    EXPECT_EQ(car.surface_and_hide_bits().get(), 0xCF);
    ASSERT_EQ(fakes.count("step_car"), 1u);
    // The mode word differs from the 0x10000004 that a car driven for the player passes to
    // step_car.
    EXPECT_EQ(fakes.calls_to("step_car")[0].a[1], 0x20000004u);
    EXPECT_EQ(record.body_yaw().get(), 45.5);
    EXPECT_EQ(fakes.calls_to("update_camera_position").at(0).a[0], record.address());
    EXPECT_EQ(car.callback(), address::fixed_car_wait_step);

    rdram.write_u16(0x8015FC30, 0);
    for (int frame = 1; frame <= 3; ++frame) {
        step(address::fixed_car_wait_step);
    }
    EXPECT_EQ(car.callback(), address::fixed_car_wait_step);
    EXPECT_EQ(fakes.count("build_car_rotation_matrix"), 3u);
    rdram.write_u16(0x8015FC30, 0x8000);
    step(address::fixed_car_wait_step);
    EXPECT_EQ(car.callback(), address::ai_car_step);
    // The matrix is also built in the frame of the release, so the count goes from 3 to 4 with no
    // gap before the car drives.
    EXPECT_EQ(fakes.count("build_car_rotation_matrix"), 4u);
}

}  // namespace
}  // namespace race_ai_test
