// The start of a game mode: the mode globals written from the menus' choices, the fade-out and
// the hand-over to the flow.

#include <gtest/gtest.h>

#include <array>

#include "front_end_fixture.h"
#include "game/flow.h"

namespace {

using namespace front_end_test;
using game::MenuState;
using testsupport::RoutineCall;
namespace address = game::address;

constexpr std::uint32_t game_mode = 0x800E884C;
constexpr std::uint32_t sub_mode = 0x800E884E;
constexpr std::uint32_t player_cars = 0x800E8850;
// Eight halfwords, one per starter, filled from slot 0 with the players first.
constexpr std::uint32_t participants = 0x800E8858;
constexpr std::uint32_t course = 0x800E8868;
constexpr std::uint32_t event_number = 0x800E886A;
constexpr std::uint32_t extra_course = 0x800E886E;
constexpr std::uint32_t race_class = 0x8015FC38;
constexpr std::uint32_t race_level = 0x8015FC3A;
constexpr std::uint32_t car_settings = 0x8015FD98;
// In bytes: eleven halfwords for each player, with the second player's record directly after the
// first.
constexpr std::uint32_t car_settings_size = 22;
// A marker written before a start. A global that still holds it afterwards was not touched, and
// none of the values the tests expect to be written equals it.
constexpr std::int16_t kept = 0x5A5A;

class GameModeStart : public FrontEndTest {
protected:
    GameModeStart() {
        for (const std::uint32_t mode_global : {game_mode, sub_mode, course, event_number, race_class, race_level}) {
            rdram.write_u16(mode_global, static_cast<std::uint16_t>(kept));
        }
        // Filled with a nonzero value of its own, because a start clears this global when no extra
        // course is chosen, and that write of 0 has to show.
        rdram.write_u16(extra_course, 0x7777);
        for (std::uint32_t slot = 0; slot < 8; ++slot) {
            rdram.write_u16(participants + 2 * slot, static_cast<std::uint16_t>(kept));
        }
        // Two different cars, so that a swap of the players or a copy of the first into both slots
        // shows.
        rdram.write_u16(player_cars, 6);
        rdram.write_u16(player_cars + 2, 9);
    }
    void start(std::int16_t main_item) {
        menus().set_value(MenuState::main_cursor, main_item);
        call(func_801A5D9C);
    }
    // Signed, so that the -1 of a race class compares directly with the expected value.
    std::int16_t at(std::uint32_t address) { return rdram.read_s16(address); }
};

// The mode is 2 plus the race type for main item 1, and 4 plus the page cursor for main item 2.
TEST_F(GameModeStart, the_race_modes_take_the_course_of_table_b_and_their_set_up_values) {
    struct RaceCase {
        const char* what;
        std::int16_t main_item;
        std::int16_t group_cursor;  // race type or two-player page
        std::int16_t course_cursor;
        std::int16_t mode;
        std::int16_t course;
        std::uint16_t extra;
        std::int16_t race_class;
        std::int16_t race_level;
        std::uint32_t players;
    };
    // The sequential settings differ, so the last case tells them apart: setting 0 (2) becomes the
    // race level, while setting 1 (3) picks entry 3 of the class table. For both players at once,
    // setting 0 picks the class and the level is 1.
    auto settings = game::race_settings(rdram.base());
    settings.set_simultaneous_setting(0, 2);
    settings.set_sequential_setting(0, 2);
    settings.set_sequential_setting(1, 3);
    // Table B has six courses, so cursor 7 wraps to entry 7 - 6 = 1 and sets the extra course
    // value. The globals are not refilled between cases: the one-player cases must come first,
    // since a two-player start leaves 9 in the second slot.
    const RaceCase cases[] = {
        {"an extra course of the first race type", 1, 0, 7, 2, courses[1], 0x1234, 3, 1, 1},
        {"the second race type", 1, 1, 5, 3, courses[5], 0, -1, 1, 1},
        {"both players at once", 2, 0, 0, 4, courses[0], 0, race_classes[2], 1, 2},
        {"one player after the other", 2, 1, 3, 5, courses[3], 0, race_classes[3], 2, 2},
    };
    for (const RaceCase& c : cases) {
        SCOPED_TRACE(c.what);
        menus().set_value(c.main_item == 1 ? MenuState::race_type_cursor : MenuState::two_player_cursor,
                          c.group_cursor);
        menus().set_value(MenuState::course_cursor, c.course_cursor);
        start(c.main_item);
        EXPECT_EQ(at(game_mode), c.mode);
        EXPECT_EQ(at(course), c.course);
        EXPECT_EQ(rdram.read_u16(extra_course), c.extra);
        EXPECT_EQ(at(race_class), c.race_class);
        EXPECT_EQ(at(race_level), c.race_level);
        EXPECT_EQ(at(participants), 6);
        EXPECT_EQ(at(participants + 2), c.players == 2 ? 9 : kept);
        EXPECT_EQ(at(participants + 4), kept);
        EXPECT_EQ(at(sub_mode), kept);
    }
}

// The seven opponents move up one slot in the same list and each gains 1, so 3, 0, 12 becomes 4,
// 1, 13 in slots 1 to 3. The player's 6 goes into slot 0 unchanged.
TEST_F(GameModeStart, a_new_series_puts_the_player_before_the_opponents_and_starts_from_empty_standings) {
    const std::int16_t opponents[] = {3, 0, 12, 7, 1, 9, 4};
    for (std::uint32_t slot = 0; slot < 7; ++slot) {
        rdram.write_u16(participants + 2 * slot, static_cast<std::uint16_t>(opponents[slot]));
    }
    // The eighth slot holds no opponent beforehand; the shift puts the last one there (4 + 1 = 5).
    rdram.write_u16(participants + 14, 0xFFFF);
    for (std::uint32_t a = 0x8015FC68; a < 0x8015FC78; a += 2) {
        rdram.write_u16(a, 0x1111);
    }
    // This fill spans two areas with different fates: the first eight halfwords must survive the
    // start, the rest must be cleared.
    for (std::uint32_t a = 0x8015FC78; a < 0x8015FD18; a += 2) {
        rdram.write_u16(a, 0x2222);
    }
    auto settings = game::race_settings(rdram.base());
    settings.set_series_setting(0, 2);
    settings.set_series_setting(1, 1);
    menus().set_value(MenuState::series_cursor, 0);
    start(0);

    EXPECT_EQ(at(game_mode), 1);
    EXPECT_EQ(at(sub_mode), 0);
    EXPECT_EQ(at(event_number), 1);
    std::array<std::int16_t, 8> list{};
    for (std::uint32_t slot = 0; slot < 8; ++slot) {
        list[slot] = at(participants + 2 * slot);
    }
    EXPECT_EQ(list, (std::array<std::int16_t, 8>{6, 4, 1, 13, 8, 2, 10, 5}));
    EXPECT_EQ(at(race_class), race_classes[1]);
    EXPECT_EQ(at(race_level), 2);
    EXPECT_EQ(at(course), kept) << "the flow takes the event's course";
    for (std::uint32_t a = 0x8015FC68; a < 0x8015FC78; a += 2) {
        EXPECT_EQ(rdram.read_u16(a), 0) << std::hex << a;
    }
    for (std::uint32_t a = 0x8015FC78; a < 0x8015FC88; a += 2) {
        EXPECT_EQ(rdram.read_u16(a), 0x2222) << "the participants' order stays " << std::hex << a;
    }
    for (std::uint32_t a = 0x8015FC88; a < 0x8015FD18; a += 2) {
        EXPECT_EQ(rdram.read_u16(a), 0) << std::hex << a;
    }

    // A series from a controller pak keeps its race number.
    rdram.write_u16(event_number, 4);
    // With the series cursor at 1 the start must leave the number alone, where cursor 0 set it to
    // 1 above.
    menus().set_value(MenuState::series_cursor, 1);
    start(0);
    EXPECT_EQ(at(event_number), 4);
}

// The reset does not depend on the mode: items 3 and 6, which choose none, do it too. Halfwords 0
// and 10 of each record keep the fill.
TEST_F(GameModeStart, every_start_resets_both_players_car_settings_but_the_second_choice_and_the_last) {
    for (const std::int16_t main_item : {0, 1, 2, 3, 4, 5, 6}) {
        SCOPED_TRACE(main_item);
        for (std::uint32_t h = 0; h < 2 * car_settings_size; h += 2) {
            rdram.write_u16(car_settings + h, 0x3333);
        }
        start(main_item);
        for (std::uint32_t player = 0; player < 2; ++player) {
            std::array<std::uint16_t, 11> record{};
            for (std::uint32_t h = 0; h < 11; ++h) {
                record[h] = rdram.read_u16(car_settings + car_settings_size * player + 2 * h);
            }
            EXPECT_EQ(record, (std::array<std::uint16_t, 11>{0x3333, 2, 4, 0, 3, 1, 0, 2, 2, 0, 0x3333}));
        }
    }
}

// Items outside 0 to 2 leave the participants and the race class alone, but still clear the extra
// course. Only the two globals that a case may change are refilled each time.
TEST_F(GameModeStart, the_other_main_items_choose_modes_6_and_7_or_no_mode) {
    struct ModeCase {
        std::int16_t main_item;
        std::int16_t mode;
    };
    for (const ModeCase c : {ModeCase{3, kept}, ModeCase{4, 6}, ModeCase{5, 7}, ModeCase{6, kept}, ModeCase{-1, kept}}) {
        SCOPED_TRACE(c.main_item);
        rdram.write_u16(game_mode, static_cast<std::uint16_t>(kept));
        rdram.write_u16(extra_course, 0x7777);
        start(c.main_item);
        EXPECT_EQ(at(game_mode), c.mode);
        EXPECT_EQ(rdram.read_u16(extra_course), 0);
        EXPECT_EQ(at(participants), kept);
        EXPECT_EQ(at(race_class), kept);
    }
}

TEST_F(GameModeStart, the_front_end_answers_2_in_the_first_frame_that_finds_the_screen_covered) {
    menus().set_value(MenuState::main_cursor, 1);
    // The entry object's step is the mode start itself, so the first frame writes the globals,
    // starts the fade and replaces the step with the finishing one.
    const std::uint32_t entry = resting_page(1152.0, address::start_game_mode);
    rig.run_frame();
    EXPECT_EQ(at(game_mode), 2);
    EXPECT_EQ(rig.fakes.calls_to("start_fade_out"), (std::vector<RoutineCall>{{"start_fade_out", {255, 255, 255, 16}}}));
    EXPECT_EQ(scroller(entry).callback(), address::finish_game_mode_start);
    // The frame that started the fade counts as the first, so the loop runs 15 more.
    int frames = 1;
    while (rig.fakes.frame().fade_state != -4) {
        EXPECT_EQ(game::screen_result_s8_800E8835.get(rdram.base()), 0);
        rig.run_frame();
        ++frames;
    }
    EXPECT_EQ(frames, 16);
    // The frame in which the fade reaches -4 still ends without an answer; the finishing step acts
    // on that state one frame later.
    EXPECT_EQ(game::screen_result_s8_800E8835.get(rdram.base()), 0);
    rig.run_frame();
    EXPECT_EQ(game::screen_result_s8_800E8835.get(rdram.base()), 2);
    EXPECT_EQ(rig.fakes.calls_to("clear_extra_draw_list").size(), 1u);
    // The range includes the entry object's own id, 0x4000, so the screens' controller goes too
    // and no object is left.
    EXPECT_EQ(rig.fakes.calls_to("queue_object_kill_range").back(),
              (RoutineCall{"queue_object_kill_range", {0x4000, 0x4FFF}}));
    EXPECT_TRUE(rig.objects().empty());
}

}  // namespace
