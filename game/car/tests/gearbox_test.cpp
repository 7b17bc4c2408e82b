// The gearbox on the car harness, with conversions a test follows by hand (a road speed is a
// tenth of its engine speed in every gear): the manual gearbox's edges, the shifts up and down,
// the clutch step out of neutral, the automatic gearbox's direction change and shift decision,
// and the port's two hooks around it.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "drivetrain_fixture.h"
#include "game/addresses.h"

namespace {

namespace address = game::address;
namespace state = game::car_state;

// Starts every test from the same car: manual gearbox, wheels and ground both at 50, engine and
// free engine speed both at 500. With wheels and ground equal, no wheel spin takes engine speed
// off unless a test sets it up.
class Gearbox : public car_test::Drivetrain {
protected:
    Gearbox() {
        // The argument arrives in f12 and the result leaves in f0, as the game's code expects. The
        // gear argument is ignored, so 5000 rpm gives 500 in first and in sixth alike.
        fakes.bind(address::rpm_to_speed, "rpm_to_speed",
                   [](std::uint8_t*, vantor::RegisterContext* ctx) { ctx->f0.d = ctx->f12.d / 10.0; });
        fakes.bind(address::speed_to_rpm, "speed_to_rpm",
                   [](std::uint8_t*, vantor::RegisterContext* ctx) { ctx->f0.d = ctx->f12.d * 10.0; });
        // The manual and automatic launch limits and losses differ in each pair, so the resulting
        // engine speed tells which set a shift used: 500 comes off in the manual band, 400 in the
        // automatic one.
        plant({
            {game::launch_upper_f64_800AB7D8, 5000.0},
            {game::launch_lower_f64_800AB7E0, 2000.0},
            {game::launch_band_loss_f64_800AB7E8, 500.0},
            {game::launch_high_loss_f64_800AB7F0, 1500.0},
            {game::launch_low_loss_f64_800AB7F8, 800.0},
            {game::upshift_rpm_floor_f64_800AB800, 1000.0},
            {game::upshift_rpm_loss_f64_800AB808, 700.0},
            {game::auto_launch_upper_f64_800AB7B0, 6000.0},
            {game::auto_launch_lower_f64_800AB7B8, 3000.0},
            {game::auto_launch_band_loss_f64_800AB7C0, 400.0},
            {game::auto_launch_high_loss_f64_800AB7C8, 1200.0},
            {game::auto_launch_low_loss_f64_800AB7D0, 900.0},
        });
        spec.gearbox().set(1);
        car.throttle().set(0.8);
        car.road_speed().set(0.0);
        car.ground_speed().set(50.0);
        car.driven_wheel_speed().set(50.0);
        car.engine_speed().set(500.0);
        car.free_engine_speed().set(500.0);
        // Both the request and the remembered one start at 0, so the first non-zero request a test
        // makes counts as a fresh press.
        car.controls().shift_request().set(0);
        car.last_shift_request().set(0);
    }

