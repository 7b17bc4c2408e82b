// Game mode 1's race players on scripted laps: the rolling-start race (its finish once another
// racer has finished, the place tie-break, the start camera's wobble, the stop zone), the timed
// laps and the single lap, and the time-limit races with the stop zone's hand-back of the car.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>

#include "game/car.h"
#include "game/flow.h"
#include "game/flow_chains.h"
#include "game/race.h"
#include "game/scheduler.h"
#include "game/sections.h"
#include "presentation_fixture.h"

namespace {

using namespace presentation_test;
namespace address = game::address;

// Tests count the player's children with this id to check that each completed lap made its notice,
// including the lap that ends the race.
constexpr std::uint32_t lap_notice_id = 0x1801;

// Runs the player's steps one at a time with the routines around them replaced by fakes. What a
// step sees is decided by three scripted members: laps (does a lap complete), position (the place)
// and in_stop_zone. A test picks the step to start in with set_callback, calls frame and then
// reads the memory and the objects the step left behind.
class Mode1Players : public PresentationTest {
protected:
    Mode1Players() {
        // A lap completes when the script says so: its index is the laps done so far.
        fakes.bind(address::update_lap_count, "update_lap_count", [this](std::uint8_t*, vantor::RegisterContext* c) {
            // An empty queue means no lap, and each call uses up one entry, so a second call
            // within the same frame cannot complete a second lap.
            const bool completes = !laps.empty() && laps.front();
            if (!laps.empty()) {
                laps.pop_front();
            }
            if (!completes) {
                // No lap is reported as -1 and not 0, because 0 is the index of the first lap.
                c->r2 = static_cast<std::uint32_t>(-1);
                return;
            }
            // The old count is returned and the new one stored: with 0 laps done the step receives
            // index 0 and finds a count of 1. From -1, as in the rolling start, the returned index
            // is -1 as well, so only the stored count, now 0, tells that crossing from a frame
            // without one.
            const std::int16_t lap = race.player.laps_done().get();
            race.player.laps_done().set(static_cast<std::int16_t>(lap + 1));
            c->r2 = static_cast<std::uint32_t>(lap);
        });
        // No checkpoint is ever passed here, so laps alone drive the race.
        fakes.bind(address::test_lap_checkpoint, "test_lap_checkpoint",
                   [](std::uint8_t*, vantor::RegisterContext* c) { c->r2 = static_cast<std::uint32_t>(-1); });
        // The place is rewritten whenever a step asks for it, so a test sets the position member
        // and not the player's own field, which would be overwritten.
        fakes.bind(address::update_race_position, "update_race_position",
                   [this](std::uint8_t*, vantor::RegisterContext*) { race.player.race_position().set(position); });
        fakes.bind(address::test_car_in_stop_zone, "test_car_in_stop_zone",
                   [this](std::uint8_t*, vantor::RegisterContext* c) { c->r2 = in_stop_zone ? 1 : 0; });
        // These routines get a name and no behaviour. They are kept out of the way, and their
        // recorded calls can still be looked up by that name with calls_to.
        for (const auto& [routine, name] : std::initializer_list<std::pair<std::uint32_t, const char*>>{
                 {address::update_player_view, "update_player_view"},
                 {address::draw_lap_time_rows, "draw_lap_time_rows"},
                 {address::draw_lap_timer_hud, "draw_lap_timer_hud"},
                 {address::draw_countdown_hud, "draw_countdown_hud"},
                 {address::draw_car_level_readout, "draw_car_level_readout"},
                 {address::select_finish_camera, "select_finish_camera"},
                 {address::update_orbit_finish_camera, "update_orbit_finish_camera"},
                 {address::show_finish_text_orbit, "show_finish_text_orbit"},
                 {address::show_finish_text_chase, "show_finish_text_chase"},
                 {address::show_finish_text_spin, "show_finish_text_spin"},
                 {address::stop_rumble, "stop_rumble"},
                 {address::stop_engine_voices, "stop_engine_voices"},
             }) {
            fakes.bind(routine, name);
        }
        // Short marker strings take the place of the game's texts, so that a drawn item can be
        // recognised in the frame: "P%d" with place 2 shows up as "P2".
        rdram.write_string(game::position_format_800AA93C, "P%d");
        rdram.write_string(game::position_element_800AA940, "TH");
        rdram.write_string(game::position_frame_800AA944, "FRAME");
        rdram.write_string(game::leader_lap_format_800AA948, "LEAD %d");
        rdram.write_string(game::laps_to_run_format_800AA94C, "/%d");
        // The last two numbers are the caption's position: "TIME UP" with 24, 14 is later expected
        // on screen as "TIME UP@24,14".
        write_caption(rdram, 109, 0x80610000, "LAPLABEL", 20, 10);
        write_caption(rdram, 110, 0x80610010, "TIMERFRAME", 22, 12);
        write_caption(rdram, 116, 0x80610020, "TIME UP", 24, 14);
        // With five laps to run and none done, completing the first leaves 4, the number expected
        // in the result word.
        game::race_rules_s16_8015FC34.set(rdram.base(), 5);
        game::someone_finished_s16_8015FC36.set(rdram.base(), 0);
        // Starting without a best lap lets the first completed lap set one, whatever its time.
        game::best_lap_time_u32_8015FD24.set(rdram.base(), game::no_best_lap);
        game::race_end_code_s16_8015FD18.set(rdram.base(), 0);
        // Bit 0 belongs to this player and starts set, so that a finish can be seen clearing it.
        game::pause_mask_u16_8015FC30.set(rdram.base(), 1);
        // This scene byte must start at 0, because the finish tests expect to find 1 in it.
        rdram.write_u8(race.scene + 0x121, 0);
        race.player.laps_done().set(0);
        race.player.race_timer().set(0);
    }

