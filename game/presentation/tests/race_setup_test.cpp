// The start and end of a race: the race scene's objects by game mode, its reveal, finish decision,
// brake hold and removal; the player cars with their race players; the race player set-ups and
// the first step that their start gives each game mode.

#include <gtest/gtest.h>

#include <map>

#include "game/car.h"
#include "game/flow.h"
#include "game/flow_chains.h"
#include "game/input.h"
#include "game/race.h"
#include "presentation_fixture.h"

namespace {

using namespace presentation_test;
using testsupport::RoutineCall;
namespace address = game::address;

// This id is also the lower bound of the id range that removes the race. The objects the tests
// find below the scene have ids from 0x1010 to 0x1FFF, so killing 0x1000 to 0x1FFF takes them all
// with it.
constexpr std::uint32_t scene_id = 0x1000;

// Puts recording fakes in place of the loaders, the car builder and similar routines, then seeds
// the emulated memory that the set-ups read. A test selects the game mode first, since the set-ups
// branch on it, then runs one routine as an object and reads the result back from memory, the
// object list and the recorded calls. Calls made through this fixture's routines are in its own
// `fakes`; music, fades and removal are recorded in `rig.fakes`.
class RaceSetup : public PresentationTest {
protected:
    RaceSetup() {
        fakes.bind(address::select_track_lighting, "select_track_lighting");
        fakes.bind(address::begin_race_setup, "begin_race_setup");
        // The fake returns its result in r2, the MIPS register for return values. It reads
        // `scene_end` when called, so a test can move the end of the loaded scene before each
        // set-up.
        fakes.bind(address::load_scene_resource, "load_scene_resource",
                   [this](std::uint8_t*, vantor::RegisterContext* c) { c->r2 = scene_end; });
        fakes.bind(address::fade_out_picture, "fade_out_picture");
        // Samples the last byte of the second player's 22-byte entry (22 + 21 = 43) at the moment
        // the car is built. Looking at memory afterwards would show that the copy was made, but
        // not that it came before the build.
        fakes.bind(address::spawn_car, "spawn_car", [this](std::uint8_t*, vantor::RegisterContext*) {
            copy_at_spawn = rdram.read_u8(game::pit_setups_8015FDC8 + 22 + 21);
        });
        fakes.bind(address::init_race_participant, "init_race_participant");
        // The 7 is a recognisable answer: the start test looks for it again in the player's held
        // view section.
        fakes.bind(address::locate_view_record_section, "locate_view_record_section",
                   [](std::uint8_t*, vantor::RegisterContext* c) { c->r2 = 7; });
        fakes.bind(address::load_pending_resources, "load_pending_resources");
        fakes.bind(address::init_lap_rows, "init_lap_rows");
        // Track 3 picks entry 3 of both checkpoint list tables below, and a marker of 0 picks the
        // forward one. The two entries hold different addresses, so a set-up that took the wrong
        // direction would show.
        game::track_number_s16_800E8868.set(rdram.base(), 3);
        game::variant_marker_u16_800E886E.set(rdram.base(), 0);
        rdram.write_string(game::race_scene_name_800AA714, "RACE");
        rdram.write_u32(game::checkpoint_lists_u32_8008EBB4[3].address, 0x80601000);
        rdram.write_u32(game::reversed_checkpoint_lists_u32_8008EBEC[3].address, 0x80602000);
        // This distance should turn up again in the rank records, which proves that they are
        // filled from this variable and not from a constant.
        rdram.write_f64(game::rank_distance_start_f64_800AAB90.address, 1.0e9);
    }

    // Must be called before the routine under test runs. The variant goes into the quit option
    // variable, which the start of a player reads to tell the variants of mode 1, sub-mode 1
    // apart.
    void game_mode(std::int16_t mode, std::int16_t sub_mode = 0, std::uint16_t variant = 0) {
        game::game_mode_s16_800E884C.set(rdram.base(), mode);
        game::game_sub_mode_s16_800E884E.set(rdram.base(), sub_mode);
        game::quit_option_u16_8015FD84.set(rdram.base(), variant);
    }

