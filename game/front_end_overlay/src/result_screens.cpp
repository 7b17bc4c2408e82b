// The screens after a race, in address order: the dispatch that turns the flow's object into the
// game mode's result screen, the result screens of game modes 2 and 8 and of game mode 3 with the
// two-choice prompt (race again or not) that they share with the screen of game modes 4, 5, 9
// and 10, the event sprites and record entry rows they show, the car previews, and the outcome
// objects of the two-player screen. Every screen ends with -6 once its fade-out covers it.

#include <array>

#include "front_end.h"
#include "game/flow_chains.h"
#include "game/input.h"
#include "game/race.h"

namespace {

using namespace game;
using namespace game::front_end;

// The result screen's object: the player number its rows read, its car, and the wait word that
// the music fade object lowers the volume by.
class ResultScreen : public ScreenSprite {
public:
    using ScreenSprite::ScreenSprite;
    Field<std::uint16_t> player() const { return field<std::uint16_t>(0x22); }
    Field<std::int16_t> rows_state() const { return field<std::int16_t>(0x120); }
};

// The prompt's two answers in the flow's choice byte: race again, or go on.
constexpr std::int8_t race_again = -3;
constexpr std::int8_t go_on = 0;
constexpr std::int32_t prompt_confirmed = 1;

constexpr std::uint32_t result_music = 4;
constexpr std::uint16_t a_or_b = pad_a | pad_b;

void start_result_music(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    call(rdram, ctx, address::load_music, result_music);
    call(rdram, ctx, address::start_music, 1u);
}

bool a_or_b_pressed(const std::uint8_t* rdram, std::uint32_t pad) {
    return (pad_pressed_u16_800F1410[pad].get(rdram) & a_or_b) != 0;
}

// The choice made: the music fades by 16 a frame while the screen fades out to `finish`.
void leave_result_screen(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t finish) {
    const auto screen_object = self<GameObject>(rdram);
    fade_out_music(rdram, ctx, screen_object);
    fade_out(rdram, ctx);
    screen_object.set_callback(finish);
}

// The prompt is offered while the flow's word is above 0: the race can be run again.
bool offer_prompt(const std::uint8_t* rdram) { return replay_frames_left_s32_800E8848.get(rdram) > 0; }

// A result screen's opening: its car, the player its rows read and where they stand.
ResultScreen open_result_screen(std::uint8_t* rdram, double x) {
    const auto screen_object = self<ResultScreen>(rdram);
    screen_object.model_set().set(static_cast<std::int16_t>(player_model_u16_800E8850[0].get(rdram)));
    screen_object.player().set(1);
    screen_object.set_x(x);
    screen_object.set_y(84.0);
    return screen_object;
}

constexpr Member result_frame_mode3[] = {
    {address::init_shared_background, 0x4800},
    {address::init_main_item_sprite, 0x4801},
    {address::init_title_banner_mode3, 0x4802},
};
// Each record category with a new record gets its time row.
struct FlaggedMember {
    std::uint16_t flag;
    Member member;
};
constexpr FlaggedMember record_time_rows[] = {
    {0x0004, {address::init_record_time_row_first, 0x4401}},
    {0x0100, {address::init_record_time_row_second, 0x4402}},
    {0x0400, {address::init_record_time_row_third, 0x4403}},
};
constexpr Member result_rest_mode3[] = {
    {address::init_record_entry_row_a, 0x4411},
    {address::init_event_label_sprite, 0x4420},
    {address::init_event_picture_sprite, 0x4421},
    {address::init_car_preview, 0x4740},
};
constexpr Member result_members_modes_2_8[] = {
    {address::init_shared_background, 0x4800},
    {address::init_main_item_sprite, 0x4801},
    {address::init_title_banner_modes_2_8, 0x4802},
    {address::init_result_text_row_first, 0x4401},
    {address::init_result_text_row_second, 0x4402},
    {address::init_result_text_row_third, 0x4403},
    {address::init_result_text_row_fourth, 0x4404},
    {address::init_record_entry_row_a, 0x4411},
    {address::init_record_entry_row_b, 0x4411},
    {address::init_event_label_sprite, 0x4420},
    {address::init_event_picture_sprite, 0x4420},
};
constexpr Member result_members_modes_4_5_9_10[] = {
    {address::init_shared_background, 0x4800},
    {address::init_main_item_sprite, 0x4801},
    {address::init_title_banner_modes_4_5_9_10, 0x4802},
    {address::start_mode_title, 0x4803},
    {address::init_event_picture_sprite_alt, 0x4420},
};
constexpr std::uint32_t outcome_object_id = 0x4010;

// The light of the mode 3 screen's car preview.
constexpr std::uint32_t preview_light_set_801C1580 = 0x801C1580;

// The screen's first step by game mode (and mode 1's sub-mode). What has no screen here ends at
// once: a screen that never answers would leave the flow waiting for good.
std::uint32_t first_mode_screen_step(const std::uint8_t* rdram) {
    switch (game_mode_s16_800E884C.get(rdram)) {
        case 1:
            switch (game_sub_mode_s16_800E884E.get(rdram)) {
                case 1:
                    return address::start_series_race_result_screen;
                case 3:
                    return address::start_series_standings_screen;
                default:
                    return address::finish_mode_screen_immediately;
            }
        case 2:
        case 8:
            return address::start_result_screen_modes_2_8;
        case 3:
            return address::start_result_screen_mode3;
        case 4:
        case 5:
        case 9:
        case 10:
            return address::start_result_screen_modes_4_5_9_10;
        default:
            return address::finish_mode_screen_immediately;
    }
}

// A car preview turns where it stands, at the origin.
void place_at_origin(const GameObject& host) {
    const WorldPoint position = host.position();
    position.x().set(0.0);
    position.y().set(0.0);
    position.z().set(0.0);
}

// The car previews' cameras: the mode 3 screen's single car, and the two-player screen's.
constexpr PreviewCamera single_car_camera{{0.0, 128.0, -384.0}, {0.0, 96.0, 0.0}};
constexpr PreviewCamera outcome_camera{{64.0, 96.0, 320.0}, {64.0, 64.0, 0.0}};
constexpr std::uint16_t outcome_views = 3;
constexpr double preview_turn = 0.5;

// The event sprites: descriptor, the animation table by event, and whether they lie one layer
// below their descriptor's (the pictures, behind the label).
struct EventSprite {
    std::uint32_t descriptor;
    std::uint32_t animations;
    bool below = false;
};
constexpr std::uint32_t event_pictures_801C0E9A = 0x801C0E9A;
// With the saved data's marker the pictures come from the table eight entries on.
constexpr std::uint32_t event_pictures_marked_801C0EAA = 0x801C0EAA;
constexpr std::uint16_t pictures_marker = 0x1234;
constexpr EventSprite event_label{0x801C1880, 0x801C0A32};
constexpr EventSprite event_picture{0x801C1894, event_pictures_801C0E9A, true};
constexpr EventSprite event_picture_alt{0x801C18A8, event_pictures_801C0E9A, true};

void init_event_sprite(std::uint8_t* rdram, vantor::RegisterContext* ctx, EventSprite spec) {
    if (spec.animations == event_pictures_801C0E9A && variant_marker_u16_800E886E.get(rdram) == pictures_marker) {
        spec.animations = event_pictures_marked_801C0EAA;
    }
    const auto event = static_cast<std::uint32_t>(track_number_s16_800E8868.get(rdram));
    const ScreenSprite sprite = start_sprite(rdram, ctx, spec.descriptor,
                                             load<std::uint16_t>(rdram, spec.animations + 2 * event),
                                             address::event_sprite_step);
    if (spec.below) {
        sprite.set_layer(static_cast<std::uint16_t>(sprite.layer() - 1));
    }
}

// A record entry row: the entry's time text and its icon (none: -1 in the sprite set).
class RecordEntryRow : public ScreenSprite {
public:
    using ScreenSprite::ScreenSprite;
    static constexpr std::int16_t no_icon = -1;
    std::uint32_t time_text() const { return address() + 0x120; }
};

// The icon animations by icon code (its low four bits, counted from 1).
constexpr std::uint32_t icon_animations_801C07EC = 0x801C07EC;

// The records block's entry `index`.
RecordEntry record_entry(std::uint8_t* rdram, std::uint32_t index) {
    return {rdram, record_text_buffer_u32_80162D80.get(rdram) + RecordEntry::size * index};
}

// How a record entry row draws: its label, a language's string beside it (before or after the
// time), the time text's place.
struct EntryRowLook {
    std::uint32_t label;
    std::uint32_t label_font;
    std::uint32_t label_palette;
    std::array<std::uint32_t, 3> strings{};  // none: 0
    std::array<std::int32_t, 3> string_x{};
    std::int32_t string_y = 0;
    bool string_after_time = false;
    std::int32_t time_x;
    std::int32_t time_y;
};
constexpr EntryRowLook entry_row_a{82, 6, 6, {0x801CB038, 0x801CB03C, 0x801CB040}, {32, 32, 28}, 167, false, 56, 160};
constexpr EntryRowLook entry_row_b{.label = 83, .label_font = 0, .label_palette = 0, .time_x = 56, .time_y = 180};
constexpr EntryRowLook entry_row_c{80, 7, 9, {0x801CB02C, 0x801CB030, 0x801CB034}, {164, 164, 164}, 99, true, 184, 92};
constexpr EntryRowLook entry_row_d{.label = 81, .label_font = 0, .label_palette = 0, .time_x = 184, .time_y = 114};

void draw_entry_row(std::uint8_t* rdram, vantor::RegisterContext* ctx, const EntryRowLook& look) {
    const auto row = self<RecordEntryRow>(rdram);
    queue_localised_text(rdram, ctx, look.label, look.label_font, look.label_palette);
    const std::uint16_t language = language_u16_80093790.get(rdram);
    const bool with_string = look.strings[0] != 0 && language <= 2;
    const auto queue_string = [&] {
        queue_copied_text(rdram, ctx, look.strings[language], look.string_x[language], look.string_y, 0, 0);
    };
    if (with_string && !look.string_after_time) {
        queue_string();
    }
    queue_copied_text(rdram, ctx, row.time_text(), look.time_x, look.time_y, 7, 3);
    if (with_string && look.string_after_time) {
        queue_string();
    }
    if (row.model_set().get() != RecordEntryRow::no_icon) {
        animate_and_draw(rdram, ctx);
    }
}

void init_entry_row(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t entry, std::uint32_t descriptor,
                    std::uint32_t drawer) {
    call(rdram, ctx, init_record_entry_row, record_entry(rdram, entry).time_word().address(), descriptor);
    self<GameObject>(rdram).set_callback(drawer);
}

// An outcome object of the two-player screen: the winner (1 or 2), its title text and where it
// stands, and its frame counter.
class OutcomeObject : public PreviewCarModel {
public:
    using PreviewCarModel::PreviewCarModel;
    Field<std::int16_t> outcome() const { return field<std::int16_t>(0x22); }
    std::uint32_t title() const { return address() + 0x120; }
    Field<std::int32_t> title_x() const { return field<std::int32_t>(0x130); }
    Field<std::int32_t> counter() const { return field<std::int32_t>(0x1C); }
};

constexpr std::uint32_t outcome_model_data_801C1950 = 0x801C1950;
constexpr std::uint32_t winner_titles_801C1974 = 0x801C1974;
constexpr std::uint32_t mode4_titles_801C1980 = 0x801C1980;
constexpr std::uint32_t second_player_title_801CB05C = 0x801CB05C;
constexpr std::uint32_t title_colours_801C198C = 0x801C198C;
constexpr std::uint32_t label_turn_801CB0A0 = 0x801CB0A0;
constexpr std::uint32_t badge_descriptor_801C1960 = 0x801C1960;
constexpr std::uint16_t badge_animation = 211;

void start_outcome(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::int16_t outcome) {
    const auto host = self<OutcomeObject>(rdram);
    host.outcome().set(outcome);
    host.model_set().set(
        static_cast<std::int16_t>(player_model_u16_800E8850[static_cast<std::uint32_t>(outcome - 1)].get(rdram)));
    place_at_origin(host);
    host.model_data().set(outcome_model_data_801C1950);
    create_child(rdram, ctx, address::init_variant_badge, 0x4100);
    create_car_model(rdram, ctx, host);
    host.set_callback(address::setup_result_variant);
}

// The prompt of the two-player screen is answered on the outcome's pad: the winner's, or the
// first pad when the race had none (or in game mode 5, whose prompt is always the first pad's).
std::uint32_t outcome_prompt_pad(const std::uint8_t* rdram) {
    const std::int16_t outcome = race_outcome_s16_80160910.get(rdram);
    if (game_mode_s16_800E884C.get(rdram) == 5 || (outcome != 1 && outcome != 2)) {
        return 0;
    }
    return static_cast<std::uint32_t>(outcome - 1);
}

}  // namespace

