/*
 * Checks how trigger amounts become throttle and brake caps, how those caps are kept for replays,
 * and how traction control lowers the throttle. In the Pedals tests drive() stores a pair of caps
 * for a port, and apply_pedal_caps later lowers the car's pedals to them. Whether the caps are
 * live or recorded depends on the replay poll noted in `pacing` beforehand, so poll() must come
 * before drive(). The traction tests write a car's state into RDRAM, run one step and read the
 * throttle back.
 */
#include "enhancements/pedals.h"

#include <gtest/gtest.h>

#include "enhancements/driving_aids.h"
#include "enhancements/frame_pacing.h"
#include "enhancements/renderer_shared_state.h"
#include "fixed_options.h"
#include "log_capture.h"
#include "testsupport/rdram.h"
#include "vantorinput/game_input.h"

namespace {

using vantor::GameOption;
using vantorinput::GameInput;

constexpr std::uint32_t car = 0x80162E20;
constexpr std::uint32_t pad0 = 0x800F1420;
constexpr std::uint32_t replay_position = 0x800E8844;
constexpr std::uint32_t replay_entry = 0x80300010;

TEST(PedalShape, starts_past_four_percent_and_reaches_full_at_the_end) {
    // The first 4 percent are dead and the rest is stretched over the full range: (0.52 - 0.04) /
    // 0.96 = 0.5.
    const std::pair<float, float> cases[] = {{0.0f, 0.0f}, {0.02f, 0.0f}, {0.04f, 0.0f}, {0.52f, 0.5f}, {1.0f, 1.0f}};
    for (const auto& [amount, shaped] : cases) {
        EXPECT_NEAR(vantor::shape_pedal(amount), shaped, 1e-6f) << amount;
    }
}

class Pedals : public testsupport::RdramTest {
protected:
    Pedals() { rdram.write_u32(replay_position, replay_entry); }

    // A frame of car 1 driven from port 0 with A and B at these amounts and buttons.
    void drive(float a, float b, std::uint16_t buttons) {
        analog[0] = a;
        analog[1] = b;
        rdram.write_u16(pad0, buttons);
        // The hook receives an address 0x200 into the car record, while the table entry holds the
        // start of the record.
        pedals.apply_pedal_input(rdram.base(), car + 0x200, pad0);
    }
    const vantor::PedalEntry& port0() const { return pedals.table().entry(0); }
    void poll(bool played_back) {
        // The first call marks a new poll round and the second notes what was polled in it. Rounds
        // without a note make the last note stale.
        pacing.log_replay_poll(rdram.base());
        pacing.record_replay_poll(rdram.base(), 0, replay_position, played_back);
    }

