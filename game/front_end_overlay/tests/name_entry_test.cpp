// The name entry of a new record: the letter grid, the end key, the slot display, the timed
// confirmation, the hand-over to the creating object on the real object runner, and the notice
// of the new records.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "front_end_fixture.h"
#include "game/boot.h"
#include "game/flow.h"
#include "game/scheduler.h"
#include "game/loader.h"

namespace {

using namespace front_end_test;
namespace address = game::address;

// Lower than the entry's id, so the creator runs first in a frame and sees a word written by the
// entry only one frame later.
constexpr std::uint32_t creator_id = 0x4001;
constexpr std::uint32_t entry_id_pak = 0x5000;

// The creating object as the flow's or the pak save screen's step sees it: the frame in which it
// first found its word changed from -1.
std::optional<int> name_seen_in_frame;
// Both globals outlive a test, so the fixture's constructor resets them.
int creator_frames = 0;
// Stands in for the creator's routine. It keeps only the first frame in which the word was no
// longer -1, as the optional stays set after that.
void creator_step(std::uint8_t* rdram, vantor::RegisterContext*) {
    ++creator_frames;
    const game::GameObject self{rdram, game::current_object_u32_800DB5D0.get(rdram)};
    if (!name_seen_in_frame && self.wait() != -1) {
        name_seen_in_frame = creator_frames;
    }
}
// Objects hold their step as an address, so the function above is bound to this one for the runner
// to find it.
constexpr std::uint32_t creator_step_address = 0x806F0000;

class NameEntry : public FrontEndTest {
protected:
    NameEntry() {
        name_seen_in_frame.reset();
        creator_frames = 0;
        rig.bind(creator_step_address, creator_step);
        // Fixes the time a frame counts for, so that the length of the timed confirmation can be
        // checked in frames.
        game::frame_time_s16_800DB24A.set(rdram.base(), 166);
    }
    // The creator (id 0x4001) and the entry (id 0x5000, its child), faded in; `name` is what the
    // creator hands in (-1: none).
    void open(std::int32_t name = -1) {
        creator = rig.create(creator_step_address, creator_id);
        // Written before any frame runs, so the entry finds the name, or -1, when it starts.
        rdram.write_u32(creator + 0x1C, static_cast<std::uint32_t>(name));
        entry = rig.create(address::start_name_entry_screen, entry_id_pak, creator);
        // Returns once the entry takes input. A fatal assertion needs a void function and ends
        // only open() itself, not the test that called it.
        ASSERT_GE(rig.run_until([&] { return step() == address::run_name_entry; }, 40), 0);
    }
    std::uint32_t step() const { return rdram.read_u32(entry); }
    std::int16_t column() const { return rdram.read_s16(entry + 0x120); }
    std::int16_t row() const { return rdram.read_s16(entry + 0x122); }
    std::int16_t length() const { return rdram.read_s16(entry + 0x124); }
    std::uint8_t name_byte(std::uint32_t i) const { return rdram.read_u8(entry + 0x128 + i); }
    void press(std::uint16_t buttons) {
        rig.press(buttons);
        rig.run_frame();
    }
    // The slot display's text of the last frame.
    testsupport::Element2d display_element() const {
        // The display is recognised by its position alone, so moving it on screen means changing
        // these two numbers.
        for (const testsupport::Element2d& element : rig.fakes.frame().elements) {
            if (element.x == 216 && element.y == 62) {
                return element;
            }
        }
        // A fatal assertion cannot be used in a function that returns a value, so this records the
        // failure and hands back an empty element.
        ADD_FAILURE() << "no slot display";
        return {};
    }
    std::string display() const { return display_element().text; }
    std::uint32_t creator = 0;
    std::uint32_t entry = 0;
};

TEST_F(NameEntry, a_on_the_end_key_with_no_letters_finishes_at_once_keeping_the_buffers_other_bytes) {
    open();
    EXPECT_EQ(rdram.read_string(entry + 0x128), "xyz");
    press(button::b);
    EXPECT_EQ(length(), 0) << "B on an empty name keeps the length";
    // The cursor starts at column 0, row 0. Left wraps to column 9 and up wraps to row 3, which
    // together are the end key.
    press(button::left);
    EXPECT_EQ(column(), 9) << "language 0's grid has ten columns";
    press(button::up);
    EXPECT_EQ(row(), 3);
    press(button::a);
    // The end key sets the length to 4, the mark of a finished name, although no letter was typed.
    EXPECT_EQ(length(), 4);
    EXPECT_EQ(step(), address::name_entry_confirm_wait);
    // The end key's own character goes into the first slot; the two after it keep what the buffer
    // held.
    EXPECT_EQ(name_byte(0), grid_letter(0, 3, 9));
    EXPECT_EQ(name_byte(1), 'y');
    EXPECT_EQ(name_byte(2), 'z');
}

TEST_F(NameEntry, after_the_third_letter_only_the_end_key_is_left_and_the_move_still_sounds) {
    open();
    press(button::right);
    press(button::a);
    press(button::down);
    press(button::a);
    // Only two letters are stored here. The third character shown is the one under the cursor,
    // still at row 1, column 1.
    const std::string typed{static_cast<char>(grid_letter(0, 0, 1)), static_cast<char>(grid_letter(0, 1, 1)),
                            static_cast<char>(grid_letter(0, 1, 1))};
    EXPECT_EQ(display(), typed);
    press(button::a);
    // The third letter moves the cursor to the end key by itself, at column 9, row 3.
    EXPECT_EQ(length(), 3);
    EXPECT_EQ(column(), 9);
    EXPECT_EQ(row(), 3);
    const std::size_t sounds = rig.fakes.calls_to("play_sound_effect").size();
    press(button::left);
    EXPECT_EQ(column(), 9);
    EXPECT_EQ(rig.fakes.calls_to("play_sound_effect").size(), sounds + 1);
    EXPECT_EQ(rig.fakes.draws_of(0x5020).back().x, 208.0 + 16 * 3) << "the underline under the last slot";
    press(button::b);
    EXPECT_EQ(length(), 2);
    EXPECT_EQ(name_byte(3), 0);
}

TEST_F(NameEntry, the_name_goes_to_the_creator_only_once_the_fade_covers_and_it_runs_before_the_entry) {
    open();
    rig.run_frame();
    press(button::a);
    press(button::a);
    // The third A fills the last letter and jumps to the end key, so the fourth A presses that
    // key.
    press(button::a);
    press(button::a);
    ASSERT_EQ(step(), address::name_entry_confirm_wait);
    const int waited = rig.run_until([&] { return step() != address::name_entry_confirm_wait; }, 300);
    // At 166 a frame, 180 frames make 29880 and 181 make 30046, the first sum to reach 30000.
    EXPECT_EQ(waited, 181) << "30000 / 166";
    // The end of the wait does not hand anything over yet; the fade comes first.
    EXPECT_EQ(rdram.read_s32(creator + 0x1C), -1);
    ASSERT_GE(rig.run_until([&] { return step() == address::name_entry_idle_step; }, 40), 0);
    // The frame before the last one recorded, just ahead of the hand-over.
    EXPECT_EQ(rig.fakes.frames()[rig.fakes.frames().size() - 2].fade_state, -4);
    EXPECT_FALSE(name_seen_in_frame) << "0x4001 ran before 0x5000 handed the name over";
    const int handed_over_in = creator_frames;
    rig.run_frame();
    EXPECT_EQ(name_seen_in_frame, handed_over_in + 1);
    const std::uint8_t letter = grid_letter(0, 0, 0);
    // The four characters are packed with the first in the highest byte: three times the letter at
    // row 0, column 0, then the end key's character.
    EXPECT_EQ(rdram.read_u32(creator + 0x1C),
              (std::uint32_t{letter} << 24) | (std::uint32_t{letter} << 16) | (std::uint32_t{letter} << 8) |
                  grid_letter(0, 3, 9));
}

TEST_F(NameEntry, a_cuts_the_confirmation_short_and_the_finished_name_blinks) {
    open();
    press(button::left);
    press(button::up);
    press(button::a);
    // Sets the counter to a known value, so the palettes sampled here do not depend on how many
    // frames open() took.
    rdram.write_u32(game::retrace_count_u32_800F1318.address, 3);
    rig.run_frame();
    EXPECT_EQ(display_element().palette, 8);
    rig.run_frames(4);
    EXPECT_EQ(display_element().palette, 5);
    press(button::a);
    // One press ends the wait after a few frames instead of the full 181.
    EXPECT_EQ(step(), address::name_entry_release_flow);
}

TEST_F(NameEntry, a_handed_in_name_starts_the_entry_and_four_letters_count_as_finished) {
    open(static_cast<std::int32_t>(0x41424344u));  // "ABCD", no terminator
    EXPECT_EQ(length(), 4);
    EXPECT_EQ(rdram.read_s32(creator + 0x1C), -1) << "the creator waits again";
    // A marker five bytes after the start of the four-byte name; it must survive the A press,
    // which finds the name already full.
    rdram.write_u8(entry + 0x12D, 0x77);
    press(button::a);
    EXPECT_EQ(length(), 4) << "no count past the buffer";
    EXPECT_EQ(step(), address::name_entry_confirm_wait);
    EXPECT_EQ(rdram.read_u8(entry + 0x12D), 0x77);
    EXPECT_EQ(display().substr(0, 4), "ABCD");
}

TEST_F(NameEntry, the_other_languages_grids_have_eleven_columns) {
    // Has to be set before open(), as the grid is chosen for the language when the entry starts.
    game::language_u16_80093790.set(rdram.base(), 1);
    // "AB" followed by zero bytes, so the length is counted up to the first zero and gives 2.
    open(static_cast<std::int32_t>(0x41420000u));
    EXPECT_EQ(length(), 2);
    EXPECT_EQ(rdram.read_s16(0x801CB460), 10);
    EXPECT_EQ(rig.fakes.draws_of(entry_id_pak).back().x, 9 * 22 + 34) << "column 9, row 3";
    EXPECT_EQ(display(), std::string("AB") + static_cast<char>(104)) << "the language's empty slot";
    press(button::right);
    EXPECT_EQ(column(), 10);
    // The third slot follows the cursor: off column 9 it shows the letter at column 10 instead of
    // the empty slot's character.
    EXPECT_EQ(display(), std::string("AB") + static_cast<char>(grid_letter(1, 3, 10)));
}

TEST_F(NameEntry, the_notice_lists_every_record_of_the_first_three_and_the_first_of_the_others) {
    struct Case {
        std::uint16_t flags;
        std::vector<std::string> lines;
    };
    // The last case sets five flags but gets four lines: E59, which 0x0800 brings up alone, is
    // left out because E58 is already listed from the second group.
    const Case cases[] = {
        {0x0004 | 0x0008, {"E54", "E57"}},
        {0x0800, {"E59"}},
        {0x0004 | 0x0100 | 0x0400 | 0x0200 | 0x0800, {"E54", "E55", "E56", "E58"}},
    };
    for (const Case& c : cases) {
        game::record_flags_u16_8015FD1C.set(rdram.base(), c.flags);
        rig.create(address::start_new_record_notice, 0x4100);
        rig.run_frames(2);
        // The notice draws nothing in its first two frames; its lines appear in the third.
        EXPECT_TRUE(rig.fakes.frame().elements.empty());
        rig.run_frame();
        const auto& elements = rig.fakes.frame().elements;
        // Fatal, because the loop below indexes the expected lines by the number of elements
        // drawn.
        ASSERT_EQ(elements.size(), c.lines.size());
        for (std::size_t i = 0; i < elements.size(); ++i) {
            EXPECT_EQ(elements[i].text, c.lines[i]);
            // Lines stand 8 apart from 52 down, so four of them are at 52, 60, 68 and 76.
            EXPECT_EQ(elements[i].y, 52 + 8 * static_cast<std::int32_t>(i));
            EXPECT_EQ(elements[i].font, 8u);
            EXPECT_EQ(elements[i].palette, 3);
        }
        // A notice still on screen would add its lines to the next case's count.
        clear_screens();
    }
}

}  // namespace
