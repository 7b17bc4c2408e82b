// Sprites that many screens create, in address order: the page frames that slide in and out with
// the page strip (a page's title panel and its second panel), a follower of a page frame, a
// sprite that keeps its place on the strip, a sprite whose palette follows the main menu cursor
// and one whose alpha follows the page alpha.

#include "front_end.h"
#include "vantor/console_math.h"

namespace {

using namespace game;
using namespace game::front_end;

constexpr std::uint32_t page_frame_descriptor_801C0CB8 = 0x801C0CB8;
constexpr std::uint32_t second_page_frame_descriptor_801C0CCC = 0x801C0CCC;
constexpr std::uint32_t main_item_sprite_descriptor_801C0CE0 = 0x801C0CE0;
constexpr std::uint32_t fading_menu_sprite_descriptor_801C0CF4 = 0x801C0CF4;
// Where the second page frame rests (overlay data).
constexpr GlobalF64 second_frame_rest_x_f64_801C9D40{0x801C9D40};
constexpr double page_frame_rest_x = 16.0;
constexpr std::uint16_t main_item_sprite_animation = 117;
constexpr std::uint16_t fading_menu_sprite_animation = 118;

// The way a page frame moves: towards increasing x, decreasing x, or not at all. The directions
// are 1 and -1, held in a byte (where -1 reads 255) or, for the second frame, a halfword.
enum class Slide { none, forward, back };

Slide slide_of(std::int32_t direction) {
    return direction == 1 ? Slide::forward : direction == -1 ? Slide::back : Slide::none;
}
Slide slide_of_byte(std::uint8_t direction) { return slide_of(static_cast<std::int8_t>(direction)); }

// A new frame starts one page away on the side the strip comes from and moves 16 pixels a frame
// for one page; without a direction it rests at once.
void start_slide_in(const ScreenSprite& frame, Slide slide) {
    if (slide == Slide::none) {
        return;
    }
    const double side = slide == Slide::forward ? -1.0 : 1.0;
    frame.set_x(frame.x() + side * PageScroller::page_width);
    frame.set_x_step(slide == Slide::forward ? 16.0f : -16.0f);
    frame.set_wait(PageScroller::slide_distance);
}

// A resting frame that sees a direction again leaves the screen the way the strip moves.
void start_slide_out(const ScreenSprite& frame, Slide slide) {
    if (slide == Slide::none) {
        return;
    }
    frame.set_x_step(slide == Slide::forward ? 16.0f : -16.0f);
    frame.set_wait(PageScroller::slide_distance);
}

// One frame of a slide: the distance left falls by 16; true once the slide is done.
bool slide_done(const ScreenSprite& frame) {
    frame.set_wait(vantor::trunc_to_s32(static_cast<double>(frame.wait()) - 16.0));
    return frame.wait() < 1;
}

// The first step of both twins of the page frame: the page's title panel, coming in with the
// page's direction.
void init_page_frame_object(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    const auto frame = self(rdram);
    const PageScroller page = parent_of(frame);
    set_up_sprite(rdram, ctx, frame, page_frame_descriptor_801C0CB8, static_cast<std::uint16_t>(page.frame_picture()));
    start_slide_in(frame, slide_of_byte(page.frame_direction()));
    frame.set_callback(address::slide_page_frame_in);
}

// The last frame of a slide-out: the frame ends, telling its followers; it is not drawn again.
void slide_out(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    const auto frame = self(rdram);
    if (slide_done(frame)) {
        frame.set_callback(address::kill_current_object);
        frame.set_flags(frame.flags() | ScreenSprite::ending);
        return;
    }
    animate_and_draw(rdram, ctx);
}

}  // namespace

// A sprite that stands where its parent frame stands and ends with it.
GAME_FUNCTION(follow_parent_frame) {
    using namespace game;
    const auto sprite = self(rdram);
    const auto frame = parent_of<ScreenSprite>(sprite);
    if ((frame.flags() & ScreenSprite::ending) != 0) {
        sprite.set_callback(address::kill_current_object);
        return;
    }
    sprite.set_x(frame.x());
    animate_and_draw(rdram, ctx);
}

// Sets a page frame up (the title panel of a page).
GAME_FUNCTION(init_page_frame) { init_page_frame_object(rdram, ctx); }

// Sets a page frame up; the twin that other pages create.
GAME_FUNCTION(init_page_frame_twin) { init_page_frame_object(rdram, ctx); }

