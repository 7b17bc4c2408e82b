#pragma once

// What the overlay's steps share: the running object and its parent, the sprite set-up and the
// per-frame draw, the menu sounds and input, the white screen fades, the creation of page
// elements and the cameras of the car previews.

#include <cstdint>
#include <span>

#include "game/addresses.h"
#include "game/boot.h"
#include "game/car.h"
#include "game/car_records.h"
#include "game/call.h"
#include "game/flow.h"
#include "game/front_end_overlay.h"
#include "game/graphics.h"
#include "game/loader.h"
#include "game/objects.h"
#include "game/scheduler.h"

namespace game::front_end {

// Menu sounds all come from source 4 with 128 as the third argument.
enum class MenuSound : std::uint32_t { cancel = 0, confirm = 1, move = 2 };

inline void play_menu_sound(std::uint8_t* rdram, vantor::RegisterContext* ctx, MenuSound sound) {
    call(rdram, ctx, address::play_sound_effect, 4u, static_cast<std::uint32_t>(sound), 128u);
}

// The screen fades of the front end are white and take 16 frames.
inline constexpr std::int16_t fade_idle = 0;
inline constexpr std::int16_t fade_covered = -4;

inline void fade_in(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    call(rdram, ctx, address::start_fade_in, 255u, 255u, 255u, 16u);
}
inline void fade_out(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    call(rdram, ctx, address::start_fade_out, 255u, 255u, 255u, 16u);
}
inline bool fade_is(const std::uint8_t* rdram, std::int16_t state) {
    return fade_state_s16_8015FC0C.get(rdram) == state;
}

// The menus end: the flow reads `result`, and the front end's objects up to `last_id` go (the
// running one last, as its next step); most leave once the fade-out covers the screen.
inline void leave_front_end(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::int8_t result,
                            std::uint32_t last_id) {
    screen_result_s8_800E8835.set(rdram, result);
    call(rdram, ctx, address::clear_extra_draw_list);
    call(rdram, ctx, address::queue_object_kill_range, screen_object_id, last_id);
    GameObject{rdram, current_object_u32_800DB5D0.get(rdram)}.set_callback(address::kill_current_object);
}
inline void leave_front_end_when_covered(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::int8_t result,
                                         std::uint32_t last_id) {
    if (fade_is(rdram, fade_covered)) {
        leave_front_end(rdram, ctx, result, last_id);
    }
}

// A 2D element (kept by reference) and a text the 2D list copies (a temporary buffer may go).
inline void queue_element(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t source, std::int32_t x,
                          std::int32_t y, std::uint32_t font, std::uint32_t palette) {
    call(rdram, ctx, address::queue_2d_element, source, x, y, font, palette);
}
inline void queue_copied_text(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t source, std::int32_t x,
                              std::int32_t y, std::uint32_t font, std::uint32_t palette) {
    call(rdram, ctx, address::queue_text, source, x, y, font, palette);
}

// Markers and new records blink: palette 3 for four retraces, then 4 for four.
inline std::uint32_t blinking_palette(const std::uint8_t* rdram) {
    return (retrace_count_u32_800F1318.get(rdram) & 4) != 0 ? 3u : 4u;
}

// Screen coordinates are the doubles truncated toward zero.
inline std::int32_t screen(double coordinate) { return static_cast<std::int32_t>(coordinate); }

// A result screen ends once the fade-out covers the screen: the flow reads -6 (and the choice of
// the two-choice prompt), the music stops and the screen's objects go, the running one last.
inline constexpr std::int8_t result_screen_done = -6;
inline void end_result_screen(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    screen_result_s8_800E8835.set(rdram, result_screen_done);
    call(rdram, ctx, address::stop_music);
    call(rdram, ctx, address::queue_object_kill_range, screen_object_id, 0x4FFFu);
    GameObject{rdram, current_object_u32_800DB5D0.get(rdram)}.set_callback(address::kill_current_object);
}

// The pad bits of the pressed and repeat sets.
inline constexpr std::uint16_t pad_right = 0x0100;
inline constexpr std::uint16_t pad_left = 0x0200;
inline constexpr std::uint16_t pad_down = 0x0400;
inline constexpr std::uint16_t pad_up = 0x0800;
inline constexpr std::uint16_t pad_start = 0x1000;
inline constexpr std::uint16_t pad_b = 0x4000;
inline constexpr std::uint16_t pad_a = 0x8000;

// Element `entry` of the resident table of localised elements, in the current language.
inline LanguageElement localised(std::uint8_t* rdram, std::uint32_t entry) {
    return {rdram, language_element_table_80093850 + LanguageElement::size * entry +
                       LanguageElement::column * language_u16_80093790.get(rdram)};
}

// Text `entry` of the localised table where the table places it.
inline void queue_localised_text(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t entry,
                                 std::uint32_t font, std::uint32_t palette) {
    const LanguageElement text = localised(rdram, entry);
    queue_copied_text(rdram, ctx, text.element(), text.x(), text.y(), font, palette);
}

// A 2D element, or a text the 2D list copies, drawn with a brightness (255 lit).
inline void queue_shaded_element(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t source, std::int32_t x,
                                 std::int32_t y, std::uint32_t font, std::uint32_t palette, std::uint32_t brightness) {
    call(rdram, ctx, address::queue_2d_element_alpha, source, x, y, font, palette, brightness);
}
inline void queue_shaded_text(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t source, std::int32_t x,
                              std::int32_t y, std::uint32_t font, std::uint32_t palette, std::uint32_t brightness) {
    call(rdram, ctx, address::queue_text_alpha, source, x, y, font, palette, brightness);
}

// The menu input of a pad: a cursor moved by the pad's repeat set (by its `menu_state` field), and
// the pressed set's answer, 1 confirm, -1 cancel or 0.
inline void move_cursor_vertically(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t cursor,
                                   std::uint32_t last) {
    call(rdram, ctx, address::play_menu_sound_for_input_first_pad, menu_state(rdram).field_address(cursor), last);
}
inline void move_cursor_horizontally(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t cursor,
                                     std::uint32_t last) {
    call(rdram, ctx, address::move_menu_cursor_horizontally_first_pad, menu_state(rdram).field_address(cursor), last);
}
inline std::int32_t menu_choice(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t pad = 0) {
    return static_cast<std::int32_t>(call(rdram, ctx, address::read_menu_confirm_input, pad));
}

// The extra list rows and courses: unlocked by the saved data's marker or the options page's.
inline bool extras_unlocked(const std::uint8_t* rdram) {
    return completion_marker_s16_800E8870.get(rdram) == MenuState::unlocked ||
           load<std::int16_t>(rdram, menu_state_80162CA0 + MenuState::unlock_marker) == MenuState::unlocked;
}

// The object whose step runs.
template <typename View = ScreenSprite>
View self(std::uint8_t* rdram) {
    return {rdram, current_object_u32_800DB5D0.get(rdram)};
}

// The running object's parent, made the current parent first as every step that uses its
// parent's fields does.
template <typename View = PageScroller>
View parent_of(const GameObject& object) {
    current_parent_u32_800DB5D4.set(object.rdram(), object.parent());
    return {object.rdram(), object.parent()};
}

// A page element: a child of the running object (the entry object, while a page set-up runs).
inline std::uint32_t create_child(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t step,
                                  std::uint32_t id) {
    return call(rdram, ctx, address::create_game_object, step, id, 1u);
}
inline std::uint32_t create_unparented(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t step,
                                       std::uint32_t id) {
    return call(rdram, ctx, address::create_game_object, step, id, 0u);
}

// An element object to create: its first step and its id.
struct Member {
    std::uint32_t step;
    std::uint32_t id;
};

inline void create_members(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::span<const Member> members) {
    for (const Member& member : members) {
        create_child(rdram, ctx, member.step, member.id);
    }
}

// Sets the running object up as a sprite from `descriptor` (overlay data) showing `animation`
// from its first frame at the next update.
inline void set_up_sprite(std::uint8_t* rdram, vantor::RegisterContext* ctx, const ScreenSprite& sprite,
                          std::uint32_t descriptor, std::uint16_t animation) {
    call(rdram, ctx, address::init_sprite_object, descriptor);
    sprite.set_animation(animation);
    sprite.set_animation_control(sprite.animation_control() | ScreenSprite::restart_animation);
}

// A sprite element's set-up: the running object shows `animation` from `descriptor` and goes on
// with `step`.
inline ScreenSprite start_sprite(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t descriptor,
                                 std::uint16_t animation, std::uint32_t step) {
    const ScreenSprite sprite{rdram, current_object_u32_800DB5D0.get(rdram)};
    set_up_sprite(rdram, ctx, sprite, descriptor, animation);
    sprite.set_callback(step);
    return sprite;
}

// The end of every sprite step: animate (moving by the sprite's step) and draw.
inline void animate_and_draw(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    call(rdram, ctx, address::update_sprite_animation, 1u);
    call(rdram, ctx, address::queue_object_draw);
}

// Page-relative sprites keep their x in page coordinates: where they stand once the strip has
// reached the target it had when they were set up.
inline void anchor_to_page(const ScreenSprite& sprite, const PageScroller& page) {
    sprite.set_anchor(static_cast<float>(sprite.x() + page.target()));
}
inline void follow_page(const ScreenSprite& sprite, const PageScroller& page) {
    sprite.set_x(static_cast<double>(sprite.anchor()) - page.x());
}

// A page set-up's title panel: a page frame object (`frame_step`, id 0x4080) showing `picture`.
inline PageScroller create_page_frame(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t frame_step,
                                      std::int16_t picture) {
    create_child(rdram, ctx, frame_step, 0x4080);
    const auto page = self<PageScroller>(rdram);
    page.set_frame_picture(picture);
    return page;
}

// The slide of a set-up one page deeper or one page back: 16 pixels a frame, and the new frame
// comes in from the side the strip leaves.
inline void aim_forward(const PageScroller& page) {
    page.set_frame_direction(PageScroller::forward);
    page.set_target(page.target() + PageScroller::page_width);
    page.set_step(16.0);
}
inline void aim_back(const PageScroller& page) {
    page.set_frame_direction(PageScroller::back);
    page.set_target(page.target() - PageScroller::page_width);
    page.set_step(-16.0);
}

// An option of a second choice is lit while the cursor stands on it and the choice is open; once
// the choice is confirmed it blinks, two frames lit and two not.
inline bool option_lit(const std::uint8_t* rdram, std::int32_t value, std::int32_t cursor, bool open) {
    return value == cursor && (open || (pass_counter_s16_800DB246.get(rdram) & 2) != 0);
}

// The main menu page: its title panel and its place on the strip.
inline constexpr std::int16_t main_menu_frame_picture = 272;
inline constexpr double main_menu_x = 288.0;

// The page frame's id and the second frame's picture on the pages that show one.
inline constexpr std::uint32_t page_frame_id = 0x4080;
inline PageScroller create_second_page_frame(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::int16_t picture) {
    create_child(rdram, ctx, address::init_second_page_frame, page_frame_id);
    const auto page = self<PageScroller>(rdram);
    page.set_second_frame_picture(picture);
    return page;
}

// A car preview's camera: where the eye stands and what it looks at, written into a view record
// whose other fields stay; and the turn of the preview, `step` degrees a frame (added in double).
struct PreviewCamera {
    Vector3d eye;
    Vector3d target;
};
inline void aim_preview_camera(std::uint8_t* rdram, std::uint32_t view, const PreviewCamera& camera) {
    const ViewCamera record{rdram, view};
    record.set_eye(camera.eye);
    record.set_target(camera.target);
}
inline void turn_preview(const PreviewCarModel& host, double step) {
    host.yaw().set(static_cast<float>(static_cast<double>(host.yaw().get()) + step));
}
inline void build_preview_view(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t view) {
    call(rdram, ctx, address::build_object_view_matrix, view);
}

// A host's body: the car model object, a child with the host's id + 1.
inline void create_car_model(std::uint8_t* rdram, vantor::RegisterContext* ctx, const GameObject& host) {
    create_child(rdram, ctx, address::start_car_model, host.id() + 1);
}

// The menus between races (the mode menu, the break menu): every step draws the list first, so
// it stays on screen through fades, questions and waits.
inline void draw_list(std::uint8_t* rdram, vantor::RegisterContext* ctx) { call(rdram, ctx, address::draw_menu_list); }

// A menu's list pictures (ids 0x4010..0x47FF), which every hand-off to another screen removes;
// the background (0x4001) stays.
inline void kill_page_elements(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    call(rdram, ctx, address::queue_object_kill_range, 0x4010u, 0x47FFu);
}

// A screen that a menu calls: the menu clears the answer, writes the request and creates the
// screen as its child; the screen answers the negated request when it ends.
inline constexpr std::int16_t settings_request = 1;
inline constexpr std::int16_t pak_screens_request = 5;
inline constexpr std::uint32_t settings_screen_id = 0x4800;
inline void call_screen(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::int16_t request, std::uint32_t screen,
                        std::uint32_t id) {
    const MenuState menus = menu_state(rdram);
    menus.set_value(MenuState::called_screen_answer, 0);
    menus.set_value(MenuState::called_screen_request, request);
    create_child(rdram, ctx, screen, id);
}
// True once the called screen has answered `answer`, which is cleared then.
inline bool take_screen_answer(std::uint8_t* rdram, std::int16_t answer) {
    const MenuState menus = menu_state(rdram);
    if (menus.value(MenuState::called_screen_answer) != answer) {
        return false;
    }
    menus.set_value(MenuState::called_screen_answer, 0);
    return true;
}

// A race row chosen: the music falls by 16 a frame (the page's wait word is the fade object's
// step) while the screen fades out.
inline void fade_out_music(std::uint8_t* rdram, vantor::RegisterContext* ctx, const GameObject& page) {
    page.set_wait(16);
    create_child(rdram, ctx, address::start_music_fade_out, 0x4FFF);
}

// The settings screen's root: its view number and car (the mode title and pictures read them),
// and the screen's state, which its panel reads (no input while the fade-in runs) and sets bit 0
// of once the players are done. The split panels' parent keeps their ready bits there.
class SettingsScreen : public GameObject {
public:
    using GameObject::GameObject;