    void shift_points(float up, float down) {
        rdram.write_f32(game::upshift_points_f32_80093158[model_index].address, up);
        rdram.write_f32(game::downshift_points_f32_8009315C[model_index].address, down);
    }
    // Only the gear is set anew. Throttle, speeds and state bits carry over from one call to the
    // next, so a test that loops must reset whatever an earlier shift changed.
    std::int16_t after(std::uint32_t function, std::int16_t gear) {
        car.gear().set(gear);
        call(function, {car.address()});
        return car.gear().get();
    }
    // Leaves the remembered request for the game to update, so successive calls behave like
    // successive frames of a held or released lever.
    void run_with_request(std::int16_t request) {
        car.controls().shift_request().set(request);
        call(address::run_gearbox, {car.address()});
    }
};

// First is 2 here, so the first up request gives 3 and the two held frames change nothing. After
// the release at 0 the next press gives 4. Going straight from 256 to -256 needs no release: it
// shifts down to 3 at once.
TEST_F(Gearbox, a_held_manual_request_shifts_once_and_shifts_again_after_a_release) {
    car.gear().set(game::gear::first);
    std::vector<std::int16_t> gears;
    for (const std::int16_t request : {256, 256, 256, 0, 256, -256, -256, 0, -256}) {
        run_with_request(request);
        gears.push_back(car.gear().get());
        // The request is remembered on held and released frames too. Without the stored 0, the
        // press after a release would look like one still held.
        EXPECT_EQ(car.last_shift_request().get(), request);
    }
    EXPECT_EQ(gears, (std::vector<std::int16_t>{3, 3, 3, 3, 4, 3, 3, 3, 2}));
    EXPECT_EQ(fakes.count("apply_auto_gearbox"), 0u);
    EXPECT_EQ(fakes.count("log_gear_shift"), 0u);
}

TEST_F(Gearbox, neutral_and_reverse_are_reached_and_left_only_as_the_rules_allow) {
    const struct {
        const char* what;
        std::uint32_t function;
        std::int16_t from;
        double road_speed;
        std::int16_t to;
    } cases[] = {
        {"down from first", address::shift_gear, game::gear::first, 20.0, game::gear::neutral},
        {"down from neutral at standstill", address::shift_gear, game::gear::neutral, -1.0, game::gear::reverse},
        {"down from neutral while moving", address::shift_gear, game::gear::neutral, 1.5, game::gear::neutral},
        {"down from reverse", address::shift_gear, game::gear::reverse, 0.0, game::gear::reverse},
        {"up from reverse at standstill", address::upshift_gear, game::gear::reverse, 1.0, game::gear::neutral},
        {"up from reverse while moving", address::upshift_gear, game::gear::reverse, -2.0, game::gear::reverse},
        {"up from sixth", address::upshift_gear, game::gear::sixth, 0.0, game::gear::sixth},
    };
    for (const auto& c : cases) {
        car.road_speed().set(c.road_speed);
        EXPECT_EQ(after(c.function, c.from), c.to) << c.what;
        // The halved throttle belongs to shifts between forward gears, so 0.8 has to survive all
        // these rows. It is never reset, so a change in one row would also show in the rows after
        // it.
        EXPECT_EQ(car.throttle().get(), 0.8) << c.what;
    }
}

TEST_F(Gearbox, a_down_shift_between_forward_gears_halves_the_throttle_and_keeps_the_engine_speed) {
    // 10.1 has no exact binary form, so its single and double precision values differ and the
    // check on f12 below can tell that the speed was narrowed. A value such as 10.0 would pass
    // either way.
    car.driven_wheel_speed().set(10.1);
    EXPECT_EQ(after(address::shift_gear, 5), 4);
    EXPECT_EQ(car.throttle().get(), 0.4);
    // The wheels' 10.1 would convert to about 101 rpm, so an engine speed still at 500 shows that
    // the converted value was not stored.
    EXPECT_EQ(car.engine_speed().get(), 500.0);
    // The game's own conversion of the wheels' single-precision speed, of which it keeps nothing.
    ASSERT_EQ(fakes.count("speed_to_rpm"), 1u);
    const testsupport::RecordedCall unused = fakes.calls_to("speed_to_rpm").front();
    EXPECT_EQ(unused.f12.d, static_cast<double>(10.1f));
    // The conversion is asked for with the gear being entered, 4, not the 5 being left.
    EXPECT_EQ(unused.a[2], 4u);
    EXPECT_EQ(unused.a[3], engine);
}

// The first shift has a gap of 100 - 39.5 = 60.5 and loses engine speed. The second has exactly
// 60, which is not enough, and only changes gear.
TEST_F(Gearbox, an_up_shift_with_the_wheels_more_than_60_off_the_ground_takes_engine_speed_off) {
    car.driven_wheel_speed().set(100.0);
    car.ground_speed().set(39.5);
    car.free_engine_speed().set(1500.0);
    EXPECT_EQ(after(address::upshift_gear, 3), 4);
    EXPECT_EQ(car.throttle().get(), 0.4);
    // 1500 - 700 is raised to the floor of 1000.
    EXPECT_EQ(car.free_engine_speed().get(), 1000.0);
    EXPECT_EQ(car.driven_wheel_speed().get(), 100.0);
    EXPECT_EQ(car.engine_speed().get(), 1000.0);
    EXPECT_EQ(fakes.calls_to("rpm_to_speed").front().a[2], 4u);

    // Dropping the recorded calls makes the last count cover the second shift alone. The engine
    // speed goes back to 500 because the free engine speed could not show a loss: 1000 - 700 would
    // be raised to 1000 again.
    fakes.calls.clear();
    car.ground_speed().set(40.0);
    car.engine_speed().set(500.0);
    EXPECT_EQ(after(address::upshift_gear, 3), 4);
    EXPECT_EQ(car.free_engine_speed().get(), 1000.0);
    EXPECT_EQ(car.engine_speed().get(), 500.0);
    EXPECT_EQ(fakes.count("rpm_to_speed"), 0u);
}

// Inside the band 3000 - 500 leaves 2500, and the ground speed follows at 250. Outside it only the
// wheels and engine follow: 6000 - 1500 gives 4500, and 1000 - 800 gives 200. The lower end, 2000,
// counts as inside, and so does an engine speed equal to the free one.
TEST_F(Gearbox, the_clutch_step_out_of_neutral_takes_engine_speed_off_by_the_free_engine_speeds_band) {
    const struct {
        const char* what;
        double free_speed, engine_speed;
        double free_after, ground_after;
    } cases[] = {
        {"inside the band", 3000.0, 2500.0, 2500.0, 250.0},       {"at the band's ends", 2000.0, 2000.0, 1500.0, 150.0},
        {"above the band", 6000.0, 2500.0, 4500.0, 7.0},          {"below the band", 1000.0, 2500.0, 200.0, 7.0},
        {"below the band, raised to 0", 500.0, 2500.0, 0.0, 7.0},
    };
    for (const auto& c : cases) {
        // Each launch overwrites these speeds, so they are set for every row. A ground speed of 7
        // is a tenth of none of the resulting engine speeds, so finding it again proves it was
        // left alone.
        car.free_engine_speed().set(c.free_speed);
        car.engine_speed().set(c.engine_speed);
        car.ground_speed().set(7.0);
        EXPECT_EQ(after(address::upshift_gear, game::gear::neutral), game::gear::first) << c.what;
        EXPECT_EQ(car.free_engine_speed().get(), c.free_after) << c.what;
        EXPECT_EQ(car.driven_wheel_speed().get(), c.free_after / 10.0) << c.what;
        EXPECT_EQ(car.engine_speed().get(), c.free_after) << c.what;
        EXPECT_EQ(car.ground_speed().get(), c.ground_after) << c.what;
    }
}

// Within the band the loss applies only if the engine turns no faster than the free engine speed.
// Here 3500 is above 3000, so the gear engages and nothing else moves. Below the band the same
// relation does not stop the loss, as the 1000 against 2500 row of the previous test shows.
TEST_F(Gearbox, a_launch_in_the_band_below_the_engine_speed_engages_first_gear_and_changes_no_engine_value) {
    car.free_engine_speed().set(3000.0);
    car.engine_speed().set(3500.0);
    EXPECT_EQ(after(address::upshift_gear, game::gear::neutral), game::gear::first);
    EXPECT_EQ(car.free_engine_speed().get(), 3000.0);
    EXPECT_EQ(car.engine_speed().get(), 3500.0);
    EXPECT_EQ(car.driven_wheel_speed().get(), 50.0);
    EXPECT_EQ(car.ground_speed().get(), 50.0);
    EXPECT_EQ(car.throttle().get(), 0.8);
}

// Runs after the base constructor and replaces its manual setting. The shift points are put out of
// reach, up at 1e9 and down at 0, and both pedals are released, so only the direction logic acts
// until a test changes them.
class AutomaticGearbox : public Gearbox {
protected:
    AutomaticGearbox() {
        car.specification().gearbox().set(0);
        shift_points(1.0e9f, 0.0f);
        car.controls().accelerator().set(0);
        car.controls().brake().set(0);
    }
    // Calls the automatic gearbox directly, without the gearbox step and its hooks. Repeating a
    // request therefore makes two separate checks, and a held request is not filtered out.
    void check(std::int16_t request) {
        car.controls().shift_request().set(request);
        call(address::run_auto_gearbox, {car.address()});
    }
};

// A change of direction takes two checks: the first sets the armed bit beside the direction bit,
// the second obeys the request and leaves the new direction alone in the state. A ground speed of
// -0.5 still counts as standing.
TEST_F(AutomaticGearbox, a_car_standing_in_drive_arms_on_one_check_and_takes_reverse_on_the_next) {
    car.gear().set(game::gear::first);
    car.ground_speed().set(-0.5);
    object.state().set(state::automatic_forward);
    check(-256);
    EXPECT_EQ(car.gear().get(), game::gear::first);
    EXPECT_EQ(object.state().get(), state::automatic_forward | state::automatic_armed);
    check(-256);
    EXPECT_EQ(car.gear().get(), game::gear::reverse);
    EXPECT_EQ(object.state().get(), state::automatic_backward);
    // Armed backward, an up request takes drive.
    check(0);
    // Arming needs no request, only a standing car, so a check with 0 is enough here.
    EXPECT_EQ(object.state().get(), state::automatic_backward | state::automatic_armed);
    check(256);
    EXPECT_EQ(car.gear().get(), game::gear::first);
    EXPECT_EQ(object.state().get(), state::automatic_forward);
}

TEST_F(AutomaticGearbox, a_moving_car_never_arms_and_an_armed_check_without_a_request_disarms) {
    car.gear().set(game::gear::first);
    car.ground_speed().set(1.5);
    object.state().set(state::automatic_forward);
    check(-256);
    check(-256);
    EXPECT_EQ(car.gear().get(), game::gear::first);
    EXPECT_EQ(object.state().get(), state::automatic_forward);
    // Once standing, the first check with 0 arms and the second finds no request and disarms, so
    // the state ends where it began.
    car.ground_speed().set(0.0);
    check(0);
    check(0);
    EXPECT_EQ(object.state().get(), state::automatic_forward);
}

TEST_F(AutomaticGearbox, the_shift_points_shift_up_only_in_drive_and_down_only_under_a_pedal) {
    // The engine speed of 500 is above the up point and below the down point, so both shifts are
    // due at once. Driving backward bars the up shift, and released pedals bar the down shift, so
    // the gear stays at 4.
    shift_points(400.0f, 600.0f);
    object.state().set(state::automatic_backward);
    // At 5 the car counts as moving, which keeps the arming of a direction change out of this
    // test.
    car.ground_speed().set(5.0);
    EXPECT_EQ(after(address::run_auto_gearbox, 4), 4);
    object.state().set(state::automatic_forward);
    EXPECT_EQ(after(address::run_auto_gearbox, 4), 5);

    // With the up point out of reach only the down shift is left. Brake and accelerator are then
    // pressed one at a time to show that either is enough.
    shift_points(1.0e9f, 600.0f);
    EXPECT_EQ(after(address::run_auto_gearbox, 4), 4);  // coasting
    car.controls().brake().set(256);
    EXPECT_EQ(after(address::run_auto_gearbox, 4), 3);
    car.controls().brake().set(0);
    car.controls().accelerator().set(256);
    EXPECT_EQ(after(address::run_auto_gearbox, 3), 2);
    EXPECT_EQ(after(address::run_auto_gearbox, 2), 2);  // not below first
}

// 7000 is above the automatic band's 6000, so 1200 comes off and 5800 remains; the manual loss
// would leave 5500. Drive is taken without any shift request.
TEST_F(AutomaticGearbox, out_of_neutral_the_automatic_gearbox_takes_drive_with_its_own_clutch_step) {
    car.free_engine_speed().set(7000.0);
    object.state().set(0);
    EXPECT_EQ(after(address::run_auto_gearbox, game::gear::neutral), game::gear::first);
    EXPECT_EQ(object.state().get(), state::automatic_forward);
    EXPECT_EQ(car.free_engine_speed().get(), 5800.0);
    EXPECT_EQ(car.engine_speed().get(), 5800.0);
    EXPECT_EQ(car.ground_speed().get(), 50.0);

    // Inside the band the wheels take the ground speed, whatever the engine speed.
    car.free_engine_speed().set(4000.0);
    // An engine at 9000 against a free speed of 4000 would block the manual band's loss. Here the
    // 400 still comes off, leaving 3600 and a ground speed of 360.
    car.engine_speed().set(9000.0);
    EXPECT_EQ(after(address::run_auto_gearbox, game::gear::neutral), game::gear::first);
    EXPECT_EQ(car.free_engine_speed().get(), 3600.0);
    EXPECT_EQ(car.ground_speed().get(), 360.0);
}

TEST_F(AutomaticGearbox, the_gearbox_step_runs_the_automatic_gearbox_between_the_ports_two_hooks) {
    // The port's shift points, written before the shift logic reads them, shift the car up.
    hook_actions["apply_auto_gearbox"] = [this](const testsupport::RecordedCall&) { shift_points(100.0f, 0.0f); };
    // The hook copies the gear at the moment it is called. Reading 3 rather than 2 proves that the
    // log comes after the shift.
    std::int16_t gear_logged = 0;
    hook_actions["log_gear_shift"] = [&](const testsupport::RecordedCall&) { gear_logged = car.gear().get(); };
    car.gear().set(game::gear::first);
    object.state().set(state::automatic_forward);
    call(address::run_gearbox, {car.address()});
    EXPECT_EQ(car.gear().get(), 3);
    EXPECT_EQ(gear_logged, 3);
    std::vector<std::string> order;
    for (const testsupport::RecordedCall& call : fakes.calls) {
        // The speed conversions are recorded in the same list and are left out, so that only the
        // order of the two hooks is compared.
        if (call.name != "rpm_to_speed" && call.name != "speed_to_rpm") {
            order.push_back(call.name);
        }
    }
    EXPECT_EQ(order, (std::vector<std::string>{"apply_auto_gearbox", "log_gear_shift"}));
    EXPECT_EQ(fakes.calls_to("apply_auto_gearbox").front().a[0], car.address());
}

}  // namespace
