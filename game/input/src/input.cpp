// The controller layers, in address order: the menu pads, the race input edges, the race input
// poll, the controller thread and the controllers' set-up.

#include "game/input.h"

#include "enhancements/frame_pacing.h"
#include "game/addresses.h"
#include "game/call.h"
#include "game/flow.h"

namespace game {

namespace {

constexpr std::uint16_t stick_right = 0x0100;
constexpr std::uint16_t stick_left = 0x0200;
constexpr std::uint16_t stick_down = 0x0400;
constexpr std::uint16_t stick_up = 0x0800;
constexpr std::int8_t stick_dead_zone = 16;
// Frames from a new button set to its first repeat (plus two), and between the later ones.
constexpr std::int16_t first_repeat_delay = 32;
constexpr std::int16_t next_repeat_delay = 8;
constexpr std::uint8_t port_not_responding = 0x08;
constexpr std::uint32_t si_event = 5;
constexpr std::int32_t controller_thread_id = 6;
constexpr std::int32_t controller_thread_priority = 90;
constexpr std::int32_t rumble_thread_priority = 117;
constexpr std::uint32_t os_no_message = 0xFFFFFFFFu;

std::uint16_t stick_bits(const PadRecord& raw) {
    std::uint16_t bits = 0;
    if (raw.stick_x() > stick_dead_zone) {
        bits = stick_right;
    } else if (raw.stick_x() < -stick_dead_zone) {
        bits = stick_left;
    }
    if (raw.stick_y() > stick_dead_zone) {
        bits |= stick_up;
    } else if (raw.stick_y() < -stick_dead_zone) {
        bits |= stick_down;
    }
    return bits;
}

// The auto-repeat shared by the menu pads and the race input: a new set repeats its new buttons
// at once, then the whole set after 34 frames and every 10 frames after that.
std::uint16_t auto_repeat(std::uint8_t* rdram, std::uint16_t held, Global<std::uint16_t> base,
                          Global<std::int16_t> timer) {
    if (held != base.get(rdram)) {
        const std::uint16_t repeat = held & static_cast<std::uint16_t>(~base.get(rdram));
        base.set(rdram, held);
        timer.set(rdram, first_repeat_delay);
        return repeat;
    }
    const std::int16_t left = timer.get(rdram);
    timer.set(rdram, static_cast<std::int16_t>(left - 1));
    if (left < 0) {
        timer.set(rdram, next_repeat_delay);
        return held;
    }
    return 0;
}

void clear_pad(const PadRecord& pad) {
    pad.set_buttons(0);
    pad.set_stick_x(0);
    pad.set_stick_y(0);
}

}  // namespace

InputHooks default_input_hooks() {
    return InputHooks{
        .controller_thread_wait = vantor::controller_thread_wait,
        .log_replay_poll = vantor::log_replay_poll,
        .record_replay_poll = vantor::record_replay_poll,
    };
}

InputHooks& input_hooks() {
    static InputHooks hooks = default_input_hooks();
    return hooks;
}

}  // namespace game

// Turns each player's raw pad into the menus' held, pressed and repeat sets.
GAME_FUNCTION(update_menu_pads) {
    using namespace game;
    (void)ctx;
    const auto players = static_cast<std::uint32_t>(pad_count_s32_800F1448.get(rdram));
    for (std::uint32_t i = 0; i < players && i < 4; ++i) {
        const PadRecord raw{rdram, pad_source_u32_800F13E8[i].get(rdram)};
        const std::uint16_t stick = stick_bits(raw);
        const PadRecord copy = pad_copy(rdram, i);
        copy.set_buttons(raw.buttons() | stick);
        copy.set_stick_x(raw.stick_x());
        copy.set_stick_y(raw.stick_y());
        copy.set_tail(raw.tail());

        const auto held = static_cast<std::uint16_t>(raw.buttons() | stick);
        pad_pressed_u16_800F1410[i].set(rdram, held & static_cast<std::uint16_t>(~pad_held_u16_800F13B8[i].get(rdram)));
        pad_held_u16_800F13B8[i].set(rdram, held);

        pad_repeat_u16_800F1418[i].set(rdram, 0);
        if (held == 0) {
            pad_repeat_base_u16_800F13C0[i].set(rdram, 0);
            pad_repeat_timer_s16_800F13C8[i].set(rdram, 0);
        } else {
            pad_repeat_u16_800F1418[i].set(
                rdram, auto_repeat(rdram, held, pad_repeat_base_u16_800F13C0[i], pad_repeat_timer_s16_800F13C8[i]));
        }
    }
    // Players 2 and 3 never deliver menu input.
    for (std::uint32_t i = 2; i < 4; ++i) {
        pad_copy(rdram, i).set_buttons(0);
        pad_pressed_u16_800F1410[i].set(rdram, 0);
        pad_repeat_u16_800F1418[i].set(rdram, 0);
    }
}

