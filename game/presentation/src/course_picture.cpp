// The course picture screen before a race of a series (game mode 1, sub-modes 1 and 3): a
// full-screen picture of the course, then a sprite with the race number and the course name for
// 180 frames, then the picture again before the flow goes on. Sub-mode 1 gives each race of the
// series a picture that no earlier race of it showed.

#include "presentation_steps.h"


namespace {

using namespace game;
using namespace game::presentation;

constexpr std::uint32_t caption_id = 0x4010;
constexpr std::int32_t caption_frames = 180;
constexpr std::uint32_t picture_fade_in_step = 16;
constexpr std::uint32_t picture_fade_again_step = 4;
constexpr std::uint8_t no_picture = 0xFF;
constexpr std::uint32_t picture_effect = 12;
constexpr std::int8_t screen_done = static_cast<std::int8_t>(0xFC);
// Sub-mode 3's pictures follow sub-mode 1's seven.
constexpr std::uint8_t second_picture_set = 8;

Field<std::uint8_t> series_picture(std::uint8_t* rdram, std::int32_t race) {
    return {rdram, series_pictures_800E8878 + static_cast<std::uint32_t>(race)};
}

// A picture for race `race` (1-based) of a sub-mode 1 series: a random one, stepped upwards past
// those the earlier races showed. With all seven shown the search stops after seven tries and
// keeps the random picture.
std::uint8_t choose_series_picture(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::int32_t race) {
    auto picture = static_cast<std::uint8_t>((call(rdram, ctx, address::next_random) + random_salt_u32_800E8830.get(rdram)) & 7);
    if (picture == series_picture_count) {
        picture = 0;
    }
    for (std::uint32_t tries = 0; tries < series_picture_count; ++tries) {
        bool used = false;
        for (std::int32_t earlier = 0; earlier < race - 1; ++earlier) {
            used = used || series_picture(rdram, earlier).get() == picture;
        }
        if (!used) {
            break;
        }
        picture = static_cast<std::uint8_t>((picture + 1) % series_picture_count);
    }
    return picture;
}

SpriteObject sprite(std::uint8_t* rdram) { return self<SpriteObject>(rdram); }

bool picture_shown(const std::uint8_t* rdram) { return picture_state_s16_8015FC24.get(rdram) == layer_held; }

void queue_caption(std::uint8_t* rdram, vantor::RegisterContext* ctx, const Caption& entry) {
    queue_text(rdram, ctx, entry.text().get(), entry.x().get(), entry.y().get(), 19, 0);
}

}  // namespace

// Chooses and shows the course picture, or tells the flow at once outside the series.
GAME_FUNCTION(init_course_picture_screen) {
    const SpriteObject screen = sprite(rdram);
    const std::int16_t sub_mode = game_sub_mode_s16_800E884E.get(rdram);
    const std::int32_t race = event_number_s16_800E886A.get(rdram);
    if (game_mode_s16_800E884C.get(rdram) != 1 || (sub_mode != 1 && sub_mode != 3)) {
        screen.set_callback(address::finish_course_picture_screen);
        return;
    }
    if (sub_mode == 1) {
        // Race 0 has no entry in the list: nothing is written before it.
        if (race > 0) {
            series_picture(rdram, race - 1).set(no_picture);
        }
        const std::uint8_t picture = choose_series_picture(rdram, ctx, race);
        if (race > 0) {
            series_picture(rdram, race - 1).set(picture);
        }
        call(rdram, ctx, address::show_picture, picture_fade_in_step, static_cast<std::uint32_t>(picture));
    } else {
        const std::uint8_t picture = series_picture(rdram, race - 1).get();
        call(rdram, ctx, address::show_picture, picture_fade_in_step,
             static_cast<std::uint32_t>(picture + second_picture_set));
    }
    set_up_sprite(rdram, ctx, course_picture_sprite_8008E730, 0);
    screen.set_callback(address::course_picture_wait_shown);
}

// Once the picture is fully in, the sprite and the caption take its place.
GAME_FUNCTION(course_picture_wait_shown) {
    const SpriteObject screen = sprite(rdram);
    if (!picture_shown(rdram)) {
        return;
    }
    fade_state_s16_8015FC0C.set(rdram, layer_idle);
    picture_state_s16_8015FC24.set(rdram, layer_idle);
    screen.set_wait(caption_frames);
    call(rdram, ctx, address::play_sound_effect, 4u, picture_effect, 128u);
    create_child(rdram, ctx, address::draw_course_caption, caption_id);
    screen.set_callback(address::course_picture_hold);
    animate_and_draw(rdram, ctx);
}

// Shows the sprite and caption for 180 frames, then fades the loaded picture in again.
GAME_FUNCTION(course_picture_hold) {
    const SpriteObject screen = sprite(rdram);
    screen.set_wait(screen.wait() - 1);
    if (screen.wait() < 0) {
        call(rdram, ctx, address::show_picture, picture_fade_again_step, static_cast<std::uint32_t>(-1));
        screen.set_callback(address::course_picture_wait_cover);
    }
    animate_and_draw(rdram, ctx);
}

// Waits until the picture covers the screen again.
GAME_FUNCTION(course_picture_wait_cover) {
    const SpriteObject screen = sprite(rdram);
    if (picture_shown(rdram)) {
        screen.set_callback(address::finish_course_picture_screen);
    }
    animate_and_draw(rdram, ctx);
}

// Tells the flow that the screen is done.
GAME_FUNCTION(finish_course_picture_screen) {
    (void)ctx;
    screen_result_s8_800E8835.set(rdram, screen_done);
    end_object(sprite(rdram));
}

// The caption: the race number and the course name (sub-mode 3), or the series heading and the
// variant's course name.
GAME_FUNCTION(draw_course_caption) {
    const GameObject caption_object = self<GameObject>(rdram);
    const std::uint16_t language = language_u16_80093790.get(rdram);
    if (game_sub_mode_s16_800E884E.get(rdram) == 3) {
        if (const auto format = for_language(rdram, race_number_formats_800AA6D0)) {
            const std::uint32_t buffer = caption_object.step_state_address();
            print(rdram, ctx, buffer, *format, static_cast<std::int32_t>(event_number_s16_800E886A.get(rdram)));
            queue_text(rdram, ctx, buffer, 64, 80, 19, 0);
        }
        const auto course = static_cast<std::uint32_t>(track_number_s16_800E8868.get(rdram) - 1);
        queue_caption(rdram, ctx, caption(rdram, course_captions_u8_8008E744[course].get(rdram)));
        return;
    }
    queue_caption(rdram, ctx, {rdram, series_heading_text_80093B98 + Caption::size * language});
    const std::uint16_t variant = quit_option_u16_8015FD84.get(rdram);
    queue_caption(rdram, ctx, caption(rdram, variant_captions_u8_8008E74C[variant].get(rdram)));
}
