// The screens after a race of a series (game mode 1), in address order: the race result screen
// of sub-mode 1, which makes up the rivals' times, ranks the eight participants and lists five
// of them at a time until A or B.

#include "front_end.h"
#include "game/flow_chains.h"
#include "game/input.h"
#include "game/race.h"

namespace {

using namespace game;
using namespace game::front_end;

constexpr std::uint32_t participants = race_participant_count;
constexpr std::uint32_t series_results_8015FC88 = 0x8015FC88;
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

// Minutes, seconds and thousandths of a time.
void queue_time(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t format, std::int32_t t, std::int32_t x,
                std::int32_t y, std::uint32_t palette, std::uint32_t alpha) {
    StackFrame frame{ctx, 0x48};
    const std::uint32_t text = frame.address(0x20);
    call(rdram, ctx, address::game_sprintf, text, format, static_cast<std::uint32_t>(t / 60000),
         static_cast<std::uint32_t>(t % 60000 / 1000), static_cast<std::uint32_t>(t % 1000));
    queue_shaded_text(rdram, ctx, text, x, y, 0, palette, alpha);
}

// A participant's place, car and make elements around its time text.
void queue_result_row(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t participant, std::int32_t place,
                      std::int32_t y, std::uint32_t palette, std::uint32_t alpha, const auto& queue_time_text) {
    StackFrame frame{ctx, 0x28};
    const std::uint32_t text = frame.address(0x18);
    call(rdram, ctx, address::game_sprintf, text, place_format_801CAEFC, static_cast<std::uint32_t>(place + 1));
    queue_shaded_text(rdram, ctx, text, 32, y, 0, palette, alpha);
    const std::uint16_t car = entrant_model_u16_800E8858[participant].get(rdram);
    const std::uint32_t car_element = car_elements_u32_801C1610[car].get(rdram);
    queue_shaded_element(rdram, ctx, car_element, 52, y + 2, 12, palette, alpha);
    queue_time_text();
    queue_shaded_element(rdram, ctx, car_element, 160, y + 10, 10, palette, alpha);
    const std::uint16_t make = car_model_class_u16_8008EC10[car].get(rdram);
    queue_shaded_element(rdram, ctx, make_elements_u32_801C15F8[make].get(rdram), 160, y, 11, palette, alpha);
}

// Ranks the eight participants by their race times (compared unsigned, so no time is last); a
// tie goes to the lower index. The positions form a permutation of 0..7.
void rank_participants_by_time(std::uint8_t* rdram) {
    const std::int32_t race = event_number_s16_800E886A.get(rdram);
    for (std::uint32_t d = 0; d < participants; ++d) {
        const std::uint32_t t = race_times_u32_8015FC48[d].get(rdram);
        std::int16_t n = 0;
        for (std::uint32_t i = 0; i < participants; ++i) {
            const std::uint32_t other = race_times_u32_8015FC48[i].get(rdram);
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
        queue_result_row(rdram, ctx, i, p, y, 3, alpha, [&] {
            const std::uint32_t t = race_times_u32_8015FC48[i].get(rdram);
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
