// The menu phases and the game-mode set-up.

#include <gtest/gtest.h>

#include "flow_world.h"
#include "game/addresses.h"

namespace {

using namespace flow_test;
namespace address = game::address;

// Starts the flow at the mode set-up or a menu step and checks where it goes, which condition
// bytes it leaves and which loads it requests. The fixture fills the lookup tables with values
// that encode their own index, so a result tells which entry was used. Each test writes the mode
// words, scripts the random answers or screen reports, sets the step and then runs frames, in that
// order, because the frames read what was set up. A run that stops on reaching a step has not yet
// done that step's work, so some tests run one frame more before checking it.
constexpr std::uint32_t conditions = 0x8015FD68;

class Menus : public FlowChainTest {
protected:
    Menus() {
        // Condition set k holds the bytes k, k + 0x40, k + 0x80, k + 0xC0; pair k holds k + 0x20, k + 0x60.
        for (std::uint32_t k = 0; k < 17; ++k) {
            for (std::uint32_t i = 0; i < 4; ++i) {
                rdram.write_u8(0x80066810 + 4 * k + i, static_cast<std::uint8_t>(k + 0x40 * i));
            }
        }
        // Pairs start at 0x20 so that their bytes differ from those of a set with the same number:
        // pair 4 is 0x24, 0x64 while set 4 begins 0x04, 0x44.
        for (std::uint32_t k = 0; k < 9; ++k) {
            rdram.write_u8(0x800667DC + 2 * k, static_cast<std::uint8_t>(k + 0x20));
            rdram.write_u8(0x800667DC + 2 * k + 1, static_cast<std::uint8_t>(k + 0x60));
        }
        // A random draw goes through this 64-entry index before it reaches a set: the draw 0x45
        // lands on entry 5, which names set 5.
        for (std::uint32_t r = 0; r < 64; ++r) {
            rdram.write_u8(0x80066854 + r, static_cast<std::uint8_t>(r % 17));
        }
        // The pair index has 32 entries, so the draw 0x24 lands on entry 4 here but on entry 0x24
        // of the set index.
        for (std::uint32_t r = 0; r < 32; ++r) {
            rdram.write_u8(0x800667F0 + r, static_cast<std::uint8_t>(r % 9));
        }
        for (std::uint32_t e = 0; e < 6; ++e) {
            rdram.write_u16(0x800667D0 + 2 * e, static_cast<std::uint16_t>(10 + e));
        }
        // A marker word: a byte that the set-up leaves alone keeps its AA, BB, CC or DD.
        rdram.write_u32(conditions, 0xAABBCCDD);
    }
    std::uint32_t condition_bytes() const { return rdram.read_u32(conditions); }
    // The four bytes of set k read as one big-endian word: set 5 gives 0x054585C5. With k at most
    // 16 the last byte is 0xD0, so nothing carries into its neighbour.
    static std::uint32_t set_bytes(std::uint32_t k) {
        return k << 24 | (k + 0x40) << 16 | (k + 0x80) << 8 | (k + 0xC0);
    }
};

TEST_F(Menus, modes_4_and_5_take_their_condition_set_from_their_option_and_only_2_draws) {
    struct Case {
        std::int16_t mode;
        std::uint16_t option;
        std::uint32_t set;
        int draws;
    };
    // Option 0 means set 0 and option 2 a drawn set; the others tried, 1, 3 and 7, mean set 13.
    const Case cases[] = {
        {4, 0, 0, 0}, {4, 1, 13, 0}, {4, 3, 13, 0}, {4, 2, 5, 1}, {5, 0, 0, 0}, {5, 2, 5, 1}, {5, 7, 13, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " option " << c.option);
        // The world lasts through the loop, so the count of an earlier drawing case would
        // otherwise be added to this one.
        world().random_draws = 0;
        world().randoms = {0x40 + 5};  // set index entry 5
        rdram.write_u16(0x800E884C, static_cast<std::uint16_t>(c.mode));
        rdram.write_u16(c.mode == 4 ? 0x8015FD8A : 0x8015FD94, c.option);
        rdram.write_u16(c.mode == 4 ? 0x8015FD94 : 0x8015FD8A, 2);  // the other mode's option is not read
        set_step(address::mode_setup_step);
        run_frames(2);
        EXPECT_EQ(condition_bytes(), set_bytes(c.set));
        EXPECT_EQ(world().random_draws, c.draws);
        EXPECT_EQ(step(), address::mode_setup_done_step);
    }
}

TEST_F(Menus, mode_1_races_the_events_track_and_draws_conditions_only_for_sub_mode_0) {
    struct Case {
        std::int16_t event, sub_mode;
        std::uint16_t option;
        std::uint32_t bytes;
    };
    const Case cases[] = {
        {3, 0, 0, 0x24BBCC64},    // pair 4: first and last byte
        {1, 0, 3, set_bytes(4)},  // option 3: a whole set
        {6, 3, 0, 0xAABBCCDD},    // a race of the series under way keeps the last conditions
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        // The third case expects the marker untouched, so the bytes of the case before must be
        // gone.
        rdram.write_u32(conditions, 0xAABBCCDD);
        world().randoms = {0x24};  // pair index entry 4, set index entry 0x24
        rdram.write_u8(0x800667F0 + 4, 4);
        // The fixture has 36 % 17 = 2 here; entry 4 makes the whole-set case end in set 4, the
        // same number as the pair.
        rdram.write_u8(0x80066854 + 0x24, 4);
        rdram.write_u16(0x800E884C, 1);
        rdram.write_u16(0x800E884E, static_cast<std::uint16_t>(c.sub_mode));
        rdram.write_u16(0x800E886A, static_cast<std::uint16_t>(c.event));
        rdram.write_u16(0x8015FD82, c.option);
        set_step(address::mode_setup_step);
        run_frames(3);
        EXPECT_EQ(rdram.read_s16(0x800E8868), 10 + c.event - 1);
        EXPECT_EQ(condition_bytes(), c.bytes);
        EXPECT_EQ(step(), address::prerace_load_step);
    }
}

// Mode 2 stands for the modes without a set-up of their own: the track already chosen must
// survive.
TEST_F(Menus, other_modes_go_straight_to_the_pre_race) {
    rdram.write_u16(0x800E884C, 2);
    rdram.write_u16(0x800E8868, 5);
    set_step(address::mode_setup_step);
    run_frames(2);
    EXPECT_EQ(step(), address::prerace_load_step);
    EXPECT_EQ(rdram.read_s16(0x800E8868), 5);
    EXPECT_EQ(world().random_draws, 0);
}

TEST_F(Menus, the_menus_leave_goes_straight_to_the_full_reset) {
    world().screens[game::address::start_front_end_menus] = {report(3, -2)};
    set_step(address::menu_load_main_step);
    ASSERT_GE(run_until(address::menu_wait_step), 0);
    // Forgets the calls of the menu load, so the counts below belong to the leave.
    world().calls.clear();
    ASSERT_GE(run_until(address::flow_full_reset_step), 0);
    EXPECT_EQ(world().count("queue_object_kill_range"), 0u) << "the screens stay until the reset";
    run_frame();
    ASSERT_EQ(world().count("queue_object_kill_range"), 1u);
    EXPECT_EQ(world().calls_to("queue_object_kill_range")[0].args[0], 1u);
    EXPECT_EQ(world().calls_to("queue_object_kill_range")[0].args[1], 0xFFFEu);
    EXPECT_EQ(run_until(address::flow_reset_step), 11) << "two waits of 4";
}

TEST_F(Menus, the_main_menus_open_on_a_full_front_end_load) {
    // Nonzero start values, so that the zeros checked below prove that the load clears both.
    rdram.write_u8(0x800E8837, 1);
    rdram.write_u16(0x8015FC0C, 0xFFFC);
    set_step(address::menu_load_main_step);
    run_frame();
    const std::vector<std::string> load = {"read_rom_data", "load_data_segment", "reset_segment_table",
                                           "load_all_model_banks"};
    EXPECT_EQ(world().names(), load);
    EXPECT_EQ(world().calls_to("load_all_model_banks")[0].args[0], 0x80300000u) << "from data segment 0's end";
    EXPECT_EQ(rdram.read_u8(0x800E8837), 0);
    EXPECT_EQ(rdram.read_s16(0x8015FC0C), 0);
    EXPECT_EQ(run_until(address::menu_wait_step), 4);
    EXPECT_TRUE(has_object(game::address::start_front_end_menus));
}

TEST_F(Menus, mode_6_shows_its_screen_and_returns_to_the_third_entry_without_a_model_bank_load) {
    // Mode and result are written in the same run of the screen, so the flow finds mode 6 when it
    // handles the result 2.
    world().screens[game::address::start_front_end_menus] = {effect(2, [](std::uint8_t* rdram) {
        game::store<std::int16_t>(rdram, 0x800E884C, 6);
        game::store<std::int8_t>(rdram, 0x800E8835, 2);
    })};
    world().screens[game::address::start_mode6_end_screen] = {report(4, -7)};
    set_step(address::menu_start_main_step);
    ASSERT_GE(run_until(address::mode6_wait_step), 0);
    EXPECT_TRUE(has_object(game::address::start_mode6_end_screen));
    // The absence of bank loads is checked for the way back alone, from the mode 6 screen to the
    // menus.
    world().calls.clear();
    EXPECT_GE(run_until(address::menu_wait_step), 10);
    EXPECT_EQ(world().count("load_all_model_banks"), 0u);
    EXPECT_EQ(world().count("reset_segment_table"), 0u);
    EXPECT_TRUE(has_object(game::address::resume_front_end_menus));
    EXPECT_FALSE(has_object(game::address::start_mode6_end_screen));
}

}  // namespace
