// The scene objects around the races, in address order: the flow's two scene requests, the six
// selection sprites that highlight the selected entry, and the banner scene whose banner and three
// captions fade in over music, hold, and fade out with the music before the flow goes on. Waits
// count the frame's ticks; fades count frames.

#include <cstdint>

#include "game/addresses.h"
#include "game/boot.h"
#include "game/call.h"
#include "game/flow.h"
#include "game/loader.h"
#include "game/race.h"

using namespace game;

namespace {

SceneSprite current_sprite(std::uint8_t* rdram) { return {rdram, current_object_u32_800DB5D0.get(rdram)}; }

void set_step(std::uint8_t* rdram, std::uint32_t step) { current_sprite(rdram).set_callback(step); }

// The flow continues with `next` through the scene request word, with the first entry selected.
void request_scene(std::uint8_t* rdram, std::uint32_t next) {
    next_scene_step_u32_801653A4.set(rdram, next);
    language_u16_80093790.set(rdram, 0);
    set_step(rdram, next_scene_step_u32_801653A4.get(rdram));
}

// The current object becomes the sprite of a descriptor, its animation restarting.
void become_sprite(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t descriptor,
                   std::uint16_t animation) {
    const SceneSprite sprite = current_sprite(rdram);
    call(rdram, ctx, address::init_sprite_object, descriptor);
    sprite.animation().set(animation);
    sprite.sprite_flags().set(sprite.sprite_flags().get() | SceneSprite::restart_animation);
}

void animate_and_draw(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    call(rdram, ctx, address::update_sprite_animation, 1);
    call(rdram, ctx, address::queue_object_draw);
}

// The low halfword of an animation table's entry.
std::uint16_t table_animation(const std::uint8_t* rdram, GlobalArray<std::uint32_t> table, std::int16_t selector) {
    return static_cast<std::uint16_t>(table[static_cast<std::uint16_t>(selector)].get(rdram));
}

// Counts the object's wait down by this frame's ticks; true once it has run out.
bool wait_ran_out(const std::uint8_t* rdram, const GameObject& object) {
    const auto ticks = static_cast<std::uint16_t>(frame_time_s16_800DB24A.get(rdram));
    const auto left = static_cast<std::int32_t>(static_cast<std::uint32_t>(object.wait()) - ticks);
    object.set_wait(left);
    return left <= 0;
}

// One frame of a fade-in by 2 a frame; true on the frame the sprite becomes fully visible
// (255, after 254).
bool fade_in(const SceneSprite& sprite) {
    const std::uint8_t alpha = sprite.alpha().get();
    if (alpha <= 252) {
        sprite.alpha().set(static_cast<std::uint8_t>(alpha + 2));
        return false;
    }
    sprite.alpha().set(255);
    return true;
}

// The six selection sprites: two per entry.
constexpr struct {
    std::uint16_t animation;
    std::uint16_t entry;
} selection_sprites[] = {{0x103, 0}, {0xDF, 0}, {0xE3, 1}, {0xE0, 1}, {0xE4, 2}, {0xE1, 2}};

constexpr std::uint8_t dimmed_brightness = 40;

void set_up_selection_sprite(std::uint8_t* rdram, vantor::RegisterContext* ctx, unsigned k) {
    call(rdram, ctx, spawn_selection_sprite, selection_sprite_descriptors_800937A0 + sprite_descriptor_size * k,
         std::uint32_t{selection_sprites[k].animation}, std::uint32_t{selection_sprites[k].entry});
    set_step(rdram, address::selection_sprite_step);
}

// The banner's music and its effect, which fade out with it.
constexpr std::uint32_t banner_music = 3;
constexpr std::uint32_t music_player = 1;
constexpr std::uint32_t banner_sound_source = 4;
constexpr std::uint32_t banner_effect = 20;
constexpr std::uint32_t unity_pan = 0x80;
constexpr std::int32_t banner_delay_ticks = 14400;
constexpr std::int32_t banner_hold_ticks = 90;
constexpr std::int32_t caption_hold_ticks = 25200;
constexpr std::uint32_t banner_child = 1;
constexpr std::uint32_t caption_ids[] = {0x4100, 0x4101, 0x4102};
// The banner's word +0x1C carries the captions' messages once it shows them.
constexpr std::int32_t message_first_caption_shown = 1;
constexpr std::int32_t message_fade_out = 2;
constexpr std::int8_t banner_scene_done = -8;  // 0xF8

// A caption's script: its sprite, its steps, and the messages it sends the banner.
struct Caption {
    std::uint32_t descriptor;
    std::uint16_t animation;  // 0: the one the third caption's selector picks
    std::int32_t message_when_shown;
    std::int32_t message_after_hold;
    std::uint32_t fade_in_step, hold_step, follow_step;
};
constexpr Caption captions[] = {
    {caption_descriptors_80094D28, 0x177, message_first_caption_shown, 0, address::scene_caption_fade_in_step_1,
     address::scene_caption_hold_step_1, address::scene_caption_follow_step_1},
    {caption_descriptors_80094D28 + sprite_descriptor_size, 0xD3, 0, message_fade_out,
     address::scene_caption_fade_in_step_2, address::scene_caption_hold_step_2, address::scene_caption_follow_step_2},
    {caption_descriptors_80094D28 + 2 * sprite_descriptor_size, 0, 0, 0, address::scene_caption_fade_in_step_3,
     address::scene_caption_hold_step_3, address::scene_caption_follow_step_3},
};

void send_to_banner(std::uint8_t* rdram, const GameObject& caption, std::int32_t message) {
    GameObject{rdram, caption.parent()}.set_wait(message);
}

void set_up_caption(std::uint8_t* rdram, vantor::RegisterContext* ctx, const Caption& caption) {
    const std::uint16_t animation = caption.animation != 0 ? caption.animation
                                                           : table_animation(rdram, caption_animations_u32_80094D08,
                                                                             series_outcome_s16_800E8874.get(rdram));
    become_sprite(rdram, ctx, caption.descriptor, animation);
    current_sprite(rdram).alpha().set(0);
    set_step(rdram, caption.fade_in_step);
}

void fade_in_caption(std::uint8_t* rdram, vantor::RegisterContext* ctx, const Caption& caption) {
    const SceneSprite sprite = current_sprite(rdram);
    if (fade_in(sprite)) {
        sprite.set_wait(caption_hold_ticks);
        set_step(rdram, caption.hold_step);
        if (caption.message_when_shown != 0) {
            current_parent_u32_800DB5D4.set(rdram, sprite.parent());
            send_to_banner(rdram, sprite, caption.message_when_shown);
        }
    }
    animate_and_draw(rdram, ctx);
}

void hold_caption(std::uint8_t* rdram, vantor::RegisterContext* ctx, const Caption& caption) {
    const SceneSprite sprite = current_sprite(rdram);
    if (wait_ran_out(rdram, sprite)) {
        set_step(rdram, caption.follow_step);
        if (caption.message_after_hold != 0) {
            send_to_banner(rdram, sprite, caption.message_after_hold);
        }
    }
    animate_and_draw(rdram, ctx);
}

// The caption shows as much as the banner, and goes with it.
void follow_banner(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    const SceneSprite sprite = current_sprite(rdram);
    const std::uint8_t banner_alpha = SceneSprite{rdram, sprite.parent()}.alpha().get();
    sprite.alpha().set(banner_alpha);
    if (banner_alpha == 0) {
        set_step(rdram, address::kill_current_object);
    }
    animate_and_draw(rdram, ctx);
}

}  // namespace