    FixedOptions options;
    vantor::RendererSharedState shared;
    vantor::FramePacing pacing{{}, options, shared};
    vantor::TractionControl traction{{}, options, [] { return 0u; }};
    // The callback given to `pedals` reads this array at each call, so drive() only has to change
    // it.
    float analog[2] = {};
    vantor::Pedals pedals{{}, options, pacing, traction,
                          [this](std::uint32_t, GameInput input) { return analog[input == GameInput::A ? 0 : 1]; }};
};

TEST_F(Pedals, the_triggers_cap_throttle_and_brake_unless_a_digital_binding_disagrees) {
    drive(0.52f, 1.0f, 0xC000);
    EXPECT_EQ(port0().car, car);
    EXPECT_TRUE(port0().live);
    EXPECT_NEAR(port0().throttle, 0.5f, 1e-6f);
    EXPECT_EQ(port0().brake, 1.0f);

    // An amount of 0.3 would shape to about 0.27, but with B held it gives a full brake. Above,
    // 0.52 with A held kept its 0.5.
    drive(0.0f, 0.3f, 0xC000);  // both held on buttons bound only digitally
    EXPECT_EQ(port0().throttle, 1.0f);
    EXPECT_EQ(port0().brake, 1.0f);

    drive(0.02f, 0.02f, 0x0000);
    EXPECT_EQ(port0().throttle, 0.0f);
    EXPECT_EQ(port0().brake, 0.0f);

    options.set(GameOption::analog_triggers, 0);
    drive(0.52f, 0.52f, 0xC000);
    EXPECT_EQ(port0().throttle, 1.0f);
    EXPECT_EQ(port0().brake, 1.0f);
}

TEST_F(Pedals, a_pad_address_that_is_no_pad_record_is_ignored) {
    // Pad records are 6 bytes apart. These addresses lie one record before port 0, in the middle
    // of it, and at the place of a fifth port.
    for (const std::uint32_t pad : {pad0 - 6, pad0 + 3, pad0 + 24}) {
        pedals.apply_pedal_input(rdram.base(), car + 0x200, pad);
    }
    for (std::uint32_t port = 0; port < vantor::pedal_ports; ++port) {
        EXPECT_EQ(pedals.table().entry(port).car, 0u);
    }
}

TEST_F(Pedals, the_caps_lower_the_shaped_pedal_of_the_pedal_car_only) {
    drive(0.52f, 0.28f, 0x8000);  // caps 0.5 and 0.25
    rdram.write_f64(car + 0x180, 0.8);
    rdram.write_f64(car + 0x188, 0.1);
    // The caps hook takes no car address, so the car must be chosen first. With a car 1008 bytes
    // further on chosen, this one keeps its 0.8.
    pedals.set_pedal_car(car + 1008);
    pedals.apply_pedal_caps(rdram.base(), 0);
    EXPECT_EQ(rdram.read_f64(car + 0x180), 0.8) << "another car's pedal";
    pedals.set_pedal_car(car);
    pedals.apply_pedal_caps(rdram.base(), 0);
    pedals.apply_pedal_caps(rdram.base(), 1);
    // The result is the smaller of pedal and cap: 0.8 against 0.5 gives 0.5, and 0.1 against 0.25
    // stays 0.1.
    EXPECT_DOUBLE_EQ(rdram.read_f64(car + 0x180), 0.5);
    EXPECT_EQ(rdram.read_f64(car + 0x188), 0.1) << "a cap never raises a pedal";
}

TEST_F(Pedals, a_replay_played_back_in_the_same_run_gets_the_recorded_caps_while_its_entry_is_unchanged) {
    // The word at the entry serves as the mark by which a recording is recognised later, so it has
    // to be set before the recorded frame.
    rdram.write_u32(replay_entry, 0x12345678);
    poll(false);
    drive(0.52f, 0.28f, 0x8000);
    ASSERT_EQ(pedals.kept_entries(), 1u);

    poll(true);
    drive(1.0f, 1.0f, 0x0000);  // what the pads say during playback does not matter
    EXPECT_FALSE(port0().live);
    EXPECT_NEAR(port0().throttle, 0.5f, 1e-6f);
    EXPECT_NEAR(port0().brake, 0.25f, 1e-6f);

    rdram.write_u32(replay_position, replay_entry + 8);  // a later entry of the same stretch
    poll(true);
    drive(0.0f, 0.0f, 0x0000);
    EXPECT_NEAR(port0().throttle, 0.5f, 1e-6f);

    // The position still points 8 bytes further on. The caps are dropped all the same, so the
    // comparison goes back to the entry where they were recorded.
    rdram.write_u32(replay_entry, 0x12345679);  // another replay loaded over it
    poll(true);
    drive(0.0f, 0.0f, 0x0000);
    EXPECT_EQ(port0().throttle, 1.0f);
    EXPECT_EQ(port0().brake, 1.0f);
}

TEST_F(Pedals, ports_2_and_3_never_record_and_a_stale_poll_counts_as_live) {
    poll(false);
    rdram.write_u16(pad0 + 12, 0x8000);
    // Two records of 6 bytes past port 0 is port 2. Its caps are live, but nothing is kept for a
    // replay.
    pedals.apply_pedal_input(rdram.base(), car + 0x200, pad0 + 12);
    EXPECT_TRUE(pedals.table().entry(2).live);
    EXPECT_EQ(pedals.kept_entries(), 0u);

    poll(true);
    // These rounds pass without a recorded poll, so the playback noted above no longer counts and
    // the trigger is used.
    for (int i = 0; i < 3; ++i) {
        pacing.log_replay_poll(rdram.base());
    }
    drive(0.52f, 0.0f, 0x8000);
    EXPECT_TRUE(port0().live);
    EXPECT_NEAR(port0().throttle, 0.5f, 1e-6f);
}

class TractionControl : public testsupport::RdramTest {
protected:
    TractionControl() { options.set(GameOption::traction_control, 1); }
    // A car in second gear at 5000 RPM with full throttle.
    double throttle_after(double wheel_rpm, double speed, double slide_degrees, std::int16_t gear = 3,
                          double throttle = 1.0) {
        // The wheel speed is compared with the 5000 RPM at 0x100, and the slide is the difference
        // of the angles at 0x3B8 and 0x3C0. Starting from 10 degrees shows that only the
        // difference counts. Gear 0 is reverse and 1 is neutral, so 3 is second.
        rdram.write_f64(car + 0x100, 5000.0);
        rdram.write_f64(car + 0x168, wheel_rpm);
        rdram.write_f64(car + 0x110, speed);
        rdram.write_u16(car + 0x178, static_cast<std::uint16_t>(gear));
        rdram.write_f64(car + 0x180, throttle);
        rdram.write_f64(car + 0x3B8, 10.0);
        rdram.write_f64(car + 0x3C0, 10.0 + slide_degrees);
        traction.traction_control(rdram.base(), car, false);
        return rdram.read_f64(car + 0x180);
    }

