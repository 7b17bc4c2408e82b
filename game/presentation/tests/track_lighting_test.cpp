// Track lighting: applying a variant, the controller's choice by game mode, the selector on the
// third pad, and the day cycle's transitions with the lighting level's ramp.

#include <gtest/gtest.h>

#include "game/boot.h"
#include "game/car.h"
#include "game/flow.h"
#include "game/flow_chains.h"
#include "game/graphics.h"
#include "game/race.h"
#include "presentation_fixture.h"

namespace {

using namespace presentation_test;
namespace address = game::address;

// Scratch memory for a made-up track: a list of eight record pointers, the eight 8-byte variant
// records, and light data spaced 0x40 bytes per variant. The list ends at 0x80600520, below the
// records, so the areas do not overlap.
constexpr std::uint32_t lighting_list = 0x80600500;
constexpr std::uint32_t variant_records = 0x80600600;
constexpr std::uint32_t light_data = 0x80610000;

// Sets up track 1 with eight variants whose words carry their own index, so the fog colour alone
// tells which record was applied: 0x103 means variant 3. The controller tests then set the mode,
// create the controller and run frames.
class TrackLighting : public PresentationTest {
protected:
    TrackLighting() {
        fakes.bind(address::copy_light_set, "copy_light_set");
        fakes.bind(address::set_menu_preview_words, "set_menu_preview_words");
        rdram.write_u32(game::track_lighting_lists_u32_8008EDF0[1].address, lighting_list);
        for (std::uint32_t v = 0; v < 8; ++v) {
            rdram.write_u32(lighting_list + 4 * v, variant_records + 8 * v);
            rdram.write_u32(variant_records + 8 * v, 0x100 + v);
            rdram.write_u32(variant_records + 8 * v + 4, 0x200 + v);
            // The light counts run 0, 1, 2, 0, 1, 2, 0, 1, so variant 4 has one light, at
            // light_data + 0x100.
            rdram.write_u32(game::variant_lights_8008ECF8 + 8 * v, v % 3);
            rdram.write_u32(game::variant_lights_8008ECF8 + 8 * v + 4, light_data + 0x40 * v);
        }
        for (std::uint32_t language = 0; language < 3; ++language) {
            rdram.write_string(game::lighting_number_formats_800AA6F0[language], "V%d");
        }
        // Four variants per transition, one for each quarter. Nightfall and daybreak reach their
        // end in three steps, so the last variant is repeated to fill the fourth quarter.
        rig.fakes.write_halfwords(game::dawn_transition_8008EE00, {1, 2, 3, 4});
        rig.fakes.write_halfwords(game::dusk_transition_8008EE08, {3, 2, 1, 0});
        rig.fakes.write_halfwords(game::nightfall_transition_8008EE10, {5, 6, 7, 7});
        rig.fakes.write_halfwords(game::daybreak_transition_8008EE18, {6, 5, 4, 4});
        // At 333 units a frame, 300 frames make 99900 and the 301st makes 100233, which passes the
        // 100000 of a level step. The frame counts of the ramp test depend on this value.
        game::frame_time_s16_800DB24A.set(rdram.base(), 333);
        game::race_condition_s16_8015FD60.set(rdram.base(), 0);
        game::leader_laps_s16_8016090E.set(rdram.base(), -1);
        // Comes after the writes because it goes through entry 1 of the lists, the one filled
        // above.
        call(select_track_lighting, {1u});
    }

    std::uint16_t variant() const { return rdram.read_u16(game::flow_cleared_u16_8015FD64.address); }
    void set_variant(std::uint16_t v) { rdram.write_u16(game::flow_cleared_u16_8015FD64.address, v); }
    std::int16_t level() const { return rdram.read_s16(game::race_condition_s16_8015FD60.address); }
    // The four condition bytes. In the day cycle they are the variants at which the successive
    // phases start, so a phase runs from its own byte to the next one.
    void settings(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
        for (const auto& [i, value] : {std::pair{0u, a}, {1u, b}, {2u, c}, {3u, d}}) {
            rdram.write_u8(game::race_conditions_8015FD68 + i, value);
        }
    }
    // The lap count is stored as the race class. A value of 24 equals tyre_wear_class, and the
    // cases below that start the day cycle all have it.
    void race(std::int16_t mode, std::int16_t sub_mode, std::int16_t laps) {
        game::game_mode_s16_800E884C.set(rdram.base(), mode);
        game::game_sub_mode_s16_800E884E.set(rdram.base(), sub_mode);
        game::race_class_s16_8015FC38.set(rdram.base(), laps);
    }