// Chooses the result screen of the game mode and becomes its first step.
GAME_FUNCTION(dispatch_mode_screen) {
    (void)ctx;
    self<GameObject>(rdram).set_callback(first_mode_screen_step(rdram));
}

// A mode screen that shows nothing: answers the flow at once.
GAME_FUNCTION(finish_mode_screen_immediately) {
    screen_result_s8_800E8835.set(rdram, result_screen_done);
    call(rdram, ctx, address::queue_object_kill_range, screen_object_id, 0x4FFFu);
    self<GameObject>(rdram).set_callback(address::kill_current_object);
}

// The two-choice prompt of a result screen on `pad`: left picks racing again, right going on; A
// confirms, B goes back from racing again to going on or else confirms. 1 once confirmed.
GAME_FUNCTION(run_two_choice_prompt) {
    const auto pad = argument(rdram, ctx, 0);
    queue_localised_text(rdram, ctx, 79, 4, 9);
    const std::uint16_t pressed = pad_pressed_u16_800F1410[pad].get(rdram);
    const std::int8_t choice = screen_subresult_s8_800E8836.get(rdram);
    if ((pressed & pad_left) != 0 && choice == go_on) {
        screen_subresult_s8_800E8836.set(rdram, race_again);
        play_menu_sound(rdram, ctx, MenuSound::move);
    } else if ((pressed & pad_right) != 0 && choice == race_again) {
        screen_subresult_s8_800E8836.set(rdram, go_on);
        play_menu_sound(rdram, ctx, MenuSound::move);
    }
    const bool again = screen_subresult_s8_800E8836.get(rdram) == race_again;
    queue_localised_text(rdram, ctx, again ? 92 : 91, 9, 7);
    queue_localised_text(rdram, ctx, again ? 89 : 90, 9, 7);
    std::int32_t result = 0;
    if ((pressed & pad_a) != 0) {
        play_menu_sound(rdram, ctx, MenuSound::confirm);
        result = prompt_confirmed;
    } else if ((pressed & pad_b) != 0) {
        play_menu_sound(rdram, ctx, MenuSound::cancel);
        if (again) {
            screen_subresult_s8_800E8836.set(rdram, go_on);
        } else {
            result = prompt_confirmed;
        }
    }
    set_result(ctx, result);
}