    FixedOptions options;
    vantor::TractionControl traction{{}, options, [] { return 0u; }};
};

TEST_F(TractionControl, wheel_spin_cuts_the_throttle_from_one_percent_to_five) {
    // The cap falls in a straight line between the two limits: 3 percent gives (0.05 - 0.03) /
    // 0.04 = 0.5. Wheels slower than the engine speed are not spin. Speed 0 keeps the slide out of
    // it.
    const std::pair<double, double> cases[] = {{0.01, 1.0}, {0.03, 0.5}, {0.05, 0.0}, {0.2, 0.0}, {-0.1, 1.0}};
    for (const auto& [spin, cap] : cases) {
        EXPECT_NEAR(throttle_after(5000.0 * (1.0 + spin), 0.0, 0.0), cap, 1e-9) << spin;
    }
}

TEST_F(TractionControl, a_slide_counts_only_above_15_and_backwards_in_reverse_counts_from_straight_back) {
    EXPECT_NEAR(throttle_after(5000.0, 20.0, 3.5), 0.5, 1e-9);
    EXPECT_NEAR(throttle_after(5000.0, -20.0, -363.5), 0.5, 1e-9) << "the angle wraps and the speed's sign is ignored";
    EXPECT_EQ(throttle_after(5000.0, 15.0, 30.0), 1.0);
    EXPECT_NEAR(vantor::TractionControl::throttle_cap(0.0, 10.0, 20.0), 0.0, 1e-9);
    EXPECT_NEAR(throttle_after(5000.0, 20.0, 176.5, 0), 0.5, 1e-9) << "176.5 degrees in reverse is 3.5";
    EXPECT_EQ(throttle_after(5000.0 * 1.2, 20.0, 30.0, 1), 1.0) << "neutral";
}

TEST_F(TractionControl, never_raises_the_throttle_and_is_off_in_the_brake_step_and_with_the_option) {
    EXPECT_DOUBLE_EQ(throttle_after(5000.0 * 1.03, 0.0, 0.0, 3, 0.2), 0.2);
    // The 3 percent spin of the previous call is still in memory and would cap this throttle at
    // 0.5, so keeping 1.0 is due to the brake step argument.
    rdram.write_f64(car + 0x180, 1.0);
    traction.traction_control(rdram.base(), car, true);
    EXPECT_EQ(rdram.read_f64(car + 0x180), 1.0);
    options.set(GameOption::traction_control, 0);
    EXPECT_EQ(throttle_after(5000.0 * 1.05, 0.0, 0.0), 1.0);
}

TEST(TractionControlLog, prints_every_fourth_call_with_the_slip_angle_of_a_car_backing_up) {
    testsupport::Rdram rdram;
    FixedOptions options;
    options.set(GameOption::traction_control, 1);
    LogCapture log;
    vantor::TractionControl traction{{.traction_log = true}, options, [] { return 7u; }, {log.file(), log.file()}};
    rdram.write_f64(car + 0x100, 5000.0);
    rdram.write_f64(car + 0x168, 5000.0);
    rdram.write_f64(car + 0x110, -20.0);
    rdram.write_f64(car + 0x180, 1.0);
    rdram.write_f64(car + 0x3B8, 0.0);
    rdram.write_f64(car + 0x3C0, 170.0);
    // Five calls print twice, on the first and the fifth. The car moves backwards in gear 0, so
    // 170 degrees is logged as 180 - 170 = 10, and the throttle shown is the one after the cut.
    for (int call = 0; call < 5; ++call) {
        traction.traction_control(rdram.base(), car, false);
    }
    EXPECT_EQ(log.take(),
              "[tc] f7 gear 0 speed 20.0 spin 0.000 angle 10.0 thr 0.00 brk 0.00 cap 0.00\n"
              "[tc] f7 gear 0 speed 20.0 spin 0.000 angle 10.0 thr 0.00 brk 0.00 cap 0.00\n");
}

}  // namespace
