/*
 * Builds the world in which the presentation tests run. The constructor binds the game's routines
 * to the rig and then fills memory with the texts, captions and constants they read, choosing
 * values that let a test tell which one was used. A test next calls start_race, which creates
 * scene, car and player as a chain of parents, and then runs single routines as one of these
 * objects through run_as or result_as. The remaining helpers read the rig's records back as short
 * texts and effect numbers for comparison.
 */
#include "presentation_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>

#include "game/call.h"
#include "game/car.h"
#include "game/graphics.h"
#include "game/loader.h"
#include "game/matrices.h"
#include "game/objects.h"
#include "game/race.h"
#include "game/sections.h"
#include "game/system_library.h"

namespace presentation_test {

namespace {

using testsupport::Rdram;

// Pairs a routine's address in the game with the function that the rig shall run for it.
struct Listed {
    std::uint32_t address;
    vantor::GameFunction* function;
};

// The race presentation's span of the main section.
constexpr std::uint32_t presentation_first = 0x8000F420;
// The end itself is excluded: a routine that starts exactly here is not bound by the constructor's
// loop.
constexpr std::uint32_t presentation_end = 0x80025340;

// The direction of (x, z) in degrees, 0 up to 360, computed exactly (the game's looks it up in a
// table of its data).
void exact_direction(std::uint8_t*, vantor::RegisterContext* ctx) {
    // The first argument goes in as the sine side, so the angle is measured from the positive z
    // axis: x 1 and z 0 give 90. For x -1 and z 0 the arc tangent gives -90, which the correction
    // below turns into 270. Both arguments are read as doubles and the result goes back as a
    // single.
    double degrees = std::atan2(ctx->f12.d, ctx->f14.d) * 180.0 / std::numbers::pi;
    if (degrees < 0.0) {
        degrees += 360.0;
    }
    ctx->f0.fl = static_cast<float>(degrees);
}

// The position in the two arrays is the language, so each text lands at the address the game reads
// for that language.
void write_texts(Rdram& rdram, const std::array<std::uint32_t, 3>& addresses, const std::array<const char*, 3>& texts) {
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        rdram.write_string(addresses[i], texts[i]);
    }
}

// The formats and texts of the game data, the captions and the camera constants.
void write_game_data(Rdram& rdram) {
    using namespace game;
    rdram.write_string(time_format_800AAAB0, "%u:%02u.%03u");
    rdram.write_string(zero_time_text_800AAAC0, zero_time);
    rdram.write_f64(minute_milliseconds_f64_800AADC0.address, 60000.0);
    // In most of these sets the texts for languages 1 and 2 end in /1 and /2, so a test sees from
    // the drawn text which language was chosen.
    write_texts(rdram, lap_row_labels_800AA770, {"LAP %d", "TOUR %d", "RUNDE %d"});
    write_texts(rdram, total_row_labels_800AA7AC, {"TOTAL", "TOTAL/1", "TOTAL/2"});
    write_texts(rdram, completed_lap_rows_800AA830, {"L%d: %s", "L%d: %s/1", "L%d: %s/2"});
    write_texts(rdram, race_total_rows_800AA854, {"T %s", "T %s/1", "T %s/2"});
    write_texts(rdram, running_lap_rows_800AA86C, {"R%d %s", "R%d %s/1", "R%d %s/2"});
    write_texts(rdram, lap_labels_800AA890, {"LAP%d", "LAP%d/1", "LAP%d/2"});
    write_texts(rdram, time_limit_lap_rows_800AA8A8, {"Q%d %s", "Q%d %s/1", "Q%d %s/2"});
    write_texts(rdram, level_values_800AA8E4, {"LV%d", "LV%d/1", "LV%d/2"});
    rdram.write_string(orbit_finish_text_800AA918, "ORBIT");
    rdram.write_string(chase_finish_text_800AA924, "CHASE");
    rdram.write_string(spiral_finish_text_800AA930, "SPIRAL");
    rdram.write_string(split_equal_text_800AAAE8, "EVEN");
    rdram.write_string(signed_split_format_800AAAF4, "%c%s");
    rdram.write_string(upper_half_split_format_800AAAFC, "U%s");
    rdram.write_string(lower_half_split_format_800AAB00, "D%s");
    rdram.write_string(laps_left_banner_name_800AAB04, "BANNER");
    rdram.write_string(laps_left_format_800AAB14, "%d LEFT");
    rdram.write_string(final_lap_format_800AAB24, "FINAL %d");
    rdram.write_string(feed_empty_time_800AAB30, "EMPTY");
    rdram.write_string(feed_label_format_800AAB3C, "S%d");
    rdram.write_string(feed_reference_empty_time_800AAB44, "REMPTY");
    rdram.write_string(feed_reference_label_format_800AAB50, "R%d");

    // The caption texts lie 16 bytes apart. A longer text, counting its closing zero, would run
    // into the next one.
    write_caption(rdram, level_caption, 0x80600000, "LEVEL", 40, 0);
    write_caption(rdram, start_caption, 0x80600010, "GO!", 100, 120);
    write_caption(rdram, 140, 0x80600020, "PRESS", 90, 100);
    write_caption(rdram, 141, 0x80600030, "START", 92, 102);
    write_caption(rdram, 142, 0x80600040, "LAP", 50, 0);
    write_caption(rdram, 143, 0x80600050, "GO", 52, 0);
    // These bytes hold caption numbers, not texts: the start prompt leads to captions 140 and 141,
    // the lap start to 142 and 143, all written just above.
    rdram.write_u8(start_prompt_captions_u8_8008F2DC[0].address, 140);
    rdram.write_u8(start_prompt_captions_u8_8008F2DC[1].address, 141);
    rdram.write_u8(lap_start_captions_u8_8008F320[0].address, 142);
    rdram.write_u8(lap_start_captions_u8_8008F320[1].address, 143);

    const double pi = std::numbers::pi;
    // The heading offsets all differ, so the heading a test reads shows which camera set it: 0.5
    // the orbit, 0.25 the spiral, 0.75 start camera A, 0.125 start camera B. Several tests trace
    // their expected numbers back to this table, for example the descents of 2 and 3 a frame, so
    // changing a value here means changing those tests as well.
    const std::pair<GlobalF64, double> constants[] = {
        {view_heading_offset_f64_800AABE8, 1.0},
        {car_view_heading_offset_f64_800AABF0, 2.0},
        {car_view_elevation_base_f64_800AABF8, 90.0},
        {orbit_angle_wrap_f64_800AAC00, 360.0},
        {orbit_radians_f64_800AAC08, pi},
        {orbit_heading_offset_f64_800AAC10, 0.5},
        {spiral_angle_wrap_f64_800AAC18, 360.0},
        {spiral_radians_f64_800AAC20, pi},
        {spiral_heading_offset_f64_800AAC28, 0.25},
        {start_camera_a_descent_f64_800AAC38, 2.0},
        {start_camera_a_swing_divisor_f64_800AAC40, 180.0},
        {start_camera_a_swing_radians_f64_800AAC48, pi},
        {start_camera_a_swing_descent_f64_800AAC50, 4.0},
        {start_camera_a_swing_end_f64_800AAC58, 1.0},
        {start_camera_a_angle_wrap_f64_800AAC60, 360.0},
        {start_camera_a_radians_f64_800AAC68, pi},
        {start_camera_a_eye_height_f64_800AAC70, 20.0},
        {start_camera_a_heading_offset_f64_800AAC78, 0.75},
        {start_camera_b_descent_f64_800AAC88, 3.0},
        {start_camera_b_swing_divisor_f64_800AAC90, 180.0},
        {start_camera_b_swing_radians_f64_800AAC98, pi},
        {start_camera_b_swing_descent_f64_800AACA0, 5.0},
        {start_camera_b_swing_end_f64_800AACA8, 1.0},
        {start_camera_b_slow_swing_divisor_f64_800AACB0, 180.0},
        {start_camera_b_slow_swing_radians_f64_800AACB8, pi},
        {start_camera_b_slow_swing_descent_f64_800AACC0, 2.0},
        {start_camera_b_slow_swing_end_f64_800AACC8, 1.0},
        {start_camera_b_mirror_f64_800AACD0, 360.0},
        {start_camera_b_angle_wrap_f64_800AACD8, 360.0},
        {start_camera_b_radians_f64_800AACE0, pi},
        {start_camera_b_eye_height_f64_800AACE8, 30.0},
        {start_camera_b_heading_offset_f64_800AACF0, 0.125},
        {rail_radians_f64_800AACF8, pi},
        {arc_start_radians_f64_800AAD00, pi},
        {arc_end_radians_f64_800AAD08, pi},
        {arc_eye_sine_radians_f64_800AAD10, pi},
        {arc_eye_cosine_radians_f64_800AAD18, pi},
        {trackside_heading_offset_f64_800AAD20, 3.0},
        {trackside_elevation_base_f64_800AAD28, 45.0},
    };
    for (const auto& [global, value] : constants) {
        rdram.write_f64(global.address, value);
    }
    // These four are singles and can't go through the table above, which writes 8 bytes for each
    // value.
    rdram.write_f32(start_camera_a_height_f32_800AAC30.address, 400.0f);
    rdram.write_f32(start_camera_b_height_f32_800AAC80.address, 500.0f);
    rdram.write_f32(countdown_split_leave_speed_f32_800AADE0.address, 6.0f);
    // The factor that turns degrees into radians, rounded to a single.
    rdram.write_f32(axis_rotation_factor_data_f32_800AD640.address, static_cast<float>(pi / 180.0));
}

}  // namespace

