// The flow's reset, the front-end load that follows it and, once per power-on, the check of the
// first player's controller pak through the controller thread and the pak prompts.

#include "flow_chain.h"
#include "game/flow_chains.h"

using namespace game::flow_chain;
using game::GameObject;

namespace {

constexpr std::int32_t pak_check_attempts = 3;
constexpr std::int32_t most_used_entries = 15;
constexpr std::int32_t note_bytes_needed = 768;

void start_prompt(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t step) {
    start_object(rdram, ctx, step, game::prompt_object_id, Parent::none);
}

void show_prompt(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t prompt, std::uint32_t next) {
    game::screen_result_s8_800E8835.set(rdram, 0);
    start_prompt(rdram, ctx, prompt);
    go(rdram, next);
}

void start_note_screen(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t next) {
    load_data_segment_into_pointer(rdram, ctx, 2);
    show_prompt(rdram, ctx, game::address::note_screen_start, next);
}

// Hands over once the waited-for screen reports `code`.
void go_on_result(std::uint8_t* rdram, std::int8_t code, std::uint32_t next) {
    if (game::screen_result_s8_800E8835.get(rdram) == code) {
        go(rdram, next);
    }
}

// The game's controller-pak file: its codes, extension and name.
void fill_pak_file_identity(std::uint8_t* rdram) {
    const std::uint32_t identity = game::pak_file_identity_800E88B0;
    game::store<std::uint32_t>(rdram, identity + game::NoteDescriptor::game_code, game::pak_game_code);
    game::store<std::uint16_t>(rdram, identity + game::NoteDescriptor::company_code, game::pak_company_code);
    for (std::uint32_t i = 0; i < 4; ++i) {
        game::store(rdram, identity + game::NoteDescriptor::extension + i,
                    game::load<std::uint8_t>(rdram, game::pak_extension_80066510 + i));
    }
    for (std::uint32_t i = 0; i < 16; ++i) {
        game::store(rdram, identity + game::NoteDescriptor::name + i,
                    game::load<std::uint8_t>(rdram, game::pak_file_name_80066500 + i));
    }
}

}  // namespace

// Forgets every object and the last game's choices, then loads the front end.
GAME_FUNCTION(flow_reset_step) {
    using namespace game;
    call(rdram, ctx, address::init_object_pool);
    call(rdram, ctx, address::reset_segment_table);
    call(rdram, ctx, address::init_resource_cache);
    game_mode_s16_800E884C.set(rdram, 0);
    for (std::uint32_t i = 0; i < 2; ++i) {
        player_model_u16_800E8850[i].set(rdram, 0);
    }
    for (std::uint32_t i = 0; i < 8; ++i) {
        entrant_model_u16_800E8858[i].set(rdram, 0);
        series_points_u16_8015FD08[i].set(rdram, 0);
    }
    track_number_s16_800E8868.set(rdram, 1);
    event_number_s16_800E886A.set(rdram, 1);
    // One word in the game's code: the record slot and the variant marker.
    record_slot_s16_800E886C.set(rdram, 0);
    variant_marker_u16_800E886E.set(rdram, 0);
    fade_state_s16_8015FC0C.set(rdram, 0);
    track_fog_mode_u16_8011A620.set(rdram, 0);
    flow_cleared_u16_8015FD64.set(rdram, 0);
    call(rdram, ctx, address::set_current_track, 0);
    go(rdram, address::flow_load_front_end_step);
}

// Loads the front end; at power-on goes on to the pak checks (through the note list screen when a
// player holds START), later straight to the attract sequence. Without a controller it stops.
GAME_FUNCTION(flow_load_front_end_step) {
    using namespace game;
    read_front_end_overlay(rdram, ctx);
    load_data_segment_into_pointer(rdram, ctx, 4);
    if (pad_count_s32_800F1448.get(rdram) <= 0) {
        start_prompt(rdram, ctx, address::open_no_controller_notice);
        go(rdram, address::flow_halt_step);
        return;
    }
    fill_pak_file_identity(rdram);
    if (boot_phase_s16_800E8880.get(rdram) == 0) {
        go(rdram, address::boot_done_step);
        return;
    }
    if (pad_copy(rdram, 0).buttons() & start_button) {
        boot_start_player_s16_800E8884.set(rdram, 0);
        go(rdram, address::request_scene_step_b);
    } else if (pad_copy(rdram, 1).buttons() & start_button) {
        boot_start_player_s16_800E8884.set(rdram, 1);
        go(rdram, address::request_scene_step_b);
    } else {
        go(rdram, address::boot_request_pak_setup);
    }
    boot_phase_s16_800E8880.set(rdram, 0);
}