// The result screen of game mode 3: the record rows of the new records, the record entry, the
// event and the turning car, fading in to music 4.
GAME_FUNCTION(start_result_screen_mode3) {
    start_result_music(rdram, ctx);
    create_members(rdram, ctx, result_frame_mode3);
    const ResultScreen screen_object = open_result_screen(rdram, 32.0);
    const std::uint16_t flags = record_flags_u16_8015FD1C.get(rdram);
    for (const FlaggedMember& row : record_time_rows) {
        if ((flags & row.flag) != 0) {
            create_child(rdram, ctx, row.member.step, row.member.id);
        }
    }
    create_members(rdram, ctx, result_rest_mode3);
    call(rdram, ctx, address::copy_light_set, view_ambient_light_8011A5A0, preview_light_set_801C1580, 1u);
    fade_in(rdram, ctx);
    screen_object.set_callback(address::result_screen_mode3_wait_fade);
}

// Waits for the fade-in (the record rows start from y 84 every frame).
GAME_FUNCTION(result_screen_mode3_wait_fade) {
    (void)ctx;
    const auto screen_object = self<ResultScreen>(rdram);
    screen_object.set_y(84.0);
    if (fade_is(rdram, fade_idle)) {
        screen_object.set_callback(address::result_screen_mode3_wait_button);
    }
}

