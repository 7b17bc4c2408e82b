// The controller-pak screens over a stand-in controller thread that keeps one note: the record
// checks of a scan, the answers of the three flows' scans, the message screen, the yes/no choice,
// and the writes of the save and settings screens.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <deque>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "pak_screens_fixture.h"

namespace {

using namespace front_end_test;
using testsupport::RoutineCall;
namespace address = game::address;

// The pak: the game's note (when it exists) and its room; a request listed in `forced` (code and
// the answer stored in the record) is answered so, in order, before the pak itself answers.
struct FakePak {
    // The fake never sets this from the note's bytes: code 13 reports it, code 14 sets it, and
    // reads or writes work whatever it says.
    bool exists = true;
    // 768 bytes are the series part at 0 to 0x1FF, with four 120-byte slots in its first 480
    // bytes, and the settings part at 0x200 to 0x2FF, whose first four 16-byte records have flags.
    std::array<std::uint8_t, 768> note{};
    std::int32_t free_bytes = 20000;
    std::int32_t notes_used = 3;
    // Only the front entry is compared with the incoming code, and it is removed when it matches.
    // An entry for a later code therefore waits while the requests before it get their normal
    // answers.
    std::deque<std::pair<std::int16_t, std::int16_t>> forced;
    // The request's fields as they stood in guest memory when it arrived, copied before an answer
    // can change the record.
    struct Request {
        std::int16_t code;
        std::int16_t player;
        std::uint32_t buffer;
        std::int32_t offset;
        std::int32_t count;
    };
    // Requests in order of arrival, forced ones included, so that tests can check both the
    // sequence and what an index such as seen[2] asked for.
    std::vector<Request> seen;
    std::vector<std::int16_t> codes() const {
        std::vector<std::int16_t> out;
        for (const Request& request : seen) {
            out.push_back(request.code);
        }
        return out;
    }
};

// A slot's 120 bytes: header, name, packed data and a checksum of the stored bytes.
std::array<std::uint8_t, 120> slot_bytes(std::uint16_t car, std::uint16_t race, const char (&name)[5]) {
    std::array<std::uint8_t, 120> slot{};
    // Halfwords go in high byte first, the order in which the game's big-endian memory holds them.
    const auto put16 = [&](std::uint32_t at, std::uint16_t v) {
        slot[at] = static_cast<std::uint8_t>(v >> 8);
        slot[at + 1] = static_cast<std::uint8_t>(v);
    };
    put16(0, car);
    put16(2, race);
    put16(4, 0x81);
    put16(6, 0x0203);
    std::copy(name, name + 4, slot.begin() + 0x0A);
    for (std::uint32_t i = 0; i < 103; ++i) {
        // Bytes 12 to 75 of the packed data are the 8 by 8 table of places, so they run 0 to 7 in
        // each group of eight and stay in range. The rest is i * 7 cut to a byte, for example 76 *
        // 7 = 532, stored as 20.
        slot[0x10 + i] = static_cast<std::uint8_t>(i >= 12 && i < 76 ? (i - 12) % 8 : i * 7);
    }
    std::uint16_t sum = 0;
    // The checksum adds the header and name as halfwords but the packed data as single bytes.
    // Offset 8 is left out because the sum itself goes there, and 0x0E, 0x0F and 0x77 are not
    // covered at all.
    for (const std::uint32_t at : {0u, 2u, 4u, 6u, 0xAu, 0xCu}) {
        sum = static_cast<std::uint16_t>(sum + (slot[at] << 8 | slot[at + 1]));
    }
    // The start value is 16 bits wide, so accumulate wraps at 65536 after each byte. The end
    // offset 0x77 is exclusive: 0x10 + 103 = 0x77, so the last byte added is 0x76.
    sum = static_cast<std::uint16_t>(std::accumulate(slot.begin() + 0x10, slot.begin() + 0x77, sum));
    put16(8, sum);
    return slot;
}

// Builds a 16-byte settings record: car, checksum, eleven one-byte values and a last byte outside
// the sum. The checksum is the car plus the values: for car 6 and first value 20 it is 6 + (20 +
// ... + 30) = 281, stored as 01 19.
std::array<std::uint8_t, 16> setup_bytes(std::uint16_t car, std::uint8_t first_value) {
    std::array<std::uint8_t, 16> record{};
    record[0] = static_cast<std::uint8_t>(car >> 8);
    record[1] = static_cast<std::uint8_t>(car);
    std::uint16_t sum = car;
    for (std::uint32_t i = 0; i < 11; ++i) {
        record[4 + i] = static_cast<std::uint8_t>(first_value + i);
        sum = static_cast<std::uint16_t>(sum + record[4 + i]);
    }
    record[2] = static_cast<std::uint8_t>(sum >> 8);
    record[3] = static_cast<std::uint8_t>(sum);
    // This byte is not in the checksum; its odd value shows whether a scan that wipes the record
    // reaches it.
    record[15] = 0x5A;
    return record;
}

// Puts the fake pak behind the rig's save requests. A test fills the note with put, starts a flow,
// and then compares the requests seen, the image in guest memory and the note itself.
class PakScreens : public PakScreenTest {
protected:
    PakScreens() {
        // 0xFF makes each slot and record read as empty, since a car of 0xFFFF marks an empty one.
        // The zeros that the array starts with would not do that.
        pak.note.fill(0xFF);
        rig.answer_save_request = [this](std::uint32_t record, std::int16_t code) { return serve(record, code); };
    }

