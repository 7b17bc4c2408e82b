/*
 * Builds a small race in emulated memory, lets a test run a driving routine on it, and keeps a
 * list of what the routine called. The constructor plants the constants, then the course, the car
 * table and a neutral car 1, and puts recorders in place of four port hooks. A test then changes
 * what it needs with `follow_line`, `direction`, `hint` and `other_car`, runs `move` or `aim_at`,
 * and reads the car, the participant or `fakes.calls`. Fakes and hooks write to that one list, so
 * their order can be compared. The hooks find the fixture through a static pointer, so one fixture
 * can be live at a time.
 */
#pragma once

// The stage for tests of the computer drivers, on the car harness: car 1 as the current object
// with its participant record, the course record and a racing line built from points, other
// cars in the race's car table, a computing `atan2_degrees` (recorded), a recording `step_car`,
// recorders of the race update's port hooks, and the game's constants planted with values a
// test can follow by hand.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <numbers>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "car_harness.h"
#include "game/addresses.h"
#include "game/host_calls.h"
#include "game/race.h"

namespace race_ai_test {

using game::CarObject;
using game::CarRecord;
using game::LinePoint;
using game::RaceParticipant;

// These blocks must not overlap. The constructor writes the course record up to offset 0x19, so
// the hints can start at 0x100, and they have 0xFF00 bytes, one per point, before the racing line
// begins.
inline constexpr std::uint32_t course = 0x80300000;
inline constexpr std::uint32_t passing_hints = 0x80300100;
inline constexpr std::uint32_t line = 0x80310000;
inline constexpr std::uint16_t lap = 100;
inline constexpr std::uint16_t pit_entry = 5;

// The planted constants that the tests reckon with.
inline constexpr float realign_speed = 5.0f;
// The type tells the width in memory: the float constants are planted as 32-bit words, the double
// ones as 64-bit values.
inline constexpr float realign_deceleration = 0.5f;
inline constexpr double corner_numerator = 400.0;   // a turn of 1 degree per unit: a root of 20
inline constexpr double corner_factor = 2.0;
inline constexpr double brake_light_above = 10.0;
inline constexpr double snap_radius_squared = 1.0;
inline constexpr double object_speed_factor = 2.0;
inline constexpr double turn_numerator = 737280.0;  // a turn limit of 90 at speed 64
// Planted at two addresses, the ahead margin and the follow margin, so a change here moves both.
inline constexpr double ahead_margin = 350.0;
// Sets the ahead band alone; the follow bands have their own literal 4.0 in `plant_constants` and
// do not move with this.
inline constexpr double straight_band = 4.0;
inline constexpr double follow_brake_factor = 0.5;
inline constexpr double straight_detour_distance = 3.0;
// The three boosts have no exact binary form, so an expected value should be reckoned from these
// floats; the double 0.3 is not equal to 0.3f.
inline constexpr float straight_detour_boost = 0.3f;
inline constexpr float wide_pass_boost = 0.2f;
inline constexpr float close_pass_boost = 0.1f;
inline constexpr double band_factor = 2.0;
inline constexpr double overspeed_deceleration = 0.25;
inline constexpr double light_contact_loss = 1.5;
inline constexpr double stun_limit = 5000.0;
inline constexpr double heavy_contact_stun = 1000.5;
inline constexpr double heavy_contact_factor = 0.5;
inline constexpr double stun_clear_speed = 5.0;
inline constexpr double display_speed_factor = 0.25;

class AiDriving : public car_test::CarTest {
protected:
    AiDriving() {
        fakes.bind(game::address::atan2_degrees, "atan2_degrees",
                   [](std::uint8_t*, vantor::RegisterContext* registers) {
                       double degrees = std::atan2(registers->f12.d, registers->f14.d) * 180.0 / std::numbers::pi;
                       // `std::atan2` gives -180 to 180, and the fake answers from 0 up to a full
                       // turn: arguments of -1 and 0 give -90, returned as 270.
                       if (degrees < 0.0) {
                           degrees += 360.0;
                       }
                       registers->f0.fl = static_cast<float>(degrees);
                   });
        // Bound without a computation, so a call leaves a record but changes nothing on the car.
        fakes.bind(game::address::step_car, "step_car");
        plant_constants();

        rdram.write_u32(0x80162754, course);
        rdram.write_u32(course + 0x04, passing_hints);
        rdram.write_u16(course + 0x16, lap);
        rdram.write_u16(course + 0x18, pit_entry);
        rdram.write_u16(0x800E884C, 1);  // game mode
        rdram.write_u16(0x8015FC3C, 0);
        rdram.write_u16(0x8015FD62, 0);
        rdram.write_u16(0x8008E826, 10);  // the followed car's progress index: car 1's
        // Memory that nothing has written holds a poison pattern, so the eight slots need a zero
        // before they can count as empty. Car 1 then takes slot 0.
        for (std::uint32_t i = 0; i < 8; ++i) {
            rdram.write_u32(0x801608E0 + 4 * i, 0);
        }
        rdram.write_u32(0x801608E0, car.address());

        car.position().x().set(0.0);
        car.position().z().set(0.0);
        car.yaw().set(0.0f);
        // This 10 has to agree with the followed car's progress index above and with the course
        // direction set for index 10 below. With yaw and direction both 0, the car starts with no
        // heading error.
        car.track_position().set(10);
        car.surface_and_hide_bits().set(0);
        car.state().set(0);
        direction(10, 0.0f);
        participant.flags().set(0);
        participant.passing_flags().set(0);
        participant.ai_mode().set(game::ai_mode::free);
        participant.previous_point().set(0);
        participant.current_point().set(0);
        participant.passing_boost().set(0.0f);
        participant.stun_timer().set(0);

        // Must be set before a hook can run, since the lambdas capture nothing and reach the
        // fixture through this pointer.
        recording_ = this;
        // Works on a copy and writes it back whole, so hooks that are not replaced here keep their
        // present functions.
        game::HostCalls hooks = game::host_calls();
        hooks.begin_car_update = [] { recording_->hook_called("begin_car_update", {}); };
        hooks.update_ai_heading = [](std::uint8_t*) { recording_->hook_called("update_ai_heading", {}); };
        hooks.car_update_draw_flags = [](std::uint8_t*) { recording_->hook_called("car_update_draw_flags", {}); };
        // The call is recorded before the test's own function runs, so anything that function
        // records comes after it in the list. A test can use that function to change state in the
        // middle of a move.
        hooks.reduce_ai_speed = [](std::uint8_t*, std::uint32_t record) {
            recording_->hook_called("reduce_ai_speed", {record});
            if (recording_->on_reduce_ai_speed) {
                recording_->on_reduce_ai_speed();
            }
        };
        game::host_calls() = hooks;
    }
    ~AiDriving() override { recording_ = nullptr; }