    // The scene set up once; its children by id with their first steps.
    std::uint32_t set_up_scene() {
        // The object begins with an empty step and the set-up is then run on it directly. No frame
        // passes, so the children still hold the first step they were created with when a test
        // reads them.
        const std::uint32_t scene = rig.create(address::empty_step, scene_id);
        run_as(scene, init_race_scene);
        return scene;
    }
    // Keyed by id, so comparisons don't depend on the order of creation. Two children with the
    // same id would fold into one entry, the later one winning. Parent 0 stands for objects
    // without a parent.
    std::map<std::uint32_t, std::uint32_t> children_of(std::uint32_t parent) const {
        std::map<std::uint32_t, std::uint32_t> out;
        for (const auto& object : rig.objects()) {
            if (object.parent == parent) {
                out[object.id] = object.step;
            }
        }
        return out;
    }

    testsupport::RecordingFakes fakes{rdram};
    // Lies below 0x8035F800, where the replay buffer starts, so by default there is room for the
    // buffer.
    std::uint32_t scene_end = 0x80300000;
    // Starts at 0, which differs from the expected 0x55, so a car that is never built can't pass
    // for one built from the right copy.
    std::uint8_t copy_at_spawn = 0;
};

TEST_F(RaceSetup, the_eight_car_race_holds_the_racing_mask_and_creates_seven_computer_cars_after_the_player) {
    game_mode(1, 3);
    const std::uint32_t scene = set_up_scene();
    std::map<std::uint32_t, std::uint32_t> expected{{0x1010, address::init_player_car},
                                                    {0x101E, address::car_contact_start_step},
                                                    {0x101F, address::run_car_pass},
                                                    {0x1100, address::init_split_feed}};
    for (std::uint32_t n = 0; n < 7; ++n) {
        // Each computer car has its own first step, and these routines lie 0x54 bytes apart: id
        // 0x1011 starts at 0x8002CEC4 and id 0x1017 at 0x8002CEC4 + 6 * 0x54 = 0x8002D0BC.
        expected[0x1011 + n] = 0x8002CEC4 + 0x54 * n;
    }
    EXPECT_EQ(children_of(scene), expected);
    // Looks up the one id instead of comparing the whole map, because other objects without a
    // parent may exist. A missing id makes `at` throw, which fails the test.
    EXPECT_EQ(children_of(0).at(0x1001), address::init_lighting_controller) << "the lighting has no parent";
    EXPECT_EQ(game::pause_mask_u16_8015FC30.get(rdram.base()), 0x8000);
    EXPECT_EQ(game::participant_count_u8_801608D8.get(rdram.base()), 8);
    // Holds 1 with one human player and 3 with two, as the split-screen test shows.
    EXPECT_EQ(rdram.read_u8(scene + 0x120), 1);
    EXPECT_EQ(game::checkpoint_list_u32_80160918.get(rdram.base()), 0x80601000u);
    EXPECT_EQ(game::best_lap_time_u32_8015FD24.get(rdram.base()), 0x07FFFFFFu);
    EXPECT_EQ(rdram.read_s16(0x8015FC68 + 14), -1);
    // Rank records are 16 bytes each with the distance as a double at offset 8. Checking record 7,
    // the last of the eight, shows that the fill reaches every participant's end of the table.
    EXPECT_EQ(rdram.read_f64(game::rank_records_80160858 + 16 * 7 + 8), 1.0e9);
    EXPECT_EQ(fakes.calls_to("select_track_lighting").at(0).a[0], 1u);
    EXPECT_EQ(fakes.calls_to("begin_race_setup").at(0).a[0], 2u);
    EXPECT_EQ((std::pair{game::line_section_after_u16_80160912.get(rdram.base()),
                         game::line_section_before_u16_80160914.get(rdram.base())}),
              (std::pair<std::uint16_t, std::uint16_t>{2, 1}));
    // The first word of an object is its current step. The set-up replaces the empty step with the
    // wait for the view, which is where the reveal test picks up.
    EXPECT_EQ(rdram.read_u32(scene), address::race_scene_wait_view);
}

TEST_F(RaceSetup, the_replay_buffer_is_given_only_where_the_loaded_scene_leaves_room_and_replays_mute_the_effects) {
    struct Case {
        std::int16_t mode;
        std::uint32_t scene_end;
        std::uint32_t buffer;
        std::int32_t size;
        bool replay_music;
    };
    // A value that is neither the buffer's address nor 0, so a cursor that was left alone can be
    // told from one that was cleared.
    constexpr std::uint32_t untouched = 0x12345678;
    // For modes 4 and 5 the scene may end exactly at 0x8035F800, but 4 bytes more and the buffer
    // is refused: the cursor keeps its old value while the frames left become 0. Mode 2 gets the
    // buffer even when the scene ends at 0x80380000, beyond the buffer's start. Mode 8 gets it too
    // and is the one case that mutes the effects and loads music.
    const Case cases[] = {
        {4, 0x8035F800, 0x8035F800, 0xC000, false}, {4, 0x8035F804, untouched, 0, false},
        {5, 0x8035F804, untouched, 0, false},       {5, 0x80300000, 0x8035F800, 0xC000, false},
        {2, 0x80380000, 0x8035F800, 0xC000, false}, {8, 0x80300000, 0x8035F800, 0xC000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " scene end " << std::hex << c.scene_end);
        game_mode(c.mode);
        scene_end = c.scene_end;
        game::replay_cursor_u32_800E8844.set(rdram.base(), untouched);
        // Matches neither 0 nor 0xC000, so both outcomes require a real write by the set-up.
        game::replay_frames_left_s32_800E8848.set(rdram.base(), 0x777);
        game::sound_mute_u8_800E8837.set(rdram.base(), 0);
        // Recorded calls pile up over the cases, so each case compares against the count taken
        // just before its own set-up.
        const int before = static_cast<int>(rig.fakes.calls_to("load_music").size());
        set_up_scene();
        EXPECT_EQ(game::replay_cursor_u32_800E8844.get(rdram.base()), c.buffer);
        EXPECT_EQ(game::replay_frames_left_s32_800E8848.get(rdram.base()), c.size);
        EXPECT_EQ(game::sound_mute_u8_800E8837.get(rdram.base()), c.replay_music ? 1 : 0);
        const auto music = rig.fakes.calls_to("load_music");
        // An assertion that stops the test, because `back` below needs at least one recorded call.
        ASSERT_EQ(static_cast<int>(music.size()) - before, c.replay_music ? 1 : 0);
        if (c.replay_music) {
            EXPECT_EQ(music.back().args, std::vector<std::uint32_t>{6});
        }
    }
}

// Two human cars take ids 0x1010 and 0x1011, where the eight-car race has its player and its first
// computer car. The contact step and the split feed of that race are absent, and the HUD sprite
// gets 0x1FFF, the last id that the removal covers.
TEST_F(RaceSetup, the_split_screen_race_creates_both_players_cars_and_the_hud_sprite) {
    game_mode(4);
    const std::uint32_t scene = set_up_scene();
    EXPECT_EQ(children_of(scene), (std::map<std::uint32_t, std::uint32_t>{{0x1010, address::init_split_player_car_1},
                                                                           {0x1011, address::init_split_player_car_2},
                                                                           {0x101F, address::run_car_pass},
                                                                           {0x1FFF, address::init_hud_sprite}}));
    EXPECT_EQ(game::pause_players_u8_800E8838.get(rdram.base()), 3);
    EXPECT_EQ(rdram.read_u8(scene + 0x120), 3);
}

// The scene is revealed in one of two ways, chosen by the fade state: from a full cover (-4) by a
// white fade in, otherwise by fading out the course picture. Both must keep the same delay and end
// with the same signal.
TEST_F(RaceSetup, the_reveal_fades_in_the_fifth_frame_after_the_view_is_ready_and_then_signals_the_race) {
    for (const bool covered : {true, false}) {
        SCOPED_TRACE(covered ? "covered" : "under the course picture");
        game::fade_state_s16_8015FC0C.set(rdram.base(), covered ? -4 : 0);
        game::screen_result_s8_800E8835.set(rdram.base(), 0);
        game::view_ready_s16_8015FC32.set(rdram.base(), 0);
        // Clears this fixture's calls only, which is enough for `fade_out_picture`. The fade in is
        // recorded in `rig.fakes` and is counted by difference instead.
        fakes.calls.clear();
        const std::uint32_t scene = rig.create(address::race_scene_wait_view, scene_id);
        // Two frames without the flag, so that the delay can't be counted from the creation of the
        // scene.
        rig.run_frames(2);
        // The same -1 that `start_race_player` writes, so in a race it is the player's start that
        // releases the scene's wait.
        game::view_ready_s16_8015FC32.set(rdram.base(), -1);
        // The number of the frame that will first see the flag. The fade is expected at this
        // number plus 5, so the loop below runs six frames when all is well; it gives up after 8
        // and leaves `fade_frame` at -1.
        const int first = rig.fakes.frame().number + 1;
        const int fades_before = static_cast<int>(rig.fakes.calls_to("start_fade_in").size());
        int fade_frame = -1;
        for (int i = 0; i < 8 && fade_frame < 0; ++i) {
            rig.run_frame();
            const bool faded = covered ? static_cast<int>(rig.fakes.calls_to("start_fade_in").size()) > fades_before
                                       : fakes.count("fade_out_picture") > 0;
            if (faded) {
                fade_frame = rig.fakes.frame().number - first;
            }
        }
        EXPECT_EQ(fade_frame, 5) << "frames after the one that saw the flag";
        if (covered) {
            EXPECT_EQ(rig.fakes.calls_to("start_fade_in").back().args, (std::vector<std::uint32_t>{255, 255, 255, 16}));
        } else {
            EXPECT_EQ(fakes.calls_to("fade_out_picture").at(0).a[0], 16u);
            game::fade_state_s16_8015FC0C.set(rdram.base(), 0);
        }
        EXPECT_NE(rig.run_until([&] { return game::screen_result_s8_800E8835.get(rdram.base()) == 5; }, 120), -1);
        EXPECT_EQ(rdram.read_u32(scene), address::race_scene_watch_finish);
        // Removes this pass's scene before the next pass creates another with the same id; the
        // extra frame lets the kill step run.
        rdram.write_u32(scene, address::kill_current_object);
        rig.run_frame();
    }
}

// A player who finishes alone wins whatever the positions. If both finish in one frame, the car
// further along the course's x direction wins, and equal x gives the separate result 67.
TEST_F(RaceSetup, two_players_finishing_in_one_frame_are_split_by_the_courses_direction_along_x) {
    struct Case {
        std::uint8_t finished;
        std::uint8_t smaller_x_ahead;
        double x1, x2;
        std::uint8_t result;
    };
    // With the flag at 1 the smaller x is ahead: 5 against 10 gives player 1, 15 against 10 gives
    // player 2. With the flag at 0 both turn round. The last two rows have equal x and would give
    // 67 if positions were compared, so they show that a lone finisher skips the comparison.
    const Case cases[] = {
        {3, 0, 10.0, 10.0, 67}, {3, 1, 10.0, 10.0, 67}, {3, 1, 5.0, 10.0, 1}, {3, 1, 15.0, 10.0, 2},
        {3, 0, 5.0, 10.0, 2},   {3, 0, 15.0, 10.0, 1},  {1, 0, 0.0, 0.0, 1},  {2, 1, 0.0, 0.0, 2},
    };
    game_mode(4);
    const Race race = start_race();
    const std::uint32_t second = rig.create(address::empty_step, 0x1011, race.scene);
    // Both entries must point at real car objects, because the cases set the x position at offset
    // 0x40 of each car and the decision has to find them.
    game::race_car_objects_u32_801608E0[0].set(rdram.base(), race.car);
    game::race_car_objects_u32_801608E0[1].set(rdram.base(), second);
    const game::RaceScene scene{rdram.base(), race.scene};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.finished} << " " << int{c.smaller_x_ahead} << " " << c.x1 << " " << c.x2);
        // The results turn on entry 2 of this table, so each case rewrites it.
        rdram.write_u8(game::finish_winner_table_u8_8008EE20[2].address, c.smaller_x_ahead);
        rdram.write_f64(race.car + 0x40, c.x1);
        rdram.write_f64(second + 0x40, c.x2);
        scene.finished().set(c.finished);
        // Called directly, so the end step that the case before left in the object doesn't matter.
        run_as(race.scene, race_scene_watch_finish);
        EXPECT_EQ(scene.result().get(), c.result);
        EXPECT_EQ(game::race_outcome_s16_80160910.get(rdram.base()), c.result);
        EXPECT_EQ(rdram.read_u32(race.scene), address::race_scene_end);
    }
    scene.finished().set(0);
    // The cases above left the object in its end step. The watch step is put back first, so that
    // staying in it can be seen.
    rdram.write_u32(race.scene, address::race_scene_watch_finish);
    run_as(race.scene, race_scene_watch_finish);
    EXPECT_EQ(rdram.read_u32(race.scene), address::race_scene_watch_finish) << "nobody has finished";
}