// An empty scene step.
GAME_FUNCTION(scene_idle_step_a) {
    (void)rdram;
    (void)ctx;
}

// Requests the scene after the save header check: the pak check.
GAME_FUNCTION(request_scene_step_a) {
    (void)ctx;
    request_scene(rdram, address::boot_begin_pak_check);
}

// Requests the scene that START at power-on asked for: the note list screen.
GAME_FUNCTION(request_scene_step_b) {
    (void)ctx;
    request_scene(rdram, address::boot_start_pak_probe);
}

// An empty scene step.
GAME_FUNCTION(scene_idle_step_b) {
    (void)rdram;
    (void)ctx;
}

// Makes the current object a dimmed selection sprite of an entry, its animation restarting.
GAME_FUNCTION(spawn_selection_sprite) {
    const auto [descriptor, animation, entry] = arguments<std::uint32_t, std::uint32_t, std::uint32_t>(rdram, ctx);
    current_sprite(rdram).entry().set(static_cast<std::uint16_t>(entry));
    become_sprite(rdram, ctx, descriptor, static_cast<std::uint16_t>(animation));
    current_sprite(rdram).brightness().set(dimmed_brightness);
}

// Sets up the first sprite of entry 0.
GAME_FUNCTION(selection_sprite_setup_step_0) { set_up_selection_sprite(rdram, ctx, 0); }