// A or B on the first pad leaves, without a sound.
GAME_FUNCTION(result_screen_mode3_wait_button) {
    self<ResultScreen>(rdram).set_y(84.0);
    if (a_or_b_pressed(rdram, 0)) {
        leave_result_screen(rdram, ctx, address::result_screen_mode3_finish);
    }
}

// Ends the screen, going on, once the fade covers it.
GAME_FUNCTION(result_screen_mode3_finish) {
    if (fade_is(rdram, fade_covered)) {
        screen_subresult_s8_800E8836.set(rdram, go_on);
        end_result_screen(rdram, ctx);
    }
}

// The result screen of game modes 2 and 8: the result rows, the record entries and the event,
// fading in to music 4.
GAME_FUNCTION(start_result_screen_modes_2_8) {
    start_result_music(rdram, ctx);
    const ResultScreen screen_object = open_result_screen(rdram, 176.0);
    create_members(rdram, ctx, result_members_modes_2_8);
    screen_object.rows_state().set(0);
    fade_in(rdram, ctx);
    screen_object.set_callback(address::result_screen_modes_2_8_wait_fade);
}

// After the fade-in: the prompt (racing again chosen first) when the race can be run again,
// else the wait for a button.
GAME_FUNCTION(result_screen_modes_2_8_wait_fade) {
    (void)ctx;
    if (!fade_is(rdram, fade_idle)) {
        return;
    }
    const auto screen_object = self<GameObject>(rdram);
    if (offer_prompt(rdram)) {
        screen_subresult_s8_800E8836.set(rdram, race_again);
        screen_object.set_callback(address::result_screen_modes_2_8_prompt);
    } else {
        screen_subresult_s8_800E8836.set(rdram, go_on);
        screen_object.set_callback(address::result_screen_modes_2_8_wait_button);
    }
}