TEST_F(RaceSetup, the_brake_is_held_on_both_pads_every_frame_until_the_cover_and_then_the_race_is_removed) {
    rig.fakes.init_2d_layers();
    const std::uint32_t scene = rig.create(address::race_scene_end, scene_id);
    // Compares the whole button words. The held brake replaces whatever the pads report: neither
    // 0x8000 on the first pad nor 0x0010 on the second survives.
    const auto pads_braked = [&] {
        return rdram.read_u16(0x800F1420) == 0x4000 && rdram.read_u16(0x800F1426) == 0x4000;
    };
    for (int frame = 0; frame < 3; ++frame) {
        // Fresh input before each frame makes the hold prove itself again; a single write at the
        // start of the step would fail in the second frame.
        rdram.write_u16(0x800F1420, 0x8000);
        rdram.write_u16(0x800F1426, 0x0010);
        rig.run_frame();
        EXPECT_TRUE(pads_braked());
    }
    EXPECT_EQ(rig.fakes.calls_to("start_fade_out").size(), 0u) << "no finish display has ended";
    // This byte tells the scene that a finish display has ended. Until then the step only holds
    // the brake and starts no fade.
    rdram.write_u8(scene + 0x122, 1);
    rig.run_frame();
    // 0xFB as a signed byte is -5, the counterpart of the 5 that the reveal signals.
    EXPECT_EQ(game::screen_result_s8_800E8835.get(rdram.base()), static_cast<std::int8_t>(0xFB));
    EXPECT_EQ(rig.fakes.calls_to("start_fade_out").size(), 1u);
    int held = 0;
    // A fade state of -4 means fully covered. The limit of 200 frames keeps a fade that never ends
    // from hanging the test, and the assertion after the loop reports it.
    while (game::fade_state_s16_8015FC0C.get(rdram.base()) != -4 && held < 200) {
        rdram.write_u16(0x800F1420, 0);
        rdram.write_u16(0x800F1426, 0);
        rig.run_frame();
        EXPECT_TRUE(pads_braked());
        ++held;
    }
    ASSERT_LT(held, 200);
    rig.run_frames(2);
    // Exactly one removal is queued, although the step goes on running after the cover is
    // complete.
    EXPECT_EQ(rig.fakes.calls_to("queue_object_kill_range"),
              (std::vector<RoutineCall>{{"queue_object_kill_range", {0x1000, 0x1FFF}}}));
}

