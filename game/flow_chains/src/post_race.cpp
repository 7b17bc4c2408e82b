// After every race: the post-race front end, the record screens and the records' save, the mode's
// post-race screens and the way on (race again, next event, the mode's set-up); after the last
// event of mode 1 the completion screens, the extra race and the final screen; the full reset.

#include "flow_chain.h"
#include "game/flow_chains.h"

using namespace game::flow_chain;

namespace {

constexpr std::int16_t last_event = 6;
constexpr std::int16_t save_header_marker = 0x1234;
constexpr std::int32_t record_screens_open = -1;

// The race-again forms of modes 2, 4 and 5.
constexpr std::int16_t race_again_mode(std::int16_t mode) {
    return mode == 2 ? 8 : mode == 4 ? 9 : mode == 5 ? 10 : mode;
}
constexpr std::int16_t plain_mode(std::int16_t mode) { return mode == 8 ? 2 : mode == 9 ? 4 : mode == 10 ? 5 : mode; }

// Record texts by record bit: buffer offset and format.
struct RecordText {
    std::uint16_t bit;
    std::uint32_t offset;
    std::uint32_t format;
};
constexpr RecordText always_printed[] = {
    {0x004, 0x00, game::record_formats_800AA3C0 + 0x0},
    {0x100, 0x08, game::record_formats_800AA3C0 + 0x4},
    {0x400, 0x10, game::record_formats_800AA3C0 + 0x8},
};
constexpr RecordText first_printed[] = {
    {0x008, 0x30, game::record_formats_800AA3C0 + 0xC},
    {0x200, 0x38, game::record_formats_800AA3C0 + 0x10},
    {0x800, 0x40, game::record_formats_800AA3C0 + 0x14},
};

// The front end with the mode's screens' data, the cars as raced and no race loaded.
void load_front_end_screens(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t segment) {
    game::screen_result_s8_800E8835.set(rdram, 0);
    read_front_end_overlay(rdram, ctx);
    load_data_segment_into_pointer(rdram, ctx, segment);
    game::race_active_s16_800DB244.set(rdram, 0);
}

void start_flow_screen(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t screen, std::uint32_t next) {
    game::fade_state_s16_8015FC0C.set(rdram, 0);
    start_object(rdram, ctx, screen, game::screen_object_id, Parent::flow);
    go(rdram, next);
}

}  // namespace

// Loads the front end for the post-race screens.
GAME_FUNCTION(post_race_load_step) {
    using namespace game;
    screen_result_s8_800E8835.set(rdram, 0);
    read_front_end_overlay(rdram, ctx);
    load_data_segment_into_pointer(rdram, ctx, 0);
    load_data_segment_into_pointer(rdram, ctx, 6);
    prepare_model_banks(rdram, ctx);
    load_pointer_u32_800E883C.set(rdram,
                                  call(rdram, ctx, address::load_race_banks, load_pointer_u32_800E883C.get(rdram)));
    model_task_microcode_u16_80114538.set(rdram, 0);
    race_active_s16_800DB244.set(rdram, 0);
    go_after(rdram, ctx, 4, address::post_race_records_step);
}

// New records of modes 2 and 3 are shown first.
GAME_FUNCTION(post_race_records_step) {
    using namespace game;
    const std::int16_t mode = game_mode_s16_800E884C.get(rdram);
    if ((mode != 2 && mode != 3) || record_flags_u16_8015FD1C.get(rdram) == 0) {
        go(rdram, address::post_race_mode_screen_step);
        return;
    }
    flow_object(rdram).set_wait(record_screens_open);
    start_object(rdram, ctx, address::start_name_entry_screen, screen_object_id, Parent::flow);
    start_object(rdram, ctx, address::init_shared_background, 0x4001, Parent::none);
    start_object(rdram, ctx, address::start_new_record_notice, 0x4100, Parent::none);
    go(rdram, address::post_race_record_texts_step);
}