    // The controller thread's answer (the error code, stored negated).
    std::int16_t serve(std::uint32_t record, std::int16_t code) {
        const FakePak::Request request{code, rdram.read_s16(record + 2), rdram.read_u32(record + 0x1C),
                                       rdram.read_s32(record + 0x14), rdram.read_s32(record + 0x18)};
        // Logged before the forced check, so a request that is made to fail still counts in
        // codes().
        pak.seen.push_back(request);
        if (!pak.forced.empty() && pak.forced.front().first == code) {
            const std::int16_t stored = pak.forced.front().second;
            pak.forced.pop_front();
            // Returning here skips the switch, so a forced failure of a read or write moves no
            // bytes and a forced 13 leaves the room fields of the record untouched.
            return static_cast<std::int16_t>(-stored);
        }
        switch (code) {
            case 13:
                rdram.write_u32(record + 0x04, static_cast<std::uint32_t>(pak.free_bytes));
                rdram.write_u32(record + 0x0C, static_cast<std::uint32_t>(pak.notes_used));
                // The room fields are filled in even when the note is missing, because the flows
                // then decide from them whether a new note would fit.
                return pak.exists ? 0 : 5;
            case 14:
                // Creation changes neither the note's bytes nor the free room; the content arrives
                // with the write that follows.
                pak.exists = true;
                return 0;
            case 15:
            case 16:
                // Reads and writes share the loop and differ only in direction. The index is not
                // checked, so offset plus count must stay within 768; the largest requests the
                // tests expect, 0 + 0x300 and 0x200 + 0x100, end exactly there.
                for (std::int32_t i = 0; i < request.count; ++i) {
                    const std::uint32_t at = request.buffer + static_cast<std::uint32_t>(i);
                    std::uint8_t& byte = pak.note[static_cast<std::size_t>(request.offset + i)];
                    if (code == 15) {
                        rdram.write_u8(at, byte);
                    } else {
                        byte = rdram.read_u8(at);
                    }
                }
                return 0;
            default:
                // Other codes, such as the probe 18, succeed unless the forced list says
                // otherwise.
                return 0;
        }
    }

    // Places a prepared slot or record in the note, to be done before the flow's scan reads it.
    // Slot n belongs at 120 * n and settings record n at 0x200 + 16 * n; offset plus N must not
    // pass 768.
    template <std::size_t N>
    void put(std::uint32_t offset, const std::array<std::uint8_t, N>& bytes) {
        std::copy(bytes.begin(), bytes.end(), pak.note.begin() + offset);
    }
    // Reads the game's copy in guest memory, not the note. Offsets match the note's for both
    // parts, because the settings part is loaded at the image plus 0x200.
    std::vector<std::uint8_t> image_bytes(std::uint32_t offset, std::uint32_t count) const {
        return rdram.read_bytes(pak_image + offset, count);
    }
    // One byte for each of the four rows of the flow on screen: 0 when its record can be used, 1
    // when it is empty, wiped or unusable.
    std::vector<std::uint8_t> flags() const { return rdram.read_bytes(0x801CB428, 4); }