TEST_F(RaceSetup, a_players_car_builds_from_the_copy_of_its_choice_and_creates_its_race_player) {
    const std::uint32_t scene = rig.create(address::empty_step, scene_id);
    const std::uint32_t car = rig.create(address::init_split_player_car_2, 0x1011, scene);
    rdram.write_string(0x800AA734, "CAR2");
    // The second player's entry starts at byte 22. All 22 values differ, so a shifted or short
    // copy can't match.
    for (std::uint32_t i = 0; i < 22; ++i) {
        rdram.write_u8(game::car_specifications_8015FD98 + 22 + i, static_cast<std::uint8_t>(0x40 + i));
    }
    run_as(car, init_split_player_car_2);
    EXPECT_EQ(children_of(car), (std::map<std::uint32_t, std::uint32_t>{{0x10E1, address::init_split_race_player_2}}));
    for (std::uint32_t i = 0; i < 22; ++i) {
        EXPECT_EQ(rdram.read_u8(game::pit_setups_8015FDC8 + 22 + i), 0x40 + i);
    }
    EXPECT_EQ(copy_at_spawn, 0x40 + 21) << "copied before the car is built";
    // The car stores its player number counted from 1, while the car table and the participant
    // call below use the index counted from 0.
    EXPECT_EQ(rdram.read_u16(car + 0x22), 2);
    EXPECT_EQ(game::race_car_objects_u32_801608E0[1].get(rdram.base()), car);
    EXPECT_EQ(fakes.calls_to("init_race_participant").at(0).a[0], 1u);
    EXPECT_EQ(rdram.read_u32(car), address::player_car_frame);

    // The first player's car in the single-view race creates the track map and its frame as well
    // as the race player. The split-screen car above has the race player alone.
    const std::uint32_t first = rig.create(address::init_player_car, 0x1010, scene);
    rdram.write_string(0x800AA720, "CAR1");
    run_as(first, init_player_car);
    EXPECT_EQ(children_of(first), (std::map<std::uint32_t, std::uint32_t>{{0x10E0, address::init_race_player},
                                                                           {0x1400, address::init_track_map},
                                                                           {0x1401, address::init_map_frame}}));
}

