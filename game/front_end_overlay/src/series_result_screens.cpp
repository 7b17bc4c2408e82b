// The screens after a race of a series (game mode 1), in address order: the race result screen
// of sub-mode 1, which makes up the rivals' times, ranks the eight participants and lists five
// of them at a time until A or B; and the standings screen of sub-mode 3, which completes the
// rivals' laps, fixes the final places and shows three pages: the race summary, the rows that
// award the series points, and the series table ranked by points.

#include "front_end.h"
#include "game/flow_chains.h"
#include "game/input.h"
#include "game/loader.h"
#include "game/race.h"

namespace {

using namespace game;
using namespace game::front_end;

constexpr std::uint32_t participants = race_participant_count;
constexpr std::uint32_t series_results_8015FC88 = 0x8015FC88;
// The race time of the participant placed first.
constexpr GlobalU32 winner_time_u32_801CB450{0x801CB450};
constexpr std::uint16_t remaining_laps_end_code = 64;
constexpr std::int16_t last_scroll = 3;
constexpr std::int32_t rows_shown = 5;

// Overlay data of the result list: row y, series names by language and series, car and make
// elements, the title formats by language, the place and time formats, the heading and arrows.
constexpr GlobalArray<std::int16_t> result_row_y_s16_801C1754{0x801C1754, 6};
constexpr std::uint32_t series_names_801C1594 = 0x801C1594;
constexpr GlobalArray<std::uint32_t> car_elements_u32_801C1610{0x801C1610, 14};
constexpr GlobalArray<std::uint32_t> make_elements_u32_801C15F8{0x801C15F8, 6};
constexpr std::uint32_t result_title_formats[] = {0x801CAED0, 0x801CAEDC, 0x801CAEEC};
constexpr std::uint32_t place_format_801CAEFC = 0x801CAEFC;
constexpr std::uint32_t time_format_801CAF00 = 0x801CAF00;
constexpr std::uint32_t heading_801CAEF8 = 0x801CAEF8;
constexpr std::uint32_t up_arrow_801CAF10 = 0x801CAF10;
constexpr std::uint32_t down_arrow_801CAF14 = 0x801CAF14;

Global<std::int16_t> position_of(std::uint32_t participant) {
    return {series_outcome_source_s16_8015FC68.address + 2 * participant};
}

// The result list's object: the place shown in its first row.
class ResultList : public GameObject {
public:
    using GameObject::GameObject;
    Field<std::int16_t> scroll() const { return field<std::int16_t>(0x120); }
};

// Down then up on pad 0, within 0..3.
void scroll_list(std::uint8_t* rdram, const ResultList& list) {
    const std::uint16_t pressed = pad_pressed_u16_800F1410[0].get(rdram);
    std::int16_t scroll = list.scroll().get();
    if ((pressed & pad_down) != 0 && scroll < last_scroll) {
        ++scroll;
    }
    if ((pressed & pad_up) != 0 && scroll > 0) {
        --scroll;
    }
    list.scroll().set(scroll);
}

// 255 while bit 3 of the retrace count is set, else 128.
std::uint32_t blinking_alpha(const std::uint8_t* rdram) {
    return (retrace_count_u32_800F1318.get(rdram) & 8) != 0 ? 255u : 128u;
}

void queue_title(std::uint8_t* rdram, vantor::RegisterContext* ctx, const std::uint32_t (&formats)[3]) {
    const std::uint16_t language = language_u16_80093790.get(rdram);
    if (language > 2) {
        return;
    }
    const auto series = static_cast<std::uint32_t>(track_number_s16_800E8868.get(rdram));
    const std::uint32_t name = load<std::uint32_t>(rdram, series_names_801C1594 + 0x20 * language + 4 * series);
    StackFrame frame{ctx, 0x80};
    const std::uint32_t text = frame.address(0x18);
    call(rdram, ctx, address::game_sprintf, text, formats[language],
         static_cast<std::uint32_t>(event_number_s16_800E886A.get(rdram)), name);
    queue_copied_text(rdram, ctx, text, 44, 58, 0, 0);
}

// Record n of the localised table counted in single records (three to an entry, one per
// language), as these screens number them.
LanguageElement language_record(std::uint8_t* rdram, std::uint32_t n) {
    return {rdram, language_element_table_80093850 + LanguageElement::column * n};
}
void queue_record(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t n, std::uint32_t font,
                  std::uint32_t palette) {
    const LanguageElement record = language_record(rdram, n);
    queue_element(rdram, ctx, record.element(), record.x(), record.y(), font, palette);
}

// Minutes, seconds and thousandths of a time, in signed or unsigned arithmetic (T).
template <typename T>
void queue_time(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t format, T t, std::int32_t x,
                std::int32_t y, std::uint32_t palette, std::uint32_t alpha) {
    StackFrame frame{ctx, 0x48};
    const std::uint32_t text = frame.address(0x20);
    call(rdram, ctx, address::game_sprintf, text, format, static_cast<std::uint32_t>(t / 60000),
         static_cast<std::uint32_t>(t % 60000 / 1000), static_cast<std::uint32_t>(t % 1000));
    queue_shaded_text(rdram, ctx, text, x, y, 0, palette, alpha);
}

// A participant's place, car and make elements around its time text.
void queue_result_row(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t place_format,
                      std::uint32_t participant, std::int32_t place, std::int32_t y, std::uint32_t palette,
                      std::uint32_t alpha, const auto& queue_time_text) {
    StackFrame frame{ctx, 0x28};
    const std::uint32_t text = frame.address(0x18);
    call(rdram, ctx, address::game_sprintf, text, place_format, static_cast<std::uint32_t>(place + 1));
    queue_shaded_text(rdram, ctx, text, 32, y, 0, palette, alpha);
    const std::uint16_t car = entrant_model_u16_800E8858[participant].get(rdram);
    const std::uint32_t car_element = car_elements_u32_801C1610[car].get(rdram);
    queue_shaded_element(rdram, ctx, car_element, 52, y + 2, 12, palette, alpha);
    queue_time_text();
    queue_shaded_element(rdram, ctx, car_element, 160, y + 10, 10, palette, alpha);
    const std::uint16_t make = car_model_class_u16_8008EC10[car].get(rdram);
    queue_shaded_element(rdram, ctx, make_elements_u32_801C15F8[make].get(rdram), 160, y, 11, palette, alpha);
}

// Overlay data of the standings: the summary's row y and texts, the rows' points, heights,
// frames, sprites and labels, and the final page's rows, numbers and result sprites.
constexpr GlobalArray<std::int16_t> summary_row_y_s16_801C1780{0x801C1780, 5};
constexpr std::uint32_t summary_title_formats[] = {0x801CAF18, 0x801CAF24, 0x801CAF34};
constexpr std::uint32_t summary_place_format_801CAF44 = 0x801CAF44;
constexpr std::uint32_t summary_time_format_801CAF48 = 0x801CAF48;
constexpr std::uint32_t laps_behind_formats[] = {0x801CAF58, 0x801CAF64, 0x801CAF70};
constexpr std::uint32_t fastest_lap_time_format_801CAF7C = 0x801CAF7C;
constexpr std::uint32_t fastest_lap_label_formats[] = {0x801CAF8C, 0x801CAF9C, 0x801CAFAC};
constexpr std::uint32_t summary_heading_801CAF40 = 0x801CAF40;
constexpr std::uint32_t summary_up_arrow_801CAFBC = 0x801CAFBC;
constexpr std::uint32_t summary_down_arrow_801CAFC0 = 0x801CAFC0;
constexpr GlobalArray<std::uint16_t> points_by_place_u16_801C17B0{0x801C17B0, 8};
constexpr GlobalArray<std::uint16_t> row_heights_u16_801C17A0{0x801C17A0, 8};
constexpr std::uint32_t row_frames_801C07D0 = 0x801C07D0;
constexpr std::uint32_t row_descriptor_801C178C = 0x801C178C;
constexpr GlobalArray<std::uint32_t> row_labels_u32_801C17D4{0x801C17D4, 8};
constexpr std::uint32_t marker_descriptor_801C17C0 = 0x801C17C0;
constexpr GlobalArray<std::int16_t> table_row_y_s16_801C1830{0x801C1830, 8};
constexpr GlobalArray<std::uint32_t> number_sprites_u32_801C1840{0x801C1840, 8};
constexpr GlobalArray<std::uint32_t> result_sprites_u32_801C1860{0x801C1860, 8};
constexpr std::uint32_t table_heading_801CB024 = 0x801CB024;
constexpr std::uint32_t points_format_801CB028 = 0x801CB028;
constexpr std::uint16_t final_page_skip_marker = 233;
constexpr std::int32_t result_cells = 6;

// A row of the standings table: its participant's car number - 1 and final place.
class StandingsRow : public ScreenSprite {
public:
    using ScreenSprite::ScreenSprite;
    Field<std::uint16_t> car_index() const { return field<std::uint16_t>(0x120); }
    Field<std::int16_t> place() const { return field<std::int16_t>(0x122); }
};

// The final page's object: each participant's table row, and the first race shown.
class FinalStandings : public GameObject {
public:
    using GameObject::GameObject;
    Field<std::int16_t> table_row(std::uint32_t participant) const { return field<std::int16_t>(0x120 + 2 * participant); }
    Field<std::int16_t> first_race() const { return field<std::int16_t>(0x140); }
};

struct RowSprite {
    std::uint32_t descriptor;
    double y_offset;
    std::uint32_t animations;
};
constexpr RowSprite row_sprites[] = {{0x801C17F4, 0.0, 0x801C07EC}, {0x801C1808, 4.0, 0x801C0840}, {0x801C181C, -5.0, 0x801C085C}};

// A row's child sprite: at its row's y, with the picture of the row's car.
void init_row_sprite(std::uint8_t* rdram, vantor::RegisterContext* ctx, const RowSprite& spec) {
    const auto sprite = self(rdram);
    const auto row = parent_of<StandingsRow>(sprite);
    call(rdram, ctx, address::init_sprite_object, spec.descriptor);
    sprite.set_y(row.y() + spec.y_offset);
    sprite.start_animation(load<std::uint16_t>(rdram, spec.animations + 2u * row.car_index().get()));
    sprite.set_callback(address::animate_and_draw_sprite_step);
}

// The standings pages: each fades in, takes A or B once the fade has ended, and fades out.
void open_page(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t wait_fade) {
    fade_in(rdram, ctx);
    self<GameObject>(rdram).set_callback(wait_fade);
}
void wait_for_idle_fade(std::uint8_t* rdram, std::uint32_t next) {
    if (fade_is(rdram, fade_idle)) {
        self<GameObject>(rdram).set_callback(next);
    }
}
bool a_or_b(const std::uint8_t* rdram) { return (pad_pressed_u16_800F1410[0].get(rdram) & (pad_a | pad_b)) != 0; }
void confirm_page(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t next) {
    if (a_or_b(rdram)) {
        play_menu_sound(rdram, ctx, MenuSound::confirm);
        fade_out(rdram, ctx);
        self<GameObject>(rdram).set_callback(next);
    }
}
void close_page_when_covered(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t low, std::uint32_t next) {
    if (fade_is(rdram, fade_covered)) {
        call(rdram, ctx, address::queue_object_kill_range, low, 0x4FFFu);
        self<GameObject>(rdram).set_callback(next);
    }
}

// A row's first step: its participant's set-up, then the row drawer.
void start_standings_row(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t participant) {
    call(rdram, ctx, address::init_standings_row, participant);
    self<GameObject>(rdram).set_callback(address::draw_standings_row);
}

// The final places: each participant in index order, seeing the earlier ones' final places.
void fix_final_places(std::uint8_t* rdram) {
    const std::int32_t race = event_number_s16_800E886A.get(rdram);
    for (std::uint32_t d = 0; d < participants; ++d) {
        const std::uint32_t t = result_words_u32_8015FC48[d].get(rdram);
        const std::int16_t m = position_of(d).get(rdram);
        std::int16_t n = 0;
        if (m < 0) {
            for (std::uint32_t i = 0; i < participants; ++i) {
                const std::uint32_t other = result_words_u32_8015FC48[i].get(rdram);
                if (i != d && (other < t || (other == t && position_of(i).get(rdram) > 0))) {
                    ++n;
                }
            }
        } else {
            n = m;
            for (std::uint32_t i = 0; i < participants; ++i) {
                const std::uint32_t other = result_words_u32_8015FC48[i].get(rdram);
                if (i != d && position_of(i).get(rdram) == n && (other < t || (other == t && i < d))) {
                    ++n;
                }
            }
        }
        position_of(d).set(rdram, n);
        store<std::uint8_t>(rdram, series_places_8015FCC8 + 8 * d + static_cast<std::uint32_t>(race - 1),
                            static_cast<std::uint8_t>(n));
        if (n == 0) {
            winner_time_u32_801CB450.set(rdram, t);
        }
    }
}

// Ranks the eight participants by their race times (compared unsigned, so no time is last); a
// tie goes to the lower index. The positions form a permutation of 0..7.
void rank_participants_by_time(std::uint8_t* rdram) {
    const std::int32_t race = event_number_s16_800E886A.get(rdram);
    for (std::uint32_t d = 0; d < participants; ++d) {
        const std::uint32_t t = result_words_u32_8015FC48[d].get(rdram);
        std::int16_t n = 0;
        for (std::uint32_t i = 0; i < participants; ++i) {
            const std::uint32_t other = result_words_u32_8015FC48[i].get(rdram);
            if (i != d && (other < t || (other == t && i < d))) {
                ++n;
            }
        }
        position_of(d).set(rdram, n);
        participant_order_s16_8015FC78[d].set(rdram, n);
        store<std::uint8_t>(rdram, series_results_8015FC88 + 8 * static_cast<std::uint32_t>(race - 1) + d,
                            static_cast<std::uint8_t>(n));
    }
}

}  // namespace

