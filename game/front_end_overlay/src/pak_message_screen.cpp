// The controller-pak message screen, in address order: the sprites every pak screen shares (frame,
// mode title, player banner), the START hint that switches to the other player's pak, the
// message screen that a failed scan turns the controller into, and the drawers of its text lines.

#include <array>

#include "pak_screens.h"

namespace {

using namespace game;
using namespace game::front_end;

constexpr std::uint32_t frame_descriptor_801C1410 = 0x801C1410;
constexpr std::uint16_t frame_animation = 281;
constexpr std::uint32_t title_descriptor_801C1424 = 0x801C1424;
// The title by game mode 1..5.
constexpr std::array<std::uint16_t, 5> title_animations = {314, 302, 335, 336, 337};
constexpr std::uint32_t banner_descriptor_801C143C = 0x801C143C;
constexpr std::uint16_t first_banner_animation = 349;
// The four localised entries the START hint cycles through, 64 retraces each.
constexpr std::uint32_t hint_entries_801C1438 = 0x801C1438;
constexpr std::int16_t two_player_mode = 4;

// A message's lines: elements `stride` bytes apart, drawn `spacing` pixels apart.
struct MessageLines {
    std::uint32_t first;
    std::uint32_t stride;
    std::uint32_t count;
    std::int32_t x;
    std::int32_t y;
    std::int32_t spacing;
};
constexpr MessageLines no_pak_lines{0x801CA558, 40, 9, 24, 58, 17};
constexpr MessageLines no_room_lines{0x801CA6C0, 36, 10, 24, 54, 16};
constexpr MessageLines rumble_pak_lines{0x801CA840, 36, 9, 32, 62, 17};
constexpr MessageLines failure_lines{0x801CA984, 36, 9, 24, 58, 17};
constexpr MessageLines message_6_line{0x801CA828, 0, 1, 64, 142, 0};
constexpr std::uint32_t message_4_entry = 17;

void draw_lines(std::uint8_t* rdram, vantor::RegisterContext* ctx, const MessageLines& lines) {
    for (std::uint32_t i = 0; i < lines.count; ++i) {
        queue_element(rdram, ctx, lines.first + lines.stride * i, lines.x,
                      lines.y + lines.spacing * static_cast<std::int32_t>(i), 7, 3);
    }
}

// The objects each message code adds to the shared ones (ids 0x6010 and 0x6011); a panel is the
// controller's child, the line drawers stand alone.
struct MessageObject {
    std::uint32_t step;
    std::uint32_t id;
    bool child;
};
struct MessageElements {
    std::int16_t code;
    std::array<MessageObject, 2> objects;
    std::uint32_t count;
};
constexpr std::array<MessageElements, 6> message_elements = {{
    {3, {{{address::draw_pak_message_lines_3, 0x6010, false}}}, 1},
    {4, {{{address::init_pak_exit_item_panel, 0x6010, true}, {address::draw_pak_message_line_4, 0x6011, false}}}, 2},
    {5, {{{address::draw_pak_message_lines_5, 0x6010, false}}}, 1},
    {6, {{{address::init_pak_exit_item_panel, 0x6010, true}, {address::draw_pak_message_line_6, 0x6011, false}}}, 2},
    {7, {{{address::draw_pak_message_lines_7, 0x6010, false}}}, 1},
    {8, {{{address::draw_pak_message_lines_8, 0x6010, false}}}, 1},
}};

}  // namespace

namespace game::front_end {

void create_pak_screen_objects(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::span<const Member> children) {
    create_unparented(rdram, ctx, address::init_pak_screen_frame, 0x6001);
    create_unparented(rdram, ctx, address::init_main_item_sprite, 0x6002);
    create_unparented(rdram, ctx, address::init_pak_screen_mode_title, 0x6003);
    create_members(rdram, ctx, children);
}

void start_pak_screen(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::int16_t kind,
                      std::span<const Member> children, std::uint32_t wait) {
    const PakController controller = pak_controller(rdram);
    controller.screen_kind().set(kind);
    create_pak_screen_objects(rdram, ctx, children);
    controller.item().set(0);
    controller.record_cursor().set(PakController::no_record);
    fade_in(rdram, ctx);
    controller.set_callback(wait);
}

}  // namespace game::front_end

// Per-frame step of the pak screens' sprites.
GAME_FUNCTION(run_pak_screen_sprite) { animate_and_draw(rdram, ctx); }

// The pak screens' frame.
GAME_FUNCTION(init_pak_screen_frame) {
    start_sprite(rdram, ctx, frame_descriptor_801C1410, frame_animation, address::run_pak_screen_sprite);
}

// The title of the game mode; a mode without one has no title.
GAME_FUNCTION(init_pak_screen_mode_title) {
    const auto mode = static_cast<std::uint32_t>(game_mode_s16_800E884C.get(rdram) - 1);
    if (mode >= title_animations.size()) {
        self(rdram).set_callback(address::kill_current_object);
        return;
    }
    start_sprite(rdram, ctx, title_descriptor_801C1424, title_animations[mode], address::run_pak_screen_sprite);
}