// The pressed and repeat sets of one player's race input.
GAME_FUNCTION(update_race_pad_edges) {
    using namespace game;
    const std::uint32_t i = argument(rdram, ctx, 0) & 1u;
    const std::uint16_t buttons = race_pad(rdram, i).buttons();
    race_pad_pressed_u16_800F1438[i].set(
        rdram, buttons & static_cast<std::uint16_t>(~race_pad_held_u16_800F13D0[i].get(rdram)));
    race_pad_repeat_u16_800F1440[i].set(rdram, 0);
    if (buttons == 0) {
        // The repeat base stays: pressing the same set again is not a new set.
        race_pad_held_u16_800F13D0[i].set(rdram, 0);
        return;
    }
    race_pad_held_u16_800F13D0[i].set(rdram, buttons);
    race_pad_repeat_u16_800F1440[i].set(rdram, auto_repeat(rdram, buttons, race_pad_repeat_base_u16_800F13D8[i],
                                                           race_pad_repeat_timer_s16_800F13E0[i]));
}

// Gives players 0 and 1 their race input: live, live and recorded, replayed, or none.
GAME_FUNCTION(poll_race_input) {
    using namespace game;
    input_hooks().log_replay_poll(rdram);
    for (std::uint32_t d = 0; d < 2; ++d) {
        const std::int16_t mode = race_input_mode_s16_800F1450[d].get(rdram);
        const PadRecord pad = race_pad(rdram, d);
        const PadRecord live{rdram, pad_source_u32_800F13E8[d].get(rdram)};
        if (mode == race_input_live || mode == race_input_recorded) {
            pad.set_buttons(live.buttons());
            pad.set_stick_x(live.stick_x());
            pad.set_stick_y(live.stick_y());
            pad.set_tail(live.tail());
            call(rdram, ctx, update_race_pad_edges, d);
            if (race_input_mode_s16_800F1450[d].get(rdram) == race_input_recorded &&
                replay_frames_left_s32_800E8848.get(rdram) > 0) {
                input_hooks().record_replay_poll(rdram, d, replay_cursor_u32_800E8844.address, 0);
                // The low four button bits are not recorded: replays take them from the live pad.
                const PadRecord entry{rdram, replay_cursor_u32_800E8844.get(rdram)};
                entry.set_buttons(pad.buttons() & 0xFFF0);
                entry.set_stick_x(pad.stick_x());
                entry.set_stick_y(pad.stick_y());
                replay_cursor_u32_800E8844.set(rdram, entry.address() + 4);
                replay_frames_left_s32_800E8848.set(rdram, replay_frames_left_s32_800E8848.get(rdram) - 1);
            }
        } else if (mode == race_input_replayed) {
            if (replay_frames_left_s32_800E8848.get(rdram) > 0) {
                input_hooks().record_replay_poll(rdram, d, replay_cursor_u32_800E8844.address, 1);
                const PadRecord entry{rdram, replay_cursor_u32_800E8844.get(rdram)};
                pad.set_buttons(entry.buttons() | (live.buttons() & 0x000F));
                pad.set_stick_x(entry.stick_x());
                pad.set_stick_y(entry.stick_y());
                replay_cursor_u32_800E8844.set(rdram, entry.address() + 4);
                replay_frames_left_s32_800E8848.set(rdram, replay_frames_left_s32_800E8848.get(rdram) - 1);
            } else {
                clear_pad(pad);
            }
            call(rdram, ctx, update_race_pad_edges, d);
        } else if (mode == race_input_none) {
            clear_pad(pad);
            call(rdram, ctx, update_race_pad_edges, d);
        }
    }
}

