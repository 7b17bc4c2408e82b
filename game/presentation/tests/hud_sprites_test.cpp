// The HUD's sprites and labels: the record labels and their flash, the place banners' fade, the
// track map with its markers and the switch that removes them, the caption lines and the fixed
// HUD sprite, and the dial gauge's needle, indicator and readout.

#include <gtest/gtest.h>

#include "game/boot.h"
#include "game/flow.h"
#include "presentation_fixture.h"

namespace {

using namespace presentation_test;

// The sprite and label tests share this fixture: a started race and a frame time of 333, which
// anything that counts down by time uses up per frame. Derived fixtures write the captions,
// descriptors and tables their objects read, create those objects, and run the set-up frame or
// leave it to a helper. The tests then poke game memory, run frames, and read back either the
// object's fields or what the fakes recorded.
class HudSprites : public PresentationTest {
protected:
    // Members are initialised before the constructor body, so the race has already started when
    // the frame time is written. Derived constructors run later still and can rely on 333 in the
    // frames they run.
    HudSprites() { game::frame_time_s16_800DB24A.set(rdram.base(), 333); }

    // Collects one alpha per recorded draw, over all frames the fakes still hold. Earlier draws of
    // the same id would end up in the result, so a test that reuses an id must forget the frames
    // first.
    std::vector<std::uint8_t> alphas_of(std::uint32_t id) const {
        std::vector<std::uint8_t> out;
        for (const testsupport::SpriteDraw& draw : rig.fakes.draws_of(id)) {
            out.push_back(draw.alpha);
        }
        return out;
    }
    // The screen place a moving sprite's definition gives it.
    std::pair<std::int16_t, std::int16_t> placed(std::uint32_t definition) const {
        return {rdram.read_s16(definition + 0x0C), rdram.read_s16(definition + 0x0E)};
    }

    Race race = start_race();
};

// ---- Record labels

class RecordLabels : public HudSprites {
protected:
    // The order matters: captions and records are in memory before the labels are created, and the
    // single frame at the end is the labels' set-up frame. Each test therefore starts with labels
    // that are set up but have not drawn. A best lap of 83456 reads as 1:23.456, while a record of
    // 0 stands for none and reads as dashes.
    RecordLabels() {
        write_caption(rdram, 124, 0x80620000, "BEST LAP", 30, 28);
        write_caption(rdram, 125, 0x80620010, "BEST RACE", 32, 48);
        game::best_laps_u32_8015FD30[0].set(rdram.base(), 83456);
        game::best_races_u32_8015FD3C[0].set(rdram.base(), 0);
        const std::uint32_t screen = rig.create(game::address::empty_step, 0x1900);
        lap = rig.create(game::address::init_record_label_a, 0x1901, screen);
        race_label = rig.create(game::address::init_record_label_b, 0x1902, screen);
        rig.run_frame();
    }
    // Ors the flag into the word instead of storing it, so a flag already waiting for the other
    // label is kept.
    void raise(std::uint16_t flag) {
        game::record_flags_u16_8015FD1C.set(rdram.base(),
                                            static_cast<std::uint16_t>(game::record_flags_u16_8015FD1C.get(rdram.base()) | flag));
    }
    // The flash countdown lies at offset 0x1C of the label object. It starts at 30000 and loses
    // the frame time each frame.
    std::int32_t flash_left(std::uint32_t label) const { return rdram.read_s32(label + 0x1C); }

