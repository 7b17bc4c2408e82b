// The shared background and the title banners, in address order: banners name the result and
// standings screens and are drawn every frame; the background is a full-screen picture that puts
// itself once into the persistent draw list and then idles while the list keeps drawing it.

#include "front_end.h"

namespace {

using namespace game;
using namespace game::front_end;

// A banner: its sprite (overlay data) and the animation that names its screen.
struct Banner {
    std::uint32_t descriptor;
    std::uint16_t animation;
};

constexpr Banner result_modes_2_8{0x801C19CC, 283};
constexpr Banner result_mode3{0x801C19CC, 285};
constexpr Banner result_modes_4_5_9_10{0x801C19CC, 288};
constexpr Banner series_result{0x801C19E0, 278};
constexpr Banner standings_summary{0x801C19F4, 279};
constexpr Banner standings_table{0x801C1A08, 286};

void init_banner(std::uint8_t* rdram, vantor::RegisterContext* ctx, const Banner& banner) {
    const auto sprite = self(rdram);
    set_up_sprite(rdram, ctx, sprite, banner.descriptor, banner.animation);
    sprite.set_callback(address::title_banner_step);
}

// The background picture and the table its sprite draws with (game data).
constexpr std::uint32_t background_image_801C8F1C = 0x801C8F1C;
constexpr std::uint32_t background_table_8008E7BC = 0x8008E7BC;
// Bit 0 of the background's attribute byte: queued on the persistent list.
constexpr std::uint8_t background_queued = 0x01;

}  // namespace

// Draws a title banner.
GAME_FUNCTION(title_banner_step) { animate_and_draw(rdram, ctx); }

// The banner of the result screen of game modes 2 and 8.
GAME_FUNCTION(init_title_banner_modes_2_8) { init_banner(rdram, ctx, result_modes_2_8); }

// The banner of the result screen of game mode 3.
GAME_FUNCTION(init_title_banner_mode3) { init_banner(rdram, ctx, result_mode3); }

// The banner of the result screen of game modes 4, 5, 9 and 10.
GAME_FUNCTION(init_title_banner_modes_4_5_9_10) { init_banner(rdram, ctx, result_modes_4_5_9_10); }

// The banner of the series race result screen.
GAME_FUNCTION(init_title_banner_series_result) { init_banner(rdram, ctx, series_result); }

// The banner of the standings summary page.
GAME_FUNCTION(init_title_banner_standings_summary) { init_banner(rdram, ctx, standings_summary); }

// The banner of the standings table page.
GAME_FUNCTION(init_title_banner_standings_table) { init_banner(rdram, ctx, standings_table); }

// The background's step once it is queued: the persistent list draws it.
GAME_FUNCTION(background_idle_step) {
    (void)rdram;
    (void)ctx;
}

// Sets the background picture up at the screen's origin and queues it once on the persistent
// draw list.
GAME_FUNCTION(init_shared_background) {
    using namespace game;
    const auto background = self(rdram);
    background.set_x(0.0);
    background.set_y(0.0);
    background.set_z(0.0);
    background.set_layer(0);
    background.set_attributes(0);
    background.set_palette_offset(0);
    background.set_frame_data(background_table_8008E7BC);
    background.set_sprite(background_image_801C8F1C);
    call(rdram, ctx, address::queue_sprite_object_draw);
    background.set_attributes(background.attributes() | background_queued);
    background.set_callback(address::background_idle_step);
}
