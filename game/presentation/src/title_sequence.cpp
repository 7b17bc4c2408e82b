// The title sequence: an intro picture, the intro demo race behind it, then the title logo,
// subtitle and emblem, the blinking start prompt and the title texts, with a 30-second countdown
// into the attract cycle. The title screen entered directly shows the same at once.

#include "presentation_steps.h"

namespace {

using namespace game;
using namespace game::presentation;

constexpr std::uint32_t intro_picture_id = 0x4010;
constexpr std::uint32_t intro_demo_id = 0x4001;
constexpr std::uint32_t title_logo_id = 0x4FF0;
constexpr std::uint32_t title_subtitle_id = 0x4FF1;
constexpr std::uint32_t start_prompt_id = 0x4FF1;
constexpr std::uint32_t title_emblem_id = 0x4FF2;
constexpr std::int32_t title_countdown_ticks = 300000;
constexpr std::int32_t picture_hold_ticks = 20000;
constexpr std::int32_t logo_hold_ticks = 10000;
constexpr std::int32_t notice_hold_frames = 60;
constexpr std::uint8_t shown_on_top = 0x80;
constexpr std::uint32_t object_name_length = 9;

// The signals of the controller's children in its halfword +0x122.
constexpr std::int16_t intro_picture_done = -1;
constexpr std::int16_t intro_demo_done = -2;
constexpr std::int16_t title_logo_signal = -3;

Field<std::int16_t> controller_signal(const GameObject& controller) {
    return {controller.rdram(), controller.address() + 0x122};
}

// A child tells the controller (its parent) how far it got.
void signal_parent(const GameObject& child, std::int16_t signal) {
    controller_signal(make_parent_current<GameObject>(child)).set(signal);
}

// Moves the controller on to `next` once its children have sent `signal`.
void wait_for_signal(std::uint8_t* rdram, std::int16_t signal, std::uint32_t next) {
    const GameObject controller = self<GameObject>(rdram);
    if (controller_signal(controller).get() == signal) {
        controller.set_callback(next);
    }
}

SpriteObject sprite(std::uint8_t* rdram) { return self<SpriteObject>(rdram); }

// A title sprite's name comes from the game data.
void copy_name(std::uint8_t* rdram, const GameObject& object, std::uint32_t name) {
    for (std::uint32_t i = 0; i < object_name_length; ++i) {
        store<std::uint8_t>(rdram, object.name_address() + i, load<std::uint8_t>(rdram, name + i));
    }
}

// The title sprites that fade in on top of the demo race.
void set_up_title_sprite(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t name,
                         std::uint32_t descriptor, std::uint16_t animation, std::uint16_t raise_layer) {
    const SpriteObject title = sprite(rdram);
    copy_name(rdram, title, name);
    call(rdram, ctx, address::init_sprite_object, descriptor);
    title.attributes().set(static_cast<std::uint8_t>(title.attributes().get() | shown_on_top));
    title.alpha().set(0);
    title.layer().set(static_cast<std::uint16_t>(title.layer().get() + raise_layer));
    restart_animation(title, animation);
}

// Counts a hold down by the frame's duration; true once it is negative.
bool timed_hold_over(std::uint8_t* rdram, const GameObject& object) {
    object.set_wait(object.wait() - frame_time(rdram));
    return object.wait() < 0;
}

void queue_language_text(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t table,
                         std::uint32_t font) {
    const Caption text{rdram, table + Caption::size * language_u16_80093790.get(rdram)};
    queue_text(rdram, ctx, text.text().get(), text.x().get(), text.y().get(), font, 0);
}

void queue_title_texts(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    queue_language_text(rdram, ctx, title_text_80093BE0, 0);
    queue_language_text(rdram, ctx, second_title_text_80093BB0, 0);
}

// The four steps that keep a title sprite on screen.
void draw_title_sprite(std::uint8_t* rdram, vantor::RegisterContext* ctx) { animate_and_draw(rdram, ctx); }

}  // namespace

// The title sequence's controller: no signal yet, no race view yet.
GAME_FUNCTION(init_title_sequence) {
    (void)ctx;
    const GameObject controller = self<GameObject>(rdram);
    controller_signal(controller).set(0);
    view_ready_s16_8015FC32.set(rdram, 0);
    controller.set_callback(address::title_sequence_start_intro);
}