    std::uint32_t lap = 0;
    std::uint32_t race_label = 0;
};

// Each text reads as content@x,y followed by two numbers, the second being the palette. A label
// queues its caption first and its time second, on the caption's y but at x 220, so indices 0 and
// 1 belong to the lap label and 2 and 3 to the race label.
TEST_F(RecordLabels, the_labels_show_the_records_from_their_second_frame) {
    EXPECT_TRUE(last_frame_texts().empty()) << "the set-up frame queues nothing";
    rig.run_frame();
    EXPECT_EQ(last_frame_texts(), (std::vector<std::string>{"BEST LAP@30,28 8/3", "1:23.456@220,28 0/0",
                                                            "BEST RACE@32,48 8/3", "-:--.---@220,48 0/0"}));
}

// Lowers the record, raises 0x40 and follows the whole flash. The frame that consumes the flag
// plays the sound and formats the new time but still draws in the resting palette; the flashing
// palettes appear from the next frame on.
TEST_F(RecordLabels, a_new_best_lap_flashes_the_lap_label_for_three_seconds_with_a_sound) {
    rig.run_frame();
    game::best_laps_u32_8015FD30[0].set(rdram.base(), 80000);
    raise(0x40);
    rig.run_frame();
    EXPECT_EQ(game::record_flags_u16_8015FD1C.get(rdram.base()), 0) << "the label consumes its flag";
    EXPECT_EQ(effects_played(), (std::vector<std::uint32_t>{35}));
    EXPECT_EQ(rig.fakes.calls_to("play_sound_effect").back().args, (std::vector<std::uint32_t>{4, 35, 128}));
    EXPECT_EQ(last_frame_texts()[1], "1:20.000@220,28 0/0") << "formatted again, still at rest";

    // 30000 - 333 k: bit 0x1000 is set down to 28672, clear below it.
    std::vector<std::int16_t> palettes;
    const int frames = rig.run_until([&] {
        // The first word of an object is its current step, so comparing it with a step's address
        // tells which state the label is in.
        const bool flashing = rdram.read_u32(lap) == game::address::flash_record_label_a;
        // A frame without elements has no element 0 to read, so the emptiness test has to come
        // before the palette is taken.
        if (rig.frame_number() > 2 && !rig.fakes.frame().elements.empty()) {
            palettes.push_back(rig.fakes.frame().elements[0].palette);
        }
        return !flashing;
    });
    // 90 steps use up 29970 and leave 30, so a 91st is needed. That one would reach -303, but the
    // countdown is held at 0, as the check on what is left shows.
    EXPECT_EQ(frames, 91) << "30000 ticks of 333";
    ASSERT_GE(palettes.size(), 6u);
    // The first entry is left out. The next five belong to 29667, 29334 and 29001, where bit
    // 0x1000 is set and the palette is 0, then to 28668 and 28335, where it is clear and the
    // palette is 6.
    EXPECT_EQ(std::vector<std::int16_t>(palettes.begin() + 1, palettes.begin() + 6),
              (std::vector<std::int16_t>{0, 0, 0, 6, 6}));
    EXPECT_EQ(palettes.back(), 6) << "the last flash frame";
    EXPECT_EQ(flash_left(lap), 0);
    // The time flashes along with its caption: at rest they use palettes 0 and 3, in this frame
    // both use 6.
    EXPECT_EQ(last_frame_texts()[1], "1:20.000@220,28 0/6");
    rig.run_frame();
    EXPECT_EQ(last_frame_texts()[0], "BEST LAP@30,28 8/3") << "at rest again";
}

// Flag 0x80 belongs to the race label alone, so the lap label stays in its resting step. A label
// looks at its flag only while at rest, which is why a second raise is neither lost nor allowed to
// restart the running flash.
TEST_F(RecordLabels, the_race_label_flashes_without_sound_and_a_raise_during_a_flash_waits_for_the_rest) {
    raise(0x80);
    rig.run_frame();
    EXPECT_EQ(rdram.read_u32(race_label), game::address::flash_record_label_b);
    EXPECT_EQ(rdram.read_u32(lap), game::address::show_record_label_a);
    EXPECT_TRUE(effects_played().empty());

    rig.run_frame();
    raise(0x80);
    // By the end of these frames the countdown has taken 21 steps and stands at 30000 - 6993 =
    // 23007, well inside the flash, so the flag must still be there.
    rig.run_frames(20);
    EXPECT_EQ(game::record_flags_u16_8015FD1C.get(rdram.base()), 0x80) << "kept while the label flashes";
    rig.run_until([&] { return rdram.read_u32(race_label) == game::address::show_record_label_b; });
    rig.run_frame();
    EXPECT_EQ(game::record_flags_u16_8015FD1C.get(rdram.base()), 0);
    EXPECT_EQ(rdram.read_u32(race_label), game::address::flash_record_label_b) << "a new flash";
    // The full 30000 shows that the frame which starts a flash does not count down yet.
    EXPECT_EQ(flash_left(race_label), 30000);
}

// The first of the two frames starts the flash and the second takes one step. The 200 frames that
// follow are more than twice the 91 a flash normally lasts, so any progress made without frame
// time would show.
TEST_F(RecordLabels, a_frame_time_of_0_keeps_the_flash_without_advancing_it) {
    raise(0x40);
    rig.run_frames(2);
    const std::int32_t left = flash_left(lap);
    game::frame_time_s16_800DB24A.set(rdram.base(), 0);
    rig.run_frames(200);
    EXPECT_EQ(flash_left(lap), left);
    EXPECT_EQ(rdram.read_u32(lap), game::address::flash_record_label_a);
}

// ---- Place banners, caption lines, fixed HUD sprite

TEST_F(HudSprites, a_place_banner_and_its_backing_fade_in_over_16_frames) {
    for (std::uint32_t place = 0; place < 3; ++place) {
        rig.fakes.write_sprite_descriptor(game::place_banner_sprites_8008F28C[place].address, {.layer = 7});
    }
    rig.fakes.write_sprite_descriptor(game::banner_backing_sprite_8008F2C8, {.layer = 6});
    const std::uint32_t steps[] = {game::address::init_place_banner_1, game::address::init_place_banner_2,
                                   game::address::init_place_banner_3};
    std::vector<std::uint8_t> expected;
    // Alpha grows by 16 a frame: 15 values from 16 to 240. The next would be 256, which does not
    // fit a byte, so it is held at 255.
    for (int alpha = 16; alpha <= 240; alpha += 16) {
        expected.push_back(static_cast<std::uint8_t>(alpha));
    }
    // 15 rising values and 4 full ones make 19 draws for the 20 frames run below, because the
    // set-up frame draws nothing.
    expected.insert(expected.end(), 4, 255);
    for (std::uint32_t place = 1; place <= 3; ++place) {
        SCOPED_TRACE(place);
        const std::uint32_t banner_id = 0x1A10 + place;
        create_child(race.player.address(), steps[place - 1], banner_id);
        rig.run_frames(20);
        EXPECT_EQ(alphas_of(banner_id), expected);
        EXPECT_EQ(rig.fakes.draws_of(banner_id).front().animation, 211 + place);
        const std::vector<testsupport::SpriteDraw> backing = rig.fakes.draws_of(0x1A02);
        ASSERT_FALSE(backing.empty());
        EXPECT_EQ(backing.front().animation, 211);
        EXPECT_EQ(backing.back().alpha, 255);
        rig.fakes.forget_frames();
        for (const std::uint32_t id : {banner_id, 0x1A02u}) {
            // Looks the id up again after each frame until no object answers to it. Running the
            // frame is what lets the kill step take effect; without it the same object would be
            // found forever.
            while (const std::uint32_t object = rig.object_with_id(id)) {
                game::GameObject(rdram.base(), object).set_callback(game::address::kill_current_object);
                rig.run_frame();
            }
        }
        // The clearing frames above may have drawn again, so they are dropped too before the next
        // banner is measured.
        rig.fakes.forget_frames();
    }
}

// The captions are written with y 0, so the y in the result is the base line alone: 168 for the
// second race's player and 64 for the first. These steps draw in their very first frame, with no
// set-up frame before it.
TEST_F(HudSprites, caption_lines_follow_the_hud_base_line_of_their_race_object) {
    write_caption(rdram, 126, 0x80620000, "FINISH", 40, 0);
    write_caption(rdram, 127, 0x80620010, "RETIRED", 42, 0);
    write_caption(rdram, 128, 0x80620020, "WINNER", 44, 0);
    const Race second = start_race(2, true);
    create_child(second.player.address(), game::address::show_caption_line_126);
    create_child(second.player.address(), game::address::show_caption_line_127, 0x1802);
    create_child(race.player.address(), game::address::show_caption_line_128, 0x1803);
    rig.run_frame();
    EXPECT_EQ(last_frame_texts(),
              (std::vector<std::string>{"FINISH@40,168 6/1", "RETIRED@42,168 6/9", "WINNER@44,64 6/9"}));
    EXPECT_TRUE(rig.fakes.frame().elements[0].copied);
}

TEST_F(HudSprites, the_fixed_hud_sprite_shows_its_picture_every_frame) {
    rig.fakes.write_sprite_descriptor(game::hud_sprite_8008F74C, {.layer = 3});
    create_child(race.scene, game::address::init_hud_sprite, 0x1805);
    rig.run_frames(4);
    const std::vector<testsupport::SpriteDraw> draws = rig.fakes.draws_of(0x1805);
    // Four frames give three draws, as the first only sets the sprite up.
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws.back().animation, 129);
}