    // One frame of the player's step as the runner would run it (the step's children stay idle).
    void frame(bool lap_completes = false) {
        // The script is replaced, not extended, so an entry that a step did not use cannot
        // complete a lap in a later frame.
        laps.assign(1, lap_completes);
        rig.fakes.begin_frame(++frame_number);
        // The step is read from the object anew each time, so a change of step made in one frame
        // takes effect in the next.
        run_as(race.player.address(), step_of(race.player.address()));
    }
    std::uint32_t step() const { return rdram.read_u32(race.player.address()); }
    // The parent is compared too, so notices and banners that hang under other objects are not
    // counted.
    std::size_t children_with_id(std::uint32_t id) const {
        const auto objects = rig.objects();
        return static_cast<std::size_t>(std::count_if(objects.begin(), objects.end(), [&](const auto& o) {
            return o.id == id && o.parent == race.player.address();
        }));
    }
    void lap_time(std::int32_t lap, std::uint32_t ticks) { rdram.write_u32(race.player.lap_time(lap).address(), ticks); }
    // A prefix is enough, so callers can leave out the position and style that follow the text.
    bool frame_shows(const std::string& prefix) const {
        const auto texts = last_frame_texts();
        return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.starts_with(prefix); });
    }

    // Members are built in this order before the constructor body runs, so the body's own values
    // are written after whatever start_race has set up.
    testsupport::RecordingFakes fakes{rdram};
    Race race = start_race();
    std::deque<bool> laps;
    std::int16_t position = 1;
    bool in_stop_zone = false;
    int frame_number = 100;
};

