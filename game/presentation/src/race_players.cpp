// The player car objects, one per person in a race, each with its race player object; the race
// player set-ups by kind of view, and their common start, which places the view, raises the
// view-ready flag and gives the player the first step of its game mode. The six car set-ups and the
// six player set-ups differ only in their data.


#include "presentation_steps.h"

#include "game/car.h"
#include "game/flow.h"
#include "game/front_end_overlay.h"
#include "game/graphics.h"
#include "game/input.h"
#include "game/race.h"

namespace {

using namespace game;
using namespace game::presentation;

constexpr std::uint16_t reversed_course = 0x1234;
constexpr std::uint32_t race_player_id = 0x10E0;
constexpr std::uint32_t track_map_id = 0x1400;
constexpr std::uint32_t map_frame_id = 0x1401;
constexpr std::uint32_t car_choice_size = 22;
constexpr std::uint32_t first_lap_times = 0x8015FDF8;
constexpr std::uint32_t first_lap_rows = 0x80160450;
constexpr std::uint8_t start_flags_raced = 254;

struct CarSetup {
    std::uint16_t player;
    std::uint32_t name;
    std::uint32_t race_player;
    bool track_map;
};

// By game function: init_player_car, the two split-screen cars, and the three without gauges.
constexpr CarSetup car_setups[] = {
    {1, 0x800AA720, address::init_race_player, true},
    {1, 0x800AA728, address::init_split_race_player_1, false},
    {2, 0x800AA734, address::init_split_race_player_2, false},
    {1, 0x800AA740, address::init_race_player_plain, false},
    {1, 0x800AA750, address::init_split_race_player_plain_1, false},
    {2, 0x800AA760, address::init_split_race_player_plain_2, false},
};

struct ViewParameters {
    std::uint16_t first, second, third;
};

struct PlayerSetup {
    std::uint16_t player;
    std::uint32_t name;
    bool gauges;  // the gauge and the course guide before the strip
    std::uint32_t view_record;
    bool numbered_view;  // the split screen's view records carry the player number
    float scale, left, hud_base;
    std::uint16_t layer;
    ViewParameters view;
    ViewParameters reversed_view;
    std::uint32_t lap_times, lap_rows;
};

constexpr ViewParameters split_view{5, 4, 2};

constexpr PlayerSetup player_setups[] = {
    {1, 0x800AA7DC, true, view_parameters_8008E7D0, false, 1.0f, 0.0f, 0.0f, 0, {11, 7, 1}, {7, 11, 1},
     first_lap_times, first_lap_rows},
    {1, 0x800AA7EC, true, 0x8008E830, true, 0.5f, 104.0f, 0.0f, 0x1000, split_view, split_view, first_lap_times,
     first_lap_rows},
    {2, 0x800AA7FC, true, 0x8008E890, true, 0.5f, 0.0f, 104.0f, 0x2000, split_view, split_view,
     second_lap_times_8015FE78, second_lap_rows_80160650},
    {1, 0x800AA80C, false, view_parameters_8008E7D0, false, 1.0f, 0.0f, 0.0f, 0, {10, 8, 2}, {8, 10, 1},
     first_lap_times, first_lap_rows},
    {1, 0x800AA818, false, 0x8008E950, true, 0.5f, 104.0f, 0.0f, 0x1000, split_view, split_view, first_lap_times,
     first_lap_rows},
    {2, 0x800AA824, false, 0x8008E9B0, true, 0.5f, 0.0f, 104.0f, 0x2000, split_view, split_view, first_lap_times,
     first_lap_rows},
};

void set_up_player_car(std::uint8_t* rdram, vantor::RegisterContext* ctx, const CarSetup& setup) {
    const CarObject car = self<CarObject>(rdram);
    car.car_number().set(setup.player);
    print(rdram, ctx, car.name_address(), setup.name);
    create_child(rdram, ctx, setup.race_player, race_player_id | (car.id() & 0xF));
    if (setup.track_map) {
        create_child(rdram, ctx, address::init_track_map, track_map_id);
        create_child(rdram, ctx, address::init_map_frame, map_frame_id);
    }
    // The records lie at odd halfwords: the car is built from this copy.
    const std::uint32_t index = setup.player - 1u;
    const std::uint32_t choice = car_specifications_8015FD98 + car_choice_size * index;
    const std::uint32_t copy = pit_setups_8015FDC8 + car_choice_size * index;
    for (std::uint32_t i = 0; i < car_choice_size; ++i) {
        store<std::uint8_t>(rdram, copy + i, load<std::uint8_t>(rdram, choice + i));
    }
    race_car_objects_u32_801608E0[index].set(rdram, car.address());
    call(rdram, ctx, address::spawn_car);
    call(rdram, ctx, address::init_race_participant, index);
    car.set_callback(address::player_car_frame);
}

void set_up_race_player(std::uint8_t* rdram, vantor::RegisterContext* ctx, const PlayerSetup& setup) {
    const RacePlayer player = self(rdram);
    print(rdram, ctx, player.name_address(), setup.name);
    const CarObject car = make_parent_current(player);
    if (setup.gauges) {
        create_child(rdram, ctx, address::init_hud_gauge, 0x1410);
        create_child(rdram, ctx, address::init_course_guide, 0x1420);
    }
    create_child(rdram, ctx, address::init_player_strip, 0x1810);
    player.player().set(setup.player);
    player.view_heading().set(0.0f);
    player.camera_address().set(setup.view_record);
    const RaceCamera view = player.camera();
    if (setup.numbered_view) {
        view.mode().set(static_cast<std::int16_t>(setup.player));
    }
    player.view_left().set(setup.left);
    player.hud_base().set(setup.hud_base);
    player.view_scale().set(setup.scale);
    player.layer().set(setup.layer);
    player.last_section().set(static_cast<std::int16_t>(car.track_position().get()));
    player.laps_done().set(-1);
    player.lap_crossing().set(0);
    player.line_crossings().set(-1);
    const bool reversed = variant_marker_u16_800E886E.get(rdram) == reversed_course;
    const ViewParameters& parameters = reversed ? setup.reversed_view : setup.view;
    view.set_view_parameters(parameters.first, parameters.second, parameters.third);
    player.lap_times().set(setup.lap_times);
    player.lap_rows().set(setup.lap_rows);
    player.set_callback(address::start_race_player);
}

// The first step of a game mode's race player, and what it sets beside: the laps to run (by
// number, or the race's lap setting), the racing mask, the start flags and the replay mode.
struct ModeStart {
    std::int16_t mode, sub_mode, variant;  // -1: any
    std::int16_t laps;                     // `lap_setting`: the race's lap setting
    std::uint32_t step;
    bool racing = false;        // racing mask = 1
    bool start_flags = false;   // 0x801626F2 = 254
    std::int16_t replay = 0;    // the player's replay mode, when non-zero
    bool lap_start = false;     // the single lap's counters start one crossing back
};
constexpr std::int16_t any = -1;
constexpr std::int16_t lap_setting = 0x7FFF;

constexpr ModeStart mode_starts[] = {
    {1, 1, 0, 3, address::start_timed_laps_player},
    {1, 1, 1, 1, address::start_single_lap_player, true, true, 0, true},
    {1, 1, 2, -1, address::start_time_limit_player, true},
    {1, 2, any, lap_setting, address::start_time_limit_player, true, true},
    {1, 3, any, lap_setting, address::start_free_run_player},
    {1, 4, any, lap_setting, address::start_time_limit_player, true, true},
    {2, any, any, 3, address::start_lap_record_player, false, false, race_input_recorded},
    {3, any, any, -1, address::start_split_record_player, false, true},
    {4, any, any, lap_setting, address::start_mode4_player, false, false, race_input_recorded},
    {5, any, any, lap_setting, address::start_mode5_player, false, false, race_input_recorded},
    {8, any, any, 3, address::start_replay_player, false, true, race_input_replayed},
    {9, any, any, lap_setting, address::start_mode9_player, false, true, race_input_replayed},
    {10, any, any, lap_setting, address::start_mode10_player, false, true, race_input_replayed},
};

const ModeStart* mode_start(const std::uint8_t* rdram) {
    const std::int16_t mode = game_mode_s16_800E884C.get(rdram);
    const std::int16_t sub_mode = game_sub_mode_s16_800E884E.get(rdram);
    const auto variant = static_cast<std::int16_t>(quit_option_u16_8015FD84.get(rdram));
    for (const ModeStart& start : mode_starts) {
        if (start.mode == mode && (start.sub_mode == any || start.sub_mode == sub_mode) &&
            (start.variant == any || start.variant == variant)) {
            return &start;
        }
    }
    return nullptr;
}

}  // namespace