    // A recorder apart from rig.fakes, bound to the two lighting calls alone, so that a test can
    // clear it and count exactly those.
    testsupport::RecordingFakes fakes{rdram};
};

TEST_F(TrackLighting, a_variant_sets_the_fog_words_of_its_record_and_the_lights_of_the_current_variant) {
    set_variant(4);
    fakes.calls.clear();
    // Passes record 1 while variant 4 is current, which separates the two sources: the fog words
    // 0x101 and 0x201 come from the argument, the light count and address from the current
    // variant.
    call(apply_lighting_variant, {variant_records + 8});
    EXPECT_EQ(game::track_fog_mode_u16_8011A620.get(rdram.base()), 132);
    EXPECT_EQ(game::fog_color_u32_8011A624.get(rdram.base()), 0x101u);
    EXPECT_EQ(game::fog_far_s32_8011A628.get(rdram.base()), 0x201);
    ASSERT_EQ(fakes.calls.size(), 2u);
    // The fourth argument is compared with itself, so any value passes; the first three are what
    // is checked.
    EXPECT_EQ(fakes.calls[0].a, (std::array<std::uint32_t, 4>{0x8011A5A0, light_data + 0x100, 1, fakes.calls[0].a[3]}));
    EXPECT_EQ(fakes.calls[1].a[0], light_data + 0x100) << "the light address, then the count";
    EXPECT_EQ(fakes.calls[1].a[1], 1u);

    set_variant(0);
    call(select_track_lighting, {1u});
    EXPECT_EQ(game::track_fog_mode_u16_8011A620.get(rdram.base()), 0);
    EXPECT_EQ(game::fog_color_u32_8011A624.get(rdram.base()), 0x100u);
}

TEST_F(TrackLighting, the_controller_picks_the_variant_and_its_next_step_by_game_mode) {
    struct Case {
        std::int16_t mode, sub_mode, laps;
        std::uint16_t variant;
        std::uint32_t next;
    };
    // With the settings below, a result of 2 is the first condition byte, 5 is the fourth, and 6
    // is the value set before the controller ran, left alone. Mode 1, sub-mode 5 also keeps its
    // callback, yet its fog changes from 0x102 to 0x106, so the kept variant is still applied.
    const Case cases[] = {
        {1, 3, 24, 2, address::start_day_cycle_phase},   {1, 1, 24, 5, address::lighting_selector_step},
        {1, 4, 24, 2, address::lighting_selector_step},  {1, 5, 24, 6, address::init_lighting_controller},
        {1, 2, 3, 5, address::lighting_selector_step},   {1, 3, 3, 2, address::lighting_selector_step},
        {4, 0, 24, 2, address::start_day_cycle_phase},   {5, 0, 3, 2, address::kill_current_object},
        {9, 0, 3, 6, address::kill_current_object},      {10, 0, 24, 6, address::start_day_cycle_phase},
        {3, 0, 24, 0, address::lighting_selector_step},
    };
    settings(2, 0, 0, 5);
    for (const Case& c : cases) {
        set_variant(6);
        race(c.mode, c.sub_mode, c.laps);
        const std::uint32_t controller = rig.create(address::init_lighting_controller, 0x1001);
        rig.run_frame();
        EXPECT_EQ(variant(), c.variant) << c.mode << "/" << c.sub_mode << "/" << c.laps;
        // The first word of an object is its callback, so this reads the step that the controller
        // will run next.
        EXPECT_EQ(rdram.read_u32(controller), c.next) << c.mode << "/" << c.sub_mode << "/" << c.laps;
        EXPECT_EQ(game::fog_color_u32_8011A624.get(rdram.base()), 0x100u + c.variant);
        // Ends this controller before the next case; otherwise it would go on acting on the same
        // variant halfword beside the new one.
        game::GameObject{rdram.base(), controller}.set_callback(address::kill_current_object);
        rig.run_frame();
    }
}

TEST_F(TrackLighting, a_race_on_variant_7_starts_at_lighting_level_7) {
    settings(7, 0, 0, 0);
    race(4, 0, 3);
    rig.create(address::init_lighting_controller, 0x1001);
    rig.run_frame();
    EXPECT_EQ(level(), 7);
}

TEST_F(TrackLighting, the_selector_stops_at_7_and_0_and_b_acts_when_a_is_pressed_at_7) {
    race(2, 0, 3);
    rig.create(address::init_lighting_controller, 0x1001);
    rig.run_frame();
    // Set after the controller's first frame, since that frame writes the variant itself in some
    // modes.
    set_variant(6);
    struct Press {
        std::uint16_t buttons;
        std::uint16_t variant;
    };
    // A is 0x8000 and B is 0x4000. From 6, A gives 7 and a second A stays there; with both held at
    // 7, A has no room and B steps down to 6, then B alone gives 5.
    const Press presses[] = {{0x8000, 7}, {0x8000, 7}, {0xC000, 6}, {0x4000, 5}};
    for (const Press& press : presses) {
        rig.press(press.buttons, 2);
        rig.run_frame();
        EXPECT_EQ(variant(), press.variant) << std::hex << press.buttons;
    }
    set_variant(0);
    rig.press(0x4000, 2);
    rig.run_frame();
    EXPECT_EQ(variant(), 0);
    // The number is still up from the step to 5, but it draws the variant as it is now, hence V0.
    EXPECT_EQ(last_frame_texts(), (std::vector<std::string>{"V0@48,208 0/0"})) << "still showing the last change";
}

TEST_F(TrackLighting, the_number_shows_for_150_frames_after_a_change_and_only_in_languages_0_to_2) {
    race(2, 0, 3);
    rig.create(address::init_lighting_controller, 0x1001);
    rig.run_frame();
    rig.press(0x8000, 2);
    rig.run_frame();
    const int changed = rig.frame_number();
    rig.run_frames(160);
    int shown = 0;
    // The window covers 161 frames, more than the 150 expected, so a number that stayed too long
    // would be counted.
    for (int frame = changed; frame <= changed + 160; ++frame) {
        shown += texts_of_frame(frame).empty() ? 0 : 1;
    }
    EXPECT_EQ(shown, 150);
    EXPECT_EQ(texts_of_frame(changed), (std::vector<std::string>{"V1@48,208 0/0"}));

    game::language_u16_80093790.set(rdram.base(), 3);
    rig.press(0x8000, 2);
    // Five frames after a single press move the variant by one step, from 1 to 2; the language
    // stops the text, not the selection.
    rig.run_frames(5);
    EXPECT_EQ(variant(), 2);
    EXPECT_TRUE(last_frame_texts().empty());
}

class DayCycle : public TrackLighting {
protected:
    DayCycle() {
        // Gives the phases 0 to 4, 4 to 7 and 7 to 4, which use the dawn, nightfall and daybreak
        // tables; the dusk table is not reached. Mode 1, sub-mode 3 with 24 is a combination that
        // starts the day cycle.
        settings(0, 4, 7, 4);
        race(1, 3, 24);
        controller = rig.create(address::init_lighting_controller, 0x1001);
        rig.run_frame();
    }
    void laps(std::int16_t count, int frames = 1) {
        game::leader_laps_s16_8016090E.set(rdram.base(), count);
        rig.run_frames(frames);
    }
    // The leader completes laps `first` to `last`, three frames each.
    void walk(std::int16_t first, std::int16_t last) {
        for (std::int16_t lap = first; lap <= last; ++lap) {
            laps(lap, 3);
        }
    }
    std::uint32_t step() const { return rdram.read_u32(controller); }
    std::uint32_t controller = 0;
};

TEST_F(DayCycle, each_phase_applies_its_transition_a_quarter_every_two_leader_laps_and_the_last_phase_makes_none) {
    std::vector<std::uint16_t> applied;
    // A phase lasts eight leader laps, and the table index is the lap within the phase halved: lap
    // 12 is lap 4 of nightfall, entry 2, variant 7. The bound of 40 ends the loop if the
    // controller never finishes; normally it breaks at lap 24.
    for (std::int16_t lap = 0; lap < 40; ++lap) {
        laps(lap, 3);
        applied.push_back(variant());
        if (step() == address::kill_current_object) {
            break;
        }
    }
    const std::vector<std::uint16_t> expected = {
        1, 1, 2, 2, 3, 3, 4, 4,  // dawn, 0 to 4
        5, 5, 6, 6, 7, 7, 7, 7,  // nightfall, 4 to 7
        6, 6, 5, 5, 4, 4, 4, 4,  // daybreak, 7 to 4
        4,                       // the last phase, 4 to none, is skipped at once
    };
    EXPECT_EQ(applied, expected);
    EXPECT_EQ(step(), address::kill_current_object);
}

TEST_F(DayCycle, the_level_ramps_one_step_per_100000_units_only_on_the_later_variants_of_a_transition) {
    walk(0, 8);  // nightfall: variant 5
    laps(9, 400);
    EXPECT_EQ(level(), 0) << "5 does not ramp up";
    // The 400 frames on variant 5 must not have counted towards the ramp, or the level would rise
    // before frame 301 here.
    laps(10, 300);  // variant 6
    EXPECT_EQ(level(), 0);
    laps(10, 1);
    EXPECT_EQ(level(), 1) << "the 301st frame of 333";
    EXPECT_EQ(game::speed_row_rule_s16_8015FD62.get(rdram.base()), 1);
    laps(10, 1);
    EXPECT_EQ(game::speed_row_rule_s16_8015FD62.get(rdram.base()), 0) << "only in the frame of the change";
    // Time enough for eight steps from level 1, which would reach 9, so a level of 7 proves the
    // stop.
    laps(12, 301 * 8);
    EXPECT_EQ(level(), 7) << "up to 7, then the ramp stops";
    walk(13, 17);  // daybreak: variant 6
    laps(17, 400);
    EXPECT_EQ(level(), 7) << "6 does not ramp down";
    // Variant 5 ramps here but did not in nightfall: what matters is its place in the transition,
    // where it is now the second entry.
    laps(18, 301);  // variant 5
    EXPECT_EQ(level(), 6);
}

}  // namespace
