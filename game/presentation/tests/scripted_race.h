/*
 * Lets a race object's real step run against scripted answers, so that a test decides what happens
 * in a frame and then reads the results from memory. A test calls frame() with a checkpoint and a
 * lap flag; these are stored in members, a new frame record is opened, and the object's current
 * step runs. The bound fakes hand the stored values to the step through register r2 or write them
 * into the current object. Checkpoint and lap are used up by their first reader, while the
 * position and the stop zone hold until the test changes them.
 */
#pragma once

// Race players and progress objects on scripted frames: the checkpoint test and the lap count
// answer what the test scripts for the frame (a lap completed is the object's laps so far), the
// race position is the test's, the stop zone answers the test's flag, and the views, the HUD
// rows, the cameras and the car's neighbours are recorded. The object's step runs once a frame
// as the runner would run it (its children stay idle).

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "game/boot.h"
#include "game/car.h"
#include "game/flow.h"
#include "game/flow_chains.h"
#include "game/input.h"
#include "game/race.h"
#include "game/scheduler.h"
#include "game/sections.h"
#include "presentation_fixture.h"

namespace presentation_test {

class ScriptedRace : public PresentationTest {
protected:
    // The members below are already built when this body runs, so the fakes can be bound and the
    // race's scene and player addressed here. The lambdas keep a pointer to the fixture and read
    // its members at call time, not at binding time.
    ScriptedRace() {
        // The object is taken from the current-object word, not from the fixture's player, so the
        // fake also works for another object run through frame_of.
        fakes.bind(game::address::update_lap_count, "update_lap_count", [this](std::uint8_t* r, vantor::RegisterContext* c) {
            const game::RacePlayer object{r, game::current_object_u32_800DB5D0.get(r)};
            const bool completes = lap_completes;
            // Cleared before anything else happens, so a second call in the same frame reports no
            // lap.
            lap_completes = false;
            const std::int16_t lap = object.laps_done().get();
            if (completes) {
                object.laps_done().set(static_cast<std::int16_t>(lap + 1));
            }
            // The answer is the lap index before the increment: with 2 laps done and a lap
            // completed, the object gets 3 and r2 gets 2. No lap gives -1, and so does completing
            // from -1, although the object's count still rises to 0.
            c->r2 = completes && lap >= 0 ? static_cast<std::uint32_t>(lap) : static_cast<std::uint32_t>(-1);
        });
        fakes.bind(game::address::test_lap_checkpoint, "test_lap_checkpoint",
                   [this](std::uint8_t*, vantor::RegisterContext* c) {
                       c->r2 = static_cast<std::uint32_t>(checkpoint);
                       // One checkpoint is reported once; later calls get -1, meaning none, until
                       // frame_of sets a new one.
                       checkpoint = -1;
                   });
        // This routine answers through the object's race position and leaves r2 alone. The
        // position is not reset, so a place set by a test is written again at each call.
        fakes.bind(game::address::update_race_position, "update_race_position",
                   [this](std::uint8_t* r, vantor::RegisterContext*) {
                       game::RacePlayer{r, game::current_object_u32_800DB5D0.get(r)}.race_position().set(position);
                   });
        fakes.bind(game::address::test_car_in_stop_zone, "test_car_in_stop_zone",
                   [this](std::uint8_t*, vantor::RegisterContext* c) { c->r2 = in_stop_zone ? 1 : 0; });
        // These get no behaviour of their own and are only recorded. The names are the keys the
        // tests count calls by, such as fakes.count("update_race_camera"), so a renamed entry
        // needs its tests changed too.
        for (const auto& [routine, name] : std::initializer_list<std::pair<std::uint32_t, const char*>>{
                 {game::address::update_player_view, "update_player_view"},
                 {game::address::update_trackside_view, "update_trackside_view"},
                 {game::address::place_trackside_camera, "place_trackside_camera"},
                 {game::address::update_race_camera, "update_race_camera"},
                 {game::address::follow_view_record_section, "follow_view_record_section"},
                 {game::address::locate_view_record_section, "locate_view_record_section"},
                 {game::address::request_resource, "request_resource"},
                 {game::address::draw_lap_time_rows, "draw_lap_time_rows"},
                 {game::address::draw_lap_timer_hud, "draw_lap_timer_hud"},
                 {game::address::draw_car_level_readout, "draw_car_level_readout"},
                 {game::address::select_finish_camera, "select_finish_camera"},
                 {game::address::update_orbit_finish_camera, "update_orbit_finish_camera"},
                 {game::address::show_finish_text_orbit, "show_finish_text_orbit"},
                 {game::address::init_intro_camera_b, "init_intro_camera_b"},
                 {game::address::update_intro_camera_b, "update_intro_camera_b"},
                 {game::address::rank_lap_time, "rank_lap_time"},
                 {game::address::rank_race_time, "rank_race_time"},
                 {game::address::update_participant_lap, "update_participant_lap"},
                 {game::address::stop_rumble, "stop_rumble"},
                 {game::address::stop_engine_voices, "stop_engine_voices"},
             }) {
            fakes.bind(routine, name);
        }
        // The race state starts from fixed values: no finisher, no best lap, no end code, and
        // player 1's bit set in the pause mask. Tests that complete the last lap count on the 3
        // here.
        game::race_rules_s16_8015FC34.set(rdram.base(), 3);
        game::someone_finished_s16_8015FC36.set(rdram.base(), 0);
        game::best_lap_time_u32_8015FD24.set(rdram.base(), game::no_best_lap);
        game::race_end_code_s16_8015FD18.set(rdram.base(), 0);
        // The halfword behind the end code is cleared as well, so the whole word at that address
        // reads 0.
        rdram.write_u16(game::race_end_code_s16_8015FD18.address + 2, 0);
        game::pause_mask_u16_8015FC30.set(rdram.base(), 1);
        game::language_u16_80093790.set(rdram.base(), 0);
        game::retrace_count_u32_800F1318.set(rdram.base(), 0);
        for (std::uint32_t pad = 0; pad < 4; ++pad) {
            game::pad_pressed_u16_800F1410[pad].set(rdram.base(), 0);
        }
        // The scene's bytes 0x120 to 0x125 are cleared together with the halfword below; tests
        // read them back through scene_byte.
        for (const std::uint32_t byte : {0x120u, 0x121u, 0x122u, 0x123u}) {
            rdram.write_u8(race.scene + byte, 0);
        }
        rdram.write_u16(race.scene + 0x124, 0);
        race.player.laps_done().set(0);
        race.player.lap_timer().set(0);
        race.player.race_timer().set(0);
    }

