// The end screens: the mode 6 end screen with its records request and record tables, and the
// credits roll with its pages, its skip, the port's credit lines and its end.

#include <gtest/gtest.h>

#include <string>

#include "enhancements/port_state.h"
#include "front_end_fixture.h"
#include "game/boot.h"
#include "game/flow.h"
#include "game/call.h"
#include "game/input.h"
#include "game/flow_chains.h"

namespace {

using namespace front_end_test;
using testsupport::Element2d;
namespace address = game::address;

// An entry takes 8 bytes: the name in the first 4 and a time word in the next 4, with the car icon
// code in that word's top byte.
constexpr std::uint32_t records_block = 0x80162D88;
constexpr std::uint16_t course_icon(std::uint32_t course) { return static_cast<std::uint16_t>(700 + course); }
// The 3 per table keeps the two tables' heights apart, so a row placed from the wrong table fails:
// table 0, row 0 is 90, and table 1, row 2 is 90 + 64 + 3 = 157.
constexpr std::int32_t text_y(std::uint32_t table, std::uint32_t row) {
    return static_cast<std::int32_t>(90 + 32 * row + 3 * table);
}

// The constructor lays out the data before the screen object exists. The tests then look for texts
// in the last recorded frame by their exact wording.
class Mode6EndScreen : public FrontEndTest {
protected:
    Mode6EndScreen() {
        for (const std::uint32_t address : {0x801C8F30u, 0x801C8F70u, 0x801C8F84u, 0x801C8FB0u}) {
            rig.fakes.write_sprite_descriptor(address, {.x = 10.0f, .y = 20.0f});
        }
        for (std::uint32_t course = 0; course < 12; ++course) {
            rdram.write_u16(0x801C8F58 + 2 * course, course_icon(course));
        }
        // Each of the two record tables has a list of three floats, from 100 or from 200, and a
        // list of three text heights. No value occurs in two lists of the same kind.
        for (std::uint32_t row = 0; row < 3; ++row) {
            rdram.write_f32(0x801C8F98 + 4 * row, 100.0f + static_cast<float>(row));
            rdram.write_f32(0x801C8FC4 + 4 * row, 200.0f + static_cast<float>(row));
            rdram.write_u32(0x801C8FA4 + 4 * row, static_cast<std::uint32_t>(text_y(0, row)));
            rdram.write_u32(0x801C8FD0 + 4 * row, static_cast<std::uint32_t>(text_y(1, row)));
        }
        rdram.write_f32(0x801CB0E0, 1.0f);
        rdram.write_f32(0x801CB0E4, 0.5f);
        // The b prefix tells the two formats apart: the first table shows entry 0's name as N0,
        // the second shows entry 8's as bN8.
        rdram.write_string(0x801CB0B0, "%s");
        rdram.write_string(0x801CB0B4, "b%s");
        rdram.write_f64(0x801CB0E8, 100.0);
        rdram.write_f64(0x801CB0F0, 170.5);
        rdram.write_f64(0x801CB0F8, 180.0);
        // What the save system loads: entry 0 with car icon code 0x13, entry 1 without a time.
        for (std::uint32_t entry = 0; entry < 9; ++entry) {
            // Name and time both carry the entry's number, so N8 and T8000 belong to entry 8. The
            // times of entries 0 to 2 are replaced below.
            rdram.write_string(records_block + 8 * entry, numbered("N%u", entry));
            rdram.write_u32(records_block + 8 * entry + 4, 1000 * entry);
        }
        // The screen has to strip the code to show T61000; with the top byte left in, the number
        // would be above 318 million.
        rdram.write_u32(records_block + 4, 0x13000000u | 61000u);
        rdram.write_u32(records_block + 12, 0);
        rdram.write_u32(records_block + 20, 0x20000000u | 2000u);  // a code without its low bits
        // Slot 5 selects picture 700 + 5 = 705, which the test expects on sprite 0x4020.
        game::record_slot_s16_800E886C.set(rdram.base(), 5);
    }
    std::int8_t result() { return game::screen_result_s8_800E8835.get(rdram.base()); }
    // Gives the first element whose whole text matches, or null. It points into the last frame's
    // record, so the tests look an element up again after running another frame.
    const Element2d* element(const std::string& text) const {
        for (const Element2d& e : rig.fakes.frame().elements) {
            if (e.text == text) {
                return &e;
            }
        }
        return nullptr;
    }
};

TEST_F(Mode6EndScreen, the_tables_come_once_the_records_request_is_done_and_a_or_b_answers_minus_7) {
    const std::uint32_t screen = enter(address::start_mode6_end_screen);
    rig.run_frame();
    EXPECT_EQ(rdram.read_u32(0x80162D80), records_block);
    rig.run_frame();
    EXPECT_EQ(rdram.read_u32(screen), address::wait_records_save);
    EXPECT_EQ(rig.object_with_id(0x4100), 0u) << "black while the request is out";
    rig.run_frame();
    ASSERT_EQ(rig.answered_requests.size(), 1u);
    EXPECT_EQ(rig.answered_requests[0].code, 3);
    EXPECT_EQ(rig.answered_requests[0].record, screen + 0x12C);
    rig.run_frames(3);
    EXPECT_NE(rig.object_with_id(0x4100), 0u);
    EXPECT_EQ(rdram.read_u16(screen + 0x12A), 0x8003);
    EXPECT_EQ(rig.fakes.draws_of(0x4020).back().animation, course_icon(5));

    ASSERT_NE(element("T61000"), nullptr);
    EXPECT_EQ(element("T61000")->x, 24);
    EXPECT_EQ(element("T61000")->y, text_y(0, 0));
    EXPECT_EQ(element("N0")->x, 104);
    EXPECT_EQ(element("T8000")->x, 164) << "the second table's last entry";
    EXPECT_EQ(element("bN8")->x, 244);
    EXPECT_EQ(element("bN8")->y, text_y(1, 2));
    EXPECT_EQ(element(no_time_text)->y, text_y(0, 1));
    EXPECT_EQ(element("E53")->x, 100);
    EXPECT_EQ(element("E51")->x, 24);
    // Ids 0x4111 to 0x4113 are the icons of the first table's rows 0 to 2. Each row covers another
    // case: a full code, no code and no time, and a code whose low four bits are 0.
    const auto icons = [&](std::uint32_t id) { return rig.fakes.draws_of(id).size(); };
    EXPECT_GT(icons(0x4111), 0u);
    EXPECT_EQ(rig.fakes.draws_of(0x4111).back().animation, car_picture(2, 2)) << "icon entry 2";
    EXPECT_EQ(icons(0x4112), 0u) << "no icon without a code";
    EXPECT_EQ(icons(0x4113), 0u) << "nor with a code whose low four bits are 0";
    EXPECT_NE(element("T2000"), nullptr);

    // A moving screen moves the tables and their rows.
    rdram.write_f64(screen + 0x40, 10.7);
    // Positions are cut, not rounded: 24 + 10.7 gives 34 and 100 + 10.7 gives 110.
    rig.run_frame();
    EXPECT_EQ(element("T61000")->x, 34);
    EXPECT_EQ(element("E53")->x, 110);

    // B is pressed only once the screen waits for input. A negative number from run_until means
    // that the limit passed first, so each of these checks demands the step within 40 frames.
    ASSERT_GE(rig.run_until([&] { return rdram.read_u32(screen) == address::mode6_end_wait_input; }, 40), 0);
    rig.press(button::b);
    rig.run_frame();
    EXPECT_EQ(rig.fakes.calls_to("play_sound_effect").back().args, (std::vector<std::uint32_t>{4, 0, 128}));
    ASSERT_GE(rig.run_until([&] { return result() != 0; }, 40), 0);
    EXPECT_EQ(result(), -7);
    // The wait ends with the frame that sets the result, so the fade is read from the frame before
    // it.
    EXPECT_EQ(rig.fakes.frames()[rig.fakes.frames().size() - 2].fade_state, -4);
}

// The credits' page table: seven pages with pictures 800 + page; page 0 holds the two entries
// that the port rewrites, the others one entry each.
constexpr std::uint32_t page_table = 0x806C0000;
// Pages 1 to 6 get 256 bytes each, room for one 80-byte entry and the zero that follows it.
constexpr std::uint32_t entry_pool = 0x806C1000;
constexpr std::uint32_t port_entries = 0x801C9860;

// Pictures and texts are numbered so that each one names its page. The root object exists only
// after open(), so page(), root_step() and run_until_page() need that call first.
class CreditsRoll : public FrontEndTest {
protected:
    CreditsRoll() {
        rig.bind(address::pads_pressing_start, pads_pressing_start);
        // At 166 per frame the intro's 14400 takes 87 frames, which the first test counts.
        game::frame_time_s16_800DB24A.set(rdram.base(), 166);
        rdram.write_u32(0x801C9A44, page_table);
        rig.fakes.write_sprite_descriptor(0x801C9A30, {});
        for (std::uint32_t page = 0; page < 7; ++page) {
            // A record has 32 bytes: flags at 0, the entries' address at 4, the picture at 8 and a
            // 20-byte sprite descriptor at 12.
            const std::uint32_t record = page_table + 32 * page;
            // Only page 0 has flags set. Its texts are expected to follow the picture's
            // brightness, and page 1's to stay hidden.
            rdram.write_u16(record, page == 0 ? 0x0102 : 0);
            const std::uint32_t entries = page == 0 ? port_entries : entry_pool + 256 * page;
            rdram.write_u32(record + 4, entries);
            rdram.write_u16(record + 8, static_cast<std::uint16_t>(800 + page));
            rig.fakes.write_sprite_descriptor(record + 12, {.x = 0.0f, .y = 0.0f});
            const std::uint32_t count = page == 0 ? 2 : 1;
            for (std::uint32_t e = 0; e < count; ++e) {
                write_entry(entries + 80 * e, numbered("PAGE %u", page));
            }
            // A real entry has its height, here 100, in this halfword; 0 there marks the end of
            // the page's list.
            rdram.write_u16(entries + 80 * count + 2, 0);
        }
    }
    // Four halfwords (x, height, palette, font) and three texts of 24 bytes make 8 + 72 = 80
    // bytes. A text can have at most 23 characters, or its terminator runs into the next language.
    void write_entry(std::uint32_t entry, const std::string& text) {
        rdram.write_u16(entry, 10);
        rdram.write_u16(entry + 2, 100);
        rdram.write_u16(entry + 4, 2);
        rdram.write_u16(entry + 6, 3);
        for (std::uint32_t language = 0; language < 3; ++language) {
            rdram.write_string(entry + 8 + 24 * language, text);
        }
    }
    // Bit n of the result stands for pad n, so START on the second pad alone gives 2. Only the
    // first two pads are looked at.
    static void pads_pressing_start(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
        std::uint32_t pads = 0;
        for (std::uint32_t pad = 0; pad < 2; ++pad) {
            if ((game::pad_pressed_u16_800F1410[pad].get(rdram) & button::start) != 0) {
                pads |= 1u << pad;
            }
        }
        game::set_result(ctx, pads);
    }
    std::int16_t page() const { return rdram.read_s16(root + 0x120); }
    std::uint32_t root_step() const { return rdram.read_u32(root); }
    // Needs a live object 0x4100. The lookup gives 0 without one, so run_until_page tests for that
    // before it reads the step.
    std::uint32_t picture_step() const { return rdram.read_u32(rig.object_with_id(0x4100)); }
    void open() { root = enter(address::start_credits_roll); }
    // Runs until the page object starts `page`'s picture.
    int run_until_page(std::int16_t shown, int limit = 2000) {
        return rig.run_until(
            [&] {
                // The page number alone is not enough: START changes it at once while the old
                // picture is still shown. The picture's own step has to be at the start of its
                // fade as well.
                return rig.object_with_id(0x4100) != 0 && picture_step() == address::fade_in_credits_page &&
                       page() == shown;
            },
            limit);
    }
    std::uint32_t root = 0;
};

TEST_F(CreditsRoll, pages_fade_in_by_two_after_the_intro_and_show_the_ports_credit_lines) {
    // These calls write over the entries that the constructor made for page 0, and they come
    // before the roll opens.
    vantor::write_credit_entry(rdram.base(), port_entries, 106, "PC PORT BY");
    vantor::write_credit_entry(rdram.base(), port_entries + 80, 115, "AUTHOR");
    open();
    rig.run_frame();
    EXPECT_EQ(rig.fakes.loaded_music, 5u);
    rig.press(button::start);
    const int intro = rig.run_until([&] { return root_step() != address::wait_credits_intro; }, 200);
    // 86 frames add up to 14276 and 87 to 14442, the first sum to reach 14400. START was pressed
    // at the beginning and must not shorten the wait.
    EXPECT_EQ(intro, 87) << "14400 / 166, START or not";
    EXPECT_EQ(page(), 0);

    ASSERT_GE(run_until_page(0, 5), 0);
    int frames = 0;
    // The cap of 300 turns a fade that never ends into a failed check instead of a hang. Steps of
    // 2 reach 254 after 127 frames, and the 128th brings the full 255.
    while (sprite(rig.object_with_id(0x4100)).brightness() != 255 && frames < 300) {
        rig.run_frame();
        ++frames;
    }
    EXPECT_EQ(frames, 128);
    const auto lines = [&] { return elements_with("PC PORT BY"); };
    ASSERT_EQ(lines().size(), 1u);
    // The port's halfword lands in the entry's first halfword, its x; the height stays.
    EXPECT_EQ(lines()[0].x, 106 + 16);
    // Heights count upward from 224, so 100 lands at 124. On x, 16 is added: 106 becomes 122.
    EXPECT_EQ(lines()[0].y, 224 - 100);
    EXPECT_EQ(lines()[0].font, 3u);
    EXPECT_EQ(lines()[0].palette, 2);
    EXPECT_EQ(lines()[0].shade, 255u) << "page 0's texts follow its picture";
    EXPECT_EQ(elements_with("AUTHOR").at(0).x, 115 + 16);

    // Its texts fade out with it and stay hidden on a page without the fade-in flag.
    ASSERT_GE(run_until_page(1), 0);
    // The port's lines replaced page 0's texts, so the prefix could only match the text PAGE 1,
    // whose record has no flags.
    rig.run_frame();
    EXPECT_TRUE(elements_with("PAGE").empty());
}

TEST_F(CreditsRoll, start_on_pages_0_to_4_leads_to_the_last_page_and_start_there_ends_the_roll) {
    open();
    ASSERT_GE(run_until_page(1), 0);
    // START on the second pad has to work too. It sets the number to 5, one short of the last
    // page, so that the usual step to the next page lands on 6 once page 1's picture has finished.
    rig.press(button::start, 1);
    rig.run_frame();
    EXPECT_EQ(page(), 5);
    ASSERT_GE(run_until_page(6), 0) << "page 1 finishes, then page 6";
    EXPECT_EQ(root_step(), address::wait_credits_last_page);
    rig.press(button::start);
    rig.run_frame();
    EXPECT_EQ(root_step(), address::wait_credits_last_page) << "the end is armed only later";
    ASSERT_GE(rig.run_until([&] { return root_step() == address::wait_credits_end_start; }, 300), 0);

    // Counting the earlier volume calls lets the loop below compare only those of the final fade.
    const std::size_t volumes = rig.fakes.calls_to("set_music_volume").size();
    rig.press(button::start);
    ASSERT_GE(rig.run_until([&] { return game::screen_result_s8_800E8835.get(rdram.base()) != 0; }, 40), 0);
    std::vector<std::uint32_t> levels;
    const auto calls = rig.fakes.calls_to("set_music_volume");
    for (std::size_t i = volumes; i < calls.size(); ++i) {
        // Levels are compared by their low byte. Nine calls go from 45 down to 5 in steps of 5.
        levels.push_back(calls[i].args[0] & 0xFF);
    }
    EXPECT_EQ(levels, (std::vector<std::uint32_t>{45, 40, 35, 30, 25, 20, 15, 10, 5}));
    // 0xF8 is -8 as a signed byte, the form in which the wait above reads the result.
    EXPECT_EQ(rdram.read_u8(0x800E8835), 0xF8);
    EXPECT_FALSE(rig.fakes.calls_to("stop_music").empty());
    EXPECT_EQ(rig.fakes.calls_to("stop_all_sound_effects").size(), 2u) << "at the start and at the end";
    EXPECT_EQ(root_step(), address::idle_credits_step);
    // The result can be set before the picture object is gone, so two more frames run before the
    // check.
    rig.run_frames(2);
    EXPECT_EQ(rig.object_with_id(0x4100), 0u) << "the last picture went with the music";
}

TEST_F(CreditsRoll, start_on_page_5_changes_nothing) {
    open();
    // Five pages have to pass before this one, hence the higher limit. START sets the number to 5
    // on earlier pages, so here a press must leave it alone and the roll reaches page 6 by itself.
    ASSERT_GE(run_until_page(5, 3000), 0);
    rig.press(button::start);
    rig.run_frame();
    EXPECT_EQ(page(), 5);
    ASSERT_GE(run_until_page(6), 0);
}

}  // namespace