    FakePak pak;
};

// One slot of each kind goes through a single scan: valid, wrong checksum, empty with a wrong
// checksum, and a correct checksum with a car the game lacks. Only the wrong checksum on a
// non-empty slot may change the bytes in memory.
TEST_F(PakScreens, a_series_scan_wipes_a_damaged_slot_and_keeps_empty_and_unusable_ones_as_they_are) {
    const auto valid = slot_bytes(3, 2, "ABCD");
    auto damaged = slot_bytes(4, 2, "EFGH");
    // Flipping the lowest bit of the stored checksum is enough to damage the slot.
    damaged[9] ^= 1;
    // Marks the bytes on both sides of what the wipe fills, so the comparison below shows exactly
    // where it stops: 0x0E, 0x0F, 0x76 and 0x77 must survive.
    damaged[0x0E] = 0x11, damaged[0x0F] = 0x22, damaged[0x76] = 0x33, damaged[0x77] = 0x44;
    auto empty = slot_bytes(0xFFFF, 2, "IJKL");
    empty[9] ^= 0x55;                                 // an empty slot's checksum is not looked at
    const auto unusable = slot_bytes(15, 2, "MNOP");  // passes its check, but has no car 15
    put(0, valid);
    put(120, damaged);
    put(240, empty);
    put(360, unusable);

    start(address::start_pak_load_flow, 0x6000, 2);
    reach(address::run_pak_load_menu);
    EXPECT_EQ(flags(), (std::vector<std::uint8_t>{0, 1, 1, 1}));
    EXPECT_EQ(image_bytes(0, 120), std::vector<std::uint8_t>(valid.begin(), valid.end()));
    EXPECT_EQ(image_bytes(240, 120), std::vector<std::uint8_t>(empty.begin(), empty.end()));
    EXPECT_EQ(image_bytes(360, 120), std::vector<std::uint8_t>(unusable.begin(), unusable.end()));
    std::vector<std::uint8_t> wiped(120, 0xFF);
    // The wipe sets the checksum to zero while the other fields it clears become 0xFF.
    wiped[8] = wiped[9] = 0;
    wiped[0x0E] = 0x11, wiped[0x0F] = 0x22, wiped[0x76] = 0x33, wiped[0x77] = 0x44;
    EXPECT_EQ(image_bytes(120, 120), wiped);
    // A query and a read, with no write 16: the wipe happens only in memory and the damaged slot
    // stays as it is on the pak.
    EXPECT_EQ(pak.codes(), (std::vector<std::int16_t>{13, 15}));

    // The unusable slot shows as empty and cannot be loaded; the valid one shows its name.
    rig.run_frame();
    const auto empty_marks = elements_with("E20");
    ASSERT_EQ(empty_marks.size(), 3u);
    EXPECT_EQ(elements_with("ABCD").size(), 1u);
    // A on the menu's first item opens the record cursor on row 0; three moves down then reach the
    // unusable slot 3, where a second A must leave the step unchanged.
    press(button::a);
    for (int i = 0; i < 3; ++i) {
        press(button::down);
    }
    press(button::a);
    EXPECT_EQ(step(), address::run_pak_load_slot_cursor);
    EXPECT_EQ(field(0x14A), 3);
}

// The settings records have their own layout and wipe: bytes 2 and 3 become zero, byte 15 is kept
// and the rest turns to 0xFF. The valid neighbour at 0x210 must not change, which shows that the
// wipe stays inside one record.
TEST_F(PakScreens, a_settings_scan_wipes_a_damaged_record_within_its_sixteen_bytes) {
    auto damaged = setup_bytes(5, 1);
    // The checksum of car 5 with values 1 to 11 is 5 + 66 = 71, or 0x47; the flip stores 0x46.
    damaged[3] ^= 1;
    const auto valid = setup_bytes(6, 2);
    put(0x200, damaged);
    put(0x210, valid);
    start(address::start_pak_setup_flow);
    reach(address::run_pak_setup_menu);
    EXPECT_EQ(flags(), (std::vector<std::uint8_t>{1, 0, 1, 1}));
    std::vector<std::uint8_t> wiped(16, 0xFF);
    wiped[2] = wiped[3] = 0;
    wiped[15] = 0x5A;
    EXPECT_EQ(image_bytes(0x200, 16), wiped);
    EXPECT_EQ(image_bytes(0x210, 16), std::vector<std::uint8_t>(valid.begin(), valid.end()));
    ASSERT_EQ(pak.seen.size(), 2u);
    EXPECT_EQ(pak.seen[1].buffer, pak_settings_part);
    EXPECT_EQ(pak.seen[1].offset, 0x200);
    EXPECT_EQ(pak.seen[1].count, 0x100);
}

TEST_F(PakScreens, the_rows_show_their_records_and_light_up_under_the_record_cursor) {
    auto short_series = slot_bytes(3, 2, "ABCD");
    auto long_series = slot_bytes(4, 5, "EFGH");
    long_series[5] = 0x83;
    // Raising byte 5 from 0x81 to 0x83 adds 2 to the sum, so the stored checksum must follow or
    // the scan would wipe the slot. It goes from 0x9D7E to 0x9D80, with no carry into the high
    // byte.
    long_series[9] = static_cast<std::uint8_t>(long_series[9] + 2);
    put(0, short_series);
    put(120, long_series);
    start(address::start_pak_load_flow, 0x6000, 2);
    reach(address::run_pak_load_menu);
    rig.run_frame();
    // Row 1 (y 90): its number, name, race label and number, and the mark of a long series.
    struct Expected {
        const char* text;
        std::int32_t x;
        std::int32_t y;
        std::uint16_t font;
        std::int16_t palette;
    };
    const Expected row_1[] = {
        {"S2/0", 48, 90, 7, 3},   {"EFGH", 96, 90, 7, 3}, {"E21", 168, 90, 7, 3},
        {"RACE5", 224, 90, 7, 3}, {"E23", 152, 98, 0, 6},
    };
    const auto shown = [&](std::uint16_t shade) {
        for (const Expected& e : row_1) {
            SCOPED_TRACE(e.text);
            auto elements = elements_with(e.text);
            // Texts such as the race label can stand in several rows, so only the element at this
            // row's height is kept before the count is checked.
            std::erase_if(elements, [&](const auto& element) { return element.y != e.y; });
            ASSERT_EQ(elements.size(), 1u);
            EXPECT_EQ(elements[0].x, e.x);
            EXPECT_EQ(elements[0].y, e.y);
            EXPECT_EQ(elements[0].font, e.font);
            EXPECT_EQ(elements[0].palette, e.palette);
            EXPECT_EQ(elements[0].shade, shade);
        }
    };
    // While the menu has the focus, the records are dim at shade 96; they light up to 255 only
    // under the record cursor.
    shown(96);
    EXPECT_EQ(elements_with("E22")[0].palette, 3);  // the short series of row 0
    EXPECT_EQ(rig.fakes.draws_of(0x6012).back().brightness, 96);
    EXPECT_EQ(rig.fakes.draws_of(0x6012).back().y, 215.0 - 90.0);
    EXPECT_EQ(rig.fakes.draws_of(0x6012).back().animation, car_picture(2, 3));
    // The load item's panel is lit, the exit item's not.
    EXPECT_EQ(rig.fakes.draws_of(0x6003).back().brightness, 255);
    EXPECT_EQ(rig.fakes.draws_of(0x6004).back().brightness, 96);
    EXPECT_EQ(rig.fakes.draws_of(0x6004).back().y, pak_panel_y(0x801C1504, 1));

    // A opens the cursor on row 0 and Down moves it to row 1, so row 1's texts and car go to 255
    // while the car of row 0 is dim.
    press(button::a);
    press(button::down);
    rig.run_frame();
    shown(255);
    EXPECT_EQ(rig.fakes.draws_of(0x6012).back().brightness, 255);
    EXPECT_EQ(rig.fakes.draws_of(0x6011).back().brightness, 96);
}

// Offset 0x74 of the controller holds the car on show, and the eleven halfwords at 0x801CB430 hold
// its values. They start as the player's own car and settings and change to the record's when the
// cursor stands on a filled row.
TEST_F(PakScreens, a_settings_row_under_the_cursor_puts_its_car_and_values_on_show) {
    put(0x210, setup_bytes(6, 20));
    game::player_model_u16_800E8850[0].set(rdram.base(), 2);
    for (std::uint32_t i = 0; i < 11; ++i) {
        rdram.write_u16(setting_record(0) + 2 * i, static_cast<std::uint16_t>(100 + i));
    }
    start(address::start_pak_setup_flow);
    reach(address::run_pak_setup_menu);
    rig.run_frame();
    EXPECT_EQ(field(0x74), 2);
    // Entry 10 of the player's settings is 100 + 10 = 110, so the current settings are on show
    // before a record is picked.
    EXPECT_EQ(rdram.read_u16(0x801CB430 + 2 * 10), 110u);
    press(button::down);
    press(button::a);  // the load item's record cursor, on row 0 (empty)
    press(button::down);
    EXPECT_EQ(field(0x74), 6);
    for (std::uint32_t i = 0; i < 11; ++i) {
        // The record keeps one byte for each value and the show area one halfword, so the bytes 20
        // to 30 are widened on the way.
        EXPECT_EQ(rdram.read_u16(0x801CB430 + 2 * i), 20 + i) << i;
    }
    rig.run_frame();
    const auto draw = rig.fakes.draws_of(0x6012).back();
    EXPECT_EQ(draw.brightness, 255);
    EXPECT_EQ(draw.x, 96.0 + 54.0);
    EXPECT_EQ(draw.y, 214.0 - 94.0);
    // The picture index is the car number less one: car 6 gives 5.
    EXPECT_EQ(draw.animation, opponent_row_picture(5));
    const auto label = elements_with("R2/0");
    ASSERT_EQ(label.size(), 1u);
    EXPECT_EQ(label[0].shade, 255);
    EXPECT_EQ(elements_with("E20").size(), 3u);
}

// These drawers are created by hand as children of a controller that only supplies the car at
// 0x74, which shows what they take from it and from the value area.
TEST_F(PakScreens, the_unreferenced_drawers_show_the_car_on_show_and_its_values) {
    rdram.write_string(0x806BF000, "HA");
    rdram.write_string(0x806BF004, "HB");
    rdram.write_u32(0x801C14A0, 0x806BF000);
    rdram.write_u32(0x801C14A4, 0x806BF004);
    // Entry 0 picks the lit heading and entries 1 to 6 the lit choice of each row; the 9s fill the
    // four entries that the checks below do not look at.
    const std::vector<std::uint16_t> values = {0, 1, 2, 0, 1, 0, 2, 9, 9, 9, 9};
    rig.fakes.write_halfwords(0x801CB430, values);
    start(address::pak_empty_step);
    rdram.write_u16(controller + 0x74, 5);
    rig.create(address::draw_pak_setup_sprite, 0x6020, controller);
    rig.create(address::draw_pak_setup_details, 0x6021, controller);
    const std::uint32_t preview = rig.create(address::set_up_pak_preview_view, 0x6022, controller);
    rig.run_frame();
    EXPECT_EQ(rig.fakes.draws_of(0x6020).size(), 1u);
    EXPECT_EQ(rig.fakes.draws_of(0x6021).size(), 1u);
    EXPECT_EQ(rdram.read_s16(preview + 0x74), 5);
    EXPECT_EQ(rdram.read_f32(preview + 0x64), 0.5f);
    EXPECT_EQ(views_built(), (std::vector<std::uint32_t>{game::view_parameters_8008E7D0}));
    std::vector<double> camera;
    for (std::uint32_t offset = 0x08; offset < 0x38; offset += 8) {
        camera.push_back(rdram.read_f64(game::view_parameters_8008E7D0 + offset));
    }
    EXPECT_EQ(camera, (std::vector<double>{0.0, 208.0, 480.0, 0.0, 144.0, 0.0}));
    // The headings' palettes follow value 0; rows 1..6 show their choices, the value's lit.
    EXPECT_EQ(elements_with("HA")[0].palette, 3);
    EXPECT_EQ(elements_with("HB")[0].palette, 2);
    const std::uint32_t last_choices[] = {2, 3, 4, 2, 1, 3};
    for (std::uint32_t k = 0; k < 6; ++k) {
        std::vector<std::int16_t> palettes;
        for (const auto& element : rig.fakes.frame().elements) {
            if (element.y == 72 + 16 * static_cast<std::int32_t>(k)) {
                palettes.push_back(element.palette);
            }
        }
        // A row has one more choice than its last index, each in palette 2 except the chosen one.
        // For k = 1 the last index is 3 and the value is 2, so the palettes are 2, 2, 3, 2.
        std::vector<std::int16_t> expected(last_choices[k] + 1, 2);
        expected[values[1 + k]] = 3;
        EXPECT_EQ(palettes, expected) << "row " << k + 1;
    }

    // Without a car on show they draw nothing.
    rdram.write_u16(controller + 0x74, 0);
    rig.run_frame();
    // The draw lists run over several frames, so a count still at 1 means that the second frame
    // added nothing. The text elements belong to the latest frame, so there the heading must be
    // gone.
    EXPECT_EQ(rig.fakes.draws_of(0x6020).size(), 1u);
    EXPECT_EQ(rig.fakes.draws_of(0x6021).size(), 1u);
    EXPECT_TRUE(elements_with("HA").empty());
}

// Each case runs one flow's scan against a pak state or a forced failure, and checks the screen it
// ends on and the exact requests that led there.
TEST_F(PakScreens, the_scans_answers_lead_to_the_flows_screens_or_messages) {
    struct Case {
        const char* what;
        std::uint32_t flow;
        bool exists;
        std::int32_t free_bytes;
        std::int32_t notes_used;
        std::vector<std::pair<std::int16_t, std::int16_t>> forced;
        std::int16_t message;  // 0: the flow's screen
        std::vector<std::int16_t> codes;
    };
    // A new note needs 768 free bytes and fewer than 16 notes in use, so 768 with 15 passes while
    // 767 or 16 gives message 5. An answer of -10 to code 13 leads to the probe 18; an answer of
    // -2 to either, or a failed read, starts the scan again. Forced entries are used up, so the
    // second round succeeds.
    const Case cases[] = {
        {"room for a new note", address::start_pak_save_flow, false, 768, 15, {}, 0, {13}},
        {"one byte short", address::start_pak_save_flow, false, 767, 15, {}, 5, {13}},
        {"no free note entry", address::start_pak_save_flow, false, 768, 16, {}, 5, {13}},
        {"nothing to load", address::start_pak_load_flow, false, 20000, 0, {}, 4, {13}},
        {"settings on a new note", address::start_pak_setup_flow, false, 768, 15, {}, 0, {13}},
        {"a rumble pak", address::start_pak_save_flow, true, 0, 0, {{13, -10}, {18, 0}}, 8, {13, 18}},
        {"a new pak while probing",
         address::start_pak_save_flow,
         true,
         0,
         0,
         {{13, -10}, {18, -2}},
         0,
         {13, 18, 13, 15}},
        {"no pak on the probe", address::start_pak_load_flow, true, 0, 0, {{13, -10}, {18, -1}}, 3, {13, 18}},
        {"a new pak", address::start_pak_load_flow, true, 0, 0, {{13, -2}}, 0, {13, 13, 15}},
        {"no pak", address::start_pak_save_flow, true, 0, 0, {{13, -1}}, 3, {13}},
        {"another failure", address::start_pak_save_flow, true, 0, 0, {{13, -7}}, 7, {13}},
        {"a failed read", address::start_pak_setup_flow, true, 0, 0, {{15, -4}}, 0, {13, 15, 13, 15}},
        {"no pak for the settings", address::start_pak_setup_flow, true, 0, 0, {{13, -1}}, 3, {13}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Replaces the whole fake, so the request log and unused forced answers of the previous
        // case do not carry over.
        pak = {};
        // 0xAB is neither blank nor a record with a correct checksum, so the 0xFF image checked
        // for a new note cannot have come from the pak.
        pak.note.fill(0xAB);
        pak.exists = c.exists;
        pak.free_bytes = c.free_bytes;
        pak.notes_used = c.notes_used;
        pak.forced = {c.forced.begin(), c.forced.end()};
        const bool load = c.flow == address::start_pak_load_flow;
        const bool settings = c.flow == address::start_pak_setup_flow;
        start(c.flow, load ? 0x6000 : 0x4001, load ? 2 : 5);
        const std::uint32_t screen = c.message != 0 ? address::run_pak_message_screen
                                     : load         ? address::run_pak_load_menu
                                     : settings     ? address::run_pak_setup_menu
                                                    : address::run_pak_save_menu;
        reach(screen);
        EXPECT_EQ(pak.codes(), c.codes);
        // The field at 0x14C holds the message code when a message is up; on the flows' own
        // screens it holds 0 for save, 1 for load and 2 for settings.
        EXPECT_EQ(field(0x14C), c.message != 0 ? c.message : settings ? 2 : load ? 1 : 0);
        // The settings flow's message can go back to the scan on the other pak.
        if (c.message != 0 && settings) {
            EXPECT_EQ(rdram.read_u32(controller + 0x18), address::leave_pak_setup_screen_for_port);
        }
        for (const FakePak::Request& request : pak.seen) {
            EXPECT_EQ(request.player, 0);
            if (request.code == 15) {
                EXPECT_EQ(request.buffer, settings ? pak_settings_part : pak_image);
                EXPECT_EQ(request.offset, settings ? 0x200 : 0);
                EXPECT_EQ(request.count, settings ? 0x100 : 0x200);
            }
        }
        // Without a note nothing is read: the image is filled with 0xFF, the four rows count as
        // empty, and the halfword at 0x801CB420 is 1 instead of the 0 it has after a read.
        if (c.message == 0 && !c.exists) {
            EXPECT_EQ(image_bytes(0, 768), std::vector<std::uint8_t>(768, 0xFF));
            EXPECT_EQ(flags(), (std::vector<std::uint8_t>{1, 1, 1, 1}));
            EXPECT_EQ(rdram.read_u16(0x801CB420), 1u);
        } else if (c.message == 0) {
            EXPECT_EQ(rdram.read_u16(0x801CB420), 0u);
        }
        // The next case starts a new controller, so this one's objects must be gone first.
        clear_screens();
    }
}

// The result is 1 for yes, 0 for no and -1 while nothing is decided. B on yes therefore returns -1
// and sets the choice to 0, yet that frame still draws yes as lit.
TEST_F(PakScreens, the_yes_no_choice_starts_on_no_and_b_on_yes_moves_back_to_no) {
    // The answers are drawn after the move and before A or B.
    struct Case {
        std::int16_t choice;
        std::uint16_t pressed;
        std::int32_t result;
        std::int16_t choice_after;
        std::int16_t drawn;
    };
    const Case cases[] = {
        {0, button::a, 0, 0, 0}, {1, button::a, 1, 1, 1},      {1, button::b, -1, 0, 1},
        {0, button::b, 0, 0, 0}, {0, button::right, -1, 1, 1}, {0, 0, -1, 0, 0},
    };
    constexpr std::uint32_t choice = 0x80300000;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.choice << " " << std::hex << c.pressed);
        rdram.write_u16(choice, static_cast<std::uint16_t>(c.choice));
        game::pad_pressed_u16_800F1410[1].set(rdram.base(), c.pressed);
        // The pressed and the repeat word get the same buttons, so the case holds whichever of the
        // two the routine reads for a move.
        game::pad_repeat_u16_800F1418[1].set(rdram.base(), c.pressed);
        rig.fakes.begin_frame(0);
        EXPECT_EQ(static_cast<std::int32_t>(call(address::run_pak_yes_no_choice, {1, choice})), c.result);
        EXPECT_EQ(rdram.read_s16(choice), c.choice_after);
        const auto no = elements_with("E9"), yes = elements_with("E10");
        ASSERT_EQ(no.size(), 1u);
        ASSERT_EQ(yes.size(), 1u);
        // Palette 6 marks the lit answer and 3 the other one.
        EXPECT_EQ(no[0].palette, c.drawn == 0 ? 6 : 3);
        EXPECT_EQ(yes[0].palette, c.drawn == 1 ? 6 : 3);
    }
}