TEST_F(RaceSetup, the_race_player_set_ups_give_each_view_its_record_tables_and_parameters) {
    struct Case {
        vantor::GameFunction* setup;
        bool reversed;
        std::uint32_t view;
        std::uint16_t player;
        std::uint16_t layer;
        float hud_base;
        std::uint32_t lap_times, lap_rows;
        std::vector<std::uint16_t> parameters;
        std::vector<std::uint32_t> children;
    };
    // For the single view, a reversed course swaps the first two parameters from 11, 7 to 7, 11.
    // The second player's lap times lie 0x80 bytes and the lap rows 0x200 bytes after the first's,
    // but the plain set-up of player 2 uses the first player's tables. The plain set-ups also
    // leave out children 0x1410 and 0x1420.
    const Case cases[] = {
        {init_race_player, false, 0x8008E7D0, 1, 0, 0.0f, 0x8015FDF8, 0x80160450, {11, 7, 1}, {0x1410, 0x1420, 0x1810}},
        {init_race_player, true, 0x8008E7D0, 1, 0, 0.0f, 0x8015FDF8, 0x80160450, {7, 11, 1}, {0x1410, 0x1420, 0x1810}},
        {init_split_race_player_2, false, 0x8008E890, 2, 0x2000, 104.0f, 0x8015FE78, 0x80160650, {5, 4, 2},
         {0x1410, 0x1420, 0x1810}},
        {init_split_race_player_plain_2, false, 0x8008E9B0, 2, 0x2000, 104.0f, 0x8015FDF8, 0x80160450, {5, 4, 2},
         {0x1810}},
        {init_race_player_plain, true, 0x8008E7D0, 1, 0, 0.0f, 0x8015FDF8, 0x80160450, {8, 10, 1}, {0x1810}},
    };
    const std::uint32_t scene = rig.create(address::empty_step, scene_id);
    const std::uint32_t car = rig.create(address::empty_step, 0x1010, scene);
    // The car's section at this time, which the set-up must take over as the player's last
    // section, 12 in the check below.
    rdram.write_u16(car + 0x16A, 12);
    for (const std::uint32_t name : {0x800AA7DCu, 0x800AA7FCu, 0x800AA80Cu, 0x800AA824u}) {
        rdram.write_string(name, "PLAYER");
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.view << (c.reversed ? " reversed" : ""));
        game::variant_marker_u16_800E886E.set(rdram.base(), c.reversed ? 0x1234 : 0);
        // Every case has a new player under the same id. The children are looked up by the
        // player's address, so those of earlier cases don't mix in.
        const game::RacePlayer player{rdram.base(), rig.create(address::empty_step, 0x10E0, car)};
        run_as(player.address(), c.setup);
        std::vector<std::uint32_t> children;
        for (const auto& [id, step] : children_of(player.address())) {
            children.push_back(id);
        }
        EXPECT_EQ(children, c.children);
        EXPECT_EQ(player.camera_address().get(), c.view);
        EXPECT_EQ(player.player().get(), c.player);
        EXPECT_EQ(player.layer().get(), c.layer);
        EXPECT_EQ(player.hud_base().get(), c.hud_base);
        EXPECT_EQ(player.lap_times().get(), c.lap_times);
        EXPECT_EQ(player.lap_rows().get(), c.lap_rows);
        EXPECT_EQ((std::vector<std::uint16_t>{rdram.read_u16(c.view + 0x58), rdram.read_u16(c.view + 0x5A),
                                              rdram.read_u16(c.view + 0x5C)}),
                  c.parameters);
        if (c.player == 2) {
            EXPECT_EQ(rdram.read_u16(c.view), 2);
        }
        EXPECT_EQ((std::vector<std::int16_t>{player.laps_done().get(), player.lap_crossing().get(),
                                             player.line_crossings().get(), player.last_section().get()}),
                  (std::vector<std::int16_t>{-1, 0, -1, 12}));
        // Each set-up ends in the common start step, whose branching the next test covers.
        EXPECT_EQ(rdram.read_u32(player.address()), address::start_race_player);
    }
}