// A person's car: names it, creates its race player, builds the car from the player's choice.
GAME_FUNCTION(init_player_car) { set_up_player_car(rdram, ctx, car_setups[0]); }
GAME_FUNCTION(init_split_player_car_1) { set_up_player_car(rdram, ctx, car_setups[1]); }
GAME_FUNCTION(init_split_player_car_2) { set_up_player_car(rdram, ctx, car_setups[2]); }
GAME_FUNCTION(init_player_car_plain) { set_up_player_car(rdram, ctx, car_setups[3]); }
GAME_FUNCTION(init_split_player_car_plain_1) { set_up_player_car(rdram, ctx, car_setups[4]); }
GAME_FUNCTION(init_split_player_car_plain_2) { set_up_player_car(rdram, ctx, car_setups[5]); }

// A race player: its view, HUD children and lap tables by kind of view.
GAME_FUNCTION(init_race_player) { set_up_race_player(rdram, ctx, player_setups[0]); }
GAME_FUNCTION(init_split_race_player_1) { set_up_race_player(rdram, ctx, player_setups[1]); }
GAME_FUNCTION(init_split_race_player_2) { set_up_race_player(rdram, ctx, player_setups[2]); }
GAME_FUNCTION(init_race_player_plain) { set_up_race_player(rdram, ctx, player_setups[3]); }
GAME_FUNCTION(init_split_race_player_plain_1) { set_up_race_player(rdram, ctx, player_setups[4]); }
GAME_FUNCTION(init_split_race_player_plain_2) { set_up_race_player(rdram, ctx, player_setups[5]); }