// ---- Track map and markers

class TrackMapTest : public HudSprites {
protected:
    // Scratch addresses for two sprite definitions. The map and the marker each write their screen
    // place into their definition, so sharing one would let the later write hide the earlier.
    static constexpr std::uint32_t map_definition = 0x80630000;
    static constexpr std::uint32_t marker_definition = 0x80630020;

    // Fills the tables with values that reveal which entry was read: map pictures are 70 plus the
    // track, marker pictures 80 plus the model. With track 3 and model 2 the tests expect 73 and
    // 82. The two scales differ, 10 for the map and 20 for the markers, so that mixing them up
    // would show.
    TrackMapTest() {
        rig.fakes.write_sprite_descriptor(game::track_map_sprite_8008F238, {.layer = 2});
        rig.fakes.write_sprite_descriptor(game::map_marker_sprite_8008F224, {.layer = 4});
        for (const auto& [address, text] : {std::pair{game::track_map_name_800AAAE4, "MAP"},
                                            {game::map_frame_name_800AAAD8, "FRM"},
                                            {game::car_marker_name_800AAACC, "CAR"}}) {
            rdram.write_string(address, text);
        }
        rig.fakes.write_halfwords(game::map_screen_x_s16_8008F27C.address, {10, 50, 90, 130});
        rig.fakes.write_halfwords(game::map_screen_y_s16_8008F284.address, {20, 60, 100, 140});
        for (std::uint32_t track = 0; track < game::track_map_frames_u16_8008F26A.count; ++track) {
            rdram.write_u16(game::track_map_frames_u16_8008F26A[track].address, static_cast<std::uint16_t>(70 + track));
        }
        for (std::uint32_t model = 0; model < game::marker_frames_u16_8008F24C.count; ++model) {
            rdram.write_u16(game::marker_frames_u16_8008F24C[model].address, static_cast<std::uint16_t>(80 + model));
        }
        rdram.write_f64(game::map_scale_f64_800AADD0.address, 10.0);
        rdram.write_f64(game::marker_scale_f64_800AADC8.address, 20.0);
        rdram.write_f64(game::map_rotation_offset_f64_800AADD8.address, 90.0);
        game::track_number_s16_800E8868.set(rdram.base(), 3);
        car(race).model_set().set(2);
    }

