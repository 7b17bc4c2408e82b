// The two sides of the simultaneous two-player car page, in address order. Each player has a side
// object (a child of the page) with a turning car model and a strip of sprites; on it the player
// chooses a car with left and right and confirms with A, then chooses the second value and
// confirms again, and B steps back. The sides tell the page only through the status halfword,
// whose bits the page's controller watches. Both sides run the same steps from their rows of the
// table below.

#include "front_end.h"
#include "game/car.h"
#include "game/car_records.h"
#include "game/input.h"

namespace {

using namespace game;
using namespace game::front_end;

constexpr std::uint32_t two_player_light_set_801C04E0 = 0x801C04E0;
constexpr std::uint32_t first_player_view_parameters_801C0408 = 0x801C0408;
constexpr std::uint32_t second_player_view_parameters_801C0468 = 0x801C0468;
// Where player 1's strip stands (overlay data).
constexpr GlobalF64 first_strip_y_f64_801C9D38{0x801C9D38};

constexpr std::uint32_t last_car = 13;
constexpr std::uint16_t pad_b = 0x4000;
constexpr std::uint8_t second_player_palette = 243;

enum SideState : std::int16_t { choosing_car = 0, choosing_value = 1, chosen = 2 };

struct Side {
    std::uint32_t player;
    std::uint32_t move_cursor;  // the horizontal mover of the player's pad
    std::uint32_t option_one_id;  // the second value's options: this id and the next
    std::uint32_t choose_car;
    std::uint32_t choose_value;
    std::uint32_t hold;
    std::uint32_t turn_and_view;
};

constexpr Side first_side{0,
                          address::move_menu_cursor_horizontally_first_pad,
                          0x4B81,
                          address::choose_player1_car,
                          address::choose_player1_car_option,
                          address::hold_player1_car_choice,
                          address::update_two_player_preview_view};
constexpr Side second_side{1,
                           address::move_menu_cursor_horizontally_second_pad,
                           0x4B91,
                           address::choose_player2_car,
                           address::choose_player2_car_option,
                           address::hold_player2_car_choice,
                           address::set_player2_car_preview_view};

// Player 1's preview turns one way, player 2's the other.
struct SideCamera {
    std::uint32_t view;
    PreviewCamera camera;
    double turn;
};
constexpr SideCamera first_camera{first_player_view_parameters_801C0408, {{-32.0, 96.0, -320.0}, {-32.0, -32.0, 0.0}}, 0.5};
constexpr SideCamera second_camera{second_player_view_parameters_801C0468, {{32.0, 96.0, -320.0}, {32.0, -32.0, 0.0}}, -0.5};

void turn_and_view(std::uint8_t* rdram, vantor::RegisterContext* ctx, const SideCamera& camera) {
    turn_preview(self<PreviewCarModel>(rdram), camera.turn);
    aim_preview_camera(rdram, camera.view, camera.camera);
    build_preview_view(rdram, ctx, camera.view);
}

std::uint32_t car_cursor(const Side& side) { return MenuState::player_car_cursors + 2 * side.player; }
std::uint32_t value_cursor(const Side& side) { return MenuState::player_second_choice_cursors + 2 * side.player; }

void set_status(std::uint8_t* rdram, std::uint16_t set, std::uint16_t clear) {
    const MenuState menus = menu_state(rdram);
    const auto status = static_cast<std::uint16_t>(menus.value(MenuState::two_player_car_status));
    menus.set_value(MenuState::two_player_car_status, static_cast<std::int16_t>((status | set) & ~clear));
}

// A side stands at `x` on the page's row with car 1 in the choosing paint, and gets its car model.
void set_up_side(std::uint8_t* rdram, vantor::RegisterContext* ctx, const PreviewCarModel& side, double x,
                 std::uint16_t kind) {
    side.position().x().set(x);
    side.position().y().set(0.0);
    side.position().z().set(0.0);
    side.views().set(kind);
    side.model_set().set(1);
    side.model_data().set(PreviewCarModel::choosing_801C0520);
    create_car_model(rdram, ctx, side);
}

// A side's strip: three car pictures (the first with a marker) and two fixed sprites.
void create_strip(std::uint8_t* rdram, vantor::RegisterContext* ctx, const PreviewCarModel& side, double x, double y,
                  std::uint32_t first_id) {
    side.position().x().set(x);
    side.position().y().set(y);
    side.position().z().set(0.0);
    const Member strip[] = {
        {address::init_strip_picture_first, first_id},     {address::init_strip_picture_second, first_id + 1},
        {address::init_strip_picture_third, first_id + 2}, {address::init_strip_sprite_first, first_id + 3},
        {address::init_strip_sprite_second, first_id + 4},
    };
    create_members(rdram, ctx, strip);
}

// The car choice: A confirms the car (its paint changes) and opens the second value; B tells the
// page the player backed out, and stays.
void choose_car(std::uint8_t* rdram, vantor::RegisterContext* ctx, const Side& side) {
    const MenuState menus = menu_state(rdram);
    const auto object = self<PreviewCarModel>(rdram);
    call(rdram, ctx, side.move_cursor, menus.field_address(car_cursor(side)), last_car);
    object.model_set().set(static_cast<std::int16_t>(menus.value(car_cursor(side)) + 1));
    const std::int32_t answer = menu_choice(rdram, ctx, side.player);
    if (answer > 0) {
        object.model_data().set(PreviewCarModel::confirmed_801C0528);
        set_status(rdram, 0, MenuState::backed_out(side.player));
        create_child(rdram, ctx, address::init_option_sprite_one, side.option_one_id);
        create_child(rdram, ctx, address::init_option_sprite_zero, side.option_one_id + 1);
        object.side_state().set(choosing_value);
        object.set_callback(side.choose_value);
    } else if (answer < 0) {
        set_status(rdram, MenuState::backed_out(side.player), MenuState::car_chosen(side.player));
    }
    call(rdram, ctx, side.turn_and_view);
}

// The second value (clamped to its two values): A stores it in the player's car settings and the
// player is done; B returns to the car choice without the options.
void choose_value(std::uint8_t* rdram, vantor::RegisterContext* ctx, const Side& side) {
    const MenuState menus = menu_state(rdram);
    const auto object = self<PreviewCarModel>(rdram);
    call(rdram, ctx, side.move_cursor, menus.field_address(value_cursor(side)), 1u);
    const std::int32_t answer = menu_choice(rdram, ctx, side.player);
    if (answer > 0) {
        set_status(rdram, MenuState::car_chosen(side.player), 0);
        const CarSpecification car{rdram, car_specifications_8015FD98 + CarSpecification::size * side.player};
        car.gearbox().set(static_cast<std::uint16_t>(menus.value(value_cursor(side))));
        object.side_state().set(chosen);
        object.set_callback(side.hold);
    } else if (answer < 0) {
        object.model_data().set(PreviewCarModel::choosing_801C0520);
        call(rdram, ctx, address::queue_object_kill_range, side.option_one_id - 1, side.option_one_id + 0xE);
        object.set_callback(side.choose_car);
    }
    call(rdram, ctx, side.turn_and_view);
}

// Done: only B (newly pressed) reopens the second value.
void hold_choice(std::uint8_t* rdram, vantor::RegisterContext* ctx, const Side& side) {
    const auto object = self<PreviewCarModel>(rdram);
    if ((pad_pressed_u16_800F1410[side.player].get(rdram) & pad_b) != 0) {
        set_status(rdram, 0, MenuState::car_chosen(side.player));
        object.side_state().set(choosing_value);
        object.set_callback(side.choose_value);
        play_menu_sound(rdram, ctx, MenuSound::cancel);
    }
    call(rdram, ctx, side.turn_and_view);
}

}  // namespace