// Opens the message step directly with each code in turn. It checks the strings and layout drawn,
// the title picked by game mode, and the clean-up after A or B.
TEST_F(PakScreens, a_message_shows_the_lines_of_its_code_until_a_or_b_ends_the_visit_with_the_cancel_answer) {
    struct Case {
        std::int16_t code;
        std::int16_t game_mode;
        std::uint16_t leave;
        std::string prefix;
        std::uint32_t first;
        std::uint32_t stride;
        std::uint32_t lines;
        std::int32_t x;
        std::int32_t y;
        std::int32_t spacing;
        bool exit_panel;
    };
    const Case cases[] = {
        {3, 1, button::a, "M3/", 0x801CA558, 40, 9, 24, 58, 17, false},
        {5, 2, button::b, "M5/", 0x801CA6C0, 36, 10, 24, 54, 16, false},
        {7, 3, button::a, "M7/", 0x801CA984, 36, 9, 24, 58, 17, false},
        {8, 5, button::b, "M8/", 0x801CA840, 36, 9, 32, 62, 17, false},
        {6, 1, button::a, "M6/", 0x801CA828, 0, 1, 64, 142, 0, true},
        // Entry 17 of the localised table, where the table places it.
        {4, 7, button::b, "E17", 0x801CA288, 0, 1, 17, 0, 0, true},
    };
    const std::uint16_t titles[] = {314, 302, 335, 336, 337};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        game::game_mode_s16_800E884C.set(rdram.base(), c.game_mode);
        start(address::start_pak_message_screen);
        // The code must be in the controller before reach runs its frames, because the screen
        // chooses its lines from it.
        rdram.write_u16(controller + 0x14C, static_cast<std::uint16_t>(c.code));
        reach(address::run_pak_message_screen);
        rig.run_frame();
        const auto lines = elements_with(c.prefix);
        ASSERT_EQ(lines.size(), c.lines);
        for (std::uint32_t i = 0; i < c.lines; ++i) {
            EXPECT_EQ(lines[i].source, c.first + c.stride * i);
            EXPECT_EQ(lines[i].x, c.x);
            EXPECT_EQ(lines[i].y, c.y + c.spacing * static_cast<std::int32_t>(i));
            EXPECT_EQ(lines[i].font, 7);
            EXPECT_EQ(lines[i].palette, 3);
        }
        EXPECT_EQ(field(0x148), 10);
        // The frame, item sprite and title stand alone, the banner and the exit panel are the
        // controller's; a game mode without a title has none.
        EXPECT_EQ(live_object(0x6001).parent, 0u);
        EXPECT_EQ(live_object(0x6004).parent, controller);
        if (c.game_mode <= 5) {
            EXPECT_EQ(rig.fakes.draws_of(0x6003).back().animation, titles[c.game_mode - 1]);
        } else {
            EXPECT_EQ(rig.object_with_id(0x6003), 0u);
        }
        EXPECT_EQ(rig.object_with_id(0x6010) != 0 && rig.fakes.draws_of(0x6010).size() > 0, c.exit_panel);
        if (c.exit_panel) {
            EXPECT_EQ(rig.fakes.draws_of(0x6010).back().brightness, 255);
        }
        press(c.leave);
        // start clears the answer to 0, so the first value other than 0 means that the visit has
        // ended.
        ASSERT_GE(rig.run_until([&] { return answer() != 0; }), 0);
        EXPECT_EQ(answer(), -5);
        EXPECT_EQ(rig.fakes.calls_to("queue_object_kill_range").back(),
                  (RoutineCall{"queue_object_kill_range", {0x6000, 0x6FFF}}));
        rig.run_frames(2);
        // The kill range covers ids 0x6000 to 0x6FFF, while this controller has id 0x4001, so an
        // empty list also proves that the controller removed itself.
        EXPECT_TRUE(rig.objects().empty());
    }
}