// Once the record screens are done: writes the record texts and saves the records.
GAME_FUNCTION(post_race_record_texts_step) {
    using namespace game;
    if (flow_object(rdram).wait() == record_screens_open) {
        return;
    }
    const std::uint32_t texts = record_text_buffer_u32_80162D80.get(rdram);
    const std::uint32_t argument = flow_object_800E8810 + 0x1C;
    for (const RecordText& text : always_printed) {
        if (record_flags_u16_8015FD1C.get(rdram) & text.bit) {
            call(rdram, ctx, address::game_sprintf, texts + text.offset, text.format, argument);
        }
    }
    for (const RecordText& text : first_printed) {
        if (record_flags_u16_8015FD1C.get(rdram) & text.bit) {
            call(rdram, ctx, address::game_sprintf, texts + text.offset, text.format, argument);
            break;
        }
    }
    post_save_request(rdram, ctx, save_records_request);
    call(rdram, ctx, address::clear_extra_draw_list);
    remove(rdram, ctx, 0x4000, 0x5FFF);
    go(rdram, address::post_race_wait_save_step);
}

// The mode's screens follow once the records are saved.
GAME_FUNCTION(post_race_wait_save_step) {
    (void)ctx;
    if (save_request_done(rdram)) {
        go(rdram, game::address::post_race_mode_screen_step);
    }
}

// Starts the mode's post-race screens (for the plain form of a race-again mode).
GAME_FUNCTION(post_race_mode_screen_step) {
    using namespace game;
    game_mode_s16_800E884C.set(rdram, plain_mode(game_mode_s16_800E884C.get(rdram)));
    screen_subresult_s8_800E8836.set(rdram, 0);
    start_object(rdram, ctx, address::dispatch_mode_screen, screen_object_id, Parent::none);
    screen_result_s8_800E8835.set(rdram, 0);
    go(rdram, address::post_race_wait_mode_screen);
}

// Races again, counts a series event (the last one completes the series), or returns to the
// mode's set-up.
GAME_FUNCTION(post_race_wait_mode_screen) {
    using namespace game;
    if (screen_result_s8_800E8835.get(rdram) != -6) {
        return;
    }
    if (screen_subresult_s8_800E8836.get(rdram) == -3) {
        game_mode_s16_800E884C.set(rdram, race_again_mode(game_mode_s16_800E884C.get(rdram)));
        remove_screens(rdram, ctx);
        go_after(rdram, ctx, 8, address::race_load_step);
        return;
    }
    call(rdram, ctx, address::clear_extra_draw_list);
    call(rdram, ctx, address::set_current_track, 0);
    remove(rdram, ctx, 0x4000, 0x5FFF);
    if (game_mode_s16_800E884C.get(rdram) == 1 && game_sub_mode_s16_800E884E.get(rdram) == 3) {
        game_sub_mode_s16_800E884E.set(rdram, 0);
        const auto event = static_cast<std::int16_t>(event_number_s16_800E886A.get(rdram) + 1);
        event_number_s16_800E886A.set(rdram, event);
        // Below the last event the next pass, now in sub-mode 0, goes to the mode's set-up.
        if (event > last_event) {
            go_after(rdram, ctx, 8, address::events_complete_step);
        }
        return;
    }
    go_after(rdram, ctx, 8, address::mode_setup_step);
}

// The series is complete: its outcome decides between the completion screens and the final one.
GAME_FUNCTION(events_complete_step) {
    using namespace game;
    (void)ctx;
    fade_state_s16_8015FC0C.set(rdram, 0);
    const std::int16_t outcome = series_outcome_source_s16_8015FC68.get(rdram);
    if (outcome > 2) {
        go(rdram, address::final_load_step);
        return;
    }
    series_outcome_s16_800E8874.set(rdram, outcome);
    go(rdram, completion_marker_s16_800E8870.get(rdram) == save_header_marker ? address::events_complete_load_step
                                                                              : address::events_complete_save_step);
}

// Writes the save header that marks the series as completed.
GAME_FUNCTION(events_complete_save_step) {
    using namespace game;
    variant_marker_u16_800E886E.set(rdram, 255);
    post_save_request(rdram, ctx, write_save_header_request);
    go(rdram, address::events_complete_wait_save);
}

