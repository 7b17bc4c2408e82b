// The end screen of game mode 6, in address order: its title and course icon, the save system's
// load of the course's records into the records block, then the two tables of three records (a
// time, a name and an icon each) until A or B fades it out.

#include "front_end.h"
#include "game/flow_chains.h"
#include "game/input.h"

namespace {

using namespace game;
using namespace game::front_end;

// The screen object: the state of its records request (bit 15 once carried out) and the
// request's code halfword, which the controller thread replaces by its result.
class EndScreen : public GameObject {
public:
    using GameObject::GameObject;
    static constexpr std::uint16_t request_done = 0x8000;
    Field<std::uint16_t> request_state() const { return field<std::uint16_t>(0x12A); }
    Field<std::int16_t> request_code() const { return field<std::int16_t>(0x12C); }
    void clear_state() const {
        for (std::uint32_t offset = 0x120; offset <= 0x126; offset += 2) {
            set<std::uint16_t>(offset, 0);
        }
    }
};

constexpr std::int8_t end_screen_done = -7;

constexpr Member unparented_members[] = {
    {address::init_shared_background, 0x4010},
    {address::start_page_cursor_frame, 0x4011},
    {address::init_mode6_end_title, 0x4012},
    {address::init_mode6_end_icon, 0x4020},
};

// The course icon's animation by course, and the title's.
constexpr std::uint32_t course_icons_801C8F58 = 0x801C8F58;
constexpr std::uint16_t title_animation = 290;

// A row of a record table: its time and name texts, the icon code of its entry, where its texts
// stand, and its x at set-up (the table moves it with its parent).
class TableRow : public ScreenSprite {
public:
    using ScreenSprite::ScreenSprite;
    static constexpr std::uint16_t no_icon = 0xFFFF;
    std::uint32_t time_text() const { return address() + 0x120; }
    std::uint32_t name_text() const { return address() + 0x130; }
    Field<std::uint16_t> request_state() const { return field<std::uint16_t>(0x134); }
    Field<std::uint16_t> icon_code() const { return field<std::uint16_t>(0x136); }
    Field<std::int32_t> text_y() const { return field<std::int32_t>(0x138); }
    Field<double> own_x() const { return field<double>(0x140); }
    Field<float> scale() const { return field<float>(0x58); }
};

// A record table: its icon sprite and scale, the rows' sprite y (floats) and text y (words), the
// first of its three entries, where its texts stand from the tables' x, its name format, and its
// rows' set-up and drawer.
struct RecordTable {
    std::uint32_t descriptor;
    std::uint32_t sprite_ys;
    std::uint32_t text_ys;
    std::uint32_t scale;
    std::uint32_t first_entry;
    std::int32_t time_dx;
    std::int32_t name_dx;
    std::uint32_t name_format;
    std::uint32_t setup;
    std::uint32_t drawer;
};
constexpr RecordTable table_a{0x801C8F84, 0x801C8F98, 0x801C8FA4, 0x801CB0E0, 0, 24, 104, 0x801CB0B0,
                              address::init_record_table_a_row, address::draw_record_table_a_row};
constexpr RecordTable table_b{0x801C8FB0, 0x801C8FC4, 0x801C8FD0, 0x801CB0E4, 6, 164, 244, 0x801CB0B4,
                              address::init_record_table_b_row, address::draw_record_table_b_row};

// The icon animations by icon code (its low four bits, counted from 1).
constexpr std::uint32_t icon_animations_801C07EC = 0x801C07EC;

void init_table_row(std::uint8_t* rdram, vantor::RegisterContext* ctx, const RecordTable& table, std::uint32_t row) {
    const auto sprite = self<TableRow>(rdram);
    call(rdram, ctx, address::init_sprite_object, table.descriptor);
    sprite.scale().set(load<float>(rdram, table.scale));
    sprite.set_y(load<float>(rdram, table.sprite_ys + 4 * row));
    sprite.text_y().set(load<std::int32_t>(rdram, table.text_ys + 4 * row));
    sprite.own_x().set(sprite.x());
    const RecordEntry entry{rdram,
                            record_text_buffer_u32_80162D80.get(rdram) + RecordEntry::size * (table.first_entry + row)};
    const std::uint32_t time = entry.time_word().get();
    call(rdram, ctx, format_record_entry_time, time, sprite.time_text());
    sprite.icon_code().set(static_cast<std::uint16_t>(time >> 24));
    call(rdram, ctx, address::game_sprintf, sprite.name_text(), table.name_format, entry.name_address());
    const auto tables = parent_of<GameObject>(sprite);
    const EndScreen screen_object{rdram, tables.parent()};
    sprite.request_state().set(screen_object.request_state().get() & 0xF);
}

void start_table_row(std::uint8_t* rdram, vantor::RegisterContext* ctx, const RecordTable& table, std::uint32_t row) {
    call(rdram, ctx, table.setup, row);
    self<GameObject>(rdram).set_callback(table.drawer);
}

void draw_table_row(std::uint8_t* rdram, vantor::RegisterContext* ctx, const RecordTable& table) {
    const auto sprite = self<TableRow>(rdram);
    const std::int32_t x = screen(parent_of<ScreenSprite>(sprite).x());
    sprite.set_x(x + sprite.own_x().get());
    const std::int32_t y = sprite.text_y().get();
    queue_element(rdram, ctx, sprite.time_text(), x + table.time_dx, y, 7, 3);
    queue_element(rdram, ctx, sprite.name_text(), x + table.name_dx, y, 7, 3);
    if (sprite.animation() != TableRow::no_icon) {
        animate_and_draw(rdram, ctx);
    }
}

constexpr Member table_rows[] = {
    {address::start_record_table_a_row_first, 0x4111},  {address::start_record_table_a_row_second, 0x4112},
    {address::start_record_table_a_row_third, 0x4113},  {address::start_record_table_b_row_first, 0x4121},
    {address::start_record_table_b_row_second, 0x4122}, {address::start_record_table_b_row_third, 0x4123},
};

// The tables' labels: localised text, its x (from the tables' x: a constant, or a double of the
// overlay's data) and y.
struct TableLabel {
    std::uint32_t text;
    double dx;
    std::uint32_t dx_double;  // 0: `dx`
    std::int32_t y;
};
constexpr TableLabel table_labels[] = {
    {50, 24.0, 0, 84},          {51, 24.0, 0, 116},         {52, 24.0, 0, 148},
    {53, 0.0, 0x801CB0E8, 84}, {51, 0.0, 0x801CB0F0, 116}, {52, 0.0, 0x801CB0F8, 148},
};

}  // namespace