// Stage 1: the title music and the intro picture.
GAME_FUNCTION(title_sequence_start_intro) {
    const GameObject controller = self<GameObject>(rdram);
    controller_signal(controller).set(0);
    call(rdram, ctx, address::load_music, 1u);
    call(rdram, ctx, address::start_music, 1u);
    create_child(rdram, ctx, address::init_intro_picture, intro_picture_id);
    controller.set_callback(address::title_sequence_wait_intro);
}

// Waits until the intro picture has been held.
GAME_FUNCTION(title_sequence_wait_intro) {
    (void)ctx;
    wait_for_signal(rdram, intro_picture_done, address::title_sequence_start_demo);
}

// Stage 2: the intro demo race.
GAME_FUNCTION(title_sequence_start_demo) {
    const GameObject controller = self<GameObject>(rdram);
    controller_signal(controller).set(0);
    create_child(rdram, ctx, address::init_intro_demo_race, intro_demo_id);
    controller.set_callback(address::title_sequence_wait_demo);
}

// Waits until the demo race's director has run its script.
GAME_FUNCTION(title_sequence_wait_demo) {
    (void)ctx;
    wait_for_signal(rdram, intro_demo_done, address::title_sequence_start_logo);
}

// Stage 3: the title logo.
GAME_FUNCTION(title_sequence_start_logo) {
    const GameObject controller = self<GameObject>(rdram);
    controller_signal(controller).set(0);
    create_child(rdram, ctx, address::init_title_logo, title_logo_id);
    controller.set_callback(address::title_sequence_end_demo);
}

// Once the logo is in, the demo race, its director and the intro picture go; the controller and
// the logo stay.
GAME_FUNCTION(title_sequence_end_demo) {
    const GameObject controller = self<GameObject>(rdram);
    if (controller_signal(controller).get() != title_logo_signal) {
        return;
    }
    controller_signal(controller).set(0);
    call(rdram, ctx, address::queue_object_kill_range, 0x1000u, 0x1FFFu);
    call(rdram, ctx, address::queue_object_kill_range, 0x4001u, 0x4EFFu);
    call(rdram, ctx, address::clear_extra_draw_list);
    controller.set_callback(address::title_sequence_wait_logo);
}

// Waits until the logo has been held.
GAME_FUNCTION(title_sequence_wait_logo) {
    (void)ctx;
    const GameObject controller = self<GameObject>(rdram);
    if (controller_signal(controller).get() == title_logo_signal) {
        controller_signal(controller).set(0);
        controller.set_callback(address::title_sequence_start_subtitle);
    }
}

// Stage 4: the subtitle.
GAME_FUNCTION(title_sequence_start_subtitle) {
    create_child(rdram, ctx, address::init_title_subtitle, title_subtitle_id);
    self<GameObject>(rdram).set_callback(address::title_sequence_start_prompt);
}

// Stage 5: the prompt; from now on START ends the title, and the countdown runs.
GAME_FUNCTION(title_sequence_start_prompt) {
    const GameObject controller = self<GameObject>(rdram);
    attract_stage_done_u8_800EAB18.set(rdram, 1);
    controller.set_wait(title_countdown_ticks);
    create_child(rdram, ctx, address::draw_start_prompt, start_prompt_id);
    controller.set_callback(address::title_sequence_count_down);
}

// Shows the title texts for 30 seconds, then tells the flow that nobody started.
GAME_FUNCTION(title_sequence_count_down) {
    const GameObject controller = self<GameObject>(rdram);
    if (timed_hold_over(rdram, controller)) {
        screen_result_s8_800E8835.set(rdram, static_cast<std::int8_t>(0xFF));
        end_object(controller);
    }
    queue_title_texts(rdram, ctx);
}

// The intro picture starts black.
GAME_FUNCTION(init_intro_picture) {
    const SpriteObject picture = sprite(rdram);
    call(rdram, ctx, address::init_sprite_object, intro_picture_sprite_8008E6A0);
    picture.grey_level().set(0);
    picture.set_callback(address::intro_picture_start_animation);
}

// Chooses the intro picture's animation.
GAME_FUNCTION(intro_picture_start_animation) {
    (void)ctx;
    const SpriteObject picture = sprite(rdram);
    restart_animation(picture, 113);
    picture.set_callback(address::intro_picture_brighten);
}