// The prompt on the first pad.
GAME_FUNCTION(result_screen_modes_2_8_prompt) {
    if (static_cast<std::int32_t>(call(rdram, ctx, run_two_choice_prompt, 0u)) == prompt_confirmed) {
        leave_result_screen(rdram, ctx, address::result_screen_modes_2_8_finish);
    }
}

// A or B on the first pad leaves, with the confirm sound.
GAME_FUNCTION(result_screen_modes_2_8_wait_button) {
    if (a_or_b_pressed(rdram, 0)) {
        play_menu_sound(rdram, ctx, MenuSound::confirm);
        leave_result_screen(rdram, ctx, address::result_screen_modes_2_8_finish);
    }
}

// Ends the screen with the prompt's choice once the fade covers it.
GAME_FUNCTION(result_screen_modes_2_8_finish) {
    if (fade_is(rdram, fade_covered)) {
        end_result_screen(rdram, ctx);
    }
}

// The event's label sprite.
GAME_FUNCTION(init_event_label_sprite) { init_event_sprite(rdram, ctx, event_label); }

// The event's picture, behind the label.
GAME_FUNCTION(init_event_picture_sprite) { init_event_sprite(rdram, ctx, event_picture); }

// Draws an event sprite.
GAME_FUNCTION(event_sprite_step) { animate_and_draw(rdram, ctx); }

// The event's picture of the two-player screen.
GAME_FUNCTION(init_event_picture_sprite_alt) { init_event_sprite(rdram, ctx, event_picture_alt); }

// Sets a record entry row up from the entry's time word: its time text and, for an icon code,
// the icon sprite from `descriptor`.
GAME_FUNCTION(init_record_entry_row) {
    const auto [time_word, descriptor] = arguments<std::uint32_t, std::uint32_t>(rdram, ctx);
    const auto row = self<RecordEntryRow>(rdram);
    const std::uint32_t time = load<std::uint32_t>(rdram, time_word);
    call(rdram, ctx, address::format_time_text, time & 0x00FFFFFFu, row.time_text());
    row.model_set().set(RecordEntryRow::no_icon);
    const std::uint32_t icon = (time >> 24) & 0xFu;
    // A code without its low four bits would index the table at -1: such an entry has no icon.
    if ((time >> 24) != 0 && icon != 0) {
        call(rdram, ctx, address::init_sprite_object, descriptor);
        row.start_animation(load<std::uint16_t>(rdram, icon_animations_801C07EC + 2 * (icon - 1)));
    }
}