// Music, the rivals' times as the series settings choose, the positions, then the list fades in.
GAME_FUNCTION(start_series_race_result_screen) {
    using namespace game;
    call(rdram, ctx, address::load_music, 4u);
    call(rdram, ctx, address::start_music, 1u);
    const std::uint16_t simulation = quit_option_u16_8015FD84.get(rdram);
    if (simulation == 0) {
        call(rdram, ctx, address::simulate_rival_times_by_series);
    } else if (simulation == 1) {
        call(rdram, ctx, address::simulate_rival_times_by_course);
    }
    rank_participants_by_time(rdram);
    create_members(rdram, ctx,
                   std::initializer_list<Member>{{address::init_shared_background, 0x4800},
                                                 {address::init_main_item_sprite, 0x4801},
                                                 {address::init_title_banner_series_result, 0x4802},
                                                 {address::init_series_result_text, 0x4810}});
    fade_in(rdram, ctx);
    self<GameObject>(rdram).set_callback(address::series_result_wait_fade);
}

// Input waits for the end of the fade-in.
GAME_FUNCTION(series_result_wait_fade) {
    (void)ctx;
    if (game::front_end::fade_is(rdram, game::front_end::fade_idle)) {
        game::front_end::self<game::GameObject>(rdram).set_callback(game::address::series_result_wait_button);
    }
}