// Brightens the intro picture by 2 a frame.
GAME_FUNCTION(intro_picture_brighten) {
    const SpriteObject picture = sprite(rdram);
    if (picture.grey_level().get() < 253) {
        picture.grey_level().set(static_cast<std::uint8_t>(picture.grey_level().get() + 2));
    } else {
        picture.grey_level().set(255);
        picture.set_wait(picture_hold_ticks);
        picture.set_callback(address::intro_picture_hold);
    }
    animate_and_draw(rdram, ctx);
}

// Holds the intro picture for two seconds, then lets the demo race start behind it.
GAME_FUNCTION(intro_picture_hold) {
    const SpriteObject picture = sprite(rdram);
    if (timed_hold_over(rdram, picture)) {
        signal_parent(picture, intro_picture_done);
        picture.set_callback(address::intro_picture_wait_view);
    }
    animate_and_draw(rdram, ctx);
}

// Stays until the demo race has its view up; without it the picture stays.
GAME_FUNCTION(intro_picture_wait_view) {
    const SpriteObject picture = sprite(rdram);
    if (view_ready_s16_8015FC32.get(rdram) != 0) {
        picture.attributes().set(shown_on_top);
        picture.set_callback(address::intro_picture_fade_out);
    }
    animate_and_draw(rdram, ctx);
}

// Fades the intro picture out over the race, then ends it.
GAME_FUNCTION(intro_picture_fade_out) {
    const SpriteObject picture = sprite(rdram);
    if (picture.alpha().get() > 3) {
        picture.alpha().set(static_cast<std::uint8_t>(picture.alpha().get() - 4));
    } else {
        picture.alpha().set(0);
        end_object(picture);
    }
    animate_and_draw(rdram, ctx);
}

// Waits the time in the word +0x120, then returns to the step that installed the wait.
GAME_FUNCTION(wait_step_timer) {
    (void)ctx;
    const ShotDirector object = self<ShotDirector>(rdram);
    object.timer().set(object.timer().get() - frame_time(rdram));
    if (object.timer().get() < 0) {
        object.set_callback(object.return_callback());
    }
}

// The title logo fades in on top of the demo race.
GAME_FUNCTION(init_title_logo) {
    set_up_title_sprite(rdram, ctx, title_logo_name_800AA6A0, title_logo_sprite_8008E6B4, 116, 0);
    sprite(rdram).set_callback(address::title_logo_fade_in);
}

// Fades the logo in by 4 a frame; once it is in, the demo race may go.
GAME_FUNCTION(title_logo_fade_in) {
    const SpriteObject logo = sprite(rdram);
    if (logo.alpha().get() <= 250) {
        logo.alpha().set(static_cast<std::uint8_t>(logo.alpha().get() + 4));
    } else {
        logo.alpha().set(255);
        signal_parent(logo, title_logo_signal);
        logo.set_wait(logo_hold_ticks);
        logo.set_callback(address::title_logo_hold);
    }
    animate_and_draw(rdram, ctx);
}

// Holds the logo for one second, then lets the subtitle follow.
GAME_FUNCTION(title_logo_hold) {
    const SpriteObject logo = sprite(rdram);
    if (timed_hold_over(rdram, logo)) {
        signal_parent(logo, title_logo_signal);
        logo.set_callback(address::draw_title_sprite_1);
    }
    animate_and_draw(rdram, ctx);
}

// Keeps the title logo on screen.
GAME_FUNCTION(draw_title_sprite_1) { draw_title_sprite(rdram, ctx); }

// The subtitle fades in above the logo.
GAME_FUNCTION(init_title_subtitle) {
    set_up_title_sprite(rdram, ctx, title_subtitle_name_800AA6AC, title_subtitle_sprite_8008E6C8, 115, 16);
    sprite(rdram).set_callback(address::title_subtitle_fade_in);
}

// Fades the subtitle in by 8 a frame.
GAME_FUNCTION(title_subtitle_fade_in) {
    const SpriteObject subtitle = sprite(rdram);
    if (subtitle.alpha().get() < 247) {
        subtitle.alpha().set(static_cast<std::uint8_t>(subtitle.alpha().get() + 8));
    } else {
        subtitle.alpha().set(255);
        subtitle.set_wait(picture_hold_ticks);
        subtitle.set_callback(address::title_subtitle_hold);
    }
    animate_and_draw(rdram, ctx);
}