TEST_F(Mode1Players, once_another_racer_has_finished_the_player_finishes_at_the_next_lap_without_that_frames_hud) {
    for (std::int32_t lap = 0; lap < 4; ++lap) {
        // Lap times are in units ten times finer than the stored results: 400000 becomes the best
        // lap of 40000 checked at the end.
        lap_time(lap, 400000);
    }
    race.player.set_callback(address::lap_race_player_step);
    position = 2;
    frame(true);
    EXPECT_TRUE(frame_shows("LAPLABEL")) << "a lap of a race nobody has finished";
    EXPECT_EQ(children_with_id(0x1802), 1u) << "the laps-left banner";
    EXPECT_EQ(step(), address::lap_race_player_step);
    // A result word holds the laps still to run in its top byte and the race time divided by 10
    // below it. After lap 1 of 5 the top byte is 4.
    const auto time = static_cast<std::uint32_t>(race.player.race_timer().get() / 10);
    EXPECT_EQ(game::result_words_u32_8015FC48[0].get(rdram.base()), (4u << 24) | time) << "laps to run, time";

    // From here on somebody has finished. The next two frames show that this alone does not end
    // the player's race: a completed lap is needed as well.
    game::someone_finished_s16_8015FC36.set(rdram.base(), -1);
    frame(false);
    EXPECT_EQ(step(), address::lap_race_player_step) << "no lap completed";
    frame(true);
    EXPECT_FALSE(frame_shows("LAPLABEL"));
    EXPECT_FALSE(frame_shows("LEAD"));
    EXPECT_TRUE(frame_shows("P2@260,36 3/9"));
    EXPECT_EQ(children_with_id(0x1802), 1u) << "no banner for a finishing lap";
    EXPECT_EQ(children_with_id(lap_notice_id), 2u) << "every completed lap has its notice";
    EXPECT_EQ(step(), address::final_place_step);
    EXPECT_EQ(rdram.read_u8(race.scene + 0x121), 1);
    EXPECT_EQ(game::pause_mask_u16_8015FC30.get(rdram.base()) & 1, 0);
    EXPECT_EQ(game::wide_near_band_s16_8015FC3C.get(rdram.base()), -1);
    EXPECT_EQ(rdram.read_s16(0x8015FC68), 1) << "final place is the position, 0-based";
    EXPECT_EQ(game::best_lap_time_u32_8015FD24.get(rdram.base()), 40000u);
}

TEST_F(Mode1Players, the_last_lap_finishes_the_race_and_counts_the_finisher) {
    game::race_rules_s16_8015FC34.set(rdram.base(), 2);
    // One lap of two is done, so the lap completed in this frame has index 1, the last one.
    race.player.laps_done().set(1);
    lap_time(1, 500000);
    race.player.set_callback(address::lap_race_player_step);
    frame(true);
    EXPECT_EQ(step(), address::final_place_step);
    EXPECT_EQ(rdram.read_u16(race.scene + 0x124), 1);
    EXPECT_EQ(game::someone_finished_s16_8015FC36.get(rdram.base()), -1);
}

TEST_F(Mode1Players, a_lap_past_the_32_entry_table_reads_its_entry_from_the_start_of_the_table) {
    game::race_rules_s16_8015FC34.set(rdram.base(), -1);
    race.player.laps_done().set(33);
    // Lap index 33 lies past the 32 entries and wraps to 33 - 32 = 1, so the time is expected from
    // entry 1, 123450 / 10 = 12345. The best-lap index is still stored unwrapped, as 33.
    lap_time(1, 123450);
    // This tiny value is a trap: read as a lap time it would give a best lap of 1.
    rdram.write_u32(race.player.lap_times().get() + 4 * 32, 10);  // the word past the table
    race.player.set_callback(address::lap_race_player_step);
    frame(true);
    EXPECT_EQ(game::best_lap_time_u32_8015FD24.get(rdram.base()), 12345u);
    EXPECT_EQ(game::best_lap_index_s16_8015FD1E.get(rdram.base()), 33);
}

