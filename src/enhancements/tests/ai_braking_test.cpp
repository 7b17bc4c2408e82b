/*
 * Runs the AI speed cap one simulated frame at a time on two objects laid out by hand in emulated
 * RDRAM: an AI car and a player's car 300 units ahead of it. A frame writes the game's target
 * speed, lets the hook lower it, moves both objects and then updates the AI car's heading, so a
 * returned target reflects movement from earlier frames. The fixture runs one such frame before a
 * test starts. Options and the frame counter are shared with the object under test, so a test
 * steers it by changing them in place.
 */
#include "enhancements/ai_braking.h"

#include <gtest/gtest.h>

#include "enhancements/pedals.h"
#include "fixed_options.h"
#include "testsupport/rdram.h"

namespace {

using vantor::GameOption;

constexpr std::uint32_t pool = 0x80200000;
constexpr std::uint32_t object_size = 416;
constexpr std::uint32_t player_object = pool;                // car 1, a player's
constexpr std::uint32_t ai_object = pool + object_size;      // car 2
constexpr std::uint32_t ai_record = 0x801626B0 + 168 * 2;
constexpr float game_speed = 20.0f;

class AiBraking : public testsupport::RdramTest {
protected:
    AiBraking() {
        rdram.write_u32(0x800DB5DC, pool);
        rdram.write_u32(0x800DB5D0, ai_object);
        // The wrap-around test relies on this value: section 99 is the last one, and section 0
        // follows it.
        rdram.write_u16(0x80114588, 99);
        rdram.write_u16(player_object + 0x22, 1);
        rdram.write_u16(ai_object + 0x22, 2);
        pedals.entry(0).car = 0x80162E20;
        place(ai_object, 0.0, 0.0, 10);
        place(player_object, 300.0, 0.0, 10);
        // The AI car learns its direction (+x) from a first move.
        frame(10.0, 10.0);
    }
    static void place(testsupport::Rdram& memory, std::uint32_t object, double x, double z, std::uint16_t section) {
        memory.write_f64(object + 0x40, x);
        memory.write_f64(object + 0x50, z);
        memory.write_u16(object + 0x16A, section);
    }
    void place(std::uint32_t object, double x, double z, std::uint16_t section) {
        place(rdram, object, x, z, section);
    }
    // One frame: the game's target speed, the hook, then the AI car and the player move.
    float frame(double ai_move, double player_move) {
        ++now;
        // The hook lowers this same field, so it is refilled first; otherwise a cap would be
        // measured against the previous cap.
        rdram.write_f32(ai_record + 0x54, game_speed);
        braking.reduce_ai_speed(rdram.base(), ai_record);
        const float target = rdram.read_f32(ai_record + 0x54);
        rdram.write_f64(ai_object + 0x40, rdram.read_f64(ai_object + 0x40) + ai_move);
        rdram.write_f64(player_object + 0x40, rdram.read_f64(player_object + 0x40) + player_move);
        braking.update_ai_heading(rdram.base());
        return target;
    }

    FixedOptions options;
    vantor::PedalTable pedals;
    std::uint32_t now = 0;
    // Declared last, so that the options, the pedal table and the counter its clock reads already
    // exist when it is built.
    vantor::AiBraking braking{{}, options, pedals, [this] { return now; }};
};

TEST_F(AiBraking, a_player_300_ahead_keeps_the_ai_car_at_his_pace_less_five) {
    frame(12.0, 12.0);  // the player's pace is known from the next step on
    EXPECT_FLOAT_EQ(frame(12.0, 12.0), 7.0f);
    EXPECT_FLOAT_EQ(frame(12.0, 12.0), 7.0f);
}

TEST_F(AiBraking, a_player_beside_too_far_ahead_or_behind_changes_nothing) {
    struct Case {
        double x, z;
        std::uint16_t section;
    };
    // One reason per case: 210 to the side, three sections ahead, three sections behind, and 300
    // behind along the heading.
    const Case cases[] = {{300.0, 210.0, 10}, {300.0, 0.0, 13}, {300.0, 0.0, 7}, {-300.0, 0.0, 10}};
    for (const Case& c : cases) {
        // Offsets are taken from the AI car's present position, as it has moved on in the earlier
        // cases. Two frames follow because the player's pace is not settled in the first.
        place(player_object, rdram.read_f64(ai_object + 0x40) + c.x, c.z, c.section);
        EXPECT_EQ(frame(12.0, 12.0), game_speed) << c.x << " " << c.z << " " << c.section;
        EXPECT_EQ(frame(12.0, 12.0), game_speed) << c.x << " " << c.z << " " << c.section;
    }
}

TEST_F(AiBraking, the_first_and_last_sections_are_neighbours) {
    place(ai_object, rdram.read_f64(ai_object + 0x40), 0.0, 99);
    place(player_object, rdram.read_f64(ai_object + 0x40) + 300.0, 0.0, 0);
    frame(12.0, 12.0);
    EXPECT_FLOAT_EQ(frame(12.0, 12.0), 7.0f);
}

TEST_F(AiBraking, a_cap_held_below_half_for_91_frames_is_released_and_climbs_back_within_90) {
    const std::uint32_t held_from = now + 1;
    float target = frame(12.0, 12.0);
    while (target < 7.001f) {
        target = frame(12.0, 12.0);
        ASSERT_LT(now, 200u);
    }
    // The cap of 12 - 5 = 7 is below half of 20. The loop stops on the first uncapped frame, so
    // the difference counts the capped frames before it.
    EXPECT_EQ(now - held_from, 91u);
    const std::uint32_t released = now;
    for (float previous = target; target < game_speed; previous = target) {
        target = frame(12.0, 12.0);
        EXPECT_GT(target, previous) << "no cap while the car recovers";
        ASSERT_LE(now - released, 90u);
    }
}

TEST_F(AiBraking, with_the_option_off_the_target_is_never_written) {
    options.set(GameOption::reduce_ai_aggression, 0);
    // A recognisable bit pattern, compared as an integer, shows a changed word without any float
    // rounding.
    rdram.write_u32(ai_record + 0x54, 0xBAADF00D);
    braking.reduce_ai_speed(rdram.base(), ai_record);
    EXPECT_EQ(rdram.read_u32(ai_record + 0x54), 0xBAADF00Du);
    EXPECT_EQ(frame(12.0, 12.0), game_speed);
}

}  // namespace