// Sets up the second sprite of entry 0.
GAME_FUNCTION(selection_sprite_setup_step_1) { set_up_selection_sprite(rdram, ctx, 1); }

// Sets up the first sprite of entry 1.
GAME_FUNCTION(selection_sprite_setup_step_2) { set_up_selection_sprite(rdram, ctx, 2); }

// Sets up the second sprite of entry 1.
GAME_FUNCTION(selection_sprite_setup_step_3) { set_up_selection_sprite(rdram, ctx, 3); }

// Sets up the first sprite of entry 2.
GAME_FUNCTION(selection_sprite_setup_step_4) { set_up_selection_sprite(rdram, ctx, 4); }

// Sets up the second sprite of entry 2.
GAME_FUNCTION(selection_sprite_setup_step_5) { set_up_selection_sprite(rdram, ctx, 5); }

// Shows the selected entry's sprites bright at once and dims the others by 6 a frame down to 40.
GAME_FUNCTION(selection_sprite_step) {
    const SceneSprite sprite = current_sprite(rdram);
    if (sprite.entry().get() == language_u16_80093790.get(rdram)) {
        sprite.brightness().set(255);
    } else {
        const auto dimmer = static_cast<std::uint8_t>(sprite.brightness().get() - 6);
        sprite.brightness().set(dimmer <= dimmed_brightness ? dimmed_brightness : dimmer);
    }
    animate_and_draw(rdram, ctx);
}

// Starts the banner scene: its music and effect, and a wait before the banner shows.
GAME_FUNCTION(scene_banner_start_step) {
    current_sprite(rdram).set_wait(banner_delay_ticks);
    call(rdram, ctx, address::load_music, banner_music);
    call(rdram, ctx, address::start_music, music_player);
    call(rdram, ctx, address::play_sound_effect, banner_sound_source, banner_effect, unity_pan);
    set_step(rdram, address::scene_banner_wait_step);
}

// Waits, showing nothing, then makes the object the banner, invisible for its fade-in.
GAME_FUNCTION(scene_banner_wait_step) {
    const SceneSprite sprite = current_sprite(rdram);
    if (!wait_ran_out(rdram, sprite)) {
        return;
    }
    call(rdram, ctx, address::init_sprite_object, banner_descriptor_80094D14);
    sprite.alpha().set(0);
    sprite.animation().set(
        table_animation(rdram, banner_animations_u32_80094D00, extra_race_choice_s16_800E8872.get(rdram)));
    sprite.sprite_flags().set(sprite.sprite_flags().get() | SceneSprite::restart_animation);
    set_step(rdram, address::scene_banner_fade_in_step);
}

// Fades the banner in over 128 frames, then holds it.
GAME_FUNCTION(scene_banner_fade_in_step) {
    const SceneSprite sprite = current_sprite(rdram);
    if (fade_in(sprite)) {
        sprite.set_wait(banner_hold_ticks);
        set_step(rdram, address::scene_banner_hold_step);
    }
    animate_and_draw(rdram, ctx);
}

// Holds the banner alone, then brings in the first caption.
GAME_FUNCTION(scene_banner_hold_step) {
    const SceneSprite sprite = current_sprite(rdram);
    if (wait_ran_out(rdram, sprite)) {
        sprite.set_wait(0);
        call(rdram, ctx, address::create_game_object, address::scene_caption_setup_step_1, caption_ids[0],
             banner_child);
        set_step(rdram, address::scene_banner_show_step);
    }
    animate_and_draw(rdram, ctx);
}