// Draws a record entry row with text 80 (no step shows it).
GAME_FUNCTION(draw_record_entry_row_c) { draw_entry_row(rdram, ctx, entry_row_c); }

// Draws a record entry row with text 81 (no step shows it).
GAME_FUNCTION(draw_record_entry_row_d) { draw_entry_row(rdram, ctx, entry_row_d); }

// The row of the records block's first entry.
GAME_FUNCTION(init_record_entry_row_a) {
    init_entry_row(rdram, ctx, 0, 0x801C18E4, address::draw_record_entry_row_a);
}

// Draws the first entry's row.
GAME_FUNCTION(draw_record_entry_row_a) { draw_entry_row(rdram, ctx, entry_row_a); }

// The row of the records block's seventh entry.
GAME_FUNCTION(init_record_entry_row_b) {
    init_entry_row(rdram, ctx, 6, 0x801C18F8, address::draw_record_entry_row_b);
}

// Draws the seventh entry's row.
GAME_FUNCTION(draw_record_entry_row_b) { draw_entry_row(rdram, ctx, entry_row_b); }

// The mode 3 screen's car: the player's, turning at the origin, with its body.
GAME_FUNCTION(init_car_preview) {
    const auto host = self<PreviewCarModel>(rdram);
    host.model_set().set(static_cast<std::int16_t>(player_model_u16_800E8850[0].get(rdram)));
    place_at_origin(host);
    host.yaw().set(0.0f);
    host.views().set(1);
    create_car_model(rdram, ctx, host);
    host.set_callback(address::car_preview_step);
}

// Turns the car and builds its view.
GAME_FUNCTION(car_preview_step) {
    turn_preview(self<PreviewCarModel>(rdram), preview_turn);
    aim_preview_camera(rdram, view_parameters_8008E7D0, single_car_camera);
    build_preview_view(rdram, ctx, view_parameters_8008E7D0);
}

// The result screen of game modes 4, 5, 9 and 10: the outcome of the race, fading in to music 4.
GAME_FUNCTION(start_result_screen_modes_4_5_9_10) {
    start_result_music(rdram, ctx);
    create_members(rdram, ctx, result_members_modes_4_5_9_10);
    switch (race_outcome_s16_80160910.get(rdram)) {
        case 1:
            create_child(rdram, ctx, address::start_result_variant_one, outcome_object_id);
            break;
        case 2:
            create_child(rdram, ctx, address::start_result_variant_two, outcome_object_id);
            break;
        case 3:
            create_child(rdram, ctx, address::draw_result_variant_three_title, outcome_object_id);
            break;
        default:
            break;
    }
    fade_in(rdram, ctx);
    self<GameObject>(rdram).set_callback(address::result_screen_modes_4_5_9_10_wait_fade);
}

// After the fade-in: the prompt when the race can be run again (not in the tyre-wear class),
// else the wait for a button.
GAME_FUNCTION(result_screen_modes_4_5_9_10_wait_fade) {
    (void)ctx;
    if (!fade_is(rdram, fade_idle)) {
        return;
    }
    const auto screen_object = self<GameObject>(rdram);
    if (offer_prompt(rdram) && race_class_s16_8015FC38.get(rdram) != 24) {
        screen_subresult_s8_800E8836.set(rdram, race_again);
        screen_object.set_callback(address::result_screen_modes_4_5_9_10_prompt);
    } else {
        screen_subresult_s8_800E8836.set(rdram, go_on);
        screen_object.set_callback(address::result_screen_modes_4_5_9_10_wait_button);
    }
}

// The prompt on the outcome's pad.
GAME_FUNCTION(result_screen_modes_4_5_9_10_prompt) {
    if (static_cast<std::int32_t>(call(rdram, ctx, run_two_choice_prompt, outcome_prompt_pad(rdram))) ==
        prompt_confirmed) {
        leave_result_screen(rdram, ctx, address::result_screen_modes_4_5_9_10_finish);
    }
}

