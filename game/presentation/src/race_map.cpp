// The race screens' sprites and lines that need no input: the track map that moves and turns with
// the player's car, its frame and a marker for every car; the place banners that fade in when a
// player finishes on the podium; the fixed HUD sprite; the caption lines on the HUD base line.

#include "sprite_steps.h"

#include "game/flow.h"

namespace {

using namespace game;
using namespace game::presentation;

constexpr std::uint16_t map_frame_picture = 166;
constexpr std::uint16_t banner_backing_picture = 211;
constexpr std::uint16_t hud_picture = 129;
constexpr std::uint32_t banner_backing_id = 0x1A02;
constexpr std::uint8_t alpha_rise = 16;

// With the map switched off, its objects end in their first frame and draw nothing.
bool map_ends(const std::uint8_t* rdram, const GameObject& object) {
    if (map_off_s16_8015FD74.get(rdram) == 0) {
        return false;
    }
    end_object(object);
    return true;
}

std::uint32_t track_pair(const std::uint8_t* rdram) {
    return static_cast<std::uint32_t>(track_number_s16_800E8868.get(rdram) - 1) / 2;
}

void set_up_banner(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t descriptor, std::uint16_t picture) {
    const SpriteObject banner = self<SpriteObject>(rdram);
    call(rdram, ctx, address::init_sprite_object, descriptor);
    banner.alpha().set(0);
    restart_animation(banner, picture);
    banner.set_callback(address::fade_in_sprite);
}

// A place banner (1st to 3rd) with its backing under it.
void set_up_place_banner(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t place) {
    create_child(rdram, ctx, address::init_banner_backing, banner_backing_id);
    set_up_banner(rdram, ctx, place_banner_sprites_8008F28C[place - 1].address,
                  static_cast<std::uint16_t>(banner_backing_picture + place));
}

// A caption line follows the HUD base line of the race object it belongs to.
void show_caption_line(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t number, std::uint32_t palette) {
    const RacePlayer owner = make_parent_current<RacePlayer>(self<GameObject>(rdram));
    const Caption line = caption(rdram, number);
    const std::int32_t y = screen(64.0 + static_cast<double>(owner.hud_base().get()));
    queue_text(rdram, ctx, line.text().get(), line.x().get(), y, 6, palette);
}

}  // namespace

// Places the parent car's marker on the map, relative to the player's place on it.
GAME_FUNCTION(show_car_marker) {
    const SpriteObject marker = self<SpriteObject>(rdram);
    const GameObject car = make_parent_current<GameObject>(marker);
    const double scale = marker_scale_f64_800AADC8.get(rdram);
    const std::int32_t x = map_reference_x_s16_80160900.get(rdram) - screen(car.position().x().get() / scale);
    const std::int32_t y = map_reference_z_s16_80160902.get(rdram) - screen(car.position().z().get() / scale);
    marker.angle().set(map_rotation_f32_80160904.get(rdram));
    animate_and_draw(rdram, ctx);
    animate(rdram, ctx);
    place_sprite(marker, x, y);
    call(rdram, ctx, address::queue_object_draw);
}

// Sets the marker of the parent car up with its model's picture.
GAME_FUNCTION(init_car_marker) {
    const SpriteObject marker = self<SpriteObject>(rdram);
    if (map_ends(rdram, marker)) {
        return;
    }
    const GameObject car = make_parent_current<GameObject>(marker);
    name_object(rdram, ctx, marker, car_marker_name_800AAACC);
    call(rdram, ctx, address::init_sprite_object, map_marker_sprite_8008F224);
    restart_animation(marker, marker_frames_u16_8008F24C[static_cast<std::uint32_t>(car.model_set().get())].get(rdram));
    marker.set_callback(address::show_car_marker);
}

// Draws a sprite that stays in place.
GAME_FUNCTION(show_static_sprite) { animate_and_draw(rdram, ctx); }

// Sets the map's frame up above the map.
GAME_FUNCTION(init_map_frame) {
    const SpriteObject frame = self<SpriteObject>(rdram);
    if (map_ends(rdram, frame)) {
        return;
    }
    name_object(rdram, ctx, frame, map_frame_name_800AAAD8);
    call(rdram, ctx, address::init_sprite_object, map_marker_sprite_8008F224);
    add_layer(frame, 1);
    restart_animation(frame, map_frame_picture);
    frame.set_callback(address::show_static_sprite);
}