// A or B: the music and the screen fade out.
GAME_FUNCTION(series_result_wait_button) {
    using namespace game;
    if ((pad_pressed_u16_800F1410[0].get(rdram) & (pad_a | pad_b)) == 0) {
        return;
    }
    const auto screen_object = self<GameObject>(rdram);
    fade_out_music(rdram, ctx, screen_object);
    fade_out(rdram, ctx);
    screen_object.set_callback(address::series_result_finish);
}

// Covered: the screen ends.
GAME_FUNCTION(series_result_finish) {
    using namespace game;
    if (fade_is(rdram, fade_covered)) {
        end_result_screen(rdram, ctx);
    }
}

// A player in fifth place or lower sees the list scrolled to the last places at once.
GAME_FUNCTION(init_series_result_text) {
    using namespace game;
    const auto list = self<ResultList>(rdram);
    list.scroll().set(position_of(0).get(rdram) > 3 ? last_scroll : 0);
    list.set_callback(address::draw_series_result_text);
    call(rdram, ctx, address::draw_series_result_text);
}

// The title, the headings, five places from the scroll position on (the player's row blinks) and
// the arrows that say more places lie above or below.
GAME_FUNCTION(draw_series_result_text) {
    using namespace game;
    const auto list = self<ResultList>(rdram);
    const std::uint16_t language = language_u16_80093790.get(rdram);
    queue_title(rdram, ctx, result_title_formats);
    queue_record(rdram, ctx, 204 + language, 0, 0);
    queue_element(rdram, ctx, load<std::uint32_t>(rdram, heading_801CAEF8), 28, 80, 8, 3);
    for (const std::uint32_t n : {207u, 210u, 213u}) {
        queue_record(rdram, ctx, n + language, 8, 3);
    }
    scroll_list(rdram, list);
    const std::int16_t scroll = list.scroll().get();
    const std::uint32_t blink = blinking_alpha(rdram);
    for (std::uint32_t i = 0; i < participants; ++i) {
        const std::int32_t p = position_of(i).get(rdram);
        const std::int32_t row = p - scroll;
        if (row < 0 || row >= rows_shown) {
            continue;
        }
        const std::int32_t y = result_row_y_s16_801C1754[static_cast<std::uint32_t>(row)].get(rdram);
        const std::uint32_t alpha = i == 0 ? blink : 255u;
        queue_result_row(rdram, ctx, place_format_801CAEFC, i, p, y, 3, alpha, [&] {
            const std::uint32_t t = result_words_u32_8015FC48[i].get(rdram);
            if (t == no_race_time) {
                const LanguageElement none = language_record(rdram, 216 + language);
                queue_shaded_element(rdram, ctx, none.element(), none.x(), y, 0, 3, alpha);
            } else {
                queue_time(rdram, ctx, time_format_801CAF00, static_cast<std::int32_t>(t), 80, y, 3, alpha);
            }
        });
    }
    if (scroll > 0) {
        queue_shaded_element(rdram, ctx, load<std::uint32_t>(rdram, up_arrow_801CAF10), 20, 90, 0, 0, blink);
    }
    if (scroll < last_scroll) {
        queue_shaded_element(rdram, ctx, load<std::uint32_t>(rdram, down_arrow_801CAF14), 20, 178, 0, 0, blink);
    }
}