// Holds the subtitle for two seconds, then adds the emblem and lets sound effects play again.
GAME_FUNCTION(title_subtitle_hold) {
    const SpriteObject subtitle = sprite(rdram);
    if (timed_hold_over(rdram, subtitle)) {
        create_child(rdram, ctx, address::init_title_emblem, title_emblem_id);
        sound_mute_u8_800E8837.set(rdram, 0);
        subtitle.set_callback(address::draw_title_sprite_2);
    }
    animate_and_draw(rdram, ctx);
}

// Keeps the subtitle on screen.
GAME_FUNCTION(draw_title_sprite_2) { draw_title_sprite(rdram, ctx); }

// The emblem appears at once above the subtitle.
GAME_FUNCTION(init_title_emblem) {
    const SpriteObject emblem = sprite(rdram);
    copy_name(rdram, emblem, title_emblem_name_800AA6B8);
    call(rdram, ctx, address::init_sprite_object, title_emblem_sprite_8008E6DC);
    emblem.scale().set(1.0f);
    emblem.layer().set(static_cast<std::uint16_t>(emblem.layer().get() + 32));
    restart_animation(emblem, 114);
    emblem.set_callback(address::draw_title_sprite_3);
}

// Keeps the emblem on screen.
GAME_FUNCTION(draw_title_sprite_3) { draw_title_sprite(rdram, ctx); }

// The start prompt blinks: hidden for 32 frames, shown for 32, starting hidden.
GAME_FUNCTION(draw_start_prompt) {
    const GameObject prompt = self<GameObject>(rdram);
    prompt.set_wait(prompt.wait() + 1);
    if ((prompt.wait() & 0x20) != 0) {
        queue_language_text(rdram, ctx, start_prompt_text_80093BC8, 6);
    }
}

// A notice sprite that fades in by 4, with the title texts once it is a quarter in.
GAME_FUNCTION(init_title_notice) {
    const SpriteObject notice = sprite(rdram);
    if (notice.alpha().get() <= 250) {
        notice.alpha().set(static_cast<std::uint8_t>(notice.alpha().get() + 4));
    } else {
        notice.alpha().set(255);
        notice.set_wait(notice_hold_frames);
        notice.set_callback(address::title_notice_hold);
    }
    if (notice.alpha().get() >= 64) {
        queue_title_texts(rdram, ctx);
    }
    animate_and_draw(rdram, ctx);
}

// Holds the notice with the title texts for 60 frames.
GAME_FUNCTION(title_notice_hold) {
    const SpriteObject notice = sprite(rdram);
    notice.set_wait(notice.wait() - 1);
    if (notice.wait() <= 0) {
        notice.set_callback(address::title_notice_fade_out);
    }
    queue_title_texts(rdram, ctx);
    animate_and_draw(rdram, ctx);
}

// Fades the notice out by 8, then tells its parent and ends.
GAME_FUNCTION(title_notice_fade_out) {
    const SpriteObject notice = sprite(rdram);
    if (notice.alpha().get() > 8) {
        notice.alpha().set(static_cast<std::uint8_t>(notice.alpha().get() - 8));
    } else {
        notice.alpha().set(0);
        store<std::int16_t>(rdram, make_parent_current<GameObject>(notice).step_state_address(), 1);
        end_object(notice);
    }
    animate_and_draw(rdram, ctx);
}

// The title screen entered directly: prompt, logo and subtitle at once.
GAME_FUNCTION(init_title_screen) {
    create_child(rdram, ctx, address::draw_start_prompt, start_prompt_id);
    create_child(rdram, ctx, address::init_title_screen_logo, title_logo_id);
    create_child(rdram, ctx, address::init_title_screen_subtitle, title_subtitle_id);
    self<GameObject>(rdram).set_callback(address::draw_title_texts);
}

// The two title texts, every frame.
GAME_FUNCTION(draw_title_texts) { queue_title_texts(rdram, ctx); }

// The title screen's logo, fully shown.
GAME_FUNCTION(init_title_screen_logo) {
    set_up_sprite(rdram, ctx, title_logo_sprite_8008E6B4, 116);
    sprite(rdram).set_callback(address::draw_title_sprite_4);
}

// The title screen's subtitle, fully shown on the layer its set-up gives.
GAME_FUNCTION(init_title_screen_subtitle) {
    set_up_sprite(rdram, ctx, title_subtitle_sprite_8008E6C8, 115);
    sprite(rdram).set_callback(address::draw_title_sprite_4);
}

// Keeps a sprite of the title screen on screen.
GAME_FUNCTION(draw_title_sprite_4) { draw_title_sprite(rdram, ctx); }