TEST_F(Mode1Players, equal_final_places_are_split_by_the_result_words_and_pick_the_finish_sequence) {
    struct Case {
        std::int16_t place;
        std::vector<std::pair<std::int16_t, std::uint32_t>> others;  // racers 2..8: place, result word
        std::int16_t split_place;
        std::uint32_t next;
        std::uint32_t banner;  // 0: none
    };
    // The player's word is 100, and each racer with the same place and a smaller word moves the
    // player back by one. In the second case 50 does and 150 does not, giving place 1. In the
    // third, 50 and 60 both do, giving 2 + 2 = 4, while the racer in place 3 is ignored. Place -1
    // stays as it is even against a smaller word.
    const Case cases[] = {
        {0, {}, 0, address::podium_finish_step, 0x1A01},
        {0, {{0, 50}, {0, 150}}, 1, address::podium_finish_step, 0x1A02},
        {2, {{2, 50}, {3, 60}, {2, 60}}, 4, address::midfield_finish_step, 0},
        {5, {{5, 10}}, 6, address::backfield_finish_step, 0},
        {-1, {{-1, 10}}, -1, address::podium_finish_step, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "place " << c.place);
        // Unlisted racers get a place that no case uses and the largest possible word, so they can
        // neither tie with the player nor win a tie.
        for (std::uint32_t i = 0; i < 8; ++i) {
            rdram.write_u16(0x8015FC68 + 2 * i, 0xFFF0);
            game::result_words_u32_8015FC48[i].set(rdram.base(), 0xFFFFFFFF);
        }
        rdram.write_u16(0x8015FC68, static_cast<std::uint16_t>(c.place));
        game::result_words_u32_8015FC48[0].set(rdram.base(), 100);
        for (std::uint32_t i = 0; i < c.others.size(); ++i) {
            rdram.write_u16(0x8015FC68 + 2 * (i + 1), static_cast<std::uint16_t>(c.others[i].first));
            game::result_words_u32_8015FC48[i + 1].set(rdram.base(), c.others[i].second);
        }
        // Banners of the previous case are removed first; otherwise they would still hang under
        // the player and be counted for this case.
        for (const std::uint32_t banner : {0x1A01u, 0x1A02u, 0x1A03u}) {
            if (const std::uint32_t object = rig.object_with_id(banner)) {
                run_as(object, kill_current_object);
            }
        }
        const std::size_t banners_before = rig.objects().size();
        race.player.set_callback(address::final_place_step);
        frame();
        EXPECT_EQ(rdram.read_s16(0x8015FC68), c.split_place);
        EXPECT_EQ(step(), c.next);
        // Only the player's step runs here, not the car's, so the handover to automatic driving is
        // visible as a pending callback together with flag 0x8000.
        const game::CarObject car{rdram.base(), race.car};
        EXPECT_EQ(car.pending_callback(), address::auto_drive_start_step);
        EXPECT_NE(car.flags() & 0x8000, 0);
        EXPECT_EQ(rig.objects().size() - banners_before, c.banner ? 1u : 0u);
        if (c.banner) {
            EXPECT_EQ(children_with_id(c.banner), 1u);
        }
    }
}