// Shows the banner while the captions run: the first caption's message brings in the other two,
// the second's starts the fade-out.
GAME_FUNCTION(scene_banner_show_step) {
    const SceneSprite sprite = current_sprite(rdram);
    switch (sprite.wait()) {
        case message_first_caption_shown:
            call(rdram, ctx, address::create_game_object, address::scene_caption_setup_step_2, caption_ids[1],
                 banner_child);
            call(rdram, ctx, address::create_game_object, address::scene_caption_setup_step_3, caption_ids[2],
                 banner_child);
            sprite.set_wait(0);
            break;
        case message_fade_out:
            set_step(rdram, address::scene_banner_fade_out_step);
            break;
        default:
            break;
    }
    animate_and_draw(rdram, ctx);
}

// Fades the banner out by one a frame with the music and the effect, then stops both and tells
// the flow the scene is done.
GAME_FUNCTION(scene_banner_fade_out_step) {
    const SceneSprite sprite = current_sprite(rdram);
    const std::uint8_t alpha = sprite.alpha().get();
    if (alpha >= 2) {
        const std::uint32_t volume = alpha - 1u;
        sprite.alpha().set(static_cast<std::uint8_t>(volume));
        call(rdram, ctx, address::set_music_volume, volume);
        call(rdram, ctx, address::set_sound_effect_volume, banner_effect, volume);
    } else {
        sprite.alpha().set(0);
        call(rdram, ctx, address::stop_music);
        call(rdram, ctx, address::stop_all_sound_effects);
        screen_result_s8_800E8835.set(rdram, banner_scene_done);
        set_step(rdram, address::scene_banner_idle_step);
    }
    animate_and_draw(rdram, ctx);
}

// The banner stays, invisible, until the flow removes the scene.
GAME_FUNCTION(scene_banner_idle_step) {
    (void)rdram;
    (void)ctx;
}

// Makes the first caption, invisible for its fade-in.
GAME_FUNCTION(scene_caption_setup_step_1) { set_up_caption(rdram, ctx, captions[0]); }

// Fades the first caption in; fully visible, it brings in the other two.
GAME_FUNCTION(scene_caption_fade_in_step_1) { fade_in_caption(rdram, ctx, captions[0]); }

// Holds the first caption.
GAME_FUNCTION(scene_caption_hold_step_1) { hold_caption(rdram, ctx, captions[0]); }

// Shows the first caption as much as the banner, until the banner is gone.
GAME_FUNCTION(scene_caption_follow_step_1) { follow_banner(rdram, ctx); }

// Makes the second caption, invisible for its fade-in.
GAME_FUNCTION(scene_caption_setup_step_2) { set_up_caption(rdram, ctx, captions[1]); }

// Fades the second caption in.
GAME_FUNCTION(scene_caption_fade_in_step_2) { fade_in_caption(rdram, ctx, captions[1]); }

// Holds the second caption; its end starts the banner's fade-out.
GAME_FUNCTION(scene_caption_hold_step_2) { hold_caption(rdram, ctx, captions[1]); }

// Shows the second caption as much as the banner, until the banner is gone.
GAME_FUNCTION(scene_caption_follow_step_2) { follow_banner(rdram, ctx); }

// Makes the third caption, with the animation its selector picks, invisible for its fade-in.
GAME_FUNCTION(scene_caption_setup_step_3) { set_up_caption(rdram, ctx, captions[2]); }

// Fades the third caption in.
GAME_FUNCTION(scene_caption_fade_in_step_3) { fade_in_caption(rdram, ctx, captions[2]); }

// Holds the third caption.
GAME_FUNCTION(scene_caption_hold_step_3) { hold_caption(rdram, ctx, captions[2]); }

// Shows the third caption as much as the banner, until the banner is gone.
GAME_FUNCTION(scene_caption_follow_step_3) { follow_banner(rdram, ctx); }
