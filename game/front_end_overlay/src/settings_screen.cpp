// The settings screen that the mode and break menus call, in address order: its background
// sprite and its two roots (the second, opened by the page of game mode 4, leaves the view number
// and the car alone). A root brings up the background, the shared page sprites and the panel,
// fades in, waits for the panel to be done, fades out and answers its caller.

#include "front_end.h"
#include "game/loader.h"

namespace {

using namespace game;
using namespace game::front_end;

constexpr std::uint32_t background_descriptor_801C1100 = 0x801C1100;
constexpr std::uint16_t background_picture = 287;

struct Root {
    std::uint32_t wait_fade_in;
    std::uint32_t wait_done;
    std::uint32_t close;
};
constexpr Root root_a{address::wait_settings_fade_in, address::wait_settings_done, address::close_settings_screen};
constexpr Root root_b{address::wait_settings_fade_in_b, address::wait_settings_done_b,
                      address::close_settings_screen_b};

SettingsScreen root(std::uint8_t* rdram) { return self<SettingsScreen>(rdram); }

void open_screen(std::uint8_t* rdram, vantor::RegisterContext* ctx, const Root& r) {
    create_unparented(rdram, ctx, address::init_settings_background, 0x4802);
    create_unparented(rdram, ctx, address::init_main_item_sprite, 0x4803);
    create_child(rdram, ctx, address::start_mode_title, 0x4804);
    create_child(rdram, ctx, address::init_settings_panel, 0x4810);
    root(rdram).state().set(SettingsScreen::fading_in);
    fade_in(rdram, ctx);
    root(rdram).set_callback(r.wait_fade_in);
}

void wait_fade_in(std::uint8_t* rdram, const Root& r) {
    if (fade_is(rdram, fade_idle)) {
        root(rdram).state().set(SettingsScreen::up);
        root(rdram).set_callback(r.wait_done);
    }
}

// Only the panel's finish (exactly bit 0) closes the screen.
void wait_done(std::uint8_t* rdram, vantor::RegisterContext* ctx, const Root& r) {
    if (root(rdram).state().get() == SettingsScreen::done) {
        root(rdram).state().set(SettingsScreen::up);
        fade_out(rdram, ctx);
        root(rdram).set_callback(r.close);
    }
}

void close_screen(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    if (!fade_is(rdram, fade_covered)) {
        return;
    }
    const MenuState menus = menu_state(rdram);
    menus.set_value(MenuState::called_screen_answer,
                    static_cast<std::int16_t>(-menus.value(MenuState::called_screen_request)));
    call(rdram, ctx, address::queue_object_kill_range, settings_screen_id, 0x4FFFu);
    root(rdram).set_callback(address::kill_current_object);
}

}  // namespace

// Animates the background and draws it.
GAME_FUNCTION(step_settings_background) { animate_and_draw(rdram, ctx); }

// Sets the background sprite up.
GAME_FUNCTION(init_settings_background) {
    const auto background = self(rdram);
    set_up_sprite(rdram, ctx, background, background_descriptor_801C1100, background_picture);
    background.set_callback(address::step_settings_background);
}

// Opens the settings screen for the chosen car and fades it in.
GAME_FUNCTION(open_settings_screen) {
    const auto screen = root(rdram);
    screen.views().set(0);
    screen.model_set().set(static_cast<std::int16_t>(player_model_u16_800E8850[0].get(rdram)));
    open_screen(rdram, ctx, root_a);
}

// Lets the panel take input once the fade-in has ended.
GAME_FUNCTION(wait_settings_fade_in) {
    (void)ctx;
    wait_fade_in(rdram, root_a);
}

// Fades out once the panel is done.
GAME_FUNCTION(wait_settings_done) { wait_done(rdram, ctx, root_a); }

// Answers the caller and removes the screen once it is covered.
GAME_FUNCTION(close_settings_screen) { close_screen(rdram, ctx); }

// Opens the settings screen, keeping the root's view number and car, and fades it in.
GAME_FUNCTION(open_settings_screen_b) { open_screen(rdram, ctx, root_b); }

// Lets the panel take input once the fade-in has ended.
GAME_FUNCTION(wait_settings_fade_in_b) {
    (void)ctx;
    wait_fade_in(rdram, root_b);
}

// Fades out once the panel is done.
GAME_FUNCTION(wait_settings_done_b) { wait_done(rdram, ctx, root_b); }

// Answers the caller and removes the screen once it is covered.
GAME_FUNCTION(close_settings_screen_b) { close_screen(rdram, ctx); }