// Gives the caption the same text and place in all three languages, so tests that use captions
// don't depend on the language.
void write_caption(Rdram& rdram, std::uint32_t number, std::uint32_t text_address, const char* text, std::int16_t x,
                   std::int16_t y) {
    rdram.write_string(text_address, text);
    for (std::uint32_t language = 0; language < 3; ++language) {
        // The table holds three entries in a row for each caption, one per language: caption 140
        // fills entries 420 to 422. An entry starts with the text's address, followed by x at
        // offset 4 and y at offset 6.
        const std::uint32_t entry = game::caption_table_80093850 + game::Caption::size * (3 * number + language);
        rdram.write_u32(entry, text_address);
        // The cast keeps the bit pattern, so a negative place is stored as the signed halfword it
        // was.
        rdram.write_u16(entry + 4, static_cast<std::uint16_t>(x));
        rdram.write_u16(entry + 6, static_cast<std::uint16_t>(y));
    }
}

// Minutes are not carried into hours: 83456 gives 1:23.456 and 3600000 gives 60:00.000. The
// largest 32-bit value gives 71582:47.295, which fits the buffer easily.
std::string time_text(std::uint32_t milliseconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%u:%02u.%03u", milliseconds / 60000, milliseconds / 1000 % 60, milliseconds % 1000);
    return text;
}

