#pragma once

// What the controller-pak screens share: their controller object with its request record, the
// request's posting, the message hand-over, the screens' ids and items, and the common exit.

#include <array>
#include <cstdint>
#include <span>

#include "front_end.h"
#include "game/flow.h"
#include "game/input.h"
#include "game/saves.h"

namespace game::front_end {

// The request record in the controller's step state. The controller thread keeps the positive
// code there until it has answered, so the screen writes no field while the code is positive.
class PakRequest : public SaveRequest {
public:
    using SaveRequest::SaveRequest;
    static constexpr std::int16_t find = 13;
    static constexpr std::int16_t create = 14;
    static constexpr std::int16_t read = 15;
    static constexpr std::int16_t write = 16;
    static constexpr std::int16_t probe = 18;

    bool pending() const { return code() > 0; }
    std::int32_t free_bytes_left() const { return get<std::int32_t>(SaveRequest::free_bytes); }
    std::int32_t notes_used() const { return get<std::int32_t>(SaveRequest::notes_in_use); }
    void set_transfer(std::uint32_t buffer, std::int32_t offset, std::int32_t count) const {
        set<std::uint32_t>(0x1C, buffer);
        set<std::int32_t>(0x14, offset);
        set<std::int32_t>(0x18, count);
    }
};

// The controller object of a pak visit: the request, the player whose pak is used, the menu
// cursor and its item, the record cursor, the screen kind (or message code) the panels read, the
// yes/no choice, the car on show, and the word through which the name entry hands a name over.
class PakController : public GameObject {
public:
    using GameObject::GameObject;

    static constexpr std::int16_t save_item = 8;
    static constexpr std::int16_t load_item = 9;
    static constexpr std::int16_t exit_item = 10;
    static constexpr std::int16_t no_record = -1;
    static constexpr std::int16_t save_screen = 0;
    static constexpr std::int16_t load_screen = 1;
    static constexpr std::int16_t settings_screen = 2;
    static constexpr std::int32_t no_name = -1;

