// The controller-pak load screen, in address order: a usable series slot and a yes restore the
// series in progress, the participants' points totals are worked out again from the places of
// the races already run, and the visit ends with the loaded answer.

#include <array>

#include "game/flow_chains.h"
#include "game/loader.h"
#include "pak_screens.h"

namespace {

using namespace game;
using namespace game::front_end;

constexpr std::array<std::int16_t, 2> load_menu_items = {PakController::load_item, PakController::exit_item};
// The points for finishing place 0..7.
constexpr GlobalArray<std::uint16_t> loaded_points_by_place_u16_801C145C{0x801C145C, 8};

constexpr Member load_screen_objects[] = {
    {address::init_pak_second_item_panel, 0x6003}, {address::init_pak_exit_item_panel, 0x6004},
    {address::init_pak_slot_row_0, 0x6011},        {address::init_pak_slot_row_1, 0x6012},
    {address::init_pak_slot_row_2, 0x6013},        {address::init_pak_slot_row_3, 0x6014},
};

// The series points of the races run before the next one.
void recount_series_points(std::uint8_t* rdram) {
    const std::int32_t races_run = event_number_s16_800E886A.get(rdram) - 1;
    for (std::uint32_t p = 0; p < series_points_u16_8015FD08.count; ++p) {
        std::uint16_t total = 0;
        for (std::int32_t r = 0; r < races_run; ++r) {
            const std::uint8_t place =
                load<std::uint8_t>(rdram, series_places_8015FCC8 + 8 * p + static_cast<std::uint32_t>(r));
            total = static_cast<std::uint16_t>(total + loaded_points_by_place_u16_801C145C[place].get(rdram));
        }
        series_points_u16_8015FD08[p].set(rdram, total);
    }
}

}  // namespace

// The load screen: its objects, the menu on its first item, no slot chosen; it fades in.
GAME_FUNCTION(start_pak_load_screen) {
    start_pak_screen(rdram, ctx, PakController::load_screen, load_screen_objects, address::pak_load_wait_fade);
}

// Input waits for the fade-in.
GAME_FUNCTION(pak_load_wait_fade) {
    (void)ctx;
    wait_fade_then(rdram, address::run_pak_load_menu);
}

// The load and exit items.
GAME_FUNCTION(run_pak_load_menu) {
    run_pak_menu(
        rdram, ctx, load_menu_items,
        {address::run_pak_load_slot_cursor, address::run_pak_load_slot_cursor, address::leave_pak_load_screen});
}

// Only a usable slot opens the question.
GAME_FUNCTION(run_pak_load_slot_cursor) {
    run_pak_record_cursor(rdram, ctx, true, address::confirm_pak_load_slot, address::run_pak_load_menu);
}

// Load this series? Yes restores it with its points totals.
GAME_FUNCTION(confirm_pak_load_slot) {
    const PakController controller = pak_controller(rdram);
    const std::int32_t answer = ask_yes_no(rdram, ctx, controller, load_question_entry);
    if (answer == 0) {
        controller.set_callback(address::run_pak_load_slot_cursor);
        return;
    }
    if (answer != 1) {
        return;
    }
    const PakSeriesSlot slot = pak_slot(rdram, controller.record_cursor().get());
    player_model_u16_800E8850[0].set(rdram, slot.car().get());
    event_number_s16_800E886A.set(rdram, static_cast<std::int16_t>(slot.next_race().get()));
    game_sub_mode_s16_800E884E.set(rdram, static_cast<std::int16_t>(slot.kind().get()));
    variant_marker_u16_800E886E.set(rdram, slot.variant().get());
    call(rdram, ctx, address::unpack_pak_slot_data, slot.data(), 0u);
    recount_series_points(rdram);
    controller.set_callback(address::leave_pak_load_screen_loaded);
}

// Loaded: the screen fades out.
GAME_FUNCTION(leave_pak_load_screen_loaded) { fade_out_then(rdram, ctx, address::finish_pak_load_screen_loaded); }

// Once covered, the visit ends with the loaded answer.
GAME_FUNCTION(finish_pak_load_screen_loaded) { finish_pak_visit(rdram, ctx, true); }

// The exit item: the screen fades out.
GAME_FUNCTION(leave_pak_load_screen) { fade_out_then(rdram, ctx, address::finish_pak_load_screen); }

// Once covered, the visit ends with the cancel answer.
GAME_FUNCTION(finish_pak_load_screen) { finish_pak_visit(rdram, ctx, false); }