// The per-frame step of a sprite element: animate (moving by its step) and draw.
GAME_FUNCTION(animate_and_draw_sprite_step) { game::front_end::animate_and_draw(rdram, ctx); }

// Music, the rivals' remaining laps when the race ended with laps left, the final places.
GAME_FUNCTION(start_series_standings_screen) {
    using namespace game;
    call(rdram, ctx, address::load_music, 4u);
    call(rdram, ctx, address::start_music, 1u);
    if (race_end_code_s16_8015FD18.get(rdram) == remaining_laps_end_code) {
        call(rdram, ctx, address::simulate_rival_times_for_standings);
    }
    fix_final_places(rdram);
    self<GameObject>(rdram).set_callback(address::standings_open_summary_page);
}

// Page 1: the race summary over the shared background.
GAME_FUNCTION(standings_open_summary_page) {
    using namespace game;
    create_members(rdram, ctx,
                   std::initializer_list<Member>{{address::init_shared_background, 0x4001},
                                                 {address::init_main_item_sprite, 0x4002},
                                                 {address::init_title_banner_standings_summary, 0x4800},
                                                 {address::init_standings_summary_text, 0x4810}});
    open_page(rdram, ctx, address::standings_summary_wait_fade);
}

// Waits for the summary's fade-in.
GAME_FUNCTION(standings_summary_wait_fade) {
    (void)ctx;
    wait_for_idle_fade(rdram, game::address::standings_summary_wait_button);
}