// Goes on once the header is written.
GAME_FUNCTION(events_complete_wait_save) {
    (void)ctx;
    if (save_request_done(rdram)) {
        go(rdram, game::address::events_complete_load_step);
    }
}

// Loads the front end for the completion screen.
GAME_FUNCTION(events_complete_load_step) {
    load_front_end_screens(rdram, ctx, 3);
    go(rdram, game::address::events_complete_screen_step);
}

// Starts the completion screen.
GAME_FUNCTION(events_complete_screen_step) {
    start_flow_screen(rdram, ctx, game::address::scene_banner_start_step, game::address::events_complete_wait_screen);
}

// After the completion screen, the best outcome earns the extra race.
GAME_FUNCTION(events_complete_wait_screen) {
    using namespace game;
    if (screen_result_s8_800E8835.get(rdram) != -8) {
        return;
    }
    remove(rdram, ctx, 0x4000, 0x4FFF);
    go(rdram,
       series_outcome_source_s16_8015FC68.get(rdram) != 0 ? address::final_load_step : address::extra_race_setup_step);
}

// Loads the extra race (track 6 or 2, one car, no sound effects).
GAME_FUNCTION(extra_race_setup_step) {
    using namespace game;
    screen_result_s8_800E8835.set(rdram, 0);
    game_mode_s16_800E884C.set(rdram, 3);
    track_number_s16_800E8868.set(rdram, extra_race_choice_s16_800E8872.get(rdram) != 0 ? 6 : 2);
    load_data_segment_into_pointer(rdram, ctx, 5);
    load_track(rdram, ctx);
    set_up_flow_race(rdram, ctx, 1);
    go_after(rdram, ctx, 16, address::extra_race_start_step);
}

// Starts the extra race.
GAME_FUNCTION(extra_race_start_step) {
    start_object(rdram, ctx, game::extra_race_object_80010614, game::screen_object_id, Parent::flow);
    go(rdram, game::address::extra_race_wait_step);
}

// The extra race is over: its scene goes before the final screen.
GAME_FUNCTION(extra_race_wait_step) {
    using namespace game;
    if (screen_result_s8_800E8835.get(rdram) != -8) {
        return;
    }
    stop_music(rdram, ctx);
    call(rdram, ctx, address::init_resource_cache);
    call(rdram, ctx, address::clear_extra_draw_list);
    call(rdram, ctx, address::set_current_track, 0);
    remove(rdram, ctx, 0x4000, 0x4FFF);
    go(rdram, address::final_load_step);
}

// Loads the front end for the final screen.
GAME_FUNCTION(final_load_step) {
    load_front_end_screens(rdram, ctx, 3);
    go(rdram, game::address::final_screen_step);
}

// Starts the final screen.
GAME_FUNCTION(final_screen_step) {
    start_flow_screen(rdram, ctx, game::address::start_credits_roll, game::address::final_wait_step);
}

// Removes the final screen once it is done.
GAME_FUNCTION(final_wait_step) {
    if (game::screen_result_s8_800E8835.get(rdram) == -8) {
        remove_screens(rdram, ctx);
        go(rdram, game::address::final_clear_step);
    }
}

// Clears what is left of the screens before the reset.
GAME_FUNCTION(final_clear_step) {
    remove_screens(rdram, ctx);
    go_after(rdram, ctx, 4, game::address::flow_full_reset_step);
}

// Removes every object but the list's ends and starts over.
GAME_FUNCTION(flow_full_reset_step) {
    using namespace game;
    stop_music(rdram, ctx);
    call(rdram, ctx, address::init_resource_cache);
    screen_result_s8_800E8835.set(rdram, 0);
    call(rdram, ctx, address::clear_extra_draw_list);
    remove(rdram, ctx, 1, 0xFFFE);
    go_after(rdram, ctx, 4, address::flow_full_reset_wait);
}

// The flow resets once the objects are gone.
GAME_FUNCTION(flow_full_reset_wait) {
    game::call(rdram, ctx, game::address::set_current_track, 0);
    go_after(rdram, ctx, 4, game::address::flow_reset_step);
}