// The form is text@x,y font/palette, as in ORBIT@96,148 6/3. Tests compare these strings whole, so
// a change of the form breaks their expected values.
std::string describe(const testsupport::Element2d& element) {
    return element.text + "@" + std::to_string(element.x) + "," + std::to_string(element.y) + " " +
           std::to_string(element.font) + "/" + std::to_string(element.palette);
}

PresentationTest::PresentationTest() {
    // Binds each main section routine whose address lies in the presentation's span, so calls
    // between presentation routines run the game's code and a new routine in the span needs no
    // entry here.
    for (const game::FunctionEntry& entry : game::main_code_section().functions) {
        if (entry.address >= presentation_first && entry.address < presentation_end) {
            rig.bind(entry.address, entry.function);
        }
    }
    // Routines that the loop's span is not relied on to cover are listed singly. The direction
    // lookup gets the exact replacement, so the tests need no table for it.
    const Listed neighbours[] = {
        {game::address::lookup_track_table, lookup_track_table},
        {game::address::make_rotate_matrix, make_rotate_matrix},
        {game::address::transform_point_fixed, transform_point_fixed},
        {game::address::game_sinf, game_sinf},
        {game::address::game_cosf, game_cosf},
        {game::address::game_sqrtf, game_sqrtf},
        {game::address::atan2_degrees, exact_direction},
    };
    for (const Listed& neighbour : neighbours) {
        rig.bind(neighbour.address, neighbour.function);
    }
    write_game_data(rdram);
}