// Creates both sides of the two-player car page and lights their models.
GAME_FUNCTION(create_two_player_car_page_objects) {
    using namespace game;
    create_child(rdram, ctx, address::create_two_player_choice_object, 0x4B10);
    create_child(rdram, ctx, address::init_player2_car_side, 0x4B20);
    call(rdram, ctx, address::copy_light_set, view_ambient_light_8011A5A0, two_player_light_set_801C04E0, 1u);
}

// Turns player 1's preview and views it.
GAME_FUNCTION(update_two_player_preview_view) { turn_and_view(rdram, ctx, first_camera); }

// Sets player 1's side up.
GAME_FUNCTION(create_two_player_choice_object) {
    using namespace game;
    const auto side = self<PreviewCarModel>(rdram);
    set_up_side(rdram, ctx, side, 96.0, 1);
    side.side_state().set(choosing_car);
    side.set_callback(address::start_two_player_choice_sprites);
}

// Places player 1's side and creates its strip; then player 1 chooses.
GAME_FUNCTION(start_two_player_choice_sprites) {
    using namespace game;
    const auto side = self<PreviewCarModel>(rdram);
    create_strip(rdram, ctx, side, 0.0, first_strip_y_f64_801C9D38.get(rdram), 0x4B31);
    side.set_callback(address::choose_player1_car);
}

// Player 1 chooses a car.
GAME_FUNCTION(choose_player1_car) { choose_car(rdram, ctx, first_side); }

// Player 1 chooses the second value.
GAME_FUNCTION(choose_player1_car_option) { choose_value(rdram, ctx, first_side); }

// Player 1 has chosen.
GAME_FUNCTION(hold_player1_car_choice) { hold_choice(rdram, ctx, first_side); }

// Turns player 2's preview and views it.
GAME_FUNCTION(set_player2_car_preview_view) { turn_and_view(rdram, ctx, second_camera); }

// Sets player 2's side up, in player 2's palette.
GAME_FUNCTION(init_player2_car_side) {
    using namespace game;
    const auto side = self<PreviewCarModel>(rdram);
    set_up_side(rdram, ctx, side, -96.0, 2);
    side.palette_offset().set(second_player_palette);
    side.set_callback(address::create_player2_car_strip);
}

// Places player 2's side and creates its strip; then player 2 chooses.
GAME_FUNCTION(create_player2_car_strip) {
    using namespace game;
    const auto side = self<PreviewCarModel>(rdram);
    create_strip(rdram, ctx, side, 144.0, 0.0, 0x4B41);
    side.set_callback(address::choose_player2_car);
}

// Player 2 chooses a car.
GAME_FUNCTION(choose_player2_car) { choose_car(rdram, ctx, second_side); }

// Player 2 chooses the second value.
GAME_FUNCTION(choose_player2_car_option) { choose_value(rdram, ctx, second_side); }

// Player 2 has chosen.
GAME_FUNCTION(hold_player2_car_choice) { hold_choice(rdram, ctx, second_side); }