// Places the player's view, tells the scene the view is ready and starts the game mode's race
// player; a game mode without one keeps this step.
GAME_FUNCTION(start_race_player) {
    const RacePlayer player = self(rdram);
    const CarObject car = make_parent_current(player);
    player.model_set().set(car.model_set().get());
    call(rdram, ctx, address::update_race_camera, player.camera_address().get());
    const std::uint32_t section = call(rdram, ctx, address::locate_view_record_section, player.camera_address().get());
    call(rdram, ctx, address::load_pending_resources, section);
    player.held_view_section().set(static_cast<std::int16_t>(section));

    current_parent_u32_800DB5D4.set(rdram, car.parent());
    view_ready_s16_8015FC32.set(rdram, -1);
    leader_laps_s16_8016090E.set(rdram, 0);
    const auto replay_mode = race_input_mode_s16_800F1450[player.player().get() - 1u];
    replay_mode.set(rdram, race_input_live);

    if (const ModeStart* start = mode_start(rdram)) {
        race_rules_s16_8015FC34.set(rdram, start->laps == lap_setting ? race_class_s16_8015FC38.get(rdram) : start->laps);
        if (start->lap_start) {
            player.laps_done().set(-2);
            player.lap_crossing().set(-1);
            player.line_crossings().set(-2);
        }
        if (start->racing) {
            pause_mask_u16_8015FC30.set(rdram, 1);
        }
        if (start->start_flags) {
            race_start_flags_u8_801626F2.set(rdram, start_flags_raced);
        }
        if (start->replay != 0) {
            replay_mode.set(rdram, start->replay);
        }
        if (start->mode == 10) {
            call(rdram, ctx, address::load_pending_resources, section);
        }
        player.set_callback(start->step);
    }
    if (game_mode_s16_800E884C.get(rdram) >= 1 && game_mode_s16_800E884C.get(rdram) <= 7) {
        call(rdram, ctx, address::init_lap_rows);
    }
}