// Start on either pad returns 1, and A returns 0 with the hint still drawn. With one pad or
// another game mode, Start is ignored and nothing is drawn.
TEST_F(PakScreens, the_start_hint_shows_and_answers_only_in_game_mode_4_with_two_pads) {
    struct Case {
        std::int32_t pads;
        std::int16_t game_mode;
        std::uint16_t first_pad;
        std::uint16_t second_pad;
        std::uint32_t retraces;
        std::uint32_t result;
        const char* hint;  // nullptr: none drawn
    };
    // In the rows with a hint, its number is 30 plus bits 6 and 7 of the retrace count: 0x40 gives
    // 1 and E31, 0x80 gives 2 and E32, 0x1C0 gives 3 and E33.
    const Case cases[] = {
        {2, 4, 0, button::start, 0x40, 1, "E31"}, {2, 4, button::start, 0, 0x1C0, 1, "E33"},
        {2, 4, button::a, 0, 0x80, 0, "E32"},     {1, 4, button::start, 0, 0, 0, nullptr},
        {2, 1, button::start, 0, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pads << " pads, mode " << c.game_mode);
        game::pad_count_s32_800F1448.set(rdram.base(), c.pads);
        game::game_mode_s16_800E884C.set(rdram.base(), c.game_mode);
        game::pad_pressed_u16_800F1410[0].set(rdram.base(), c.first_pad);
        game::pad_pressed_u16_800F1410[1].set(rdram.base(), c.second_pad);
        game::retrace_count_u32_800F1318.set(rdram.base(), c.retraces);
        rig.fakes.begin_frame(0);
        EXPECT_EQ(call(address::run_pak_port_switch_hint), c.result);
        const auto& elements = rig.fakes.frame().elements;
        if (c.hint == nullptr) {
            EXPECT_TRUE(elements.empty());
            // Without a hint the list is empty, so the element checks below must not run.
            continue;
        }
        ASSERT_EQ(elements.size(), 1u);
        EXPECT_EQ(elements[0].text, c.hint);
        EXPECT_EQ(elements[0].font, 0);
        EXPECT_EQ(elements[0].palette, 0);
    }
}