// Asks yes or no with the pad: a0 the pad, a1 the choice halfword (0 no, 1 yes). v0 = the choice
// on A; B on yes moves to no, B on no answers no; -1 while still asking.
GAME_FUNCTION(run_pak_yes_no_choice) {
    const auto [pad, choice_address] = arguments<std::uint32_t, std::uint32_t>(rdram, ctx);
    call(rdram, ctx, address::move_menu_cursor_horizontally, choice_address, 1u, pad);
    const std::int16_t choice = load<std::int16_t>(rdram, choice_address);
    queue_localised_text(rdram, ctx, 9, 7, choice == 0 ? 6 : 3);
    queue_localised_text(rdram, ctx, 10, 7, choice == 1 ? 6 : 3);
    std::int32_t answer = -1;
    const std::int32_t input = menu_choice(rdram, ctx, pad);
    if (input == 1) {
        answer = choice;
    } else if (input == -1 && choice == 1) {
        store<std::int16_t>(rdram, choice_address, 0);
    } else if (input == -1) {
        answer = 0;
    }
    set_result(ctx, static_cast<std::uint32_t>(answer));
}

// In game mode 4 with two pads, a hint invites START on either pad; v0 = 1 when it was pressed.
GAME_FUNCTION(run_pak_port_switch_hint) {
    if (pad_count_s32_800F1448.get(rdram) < 2 || game_mode_s16_800E884C.get(rdram) != two_player_mode) {
        set_result(ctx, 0);
        return;
    }
    const std::uint32_t shown = (retrace_count_u32_800F1318.get(rdram) >> 6) & 3;
    queue_localised_text(rdram, ctx, load<std::uint8_t>(rdram, hint_entries_801C1438 + shown), 0, 0);
    const std::uint16_t pressed = pad_pressed_u16_800F1410[0].get(rdram) | pad_pressed_u16_800F1410[1].get(rdram);
    if ((pressed & pad_start) == 0) {
        set_result(ctx, 0);
        return;
    }
    play_menu_sound(rdram, ctx, MenuSound::confirm);
    set_result(ctx, 1);
}

// The banner of the player whose pak is used.
GAME_FUNCTION(init_pak_port_banner) {
    const auto banner = self(rdram);
    const auto player = static_cast<std::uint16_t>(parent_of<PakController>(banner).player().get());
    start_sprite(rdram, ctx, banner_descriptor_801C143C, static_cast<std::uint16_t>(first_banner_animation + player),
                 address::draw_pak_port_banner);
}

// The banner shows only in game mode 4, where either player's pak may be used.
GAME_FUNCTION(draw_pak_port_banner) {
    if (game_mode_s16_800E884C.get(rdram) == two_player_mode) {
        animate_and_draw(rdram, ctx);
    }
}

// The shared objects and the elements of the controller's message code.
GAME_FUNCTION(create_pak_message_elements) {
    create_pak_screen_objects(rdram, ctx, {});
    create_child(rdram, ctx, address::init_pak_port_banner, 0x6004);
    const std::int16_t code = pak_controller(rdram).screen_kind().get();
    for (const MessageElements& elements : message_elements) {
        if (elements.code != code) {
            continue;
        }
        for (std::uint32_t i = 0; i < elements.count; ++i) {
            const MessageObject& object = elements.objects[i];
            call(rdram, ctx, address::create_game_object, object.step, object.id, object.child ? 1u : 0u);
        }
    }
}

// A scan ended in a pak problem: the message, with the exit item lit, fades in.
GAME_FUNCTION(start_pak_message_screen) {
    call(rdram, ctx, address::create_pak_message_elements);
    const PakController controller = pak_controller(rdram);
    controller.item().set(PakController::exit_item);
    fade_in(rdram, ctx);
    controller.set_callback(address::pak_message_wait_fade);
}

// Input waits for the fade-in.
GAME_FUNCTION(pak_message_wait_fade) {
    (void)ctx;
    wait_fade_then(rdram, address::run_pak_message_screen);
}

// A or B leaves; START switches to the other player's pak through the flow's return step.
GAME_FUNCTION(run_pak_message_screen) {
    const PakController controller = pak_controller(rdram);
    if (menu_choice(rdram, ctx, controller.pad()) != 0) {
        controller.set_callback(address::leave_pak_message_screen);
    } else if (call(rdram, ctx, address::run_pak_port_switch_hint) == 1) {
        controller.player().set(static_cast<std::int16_t>(controller.player().get() ^ 1));
        controller.set_callback(controller.return_callback());
    }
}

// The message fades out.
GAME_FUNCTION(leave_pak_message_screen) { fade_out_then(rdram, ctx, address::finish_pak_message_screen); }

// Once covered, the visit ends with the cancel answer.
GAME_FUNCTION(finish_pak_message_screen) { finish_pak_visit(rdram, ctx, false); }

// Message 3: no pak answered.
GAME_FUNCTION(draw_pak_message_lines_3) { draw_lines(rdram, ctx, no_pak_lines); }

// Message 4: the pak holds no saved series.
GAME_FUNCTION(draw_pak_message_line_4) {
    const LanguageElement line = localised(rdram, message_4_entry);
    queue_element(rdram, ctx, line.element(), line.x(), line.y(), 7, 3);
}

// Message 5: no room for the game's note.
GAME_FUNCTION(draw_pak_message_lines_5) { draw_lines(rdram, ctx, no_room_lines); }

// Message 6: one line.
GAME_FUNCTION(draw_pak_message_line_6) { draw_lines(rdram, ctx, message_6_line); }

// Message 8: a rumble pak, not a controller pak.
GAME_FUNCTION(draw_pak_message_lines_8) { draw_lines(rdram, ctx, rumble_pak_lines); }

// Message 7: any other pak failure.
GAME_FUNCTION(draw_pak_message_lines_7) { draw_lines(rdram, ctx, failure_lines); }