// The course's icon.
GAME_FUNCTION(init_mode6_end_icon) {
    const auto course = static_cast<std::uint32_t>(record_slot_s16_800E886C.get(rdram));
    start_sprite(rdram, ctx, 0x801C8F30, load<std::uint16_t>(rdram, course_icons_801C8F58 + 2 * course),
                 address::mode6_end_icon_step);
}

// Draws the course's icon.
GAME_FUNCTION(mode6_end_icon_step) { animate_and_draw(rdram, ctx); }

// The screen's title.
GAME_FUNCTION(init_mode6_end_title) {
    start_sprite(rdram, ctx, 0x801C8F70, title_animation, address::mode6_end_title_step);
}

// Draws the title.
GAME_FUNCTION(mode6_end_title_step) { animate_and_draw(rdram, ctx); }

// Asks the save system for the course's records (request 3).
GAME_FUNCTION(post_records_request) {
    const auto screen_object = self<EndScreen>(rdram);
    screen_object.request_code().set(load_records_request);
    call(rdram, ctx, address::os_send_message, save_request_queue_800F1330, screen_object.request_code().address(), 1u);
    screen_object.set_callback(address::wait_records_save);
}

// Waits until the request has been carried out, then goes on with the step it returns to.
GAME_FUNCTION(wait_records_save) {
    (void)ctx;
    const auto screen_object = self<EndScreen>(rdram);
    if (screen_object.request_code().get() != 0) {
        return;
    }
    screen_object.request_state().set(screen_object.request_state().get() | EndScreen::request_done);
    screen_object.set_callback(screen_object.return_callback());
}

// Opens the screen: its pictures, the records block, and the records request before the tables.
GAME_FUNCTION(start_mode6_end_screen) {
    const auto screen_object = self<EndScreen>(rdram);
    for (const Member& member : unparented_members) {
        create_unparented(rdram, ctx, member.step, member.id);
    }
    screen_object.clear_state();
    screen_object.position().x().set(0.0);
    record_text_buffer_u32_80162D80.set(rdram, record_texts_80162D88);
    screen_object.request_state().set(load_records_request);
    call(rdram, ctx, address::set_object_step, address::post_records_request, address::mode6_end_show_tables);
}

