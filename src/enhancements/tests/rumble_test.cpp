/*
 * Checks how wheel slip becomes motor pulses on a player's pad, and how those pulses share the
 * motor with the game's own requests. The fixture puts one car on port 1; a frame is
 * apply_slip_rumble followed by rumble_timeout, and whatever reaches the motor is gathered by
 * record_motor. frames() empties that record first, so a test has to look at earlier sends before
 * calling it. The slip arithmetic and the boot probe are checked by their return values.
 */
#include "enhancements/rumble.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "enhancements/pedals.h"
#include "fixed_options.h"
#include "log_capture.h"
#include "testsupport/rdram.h"

namespace {

using vantor::GameOption;

constexpr std::uint32_t car = 0x80162E20;
constexpr std::uint32_t pak_entries = 0x8019A2E0;

// Global because record_motor carries no state of its own. It outlives a single test, so the
// fixture's constructor empties it.
std::vector<std::pair<std::size_t, bool>> motor;
void record_motor(std::size_t port, bool on) { motor.emplace_back(port, on); }

// Google Test does not let TEST and TEST_F share a suite name, so this one can't belong to the
// Rumble suite.
TEST(SlipRumble, pulses_grow_with_the_slip_level_to_three_of_six_vis) {
    const std::pair<double, std::uint32_t> cases[] = {{0.0, 0}, {0.08, 0}, {0.09, 1}, {0.5, 2}, {0.8, 3}, {1.0, 3}};
    for (const auto& [level, pulses] : cases) {
        EXPECT_EQ(vantor::Rumble::pulses(level), pulses) << level;
    }
    EXPECT_DOUBLE_EQ(vantor::Rumble::slip_level(0.4, 0.0, 0.0, false), 1.0);
    EXPECT_DOUBLE_EQ(vantor::Rumble::slip_level(0.4, 0.0, 0.0, true), 0.0) << "no spin in neutral";
    EXPECT_DOUBLE_EQ(vantor::Rumble::slip_level(0.0, 17.0, -20.0, false), 0.25);
}

class Rumble : public testsupport::RdramTest {
protected:
    Rumble() {
        motor.clear();
        pedals.entry(1) = {car, 1.0f, 1.0f, true};
        rdram.write_u8(pak_entries + 24, 0x10);  // port 1: a rumble pak, idle
        // 13 % wheel spin: level 0.23, one pulse in six VIs.
        rdram.write_f64(car + 0x100, 5000.0);
        rdram.write_f64(car + 0x168, 5650.0);
        rdram.write_u16(car + 0x178, 3);
    }
    // `frames` car updates, a VI after each; the motor states sent.
    std::vector<std::pair<std::size_t, bool>> frames(int count) {
        motor.clear();
        for (int i = 0; i < count; ++i) {
            rumble.apply_slip_rumble(rdram.base(), car);
            rumble.rumble_timeout();
        }
        return motor;
    }

    FixedOptions options;
    vantor::PedalTable pedals;
    LogCapture log;
    // Declared last because members are built in declaration order, and this one is given the
    // options, pedals and log.
    vantor::Rumble rumble{{.rumble_log = true}, options, pedals, record_motor, {log.file(), log.file()}};
};

TEST_F(Rumble, a_spinning_players_pad_pulses_once_in_six_vis) {
    using Sent = std::vector<std::pair<std::size_t, bool>>;
    EXPECT_EQ(frames(12), (Sent{{1, true}, {1, false}, {1, true}, {1, false}}));
    const std::string first_two = "[rumble] slip port 1 0.23 on\n[rumble] slip port 1 0.23 off\n";
    EXPECT_EQ(log.take().substr(0, first_two.size()), first_two);
}

TEST_F(Rumble, a_game_request_keeps_the_motor_on_through_the_pulses_and_the_pulses_go_on_after_it) {
    rumble.set_rumble(1, true);
    using Sent = std::vector<std::pair<std::size_t, bool>>;
    EXPECT_EQ(motor, (Sent{{1, true}}));
    // The request already holds the motor on, so neither the start nor the end of a pulse sends
    // anything.
    EXPECT_TRUE(frames(12).empty());
    // Twelve frames are two full cycles of six, so the release falls between pulses and the motor
    // goes off at once.
    rumble.set_rumble(1, false);
    EXPECT_EQ(motor, (Sent{{1, false}}));
    EXPECT_EQ(frames(6), (Sent{{1, true}, {1, false}}));
}

TEST_F(Rumble, a_car_no_longer_updated_stops_after_seven_vis_and_a_replay_or_the_option_gives_no_slip) {
    rdram.write_f64(car + 0x168, 8000.0);  // full slip: 3 pulses of 6
    rumble.apply_slip_rumble(rdram.base(), car);
    // Drops whatever the update itself sent, so that the checks below see only what the VIs send.
    motor.clear();
    for (int vi = 0; vi < 6; ++vi) {
        rumble.rumble_timeout();
    }
    EXPECT_TRUE(motor.empty());
    rumble.rumble_timeout();
    EXPECT_EQ(motor, (std::vector<std::pair<std::size_t, bool>>{{1, false}}));

    pedals.entry(1).live = false;
    EXPECT_TRUE(frames(6).empty());
    pedals.entry(1).live = true;
    options.set(GameOption::slip_rumble, 0);
    EXPECT_TRUE(frames(6).empty());
    rdram.write_u8(pak_entries + 24, 0x11);  // the game's own pattern runs
    options.set(GameOption::slip_rumble, 1);
    EXPECT_TRUE(frames(6).empty());
}

TEST_F(Rumble, ports_of_4_and_more_go_straight_to_the_motor) {
    rumble.set_rumble(4, true);
    // The repeated request is sent again, whereas port 1 sends nothing while its motor is already
    // on.
    rumble.set_rumble(4, true);
    EXPECT_EQ(motor, (std::vector<std::pair<std::size_t, bool>>{{4, true}, {4, true}}));
}

TEST_F(Rumble, the_boot_probe_sets_up_rumble_on_any_accessory_but_a_working_controller_pak) {
    // Probe results 10 and 1 are turned into 11, while 0 is returned as it came.
    EXPECT_EQ(rumble.log_pak_probe(0, 10), 11);
    EXPECT_EQ(rumble.log_pak_probe(1, 0), 0);
    EXPECT_EQ(rumble.log_pak_probe(2, 1), 11);
    rumble.log_rumble_motor(true);
    EXPECT_EQ(log.take(),
              "[rumble] boot pak probe port 0: 10 -> 11\n"
              "[rumble] boot pak probe port 1: 0 -> 0\n"
              "[rumble] boot pak probe port 2: 1 -> 11\n"
              "[rumble] motor start\n");
}

}  // namespace