// Saves twice to slot 2. The first save has to create the note and write all 0x300 bytes so that
// the settings part is blank too; the second finds the note and writes only the 0x200 bytes of the
// series part.
TEST_F(PakScreens, the_first_save_creates_the_note_and_writes_it_whole_then_saves_write_the_series_part) {
    pak.exists = false;
    pak.free_bytes = 768;
    const Series series;
    write_series(series);
    game::prerace_state_s16_800E8882.set(rdram.base(), 0);
    start(address::start_pak_save_flow);
    reach(address::run_pak_save_menu);

    entered_name = name_word("ABCD");
    choose_record_and_confirm(address::run_pak_save_slot_cursor, address::confirm_pak_save_slot, 2);
    reach(address::store_pak_save_slot);
    EXPECT_EQ(offered_name, 0xFFFFFFFFu);  // an empty slot offers no name
    EXPECT_EQ(rdram.read_u16(0x800E87E2), 0x40u);
    reach(address::run_pak_save_menu);
    // Query, create, write, then a new query and read: the save ends with a fresh scan, so the
    // menu shows what is really on the pak.
    EXPECT_EQ(pak.codes(), (std::vector<std::int16_t>{13, 14, 16, 13, 15}));
    EXPECT_EQ(pak.seen[2].buffer, pak_image);
    EXPECT_EQ(pak.seen[2].offset, 0);
    EXPECT_EQ(pak.seen[2].count, 0x300);
    EXPECT_EQ(rdram.read_u16(0x800E87E2), 0u);
    // This is the pre-race state that was set to 0 above; a completed save leaves it at -1.
    EXPECT_EQ(rdram.read_s16(0x800E8882), -1);

    // Slot 2 holds the series; the other slots and the settings part stay blank.
    std::vector<std::uint8_t> expected = {0, 7, 0, 4, 0, 0x81, 0x01, 0x02, 0, 0, 'A', 'B', 'C', 'D', 0xFF, 0xFF};
    const std::vector<std::uint8_t> packed = packed_series(series);
    expected.insert(expected.end(), packed.begin(), packed.end());
    expected.push_back(0xFF);
    // The header and name are added as halfwords, 34324 in all, and the packed bytes add 904, in
    // which the setting 300 counts as 44. The result, 35228 or 0x899C, is stored as 89 9C.
    std::uint16_t sum = 7 + 4 + 0x81 + 0x0102 + 0x4142 + 0x4344;
    sum = static_cast<std::uint16_t>(std::accumulate(packed.begin(), packed.end(), sum));
    expected[8] = static_cast<std::uint8_t>(sum >> 8);
    expected[9] = static_cast<std::uint8_t>(sum);
    EXPECT_EQ(std::vector<std::uint8_t>(pak.note.begin() + 240, pak.note.begin() + 360), expected);
    EXPECT_TRUE(std::all_of(pak.note.begin(), pak.note.begin() + 240, [](std::uint8_t b) { return b == 0xFF; }));
    EXPECT_TRUE(std::all_of(pak.note.begin() + 360, pak.note.end(), [](std::uint8_t b) { return b == 0xFF; }));
    EXPECT_EQ(flags(), (std::vector<std::uint8_t>{1, 1, 0, 1}));

    // Saving over it offers its name and writes the series part only.
    entered_name = name_word("WXYZ");
    choose_record_and_confirm(address::run_pak_save_slot_cursor, address::confirm_pak_save_slot, 2);
    reach(address::store_pak_save_slot);
    EXPECT_EQ(offered_name, name_word("ABCD"));
    reach(address::run_pak_save_menu);
    // Entries 0 to 4 belong to the first save and its scan, so entry 5 is the second save's write.
    EXPECT_EQ(pak.seen[5].code, 16);
    EXPECT_EQ(pak.seen[5].count, 0x200);
    // The name starts at 240 + 0x0A = 250 in the note.
    EXPECT_EQ(std::string(pak.note.begin() + 250, pak.note.begin() + 254), "WXYZ");
}