// A or B leaves the summary.
GAME_FUNCTION(standings_summary_wait_button) { confirm_page(rdram, ctx, game::address::standings_summary_wait_cover); }

// Covered: the summary goes.
GAME_FUNCTION(standings_summary_wait_cover) {
    close_page_when_covered(rdram, ctx, 0x4800, game::address::standings_open_table_page);
}

// Page 2: the banner and the eight rows, which award this race's points.
GAME_FUNCTION(standings_open_table_page) {
    using namespace game;
    create_unparented(rdram, ctx, address::init_title_banner_standings_table, 0x4800);
    create_members(rdram, ctx,
                   std::initializer_list<Member>{{address::start_standings_row_first, 0x4810},
                                                 {address::start_standings_row_second, 0x4820},
                                                 {address::start_standings_row_third, 0x4830},
                                                 {address::start_standings_row_fourth, 0x4840},
                                                 {address::start_standings_row_fifth, 0x4850},
                                                 {address::start_standings_row_sixth, 0x4860},
                                                 {address::start_standings_row_seventh, 0x4870},
                                                 {address::start_standings_row_eighth, 0x4880}});
    open_page(rdram, ctx, address::standings_table_wait_fade);
}

// Waits for the rows' fade-in.
GAME_FUNCTION(standings_table_wait_fade) {
    (void)ctx;
    wait_for_idle_fade(rdram, game::address::standings_table_wait_button);
}

// A or B leaves the rows.
GAME_FUNCTION(standings_table_wait_button) { confirm_page(rdram, ctx, game::address::standings_table_wait_cover); }

// Covered: the rows go; the banner stays for the last page.
GAME_FUNCTION(standings_table_wait_cover) {
    close_page_when_covered(rdram, ctx, 0x4801, game::address::standings_open_final_page);
}

// Page 3: the series table.
GAME_FUNCTION(standings_open_final_page) {
    using namespace game;
    create_child(rdram, ctx, address::init_standings_final_page, 0x4810);
    open_page(rdram, ctx, address::standings_final_wait_fade);
}

// Waits for the table's fade-in.
GAME_FUNCTION(standings_final_wait_fade) {
    (void)ctx;
    wait_for_idle_fade(rdram, game::address::standings_final_wait_button);
}

