// The post-race, the series of mode 1, the ending and the full reset.

#include <gtest/gtest.h>

#include <algorithm>

#include "flow_world.h"
#include "game/addresses.h"
#include "game/boot.h"
#include "game/objects.h"

namespace {

using namespace flow_test;
namespace address = game::address;

// Follows the flow from the end of a race through record screens, mode screens, the event series,
// the ending and the full reset. Each test puts the mode, flags and counters into game memory,
// scripts the screens that will report, sets a start step and runs frames until an expected step.
// The results are read from three places: game memory, the calls and mailbox posts the fakes
// recorded, and the trace of steps. World, trace and object pool outlast a loop pass, so loops
// whose checks depend on them reset them first.
class PostRace : public FlowChainTest {
protected:
    // Event n is held on track n here, so one number can be checked against both the event counter
    // and the track.
    PostRace() {
        for (std::uint32_t e = 0; e < 6; ++e) {
            rdram.write_u16(0x800667D0 + 2 * e, static_cast<std::uint16_t>(e + 1));
        }
    }
    // Leaving out the sub-mode writes 0 rather than keeping the old one.
    void set_mode(std::int16_t mode, std::int16_t sub_mode = 0) {
        rdram.write_u16(0x800E884C, static_cast<std::uint16_t>(mode));
        rdram.write_u16(0x800E884E, static_cast<std::uint16_t>(sub_mode));
    }
    // Looks through the steps of all frames since the trace was last cleared, so it also finds
    // steps the flow has already left.
    bool passed(std::uint32_t s) const { return std::find(trace.begin(), trace.end(), s) != trace.end(); }
};

// Zeroes the flow object's wait, which lets the flow leave the record texts step.
void close_record_screens(std::uint8_t* rdram) { game::GameObject{rdram, game::flow_object_800E8810}.set_wait(0); }

TEST_F(PostRace, new_records_of_modes_2_and_3_are_shown_written_and_saved_before_the_mode_screens) {
    world().screens[game::address::start_name_entry_screen] = {effect(5, close_record_screens)};
    set_mode(2);
    // The flags add up to 0x0E04, and three record texts are expected from them below.
    rdram.write_u16(0x8015FD1C, 0x0004 | 0x0400 | 0x0200 | 0x0800);
    // The texts go to places relative to this pointer's target: 0x80162D88 itself, then 0x10 and
    // 0x38 bytes further on.
    rdram.write_u32(0x80162D80, 0x80162D88);
    set_step(address::post_race_load_step);
    ASSERT_GE(run_until(address::post_race_record_texts_step, 10), 0);
    EXPECT_TRUE(has_object(game::address::init_shared_background));
    EXPECT_TRUE(has_object(game::address::start_new_record_notice));
    // The name entry closes on its fifth run, so the flow must still be waiting after these
    // frames.
    run_frames(3);
    EXPECT_EQ(step(), address::post_race_record_texts_step) << "the record screens are open";
    ASSERT_GE(run_until(address::post_race_mode_screen_step, 10), 0);
    std::vector<Call> texts;  // without the object names that creation prints
    for (const Call& call : world().calls_to("game_sprintf")) {
        if (call.args[1] >= 0x800AA3C0 && call.args[1] <= 0x800AA3D4) {
            texts.push_back(call);
        }
    }
    // Must stop the test on a wrong count, since the loop below indexes three entries.
    ASSERT_EQ(texts.size(), 3u);
    const std::array<std::uint32_t, 3> expected[] = {{0x80162D88, 0x800AA3C0, 0x800E882C},
                                                     {0x80162D98, 0x800AA3C8, 0x800E882C},
                                                     {0x80162DC0, 0x800AA3D0, 0x800E882C}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ((std::array<std::uint32_t, 3>{texts[i].args[0], texts[i].args[1], texts[i].args[2]}), expected[i]);
    }
    ASSERT_EQ(world().posted.size(), 1u);
    EXPECT_EQ(rdram.read_s16(0x800E892C), 0) << "save request 4 served";
    EXPECT_FALSE(has_object(game::address::init_shared_background));
}

TEST_F(PostRace, mode_3_without_new_records_skips_the_record_screens_and_the_save) {
    set_mode(3);
    rdram.write_u16(0x8015FD1C, 0);
    set_step(address::post_race_load_step);
    ASSERT_GE(run_until(address::post_race_wait_mode_screen, 10), 0);
    EXPECT_FALSE(passed(address::post_race_record_texts_step));
    EXPECT_TRUE(world().posted.empty());
    EXPECT_TRUE(has_object(game::address::dispatch_mode_screen));
    const auto segments = world().calls_to("load_data_segment");
    // Segment 0 comes first and segment 6 second; the race banks are then placed behind the
    // latter.
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[0].args[0], 0u);
    EXPECT_EQ(segments[1].args[0], 6u);
    EXPECT_EQ(world().calls_to("load_race_banks")[0].args[0], 0x80360000u) << "from data segment 6's end";
}