    // The map's objects after their set-up frame, with a sprite definition of their own.
    void open_map() {
        map = create_child(race.player.address(), game::address::init_track_map, 0x1810);
        frame = create_child(race.player.address(), game::address::init_map_frame, 0x1811);
        marker = create_child(race.car, game::address::init_car_marker, 0x17F0);
        rig.run_frame();
        game::SpriteObject(rdram.base(), map).definition().set(map_definition);
        game::SpriteObject(rdram.base(), marker).definition().set(marker_definition);
    }

    std::uint32_t map = 0, frame = 0, marker = 0;
};

// The player at 1005, -505 facing 30 gives a reference of 100, -50 and a rotation of 30 + 90 =
// 120. These are stored in globals, from which the markers take their place.
TEST_F(TrackMapTest, the_map_moves_and_turns_with_the_player_and_publishes_its_reference) {
    open_map();
    EXPECT_EQ(rdram.read_string(map + game::GameObject::name_offset), "MAP");
    const game::TrackMap track_map{rdram.base(), map};
    EXPECT_EQ(track_map.screen_x().get(), 50) << "track 3 is in the second pair";
    EXPECT_EQ(track_map.screen_y().get(), 60);
    const game::GameObject player = race.player;
    player.position().x().set(1005.0);
    player.position().z().set(-505.0);
    player.yaw().set(30.0f);
    rig.run_frame();
    EXPECT_EQ(game::map_reference_x_s16_80160900.get(rdram.base()), 100) << "1005 / 10, truncated";
    EXPECT_EQ(game::map_reference_z_s16_80160902.get(rdram.base()), -50) << "-505 / 10, truncated toward zero";
    EXPECT_EQ(game::map_rotation_f32_80160904.get(rdram.base()), 120.0f);
    EXPECT_EQ(track_map.angle().get(), 120.0f);
    // The map's screen place plus the reference: 50 + 100 = 150 and 60 - 50 = 10.
    EXPECT_EQ(placed(map_definition), (std::pair<std::int16_t, std::int16_t>{150, 10}));
    ASSERT_EQ(rig.fakes.draws_of(0x1810).size(), 1u);
    EXPECT_EQ(rig.fakes.draws_of(0x1810).back().animation, 73);

    const std::vector<testsupport::SpriteDraw> frame_draws = rig.fakes.draws_of(0x1811);
    ASSERT_EQ(frame_draws.size(), 1u);
    EXPECT_EQ(frame_draws.back().animation, 166);
    EXPECT_EQ(game::SpriteObject(rdram.base(), frame).layer().get(), 5) << "above the map";
}