// Opens the note list screen that START at power-on asked for.
GAME_FUNCTION(boot_start_pak_probe) { start_note_screen(rdram, ctx, game::address::boot_wait_pak_probe); }

// Waits for the note list screen to close.
GAME_FUNCTION(boot_wait_pak_probe) {
    (void)ctx;
    go_on_result(rdram, -9, game::address::boot_request_pak_setup);
}

// Asks for the save header check.
GAME_FUNCTION(boot_request_pak_setup) {
    post_save_request(rdram, ctx, game::check_save_header_request);
    go(rdram, game::address::boot_wait_pak_setup);
}

// Waits for the save header check, then goes on through the scene request of the pak check.
GAME_FUNCTION(boot_wait_pak_setup) {
    (void)ctx;
    if (save_request_done(rdram)) {
        go(rdram, game::address::request_scene_step_a);
    }
}

// Starts the pak check with no attempt made.
GAME_FUNCTION(boot_begin_pak_check) {
    (void)ctx;
    flow_object(rdram).set_wait(0);
    go(rdram, game::address::boot_request_pak_check);
}

// Asks the controller thread to mount player 0's pak.
GAME_FUNCTION(boot_request_pak_check) {
    post_pak_request(rdram, ctx, game::pak_mount_request);
    go(rdram, game::address::boot_wait_pak_check);
}

// Acts on the mount: a good pak goes on to its file (after the notice when it was just repaired),
// a damaged one to the prompts, any other failure is tried three times in all.
GAME_FUNCTION(boot_wait_pak_check) {
    using namespace game;
    (void)ctx;
    const std::int16_t result = pak_result(rdram);
    if (result > 0) {
        return;
    }
    if (result == 0) {
        go(rdram,
           boot_phase_s16_800E8880.get(rdram) == 2 ? address::boot_show_pak_notice : address::boot_request_pak_file);
        return;
    }
    screen_result_s8_800E8835.set(rdram, 0);
    if (result == -1 || result == -11) {
        go(rdram, address::boot_show_pak_problem);
    } else if (result == -10) {
        go(rdram, address::boot_request_rumble_check);
    } else {
        const GameObject flow = flow_object(rdram);
        flow.set_wait(flow.wait() + 1);
        go(rdram, flow.wait() < pak_check_attempts ? address::boot_request_pak_check : address::boot_show_pak_problem);
    }
}

// Shows the pak-problem prompt.
GAME_FUNCTION(boot_show_pak_problem) {
    show_prompt(rdram, ctx, game::address::open_pak_check_prompt, game::address::boot_wait_pak_problem);
}

// Goes on without the pak, or retries once the prompt closes.
GAME_FUNCTION(boot_wait_pak_problem) {
    using namespace game;
    (void)ctx;
    const std::int8_t result = screen_result_s8_800E8835.get(rdram);
    if (result == -9 || result == 9) {
        screen_result_s8_800E8835.set(rdram, 0);
        go(rdram, result == -9 ? address::boot_done_step : address::boot_wait_pak_retry);
    }
}

// Retries the pak check once the prompt has closed.
GAME_FUNCTION(boot_wait_pak_retry) {
    using namespace game;
    (void)ctx;
    if (take_result(rdram, -9)) {
        go(rdram, address::boot_begin_pak_check);
    }
}

// Asks whether player 0's pak is a rumble pak.
GAME_FUNCTION(boot_request_rumble_check) {
    post_pak_request(rdram, ctx, game::rumble_init_request);
    go(rdram, game::address::boot_wait_rumble_check);
}

// A pak that is no memory pak is a problem; a damaged one may be repaired.
GAME_FUNCTION(boot_wait_rumble_check) {
    using namespace game;
    (void)ctx;
    const std::int16_t result = pak_result(rdram);
    if (result == 0 || result == -1) {
        go(rdram, address::boot_show_pak_problem);
    } else if (result == -4 || result == -11) {
        go(rdram, address::boot_show_pak_repair);
    }
}