TEST_F(RaceSetup, the_start_gives_each_game_mode_its_laps_and_first_step_and_leaves_the_others_waiting) {
    struct Case {
        std::int16_t mode, sub_mode;
        std::uint16_t variant;
        std::int16_t laps;
        std::uint32_t step;
        std::uint16_t racing_mask;
        std::uint8_t start_flags;
        std::int16_t replay;
    };
    constexpr std::uint32_t stays = address::start_race_player;
    // The seeded values show where the laps come from: 5 is the race class, used by sub-modes 2
    // and 3, and 9 is the old rule, which stays where no first step is chosen. The laps 3, 1 and
    // -1 are set by the game itself, with -1 for no lap limit. The last column is the input mode:
    // -2 for mode 2, -3 for mode 8 and -1 for the rest.
    const Case cases[] = {
        {1, 1, 0, 3, address::start_timed_laps_player, 0, 0, -1},
        {1, 1, 1, 1, address::start_single_lap_player, 1, 254, -1},
        {1, 1, 2, -1, address::start_time_limit_player, 1, 0, -1},
        {1, 2, 0, 5, address::start_time_limit_player, 1, 254, -1},
        {1, 3, 0, 5, address::start_free_run_player, 0, 0, -1},
        {1, 1, 3, 9, stays, 0, 0, -1},
        {1, 5, 0, 9, stays, 0, 0, -1},
        {2, 0, 0, 3, address::start_lap_record_player, 0, 0, -2},
        {8, 0, 0, 3, address::start_replay_player, 0, 254, -3},
        {6, 0, 0, 9, stays, 0, 0, -1},
        {7, 0, 0, 9, stays, 0, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << "/" << c.sub_mode << "/" << c.variant);
        game_mode(c.mode, c.sub_mode, c.variant);
        // Class and rule get different values, so that taking over the class can be told from
        // leaving the rule alone.
        game::race_class_s16_8015FC38.set(rdram.base(), 5);
        game::race_rules_s16_8015FC34.set(rdram.base(), 9);
        game::pause_mask_u16_8015FC30.set(rdram.base(), 0);
        game::race_start_flags_u8_801626F2.set(rdram.base(), 0);
        const Race race = start_race();
        rdram.write_u32(race.player.address(), address::start_race_player);
        run_as(race.player.address(), start_race_player);
        EXPECT_EQ(rdram.read_u32(race.player.address()), c.step);
        EXPECT_EQ(game::race_rules_s16_8015FC34.get(rdram.base()), c.laps);
        EXPECT_EQ(game::pause_mask_u16_8015FC30.get(rdram.base()), c.racing_mask);
        EXPECT_EQ(game::race_start_flags_u8_801626F2.get(rdram.base()), c.start_flags);
        EXPECT_EQ(game::race_input_mode_s16_800F1450[0].get(rdram.base()), c.replay);
        // Set in every case, even when the player stays in its start step, so the scene's reveal
        // isn't held up by a mode without a first step.
        EXPECT_EQ(game::view_ready_s16_8015FC32.get(rdram.base()), -1);
        EXPECT_EQ(race.player.held_view_section().get(), 7);
        // The single lap start lowers both counts to -2, one below the -1 that the set-up gives.
        if (c.step == address::start_single_lap_player) {
            EXPECT_EQ(race.player.laps_done().get(), -2);
            EXPECT_EQ(race.player.line_crossings().get(), -2);
        }
    }
    // The calls add up over all eleven cases; ten of them are modes 1 to 7, including those that
    // stay waiting.
    EXPECT_EQ(fakes.count("init_lap_rows"), 10u) << "every start of modes 1 to 7, none of mode 8";
}

}  // namespace