// Sets the current track's map up at its screen place.
GAME_FUNCTION(init_track_map) {
    const TrackMap map = self<TrackMap>(rdram);
    if (map_ends(rdram, map)) {
        return;
    }
    name_object(rdram, ctx, map, track_map_name_800AAAE4);
    call(rdram, ctx, address::init_sprite_object, track_map_sprite_8008F238);
    map.screen_x().set(map_screen_x_s16_8008F27C[track_pair(rdram)].get(rdram));
    map.screen_y().set(map_screen_y_s16_8008F284[track_pair(rdram)].get(rdram));
    restart_animation(map, track_map_frames_u16_8008F26A[static_cast<std::uint32_t>(track_number_s16_800E8868.get(rdram))].get(rdram));
    map.set_callback(address::show_track_map);
}

// Turns the map with the player's heading, moves it with the player and publishes the player's
// place on it for the markers.
GAME_FUNCTION(show_track_map) {
    const TrackMap map = self<TrackMap>(rdram);
    const GameObject player = make_parent_current<GameObject>(map);
    const auto rotation =
        static_cast<float>(static_cast<double>(player.yaw().get()) + map_rotation_offset_f64_800AADD8.get(rdram));
    map.angle().set(rotation);
    map_rotation_f32_80160904.set(rdram, rotation);
    const double scale = map_scale_f64_800AADD0.get(rdram);
    const std::int32_t x = screen(player.position().x().get() / scale);
    const std::int32_t z = screen(player.position().z().get() / scale);
    map_reference_x_s16_80160900.set(rdram, static_cast<std::int16_t>(x));
    map_reference_z_s16_80160902.set(rdram, static_cast<std::int16_t>(z));
    animate(rdram, ctx);
    place_sprite(map, map.screen_x().get() + x, map.screen_y().get() + z);
    call(rdram, ctx, address::queue_object_draw);
}

// Raises the sprite's alpha by 16 a frame to full.
GAME_FUNCTION(fade_in_sprite) {
    const SpriteObject sprite = self<SpriteObject>(rdram);
    const std::uint8_t alpha = sprite.alpha().get();
    if (alpha < 239) {
        sprite.alpha().set(static_cast<std::uint8_t>(alpha + alpha_rise));
    } else {
        sprite.alpha().set(255);
        sprite.set_callback(address::show_faded_sprite);
    }
    animate_and_draw(rdram, ctx);
}

// Draws a sprite that has faded in.
GAME_FUNCTION(show_faded_sprite) { animate_and_draw(rdram, ctx); }

// Sets a place banner's backing up, fading in.
GAME_FUNCTION(init_banner_backing) { set_up_banner(rdram, ctx, banner_backing_sprite_8008F2C8, banner_backing_picture); }

// The place banners of the 1st, 2nd and 3rd place.
GAME_FUNCTION(init_place_banner_1) { set_up_place_banner(rdram, ctx, 1); }
GAME_FUNCTION(init_place_banner_2) { set_up_place_banner(rdram, ctx, 2); }
GAME_FUNCTION(init_place_banner_3) { set_up_place_banner(rdram, ctx, 3); }

// The three caption lines of the race objects.
GAME_FUNCTION(show_caption_line_126) { show_caption_line(rdram, ctx, 126, 1); }
GAME_FUNCTION(show_caption_line_127) { show_caption_line(rdram, ctx, 127, 9); }
GAME_FUNCTION(show_caption_line_128) { show_caption_line(rdram, ctx, 128, 9); }

// Sets the fixed HUD sprite up.
GAME_FUNCTION(init_hud_sprite) {
    const SpriteObject sprite = self<SpriteObject>(rdram);
    call(rdram, ctx, address::init_sprite_object, hud_sprite_8008F74C);
    restart_animation(sprite, hud_picture);
    sprite.set_callback(address::show_hud_sprite);
}

// Draws the fixed HUD sprite.
GAME_FUNCTION(show_hud_sprite) { animate_and_draw(rdram, ctx); }