// Creates the scene, the car and the player, each the parent of the next, and fills the player's
// fields as for a race about to start. The number counts from 1, since the offsets below use
// number - 1. Each call makes a scene of its own, so two calls give two players who do not share
// one.
Race PresentationTest::start_race(std::uint16_t number, bool split) {
    const std::uint32_t scene = rig.create(game::address::empty_step, 0x1000);
    const std::uint32_t car_object = rig.create(game::address::empty_step, 0x1010 + number, scene);
    const game::RacePlayer player{rdram.base(),
                                  rig.create(game::address::empty_step, player_object_id + number - 1u, car_object)};
    player.player().set(number);
    // 0 makes get_player_viewport return the default record; a test that wants another one writes
    // this entry afterwards.
    game::slot_zones_s16_80094CE0[number].set(rdram.base(), 0);  // no viewport number
    // Each player gets a separate camera, lap times and lap rows. Player 2's lie 0x60, 0x80 and
    // 0x200 bytes behind player 1's, so the two can run in one test without overwriting each
    // other.
    player.camera_address().set(player_camera + 0x60u * (number - 1u));
    player.view_scale().set(split ? 0.5f : 1.0f);
    // In a split race player 1's view starts at 104 and player 2's HUD base is 104. The layers are
    // then 0x1000 and 0x2000; without a split all three values are 0.
    player.view_left().set(split && number == 1 ? 104.0f : 0.0f);
    player.hud_base().set(split && number == 2 ? 104.0f : 0.0f);
    player.layer().set(split ? static_cast<std::uint16_t>(0x1000 * number) : 0);
    player.lap_times().set(lap_times + 0x80u * (number - 1u));
    player.lap_rows().set(lap_rows + 0x200u * (number - 1u));
    // Unwritten rows and lap times read as poison.
    testsupport::poison(rdram, player.lap_times().get(), 0x80);
    testsupport::poison(rdram, player.lap_rows().get(), 0x200);
    // Laps and line crossings start at -1, so the first count brings them to 0.
    player.laps_done().set(-1);
    player.lap_crossing().set(0);
    player.line_crossings().set(-1);
    // The car is the player's parent, so routines that reach the car through the current parent
    // find it even when a test calls them without the scheduler.
    game::current_parent_u32_800DB5D4.set(rdram.base(), car_object);
    Race race{scene, car_object, player};
    place_car(race, 0.0, 0.0, 0);
    player.last_section().set(0);
    return race;
}

// Places the car on the ground plane, with y set to 0. The section is stored as given and not
// worked out from x and z, so a test must keep the two in step itself.
void PresentationTest::place_car(const Race& race, double x, double z, std::uint16_t section) {
    const game::CarObject c = car(race);
    c.position().x().set(x);
    c.position().y().set(0.0);
    c.position().z().set(z);
    c.track_position().set(section);
}

// For routines whose result doesn't matter; the object is set up as in result_as.
void PresentationTest::run_as(std::uint32_t object, vantor::GameFunction* function,
                              const std::vector<testsupport::Argument>& args) {
    result_as(object, function, args);
}

// Game routines find their object through the current object global, so it must be set before the
// call. It keeps this object afterwards, and the current parent isn't changed here: a test that
// needs another parent sets it first.
std::uint32_t PresentationTest::result_as(std::uint32_t object, vantor::GameFunction* function,
                                          const std::vector<testsupport::Argument>& args) {
    game::current_object_u32_800DB5D0.set(rdram.base(), object);
    return call(function, args);
}

// An object's first word is the address of its current step, which is looked up in the whole main
// section. An address not found there fails the test but doesn't stop it, so the caller gets a
// null pointer.
vantor::GameFunction* PresentationTest::step_of(std::uint32_t object) {
    const std::uint32_t step = rdram.read_u32(object);
    for (const game::FunctionEntry& entry : game::main_code_section().functions) {
        if (entry.address == step) {
            return entry.function;
        }
    }
    ADD_FAILURE() << "no game function at " << std::hex << step;
    return nullptr;
}

std::uint32_t PresentationTest::create_child(std::uint32_t parent, std::uint32_t step, std::uint32_t id) {
    return rig.create(step, id, parent);
}

// Lists the elements in the order they were recorded. A frame number without a record gives an
// empty list.
std::vector<std::string> PresentationTest::texts_of_frame(int frame) const {
    std::vector<std::string> out;
    for (const testsupport::FrameRecord& record : rig.fakes.frames()) {
        if (record.number == frame) {
            for (const testsupport::Element2d& element : record.elements) {
                out.push_back(describe(element));
            }
        }
    }
    return out;
}

// The second argument of play_sound_effect is the effect's number: a call with 4, 2 and 128 adds
// 2. Effects come in the order played, with repeats kept.
std::vector<std::uint32_t> PresentationTest::effects_played() const {
    std::vector<std::uint32_t> out;
    for (const testsupport::RoutineCall& played : rig.fakes.calls_to("play_sound_effect")) {
        out.push_back(played.args[1]);
    }
    return out;
}

// Frames are counted from the first one given: with first 10, an effect of frame 12 is listed
// under 2. Earlier effects are dropped, so the numbers never fall below 0.
std::vector<std::pair<int, std::uint32_t>> PresentationTest::effects_from(int first) const {
    std::vector<std::pair<int, std::uint32_t>> out;
    for (const testsupport::FrameRecord& frame : rig.fakes.frames()) {
        for (const testsupport::RoutineCall& played : frame.calls) {
            if (played.routine == "play_sound_effect" && frame.number >= first) {
                out.emplace_back(frame.number - first, played.args[1]);
            }
        }
    }
    return out;
}

}  // namespace presentation_test