// A marker's place is the reference less the car's position over the marker scale of 20. For a car
// at 400, -200 that is 100 - 20 = 80 and -50 + 10 = -40.
TEST_F(TrackMapTest, a_marker_stands_where_its_car_lies_from_the_reference_point) {
    open_map();
    struct Case {
        double x, z;
        std::int16_t screen_x, screen_y;
    };
    game::map_off_s16_8015FD74.set(rdram.base(), 0);
    // The map's own step would recompute the reference from the player each frame and overwrite
    // the values set below, so it is replaced by one that does nothing.
    game::GameObject(rdram.base(), map).set_callback(game::address::empty_step);
    game::map_reference_x_s16_80160900.set(rdram.base(), 100);
    game::map_reference_z_s16_80160902.set(rdram.base(), -50);
    game::map_rotation_f32_80160904.set(rdram.base(), 45.0f);
    // The third case checks the fraction: 39 / 20 is 1.95, and the places 101 and -51 show it cut
    // toward zero, where rounding would give 102 and -52.
    for (const Case& c : {Case{0.0, 0.0, 100, -50}, Case{400.0, -200.0, 80, -40}, Case{-39.0, 39.0, 101, -51}}) {
        SCOPED_TRACE(c.x);
        car(race).position().x().set(c.x);
        car(race).position().z().set(c.z);
        rig.run_frame();
        EXPECT_EQ(placed(marker_definition), (std::pair<std::int16_t, std::int16_t>{c.screen_x, c.screen_y}));
    }
    // The marker takes over the published map rotation unchanged.
    EXPECT_EQ(game::SpriteObject(rdram.base(), marker).angle().get(), 45.0f);
    const std::vector<testsupport::SpriteDraw> draws = rig.fakes.draws_of(0x17F0);
    ASSERT_EQ(draws.size(), 6u) << "queued twice a frame";
    EXPECT_EQ(draws.front().animation, 82) << "the frame of the car's model";
}

// Each of the three set-up steps checks the switch itself and hands its object to the kill step.
// After the set-up frame the objects still exist with that step; two frames later they are gone
// without having drawn.
TEST_F(TrackMapTest, with_the_map_switched_off_its_objects_end_in_their_first_frame) {
    game::map_off_s16_8015FD74.set(rdram.base(), 1);
    open_map();
    for (const std::uint32_t object : {map, frame, marker}) {
        EXPECT_EQ(rdram.read_u32(object), game::address::kill_current_object);
    }
    rig.run_frames(2);
    for (const std::uint32_t id : {0x1810u, 0x1811u, 0x17F0u}) {
        EXPECT_EQ(rig.object_with_id(id), 0u);
        EXPECT_TRUE(rig.fakes.draws_of(id).empty());
    }
}

// ---- HUD gauge