    // The racing line that the participant follows, from (x, z) pairs.
    void follow_line(std::initializer_list<std::pair<double, double>> points) {
        // Writes the points one after another from `line`, `LinePoint::size` bytes apart. The
        // participant's previous and current point are left as they are, so a test that starts
        // elsewhere than at point 0 sets them itself.
        std::uint32_t i = 0;
        for (const auto& [x, z] : points) {
            const LinePoint point{rdram.base(), line + LinePoint::size * i++};
            point.x().set(x);
            point.z().set(z);
        }
        participant.line().set(line);
        participant.point_count().set(static_cast<std::uint16_t>(points.size()));
    }
    // One float per progress index: index 10 lies at 0x80162268 + 40 = 0x80162290. Indexes must
    // stay below 294, because entry 294 would fall on 0x80162700, where the corner-speed factor is
    // planted.
    void direction(std::uint16_t progress_index, float degrees) {
        rdram.write_f32(0x80162268 + 4 * progress_index, degrees);
    }
    // The signed hint is stored as its two's complement byte, so -1 becomes 0xFF.
    void hint(std::uint32_t point, std::int8_t value) {
        rdram.write_u8(passing_hints + point, static_cast<std::uint8_t>(value));
    }

    // Another car of the race: its object in the car table, at a place and progress index, with
    // the speed its car record shows the others.
    CarObject other_car(std::uint16_t car_number, double x, double z, std::uint16_t progress, double speed) {
        const CarObject other = car_object(car_number);
        // Makes car 1 the current object again, whatever creating the other car left there, so the
        // next routine runs for car 1.
        game::current_object_u32_800DB5D0.set(rdram.base(), car.address());
        other.position().x().set(x);
        other.position().z().set(z);
        other.track_position().set(progress);
        car_record(car_number).distance_per_frame().set(speed);
        // Car numbers start at 1 and slots at 0: car 2 goes to 0x801608E4 and car 8 to 0x801608FC,
        // the last slot the constructor cleared. Number 1 would replace car 1, and 0 would write
        // in front of the table.
        rdram.write_u32(0x801608E0 + 4 * (car_number - 1u), other.address());
        return other;
    }