// Offers to repair the pak.
GAME_FUNCTION(boot_show_pak_repair) {
    show_prompt(rdram, ctx, game::address::open_pak_error_prompt, game::address::boot_wait_pak_repair);
}

// Repairs, asks again after a second prompt, or goes on without the pak.
GAME_FUNCTION(boot_wait_pak_repair) {
    using namespace game;
    (void)ctx;
    switch (screen_result_s8_800E8835.get(rdram)) {
        case -9:
            go(rdram, address::boot_request_pak_repair);
            break;
        case 9:
            go(rdram, address::boot_wait_repair_close);
            break;
        case 10:
            go(rdram, address::boot_done_step);
            break;
        default:
            break;
    }
}

// Asks the controller thread to repair the pak's identity.
GAME_FUNCTION(boot_request_pak_repair) {
    game::screen_result_s8_800E8835.set(rdram, 0);
    post_pak_request(rdram, ctx, game::pak_repair_request);
    go(rdram, game::address::boot_wait_pak_repair_done);
}

// Checks the pak again once the repair has finished.
GAME_FUNCTION(boot_wait_pak_repair_done) {
    using namespace game;
    (void)ctx;
    if (pak_result(rdram) <= 0) {
        boot_phase_s16_800E8880.set(rdram, 2);
        go(rdram, address::boot_begin_pak_check);
    }
}

// Offers the repair again once the second prompt has closed.
GAME_FUNCTION(boot_wait_repair_close) {
    using namespace game;
    (void)ctx;
    if (take_result(rdram, -9)) {
        go(rdram, address::boot_show_pak_repair);
    }
}

// Tells the player that the pak was repaired.
GAME_FUNCTION(boot_show_pak_notice) {
    show_prompt(rdram, ctx, game::address::open_pak_notice, game::address::boot_wait_pak_notice);
}

// Looks for the game's file once the notice has closed.
GAME_FUNCTION(boot_wait_pak_notice) {
    (void)ctx;
    go_on_result(rdram, -9, game::address::boot_request_pak_file);
}

// Asks the controller thread for the game's file and the pak's free space.
GAME_FUNCTION(boot_request_pak_file) {
    post_pak_request(rdram, ctx, game::pak_find_file_request);
    go(rdram, game::address::boot_wait_pak_file);
}

// Without the game's file the pak must have room for one; anything else goes on.
GAME_FUNCTION(boot_wait_pak_file) {
    using namespace game;
    (void)ctx;
    const std::int16_t result = pak_result(rdram);
    if (result > 0) {
        return;
    }
    go(rdram, result == -5 ? address::boot_show_pak_space : address::boot_done_step);
}

// Warns when the pak has too many entries or too little room for the game's file.
GAME_FUNCTION(boot_show_pak_space) {
    using namespace game;
    screen_result_s8_800E8835.set(rdram, 0);
    const std::int32_t used_entries = load<std::int32_t>(rdram, pak_request_800E8888 + SaveRequest::notes_in_use);
    const std::int32_t free_bytes = load<std::int32_t>(rdram, pak_request_800E8888 + SaveRequest::free_bytes);
    if (used_entries > most_used_entries) {
        start_prompt(rdram, ctx, address::open_pak_note_warning);
    } else if (free_bytes >= note_bytes_needed) {
        go(rdram, address::boot_done_step);
        return;
    } else {
        start_prompt(rdram, ctx, address::open_pak_space_warning);
    }
    go(rdram, address::boot_wait_pak_space);
}

// Opens the note list screen to make room, or goes on.
GAME_FUNCTION(boot_wait_pak_space) {
    using namespace game;
    (void)ctx;
    const std::int8_t result = screen_result_s8_800E8835.get(rdram);
    if (result == 9) {
        go(rdram, address::boot_start_pak_probe_again);
    } else if (result == -9) {
        go(rdram, address::boot_done_step);
    }
}

// Opens the note list screen to free room on the pak.
GAME_FUNCTION(boot_start_pak_probe_again) { start_note_screen(rdram, ctx, game::address::boot_wait_pak_probe_again); }

// Goes on once the note list screen has closed.
GAME_FUNCTION(boot_wait_pak_probe_again) {
    (void)ctx;
    go_on_result(rdram, -9, game::address::boot_done_step);
}

// The boot checks are over: the attract sequence follows.
GAME_FUNCTION(boot_done_step) {
    (void)ctx;
    go(rdram, game::address::attract_setup_step);
}