class Gauge : public HudSprites {
protected:
    static constexpr std::uint32_t face_sprite = 0x80630100;

    // Everything the gauge reads is written before the face is created, including the sprite at
    // 0x50 of the view record and a shown gear of 3. Only the face is created here; it brings the
    // other pieces, with ids 0x1421 to 0x1426. Three frames are enough for all of them to be set
    // up and drawn.
    Gauge() {
        rig.fakes.write_sprite_descriptor(game::gauge_sprite_8008F194, {.layer = 2});
        rig.fakes.write_sprite_descriptor(game::gauge_indicator_sprite_8008F1A8, {.layer = 3});
        rig.fakes.write_sprite_descriptor(game::gauge_readout_sprite_8008F1BC, {.x = 5.0f, .layer = 4});
        const std::pair<std::uint32_t, const char*> names[] = {
            {game::gauge_face_name_800AAA24, "FACE"},     {game::gauge_needle_name_800AAA2C, "NEEDLE"},
            {game::gauge_indicator_name_800AAA38, "IND"}, {game::gauge_readout_name_800AAA44, "READ"},
            {game::readout_digit_names_800AAA50[0].address, "D1"},
            {game::readout_digit_names_800AAA50[1].address, "D2"},
            {game::readout_digit_names_800AAA50[2].address, "D3"},
        };
        for (const auto& [address, text] : names) {
            rdram.write_string(address, text);
        }
        rdram.write_f64(game::needle_angle_factor_f64_800AAD98.address, 3.0);
        rdram.write_f64(game::needle_angle_divisor_f64_800AADA0.address, 100.0);
        for (std::uint32_t digit = 0; digit < 3; ++digit) {
            rdram.write_f64(game::readout_digit_x_f64_800AADA8[digit].address, 10.0 * (digit + 1));
        }
        rdram.write_u32(split.player.camera().address() + 0x50, face_sprite);
        car(split).shown_gear().set(3);
        face = create_child(split.player.address(), game::address::init_hud_gauge, 0x1410);
        rig.run_frames(3);
    }
    // Looks the piece up by id on each call, so the piece must exist at that moment.
    game::GaugePiece piece(std::uint32_t id) { return {rdram.base(), rig.object_with_id(id)}; }
    game::CarObject gauge_car() { return car(split); }
    // The values the readout's digits show after a frame with the car's readout value.
    std::vector<std::uint16_t> digits_after(float value) {
        gauge_car().secondary_engine_value().set(value);
        rig.run_frame();
        std::vector<std::uint16_t> out;
        for (const std::uint32_t id : {0x1424u, 0x1425u, 0x1426u}) {
            out.push_back(static_cast<std::uint16_t>(rig.fakes.draws_of(id).back().animation - 143));
        }
        return out;
    }

    // A second race, started as a split view, besides the one inherited from the base fixture. The
    // gauge hangs under this player and reads this car.
    Race split = start_race(1, true);
    std::uint32_t face = 0;
};

// Layers build on the parent's: a piece adds its descriptor's layer to that of the piece it stands
// on, and the needle and digits add 16 more. The readout is 0x1002 + 4 = 0x1006, and a digit on it
// is 0x1006 + 4 + 16 = 0x101A.
TEST_F(Gauge, the_pieces_stand_on_the_face_in_the_players_view) {
    const game::GaugePiece face_piece{rdram.base(), face};
    EXPECT_EQ(rdram.read_string(face + game::GameObject::name_offset), "FACE");
    EXPECT_EQ(face_piece.image().get(), face_sprite) << "the view record's sprite";
    EXPECT_EQ(face_piece.origin().get(), 104.0);
    EXPECT_EQ(face_piece.layer().get(), 0x1002);
    EXPECT_EQ(piece(0x1421).layer().get(), 0x1002 + 2 + 16);
    EXPECT_EQ(piece(0x1422).layer().get(), 0x1002 + 3);
    EXPECT_EQ(piece(0x1423).layer().get(), 0x1002 + 4);
    EXPECT_EQ(piece(0x1424).layer().get(), 0x1006 + 4 + 16);
    for (const std::uint32_t id : {0x1421u, 0x1422u, 0x1423u, 0x1424u, 0x1425u, 0x1426u}) {
        EXPECT_EQ(piece(id).origin().get(), 104.0) << id;
    }
    // The second digit's x comes from the table, 10 x 2 = 20. The 5 in the readout's descriptor is
    // not added to it.
    EXPECT_EQ(piece(0x1425).position().x().get(), 20.0);
    EXPECT_EQ(rdram.read_string(rig.object_with_id(0x1426) + game::GameObject::name_offset), "D3");
    EXPECT_NE(piece(0x1421).attributes().get() & game::SpriteObject::rotated, 0) << "the needle turns";
    EXPECT_EQ(rig.fakes.draws_of(0x1410).back().animation, 133);
    EXPECT_EQ(rig.fakes.draws_of(0x1421).back().animation, 134);
    EXPECT_EQ(rig.fakes.draws_of(0x1423).back().animation, 153);
}