// The records are there: the tables, fading in.
GAME_FUNCTION(mode6_end_show_tables) {
    create_child(rdram, ctx, address::start_record_tables, 0x4100);
    fade_in(rdram, ctx);
    self<GameObject>(rdram).set_callback(address::mode6_end_wait_fade);
}

// Waits for the fade-in.
GAME_FUNCTION(mode6_end_wait_fade) {
    (void)ctx;
    if (fade_is(rdram, fade_idle)) {
        self<GameObject>(rdram).set_callback(address::mode6_end_wait_input);
    }
}

// A or B on the first pad (with their sounds) ends the screen.
GAME_FUNCTION(mode6_end_wait_input) {
    if (menu_choice(rdram, ctx, 0) != 0) {
        self<GameObject>(rdram).set_callback(address::mode6_end_fade_out);
    }
}

// Fades the screen out.
GAME_FUNCTION(mode6_end_fade_out) {
    fade_out(rdram, ctx);
    self<GameObject>(rdram).set_callback(address::mode6_end_finish);
}

// Answers the flow once the fade covers the screen.
GAME_FUNCTION(mode6_end_finish) {
    if (!fade_is(rdram, fade_covered)) {
        return;
    }
    screen_result_s8_800E8835.set(rdram, end_screen_done);
    call(rdram, ctx, address::queue_object_kill_range, screen_object_id, 0x4FFFu);
    self<GameObject>(rdram).set_callback(address::kill_current_object);
}

// Formats a record entry's time into `text` and chooses the running row's icon by the entry's
// icon code (none without one).
GAME_FUNCTION(format_record_entry_time) {
    const auto [time, text] = arguments<std::uint32_t, std::uint32_t>(rdram, ctx);
    call(rdram, ctx, address::format_time_text, time & 0x00FFFFFFu, text);
    const std::uint32_t code = (time >> 24) & 0x7Fu;
    const auto row = self(rdram);
    // A code without its low four bits would index the table at -1: such an entry has no icon.
    if (code != 0 && (code & 0xFu) != 0) {
        row.start_animation(load<std::uint16_t>(rdram, icon_animations_801C07EC + 2 * ((code & 0xFu) - 1)));
    } else {
        row.set_animation(TableRow::no_icon);
    }
}

// Sets a row of the first table up (argument: the row, 0..2).
GAME_FUNCTION(init_record_table_a_row) { init_table_row(rdram, ctx, table_a, argument(rdram, ctx, 0)); }

// The first table's first row.
GAME_FUNCTION(start_record_table_a_row_first) { start_table_row(rdram, ctx, table_a, 0); }

// The first table's second row.
GAME_FUNCTION(start_record_table_a_row_second) { start_table_row(rdram, ctx, table_a, 1); }

// The first table's third row.
GAME_FUNCTION(start_record_table_a_row_third) { start_table_row(rdram, ctx, table_a, 2); }

// Draws a row of the first table where the tables stand.
GAME_FUNCTION(draw_record_table_a_row) { draw_table_row(rdram, ctx, table_a); }

// Sets a row of the second table up (argument: the row, 0..2).
GAME_FUNCTION(init_record_table_b_row) { init_table_row(rdram, ctx, table_b, argument(rdram, ctx, 0)); }

// The second table's first row.
GAME_FUNCTION(start_record_table_b_row_first) { start_table_row(rdram, ctx, table_b, 0); }

// The second table's second row.
GAME_FUNCTION(start_record_table_b_row_second) { start_table_row(rdram, ctx, table_b, 1); }

// The second table's third row.
GAME_FUNCTION(start_record_table_b_row_third) { start_table_row(rdram, ctx, table_b, 2); }

// Draws a row of the second table where the tables stand.
GAME_FUNCTION(draw_record_table_b_row) { draw_table_row(rdram, ctx, table_b); }

// The two tables: their six rows, then their labels.
GAME_FUNCTION(start_record_tables) {
    create_members(rdram, ctx, table_rows);
    self<GameObject>(rdram).set_callback(address::draw_record_tables);
}

// Draws the tables' labels where the screen stands.
GAME_FUNCTION(draw_record_tables) {
    const auto tables = self(rdram);
    tables.set_x(parent_of<ScreenSprite>(tables).x());
    for (const TableLabel& label : table_labels) {
        const double dx = label.dx_double != 0 ? load<double>(rdram, label.dx_double) : label.dx;
        queue_element(rdram, ctx, localised(rdram, label.text).element(), screen(tables.x() + dx), label.y, 0, 0);
    }
}
