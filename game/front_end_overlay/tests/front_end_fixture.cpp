/*
 * Fills fake game memory for the front end tests and answers their questions about the last
 * recorded frame. The FrontEndTest constructor binds the overlay's functions and a few recording
 * routines to their addresses, then write_rom_data writes the tables, sprite descriptors and texts
 * that the screens read. Many values are built so that a text or number shows its table, row or
 * language. Some writers share memory, so their order matters: later ones overwrite parts of
 * earlier texts. The recorders reach the test's fakes through one global pointer, which the
 * constructor sets by calling model_recorders.
 */
#include "front_end_fixture.h"

#include <cstdio>
#include <string>
#include <utility>

#include "game/call.h"
#include "game/objects.h"

namespace front_end_test {

namespace {

// The included list uses this macro once per function, and each use becomes one pair of address
// and function. The size is part of the list's format but is not needed for binding.
#define GAME_FUNCTION_ENTRY(address, size, name) Listed{address, name},
constexpr Listed listed_functions[] = {
#include "game/overlay_section.inc"
};

// The sprite descriptors of the overlay's data that these screens set their sprites up from.
struct Descriptor {
    std::uint32_t address;
    float x;
    // Few sprites need a layer of their own; the entries that leave it out get 0.
    std::uint16_t layer = 0;
};

// Gives address, x and layer only; write_rom_data adds the shared y of 120. Loops add the regular
// runs, in which descriptors lie 0x14 bytes apart.
std::vector<Descriptor> descriptors() {
    std::vector<Descriptor> out = {
        {0x801C0CB8, frame_x},   {0x801C0CCC, frame_x},   {0x801C0CE0, 200.0f},    {0x801C0CF4, 220.0f},
        {0x801C19CC, 60.0f},     {0x801C19E0, 60.0f},     {0x801C19F4, 60.0f},     {0x801C1A08, 60.0f},
        {0x801C0630, picture_x}, {0x801C0644, picture_x}, {0x801C0658, picture_x},
        // The car page's marker, marks and second choice; the course page's pictures and marks.
        {0x801C09BC, 0.0f},      {0x801C091C, 30.0f},     {0x801C0930, 200.0f},    {0x801C09E4, 120.0f},
        {0x801C09D0, 160.0f},    {0x801C0A44, 50.0f},     {0x801C0A58, course_picture_x, course_picture_layer},
        {0x801C0A6C, 40.0f},     {0x801C0A80, 240.0f},
        // The two-player strip: three pictures, two fixed sprites, the marker and the options.
        {0x801C0B6C, strip_picture_x}, {0x801C0B80, 150.0f}, {0x801C0B94, 200.0f}, {0x801C0BA8, 20.0f},
        {0x801C0BBC, 260.0f},    {0x801C0BF8, 0.0f},      {0x801C0C0C, 120.0f},    {0x801C0C20, 170.0f},
        // The opponents page: menu items, candidate picture, marks, shade marker and rows.
        {0x801C0A94, 40.0f},     {0x801C0AD0, 200.0f},    {0x801C0AE4, 180.0f},    {0x801C0AF8, 280.0f},
        {0x801C0B0C, 0.0f},      {0x801C0B20, 120.0f},
        // The list page's content; the standings rows, their sprites and the first row's marker.
        {0x801C0C70, 200.0f},    {0x801C178C, 40.0f},     {0x801C17F4, 60.0f},     {0x801C1808, 80.0f},
        {0x801C181C, 100.0f},    {0x801C17C0, 20.0f},
    };
    // These are listed because they are not one run: between 0x801C0908 and 0x801C0944 lie two
    // descriptors, 0x801C091C and 0x801C0930, that belong to other sprites.
    const std::uint32_t car_pictures[] = {0x801C08E0, 0x801C08F4, 0x801C0908, 0x801C0944, 0x801C0958,
                                          0x801C096C, 0x801C0980, 0x801C0994, 0x801C09A8};
    for (std::uint32_t k = 0; k < std::size(car_pictures); ++k) {
        out.push_back({car_pictures[k], car_picture_x(k)});
    }
    // Main menu labels and panels, main menu transition pictures, two-item page items.
    for (std::uint32_t n = 0; n < 10; ++n) {
        // The second five repeat the x positions of the first five: n = 7 is the descriptor at
        // 0x801C075C and gets item_x(2).
        out.push_back({0x801C06D0 + 0x14 * n, item_x(n % 5)});
    }
    for (std::uint32_t n = 0; n < 4; ++n) {
        out.push_back({0x801C0680 + 0x14 * n, picture_x});
    }
    for (const std::uint32_t address : {0x801C05B8u, 0x801C05CCu, 0x801C05E0u, 0x801C0608u, 0x801C061Cu}) {
        // The item number comes from the distance to the first descriptor, so the gap in the list
        // is kept: 0x801C0608 is 0x50 bytes on and becomes item 4, and item 3 is left out.
        out.push_back({address, item_x((address - 0x801C05B8u) / 0x14)});
    }
    return out;
}

// The two-item pages' name formats.
constexpr std::uint32_t name_formats[] = {0x801C9B10, 0x801C9B1C, 0x801C9B28, 0x801C9B34, 0x801C9B40,
                                          0x801C9B4C, 0x801C9B58, 0x801C9B68, 0x801C9B74, 0x801C9B84,
                                          0x801C9B90, 0x801C9BA0, 0x801C9BA8, 0x801C9BB4, 0x801C9BC0};

// The name formats of the car model's parts.
constexpr std::pair<std::uint32_t, const char*> part_names[] = {
    {0x801C9CA8, "body"},   {0x801C9CB4, "wheel 0"}, {0x801C9CC0, "wheel 2"},
    {0x801C9CCC, "wheel 1"}, {0x801C9CD8, "wheel 3"}, {0x801C9CE4, "extra"},
};

// The settings texts: label and value entries of the localised table, texts, fixed elements and
// the formats of the distance from the middle.
constexpr std::pair<std::uint32_t, const char*> setting_texts[] = {
    {0x801C9BF4, "-"},   {0x801C9C70, ">"},   {0x801C9BF8, "B%d"}, {0x801C9C08, "b%d"},
    {0x801C9C18, "l%d"}, {0x801C9C2C, "A%d"}, {0x801C9C3C, "a%d"}, {0x801C9C4C, "r%d"},
};
// Eight texts of 8 bytes start here, four for the simultaneous page and then four for the
// sequential one, 64 bytes in all.
constexpr std::uint32_t choice_texts_801CA100 = 0x801CA100;
// Where the texts of the menus' tables lie in the test's memory.
constexpr std::uint32_t text_pool = 0x806B0000;
// A pool has to end before the next one starts. The menus' texts have 0x8000 bytes up to
// after_race_pool, and the texts there have 0x4000 bytes up to this pool.
constexpr std::uint32_t pak_text_pool = 0x806BC000;
// Counts the entries of the first pass, 0 to 199. write_after_race_data later writes 50 to 199
// again and adds 200 to 209.
constexpr std::uint32_t language_entries = 200;

// Element n of the localised table: `text` at x = n in every language.
void write_localised_element(testsupport::Rdram& rdram, std::uint32_t n, std::uint32_t text) {
    // All three language columns get the same text and x, so a check on such an element does not
    // depend on the chosen language.
    for (std::uint32_t language = 0; language < 3; ++language) {
        const std::uint32_t entry = game::language_element_table_80093850 + game::LanguageElement::size * n +
                                    game::LanguageElement::column * language;
        rdram.write_u32(entry, text);
        rdram.write_u16(entry + 4, static_cast<std::uint16_t>(n));
        rdram.write_u16(entry + 6, 0);
    }
}

// Has to run before the menu and after-race writers: they overwrite or repoint part of the
// localised texts made at its end.
void write_page_data(testsupport::ScreenFakes& fakes) {
    testsupport::Rdram& rdram = fakes.rdram();
    // Nine tables follow each other with one halfword per car, 14 * 2 = 28 bytes each, so table 1
    // starts at 0x801C07D0. The row pictures' table of the same size ends where table 0 begins.
    for (std::uint32_t k = 0; k < 9; ++k) {
        std::vector<std::uint16_t> pictures;
        for (std::int32_t car = 0; car < 14; ++car) {
            pictures.push_back(car_picture(k, car));
        }
        fakes.write_halfwords(0x801C07B4 + 28 * k, pictures);
    }
    std::vector<std::uint16_t> row_pictures;
    for (std::int32_t car = 0; car < 14; ++car) {
        row_pictures.push_back(opponent_row_picture(car));
    }
    fakes.write_halfwords(0x801C0798, row_pictures);
    for (std::uint32_t r = 0; r < 7; ++r) {
        rdram.write_u8(0x801C0C84 + r, static_cast<std::uint8_t>(unlocked_list_row_text + r));
    }
    for (std::uint32_t r = 0; r < 4; ++r) {
        rdram.write_u8(0x801C0C8C + r, static_cast<std::uint8_t>(list_row_text + r));
    }
    std::vector<std::uint16_t> list_pictures;
    for (std::int32_t row = 0; row < 6; ++row) {
        list_pictures.push_back(list_row_picture(row));
    }
    fakes.write_halfwords(0x801C0A10, list_pictures);
    fakes.write_halfwords(0x801C0C90, {1, 1, 1, 0, 0});
    fakes.write_halfwords(0x801C0C9C, {1, 2, 3});
    for (std::uint32_t k = 0; k < 5; ++k) {
        rdram.write_u8(0x801C0CA4 + k, static_cast<std::uint8_t>(option_label_text + k));
    }
    for (std::uint32_t i = 0; i < std::size(series_setting_maxima); ++i) {
        rdram.write_u32(0x801C0570 + 4 * i, series_setting_maxima[i]);
    }
    for (std::uint32_t k = 0; k < 2; ++k) {
        // The two course tables do not touch: 0x801C09F8 + 24 is 0x801C0A10, where the six list
        // pictures lie, and the second table follows 12 bytes later.
        std::vector<std::uint16_t> pictures;
        for (std::int32_t course = 0; course < 12; ++course) {
            pictures.push_back(course_picture(k, course));
        }
        fakes.write_halfwords(k == 0 ? 0x801C09F8 : 0x801C0A1C, pictures);
    }
    rdram.write_f64(0x801C9D08, course_page_x);
    rdram.write_f64(0x801C9D10, settings_page_x);
    rdram.write_f64(0x801C9D18, settings_page_x);
    rdram.write_f64(0x801C9D38, first_strip_y);
    for (std::uint32_t i = 0; i < std::size(race_classes); ++i) {
        rdram.write_u16(0x801C059C + 2 * i, static_cast<std::uint16_t>(race_classes[i]));
    }
    for (std::uint32_t i = 0; i < std::size(courses); ++i) {
        rdram.write_u16(0x801C05A4 + 2 * i, static_cast<std::uint16_t>(courses[i]));
    }
    for (std::uint32_t i = 0; i < std::size(simultaneous_maxima); ++i) {
        rdram.write_u32(0x801C0580 + 4 * i, simultaneous_maxima[i]);
    }
    for (std::uint32_t i = 0; i < std::size(sequential_maxima); ++i) {
        rdram.write_u32(0x801C0590 + 4 * i, sequential_maxima[i]);
    }

    // Car n's wheels stand at (n, 2n, 3n) and (4n, 5n, 6n) before the factor; no car has the
    // extra part.
    rdram.write_f64(0x801C9D48, wheel_scale);
    // The car number indexes this table directly, so car 0 needs an entry too; its vectors are all
    // 0.
    for (std::uint32_t car = 0; car < 15; ++car) {
        rdram.write_u32(0x801C0D98 + 4 * car, wheel_vectors_of(car));
        for (std::uint32_t axis = 0; axis < 6; ++axis) {
            // Car 3, for example, gets 3, 6, 9 and then 12, 15, 18. The factor of 2 turns its
            // first vector into 6, 12, 18.
            rdram.write_f32(wheel_vectors_of(car) + 4 * axis, static_cast<float>((axis + 1) * car));
        }
    }
    // The flag bytes start right behind the 15 addresses, at 0x801C0D98 + 60. A test that wants
    // the extra part sets its own car's byte to 1.
    for (std::uint32_t car = 0; car < 16; ++car) {
        rdram.write_u8(0x801C0DD4 + car, 0);
    }
    for (const auto& [address, name] : part_names) {
        rdram.write_string(address, name);
    }

    // Lists of localised element numbers, one byte each: 10 leads to the text E10. No number
    // occurs in two lists, so a text on screen shows which list it came from.
    const std::pair<std::uint32_t, std::vector<std::uint8_t>> entry_tables[] = {
        {0x801C0C34, {10, 11, 12, 13, 14, 15}}, {0x801C0C3C, {20, 21, 22}}, {0x801C0C40, {23, 24}},
        {0x801C0C54, {30, 31, 32, 33}},         {0x801C0C58, {40, 41, 42}}, {0x801C0C5C, {43, 44, 45}},
    };
    for (const auto& [address, entries] : entry_tables) {
        std::uint32_t at = address;
        for (const std::uint8_t entry : entries) {
            rdram.write_u8(at++, entry);
        }
    }
    for (const auto& [address, text] : setting_texts) {
        rdram.write_string(address, text);
    }
    // Row 0 of the simultaneous page shows "S0".."S3", row 1 of the sequential page "Q0".."Q3".
    for (std::uint32_t i = 0; i < 4; ++i) {
        const std::uint32_t simultaneous = choice_texts_801CA100 + 8 * i;
        const std::uint32_t sequential = choice_texts_801CA100 + 32 + 8 * i;
        // A text slot has 8 bytes and so does this buffer; a letter, a digit and the terminator
        // use three of them.
        char name[8];
        std::snprintf(name, sizeof name, "S%u", i);
        rdram.write_string(simultaneous, name);
        std::snprintf(name, sizeof name, "Q%u", i);
        rdram.write_string(sequential, name);
        // These texts are reached through address tables, so the text and its address are both
        // written.
        rdram.write_u32(0x801C0C44 + 4 * i, simultaneous);
        rdram.write_u32(0x801C0C60 + 4 * i, sequential);
    }
    // An 8-byte slot holds the longest text, E199, with its terminator. The text repeats the
    // entry's number, so a check for E53 names entry 53.
    for (std::uint32_t n = 0; n < language_entries; ++n) {
        const std::uint32_t text = language_text_801CA200 + 8 * n;
        rdram.write_string(text, numbered("E%u", n));
        write_localised_element(rdram, n, text);
    }
}

// Writes `text` into the pool and `table[index]` = its address.
class TextPool {
public:
    // The start has to be a multiple of 4, because the pool moves on in steps of 4 and never
    // aligns the first text.
    explicit TextPool(testsupport::Rdram& rdram, std::uint32_t start = text_pool) : rdram_(rdram), next_(start) {}
    void entry(std::uint32_t table, std::uint32_t index, const std::string& text) {
        rdram_.write_string(next_, text);
        rdram_.write_u32(table + 4 * index, next_);
        // Rounds the length plus terminator up to a multiple of 4: three characters take 4 bytes,
        // four characters take 8.
        next_ += static_cast<std::uint32_t>(text.size() + 4) & ~3u;
    }
    // The text's address, for a table that the test writes itself.
    std::uint32_t text(const std::string& text) {
        // The address is taken before next_ moves on, so the caller gets the start of this text.
        const std::uint32_t at = next_;
        rdram_.write_string(next_, text);
        next_ += static_cast<std::uint32_t>(text.size() + 4) & ~3u;
        return at;
    }
    // The text is the prefix and the index, so prefix V1- with a count of 2 gives V1-0 and V1-1.
    void entries(std::uint32_t table, std::uint32_t count, const std::string& prefix) {
        for (std::uint32_t i = 0; i < count; ++i) {
            entry(table, i, prefix + std::to_string(i));
        }
    }

private:
    testsupport::Rdram& rdram_;
    // Address of the next free byte. It only moves forward, so a pool does not overwrite its own
    // texts.
    std::uint32_t next_;
};

void write_mode_menu_data(testsupport::ScreenFakes& fakes) {
    testsupport::Rdram& rdram = fakes.rdram();
    for (const std::uint32_t address : {0x801C0E24u, 0x801C0E38u, 0x801C0E4Cu, 0x801C0E88u, 0x801C0ECCu, 0x801C0EE0u,
                                        0x801C0EF4u, 0x801C1100u, 0x801C1264u, 0x801C13BCu, 0x801C13E8u, 0x801C13FCu}) {
        fakes.write_sprite_descriptor(address, {.x = 40.0f, .y = 50.0f, .layer = 2});
    }
    for (std::int16_t series = 1; series <= 8; ++series) {
        // Series count from 1, so the base lies one halfword before the first picture: series 1 is
        // at 0x801C0E9C. The second table starts at 0x801C0EAC, right behind series 8 of the
        // first.
        rdram.write_u16(0x801C0E9A + 2 * static_cast<std::uint32_t>(series), series_picture(series, false));
        rdram.write_u16(0x801C0EAA + 2 * static_cast<std::uint32_t>(series), series_picture(series, true));
    }
    rdram.write_f64(0x801CA398, series_picture_y);
    for (std::int16_t car = 0; car < 15; ++car) {
        rdram.write_u16(0x801C0DF0 + 2 * static_cast<std::uint32_t>(car), row_marker_picture(car));
    }
    for (std::int32_t row = 0; row < 6; ++row) {
        // The double goes through a signed integer first, because turning a negative double
        // straight into an unsigned type is undefined in C++.
        rdram.write_u16(0x801C0F08 + 2 * static_cast<std::uint32_t>(row),
                        static_cast<std::uint16_t>(static_cast<std::int32_t>(row_marker_y(row))));
    }

    TextPool texts{rdram};
    // Pairs of table address and row count. A table holds all rows of language 0, then of 1, then
    // of 2, so 5 rows take 3 * 5 * 4 = 60 bytes, and 0x801C0F14 is followed by 0x801C0F50. A count
    // that is too high would run into the next table.
    const std::pair<std::uint32_t, std::uint32_t> row_tables[] = {
        {0x801C0F14, 5}, {0x801C0F50, 4}, {0x801C0F80, 5}, {0x801C0FBC, 4}, {0x801C0FEC, 5},
        {0x801C1028, 5}, {0x801C1064, 5}, {0x801C10A0, 5}, {0x801C10DC, 3},
    };
    for (const auto& [table, rows] : row_tables) {
        for (std::uint32_t language = 0; language < 3; ++language) {
            for (std::uint32_t row = 0; row < rows; ++row) {
                // The text repeats the table's address, the language and the row, so no two
                // entries look alike and a mix-up can be read from the failed check.
                texts.entry(table + 4 * rows * language, row, menu_row_text(table, language, row));
            }
        }
    }

    // The settings panel's tables.
    texts.entries(0x801C1278, 8, "L");
    texts.entries(0x801C1298, 2, "V1-");
    texts.entries(0x801C12A0, 10, "V10-");
    texts.entries(0x801C12DC, 4, "H");
    texts.entries(0x801C12EC, 5, "O");
    texts.entries(0x801C1344, 10, "P10-");
    // These texts are written in place, not through the pool, so each has to fit its slot:
    // 0x801CA46C and 0x801CA470 are 4 bytes apart, enough for two characters and the terminator.
    const std::pair<std::uint32_t, const char*> short_texts[] = {
        {0x801CA46C, "FL"},
        {0x801CA470, "RP"},
        {0x801CA474, "FP"},
        {0x801CA478, "RL"},
        {0x801CA47C, "Row1"},
        {0x801CA4A8, "Row10"},
        {0x801CA4E8, "aL"},
        {0x801CA4EC, "bP"},
        {0x801CA4F0, "aP"},
        {0x801CA4F4, "bL"},
        // The split panels' headers and row 2's choices.
        {0x801C11C8, "h0"},
        {0x801C11CC, "h1"},
        {0x801C11D0, "r2a"},
        {0x801C11D4, "r2b"},
    };
    for (const auto& [address, text] : short_texts) {
        rdram.write_string(address, text);
    }
    for (std::int32_t row = 0; row <= 10; ++row) {
        const auto r = static_cast<std::uint32_t>(row);
        // The high byte is not part of the last value.
        rdram.write_u16(0x801C1300 + 2 * r, static_cast<std::uint16_t>(0xAB00 | panel_last_values[r]));
        rdram.write_u32(0x801C1318 + 4 * r, 100 + r);
        rdram.write_u16(0x801C13D0 + 2 * r, bar_picture(row));
        // Row 0 has no window picture. The table holds ten, so row 1 uses index 0 and row 10 uses
        // index 9.
        if (row >= 1) {
            rdram.write_u16(0x801C12C8 + 2 * (r - 1), window_picture(row));
        }
    }
    for (std::int16_t series = 1; series <= 8; ++series) {
        for (std::int32_t i = 0; i < 5; ++i) {
            // Each series has five halfwords and series count from 1: value 4 of series 3 lies at
            // 10 * 2 + 2 * 4 = 28. Both tables below share this layout.
            const auto at = 10 * static_cast<std::uint32_t>(series - 1) + 2 * static_cast<std::uint32_t>(i);
            rdram.write_u16(0x801C136C + at, static_cast<std::uint16_t>(panel_default(series, i)));
            rdram.write_u16(0x801C11EC + at, static_cast<std::uint16_t>(split_default(series, i)));
        }
    }

    // The split panels' choice texts, last choices and the tenth row's one-character values.
    texts.entries(0x801C1114, 5, "c");
    for (std::uint32_t i = 0; i < std::size(split_last_choices); ++i) {
        // The choice sits in the low bits. 0xCD in the top byte makes a read of the whole word
        // give a wrong number, much as 0xAB does for the panel's last values.
        rdram.write_u32(0x801C11A0 + 4 * i, 0xCD000000u | static_cast<std::uint32_t>(split_last_choices[i]));
    }
    for (std::uint32_t v = 0; v < 10; ++v) {
        // Each value takes two bytes, the digit and a terminator, so it can be shown as a string
        // from its own address.
        rdram.write_u8(0x801C11D8 + 2 * v, static_cast<std::uint8_t>('0' + v));
        rdram.write_u8(0x801C11D8 + 2 * v + 1, 0);
    }
}

// The screens after a race: their sprites, texts, formats and tables.
constexpr std::uint32_t after_race_pool = 0x806B8000;

// Has to follow the menus' data, whose short texts lie over some localised texts; the loop at the
// end points those entries to fresh copies.
void write_after_race_data(testsupport::ScreenFakes& fakes) {
    testsupport::Rdram& rdram = fakes.rdram();
    for (const std::uint32_t address : {0x801C1880u, 0x801C1894u, 0x801C18A8u, 0x801C18E4u, 0x801C18F8u, 0x801C1960u,
                                        0x801C8FDCu, 0x801C8FF0u, 0x801C9018u, 0x801C902Cu, 0x801C90C4u}) {
        fakes.write_sprite_descriptor(address, {.x = 30.0f, .y = 40.0f, .layer = after_race_layer});
    }
    TextPool texts{rdram, after_race_pool};
    for (std::uint32_t row = 0; row < 3; ++row) {
        for (std::uint32_t language = 0; language < 3; ++language) {
            // A row has three addresses, 12 bytes, one per language: R1L2 is reached through
            // 0x801C164C + 12 + 8.
            texts.entry(0x801C164C + 12 * row, language, numbered("R%uL%u", row, language));
        }
    }
    // The lap list: its number formats and arrows; the record time rows' place formats and labels.
    rdram.write_string(0x801CADC8, "#%d");
    rdram.write_string(0x801CADD0, "n%d");
    rdram.write_string(0x801CADD8, "N%d");
    // The arrows are reached through an address, while the number formats beside them are stored
    // in place.
    rdram.write_u32(0x801CADC4, texts.text("UP"));
    rdram.write_u32(0x801CADE0, texts.text("DOWN"));
    // Each row lists a format and a label for language 0, then 1, then 2, so language 2 uses
    // columns 4 and 5. The distances between the addresses vary, so they cannot be computed.
    const std::uint32_t record_row_texts[3][6] = {
        {0x801CADE4, 0x801CADEC, 0x801CADFC, 0x801CAE08, 0x801CAE18, 0x801CAE20},
        {0x801CAE30, 0x801CAE38, 0x801CAE48, 0x801CAE54, 0x801CAE68, 0x801CAE70},
        {0x801CAE80, 0x801CAE88, 0x801CAE98, 0x801CAEA4, 0x801CAEB8, 0x801CAEC0},
    };
    for (std::uint32_t row = 0; row < 3; ++row) {
        for (std::uint32_t language = 0; language < 3; ++language) {
            // The format is the same everywhere; only the label names its row and language, so it
            // shows which pair a screen picked.
            rdram.write_string(record_row_texts[row][2 * language], "P%d");
            rdram.write_string(record_row_texts[row][2 * language + 1], numbered("C%uL%u", row, language));
        }
    }
    for (std::uint32_t i = 0; i < 6; ++i) {
        rdram.write_string(0x801CB02C + 4 * i, numbered("s%u", i));
    }
    // The event sprites' label animations by event.
    for (std::uint32_t event = 0; event < 9; ++event) {
        rdram.write_u16(0x801C0A32 + 2 * event, static_cast<std::uint16_t>(event_label_animation(event)));
    }
    // The two-player screen's titles, colours and turn.
    rdram.write_string(0x801CB05C, "SECOND");
    for (std::uint32_t language = 0; language < 3; ++language) {
        texts.entry(0x801C1974, language, numbered("WIN%u", language));
        texts.entry(0x801C1980, language, numbered("FOUR%u", language));
    }
    // Four different values, 11 to 14, so a check can tell which entry was used.
    for (std::uint32_t i = 0; i < 4; ++i) {
        rdram.write_u32(0x801C198C + 4 * i, 11 + i);
    }
    rdram.write_f64(0x801CB0A0, 1.5);
    // The name entry: the empty name, and four rows of eleven letters per language.
    rdram.write_string(0x801CB0B8, "xyz");
    for (std::uint32_t language = 0; language < 3; ++language) {
        for (std::uint32_t cell = 0; cell < 44; ++cell) {
            // The letters lie row by row: cell 27 is row 2, column 5, as 2 * 11 + 5 = 27. No
            // terminator follows, and the next language starts right after 44 bytes.
            rdram.write_u8(0x801C9040 + 44 * language + cell, grid_letter(language, cell / 11, cell % 11));
        }
    }
    // The localised texts of these screens, in a pool of their own: the menus' pool of the
    // localised texts shares its space with their short texts, and the result rows' markers and
    // labels lie past its end.
    for (std::uint32_t n = 50; n < 210; ++n) {
        // Only the table entries are pointed elsewhere; the old texts are not touched. Entry 50's
        // old slot began 400 bytes into the first pool. Entries 0 to 49 keep their texts there,
        // and 200 to 209 get their first text here.
        write_localised_element(rdram, n, texts.text(numbered("E%u", n)));
    }
}

// The controller-pak screens: their sprites, the START hint's entries, the failure texts, the
// points by place, the panels' and rows' y tables, the race numbers, the rows' label formats and
// the message lines ("M<code>/<line>").
void write_pak_screen_data(testsupport::ScreenFakes& fakes) {
    testsupport::Rdram& rdram = fakes.rdram();
    TextPool texts{rdram, pak_text_pool};
    for (const std::uint32_t address : {0x801C1410u, 0x801C1424u, 0x801C143Cu, 0x801C14D0u, 0x801C1518u, 0x801C1558u}) {
        fakes.write_sprite_descriptor(address, {.x = 20.0f, .y = 30.0f, .layer = 3});
    }
    for (std::uint32_t i = 0; i < 4; ++i) {
        // Four element numbers in a row, stored as bytes, so the last one has to stay below 256.
        rdram.write_u8(0x801C1438 + i, static_cast<std::uint8_t>(pak_hint_entry + i));
    }
    for (std::uint32_t language = 0; language < 3; ++language) {
        texts.entry(0x801C1450, language, numbered("SAVE FAILED%u", language));
        texts.entry(0x801C146C, language, numbered("SETUP FAILED%u", language));
    }
    fakes.write_halfwords(0x801C145C, {pak_points_by_place.begin(), pak_points_by_place.end()});
    // The tables follow each other: 8 halfwords lead from 0x801C14E4 to 0x801C14F4, so a ninth
    // entry in the first would land in the second. Only the last table has 9.
    for (const auto& [table, entries] :
         {std::pair{0x801C14E4u, 8u}, std::pair{0x801C14F4u, 8u}, std::pair{0x801C1504u, 9u}}) {
        std::vector<std::uint16_t> y;
        for (std::uint32_t kind = 0; kind < entries; ++kind) {
            y.push_back(static_cast<std::uint16_t>(pak_panel_y(table, kind)));
        }
        fakes.write_halfwords(table, y);
    }
    fakes.write_halfwords(0x801C1550, {60, 90, 120, 150});
    // Each height is 4 more than its counterpart in 0x801C1550, so mixing up the two tables
    // changes the result.
    fakes.write_halfwords(0x801C156C, {64, 94, 124, 154});
    texts.entries(0x801C152C, 9, "RACE");
    for (std::uint32_t language = 0; language < 3; ++language) {
        // The doubled percent sign comes out as a single one: language 2 gets S%d/2, which is
        // itself a format for the row number. With its terminator it takes 6 of the 8 bytes per
        // language.
        rdram.write_string(0x801CAAEC + 8 * language, numbered("S%%d/%u", language));
        rdram.write_string(0x801CAB04 + 8 * language, numbered("R%%d/%u", language));
    }
    // Start address and line distance of each message, paired by index with the codes below. A
    // distance of 0 marks a message with a single line.
    const std::pair<std::uint32_t, std::uint32_t> lines[] = {{0x801CA558, 40}, {0x801CA6C0, 36}, {0x801CA828, 0},
                                                             {0x801CA840, 36}, {0x801CA984, 36}};
    const std::uint32_t codes[] = {3, 5, 6, 8, 7};
    for (std::uint32_t m = 0; m < std::size(lines); ++m) {
        const auto [first, stride] = lines[m];
        // Code 6 has one line, code 5 has ten and the others nine. Code 3 takes 9 * 40 = 360 bytes
        // and code 5 takes 10 * 36 = 360, so each ends exactly where the next message begins.
        for (std::uint32_t i = 0; i < (stride == 0 ? 1u : 9u + (codes[m] == 5 ? 1u : 0u)); ++i) {
            rdram.write_string(first + stride * i, numbered("M%u/%u", codes[m], i));
        }
    }
}

// The recorders are plain function pointers and cannot carry their test with them, so they find
// its fakes here. The pointer has to be set, to fakes that still exist, before a recorder runs.
testsupport::ScreenFakes* recording_fakes = nullptr;

// Without fakes the call is reported as a test failure that names the routine, and the null
// pointer is not used.
void record(const char* routine, std::vector<std::uint32_t> args) {
    if (recording_fakes == nullptr) {
        ADD_FAILURE() << routine << " called without the recorders' fakes";
        return;
    }
    recording_fakes->record(routine, std::move(args));
}

void record_view(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    record("build_object_view_matrix", {game::argument(rdram, ctx, 0)});
}
// The current object is not an argument of the routine. It is recorded as a second one because
// models_drawn reads it back from position 1.
void record_model(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    record("add_model_to_render_list", {game::argument(rdram, ctx, 0), game::current_object_u32_800DB5D0.get(rdram)});
}
void record_light_copy(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    record("copy_light_set", {game::argument(rdram, ctx, 0), game::argument(rdram, ctx, 1), game::argument(rdram, ctx, 2)});
}

// The resident time formatter: "T<milliseconds>", or its fixed text for 0.
void write_time_text(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    // Argument 0 is the time and argument 1 the destination, which needs room for the text and its
    // terminator: T61000 takes 7 bytes.
    const std::uint32_t time = game::argument(rdram, ctx, 0);
    const std::string text = time == 0 ? std::string{no_time_text} : numbered("T%u", time);
    std::uint32_t at = game::argument(rdram, ctx, 1);
    for (const char c : text) {
        game::store<std::uint8_t>(rdram, at++, static_cast<std::uint8_t>(c));
    }
    game::store<std::uint8_t>(rdram, at, 0);
}

constexpr Listed recorders[] = {
    {game::address::format_time_text, write_time_text},
    {game::address::build_object_view_matrix, record_view},
    {game::address::add_model_to_render_list, record_model},
    {game::address::copy_light_set, record_light_copy},
};

// Picks one argument from each matching call, in call order; without a match the list is empty.
// The position is not checked, so it has to exist in the routine's recorded calls.
std::vector<std::uint32_t> args_of_calls(const testsupport::FrameRecord& frame, const std::string& routine,
                                     std::size_t arg) {
    std::vector<std::uint32_t> out;
    for (const testsupport::RoutineCall& call : frame.calls) {
        if (call.routine == routine) {
            out.push_back(call.args[arg]);
        }
    }
    return out;
}

}  // namespace

std::span<const Listed> overlay_functions() { return listed_functions; }

// The longest result, 8 hex digits, two numbers of 10 digits and two slashes, has 30 characters
// and fits the buffer. The menu tables are filled through this function, so a test can build the
// expected text from the same three numbers.
std::string menu_row_text(std::uint32_t table, std::uint32_t language, std::uint32_t element) {
    char text[32];
    std::snprintf(text, sizeof text, "%X/%u/%u", table, language, element);
    return text;
}

// Besides handing out the list, this points the recorders at the given fakes. A later call with
// other fakes redirects them all.
std::span<const Listed> model_recorders(testsupport::ScreenFakes& fakes) {
    recording_fakes = &fakes;
    return recorders;
}

// Keep the writers in this order: the page data lays down the localised texts, the menu data
// writes over some of them, and the after-race data then moves the affected entries to its own
// pool.
void write_rom_data(testsupport::ScreenFakes& fakes) {
    testsupport::Rdram& rdram = fakes.rdram();
    for (const Descriptor& descriptor : descriptors()) {
        fakes.write_sprite_descriptor(descriptor.address, {.x = descriptor.x, .y = 120.0f, .layer = descriptor.layer});
    }
    write_page_data(fakes);
    write_mode_menu_data(fakes);
    write_after_race_data(fakes);
    write_pak_screen_data(fakes);
    fakes.write_halfwords(game::transition_pictures_801C03A0, transition_list);
    rdram.write_f64(0x801C9D40, second_frame_rest_x);
    fakes.write_sprite_image(0x801C8F1C, {.width = 320, .height = 240});
    for (std::uint32_t i = 0; i < std::size(name_formats); ++i) {
        char name[8];
        // The texts N0 to N14 contain no conversion, so an object's name shows which of the
        // formats was used.
        std::snprintf(name, sizeof name, "N%u", i);
        rdram.write_string(name_formats[i], name);
    }
}

// All of this is in place before a derived fixture's constructor runs, so that one can replace
// single values, as CarModel does with car 7's vectors.
FrontEndTest::FrontEndTest() {
    for (const Listed& listed : overlay_functions()) {
        rig.bind(listed.address, listed.function);
    }
    for (const Listed& recorder : model_recorders(rig.fakes)) {
        rig.bind(recorder.address, recorder.function);
    }
    write_rom_data(rig.fakes);
}

// Calls the function directly, outside the rig's frames, with the given object as the current one.
// The global keeps that object afterwards.
void FrontEndTest::run_as(std::uint32_t object, vantor::GameFunction* function) {
    game::current_object_u32_800DB5D0.set(rdram.base(), object);
    call(function);
}

void FrontEndTest::clear_screens() {
    for (const auto& object : rig.objects()) {
        // The bounds have to match the kill range below, so that the objects to be killed are the
        // ones made idle first.
        if (object.id >= 0x4000 && object.id <= 0x6FFF) {
            // An object's first word is its step. Swapping it keeps the old screens from doing
            // more work in the frame that runs below.
            rdram.write_u32(object.object, game::address::empty_step);
        }
    }
    game::call(rdram.base(), &ctx, game::address::queue_object_kill_range, 0x4000u, 0x6FFFu);
    rig.run_frame();
}

// Gives a page at rest: x equals its target, so nothing is left to scroll, and the page is fully
// opaque. Resetting the picture cursor keeps the next transition from depending on earlier ones.
std::uint32_t FrontEndTest::resting_page(double x, std::uint32_t step) {
    const std::uint32_t object = enter(step);
    const game::PageScroller page = scroller(object);
    page.set_x(x);
    page.set_target(x);
    page.set_page_alpha(255);
    game::transition_picture_cursor_u32_801CB108.set(rdram.base(), game::transition_pictures_801C03A0);
    return object;
}

// Compares only the start of each text in the last frame, so PAGE finds PAGE 1. The results are
// copies and stay usable after further frames.
std::vector<testsupport::Element2d> FrontEndTest::elements_with(const std::string& prefix) const {
    std::vector<testsupport::Element2d> out;
    for (const testsupport::Element2d& element : rig.fakes.frame().elements) {
        if (element.text.starts_with(prefix)) {
            out.push_back(element);
        }
    }
    return out;
}

// A missing id is reported as a failure, but the test goes on with an empty object, so its next
// checks may fail too.
testsupport::ScreenRig::LiveObject FrontEndTest::live_object(std::uint32_t id) const {
    for (const auto& object : rig.objects()) {
        if (object.id == id) {
            return object;
        }
    }
    ADD_FAILURE() << "no object " << std::hex << id;
    return {};
}

double FrontEndTest::last_drawn_x(std::uint32_t id) const {
    const auto draws = rig.fakes.draws_of(id);
    // An object that was not drawn gives -1.0e9, a value no real position comes near, so a
    // comparison fails plainly. With several draws the last one counts.
    return draws.empty() ? -1.0e9 : draws.back().x;
}

std::vector<std::uint32_t> FrontEndTest::models_drawn() const {
    // Position 1 holds the object that record_model added, so the list gives object addresses in
    // drawing order.
    return args_of_calls(rig.fakes.frame(), "add_model_to_render_list", 1);
}

std::vector<std::uint32_t> FrontEndTest::views_built() const {
    // Position 0 is the view's address. A view built twice in the frame appears twice.
    return args_of_calls(rig.fakes.frame(), "build_object_view_matrix", 0);
}

int FrontEndTest::run_until_step(std::uint32_t entry, std::uint32_t step, int limit) {
    // The entry is an object's address, not its id. The result is that of run_until, negative when
    // the step does not come within the limit.
    return rig.run_until([&] { return scroller(entry).callback() == step; }, limit);
}

}  // namespace front_end_test