// A or B: the music and the screen fade out.
GAME_FUNCTION(standings_final_wait_button) {
    using namespace game;
    if (!a_or_b(rdram)) {
        return;
    }
    const auto controller = self<GameObject>(rdram);
    fade_out_music(rdram, ctx, controller);
    fade_out(rdram, ctx);
    controller.set_callback(address::standings_final_wait_cover);
}

// Covered: the table and the banner go.
GAME_FUNCTION(standings_final_wait_cover) {
    close_page_when_covered(rdram, ctx, 0x4800, game::address::standings_finish);
}

// The screen ends at once.
GAME_FUNCTION(standings_finish) { end_result_screen(rdram, ctx); }

// A player in fifth place or lower sees places 5 to 8 under the winner at once.
GAME_FUNCTION(init_standings_summary_text) {
    (void)ctx;
    using namespace game;
    const auto list = self<ResultList>(rdram);
    list.scroll().set(position_of(0).get(rdram) > 3 ? last_scroll : 0);
    list.set_callback(address::draw_standings_summary_text);
}

// The title, the headings, the winner with its time on the top row, four places beneath with
// their gap to the winner (or the laps they are behind), the fastest lap and the arrows.
GAME_FUNCTION(draw_standings_summary_text) {
    using namespace game;
    const auto list = self<ResultList>(rdram);
    const std::uint16_t language = language_u16_80093790.get(rdram);
    queue_title(rdram, ctx, summary_title_formats);
    queue_record(rdram, ctx, 219 + language, 0, 0);
    queue_element(rdram, ctx, load<std::uint32_t>(rdram, summary_heading_801CAF40), 28, 80, 8, 3);
    for (const std::uint32_t n : {207u, 222u, 213u}) {
        queue_record(rdram, ctx, n + language, 8, 3);
    }
    scroll_list(rdram, list);
    const std::int16_t scroll = list.scroll().get();
    const std::uint32_t blink = blinking_alpha(rdram);
    for (std::uint32_t i = 0; i < participants; ++i) {
        const std::int32_t p = position_of(i).get(rdram);
        const std::int32_t row = p == 0 ? 0 : p - scroll;
        if (p != 0 && (row <= 0 || row >= rows_shown)) {
            continue;
        }
        const std::uint32_t palette = p == 0 ? 6u : 3u;
        const std::int32_t y = summary_row_y_s16_801C1780[static_cast<std::uint32_t>(row)].get(rdram);
        const std::uint32_t alpha = i == 0 ? blink : 255u;
        queue_result_row(rdram, ctx, summary_place_format_801CAF44, i, p, y, palette, alpha, [&] {
            const std::uint32_t t = result_words_u32_8015FC48[i].get(rdram);
            if (t >= 0x1000000) {
                if (language <= 2) {
                    StackFrame frame{ctx, 0x28};
                    const std::uint32_t text = frame.address(0x18);
                    call(rdram, ctx, address::game_sprintf, text, laps_behind_formats[language], t >> 24);
                    queue_shaded_text(rdram, ctx, text, 80, y, 0, palette, alpha);
                }
            } else {
                const std::uint32_t shown = row == 0 ? t : t - winner_time_u32_801CB450.get(rdram);
                queue_time(rdram, ctx, summary_time_format_801CAF48, shown, 80, y, palette, alpha);
            }
        });
    }
    const std::uint16_t car = best_lap_model_s16_8015FD20.get(rdram);
    const bool players_lap = car == player_model_u16_800E8850[0].get(rdram);
    const std::uint32_t alpha = players_lap && (retrace_count_u32_800F1318.get(rdram) & 8) == 0 ? 128u : 255u;
    queue_time(rdram, ctx, fastest_lap_time_format_801CAF7C, best_lap_time_u32_8015FD24.get(rdram), 80, 204, 3, alpha);
    queue_shaded_element(rdram, ctx, car_elements_u32_801C1610[car].get(rdram), 52, 206, 12, 3, alpha);
    queue_shaded_element(rdram, ctx, make_elements_u32_801C15F8[car_model_class_u16_8008EC10[car].get(rdram)].get(rdram),
                         160, 204, 11, 3, alpha);
    if (language <= 2) {
        StackFrame frame{ctx, 0x40};
        const std::uint32_t text = frame.address(0x18);
        call(rdram, ctx, address::game_sprintf, text, fastest_lap_label_formats[language],
             language_record(rdram, 225 + language).element(),
             static_cast<std::uint32_t>(best_lap_index_s16_8015FD1E.get(rdram) + 1),
             static_cast<std::uint32_t>(race_class_s16_8015FC38.get(rdram)));
        queue_shaded_text(rdram, ctx, text, 32, 196, 8, 3, alpha);
    }
    if (scroll > 0) {
        queue_shaded_element(rdram, ctx, load<std::uint32_t>(rdram, summary_up_arrow_801CAFBC), 20, 112, 0, 0, blink);
    }
    if (scroll < last_scroll) {
        queue_shaded_element(rdram, ctx, load<std::uint32_t>(rdram, summary_down_arrow_801CAFC0), 20, 178, 0, 0, blink);
    }
}

