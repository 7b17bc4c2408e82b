#pragma once

// What the flow's steps share: handing over to the next step, starting and removing objects, the
// front-end and race loads, the sound stops, the race tear-down and the two mailboxes.

#include <cstdint>

#include "game/addresses.h"
#include "game/boot.h"
#include "game/call.h"
#include "game/flow.h"
#include "game/flow_chains.h"
#include "game/graphics.h"
#include "game/input.h"
#include "game/loader.h"
#include "game/objects.h"
#include "game/saves.h"
#include "game/scheduler.h"

namespace game::flow_chain {

inline GameObject flow_object(std::uint8_t* rdram) { return {rdram, flow_object_800E8810}; }

// The successor runs on the next frame.
inline void go(std::uint8_t* rdram, std::uint32_t next) { flow_object(rdram).set_callback(next); }

// The successor runs `frames` + 2 frames later, through `wait_step`.
inline void go_after(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::int32_t frames, std::uint32_t next) {
    call(rdram, ctx, address::set_object_step, address::wait_step, next);
    flow_object(rdram).set_wait(frames);
}

enum class Parent : std::uint32_t { none = 0, flow = 1 };

inline void start_object(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t step, std::uint32_t id,
                         Parent parent) {
    call(rdram, ctx, address::create_game_object, step, id, static_cast<std::uint32_t>(parent));
}

inline void remove(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t low, std::uint32_t high) {
    call(rdram, ctx, address::queue_object_kill_range, low, high);
}

// The screens go: the extra draw list is emptied and group 4 removed.
inline void remove_screens(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    call(rdram, ctx, address::clear_extra_draw_list);
    remove(rdram, ctx, 0x4000, 0x4FFF);
}

// True, with the result cleared, once the waited-for screen reports `code`.
inline bool take_result(std::uint8_t* rdram, std::int8_t code) {
    if (screen_result_s8_800E8835.get(rdram) != code) {
        return false;
    }
    screen_result_s8_800E8835.set(rdram, 0);
    return true;
}

inline void read_front_end_overlay(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    call(rdram, ctx, address::read_rom_data, front_end_overlay_rom, overlay_area_801A2520, front_end_overlay_size);
}

inline void read_race_block(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    call(rdram, ctx, address::read_rom_data, race_block_rom, overlay_area_801A2520, race_block_size);
}

inline void load_data_segment_into_pointer(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t segment) {
    load_pointer_u32_800E883C.set(rdram, call(rdram, ctx, address::load_data_segment, segment));
}

// Free segments and the class banks loaded (the switch byte not at its skip value).
inline void prepare_model_banks(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    call(rdram, ctx, address::reset_segment_table);
    load_variant_u8_800E8839.set(rdram, 0);
}

// The banks of the first `entrants` entrants and the fixed set-up of a race the flow starts
// itself (the attract and extra races): one asset set, an 18-section window, no sound effects.
inline void set_up_flow_race(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t entrants) {
    prepare_model_banks(rdram, ctx);
    load_pointer_u32_800E883C.set(
        rdram, call(rdram, ctx, address::load_model_banks, load_pointer_u32_800E883C.get(rdram), entrants));
    race_asset_set_u32_800E8840.set(rdram, 1);
    sections_behind_u16_80162668.set(rdram, 18);
    sections_ahead_u16_8016266A.set(rdram, 18);
    model_task_microcode_u16_80114538.set(rdram, 0);
    race_active_s16_800DB244.set(rdram, 1);
    sound_mute_u8_800E8837.set(rdram, 1);
}

// The sequence that opens a front-end phase.
inline void front_end_load(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t segment) {
    screen_result_s8_800E8835.set(rdram, 0);
    read_front_end_overlay(rdram, ctx);
    load_data_segment_into_pointer(rdram, ctx, segment);
    prepare_model_banks(rdram, ctx);
    load_pointer_u32_800E883C.set(
        rdram, call(rdram, ctx, address::load_all_model_banks, load_pointer_u32_800E883C.get(rdram)));
    model_task_microcode_u16_80114538.set(rdram, 0);
}

// Reads the current track's ROM data (tracks 2k and 2k + 1 share it); v0 of the read is the end.
inline std::uint32_t read_track_data(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    const auto d = static_cast<std::uint32_t>(track_number_s16_800E8868.get(rdram) - 1) & 0xFE;
    const std::uint32_t start = track_rom_range_u32_800665B4[d].get(rdram);
    const std::uint32_t end = track_rom_range_u32_800665B4[d + 1].get(rdram);
    return call(rdram, ctx, address::read_rom_data, start, track_data_address_u32_800665D4[d / 2].get(rdram),
                end - start);
}

// The race block, the track's blocks and its data; each end goes to `load_pointer`.
inline void load_track(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    read_race_block(rdram, ctx);
    const auto track_index = static_cast<std::uint32_t>(track_number_s16_800E8868.get(rdram) - 1);
    load_pointer_u32_800E883C.set(rdram, call(rdram, ctx, address::load_track_blocks, track_index));
    load_pointer_u32_800E883C.set(rdram, read_track_data(rdram, ctx));
}

inline void stop_music(std::uint8_t* rdram, vantor::RegisterContext* ctx) { call(rdram, ctx, address::stop_music); }

// Sound effects allowed again, music, both looping voices and every effect stopped.
inline void stop_sound(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    sound_mute_u8_800E8837.set(rdram, 0);
    call(rdram, ctx, address::stop_music);
    call(rdram, ctx, address::stop_engine_voices);
    call(rdram, ctx, address::stop_all_sound_effects);
}

// The race's objects go while everything but the system group is held still.
inline void tear_down_race(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    pause_state_u8_800DB24D.set(rdram, 0);
    paused_groups_u16_800E87E2.set(rdram, 0x0FFF);
    call(rdram, ctx, address::clear_extra_draw_list);
    call(rdram, ctx, address::set_current_track, 0);
    remove(rdram, ctx, 0x1000, 0x1FFF);
}

inline void post_request(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t record) {
    call(rdram, ctx, address::os_send_message, save_request_queue_800F1330, record, 1u);
}

// Pak requests carry player 0, except the file search, which keeps the player it had.
inline void post_pak_request(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::int16_t code) {
    const SaveRequest request{rdram, pak_request_800E8888};
    if (code == pak_find_file_request) {
        request.set_descriptor(pak_file_identity_800E88B0);
    } else {
        request.set_player(0);
    }
    request.set_code(code);
    post_request(rdram, ctx, pak_request_800E8888);
}

inline std::int16_t pak_result(const std::uint8_t* rdram) { return load<std::int16_t>(rdram, pak_request_800E8888); }

inline void post_save_request(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::int16_t code) {
    save_request_s16_800E892C.set(rdram, code);
    post_request(rdram, ctx, save_request_s16_800E892C.address);
}

inline bool save_request_done(const std::uint8_t* rdram) { return save_request_s16_800E892C.get(rdram) == 0; }

// r of the random picks: the flow object's flag word plus the shared generator's next value.
inline std::uint32_t draw_random(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    return random_salt_u32_800E8830.get(rdram) + call(rdram, ctx, address::next_random);
}

}  // namespace game::flow_chain