TEST_F(PostRace, race_again_after_mode_5_races_in_mode_10_and_the_next_post_race_shows_mode_5s_screens) {
    set_mode(5);
    world().screens[game::address::dispatch_mode_screen] = {report(3, -6, -3)};
    set_step(address::post_race_mode_screen_step);
    ASSERT_GE(run_until(address::race_load_step, 20), 0);
    EXPECT_EQ(rdram.read_s16(0x800E884C), 10);
    EXPECT_FALSE(has_object(game::address::dispatch_mode_screen));
    // Enters the step again with mode 10 still set, as after the repeated race, and expects mode 5
    // back.
    set_step(address::post_race_mode_screen_step);
    run_frame();
    EXPECT_EQ(rdram.read_s16(0x800E884C), 5);
    EXPECT_EQ(rdram.read_s8(0x800E8836), 0);
}

TEST_F(PostRace, the_series_counts_events_1_to_6_through_the_mode_set_up_and_the_7th_completes_it) {
    set_mode(1, 3);
    rdram.write_u16(0x800E886A, 1);
    // The result is written by hand, as no screen is scripted to report it.
    rdram.write_u8(0x800E8835, static_cast<std::uint8_t>(-6));
    for (std::int16_t event = 2; event <= 6; ++event) {
        SCOPED_TRACE(event);
        // The first pass, in sub-mode 3, counts the event and clears the sub-mode; a later pass in
        // sub-mode 0 leads on to the mode set-up.
        set_step(address::post_race_wait_mode_screen);
        run_frame();
        EXPECT_EQ(rdram.read_s16(0x800E886A), event);
        EXPECT_EQ(rdram.read_s16(0x800E884E), 0);
        EXPECT_EQ(step(), address::post_race_wait_mode_screen) << "one more pass in sub-mode 0";
        EXPECT_EQ(run_until(address::mode_setup_step), 10);
        run_frame();
        EXPECT_EQ(rdram.read_s16(0x800E8868), event) << "the event's track";
        rdram.write_u16(0x800E884E, 3);  // the pre-race menu's series race, as the menus set it
    }
    // The sixth event was the last with an entry in the track table; counting on to 7 leads to the
    // completion instead of another set-up.
    set_step(address::post_race_wait_mode_screen);
    run_frame();
    EXPECT_EQ(rdram.read_s16(0x800E886A), 7);
    EXPECT_EQ(run_until(address::events_complete_step), 9);
}