    static constexpr std::int16_t fading_in = 255;
    static constexpr std::int16_t up = 0;
    static constexpr std::int16_t done = 1;

    Field<std::uint16_t> views() const { return field<std::uint16_t>(0x22); }
    Field<std::int16_t> state() const { return field<std::int16_t>(0x120); }
};

// The final place (0 = first) of each participant in each race of the series (8 bytes a
// participant).
inline constexpr std::uint32_t series_places_8015FCC8 = 0x8015FCC8;

// Halfword `index` of a player's setting record (eleven halfwords; the settings panels edit 0..9).
inline Field<std::int16_t> player_setting(std::uint8_t* rdram, std::uint32_t player, std::int32_t index) {
    return {rdram, car_specifications_8015FD98 + CarSpecification::size * player + 2 * static_cast<std::uint32_t>(index)};
}

// A reset of a setting record: halfwords 3 and 9 to 0, halfwords 4..8 to the series' row of
// `defaults` (five halfwords for each series 1..8), each through `set(index, value)`. The table
// has no row for another series, whose halfwords 4..8 keep their values.
template <typename Set>
void reset_settings_to_defaults(std::uint8_t* rdram, std::uint32_t defaults, Set set) {
    set(3, std::int16_t{0});
    const std::int32_t series = track_number_s16_800E8868.get(rdram);
    if (series >= 1 && series <= 8) {
        const std::uint32_t row = defaults + 10 * static_cast<std::uint32_t>(series - 1);
        for (std::int32_t i = 0; i < 5; ++i) {
            set(4 + i, load<std::int16_t>(rdram, row + 2 * static_cast<std::uint32_t>(i)));
        }
    }
    set(9, std::int16_t{0});
}

}  // namespace game::front_end