    PakRequest request() const { return record<PakRequest>(0x120); }
    Field<std::int16_t> player() const { return field<std::int16_t>(0x122); }
    Field<std::uint16_t> shown_car() const { return field<std::uint16_t>(0x74); }
    Field<std::int16_t> menu_cursor() const { return field<std::int16_t>(0x146); }
    Field<std::int16_t> item() const { return field<std::int16_t>(0x148); }
    Field<std::int16_t> record_cursor() const { return field<std::int16_t>(0x14A); }
    Field<std::int16_t> screen_kind() const { return field<std::int16_t>(0x14C); }
    Field<std::int16_t> choice() const { return field<std::int16_t>(0x14E); }
    std::uint32_t pad() const { return static_cast<std::uint32_t>(player().get()); }
};

inline PakController pak_controller(std::uint8_t* rdram) { return self<PakController>(rdram); }

// Stores the code and posts the record to the controller thread (blocking only while its queue is
// full); `next` waits for the answer.
inline void send_pak_request(std::uint8_t* rdram, vantor::RegisterContext* ctx, const PakController& controller,
                             std::int16_t code, std::uint32_t next) {
    controller.request().set_code(code);
    call(rdram, ctx, address::os_send_message, save_request_queue_800F1330, controller.request().address(), 1u);
    controller.set_callback(next);
}

// Once the controller thread has answered the controller's request: `done` with true on success.
template <typename Done>
void on_pak_answer(std::uint8_t* rdram, Done done) {
    const PakRequest request = pak_controller(rdram).request();
    if (!request.pending()) {
        done(request.code() == 0);
    }
}

// The ids of the pak screens: the whole visit, and the screen objects beside the controller.
inline constexpr std::uint32_t pak_ids_low = 0x6000;
inline constexpr std::uint32_t pak_screen_ids_low = 0x6001;
inline constexpr std::uint32_t pak_ids_high = 0x6FFF;
inline constexpr std::uint32_t name_entry_ids_low = 0x5000;
inline constexpr std::uint32_t name_entry_ids_high = 0x5FFF;

inline void kill_ids(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t low, std::uint32_t high) {
    call(rdram, ctx, address::queue_object_kill_range, low, high);
}

// The fades of a save's result: twice as fast as the menus'.
inline void fast_fade_in(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    call(rdram, ctx, address::start_fade_in, 255u, 255u, 255u, 32u);
}
inline void fast_fade_out(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    call(rdram, ctx, address::start_fade_out, 255u, 255u, 255u, 32u);
}

// The screen fades out; `next` waits for it to cover the screen.
inline void fade_out_then(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t next) {
    fade_out(rdram, ctx);
    pak_controller(rdram).set_callback(next);
}

// Once the screen is covered the visit ends: the calling menu reads the request as the answer
// (`loaded`) or its negative (cancel), and every pak object goes, the controller last.
inline void finish_pak_visit(std::uint8_t* rdram, vantor::RegisterContext* ctx, bool loaded) {
    if (!fade_is(rdram, fade_covered)) {
        return;
    }
    const MenuState menus = menu_state(rdram);
    const std::int16_t request = menus.value(MenuState::called_screen_request);
    menus.set_value(MenuState::called_screen_answer, static_cast<std::int16_t>(loaded ? request : -request));
    kill_ids(rdram, ctx, pak_ids_low, pak_ids_high);
    pak_controller(rdram).set_callback(address::kill_current_object);
}

// The shared objects of every pak screen (frame, item sprite, title) without a parent, then the
// screen's own as the controller's children.
void create_pak_screen_objects(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::span<const Member> children);

// A pak screen's start: the screen kind its panels read, its objects, the menu on its first item
// and no record chosen; it fades in, and `wait` waits for the fade.
void start_pak_screen(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::int16_t kind,
                      std::span<const Member> children, std::uint32_t wait);

// Input waits for the fade-in; then `next`.
inline void wait_fade_then(std::uint8_t* rdram, std::uint32_t next) {
    if (fade_is(rdram, fade_idle)) {
        pak_controller(rdram).set_callback(next);
    }
}

// The slot or record `index` of the note image.
inline PakSeriesSlot pak_slot(std::uint8_t* rdram, std::int32_t index) {
    return {rdram, pak_note_image_801CB120 + PakSeriesSlot::size * static_cast<std::uint32_t>(index)};
}
inline PakSettingsRecord pak_setup(std::uint8_t* rdram, std::int32_t index) {
    return {rdram, pak_settings_records_801CB320 + PakSettingsRecord::size * static_cast<std::uint32_t>(index)};
}
inline bool pak_record_usable(const std::uint8_t* rdram, std::int32_t index) {
    return pak_record_flags_u8_801CB428[static_cast<std::uint32_t>(index)].get(rdram) == 0;
}

// The six header halfwords that a slot's checksum adds to its packed bytes (the name is two).
inline constexpr std::array<std::uint32_t, 6> slot_header_halfwords = {0x00, 0x02, 0x04, 0x06, 0x0A, 0x0C};
inline std::uint16_t slot_header_sum(const PakSeriesSlot& slot) {
    std::uint16_t sum = 0;
    for (const std::uint32_t offset : slot_header_halfwords) {
        sum = static_cast<std::uint16_t>(sum + load<std::uint16_t>(slot.rdram(), slot.address() + offset));
    }
    return sum;
}

// The menu of a pak screen over `items` (the exit item last) with the player's pad: A on the exit
// item or B on it leaves, A on another opens its record cursor, B on another jumps to the exit
// item. The answer of the confirm input (0 when no button).
struct PakMenuSteps {
    std::uint32_t save_cursor;
    std::uint32_t load_cursor;
    std::uint32_t leave;
};
std::int32_t run_pak_menu(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::span<const std::int16_t> items,
                          const PakMenuSteps& steps);

// The record cursor over the four records: A opens the question (on a usable record only when
// `usable_only`), B goes back to the menu.
void run_pak_record_cursor(std::uint8_t* rdram, vantor::RegisterContext* ctx, bool usable_only, std::uint32_t confirm,
                           std::uint32_t menu);

// The question of a pak screen (a localised entry) and the yes/no answer under it.
inline constexpr std::uint32_t save_question_entry = 11;
inline constexpr std::uint32_t load_question_entry = 12;
inline std::int32_t ask_yes_no(std::uint8_t* rdram, vantor::RegisterContext* ctx, const PakController& controller,
                               std::uint32_t question) {
    queue_localised_text(rdram, ctx, question, 7, 3);
    return static_cast<std::int32_t>(
        call(rdram, ctx, address::run_pak_yes_no_choice, controller.pad(), controller.choice().address()));
}

// A failed create or write: one language text (a table of three text addresses) fades in until A
// or B, then the flow's scan again; the mode menu will ask to save again before it is left.
void start_pak_failure_text(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t step);
void run_pak_failure_text(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t texts, std::uint32_t rescan);

}  // namespace game::front_end