// A page frame slides in; at rest it clears the page's direction.
GAME_FUNCTION(slide_page_frame_in) {
    using namespace game;
    const auto frame = self(rdram);
    const PageScroller page = parent_of(frame);
    if (slide_done(frame)) {
        frame.set_x(page_frame_rest_x);
        frame.set_x_step(0.0f);
        page.set_frame_direction(0);
        frame.set_callback(address::hold_page_frame);
    }
    animate_and_draw(rdram, ctx);
}

// A resting page frame waits for the next page change, then starts to slide out with it.
GAME_FUNCTION(hold_page_frame) {
    using namespace game;
    const auto frame = self(rdram);
    const PageScroller page = parent_of(frame);
    const Slide slide = slide_of_byte(page.frame_direction());
    if (slide != Slide::none) {
        start_slide_out(frame, slide);
        frame.set_callback(address::slide_page_frame_out);
    }
    animate_and_draw(rdram, ctx);
}

// A page frame slides out and ends.
GAME_FUNCTION(slide_page_frame_out) { slide_out(rdram, ctx); }

// Sets the second page frame up (a page's second panel), coming in with its own direction.
GAME_FUNCTION(init_second_page_frame) {
    using namespace game;
    const auto frame = self(rdram);
    const PageScroller page = parent_of(frame);
    set_up_sprite(rdram, ctx, frame, second_page_frame_descriptor_801C0CCC,
                  static_cast<std::uint16_t>(page.second_frame_picture()));
    start_slide_in(frame, slide_of(page.second_frame_direction()));
    frame.set_callback(address::slide_second_page_frame_in);
}

// The second page frame slides in; at rest it clears its direction.
GAME_FUNCTION(slide_second_page_frame_in) {
    using namespace game;
    const auto frame = self(rdram);
    const PageScroller page = parent_of(frame);
    if (slide_done(frame)) {
        frame.set_x(second_frame_rest_x_f64_801C9D40.get(rdram));
        frame.set_x_step(0.0f);
        page.set_second_frame_direction(0);
        frame.set_callback(address::hold_second_page_frame);
    }
    animate_and_draw(rdram, ctx);
}

// The resting second page frame waits for its direction, then starts to slide out.
GAME_FUNCTION(hold_second_page_frame) {
    using namespace game;
    const auto frame = self(rdram);
    const PageScroller page = parent_of(frame);
    const Slide slide = slide_of(page.second_frame_direction());
    if (slide != Slide::none) {
        start_slide_out(frame, slide);
        frame.set_callback(address::slide_second_page_frame_out);
    }
    animate_and_draw(rdram, ctx);
}

// The second page frame slides out and ends.
GAME_FUNCTION(slide_second_page_frame_out) { slide_out(rdram, ctx); }

// Makes a newly set-up sprite keep its place on the page strip.
GAME_FUNCTION(attach_to_scroller) {
    (void)ctx;
    const auto sprite = self(rdram);
    anchor_to_page(sprite, parent_of(sprite));
    sprite.set_callback(game::address::follow_scroller);
}

// A sprite that moves with the page strip.
GAME_FUNCTION(follow_scroller) {
    const auto sprite = self(rdram);
    follow_page(sprite, parent_of(sprite));
    animate_and_draw(rdram, ctx);
}

// Sets up the sprite whose palette shows the main menu's item.
GAME_FUNCTION(init_main_item_sprite) {
    const auto sprite = self(rdram);
    set_up_sprite(rdram, ctx, sprite, main_item_sprite_descriptor_801C0CE0, main_item_sprite_animation);
    sprite.set_callback(game::address::draw_main_item_sprite);
}

// Draws the main item sprite in the palette of the main menu's item.
GAME_FUNCTION(draw_main_item_sprite) {
    using namespace game;
    const auto cursor = static_cast<std::uint16_t>(menu_state(rdram).value(MenuState::main_cursor));
    self(rdram).set_palette_offset(static_cast<std::uint8_t>(cursor));
    animate_and_draw(rdram, ctx);
}

// Draws the fading menu sprite with the page's alpha; fully faded it is not drawn.
GAME_FUNCTION(draw_fading_menu_sprite) {
    const auto sprite = self(rdram);
    const std::uint8_t alpha = parent_of(sprite).page_alpha_byte();
    sprite.set_alpha(alpha);
    if (alpha != 0) {
        animate_and_draw(rdram, ctx);
    }
}

// Sets up the sprite that fades with the page alpha.
GAME_FUNCTION(init_fading_menu_sprite) {
    const auto sprite = self(rdram);
    set_up_sprite(rdram, ctx, sprite, fading_menu_sprite_descriptor_801C0CF4, fading_menu_sprite_animation);
    sprite.set_callback(game::address::draw_fading_menu_sprite);
}