// A or B on either of the first two pads leaves, with the confirm sound.
GAME_FUNCTION(result_screen_modes_4_5_9_10_wait_button) {
    if (a_or_b_pressed(rdram, 0) || a_or_b_pressed(rdram, 1)) {
        play_menu_sound(rdram, ctx, MenuSound::confirm);
        leave_result_screen(rdram, ctx, address::result_screen_modes_4_5_9_10_finish);
    }
}

// Ends the screen with the prompt's choice once the fade covers it.
GAME_FUNCTION(result_screen_modes_4_5_9_10_finish) {
    if (fade_is(rdram, fade_covered)) {
        end_result_screen(rdram, ctx);
    }
}

// The outcome without a winner: one text.
GAME_FUNCTION(draw_result_variant_three_title) {
    const LanguageElement text = localised(rdram, 84);
    queue_element(rdram, ctx, text.element(), text.x(), text.y(), 0, 0);
}

// The winner's badge.
GAME_FUNCTION(init_variant_badge) {
    start_sprite(rdram, ctx, badge_descriptor_801C1960, badge_animation, address::variant_badge_step);
}

// Draws the badge.
GAME_FUNCTION(variant_badge_step) { animate_and_draw(rdram, ctx); }

// The first player won: their car with its badge.
GAME_FUNCTION(start_result_variant_one) { start_outcome(rdram, ctx, 1); }

// The second player won: their car with its badge.
GAME_FUNCTION(start_result_variant_two) { start_outcome(rdram, ctx, 2); }

// The winner's title, the view of the winner's car and the lap list.
GAME_FUNCTION(setup_result_variant) {
    const auto host = self<OutcomeObject>(rdram);
    const std::uint16_t language = language_u16_80093790.get(rdram);
    host.title_x().set(64);
    std::uint32_t format = second_player_title_801CB05C;
    if (host.outcome().get() == 1) {
        format = load<std::uint32_t>(rdram, winner_titles_801C1974 + 4u * language);
    } else if (game_mode_s16_800E884C.get(rdram) == 4) {
        format = load<std::uint32_t>(rdram, mode4_titles_801C1980 + 4u * language);
    } else {
        host.title_x().set(56);
    }
    if (language == 2) {
        host.title_x().set(56);
    }
    call(rdram, ctx, address::game_sprintf, host.title(), format);
    ViewCamera{rdram, view_parameters_8008E7D0}.set_mask(outcome_views);
    aim_preview_camera(rdram, view_parameters_8008E7D0, outcome_camera);
    create_child(rdram, ctx, address::init_ranking_list_panel, 0x4401);
    host.counter().set(0);
    host.set_callback(address::draw_result_variant);
}

// Draws the winner's title and text 85 in the colour of the moment, and turns the car.
GAME_FUNCTION(draw_result_variant) {
    const auto host = self<OutcomeObject>(rdram);
    const std::int32_t counter = host.counter().get();
    const auto colour = load<std::uint32_t>(rdram, title_colours_801C198C + 4u * ((counter >> 2) & 3));
    host.counter().set(counter + 1);
    queue_copied_text(rdram, ctx, host.title(), host.title_x().get(), 98, 5, colour);
    queue_localised_text(rdram, ctx, 85, 5, colour);
    turn_preview(host, preview_turn);
    build_preview_view(rdram, ctx, view_parameters_8008E7D0);
}

// Turns the car and names the outcome with texts 86 to 88 (no step shows it).
GAME_FUNCTION(draw_result_variant_label) {
    const auto host = self<OutcomeObject>(rdram);
    const std::int16_t outcome = host.outcome().get();
    if ((outcome & 2) != 0) {
        turn_preview(host, preview_turn);
        if (outcome == 3) {
            queue_localised_text(rdram, ctx, 87, 5, 6);
        } else {
            queue_localised_text(rdram, ctx, 86, 5, 1);
        }
    } else {
        turn_preview(host, load<double>(rdram, label_turn_801CB0A0));
        queue_localised_text(rdram, ctx, 88, 5, 9);
    }
}