// Awards participant a0 the points of its place and makes the running object its row: a sprite
// at the height of the place, with its three child sprites.
GAME_FUNCTION(init_standings_row) {
    using namespace game;
    const std::uint32_t e = argument(rdram, ctx, 0);
    const auto row = self<StandingsRow>(rdram);
    const std::int16_t place = position_of(e).get(rdram);
    row.car_index().set(static_cast<std::uint16_t>(entrant_model_u16_800E8858[e].get(rdram) - 1));
    row.place().set(place);
    const auto p = static_cast<std::uint32_t>(place);
    series_points_u16_8015FD08[e].set(rdram, static_cast<std::uint16_t>(series_points_u16_8015FD08[e].get(rdram) +
                                                                       points_by_place_u16_801C17B0[p].get(rdram)));
    create_child(rdram, ctx, address::init_standings_row_icon, row.id() + 1);
    create_child(rdram, ctx, address::init_standings_row_sprite_b, row.id() + 2);
    create_child(rdram, ctx, address::init_standings_row_sprite_c, row.id() + 3);
    call(rdram, ctx, address::init_sprite_object, row_descriptor_801C178C);
    row.set_y(static_cast<double>(row_heights_u16_801C17A0[p].get(rdram)));
    row.start_animation(load<std::uint16_t>(rdram, row_frames_801C07D0 + 2u * row.car_index().get()));
}

// The first row: the marker, participant 0's set-up, then the row drawer.
GAME_FUNCTION(start_standings_row_first) {
    using namespace game;
    create_child(rdram, ctx, address::init_standings_row_marker, 0x481F);
    start_standings_row(rdram, ctx, 0);
}

// Rows 1 to 7: their participant's set-up, then the row drawer.
GAME_FUNCTION(start_standings_row_second) { start_standings_row(rdram, ctx, 1); }
GAME_FUNCTION(start_standings_row_third) { start_standings_row(rdram, ctx, 2); }
GAME_FUNCTION(start_standings_row_fourth) { start_standings_row(rdram, ctx, 3); }
GAME_FUNCTION(start_standings_row_fifth) { start_standings_row(rdram, ctx, 4); }
GAME_FUNCTION(start_standings_row_sixth) { start_standings_row(rdram, ctx, 5); }
GAME_FUNCTION(start_standings_row_seventh) { start_standings_row(rdram, ctx, 6); }
GAME_FUNCTION(start_standings_row_eighth) { start_standings_row(rdram, ctx, 7); }

// The first row's marker, half transparent.
GAME_FUNCTION(init_standings_row_marker) {
    using namespace game;
    const auto marker = self(rdram);
    const auto row = parent_of<StandingsRow>(marker);
    call(rdram, ctx, address::init_sprite_object, marker_descriptor_801C17C0);
    marker.set_y(row.y());
    marker.set_alpha(64);
    marker.start_animation(123);
    marker.set_wait(0);
    marker.set_callback(address::standings_row_marker_step);
}

// The marker animates and draws.
GAME_FUNCTION(standings_row_marker_step) { game::front_end::animate_and_draw(rdram, ctx); }

// A row's place label (by its place, wherever the row stands) and its sprite.
GAME_FUNCTION(draw_standings_row) {
    using namespace game;
    const auto row = self<StandingsRow>(rdram);
    const std::int32_t y = screen((208.0 - row.y()) + 16.0 - 8.0);
    const std::uint32_t label = row_labels_u32_801C17D4[static_cast<std::uint32_t>(row.place().get())].get(rdram);
    queue_element(rdram, ctx, label, 256, y, 7, 3);
    animate_and_draw(rdram, ctx);
}

// The row's icon, at the row's y.
GAME_FUNCTION(init_standings_row_icon) { init_row_sprite(rdram, ctx, row_sprites[0]); }