    // The raw result is unsigned; the cast lets a test compare it with negative values.
    std::int32_t move() { return static_cast<std::int32_t>(call(move_ai_car_along_line, {participant.address()})); }
    void aim_at(std::uint32_t point) { call(update_ai_line_target, {participant.address(), point}); }

    // The names of the recorded calls among `names`, in order.
    std::vector<std::string> calls_among(const std::set<std::string>& names) const {
        // The set is just a filter: the result follows the order of the calls, and a name called
        // twice appears twice.
        std::vector<std::string> out;
        for (const testsupport::RecordedCall& recorded : fakes.calls) {
            if (names.contains(recorded.name)) {
                out.push_back(recorded.name);
            }
        }
        return out;
    }

    // These handles are initialised before the constructor body runs, which is why the body can
    // already use `car` and `participant`.
    const CarObject car = car_object(1);
    const CarRecord record = car_record(1);
    const RaceParticipant participant{rdram.base(), 0x80162758};
    // Empty unless a test assigns it, and the hook checks for that before calling.
    std::function<void()> on_reduce_ai_speed;

private:
    void plant_constants() {
        // Factors and denominators of 1.0 drop out of a product or quotient, which keeps the
        // results easy to reckon by hand. The values that tests compare with come from the named
        // constants at the top.
        plant({// The heading error against the course, and realign mode.
               {game::realign_negative_wrap_f64_800AAFF8, 360.0},
               {game::realign_wrap_above_f64_800AB000, 180.0},
               {game::realign_wrap_f64_800AB008, 360.0},
               {game::realigned_below_f64_800AB010, 10.0},
               {game::realigned_above_f64_800AB018, -10.0},
               {game::course_error_low_f64_800AB020, -180.0},
               {game::course_error_low_wrap_f64_800AB028, 360.0},
               {game::course_error_high_f64_800AB030, 180.0},
               {game::course_error_high_wrap_f64_800AB038, 360.0},
               {game::realign_above_f64_800AB048, 60.0},
               {game::realign_below_f64_800AB050, -60.0},
               // Steering, turn limit and corner plan.
               {game::steering_wrap_f64_800AB060, 360.0},
               {game::steering_high_f64_800AB068, 180.0},
               {game::steering_low_f64_800AB070, -180.0},
               {game::turn_speed_scale_f64_800AB078, 1.0},
               {game::turn_denominator_1_f64_800AB080, 1.0},
               {game::turn_denominator_2_f64_800AB088, 1.0},
               {game::turn_numerator_1_f64_800AB090, turn_numerator},
               {game::turn_numerator_2_f64_800AB098, 1.0},
               {game::corner_turn_wrap_f64_800AB0B0, 360.0},
               {game::corner_turn_high_f64_800AB0B8, 180.0},
               {game::corner_turn_low_f64_800AB0C0, -180.0},
               {game::corner_speed_numerator_f64_800AB0C8, corner_numerator},
               {game::corner_speed_factor_f64_800AB0D0, corner_factor},
               {game::brake_light_deceleration_f64_800AB0D8, brake_light_above},
               // The move.
               {game::heading_negative_wrap_f64_800AB0E8, 360.0},
               {game::heading_wrap_f64_800AB0F0, 360.0},
               {game::move_sine_radians_f64_800AB0F8, car_test::pi},
               {game::move_cosine_radians_f64_800AB100, car_test::pi},
               {game::snap_radius_squared_f64_800AB108, snap_radius_squared},
               {game::object_speed_factor_f64_800AB128, object_speed_factor},
               // Traffic.
               {game::ahead_distance_margin_f64_800AAEB0, ahead_margin},
               {game::closing_time_limit_f64_800AAEB8, 10.0},
               {game::ahead_bearing_max_f64_800AAF00, 90.0},
               {game::ahead_bearing_min_f64_800AAF08, -90.0},
               {game::ahead_sine_radians_f64_800AAF10, car_test::pi},
               {game::straight_ahead_band_f64_800AAF28, straight_band},
               {game::follow_distance_margin_f64_800AAF30, ahead_margin},
               {game::follow_bearing_max_f64_800AAF78, 90.0},
               {game::follow_bearing_min_f64_800AAF80, -90.0},
               {game::follow_sine_radians_f64_800AAF88, car_test::pi},
               {game::follow_band_up_inner_f64_800AAF90, 4.0},
               {game::follow_band_up_outer_f64_800AAF98, 400.0},
               {game::follow_band_down_inner_f64_800AAFA0, 4.0},
               {game::follow_band_down_outer_f64_800AAFA8, 400.0},
               {game::follow_band_straight_f64_800AAFB0, 4.0},
               {game::wide_pass_angle_f64_800AAFC0, 90.0},
               {game::straight_detour_radians_f64_800AAFD0, car_test::pi},
               {game::straight_detour_distance_f64_800AAFD8, straight_detour_distance},
               {game::passing_point_radians_f64_800AAFE8, car_test::pi},
               {game::second_detour_radians_f64_800AAFF0, car_test::pi},
               {game::follow_brake_factor_f64_800AB0E0, follow_brake_factor},
               // Speed control.
               {game::band_acceleration_factor_f64_800AB130, band_factor},
               {game::band_cosine_radians_f64_800AB138, car_test::pi},
               {game::overspeed_deceleration_f64_800AB140, overspeed_deceleration},
               {game::light_contact_loss_f64_800AB148, light_contact_loss},
               {game::stun_limit_f64_800AB150, stun_limit},
               {game::heavy_contact_stun_f64_800AB158, heavy_contact_stun},
               {game::heavy_contact_speed_factor_f64_800AB160, heavy_contact_factor},
               {game::stun_clear_speed_f64_800AB168, stun_clear_speed},
               {game::display_speed_factor_f64_800AB170, display_speed_factor}});
        // Four runs of four doubles get 180, 360, -180 and 360, a limit and a full turn for either
        // side. A run is 32 bytes long, so the one at 0x800AAEC0 ends just where the one at
        // 0x800AAEE0 starts.
        for (const std::uint32_t wrap : {0x800AAEC0u, 0x800AAEE0u, 0x800AAF38u, 0x800AAF58u}) {
            rdram.write_f64(wrap, 180.0);
            rdram.write_f64(wrap + 8, 360.0);
            rdram.write_f64(wrap + 16, -180.0);
            rdram.write_f64(wrap + 24, 360.0);
        }
        // These are single floats and have to be written at that width: a double at 0x800AB058
        // would run over the deceleration at 0x800AB05C.
        rdram.write_f32(0x800AB058, realign_speed);
        rdram.write_f32(0x800AB05C, realign_deceleration);
        rdram.write_f32(0x800AAFB8, close_pass_boost);
        rdram.write_f32(0x800AAFC8, wide_pass_boost);
        rdram.write_f32(0x800AAFE0, straight_detour_boost);
        rdram.write_f32(0x80162700, 1.0f);  // the course's corner-speed factor
    }

    // Appends to the same list as the bound fakes. Arguments that are not given are zero, so
    // `{record}` is stored as the record's address followed by three zeros.
    void hook_called(std::string name, std::array<std::uint32_t, 4> args) {
        fakes.calls.push_back({std::move(name), args, {}, {}, {}});
    }

    // Static because the hooks have no fixture of their own to refer to; the destructor sets it
    // back to null.
    static inline AiDriving* recording_ = nullptr;
};

}  // namespace race_ai_test