TEST_F(PostRace, the_series_outcome_chooses_completion_screen_extra_race_and_final_screen) {
    struct Case {
        std::int16_t outcome;
        bool completion, extra_race;
    };
    // Outcome 0 brings the completion screen and the extra race, 1 and 2 the completion screen
    // alone, and 3 neither.
    for (const Case c : {Case{3, false, false}, Case{0, true, true}, Case{1, true, false}, Case{2, true, false}}) {
        SCOPED_TRACE(c.outcome);
        // This also drops the scripted screens, so they are entered again below. The cleared trace
        // and the fresh object pool keep steps and objects of the last case out of this one.
        world() = World{};
        trace.clear();
        call(address::init_object_pool);
        world().screens[address::scene_banner_start_step] = {report(2, -8)};
        world().screens[game::extra_race_object_80010614] = {report(3, -8)};
        rdram.write_u16(0x8015FC68, static_cast<std::uint16_t>(c.outcome));
        // Nonzero here counts as a save header that is present, so no write is expected; the test
        // below starts from 0 and expects one.
        rdram.write_u16(0x800E8870, 0x1234);
        // A marker: outcomes 0 to 2 replace it with their own number, while 3 leaves it standing.
        rdram.write_u16(0x800E8874, 0x7777);
        set_step(address::events_complete_step);
        ASSERT_GE(run_until(address::final_screen_step, 40), 0);
        EXPECT_EQ(passed(address::events_complete_screen_step), c.completion);
        EXPECT_EQ(passed(address::extra_race_start_step), c.extra_race);
        EXPECT_EQ(rdram.read_s16(0x800E8874), c.outcome > 2 ? 0x7777 : c.outcome);
        EXPECT_TRUE(world().posted.empty()) << "the save header is there";
    }
}

TEST_F(PostRace, a_completed_series_without_the_save_header_writes_it_once) {
    rdram.write_u16(0x8015FC68, 1);
    rdram.write_u16(0x800E8870, 0);
    set_step(address::events_complete_step);
    ASSERT_GE(run_until(address::events_complete_load_step, 10), 0);
    ASSERT_EQ(world().posted.size(), 1u);
    EXPECT_EQ(world().posted[0], 0x800E892Cu);
    EXPECT_EQ(rdram.read_u16(0x800E886E), 255u);
}

TEST_F(PostRace, the_extra_race_is_track_6_or_2_with_one_car_and_no_sound_effects) {
    // The choice word selects the track: 1 gives track 6 and 0 gives track 2.
    for (const std::int16_t choice : {std::int16_t{1}, std::int16_t{0}}) {
        world() = World{};
        rdram.write_u16(0x800E8872, static_cast<std::uint16_t>(choice));
        set_step(address::extra_race_setup_step);
        run_frame();
        EXPECT_EQ(rdram.read_s16(0x800E8868), choice ? 6 : 2);
        EXPECT_EQ(rdram.read_s16(0x800E884C), 3);
        EXPECT_EQ(world().calls_to("load_data_segment")[0].args[0], 5u);
        EXPECT_EQ(world().calls_to("load_model_banks")[0].args[1], 1u);
        EXPECT_EQ(rdram.read_u8(0x800E8837), 1);
        EXPECT_EQ(rdram.read_s16(0x800DB244), 1);
        EXPECT_EQ(run_until(address::extra_race_start_step), 17);
    }
}

TEST_F(PostRace, the_final_screen_ends_in_a_full_reset_that_removes_every_object) {
    world().screens[game::address::start_credits_roll] = {report(2, -8)};
    rdram.write_u16(0x800E8880, 0);
    // Two objects with ids far apart, 0x1234 and 0xF000, show that the reset's removal covers more
    // than the flow's own screens.
    call(address::create_game_object, {game::title_object_80011110, 0x1234, 0});
    call(address::create_game_object, {game::title_object_80011110, 0xF000, 0});
    set_step(address::final_load_step);
    ASSERT_GE(run_until(address::flow_reset_step, 40), 0);
    EXPECT_TRUE(objects().empty());
    EXPECT_EQ(rdram.read_s16(0x800DB244), 0);
    run_frames(2);
    EXPECT_EQ(step(), address::boot_done_step) << "past power-on, straight back to the attract sequence";
}

}  // namespace