// The row's second sprite, 4 below the row's y.
GAME_FUNCTION(init_standings_row_sprite_b) { init_row_sprite(rdram, ctx, row_sprites[1]); }

// The row's third sprite, 5 above the row's y.
GAME_FUNCTION(init_standings_row_sprite_c) { init_row_sprite(rdram, ctx, row_sprites[2]); }

// Ranks the participants by their series points: ties give the lower index the higher row and
// the same place. A long series shows its races from the third on.
GAME_FUNCTION(init_standings_final_page) {
    (void)ctx;
    using namespace game;
    const auto page = self<FinalStandings>(rdram);
    for (std::uint32_t k = 0; k < participants; ++k) {
        const std::uint16_t p = series_points_u16_8015FD08[k].get(rdram);
        std::int16_t ahead = 0;
        std::int16_t tied_before = 0;
        for (std::uint32_t j = 0; j < participants; ++j) {
            const std::uint16_t other = series_points_u16_8015FD08[j].get(rdram);
            ahead = static_cast<std::int16_t>(ahead + (other > p ? 1 : 0));
            tied_before = static_cast<std::int16_t>(tied_before + (j < k && other == p ? 1 : 0));
        }
        page.table_row(k).set(static_cast<std::int16_t>(ahead + tied_before));
        position_of(k).set(rdram, ahead);
    }
    const bool long_series =
        variant_marker_u16_800E886E.get(rdram) == final_page_skip_marker && event_number_s16_800E886A.get(rdram) >= 6;
    page.first_race().set(long_series ? 2 : 0);
    page.set_callback(address::draw_standings_final_page);
}

// The header of race numbers and one row per participant in ranking order: place, car, the
// result of each race shown and the points; the player's row blinks.
GAME_FUNCTION(draw_standings_final_page) {
    using namespace game;
    const auto page = self<FinalStandings>(rdram);
    const auto first = static_cast<std::uint32_t>(page.first_race().get());
    queue_element(rdram, ctx, table_heading_801CB024, 24, 80, 8, 3);
    for (const std::uint32_t entry : {76u, 77u}) {
        const LanguageElement text = localised(rdram, entry);
        queue_element(rdram, ctx, text.element(), text.x(), text.y(), 8, 3);
    }
    for (std::uint32_t i = 0; i < 6; ++i) {
        queue_element(rdram, ctx, number_sprites_u32_801C1840[first + i].get(rdram), 192 + 12 * static_cast<std::int32_t>(i),
                      80, 8, 3);
    }
    queue_element(rdram, ctx, localised(rdram, 78).element(), 264, 80, 8, 3);
    const std::uint32_t blink = blinking_alpha(rdram);
    const std::int32_t shown =
        std::min<std::int32_t>(event_number_s16_800E886A.get(rdram) - static_cast<std::int32_t>(first), result_cells);
    for (std::uint32_t k = 0; k < participants; ++k) {
        const std::uint32_t alpha = k == 0 ? blink : 255u;
        const std::int32_t y = table_row_y_s16_801C1830[static_cast<std::uint32_t>(page.table_row(k).get())].get(rdram);
        const auto place = static_cast<std::uint32_t>(position_of(k).get(rdram));
        queue_shaded_element(rdram, ctx, number_sprites_u32_801C1840[place].get(rdram), 32, y, 8, 3, alpha);
        const std::uint32_t car_element = car_elements_u32_801C1610[entrant_model_u16_800E8858[k].get(rdram)].get(rdram);
        queue_shaded_element(rdram, ctx, car_element, 44, y, 12, 3, alpha);
        queue_shaded_element(rdram, ctx, car_element, 64, y, 10, 3, alpha);
        for (std::int32_t i = 0; i < shown; ++i) {
            const std::uint8_t code =
                load<std::uint8_t>(rdram, series_places_8015FCC8 + 8 * k + first + static_cast<std::uint32_t>(i));
            const std::int32_t x = (code != 0 ? 192 : 190) + 12 * i;
            queue_shaded_element(rdram, ctx, result_sprites_u32_801C1860[code].get(rdram), x, y, 8, 3, alpha);
        }
        const std::uint16_t points = series_points_u16_8015FD08[k].get(rdram);
        StackFrame frame{ctx, 0x28};
        const std::uint32_t text = frame.address(0x18);
        call(rdram, ctx, address::game_sprintf, text, points_format_801CB028, std::uint32_t{points});
        queue_shaded_text(rdram, ctx, text, points >= 10 && points <= 19 ? 270 : 268, y, 8, 3, alpha);
    }
}