// Pad 1 runs the whole visit after Start has switched the screen to player 2. It saves one record,
// has a second write fail, then loads the first record back.
TEST_F(PakScreens, the_settings_screen_switches_pak_with_start_saves_a_record_and_shows_a_failed_write) {
    std::uint8_t* base = rdram.base();
    game::game_mode_s16_800E884C.set(base, 4);
    game::pad_count_s32_800F1448.set(base, 2);
    game::player_model_u16_800E8850[1].set(base, 9);
    for (std::uint32_t i = 0; i < 11; ++i) {
        rdram.write_u16(setting_record(1) + 2 * i, static_cast<std::uint16_t>(i == 3 ? 300 : i));
    }
    start(address::start_pak_setup_flow);
    reach(address::run_pak_setup_menu);
    press(button::start, 1);
    reach(address::run_pak_setup_menu);
    EXPECT_EQ(field(0x122), 1);
    // The second query and read show that the switch scanned again, this time for player index 1.
    ASSERT_EQ(pak.codes(), (std::vector<std::int16_t>{13, 15, 13, 15}));
    EXPECT_EQ(pak.seen[2].player, 1);

    // Record 0 takes player 2's car and values; the value 300 is stored as its low byte, and the
    // record passes the next scan's check.
    choose_record_and_confirm(address::run_pak_setup_save_cursor, address::confirm_pak_setup_save, 0, 1);
    reach(address::run_pak_setup_menu);
    EXPECT_EQ(pak.seen[4].code, 16);
    EXPECT_EQ(pak.seen[4].buffer, pak_settings_part);
    EXPECT_EQ(pak.seen[4].count, 0x100);
    const std::vector<std::uint8_t> values = {0, 1, 2, 44, 4, 5, 6, 7, 8, 9, 10};
    // The value 300 enters the sum as 300 - 256 = 44, so the checksum is 9 + 96 = 105, stored as
    // 00 69. Summing the full value would make the next scan wipe the record.
    const auto checksum = static_cast<std::uint16_t>(9 + std::accumulate(values.begin(), values.end(), 0));
    std::vector<std::uint8_t> expected = {0, 9, static_cast<std::uint8_t>(checksum >> 8),
                                          static_cast<std::uint8_t>(checksum)};
    expected.insert(expected.end(), values.begin(), values.end());
    // Byte 15 is not part of what the save fills in, so it keeps the 0xFF of the blank record.
    expected.push_back(0xFF);
    EXPECT_EQ(std::vector<std::uint8_t>(pak.note.begin() + 0x200, pak.note.begin() + 0x210), expected);
    EXPECT_EQ(flags()[0], 0);

    // A failed write: the screen goes, the failure text shows until A, and the pak is scanned again.
    game::prerace_state_s16_800E8882.set(base, -1);
    // Forced only now, after the scans, so the next write is the request that fails. The fake
    // returns before copying, so record 1 stays blank on the pak.
    pak.forced = {{16, -7}};
    choose_record_and_confirm(address::run_pak_setup_save_cursor, address::confirm_pak_setup_save, 1, 1);
    reach(address::run_pak_setup_failure_message);
    EXPECT_EQ(rdram.read_s16(0x800E8882), 0);
    ASSERT_GE(rig.run_until([&] { return rig.fakes.frame().fade_state == 0; }), 0);
    rig.run_frame();
    const auto text = elements_with("SETUP FAILED0");
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(text[0].x, 64);
    EXPECT_EQ(text[0].y, 142);
    // The log's length is the index of the next request, which must be the query of the new scan
    // for the same player.
    const std::size_t before = pak.seen.size();
    press(button::a, 1);
    reach(address::run_pak_setup_menu);
    EXPECT_EQ(pak.seen[before].code, 13);
    EXPECT_EQ(pak.seen[before].player, 1);

    // Loading record 0 gives player 2 its car and values back, and leaves.
    game::player_model_u16_800E8850[1].set(base, 1);
    // Moves the menu from its first item, save, to load, by way of the repeat input instead of a
    // press.
    rig.repeat(button::down, 1);
    rig.run_frame();
    choose_record_and_confirm(address::run_pak_setup_load_cursor, address::confirm_pak_setup_load, 0, 1);
    ASSERT_GE(rig.run_until([&] { return answer() != 0; }), 0);
    EXPECT_EQ(answer(), -5);
    EXPECT_EQ(game::player_model_u16_800E8850[1].get(base), 9u);
    // Offset 6 is value 3: it comes back as 44, not the 300 that was set, because the record kept
    // only the low byte.
    EXPECT_EQ(rdram.read_u16(setting_record(1) + 6), 44u);
}

}  // namespace