// The needle follows the shown engine speed with a limited step, larger on the way down than on
// the way up.
TEST_F(Gauge, the_needle_rises_at_most_640_and_falls_at_most_1024_a_frame) {
    const game::GaugePiece needle = piece(0x1421);
    gauge_car().shown_engine_speed().set(2000.0f);
    std::vector<float> values;
    for (int frame = 0; frame < 5; ++frame) {
        rig.run_frame();
        values.push_back(needle.needle_value().get());
    }
    // Three full steps reach 1920, and the fourth is cut to the remaining 80 so the needle lands
    // on 2000 without passing it.
    EXPECT_EQ(values, (std::vector<float>{640.0f, 1280.0f, 1920.0f, 2000.0f, 2000.0f}));
    EXPECT_EQ(needle.angle().get(), 60.0f) << "value x 3 / 100";
    // The fifth frame is already on target and leaves the stored step at the 80 of the frame
    // before.
    EXPECT_EQ(needle.needle_step().get(), 80.0f) << "no step once the needle is on its target";

    gauge_car().shown_engine_speed().set(0.0f);
    rig.run_frame();
    // 2000 - 1024 = 976, which is less than a full step, so the next frame goes exactly to 0 and
    // stores a step of -976.
    EXPECT_EQ(needle.needle_value().get(), 976.0f);
    rig.run_frame();
    EXPECT_EQ(needle.needle_value().get(), 0.0f);
    EXPECT_EQ(needle.needle_step().get(), -976.0f);
}

// The picture is 135 plus the shown gear: 138 for 3, 140 for 5. In a frame where the gear stays
// the same, the restart bit must remain clear, or the animation would begin anew each frame.
TEST_F(Gauge, the_indicator_changes_its_picture_only_when_the_cars_byte_changes) {
    const game::GaugePiece indicator = piece(0x1422);
    EXPECT_EQ(rig.fakes.draws_of(0x1422).back().animation, 138) << "its first drawing frame shows the value";
    rig.run_frame();
    EXPECT_EQ(indicator.animation_control().get() & game::SpriteObject::restart_requested, 0);
    gauge_car().shown_gear().set(5);
    rig.run_frame();
    EXPECT_EQ(rig.fakes.draws_of(0x1422).back().animation, 140);
    EXPECT_EQ(indicator.indicator_value().get(), 5);
}

// 7.9 shows as 007, so the fraction is dropped and not rounded. Values beyond the ends stay at 999
// and 000 instead of producing a fourth digit or a picture outside the ten digits.
TEST_F(Gauge, the_readout_shows_three_digits_of_the_value_clamped_to_0_999) {
    EXPECT_EQ(digits_after(7.9f), (std::vector<std::uint16_t>{0, 0, 7}));
    EXPECT_EQ(digits_after(123.4f), (std::vector<std::uint16_t>{1, 2, 3}));
    EXPECT_EQ(digits_after(1500.0f), (std::vector<std::uint16_t>{9, 9, 9}));
    EXPECT_EQ(digits_after(-3.5f), (std::vector<std::uint16_t>{0, 0, 0}));
    EXPECT_EQ(digits_after(999.99f), (std::vector<std::uint16_t>{9, 9, 9}));
}

}  // namespace
