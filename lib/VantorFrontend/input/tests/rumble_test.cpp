/*
 * Checks how a rumble request becomes motor amplitudes. set_rumble makes the request for a port;
 * each update_rumble call, one per VI, moves the level and drives the pads of the last poll_input,
 * scaled by the frontend's strength in percent. The level and the hooks are shared by the process,
 * so the fixture sets a strength before each test and runs the level of port 0 down afterwards.
 */
#include "vantorinput/rumble.h"

#include <gtest/gtest.h>

#include <cmath>

#include "virtual_pads.h"

namespace vantorinput {
namespace {

using testing_pads::InputMappingTest;

class RumbleTest : public InputMappingTest {
protected:
    void SetUp() override {
        InputMappingTest::SetUp();
        use_strength(25.0);
    }
    void TearDown() override {
        // Let the level of port 0 run down, for the next test of this process.
        set_rumble(0, false);
        // 40 calls are more than the 27 that a full level needs to reach 0.
        for (int vi = 0; vi < 40; ++vi) {
            update_rumble();
        }
        InputMappingTest::TearDown();
    }
    static void use_strength(double strength) {
        // A fresh set replaces the previous one as a whole, so a test that needs other hooks as
        // well cannot combine them with this helper.
        FrontendHooks hooks;
        hooks.has_rumble_strength_option = [] { return true; };
        hooks.get_rumble_strength = [strength] { return strength; };
        set_frontend_hooks(std::move(hooks));
    }
};

// VIs from full level to 0 after release, by the smoothing formula.
int decay_vis() {
    float level = 1.0f;
    int vis = 0;
    while (level > 0.0f) {
        // The subtraction makes the level reach 0 instead of only shrinking towards it: 1, 0.91,
        // 0.827 and so on, with 0 at step 27.
        level = std::max(level * 0.92f - 0.01f, 0.0f);
        ++vis;
    }
    return vis;
}

TEST_F(RumbleTest, a_held_request_ramps_up_in_six_vis_and_decays_to_zero_after_release) {
    testing_pads::VirtualPad& pad = plug_in();
    poll_input();
    set_rumble(0, true);
    for (int vi = 0; vi < 6; ++vi) {
        update_rumble();
    }
    ASSERT_FALSE(pad.high_frequency_requests().empty());
    EXPECT_EQ(pad.high_frequency_requests().back(), 16383);  // full level at 25 %
    // The first VI gives level 0.17, eased to (3 - 0.34) * 0.0289 = 0.0769; of 16383.75 that is
    // about 1259. Six steps of 0.17 pass 1, while five would stop at 0.85.
    EXPECT_EQ(pad.high_frequency_requests().front(),
              static_cast<uint16_t>(25.0 * 65535.0 / 100.0 * ((3.0f - 2.0f * 0.17f) * 0.17f * 0.17f)));

    // At full strength the amplitude stays above 0 for as long as the level does.
    use_strength(100.0);
    set_rumble(0, false);
    const std::size_t before_release = pad.high_frequency_requests().size();
    int vis = 0;
    // The bound ends the loop if the motor is never sent a 0.
    while (pad.high_frequency_requests().back() != 0 && vis < 100) {
        update_rumble();
        ++vis;
    }
    EXPECT_EQ(vis, decay_vis());
    EXPECT_EQ(vis, 27);
    // Each VI sends exactly one new amplitude, the final 0 included.
    EXPECT_EQ(pad.high_frequency_requests().size(), before_release + static_cast<std::size_t>(vis));
}

TEST_F(RumbleTest, a_pad_whose_motor_fails_is_left_alone_until_it_is_plugged_in_again) {
    pads.push_back(std::make_unique<testing_pads::VirtualPad>(-1));
    handle_events();
    poll_input();
    set_rumble(0, true);
    for (int vi = 0; vi < 5; ++vi) {
        update_rumble();
    }
    // Five VIs but one attempt: the pad answers -1 and is not asked again.
    EXPECT_EQ(pads.back()->rumble_calls(), 1);

    pads.clear();
    handle_events();
    update_rumble();  // the last poll still lists the removed pad: it gets nothing
    testing_pads::VirtualPad& again = plug_in(-1);
    poll_input();
    update_rumble();
    // The new pad gets a first attempt of its own; the earlier failure is not carried over to it.
    EXPECT_EQ(again.rumble_calls(), 1);
}

TEST_F(RumbleTest, without_the_strength_option_no_motor_is_ever_driven) {
    testing_pads::VirtualPad& pad = plug_in();
    poll_input();
    // Takes away the strength option that the fixture set up, so the held request below has no
    // effect on the pad.
    set_frontend_hooks({});
    set_rumble(0, true);
    for (int vi = 0; vi < 10; ++vi) {
        update_rumble();
    }
    EXPECT_EQ(pad.rumble_calls(), 0);
}

TEST_F(RumbleTest, in_single_player_mode_only_port_zero_drives_every_pad) {
    testing_pads::VirtualPad& first = plug_in();
    testing_pads::VirtualPad& second = plug_in();
    poll_input();
    use_strength(100.0);
    set_rumble(1, true);
    update_rumble();
    EXPECT_EQ(first.rumble_calls(), 0);  // level 0 again: SDL sends nothing new

    set_rumble(1, false);
    set_rumble(0, true);
    for (int vi = 0; vi < 6; ++vi) {
        update_rumble();
    }
    // Six VIs bring port 0 to full level, and at 100 % that is the 16-bit maximum for both pads.
    EXPECT_EQ(first.high_frequency_requests().back(), 65535);
    EXPECT_EQ(second.high_frequency_requests().back(), 65535);
}

}  // namespace
}  // namespace vantorinput