TEST_F(Mode1Players, the_start_cameras_wobble_stays_between_38_and_42_under_random_input) {
    // The fixed seed makes the 10000 frames repeatable.
    std::mt19937 random{73};
    fakes.bind(address::next_random, "next_random",
               [&random](std::uint8_t*, vantor::RegisterContext* c) { c->r2 = static_cast<std::uint32_t>(random()); });
    game::random_salt_u32_800E8830.set(rdram.base(), 0x1234);
    rdram.write_u8(game::rolling_start_labels_u8_8008EE34[0].address, 109);
    rdram.write_u8(game::rolling_start_labels_u8_8008EE34[1].address, 110);
    // A count of -1 stands for a start line not yet crossed; the first crossing raises it to 0.
    race.player.laps_done().set(-1);
    race.player.set_callback(address::start_free_run_player);
    frame();
    EXPECT_EQ(game::grid_speed_f32_801626F4.get(rdram.base()), 40.0f);
    const game::CarObject car{rdram.base(), race.car};
    EXPECT_EQ(car.pending_callback(), address::release_grid_hold_step);
    EXPECT_EQ(step(), address::free_run_player_step);
    // The extremes are tracked because staying within the range is not enough: the wobble must
    // also reach 38 and 42 exactly, which a value stuck near 40 would not.
    float lowest = 40.0f;
    float highest = 40.0f;
    for (int i = 0; i < 10000; ++i) {
        frame();
        const float wobble = game::grid_speed_f32_801626F4.get(rdram.base());
        ASSERT_GE(wobble, 38.0f) << "frame " << i;
        ASSERT_LE(wobble, 42.0f) << "frame " << i;
        lowest = std::min(lowest, wobble);
        highest = std::max(highest, wobble);
        // Recorded frames are dropped now and then so that they do not pile up over the long run.
        if (i % 512 == 0) {
            rig.fakes.forget_frames();
        }
    }
    EXPECT_EQ(lowest, 38.0f);
    EXPECT_EQ(highest, 42.0f);
    EXPECT_TRUE(frame_shows("LAPLABEL") || frame_shows("TIMERFRAME"));

    game::race_rules_s16_8015FC34.set(rdram.base(), 5);
    // A different bit is set beforehand to show that the crossing replaces the mask with 1 and
    // does not merely add bit 0. The result word then holds five laps to run and a time of 0.
    game::pause_mask_u16_8015FC30.set(rdram.base(), 0x2000);
    frame(true);
    EXPECT_EQ(step(), address::lap_race_player_step) << "the first crossing starts the race";
    EXPECT_EQ(game::pause_mask_u16_8015FC30.get(rdram.base()), 1);
    EXPECT_EQ(game::result_words_u32_8015FC48[0].get(rdram.base()), 5u << 24);
}

TEST_F(Mode1Players, the_stop_zone_holds_the_race_until_the_car_is_handed_back_and_a_24_lap_race_shows_the_level) {
    game::race_rules_s16_8015FC34.set(rdram.base(), 24);
    race.player.set_callback(address::lap_race_player_step);
    in_stop_zone = true;
    frame();
    EXPECT_EQ(step(), address::stop_zone_entry_step);
    EXPECT_EQ(fakes.calls_to("draw_car_level_readout").at(0).a[0], 200u);
    in_stop_zone = false;
    // With bit 0 clear, two frames bring the player into the stop zone step and leave it there,
    // although the car no longer tests as inside the zone. Setting bit 0 is what lets the race
    // resume.
    game::pause_mask_u16_8015FC30.set(rdram.base(), 0);
    frame();
    frame();
    EXPECT_EQ(step(), address::stop_zone_step) << "the stop drive still has the car";
    game::pause_mask_u16_8015FC30.set(rdram.base(), 1);
    frame();
    EXPECT_EQ(step(), address::lap_race_player_step);
}

TEST_F(Mode1Players, the_timed_laps_keep_the_best_lap_and_the_single_lap_the_lap_just_run) {
    // Divided by 10 these are 60000, 70000 and 45000, so the slower second lap must leave 60000 in
    // place and the third must replace it.
    const std::uint32_t times[] = {600000, 700000, 450000};
    for (std::int32_t lap = 0; lap < 3; ++lap) {
        lap_time(lap, times[lap]);
    }
    game::race_rules_s16_8015FC34.set(rdram.base(), 3);
    race.player.set_callback(address::start_timed_laps_player);
    frame();
    // The set-up stores the largest unsigned value, so that any real lap time is smaller and
    // becomes the first best.
    EXPECT_EQ(game::result_words_u32_8015FC48[0].get(rdram.base()), 0xFFFFFFFFu);
    race.player.set_callback(address::timed_laps_step);
    const std::uint32_t best[] = {60000, 60000, 45000};
    for (std::uint32_t lap = 0; lap < 3; ++lap) {
        frame(true);
        EXPECT_EQ(game::result_words_u32_8015FC48[0].get(rdram.base()), best[lap]) << "after lap " << lap;
    }
    EXPECT_EQ(children_with_id(lap_notice_id), 3u);
    EXPECT_EQ(step(), address::timed_laps_finish_step);
    EXPECT_EQ(rdram.read_u8(race.scene + 0x121), 1);
    EXPECT_EQ(race.player.finish_wait().get(), 60000);

    // The single lap stores whatever its lap took.
    race.player.laps_done().set(0);
    // The old value of 1000 is lower than the coming 90000. A step that kept the better time would
    // leave it, so this tells storing the last lap apart from keeping the best.
    game::result_words_u32_8015FC48[0].set(rdram.base(), 1000);
    lap_time(0, 900000);
    race.player.set_callback(address::single_lap_step);
    frame(true);
    EXPECT_EQ(game::result_words_u32_8015FC48[0].get(rdram.base()), 90000u);
    EXPECT_EQ(step(), address::single_lap_finish_step);
}

