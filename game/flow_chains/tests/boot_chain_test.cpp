// The flow's reset, the first front-end load and the boot pak checks, frame by frame.

#include <gtest/gtest.h>

#include <algorithm>

#include "flow_world.h"
#include "game/addresses.h"
#include "game/flow.h"
#include "game/input.h"

namespace {

using namespace flow_test;
namespace address = game::address;

// The first halfword holds the command when posted and is overwritten by the answer, 0 or
// negative. The tests also use the player at +2, free and used space at +4 and +0xC, and at +0x20
// the address of the block with the file's identity.
constexpr std::uint32_t pak_request = 0x800E8888;

class BootChain : public FlowChainTest {
protected:
    // Counts in posted, which keeps its messages for the whole test, whereas pending is emptied
    // when run_frame answers.
    int pak_posts() {
        int n = 0;
        for (const std::uint32_t posted : world().posted) {
            n += posted == pak_request;
        }
        return n;
    }
    // 0x1000 is START. run_frame clears the pressed words after each frame but not these, so the
    // button counts as held until a test rewrites them.
    void hold_start_at_power_on(bool player0, bool player1) {
        rdram.write_u16(0x800F13F8, player0 ? 0x1000 : 0);
        rdram.write_u16(0x800F13FE, player1 ? 0x1000 : 0);
    }
};

TEST_F(BootChain, without_a_controller_the_no_controller_screen_starts_and_the_flow_halts_for_good) {
    rdram.write_u32(0x800F1448, 0);
    run_frames(30);
    ASSERT_EQ(objects().size(), 1u);
    EXPECT_EQ(objects()[0].step, 0x801C031Cu);
    EXPECT_EQ(objects()[0].id, 0x10u);
    EXPECT_EQ(step(), 0x80003134u);
    // The trace holds the step each frame began with, so index 1 is the second frame.
    EXPECT_EQ(trace[1], address::flow_load_front_end_step);
}

TEST_F(BootChain, start_held_at_power_on_opens_the_note_screen_for_the_first_player_holding_it) {
    struct Case {
        bool player0, player1;
        std::int16_t start_player;  // -1: none
    };
    for (const Case c : {Case{true, true, 0}, Case{false, true, 1}, Case{true, false, 0}, Case{false, false, -1}}) {
        SCOPED_TRACE(testing::Message() << c.player0 << c.player1);
        set_step(address::flow_reset_step);
        rdram.write_u16(0x800E8880, 1);
        // 0x7777 is no player number, so the case without START can show that the word is left
        // alone.
        rdram.write_u16(0x800E8884, 0x7777);
        hold_start_at_power_on(c.player0, c.player1);
        run_frames(2);
        EXPECT_EQ(rdram.read_s16(0x800E8880), 0) << "the power-on phase ends";
        if (c.start_player < 0) {
            EXPECT_EQ(step(), address::boot_request_pak_setup);
            EXPECT_EQ(rdram.read_u16(0x800E8884), 0x7777u);
            continue;
        }
        EXPECT_EQ(rdram.read_s16(0x800E8884), c.start_player);
        EXPECT_EQ(step(), address::request_scene_step_b);
        run_frame();
        EXPECT_EQ(step(), address::boot_start_pak_probe);
        run_frame();
        EXPECT_TRUE(has_object(address::note_screen_start));
        EXPECT_EQ(step(), address::boot_wait_pak_probe);
    }
}

TEST_F(BootChain, the_first_front_end_load_fills_the_pak_file_identity) {
    // Sixteen different bytes make a shifted or shortened copy visible: the first lands at
    // 0x800E88BE and the last, 'P', 15 bytes on at 0x800E88CD.
    for (std::uint32_t i = 0; i < 16; ++i) {
        rdram.write_u8(0x80066500 + i, static_cast<std::uint8_t>('A' + i));
    }
    rdram.write_u32(0x80066510, 0x58595A00);
    run_frames(2);
    EXPECT_EQ(rdram.read_u32(0x800E88B4), game::pak_game_code);
    EXPECT_EQ(rdram.read_u16(0x800E88B8), game::pak_company_code);
    EXPECT_EQ(rdram.read_u8(0x800E88BA), 0x58);
    EXPECT_EQ(rdram.read_u8(0x800E88BC), 0x5A);
    EXPECT_EQ(rdram.read_u8(0x800E88BE), 'A');
    EXPECT_EQ(rdram.read_u8(0x800E88CD), 'P');
}

TEST_F(BootChain, a_mount_failing_three_times_repeats_twice_then_shows_the_pak_problem_prompt) {
    // The key is the command number in the request's first halfword. Answers are used up in order
    // and an empty list answers 0, so a fourth mount would succeed.
    world().pak_answers[10] = {-3, -3, -3};
    set_step(address::boot_begin_pak_check);
    ASSERT_GE(run_until(address::boot_show_pak_problem, 20), 0);
    EXPECT_EQ(pak_posts(), 3);
    EXPECT_EQ(rdram.read_s32(0x800E882C), 3);
    int requests = 0;
    for (const std::uint32_t s : trace) {
        requests += s == address::boot_request_pak_check;
    }
    EXPECT_EQ(requests, 3);
    EXPECT_EQ(rdram.read_s16(pak_request + 2), 0) << "player 0's pak";
}

TEST_F(BootChain, the_mount_result_chooses_the_way_on) {
    struct Case {
        std::int16_t result;
        std::int16_t boot_phase;
        std::uint32_t next;
    };
    // Success depends on the boot phase: phase 2, which a repair leaves behind, goes by way of the
    // notice. Among these failures -10 leads to the rumble check, the others straight to the
    // problem prompt.
    const Case cases[] = {
        {0, 0, address::boot_request_pak_file},       {0, 2, address::boot_show_pak_notice},
        {-1, 0, address::boot_show_pak_problem},      {-11, 0, address::boot_show_pak_problem},
        {-10, 0, address::boot_request_rumble_check},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        // Keeps run_frame from answering, so the step reads the result written by hand.
        world().hold_requests = true;
        rdram.write_u16(pak_request, static_cast<std::uint16_t>(c.result));
        rdram.write_u16(0x800E8880, static_cast<std::uint16_t>(c.boot_phase));
        // A 9 stands for an old screen result, which a negative mount result must clear and
        // success leaves.
        rdram.write_u8(0x800E8835, 9);
        set_step(address::boot_wait_pak_check);
        run_frame();
        EXPECT_EQ(step(), c.next);
        EXPECT_EQ(rdram.read_s8(0x800E8835), c.result < 0 ? 0 : 9);
    }
    // The command number itself is positive, which marks a request not answered yet.
    rdram.write_u16(pak_request, 10);
    set_step(address::boot_wait_pak_check);
    run_frame();
    EXPECT_EQ(step(), address::boot_wait_pak_check) << "still pending";
}

TEST_F(BootChain, a_repaired_pak_shows_the_notice_before_its_file_is_looked_for) {
    // The first mount fails with -10 and the one after the repair succeeds. The closing file
    // request finds no scripted answer left and gets 0.
    world().pak_answers[10] = {-10, 0};
    world().pak_answers[18] = {-4};
    world().pak_answers[17] = {0};
    world().screens[game::address::open_pak_error_prompt] = {report(3, -9)};
    world().screens[game::address::open_pak_notice] = {report(2, -9)};
    set_step(address::boot_begin_pak_check);
    ASSERT_GE(run_until(address::boot_done_step, 80), 0);
    EXPECT_EQ(rdram.read_s16(0x800E8880), 2);
    // Gives the first frame that began in a step, so the second check rules out a file request
    // earlier than the notice's wait.
    auto position = [&](std::uint32_t s) { return std::find(trace.begin(), trace.end(), s) - trace.begin(); };
    EXPECT_LT(position(address::boot_request_pak_repair), position(address::boot_show_pak_notice));
    EXPECT_LT(position(address::boot_wait_pak_notice), position(address::boot_request_pak_file));
    EXPECT_EQ(rdram.read_u32(pak_request + 0x20), 0x800E88B0u);
    EXPECT_EQ(pak_posts(), 5) << "mount, rumble check, repair, mount, file";
}

TEST_F(BootChain, the_pak_space_report_decides_on_the_pak_full_screens) {
    struct Case {
        std::int32_t used, free;
        std::uint32_t screen;  // 0: none, straight on
    };
    // Sixteen used brings the note warning even with plenty free. With 15 used, the edge lies
    // between 768 free, which passes, and 767.
    const Case cases[] = {
        {16, 100000, game::address::open_pak_note_warning},
        {15, 768, 0},
        {15, 767, game::address::open_pak_space_warning},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.used);
        // Empties the object list, so that a screen opened by the case before cannot satisfy this
        // one's checks.
        call(address::init_object_pool);
        rdram.write_u32(pak_request + 0xC, static_cast<std::uint32_t>(c.used));
        rdram.write_u32(pak_request + 4, static_cast<std::uint32_t>(c.free));
        set_step(address::boot_show_pak_space);
        run_frame();
        if (c.screen == 0) {
            EXPECT_EQ(step(), address::boot_done_step);
            EXPECT_TRUE(objects().empty());
        } else {
            EXPECT_EQ(step(), address::boot_wait_pak_space);
            EXPECT_TRUE(has_object(c.screen));
        }
    }
}

TEST_F(BootChain, a_reset_after_power_on_goes_straight_to_the_attract_sequence) {
    // With the power-on phase already over, the START held below no longer opens the note screen.
    rdram.write_u16(0x800E8880, 0);
    rdram.write_u16(0x800F13F8, 0x1000);
    run_frames(3);
    EXPECT_EQ(step(), address::attract_setup_step);
    EXPECT_TRUE(world().posted.empty());
    // The fake loader answers 0x80300000 + 0x10000 * 4.
    EXPECT_EQ(rdram.read_u32(0x800E883C), 0x80340000u) << "data segment 4's end";
}

}  // namespace