    // One frame of `object`'s step (the player's by default), with the checkpoint and lap the
    // frame scripts.
    void frame(std::int32_t checkpoint_passed = -1, bool lap = false) { frame_of(race.player.address(), checkpoint_passed, lap); }
    // The script must be stored before the step runs, because the fakes read it from inside the
    // step. Each call replaces both values, so a checkpoint or lap that no routine asked for does
    // not leak into the next frame.
    void frame_of(std::uint32_t object, std::int32_t checkpoint_passed = -1, bool lap = false) {
        checkpoint = checkpoint_passed;
        lap_completes = lap;
        rig.fakes.begin_frame(++frame_number);
        // A step may look at its parent through this global, so it is loaded from the object's own
        // parent word at 0x0C before the step is entered.
        game::current_parent_u32_800DB5D4.set(rdram.base(), rdram.read_u32(object + 0x0C));
        run_as(object, step_of(object));
    }
    std::uint32_t step() const { return step_at(race.player.address()); }
    // An object's first word is the address of its step, so a changed word here means that the
    // object has moved to another state.
    std::uint32_t step_at(std::uint32_t object) const { return rdram.read_u32(object); }
    // A parent of 0 stands for the player, so 0 cannot be used to look for objects without a
    // parent.
    std::size_t children_with_id(std::uint32_t id, std::uint32_t parent = 0) const {
        const std::uint32_t of = parent != 0 ? parent : race.player.address();
        const auto objects = rig.objects();
        return static_cast<std::size_t>(
            std::count_if(objects.begin(), objects.end(), [&](const auto& o) { return o.id == id && o.parent == of; }));
    }
    std::size_t children_starting(std::uint32_t step) const {
        const auto objects = rig.objects();
        return static_cast<std::size_t>(std::count_if(objects.begin(), objects.end(), [&](const auto& o) {
            return o.step == step && o.parent == race.player.address();
        }));
    }
    // Only the beginning has to match, so "N1" finds "N1@32,100 7/3" but would also find "N10".
    // Add the position to the text when that difference matters.
    bool frame_shows(const std::string& text) const {
        const auto texts = last_frame_texts();
        return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.starts_with(text); });
    }
    std::uint8_t scene_byte(std::uint32_t offset) const { return rdram.read_u8(race.scene + offset); }

    // Must stay above the race: members are built in the order of their declaration, and both use
    // what the base fixture has set up.
    testsupport::RecordingFakes fakes{rdram};
    Race race = start_race();
    std::int32_t checkpoint = -1;
    bool lap_completes = false;
    std::int16_t position = 1;
    bool in_stop_zone = false;
    // Raised before each use, so the first scripted frame is 101. Tests that open a frame
    // themselves must raise it in the same way.
    int frame_number = 100;
};

}  // namespace presentation_test