TEST_F(Mode1Players, a_time_limit_race_ends_at_the_first_lap_completed_once_the_limit_is_spent) {
    race.player.set_callback(address::time_limit_race_step);
    game::time_limit_left_s32_8015FC40.set(rdram.base(), 5000);
    frame(true);
    EXPECT_EQ(step(), address::time_limit_race_step) << "time was left";
    EXPECT_EQ(children_with_id(lap_notice_id), 1u);
    // The limit is now spent, yet the race goes on through the frame without a lap and ends at the
    // next completed one.
    game::time_limit_left_s32_8015FC40.set(rdram.base(), 0);
    frame(false);
    EXPECT_EQ(step(), address::time_limit_race_step) << "no lap completed";
    frame(true);
    EXPECT_EQ(children_with_id(lap_notice_id), 2u) << "the finishing lap has its notice";
    EXPECT_EQ(step(), address::time_limit_finish_setup_step);
    const game::CarObject car{rdram.base(), race.car};
    EXPECT_EQ(car.pending_callback(), address::auto_drive_start_step);
    EXPECT_NE(car.flags() & 0x8000, 0);
    // The finish set-up is a step of its own, so the caption, the scene byte and the cleared mask
    // bit are checked after one more frame.
    frame();
    EXPECT_EQ(step(), address::time_limit_finish_step);
    EXPECT_TRUE(frame_shows("TIME UP@24,14 6/3"));
    EXPECT_EQ(rdram.read_u8(race.scene + 0x121), 1);
    EXPECT_EQ(game::pause_mask_u16_8015FC30.get(rdram.base()) & 1, 0);
}

TEST_F(Mode1Players, a_time_limit_race_ending_in_the_stop_zone_restores_the_car_set_up_and_marks_the_mask) {
    for (std::uint32_t i = 0; i < 22; ++i) {
        // The source bytes run from 0x80 to 0x95 and the target starts at 0, so a missing or
        // misplaced byte shows up in the comparison.
        rdram.write_u8(game::pit_setups_8015FDC8 + i, static_cast<std::uint8_t>(0x80 + i));
        rdram.write_u8(game::car_specifications_8015FD98 + i, 0);
    }
    // A marker directly behind the record reveals a copy that runs one byte too far.
    rdram.write_u8(game::car_specifications_8015FD98 + 22, 0x5A);
    game::pause_mask_u16_8015FC30.set(rdram.base(), 0);
    game::time_limit_left_s32_8015FC40.set(rdram.base(), 0);
    race.player.set_callback(address::time_limit_stop_zone_step);
    frame(true);
    EXPECT_EQ(step(), address::time_limit_finish_setup_step);
    // In the stop zone the next drive is left in the car's return callback, whereas a finish out
    // on the course sets the pending callback.
    EXPECT_EQ(game::CarObject(rdram.base(), race.car).return_callback(), address::race_end_auto_drive_step);
    EXPECT_EQ(game::pause_mask_u16_8015FC30.get(rdram.base()), 0x4000);
    for (std::uint32_t i = 0; i < 22; ++i) {
        EXPECT_EQ(rdram.read_u8(game::car_specifications_8015FD98 + i), 0x80 + i);
    }
    EXPECT_EQ(rdram.read_u8(game::car_specifications_8015FD98 + 22), 0x5A) << "only the 22-byte record";
}

}  // namespace