// The controller thread: once per frame, under the serial-interface lock, reads the four ports;
// then serves at most one save or pak request.
GAME_FUNCTION(controller_thread_main) {
    using namespace game;
    // Its queue (8 slots), its scheduler client and its message word, on its own stack.
    StackFrame frame{ctx, 0x60};
    const std::uint32_t queue = frame.address(0x10);
    const std::uint32_t slots = frame.address(0x28);
    const std::uint32_t client = frame.address(0x48);
    const std::uint32_t message = frame.address(0x58);
    call(rdram, ctx, address::os_create_message_queue, queue, slots, 8u);
    call(rdram, ctx, address::add_scheduler_client, client, queue, 0u);
    for (;;) {
        store<std::uint32_t>(rdram, message, 0);
        call(rdram, ctx, address::lock_si);
        input_hooks().controller_thread_wait(rdram, ctx, queue);
        call(rdram, ctx, address::os_controller_read_start, si_queue_800F1368);
        call(rdram, ctx, address::os_receive_message, si_queue_800F1368, 0u, 1u);
        call(rdram, ctx, address::os_controller_read_get, pad_raw_800F13A0);
        call(rdram, ctx, address::unlock_si);

        if (call(rdram, ctx, address::os_receive_message, save_request_queue_800F1330, message, 0u) == os_no_message) {
            continue;
        }
        // The requester polls the halfword: positive while pending, 0 done, -(error) failed.
        const std::uint32_t request = load<std::uint32_t>(rdram, message);
        const auto outcome = static_cast<std::int16_t>(call(rdram, ctx, address::dispatch_save_request, request));
        store<std::int16_t>(rdram, request, outcome);
        if (outcome != 0) {
            store<std::int16_t>(rdram, request, static_cast<std::int16_t>(-outcome));
        }
    }
}

// Finds the pads, maps players to ports for the whole run, sets up rumble and starts the
// controller thread.
GAME_FUNCTION(init_controllers) {
    using namespace game;
    StackFrame frame{ctx, 0x18};
    const std::uint32_t pattern = frame.address(0x10);
    call(rdram, ctx, address::os_create_message_queue, save_request_queue_800F1330, save_request_slots_800F1348,
         save_request_queue_slots);
    call(rdram, ctx, address::os_create_message_queue, si_queue_800F1368, si_queue_slot_800F1380, 1u);
    call(rdram, ctx, address::os_set_event_message, si_event, si_queue_800F1368,
         si_event_message_u32_800F1384.get(rdram));
    call(rdram, ctx, address::os_controller_init, si_queue_800F1368, pattern, pad_status_800F1388);

    const std::uint8_t present = load<std::uint8_t>(rdram, pattern);
    std::int32_t players = 0;
    pad_count_s32_800F1448.set(rdram, 0);
    for (std::uint32_t port = 0; port < 4; ++port) {
        const std::uint8_t error = load<std::uint8_t>(rdram, pad_status_800F1388 + 4 * port + 3);
        if ((present & (1u << port)) == 0 || (error & port_not_responding) != 0) {
            continue;
        }
        const auto t = static_cast<std::uint32_t>(players);
        player_port_s16_800F1398[t].set(rdram, static_cast<std::int16_t>(port));
        pad_source_u32_800F13E8[t].set(rdram, pad_raw_800F13A0 + pad_record_size * port);
        pad_held_u16_800F13B8[t].set(rdram, 0);
        pad_repeat_base_u16_800F13C0[t].set(rdram, 0);
        pad_repeat_timer_s16_800F13C8[t].set(rdram, 0);
        pad_count_s32_800F1448.set(rdram, ++players);
    }
    for (std::uint32_t i = 0; i < 4; ++i) {
        clear_pad(pad_copy(rdram, i));
        pad_pressed_u16_800F1410[i].set(rdram, 0);
        pad_repeat_u16_800F1418[i].set(rdram, 0);
    }
    call(rdram, ctx, address::init_rumble, si_queue_800F1368, present, pad_status_800F1388, rumble_thread_priority);
    call(rdram, ctx, address::os_create_thread, controller_thread_800F1458, controller_thread_id,
         address::controller_thread_main, 0u, controller_stack_800F3608, controller_thread_priority);
    call(rdram, ctx, address::os_start_thread, controller_thread_800F1458);
}
