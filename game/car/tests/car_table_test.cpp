// The car table's lookup, and the car records' views against the offsets the rest of the game
// and the port's hooks use.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "car_harness.h"
#include "game/addresses.h"

namespace {

using car_test::CarTest;
using game::CarRecord;

using CarTable = CarTest;

// Runs the game's record lookup and compares the addresses it returns, then compares the addresses
// the nested views compute with fixed offsets. The lookup cases rest on records lying 0x3F0 bytes
// apart, so car 8 is at 0x80162E20 + 7 x 0x3F0 = 0x801649B0. The view cases take a car, one of its
// wheels and its body track record from the harness and measure fields from the start of the
// record that holds them.
TEST_F(CarTable, a_car_number_finds_its_record_and_any_other_number_the_first) {
    // The lookup has to be a pure read. The eight records are copied here and compared after the
    // calls, so a stray write shows even when the returned addresses are right.
    const std::vector<std::uint8_t> table_before = rdram.read_bytes(game::car_table_80162E20, 8 * CarRecord::size);
    const struct {
        std::uint32_t car_number;
        std::uint32_t record;
    } cases[] = {
        {1, 0x80162E20}, {2, 0x80163210}, {8, 0x801649B0}, {0, 0x80162E20}, {9, 0x80162E20}, {0x10001, 0x80162E20},
    };
    // Car numbers count from 1. Both 0 and 9 lie just outside the eight records and give the first
    // record, so a caller can't tell them from car 1 by the result.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.car_number);
        EXPECT_EQ(call(game::address::get_car_record, {c.car_number}), c.record);
    }
    EXPECT_EQ(rdram.read_bytes(game::car_table_80162E20, 8 * CarRecord::size), table_before);
}

// The axle views share one layout 0xA8 bytes apart: load is at 0x020 and 0x0C8, tyre life at 0x098
// and 0x140. The probe view serves wheels and body alike, with the body's fields 8 bytes earlier.
// Points take 24 bytes with z 16 bytes in, and the wheel positions follow four outline corners, so
// wheel 3 is point 7.
TEST_F(CarTable, the_nested_views_reach_the_car_level_offsets) {
    const CarRecord car = car_record(3);
    const auto wheels = this->wheels(car);
    const game::BodyTrackRecord body = body_track_record(car);
    const std::uint32_t wheel = wheels[2].address();
    const struct {
        const char* field;
        std::uint32_t address;
        std::uint32_t expected;
    } cases[] = {
        {"front load", car.front_axle().load().address(), car.address() + 0x020},
        {"front lateral grip left", car.front_axle().lateral_grip_left().address(), car.address() + 0x030},
        {"front tyre life", car.front_axle().tyre_life().address(), car.address() + 0x098},
        {"front base grip", car.front_axle().base_grip().address(), car.address() + 0x0A0},
        {"front grip coefficient", car.front_axle().grip_coefficient().address(), car.address() + 0x0A8},
        {"rear load", car.rear_axle().load().address(), car.address() + 0x0C8},
        {"rear lateral grip left", car.rear_axle().lateral_grip_left().address(), car.address() + 0x0D8},
        {"engine speed", car.engine_speed().address(), car.address() + 0x100},
        {"ground speed", car.ground_speed().address(), car.address() + 0x108},
        {"driven-wheel speed", car.driven_wheel_speed().address(), car.address() + 0x110},
        {"wheel acceleration", car.rear_axle().wheel_acceleration().address(), car.address() + 0x118},
        {"ground-speed step", car.rear_axle().ground_speed_step().address(), car.address() + 0x120},
        {"rear tyre life", car.rear_axle().tyre_life().address(), car.address() + 0x140},
        {"rear grip coefficient", car.rear_axle().grip_coefficient().address(), car.address() + 0x150},
        {"controls steering", car.controls().steering().address(), car.address() + 0x208},
        {"view request", car.controls().view_request().address(), car.address() + 0x212},
        {"outline corner 3 z", car.outline_corner(3).z().address(), car.address() + 0x2D8 + 3 * 24 + 16},
        {"wheel 3 position z", car.wheel_position(3).z().address(), car.address() + 0x2D8 + 7 * 24 + 16},
        {"body track record", car.body_track_record_address().address(), car.address() + CarRecord::size - 8},
        {"wheel surface word", wheels[2].probe().state().address(), wheel + 0x20},
        {"wheel wall angle", wheels[2].probe().wall_angle().address(), wheel + 0x24},
        {"wheel x", wheels[2].probe().x().address(), wheel + 0x40},
        {"wheel previous z", wheels[2].probe().contact_z().address(), wheel + 0x60},
        {"wheel height", wheels[2].height().address(), wheel + 0x58},
        {"wheel probe set", wheels[2].probe_set().address(), wheel + 0x68},
        {"body flags", body.probe().state().address(), body.address() + 0x18},
        {"body wall angle", body.probe().wall_angle().address(), body.address() + 0x1C},
        {"body single +0x20", body.probe().proximity_radius().address(), body.address() + 0x20},
        {"body x", body.probe().x().address(), body.address() + 0x38},
        {"body z", body.probe().z().address(), body.address() + 0x40},
        {"body search state", body.probe_set().address(), body.address() + 0x60},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.address, c.expected) << c.field;
    }
    // The rows above compare computed addresses. These two read the addresses stored in the car
    // record, which ties the harness's wheel and body records to this car.
    EXPECT_EQ(car.wheel_address(2).get(), wheel);
    EXPECT_EQ(car.body_track_record_address().get(), body.address());
}

}  // namespace
